/*
 * Turns image sequence names into frame names, frame numbers and frame counts. A pattern holds a
 * run of '#' or '@' placeholders in its file name, before the extension if there is one,
 * optionally preceded by frame ranges written as first-last pairs joined by ','.
 * parseSequencePattern finds the run, parseFrameRanges reads the ranges backwards from it, and
 * parsePattern joins both into a ParsedPattern, rebuilt on each public call. parseSequenceName and
 * hashPatternToPrintfPattern convert between printf-style "%0Nd" names and placeholder runs.
 */
#include "clipio/frame_pattern.h"

#include <boost/lexical_cast.hpp>
#include <cstdlib>

#include "clipio/digit_text.h"
#include "foundation/error_value.h"
#include "foundation/path_utils.h"

namespace {

bool isPlaceholder(char c) { return c == '#' || c == '@'; }

struct FrameRange {
    int32_t first;
    int32_t last;
};

// The parsed pattern: placeholder run, base text (folder included), postfix and ranges in
// the order written.
struct ParsedPattern {
    // True when no placeholder run was found; every other field then stays empty.
    bool plain = false;
    size_t width = 0;
    std::string base;
    std::string postfix;
    std::vector<FrameRange> ranges;
};

ParsedPattern parsePattern(const std::string& pattern) {
    ParsedPattern parsed;
    SequencePatternParts parts;
    parsed.plain = parseSequencePattern(pattern, parts);
    if (parsed.plain) return parsed;
    std::vector<std::string> numbers = parseFrameRanges(pattern, parts.beforeRun);
    // numbers holds last, first pairs from right to left; reading it from the back restores the
    // written order, e.g. "shot1-10,20-30####" gives numbers 30, 20, 10, 1 and ranges {1,10},
    // {20,30}.
    for (size_t i = numbers.size(); i >= 2; i -= 2)
        parsed.ranges.push_back({readDigitRun(numbers[i - 1]), readDigitRun(numbers[i - 2])});
    parsed.width = parts.placeholders.size();
    // base ends before the leftmost range (or before the run when there is none), so the ranges
    // themselves never appear in a frame name.
    parsed.base = pattern.substr(0, static_cast<size_t>(parts.beforeRun + 1));
    parsed.postfix = pattern.substr(static_cast<size_t>(parts.afterRun));
    return parsed;
}

int32_t frameNumber(const ParsedPattern& parsed, const std::string& pattern, int32_t index) {
    if (parsed.ranges.empty()) return index;
    int64_t n = int64_t{index} + parsed.ranges.front().first;
    // Index 0 is the first range's first frame; a number past a range's last carries into the next
    // range. With {1,10},{20,30}, index 12 gives 13, past 10, so 13 - 10 - 1 + 20 = 22; index 25
    // carries to 35, past the last range, and throws.
    for (size_t r = 0; n > parsed.ranges[r].last; ++r) {
        if (r + 1 == parsed.ranges.size())
            throw ErrorValue("Image counter %lld exceeds range as specified in sequence '%s'", static_cast<long long>(n),
                             pattern.c_str());
        n = n - parsed.ranges[r].last - 1 + parsed.ranges[r + 1].first;
    }
    // n lies between index + the first range's first (not below the smallest int32) and
    // the last of a range, so it fits.
    return static_cast<int32_t>(n);
}

// Longest frame name written; longer names are cut, as no file system opens them anyway.
constexpr size_t kMaxFrameNameLength = 4095;

}  // namespace

bool parseSequencePattern(const std::string& name, SequencePatternParts& parts) {
    if (name.empty()) return true;
    const size_t folderEnd = name.find_last_of("/\\");
    const size_t lastDot = name.rfind('.');
    const size_t lastAt = name.rfind('@');
    const size_t lastHash = name.rfind('#');

    size_t start = name.size() - 1;
    const bool dotInFolder = folderEnd != std::string::npos && lastDot < folderEnd;
    // A dot counts as the extension only after the folder part and after the last '@' (or, without
    // '@', the last '#'), so in "shot.v2.####" the run ends the name.
    const bool dotBeforeMarker = lastAt != std::string::npos ? lastDot < lastAt
                                                             : lastHash != std::string::npos && lastDot < lastHash;
    if (lastDot != std::string::npos && !dotInFolder && !dotBeforeMarker) {
        if (lastDot == 0) throw ErrorValue("Filename is too short : '%s'.", name.c_str());
        start = lastDot - 1;
    }

    int64_t i = static_cast<int64_t>(start);
    while (i >= 0 && !isPlaceholder(name[i])) {
        // A separator met before any placeholder means the file name itself has none, so
        // "dir#/shot.exr" is plain.
        if (isPathSeparator(name[i])) return true;
        --i;
    }
    if (i < 0) return true;

    // afterRun and beforeRun are the indexes just after and just before the run; beforeRun is -1
    // when the run starts the name.
    parts.afterRun = i + 1;
    while (i >= 0 && isPlaceholder(name[i])) --i;
    parts.beforeRun = i;
    parts.placeholders = name.substr(static_cast<size_t>(i + 1), static_cast<size_t>(parts.afterRun - i - 1));
    return false;
}

