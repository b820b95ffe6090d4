/*
 * Builds the dashboard page of one profile: four figure cards, then cards of next actions, coming
 * gigs, open invoices, reminders, birthdays, the backup state and recent activity, all read from
 * the controllers and the backup service. Each card is a Section whose first two layout items are
 * its heading and divider; a refresh refills the content behind them between begin_fill and
 * end_fill, so a row whose key and texts are unchanged is kept with its click connection.
 * refresh() only files a request with _deferral; _refresh_now draws, stamps the time and arms a
 * single-shot timer for the next redraw, which runs only while the page is visible. Row clicks
 * hold _deferral while their handler runs.
 */
#include "ui/dashboard/dashboard_view.h"

#include "controllers/dashboard_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/next_action_controller.h"
#include "formatting.h"
#include "i18n.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/sql_value.h"
#include "services/backup_service.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/widgets/activity_report.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/first_read.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>

using i18n::_;
using models::GigStatus;
using models::InvoiceStatus;

namespace ui::dashboard {
namespace {

// Row colours: red for overdue or today, orange for soon, blue for later, green for done or
// healthy, grey for unknown. The same constants are passed to add_row, so an unchanged colour lets
// a row be reused.
const QString kRed = QStringLiteral("#c62828");
const QString kOrange = QStringLiteral("#f57f17");
const QString kBlue = QStringLiteral("#1976d2");
const QString kGreen = QStringLiteral("#2e7d32");
const QString kGrey = QStringLiteral("#666");
// Joins the parts of a sub-text, e.g. "12.05.  ·  in 3 days  ·  Hamburg".
const QString kSep = QStringLiteral("  ·  ");

// Day and month only, e.g. 2024-05-07 gives "07.05."; the year is left out of every row that uses
// it.
QString day_month(const QDate& date) { return date.toString(QStringLiteral("dd.MM.")); }

/// One entry of the next-action list before it becomes a row.
struct ActionItem {
    // Forms the first half of the row key "kind:id" and the kind passed with open_record when the
    // row is clicked.
    QString kind; ///< "gig", "contact", "invoice", "offer"
    qint64 id = 0;
    bool gig_prompt = false; ///< an open gig without a next action: asks for a next step
    // The key the list is sorted by; an invalid date sorts after every dated item.
    QDate sort_date;
    QString main_text;
    QString sub_prefix; ///< the sub-text before the timing or status text
    // Empty for an item without a deadline; _action_timing then shows the arrow and the
    // no-deadline text.
    std::optional<QDate> action_date;
    QString status_text; ///< for gig prompts
};

// Looks the status up in the gig controller's status table and falls back to `missing` when the
// table has no entry for it.
QString gig_status_label(GigStatus status, const QString& missing)
{
    const auto& meta = gig_controller::STATUS_META();
    const auto it = meta.find(status);
    return it == meta.end() ? missing : it->second.label;
}

/// How many next steps, next gigs and open invoices the sections list.
constexpr int kActionRows = 8;
// Passed to the dashboard controller as row limits, so only these many gigs and invoices are read
// in full while the figure cards still count all of them.
constexpr std::size_t kGigRows = 8;
constexpr std::size_t kInvoiceRows = 6;

// The grey note a section shows instead of rows when it has nothing to list; it is not a RowItem,
// so begin_fill discards it rather than keeping it as a spare.
QLabel* empty_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("DashEmpty"));
    label->setStyleSheet(QStringLiteral("color:#aaa; font-size:11px; padding:4px 0;"));
    return label;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Building blocks

Section::Section(const QString& title, QWidget* parent) : QFrame(parent)
{
    // The "Card" object name is shared with KpiCard, so one style sheet rule can style both kinds
    // of card.
    setObjectName(QStringLiteral("Card"));
    setFrameShape(QFrame::StyledPanel);
    // Layout items 0 and 1 are the heading and the divider added below; clear_content, begin_fill,
    // add_row and content all count the content from index 2 on.
    _body = new QVBoxLayout(this);
    _body->setContentsMargins(14, 10, 14, 12);
    _body->setSpacing(6);
    auto* header = new QLabel(title.toUpper(), this);
    header->setObjectName(QStringLiteral("CardHeader"));
    header->setStyleSheet(QStringLiteral("font-size:10px; font-weight:bold; letter-spacing:1px;"));
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("CardDivider"));
    divider->setFrameShape(QFrame::HLine);
    _body->addWidget(header);
    _body->addWidget(divider);
}

