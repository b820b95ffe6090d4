// Dashboard figures on a small fixture with a fixed "today": the edges of every window, the
// overdue marking and its rollback, and the birthday rule around the turn of the year and
// 29 February.

#include "controllers/contact_controller.h"
#include "controllers/dashboard_controller.h"
#include "controllers/gig_controller.h"
#include "database/engine.h"
#include "database/models.h"
#include "platform/clock.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using database::db_session;
using database::Session;
using namespace models;

namespace cc = contact_controller;
namespace dc = dashboard_controller;
namespace gc = gig_controller;

namespace {

// Reads a literal as UTF-8, so names with umlauts survive.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

/// Fixes the clock at noon of `day` in local time, so that today() is `day` in any zone.
void set_today(const QDate& day)
{
    platform::clock::set_fixed_now(QDateTime(day, QTime(12, 0)));
}

const QDate TODAY(2026, 3, 10);

// One invoice to insert: sent, dated today, no due date, gross 0.0 and not deleted, unless a field
// says otherwise; a gross of nullopt stores a missing amount.
struct InvoiceRow {
    InvoiceStatus status = InvoiceStatus::SENT;
    QDate date = TODAY;
    std::optional<QDate> due;
    std::optional<double> gross = 0.0;
    bool deleted = false;
};

// Every test has the default profile with the contact "Club Kellerwerk", plus a second profile
// with its own contact, so that rows of another profile can be shown to stay out.
class Dashboard : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        set_today(TODAY);
        profile = cc::get_default_profile_id();
        other_profile = db_session([](Session& s) {
            Profile p;
            p.name = S("Andere");
            s.insert(p);
            return p.id;
        });
        contact = cc::create_contact(profile, {{S("name"), S("Club Kellerwerk")}}).id;
        foreign_contact = cc::create_contact(other_profile, {{S("name"), S("Fremd")}}).id;
    }

    // Creates a gig through the controller; owner 0 means the fixture's profile, and the contact
    // is always the fixture's contact. The title carries the date, so no two gigs share one.
    qint64 gig(const QDate& date, const QString& status = S("inquiry"), qint64 owner = 0)
    {
        return gc::create_gig(owner ? owner : profile, {{S("date"), date},
                                                        {S("title"), S("Gig %1").arg(date.toString(Qt::ISODate))},
                                                        {S("status"), status},
                                                        {S("contact_id"), contact}})
            .gig.id;
    }

    // Inserts the invoice directly, so any status and due date can be set; numbers run RE-1, RE-2
    // and so on, and to_contact 0 means the fixture's contact.
    qint64 invoice(const InvoiceRow& row, qint64 to_contact = 0)
    {
        return db_session([&](Session& s) {
            Invoice i;
            i.contact_id = to_contact ? to_contact : contact;
            i.invoice_number = S("RE-%1").arg(++number);
            i.date = row.date;
            i.due_date = row.due;
            i.status = row.status;
            i.amount_gross = row.gross;
            if (row.deleted)
                i.deleted_at = platform::clock::now_utc();
            s.insert(i);
            return i.id;
        });
    }

    // Reads the status from the database, which tells a stored overdue marking apart from one only
    // returned.
    static std::optional<InvoiceStatus> stored_status(qint64 invoice_id)
    {
        return db_session([&](Session& s) { return s.get<Invoice>(invoice_id)->status; });
    }

    qint64 profile = 0, other_profile = 0, contact = 0, foreign_contact = 0;
    int number = 0;
};

// Keeps the row order, so comparisons check order as well as membership.
template <class T> std::vector<qint64> ids_of(const std::vector<T>& rows)
{
    std::vector<qint64> ids;
    for (const T& row : rows)
        ids.push_back(row.id);
    return ids;
}

