#include "platform/owner_only.h"

#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace platform {

bool make_private_dir(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    // Created with its final mode: there is no moment at which others could enter it.
    QDir().mkdir(clean, OWNER_ONLY_DIR);
    return QFileInfo(clean).isDir();
}

void make_private_path(const QString& root, const QString& folder)
{
    QString path = QDir::cleanPath(root);
    const QString below = QDir(path).relativeFilePath(QDir::cleanPath(folder));
    for (const QString& part : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (QFileInfo(path).isDir())
            continue;
        errno = 0;
        QDir().mkdir(path, OWNER_ONLY_DIR);
        const int code = errno;
        if (!QFileInfo(path).isDir())
            throw FileError(FileError::Kind::CreateFolder, QDir::toNativeSeparators(path),
                            code != 0 ? QString::fromLocal8Bit(std::strerror(code)) : QStringLiteral("mkdir"));
    }
}

bool create_private_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OWNER_ONLY_FILE))
        return false;
    file.close();
    return true;
}

bool restrict_to_owner(const QString& path)
{
    return QFile::setPermissions(path, OWNER_ONLY_FILE);
}

} // namespace platform
