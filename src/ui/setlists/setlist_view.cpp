/*
 * Builds the setlists page: one tab lists a profile's setlists beside an editor for the clicked
 * one, and another holds the track database. The list panel keeps only ids and row texts. A click
 * rereads the whole setlist through setlist_controller and hands it to the editor by signal. The
 * editor rereads the stored setlist on load and after each write, rebuilds its entry rows and
 * header chips from it, and reports writes with changed or stored, on which the view refreshes the
 * list. Entries are reordered by drag or by Ctrl+Up/Down, and both end in one rewrite of the entry
 * order.
 */
#include "ui/setlists/setlist_view.h"

#include "config.h"
#include "controllers/gig_controller.h"
#include "controllers/setlist_controller.h"
#include "i18n.h"
#include "platform/errors.h"
#include "services/pdf_service.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/widgets/background_work.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/choice_model.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/first_read.h"
#include "ui/widgets/record_views.h"

#include <QApplication>
#include <QCache>
#include <QDir>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using i18n::_;
using models::Setlist;
using models::SetlistTrack;

namespace ui::setlists {
namespace {

// Blank run between the parts of an entry row; the row delegate draws everything after the
// number's dot as one text, these blanks included.
const QString kTwoBlanks = QStringLiteral("  ");

// Day, month and four-digit year joined by dots, as both the list rows and the gig line show a
// date.
QString dotted_date(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

// A header statistic label, owned by its parent; its object name is what the editor header's style
// sheet selects to give it the rounded, translucent look.
QLabel* chip(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("SetlistChip"));
    return label;
}

/// The gig line of the editor's header: title, date and city joined by a wide dot.
QString gig_line(const Setlist& setlist)
{
    // With no gig linked the line is empty, and _show then hides the label.
    const std::optional<models::Gig>& gig = setlist.gig.get();
    if (!gig)
        return {};
    // A gig without a title still shows the fallback word, so a date or city never stands alone.
    QStringList parts{gig->title.isEmpty() ? _("setl_gig_fallback") : gig->title};
    if (gig->date.isValid())
        parts << dotted_date(gig->date);
    // A city that is absent or empty adds no part, so no doubled separator appears.
    if (gig->location_city && !gig->location_city->isEmpty())
        parts << *gig->location_city;
    return parts.join(QStringLiteral("  ·  "));
}

} // namespace

// One list row: the name and entry count, plus a second, indented line with the gig's date when
// that date is valid; otherwise the gig placeholder gets an empty text.
QString setlist_row_text(const setlist_controller::SetlistRow& setlist)
{
    QString gig;
    if (setlist.gig_date.isValid())
        gig = QStringLiteral("\n  📅 ") + dotted_date(setlist.gig_date);
    return _("setl_list_item", {{"name", setlist.name}, {"count", int(setlist.entry_count)}, {"gig", gig}});
}

// Builds an entry row's text: its one-based number, right-aligned to three places, and a dot, then
// artist, title, rounded BPM, key and duration, each left out when absent, empty or zero. Position
// 4 gives "  5.", and position 120 gives "121.". The number always stands before the first dot,
// which EntryRowDelegate relies on to split the row.
QString entry_row_text(const SetlistTrack& entry)
{
    const models::Track& track = entry.track.get();
    QString text = QStringLiteral("%1").arg(entry.position + 1, 3, 10, QLatin1Char(' ')) + QStringLiteral(".") + kTwoBlanks;
    if (track.artist && !track.artist->isEmpty())
        text += *track.artist + kTwoBlanks + QStringLiteral("–") + kTwoBlanks;
    text += track.title;
    if (track.bpm && *track.bpm != 0.0)
        text += kTwoBlanks + QString::number(round_half_even(*track.bpm)) + QStringLiteral(" BPM");
    if (track.key && !track.key->isEmpty())
        text += kTwoBlanks + *track.key;
    if (track.duration_sec && *track.duration_sec != 0)
        text += kTwoBlanks + setlist_controller::format_duration(track.duration_sec);
    return text;
}

// The search behind a new setlist's gig choice. Each call trims the typed text, asks
// gig_controller for the profile's matching gigs and puts a "no gig" entry with an invalid key in
// front. Row 0 therefore always means no link, and each gig entry's key is its id.
ChoiceSearch gig_link_search(qint64 profile_id)
{
    return [profile_id](const QString& typed) {
        const QString search = typed.trimmed();
        // One more than is listed tells whether more gigs match.
        std::vector<gig_controller::GigChoice> gigs =
            gig_controller::find_gig_choices(profile_id, search, GIG_CHOICE_LIMIT + 1);
        // With a limit of 20, 21 results mark that more exist; the 21st is dropped and the hint
        // names 20.
        const bool more = int(gigs.size()) > GIG_CHOICE_LIMIT;
        if (more)
            gigs.resize(GIG_CHOICE_LIMIT);
        ChoiceEntries result;
        result.entries.reserve(gigs.size() + 1);
        result.entries.push_back({_("setl_no_gig"), QVariant()});
        for (const gig_controller::GigChoice& gig : gigs)
            result.entries.push_back({dated_choice(gig.title, gig.date), gig.id});
        // Nothing typed: no gig, as the choice has always been preset; a typed text: its first
        // match, and with none nothing, so that Return does not link a gig nobody looked for.
        result.current = search.isEmpty() ? 0 : (gigs.empty() ? -1 : 1);
        if (more)
            result.hint = _("setl_link_gig_more", {{"n", GIG_CHOICE_LIMIT}});
        return result;
    };
}

// File name for a setlist's PDF, built by record_file_name from a fixed prefix, the setlist's
// name, its id and the extension.
QString setlist_pdf_name(const QString& setlist_name, qint64 setlist_id)
{
    return record_file_name(QStringLiteral("Setlist"), setlist_name, setlist_id, QStringLiteral(".pdf"));
}

// --- SetlistListModel --------------------------------------------------------------------------

void SetlistListModel::set_setlists(const std::vector<setlist_controller::SetlistRow>& setlists)
{
    // A full reset: the list is rebuilt whole on every refresh, and the view loses its current
    // row, which SetlistListPanel::refresh restores by row number.
    beginResetModel();
    _rows.clear();
    _rows.reserve(setlists.size());
    for (const setlist_controller::SetlistRow& s : setlists)
        _rows.emplace_back(s.id, setlist_row_text(s));
    endResetModel();
}

// The ids in shown order, so a position found in this vector is also a valid model row.
std::vector<qint64> SetlistListModel::setlist_ids() const
{
    std::vector<qint64> ids;
    ids.reserve(_rows.size());
    for (const auto& row : _rows)
        ids.push_back(row.first);
    return ids;
}

// A flat list: a valid parent never has children.
int SetlistListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant SetlistListModel::data(const QModelIndex& index, int role) const
{
    // Guards against indexes that point past the rows, such as ones kept from before a reset.
    if (!index.isValid() || index.row() >= int(_rows.size()))
        return {};
    const auto& [id, text] = _rows[std::size_t(index.row())];
    if (role == Qt::DisplayRole)
        return text;
    // SetlistIdRole is how the panel maps a clicked row back to its setlist.
    if (role == SetlistIdRole)
        return id;
    return {};
}

namespace {

/// Sizes the setlist rows by their texts, each text measured once per font: a list without
/// uniform rows measures every row at each refresh, and laying out a row's date line decodes the
/// colour emoji's bitmap every time (most of a refresh of a thousand setlists).
class SetlistRowDelegate : public QStyledItemDelegate {
public:
    // Installs itself as the view's event filter so that style and font changes of the list reach
    // eventFilter.
    explicit SetlistRowDelegate(QListView* view) : QStyledItemDelegate(view) { view->installEventFilter(this); }

