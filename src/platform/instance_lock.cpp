#include "platform/instance_lock.h"

#include <QDir>
#include <QFile>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

#if defined(Q_OS_WIN)

HANDLE native(qintptr handle) { return reinterpret_cast<HANDLE>(handle); }

bool lock_range(qintptr handle, DWORD flags)
{
    OVERLAPPED whole{};
    return LockFileEx(native(handle), flags, 0, MAXDWORD, MAXDWORD, &whole);
}

void unlock_range(qintptr handle)
{
    OVERLAPPED whole{};
    UnlockFileEx(native(handle), 0, MAXDWORD, MAXDWORD, &whole);
}

/// A folder cannot be locked on Windows; a file opened without FILE_SHARE_DELETE cannot be
/// deleted or renamed while it is open, so the lock file in the folder stands for it.
HANDLE open_guard(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("tarvello.lock"));
    return CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                       GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

#else

// A lock that waits is given up only when a signal breaks the wait: it is taken again.
bool lock_file(int fd, int operation)
{
    for (;;) {
        if (::flock(fd, operation) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

int open_folder(const QString& folder)
{
    // Close-on-exec: a program this one starts (the file opener, rclone) never holds the lock.
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

/// Whether `fd` is still the folder at `folder`: it may have been replaced between the open
/// and the lock.
bool is_at_path(int fd, const QString& folder)
{
    struct stat held {};
    struct stat at_path {};
    return ::fstat(fd, &held) == 0 && ::stat(QFile::encodeName(folder).constData(), &at_path) == 0 &&
           held.st_dev == at_path.st_dev && held.st_ino == at_path.st_ino;
}

/// Whether the lock held alone on `folder` keeps others out: a second open of the folder must
/// not get it. Some file systems answer every lock with success and lock nothing.
bool keeps_others_out(const QString& folder)
{
    const int other = open_folder(folder);
    if (other < 0)
        return false;
    const bool refused = ::flock(other, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(other);
    return refused;
}

#endif

} // namespace

InstanceLock::InstanceLock(const QString& folder)
{
#if defined(Q_OS_WIN)
    const HANDLE file = open_guard(folder);
    if (file == INVALID_HANDLE_VALUE)
        return; // no guard: the start goes on beside whatever runs
    _handle = reinterpret_cast<qintptr>(file);
    _alone = lock_range(_handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY);
    _holds = _alone || lock_range(_handle, 0);
#else
    // A folder replaced between the open and the lock is opened and locked again, a few times.
    for (int attempt = 0; attempt < 3 && !_holds; ++attempt) {
        const int fd = open_folder(folder);
        if (fd < 0)
            return; // no guard: the start goes on beside whatever runs
        const bool alone = lock_file(fd, LOCK_EX | LOCK_NB);
        const bool shared = !alone && errno == EWOULDBLOCK && lock_file(fd, LOCK_SH);
        if (!alone && !shared) {
            ::close(fd); // no locks on this file system ("No locks available")
            return;
        }
        if (!is_at_path(fd, folder)) {
            ::close(fd);
            continue;
        }
        _handle = fd;
        _holds = !alone || keeps_others_out(folder);
        _alone = alone && _holds;
    }
#endif
}

InstanceLock::~InstanceLock()
{
    if (_handle == -1)
        return;
#if defined(Q_OS_WIN)
    CloseHandle(native(_handle));
#else
    ::close(int(_handle));
#endif
}

void InstanceLock::share()
{
    if (!_alone)
        return;
#if defined(Q_OS_WIN)
    // A shared lock cannot overlap an exclusive one: a start that takes the lock alone between
    // the two finds no copy of this instance in flight yet.
    unlock_range(_handle);
    _holds = lock_range(_handle, 0);
#else
    // The system turns an exclusive hold into a shared one; a start that takes the lock alone
    // meanwhile finds no copy of this instance in flight yet.
    _holds = lock_file(int(_handle), LOCK_SH);
#endif
    _alone = false;
}

} // namespace platform
