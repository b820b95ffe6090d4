#include "ui/gigs/calendar_view.h"

#include "controllers/gig_controller.h"
#include "formatting.h"
#include "i18n.h"
#include "ui/gigs/gig_drag.h"
#include "ui/prompter.h"
#include "ui/widgets/blocks.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

using i18n::_;
using models::Gig;
using models::GigStatus;

namespace ui::gigs {
namespace {

constexpr int MIN_YEAR = 2000;
constexpr int MAX_YEAR = 2100;

QString status_color(GigStatus status)
{
    const auto& meta = gig_controller::STATUS_META();
    const auto it = meta.find(status);
    return it == meta.end() ? QStringLiteral("#9e9e9e") : it->second.color;
}

QString status_label(GigStatus status)
{
    const auto& meta = gig_controller::STATUS_META();
    const auto it = meta.find(status);
    return it == meta.end() ? orm::enum_value(status) : it->second.label;
}

QString gig_count_text(std::size_t n)
{
    return _("cal_gig_count", {{"n", int(n)}, {"s", n == 1 ? "" : "s"}});
}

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

} // namespace

// --- GigEventButton ----------------------------------------------------------------------------

GigEventButton::GigEventButton(const Gig& gig, QWidget* parent) : QPushButton(parent), _gig_id(gig.id)
{
    setObjectName(QStringLiteral("GigEventButton"));
    QString text = gig.start_time ? gig.start_time->toString(QStringLiteral("HH:mm")) + QLatin1Char(' ') : QString();
    text += cut_code_points(gig.title, 20);
    setText(escape_ampersands(text));
    setFixedHeight(18);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setCursor(Qt::OpenHandCursor);
    setToolTip(_("cal_gig_tooltip"));
    setStyleSheet(QStringLiteral("QPushButton#GigEventButton { background:%1; color:white; border:none; border-radius:3px;"
                                 " text-align:left; padding:1px 4px; font-size:10px; }")
                      .arg(status_color(gig.status)));
}

void GigEventButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        _press = event->position().toPoint();
    QPushButton::mousePressEvent(event);
}

void GigEventButton::mouseMoveEvent(QMouseEvent* event)
{
    if (_press && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *_press).manhattanLength() >= QApplication::startDragDistance()) {
        _press.reset();
        setDown(false);
        exec_gig_drag(this, _gig_id);
        return;
    }
    QPushButton::mouseMoveEvent(event);
}

// --- DayCell -----------------------------------------------------------------------------------

