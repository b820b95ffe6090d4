// The next-action rules are shared by contacts, gigs, invoices and offers through the same
// templates; contacts stand in for all four kinds here.

#include "controllers/contact_controller.h"
#include "controllers/next_action_controller.h"
#include "database/engine.h"
#include "database/models.h"
#include "platform/clock.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using database::db_session;
using database::Session;
using models::Contact;
using models::NextActionLog;

namespace cc = contact_controller;
namespace na = next_action_controller;

namespace {

// Builds a QString from a UTF-8 literal, so the German texts with umlauts compare equal to what
// the controller stores.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The clock is frozen at T0, and DUE is a week earlier, so every due date in these tests already
// lies in the past when it is completed.
const QDateTime T0(QDate(2026, 3, 10), QTime(14, 0), Qt::UTC);
const QDate DUE(2026, 3, 3);

// Reads the contact again in its own session, so the assertions see what reached the database
// rather than a copy held by the test.
Contact stored(qint64 id)
{
    return *db_session([&](Session& s) { return s.get<Contact>(id); });
}

// Counts every row in next_action_log, whatever its entity, so any stray history row makes a test
// fail.
qint64 log_rows()
{
    return db_session([](Session& s) { return s.scalar(S("SELECT count(*) FROM next_action_log")).toLongLong(); });
}

// Each test starts from a fresh database, with the clock fixed at T0 and one contact "Club" in the
// default profile.
class NextActions : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The clock is fixed before the contact is created, so its timestamps are exactly T0; the
        // failed-insert test relies on updated_at still being T0.
        platform::clock::set_fixed_now(T0);
        profile_id = cc::get_default_profile_id();
        contact = cc::create_contact(profile_id, {{S("name"), S("Club")}}).id;
    }

    qint64 profile_id = 0;
    qint64 contact = 0;
};

// Completing copies the text and the due date into a log row stamped with the current clock time,
// nulls both fields and stamps updated_at. A second completion with no text does nothing, and a
// completion without a date logs a null action_date.
TEST_F(NextActions, CompletingLogsTheActionAndClearsBothFields)
{
    cc::set_next_action(contact, S("Vertrag schicken"), DUE);
    Contact c = stored(contact);
    EXPECT_EQ(c.next_action, S("Vertrag schicken"));
    EXPECT_EQ(c.next_action_date, DUE);

    // Moving the clock 90 seconds on keeps done_at and updated_at apart from the creation time T0.
    platform::clock::set_fixed_now(T0.addSecs(90));
    cc::complete_next_action(contact);
    c = stored(contact);
    EXPECT_FALSE(c.next_action.has_value());
    EXPECT_FALSE(c.next_action_date.has_value());
    EXPECT_EQ(c.updated_at, T0.addSecs(90));

    const auto log = na::get_log(S("contact"), contact);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].entity_type, S("contact"));
    EXPECT_EQ(log[0].entity_id, contact);
    EXPECT_EQ(log[0].profile_id, profile_id);
    EXPECT_EQ(log[0].text, S("Vertrag schicken"));
    EXPECT_EQ(log[0].action_date, DUE); // the due date it had, even a past one
    EXPECT_EQ(log[0].done_at, T0.addSecs(90));

    // A second completion finds no text: still one row.
    cc::complete_next_action(contact);
    EXPECT_EQ(log_rows(), 1);

    // Without a date argument the contact has text but no date. front() is the newest log row, as
    // the ordering test shows.
    cc::set_next_action(contact, S("Nachfassen"));
    cc::complete_next_action(contact);
    EXPECT_FALSE(na::get_log(S("contact"), contact).front().action_date.has_value());
}

