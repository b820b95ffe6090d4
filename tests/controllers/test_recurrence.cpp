/*
 * Tests how gigs repeat. _next_date steps a date by days, weeks or months, clamping to the end of
 * shorter months and raising ValueError on overflow. Each gig has at most one recurrence rule,
 * managed by set_recurrence, get_recurrence and remove_recurrence. generate_recurring_gigs turns a
 * live base gig that is flagged recurring and has a rule into independent follow-up gigs. The
 * tests always follow the same order: create the base, set the rule, then generate, because
 * generating without a rule creates nothing. The fixture inserts a profile and a contact directly
 * through one session.
 */
#include "controllers/gig_controller.h"
#include "database/engine.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using namespace gig_controller;
using database::db_session;
using database::Session;
using models::Gig;
using models::GigStatus;
using models::RecurrenceInterval;

namespace {

// Builds map keys for the QVariantMap passed to create_gig.
QString key(const char* k)
{
    return QString::fromUtf8(k);
}

// The profile and the contact are inserted in one session, and their ids are read back from the
// models after insert.
class RecurrenceTest : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        db_session([&](Session& s) {
            models::Profile p;
            p.name = QStringLiteral("DJ Nachtfalter");
            s.insert(p);
            profile_id = p.id;
            models::Contact c;
            c.profile_id = profile_id;
            c.name = QStringLiteral("Bar Rakete");
            s.insert(c);
            contact_id = c.id;
        });
    }

    // Creates a base gig through the controller, flagged recurring unless told otherwise, and
    // returns the new gig's id.
    qint64 base_gig(QDate date, bool recurring = true)
    {
        return create_gig(profile_id, {{key("title"), QStringLiteral("Donnerstagsresidenz")},
                                       {key("date"), date},
                                       {key("is_recurring"), recurring}})
            .gig.id;
    }

    // Raw count of every row in gigs, soft-deleted ones included, so each test can check exactly
    // how many gigs were inserted.
    qint64 gig_count()
    {
        return db_session(
            [](Session& s) { return s.scalar(QStringLiteral("SELECT count(*) FROM gigs")).toLongLong(); });
    }

    qint64 profile_id = 0, contact_id = 0;
};

} // namespace

// Each expected date is computed from the previous result, not from `from`, so a clamp carries
// forward. From 31 January 2025, one month gives 28 February, and one more gives 28 March, not 31
// March. Yearly is 12 months: 29 February 2028 becomes 28 February 2029. Three months from 30
// November 2025 crosses into 28 February 2026. Two weeks from 22 December 2025 is 5 January 2026.
// Ten days from 20 February 2025 is 2 March, because 2025 has a 28-day February.
TEST(NextDate, StepsOfEachKind)
{
    struct Step {
        const char* name;
        RecurrenceInterval type;
        qint64 n;
        QDate from;
        std::vector<QDate> chain; ///< dates after `from`, each computed from the one before
    };
    const Step steps[] = {
        {"monthly from 31 January clamps and stays clamped",
         RecurrenceInterval::MONTHLY,
         1,
         QDate(2025, 1, 31),
         {QDate(2025, 2, 28), QDate(2025, 3, 28), QDate(2025, 4, 28)}},
        {"monthly in a leap year",
         RecurrenceInterval::MONTHLY,
         1,
         QDate(2028, 1, 31),
         {QDate(2028, 2, 29), QDate(2028, 3, 29)}},
        {"yearly from 29 February",
         RecurrenceInterval::MONTHLY,
         12,
         QDate(2028, 2, 29),
         {QDate(2029, 2, 28), QDate(2030, 2, 28)}},
        {"monthly carries the year",
         RecurrenceInterval::MONTHLY,
         3,
         QDate(2025, 11, 30),
         {QDate(2026, 2, 28), QDate(2026, 5, 28)}},
        {"weekly", RecurrenceInterval::WEEKLY, 2, QDate(2025, 12, 22), {QDate(2026, 1, 5), QDate(2026, 1, 19)}},
        {"every n days", RecurrenceInterval::CUSTOM, 10, QDate(2025, 2, 20), {QDate(2025, 3, 2), QDate(2025, 3, 12)}},
    };
    for (const Step& step : steps) {
        QDate d = step.from;
        for (const QDate& expected : step.chain) {
            d = _next_date(d, step.type, step.n);
            EXPECT_EQ(d, expected) << step.name;
        }
    }
    // Each of these raises ValueError: 2^62 days; one week past 25 December 9999, which would land
    // in year 10000; 2^62 weeks; and 2^40 months.
    EXPECT_THROW(_next_date(QDate(2025, 1, 1), RecurrenceInterval::CUSTOM, qint64(1) << 62), platform::ValueError);
    EXPECT_THROW(_next_date(QDate(9999, 12, 25), RecurrenceInterval::WEEKLY, 1), platform::ValueError);
    EXPECT_THROW(_next_date(QDate(2025, 1, 1), RecurrenceInterval::WEEKLY, qint64(1) << 62), platform::ValueError);
    EXPECT_THROW(_next_date(QDate(2025, 1, 1), RecurrenceInterval::MONTHLY, qint64(1) << 40), platform::ValueError);
}

