/*
 * Holds a timecode as a signed frame count at a frame rate of rate/divisor per second: rate is the
 * frames per second times 1000 (or 24000, 30000 and 60000 for the three rates that use 1001 as
 * divisor), and divisor is 1000 or 1001. set fixes the rate and turns hours, minutes, seconds and
 * frames into the count. addFrames and subtractFrames move the count with range checks, toHMSF and
 * toString turn it back, and operator< and difference compare two timecodes. Drop-frame is not
 * stored, so each call that needs it takes the flag, and a count reads back as written only with
 * the same flag. The helpers count the labels that drop-frame skips at the start of each minute
 * not divisible by ten.
 */
#include "foundation/timecode.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

// Frame labels skipped at the start of each dropping minute.
std::int64_t droppedPerMinute(std::int64_t fps) {
    // Multiples of 30 fps drop fps/15 labels per minute (30 gives 2, 60 gives 4). Every other rate
    // drops 2.
    return fps % 30 == 0 ? fps / 15 : 2;
}

// Labels of one hour: 3600 seconds, less the labels of its 54 dropping minutes.
std::int64_t labelsPerHour(std::int64_t fps, bool dropFrame) {
    // For 30 fps drop-frame this is 108000 − 54 × 2 = 107892 labels.
    return 3600 * fps - (dropFrame ? 54 * droppedPerMinute(fps) : 0);
}

// Labels skipped before minute `m` of hour `h`.
std::int64_t droppedBefore(std::int64_t fps, std::int64_t h, std::int64_t m) {
    // Minute m itself is counted when it is a dropping minute: at 30 fps, hour 0 minute 1 gives 2,
    // and hour 1 minute 10 gives 2 × (54 + 9) = 126.
    return droppedPerMinute(fps) * (54 * h + m - m / 10);
}

// A frame count that fits `frames`; anything beyond its range is rejected, not wrapped.
int checkedCount(std::int64_t count) {
    if (count < std::numeric_limits<int>::min() || count > std::numeric_limits<int>::max())
        throw std::invalid_argument("timecode out of range");
    return static_cast<int>(count);
}

} // namespace

Timecode::Timecode(int rate, bool dropFrame, int hours, int minutes, int seconds, int frames) {
    set(rate, dropFrame, hours, minutes, seconds, frames);
}

void Timecode::set(int newRate, bool dropFrame, int h, int m, int s, int f) {
    int newDivisor = 1000;
    // A rate of zero or below falls back to 25000 with a message. The three rates 23976, 29970 and
    // 59940 become 24000, 30000 and 60000 over 1001, and any other rate that is not a multiple of
    // 1000 makes set throw.
    if (newRate <= 0) {
        std::printf("Timecode::set: Invalid frame rate. Substituting %d frames per second instead!\n", 25);
        newRate = 25000;
    } else if (newRate == 23976 || newRate == 29970 || newRate == 59940) {
        newRate = newRate == 23976 ? 24000 : newRate == 29970 ? 30000 : 60000;
        newDivisor = 1001;
    } else if (newRate % 1000 != 0) {
        std::printf("Timecode::set: Unsupported frame rate of %d frames per millisecond\n", newRate);
        throw std::invalid_argument("unsupported fpms");
    }
    // Wide enough for any arguments, so a count beyond 32 bits is caught, not wrapped.
    const std::int64_t fps = newRate / 1000;
    __int128 count = static_cast<__int128>(fps) * ((std::int64_t{h} * 60 + m) * 60 + s) + f;
    // At 30 fps drop-frame, 00:01:00;02 gives 30 × 60 + 2 − 2 = 1800, the first frame of minute
    // one.
    if (dropFrame)
        count -= droppedBefore(fps, h, m);
    if (count < std::numeric_limits<int>::min() || count > std::numeric_limits<int>::max())
        throw std::invalid_argument("timecode out of range");
    // The members change only after every check, so a set that throws keeps the earlier values.
    rate = newRate;
    divisor = newDivisor;
    frames = static_cast<int>(count);
}

void Timecode::addFrames(int n) {
    // Nothing wraps at 24 hours here. A sum beyond int throws through checkedCount.
    frames = checkedCount(std::int64_t{frames} + n);
}

