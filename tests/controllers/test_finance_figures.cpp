/*
 * Checks the money figures that finance_controller derives from a profile's invoices: revenue per
 * month, year-to-date revenue, the current month's paid total, what is still owed and the overdue
 * list. The fixture gives the main profile one contact and adds a second profile with its own
 * contact, so each test can confirm that the other profile's rows never count. Every test fixes
 * "today" with set_today before querying, because the year and month windows are measured from
 * that date.
 */
#include "controllers/dashboard_controller.h"
#include "controllers/finance_controller.h"
#include "finance_test_data.h"
#include "support/fixtures.h"

#include <set>

using namespace models;
using namespace finance_test_data;
namespace fc = finance_controller;

namespace {

class FinanceFiguresTest : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        profile = add_profile();
        contact = add_contact(profile);
        // The second profile exists only to own foreign_contact; its invoices are the ones every
        // figure must ignore.
        const qint64 other = add_profile(QStringLiteral("Andere"));
        foreign_contact = add_contact(other, QStringLiteral("Fremd"));
    }

    qint64 invoice(InvoiceStatus status, const QDate& date, std::optional<double> gross,
                   std::optional<QDate> due = std::nullopt, std::optional<QDate> paid = std::nullopt)
    {
        // InvoiceRow takes status, invoice date, due date, paid date and gross in that order, so
        // the optional due and paid dates here fill its third and fourth fields.
        return add_invoice(contact, InvoiceRow{status, date, due, paid, gross});
    }

    qint64 profile = 0;
    qint64 contact = 0;
    qint64 foreign_contact = 0;
};

using S = InvoiceStatus;

TEST_F(FinanceFiguresTest, RevenueByMonthSumsPaidAndPartlyPaidInvoicesByTheirDate)
{
    // Today is set after the revenue year, so the results cannot depend on where today falls
    // within 2025.
    set_today(QDate(2026, 2, 1));
    invoice(S::PAID, QDate(2025, 1, 1), 100.0);                          // first day of the year
    invoice(S::PAID, QDate(2025, 1, 31), 10.5);                          // last day of January
    invoice(S::PARTIAL, QDate(2025, 2, 1), 20.0, {}, QDate(2025, 6, 1)); // the paid date plays no part
    invoice(S::PARTIAL, QDate(2025, 3, 15), 300.0);
    invoice(S::PAID, QDate(2025, 3, 20), 0.1);
    invoice(S::PAID, QDate(2025, 3, 21), 0.2);
    invoice(S::PAID, QDate(2025, 3, 22), std::nullopt); // an empty gross counts 0
    invoice(S::PAID, QDate(2025, 12, 31), 250.0);       // last day of the year
    for (S status : {S::DRAFT, S::SENT, S::OVERDUE, S::CANCELLED})
        invoice(status, QDate(2025, 3, 10), 1000.0);
    invoice(S::PAID, QDate(2024, 12, 31), 1000.0);
    invoice(S::PAID, QDate(2026, 1, 1), 1000.0);
    // The same paid invoice with the trailing InvoiceRow flag set must not count, as the April
    // zero in the expected array shows.
    add_invoice(contact, InvoiceRow{S::PAID, QDate(2025, 4, 1), {}, {}, 1000.0, true});
    add_invoice(foreign_contact, InvoiceRow{S::PAID, QDate(2025, 4, 1), {}, {}, 1000.0});

    const auto months = fc::get_revenue_by_month(profile, 2025);
    // Each month adds up its gross by invoice date: January 100 + 10.5 = 110.5, February 20 (the
    // June paid date is ignored), March 300 + 0.1 + 0.2 + 0 for the empty gross, December 250. The
    // four March non-paid statuses, both 1000s outside 2025 and both April rows add nothing.
    const std::array<double, 12> expected{110.5, 20.0, 300.0 + 0.1 + 0.2, 0, 0, 0, 0, 0, 0, 0, 0, 250.0};
    EXPECT_EQ(months, expected);

    const std::array<double, 12> zeros{};
    // A year with no invoices gives twelve zeros, and 2026 picks up only the invoice dated 1
    // January 2026.
    EXPECT_EQ(fc::get_revenue_by_month(profile, 2023), zeros);
    EXPECT_EQ(fc::get_revenue_by_month(profile, 2026)[0], 1000.0);
    // The 16 rows are 8 single invoices, 4 from the status loop, 2 outside 2025 and the 2 April
    // rows, so computing the figures deletes and adds nothing.
    EXPECT_EQ(count_rows(QStringLiteral("invoices")), 16);
}

