/*
 * Manages a profile's tracks and setlists: track listing and search, creation, update and soft
 * deletion, setlists with their gig and ordered entries, and two display helpers. Setlists are
 * read through load_setlists, which fetches entries, gigs and tracks with one statement per
 * relation and shares each gig or track among the entries that show it. get_track_ids picks one of
 * three search routes: the held listed order for an empty search, a trigram index for plain texts
 * it can search, or else the held texts or the WHERE clause that track_filter builds.
 * prepare_track_search reads the held texts in steps of kTrackTextsStretch rows.
 */
#include "controllers/setlist_controller.h"

#include "controllers/record_rules.h"
#include "database/engine.h"
#include "database/indexed_conditions.h"
#include "database/text_search.h"
#include "i18n.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/number_text.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace setlist_controller {

using database::db_session;
using database::Session;
using models::Setlist;
using models::SetlistTrack;
using models::Track;

namespace {

// These are the field names that create_track and update_track pass to orm::apply_fields.
// profile_id is not among them and is set by create_track itself.
const QStringList TRACK_FIELDS{QStringLiteral("title"),        QStringLiteral("artist"), QStringLiteral("genre"),
                               QStringLiteral("bpm"),          QStringLiteral("key"),    QStringLiteral("year"),
                               QStringLiteral("duration_sec"), QStringLiteral("notes"),  QStringLiteral("label")};

// Blank means no value, an empty string, or a non-string that converts to the number 0.
// QVariant(0) and QVariant(0.0) are blank, while the string "0" returns false at the string check.
// create_track skips blank fields, so a bpm of 0 leaves the Track's own default in place.
bool is_blank_value(const QVariant& v)
{
    if (orm::is_no_value(v))
        return true;
    if (v.metaType().id() == QMetaType::QString)
        return v.toString().isEmpty();
    bool numeric = false;
    const double d = v.toDouble(&numeric);
    return numeric && v.metaType().id() != QMetaType::QString && d == 0.0;
}

// The ids are sorted and deduplicated so the IN list names each id once, and an empty list runs no
// statement. Each row is moved into a shared_ptr so that many entries can point to one object. Ids
// with no row are simply absent from the map.
template <class Row> std::map<qint64, std::shared_ptr<const Row>> shared_by_id(Session& s, std::vector<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::map<qint64, std::shared_ptr<const Row>> by_id;
    if (ids.empty())
        return by_id;
    for (Row& row : s.select<Row>(QStringLiteral("WHERE id IN (%1)").arg(orm::id_list(ids))))
        by_id.emplace(row.id, std::make_shared<const Row>(std::move(row)));
    return by_id;
}

/// Loads the gig and the entries (ordered, each with its track) of every setlist: one statement
/// per relation, each gig and track held once for all entries that show it.
void load_setlists(Session& s, std::vector<Setlist>& setlists)
{
    // Returning early also keeps an empty setlist_ids from reaching the IN list.
    if (setlists.empty())
        return;
    std::vector<qint64> setlist_ids, gig_ids, track_ids;
    for (const Setlist& setlist : setlists) {
        setlist_ids.push_back(setlist.id);
        if (setlist.gig_id)
            gig_ids.push_back(*setlist.gig_id);
    }
    std::map<qint64, std::vector<SetlistTrack>> entries;
    // Ordering by setlist_id and then position means each setlist's vector is filled in position
    // order. track_ids may collect duplicates, which shared_by_id removes.
    for (SetlistTrack& entry : s.select<SetlistTrack>(
             QStringLiteral("WHERE setlist_id IN (%1) ORDER BY setlist_id, position").arg(orm::id_list(setlist_ids)))) {
        track_ids.push_back(entry.track_id);
        entries[entry.setlist_id].push_back(std::move(entry));
    }
    const auto gigs = shared_by_id<models::Gig>(s, gig_ids);
    const auto tracks = shared_by_id<Track>(s, track_ids);
    // Each gig is rewrapped as a shared optional<Gig>, the type the setlist's gig relation shares.
    // no_gig is one shared empty optional for setlists without gig_id or whose gig row is missing;
    // the gig select has no deleted_at condition, so deleted gigs are still attached.
    std::map<qint64, std::shared_ptr<const std::optional<models::Gig>>> setlist_gigs;
    for (const auto& [id, gig] : gigs)
        setlist_gigs.emplace(id, std::make_shared<const std::optional<models::Gig>>(*gig));
    const auto no_gig = std::make_shared<const std::optional<models::Gig>>();
    for (Setlist& setlist : setlists) {
        const auto gig = setlist.gig_id ? setlist_gigs.find(*setlist.gig_id) : setlist_gigs.end();
        setlist.gig.share(gig == setlist_gigs.end() ? no_gig : gig->second);
        // operator[] creates an empty vector for a setlist without entries, so it gets an empty
        // track list. An entry whose track row is missing keeps its track relation unshared, which
        // setlist_stats checks with is_loaded().
        std::vector<SetlistTrack>& own = entries[setlist.id];
        for (SetlistTrack& entry : own)
            if (const auto track = tracks.find(entry.track_id); track != tracks.end())
                entry.track.share(track->second);
        setlist.tracks = std::move(own);
    }
}

void load_setlist(Session& s, Setlist& setlist)
{
    // The setlist is moved into a one-element vector and back so that the batched loader serves a
    // single setlist. The argument is moved-from between those two steps.
    std::vector<Setlist> one{std::move(setlist)};
    load_setlists(s, one);
    setlist = std::move(one.front());
}

Setlist loaded_setlist(Session& s, qint64 setlist_id)
{
    auto setlist = s.get<Setlist>(setlist_id);
    // A missing id throws NotFoundError. The setlist's deleted_at is not consulted here.
    if (!setlist)
        throw platform::NotFoundError(i18n::_("setl_not_found", {{"nr", setlist_id}}));
    load_setlist(s, *setlist);
    return std::move(*setlist);
}

std::optional<qint64> stored_gig(std::optional<qint64> gig_id)
{
    // Both 0 and no value are stored as NULL.
    return gig_id && *gig_id != 0 ? gig_id : std::nullopt;
}

std::optional<QString> stored_notes(const QString& notes)
{
    return notes.isEmpty() ? std::nullopt : std::optional<QString>(notes);
}

// Reads the entries by position and writes only those that are off their index. For example,
// positions 0, 2, 3 left after a removal become 0, 1, 2 with two updates.
void renumber(Session& s, qint64 setlist_id)
{
    auto entries = s.select<SetlistTrack>(QStringLiteral("WHERE setlist_id = ? ORDER BY position"), {setlist_id});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].position == qint64(i))
            continue;
        entries[i].position = qint64(i);
        s.update(entries[i]);
    }
}

} // namespace

