/*
 * Builds the gig calendar's two views and the tab container that keeps them current. CalendarView
 * shows one month as a grid of up to six weeks of DayCells. Each cell holds up to three draggable
 * GigEventButtons and a "more" button that opens a pop-up of all the day's gigs, and dropping a
 * dragged gig on a cell moves it to that day. AgendaView lists gigs for a chosen range through
 * AgendaModel and AgendaDelegate. CalendarContainer relays both views' signals, refreshes the tab
 * in view after a change, and marks the other tab stale until it is shown.
 */
#include "ui/gigs/calendar_view.h"

#include "controllers/gig_controller.h"
#include "formatting.h"
#include "i18n.h"
#include "ui/gigs/agenda_model.h"
#include "ui/gigs/gig_drag.h"
#include "ui/prompter.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/first_read.h"

#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

using i18n::_;
using models::Gig;
using models::GigStatus;

namespace ui::gigs {
namespace {

// This is the navigation's year range. The year box, _step_month and show_month all refuse any
// month outside it.
constexpr int MIN_YEAR = 2000;
constexpr int MAX_YEAR = 2100;

// A gig without a fee counts as 0.
double fee_sum(const std::vector<const Gig*>& gigs)
{
    double sum = 0.0;
    for (const Gig* g : gigs)
        sum += g->fee_gross.value_or(0.0);
    return sum;
}

QLabel* plain_label(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text format shows a title containing markup characters exactly as written.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

QPushButton* nav_button(const QString& text, int width, const QString& tip, QWidget* parent)
{
    auto* button = new QPushButton(escape_ampersands(text), parent);
    button->setObjectName(QStringLiteral("CalendarNav"));
    // No min-width in the sheet: a style sheet's minimum replaces the fixed width's, and the
    // layout then squeezed the arrows to their glyphs.
    button->setFixedWidth(width);
    button->setStyleSheet(QStringLiteral("QPushButton#CalendarNav { padding:4px 0; }"));
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

/// The look of the day numbers, the gig bars and the "+n" buttons of the month grid, set once on
/// the grid: a refresh builds up to 42 cells of them, and a sheet of each one's own would be
/// parsed and matched for every one of them again.
QString month_grid_sheet()
{
    // %1 is today's number colour, which set_themed_sheet fills from the list given with this
    // sheet in the constructor.
    QString sheet = QStringLiteral(
        "QLabel#DayNumber { font-size:9pt; color:#9aa0b4; background:transparent; border:none; }"
        "QLabel#DayNumber[today=\"true\"] { font-weight:bold; color:%1; }"
        "QPushButton#GigEventButton { color:white; border:none; border-radius:3px; text-align:left; padding:1px 4px;"
        " font-size:10px; background:#9e9e9e; }"
        "QPushButton#MoreButton { font-size:10px; border:none; text-align:left; padding:0 2px;"
        " background:transparent; }"
        "QPushButton#MoreButton:hover { text-decoration:underline; }");
    // There is one rule per status, matched through the "status" property that each GigEventButton
    // sets. A status without a rule keeps the default background above.
    for (const auto& [status, meta] : gig_controller::STATUS_META())
        sheet += QStringLiteral("QPushButton#GigEventButton[status=\"%1\"] { background:%2; }")
                     .arg(orm::enum_value(status), meta.color);
    return sheet;
}

} // namespace

// --- GigEventButton ----------------------------------------------------------------------------

GigEventButton::GigEventButton(const Gig& gig, QWidget* parent) : QPushButton(parent), _gig_id(gig.id)
{
    setObjectName(QStringLiteral("GigEventButton"));
    // A bar reads the start time and a space, followed by the title passed through cut_code_points
    // with 20. Without a start time it reads only the title.
    QString text = gig.start_time ? gig.start_time->toString(QStringLiteral("HH:mm")) + QLatin1Char(' ') : QString();
    text += cut_code_points(gig.title, 20);
    // _label keeps the unescaped text, which shown_text elides and paintEvent escapes again.
    _label = text;
    setText(escape_ampersands(text));
    setFixedHeight(18);
    // The Ignored horizontal policy lets the cell's width decide the bar's width, however long the
    // text is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setCursor(Qt::OpenHandCursor);
    setToolTip(_("cal_gig_tooltip"));
    // Styled by the grid's sheet (see month_grid_sheet) by its status.
    setProperty("status", orm::enum_value(gig.status));
}

QString GigEventButton::shown_text() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    // This is the text room inside the style's margins, clamped at 0. elidedText cuts the label to
    // it with an ellipsis at the right.
    const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    return fontMetrics().elidedText(_label, Qt::ElideRight, std::max(0, room));
}

void GigEventButton::paintEvent(QPaintEvent*)
{
    // As QPushButton paints itself, with the text elided: the styles only clip it, mid-letter.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The elided text is escaped again, in the same way setText's text is escaped in the
    // constructor.
    option.text = escape_ampersands(shown_text());
    painter.drawControl(QStyle::CE_PushButton, option);
}

void GigEventButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        _press = event->position().toPoint();
    QPushButton::mousePressEvent(event);
}

void GigEventButton::mouseMoveEvent(QMouseEvent* event)
{
    // A drag starts once the left button has been held over a manhattan distance of at least
    // startDragDistance. For example, with a distance of 10, a move of 6 right and 4 down is
    // enough.
    if (_press && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *_press).manhattanLength() >= QApplication::startDragDistance()) {
        // Clearing the press point means one press starts at most one drag. setDown(false) keeps
        // the button from looking pressed once the drag is over.
        _press.reset();
        setDown(false);
        exec_gig_drag(this, _gig_id);
        return;
    }
    QPushButton::mouseMoveEvent(event);
}

