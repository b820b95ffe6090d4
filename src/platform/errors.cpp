#include "platform/errors.h"

namespace platform {

ValueError::ValueError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString ValueError::message() const { return QString::fromUtf8(what()); }

DetachedError::DetachedError(const QString& relation)
    : std::logic_error(QStringLiteral("relation '%1' was not loaded in its unit of work").arg(relation).toStdString())
{
}

NotFoundError::NotFoundError(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace {

QString english_text(FileError::Kind kind, const QString& path, const QString& reason)
{
    switch (kind) {
    case FileError::Kind::ReadFile:
        return QStringLiteral("cannot read „%1“: %2").arg(path, reason);
    case FileError::Kind::WriteFile:
        return QStringLiteral("cannot write „%1“: %2").arg(path, reason);
    case FileError::Kind::CreateFolder:
        return QStringLiteral("cannot create the folder „%1“: %2").arg(path, reason);
    case FileError::Kind::WriteArchive:
        return QStringLiteral("cannot write archive %1: %2").arg(path, reason);
    case FileError::Kind::CopyDatabase:
        break;
    }
    return QStringLiteral("cannot create the database copy %1: %2").arg(path, reason);
}

// A plain pointer: constant-initialised, so a describer installed during static
// initialisation of another library is never overwritten afterwards.
FileErrorDescriber g_describer = nullptr;

} // namespace

FileError::FileError(Kind kind, const QString& path, const QString& reason)
    : std::runtime_error(english_text(kind, path, reason).toStdString()), _kind(kind), _path(path), _reason(reason)
{
}

void set_file_error_describer(FileErrorDescriber describer) { g_describer = describer; }

QString error_text(const std::exception& error)
{
    if (const auto* file_error = dynamic_cast<const FileError*>(&error); file_error && g_describer)
        return g_describer(*file_error);
    return QString::fromUtf8(error.what());
}

} // namespace platform