TEST_F(FinanceFiguresTest, KeyFiguresFollowTheYearAndMonthWindowsOfToday)
{
    struct Case {
        const char* name;
        QDate today;
        double ytd, paid_month;
    };
    // Paid invoices: (invoice date, paid date, gross).
    invoice(S::PAID, QDate(2024, 12, 31), 1.0, {}, QDate(2025, 1, 1));
    invoice(S::PAID, QDate(2025, 1, 1), 2.0, {}, QDate(2025, 1, 31));
    invoice(S::PAID, QDate(2025, 6, 15), 4.0, {}, QDate(2025, 6, 1));
    invoice(S::PAID, QDate(2025, 6, 16), 8.0, {}, QDate(2025, 6, 30));
    invoice(S::PAID, QDate(2025, 5, 31), 16.0, {}, QDate(2025, 5, 31));
    invoice(S::PAID, QDate(2025, 12, 31), 32.0, {}, QDate(2025, 12, 31));
    invoice(S::PAID, QDate(2024, 6, 10), 64.0, {}, QDate(2024, 6, 20));   // June, but of last year
    invoice(S::PAID, QDate(2025, 2, 1), 128.0);                           // no paid date
    invoice(S::PARTIAL, QDate(2025, 6, 1), 256.0, {}, QDate(2025, 6, 2)); // not paid: no revenue

    // Year-to-date uses PAID invoices dated in today's year: 2 + 4 + 8 + 16 + 32 + 128 = 190 for
    // 2025, which leaves out the 1.0 dated 2024 though it was paid on 1 January 2025. The month
    // figure goes by paid date instead: January gives 1 + 2 and June gives 4 + 8, while the 16.0
    // paid on 31 May and the PARTIAL 256 are left out.
    const Case cases[] = {
        {"first day of the year", QDate(2025, 1, 1), 2 + 4 + 8 + 16 + 32 + 128, 1 + 2},
        {"last day of January", QDate(2025, 1, 31), 2 + 4 + 8 + 16 + 32 + 128, 1 + 2},
        {"first day of June", QDate(2025, 6, 1), 2 + 4 + 8 + 16 + 32 + 128, 4 + 8},
        {"last day of June", QDate(2025, 6, 30), 2 + 4 + 8 + 16 + 32 + 128, 4 + 8},
        {"first day of July", QDate(2025, 7, 1), 2 + 4 + 8 + 16 + 32 + 128, 0},
        {"last day of the year", QDate(2025, 12, 31), 2 + 4 + 8 + 16 + 32 + 128, 32},
        {"first day of the next year", QDate(2026, 1, 1), 0, 0},
        {"June of the year before", QDate(2024, 6, 30), 1 + 64, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_today(c.today);
        const fc::FinanceKpis kpis = fc::get_finance_kpis(profile);
        EXPECT_EQ(kpis.ytd_revenue, c.ytd);
        EXPECT_EQ(kpis.paid_month, c.paid_month);
        // Only the PARTIAL 256 has no payments and is not PAID, so the open total stays the same
        // whatever today is.
        EXPECT_EQ(kpis.open_total, 256.0);
        EXPECT_EQ(kpis.overdue_count, 0);
        EXPECT_TRUE(kpis.overdue_list.empty());
    }
}

TEST_F(FinanceFiguresTest, OpenAndOverdueFiguresReadTheStoredStatusAndChangeNothing)
{
    const QDate today(2025, 6, 10);
    set_today(today);
    const QDate yesterday = today.addDays(-1);
    // Payments of 150 and 50 are added to this 500 invoice below, so it owes 300.
    const qint64 stored_overdue = invoice(S::OVERDUE, QDate(2025, 4, 1), 500.0, yesterday);
    // A PAID invoice past its due date is neither open nor overdue.
    add_invoice(contact, InvoiceRow{S::PAID, QDate(2025, 4, 1), yesterday, today, 0.0}); // paid, past due
    db_session([&](Session& s) {
        for (double amount : {150.0, 50.0}) {
            Payment p;
            p.invoice_id = stored_overdue;
            p.date = yesterday;
            p.amount = amount;
            s.insert(p);
        }
    });
    const qint64 sent_past_due = invoice(S::SENT, QDate(2025, 5, 1), 100.0, yesterday);
    const qint64 partial_past_due = invoice(S::PARTIAL, QDate(2025, 5, 2), 40.0, QDate(2025, 1, 1));
    invoice(S::SENT, QDate(2025, 5, 3), 20.0, today);        // due today: not overdue
    invoice(S::SENT, QDate(2025, 5, 4), 10.0);               // no due date
    invoice(S::DRAFT, QDate(2025, 5, 5), 1000.0, yesterday); // drafts never count
    invoice(S::CANCELLED, QDate(2025, 5, 6), 1000.0, yesterday);
    add_invoice(contact, InvoiceRow{S::OVERDUE, QDate(2025, 5, 7), yesterday, {}, 1000.0, true});
    add_invoice(foreign_contact, InvoiceRow{S::OVERDUE, QDate(2025, 5, 8), yesterday, {}, 1000.0});

    const fc::FinanceKpis kpis = fc::get_finance_kpis(profile);
    // What is still owed: the overdue 500.00 with 200.00 paid counts 300.00.
    EXPECT_EQ(kpis.open_total, 300.0 + 100.0 + 40.0 + 20.0 + 10.0);
    // Only the invoice stored as OVERDUE is counted, while the list below also holds the SENT and
    // PARTIAL invoices whose due date has passed.
    EXPECT_EQ(kpis.overdue_count, 1);
    ASSERT_EQ(kpis.overdue_list.size(), 3u);
    EXPECT_EQ(kpis.overdue_list[0].id, stored_overdue);
    EXPECT_EQ(kpis.overdue_list[1].id, sent_past_due);
    EXPECT_EQ(kpis.overdue_list[2].id, partial_past_due);
    EXPECT_EQ(kpis.overdue_ids, (std::vector<qint64>{stored_overdue, sent_past_due, partial_past_due}));
    // Highest and lowest take the gross (500 and 40), not what is still owed.
    EXPECT_EQ(kpis.overdue_highest, 500.0);
    EXPECT_EQ(kpis.overdue_lowest, 40.0);
    // Read by id alone, as the figures tab reads them: the same figures and ids, no record.
    const fc::FinanceKpis by_id = fc::get_finance_kpis(profile, false);
    EXPECT_EQ(by_id.open_total, kpis.open_total);
    EXPECT_EQ(by_id.overdue_count, kpis.overdue_count);
    EXPECT_EQ(by_id.overdue_ids, kpis.overdue_ids);
    EXPECT_EQ(by_id.overdue_highest, kpis.overdue_highest);
    EXPECT_TRUE(by_id.overdue_list.empty());
    const Invoice& first = kpis.overdue_list[0];
    // The listed records come with their contact and payments loaded.
    EXPECT_EQ(first.contact->name, QStringLiteral("Club Kellerwerk"));
    ASSERT_EQ(first.payments->size(), 2u);
    EXPECT_EQ(first.payments->at(0).amount, 150.0);
    EXPECT_TRUE(kpis.overdue_list[1].payments->empty());
    // The figures mark nothing: the sent invoice past its due date keeps its stored status.
    EXPECT_EQ(kpis.overdue_list[1].status, S::SENT);
    const QString stored = db_session([&](Session& s) {
        return s.scalar(QStringLiteral("SELECT status FROM invoices WHERE id = ?"), {sent_past_due}).toString();
    });
    EXPECT_EQ(stored, QStringLiteral("SENT"));
    EXPECT_EQ(kpis.ytd_revenue, 0.0);
    EXPECT_EQ(kpis.paid_month, 0.0);
}

} // namespace

