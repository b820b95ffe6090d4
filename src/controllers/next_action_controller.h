#pragma once

// Next actions: at most one open action (text and optional due date) per contact, gig, invoice and
// offer, and the log of completed ones. The set and complete rules shared by the four kinds live
// here; each domain module calls them with its own record type.

#include "database/engine.h"
#include "database/models.h"

#include <QDate>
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

} // namespace next_action_controller