    /// A new style sheet or font may size the rows anew.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
            _sizes.clear();
        return QStyledItemDelegate::eventFilter(watched, event);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The key joins the font's key and the row text with a unit separator, so the same text in
        // another font is measured anew.
        const QString key = option.font.key() + QLatin1Char('\x1f') + index.data(Qt::DisplayRole).toString();
        if (const QSize* known = _sizes.object(key))
            return *known;
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        // QCache takes ownership of the new QSize and may evict it at any later insert, so the
        // result comes from the local copy, not through the cache.
        _sizes.insert(key, new QSize(size));
        return size;
    }

private:
    // Holds up to 20000 sizes at a cost of 1 each, evicting the least recently used beyond that.
    // It is mutable because sizeHint is const.
    mutable QCache<QString, QSize> _sizes{20000};
};

} // namespace

// --- SetlistListPanel --------------------------------------------------------------------------

SetlistListPanel::SetlistListPanel(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    _new = new QPushButton(_("setl_new_btn"), this);
    _new->setObjectName(QStringLiteral("SetlistNew"));
    _new->setCursor(Qt::PointingHandCursor);
    _model = new SetlistListModel(this);
    _view = new QListView(this);
    _view->setObjectName(QStringLiteral("SetlistList"));
    _view->setModel(_model);
    // The delegate is parented to the view, which deletes it.
    _view->setItemDelegate(new SetlistRowDelegate(_view));
    _view->setSelectionMode(QAbstractItemView::SingleSelection);
    _view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _view->setSpacing(1);
    // Padding only: item colours stay with the theme (a colour here would override it).
    _view->setStyleSheet(QStringLiteral("QListView#SetlistList::item { padding:6px 8px; }"));
    _delete = new QPushButton(_("setl_delete_btn"), this);
    _delete->setObjectName(QStringLiteral("SetlistDelete"));
    set_themed_sheet(_delete, QStringLiteral("QPushButton#SetlistDelete { color:%1; }"), {QStringLiteral("#c62828")});
    layout->addWidget(_new);
    layout->addWidget(_view, 1);
    layout->addWidget(_delete);

    // The first refresh is handed to read_now_or_when_shown; later ones come from SetlistView's
    // signals and tab changes.
    read_now_or_when_shown(this, [this] { refresh(); });

    // Each handler runs inside guarded, so a thrown error shows a critical box instead of ending
    // the program.
    connect(_new, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_new(); }); });
    connect(_delete, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_delete(); }); });
    // A click loads; moving the current row with the keyboard does not.
    connect(_view, &QListView::clicked, this, [this](const QModelIndex& index) {
        guarded(this, [&] {
            if (!index.isValid())
                return;
            // A row whose setlist was deleted or marked deleted since the last refresh emits
            // nothing.
            if (const SetlistPtr setlist = _setlist_at(index.row()))
                Q_EMIT setlist_selected(setlist);
        });
    });
}