DayCell::DayCell(std::optional<QDate> day, std::vector<Gig> gigs, bool is_today, QWidget* parent)
    : QFrame(parent), _day(day), _gigs(std::move(gigs))
{
    setObjectName(QStringLiteral("DayCell"));
    setMinimumHeight(90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFrameShape(QFrame::Box);
    QString state = QStringLiteral("other");
    if (_day)
        state = is_today ? QStringLiteral("today") : _day->dayOfWeek() >= 6 ? QStringLiteral("weekend") : QStringLiteral("day");
    setProperty("cellState", state);
    setAcceptDrops(_day.has_value());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    if (!_day)
        return;
    auto* number = new QLabel(QString::number(_day->day()), this);
    number->setObjectName(QStringLiteral("DayNumber"));
    number->setAlignment(Qt::AlignRight);
    number->setStyleSheet(is_today ? QStringLiteral("font-size:9pt; font-weight:bold; color:#7986cb; background:transparent; border:none;")
                                   : QStringLiteral("font-size:9pt; color:#9aa0b4; background:transparent; border:none;"));
    layout->addWidget(number);
    for (std::size_t i = 0; i < _gigs.size() && i < 3; ++i) {
        auto* bar = new GigEventButton(_gigs[i], this);
        connect(bar, &QPushButton::clicked, this, [this, id = _gigs[i].id] { Q_EMIT gig_clicked(id); });
        layout->addWidget(bar);
    }
    if (_gigs.size() > 3) {
        _more = new QPushButton(_("cal_more", {{"n", int(_gigs.size() - 3)}}), this);
        _more->setObjectName(QStringLiteral("MoreButton"));
        _more->setFlat(true);
        _more->setToolTip(_("cal_more_tooltip"));
        _more->setCursor(Qt::PointingHandCursor);
        _more->setStyleSheet(QStringLiteral("QPushButton#MoreButton { font-size:10px; border:none; text-align:left;"
                                            " padding:0 2px; background:transparent; }"
                                            "QPushButton#MoreButton:hover { text-decoration:underline; }"));
        connect(_more, &QPushButton::clicked, this, &DayCell::show_day_popup);
        layout->addWidget(_more);
    }
    layout->addStretch();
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
    const auto id = _day ? dropped_gig_id(event->mimeData()) : std::nullopt;
    if (!id) {
        event->ignore();
        return;
    }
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
    _month_box = new QComboBox(this);
    for (int m = 1; m <= 12; ++m)
        _month_box->addItem(i18n::month_name(m), m);
    _year_box = new QSpinBox(this);
    _year_box->setRange(MIN_YEAR, MAX_YEAR);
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
    _grid = new QGridLayout(_grid_host);
    _grid->setSpacing(2);
    _grid->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_grid_host, 1);

    auto* legend = new QHBoxLayout;
    legend->setSpacing(12);
    legend->addStretch();
    for (const auto& [status, meta] : gig_controller::STATUS_META())
        legend->addWidget(plain_label(QStringLiteral("● ") + meta.label, QStringLiteral("color:%1; font-size:11px;").arg(meta.color), this));
    legend->addStretch();
    layout->addLayout(legend);

    connect(_prev_year, &QPushButton::clicked, this, [this] { guarded(this, [this] { _step_month(-12); }); });
    connect(_prev_month, &QPushButton::clicked, this, [this] { guarded(this, [this] { _step_month(-1); }); });
    connect(_next_month, &QPushButton::clicked, this, [this] { guarded(this, [this] { _step_month(1); }); });
    connect(_next_year, &QPushButton::clicked, this, [this] { guarded(this, [this] { _step_month(12); }); });
    connect(_today, &QPushButton::clicked, this, [this] {
        guarded(this, [this] { show_month(QDate::currentDate().year(), QDate::currentDate().month()); });
    });
    connect(_month_box, &QComboBox::currentIndexChanged, this,
            [this] { guarded(this, [this] { show_month(_year_box->value(), _month_box->currentData().toInt()); }); });
    connect(_year_box, &QSpinBox::valueChanged, this,
            [this] { guarded(this, [this] { show_month(_year_box->value(), _month_box->currentData().toInt()); }); });
    refresh();
}

void CalendarView::_step_month(int delta)
{
    const int index = _year * 12 + (_month - 1) + delta;
    const int year = index / 12;
    if (year < MIN_YEAR || year > MAX_YEAR)
        return;
    show_month(year, index % 12 + 1);
}

void CalendarView::show_month(int year, int month)
{
    if (year < MIN_YEAR || year > MAX_YEAR || month < 1 || month > 12)
        return;
    _year = year;
    _month = month;
    refresh();
}

std::vector<DayCell*> CalendarView::cells() const
{
    std::vector<DayCell*> out;
    for (int i = 0; i < _grid->count(); ++i)
        if (auto* cell = qobject_cast<DayCell*>(_grid->itemAt(i)->widget()))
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
    while (QLayoutItem* item = _grid->takeAt(0)) {
        if (item->widget())
            retire_widget(item->widget());
        delete item;
    }
    {
        const QSignalBlocker block_month(_month_box);
        const QSignalBlocker block_year(_year_box);
        _month_box->setCurrentIndex(_month - 1);
        _year_box->setValue(_year);
    }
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
    _rows = (f + days - 1) / 7 + 1;
    const QDate today = QDate::currentDate();
    for (int slot = 0; slot < _rows * 7; ++slot) {
        const int d = slot - f + 1;
        DayCell* cell;
        if (d < 1 || d > days) {
            cell = new DayCell(std::nullopt, {}, false, _grid_host);
        } else {
            const QDate day(_year, _month, d);
            auto found = by_day.find(d);
            cell = new DayCell(day, found == by_day.end() ? std::vector<Gig>() : found->second, day == today, _grid_host);
            connect(cell, &DayCell::gig_clicked, this, &CalendarView::gig_selected);
            connect(cell, &DayCell::day_clicked, this, &CalendarView::new_gig_on_day);
            connect(cell, &DayCell::gig_dropped, this,
                    [this](qint64 id, const QDate& on) { guarded(this, [&] { _on_drop(id, on); }); });
        }
        _grid->addWidget(cell, slot / 7, slot % 7);
    }
    for (int c = 0; c < 7; ++c)
        _grid->setColumnStretch(c, 1);
    for (int r = 0; r < 6; ++r)
        _grid->setRowStretch(r, r < _rows ? 1 : 0);
}

