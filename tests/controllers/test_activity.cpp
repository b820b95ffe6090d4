// The reading side of the next-action log: activity rows by kind and period with their
// references, recent activity, and the two searches of the global search. The process runs in
// Europe/Berlin so that local days and UTC stamps differ by one or two hours.

#include "controllers/contact_controller.h"
#include "controllers/finance_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/next_action_controller.h"
#include "database/engine.h"
#include "database/models.h"
#include "platform/clock.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <algorithm>
#include <ctime>

using database::db_session;
using database::Session;
using namespace models;

namespace cc = contact_controller;
namespace fc = finance_controller;
namespace gc = gig_controller;
namespace na = next_action_controller;

namespace {

// Turns a UTF-8 literal into a QString, so texts with umlauts compare equal to what the
// controllers store.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds an instant in UTC from calendar fields, so stamps given to log() do not depend on the
// process zone; ms lets the period cases sit a fraction of a second before a day boundary.
QDateTime utc(int y, int m, int d, int h, int min, int sec = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, sec, ms), Qt::UTC);
}

class Activity : public testing_support::DatabaseTest {
  protected:
    // Sets the zone first, then lets the base fixture prepare the database, pins now to 15 April
    // 2026 10:00 UTC, and creates a second profile plus one contact in each profile, so that
    // visibility across profiles can be checked.
    void SetUp() override
    {
        // Before anything reads the time: the C library and Qt read the zone from TZ.
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library reread TZ; without it, local-day conversions could still use
        // the zone the process started with.
        tzset();
        DatabaseTest::SetUp();
        platform::clock::set_fixed_now(utc(2026, 4, 15, 10, 0));
        profile = cc::get_default_profile_id();
        // The second profile is inserted directly rather than through a controller, and its id is
        // read back from the row after the insert.
        other_profile = db_session([](Session& s) {
            Profile p;
            p.name = S("Andere");
            s.insert(p);
            return p.id;
        });
        contact = cc::create_contact(profile, {{S("name"), S("Club Kellerwerk")}}).id;
        foreign_contact = cc::create_contact(other_profile, {{S("name"), S("Fremd")}}).id;
    }

    /// A log row written as the completing operations write it, with a chosen stamp.
    static void log(std::optional<qint64> profile_id, const char* kind, qint64 id, const QString& text,
                    const QDateTime& done_at, std::optional<QDate> action_date = std::nullopt)
    {
        // Goes around the controllers so done_at can be any instant; an empty profile_id models a
        // row that belongs to no profile, which the reads below are expected to leave out.
        db_session([&](Session& s) {
            NextActionLog row;
            row.profile_id = profile_id;
            row.entity_type = S(kind);
            row.entity_id = id;
            row.text = text;
            row.action_date = action_date;
            row.done_at = done_at;
            s.insert(row);
        });
    }

    // Creates a gig dated 1 May 2026 in the fixture profile, or in owner when that is non-zero,
    // and sets an open next action only when action is non-empty.
    qint64 gig(const QString& title, const QString& action = {}, qint64 owner = 0)
    {
        const qint64 id =
            gc::create_gig(owner ? owner : profile, {{S("date"), QDate(2026, 5, 1)}, {S("title"), title}}).gig.id;
        if (!action.isEmpty())
            gc::set_next_action(id, action);
        return id;
    }

    qint64 person(const QString& name, const QString& action = {}, qint64 owner = 0)
    {
        const qint64 id = cc::create_contact(owner ? owner : profile, {{S("name"), name}}).id;
        if (!action.isEmpty())
            cc::set_next_action(id, action);
        return id;
    }

    // Creates an invoice for the fixture contact, or for to_contact when that is non-zero; unlike
    // gig and person, it always sets the next action.
    qint64 invoice(const QString& action, qint64 to_contact = 0)
    {
        const auto created = fc::create_invoice(profile, {{S("contact_id"), to_contact ? to_contact : contact}}, {});
        fc::set_invoice_next_action(created.id, action);
        return created.id;
    }

    qint64 offer(const QString& action)
    {
        const auto created = fc::create_offer(profile, {{S("contact_id"), contact}}, {});
        fc::set_offer_next_action(created.id, action);
        return created.id;
    }

    // Filled in by SetUp; they are 0 only before it runs.
    qint64 profile = 0, other_profile = 0, contact = 0, foreign_contact = 0;
};

