// Conversion of a camera raw frame header into the metadata container, and the small
// helpers of the header side of the container library (fixed-width texts, BCD, frame-rate
// codes, unset tests) that the conversion back uses too.
#pragma once

#include "foundation/metadata_container.h"
#include "rawheader/kelmraw_header.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Colour space codes of kelmrawHeaderToContainer.
inline constexpr unsigned kContainerColorSpaceRec709 = 0;
inline constexpr unsigned kContainerColorSpaceAces = 3;
inline constexpr unsigned kContainerColorSpaceWideGamut = 5;
inline constexpr unsigned kContainerColorSpaceWideGamutAlt = 8;
inline constexpr unsigned kContainerColorSpaceCameraNative = 9;

// Fills `container` from `header`. colorSpace chooses the primaries: 0 BT.709, 3 ACES (also
// sets acesImageContainerFlag), 5 and 8 the camera's wide gamut, 9 the camera's native
// primaries at the header's white balance. Returns success, the last non-fatal problem
// (code 0 or the colour library's code; the conversion went on to the end) or the first fatal
// one (its code; the fields set before it stay set). Never throws.
Kmc::ErrorValue kelmrawHeaderToContainer(Kmc::KelmMetadataContainer& container, const KelmrawHeader& header,
                                         unsigned colorSpace);

// A fixed-width header text: nothing when every byte is 0xFF, else the bytes up to the first
// NUL or the full width (0xFF bytes inside are kept).
std::optional<std::string> readFixedText(std::span<const uint8_t> bytes);
// Two upper-case hexadecimal digits per byte, in byte order, no separators.
std::string hexDigits(std::span<const uint8_t> bytes);
// The maximal runs of characters not in `delimiters`; never an empty run.
std::vector<std::string> splitAtAny(std::string_view text, std::string_view delimiters);
// The text with every blank replaced by '_'.
std::string underscoreBlanks(std::string_view text);

// The header's BCD creation date and time, decoded.
struct BcdDateTime {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t frames = 0;  // decoded, never written
};

// From the 8 bytes of the creation date (u32) and time (u32): day, month, year (u16), then
// frames, second, minute, hour.
BcdDateTime decodeBcdDateTime(std::span<const uint8_t, 8> bytes);
// "2024-03-07 09:05:02": the year in plain decimal, the rest as two digits.
void writeDateTime(std::ostream& out, const BcdDateTime& record);

struct RecorderType {
    std::string make;
    std::string model;
    std::string serialNumber;
    std::string firmwareVersion;
};

// Splits an external recorder description ("<make>;<serial>;<firmware>"); texts of makers
// other than the one recognised give four empty texts.
RecorderType parseRecorderType(std::string_view text);

// A frame-rate code is a rate in thousandths of a frame per second. Codes within 2 of a
// fractional NTSC rate give n/1001, the others code/1000.
Kmc::Rational frameRateCodeToRational(uint32_t code);
// The reverse: n/1001 for the fractional rates, code/1000 as the code; all ones when the
// rational has no code.
uint32_t rationalToFrameRateCode(const Kmc::Rational& rate);

int32_t bcd4ToInt(uint16_t bcd);
int32_t bcd2ToInt(uint8_t bcd);
// 0..9999 to four BCD digits, else 0xFFFF.
uint16_t intToBcd4(int32_t value);
// 0..99 to two BCD digits, else 0xFF.
uint8_t intToBcd2(int32_t value);

// Unset header values as the conversion sees them: all ones for integers and byte runs, any
// NaN for floats. The section entry builders keep their own family on purpose (isSet* in
// section_common.h: only all-ones floats, texts of 0x00 and 0xFF bytes).
bool isUnsetBytes(std::span<const uint8_t> bytes);
inline bool isUnsetU8(uint8_t v) { return v == 0xFF; }
inline bool isUnsetU16(uint16_t v) { return v == 0xFFFF; }
inline bool isUnsetU32(uint32_t v) { return v == 0xFFFFFFFFu; }
inline bool isUnsetU64(uint64_t v) { return v == ~uint64_t{0}; }
inline bool isUnsetFloat(float v) { return v != v; }
inline bool isUnsetVec3(float x, float y, float z) { return isUnsetFloat(x) || isUnsetFloat(y) || isUnsetFloat(z); }
inline bool isUnsetU16Pair(uint16_t a, uint16_t b) { return isUnsetU16(a) || isUnsetU16(b); }
inline bool isUnsetU32Pair(uint32_t a, uint32_t b) { return isUnsetU32(a) || isUnsetU32(b); }

