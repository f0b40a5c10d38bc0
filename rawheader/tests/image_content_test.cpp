/*
 * Tests how the image content section becomes 43 metadata entries: their names, values, units,
 * override texts, debug hex attributes, the LUT file name entry and the formatter functions behind
 * them. Each test starts from a HeaderBuilder whose bytes are all 0xFF, the pattern the code
 * treats as unset, and writes a few fields at absolute header offsets. It then runs the header
 * through build and checks the resulting entries. Passing a second header as the override makes an
 * entry carry an override text when that header's field differs from the first. With one header, a
 * copy serves as the override, so only values unequal to themselves, such as NaN floats, show an
 * override.
 */
#include "rawheader/image_content.h"

#include "rawheader/tests/entry_lookup.h"
#include "testing/header_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
namespace image_content_test {

using fixtures::HeaderBuilder;

// Wraps both headers in ImageContentInformation views and collects whatever
// addImageContentInformationEntries appends. debug is passed through unchanged: the tests use 1 to
// get hex attributes and 2 to check that the first entry then gets none.
std::vector<MetaDataEntry> build(const KelmrawHeader& header, const KelmrawHeader& overrideHeader,
                                 int debug = 0) {
    std::vector<MetaDataEntry> entries;
    addImageContentInformationEntries(ImageContentInformation(header),
                                      ImageContentInformation(overrideHeader), entries, debug);
    return entries;
}

// The override is a byte-for-byte copy, so an override text can only come from a value that
// compares unequal to itself, such as the NaN that an all-ones float field reads as.
std::vector<MetaDataEntry> build(const KelmrawHeader& header, int debug = 0) {
    KelmrawHeader copy = header;
    return build(header, copy, debug);
}

// With every byte unset, all 43 entries still appear, in the fixed order given by names. Most show
// "--", and only a few float entries get an override.
TEST(ImageContent, AllOnesSectionAsItsOwnOverride) {
    const char* names[] = {
        "Valid ImageContentInformation", "Color Processing Version", "White Balance",
        "White Balance CC", "WB Factor R", "WB Factor G", "WB Factor B", "WB Applied In Camera",
        "Exposure Index ASA", "Black Level", "White Level", "Color Matrix Desaturation Gain",
        "Color Matrix Desaturation Offset", "Highlight Desaturation", "Target Color Space",
        "Sharpness", "Lens Squeeze", "Image Orientation", "Look Name", "Look Burned In",
        "Look LUT Mode", "Look LUT Offset", "Look LUT Size", "Look Live Grading Flags",
        "CDL Saturation", "CDL Slope R", "CDL Slope G", "CDL Slope B", "CDL Offset R",
        "CDL Offset G", "CDL Offset B", "CDL Power R", "CDL Power G", "CDL Power B",
        "Printer Lights R", "Printer Lights G", "Printer Lights B", "CDL Mode", "Color Order",
        "Colorimetric Data Set", "Colorimetric Data Offset", "Colorimetric Data Size",
        "Colorimetric Data CRC"};
    // HeaderBuilder(0xFF) sets every byte to 0xFF, so each u32 field reads 0xFFFFFFFF and each f32
    // field reads as NaN.
    auto entries = build(HeaderBuilder(0xFF).header());
    ASSERT_EQ(entries.size(), 43u);
    for (size_t i = 0; i < entries.size(); ++i) {
        const MetaDataEntry& e = entries[i];
        EXPECT_EQ(e.name, names[i]);
        // Color Order and Look Burned In do not use "--" for unset: FormatterTables shows
        // formatColorOrder turning 0xFFFFFFFF into GRBG.
        std::string value = e.name == "Color Order" ? "GRBG" : e.name == "Look Burned In" ? "No" : "--";
        EXPECT_EQ(e.value, value) << e.name;
        // Indices 3 to 6 are White Balance CC and the three WB factors, 16 is Lens Squeeze and 24
        // is CDL Saturation. These are the only entries that get "--" as an override on an
        // all-ones header; every other entry must have an empty override.
        bool nanOverride = (i >= 3 && i <= 6) || i == 16 || i == 24;
        EXPECT_EQ(e.override, nanOverride ? "--" : "") << e.name;
        EXPECT_TRUE(e.attributes.empty());
        // Maps indices to units: 0 is the validity byte count, 21 and 22 are Look LUT Offset and
        // Size, 2 is White Balance in K, and 9 and 10 are the black and white levels in code
        // values.
        std::string unit = i == 0 || i == 21 || i == 22 ? "bytes"
                           : i == 2                      ? "K"
                           : i == 9 || i == 10           ? "code values"
                                                         : "";
        EXPECT_EQ(e.unit, unit) << e.name;
    }
}

// The word at 88 decides how the word at 248 is shown. With 4 or 0 it appears as Look LUT CRC
// Checksum in decimal (0xDEADBEEF gives 3735928559). With 5, or left all ones, it appears as Look
// Live Grading Flags, and the entry count stays 43 either way. The flag value 9 still gives CDL
// Changed while 8 alone gives Unknown setting. A first NUL ends Look Name even when later bytes
// are set. Printing one Printer Lights component turns the unset ones into -nan.
TEST(ImageContent, FieldValues) {
    const FieldValueCase cases[] = {
        {[](HeaderBuilder& b) { b.u32(88, 4).u32(248, 0xDEADBEEF); }, "Look LUT CRC Checksum", "3735928559"},
        {[](HeaderBuilder& b) { b.u32(88, 0).u32(248, 7); }, "Look LUT CRC Checksum", "7"},
        {[](HeaderBuilder& b) { b.u32(88, 5).u32(248, 1); }, "Look Live Grading Flags", "CDL Changed"},
        {[](HeaderBuilder& b) { b.u32(88, 5).u32(248, 7); }, "Look Live Grading Flags", "CDL+3DLUT+AUX Changed"},
        {[](HeaderBuilder& b) { b.u32(248, 6); }, "Look Live Grading Flags", "3DLUT+AUX Changed"},
        {[](HeaderBuilder& b) { b.u32(248, 8); }, "Look Live Grading Flags", "Unknown setting"},
        {[](HeaderBuilder& b) { b.u32(248, 9); }, "Look Live Grading Flags", "CDL Changed"},
        {[](HeaderBuilder& b) { b.u32(248, 0); }, "Look Live Grading Flags", "Unchanged"},
        {[](HeaderBuilder& b) { b.u32(92, 5600); }, "White Balance", "5600"},
        {[](HeaderBuilder& b) { b.f32(96, 2.0f); }, "White Balance CC", "  2"},
        {[](HeaderBuilder& b) { b.f32(96, -12.6f); }, "White Balance CC", "-13"},
        {[](HeaderBuilder& b) { b.f32(196, 1.0f); }, "Lens Squeeze", "1.000"},
        {[](HeaderBuilder& b) { b.f32(100, 1.5f); }, "WB Factor R", "1.500000"},
        {[](HeaderBuilder& b) { b.u32(112, 1); }, "WB Applied In Camera", "yes"},
        {[](HeaderBuilder& b) { b.u32(184, 0); }, "Highlight Desaturation", "no"},
        {[](HeaderBuilder& b) { b.u32(184, 2); }, "Highlight Desaturation", "unknown"},
        {[](HeaderBuilder& b) { b.text(204, 32, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"); }, "Look Name",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
        {[](HeaderBuilder& b) { b.fill(204, 32, 0).u8(210, 'x'); }, "Look Name", ""},
        {[](HeaderBuilder& b) { b.text(204, 32, "Warm"); }, "Look Name", "Warm"},
        {[](HeaderBuilder& b) { b.text(204, 32, "Warm"); }, "Look Burned In", "No"},
        {[](HeaderBuilder& b) { b.u32(200, 5); }, "Image Orientation", "Unknown"},
        {[](HeaderBuilder& b) { b.u32(188, 0x30323032); }, "Target Color Space", "REC-2020"},
        {[](HeaderBuilder& b) { b.u32(188, 8); }, "Target Color Space", "unknown"},
        {[](HeaderBuilder& b) { b.u32(316, 0); }, "Color Order", "?"},
        {[](HeaderBuilder& b) { b.u32(316, 0x52474742); }, "Color Order", "RGGB"},
        {[](HeaderBuilder& b) { b.u32(236, 2); }, "Look LUT Mode", "3D Look LUT"},
        {[](HeaderBuilder& b) { b.u32(304, 3); }, "CDL Mode", "CDL LogQ"},
        {[](HeaderBuilder& b) { b.u32(320, 1); }, "Colorimetric Data Set", "TARVO VANDRIL/JV/JU STD"},
        {[](HeaderBuilder& b) { b.f32(256, 1.0f).f32(260, 0.5f).f32(264, 2.0f); }, "CDL Slope B", "2.000000"},
        {[](HeaderBuilder& b) { b.f32(292, 25.0f); }, "Printer Lights R", "25.000000"},
        {[](HeaderBuilder& b) { b.f32(292, 25.0f); }, "Printer Lights G", "-nan"},
    };
    // Each case starts from a fresh all-ones builder, so no field written by one case leaks into
    // the next.
    for (const FieldValueCase& c : cases) {
        HeaderBuilder b(0xFF);
        c.set(b);
        auto entries = build(b.header());
        ASSERT_EQ(entries.size(), 43u);
        EXPECT_EQ(entryNamed(entries, c.entry).value, c.value) << c.entry;
    }
}

// Each formatter maps the all-ones code 0xFFFFFFFF to "--" except formatColorOrder, which gives
// GRBG. The flag value 0x80000002 shows only 3DLUT Changed, so its top bit adds no text.
TEST(ImageContent, FormatterTables) {
    struct Case {
        std::string (*format)(uint32_t);
        uint32_t value;
        const char* text;
    };
    const Case cases[] = {
        {formatTargetColorSpace, 0, "REC-709"},      {formatTargetColorSpace, 7, "REC-2100-HLG"},
        {formatTargetColorSpace, 0xFFFFFFFF, "--"},  {formatFlip, 0, "No flip"},
        {formatFlip, 3, "H+V flip in camera"},       {formatFlip, 9, "H flip in camera and V flip by reader"},
        {formatFlip, 12, "H+V flip by reader"},      {formatFlip, 13, "Unknown"},
        {formatFlip, 0xFFFFFFFF, "--"},              {formatYesNoFlag, 0xFFFFFFFF, "--"},
        {formatCdlMode, 4, "?"},                     {formatCdlMode, 0xFFFFFFFF, "--"},
        {formatLookLutMode, 3, "Unknown"},           {formatLookLutMode, 0xFFFFFFFF, "--"},
        {formatColorOrder, 0xFFFFFFFF, "GRBG"},      {formatColorOrder, 0x42474752, "BGGR"},
        {formatColorOrder, 0x47425247, "GBRG"},      {formatColorOrder, 0x47524247, "GRBG"},
        {formatColorimetricDataSet, 0xFFFFFFFF, "--"}, {formatColorimetricDataSet, 2, "TARVO DUV STDI"},
        {formatColorimetricDataSet, 0x01020102, "TARVO 48 STD"},
        {formatColorimetricDataSet, 0x01020003, "TARVO QZ PRE"},
        {formatColorimetricDataSet, 0x10000000, "CAM SPECIFIC"},
        {formatColorimetricDataSet, 3, "?"},         {formatLiveGradingFlags, 0xFFFFFFFF, "--"},
        {formatLiveGradingFlags, 0x80000002, "3DLUT Changed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.format(c.value), c.text) << std::hex << c.value;
    // formatFloatWithFormat applies a printf-style format: 2.5f with "%.1f" gives 2.5.
    EXPECT_EQ(formatFloatWithFormat(2.5f, "%.1f"), "2.5");
}

TEST(ImageContent, TripleRule) {
    // Only the green slope is all ones: all three are printed, and since that NaN differs
    // from itself the section as its own override puts every component into the override.
    auto entries = build(HeaderBuilder(0xFF).f32(256, 1.0f).f32(264, 1.25f).header());
    const char* expected[] = {"1.000000", "-nan", "1.250000"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[25 + i].value, expected[i]);
        EXPECT_EQ(entries[25 + i].override, expected[i]);
    }
    // Entries 28 to 36 are CDL Offset, CDL Power and Printer Lights. With all three components of
    // each triple unset, they stay "--" with no override.
    for (int i = 28; i < 37; ++i) {
        EXPECT_EQ(entries[i].value, "--") << entries[i].name;
        EXPECT_EQ(entries[i].override, "") << entries[i].name;
    }
}

// base sets ASA 200, Printer Lights 1/2/3, WB Factor R 1.0, Lens Squeeze 1.5, Look Name "Look" and
// Black Level 64. Each case changes the override header and lists which entries must then carry an
// override. A 0.05 shift of every Printer Light and a 0.00005 shift of WB Factor R report nothing,
// while 0.2 and 0.0002 do. A 0.2 change to G alone puts all three components into the override.
TEST(ImageContent, OverrideSection) {
    auto base = [] {
        return HeaderBuilder(0xFF).u32(116, 200).f32(292, 1.0f).f32(296, 2.0f).f32(300, 3.0f)
            .f32(100, 1.0f).f32(196, 1.5f).text(204, 32, "Look").u32(120, 64);
    };
    struct Case {
        std::function<void(HeaderBuilder&)> change;
        std::vector<std::pair<std::string, std::string>> overrides;  // entry, override text
    };
    const Case cases[] = {
        {[](HeaderBuilder&) {}, {}},
        {[](HeaderBuilder& b) { b.u32(116, 800); }, {{"Exposure Index ASA", "800"}}},
        {[](HeaderBuilder& b) { b.f32(292, 1.05f).f32(296, 2.05f).f32(300, 3.05f); }, {}},
        {[](HeaderBuilder& b) { b.f32(296, 2.2f); },
         {{"Printer Lights R", "1.000000"}, {"Printer Lights G", "2.200000"}, {"Printer Lights B", "3.000000"}}},
        {[](HeaderBuilder& b) { b.f32(100, 1.00005f); }, {}},
        {[](HeaderBuilder& b) { b.f32(100, 1.0002f); }, {{"WB Factor R", "1.000200"}}},
        {[](HeaderBuilder& b) { b.f32(196, 1.5000001f); }, {{"Lens Squeeze", "1.500"}}},
        {[](HeaderBuilder& b) { b.text(204, 32, "Other"); }, {{"Look Name", "Other"}}},
        {[](HeaderBuilder& b) { b.u32(120, 128); }, {}},  // black level is not compared
    };
    for (const Case& c : cases) {
        HeaderBuilder other = base();
        c.change(other);
        auto entries = build(base().header(), other.header());
        ASSERT_EQ(entries.size(), 43u);
        std::vector<std::pair<std::string, std::string>> got;
        for (const MetaDataEntry& e : entries)
            if (!e.override.empty() && e.value != "--")
                got.emplace_back(e.name, e.override);
        EXPECT_EQ(got, c.overrides);
    }
    // The override header changes only the override text: the value still comes from the first
    // header.
    auto entries = build(base().header(), HeaderBuilder(base()).u32(116, 800).header());
    EXPECT_EQ(entryNamed(entries, "Exposure Index ASA").value, "200");
}

TEST(ImageContent, DebugHexAttributes) {
    auto header = HeaderBuilder(0xFF)
                      .u32(84, 268)
                      .u32(88, 5)
                      .f32(260, 1.0f)
                      .text(204, 32, "AB")
                      .header();
    // A debug level of 2 adds no hex attribute, at least on the first entry.
    EXPECT_TRUE(build(header, 2)[0].attributes.empty());
    auto entries = build(header, 1);
    for (const MetaDataEntry& e : entries)
        EXPECT_EQ(e.attributes.size(), e.name == "Look Burned In" ? 0u : 1u) << e.name;
    EXPECT_EQ(entries[0].attributes.at("Hex"), "0C.01.00.00");
    EXPECT_EQ(entryNamed(entries, "CDL Slope G").attributes.at("Hex"), "00.00.80.3F");
    EXPECT_EQ(entryNamed(entries, "CDL Slope R").attributes.at("Hex"), "FF.FF.FF.FF");
    EXPECT_EQ(entryNamed(entries, "Look Live Grading Flags").attributes.at("Hex"), "FF.FF.FF.FF");
    // The hex covers all 32 bytes of the name field, including the NUL padding after AB.
    EXPECT_EQ(entryNamed(entries, "Look Name").attributes.at("Hex"),
              "41.42.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00");
}

// Each case passes a raw block to addLutFileNameEntry, which always yields one Lut File Name
// entry. The hex shows at most 32 bytes starting at byte 36. A 64-character name in a 120-byte
// block still gives the whole name as the value, but only 32 bytes of hex. A 38-byte block gives
// 61.62, and a 20-byte block gives an empty value and empty hex.
TEST(ImageContent, LutFileNameEntry) {
    struct Case {
        std::vector<uint8_t> block;
        std::string value;
        std::string hex;
    };
    // Builds a block of 0xEE bytes, zeroes bytes 36 up to the smaller of size and 100, and copies
    // the name to byte 36. A name therefore ends at a zero byte unless it fills that whole range.
    auto block = [](std::string_view name, size_t size = 100) {
        std::vector<uint8_t> b(size, 0xEE);
        std::fill(b.begin() + 36, b.begin() + std::min<size_t>(size, 100), 0);
        std::copy(name.begin(), name.end(), b.begin() + 36);
        return b;
    };
    // The expected hex for "a" is 61 followed by 31 ".00" groups, 32 bytes in all. The empty-name
    // case replaces the leading 61 with 00.
    const std::string hexOfA = "61" + std::string(".00") + [] {
        std::string s;
        for (int i = 0; i < 30; ++i) s += ".00";
        return s;
    }();
    const std::string sixtyFour(64, 'n');
    std::string hexOfN = "6E";
    for (int i = 1; i < 32; ++i)
        hexOfN += ".6E";
    const Case cases[] = {
        {block(""), "", std::string("00") + hexOfA.substr(2)},
        {block("a"), "a", hexOfA},
        {block(sixtyFour, 120), sixtyFour, hexOfN},
        {block("ab", 38), "ab", "61.62"},
        {std::vector<uint8_t>(20, 'x'), "", ""},
    };
    for (const Case& c : cases) {
        std::vector<MetaDataEntry> entries;
        addLutFileNameEntry(c.block, entries, 1);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "Lut File Name");
        EXPECT_EQ(entries[0].value, c.value);
        EXPECT_EQ(entries[0].attributes.at("Hex"), c.hex);
    }
    std::vector<MetaDataEntry> entries;
    // addNoEntries appends nothing, even when given a valid block and debug on.
    addNoEntries(block("a"), entries, 1);
    EXPECT_TRUE(entries.empty());
}

}  // namespace image_content_test
}  // namespace
