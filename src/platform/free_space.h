#pragma once

#include "platform/errors.h"

#include <QString>

#include <optional>

namespace platform {

/// The bytes an unprivileged writer may still put on the file system that holds `path` (an
/// existing file or folder), asked of that file system itself: this also answers where no mount
/// table lists it (a chroot, a minimal container). std::nullopt when the system does not tell.
std::optional<quint64> free_space(const QString& path);

/// Whether the file system that holds `path` (an existing file or folder) is mounted read-only;
/// false when the system does not tell.
bool on_read_only_file_system(const QString& path);

/// Why this process may not both read and write the existing `path`, as the system answers:
/// its permissions or its owner (NoPermission), a read-only file system (ReadOnly). std::nullopt
/// when it may, when nothing is there, or when the system does not tell.
std::optional<SystemReason> read_write_refusal(const QString& path);

} // namespace platform