// The table covers several rules. max_instances caps the count, the end date is inclusive, and an
// interval of zero or below counts as 1 for weekly, custom and monthly alike. The base itself is
// never among the created gigs, so the first date is one step after it. For example, every two
// weeks from Monday 6 January 2025 gives 20 January first and 8 December as the 24th, 48 weeks on.
TEST_F(RecurrenceTest, GeneratedSeries)
{
    struct Row {
        const char* name;
        const char* type;
        qint64 interval;
        QDate base;
        std::optional<QDate> end;
        int max_instances;
        std::size_t count;
        QDate first, second, last;
    };
    const QDate monday(2025, 1, 6);
    const Row rows[] = {
        {"weekly every 2, no end: capped at 24", "weekly", 2, monday, std::nullopt, 24, 24, QDate(2025, 1, 20),
         QDate(2025, 2, 3), QDate(2025, 12, 8)},
        {"monthly from 31 January", "monthly", 1, QDate(2025, 1, 31), std::nullopt, 24, 24, QDate(2025, 2, 28),
         QDate(2025, 3, 28), QDate(2027, 1, 28)},
        {"every 10 days to an end date 30 days on, inclusive", "custom", 10, monday, monday.addDays(30), 24, 3,
         monday.addDays(10), monday.addDays(20), monday.addDays(30)},
        {"weekly with interval 0 counts as one week", "weekly", 0, monday, std::nullopt, 24, 24, monday.addDays(7),
         monday.addDays(14), monday.addDays(24 * 7)},
        {"every 0 days counts as every day", "custom", 0, monday, std::nullopt, 24, 24, monday.addDays(1),
         monday.addDays(2), monday.addDays(24)},
        {"a negative weekly interval counts as one week, up to the end date", "weekly", -2, monday,
         monday.addDays(21), 24, 3, monday.addDays(7), monday.addDays(14), monday.addDays(21)},
        {"every -5 days counts as every day", "custom", -5, monday, std::nullopt, 4, 4, monday.addDays(1),
         monday.addDays(2), monday.addDays(4)},
        {"a negative monthly interval counts as one month", "monthly", -1, QDate(2025, 3, 15), QDate(2025, 5, 15),
         24, 2, QDate(2025, 4, 15), QDate(2025, 5, 15), QDate(2025, 5, 15)},
        {"monthly with interval 0 counts as one month", "monthly", 0, QDate(2025, 3, 15), QDate(2025, 6, 15), 24, 3,
         QDate(2025, 4, 15), QDate(2025, 5, 15), QDate(2025, 6, 15)},
        {"a smaller maximum", "weekly", 1, monday, std::nullopt, 3, 3, monday.addDays(7), monday.addDays(14),
         monday.addDays(21)},
        {"the end date a day before the second follow-up", "weekly", 1, monday, monday.addDays(13), 24, 1,
         monday.addDays(7), QDate(), monday.addDays(7)},
    };
    // The rows share one database within this test, so gigs pile up; that is why gig_count is
    // taken before each row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const qint64 before = gig_count();
        const qint64 base = base_gig(row.base);
        set_recurrence(base, key(row.type), row.interval, row.end);
        const auto created = generate_recurring_gigs(base, row.max_instances);
        ASSERT_EQ(created.size(), row.count);
        // One more than the created gigs, because the base gig was inserted as well.
        EXPECT_EQ(gig_count(), before + 1 + qint64(row.count));
        EXPECT_EQ(created.front().date, row.first);
        // The last row sets no second date (an invalid QDate), since its end date leaves only one
        // follow-up.
        if (row.second.isValid()) {
            EXPECT_EQ(created[1].date, row.second);
        }
        EXPECT_EQ(created.back().date, row.last);
        // Follow-ups come back in strictly ascending date order.
        for (std::size_t i = 1; i < created.size(); ++i)
            EXPECT_LT(created[i - 1].date, created[i].date);
    }
}

