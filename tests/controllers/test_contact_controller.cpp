/*
 * Exercises the contact controller against a database: which profile counts as active, how create
 * and update map field dictionaries onto columns and tags, and how search, type, tag and profile
 * filters and byte-wise order shape the list. It also covers what soft delete keeps, which
 * relations a snapshot has loaded, the communication log, and copying attachments into a
 * per-contact folder. The fixture pins the clock to T0 after the base fixture's setup, and tests
 * check stored rows directly through scalar and count.
 */
#include "config.h"
#include "controllers/contact_controller.h"
#include "database/engine.h"
#include "database/models.h"
#include "platform/clock.h"
#include "platform/owner_only.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <gtest/gtest.h>

using namespace contact_controller;
using database::db_session;
using database::Session;
using models::Contact;
using models::ContactType;

namespace {

QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The fixed now of every test; created_at, updated_at, uploaded_at and communication dates are
// compared against it or offsets of it.
const QDateTime T0(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

// Runs one query in its own session and returns the first value, so assertions read what is stored
// rather than what the controller returns.
QVariant scalar(const QString& sql, const QVariantList& params = {})
{
    return db_session([&](Session& s) { return s.scalar(sql, params); });
}

// The table name is concatenated into the SQL, so it is only ever given literal names.
qint64 count(const QString& table)
{
    return scalar(S("SELECT count(*) FROM ") + table).toLongLong();
}

// Keeps the returned order, so the list assertions check order as well as membership.
QStringList names_of(const std::vector<Contact>& contacts)
{
    QStringList names;
    for (const Contact& c : contacts)
        names << c.name;
    return names;
}

// Dereferences the tags relation, so it only works on snapshots that loaded their tags; an
// unloaded relation throws DetachedError, as the snapshot test shows.
QStringList tag_names(const Contact& contact)
{
    QStringList names;
    for (const auto& tag : *contact.tags)
        names << tag.name;
    return names;
}

// QSaveFile writes to a temporary file and only replaces the target on commit; the ASSERTs return
// from this function early and mark the test failed.
void write_file(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(file.commit());
}

/// Every entry of a folder, hidden ones included (a left-over temporary copy would be one).
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class ContactRules : public testing_support::DatabaseTest {
  protected:
    // Clock and profile are set after the base setup; get_default_profile_id creates "Mein Profil"
    // on first start, as the first test shows.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        platform::clock::set_fixed_now(T0);
        profile_id = get_default_profile_id();
    }

    // The name argument overwrites any "name" key in data.
    Contact add(const QString& name, QVariantMap data = {})
    {
        data.insert(S("name"), name);
        return create_contact(profile_id, data);
    }

    QString contact_folder(qint64 contact_id) const
    {
        // The path <attachment store>/contacts/<id>, where attach_file is expected to place its
        // copies.
        return QDir(config::ATTACHMENTS_DIR()).filePath(S("contacts/") + QString::number(contact_id));
    }

    /// A file outside the data folder, as a user's own document would be.
    QString outside_file(const QString& name, const QByteArray& bytes = "user data")
    {
        const QString path = QDir::home().filePath(name);
        write_file(path, bytes);
        return path;
    }

    qint64 profile_id = 0;
};

// ---------------------------------------------------------------------------------------------
// Active profile

TEST_F(ContactRules, FirstStartCreatesMeinProfilAndTheNextFindsIt)
{
    // After first start there is exactly one profile, named "Mein Profil", with is_default set to
    // 1.
    EXPECT_EQ(get_default_profile_id(), profile_id);
    EXPECT_EQ(count(S("profiles")), 1);
    EXPECT_EQ(scalar(S("SELECT name FROM profiles WHERE id = ?"), {profile_id}).toString(), S("Mein Profil"));
    EXPECT_EQ(scalar(S("SELECT is_default FROM profiles WHERE id = ?"), {profile_id}).toLongLong(), 1);
}

TEST_F(ContactRules, TheDefaultFlagWinsEvenSoftDeletedElseTheFirstLiveProfile)
{
    // Every profile loses its default flag and is soft-deleted, then a live profile 5 is added.
    // With no flagged profile, the first live one wins.
    db_session([&](Session& s) {
        s.exec(S("UPDATE profiles SET is_default = 0, deleted_at = '2026-01-01 00:00:00.000000'"));
        s.exec(S("INSERT INTO profiles (id, name, created_at, updated_at) VALUES (5, 'Live', '2026-01-01 "
                 "00:00:00.000000', '2026-01-01 00:00:00.000000')"));
    });
    EXPECT_EQ(get_default_profile_id(), 5);
    // Restoring the flag on the soft-deleted profile makes it win over the live one, and no
    // further profile is created.
    db_session([&](Session& s) { s.exec(S("UPDATE profiles SET is_default = 1 WHERE id = ?"), {profile_id}); });
    EXPECT_EQ(get_default_profile_id(), profile_id);
    EXPECT_EQ(count(S("profiles")), 2);
}

// ---------------------------------------------------------------------------------------------
// Field maps

TEST_F(ContactRules, CreateStoresTheWhitelistedFieldsNullsIncluded)
{
    // Only known fields are taken. next_action is ignored, and profile_id comes from the argument,
    // not the map's 999. "club" maps to CLUB, and the birthday is read as an ISO date.
    const Contact c = create_contact(profile_id, {{S("name"), S("Zoom Club")},
                                                  {S("company"), S("Zoom GmbH")},
                                                  {S("contact_type"), S("club")},
                                                  {S("rating"), 4},
                                                  {S("birthday"), S("1990-05-17")},
                                                  {S("country"), QVariant()},
                                                  {S("next_action"), S("ignored")},
                                                  {S("profile_id"), 999},
                                                  {S("tag_names"), QStringList{S("VIP")}}});
    EXPECT_EQ(c.profile_id, profile_id);
    EXPECT_EQ(c.company, S("Zoom GmbH"));
    EXPECT_EQ(c.contact_type, ContactType::CLUB);
    EXPECT_EQ(c.rating, 4);
    EXPECT_EQ(c.birthday, QDate(1990, 5, 17));
    // An explicit null overrides the "Deutschland" default that an absent key gets.
    EXPECT_FALSE(c.country.has_value()); // null stored, not the column default
    EXPECT_FALSE(c.next_action.has_value());
    EXPECT_EQ(tag_names(c), QStringList{S("VIP")});
    EXPECT_EQ(c.created_at, T0);

    // With only a name, the contact gets the defaults: country "Deutschland", type OTHER and no
    // tags.
    const Contact plain = add(S("Plain"));
    EXPECT_EQ(plain.country, S("Deutschland"));
    EXPECT_EQ(plain.contact_type, ContactType::OTHER);
    EXPECT_TRUE(plain.tags->empty());
}

TEST_F(ContactRules, UpdateKeepsMissingKeysClearsNullsAndTouchesTagsOnlyWhenGiven)
{
    // The tags come back sorted by name, "Presse" before "VIP", whatever order they were given in.
    const Contact c = add(S("Anna"), {{S("company"), S("")},
                                      {S("city"), S("Köln")},
                                      {S("phone"), S("0221 1")},
                                      {S("tag_names"), QStringList{S("VIP"), S("Presse")}}});
    platform::clock::set_fixed_now(T0.addSecs(60));

    // The notes field of the detail panel saves a map of only notes.
    Contact u = update_contact(c.id, {{S("notes"), S("mag Techno")}});
    EXPECT_EQ(u.notes, S("mag Techno"));
    EXPECT_EQ(u.updated_at, T0.addSecs(60));
    EXPECT_EQ(u.city, S("Köln"));
    EXPECT_EQ(u.phone, S("0221 1"));
    EXPECT_EQ(u.company, S("")); // an empty text stays empty, not null
    EXPECT_EQ(scalar(S("SELECT company IS NULL FROM contacts WHERE id = ?"), {c.id}).toLongLong(), 0);
    EXPECT_EQ(tag_names(u), (QStringList{S("Presse"), S("VIP")}));

    // Null clears city, and keys not in the map, notes and tag_names included, keep their values.
    u = update_contact(c.id, {{S("city"), QVariant()}, {S("rating"), 2}});
    EXPECT_FALSE(u.city.has_value());
    EXPECT_EQ(u.rating, 2);
    EXPECT_EQ(u.notes, S("mag Techno"));
    EXPECT_EQ(tag_names(u).size(), 2);

    // An empty list unlinks every tag, but both tag rows stay in the tags table.
    u = update_contact(c.id, {{S("tag_names"), QStringList{}}});
    EXPECT_TRUE(u.tags->empty());
    EXPECT_EQ(count(S("tags")), 2); // unlinked, never deleted

    update_contact(c.id, {{S("tag_names"), QStringList{S("VIP")}}});
    // A null tag_names clears the links just as an empty list does.
    u = update_contact(c.id, {{S("tag_names"), QVariant()}});
    EXPECT_TRUE(u.tags->empty());
}

TEST_F(ContactRules, UpdateActsOnSoftDeletedContactsAndFailsForAnUnknownId)
{
    // Update does not skip soft-deleted contacts.
    const Contact c = add(S("Gone"));
    soft_delete_contact(c.id);
    EXPECT_EQ(update_contact(c.id, {{S("city"), S("Bonn")}}).city, S("Bonn"));

    // An unknown id throws NotFoundError and leaves no tag row behind, although the map named a
    // new tag.
    EXPECT_THROW(update_contact(4711, {{S("name"), S("X")}, {S("tag_names"), QStringList{S("New")}}}),
                 platform::NotFoundError);
    EXPECT_EQ(count(S("tags")), 0);
}

TEST_F(ContactRules, BadInputStoresNothing)
{
    // Without a name the insert fails; the tag it named is not created either.
    EXPECT_ANY_THROW(create_contact(profile_id, {{S("company"), S("X")}, {S("tag_names"), QStringList{S("New")}}}));
    // A null name fails like a missing one. Below, an unknown type, non-numeric rating or non-list
    // tag_names each raise ValueError, and nothing from any failed call is stored.
    EXPECT_ANY_THROW(create_contact(profile_id, {{S("name"), QVariant()}}));
    EXPECT_THROW(add(S("Typo"), {{S("contact_type"), S("disco")}}), platform::ValueError);
    EXPECT_THROW(add(S("Typo"), {{S("rating"), S("viele")}}), platform::ValueError);
    EXPECT_THROW(add(S("Typo"), {{S("tag_names"), 7}}), platform::ValueError);
    EXPECT_EQ(count(S("contacts")), 0);
    EXPECT_EQ(count(S("tags")), 0);

    const Contact c = add(S("Kept"), {{S("city"), S("Bonn")}});
    // The birthday only accepts ISO form; the failure also discards the city change made in the
    // same call.
    EXPECT_THROW(update_contact(c.id, {{S("city"), S("Köln")}, {S("birthday"), S("17.05.1990")}}),
                 platform::ValueError);
    EXPECT_EQ(get_contact(c.id)->city, S("Bonn"));
}

// ---------------------------------------------------------------------------------------------
// Tags

TEST_F(ContactRules, TagNamesAreTrimmedMergedAndMatchedExactly)
{
    // Names are trimmed, duplicates after trimming merge, and blank entries are dropped, leaving
    // one tag with the default color.
    const Contact a = add(S("A"), {{S("tag_names"), QVariantList{S("  VIP "), S("VIP"), S(""), S("  ")}}});
    EXPECT_EQ(tag_names(a), QStringList{S("VIP")});
    EXPECT_EQ(count(S("tags")), 1);
    EXPECT_EQ(scalar(S("SELECT color FROM tags")).toString(), S("#5c6bc0"));

    // Tag names match exactly, so "vip" is a second tag. Byte-wise order puts "VIP" first, since
    // uppercase letters sort before lowercase ones.
    const Contact b = add(S("B"), {{S("tag_names"), QStringList{S("vip"), S("VIP")}}});
    EXPECT_EQ(tag_names(b), (QStringList{S("VIP"), S("vip")}));
    EXPECT_EQ(count(S("tags")), 2);

    QStringList all;
    for (const auto& tag : get_all_tags())
        all << tag.name;
    EXPECT_EQ(all, (QStringList{S("VIP"), S("vip")}));

    // create_tag trims too, and an existing name makes it throw.
    EXPECT_EQ(create_tag(S("  Presse ")).name, S("Presse"));
    EXPECT_ANY_THROW(create_tag(S("VIP")));
}

// ---------------------------------------------------------------------------------------------
// List, search and filters

TEST_F(ContactRules, SearchFoldsAToZOnlyAndTreatsTheTextAsABoundPattern)
{
    // Search covers name, company, email, city and phone only; phone2, email2 and notes are not
    // searched.
    add(S("MÜLLER"));
    add(S("Mueller"));
    add(S("O'Brien"));
    add(S("Bar 50 Grad"));
    add(S("Anna"), {{S("company"), S("Kulturhaus")}});
    add(S("Bert"), {{S("email"), S("bert@example.org")}, {S("phone2"), S("0170 555")}, {S("notes"), S("Techno")}});
    add(S("Carla"), {{S("city"), S("Leipzig")}, {S("phone"), S("0341 99")}, {S("email2"), S("c@zweit.de")}});

    struct Case {
        const char* search;
        QStringList expected;
    };
    // "%" lists all seven in byte order, so "Mueller" comes before "MÜLLER" because the UTF-8
    // bytes of Ü sort after u. "50%" and "B_r" match as patterns, and the SQL-like texts are plain
    // search text that matches nothing.
    const std::vector<Case> cases{
        {"müller", {}}, // ü and Ü do not fold
        {"MÜLLER", {S("MÜLLER")}},
        {"MUELLER", {S("Mueller")}},
        {"%", {S("Anna"), S("Bar 50 Grad"), S("Bert"), S("Carla"), S("Mueller"), S("MÜLLER"), S("O'Brien")}},
        {"50%", {S("Bar 50 Grad")}},
        {"B_r", {S("Bar 50 Grad"), S("Bert")}}, // "_" is any one character
        {"o'brien", {S("O'Brien")}},
        {"'; DROP TABLE contacts; --", {}},
        {"\" OR 1=1 --", {}},
        {"KULTUR", {S("Anna")}},
        {"EXAMPLE.ORG", {S("Bert")}},
        {"leipzig", {S("Carla")}},
        {"0341", {S("Carla")}},
        {"0170", {}},   // phone2 is not searched
        {"zweit", {}},  // nor email2
        {"techno", {}}, // nor the notes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names_of(get_all_contacts(profile_id, S(c.search))), c.expected) << c.search;
        // The list rows are the same contacts in the same order.
        QStringList rows;
        for (const ContactRow& r : get_contact_rows(profile_id, S(c.search)))
            rows << r.name;
        EXPECT_EQ(rows, c.expected) << c.search;
    }
    // The injected-looking searches left the table untouched.
    EXPECT_EQ(count(S("contacts")), 7);
}

TEST_F(ContactRules, ListOrdersByteWiseAndFiltersByTypeTagsProfileAndDeletion)
{
    const Contact zulu =
        add(S("Zulu"), {{S("contact_type"), S("club")}, {S("tag_names"), QStringList{S("A"), S("B")}}});
    const Contact alpha = add(S("alpha"), {{S("contact_type"), S("club")}, {S("tag_names"), QStringList{S("A")}}});
    add(S("Agentur"), {{S("contact_type"), S("agency")}, {S("tag_names"), QStringList{S("B")}}});
    const Contact gone = add(S("Gone"), {{S("contact_type"), S("club")}});
    soft_delete_contact(gone.id);
    db_session([&](Session& s) {
        s.exec(S("INSERT INTO profiles (id, name, created_at, updated_at) VALUES (9, 'Other', '2026-01-01 "
                 "00:00:00.000000', '2026-01-01 00:00:00.000000')"));
    });
    create_contact(9, {{S("name"), S("Fremd")}});

    // Byte-wise order puts "Agentur" and "Zulu" before "alpha"; the soft-deleted contact and
    // profile 9's contact are left out.
    EXPECT_EQ(names_of(get_all_contacts(profile_id)), (QStringList{S("Agentur"), S("Zulu"), S("alpha")}));
    // An empty type means no type filter, while an unknown or wrongly cased type raises ValueError
    // instead of returning nothing.
    EXPECT_EQ(names_of(get_all_contacts(profile_id, {}, S(""))).size(), 3);
    EXPECT_EQ(names_of(get_all_contacts(profile_id, {}, S("club"))), (QStringList{S("Zulu"), S("alpha")}));
    EXPECT_EQ(names_of(get_all_contacts(profile_id, {}, S("private"))), QStringList{});
    EXPECT_THROW(get_all_contacts(profile_id, {}, S("disco")), platform::ValueError);
    EXPECT_THROW(get_all_contacts(profile_id, {}, S("CLUB")), platform::ValueError);

    // Index 0 is A and index 1 is B, because tags come sorted by name.
    const qint64 a = zulu.tags->at(0).id, b = zulu.tags->at(1).id;
    // Several tag ids must all be present: {A, B} keeps only Zulu, while {A} keeps Zulu and alpha.
    EXPECT_EQ(names_of(get_all_contacts(profile_id, {}, S("all"), {a, b})), QStringList{S("Zulu")});
    EXPECT_EQ(names_of(get_all_contacts(profile_id, {}, S("all"), {a})), (QStringList{S("Zulu"), S("alpha")}));
    // Search, type and tag filters combine; "A" folds to match "alpha" but not "Zulu".
    EXPECT_EQ(names_of(get_all_contacts(profile_id, S("A"), S("club"), {a})), QStringList{S("alpha")});

    // Every listed contact carries its own tags, ordered by name.
    const auto listed = get_all_contacts(profile_id);
    QStringList tags;
    for (const Contact& c : listed) {
        QStringList own;
        for (const auto& t : c.tags.get())
            own << t.name;
        tags << c.name + S(":") + own.join(S(","));
    }
    EXPECT_EQ(tags, (QStringList{S("Agentur:B"), S("Zulu:A,B"), S("alpha:A")}));

    // The row view carries the next action date. Zulu, first in order, has neither a date nor a
    // company.
    set_next_action(alpha.id, S("call"), QDate(2027, 2, 3));
    const auto rows = get_contact_rows(profile_id, {}, S("club"));
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[1].id, alpha.id);
    EXPECT_EQ(rows[1].contact_type, models::ContactType::CLUB);
    EXPECT_EQ(rows[1].next_action_date, QDate(2027, 2, 3));
    EXPECT_FALSE(rows[0].next_action_date.has_value());
    EXPECT_FALSE(rows[0].company.has_value());
    EXPECT_THROW(get_contact_rows(profile_id, {}, S("disco")), platform::ValueError);

