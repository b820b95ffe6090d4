#include "platform/owner_only.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
