/*
 * Asks the file system behind a path directly (GetDiskFreeSpaceExW on Windows, statvfs and access
 * elsewhere) for its free bytes, its read-only mount flag and whether this process may read and
 * write there.
 */
#include "platform/free_space.h"

#include <QFile>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <cerrno>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace platform {

std::optional<quint64> free_space(const QString& path)
{
#if defined(Q_OS_WIN)
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(reinterpret_cast<const wchar_t*>(path.utf16()), &available, nullptr, nullptr))
        return std::nullopt;
    return quint64(available.QuadPart);
#else
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // f_bavail counts the blocks left to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000.
    return quint64(info.f_bavail) * quint64(info.f_frsize);
#endif
}

bool on_read_only_file_system(const QString& path)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(path);
    return false; // a write-protected medium answers every write with its own error there
#else
    struct statvfs info {};
    return ::statvfs(QFile::encodeName(path).constData(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
#endif
}

std::optional<SystemReason> read_write_refusal(const QString& path)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(path);
    return std::nullopt; // the open itself says why there
#else
    // access() checks with the real user and group IDs. A missing path (ENOENT) counts as no
    // refusal, and any other errno is named by reason_from_errno.
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0 || errno == ENOENT)
        return std::nullopt;
    return reason_from_errno(errno);
#endif
}

} // namespace platform
