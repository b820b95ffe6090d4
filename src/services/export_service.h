#pragma once

// Exports for spreadsheets, accountants and calendars: the profile's contacts, invoices and
// offers and the mileage log as CSV (in the one dialect of platform/csv.h), the mileage log as
// PDF, and the gigs of a year as an iCalendar file. Each export reads in one unit of work of its
// own, writes the file after it (replacing one at the path) and returns the path; nothing is
// written back. A path that cannot be written throws std::runtime_error. Headers come from the
// translation table in the active language; values and number forms are the same in both.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace export_service {

/// The profile's contacts that are not deleted, by name in byte order; 14 columns.
QString export_contacts_csv(qint64 profile_id, const QString& path);

/// The invoices of the profile's contacts that are not deleted, of every status, dated in
/// `year` when one is given, by date; 10 columns with the paid sum and what is still open.
QString export_invoices_csv(qint64 profile_id, std::optional<int> year, const QString& path);

/// The offers of the profile's contacts that are not deleted, of every status, dated in `year`
/// when one is given, by date; 9 columns. The VAT is the sum of each item's tax at its own rate.
QString export_offers_csv(qint64 profile_id, std::optional<int> year, const QString& path);

/// The mileage log: the profile's gigs that are not deleted with more than 0 km, of every
/// status, dated in `year` when one is given, by date, then one totals record (always).
QString export_fahrtenbuch_csv(qint64 profile_id, std::optional<int> year, const QString& path);

/// The same gigs as export_fahrtenbuch_csv() as an A4 PDF table with a totals row.
QString export_fahrtenbuch_pdf(qint64 profile_id, std::optional<int> year, const QString& path);

/// The profile's gigs that are not deleted, of every status, dated in `year` (all years when
/// none), as RFC 5545 text: CR LF line ends, no folding, no byte-order mark. All-day gigs are
/// DATE values with the end on the next day; timed gigs are floating local times ending at the
/// end time when it is later than the start. Each event's UID is the same at every export of
/// the gig, so calendars update the events of an earlier import instead of adding them again.
QString export_gigs_ical(qint64 profile_id, std::optional<int> year, const QString& path);

/// "%Y%m%d" of a date.
QString _ical_dt(const QDate& date);
/// "%Y%m%dT%H%M%SZ" of a UTC stamp.
QString _ical_dtt(const QDateTime& stamp);
/// iCalendar TEXT escaping: backslash, ";" and "," get a backslash, CR LF, CR and LF become
/// "\n"; no value gives empty text.
QString _esc(const std::optional<QString>& value);

/// The UID of a gig's event: its id, "-", 8 lower-case hex digits drawn from the id and the
/// gig's creation stamp, "@tarvello". The same for a gig at every export, different for gigs of
/// other data folders that share the id.
QString gig_uid(qint64 gig_id, const QDateTime& created_at);

} // namespace export_service