// Rereads a row's setlist from the store by the row's id, so the editor gets entries and tracks as
// they are stored now. It returns null for a row out of range, a setlist no longer found or one
// marked deleted.
SetlistPtr SetlistListPanel::_setlist_at(int row) const
{
    if (row < 0 || row >= _model->rowCount())
        return nullptr;
    const qint64 id = _model->index(row).data(SetlistListModel::SetlistIdRole).toLongLong();
    auto setlist = setlist_controller::get_setlist(id);
    if (!setlist || setlist->deleted_at)
        return nullptr;
    // Shared and const: every receiver of the signal sees the same setlist and none can change it.
    return std::make_shared<const Setlist>(std::move(*setlist));
}

void SetlistListPanel::refresh()
{
    // The current row is remembered by number, not by id. After a delete, the row that took its
    // place becomes current; with fewer rows than that number, nothing is selected.
    const int remembered = _view->selectionModel()->currentIndex().row();
    // The rows' texts alone: a click reads its setlist whole, with entries and tracks.
    _model->set_setlists(setlist_controller::get_setlist_rows(_profile_id));
    if (remembered >= 0 && remembered < _model->rowCount())
        _view->selectionModel()->setCurrentIndex(_model->index(remembered), QItemSelectionModel::ClearAndSelect);
}

// Asks for a name, then for an optional gig, then creates the setlist, selects it and opens it. A
// blank or cancelled name ends before anything is written. Cancelling the gig choice still creates
// the setlist, without a gig.
void SetlistListPanel::_on_new()
{
    const auto name = prompter().get_text(this, _("setl_new_title"), _("setl_new_name_label"), QString());
    if (!name || name->trimmed().isEmpty())
        return;
    // A bounded list that typing narrows: every gig of the profile in one drop-down took
    // seconds to open. The chosen entry's key is the gig: two gigs with the same text stay apart.
    std::optional<qint64> gig_id;
    const auto chosen = prompter().get_searched_item(this, _("setl_link_gig_title"), _("setl_link_gig_label"),
                                                     _("setl_link_gig_search_ph"), gig_link_search(_profile_id));
    // An invalid key is gig_link_search's "no gig" entry and a cancel gives no value; both leave
    // gig_id empty.
    if (chosen && chosen->isValid())
        gig_id = chosen->toLongLong();
    Setlist created = setlist_controller::create_setlist(_profile_id, name->trimmed(), gig_id);
    // The list is read again so the new setlist has a row to select. If its id is not among the
    // rows, nothing is selected or emitted.
    refresh();
    const std::vector<qint64> ids = _model->setlist_ids();
    const auto row = std::find(ids.begin(), ids.end(), created.id);
    if (row == ids.end())
        return;
    _view->selectionModel()->setCurrentIndex(_model->index(int(row - ids.begin())),
                                             QItemSelectionModel::ClearAndSelect);
    // The editor gets the setlist that create_setlist returned; _show does not reread it.
    Q_EMIT setlist_selected(std::make_shared<const Setlist>(std::move(created)));
}

void SetlistListPanel::_on_delete()
{
    const SetlistPtr setlist = _setlist_at(_view->selectionModel()->currentIndex().row());
    if (!setlist)
        return;
    // NoButton is the default, so closing the box returns it; that is not Yes, and only an
    // explicit Yes deletes.
    if (prompter().question(this, _("setl_delete_confirm_title"), _("setl_delete_confirm_msg", {{"name", setlist->name}}),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton) != QMessageBox::Yes)
        return;
    // The setlist is only marked deleted; _setlist_at already refuses marked setlists.
    setlist_controller::soft_delete_setlist(setlist->id);
    // Emitted before the refresh so that the view empties the editor if it shows this setlist.
    Q_EMIT setlist_deleted(setlist->id);
    refresh();
}

// --- EntryListModel ----------------------------------------------------------------------------

