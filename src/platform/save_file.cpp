#include "platform/save_file.h"

#include "platform/errors.h"
#include "platform/owner_only.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <stdexcept>
#include <utility>

#if !defined(Q_OS_WIN)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

[[noreturn]] void fail(QSaveFile& file, SystemReason reason)
{
    file.cancelWriting();
    throw FileError(FileError::Kind::WriteFile, QDir::toNativeSeparators(file.fileName()), std::move(reason));
}

[[noreturn]] void fail(QSaveFile& file, const QString& reason)
{
    fail(file, reason_from_text(reason));
}

[[noreturn]] void fail(QSaveFile& file)
{
    fail(file, file.errorString());
}

/// Why `path` cannot be opened for writing, read from what stands there rather than from the
/// toolkit's English words ("Filename refers to a directory", "Existing file … is not
/// writable"): a folder, or a file that this user may not write (its permissions, a read-only
/// file system). Anything else is recognised in `toolkit_text`.
SystemReason unwritable_target(const QString& path, const QString& toolkit_text)
{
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
    return reason_from_text(toolkit_text);
}

} // namespace

void open_for_writing(QSaveFile& file, Access access)
{
    // Binary mode: the formats fix their own line ends (CR LF) on every system.
    if (!file.open(QIODevice::WriteOnly))
        fail(file, unwritable_target(file.fileName(), file.errorString()));
    if (access == Access::OwnerOnly && !file.setPermissions(OWNER_ONLY_FILE))
        fail(file);
}

void write_all(QSaveFile& file, const char* bytes, qint64 size)
{
    if (file.write(bytes, size) != size)
        fail(file);
}

void write_all(QSaveFile& file, const QByteArray& bytes)
{
    write_all(file, bytes.constData(), bytes.size());
}

void commit_checked(QSaveFile& file)
{
    if (!file.flush() || file.error() != QFileDevice::NoError)
        fail(file);
    if (!file.commit())
        throw FileError(FileError::Kind::WriteFile, QDir::toNativeSeparators(file.fileName()), file.errorString());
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
    const auto read_error = [&](const auto& reason) {
        return FileError(FileError::Kind::ReadFile, QDir::toNativeSeparators(source_path), reason);
    };
    if (QFileInfo(source_path).isDir()) // Qt reports this as "Unknown error"
        throw read_error(reason_from_errno(EISDIR));
    QFile source(source_path);
    if (!source.open(QIODevice::ReadOnly))
        throw read_error(source.errorString());
    QSaveFile target(target_path);
    open_for_writing(target, access);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0) {
            target.cancelWriting();
            throw read_error(source.errorString());
        }
        if (n == 0)
            break;
        write_all(target, buffer.constData(), n);
    }
    // The modification time is set after the last byte is flushed, or the write would renew it.
    if (!target.flush() || target.error() != QFileDevice::NoError ||
        !target.setFileTime(source.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime))
        fail(target);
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

} // namespace platform
