/*
 * Builds test fixtures from counts. The invoice and offer builders share one customer contact and
 * one generic item generator, line_items_of, whose items invoice_with and offer_with wrap with
 * fixed numbers and dates. Each *_of helper takes a count, generates that many entries and hands
 * them to the matching *_with builder; tracks feed setlists the same way. Activity rows and
 * checklist entries are returned as plain values. Only add_travelled_gigs writes to the database.
 */
#pragma once

// Documents of any length built in memory, for the document tests and benchmarks: an invoice or
// offer of n items, a setlist of n tracks, an activity report of n rows, a checklist of n
// entries, and n travelled gigs of a year stored for the mileage log.

#include "controllers/next_action_controller.h"
#include "database/engine.h"
#include "database/models.h"

#include <QDate>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace document_data {

// Every invoice and offer gets this same contact.
inline models::Contact customer()
{
    models::Contact contact;
    contact.name = QStringLiteral("Anna Berger");
    contact.company = QStringLiteral("Kellerwerk");
    contact.address = QStringLiteral("Hafenstraße 3");
    contact.postal_code = QStringLiteral("20457");
    contact.city = QStringLiteral("Hamburg");
    return contact;
}

/// `count` items at 100 each and 19 % VAT, described as `description` followed by their number
/// when it holds "%1".
template <class Item>
std::vector<Item> line_items_of(int count, const QString& description = QStringLiteral("Leistung %1"),
                                double price = 100)
{
    std::vector<Item> items;
    for (int i = 0; i < count; ++i) {
        Item item;
        // Numbering starts at 1 while position starts at 0, so item 0 reads "Leistung 1"; a
        // description without "%1" is copied unchanged to every item.
        item.description = description.contains(QStringLiteral("%1")) ? description.arg(i + 1) : description;
        item.quantity = 1;
        item.unit_price = price;
        item.tax_rate = 19;
        item.position = i;
        items.push_back(item);
    }
    return items;
}

/// An invoice of `items` with the totals the finance rules store for them.
inline models::Invoice invoice_with(std::vector<models::InvoiceItem> items)
{
    models::Invoice invoice;
    invoice.invoice_number = QStringLiteral("RE-2026-001");
    invoice.date = QDate(2026, 3, 2);
    invoice.due_date = QDate(2026, 3, 16);
    invoice.contact = customer();
    invoice.gig = std::optional<models::Gig>();
    double net = 0;
    for (const auto& item : items)
        net += item.quantity.value_or(0) * item.unit_price;
    invoice.amount_net = net;
    // Tax and gross come from the summed net at a fixed 19 %, not from each item's own tax_rate.
    invoice.amount_tax = net * 0.19;
    invoice.amount_gross = net * 1.19;
    invoice.tax_rate = 19;
    invoice.items = std::move(items);
    return invoice;
}

inline models::Invoice invoice_of(int items, const QString& description = QStringLiteral("Leistung %1"))
{
    return invoice_with(line_items_of<models::InvoiceItem>(items, description));
}

inline models::Offer offer_with(std::vector<models::OfferItem> items)
{
    models::Offer offer;
    offer.offer_number = QStringLiteral("ANG-2026-001");
    offer.date = QDate(2026, 2, 1);
    offer.valid_until = QDate(2026, 2, 28);
    offer.contact = customer();
    offer.gig = std::optional<models::Gig>();
    offer.items = std::move(items);
    return offer;
}

inline models::Offer offer_of(int items, const QString& description = QStringLiteral("Leistung %1"))
{
    return offer_with(line_items_of<models::OfferItem>(items, description));
}

inline models::Track track_of(int number)
{
    models::Track track;
    track.title = QStringLiteral("Titel %1").arg(number);
    // Artists repeat every 97 tracks, so tracks 1 and 98 share "Artist 1".
    track.artist = QStringLiteral("Artist %1").arg(number % 97);
    track.genre = QStringLiteral("Techno");
    // BPM cycles through 118–131; track 15 gets 119 and a duration of 215 seconds.
    track.bpm = 118 + number % 14;
    track.key = QStringLiteral("8A");
    // Durations cycle through 200–379 seconds.
    track.duration_sec = 200 + number % 180;
    return track;
}

inline models::Setlist setlist_with(const std::vector<models::Track>& tracks)
{
    models::Setlist setlist;
    setlist.name = QStringLiteral("Marathon");
    setlist.gig = std::optional<models::Gig>();
    std::vector<models::SetlistTrack> entries;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        models::SetlistTrack entry;
        // Positions are zero-based and follow the order of the given tracks.
        entry.position = qint64(i);
        entry.track = tracks[i];
        entries.push_back(entry);
    }
    setlist.tracks = entries;
    return setlist;
}

inline models::Setlist setlist_of(int count)
{
    std::vector<models::Track> tracks;
    for (int i = 0; i < count; ++i)
        tracks.push_back(track_of(i + 1));
    return setlist_with(tracks);
}

inline std::vector<next_action_controller::ActivityRow> activity_of(int count)
{
    std::vector<next_action_controller::ActivityRow> rows;
    // The base time is fixed in UTC, so results do not depend on the local time zone.
    const QDateTime done(QDate(2026, 3, 5), QTime(9, 30), Qt::UTC);
    for (int i = 0; i < count; ++i)
        rows.push_back({done.addSecs(i * 60), QStringLiteral("gig"), i + 1, QStringLiteral("Gig %1").arg(i + 1),
                        QStringLiteral("Technik klären"), QDate(2026, 3, 4)});
    return rows;
}

inline QVariantList checklist_of(int count)
{
    QVariantList items;
    for (int i = 0; i < count; ++i)
        items.append(QVariantMap{{QStringLiteral("text"), QStringLiteral("Anforderung %1").arg(i + 1)},
                                 {QStringLiteral("checked"), i % 2 == 0}});
    return items;
}

/// Stores `count` gigs of `profile_id` in `year` with driven kilometres.
inline void add_travelled_gigs(qint64 profile_id, int count, int year = 2025)
{
    // All gigs are inserted inside one db_session call.
    database::db_session([&](database::Session& s) {
        for (int i = 0; i < count; ++i) {
            models::Gig gig;
            gig.profile_id = profile_id;
            gig.title = QStringLiteral("Gig %1").arg(i + 1);
            // Dates wrap every 365 gigs, so gig 366 falls on 1 January again.
            gig.date = QDate(year, 1, 1).addDays(i % 365);
            // Kilometres cycle through 10–99; gig 1 drives 10 and gig 91 drives 10 again.
            gig.travel_km = 10 + i % 90;
            gig.location_name = QStringLiteral("Halle 7");
            gig.location_city = QStringLiteral("Kiel");
            s.insert(gig);
        }
    });
}

} // namespace document_data