// Sorts the texts so the period cases compare sets, whatever order get_activity_rows returns.
std::vector<QString> sorted_texts(const std::vector<na::ActivityRow>& rows)
{
    std::vector<QString> texts;
    for (const auto& row : rows)
        texts.push_back(row.text);
    std::sort(texts.begin(), texts.end());
    return texts;
}

using Hit = std::pair<QString, qint64>;

// Keeps the order of the hits, because the open-action tests assert the kind order and not only
// membership.
std::vector<Hit> kinds_and_ids(const std::vector<na::SearchHit>& hits)
{
    std::vector<Hit> result;
    for (const auto& hit : hits)
        result.emplace_back(hit.entity_type, hit.entity_id);
    return result;
}

// Each period bound is a whole local day in Berlin: March starts at 28 February 23:00 UTC in
// winter time, and April at 31 March 22:00 UTC in summer time.
TEST_F(Activity, PeriodBoundsAreLocalCalendarDays)
{
    // The zone is in effect: summer time from 29 March 2026, winter time before.
    ASSERT_EQ(QDateTime(QDate(2026, 3, 31), QTime(23, 30)).toUTC(), utc(2026, 3, 31, 21, 30));
    // 1 March 00:00 in Berlin is 23:00 UTC on the day before, one hour back in winter time; the
    // assertion above shows two hours back at the end of March.
    ASSERT_EQ(QDateTime(QDate(2026, 3, 1), QTime(0, 0)).toUTC(), utc(2026, 2, 28, 23, 0));

    // The stamps straddle local day starts: 22:00 UTC on 31 March is already 1 April in Berlin,
    // and 23:00 UTC on 28 February is already 1 March.
    log(profile, "gig", 1, S("31.03. 23:30"), utc(2026, 3, 31, 21, 30));
    log(profile, "gig", 1, S("01.04. 00:00"), utc(2026, 3, 31, 22, 0));
    log(profile, "gig", 1, S("01.03. 00:00"), utc(2026, 2, 28, 23, 0));
    // Half a second before local 1 March, this row belongs to the 28 February day and must stay
    // out of March.
    log(profile, "gig", 1, S("28.02. 23:59:59.5"), utc(2026, 2, 28, 22, 59, 59, 500));
    log(profile, "gig", 1, S("28.02. 00:00"), utc(2026, 2, 27, 23, 0));
    // One millisecond before local 28 February, so only the open-ended "up to" case picks it up,
    // not the single-day February case.
    log(profile, "gig", 1, S("27.02. 23:59:59.999"), utc(2026, 2, 27, 22, 59, 59, 999));
    // A stamp stored without fraction digits, exactly at the start of 1 April.
    log(profile, "gig", 1, S("01.04. 00:00 short"), utc(2026, 1, 1, 0, 0));
    db_session([](Session& s) {
        // The stamp is rewritten as text without fraction digits. As a string it sorts before the
        // same instant written with fractions, yet the April case still expects it inside April.
        s.exec(S("UPDATE next_action_log SET done_at = '2026-03-31 22:00:00' WHERE text = '01.04. 00:00 short'"));
    });

    struct Case {
        const char* name;
        std::optional<QDate> from, to;
        std::vector<const char*> texts;
    };
    // An empty from or to leaves that side open, and both bounds take whole days. For example, 28
    // to 28 February covers 27 February 23:00 UTC up to, but not including, 28 February 23:00 UTC.
    const std::vector<Case> cases{
        {"March", QDate(2026, 3, 1), QDate(2026, 3, 31), {"01.03. 00:00", "31.03. 23:30"}},
        {"last day of February", QDate(2026, 2, 28), QDate(2026, 2, 28), {"28.02. 00:00", "28.02. 23:59:59.5"}},
        {"April", QDate(2026, 4, 1), QDate(2026, 4, 30), {"01.04. 00:00", "01.04. 00:00 short"}},
        {"from 1 March on",
         QDate(2026, 3, 1),
         std::nullopt,
         {"01.03. 00:00", "01.04. 00:00", "01.04. 00:00 short", "31.03. 23:30"}},
        {"up to 28 February",
         std::nullopt,
         QDate(2026, 2, 28),
         {"27.02. 23:59:59.999", "28.02. 00:00", "28.02. 23:59:59.5"}},
    };
    for (const Case& c : cases) {
        std::vector<QString> expected;
        for (const char* text : c.texts)
            expected.push_back(S(text));
        std::sort(expected.begin(), expected.end());
        // std::nullopt as the kind means rows of every kind.
        EXPECT_EQ(sorted_texts(na::get_activity_rows(profile, std::nullopt, c.from, c.to)), expected) << c.name;
    }
    // Without any filter, all seven rows of the profile come back.
    EXPECT_EQ(na::get_activity_rows(profile).size(), 7u);
}

