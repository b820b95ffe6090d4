/*
 * Builds the list and detail halves that the invoice and offer pages share. The list's filter row
 * and due-only box both lead to refresh(), which asks the subclass for the listing's ids and
 * extremes, gives the model paged rows read through the subclass's reader, and sizes the columns
 * from those extremes rather than from rows already read. A style or font change on the table
 * reruns that sizing once, through a queued call. A new current row announces its record through
 * the subclass. The detail switches between an empty label and its content, fills header, bar,
 * history and items in _show_record, and passes the bar's save and done to the subclass before
 * emitting refresh_needed.
 */
#include "ui/finance/document_panels.h"

#include "i18n.h"
#include "services/pdf_service.h"
#include "ui/finance/status_meta.h"
#include "ui/prompter.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/next_action_bar.h"
#include "ui/widgets/next_action_history.h"

#include <algorithm>

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

using i18n::_;

namespace ui::finance {
namespace {

/// The items table's description column, which takes the free width.
constexpr int kItemsDescColumn = 1;

} // namespace

QString date_or_dash(const std::optional<QDate>& date)
{
    // Both an empty optional and an invalid date give the dash; a valid date comes out as
    // two-digit day and month and a four-digit year.
    return date && date->isValid() ? date->toString(QStringLiteral("dd.MM.yyyy")) : _("common_dash");
}

// --- DocumentListPanel -------------------------------------------------------------------------

DocumentListPanel::DocumentListPanel(qint64 profile_id, const QString& new_text, const QString& due_tip,
                                     const std::vector<std::pair<QString, QString>>& filters,
                                     const QStringList& headers, std::vector<ListColumn> columns,
                                     QStringList status_labels, QWidget* parent)
    : QWidget(parent), _profile_id(profile_id), _columns(std::move(columns)), _status_labels(std::move(status_labels))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    _new = new QPushButton(escape_ampersands(new_text), this);
    _new->setObjectName(QStringLiteral("PrimaryButton"));
    _new->setCursor(Qt::PointingHandCursor);
    // The due-only box sits beside the new button: in the filter row it would be cut off in a
    // list half as wide as a 1280 px window leaves it.
    auto* top = new QHBoxLayout;
    top->addWidget(_new);
    top->addStretch();
    _due = new QCheckBox(_("fin_only_due"), this);
    _due->setToolTip(due_tip);
    top->addWidget(_due);
    layout->addLayout(top);

    _filters = new FilterButtonRow(filters, this, FilterRowStyle{11, QStringLiteral("0 8px"), QMargins(), 4, 26});
    layout->addWidget(_filters);

    _model = new RecordTableModel(headers, this);
    _view = new QTableView(this);
    _view->setObjectName(QStringLiteral("FinanceList"));
    _view->setModel(_model);
    // When no column is the name, find gives the end, so the index passed on is the column count,
    // one past the last column.
    const auto name = std::find(_columns.begin(), _columns.end(), ListColumn::Name);
    // Fixed widths, set by _fit_columns(): sized to their contents, the columns would measure
    // only the rows read so far, and a wide amount further down would be cut.
    setup_record_table(_view, std::vector<int>(_columns.size(), 1), int(name - _columns.begin()), 30);
    // No horizontal scroll bar is needed, because _fit_columns keeps the table at least as wide as
    // its fixed columns.
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel watches the table's own style and font changes here; eventFilter below reacts to
    // them.
    _view->installEventFilter(this);
    layout->addWidget(_view, 1);

    // A toggle of the due-only box and a filter change both reload through the same refresh().
    connect(_due, &QCheckBox::toggled, this, [this] { guarded(this, [this] { refresh(); }); });
    connect(_filters, &FilterButtonRow::filter_changed, this, [this] { guarded(this, [this] { refresh(); }); });
    connect(_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // An invalid current index, as when refresh clears the selection, announces
                // nothing; otherwise the id is read now, at the change, and captured.
                if (current.isValid())
                    guarded(this, [this, id = _model->id_at(current.row())] { _announce(id); });
            });
}

// The table goes with the base widget, after the rows' reader is gone: it must find no rows.
DocumentListPanel::~DocumentListPanel() { _model->set_rows({}); }

QString DocumentListPanel::current_filter() const { return _filters->current(); }

void DocumentListPanel::refresh()
{
    const QString filter = _filters->current();
    const bool due_only = _due->isChecked();
    auto listing = _load_listing(filter, due_only);
    // The listing holds only ids; the reader the subclass returns turns each page of ids into rows
    // when the table asks for them.
    _model->set_paged_rows(std::move(listing.ids), _row_reader());
    // The extremes must be stored before _fit_columns, because _widest_texts reads them for the
    // number and amount columns.
    _extremes = std::move(listing.extremes);
    _fit_columns();
    // Clearing also drops the current index; the currentRowChanged this emits carries an invalid
    // index, which the handler ignores.
    _view->selectionModel()->clear();
}

