/*
 * Defines the program's exceptions and sorts system failures into SystemReason codes. Each
 * reason_from_* function turns one source of failure into a code plus the text to show: an errno,
 * a message text, a QFileDevice, a std::error_code or an SQLite result. NAMED_CAUSES serves as the
 * one table of numbers and wordings for all of them. FileError classifies a plain reason string
 * this way. error_text() lets an installed describer word a FileError, while every other exception
 * shows its what().
 */
#include "platform/errors.h"

#include <sqlite3.h>

#include <QFileDevice>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

// Stored as UTF-8 in what(), and message() decodes it back, so non-ASCII text survives the round
// trip.
ValueError::ValueError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString ValueError::message() const { return QString::fromUtf8(what()); }

DetachedError::DetachedError(const QString& relation)
    : std::logic_error(QStringLiteral("relation '%1' was not loaded in its unit of work").arg(relation).toStdString())
{
}

NotFoundError::NotFoundError(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace {

using Code = SystemReason::Code;

/// The causes that have names, with the error numbers behind them and the wordings in which
/// the systems and Qt say them (glibc and macOS strerror, Qt's own, Windows' FormatMessage).
struct NamedCause {
    Code code;
    std::initializer_list<int> numbers;
    std::initializer_list<const char*> wordings;
};

// reason_from_errno and reason_from_text walk this table in order and stop at the first match.
const NamedCause NAMED_CAUSES[] = {
    {Code::NoSpace, {ENOSPC}, {"No space left on device", "There is not enough space on the disk."}},
    {Code::NoPermission,
     {EACCES, EPERM},
     {"Permission denied", "Operation not permitted", "Access is denied."}},
    {Code::ReadOnly, {EROFS}, {"Read-only file system", "The media is write protected."}},
    {Code::NameTooLong, {ENAMETOOLONG}, {"File name too long", "The filename or extension is too long."}},
    {Code::NotFound,
     {ENOENT},
     {"No such file or directory", "The system cannot find the file specified.",
      "The system cannot find the path specified."}},
    {Code::IsFolder, {EISDIR}, {"Is a directory"}},
    {Code::NotAFolder, {ENOTDIR}, {"Not a directory", "The directory name is invalid."}},
    {Code::AlreadyExists,
     {EEXIST},
     {"File exists", "The file exists.", "Cannot create a file when that file already exists."}},
    {Code::OtherDisk,
     {EXDEV},
     {"Invalid cross-device link", "The system cannot move the file to a different disk drive."}},
#ifdef EDQUOT
    {Code::QuotaExceeded, {EDQUOT}, {"Disk quota exceeded", "Disc quota exceeded"}},
#endif
};

// strerror answers in the wording of the current C locale, which may differ from the English
// entries above.
QString system_wording(int error_number) { return QString::fromLocal8Bit(std::strerror(error_number)); }

// Every kind but CopyDatabase has its own wording; CopyDatabase breaks out to the last return,
// which also serves any value outside the enumeration.
QString english_text(FileError::Kind kind, const QString& path, const QString& reason)
{
    switch (kind) {
    case FileError::Kind::ReadFile:
        return QStringLiteral("cannot read „%1“: %2").arg(path, reason);
    case FileError::Kind::WriteFile:
        return QStringLiteral("cannot write „%1“: %2").arg(path, reason);
    case FileError::Kind::CreateFolder:
        return QStringLiteral("cannot create the folder „%1“: %2").arg(path, reason);
    case FileError::Kind::ReadArchive:
        return QStringLiteral("cannot read archive %1: %2").arg(path, reason);
    case FileError::Kind::WriteArchive:
        return QStringLiteral("cannot write archive %1: %2").arg(path, reason);
    case FileError::Kind::StoreCopy:
        return QStringLiteral("cannot copy „%1“ into the data folder: %2").arg(path, reason);
    case FileError::Kind::CopyDatabase:
        break;
    }
    return QStringLiteral("cannot create the database copy %1: %2").arg(path, reason);
}

// A plain pointer: constant-initialised, so a describer installed during static
// initialisation of another library is never overwritten afterwards.
FileErrorDescriber g_describer = nullptr;

} // namespace

SystemReason reason_from_errno(int error_number)
{
    for (const NamedCause& cause : NAMED_CAUSES)
        for (int number : cause.numbers)
            if (number == error_number)
                return {cause.code, system_wording(error_number)};
    // An unknown number still keeps the system's wording, under the code Other.
    return {Code::Other, system_wording(error_number)};
}

// Matches by the ending, because messages carry a prefix: "cannot open x: No space left on device"
// is NoSpace. The local strerror wordings are tried before the fixed ones, and the untrimmed input
// is returned as the text.
SystemReason reason_from_text(const QString& system_text)
{
    const QString text = system_text.trimmed();
    for (const NamedCause& cause : NAMED_CAUSES) {
        for (int number : cause.numbers)
            if (text.endsWith(system_wording(number)))
                return {cause.code, system_text};
        for (const char* wording : cause.wordings)
            if (text.endsWith(QLatin1String(wording)))
                return {cause.code, system_text};
    }
    return {Code::Other, system_text};
}

SystemReason reason_from_file_device(const QFileDevice& file, int error_number)
{
    // A nonzero errno wins over Qt's text, which can only be matched by wording.
    if (error_number != 0)
        return reason_from_errno(error_number);
    return reason_from_text(file.errorString());
}

SystemReason reason_from_error_code(const std::error_code& error)
{
    // default_error_condition maps platform codes that stand for errno values into the generic
    // category, where the table applies; anything else is Other with the code's own message.
    const std::error_condition condition = error.default_error_condition();
    if (condition.category() == std::generic_category())
        return reason_from_errno(condition.value());
    return {Code::Other, QString::fromLocal8Bit(error.message())};
}

SystemReason reason_from_sqlite(int result_code, const QString& message, int system_errno)
{
    // The mask reduces an extended code to its primary one: SQLITE_IOERR_WRITE (778) becomes
    // SQLITE_IOERR (10).
    switch (result_code & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        // For I/O and open failures the errno names the cause more precisely than SQLite does; it
        // is used only when it names one, and SQLite's message stays the text.
        if (system_errno != 0) {
            const Code code = reason_from_errno(system_errno).code;
            if (code != Code::Other)
                return {code, message};
        }
        break;
    case SQLITE_FULL:
        return {Code::NoSpace, message};
    case SQLITE_READONLY:
        return {Code::ReadOnly, message};
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return {Code::NoPermission, message};
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return {Code::DamagedDatabase, message};
    default:
        break;
    }
    return {Code::Other, message};
}

// The errno is captured at construction, while it still belongs to this failure.
DatabaseError::DatabaseError(sqlite3* connection, int result_code)
    : SQLite::Exception(connection, result_code), _system_errno(sqlite3_system_errno(connection))
{
}

DatabaseError::DatabaseError(const SQLite::Exception& error, sqlite3* connection)
    : SQLite::Exception(error), _system_errno(sqlite3_system_errno(connection))
{
}

SystemReason reason_from_database_error(const SQLite::Exception& error)
{
    // A negative extended code counts as absent, and the primary code is used.
    const int code = error.getExtendedErrorCode() >= 0 ? error.getExtendedErrorCode() : error.getErrorCode();
    // Only a DatabaseError carries an errno; a plain SQLite::Exception passes 0, so its I/O and
    // open failures come out as Other.
    const auto* with_errno = dynamic_cast<const DatabaseError*>(&error);
    return reason_from_sqlite(code, QString::fromUtf8(error.what()), with_errno ? with_errno->system_errno() : 0);
}

// Delegates so that the reason string is classified once by reason_from_text.
FileError::FileError(Kind kind, const QString& path, const QString& reason)
    : FileError(kind, path, reason_from_text(reason))
{
}

// what() always holds the English wording, whatever describer is installed.
FileError::FileError(Kind kind, const QString& path, SystemReason reason)
    : std::runtime_error(english_text(kind, path, reason.text).toStdString()), _kind(kind), _path(path),
      _reason(std::move(reason))
{
}

// A null describer switches every error back to its what().
void set_file_error_describer(FileErrorDescriber describer) { g_describer = describer; }

QString error_text(const std::exception& error)
{
    // Only a FileError, or a subclass of it, goes through the describer.
    if (const auto* file_error = dynamic_cast<const FileError*>(&error); file_error && g_describer)
        return g_describer(*file_error);
    return QString::fromUtf8(error.what());
}

} // namespace platform
