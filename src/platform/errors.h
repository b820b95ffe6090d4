#pragma once

#include <QString>
#include <stdexcept>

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
        WriteArchive, ///< "cannot write archive path: reason"
        CopyDatabase, ///< "cannot create the database copy path: reason"
    };
    FileError(Kind kind, const QString& path, const QString& reason);
    Kind kind() const { return _kind; }
    const QString& path() const { return _path; }
    const QString& reason() const { return _reason; }

private:
    Kind _kind;
    QString _path;
    QString _reason;
};

/// Says a FileError in the user's language. The translation table lies above this layer and
/// installs its describer once it is linked in; without one, what() stands.
using FileErrorDescriber = QString (*)(const FileError&);
void set_file_error_describer(FileErrorDescriber describer);

/// The text of any exception, decoded from UTF-8; a FileError in the user's language.
QString error_text(const std::exception& error);

} // namespace platform
