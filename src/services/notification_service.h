#pragma once

// One desktop notification on Linux, macOS or Windows that never fails towards its caller: the
// freedesktop notification service over D-Bus, and the `osascript` command of macOS. On macOS
// the command comes first (the D-Bus service is seldom there), elsewhere the D-Bus service.

#include <QString>

#include <functional>

namespace notification_service {

/// How long the desktop shows a notification.
inline constexpr int DISPLAY_MS = 8000;
/// How long the D-Bus service may take to answer before the way counts as failed.
inline constexpr int CALL_TIMEOUT_MS = 2000;
/// How long `osascript` may run before it is stopped.
inline constexpr int OSASCRIPT_TIMEOUT_MS = 5000;

/// Shows `title` and `message` under `app_name`. True when one way worked. Never throws.
bool notify(const QString& title, const QString& message, const QString& app_name = QStringLiteral("Tarvello"));

/// The macOS way: runs `osascript -e <script>` without a shell, at most 5 seconds. True when the
/// command ran to its end in time, whatever its exit status. Never throws.
bool _osascript(const QString& title, const QString& message);

/// The AppleScript line of `_osascript`: in both texts each backslash doubled, then each double
/// quote replaced by an apostrophe, so neither can end the script's string literals.
QString _osascript_script(const QString& title, const QString& message);

// Test seams ----------------------------------------------------------------------------------

/// Replaces the D-Bus call timeout and the osascript limit (0 restores each).
void set_timeouts_for_tests(int call_timeout_ms, int osascript_timeout_ms);

/// Receives what notify() would show: title, message and application name; returns whether the
/// notification counts as shown.
using Sink = std::function<bool(const QString& title, const QString& message, const QString& app_name)>;

/// While a sink is set, notify() hands its texts to it instead of the desktop (an empty sink
/// restores the desktop ways). Lets the callers' tests see their notifications without a bus.
void set_sink_for_tests(Sink sink);

} // namespace notification_service
