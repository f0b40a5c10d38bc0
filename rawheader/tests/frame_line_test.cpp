/*
 * Tests the entry builders for the frameline, noise-reduction and lens-converter sections, and the
 * shared number and text formatters. A section object is constructed over a header from
 * HeaderBuilder, whose argument is the byte that fills every field not set explicitly; the
 * matching add function then appends entries. Results are compared as whole EntryRow tables, as
 * single values, or through the Hex attribute that only debug mode adds.
 */
#include "rawheader/frame_line.h"

#include "rawheader/tests/entry_rows.h"
#include "testing/header_builder.h"

#include <gtest/gtest.h>

#include <bit>

namespace {
namespace frame_line_test {

using fixtures::HeaderBuilder;

// Constructs the Section over the header and hands it to the builder together with the debug flag;
// debug decides whether each entry gets a Hex attribute.
template <typename Section, typename Builder>
std::vector<MetaDataEntry> build(Builder builder, const KelmrawHeader& header, bool debug = false) {
    std::vector<MetaDataEntry> entries;
    builder(Section(header), entries, debug);
    return entries;
}

std::vector<MetaDataEntry> framelineEntries(const KelmrawHeader& header, bool debug = false) {
    return build<FramelineInformation>(addFramelineInformationEntries, header, debug);
}

// Four leading entries plus 8 entries for each of the 6 rectangles make 52. With all bytes 0xFF, a
// type reads "Inactive" and a hint reads "Full".
TEST(FrameLine, UnsetSection) {
    std::vector<EntryRow> expected = {
        {"Valid FramelineInformation", "--", "bytes"},
        {"Frameline Version", "--", ""},
        {"Frame Line File 1", "--", ""},
        {"Frame Line File 2", "--", ""},
    };
    for (const char* rect : {"1A", "1B", "1C", "2A", "2B", "2C"}) {
        const std::string prefix = std::string("Frame Line ") + rect;
        for (auto [suffix, value] : {std::pair{" Type", "Inactive"}, {" Name", "--"}, {" Left", "--"},
                                     {" Top", "--"}, {" Width", "--"}, {" Height", "--"},
                                     {" H Hint", "Full"}, {" V Hint", "Full"}})
            expected.push_back({prefix + suffix, value, ""});
    }
    const auto entries = framelineEntries(HeaderBuilder(0xFF).header());
    EXPECT_EQ(entryRows(entries), expected);
    for (const MetaDataEntry& e : entries)
        EXPECT_TRUE(e.attributes.empty()) << e.name;
}

TEST(FrameLine, FilledRectangles) {
    // Rectangles are 48 bytes apart, starting at 2192: 1A at 2192, 1B at 2240, and so on to 2C at
    // 2432. File 2 is zeroed except for a 'z' at 2170, so its value is "" and not "--". The 1B
    // hints 400 of 1920 and 1080 of 1080 read "Partial" and "Full".
    const KelmrawHeader header = HeaderBuilder(0xFF)
                                     .u32(2120, 392).u32(2124, 2)
                                     .text(2128, 32, "lines_a.xml")
                                     .fill(2160, 32, 0).u8(2170, 'z')
                                     // 1B: a master rectangle.
                                     .u32(2240, 1).text(2244, 32, "Scope")
                                     .u16(2276, 10).u16(2278, 20).u16(2280, 1920).u16(2282, 1080)
                                     .u16(2284, 400).u16(2286, 1080)
                                     .u32(2432, 2)
                                     .header();
    const auto entries = framelineEntries(header);
    ASSERT_EQ(entries.size(), 52u);
    EXPECT_EQ(entries[1].value, "2");
    EXPECT_EQ(entries[2].value, "lines_a.xml");
    EXPECT_EQ(entries[3].value, "");
    const std::vector<std::string> rect1B = {"Master", "Scope", "10", "20", "1920", "1080", "Partial", "Full"};
    const std::vector<std::string> values = entryValues(entries);
    // The 1B entries start at index 12: 4 leading entries plus the 8 of 1A.
    EXPECT_EQ(std::vector<std::string>(values.begin() + 12, values.begin() + 20), rect1B);
    EXPECT_EQ(entries[12].name, "Frame Line 1B Type");
    EXPECT_EQ(valueOf(entries, "Frame Line 2C Type"), "Aux");
}

TEST(FrameLine, TypeAndLineHints) {
    // Only 1 ("Master") and 2 ("Aux") are named; 0 and every other value read "Inactive".
    const std::pair<uint32_t, const char*> types[] = {
        {0, "Inactive"}, {1, "Master"}, {2, "Aux"}, {7, "Inactive"}, {0xFFFFFFFF, "Inactive"}};
    for (const auto& [type, text] : types)
        EXPECT_EQ(valueOf(framelineEntries(HeaderBuilder(0xFF).u32(2192, type).header()),
                          "Frame Line 1A Type"),
                  text);

    struct Hint {
        uint16_t line, extent;
        const char* text;
    };
    // From these cases: a line equal to its extent, or 0xFFFF, reads "Full"; 0 reads "Invisible";
    // 400 and 959 of 1920 read "Partial". 960 of 1920, and a line larger than its extent such as
    // 3000, read "Unknown".
    const Hint hints[] = {
        {1920, 1920, "Full"},   {400, 1920, "Partial"}, {959, 1920, "Partial"},
        {960, 1920, "Unknown"}, {0, 1920, "Invisible"}, {0, 0xFFFF, "Invisible"},
        {0xFFFF, 100, "Full"},  {3000, 1920, "Unknown"}, {1, 1, "Full"},
    };
    for (const Hint& h : hints) {
        // Horizontal against the width, vertical against the height.
        const auto entries = framelineEntries(
            HeaderBuilder(0xFF).u16(2336 + 40, h.extent).u16(2336 + 44, h.line)
                .u16(2336 + 42, h.extent).u16(2336 + 46, h.line).header());
        EXPECT_EQ(valueOf(entries, "Frame Line 2A H Hint"), h.text) << h.line << "/" << h.extent;
        EXPECT_EQ(valueOf(entries, "Frame Line 2A V Hint"), h.text) << h.line << "/" << h.extent;
    }
}

TEST(FrameLine, DebugHexPerRectangleField) {
    const KelmrawHeader header = HeaderBuilder(0xFF).u16(2384 + 40, 0x0780).u32(2384, 1).header();
    const auto entries = framelineEntries(header, true);
    ASSERT_EQ(entries.size(), 52u);
    for (const MetaDataEntry& e : entries)
        EXPECT_EQ(e.attributes.size(), 1u) << e.name;
    // Width 0x0780 is stored little-endian, so its Hex shows the bytes as "80.07".
    EXPECT_EQ(hexOf(entries, "Frame Line 2B Width"), "80.07");
    EXPECT_EQ(hexOf(entries, "Frame Line 2B Type"), "01.00.00.00");
    // A 32-byte field prints as two hex digits per byte joined by dots: 32 × 3 − 1 = 95
    // characters.
    EXPECT_EQ(hexOf(entries, "Frame Line 2B Name").size(), 32u * 3 - 1);
    EXPECT_EQ(hexOf(entries, "Frame Line 2B H Hint"), "FF.FF");
    EXPECT_EQ(hexOf(entries, "Frame Line File 1").size(), 32u * 3 - 1);

    // Without debug the same header has no attributes.
    for (const MetaDataEntry& e : framelineEntries(header, false))
        EXPECT_TRUE(e.attributes.empty());
}

TEST(FrameLine, RectHexSkipsEntriesTheGroupLacks) {
    const KelmrawHeader header = HeaderBuilder(0x00).header();
    // The rectangle reads 48 header bytes from 2192, all zero in this header.
    const FramelineRectangle rect(header.raw(2192, 48).data(), 48);
    MetaDataTheme group;
    group.entries.push_back(MetaDataEntry("Frame Line 1A Top", "0", "", "", {}));
    group.entries.push_back(MetaDataEntry("Other", "0", "", "", {}));
    // Only entries named with the prefix and a rectangle field get a Hex attribute; "Other" is
    // left untouched.
    addFramelineRectHex("Frame Line 1A", rect, group);
    EXPECT_EQ(group.entries[0].attributes, (MetaDataAttributes{{"Hex", "00.00"}}));
    EXPECT_TRUE(group.entries[1].attributes.empty());
}

TEST(NoiseReduction, Entries) {
    const std::vector<EntryRow> unset = {
        {"Valid NoiseReductionInformation", "--", "bytes"},
        {"Noise Reduction Version", "--", ""},
        {"Noise Reduction Mode", "OFF", ""},
        {"Noise Reduction Strength", "--", ""},
        {"Noise Reduction Applied", "OFF", ""},
    };
    EXPECT_EQ(entryRows(build<NoiseReductionInformation>(addNoiseReductionInformationEntries,
                                                         HeaderBuilder(0xFF).header())),
              unset);

    struct Case {
        uint32_t mode, applied;
        const char* modeText;
        const char* appliedText;
    };
    const Case cases[] = {{0, 0, "OFF", "OFF"}, {1, 1, "KNR-1", "NORMAL"}, {2, 2, "?", "STRONG"},
                          {1, 3, "KNR-1", "MANUAL"}, {1, 4, "KNR-1", "?"}};
    for (const Case& c : cases) {
        const auto entries = build<NoiseReductionInformation>(
            addNoiseReductionInformationEntries,
            HeaderBuilder(0xFF).u32(2520, c.mode).u32(2528, c.applied).f32(2524, 0.5f).header(), true);
        // Mode 2 and applied 4 have no names and read "?".
        EXPECT_EQ(valueOf(entries, "Noise Reduction Mode"), c.modeText) << c.mode;
        EXPECT_EQ(valueOf(entries, "Noise Reduction Applied"), c.appliedText) << c.applied;
        EXPECT_EQ(valueOf(entries, "Noise Reduction Strength"), "0.500000");
        EXPECT_EQ(hexOf(entries, "Noise Reduction Strength"), "00.00.00.3F");
    }
}

TEST(LensConverter, Entries) {
    const std::vector<EntryRow> unset = {
        {"Valid LensConverterInformation", "--", "bytes"},
        {"Converter Model", "--", ""},
        {"Converter Serial Number", "--", ""},
        {"Physical Length", "--", ""},
        {"Light Loss Factor", "--", ""},
        {"Focal Length Multiplier", "--", ""},
    };
    auto converter = [](const KelmrawHeader& h, bool debug = false) {
        return build<LensConverterInformation>(addLensConverterInformationEntries, h, debug);
    };
    EXPECT_EQ(entryRows(converter(HeaderBuilder(0xFF).header())), unset);

    const KelmrawHeader header = HeaderBuilder(0xFF)
                                     .u32(2568, 144).fill(2572, 64, 0x00)
                                     .fill(2636, 64, 0x00).u8(2640, 'x')
                                     .u32(2700, 120).u32(2704, 1500).u32(2708, 1400).header();
    const auto entries = converter(header, true);
    EXPECT_EQ(entryValues(entries),
              (std::vector<std::string>{"144", "--", "", "120", "1.500", "1.400"}));
    EXPECT_EQ(hexOf(entries, "Converter Model").size(), 64u * 3 - 1);
    // 1500 is 0x05DC, shown little-endian as "DC.05.00.00".
    EXPECT_EQ(hexOf(entries, "Light Loss Factor"), "DC.05.00.00");
}

TEST(FrameLine, SharedFormatters) {
    EXPECT_EQ(formatScaledUnsigned(1500, "%.3f", 0.001f), "1.500");
    // 0xFFFFFFFF is the unset value and reads "--".
    EXPECT_EQ(formatScaledUnsigned(0xFFFFFFFF, "%.3f", 0.001f), "--");
    // 0xFFFFFFFE has no exact float form, and the nearest float is 2^32.
    EXPECT_EQ(formatScaledUnsigned(0xFFFFFFFE, "%.0f", 1.0f), "4294967296");  // through float
    const uint8_t unset[4] = {0, 0xFF, 0, 0};
    const uint8_t leadingNul[4] = {0, 'a', 0, 0};
    const uint8_t full[4] = {'a', 'b', 'c', 'd'};
    // All-zero bytes after a leading NUL, with 0xFF among them, give the default text; a non-zero
    // byte such as 'a' after the leading NUL gives "".
    EXPECT_EQ(formatTextOrDefault(unset, 4, "none"), "none");
    EXPECT_EQ(formatTextOrDefault(leadingNul, 4, "none"), "");
    EXPECT_EQ(formatTextOrDefault(full, 4, "none"), "abcd");
}

}  // namespace frame_line_test
}  // namespace
