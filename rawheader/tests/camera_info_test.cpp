/*
 * Tests the camera information section, which shows sixteen 32-bit words at offsets 2036 to 2096
 * as named entries with units. Each test builds a header with HeaderBuilder, converts it through
 * build and compares the values. An all-ones word reads as unset, debug mode adds a Hex attribute,
 * and number formatting follows the global locale.
 */
#include "rawheader/camera_info.h"

#include "testing/header_builder.h"
#include "testing/locale_guard.h"
#include "testing/support/tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace camera_info_test {

using fixtures::HeaderBuilder;

const char* const kNames[] = {
    "Valid CameraInformation", "Sensor Temp", "Klog Fpga Temp", "Kpic Fpga Temp",
    "Kcom Fpga Temp", "Klog Board Temp", "Kpic Board Temp", "Kcom Board Temp", "Main Voltage",
    "OnBoard Voltage", "User Pixel Masking", "User Pixel Masking Data Offset",
    "User Pixel Masking Data Size", "Defect Correction Data", "Defect Correction Data Offset",
    "Defect Correction Data Size"};
const char* const kUnits[] = {"bytes", "degC", "degC", "degC", "degC", "degC", "degC", "degC",
                              "V", "V", "", "", "", "", "", ""};

std::vector<MetaDataEntry> build(const KelmrawHeader& header, bool debug = false) {
    std::vector<MetaDataEntry> entries;
    addCameraInformationEntries(CameraInformation(header), entries, debug);
    return entries;
}

// Word i goes to 2036 + 4 * i, so index 10 is the pixel masking word at 2076. 0xFFFFFFFE is one
// below all ones and must still print as a number.
KelmrawHeader filledHeader() {
    HeaderBuilder b(0xFF);
    const uint32_t values[] = {84, 452, 250, 0, 1234567, 0x80000000, 5, 99,
                               120, 1, 0x101, 4096, 100, 7, 8192, 0xFFFFFFFE};
    for (size_t i = 0; i < std::size(values); ++i)
        b.u32(2036 + 4 * i, values[i]);
    return b.header();
}

TEST(CameraInfo, AllOnesGivesSixteenUnsetEntries) {
    auto entries = build(HeaderBuilder(0xFF).header());
    ASSERT_EQ(entries.size(), 16u);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, kNames[i]);
        EXPECT_EQ(entries[i].value, "--");
        EXPECT_EQ(entries[i].unit, kUnits[i]);
        EXPECT_TRUE(entries[i].attributes.empty());
    }
}

// Entries 1 to 9 print in tenths with six significant digits: 452 gives 45.2, 1234567 gives
// 123456.7 shown as 123457, and 0x80000000 gives 2.14748e+08.
TEST(CameraInfo, ValuesUnderTheClassicAndADecimalCommaLocale) {
    const char* classic[] = {"84", "45.2", "25", "0", "123457", "2.14748e+08", "0.5", "9.9",
                             "12", "0.1", "ON", "4096", "100", "7", "8192", "4294967294"};
    const char* comma[] = {"84", "45,2", "25", "0", "123.457", "2,14748e+08", "0,5", "9,9",
                           "12", "0,1", "ON", "4096", "100", "7", "8192", "4294967294"};
    auto entries = build(filledHeader(), true);
    ASSERT_EQ(entries.size(), 16u);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].value, classic[i]) << kNames[i];
        EXPECT_EQ(entries[i].attributes.size(), 1u);
    }
    EXPECT_EQ(entries[10].attributes.at("Hex"), "01.01.00.00");
    // Hex lists the bytes low first: 452 is 0x1C4, which gives C4.01.00.00.
    EXPECT_EQ(entries[1].attributes.at("Hex"), "C4.01.00.00");

    // The rebuild inside the guard uses a comma as the decimal mark and a point as the thousands
    // separator, as 123.457 shows.
    fixtures::GlobalLocaleGuard guard;
    if (!guard.use(fixtures::kDecimalCommaLocale))
        FERRULE_SKIP_MISSING(fixtures::kDecimalCommaLocale << " is not installed (scripts/install-deps adds it)");
    entries = build(filledHeader());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].value, comma[i]) << kNames[i];
}

// Only the low byte decides: 1 is ON, 0 is OFF, any other byte gives an empty value, and all ones
// stays unset.
TEST(CameraInfo, PixelMaskingByItsLowestByte) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0x101, "ON"}, {1, "ON"}, {0, "OFF"}, {0x100, "OFF"}, {2, ""}, {0xFFFFFFFF, "--"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(build(HeaderBuilder(0xFF).u32(2076, value).header())[10].value, text) << value;
}

}  // namespace camera_info_test
}  // namespace
