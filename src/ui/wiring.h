#pragma once

// The connections between the section views, which never call each other: section switches and
// record jumps, the quick-add callbacks, the profile button, the global search and the periodic
// check that notifies due next actions. Small functions over what the start-up holds (Shell).

#include "ui/topbar.h"

#include <QString>

#include <limits>
#include <vector>

namespace ui {

struct Shell;

namespace wiring {

/// Minutes between two due-action checks when the setting is empty or no whole number.
inline constexpr int DEFAULT_NOTIFY_INTERVAL_MIN = 30;
/// The longest interval a timer can run (its milliseconds are an int): about 24 days.
inline constexpr int MAX_NOTIFY_INTERVAL_MIN = std::numeric_limits<int>::max() / 60000;
/// Results per section of the global search.
inline constexpr int SEARCH_LIMIT = 5;

/// The whole minutes of the interval setting `value`: 30 when it is empty or no whole number
/// (blanks around it allowed), at least 1, and at most MAX_NOTIFY_INTERVAL_MIN, however many
/// digits it has.
int notify_interval_minutes(const QString& value);

/// Makes every connection of the running program: the dashboard's four section signals, the
/// calendar alias, the contacts view's gig jump, the dashboard's record jump, the profile button,
/// the four quick-add callbacks, the search function and the handler of chosen results.
void wire_views(Shell& shell);

/// Shows the record of `kind` ("gig", "contact", "invoice", "offer") in its section. A record
/// that no longer exists gives a message and the section stays; any other kind does nothing.
void _open_record(Shell& shell, const QString& kind, qint64 obj_id);

/// The global search for a trimmed query of at least 2 characters: contacts, gigs, invoices,
/// open next actions and completed steps, at most 5 of each, in that order. Rebuilds the
/// shell's activity targets, which the ids of the last two sections index.
std::vector<SearchResult> _global_search(Shell& shell, const QString& query);

/// Jumps to a chosen search result; an activity index outside the targets is ignored.
void _on_search_navigate(Shell& shell, const QString& type_key, qint64 obj_id);

/// The settings view on its profile tab.
void _open_profile(Shell& shell);

/// Remembers the next actions due right now as already notified (they were just shown at
/// start-up).
void remember_due_actions(Shell& shell);

/// Creates the due-action timer, owned by the main window, its timeout running the check.
void create_due_timer(Shell& shell);

/// One due-action check: notifies the due next actions not yet notified in this run, one
/// notification for all of them, and remembers them.
void _check_due_actions(Shell& shell);

/// Starts (or restarts with a full interval) the due-action timer by the notification settings,
/// or stops it when notifications are off.
void _apply_notification_settings(Shell& shell);

} // namespace wiring
} // namespace ui
