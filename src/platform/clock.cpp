/*
 * Every reading goes through now_utc, which gives the moment set by set_fixed_now (as UTC) when
 * one is set, so now_local and today follow it too.
 */
#include "platform/clock.h"

namespace platform::clock {
namespace {
std::optional<QDateTime>& fixed_moment()
{
    static std::optional<QDateTime> moment;
    return moment;
}
} // namespace

QDateTime now_utc()
{
    if (fixed_moment())
        return fixed_moment()->toUTC();
    return QDateTime::currentDateTimeUtc();
}

QDateTime now_local() { return now_utc().toLocalTime(); }

QDate today() { return now_local().date(); }

void set_fixed_now(std::optional<QDateTime> moment) { fixed_moment() = std::move(moment); }

} // namespace platform::clock
