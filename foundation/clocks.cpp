/*
 * Implements the clock helpers on the platform layer: wall-clock reads and sleeps, the Bench
 * stopwatch over getTimeOfDay, RunningStatistics, the Kelm::HighPerfTimer that forwards to a
 * replaceable counter, and ProfileRange marks that only format their names. Bench and
 * HighPerfTimer follow one pattern: start() records a reference point, elapsed reads leave it, and
 * a lap reads and then moves it. Any read before a start returns -1.0, and a lap in that state
 * also starts the watch. millisecondsSinceStart measures from programStart, taken during static
 * initialisation.
 */
#include "foundation/clocks.h"

#include "foundation/env_utils.h"
#include "foundation/text_utils.h"
#include "platform/clock.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

// Taken while the program's static data is initialised.
const platform::WallTime programStart = platform::wallClockNow();

}  // namespace

int getTimeOfDay(TimeOfDay* now, TimeZone* zone) {
    if (now != nullptr) {
        const platform::WallTime t = platform::wallClockNow();
        // The platform's seconds are narrowed to the 32-bit field of TimeOfDay.
        now->seconds = static_cast<int32_t>(t.seconds);
        now->microseconds = t.microseconds;
    }
    if (zone != nullptr) {
        const platform::TimeZoneInfo info = platform::localTimeZone();
        zone->minutesWest = info.minutesWest;
        zone->daylightSaving = info.daylightSaving;
    }
    return 0;
}

std::string timeString(const char* format) {
    if (format == nullptr) return {};
    std::tm local{};
    if (!platform::localTime(std::time(nullptr), local)) return {};
    std::vector<char> buffer(10000);
    // strftime returns 0 when the result and its terminator do not fit in the 10000 bytes, so an
    // overlong result becomes the empty text, as does a format whose output is empty.
    const size_t n = std::strftime(buffer.data(), buffer.size(), format, &local);
    return std::string(buffer.data(), n);
}

