#include "platform/instance_lock.h"

#include "platform/errors.h"

#include <QDir>
#include <QFile>

#include <utility>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

[[noreturn]] void fail(const QString& path, SystemReason reason)
{
    throw FileError(FileError::Kind::WriteFile, QDir::toNativeSeparators(path), std::move(reason));
}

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

SystemReason last_reason() { return {SystemReason::Code::Other, qt_error_string(int(GetLastError()))}; }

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

#endif

} // namespace

InstanceLock::InstanceLock(const QString& path) : _path(path)
{
#if defined(Q_OS_WIN)
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                                    GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        fail(path, last_reason());
    _handle = reinterpret_cast<qintptr>(file);
    _alone = lock_range(_handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY);
    if (!_alone && !lock_range(_handle, 0)) {
        CloseHandle(file);
        fail(path, last_reason());
    }
#else
    // Close-on-exec: a program this one starts (the file opener, rclone) never holds the lock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(path, reason_from_errno(errno));
    _handle = fd;
    _alone = lock_file(fd, LOCK_EX | LOCK_NB);
    if (!_alone && (errno != EWOULDBLOCK || !lock_file(fd, LOCK_SH))) {
        const int error = errno;
        ::close(fd);
        fail(path, reason_from_errno(error));
    }
#endif
}

InstanceLock::~InstanceLock()
{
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
    if (!lock_range(_handle, 0))
        fail(_path, last_reason());
#else
    // The system turns an exclusive hold into a shared one; a start that takes the lock alone
    // meanwhile finds no copy of this instance in flight yet.
    if (!lock_file(int(_handle), LOCK_SH))
        fail(_path, reason_from_errno(errno));
#endif
    _alone = false;
}

} // namespace platform
