/*
 * Checks the timecode helpers that convert between frame counts, packed BCD words and
 * colon-separated text. A BCD word holds one byte each for hours, minutes, seconds and frames,
 * with hours highest. The helpers also check text against a frame rate and write fixed-width text
 * into caller buffers. Table cases pair each input with its expected output, and each failure
 * message prints the input.
 */
#include "rawheader/header_timecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HeaderTimecode, FrameCountsAndBcdWords) {
    // Negative frame counts clamp to zero, and a rate of zero or below gives word 0 and
    // question-mark text. For example, 90061 frames at 25 fps is 3602 s and 11 frames, which is 1
    // h, 0 min and 2 s, so 01:00:02:11.
    struct Case { int32_t frames; int32_t rate; uint32_t bcd; const char* text; };
    const Case cases[] = {
        {90061, 25, 0x01000211, "01:00:02:11"},
        {-1, 25, 0, "00:00:00:00"},
        {100, 0, 0, "??:??:??:??"},
        {100, -24, 0, "??:??:??:??"},
        {24 * 3600 * 24 + 23, 24, 0x24000023, "24:00:00:23"},  // hours are not wrapped
        {0, 30, 0, "00:00:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(framesToBcdTimecode(c.frames, c.rate), c.bcd) << c.frames;
        EXPECT_EQ(frameCountToTimecodeText(c.frames, c.rate), c.text) << c.frames;
    }
    EXPECT_EQ(bcdTimecodeToText(0x01000211), "01:00:02:11");
    EXPECT_EQ(bcdTimecodeToFrames(0x01000211, 25), 90061u);
    // Nibbles are decoded without a digit check, so each 0xFF byte gives 15*10+15 = 165.
    EXPECT_EQ(bcdTimecodeToText(0xFFFFFFFF), "165:165:165:165");
}

TEST(HeaderTimecode, SplitJoinAndText) {
    int h = -1, m = -1, s = -1, f = -1;
    // If any output pointer is null, nothing is written, so h keeps its -1.
    splitBcdTimecode(0x23595923, &h, &m, &s, nullptr);
    EXPECT_EQ(h, -1);
    splitBcdTimecode(0x23595923, &h, &m, &s, &f);
    EXPECT_EQ((std::vector<int>{h, m, s, f}), (std::vector<int>{23, 59, 59, 23}));

    uint32_t joined = 0;
    joinBcdTimecode(10, 20, 30, 40, &joined);
    EXPECT_EQ(joined, 0x10203040u);
    joinBcdTimecode(1, 2, 3, 4, nullptr);

    EXPECT_EQ(timecodeTextToBcd("10:20:30;40"), 0x10203040u);
    // A one-digit frame field is rejected and gives 0.
    EXPECT_EQ(timecodeTextToBcd("10:20:30:4"), 0u);
}

TEST(HeaderTimecode, ValidTexts) {
    struct Case { const char* text; int32_t rate; bool valid; };
    // Between hours, minutes and seconds only ':' is accepted; before frames ';' and '.' are also
    // accepted, but '-' is not. Hours must be below 24, minutes and seconds below 60, and frames
    // below the rate: 23 fails at rate 23, while 24 passes at rate 25.
    const Case cases[] = {
        {"10:00:00;23", 24, true},
        {"10:00:00;23", 23, false},
        {"24:00:00:00", 25, false},
        {"10:00:00-00", 25, false},
        {"10:00:00.00", 25, true},
        {"23:59:59:24", 25, true},
        {"00:60:00:00", 25, false},
        {"00:00:60:00", 25, false},
        {"1a:00:00:00", 25, false},
        {"10:00:00:00", 0, false},
        {"10:00:00:000", 25, false},
        {"10:00:00:-1", 25, true},   // the frame pair is read like a number, sign included
        {"10:00:00:xx", 25, true},   // no digits read as 0
        {"10:00:00: 9", 10, true},
        {"10;00:00:00", 25, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidTimecodeText(c.text, c.rate), c.valid) << c.text;
}

TEST(HeaderTimecode, BufferWriters) {
    char buffer[40];
    // The lowest digits are kept when the digit count or the buffer is short. A 3-byte buffer
    // holds two digits plus the terminator, so 98765 gives 65.
    EXPECT_EQ(formatDecimalDigits(buffer, sizeof buffer, 123, 5), 5u);
    EXPECT_STREQ(buffer, "00123");
    EXPECT_EQ(formatDecimalDigits(buffer, sizeof buffer, 123, 2), 2u);
    EXPECT_STREQ(buffer, "23");
    EXPECT_EQ(formatDecimalDigits(buffer, 3, 98765, 5), 2u);
    EXPECT_STREQ(buffer, "65");

    EXPECT_EQ(formatBcdTimecodeDashes(buffer, sizeof buffer, 0x10203040), 11u);
    EXPECT_STREQ(buffer, "10-20-30-40");
    EXPECT_EQ(formatBits32(buffer, sizeof buffer, 5), 32u);
    EXPECT_EQ(std::string(buffer), std::string(29, '0') + "101");
    // Each byte prints high byte first, after a dash, with its two nibbles swapped, so 0x12 gives
    // 21.
    EXPECT_EQ(formatUserBitsNibbles(buffer, sizeof buffer, 0x12345678), 12u);
    EXPECT_STREQ(buffer, "-21-43-65-87");
    EXPECT_EQ(formatUserBitsNibbles(buffer, sizeof buffer, 0xABCDEF00), 12u);
    EXPECT_STREQ(buffer, "-BA-DC-FE-00");

    // Too small a buffer: nothing written.
    std::string untouched = "unchanged";
    std::copy(untouched.begin(), untouched.end() + 1, buffer);
    // Buffer sizes of 13, 33 and 13 make each writer return 0 and leave the earlier text in place.
    EXPECT_EQ(formatBcdTimecodeDashes(buffer, 13, 0x10203040), 0u);
    EXPECT_EQ(formatBits32(buffer, 33, 5), 0u);
    EXPECT_EQ(formatUserBitsNibbles(buffer, 13, 5), 0u);
    EXPECT_STREQ(buffer, "unchanged");
}

}  // namespace
