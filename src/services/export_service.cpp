/*
 * Each export reads everything inside one db_session closure into local row structs, then builds
 * its records outside it and writes the file once. The CSV exports put a translated header record
 * first, with each data record in the same column order. Contact names come from contact_names,
 * one query per distinct contact id. Invoices add a summed payment per invoice, and offers get net
 * and VAT from their items through offer_sums. The mileage log takes its rows and totals from
 * mileage_log. The iCalendar part formats dates, escapes text and derives a stable UID with the
 * helper functions, builds one VEVENT per gig with event_lines, and export_gigs_ical wraps those
 * events in one VCALENDAR.
 */
#include "services/export_service.h"

#include "services/export_common.h"
#include "services/mileage_log.h"

#include "config.h"
#include "database/engine.h"
#include "i18n.h"
#include "platform/clock.h"
#include "platform/csv.h"
#include "platform/save_file.h"

#include <QCryptographicHash>

#include <algorithm>
#include <map>

namespace export_service {

using database::db_session;
using database::Session;
using export_common::text;
using export_common::year_condition;
using i18n::_;
using models::Contact;
using models::Gig;
using models::GigStatus;
using models::Invoice;
using models::Offer;
using models::OfferItem;

namespace {

/// Names of the contacts with the given ids (deleted ones too: a document keeps its contact).
template <class Doc> std::map<qint64, QString> contact_names(Session& s, const std::vector<Doc>& docs)
{
    // The map holds each distinct contact id once, so ten invoices of one contact cost a single
    // name query.
    std::map<qint64, QString> names;
    for (const Doc& doc : docs)
        names.emplace(doc.contact_id, QString());
    for (auto& [id, name] : names) {
        // No deleted_at filter, so a document whose contact was deleted still shows that contact's
        // name.
        const QVariant found = s.scalar(QStringLiteral("SELECT name FROM contacts WHERE id = ?"), {id});
        name = found.toString();
    }
    return names;
}

/// A text column of user data, kept from running as a spreadsheet formula.
QString user_text(const std::optional<QString>& value)
{
    return csv::text(value.value_or(QString()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Contacts

QString export_contacts_csv(qint64 profile_id, const QString& path)
{
    // The id breaks ties, so contacts with equal names always come out in the same order.
    const std::vector<Contact> contacts = db_session([&](Session& s) {
        return s.select<Contact>(QStringLiteral("WHERE contacts.profile_id = ? AND contacts.deleted_at IS NULL "
                                                "ORDER BY contacts.name COLLATE BINARY, contacts.id"),
                                 {profile_id});
    });
    std::vector<csv::Record> records{
        {_("exp_hdr_name"), _("exp_hdr_company"), _("exp_hdr_type"), _("exp_hdr_email"), _("exp_hdr_email2"),
         _("exp_hdr_phone"), _("exp_hdr_phone2"), _("exp_hdr_address"), _("exp_hdr_postal"), _("exp_hdr_city"),
         _("exp_hdr_country"), _("exp_hdr_website"), _("exp_hdr_rating"), _("exp_hdr_notes")}};
    for (const Contact& c : contacts) {
        // A missing rating and a rating of 0 both give an empty cell.
        const QString rating = c.rating && *c.rating != 0 ? QString::number(*c.rating) : QString();
        records.push_back({user_text(c.name), user_text(c.company),
                           c.contact_type ? orm::enum_value(*c.contact_type) : QString(), user_text(c.email),
                           user_text(c.email2), user_text(c.phone), user_text(c.phone2), user_text(c.address),
                           user_text(c.postal_code), user_text(c.city), user_text(c.country), user_text(c.website),
                           rating, user_text(c.notes)});
    }
    csv::write_file(path, records);
    return path;
}

// ---------------------------------------------------------------------------------------------
// Invoices

QString export_invoices_csv(qint64 profile_id, std::optional<int> year, const QString& path)
{
    struct Row {
        Invoice invoice;
        QString contact;
        double paid = 0.0;
    };
    const std::vector<Row> rows = db_session([&](Session& s) {
        QVariantList params{profile_id};
        // year_condition appends the year after profile_id, matching the order of the two "?" in
        // the query text: profile first, then year.
        const QString years = year_condition(QStringLiteral("invoices.date"), year, params);
        std::vector<Invoice> invoices =
            s.select<Invoice>(QStringLiteral("JOIN contacts ON contacts.id = invoices.contact_id "
                                             "WHERE contacts.profile_id = ? AND invoices.deleted_at IS NULL%1 "
                                             "ORDER BY invoices.date, invoices.id")
                                  .arg(years),
                              params);
        const auto names = contact_names(s, invoices);
        std::vector<Row> result;
        for (Invoice& invoice : invoices) {
            // coalesce makes an invoice without payments report 0.0; otherwise every payment of
            // the invoice is summed.
            const double paid =
                s.scalar(QStringLiteral("SELECT coalesce(sum(amount), 0.0) FROM payments WHERE invoice_id = ?"),
                         {invoice.id})
                    .toDouble();
            // contact_names put every invoice's contact id into the map, so at() finds it; the id
            // is read here before the invoice is moved out on the next line.
            const QString contact = names.at(invoice.contact_id);
            result.push_back(Row{std::move(invoice), contact, paid});
        }
        return result;
    });

    std::vector<csv::Record> records{{_("exp_hdr_invoice_number"), _("exp_hdr_date"), _("exp_hdr_due"),
                                      _("exp_hdr_contact"), _("exp_hdr_status"), _("exp_hdr_net_eur"),
                                      _("exp_hdr_vat_eur"), _("exp_hdr_gross_eur"), _("exp_hdr_paid_eur"),
                                      _("exp_hdr_open_eur")}};
    for (const Row& row : rows) {
        const Invoice& inv = row.invoice;
        // Open is clamped at 0: gross 100 with 120 paid gives 0, not -20; a missing gross counts
        // as 0.
        const double open = std::max(0.0, inv.amount_gross.value_or(0.0) - row.paid);
        records.push_back({user_text(inv.invoice_number), csv::date(inv.date), csv::date(inv.due_date),
                           user_text(row.contact),
                           inv.status ? orm::enum_value(*inv.status) : QString(), csv::number(inv.amount_net),
                           csv::number(inv.amount_tax), csv::number(inv.amount_gross), csv::number(row.paid),
                           csv::number(open)});
    }
    csv::write_file(path, records);
    return path;
}

// ---------------------------------------------------------------------------------------------
// Offers

namespace {

// Net and VAT of one offer; gross is their sum, computed when the record is written.
struct OfferSums {
    double net = 0.0;
    double tax = 0.0;
};

/// Net and VAT of an offer's items, each item taxed at its own rate: the offer PDF shows the
/// same VAT, and one rate over the whole net would be wrong for offers with mixed rates.
OfferSums offer_sums(const std::vector<OfferItem>& items)
{
    OfferSums sums;
    for (const OfferItem& item : items) {
        // A missing quantity counts as 1: 2 x 50.00 at 19 % gives net 100.00 and tax 19.00, and a
        // second item of 1 x 10.00 at 7 % adds 10.00 and 0.70.
        const double net = item.quantity.value_or(1.0) * item.unit_price;
        sums.net += net;
        sums.tax += net * item.tax_rate.value_or(config::DEFAULT_TAX_RATE) / 100.0;
    }
    return sums;
}

} // namespace

QString export_offers_csv(qint64 profile_id, std::optional<int> year, const QString& path)
{
    struct Row {
        Offer offer;
        QString contact;
        QString gig;
        OfferSums sums;
    };
    const std::vector<Row> rows = db_session([&](Session& s) {
        QVariantList params{profile_id};
        const QString years = year_condition(QStringLiteral("offers.date"), year, params);
        std::vector<Offer> offers = s.select<Offer>(QStringLiteral("JOIN contacts ON contacts.id = offers.contact_id "
                                                                   "WHERE contacts.profile_id = ? AND "
                                                                   "offers.deleted_at IS NULL%1 "
                                                                   "ORDER BY offers.date, offers.id")
                                                        .arg(years),
                                                    params);
        const auto names = contact_names(s, offers);
        std::vector<Row> result;
        for (Offer& offer : offers) {
            const auto items = s.select<OfferItem>(
                QStringLiteral("WHERE offer_items.offer_id = ? ORDER BY offer_items.position, offer_items.id"),
                {offer.id});
            QString gig;
            // The gig title is looked up only when the offer has a gig id; otherwise the gig cell
            // stays empty.
            if (offer.gig_id)
                gig = s.scalar(QStringLiteral("SELECT title FROM gigs WHERE id = ?"), {*offer.gig_id}).toString();
            const QString contact = names.at(offer.contact_id);
            // The contact name was read before the offer is moved into the row.
            result.push_back(Row{std::move(offer), contact, gig, offer_sums(items)});
        }
        return result;
    });

    std::vector<csv::Record> records{{_("exp_hdr_offer_number"), _("exp_hdr_date"), _("exp_hdr_valid_until"),
                                      _("exp_hdr_contact"), _("exp_hdr_gig"), _("exp_hdr_status"), _("exp_hdr_net_eur"),
                                      _("exp_hdr_vat_eur"), _("exp_hdr_gross_eur")}};
    for (const Row& row : rows) {
        const Offer& o = row.offer;
        records.push_back({user_text(o.offer_number), csv::date(o.date), csv::date(o.valid_until),
                           user_text(row.contact), user_text(row.gig),
                           o.status ? orm::enum_value(*o.status) : QString(), csv::number(row.sums.net),
                           csv::number(row.sums.tax), csv::number(row.sums.net + row.sums.tax)});
    }
    csv::write_file(path, records);
    return path;
}

// ---------------------------------------------------------------------------------------------
// Mileage log

QString export_fahrtenbuch_csv(qint64 profile_id, std::optional<int> year, const QString& path)
{
    // Row selection belongs to mileage_log; the totals are computed from these same rows, so the
    // totals record always matches the lines above it.
    const auto rows = mileage_log::rows(profile_id, year);
    std::vector<csv::Record> records{{_("exp_hdr_date"), _("exp_hdr_gig"), _("exp_hdr_location"), _("exp_hdr_city"),
                                      _("exp_hdr_status"), _("exp_hdr_kilometers"), _("exp_hdr_rate_per_km"),
                                      _("exp_hdr_travel_costs_eur")}};
    for (const auto& row : rows)
        records.push_back({csv::date(row.date), user_text(row.title), user_text(row.venue), user_text(row.city),
                           orm::enum_value(row.status),
                           csv::number(row.km, 1), csv::number(row.rate), csv::number(row.cost)});
    const auto sum = mileage_log::totals(rows);
    // The totals label stands in the status column, kilometre and cost totals stand under their
    // own columns, and the rate cell is empty.
    records.push_back({QString(), QString(), QString(), QString(), _("exp_total_upper"), csv::number(sum.km, 1),
                       QString(), csv::number(sum.cost)});
    csv::write_file(path, records);
    return path;
}

// ---------------------------------------------------------------------------------------------
// iCalendar

QString _ical_dt(const QDate& date)
{
    // Year, month and day, zero-padded, with no separators.
    return date.toString(QStringLiteral("yyyyMMdd"));
}

QString _ical_dtt(const QDateTime& stamp)
{
    // Converted to UTC first, so a local stamp of 14:00 at offset +01:00 is written as 130000Z.
    return stamp.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString _esc(const std::optional<QString>& value)
{
    // Order matters: CR is folded into LF first, backslashes are doubled before the other escapes
    // add theirs, and LF becomes "\n" last so that its backslash is not doubled.
    QString text = value.value_or(QString());
    // A CR would stay raw in the file and end the line early for most readers.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char(';'), QStringLiteral("\\;"));
    text.replace(QLatin1Char(','), QStringLiteral("\\,"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text;
}

// Both inputs are stored with the gig, so a gig keeps the same UID across exports; a gig with an
// invalid creation stamp is keyed by its id alone.
QString gig_uid(qint64 gig_id, const QDateTime& created_at)
{
    QByteArray seed = "tarvello-gig:" + QByteArray::number(gig_id);
    if (created_at.isValid())
        seed += ':' + created_at.toUTC().toString(Qt::ISODateWithMs).toLatin1();
    // The first 8 lower-case hex digits of the SHA-256 of the seed.
    const QByteArray digest = QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(8);
    return QString::number(gig_id) + QLatin1Char('-') + QString::fromLatin1(digest) + QStringLiteral("@tarvello");
}

namespace {

// has_contact tells a gig with no contact, or with a contact id that has no row, apart from a
// contact whose name is empty.
struct CalendarGig {
    Gig gig;
    QString contact; ///< the contact's name; empty without contact
    bool has_contact = false;
};

// The organizer appears only with a contact, the fee only when it is set and not zero, and the
// notes only when they are not empty; each later part is added after a line break.
QString event_description(const CalendarGig& entry)
{
    QString description;
    if (entry.has_contact)
        description += _("exp_ical_organizer", {{"name", entry.contact}});
    const Gig& gig = entry.gig;
    if (gig.fee_gross && *gig.fee_gross != 0.0)
        description += QLatin1Char('\n') + _("exp_ical_fee", {{"amount", csv::number(gig.fee_gross)}});
    if (gig.notes && !gig.notes->isEmpty())
        description += QLatin1Char('\n') + *gig.notes;
    return description;
}

QStringList event_lines(const CalendarGig& entry, const QString& stamp)
{
    const Gig& gig = entry.gig;
    QStringList lines{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + gig_uid(gig.id, gig.created_at),
                      QStringLiteral("DTSTAMP:") + stamp};
    // The timed form needs a valid start time; a gig without one, even if it has an end time, is
    // written as an all-day event.
    if (gig.start_time && gig.start_time->isValid()) {
        const QString time_format = QStringLiteral("'T'HHmmss");
        lines << QStringLiteral("DTSTART:") + _ical_dt(gig.date) + gig.start_time->toString(time_format);
        // An end before the start is a night past midnight (22:00-04:00) and ends on the next
        // day; an end equal to the start gives no length, and the event is the start instant.
        // Compared in whole seconds, as written.
        const auto seconds = [](const QTime& time) { return QTime(0, 0).secsTo(time); };
        // Example: start 22:00 and end 04:00 give 79200 and 14400 seconds; the end is smaller, so
        // DTEND falls on the next day.
        if (gig.end_time && gig.end_time->isValid() && seconds(*gig.end_time) != seconds(*gig.start_time)) {
            const bool same_day = seconds(*gig.end_time) > seconds(*gig.start_time);
            const QDate end_day = same_day ? gig.date : gig.date.addDays(1);
            lines << QStringLiteral("DTEND:") + _ical_dt(end_day) + gig.end_time->toString(time_format);
        }
    } else {
        // An all-day event ends (exclusively) on the next day.
        lines << QStringLiteral("DTSTART;VALUE=DATE:") + _ical_dt(gig.date)
              << QStringLiteral("DTEND;VALUE=DATE:") + _ical_dt(gig.date.addDays(1));
    }
    QStringList place;
    // Venue and city are joined as "venue, city", skipping either part when it is missing or
    // empty.
    for (const auto& part : {gig.location_name, gig.location_city})
        if (part && !part->isEmpty())
            place << *part;
    // Only CANCELLED gigs are written as CANCELLED; every other gig status is written as
    // CONFIRMED.
    lines << QStringLiteral("SUMMARY:") + _esc(gig.title)
          << QStringLiteral("LOCATION:") + _esc(place.join(QStringLiteral(", ")))
          << QStringLiteral("DESCRIPTION:") + _esc(event_description(entry))
          << QStringLiteral("STATUS:") +
                 (gig.status == GigStatus::CANCELLED ? QStringLiteral("CANCELLED") : QStringLiteral("CONFIRMED"))
          << QStringLiteral("END:VEVENT");
    return lines;
}

} // namespace

QString export_gigs_ical(qint64 profile_id, std::optional<int> year, const QString& path)
{
    // The query already excludes gigs without a date; the isValid check further down also drops
    // dates that load as invalid.
    const std::vector<CalendarGig> gigs = db_session([&](Session& s) {
        QVariantList params{profile_id};
        const QString years = year_condition(QStringLiteral("gigs.date"), year, params);
        std::vector<CalendarGig> result;
        for (Gig& gig : s.select<Gig>(QStringLiteral("WHERE gigs.profile_id = ? AND gigs.deleted_at IS NULL "
                                                     "AND gigs.date IS NOT NULL%1 ORDER BY gigs.date, gigs.id")
                                          .arg(years),
                                      params)) {
            CalendarGig entry{std::move(gig), QString(), false};
            if (entry.gig.contact_id) {
                // rows() instead of scalar() so that a missing contact row can be told apart from
                // a contact with an empty name.
                const auto rows =
                    s.rows(QStringLiteral("SELECT name FROM contacts WHERE id = ?"), {*entry.gig.contact_id});
                entry.has_contact = !rows.empty();
                if (entry.has_contact)
                    entry.contact = rows.front().value(0).toString();
            }
            if (entry.gig.date.isValid())
                result.push_back(std::move(entry));
        }
        return result;
    });

    // One stamp, taken once, serves as DTSTAMP for every event of the export.
    const QString stamp = _ical_dtt(platform::clock::now_utc());
    // Only the calendar's display name uses this: the given year, or the current year when all
    // years are exported.
    const int calendar_year = year.value_or(QDate::currentDate().year());
    QStringList lines{QStringLiteral("BEGIN:VCALENDAR"),
                      QStringLiteral("VERSION:2.0"),
                      QStringLiteral("PRODID:-//Tarvello//Tarvello//DE"),
                      QStringLiteral("CALSCALE:GREGORIAN"),
                      QStringLiteral("METHOD:PUBLISH"),
                      QStringLiteral("X-WR-CALNAME:Tarvello Gigs ") + QString::number(calendar_year),
                      QStringLiteral("X-WR-TIMEZONE:Europe/Berlin")};
    for (const CalendarGig& entry : gigs)
        lines << event_lines(entry, stamp);
    lines << QStringLiteral("END:VCALENDAR");
    // Lines are joined with CR LF and one more CR LF ends the last line; the text is written as
    // UTF-8.
    platform::save_file(path, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    return path;
}

} // namespace export_service
