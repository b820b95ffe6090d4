/*
 * Turns the listed gigs into one flat list of agenda entries and paints each entry by its kind.
 * set_gigs walks the gigs once, in the order given. It opens a month header whenever the year or
 * month changes and a day header whenever the date changes, and it adds each gig's count and fee
 * to the current month header. It also hands the gig ids to the paged reader, which supplies
 * titles, venues and statuses through row_of. data, text and the delegate all read these entries,
 * choosing the text, height and look by kind and greying whatever lies before the model's today.
 */
#include "ui/gigs/agenda_model.h"

#include "formatting.h"
#include "i18n.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <map>

using i18n::_;
using models::Gig;
using models::GigStatus;

namespace ui::gigs {
namespace {

// The heights of the entries, each with the 4 px gap below it that parts the entries.
constexpr int GAP = 4;
// Each height includes GAP. paint_gig_row cuts it off the bottom of the rect, and the month rule
// is drawn just above it, so the gap stays unpainted.
constexpr int MONTH_HEIGHT = 36 + GAP;
constexpr int DAY_HEIGHT = 21 + GAP;
constexpr int GIG_HEIGHT = 34 + GAP;
// The empty entry stands alone, so no gap is added to its height.
constexpr int EMPTY_HEIGHT = 40;
// This is the fee column's minimum width. A wider fee text widens the column, which moves the
// badge left and narrows the title.
constexpr int FEE_WIDTH = 84;

// Returns a copy of the option's font with only the pixel size and weight changed.
QFont sized(const QFont& base, int px, bool bold)
{
    QFont f(base);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QString month_header_text(const AgendaEntry& e)
{
    // For example, a month with 3 gigs and fees of 200 and 150 reads the month name and year, the
    // count text for 3, and 350 as money with no decimals. A fee sum of exactly 0 leaves the last
    // part off.
    QString text = i18n::month_name(e.date.month()) + QLatin1Char(' ') + QString::number(e.date.year()) +
                   QStringLiteral("   ·   ") + gig_count_text(std::size_t(e.count));
    if (e.fee != 0.0)
        text += QStringLiteral("  ·  ") + formatting::fmt_money(e.fee, 0);
    return text;
}

QString day_header_text(const QDate& day)
{
    // dayOfWeek is 1 for Monday, so the index given to weekday_name starts at 0 for Monday, as in
    // the calendar's header row.
    return i18n::weekday_name(day.dayOfWeek() - 1) + QStringLiteral(", ") + day.toString(QStringLiteral("dd.MM.yyyy"));
}

QString time_text(const gig_controller::AgendaGig& g)
{
    // A gig without a start time shows the dash text in the time column.
    return g.start_time ? g.start_time->toString(QStringLiteral("HH:mm")) : _("common_dash");
}

void paint_gig_row(QPainter* painter, const QStyleOptionViewItem& option, const AgendaModel& model, const AgendaEntry& e)
{
    const gig_controller::AgendaGig& g = model.gig_of(e);
    const AgendaRow& r = model.row_of(e);
    const bool past = model.is_past(e);
    // The bottom GAP pixels of the row stay empty and part this gig from the next entry.
    const QRect rect = option.rect.adjusted(0, 0, 0, -GAP);
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(rect, theme::is_dark() ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10));

    QPainterPath bar;
    const QRectF bar_rect(rect.left(), rect.top(), 4, rect.height());
    // The path is 6 px wider than the 4 px clip. Only its left corners show rounded, and its right
    // edge is cut straight.
    bar.addRoundedRect(bar_rect.adjusted(0, 0, 6, 0), 6, 6);
    painter->save();
    painter->setClipRect(bar_rect);
    // A past gig's bar is drawn in a fixed grey colour instead of its status colour.
    painter->fillPath(bar, QColor(past ? QStringLiteral("#c8c8c8") : r.status_color));
    painter->restore();

    // The text starts after the 4 px bar and an 8 px space. The time then takes a 46 px column
    // plus 8 px.
    int x = rect.left() + 4 + 8;
    const QFont time_font = sized(option.font, 11, true);
    painter->setFont(time_font);
    painter->setPen(QColor(past ? QStringLiteral("#aaa") : QStringLiteral("#9aa0b4")));
    painter->drawText(QRect(x, rect.top(), 46, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, time_text(g));
    x += 46 + 8;

    // From the right: the fee column, then the status badge.
    const int right = rect.right() - 10;
    // A fee of exactly 0 draws no text, but fee_w still reserves the minimum column, so the badges
    // stay at the same place in every row.
    const QString fee = g.fee_gross != 0.0 ? formatting::fmt_money(g.fee_gross, 0) : QString();
    const QFont fee_font = sized(option.font, 11, true);
    const int fee_w = std::max(FEE_WIDTH, QFontMetrics(fee_font).horizontalAdvance(fee));
    if (!fee.isEmpty()) {
        painter->setFont(fee_font);
        painter->setPen(QColor(past ? QStringLiteral("#a5b5a5") : QStringLiteral("#43a047")));
        painter->drawText(QRect(right - fee_w, rect.top(), fee_w, rect.height()), Qt::AlignRight | Qt::AlignVCenter, fee);
    }
    const QFont badge_font = sized(option.font, 10, false);
    const QFontMetrics badge_metrics(badge_font);
    const int badge_w = badge_metrics.horizontalAdvance(r.status_label) + 14;
    const int badge_h = badge_metrics.height() + 4;
    // The badge sits 8 px left of the fee column and is centred vertically. Its width is the
    // label's advance plus 14 px, and its height is the font height plus 4 px.
    const QRectF badge_rect(right - fee_w - 8 - badge_w, rect.top() + (rect.height() - badge_h) / 2.0, badge_w, badge_h);
    QPainterPath badge;
    badge.addRoundedRect(badge_rect, 8, 8);
    painter->fillPath(badge, QColor(past ? QStringLiteral("#bdbdbd") : r.status_color));
    painter->setFont(badge_font);
    painter->setPen(Qt::white);
    painter->drawText(badge_rect, Qt::AlignCenter, r.status_label);

    // Title and venue get the room between the time column and the badge, less 8 px, with at least
    // 10 px. Both are elided at the right.
    const int text_w = std::max(10, int(badge_rect.left()) - 8 - x);
    const QFont title_font = sized(option.font, 13, true);
    const QFont venue_font = sized(option.font, 10, false);
    const int title_h = QFontMetrics(title_font).height();
    // Without a venue the title alone is centred vertically. With one, title and venue are centred
    // together as a block.
    const int venue_h = r.venue.isEmpty() ? 0 : QFontMetrics(venue_font).height();
    const int top = rect.top() + (rect.height() - title_h - venue_h) / 2;
    const bool dark = theme::is_dark();
    painter->setFont(title_font);
    painter->setPen(past ? QColor(0x9e, 0x9e, 0x9e) : dark ? QColor(0xe7, 0xe9, 0xf3) : QColor(0x1c, 0x20, 0x33));
    painter->drawText(QRect(x, top, text_w, title_h), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(title_font).elidedText(r.title, Qt::ElideRight, text_w));
    if (venue_h) {
        painter->setFont(venue_font);
        painter->setPen(QColor(past ? QStringLiteral("#bdbdbd") : QStringLiteral("#888")));
        painter->drawText(QRect(x, top + title_h, text_w, venue_h), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(venue_font).elidedText(r.venue, Qt::ElideRight, text_w));
    }
}

} // namespace

QString gig_count_text(std::size_t n)
{
    // The "s" is left out only for exactly one, so 0 and 2 both get it.
    return _("cal_gig_count", {{"n", int(n)}, {"s", n == 1 ? "" : "s"}});
}

QString status_color(GigStatus status)
{
    const auto& meta = gig_controller::STATUS_META();
    const auto it = meta.find(status);
    // A status missing from STATUS_META gets the same default colour that the month grid's sheet
    // gives bars without a status rule.
    return it == meta.end() ? QStringLiteral("#9e9e9e") : it->second.color;
}

QString status_label(GigStatus status)
{
    const auto& meta = gig_controller::STATUS_META();
    const auto it = meta.find(status);
    // A status missing from STATUS_META shows orm::enum_value of the status instead of a
    // translated label.
    return it == meta.end() ? orm::enum_value(status) : it->second.label;
}

AgendaRow AgendaRow::of(const Gig& gig)
{
    AgendaRow r;
    r.title = gig.title.isEmpty() ? _("cal_no_title") : gig.title;
    // The city is used when it is present and not empty. Otherwise the venue name is used, and if
    // there is no name the venue stays empty, which drops the venue line when painted.
    r.venue = gig.location_city && !gig.location_city->isEmpty() ? *gig.location_city : gig.location_name.value_or(QString());
    r.status_label = gigs::status_label(gig.status);
    r.status_color = gigs::status_color(gig.status);
    return r;
}

// --- AgendaModel -------------------------------------------------------------------------------

void AgendaModel::set_gigs(std::vector<gig_controller::AgendaGig> gigs, const QDate& today)
{
    // The reset starts before _gigs and _entries change, so views let go of indexes into the old
    // lists first.
    beginResetModel();
    _gigs = std::move(gigs);
    _today = today;
    _entries.clear();
    _fee_sum = 0.0;
    std::vector<qint64> ids;
    ids.reserve(_gigs.size());
    // This holds the index of the current month's header in _entries. Only the previous gig is
    // compared, so a month or day that appears again after another one would get a second header.
    std::size_t month_entry = 0;
    for (std::size_t i = 0; i < _gigs.size(); ++i) {
        const gig_controller::AgendaGig& g = _gigs[i];
        ids.push_back(g.id);
        _fee_sum += g.fee_gross;
        // Example: gigs on 3 May, 3 May and 9 June give a May header, a 3 May day header, gig 0,
        // gig 1, a June header, a 9 June day header and gig 2. The May header ends with a count of
        // 2.
        const bool new_month = i == 0 || g.date.year() != _gigs[i - 1].date.year() || g.date.month() != _gigs[i - 1].date.month();
        if (new_month) {
            month_entry = _entries.size();
            _entries.push_back({AgendaEntry::Kind::Month, QDate(g.date.year(), g.date.month(), 1)});
        }
        // The i - 1 read is reached only when new_month is false, and new_month is always true for
        // i == 0.
        if (new_month || g.date != _gigs[i - 1].date)
            _entries.push_back({AgendaEntry::Kind::Day, g.date});
        _entries[month_entry].count += 1;
        _entries[month_entry].fee += g.fee_gross;
        // A gig entry keeps its index into _gigs, through which gig_of and row_of find its data.
        _entries.push_back({AgendaEntry::Kind::Gig, g.date, int(i), 0, g.fee_gross});
    }
    if (_gigs.empty())
        _entries.push_back(AgendaEntry{});
    // The reader gets the ids in list order. Each page is read by id and put back in that order,
    // and an id with no gig read back gets a blank AgendaRow.
    _rows.reset(std::move(ids), [](const std::vector<qint64>& page) {
        return rows_in_order<AgendaRow>(
            page, gig_controller::get_gigs_by_ids(page), [](const Gig& g) { return g.id; }, &AgendaRow::of,
            [](qint64) { return AgendaRow{}; }); // deleted since the list was read
    });
    endResetModel();
}

QString AgendaModel::text(int row) const
{
    const AgendaEntry& e = entry(row);
    switch (e.kind) {
    case AgendaEntry::Kind::Month:
        return month_header_text(e);
    case AgendaEntry::Kind::Day:
        return day_header_text(e.date);
    case AgendaEntry::Kind::Gig:
        return row_of(e).title;
    case AgendaEntry::Kind::Empty:
        break;
    }
    return _("cal_empty");
}

bool AgendaModel::is_past_month(const AgendaEntry& e) const
{
    // (year, month) pairs are compared because a month header is dated the 1st. is_past would call
    // the current month past after its first day.
    return std::pair(e.date.year(), e.date.month()) < std::pair(_today.year(), _today.month());
}

int AgendaModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_entries.size()); }

