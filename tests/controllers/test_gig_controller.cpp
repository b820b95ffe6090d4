/*
 * Checks gig_controller: creating and updating gigs from QVariantMap field maps, rejecting bad
 * values before any write, listing same-day conflicts, the status table, the list queries, the
 * simple status, date and soft-delete writes, next actions and reminders. The fixture pins the
 * clock to midday on 8 May 2025 and inserts two profiles and one contact, so "today", "upcoming"
 * and the written timestamps are predictable. The gig helper goes through create_gig, which means
 * every gig passes the same checks. The stored and count helpers read the table straight through a
 * Session, so tests can see rows that the controller's own reads hide, such as soft-deleted ones.
 */
#include "controllers/gig_controller.h"
#include "controllers/next_action_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/clock.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

using namespace gig_controller;
using database::db_session;
using database::Session;
using models::Gig;
using models::GigStatus;

namespace {

// Map keys and plain strings are built from UTF-8 literals, which keeps the many field maps short.
QString key(const char* k)
{
    return QString::fromUtf8(k);
}

class GigTest : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Thursday 8 May 2025, midday local time.
        platform::clock::set_fixed_now(QDateTime(QDate(2025, 5, 8), QTime(12, 0)));
        // All rows go in through one session, and each id is read from the model after its insert.
        db_session([&](Session& s) {
            models::Profile p;
            p.name = QStringLiteral("DJ Nachtfalter");
            s.insert(p);
            profile_id = p.id;
            models::Profile other;
            other.name = QStringLiteral("Zweitprofil");
            s.insert(other);
            other_profile_id = other.id;
            models::Contact c;
            c.profile_id = profile_id;
            c.name = QStringLiteral("Club Kater");
            s.insert(c);
            contact_id = c.id;
        });
    }

    /// Creates a gig of `profile` on `date` with `status`; returns its id.
    qint64 gig(const char* title, QDate date, GigStatus status = GigStatus::INQUIRY, qint64 profile = 0)
    {
        // A profile of 0 means the fixture's main profile. The status is wrapped as the enum
        // value, not as a string, and only the id is returned, so conflicts are dropped.
        return create_gig(
                   profile ? profile : profile_id,
                   {{key("title"), key(title)}, {key("date"), date}, {key("status"), QVariant::fromValue(status)}})
            .gig.id;
    }

    /// The stored row, soft-deleted or not.
    Gig stored(qint64 id)
    {
        // Reads the row directly, with no deleted_at filter, so tests can check what a soft delete
        // or a refused write left behind.
        return *db_session([&](Session& s) { return s.get<Gig>(id); });
    }

    qint64 count(const char* table)
    {
        // The table name is joined into the SQL as given, and tests pass only fixed literals.
        return db_session(
            [&](Session& s) { return s.scalar(QStringLiteral("SELECT count(*) FROM ") + key(table)).toLongLong(); });
    }

    // Keeps the list order, so a comparison with ids also checks the ordering.
    static std::vector<qint64> ids(const std::vector<Gig>& gigs)
    {
        std::vector<qint64> result;
        for (const Gig& g : gigs)
            result.push_back(g.id);
        return result;
    }

    // Used where the test asserts which gigs are returned but not in what order.
    static std::set<qint64> id_set(const std::vector<Gig>& gigs)
    {
        const auto list = ids(gigs);
        return {list.begin(), list.end()};
    }

    qint64 profile_id = 0, other_profile_id = 0, contact_id = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Field maps

