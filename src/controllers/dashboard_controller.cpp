#include "controllers/dashboard_controller.h"

#include "controllers/finance_controller.h"
#include "database/engine.h"
#include "platform/clock.h"
#include "platform/orm.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <memory>

namespace dashboard_controller {

using database::db_session;
using database::Session;
using models::BackupRecord;
using models::Contact;
using models::Gig;
using models::GigStatus;
using models::Invoice;
using models::InvoiceStatus;
using models::Reminder;

namespace {

/// The rows of T with these ids, by id (soft-deleted ones included).
template <class T> std::map<qint64, T> rows_by_id(Session& s, std::vector<qint64> ids)
{
    std::map<qint64, T> by_id;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.empty())
        return by_id;
    const QString table = orm::table_of<T>().name;
    for (T& row : s.select<T>(QStringLiteral("WHERE %1.id IN (%2)").arg(table, orm::id_list(ids))))
        by_id.emplace(row.id, std::move(row));
    return by_id;
}

/// Like rows_by_id, each row held once for the snapshots that share it.
template <class T> std::map<qint64, std::shared_ptr<const T>> shared_rows_by_id(Session& s, std::vector<qint64> ids)
{
    std::map<qint64, std::shared_ptr<const T>> shared;
    for (auto& [id, row] : rows_by_id<T>(s, std::move(ids)))
        shared.emplace(id, std::make_shared<const T>(std::move(row)));
    return shared;
}

qint64 count_contacts(Session& s, qint64 profile_id)
{
    return s
        .scalar(QStringLiteral("SELECT count(*) FROM contacts WHERE profile_id = ? AND deleted_at IS NULL"),
                {profile_id})
        .toLongLong();
}

std::vector<Gig> upcoming_gigs(Session& s, qint64 profile_id, const QDate& today)
{
    auto gigs = s.select<Gig>(QStringLiteral("WHERE gigs.profile_id = ? AND gigs.deleted_at IS NULL"
                                             " AND gigs.date >= ? AND gigs.date <= ? AND gigs.status != ?"
                                             " ORDER BY gigs.date, gigs.id"),
                              {profile_id, orm::date_text(today), orm::date_text(today.addDays(UPCOMING_GIG_DAYS)),
                               orm::enum_name(GigStatus::CANCELLED)});
    std::vector<qint64> contact_ids;
    for (const Gig& g : gigs)
        if (g.contact_id)
            contact_ids.push_back(*g.contact_id);
    const auto contacts = rows_by_id<Contact>(s, contact_ids);
    std::map<qint64, std::shared_ptr<const std::optional<Contact>>> shared;
    for (const auto& [id, contact] : contacts)
        shared.emplace(id, std::make_shared<const std::optional<Contact>>(contact));
    const auto none = std::make_shared<const std::optional<Contact>>();
    for (Gig& g : gigs) {
        const auto found = g.contact_id ? shared.find(*g.contact_id) : shared.end();
        g.contact.share(found == shared.end() ? none : found->second);
    }
    return gigs;
}

/// The trigger date depends on each reminder's own distance to its gig: the database picks the
/// active reminders of the profile's live gigs whose trigger falls in the window (so that only
/// their gigs are read), and the window is checked again on the dates as read.
std::vector<std::pair<QDate, Reminder>> active_reminders(Session& s, qint64 profile_id, const QDate& today)
{
    const QDate last = today.addDays(REMINDER_DAYS);
    auto reminders = s.select<Reminder>(
        QStringLiteral("JOIN gigs ON gigs.id = reminders.gig_id"
                       " WHERE gigs.profile_id = ? AND gigs.deleted_at IS NULL AND reminders.is_active = 1"
                       " AND date(gigs.date, printf('%+d days', -reminders.days_before)) BETWEEN ? AND ?"
                       // The gigs such a trigger can belong to, by the range of distances stored:
                       // a walk over a few weeks of the gig index, not over every gig.
                       " AND gigs.date >= date(?, printf('%+d days',"
                       " (SELECT min(0, coalesce(min(days_before), 0)) FROM reminders)))"
                       " AND gigs.date <= date(?, printf('%+d days',"
                       " (SELECT max(0, coalesce(max(days_before), 0)) FROM reminders)))"
                       " ORDER BY reminders.id"),
        {profile_id, orm::date_text(today), orm::date_text(last), orm::date_text(today), orm::date_text(last)});
    std::vector<qint64> gig_ids;
    for (const Reminder& r : reminders)
        gig_ids.push_back(r.gig_id);
    const auto gigs = rows_by_id<Gig>(s, gig_ids);

    std::vector<std::pair<QDate, Reminder>> due;
    for (Reminder& r : reminders) {
        const auto gig = gigs.find(r.gig_id);
        if (gig == gigs.end())
            continue;
        const QDate trigger = gig->second.date.addDays(-r.days_before);
        if (trigger < today || trigger > last)
            continue;
        r.gig = gig->second;
        due.emplace_back(trigger, std::move(r));
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return due;
}

std::vector<std::pair<int, Contact>> birthdays(Session& s, qint64 profile_id, const QDate& today)
{
    // The birthdays alone first; the contacts whose birthday is near are read whole.
    std::map<qint64, int> near;
    s.for_each_row(QStringLiteral("SELECT id, birthday FROM contacts WHERE profile_id = ? AND deleted_at IS NULL"
                                  " AND birthday IS NOT NULL"),
                   {profile_id}, [&](sqlite3_stmt* row) {
                       const QDate birthday = orm::detail::date_from_stmt(row, 1);
                       const int days = int(today.daysTo(_next_birthday(birthday, today)));
                       if (days >= 0 && days <= BIRTHDAY_DAYS)
                           near.emplace(orm::detail::int_from_stmt(row, 0), days);
                   });
    std::vector<qint64> ids;
    for (const auto& [id, days] : near)
        ids.push_back(id);
    std::vector<std::pair<int, Contact>> soon;
    for (auto& [id, c] : rows_by_id<Contact>(s, ids))
        soon.emplace_back(near.at(id), std::move(c));
    std::stable_sort(soon.begin(), soon.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return soon;
}

/// The profile's invoices go through their contact; an invoice counts while it is not
/// soft-deleted itself, as in the invoice list.
const QString INVOICE_SCOPE = QStringLiteral("JOIN contacts ON contacts.id = invoices.contact_id"
                                             " WHERE contacts.profile_id = ? AND invoices.deleted_at IS NULL");

/// The open invoices with the overdue marking of the invoice list applied and written in `s`.
std::vector<Invoice> open_invoices(Session& s, qint64 profile_id, const QDate& today)
{
    auto invoices = s.select<Invoice>(
        INVOICE_SCOPE + QStringLiteral(" AND invoices.status IN (?, ?, ?, ?)"
                                       " ORDER BY invoices.due_date IS NOT NULL, invoices.due_date, invoices.id"),
        {profile_id, orm::enum_name(InvoiceStatus::SENT), orm::enum_name(InvoiceStatus::PARTIAL),
         orm::enum_name(InvoiceStatus::OVERDUE), orm::enum_name(InvoiceStatus::DRAFT)});
    std::vector<qint64> contact_ids, marked;
    const orm::PreciseStamp now = platform::clock::now_utc();
    for (Invoice& invoice : invoices) {
        contact_ids.push_back(invoice.contact_id);
        const bool collectable = invoice.status == InvoiceStatus::SENT || invoice.status == InvoiceStatus::PARTIAL;
        if (collectable && invoice.due_date && *invoice.due_date < today) {
            invoice.status = InvoiceStatus::OVERDUE;
            invoice.updated_at = now;
            marked.push_back(invoice.id);
        }
    }
    if (!marked.empty())
        s.exec(QStringLiteral("UPDATE invoices SET status = ?, updated_at = ? WHERE id IN (%1)").arg(orm::id_list(marked)),
               {orm::enum_name(InvoiceStatus::OVERDUE), orm::stamp_text(now)});
    const auto contacts = shared_rows_by_id<Contact>(s, contact_ids);
    for (Invoice& invoice : invoices)
        if (const auto found = contacts.find(invoice.contact_id); found != contacts.end())
            invoice.contact.share(found->second);
    return invoices;
}

/// What the open invoices that are not drafts still owe: gross minus payments, to the cent,
/// never below zero; the payments summed by the database for the listed invoices only.
double still_owed(Session& s, const std::vector<Invoice>& invoices)
{
    std::vector<qint64> ids;
    for (const Invoice& invoice : invoices)
        if (invoice.status != InvoiceStatus::DRAFT)
            ids.push_back(invoice.id);
    if (ids.empty())
        return 0.0;
    std::map<qint64, double> paid;
    for (const QVariantList& row : s.rows(QStringLiteral("SELECT invoice_id, total(amount) FROM payments"
                                                         " WHERE invoice_id IN (%1) GROUP BY invoice_id")
                                              .arg(orm::id_list(ids))))
        paid[row[0].toLongLong()] = row[1].toDouble();
    double total = 0.0;
    for (const Invoice& invoice : invoices) {
        if (invoice.status == InvoiceStatus::DRAFT)
            continue;
        const auto found = paid.find(invoice.id);
        const double owed = finance_controller::round_cents(invoice.amount_gross.value_or(0.0) -
                                                            (found == paid.end() ? 0.0 : found->second));
        total += std::max(0.0, owed);
    }
    return total;
}

double ytd_revenue(Session& s, qint64 profile_id, const QDate& today)
{
    // Added in id order, as the figure always was, whatever plan the database picks.
    return s
        .scalar(QStringLiteral("SELECT total(amount_gross) FROM (SELECT invoices.amount_gross FROM invoices ") +
                    INVOICE_SCOPE +
                    QStringLiteral(" AND invoices.status = ? AND invoices.date >= ? AND invoices.date <= ?"
                                   " ORDER BY invoices.id)"),
                {profile_id, orm::enum_name(InvoiceStatus::PAID), orm::date_text(QDate(today.year(), 1, 1)),
                 orm::date_text(QDate(today.year(), 12, 31))})
        .toDouble();
}

} // namespace

QDate _next_birthday(const QDate& birthday, const QDate& today)
{
    const auto in_year = [&](int year) {
        const int day = std::min(birthday.day(), QDate(year, birthday.month(), 1).daysInMonth());
        return QDate(year, birthday.month(), day);
    };
    const QDate this_year = in_year(today.year());
    return this_year < today ? in_year(today.year() + 1) : this_year;
}

DashboardData get_dashboard_data(qint64 profile_id)
{
    // One "today" for every window, so a call running across midnight stays consistent.
    const QDate today = platform::clock::today();
    return db_session([&](Session& s) {
        DashboardData data;
        data.contact_count = count_contacts(s, profile_id);
        data.upcoming_gigs = upcoming_gigs(s, profile_id, today);
        data.active_reminders = active_reminders(s, profile_id, today);
        data.birthdays = birthdays(s, profile_id, today);
        data.open_invoices = open_invoices(s, profile_id, today);
        data.open_total = still_owed(s, data.open_invoices);
        data.ytd_revenue = ytd_revenue(s, profile_id, today);
        return data;
    });
}

std::optional<BackupRecord> get_last_backup()
{
    auto rows = db_session(
        [](Session& s) { return s.select<BackupRecord>(QStringLiteral("ORDER BY created_at DESC, id DESC LIMIT 1")); });
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

} // namespace dashboard_controller
