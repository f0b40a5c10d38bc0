/*
 * Tests the per-frame metadata updates of the QuickTime reader: each starts from a theme built
 * from a first header, applies a frame's KVMD atom and a later header, and checks which entries
 * change and how. The melda and debug flags, and whether the atom holds a record, choose among
 * cases. Small helpers build a loaded atom, bare entries and named themes, and look entries up by
 * name. Later tests check three things: the updates only touch entries that
 * rewrittenByFrameUpdates names, a CameraDeviceUpdate reused across calls matches a fresh update,
 * and updateThemeEntries merges entries by name.
 */
#include "quicktime/qt_dynamic_entries.h"

#include "rawheader/camera_device.h"
#include "rawheader/lens_data.h"
#include "rawheader/tests/entry_rows.h"
#include "rawheader/vfx.h"
#include "testing/header_builder.h"
#include "testing/kvmd_atom_builder.h"

#include <gtest/gtest.h>

namespace {
namespace qt_dynamic_entries_test {

using fixtures::HeaderBuilder;
using fixtures::KvmdAtomBuilder;

// Records a non-fatal test failure when the bytes don't load, and returns the atom either way, so
// a bad builder shows up in the caller's expectations too.
KvmdAtom loaded(const KvmdAtomBuilder& builder) {
    KvmdAtom atom;
    EXPECT_TRUE(atom.load(builder.bytes()));
    return atom;
}

// The third constructor argument is always left empty, so tests only spell out name, value, unit
// and attributes.
MetaDataEntry entry(const std::string& name, const std::string& value, const std::string& unit = "",
                    MetaDataAttributes attributes = {}) {
    return MetaDataEntry(name, value, "", unit, std::move(attributes));
}

MetaDataTheme themeOf(std::string name, std::vector<MetaDataEntry> entries) {
    MetaDataTheme theme;
    theme.name = std::move(name);
    theme.entries = std::move(entries);
    return theme;
}

// A missing name yields a static placeholder named and valued "<absent>" instead of a null
// pointer, so an expectation on a missing entry fails on its value rather than crashing.
const MetaDataEntry& find(const MetaDataTheme& theme, const std::string& name) {
    static const MetaDataEntry missing("<absent>", "<absent>", "", "", {});
    const MetaDataEntry* e = theme.findEntry(name);
    return e ? *e : missing;
}

// ---- White balance --------------------------------------------------------------------------

TEST(QtDynamicEntries, WhiteBalanceOnlyForMeldaWithARecord) {
    // R and B carry a unit and a Hex attribute so the changed case can show the update replaces
    // them with bare entries; "Other" sits between them to show it is left as it was.
    const MetaDataTheme before = themeOf("Image Content Information",
                                         {entry("WB Factor R", "1.0", "x", {{"Hex", "00"}}),
                                          entry("Other", "o"), entry("WB Factor B", "2.0", "x")});
    // The floats at offsets 244 and 248 give the R and B factors that the changed case expects.
    const KvmdAtom atom = loaded(KvmdAtomBuilder().floatWord(244, 1.5f).floatWord(248, -0.25f));
    struct Case {
        bool melda;
        bool present;
        bool changed;
    };
    // Only melda together with a loaded record changes anything; melda without a record, or a
    // record without melda, leaves the theme equal to before.
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        MetaDataTheme theme = before;
        // A default-constructed atom gives the no-record case.
        addWhiteBalanceFactorEntries(c.present ? atom : KvmdAtom(), theme, c.melda, true);
        if (!c.changed) {
            EXPECT_EQ(theme, before);
            continue;
        }
        // Factors print with five decimals and a sign slot, so 1.5 gives " 1.50000" and -0.25
        // gives "-0.25000"; the old unit and Hex go even though debug is on.
        EXPECT_EQ(theme.entries[0], entry("WB Factor R", " 1.50000"));
        EXPECT_EQ(theme.entries[1], before.entries[1]);
        EXPECT_EQ(theme.entries[2], entry("WB Factor B", "-0.25000"));
    }

