#include "platform/sql_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <stdexcept>

namespace orm {

QString date_text(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

QString time_text(const QTime& time)
{
    return time.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("000");
}

QString stamp_text(const QDateTime& stamp)
{
    const QDateTime utc = stamp.toUTC();
    return date_text(utc.date()) + QLatin1Char(' ') + time_text(utc.time());
}

QDate parse_date(const QString& text)
{
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

QTime parse_time(const QString& text)
{
    // HH:MM, HH:MM:SS or HH:MM:SS.f with up to six fraction digits.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,6}))?)?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    const int ms = match.captured(4).isEmpty() ? 0 : (match.captured(4) + QStringLiteral("000000")).left(3).toInt();
    return QTime(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), ms);
}

QDateTime parse_stamp(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QDate date = parse_date(trimmed);
    if (!date.isValid())
        return {};
    QTime time(0, 0);
    if (trimmed.size() > 10) {
        time = parse_time(trimmed.mid(11));
        if (!time.isValid() || (trimmed[10] != QLatin1Char(' ') && trimmed[10] != QLatin1Char('T')))
            return {};
    }
    return QDateTime(date, time, Qt::UTC);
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
    const QDate date = parse_date(detail::text_from_db(v));
    if (!date.isValid())
        detail::unreadable(v, "DATE");
    return date;
}

QTime SqlTraits<QTime>::from_db(const QVariant& v)
{
    const QTime time = parse_time(detail::text_from_db(v));
    if (!time.isValid())
        detail::unreadable(v, "TIME");
    return time;
}

QDateTime SqlTraits<QDateTime>::from_db(const QVariant& v)
{
    const QDateTime stamp = parse_stamp(detail::text_from_db(v));
    if (!stamp.isValid())
        detail::unreadable(v, "DATETIME");
    return stamp;
}

namespace detail {

void unreadable(const QVariant& value, const char* what)
{
    throw std::runtime_error(QStringLiteral("stored value '%1' cannot be read as %2")
                                 .arg(value.toString(), QString::fromUtf8(what))
                                 .toStdString());
}

qint64 int_from_db(const QVariant& v)
{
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
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        unreadable(v, "JSON");
    return doc.array().at(0);
}

QVariant json_to_db(const QJsonValue& v)
{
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
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15)
            return qint64(d);
        bad_field(v, QStringLiteral("whole number"));
    }
    bool ok = false;
    const qint64 n = is_number(v) ? v.toLongLong(&ok) : v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        bad_field(v, QStringLiteral("whole number"));
    return n;
}

double real_from_field(const QVariant& v)
{
    bool ok = false;
    const double d = is_number(v) ? v.toDouble(&ok) : v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        bad_field(v, QStringLiteral("number"));
    return d;
}

bool bool_from_field(const QVariant& v)
{
    if (is_number(v))
        return v.toLongLong() != 0;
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
    if (is_number(v) || v.canConvert<QString>())
        return v.toString();
    bad_field(v, QStringLiteral("text"));
}

QDate date_from_field(const QVariant& v)
{
    if (is_no_value(v))
        return {};
    QDate date;
    if (v.metaType().id() == QMetaType::QDate)
        date = v.toDate();
    else if (v.metaType().id() == QMetaType::QDateTime)
        date = v.toDateTime().date();
    else
        date = QDate::fromString(v.toString().trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        bad_field(v, QStringLiteral("date"));
    return date;
}

QTime time_from_field(const QVariant& v)
{
    if (is_no_value(v))
        return {};
    const QTime time = v.metaType().id() == QMetaType::QTime ? v.toTime() : parse_time(v.toString());
    if (!time.isValid())
        bad_field(v, QStringLiteral("time"));
    return time;
}

QDateTime stamp_from_field(const QVariant& v)
{
    if (is_no_value(v))
        return {};
    const QDateTime stamp =
        v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().toUTC() : parse_stamp(v.toString());
    if (!stamp.isValid())
        bad_field(v, QStringLiteral("date and time"));
    return stamp;
}

QJsonValue json_from_field(const QVariant& v)
{
    const QJsonValue value = QJsonValue::fromVariant(v);
    if (value.isUndefined())
        bad_field(v, QStringLiteral("JSON value"));
    return value;
}

} // namespace detail
} // namespace orm