void CalendarView::_on_drop(qint64 gig_id, const QDate& day)
{
    const auto gig = gig_controller::get_gig(gig_id);
    // An id of another profile is not ours to move.
    if (!gig || gig->profile_id != _profile_id || gig->date == day)
        return;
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
    _mode = new QComboBox(this);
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
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    _list_host = new QWidget(scroll);
    _list_host->setObjectName(QStringLiteral("AgendaList"));
    _list = new QVBoxLayout(_list_host);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(4);
    scroll->setWidget(_list_host);
    layout->addWidget(scroll, 1);
    connect(_new, &QPushButton::clicked, this, [this] { Q_EMIT new_gig_on_day(QDate::currentDate()); });
    connect(_mode, &QComboBox::currentIndexChanged, this, [this] { guarded(this, [this] { refresh(); }); });
    refresh();
}

void AgendaView::refresh()
{
    clear_layout(_list);
    const QString mode = _mode->currentData().toString();
    const QDate today = QDate::currentDate();
    std::vector<Gig> gigs;
    for (Gig& g : gig_controller::get_all_gigs(_profile_id)) {
        if (!g.date.isValid())
            continue;
        if ((mode == QLatin1String("upcoming") && g.date < today) || (mode == QLatin1String("year") && g.date.year() != today.year()))
            continue;
        gigs.push_back(std::move(g));
    }
    std::stable_sort(gigs.begin(), gigs.end(), [](const Gig& a, const Gig& b) {
        if (a.date != b.date)
            return a.date < b.date;
        return a.start_time.value_or(QTime(0, 0)) < b.start_time.value_or(QTime(0, 0));
    });
    std::vector<const Gig*> all;
    std::map<std::pair<int, int>, std::vector<const Gig*>> by_month;
    for (const Gig& g : gigs) {
        all.push_back(&g);
        by_month[{g.date.year(), g.date.month()}].push_back(&g);
    }
    QString count = gig_count_text(gigs.size());
    if (const double sum = fee_sum(all); sum != 0.0)
        count += QStringLiteral("  ·  ") + formatting::fmt_money(sum, 0);
    _count->setText(count);
    if (gigs.empty()) {
        auto* empty = plain_label(_("cal_empty"), QStringLiteral("color:#aaa; padding:12px;"), _list_host);
        empty->setObjectName(QStringLiteral("AgendaEmpty"));
        _list->addWidget(empty);
        _list->addStretch();
        return;
    }
    std::optional<std::pair<int, int>> month;
    std::optional<QDate> day;
    const std::pair<int, int> this_month{today.year(), today.month()};
    for (const Gig& g : gigs) {
        const std::pair<int, int> m{g.date.year(), g.date.month()};
        if (month != m) {
            month = m;
            day.reset();
            const auto& members = by_month[m];
            QString text = i18n::month_name(m.second) + QLatin1Char(' ') + QString::number(m.first) + QStringLiteral("   ·   ") +
                           gig_count_text(members.size());
            if (const double sum = fee_sum(members); sum != 0.0)
                text += QStringLiteral("  ·  ") + formatting::fmt_money(sum, 0);
            const bool over = m < this_month;
            auto* header = plain_label(text,
                                       QStringLiteral("font-weight:bold; font-size:14px; color:%1; border-bottom:2px solid %2;"
                                                      " padding-top:4px; padding-bottom:3px; margin-top:10px;")
                                           .arg(over ? QStringLiteral("#9e9e9e") : QStringLiteral("#7986cb"),
                                                over ? QStringLiteral("#cfcfcf") : QStringLiteral("#3949ab")),
                                       _list_host);
            header->setObjectName(QStringLiteral("AgendaMonth"));
            _list->addWidget(header);
        }
        if (day != g.date) {
            day = g.date;
            auto* header = plain_label(i18n::weekday_name(g.date.dayOfWeek() - 1) + QStringLiteral(", ") + g.date.toString(QStringLiteral("dd.MM.yyyy")),
                                       QStringLiteral("font-weight:bold; font-size:12px; margin-top:6px; color:%1;")
                                           .arg(g.date < today ? QStringLiteral("#9e9e9e") : QStringLiteral("#7986cb")),
                                       _list_host);
            header->setObjectName(QStringLiteral("AgendaDay"));
            _list->addWidget(header);
        }
        const bool past = g.date < today;
        auto* row = new ClickableFrame(_list_host, ClickableFrame::Trigger::Release);
        row->setObjectName(QStringLiteral("AgendaRow"));
        row->setProperty("past", past ? QStringLiteral("true") : QStringLiteral("false"));
        row->setCursor(Qt::PointingHandCursor);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 10, 0);
        layout->setSpacing(8);
        const QString color = status_color(g.status);
        auto* bar = new QFrame(row);
        bar->setObjectName(QStringLiteral("AgendaBar"));
        bar->setFixedWidth(4);
        bar->setStyleSheet(QStringLiteral("QFrame#AgendaBar { background:%1; border-top-left-radius:6px; border-bottom-left-radius:6px; }")
                               .arg(past ? QStringLiteral("#c8c8c8") : color));
        layout->addWidget(bar);
        auto* time = plain_label(g.start_time ? g.start_time->toString(QStringLiteral("HH:mm")) : _("common_dash"),
                                 QStringLiteral("font-weight:bold; font-size:11px; padding-top:6px; padding-bottom:6px; color:%1; background:transparent;")
                                     .arg(past ? QStringLiteral("#aaa") : QStringLiteral("#9aa0b4")),
                                 row);
        time->setFixedWidth(46);
        layout->addWidget(time);
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        auto* title = plain_label(g.title.isEmpty() ? _("cal_no_title") : g.title,
                                  past ? QStringLiteral("font-weight:bold; color:#9e9e9e; background:transparent;")
                                       : QStringLiteral("font-weight:bold; background:transparent;"),
                                  row);
        title->setObjectName(QStringLiteral("AgendaTitle"));
        column->addWidget(title);
        const QString venue = g.location_city && !g.location_city->isEmpty() ? *g.location_city : g.location_name.value_or(QString());
        if (!venue.isEmpty()) {
            auto* v = plain_label(venue, QStringLiteral("font-size:10px; color:%1; background:transparent;")
                                             .arg(past ? QStringLiteral("#bdbdbd") : QStringLiteral("#888")),
                                  row);
            v->setObjectName(QStringLiteral("AgendaVenue"));
            column->addWidget(v);
        }
        layout->addLayout(column, 1);
        layout->addWidget(status_badge(status_label(g.status), past ? QStringLiteral("#bdbdbd") : color, row));
        // The fees stand in one right-aligned column.
        auto* fee = plain_label(QString(), QStringLiteral("font-weight:bold; font-size:11px; color:%1; background:transparent;")
                                               .arg(past ? QStringLiteral("#a5b5a5") : QStringLiteral("#43a047")),
                                row);
        fee->setMinimumWidth(84);
        fee->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (const double amount = g.fee_gross.value_or(0.0); amount != 0.0)
            fee->setText(formatting::fmt_money(amount, 0));
        layout->addWidget(fee);
        connect(row, &ClickableFrame::clicked, this, [this, id = g.id] { Q_EMIT gig_selected(id); });
        _list->addWidget(row);
    }
    _list->addStretch();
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
}

void CalendarContainer::refresh()
{
    _month->refresh();
    _agenda->refresh();
}

} // namespace ui::gigs
