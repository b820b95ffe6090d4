// The vCard and CSV readers of the contact import. Both are linear in the size of their input,
// whatever it holds: a card without END:VCARD, a quote that never closes or binary junk give
// fewer or odd contacts, never a hang.

#include "services/import_service.h"

#include "platform/csv.h"
#include "platform/errors.h"
#include "platform/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

namespace import_service {

using platform::ValueError;

namespace {

const QString NAME = QStringLiteral("name");
const QString COMPANY = QStringLiteral("company");
const QString EMAIL = QStringLiteral("email");
const QString PHONE = QStringLiteral("phone");
const QString ADDRESS = QStringLiteral("address");
const QString CITY = QStringLiteral("city");
const QString POSTAL_CODE = QStringLiteral("postal_code");
const QString COUNTRY = QStringLiteral("country");
const QString WEBSITE = QStringLiteral("website");
const QString NOTES = QStringLiteral("notes");

/// Ends a parser whose stop was requested.
void stop_if_requested(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw ImportCancelled();
}

/// The bytes a reader takes from a file, or decodes, between two looks at its stop request.
constexpr qsizetype PIECE_BYTES = 1 << 20;

/// Where the piece of `bytes` that starts at `from` ends: PIECE_BYTES on, moved back to where a
/// character starts, so that every piece decodes on its own as the whole would.
qsizetype piece_end(QByteArrayView bytes, qsizetype from, QStringConverter::Encoding encoding)
{
    qsizetype end = from + PIECE_BYTES;
    if (end >= bytes.size())
        return bytes.size();
    if (encoding == QStringConverter::Utf8) {
        // Back over at most three continuation bytes; more in a row are invalid anyway.
        for (int back = 0; back < 3 && (quint8(bytes[end]) & 0xC0) == 0x80; ++back)
            --end;
    } else if (encoding == QStringConverter::Utf16LE || encoding == QStringConverter::Utf16BE) {
        // PIECE_BYTES is even, so no piece splits a code unit; none may split a surrogate pair.
        const qsizetype high_byte = encoding == QStringConverter::Utf16LE ? end - 1 : end - 2;
        if ((quint8(bytes[high_byte]) & 0xFC) == 0xD8)
            end -= 2;
    }
    return end;
}

/// `bytes` decoded as `encoding` piece by piece, with a look at `stop` before each piece (a
/// file of 32 MB takes a good part of a second). Bytes that do not decode are U+FFFD in the
/// text, or, when `strict`, give no text at all (the first piece that holds one ends it).
std::optional<QString> decode_in_pieces(QByteArrayView bytes, QStringConverter::Encoding encoding,
                                        const std::stop_token& stop, bool strict = false)
{
    stop_if_requested(stop);
    QString text;
    text.reserve(bytes.size());
    for (qsizetype from = 0; from < bytes.size();) {
        stop_if_requested(stop);
        const qsizetype end = piece_end(bytes, from, encoding);
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        text += decoder.decode(bytes.sliced(from, end - from));
        if (strict && decoder.hasError())
            return std::nullopt;
        from = end;
    }
    return text;
}

/// The text of a file that begins with a UTF-16 byte-order mark (little or big endian), the
/// mark dropped; none for any other file. Windows programs save "Unicode" text this way.
std::optional<QString> utf16_text(const QByteArray& data, const std::stop_token& stop)
{
    std::optional<QStringConverter::Encoding> encoding;
    if (data.startsWith("\xFF\xFE"))
        encoding = QStringConverter::Utf16LE;
    else if (data.startsWith("\xFE\xFF"))
        encoding = QStringConverter::Utf16BE;
    if (!encoding)
        return std::nullopt;
    return decode_in_pieces(QByteArrayView(data).sliced(2), *encoding, stop);
}

/// The whole of the regular file `path`, read piece by piece: never more than MAX_IMPORT_BYTES,
/// whatever its size claims (a file under /proc reads 0 and yields more), and a link to a
/// device or a FIFO is refused before a byte is read.
QByteArray read_whole_file(const QString& path, const std::stop_token& stop)
{
    const QString prefix = QStringLiteral("Datei kann nicht gelesen werden: ");
    const QString too_large = prefix + QStringLiteral("größer als %1 MB").arg(MAX_IMPORT_BYTES / (1024 * 1024));
    QFile file;
    try {
        platform::open_regular_file(file, path);
    } catch (const platform::FileError& e) {
        const bool not_a_file = e.system_reason().code == platform::SystemReason::Code::NotAFile;
        throw ValueError(prefix + (not_a_file ? QStringLiteral("keine gewöhnliche Datei") : e.reason()));
    }
    if (file.size() > MAX_IMPORT_BYTES)
        throw ValueError(too_large);
    QByteArray data;
    data.reserve(qsizetype(file.size()));
    while (true) {
        stop_if_requested(stop);
        errno = 0;
        const QByteArray piece = file.read(std::min<qint64>(PIECE_BYTES, MAX_IMPORT_BYTES + 1 - data.size()));
        // The cause by the system's error number: the toolkit's own text is said in its language.
        const int error = errno;
        if (file.error() != QFileDevice::NoError)
            throw ValueError(prefix + platform::reason_from_file_device(file, error).text);
        if (piece.isEmpty())
            return data;
        data += piece;
        if (data.size() > MAX_IMPORT_BYTES)
            throw ValueError(too_large);
    }
}

// ---------------------------------------------------------------------------------------------
// vCard lines

/// One content line: "[group.]NAME[;param...]:value".
struct ContentLine {
    QByteArray name; ///< upper-case, without group
    QList<QByteArray> params;
    QByteArray value;
};

/// Index of the first `wanted` byte of `text` outside double quotes, from `from`; -1 if none.
qsizetype find_unquoted(const QByteArray& text, char wanted, qsizetype from = 0)
{
    bool quoted = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == wanted && !quoted)
            return i;
    }
    return -1;
}

