/*
 * Assembles an outgoing mail as bytes. build() first rejects header values that hold a line break.
 * It then writes the header fields, a plain-text part and an optional attachment part, separated
 * by a random boundary. Header texts pass through encode_text or encode_display_name, which choose
 * between plain ASCII, a quoted string and base64 encoded words.
 */
#include "platform/mime_message.h"

#include "platform/errors.h"

#include <QRandomGenerator>

#include <array>

namespace platform::mime {

namespace {

const QByteArray CRLF = QByteArrayLiteral("\r\n");

/// Longest header text kept as it is; longer ones are encoded, which folds them.
constexpr qsizetype MAX_PLAIN_HEADER = 900;
/// UTF-8 bytes per encoded word: 45 bytes are 60 base64 characters, 72 with the frame.
constexpr qsizetype WORD_BYTES = 45;

// Only characters from space to tilde pass: a tab or any character outside ASCII sends the text to
// encoding.
bool is_printable_ascii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// ASCII letters and digits, the RFC 5322 atext specials and the space: a name made of these alone
// may stand unquoted.
bool is_atext_or_blank(QChar c)
{
    static const QString specials = QStringLiteral("!#$%&'*+-/=?^_`{|}~ ");
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || specials.contains(c);
}

/// Encoded words of the UTF-8 text, each whole characters only, one per folded line.
QByteArray encoded_words(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QList<QByteArray> words;
    qsizetype start = 0;
    while (start < utf8.size()) {
        qsizetype end = std::min(start + WORD_BYTES, utf8.size());
        // end steps back while it points at a continuation byte (10xxxxxx). A two-byte character
        // at bytes 44 and 45 therefore ends the word at 44, and the end > start + 1 bound keeps at
        // least one byte per word.
        while (end < utf8.size() && end > start + 1 && (uchar(utf8.at(end)) & 0xc0) == 0x80)
            --end; // never split a character's bytes
        words << QByteArray("=?utf-8?b?") + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    // Words are joined by CRLF and a space, so each word after the first starts a folded
    // continuation line.
    return words.join(CRLF + ' ');
}

QByteArray quoted(const QString& text)
{
    QByteArray out = text.toUtf8();
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

QByteArray base64_lines(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + CRLF;
    return out;
}

/// Plain text in its canonical form: every line ends in CRLF.
QByteArray canonical_text(const QString& text)
{
    QString normalised = text;
    // CRLF becomes LF and a lone CR becomes LF first, so that turning every LF into CRLF
    // afterwards gives no doubled line ends.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalised.toUtf8().replace('\n', CRLF);
}

/// The Content-Disposition parameter of the file name.
QByteArray filename_parameter(const QString& name)
{
    if (is_printable_ascii(name))
        return "filename=" + quoted(name);
    // RFC 2231: charset, empty language, then the bytes percent-encoded outside attr-char.
    return "filename*=utf-8''" + name.toUtf8().toPercentEncoding("!#$&+-.^_`|~");
}

QByteArray random_hex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& b : raw)
        b = char(QRandomGenerator::system()->bounded(256));
    return raw.toHex();
}

/// The domain part of the sender for the Message-ID, when it is a plain host name.
QByteArray id_domain(const QString& address)
{
    // section(-1) takes the text after the last @. Without any @ that would be the whole address,
    // which is why the contains check is needed.
    const QString domain = address.section(QLatin1Char('@'), -1);
    const bool plain =
        address.contains(QLatin1Char('@')) && !domain.isEmpty() &&
        std::all_of(domain.begin(), domain.end(), [](QChar c) {
            return (c.isLetterOrNumber() && c.unicode() < 0x80) || c == QLatin1Char('-') || c == QLatin1Char('.');
        });
    return plain ? domain.toLatin1() : QByteArrayLiteral("tarvello.invalid");
}

void check_header(const QString& value)
{
    if (breaks_header(value))
        throw ValueError(QStringLiteral("A mail header value must not contain a line break."));
}

} // namespace

bool breaks_header(const QString& value)
{
    return value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'));
}

QByteArray encode_text(const QString& text)
{
    // The text stays as it is only when it is printable ASCII, holds no =? that a reader could
    // take for an encoded word, and is at most MAX_PLAIN_HEADER characters long.
    if (is_printable_ascii(text) && !text.contains(QStringLiteral("=?")) && text.size() <= MAX_PLAIN_HEADER)
        return text.toLatin1();
    return encoded_words(text);
}

QByteArray encode_display_name(const QString& name)
{
    // Text that looks like an encoded word is encoded too, so that readers show it as typed.
    if (!is_printable_ascii(name) || name.size() > MAX_PLAIN_HEADER || name.contains(QStringLiteral("=?")))
        return encoded_words(name);
    // An all-blank name is quoted rather than left bare, and so is a name holding a character
    // outside the set, such as a comma or a dot ("J. Doe").
    if (!name.trimmed().isEmpty() && std::all_of(name.begin(), name.end(), is_atext_or_blank))
        return name.toLatin1();
    return quoted(name);
}

QByteArray date_text(const QDateTime& moment)
{
    static const std::array<const char*, 7> days{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = moment.date();
    const QTime t = moment.time();
    // offsetFromUtc is in seconds: 3600 gives 60 minutes, written +0100, and -19800 gives -330,
    // written -0530.
    const int offset_min = moment.offsetFromUtc() / 60;
    const int abs_min = std::abs(offset_min);
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8%9%10")
        .arg(QLatin1String(days[std::size_t(d.dayOfWeek() - 1)]))
        .arg(d.day())
        .arg(QLatin1String(months[std::size_t(d.month() - 1)]))
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(offset_min < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(abs_min / 60, 2, 10, QLatin1Char('0'))
        .arg(abs_min % 60, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

QByteArray build(const Message& m)
{
    for (const QString* value : {&m.from_name, &m.from_addr, &m.to, &m.cc, &m.subject})
        check_header(*value);
    if (m.attachment)
        check_header(m.attachment->file_name);

    // Base64 lines never hold a hyphen, so no line of a part can match a boundary line that starts
    // with --.
    const QByteArray boundary = "=_tarvello_" + random_hex(12);
    QByteArray out;
    const auto field = [&](const char* name, const QByteArray& value) {
        out += name + QByteArray(": ") + value + CRLF;
    };
    field("From", encode_display_name(m.from_name) + " <" + m.from_addr.toUtf8() + '>');
    field("To", m.to.toUtf8());
    if (!m.cc.isEmpty())
        field("Cc", m.cc.toUtf8());
    field("Subject", encode_text(m.subject));
    field("Date", date_text(m.date));
    // The part before the @ is 32 random hex digits. A sender domain that is not plain ASCII
    // letters, digits, hyphens and dots is replaced by a reserved .invalid name.
    field("Message-ID", '<' + random_hex(16) + '@' + id_domain(m.from_addr) + '>');
    field("MIME-Version", "1.0");
    field("Content-Type", "multipart/mixed; boundary=\"" + boundary + '"');
    out += CRLF;

    out += "--" + boundary + CRLF;
    field("Content-Type", "text/plain; charset=\"utf-8\"");
    field("Content-Transfer-Encoding", "base64");
    out += CRLF + base64_lines(canonical_text(m.body));
    if (m.attachment) {
        out += "--" + boundary + CRLF;
        field("Content-Type", "application/octet-stream");
        field("Content-Transfer-Encoding", "base64");
        // The parameter goes on a continuation line after "attachment;", so a long filename* value
        // stays off the first line.
        field("Content-Disposition", "attachment;" + CRLF + ' ' + filename_parameter(m.attachment->file_name));
        out += CRLF + base64_lines(m.attachment->data);
    }
    out += "--" + boundary + "--" + CRLF;
    return out;
}

} // namespace platform::mime
