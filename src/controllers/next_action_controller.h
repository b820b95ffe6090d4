#pragma once

// Next actions: at most one open action (text and optional due date) per contact, gig, invoice and
// offer, and the log of completed ones. The set and complete rules shared by the four kinds live
// here; each domain module calls them with its own record type. The reading side (recent
// activity, activity rows with their reference texts, and the two searches of the global search)
// is at the end.

#include "database/engine.h"
#include "database/models.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace next_action_controller {

/// Adds one log row (done_at = now) to the caller's unit of work; commits nothing.
void log_done(database::Session& session, const QString& entity_type, qint64 entity_id, const QString& text,
              std::optional<QDate> action_date = std::nullopt, std::optional<qint64> profile_id = std::nullopt);

/// The log rows of one record, newest first; no rows for an unknown kind.
std::vector<models::NextActionLog> get_log(const QString& entity_type, qint64 entity_id);

/// Replaces the text of a log row; a blank text or a missing row changes nothing.
void update_log(qint64 log_id, const QString& text);

/// Deletes a log row for good; nothing for a missing row.
void delete_log(qint64 log_id);

/// Sets the next action of a record (a soft-deleted one included); nothing when it does not
/// exist. An empty or missing text clears both text and date, without a log row.
template <class Record>
void set_on_record(qint64 id, const std::optional<QString>& text, std::optional<QDate> action_date)
{
    database::db_session([&](database::Session& s) {
        auto record = s.get<Record>(id);
        if (!record)
            return;
        const bool has_text = text && !text->isEmpty();
        record->next_action = has_text ? text : std::nullopt;
        record->next_action_date = has_text ? action_date : std::nullopt;
        s.update(*record);
    });
}

/// Completes the next action of a record: the log row and the clearing in one unit of work.
/// A missing record or one without text is left unchanged. `profile_of` names the profile of
/// the log row, read inside the same unit of work.
template <class Record>
void complete_on_record(const QString& entity_type, qint64 id,
                        const std::function<std::optional<qint64>(database::Session&, const Record&)>& profile_of)
{
    database::db_session([&](database::Session& s) {
        auto record = s.get<Record>(id);
        if (!record || !record->next_action || record->next_action->isEmpty())
            return;
        log_done(s, entity_type, id, *record->next_action, record->next_action_date, profile_of(s, *record));
        record->next_action = std::nullopt;
        record->next_action_date = std::nullopt;
        s.update(*record);
    });
}

// ---------------------------------------------------------------------------------------------
// Activity and search

/// One row of the activity report.
///
/// Time zone of the log: `done_at` is stored as a UTC stamp and every view shows it in local
/// time (history widget, dashboard and activity report alike). Calendar days passed in as
/// period bounds are therefore local days, converted to their UTC start and end before they are
/// compared with the stored stamps, so that the filter and the display agree.
struct ActivityRow {
    QDateTime done_at; ///< UTC; shown with toLocalTime()
    QString entity_type;
    qint64 entity_id = 0;
    QString ref; ///< reference text of the record, see _resolve_ref()
    QString text;
    std::optional<QDate> action_date;
};

/// One hit of the global search.
struct SearchHit {
    QString entity_type;
    qint64 entity_id = 0;
    QString text; ///< the logged text, or the record's current next-action text
    QString ref;
};

/// The profile's newest log rows, at most `limit` (none for 0 or less). Rows without profile
/// are only shown by get_log().
std::vector<models::NextActionLog> get_recent_activity(qint64 profile_id, int limit = 15);

/// The profile's log rows, newest first, each with the reference text of its record. A kind
/// that is given and not empty keeps that kind only. `date_from` and `date_to` are local
/// calendar days, both included whole; no value leaves that end open.
std::vector<ActivityRow> get_activity_rows(qint64 profile_id, const std::optional<QString>& entity_type = std::nullopt,
                                           std::optional<QDate> date_from = std::nullopt,
                                           std::optional<QDate> date_to = std::nullopt);

/// The profile's log rows whose text contains the trimmed query, newest first, at most `limit`.
/// Case is folded for A–Z only, and "%" and "_" in the query act as wildcards. A blank query
/// gives an empty list without reading anything.
std::vector<SearchHit> search_activity(qint64 profile_id, const QString& query, int limit = 5);

/// The live gigs, contacts, invoices and offers of the profile (invoices and offers through
/// their contact), any status, whose open next action contains the trimmed query (matched as in
/// search_activity), at most `limit` of each kind, joined in the order gigs, contacts, invoices,
/// offers and cut to the first `limit`. A blank query gives an empty list.
std::vector<SearchHit> search_open_actions(qint64 profile_id, const QString& query, int limit = 5);

/// The reference text of a record: a gig's title ("Gig" when empty), a contact's name, an
/// invoice's or offer's number, soft-deleted records included; "#<id>" when the record does not
/// exist or the kind is none of "gig", "contact", "invoice", "offer".
QString _resolve_ref(database::Session& session, const QString& entity_type, qint64 entity_id);

} // namespace next_action_controller
