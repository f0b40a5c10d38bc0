/*
 * Tests how the lens data section becomes 36 entries: all unset, fully filled, iris entries that
 * depend on the lens model being set, the linear iris in the global locale, the value formatters
 * and debug hex. A randomised test drives refreshLensDataInformationEntries frame by frame and
 * requires the refreshed rows to match rows built afresh each frame. Another test requires refresh
 * to refuse a list containing a row from another section, changing nothing. Entries are built
 * through lensEntries from a HeaderBuilder header.
 */
#include "rawheader/lens_data.h"

#include "rawheader/section_common.h"
#include "rawheader/section_refresh.h"
#include "rawheader/tests/entry_rows.h"
#include "testing/header_builder.h"
#include "testing/locale_guard.h"
#include "testing/support/tools.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>

namespace {
namespace lens_data_test {

using fixtures::HeaderBuilder;

const std::vector<std::string> kNames = {
    "Valid LensDataInformation", "Lens Model",          "Lens Serial Number",
    "Lens Distance Unit",        "Lens Focus Distance", "Lens Focal Length",
    "Lens Iris",                 "RawEncoderFocus RawWqn", "RawEncoderFocus RawMotor",
    "RawEncoderFocal RawWqn",    "RawEncoderFocal RawMotor", "RawEncoderIris RawWqn",
    "RawEncoderIris RawMotor",   "EncoderLimFocusWqnMin", "EncoderLimFocusWqnMax",
    "EncoderLimFocusMotorMin",   "EncoderLimFocusMotorMax", "EncoderLimFocalWqnMin",
    "EncoderLimFocalWqnMax",     "EncoderLimFocalMotorMin", "EncoderLimFocalMotorMax",
    "EncoderLimIrisWqnMin",      "EncoderLimIrisWqnMax", "EncoderLimIrisMotorMin",
    "EncoderLimIrisMotorMax",    "Wqn Lag Type",        "Wqn Lag Value",
    "RawEncoderLagType",         "RawEncoderLagValue",  "Lens Linear Iris",
    "ND Filter Type",            "ND Filter Density",   "UV Filter",
    "IR Filter",                 "IR BlackFilter",      "EF Lens IS active"};

// The lens entries also depend on a CameraDeviceInformation view of the same header, so both views
// are taken from one header.
std::vector<MetaDataEntry> lensEntries(const KelmrawHeader& header, bool debug = false) {
    std::vector<MetaDataEntry> entries;
    addLensDataInformationEntries(LensDataInformation(header), entries, CameraDeviceInformation(header),
                                  debug);
    return entries;
}

// When unset, Lens Focus Distance has "--" as its unit: the unit comes from the distance unit
// field, as FilledSection shows.
TEST(LensData, UnsetSectionGivesDashesEverywhere) {
    const auto entries = lensEntries(HeaderBuilder(0xFF).header());
    EXPECT_EQ(entryNames(entries), kNames);
    EXPECT_EQ(entryValues(entries), std::vector<std::string>(36, "--"));
    for (const MetaDataEntry& e : entries) {
        const char* unit = e.name == "Valid LensDataInformation" ? "bytes"
                           : e.name == "Lens Focal Length"       ? "mm"
                           : e.name == "Lens Focus Distance"     ? "--"
                                                                 : "";
        EXPECT_EQ(e.unit, unit) << e.name;
        EXPECT_TRUE(e.attributes.empty()) << e.name;
    }
}

TEST(LensData, FilledSection) {
    HeaderBuilder b(0xFF);
    // Worked values: focus 1500 gives 1.500, focal 50000 gives 50.000, and iris 5300 gives "4.0 +
    // 3/10" with linear iris 5300. ND type 2 with density 600 gives "ND 0.6 Rev A" and 0.6. Byte
    // 990 = 255 gives "--". The yes/no words 0, 1 and 2 give no, yes and "--", yet 2 at 992 gives
    // yes for EF Lens IS active.
    b.u32(880, 200).u32(884, 1).u32(888, 1500).u32(892, 50000).u32(896, 4711).s32(900, 5300)
        .u16(904, 2).u16(906, 600).u32(908, 0).u32(912, 1).u32(916, 2)
        .text(920, 32, "Prime 50").u8(988, 1).u8(989, 3).u8(990, 255).u8(991, 0).u32(992, 2);
    for (uint16_t i = 0; i < 6; ++i)
        b.u16(952 + 2 * i, static_cast<uint16_t>(10 + i));
    // Limits as they lie: WQN focus, focal, iris min/max, then the motor's.
    for (uint16_t i = 0; i < 12; ++i)
        b.u16(964 + 2 * i, static_cast<uint16_t>(100 + i));
    const std::vector<std::string> expected = {
        "200", "Prime 50", "4711", "Meter", "1.500", "50.000", "4.0 + 3/10",
        "10", "11", "12", "13", "14", "15",
        "100", "101", "106", "107", "102", "103", "108", "109", "104", "105", "110", "111",
        "1", "3", "--", "0", "5300", "ND 0.6 Rev A", "0.6", "no", "yes", "--", "yes"};
    const auto entries = lensEntries(b.header());
    EXPECT_EQ(entryValues(entries), expected);
    EXPECT_EQ(entries[4].unit, "Meter");
    // The distance unit word at 884 also sets the focus distance's unit: 1 gives Meter and 0 gives
    // Inch.
    EXPECT_EQ(lensEntries(b.u32(884, 0).header())[4].unit, "Inch");
}

// When the lens model is all zero bytes, or the literal text "--", the model, iris and linear iris
// entries are all "--", whatever the iris value. With a model set, -1 still gives "--", and -2
// gives Iris Closed with the linear iris shown unsigned.
TEST(LensData, IrisNeedsALensModel) {
    struct Case {
        std::string model;  // empty: 32 zero bytes
        int32_t iris;
        std::string modelText, irisText, linearText;
    };
    const std::string full32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    const Case cases[] = {
        {"", 5000, "--", "--", "--"},
        {full32, 5000, full32, "4.0", "5000"},
        {"Zoom", -2, "Zoom", "Iris Closed", "4294967294"},
        {"Zoom", -1, "Zoom", "--", "--"},
        {"--", 5000, "--", "--", "--"},
    };
    for (const Case& c : cases) {
        HeaderBuilder b(0xFF);
        b.fill(920, 32, 0x00).s32(900, c.iris);
        if (!c.model.empty())
            b.text(920, 32, c.model);
        const auto entries = lensEntries(b.header());
        EXPECT_EQ(valueOf(entries, "Lens Model"), c.modelText) << c.model;
        EXPECT_EQ(valueOf(entries, "Lens Iris"), c.irisText) << c.model << " " << c.iris;
        EXPECT_EQ(valueOf(entries, "Lens Linear Iris"), c.linearText) << c.model << " " << c.iris;
    }
}

// The linear iris uses the global locale's digit grouping: in the decimal-comma locale, 4294967294
// gets dots as thousands separators. The guard restores the previous global locale when it goes
// out of scope, and the test is skipped if that locale is not installed.
TEST(LensData, LinearIrisFollowsTheGlobalLocale) {
    const KelmrawHeader header = HeaderBuilder(0xFF).text(920, 32, "Zoom").s32(900, -2).header();
    fixtures::GlobalLocaleGuard guard;
    ASSERT_TRUE(guard.use("C"));
    EXPECT_EQ(valueOf(lensEntries(header), "Lens Linear Iris"), "4294967294");
    if (!guard.use(fixtures::kDecimalCommaLocale))
        FERRULE_SKIP_MISSING(fixtures::kDecimalCommaLocale << " is not installed (scripts/install-deps adds it)");
    const auto entries = lensEntries(header);
    EXPECT_EQ(valueOf(entries, "Lens Linear Iris"), "4.294.967.294");
}

// The values from 17949 to -1200 mark the accepted range: 17949 is printed, 17999 and -1200 are
// out of bounds, and so are INT_MAX and INT_MIN. The codes -1, -2 and -3 are special, and 4950 is
// shown the same as 5000.
TEST(LensData, IrisValue) {
    const std::pair<int32_t, const char*> cases[] = {
        {5000, "4.0"},
        {4950, "4.0"},
        {5300, "4.0 + 3/10"},
        {17949, "256.0 + 9/10"},
        {17999, "aperture 17999 out of bounds"},
        {-1, "--"},
        {-2, "Iris Closed"},
        {-3, "Iris Near Close"},
        {-50, "0.7"},
        {-500, "0.7 + -4/10"},
        {-1200, "aperture -1200 out of bounds"},
        {1400, "1.0 + 4/10"},
        {1950, "1.4"},
        {INT_MAX, "aperture 2147483647 out of bounds"},
        {INT_MIN, "aperture -2147483648 out of bounds"},
    };
    for (const auto& [iris, text] : cases)
        EXPECT_EQ(formatIrisValue(iris), text) << iris;
}

TEST(LensData, ValueFormatters) {
    struct Focus {
        uint32_t focus, focal;
        const char* text;
    };
    // Focus distance depends on focal length: 0 is 0.000 only when the focal length is unset, and
    // "--" otherwise. An unset focus distance is INF when the focal length is set and "--" when it
    // is not. 0xFFFFFFFE in thousandths is 4294967.294.
    const Focus focus[] = {
        {0, 0xFFFFFFFF, "0.000"}, {0, 50000, "--"},        {0xFFFFFFFF, 0xFFFFFFFF, "--"},
        {0xFFFFFFFF, 50000, "INF"}, {1500, 0xFFFFFFFF, "1.500"}, {0xFFFFFFFE, 1, "4294967.294"},
    };
    for (const Focus& f : focus)
        EXPECT_EQ(formatFocusDistance(f.focus, f.focal), f.text) << f.focus << " " << f.focal;

    EXPECT_EQ(formatThousandths(0xFFFFFFFF), "--");
    EXPECT_EQ(formatThousandths(50), "0.050");
    // Only 0 gives Inch: any other value except the all-ones marker gives Meter.
    EXPECT_EQ(formatDistanceUnit(0), "Inch");
    EXPECT_EQ(formatDistanceUnit(1), "Meter");
    EXPECT_EQ(formatDistanceUnit(2), "Meter");
    EXPECT_EQ(formatDistanceUnit(0xFFFFFFFF), "--");
    EXPECT_EQ(formatUnsignedByte(255), "--");
    EXPECT_EQ(formatUnsignedByte(3), "3");
    EXPECT_EQ(formatUnsignedShort(0xFFFF), "--");
    EXPECT_EQ(formatUnsignedShort(0xFFFE), "65534");

    const std::pair<uint16_t, const char*> ndTypes[] = {
        {0, "No Filter"},    {1, "ND 1.4 Rev A"}, {2, "ND 0.6 Rev A"},
        {3, "ND 1.2 Rev A"}, {4, "ND 2.1 Rev A"}, {5, "ND 1.8 Rev A"},
        {7, "Unknown ND Filter Type 7"}, {0xFFFE, "Unknown ND Filter Type 65534"}, {0xFFFF, "--"}};
    for (const auto& [type, text] : ndTypes)
        EXPECT_EQ(formatNdFilterType(type), text) << type;
    // The density is blanked when the ND type is 0 (No Filter) or the density is 0xFFFF, but an
    // unset type 0xFFFF still shows the density: 2100 gives 2.1.
    EXPECT_EQ(formatNdFilterDensity(0, 600), "--");
    EXPECT_EQ(formatNdFilterDensity(2, 600), "0.6");
    EXPECT_EQ(formatNdFilterDensity(2, 0xFFFF), "--");
    EXPECT_EQ(formatNdFilterDensity(0xFFFF, 2100), "2.1");

    const std::pair<uint32_t, const char*> yesNo[] = {{0, "no"}, {1, "yes"}, {2, "--"}, {0xFFFFFFFF, "--"}};
    for (const auto& [v, text] : yesNo)
        EXPECT_EQ(formatYesNoStrict(v), text) << v;
}

TEST(LensData, DebugHexShowsEachRawField) {
    const KelmrawHeader header = HeaderBuilder(0xFF)
                                     .text(920, 32, "Zoom").s32(900, 5000).u32(888, 1500)
                                     .u16(966, 0x1234).u8(989, 7).header();
    const auto entries = lensEntries(header, true);
    for (const MetaDataEntry& e : entries)
        EXPECT_EQ(e.attributes.size(), 1u) << e.name;
    EXPECT_EQ(hexOf(entries, "Lens Iris"), "88.13.00.00");
    EXPECT_EQ(hexOf(entries, "Lens Linear Iris"), "88.13.00.00");
    EXPECT_EQ(hexOf(entries, "Lens Focus Distance"), "DC.05.00.00");
    EXPECT_EQ(hexOf(entries, "EncoderLimFocusWqnMax"), "34.12");
    EXPECT_EQ(hexOf(entries, "Wqn Lag Value"), "07");
    EXPECT_EQ(hexOf(entries, "Lens Model").size(), 32u * 3 - 1);
}

// Random lens sections, each field unset, zero, small or anything; the model set or unset.
void randomLensSection(std::mt19937& random, HeaderBuilder& b) {
    // Picks, with equal odds, the unset marker, zero, a small value below 20000 or any 32-bit
    // value.
    auto word = [&]() -> uint32_t {
        switch (random() % 4) {
        case 0: return 0xFFFFFFFFu;
        case 1: return 0;
        case 2: return random() % 20000;
        default: return static_cast<uint32_t>(random());
        }
    };
    // Writes whole words across the section, so the 16-bit and 8-bit fields get random halves and
    // bytes of these words.
    for (std::size_t at = kLensDataOffset; at < kLensDataOffset + kLensDataLength; at += 4)
        b.u32(at, word());
    // A model is set in one frame out of three, replacing the random bytes, so that iris entries
    // appear with and without a model.
    if (random() % 3 == 0)
        b.text(kLensModelOffset, kLensModelWidth, random() % 2 ? "Prime 50" : "Zoom");
    // ND types 0 to 6 cover every named type and one unknown type.
    if (random() % 3 == 0)
        b.u16(kLensNdFilterTypeOffset, static_cast<uint16_t>(random() % 7));
}

// Changes a few fields of the section, as a following frame does (a focus pull moves focus,
// iris and encoders; now and then the model, unit, focal length or ND filter change too).
void changeLensFields(std::mt19937& random, HeaderBuilder& b) {
    // Each frame changes 1 to 4 fields, chosen among eight kinds of change.
    const std::size_t changes = 1 + random() % 4;
    for (std::size_t i = 0; i < changes; ++i) {
        switch (random() % 8) {
        case 0: b.u32(kLensFocusDistanceOffset, random() % 3 ? static_cast<uint32_t>(random() % 90000) : 0xFFFFFFFFu); break;
        // Iris values start at -3, so the special codes -3 to -1 and values past the upper bound
        // of 17999 also occur.
        case 1: b.s32(kLensIrisOffset, static_cast<int32_t>(random() % 24000) - 3); break;
        case 2: b.u16(kLensRawEncoderOffset + 2 * (random() % 6), static_cast<uint16_t>(random())); break;
        case 3: b.u32(kLensFocalLengthOffset, random() % 2 ? 35000u : 0xFFFFFFFFu); break;
        case 4: b.u32(kLensDistanceUnitOffset, random() % 3 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(random() % 2)); break;
        // An empty model zeroes the field, which blanks the iris entries, so a refresh must also
        // update rows whose own field did not change.
        case 5: b.text(kLensModelOffset, kLensModelWidth, random() % 2 ? "Prime 50" : ""); break;
        case 6: b.u16(kLensNdFilterTypeOffset, static_cast<uint16_t>(random() % 3)).u16(kLensNdFilterDensityOffset, 600); break;
        default: b.u8(kLensWqnLagTypeOffset + random() % 4, static_cast<uint8_t>(random())); break;
        }
    }
}

// The entries refreshed in place frame after frame equal the entries built afresh from each
// frame, with the same rows left out at build time and removed by name afterwards.
TEST(LensData, RefreshedEntriesEqualEntriesBuiltAnew) {
    // Fixed seeds make every run repeat the same frames, and SCOPED_TRACE reports the failing
    // seed.
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // omitted rows are left out while building, through EntryOmissions. removed rows are
        // erased by name afterwards, so the refreshed list lacks rows in both ways.
        std::set<std::string, std::less<>> omitted, removed;
        for (const std::string& name : kNames) {
            if (random() % 6 == 0) omitted.insert(name);
            if (random() % 8 == 0) removed.insert(name);
        }
        const EntryOmissions omissions(false, omitted, {});
        auto build = [&](const KelmrawHeader& header) {
            std::vector<MetaDataEntry> entries;
            {
                // The scope makes the omissions apply only while the entries are built, and ends
                // before the rows are removed by name.
                const EntryOmissionScope scope(&omissions);
                entries = lensEntries(header);
            }
            std::erase_if(entries, [&](const MetaDataEntry& e) { return removed.contains(e.name); });
            return entries;
        };
        HeaderBuilder b(0xFF);
        randomLensSection(random, b);
        KelmrawHeader before = b.header();
        std::vector<MetaDataEntry> kept = build(before);
        // One FieldEntryRefresh is reused across all 20 frames of a seed.
        FieldEntryRefresh refresh;
        for (int frame = 0; frame < 20; ++frame) {
            changeLensFields(random, b);
            // Refresh turns the rows built from before into rows for the new frame, and must
            // succeed every frame.
            ASSERT_TRUE(refreshLensDataInformationEntries(LensDataInformation(before), LensDataInformation(b.header()),
                                                          kept, refresh));
            ASSERT_EQ(entryRows(kept), entryRows(build(b.header()))) << "frame " << frame;
            // Each frame's header becomes the next frame's before, so every refresh compares two
            // consecutive frames.
            before = b.header();
        }
    }
}

// Inserting the foreign Camera Pan row at position 3 must make refresh return false. The entries
// must then be left as they were and no refresh planned.
TEST(LensData, RefreshRefusesEntriesOfAnotherSection) {
    std::vector<MetaDataEntry> entries = lensEntries(HeaderBuilder(0xFF).header());
    entries.insert(entries.begin() + 3, MetaDataEntry("Camera Pan", "--", "", "", {}));
    const std::vector<MetaDataEntry> unchanged = entries;
    FieldEntryRefresh refresh;
    const KelmrawHeader after = HeaderBuilder(0xFF).u32(kLensFocusDistanceOffset, 1200).header();
    EXPECT_FALSE(refreshLensDataInformationEntries(LensDataInformation(HeaderBuilder(0xFF).header()),
                                                   LensDataInformation(after), entries, refresh));
    EXPECT_EQ(entryRows(entries), entryRows(unchanged));
    EXPECT_FALSE(refresh.planned());
}

}  // namespace lens_data_test
}  // namespace
