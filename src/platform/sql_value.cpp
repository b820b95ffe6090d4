/*
 * Writes the stored text forms of dates, times and stamps, parses them back from fixed digit
 * positions, and converts stored values, field-map values and statement cells into members. The
 * *_from_db functions take a fetched QVariant and throw std::runtime_error through unreadable when
 * the stored value cannot be read. The *_from_field functions take loosely typed input and throw
 * platform::ValueError through bad_field. The *_from_stmt functions read the current row of a
 * stepped statement: they try the cell's own type first and otherwise fall back to cell() and the
 * matching *_from_db path, so a failure reads the same either way.
 */
#include "platform/sql_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <sqlite3.h>

#include <cmath>
#include <stdexcept>

namespace orm {

namespace {

/// Writes `value` as `width` decimal digits (zero-padded) at `out`.
void put_digits(QChar* out, int value, int width)
{
    // Fills from the rightmost position leftwards, so a short value is zero-padded: value 305 with
    // width 4 writes "0305".
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QLatin1Char(char('0' + value % 10));
        value /= 10;
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// The number of `count` digits at `text`, or -1 when one of them is not a digit.
int digits(const char* text, int count)
{
    // Accumulates left to right: "09" gives 0, then 9. Any non-digit returns -1, so callers test
    // for a negative result. At most six digits are asked for, which fits an int.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (!is_digit(text[i]))
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Moves the start pointer forward and shrinks the size; no bytes are copied. Only ASCII whitespace
// counts as blank.
void trim(const char*& text, qsizetype& size)
{
    while (size > 0 && is_blank(*text)) {
        ++text;
        --size;
    }
    while (size > 0 && is_blank(text[size - 1]))
        --size;
}

} // namespace

QString date_text(const QDate& date)
{
    // The fast path needs exactly four year digits, so invalid dates and years outside 0 to 9999
    // go through Qt's own formatting.
    if (!date.isValid() || date.year() < 0 || date.year() > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    // All ten characters of YYYY-MM-DD are written below, so Qt::Uninitialized leaves nothing
    // unset.
    QString text(10, Qt::Uninitialized);
    QChar* out = text.data();
    put_digits(out, date.year(), 4);
    out[4] = QLatin1Char('-');
    put_digits(out + 5, date.month(), 2);
    out[7] = QLatin1Char('-');
    put_digits(out + 8, date.day(), 2);
    return text;
}

void check_storable_date(const QDate& date, const QString& field)
{
    // Invalid dates pass this check; SqlTraits<QDate>::to_db stores them as NULL.
    if (date.isValid() && (date.year() < 1 || date.year() > 9999))
        throw platform::ValueError(QStringLiteral("%1: the year %2 lies outside 1 to 9999").arg(field).arg(date.year()));
}

QString time_text(const PreciseTime& time)
{
    // Fifteen characters, HH:MM:SS.ffffff. The SqlTraits writers pass only valid times here.
    QString text(15, Qt::Uninitialized);
    QChar* out = text.data();
    put_digits(out, time.hour(), 2);
    out[2] = QLatin1Char(':');
    put_digits(out + 3, time.minute(), 2);
    out[5] = QLatin1Char(':');
    put_digits(out + 6, time.second(), 2);
    out[8] = QLatin1Char('.');
    // microsecond() joins the milliseconds and the part kept beside them: 12 ms and 345 µs give
    // "012345".
    put_digits(out + 9, time.microsecond(), 6);
    return text;
}

QString stamp_text(const PreciseStamp& stamp)
{
    // The sub-millisecond part is taken from `stamp`, because the UTC QDateTime carries
    // milliseconds only.
    const QDateTime utc = stamp.toUTC();
    return date_text(utc.date()) + QLatin1Char(' ') + time_text(PreciseTime(utc.time(), stamp.sub_millisecond_us()));
}

QDate parse_date(const char* text, qsizetype size)
{
    // The first ten characters: a stamp read as a date gives its day.
    if (size < 10 || text[4] != '-' || text[7] != '-')
        return {};
    // Size is not checked beyond ten, so trailing text is ignored. QDate rejects impossible days:
    // "0305-02-30" gives an invalid date, which callers report as unreadable.
    const int year = digits(text, 4), month = digits(text + 5, 2), day = digits(text + 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return {};
    return QDate(year, month, day);
}

PreciseTime parse_time(const char* text, qsizetype size)
{
    trim(text, size);
    // Accepted lengths are 5 (HH:MM), 8 (HH:MM:SS) and 10 to 15 (HH:MM:SS. plus 1 to 6 fraction
    // digits). A bare trailing dot (size 9) and more than six fraction digits are refused.
    if (size != 5 && size != 8 && !(size >= 10 && size <= 15))
        return {};
    const int hour = digits(text, 2), minute = digits(text + 3, 2);
    if (hour < 0 || minute < 0 || text[2] != ':')
        return {};
    int second = 0, micro = 0;
    if (size >= 8) {
        second = digits(text + 6, 2);
        if (second < 0 || text[5] != ':')
            return {};
    }
    if (size >= 10) {
        if (text[8] != '.')
            return {};
        // Scales the fraction to microseconds: ".5" reads 5 and becomes 500000, and ".1234"
        // becomes 123400.
        const int fraction_digits = int(size - 9);
        micro = digits(text + 9, fraction_digits);
        if (micro < 0)
            return {};
        for (int i = fraction_digits; i < 6; ++i)
            micro *= 10;
    }
    // Splits the microseconds: 123456 becomes 123 ms in the QTime and 456 kept beside it. QTime
    // rejects out-of-range fields such as "24:00".
    const QTime time(hour, minute, second, micro / 1000);
    if (!time.isValid())
        return {};
    return PreciseTime(time, micro % 1000);
}

PreciseStamp parse_stamp(const char* text, qsizetype size)
{
    // Trimming happens here, before parse_date, which does not trim. A trailing zone mark, as in
    // "…T03:04Z", leaves a time of six characters, which parse_time refuses.
    trim(text, size);
    const QDate date = parse_date(text, size);
    if (!date.isValid())
        return {};
    // A date alone reads as midnight.
    PreciseTime time(QTime(0, 0));
    if (size > 10) {
        if (text[10] != ' ' && text[10] != 'T')
            return {};
        time = parse_time(text + 11, size - 11);
        if (!time.isValid())
            return {};
    }
    // The text is always taken as UTC. The sub-millisecond part is passed separately because
    // QDateTime holds milliseconds only.
    return PreciseStamp(QDateTime(date, time, Qt::UTC), time.sub_millisecond_us());
}

QDate parse_date(const QString& text)
{
    // The parsers index by byte, so any non-ASCII character becomes several bytes that fail the
    // digit and separator checks.
    const QByteArray bytes = text.toUtf8();
    return parse_date(bytes.constData(), bytes.size());
}

PreciseTime parse_time(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return parse_time(bytes.constData(), bytes.size());
}

PreciseStamp parse_stamp(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return parse_stamp(bytes.constData(), bytes.size());
}

bool is_no_value(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return !v.toDate().isValid();
    case QMetaType::QTime:
        return !v.toTime().isValid();
    case QMetaType::QDateTime:
        return !v.toDateTime().isValid();
    default:
        return false;
    }
}

QDate SqlTraits<QDate>::from_db(const QVariant& v)
{
    // text_from_db throws first on NULL, so a NULL in a non-optional date member is reported as
    // unreadable TEXT. The optional wrapper catches NULL before this point.
    const QDate date = parse_date(detail::text_from_db(v));
    if (!date.isValid())
        detail::unreadable(v, "DATE");
    return date;
}

PreciseTime SqlTraits<PreciseTime>::from_db(const QVariant& v)
{
    const PreciseTime time = parse_time(detail::text_from_db(v));
    if (!time.isValid())
        detail::unreadable(v, "TIME");
    return time;
}

PreciseStamp SqlTraits<PreciseStamp>::from_db(const QVariant& v)
{
    const PreciseStamp stamp = parse_stamp(detail::text_from_db(v));
    if (!stamp.isValid())
        detail::unreadable(v, "DATETIME");
    return stamp;
}

namespace detail {

void unreadable(const QVariant& value, const char* what)
{
    // Stored data that cannot be read raises std::runtime_error, unlike bad_field's
    // platform::ValueError for input, so callers can tell the two apart by type.
    throw std::runtime_error(QStringLiteral("stored value '%1' cannot be read as %2")
                                 .arg(value.toString(), QString::fromUtf8(what))
                                 .toStdString());
}

qint64 int_from_db(const QVariant& v)
{
    // Exact integers come back first. After that, a real with no fraction is accepted: 3.0 or the
    // text "3.0" gives 3, while 3.5 is refused.
    if (v.isNull())
        unreadable(v, "INTEGER (null in a not-null column)");
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    const double d = v.toDouble(&ok);
    if (ok && std::isfinite(d) && d == std::trunc(d))
        return qint64(d);
    unreadable(v, "INTEGER");
}

double real_from_db(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Both NULL and text that does not read as a number are refused.
    if (!ok || v.isNull())
        unreadable(v, "FLOAT");
    return d;
}

QString text_from_db(const QVariant& v)
{
    if (v.isNull())
        unreadable(v, "TEXT (null in a not-null column)");
    return v.toString();
}

QJsonValue json_from_db(const QVariant& v)
{
    const QByteArray text = text_from_db(v).toUtf8();
    // A scalar is wrapped so that QJsonDocument, which holds arrays and objects only, can read it.
    QJsonParseError error{};
    // Wrapping in brackets makes the stored text one array element. The text "abc" in quotes
    // parses to a single string, while 1,2 parses to two elements and the size check refuses it.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        unreadable(v, "JSON");
    return doc.array().at(0);
}

QVariant json_to_db(const QJsonValue& v)
{
    // Serialises a one-element array and strips its first and last characters, the brackets: the
    // value 5 becomes "[5]" and then "5".
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QVariant(QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2)));
}

namespace {
[[noreturn]] void bad_field(const QVariant& v, const QString& what)
{
    throw platform::ValueError(QStringLiteral("'%1' is not a valid %2").arg(v.toString(), what));
}

bool is_number(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}
} // namespace

qint64 int_from_field(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float) {
        const double d = v.toDouble();
        // Below 9e15, which is under 2^53, every whole double converts exactly: 2.0 gives 2 and
        // 2.5 is refused.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15)
            return qint64(d);
        bad_field(v, QStringLiteral("whole number"));
    }
    bool ok = false;
    // Numeric types, Bool included, convert directly; anything else goes through its trimmed text,
    // so " 42 " gives 42 and "4.0" is refused.
    const qint64 n = is_number(v) ? v.toLongLong(&ok) : v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        bad_field(v, QStringLiteral("whole number"));
    return n;
}

double real_from_field(const QVariant& v)
{
    bool ok = false;
    // Trimmed text such as " 1.5 " is accepted; infinity and NaN are refused in every form.
    const double d = is_number(v) ? v.toDouble(&ok) : v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        bad_field(v, QStringLiteral("number"));
    return d;
}

bool bool_from_field(const QVariant& v)
{
    if (is_number(v))
        return v.toLongLong() != 0;
    // After trimming and lower-casing, only 1, 0, true and false are accepted, so "TRUE" passes
    // and "yes" is refused.
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("1") || text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("0") || text == QLatin1String("false"))
        return false;
    bad_field(v, QStringLiteral("yes/no value"));
}

QString text_from_field(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QString)
        return v.toString();
    // Any type Qt can convert to a string is accepted.
    if (is_number(v) || v.canConvert<QString>())
        return v.toString();
    bad_field(v, QStringLiteral("text"));
}

