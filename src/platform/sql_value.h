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

namespace orm {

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

// Stored text forms.
QString date_text(const QDate& date);
QString time_text(const QTime& time);
QString stamp_text(const QDateTime& stamp); // converted to UTC
QDate parse_date(const QString& text);      // invalid QDate when unreadable
QTime parse_time(const QString& text);
QDateTime parse_stamp(const QString& text); // UTC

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
QTime time_from_field(const QVariant& v);
QDateTime stamp_from_field(const QVariant& v);
QJsonValue json_from_field(const QVariant& v);
} // namespace detail

template <class M> struct SqlTraits;

template <> struct SqlTraits<qint64> {
    static QVariant to_db(qint64 v) { return QVariant(v); }
    static qint64 from_db(const QVariant& v) { return detail::int_from_db(v); }
    static qint64 from_field(const QVariant& v) { return detail::int_from_field(v); }
};
template <> struct SqlTraits<int> {
    static QVariant to_db(int v) { return QVariant(qint64(v)); }
    static int from_db(const QVariant& v) { return int(detail::int_from_db(v)); }
    static int from_field(const QVariant& v) { return int(detail::int_from_field(v)); }
};
template <> struct SqlTraits<double> {
    static QVariant to_db(double v) { return QVariant(v); }
    static double from_db(const QVariant& v) { return detail::real_from_db(v); }
    static double from_field(const QVariant& v) { return detail::real_from_field(v); }
};
template <> struct SqlTraits<bool> {
    static QVariant to_db(bool v) { return QVariant(qint64(v ? 1 : 0)); }
    static bool from_db(const QVariant& v) { return detail::int_from_db(v) != 0; }
    static bool from_field(const QVariant& v) { return detail::bool_from_field(v); }
};
template <> struct SqlTraits<QString> {
    // A null QString is stored as NULL, so NOT NULL columns reject a field never set.
    static QVariant to_db(const QString& v) { return v.isNull() ? QVariant() : QVariant(v); }
    static QString from_db(const QVariant& v) { return detail::text_from_db(v); }
    static QString from_field(const QVariant& v) { return detail::text_from_field(v); }
};
template <> struct SqlTraits<QDate> {
    static QVariant to_db(const QDate& v) { return v.isValid() ? QVariant(date_text(v)) : QVariant(); }
    static QDate from_db(const QVariant& v);
    static QDate from_field(const QVariant& v) { return detail::date_from_field(v); }
};
template <> struct SqlTraits<QTime> {
    static QVariant to_db(const QTime& v) { return v.isValid() ? QVariant(time_text(v)) : QVariant(); }
    static QTime from_db(const QVariant& v);
    static QTime from_field(const QVariant& v) { return detail::time_from_field(v); }
};
template <> struct SqlTraits<QDateTime> {
    static QVariant to_db(const QDateTime& v) { return v.isValid() ? QVariant(stamp_text(v)) : QVariant(); }
    static QDateTime from_db(const QVariant& v);
    static QDateTime from_field(const QVariant& v) { return detail::stamp_from_field(v); }
};
template <> struct SqlTraits<QJsonValue> {
    static QVariant to_db(const QJsonValue& v) { return detail::json_to_db(v); }
    static QJsonValue from_db(const QVariant& v) { return detail::json_from_db(v); }
    static QJsonValue from_field(const QVariant& v) { return detail::json_from_field(v); }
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
};

} // namespace orm
