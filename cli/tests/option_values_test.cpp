/*
 * Unit tests for the option parsers in cli/option_values.h: frame-range text, query column text,
 * audio track masks and LUT format words. Each test runs a table of cases through one function and
 * compares every field it returns. Failures print the input text so the failing case can be found.
 */
#include "cli/option_values.h"

#include <gtest/gtest.h>

namespace {

struct RangeCase {
    const char* text;
    FrameRangeKind kind;
    int32_t first;
    int32_t last;
};

// Blanks are ignored anywhere, even inside a keyword ("l a s t"), and leading zeros are read as
// decimal. If either side holds "first", the kind is First with 0,0, so "first-last" is First.
// "last" gives INT32_MAX on both ends. A reversed pair keeps its order and is marked Descending,
// not swapped.
TEST(ParseFrameRange, ReadsEveryForm) {
    const RangeCase cases[] = {
        {"5-17", FrameRangeKind::Explicit, 5, 17},
        {"  5 - 17 ", FrameRangeKind::Explicit, 5, 17},
        {"5-5", FrameRangeKind::Explicit, 5, 5},
        {"0007-010", FrameRangeKind::Explicit, 7, 10},
        {"0-2147483647", FrameRangeKind::Explicit, 0, INT32_MAX},
        {"first", FrameRangeKind::First, 0, 0},
        {"FiRsT", FrameRangeKind::First, 0, 0},
        {"3-first", FrameRangeKind::First, 0, 0},
        {"first-last", FrameRangeKind::First, 0, 0},
        {"last", FrameRangeKind::Last, INT32_MAX, INT32_MAX},
        {"l a s t", FrameRangeKind::Last, INT32_MAX, INT32_MAX},
        {"17-5", FrameRangeKind::Descending, 17, 5},
    };
    for (const RangeCase& c : cases) {
        const FrameRangeRequest range = parseFrameRange(c.text);
        EXPECT_EQ(range.kind, c.kind) << c.text;
        EXPECT_EQ(range.first, c.first) << c.text;
        EXPECT_EQ(range.last, c.last) << c.text;
    }
}

// A tab is refused even though spaces are skipped. A sign, a missing side, a third number and
// trailing letters are also refused. 2147483648 is one past INT32_MAX and must be refused rather
// than wrapped, and so must a 20-digit number.
TEST(ParseFrameRange, RefusesMalformedTextsAndNumbersAboveInt32) {
    for (const char* text : {"", "5", "5-", "-5", "5--6", "5-6-7", "a-b", "5-6x", "+5-6", "5\t-6",
                             "0-2147483648", "2147483648-2147483649", "99999999999999999999-1"})
        EXPECT_EQ(parseFrameRange(text).kind, FrameRangeKind::SyntaxError) << '"' << text << '"';
}

// A run of commas is one separator, so "Reel,,Scene" gives two tokens. A leading comma gives an
// empty first token, and a trailing run gives one empty last token. The empty text gives one empty
// token. Blanks after a comma stay in the token; cleaning removes them later.
TEST(QueryText, SplitsAtCommaRunsAndKeepsEmptyEnds) {
    const struct {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"Reel", {"Reel"}},
        {"", {""}},
        {"Reel,,Scene", {"Reel", "Scene"}},
        {"Reel, Scene, Take", {"Reel", " Scene", " Take"}},
        {",Reel", {"", "Reel"}},
        {"Reel,,,", {"Reel", ""}},
        {",", {"", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitQueryText(c.text), c.tokens) << c.text;
}

// Only a single token that is exactly "list" counts, in any letter case. A blank, a second token
// or an extra letter means it is a column query instead.
TEST(QueryText, ListKeywordIsOneBareTokenInAnyCase) {
    EXPECT_TRUE(isItemListKeyword({"list"}));
    EXPECT_TRUE(isItemListKeyword({"LiSt"}));
    EXPECT_FALSE(isItemListKeyword({" list"}));
    EXPECT_FALSE(isItemListKeyword({"Reel", "LIST"}));
    EXPECT_FALSE(isItemListKeyword({"lists"}));
}

// Spaces and tabs are trimmed from both ends, and each inner run of blanks becomes one space. A
// token of only blanks becomes empty.
TEST(QueryText, CleaningTrimsAndReducesInnerBlankRuns) {
    const std::pair<std::string, std::string> cases[] = {
        {"  Scene  Take \t", "Scene Take"},
        {"Reel", "Reel"},
        {" \t ", ""},
        {"a   b    c", "a b c"},
    };
    for (auto [token, expected] : cases) {
        cleanQueryToken(token);
        EXPECT_EQ(token, expected);
    }
}

// Track n sets bit n-1, so {3,4} gives 4+8=12 and track 32 sets the sign bit, INT32_MIN. A
// repeated track sets the same bit. Numbers are checked in order and the first bad one is
// reported: {4,33,0} names 33, not 0. The mask is not checked when there is an error.
TEST(SelectAudioTracks, BuildsTheMaskOrStopsAtTheFirstBadNumber) {
    const struct {
        std::vector<int32_t> tracks;
        int32_t mask;
        const char* error;
    } cases[] = {
        {{3, 4}, 12, nullptr},
        {{32}, INT32_MIN, nullptr},
        {{1, 1}, 1, nullptr},
        {{4, 33, 0}, 0,
         "Error: Audio track number 33 is bigger than the maximum allowed number of audio tracks (32)"},
        {{0, -2}, 0, "Error: Audio track number 0 is invalid (audio track numberering starts with 1)."},
        {{2, -2}, 0, "Error: Audio track number -2 is invalid (audio track numberering starts with 1)."},
    };
    for (const auto& c : cases) {
        const AudioTrackSelection selection = selectAudioTracks(c.tracks);
        if (c.error) {
            EXPECT_EQ(selection.error.value_or(""), c.error);
        } else {
            EXPECT_FALSE(selection.error) << *selection.error;
            EXPECT_EQ(selection.mask, c.mask);
        }
    }
}

// The four words are format, mesh points, color space and CDL flag. "Iridas" maps to
// "iridas_cube", REC-709 to id 0 and P3-D65 to id 3. A trailing x after the mesh count is accepted
// ("17x" gives 17). The same request is reused, and the second call overwrites each checked field.
TEST(ParseLutFormatWords, ReadsTheFourWords) {
    LutFormatRequest request;
    ASSERT_EQ(parseLutFormatWords({"Iridas", "33", "REC-709", "true"}, request), LutFormatProblem::None);
    EXPECT_EQ(request.formatName, "iridas_cube");
    EXPECT_EQ(request.meshPoints, 33);
    EXPECT_EQ(request.colorSpaceId, 0);
    EXPECT_TRUE(request.withCdl);

    ASSERT_EQ(parseLutFormatWords({"Iridas", "17x", "P3-D65", "false"}, request), LutFormatProblem::None);
    EXPECT_EQ(request.meshPoints, 17);
    EXPECT_EQ(request.colorSpaceId, 3);
    EXPECT_FALSE(request.withCdl);
}

// A word count other than four is WrongPattern. Format names match case-sensitively, and the
// format is judged before the other words, so "iridas" with a bad mesh count is UnknownFormat. A
// leading x, an oversized count, or a flag other than exactly "true" or "false" is WrongPattern.
// Color space names match case-sensitively.
TEST(ParseLutFormatWords, ReportsTheFirstProblem) {
    const struct {
        std::vector<std::string> words;
        LutFormatProblem problem;
    } cases[] = {
        {{"Iridas", "33", "REC-709"}, LutFormatProblem::WrongPattern},
        {{"Iridas", "33", "REC-709", "true", "x"}, LutFormatProblem::WrongPattern},
        {{"AutoDesk Lustre", "33", "REC-709", "false"}, LutFormatProblem::UnknownFormat},
        {{"iridas", "x", "rec-709", "maybe"}, LutFormatProblem::UnknownFormat},
        {{"Iridas", "x33", "REC-709", "true"}, LutFormatProblem::WrongPattern},
        {{"Iridas", "99999999999", "REC-709", "true"}, LutFormatProblem::WrongPattern},
        {{"Iridas", "33", "rec-709", "true"}, LutFormatProblem::UnknownColorSpace},
        {{"Iridas", "33", "REC-709", "True"}, LutFormatProblem::WrongPattern},
        {{"Iridas", "33", "REC-709", "1"}, LutFormatProblem::WrongPattern},
    };
    for (const auto& c : cases) {
        LutFormatRequest request;
        EXPECT_EQ(parseLutFormatWords(c.words, request), c.problem) << c.words[0] << ' ' << c.words[1];
    }
}

}  // namespace