std::optional<ContentLine> split_content_line(const QByteArray& line)
{
    qsizetype colon = find_unquoted(line, ':');
    if (colon < 0)
        colon = line.indexOf(':'); // a quote left open in the parameters
    if (colon < 0)
        return std::nullopt;
    const QByteArray head = line.left(colon);
    ContentLine parsed;
    parsed.value = line.mid(colon + 1);
    qsizetype start = 0;
    bool first = true;
    while (start <= head.size()) {
        qsizetype semicolon = find_unquoted(head, ';', start);
        if (semicolon < 0)
            semicolon = head.size();
        const QByteArray part = head.mid(start, semicolon - start);
        if (first)
            parsed.name = part.mid(part.lastIndexOf('.') + 1).trimmed().toUpper();
        else
            parsed.params << part.trimmed();
        first = false;
        start = semicolon + 1;
    }
    return parsed;
}

/// The value of parameter `key` ("CHARSET=utf-8" -> "utf-8"), empty when absent.
QByteArray param_value(const ContentLine& line, const char* key)
{
    const QByteArray prefix = QByteArray(key) + '=';
    for (const QByteArray& param : line.params)
        if (param.toUpper().startsWith(prefix))
            return param.mid(prefix.size()).replace('"', QByteArray());
    return {};
}

bool is_quoted_printable(const QList<QByteArray>& params)
{
    for (const QByteArray& param : params) {
        const QByteArray upper = param.toUpper();
        // vCard 2.1 also allows the bare value as a parameter.
        if (upper == "QUOTED-PRINTABLE" || upper == "ENCODING=QUOTED-PRINTABLE")
            return true;
    }
    return false;
}

/// Whether a logical line so far is a quoted-printable property (its head is complete).
bool head_says_quoted_printable(const QByteArray& line)
{
    const auto parsed = split_content_line(line);
    return parsed && is_quoted_printable(parsed->params);
}

