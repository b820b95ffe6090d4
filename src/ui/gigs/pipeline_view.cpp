/*
 * Builds what each pipeline card shows from a gig, keeps a column's cards packed into page-shared
 * text, and paints them with heights measured once per font, width and text. Each column's model
 * reads ids of its status in stretches and turns them into cards a page at a time, while the view
 * holds only the rows it has fetched so far. A column hands drops, double-clicks and context-menu
 * choices up as signals, and the board turns a drop into a status change. After any drop, the
 * board refreshes every column from one totals query plus the first page of each status.
 */
#include "ui/gigs/pipeline_view.h"

#include "controllers/gig_controller.h"
#include "formatting.h"
#include "i18n.h"
#include "ui/gigs/gig_drag.h"
#include "ui/prompter.h"
#include "ui/theme.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/first_read.h"

#include <QCache>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

using i18n::_;
using models::Gig;
using models::GigStatus;

namespace ui::gigs {
namespace {

// Card geometry in pixels: inner padding, the gap between lines, and ACCENT, the width of the
// status-coloured strip on the card's left edge.
constexpr int PAD_X = 10, PAD_Y = 8, SPACING = 3, ACCENT = 4;
// Entry margins around the card: left, top, right, bottom.
constexpr int M_LEFT = 2, M_TOP = 0, M_RIGHT = 2, M_BOTTOM = 6;

// Returns a reference that stays valid after the call: either the colour held in the status
// metadata or a function-static grey, which is used for a status the metadata does not list.
const QString& color_of(GigStatus status)
{
    static const QString grey = QStringLiteral("#9e9e9e");
    const auto& meta = gig_controller::STATUS_META();
    const auto it = meta.find(status);
    return it == meta.end() ? grey : it->second.color;
}

// A copy of `base` with the given size and style; a size of 0 keeps the base size, and when both
// sizes are set the pixel size wins because it is applied last.
QFont with(const QFont& base, double pt, int px, bool bold, bool italic)
{
    QFont f(base);
    if (pt > 0)
        f.setPointSizeF(pt);
    if (px > 0)
        f.setPixelSize(px);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// The four fonts of a card: the title in points, the other lines in pixels, all bold except for
// the italic hint, which card_lines derives from `action`.
struct CardFonts {
    QFont title, date, fee, action;
    explicit CardFonts(const QFont& base)
        : title(with(base, 11, 0, true, false)), date(with(base, 0, 10, false, false)),
          fee(with(base, 0, 11, true, false)), action(with(base, 0, 10, true, false))
    {
    }
};

/// The height of a text wrapped to `width`. Measuring a text with a colour emoji (the date
/// line's calendar) makes the font engine decode the emoji's bitmap every time, so the heights
/// are kept by font, width and text: a refresh of the board measures only the texts that changed.
int text_height(const QFont& font, int width, const QString& text)
{
    // Holds up to 50000 heights, each insert costing 1, and evicts the least recently used; the
    // 0x1f separators keep font key, width and text from running together into the same key.
    static QCache<QString, int> heights(50000);
    const QString key = font.key() + QChar(0x1f) + QString::number(width) + QChar(0x1f) + text;
    if (const int* known = heights.object(key))
        return *known;
    // The 10000-pixel height only gives word wrapping room to lay out all lines; only the height
    // of the bounding rectangle is kept.
    const int height = QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height();
    // The cache takes ownership of the allocated int; the local copy is returned, so an eviction
    // cannot leave a dangling value.
    heights.insert(key, new int(height));
    return height;
}

/// The lines of a card, each with its font, colour and height for a card of inner `width`.
struct CardLine {
    QString text;
    QFont font;
    QColor color;
    int height;
};

// Title and date line are always present, so there are at least two lines; fee and action lines
// come only when their text is non-empty. `dark` changes only the title's colour, never a height.
std::vector<CardLine> card_lines(const GigCard& card, const QFont& base, int width, bool dark)
{
    const CardFonts f(base);
    std::vector<CardLine> lines;
    auto add = [&](const QString& text, QFont font, const QColor& color) {
        lines.push_back({text, font, color, text_height(font, width, text)});
    };
    add(card.title, f.title, dark ? QColor(0xe7, 0xe9, 0xf3) : QColor(0x1c, 0x20, 0x33));
    add(card.date_line, f.date, QColor(0x9a, 0xa0, 0xb4));
    if (!card.fee.isEmpty())
        add(card.fee, f.fee, QColor(0x43, 0xa0, 0x47));
    if (!card.action.isEmpty()) {
        QFont font = f.action;
        // The hint is drawn italic and not bold, which can change its height, so the font is
        // altered before it is measured.
        if (card.action_hint) {
            font.setBold(false);
            font.setItalic(true);
        }
        add(card.action, font, QColor(card.action_color));
    }
    return lines;
}

/// The card of an entry: straight from the board's model, else through its role.
GigCard card_of(const QModelIndex& index)
{
    // Reading the board's own model directly skips the QVariant round trip; the texts may then
    // point into the page's shared text, which is fine because they are used only within this
    // paint or size-hint call.
    if (const auto* model = qobject_cast<const GigCardModel*>(index.model()))
        return model->card_at(index.row());
    return index.data(GigCardModel::CardRole).value<GigCard>();
}

// Uses the viewport's width rather than the item rectangle, so a card's height follows the
// column's current width; the result never drops below 60 pixels.
int inner_width(const QStyleOptionViewItem& option)
{
    int width = option.rect.width();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        width = view->viewport()->width();
    return std::max(60, width - M_LEFT - M_RIGHT - ACCENT - 2 * PAD_X);
}

} // namespace

// The venue is the city, else the location name, else the contact's name, and the contact counts
// only when it is already loaded. A fee of zero or none leaves `fee` empty, so no fee line is
// drawn.
GigCard GigCard::of(const Gig& gig)
{
    GigCard c;
    c.gig_id = gig.id;
    c.status_color = color_of(gig.status);
    c.title = gig.title.isEmpty() ? _("pipe_no_title") : gig.title;
    c.date_line =
        QStringLiteral("📅 ") + (gig.date.isValid() ? i18n::format_date_wd(gig.date, true) : _("pipe_no_date"));
    QString venue;
    if (gig.location_city && !gig.location_city->isEmpty())
        venue = *gig.location_city;
    else if (gig.location_name && !gig.location_name->isEmpty())
        venue = *gig.location_name;
    else if (gig.contact.is_loaded() && gig.contact.get())
        venue = gig.contact.get()->name;
    if (!venue.isEmpty())
        c.date_line += QStringLiteral("  ·  ") + venue;
    if (const double fee = gig.fee_gross.value_or(0.0); fee != 0.0)
        c.fee = formatting::fmt_money(fee, 0);
    if (gig.next_action && !gig.next_action->isEmpty()) {
        c.action = QStringLiteral("➤ ") + *gig.next_action;
        if (gig.next_action_date)
            c.action += QStringLiteral("  (%1)").arg(gig.next_action_date->toString(QStringLiteral("dd.MM.")));
        // Overdue means the action date is strictly before today; an action due today stays in the
        // normal colour.
        const bool overdue = gig.next_action_date && *gig.next_action_date < QDate::currentDate();
        c.action_color = overdue ? QStringLiteral("#ef5350") : QStringLiteral("#7986cb");
    } else if (gig.status == GigStatus::INQUIRY || gig.status == GigStatus::OFFER_SENT) {
        c.action = QStringLiteral("➤ ") + _("pipe_set_next_step");
        c.action_color = QStringLiteral("#bbb");
        c.action_hint = true;
    }
    return c;
}

// Writes all six texts of every card, one after another, into one string and records where each
// card's texts begin and end. For example, a title of 3 characters and a date line of 10 give
// bounds 0, 3 and 13 for that card.
std::vector<PackedCard> PackedCard::pack(const std::vector<GigCard>& cards)
{
    const auto texts_of = [](const GigCard& c) {
        return std::array<const QString*, 6>{&c.title,  &c.date_line,    &c.fee,
                                             &c.action, &c.action_color, &c.status_color};
    };
    // The first pass adds up every text's length so that `reserve` allocates the shared string
    // once and the appends below never reallocate it.
    qsizetype length = 0;
    for (const GigCard& card : cards)
        for (const QString* text : texts_of(card))
            length += text->size();
    QString shared;
    shared.reserve(length);
    std::vector<PackedCard> packed(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        packed[i].gig_id = cards[i].gig_id;
        packed[i].action_hint = cards[i].action_hint;
        packed[i].bounds[0] = int(shared.size());
        const auto texts = texts_of(cards[i]);
        for (std::size_t t = 0; t < texts.size(); ++t) {
            shared += *texts[t];
            packed[i].bounds[t + 1] = int(shared.size());
        }
    }
    // Assigning the finished string to each card shares one buffer among all of them; this is done
    // after the loop so every card holds the complete page.
    for (PackedCard& card : packed)
        card.texts = shared;
    return packed;
}

// Cuts the six texts back out by their bounds; fromRawData copies nothing, so without `copied` the
// strings are valid only while this card's `texts` keeps the buffer alive.
GigCard PackedCard::unpacked(bool copied) const
{
    std::array<QString, 6> parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const QChar* from = texts.constData() + bounds[i];
        const int length = bounds[i + 1] - bounds[i];
        parts[i] = copied ? QString(from, length) : QString::fromRawData(from, length);
    }
    GigCard card;
    card.gig_id = gig_id;
    card.action_hint = action_hint;
    card.title = parts[0];
    card.date_line = parts[1];
    card.fee = parts[2];
    card.action = parts[3];
    card.action_color = parts[4];
    card.status_color = parts[5];
    return card;
}

// --- GigCardDelegate ---------------------------------------------------------------------------

void GigCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const GigCard card = card_of(index);
    const bool dark = theme::is_dark();
    // The margins leave a 6-pixel gap under each card, because the view's own spacing is 0.
    const QRect rect = option.rect.adjusted(M_LEFT, M_TOP, -M_RIGHT, -M_BOTTOM);
    const bool hover = option.state & QStyle::State_MouseOver;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter->fillPath(path, dark ? QColor(0x1a, 0x1e, 0x2c) : QColor(Qt::white));
    // A hovered or selected card gets the accent border; otherwise the border is a theme-dependent
    // grey.
    painter->setPen(QPen(hover || selected ? QColor(0x63, 0x66, 0xf1)
                         : dark            ? QColor(0x2a, 0x30, 0x44)
                                           : QColor(0xe1, 0xe4, 0xee),
                         1));
    painter->drawPath(path);
    // The status colour as the card's left edge.
    painter->setClipPath(path);
    painter->fillRect(QRect(rect.left(), rect.top(), ACCENT, rect.height()), QColor(card.status_color));
    painter->setClipping(false);

