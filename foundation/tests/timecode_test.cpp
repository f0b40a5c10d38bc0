/*
 * Tests for Timecode, which stores its rate as rate/divisor frames per second plus a signed frame
 * count, and converts between the count and hours, minutes, seconds and frames, optionally in
 * drop-frame labelling. The constructor and set turn a label into a count, toHMSF and toString
 * turn a count back into a label, and addFrames, subtractFrames and difference work on counts. A
 * non-positive rate is replaced by 25 fps with a message, an unsupported one throws, and a failed
 * call leaves the object as it was.
 */
#include "foundation/timecode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

TEST(Timecode, SetNormalisesRateAndCounts) {
    struct Case {
        int rate;
        bool drop;
        int h, m, s, f;
        int expectedRate, expectedDivisor, expectedFrames;
        std::string text;
    };
    // Rates given in thousandths are normalised: 25000 becomes 25000/1000 and 23976 becomes
    // 24000/1001. Drop-frame skips two labels a minute (four at 59.94) except every tenth minute,
    // so 00;01;00;02 is count 1800, ten minutes 10*1800 - 9*2 = 17982, an hour 6*17982 = 107892.
    // 01:02:03:04 at 25 fps is 3723*25 + 4 = 93079.
    const Case cases[] = {
        {25000, false, 10, 0, 0, 0, 25000, 1000, 900000, "10:00:00:00"},
        {25000, false, 1, 2, 3, 4, 25000, 1000, 93079, "01:02:03:04"},
        {23976, false, 0, 0, 1, 0, 24000, 1001, 24, "00:00:01:00"},
        {29970, true, 0, 1, 0, 2, 30000, 1001, 1800, "00;01;00;02"},
        {29970, true, 0, 10, 0, 0, 30000, 1001, 17982, "00;10;00;00"},
        {29970, true, 1, 0, 0, 0, 30000, 1001, 107892, "01;00;00;00"},
        {59940, true, 0, 1, 0, 4, 60000, 1001, 3600, "00;01;00;04"},
        {59940, true, 0, 10, 0, 0, 60000, 1001, 35964, "00;10;00;00"},
        {59940, true, 1, 0, 0, 0, 60000, 1001, 215784, "01;00;00;00"},
        {60000, false, 0, 1, 0, 0, 60000, 1000, 3600, "00:01:00:00"},
    };
    for (const Case& c : cases) {
        const Timecode t(c.rate, c.drop, c.h, c.m, c.s, c.f);
        EXPECT_EQ(t.rate, c.expectedRate) << c.text;
        EXPECT_EQ(t.divisor, c.expectedDivisor) << c.text;
        EXPECT_EQ(t.frames, c.expectedFrames) << c.text;
        EXPECT_EQ(t.toString(c.drop), c.text);
    }
}

TEST(Timecode, CountsPrintAsLabels) {
    struct Case {
        int rate;
        bool drop;
        int frames;
        std::string text;
    };
    const Case cases[] = {
        {30000, true, 1799, "00;00;59;29"},  {30000, true, 1800, "00;01;00;02"},
        {30000, true, 17981, "00;09;59;29"}, {30000, true, 17982, "00;10;00;00"},
        {60000, true, 3599, "00;00;59;59"},  {60000, true, 3600, "00;01;00;04"},
        {25000, false, 2160000, "00:00:00:00"}, {25000, false, 2160000 + 26, "00:00:01:01"},
    };
    for (const Case& c : cases) {
        Timecode t(c.rate, c.drop, 0, 0, 0, 0);
        t.frames = c.frames;
        EXPECT_EQ(t.toString(c.drop), c.text) << c.frames;
    }
    // A default Timecode prints as zero.
    EXPECT_EQ(Timecode().toString(false), "00:00:00:00");
}

