/*
 * Tests how the image data section becomes 17 entries: all unset, fully filled with debug hex, the
 * raw type and raw space code tables, and the signed readout offsets. Also checks that
 * addImageRectHex finds rectangle rows by exact name. Headers come from HeaderBuilder, fields are
 * written at absolute offsets, and the resulting entries are compared in table order against
 * kNames.
 */
#include "rawheader/image_data.h"

#include "testing/header_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
namespace image_data_test {

using fixtures::HeaderBuilder;

// The order in which addImageDataInformationEntries must emit the entries. The tests index kNames,
// kUnits and their expected values by this position.
const char* const kNames[] = {
    "Valid ImageDataInformation", "Image Width", "Image Height", "RAW Data Type", "RAW Data Space",
    "Active Image Width", "Active Image Height", "Active Image Top", "Active Image Left",
    "Full Image Width", "Full Image Height", "Full Image Top", "Full Image Left",
    "Image Data Offset", "Image Data Size", "Sensor Readout Offset Horizontal",
    "Sensor Readout Offset Vertical"};
// Only the validity entry is in bytes, and only widths and heights are in px. Tops, lefts, offsets
// and sizes have no unit.
const char* const kUnits[] = {"bytes", "px", "px", "", "", "px", "px", "", "", "px", "px", "", "",
                              "", "", "", ""};

std::vector<MetaDataEntry> build(const KelmrawHeader& header, bool debug = false) {
    std::vector<MetaDataEntry> entries;
    addImageDataInformationEntries(ImageDataInformation(header), entries, debug);
    return entries;
}

TEST(ImageData, AllOnesGivesSeventeenUnsetEntries) {
    auto entries = build(HeaderBuilder(0xFF).header());
    ASSERT_EQ(entries.size(), 17u);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, kNames[i]);
        EXPECT_EQ(entries[i].value, "--") << kNames[i];
        EXPECT_EQ(entries[i].unit, kUnits[i]) << kNames[i];
        EXPECT_TRUE(entries[i].override.empty());
        EXPECT_TRUE(entries[i].attributes.empty());
    }
}

// The rectangle fields are stored in the order left, top, width, height, but shown as width,
// height, top, left. For example, the full image words 8, 4, unset and 1700 come out as --, 1700,
// 4, 8. The hex of 6998400 (0x6AC980) is 80.C9.6A.00.
TEST(ImageData, FilledSectionInTableOrder) {
    auto header = HeaderBuilder(0xFF)
                      .u32(16, 68)
                      .u32(20, 2880)
                      .u32(24, 1620)
                      .u32(28, 66)
                      .u32(32, 1)
                      .u32(36, 0).u32(40, 0).u32(44, 2880).u32(48, 1620)
                      .u32(52, 8).u32(56, 4).u32(60, 0xFFFFFFFF).u32(64, 1700)
                      .u32(68, 4096)
                      .u32(72, 6998400)
                      .s16(76, 5)
                      .s16(78, -2)
                      .header();
    auto entries = build(header, true);
    ASSERT_EQ(entries.size(), 17u);
    const char* values[] = {"68", "2880", "1620", "12 bit reverse", "TARVO transport LUT",
                            "2880", "1620", "0", "0", "--", "1700", "4", "8",
                            "4096", "6998400", "5", "4294967294"};
    const char* hex[] = {"44.00.00.00", "40.0B.00.00", "54.06.00.00", "42.00.00.00", "01.00.00.00",
                         "40.0B.00.00", "54.06.00.00", "00.00.00.00", "00.00.00.00",
                         "FF.FF.FF.FF", "A4.06.00.00", "04.00.00.00", "08.00.00.00",
                         "00.10.00.00", "80.C9.6A.00", "05.00.00.00", "FE.FF.FF.FF"};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, kNames[i]);
        EXPECT_EQ(entries[i].value, values[i]) << kNames[i];
        EXPECT_EQ(entries[i].attributes, (MetaDataAttributes{{"Hex", hex[i]}})) << kNames[i];
    }
}

// Codes not in the tables give "unknown", and only 0xFFFFFFFF gives "--". Code 0 is unknown for
// the raw type but "linear" for the raw space.
TEST(ImageData, CodeTables) {
    const std::pair<uint32_t, const char*> types[] = {
        {1, "12 bit"}, {2, "12 bit in 16 bit words LSB aligned"}, {4, "16 bit words"},
        {66, "12 bit reverse"}, {3, "unknown"}, {0, "unknown"}, {0xFFFFFFFF, "--"}};
    for (const auto& [code, text] : types)
        EXPECT_EQ(formatRawDataType(code), text) << code;
    const std::pair<uint32_t, const char*> spaces[] = {
        {0, "linear"}, {1, "TARVO transport LUT"}, {2, "unknown"}, {0xFFFFFFFF, "--"}};
    for (const auto& [code, text] : spaces)
        EXPECT_EQ(formatRawDataSpace(code), text) << code;
}

// On an all-zero header, -1 is the unset marker and gives "--" with hex FF.FF.FF.FF. -32768 widens
// to 2^32 - 32768 = 4294934528.
TEST(ImageData, ReadoutOffsetOfMinusOneIsUnset) {
    auto entries = build(HeaderBuilder(0x00).s16(76, -1).s16(78, -32768).header(), true);
    EXPECT_EQ(entries[15].value, "--");
    EXPECT_EQ(entries[15].attributes.at("Hex"), "FF.FF.FF.FF");
    EXPECT_EQ(entries[16].value, "4294934528");
}

// The names looked up are the prefix plus Width, Height, Top or Left, matched exactly, so "Full
// Image top" gets no attribute. The rectangle's first value goes to Left (10 is 0A.00.00.00) and
// its fourth to Height.
TEST(ImageData, RectHexFindsEntriesByExactName) {
    const ImageRectangle rect{10, 20, 2880, 0xFFFFFFFF};
    MetaDataTheme theme;
    theme.entries.push_back(MetaDataEntry("Full Image Height", "--", "px", "", {}));
    theme.entries.push_back(MetaDataEntry("Full Image Left", "10", "", "", {}));
    theme.entries.push_back(MetaDataEntry("Full Image top", "20", "", "", {}));
    addImageRectHex("Full Image", rect, theme);
    EXPECT_EQ(theme.entries[0].attributes, (MetaDataAttributes{{"Hex", "FF.FF.FF.FF"}}));
    EXPECT_EQ(theme.entries[1].attributes, (MetaDataAttributes{{"Hex", "0A.00.00.00"}}));
    EXPECT_TRUE(theme.entries[2].attributes.empty());
}

}  // namespace image_data_test
}  // namespace