TEST_F(Dashboard, ContactCountLeavesOutDeletedAndForeignContacts)
{
    cc::create_contact(profile, {{S("name"), S("Zweiter")}});
    cc::soft_delete_contact(cc::create_contact(profile, {{S("name"), S("Weg")}}).id);
    // Two contacts: "Club Kellerwerk" and "Zweiter"; the soft-deleted one is left out, and the
    // other profile counts only "Fremd".
    EXPECT_EQ(dc::get_dashboard_data(profile).contact_count, 2);
    EXPECT_EQ(dc::get_dashboard_data(other_profile).contact_count, 1);
}

TEST_F(Dashboard, UpcomingGigsSpanTodayToThirtyDaysAheadAcrossTheYearEnd)
{
    const QDate today(2026, 12, 15);
    set_today(today);
    // The window includes both ends, day 0 and day 30; day 31, yesterday, cancelled, soft-deleted
    // and foreign gigs are left out, while completed gigs stay in.
    const qint64 first = gig(today);
    const qint64 last = gig(today.addDays(30)); // 14 January of the next year
    gig(today.addDays(31));
    gig(today.addDays(-1));
    gig(today.addDays(1), S("cancelled"));
    const qint64 completed = gig(today.addDays(5), S("completed"));
    gc::soft_delete_gig(gig(today.addDays(2)));
    gig(today.addDays(1), S("inquiry"), other_profile);
    std::vector<qint64> middle;
    for (int day = 6; day <= 12; ++day)
        middle.push_back(gig(today.addDays(day), S("confirmed")));

    const auto data = dc::get_dashboard_data(profile);
    std::vector<qint64> expected{first, completed};
    expected.insert(expected.end(), middle.begin(), middle.end());
    expected.push_back(last);
    // Sorted by date; the two gigs that are left out still leave ten in the list.
    EXPECT_EQ(ids_of(data.upcoming_gigs), expected); // all ten, not just the eight the view lists
    // Each upcoming gig comes back with its contact loaded.
    ASSERT_TRUE(data.upcoming_gigs.front().contact->has_value());
    EXPECT_EQ(data.upcoming_gigs.front().contact->value().name, S("Club Kellerwerk"));
}

TEST_F(Dashboard, RemindersTriggerFromTodayToFourteenDaysAhead)
{
    const qint64 in_ten = gig(TODAY.addDays(10));
    const qint64 tomorrow = gig(TODAY.addDays(1));
    const qint64 in_two = gig(TODAY.addDays(2));
    const qint64 cancelled = gig(TODAY.addDays(20), S("cancelled"));
    const qint64 deleted = gig(TODAY.addDays(3));
    const qint64 foreign = gig(TODAY.addDays(3), S("inquiry"), other_profile);

    // A reminder triggers on the gig date minus its days: 10 − 7 puts it 3 days from today.
    const qint64 three_days = gc::add_reminder(in_ten, S("general"), 7, S("Technik klären")).id;
    const qint64 today_1 = gc::add_reminder(tomorrow, S("soundcheck"), 1, S("Soundcheck")).id;
    // 2 − 5 = −3, a trigger already past, so it is not listed.
    gc::add_reminder(in_two, S("general"), 5, S("vorbei"));                      // triggered 3 days ago
    // It triggers today like the soundcheck reminder (1 − 1 = 0 and 2 − 2 = 0); the expected order
    // puts the one created first ahead.
    const qint64 today_2 = gc::add_reminder(in_two, S("contract"), 2, S("")).id; // same day, read later
    // 20 − 6 = 14 is the last day of the window, while 20 − 5 = 15 falls outside it; reminders on
    // cancelled gigs still count.
    const qint64 last_day = gc::add_reminder(cancelled, S("payment"), 6, S("Anzahlung")).id;
    gc::add_reminder(cancelled, S("payment"), 5, S("zu früh")); // triggers in 15 days
    const qint64 inactive = gc::add_reminder(in_ten, S("general"), 10, S("aus")).id;
    // Switched off in the database, since the controller call here only creates active reminders.
    db_session([&](Session& s) { s.exec(S("UPDATE reminders SET is_active = 0 WHERE id = ?"), {inactive}); });
    gc::add_reminder(deleted, S("general"), 3, S("gelöscht"));
    gc::soft_delete_gig(deleted);
    gc::add_reminder(foreign, S("general"), 3, S("fremd"));

    const auto reminders = dc::get_dashboard_data(profile).active_reminders;
    // Left out are the past, too early, inactive, deleted-gig and foreign reminders.
    ASSERT_EQ(reminders.size(), 4u);
    const std::vector<std::pair<QDate, qint64>> expected{
        {TODAY, today_1}, {TODAY, today_2}, {TODAY.addDays(3), three_days}, {TODAY.addDays(14), last_day}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(reminders[i].first, expected[i].first) << i;
        EXPECT_EQ(reminders[i].second.id, expected[i].second) << i;
    }
    // The reminder comes back with its gig loaded, including the status.
    EXPECT_EQ(reminders[3].second.gig->id, cancelled);
    EXPECT_EQ(reminders[3].second.gig->status, GigStatus::CANCELLED);
}