bool DocumentListPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A new style sheet (a theme switch, the panel placed into the window) or font changes what
    // the texts need; the header is polished after the table, so the widths follow afterwards.
    if (watched == _view && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) &&
        !_fit_pending) {
        // The flag merges every style and font event that comes before the queued call runs into a
        // single fit.
        _fit_pending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _fit_pending = false;
                _fit_columns();
            },
            Qt::QueuedConnection);
    }
    // The event is passed on and never consumed; the filter only schedules the fit.
    return QWidget::eventFilter(watched, event);
}

QStringList DocumentListPanel::_widest_texts(ListColumn column) const
{
    const QString dash = _("common_dash");
    switch (column) {
    case ListColumn::Number:
        // The dash is included because a record without a number shows it instead.
        return {_extremes.longest_number, dash};
    case ListColumn::Date:
        // Any valid date has the same character count, and digit_cell_width measures every digit
        // at its widest, so one fixed date stands for all.
        return {date_or_dash(QDate(2000, 1, 1)), dash};
    case ListColumn::Amount:
        // Highest, lowest and zero together cover the longest positive amount, a possible minus
        // sign and the zero format.
        return {_fmt(_extremes.highest), _fmt(_extremes.lowest), _fmt(0.0)};
    case ListColumn::Status:
        return _status_labels;
    case ListColumn::Name:
        // The name has no texts of its own; it takes whatever width the other columns leave.
        break;
    }
    return {};
}

void DocumentListPanel::_fit_columns()
{
    int used = 0;
    int name = -1;
    for (int col = 0; col < int(_columns.size()); ++col) {
        if (_columns[std::size_t(col)] == ListColumn::Name) {
            name = col;
            continue;
        }
        const ListColumn kind = _columns[std::size_t(col)];
        const QStringList texts = _widest_texts(kind);
        // Status labels are measured as written; numbers, dates and amounts are measured with
        // widened digits so every value in the listing fits.
        const int width = kind == ListColumn::Status ? cell_width(_view, col, texts) : digit_cell_width(_view, col, texts);
        _view->setColumnWidth(col, width);
        used += width;
    }
    const int scroll_bar = _view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, _view->verticalScrollBar());
    // Chrome is the fixed columns plus the vertical scroll bar and the frame on both sides; for
    // example 300 px of columns, a 15 px bar and a 1 px frame give 318.
    const int chrome = used + scroll_bar + 2 * _view->frameWidth();
    const auto name_width = [&](int chars) { return name < 0 ? 0 : item_width(_view, QString(chars, u'n')); };
    // The least width leaves NAME_LEAST_CHARS average letters for the name, or nothing extra when
    // there is no name column.
    _view->setMinimumWidth(chrome + name_width(NAME_LEAST_CHARS));
    const QMargins margins = layout()->contentsMargins();
    const int name_floor = name < 0 ? 0 : cell_width(_view, name, {QString(NAME_FLOOR_CHARS, u'n')});
    // The wanted width adds a name cell of NAME_FLOOR_CHARS letters and the panel's left and right
    // layout margins; sizeHint reports it.
    _wanted_width = chrome + name_floor + margins.left() + margins.right();
    // The layout reads the new hint only after updateGeometry.
    updateGeometry();
}

QSize DocumentListPanel::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    // The hint is never narrower than the base widget's; _wanted_width stays 0 until the first
    // fit.
    return {std::max(hint.width(), _wanted_width), hint.height()};
}

void DocumentListPanel::_set_filter(const QString& key)
{
    _filters->set_current(key);
    refresh();
}

void DocumentListPanel::_select(qint64 id)
{
    // A record outside the current filter is looked for again under "all"; _set_filter reloads the
    // rows first.
    if (_model->row_of(id) < 0)
        _set_filter(QStringLiteral("all"));
    const int row = _model->row_of(id);
    // A record missing even from "all" is left unselected.
    if (row < 0)
        return;
    const QModelIndex index = _model->index(row, 0);
    const bool already = _view->selectionModel()->currentIndex().row() == row;
    _view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    _view->scrollTo(index);
    // Setting the row that is already current emits no currentRowChanged, so the record is
    // announced directly instead.
    if (already)
        _announce(id);
}

// --- DocumentDetailPanel -----------------------------------------------------------------------

