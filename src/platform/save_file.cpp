#include "platform/save_file.h"

#include "platform/errors.h"
#include "platform/owner_only.h"
#include "platform/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <utility>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

[[noreturn]] void fail(QSaveFile& file, SystemReason reason)
{
    file.cancelWriting();
    throw FileError(FileError::Kind::WriteFile, QDir::toNativeSeparators(file.fileName()), std::move(reason));
}

[[noreturn]] void fail(QSaveFile& file, int error_number)
{
    fail(file, reason_from_file_device(file, error_number));
}

/// Why `path` cannot be opened for writing, read from what stands there rather than from the
/// toolkit's words ("Filename refers to a directory", "Existing file … is not writable"): a
/// folder, or a file that this user may not write (its permissions, a read-only file system).
/// Anything else by the system's error number of the failed open.
SystemReason unwritable_target(const QSaveFile& file, int error_number)
{
    const QString path = file.fileName();
    const QFileInfo target(path);
    if (target.isDir())
        return reason_from_errno(EISDIR);
    if (target.exists() && !target.isWritable()) {
#if !defined(Q_OS_WIN)
        // The system's own answer tells a read-only file system from a file without permission.
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
            return reason_from_errno(errno);
#endif
        return reason_from_errno(EACCES);
    }
    return reason_from_file_device(file, error_number);
}

} // namespace

void open_for_writing(QSaveFile& file, Access access)
{
    // Binary mode: the formats fix their own line ends (CR LF) on every system.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int error = errno;
        fail(file, unwritable_target(file, error));
    }
    errno = 0;
    if (access == Access::OwnerOnly && !file.setPermissions(OWNER_ONLY_FILE))
        fail(file, errno);
}

void write_all(QSaveFile& file, const char* bytes, qint64 size)
{
    errno = 0;
    if (file.write(bytes, size) != size)
        fail(file, errno);
}

void write_all(QSaveFile& file, const QByteArray& bytes)
{
    write_all(file, bytes.constData(), bytes.size());
}

void commit_checked(QSaveFile& file)
{
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError)
        fail(file, errno);
    errno = 0;
    if (!file.commit()) {
        const int error = errno;
        throw FileError(FileError::Kind::WriteFile, QDir::toNativeSeparators(file.fileName()),
                        reason_from_file_device(file, error));
    }
}

void save_file(const QString& path, const QByteArray& bytes, Access access)
{
    QSaveFile file(path);
    open_for_writing(file, access);
    write_all(file, bytes);
    commit_checked(file);
}

void copy_file(const QString& source_path, const QString& target_path, Access access)
{
    // Only a regular file is copied, and opening it never waits: a FIFO's open would wait for a
    // writer for ever, a device such as /dev/zero never ends.
    QFile source;
    open_regular_file(source, QDir::toNativeSeparators(source_path));
    QSaveFile target(target_path);
    open_for_writing(target, access);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        errno = 0;
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0) {
            const int error = errno;
            target.cancelWriting();
            throw FileError(FileError::Kind::ReadFile, QDir::toNativeSeparators(source_path),
                            reason_from_file_device(source, error));
        }
        if (n == 0)
            break;
        write_all(target, buffer.constData(), n);
    }
    // The modification time is set after the last byte is flushed, or the write would renew it.
    errno = 0;
    if (!target.flush() || target.error() != QFileDevice::NoError ||
        !target.setFileTime(source.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime))
        fail(target, errno);
    commit_checked(target);
}

void sync_folder(const QString& folder)
{
#if !defined(Q_OS_WIN) // Windows keeps a folder's names with the files' own metadata
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fsync(fd) != 0)
            error = errno;
        ::close(fd);
    }
    // EINVAL: a file system that has no sync for folders.
    if (error != 0 && error != EINVAL)
        throw FileError(FileError::Kind::WriteFile, QDir::toNativeSeparators(folder), reason_from_errno(error));
#else
    Q_UNUSED(folder);
#endif
}

namespace {

[[noreturn]] void fail_rename(const QString& to, SystemReason reason)
{
    throw FileError(FileError::Kind::WriteFile, QDir::toNativeSeparators(to), std::move(reason));
}

[[noreturn]] void fail_rename(const QString& to, int error_number)
{
    fail_rename(to, reason_from_errno(error_number));
}

} // namespace

void rename_without_replacing(const QString& from, const QString& to)
{
#if defined(Q_OS_WIN)
    // Neither MOVEFILE_REPLACE_EXISTING nor MOVEFILE_COPY_ALLOWED: a file there stays, and a move
    // to another drive fails.
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                     reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()), 0)) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            fail_rename(to, EEXIST);
        if (error == ERROR_NOT_SAME_DEVICE)
            fail_rename(to, EXDEV);
        fail_rename(to, reason_from_text(qt_error_string(int(error))));
    }
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#if defined(Q_OS_LINUX)
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        fail_rename(to, errno);
#elif defined(Q_OS_MACOS)
    if (::renamex_np(source.constData(), target.constData(), RENAME_EXCL) == 0)
        return;
    if (errno != ENOTSUP)
        fail_rename(to, errno);
#endif
    // A file system without a rename that refuses to replace: a second name, then the first
    // goes. link() never replaces a file either, and never crosses file systems.
    if (::link(source.constData(), target.constData()) != 0)
        fail_rename(to, errno);
    if (::unlink(source.constData()) != 0) {
        const int error = errno;
        ::unlink(target.constData());
        fail_rename(to, error);
    }
#endif
}

#if defined(Q_OS_LINUX)
namespace {

/// The mount that `path` lies on; none where the system does not say (a kernel before 5.8).
std::optional<quint64> mount_id(const QByteArray& path)
{
    struct statx status {};
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_MNT_ID, &status) != 0 || !(status.stx_mask & STATX_MNT_ID))
        return std::nullopt;
    return status.stx_mnt_id;
}

} // namespace
#endif

bool same_mount(const QString& first, const QString& second)
{
#if defined(Q_OS_WIN)
    return QFileInfo(first).absoluteFilePath().left(3).compare(QFileInfo(second).absoluteFilePath().left(3),
                                                               Qt::CaseInsensitive) == 0;
#else
    const QByteArray a_path = QFile::encodeName(first);
    const QByteArray b_path = QFile::encodeName(second);
    struct stat a {};
    struct stat b {};
    if (::stat(a_path.constData(), &a) != 0 || ::stat(b_path.constData(), &b) != 0 || a.st_dev != b.st_dev)
        return false;
#if defined(Q_OS_LINUX)
    // A folder bind-mounted from the same file system has the same device, but a rename into it
    // fails as one to another disk does.
    const std::optional<quint64> a_mount = mount_id(a_path);
    const std::optional<quint64> b_mount = mount_id(b_path);
    if (a_mount && b_mount)
        return *a_mount == *b_mount;
#endif
    return true;
#endif
}

} // namespace platform
