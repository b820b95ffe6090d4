/*
 * Tests the finance controller's invoices and offers against a test database. They cover number
 * drawing from per-profile counters, totals with cent rounding, creation and key-by-key updates,
 * listings with status filters and overdue marking, payments, dunning, soft delete and next
 * actions. Before each test the FinanceTest fixture fixes today's date and creates one profile
 * with one contact. Small helpers build item maps and read counters or stored status text straight
 * from the tables. Tests can then check what was really written, not only the models the
 * controller returns.
 */
#include "controllers/finance_controller.h"
#include "controllers/next_action_controller.h"
#include "finance_test_data.h"
#include "support/fixtures.h"

#include <map>
#include <set>

using namespace models;
using namespace finance_test_data;
namespace fc = finance_controller;

namespace {

// The fixed "today" for every FinanceTest. The year 2025 in expected numbers such as RE-2025-001
// and the default due date DAY + 14 (2025-06-24) both come from it.
const QDate DAY(2025, 6, 10);

// Builds one line-item map for the controller. Each of quantity, unit_price and tax_rate is added
// only when its QVariant is valid, so passing a default QVariant leaves the key out and lets tests
// reach the controller's defaults. QVariant::fromValue(nullptr) is a valid QVariant, so it puts
// the key in with a null value; the tests expect that case to be refused, not defaulted.
QVariantMap item(const QString& description, QVariant quantity, QVariant price, QVariant rate = {})
{
    // The description key is always written; tests that need it missing or null overwrite or build
    // the map by hand.
    QVariantMap m{{QStringLiteral("description"), description}};
    if (quantity.isValid())
        m[QStringLiteral("quantity")] = quantity;
    if (price.isValid())
        m[QStringLiteral("unit_price")] = price;
    if (rate.isValid())
        m[QStringLiteral("tax_rate")] = rate;
    return m;
}

// Reads a counter column of one profile directly with SQL, independent of the controller. The
// column name is spliced into the query text; each call in this file passes one of the two fixed
// counter column names.
qint64 counter_of(qint64 profile_id, const char* column)
{
    // db_session returns the lambda's result, so the scalar flows out as the helper's return
    // value.
    return db_session([&](Session& s) {
        return s
            .scalar(QStringLiteral("SELECT %1 FROM profiles WHERE id = ?").arg(QString::fromUtf8(column)), {profile_id})
            .toLongLong();
    });
}

// Returns the status text as stored, e.g. "OVERDUE". Tests use it to tell a status that is only
// reported by a read from one that was also written back.
QString stored_status(qint64 invoice_id)
{
    return db_session([&](Session& s) {
        return s.scalar(QStringLiteral("SELECT status FROM invoices WHERE id = ?"), {invoice_id}).toString();
    });
}

// Fixture shared by the database tests: each test starts with one profile, one contact of it and
// today set to DAY.
class FinanceTest : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        // The base SetUp runs first so the database exists before the clock is set and rows are
        // added.
        DatabaseTest::SetUp();
        // Set before any row is created, so every default date (document date, due date, paid
        // date) derives from DAY.
        set_today(DAY);
        profile = add_profile();
        // The contact belongs to the fixture profile; header() uses it for every document created
        // here.
        contact = add_contact(profile);
    }

    // The smallest data map create_invoice and create_offer accept; leaving out contact_id is
    // refused with ValueError.
    QVariantMap header() const { return {{QStringLiteral("contact_id"), contact}}; }

    // Creates an invoice with one item at rate 0, so the gross equals the price (100.0 gives
    // 100.0), then forces the given status. A due date is written only when one is given;
    // otherwise the 14-day default applies.
    Invoice invoice_of(double price, InvoiceStatus status, std::optional<QDate> due = std::nullopt)
    {
        QVariantMap data = header();
        if (due)
            data[QStringLiteral("due_date")] = *due;
        // Creation always yields a DRAFT (even a "paid" status key is ignored), which is why the
        // wanted status is set in a second call.
        const Invoice inv = fc::create_invoice(profile, data, {item(QStringLiteral("DJ-Set"), 1, price, 0.0)});
        // set_invoice_status with PAID also stamps today as the paid date, which the update-status
        // cases rely on.
        fc::set_invoice_status(inv.id, status);
        return inv;
    }

    // Zero until SetUp fills them with the ids of the rows it creates.
    qint64 profile = 0;
    qint64 contact = 0;
};

// ---------------------------------------------------------------------------------------------
// Document numbers

TEST_F(FinanceTest, NumbersCountUpWithPrefixYearAndThreeDigits)
{
    // The counter starts at 1 and holds the next number to hand out, so two draws yield 001 and
    // 002 and leave it at 3.
    EXPECT_EQ(fc::next_invoice_number(profile), QStringLiteral("RE-2025-001"));
    EXPECT_EQ(fc::next_invoice_number(profile), QStringLiteral("RE-2025-002"));
    EXPECT_EQ(counter_of(profile, "next_invoice_nr"), 3);
    EXPECT_EQ(fc::next_offer_number(profile), QStringLiteral("ANG-2025-001"));
    EXPECT_EQ(counter_of(profile, "next_offer_nr"), 2);

    // An empty prefix and a NULL prefix both fall back to the defaults. A counter of 1000 shows
    // the three digits are a minimum pad, not a width that cuts: ANG-2025-1000.
    db_session([&](Session& s) {
        s.exec(QStringLiteral("UPDATE profiles SET invoice_prefix = '', next_invoice_nr = 7, offer_prefix = NULL, "
                              "next_offer_nr = 1000"));
    });
    EXPECT_EQ(fc::next_invoice_number(profile), QStringLiteral("RE-2025-007"));
    EXPECT_EQ(counter_of(profile, "next_invoice_nr"), 8);
    EXPECT_EQ(fc::next_offer_number(profile), QStringLiteral("ANG-2025-1000"));

    // A non-empty prefix replaces the default; the counter continues from 8 after the draw of 007
    // above.
    db_session([&](Session& s) { s.exec(QStringLiteral("UPDATE profiles SET invoice_prefix = 'MS'")); });
    EXPECT_EQ(fc::next_invoice_number(profile), QStringLiteral("MS-2025-008"));
}

TEST_F(FinanceTest, ANewYearContinuesTheCount)
{
    // The counter is not reset when the year changes: 17 is drawn on the last day of 2024 and 18
    // on the first day of 2025.
    db_session([&](Session& s) { s.exec(QStringLiteral("UPDATE profiles SET next_invoice_nr = 17")); });
    // set_fixed_now places the clock seconds before and after midnight, closer than set_today
    // would.
    platform::clock::set_fixed_now(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 30)));
    EXPECT_EQ(fc::create_invoice(profile, header(), {}).invoice_number, QStringLiteral("RE-2024-017"));
    platform::clock::set_fixed_now(QDateTime(QDate(2025, 1, 1), QTime(0, 0, 10)));
    // The year is that of the drawing day, not of the document's date.
    QVariantMap data = header();
    data[QStringLiteral("date")] = QDate(2024, 12, 20);
    EXPECT_EQ(fc::create_invoice(profile, data, {}).invoice_number, QStringLiteral("RE-2025-018"));
}

TEST_F(FinanceTest, EachProfileHasItsOwnCounters)
{
    // A second profile with its own prefix and counter, to show that draws on one never move the
    // other's.
    const qint64 other = add_profile(QStringLiteral("Jonas Brandt"));
    const qint64 other_contact = add_contact(other, QStringLiteral("Agentur Nordlicht"));
    db_session([&](Session& s) {
        s.exec(QStringLiteral("UPDATE profiles SET invoice_prefix = 'JB', next_invoice_nr = 40 WHERE id = ?"), {other});
    });
    // The draws are interleaved between the two profiles, yet each profile's numbers run on
    // without a gap: 001, then 002 for the fixture profile.
    EXPECT_EQ(fc::create_invoice(profile, header(), {}).invoice_number, QStringLiteral("RE-2025-001"));
    EXPECT_EQ(fc::create_invoice(other, {{QStringLiteral("contact_id"), other_contact}}, {}).invoice_number,
              QStringLiteral("JB-2025-040"));
    EXPECT_EQ(fc::create_invoice(profile, header(), {}).invoice_number, QStringLiteral("RE-2025-002"));
    EXPECT_EQ(fc::create_offer(other, {{QStringLiteral("contact_id"), other_contact}}, {}).offer_number,
              QStringLiteral("ANG-2025-001"));
    EXPECT_EQ(counter_of(other, "next_invoice_nr"), 41);
    // The other profile's offer draw left this profile's offer counter at its start value of 1.
    EXPECT_EQ(counter_of(profile, "next_offer_nr"), 1);
}