namespace {

TEST_F(FinanceFiguresTest, OpenTotalsCountWhatIsStillOwed)
{
    struct Case {
        const char* name;
        double gross;
        std::vector<double> payments;
        double owed;
    };
    const Case cases[] = {
        {"part paid", 500.0, {200.0}, 300.0},
        {"overpaid", 500.0, {300.0, 250.0}, 0.0},
        {"paid to the cent in binary fractions", 60.60, {10.10, 20.20, 30.30}, 0.0},
        {"nothing paid", 119.0, {}, 119.0},
    };
    const QDate today(2025, 6, 15);
    set_today(today);
    namespace dc = dashboard_controller;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing invoices on each pass leaves the single invoice of that case as the only source
        // of the open total.
        db_session([](Session& s) { s.exec(QStringLiteral("DELETE FROM invoices")); });
        const qint64 id = add_invoice(contact, InvoiceRow{S::PARTIAL, today, today.addDays(7), {}, c.gross});
        db_session([&](Session& s) {
            for (double amount : c.payments) {
                Payment p;
                p.invoice_id = id;
                p.date = today;
                p.amount = amount;
                s.insert(p);
            }
        });
        EXPECT_EQ(fc::get_finance_kpis(profile).open_total, c.owed);
        // The dashboard must report the same owed amount as the finance figures.
        EXPECT_EQ(dc::get_dashboard_data(profile).open_total, c.owed);
    }
}

} // namespace