    // This matches the width in inner_width when the item spans the viewport, so paint and
    // sizeHint measure the same text at the same width and share cached heights.
    const int width = rect.width() - ACCENT - 2 * PAD_X;
    int y = rect.top() + PAD_Y;
    for (const CardLine& line : card_lines(card, option.font, width, dark)) {
        painter->setFont(line.font);
        painter->setPen(line.color);
        painter->drawText(QRect(rect.left() + ACCENT + PAD_X, y, width, line.height), Qt::TextWordWrap, line.text);
        y += line.height + SPACING;
    }
    painter->restore();
}

// Adds padding, the line heights and one gap between each pair of lines. For example, lines of 16
// and 13 pixels give 8+8+29+3 = 48, and with the 6-pixel bottom margin the hint is 54 pixels high.
QSize GigCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const GigCard card = card_of(index);
    const int width = inner_width(option);
    int height = 2 * PAD_Y;
    const auto lines = card_lines(card, option.font, width, false);
    for (const CardLine& line : lines)
        height += line.height;
    height += SPACING * int(lines.size() - 1);
    return {width + ACCENT + 2 * PAD_X + M_LEFT + M_RIGHT, height + M_TOP + M_BOTTOM};
}

// --- GigCardModel ------------------------------------------------------------------------------

void GigCardModel::show_status(qint64 profile_id, GigStatus status, int count)
{
    // The loader given to reset turns a list of ids into their packed cards in the same order; an
    // id whose gig no longer loads becomes a card carrying only that id.
    beginResetModel();
    _profile_id = profile_id;
    _status = status;
    _counted = count;
    _all_read = false;
    _cards.reset({}, [](const std::vector<qint64>& ids) {
        return PackedCard::pack(rows_in_order<GigCard>(
            ids, gig_controller::get_gigs_by_ids(ids), [](const Gig& g) { return g.id; }, &GigCard::of,
            [](qint64 id) {
                // Deleted since the board was read: a card of its own id without texts.
                GigCard gone;
                gone.gig_id = id;
                return gone;
            }));
    });
    // The first page of ids is read before the reset ends, so the view's first rowCount already
    // sees up to a page of rows.
    read_ids(PagedRows<PackedCard>::PAGE_SIZE);
    _fetched = std::min(_cards.size(), PagedRows<PackedCard>::PAGE_SIZE);
    endResetModel();
}

