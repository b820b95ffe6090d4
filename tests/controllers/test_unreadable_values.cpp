// Values that could not be read back once stored are refused before anything is written: dates
// outside the years 1 to 9999 (every list reading the row would fail from then on) and track
// durations below zero.

#include "controllers/contact_controller.h"
#include "controllers/finance_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/setlist_controller.h"
#include "database/engine.h"
#include "database/models.h"
#include "platform/errors.h"
#include "support/fixtures.h"

#include <QDate>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Turns a UTF-8 literal into a QString. Every field name, title and key in this file goes through
// it.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

/// Every row of every record table, as text: what "nothing was written" is compared against.
QStringList everything_stored()
{
    // Runs in one db_session and walks models::all_tables() in rowid order, so two dumps of an
    // unchanged database compare equal line for line. Each line is the table name, ': ', then the
    // row's cells.
    return database::db_session([](database::Session& s) {
        QStringList dump;
        // The records; the search tables kept beside them follow from them.
        for (const models::TableSchema& table : models::all_tables())
            for (const QVariantList& row : s.rows(S("SELECT * FROM \"%1\" ORDER BY rowid").arg(table.name)))
                dump << table.name + S(": ") + [&] {
                    // Cells are joined with '|' after QVariant::toString, so a NULL and an empty
                    // text both give an empty cell. The dump only has to show that something
                    // changed; it does not have to be read back.
                    QStringList cells;
                    for (const QVariant& cell : row)
                        cells << cell.toString();
                    return cells.join(QLatin1Char('|'));
                }();
        return dump;
    });
}

class UnreadableValues : public testing_support::DatabaseTest {
  protected:
    // Creates one record for each write path below: the default profile, a contact, a gig dated
    // 2026-05-01, an invoice for that contact and a 90-second track. All of them exist before any
    // before-dump is taken, so only new or changed rows can make the dumps differ.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        profile = contact_controller::get_default_profile_id();
        contact = contact_controller::create_contact(profile, {{S("name"), S("Club")}}).id;
        gig =
            gig_controller::create_gig(profile, {{S("title"), S("Clubnacht")}, {S("date"), QDate(2026, 5, 1)}}).gig.id;
        invoice = finance_controller::create_invoice(profile, {{S("contact_id"), contact}}, {}).id;
        track = setlist_controller::create_track(profile, {{S("title"), S("Intro")}, {S("duration_sec"), 90}}).id;
    }

    // Ids of the records made in SetUp. The case lambdas capture this object and read them from
    // here.
    qint64 profile = 0, contact = 0, gig = 0, invoice = 0, track = 0;
};

} // namespace

TEST_F(UnreadableValues, DatesOutsideTheYearsOneToNineThousandNineHundredNinetyNineAreRefusedNamingTheField)
{
    // One write path per entry: the call's name for the failure trace, the field every error
    // message must begin with, and a callable that sends the date to that field.
    struct Case {
        const char* name;
        const char* field;
        std::function<void(const QDate&)> write;
    };
    const std::vector<Case> cases{
        {"create_gig", "date",
         [&](const QDate& d) {
             gig_controller::create_gig(profile, {{S("title"), S("Neu")}, {S("date"), d}});
         }},
        {"update_gig", "date",
         [&](const QDate& d) {
             gig_controller::update_gig(gig, {{S("title"), S("Clubnacht")}, {S("date"), d}});
         }},
        {"create_invoice", "date",
         [&](const QDate& d) {
             finance_controller::create_invoice(profile, {{S("contact_id"), contact}, {S("date"), d}}, {});
         }},
        {"create_invoice", "due_date",
         [&](const QDate& d) {
             finance_controller::create_invoice(profile, {{S("contact_id"), contact}, {S("due_date"), d}}, {});
         }},
        {"update_invoice", "due_date",
         [&](const QDate& d) {
             finance_controller::update_invoice(invoice, {{S("due_date"), d}}, {});
         }},
        {"add_payment", "date",
         [&](const QDate& d) { finance_controller::add_payment(invoice, 10.0, d, S("cash"), {}); }},
        {"gig set_next_action", "next_action_date",
         [&](const QDate& d) { gig_controller::set_next_action(gig, S("Anrufen"), d); }},
        {"contact set_next_action", "next_action_date",
         [&](const QDate& d) { contact_controller::set_next_action(contact, S("Anrufen"), d); }},
    };
    const QStringList before = everything_stored();
    // These dates are valid for QDate but fall outside the years 1 to 9999. Year 10000 is above
    // the range; -5 and -1 are below it, and -1 is the year just before 1 because QDate has no
    // year 0. Each date is tried on all eight write paths, giving 24 attempts.
    for (const QDate& date : {QDate(10000, 1, 1), QDate(-5, 3, 1), QDate(-1, 12, 31)}) {
        // Guards the premise: if QDate refused the date, the controllers would be handed an
        // invalid date rather than an out-of-range one.
        ASSERT_TRUE(date.isValid());
        for (const Case& c : cases) {
            // Labels any failure with the call and the year, e.g. 'create_invoice -5'.
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(date.year()));
            try {
                c.write(date);
                // Reached only when the call returned normally, that is, when the date was
                // accepted.
                ADD_FAILURE() << "stored";
            } catch (const platform::ValueError& e) {
                // The message must begin with the field name and ': ' and must contain the year.
                // For example, update_invoice with year 10000 needs a message starting 'due_date:
                // ' that contains '10000'.
                EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.field) + S(": "))) << e.what();
                EXPECT_TRUE(e.message().contains(QString::number(date.year()))) << e.what();
            }
        }
    }
    // Compared once after all 24 refusals. Any partial write in any of them, such as a new row or
    // an advanced invoice counter on the profile, would make the dumps differ.
    EXPECT_EQ(everything_stored(), before) << "not a row, and no invoice number drawn";

    // The edges themselves are stored and read back.
    for (const QDate& date : {QDate(1, 1, 1), QDate(9999, 12, 31)}) {
        // Years 1 and 9999 are the limits themselves. set_next_action followed by get_gig shows
        // each one is accepted and read back as the same QDate.
        gig_controller::set_next_action(gig, S("Anrufen"), date);
        EXPECT_EQ(gig_controller::get_gig(gig)->next_action_date, date);
    }
}

TEST_F(UnreadableValues, ATrackDurationBelowZeroIsRefused)
{
    // Taken before both refused calls, so the single comparison afterwards covers the create path
    // and the update path.
    const QStringList before = everything_stored();
    // -5 on create and -1 on update both sit just below the allowed range and must raise
    // ValueError.
    EXPECT_THROW(setlist_controller::create_track(profile, {{S("title"), S("Outro")}, {S("duration_sec"), -5}}),
                 platform::ValueError);
    EXPECT_THROW(setlist_controller::update_track(track, {{S("duration_sec"), -1}}), platform::ValueError);
    EXPECT_EQ(everything_stored(), before);

    // Zero is the lower bound itself and is stored. It reads back as an optional holding 0, not as
    // an empty optional.
    setlist_controller::update_track(track, {{S("duration_sec"), 0}});
    EXPECT_EQ(setlist_controller::get_track(track)->duration_sec, std::optional<qint64>(0));
}
