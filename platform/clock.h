// Clocks, local time and sleeping over the POSIX calls (clock_gettime, localtime_r, tzset,
// nanosleep).
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// Wall-clock time since 1 January 1970 (UTC).
struct WallTime {
    int64_t seconds = 0;
    int32_t microseconds = 0;  // 0 to 999999
};
WallTime wallClockNow();

// A monotonic counter for measuring intervals, in ticks of monotonicFrequency() per second.
// Returns false (and leaves count unchanged) when the clock cannot be read.
bool monotonicCounter(int64_t& count);
int64_t monotonicFrequency();

// The local time of t (localtime_r); false when it cannot be represented.
bool localTime(std::time_t t, std::tm& out);

// The local time zone: minutes west of UTC and whether the zone has daylight saving time.
// The zone is read from the environment (tzset) on the first call.
struct TimeZoneInfo {
    int minutesWest = 0;
    int daylightSaving = 0;
};
TimeZoneInfo localTimeZone();

// Suspends the calling thread for the given time; returns at once when it is 0 or less.
// A signal does not cut the sleep short.
void sleepMilliseconds(int64_t milliseconds);

}  // namespace platform
