/*
 * Reads the mileage log rows of a profile straight from the gigs table. Each trip is priced with
 * its own rate or the configured default rate, and kilometres and costs are summed for the log's
 * totals row.
 */
#include "services/mileage_log.h"

#include "services/export_common.h"

#include "config.h"
#include "database/engine.h"

namespace mileage_log {

using database::db_session;
using database::Session;
using export_common::text;
using export_common::year_condition;

std::vector<Row> rows(qint64 profile_id, std::optional<int> year)
{
    // Only the columns the log prints: the log of every year holds tens of thousands of rows,
    // and whole gig records would hold a few kilobytes each.
    return db_session([&](Session& s) {
        QVariantList params{profile_id};
        // The year fragment is inserted after the km condition. params is handed over so that any
        // value the fragment needs follows profile_id in placeholder order.
        const QString years = year_condition(QStringLiteral("gigs.date"), year, params);
        std::vector<Row> rows;
        s.for_each_row(QStringLiteral("SELECT date, title, location_name, location_city, status, travel_km, "
                                      "travel_rate FROM gigs WHERE gigs.profile_id = ? AND gigs.deleted_at IS NULL "
                                      "AND gigs.travel_km > 0%1 ORDER BY gigs.date, gigs.id")
                           .arg(years),
                       params, [&](sqlite3_stmt* gig) {
                           Row row;
                           row.date = orm::SqlTraits<QDate>::from_stmt(gig, 0);
                           row.title = orm::SqlTraits<QString>::from_stmt(gig, 1);
                           row.venue = text(orm::SqlTraits<std::optional<QString>>::from_stmt(gig, 2));
                           row.city = text(orm::SqlTraits<std::optional<QString>>::from_stmt(gig, 3));
                           row.status = orm::SqlTraits<models::GigStatus>::from_stmt(gig, 4);
                           row.km = orm::SqlTraits<std::optional<double>>::from_stmt(gig, 5).value_or(0.0);
                           row.rate = rate_of(orm::SqlTraits<std::optional<double>>::from_stmt(gig, 6));
                           // Example: 120 km with no stored rate costs 120 × 0.30 = 36.0 at the
                           // default rate.
                           row.cost = row.km * row.rate;
                           rows.push_back(std::move(row));
                       });
        return rows;
    });
}

double rate_of(std::optional<double> travel_rate)
{
    // A stored rate of exactly 0 is treated like a missing one, so no gig prices its trip at zero.
    return travel_rate && *travel_rate != 0.0 ? *travel_rate : config::DEFAULT_TRAVEL_RATE;
}

Totals totals(const std::vector<Row>& rows)
{
    Totals sum;
    for (const Row& row : rows) {
        // Costs are summed per row rather than computed as total km times one rate, because each
        // row may carry its own rate.
        sum.km += row.km;
        sum.cost += row.cost;
    }
    return sum;
}

} // namespace mileage_log
