#pragma once

#include <QString>

#include <SQLiteCpp/Exception.h>

class QFileDevice;

#include <stdexcept>
#include <system_error>

namespace platform {

/// A value a caller passed in could not be used; what() is a user-readable text (UTF-8).
class ValueError : public std::runtime_error {
public:
    explicit ValueError(const QString& message);
    QString message() const;
};

/// A relation of a snapshot was read that was not loaded inside its unit of work.
class DetachedError : public std::logic_error {
public:
    explicit DetachedError(const QString& relation);
};

/// A record that an operation needs does not exist.
class NotFoundError : public std::runtime_error {
public:
    explicit NotFoundError(const QString& message);
};

/// Why the system refused an operation on a file, a folder or the database. The common causes
/// are named, so that a layer that knows the user's language can say them in it; any other
/// cause keeps the system's own words.
struct SystemReason {
    enum class Code {
        Other,           ///< only `text` says what happened
        NoSpace,         ///< the disk is full
        NoPermission,    ///< access denied
        ReadOnly,        ///< a read-only file system or file
        NameTooLong,     ///< a name or path longer than the file system takes
        NotFound,        ///< no such file or folder
        IsFolder,        ///< a folder where a file was expected
        NotAFolder,      ///< a file where a folder (or a folder on the way) was expected
        NotAFile,        ///< neither file nor folder (a device, a pipe, a socket)
        QuotaExceeded,   ///< the user's disk quota is used up
        DamagedDatabase, ///< a database file that is damaged or no database at all
        AlreadyExists,   ///< a file or folder of that name is there already
        OtherDisk,       ///< the two places lie on different file systems
    };
    Code code = Code::Other;
    QString text; ///< the system's own words (for Other, and for logs)
};

/// The reason of a C library or system call's error number (errno, or the value of a generic
/// std::error_condition).
SystemReason reason_from_errno(int error_number);
/// The reason behind a system text such as QFileDevice::errorString(): recognised when it ends
/// in the system's or Qt's wording of one of the named causes.
SystemReason reason_from_text(const QString& system_text);
/// Why an operation on `file` failed: by the system's error number `error_number`, read right
/// after the failed call (errno, 0 when the call set none), rather than by the toolkit's text,
/// which is said in the toolkit's language once its catalogue is loaded ("Kein freier
/// Speicherplatz auf dem Gerät vorhanden"). A failure without a number (one of the toolkit's own
/// checks) is read from the text.
SystemReason reason_from_file_device(const QFileDevice& file, int error_number);
/// The reason of a std::error_code (std::filesystem's errors).
SystemReason reason_from_error_code(const std::error_code& error);
/// The reason of an SQLite result code (primary or extended) and its message. For a failed
/// system call ("disk I/O error", "unable to open database file") the system's error number
/// behind it, when known, names the cause: a full disk met while SQLite maps or grows its files
/// is such an error.
SystemReason reason_from_sqlite(int result_code, const QString& message, int system_errno = 0);

/// An SQLite error with the system's error number behind it (sqlite3_system_errno), which can
/// only be read from the connection right after the failure, while the connection still exists.
class DatabaseError : public SQLite::Exception {
public:
    /// The connection's error after a call returned `result_code`.
    DatabaseError(sqlite3* connection, int result_code);
    /// An error thrown by the SQLite wrapper on `connection`, with the connection's error number.
    DatabaseError(const SQLite::Exception& error, sqlite3* connection);
    int system_errno() const { return _system_errno; }

private:
    int _system_errno;
};

/// The reason of any SQLite error: by its extended code, its message and, for a DatabaseError,
/// its system error number.
SystemReason reason_from_database_error(const SQLite::Exception& error);

/// A file could not be read, or a file or folder could not be written. Carries what was being
/// done, the path and the file system's own reason, so that a layer that knows the user's
/// language can say it in that language; what() is the English text for logs and for programs
/// without the translation table.
class FileError : public std::runtime_error {
public:
    enum class Kind {
        ReadFile,     ///< "cannot read „path“: reason"
        WriteFile,    ///< "cannot write „path“: reason"
        CreateFolder, ///< "cannot create the folder „path“: reason"
        ReadArchive,  ///< "cannot read archive path: reason"
        WriteArchive, ///< "cannot write archive path: reason"
        CopyDatabase, ///< "cannot create the database copy path: reason"
        StoreCopy,    ///< "cannot copy „path“ into the data folder: reason" (path: the user's file)
    };
    /// `reason` is a system text; a named cause is recognised in it (reason_from_text).
    FileError(Kind kind, const QString& path, const QString& reason);
    FileError(Kind kind, const QString& path, SystemReason reason);
    Kind kind() const { return _kind; }
    const QString& path() const { return _path; }
    /// The system's own words.
    const QString& reason() const { return _reason.text; }
    const SystemReason& system_reason() const { return _reason; }

private:
    Kind _kind;
    QString _path;
    SystemReason _reason;
};

/// Says a FileError in the user's language. The translation table lies above this layer and
/// installs its describer once it is linked in; without one, what() stands.
using FileErrorDescriber = QString (*)(const FileError&);
void set_file_error_describer(FileErrorDescriber describer);

/// The text of any exception, decoded from UTF-8; a FileError in the user's language.
QString error_text(const std::exception& error);

} // namespace platform