TEST_F(FinanceTest, ADrawForAMissingProfileFails)
{
    // Id 999 is never created in these tests, so it stands for a missing row.
    EXPECT_THROW(fc::next_invoice_number(999), platform::NotFoundError);
    EXPECT_THROW(fc::next_offer_number(999), platform::NotFoundError);
}

TEST_F(FinanceTest, AFailedInsertKeepsTheCounterAdvanced)
{
    // A line item whose description has no value violates NOT NULL after the number was drawn.
    QVariantMap bad = item(QStringLiteral("x"), 1, 10.0);
    // item() always writes a description, so the null value has to be set afterwards.
    bad[QStringLiteral("description")] = QVariant();
    EXPECT_ANY_THROW(fc::create_invoice(profile, header(), {item(QStringLiteral("Set"), 1, 100.0), bad}));
    // The counter stands at 2 although no invoice or item row exists: the draw's write is kept
    // while the document's rows are not.
    EXPECT_EQ(counter_of(profile, "next_invoice_nr"), 2);
    EXPECT_EQ(count_rows(QStringLiteral("invoices")), 0);
    EXPECT_EQ(count_rows(QStringLiteral("invoice_items")), 0);

    // Without a contact: the number is lost as well, nothing else is written.
    EXPECT_THROW(fc::create_invoice(profile, {}, {}), platform::ValueError);
    // A missing contact is refused only after the draw, so number 002 is lost too and the counter
    // reaches 3.
    EXPECT_EQ(counter_of(profile, "next_invoice_nr"), 3);
    EXPECT_EQ(count_rows(QStringLiteral("invoices")), 0);

    // The following invoice gets the next number: the lost ones stay gaps.
    EXPECT_EQ(fc::create_invoice(profile, header(), {}).invoice_number, QStringLiteral("RE-2025-003"));
}

TEST_F(FinanceTest, ANumberThatExistsFailsAndTheNextAttemptDrawsTheFollowingOne)
{
    // Creates RE-2025-001; the counter is then moved back so that the next draw repeats that
    // number.
    EXPECT_EQ(fc::create_invoice(profile, header(), {}).invoice_number, QStringLiteral("RE-2025-001"));
    // The user set the counter back in the profile.
    db_session([&](Session& s) { s.exec(QStringLiteral("UPDATE profiles SET next_invoice_nr = 1")); });
    // The draw hands out 001 again, which already exists, so creation fails. The counter still
    // moves to 2 and no item of the failed invoice is kept.
    EXPECT_ANY_THROW(fc::create_invoice(profile, header(), {item(QStringLiteral("Set"), 1, 100.0)}));
    EXPECT_EQ(counter_of(profile, "next_invoice_nr"), 2);
    EXPECT_EQ(count_rows(QStringLiteral("invoices")), 1);
    EXPECT_EQ(count_rows(QStringLiteral("invoice_items")), 0);
    // A plain retry draws 002 and succeeds without any reset of the counter.
    EXPECT_EQ(fc::create_invoice(profile, header(), {}).invoice_number, QStringLiteral("RE-2025-002"));

    // Offers behave the same way: a repeated number fails once, and the next attempt takes the
    // following number.
    EXPECT_EQ(fc::create_offer(profile, header(), {}).offer_number, QStringLiteral("ANG-2025-001"));
    db_session([&](Session& s) { s.exec(QStringLiteral("UPDATE profiles SET next_offer_nr = 1")); });
    EXPECT_ANY_THROW(fc::create_offer(profile, header(), {}));
    EXPECT_EQ(count_rows(QStringLiteral("offers")), 1);
    EXPECT_EQ(fc::create_offer(profile, header(), {}).offer_number, QStringLiteral("ANG-2025-002"));
}

TEST_F(FinanceTest, AnItemThatIsNotANumberFailsAnInvoiceOrAnOfferBeforeTheDraw)
{
    // A quantity given as text that does not parse as a number.
    const auto bad = item(QStringLiteral("Set"), QStringLiteral("zwei"), 100.0);
    try {
        fc::create_invoice(profile, header(), {bad});
        FAIL() << "no error";
    } catch (const platform::ValueError& e) {
        // The message quotes the offending value, so the user can see which entry was bad.
        EXPECT_TRUE(e.message().contains(QStringLiteral("zwei"))) << e.what();
    }
    // The counter stays at 1, so validation runs before the number is drawn.
    EXPECT_EQ(counter_of(profile, "next_invoice_nr"), 1);
    EXPECT_THROW(fc::create_offer(profile, header(), {bad}), platform::ValueError);
    EXPECT_EQ(counter_of(profile, "next_offer_nr"), 1);
    EXPECT_EQ(count_rows(QStringLiteral("offers")), 0);
    // No value is not a number either.
    EXPECT_THROW(
        fc::create_invoice(profile, header(), {item(QStringLiteral("Set"), 1, 10.0, QVariant::fromValue(nullptr))}),
        platform::ValueError);
}

TEST_F(FinanceTest, ADateThatCannotBeStoredIsRefusedBeforeANumberIsDrawn)
{
    // Each case puts one key with one value into the header data.
    struct Case {
        const char* key;
        QVariant value;
    };
    // A QVariant typed as QDate but holding a null date, unlike the untyped invalid QVariant()
    // case below. Both must be refused.
    const QVariant null_date = QVariant(QMetaType::fromType<QDate>());
    // Years outside the range 1..9999 and invalid dates under "date". QDate(0, 1, 1) is invalid in
    // Qt, which has no year 0. An explicit empty "date" is refused, while an empty "due_date"
    // falls back to the 14-day default in the creation test below.
    const Case common[] = {
        {"date", QDate(10000, 1, 1)}, {"date", QDate(-5, 3, 1)}, {"date", QDate(-1, 12, 31)},
        {"date", QDate(-4713, 1, 1)}, {"date", QDate(0, 1, 1)},  {"date", QDate()},
        {"date", null_date},          {"date", QVariant()},
    };
    // Each refused call leaves both counters where they were.
    const auto refused = [&](const char* kind, const Case& c, auto create) {
        // Used only for the trace label; invalid dates are reported as "without a valid date".
        const QDate date = c.value.toDate();
        SCOPED_TRACE(std::string(kind) + " " + c.key + " " +
                     (date.isValid() ? std::to_string(date.year()) : std::string("without a valid date")));
        QVariantMap data = header();
        data[QString::fromUtf8(c.key)] = c.value;
        try {
            create(data);
            ADD_FAILURE() << "stored";
        } catch (const platform::ValueError& e) {
            // The message must start with the key and a colon, e.g. "date: ", to name the field
            // that failed.
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.key) + QStringLiteral(": "))) << e.what();
        }
        // Both counters are checked after every refused call, for invoices and offers alike, since
        // each draw would move one of them.
        EXPECT_EQ(counter_of(profile, "next_invoice_nr"), 1);
        EXPECT_EQ(counter_of(profile, "next_offer_nr"), 1);
    };
    // Each creation carries one valid item, so only the date can be the reason for a refusal.
    const auto create_invoice = [&](const QVariantMap& data) {
        fc::create_invoice(profile, data, {item(QStringLiteral("Set"), 1, 100.0)});
    };
    const auto create_offer = [&](const QVariantMap& data) {
        fc::create_offer(profile, data, {item(QStringLiteral("Set"), 1, 100.0)});
    };
    for (const Case& c : common) {
        refused("invoice", c, create_invoice);
        refused("offer", c, create_offer);
    }
    // Keys only one kind of document has are checked separately: due_date for invoices,
    // valid_until for offers.
    refused("invoice", {"due_date", QDate(10000, 1, 1)}, create_invoice);
    refused("offer", {"valid_until", QDate(10000, 1, 1)}, create_offer);
    refused("offer", {"valid_until", QDate(-4713, 1, 1)}, create_offer);

    EXPECT_EQ(count_rows(QStringLiteral("invoices")), 0);
    EXPECT_EQ(count_rows(QStringLiteral("offers")), 0);
    // The next documents take the first numbers.
    EXPECT_EQ(fc::create_invoice(profile, header(), {}).invoice_number, QStringLiteral("RE-2025-001"));
    EXPECT_EQ(fc::create_offer(profile, header(), {}).offer_number, QStringLiteral("ANG-2025-001"));
}

// ---------------------------------------------------------------------------------------------
// Totals and rounding

