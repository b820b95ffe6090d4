// Times every list, search, figure and detail read that a view or the global search calls, on
// the seeded data set at a given scale (1 = the tool's default size), each beside its floor: the
// same rows fetched raw through one prepared statement per relation of the SQLite C interface,
// every cell read into a plain struct, on the same indexed database. Prints Google Benchmark's
// table, then a summary of rule time, floor time and ratio per call.
//   scripts/bench            (Release build, both scales)
//   bench_lists --scale 10 [Google Benchmark options]
// It works in a temporary HOME of its own and removes it at the end.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/dashboard_controller.h"
#include "controllers/finance_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/next_action_controller.h"
#include "controllers/setlist_controller.h"
#include "database/engine.h"
#include "platform/clock.h"
#include "seed_data.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

namespace {

namespace cc = contact_controller;
namespace gc = gig_controller;
namespace fc = finance_controller;
namespace nc = next_action_controller;
namespace sc = setlist_controller;

const QDate TODAY(2026, 3, 14);
qint64 profile_id = 1;

// ---------------------------------------------------------------------------------------------
// The floor: raw statements, every cell into a plain struct.

using Cell = std::variant<std::monostate, qint64, double, QString>;
// One result row of a floor query: one cell per column, in the order the statement selects them.
struct Row {
    std::vector<Cell> cells;
};

// A floor statement and its bound values; entry i binds to parameter i + 1, so a statement that
// reuses ?1 needs only one entry.
struct Query {
    std::string sql;
    std::vector<std::variant<qint64, std::string>> params;
};

// The benchmark's own connection for the floor queries, beside the one the controllers use through
// database::; opened by open_raw and closed at the end of main.
sqlite3* raw = nullptr;

// Must run after seeding, since the flags open the existing file read-write without creating it;
// foreign keys are switched on so this connection matches the rule side.
void open_raw()
{
    sqlite3_open_v2(qPrintable(config::DB_PATH()), &raw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(raw, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
}

// Prepares, binds, steps and finalizes the statement anew on each call, so preparation is part of
// every floor time just as each rule call builds its own statements. It appends the rows to out
// and returns how many it added.
std::size_t run_raw(const Query& q, std::vector<Row>& out)
{
    sqlite3_stmt* st = nullptr;
    // Any statement that fails to prepare ends the whole program with status 2 rather than timing
    // a partial floor.
    if (sqlite3_prepare_v2(raw, q.sql.c_str(), int(q.sql.size()), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "floor statement failed: %s\n%s\n", sqlite3_errmsg(raw), q.sql.c_str());
        std::exit(2);
    }
    for (std::size_t i = 0; i < q.params.size(); ++i) {
        // Integers bind as 64-bit values; every other entry is text.
        if (const auto* n = std::get_if<qint64>(&q.params[i]))
            sqlite3_bind_int64(st, int(i + 1), *n);
        else {
            const std::string& t = std::get<std::string>(q.params[i]);
            // SQLITE_STATIC does not copy the text, which works because q, and with it the string,
            // outlives every step and the finalize below.
            sqlite3_bind_text(st, int(i + 1), t.data(), int(t.size()), SQLITE_STATIC);
        }
    }
    // The column count is fixed once the statement is prepared, so it sizes every row.
    const int columns = sqlite3_column_count(st);
    std::size_t n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        Row row;
        row.cells.reserve(std::size_t(columns));
        for (int c = 0; c < columns; ++c) {
            // Each cell takes the storage type of this row's value rather than the column's
            // declared type; blobs and NULLs both become std::monostate.
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                row.cells.emplace_back(qint64(sqlite3_column_int64(st, c)));
                break;
            case SQLITE_FLOAT:
                row.cells.emplace_back(sqlite3_column_double(st, c));
                break;
            case SQLITE_TEXT:
                // Text is converted into a QString with the byte count SQLite reports, so each
                // floor cell costs the same decoding a rule pays for its strings.
                row.cells.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                         sqlite3_column_bytes(st, c)));
                break;
            default:
                row.cells.emplace_back(std::monostate{});
            }
        }
        out.push_back(std::move(row));
        ++n;
    }
    sqlite3_finalize(st);
    return n;
}