DocumentDetailPanel::DocumentDetailPanel(qint64 profile_id, const QString& entity_type, const QString& empty_text,
                                         const QString& placeholder, QWidget* parent)
    : QWidget(parent), _profile_id(profile_id)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    _empty = new QLabel(empty_text, this);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setStyleSheet(QStringLiteral("color:#aaa; font-size:14px;"));
    layout->addWidget(_empty, 1);

    _content = new QWidget(this);
    _content_layout = new QVBoxLayout(_content);
    _content_layout->setContentsMargins(0, 0, 0, 0);
    _content_layout->setSpacing(8);
    _header = new RecordHeader(_content);
    _content_layout->addWidget(_header);
    // The bar puts its own check mark before the done text.
    QString done = _("fin_done");
    // Translations without that prefix are passed on unchanged.
    if (done.startsWith(QStringLiteral("✓ ")))
        done.remove(0, 2);
    _bar = new NextActionBar({_("fin_next_action"), placeholder, _("fin_due_on_chk"), _("common_save"), done},
                             _content);
    _bar->layout()->setContentsMargins(10, 4, 10, 4); // tighter than the contact's and gig's bars
    _bar->use_two_rows();
    _content_layout->addWidget(_bar);
    _history = new InlineNextActionHistory(entity_type, _content);
    _content_layout->addWidget(_history);

    _items_box = new QWidget(_content);
    auto* items_layout = new QVBoxLayout(_items_box);
    items_layout->setContentsMargins(0, 0, 0, 0);
    _items_model = new RecordTableModel({_("fin_col_pos"), _("fin_col_desc"), _("fin_col_qty"),
                                         _("fin_col_unit_price"), _("fin_col_total")},
                                        this);
    _items_view = new QTableView(_items_box);
    _items_view->setObjectName(QStringLiteral("ItemsView"));
    _items_view->setModel(_items_model);
    // Every column but the description sized to its cells: eleven digits and the currency text
    // pass 140 px.
    setup_record_table(_items_view, {0, -1, 0, 0, 0}, kItemsDescColumn, 28);
    items_layout->addWidget(_items_view);
    layout->addWidget(_content, 1);
    // The content stays hidden until _show_record; the empty label fills the panel until then.
    _content->hide();

    connect(_bar, &NextActionBar::save_requested, this, [this](const QString& text, std::optional<QDate> date) {
        // Without a loaded record, the bar's save does nothing and no refresh is asked for.
        if (!_has_record())
            return;
        guarded(this, [&] {
            // An empty text is passed as no text at all, not as an empty next action.
            _save_next_action(text.isEmpty() ? std::nullopt : std::optional<QString>(text), date);
        });
        // refresh_needed follows the save so the list beside the detail reloads; FinanceView
        // connects it to the list's refresh.
        Q_EMIT refresh_needed();
    });
    connect(_bar, &NextActionBar::done_requested, this, [this] {
        if (!_has_record())
            return;
        // The bar's action is cleared before the subclass completes the stored one.
        _bar->clear_action();
        guarded(this, [&] { _complete_next_action(); });
        Q_EMIT refresh_needed();
    });
}

void DocumentDetailPanel::_show_record(qint64 id, const QString& title, const QString& subtitle,
                                       const QString& status, const std::optional<QString>& next_action,
                                       std::optional<QDate> next_date, const std::vector<models::LineItem>& items)
{
    _empty->hide();
    _content->show();
    _header->set_lines(title, subtitle, status);
    _bar->set_action(next_action.value_or(QString()), next_date);
    _history->set_entity(id);
    std::vector<RecordRow> rows;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    int pos = 0;
    for (const models::LineItem& item : items) {
        // A missing quantity counts as zero, so that line's total is zero as well.
        const double qty = item.quantity.value_or(0.0);
        // Positions count from 1 in the items' order; the quantity, unit price and total cells are
        // right-aligned, and the total is quantity times unit price, for example 2.5 × 40 = 100.
        rows.push_back({item.id,
                        {{QString::number(++pos)},
                         {item.description},
                         {pdf_service::_format_quantity(qty), {}, right},
                         {_fmt(item.unit_price), {}, right},
                         {_fmt(qty * item.unit_price), {}, right}}});
    }
    _items_model->set_rows(std::move(rows));
    // The fit runs after the rows are set, because sizeHintForColumn measures the cells now in the
    // model.
    _fit_items_table();
}

void DocumentDetailPanel::_fit_items_table()
{
    const QHeaderView* header = _items_view->horizontalHeader();
    const QAbstractItemView* cells = _items_view; // what a column sized to its contents measures
    // The width starts with the frame on both sides and the vertical scroll bar, as the list's
    // chrome does.
    int width = 2 * _items_view->frameWidth() +
                _items_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, _items_view->verticalScrollBar());
    for (int col = 0; col < header->count(); ++col)
        if (col != kItemsDescColumn)
            width += std::max(header->sectionSizeHint(col), cells->sizeHintForColumn(col));
    _items_view->setMinimumWidth(width + item_width(_items_view, QString(DESC_LEAST_CHARS, u'n')));
    const QMargins margins = layout()->contentsMargins();
    // The wanted width gives the description its heading's width and adds the 12 px left and right
    // margins set in the constructor.
    _wanted_width = width + header->sectionSizeHint(kItemsDescColumn) + margins.left() + margins.right();
    updateGeometry();
}

QSize DocumentDetailPanel::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    // The hint is never narrower than the minimum hint; before the first fit _wanted_width is 0
    // and the minimum decides.
    return {std::max(minimumSizeHint().width(), _wanted_width), hint.height()};
}

void DocumentDetailPanel::_show_empty()
{
    // Only the visibility changes; the header, bar and items keep what they last showed until the
    // next _show_record.
    _content->hide();
    _empty->show();
}

} // namespace ui::finance
