#include "controllers/dashboard_controller.h"

#include "controllers/finance_controller.h"
#include "database/engine.h"
#include "database/indexed_conditions.h"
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
using models::Offer;
using models::OfferStatus;
using models::Reminder;

namespace {

/// SQLite's LIMIT for "every row".
qint64 sql_limit(std::size_t rows)
{
    return rows == ALL_ROWS ? qint64(-1) : qint64(rows);
}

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
        .scalar(QStringLiteral("SELECT count(*) FROM contacts INDEXED BY ix_contacts_live WHERE contacts.profile_id = ? AND %1")
                    .arg(models::indexed::LIVE_CONTACTS),
                {profile_id})
        .toLongLong();
}

/// The profile's live gigs of the window that are not cancelled; the gig index holds them in
/// date order with their status, so the count reads no row and the list stops at its last row.
const QString UPCOMING_GIGS = QStringLiteral("WHERE gigs.profile_id = ? AND gigs.deleted_at IS NULL"
                                             " AND gigs.date >= ? AND gigs.date <= ? AND gigs.status != ?");

QVariantList upcoming_params(qint64 profile_id, const QDate& today)
{
    return {profile_id, orm::date_text(today), orm::date_text(today.addDays(UPCOMING_GIG_DAYS)),
            orm::enum_name(GigStatus::CANCELLED)};
}

qint64 count_upcoming_gigs(Session& s, qint64 profile_id, const QDate& today)
{
    return s.scalar(QStringLiteral("SELECT count(*) FROM gigs ") + UPCOMING_GIGS, upcoming_params(profile_id, today))
        .toLongLong();
}