// --- DayCell -----------------------------------------------------------------------------------

DayCell::DayCell(std::optional<QDate> day, std::vector<Gig> gigs, bool is_today, QWidget* parent)
    : QFrame(parent), _day(day), _gigs(std::move(gigs)), _is_today(is_today)
{
    setObjectName(QStringLiteral("DayCell"));
    setMinimumHeight(90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFrameShape(QFrame::Box);
    // The cellState property is "other" for padding cells without a day. Otherwise it is "today",
    // "weekend" for Saturday and Sunday (dayOfWeek 6 and 7), or "day".
    QString state = QStringLiteral("other");
    if (_day)
        state = is_today ? QStringLiteral("today") : _day->dayOfWeek() >= 6 ? QStringLiteral("weekend") : QStringLiteral("day");
    setProperty("cellState", state);
    // Only cells with a day take drops. The drag handlers below check for a day as well.
    setAcceptDrops(_day.has_value());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    // A padding cell keeps its layout but gets no number, bars or button.
    if (!_day)
        return;
    auto* number = new QLabel(QString::number(_day->day()), this);
    number->setObjectName(QStringLiteral("DayNumber"));
    number->setAlignment(Qt::AlignRight);
    number->setProperty("today", is_today);
    layout->addWidget(number);
    // At most three bars are built. Five gigs, for example, give three bars and a more button with
    // n = 2.
    for (std::size_t i = 0; i < _gigs.size() && i < 3; ++i) {
        auto* bar = new GigEventButton(_gigs[i], this);
        // The id is copied into the lambda, so a click reports the gig the bar was built for.
        connect(bar, &QPushButton::clicked, this, [this, id = _gigs[i].id] { Q_EMIT gig_clicked(id); });
        layout->addWidget(bar);
    }
    if (_gigs.size() > 3) {
        _more = new QPushButton(_("cal_more", {{"n", int(_gigs.size() - 3)}}), this);
        _more->setObjectName(QStringLiteral("MoreButton"));
        _more->setFlat(true);
        _more->setToolTip(_("cal_more_tooltip"));
        _more->setCursor(Qt::PointingHandCursor);
        connect(_more, &QPushButton::clicked, this, &DayCell::show_day_popup);
        layout->addWidget(_more);
    }
    layout->addStretch();
}

bool DayCell::looks_as_built_for(const std::optional<QDate>& day, const std::vector<Gig>& gigs, bool is_today) const
{
    // The bars show the first three gigs' times, titles and statuses; "+n" the count beyond.
    if (day != _day || is_today != _is_today || gigs.size() != _gigs.size())
        return false;
    for (std::size_t i = 0; i < gigs.size() && i < 3; ++i) {
        const Gig& shown = _gigs[i];
        const Gig& now = gigs[i];
        if (shown.id != now.id || shown.start_time != now.start_time || shown.title != now.title || shown.status != now.status)
            return false;
    }
    return true;
}

void DayCell::show_day_popup()
{
    if (!_day)
        return;
    // The pop-up belongs to the window, not to this cell: a redraw of the month while it is
    // open retires the cell, and with it would go a dialog whose event loop is still running.
    QDialog popup(window());
    popup.setWindowTitle(i18n::format_date_wd(*_day, false));
    popup.setMinimumWidth(320);
    auto* layout = new QVBoxLayout(&popup);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);
    layout->addWidget(plain_label(_("cal_day_popup_head", {{"n", int(_gigs.size())}, {"date", _day->toString(QStringLiteral("dd.MM.yyyy"))}}),
                                  QStringLiteral("font-weight:bold; color:#7986cb;"), &popup));
    for (const Gig& g : _gigs) {
        QString text = g.start_time ? g.start_time->toString(QStringLiteral("HH:mm")) + QStringLiteral("  ") : QString();
        text += g.title.isEmpty() ? _("cal_no_title") : g.title;
        auto* button = new QPushButton(escape_ampersands(text), &popup);
        button->setObjectName(QStringLiteral("PopupGig"));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton#PopupGig { background:%1; color:white; border:none; border-radius:4px;"
                                             " text-align:left; padding:6px 10px; }")
                                  .arg(status_color(g.status)));
        // The cell is held through a QPointer because it can be retired while the dialog is open.
        // In that case the click only closes the pop-up.
        connect(button, &QPushButton::clicked, &popup, [self = QPointer<DayCell>(this), &popup, id = g.id] {
            if (self)
                Q_EMIT self->gig_clicked(id);
            popup.accept();
        });
        layout->addWidget(button);
    }
    auto* close = new QPushButton(_("common_close"), &popup);
    connect(close, &QPushButton::clicked, &popup, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignRight);
    prompter().exec_dialog(popup);
}