QVariant AgendaModel::data(const QModelIndex& index, int role) const
{
    // An invalid index, or a row beyond the entries, gets no data instead of a read past _entries.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const AgendaEntry& e = entry(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row());
    case KindRole:
        return int(e.kind);
    case GigIdRole:
        // Only gig rows carry an id. The view's click and hover handlers use whether it is valid
        // to tell gig rows from headers.
        return e.kind == AgendaEntry::Kind::Gig ? QVariant(gig_of(e).id) : QVariant();
    case PastRole:
        return is_past(e);
    default:
        return {};
    }
}

// --- AgendaDelegate ----------------------------------------------------------------------------

void AgendaDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The delegate draws only for an AgendaModel. On any other model it paints nothing, and
    // sizeHint returns an empty size.
    const auto* model = qobject_cast<const AgendaModel*>(index.model());
    if (!model)
        return;
    const AgendaEntry& e = model->entry(index.row());
    // The painter's state is restored at the end, so the fonts, pens and antialiasing set for one
    // entry do not carry over to the next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    switch (e.kind) {
    case AgendaEntry::Kind::Month: {
        const bool over = model->is_past_month(e);
        const QFont font = sized(option.font, 14, true);
        // The month line starts 14 px below the top, and a 2 px rule is drawn just above the
        // bottom GAP.
        const QRect line(rect.left(), rect.top() + 10 + 4, rect.width(), QFontMetrics(font).height());
        painter->setFont(font);
        painter->setPen(QColor(over ? QStringLiteral("#9e9e9e") : QStringLiteral("#7986cb")));
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, month_header_text(e));
        painter->fillRect(QRect(rect.left(), rect.bottom() - GAP - 1, rect.width(), 2),
                          QColor(over ? QStringLiteral("#cfcfcf") : QStringLiteral("#3949ab")));
        break;
    }
    case AgendaEntry::Kind::Day: {
        const QFont font = sized(option.font, 12, true);
        painter->setFont(font);
        painter->setPen(QColor(model->is_past(e) ? QStringLiteral("#9e9e9e") : QStringLiteral("#7986cb")));
        painter->drawText(QRect(rect.left(), rect.top() + 6, rect.width(), QFontMetrics(font).height()),
                          Qt::AlignLeft | Qt::AlignVCenter, day_header_text(e.date));
        break;
    }
    case AgendaEntry::Kind::Gig:
        paint_gig_row(painter, option, *model, e);
        break;
    case AgendaEntry::Kind::Empty:
        painter->setFont(option.font);
        painter->setPen(QColor(QStringLiteral("#aaa")));
        painter->drawText(rect.adjusted(12, 12, -12, -12), Qt::AlignLeft | Qt::AlignTop, _("cal_empty"));
        break;
    }
    painter->restore();
}

// Every kind reports a width of 300. Only the height depends on the entry's kind.
QSize AgendaDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AgendaModel*>(index.model());
    if (!model)
        return {};
    switch (model->entry(index.row()).kind) {
    case AgendaEntry::Kind::Month:
        return {300, MONTH_HEIGHT};
    case AgendaEntry::Kind::Day:
        return {300, DAY_HEIGHT};
    case AgendaEntry::Kind::Gig:
        return {300, GIG_HEIGHT};
    case AgendaEntry::Kind::Empty:
        break;
    }
    return {300, EMPTY_HEIGHT};
}

} // namespace ui::gigs
