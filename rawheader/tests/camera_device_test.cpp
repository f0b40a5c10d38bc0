/*
 * Tests the camera device section's entries against headers made by HeaderBuilder. The builder
 * starts from all 0xFF bytes, which read as unset, and writes single fields at absolute offsets.
 * Covered are the full entry list and its order, the formatting of each field, UMID and UUID
 * layout, debug hex attributes, and timecode records both alone and on a theme. Also covered are
 * camera type lookup by model name with its stderr and sink output, variant and helper formatters,
 * and locale-dependent stream formatting.
 */
#include "rawheader/camera_device.h"

#include "foundation/diagnostics.h"
#include "rawheader/header_timecode.h"
#include "rawheader/section_common.h"
#include "rawheader/tests/entry_lookup.h"
#include "testing/header_builder.h"
#include "testing/locale_guard.h"
#include "testing/support/tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using fixtures::HeaderBuilder;

// The eight timecode records in header order; each gives five entries named base plus suffix.
const char* const kTimecodeBases[] = {
    "Master TC",        "Ext LTC",      "Ext VITC",     "Free Run Time of Day TC",
    "Free Run User TC", "Edge Code TC", "Clip Code TC", "Rec Run TC",
};

// Starts from an empty vector so indexes in the result match report positions.
std::vector<MetaDataEntry> build(const KelmrawHeader& header, bool debug = false) {
    std::vector<MetaDataEntry> entries;
    addCameraDeviceInformationEntries(CameraDeviceInformation(header), entries, debug);
    return entries;
}

// With every byte 0xFF, every field is unset, yet each entry still appears.
TEST(CameraDevice, AllOnesGivesEveryEntryInReportOrder) {
    std::vector<std::string> names = {
        "Valid CameraDeviceInformation", "Camera Revision", "Camera Family", "Camera Type ID",
        "Camera Serial Number", "Camera ID", "Camera Index", "Camera SUP Version",
        "Camera SUP Name", "Camera Model", "Camera Product", "Camera SubProduct",
        "System Image Creation Date", "System Image Creation Time", "System Image Timezone Offset",
        "System Image Timezone DST", "Exposure Time", "Shutter Angle", "Mirror Shutter Running",
        "Sensor FPS", "Project FPS"};
    // 8 records times 5 suffixes gives 40 names, which joins the 21 above and the 7 below for 68.
    for (const char* base : kTimecodeBases)
        for (const char* suffix : {"", " Drop Frame", " Time Base", " Frame Count", " User Info"})
            names.push_back(std::string(base) + suffix);
    for (const char* n : {"Storage Media Serial Number", "SMPTE UMID", "Recorder Type", "Vari",
                          "Exposure Phase", "Subsecond Frame Count", "UUID"})
        names.push_back(n);
    ASSERT_EQ(names.size(), 68u);

    // A pre-existing entry checks that the builder appends rather than replacing the vector, hence
    // 69 entries.
    std::vector<MetaDataEntry> entries = {MetaDataEntry("Before", "x", "", "", {})};
    addCameraDeviceInformationEntries(CameraDeviceInformation(HeaderBuilder(0xFF).header()), entries,
                                      false);
    ASSERT_EQ(entries.size(), 69u);
    EXPECT_EQ(entries[0].name, "Before");
    for (size_t i = 0; i < names.size(); ++i) {
        const MetaDataEntry& e = entries[i + 1];
        EXPECT_EQ(e.name, names[i]);
        // Unset fields show "--"; only these two entries map the all-ones value to text of their
        // own.
        std::string expected = e.name == "Mirror Shutter Running" ? "N/A"
                               : e.name == "Vari"                 ? "Valid Image"
                                                                  : "--";
        EXPECT_EQ(e.value, expected) << e.name;
        EXPECT_TRUE(e.attributes.empty()) << e.name;
        EXPECT_TRUE(e.override.empty()) << e.name;
        // Index 0 is the validity entry, whose unit is bytes.
        std::string unit = i == 0                          ? "bytes"
                           : e.name == "Shutter Angle"     ? "degrees"
                           : e.name == "Exposure Phase"    ? "pct. frame duration"
                                                           : "";
        EXPECT_EQ(e.unit, unit) << e.name;
    }
}

