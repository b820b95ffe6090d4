#include "platform/owner_only.h"

#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>

namespace platform {

namespace {

/// Creates the one folder `path`, whose parent exists, with `permissions` (none: the usual
/// ones). Created with its final mode: there is no moment at which others could enter it.
/// Throws FileError (CreateFolder) with the reason when `path` is not a folder afterwards.
void make_level(const QString& path, std::optional<QFileDevice::Permissions> permissions)
{
    if (QFileInfo(path).isDir())
        return;
    errno = 0;
    if (permissions)
        QDir().mkdir(path, *permissions);
    else
        QDir().mkdir(path);
    const int code = errno;
    const QFileInfo made(path);
    if (made.isDir())
        return;
    // A file of that name answers EEXIST, which would read as if the folder were there.
    const int cause = made.exists() || code == EEXIST ? ENOTDIR : code;
    throw FileError(FileError::Kind::CreateFolder, QDir::toNativeSeparators(path),
                    cause != 0 ? reason_from_errno(cause) : SystemReason{});
}

/// The levels of `folder` that are not folders yet, outermost first.
QStringList missing_levels(const QString& folder)
{
    QStringList levels;
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo(path).isDir()) {
        levels.prepend(path);
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            break;
        path = parent;
    }
    return levels;
}

} // namespace

void ensure_private_dir(const QString& path)
{
    const QStringList levels = missing_levels(path);
    for (const QString& level : levels)
        make_level(level, level == levels.last() ? std::optional(OWNER_ONLY_DIR) : std::nullopt);
}

void make_folder(const QString& folder)
{
    for (const QString& level : missing_levels(folder))
        make_level(level, std::nullopt);
}

void make_private_path(const QString& root, const QString& folder)
{
    QString path = QDir::cleanPath(root);
    const QString below = QDir(path).relativeFilePath(QDir::cleanPath(folder));
    for (const QString& part : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        make_level(path, OWNER_ONLY_DIR);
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
