#pragma once

// Small helpers that the export modules share.

#include <QString>
#include <QVariantList>

#include <optional>

namespace export_common {

/// A nullable text column; empty for none.
inline QString text(const std::optional<QString>& value) { return value.value_or(QString()); }

/// The condition " AND <year of column> = ?" for `year`, its parameter appended to `params`;
/// empty without a year. `column` holds an ISO date.
inline QString year_condition(const QString& column, std::optional<int> year, QVariantList& params)
{
    if (!year)
        return QString();
    params << *year;
    return QStringLiteral(" AND CAST(strftime('%Y', %1) AS INTEGER) = ?").arg(column);
}

} // namespace export_common
