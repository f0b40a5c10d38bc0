// Frame-file patterns: one text that names every frame file of a sequence.
//
//   pattern = [folder '/'] base ranges placeholders postfix
//   ranges  = first '-' last { ',' first '-' last }      (unpadded decimal numbers)
//
// Each placeholder ('#' or '@') stands for one digit of the zero-padded frame number; the
// postfix is everything after the last placeholder. Frames are taken range after range in
// the order written. A name without placeholders in its file-name part is a plain file name
// that stands for itself. Example: /clips/A001_100-199####.dpx covers 100 frames, the first
// being /clips/A001_0100.dpx.
//
// Failures are thrown as ErrorValue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The placeholder run of a pattern and where it stands. Positions are indexes into the
// pattern; -1 stands for "before the first character".
struct SequencePatternParts {
    std::string placeholders;
    int64_t beforeRun = -1;  // last character of base and ranges
    int64_t afterRun = 0;    // first character of the postfix
};

// Finds the placeholder run. Returns true when the name is a plain file name (then parts
// is left as it was). Throws "Filename is too short : '%s'." for a name whose last '.' is
// its first character and that has no placeholder after it.
bool parseSequencePattern(const std::string& name, SequencePatternParts& parts);

// Reads the ranges that end at beforeRun, walking backwards. Returns the number texts as
// (last, first) for each complete range, the rightmost range first, and moves beforeRun to
// the end of the base. Digits at the end of the base that joined a first number are given
// back to the base, so that the first number is no wider than the last.
std::vector<std::string> parseFrameRanges(const std::string& name, int64_t& beforeRun);

// The frame number at a 0-based position of the sequence (the position itself for a name
// without ranges or a plain file name). Throws "Image counter %d exceeds range as specified
// in sequence '%s'" past the last range.
int32_t getSequenceFrameNumber(const std::string& pattern, int32_t index);

// The file name of the frame at a 0-based position; a plain file name is returned
// unchanged. Unless skipDigitCheck, a frame number wider than the placeholders throws
// "There are not enough placeholders in the sequence name '%s'.\n"; otherwise it is written
// in full. Drive paths of the form /cygdrive/x/ come back as x:/.
std::string getSequenceFrameName(const std::string& pattern, int32_t index, bool skipDigitCheck);

// The number of frames the pattern covers: 1 for a plain file name, 0 for placeholders
// without ranges, otherwise the sum of |last - first| + 1 over the ranges (saturating at the
// largest int32).
int32_t getSequenceFrameCount(const std::string& pattern);

// Turns a printf-style name (plate.%04d.dpx) into placeholder form (plate.####.dpx, or with
// withRange plate.0000-9999####.dpx).
std::string parseSequenceName(const std::string& name, bool withRange);

// Replaces the run of '#' that ends at the last '#' by a printf conversion of its width with
// at least two digits (plate.####.dpx -> plate.%04d.dpx); "" for a name without '#'.
std::string hashPatternToPrintfPattern(const std::string& name);
