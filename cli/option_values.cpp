/*
 * Turns the raw texts of --range, --query, --audiotrack and --lutformat into plain values or a
 * problem code, with no output of its own. parseLutFormatWords fills the caller's request step by
 * step and stops at the first problem, so the request is complete only when None is returned.
 */
#include "cli/option_values.h"

#include "lut/lut_color_space_table.h"
#include "lut/lut_formats.h"

#include <algorithm>
#include <charconv>
#include <locale>
#include <sstream>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number of text[begin, end), or nothing when it does not fit an int32.
std::optional<int32_t> readNumber(const std::string& text, std::size_t begin, std::size_t end) {
    int32_t value = 0;
    const auto result = std::from_chars(text.data() + begin, text.data() + end, value);
    // from_chars reports out-of-range for a number past INT32_MAX, such as 3000000000, and the
    // pointer check refuses any stray character; either gives no value.
    if (result.ec != std::errc() || result.ptr != text.data() + end) return std::nullopt;
    return value;
}

}  // namespace

FrameRangeRequest parseFrameRange(const std::string& text) {
    std::string compact;
    // Only ' ' is removed, not tabs: " 5 - 17 " becomes "5-17".
    std::copy_if(text.begin(), text.end(), std::back_inserter(compact), [](char c) { return c != ' '; });
    std::string upper = compact;
    for (char& c : upper) c = std::toupper(c, std::locale());

    // The keywords are found anywhere in the text, so "firstframe" selects First, and First wins
    // over a text containing both.
    if (upper.find("FIRST") != std::string::npos) return {FrameRangeKind::First, 0, 0};
    if (upper.find("LAST") != std::string::npos) return {FrameRangeKind::Last, INT32_MAX, INT32_MAX};

    const std::size_t dash = compact.find('-');
    const auto allDigits = [&](std::size_t begin, std::size_t end) {
        return begin < end && std::all_of(compact.begin() + begin, compact.begin() + end, isDigit);
    };
    // Both sides must be non-empty digit runs. "-5", "5-" and "5-17-20" (second side "17-20") are
    // all syntax errors, returned as the default value.
    if (dash == std::string::npos || !allDigits(0, dash) || !allDigits(dash + 1, compact.size()))
        return {};
    const auto first = readNumber(compact, 0, dash);
    const auto last = readNumber(compact, dash + 1, compact.size());
    if (!first || !last) return {};
    // "17-5" gives Descending with both numbers kept; equal ends such as "5-5" are Explicit.
    if (*last < *first) return {FrameRangeKind::Descending, *first, *last};
    return {FrameRangeKind::Explicit, *first, *last};
}

std::vector<std::string> splitQueryText(const std::string& text) {
    std::vector<std::string> tokens;
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = text.find(',', begin);
        // With no comma left, the count npos - begin exceeds what remains, so substr takes the
        // rest. "Reel,,Take," gives Reel, Take and one empty token.
        tokens.push_back(text.substr(begin, comma - begin));
        if (comma == std::string::npos) break;
        begin = text.find_first_not_of(',', comma);
        if (begin == std::string::npos) {
            tokens.emplace_back();
            break;
        }
    }
    return tokens;
}

bool isItemListKeyword(const std::vector<std::string>& tokens) {
    if (tokens.size() != 1) return false;
    std::string upper = tokens.front();
    for (char& c : upper) c = std::toupper(c, std::locale());
    return upper == "LIST";
}

void cleanQueryToken(std::string& token) {
    const std::locale locale;
    const auto isSpace = [&](char c) { return std::isspace(c, locale); };
    const auto first = std::find_if_not(token.begin(), token.end(), isSpace);
    // The reverse search stops at the first non-space, so an all-blank token leaves an empty range
    // and becomes empty.
    const auto last = std::find_if_not(token.rbegin(), std::string::reverse_iterator(first), isSpace).base();
    std::string cleaned;
    for (auto it = first; it != last; ++it) {
        // Only runs of blanks collapse and inner tabs stay: "  Reel   Name " becomes "Reel Name".
        if (*it == ' ' && !cleaned.empty() && cleaned.back() == ' ') continue;
        cleaned.push_back(*it);
    }
    token = std::move(cleaned);
}

AudioTrackSelection selectAudioTracks(const std::vector<int32_t>& tracks) {
    AudioTrackSelection selection;
    uint32_t mask = 0;
    for (const int32_t track : tracks) {
        if (track > kMaxAudioTracks) {
            selection.error = "Error: Audio track number " + std::to_string(track) +
                              " is bigger than the maximum allowed number of audio tracks (" +
                              std::to_string(kMaxAudioTracks) + ")";
            return selection;
        }
        if (track < 1) {
            selection.error = "Error: Audio track number " + std::to_string(track) +
                              " is invalid (audio track numberering starts with 1).";
            return selection;
        }
        // Duplicate tracks set the same bit: tracks 3, 4, 3 give mask 12.
        mask |= 1u << (track - 1);
    }
    selection.mask = static_cast<int32_t>(mask);
    return selection;
}

LutFormatProblem parseLutFormatWords(const std::vector<std::string>& words, LutFormatRequest& request) {
    if (words.size() != 4) return LutFormatProblem::WrongPattern;

    if (getLutFormatNameFromPresentationName(words[0], request.formatName).isError)
        return LutFormatProblem::UnknownFormat;

    std::istringstream meshPoints(words[1]);
    // The classic locale keeps the global locale from changing how MESHPOINTS and WITHCDL are
    // read.
    meshPoints.imbue(std::locale::classic());
    if (!(meshPoints >> request.meshPoints)) return LutFormatProblem::WrongPattern;

    const auto colorSpaceId = findLutColorSpaceId(words[2]);
    if (!colorSpaceId) return LutFormatProblem::UnknownColorSpace;
    request.colorSpaceId = *colorSpaceId;

    std::istringstream withCdl(words[3]);
    withCdl.imbue(std::locale::classic());
    if (!(withCdl >> std::boolalpha >> request.withCdl)) return LutFormatProblem::WrongPattern;
    return LutFormatProblem::None;
}