TEST_F(GigTest, CreateLeavesMissingAndValuelessKeysAtTheColumnDefault)
{
    // Keys whose value is an empty QVariant act as if missing, so status, tax_rate and the other
    // defaults shown below come from the column default. The profile_id key is ignored in favour
    // of the first argument, and the recurrence map causes no error.
    const auto result =
        create_gig(profile_id, {{key("title"), QStringLiteral("Clubnacht")},
                                {key("date"), QDate(2025, 6, 1)},
                                {key("status"), QVariant()},
                                {key("contact_id"), QVariant()},
                                {key("tax_rate"), QVariant()},
                                {key("is_recurring"), QVariant()},
                                {key("fee_gross"), 238.0},
                                {key("profile_id"), other_profile_id}, // not a field of the map
                                {key("recurrence"), QVariantMap{{key("interval_type"), key("weekly")}}}});
    const Gig& g = result.gig;
    // Defaults as asserted: INQUIRY, tax rate 19.0, net fee 0.0, currency EUR, travel rate 0.3.
    EXPECT_EQ(g.profile_id, profile_id);
    EXPECT_EQ(g.status, GigStatus::INQUIRY);
    EXPECT_FALSE(g.contact_id.has_value());
    EXPECT_FALSE(g.contact->has_value());
    EXPECT_EQ(g.tax_rate, 19.0);
    EXPECT_EQ(g.fee_net, 0.0);
    EXPECT_EQ(g.fee_gross, 238.0) << "the gross fee is stored as given, never recomputed";
    EXPECT_EQ(g.currency, QStringLiteral("EUR"));
    EXPECT_EQ(g.travel_rate, 0.3);
    EXPECT_FALSE(g.start_time.has_value());
    EXPECT_TRUE(g.reminders->empty());
    EXPECT_TRUE(result.conflicts.empty());
    // A flag without a value stays "not recurring" rather than an unknown.
    EXPECT_EQ(db_session([&](Session& s) {
                  return s.scalar(QStringLiteral("SELECT is_recurring FROM gigs WHERE id = ?"), {g.id});
              }).toLongLong(),
              0);
}

TEST_F(GigTest, UpdateWritesPresentKeysClearsValuelessOnesAndKeepsTheRest)
{
    const qint64 id = create_gig(profile_id, {{key("title"), QStringLiteral("Residency")},
                                              {key("date"), QDate(2025, 6, 1)},
                                              {key("start_time"), QTime(22, 0)},
                                              {key("contact_id"), contact_id},
                                              {key("notes"), QStringLiteral("Eingang hinten")},
                                              {key("fee_net"), 400.0},
                                              {key("location_name"), QStringLiteral("Kater")}})
                          .gig.id;
    ASSERT_EQ(stored(id).contact_id, contact_id);
    EXPECT_EQ(get_gig(id)->contact->value().name, QStringLiteral("Club Kater"));

    // What the notes field of the detail sends: only notes (emptied) and the current date.
    platform::clock::set_fixed_now(QDateTime(QDate(2025, 5, 9), QTime(9, 30), Qt::UTC));
    // Only the keys present are written: notes becomes NULL, while start time, contact, fee,
    // location and title keep their values. updated_at takes the fixed clock's UTC time.
    update_gig(id, {{key("notes"), QVariant()}, {key("date"), QDate(2025, 6, 1)}});
    Gig g = stored(id);
    EXPECT_FALSE(g.notes.has_value());
    EXPECT_EQ(g.start_time, QTime(22, 0));
    EXPECT_EQ(g.contact_id, contact_id);
    EXPECT_EQ(g.fee_net, 400.0);
    EXPECT_EQ(g.location_name, QStringLiteral("Kater"));
    EXPECT_EQ(g.title, QStringLiteral("Residency"));
    EXPECT_EQ(g.updated_at, QDateTime(QDate(2025, 5, 9), QTime(9, 30), Qt::UTC));

    // Clears three fields at once, reads the status from the lowercase string "confirmed" and
    // ignores the profile_id key, so the gig stays with its profile.
    const auto result = update_gig(id, {{key("date"), QDate(2025, 6, 2)},
                                        {key("start_time"), QVariant()},
                                        {key("contact_id"), QVariant()},
                                        {key("travel_km"), QVariant()},
                                        {key("status"), QStringLiteral("confirmed")},
                                        {key("profile_id"), other_profile_id}});
    EXPECT_EQ(result.gig.date, QDate(2025, 6, 2));
    EXPECT_FALSE(result.gig.start_time.has_value());
    EXPECT_FALSE(result.gig.contact_id.has_value());
    EXPECT_FALSE(result.gig.contact->has_value());
    EXPECT_EQ(result.gig.status, GigStatus::CONFIRMED);
    EXPECT_EQ(result.gig.profile_id, profile_id);
    EXPECT_EQ(result.gig.fee_net, 400.0);
}

