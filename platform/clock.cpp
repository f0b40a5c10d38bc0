/*
 * Thin wrappers over POSIX time calls: two clocks, local time, the zone (tzset run once) and a
 * sleep that signals do not cut short.
 */
#include "platform/clock.h"

#include <cerrno>
#include <mutex>

namespace platform {

WallTime wallClockNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    WallTime now;
    now.seconds = static_cast<int64_t>(ts.tv_sec);
    // Nanoseconds are truncated to microseconds, so 999999999 ns gives 999999, the top of the
    // header's range.
    now.microseconds = static_cast<int32_t>(ts.tv_nsec / 1000);
    return now;
}

bool monotonicCounter(int64_t& count) {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
    // Ticks are nanoseconds, matching monotonicFrequency; 2 s and 5 ns give 2000000005.
    count = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return true;
}

int64_t monotonicFrequency() { return 1000000000; }

bool localTime(std::time_t t, std::tm& out) { return localtime_r(&t, &out) != nullptr; }

TimeZoneInfo localTimeZone() {
    static std::once_flag once;
    std::call_once(once, [] { tzset(); });
    TimeZoneInfo zone;
    zone.minutesWest = static_cast<int>(timezone / 60);
    zone.daylightSaving = daylight;
    return zone;
}

void sleepMilliseconds(int64_t milliseconds) {
    if (milliseconds <= 0) return;
    timespec request{};
    request.tv_sec = static_cast<time_t>(milliseconds / 1000);
    request.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

}  // namespace platform