TEST_F(Activity, RowsCarryTheirReferencesNewestFirst)
{
    const qint64 fest = gig(S("Sommerfest"));
    // An empty title resolves to the generic "Gig" rather than to an empty string.
    const qint64 untitled = gig(S(""));
    const qint64 gone = person(S("Bar Süd"));
    // The contact is soft-deleted before logging, and its log row still resolves to its name.
    cc::soft_delete_contact(gone);
    const qint64 inv = invoice(S("mahnen"));
    const qint64 off = offer(S("nachfassen"));
    const QString invoice_number = fc::get_invoice(inv)->invoice_number;
    const QString offer_number = fc::get_offer(off)->offer_number;

    const QDate due(2026, 4, 1);
    log(profile, "gig", fest, S("Vertrag schicken"), utc(2026, 4, 10, 9, 0), due);
    log(profile, "gig", untitled, S("Titel klären"), utc(2026, 4, 10, 8, 0));
    log(profile, "contact", gone, S("anrufen"), utc(2026, 4, 9, 8, 0));
    log(profile, "invoice", inv, S("mahnen"), utc(2026, 4, 8, 8, 0));
    log(profile, "offer", off, S("nachfassen"), utc(2026, 4, 7, 8, 0));
    // The id 9999 and the kind "task" point at nothing the resolver knows, so both fall back to
    // "#" followed by the id.
    log(profile, "gig", 9999, S("verschwunden"), utc(2026, 4, 6, 8, 0));
    log(profile, "task", 7, S("fremde Art"), utc(2026, 4, 5, 8, 0));
    // These two rows carry the newest stamps, but as profile-less and other-profile rows they must
    // not appear.
    log(std::nullopt, "invoice", inv, S("ohne Profil"), utc(2026, 4, 11, 8, 0));
    log(other_profile, "gig", fest, S("anderes Profil"), utc(2026, 4, 11, 8, 0));

    // An empty kind string also means every kind; rows come back newest done_at first, which is
    // why the expected list follows the stamps.
    const auto rows = na::get_activity_rows(profile, S(""));
    struct Expected {
        const char* kind;
        qint64 id;
        QString ref;
    };
    const std::vector<Expected> expected{
        {"gig", fest, S("Sommerfest")},
        {"gig", untitled, S("Gig")},
        {"contact", gone, S("Bar Süd")},
        {"invoice", inv, invoice_number},
        {"offer", off, offer_number},
        {"gig", 9999, S("#9999")},
        {"task", 7, S("#7")},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].entity_type, S(expected[i].kind)) << i;
        EXPECT_EQ(rows[i].entity_id, expected[i].id) << i;
        EXPECT_EQ(rows[i].ref, expected[i].ref) << i;
        // One-by-one resolution gives the same text as the batch.
        EXPECT_EQ(db_session([&](Session& s) { return na::_resolve_ref(s, S(expected[i].kind), expected[i].id); }),
                  expected[i].ref)
            << i;
    }
    EXPECT_EQ(rows[0].text, S("Vertrag schicken"));
    EXPECT_EQ(rows[0].done_at, utc(2026, 4, 10, 9, 0));
    EXPECT_EQ(rows[0].action_date, due);
    // A row logged without an action date carries none.
    EXPECT_FALSE(rows[1].action_date.has_value());
    // Keeps the invoice expectation from passing trivially on two empty numbers.
    EXPECT_FALSE(invoice_number.isEmpty());

    // A kind filter keeps only that kind; even an unknown kind such as "task" filters and
    // resolves.
    const auto invoices = na::get_activity_rows(profile, S("invoice"));
    ASSERT_EQ(invoices.size(), 1u);
    EXPECT_EQ(invoices[0].text, S("mahnen"));
    const auto other_kind = na::get_activity_rows(profile, S("task"));
    ASSERT_EQ(other_kind.size(), 1u);
    EXPECT_EQ(other_kind[0].ref, S("#7"));
}

