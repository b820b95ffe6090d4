// The global search's sources for contacts, gigs and invoices: at most `limit` rows from the
// database, the contacts folding A to Z only, gigs and invoices over the whole of Unicode.

#include "controllers/contact_controller.h"
#include "controllers/finance_controller.h"
#include "controllers/gig_controller.h"
#include "platform/clock.h"
#include "support/fixtures.h"

namespace {

using namespace models;
namespace cc = contact_controller;
namespace gc = gig_controller;
namespace fc = finance_controller;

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

    qint64 gig(const QString& title, const QDate& date, const QString& city = {})
    {
        QVariantMap data{{QStringLiteral("title"), title}, {QStringLiteral("date"), date}};
        if (!city.isEmpty())
            data.insert(QStringLiteral("location_city"), city);
        return gc::create_gig(profile, data).gig.id;
    }

    qint64 profile = 0;
};

TEST_F(SearchSources, CapitalsFindUmlautsInGigsAndInvoicesButNotInContacts)
{
    const qint64 mueller = contact(QStringLiteral("Lena Müller"));
    const qint64 party = gig(QStringLiteral("Müller-Party"), QDate(2025, 7, 1));
    gig(QStringLiteral("Sommerfest"), QDate(2025, 7, 2), QStringLiteral("Görlitz"));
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
    for (int day = 6; day >= 1; --day)
        gig(QStringLiteral("Abiball %1").arg(day), QDate(2025, 8, day));
    const auto gigs = gc::search_gigs(profile, QStringLiteral("abiball"));
    ASSERT_EQ(gigs.size(), 5u);
    for (std::size_t i = 0; i < gigs.size(); ++i)
        EXPECT_EQ(gigs[i].date, QDate(2025, 8, int(i) + 1));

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
    platform::clock::set_fixed_now(QDateTime(QDate(2025, 6, 21), QTime(10, 0), Qt::UTC));
    EXPECT_TRUE(fc::search_invoices(profile, QStringLiteral("nichts")).empty());
    EXPECT_EQ(fc::get_all_invoices(profile, QStringLiteral("overdue")).size(), 1u);
}

} // namespace
