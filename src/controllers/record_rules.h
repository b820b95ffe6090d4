#pragma once

// Small rules that several business-rule modules share.

#include "database/engine.h"
#include "platform/clock.h"

#include <QDate>
#include <QString>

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