TEST_F(Activity, RecentActivityIsTheProfilesNewestRows)
{
    log(profile, "gig", 1, S("eins"), utc(2026, 4, 1, 8, 0));
    log(profile, "gig", 1, S("drei"), utc(2026, 4, 3, 8, 0));
    log(profile, "gig", 1, S("zwei"), utc(2026, 4, 2, 8, 0));
    log(std::nullopt, "invoice", 1, S("ohne Profil"), utc(2026, 4, 9, 8, 0));
    log(other_profile, "gig", 1, S("fremd"), utc(2026, 4, 9, 8, 0));

    // Limit 2 takes the two newest of the profile's three rows; the newer foreign and profile-less
    // rows are skipped rather than counted against the limit.
    const auto recent = na::get_recent_activity(profile, 2);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].text, S("drei"));
    EXPECT_EQ(recent[1].text, S("zwei"));
    // The default limit is at least three.
    EXPECT_EQ(na::get_recent_activity(profile).size(), 3u);
}

TEST_F(Activity, LogSearchFoldsAsciiCaseAndTreatsPatternCharactersAsWildcards)
{
    const qint64 fest = gig(S("Sommerfest"));
    log(profile, "gig", fest, S("Vertrag schicken"), utc(2026, 4, 1, 8, 0));
    log(profile, "gig", fest, S("VERTRAG prüfen"), utc(2026, 4, 2, 8, 0));
    log(profile, "contact", contact, S("Ändern der Gage"), utc(2026, 4, 3, 8, 0));
    log(profile, "invoice", 4242, S("Rechnung 50 % Anzahlung"), utc(2026, 4, 4, 8, 0));
    log(profile, "gig", fest, S("Rider-v2 senden"), utc(2026, 4, 5, 8, 0));
    log(other_profile, "gig", fest, S("Vertrag fremd"), utc(2026, 4, 6, 8, 0));
    log(std::nullopt, "gig", fest, S("Vertrag ohne Profil"), utc(2026, 4, 6, 8, 0));

    // Collects hit texts in result order, with a default limit of 5.
    const auto texts = [&](const char* query, int limit = 5) {
        std::vector<QString> result;
        for (const auto& hit : na::search_activity(profile, S(query), limit))
            result.push_back(hit.text);
        return result;
    };
    using Texts = std::vector<QString>;
    // Surrounding spaces are trimmed, and both case forms match, newest first.
    EXPECT_EQ(texts(" vertrag "), (Texts{S("VERTRAG prüfen"), S("Vertrag schicken")}));
    // With limit 1, only the newest match, the one from 2 April, is kept.
    EXPECT_EQ(texts("vertrag", 1), (Texts{S("VERTRAG prüfen")}));
    EXPECT_EQ(texts("ändern"), Texts{}); // only A–Z fold
    EXPECT_EQ(texts("Ändern"), (Texts{S("Ändern der Gage")}));
    // "_" matches any single character, here the hyphen.
    EXPECT_EQ(texts("rider_v2"), (Texts{S("Rider-v2 senden")}));
    // "%" matches any run of characters, here " 50 % ".
    EXPECT_EQ(texts("rechnung%anzahlung"), (Texts{S("Rechnung 50 % Anzahlung")}));
    // A blank or empty query returns nothing rather than every row.
    EXPECT_EQ(texts("   "), Texts{});
    EXPECT_EQ(texts(""), Texts{});

    // "a" matches four of the profile's texts, all but "Rider-v2 senden", newest first. The
    // invoice row resolves to "#4242" because no invoice has that id, and the contact row resolves
    // to the fixture contact's name.
    const auto hits = na::search_activity(profile, S("a"));
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].ref, S("#4242"));
    EXPECT_EQ(hits[1].ref, S("Club Kellerwerk"));
    EXPECT_EQ(hits[1].entity_type, S("contact"));
    EXPECT_EQ(hits[1].entity_id, contact);
    EXPECT_EQ(hits[2].ref, S("Sommerfest"));
}

// Eight open actions match, but the default limit yields five, all taken from gigs before any
// contact is reached.
TEST_F(Activity, OpenActionSearchFillsTheLimitWithGigsFirst)
{
    for (int i = 0; i < 6; ++i)
        gig(S("Gig %1").arg(i), S("Technik klären"));
    person(S("Anna"), S("Technik anfragen"));
    person(S("Ben"), S("Technik anfragen"));

    const auto hits = na::search_open_actions(profile, S("technik"));
    ASSERT_EQ(hits.size(), 5u);
    for (const auto& hit : hits)
        EXPECT_EQ(hit.entity_type, S("gig"));
}