TEST(CameraDevice, FieldValues) {
    // Each case writes one field, or a few that depend on each other, over an all-0xFF header.
    // Camera ID 0x41424344 is shown as four ASCII characters, "ABCD". Dates and times are read as
    // BCD nibbles, so 0x20190523 gives "2019/05/23". A timezone whose top byte is 0x80 takes a
    // minus sign, and a top byte of 0x01 gives "?". Exposure time 20833 is divided by 1000 into
    // "20.833 ms". Timecode records are 16 bytes apart from 424, so the last record, Rec Run TC,
    // starts at 424 + 7 * 16 = 536, and its time base word is at +8.
    const FieldValueCase cases[] = {
        {[](HeaderBuilder& b) { b.u32(352, 528); }, "Valid CameraDeviceInformation", "528"},
        {[](HeaderBuilder& b) { b.text(668, 8, "TARVO"); }, "Camera Family", "TARVO"},
        {[](HeaderBuilder& b) { b.u32(356, 4); }, "Camera Type ID", "TARVO DUVO"},
        {[](HeaderBuilder& b) { b.u32(356, 6); }, "Camera Type ID", "Unknown"},
        {[](HeaderBuilder& b) { b.u32(356, 0); }, "Camera Type ID", "Unknown"},
        {[](HeaderBuilder& b) { b.u32(372, 0x41424344); }, "Camera ID", "ABCD"},
        {[](HeaderBuilder& b) { b.u32(372, 0); }, "Camera ID", "????"},
        {[](HeaderBuilder& b) { b.u32(376, 0x41); }, "Camera Index", "A"},
        {[](HeaderBuilder& b) { b.u32(376, 0x61); }, "Camera Index", "0x61"},
        {[](HeaderBuilder& b) { b.u32(364, 12345); }, "Camera SUP Version", "12345"},
        {[](HeaderBuilder& b) { b.text(736, 24, "SUP_6.2"); }, "Camera SUP Name", "SUP_6.2"},
        {[](HeaderBuilder& b) { b.text(760, 20, "TARVO 48"); }, "Camera Model", "TARVO 48"},
        {[](HeaderBuilder& b) { b.fill(760, 20, 0).u8(765, 'x'); }, "Camera Model", ""},
        {[](HeaderBuilder& b) { b.u16(780, 4); }, "Camera Product", "Ostrel"},
        {[](HeaderBuilder& b) { b.u16(780, 7); }, "Camera Product", ""},
        {[](HeaderBuilder& b) { b.u16(780, 1).u16(782, 0); }, "Camera SubProduct", ""},
        {[](HeaderBuilder& b) { b.u16(780, 1).u16(782, 5); }, "Camera SubProduct", " Kest Orn JV"},
        {[](HeaderBuilder& b) { b.u16(780, 6).u16(782, 0x44).text(736, 24, "SUP_1"); },
         "Camera SubProduct", " JV PJU"},
        {[](HeaderBuilder& b) { b.u16(780, 6).u16(782, 0x44).text(736, 24, "SUP"); },
         "Camera SubProduct", " ?"},
        {[](HeaderBuilder& b) { b.u16(782, 5); }, "Camera SubProduct", ""},
        {[](HeaderBuilder& b) { b.u32(380, 0x20050101); }, "System Image Creation Date", "2005/01/01"},
        {[](HeaderBuilder& b) { b.u32(380, 0x20190523); }, "System Image Creation Date", "2019/05/23"},
        {[](HeaderBuilder& b) { b.u32(384, 0x14053312); }, "System Image Creation Time", "14:05:33"},
        {[](HeaderBuilder& b) { b.u32(388, 0x80000130); }, "System Image Timezone Offset", "UTC-01:30"},
        {[](HeaderBuilder& b) { b.u32(388, 0x00000200); }, "System Image Timezone Offset", "UTC+02:00"},
        {[](HeaderBuilder& b) { b.u32(388, 0x01000200); }, "System Image Timezone Offset", "UTC?02:00"},
        {[](HeaderBuilder& b) { b.u32(392, 0x0100); }, "System Image Timezone DST", "+01:00"},
        {[](HeaderBuilder& b) { b.u32(396, 20833); }, "Exposure Time", "20.833 ms"},
        {[](HeaderBuilder& b) { b.u32(396, 20000); }, "Exposure Time", "20.000 ms"},
        {[](HeaderBuilder& b) { b.u32(400, 172800); }, "Shutter Angle", "172.800"},
        {[](HeaderBuilder& b) { b.u16(780, 4).u32(708, 1); }, "Mirror Shutter Running", "Yes"},
        {[](HeaderBuilder& b) { b.u16(780, 4).u32(708, 2); }, "Mirror Shutter Running", "No"},
        {[](HeaderBuilder& b) { b.u16(780, 2).u32(708, 1); }, "Mirror Shutter Running", "N/A"},
        {[](HeaderBuilder& b) { b.u32(416, 23976); }, "Sensor FPS", "23.976"},
        {[](HeaderBuilder& b) { b.u32(420, 25000); }, "Project FPS", "25.000"},
        {[](HeaderBuilder& b) { b.u32(424, 0x10000000); }, "Master TC", "10:00:00:00"},
        {[](HeaderBuilder& b) { b.u32(424, 0x10000000); }, "Master TC Drop Frame", "yes"},
        {[](HeaderBuilder& b) { b.u32(536 + 8, 0x01005DC0); }, "Rec Run TC Time Base", "24.000"},
        {[](HeaderBuilder& b) { b.text(584, 32, "MEDIA123"); }, "Storage Media Serial Number",
         "MEDIA123"},
        {[](HeaderBuilder& b) { b.u64(616, 0x0000001234ABCDEFull); }, "Storage Media Serial Number",
         "1234abcdef"},
        {[](HeaderBuilder& b) { b.u32(616, 0); }, "Storage Media Serial Number", "ffffffff00000000"},
        {[](HeaderBuilder& b) { b.text(676, 32, "Onboard"); }, "Recorder Type", "Onboard"},
        {[](HeaderBuilder& b) { b.u32(708, 0); }, "Vari", "Valid Image"},
        {[](HeaderBuilder& b) { b.f32(712, 0.25f); }, "Exposure Phase", "25.000000"},
        {[](HeaderBuilder& b) { b.f32(712, 0.5f); }, "Exposure Phase", "50.000000"},
        {[](HeaderBuilder& b) { b.u32(716, 3); }, "Subsecond Frame Count", "3"},
    };
    // Each case gets a fresh builder, so one case's writes never reach another.
    for (const FieldValueCase& c : cases) {
        HeaderBuilder b(0xFF);
        c.set(b);
        auto entries = build(b.header());
        ASSERT_EQ(entries.size(), 68u);
        EXPECT_EQ(entryNamed(entries, c.entry).value, c.value) << c.entry;
    }
}

