#pragma once

// Copies into the attachment store that an interrupted process cannot leave without a record.
// A copy is written under a pending name beside its final name, carrying this program's mark;
// then its record, which names the final path, is stored; only then does the copy take its
// final name. The next start finishes or removes whatever a process killed at any of these
// moments left: a copy whose record was stored gets its name, one without a record goes.

#include "database/engine.h"

#include <QString>

#include <functional>

class QDir;

namespace attachment_store {

/// The pending name of the copy that is to become `final_path`, in the same folder.
QString pending_path(const QString& final_path);

/// Whether a record of a media file or a contact attachment names `path` (as given or in its
/// clean absolute form); the media record `except_gig_file_id` does not count.
bool stored_record_uses(database::Session& s, const QString& path, qint64 except_gig_file_id = 0);

/// Whether `name` in `folder` is taken by a copy, finished or still pending.
bool name_in_use(const QDir& folder, const QString& name);

/// Copies `source_path` under the pending name of `final_path`: owner-only, with the source's
/// content and modification time. Throws platform::FileError like platform::copy_file().
void copy_pending(const QString& source_path, const QString& final_path);

/// Gives the pending copy its final name, once its record is committed. Throws
/// platform::FileError when the rename fails; the next start then finishes it.
void give_final_name(const QString& final_path);

/// Removes the pending copy of `final_path`, whose record was not stored. Never throws.
void discard_pending(const QString& final_path) noexcept;

/// Start-up, once the database is open: a pending copy in the attachment store whose final path
/// a record names, and that is not there yet, gets its final name; any other pending copy that
/// no record names is removed. Nothing outside the store and no file a record names is touched,
/// and links are never followed.
void finish_pending_copies();

// Test seam -------------------------------------------------------------------------------------

/// Called with the name of each step of a copy: "copied" once the pending copy is complete,
/// "recorded" when its final name is about to be given (its record stored), "named" once it has
/// it. An empty function removes the hook.
void set_step_hook_for_tests(std::function<void(const QString& step)> hook);

} // namespace attachment_store
