// Character helpers shared by the frame-name code: decimal digits and path separators.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }
// '/', or the '\\' of a Windows path.
inline bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

// A run of decimal digits as a number, saturating at the largest int32; an empty run reads
// as 0. fits (when given) tells whether the value was in range.
int32_t readDigitRun(std::string_view digits, bool* fits = nullptr);

// n in decimal, padded on the left with '0' to width characters as printf's %0*d does (a
// sign counts towards the width); a wider number is written in full.
std::string zeroPadded(int64_t n, size_t width);
