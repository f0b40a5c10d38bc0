// The image data section (header bytes 16 to 83): image size, sample packing and transfer,
// the active and full image rectangles, where the image data lies, and the sensor readout
// offsets; with its entry builder.
#pragma once

#include "foundation/metadata_theme.h"
#include "rawheader/kelmraw_header.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Field offsets (absolute header offsets).
inline constexpr std::size_t kImageWidthOffset = 20;
inline constexpr std::size_t kImageHeightOffset = 24;
inline constexpr std::size_t kRawDataTypeOffset = 28;
inline constexpr std::size_t kRawDataSpaceOffset = 32;
inline constexpr std::size_t kActiveImageOffset = 36;  // rectangle
inline constexpr std::size_t kFullImageOffset = 52;    // rectangle
inline constexpr std::size_t kImageDataOffsetOffset = 68;
inline constexpr std::size_t kImageDataSizeOffset = 72;
inline constexpr std::size_t kSensorReadoutOffsetHorizontalOffset = 76;  // i16
inline constexpr std::size_t kSensorReadoutOffsetVerticalOffset = 78;    // i16

// A sensor rectangle: four u32 in the order left, top, width, height.
struct ImageRectangle {
    static constexpr std::size_t kSize = 16;

    uint32_t left = 0xFFFFFFFFu;
    uint32_t top = 0xFFFFFFFFu;
    uint32_t width = 0xFFFFFFFFu;
    uint32_t height = 0xFFFFFFFFu;

    // The rectangle at absolute header offset `offset` (it must lie inside `fields`).
    static ImageRectangle read(const KelmrawFields& fields, std::size_t offset);
};

// The 17 entries of the section; the rectangles show Width, Height, Top, Left.
void addImageDataInformationEntries(const ImageDataInformation& section,
                                    std::vector<MetaDataEntry>& entries, bool debug);
// The four entries of one rectangle, prefix + " Width", " Height" (unit "px"), " Top",
// " Left", in that order; "--" for each unset field.
void addImageRectEntries(std::string_view prefix, const ImageRectangle& rectangle,
                         std::vector<MetaDataEntry>& entries);
// Debug mode: gives the entries prefix + " Top", " Left", " Width" and " Height" of `theme`
// (the first of each name; absent ones skipped) the "Hex" of the matching rectangle field.
void addImageRectHex(std::string_view prefix, const ImageRectangle& rectangle, MetaDataTheme& theme);

// 1 "12 bit", 2 "12 bit in 16 bit words LSB aligned", 4 "16 bit words", 66 "12 bit reverse",
// all ones "--", else "unknown".
std::string formatRawDataType(uint32_t code);
// 0 "linear", 1 "TARVO transport LUT", all ones "--", else "unknown".
std::string formatRawDataSpace(uint32_t code);