void EntryListModel::set_rows(qint64 setlist_id, std::vector<EntryRow> rows)
{
    beginResetModel();
    // The setlist id is kept with the rows so that a drag carries it and a drop of another
    // setlist's rows is refused.
    _setlist_id = setlist_id;
    _rows = std::move(rows);
    endResetModel();
}

int EntryListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant EntryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(_rows.size()))
        return {};
    const EntryRow& row = _rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.text;
    case Qt::ToolTipRole:
        // The genre as a plain-text tooltip; an empty genre gives no tooltip.
        return row.genre.isEmpty() ? QVariant() : QVariant(plain_tooltip(row.genre));
    case TrackIdRole:
        return row.track_id;
    case PositionRole:
        // The entry's stored position, which can differ from the row number when entries with
        // missing tracks are skipped.
        return row.position;
    default:
        return {};
    }
}

Qt::ItemFlags EntryListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Items can be dragged but not dropped onto: EntryListView handles drops itself, as gaps
    // between rows.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// Places an entry's number right-aligned in a column three widest digits plus a dot wide. With
// 8-pixel digits and a 3-pixel dot the column is 27, so "5." at 11 pixels starts 16 in and "12."
// at 19 starts 8 in. A number wider than the column, like "1000.", starts at the left edge.
QRect entry_number_rect(const QFontMetrics& metrics, const QRect& text_rect, const QString& number)
{
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
    const int column = 3 * digit + metrics.horizontalAdvance(QLatin1Char('.'));
    const int width = metrics.horizontalAdvance(number);
    return {text_rect.left() + std::max(0, column - width), text_rect.top(), width, text_rect.height()};
}

namespace {

/// Draws an entry row with its number in a column of its own (entry_number_rect); the row's
/// text stays as the model gives it, blank-padded, for everything that reads it.
class EntryRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        // A text without a dot is drawn the standard way.
        if (point < 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // The style draws background, selection and focus with no text; the text is then drawn by
        // hand in two parts.
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        opt.text = text;
        const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        // The number with its dot, blanks trimmed: "  5." becomes "5.".
        const QString number = text.left(point + 1).trimmed();
        const QRect number_rect = entry_number_rect(opt.fontMetrics, text_rect, number);
        // The rest starts just right of the number and runs to the text area's right edge.
        const QRect rest_rect(number_rect.right() + 1, text_rect.top(), text_rect.right() - number_rect.right(), text_rect.height());
        painter->save();
        painter->setFont(opt.font);
        const bool selected = opt.state & QStyle::State_Selected;
        // The pen comes from the Normal palette group, so the text colour stays the same whether
        // or not the view has focus.
        painter->setPen(opt.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(number_rect, Qt::AlignLeft | Qt::AlignVCenter, number);
        // Only the rest is elided, so a long title never hides the number.
        painter->drawText(rest_rect, Qt::AlignLeft | Qt::AlignVCenter,
                          opt.fontMetrics.elidedText(text.mid(point + 1), Qt::ElideRight, rest_rect.width()));
        painter->restore();
    }
};

} // namespace

// --- EntryListView -----------------------------------------------------------------------------

EntryListView::EntryListView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("SetlistEntries"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setSpacing(1);
    // Uniform sizes let the view measure one row for all of them, which fits rows of one line
    // each.
    setUniformItemSizes(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    // Drag events arrive at the viewport, so it must accept drops; the drag handlers below decide
    // which ones count.
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setStyleSheet(QStringLiteral("QListView#SetlistEntries::item { padding:3px 6px; }"));
    setItemDelegate(new EntryRowDelegate(this));
}

void EntryListView::keyPressEvent(QKeyEvent* event)
{
    const bool reorder = (event->modifiers() & Qt::ControlModifier) && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down);
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace || reorder) {
        // The editor acts on these; the list must not start a type-ahead search with them.
        event->ignore();
        return;
    }
    QListView::keyPressEvent(event);
}

// Reads the dragged row from the "setlist:row" payload that startDrag writes, for example "42:3".
// It returns nothing unless there are exactly two numbers, the setlist is the one shown and the
// row still exists, so drops from other setlists or other sources are refused.
std::optional<int> EntryListView::_dragged_row(const QMimeData* data) const
{
    auto* entries = qobject_cast<EntryListModel*>(model());
    if (!data || !entries || !data->hasFormat(ENTRY_MIME_TYPE))
        return std::nullopt;
    const QList<QByteArray> parts = data->data(ENTRY_MIME_TYPE).split(':');
    if (parts.size() != 2)
        return std::nullopt;
    bool id_ok = false, row_ok = false;
    const qint64 setlist_id = parts[0].toLongLong(&id_ok);
    const int row = parts[1].toInt(&row_ok);
    if (!id_ok || !row_ok || setlist_id != entries->setlist_id() || row < 0 || row >= entries->rowCount())
        return std::nullopt;
    return row;
}