TEST_F(Dashboard, BirthdaysOfTheNextThirtyDays)
{
    struct Case {
        const char* name;
        QDate today;
        QDate birthday;
        std::optional<int> days; // no value: not listed
    };
    // A 29 February birthday falls on 28 February in common years: from 20 February 2025 that is 8
    // days, and from 1 March 2025 the next one is out of range.
    const std::vector<Case> cases{
        {"today", QDate(2026, 3, 10), QDate(1990, 3, 10), 0},
        {"yesterday", QDate(2026, 3, 10), QDate(1990, 3, 9), std::nullopt},
        {"in 30 days", QDate(2026, 3, 10), QDate(1990, 4, 9), 30},
        {"in 31 days", QDate(2026, 3, 10), QDate(1990, 4, 10), std::nullopt},
        {"December to January", QDate(2026, 12, 20), QDate(1985, 1, 5), 16},
        {"New Year's Eve to New Year", QDate(2026, 12, 31), QDate(1985, 1, 1), 1},
        {"last day of the year", QDate(2026, 12, 1), QDate(1985, 12, 31), 30},
        {"29 Feb from 20 Feb 2025", QDate(2025, 2, 20), QDate(2000, 2, 29), 8},
        {"29 Feb on 28 Feb 2025", QDate(2025, 2, 28), QDate(2000, 2, 29), 0},
        {"29 Feb from 1 Mar 2025", QDate(2025, 3, 1), QDate(2000, 2, 29), std::nullopt},
        {"29 Feb from 1 Feb 2027", QDate(2027, 2, 1), QDate(2000, 2, 29), 27},
        {"29 Feb from 20 Feb 2028", QDate(2028, 2, 20), QDate(2000, 2, 29), 9},
        {"29 Feb from 28 Feb 2028", QDate(2028, 2, 28), QDate(2000, 2, 29), 1},
        {"29 Feb on 29 Feb 2028", QDate(2028, 2, 29), QDate(2000, 2, 29), 0},
        {"29 Feb from 1 Mar 2028", QDate(2028, 3, 1), QDate(2000, 2, 29), std::nullopt},
    };
    // All contacts exist before any case runs, so each case looks up only its own id among every
    // listed birthday.
    std::vector<qint64> ids;
    for (const Case& c : cases)
        ids.push_back(cc::create_contact(profile, {{S("name"), S(c.name)}, {S("birthday"), c.birthday}}).id);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        set_today(c.today);
        const auto birthdays = dc::get_dashboard_data(profile).birthdays;
        const auto found = std::find_if(birthdays.begin(), birthdays.end(),
                                        [&](const auto& entry) { return entry.second.id == ids[i]; });
        if (!c.days) {
            EXPECT_EQ(found, birthdays.end()) << c.name;
            continue;
        }
        ASSERT_NE(found, birthdays.end()) << c.name;
        EXPECT_EQ(found->first, *c.days) << c.name;
    }
    // The day before is a whole year away, not negative.
    EXPECT_EQ(dc::_next_birthday(QDate(1990, 3, 9), QDate(2026, 3, 10)), QDate(2027, 3, 9));
    EXPECT_EQ(dc::_next_birthday(QDate(1992, 3, 9), QDate(2027, 3, 10)), QDate(2028, 3, 9));
}