    // get_contact gives nothing for a soft-deleted contact as well as for an unknown id.
    EXPECT_FALSE(get_contact(gone.id).has_value());
    EXPECT_FALSE(get_contact(4711).has_value());
    EXPECT_EQ(get_contact(alpha.id)->name, S("alpha"));
}

// Soft delete only stamps deleted_at, here T0 plus one day stored with microseconds; the gig, tag
// link and communication entry still point at the contact. An unknown id does not throw.
TEST_F(ContactRules, SoftDeleteKeepsEverythingThatPointsAtTheContact)
{
    const Contact c = add(S("Club"), {{S("tag_names"), QStringList{S("VIP")}}});
    add_comm_entry(c.id, S("in"), S("call"));
    db_session([&](Session& s) {
        s.exec(S("INSERT INTO gigs (profile_id, contact_id, title, date, status, created_at, updated_at) "
                 "VALUES (?, ?, 'Party', '2026-04-01', 'CONFIRMED', '2026-01-01 00:00:00.000000', "
                 "'2026-01-01 00:00:00.000000')"),
               {profile_id, c.id});
    });
    platform::clock::set_fixed_now(T0.addDays(1));
    soft_delete_contact(c.id);
    soft_delete_contact(4711); // nothing

    EXPECT_TRUE(get_all_contacts(profile_id).empty());
    EXPECT_EQ(scalar(S("SELECT deleted_at FROM contacts WHERE id = ?"), {c.id}).toString(),
              S("2026-03-02 09:00:00.000000"));
    EXPECT_EQ(scalar(S("SELECT contact_id FROM gigs")).toLongLong(), c.id);
    EXPECT_EQ(count(S("contact_tags")), 1);
    EXPECT_EQ(get_comm_log(c.id).size(), 1u);
}