// `rows` may be INT_MAX from all_gig_ids, so the request is worked out in 64 bits and capped. For
// example, asking for 50 rows with none held requests 51 ids; getting fewer than 51 marks the
// status as fully read, while getting all 51 leaves one more id held than asked for.
void GigCardModel::read_ids(int rows) const
{
    while (!_all_read && _cards.size() < rows) {
        // One id more than asked for tells whether the status has more without a read of its own.
        const int wanted = int(std::min<qint64>(qint64(rows) - _cards.size() + 1, std::numeric_limits<int>::max()));
        const auto ids = gig_controller::get_gig_ids_of_status(_profile_id, _status, _cards.size(), wanted);
        _all_read = qint64(ids.size()) < wanted;
        _cards.append(ids);
    }
}

GigCard GigCardModel::card_at(int row, bool copied) const
{
    // Ids up to `row` are read even past the rows the view holds, so this works for any row below
    // card_count.
    read_ids(row + 1);
    return _cards.at(row).unpacked(copied);
}

qint64 GigCardModel::id_at(int row) const
{
    read_ids(row + 1);
    return _cards.id_at(row);
}

const std::vector<qint64>& GigCardModel::all_gig_ids() const
{
    read_ids(std::numeric_limits<int>::max());
    return _cards.ids();
}

