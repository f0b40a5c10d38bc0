/*
 * Pure string helpers for the file browsers, with no file access. naturalKey turns a name into a
 * key whose byte order is the natural order, and naturalLess compares two such keys.
 * sequenceNameToPattern rewrites a bracketed range as a '#' pattern, and fileRowType classifies a
 * name by its ending through endsWithNoCase. All case folding goes through lowerAscii, so only A
 * to Z change.
 */
#include "gui/components/file_names.h"

#include <climits>
#include <cstdint>

namespace GuiComponents {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Worked key: "Shot02" gives "shot", '0', bytes 0,0,0,1, then "2"; "shot10" gives "shot", '0',
// bytes 0,0,0,2, then "10". The length byte 1 sorts before 2. An all-zero run such as "000" keeps
// length 0 and no digits.
std::string naturalKey(const std::string& name) {
    // A digit run becomes '0' (so it sorts among the other characters where a digit
    // would), its count of significant digits in four bytes, then those digits: a longer
    // number is larger, equal lengths compare digit by digit.
    std::string key;
    key.reserve(name.size() + 8);
    size_t i = 0;
    while (i < name.size()) {
        if (!isDigit(name[i])) {
            key += lowerAscii(name[i++]);
            continue;
        }
        while (i < name.size() && name[i] == '0') ++i;
        const size_t begin = i;
        while (i < name.size() && isDigit(name[i])) ++i;
        const uint32_t length = static_cast<uint32_t>(i - begin);
        key += '0';
        for (int shift = 24; shift >= 0; shift -= 8) key += static_cast<char>((length >> shift) & 0xFF);
        key.append(name, begin, i - begin);
    }
    return key;
}

bool naturalLess(const std::string& a, const std::string& b) { return naturalKey(a) < naturalKey(b); }

std::string sequenceNameToPattern(const std::string& name) {
    const size_t open = name.rfind('[');
    if (open == std::string::npos) return name;
    const size_t close = name.rfind(']');
    if (close == std::string::npos) return name;
    const std::string prefix = name.substr(0, open);
    const std::string suffix = close + 1 <= name.size() ? name.substr(close + 1) : std::string();
    const std::string middle = close > open ? name.substr(open + 1, close - open - 1) : std::string();
    // Reads digits from position from up to the first non-digit, and no digits give 0. Clamping
    // after each step keeps the int64 far from overflow.
    const auto number = [](const std::string& text, size_t from) {
        int64_t value = 0;
        for (size_t i = from; i < text.size() && isDigit(text[i]); ++i) {
            value = value * 10 + (text[i] - '0');
            if (value > INT_MAX) value = INT_MAX;
        }
        return value;
    };
    const size_t dash = middle.find('-');
    const int64_t first = number(middle, 0);
    // Without a dash the range has no end: "x[07].dpx" gives "x7-0##.dpx". The '#' count is the
    // width of the first number as written.
    const int64_t last = dash == std::string::npos ? 0 : number(middle, dash + 1);
    const size_t digits = dash == std::string::npos ? middle.size() : dash;
    return prefix + std::to_string(first) + "-" + std::to_string(last) + std::string(digits, '#') + suffix;
}

bool endsWithNoCase(const std::string& name, const std::string& ending) {
    if (name.size() < ending.size()) return false;
    const size_t from = name.size() - ending.size();
    for (size_t i = 0; i < ending.size(); ++i)
        if (lowerAscii(name[from + i]) != lowerAscii(ending[i])) return false;
    return true;
}

int32_t fileRowType(const std::string& name) {
    if (name.size() <= 3) return 7;
    struct Row {
        const char* ending;
        int32_t type;
    };
    static constexpr Row kRows[] = {{".krf", 1}, {".dpx", 2}, {".exr", 9}, {".mov", 4}, {".mxf", 5},
                                    {".klk", 6}, {".png", 3}, {".krx", 10}};
    // The side-car ending .krfmd is caught here. The table is then scanned in order and the first
    // matching ending wins, so "CLIP.MOV" gives 4.
    if (endsWithNoCase(name, ".krf") || (name.size() >= 6 && endsWithNoCase(name, ".krfmd"))) return 1;
    for (const Row& row : kRows)
        if (endsWithNoCase(name, row.ending)) return row.type;
    return 7;
}

}  // namespace GuiComponents
