#pragma once

// The gig list of the gigs view's list tab: search, category, due and status filters over an
// item view whose rows a delegate paints (one row per gig, however many there are). A refresh
// reads the ids of the listed gigs alone; the rows are read a page at a time as they are shown.

#include "database/models.h"
#include "ui/widgets/choice_box.h"
#include "ui/widgets/paged_rows.h"

#include <QAbstractListModel>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace ui {
class FilterButtonRow;
}

namespace ui::gigs {

/// One listed gig, in the form its row shows it.
struct GigRow {
    qint64 gig_id = 0;
    QString title;       ///< or the "untitled" text
    QString details;     ///< date, start time, venue (else the contact), joined by two blanks
    QString fee;         ///< empty when the gross fee is 0
    QString status_label;
    QString status_color;

    static GigRow of(const models::Gig& gig);
};

/// The rows of the list: a refresh replaces the listed ids in one reset; the rows themselves are
/// read a page at a time as the view shows them.
class GigListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int GigIdRole = Qt::UserRole + 1;
    using QAbstractListModel::QAbstractListModel;

    /// Lists these gigs, in this order.
    void set_gig_ids(std::vector<qint64> gig_ids);
    /// The row, read with its page when it has not been yet.
    const GigRow& row_at(int row) const { return _rows.at(row); }
    qint64 gig_id_at(int row) const { return _rows.id_at(row); }
    /// The row of a gig; -1 when it is not listed.
    int row_of(qint64 gig_id) const { return _rows.row_of(gig_id); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    PagedRows<GigRow> _rows;
};

/// Paints a gig row: status bar, title and details, fee and status badge.
class GigRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class GigListPanel : public QWidget {
    Q_OBJECT
public:
    explicit GigListPanel(qint64 profile_id, QWidget* parent = nullptr);

    /// Rebuilds the rows from the data and the filters; leaves no row selected.
    void refresh();
    /// Makes the gig's row current (which emits gig_selected); nothing when it is not listed.
    void select_gig(qint64 gig_id);

    GigListModel* model() const { return _model; }
    QListView* view() const { return _view; }
    QLineEdit* search_field() const { return _search; }
    ChoiceBox* category_box() const { return _category; }
    QCheckBox* due_box() const { return _due; }
    FilterButtonRow* status_filters() const { return _filters; }
    QLabel* count_label() const { return _count; }
    QPushButton* new_button() const { return _new; }

Q_SIGNALS:
    void gig_selected(qint64 gig_id);
    void new_gig_requested();

private:
    qint64 _profile_id;
    GigListModel* _model;
    QListView* _view;
    QLineEdit* _search;
    ChoiceBox* _category;
    QCheckBox* _due;
    FilterButtonRow* _filters;
    QLabel* _count;
    QPushButton* _new;
};

} // namespace ui::gigs
