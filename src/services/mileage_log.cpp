#include "services/mileage_log.h"

#include "services/export_common.h"

#include "config.h"
#include "database/engine.h"

namespace mileage_log {

using database::db_session;
using database::Session;
using export_common::text;
using export_common::year_condition;
using models::Gig;

std::vector<Row> rows(qint64 profile_id, std::optional<int> year)
{
    const std::vector<Gig> gigs = db_session([&](Session& s) {
        QVariantList params{profile_id};
        const QString years = year_condition(QStringLiteral("gigs.date"), year, params);
        return s.select<Gig>(QStringLiteral("WHERE gigs.profile_id = ? AND gigs.deleted_at IS NULL "
                                            "AND gigs.travel_km > 0%1 ORDER BY gigs.date, gigs.id")
                                 .arg(years),
                             params);
    });
    std::vector<Row> rows;
    for (const Gig& gig : gigs) {
        Row row;
        row.date = gig.date;
        row.title = gig.title;
        row.venue = text(gig.location_name);
        row.city = text(gig.location_city);
        row.status = gig.status;
        row.km = gig.travel_km.value_or(0.0);
        row.rate = rate_of(gig.travel_rate);
        row.cost = row.km * row.rate;
        rows.push_back(row);
    }
    return rows;
}

double rate_of(std::optional<double> travel_rate)
{
    return travel_rate && *travel_rate != 0.0 ? *travel_rate : config::DEFAULT_TRAVEL_RATE;
}

Totals totals(const std::vector<Row>& rows)
{
    Totals sum;
    for (const Row& row : rows) {
        sum.km += row.km;
        sum.cost += row.cost;
    }
    return sum;
}

} // namespace mileage_log