TEST(RoundCents, RoundsTheExactBinaryValueTiesToEven)
{
    // Pairs of input and the exact double round_cents must return; EXPECT_EQ compares doubles
    // exactly.
    struct Case {
        double value, expected;
    };
    // 0.125, 0.375 and 0.625 are exact in binary, so they are true ties and go to the even cent.
    // 1.005 lies just below its tie and gives 1.0, while 0.005 lies just above its tie and gives
    // 0.01.
    const Case cases[] = {
        {0.125, 0.12},  {0.375, 0.38},       {2.675, 2.67}, // 2.675 is 2.67499999... in binary
        {1.005, 1.0},   {0.005, 0.01},       {-0.125, -0.12},
        {0.625, 0.62},  {1234.565, 1234.57}, // 1234.565 is 1234.56500000000005 in binary
        {149.0, 149.0}, {118.9881, 118.99},  {60.599999999999994, 60.6},
        {0.0, 0.0},
    };
    // The value is streamed on failure, so a wrong case shows its input.
    for (const Case& c : cases)
        EXPECT_EQ(fc::round_cents(c.value), c.expected) << c.value;
}

TEST_F(FinanceTest, TotalsFromTheItems)
{
    // tax_rate in the expectations follows the first item's rate: 19 then 0 gives 19, 0 then 19
    // gives 0, and no items gives the default 19.
    struct Case {
        const char* name;
        fc::ItemMaps items;
        double net, gross, tax_rate;
    };
    const QString d = QStringLiteral("Pos");
    // An invalid QVariant, so item() leaves the key out and the controller's default applies.
    const QVariant none; // key left out
    // Worked example, mixed case: 2 × 250 = 500 with 95 tax, 40 with 2.80 tax, and 120 × 0.3 = 36
    // with no tax. That gives net 576 and gross 576 + 95 + 2.80 = 673.80.
    const Case cases[] = {
        {"fee 19 % and travel 0 %", {item(d, 1, 100.0, 19.0), item(d, 1, 30.0, 0.0)}, 130.0, 149.0, 19.0},
        {"the same in the other order", {item(d, 1, 30.0, 0.0), item(d, 1, 100.0, 19.0)}, 130.0, 149.0, 0.0},
        {"no items", {}, 0.0, 0.0, 19.0},
        {"rate missing: 19 %", {item(d, 2, 50.0)}, 100.0, 119.0, 19.0},
        {"rate 0 stays 0", {item(d, 1, 100.0, 0.0)}, 100.0, 100.0, 0.0},
        {"quantity missing: 1", {item(d, none, 80.0, 7.0)}, 80.0, 85.6, 7.0},
        {"price missing: 0", {item(d, 3, none, 7.0)}, 0.0, 0.0, 7.0},
        {"mixed 19 / 7 / 0",
         {item(d, 2, 250.0, 19.0), item(d, 1, 40.0, 7.0), item(d, 120, 0.3, 0.0)},
         576.0,
         673.8,
         19.0},
        {"numbers as text",
         {item(d, QStringLiteral("2.5"), QStringLiteral("10"), QStringLiteral("7"))},
         25.0,
         26.75,
         7.0},
        {"net tie 0.125 to even", {item(d, 1, 0.125, 0.0)}, 0.12, 0.12, 0.0},
        {"net tie 0.375 to even", {item(d, 1, 0.375, 0.0)}, 0.38, 0.38, 0.0},
        {"gross tie 0.625 to even", {item(d, 1, 0.5, 25.0)}, 0.5, 0.62, 25.0},
        {"2.675 lies below the tie", {item(d, 1, 2.675, 0.0)}, 2.67, 2.67, 0.0},
        {"three times 33.33 at 19 %", {item(d, 3, 33.33, 19.0)}, 99.99, 118.99, 19.0},
        // 1.5 x 99.99 is 149.98499999... in binary: it rounds down, not away from zero.
        {"fractional quantity", {item(d, 1.5, 99.99, 19.0)}, 149.98, 178.48, 19.0},
    };
    for (const Case& c : cases) {
        // Names the case in any failure, since the loop runs all cases in one test.
        SCOPED_TRACE(c.name);
        const fc::Totals t = fc::calc_totals(c.items);
        EXPECT_EQ(t.net, c.net);
        EXPECT_EQ(t.gross, c.gross);
        // The tax must equal exactly the double difference gross − net of the expected values,
        // e.g. 149.0 − 130.0 = 19.0.
        EXPECT_EQ(t.tax, c.gross - c.net);
        EXPECT_EQ(t.tax_rate, c.tax_rate);

        // The same items go through create_invoice too, so the stored amounts must match
        // calc_totals. All these invoices pile up in the one fixture profile.
        const Invoice inv = fc::create_invoice(profile, header(), c.items);
        EXPECT_EQ(inv.amount_net, c.net);
        EXPECT_EQ(inv.amount_gross, c.gross);
        EXPECT_EQ(inv.amount_tax, c.gross - c.net);
        EXPECT_EQ(inv.tax_rate, c.tax_rate);
        // ASSERT ends the test at the first case whose stored item count differs from the input.
        ASSERT_EQ(inv.items->size(), std::size_t(c.items.size()));
    }
}

TEST_F(FinanceTest, ItemsAreStoredWithDefaultsAndPositions)
{
    // An item map with only a price: no description, quantity or rate.
    QVariantMap no_description{{QStringLiteral("unit_price"), 5.0}};
    const Invoice inv = fc::create_invoice(profile, header(),
                                           {item(QStringLiteral("Anfahrt"), QVariant(), 30.0, 0.0), no_description,
                                            item(QStringLiteral("Set"), 2, 100.0)});
    const auto& items = *inv.items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].description, QStringLiteral("Anfahrt"));
    // A missing quantity is stored as 1.0, a missing rate as 19.0, and an explicit rate of 0 stays
    // 0.
    EXPECT_EQ(items[0].quantity, 1.0);
    EXPECT_EQ(items[0].tax_rate, 0.0);
    EXPECT_EQ(items[1].description, QString());
    // The missing description is stored as an empty string, not a null one; isNull tells the two
    // apart where operator== does not.
    EXPECT_FALSE(items[1].description.isNull());
    EXPECT_EQ(items[1].tax_rate, 19.0);
    EXPECT_EQ(items[2].quantity, 2.0);
    // Positions are 0-based and follow the order of the input list.
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].position, qint64(i));
}

// ---------------------------------------------------------------------------------------------
// Creating and updating

TEST_F(FinanceTest, ACreatedInvoiceIsADraftDatedTodayAndDueInFourteenDays)
{
    // Created with no data beyond the contact, so every default shows.
    const Invoice plain = fc::create_invoice(profile, header(), {});
    EXPECT_EQ(plain.status, InvoiceStatus::DRAFT);
    EXPECT_EQ(plain.date, DAY);
    EXPECT_EQ(plain.due_date, DAY.addDays(14));
    // No gig id is set. The gig relation is still loaded and holds an empty optional, so it can be
    // read without checking that it is loaded.
    EXPECT_FALSE(plain.gig_id);
    EXPECT_FALSE(plain.gig->has_value());
    EXPECT_EQ(plain.contact->id, contact);
    EXPECT_TRUE(plain.payments->empty());
    EXPECT_TRUE(plain.dunning_records->empty());

    QVariantMap data = header();
    // An explicitly empty due date is treated like a missing one and gets DAY + 14.
    data[QStringLiteral("due_date")] = QVariant();
    EXPECT_EQ(fc::create_invoice(profile, data, {}).due_date, DAY.addDays(14));

    const qint64 gig = add_gig(profile, contact, QDate(2025, 7, 5));
    // The due date is given as ISO text and is parsed. The "paid" status key is ignored by
    // creation, which always yields DRAFT.
    data = {{QStringLiteral("contact_id"), contact},
            {QStringLiteral("gig_id"), gig},
            {QStringLiteral("date"), QDate(2025, 7, 6)},
            {QStringLiteral("due_date"), QStringLiteral("2025-07-20")},
            {QStringLiteral("notes"), QStringLiteral("Danke für den Abend!")},
            {QStringLiteral("status"), QStringLiteral("paid")}};
    const Invoice full = fc::create_invoice(profile, data, {});
    EXPECT_EQ(full.date, QDate(2025, 7, 6));
    EXPECT_EQ(full.due_date, QDate(2025, 7, 20));
    EXPECT_EQ(full.notes, QStringLiteral("Danke für den Abend!"));
    EXPECT_EQ(full.status, InvoiceStatus::DRAFT);
    ASSERT_TRUE(full.gig->has_value());
    EXPECT_EQ((*full.gig)->title, QStringLiteral("Sommerfest"));
}