namespace {

/// The text that LIKE '%search%' finds, as it compares it: with its ASCII letters lower-cased (LIKE
/// folds those alone, as SQLite's lower() does); no value for a text holding LIKE's wildcards or a
/// zero character (where LIKE's pattern ends).
std::optional<QString> plain_search(const QString& search)
{
    // A search containing %, _ or a zero character gives no value and falls to the LIKE route.
    // Otherwise only A–Z are lowered, so "DJ Mix" becomes "dj mix" while "É" stays as it is.
    if (search.contains(QLatin1Char('%')) || search.contains(QLatin1Char('_')) || search.contains(QChar(0)))
        return std::nullopt;
    QString lowered = search;
    for (QChar& c : lowered)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() - u'A' + u'a');
    return lowered;
}

/// The index clause (empty for none), the WHERE clause and its values of the tracks a search lists.
/// A text without wildcards is looked for in the lowered texts that the index holds, not by LIKE
/// over every track's texts.
struct TrackFilter {
    QString index;
    QString where;
    QVariantList params;
};
TrackFilter track_filter(qint64 profile_id, const QString& search)
{
    // Every listing covers the profile's tracks and the unowned ones that are not deleted. An
    // empty search adds nothing more.
    TrackFilter filter{
        {}, QStringLiteral("WHERE (profile_id = ? OR profile_id IS NULL) AND deleted_at IS NULL"), {profile_id}};
    if (search.isEmpty())
        return filter;
    if (const auto plain = plain_search(search)) {
        // A plain search names the text index and one contains_any condition over the lowered text
        // columns, with the lowered search as its single value.
        filter.index = QStringLiteral("INDEXED BY ") + models::indexed::TRACK_TEXTS_INDEX;
        filter.where += QStringLiteral(" AND contains_any(?, %1)")
                            .arg(models::indexed::LOWERED_TRACK_TEXTS.join(QStringLiteral(", ")));
        filter.params << *plain;
        return filter;
    }
    // A search with wildcards is bound three times, once each for title, artist and genre. Its %
    // and _ act as LIKE wildcards.
    filter.where += QStringLiteral(" AND (title LIKE '%' || ? || '%' OR artist LIKE '%' || ? || '%'"
                                   " OR genre LIKE '%' || ? || '%')");
    filter.params << search << search << search;
    return filter;
}

} // namespace