QDate date_from_field(const QVariant& v)
{
    if (is_no_value(v))
        return {};
    QDate date;
    // A QDateTime gives its own date with no conversion of time zone.
    if (v.metaType().id() == QMetaType::QDate)
        date = v.toDate();
    else if (v.metaType().id() == QMetaType::QDateTime)
        date = v.toDateTime().date();
    else
    {
        const QByteArray text = v.toString().trimmed().toUtf8();
        // The text must be exactly ten characters after trimming, so a stamp's text is refused
        // here even though parse_date would accept it.
        date = text.size() == 10 ? parse_date(text.constData(), text.size()) : QDate();
    }
    if (!date.isValid())
        bad_field(v, QStringLiteral("date"));
    return date;
}

PreciseTime time_from_field(const QVariant& v)
{
    if (is_no_value(v))
        return {};
    // A QTime brings no sub-millisecond part; any other type is read from its text.
    const PreciseTime time = v.metaType().id() == QMetaType::QTime ? PreciseTime(v.toTime()) : parse_time(v.toString());
    if (!time.isValid())
        bad_field(v, QStringLiteral("time"));
    return time;
}

PreciseStamp stamp_from_field(const QVariant& v)
{
    if (is_no_value(v))
        return {};
    const PreciseStamp stamp =
        v.metaType().id() == QMetaType::QDateTime ? PreciseStamp(v.toDateTime().toUTC()) : parse_stamp(v.toString());
    if (!stamp.isValid())
        bad_field(v, QStringLiteral("date and time"));
    return stamp;
}

