#include "platform/save_file.h"

#include <QSaveFile>

#include <stdexcept>

namespace platform {

void save_file(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Binary mode: the formats fix their own line ends (CR LF) on every system.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            (QStringLiteral("cannot write „") + path + QStringLiteral("“: ") + file.errorString()).toStdString());
}

} // namespace platform