/// The logical lines of a card: folded lines (a line break followed by a blank or a tab) are
/// joined without the break and the blank, and so are the soft line breaks ("=" at the end)
/// of quoted-printable values.
QList<QByteArray> logical_lines(const QByteArray& block)
{
    QList<QByteArray> lines;
    QByteArray* current = nullptr;
    enum class Qp { Unknown, Yes, No };
    Qp current_is_qp = Qp::Unknown; // decided once per logical line
    bool continues = false;         // the last line ended in a quoted-printable soft break
    const char* data = block.constData();
    const qsizetype n = block.size();
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && data[end] != '\r' && data[end] != '\n')
            ++end;
        const qsizetype start = pos;
        pos = end;
        if (pos < n && data[pos] == '\r')
            ++pos;
        if (pos < n && data[pos] == '\n')
            ++pos;

        if (current && continues) {
            current->append(data + start, end - start);
        } else if (current && end > start && (data[start] == ' ' || data[start] == '\t')) {
            current->append(data + start + 1, end - start - 1);
        } else {
            if (end == start)
                continue;
            lines.append(QByteArray(data + start, end - start));
            current = &lines.last();
            current_is_qp = Qp::Unknown;
        }
        continues = false;
        if (current->endsWith('=')) {
            if (current_is_qp == Qp::Unknown)
                current_is_qp = head_says_quoted_printable(*current) ? Qp::Yes : Qp::No;
            if (current_is_qp == Qp::Yes) {
                current->chop(1);
                continues = true;
            }
        }
    }
    return lines;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray decode_quoted_printable(const QByteArray& value)
{
    QByteArray bytes;
    bytes.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '=' && i + 2 < value.size() && hex_digit(value[i + 1]) >= 0 && hex_digit(value[i + 2]) >= 0) {
            bytes += char(hex_digit(value[i + 1]) * 16 + hex_digit(value[i + 2]));
            i += 2;
        } else {
            bytes += value[i];
        }
    }
    return bytes;
}

/// The value's text: quoted-printable decoded, then read in its CHARSET (UTF-8 when none or
/// an unknown one is named; invalid bytes become U+FFFD).
QString value_text(const ContentLine& line)
{
    const QByteArray bytes = is_quoted_printable(line.params) ? decode_quoted_printable(line.value) : line.value;
    const QByteArray charset = param_value(line, "CHARSET");
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

/// Splits at ";" that no backslash escapes.
QStringList split_components(const QString& value)
{
    QStringList parts{QString()};
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            parts.last() += c;
            parts.last() += value[++i];
        } else if (c == QLatin1Char(';')) {
            parts << QString();
        } else {
            parts.last() += c;
        }
    }
    return parts;
}

/// Decodes the TEXT escapes \\ \; \, \: and \n (\N); any other backslash stays as written.
QString unescape(const QString& value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            text += c;
            continue;
        }
        const QChar next = value[i + 1];
        if (next == QLatin1Char('n') || next == QLatin1Char('N'))
            text += QLatin1Char('\n');
        else if (next == QLatin1Char('\\') || next == QLatin1Char(';') || next == QLatin1Char(',') ||
                 next == QLatin1Char(':'))
            text += next;
        else {
            text += c;
            continue;
        }
        ++i;
    }
    return text;
}

/// Sets `field` unless it holds text already.
void set_first(ParsedContact& card, const QString& field, const QString& value)
{
    if (card.value(field).isEmpty())
        card.insert(field, value);
}