QJsonValue json_from_field(const QVariant& v)
{
    // fromVariant gives Undefined for a type it cannot map, and that is refused.
    const QJsonValue value = QJsonValue::fromVariant(v);
    if (value.isUndefined())
        bad_field(v, QStringLiteral("JSON value"));
    return value;
}

bool is_null_cell(sqlite3_stmt* statement, int column)
{
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

double number_cell(sqlite3_stmt* statement, int column)
{
    return sqlite3_column_double(statement, column);
}

bool is_text_cell(sqlite3_stmt* statement, int column)
{
    return sqlite3_column_type(statement, column) == SQLITE_TEXT;
}

std::string_view text_cell(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // The length is asked for after the text, the order SQLite needs for the two to match. The
    // view is valid only until the statement steps, resets or is finalised.
    return text ? std::string_view(text, std::size_t(sqlite3_column_bytes(statement, column))) : std::string_view();
}

QVariant cell(sqlite3_stmt* statement, int column)
{
    // A NULL cell becomes a null QVariant, which the *_from_db functions treat as NULL.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
        const std::string_view text = text_cell(statement, column);
        return QVariant(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    default:
        return QVariant();
    }
}

qint64 int_from_stmt(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_INTEGER)
        return sqlite3_column_int64(statement, column);
    // Other cell types go through int_from_db, so a REAL cell holding 3.0 gives 3 and a NULL cell
    // throws.
    return int_from_db(cell(statement, column));
}

