#pragma once

// Conversion of member values to and from their stored form in SQLite, and from the loosely
// typed values of field maps. Stored forms: integers, reals, text; booleans 0/1; dates
// "YYYY-MM-DD"; times "HH:MM:SS.ffffff"; stamps "YYYY-MM-DD HH:MM:SS.ffffff" (UTC);
// JSON as its text; enumerations as their upper-case member name.

#include "platform/errors.h"

#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QTime>
#include <QVariant>

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>

struct sqlite3_stmt;

namespace orm {

/// A time of day with microseconds. QTime keeps milliseconds only; the microseconds below the
/// millisecond are kept beside it, so that a stored time comes back unchanged when its row is
/// written again. Converts from and to QTime (which drops the rest).
class PreciseTime : public QTime {
public:
    PreciseTime() = default;
    PreciseTime(const QTime& time, int sub_millisecond_us = 0) // NOLINT: implicit on purpose
        : QTime(time), _sub_ms_us(time.isValid() ? sub_millisecond_us : 0)
    {
    }
    /// The microseconds below the millisecond, 0 to 999.
    int sub_millisecond_us() const { return _sub_ms_us; }
    /// The fraction of the second in microseconds, 0 to 999999.
    int microsecond() const { return isValid() ? msec() * 1000 + _sub_ms_us : 0; }

private:
    int _sub_ms_us = 0;
};

/// A UTC date and time with microseconds; see PreciseTime.
class PreciseStamp : public QDateTime {
public:
    PreciseStamp() = default;
    PreciseStamp(const QDateTime& stamp, int sub_millisecond_us = 0) // NOLINT: implicit on purpose
        : QDateTime(stamp), _sub_ms_us(stamp.isValid() ? sub_millisecond_us : 0)
    {
    }
    int sub_millisecond_us() const { return _sub_ms_us; }
    int microsecond() const { return isValid() ? time().msec() * 1000 + _sub_ms_us : 0; }

private:
    int _sub_ms_us = 0;
};

/// Specialise for every enumeration stored in the database:
///   static constexpr std::string_view type_name;
///   static constexpr std::array<std::string_view, N> names;   // stored, upper case
///   static constexpr std::array<std::string_view, N> values;  // lower case
template <class E> struct EnumTraits;

template <class E>
concept StoredEnum = std::is_enum_v<E> && requires { EnumTraits<E>::names; };

template <StoredEnum E> QString enum_name(E e)
{
    const auto& names = EnumTraits<E>::names;
    return QString::fromUtf8(names[std::size_t(e)].data(), qsizetype(names[std::size_t(e)].size()));
}

template <StoredEnum E> QString enum_value(E e)
{
    const auto& values = EnumTraits<E>::values;
    return QString::fromUtf8(values[std::size_t(e)].data(), qsizetype(values[std::size_t(e)].size()));
}

template <StoredEnum E> constexpr std::size_t enum_count() { return EnumTraits<E>::names.size(); }

template <StoredEnum E> std::optional<E> enum_from_name(const QString& text)
{
    for (std::size_t i = 0; i < enum_count<E>(); ++i)
        if (enum_name(E(i)) == text)
            return E(i);
    return std::nullopt;
}

template <StoredEnum E> std::optional<E> enum_from_value(const QString& text)
{
    for (std::size_t i = 0; i < enum_count<E>(); ++i)
        if (enum_value(E(i)) == text)
            return E(i);
    return std::nullopt;
}

/// The member named by a lower-case value (or an upper-case name); ValueError otherwise.
template <StoredEnum E> E parse_enum(const QString& text)
{
    if (auto e = enum_from_value<E>(text))
        return *e;
    if (auto e = enum_from_name<E>(text))
        return *e;
    throw platform::ValueError(QStringLiteral("'%1' is not a valid %2")
                                   .arg(text, QString::fromUtf8(EnumTraits<E>::type_name.data(),
                                                                qsizetype(EnumTraits<E>::type_name.size()))));
}

// Stored text forms, read by hand from their fixed digits (the lists read thousands of them).
QString date_text(const QDate& date);
/// Throws ValueError naming `field` when `date` is valid but lies outside the years 1 to 9999:
/// its text would not read back as the same date, and every list that reads the row would fail.
void check_storable_date(const QDate& date, const QString& field);
QString time_text(const PreciseTime& time);     // six fraction digits
QString stamp_text(const PreciseStamp& stamp);  // converted to UTC, six fraction digits
QDate parse_date(const QString& text);          // invalid QDate when unreadable
PreciseTime parse_time(const QString& text);    // HH:MM, HH:MM:SS or HH:MM:SS.f (1 to 6 digits)
PreciseStamp parse_stamp(const QString& text);  // UTC; the date alone, or date, blank or T, time
QDate parse_date(const char* text, qsizetype size);
PreciseTime parse_time(const char* text, qsizetype size);
PreciseStamp parse_stamp(const char* text, qsizetype size);

/// Whether a field-map value stands for "no value": an empty or null QVariant, or one holding
/// a QDate, QTime or QDateTime that is not valid (Qt 6 no longer counts those as null).
bool is_no_value(const QVariant& v);

namespace detail {
[[noreturn]] void unreadable(const QVariant& value, const char* what);
qint64 int_from_db(const QVariant& v);
double real_from_db(const QVariant& v);
QString text_from_db(const QVariant& v);
QJsonValue json_from_db(const QVariant& v);
QVariant json_to_db(const QJsonValue& v);
qint64 int_from_field(const QVariant& v);
double real_from_field(const QVariant& v);
bool bool_from_field(const QVariant& v);
QString text_from_field(const QVariant& v);
QDate date_from_field(const QVariant& v);
PreciseTime time_from_field(const QVariant& v);
PreciseStamp stamp_from_field(const QVariant& v);
QJsonValue json_from_field(const QVariant& v);

// Reading one cell of the current row of a statement straight into its member.
bool is_null_cell(sqlite3_stmt* statement, int column);
QVariant cell(sqlite3_stmt* statement, int column); ///< the cell as a QVariant (integer, real, text, blob, null)
std::string_view text_cell(sqlite3_stmt* statement, int column); ///< the bytes of a text cell, empty otherwise
bool is_text_cell(sqlite3_stmt* statement, int column);
/// The cell as SQLite's arithmetic reads it (SUM(), TOTAL()): a text as the number it begins with, else 0.
double number_cell(sqlite3_stmt* statement, int column);
qint64 int_from_stmt(sqlite3_stmt* statement, int column);
double real_from_stmt(sqlite3_stmt* statement, int column);
QString text_from_stmt(sqlite3_stmt* statement, int column);
QDate date_from_stmt(sqlite3_stmt* statement, int column);
PreciseTime time_from_stmt(sqlite3_stmt* statement, int column);
PreciseStamp stamp_from_stmt(sqlite3_stmt* statement, int column);
} // namespace detail

template <class M> struct SqlTraits;

template <> struct SqlTraits<qint64> {
    static QVariant to_db(qint64 v) { return QVariant(v); }
    static qint64 from_db(const QVariant& v) { return detail::int_from_db(v); }
    static qint64 from_field(const QVariant& v) { return detail::int_from_field(v); }
    static qint64 from_stmt(sqlite3_stmt* st, int i) { return detail::int_from_stmt(st, i); }
};
template <> struct SqlTraits<int> {
    static QVariant to_db(int v) { return QVariant(qint64(v)); }
    static int from_db(const QVariant& v) { return int(detail::int_from_db(v)); }
    static int from_field(const QVariant& v) { return int(detail::int_from_field(v)); }
    static int from_stmt(sqlite3_stmt* st, int i) { return int(detail::int_from_stmt(st, i)); }
};
template <> struct SqlTraits<double> {
    static QVariant to_db(double v) { return QVariant(v); }
    static double from_db(const QVariant& v) { return detail::real_from_db(v); }
    static double from_field(const QVariant& v) { return detail::real_from_field(v); }
    static double from_stmt(sqlite3_stmt* st, int i) { return detail::real_from_stmt(st, i); }
};
template <> struct SqlTraits<bool> {
    static QVariant to_db(bool v) { return QVariant(qint64(v ? 1 : 0)); }
    static bool from_db(const QVariant& v) { return detail::int_from_db(v) != 0; }
    static bool from_field(const QVariant& v) { return detail::bool_from_field(v); }
    static bool from_stmt(sqlite3_stmt* st, int i) { return detail::int_from_stmt(st, i) != 0; }
};
template <> struct SqlTraits<QString> {
    // A null QString is stored as NULL, so NOT NULL columns reject a field never set.
    static QVariant to_db(const QString& v) { return v.isNull() ? QVariant() : QVariant(v); }
    static QString from_db(const QVariant& v) { return detail::text_from_db(v); }
    static QString from_field(const QVariant& v) { return detail::text_from_field(v); }
    static QString from_stmt(sqlite3_stmt* st, int i) { return detail::text_from_stmt(st, i); }
};
template <> struct SqlTraits<QDate> {
    static QVariant to_db(const QDate& v) { return v.isValid() ? QVariant(date_text(v)) : QVariant(); }
    static QDate from_db(const QVariant& v);
    static QDate from_field(const QVariant& v) { return detail::date_from_field(v); }
    static QDate from_stmt(sqlite3_stmt* st, int i) { return detail::date_from_stmt(st, i); }
};
template <> struct SqlTraits<PreciseTime> {
    static QVariant to_db(const PreciseTime& v) { return v.isValid() ? QVariant(time_text(v)) : QVariant(); }
    static PreciseTime from_db(const QVariant& v);
    static PreciseTime from_field(const QVariant& v) { return detail::time_from_field(v); }
    static PreciseTime from_stmt(sqlite3_stmt* st, int i) { return detail::time_from_stmt(st, i); }
};
template <> struct SqlTraits<PreciseStamp> {
    static QVariant to_db(const PreciseStamp& v) { return v.isValid() ? QVariant(stamp_text(v)) : QVariant(); }
    static PreciseStamp from_db(const QVariant& v);
    static PreciseStamp from_field(const QVariant& v) { return detail::stamp_from_field(v); }
    static PreciseStamp from_stmt(sqlite3_stmt* st, int i) { return detail::stamp_from_stmt(st, i); }
};
/// Plain QTime and QDateTime members read and write like the precise ones (the rest is dropped).
template <> struct SqlTraits<QTime> : SqlTraits<PreciseTime> {};
template <> struct SqlTraits<QDateTime> : SqlTraits<PreciseStamp> {};
template <> struct SqlTraits<QJsonValue> {
    static QVariant to_db(const QJsonValue& v) { return detail::json_to_db(v); }
    static QJsonValue from_db(const QVariant& v) { return detail::json_from_db(v); }
    static QJsonValue from_field(const QVariant& v) { return detail::json_from_field(v); }
    static QJsonValue from_stmt(sqlite3_stmt* st, int i) { return detail::json_from_db(detail::cell(st, i)); }
};
template <StoredEnum E> struct SqlTraits<E> {
    static QVariant to_db(E v) { return QVariant(enum_name(v)); }
    static E from_db(const QVariant& v)
    {
        if (auto e = enum_from_name<E>(detail::text_from_db(v)))
            return *e;
        detail::unreadable(v, EnumTraits<E>::type_name.data());
    }
    static E from_field(const QVariant& v)
    {
        if (v.metaType() == QMetaType::fromType<E>())
            return v.value<E>();
        return parse_enum<E>(v.toString());
    }
    static E from_stmt(sqlite3_stmt* st, int i)
    {
        if (detail::is_text_cell(st, i)) {
            const std::string_view stored = detail::text_cell(st, i);
            const auto& names = EnumTraits<E>::names;
            for (std::size_t k = 0; k < names.size(); ++k)
                if (names[k] == stored)
                    return E(k);
        }
        return from_db(detail::cell(st, i));
    }
};
/// Nullable columns map to std::optional; a null QVariant is std::nullopt.
template <class M> struct SqlTraits<std::optional<M>> {
    static QVariant to_db(const std::optional<M>& v) { return v ? SqlTraits<M>::to_db(*v) : QVariant(); }
    static std::optional<M> from_db(const QVariant& v)
    {
        if (v.isNull())
            return std::nullopt;
        return SqlTraits<M>::from_db(v);
    }
    static std::optional<M> from_field(const QVariant& v)
    {
        if (is_no_value(v))
            return std::nullopt;
        return SqlTraits<M>::from_field(v);
    }
    static std::optional<M> from_stmt(sqlite3_stmt* st, int i)
    {
        if (detail::is_null_cell(st, i))
            return std::nullopt;
        return SqlTraits<M>::from_stmt(st, i);
    }
};

} // namespace orm