TEST_F(FinanceTest, AnInvoiceUpdateWritesPresentKeysKeepsTheOthersAndReplacesTheItems)
{
    // The invoice starts with a gig, notes and two items and is then marked SENT, so the update's
    // effect on each can be seen.
    const qint64 gig = add_gig(profile, contact, QDate(2025, 7, 5));
    QVariantMap data = header();
    data[QStringLiteral("gig_id")] = gig;
    data[QStringLiteral("notes")] = QStringLiteral("alt");
    const Invoice created =
        fc::create_invoice(profile, data, {item(QStringLiteral("A"), 1, 100.0), item(QStringLiteral("B"), 1, 50.0)});
    fc::set_invoice_status(created.id, InvoiceStatus::SENT);

    // Only gig_id (cleared with an empty QVariant) and due_date are present; notes, date and
    // status must stay as they were.
    const Invoice updated = fc::update_invoice(
        created.id, {{QStringLiteral("gig_id"), QVariant()}, {QStringLiteral("due_date"), QDate(2025, 8, 1)}},
        {item(QStringLiteral("C"), 2, 10.0, 7.0)});
    EXPECT_EQ(updated.invoice_number, created.invoice_number);
    EXPECT_EQ(updated.status, InvoiceStatus::SENT);
    EXPECT_FALSE(updated.gig_id);
    EXPECT_EQ(updated.notes, QStringLiteral("alt"));
    EXPECT_EQ(updated.date, DAY);
    EXPECT_EQ(updated.due_date, QDate(2025, 8, 1));
    // The single new item gives net 2 × 10 = 20 and, at 7 %, gross 21.40. The old 100 and 50 lines
    // no longer count.
    EXPECT_EQ(updated.amount_net, 20.0);
    EXPECT_EQ(updated.amount_gross, 21.4);
    EXPECT_EQ(updated.tax_rate, 7.0);
    ASSERT_EQ(updated.items->size(), 1u);
    EXPECT_EQ(updated.items->front().description, QStringLiteral("C"));
    EXPECT_EQ(updated.items->front().position, 0);
    // The old items are deleted, not kept beside the new one: exactly one item row is left in the
    // table.
    EXPECT_EQ(count_rows(QStringLiteral("invoice_items")), 1);

    // Clearing the contact is refused, and the item count read afterwards shows the failed update
    // replaced no items.
    EXPECT_THROW(fc::update_invoice(created.id, {{QStringLiteral("contact_id"), QVariant()}}, {}),
                 platform::ValueError);
    EXPECT_EQ(fc::get_invoice(created.id)->items->size(), 1u);
    EXPECT_THROW(fc::update_invoice(999, {}, {}), platform::NotFoundError);
}

TEST_F(FinanceTest, OffersAreCreatedAsDraftsAndUpdatedKeyByKey)
{
    // A new offer is a DRAFT dated today with no valid_until, the offer-side counterpart of the
    // invoice defaults.
    const Offer offer = fc::create_offer(profile, header(), {item(QStringLiteral("Set"), 1, 400.0, 19.0)});
    EXPECT_EQ(offer.offer_number, QStringLiteral("ANG-2025-001"));
    EXPECT_EQ(offer.status, OfferStatus::DRAFT);
    EXPECT_EQ(offer.date, DAY);
    EXPECT_FALSE(offer.valid_until);
    EXPECT_EQ(offer.contact->name, QStringLiteral("Club Kellerwerk"));
    EXPECT_FALSE(offer.gig->has_value());
    // template_ is not loaded by create_offer; reading it throws DetachedError instead of
    // returning a value.
    EXPECT_THROW(offer.template_.get(), platform::DetachedError);

    // Updating valid_until and the items leaves the status at DRAFT.
    Offer kept = fc::update_offer(offer.id, {{QStringLiteral("valid_until"), QDate(2025, 7, 1)}},
                                  {item(QStringLiteral("Set"), 1, 450.0), item(QStringLiteral("Licht"), 1, 80.0)});
    EXPECT_EQ(kept.status, OfferStatus::DRAFT);
    EXPECT_EQ(kept.valid_until, QDate(2025, 7, 1));
    ASSERT_EQ(kept.items->size(), 2u);
    EXPECT_EQ(kept.items->at(1).description, QStringLiteral("Licht"));

    // Unlike creation, update_offer writes a status key, and the valid_until set before is kept.
    const Offer accepted = fc::update_offer(offer.id, {{QStringLiteral("status"), QStringLiteral("accepted")}},
                                            {item(QStringLiteral("Set"), 1, 450.0)});
    EXPECT_EQ(accepted.status, OfferStatus::ACCEPTED);
    EXPECT_EQ(accepted.valid_until, QDate(2025, 7, 1));
    EXPECT_EQ(count_rows(QStringLiteral("offer_items")), 1);

    fc::set_offer_status(offer.id, OfferStatus::REJECTED);
    EXPECT_EQ(fc::get_offer(offer.id)->status, OfferStatus::REJECTED);
    fc::set_offer_status(999, OfferStatus::SENT); // nothing happens
    // get_offer returns an empty result for a missing id, where update_offer throws NotFoundError.
    EXPECT_FALSE(fc::get_offer(999));
    EXPECT_THROW(fc::update_offer(999, {}, {}), platform::NotFoundError);
}

// ---------------------------------------------------------------------------------------------
// Listing and overdue marking

TEST_F(FinanceTest, ListsHoldTheProfilesDocumentsNewestFirstWithTheirRelations)
{
    // The gig links the older invoice, so the list must load that relation.
    const qint64 gig = add_gig(profile, contact, QDate(2025, 5, 1));
    // A contact of a second profile. The invoice made with it under the fixture profile does not
    // appear in the fixture profile's list.
    const qint64 other_contact = add_contact(add_profile(QStringLiteral("Andere")), QStringLiteral("Fremd"));
    // Every invoice is made under the fixture profile with two items, A at position 0 and B at
    // position 1.
    auto make = [&](qint64 who, const QDate& date, std::optional<qint64> with_gig = std::nullopt) {
        QVariantMap data{{QStringLiteral("contact_id"), who}, {QStringLiteral("date"), date}};
        if (with_gig)
            data[QStringLiteral("gig_id")] = *with_gig;
        return fc::create_invoice(profile, data, {item(QStringLiteral("A"), 1, 1.0), item(QStringLiteral("B"), 1, 2.0)})
            .id;
    };
    const qint64 older = make(contact, QDate(2025, 1, 5), gig);
    const qint64 newer = make(contact, QDate(2025, 3, 5));
    const qint64 deleted = make(contact, QDate(2025, 4, 5));
    make(other_contact, QDate(2025, 2, 5));
    fc::soft_delete_invoice(deleted);
    // Items written out of order come back ordered by position.
    db_session([&](Session& s) {
        // Positions 0 and 1 become 5 and 4, so B now sorts before A.
        s.exec(QStringLiteral("UPDATE invoice_items SET position = 5 - position WHERE invoice_id = ?"), {older});
    });
    // A payment and a dunning on the older invoice check that these relations are loaded in the
    // list too.
    fc::add_payment(older, 1.0, DAY);
    fc::create_dunning(older);

    const auto list = fc::get_all_invoices(profile);
    ASSERT_EQ(list.size(), 2u);
    // Newest date first: March before January. The soft-deleted April invoice and the one with the
    // foreign contact are left out.
    EXPECT_EQ(list[0].id, newer);
    EXPECT_EQ(list[1].id, older);
    EXPECT_EQ(fc::get_invoice_ids(profile), (std::vector<qint64>{newer, older}));
    const Invoice& inv = list[1];
    EXPECT_EQ(inv.contact->id, contact);
    ASSERT_TRUE(inv.gig->has_value());
    EXPECT_EQ((*inv.gig)->id, gig);
    ASSERT_EQ(inv.items->size(), 2u);
    EXPECT_EQ(inv.items->at(0).description, QStringLiteral("B"));
    EXPECT_EQ(inv.payments->size(), 1u);
    EXPECT_EQ(inv.dunning_records->size(), 1u);
    EXPECT_FALSE(list[0].gig->has_value());
    EXPECT_TRUE(list[0].payments->empty());

    // A soft-deleted invoice is left out of the list but can still be read.
    const auto gone = fc::get_invoice(deleted);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->deleted_at);
    EXPECT_EQ(gone->items->size(), 2u);
    EXPECT_FALSE(fc::get_invoice(999));

    fc::create_offer(profile, {{QStringLiteral("contact_id"), contact}, {QStringLiteral("date"), QDate(2025, 1, 1)}},
                     {});
    fc::create_offer(profile, {{QStringLiteral("contact_id"), contact}, {QStringLiteral("date"), QDate(2025, 2, 1)}},
                     {});
    // The offer with the foreign contact is left out just like the invoice. The two remaining
    // offers come newest first.
    fc::create_offer(profile, {{QStringLiteral("contact_id"), other_contact}}, {});
    const auto offers = fc::get_all_offers(profile);
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].date, QDate(2025, 2, 1));
    EXPECT_TRUE(offers[0].items->empty());
    EXPECT_EQ(offers[0].contact->id, contact);
    EXPECT_EQ(fc::get_offer_ids(profile), (std::vector<qint64>{offers[0].id, offers[1].id}));
}