namespace {

/// Out of the card at once (a row may be the sender of the click being handled, so it is
/// deleted later).
void discard(QWidget* w)
{
    // Hiding and unparenting take the widget off the card at once, while deleteLater keeps it
    // alive until control returns to the event loop.
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

// Dynamic property on each RowItem holding the key given to add_row; a spare row is reused only
// when this key also matches.
const char* const kRowKey = "dash_row_key";

} // namespace

void Section::clear_content()
{
    // Removes everything after the heading and divider; rows are discarded here too, unlike
    // begin_fill, which keeps them as spares.
    while (_body->count() > 2) {
        QLayoutItem* item = _body->takeAt(2);
        if (QWidget* w = item->widget()) {
            discard(w);
        } else if (QLayout* l = item->layout()) {
            clear_layout(l);
        }
        delete item;
    }
}

void Section::begin_fill()
{
    // Discards spares left over from an unfinished fill before new ones are gathered, so _spare
    // holds only the rows of the last drawing.
    end_fill();
    while (_body->count() > 2) {
        QLayoutItem* item = _body->takeAt(2);
        // Rows move into _spare in their on-screen order, so spare i is the row that stood at
        // content position i.
        if (auto* row = qobject_cast<RowItem*>(item->widget())) {
            _spare.push_back(row);
        } else if (QWidget* w = item->widget()) {
            discard(w);
        } else if (QLayout* l = item->layout()) {
            clear_layout(l);
        }
        delete item;
    }
}

RowItem* Section::add_row(const QString& key, const QString& main_text, const QString& right_text,
                          const QString& sub_text, const QString& color, bool* created)
{
    // The position the new row will take among the content items: e.g. with heading, divider and
    // two rows already added, count() is 4 and place is 2, so spare 2 is the candidate.
    const std::size_t place = std::size_t(std::max(0, _body->count() - 2));
    RowItem* row = place < _spare.size() ? _spare[place] : nullptr;
    // Reuse needs the key, all three texts and the colour to match, because a RowItem fixes its
    // labels in the constructor and cannot be relabelled.
    const bool same = row && row->property(kRowKey).toString() == key && row->main_text() == main_text &&
                      row->right_text() == right_text && row->sub_text() == sub_text && row->color() == color;
    if (same) {
        // Clearing the slot keeps end_fill from discarding the reused row.
        _spare[place] = nullptr;
    } else {
        // A changed row is built anew; the spare at this place stays in _spare and is discarded by
        // end_fill.
        row = new RowItem(main_text, right_text, sub_text, color, this);
        row->setProperty(kRowKey, key);
    }
    // Tells the caller whether to connect the click: a reused row keeps its earlier connection,
    // and connecting again would run the handler twice.
    if (created)
        *created = !same;
    _body->addWidget(row);
    return row;
}

void Section::end_fill()
{
    // Every spare that add_row did not take back is removed; null slots are the reused ones.
    for (RowItem* row : _spare)
        if (row)
            discard(row);
    _spare.clear();
}

QList<QWidget*> Section::content() const
{
    // Only widgets are collected; layouts and spacers after the divider are skipped.
    QList<QWidget*> widgets;
    for (int i = 2; i < _body->count(); ++i)
        if (QWidget* w = _body->itemAt(i)->widget())
            widgets << w;
    return widgets;
}

KpiCard::KpiCard(const QString& icon, const QString& title, const QString& accent, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Card"));
    setFrameShape(QFrame::StyledPanel);
    // Cards stretch sideways to share the row equally but keep a fixed height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(88);
    setStyleSheet(QStringLiteral("QFrame#Card { border-top:3px solid %1; }").arg(accent));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(2);
    auto* icon_label = new QLabel(icon, this);
    icon_label->setStyleSheet(QStringLiteral("font-size:20px;"));
    // Shows a dash until the first refresh sets a value.
    _value = new QLabel(QStringLiteral("–"), this);
    _value->setTextFormat(Qt::PlainText); // amounts carry the currency text as the user typed it
    _value->setStyleSheet(QStringLiteral("font-size:20pt; font-weight:bold; color:%1;").arg(accent));
    _title = new QLabel(title, this);
    _title->setStyleSheet(QStringLiteral("color:#888; font-size:11px;"));
    layout->addWidget(icon_label);
    layout->addWidget(_value);
    layout->addWidget(_title);
}

void KpiCard::set_value(const QString& text) { _value->setText(text); }
QString KpiCard::value() const { return _value->text(); }
QString KpiCard::title() const { return _title->text(); }

RowItem::RowItem(const QString& main_text, const QString& right_text, const QString& sub_text, const QString& color,
                 QWidget* parent)
    : QWidget(parent), _main(main_text), _right(right_text), _sub(sub_text), _color(color)
{
    // Rows are distinguished from other content by type in begin_fill; the object name serves the
    // style sheets.
    setObjectName(QStringLiteral("DashRow"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(8);
    auto* dot = new QLabel(QStringLiteral("●"), this);
    dot->setFixedWidth(14);
    // The dot and the right-hand text take the row's colour through the themed sheet helper, with
    // the colour filled into the %1 placeholder.
    set_themed_sheet(dot, QStringLiteral("color:%1; font-size:9px;"), {color});
    row->addWidget(dot);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* main_label = new QLabel(main_text, this);
    main_label->setTextFormat(Qt::PlainText);
    main_label->setStyleSheet(QStringLiteral("font-size:12px;"));
    texts->addWidget(main_label);
    // A row without sub-text gets no second label, so it is one line high.
    if (!sub_text.isEmpty()) {
        auto* sub = new QLabel(sub_text, this);
        sub->setTextFormat(Qt::PlainText);
        sub->setStyleSheet(QStringLiteral("color:#888; font-size:10px;"));
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    auto* right = new QLabel(right_text, this);
    right->setTextFormat(Qt::PlainText);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    set_themed_sheet(right, QStringLiteral("color:%1; font-weight:bold; font-size:12px;"), {color});
    row->addWidget(right);
}

void RowItem::mousePressEvent(QMouseEvent* event)
{
    // The clicked handler may open a box whose event loop runs a redraw that discards this row;
    // the QPointer goes null once the row is deleted, so the base handler runs only while the row
    // still exists.
    const QPointer<RowItem> self(this);
    Q_EMIT clicked();
    if (self) // the handler's box may have outlived a redraw of the page
        QWidget::mousePressEvent(event);
}

// e.g. 0 gives the today text, 1 the tomorrow text, 5 the "in n days" text with n = 5.
QString day_text(int days)
{
    if (days == 0)
        return _("dash_today");
    if (days == 1)
        return _("dash_tomorrow");
    return _("dash_in_days", {{"n", days}});
}

// Returns the right-hand text, the colour and the timing text of a next-action row.
ActionTiming _action_timing(const std::optional<QDate>& date, const QDate& today)
{
    if (!date)
        return {QStringLiteral("→"), kBlue, _("dash_no_deadline")};
    // e.g. today 10.05. and date 07.05. give days = -3: red, "07.05." and the overdue text with n
    // = 3; date 12.05. gives 2, orange with "in 2 days"; date 20.05. gives 10, blue.
    const qint64 days = today.daysTo(*date);
    if (days < 0)
        return {day_month(*date), kRed, _("dash_days_overdue", {{"n", -days}})};
    if (days == 0)
        return {day_month(*date), kRed, _("dash_due_today")};
    return {day_month(*date), days <= 3 ? kOrange : kBlue, day_text(int(days))};
}

// ---------------------------------------------------------------------------------------------
// The page

DashboardView::DashboardView(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The whole page scrolls as one; widgetResizable lets the page take the area's width so the
    // cards stretch with the window.
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    outer->addWidget(area);
    auto* page = new QWidget(area);
    page->setObjectName(QStringLiteral("DashboardPage"));
    area->setWidget(page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(14);

    auto* head = new QHBoxLayout;
    auto* title = new QLabel(_("dash_title"), page);
    title->setStyleSheet(QStringLiteral("font-size:15pt; font-weight:bold;"));
    _date = new QLabel(page);
    _date->setStyleSheet(QStringLiteral("color:#888; font-size:12px;"));
    auto* refresh_btn = new QPushButton(QStringLiteral("↻  ") + _("dash_refresh"), page);
    refresh_btn->setObjectName(QStringLiteral("DashRefresh"));
    refresh_btn->setFixedHeight(28);
    refresh_btn->setStyleSheet(QStringLiteral("QPushButton#DashRefresh { font-size:11px; padding:0 10px; }"));
    refresh_btn->setCursor(Qt::PointingHandCursor);
    head->addWidget(title);
    head->addStretch();
    head->addWidget(_date);
    head->addWidget(refresh_btn);
    layout->addLayout(head);

    auto* kpis = new QHBoxLayout;
    kpis->setSpacing(12);
    _kpi_gigs = new KpiCard(QStringLiteral("🎵"), _("dash_kpi_gigs"), QStringLiteral("#5c6bc0"), page);
    _kpi_open = new KpiCard(QStringLiteral("💳"), _("dash_kpi_open_receivables"), QStringLiteral("#fb8c00"), page);
    // The revenue card's title names the current year once, when the page is built.
    _kpi_revenue = new KpiCard(QStringLiteral("💰"), _("dash_kpi_revenue", {{"year", platform::clock::today().year()}}),
                               QStringLiteral("#43a047"), page);
    _kpi_contacts = new KpiCard(QStringLiteral("👥"), _("dash_kpi_contacts"), QStringLiteral("#7986cb"), page);
    for (KpiCard* card : {_kpi_gigs, _kpi_open, _kpi_revenue, _kpi_contacts})
        kpis->addWidget(card, 1);
    layout->addLayout(kpis);

    _sec_actions = new Section(_("dash_sec_next_actions"), page);
    layout->addWidget(_sec_actions);
    auto* row2 = new QHBoxLayout;
    row2->setSpacing(12);
    _sec_gigs = new Section(_("dash_sec_next_gigs"), page);
    _sec_invoices = new Section(_("dash_sec_open_invoices"), page);
    // Cards in a row are top-aligned so a short card is not stretched to the height of a long
    // neighbour.
    row2->addWidget(_sec_gigs, 1, Qt::AlignTop);
    row2->addWidget(_sec_invoices, 1, Qt::AlignTop);
    layout->addLayout(row2);
    auto* row3 = new QHBoxLayout;
    row3->setSpacing(12);
    _sec_reminders = new Section(_("dash_sec_reminders"), page);
    _sec_birthdays = new Section(_("dash_sec_birthdays"), page);
    _sec_backup = new Section(_("dash_sec_backup_status"), page);
    // Reminders and birthdays get twice the width of the backup card.
    row3->addWidget(_sec_reminders, 2, Qt::AlignTop);
    row3->addWidget(_sec_birthdays, 2, Qt::AlignTop);
    row3->addWidget(_sec_backup, 1, Qt::AlignTop);
    layout->addLayout(row3);
    _sec_activity = new Section(_("dash_sec_recent_activity"), page);
    layout->addWidget(_sec_activity);
    layout->addStretch();

    // Single-shot: _schedule_refresh arms it again after each redraw, with the time left until the
    // next one is due.
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    // Timer, button and first showing all go through refresh(), so every redraw request passes
    // _deferral.
    connect(_timer, &QTimer::timeout, this, [this] { refresh(); });
    connect(refresh_btn, &QPushButton::clicked, this, [this] { refresh(); });
    read_now_or_when_shown(this, [this] { refresh(); });
}

void DashboardView::refresh() { _deferral.request(); }

void DashboardView::set_refresh_interval(int ms)
{
    _refresh_interval_ms = ms;
    _schedule_refresh();
}

void DashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A page shown again after the interval has passed is redrawn at once; e.g. interval 60000 ms,
    // last redraw 45000 ms ago: not due, so the timer is armed for the remaining 15000 ms.
    const bool due =
        _refreshed_at.isValid() && _refreshed_at.msecsTo(platform::clock::now_utc()) >= _refresh_interval_ms;
    if (due)
        refresh();
    else
        _schedule_refresh();
}

void DashboardView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden page needs no timer; showEvent decides anew whether a redraw is due.
    _timer->stop();
}

void DashboardView::_schedule_refresh()
{
    // A page that is not on the screen is not redrawn: its refresh waits until it is shown.
    if (!isVisible() || !_refreshed_at.isValid()) {
        _timer->stop();
        return;
    }
    // Time since the last redraw; the clamp keeps the wait between 0 and the full interval.
    const qint64 since = _refreshed_at.msecsTo(platform::clock::now_utc());
    // e.g. interval 60000 and since 70000 give 0, an immediate timeout; a negative since, from a
    // clock set back, gives the full interval instead of a longer wait.
    _timer->start(int(std::clamp<qint64>(_refresh_interval_ms - since, 0, _refresh_interval_ms)));
}

void DashboardView::_refresh_now()
{
    // The page redraws itself unasked: a failure must neither end the program nor pop up a
    // box; what was drawn stays.
    try {
        _refresh_steps();
    } catch (const std::exception& e) {
        // The failure only goes to standard error; the cards keep their last content.
        std::fprintf(stderr, "Tarvello: Dashboard nicht aktualisiert: %s\n", qUtf8Printable(i18n::error_message(e)));
    }
    // Stamped after a failure too, so a failing read is retried after the full interval rather
    // than again at once.
    _refreshed_at = platform::clock::now_utc();
    _schedule_refresh();
}

void DashboardView::_refresh_steps()
{
    const QDate today = platform::clock::today();
    // The long date beside the title is updated on each redraw, so it follows a change of day.
    _date->setText(i18n::format_date_long(today));

    // The gigs and invoices beyond the rows shown are counted and summed, not read.
    const auto data = dashboard_controller::get_dashboard_data(_profile_id, {kGigRows, kInvoiceRows});
    _kpi_gigs->set_value(QString::number(data.upcoming_gig_count));
    _kpi_open->set_value(formatting::fmt_money(data.open_total, 0));
    _kpi_revenue->set_value(formatting::fmt_money(data.ytd_revenue, 0));
    _kpi_contacts->set_value(QString::number(data.contact_count));

    // The next actions are read separately from the dashboard data, in _fill_next_actions.
    _fill_next_actions(today);

    _sec_gigs->begin_fill();
    // The controller was asked for kGigRows at most; the min also caps the rows if it returns
    // more.
    const std::size_t gig_rows = std::min(data.upcoming_gigs.size(), kGigRows);
    for (std::size_t i = 0; i < gig_rows; ++i) {
        const models::Gig& gig = data.upcoming_gigs[i];
        // A gig without a valid date shows "?" and no day count.
        QString sub = gig.date.isValid() ? day_month(gig.date) : QStringLiteral("?");
        if (gig.date.isValid())
            sub += kSep + day_text(int(today.daysTo(gig.date)));
        if (gig.location_city && !gig.location_city->isEmpty())
            sub += kSep + *gig.location_city;
        const auto& meta = gig_controller::STATUS_META();
        const auto it = meta.find(gig.status);
        bool created = false;
        // Every gig row has the key "gigs", since a click only switches to the gigs section; a row
        // is still rebuilt when its texts or colour change.
        RowItem* row = _sec_gigs->add_row(QStringLiteral("gigs"), gig.title.isEmpty() ? _("dash_gig_fallback") : gig.title,
                                          it == meta.end() ? _("common_dash") : it->second.label, sub,
                                          it == meta.end() ? kGrey : it->second.color, &created);
        // Only new rows are connected; a reused row keeps its connection from the drawing that
        // created it.
        if (created)
            connect(row, &RowItem::clicked, this, [this] {
                // The hold is taken for the time the signal's handlers run.
                const RebuildDeferral::Hold hold(_deferral);
                Q_EMIT open_gigs();
            });
    }
    // The empty note is added after begin_fill took the old rows out, and end_fill then discards
    // the spares.
    if (gig_rows == 0)
        _sec_gigs->body()->addWidget(empty_label(_("dash_empty_gigs"), _sec_gigs));
    _sec_gigs->end_fill();

    _sec_invoices->begin_fill();
    const std::size_t invoice_rows = std::min(data.open_invoices.size(), kInvoiceRows);
    for (std::size_t i = 0; i < invoice_rows; ++i) {
        const models::Invoice& inv = data.open_invoices[i];
        // Sub-text is the invoice number and the contact's name, or a dash for a nameless contact.
        QString sub = inv.invoice_number + kSep + (inv.contact->name.isEmpty() ? _("common_dash") : inv.contact->name);
        // e.g. due 01.05. and today 11.05.: daysTo gives 10, appended as the overdue text with n =
        // 10; an invoice due today or later gets no overdue part.
        if (inv.due_date && *inv.due_date < today)
            sub += kSep + _("dash_days_overdue", {{"n", inv.due_date->daysTo(today)}});
        // An invoice without a status is shown as a draft.
        const InvoiceStatus status = inv.status.value_or(InvoiceStatus::DRAFT);
        QString label;
        QString color = kGrey;
        switch (status) {
        case InvoiceStatus::OVERDUE: label = _("dash_status_overdue"); color = kRed; break;
        case InvoiceStatus::SENT: label = _("dash_status_sent"); color = kBlue; break;
        case InvoiceStatus::PARTIAL: label = _("dash_status_partial"); color = kOrange; break;
        case InvoiceStatus::DRAFT: label = _("dash_status_draft"); color = QStringLiteral("#9e9e9e"); break;
        // A paid invoice keeps the grey colour set above.
        case InvoiceStatus::PAID: label = _("dash_status_paid"); break;
        // Any other status shows its stored enum value in lower case, in grey.
        default: label = orm::enum_value(status).toLower(); break;
        }
        bool created = false;
        // The gross amount is formatted with no decimals; a missing amount shows as zero.
        RowItem* row = _sec_invoices->add_row(QStringLiteral("finance"), formatting::fmt_money(inv.amount_gross.value_or(0.0), 0),
                                              label, sub, color, &created);
        if (created)
            connect(row, &RowItem::clicked, this, [this] {
                const RebuildDeferral::Hold hold(_deferral);
                Q_EMIT open_finance();
            });
    }
    if (invoice_rows == 0)
        _sec_invoices->body()->addWidget(empty_label(_("dash_empty_invoices"), _sec_invoices));
    _sec_invoices->end_fill();

    _sec_reminders->begin_fill();
    // Each entry pairs the day the reminder fires with the reminder; its gig is dereferenced, so
    // each reminder carries one.
    for (const auto& [trigger, reminder] : data.active_reminders) {
        // Main text: the message, else the reminder type, else the fallback text.
        QString main = reminder.message.value_or(QString());
        if (main.isEmpty())
            main = reminder.reminder_type.value_or(QString());
        if (main.isEmpty())
            main = _("dash_reminder_fallback");
        const models::Gig& gig = *reminder.gig;
        const qint64 days = today.daysTo(trigger);
        // Reminder rows have an empty key and no created flag, so no click handler is connected to
        // them.
        _sec_reminders->add_row(
            QString(), main, day_month(trigger), (gig.title.isEmpty() ? _("dash_gig_fallback") : gig.title) + kSep + day_text(int(days)),
            days == 0 ? kRed : days <= 3 ? kOrange : kBlue);
    }
    if (data.active_reminders.empty())
        _sec_reminders->body()->addWidget(empty_label(_("dash_empty_reminders"), _sec_reminders));
    _sec_reminders->end_fill();

    _sec_birthdays->begin_fill();
    for (const auto& [days, contact] : data.birthdays) {
        // Each entry pairs the days until the birthday with the contact; adding them to today
        // gives the date it falls on.
        const QDate occurrence = today.addDays(days);
        QString sub = (contact.birthday ? day_month(*contact.birthday) : QString()) + kSep + day_text(days);
        // The age reached on that birthday, which may fall in the next year.
        const int age = contact.birthday ? occurrence.year() - contact.birthday->year() : 0;
        // No age part is shown without a stored birthday, nor when the birth year equals the year
        // of the occurrence.
        if (age != 0)
            sub += kSep + _("dash_birthday_turns", {{"age", age}});
        _sec_birthdays->add_row(QString(), contact.name, QStringLiteral("🎂"), sub,
                                days == 0 ? kRed : days <= 7 ? kGreen : kGrey);
    }
    if (data.birthdays.empty())
        _sec_birthdays->body()->addWidget(empty_label(_("dash_empty_birthdays"), _sec_birthdays));
    _sec_birthdays->end_fill();

    _render_backup();

    // The eight most recent logged activities of the profile.
    const auto activity = next_action_controller::get_recent_activity(_profile_id, 8);
    _sec_activity->begin_fill();
    for (const models::NextActionLog& log : activity) {
        // Built once for all calls; an entity type not in the map gets a check mark.
        static const std::map<QString, QString> icons{{QStringLiteral("gig"), QStringLiteral("🎵")},
                                                      {QStringLiteral("contact"), QStringLiteral("👤")},
                                                      {QStringLiteral("invoice"), QStringLiteral("🧾")},
                                                      {QStringLiteral("offer"), QStringLiteral("📄")}};
        const auto it = icons.find(log.entity_type);
        const QString icon = it == icons.end() ? QStringLiteral("✓") : it->second;
        // The time the activity was done, in local time, e.g. "07.05. 14:30"; empty when not
        // recorded.
        const QString stamp = log.done_at.isValid() ? log.done_at.toLocalTime().toString(QStringLiteral("dd.MM. HH:mm")) : QString();
        _sec_activity->add_row(QString(), icon + QLatin1Char(' ') + log.text, stamp, _("dash_done"), kGreen);
    }
    if (activity.empty()) {
        _sec_activity->body()->addWidget(empty_label(_("dash_empty_activity"), _sec_activity));
    } else {
        bool created = false;
        // The trailing show-all row is added only when there is activity; its key "report" never
        // matches a log row, whose key is empty.
        RowItem* all = _sec_activity->add_row(QStringLiteral("report"), _("dash_show_all"), QString(),
                                              _("dash_full_activity_report"), QStringLiteral("#5c6bc0"), &created);
        // Set on each drawing, since a newly built row starts without this name.
        all->setObjectName(QStringLiteral("DashShowAll"));
        if (created)
            connect(all, &RowItem::clicked, this, [this] {
                const RebuildDeferral::Hold hold(_deferral);
                // Wrapped in guarded, as the new-backup button is, so the dialog runs under the
                // same guard.
                guarded(this, [this] { _open_activity_report(); });
            });
    }
    _sec_activity->end_fill();
}

void DashboardView::_fill_next_actions(const QDate& today)
{
    // Next actions are listed up to two weeks ahead; undated ones are always included.
    const QDate horizon = today.addDays(14);
    auto within = [&](const std::optional<QDate>& date) { return !date || *date <= horizon; };
    auto has_text = [](const std::optional<QString>& text) { return text && !text->isEmpty(); };
    std::vector<ActionItem> items;

    // No more than the section shows can come from the gigs: they are read first, so they
    // come first among equal dates.
    for (const models::Gig& gig : gig_controller::get_next_gig_actions(_profile_id, horizon, kActionRows)) {
        const QString title = gig.title.isEmpty() ? _("dash_gig_fallback") : gig.title;
        ActionItem item;
        item.kind = QStringLiteral("gig");
        item.id = gig.id;
        item.sub_prefix = QStringLiteral("🎵 ") + title + kSep;
        // A gig without an action date sorts by its own date.
        item.sort_date = gig.next_action_date.value_or(gig.date);
        if (has_text(gig.next_action)) {
            // A gig with a next action but a date past the horizon is skipped; an undated one
            // stays.
            if (!within(gig.next_action_date))
                continue;
            item.main_text = *gig.next_action;
            item.action_date = gig.next_action_date;
        } else {
            // A gig without next-action text becomes a prompt to set one and shows its status
            // instead of a timing.
            item.gig_prompt = true;
            item.main_text = _("dash_set_next_step");
            // A status missing from the status table is shown as open.
            item.status_text = gig_status_label(gig.status, _("dash_status_open"));
        }
        items.push_back(item);
    }
    auto add = [&](const QString& kind, qint64 id, const std::optional<QString>& text, const std::optional<QDate>& date,
                   const QString& prefix) {
        // Records whose next-action date lies past the horizon are dropped; undated ones are kept.
        if (!within(date))
            return;
        ActionItem item;
        item.kind = kind;
        item.id = id;
        item.main_text = text.value_or(QString());
        item.action_date = date;
        // An undated record gets an invalid sort date and so sorts last.
        item.sort_date = date.value_or(QDate());
        item.sub_prefix = prefix;
        items.push_back(item);
    };
    // Likewise of each other kind: the first it can show, in the order of the list.
    const auto records = dashboard_controller::get_next_record_actions(_profile_id, horizon, kActionRows);
    for (const models::Contact& c : records.contacts)
        add(QStringLiteral("contact"), c.id, c.next_action, c.next_action_date, QStringLiteral("👤 ") + c.name + kSep);
    auto contact_name = [](const auto& record) {
        // The contact is dereferenced, so each invoice and offer read here carries one.
        const QString name = record.contact->name;
        return name.isEmpty() ? _("common_dash") : name;
    };
    for (const models::Invoice& inv : records.invoices)
        add(QStringLiteral("invoice"), inv.id, inv.next_action, inv.next_action_date,
            QStringLiteral("🧾 ") + inv.invoice_number + kSep + contact_name(inv) + kSep);
    for (const models::Offer& off : records.offers)
        add(QStringLiteral("offer"), off.id, off.next_action, off.next_action_date,
            QStringLiteral("📄 ") + off.offer_number + kSep + contact_name(off) + kSep);

    // Date first (no date at all sorts last), gig prompts before other items on the same date;
    // equal keys keep the order read.
    auto key = [](const ActionItem& item) {
        // e.g. a gig prompt and an invoice both dated 12.05. give keys (J, 0) and (J, 1), so the
        // prompt comes first; an undated item gets the largest day number.
        return std::pair(item.sort_date.isValid() ? item.sort_date.toJulianDay() : std::numeric_limits<qint64>::max(),
                         item.gig_prompt ? 0 : 1);
    };
    // stable_sort keeps gigs before contacts, invoices and offers among equal keys, as they were
    // appended.
    std::stable_sort(items.begin(), items.end(), [&](const ActionItem& a, const ActionItem& b) { return key(a) < key(b); });

    _sec_actions->begin_fill();
    const std::size_t shown = std::min<std::size_t>(items.size(), kActionRows);
    for (std::size_t i = 0; i < shown; ++i) {
        const ActionItem& item = items[i];
        const QString kind = item.kind;
        const qint64 id = item.id;
        // e.g. "invoice:42": a row is reused only for the same record with the same texts and
        // colour.
        const QString key = kind + u':' + QString::number(id);
        bool created = false;
        RowItem* row;
        // Prompt rows always show "›" and orange; other rows take right text, timing text and
        // colour from _action_timing.
        if (item.gig_prompt) {
            row = _sec_actions->add_row(key, item.main_text, QStringLiteral("›"), item.sub_prefix + item.status_text,
                                        kOrange, &created);
        } else {
            const ActionTiming timing = _action_timing(item.action_date, today);
            row = _sec_actions->add_row(key, item.main_text, timing.right_text, item.sub_prefix + timing.timing_text,
                                        timing.color, &created);
        }
        if (created)
            connect(row, &RowItem::clicked, this, [this, kind, id] {
                // The record may be gone: the box saying so must not see its row freed.
                const RebuildDeferral::Hold hold(_deferral);
                Q_EMIT open_record(kind, id);
            });
    }
    if (shown == 0)
        _sec_actions->body()->addWidget(empty_label(_("dash_empty_actions"), _sec_actions));
    _sec_actions->end_fill();
}

void DashboardView::_render_backup()
{
    // Read before clearing: a failing read keeps the card as it was, quick-backup button included.
    const auto last = backup_service::get_last_backup();
    // What the card shows follows from the record and the day alone; a refresh mostly finds both
    // as they were, and the card then stays as it is.
    const QString shown =
        last ? QStringList{QString::number(last->id),
                           last->created_at ? last->created_at->toString(Qt::ISODateWithMs) : QString(),
                           backup_service::format_size(last->size_bytes),
                           QString::number(int(last->cloud_synced.value_or(false))),
                           platform::clock::today().toString(Qt::ISODate)}
                   .join(QLatin1Char(' '))
             : QStringLiteral("none");
    // _backup_btn is null until the first drawing, so the card is always built once even when the
    // signature matches.
    if (_backup_btn && shown == _backup_shown)
        return;
    _backup_shown = shown;
    // clear_content discards the old button too; _backup_btn is then set to the one built below.
    _sec_backup->clear_content();
    QVBoxLayout* body = _sec_backup->body();
    if (last) {
        const QDate today = platform::clock::today();
        const std::optional<QDateTime> created =
            last->created_at ? std::optional(last->created_at->toLocalTime()) : std::nullopt;
        // Days between the backup's local date and today; without a creation time the age counts
        // as 0, which shows "today" in green.
        const qint64 age = created ? created->date().daysTo(today) : 0;
        // e.g. age 0 or 1 green, 2 to 7 orange, 8 or more red.
        const QString color = age <= 1 ? kGreen : age <= 7 ? kOrange : kRed;
        auto* line1 = new QLabel(_("dash_last_backup", {{"age", age == 0 ? _("dash_today") : _("dash_days_ago", {{"n", age}})}}),
                                 _sec_backup);
        line1->setObjectName(QStringLiteral("BackupAge"));
        // Rich text, unlike the rows; the translated text is shown with the age inserted.
        line1->setTextFormat(Qt::RichText);
        set_themed_sheet(line1, QStringLiteral("color:%1; font-size:12px;"), {color});
        body->addWidget(line1);
        auto* line2 = new QLabel((created ? created->toString(QStringLiteral("dd.MM.yyyy HH:mm")) : _("common_dash")) + kSep +
                                     backup_service::format_size(last->size_bytes),
                                 _sec_backup);
        line2->setStyleSheet(QStringLiteral("color:#888; font-size:10px;"));
        body->addWidget(line2);
        // The cloud line appears only when the record says it was synced.
        if (last->cloud_synced.value_or(false)) {
            auto* cloud = new QLabel(QStringLiteral("☁ ") + _("dash_cloud_sync") + QStringLiteral(": ✓"), _sec_backup);
            cloud->setStyleSheet(QStringLiteral("color:#43a047; font-size:10px;"));
            body->addWidget(cloud);
        }
    } else {
        auto* none = new QLabel(QStringLiteral("⚠  ") + _("dash_no_backup"), _sec_backup);
        none->setObjectName(QStringLiteral("BackupAge"));
        none->setStyleSheet(QStringLiteral("color:#ef5350; font-weight:bold; font-size:12px;"));
        body->addWidget(none);
    }
    // Builds the quick-backup button anew on each redrawing of the card, with its own connection.
    body->addSpacing(4);
    _backup_btn = new QPushButton(QStringLiteral("💾  ") + _("dash_backup_now"), _sec_backup);
    _backup_btn->setObjectName(QStringLiteral("DashBackupNow"));
    _backup_btn->setFixedHeight(28);
    _backup_btn->setStyleSheet(QStringLiteral("QPushButton#DashBackupNow { font-size:11px; }"));
    _backup_btn->setCursor(Qt::PointingHandCursor);
    connect(_backup_btn, &QPushButton::clicked, this, [this] {
        const RebuildDeferral::Hold hold(_deferral);
        guarded(this, [this] { _quick_backup(); });
    });
    body->addWidget(_backup_btn);
}

void DashboardView::_quick_backup()
{
    QString path;
    {
        // Scoped in a block that closes before _render_backup, which discards this button and
        // builds another, so the busy state ends while the button still exists.
        const BusyButton busy(_backup_btn, QStringLiteral("⏳  ") + _("backup_creating"), _backup_btn->text());
        try {
            path = backup_service::create_local_backup();
        } catch (const std::exception& e) {
            // On failure the box is shown and the card is left unchanged; the busy state ends as
            // the block is left.
            prompter().critical(this, _("dash_backup_error"), i18n::error_message(e));
            return;
        }
    }
    // The new backup has a new id, so the signature differs and the card is redrawn.
    _render_backup();
    // The status message appears only when the page sits inside a MainWindow.
    if (auto* main = qobject_cast<MainWindow*>(window()))
        main->set_status(_("dash_backup_created", {{"name", QFileInfo(path).fileName()}}));
}

void DashboardView::_open_activity_report()
{
    // A modal dialog on the stack; a record opened from it is passed on through this page's
    // open_record signal.
    ActivityReportDialog dialog(_profile_id, this);
    connect(&dialog, &ActivityReportDialog::open_record, this, &DashboardView::open_record);
    prompter().exec_dialog(dialog);
}

} // namespace ui::dashboard
