#pragma once

// The freedesktop notification service (org.freedesktop.Notifications) on the session bus,
// reached with one blocking call whose wait is short: a missing bus, a missing service or a
// service that does not answer all come back as false, never as a hang or an exception.

#include <QString>

namespace platform::desktop_notifications {

/// Asks the service to show `summary` and `body` under `app_name` for `display_ms`
/// milliseconds, waiting at most `call_timeout_ms` for each answer. When the service lists the
/// capability "body-markup", "&", "<" and ">" of both texts are sent as entities, so that they
/// show as typed. True when it accepted.
bool show(const QString& app_name, const QString& summary, const QString& body, int display_ms, int call_timeout_ms);

} // namespace platform::desktop_notifications