// Maps a point to the gap a row would drop into, where gap n lies before row n. A point in the
// lower half of row 2 gives 3 and one in its upper half gives 2; a point below all rows gives the
// row count, the end.
int EntryListView::_gap_at(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return model() ? model()->rowCount() : 0;
    const QRect rect = visualRect(index);
    return index.row() + (pos.y() > rect.center().y() ? 1 : 0);
}

// Replaces the standard drag, which would carry the model's item data, with the custom payload;
// only the current row is dragged.
void EntryListView::startDrag(Qt::DropActions)
{
    const QModelIndex current = currentIndex();
    auto* entries = qobject_cast<EntryListModel*>(model());
    if (!current.isValid() || !entries)
        return;
    auto* data = new QMimeData;
    data->setData(ENTRY_MIME_TYPE, QByteArray::number(entries->setlist_id()) + ':' + QByteArray::number(current.row()));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // exec blocks until the drag ends; the marker is then cleared whatever the drag's outcome.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    drag->deleteLater();
    _drop_gap = -1;
    viewport()->update();
}

void EntryListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (_dragged_row(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void EntryListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!_dragged_row(event->mimeData())) {
        event->ignore();
        return;
    }
    // The gap is recomputed on every move, and the viewport is repainted so the marker follows the
    // pointer.
    _drop_gap = _gap_at(event->position().toPoint());
    viewport()->update();
    event->acceptProposedAction();
}

void EntryListView::dragLeaveEvent(QDragLeaveEvent*)
{
    _drop_gap = -1;
    viewport()->update();
}

void EntryListView::dropEvent(QDropEvent* event)
{
    const auto from = _dragged_row(event->mimeData());
    _drop_gap = -1;
    viewport()->update();
    if (!from) {
        event->ignore();
        return;
    }
    // The gap comes from the drop point; _move_entry turns it into a target row and ignores the
    // row's own two gaps.
    const int to = _gap_at(event->position().toPoint());
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The editor rebuilds this list's model: that waits until the drag has ended.
    QMetaObject::invokeMethod(this, [this, row = *from, to] { Q_EMIT entry_dropped(row, to); }, Qt::QueuedConnection);
}

void EntryListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    // Nothing extra is drawn while no drag is over the list.
    if (_drop_gap < 0 || !model())
        return;
    // A line in the gap the row would be dropped into.
    int y = 0;
    // A gap before a row sits at that row's top, and the end gap just below the last row; with no
    // rows the line stays at the top.
    if (_drop_gap < model()->rowCount())
        y = visualRect(model()->index(_drop_gap, 0)).top();
    else if (model()->rowCount() > 0)
        y = visualRect(model()->index(model()->rowCount() - 1, 0)).bottom() + 1;
    QPainter painter(viewport());
    painter.setPen(QPen(QColor(0x63, 0x66, 0xf1), 2));
    painter.drawLine(4, y, viewport()->width() - 4, y);
}

// --- SetlistEditor -----------------------------------------------------------------------------