void apply_line(ParsedContact& card, const ContentLine& line)
{
    const QByteArray& name = line.name;
    const QString raw = value_text(line).trimmed();
    if (name == "FN") {
        card.insert(NAME, unescape(raw).trimmed());
    } else if (name == "ORG") {
        QStringList units;
        for (const QString& unit : split_components(raw))
            units << unescape(unit);
        card.insert(COMPANY, units.join(QLatin1Char(' ')).trimmed());
    } else if (name.startsWith("TEL")) {
        QString phone = unescape(raw).trimmed();
        // vCard 4.0 may write the number as a URI.
        if (phone.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive))
            phone = phone.mid(4).trimmed();
        set_first(card, PHONE, phone);
    } else if (name.startsWith("EMAIL")) {
        set_first(card, EMAIL, unescape(raw).trimmed());
    } else if (name.startsWith("URL")) {
        set_first(card, WEBSITE, unescape(raw).trimmed());
    } else if (name.startsWith("ADR")) {
        const QStringList parts = split_components(raw);
        const std::array<std::pair<qsizetype, QString>, 4> wanted{
            {{2, ADDRESS}, {3, CITY}, {5, POSTAL_CODE}, {6, COUNTRY}}};
        for (const auto& [index, field] : wanted) {
            const QString part = index < parts.size() ? unescape(parts[index]).trimmed() : QString();
            if (!part.isEmpty())
                card.insert(field, part);
        }
    } else if (name.startsWith("NOTE")) {
        set_first(card, NOTES, unescape(raw).trimmed());
    }
}

} // namespace

ParsedContact _parse_vcard_block(const QByteArray& block)
{
    ParsedContact card;
    for (const QByteArray& line : logical_lines(block))
        if (const auto parsed = split_content_line(line))
            apply_line(card, *parsed);
    for (auto it = card.begin(); it != card.end();)
        it = it.value().isEmpty() ? card.erase(it) : std::next(it);
    return card;
}

ParsedContacts parse_vcard_data(const QByteArray& raw, const std::stop_token& stop)
{
    // The card rules read bytes; a UTF-16 file is read as its UTF-8 form.
    const std::optional<QString> wide = utf16_text(raw, stop);
    const QByteArray data = wide ? wide->toUtf8() : raw;
    static const QByteArray BEGIN = "BEGIN:VCARD";
    static const QByteArray END = "END:VCARD";
    const QByteArray upper = data.toUpper(); // ASCII only: positions stay the same
    ParsedContacts contacts;
    qsizetype pos = 0;
    qsizetype next_begin = upper.indexOf(BEGIN);
    while (next_begin >= 0) {
        stop_if_requested(stop);
        qsizetype end = upper.indexOf(END, pos);
        if (end < 0)
            end = upper.size(); // a card without its end still counts
        if (next_begin < end) {
            ParsedContact card = _parse_vcard_block(data.mid(next_begin, end - next_begin));
            if (!card.value(NAME).isEmpty())
                contacts << card;
        }
        if (end >= upper.size())
            break;
        pos = end + END.size();
        if (next_begin < pos)
            next_begin = upper.indexOf(BEGIN, pos);
    }
    return contacts;
}

ParsedContacts parse_vcard(const QString& path, const std::stop_token& stop)
{
    return parse_vcard_data(read_whole_file(path, stop), stop);
}

// ---------------------------------------------------------------------------------------------
// CSV

