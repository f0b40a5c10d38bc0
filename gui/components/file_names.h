// Names in the file browsers: their natural order, the frame pattern of a sequence's
// display name, and the row type and icon that a listed name gets.
#pragma once

#include <cstdint>
#include <string>

namespace GuiComponents {

// The natural order of the browsers: digit runs compare by value (shot2 before shot10,
// "01" equal to "1"), other text byte by byte ignoring ASCII case (UTF-8 bytes beyond ASCII
// as they are). naturalKey gives a text whose plain byte order is that order, so a sort
// makes the key of each name once.
std::string naturalKey(const std::string& name);
bool naturalLess(const std::string& a, const std::string& b);

// A display name of the sequence grouping, "prefix[first-last]suffix", as the '#' pattern
// that the frame-pattern functions read: "A001C003_[0001-0120].krf" gives
// "A001C003_1-120####.krf". A name without '[' or ']' comes back unchanged; numbers too
// large for an int saturate at its largest value.
std::string sequenceNameToPattern(const std::string& name);

// The row type of a listed file name (1 camera raw or side-car, 2 DPX, 3 PNG, 4 QuickTime,
// 5 MXF, 6 look, 7 other, 9 OpenEXR, 10 compressed raw) from its ending, any case; a name
// of at most 3 characters is 7.
int32_t fileRowType(const std::string& name);

// True when the name ends with the ending, ignoring ASCII case.
bool endsWithNoCase(const std::string& name, const std::string& ending);

}  // namespace GuiComponents
