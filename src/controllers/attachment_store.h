#pragma once

// Copies into the attachment store that an interrupted process cannot leave without a record.
// A copy is written under its final name into the store's own folder for copies in flight
// (PENDING_FOLDER, laid out like the store), and that folder is synced; then its record, which
// names the final path, is stored; only then is the copy renamed to its final path, and the
// final folder synced. The pending folder holds nothing else: no record names a file in it, and
// the program adds no file there, so nothing of the user's can be taken for a copy in flight.
// A start that runs alone on the data folder finishes or removes what a process killed at any of
// these moments left: a copy whose record was stored gets its name, one without a record goes.
// While another instance runs, its copies in flight are left alone.

#include "database/engine.h"

#include <QString>

#include <functional>

class QDir;

namespace attachment_store {

/// The folder of copies in flight, directly inside the attachment store. Its name is no name a
/// record gives: contact attachments and media files lie in "contacts" and "gig_files".
inline const QString PENDING_FOLDER = QStringLiteral(".pending");

/// The form in which stored paths are compared: absolute, without "." and ".." steps or
/// doubled separators.
QString clean_path(const QString& path);

/// Where the copy that is to become `final_path` (a path inside the store) is written: the same
/// path below the pending folder, so its name is the final name.
QString pending_path(const QString& final_path);

/// Whether a record of a media file or a contact attachment names `path`, both compared clean;
/// the media record `except_gig_file_id` does not count.
bool stored_record_uses(database::Session& s, const QString& path, qint64 except_gig_file_id = 0);

/// Whether `name` in `folder` is taken by a copy, finished or still in flight.
bool name_in_use(const QDir& folder, const QString& name);

/// Creates `folder` inside the data folder with its missing parents, owner-only, and makes the
/// new folders durable. Throws platform::FileError (CreateFolder, WriteFile).
void make_folder(const QString& folder);

/// Copies `source_path`, which must be a regular file, to the pending path of `final_path`:
/// owner-only, with the source's content and modification time, synced together with its
/// folder, so that a record may name it. The final folder is made too. Throws
/// platform::FileError: ReadFile for a source that cannot be read or is no regular file (a
/// FIFO, a device; never waited on), StoreCopy, naming the source, for anything that fails in
/// the store; platform::ValueError naming the final folder when it lies on another file system
/// or another mount than the pending folder (a rename could not give the copy its name there).
void copy_pending(const QString& source_path, const QString& final_path);

/// Gives the pending copy of `source_path` its final name, once its record is committed, and
/// syncs the final folder. Never replaces a file at `final_path` and never copies. When the
/// rename fails, `remove_record` takes the record out again and the pending copy goes before
/// platform::FileError (StoreCopy, naming the source) is thrown: left to the next start, a file
/// that took the final name meanwhile would become that record's file. A final folder that has
/// become another disk or mount since the copy gives platform::ValueError naming the folder.
void give_final_name(const QString& source_path, const QString& final_path, const std::function<void()>& remove_record);

/// Removes the pending copy of `final_path`, whose record was not stored. Never throws.
void discard_pending(const QString& final_path) noexcept;

/// Start-up, once the database is open, while the start holds the running-instance lock alone
/// (platform::InstanceLock): a copy in the pending folder whose final path a record names, and
/// that is not there yet, gets its final name; any other file in the pending folder goes. A
/// store not yet walked in this form (written by an earlier version, or restored from its
/// archive) is searched once for that version's interrupted copies beside the final files,
/// hidden files named ".tarvello-pending-" + the final name: one whose final path a record
/// names and that is not there yet gets its final name; every other such file stays, since a
/// user's own file may carry that name. Nothing outside the store and no file a record names
/// is touched, and links are never followed.
void finish_pending_copies();

// Test seam -------------------------------------------------------------------------------------

/// Called with the name of each step of a copy: "copied" once the pending copy is complete,
/// "recorded" when its final name is about to be given (its record stored), "named" once it has
/// it. An empty function removes the hook.
void set_step_hook_for_tests(std::function<void(const QString& step)> hook);

} // namespace attachment_store