TEST_F(GigTest, ADateIsRequiredAndBadValuesFailBeforeAnythingIsWritten)
{
    // A date is required on create and on update. A missing key and an empty value are both
    // refused, as is an unknown status string.
    EXPECT_THROW(create_gig(profile_id, {{key("title"), QStringLiteral("Ohne Datum")}}), platform::ValueError);
    EXPECT_THROW(create_gig(profile_id, {{key("title"), QStringLiteral("Leer")}, {key("date"), QVariant()}}),
                 platform::ValueError);
    EXPECT_THROW(create_gig(profile_id, {{key("title"), QStringLiteral("X")},
                                         {key("date"), QDate(2025, 6, 1)},
                                         {key("status"), QStringLiteral("maybe")}}),
                 platform::ValueError);
    // Nothing was inserted, so every check ran before a write.
    EXPECT_EQ(count("gigs"), 0);

    const qint64 id = gig("Clubnacht", QDate(2025, 6, 1));
    EXPECT_THROW(update_gig(id, {{key("title"), QStringLiteral("Neu")}}), platform::ValueError);
    try {
        update_gig(id, {{key("title"), QStringLiteral("Neu")},
                        {key("date"), QDate(2025, 6, 1)},
                        {key("status"), QStringLiteral("postponed")}});
        FAIL() << "no error";
    } catch (const platform::ValueError& e) {
        // The message must quote the rejected status value.
        EXPECT_TRUE(e.message().contains(QStringLiteral("postponed"))) << e.message().toStdString();
    }
    // The failed updates left the stored title untouched.
    EXPECT_EQ(stored(id).title, QStringLiteral("Clubnacht"));
}

TEST_F(GigTest, NullDatesAndTimesOfTheirOwnTypeClearTheirField)
{
    // An end_time holding a null QTime is stored as no value, like a missing key.
    const qint64 id = create_gig(profile_id, {{key("title"), QStringLiteral("Gala")},
                                              {key("date"), QDate(2025, 6, 1)},
                                              {key("start_time"), QTime(20, 0)},
                                              {key("end_time"), QVariant(QTime())},
                                              {key("next_action_date"), QDate(2025, 5, 20)}})
                          .gig.id;
    EXPECT_FALSE(stored(id).end_time.has_value());
    update_gig(id, {{key("date"), QDate(2025, 6, 1)},
                    {key("start_time"), QVariant(QTime())},
                    {key("next_action_date"), QVariant(QDate())}});
    const Gig g = stored(id);
    EXPECT_FALSE(g.start_time.has_value());
    EXPECT_FALSE(g.next_action_date.has_value());
    // The one date a gig needs: a null one is no date.
    EXPECT_THROW(update_gig(id, {{key("date"), QVariant(QDate())}}), platform::ValueError);
    EXPECT_THROW(create_gig(profile_id, {{key("title"), QStringLiteral("X")}, {key("date"), QVariant(QDateTime())}}),
                 platform::ValueError);
}

TEST_F(GigTest, FeesAndTravelFiguresBeyondTheAmountRangeAreRefusedNamingTheField)
{
    const qint64 id = gig("Clubnacht", QDate(2025, 6, 1));
    const double inf = std::numeric_limits<double>::infinity();
    // Each case gives a field, a value outside the accepted amount range and the label the error
    // message must begin with. Per the last assertion, 1e12 is still accepted, while 1e13, -2e12
    // and the string "1e15" are refused.
    const struct {
        const char* field;
        QVariant value;
        const char* label; ///< as the message names the field
    } cases[] = {
        {"fee_net", 1e300, "Gage netto"},
        {"fee_gross", -2e12, "Gage brutto"},
        {"travel_km", 1e13, "Anfahrt in km"},
        {"travel_rate", QStringLiteral("1e15"), "Kilometersatz"},
        // Refused by the field's reading before the range rule; no dialog can type it.
        {"fee_net", inf, "fee_net"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Both create and update must refuse the value with the same message prefix.
        for (bool creating : {true, false}) {
            const QVariantMap data{
                {key("title"), QStringLiteral("Neu")}, {key("date"), QDate(2025, 6, 1)}, {key(c.field), c.value}};
            try {
                if (creating)
                    create_gig(profile_id, data);
                else
                    update_gig(id, data);
                ADD_FAILURE() << "accepted";
            } catch (const platform::ValueError& e) {
                // The expected message starts with the label followed by ": ".
                EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.label) + QStringLiteral(": "))) << e.what();
            }
        }
    }
    // Only the fixture gig exists, and it keeps its title, so no refused case wrote anything.
    EXPECT_EQ(count("gigs"), 1);
    EXPECT_EQ(stored(id).title, QStringLiteral("Clubnacht"));
    EXPECT_EQ(
        create_gig(profile_id,
                   {{key("title"), QStringLiteral("Gala")}, {key("date"), QDate(2025, 6, 1)}, {key("fee_net"), 1e12}})
            .gig.fee_net,
        1e12);
}

