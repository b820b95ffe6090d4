#pragma once

// The rows of the mileage log, shared by its CSV and its PDF form.

#include "database/models.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace mileage_log {

struct Row {
    QDate date;
    QString title;
    QString venue;
    QString city;
    models::GigStatus status = models::GigStatus::INQUIRY;
    double km = 0.0;
    double rate = 0.0; ///< per km; the default rate when the gig has none or 0
    double cost = 0.0; ///< km x rate
};

struct Totals {
    double km = 0.0;
    double cost = 0.0;
};

/// The profile's gigs that are not deleted with more than 0 km, of every status, dated in
/// `year` when one is given, by date; read in one unit of work.
std::vector<Row> rows(qint64 profile_id, std::optional<int> year);

/// The rate a gig's travel costs are computed with: its own, or 0.30 when it has none or 0.
double rate_of(std::optional<double> travel_rate);

Totals totals(const std::vector<Row>& rows);

} // namespace mileage_log
