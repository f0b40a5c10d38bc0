/*
 * Tests the VFX section's entries: the eleven rows of an unset section, the values of a filled
 * one, the optional twelfth "Partner Camera ID" row, the standalone formatters, the debug hex
 * attributes, and that addVfxPositionEntries yields exactly the matching subset. The last test
 * drives refreshVfxInformationEntries through random frame sequences with random omissions and
 * removals. It checks that each in-place refresh equals a fresh build, and that a refusal happens
 * only where the partner entry appears or vanishes.
 */
#include "rawheader/vfx.h"

#include "rawheader/section_common.h"
#include "rawheader/section_refresh.h"
#include "rawheader/tests/entry_rows.h"
#include "testing/header_builder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {
namespace vfx_test {

using fixtures::HeaderBuilder;

// Wraps the header in a VfxInformation and returns only what this section appends.
std::vector<MetaDataEntry> vfxEntries(const KelmrawHeader& header, bool debug = false) {
    std::vector<MetaDataEntry> entries;
    addVfxInformationEntries(VfxInformation(header), entries, debug);
    return entries;
}

TEST(Vfx, UnsetSectionGivesElevenDashes) {
    const std::vector<EntryRow> expected = {
        {"Valid VfxInformation", "--", "bytes"},
        {"GPS Latitude", "--", ""},
        {"GPS Longitude", "--", ""},
        {"Camera X", "--", "m"},
        {"Camera Y", "--", "m"},
        {"Camera Z", "--", "m"},
        {"Camera Pan", "--", "degrees"},
        {"Camera Tilt", "--", "degrees"},
        {"Camera Roll", "--", "degrees"},
        {"Master Slave Setup Info", "--", ""},
        {"3D Eye Info", "--", ""},
    };
    // No field is written, so every value is "--"; the eye word is not 1 or 2, so no partner row
    // follows.
    const auto entries = vfxEntries(HeaderBuilder(0xFF).header());
    EXPECT_EQ(entryRows(entries), expected);
    for (const MetaDataEntry& e : entries)
        EXPECT_TRUE(e.attributes.empty() && e.override.empty()) << e.name;
}

TEST(Vfx, FilledSection) {
    // Traced by offset: 1084 = 1 gives "N"; 481234567 / 1e7 = 48.1234567; 1092 = 0 gives "W";
    // camera X 1500 mm is 1.500; Z at 1108 is unwritten and shows "--"; pan 0x0000FFFF keeps
    // 0xFFFF = -1 tenth, so -0.100; tilt 0x00010064 keeps 100 tenths, so 10.000; roll 0xFF9C is
    // -100 tenths, so -10.000; eye 2 with partner 7 adds the twelfth value.
    const KelmrawHeader header = HeaderBuilder(0xFF)
                                     .u32(1080, 184)
                                     .u32(1084, 1).u32(1088, 481234567)
                                     .u32(1092, 0).u32(1096, 115000000)
                                     .u32(1100, 1500).u32(1104, 0)
                                     .u32(1112, 0x0000FFFF).u32(1116, 0x00010064).u32(1120, 0xFF9C)
                                     .u32(1124, 1).u32(1128, 2).u32(1132, 7)
                                     .header();
    const std::vector<std::string> expected = {
        "184", "48.12345670 N", "11.50000000 W", "1.500", "0.000", "--", "-0.100", "10.000",
        "-10.000", "master", "right eye", "7"};
    const auto entries = vfxEntries(header);
    EXPECT_EQ(entryValues(entries), expected);
    EXPECT_EQ(entries.back().name, "Partner Camera ID");
}

TEST(Vfx, PositionEntriesAreThoseOfTheWholeSection) {
    // Pan 0xFFFFFF9C is not all ones, so its low half is formatted as -100 tenths; the unset
    // header covers the "--" path.
    const KelmrawHeader filled = HeaderBuilder(0xFF)
                                     .u32(1080, 184)
                                     .u32(1084, 0).u32(1088, 481234567)
                                     .u32(1092, 1).u32(1096, 115000000)
                                     .u32(1112, 0xFFFFFF9C)
                                     .header();
    // Both headers in both debug modes, so the hex attributes must match as well.
    for (const KelmrawHeader& header : {filled, HeaderBuilder(0xFF).header()}) {
        for (const bool debug : {false, true}) {
            std::vector<MetaDataEntry> expected;
            for (const MetaDataEntry& e : vfxEntries(header, debug))
                if (e.name == "GPS Latitude" || e.name == "GPS Longitude" || e.name == "Camera Pan")
                    expected.push_back(e);
            std::vector<MetaDataEntry> position;
            addVfxPositionEntries(VfxInformation(header), position, debug);
            EXPECT_EQ(position, expected) << "debug " << debug;
        }
    }
}

TEST(Vfx, PartnerCameraOnlyForLeftOrRightEyeWithSetId) {
    struct Case {
        uint32_t eye;
        uint32_t partner;
        bool twelfth;
    };
    // Partner 0 counts as set, while an all-ones partner or any eye code other than 1 or 2 drops
    // the row.
    const Case cases[] = {
        {1, 7, true},           {2, 0, true},  {0, 7, false}, {3, 7, false},
        {2, 0xFFFFFFFF, false}, {4, 7, false}, {0xFFFFFFFF, 7, false},
    };
    for (const Case& c : cases) {
        const auto entries = vfxEntries(HeaderBuilder(0xFF).u32(1128, c.eye).u32(1132, c.partner).header());
        EXPECT_EQ(entries.size(), c.twelfth ? 12u : 11u) << c.eye << " " << c.partner;
        // The test expects valueOf to give "<absent>" for a name that has no entry.
        EXPECT_EQ(valueOf(entries, "Partner Camera ID"),
                  c.twelfth ? std::to_string(c.partner) : "<absent>");
    }
}

TEST(Vfx, Formatters) {
    auto gps = [](uint32_t hemisphere, uint32_t value, bool latitude) {
        uint8_t b[8];
        platform::storeLE32(b, hemisphere);
        platform::storeLE32(b + 4, value);
        return latitude ? formatGpsLatitude(b) : formatGpsLongitude(b);
    };
    EXPECT_EQ(gps(1, 481234567, true), "48.12345670 N");
    // All-zero words are a set value: southern hemisphere, zero degrees.
    EXPECT_EQ(gps(0, 0, true), "0.00000000 S");
    EXPECT_EQ(gps(0xFFFFFFFF, 0xFFFFFFFF, true), "--");
    EXPECT_EQ(gps(2, 5, true), "0.00000050 ??");
    EXPECT_EQ(gps(0xFFFFFFFF, 115000000, false), "11.50000000 ??");
    // The coordinate is unsigned: 4294967295 / 1e7 = 429.4967295.
    EXPECT_EQ(gps(1, 0xFFFFFFFF, false), "429.49672950 E");

    EXPECT_EQ(formatCameraPosition(1500, false), "1.500");
    EXPECT_EQ(formatCameraPosition(1500, true), "1.500 m");
    EXPECT_EQ(formatCameraPosition(0xFFFFFFFF, true), "--");
    // 0xFFF6 as int16 is -10 tenths, so -1.000.
    EXPECT_EQ(formatTenthsOfDegree(0x0000FFF6, false), "-1.000");
    EXPECT_EQ(formatTenthsOfDegree(0x0000FFF6, true), "-1.000 degrees");
    // The high half is ignored, so only 0x0064 = 100 tenths counts; yet a whole word of all ones
    // still means unset.
    EXPECT_EQ(formatTenthsOfDegree(0xFFFF0064, false), "10.000");
    EXPECT_EQ(formatTenthsOfDegree(0xFFFFFFFF, false), "--");

    const std::pair<int32_t, const char*> masterSlave[] = {
        {-1, "--"}, {0, "independent"}, {1, "master"}, {2, "slave"}, {3, "unknown"}, {-2, "unknown"}};
    for (const auto& [v, text] : masterSlave)
        EXPECT_EQ(formatMasterSlave(v), text) << v;
    const std::pair<int32_t, const char*> eyes[] = {
        {-1, "--"}, {0, "single"}, {1, "left eye"}, {2, "right eye"}, {3, "multi"}, {4, "unknown"}};
    for (const auto& [v, text] : eyes)
        EXPECT_EQ(formatEye(v), text) << v;
}

TEST(Vfx, DebugHex) {
    // Latitude is left unset; longitude has hemisphere 1 and coordinate 0x01020304; camera X is
    // 1500; a left eye with partner 9 makes the partner row exist for its hex.
    const auto entries = vfxEntries(HeaderBuilder(0xFF).u32(1092, 1).u32(1096, 0x01020304)
                                        .u32(1100, 1500).u32(1128, 1).u32(1132, 9).header(), true);
    EXPECT_EQ(valueOf(entries, "GPS Latitude"), "--");
    // The hex is present even though the value is "--"; each label is followed by one 32-bit word,
    // least significant byte first.
    EXPECT_EQ(hexOf(entries, "GPS Latitude"), "North: FF.FF.FF.FF Latitude: FF.FF.FF.FF");
    EXPECT_EQ(hexOf(entries, "GPS Longitude"), "East: 01.00.00.00 Longitude: 04.03.02.01");
    EXPECT_EQ(hexOf(entries, "Camera X"), "DC.05.00.00");
    EXPECT_EQ(hexOf(entries, "Valid VfxInformation"), "FF.FF.FF.FF");
    EXPECT_EQ(hexOf(entries, "Partner Camera ID"), "09.00.00.00");
    for (const MetaDataEntry& e : entries)
        EXPECT_EQ(e.attributes.size(), 1u) << e.name;
}

// The entries refreshed in place frame after frame equal the entries built afresh from each
// frame, with the same rows left out at build time and removed by name afterwards; where the
// partner entry comes or goes the refresh refuses and the theme is built anew.
TEST(Vfx, RefreshedEntriesEqualEntriesBuiltAnew) {
    // All twelve names are listed, so random omissions and removals can hit the partner row too.
    const std::vector<std::string> names = {"Valid VfxInformation", "GPS Latitude", "GPS Longitude", "Camera X",
                                            "Camera Y", "Camera Z", "Camera Pan", "Camera Tilt", "Camera Roll",
                                            "Master Slave Setup Info", "3D Eye Info", "Partner Camera ID"};
    int refused = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Omitted names are left out during the build under the EntryOmissionScope, and removed
        // names are erased afterwards, so the refresh must handle both kinds of gap.
        std::set<std::string, std::less<>> omitted, removed;
        for (const std::string& name : names) {
            if (random() % 6 == 0) omitted.insert(name);
            if (random() % 8 == 0) removed.insert(name);
        }
        const EntryOmissions omissions(false, omitted, {});
        auto build = [&](const KelmrawHeader& header) {
            std::vector<MetaDataEntry> entries;
            {
                const EntryOmissionScope scope(&omissions);
                entries = vfxEntries(header);
            }
            std::erase_if(entries, [&](const MetaDataEntry& e) { return removed.contains(e.name); });
            return entries;
        };
        // Biased toward all ones and small codes 0 to 3, so eye values 1 and 2 and unset partners
        // come up often enough to toggle the partner row.
        auto word = [&]() -> uint32_t {
            switch (random() % 4) {
            case 0: return 0xFFFFFFFFu;
            case 1: return static_cast<uint32_t>(random() % 4);
            case 2: return static_cast<uint32_t>(random() % 4000);
            default: return static_cast<uint32_t>(random());
            }
        };
        HeaderBuilder b(0xFF);
        for (std::size_t at = kVfxOffset; at < kVfxOffset + kVfxLength; at += 4)
            b.u32(at, word());
        KelmrawHeader before = b.header();
        std::vector<MetaDataEntry> kept = build(before);
        FieldEntryRefresh refresh;
        for (int frame = 0; frame < 20; ++frame) {
            const std::size_t changes = 1 + random() % 3;
            for (std::size_t i = 0; i < changes; ++i)
                b.u32(kVfxOffset + 4 * (random() % (kVfxLength / 4)), word());
            const std::vector<MetaDataEntry> fresh = build(b.header());
            // Refreshes in place the entries kept from the previous frame, using the old and the
            // new section.
            if (refreshVfxInformationEntries(VfxInformation(before), VfxInformation(b.header()), kept, refresh)) {
                ASSERT_EQ(entryRows(kept), entryRows(fresh)) << "frame " << frame;
            } else {
                ++refused;
                // Only where the partner entry comes or goes.
                ASSERT_NE(vfxEntries(before).size(), vfxEntries(b.header()).size()) << "frame " << frame;
                // After a refusal the entries are replaced and the plan dropped, so the next
                // refresh plans against the new list.
                kept = fresh;
                refresh.forget();
            }
            before = b.header();
        }
    }
    // Guards that the random frames reach the refusal path at least once.
    EXPECT_GT(refused, 0);
}

}  // namespace vfx_test
}  // namespace