// Each read loads a fixed set of relations: the list loads tags only, get_contact loads tags but
// not files, and the needing-action list loads no tags. Touching an unloaded relation throws
// DetachedError.
TEST_F(ContactRules, SnapshotsCarryExactlyTheirLoadedRelations)
{
    const Contact c = add(S("Club"), {{S("tag_names"), QStringList{S("VIP")}}});
    set_next_action(c.id, S("anrufen"));

    const Contact listed = get_all_contacts(profile_id).front();
    EXPECT_EQ(tag_names(listed), QStringList{S("VIP")});
    EXPECT_THROW(listed.communication_log.get(), platform::DetachedError);
    EXPECT_THROW(listed.profile.get(), platform::DetachedError);
    EXPECT_TRUE(get_contact(c.id)->tags.is_loaded());
    EXPECT_FALSE(get_contact(c.id)->files.is_loaded());
    EXPECT_THROW(get_contacts_needing_action(profile_id).front().tags.get(), platform::DetachedError);
}

// ---------------------------------------------------------------------------------------------
// Communication log

TEST_F(ContactRules, CommunicationEntriesKeepTheirTextsAndComeNewestFirst)
{
    // Subject and notes default to empty text rather than null, and the date defaults to now,
    // which is T0 here.
    const Contact c = add(S("Club"));
    const auto first = add_comm_entry(c.id, S("in"), S("call"));
    EXPECT_EQ(first.direction, models::CommDirection::IN);
    EXPECT_EQ(first.comm_type, models::CommType::CALL);
    EXPECT_EQ(first.subject, S(""));
    EXPECT_EQ(first.date, T0);
    EXPECT_EQ(scalar(S("SELECT count(*) FROM communication_log WHERE subject = '' AND notes = ''")).toLongLong(), 1);

    const QDateTime earlier(QDate(2026, 2, 1), QTime(12, 30), Qt::UTC);
    add_comm_entry(c.id, S("out"), S("email"), S("Angebot"), S("per Mail"), earlier);
    const auto latest = add_comm_entry(c.id, S("out"), S("message"), S("Zusage"), S(""), T0.addSecs(3600));

    // Newest date first: T0 plus one hour, then T0, then the February entry, whatever order they
    // were added in.
    const auto log = get_comm_log(c.id);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].id, latest.id);
    EXPECT_EQ(log[1].id, first.id);
    EXPECT_EQ(log[2].subject, S("Angebot"));
    EXPECT_EQ(log[2].date, earlier);

    // Deleting an unknown id does nothing and does not throw.
    delete_comm_entry(first.id);
    delete_comm_entry(4711);
    EXPECT_EQ(get_comm_log(c.id).size(), 2u);
}

