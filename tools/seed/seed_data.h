#pragma once

// The reproducible development data set of tarvello-seed, written into the database of the
// current data folder (config::init() must have run). Used by the tool, the benchmarks and the
// tests that compare results against stored files.

#include <QDate>

namespace seed {

struct Options {
    quint32 seed = 1;
    int contacts = 2000;
    int gigs = 10000;
    int invoices = 3000;
    int offers = 3000;
    int tracks = 20000;
    int years = 10; ///< years the gigs span, ending half a year after `today`
    QDate today;    ///< the reference day; the clock is fixed to it while the data are written
};

struct Counts {
    int contacts = 0, gigs = 0, tracks = 0, invoices = 0, offers = 0, payments = 0, dunning = 0;
    int tag_links = 0, reminders = 0, setlists = 0, log_rows = 0;
};

/// Creates the tables and fills them. The same options give the same data on every platform.
/// Throws when the database already holds a profile or a contact (nothing is written then).
Counts fill(const Options& options);

} // namespace seed
