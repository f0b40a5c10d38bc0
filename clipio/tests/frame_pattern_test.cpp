/*
 * Checks how frame-sequence patterns are read. In these patterns a run of '#' marks the frame
 * digits, and an optional list of ranges such as 1-5,10-20, written just before that run, names
 * the frames. Each case passes a pattern to getSequenceFrameName, getSequenceFrameCount or
 * getSequenceFrameNumber, or to the lower-level parseSequencePattern and parseFrameRanges, and
 * compares the text of the result. Thrown ErrorValues become "error: " text through outcome, so
 * successes and failures share one expected column. The last two tests convert between
 * printf-style %0Nd names and runs of '#' in both directions.
 */
#include "clipio/frame_pattern.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/error_value.h"

namespace {

// The result of the call, or "error: " and the message of the ErrorValue it throws.
std::string outcome(const std::function<std::string()>& call) {
    // Only ErrorValue is caught, so any other exception escapes and fails the test outright.
    try {
        return call();
    } catch (const ErrorValue& error) {
        return "error: " + error.message;
    }
}

}  // namespace

TEST(FramePattern, FrameNames) {
    struct Case {
        std::string pattern;
        int32_t index;
        bool skipDigitCheck;
        std::string expected;
    };
    // An index counts frames across the ranges in order. For x1-5,10-20, indices 0 to 4 give
    // frames 1 to 5, index 5 gives 10 and index 15 gives 20. Index 16 would be frame 21, past the
    // last range, so it throws. For a_1-200, index 99 is frame 1 + 99 = 100. With two '#', that is
    // refused unless skipDigitCheck is set, in which case it is written with three digits anyway.
    // '@' counts like '#' in p@#@#, which pads to four digits, and a negative frame keeps its
    // minus sign inside the width: -5 with ### gives -05.
    const std::vector<Case> cases = {
        {"/clips/A001_100-199####.dpx", 0, true, "/clips/A001_0100.dpx"},
        {"/clips/A001_100-199####.dpx", 99, true, "/clips/A001_0199.dpx"},
        {"/clips/A001_100-199####.dpx", 100, true,
         "error: Image counter 200 exceeds range as specified in sequence '/clips/A001_100-199####.dpx'"},
        {"/s/x1-5,10-20##.exr", 4, true, "/s/x05.exr"},
        {"/s/x1-5,10-20##.exr", 5, true, "/s/x10.exr"},
        {"/s/x1-5,10-20##.exr", 15, true, "/s/x20.exr"},
        {"/s/x1-5,10-20##.exr", 16, true, "error: Image counter 21 exceeds range as specified in sequence '/s/x1-5,10-20##.exr'"},
        {"/clips/frame.dpx", 42, true, "/clips/frame.dpx"},
        {"/clips/frame####.dpx", 7, true, "/clips/frame0007.dpx"},
        {"/c/a.####.final.dpx", 3, true, "/c/a.0003.final.dpx"},
        {"/c/clip.####", 12, true, "/c/clip.0012"},
        {"/a.b/frame##", 7, true, "/a.b/frame07"},
        {"/x#/file.dpx", 3, true, "/x#/file.dpx"},
        {"/c/p@#@#.dpx", 5, true, "/c/p0005.dpx"},
        {"c:\\x\\a_1-3##.dpx", 2, true, "c:\\x\\a_03.dpx"},
        {".dpx", 0, true, "error: Filename is too short : '.dpx'."},
        {"9-5##", 0, true, "error: Image counter 9 exceeds range as specified in sequence '9-5##'"},
        {"/c/a_1-200##.dpx", 99, false, "error: There are not enough placeholders in the sequence name '/c/a_1-200##.dpx'.\n"},
        {"/c/a_1-200##.dpx", 99, true, "/c/a_100.dpx"},
        {"/c/a_1-200###.dpx", 99, false, "/c/a_100.dpx"},
        {"/cygdrive/d/x/a_1-3#.dpx", 0, true, "d:/x/a_1.dpx"},
        // Digits at the end of the base join the first number and are given back.
        {"A001100-199###.dpx", 0, true, "A001100.dpx"},
        {"A0010-99##.dpx", 0, true, "A0010.dpx"},
        // Without a complete range the base keeps its digits.
        {"clip100####.dpx", 1, true, "clip1000001.dpx"},
        {"x-5##.dpx", 2, true, "x-502.dpx"},
        {"/c/f###.x", -5, false, "/c/f-05.x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " @ " + std::to_string(c.index));
        EXPECT_EQ(outcome([&] { return getSequenceFrameName(c.pattern, c.index, c.skipDigitCheck); }), c.expected);
    }
}

TEST(FramePattern, FrameCounts) {
    // A count adds up the lengths of all ranges, so 1-5,10-20 gives 5 + 11 = 16. A name with no
    // '#' counts as one frame, and a '#' run with no range counts as zero. 9-5 counts 5, the same
    // as 5-9, and A0010-99 counts 99 - 10 + 1 = 90.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/clips/A001_100-199####.dpx", "100"},
        {"/s/x1-5,10-20##.exr", "16"},
        {"c:\\s\\x1-5,10-20##.exr", "16"},
        {"/clips/frame.dpx", "1"},
        {"", "1"},
        {"/clips/frame####.dpx", "0"},
        {"9-5##", "5"},
        {"A0010-99##.dpx", "90"},
        {"a0-2147483647,0-5##", "2147483647"},
        {".dpx", "error: Filename is too short : '.dpx'."},
    };
    for (const auto& [pattern, expected] : cases) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(outcome([&pattern = pattern] { return std::to_string(getSequenceFrameCount(pattern)); }), expected);
    }
}