std::vector<Track> get_all_tracks(qint64 profile_id, const QString& search)
{
    const TrackFilter filter = track_filter(profile_id, search);
    return db_session([&](Session& s) {
        return s.select<Track>(
            filter.index + QLatin1Char(' ') + filter.where + QStringLiteral(" ORDER BY artist, title"), filter.params);
    });
}

namespace {

std::vector<qint64> listed_track_ids(Session& s, const TrackFilter& filter)
{
    // id is the last sort key, so tracks with equal artist and title always come in the same
    // order. The index clause is placed before the WHERE clause.
    return s.ids(
        QStringLiteral("SELECT id FROM tracks %1 %2 ORDER BY artist, title, id").arg(filter.index, filter.where),
        filter.params);
}

/// The tracks that the table lists without a search (one profile's and those of none, not deleted),
/// held while the tracks are unchanged, so that a search orders its matches without reading them.
database::text_search::ListedOrder& track_order()
{
    // The static is built on first use and lives for the whole run. The lambda supplies the
    // unsearched listing of one profile's tracks.
    static database::text_search::ListedOrder order(QStringLiteral("tracks"), [](Session& s, qint64 profile_id) {
        return listed_track_ids(s, track_filter(profile_id, {}));
    });
    return order;
}

/// The texts the table's searches look in, held while the tracks are unchanged, for the texts no
/// trigram holds; read in the table's own order, which is the cheapest.
database::text_search::HeldTexts& track_texts()
{
    static database::text_search::HeldTexts texts(QStringLiteral("tracks"), [](qint64 profile_id) {
        const TrackFilter filter = track_filter(profile_id, {});
        // The listing ends in id > ? ORDER BY id LIMIT ?, so the texts can be read in pages
        // ordered by id, each starting after the last id read. NOT INDEXED makes SQLite read the
        // table itself in rowid order.
        return database::text_search::HeldTexts::Listing{
            QStringLiteral("SELECT id, title, artist, genre FROM tracks NOT INDEXED %1 AND id > ? ORDER BY id LIMIT ?")
                .arg(filter.where),
            filter.params};
    });
    return texts;
}

/// The rows of the tracks' texts read by one step of prepare_track_search(), short enough to
/// leave the window its frame.
constexpr int kTrackTextsStretch = 4096;

} // namespace

std::vector<qint64> get_track_ids(qint64 profile_id, const QString& search)
{
    // The plain form is computed before the empty check because both later routes need it.
    const std::optional<QString> plain = plain_search(search);
    if (search.isEmpty())
        return db_session([&](Session& s) { return track_order().all(s, profile_id); });
    if (plain && database::text_search::trigram_searchable(*plain))
        return db_session([&](Session& s) {
            const std::vector<qint64> found =
                database::text_search::trigram_rowids(s, models::indexed::TRACK_TRIGRAMS, *plain);
            // trigram_rowids gives the matching ids. among() then keeps those of the profile's
            // listed tracks and puts them in the listed order.
            return database::text_search::ids_of(track_order().among(s, profile_id, found));
        });
    return db_session([&](Session& s) {
        // Shorter texts in the held texts once they are read; until then, and for texts with
        // wildcards, every listed track's texts.
        if (plain)
            if (const auto found = track_texts().containing(s, profile_id, plain->toUtf8()))
                return database::text_search::ids_of(track_order().among(s, profile_id, *found));
        // When the held texts give no result, or the search has wildcards, the same filter as
        // get_all_tracks is run, returning ids only.
        return listed_track_ids(s, track_filter(profile_id, search));
    });
}