std::vector<std::string> parseFrameRanges(const std::string& name, int64_t& beforeRun) {
    std::vector<std::string> numbers;
    int64_t p = beforeRun;
    size_t leftmostSurplus = 0;
    for (;;) {
        int64_t q = p;
        while (q >= 0 && isDecimalDigit(name[q])) --q;
        // A range needs digits, a '-' and a digit before that; anything else ends the scan, and on
        // the first pass leaves beforeRun unchanged.
        if (q == p || q < 1 || name[q] != '-' || !isDecimalDigit(name[q - 1])) break;
        std::string last = name.substr(static_cast<size_t>(q + 1), static_cast<size_t>(p - q));
        int64_t r = q - 1;
        while (r >= 0 && isDecimalDigit(name[r])) --r;
        std::string first = name.substr(static_cast<size_t>(r + 1), static_cast<size_t>(q - 1 - r));
        // Digits of the base run into the first number; a first number is never wider
        // than its last.
        leftmostSurplus = first.size() > last.size() ? first.size() - last.size() : 0;
        // e.g. "take12001-100####": first "12001" against last "100" keeps "001", and beforeRun
        // moves forward 2, so the base is "take12".
        first.erase(0, leftmostSurplus);
        numbers.push_back(std::move(last));
        numbers.push_back(std::move(first));
        beforeRun = r;
        if (r >= 1 && name[r] == ',' && isDecimalDigit(name[r - 1])) {
            p = r - 1;
            continue;
        }
        break;
    }
    // Only the leftmost range borders the base: its surplus digits belong to the base.
    beforeRun += static_cast<int64_t>(leftmostSurplus);
    return numbers;
}

int32_t getSequenceFrameNumber(const std::string& pattern, int32_t index) {
    const ParsedPattern parsed = parsePattern(pattern);
    if (parsed.plain) return index;
    return frameNumber(parsed, pattern, index);
}

std::string getSequenceFrameName(const std::string& pattern, int32_t index, bool skipDigitCheck) {
    const ParsedPattern parsed = parsePattern(pattern);
    if (parsed.plain) return pattern;
    const int32_t n = frameNumber(parsed, pattern, index);

    // Numbers below 10, negative ones included, count one digit.
    if (!skipDigitCheck && n > 9 && parsed.width < std::to_string(n).size())
        throw ErrorValue("There are not enough placeholders in the sequence name '%s'.\n", pattern.c_str());

    std::string name = parsed.base + zeroPadded(n, parsed.width) + parsed.postfix;
    if (name.size() > kMaxFrameNameLength) name.resize(kMaxFrameNameLength);
    return cygwinToWindowsPath(name);
}

int32_t getSequenceFrameCount(const std::string& pattern) {
    std::string copy = pattern;
    toForwardSlashes(copy);
    const ParsedPattern parsed = parsePattern(copy);
    if (parsed.plain) return 1;
    int64_t count = 0;
    for (const FrameRange& range : parsed.ranges) {
        // |last - first| + 1 per range, so "9-3" counts 7; placeholders without ranges count 0.
        count += std::abs(int64_t{range.last} - range.first) + 1;
        if (count > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(count);
}

std::string parseSequenceName(const std::string& name, bool withRange) {
    if (name.size() < 3) throw ErrorValue("Invalid sequence name, too short.");
    const size_t percent = name.rfind('%');
    if (percent == std::string::npos) throw ErrorValue("Cannot find '%%' in '%s'", name.c_str());
    const size_t d = name.find('d', percent);
    if (d == std::string::npos) throw ErrorValue("Cannot find 'd' in '%s'", name.c_str());
    const std::string digits = name.substr(percent + 1, d - percent - 1);
    // "%d" without a width is refused.
    if (digits.empty()) throw ErrorValue("Empty range '%%d'");
    int count = 0;
    try {
        count = boost::lexical_cast<int>(digits);
    } catch (const boost::bad_lexical_cast&) {
        throw ErrorValue("bad_lexical_cast : could not convert '%s' to int.", digits.c_str());
    }
    if (count <= 0) throw ErrorValue("Bad number of number specifier (%d)", count);

    const size_t width = static_cast<size_t>(count);
    std::string replacement;
    // e.g. "img.%04d.exr" gives width 4 and "img.####.exr", or "img.0000-9999####.exr" with
    // withRange.
    if (withRange) replacement = std::string(width, '0') + "-" + std::string(width, '9');
    replacement += std::string(width, '#');
    return name.substr(0, percent) + replacement + name.substr(d + 1);
}

std::string hashPatternToPrintfPattern(const std::string& name) {
    const size_t lastHash = name.rfind('#');
    if (lastHash == std::string::npos) return "";
    size_t runStart = lastHash;
    while (runStart > 0 && name[runStart - 1] == '#') --runStart;
    const size_t width = lastHash - runStart + 1;
    // Only the last run of '#' is replaced; a run of 4 gives "%04d".
    return name.substr(0, runStart) + formatString("%%%02zud", width) + name.substr(lastHash + 1);
}
