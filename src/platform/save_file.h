#pragma once

#include <QByteArray>
#include <QString>

class QSaveFile;

namespace platform {

/// Who may read a file that is written.
enum class Access {
    Usual,     ///< a new file gets the usual mode; a replaced file keeps its own
    OwnerOnly, ///< read and write for the owner alone (0600), also when a file is replaced
};

/// Writes `bytes` to `path`, replacing an existing file. The bytes go to a temporary file beside
/// the target that is renamed only when complete, so a failed write leaves the old file (or no
/// file) in place. Throws FileError (WriteFile) with the file system's reason.
void save_file(const QString& path, const QByteArray& bytes, Access access = Access::Usual);

/// Opens `file` for writing with `access`. Throws FileError (WriteFile) when that fails.
void open_for_writing(QSaveFile& file, Access access);

/// Writes `size` bytes into an open `file`. Throws FileError (WriteFile) when they are not taken.
void write_all(QSaveFile& file, const char* bytes, qint64 size);
void write_all(QSaveFile& file, const QByteArray& bytes);

/// Pushes the bytes still buffered to the file system, checks that it took them, and only then
/// renames the file into place. `QSaveFile::commit()` alone reports success for a small file
/// whose buffered bytes hit a full disk, leaving an empty file in place of the old one. On
/// failure the temporary file is dropped, the old file stays as it was, and FileError
/// (WriteFile) carries the file system's reason.
void commit_checked(QSaveFile& file);

/// Copies `source_path` to `target_path` with its content and modification time, replacing a
/// file there, through a temporary file as save_file does. Throws FileError (WriteFile) when
/// the copy cannot be written and FileError (ReadFile) when the source cannot be read.
void copy_file(const QString& source_path, const QString& target_path, Access access);

/// Gives the file `from` the name `to`, in one step that never replaces a file (or folder, or
/// link) at `to` and never copies: across file systems it fails. Throws FileError (WriteFile,
/// on `to`) with the system's reason: AlreadyExists, OtherDisk, or another.
void rename_without_replacing(const QString& from, const QString& to);

/// Whether the existing `first` and `second` (links followed) lie on one mount of one file
/// system, so that a rename can take a file from one to the other. A folder bind-mounted from
/// the same file system is another mount: a rename into it fails as one to another disk does.
bool same_mount(const QString& first, const QString& second);

/// Makes the names in `folder` durable (fsync of the folder): a file created, renamed or
/// removed there is found so after a power cut. A file system that cannot sync a folder counts
/// as done. Throws FileError (WriteFile) with the file system's reason when the sync fails.
void sync_folder(const QString& folder);

} // namespace platform
