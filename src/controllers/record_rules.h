#pragma once

// Small rules that several business-rule modules share.

#include "database/engine.h"
#include "formatting.h"
#include "i18n.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/number_text.h"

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

/// A number refused by checked_amount() as the message shows it: in the documents' digit form
/// where that stays readable, else in its shortest form ("1e+300", "inf").
inline QString refused_number_text(double value)
{
    return std::isfinite(value) && std::fabs(value) < 1e18 ? formatting::fmt_number(value, 2)
                                                           : platform::shortest_float_text(value);
}

/// Whether `value` is finite and its magnitude at most MAX_AMOUNT.
inline bool in_amount_range(double value) { return std::isfinite(value) && std::fabs(value) <= MAX_AMOUNT; }

/// `value` when it is in_amount_range(); otherwise ValueError naming the field by `label`, the
/// field's name as the user reads it.
inline double checked_amount(double value, const QString& label)
{
    if (!in_amount_range(value))
        throw platform::ValueError(
            i18n::_("common_amount_out_of_range", {{"label", label}, {"value", refused_number_text(value)}}));
    return value;
}

inline std::optional<double> checked_amount(const std::optional<double>& value, const QString& label)
{
    return value ? std::optional<double>(checked_amount(*value, label)) : std::nullopt;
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
