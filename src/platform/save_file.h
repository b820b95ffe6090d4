#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

/// Writes `bytes` to `path`, replacing an existing file. The bytes go to a temporary file beside
/// the target that is renamed only when complete, so a failed write leaves the old file (or no
/// file) in place. Throws std::runtime_error naming the path and the reason.
void save_file(const QString& path, const QByteArray& bytes);

} // namespace platform