TEST_F(ContactRules, AnUnknownDirectionOrTypeIsRefusedBeforeAnythingIsWritten)
{
    const Contact c = add(S("Club"));
    // Values are matched case-sensitively in lowercase, so "IN" is refused, as are an unknown type
    // and an empty one; each raises ValueError before a row is written.
    const std::vector<std::pair<const char*, const char*>> bad{
        {"sideways", "call"}, {"IN", "call"}, {"in", "fax"}, {"out", ""}};
    for (const auto& [direction, type] : bad) {
        try {
            add_comm_entry(c.id, S(direction), S(type));
            ADD_FAILURE() << direction << " " << type;
        } catch (const platform::ValueError& e) {
            EXPECT_TRUE(e.message().contains(S("is not a valid"))) << e.what();
        }
    }
    EXPECT_EQ(count(S("communication_log")), 0);
}

// ---------------------------------------------------------------------------------------------
// Attachments

TEST_F(ContactRules, AttachCopiesUnderAFreshNameWithTypeSizeTimeAndPermissions)
{
    const Contact c = add(S("Club"));
    // 3000 bytes, a chosen modification time and group-readable permissions, so each property can
    // be checked on the copy.
    const QString source = outside_file(S("Rider.pdf"), QByteArray(3000, 'x'));
    const QDateTime modified(QDate(2025, 6, 1), QTime(10, 0, 0), Qt::UTC);
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(source, perms));

    const auto record = attach_file(c.id, source);
    const QFileInfo copy(record.filepath);
    EXPECT_EQ(copy.absolutePath(), QFileInfo(contact_folder(c.id)).absoluteFilePath());
    EXPECT_TRUE(copy.isAbsolute());
    // Stored as 32 hex characters, an underscore and the original name, so repeated names never
    // collide.
    EXPECT_TRUE(QRegularExpression(S("^[0-9a-f]{32}_Rider\\.pdf$")).match(copy.fileName()).hasMatch())
        << copy.fileName().toStdString();
    EXPECT_EQ(record.filename, S("Rider.pdf"));
    // The file type is the last extension in capitals.
    EXPECT_EQ(record.file_type, S("PDF"));
    EXPECT_EQ(record.size_bytes, 3000);
    EXPECT_EQ(record.uploaded_at, T0);
    EXPECT_EQ(testing_support::read_file(record.filepath), QByteArray(3000, 'x'));
    EXPECT_EQ(copy.lastModified().toUTC(), modified);
    // The copy is the user's alone whatever the source allowed, and so are the folders made for it.
    EXPECT_EQ(copy.permissions(), platform::OWNER_ONLY_FILE);
    for (const QString& folder : {contact_folder(c.id), QFileInfo(contact_folder(c.id)).absolutePath()})
        EXPECT_EQ(QFileInfo(folder).permissions(), platform::OWNER_ONLY_DIR) << folder.toStdString();
    EXPECT_EQ(entries(contact_folder(c.id)).size(), 1); // no temporary file left behind
}