// Every count prints its hours, minutes, seconds and frames as "%02d" writes them: two
// digits in the usual range, and past 99 hours or below zero as many as the number needs.
TEST(Timecode, LabelsMatchTheTwoDigitFormatAtEveryCount) {
    // 9000000 is exactly 100 hours at 25 fps, so the counts around it need three-digit hours, and
    // the negative counts need signed fields.
    const int counts[] = {0, 1, 29, 1799, 1800, 17982, 2159999, 8999999, 9000000, 9000001, 123456789, -1, -25, -90001};
    for (const bool drop : {false, true}) {
        for (const int count : counts) {
            Timecode t(drop ? 30000 : 25000, drop, 0, 0, 0, 0);
            t.frames = count;
            int h = 0, m = 0, s = 0, f = 0;
            t.toHMSF(drop, h, m, s, f);
            char expected[64];
            // The expected text comes from the fields toHMSF reports for the same count, so this
            // checks formatting rather than arithmetic.
            std::snprintf(expected, sizeof expected, drop ? "%02d;%02d;%02d;%02d" : "%02d:%02d:%02d:%02d", h, m, s, f);
            EXPECT_EQ(t.toString(drop), expected) << count;
        }
    }
}

// Every label of a day, in order, maps to the next count and back.
void checkWholeDay(int rate, bool drop) {
    // Rounding the rate up gives the nominal label rate, 30 for 29970 and 60 for 59940, and fps/15
    // gives the 2 or 4 labels dropped each minute.
    const int fps = rate / 1000 + (rate % 1000 ? 1 : 0);
    const int dropped = drop ? fps / 15 : 0;
    int expected = 0;
    Timecode t;
    for (int h = 0; h < 24; ++h)
        for (int m = 0; m < 60; ++m)
            for (int s = 0; s < 60; ++s)
                for (int f = (s == 0 && m % 10 != 0) ? dropped : 0; f < fps; ++f) {
                    t.set(rate, drop, h, m, s, f);
                    int h2 = -1, m2 = -1, s2 = -1, f2 = -1;
                    t.toHMSF(drop, h2, m2, s2, f2);
                    // Each label must map to the next consecutive count and back to itself; the
                    // first mismatch is reported and the walk stops instead of flooding the
                    // output.
                    if (t.frames != expected || h2 != h || m2 != m || s2 != s || f2 != f) {
                        ADD_FAILURE() << h << ":" << m << ":" << s << ":" << f << " gave count " << t.frames
                                      << " (expected " << expected << "), which prints " << t.toString(drop);
                        return;
                    }
                    ++expected;
                }
    // After the last label the count equals the day's length, which must print as the start of a
    // day.
    t.frames = expected; // the first count of the next day
    EXPECT_EQ(t.toString(drop), drop ? "00;00;00;00" : "00:00:00:00");
}

TEST(Timecode, WholeDayRoundTrips) {
    checkWholeDay(29970, true);
    checkWholeDay(59940, true);
    checkWholeDay(25000, false);
}