TEST_F(Activity, OpenActionSearchJoinsTheKindsInFixedOrderUpToTheLimit)
{
    // Created in reverse kind order: the result still follows gigs, contacts, invoices, offers.
    offer(S("Angebot nachfassen"));
    const qint64 invoice_a = invoice(S("nachfassen wegen Zahlung"));
    const qint64 invoice_b = invoice(S("nachfassen"));
    const qint64 anna = person(S("Anna"), S("nachfassen"));
    const qint64 ben = person(S("Ben"), S("Nachfassen am Montag"));
    // Matching ignores ASCII case, so "NACHFASSEN" and "Nachfassen am Montag" both count.
    const qint64 one = gig(S("Eins"), S("NACHFASSEN"));
    const qint64 two = gig(S(""), S("nachfassen"));

    const auto hits = na::search_open_actions(profile, S("nachfassen"));
    // Within a kind, hits follow creation order; with the default limit of five, the second
    // invoice and the offer are cut off.
    EXPECT_EQ(
        kinds_and_ids(hits),
        (std::vector<Hit>{
            {S("gig"), one}, {S("gig"), two}, {S("contact"), anna}, {S("contact"), ben}, {S("invoice"), invoice_a}}));
    // The untitled gig resolves to "Gig", as it does in the activity rows.
    EXPECT_EQ(hits[1].ref, S("Gig"));
    EXPECT_EQ(hits[3].text, S("Nachfassen am Montag"));
    EXPECT_EQ(hits[3].ref, S("Ben"));

    // With room for ten, all seven appear, and the offer comes last even though it was created
    // first.
    const auto wide = na::search_open_actions(profile, S("nachfassen"), 10);
    ASSERT_EQ(wide.size(), 7u);
    EXPECT_EQ(wide[5].entity_id, invoice_b);
    EXPECT_EQ(wide[6].entity_type, S("offer"));
    EXPECT_TRUE(wide[6].ref.startsWith(S("ANG-")));
    EXPECT_TRUE(wide[4].ref.startsWith(S("RE-")));

    // A limit of 1 caps the whole result, not each kind.
    const auto one_each = na::search_open_actions(profile, S("nachfassen"), 1);
    EXPECT_EQ(kinds_and_ids(one_each), (std::vector<Hit>{{S("gig"), one}}));
}

TEST_F(Activity, OpenActionSearchTakesAnyStatusButOnlyLiveRecordsOfTheProfile)
{
    // Status does not matter: a completed gig and a paid invoice still count. Soft-deleted
    // records, other-profile records, non-matching actions and a completed contact action do not.
    const qint64 completed = gig(S("Abgeschlossen"), S("Fotos schicken"));
    gc::set_status(completed, GigStatus::COMPLETED);
    gc::soft_delete_gig(gig(S("Gelöscht"), S("Fotos schicken")));
    gig(S("Fremd"), S("Fotos schicken"), other_profile);
    gig(S("Anderes"), S("Rechnung schreiben"));
    const qint64 paid = invoice(S("Fotos schicken"));
    fc::set_invoice_status(paid, InvoiceStatus::PAID);
    const qint64 deleted_invoice = invoice(S("Fotos schicken"));
    fc::soft_delete_invoice(deleted_invoice);
    person(S("Fremd"), S("Fotos schicken"), other_profile);
    cc::soft_delete_contact(person(S("Weg"), S("Fotos schicken")));
    // Completed actions are no longer open.
    const qint64 done = person(S("Erledigt"), S("Fotos schicken"));
    cc::complete_next_action(done);

    EXPECT_EQ(kinds_and_ids(na::search_open_actions(profile, S("fotos"))),
              (std::vector<Hit>{{S("gig"), completed}, {S("invoice"), paid}}));
    // A query of only whitespace yields nothing.
    EXPECT_TRUE(na::search_open_actions(profile, S("  \t ")).empty());
    // The other profile sees exactly its own gig and its own contact.
    EXPECT_TRUE(na::search_open_actions(other_profile, S("fotos")).size() == 2u);
}

} // namespace
