// Timecode: an SMPTE time code held as a frame count at a frame rate, with drop-frame
// counting for the NTSC rates.
//
// `rate` is the frame rate times 1000 and always a multiple of 1000 after set(); the real
// rate is rate / divisor, the nominal rate (fps) used for every field is rate / 1000.
// Whether the count is drop-frame is not stored: set(), toHMSF(), toString() and
// subtractFrames() take it, and the caller passes the same choice to all of them.
// Drop-frame counting skips the first 2 frame labels of every minute per 30 frames of
// nominal rate (2 at 29.97, 4 at 59.94), except every tenth minute; at nominal rates that
// are not a multiple of 30 it skips 2.
#pragma once

#include <string>

class Timecode {
public:
    Timecode() = default;
    // Throws what set() throws.
    Timecode(int rate, bool dropFrame, int hours, int minutes, int seconds, int frames);

    // Normalises the rate (23976, 29970 and 59940 become 24000, 30000 and 60000 with
    // divisor 1001; a rate of 0 or less becomes 25000 after a message on standard output)
    // and sets the frame count. A rate that is not a multiple of 1000 prints a message and
    // throws std::invalid_argument("unsupported fpms"); a frame count beyond the 32-bit
    // range throws std::invalid_argument("timecode out of range"). On a throw the value is
    // unchanged.
    void set(int rate, bool dropFrame, int hours, int minutes, int seconds, int frames);

    // frames += n, no wrap. A count beyond the 32-bit range throws
    // std::invalid_argument("timecode out of range") and leaves the value unchanged.
    void addFrames(int n);
    // frames -= n; a negative result wraps into the day (24 hours of labels). A count beyond
    // the 32-bit range throws as addFrames does.
    void subtractFrames(int n, bool dropFrame = false);

    // Splits the count, reduced to one day, into its labels.
    void toHMSF(bool dropFrame, int& hours, int& minutes, int& seconds, int& frames) const;
    // "hh:mm:ss:ff", or "hh;mm;ss;ff" with dropFrame.
    std::string toString(bool dropFrame) const;

    // Equal when frames, rate and divisor are.
    bool operator==(const Timecode&) const = default;
    // Compares real time: frames * divisor / rate, then the remainder of that division.
    bool operator<(const Timecode& other) const;

    // lhs.frames - rhs.frames; throws std::invalid_argument("fps of lhs and rhs must
    // match.") unless rate and divisor agree.
    static int difference(const Timecode& lhs, const Timecode& rhs);

    int rate = 1;
    int divisor = 1;
    int frames = 0;
};
