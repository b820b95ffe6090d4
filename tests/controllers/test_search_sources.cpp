// The global search's sources for contacts, gigs and invoices: at most `limit` rows from the
// database, the contacts folding A to Z only, gigs and invoices over the whole of Unicode; and
// the bounded gig choices, upcoming first, that typing narrows.

#include "controllers/contact_controller.h"
#include "controllers/finance_controller.h"
#include "controllers/gig_controller.h"
#include "database/engine.h"
#include "platform/clock.h"
#include "support/fixtures.h"

namespace {

using namespace models;
namespace cc = contact_controller;
namespace gc = gig_controller;
namespace fc = finance_controller;

// The clock is fixed at 15 June 2025, 10:00 UTC, which decides which gigs count as upcoming and
// when an invoice is overdue.
class SearchSources : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        platform::clock::set_fixed_now(QDateTime(QDate(2025, 6, 15), QTime(10, 0), Qt::UTC));
        profile = cc::get_default_profile_id();
    }

    qint64 contact(const QString& name)
    {
        return cc::create_contact(profile, {{QStringLiteral("name"), name}}).id;
    }

    // City and venue are only put into the map when non-empty, so an empty argument leaves the
    // field unset instead of storing an empty text.
    qint64 gig(const QString& title, const QDate& date, const QString& city = {}, const QString& venue = {})
    {
        QVariantMap data{{QStringLiteral("title"), title}, {QStringLiteral("date"), date}};
        if (!city.isEmpty())
            data.insert(QStringLiteral("location_city"), city);
        if (!venue.isEmpty())
            data.insert(QStringLiteral("location_name"), venue);
        return gc::create_gig(profile, data).gig.id;
    }

    // Returns the ids of find_gig_choices in the order it returns them, which is the order the
    // tests assert.
    std::vector<qint64> choice_ids(const QString& search, int limit)
    {
        std::vector<qint64> ids;
        for (const gc::GigChoice& c : gc::find_gig_choices(profile, search, limit))
            ids.push_back(c.id);
        return ids;
    }

    qint64 profile = 0;
};

// Contact search folds case for A to Z only, so "MÜLLER" misses "Lena Müller". Gig and invoice
// search fold Ü and Ö as well. An invoice is found through its contact's name and through its own
// number in lower case.
TEST_F(SearchSources, CapitalsFindUmlautsInGigsAndInvoicesButNotInContacts)
{
    const qint64 mueller = contact(QStringLiteral("Lena Müller"));
    const qint64 party = gig(QStringLiteral("Müller-Party"), QDate(2025, 7, 1));
    gig(QStringLiteral("Sommerfest"), QDate(2025, 7, 2), QStringLiteral("Görlitz"));
    // An invoice for the Müller contact with no items; the empty list is the third argument.
    const qint64 invoice = fc::create_invoice(profile, {{QStringLiteral("contact_id"), mueller}}, {}).id;

    EXPECT_TRUE(cc::search_contacts(profile, QStringLiteral("MÜLLER")).empty());
    EXPECT_EQ(cc::search_contacts(profile, QStringLiteral("Müller")).size(), 1u);

    const auto gigs = gc::search_gigs(profile, QStringLiteral("MÜLLER"));
    ASSERT_EQ(gigs.size(), 1u);
    EXPECT_EQ(gigs[0].id, party);
    ASSERT_EQ(gc::search_gigs(profile, QStringLiteral("GÖRLITZ")).size(), 1u);

    const auto invoices = fc::search_invoices(profile, QStringLiteral("MÜLLER"));
    ASSERT_EQ(invoices.size(), 1u);
    EXPECT_EQ(invoices[0].id, invoice);
    EXPECT_EQ(invoices[0].contact->name, QStringLiteral("Lena Müller"));
    EXPECT_EQ(fc::search_invoices(profile, invoices[0].invoice_number.toLower()).size(), 1u);
    // The search text is no pattern here: "%" matches only itself.
    EXPECT_TRUE(gc::search_gigs(profile, QStringLiteral("%")).empty());
}