std::string cols(const char* table)
{
    // The columns of the table, as the rules select them.
    static std::map<std::string, std::string> cache;
    // operator[] inserts an empty entry on the first lookup, and the empty text is what triggers
    // the read below; a table with no columns stays empty and is read again on each call.
    auto& text = cache[table];
    if (text.empty()) {
        sqlite3_stmt* st = nullptr;
        const std::string sql = std::string("SELECT name FROM pragma_table_info('") + table + "')";
        sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // A separator goes before every name but the first.
            if (!text.empty())
                text += ", ";
            text += std::string(table) + "." + reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
    }
    return text;
}

// The profile id is inlined as text, read when each query is built, so queries built after main
// sets profile_id carry the seeded profile.
std::string p() { return std::to_string(profile_id); }

// The scopes the rules use, as subqueries.
std::string live_contacts() { return "SELECT id FROM contacts WHERE profile_id = " + p() + " AND deleted_at IS NULL"; }
// Subquery of the ids of the profile's gigs that are not soft-deleted.
std::string live_gigs() { return "SELECT id FROM gigs WHERE profile_id = " + p() + " AND deleted_at IS NULL"; }
// Invoices belong to a profile only through their contact, so the scope joins contacts; the text
// starts with " FROM" so callers prepend their own select list.
std::string invoice_scope()
{
    return " FROM invoices JOIN contacts ON contacts.id = invoices.contact_id WHERE contacts.profile_id = " + p() +
           " AND invoices.deleted_at IS NULL";
}
// Subquery of the ids of the profile's live invoices, used as the ids argument of
// invoice_relations.
std::string profile_invoices() { return "SELECT invoices.id" + invoice_scope(); }
// The same contact join as invoice_scope, for offers.
std::string offer_scope()
{
    return " FROM offers JOIN contacts ON contacts.id = offers.contact_id WHERE contacts.profile_id = " + p() +
           " AND offers.deleted_at IS NULL";
}

// The five relations loaded with a set of invoices: contacts, items, payments, dunning entries and
// gigs. ids may be a subquery or a literal list such as "42", since it is pasted inside IN (...).
std::vector<Query> invoice_relations(const std::string& ids)
{
    return {{"SELECT " + cols("contacts") + " FROM contacts WHERE id IN (SELECT contact_id FROM invoices WHERE id IN (" +
                 ids + "))", {}},
            {"SELECT " + cols("invoice_items") + " FROM invoice_items WHERE invoice_id IN (" + ids +
                 ") ORDER BY invoice_items.position, invoice_items.id", {}},
            {"SELECT " + cols("payments") + " FROM payments WHERE invoice_id IN (" + ids + ") ORDER BY payments.id", {}},
            {"SELECT " + cols("dunning") + " FROM dunning WHERE invoice_id IN (" + ids + ") ORDER BY dunning.id", {}},
            {"SELECT " + cols("gigs") + " FROM gigs WHERE id IN (SELECT gig_id FROM invoices WHERE id IN (" + ids + "))",
             {}}};
}

// Gigs always bring their contacts; reminders are fetched only when the flag is set, newest
// days_before first.
std::vector<Query> gig_relations(const std::string& ids, bool reminders)
{
    std::vector<Query> q{{"SELECT " + cols("contacts") + " FROM contacts WHERE id IN (SELECT contact_id FROM gigs WHERE id IN (" +
                              ids + "))", {}}};
    if (reminders)
        q.push_back({"SELECT " + cols("reminders") + " FROM reminders WHERE gig_id IN (" + ids +
                         ") ORDER BY days_before DESC, id", {}});
    return q;
}

