// SequenceName: the file names of a numbered frame sequence as one printf-style pattern,
//
//   directory '/' prefix %0<digits>d postfix        (D:/shots/a/plate.%04d.krf)
//
// built from its parts (set) or parsed from a pattern text (setPattern). A width greater than
// 0 pads the number with '0', a width below 0 writes it in plain decimal, a width of 0 means
// that the names carry no number. Each text part may be absent (null).
//
// Frame names are built from the stored parts, never by handing the pattern to printf, so
// a '%' in a folder or file name cannot act as a conversion. A pattern whose conversion is
// not in its file-name part is refused.
//
// Failures: setPattern returns them and leaves the value bad; set reports only through the
// status; frame names log through the process-wide logger and come back null or empty.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/error_value.h"

class SequenceName {
public:
    // Flags of setPattern.
    static constexpr int32_t AcceptPlainName = 1;  // a pattern without conversion is a file name
    static constexpr int32_t CleanDotFolders = 2;  // on "dr:" paths, "/./" becomes "/"

    SequenceName() = default;
    SequenceName(const char* pattern, int32_t flags);
    SequenceName(const char* directory, const char* prefix, int32_t digits, const char* postfix);

    // Stores copies of the parts and composes the pattern; a null part makes the value bad.
    void set(const char* directory, const char* prefix, int32_t digits, const char* postfix);
    ErrorValue setPattern(const char* pattern, int32_t flags);
    void clear();

    // The file name of frame n; a negative n with a non-zero width is logged and gives null
    // (newFrameName; release with delete[]) or "" (frameName).
    std::unique_ptr<char[]> newFrameName(int32_t n) const;
    std::string frameName(int32_t n) const;

    // Writes the fields to the log, five lines.
    void dump() const;

    const char* directory() const { return text(mDirectory); }
    const char* prefix() const { return text(mPrefix); }
    const char* postfix() const { return text(mPostfix); }
    int32_t digits() const { return mDigits; }
    const char* fullName() const { return text(mSequenceName); }
    // The pattern from the first character after its last directory separator on.
    const char* namePattern() const;
    bool isGood() const { return mGood; }
    bool isEmpty() const { return !mDirectory && !mPrefix && !mPostfix && !mSequenceName && mDigits <= 0; }

private:
    static const char* text(const std::optional<std::string>& part) { return part ? part->c_str() : nullptr; }
    ErrorValue parse(int32_t flags);
    // The frame name, or nullopt (after logging) for a refused frame number.
    std::optional<std::string> formatFrameName(int32_t n) const;

    std::optional<std::string> mDirectory;
    std::optional<std::string> mPrefix;
    std::optional<std::string> mPostfix;
    int32_t mDigits = 0;
    std::optional<std::string> mSequenceName;
    int32_t mBaseOffset = 0;
    bool mGood = true;
};
