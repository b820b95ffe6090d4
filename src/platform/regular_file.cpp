#include "platform/regular_file.h"

#include "platform/errors.h"

#include <QFileInfo>

#if !defined(Q_OS_WIN)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

[[noreturn]] void refuse(const QString& path, SystemReason::Code code, const char* text)
{
    throw FileError(FileError::Kind::ReadFile, path, SystemReason{code, QString::fromLatin1(text)});
}

#if !defined(Q_OS_WIN)
/// Refuses `path` when `mode` is anything but a regular file's.
void refuse_unless_regular(const QString& path, mode_t mode)
{
    if (S_ISREG(mode))
        return;
    if (S_ISDIR(mode))
        refuse(path, SystemReason::Code::IsFolder, "Is a directory");
    refuse(path, SystemReason::Code::NotAFile, "not a regular file");
}
#endif

} // namespace

void open_regular_file(QFile& file, const QString& path)
{
#if defined(Q_OS_WIN)
    const QFileInfo info(path);
    if (info.isDir())
        refuse(path, SystemReason::Code::IsFolder, "Is a directory");
    if (info.exists() && !info.isFile())
        refuse(path, SystemReason::Code::NotAFile, "not a regular file");
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(FileError::Kind::ReadFile, path, file.errorString());
#else
    // The kind is read before the open, since some kinds cannot be opened at all: a socket's
    // open fails ("No such device or address"), which says nothing true about it.
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::stat(native.constData(), &status) == 0)
        refuse_unless_regular(path, status.st_mode);
    // O_NONBLOCK: the open of a FIFO returns at once instead of waiting for a writer. The kind
    // is read again on the handle, in case another file took the name meanwhile.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw FileError(FileError::Kind::ReadFile, path, reason_from_errno(errno));
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        throw FileError(FileError::Kind::ReadFile, path, reason_from_errno(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        refuse_unless_regular(path, status.st_mode);
    }
    // A regular file reads as it would have without the flag; it is dropped all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    errno = 0;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const int error = errno;
        ::close(fd);
        throw FileError(FileError::Kind::ReadFile, path, reason_from_file_device(file, error));
    }
#endif
}

} // namespace platform