void Timecode::subtractFrames(int n, bool dropFrame) {
    std::int64_t count = std::int64_t{frames} - n;
    const std::int64_t fps = rate / 1000;
    // Only a negative result wraps, by one day of labels. The day is added back because C++ %
    // keeps the sign. At 25 fps non-drop the day is 2160000 labels, so 10 − 20 becomes 2159990,
    // which is 23:59:59:15.
    if (count < 0 && fps > 0) {
        const std::int64_t day = 24 * labelsPerHour(fps, dropFrame);
        count %= day;
        if (count < 0)
            count += day;
    }
    frames = checkedCount(count);
}

void Timecode::toHMSF(bool dropFrame, int& hours, int& minutes, int& seconds, int& frameLabel) const {
    const std::int64_t fps = rate / 1000;
    if (fps <= 0) {
        // Only a default value (rate 1) or a rate written by hand has no whole frame rate.
        hours = minutes = seconds = frameLabel = 0;
        return;
    }
    const std::int64_t perHour = labelsPerHour(fps, dropFrame);
    const std::int64_t n = frames % (24 * perHour);
    const std::int64_t h = n / perHour;
    std::int64_t r = n - h * perHour;
    if (dropFrame)
        r += droppedPerMinute(fps) * (r / (60 * fps) - r / (600 * fps));
    const std::int64_t m = r / (60 * fps);
    const std::int64_t skipped = dropFrame ? droppedBefore(fps, h, m) : 0;
    // Adding the skipped labels back gives a nominal frame position, from which the seconds and
    // the label follow. For 1800 at 30 fps drop-frame, s = (1800 + 2 − 1800) / 30 = 0 and the
    // label is 2.
    const std::int64_t s = (n + skipped - (h * 60 + m) * 60 * fps) / fps;
    hours = static_cast<int>(h);
    minutes = static_cast<int>(m);
    seconds = static_cast<int>(s);
    frameLabel = static_cast<int>(n + skipped - fps * (h * 3600 + m * 60 + s));
}

std::string Timecode::toString(bool dropFrame) const {
    int h = 0, m = 0, s = 0, f = 0;
    toHMSF(dropFrame, h, m, s, f);
    // Two digits each, as the format below writes them, without its cost per frame.
    if (h >= 0 && h <= 99 && m >= 0 && m <= 99 && s >= 0 && s <= 99 && f >= 0 && f <= 99) {
        const char separator = dropFrame ? ';' : ':';
        // The array holds exactly eleven characters with no terminator, so the string is built
        // from its size.
        const char text[11] = {static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10), separator,
                               static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10), separator,
                               static_cast<char>('0' + s / 10), static_cast<char>('0' + s % 10), separator,
                               static_cast<char>('0' + f / 10), static_cast<char>('0' + f % 10)};
        return std::string(text, sizeof text);
    }
    // Fields outside 0..99, such as 100 hours, take this path, where %02d writes every digit
    // needed.
    char text[64];
    const char* format = dropFrame ? "%02d;%02d;%02d;%02d" : "%02d:%02d:%02d:%02d";
    std::snprintf(text, sizeof text, format, h, m, s, f);
    return text;
}

bool Timecode::operator<(const Timecode& other) const {
    // scaled / rate is the whole seconds of each timecode: 50 frames at 25000 over 1000 give 2.
    // Differing seconds decide, and otherwise the remainders do. The division relies on set never
    // storing a rate below 1000.
    const std::int64_t scaled = std::int64_t{frames} * divisor;
    const std::int64_t otherScaled = std::int64_t{other.frames} * other.divisor;
    const std::int64_t q = scaled / rate, otherQ = otherScaled / other.rate;
    if (q != otherQ)
        return q < otherQ;
    return scaled % rate < otherScaled % other.rate;
}

int Timecode::difference(const Timecode& lhs, const Timecode& rhs) {
    // Only timecodes with identical rate and divisor are compared, so both frame counts are in the
    // same unit.
    if (lhs.rate != rhs.rate || lhs.divisor != rhs.divisor)
        throw std::invalid_argument("fps of lhs and rhs must match.");
    return static_cast<int>(std::int64_t{lhs.frames} - rhs.frames);
}
