#pragma once

// The figures and short lists of the dashboard, gathered in one unit of work: the contact count,
// the gigs of the next 30 days, the gig reminders due within two weeks, the birthdays of the next
// 30 days, the open invoices with their total and the revenue of the current year. Reading the
// open invoices marks past-due ones as overdue, as the invoice list does, and commits that.

#include "database/models.h"

#include <QDate>

#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace dashboard_controller {

/// How far ahead the dashboard looks, in days from today (today counts as day 0).
inline constexpr int UPCOMING_GIG_DAYS = 30;
inline constexpr int REMINDER_DAYS = 14;
inline constexpr int BIRTHDAY_DAYS = 30;

/// "Every row" for a list of ListedRows.
inline constexpr std::size_t ALL_ROWS = std::numeric_limits<std::size_t>::max();

/// How many rows of the two long lists a caller shows: the lists hold at most that many, their
/// first ones; the counts and totals always cover every row.
struct ListedRows {
    std::size_t upcoming_gigs = ALL_ROWS;
    std::size_t open_invoices = ALL_ROWS;
};

/// Everything the dashboard shows from one call. Every figure is limited to one profile and
/// leaves soft-deleted contacts, gigs and invoices out.
struct DashboardData {
    /// The profile's contacts.
    qint64 contact_count = 0;
    /// How many of the profile's gigs are dated today to today + 30 days and not cancelled.
    qint64 upcoming_gig_count = 0;
    /// Those gigs, date ascending (all of them, or the first ones asked for). `contact` loaded.
    std::vector<models::Gig> upcoming_gigs;
    /// (trigger date, reminder) of the active reminders of the profile's gigs (any status) whose
    /// trigger date (gig date − days before) lies between today and today + 14 days, earliest
    /// first. `gig` loaded.
    std::vector<std::pair<QDate, models::Reminder>> active_reminders;
    /// (days until, contact) of the birthdays 0 to 30 days away, soonest first.
    std::vector<std::pair<int, models::Contact>> birthdays;
    /// Draft, sent, partly paid and overdue invoices of the profile's contacts, earliest due date
    /// first (those without due date before all others), with the overdue marking applied (all of
    /// them, or the first ones asked for). `contact` loaded.
    std::vector<models::Invoice> open_invoices;
    /// What the open invoices that are not drafts still owe: each gross minus its payments,
    /// never below zero.
    double open_total = 0.0;
    /// Gross sum of the paid invoices whose invoice date lies in the current year.
    double ytd_revenue = 0.0;
};

/// The dashboard figures of the profile; "today" is the local date at the start of the call.
/// Sent and partly paid invoices due before today are stored as overdue in the same unit of
/// work (all of them, whatever `listed` asks for). Any error rises after the unit of work was
/// rolled back (no marking is stored then).
DashboardData get_dashboard_data(qint64 profile_id, const ListedRows& listed = {});

/// The next actions of the profile's contacts, invoices and offers that the dashboard's list of
/// next actions can show: those of the needing-action listings (contacts with a next action;
/// invoices neither paid nor cancelled and offers in draft or sent with one, each with its
/// contact) whose date is empty or not after `horizon`, of each kind the first `limit` in the
/// order the list sorts them (by date, those without one last; by id on one date).
struct RecordActions {
    std::vector<models::Contact> contacts;
    std::vector<models::Invoice> invoices; ///< `contact` loaded
    std::vector<models::Offer> offers;     ///< `contact` loaded
};
RecordActions get_next_record_actions(qint64 profile_id, const QDate& horizon, int limit);

/// The newest backup record by creation time, or no value when there is none.
std::optional<models::BackupRecord> get_last_backup();

/// The next occurrence of `birthday` on or after `today`: this year's, or next year's when this
/// year's has passed. A 29 February birthday falls on 28 February in years without that day.
QDate _next_birthday(const QDate& birthday, const QDate& today);

} // namespace dashboard_controller
