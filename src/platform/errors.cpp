#include "platform/errors.h"

namespace platform {

ValueError::ValueError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString ValueError::message() const { return QString::fromUtf8(what()); }

DetachedError::DetachedError(const QString& relation)
    : std::logic_error(QStringLiteral("relation '%1' was not loaded in its unit of work").arg(relation).toStdString())
{
}

NotFoundError::NotFoundError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString error_text(const std::exception& error) { return QString::fromUtf8(error.what()); }

} // namespace platform
