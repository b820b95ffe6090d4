#pragma once

// The conditions of the partial indexes that the dashboard's reads go through. SQLite reads a
// partial index only for a statement whose WHERE clause holds the index's condition as it is
// written there (with literal values, not bound ones), so each statement that means to use one
// of these indexes takes its condition from here, as the index itself does.

#include <QString>
#include <QStringList>

namespace models::indexed {

/// The live contacts.
inline const QString LIVE_CONTACTS = QStringLiteral("contacts.deleted_at IS NULL");

/// The live contacts that have a birthday.
inline const QString KNOWN_BIRTHDAYS = QStringLiteral("contacts.deleted_at IS NULL AND contacts.birthday IS NOT NULL");

/// The live invoices that the dashboard lists as open: drafts, sent, partly paid and overdue.
inline const QString OPEN_INVOICES =
    QStringLiteral("invoices.deleted_at IS NULL AND invoices.status IN ('DRAFT', 'SENT', 'PARTIAL', 'OVERDUE')");

/// The live invoices marked paid.
inline const QString PAID_INVOICES = QStringLiteral("invoices.deleted_at IS NULL AND invoices.status = 'PAID'");

/// The live invoices and offers, as the finance lists show them.
inline const QString LIVE_INVOICES = QStringLiteral("invoices.deleted_at IS NULL");
inline const QString LIVE_OFFERS = QStringLiteral("offers.deleted_at IS NULL");

/// The live contacts, invoices and offers with a next action.
inline const QString CONTACT_ACTIONS =
    QStringLiteral("contacts.deleted_at IS NULL AND contacts.next_action IS NOT NULL AND contacts.next_action != ''");
inline const QString INVOICE_ACTIONS =
    QStringLiteral("invoices.deleted_at IS NULL AND invoices.next_action IS NOT NULL AND invoices.next_action != ''");
inline const QString OFFER_ACTIONS =
    QStringLiteral("offers.deleted_at IS NULL AND offers.next_action IS NOT NULL AND offers.next_action != ''");

/// The live gigs that still ask for a next step: inquiries, offers sent and confirmed gigs.
inline const QString OPEN_GIGS =
    QStringLiteral("gigs.deleted_at IS NULL AND gigs.status IN ('INQUIRY', 'OFFER_SENT', 'CONFIRMED')");

/// The order of the next steps (an index's expressions name their columns bare) of the open gigs: by the next action's
/// date, else the gig's own date; on one date a gig without a next action (a prompt to set one) first; then by date and
/// id.
inline const QString GIG_NEXT_STEP_ORDER = QStringLiteral(
    "coalesce(next_action_date, date), CASE WHEN next_action IS NULL OR next_action = '' THEN 0 ELSE 1 END,"
    " date, id");

/// The index of the gigs' searched texts (title, venue name, venue city), each lower-cased over the
/// whole of Unicode by the fold_case() that every connection of the program registers, joined into
/// one value by folded_texts(). A statement names the index and writes the expression as it is
/// here: SQLite then reads its value from the index instead of folding every gig's texts again,
/// and one contains_bytes() call per gig looks in all three.
inline const QString GIG_TEXTS_INDEX = QStringLiteral("ix_gigs_search_texts");
inline const QString FOLDED_GIG_TEXTS = QStringLiteral("folded_texts(title, location_name, location_city)");

/// Indexes that earlier versions created and later ones replaced: dropped at start.
inline const QStringList REPLACED_INDEXES{QStringLiteral("ix_gigs_folded_texts")};

/// The index of the live gigs by status in date order by id: the pipeline's columns.
inline const QString GIG_STATUS_INDEX = QStringLiteral("ix_gigs_profile_id_deleted_at_status_date_id");

/// The table of the live gigs' fees by profile and status, kept by triggers on gigs.
inline const QString GIG_FEE_TALLY = QStringLiteral("gig_fee_tally");

/// The index of the tracks' searched texts (title, artist, genre), each lower-cased by SQLite's
/// lower(): the ASCII letters alone, as LIKE compares them.
inline const QString TRACK_TEXTS_INDEX = QStringLiteral("ix_tracks_lowered_texts");
inline const QStringList LOWERED_TRACK_TEXTS{QStringLiteral("lower(title)"), QStringLiteral("lower(artist)"),
                                             QStringLiteral("lower(genre)")};

/// The trigram table of the tracks' searched texts (title, artist, genre), lowered as in the
/// index above: it finds the tracks whose texts contain a text of three characters or more.
inline const QString TRACK_TRIGRAMS = QStringLiteral("track_trigrams");

/// The trigram table of the gigs' searched texts (title, venue name, venue city), each folded by
/// fold_case() as the gig searches compare them: it finds the gigs whose texts contain a text of
/// three characters or more.
inline const QString GIG_TRIGRAMS = QStringLiteral("gig_trigrams");

} // namespace models::indexed
