/*
 * Tests for small string helpers: in-place replace, split and trim, number parsing, a bounded
 * duplicate, an integer log, natural-order comparison and TokenList, a list of strings split on
 * and joined with one separator character. Pure helpers are checked through case tables, while
 * TokenList is checked in sequence because its state carries from one call to the next.
 */
#include "foundation/text_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

TEST(TextUtils, ReplaceAllDoesNotRescanInsertedText) {
    struct Case {
        std::string text, from, to, expected;
        unsigned count;
    };
    // Scanning resumes after each inserted replacement, so "a" to "ba" ends after three changes
    // instead of looping; an empty search string replaces nothing and returns zero.
    const Case cases[] = {
        {"aaa", "a", "ba", "bababa", 3},
        {"c:\\a\\b", "\\", "/", "c:/a/b", 2},
        {"abc", "", "x", "abc", 0},
        {"abab", "ab", "", "", 2},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(replaceAll(text, c.from, c.to), c.count) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(TextUtils, SplitStringKeepsEmptyPieces) {
    struct Case {
        std::string separator, text;
        Pieces expected;
    };
    // Every separator splits, so n separators give n+1 pieces, empty ones included; an empty
    // separator never splits and leaves the whole text as the single piece.
    const Case cases[] = {
        {",", "a,,b", {"a", "", "b"}},
        {",", "", {""}},
        {",", "a", {"a"}},
        {",", "a,", {"a", ""}},
        {"::", "x::y::z", {"x", "y", "z"}},
        {"", "whole text", {"whole text"}},
        {"", "", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitString(c.separator, c.text), c.expected) << c.text;
}

TEST(TextUtils, StringToUInt) {
    struct Case {
        std::string text;
        unsigned expected;
    };
    // A "0x" or "0X" prefix selects hexadecimal, leading blanks are skipped and parsing stops at
    // the first non-digit. A bare prefix or empty text gives 0, and a hex value wider than 32 bits
    // saturates at 4294967295.
    const Case cases[] = {
        {"0x1F", 31},          {"0X10", 16},          {"42", 42},
        {"0x", 0},             {"", 0},               {"-1", 4294967295u},
        {"  17abc", 17},       {"0xFFFFFFFF", 4294967295u},
        {"0x123456789", 4294967295u}, {"99999999999", 2147483647u},
    };
    for (const Case& c : cases) EXPECT_EQ(stringToUInt(c.text), c.expected) << c.text;
}

TEST(TextUtils, Trim) {
    std::string both = " \t a b \r\n";
    std::string left = both, right = both;
    // Blanks, tabs, carriage returns and line feeds all count as whitespace; each side is trimmed
    // independently, and all-blank text becomes empty.
    trim(both);
    trimLeft(left);
    trimRight(right);
    EXPECT_EQ(both, "a b");
    EXPECT_EQ(left, "a b \r\n");
    EXPECT_EQ(right, " \t a b");
    std::string blank = "   ";
    trim(blank);
    EXPECT_EQ(blank, "");
}

TEST(TextUtils, StrndupZeroCopiesAtMostLimit) {
    // The copy holds at most the limit bytes plus a terminator and is released with std::free, as
    // each check here does.
    char* shortCopy = strndupZero("abc", 2);
    ASSERT_NE(shortCopy, nullptr);
    EXPECT_STREQ(shortCopy, "ab");
    std::free(shortCopy);

    // The source need not be terminated within the limit.
    const char unterminated[3] = {'x', 'y', 'z'};
    char* exact = strndupZero(unterminated, 3);
    ASSERT_NE(exact, nullptr);
    EXPECT_STREQ(exact, "xyz");
    std::free(exact);

    char* whole = strndupZero("abc", 10);
    ASSERT_NE(whole, nullptr);
    EXPECT_STREQ(whole, "abc");
    std::free(whole);
}

TEST(TextUtils, IntegerLog2) {
    // The result is the floor of the base-2 logarithm; zero and negative inputs give 0.
    const std::pair<int, int> cases[] = {
        {1, 0}, {2, 1}, {3, 1}, {1024, 10}, {0, 0}, {-5, 0},
        {16777215, 23},    // 2^24 - 1 is exact in single precision
        {33554431, 25},    // 2^25 - 1 rounds up to 2^25
        {2147483647, 31},
    };
    for (auto [value, expected] : cases) EXPECT_EQ(integerLog2(value), expected) << value;
}

int sign(int v) { return (v > 0) - (v < 0); }

TEST(TextUtils, NaturalCompare) {
    struct Case {
        const char* a;
        const char* b;
        bool ignoreCase;
        int expected;  // sign
    };
    // Digit runs compare by value, so "file9" sorts before "file10", and equal values with more
    // leading zeros sort later. Digits after a dot compare as a fraction, so ".05" precedes ".5".
    // Leading and trailing blanks are ignored and inner runs count as one. Without ignoreCase
    // uppercase sorts first, and null counts as empty.
    const Case cases[] = {
        {"file9", "file10", false, -1},
        {"file10", "file9", false, 1},
        {"r1.05", "r1.5", false, -1},
        {"r1.5", "r1.50", false, -1},
        {"A", "a", false, -1},
        {"A", "a", true, 0},
        {"x", "", false, 1},
        {"", "x", false, -1},
        {"007", "7", false, 1},
        {"   abc", "abc", false, 0},
        {"a  b", "a b", false, 0},
        {"a b", "ab", false, -1},  // a blank against a letter is an ordinary character
        {"abc ", "abc", false, 0},
        {"img12", "img12", false, 0},
        {"\xE9", "e", false, 1},   // bytes above 0x7F sort after ASCII
        {nullptr, "", false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sign(naturalCompare(c.a, c.b, c.ignoreCase)), c.expected)
            << (c.a ? c.a : "(null)") << " vs " << c.b;
    // The exact form returns the difference of the first differing bytes, not just its sign.
    EXPECT_EQ(naturalCompareExact("B", "b"), 'B' - 'b');
    EXPECT_EQ(naturalCompareNoCase("B", "b"), 0);
}

TEST(TokenList, TokenizeRules) {
    struct Case {
        std::string text;
        Pieces expected;
    };
    // A trailing separator adds no empty token, but empty tokens inside are kept; a lone separator
    // yields one empty token, empty text none, and blanks around tokens are not trimmed.
    const Case cases[] = {
        {"txt,csv", {"txt", "csv"}},
        {"a,b,,c", {"a", "b", "", "c"}},
        {"a,b,", {"a", "b"}},
        {",", {""}},
        {"", {}},
        {" a , b", {" a ", " b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(TokenList(c.text, ',').tokens, c.expected) << c.text;
}

TEST(TokenList, Operations) {
    TokenList list("txt,csv", ',');
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.join(), "txt,csv");
    EXPECT_EQ(list.at(1), "csv");
    // Out-of-range indices, negative ones included, return an empty string.
    EXPECT_EQ(list.at(2), "");
    EXPECT_EQ(list.at(-1), "");

    std::vector<std::string> found = {"stale"}, notFound = {"stale"};
    // partition clears both outputs before filling them, so "stale" disappears; tokens found in
    // the argument go to the first vector, the rest to the second.
    list.partition(TokenList("csv", ','), found, notFound);
    EXPECT_EQ(found, Pieces{"csv"});
    EXPECT_EQ(notFound, Pieces{"txt"});

    TokenList other("xml", ';');
    // The sum keeps the left operand's separator, so the join shows commas though other was built
    // with ';'.
    TokenList sum = list + other;
    EXPECT_EQ(sum.join(), "txt,csv,xml");
    // Appending a list to itself doubles it to six tokens.
    sum += sum;
    EXPECT_EQ(sum.count(), 6);
    // remove takes out only the first matching token; the second "csv" remains.
    sum.remove("csv");
    EXPECT_EQ(sum.join(), "txt,xml,txt,csv,xml");
    EXPECT_TRUE(sum.contains("csv"));
    sum.clear();
    EXPECT_TRUE(sum.isEmpty());
    sum.add("a");
    sum.add("b");
    EXPECT_EQ(sum.join(), "a,b");
}

}  // namespace