TEST_F(GigTest, UpdatingAMissingOrDeletedGigFails)
{
    // An id that never existed and a soft-deleted gig both raise NotFoundError, and the deleted
    // row's title stays as it was.
    EXPECT_THROW(update_gig(4711, {{key("date"), QDate(2025, 6, 1)}}), platform::NotFoundError);
    const qint64 id = gig("Weg", QDate(2025, 6, 1));
    soft_delete_gig(id);
    EXPECT_THROW(update_gig(id, {{key("date"), QDate(2025, 6, 1)}, {key("title"), QStringLiteral("Zurück")}}),
                 platform::NotFoundError);
    EXPECT_EQ(stored(id).title, QStringLiteral("Weg"));
}

// ---------------------------------------------------------------------------------------------
// Conflicts

TEST_F(GigTest, ConflictsAreTheOtherLiveNonCancelledGigsOfTheProfileThatDay)
{
    // Both gigs fall on the same day but hours apart. Per the expectation at the next check, the
    // time of day plays no part.
    const QDate day(2025, 6, 14);
    const qint64 early =
        create_gig(profile_id,
                   {{key("title"), QStringLiteral("Hochzeit")}, {key("date"), day}, {key("start_time"), QTime(14, 0)}})
            .gig.id;
    const auto late = create_gig(
        profile_id,
        {{key("title"), QStringLiteral("Clubnacht")}, {key("date"), day}, {key("start_time"), QTime(23, 0)}});
    EXPECT_EQ(ids(late.conflicts), std::vector<qint64>{early}) << "hours play no part";
    EXPECT_EQ(count("gigs"), 2) << "a conflict never blocks the write";

    // Updating without moving never lists the gig itself.
    EXPECT_EQ(ids(update_gig(early, {{key("date"), day}}).conflicts), std::vector<qint64>{late.gig.id});

    // Four gigs that must not show up as conflicts: a cancelled one, a soft-deleted one, one of
    // the other profile and one on the next day.
    gig("Abgesagt", day, GigStatus::CANCELLED);
    const qint64 deleted = gig("Gelöscht", day);
    soft_delete_gig(deleted);
    gig("Anderes Profil", day, GigStatus::CONFIRMED, other_profile_id);
    gig("Anderer Tag", day.addDays(1));

    EXPECT_EQ(id_set(check_conflicts(profile_id, day)), (std::set<qint64>{early, late.gig.id}));
    // The third argument leaves that gig out of the result, and 0 leaves out nothing.
    EXPECT_EQ(ids(check_conflicts(profile_id, day, early)), std::vector<qint64>{late.gig.id});
    EXPECT_EQ(id_set(check_conflicts(profile_id, day, 0)), (std::set<qint64>{early, late.gig.id}));
    EXPECT_TRUE(check_conflicts(profile_id, day.addDays(2)).empty());

    // Moving onto the busy day is accepted silently; the moved gig then collides there.
    const qint64 mover = gig("Verschoben", QDate(2025, 7, 1));
    // set_date moves the gig without any conflict check, and the day then has three live gigs.
    set_date(mover, day);
    EXPECT_EQ(stored(mover).date, day);
    EXPECT_EQ(check_conflicts(profile_id, day).size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Status table

TEST_F(GigTest, StatusLabelsInGerman)
{
    // The labels are fixed when the table is first built, so each language needs a run of its own.
    i18n::save_lang(QStringLiteral("de"));
    // The table is fetched after the language is saved, so it must show the German labels. It has
    // five entries, and the pipeline order leaves out CANCELLED.
    const auto& meta = STATUS_META();
    ASSERT_EQ(meta.size(), 5u);
    EXPECT_EQ(meta.at(GigStatus::INQUIRY).label, QStringLiteral("Anfrage"));
    EXPECT_EQ(meta.at(GigStatus::OFFER_SENT).label, QStringLiteral("Angebot gesendet"));
    EXPECT_EQ(meta.at(GigStatus::CONFIRMED).label, QStringLiteral("Bestätigt"));
    EXPECT_EQ(meta.at(GigStatus::COMPLETED).label, QStringLiteral("Abgeschlossen"));
    EXPECT_EQ(meta.at(GigStatus::CANCELLED).label, QStringLiteral("Abgesagt"));
    EXPECT_EQ(meta.at(GigStatus::OFFER_SENT).color, QStringLiteral("#f57f17"));
    EXPECT_EQ(meta.at(GigStatus::CANCELLED).color, QStringLiteral("#c62828"));
    EXPECT_EQ(STATUS_PIPELINE(), (std::vector<GigStatus>{GigStatus::INQUIRY, GigStatus::OFFER_SENT,
                                                         GigStatus::CONFIRMED, GigStatus::COMPLETED}));
}

TEST_F(GigTest, StatusLabelsInEnglishWhenTheLanguageIsLoadedFirst)
{
    i18n::save_lang(QStringLiteral("en"));
    const auto& meta = STATUS_META();
    EXPECT_EQ(meta.at(GigStatus::INQUIRY).label, QStringLiteral("Inquiry"));
    EXPECT_EQ(meta.at(GigStatus::OFFER_SENT).label, QStringLiteral("Offer sent"));
    EXPECT_EQ(meta.at(GigStatus::CONFIRMED).label, QStringLiteral("Confirmed"));
    EXPECT_EQ(meta.at(GigStatus::COMPLETED).label, QStringLiteral("Completed"));
    EXPECT_EQ(meta.at(GigStatus::CANCELLED).label, QStringLiteral("Cancelled"));
    EXPECT_EQ(meta.at(GigStatus::COMPLETED).color, QStringLiteral("#1565c0"));
    // Built once: a later switch shows after a restart only.
    i18n::save_lang(QStringLiteral("de"));
    // After switching the language back to German, the table still shows the English label, so it
    // keeps the language it was first built with.
    EXPECT_EQ(STATUS_META().at(GigStatus::INQUIRY).label, QStringLiteral("Inquiry"));
}

// ---------------------------------------------------------------------------------------------
// Lists

TEST_F(GigTest, ListFiltersAndOrder)
{
    // Fixture today is 8 May 2025. The gigs cover the past, today, a cancelled one, two on 1 June,
    // one soft-deleted and one of the other profile.
    const qint64 past = gig("Vorbei", QDate(2025, 4, 30), GigStatus::COMPLETED);
    const qint64 today = gig("Heute", QDate(2025, 5, 8), GigStatus::CONFIRMED);
    const qint64 cancelled = gig("Abgesagt", QDate(2025, 5, 31), GigStatus::CANCELLED);
    const qint64 later = gig("Später", QDate(2025, 6, 1), GigStatus::OFFER_SENT);
    const qint64 first_june = gig("Auch Juni", QDate(2025, 6, 1));
    const qint64 deleted = gig("Gelöscht", QDate(2025, 5, 20));
    soft_delete_gig(deleted);
    gig("Fremd", QDate(2025, 5, 20), GigStatus::CONFIRMED, other_profile_id);
    add_reminder(today, QStringLiteral("email"), 1, QStringLiteral("Technik prüfen"));

    const auto all = get_all_gigs(profile_id);
    // The unfiltered list runs by date ascending. Creation order breaks the tie on 1 June, and the
    // deleted and foreign gigs are missing.
    EXPECT_EQ(ids(all), (std::vector<qint64>{past, today, cancelled, later, first_june}));
    EXPECT_EQ(ids(get_all_gigs(profile_id, QStringLiteral("all"))), ids(all));
    EXPECT_EQ(ids(get_all_gigs(profile_id, QStringLiteral("cancelled"))), std::vector<qint64>{cancelled});
    EXPECT_EQ(ids(get_all_gigs(profile_id, GigStatus::CONFIRMED)), std::vector<qint64>{today});
    // The third argument keeps gigs from today on, including the cancelled one, and it combines
    // with the status filter.
    EXPECT_EQ(ids(get_all_gigs(profile_id, std::nullopt, true)),
              (std::vector<qint64>{today, cancelled, later, first_june}));
    EXPECT_EQ(ids(get_all_gigs(profile_id, QStringLiteral("inquiry"), true)), std::vector<qint64>{first_june});
    // An unknown status string is refused instead of matching nothing.
    EXPECT_THROW(get_all_gigs(profile_id, QStringLiteral("pending")), platform::ValueError);
    // all[1] is today's gig. Its reminder is loaded with it, and its contact is loaded as empty.
    EXPECT_EQ(all[1].reminders->size(), 1u);
    EXPECT_FALSE(all[1].contact->has_value());

    EXPECT_EQ(ids(get_gigs_for_month(profile_id, 2025, 5)), (std::vector<qint64>{today, cancelled}));
    EXPECT_EQ(ids(get_gigs_for_month(profile_id, 2025, 6)), (std::vector<qint64>{later, first_june}));
    // Month 5 excludes the soft-deleted gig of 20 May, and month 13 is an error.
    EXPECT_THROW(get_gigs_for_month(profile_id, 2025, 13), platform::ValueError);

    // Upcoming gigs start today and leave out the cancelled one. The second argument caps the
    // count.
    EXPECT_EQ(ids(get_upcoming_gigs(profile_id)), (std::vector<qint64>{today, later, first_june}));
    EXPECT_EQ(ids(get_upcoming_gigs(profile_id, 2)), (std::vector<qint64>{today, later}));

    // get_gig gives no value for both a soft-deleted id and an id that does not exist.
    EXPECT_FALSE(get_gig(deleted).has_value());
    EXPECT_FALSE(get_gig(4711).has_value());
    EXPECT_EQ(get_gig(today)->title, QStringLiteral("Heute"));
}

TEST_F(GigTest, GigsOfAContactOfAnyStatusNewestFirst)
{
    const auto with_contact = [&](const char* title, QDate date, GigStatus status, qint64 profile) {
        return create_gig(profile, {{key("title"), key(title)},
                                    {key("date"), date},
                                    {key("status"), QVariant::fromValue(status)},
                                    {key("contact_id"), contact_id}})
            .gig.id;
    };
    const qint64 old_done = with_contact("Alt", QDate(2024, 3, 1), GigStatus::COMPLETED, profile_id);
    const qint64 cancelled = with_contact("Abgesagt", QDate(2025, 9, 1), GigStatus::CANCELLED, profile_id);
    const qint64 other = with_contact("Anderes Profil", QDate(2025, 1, 1), GigStatus::CONFIRMED, other_profile_id);
    const qint64 deleted = with_contact("Gelöscht", QDate(2025, 2, 1), GigStatus::CONFIRMED, profile_id);
    soft_delete_gig(deleted);
    gig("Ohne Kontakt", QDate(2025, 5, 1));
    // Newest first: September 2025, January 2025, then March 2024. The other profile's gig is
    // included because the query goes by contact. The deleted gig and the one without a contact
    // are not.
    EXPECT_EQ(ids(get_gigs_for_contact(contact_id)), (std::vector<qint64>{cancelled, other, old_done}));
}

// ---------------------------------------------------------------------------------------------
// Status, move, soft delete and missing ids

TEST_F(GigTest, StatusMoveAndSoftDelete)
{
    const qint64 id = gig("Clubnacht", QDate(2025, 6, 1), GigStatus::CONFIRMED);
    add_reminder(id, QStringLiteral("email"), 7, QStringLiteral("Rider schicken"));
    set_next_action(id, QStringLiteral("Vertrag"), QDate(2025, 5, 20));

    platform::clock::set_fixed_now(QDateTime(QDate(2025, 5, 10), QTime(8, 0), Qt::UTC));
    // Per the assertions, any status can follow any other, and the change keeps the date and next
    // action and stamps updated_at from the clock.
    set_status(id, GigStatus::INQUIRY);
    Gig g = stored(id);
    EXPECT_EQ(g.status, GigStatus::INQUIRY) << "every status can follow every other";
    EXPECT_EQ(g.date, QDate(2025, 6, 1));
    EXPECT_EQ(g.next_action, QStringLiteral("Vertrag"));
    EXPECT_EQ(g.updated_at, QDateTime(QDate(2025, 5, 10), QTime(8, 0), Qt::UTC));
    set_status(id, QStringLiteral("completed"));
    EXPECT_EQ(stored(id).status, GigStatus::COMPLETED);
    // An unknown status string and a null date are refused.
    EXPECT_THROW(set_status(id, QStringLiteral("done")), platform::ValueError);
    EXPECT_THROW(set_date(id, QDate()), platform::ValueError);

    platform::clock::set_fixed_now(QDateTime(QDate(2025, 5, 11), QTime(8, 0), Qt::UTC));
    // A soft delete stamps deleted_at, keeps the status and the reminders, and hides the gig from
    // the lists.
    soft_delete_gig(id);
    g = stored(id);
    EXPECT_EQ(g.deleted_at, QDateTime(QDate(2025, 5, 11), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(g.status, GigStatus::COMPLETED);
    EXPECT_TRUE(get_all_gigs(profile_id).empty());
    EXPECT_EQ(get_reminders(id).size(), 1u) << "reminders stay with a soft-deleted gig";

    // The simple writes still reach a soft-deleted gig.
    set_status(id, GigStatus::CANCELLED);
    set_date(id, QDate(2025, 7, 1));
    EXPECT_EQ(stored(id).status, GigStatus::CANCELLED);
    EXPECT_EQ(stored(id).date, QDate(2025, 7, 1));
}

TEST_F(GigTest, WritesForAMissingIdDoNothing)
{
    const qint64 id = gig("Bleibt", QDate(2025, 6, 1));
    const qint64 reminder = add_reminder(id, QStringLiteral("email"), 3, QStringLiteral("x")).id;
    const qint64 missing = id + 100;
    // Each write to an id that does not exist returns without error and changes nothing: the
    // counts stay the same and no log row appears.
    EXPECT_NO_THROW(set_status(missing, GigStatus::CONFIRMED));
    EXPECT_NO_THROW(soft_delete_gig(missing));
    EXPECT_NO_THROW(set_date(missing, QDate(2025, 1, 1)));
    EXPECT_NO_THROW(set_next_action(missing, QStringLiteral("Anrufen"), QDate(2025, 5, 9)));
    EXPECT_NO_THROW(complete_next_action(missing));
    EXPECT_NO_THROW(delete_reminder(reminder + 100));
    EXPECT_EQ(count("gigs"), 1);
    EXPECT_EQ(count("reminders"), 1);
    EXPECT_EQ(count("next_action_log"), 0);
    EXPECT_EQ(stored(id).status, GigStatus::INQUIRY);
}

// ---------------------------------------------------------------------------------------------
// Next actions

TEST_F(GigTest, NextActionCompletesIntoTheLogWithTheGigsProfile)
{
    // A gig of the second profile: the log row must name that profile, not the first one.
    const qint64 id = gig("Festival", QDate(2025, 8, 2), GigStatus::CONFIRMED, other_profile_id);
    // The log row must carry the other profile, because the gig belongs to it.
    set_next_action(id, QStringLiteral("Rider schicken"), QDate(2025, 5, 1));
    EXPECT_EQ(stored(id).next_action_date, QDate(2025, 5, 1));

    platform::clock::set_fixed_now(QDateTime(QDate(2025, 5, 8), QTime(10, 15), Qt::UTC));
    // Completing copies text, action date and profile into next_action_log, stamps done_at from
    // the clock, clears both fields on the gig and keeps its status. The second call finds no text
    // and writes no second row.
    complete_next_action(id);
    complete_next_action(id); // finds no text any more
    const auto log = next_action_controller::get_log(QStringLiteral("gig"), id);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].profile_id, other_profile_id);
    EXPECT_EQ(log[0].entity_type, QStringLiteral("gig"));
    EXPECT_EQ(log[0].entity_id, id);
    EXPECT_EQ(log[0].text, QStringLiteral("Rider schicken"));
    EXPECT_EQ(log[0].action_date, QDate(2025, 5, 1));
    EXPECT_EQ(log[0].done_at, QDateTime(QDate(2025, 5, 8), QTime(10, 15), Qt::UTC));
    EXPECT_FALSE(stored(id).next_action.has_value());
    EXPECT_FALSE(stored(id).next_action_date.has_value());
    EXPECT_EQ(stored(id).status, GigStatus::CONFIRMED);

    // Empty text with a date stores neither and logs nothing.
    set_next_action(id, QString(), QDate(2025, 5, 12));
    EXPECT_FALSE(stored(id).next_action.has_value());
    EXPECT_FALSE(stored(id).next_action_date.has_value());
    complete_next_action(id);
    EXPECT_EQ(count("next_action_log"), 1);
}

TEST_F(GigTest, GigsNeedingActionInNextActionOrder)
{
    // Gigs of the main profile that stay open to action; the one with no next action still belongs
    // in the result.
    const qint64 without = gig("Ohne Aktion", QDate(2025, 5, 10));
    const qint64 same_day = gig("Aktion am 10.", QDate(2025, 6, 20), GigStatus::CONFIRMED);
    set_next_action(same_day, QStringLiteral("Anrufen"), QDate(2025, 5, 10));
    const qint64 early = gig("Aktion am 1.", QDate(2025, 7, 1), GigStatus::OFFER_SENT);
    set_next_action(early, QStringLiteral("Nachfassen"), QDate(2025, 5, 1));
    const qint64 undated = gig("Aktion ohne Datum", QDate(2025, 5, 5));
    // Called without a date, so the next action has text but no date.
    set_next_action(undated, QStringLiteral("Setliste"));

    for (GigStatus closed : {GigStatus::COMPLETED, GigStatus::CANCELLED}) {
        const qint64 id = gig("Zu", QDate(2025, 4, 1), closed);
        set_next_action(id, QStringLiteral("Egal"), QDate(2025, 4, 1));
    }
    const qint64 deleted = gig("Gelöscht", QDate(2025, 4, 1));
    soft_delete_gig(deleted);
    const qint64 foreign = gig("Fremd", QDate(2025, 4, 1), GigStatus::INQUIRY, other_profile_id);
    set_next_action(foreign, QStringLiteral("Egal"));

    const auto open = get_gigs_needing_action(profile_id);
    // The asserted order matches sorting by next action date, falling back to the gig date: 1 May,
    // then 5 May, then 10 May twice, where the gig dated 10 May comes before the one dated 20
    // June. Closed, deleted and foreign gigs are absent.
    EXPECT_EQ(ids(open), (std::vector<qint64>{early, undated, without, same_day}));
    // A horizon of 1 returns the same gigs, so this function does not filter by it.
    EXPECT_EQ(ids(get_gigs_needing_action(profile_id, 1)), ids(open)) << "the horizon is the callers' business";
    // The result comes with each gig's contact loaded.
    EXPECT_TRUE(open[0].contact.is_loaded());
}

// ---------------------------------------------------------------------------------------------
// Reminders

TEST_F(GigTest, RemindersLargestLeadFirst)
{
    const qint64 id = gig("Clubnacht", QDate(2025, 6, 1));
    // Reminders are added out of order to show that reading them sorts them.
    for (qint64 days : {1, 14, 7})
        add_reminder(id, QStringLiteral("email"), days, QStringLiteral("%1 Tage vorher").arg(days));
    // A negative lead and an arbitrary type are both stored as given, and the new reminder starts
    // out active.
    const auto added = add_reminder(id, QStringLiteral("beliebig"), -3, QString());
    EXPECT_EQ(added.is_active, true);
    EXPECT_EQ(added.reminder_type, QStringLiteral("beliebig")) << "stored unchanged, no check";

    std::vector<qint64> lead;
    for (const auto& r : get_reminders(id))
        lead.push_back(r.days_before);
    // Sorted by days_before, largest first, with the negative lead last.
    EXPECT_EQ(lead, (std::vector<qint64>{14, 7, 1, -3}));
    // The reminders loaded with the gig come in the same order and keep their messages.
    const auto loaded = get_gig(id)->reminders.get();
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[0].days_before, 14);
    EXPECT_EQ(loaded[0].message, QStringLiteral("14 Tage vorher"));

    delete_reminder(added.id);
    EXPECT_EQ(get_reminders(id).size(), 3u);
    // Unlike the other writes to a missing gig, adding a reminder fails, and no row is added.
    EXPECT_ANY_THROW(add_reminder(id + 100, QStringLiteral("email"), 1, QStringLiteral("Kein Gig")));
    EXPECT_EQ(count("reminders"), 3);
}