TEST(Timecode, RateMessagesAndErrors) {
    testing::internal::CaptureStdout();
    // A zero or negative rate prints a message and falls back to 25 fps, so one second becomes
    // count 25 with divisor 1000.
    const Timecode zero(0, false, 0, 0, 1, 0);
    const Timecode negative(-5, false, 0, 0, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Timecode::set: Invalid frame rate. Substituting 25 frames per second instead!\n"
              "Timecode::set: Invalid frame rate. Substituting 25 frames per second instead!\n");
    EXPECT_EQ(zero.rate, 25000);
    EXPECT_EQ(zero.frames, 25);
    EXPECT_EQ(negative.divisor, 1000);

    struct Case {
        int rate;
        int h;
        std::string error;
        std::string printed;
    };
    // Unsupported rates print a message and throw "unsupported fpms"; a label whose count would
    // not fit a 32-bit int throws "timecode out of range" without printing.
    const Case cases[] = {
        {12345, 0, "unsupported fpms", "Timecode::set: Unsupported frame rate of 12345 frames per millisecond\n"},
        {47952, 0, "unsupported fpms", "Timecode::set: Unsupported frame rate of 47952 frames per millisecond\n"},
        {119880, 0, "unsupported fpms", "Timecode::set: Unsupported frame rate of 119880 frames per millisecond\n"},
        {2000000000, 1, "timecode out of range", ""},
        {25000, 2147483647, "timecode out of range", ""},
    };
    for (const Case& c : cases) {
        Timecode t(25000, false, 0, 0, 0, 7);
        testing::internal::CaptureStdout();
        try {
            t.set(c.rate, false, c.h, 0, 0, 0);
            ADD_FAILURE() << c.rate << " did not throw";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        // After every failure the earlier rate and count must still be in place, so a failed set
        // leaves no partial change.
        EXPECT_EQ(t, Timecode(25000, false, 0, 0, 0, 7)) << c.rate;
    }
}

TEST(Timecode, AddAndSubtract) {
    Timecode t(25000, false, 23, 59, 59, 24);
    // Adding carries past midnight in the label, but the count is not wrapped: it becomes 2160001.
    t.addFrames(2);
    EXPECT_EQ(t.toString(false), "00:00:00:01");
    EXPECT_EQ(t.frames, 2160001);

    struct Case {
        int rate;
        bool drop;
        int frames, n;
        int expected;
        std::string text;
    };
    // Going below zero wraps by whole days: 5 - 10 at 25 fps gives 2160000 - 5 = 2159995. A day is
    // 24*86400 = 2073600 frames at 23.976, 24*107892 = 2589408 in drop-frame 29.97 and 5178816 at
    // 59.94, so one frame before zero is one less.
    const Case cases[] = {
        {25000, false, 5, 10, 2159995, "23:59:59:20"},
        {25000, false, 100, 10, 90, "00:00:03:15"},
        {25000, false, 0, 3 * 2160000 + 1, 2159999, "23:59:59:24"},
        {23976, false, 0, 1, 2073599, "23:59:59:23"},
        {29970, true, 0, 1, 2589407, "23;59;59;29"},
        {59940, true, 0, 1, 5178815, "23;59;59;59"},
    };
    for (const Case& c : cases) {
        Timecode tc(c.rate, c.drop, 0, 0, 0, 0);
        tc.frames = c.frames;
        tc.subtractFrames(c.n, c.drop);
        EXPECT_EQ(tc.frames, c.expected) << c.text;
        EXPECT_EQ(tc.toString(c.drop), c.text);
    }

    // A count pushed beyond the 32-bit range is rejected and the value kept.
    struct Beyond {
        int frames;
        std::function<void(Timecode&)> op;
    };
    // Adding 100 past the int maximum, adding -100 past the minimum, or subtracting -100 past the
    // maximum must throw and leave frames untouched.
    const Beyond beyond[] = {
        {2147483600, [](Timecode& tc) { tc.addFrames(100); }},
        {-2147483600, [](Timecode& tc) { tc.addFrames(-100); }},
        {2147483600, [](Timecode& tc) { tc.subtractFrames(-100); }},
    };
    for (const Beyond& b : beyond) {
        Timecode tc(25000, false, 0, 0, 0, 0);
        tc.frames = b.frames;
        EXPECT_THROW(b.op(tc), std::invalid_argument) << b.frames;
        EXPECT_EQ(tc.frames, b.frames);
    }
}

TEST(Timecode, Comparison) {
    const Timecode at24(24000, false, 0, 0, 1, 0);
    const Timecode at23976(23976, false, 0, 0, 1, 0);
    // Both hold count 24 because 23976 labels at a nominal 24 fps, but the stored rates differ, so
    // the values are not equal.
    EXPECT_EQ(at24.frames, at23976.frames);
    EXPECT_NE(at24, at23976);
    EXPECT_TRUE(at24 < at23976); // the same count lasts longer at the slower real rate
    EXPECT_FALSE(at23976 < at24);
    EXPECT_FALSE(at24 < at24);
    // difference subtracts counts: 2 seconds is 50 frames and 1 second 5 frames is 30, giving 20.
    // Both sides need the same rate, otherwise it throws.
    EXPECT_EQ(Timecode::difference(Timecode(25000, false, 0, 0, 2, 0), Timecode(25000, false, 0, 0, 1, 5)), 20);
    try {
        Timecode::difference(at24, at23976);
        ADD_FAILURE() << "no throw";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "fps of lhs and rhs must match.");
    }
}

} // namespace
