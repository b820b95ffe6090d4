#include "services/notification_service.h"

#include "platform/desktop_notifications.h"

#include <QProcess>

namespace notification_service {

namespace {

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
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QLatin1Char('\''));
}

} // namespace

QString _osascript_script(const QString& title, const QString& message)
{
    return QStringLiteral("display notification \"%1\" with title \"%2\"").arg(prepared(message), prepared(title));
}

bool _osascript(const QString& title, const QString& message)
{
    try {
        const int timeout = osascript_timeout_override > 0 ? osascript_timeout_override : OSASCRIPT_TIMEOUT_MS;
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStringLiteral("osascript"), {QStringLiteral("-e"), _osascript_script(title, message)});
        if (!process.waitForStarted(timeout))
            return false;
        if (process.waitForFinished(timeout))
            return true;
        process.kill();
        process.waitForFinished(1000);
        return false;
    } catch (...) {
        return false;
    }
}

bool notify(const QString& title, const QString& message, const QString& app_name)
{
    try {
        if (test_sink)
            return test_sink(title, message, app_name);
#ifdef Q_OS_MACOS
        return _osascript(title, message) || via_dbus(title, message, app_name);
#else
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