    // With debug off and no B entry in the target, R is still rewritten and nothing is added for
    // B, so the size stays 1.
    MetaDataTheme lacking = themeOf("Image Content Information", {entry("WB Factor R", "1.0")});
    addWhiteBalanceFactorEntries(atom, lacking, true, false);
    ASSERT_EQ(lacking.entries.size(), 1u);
    EXPECT_EQ(lacking.entries[0].value, " 1.50000");
}

// ---- Camera device --------------------------------------------------------------------------

KelmrawHeader cameraDeviceHeader(uint32_t exposure, uint32_t time, uint32_t masterTc) {
    // Only the exposure, creation time and master timecode words vary between calls, so two
    // headers built here differ only in those fields.
    return HeaderBuilder(0xFF)
        .u32(396, exposure).u32(400, 172800).u32(380, 0x20240307).u32(384, time)
        .u32(424, masterTc).u32(428, 10).u32(432, 24000).u32(436, 0)
        .u32(456, 0x01000000).u32(460, 1).u32(464, 25000).u32(468, 0)
        .header();
}

// Builds the theme a fresh read of the header would give, which the update tests start from and
// compare against.
MetaDataTheme cameraDeviceTheme(const KelmrawHeader& header, bool debug) {
    MetaDataTheme theme;
    theme.name = "Camera Device Information";
    addCameraDeviceInformationEntries(CameraDeviceInformation(header), theme.entries, debug);
    return theme;
}

TEST(QtDynamicEntries, CameraDeviceOutsideMeldaRefreshesTimingAndTimecodes) {
    const KelmrawHeader first = cameraDeviceHeader(20000, 0x10203000, 0x10000000);
    const KelmrawHeader later = cameraDeviceHeader(20833, 0x10203012, 0x10000001);
    MetaDataTheme theme = cameraDeviceTheme(first, false);
    const std::size_t count = theme.entries.size();
    // Outside melda the update rewrites timing and timecodes from the later header in place; the
    // count check shows nothing is appended.
    addUpdatedCameraDeviceEntries(KvmdAtom(), theme, CameraDeviceInformation(later), false, false);
    EXPECT_EQ(theme.entries.size(), count);
    // Exposure word 20833 shows as "20.833 ms"; with debug off the creation time word 0x10203012
    // shows as "10:20:30", its last field dropped, and master word 0x10000001 as "10:00:00:01".
    EXPECT_EQ(find(theme, "Exposure Time").value, "20.833 ms");
    EXPECT_EQ(find(theme, "System Image Creation Time").value, "10:20:30");
    EXPECT_EQ(find(theme, "System Image Creation Date").value, "2024/03/07");
    EXPECT_EQ(find(theme, "Shutter Angle").unit, "degrees");
    EXPECT_EQ(find(theme, "Master TC").value, "10:00:00:01");
    // The rest of the theme is what the full builder makes of the later header.
    EXPECT_EQ(theme, cameraDeviceTheme(later, false));
}

TEST(QtDynamicEntries, CameraDeviceOfMeldaRefreshesTimecodesOnly) {
    const KelmrawHeader first = cameraDeviceHeader(20000, 0x10203000, 0x10000000);
    // The later time word differs from the first, so an unchanged "10:20:30" shows that melda
    // keeps exposure and creation time from the first header while Master TC still follows the
    // later one.
    const KelmrawHeader later = cameraDeviceHeader(20833, 0x11111111, 0x10000001);
    MetaDataTheme theme = cameraDeviceTheme(first, false);
    addUpdatedCameraDeviceEntries(KvmdAtom(), theme, CameraDeviceInformation(later), true, false);
    EXPECT_EQ(find(theme, "Exposure Time").value, "20.000 ms");
    EXPECT_EQ(find(theme, "System Image Creation Time").value, "10:20:30");
    EXPECT_EQ(find(theme, "Master TC").value, "10:00:00:01");
}

TEST(QtDynamicEntries, CameraDeviceInDebugModeKeepsFramesAndSkipsExtVitcHex) {
    const KelmrawHeader header = cameraDeviceHeader(20833, 0x10203012, 0x10000001);
    MetaDataTheme theme = cameraDeviceTheme(header, true);
    addUpdatedCameraDeviceEntries(KvmdAtom(), theme, CameraDeviceInformation(header), false, true);
    EXPECT_EQ(find(theme, "System Image Creation Time").value, "10:20:30:12");
    EXPECT_EQ(find(theme, "System Image Creation Time").attributes,
              (MetaDataAttributes{{"Hex", "12.30.20.10"}}));
    EXPECT_EQ(find(theme, "Master TC").attributes, (MetaDataAttributes{{"Hex", "01.00.00.10"}}));
    // The Ext VITC entries get no Hex attribute even in debug mode.
    for (const char* suffix : {"", " Drop Frame", " Time Base", " Frame Count", " User Info"})
        EXPECT_TRUE(find(theme, std::string("Ext VITC") + suffix).attributes.empty()) << suffix;
}

TEST(QtDynamicEntries, CameraDeviceUpdateKeptAcrossFramesMatchesAFreshOne) {
    // Frames whose timing, master record or both change, over targets that lose an entry (a
    // selection set), hold a name twice, or carry the last frame's values; the modes switch
    // on one kept update.
    const KelmrawHeader frames[] = {
        cameraDeviceHeader(20000, 0x10203000, 0x10000000), cameraDeviceHeader(20000, 0x10203000, 0x10000001),
        cameraDeviceHeader(20833, 0x10203012, 0x10000001), cameraDeviceHeader(20833, 0x10203012, 0x10000001),
        cameraDeviceHeader(20000, 0x10203012, 0xFFFFFFFF)};
    // One update object serves every mode, start theme and frame, so anything it keeps from
    // earlier calls must never make its result differ from a fresh addUpdatedCameraDeviceEntries.
    CameraDeviceUpdate kept;
    for (const bool melda : {false, true}) {
        for (const bool debug : {false, true}) {
            const MetaDataTheme full = cameraDeviceTheme(frames[0], debug);
            MetaDataTheme lacking = full;
            ASSERT_TRUE(lacking.removeEntry("Master TC Time Base"));
            MetaDataTheme doubled = full;
            doubled.entries.insert(doubled.entries.begin() + 1, find(full, "Ext LTC"));
            MetaDataTheme carried = full;
            const MetaDataTheme* starts[] = {&full, &lacking, &full, &doubled, &carried};
            for (const MetaDataTheme* start : starts) {
                for (std::size_t n = 0; n < std::size(frames); ++n) {
                    // The carried start is reassigned after each frame, so its frames build on the
                    // previous result, while the other starts reset to their own theme for every
                    // frame.
                    MetaDataTheme actual = start == &carried ? carried : *start;
                    MetaDataTheme expected = actual;
                    kept.apply(actual, CameraDeviceInformation(frames[n]), melda, debug);
                    addUpdatedCameraDeviceEntries(KvmdAtom(), expected, CameraDeviceInformation(frames[n]), melda,
                                                  debug);
                    EXPECT_EQ(actual, expected) << "melda " << melda << ", debug " << debug << ", frame " << n;
                    if (start == &carried)
                        carried = actual;
                }
            }
        }
    }
}

// ---- Lens -----------------------------------------------------------------------------------

MetaDataTheme lensTheme(const KelmrawHeader& header) {
    // Built with debug off, from one header, for the lens update tests to start from.
    MetaDataTheme theme;
    theme.name = "Lens Information";
    addLensDataInformationEntries(LensDataInformation(header), theme.entries,
                                  CameraDeviceInformation(header), false);
    return theme;
}

// Focus 1500 becomes 59.055 (1500 / 25.4) only for version texts "1" and "4.1" with distance unit
// 0; "0.9", "5.0", empty or non-numeric text, or unit 1 leave "1.500". Focus 0 shows "--" when
// focal is set but "0.000" when focal is 0xFFFFFFFF.
TEST(QtDynamicEntries, LensFocusOfOlderMeldaClipsInInches) {
    struct Case {
        uint32_t focus;
        uint32_t focal;
        std::string supVersion;
        uint32_t distanceUnit;
        std::string text;
    };
    const Case cases[] = {
        {1500, 50000, "4.1", 0, "59.055"},
        {1500, 50000, "1", 0, "59.055"},
        {1500, 50000, "5.0", 0, "1.500"},
        {1500, 50000, "0.9", 0, "1.500"},
        {1500, 50000, "4.1", 1, "1.500"},
        {1500, 50000, "", 0, "1.500"},
        {1500, 50000, "abc", 0, "1.500"},
        // Not numbers: never converted.
        {0, 50000, "4.1", 0, "--"},
        {0xFFFFFFFF, 50000, "4.1", 0, "--"},
        {0xFFFFFFFF, 0xFFFFFFFF, "4.1", 0, "--"},
        {0, 0xFFFFFFFF, "4.1", 0, "0.000"},
    };
    for (const Case& c : cases) {
        const KelmrawHeader header = HeaderBuilder(0xFF).u32(884, c.distanceUnit).header();
        MetaDataTheme theme = lensTheme(header);
        // The atom words at offsets 176 and 180 hold the focus and focal values of the record.
        const KvmdAtom atom = loaded(KvmdAtomBuilder().word(176, c.focus).word(180, c.focal));
        addLensUpdateEntries(atom, theme, LensDataInformation(header), true, c.supVersion, false);
        EXPECT_EQ(find(theme, "Lens Focus Distance").value, c.text)
            << c.focus << " " << c.focal << " '" << c.supVersion << "' " << c.distanceUnit;
    }
}

TEST(QtDynamicEntries, LensOfMeldaFromTheRecord) {
    // The header sets distance unit 1, a text field and encoder value 77, the last checked below
    // to stay untouched.
    const KelmrawHeader header = HeaderBuilder(0xFF).u32(884, 1).text(920, 32, "Zoom")
                                     .u16(952, 77).header();
    MetaDataTheme theme = lensTheme(header);
    const std::size_t count = theme.entries.size();
    // Lag word: file bytes 200..203 = A0 B0 FF FF -> type 255 (byte 203), value 255 (byte 202).
    const KvmdAtom atom = loaded(KvmdAtomBuilder().word(176, 2500).word(180, 35000).word(184, 5300)
                                     .word(200, 0xA0B0FFFF));
    // Melda with a record and debug on: entries are edited in place, keeping count and units.
    addLensUpdateEntries(atom, theme, LensDataInformation(header), true, "", true);
    EXPECT_EQ(theme.entries.size(), count);
    // Record values are in thousandths: 35000 gives "35.000" and 2500 gives "2.500".
    EXPECT_EQ(find(theme, "Lens Focal Length").value, "35.000");
    EXPECT_EQ(find(theme, "Lens Focal Length").unit, "mm");  // edits keep the unit
    EXPECT_EQ(find(theme, "Lens Focus Distance").value, "2.500");
    EXPECT_EQ(find(theme, "Lens Focus Distance").unit, "Meter");
    EXPECT_EQ(find(theme, "Lens Iris").value, "4.0 + 3/10");
    EXPECT_EQ(find(theme, "Lens Linear Iris").value, "5300");
    // Type byte 0xFF prints as the number 255, while value byte 0xFF reads as unset and prints
    // "--".
    EXPECT_EQ(find(theme, "Wqn Lag Type").value, "255");
    EXPECT_EQ(find(theme, "Wqn Lag Value").value, "--");
    EXPECT_EQ(find(theme, "Wqn Lag Type").attributes.at("Hex"), "A0");
    EXPECT_EQ(find(theme, "Wqn Lag Value").attributes.at("Hex"), "B0");
    EXPECT_EQ(find(theme, "Lens Iris").attributes.at("Hex"), "B4.14.00.00");
    // The header's encoders are not touched in this branch.
    EXPECT_EQ(find(theme, "RawEncoderFocus RawWqn").value, "77");

    // Unset record fields: "--", and the focal length gets no "Hex".
    MetaDataTheme unset = lensTheme(header);
    // An empty builder leaves every record word all ones, as the focus distance Hex "FF.FF.FF.FF"
    // shows; the focal length then gets no Hex while the focus distance does.
    addLensUpdateEntries(loaded(KvmdAtomBuilder()), unset, LensDataInformation(header), true, "", true);
    EXPECT_EQ(find(unset, "Lens Focal Length").value, "--");
    EXPECT_TRUE(find(unset, "Lens Focal Length").attributes.empty());
    EXPECT_EQ(find(unset, "Lens Focus Distance").value, "--");
    EXPECT_EQ(find(unset, "Lens Focus Distance").attributes.at("Hex"), "FF.FF.FF.FF");
    EXPECT_EQ(find(unset, "Lens Linear Iris").value, "--");
}

TEST(QtDynamicEntries, LensFromTheHeaderOutsideMeldaOrWithoutARecord) {
    const KelmrawHeader first = HeaderBuilder(0xFF).text(920, 32, "Zoom").header();
    const KelmrawHeader later = HeaderBuilder(0xFF).u32(884, 0).u32(888, 1500).u32(892, 50000)
                                    .s32(900, -2).u16(952, 100).u16(962, 0x1234).header();
    const KvmdAtom atom = loaded(KvmdAtomBuilder().word(176, 9999).word(180, 9999).word(184, 9999));
    // A record outside melda, and melda without a record, both fall back to the header, so the
    // atom's 9999 words never appear.
    for (auto [melda, record] : {std::pair{false, atom}, {true, KvmdAtom()}}) {
        MetaDataTheme theme = lensTheme(first);
        addLensUpdateEntries(record, theme, LensDataInformation(later), melda, "4.1", true);
        EXPECT_EQ(find(theme, "Lens Focal Length").value, "50.000");
        // Version "4.1" would trigger the inch conversion in the record branch, but the header
        // branch keeps 1.500.
        EXPECT_EQ(find(theme, "Lens Focus Distance").value, "1.500");  // never converted here
        EXPECT_EQ(find(theme, "Lens Linear Iris").value, "4294967294");
        EXPECT_EQ(find(theme, "Lens Iris").value, "Iris Closed");
        EXPECT_EQ(find(theme, "RawEncoderFocus RawWqn").value, "100");
        EXPECT_EQ(find(theme, "RawEncoderIris RawMotor").value, "4660");
        EXPECT_EQ(find(theme, "RawEncoderIris RawMotor").attributes.at("Hex"), "34.12.00.00");
        // The focal encoder word is never set in the later header, so it shows "--" and gets no
        // Hex.
        EXPECT_EQ(find(theme, "RawEncoderFocal RawWqn").value, "--");
        EXPECT_TRUE(find(theme, "RawEncoderFocal RawWqn").attributes.empty());
        EXPECT_EQ(find(theme, "Lens Focus Distance").attributes.at("Hex"), "DC.05.00.00");
    }
}

// The one Lens Iris entry is rewritten to "--" from an unset header and none of the other lens
// entries is appended.
TEST(QtDynamicEntries, LensUpdateAddsNoEntry) {
    MetaDataTheme theme = themeOf("Lens Information", {entry("Lens Iris", "x")});
    addLensUpdateEntries(KvmdAtom(), theme, LensDataInformation(HeaderBuilder(0xFF).header()), false, "", true);
    ASSERT_EQ(theme.entries.size(), 1u);
    EXPECT_EQ(theme.entries[0].value, "--");
}

// ---- Tilt and roll --------------------------------------------------------------------------

TEST(QtDynamicEntries, TiltAndRoll) {
    // The header's tilt word 0x0000FF9C is read as -100 and roll 0x64 as 100, in tenths, giving
    // "-10.000" and "10.000".
    const KelmrawHeader header = HeaderBuilder(0xFF).u32(1116, 0x0000FF9C).u32(1120, 0x00000064).header();
    // The record's tilt 5 gives "0.500", and its all-ones roll reads as unset, "--".
    const KvmdAtom atom = loaded(KvmdAtomBuilder().word(236, 5).word(240, 0xFFFFFFFF));
    struct Case {
        bool melda;
        bool present;
        const char* tilt;
        const char* roll;
    };
    const Case cases[] = {
        {true, true, "0.500", "--"},
        {true, false, "-10.000", "10.000"},
        {false, true, "-10.000", "10.000"},
    };
    for (const Case& c : cases) {
        MetaDataTheme theme;
        addVfxInformationEntries(VfxInformation(header), theme.entries, false);
        addCameraTiltRollEntries(c.present ? atom : KvmdAtom(), theme, VfxInformation(header), c.melda, true);
        const MetaDataEntry& tilt = find(theme, "Camera Tilt");
        const MetaDataEntry& roll = find(theme, "Camera Roll");
        EXPECT_EQ(tilt.value, c.tilt);
        EXPECT_EQ(roll.value, c.roll);
        EXPECT_EQ(tilt.unit, "");  // fresh entries lose the unit
        EXPECT_EQ(tilt.attributes.size(), 1u);
        // An unset roll gets no Hex even with debug on; a set one gets exactly one attribute.
        EXPECT_EQ(roll.attributes.size(), std::string(c.roll) == "--" ? 0u : 1u);
    }
}

// ---- Recording flags ------------------------------------------------------------------------

TEST(QtDynamicEntries, RecordingFlags) {
    struct Case {
        bool present;
        uint32_t flags;
        const char* text;
    };
    // Bit 0x20000000 adds " PREREC" and bit 0x80000000 adds " RUN", each with a leading space, and
    // the low bits are ignored; 0x5FFFFFFF has neither, so the text is empty. An all-ones word and
    // no record both give "--".
    const Case cases[] = {
        {true, 0x20000005, " PREREC"},
        {true, 0x80000005, " RUN"},
        {true, 0xA0000000, " PREREC RUN"},
        {true, 0x5FFFFFFF, ""},
        {true, 0xFFFFFFFF, "--"},
        {false, 0, "--"},
    };
    for (const Case& c : cases) {
        MetaDataTheme theme = themeOf("Time Code", {entry("Generated TC", "old", "u", {{"QTKEY", "k"}}),
                                                    entry("Recording Flags", "old", "u")});
        const KvmdAtom atom = c.present ? loaded(KvmdAtomBuilder().word(12, c.flags)) : KvmdAtom();
        // Generated TC takes the passed timecode text and drops its old unit and QTKEY attribute.
        addRecordingFlagsEntries(atom, theme, "01:02:03:04", false);
        EXPECT_EQ(theme.entries[0], entry("Generated TC", "01:02:03:04"));
        EXPECT_EQ(theme.entries[1], entry("Recording Flags", c.text)) << std::hex << c.flags;
    }
    MetaDataTheme theme = themeOf("Time Code", {entry("Recording Flags", "")});
    addRecordingFlagsEntries(loaded(KvmdAtomBuilder().word(12, 0x80000001)), theme, "x", true);
    EXPECT_EQ(theme.entries.size(), 1u);
    EXPECT_EQ(theme.entries[0].attributes, (MetaDataAttributes{{"Hex", "01.00.00.80"}}));
}

// ---- Theme merge ----------------------------------------------------------------------------

TEST(QtDynamicEntries, UpdatesRewriteOnlyTheEntriesNamedRewritable) {
    // Every entry the updates change from a first frame's themes must be one the frame
    // driver copies back before the next frame.
    const KelmrawHeader first = HeaderBuilder(0x00).header();
    // The later header changes fields that every one of the four themes reads, so each update has
    // something to rewrite.
    const KelmrawHeader later = HeaderBuilder(0x00)
                                    .u32(396, 20833).u32(400, 172800).u32(380, 0x20240307).u32(384, 0x10203012)
                                    .u32(424, 0x10000001).u32(428, 11).u32(440, 0x10000002)
                                    .u32(888, 2500).u32(892, 35000).u32(900, 5300).u32(952, 0x01020304)
                                    .u32(1112, 900).u32(1116, 100).u32(1120, 0xFFFFFF9C)
                                    .header();
    const KvmdAtom atom = loaded(KvmdAtomBuilder()
                                     .word(176, 2500).word(180, 35000).word(184, 5300).word(200, 0x0102)
                                     .word(KvmdAtom::kCameraTiltOffset, 120).word(KvmdAtom::kCameraRollOffset, 7)
                                     .floatWord(244, 1.5f).floatWord(248, 2.0f).word(KvmdAtom::kFlagsOffset, 3));
    for (const bool melda : {false, true}) {
        for (const bool debug : {false, true}) {
            MetaDataTheme vfx = themeOf("VFX Information", {});
            addVfxInformationEntries(VfxInformation(first), vfx.entries, debug);
            const MetaDataTheme before[] = {
                themeOf("Image Content Information", {entry("WB Factor R", "1"), entry("Other", "o"),
                                                      entry("WB Factor B", "2")}),
                cameraDeviceTheme(first, debug), lensTheme(first), vfx};
            MetaDataTheme after[] = {before[0], before[1], before[2], before[3]};
            addWhiteBalanceFactorEntries(atom, after[0], melda, debug);
            addUpdatedCameraDeviceEntries(atom, after[1], CameraDeviceInformation(later), melda, debug);
            addLensUpdateEntries(atom, after[2], LensDataInformation(later), melda, "4.1", debug);
            addCameraTiltRollEntries(atom, after[3], VfxInformation(later), melda, debug);
            for (std::size_t t = 0; t < std::size(before); ++t) {
                ASSERT_EQ(after[t].entries.size(), before[t].entries.size());
                std::size_t changed = 0;
                for (std::size_t e = 0; e < before[t].entries.size(); ++e) {
                    if (after[t].entries[e] == before[t].entries[e])
                        continue;
                    ++changed;
                    // Any entry an update changes must be one that rewrittenByFrameUpdates names
                    // for that theme.
                    EXPECT_TRUE(rewrittenByFrameUpdates(before[t].name, before[t].entries[e].name))
                        << before[t].name << ": " << before[t].entries[e].name << ", melda " << melda;
                }
                // Every theme must change at least once, except white balance outside melda, which
                // its update leaves alone.
                EXPECT_TRUE(changed > 0 || (t == 0 && !melda)) << before[t].name << ", melda " << melda;
            }
        }
    }
    // The answer depends on the theme name: any Time Code entry counts, while Master TC under Clip
    // Information does not.
    EXPECT_TRUE(rewrittenByFrameUpdates("Time Code", "anything"));
    EXPECT_FALSE(rewrittenByFrameUpdates("Clip Information", "Master TC"));
}

TEST(QtDynamicEntries, UpdateThemeEntries) {
    const MetaDataTheme target = themeOf("T", {entry("A", "a"), entry("B", "b"), entry("C", "c"), entry("D", "d")});
    MetaDataTheme all = themeOf("U", {entry("C", "c2", "px", {{"Hex", "01"}}), entry("A", "a2"), entry("D", "d2")});
    MetaDataTheme result = target;
    // Matching is by name whatever the order; the target keeps its own name and order and takes
    // each matched entry's value, unit and attributes whole.
    EXPECT_TRUE(updateThemeEntries(result, all));
    EXPECT_EQ(result.entries[0], entry("A", "a2"));
    EXPECT_EQ(result.entries[1], entry("B", "b"));
    EXPECT_EQ(result.entries[2], entry("C", "c2", "px", {{"Hex", "01"}}));
    EXPECT_EQ(result.entries[3], entry("D", "d2"));
    EXPECT_EQ(result.name, "T");

    MetaDataTheme oneMissing = themeOf("U", {entry("A", "a2"), entry("X", "x"), entry("D", "d2")});
    result = target;
    // X matches nothing, so the call returns false, yet A and D are still copied.
    EXPECT_FALSE(updateThemeEntries(result, oneMissing));
    EXPECT_EQ(entryValues(result.entries), (std::vector<std::string>{"a2", "b", "c", "d2"}));

    // A name the update holds twice gives its first entry; a name the target holds twice is
    // copied into each of them until as many copies were made as the update has entries.
    const MetaDataTheme twice = themeOf("T", {entry("B", "b"), entry("A", "a"), entry("B", "b'"), entry("A", "a'")});
    struct Case {
        std::vector<MetaDataEntry> update;
        bool complete;
        std::vector<std::string> values;
    };
    // The result is true once as many copies were made as the update has entries: B, A, C gives
    // three copies (B, A, then B again), so the unmatched C still yields true. An update matching
    // nothing, or an empty one, gives false.
    const Case cases[] = {
        {{entry("A", "x"), entry("A", "y")}, true, {"b", "x", "b'", "x"}},
        {{entry("B", "x")}, true, {"x", "a", "b'", "a'"}},
        {{entry("B", "x"), entry("A", "y"), entry("C", "z")}, true, {"x", "y", "x", "a'"}},
        {{entry("C", "z"), entry("E", "e"), entry("D", "d"), entry("F", "f")}, false, {"b", "a", "b'", "a'"}},
        {{}, false, {"b", "a", "b'", "a'"}},
    };
    for (const Case& c : cases) {
        result = twice;
        EXPECT_EQ(updateThemeEntries(result, themeOf("U", c.update)), c.complete);
        EXPECT_EQ(entryValues(result.entries), c.values);
    }
    // A long update, names alike in length and letters among them.
    std::vector<MetaDataEntry> many;
    // Three hundred names of equal length and similar letters come before the two A entries.
    for (int i = 0; i < 300; ++i) many.push_back(entry("n" + std::to_string(1000 + i) + "x", "v"));
    many.push_back(entry("A", "z"));
    many.push_back(entry("A", "y"));
    // Both sizes end with A "z" then A "y", so both target A entries take "z"; only two copies
    // against 20 or 302 update entries gives false.
    for (const std::size_t size : {std::size_t{20}, many.size()}) {
        std::vector<MetaDataEntry> update(many.end() - static_cast<std::ptrdiff_t>(size), many.end());
        result = twice;
        EXPECT_FALSE(updateThemeEntries(result, themeOf("U", update)));
        EXPECT_EQ(entryValues(result.entries), (std::vector<std::string>{"b", "z", "b'", "z"})) << size;
    }
}

}  // namespace qt_dynamic_entries_test
}  // namespace