SetlistEditor::SetlistEditor(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    // The editor has two faces: this hint, shown while no setlist is loaded, and _content, hidden
    // until _show.
    _empty = new QLabel(_("setl_empty_hint"), this);
    _empty->setObjectName(QStringLiteral("SetlistEmptyHint"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setStyleSheet(QStringLiteral("color:#aaa; font-size:14px;"));
    layout->addWidget(_empty, 1);

    _content = new QWidget(this);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QFrame(_content);
    header->setObjectName(QStringLiteral("SetlistHeader"));
    header->setStyleSheet(QStringLiteral(
        "QFrame#SetlistHeader { background:#1a237e; border-radius:8px; }"
        "QFrame#SetlistHeader QLabel { background:transparent; }"
        "QFrame#SetlistHeader QLabel#SetlistName { color:white; font-size:15px; font-weight:bold; }"
        "QFrame#SetlistHeader QLabel#SetlistGig { color:#c5cae9; font-size:11px; }"
        "QFrame#SetlistHeader QLabel#SetlistChip { background:rgba(255,255,255,0.15); color:white;"
        " border-radius:10px; padding:2px 8px; font-size:10px; }"
        "QFrame#SetlistHeader QPushButton#SetlistRename { color:white; background:transparent; border:none;"
        " padding:0; }"
        "QFrame#SetlistHeader QPushButton#SetlistRename:hover { background:rgba(255,255,255,0.15);"
        " border-radius:6px; }"));
    auto* head = new QHBoxLayout(header);
    head->setContentsMargins(14, 10, 14, 10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    _name = new QLabel(header);
    _name->setObjectName(QStringLiteral("SetlistName"));
    // Names and gig texts come from user data, so they are shown as plain text, never as markup.
    _name->setTextFormat(Qt::PlainText);
    _gig = new QLabel(header);
    _gig->setObjectName(QStringLiteral("SetlistGig"));
    _gig->setTextFormat(Qt::PlainText);
    titles->addWidget(_name);
    titles->addWidget(_gig);
    head->addLayout(titles);
    head->addStretch();
    _chip_count = chip(header);
    _chip_bpm = chip(header);
    _chip_duration = chip(header);
    _chip_count->setText(_("setl_stat_tracks", {{"count", 0}}));
    _chip_bpm->setText(_("setl_stat_bpm_none"));
    _chip_duration->setText(_("common_dash"));
    for (QLabel* c : {_chip_count, _chip_bpm, _chip_duration})
        head->addWidget(c);
    _rename = new QPushButton(QStringLiteral("✏️"), header);
    _rename->setObjectName(QStringLiteral("SetlistRename"));
    _rename->setFixedSize(28, 28);
    _rename->setFlat(true);
    _rename->setCursor(Qt::PointingHandCursor);
    head->addWidget(_rename);
    column->addWidget(header);

    auto* toolbar = new QHBoxLayout;
    _add = new QPushButton(_("setl_add_track_btn"), _content);
    _add->setObjectName(QStringLiteral("SetlistAddTracks"));
    _pdf = new QPushButton(_("setl_export_pdf_btn"), _content);
    _pdf->setObjectName(QStringLiteral("SetlistPdf"));
    toolbar->addWidget(_add);
    toolbar->addStretch();
    toolbar->addWidget(_pdf);
    column->addLayout(toolbar);

    _model = new EntryListModel(this);
    _list = new EntryListView(_content);
    _list->setModel(_model);
    column->addWidget(_list, 1);

    auto* hint = new QLabel(_("setl_track_list_hint"), _content);
    hint->setStyleSheet(QStringLiteral("color:#aaa; font-size:10px;"));
    hint->setWordWrap(true);
    column->addWidget(hint);

    _notes = new NotesEdit(_content);
    _notes->setObjectName(QStringLiteral("SetlistNotes"));
    _notes->setPlaceholderText(_("setl_notes_ph"));
    _notes->setMaximumHeight(54);
    column->addWidget(_notes);

    layout->addWidget(_content, 1);
    _content->hide();

    connect(_add, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_add_tracks(); }); });
    connect(_pdf, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_export_pdf(); }); });
    connect(_rename, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_rename(); }); });
    // Notes are written when the box loses focus, not on each keystroke; _flush_notes covers
    // actions that start without that.
    connect(_notes, &NotesEdit::focusLost, this, [this] { guarded(this, [this] { _save_notes(); }); });
    // A drop reaches the editor through entry_dropped, which is queued to arrive after the drag
    // has ended.
    connect(_list, &EntryListView::entry_dropped, this,
            [this](int from, int to) { guarded(this, [&] { _move_entry(from, to); }); });
}

std::optional<qint64> SetlistEditor::setlist_id() const
{
    return _setlist ? std::optional<qint64>(_setlist->id) : std::nullopt;
}

void SetlistEditor::load(const Setlist& setlist)
{
    // The list's rows are as old as its last refresh: what is shown, and every later write
    // built from it (the rename's notes, the positions of Delete, the order of a drag), comes
    // from the stored setlist.
    const auto stored = setlist_controller::get_setlist(setlist.id);
    // A setlist deleted since the click empties the editor.
    if (!stored) {
        clear();
        return;
    }
    _show(*stored);
}

void SetlistEditor::_show(const Setlist& setlist)
{
    // This stored copy is what every later write starts from.
    _setlist = setlist;
    _empty->hide();
    _content->show();
    _name->setText(setlist.name);
    _gig->setText(gig_line(setlist));
    _gig->setVisible(!_gig->text().isEmpty());
    {
        // The blocker keeps the box from raising its signals while the stored text is put in, as
        // if it had been typed.
        const QSignalBlocker blocker(_notes);
        _notes->setPlainText(setlist.notes.value_or(QString()));
    }
    _rebuild();
}

void SetlistEditor::clear()
{
    _setlist.reset();
    // With no rows and no setlist, there is nothing to drag, drop or remove, and the editor's
    // actions return early.
    _model->set_rows(0, {});
    {
        const QSignalBlocker blocker(_notes);
        _notes->clear();
    }
    _content->hide();
    _empty->show();
}

// Rereads the shown setlist after a write. Callers check that one is loaded, since _setlist is
// dereferenced here; a setlist gone from the store clears the editor.
void SetlistEditor::_reload()
{
    const auto fresh = setlist_controller::get_setlist(_setlist->id);
    if (!fresh) {
        clear();
        return;
    }
    _setlist = *fresh;
    _rebuild();
}

