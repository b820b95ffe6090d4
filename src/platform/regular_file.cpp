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
    // O_NONBLOCK: the open of a FIFO returns at once instead of waiting for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw FileError(FileError::Kind::ReadFile, path, reason_from_errno(errno));
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        throw FileError(FileError::Kind::ReadFile, path, reason_from_errno(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        if (S_ISDIR(status.st_mode))
            refuse(path, SystemReason::Code::IsFolder, "Is a directory");
        refuse(path, SystemReason::Code::NotAFile, "not a regular file");
    }
    // A regular file reads as it would have without the flag; it is dropped all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(FileError::Kind::ReadFile, path, file.errorString());
    }
#endif
}

} // namespace platform