void DayCell::mousePressEvent(QMouseEvent* event)
{
    // A left press on a day cell asks for a new gig on that day, and the cell does not pass the
    // press on. Padding cells pass every press to QFrame.
    if (event->button() == Qt::LeftButton && _day) {
        event->accept();
        Q_EMIT day_clicked(*_day);
        return;
    }
    QFrame::mousePressEvent(event);
}

void DayCell::dragEnterEvent(QDragEnterEvent* event)
{
    if (_day && carries_gig(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DayCell::dragMoveEvent(QDragMoveEvent* event)
{
    if (_day && carries_gig(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DayCell::dropEvent(QDropEvent* event)
{
    // Padding cells, and drops whose data yields no gig id, ignore the drop.
    const auto id = _day ? dropped_gig_id(event->mimeData()) : std::nullopt;
    if (!id) {
        event->ignore();
        return;
    }
    // The drop is reported as a move. The date itself is changed by CalendarView::_on_drop,
    // reached through gig_dropped.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    Q_EMIT gig_dropped(*id, *_day);
}

// --- CalendarView ------------------------------------------------------------------------------

CalendarView::CalendarView(qint64 profile_id, QWidget* parent)
    : QWidget(parent), _profile_id(profile_id), _year(QDate::currentDate().year()), _month(QDate::currentDate().month())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    auto* nav = new QHBoxLayout;
    _prev_year = nav_button(QStringLiteral("◀◀"), 36, _("cal_prev_year"), this);
    _prev_month = nav_button(QStringLiteral("◀"), 32, _("cal_prev_month"), this);
    _month_box = new ChoiceBox(this);
    for (int m = 1; m <= 12; ++m)
        _month_box->addItem(i18n::month_name(m), m);
    _year_box = new WholeNumberField(MIN_YEAR, MAX_YEAR, this);
    _next_month = nav_button(QStringLiteral("▶"), 32, _("cal_next_month"), this);
    _next_year = nav_button(QStringLiteral("▶▶"), 36, _("cal_next_year"), this);
    _today = new QPushButton(_("cal_today"), this);
    _today->setCursor(Qt::PointingHandCursor);
    nav->addWidget(_prev_year);
    nav->addWidget(_prev_month);
    nav->addStretch();
    nav->addWidget(_month_box);
    nav->addWidget(_year_box);
    nav->addStretch();
    nav->addWidget(_next_month);
    nav->addWidget(_next_year);
    nav->addWidget(_today);
    layout->addLayout(nav);

    _summary = plain_label(QString(), QStringLiteral("color:#9aa0b4; font-size:12px;"), this);
    _summary->setObjectName(QStringLiteral("CalendarSummary"));
    _summary->setAlignment(Qt::AlignCenter);
    layout->addWidget(_summary);

    auto* header = new QGridLayout;
    header->setSpacing(2);
    header->setContentsMargins(0, 0, 0, 0);
    for (int wd = 0; wd < 7; ++wd) {
        auto* label = plain_label(i18n::weekday_name(wd),
                                  QStringLiteral("font-weight:bold; color:%1;").arg(wd >= 5 ? QStringLiteral("#ef5350") : QStringLiteral("#7986cb")),
                                  this);
        label->setAlignment(Qt::AlignCenter);
        label->setFixedHeight(22);
        header->addWidget(label, 0, wd);
        header->setColumnStretch(wd, 1);
    }
    layout->addLayout(header);

    _grid_host = new QWidget(this);
    // The grid's sheet is set once on the host, so every cell and bar built in refresh shares it.
    set_themed_sheet(_grid_host, month_grid_sheet(), {QStringLiteral("#7986cb")}); // today's number
    _grid = new QGridLayout(_grid_host);
    _grid->setSpacing(2);
    _grid->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_grid_host, 1);

    auto* legend = new QHBoxLayout;
    legend->setSpacing(12);
    legend->addStretch();
    for (const auto& [status, meta] : gig_controller::STATUS_META()) {
        auto* entry = plain_label(QStringLiteral("● ") + meta.label, QString(), this);
        set_themed_sheet(entry, QStringLiteral("color:%1; font-size:11px;"), {meta.color});
        legend->addWidget(entry);
    }
    legend->addStretch();
    layout->addLayout(legend);

    connect(_prev_year, &QPushButton::clicked, this, [this] { guarded(this, [this] { _step_month(-12); }); });
    connect(_prev_month, &QPushButton::clicked, this, [this] { guarded(this, [this] { _step_month(-1); }); });
    connect(_next_month, &QPushButton::clicked, this, [this] { guarded(this, [this] { _step_month(1); }); });
    connect(_next_year, &QPushButton::clicked, this, [this] { guarded(this, [this] { _step_month(12); }); });
    connect(_today, &QPushButton::clicked, this, [this] {
        guarded(this, [this] { show_month(QDate::currentDate().year(), QDate::currentDate().month()); });
    });
    // Both boxes lead to show_month. refresh sets them under signal blockers, so its own updates
    // do not come back here.
    connect(_month_box, &QComboBox::currentIndexChanged, this,
            [this] { guarded(this, [this] { show_month(_year_box->value(), _month_box->currentData().toInt()); }); });
    connect(_year_box, &WholeNumberField::valueChanged, this,
            [this] { guarded(this, [this] { show_month(_year_box->value(), _month_box->currentData().toInt()); }); });
    read_now_or_when_shown(this, [this] { refresh(); });
}

void CalendarView::_step_month(int delta)
{
    // Months are counted from year 0, so a step crosses years by plain division. For example,
    // December 2024 plus 1 gives 2024 * 12 + 11 + 1 = 24300, which is year 2025 and month 24300 %
    // 12 + 1 = 1.
    const int index = _year * 12 + (_month - 1) + delta;
    const int year = index / 12;
    // A step out of the year range is dropped, and the month shown stays as it is.
    if (year < MIN_YEAR || year > MAX_YEAR)
        return;
    show_month(year, index % 12 + 1);
}

void CalendarView::show_month(int year, int month)
{
    // An invalid year or month changes nothing and reads nothing.
    if (year < MIN_YEAR || year > MAX_YEAR || month < 1 || month > 12)
        return;
    _year = year;
    _month = month;
    refresh();
}

std::vector<DayCell*> CalendarView::cells() const
{
    std::vector<DayCell*> out;
    // Only the rows in use are walked, in row-major order, and empty grid positions are skipped.
    for (int slot = 0; slot < _rows * 7; ++slot)
        if (QLayoutItem* item = _grid->itemAtPosition(slot / 7, slot % 7))
            if (auto* cell = qobject_cast<DayCell*>(item->widget()))
                out.push_back(cell);
    return out;
}

DayCell* CalendarView::cell_of(const QDate& day) const
{
    for (DayCell* cell : cells())
        if (cell->day() == day)
            return cell;
    return nullptr;
}

void CalendarView::refresh()
{
    {
        const QSignalBlocker block_month(_month_box);
        const QSignalBlocker block_year(_year_box);
        _month_box->setCurrentIndex(_month - 1);
        _year_box->setValue(_year);
    }
    // Gigs are grouped by day of the month, in the order the query returns them. The pointers in
    // all point into gigs, which lives until the end of refresh.
    const std::vector<Gig> gigs = gig_controller::get_gigs_for_month(_profile_id, _year, _month);
    std::map<int, std::vector<Gig>> by_day;
    std::vector<const Gig*> all;
    for (const Gig& g : gigs) {
        by_day[g.date.day()].push_back(g);
        all.push_back(&g);
    }
    QString summary = gig_count_text(gigs.size());
    const double sum = fee_sum(all);
    if (sum != 0.0)
        summary += _("cal_fee_suffix", {{"eur", formatting::fmt_money(sum, 0)}});
    _summary->setText(summary);

    const QDate first(_year, _month, 1);
    const int f = first.dayOfWeek() - 1;
    const int days = first.daysInMonth();
    // f counts the 1st's weekday from Monday = 0. A 31-day month starting on Sunday (f = 6) needs
    // (6 + 30) / 7 + 1 = 6 rows. A 28-day month starting on Monday needs 27 / 7 + 1 = 4.
    _rows = (f + days - 1) / 7 + 1;
    const QDate today = QDate::currentDate();
    // A cell that would be built as it is stays: a refresh that changes one day (a drop, a
    // status) or nothing (a tab change) builds and lays out only the cells that differ.
    for (int slot = 0; slot < 6 * 7; ++slot) {
        QLayoutItem* item = _grid->itemAtPosition(slot / 7, slot % 7);
        DayCell* shown = item ? qobject_cast<DayCell*>(item->widget()) : nullptr;
        std::optional<QDate> day;
        std::vector<Gig> day_gigs;
        // d is this slot's day of the month. Slots before the 1st or after the last day get no
        // date and become padding cells.
        if (const int d = slot - f + 1; slot < _rows * 7 && d >= 1 && d <= days) {
            day = QDate(_year, _month, d);
            if (auto found = by_day.find(d); found != by_day.end())
                day_gigs = std::move(found->second);
        }
        // An empty optional never equals today, so a padding cell is never marked as today.
        const bool is_today = day == today;
        // A matching cell keeps its widget and only takes the fresh gig list, which its pop-up
        // reads.
        if (shown && slot < _rows * 7 && shown->looks_as_built_for(day, day_gigs, is_today)) {
            shown->take_gigs(std::move(day_gigs));
            continue;
        }
        if (shown) {
            _grid->removeWidget(shown);
            retire_widget(shown);
        }
        if (slot < _rows * 7)
            _grid->addWidget(_new_cell(day, std::move(day_gigs), is_today), slot / 7, slot % 7);
    }
    for (int c = 0; c < 7; ++c)
        _grid->setColumnStretch(c, 1);
    // Rows past _rows get no stretch, so the rows in use share the grid's height.
    for (int r = 0; r < 6; ++r)
        _grid->setRowStretch(r, r < _rows ? 1 : 0);
}

DayCell* CalendarView::_new_cell(std::optional<QDate> day, std::vector<Gig> gigs, bool is_today)
{
    auto* cell = new DayCell(day, std::move(gigs), is_today, _grid_host);
    // Padding cells are not connected, since without a day they emit none of these signals.
    if (day) {
        connect(cell, &DayCell::gig_clicked, this, &CalendarView::gig_selected);
        connect(cell, &DayCell::day_clicked, this, &CalendarView::new_gig_on_day);
        connect(cell, &DayCell::gig_dropped, this,
                [this](qint64 id, const QDate& on) { guarded(this, [&] { _on_drop(id, on); }); });
    }
    return cell;
}

void CalendarView::_on_drop(qint64 gig_id, const QDate& day)
{
    const auto gig = gig_controller::get_gig(gig_id);
    // An id of another profile is not ours to move.
    if (!gig || gig->profile_id != _profile_id || gig->date == day)
        return;
    // A drop on the gig's own date has already returned, with no write or refresh. Otherwise
    // set_date runs before refresh so the grid reads the new date, and gig_moved follows once the
    // grid shows it.
    gig_controller::set_date(gig_id, day);
    refresh();
    Q_EMIT gig_moved();
}

// --- AgendaView --------------------------------------------------------------------------------

AgendaView::AgendaView(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    auto* bar = new QHBoxLayout;
    _new = new QPushButton(QStringLiteral("＋ ") + _("cal_new_gig"), this);
    _new->setObjectName(QStringLiteral("AgendaNew"));
    _new->setCursor(Qt::PointingHandCursor);
    _mode = new ChoiceBox(this);
    _mode->addItem(_("cal_mode_upcoming"), QStringLiteral("upcoming"));
    _mode->addItem(_("cal_mode_year"), QStringLiteral("year"));
    _mode->addItem(_("cal_mode_all"), QStringLiteral("all"));
    _count = plain_label(QString(), QStringLiteral("color:#888; font-size:12px;"), this);
    _count->setObjectName(QStringLiteral("AgendaCount"));
    bar->addWidget(_new);
    bar->addWidget(new QLabel(_("cal_view_label"), this));
    bar->addWidget(_mode);
    bar->addStretch();
    bar->addWidget(_count);
    layout->addLayout(bar);
    _model = new AgendaModel(this);
    _view = new QListView(this);
    _view->setObjectName(QStringLiteral("AgendaList"));
    _view->setModel(_model);
    _view->setItemDelegate(new AgendaDelegate(_view));
    _view->setFrameShape(QFrame::NoFrame);
    _view->setSelectionMode(QAbstractItemView::NoSelection);
    _view->setFocusPolicy(Qt::NoFocus);
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _view->setMouseTracking(true);
    _view->setStyleSheet(QStringLiteral("QListView#AgendaList { background:transparent; }"));
    layout->addWidget(_view, 1);
    // The new-gig button proposes today as the gig's day.
    connect(_new, &QPushButton::clicked, this, [this] { Q_EMIT new_gig_on_day(QDate::currentDate()); });
    connect(_mode, &QComboBox::currentIndexChanged, this, [this] { guarded(this, [this] { refresh(); }); });
    // A gig row opens its gig when the left button is released on it; headers do nothing.
    connect(_view, &QListView::clicked, this, [this](const QModelIndex& index) {
        const QVariant id = index.data(AgendaModel::GigIdRole);
        if (id.isValid())
            Q_EMIT gig_selected(id.toLongLong());
    });
    connect(_view, &QListView::entered, this, [this](const QModelIndex& index) {
        const bool row = index.data(AgendaModel::GigIdRole).isValid();
        // The hand cursor shows only over gig rows, which are the only rows with a valid
        // GigIdRole.
        _view->viewport()->setCursor(row ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });
    read_now_or_when_shown(this, [this] { refresh(); });
}

void AgendaView::refresh()
{
    const QString mode = _mode->currentData().toString();
    const QDate today = QDate::currentDate();
    const bool upcoming = mode == QLatin1String("upcoming");
    const bool this_year = mode == QLatin1String("year");
    std::optional<QDate> from;
    // "upcoming" reads from today and "year" from 1 January of this year. "all" passes no start
    // date.
    if (upcoming)
        from = today;
    else if (this_year)
        from = QDate(today.year(), 1, 1);
    std::vector<gig_controller::AgendaGig> gigs = gig_controller::get_agenda_gigs(_profile_id, from);
    // The gigs are filtered again here. "upcoming" drops gigs before today, and "year" drops gigs
    // of other years, which a start date alone does not exclude.
    std::erase_if(gigs, [&](const gig_controller::AgendaGig& g) {
        return (upcoming && g.date < today) || (this_year && g.date.year() != today.year());
    });
    _model->set_gigs(std::move(gigs), today);
    // The count and the fee sum are those of the listed gigs, which the model added up in
    // set_gigs.
    QString count = gig_count_text(std::size_t(_model->gig_count()));
    if (const double sum = _model->fee_sum(); sum != 0.0)
        count += QStringLiteral("  ·  ") + formatting::fmt_money(sum, 0);
    _count->setText(count);
}

// --- CalendarContainer -------------------------------------------------------------------------

CalendarContainer::CalendarContainer(qint64 profile_id, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _tabs = new QTabWidget(this);
    _month = new CalendarView(profile_id, _tabs);
    _agenda = new AgendaView(profile_id, _tabs);
    _tabs->addTab(_month, QStringLiteral("📅  ") + _("cal_tab_month"));
    _tabs->addTab(_agenda, QStringLiteral("📋  ") + _("cal_tab_agenda"));
    layout->addWidget(_tabs);
    connect(_month, &CalendarView::gig_selected, this, &CalendarContainer::gig_selected);
    connect(_month, &CalendarView::new_gig_on_day, this, &CalendarContainer::new_gig_on_day);
    connect(_month, &CalendarView::gig_moved, this, &CalendarContainer::gig_moved);
    connect(_agenda, &AgendaView::gig_selected, this, &CalendarContainer::gig_selected);
    connect(_agenda, &AgendaView::new_gig_on_day, this, &CalendarContainer::new_gig_on_day);
    connect(_tabs, &QTabWidget::currentChanged, this, [this] { guarded(this, [this] { _on_sub_tab_change(); }); });
}

void CalendarContainer::refresh() { refresh_after_change(nullptr); }

// Refreshes the tab in view unless that tab is fresh, meaning already up to date. The tab out of
// view is always marked stale, to be read again when it is next shown.
void CalendarContainer::refresh_after_change(const QWidget* fresh)
{
    QWidget* shown = _tabs->currentWidget();
    if (shown == _month && fresh != _month)
        _month->refresh();
    else if (shown == _agenda && fresh != _agenda)
        _agenda->refresh();
    // Only the tab out of view can be stale, so a single pointer is enough.
    _stale = shown == _month ? static_cast<QWidget*>(_agenda) : static_cast<QWidget*>(_month);
}

void CalendarContainer::_on_sub_tab_change()
{
    QWidget* shown = _tabs->currentWidget();
    // A tab that is not stale is shown as it is, without reading again. Showing the stale tab
    // clears the mark before it refreshes.
    if (shown != _stale)
        return;
    _stale = nullptr;
    if (shown == _month)
        _month->refresh();
    else
        _agenda->refresh();
}

} // namespace ui::gigs