// Each call reads at most kTrackTextsStretch more rows of held texts. When read_more gives false,
// the result is false and prepare_search is skipped; otherwise the listed order is prepared and
// the result is true.
bool prepare_track_search(qint64 profile_id)
{
    return db_session([&](Session& s) {
        if (!track_texts().read_more(s, profile_id, kTrackTextsStretch))
            return false;
        track_order().prepare_search(s, profile_id);
        return true;
    });
}

std::vector<Track> get_tracks_by_ids(const std::vector<qint64>& ids)
{
    if (ids.empty())
        return {};
    // The query uses sorted, unique ids, but the result follows the caller's order and repeats.
    // For ids [5, 3, 5] with track 3 deleted, the result is track 5 twice.
    std::vector<qint64> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::map<qint64, Track> found;
    db_session([&](Session& s) {
        // By id alone, so that the ids are looked up; a condition on deleted_at would let the
        // planner walk the index of all live tracks instead.
        for (Track& t : s.select<Track>(QStringLiteral("WHERE id IN (%1)").arg(orm::id_list(sorted))))
            if (!t.deleted_at)
                found.emplace(t.id, std::move(t));
    });
    std::vector<Track> tracks;
    tracks.reserve(found.size());
    for (const qint64 id : ids)
        if (const auto it = found.find(id); it != found.end())
            tracks.push_back(it->second);
    return tracks;
}

std::optional<Track> get_track(qint64 track_id)
{
    return db_session([&](Session& s) -> std::optional<Track> {
        auto track = s.get<Track>(track_id);
        // A soft-deleted track is reported as no value, the same as a missing one.
        if (track && track->deleted_at)
            return std::nullopt;
        return track;
    });
}

namespace {

/// A duration below zero has no reading ("0:-5"): refused before the track is stored.
void check_track(const Track& track)
{
    // For example, -5 is refused with a ValueError, which keeps format_duration from seeing
    // negative values of stored tracks.
    if (track.duration_sec && *track.duration_sec < 0)
        throw platform::ValueError(
            QStringLiteral("duration_sec: a duration cannot be negative, not %1").arg(*track.duration_sec));
}

} // namespace

Track create_track(qint64 profile_id, const QVariantMap& data)
{
    const QString title_key = QStringLiteral("title");
    const auto title = data.constFind(title_key);
    // The title key must be present with a value, but an empty string passes and is stored as
    // given.
    if (title == data.constEnd() || orm::is_no_value(title.value()))
        throw platform::ValueError(QStringLiteral("A track needs a title"));
    // The title as given, even an empty text; the other fields only where a value is set.
    QVariantMap given{{title_key, title.value()}};
    for (auto it = data.constBegin(); it != data.constEnd(); ++it)
        if (it.key() != title_key && !is_blank_value(it.value()))
            given.insert(it.key(), it.value());
    Track track;
    orm::apply_fields(track, given, TRACK_FIELDS);
    check_track(track);
    // profile_id is set after apply_fields and comes only from the argument. The row is read back
    // after insert, so the result is the stored row.
    track.profile_id = profile_id;
    return db_session([&](Session& s) {
        s.insert(track);
        return *s.get<Track>(track.id);
    });
}