TEST_F(ContactRules, FileTypesAndNameClashes)
{
    const Contact c = add(S("Club"));
    // Only the text after the last dot counts. No dot, a name that is only a leading dot, or a
    // trailing dot give an empty type, while ".hidden.txt" gives TXT.
    const std::vector<std::pair<const char*, const char*>> types{
        {"report.final.PDF", "PDF"}, {"Makefile", ""},     {".bashrc", ""}, {"archiv.tar.gz", "GZ"}, {"notiz.", ""},
        {".hidden.txt", "TXT"},      {"foto.jpeg", "JPEG"}};
    for (const auto& [name, type] : types) {
        const auto record = attach_file(c.id, outside_file(S(name)));
        EXPECT_EQ(record.file_type, S(type)) << name;
        EXPECT_EQ(record.filename, S(name));
        EXPECT_TRUE(QFileInfo(record.filepath).fileName().endsWith(S("_") + S(name)));
    }

    // The same file twice gives two copies under different names; the newest comes first.
    const QString source = outside_file(S("Vertrag.pdf"));
    const auto one = attach_file(c.id, source);
    // Five seconds later, so the second copy is newer by uploaded_at and comes first.
    platform::clock::set_fixed_now(T0.addSecs(5));
    const auto two = attach_file(c.id, source);
    EXPECT_NE(one.filepath, two.filepath);
    EXPECT_TRUE(QFile::exists(one.filepath));
    EXPECT_TRUE(QFile::exists(two.filepath));
    const auto files = get_contact_files(c.id);
    ASSERT_EQ(files.size(), types.size() + 2);
    EXPECT_EQ(files.front().id, two.id);
    EXPECT_EQ(entries(contact_folder(c.id)).size(), qsizetype(types.size() + 2));
}