void SetlistEditor::_rebuild()
{
    std::vector<EntryRow> rows;
    for (const SetlistTrack& entry : _setlist->tracks.get()) {
        // An entry whose track is gone has no row; the others keep their stored positions.
        if (!entry.track.is_loaded())
            continue;
        // Each row carries the entry's stored position and track id next to its text, for Delete,
        // reordering and the picker's exclusions.
        rows.push_back({entry.position, entry.track_id, entry_row_text(entry), entry.track.get().genre.value_or(QString())});
    }
    _model->set_rows(_setlist->id, std::move(rows));

    // Statistics come from the whole setlist; the chips fall back to the no-BPM text and a dash
    // when there is no average or no total.
    const auto stats = setlist_controller::setlist_stats(*_setlist);
    _chip_count->setText(_("setl_stat_tracks", {{"count", int(stats.count)}}));
    _chip_bpm->setText(stats.avg_bpm ? _("setl_stat_avg_bpm", {{"bpm", point_decimal(*stats.avg_bpm, 1)}})
                                     : _("setl_stat_bpm_none"));
    _chip_duration->setText(stats.total_dur ? setlist_controller::format_duration(stats.total_dur) : _("common_dash"));
}

void SetlistEditor::_select_row(int row)
{
    // Rows out of range are ignored, so callers may pass -1 or a row past the end after a removal.
    if (row >= 0 && row < _model->rowCount())
        _list->selectionModel()->setCurrentIndex(_model->index(row), QItemSelectionModel::ClearAndSelect);
}

void SetlistEditor::_on_add_tracks()
{
    if (!_setlist)
        return;
    // The tracks already shown are passed to the picker; tracks of entries whose track is missing
    // are not among them.
    std::set<qint64> already_in;
    for (const EntryRow& row : _model->rows())
        already_in.insert(row.track_id);
    TrackPickerDialog picker(_profile_id, already_in, this);
    if (prompter().exec_dialog(picker) != QDialog::Accepted)
        return;
    for (const qint64 track_id : picker.get_selected_ids())
        setlist_controller::add_track_to_setlist(_setlist->id, track_id);
    _reload();
    Q_EMIT changed();
}

void SetlistEditor::_on_remove_current()
{
    if (!_setlist)
        return;
    const QModelIndex current = _list->selectionModel()->currentIndex();
    if (!current.isValid() || current.row() >= _model->rowCount())
        return;
    // The row's own stored position: rows of missing tracks are not shown, so the row index
    // may stand before it.
    const int row = current.row();
    setlist_controller::remove_track_from_setlist(_setlist->id, _model->rows()[std::size_t(row)].position);
    _reload();
    // The same row number stays current, or the last row if the removed one was last: removing row
    // 4 of 5 selects row 3, and removing the only row gives -1, which selects nothing.
    _select_row(std::min(row, _model->rowCount() - 1));
    Q_EMIT changed();
}

// Moves the row from into gap to; gaps from and from + 1 border the row itself and change nothing.
// With rows A B C D, from 1 and to 4, erasing B leaves A C D, the target is 3, and the result is A
// C D B.
void SetlistEditor::_move_entry(int from, int to)
{
    const std::vector<EntryRow> rows = _model->rows();
    if (!_setlist || from < 0 || from >= int(rows.size()) || to < 0 || to > int(rows.size()) || to == from ||
        to == from + 1)
        return;
    std::vector<EntryRow> order = rows;
    const EntryRow moved = order[std::size_t(from)];
    order.erase(order.begin() + from);
    // Erasing the row first shifts every later gap down by one, hence to - 1 for moves downward.
    const int target = to > from ? to - 1 : to;
    order.insert(order.begin() + target, moved);

    // The order of the rows is the new order of the entries. An entry whose track row no longer
    // exists (data from before foreign keys were enforced) has no row and cannot be written
    // again, so storing the order lets it go.
    std::vector<qint64> ids;
    for (const EntryRow& r : order)
        ids.push_back(r.track_id);
    // The track ids in their new order replace the stored entries in one write.
    setlist_controller::set_tracks(_setlist->id, ids);
    _reload();
    _select_row(target);
    Q_EMIT stored();
}

void SetlistEditor::_flush_notes()
{
    // Typed notes normally reach the database when the box loses the focus; a rename or a PDF
    // started without that (a shortcut, a button that takes no focus) must not lose them.
    if (_setlist && _notes->toPlainText() != _setlist->notes.value_or(QString()))
        _save_notes();
}

void SetlistEditor::_on_rename()
{
    if (!_setlist)
        return;
    // Flushing first rereads _setlist from the store, so the notes passed to update_setlist are
    // the typed ones and not the older stored text.
    _flush_notes();
    const auto name = prompter().get_text(this, _("setl_rename_title"), _("setl_name_label"), _setlist->name);
    if (!name || name->trimmed().isEmpty())
        return;
    // The gig link and notes are written back unchanged; only the name is new.
    const Setlist updated = setlist_controller::update_setlist(_setlist->id, name->trimmed(), _setlist->gig_id,
                                                               _setlist->notes.value_or(QString()));
    // The setlist that update_setlist returns becomes the loaded one without a reread.
    _setlist = updated;
    _name->setText(updated.name);
    _rebuild();
    Q_EMIT changed();
}