TEST(FramePattern, FrameNumbers) {
    // Index 5 of 1-5,10-20 maps to frame 10, and without ranges the index comes back unchanged,
    // whether or not the name has a '#' run.
    EXPECT_EQ(getSequenceFrameNumber("/s/x1-5,10-20##.exr", 5), 10);
    EXPECT_EQ(getSequenceFrameNumber("/s/frame.exr", 5), 5);
    EXPECT_EQ(getSequenceFrameNumber("/s/frame##.exr", 5), 5);
}

// A false return from parseSequencePattern means success. In /s/x1-5,10-20##.exr the '#' run
// covers positions 13 and 14, so afterRun is 15. parseFrameRanges then reads leftwards from just
// before the run, listing each range's last number before its first. It leaves beforeRun at the
// 'x' at position 3.
TEST(FramePattern, RangesAreReadRightmostFirst) {
    const std::string name = "/s/x1-5,10-20##.exr";
    SequencePatternParts parts;
    ASSERT_FALSE(parseSequencePattern(name, parts));
    EXPECT_EQ(parts.placeholders, "##");
    EXPECT_EQ(parts.afterRun, 15);
    EXPECT_EQ(parseFrameRanges(name, parts.beforeRun), (std::vector<std::string>{"20", "10", "5", "1"}));
    EXPECT_EQ(parts.beforeRun, 3);  // the 'x'
}

TEST(FramePattern, PrintfNamesToPlaceholders) {
    struct Case {
        std::string name;
        bool withRange;
        std::string expected;
    };
    // Only the last '%' is converted, so in a%d%2d the plain %d stays. A %d with no width is an
    // empty range, and a width of zero or below is refused. With withRange, the width also fills
    // in the full range, for example 0000-9999 for four digits.
    const std::vector<Case> cases = {
        {"plate.%04d.dpx", false, "plate.####.dpx"},
        {"plate.%04d.dpx", true, "plate.0000-9999####.dpx"},
        {"a%d%2d.x", false, "a%d##.x"},
        {"ab", false, "error: Invalid sequence name, too short."},
        {"plate.dpx", false, "error: Cannot find '%' in 'plate.dpx'"},
        {"plate.%04.x", false, "error: Cannot find 'd' in 'plate.%04.x'"},
        {"plate.%d.x", false, "error: Empty range '%d'"},
        {"plate.%x4d.x", false, "error: bad_lexical_cast : could not convert 'x4' to int."},
        {"plate.%0d.x", false, "error: Bad number of number specifier (0)"},
        {"plate.%-3d.x", false, "error: Bad number of number specifier (-3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome([&] { return parseSequenceName(c.name, c.withRange); }), c.expected);
    }
}

TEST(FramePattern, PlaceholdersToPrintfNames) {
    // The reverse direction replaces only the last run of '#' with %0Nd, where N is the run's
    // length. A name with no '#' gives an empty string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plate.####.dpx", "plate.%04d.dpx"},
        {"p#.dpx", "p%01d.dpx"},
        {"a##b############.x", "a##b%12d.x"},
        {"plate.dpx", ""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(hashPatternToPrintfPattern(name), expected) << name;
}