TEST_F(ContactRules, AnUnreadableSourceLeavesNoFileAndNoRecord)
{
    const Contact c = add(S("Club"));
    const QString folder_source = QDir::home().filePath(S("Ordner"));
    ASSERT_TRUE(QDir().mkpath(folder_source));
    // /proc/self/mem opens but fails on the first read: the copy breaks off half way.
    for (const QString& source : {QDir::home().filePath(S("fehlt.pdf")), folder_source, S("/proc/self/mem")}) {
        try {
            attach_file(c.id, source);
            ADD_FAILURE() << source.toStdString();
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QDir::toNativeSeparators(source))) << e.what();
        }
        EXPECT_EQ(entries(contact_folder(c.id)), QStringList{}) << source.toStdString();
    }
    EXPECT_EQ(count(S("contact_files")), 0);
}

TEST_F(ContactRules, AStoreThatCannotBeWrittenOrARecordThatCannotBeStoredLeavesNothing)
{
    const Contact c = add(S("Club"));
    const QString source = outside_file(S("Rider.pdf"));

    // A file where the contact's folder belongs: the store cannot be written.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(contact_folder(c.id)).absolutePath()));
    // A plain file sits where the contact's folder would be created.
    write_file(contact_folder(c.id), "im Weg");
    EXPECT_ANY_THROW(attach_file(c.id, source));

    // No such contact: the copy succeeds, the record fails its foreign key; the copy goes again.
    EXPECT_ANY_THROW(attach_file(4711, source));
    EXPECT_EQ(entries(contact_folder(4711)), QStringList{});
    EXPECT_EQ(count(S("contact_files")), 0);
    EXPECT_TRUE(QFile::exists(source));
}