// A trigger makes every log insert abort, so completion must throw and leave text, date and
// updated_at exactly as before. Once the trigger is dropped, the same call succeeds, so nothing
// was left half done.
TEST_F(NextActions, AFailedLogInsertLeavesTheActionInPlace)
{
    cc::set_next_action(contact, S("Anrufen"), DUE);
    db_session([](Session& s) {
        s.exec(S(
            "CREATE TRIGGER refuse_log BEFORE INSERT ON next_action_log BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    });
    platform::clock::set_fixed_now(T0.addSecs(60));
    EXPECT_ANY_THROW(cc::complete_next_action(contact));

    const Contact c = stored(contact);
    EXPECT_EQ(c.next_action, S("Anrufen"));
    EXPECT_EQ(c.next_action_date, DUE);
    EXPECT_EQ(c.updated_at, T0);
    EXPECT_EQ(log_rows(), 0);

    db_session([](Session& s) { s.exec(S("DROP TRIGGER refuse_log")); });
    cc::complete_next_action(contact);
    EXPECT_EQ(log_rows(), 1);
    EXPECT_FALSE(stored(contact).next_action.has_value());
}

// An empty string and nullopt both count as no text. The date passed along with them is dropped as
// well, and replacing "Alt" this way writes no history.
TEST_F(NextActions, AnEmptyTextClearsTextAndDateWithoutHistory)
{
    struct Case {
        const char* name;
        std::optional<QString> text;
    };
    // Each case first sets "Alt" again, so both cases start from a filled action.
    for (const Case& c : {Case{"empty", S("")}, Case{"none", std::nullopt}}) {
        cc::set_next_action(contact, S("Alt"), DUE);
        cc::set_next_action(contact, c.text, DUE);
        const Contact after = stored(contact);
        EXPECT_FALSE(after.next_action.has_value()) << c.name;
        EXPECT_FALSE(after.next_action_date.has_value()) << c.name;
    }
    EXPECT_EQ(log_rows(), 0);
}

// Setting a new action replaces the old one without a log row, and leaving the date out clears the
// old date. For the unknown id 4711, both calls return without throwing and write nothing.
TEST_F(NextActions, SettingOverwritesWithoutTraceAndMissingRecordsAreLeftAlone)
{
    cc::set_next_action(contact, S("Erst"), DUE);
    cc::set_next_action(contact, S("Dann"));
    EXPECT_EQ(stored(contact).next_action, S("Dann"));
    EXPECT_FALSE(stored(contact).next_action_date.has_value());
    EXPECT_EQ(log_rows(), 0);

    cc::set_next_action(4711, S("x"), DUE);
    cc::complete_next_action(4711);
    EXPECT_EQ(log_rows(), 0);

    // A soft-deleted contact still takes a next action.
    cc::soft_delete_contact(contact);
    cc::set_next_action(contact, S("Archiv"));
    EXPECT_EQ(stored(contact).next_action, S("Archiv"));
}

// Raw SQL produces a date without text, a state set_next_action never leaves. Completion needs
// text, so the date stays and no log row appears.
TEST_F(NextActions, ADateWithoutTextIsNotCompleted)
{
    db_session([&](Session& s) {
        s.exec(S("UPDATE contacts SET next_action = NULL, next_action_date = '2026-03-01' WHERE id = ?"), {contact});
    });
    cc::complete_next_action(contact);
    EXPECT_EQ(stored(contact).next_action_date, QDate(2026, 3, 1));
    EXPECT_EQ(log_rows(), 0);
}

// Three completions one minute apart make get_log order by done_at, newest first. update_log
// ignores whitespace-only text and trims other text, and unknown ids are ignored by both update
// and delete.
TEST_F(NextActions, TheLogComesNewestFirstAndCanBeEditedAndDeleted)
{
    for (int i = 0; i < 3; ++i) {
        platform::clock::set_fixed_now(T0.addSecs(i * 60));
        cc::set_next_action(contact, S("Schritt %1").arg(i));
        cc::complete_next_action(contact);
    }
    auto log = na::get_log(S("contact"), contact);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].text, S("Schritt 2"));
    EXPECT_EQ(log[2].text, S("Schritt 0"));
    // entity_type must match exactly, and the same id under another type is not this contact's
    // history.
    EXPECT_TRUE(na::get_log(S("kontakt"), contact).empty());
    EXPECT_TRUE(na::get_log(S("gig"), contact).empty());

    na::update_log(log[1].id, S("   "));
    EXPECT_EQ(na::get_log(S("contact"), contact)[1].text, S("Schritt 1"));
    na::update_log(log[1].id, S("  Erledigt per Mail "));
    EXPECT_EQ(na::get_log(S("contact"), contact)[1].text, S("Erledigt per Mail"));
    na::update_log(4711, S("x"));

    // log[0] is "Schritt 2", so after deleting it the edited "Schritt 1" row comes first.
    na::delete_log(log[0].id);
    na::delete_log(4711);
    log = na::get_log(S("contact"), contact);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text, S("Erledigt per Mail"));
}

// Only contacts of the given profile count, and only if they are not soft-deleted and have text. A
// date alone or a contact of another profile does not count.
TEST_F(NextActions, ContactsNeedingActionAreTheLiveOnesOfTheProfileWithText)
{
    const qint64 dated = cc::create_contact(profile_id, {{S("name"), S("Dated")}}).id;
    const qint64 gone = cc::create_contact(profile_id, {{S("name"), S("Gone")}}).id;
    const qint64 date_only = cc::create_contact(profile_id, {{S("name"), S("Date only")}}).id;
    db_session([](Session& s) {
        // Profile 9 is inserted by raw SQL so that "Other" belongs to a profile different from the
        // default one.
        s.exec(S("INSERT INTO profiles (id, name, created_at, updated_at) "
                 "VALUES (9, 'Other', '2026-01-01 00:00:00.000000', '2026-01-01 00:00:00.000000')"));
    });
    const qint64 other = cc::create_contact(9, {{S("name"), S("Other")}}).id;
    cc::set_next_action(contact, S("Anrufen"));
    cc::set_next_action(dated, S("Angebot"), DUE);
    cc::set_next_action(gone, S("Weg"));
    cc::soft_delete_contact(gone);
    cc::set_next_action(other, S("Fremd"));
    db_session([&](Session& s) {
        s.exec(S("UPDATE contacts SET next_action_date = '2026-03-01' WHERE id = ?"), {date_only});
    });

    std::vector<qint64> ids;
    for (const Contact& c : cc::get_contacts_needing_action(profile_id))
        ids.push_back(c.id);
    // The ids are sorted first because the test asserts membership, not the order
    // get_contacts_needing_action returns.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<qint64>{contact, dated}));
}

} // namespace