TEST_F(FinanceTest, StatusFiltersTakeValuesOrNamesAndRefuseAnythingElse)
{
    // One SENT and one DRAFT invoice, so each filter has something to include or leave out.
    const Invoice sent = invoice_of(100.0, InvoiceStatus::SENT);
    invoice_of(100.0, InvoiceStatus::DRAFT);
    EXPECT_EQ(fc::get_all_invoices(profile, QStringLiteral("all")).size(), 2u);
    ASSERT_EQ(fc::get_all_invoices(profile, QStringLiteral("sent")).size(), 1u);
    // The uppercase enum name and the lowercase value both select the same invoice.
    EXPECT_EQ(fc::get_all_invoices(profile, QStringLiteral("SENT")).front().id, sent.id);
    EXPECT_TRUE(fc::get_all_invoices(profile, QStringLiteral("paid")).empty());

    // An unknown word, a null string, an empty string and mixed case are all refused. The error
    // names the invoice status filter.
    for (const QString& bad : {QStringLiteral("bezahlt"), QString(), QStringLiteral(""), QStringLiteral("Sent")}) {
        try {
            fc::get_all_invoices(profile, bad);
            ADD_FAILURE() << "accepted " << bad.toStdString();
        } catch (const platform::ValueError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("invoice status filter"))) << e.what();
        }
    }
    // Offers have their own status set, so an invoice-only status like "paid" is refused there.
    EXPECT_THROW(fc::get_all_offers(profile, QStringLiteral("paid")), platform::ValueError);
    EXPECT_TRUE(fc::get_all_offers(profile, QStringLiteral("accepted")).empty());
}

// The widest cells of a list, read with its ids, are those of the documents it lists: under
// its status filter and due-only box, soft-deleted ones left out.
TEST_F(FinanceTest, ListingExtremesAreThoseOfTheListedDocuments)
{
    // A negative price gives the lowest gross. The soft-deleted invoice carries the largest
    // amount, so it would win if it were counted.
    const Invoice paid = invoice_of(1234567.89, InvoiceStatus::PAID);
    const Invoice draft = invoice_of(-20.5, InvoiceStatus::DRAFT);
    const Invoice gone = invoice_of(99999999.0, InvoiceStatus::DRAFT);
    fc::soft_delete_invoice(gone.id);
    // A next action dated today puts the draft in the due-only listing used below.
    fc::set_invoice_next_action(draft.id, QStringLiteral("anrufen"), DAY);

    const auto all = fc::get_invoice_listing(profile).extremes;
    EXPECT_DOUBLE_EQ(all.highest, 1234567.89);
    EXPECT_DOUBLE_EQ(all.lowest, -20.5);
    // Only lengths are compared: all numbers here have the same three-digit width.
    EXPECT_EQ(all.longest_number.size(), paid.invoice_number.size());
    const auto drafts = fc::get_invoice_listing(profile, QStringLiteral("draft")).extremes;
    EXPECT_DOUBLE_EQ(drafts.highest, -20.5);
    EXPECT_EQ(drafts.longest_number, draft.invoice_number);
    // The third argument limits the list to documents with a due next action, leaving only the
    // draft at −20.50.
    const auto due = fc::get_invoice_listing(profile, QStringLiteral("all"), true).extremes;
    EXPECT_DOUBLE_EQ(due.highest, -20.5);
    // With nothing listed, the extremes fall back to an empty number and 0.0.
    const auto none = fc::get_invoice_listing(profile, QStringLiteral("overdue")).extremes;
    EXPECT_TRUE(none.longest_number.isEmpty());
    EXPECT_DOUBLE_EQ(none.highest, 0.0);
    const Offer offer = fc::create_offer(profile, header(), {item(QStringLiteral("Set"), 1, 100.0, 19.0)});
    EXPECT_EQ(fc::get_offer_listing(profile).extremes.longest_number, offer.offer_number);
    EXPECT_THROW(fc::get_invoice_listing(profile, QStringLiteral("bezahlt")), platform::ValueError);
}

TEST_F(FinanceTest, ListingMarksSentAndPartlyPaidInvoicesPastTheirDueDateAsOverdue)
{
    // Seven invoices cover each status with the due date past, on today, or missing.
    const QDate yesterday = DAY.addDays(-1);
    const Invoice past_sent = invoice_of(100.0, InvoiceStatus::SENT, yesterday);
    const Invoice due_today = invoice_of(100.0, InvoiceStatus::SENT, DAY);
    const Invoice past_partial = invoice_of(100.0, InvoiceStatus::SENT, yesterday);
    // A 40 of 100 payment moves the stored status to PARTIAL, which the next line checks.
    fc::add_payment(past_partial.id, 40.0, yesterday);
    const Invoice past_paid = invoice_of(100.0, InvoiceStatus::PAID, yesterday);
    const Invoice past_cancelled = invoice_of(100.0, InvoiceStatus::CANCELLED, yesterday);
    const Invoice past_draft = invoice_of(100.0, InvoiceStatus::DRAFT, yesterday);
    const Invoice no_due = invoice_of(100.0, InvoiceStatus::SENT);
    // The due date is nulled with raw SQL, since update_invoice would treat a missing due date
    // differently.
    db_session(
        [&](Session& s) { s.exec(QStringLiteral("UPDATE invoices SET due_date = NULL WHERE id = ?"), {no_due.id}); });
    EXPECT_EQ(stored_status(past_partial.id), QStringLiteral("PARTIAL"));

    // The filter applies before the marking: a list of sent invoices can show overdue ones.
    std::map<qint64, InvoiceStatus> shown;
    // The filter picks stored SENT rows (past_sent, due_today, no_due). The partly paid one is
    // stored PARTIAL and is not listed.
    for (const Invoice& inv : fc::get_all_invoices(profile, QStringLiteral("sent")))
        shown[inv.id] = *inv.status;
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[past_sent.id], InvoiceStatus::OVERDUE);
    EXPECT_EQ(shown[due_today.id], InvoiceStatus::SENT);
    EXPECT_EQ(shown[no_due.id], InvoiceStatus::SENT);
    // The marking is written to the row, not only shown in the listing.
    EXPECT_EQ(stored_status(past_sent.id), QStringLiteral("OVERDUE"));
    // An invoice the filtered listing did not include is not marked either.
    EXPECT_EQ(stored_status(past_partial.id), QStringLiteral("PARTIAL"));

    // The unfiltered listing reaches the PARTIAL invoice and marks it. PAID, CANCELLED and DRAFT
    // stay as they are although their due dates are past.
    for (const Invoice& inv : fc::get_all_invoices(profile))
        shown[inv.id] = *inv.status;
    EXPECT_EQ(shown[past_partial.id], InvoiceStatus::OVERDUE);
    EXPECT_EQ(shown[past_paid.id], InvoiceStatus::PAID);
    EXPECT_EQ(shown[past_cancelled.id], InvoiceStatus::CANCELLED);
    EXPECT_EQ(shown[past_draft.id], InvoiceStatus::DRAFT);
    EXPECT_EQ(stored_status(past_partial.id), QStringLiteral("OVERDUE"));
    EXPECT_EQ(stored_status(past_paid.id), QStringLiteral("PAID"));
    EXPECT_EQ(stored_status(past_cancelled.id), QStringLiteral("CANCELLED"));
    EXPECT_EQ(stored_status(past_draft.id), QStringLiteral("DRAFT"));

    // Moving the due date into the future turns it back to sent.
    fc::update_invoice(past_sent.id, {{QStringLiteral("due_date"), DAY.addDays(30)}}, {});
    EXPECT_EQ(stored_status(past_sent.id), QStringLiteral("SENT"));
    EXPECT_EQ(fc::get_all_invoices(profile, QStringLiteral("overdue")).size(), 1u);

    // The next day the invoice due today is past due; reading it alone marks it too.
    set_today(DAY.addDays(1));
    EXPECT_EQ(fc::get_invoice(due_today.id)->status, InvoiceStatus::OVERDUE);
    EXPECT_EQ(stored_status(due_today.id), QStringLiteral("OVERDUE"));
}

// ---------------------------------------------------------------------------------------------
// Status, payments, dunning, soft delete

