#pragma once

// Backups of the data folder: ZIP archives of the database and the attachments in the backups
// folder, optionally encrypted with a password (AES-256-GCM, key by PBKDF2-HMAC-SHA256), the
// backup history, restore, clean-up of old archives and the copy to a cloud remote with rclone.
// Every message is German in both languages.

#include "database/models.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace backup_service {

/// PBKDF2 rounds of the backup key.
inline constexpr int KDF_ITERATIONS = 600000;
inline constexpr int SALT_BYTES = 16;
inline constexpr int NONCE_BYTES = 12;
inline constexpr int TAG_BYTES = 16;

/// Makes an archive of the database (a consistent online copy, stored as "tarvello.db") and of
/// every file below the attachments folder in the backups folder, named from the local time,
/// and records it in the history. Encrypts when `encrypt` is true and `password` is not empty;
/// then only the ".zip.enc" file remains, and on any failure no plain archive is left behind.
/// Returns the path of the file written. Throws on any failure.
QString create_local_backup(bool encrypt = false, const QString& password = {});

/// Encrypts `src_path` into `src_path` + ".enc" (salt, nonce, ciphertext, tag) and returns that
/// path; the source stays. Throws std::runtime_error when a file cannot be read or written.
QString encrypt_file(const QString& src_path, const QString& password);

/// Decrypts `enc_path` beside it, under its name without the last suffix (replacing a file of
/// that name), and returns that path. Nothing is written unless the authentication tag matched.
/// Throws platform::ValueError "Falsches Passwort oder beschädigte Datei." when decryption fails.
QString decrypt_file(const QString& enc_path, const QString& password);

/// Replaces the database and the attachments by those of a plain or encrypted (".enc")
/// archive. The archive is decrypted and unpacked into a private work folder inside the data
/// folder, and nothing is replaced unless every entry name is sound and unique, the unpacked
/// size fits the free space, no entry overlaps another or yields more than it declares, and the
/// database passes SQLite's quick check and holds this program's tables. The live data is then
/// moved aside (with a state file in the work folder, written first) and put back when any
/// later step fails; a process killed half-way is rolled back by recover_unfinished_work() at
/// the next start. The archives of this program in the backups folder that the unpacked
/// database has no record of get their records there first (name, size, encrypted flag, the
/// creation time from the name), so the history goes on listing them. Closes every database
/// connection first. Throws platform::ValueError with a
/// German text for a missing or wrong password, a damaged file, a refused archive or database
/// or too little space; other errors of the archive or the file system propagate.
void restore_backup(const QString& backup_path, const QString& password = {});

/// Start-up, before the database is opened: rolls back a restore whose process ended before it
/// finished (the previous database with its -wal and -shm files and the previous attachments
/// are put back), and removes every work folder of a finished restore or a killed backup (plain
/// archives and database copies among them). Folders held by a running instance stay. Throws
/// std::runtime_error, naming where the previous data lies, when it cannot all be put back.
void recover_unfinished_work();

/// Copies `backup_path` to `remote` with `rclone copy` (the data folder's rclone.conf when it
/// exists), at most 120 seconds. Returns (success, rclone's output or a German message); marks
/// the history row of that path as copied on success. Never throws.
std::pair<bool, QString> sync_to_cloud(const QString& backup_path, const QString& remote);

/// The retention in days that a stored setting text stands for: a whole number of at least 1,
/// else the default of 30.
int retention_days(const QString& setting_text);

/// Deletes the plain archives ("tarvello_backup_*.zip") of the backups folder that are older
/// than `keep_days` days, and their history rows; encrypted archives stay. A `keep_days` below 1
/// counts as 30. Returns the names deleted.
QStringList cleanup_old_backups(int keep_days = 30);

/// The 50 newest history rows, newest first.
std::vector<models::BackupRecord> list_backups();

/// The newest history row, if any.
std::optional<models::BackupRecord> get_last_backup();

/// "–" for none or 0, else bytes ("1023 B"), kilobytes ("1.5 KB") or megabytes ("12.0 MB") with
/// one decimal, rounded half to even.
QString format_size(std::optional<qint64> size_bytes);

// Test seams ----------------------------------------------------------------------------------

/// Replaces the 120-second limit of the cloud copy (0 restores it).
void set_rclone_timeout_for_tests(int milliseconds);

/// Called with the name of each step once files are being put in place: in a backup
/// "archive_written" and "encrypted", in a restore "state_written", "database_moved_aside",
/// "database_placed", "attachments_moved_aside", "attachments_placed" and, once the state says
/// done, "finished". A hook that throws makes that step fail. An empty function removes the
/// hook.
void set_step_hook_for_tests(std::function<void(const QString& step)> hook);

} // namespace backup_service
