#pragma once

// Tracks and setlists: the track database, setlists with their ordered entries, duration texts
// and setlist statistics.

#include "database/models.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace setlist_controller {

/// Tracks of the profile and the shared ones, not deleted, whose title, artist or genre contains
/// `search` (A–Z case-insensitive; % and _ act as wildcards), by artist, then title.
std::vector<models::Track> get_all_tracks(qint64 profile_id, const QString& search = {});
/// The ids of the tracks get_all_tracks() lists for the search, in its order (equal artist and
/// title by id): a table reads these first and the rows it shows by get_tracks_by_ids().
std::vector<qint64> get_track_ids(qint64 profile_id, const QString& search = {});
/// Reads a stretch of what the searches of one and two characters look in, held while the tracks
/// stay unchanged (until all is read, such a search walks every track's texts); true when all is
/// read. A table calls it while the window has nothing else to do, so that such a search after a
/// change of the tracks finds it read.
bool prepare_track_search(qint64 profile_id);
/// The tracks of these ids that are not deleted, in the order of the ids. One statement.
std::vector<models::Track> get_tracks_by_ids(const std::vector<qint64>& ids);
/// The track, or nothing when it does not exist or is soft-deleted.
std::optional<models::Track> get_track(qint64 track_id);
/// A new track of the profile; `title` is required (ValueError otherwise). Empty texts and
/// zero numbers are stored as no value. Non-numeric numbers raise ValueError.
models::Track create_track(qint64 profile_id, const QVariantMap& data);
/// Writes the keys present in `data` (a null value clears); NotFoundError for a missing id.
std::optional<models::Track> update_track(qint64 track_id, const QVariantMap& data);
void soft_delete_track(qint64 track_id);

/// Setlists of the profile and the shared ones, not deleted, newest first; gig and entries with
/// their tracks loaded.
std::vector<models::Setlist> get_all_setlists(qint64 profile_id);

/// What a row of the setlist list shows of a setlist.
struct SetlistRow {
    qint64 id = 0;
    QString name;
    qint64 entry_count = 0;
    QDate gig_date; ///< the linked gig's date; invalid without a gig or a date
};
/// The setlists get_all_setlists() lists, in its order, read as list rows alone: one statement,
/// without the entries and their tracks.
std::vector<SetlistRow> get_setlist_rows(qint64 profile_id);
std::optional<models::Setlist> get_setlist(qint64 setlist_id);
models::Setlist create_setlist(qint64 profile_id, const QString& name, std::optional<qint64> gig_id = std::nullopt,
                               const QString& notes = {});
/// Replaces name, gig and notes; NotFoundError for a missing id.
models::Setlist update_setlist(qint64 setlist_id, const QString& name, std::optional<qint64> gig_id = std::nullopt,
                               const QString& notes = {});
void soft_delete_setlist(qint64 setlist_id);

/// Replaces every entry by the ids in order (repeats allowed); NotFoundError for a missing setlist.
void set_tracks(qint64 setlist_id, const std::vector<qint64>& track_ids);
/// Appends an entry and returns its position.
qint64 add_track_to_setlist(qint64 setlist_id, qint64 track_id);
/// Removes the entry at `position` and renumbers the rest; nothing when there is none.
void remove_track_from_setlist(qint64 setlist_id, qint64 position);

/// "–" for none or 0, else m:ss below an hour and h:mm:ss from an hour on.
QString format_duration(std::optional<qint64> seconds);

struct SetlistStats {
    qint64 count = 0;
    std::optional<double> avg_bpm;   ///< mean of the BPM values set and not 0, one decimal
    std::optional<qint64> total_dur; ///< sum of the durations set and not 0, in seconds
};
/// Statistics of a setlist snapshot whose entries and tracks are loaded.
SetlistStats setlist_stats(const models::Setlist& setlist);

} // namespace setlist_controller