std::string formatTimeStamp(const time_t* time) {
    std::tm local{};
    if (time == nullptr || !platform::localTime(*time, local)) return {};
    char text[64];
    // tm_year counts years from 1900 and tm_mon runs from 0 to 11, hence the offsets.
    std::snprintf(text, sizeof text, "%04d.%02d.%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

int millisecondsSinceStart() {
    const platform::WallTime now = platform::wallClockNow();
    // A negative microsecond difference is absorbed by the seconds. Start at 10 s 900000 µs and
    // now at 12 s 100000 µs give 2000000 - 800000 = 1200000 µs, returned as 1200 ms.
    const int64_t micros = (now.seconds - programStart.seconds) * 1000000 +
                           (now.microseconds - programStart.microseconds);
    return static_cast<int>(micros / 1000);
}

void sleepSeconds(int seconds) {
    // The count is widened to 64 bits before the multiplication, so large second counts do not
    // overflow int.
    if (seconds > 0) platform::sleepMilliseconds(static_cast<int64_t>(seconds) * 1000);
}

void sleepMilliseconds(int milliseconds) {
    if (milliseconds > 0) platform::sleepMilliseconds(milliseconds);
}

// ---- Bench

Bench::Bench(bool noStart) {
    // With noStart, the watch stays stopped, so the first elapsed read returns -1.0 and the first
    // lap starts it.
    if (!noStart) start();
}

void Bench::start() {
    TimeOfDay now;
    getTimeOfDay(&now, nullptr);
    seconds = now.seconds;
    microseconds = now.microseconds;
    started = true;
}

// Only started is cleared; the stored start stays until the next start().
void Bench::reset() { started = false; }

double Bench::scaledDifference(const TimeOfDay& now, double secondsScale,
                               double microsecondsScale) const {
    // The seconds differ modulo 2^32, so that a second count that wraps still gives the
    // right difference.
    const auto secs = static_cast<int32_t>(static_cast<uint32_t>(now.seconds) -
                                           static_cast<uint32_t>(seconds));
    // The microsecond part may be negative. Start at 5 s 800000 µs and now at 7 s 200000 µs give
    // secs 2 and micros -600000, so with scales 1 and 1e-6 the result is 1.4 s.
    const int64_t micros = static_cast<int64_t>(now.microseconds) - microseconds;
    return static_cast<double>(micros) * microsecondsScale + static_cast<double>(secs) * secondsScale;
}

double Bench::elapsed(double secondsScale, double microsecondsScale) const {
    if (!started) return -1.0;
    TimeOfDay now;
    getTimeOfDay(&now, nullptr);
    return scaledDifference(now, secondsScale, microsecondsScale);
}

double Bench::lap(double secondsScale, double microsecondsScale) {
    if (!started) {
        start();
        return -1.0;
    }
    TimeOfDay now;
    getTimeOfDay(&now, nullptr);
    const double value = scaledDifference(now, secondsScale, microsecondsScale);
    seconds = now.seconds;
    microseconds = now.microseconds;
    return value;
}

// Each pair of scales turns the seconds and microseconds parts into the unit: for milliseconds,
// 1e3 per second and 1e-3 per microsecond.
double Bench::elapsedSeconds() const { return elapsed(1.0, 1e-6); }
double Bench::elapsedMilliseconds() const { return elapsed(1e3, 1e-3); }
double Bench::elapsedMicroseconds() const { return elapsed(1e6, 1.0); }
double Bench::lapSeconds() { return lap(1.0, 1e-6); }
double Bench::lapMilliseconds() { return lap(1e3, 1e-3); }
double Bench::lapMicroseconds() { return lap(1e6, 1.0); }

namespace {

std::string timeOfDayText(const TimeOfDay& now) {
    std::tm local{};
    if (!platform::localTime(static_cast<time_t>(now.seconds), local)) return {};
    // The microseconds are divided by 1000 and truncated to whole milliseconds.
    return formatString("%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                        now.microseconds / 1000);
}

}  // namespace

std::string Bench::currentTimeText() {
    TimeOfDay now;
    getTimeOfDay(&now, nullptr);
    return timeOfDayText(now);
}

std::string Bench::lapTimeText() {
    if (!started) {
        start();
        return "Bench not initialized";
    }
    TimeOfDay now;
    getTimeOfDay(&now, nullptr);
    // Unlike the numeric laps, no duration is returned, only the time of day of the new start.
    seconds = now.seconds;
    microseconds = now.microseconds;
    return timeOfDayText(now);
}

// ---- RunningStatistics

RunningStatistics::RunningStatistics(double alpha) : alpha_(alpha) {}

void RunningStatistics::reset() {
    average_ = 0;
    last_ = 0;
    sum_ = 0;
    count_ = 0;
}

int RunningStatistics::add(double x) {
    if (count_ == 0) {
        // The first sample after a construction or reset seeds every field, min and max included,
        // because reset() leaves min and max as they were. The average therefore starts at the
        // sample rather than at 0.
        sum_ = average_ = last_ = max_ = min_ = x;
        count_ = 1;
        return 1;
    }
    sum_ += x;
    // With alpha 0.1, an average of 10 and a sample of 20 give 0.9 × 10 + 0.1 × 20 = 11.
    average_ = (1 - alpha_) * average_ + alpha_ * x;
    if (x < min_) min_ = x;
    if (x > max_) max_ = x;
    last_ = x;
    return ++count_;
}

std::string RunningStatistics::toString() const {
    std::ostringstream out;
    out << average_ << ':' << last_ << ':' << max_ << ':' << min_ << ':' << alpha_ << ':' << sum_
        << ':' << count_;
    return out.str();
}

void RunningStatistics::fromString(const std::string& text) {
    const std::vector<std::string> pieces = splitString(":", text);
    auto piece = [&pieces](size_t i) {
        // A missing piece gives an empty stream, so the read fails and the field is set to 0.
        return std::istringstream(i < pieces.size() ? pieces[i] : std::string());
    };
    // The order matches the one toString() writes.
    double* doubles[] = {&average_, &last_, &max_, &min_, &alpha_, &sum_};
    for (size_t i = 0; i < 6; ++i) {
        std::istringstream in = piece(i);
        if (!(in >> *doubles[i])) *doubles[i] = 0;
    }
    std::istringstream in = piece(6);
    if (!(in >> count_)) count_ = 0;
}

// ---- Kelm::HighPerfTimer

namespace Kelm {

namespace {

void reportCounterFailure(const char* what) {
    std::cerr << what << windowsErrorText() << "'" << std::endl;
}

}  // namespace

HighPerfTimerMonotonic::HighPerfTimerMonotonic() {
    frequency = platform::monotonicFrequency();
    // A frequency of 0 or less is stored as 0, so stopMicroseconds and stopTime return 0 instead
    // of dividing by it.
    if (frequency <= 0) {
        frequency = 0;
        reportCounterFailure("QueryPerformanceFrequency failed. '");
    }
}

void HighPerfTimerMonotonic::start() {
    if (!platform::monotonicCounter(startCount))
        reportCounterFailure("start(): QueryPerformanceCounter failed. '");
}

uint64_t HighPerfTimerMonotonic::stopMicroseconds() {
    if (frequency == 0) return 0;
    if (!platform::monotonicCounter(stopCount))
        reportCounterFailure("stop(): QueryPerformanceCounter failed. '");
    // A frequency of 10000000 and a count difference of 25000000 give 2.5 s, or 2500000 µs. A
    // difference of 0 or less gives 0.
    const double micros = static_cast<double>(stopCount - startCount) / static_cast<double>(frequency) * 1e6;
    return micros > 0 ? static_cast<uint64_t>(micros) : 0;
}

// Keeping only the low 32 bits makes this wrap as the interface describes.
uint32_t HighPerfTimerMonotonic::stop() { return static_cast<uint32_t>(stopMicroseconds()); }

uint32_t HighPerfTimerMonotonic::stopTime() {
    if (frequency == 0) return 0;
    // This uses stopCount from the last stopMicroseconds() call and takes no new reading.
    const double micros = static_cast<double>(stopCount) / static_cast<double>(frequency) * 1e6;
    return static_cast<uint32_t>(static_cast<uint64_t>(micros > 0 ? micros : 0));
}

HighPerfTimer::HighPerfTimer() : impl_(std::make_unique<HighPerfTimerMonotonic>()) {}

HighPerfTimer::HighPerfTimer(std::unique_ptr<HighPerfTimerImpl> impl) : impl_(std::move(impl)) {}

HighPerfTimer::HighPerfTimer(HighPerfTimer&&) noexcept = default;
HighPerfTimer& HighPerfTimer::operator=(HighPerfTimer&&) noexcept = default;
HighPerfTimer::~HighPerfTimer() = default;

void HighPerfTimer::start() {
    impl_->start();
    started = true;
}

double HighPerfTimer::elapsedSeconds() const {
    // Elapsed reads do not restart the counter, so repeated reads measure from the same start.
    return started ? static_cast<double>(impl_->stopMicroseconds()) / 1e6 : -1.0;
}

double HighPerfTimer::elapsedMilliseconds() const {
    return started ? static_cast<double>(impl_->stopMicroseconds()) / 1e3 : -1.0;
}

double HighPerfTimer::elapsedMicroseconds() const {
    return started ? static_cast<double>(impl_->stopMicroseconds()) : -1.0;
}

double HighPerfTimer::lap(double divisor) {
    if (!started) {
        start();
        return -1.0;
    }
    // The timer is restarted right after the reading, so each lap measures from the end of the
    // previous one.
    const uint64_t micros = impl_->stopMicroseconds();
    impl_->start();
    return static_cast<double>(micros) / divisor;
}

double HighPerfTimer::lapSeconds() { return lap(1e6); }
double HighPerfTimer::lapMilliseconds() { return lap(1e3); }
double HighPerfTimer::lapMicroseconds() { return lap(1.0); }

uint32_t HighPerfTimer::stopTime() { return impl_->stopTime(); }

}  // namespace Kelm

// ---- ProfileRange

namespace {

void formatAndDiscard(const char* format, va_list args) {
    if (format == nullptr) return;
    char name[2048];
    // vsnprintf truncates the name to 2047 characters plus the terminator, and the name is not
    // used further.
    std::vsnprintf(name, sizeof name, format, args);
}

}  // namespace

ProfileRange::ProfileRange(unsigned colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatAndDiscard(format, args);
    va_end(args);
}

ProfileRange::~ProfileRange() = default;

void ProfileRange::next(unsigned colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatAndDiscard(format, args);
    va_end(args);
}

void ProfileRange::end() {}