TEST_F(SearchSources, AtMostTheLimitInTheListsOrderAndThePastDueMarkedOnTheWay)
{
    // The gigs are created from 6 August down to 1 August, but search returns five of them by
    // ascending date. The limit therefore applies after ordering by date, not by insertion.
    for (int day = 6; day >= 1; --day)
        gig(QStringLiteral("Abiball %1").arg(day), QDate(2025, 8, day));
    const auto gigs = gc::search_gigs(profile, QStringLiteral("abiball"));
    ASSERT_EQ(gigs.size(), 5u);
    for (std::size_t i = 0; i < gigs.size(); ++i)
        EXPECT_EQ(gigs[i].date, QDate(2025, 8, int(i) + 1));

    // The contacts are created from "Abel 5" down to "Abel 0", and search returns "Abel 0" to
    // "Abel 4": sorted by name, cut at five.
    for (int i = 0; i < 6; ++i)
        contact(QStringLiteral("Abel %1").arg(5 - i));
    const auto contacts = cc::search_contacts(profile, QStringLiteral("ab"));
    ASSERT_EQ(contacts.size(), 5u);
    EXPECT_EQ(contacts.front().name, QStringLiteral("Abel 0"));
    EXPECT_EQ(contacts.back().name, QStringLiteral("Abel 4"));

    // A sent invoice past its due date that the search does not list is still marked.
    const qint64 someone = contact(QStringLiteral("Zora"));
    const qint64 due = fc::create_invoice(profile, {{QStringLiteral("contact_id"), someone},
                                                    {QStringLiteral("due_date"), QDate(2025, 6, 20)}},
                                          {})
                           .id;
    fc::set_invoice_status(due, InvoiceStatus::SENT);
    // The invoice fell due on 20 June and was sent, so moving the clock to 21 June makes it
    // overdue.
    platform::clock::set_fixed_now(QDateTime(QDate(2025, 6, 21), QTime(10, 0), Qt::UTC));
    EXPECT_TRUE(fc::search_invoices(profile, QStringLiteral("nichts")).empty());
    EXPECT_EQ(fc::get_all_invoices(profile, QStringLiteral("overdue")).size(), 1u);
}

// Expected order: today's two gigs by ascending id, then the September gig, then the past ones
// newest first with the higher id first on a shared day. The soft-deleted gig and the other
// profile's gig never appear.
TEST_F(SearchSources, GigChoicesListTheUpcomingFirstThenThePastBackToTheLimit)
{
    // Today is 15 June 2025: a gig of today is upcoming; the same day goes by id, ascending
    // ahead and descending back.
    const qint64 old = gig(QStringLiteral("Abiball"), QDate(2024, 6, 1), QStringLiteral("Köln"));
    const qint64 yesterday = gig(QStringLiteral("Sommerfest"), QDate(2025, 6, 14));
    const qint64 today = gig(QStringLiteral("Frühlingsgala"), QDate(2025, 6, 15));
    const qint64 later = gig(QStringLiteral("Hochzeit Müller"), QDate(2025, 9, 1), QStringLiteral("Görlitz"));
    const qint64 today_too = gig(QStringLiteral("Clubnacht"), QDate(2025, 6, 15), {}, QStringLiteral("Tresor"));
    const qint64 yesterday_too = gig(QStringLiteral("Firmenfeier"), QDate(2025, 6, 14));
    gc::soft_delete_gig(gig(QStringLiteral("Gelöscht"), QDate(2025, 7, 1)));
    const qint64 other_profile = database::db_session([](database::Session& s) {
        Profile p;
        p.name = QStringLiteral("Andere");
        s.insert(p);
        return p.id;
    });
    gc::create_gig(other_profile,
                   {{QStringLiteral("title"), QStringLiteral("Fremd")}, {QStringLiteral("date"), QDate(2025, 7, 1)}});

    const std::vector<qint64> all{today, today_too, later, yesterday_too, yesterday, old};
    EXPECT_EQ(choice_ids({}, 50), all);
    // For every limit from 0 to 6 the result is exactly the first `limit` entries of the full
    // order, so a limit of 0 gives an empty list.
    for (int limit = 0; limit <= int(all.size()); ++limit)
        EXPECT_EQ(choice_ids({}, limit), std::vector<qint64>(all.begin(), all.begin() + limit)) << limit;

    const auto choices = gc::find_gig_choices(profile, {}, 1);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].title, QStringLiteral("Frühlingsgala"));
    EXPECT_EQ(choices[0].date, QDate(2025, 6, 15));

    // Title, venue and city, folded over the whole of Unicode; the text is no pattern.
    const struct {
        const char* search;
        std::vector<qint64> found;
    } searches[] = {
        {"MÜLLER", {later}},
        {"görlitz", {later}},
        {"tresor", {today_too}},
        {"köln", {old}},
        {"fest", {yesterday}},
        {"a", {today, today_too, old}},
        {"e", {today_too, later, yesterday_too, yesterday}},
        {"%", {}},
        {"fremd", {}},
        {"gelöscht", {}},
    };
    for (const auto& c : searches)
        EXPECT_EQ(choice_ids(QString::fromUtf8(c.search), 50), c.found) << c.search;
    // The limit applies to the filtered list, so it keeps the first three "e" matches in choice
    // order.
    EXPECT_EQ(choice_ids(QStringLiteral("e"), 3), (std::vector<qint64>{today_too, later, yesterday_too}));
}

} // namespace
