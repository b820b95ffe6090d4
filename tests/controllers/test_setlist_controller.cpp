/*
 * Tests the setlist controller: tracks with their validation, soft delete and searches; setlists
 * with their listing, renaming and soft delete; setlist entries whose positions stay 0, 1, 2 and
 * so on; setlist statistics; and duration texts. The fixture inserts two profiles and keeps the
 * first one's id, while later tests write profile_id + 1 for tracks and setlists of another
 * profile. The last test checks that get_track_ids, before and after prepare_track_search, returns
 * the same ids as a plain LIKE query after every kind of change to the tracks table.
 */
#include "controllers/setlist_controller.h"
#include "database/engine.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using namespace setlist_controller;
using database::db_session;
using database::Session;

namespace {

class SetlistTest : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        profile_id = db_session([](Session& s) {
            models::Profile p;
            p.name = QStringLiteral("DJ");
            s.insert(p);
            models::Profile other;
            other.name = QStringLiteral("Andere");
            s.insert(other);
            return p.id;
        });
    }

    // bpm and duration default to a null QVariant, so a track made without them has no value for
    // either.
    qint64 track(const char* title, QVariant bpm = {}, QVariant duration = {})
    {
        return create_track(profile_id, {{QStringLiteral("title"), QString::fromUtf8(title)},
                                         {QStringLiteral("bpm"), bpm},
                                         {QStringLiteral("duration_sec"), duration}})
            .id;
    }

    // Returns the entries' track ids in stored order and also asserts that their positions run 0,
    // 1, 2 and so on without gaps.
    std::vector<qint64> entry_tracks(qint64 setlist_id)
    {
        std::vector<qint64> ids;
        qint64 expected_position = 0;
        const auto setlist = get_setlist(setlist_id);
        for (const auto& entry : setlist->tracks.get()) {
            EXPECT_EQ(entry.position, expected_position++);
            ids.push_back(entry.track_id);
        }
        return ids;
    }

    qint64 profile_id = 0;
};

} // namespace

// add_track_to_setlist returns the new entry's position, starting at 0. Removing position 1 drops
// B and closes the gap, while an out-of-range position changes nothing. set_tracks replaces all
// entries and allows repeats, and add appends at the end. An unknown setlist raises NotFoundError,
// and an unknown track is refused by the database, leaving the four entries in place.
TEST_F(SetlistTest, EntryOrderStaysDenseAfterRemoveAndReplace)
{
    const qint64 a = track("A"), b = track("B"), c = track("C"), d = track("D");
    const qint64 list = create_setlist(profile_id, QStringLiteral("Warm-up")).id;
    EXPECT_EQ(add_track_to_setlist(list, a), 0);
    for (qint64 t : {b, c, d})
        add_track_to_setlist(list, t);
    remove_track_from_setlist(list, 1);
    EXPECT_EQ(entry_tracks(list), (std::vector<qint64>{a, c, d}));
    remove_track_from_setlist(list, 7);
    EXPECT_EQ(entry_tracks(list), (std::vector<qint64>{a, c, d}));

    set_tracks(list, {d, b, d});
    EXPECT_EQ(entry_tracks(list), (std::vector<qint64>{d, b, d}));
    add_track_to_setlist(list, b);
    EXPECT_EQ(entry_tracks(list), (std::vector<qint64>{d, b, d, b}));

    EXPECT_THROW(set_tracks(999, {a}), platform::NotFoundError);
    EXPECT_THROW(add_track_to_setlist(list, 999), std::exception); // foreign key
    EXPECT_EQ(entry_tracks(list).size(), 4u);
}