TEST_F(Dashboard, BirthdaysSoonestFirstAndOnlyTheProfilesLiveContacts)
{
    const auto person = [&](const char* name, const QDate& birthday, qint64 owner) {
        return cc::create_contact(owner, {{S("name"), S(name)}, {S("birthday"), birthday}}).id;
    };
    // Two contacts share a distance of 5 days; they are named and created in the same order, so
    // this test does not show which of the two decides their order.
    const qint64 five_a = person("A", QDate(1980, 3, 15), profile);
    const qint64 today = person("B", QDate(1981, 3, 10), profile);
    const qint64 five_b = person("C", QDate(1982, 3, 15), profile);
    const qint64 twelve = person("D", QDate(1983, 3, 22), profile);
    cc::soft_delete_contact(person("E", QDate(1984, 3, 10), profile));
    person("F", QDate(1985, 3, 10), other_profile);

    const auto birthdays = dc::get_dashboard_data(profile).birthdays;
    std::vector<std::pair<int, qint64>> got;
    for (const auto& [days, c] : birthdays)
        got.emplace_back(days, c.id);
    const std::vector<std::pair<int, qint64>> expected{{0, today}, {5, five_a}, {5, five_b}, {12, twelve}};
    EXPECT_EQ(got, expected);
}

TEST_F(Dashboard, OpenInvoicesAreMarkedOverdueAndTotalledWithoutDrafts)
{
    using St = InvoiceStatus;
    const QDate yesterday = TODAY.addDays(-1);
    // The expected order puts the invoice with no due date first, then sorts by due date;
    // sent_late and draft_late share a due date and keep their insertion order.
    const qint64 no_due = invoice({St::SENT, TODAY, std::nullopt, 100.0});
    const qint64 draft = invoice({St::DRAFT, TODAY, QDate(2026, 3, 1), 1000.0});
    const qint64 partial = invoice({St::PARTIAL, TODAY, QDate(2026, 3, 8), 300.0});
    const qint64 sent_late = invoice({St::SENT, TODAY, yesterday, 200.0});
    const qint64 due_today = invoice({St::SENT, TODAY, TODAY, 50.25});
    const qint64 overdue = invoice({St::OVERDUE, TODAY, QDate(2026, 3, 17), std::nullopt});
    const qint64 draft_late = invoice({St::DRAFT, TODAY, yesterday, 7.0});
    invoice({St::PAID, TODAY, yesterday, 5000.0});
    invoice({St::CANCELLED, TODAY, yesterday, 5000.0});
    const qint64 deleted = invoice({St::SENT, TODAY, yesterday, 5000.0, true});
    const qint64 foreign = invoice({St::SENT, TODAY, yesterday, 5000.0}, foreign_contact);

    const auto data = dc::get_dashboard_data(profile);
    EXPECT_EQ(ids_of(data.open_invoices),
              (std::vector<qint64>{no_due, draft, partial, sent_late, draft_late, due_today, overdue}));
    std::map<qint64, St> returned;
    for (const Invoice& i : data.open_invoices) {
        returned[i.id] = *i.status;
        EXPECT_EQ(i.contact->name, S("Club Kellerwerk"));
    }
    // Sent and partial invoices whose due date is before today turn overdue; due today does not,
    // and drafts never do.
    EXPECT_EQ(returned[partial], St::OVERDUE);
    EXPECT_EQ(returned[sent_late], St::OVERDUE);
    EXPECT_EQ(returned[due_today], St::SENT);
    EXPECT_EQ(returned[draft_late], St::DRAFT);
    EXPECT_EQ(returned[no_due], St::SENT);

    // The marking is written back to the database, not only returned.
    EXPECT_EQ(stored_status(partial), St::OVERDUE);
    EXPECT_EQ(stored_status(sent_late), St::OVERDUE);
    EXPECT_EQ(stored_status(due_today), St::SENT);
    EXPECT_EQ(stored_status(draft_late), St::DRAFT);
    // Deleted and foreign invoices are neither listed nor marked.
    EXPECT_EQ(stored_status(deleted), St::SENT);
    EXPECT_EQ(stored_status(foreign), St::SENT);

    // Drafts (1000 and 7) are left out, and the overdue invoice without an amount adds nothing:
    // 100 + 300 + 200 + 50.25 = 650.25.
    EXPECT_DOUBLE_EQ(data.open_total, 100.0 + 300.0 + 200.0 + 50.25);
}

