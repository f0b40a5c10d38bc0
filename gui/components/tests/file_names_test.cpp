/*
 * Checks three file-name helpers against tables of cases, each failure naming its input:
 * naturalLess ordering, sequenceNameToPattern turning a bracketed frame range into a pattern, and
 * fileRowType mapping a name to a row type.
 */
#include "gui/components/file_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
namespace file_names_test {

// Digit runs compare by value, even past 64 bits, and letters ignore case; "file01" and "file1"
// are less in neither direction.
TEST(FileNames, NaturalOrder) {
    struct Case {
        std::string a, b;
        bool less;
    };
    const Case cases[] = {
        {"shot2", "shot10", true},   {"shot10", "shot2", false}, {"Shot2", "shot10", true},
        {"a", "B", true},            {"B", "a", false},          {"file01", "file1", false},
        {"file1", "file01", false},  {"x9y", "x10", true},       {"", "a", true},
        {"a.krf", "a1.krf", true},   {"a 1", "a0", true},        {"99999999999999999999a", "100000000000000000000", true},
        {"\xC3\xA9", "z", false},    {"zeta", "ZETA2", true},
    };
    for (const Case& c : cases) EXPECT_EQ(GuiComponents::naturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
    std::vector<std::string> names = {"shot10", "Shot2", "shot1", "alpha", "Beta"};
    std::stable_sort(names.begin(), names.end(), GuiComponents::naturalLess);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "shot1", "Shot2", "shot10"}));
}

// "[0001-0120]" becomes "1-120" plus one '#' per padding digit, giving "1-120####"; oversized
// bounds clamp to 2147483647, and a lone '[' stays as it is.
TEST(FileNames, SequenceNameToPattern) {
    const std::pair<std::string, std::string> cases[] = {
        {"A001C003_[0001-0120].krf", "A001C003_1-120####.krf"},
        {"clip.mov", "clip.mov"},
        {"x[7-9]", "x7-9#"},
        {"open[only", "open[only"},
        {"a]b[", "a]b0-0b["},
        {"s[99999999999-99999999999].dpx", "s2147483647-2147483647###########.dpx"},
    };
    for (const auto& [name, pattern] : cases) EXPECT_EQ(GuiComponents::sequenceNameToPattern(name), pattern) << name;
}

// The type follows the extension whatever its case; "krf" with no dot, or "mdkrfmd", gets 7 like
// an unknown one.
TEST(FileNames, RowTypes) {
    const std::pair<std::string, int> cases[] = {
        {"a.krf", 1},  {"a.KRFMD", 1}, {"x.krfmd", 1}, {"a.dpx", 2},   {"a.EXR", 9},  {"a.mov", 4},
        {"a.mxf", 5},  {"a.klk", 6},   {"a.png", 3},   {"a.krx", 10},  {"a.txt", 7},  {"krf", 7},
        {".krf", 1},   {"a.xml", 7},   {"mdkrfmd", 7},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(GuiComponents::fileRowType(name), type) << name;
}

}  // namespace file_names_test
}  // namespace
