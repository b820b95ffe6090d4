#include "platform/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace platform::desktop_notifications {

namespace {

/// The session bus named by the environment as it is now. Qt's own session-bus connection is
/// made once per process and would keep talking to a bus that has gone away (a desktop session
/// restarted, or a test's private bus replaced); one connection per address follows the change.
QDBusConnection current_session_bus()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return QDBusConnection::sessionBus();
    const QString name = QStringLiteral("tarvello-notify-") + QString::fromLatin1(address.toHex());
    return QDBusConnection::connectToBus(QString::fromUtf8(address), name);
}

QDBusMessage notifications_call(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                          QStringLiteral("/org/freedesktop/Notifications"),
                                          QStringLiteral("org.freedesktop.Notifications"), method);
}

/// Whether the service reads summary and body as markup: it lists "body-markup" among its
/// capabilities. A service that does not answer counts as reading plain text.
bool reads_markup(QDBusConnection& bus, int call_timeout_ms)
{
    const QDBusMessage reply = bus.call(notifications_call(QStringLiteral("GetCapabilities")), QDBus::Block,
                                        call_timeout_ms);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
}

/// `text` as markup that shows it as typed.
QString markup_escaped(QString text)
{
    return text.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
}

} // namespace

bool show(const QString& app_name, const QString& summary, const QString& body, int display_ms, int call_timeout_ms)
{
    try {
        QDBusConnection bus = current_session_bus();
        if (!bus.isConnected())
            return false;
        // A service that reads markup would drop "<dringend>" and stumble over "&".
        const bool markup = reads_markup(bus, call_timeout_ms);
        QDBusMessage call = notifications_call(QStringLiteral("Notify"));
        // The signature is fixed (susssasa{sv}i): the id to replace is unsigned, the time signed.
        call << app_name << uint(0) << QString() << (markup ? markup_escaped(summary) : summary)
             << (markup ? markup_escaped(body) : body) << QStringList() << QVariantMap() << qint32(display_ms);
        const QDBusMessage reply = bus.call(call, QDBus::Block, call_timeout_ms);
        return reply.type() == QDBusMessage::ReplyMessage;
    } catch (...) {
        return false;
    }
}

} // namespace platform::desktop_notifications
