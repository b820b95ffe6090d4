#pragma once

// The report of completed next actions of a profile: a table filtered by record kind and
// period, exports of all or the selected rows as CSV or PDF, and a jump to a row's record.

#include "controllers/next_action_controller.h"
#include "ui/widgets/choice_box.h"
#include "ui/widgets/date_field.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDialog>

#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QTableView;

namespace ui {

/// The rows of the report, one reset per reload; four columns (time, kind, reference, step).
class ActivityTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void set_rows(std::vector<next_action_controller::ActivityRow> rows);
    const std::vector<next_action_controller::ActivityRow>& rows() const { return _rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<next_action_controller::ActivityRow> _rows;
};

class ActivityReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ActivityReportDialog(qint64 profile_id, QWidget* parent = nullptr);

    /// Re-reads the rows for the current filters (the selection is lost).
    void reload();
    /// The from and to days of the chosen period (none for "all").
    std::pair<std::optional<QDate>, std::optional<QDate>> period_bounds() const;
    /// The PDF subtitle: empty for "all", else "dd.mm.yyyy–dd.mm.yyyy".
    QString period_label() const;
    /// The selected rows in table order, or all rows when none is selected.
    std::vector<next_action_controller::ActivityRow> rows_to_export() const;
    void _export_csv();
    void _export_pdf();

    ChoiceBox* type_filter() const { return _type; }
    ChoiceBox* period_filter() const { return _period; }
    DateField* from_field() const { return _from; }
    DateField* to_field() const { return _to; }
    QTableView* table() const { return _table; }
    QLabel* count_label() const { return _count; }
    QPushButton* clear_button() const { return _clear; }
    QPushButton* csv_button() const { return _csv; }
    QPushButton* pdf_button() const { return _pdf; }

Q_SIGNALS:
    void open_record(const QString& entity_type, qint64 entity_id);

private:
    void _update_count();
    void _on_double_click(const QModelIndex& index);

    qint64 _profile_id;
    ActivityTableModel* _model;
    ChoiceBox* _type;
    ChoiceBox* _period;
    DateField* _from;
    DateField* _to;
    QTableView* _table;
    QLabel* _count;
    QPushButton* _clear;
    QPushButton* _csv;
    QPushButton* _pdf;
};

} // namespace ui