void SetlistEditor::_save_notes()
{
    if (!_setlist)
        return;
    // The name and gig are rewritten from the loaded setlist along with the box's text.
    setlist_controller::update_setlist(_setlist->id, _setlist->name, _setlist->gig_id, _notes->toPlainText());
    // A reread keeps _setlist equal to what was stored; if the setlist is gone, the old copy
    // stays.
    const auto fresh = setlist_controller::get_setlist(_setlist->id);
    if (fresh)
        _setlist = *fresh;
    Q_EMIT stored();
}

void SetlistEditor::_on_export_pdf()
{
    if (!_setlist)
        return;
    try {
        // Inside the try, so a failure while saving notes is shown with the PDF error title.
        _flush_notes();
        const QString path = QDir(config::PDF_DIR()).filePath(setlist_pdf_name(_setlist->name, _setlist->id));
        // The generation gets its own copy of the setlist, so later changes to _setlist do not
        // reach it.
        const QString written = write_in_background(this, path, [setlist = *_setlist, profile = _profile_id, &path] {
            return pdf_service::generate_setlist_pdf(setlist, profile, path);
        });
        // An empty result falls back to the planned path.
        _open_file(written.isEmpty() ? path : written);
    } catch (const std::exception& e) {
        // PDF errors are shown here under their own title rather than guarded's generic one.
        prompter().critical(this, _("setl_pdf_error_title"), i18n::error_message(e));
    }
}

// Gets the keys that EntryListView ignores. Delete and Backspace remove the current entry, and
// Ctrl+Up or Ctrl+Down moves it one place. The event is accepted once handled, even if nothing
// changed, so the key goes no further.
void SetlistEditor::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        guarded(this, [this] { _on_remove_current(); });
        event->accept();
        return;
    }
    if (ctrl && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && _setlist) {
        const int row = _list->selectionModel()->currentIndex().row();
        if (row >= 0)
            guarded(this, [&] { _move_entry(row, event->key() == Qt::Key_Up ? row - 1 : row + 2); });
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- SetlistView -------------------------------------------------------------------------------

SetlistView::SetlistView(qint64 profile_id, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _tabs = new QTabWidget(this);
    _tabs->setObjectName(TABS_OBJECT_NAME);
    _tabs->setStyleSheet(QStringLiteral("QTabWidget#_tabs > QTabBar::tab { padding:6px 18px; }"
                                        "QTabWidget#_tabs > QTabBar::tab:selected { font-weight:bold; border-bottom:2px solid #3949ab; }"));
    layout->addWidget(_tabs);

    auto* setlists_page = new QWidget(_tabs);
    auto* page_layout = new QVBoxLayout(setlists_page);
    page_layout->setContentsMargins(8, 8, 8, 8);
    page_layout->setSpacing(8);
    _splitter = new QSplitter(Qt::Horizontal, setlists_page);
    _list = new SetlistListPanel(profile_id, _splitter);
    _editor = new SetlistEditor(profile_id, _splitter);
    _splitter->addWidget(_list);
    _splitter->addWidget(_editor);
    // Starting widths of the list and the editor; neither side can be collapsed to nothing.
    _splitter->setSizes({280, 720});
    _splitter->setChildrenCollapsible(false);
    page_layout->addWidget(_splitter);

    auto* track_page = new QWidget(_tabs);
    auto* track_layout = new QVBoxLayout(track_page);
    track_layout->setContentsMargins(8, 8, 8, 8);
    _track_db = new TrackDatabaseTab(profile_id, track_page);
    track_layout->addWidget(_track_db);

    _tabs->addTab(setlists_page, _("setl_tab_setlists"));
    _tabs->addTab(track_page, _("setl_tab_track_db"));
    _tabs->setCurrentIndex(IDX_SETLISTS);

    // Connected after building: addTab has already reported its tab changes.
    connect(_list, &SetlistListPanel::setlist_selected, this,
            [this](const SetlistPtr& setlist) { guarded(this, [&] { _editor->load(*setlist); }); });
    connect(_list, &SetlistListPanel::setlist_deleted, this, [this](qint64 id) {
        // Only an editor showing the deleted setlist is emptied.
        if (_editor->setlist_id() == id)
            _editor->clear();
    });
    connect(_editor, &SetlistEditor::changed, this, [this] { guarded(this, [this] { _list->refresh(); }); });
    // Notes and order leave the list's texts as they are, but its rows must not go on holding
    // what they replaced.
    connect(_editor, &SetlistEditor::stored, this, [this] { guarded(this, [this] { _list->refresh(); }); });
    // Each tab is read again when it becomes current, so changes made on the other tab show.
    connect(_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        guarded(this, [&] {
            if (index == IDX_SETLISTS)
                _list->refresh();
            else if (index == IDX_TRACK_DB)
                _track_db->refresh();
        });
    });
}

} // namespace ui::setlists