std::vector<Gig> upcoming_gigs(Session& s, qint64 profile_id, const QDate& today, std::size_t rows)
{
    QVariantList params = upcoming_params(profile_id, today);
    params << sql_limit(rows);
    auto gigs = s.select<Gig>(UPCOMING_GIGS + QStringLiteral(" ORDER BY gigs.date, gigs.id LIMIT ?"), params);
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
    // The birthdays alone first, from the index of the live contacts that have one; the
    // contacts whose birthday is near are read whole.
    std::map<qint64, int> near;
    s.for_each_row(QStringLiteral("SELECT id, birthday FROM contacts WHERE contacts.profile_id = ? AND %1")
                       .arg(models::indexed::KNOWN_BIRTHDAYS),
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

/// The open invoices in their order: by due date, those without one first (SQLite sorts NULL
/// first), then by id. The index of the open invoices holds them in this order; it is named,
/// since without statistics the planner would go through every contact's invoices and sort.
QString open_invoice_listing()
{
    return QStringLiteral("INDEXED BY ix_invoices_open ") + INVOICE_SCOPE + QStringLiteral(" AND ") +
           models::indexed::OPEN_INVOICES + QStringLiteral(" ORDER BY invoices.due_date, invoices.id");
}

/// What the overdue marking and the open total need of every open invoice, in list order.
struct OpenInvoice {
    qint64 id = 0;
    InvoiceStatus status = InvoiceStatus::DRAFT;
    std::optional<QDate> due_date;
    double gross = 0.0;
    double paid = 0.0; ///< the payments' sum; 0 for drafts, which owe nothing yet
};

std::vector<OpenInvoice> read_open_invoices(Session& s, qint64 profile_id)
{
    std::vector<OpenInvoice> open;
    s.for_each_row(
        QStringLiteral("SELECT invoices.id, invoices.status, invoices.due_date, invoices.amount_gross,"
                       " CASE WHEN invoices.status = '%1' THEN 0"
                       " ELSE (SELECT total(amount) FROM payments WHERE payments.invoice_id = invoices.id) END"
                       " FROM invoices ")
                .arg(orm::enum_name(InvoiceStatus::DRAFT)) +
            open_invoice_listing(),
        {profile_id}, [&](sqlite3_stmt* row) {
            OpenInvoice invoice;
            invoice.id = orm::detail::int_from_stmt(row, 0);
            invoice.status = orm::SqlTraits<InvoiceStatus>::from_stmt(row, 1);
            if (!orm::detail::is_null_cell(row, 2))
                invoice.due_date = orm::detail::date_from_stmt(row, 2);
            if (!orm::detail::is_null_cell(row, 3))
                invoice.gross = orm::detail::real_from_stmt(row, 3);
            invoice.paid = orm::detail::real_from_stmt(row, 4);
            open.push_back(invoice);
        });
    return open;
}

/// The overdue marking of the invoice list on the open invoices, written in `s`: sent and
/// partly paid ones due before today become overdue.
void mark_overdue(Session& s, std::vector<OpenInvoice>& open, const QDate& today)
{
    std::vector<qint64> marked;
    for (OpenInvoice& invoice : open) {
        const bool collectable = invoice.status == InvoiceStatus::SENT || invoice.status == InvoiceStatus::PARTIAL;
        if (collectable && invoice.due_date && *invoice.due_date < today) {
            invoice.status = InvoiceStatus::OVERDUE;
            marked.push_back(invoice.id);
        }
    }
    if (!marked.empty())
        s.exec(
            QStringLiteral("UPDATE invoices SET status = ?, updated_at = ? WHERE id IN (%1)").arg(orm::id_list(marked)),
            {orm::enum_name(InvoiceStatus::OVERDUE), orm::stamp_text(platform::clock::now_utc())});
}

/// What the open invoices that are not drafts still owe: gross minus payments, to the cent,
/// never below zero, added up in list order.
double still_owed(const std::vector<OpenInvoice>& open)
{
    double total = 0.0;
    for (const OpenInvoice& invoice : open)
        if (invoice.status != InvoiceStatus::DRAFT)
            total += std::max(0.0, finance_controller::round_cents(invoice.gross - invoice.paid));
    return total;
}

/// Loads `contact` of every document, each contact once and shared by its documents.
template <class Doc> void share_contacts(Session& s, std::vector<Doc>& docs)
{
    std::vector<qint64> ids;
    for (const Doc& doc : docs)
        ids.push_back(doc.contact_id);
    const auto contacts = shared_rows_by_id<Contact>(s, ids);
    for (Doc& doc : docs)
        if (const auto found = contacts.find(doc.contact_id); found != contacts.end())
            doc.contact.share(found->second);
}

/// The first `rows` open invoices whole, as marked, with their contacts.
std::vector<Invoice> listed_open_invoices(Session& s, qint64 profile_id, std::size_t rows)
{
    auto invoices =
        s.select<Invoice>(open_invoice_listing() + QStringLiteral(" LIMIT ?"), {profile_id, sql_limit(rows)});
    share_contacts(s, invoices);
    return invoices;
}

double ytd_revenue(Session& s, qint64 profile_id, const QDate& today)
{
    // Added in id order, as the figure always was, whatever plan the database picks. The paid
    // invoices of the year come from their own index by date, named, since without statistics
    // the planner would go through every paid invoice.
    return s
        .scalar(QStringLiteral("SELECT total(amount_gross) FROM (SELECT invoices.amount_gross FROM invoices ") +
                    QStringLiteral("INDEXED BY ix_invoices_paid ") + INVOICE_SCOPE + QStringLiteral(" AND ") +
                    models::indexed::PAID_INVOICES +
                    QStringLiteral(" AND invoices.date >= ? AND invoices.date <= ? ORDER BY invoices.id)"),
                {profile_id, orm::date_text(QDate(today.year(), 1, 1)), orm::date_text(QDate(today.year(), 12, 31))})
        .toDouble();
}

/// The ids of the first `limit` records with a next action due by `horizon` or undated, read
/// from the index of the records with a next action, then those records whole in that order.
template <class T>
std::vector<T> next_actions(Session& s, const QString& from_and_scope, qint64 profile_id, const QDate& horizon,
                            int limit)
{
    const QString table = orm::table_of<T>().name;
    const std::vector<qint64> ids =
        s.ids(QStringLiteral("SELECT %1.id FROM %1 %2 AND (%1.next_action_date IS NULL OR %1.next_action_date <= ?)"
                             " ORDER BY %1.next_action_date IS NULL, %1.next_action_date, %1.id LIMIT ?")
                  .arg(table, from_and_scope),
              {profile_id, orm::date_text(horizon), limit});
    std::map<qint64, T> by_id = rows_by_id<T>(s, ids);
    std::vector<T> records;
    for (qint64 id : ids)
        records.push_back(std::move(by_id.at(id)));
    return records;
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

DashboardData get_dashboard_data(qint64 profile_id, const ListedRows& listed)
{
    // One "today" for every window, so a call running across midnight stays consistent.
    const QDate today = platform::clock::today();
    return db_session([&](Session& s) {
        DashboardData data;
        data.contact_count = count_contacts(s, profile_id);
        data.upcoming_gig_count = count_upcoming_gigs(s, profile_id, today);
        data.upcoming_gigs = upcoming_gigs(s, profile_id, today, listed.upcoming_gigs);
        data.active_reminders = active_reminders(s, profile_id, today);
        data.birthdays = birthdays(s, profile_id, today);
        std::vector<OpenInvoice> open = read_open_invoices(s, profile_id);
        mark_overdue(s, open, today);
        data.open_total = still_owed(open);
        data.open_invoices = listed_open_invoices(s, profile_id, listed.open_invoices);
        data.ytd_revenue = ytd_revenue(s, profile_id, today);
        return data;
    });
}

RecordActions get_next_record_actions(qint64 profile_id, const QDate& horizon, int limit)
{
    if (limit <= 0)
        return {};
    // The indexes of the records with a next action are named: without statistics the planner
    // would go through every contact of the profile.
    return db_session([&](Session& s) {
        RecordActions actions;
        actions.contacts = next_actions<Contact>(
            s,
            QStringLiteral("INDEXED BY ix_contacts_next_action WHERE contacts.profile_id = ? AND ") +
                models::indexed::CONTACT_ACTIONS,
            profile_id, horizon, limit);
        actions.invoices = next_actions<Invoice>(
            s,
            QStringLiteral("INDEXED BY ix_invoices_next_action JOIN contacts ON contacts.id = invoices.contact_id"
                           " WHERE contacts.profile_id = ? AND %1 AND invoices.status NOT IN ('%2', '%3')")
                .arg(models::indexed::INVOICE_ACTIONS, orm::enum_name(InvoiceStatus::PAID),
                     orm::enum_name(InvoiceStatus::CANCELLED)),
            profile_id, horizon, limit);
        share_contacts(s, actions.invoices);
        actions.offers = next_actions<Offer>(
            s,
            QStringLiteral("INDEXED BY ix_offers_next_action JOIN contacts ON contacts.id = offers.contact_id"
                           " WHERE contacts.profile_id = ? AND %1 AND offers.status IN ('%2', '%3')")
                .arg(models::indexed::OFFER_ACTIONS, orm::enum_name(OfferStatus::DRAFT),
                     orm::enum_name(OfferStatus::SENT)),
            profile_id, horizon, limit);
        share_contacts(s, actions.offers);
        return actions;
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
