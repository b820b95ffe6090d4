/*
 * Gathers what is due for a profile: active reminders of live gigs whose date minus days_before
 * has arrived, unpaid invoices past their due date, and the dated next actions of gigs, contacts,
 * invoices and offers that fall on or before today. get_startup_alerts builds the StartupAlerts,
 * each list most overdue first; summary_text, _notify_summary and dialog_sections turn them into a
 * notification text and dialog sections. get_due_action_items flattens the due actions into items,
 * and notify_new_due_actions notifies only items whose kind and id are not yet in the caller's
 * NotifiedKeys.
 */
#include "services/reminder_service.h"

#include "controllers/contact_controller.h"
#include "controllers/finance_controller.h"
#include "controllers/gig_controller.h"
#include "database/engine.h"
#include "formatting.h"
#include "i18n.h"
#include "platform/clock.h"
#include "platform/orm.h"
#include "services/notification_service.h"

#include <algorithm>
#include <map>

namespace reminder_service {

using database::Session;
using i18n::_;
using models::Contact;
using models::Gig;
using models::Invoice;
using models::Offer;
using models::Reminder;

namespace {

/// Active reminders of the profile's live gigs that are neither cancelled nor completed, each
/// with its gig, in the order of their ids.
std::vector<Reminder> open_reminders(Session& s, qint64 profile_id)
{
    // Statuses are bound by their enum names, the form in which the gig status column is compared
    // here.
    std::vector<Reminder> reminders = s.select<Reminder>(
        QStringLiteral("JOIN gigs ON gigs.id = reminders.gig_id "
                       "WHERE reminders.is_active = 1 AND gigs.profile_id = ? AND gigs.deleted_at IS NULL "
                       "AND gigs.status NOT IN (?, ?) ORDER BY reminders.id"),
        {profile_id, orm::enum_name(models::GigStatus::CANCELLED), orm::enum_name(models::GigStatus::COMPLETED)});
    // The gigs are fetched in one IN query and attached afterwards; a gig id repeated for several
    // reminders costs nothing extra, because the map keeps one gig per id.
    std::vector<qint64> gig_ids;
    for (const Reminder& r : reminders)
        gig_ids.push_back(r.gig_id);
    std::map<qint64, Gig> gigs;
    if (!gig_ids.empty())
        for (Gig& g : s.select<Gig>(QStringLiteral("WHERE gigs.id IN (%1)").arg(orm::id_list(gig_ids))))
            gigs.emplace(g.id, std::move(g));
    for (Reminder& r : reminders)
        r.gig = gigs.at(r.gig_id);
    return reminders;
}

std::vector<DueReminder> due_reminders(Session& s, qint64 profile_id, const QDate& today)
{
    std::vector<DueReminder> due;
    for (Reminder& r : open_reminders(s, profile_id)) {
        const QDate gig_date = r.gig->date;
        // A gig without a valid date never makes its reminder due.
        if (!gig_date.isValid())
            continue;
        // Days since the reminder date (gig date minus days_before): a gig on the 20th with
        // days_before 3 gives 1 on the 18th and −1 on the 16th, when it is not yet due.
        const qint64 late = gig_date.addDays(-r.days_before).daysTo(today);
        if (late >= 0)
            due.push_back({int(late), std::move(r)});
    }
    // Most overdue first; the stable sort keeps id order among reminders equally late.
    std::stable_sort(due.begin(), due.end(),
                     [](const DueReminder& a, const DueReminder& b) { return a.days_late > b.days_late; });
    return due;
}

/// Invoices past their due date that are still to be paid (sent, partly paid, overdue), with
/// their contact, due date ascending.
std::vector<Invoice> overdue_invoices(Session& s, qint64 profile_id, const QDate& today)
{
    using models::InvoiceStatus;
    // The due date is compared as an ISO date string and strictly before today, so an invoice due
    // today is not yet overdue.
    std::vector<Invoice> invoices =
        s.select<Invoice>(QStringLiteral("JOIN contacts ON contacts.id = invoices.contact_id "
                                         "WHERE contacts.profile_id = ? AND invoices.deleted_at IS NULL "
                                         "AND invoices.status IN (?, ?, ?) AND invoices.due_date < ? "
                                         "ORDER BY invoices.due_date, invoices.id"),
                          {profile_id, orm::enum_name(InvoiceStatus::SENT), orm::enum_name(InvoiceStatus::PARTIAL),
                           orm::enum_name(InvoiceStatus::OVERDUE), today.toString(Qt::ISODate)});
    std::vector<qint64> contact_ids;
    for (const Invoice& i : invoices)
        contact_ids.push_back(i.contact_id);
    std::map<qint64, Contact> contacts;
    if (!contact_ids.empty())
        for (Contact& c : s.select<Contact>(QStringLiteral("WHERE contacts.id IN (%1)").arg(orm::id_list(contact_ids))))
            contacts.emplace(c.id, std::move(c));
    for (Invoice& i : invoices)
        i.contact = contacts.at(i.contact_id);
    return invoices;
}

/// Appends the records of one needing-action query whose action is due by today.
template <class T>
void take_due(std::vector<DueAction>& out, const QString& kind, std::vector<T> records, const QDate& today)
{
    for (T& record : records) {
        // Records without action text or without an action date are skipped; a lateness of 0, due
        // today, counts.
        if (!record.next_action || record.next_action->isEmpty() || !record.next_action_date)
            continue;
        const qint64 late = record.next_action_date->daysTo(today);
        if (late >= 0)
            out.push_back({int(late), kind, std::move(record)});
    }
}

const QString& kind_icon(const QString& kind)
{
    // One icon per known kind; any other kind gets the arrow.
    static const std::map<QString, QString> icons{
        {QStringLiteral("gig"), QStringLiteral("🎵")},
        {QStringLiteral("contact"), QStringLiteral("👤")},
        {QStringLiteral("invoice"), QStringLiteral("🧾")},
        {QStringLiteral("offer"), QStringLiteral("📄")},
    };
    static const QString other = QStringLiteral("➤");
    const auto it = icons.find(kind);
    return it == icons.end() ? other : it->second;
}

QString overdue_text(qint64 days)
{
    return _("rem_overdue_days", {{"n", days}});
}

QString color_for(int days_late)
{
    // Lines late by at least one day use LATE_COLOR, lines due today TODAY_COLOR.
    return days_late > 0 ? LATE_COLOR : TODAY_COLOR;
}

template <class T, class F> AlertSection section(const char* heading_key, const std::vector<T>& entries, F&& line)
{
    // The heading counts all entries, while at most SECTION_LINES of them are listed as lines.
    AlertSection out{_(heading_key, {{"n", qint64(entries.size())}}), {}};
    for (std::size_t i = 0; i < entries.size() && i < std::size_t(SECTION_LINES); ++i)
        out.lines.push_back(line(entries[i]));
    return out;
}

AlertLine reminder_line(const DueReminder& due)
{
    const Reminder& r = due.reminder;
    // An empty or absent message falls back to the reminder type, and to an empty text when that
    // is absent too.
    const QString message = r.message.value_or(QString()).isEmpty() ? r.reminder_type.value_or(QString()) : *r.message;
    QString text = QStringLiteral("  • ") + message + QStringLiteral("  –  ") + r.gig->title + QStringLiteral(" (") +
                   r.gig->date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(')');
    if (due.days_late > 0)
        text += QStringLiteral("  [") + overdue_text(due.days_late) + QLatin1Char(']');
    return {text, color_for(due.days_late)};
}

AlertLine invoice_line(const Invoice& invoice, const QDate& today)
{
    // An invoice without a due date counts as 0 days late; those from overdue_invoices all have
    // one before today.
    const qint64 late = invoice.due_date ? invoice.due_date->daysTo(today) : 0;
    return {QStringLiteral("  • ") + invoice.invoice_number + QStringLiteral("  ") + invoice.contact->name +
                QStringLiteral("  –  ") + formatting::fmt_money(invoice.amount_gross, 2) + QStringLiteral("  [") +
                overdue_text(late) + QLatin1Char(']'),
            LATE_COLOR};
}

AlertLine action_line(const DueAction& due)
{
    // Due today reads as "due today"; later days show the overdue count.
    const QString timing = due.days_late == 0 ? _("rem_due_today") : overdue_text(due.days_late);
    return {QStringLiteral("  • ") + kind_icon(due.kind) + QLatin1Char(' ') + due.next_action() +
                QStringLiteral("  –  ") + due.reference() + QStringLiteral("  [") + timing + QLatin1Char(']'),
            color_for(due.days_late)};
}

} // namespace

qint64 DueAction::record_id() const
{
    // Each alternative of the record variant has an id, so one generic lambda serves them all.
    return std::visit([](const auto& r) { return r.id; }, record);
}

QString DueAction::next_action() const
{
    return std::visit([](const auto& r) { return r.next_action.value_or(QString()); }, record);
}

QString DueAction::reference() const
{
    struct Reference {
        // A gig without a title shows the translated fallback; the other kinds show their name or
        // number as stored.
        QString operator()(const Gig& g) const { return g.title.isEmpty() ? _("rem_gig_fallback") : g.title; }
        QString operator()(const Contact& c) const { return c.name; }
        QString operator()(const Invoice& i) const { return i.invoice_number; }
        QString operator()(const Offer& o) const { return o.offer_number; }
    };
    return std::visit(Reference{}, record);
}

StartupAlerts get_startup_alerts(qint64 profile_id)
{
    const QDate today = platform::clock::today();
    StartupAlerts alerts;
    // Reminders and invoices are read in one shared session; the next-action lists come from the
    // controllers after it closes.
    database::db_session([&](Session& s) {
        alerts.due_reminders = due_reminders(s, profile_id, today);
        alerts.overdue_invoices = overdue_invoices(s, profile_id, today);
    });
    take_due(alerts.due_actions, QStringLiteral("gig"), gig_controller::get_gigs_needing_action(profile_id), today);
    take_due(alerts.due_actions, QStringLiteral("contact"), contact_controller::get_contacts_needing_action(profile_id),
             today);
    take_due(alerts.due_actions, QStringLiteral("invoice"), finance_controller::get_invoices_needing_action(profile_id),
             today);
    take_due(alerts.due_actions, QStringLiteral("offer"), finance_controller::get_offers_needing_action(profile_id),
             today);
    // The stable sort keeps gigs, contacts, invoices and offers in that order among actions
    // equally late.
    std::stable_sort(alerts.due_actions.begin(), alerts.due_actions.end(),
                     [](const DueAction& a, const DueAction& b) { return a.days_late > b.days_late; });
    return alerts;
}

std::vector<DueActionItem> get_due_action_items(qint64 profile_id)
{
    std::vector<DueActionItem> items;
    // This computes the full startup alerts, reminders and invoices included, and keeps only the
    // due actions.
    for (const DueAction& due : get_startup_alerts(profile_id).due_actions)
        items.push_back({due.kind, due.record_id(), due.next_action(), due.reference()});
    return items;
}

QString summary_text(const StartupAlerts& alerts)
{
    QStringList parts;
    if (!alerts.due_actions.empty())
        parts << _("rem_summary_actions", {{"n", qint64(alerts.due_actions.size())}});
    if (!alerts.due_reminders.empty())
        parts << _("rem_summary_reminders", {{"n", qint64(alerts.due_reminders.size())}});
    if (!alerts.overdue_invoices.empty())
        parts << _("rem_summary_invoices", {{"n", qint64(alerts.overdue_invoices.size())}});
    // Parts are joined with a middle dot; the text is empty when nothing is due, and
    // _notify_summary then sends nothing.
    return parts.join(QStringLiteral(" · "));
}

void _notify_summary(const StartupAlerts& alerts)
{
    // Any exception from building or sending the notification is swallowed.
    try {
        const QString text = summary_text(alerts);
        if (!text.isEmpty())
            notification_service::notify(_("rem_notify_title"), text);
    } catch (...) {
        // A missing notification never disturbs the start.
    }
}

int notify_new_due_actions(const std::vector<DueActionItem>& items, NotifiedKeys& notified)
{
    std::vector<const DueActionItem*> fresh;
    // Keys are only ever added here, so a kind and record id notified once is not notified again
    // through the same set.
    for (const DueActionItem& item : items)
        if (notified.insert({item.kind, item.record_id}).second)
            fresh.push_back(&item);
    try {
        // One fresh item is shown with its action and reference; several are shown only as a
        // count.
        if (fresh.size() == 1)
            notification_service::notify(_("notify_due_action_title"),
                                         fresh.front()->next_action + QStringLiteral(" – ") + fresh.front()->reference);
        else if (fresh.size() > 1)
            notification_service::notify(_("notify_due_actions_title"),
                                         _("notify_due_actions_body", {{"n", qint64(fresh.size())}}));
    } catch (...) {
        // Notification failures are swallowed like every other.
    }
    // The count of fresh items is returned even when the notification failed.
    return int(fresh.size());
}

std::vector<AlertSection> dialog_sections(const StartupAlerts& alerts)
{
    // Today is read again here to compute each invoice line's days late.
    const QDate today = platform::clock::today();
    std::vector<AlertSection> sections;
    // Sections come in the order reminders, invoices, actions, and empty categories are left out.
    if (!alerts.due_reminders.empty())
        sections.push_back(section("rem_sec_reminders", alerts.due_reminders, reminder_line));
    if (!alerts.overdue_invoices.empty())
        sections.push_back(section("rem_sec_invoices", alerts.overdue_invoices,
                                   [&](const Invoice& i) { return invoice_line(i, today); }));
    if (!alerts.due_actions.empty())
        sections.push_back(section("rem_sec_actions", alerts.due_actions, action_line));
    return sections;
}

} // namespace reminder_service