TEST(CameraDevice, UmidAndUuidLayout) {
    // The UMID holds bytes 0 to 31 with byte 12 set to 0xFF, which is shown as "--" at that place
    // in the dashed layout.
    std::vector<uint8_t> umid(32);
    for (size_t i = 0; i < umid.size(); ++i)
        umid[i] = static_cast<uint8_t>(i);
    umid[12] = 0xFF;
    // The UUID holds bytes A0 to AF, which print in 8-4-4-4-12 groups; the hex attribute lists
    // them dot-separated.
    std::vector<uint8_t> uuid(16);
    for (size_t i = 0; i < uuid.size(); ++i)
        uuid[i] = static_cast<uint8_t>(0xA0 + i);
    auto entries = build(HeaderBuilder(0xFF).bytes(636, umid).bytes(720, uuid).header(), true);
    EXPECT_EQ(entryNamed(entries, "SMPTE UMID").value,
              "000102030405060708090A0B----0D0E0F-101112131415161718191A1B1C1D1E1F");
    EXPECT_EQ(entryNamed(entries, "UUID").value, "A0A1A2A3-A4A5-A6A7-A8A9-AAABACADAEAF");
    EXPECT_EQ(hexOf(entryNamed(entries, "UUID")),
              "A0.A1.A2.A3.A4.A5.A6.A7.A8.A9.AA.AB.AC.AD.AE.AF");
    // A UUID of all 0xFF bytes collapses to a single "--".
    EXPECT_EQ(formatUuid(std::vector<uint8_t>(16, 0xFF).data()), "--");
    // Every byte value, as two upper-case hex digits, next to an unset byte.
    for (int b = 0; b < 0xFF; ++b) {
        std::vector<uint8_t> bytes(16, static_cast<uint8_t>(b));
        bytes[1] = 0xFF;
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", b);
        const std::string h = hex;
        std::string expected;
        for (std::size_t i = 0; i < 16; ++i)
            expected += (i == 1 ? "--" : h) + (i == 3 || i == 5 || i == 7 || i == 9 ? "-" : "");
        EXPECT_EQ(formatUuid(bytes.data()), expected);
    }
}