namespace {

struct FieldAliases {
    QString field;
    QStringList words;
};

const std::vector<FieldAliases>& csv_field_aliases()
{
    static const std::vector<FieldAliases> table{
        {NAME,
         {QStringLiteral("name"), QStringLiteral("vollständiger name"), QStringLiteral("full name"),
          QStringLiteral("kontakt")}},
        // "unternehmen" and "adresse" head the program's own German contacts export.
        {COMPANY,
         {QStringLiteral("firma"), QStringLiteral("company"), QStringLiteral("organisation"),
          QStringLiteral("organization"), QStringLiteral("unternehmen")}},
        {EMAIL, {QStringLiteral("email"), QStringLiteral("e-mail"), QStringLiteral("e_mail")}},
        {PHONE,
         {QStringLiteral("telefon"), QStringLiteral("phone"), QStringLiteral("tel"), QStringLiteral("mobil"),
          QStringLiteral("mobile")}},
        {ADDRESS,
         {QStringLiteral("straße"), QStringLiteral("straße + nr"), QStringLiteral("strasse"), QStringLiteral("address"),
          QStringLiteral("adresse")}},
        {CITY, {QStringLiteral("ort"), QStringLiteral("city"), QStringLiteral("stadt")}},
        {POSTAL_CODE,
         {QStringLiteral("plz"), QStringLiteral("postal code"), QStringLiteral("postleitzahl"), QStringLiteral("zip")}},
        {COUNTRY, {QStringLiteral("land"), QStringLiteral("country")}},
        {WEBSITE, {QStringLiteral("website"), QStringLiteral("url"), QStringLiteral("homepage")}},
        {NOTES,
         {QStringLiteral("notizen"), QStringLiteral("notes"), QStringLiteral("bemerkungen"),
          QStringLiteral("anmerkungen")}},
    };
    return table;
}

/// UTF-16 when the bytes begin with its byte-order mark, UTF-8 when they are valid UTF-8, else
/// Latin-1 (which reads any bytes); a leading byte-order mark is dropped in every case. Ends
/// with ImportCancelled soon after `stop` is requested.
QString decode_csv_text(const QByteArray& data, const std::stop_token& stop)
{
    if (const std::optional<QString> wide = utf16_text(data, stop))
        return *wide;
    QByteArrayView bytes(data);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (std::optional<QString> text = decode_in_pieces(bytes, QStringConverter::Utf8, stop, true))
        return *std::move(text);
    return *decode_in_pieces(bytes, QStringConverter::Latin1, stop);
}

/// The separator of `text`: ";", "," or TAB, the first that gives a header of several
/// columns. Only the header is read for it, and it is let go before the whole text is read.
/// A header as long as the file is read three times: the stop is looked at within it too.
std::optional<QChar> csv_separator(const QString& text, const std::stop_token& stop)
{
    for (const QChar separator : {QLatin1Char(';'), QLatin1Char(','), QLatin1Char('\t')}) {
        const auto head = csv::parse(text, separator, 1, stop);
        stop_if_requested(stop);
        if (!head.empty() && head.front().size() > 1)
            return separator;
    }
    return std::nullopt;
}

} // namespace

std::vector<std::pair<int, QString>> _map_header(const QStringList& headers)
{
    std::vector<std::pair<int, QString>> columns;
    QStringList mapped;
    for (int i = 0; i < headers.size(); ++i) {
        const QString word = headers[i].trimmed().toLower();
        for (const FieldAliases& aliases : csv_field_aliases()) {
            if (aliases.words.contains(word) && !mapped.contains(aliases.field)) {
                columns.emplace_back(i, aliases.field);
                mapped << aliases.field;
                break;
            }
        }
    }
    return columns;
}

ParsedContacts parse_contacts_csv_data(const QByteArray& data, const std::stop_token& stop)
{
    const QString text = decode_csv_text(data, stop);
    std::vector<csv::Record> records;
    if (const std::optional<QChar> separator = csv_separator(text, stop))
        records = csv::parse(text, *separator, 0, stop);
    stop_if_requested(stop);
    if (records.empty())
        throw ValueError(QStringLiteral("CSV-Format nicht erkannt."));
    const auto columns = _map_header(records.front());
    if (columns.empty())
        throw ValueError(
            QStringLiteral("Keine bekannten Spalten gefunden. Erwartet z. B.: Name, Firma, E-Mail, Telefon …"));

    ParsedContacts contacts;
    for (std::size_t r = 1; r < records.size(); ++r) {
        stop_if_requested(stop);
        const csv::Record& record = records[r];
        ParsedContact contact;
        for (const auto& [column, field] : columns) {
            if (column >= record.size())
                continue;
            const QString cell = record[column].trimmed();
            if (!cell.isEmpty())
                contact.insert(field, cell);
        }
        if (contact.contains(NAME))
            contacts << contact;
    }
    return contacts;
}

ParsedContacts parse_contacts_csv(const QString& path, const std::stop_token& stop)
{
    return parse_contacts_csv_data(read_whole_file(path, stop), stop);
}

} // namespace import_service