// The first weekly follow-up would be 13 January, after the 12 January end date, so only the base
// gig remains.
TEST_F(RecurrenceTest, AnEndDateBeforeTheFirstFollowUpCreatesNone)
{
    const qint64 base = base_gig(QDate(2025, 1, 6));
    set_recurrence(base, QStringLiteral("weekly"), 1, QDate(2025, 1, 12));
    EXPECT_TRUE(generate_recurring_gigs(base).empty());
    EXPECT_EQ(gig_count(), 1);
}

// A follow-up copies title, contact, times, location name, address and city, fees, currency,
// travel, notes and category. It does not copy the coordinates, next action, reminders or rule.
// Its status is reset to INQUIRY and is_recurring to false, so generating from it creates nothing.
TEST_F(RecurrenceTest, FollowUpsAreIndependentCopiesInInquiry)
{
    const auto base = create_gig(profile_id, {{key("title"), QStringLiteral("Residenz")},
                                              {key("date"), QDate(2025, 3, 6)},
                                              {key("status"), QStringLiteral("confirmed")},
                                              {key("contact_id"), contact_id},
                                              {key("start_time"), QTime(22, 0)},
                                              {key("end_time"), QTime(4, 0)},
                                              {key("soundcheck_time"), QTime(20, 30)},
                                              {key("location_name"), QStringLiteral("Bar Rakete")},
                                              {key("location_address"), QStringLiteral("Hafenstraße 3")},
                                              {key("location_city"), QStringLiteral("Hamburg")},
                                              {key("location_lat"), 53.54},
                                              {key("location_lon"), 9.96},
                                              {key("fee_net"), 350.0},
                                              {key("fee_gross"), 416.5},
                                              {key("tax_rate"), 19.0},
                                              {key("currency"), QStringLiteral("CHF")},
                                              {key("travel_km"), 42.0},
                                              {key("travel_rate"), 0.35},
                                              {key("notes"), QStringLiteral("Eigene Kopfhörer")},
                                              {key("category"), QStringLiteral("Club")},
                                              {key("next_action"), QStringLiteral("Flyer")},
                                              {key("next_action_date"), QDate(2025, 3, 1)},
                                              {key("is_recurring"), true}})
                          .gig;
    add_reminder(base.id, QStringLiteral("email"), 7, QStringLiteral("Plakate"));
    set_recurrence(base.id, QStringLiteral("weekly"), 1);

    const auto created = generate_recurring_gigs(base.id, 2);
    ASSERT_EQ(created.size(), 2u);
    const Gig& f = created.front();
    EXPECT_NE(f.id, base.id);
    EXPECT_EQ(f.profile_id, profile_id);
    EXPECT_EQ(f.date, QDate(2025, 3, 13));
    EXPECT_EQ(f.status, GigStatus::INQUIRY);
    EXPECT_EQ(f.is_recurring, false);
    EXPECT_EQ(f.title, QStringLiteral("Residenz"));
    EXPECT_EQ(f.contact_id, contact_id);
    // contact is a relation loaded along with the returned gig.
    EXPECT_EQ(f.contact->value().name, QStringLiteral("Bar Rakete"));
    EXPECT_EQ(f.start_time, QTime(22, 0));
    EXPECT_EQ(f.end_time, QTime(4, 0));
    EXPECT_EQ(f.soundcheck_time, QTime(20, 30));
    EXPECT_EQ(f.location_name, QStringLiteral("Bar Rakete"));
    EXPECT_EQ(f.location_address, QStringLiteral("Hafenstraße 3"));
    EXPECT_EQ(f.location_city, QStringLiteral("Hamburg"));
    EXPECT_FALSE(f.location_lat.has_value());
    EXPECT_FALSE(f.location_lon.has_value());
    EXPECT_EQ(f.fee_net, 350.0);
    EXPECT_EQ(f.fee_gross, 416.5);
    EXPECT_EQ(f.currency, QStringLiteral("CHF"));
    EXPECT_EQ(f.travel_km, 42.0);
    EXPECT_EQ(f.travel_rate, 0.35);
    EXPECT_EQ(f.notes, QStringLiteral("Eigene Kopfhörer"));
    EXPECT_EQ(f.category, QStringLiteral("Club"));
    EXPECT_FALSE(f.next_action.has_value());
    EXPECT_FALSE(f.next_action_date.has_value());
    EXPECT_TRUE(f.reminders->empty());
    EXPECT_FALSE(get_recurrence(f.id).has_value());
    EXPECT_TRUE(generate_recurring_gigs(f.id).empty()) << "a follow-up is no series of its own";

    // The base is untouched, and changing it later changes no follow-up.
    const Gig again = *get_gig(base.id);
    EXPECT_EQ(again.status, GigStatus::CONFIRMED);
    EXPECT_EQ(again.next_action, QStringLiteral("Flyer"));
    // The date is passed again with the new title. Since a later edit and a soft delete of the
    // base leave the follow-up's title untouched, the follow-ups are copies rather than links.
    update_gig(base.id, {{key("date"), base.date}, {key("title"), QStringLiteral("Neuer Titel")}});
    soft_delete_gig(base.id);
    EXPECT_EQ(get_gig(f.id)->title, QStringLiteral("Residenz"));
}

