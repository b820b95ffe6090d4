#pragma once

// The one mail form the program sends: multipart/mixed with a UTF-8 plain-text part and at most
// one file, both in base64, CRLF line ends throughout. Header texts outside ASCII are encoded
// words (RFC 2047), a file name outside ASCII an RFC 2231 parameter.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace platform::mime {

struct Attachment {
    QString file_name; ///< without folders
    QByteArray data;
};

struct Message {
    QString from_name; ///< display name of the sender
    QString from_addr;
    QString to;
    QString cc; ///< empty: no Cc field
    QString subject;
    QString body;
    std::optional<Attachment> attachment;
    QDateTime date; ///< the Date field, with its offset from UTC
};

/// True when `value` holds a line break (CR or LF), which would end a header field early.
bool breaks_header(const QString& value);

/// The complete message. Throws platform::ValueError when a header value holds a line break.
QByteArray build(const Message& message);

/// A header text as it may stand in a field: unchanged when printable ASCII, else encoded
/// words of UTF-8 in base64, folded onto continuation lines.
QByteArray encode_text(const QString& text);

/// A display name as it may stand before an address: a plain phrase unchanged, one with
/// special characters quoted, one outside ASCII as encoded words.
QByteArray encode_display_name(const QString& name);

/// RFC 5322 date text ("Tue, 15 Dec 2026 09:40:55 +0100"), English names whatever the locale.
QByteArray date_text(const QDateTime& moment);

} // namespace platform::mime
