/*
 * Checks the clock helpers: the wall clock lies between two time() readings with microseconds in
 * [0, 1000000), sleeps are measured against the monotonic counter, and localTime agrees with
 * mktime.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(Clock, WallClockMatchesTime) {
    const std::time_t before = std::time(nullptr);
    const platform::WallTime now = platform::wallClockNow();
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(now.seconds, before);
    EXPECT_LE(now.seconds, after);
    EXPECT_GE(now.microseconds, 0);
    EXPECT_LT(now.microseconds, 1000000);
}

TEST(Clock, SleepWaitsAtLeastTheTimeAndSkipsNonPositive) {
    int64_t start = 0, end = 0;
    ASSERT_TRUE(platform::monotonicCounter(start));
    platform::sleepMilliseconds(3);
    ASSERT_TRUE(platform::monotonicCounter(end));
    // 3 ms in counter ticks is 3 * frequency / 1000; at a frequency of 1000000000 that is 3000000
    // ticks.
    EXPECT_GE(end - start, 3 * platform::monotonicFrequency() / 1000);

    ASSERT_TRUE(platform::monotonicCounter(start));
    platform::sleepMilliseconds(0);
    platform::sleepMilliseconds(-5);
    ASSERT_TRUE(platform::monotonicCounter(end));
    // Zero and negative sleeps must return in less than one millisecond's worth of ticks.
    EXPECT_LT(end - start, platform::monotonicFrequency() / 1000);
}

TEST(Clock, LocalTimeRoundTripsThroughMktime) {
    std::tm in{};
    in.tm_year = 2009 - 1900;
    in.tm_mon = 0;
    in.tm_mday = 5;
    in.tm_hour = 7;
    in.tm_min = 8;
    in.tm_sec = 9;
    // -1 lets mktime choose daylight saving, so the local time comes back as 07:08:09.
    in.tm_isdst = -1;
    const std::time_t t = std::mktime(&in);
    std::tm out{};
    ASSERT_TRUE(platform::localTime(t, out));
    // tm_year counts years since 1900: 2009 gives 109.
    EXPECT_EQ(out.tm_year, 109);
    EXPECT_EQ(out.tm_mday, 5);
    EXPECT_EQ(out.tm_hour, 7);
    EXPECT_EQ(out.tm_sec, 9);
}

}  // namespace