TEST(CameraDevice, DebugHexAttributes) {
    // Sets a spread of fields so the hex of text, u16, u32, u64, float and timecode fields can
    // each be checked. 448 is Ext LTC's time base word, 440 + 8.
    auto header = HeaderBuilder(0xFF)
                      .u32(352, 528)
                      .text(668, 8, "TARVO")
                      .u16(780, 4)
                      .u32(384, 0x14053312)
                      .u64(616, 0x0000000200000001ull)
                      .u32(708, 1)
                      .f32(712, 0.5f)
                      .u32(440, 0x01020304)
                      .u32(448, 0x81005DC0)
                      .header();
    auto entries = build(header, true);
    ASSERT_EQ(entries.size(), 68u);
    struct HexCase {
        const char* entry;
        const char* hex;
    };
    const HexCase cases[] = {
        {"Valid CameraDeviceInformation", "10.02.00.00"},
        {"Camera Family", "54.41.52.56.4F.00.00.00"},
        {"Camera Product", "04.00"},
        {"Camera SubProduct", "FF.FF"},
        {"System Image Creation Time", "12.33.05.14"},
        {"Mirror Shutter Running", "01.00.00.00"},
        {"Vari", "01.00.00.00"},
        {"Exposure Phase", "00.00.00.3F"},
        {"Storage Media Serial Number", "01.00.00.00 02.00.00.00"},
        {"Camera SUP Name", "FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF.FF"},
        {"Ext LTC", "04.03.02.01"},
        {"Ext LTC Drop Frame", "01.00.00.00"},
        {"Ext LTC Time Base", "C0.5D.00.01"},
        {"Ext LTC Frame Count", "FF.FF.FF.FF"},
        // Unset records still get their hex here.
        {"Master TC", "FF.FF.FF.FF"},
        {"Master TC Drop Frame", "01.00.00.00"},
        {"Master TC Time Base", "FF.FF.FF.7F"},
    };
    for (const HexCase& c : cases)
        EXPECT_EQ(hexOf(entryNamed(entries, c.entry)), c.hex) << c.entry;
    // In debug mode every one of the 68 entries carries exactly one attribute.
    for (const MetaDataEntry& e : entries)
        EXPECT_EQ(e.attributes.size(), 1u) << e.name;
    // Debug shows all four BCD bytes of the time, where FieldValues expects only three.
    EXPECT_EQ(entryNamed(entries, "System Image Creation Time").value, "14:05:33:12");
    EXPECT_EQ(entryNamed(entries, "Ext LTC").value, "01:02:03:04");
    EXPECT_EQ(entryNamed(entries, "Ext LTC Drop Frame").value, "yes");
    EXPECT_EQ(entryNamed(entries, "Ext LTC Time Base").value, "24.000");
    EXPECT_EQ(entryNamed(entries, "Ext LTC Frame Count").value, "--");
    EXPECT_EQ(entryNamed(entries, "Ext LTC User Info").value, "--");
}

