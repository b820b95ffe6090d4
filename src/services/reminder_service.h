#pragma once

// What is pending for a profile at start-up: gig reminders whose day has come, overdue invoices
// and next actions that are due; their summary notification, the lines of the start-up dialog
// (which the interface builds), and the due next actions for the periodic check.
// Nothing is stored: every call queries afresh. Query failures propagate.

#include "database/models.h"

#include <QString>

#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace reminder_service {

struct DueReminder {
    int days_late = 0;         ///< 0 when its day is today
    models::Reminder reminder; ///< `gig` loaded
};

/// A record whose next action is due; the snapshot is the one its needing-action query gave.
struct DueAction {
    using Record = std::variant<models::Gig, models::Contact, models::Invoice, models::Offer>;

    int days_late = 0;
    QString kind; ///< "gig", "contact", "invoice" or "offer"
    Record record;

    qint64 record_id() const;
    QString next_action() const;
    /// The gig's title (`rem_gig_fallback` when empty), the contact's name, the invoice or offer
    /// number.
    QString reference() const;
};

struct StartupAlerts {
    std::vector<DueReminder> due_reminders;        ///< most days late first
    std::vector<models::Invoice> overdue_invoices; ///< `contact` loaded; due date ascending
    std::vector<DueAction> due_actions;            ///< most days late first, ties gig, contact, invoice, offer
    bool empty() const { return due_reminders.empty() && overdue_invoices.empty() && due_actions.empty(); }
};

/// A due next action as the periodic check uses it.
struct DueActionItem {
    QString kind;
    qint64 record_id = 0;
    QString next_action;
    QString reference;
};

/// The alerts of the profile for today (local date). Reads only.
StartupAlerts get_startup_alerts(qint64 profile_id);

/// The due actions of get_startup_alerts as items, in the same order.
std::vector<DueActionItem> get_due_action_items(qint64 profile_id);

/// The summary notification's text: the counts of due actions, reminders and overdue invoices
/// (each only when there are any) joined by " · "; empty when nothing is pending.
QString summary_text(const StartupAlerts& alerts);

/// Sends the summary notification titled `rem_notify_title`; nothing when nothing is pending.
/// Swallows every failure.
void _notify_summary(const StartupAlerts& alerts);

/// The records already notified in this run, keyed by (kind, record id).
using NotifiedKeys = std::set<std::pair<QString, qint64>>;

/// Notifies the items not yet in `notified` and adds their keys: one new item as
/// `notify_due_action_title` with "<text> – <reference>", several as `notify_due_actions_title`
/// with their count. Returns how many were new. Notification failures are swallowed.
int notify_new_due_actions(const std::vector<DueActionItem>& items, NotifiedKeys& notified);

// The start-up dialog's content -----------------------------------------------------------------

/// Lines of a section that the dialog lists at most.
inline constexpr int SECTION_LINES = 5;

inline const QString LATE_COLOR = QStringLiteral("#c62828");
inline const QString TODAY_COLOR = QStringLiteral("#f57f17");

struct AlertLine {
    QString text; ///< plain text
    QString color;
};

struct AlertSection {
    QString heading;              ///< rich text; counts every entry of its list
    std::vector<AlertLine> lines; ///< the first SECTION_LINES entries
};

/// The sections of the start-up dialog in the order reminders, invoices, next actions, each
/// only when its list is not empty.
std::vector<AlertSection> dialog_sections(const StartupAlerts& alerts);

} // namespace reminder_service