// a is taken by value so the result can be built from temporaries without copying the first list
// again.
std::vector<Query> concat(std::vector<Query> a, const std::vector<Query>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lower-cases through QString, the same folding the fold_case SQL function applies to the columns,
// so instr compares both sides folded alike.
std::string folded(const char* text) { return QString::fromUtf8(text).toLower().toStdString(); }

// ---------------------------------------------------------------------------------------------
// The calls

struct Call {
    // The row label in both reports; "/rule" and "/floor" are appended to it as benchmark names.
    std::string name;
    // Runs the controller call and returns how many items it produced.
    std::function<std::size_t()> rule;
    // Builds the floor's statements; it is called once at registration and the statements are
    // reused for every iteration.
    std::function<std::vector<Query>()> floor;
};

// Lets each rule return the item count of whatever container its controller returns.
template <class C> std::size_t size_of(const C& c) { return c.size(); }

// Builds every call with its floor. The date bounds are computed once here from TODAY and reach
// the floor builders through [=] captures.
std::vector<Call> calls()
{
    const std::string today = orm::date_text(TODAY).toStdString();
    const std::string in30 = orm::date_text(TODAY.addDays(30)).toStdString();
    // First and last day of TODAY's month; for March 2026 that is the 1st and the 31st.
    const std::string month_first = orm::date_text(QDate(TODAY.year(), TODAY.month(), 1)).toStdString();
    const std::string month_last = orm::date_text(QDate(TODAY.year(), TODAY.month(), TODAY.daysInMonth())).toStdString();
    // Year bounds are built as text by hand rather than through orm::date_text.
    const std::string year_first = std::to_string(TODAY.year()) + "-01-01";
    const std::string year_last = std::to_string(TODAY.year()) + "-12-31";
    std::vector<Call> list;

    // The contact list and, in a second statement, the tags of every live contact with the owning
    // contact id beside each tag.
    list.push_back({"contacts: all", [] { return size_of(cc::get_all_contacts(profile_id)); }, [] {
        return std::vector<Query>{
            {"SELECT " + cols("contacts") + " FROM contacts WHERE contacts.profile_id = ? AND contacts.deleted_at IS NULL"
                 " ORDER BY contacts.name, contacts.id", {profile_id}},
            {"SELECT " + cols("tags") + ", contact_tags.contact_id FROM tags JOIN contact_tags ON contact_tags.tag_id = tags.id"
                 " WHERE contact_tags.contact_id IN (" + live_contacts() + ") ORDER BY tags.name, tags.id", {}}};
    }});
    // The floor for the full gig list also loads each gig's contact and reminders.
    list.push_back({"gigs: all", [] { return size_of(gc::get_all_gigs(profile_id)); }, [] {
        return concat({{"SELECT " + cols("gigs") + " FROM gigs WHERE profile_id = ? AND deleted_at IS NULL ORDER BY date, id",
                        {profile_id}}},
                      gig_relations(live_gigs(), true));
    }});
    list.push_back({"gigs: month", [] { return size_of(gc::get_gigs_for_month(profile_id, TODAY.year(), TODAY.month())); },
                    [=] {
                        // The same WHERE serves the rows and, as "SELECT id" + where, the id set
                        // for the relations, so both select the same gigs.
                        const std::string where = " FROM gigs WHERE profile_id = " + p() +
                                                  " AND deleted_at IS NULL AND date >= '" + month_first +
                                                  "' AND date <= '" + month_last + "'";
                        return concat({{"SELECT " + cols("gigs") + where + " ORDER BY date, id", {}}},
                                      gig_relations("SELECT id" + where, false));
                    }});
    // A fixed contact id; its floor reads the gigs alone, with no relations.
    list.push_back({"gigs: of one contact", [] { return size_of(gc::get_gigs_for_contact(7)); }, [] {
        return std::vector<Query>{{"SELECT " + cols("gigs") +
                                       " FROM gigs WHERE contact_id = 7 AND deleted_at IS NULL ORDER BY date DESC, id DESC",
                                   {}}};
    }});
    // The three statuses in the floor stand for the gigs the rule counts as needing action.
    list.push_back({"gigs: needing action", [] { return size_of(gc::get_gigs_needing_action(profile_id)); }, [] {
        const std::string where = " FROM gigs WHERE profile_id = " + p() +
                                  " AND deleted_at IS NULL AND status IN ('INQUIRY', 'OFFER_SENT', 'CONFIRMED')";
        return concat({{"SELECT " + cols("gigs") + where + " ORDER BY date, id", {}}}, gig_relations("SELECT id" + where, false));
    }});
    // A fixed gig id; the rule counts 1 if the gig is found and 0 otherwise.
    list.push_back({"gig: detail", [] { return std::size_t(gc::get_gig(42) ? 1 : 0); }, [] {
        return concat({{"SELECT " + cols("gigs") + " FROM gigs WHERE id = 42 AND deleted_at IS NULL", {}}},
                      gig_relations("42", true));
    }});
    // Newest invoices first, with the five relations of the whole live set.
    list.push_back({"invoices: all", [] { return size_of(fc::get_all_invoices(profile_id)); }, [] {
        return concat({{"SELECT " + cols("invoices") + invoice_scope() + " ORDER BY invoices.date DESC, invoices.id DESC", {}}},
                      invoice_relations(profile_invoices()));
    }});
    list.push_back({"invoice: detail", [] { return std::size_t(fc::get_invoice(42) ? 1 : 0); }, [] {
        return concat({{"SELECT " + cols("invoices") + " FROM invoices WHERE invoices.id = 42", {}}}, invoice_relations("42"));
    }});
    // Offers bring their contacts, items and gigs, all scoped by the same offer id subquery.
    list.push_back({"offers: all", [] { return size_of(fc::get_all_offers(profile_id)); }, [] {
        const std::string ids = "SELECT offers.id" + offer_scope();
        return std::vector<Query>{
            {"SELECT " + cols("offers") + offer_scope() + " ORDER BY offers.date DESC, offers.id DESC", {}},
            {"SELECT " + cols("contacts") + " FROM contacts WHERE id IN (SELECT contact_id FROM offers WHERE id IN (" + ids + "))", {}},
            {"SELECT " + cols("offer_items") + " FROM offer_items WHERE offer_id IN (" + ids +
                 ") ORDER BY offer_items.position, offer_items.id", {}},
            {"SELECT " + cols("gigs") + " FROM gigs WHERE id IN (SELECT gig_id FROM offers WHERE id IN (" + ids + "))", {}}};
    }});
    // The rule's count is the length of its overdue list. The floor computes the four figures in
    // one pass with total(), which yields 0.0 rather than NULL when nothing matches, then loads
    // the overdue invoices with their contacts and payments.
    list.push_back({"finance: key figures", [] { return fc::get_finance_kpis(profile_id).overdue_list.size(); }, [=] {
        const std::string overdue = "SELECT invoices.id" + invoice_scope() +
                                    " AND invoices.status IN ('SENT', 'PARTIAL', 'OVERDUE') AND invoices.due_date < '" + today + "'";
        return std::vector<Query>{
            {"SELECT total(CASE WHEN status = 'PAID' AND date >= '" + year_first + "' AND date <= '" + year_last +
                 "' THEN amount_gross END), total(CASE WHEN status IN ('SENT', 'PARTIAL', 'OVERDUE') THEN amount_gross END),"
                 " total(CASE WHEN status = 'PAID' AND paid_date >= '" + month_first + "' AND paid_date <= '" + month_last +
                 "' THEN amount_gross END), count(CASE WHEN status = 'OVERDUE' THEN 1 END) FROM (SELECT invoices.*" +
                 invoice_scope() + " ORDER BY invoices.id)", {}},
            {"SELECT " + cols("invoices") + " FROM invoices WHERE id IN (" + overdue + ") ORDER BY id", {}},
            {"SELECT " + cols("contacts") + " FROM contacts WHERE id IN (SELECT contact_id FROM invoices WHERE id IN (" + overdue + "))", {}},
            {"SELECT " + cols("payments") + " FROM payments WHERE invoice_id IN (" + overdue + ") ORDER BY payments.id", {}}};
    }});
    // Twelve total() columns, one per month of TODAY's year, over paid and partial invoices.
    list.push_back({"finance: revenue by month", [] { return fc::get_revenue_by_month(profile_id, TODAY.year()).size(); }, [=] {
        std::string sums;
        for (int m = 1; m <= 12; ++m) {
            const QDate first(TODAY.year(), m, 1);
            // For m = 2 the range runs from February 1 to first.addMonths(1).addDays(-1), February
            // 28 in 2026; months after the first get a leading comma.
            sums += std::string(m > 1 ? ", " : "") + "total(CASE WHEN date >= '" + orm::date_text(first).toStdString() +
                    "' AND date <= '" + orm::date_text(first.addMonths(1).addDays(-1)).toStdString() +
                    "' THEN amount_gross END)";
        }
        return std::vector<Query>{{"SELECT " + sums + " FROM (SELECT invoices.*" + invoice_scope() +
                                       " ORDER BY invoices.id) WHERE status IN ('PAID', 'PARTIAL') AND date >= '" +
                                       year_first + "' AND date <= '" + year_last + "'", {}}};
    }});
    // Ten statements: the contact count, the gigs of the next 30 days with their contacts, the
    // active reminders with their gigs, contacts with birthdays, open invoices with their
    // contacts, and the year's paid total.
    list.push_back({"dashboard", [] { return dashboard_controller::get_dashboard_data(profile_id).upcoming_gigs.size(); }, [=] {
        const std::string upcoming = " FROM gigs WHERE profile_id = " + p() + " AND deleted_at IS NULL AND date >= '" + today +
                                     "' AND date <= '" + in30 + "' AND status != 'CANCELLED'";
        // Open invoices here include drafts as well as sent, partial and overdue ones.
        const std::string open = invoice_scope() + " AND invoices.status IN ('SENT', 'PARTIAL', 'OVERDUE', 'DRAFT')";
        return std::vector<Query>{
            {"SELECT count(*) FROM contacts WHERE profile_id = " + p() + " AND deleted_at IS NULL", {}},
            {"SELECT " + cols("gigs") + upcoming + " ORDER BY date, id", {}},
            {"SELECT " + cols("contacts") + " FROM contacts WHERE id IN (SELECT contact_id" + upcoming + ")", {}},
            {"SELECT " + cols("reminders") + " FROM reminders JOIN gigs ON gigs.id = reminders.gig_id WHERE gigs.profile_id = " +
                 p() + " AND gigs.deleted_at IS NULL AND reminders.is_active = 1 ORDER BY reminders.id", {}},
            {"SELECT " + cols("gigs") + " FROM gigs WHERE id IN (SELECT gig_id FROM reminders WHERE is_active = 1)", {}},
            {"SELECT " + cols("contacts") + " FROM contacts WHERE profile_id = " + p() +
                 " AND deleted_at IS NULL AND birthday IS NOT NULL ORDER BY id", {}},
            {"SELECT " + cols("invoices") + open + " ORDER BY invoices.due_date IS NOT NULL, invoices.due_date, invoices.id", {}},
            {"SELECT " + cols("contacts") + " FROM contacts WHERE id IN (SELECT invoices.contact_id" + open + ")", {}},
            {"SELECT total(amount_gross) FROM (SELECT invoices.amount_gross" + invoice_scope() +
                 " AND invoices.status = 'PAID' AND invoices.date >= '" + year_first + "' AND invoices.date <= '" + year_last +
                 "' ORDER BY invoices.id)", {}}};
    }});
    // Tracks with no profile are listed for every profile, alongside the profile's own.
    list.push_back({"tracks: all", [] { return size_of(sc::get_all_tracks(profile_id)); }, [] {
        return std::vector<Query>{{"SELECT " + cols("tracks") + " FROM tracks WHERE (profile_id = " + p() +
                                       " OR profile_id IS NULL) AND deleted_at IS NULL ORDER BY artist, title", {}}};
    }});
    // Setlists, their track rows in position order, and the gigs and tracks those rows point to,
    // all scoped by the same id subquery.
    list.push_back({"setlists: all", [] { return size_of(sc::get_all_setlists(profile_id)); }, [] {
        const std::string ids = "SELECT id FROM setlists WHERE (profile_id = " + p() + " OR profile_id IS NULL) AND deleted_at IS NULL";
        return std::vector<Query>{
            {"SELECT " + cols("setlists") + " FROM setlists WHERE (profile_id = " + p() +
                 " OR profile_id IS NULL) AND deleted_at IS NULL ORDER BY created_at DESC, id DESC", {}},
            {"SELECT " + cols("setlist_tracks") + " FROM setlist_tracks WHERE setlist_id IN (" + ids +
                 ") ORDER BY setlist_id, position", {}},
            {"SELECT " + cols("gigs") + " FROM gigs WHERE id IN (SELECT gig_id FROM setlists WHERE id IN (" + ids + "))", {}},
            {"SELECT " + cols("tracks") + " FROM tracks WHERE id IN (SELECT track_id FROM setlist_tracks WHERE setlist_id IN (" +
                 ids + "))", {}}};
    }});
    // Log rows newest first, then only the id and title or name of the gigs and contacts they
    // refer to.
    list.push_back({"activity: rows", [] { return size_of(nc::get_activity_rows(profile_id)); }, [] {
        return std::vector<Query>{
            {"SELECT " + cols("next_action_log") + " FROM next_action_log WHERE profile_id = " + p() +
                 " ORDER BY done_at DESC, id DESC", {}},
            {"SELECT id, title FROM gigs WHERE id IN (SELECT entity_id FROM next_action_log WHERE entity_type = 'gig')", {}},
            {"SELECT id, name FROM contacts WHERE id IN (SELECT entity_id FROM next_action_log WHERE entity_type = 'contact')", {}}};
    }});

    // The global search: its five sources, for one keystroke.
    const char* query = "MÜLLER";
    // Each of the five columns is matched against the same ?1, so one bound value serves the whole
    // OR chain; only the first five contacts are kept, and their tags are read through the same
    // LIMIT 5 subquery.
    list.push_back({"search: contacts", [=] { return size_of(cc::search_contacts(profile_id, QString::fromUtf8(query))); }, [=] {
        std::string like;
        for (const char* c : {"name", "company", "email", "phone", "city"})
            like += std::string(like.empty() ? "" : " OR ") + "contacts." + c + " LIKE '%' || ?1 || '%'";
        const std::string where = " FROM contacts WHERE contacts.profile_id = " + p() + " AND contacts.deleted_at IS NULL AND (" +
                                  like + ")";
        return std::vector<Query>{
            {"SELECT " + cols("contacts") + where + " ORDER BY contacts.name, contacts.id LIMIT 5", {std::string(query)}},
            {"SELECT " + cols("tags") + ", contact_tags.contact_id FROM tags JOIN contact_tags ON contact_tags.tag_id = tags.id"
                 " WHERE contact_tags.contact_id IN (SELECT contacts.id" + where + " ORDER BY contacts.name LIMIT 5)"
                 " ORDER BY tags.name, tags.id", {std::string(query)}}};
    }});
    // The instr tests receive the folded query, while the LIKE searches bind it as typed.
    list.push_back({"search: gigs", [=] { return size_of(gc::search_gigs(profile_id, QString::fromUtf8(query))); }, [=] {
        const std::string where = " FROM gigs WHERE profile_id = " + p() +
                                  " AND deleted_at IS NULL AND (instr(fold_case(title), ?1) > 0 OR instr(fold_case(location_name), ?1) > 0"
                                  " OR instr(fold_case(location_city), ?1) > 0)";
        // Relations are scoped by the same ordered LIMIT 5 subquery as the rows, so they cover
        // exactly the five gigs returned.
        const std::string ids = "SELECT id" + where + " ORDER BY date, id LIMIT 5";
        return std::vector<Query>{{"SELECT " + cols("gigs") + where + " ORDER BY date, id LIMIT 5", {folded(query)}},
                                  {"SELECT " + cols("contacts") + " FROM contacts WHERE id IN (SELECT contact_id FROM gigs WHERE id IN (" +
                                       ids + "))", {folded(query)}},
                                  {"SELECT " + cols("reminders") + " FROM reminders WHERE gig_id IN (" + ids +
                                       ") ORDER BY days_before DESC, id", {folded(query)}}};
    }});
    // The floor starts with the same overdue UPDATE that runs before the invoice search, so both
    // sides pay for the write.
    list.push_back({"search: invoices", [=] { return size_of(fc::search_invoices(profile_id, QString::fromUtf8(query))); }, [=] {
        const std::string where = invoice_scope() +
                                  " AND (instr(fold_case(invoices.invoice_number), ?1) > 0 OR instr(fold_case(contacts.name), ?1) > 0)";
        const std::string ids = "SELECT invoices.id" + where + " ORDER BY invoices.date DESC, invoices.id DESC LIMIT 5";
        std::vector<Query> q{
            {"UPDATE invoices SET status = 'OVERDUE', updated_at = '2026-03-14 10:00:00.000000' WHERE status IN ('SENT', 'PARTIAL')"
                 " AND due_date IS NOT NULL AND due_date < '" + today + "' AND deleted_at IS NULL AND contact_id IN (" +
                 live_contacts() + ")", {}},
            {"SELECT " + cols("invoices") + where + " ORDER BY invoices.date DESC, invoices.id DESC LIMIT 5", {folded(query)}}};
        // r is a copy; each relation gets the folded query appended because its ids subquery
        // contains ?1.
        for (Query r : invoice_relations(ids)) {
            r.params.push_back(folded(query));
            q.push_back(r);
        }
        return q;
    }});
    // Four statements: gigs and contacts filter on their own profile_id, invoices and offers
    // through their contact, each limited to five matches.
    list.push_back({"search: open actions", [=] { return size_of(nc::search_open_actions(profile_id, QString::fromUtf8(query))); }, [=] {
        std::vector<Query> q;
        for (const auto& [table, column] : {std::pair{"gigs", "title"}, std::pair{"contacts", "name"}})
            q.push_back({std::string("SELECT t.id, t.next_action, t.") + column + " FROM " + table + " t WHERE t.profile_id = " + p() +
                             " AND t.deleted_at IS NULL AND t.next_action IS NOT NULL AND t.next_action LIKE '%' || ?1 || '%' ORDER BY t.id LIMIT 5",
                         {std::string(query)}});
        for (const auto& [table, column] : {std::pair{"invoices", "invoice_number"}, std::pair{"offers", "offer_number"}})
            q.push_back({std::string("SELECT t.id, t.next_action, t.") + column + " FROM " + table +
                             " t JOIN contacts c ON c.id = t.contact_id WHERE c.profile_id = " + p() +
                             " AND t.deleted_at IS NULL AND t.next_action IS NOT NULL AND t.next_action LIKE '%' || ?1 || '%' ORDER BY t.id LIMIT 5",
                         {std::string(query)}});
        return q;
    }});
    // A single LIKE over the logged text, newest first, five rows.
    list.push_back({"search: completed steps", [=] { return size_of(nc::search_activity(profile_id, QString::fromUtf8(query))); }, [=] {
        return std::vector<Query>{{"SELECT " + cols("next_action_log") + " FROM next_action_log WHERE profile_id = " + p() +
                                       " AND text LIKE '%' || ?1 || '%' ORDER BY done_at DESC, id DESC LIMIT 5",
                                   {std::string(query)}}};
    }});
    return list;
}

// ---------------------------------------------------------------------------------------------

struct Result {
    // Times in ms; a value stays 0 when no run of that kind was reported.
    double rule_ms = 0, floor_ms = 0;
};
// Filled by the reporter, read by the summary in main.
std::map<std::string, Result> results;
std::vector<std::string> order;

// Prints Google Benchmark's usual table and records each run's time for the summary.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregate rows such as means and medians from repetitions are skipped, so only
            // iteration runs set the times.
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.benchmark_name();
            // CPU time in the unit of the benchmark (ms): steadier than wall time on a shared machine.
            const double ms = run.GetAdjustedCPUTime();
            // Splits a name such as "gigs: all/rule" at its last slash into the call "gigs: all"
            // and the kind "rule"; the call names contain no slash.
            const auto bar = name.rfind('/');
            const std::string call = name.substr(0, bar);
            if (name.substr(bar + 1) == "rule")
                results[call].rule_ms = ms;
            else
                results[call].floor_ms = ms;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    // A value that atoi cannot read gives 0, which multiplies every seeded count to zero.
    int scale = 1;
    std::vector<char*> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        // --scale and its value are consumed here; a trailing --scale without a value and every
        // other option are left for Google Benchmark.
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            scale = std::atoi(argv[++i]);
        else
            args.push_back(argv[i]);
    }
    // mkdtemp replaces the XXXXXX in place, so home points into home_template's buffer, which
    // lives until the end of main.
    std::string home_template = (std::filesystem::temp_directory_path() / "tarvello-bench-XXXXXX").string();
    const char* home = mkdtemp(home_template.data());
    if (!home)
        return 2;
    setenv("HOME", home, 1);
    // With XDG_DATA_HOME unset, an inherited value cannot point the data location outside the new
    // HOME.
    unsetenv("XDG_DATA_HOME");
    // UTC here matches the fixed clock set below in Qt::UTC.
    setenv("TZ", "UTC", 1);

    // Qt sees only the program name, so the benchmark options never reach it; qt_argc must outlive
    // app because QCoreApplication keeps a reference to it.
    int qt_argc = 1;
    QCoreApplication app(qt_argc, argv);
    // Runs after HOME is replaced so the configuration resolves paths inside the temporary home.
    config::init();
    seed::Options options;
    // Five counts grow with the scale; with --scale 10 each becomes ten times its default.
    options.contacts *= scale;
    options.gigs *= scale;
    options.invoices *= scale;
    options.offers *= scale;
    options.tracks *= scale;
    options.today = TODAY;
    QElapsedTimer seeding;
    seeding.start();
    const seed::Counts counts = seed::fill(options);
    std::printf("scale %d: %d contacts, %d gigs, %d invoices, %d offers, %d tracks; seeded in %.1f s\n", scale,
                counts.contacts, counts.gigs, counts.invoices, counts.offers, counts.tracks, seeding.elapsed() / 1000.0);
    // The clock is fixed to 10:00 on TODAY only after seeding, so every rule reads the same "now"
    // as the dates baked into the floor text.
    platform::clock::set_fixed_now(QDateTime(TODAY, QTime(10, 0), Qt::UTC));
    profile_id = contact_controller::get_default_profile_id();
    open_raw();
    // ANALYZE runs through the application's session; its statistics are stored in the database
    // file, which the raw connection reads as well.
    database::db_session([](database::Session& s) { s.exec(QStringLiteral("ANALYZE")); });
    // The floor's searches call fold_case on this connection, so it is registered here; a NULL
    // argument gives NULL, which makes instr yield NULL and the row fail the test.
    sqlite3_create_function_v2(raw, "fold_case", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               [](sqlite3_context* c, int, sqlite3_value** v) {
                                   if (sqlite3_value_type(v[0]) == SQLITE_NULL)
                                       return sqlite3_result_null(c);
                                   // Decodes the UTF-8 value, lower-cases it and re-encodes it,
                                   // the same folding as folded().
                                   const QByteArray folded =
                                       QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v[0])),
                                                         sqlite3_value_bytes(v[0]))
                                           .toLower()
                                           .toUtf8();
                                   // SQLITE_TRANSIENT makes SQLite copy the text, since folded is
                                   // freed when the callback returns.
                                   sqlite3_result_text(c, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
                               },
                               nullptr, nullptr, nullptr);

    // The rule benchmarks hold references into this vector, so it must not grow or shrink once
    // they are registered.
    static std::vector<Call> all = calls();
    for (const Call& call : all) {
        order.push_back(call.name);
        // Each rule also runs once before its floor is built and its benchmarks registered.
        call.rule(); // the first call may mark invoices overdue; later ones find them marked
        benchmark::RegisterBenchmark((call.name + "/rule").c_str(), [&call](benchmark::State& state) {
            for (auto _ : state)
                benchmark::DoNotOptimize(call.rule());
        })->Unit(benchmark::kMillisecond);
        // The floor statements are built once here and copied into the benchmark, so string
        // building is not timed.
        const std::vector<Query> queries = call.floor();
        benchmark::RegisterBenchmark((call.name + "/floor").c_str(), [queries](benchmark::State& state) {
            for (auto _ : state) {
                // A fresh vector per iteration puts the allocation of every row into the floor
                // time.
                std::vector<Row> rows;
                std::size_t n = 0;
                for (const Query& q : queries)
                    n += run_raw(q, rows);
                benchmark::DoNotOptimize(n);
            }
        })->Unit(benchmark::kMillisecond);
    }
    // Initialize reads the Google Benchmark options from the filtered list.
    int bench_argc = int(args.size());
    benchmark::Initialize(&bench_argc, args.data());
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    // The summary is a Markdown table, headed by the scale and the number of online cores.
    std::printf("\nscale %d, %ld cores\n| call | rule ms | floor ms | ratio |\n|---|---:|---:|---:|\n", scale,
                sysconf(_SC_NPROCESSORS_ONLN));
    for (const std::string& name : order) {
        const Result& r = results[name];
        // Calls whose rule run was not reported, such as those a benchmark filter leaves out, get
        // no row.
        if (r.rule_ms == 0)
            continue;
        // Ratio is rule over floor: a rule of 3.0 ms against a floor of 1.5 ms prints 2.00; a
        // missing floor prints 0.
        std::printf("| %s | %.3f | %.3f | %.2f |\n", name.c_str(), r.rule_ms, r.floor_ms,
                    r.floor_ms > 0 ? r.rule_ms / r.floor_ms : 0.0);
    }
    sqlite3_close(raw);
    std::error_code ignored;
    // The error_code form of remove_all reports failure without throwing, and the result is
    // ignored.
    std::filesystem::remove_all(home, ignored);
    return 0;
}
