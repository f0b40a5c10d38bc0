// The lens data section of the frame header (bytes 880-1079): lens model and serial, focus,
// focal length, iris, raw encoder readings with their limits, lag and filters; its entries
// go under "Lens Information".
#pragma once

#include "foundation/metadata_theme.h"
#include "rawheader/kelmraw_header.h"

#include <cstdint>
#include <string>
#include <vector>

// Absolute header offsets of the section's fields.
inline constexpr std::size_t kLensDistanceUnitOffset = 884;   // u32: 0 inch, other meter
inline constexpr std::size_t kLensFocusDistanceOffset = 888;  // u32, thousandths of the unit
inline constexpr std::size_t kLensFocalLengthOffset = 892;    // u32, thousandths of a mm
inline constexpr std::size_t kLensSerialNumberOffset = 896;   // u32
inline constexpr std::size_t kLensIrisOffset = 900;           // s32, thousandths of a stop above T0.7
inline constexpr std::size_t kLensNdFilterTypeOffset = 904;   // u16
inline constexpr std::size_t kLensNdFilterDensityOffset = 906;// u16, thousandths
inline constexpr std::size_t kLensUvFilterOffset = 908;       // u32: 0 no, 1 yes
inline constexpr std::size_t kLensIrFilterOffset = 912;
inline constexpr std::size_t kLensIrBlackFilterOffset = 916;
inline constexpr std::size_t kLensModelOffset = 920, kLensModelWidth = 32;
// Six u16 raw encoder values: focus WQN, focus motor, focal WQN, focal motor, iris WQN, iris motor.
inline constexpr std::size_t kLensRawEncoderOffset = 952;
// Twelve u16 encoder limits: WQN focus/focal/iris min-max pairs, then the motor's.
inline constexpr std::size_t kLensEncoderLimitOffset = 964;
inline constexpr std::size_t kLensWqnLagTypeOffset = 988;       // u8
inline constexpr std::size_t kLensWqnLagValueOffset = 989;      // u8
inline constexpr std::size_t kLensRawEncoderLagTypeOffset = 990;
inline constexpr std::size_t kLensRawEncoderLagValueOffset = 991;
inline constexpr std::size_t kLensEfLensIsActiveOffset = 992;   // u32: 0 no, other yes

// Appends the 36 "Lens Information" entries. Entries 5 ("Lens Focus Distance") to 30 ("Lens
// Linear Iris") are contiguous and in a fixed order: the engine shifts that span by the
// recorded lag. The camera device section of the same header is accepted; no entry uses it.
void addLensDataInformationEntries(const LensDataInformation& lensSection,
                                   std::vector<MetaDataEntry>& entries,
                                   const CameraDeviceInformation& cameraDeviceSection, bool debug);

// The T-stop text of an iris value: "--" (-1), "Iris Closed" (-2), "Iris Near Close" (-3),
// "%.1f" or "%.1f + %d/10" of the stop and its tenths, or "aperture %d out of bounds".
std::string formatIrisValue(int32_t iris);
// "--" for all ones, else value / 1000 as "%.3f".
std::string formatThousandths(uint32_t value);
// "%.3f" of focus / 1000; "0.000" or "--" for a zero focus, "INF" or "--" for an unset one,
// by whether the focal length is unset or set.
std::string formatFocusDistance(uint32_t focus, uint32_t focalLength);
// "--" for all ones, "Inch" for 0, "Meter" otherwise.
std::string formatDistanceUnit(uint32_t value);
// "--" for 255, else "%u".
std::string formatUnsignedByte(uint8_t value);
// "--" for 0xFFFF, else "%hu".
std::string formatUnsignedShort(uint16_t value);
// "No Filter", "ND 1.4 Rev A", ..., "--", or "Unknown ND Filter Type %d".
std::string formatNdFilterType(uint16_t type);
// "--" for an unset density or the type "No Filter", else density / 1000 as "%2.1f".
std::string formatNdFilterDensity(uint16_t type, uint16_t density);
// "--" for all ones and any value but 0 ("no") and 1 ("yes").
std::string formatYesNoStrict(uint32_t value);