// Until every id has been read, the count from the last totals query is trusted unless more ids
// than that are already held.
int GigCardModel::card_count() const
{
    return _all_read ? _cards.size() : std::max(_counted, _cards.size());
}

int GigCardModel::rowCount(const QModelIndex& parent) const
{
    // The view sees only the fetched rows; ids and cards held beyond them stay out of sight until
    // fetchMore inserts them.
    return parent.isValid() ? 0 : _fetched;
}

bool GigCardModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && (_fetched < _cards.size() || !_all_read);
}

void GigCardModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // Each fetch lays the column out again, so the steps grow with what is held: scrolling
    // through thousands of cards lays them out a few times, not once per page.
    read_ids(_fetched + std::max(PagedRows<PackedCard>::PAGE_SIZE, _fetched / 2));
    // The new end is capped at what read_ids actually got. For example, with 1000 fetched and a
    // page smaller than 500, the column grows to 1500 rows, or to fewer if the status runs out.
    const int more = std::min(_cards.size(), _fetched + std::max(PagedRows<PackedCard>::PAGE_SIZE, _fetched / 2));
    // Nothing is inserted when no further id turned up, even though canFetchMore returned true
    // before the read.
    if (more <= _fetched)
        return;
    beginInsertRows({}, _fetched, more - 1);
    _fetched = more;
    endInsertRows();
}

QVariant GigCardModel::data(const QModelIndex& index, int role) const
{
    // Rows beyond the fetched ones return nothing, so data never reads ids on its own behalf.
    if (!index.isValid() || index.row() >= _fetched)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return _cards.at(index.row()).unpacked(true).title;
    case GigIdRole:
        return _cards.id_at(index.row());
    case CardRole:
        // Copied texts here, because a QVariant can outlive the page's shared text.
        return QVariant::fromValue(_cards.at(index.row()).unpacked(true));
    default:
        return {};
    }
}

Qt::ItemFlags GigCardModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the empty space of the list; making it drop-enabled lets a card
    // be dropped below a column's last card or onto an empty column.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

