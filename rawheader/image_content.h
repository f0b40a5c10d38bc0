// The image content section (header bytes 84 to 351): white balance, exposure index,
// levels, colour matrix desaturation, target colour space, look, ASC CDL values, printer
// lights, Bayer colour order and colorimetric data; with its entry builder, its value
// formatters and the two small builders over a 3D LUT block.
#pragma once

#include "foundation/metadata_theme.h"
#include "rawheader/kelmraw_header.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Field offsets (absolute header offsets).
inline constexpr std::size_t kWhiteBalanceOffset = 92;
inline constexpr std::size_t kWhiteBalanceCcOffset = 96;
inline constexpr std::size_t kWbFactorROffset = 100;
inline constexpr std::size_t kWbFactorGOffset = 104;
inline constexpr std::size_t kWbFactorBOffset = 108;
inline constexpr std::size_t kWbAppliedInCameraOffset = 112;
inline constexpr std::size_t kExposureIndexAsaOffset = 116;
inline constexpr std::size_t kBlackLevelOffset = 120;
inline constexpr std::size_t kWhiteLevelOffset = 124;
inline constexpr std::size_t kColorMatrixOffset = 128;  // f32[3][4]
inline constexpr std::size_t kColorMatrixDesaturationGainOffset = 176;
inline constexpr std::size_t kColorMatrixDesaturationOffsetOffset = 180;
inline constexpr std::size_t kHighlightDesaturationOffset = 184;
inline constexpr std::size_t kTargetColorSpaceOffset = 188;
inline constexpr std::size_t kSharpnessOffset = 192;
inline constexpr std::size_t kLensSqueezeOffset = 196;
inline constexpr std::size_t kImageOrientationOffset = 200;
inline constexpr std::size_t kLookNameOffset = 204, kLookNameLength = 32;
inline constexpr std::size_t kLookLutCrcOrFlagsOffset = 248;
inline constexpr std::size_t kCdlSaturationOffset = 252;
inline constexpr std::size_t kCdlSlopeOffset = 256;     // f32[3]
inline constexpr std::size_t kCdlOffsetOffset = 268;    // f32[3]
inline constexpr std::size_t kCdlPowerOffset = 280;     // f32[3]
inline constexpr std::size_t kPrinterLightsOffset = 292;  // f32[3]
inline constexpr std::size_t kCdlModeOffset = 304;
inline constexpr std::size_t kColorOrderOffset = 316;
inline constexpr std::size_t kColorimetricDataSetOffset = 320;
inline constexpr std::size_t kColorimetricDataOffsetOffset = 324;
inline constexpr std::size_t kColorimetricDataSizeOffset = 328;
inline constexpr std::size_t kColorimetricDataCrcOffset = 332;
// From this colour processing version on, the word at 248 holds live grading flags
// instead of the look LUT's CRC.
inline constexpr uint32_t kLiveGradingFlagsVersion = 5;

// The 3D LUT block ("KRFLUT3D") of the colour library: its LUT file name is a NUL-terminated
// text of at most 64 bytes at block offset 36.
inline constexpr std::size_t kLut3dFileNameOffset = 36;
inline constexpr std::size_t kLut3dFileNameMaxLength = 64;
inline constexpr std::size_t kLut3dFileNameHexLength = 32;

// The 43 entries of the section. Where a field of `overrideSection` differs from the same
// field of `section` (by the field's own comparison), the entry's `override` text is the
// override field formatted like the value; callers pass a byte copy of `section`, so only
// NaN fields get one. Debug mode is `debug == 1`.
void addImageContentInformationEntries(const ImageContentInformation& section,
                                       const ImageContentInformation& overrideSection,
                                       std::vector<MetaDataEntry>& entries, int debug);
// One entry "Lut File Name": the block's LUT file name up to its NUL (bytes beyond the
// block's end are never read). Debug mode (`debug == 1`) adds the hex of its first 32 bytes.
void addLutFileNameEntry(std::span<const uint8_t> lutBlock, std::vector<MetaDataEntry>& entries,
                         int debug);
// Takes the builder arguments and appends nothing.
void addNoEntries(std::span<const uint8_t> lutData, std::vector<MetaDataEntry>& entries, int debug);

// "--" when the bits are all ones, else the value as a double through printf `format`.
std::string formatFloatWithFormat(float v, const char* format);
std::string formatTargetColorSpace(uint32_t v);    // "REC-709" ...; "unknown"
std::string formatFlip(uint32_t v);                // "No flip" ...; "Unknown"
std::string formatYesNoFlag(uint32_t v);           // "no", "yes"; "unknown"
std::string formatCdlMode(uint32_t v);             // "No Look" ...; "?"
std::string formatLookLutMode(uint32_t v);         // "No Look LUT" ...; "Unknown"
std::string formatColorOrder(uint32_t v);          // "BGGR" ...; all ones "GRBG"; "?"
std::string formatColorimetricDataSet(uint32_t v); // "TARVO DUV STDI" ...; "?"
std::string formatLiveGradingFlags(uint32_t v);    // "Unchanged", "CDL+3DLUT Changed", ...
// |a[i] - b[i]| < tolerance for each component, in single precision; NaN gives false.
bool nearlyEqualTriple(const float* a, const float* b, float tolerance);
