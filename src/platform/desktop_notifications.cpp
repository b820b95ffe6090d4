#include "platform/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace platform::desktop_notifications {

bool show(const QString& app_name, const QString& summary, const QString& body, int display_ms, int call_timeout_ms)
{
    try {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        // The signature is fixed (susssasa{sv}i): the id to replace is unsigned, the time signed.
        call << app_name << uint(0) << QString() << summary << body << QStringList() << QVariantMap()
             << qint32(display_ms);
        const QDBusMessage reply = bus.call(call, QDBus::Block, call_timeout_ms);
        return reply.type() == QDBusMessage::ReplyMessage;
    } catch (...) {
        return false;
    }
}

} // namespace platform::desktop_notifications