TEST_F(Dashboard, AFailingCallStoresNoOverdueMarking)
{
    const qint64 sent_late = invoice({InvoiceStatus::SENT, TODAY, TODAY.addDays(-1), 200.0});
    // A contact whose stored stamp cannot be read fails the open invoices' contacts, which are
    // read after the marking.
    db_session([&](Session& s) {
        // The broken created_at makes loading the contacts fail after the marking, which shows
        // that the marking is undone.
        s.exec(S("UPDATE contacts SET created_at = 'kaputt' WHERE id = (SELECT contact_id FROM invoices WHERE id = ?)"),
               {sent_late});
    });

    EXPECT_ANY_THROW(dc::get_dashboard_data(profile));
    // The failed call left the status as stored.
    EXPECT_EQ(stored_status(sent_late), InvoiceStatus::SENT);
}

TEST_F(Dashboard, RevenueOfTheYearCountsPaidInvoicesByTheirInvoiceDate)
{
    using St = InvoiceStatus;
    set_today(QDate(2026, 1, 15));
    // It was paid in January 2026 but dated 2025, so it counts for neither year shown here.
    const qint64 last_december = invoice({St::PAID, QDate(2025, 12, 31), std::nullopt, 1000.0});
    db_session(
        [&](Session& s) { s.exec(S("UPDATE invoices SET paid_date = '2026-01-05' WHERE id = ?"), {last_december}); });
    invoice({St::PAID, QDate(2026, 1, 1), std::nullopt, 100.0});
    invoice({St::PAID, QDate(2026, 12, 31), std::nullopt, 0.5});
    invoice({St::PAID, QDate(2026, 6, 1), std::nullopt, std::nullopt});
    invoice({St::PAID, QDate(2027, 1, 1), std::nullopt, 1000.0});
    invoice({St::SENT, QDate(2026, 1, 2), std::nullopt, 1000.0});
    invoice({St::PARTIAL, QDate(2026, 1, 2), std::nullopt, 1000.0});
    invoice({St::PAID, QDate(2026, 1, 2), std::nullopt, 1000.0, true});
    invoice({St::PAID, QDate(2026, 1, 2), std::nullopt, 1000.0}, foreign_contact);

    // Only 100 and 0.5 count: the amount that is missing adds nothing, and 2027, unpaid, deleted
    // and foreign invoices are left out.
    EXPECT_EQ(dc::get_dashboard_data(profile).ytd_revenue, 100.5);
}

TEST_F(Dashboard, LastBackupIsTheNewestByCreationTime)
{
    // With no backup records the result is empty.
    EXPECT_FALSE(dc::get_last_backup().has_value());
    const auto add = [](const char* name, const QDateTime& created) {
        db_session([&](Session& s) {
            BackupRecord r;
            r.filename = S(name);
            r.filepath = S("/tmp/") + S(name);
            r.created_at = created;
            s.insert(r);
        });
    };
    add("a.zip", QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC));
    add("b.zip", QDateTime(QDate(2026, 3, 5), QTime(8, 0), Qt::UTC));
    add("c.zip", QDateTime(QDate(2026, 3, 3), QTime(8, 0), Qt::UTC));
    // The newest by created_at wins even though it was inserted second.
    EXPECT_EQ(dc::get_last_backup()->filename, S("b.zip"));
}

} // namespace
