/*
 * Tests the time helpers: timestamp and strftime-style formatting, sleeping, the time-of-day call
 * and the start-relative millisecond counter. They also cover the high-resolution timer with its
 * lap rules and an injectable counter, the bench timer, running statistics with their text round
 * trip, and the profiling range. Timing checks use lower bounds after a sleep and generous upper
 * bounds.
 */
#include "foundation/clocks.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <regex>
#include <string>

namespace {

TEST(Clocks, FormatTimeStamp) {
    std::tm local{};
    local.tm_year = 2009 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 5;
    local.tm_hour = 7;
    local.tm_min = 8;
    local.tm_sec = 9;
    // tm_isdst -1 lets mktime decide on daylight saving, so these local fields map back to
    // 07:08:09.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    // The format is year.month.day hours:minutes:seconds, every field zero-padded.
    EXPECT_EQ(formatTimeStamp(&t), "2009.01.05 07:08:09");
    EXPECT_EQ(formatTimeStamp(nullptr), "");
}

TEST(Clocks, TimeTexts) {
    char year[8];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(year, sizeof year, "%Y", &local);
    EXPECT_EQ(timeString("%Y"), year);
    EXPECT_EQ(timeString(nullptr), "");
    // Local time of day with milliseconds, such as "07:08:09.123".
    EXPECT_TRUE(std::regex_match(Bench::currentTimeText(), std::regex(R"(^\d\d:\d\d:\d\d\.\d{3}$)")));
}

TEST(Clocks, SleepAndTimeOfDay) {
    Kelm::HighPerfTimer timer;
    timer.start();
    sleepMilliseconds(0);
    // Zero and negative waits return at once, so all three together stay under one millisecond.
    sleepMilliseconds(-5);
    sleepSeconds(0);
    EXPECT_LT(timer.elapsedMilliseconds(), 1.0);
    sleepMilliseconds(3);
    EXPECT_GE(timer.elapsedMilliseconds(), 3.0);

    TimeOfDay now;
    TimeZone zone;
    EXPECT_EQ(getTimeOfDay(&now, &zone), 0);
    EXPECT_NEAR(now.seconds, static_cast<double>(std::time(nullptr)), 1.0);
    EXPECT_GE(now.microseconds, 0);
    EXPECT_LT(now.microseconds, 1000000);
    // Both out-pointers may be null and the call still reports success.
    EXPECT_EQ(getTimeOfDay(nullptr, nullptr), 0);

    const int first = millisecondsSinceStart();
    EXPECT_GE(first, 0);
    sleepMilliseconds(3);
    // Only 2 ms are required after a 3 ms sleep, which leaves room for rounding to whole
    // milliseconds.
    EXPECT_GE(millisecondsSinceStart() - first, 2);
}

TEST(HighPerfTimer, LapsStartOnFirstCall) {
    Kelm::HighPerfTimer timer;
    // An unstarted timer answers -1 and starts itself with that call, so later calls measure from
    // then.
    EXPECT_EQ(timer.elapsedSeconds(), -1.0);
    EXPECT_EQ(timer.elapsedMicroseconds(), -1.0);
    EXPECT_EQ(timer.lapMilliseconds(), -1.0);
    EXPECT_TRUE(timer.started);
    sleepMilliseconds(3);
    const double lap = timer.lapMilliseconds();
    EXPECT_GE(lap, 3.0);
    EXPECT_LT(lap, 1000.0);
    // The lap restarted the measurement, so the next lap counts only the time since then.
    EXPECT_LT(timer.lapMicroseconds(), lap * 1000.0);  // the lap restarted the measurement
}

// A counter that reports whatever interval the test sets.
class FixedCounter : public Kelm::HighPerfTimerImpl {
public:
    // Counter injected into HighPerfTimer: stop() gives the low 32 bits of the set interval and
    // stopMicroseconds() all 64.
    explicit FixedCounter(uint64_t micros) : micros_(micros) {}
    void start() override {}
    uint32_t stop() override { return static_cast<uint32_t>(micros_); }
    uint32_t stopTime() override { return 0; }
    uint64_t stopMicroseconds() override { return micros_; }

private:
    uint64_t micros_;
};

TEST(HighPerfTimer, LongLapsDoNotWrap) {
    // 7,200,000,000 µs is beyond 2^32, which is about 4.29e9.
    const uint64_t twoHours = 7200ull * 1000000;  // beyond 2^32 microseconds
    Kelm::HighPerfTimer timer(std::make_unique<FixedCounter>(twoHours));
    timer.start();
    // Elapsed times come from the 64-bit microseconds, so two hours read as exactly 7200 s.
    EXPECT_EQ(timer.elapsedSeconds(), 7200.0);
    EXPECT_EQ(timer.lapMilliseconds(), 7200000.0);

    Kelm::HighPerfTimerMonotonic counter;
    counter.start();
    // Moving the start count back by 7200 seconds' worth of ticks fakes a two-hour interval.
    counter.startCount -= 7200 * counter.frequency;
    const uint64_t micros = counter.stopMicroseconds();
    EXPECT_GE(micros, twoHours);
    EXPECT_LT(micros, twoHours + 1000000);
    // stop() keeps only 32 bits, so its unsigned difference from the truncated 64-bit value stays
    // under one second because both wrap the same way.
    EXPECT_EQ(counter.stop() - static_cast<uint32_t>(micros) < 1000000u, true);  // 32 bits wrap
}

TEST(Bench, StartsOnFirstLap) {
    Bench bench(true);
    // Bench(true) begins unstarted, so its first calls answer -1 and start it.
    EXPECT_EQ(bench.elapsedMilliseconds(), -1.0);
    EXPECT_EQ(bench.lapSeconds(), -1.0);
    bench.reset();
    // After reset, the first lap text reports that the bench was not initialized and starts it.
    EXPECT_EQ(bench.lapTimeText(), "Bench not initialized");
    EXPECT_TRUE(bench.started);
    EXPECT_TRUE(std::regex_match(bench.lapTimeText(), std::regex(R"(^\d\d:\d\d:\d\d\.\d{3}$)")));

    Bench running;
    // Moving the start seconds back by five fakes a five-second run.
    running.seconds -= 5;
    EXPECT_NEAR(running.elapsedSeconds(), 5.0, 0.5);
    EXPECT_NEAR(running.elapsedMilliseconds(), 5000.0, 500.0);
    EXPECT_NEAR(running.lapMicroseconds(), 5e6, 5e5);
    // lapMicroseconds restarted the bench, so the elapsed time is near zero again.
    EXPECT_LT(running.elapsedSeconds(), 0.5);
}

TEST(RunningStatistics, AccumulatesAndRoundTrips) {
    RunningStatistics stats(0.5);
    EXPECT_EQ(stats.add(2), 1);
    EXPECT_EQ(stats.add(4), 2);
    EXPECT_EQ(stats.count(), 2);
    EXPECT_EQ(stats.average(), 3);
    EXPECT_EQ(stats.mean(), 3);
    EXPECT_EQ(stats.min(), 2);
    EXPECT_EQ(stats.max(), 4);
    EXPECT_EQ(stats.last(), 4);
    // The colon-separated text holds average, last, max, min, the constructor value, sum and
    // count.
    EXPECT_EQ(stats.toString(), "3:4:4:2:0.5:6:2");

    RunningStatistics copy(0);
    copy.fromString(stats.toString());
    EXPECT_EQ(copy.toString(), "3:4:4:2:0.5:6:2");
    copy.fromString("1:2:junk");
    // A field that does not parse reads as 0, and so does every field after it.
    EXPECT_EQ(copy.toString(), "1:2:0:0:0:0:0");

    stats.reset();
    // reset zeroes average, last, sum and count but keeps min, max and the constructor value; the
    // next add sets min and max afresh, as 9:9:9:9 shows.
    EXPECT_EQ(stats.toString(), "0:0:4:2:0.5:0:0");
    stats.add(9);
    EXPECT_EQ(stats.toString(), "9:9:9:9:0.5:9:1");
}

TEST(ProfileRange, FormatsItsNameAndDoesNothingElse) {
    const std::string longName(3000, 'n');
    ProfileRange range(0xff00ff00, "UI Drawing %s", longName.c_str());
    // The range stays inert: id is -1 before and after next and end, and a 3000-character
    // formatted name is accepted.
    EXPECT_EQ(range.id, -1);
    range.next(0xffff0000, "UI SwapBuffers");
    range.end();
    EXPECT_EQ(range.id, -1);
}

}  // namespace