std::optional<Track> update_track(qint64 track_id, const QVariantMap& data)
{
    db_session([&](Session& s) {
        // A missing id throws NotFoundError. A soft-deleted track is still written, but get_track
        // then returns no value for it.
        auto track = s.get<Track>(track_id);
        if (!track)
            throw platform::NotFoundError(i18n::_("setl_track_not_found", {{"nr", track_id}}));
        // Unlike create_track, the data is applied as given, so blank values overwrite fields.
        // check_track runs before the write, so a negative duration throws before update is
        // called.
        orm::apply_fields(*track, data, TRACK_FIELDS);
        check_track(*track);
        s.update(*track);
    });
    return get_track(track_id);
}

void soft_delete_track(qint64 track_id)
{
    record_rules::soft_delete<Track>(track_id);
}

std::vector<Setlist> get_all_setlists(qint64 profile_id)
{
    return db_session([&](Session& s) {
        // The profile's setlists and the unowned ones that are not deleted, newest first, with the
        // larger id first on equal creation times.
        auto setlists = s.select<Setlist>(QStringLiteral("WHERE (profile_id = ? OR profile_id IS NULL) AND deleted_at "
                                                         "IS NULL ORDER BY created_at DESC, id DESC"),
                                          {profile_id});
        load_setlists(s, setlists);
        return setlists;
    });
}

// Gives the list rows without loading any entries: the entry count comes from a subquery, and the
// order is the same as get_all_setlists. gig_date stays unset when there is no gig_id or no gig
// row, through the LEFT JOIN.
std::vector<SetlistRow> get_setlist_rows(qint64 profile_id)
{
    return db_session([&](Session& s) {
        std::vector<SetlistRow> rows;
        // The gig is joined whether or not it is deleted, as the whole setlists load it by id.
        s.for_each_row(
            QStringLiteral(
                "SELECT setlists.id, setlists.name,"
                " (SELECT count(*) FROM setlist_tracks WHERE setlist_tracks.setlist_id = setlists.id),"
                " gigs.date FROM setlists LEFT JOIN gigs ON gigs.id = setlists.gig_id"
                " WHERE (setlists.profile_id = ? OR setlists.profile_id IS NULL) AND setlists.deleted_at IS NULL"
                " ORDER BY setlists.created_at DESC, setlists.id DESC"),
            {profile_id}, [&](sqlite3_stmt* row) {
                SetlistRow r;
                r.id = orm::detail::int_from_stmt(row, 0);
                r.name = orm::detail::text_from_stmt(row, 1);
                r.entry_count = orm::detail::int_from_stmt(row, 2);
                if (!orm::detail::is_null_cell(row, 3))
                    r.gig_date = orm::detail::date_from_stmt(row, 3);
                rows.push_back(std::move(r));
            });
        return rows;
    });
}

std::optional<Setlist> get_setlist(qint64 setlist_id)
{
    // Only existence is checked, so a soft-deleted setlist is returned and loaded too.
    return db_session([&](Session& s) -> std::optional<Setlist> {
        auto setlist = s.get<Setlist>(setlist_id);
        if (setlist)
            load_setlist(s, *setlist);
        return setlist;
    });
}

Setlist create_setlist(qint64 profile_id, const QString& name, std::optional<qint64> gig_id, const QString& notes)
{
    return db_session([&](Session& s) {
        Setlist setlist;
        setlist.profile_id = profile_id;
        setlist.name = name;
        setlist.gig_id = stored_gig(gig_id);
        setlist.notes = stored_notes(notes);
        s.insert(setlist);
        // Reading it back through loaded_setlist gives the caller its gig relation and an empty
        // entry list.
        return loaded_setlist(s, setlist.id);
    });
}

Setlist update_setlist(qint64 setlist_id, const QString& name, std::optional<qint64> gig_id, const QString& notes)
{
    return db_session([&](Session& s) {
        // Loading first throws NotFoundError for a missing id. The reload after the write makes
        // the gig relation follow the new gig_id.
        Setlist setlist = loaded_setlist(s, setlist_id);
        setlist.name = name;
        setlist.gig_id = stored_gig(gig_id);
        setlist.notes = stored_notes(notes);
        s.update(setlist);
        return loaded_setlist(s, setlist_id);
    });
}