TEST_F(ContactRules, DetachRemovesTheCopyAndTheRecordButKeepsTheFolder)
{
    const Contact c = add(S("Club"));
    const QString source = outside_file(S("Rider.pdf"));
    const auto kept = attach_file(c.id, source);
    // The second copy is deleted by hand, so detaching it meets a missing file.
    const auto removed_by_hand = attach_file(c.id, source);
    ASSERT_TRUE(QFile::remove(removed_by_hand.filepath));

    // Detaching removes both copy and record. A copy already gone or an unknown id does not throw,
    // and the folder and the source stay.
    delete_contact_file(kept.id);
    EXPECT_FALSE(QFile::exists(kept.filepath));
    delete_contact_file(removed_by_hand.id);
    delete_contact_file(4711);
    EXPECT_TRUE(get_contact_files(c.id).empty());
    EXPECT_TRUE(QFileInfo(contact_folder(c.id)).isDir());
    EXPECT_TRUE(QFile::exists(source));
}

TEST_F(ContactRules, DetachNeverDeletesAFileOutsideTheAttachmentStore)
{
    const Contact c = add(S("Club"));
    const QString folder = contact_folder(c.id);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString outside = outside_file(S("Steuer.pdf"));
    const QString link = QDir(folder).filePath(S("0123_link.pdf"));
    ASSERT_TRUE(QFile::link(outside, link));
    // Points into the contact folder and then climbs out through "..", resolving to the outside
    // file.
    const QString escaping = folder + QLatin1Char('/') + QDir(folder).relativeFilePath(outside);
    ASSERT_TRUE(escaping.contains(S("/../")));
    ASSERT_EQ(QFileInfo(escaping).canonicalFilePath(), QFileInfo(outside).canonicalFilePath());

    // The stored path is absolute outside the store, escapes through "..", or is a link inside the
    // folder to an outside file. In each case the record goes, but the user's file keeps its
    // content.
    for (const QString& stored : {outside, escaping, link}) {
        const qint64 id = db_session([&](Session& s) {
            models::ContactFile row;
            row.contact_id = c.id;
            row.filename = S("Steuer.pdf");
            row.filepath = stored;
            s.insert(row);
            return row.id;
        });
        delete_contact_file(id);
        EXPECT_TRUE(QFile::exists(outside)) << stored.toStdString();
        EXPECT_EQ(testing_support::read_file(outside), QByteArray("user data"));
    }
    EXPECT_EQ(count(S("contact_files")), 0);
}

} // namespace
