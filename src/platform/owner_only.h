#pragma once

// Files and folders that only their owner may read: the data folder, the database and
// everything a backup or a restore writes hold the user's private data.

#include <QFileDevice>
#include <QString>

namespace platform {

/// Read and write for the owner alone (0600).
inline constexpr QFileDevice::Permissions OWNER_ONLY_FILE =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

/// Read, write and enter for the owner alone (0700).
inline constexpr QFileDevice::Permissions OWNER_ONLY_DIR =
    OWNER_ONLY_FILE | QFileDevice::ExeOwner | QFileDevice::ExeUser;

/// Creates the folder `path` owner-only (0700), with any missing parents (which get the usual
/// permissions). An existing folder keeps its permissions. Throws FileError (CreateFolder) with
/// the file system's reason when `path` is not a folder afterwards.
void ensure_private_dir(const QString& path);

/// Creates `folder` with any missing parents, all with the usual permissions. Throws FileError
/// (CreateFolder) with the file system's reason when `folder` is not a folder afterwards.
void make_folder(const QString& folder);

/// Creates `folder` and every missing folder between it and `root` (which exists) owner-only
/// (0700); existing levels keep their permissions. Throws FileError (CreateFolder) when `folder`
/// is not a folder afterwards.
void make_private_path(const QString& root, const QString& folder);

/// Creates the file `path` empty and owner-only (0600). Returns false when a file of that name
/// exists already or it cannot be created.
bool create_private_file(const QString& path);

/// Narrows an existing file to owner-only (0600). Returns false when that fails.
bool restrict_to_owner(const QString& path);

} // namespace platform