TEST(CameraDevice, TimecodeEntries) {
    struct Case {
        HeaderTimecode record;
        std::vector<std::string> values;
    };
    // Records list timecode, frame count, time base and user info, in that order. Drop frame comes
    // from the time base word, so each of the five values is formatted on its own, and an unset
    // timecode word leaves the others shown.
    const Case cases[] = {
        {{}, {"--", "--", "--", "--", "--"}},
        {{0xFFFFFFFF, 12, 25000, 0x01A200FF}, {"--", "no", "25.000", "12", "01:A2:00:FF"}},
        {{0x10000000, 0, 0x80000000 | 0x1005DC0, 0}, {"10:00:00:00", "yes", "24.000", "0", "00:00:00:00"}},
        {{0x23595929, 5, 0x7FFFFFFF, 0xFFFFFFFF}, {"23:59:59:29", "no", "--", "5", "--"}},
        {{0x00000001, 5, 0xFFFFFFFF, 1}, {"00:00:00:01", "yes", "--", "5", "00:00:00:01"}},
        {{0xFFFFFFFF, 0xFFFFFFFF, 0x2002EE0, 0xFFFFFFFF}, {"--", "no", "16789.217", "--", "--"}},
    };
    const char* suffixes[] = {"", " Drop Frame", " Time Base", " Frame Count", " User Info"};
    for (const Case& c : cases) {
        std::vector<MetaDataEntry> entries;
        addTimecodeEntries("TC", c.record, entries, true);
        ASSERT_EQ(entries.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(entries[i].name, std::string("TC") + suffixes[i]);
            EXPECT_EQ(entries[i].value, c.values[i]) << entries[i].name;
            // Even with debug on, only a record that isSet() gets hex attributes.
            EXPECT_EQ(entries[i].attributes.size(), c.record.isSet() ? 1u : 0u);
        }
    }
}

TEST(CameraDevice, TimecodeHexAttributesOnATheme) {
    MetaDataTheme theme;
    // The first entry already has "Hex", the second lacks it, and the third does not belong to the
    // record.
    theme.entries = {MetaDataEntry("Sound TC", "--", "", "", {{"Hex", "kept"}}),
                     MetaDataEntry("Sound TC Time Base", "--", "", "", {}),
                     MetaDataEntry("Other", "--", "", "", {})};
    // An existing Hex is left alone, a missing one is added to the record's entries, and other
    // names are untouched.
    addTimecodeHexAttributes("Sound TC", HeaderTimecode{}, theme);
    ASSERT_EQ(theme.entries.size(), 3u);
    EXPECT_EQ(hexOf(theme.entries[0]), "kept");
    EXPECT_EQ(hexOf(theme.entries[1]), "FF.FF.FF.7F");
    EXPECT_TRUE(theme.entries[2].attributes.empty());
}

TEST(CameraDevice, CameraTypeFromModelName) {
    // Names must match exactly, including case and the double space in the fourth name.
    const std::pair<const char*, uint32_t> known[] = {
        {"Q47", 1},          {"KELM TARVO", 2},    {"Tarvo Kest Orn PJV", 2}, {"Tarvo48  JV", 3},
        {"KELM TARVO Duvo", 4}, {"KELM MELDA", 5}, {"Tarvo QZ Kest Y", 8},    {"KELM TARVO Duvo QZ", 9},
    };
    for (const auto& [name, id] : known) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(cameraTypeFromModelName(name), id) << name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // Unknown names, including near misses and the empty string, give 255 and one stderr line
    // each.
    for (const char* name : {"TARVO ", "Tarvo48 JV", "tarvo", ""}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(cameraTypeFromModelName(name), 255u) << name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("unhandled camera type ") + name + "\n");
    }
    // A thread with a diagnostic sink (a GUI run) gets the same line as a warning.
    std::vector<std::pair<int32_t, std::string>> sunk;
    {
        // With a sink installed, only the unknown name reaches it, at level 3, and stderr still
        // gets the line; the known name adds nothing to either.
        const foundation::ScopedDiagnosticSink sink(
            [&](int32_t level, const std::string& text) { sunk.emplace_back(level, text); });
        testing::internal::CaptureStderr();
        EXPECT_EQ(cameraTypeFromModelName("KELM MELDA"), 5u);
        EXPECT_EQ(cameraTypeFromModelName("tarvo"), 255u);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "unhandled camera type tarvo\n");
    }
    EXPECT_EQ(sunk, (std::vector<std::pair<int32_t, std::string>>{{3, "unhandled camera type tarvo\n"}}));
}

