#pragma once

// What the invoice and offer panels share: the list with its new button, status filters,
// due-only box and table over a model; and the detail's empty state, header, next-action bar,
// history and items table.

#include "controllers/finance_controller.h"
#include "database/models.h"
#include "ui/widgets/record_views.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace ui {
class FilterButtonRow;
class InlineNextActionHistory;
class NextActionBar;
} // namespace ui

namespace ui::finance {

/// What a list column shows, which decides its width.
enum class ListColumn { Number, Date, Name, Amount, Status };

/// The list half: subclasses read the ids of the listed records and turn a page of them into
/// rows; a refresh reads the ids alone, the rows are read as the table shows them. Every column
/// but the name is as wide as the widest text it can show in the whole listing (found without
/// reading the rows); the name takes the rest. The list asks for room for a name of some length
/// and is never narrower than its columns with a few letters of the name, so the columns fit
/// without a horizontal scroll bar.
class DocumentListPanel : public QWidget {
    Q_OBJECT
public:
  /// The name column's width the list asks for, in average characters.
  static constexpr int NAME_FLOOR_CHARS = 16;
  /// The name column's least width, where a detail beside the list needs the room.
  static constexpr int NAME_LEAST_CHARS = 4;

  ~DocumentListPanel() override;
  /// Reloads the rows under the current filter and the due-only box; selects no row.
  void refresh();

  QPushButton* new_button() const { return _new; }
  FilterButtonRow* filters() const { return _filters; }
  QCheckBox* due_box() const { return _due; }
  QTableView* view() const { return _view; }
  RecordTableModel* model() const { return _model; }
  QString current_filter() const;
  /// As wide as the columns with room for a name of NAME_FLOOR_CHARS.
  QSize sizeHint() const override;

protected:
  DocumentListPanel(qint64 profile_id, const QString& new_text, const QString& due_tip,
                    const std::vector<std::pair<QString, QString>>& filters, const QStringList& headers,
                    std::vector<ListColumn> columns, QStringList status_labels, QWidget* parent);
  /// The ids of the records of `filter` ("all" or a status), in list order, with their longest
  /// number and extreme amounts.
  virtual finance_controller::DocumentListing _load_listing(const QString& filter, bool due_only) = 0;
  /// What reads the rows of a page of ids, one per id in their order. It holds nothing of the
  /// panel: a view may ask for rows while the panel is being destroyed.
  virtual PagedRows<RecordRow>::Fetch _row_reader() const = 0;
  /// Reads the record and announces it.
  virtual void _announce(qint64 id) = 0;
  /// Sets the filter (checking its button) and refreshes.
  void _set_filter(const QString& key);
  /// Selects the record's row, switching to "all" first when it is not listed.
  void _select(qint64 id);

  qint64 _profile_id;

private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// The texts of a column of which the widest decides its width (numbers, dates and amounts
  /// with every digit at its widest, see digit_cell_width).
  QStringList _widest_texts(ListColumn column) const;
  /// Sets the columns' widths and the list's least width for the current listing and style.
  void _fit_columns();

  std::vector<ListColumn> _columns;
  QStringList _status_labels;
  finance_controller::ListingExtremes _extremes;
  int _wanted_width = 0;
  bool _fit_pending = false;
  QPushButton* _new;
  FilterButtonRow* _filters;
  QCheckBox* _due;
  QTableView* _view;
  RecordTableModel* _model;
};

/// The detail half: the empty label and, once a record is loaded, the content.
class DocumentDetailPanel : public QWidget {
    Q_OBJECT
public:
    /// The description column's least width, in average characters, where the list beside
    /// the detail needs the room.
    static constexpr int DESC_LEAST_CHARS = 4;

    /// As wide as its content needs with the items' description at its heading's width.
    QSize sizeHint() const override;
    QLabel* empty_label() const { return _empty; }
    QWidget* content() const { return _content; }
    RecordHeader* header() const { return _header; }
    NextActionBar* next_action_bar() const { return _bar; }
    InlineNextActionHistory* history() const { return _history; }
    QTableView* items_view() const { return _items_view; }

Q_SIGNALS:
    void refresh_needed();

protected:
    DocumentDetailPanel(qint64 profile_id, const QString& entity_type, const QString& empty_text,
                        const QString& placeholder, QWidget* parent);
    /// Shows the content with the header lines, the next action, the history and the items.
    void _show_record(qint64 id, const QString& title, const QString& subtitle, const QString& status,
                      const std::optional<QString>& next_action, std::optional<QDate> next_date,
                      const std::vector<models::LineItem>& items);
    /// Back to the empty state.
    void _show_empty();
    /// Gives the items table the least width that shows every cell but the description whole,
    /// and notes the width that shows the description's heading too.
    void _fit_items_table();
    /// A stored next action is saved or completed; subclasses call their rule.
    virtual void _save_next_action(const std::optional<QString>& text, std::optional<QDate> date) = 0;
    virtual void _complete_next_action() = 0;
    virtual bool _has_record() const = 0;

    qint64 _profile_id;
    QVBoxLayout* _content_layout;
    QWidget* _items_box;

private:
    QLabel* _empty;
    QWidget* _content;
    RecordHeader* _header;
    NextActionBar* _bar;
    InlineNextActionHistory* _history;
    QTableView* _items_view;
    RecordTableModel* _items_model;
    int _wanted_width = 0;
};

/// dd.MM.yyyy, or the dash for none.
QString date_or_dash(const std::optional<QDate>& date);

} // namespace ui::finance