TEST_F(FinanceTest, SettingPaidSetsThePaidDateEachTime)
{
    // Starts from SENT so the first PAID is a real change of status.
    const Invoice inv = invoice_of(100.0, InvoiceStatus::SENT);
    fc::set_invoice_status(inv.id, InvoiceStatus::PAID);
    EXPECT_EQ(fc::get_invoice(inv.id)->paid_date, DAY);
    set_today(DAY.addDays(3));
    // Setting PAID again moves the paid date to the new today instead of keeping the first one.
    fc::set_invoice_status(inv.id, InvoiceStatus::PAID);
    EXPECT_EQ(fc::get_invoice(inv.id)->paid_date, DAY.addDays(3));
    fc::set_invoice_status(inv.id, InvoiceStatus::CANCELLED);
    const auto cancelled = fc::get_invoice(inv.id);
    EXPECT_EQ(cancelled->status, InvoiceStatus::CANCELLED);
    // Cancelling keeps the paid date already set.
    EXPECT_EQ(cancelled->paid_date, DAY.addDays(3));
    fc::set_invoice_status(999, InvoiceStatus::PAID); // nothing happens
    EXPECT_EQ(count_rows(QStringLiteral("invoices")), 1);
}

TEST_F(FinanceTest, PaymentsAreComparedWithTheGrossInWholeCents)
{
    // Each case makes a fresh SENT invoice, records its payments two days before today, and checks
    // the status that results.
    struct Case {
        const char* name;
        double gross;
        std::vector<double> payments;
        InvoiceStatus expected;
    };
    // Summed as doubles the payments can miss the gross by a fraction of a cent (0.1 + 0.2 gives
    // 0.30000000000000004), so comparing whole cents is what lets them match.
    const Case cases[] = {
        {"10.10 + 20.20 + 30.30 pays 60.60", 60.60, {10.10, 20.20, 30.30}, InvoiceStatus::PAID},
        {"one cent short", 60.60, {10.10, 20.20, 30.29}, InvoiceStatus::PARTIAL},
        {"0.1 + 0.2 pays 0.30", 0.30, {0.1, 0.2}, InvoiceStatus::PAID},
        {"more than the gross", 100.0, {60.0, 50.0}, InvoiceStatus::PAID},
        {"half", 100.0, {50.0}, InvoiceStatus::PARTIAL},
        {"nothing paid", 100.0, {0.0}, InvoiceStatus::SENT},
        {"a payment on a zero invoice", 0.0, {5.0}, InvoiceStatus::PAID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Invoice inv = invoice_of(c.gross, InvoiceStatus::SENT);
        ASSERT_EQ(inv.amount_gross, c.gross);
        for (double amount : c.payments)
            fc::add_payment(inv.id, amount, DAY.addDays(-2));
        const auto after = fc::get_invoice(inv.id);
        EXPECT_EQ(after->status, c.expected);
        // Only a PAID result sets a paid date here, since each invoice starts SENT without one.
        EXPECT_EQ(after->paid_date.has_value(), c.expected == InvoiceStatus::PAID);
        if (c.expected == InvoiceStatus::PAID) {
            EXPECT_EQ(after->paid_date, DAY); // the day it was recorded, not the payment's date
        }
        EXPECT_EQ(after->payments->size(), c.payments.size());
    }
}

TEST_F(FinanceTest, PaymentsMoveDraftAndOverdueInvoicesButNotCancelledOnes)
{
    // The draft is kept inside the lambda; only its first payment is needed afterwards.
    const Payment p = [&] {
        const Invoice draft = invoice_of(200.0, InvoiceStatus::DRAFT);
        const Payment first = fc::add_payment(draft.id, 50.0, DAY);
        EXPECT_EQ(fc::get_invoice(draft.id)->status, InvoiceStatus::PARTIAL);
        return first;
    }();
    EXPECT_GT(p.id, 0);
    // With no method given, the payment gets this default and no notes.
    EXPECT_EQ(p.method, QStringLiteral("Überweisung"));
    EXPECT_FALSE(p.notes);

    const Invoice overdue = invoice_of(300.0, InvoiceStatus::OVERDUE);
    // A payment of the full 300 on an OVERDUE invoice makes it PAID with today as its paid date.
    const Payment cash = fc::add_payment(overdue.id, 300.0, DAY, QStringLiteral("Bar"), QStringLiteral("an der Bar"));
    EXPECT_EQ(cash.method, QStringLiteral("Bar"));
    EXPECT_EQ(cash.notes, QStringLiteral("an der Bar"));
    auto paid = fc::get_invoice(overdue.id);
    EXPECT_EQ(paid->status, InvoiceStatus::PAID);
    EXPECT_EQ(paid->paid_date, DAY);

    // Deleting the payment recalculates; the paid date stays.
    set_today(DAY.addDays(1));
    // Removing the only payment drops the status back to SENT, not OVERDUE: the default due date
    // DAY + 14 is not past.
    fc::delete_payment(cash.id);
    paid = fc::get_invoice(overdue.id);
    EXPECT_EQ(paid->status, InvoiceStatus::SENT);
    EXPECT_EQ(paid->paid_date, DAY);
    fc::delete_payment(999); // nothing happens

    const Invoice cancelled = invoice_of(100.0, InvoiceStatus::CANCELLED);
    // A payment on a cancelled invoice is recorded, but the status stays CANCELLED.
    fc::add_payment(cancelled.id, 100.0, DAY);
    EXPECT_EQ(fc::get_invoice(cancelled.id)->status, InvoiceStatus::CANCELLED);
}

TEST_F(FinanceTest, APaymentOrDunningOnAMissingInvoiceFailsAndWritesNothing)
{
    // Both calls check the invoice first, so neither table gets a row.
    EXPECT_THROW(fc::add_payment(999, 10.0, DAY), platform::NotFoundError);
    EXPECT_THROW(fc::create_dunning(999), platform::NotFoundError);
    EXPECT_EQ(count_rows(QStringLiteral("payments")), 0);
    EXPECT_EQ(count_rows(QStringLiteral("dunning")), 0);
}

TEST_F(FinanceTest, DunningLevelsCountUpWithTheirFees)
{
    // Each pass moves today by a week so each dunning gets its own date.
    const Invoice inv = invoice_of(100.0, InvoiceStatus::OVERDUE);
    // Fees by level: none for the first, 5 for the second, 15 for the third, and 15 again for the
    // fourth.
    const double fees[] = {0.0, 5.0, 15.0, 15.0};
    for (int level = 1; level <= 4; ++level) {
        set_today(DAY.addDays(level * 7));
        const Dunning d = fc::create_dunning(inv.id);
        EXPECT_EQ(d.level, level);
        EXPECT_EQ(d.fee, fees[level - 1]);
        EXPECT_EQ(d.date, DAY.addDays(level * 7));
    }
    // The rule itself creates a fourth level; the invoice detail is what stops at three.
    EXPECT_EQ(fc::MAX_DUNNING_LEVEL, 3);
    const auto after = fc::get_invoice(inv.id);
    EXPECT_EQ(after->dunning_records->size(), 4u);
    // Dunning leaves the status and the gross alone: the fees are not added to the invoice amount.
    EXPECT_EQ(after->status, InvoiceStatus::OVERDUE);
    EXPECT_EQ(after->amount_gross, 100.0);
}

TEST_F(FinanceTest, SoftDeleteKeepsTheChildren)
{
    // A payment and a dunning give the invoice children whose survival can be checked.
    const Invoice inv = invoice_of(100.0, InvoiceStatus::SENT);
    fc::add_payment(inv.id, 10.0, DAY);
    fc::create_dunning(inv.id);
    fc::soft_delete_invoice(inv.id);
    // Soft-deleting a missing id throws nothing.
    fc::soft_delete_invoice(999);
    EXPECT_TRUE(fc::get_all_invoices(profile).empty());
    const auto gone = fc::get_invoice(inv.id);
    ASSERT_TRUE(gone->deleted_at);
    // deleted_at is compared with the UTC clock's date.
    EXPECT_EQ(gone->deleted_at->date(), platform::clock::now_utc().date());
    EXPECT_EQ(gone->items->size(), 1u);
    EXPECT_EQ(gone->payments->size(), 1u);
    EXPECT_EQ(gone->dunning_records->size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Next actions

TEST_F(FinanceTest, CompletedNextActionsAreLoggedWithTheProfileOfTheContact)
{
    const Invoice inv = invoice_of(100.0, InvoiceStatus::SENT);
    // The action is dated a week before today and must be logged with that date.
    fc::set_invoice_next_action(inv.id, QStringLiteral("Zahlung prüfen"), DAY.addDays(-7));
    fc::complete_invoice_next_action(inv.id);
    // Completing clears the text, so a second completion finds nothing to log.
    fc::complete_invoice_next_action(inv.id); // no text left: no second row
    const auto log = next_action_controller::get_log(QStringLiteral("invoice"), inv.id);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, QStringLiteral("Zahlung prüfen"));
    EXPECT_EQ(log[0].action_date, DAY.addDays(-7));
    // The log row carries the profile reached through the invoice's contact.
    EXPECT_EQ(log[0].profile_id, profile);
    EXPECT_FALSE(fc::get_invoice(inv.id)->next_action);

    const Offer offer = fc::create_offer(profile, header(), {});
    fc::set_offer_next_action(offer.id, QStringLiteral("Nachfassen"));
    fc::complete_offer_next_action(offer.id);
    const auto offer_log = next_action_controller::get_log(QStringLiteral("offer"), offer.id);
    ASSERT_EQ(offer_log.size(), 1u);
    // An offer action set without a date is logged with no date.
    EXPECT_FALSE(offer_log[0].action_date);
    EXPECT_EQ(offer_log[0].profile_id, profile);

    // An empty text with a date leaves no date stored.
    fc::set_offer_next_action(offer.id, QString(), DAY);
    EXPECT_FALSE(fc::get_offer(offer.id)->next_action_date);
}

TEST_F(FinanceTest, NeedingActionHoldsOpenDocumentsWithText)
{
    // Only DRAFT, SENT, PARTIAL and OVERDUE count as open; PAID and CANCELLED invoices with a text
    // are excluded.
    std::set<qint64> open_invoices;
    for (InvoiceStatus status : {InvoiceStatus::DRAFT, InvoiceStatus::SENT, InvoiceStatus::PARTIAL,
                                 InvoiceStatus::OVERDUE, InvoiceStatus::PAID, InvoiceStatus::CANCELLED}) {
        const Invoice inv = invoice_of(100.0, status);
        fc::set_invoice_next_action(inv.id, QStringLiteral("anrufen"));
        if (status != InvoiceStatus::PAID && status != InvoiceStatus::CANCELLED)
            open_invoices.insert(inv.id);
    }
    // Three invoices that must stay out: one with no text, one soft-deleted, and one of another
    // profile.
    invoice_of(100.0, InvoiceStatus::SENT); // no text
    const Invoice deleted = invoice_of(100.0, InvoiceStatus::SENT);
    fc::set_invoice_next_action(deleted.id, QStringLiteral("anrufen"));
    fc::soft_delete_invoice(deleted.id);
    const qint64 other = add_profile(QStringLiteral("Andere"));
    // A distinct prefix keeps the other profile's numbers from matching this profile's, such as
    // RE-2025-001.
    db_session(
        [&](Session& s) { s.exec(QStringLiteral("UPDATE profiles SET invoice_prefix = 'X' WHERE id = ?"), {other}); });
    const qint64 foreign = fc::create_invoice(other, {{QStringLiteral("contact_id"), add_contact(other)}}, {}).id;
    fc::set_invoice_next_action(foreign, QStringLiteral("anrufen"));

    std::set<qint64> found;
    for (const Invoice& inv : fc::get_invoices_needing_action(profile)) {
        found.insert(inv.id);
        // Each listed invoice carries its loaded contact.
        EXPECT_EQ(inv.contact->id, contact);
    }
    EXPECT_EQ(found, open_invoices);

    std::set<qint64> open_offers;
    // Only DRAFT and SENT offers count as open; ACCEPTED, REJECTED and EXPIRED ones are excluded.
    for (OfferStatus status :
         {OfferStatus::DRAFT, OfferStatus::SENT, OfferStatus::ACCEPTED, OfferStatus::REJECTED, OfferStatus::EXPIRED}) {
        const Offer offer = fc::create_offer(profile, header(), {});
        fc::set_offer_status(offer.id, status);
        fc::set_offer_next_action(offer.id, QStringLiteral("nachfassen"), DAY);
        if (status == OfferStatus::DRAFT || status == OfferStatus::SENT)
            open_offers.insert(offer.id);
    }
    // An offer with no next action, which must not appear.
    fc::create_offer(profile, header(), {});
    std::set<qint64> found_offers;
    for (const Offer& offer : fc::get_offers_needing_action(profile)) {
        found_offers.insert(offer.id);
        EXPECT_EQ(offer.contact->id, contact);
    }
    EXPECT_EQ(found_offers, open_offers);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Counters, amounts and the status after an edit

TEST_F(FinanceTest, ACounterAtTheBoundDrawsOnceAndBeyondItNothingIsDrawn)
{
    // The invoice counter sits at 2147483647, the largest value that may still be drawn. The offer
    // counter is set to the 64-bit maximum.
    db_session([&](Session& s) {
        s.exec(QStringLiteral("UPDATE profiles SET next_invoice_nr = 2147483647, next_offer_nr = ?"),
               {std::numeric_limits<qint64>::max()});
    });
    // The bound itself is drawn once, unpadded, and the counter moves past it to 2147483648.
    EXPECT_EQ(fc::next_invoice_number(profile), QStringLiteral("RE-2025-2147483647"));
    EXPECT_EQ(counter_of(profile, "next_invoice_nr"), 2147483648);
    // The next draw is refused and leaves the counter unchanged, so repeated attempts cannot push
    // it further.
    EXPECT_THROW(fc::next_invoice_number(profile), platform::ValueError);
    EXPECT_EQ(counter_of(profile, "next_invoice_nr"), 2147483648);
    // A counter an older version left at the 64-bit maximum is refused instead of overflowing.
    EXPECT_THROW(fc::create_offer(profile, header(), {}), platform::ValueError);
    // The offer counter and the offers table are left as they were.
    EXPECT_EQ(counter_of(profile, "next_offer_nr"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(count_rows(QStringLiteral("offers")), 0);
}

TEST_F(FinanceTest, AmountsBeyondWhatDoublesHoldToTheCentAreRefusedNamingTheField)
{
    // Non-finite values are refused the same way as values beyond the range.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case names the field the message must mention. The checks cover the quantity, the price
    // and the rate of one line, its net product and its gross.
    const struct {
        const char* name;
        QVariantMap item;
        const char* field; ///< as the message names it
    } cases[] = {
        {"infinite quantity", item(QStringLiteral("Set"), inf, 100.0), "Menge"},
        {"quantity not a number", item(QStringLiteral("Set"), nan, 100.0), "Menge"},
        {"price beyond 1e12", item(QStringLiteral("Set"), 1, 1e300), "Einzelpreis"},
        {"negative price beyond 1e12", item(QStringLiteral("Set"), 1, -1.5e12), "Einzelpreis"},
        {"price as text beyond 1e12", item(QStringLiteral("Set"), 1, QStringLiteral("2e12")), "Einzelpreis"},
        {"huge rate", item(QStringLiteral("Set"), 1, 100.0, 1e300), "MwSt.-Satz"},
        {"a product beyond 1e12", item(QStringLiteral("Set"), 1e6, 1e7), "Betrag netto"},
        {"a gross beyond 1e12", item(QStringLiteral("Set"), 1, 9e11, 19.0), "Betrag brutto"},
    };
    // An existing invoice whose amounts must survive every refused update.
    const Invoice existing = invoice_of(100.0, InvoiceStatus::SENT);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The bad item is second, so the message must start with "Position 2, ": positions are
            // counted from 1.
            fc::create_invoice(profile, header(), {item(QStringLiteral("ok"), 1, 10.0), c.item});
            ADD_FAILURE() << "accepted";
        } catch (const platform::ValueError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Position 2, ") + QString::fromUtf8(c.field)))
                << e.what();
        }
        // The same item is refused in updates and in offers. The update leaves the stored gross at
        // 100.
        EXPECT_THROW(fc::update_invoice(existing.id, {}, {c.item}), platform::ValueError);
        EXPECT_THROW(fc::create_offer(profile, header(), {c.item}), platform::ValueError);
    }
    EXPECT_EQ(count_rows(QStringLiteral("invoices")), 1);
    EXPECT_EQ(count_rows(QStringLiteral("offers")), 0);
    EXPECT_EQ(fc::get_invoice(existing.id)->amount_gross, 100.0);
    // Many lines that each fit can still sum beyond the range.
    const fc::ItemMaps many(3, item(QStringLiteral("Set"), 1, 5e11, 0.0));
    EXPECT_THROW(fc::create_invoice(profile, header(), many), platform::ValueError);
    // The bound itself is an amount.
    EXPECT_EQ(fc::create_invoice(profile, header(), {item(QStringLiteral("Set"), 1, 1e12, 0.0)}).amount_gross, 1e12);
}

// An item the rules refuse takes no document number: the check of the amounts comes before the
// draw, for offers as for invoices, so neither counter moves and the next documents take the
// first numbers.
TEST_F(FinanceTest, ItemAmountsBeyondTheRangeAreRefusedBeforeANumberIsDrawn)
{
    // Each bad item goes second after a valid one, for both an invoice and an offer.
    const struct {
        const char* name;
        QVariantMap item;
    } cases[] = {
        {"price 1e15", item(QStringLiteral("Set"), 1, 1e15)},
        {"price -1e15", item(QStringLiteral("Set"), 1, -1e15)},
        {"quantity 1e15", item(QStringLiteral("Set"), 1e15, 1.0)},
        {"rate 1e15", item(QStringLiteral("Set"), 1, 100.0, 1e15)},
        {"a line beyond the range", item(QStringLiteral("Set"), 99999.0, 2e7)},
        {"price not finite", item(QStringLiteral("Set"), 1, std::numeric_limits<double>::infinity())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fc::ItemMaps items{item(QStringLiteral("ok"), 1, 10.0), c.item};
        EXPECT_THROW(fc::create_invoice(profile, header(), items), platform::ValueError);
        EXPECT_THROW(fc::create_offer(profile, header(), items), platform::ValueError);
        // Neither counter moves in any case, so the amount check runs before either draw.
        EXPECT_EQ(counter_of(profile, "next_invoice_nr"), 1);
        EXPECT_EQ(counter_of(profile, "next_offer_nr"), 1);
    }
    // Lines that each fit but sum beyond the range are refused before the draw as well.
    const fc::ItemMaps many(3, item(QStringLiteral("Set"), 1, 5e11, 0.0));
    EXPECT_THROW(fc::create_offer(profile, header(), many), platform::ValueError);
    EXPECT_EQ(counter_of(profile, "next_offer_nr"), 1);
    EXPECT_EQ(count_rows(QStringLiteral("invoices")), 0);
    EXPECT_EQ(count_rows(QStringLiteral("offers")), 0);
    // With no numbers lost, the first documents still get 001.
    EXPECT_EQ(fc::create_invoice(profile, header(), {}).invoice_number, QStringLiteral("RE-2025-001"));
    EXPECT_EQ(fc::create_offer(profile, header(), {}).offer_number, QStringLiteral("ANG-2025-001"));
}

TEST_F(FinanceTest, APaymentAmountBeyondTheRangeIsRefusedAndChangesNothing)
{
    // A SENT invoice of 100, whose status must stay SENT when every payment is refused.
    const Invoice inv = invoice_of(100.0, InvoiceStatus::SENT);
    const double inf = std::numeric_limits<double>::infinity();
    // Infinities, NaN, a huge value, a value just above 1e12 and one below −1e12.
    for (double amount : {inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1e300, 1.0000001e12, -2e12}) {
        SCOPED_TRACE(amount);
        try {
            fc::add_payment(inv.id, amount, DAY);
            ADD_FAILURE() << "accepted";
        } catch (const platform::ValueError& e) {
            // The message begins with the payment amount's field name and a colon.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Zahlungsbetrag: "))) << e.what();
        }
    }
    EXPECT_EQ(count_rows(QStringLiteral("payments")), 0);
    EXPECT_EQ(fc::get_invoice(inv.id)->status, InvoiceStatus::SENT);
}

TEST_F(FinanceTest, AfterAnUpdateTheStatusFollowsThePaymentsAndTheDueDate)
{
    // Payments and any PAID status are set on paid_day, three days ago, so the expected paid date
    // shows whether the update kept or reset it.
    const QDate past = DAY.addDays(-5);
    const QDate paid_day = DAY.addDays(-3);
    const struct {
        const char* name;
        double gross;
        std::vector<double> payments;
        InvoiceStatus before;
        std::optional<QDate> due;
        double new_price;
        QVariant new_due; // invalid: the key is left out
        InvoiceStatus after;
        std::optional<QDate> paid_date;
    } cases[] = {
        {"paid, gross raised: partial", 119.0, {119.0}, InvoiceStatus::PAID, std::nullopt, 357.0, {},
         InvoiceStatus::PARTIAL, paid_day},
        {"paid, gross unchanged: stays paid with its paid date", 119.0, {119.0}, InvoiceStatus::PAID, std::nullopt,
         119.0, {}, InvoiceStatus::PAID, paid_day},
        {"partly paid, gross lowered to the payments: paid today", 300.0, {100.0}, InvoiceStatus::PARTIAL,
         std::nullopt, 100.0, {}, InvoiceStatus::PAID, DAY},
        {"paid, raised and past due: overdue again at the read", 119.0, {119.0}, InvoiceStatus::PAID, past, 357.0, {},
         InvoiceStatus::OVERDUE, paid_day},
        {"overdue, due date moved to today: sent", 100.0, {}, InvoiceStatus::OVERDUE, past, 100.0, DAY,
         InvoiceStatus::SENT, std::nullopt},
        {"overdue, due date moved on: sent", 100.0, {}, InvoiceStatus::OVERDUE, past, 100.0, DAY.addDays(10),
         InvoiceStatus::SENT, std::nullopt},
        {"overdue, due date cleared: sent", 100.0, {}, InvoiceStatus::OVERDUE, past, 100.0, QVariant(QDate()),
         InvoiceStatus::SENT, std::nullopt},
        {"overdue, due date kept in the past: overdue", 100.0, {}, InvoiceStatus::OVERDUE, past, 100.0, {},
         InvoiceStatus::OVERDUE, std::nullopt},
        {"overdue and partly paid, due date moved on: partial", 100.0, {40.0}, InvoiceStatus::OVERDUE, past, 100.0,
         DAY.addDays(10), InvoiceStatus::PARTIAL, std::nullopt},
        {"cancelled with payments: cancelled", 100.0, {100.0}, InvoiceStatus::CANCELLED, std::nullopt, 200.0, {},
         InvoiceStatus::CANCELLED, paid_day},
        {"draft without payments: draft", 100.0, {}, InvoiceStatus::DRAFT, std::nullopt, 200.0, {},
         InvoiceStatus::DRAFT, std::nullopt},
        {"paid by hand without payments: paid", 100.0, {}, InvoiceStatus::PAID, std::nullopt, 200.0, {},
         InvoiceStatus::PAID, paid_day},
        {"partly paid, marked paid by hand, gross unchanged: stays paid with its paid date", 100.0, {40.0},
         InvoiceStatus::PAID, std::nullopt, 100.0, {}, InvoiceStatus::PAID, paid_day},
        {"partly paid, marked paid by hand, gross raised: partial", 100.0, {40.0}, InvoiceStatus::PAID, std::nullopt,
         200.0, {}, InvoiceStatus::PARTIAL, paid_day},
        {"fully paid, marked sent by hand, gross unchanged: stays sent", 100.0, {100.0}, InvoiceStatus::SENT,
         std::nullopt, 100.0, {}, InvoiceStatus::SENT, paid_day},
    };
    // Each case builds a fresh invoice in the same profile and does not depend on the ones before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setup happens on paid_day. The invoice is due in 30 days, so nothing is overdue while it
        // is being built.
        set_today(paid_day);
        const Invoice inv = invoice_of(c.gross, InvoiceStatus::SENT, DAY.addDays(30));
        for (double amount : c.payments)
            fc::add_payment(inv.id, amount, paid_day);
        // Forces the starting status regardless of the payments, which is how the "by hand" cases
        // arise.
        fc::set_invoice_status(inv.id, c.before);
        // The due date is written raw, bypassing update_invoice, so a past due date reaches the
        // row without changing the status.
        db_session([&](Session& s) {
            s.exec(QStringLiteral("UPDATE invoices SET due_date = ? WHERE id = ?"),
                   {c.due ? QVariant(orm::date_text(*c.due)) : QVariant(), inv.id});
        });
        // The update runs today. Example: gross 300 with 100 paid, lowered to 100, becomes PAID
        // dated DAY.
        set_today(DAY);
        QVariantMap data;
        if (c.new_due.isValid())
            data[QStringLiteral("due_date")] = c.new_due;
        // One item at rate 0, so the new gross equals new_price.
        const Invoice updated = fc::update_invoice(inv.id, data, {item(QStringLiteral("DJ-Set"), 1, c.new_price, 0.0)});
        EXPECT_EQ(updated.status, c.after);
        // The stored text must equal the enum's name, so the update writes the new status as well
        // as returning it.
        EXPECT_EQ(stored_status(inv.id), orm::enum_name(c.after));
        EXPECT_EQ(updated.paid_date, c.paid_date);
    }
}
