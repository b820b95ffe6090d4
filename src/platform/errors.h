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

/// The text of any exception, decoded from UTF-8.
QString error_text(const std::exception& error);

} // namespace platform