// --- PipelineColumn ----------------------------------------------------------------------------

PipelineColumn::PipelineColumn(GigStatus status, QWidget* parent)
    : QListView(parent), _status(status), _model(new GigCardModel(this))
{
    setObjectName(QStringLiteral("PipelineColumn"));
    setModel(_model);
    setItemDelegate(new GigCardDelegate(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSpacing(0);
    setMouseTracking(true);
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // Item backgrounds and borders are cleared so the delegate alone paints hover and selection.
    setStyleSheet(QStringLiteral("QListView#PipelineColumn::item, QListView#PipelineColumn::item:selected,"
                                 " QListView#PipelineColumn::item:hover { background:transparent; border:none; }"));
    connect(this, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { Q_EMIT card_opened(_model->id_at(index.row())); });
}

void PipelineColumn::show_gigs_of(qint64 profile_id, int count)
{
    _model->show_status(profile_id, _status, count);
}

int PipelineColumn::count() const
{
    return _model->card_count();
}

GigCard PipelineColumn::card(int row) const
{
    return _model->card_at(row, true);
}

std::vector<qint64> PipelineColumn::gig_ids() const
{
    return _model->all_gig_ids();
}

// Replaces the model's MIME data with the gig drag, so only a gig id travels; the supported
// actions are not used.
void PipelineColumn::startDrag(Qt::DropActions)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    exec_gig_drag(this, _model->id_at(current.row()));
}

void PipelineColumn::dragEnterEvent(QDragEnterEvent* event)
{
    // Only a gig payload is accepted; any other drag is ignored so the column shows no drop
    // indicator for it.
    if (carries_gig(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PipelineColumn::dragMoveEvent(QDragMoveEvent* event)
{
    if (carries_gig(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PipelineColumn::dropEvent(QDropEvent* event)
{
    // The list moves no entry itself: the board's refresh puts every card where its stored
    // status says.
    const auto id = dropped_gig_id(event->mimeData());
    if (!id) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    Q_EMIT card_dropped(*id, _status);
}

void PipelineColumn::contextMenuEvent(QContextMenuEvent* event)
{
    // A right-click on empty space opens no menu.
    const QModelIndex entry = indexAt(event->pos());
    if (!entry.isValid())
        return;
    const qint64 id = _model->id_at(entry.row());
    QMenu menu(this);
    QAction* open = menu.addAction(_("common_open"));
    menu.addSeparator();
    QAction* remove = menu.addAction(QStringLiteral("🗑  ") + _("common_delete"));
    // `exec` blocks until the menu closes; a dismissed menu returns null, which matches neither
    // action, so nothing is emitted.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == open)
        Q_EMIT card_opened(id);
    else if (chosen == remove)
        Q_EMIT card_delete_requested(id);
}

void PipelineColumn::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // The list lays its entries out again only when its height changes; a card's height
    // follows its width (a title that wraps takes a second line), so a new width lays them out
    // again too.
    if (event->size().width() != event->oldSize().width())
        scheduleDelayedItemsLayout();
}

// --- ColumnWrap --------------------------------------------------------------------------------

ColumnWrap::ColumnWrap(GigStatus status, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("ColumnWrap"));
    setMinimumWidth(230);
    const auto& meta = gig_controller::STATUS_META().at(status);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* dot = new QLabel(QStringLiteral("●"), this);
    // The dot and the "＋" button take the status colour through themed sheets; the badge gets it
    // as its background.
    set_themed_sheet(dot, QStringLiteral("color:%1; font-size:12px;"), {meta.color});
    header->addWidget(dot);
    auto* label = new QLabel(meta.label, this);
    label->setObjectName(QStringLiteral("ColumnLabel"));
    label->setStyleSheet(QStringLiteral("font-weight:bold; font-size:11pt;"));
    header->addWidget(label);
    header->addStretch();
    _new = new QToolButton(this);
    _new->setObjectName(QStringLiteral("ColumnNew"));
    _new->setText(QStringLiteral("＋"));
    _new->setCursor(Qt::PointingHandCursor);
    _new->setToolTip(_("pipe_new_in", {{"label", meta.label}}));
    set_themed_sheet(_new,
                     QStringLiteral("QToolButton#ColumnNew { border:none; color:%1; font-size:15px; font-weight:bold;"
                                    " padding:0 4px; background:transparent; }"
                                    "QToolButton#ColumnNew:hover { color:%2; }"),
                     {QStringLiteral("#666"), meta.color});
    header->addWidget(_new);
    _badge = new QLabel(QStringLiteral("0"), this);
    _badge->setObjectName(QStringLiteral("CountBadge"));
    _badge->setStyleSheet(
        QStringLiteral("QLabel#CountBadge { background:%1; color:white; border-radius:9px; padding:1px 8px;"
                       " font-size:10px; font-weight:bold; }")
            .arg(meta.color));
    header->addWidget(_badge);
    layout->addLayout(header);
    _sum = new QLabel(this);
    _sum->setObjectName(QStringLiteral("ColumnSum"));
    _sum->setStyleSheet(QStringLiteral("color:#888; font-size:10px;"));
    layout->addWidget(_sum);
    _column = new PipelineColumn(status, this);
    layout->addWidget(_column, 1);
    connect(_new, &QToolButton::clicked, this, [this, status] { Q_EMIT new_gig_requested(status); });
}

void ColumnWrap::set_summary(int count, double total)
{
    _badge->setText(QString::number(count));
    // A total of zero shows a dash in place of a zero amount.
    _sum->setText(total == 0.0 ? QStringLiteral("–") : formatting::fmt_money(total, 0));
}

// --- PipelineBoard -----------------------------------------------------------------------------

PipelineBoard::PipelineBoard(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(8);
    auto* hint = new QLabel(_("pipe_hint"), this);
    hint->setObjectName(QStringLiteral("PipelineHint"));
    hint->setStyleSheet(QStringLiteral("color:#888; font-size:11px;"));
    layout->addWidget(hint);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // One column per status in STATUS_PIPELINE, kept in `_columns` by status; `column()` uses
    // `at`, so it expects a status of the pipeline.
    for (GigStatus status : gig_controller::STATUS_PIPELINE()) {
        auto* wrap = new ColumnWrap(status, this);
        _columns[status] = wrap;
        row->addWidget(wrap, 1);
        PipelineColumn* column = wrap->column();
        connect(column, &PipelineColumn::card_dropped, this,
                [this](qint64 id, GigStatus s) { guarded(this, [&] { _on_drop(id, s); }); });
        connect(column, &PipelineColumn::card_opened, this, &PipelineBoard::gig_opened);
        connect(column, &PipelineColumn::card_delete_requested, this, &PipelineBoard::gig_delete_requested);
        connect(wrap, &ColumnWrap::new_gig_requested, this, &PipelineBoard::new_gig_requested);
    }
    layout->addLayout(row, 1);
    // The first refresh runs now or when the board is first shown, per read_now_or_when_shown.
    read_now_or_when_shown(this, [this] { refresh(); });
}

void PipelineBoard::refresh()
{
    // One totals query serves all columns; a status missing from it shows count 0 and the dash for
    // its sum.
    const auto totals = gig_controller::get_status_totals(_profile_id);
    for (auto& [status, wrap] : _columns) {
        const auto total = totals.find(status);
        const int count = total == totals.end() ? 0 : total->second.count;
        wrap->column()->show_gigs_of(_profile_id, count);
        wrap->set_summary(count, total == totals.end() ? 0.0 : total->second.fee_gross);
    }
}

// Every drop ends in a refresh, because the dropping column moved nothing itself. This holds for a
// drop on the card's own column, an unknown id and another profile's gig, which all leave stored
// data unchanged.
void PipelineBoard::_on_drop(qint64 gig_id, GigStatus status)
{
    const auto gig = gig_controller::get_gig(gig_id);
    // An id of another profile is not ours to change.
    const bool ours = gig && gig->profile_id == _profile_id;
    if (ours && gig->status != status) {
        gig_controller::set_status(gig_id, status);
        refresh();
        // Emitted only after an actual status change, so views that listen reload only when a gig
        // changed.
        Q_EMIT gig_moved();
        return;
    }
    refresh();
}

} // namespace ui::gigs