double real_from_stmt(sqlite3_stmt* statement, int column)
{
    const int type = sqlite3_column_type(statement, column);
    // INTEGER cells are read as doubles too.
    if (type == SQLITE_FLOAT || type == SQLITE_INTEGER)
        return sqlite3_column_double(statement, column);
    return real_from_db(cell(statement, column));
}

QString text_from_stmt(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_TEXT) {
        const std::string_view text = text_cell(statement, column);
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    return text_from_db(cell(statement, column));
}

QDate date_from_stmt(sqlite3_stmt* statement, int column)
{
    // Parses straight from the cell's bytes. When that fails, the fallback parses again and throws
    // unreadable with the stored value, the same error as the QVariant path.
    if (is_text_cell(statement, column)) {
        const std::string_view text = text_cell(statement, column);
        const QDate date = parse_date(text.data(), qsizetype(text.size()));
        if (date.isValid())
            return date;
    }
    return SqlTraits<QDate>::from_db(cell(statement, column));
}

PreciseTime time_from_stmt(sqlite3_stmt* statement, int column)
{
    // As for dates: a direct parse first, then the QVariant path raises the error.
    if (is_text_cell(statement, column)) {
        const std::string_view text = text_cell(statement, column);
        const PreciseTime time = parse_time(text.data(), qsizetype(text.size()));
        if (time.isValid())
            return time;
    }
    return SqlTraits<PreciseTime>::from_db(cell(statement, column));
}

PreciseStamp stamp_from_stmt(sqlite3_stmt* statement, int column)
{
    // As for dates: a direct parse first, then the QVariant path raises the error.
    if (is_text_cell(statement, column)) {
        const std::string_view text = text_cell(statement, column);
        const PreciseStamp stamp = parse_stamp(text.data(), qsizetype(text.size()));
        if (stamp.isValid())
            return stamp;
    }
    return SqlTraits<PreciseStamp>::from_db(cell(statement, column));
}

} // namespace detail
} // namespace orm