// The average uses only bpm values above zero, and the total uses only durations above zero, with
// null skipped in both. In case 1: (120+125)/2 = 122.5, and the total is 180. In case 2:
// (120+121+121)/3 = 120.67, reported as 120.7. In case 3 nothing counts, so both are nullopt. The
// count is always the 3 entries.
TEST_F(SetlistTest, StatsSkipZeroBpmAndMissingDurations)
{
    const struct {
        std::vector<QVariant> bpm, duration;
        std::optional<double> avg;
        std::optional<qint64> total;
    } cases[] = {
        {{120, 0, 125}, {0, 180, QVariant()}, 122.5, 180},
        {{120, 121, 121}, {60, 60, 60}, 120.7, 180},
        {{QVariant(), QVariant(), QVariant()}, {QVariant(), 0, QVariant()}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const qint64 list = create_setlist(profile_id, QStringLiteral("Set")).id;
        for (std::size_t i = 0; i < c.bpm.size(); ++i)
            add_track_to_setlist(list, track("T", c.bpm[i], c.duration[i]));
        const SetlistStats stats = setlist_stats(*get_setlist(list));
        EXPECT_EQ(stats.count, 3);
        EXPECT_EQ(stats.avg_bpm, c.avg);
        EXPECT_EQ(stats.total_dur, c.total);
    }
}

// Null and 0 show a dash. Under an hour the text is m:ss, as in 754 = 12·60+34 giving "12:34".
// From an hour on it is h:mm:ss, as in 3725 = 3600+2·60+5 giving "1:02:05".
TEST_F(SetlistTest, DurationTexts)
{
    const std::pair<std::optional<qint64>, const char*> cases[] = {
        {std::nullopt, "–"}, {0, "–"}, {59, "0:59"}, {754, "12:34"}, {3600, "1:00:00"}, {3725, "1:02:05"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(format_duration(seconds), QString::fromUtf8(text));
}

// On create, year 0, bpm 0 and a null artist are stored as absent, yet an update stores bpm 0.0 as
// a value. A missing or null title, non-numeric bpm or year, and an unknown id all throw, and only
// the first track is stored.
TEST_F(SetlistTest, TrackFieldsZeroAndBadNumbers)
{
    const auto created = create_track(profile_id, {{QStringLiteral("title"), QStringLiteral("Strobe")},
                                                   {QStringLiteral("year"), 0},
                                                   {QStringLiteral("bpm"), 0.0},
                                                   {QStringLiteral("artist"), QString()}});
    EXPECT_FALSE(created.year);
    EXPECT_FALSE(created.bpm);
    EXPECT_FALSE(created.artist);
    const auto updated = update_track(created.id, {{QStringLiteral("bpm"), 0.0}});
    EXPECT_EQ(updated->bpm, std::optional<double>(0.0));

    EXPECT_THROW(create_track(profile_id, {{QStringLiteral("artist"), QStringLiteral("ohne Titel")}}),
                 platform::ValueError);
    EXPECT_THROW(create_track(profile_id, {{QStringLiteral("title"), QVariant()}}), platform::ValueError);
    EXPECT_THROW(create_track(profile_id, {{QStringLiteral("title"), QStringLiteral("X")},
                                           {QStringLiteral("bpm"), QStringLiteral("schnell")}}),
                 platform::ValueError);
    EXPECT_THROW(update_track(created.id, {{QStringLiteral("year"), QStringLiteral("neunzehn")}}),
                 platform::ValueError);
    EXPECT_THROW(update_track(999, {{QStringLiteral("bpm"), 120}}), platform::NotFoundError);
    EXPECT_EQ(get_all_tracks(profile_id).size(), 1u);
}

// A given title is converted to text without trimming, so the number 0 becomes "0".
TEST_F(SetlistTest, OnlyAMissingTitleIsRefused)
{
    // A title that is given is stored as given, even an empty text or a zero.
    EXPECT_EQ(create_track(profile_id, {{QStringLiteral("title"), QStringLiteral("")}}).title, QStringLiteral(""));
    EXPECT_EQ(create_track(profile_id, {{QStringLiteral("title"), 0}}).title, QStringLiteral("0"));
    EXPECT_EQ(create_track(profile_id, {{QStringLiteral("title"), QStringLiteral("  ")}}).title, QStringLiteral("  "));
    EXPECT_EQ(get_all_tracks(profile_id).size(), 3u);
}

// The list holds the profile's own tracks plus shared ones without a profile, but not foreign or
// soft-deleted ones. Tracks without an artist come first, by title. The search folds A to Z only,
// "_" matches any one character, and quote characters are plain text.
TEST_F(SetlistTest, SearchSharingAndSoftDelete)
{
    create_track(profile_id, {{QStringLiteral("title"), QStringLiteral("Müller Groove")},
                              {QStringLiteral("artist"), QStringLiteral("Zed")}});
    create_track(profile_id, {{QStringLiteral("title"), QStringLiteral("Deep One")},
                              {QStringLiteral("genre"), QStringLiteral("House")}});
    const qint64 gone = track("Old Tune", 128);
    db_session([&](Session& s) {
        models::Track shared;
        shared.title = QStringLiteral("Shared");
        s.insert(shared); // no profile: everyone's
        models::Track foreign;
        foreign.title = QStringLiteral("Foreign");
        foreign.profile_id = profile_id + 1;
        s.insert(foreign);
    });
    auto titles = [&](const QString& search) {
        QStringList out;
        for (const auto& t : get_all_tracks(profile_id, search))
            out << t.title;
        return out;
    };
    EXPECT_EQ(titles({}), (QStringList{QStringLiteral("Deep One"), QStringLiteral("Old Tune"), QStringLiteral("Shared"),
                                       QStringLiteral("Müller Groove")})); // no artist first, then by artist
    EXPECT_EQ(titles(QStringLiteral("house")), QStringList{QStringLiteral("Deep One")});
    EXPECT_TRUE(titles(QStringLiteral("MÜLLER")).isEmpty()); // only A–Z fold
    // "o_d" matches "Old Tune" and nothing else.
    EXPECT_EQ(titles(QStringLiteral("o_d")).size(), 1);      // _ is a wildcard
    EXPECT_EQ(titles(QStringLiteral("'; DROP TABLE tracks; --")).size(), 0);

    const qint64 list = create_setlist(profile_id, QStringLiteral("Set")).id;
    add_track_to_setlist(list, gone);
    soft_delete_track(gone);
    // An unknown id is ignored without throwing.
    soft_delete_track(999);
    EXPECT_FALSE(get_track(gone));
    EXPECT_EQ(titles({}).size(), 3);
    // The setlist still counts the entry of the soft-deleted track and uses its 128 bpm.
    EXPECT_EQ(setlist_stats(*get_setlist(list)).count, 1);
    EXPECT_EQ(setlist_stats(*get_setlist(list)).avg_bpm, std::optional<double>(128.0));
}

// The list holds the profile's own setlists and shared ones, newest created first, and never
// another profile's. Creating with gig id 0 and an empty note stores neither, and the gig relation
// still comes back loaded.
TEST_F(SetlistTest, SetlistsOfTheProfileAndSharedOnesNewestFirst)
{
    db_session([&](Session& s) {
        models::Setlist shared;
        shared.name = QStringLiteral("Alt");
        shared.created_at = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        s.insert(shared);
        models::Setlist foreign;
        foreign.name = QStringLiteral("Fremd");
        foreign.profile_id = profile_id + 1;
        s.insert(foreign);
    });
    const auto created = create_setlist(profile_id, QStringLiteral("Neu"), qint64(0), QString());
    EXPECT_FALSE(created.gig_id);
    EXPECT_FALSE(created.notes);
    EXPECT_TRUE(created.gig.is_loaded());
    const auto lists = get_all_setlists(profile_id);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].name, QStringLiteral("Neu"));
    EXPECT_EQ(lists[1].name, QStringLiteral("Alt"));

    // Here nullopt is the gig argument and the last argument sets the notes.
    const auto renamed = update_setlist(created.id, QStringLiteral("Peak Time"), std::nullopt, QStringLiteral("laut"));
    EXPECT_EQ(renamed.name, QStringLiteral("Peak Time"));
    EXPECT_EQ(renamed.notes, std::optional<QString>(QStringLiteral("laut")));
    EXPECT_THROW(update_setlist(999, QStringLiteral("x")), platform::NotFoundError);
    soft_delete_setlist(created.id);
    EXPECT_EQ(get_all_setlists(profile_id).size(), 1u);
    // Soft-deleted setlists leave the list, but get_setlist still finds them by id.
    EXPECT_TRUE(get_setlist(created.id)); // soft-deleted ones are still found by id
}

// The track table's search lists what LIKE '%text%' over title, artist and genre lists, in the
// table's order, however the tracks were written: the found tracks' texts, their order, their
// profile and their deletion changed after they were first searched, by the program's rules and
// by plain statements.
TEST_F(SetlistTest, TheTrackTableSearchListsWhatLikeFindsAfterEveryChange)
{
    // Inserts tracks straight through a session, outside the controller, with a null profile
    // meaning shared. A null artist or genre leaves that field unset.
    const auto add = [&](std::optional<qint64> profile, const char* title, const char* artist, const char* genre) {
        return db_session([&](Session& s) {
            models::Track t;
            t.profile_id = profile;
            t.title = QString::fromUtf8(title);
            if (artist)
                t.artist = QString::fromUtf8(artist);
            if (genre)
                t.genre = QString::fromUtf8(genre);
            s.insert(t);
            return t.id;
        });
    };
    const qint64 other = profile_id + 1;
    const qint64 haus = add(profile_id, "Haus am See", "Peter Fox", "Pop");
    add(profile_id, "HOUSE Nation", nullptr, "House");
    const qint64 glas = add(std::nullopt, "Glashaus", "Ärzte", nullptr);
    add(profile_id, "Öl \"Quote\" 100%", "ÖLMÜHLE", "Straße");
    const qint64 emoji = add(profile_id, "Noten 🎵🎶x", "Zed", "Pop");
    add(other, "Haus der Anderen", "Peter Fox", "House");
    add(profile_id, "Ha", "Hi", "Ho");
    const qint64 gone = add(profile_id, "Hausbar", "Peter Fox", "Pop");
    soft_delete_track(gone);

    // The texts cover empty text, prefixes, case, umlauts, quotes, "ß", emoji, "%" and "_" as LIKE
    // wildcards, a miss, and an artist name.
    const QStringList texts{QString(),
                            QStringLiteral("h"),
                            QStringLiteral("ha"),
                            QStringLiteral("hau"),
                            QStringLiteral("HAUS"),
                            QStringLiteral("aus a"),
                            QStringLiteral("house"),
                            QStringLiteral("ärz"),
                            QStringLiteral("ÄRZ"),
                            QStringLiteral("öl \""),
                            QStringLiteral("\"quote\""),
                            QStringLiteral("\""),
                            QStringLiteral("raße"),
                            QStringLiteral("🎵🎶"),
                            QStringLiteral("🎵🎶x"),
                            QStringLiteral("n 🎵"),
                            QStringLiteral("0%"),
                            QStringLiteral("h_u"),
                            QStringLiteral("xyz"),
                            QStringLiteral("peter fox")};
    // The reference query: own or shared tracks that are not deleted, LIKE over title, artist and
    // genre, ordered by artist, title and id. ?2 reuses the second bound value in all three
    // patterns.
    const auto like = [&](qint64 profile, const QString& text) {
        return db_session([&](Session& s) {
            std::vector<qint64> ids;
            for (const QVariantList& row :
                 s.rows(QStringLiteral("SELECT id FROM tracks WHERE (profile_id = ? OR profile_id IS NULL)"
                                       " AND deleted_at IS NULL AND (title LIKE '%' || ?2 || '%'"
                                       " OR artist LIKE '%' || ?2 || '%' OR genre LIKE '%' || ?2 || '%')"
                                       " ORDER BY artist, title, id"),
                        {profile, text}))
                ids.push_back(row[0].toLongLong());
            return ids;
        });
    };
    // Each text as the tracks were changed, then once the table prepared its searches (which
    // hold the texts for the profile), and for the other profile.
    const auto expect_like = [&](const char* step) {
        for (const QString& text : texts)
            EXPECT_EQ(get_track_ids(profile_id, text), like(profile_id, text)) << step << ": " << text.toStdString();
        // The loop repeats prepare_track_search until it returns true; the same texts are then
        // checked again for both profiles.
        while (!prepare_track_search(profile_id)) {
        }
        for (const QString& text : texts) {
            EXPECT_EQ(get_track_ids(profile_id, text), like(profile_id, text))
                << step << ", prepared: " << text.toStdString();
            EXPECT_EQ(get_track_ids(other, text), like(other, text)) << step << ", other: " << text.toStdString();
        }
    };
    expect_like("as written");
    // "hau" finds "Haus am See" and the shared "Glashaus", but not the deleted "Hausbar" or the
    // other profile's "Haus der Anderen".
    ASSERT_EQ(get_track_ids(profile_id, QStringLiteral("hau")).size(), 2u); // "Haus am See", "Glashaus"
    ASSERT_EQ(get_track_ids(profile_id, QStringLiteral("🎵🎶x")), std::vector<qint64>{emoji});

    update_track(haus, {{QStringLiteral("title"), QStringLiteral("Hütte am See")},
                        {QStringLiteral("artist"), QStringLiteral("Aaron")}});
    expect_like("a title and an artist edited");
    soft_delete_track(emoji);
    expect_like("a track deleted");
    // These statements bypass the controller, so the search has to reflect rows changed behind its
    // back: an undelete, a move to the other profile and genres set in bulk.
    db_session([&](Session& s) {
        s.exec(QStringLiteral("UPDATE tracks SET deleted_at = NULL WHERE id = ?"), {gone});
        s.exec(QStringLiteral("UPDATE tracks SET profile_id = ? WHERE id = ?"), {other, glas});
        s.exec(QStringLiteral("UPDATE tracks SET genre = 'Haus' WHERE genre IS NULL"));
    });
    expect_like("a track undeleted, one moved to the other profile, genres written by a statement");
    create_track(profile_id, {{QStringLiteral("title"), QStringLiteral("Neues Haus")}});
    db_session([&](Session& s) {
        // The row is removed for good, and a shared track is inserted by plain SQL with no
        // profile.
        s.exec(QStringLiteral("DELETE FROM tracks WHERE id = ?"), {gone});
        s.exec(QStringLiteral("INSERT INTO tracks (title, artist, created_at, updated_at)"
                              " VALUES ('Shared House', 'AAA', '2027-01-01', '2027-01-01')"));
    });
    expect_like("a track created, one removed for good, one inserted by a statement");
}
