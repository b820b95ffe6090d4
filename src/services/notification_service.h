#pragma once

// One desktop notification on Linux, macOS or Windows that never fails towards its caller: the
// freedesktop notification service over D-Bus, the `osascript` command of macOS and a toast
// shown by PowerShell on Windows. On macOS the command comes first (the D-Bus service is seldom
// there), on Windows the toast, elsewhere the D-Bus service.

#include <QString>
#include <QStringList>

#include <functional>

namespace notification_service {

/// How long the desktop shows a notification.
inline constexpr int DISPLAY_MS = 8000;
/// How long the D-Bus service may take to answer before the way counts as failed.
inline constexpr int CALL_TIMEOUT_MS = 2000;
/// How long `osascript` or PowerShell may run before it is stopped.
inline constexpr int OSASCRIPT_TIMEOUT_MS = 5000;

/// Shows `title` and `message` under `app_name`. True when one way worked. Never throws.
bool notify(const QString& title, const QString& message, const QString& app_name = QStringLiteral("Tarvello"));

/// The macOS way: runs `osascript -e <script>` without a shell, at most 5 seconds. True when the
/// command ran to its end in time, whatever its exit status. Never throws.
bool _osascript(const QString& title, const QString& message);

/// The AppleScript line of `_osascript`: in both texts each backslash doubled, then each double
/// quote replaced by an apostrophe, so neither can end the script's string literals.
QString _osascript_script(const QString& title, const QString& message);

/// A program and its arguments, started without a shell.
struct Command {
    QString program;
    QStringList arguments;
};

/// The Windows way: runs the toast command below without a shell, at most 5 seconds. True when
/// PowerShell ended in time with exit status 0. Never throws.
bool _powershell_toast(const QString& title, const QString& message, const QString& app_name);

/// `powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand <script>`:
/// the script of _powershell_toast_script() in Base64 of its UTF-16LE bytes, so that no
/// command-line quoting of Windows or of PowerShell itself can touch the texts.
Command _powershell_toast_command(const QString& title, const QString& message, const QString& app_name);

/// The PowerShell script that shows a toast with `title`, `message` and `app_name` (as its
/// attribution line) and lets it expire after the display time. The texts stand only inside
/// string literals of _powershell_literal().
QString _powershell_toast_script(const QString& title, const QString& message, const QString& app_name);

/// `text` as a PowerShell single-quoted string literal: each quote that ends such a literal
/// (the apostrophe and the typographic single quotes ‘ ’ ‚ ‛) doubled, nothing expanded ($ and
/// ` stay as they are); control characters other than tab and line breaks, which a toast's XML
/// cannot hold, become blanks.
QString _powershell_literal(const QString& text);

// Test seams ----------------------------------------------------------------------------------

/// Replaces the D-Bus call timeout and the limit of osascript and PowerShell (0 restores each).
void set_timeouts_for_tests(int call_timeout_ms, int osascript_timeout_ms);

/// Receives what notify() would show: title, message and application name; returns whether the
/// notification counts as shown.
using Sink = std::function<bool(const QString& title, const QString& message, const QString& app_name)>;

/// While a sink is set, notify() hands its texts to it instead of the desktop (an empty sink
/// restores the desktop ways). Lets the callers' tests see their notifications without a bus.
void set_sink_for_tests(Sink sink);

} // namespace notification_service
