#pragma once

// Small rules that several business-rule modules share.

#include "database/engine.h"
#include "platform/clock.h"
#include "platform/errors.h"

#include <QDate>
#include <QString>

#include <cmath>
#include <optional>

namespace record_rules {

/// Marks a record deleted (deleted_at = now, updated_at renewed); nothing for a missing id.
template <class Record> void soft_delete(qint64 id)
{
    database::db_session([&](database::Session& s) {
        auto record = s.get<Record>(id);
        if (!record)
            return;
        record->deleted_at = platform::clock::now_utc();
        s.update(*record);
    });
}

/// The largest magnitude of an amount, quantity or price: doubles hold every cent below it
/// exactly, and products and sums of such values stay finite.
inline constexpr double MAX_AMOUNT = 1e12;

/// `value` when it is finite and its magnitude at most MAX_AMOUNT; ValueError naming `field`
/// otherwise.
inline double checked_amount(double value, const QString& field)
{
    if (!std::isfinite(value) || std::fabs(value) > MAX_AMOUNT)
        throw platform::ValueError(QStringLiteral("%1 '%2' is out of range: amounts, quantities and prices lie between "
                                                  "-1,000,000,000,000 and 1,000,000,000,000")
                                       .arg(field, QString::number(value)));
    return value;
}

inline std::optional<double> checked_amount(const std::optional<double>& value, const QString& field)
{
    return value ? std::optional<double>(checked_amount(*value, field)) : std::nullopt;
}

/// A date as dd.mm.yyyy; empty for none.
inline QString dmy(const std::optional<QDate>& date)
{
    return date && date->isValid() ? date->toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

/// The text of a nullable column; empty for none.
inline QString text(const std::optional<QString>& value) { return value.value_or(QString()); }

/// Postal code and city joined by one blank, trimmed.
inline QString place(const std::optional<QString>& postal_code, const std::optional<QString>& city)
{
    return (text(postal_code) + QLatin1Char(' ') + text(city)).trimmed();
}

} // namespace record_rules
