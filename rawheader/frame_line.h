// The last three sections of the frame header: frame lines (bytes 2120-2511, two frame line
// files with three rectangles each), noise reduction (2512-2567) and the lens converter
// (2568-2711); their entries go under "Frame Line Information", "Noise Reduction
// Information" and "Lens Converter Information".
#pragma once

#include "foundation/metadata_theme.h"
#include "rawheader/kelmraw_header.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Frame line section, absolute header offsets.
inline constexpr std::size_t kFramelineVersionOffset = 2124;  // u32
inline constexpr std::size_t kFramelineFile1Offset = 2128;    // 32-byte text
inline constexpr std::size_t kFramelineFile2Offset = 2160;    // 32-byte text
inline constexpr std::size_t kFramelineFileNameWidth = 32;

// One frame line rectangle: 48 bytes, offsets relative to its start.
inline constexpr std::size_t kFramelineRectangleSize = 48;
inline constexpr std::size_t kFramelineRectTypeOffset = 0;     // u32: 0 inactive, 1 master, 2 aux
inline constexpr std::size_t kFramelineRectNameOffset = 4;     // 32-byte text
inline constexpr std::size_t kFramelineRectNameWidth = 32;
inline constexpr std::size_t kFramelineRectLeftOffset = 36;    // u16, pixels
inline constexpr std::size_t kFramelineRectTopOffset = 38;     // u16
inline constexpr std::size_t kFramelineRectWidthOffset = 40;   // u16
inline constexpr std::size_t kFramelineRectHeightOffset = 42;  // u16
inline constexpr std::size_t kFramelineRectHLineOffset = 44;   // u16, drawn part of the width; 0 = not drawn
inline constexpr std::size_t kFramelineRectVLineOffset = 46;   // u16, the same against the height

// The six rectangles in header order, with the display prefixes of their entries.
struct FramelineRectangleLayout {
    std::string_view prefix;
    std::size_t offset;  // absolute header offset
};
inline constexpr std::array<FramelineRectangleLayout, 6> kFramelineRectangles{{
    {"Frame Line 1A", 2192},
    {"Frame Line 1B", 2240},
    {"Frame Line 1C", 2288},
    {"Frame Line 2A", 2336},
    {"Frame Line 2B", 2384},
    {"Frame Line 2C", 2432},
}};

using FramelineRectangle = std::span<const uint8_t, kFramelineRectangleSize>;

// Noise reduction section, absolute header offsets.
inline constexpr std::size_t kNoiseReductionVersionOffset = 2516;   // u32
inline constexpr std::size_t kNoiseReductionModeOffset = 2520;      // u32: 0 off, 1 KNR-1
inline constexpr std::size_t kNoiseReductionStrengthOffset = 2524;  // f32
inline constexpr std::size_t kNoiseReductionAppliedOffset = 2528;   // u32: 0 off, 1 normal, 2 strong, 3 manual

// Lens converter section, absolute header offsets.
inline constexpr std::size_t kLensConverterModelOffset = 2572;      // 64-byte text
inline constexpr std::size_t kLensConverterSerialOffset = 2636;     // 64-byte text
inline constexpr std::size_t kLensConverterTextWidth = 64;
inline constexpr std::size_t kLensConverterLengthOffset = 2700;     // u32, physical length
inline constexpr std::size_t kLensConverterLightLossOffset = 2704;  // u32, thousandths
inline constexpr std::size_t kLensConverterMultiplierOffset = 2708; // u32, thousandths

// Appends 52 entries: validity, version, the two file names, then eight per rectangle
// (1A, 1B, 1C, 2A, 2B, 2C).
void addFramelineInformationEntries(const FramelineInformation& section,
                                    std::vector<MetaDataEntry>& entries, bool debug);
// Appends 5 entries; an unset mode or applied word shows "OFF".
void addNoiseReductionInformationEntries(const NoiseReductionInformation& section,
                                         std::vector<MetaDataEntry>& entries, bool debug);
// Appends 6 entries.
void addLensConverterInformationEntries(const LensConverterInformation& section,
                                        std::vector<MetaDataEntry>& entries, bool debug);

// The eight entries of one rectangle, named prefix + " Type", " Name", " Left", " Top",
// " Width", " Height", " H Hint", " V Hint"; no attributes.
void addFramelineRectEntries(std::string_view prefix, FramelineRectangle rectangle,
                             std::vector<MetaDataEntry>& entries);
// Adds the debug "Hex" attribute to each of those eight entries that `group` holds.
void addFramelineRectHex(std::string_view prefix, FramelineRectangle rectangle, MetaDataTheme& group);

// "--" for all ones; else value (as float) times `factor` (float), printed as a double with
// the printf `format`, which must take exactly one double.
std::string formatScaledUnsigned(uint32_t value, const char* format, float factor);
// The fixed-width text rule with `fallback` as the unset value.
std::string formatTextOrDefault(const uint8_t* field, std::size_t width, std::string_view fallback);