void soft_delete_setlist(qint64 setlist_id)
{
    record_rules::soft_delete<Setlist>(setlist_id);
}

void set_tracks(qint64 setlist_id, const std::vector<qint64>& track_ids)
{
    db_session([&](Session& s) {
        // The existence check comes before the delete, so a missing setlist throws and keeps
        // nothing. The new entries get positions 0 to n-1 in the given order. Repeated track ids
        // each get their own entry, and an empty list clears the setlist.
        if (!s.get<Setlist>(setlist_id))
            throw platform::NotFoundError(i18n::_("setl_not_found", {{"nr", setlist_id}}));
        s.exec(QStringLiteral("DELETE FROM setlist_tracks WHERE setlist_id = ?"), {setlist_id});
        for (std::size_t i = 0; i < track_ids.size(); ++i) {
            SetlistTrack entry;
            entry.setlist_id = setlist_id;
            entry.track_id = track_ids[i];
            entry.position = qint64(i);
            s.insert(entry);
        }
    });
}

qint64 add_track_to_setlist(qint64 setlist_id, qint64 track_id)
{
    return db_session([&](Session& s) {
        SetlistTrack entry;
        entry.setlist_id = setlist_id;
        entry.track_id = track_id;
        // The position equals the current entry count, which appends at the end as long as
        // positions run 0 to count-1, as set_tracks and renumber keep them. For example, with 3
        // entries the new one gets 2 → 3.
        entry.position =
            s.scalar(QStringLiteral("SELECT count(*) FROM setlist_tracks WHERE setlist_id = ?"), {setlist_id})
                .toLongLong();
        s.insert(entry);
        return entry.position;
    });
}

void remove_track_from_setlist(qint64 setlist_id, qint64 position)
{
    db_session([&](Session& s) {
        // When two entries share a position, the one with the lowest id is removed. A position
        // with no entry changes nothing.
        auto entries = s.select<SetlistTrack>(
            QStringLiteral("WHERE setlist_id = ? AND position = ? ORDER BY id LIMIT 1"), {setlist_id, position});
        if (entries.empty())
            return;
        s.remove<SetlistTrack>(entries.front().id);
        // renumber closes the gap. For example, removing position 1 of 0, 1, 2, 3 leaves 0, 1, 2.
        renumber(s, setlist_id);
    });
}

QString format_duration(std::optional<qint64> seconds)
{
    // No value and 0 both show a dash. For example, 3725 gives 1 h, 2 min, 5 s and "1:02:05", and
    // 185 gives "3:05".
    if (!seconds || *seconds == 0)
        return QStringLiteral("–");
    const qint64 total = *seconds;
    const qint64 hours = total / 3600, minutes = total % 3600 / 60, secs = total % 60;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(two(minutes), two(secs));
    return QStringLiteral("%1:%2").arg(minutes).arg(two(secs));
}

SetlistStats setlist_stats(const Setlist& setlist)
{
    SetlistStats stats;
    double bpm_sum = 0;
    int bpm_count = 0;
    qint64 duration_sum = 0;
    bool any_duration = false;
    // Only entries whose track is loaded are counted, and a bpm or duration of 0 counts as
    // unknown. avg_bpm is rounded to one decimal through text, so 120, 125 and 128 give 373 / 3 =
    // 124.33 and then 124.3. total_dur stays unset when no duration is known.
    for (const SetlistTrack& entry : setlist.tracks.get()) {
        if (!entry.track.is_loaded())
            continue;
        const Track& track = entry.track.get();
        ++stats.count;
        if (track.bpm && *track.bpm != 0.0) {
            bpm_sum += *track.bpm;
            ++bpm_count;
        }
        if (track.duration_sec && *track.duration_sec != 0) {
            duration_sum += *track.duration_sec;
            any_duration = true;
        }
    }
    if (bpm_count > 0)
        stats.avg_bpm = platform::fixed_float_text(bpm_sum / bpm_count, 1).toDouble();
    if (any_duration)
        stats.total_dur = duration_sum;
    return stats;
}

} // namespace setlist_controller
