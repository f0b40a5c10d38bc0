// Time of day, sleeping, the wall-clock stopwatch Bench, the sample accumulator
// RunningStatistics, the high-resolution stopwatch Kelm::HighPerfTimer and the profiling
// marks ProfileRange.
#pragma once

#include "foundation/error_value.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

struct TimeOfDay {
    int32_t seconds = 0;       // since 1 January 1970
    int32_t microseconds = 0;  // within that second
};

struct TimeZone {
    int32_t minutesWest = 0;
    int32_t daylightSaving = 0;
};

// Fills whichever of now and zone is given; always returns 0. The time zone is read from the
// environment on the first call that asks for it.
int getTimeOfDay(TimeOfDay* now, TimeZone* zone);

// The current local time formatted by strftime; a null format, or a result longer than 9999
// characters, gives the empty text.
std::string timeString(const char* format);

// The local time of *time as "YYYY.MM.DD hh:mm:ss" (the year at least four digits, the other
// fields two with leading zeros). A null pointer or a time that has no local form gives "".
std::string formatTimeStamp(const time_t* time);

// Milliseconds of wall-clock time since the program's static data was initialised.
int millisecondsSinceStart();

// Suspend the calling thread; nothing when the argument is 0 or less.
void sleepSeconds(int seconds);
void sleepMilliseconds(int milliseconds);

// A wall-clock stopwatch. Durations are doubles; -1.0 means "not started".
class Bench {
public:
    explicit Bench(bool noStart = false);

    void start();
    void reset();

    double elapsedSeconds() const;
    double elapsedMilliseconds() const;
    double elapsedMicroseconds() const;

    // The elapsed value, and the current time becomes the new start. Not started: starts and
    // returns -1.0.
    double lapSeconds();
    double lapMilliseconds();
    double lapMicroseconds();

    // The current local time of day as "hh:mm:ss.mmm".
    static std::string currentTimeText();
    // currentTimeText(), and that time becomes the new start. Not started: starts and returns
    // "Bench not initialized".
    std::string lapTimeText();

    int32_t seconds = 0;
    int32_t microseconds = 0;
    bool started = false;

private:
    double scaledDifference(const TimeOfDay& now, double secondsScale, double microsecondsScale) const;
    double elapsed(double secondsScale, double microsecondsScale) const;
    double lap(double secondsScale, double microsecondsScale);
};

// Exponentially smoothed average, mean, extremes and last value of a series of samples.
class RunningStatistics {
public:
    explicit RunningStatistics(double alpha);

    // Forgets the samples; min and max keep their values until the next sample.
    void reset();
    // Adds a sample; returns the new count.
    int add(double x);

    int count() const { return count_; }
    double average() const { return average_; }
    double mean() const { return sum_ / count_; }
    double max() const { return max_; }
    double min() const { return min_; }
    double last() const { return last_; }

    // "average:last:max:min:alpha:sum:count", each written by a default-formatted stream.
    std::string toString() const;
    // Reads the seven fields back from such a text; a missing or unreadable piece gives 0.
    void fromString(const std::string& text);

private:
    double average_ = 0;
    double last_ = 0;
    double max_ = 0;
    double min_ = 0;
    double alpha_ = 0;
    double sum_ = 0;
    int count_ = 0;
};

namespace Kelm {

// A timer over a high-resolution counter.
class HighPerfTimerImpl {
public:
    virtual ~HighPerfTimerImpl() = default;
    virtual void start() = 0;
    // Microseconds since start(), modulo 2^32 (wraps after 4294.967296 seconds).
    virtual uint32_t stop() = 0;
    // The counter value of the last stop() in microseconds, modulo 2^32; 0 when the counter
    // has no frequency.
    virtual uint32_t stopTime() = 0;
    // Microseconds since start() in full 64 bits.
    virtual uint64_t stopMicroseconds() = 0;
};

// The system's monotonic clock as the counter. A counter that cannot be read is reported on
// standard error and otherwise ignored; without a frequency every stop() gives 0.
class HighPerfTimerMonotonic : public HighPerfTimerImpl {
public:
    HighPerfTimerMonotonic();
    void start() override;
    uint32_t stop() override;
    uint32_t stopTime() override;
    uint64_t stopMicroseconds() override;

    int64_t frequency = 0;
    int64_t startCount = 0;
    int64_t stopCount = 0;
};

// A stopwatch over the high-resolution counter, stopped until its first start or lap.
// Intervals are kept in 64 bits, so laps of any length are right.
class HighPerfTimer {
public:
    HighPerfTimer();
    // Over another counter (tests use a counter they control).
    explicit HighPerfTimer(std::unique_ptr<HighPerfTimerImpl> impl);
    HighPerfTimer(const HighPerfTimer&) = delete;
    HighPerfTimer& operator=(const HighPerfTimer&) = delete;
    HighPerfTimer(HighPerfTimer&&) noexcept;
    HighPerfTimer& operator=(HighPerfTimer&&) noexcept;
    ~HighPerfTimer();

    void start();

    // -1.0 when not started; otherwise the time since the start.
    double elapsedSeconds() const;
    double elapsedMilliseconds() const;
    double elapsedMicroseconds() const;

    // Not started: starts and returns -1.0. Otherwise the time since the start (or the last
    // lap), and the measurement starts again.
    double lapSeconds();
    double lapMilliseconds();
    double lapMicroseconds();

    uint32_t stopTime();

    bool started = false;

private:
    double lap(double divisor);
    std::unique_ptr<HighPerfTimerImpl> impl_;
};

}  // namespace Kelm

// A profiling mark around a stretch of work. It formats its name (at most 2047 characters)
// and does nothing else, so callers may place it freely.
class ProfileRange {
public:
    ProfileRange(unsigned colour, const char* format, ...) FERRULE_PRINTF(3, 4);
    ProfileRange(const ProfileRange&) = delete;
    ProfileRange& operator=(const ProfileRange&) = delete;
    ~ProfileRange();

    void next(unsigned colour, const char* format, ...) FERRULE_PRINTF(3, 4);
    void end();

    int id = -1;
};
