#pragma once

#include <QDate>
#include <QDateTime>
#include <optional>

/// The one place the program reads the time. Tests fix it with set_fixed_now().
namespace platform::clock {

/// The current time in UTC (millisecond precision).
QDateTime now_utc();

/// The current local date.
QDate today();

/// The current local date and time.
QDateTime now_local();

/// Fixes the clock at a moment (any time spec); std::nullopt returns to the system clock.
void set_fixed_now(std::optional<QDateTime> moment);

} // namespace platform::clock
