#include "database/engine.h"
#include "database/models.h"
#include "database/text_search.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using database::db_session;
using database::Session;
using database::text_search::HeldTexts;

namespace {

class HeldTextsTest : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        const auto add_profile = [](const char* name) {
            return db_session([&](Session& s) {
                models::Profile added;
                added.name = QString::fromUtf8(name);
                s.insert(added);
                return added.id;
            });
        };
        profile = add_profile("DJ");
        other = add_profile("Andere");
    }

    qint64 profile = 0;
    qint64 other = 0;

    qint64 add(std::optional<qint64> profile, const char* title, const char* artist, const char* genre)
    {
        return db_session([&](Session& s) {
            s.exec(QStringLiteral("INSERT INTO tracks (profile_id, title, artist, genre, created_at, updated_at)"
                                  " VALUES (?, ?, ?, ?, '2026-01-01', '2026-01-01')"),
                   {profile ? QVariant(*profile) : QVariant(), QString::fromUtf8(title),
                    artist ? QVariant(QString::fromUtf8(artist)) : QVariant(),
                    genre ? QVariant(QString::fromUtf8(genre)) : QVariant()});
            return s.last_insert_id();
        });
    }

    /// The tracks of the profile and of none whose texts contain `needle` as instr() finds it in
    /// their lowered texts, by ascending id.
    static std::vector<qint64> containing_by_sql(qint64 profile, const QString& needle)
    {
        return db_session([&](Session& s) {
            return s.ids(QStringLiteral("SELECT id FROM tracks WHERE (profile_id = ? OR profile_id IS NULL) AND"
                                        " (instr(lower(title), ?2) OR instr(lower(artist), ?2) OR"
                                        " instr(lower(genre), ?2)) ORDER BY id"),
                         {profile, needle});
        });
    }

    /// Reads in stretches of `rows` until every row is held; the number of stretches read (at
    /// most 100: a reading that never ends stops there).
    static int read_all(HeldTexts& texts, qint64 profile, int rows)
    {
        int stretches = 1;
        while (!db_session([&](Session& s) { return texts.read_more(s, profile, rows); }) && stretches < 100)
            ++stretches;
        return stretches;
    }

    static std::optional<std::vector<qint64>> containing(HeldTexts& texts, qint64 profile, const char* needle)
    {
        return db_session([&](Session& s) { return texts.containing(s, profile, QByteArray(needle)); });
    }

    static HeldTexts track_texts()
    {
        return HeldTexts(QStringLiteral("tracks"), [](qint64 profile) {
            return HeldTexts::Listing{
                QStringLiteral("SELECT id, title, artist, genre FROM tracks WHERE (profile_id = ? OR profile_id IS"
                               " NULL) AND id > ? ORDER BY id LIMIT ?"),
                {profile}};
        });
    }
};

// Read two rows at a time, with the rows changed between two stretches and after the reading
// ended, the held texts find what instr() finds in the lowered texts: ASCII capitals lowered and
// no others, NULL texts holding nothing, texts shared by many rows, the other profile's rows
// left out; and nothing while they are not all read as the rows are now.
TEST_F(HeldTextsTest, ReadInStretchesTheyFindWhatTheLoweredTextsHoldAfterEveryChange)
{
    add(profile, "Haus am See", "Peter Fox", "Pop");
    add(profile, "HOUSE Nation", nullptr, "House");
    add(std::nullopt, "Glashaus", "ÄRZTE", nullptr);
    add(profile, "Öl 100%", "Peter Fox", "Pop");
    add(other, "Haus der Anderen", "Peter Fox", "House");
    add(profile, "Noten 🎵🎶", "Zed", "Pop");
    const std::vector<const char*> needles{"h", "ho", "e ", "ä", "Ä", "ö", "%", "🎵", "x", "pop"};
    const auto expect_as_sql = [&](HeldTexts& texts, const char* step) {
        for (const char* needle : needles)
            EXPECT_EQ(containing(texts, profile, needle), containing_by_sql(profile, QString::fromUtf8(needle)))
                << step << ": " << needle;
    };

    HeldTexts texts = track_texts();
    EXPECT_FALSE(containing(texts, profile, "h")) << "nothing is read yet";
    ASSERT_FALSE(db_session([&](Session& s) { return texts.read_more(s, profile, 2); }));
    EXPECT_FALSE(containing(texts, profile, "h")) << "two of the rows are read";
    add(profile, "Neues Haus", "Aaron", "Techno");
    EXPECT_EQ(read_all(texts, profile, 2), 4) << "six rows of the profile and of none, read anew";
    expect_as_sql(texts, "read in stretches, a row added between two");

    db_session([&](Session& s) {
        s.exec(QStringLiteral("UPDATE tracks SET artist = 'Mø' WHERE artist = 'Zed'"));
        s.exec(QStringLiteral("DELETE FROM tracks WHERE title = 'Glashaus'"));
    });
    EXPECT_FALSE(containing(texts, profile, "h")) << "the rows changed after they were read";
    read_all(texts, profile, 2);
    expect_as_sql(texts, "a row edited and one deleted");
    EXPECT_FALSE(containing(texts, other, "h")) << "the texts are held for the first profile";
    read_all(texts, other, 100);
    for (const char* needle : needles)
        EXPECT_EQ(containing(texts, other, needle), containing_by_sql(other, QString::fromUtf8(needle))) << needle;
}

} // namespace
