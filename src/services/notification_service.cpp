/*
 * Shows one desktop notification by trying up to two delivery ways in a platform-specific order,
 * and turns every failure or exception into false. The command-line ways build a script and run it
 * through run_limited without a shell under a time limit; success depends on whether and how the
 * process ended. The D-Bus way defers to the platform helper. File-level overrides and a test
 * sink, set through the test seams, change the timeouts or replace delivery entirely.
 */
#include "services/notification_service.h"

#include "platform/desktop_notifications.h"

#include <QProcess>

#include <optional>

namespace notification_service {

namespace {

// Zero or a negative value means the header's constant applies (see via_dbus and run_timeout).
int call_timeout_override = 0;
int osascript_timeout_override = 0;
Sink test_sink;

bool via_dbus(const QString& title, const QString& message, const QString& app_name)
{
    const int timeout = call_timeout_override > 0 ? call_timeout_override : CALL_TIMEOUT_MS;
    return platform::desktop_notifications::show(app_name, title, message, DISPLAY_MS, timeout);
}

QString prepared(QString text)
{
    // Backslashes are doubled before quotes are swapped, so no backslash can end up escaping a
    // quote: a\"b becomes a\\'b.
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QLatin1Char('\''));
}

int run_timeout()
{
    return osascript_timeout_override > 0 ? osascript_timeout_override : OSASCRIPT_TIMEOUT_MS;
}

/// Runs `command` without a shell for at most `timeout_ms`, its output discarded; the exit
/// status when it ended in time, none when it could not start or was stopped at the limit.
std::optional<int> run_limited(const Command& command, int timeout_ms)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(command.program, command.arguments);
    // The same limit applies to starting and to finishing, so a slow start can let the whole run
    // take almost twice timeout_ms, plus the second spent after a kill.
    if (!process.waitForStarted(timeout_ms))
        return std::nullopt;
    if (process.waitForFinished(timeout_ms))
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    process.kill();
    // Gives the killed process up to a second to be reaped before the QProcess is destroyed.
    process.waitForFinished(1000);
    return std::nullopt;
}

/// The application id the toast is shown under: Windows shows toasts only for an id that a
/// shortcut registers, and PowerShell's own is there on every Windows.
const char* const TOAST_APP_ID = R"({1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\WindowsPowerShell\v1.0\powershell.exe)";

} // namespace

QString _powershell_literal(const QString& text)
{
    QString literal = QStringLiteral("'");
    for (const QChar c : text) {
        // Such a quote is appended here and again below, which doubles it: it's becomes 'it''s'.
        if (c == u'\'' || c == u'\u2018' || c == u'\u2019' || c == u'\u201a' || c == u'\u201b')
            literal += c;
        const bool control = (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() == 0x7f;
        literal += control ? QChar(u' ') : c;
    }
    return literal + QLatin1Char('\'');
}

QString _powershell_toast_script(const QString& title, const QString& message, const QString& app_name)
{
    // The texts go in as text nodes, never as XML, so "<" and "&" need no XML escaping.
    const QStringList lines{
        QStringLiteral("$ErrorActionPreference = 'Stop'"),
        QStringLiteral("[void][Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, "
                       "ContentType = WindowsRuntime]"),
        QStringLiteral("[void][Windows.Data.Xml.Dom.XmlDocument, Windows.Data.Xml.Dom.XmlDocument, "
                       "ContentType = WindowsRuntime]"),
        QStringLiteral("$xml = New-Object Windows.Data.Xml.Dom.XmlDocument"),
        QStringLiteral("$xml.LoadXml('<toast><visual><binding template=\"ToastGeneric\"><text/><text/>"
                       "<text placement=\"attribution\"/></binding></visual></toast>')"),
        QStringLiteral("$texts = $xml.GetElementsByTagName('text')"),
        QStringLiteral("[void]$texts.Item(0).AppendChild($xml.CreateTextNode(%1))").arg(_powershell_literal(title)),
        QStringLiteral("[void]$texts.Item(1).AppendChild($xml.CreateTextNode(%1))").arg(_powershell_literal(message)),
        QStringLiteral("[void]$texts.Item(2).AppendChild($xml.CreateTextNode(%1))").arg(_powershell_literal(app_name)),
        QStringLiteral("$toast = [Windows.UI.Notifications.ToastNotification]::new($xml)"),
        QStringLiteral("$toast.ExpirationTime = [DateTimeOffset]::Now.AddMilliseconds(%1)").arg(DISPLAY_MS),
        QStringLiteral("[Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier(%1).Show($toast)")
            .arg(_powershell_literal(QString::fromUtf8(TOAST_APP_ID))),
    };
    return lines.join(u'\n');
}

Command _powershell_toast_command(const QString& title, const QString& message, const QString& app_name)
{
    const QString script = _powershell_toast_script(title, message, app_name);
    // The raw UTF-16 code units, two bytes each, in the form -EncodedCommand reads them. A
    // 10-character script gives 20 bytes.
    const QByteArray utf16(reinterpret_cast<const char*>(script.utf16()), script.size() * 2);
    return {QStringLiteral("powershell.exe"),
            {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-ExecutionPolicy"),
             QStringLiteral("Bypass"), QStringLiteral("-EncodedCommand"), QString::fromLatin1(utf16.toBase64())}};
}

bool _powershell_toast(const QString& title, const QString& message, const QString& app_name)
{
    try {
        const auto status = run_limited(_powershell_toast_command(title, message, app_name), run_timeout());
        // A missing status (the process did not start or timed out) and any non-zero exit both
        // count as failure.
        return status && *status == 0;
    } catch (...) {
        return false;
    }
}

QString _osascript_script(const QString& title, const QString& message)
{
    return QStringLiteral("display notification \"%1\" with title \"%2\"").arg(prepared(message), prepared(title));
}

bool _osascript(const QString& title, const QString& message)
{
    try {
        // Any end in time counts: the exit status is not read.
        return run_limited({QStringLiteral("osascript"), {QStringLiteral("-e"), _osascript_script(title, message)}},
                           run_timeout())
            .has_value();
    } catch (...) {
        return false;
    }
}

bool notify(const QString& title, const QString& message, const QString& app_name)
{
    try {
        // A set sink wins over every desktop way on every platform.
        if (test_sink)
            return test_sink(title, message, app_name);
#if defined(Q_OS_MACOS)
        // The second way runs only when the first returns false. The outer catch also covers
        // via_dbus, which has no handler of its own.
        return _osascript(title, message) || via_dbus(title, message, app_name);
#elif defined(Q_OS_WIN)
        return _powershell_toast(title, message, app_name) || via_dbus(title, message, app_name);
#else
        // Where osascript does not exist it cannot start, so this fallback simply returns false.
        return via_dbus(title, message, app_name) || _osascript(title, message);
#endif
    } catch (...) {
        return false;
    }
}

void set_timeouts_for_tests(int call_timeout_ms, int osascript_timeout_ms)
{
    call_timeout_override = call_timeout_ms;
    osascript_timeout_override = osascript_timeout_ms;
}

void set_sink_for_tests(Sink sink) { test_sink = std::move(sink); }

} // namespace notification_service