// Generation needs all three: is_recurring set, a rule, and a base that is not soft-deleted. An
// unknown id just yields nothing, and the count of 3 is the three bases, the soft-deleted one
// included.
TEST_F(RecurrenceTest, NothingIsGeneratedWithoutALiveRecurringBaseAndARule)
{
    const qint64 single = base_gig(QDate(2025, 1, 6), false);
    set_recurrence(single, QStringLiteral("weekly"), 1);
    EXPECT_TRUE(generate_recurring_gigs(single).empty()) << "not flagged recurring";

    const qint64 without_rule = base_gig(QDate(2025, 1, 6));
    EXPECT_TRUE(generate_recurring_gigs(without_rule).empty());

    const qint64 deleted = base_gig(QDate(2025, 1, 6));
    set_recurrence(deleted, QStringLiteral("weekly"), 1);
    soft_delete_gig(deleted);
    EXPECT_TRUE(generate_recurring_gigs(deleted).empty());
    EXPECT_TRUE(get_recurrence(deleted).has_value()) << "soft delete keeps the rule";

    EXPECT_TRUE(generate_recurring_gigs(4711).empty());
    EXPECT_EQ(gig_count(), 3);
}

// A second set_recurrence replaces the rule, so the end date from the first call is gone and
// gig_recurrence keeps one row. An unknown interval name raises ValueError, names itself in the
// message and leaves the rule as it was. Removing twice does not throw.
TEST_F(RecurrenceTest, OneRulePerGig)
{
    const qint64 base = base_gig(QDate(2025, 1, 6));
    EXPECT_FALSE(get_recurrence(base).has_value());
    set_recurrence(base, QStringLiteral("weekly"), 2, QDate(2025, 6, 30));
    set_recurrence(base, QStringLiteral("monthly"), 1);
    const auto rule = get_recurrence(base);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->interval_type, RecurrenceInterval::MONTHLY);
    EXPECT_EQ(rule->interval_value, 1);
    EXPECT_FALSE(rule->end_date.has_value());
    EXPECT_EQ(db_session([](Session& s) {
                  return s.scalar(QStringLiteral("SELECT count(*) FROM gig_recurrence"));
              }).toLongLong(),
              1);

    try {
        set_recurrence(base, QStringLiteral("fortnightly"), 1);
        FAIL() << "no error";
    } catch (const platform::ValueError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("fortnightly"))) << e.message().toStdString();
    }
    EXPECT_EQ(get_recurrence(base)->interval_type, RecurrenceInterval::MONTHLY);

    remove_recurrence(base);
    EXPECT_FALSE(get_recurrence(base).has_value());
    EXPECT_NO_THROW(remove_recurrence(base));
}

// Generation does not check for earlier runs. Custom 7 from 6 January to 27 January gives 13, 20
// and 27 January each time, so two runs plus the base make 7 gigs, and 13 January holds two
// conflicting gigs.
TEST_F(RecurrenceTest, GeneratingTwiceCreatesTheSeriesTwice)
{
    const qint64 base = base_gig(QDate(2025, 1, 6));
    set_recurrence(base, QStringLiteral("custom"), 7, QDate(2025, 1, 27));
    EXPECT_EQ(generate_recurring_gigs(base).size(), 3u);
    EXPECT_EQ(generate_recurring_gigs(base).size(), 3u);
    EXPECT_EQ(gig_count(), 7);
    EXPECT_EQ(check_conflicts(profile_id, QDate(2025, 1, 13)).size(), 2u);
}