TEST(CameraDevice, VariantsAndNames) {
    struct Case {
        uint16_t subProduct, product;
        const char* supName;
        const char* text;
    };
    // The variant text depends on both the sub-product bits and the product. For product 6 it also
    // depends on the SUP name: "X_2ABC" yields text, "X_A" yields nothing, and "X_" or no name
    // yields " ?".
    const Case cases[] = {
        {0x7F, 1, nullptr, " Kest Orn YB JV JU Tirnavelle PJV Y"},
        {0xFF80, 3, nullptr, ""},
        {0x7F, 6, "X_2ABC", " UVRA Tirnavelle PJV Y"},
        {0x7F, 6, "X_A", ""},
        {0x7F, 6, "X_", " ?"},
        {0x7F, 6, nullptr, " ?"},
        {0x03, 7, nullptr, " Kest Y"},
        {0x7F, 8, nullptr, " Kest Y"},
        {0x01, 0, nullptr, ""},
        {0x01, 9, nullptr, ""},
    };
    for (const Case& c : cases) {
        // The SUP name is passed as a 24-byte zero-padded buffer, or as null when the case has
        // none.
        std::vector<uint8_t> sup(24, 0);
        if (c.supName)
            std::memcpy(sup.data(), c.supName, std::strlen(c.supName));
        EXPECT_EQ(formatCameraVariant(c.subProduct, c.product, c.supName ? sup.data() : nullptr), c.text)
            << c.subProduct << "/" << c.product;
    }
    // With '_' in the last byte there is nothing after it, so the digit is 0. With '_' at byte 22,
    // the next byte is '_', so the result is '_' - '0', which is not a digit.
    std::vector<uint8_t> full(24, 'A');
    full[23] = '_';
    EXPECT_EQ(supNameVariantDigit(full.data()), 0);
    full[22] = '_';
    EXPECT_EQ(supNameVariantDigit(full.data()), '_' - '0');

    EXPECT_EQ(formatCameraFamily(9), "TARVO DUVO QZ");
    EXPECT_EQ(formatCameraFamily(10), "Unknown");
    EXPECT_EQ(formatCameraModelSuffix(8), "QZ");
    EXPECT_EQ(formatCameraModelSuffix(9), "");
    EXPECT_EQ(formatCameraIndex(27), "0x1b");
    EXPECT_EQ(formatCameraIndex(0xFFFFFFFF), "--");
    // Bytes are taken high to low: 0x7F is kept, 0x20 is a space, 0x80 becomes '?', and 0x41 is
    // 'A'.
    EXPECT_EQ(fourCcToText(0x7F208041), "\x7F ?A");
    EXPECT_EQ(formatShutterAngle(180000, true), "180.000 degrees");
    // formatBcdTime agrees with bcdTimecodeToText even on non-BCD nibbles. For example, each 0xFF
    // byte gives 15 * 10 + 15 = 165.
    for (uint32_t v : {0u, 0x14053312u, 0x23595929u, 0x9A0F0A99u, 0xFFFFFFFFu})
        EXPECT_EQ(formatBcdTime(v), bcdTimecodeToText(v)) << std::hex << v;
    EXPECT_EQ(formatBcdTime(0xFFFFFFFF), "165:165:165:165");
}

TEST(CameraDevice, StreamFormattedValuesFollowTheLocale) {
    // The SUP version is stream-formatted and picks up the global locale, while the date keeps its
    // fixed form.
    auto header = HeaderBuilder(0xFF).u32(364, 1234567).u32(380, 0x20190523).header();
    auto classic = build(header);
    EXPECT_EQ(entryNamed(classic, "Camera SUP Version").value, "1234567");
    // The guard restores the global locale when the test ends, and the test is skipped if the
    // comma locale is absent.
    fixtures::GlobalLocaleGuard guard;
    if (!guard.use(fixtures::kDecimalCommaLocale))
        FERRULE_SKIP_MISSING(fixtures::kDecimalCommaLocale << " is not installed (scripts/install-deps adds it)");
    auto comma = build(header);
    EXPECT_EQ(entryNamed(comma, "Camera SUP Version").value, "1.234.567");
    EXPECT_EQ(entryNamed(comma, "System Image Creation Date").value, "2019/05/23");
}

}  // namespace
