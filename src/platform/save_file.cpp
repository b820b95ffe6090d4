#include "platform/save_file.h"

#include "platform/errors.h"
#include "platform/owner_only.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <stdexcept>

#if !defined(Q_OS_WIN)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

[[noreturn]] void fail(QSaveFile& file, const QString& reason)
{
    file.cancelWriting();
    throw FileError(FileError::Kind::WriteFile, QDir::toNativeSeparators(file.fileName()), reason);
}

[[noreturn]] void fail(QSaveFile& file)
{
    fail(file, file.errorString());
}

} // namespace

void open_for_writing(QSaveFile& file, Access access)
{
    // Binary mode: the formats fix their own line ends (CR LF) on every system.
    if (!file.open(QIODevice::WriteOnly))
        fail(file);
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
