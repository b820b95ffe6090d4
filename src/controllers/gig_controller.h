#pragma once

// Business rules of gigs (bookings): the status table and pipeline order the views label and
// colour gigs with, the list queries, the same-day conflict check, creating and updating from a
// field map, status and date changes, soft delete, the next action, the open gigs for the
// next-action overview, reminders, and recurring series (one repeat rule per gig and the
// follow-up gigs generated from it).
//
// Every operation is stateless and opens its own units of work; errors rise to the caller.
// Returned gigs are detached snapshots with the relations named on each function loaded.
// Lists leave soft-deleted gigs out.

#include "database/models.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <optional>
#include <vector>

namespace gig_controller {

/// Label and colour of one gig status.
struct StatusMeta {
    QString label; ///< translated text of `gig_status_<value>`
    QString color; ///< "#rrggbb"
};

/// Every gig status with its label and colour. Built on the first call, so the labels are in
/// the language active then; call it only after the language has been loaded.
const std::map<models::GigStatus, StatusMeta>& STATUS_META();

/// The display order of the booking pipeline: inquiry, offer sent, confirmed, completed
/// (cancelled is not part of it).
const std::vector<models::GigStatus>& STATUS_PIPELINE();

/// The 23 field-map keys a create or update writes; other keys are ignored.
const QStringList& _gig_fields();

/// A written gig together with the other non-cancelled gigs of its profile on the same day.
/// Conflicts never block a write; they are for the caller to warn about.
struct SaveResult {
    models::Gig gig;                    ///< `contact` and `reminders` loaded
    std::vector<models::Gig> conflicts; ///< no relations loaded
};

// ---------------------------------------------------------------------------------------------
// Queries

/// The profile's gigs, date ascending. `status_filter` is a lower-case status value; no value or
/// "all" means every status. With `upcoming_only`, only gigs dated today or later.
/// Loads `contact` and `reminders`. Throws ValueError for a text that is no status.
std::vector<models::Gig> get_all_gigs(qint64 profile_id, const std::optional<QString>& status_filter = std::nullopt,
                                      bool upcoming_only = false);
/// As above, filtered by one status.
std::vector<models::Gig> get_all_gigs(qint64 profile_id, models::GigStatus status_filter, bool upcoming_only = false);
/// What the gig list narrows get_all_gigs() by, besides the status.
struct GigListFilter {
    /// Contained in the title, venue name or venue city, both lower-cased over the whole of
    /// Unicode; empty: every gig.
    QString search;
    /// The gig's category exactly; empty: every category.
    QString category;
    /// Only gigs whose next-action date is on or before this day; no value: every gig.
    std::optional<QDate> action_due_by;
};

/// The ids of the gigs get_all_gigs(profile_id, status_filter) lists that pass `filter`, in its
/// order: a list reads these first and the rows it shows by get_gigs_by_ids(). One statement; a
/// text of three characters or more alone (no status, category or due date) is found in the
/// gigs' trigram table and put in the list's order held while the gigs are unchanged.
/// Throws ValueError for a text that is no status.
std::vector<qint64> get_gig_ids(qint64 profile_id, const std::optional<QString>& status_filter,
                                const GigListFilter& filter = {});
/// What a choice of a gig in a document dialog shows of it.
struct GigChoice {
    qint64 id = 0;
    QString title;
    QDate date; ///< invalid when the stored date is
};
/// The ids of the gigs get_all_gigs(profile_id) lists, in its order: one statement answered from
/// an index, so that a dialog listing every gig opens at once and reads the texts it shows by
/// get_gig_choices_by_ids().
std::vector<qint64> get_gig_choice_ids(qint64 profile_id);
/// What a choice shows of the gigs of these ids, one per id in their order, deleted gigs
/// included; an id of no gig gives a choice with that id alone. One statement.
std::vector<GigChoice> get_gig_choices_by_ids(const std::vector<qint64>& ids);
/// At most `limit` of the profile's live gigs whose title, venue name or venue city contains
/// `search` (lower-cased over the whole of Unicode, as get_gig_ids() matches; empty: every gig),
/// read as choices, the upcoming first: those dated today or later by date ascending, then the
/// earlier ones from the most recent back (the same day by id, ascending ahead and descending
/// back). Two statements that each stop at the limit in the date index, so that a choice of a
/// gig opens at once however many gigs the profile has; a text of three characters or more that
/// the gigs' trigram table finds in few gigs, the two statements over those gigs alone.
std::vector<GigChoice> find_gig_choices(qint64 profile_id, const QString& search, int limit);
/// Whether the profile has at least one gig that get_all_gigs(profile_id) would list: one
/// statement that stops at the first, whatever the number of gigs.
bool has_gigs(qint64 profile_id);
/// The live gigs of these ids, in the order of the ids (missing or soft-deleted ones left out).
/// Loads `contact`, not `reminders`. One statement per relation.
std::vector<models::Gig> get_gigs_by_ids(const std::vector<qint64>& ids);

/// A dated gig as the agenda orders and groups it.
struct AgendaGig {
    qint64 id = 0;
    QDate date;
    std::optional<models::Time> start_time;
    double fee_gross = 0.0; ///< a missing fee counts 0
};
/// The profile's live gigs that have a date (with `from`, those dated on or after it), in the
/// agenda's order: by date, then by start time (none counting as 00:00), ties as get_all_gigs()
/// lists them. One statement over a covering index: the agenda reads the rows it shows by
/// get_gigs_by_ids().
std::vector<AgendaGig> get_agenda_gigs(qint64 profile_id, const std::optional<QDate>& from = std::nullopt);

/// The pipeline's cards: per status, the ids of the profile's live gigs of that status in the
/// board's order (by the stored date, then id). One statement per status over an index.
std::map<models::GigStatus, std::vector<qint64>> get_gig_ids_by_status(qint64 profile_id);
/// A stretch of one status's ids in the board's order: at most `limit` of them, from the one at
/// `offset` (0 the first) on. A column reads its ids in such stretches as it is scrolled.
std::vector<qint64> get_gig_ids_of_status(qint64 profile_id, models::GigStatus status, int offset, int limit);
/// How many gigs of a status and the sum of their gross fees.
struct StatusTotal {
    int count = 0;
    double fee_gross = 0.0;
};
/// Per status the number of the profile's live gigs and the sum of their gross fees (a missing
/// fee counts 0). Read from the tally of the gigs' fees that SQLite keeps as gigs are written
/// (`models::fee_tally()`), summed in the order and to the bit of an aggregate statement over
/// the gigs; statuses without gigs are left out.
std::map<models::GigStatus, StatusTotal> get_status_totals(qint64 profile_id);

/// The global search's gig source: the profile's live gigs whose title, venue name or venue city
/// contains `query`, both lower-cased over the whole of Unicode ("MÜLLER" finds "Müller"), in
/// date order, at most `limit`; `contact` and `reminders` loaded. A text of three characters or
/// more that the gigs' trigram table finds in few gigs is looked for among those gigs alone.
std::vector<models::Gig> search_gigs(qint64 profile_id, const QString& query, int limit = 5);

/// The gig, or no value when it does not exist or is soft-deleted. Loads `contact`, `reminders`.
std::optional<models::Gig> get_gig(qint64 gig_id);

/// The profile's gigs dated in that calendar month (1..12), date ascending. Loads `contact`.
std::vector<models::Gig> get_gigs_for_month(qint64 profile_id, int year, int month);

/// The profile's gigs dated today or later in inquiry, offer sent or confirmed, date ascending,
/// at most `limit`. Loads `contact`.
std::vector<models::Gig> get_upcoming_gigs(qint64 profile_id, int limit = 5);

/// The gigs of the profile on exactly `gig_date` that are neither cancelled nor soft-deleted,
/// leaving out `exclude_id` when given and not zero. Times of day play no part. No relations.
std::vector<models::Gig> check_conflicts(qint64 profile_id, const QDate& gig_date,
                                         std::optional<qint64> exclude_id = std::nullopt);

/// The contact's gigs of any profile and status, newest date first. No relations.
std::vector<models::Gig> get_gigs_for_contact(qint64 contact_id);

/// The profile's open gigs (inquiry, offer sent, confirmed), with or without a next action,
/// ordered by (next-action date or else gig date, without text before with text).
/// `horizon_days` is accepted for the callers' sake and not applied: they filter themselves.
/// Loads `contact`.
std::vector<models::Gig> get_gigs_needing_action(qint64 profile_id, int horizon_days = 21);
/// The first `limit` gigs of get_gigs_needing_action(profile_id), in its order, of those that
/// have no next-action text or whose next action is undated or due by `horizon`: what a list of
/// the next steps shows of them. Loads `contact`.
std::vector<models::Gig> get_next_gig_actions(qint64 profile_id, const QDate& horizon, int limit);

// ---------------------------------------------------------------------------------------------
// Writes

/// Creates a gig of the profile from a field map of `_gig_fields` keys. `date` is required.
/// A key that is missing, or present without a value, leaves its field at the column default
/// (status inquiry, fees 0, tax rate 19, "EUR", travel rate 0.3, not recurring). The conflicts
/// are computed before the write. Throws ValueError for a missing date or an unreadable value.
SaveResult create_gig(qint64 profile_id, const QVariantMap& data);

/// Writes every `_gig_fields` key present in the map (a key without a value clears its field)
/// and keeps the others. `date` is required. Throws NotFoundError, before writing, when the gig
/// does not exist or is soft-deleted; ValueError for a missing date or an unreadable value.
SaveResult update_gig(qint64 gig_id, const QVariantMap& data);

/// Sets any status from any status; nothing else changes. Nothing for a missing id.
void set_status(qint64 gig_id, models::GigStatus new_status);
/// As above from a lower-case status value; throws ValueError for a text that is no status.
void set_status(qint64 gig_id, const QString& new_status);

/// Marks the gig deleted; its reminders, riders, files and documents stay. Nothing for a
/// missing id.
void soft_delete_gig(qint64 gig_id);

/// Moves the gig to another date without a conflict check. Nothing for a missing id.
void set_date(qint64 gig_id, const QDate& new_date);

/// Sets the gig's next action; an empty or missing text clears text and date. Nothing for a
/// missing id.
void set_next_action(qint64 gig_id, const std::optional<QString>& text,
                     std::optional<QDate> action_date = std::nullopt);

/// Logs the gig's next action (kind "gig", the gig's profile) and clears it, in one unit of
/// work. Nothing for a missing id or a gig without next-action text.
void complete_next_action(qint64 gig_id);

// ---------------------------------------------------------------------------------------------
// Reminders

/// The gig's reminders, largest `days_before` first.
std::vector<models::Reminder> get_reminders(qint64 gig_id);

/// Stores a new active reminder with the values unchanged. A gig that does not exist fails the
/// commit.
models::Reminder add_reminder(qint64 gig_id, const QString& reminder_type, qint64 days_before, const QString& message);

/// Deletes the reminder for good; nothing for a missing id.
void delete_reminder(qint64 reminder_id);

// ---------------------------------------------------------------------------------------------
// Recurring gigs

/// The gig's repeat rule, or no value.
std::optional<models::GigRecurrence> get_recurrence(qint64 gig_id);

/// Creates or replaces the gig's one repeat rule. `interval_type` is "weekly", "monthly" or
/// "custom" (every n days); anything else throws ValueError before writing. The interval is
/// stored unchanged; the end date is inclusive.
void set_recurrence(qint64 gig_id, const QString& interval_type, qint64 interval_value,
                    std::optional<QDate> end_date = std::nullopt);

/// Deletes the gig's repeat rule when it has one.
void remove_recurrence(qint64 gig_id);

/// Creates up to `max_instances` follow-up gigs after the base gig's date by its rule, each as
/// an independent gig in inquiry, not recurring, with the base gig's title, times, contact,
/// venue (without coordinates), fees, travel, notes and category. Stops at the first date after
/// the end date. A missing or zero interval counts as 1. Returns the created gigs in date order
/// (as create_gig returns them); empty for a missing, soft-deleted or non-recurring base gig and
/// for a gig without rule. A failure rises and keeps the follow-ups created before it.
std::vector<models::Gig> generate_recurring_gigs(qint64 base_gig_id, int max_instances = 24);

/// The date after `d` in a series: weekly d + n weeks; monthly n months later on d's day,
/// clamped to the month's last day; custom d + n days. Throws ValueError when the result lies
/// outside the calendar.
QDate _next_date(const QDate& d, models::RecurrenceInterval interval_type, qint64 n);

} // namespace gig_controller
