// Reading the values of the console program's options: the frame range, the query text,
// the audio track list and the four LUT export words. Pure functions over the option
// texts; printing and ending the program are left to the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// --range: blanks are removed; then, first match wins, a text that contains FIRST (any
// case) selects frame 0 only, one that contains LAST selects INT32_MAX for both ends (the
// engine clamps it to the clip's last frame), and otherwise the whole text must be two
// decimal numbers joined by '-'. A number above INT32_MAX is a syntax error.
enum class FrameRangeKind { First, Last, Explicit, Descending, SyntaxError };

struct FrameRangeRequest {
    FrameRangeKind kind = FrameRangeKind::SyntaxError;
    int32_t first = 0;
    int32_t last = 0;
};

FrameRangeRequest parseFrameRange(const std::string& text);

// --query: the text split at commas, a run of commas counting as one separator; an empty
// token at either end stays.
std::vector<std::string> splitQueryText(const std::string& text);
// True when the tokens are exactly one token that reads LIST in any case (no blanks).
bool isItemListKeyword(const std::vector<std::string>& tokens);
// Removes leading and trailing white space, then reduces every run of blanks to one blank.
void cleanQueryToken(std::string& token);

// --audiotrack: tracks 1 to 32, bit n-1 of the mask selects track n. The first bad number
// ends the check; `error` then holds the line to print and `mask` means nothing.
struct AudioTrackSelection {
    int32_t mask = 0;
    std::optional<std::string> error;
};

inline constexpr int32_t kMaxAudioTracks = 32;

AudioTrackSelection selectAudioTracks(const std::vector<int32_t>& tracks);

// --lutformat NAME MESHPOINTS COLORSPACE WITHCDL. NAME is a presentation name of the LUT
// format table and COLORSPACE a name of the LUT colour-space table, both matched exactly;
// MESHPOINTS is read as a decimal integer from its leading digits (a sign allowed, what
// follows ignored, no range check); WITHCDL is "true" or "false". A MESHPOINTS without
// leading digits or a WITHCDL of another word counts as a wrong pattern.
enum class LutFormatProblem { None, WrongPattern, UnknownFormat, UnknownColorSpace };

struct LutFormatRequest {
    std::string formatName;
    int32_t meshPoints = 0;
    int32_t colorSpaceId = 0;
    bool withCdl = false;
};

LutFormatProblem parseLutFormatWords(const std::vector<std::string>& words, LutFormatRequest& request);
