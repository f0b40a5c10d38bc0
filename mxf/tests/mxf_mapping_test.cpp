// MxfUtil::mapToEntries: static keys and record words to the frame header and its themes.
#include "mxf/mxf_util.h"
#include "mxf/tests/test_owner.h"
#include "testing/generic_mxf_file.h"
#include "testing/support/golden.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

namespace {
namespace mxf_mapping_test {

// Drives MxfUtil through its setters and parseStaticXml, then checks what mapToEntries writes for
// one frame: an ordered list of themes whose entries may carry a QTKEY tag, and a fixed-size
// KelmrawHeader filled at region offsets such as kCameraDeviceOffset and kLensDataOffset. Static
// keys go in as an XML document built from key/value pairs, and dynamic values as 32-bit words of
// a DynamicMetadataRecord, addressed by byte offset. Most tests use map(), which builds a
// throwaway reader for each frame. One test reads a whole written clip through extractFrames, and
// one checks that a reused reader maps exactly as a fresh one does.
const std::string kPrefix = "com.kelm.camera.";

// Builds the static XML from key/value pairs. A key that already starts with "com." is kept as it
// is, and any other gets kPrefix. For example "ReelName" becomes "com.kelm.camera.ReelName", while
// "com.apple.finalcutstudio.media.uuid" passes through unchanged.
std::string document(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::vector<std::pair<std::string, std::string>> full;
    for (const auto& [k, v] : keys) full.emplace_back(k.rfind("com.", 0) == 0 ? k : kPrefix + k, v);
    return fixtures::staticXmlDocument(full);
}

// Holds the results of one mapped frame. The owner lives here rather than inside map() so its
// recorded messages can still be read after the reader has gone.
struct Mapped {
    RecordingOwner owner;
    MetaData themes;
    KelmrawHeader header;
};

// Maps one frame with the given static keys (short names get the camera prefix).
std::unique_ptr<Mapped> map(const std::vector<std::pair<std::string, std::string>>& keys,
                            const DynamicMetadataRecord& record = {}, bool tags = false, bool lens = true) {
    auto out = std::make_unique<Mapped>();
    MxfUtil reader("unused", &out->owner);
    reader.setShowQuickTimeKeys(tags);
    reader.setLensDataEnabled(lens);
    reader.parseStaticXml(document(keys));
    // mapToEntries must report success even for an empty record and no keys, so every caller of
    // map() checks this too.
    EXPECT_TRUE(reader.mapToEntries(record, out->themes, out->header));
    return out;
}

// Returns the first theme with that exact name, or nullptr when there is none, so callers must
// check before dereferencing.
const MetaDataTheme* theme(const MetaData& themes, const std::string& name) {
    for (const auto& t : themes)
        if (t.name == name) return &t;
    return nullptr;
}

// Returns marker strings instead of null. A missing theme or entry then shows up as a readable
// mismatch in EXPECT_EQ rather than a crash.
std::string value(const MetaData& themes, const std::string& themeName, const std::string& entry) {
    const MetaDataTheme* t = theme(themes, themeName);
    if (t == nullptr) return "<no theme>";
    const MetaDataEntry* e = t->findEntry(entry);
    return e ? e->value : "<no entry>";
}

std::vector<std::string> themeNames(const MetaData& themes) {
    std::vector<std::string> names;
    for (const auto& t : themes) names.push_back(t.name);
    return names;
}

// With no keys and a default record, every header byte stays 0xFF, which marks a field as unset.
// The eleven themes still appear, in this fixed order.
TEST(MxfMapping, NoStaticKeysAndAllOnesRecord) {
    auto m = map({});
    KelmrawHeader allOnes;
    allOnes.fill(0xFF);
    EXPECT_TRUE(m->header == allOnes);
    EXPECT_EQ(themeNames(m->themes),
              (std::vector<std::string>{"Time Code", "Clip Information", "Camera Device Information",
                                        "Image Data Information", "Image Content Information", "Lens Information",
                                        "VFX Information", "Sound Information", "Camera Information",
                                        "Frame Line Information", "Root Information"}));
    const MetaDataTheme* imageData = theme(m->themes, "Image Data Information");
    ASSERT_NE(imageData, nullptr);
    // The codec entry is appended last and does not depend on any key.
    EXPECT_EQ(imageData->entries.back(), MetaDataEntry("Recording Codec", "KELMRAW", "", "", {}));
    // Without a version key the clip is version 1.
    EXPECT_EQ(m->owner.textsAt(1).back(), "Number of static keys: 0\nNo metadata version key. Using version 1 \n");
}

// Record words 112 and 116 are copied as they are into the first 16-byte timecode slot of the
// camera device region. ProjectFps is stored with the top bit set. For example, 25000 becomes
// 0x800061A8 at slot+8, and the same value appears in the slot seven positions on.
TEST(MxfMapping, TimeCodeThemeFirstWithMasterTc) {
    DynamicMetadataRecord record;
    record.setWord(112, 0x10203040);
    record.setWord(116, 1234);
    auto m = map({{"ProjectFps", "25000"}}, record);
    // The Time Code theme must come first and hold only a copy of the device theme's Master TC
    // entry.
    ASSERT_EQ(m->themes[0].name, "Time Code");
    ASSERT_EQ(m->themes[0].entries.size(), 1u);
    EXPECT_EQ(m->themes[0].entries[0], theme(m->themes, "Camera Device Information")->getEntry("Master TC"));
    const std::size_t slot = kCameraDeviceOffset + 72;
    EXPECT_EQ(m->header.u32(slot), 0x10203040u);
    EXPECT_EQ(m->header.u32(slot + 4), 1234u);
    EXPECT_EQ(m->header.u32(slot + 8), 25000u | 0x80000000u);
    EXPECT_EQ(m->header.u32(slot + 16 * 7 + 8), 25000u | 0x80000000u);
}

// Turning the tags on must add a QTKEY attribute to listed entries without changing any value.
// This covers the prefixed camera keys, a foreign "com." key, and lens keys.
TEST(MxfMapping, TagsOnAndOff) {
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"ReelName", "A001"}, {"com.apple.finalcutstudio.media.uuid", "0123456789ABCDEF"}, {"TempKpicBoard", "452"}};
    auto off = map(keys, {}, false);
    auto on = map(keys, {}, true);
    struct Row {
        const char* theme;
        const char* entry;
        const char* key;
    };
    const Row rows[] = {
        {"Clip Information", "Reel", "com.kelm.camera.ReelName"},
        {"Camera Device Information", "UUID", "com.apple.finalcutstudio.media.uuid"},
        {"Camera Information", "Kpic Board Temp", "com.kelm.camera.TempKpicBoard"},
        // A tag does not need its key to be present.
        {"Clip Information", "Scene", "com.kelm.camera.SceneName"},
        {"Lens Information", "EncoderLimFocusWqnMin", "com.kelm.camera.FocusAbsMin"},
    };
    for (const Row& row : rows) {
        const MetaDataEntry* tagged = theme(on->themes, row.theme)->findEntry(row.entry);
        ASSERT_NE(tagged, nullptr) << row.entry;
        // The tag names the static key the entry belongs to, even when that key was never
        // supplied, as with SceneName and FocusAbsMin.
        EXPECT_EQ(tagged->attributes.at("QTKEY"), row.key) << row.entry;
        // The value with tags on must match the value with tags off, so tagging only adds the
        // attribute.
        EXPECT_EQ(tagged->value, value(off->themes, row.theme, row.entry)) << row.entry;
    }
    EXPECT_EQ(value(on->themes, "Clip Information", "Reel"), "A001");
    EXPECT_EQ(value(on->themes, "Camera Device Information", "UUID"), "0123456789ABCDEF");
    // With tags off, no entry in any theme may carry QTKEY.
    for (const auto& t : off->themes)
        for (const auto& e : t.entries) EXPECT_EQ(e.attributes.count("QTKEY"), 0u) << e.name;
    // Only entries of the tag lists carry a tag: none in these themes.
    for (const char* untagged : {"Image Data Information", "Root Information", "Time Code"})
        for (const auto& e : theme(on->themes, untagged)->entries) EXPECT_EQ(e.attributes.count("QTKEY"), 0u) << e.name;
}

// Record words at 176, 180 … 200 hold w*0x10000 + w + 1, so word 176 is 0x00B000B1, and word 200
// is then overwritten with 0x44332211. Version 1 reads focus, focal length and iris from words
// 192, 196 and 200. Versions 2 and 3 read them from 176, 180 and 184, and split word 188
// (0x00BC00BD) into 0x00BD at +72 and 0x00BC at +74. Only version 3 copies word 200 into the lag
// field.
TEST(MxfMapping, LensRecordWordsByVersion) {
    DynamicMetadataRecord record;
    for (std::size_t w = 176; w <= 200; w += 4) record.setWord(w, static_cast<uint32_t>(w * 0x10000 + w + 1));
    record.setWord(200, 0x44332211);
    struct Row {
        const char* version;
        uint32_t focus, focal, iris;
        uint16_t focusWqn, focusMotor;
        uint32_t lag;
    };
    // An all-ones expectation means that field was left unset for that version.
    const uint32_t ones = 0xFFFFFFFF;
    const Row rows[] = {
        {"1", 0x00C000C1, 0x00C400C5, 0x44332211, 0xFFFF, 0xFFFF, ones},
        {"2", 0x00B000B1, 0x00B400B5, 0x00B800B9, 0x00BD, 0x00BC, ones},
        {"3", 0x00B000B1, 0x00B400B5, 0x00B800B9, 0x00BD, 0x00BC, 0x44332211},
    };
    for (const Row& row : rows) {
        auto m = map({{"DynamicMetadataVersion", row.version}}, record);
        const KelmrawHeader& h = m->header;
        EXPECT_EQ(h.u32(kLensDataOffset + 8), row.focus) << row.version;
        EXPECT_EQ(h.u32(kLensDataOffset + 12), row.focal) << row.version;
        EXPECT_EQ(h.u32(kLensDataOffset + 20), row.iris) << row.version;
        EXPECT_EQ(h.u16(kLensDataOffset + 72), row.focusWqn) << row.version;
        EXPECT_EQ(h.u16(kLensDataOffset + 74), row.focusMotor) << row.version;
        EXPECT_EQ(h.u32(kLensDataOffset + 108), row.lag) << row.version;
        // The lag word is stored little-endian, so 0x44332211 puts 0x11 in the type byte and 0x22
        // in the value byte.
        if (row.lag != ones) {
            EXPECT_EQ(h.u8(kLensDataOffset + 108), 0x11) << "Wqn Lag Type";
            EXPECT_EQ(h.u8(kLensDataOffset + 109), 0x22) << "Wqn Lag Value";
        }
    }
}

// Checks how text keys are rewritten into entry values. The timezone gets a "UTC" prefix, and the
// camera family is the model's first word in upper case. Mirror shutter values "1" and "0" map to
// Yes and No, and anything else to N/A. Master/slave and eye values are matched without regard to
// case, with "slave1" counted as slave and unknown eye values shown in lower case.
TEST(MxfMapping, EntryOverrides) {
    struct Row {
        std::vector<std::pair<std::string, std::string>> keys;
        const char* theme;
        const char* entry;
        std::string expected;
    };
    const char* device = "Camera Device Information";
    const Row rows[] = {
        {{{"TimeZone", "+01:00"}}, device, "System Image Timezone Offset", "UTC+01:00"},
        {{{"Dst", "summer"}}, device, "System Image Timezone DST", "summer"},
        {{{"SxsSerialNumber", "SX-77"}}, device, "Storage Media Serial Number", "SX-77"},
        {{{"SupVersion", "7.2_1"}}, device, "Camera SUP Name", "7.2_1"},
        {{{"CameraModel", "TARVO Duvo QZ"}}, device, "Camera Family", "TARVO"},
        {{{"CameraModel", "tarvo duvo"}}, device, "Camera Family", "TARVO"},
        {{{"MirrorShutterRunning", "1"}}, device, "Mirror Shutter Running", "Yes"},
        {{{"MirrorShutterRunning", "0"}}, device, "Mirror Shutter Running", "No"},
        {{{"MirrorShutterRunning", "x"}}, device, "Mirror Shutter Running", "N/A"},
        {{{"LookFileBurnedIn", "on"}}, "Image Content Information", "Look Burned In", "on"},
        {{{"ColorGammaSxS", "LogQFilm"}}, "Image Content Information", "Target Color Space", "LogQFilm"},
        {{{"MasterSlave", "off"}}, "VFX Information", "Master Slave Setup Info", "independent"},
        {{{"MasterSlave", "Master"}}, "VFX Information", "Master Slave Setup Info", "master"},
        {{{"MasterSlave", "slave1"}}, "VFX Information", "Master Slave Setup Info", "slave"},
        {{{"MasterSlave", "solo"}}, "VFX Information", "Master Slave Setup Info", "unknown"},
        {{{"EyeIndex", "Left"}}, "VFX Information", "3D Eye Info", "left eye"},
        {{{"EyeIndex", "RIGHT"}}, "VFX Information", "3D Eye Info", "right eye"},
        {{{"EyeIndex", "Centre"}}, "VFX Information", "3D Eye Info", "centre"},
    };
    for (const Row& row : rows) {
        auto m = map(row.keys);
        EXPECT_EQ(value(m->themes, row.theme, row.entry), row.expected) << row.keys[0].first << "=" << row.keys[0].second;
    }
}

// Each row gives the header bytes one static key produces, read as 2 or 4 bytes depending on
// width. Flag words are all ones for true and 0xFFFFFFFE for false or unknown input. Enum names
// must match case exactly, as the lower-case CDL mode is left unset. Unit and on/off words ignore
// case and surrounding blanks.
TEST(MxfMapping, StaticFieldConversions) {
    struct Row {
        std::string key;
        std::string value;
        std::size_t offset;  // absolute header offset
        int width;           // 2 or 4 bytes
        uint32_t expected;
    };
    const uint32_t ones = 0xFFFFFFFF;
    // Numbers are parsed from their leading digits with a C-style base prefix: " -12abc" gives
    // -12, "abc" gives 0, "0x1F" is hex and "010" is octal 8. Negative 16-bit values wrap, so "-1"
    // gives 65535. Frame line rectangles are 48 bytes each, starting at +72, in the order 1A, 1B,
    // 1C, 2A, 2B, 2C, with Type at +0, Left at +36 and VerLength at +46.
    const Row rows[] = {
        {"MirrorShutterRunning", "1", kCameraDeviceOffset + 356, 4, ones},
        {"MirrorShutterRunning", "0", kCameraDeviceOffset + 356, 4, 0xFFFFFFFE},
        {"MirrorShutterRunning", "x", kCameraDeviceOffset + 356, 4, 0xFFFFFFFE},
        {"CdlApplicationMode", "KELM_LOOK_CDL_VIDEO", kImageContentOffset + 220, 4, 2},
        {"CdlApplicationMode", "kelm_look_cdl_video", kImageContentOffset + 220, 4, ones},
        {"UnitPreference", "  metric ", kLensDataOffset + 4, 4, 1},
        {"UnitPreference", "Feet", kLensDataOffset + 4, 4, 0},
        {"UnitPreference", "yards", kLensDataOffset + 4, 4, ones},
        {"UserPixelMasking", "on", kCameraInfoOffset + 40, 4, 1},
        {"UserPixelMasking", " OFF", kCameraInfoOffset + 40, 4, 0},
        {"CameraSerialNumber", " -12abc", kCameraDeviceOffset + 16, 4, static_cast<uint32_t>(-12)},
        {"CameraSerialNumber", "abc", kCameraDeviceOffset + 16, 4, 0},
        {"CameraId", "AB", kCameraDeviceOffset + 20, 4, 0x41423F3F},
        {"CameraId", "--", kCameraDeviceOffset + 20, 4, ones},
        {"CameraIndex", "C", kCameraDeviceOffset + 24, 4, 'C'},
        {"Product", "8", kCameraDeviceOffset + 428, 2, 8},
        {"LensSerialNumber", "4711", kLensDataOffset + 16, 4, 4711},
        {"LensSerialNumber", "n/a", kLensDataOffset + 16, 4, ones},
        {"NdFilterType", "0x1F", kLensDataOffset + 24, 2, 0x1F},
        {"NdFilterDensity", "010", kLensDataOffset + 26, 2, 8},
        {"ImageOrientation", "3", kImageContentOffset + 116, 4, 3},
        {"WhiteBalanceKelvin", "5600", kImageContentOffset + 8, 4, 5600},
        {"WqnEncFocusMin", "-2", kLensDataOffset + 84, 2, 0xFFFE},
        {"ZvmEncIrisMax", "300", kLensDataOffset + 84 + 22, 2, 300},
        {"FramelineRect1A.Left", "-1", kFramelineOffset + 72 + 36, 2, 65535},
        {"FramelineRect1A.Left", "+17", kFramelineOffset + 72 + 36, 2, 17},
        {"FramelineRect2C.VerLength", "65535", kFramelineOffset + 72 + 5 * 48 + 46, 2, 65535},
        {"FramelineRect1B.Type", "2", kFramelineOffset + 72 + 48, 4, 2},
    };
    for (const Row& row : rows) {
        // Versions 2 and above use the "SUP62" lens key names.
        auto m = map({{"DynamicMetadataVersion", "2"}, {row.key, row.value}});
        // Picks the read width named in the row, because 2-byte fields sit beside other fields and
        // a 4-byte read would take in their bytes too.
        const uint32_t actual = row.width == 2 ? m->header.u16(row.offset) : m->header.u32(row.offset);
        EXPECT_EQ(actual, row.expected) << row.key << "=" << row.value;
    }
}

// Text fields are fixed-width byte arrays. The reel name is cut to its first 8 bytes, "A001_REE",
// and a short take name is padded with zero bytes. The production info keys are joined as
// "Name:value; " pairs.
TEST(MxfMapping, FloatsAndTexts) {
    auto m = map({{"WhiteBalanceTintCc", "1.5"}, {"PixelAspectRatio", "1.25"}, {"ReelName", "A001_REEL_TOO_LONG"},
                  {"ProductionInfoLocation", "Hall"}, {"ProductionInfoOperator", "Two"}, {"TakeName", "T1"}});
    EXPECT_EQ(m->header.f32(kImageContentOffset + 12), 1.0f);
    EXPECT_EQ(m->header.f32(kImageContentOffset + 112), 1.25f);
    // The eight bytes are compared as a string of exactly that length, because a cut-off field
    // need not end in a zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->header.raw(kClipOffset + 8, 8).data()), 8), "A001_REE");
    const auto take = m->header.raw(kClipOffset + 32, 8);
    EXPECT_EQ(std::vector<uint8_t>(take.begin(), take.end()), (std::vector<uint8_t>{'T', '1', 0, 0, 0, 0, 0, 0}));
    const std::string userInfo = "Location:Hall; Operator:Two; ";
    // Reading one byte past the joined text and turning it into a C string proves that a zero byte
    // ends the text exactly there.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->header.raw(kClipOffset + 168, userInfo.size() + 1).data())),
              userInfo);
}

// Runs a real three-frame clip through extractFrames. A Left value that is not a number, or is
// empty, leaves that field at 0xFFFF in every frame, while the Top value beside it is still
// written. The warning is recorded once for the clip, not once per frame.
TEST(MxfMapping, BadFrameLineNumbersStayUnsetWithOneWarningPerClip) {
    for (const char* bad : {"12px", ""}) {
        fixtures::TempDir dir;
        fixtures::GenericMxfLayout layout;
        layout.xml = document({{"FramelineRect1A.Left", bad}, {"FramelineRect1A.Top", "5"}});
        // Three frames are needed to show that the warning is not repeated for every frame mapped.
        layout.frames = fixtures::evenlySpacedFrames(1024, 1024, 3);
        fixtures::writeFile(dir.file("clip.mxf"), fixtures::buildGenericMxfFile(layout));
        RecordingOwner owner;
        MxfUtil reader(dir.file("clip.mxf"), &owner);
        std::vector<MetaData> frames;
        std::vector<KelmrawHeader> headers;
        reader.extractFrames(frames, headers, true);
        ASSERT_EQ(headers.size(), 3u) << bad;
        for (const auto& h : headers) {
            EXPECT_EQ(h.u16(kFramelineOffset + 72 + 36), 0xFFFF) << bad;
            EXPECT_EQ(h.u16(kFramelineOffset + 72 + 38), 5) << bad;
        }
        EXPECT_EQ(owner.textsAt(3), (std::vector<std::string>{"Frame line value of com.kelm.camera.FramelineRect1A.Left "
                                                              "is not a 16-bit number: \"" +
                                                              std::string(bad) + "\". The field stays unset.\n"}))
            << bad;
    }
}

// With lens data off, the Lens Information theme is dropped, leaving ten themes. The whole lens
// region stays 0xFF even though a LensType key is present.
TEST(MxfMapping, LensDataOffGivesTenThemes) {
    auto m = map({{"LensType", "Prime 50"}}, {}, false, false);
    EXPECT_EQ(m->themes.size(), 10u);
    EXPECT_EQ(theme(m->themes, "Lens Information"), nullptr);
    KelmrawHeader allOnes;
    allOnes.fill(0xFF);
    EXPECT_TRUE(std::equal(m->header.bytes.begin() + kLensDataOffset,
                           m->header.bytes.begin() + kLensDataOffset + kLensDataLength,
                           allOnes.bytes.begin()));
}

// Word 76 of the record is copied to camera device +28. Its entry is tagged with the UserDate key,
// although the value comes from the record rather than from a static key.
TEST(MxfMapping, UserDateTagWithValueFromTheRecord) {
    DynamicMetadataRecord record;
    record.setWord(76, 0x20190523);
    auto off = map({}, record, false);
    auto on = map({}, record, true);
    const MetaDataEntry* date = theme(on->themes, "Camera Device Information")->findEntry("System Image Creation Date");
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->attributes.at("QTKEY"), "com.kelm.camera.UserDate");
    EXPECT_EQ(date->value, value(off->themes, "Camera Device Information", "System Image Creation Date"));
    EXPECT_EQ(on->header.u32(kCameraDeviceOffset + 28), 0x20190523u);
}

// A reader maps a frame as a fresh reader brought to the same settings does, whatever was
// set, parsed or mapped before: random steps over many seeds, a frame mapped after each.
TEST(MxfMapping, ReusedReaderMapsAsAFreshOne) {
    // Each key has a few values, including malformed ones such as "x" and "12px", so the random
    // steps also reach the warning and unset paths.
    struct KeyValues {
        const char* key;
        std::vector<const char*> values;
    };
    const KeyValues pool[] = {
        {"DynamicMetadataVersion", {"1", "2", "3", "x"}},
        {"ReelName", {"A001", "B002_LONGER_REEL"}},
        {"CameraModel", {"TARVO Duvo QZ", "duvo"}},
        {"TimeZone", {"+01:00"}},
        {"MirrorShutterRunning", {"0", "1", "x"}},
        {"ColorGammaSxS", {"LogQFilm"}},
        {"LensType", {"Prime 50"}},
        {"UnitPreference", {"METRIC", "feet"}},
        {"WqnEncFocusMin", {"10", "-2"}},
        {"FocusAbsMin", {"7"}},
        {"MasterSlave", {"Master", "off"}},
        {"EyeIndex", {"Left", "centre"}},
        {"ProjectFps", {"25000"}},
        {"FramelineRect1A.Left", {"100", "12px"}},
        {"FramelineRect2C.Name", {"Frame C"}},
        {"TempSensor", {"452"}},
    };
    using Step = std::function<void(MxfUtil&)>;
    for (unsigned seed = 1; seed <= 16; ++seed) {
        std::mt19937 random(seed);
        // The distribution's bounds are inclusive, so n - 1 is the highest pick. All draws come
        // from the one seeded generator, which makes each seed replay the same run.
        auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
        RecordingOwner owner;
        MxfUtil reused("unused", &owner);
        std::vector<Step> steps;
        for (int i = 0; i < 10; ++i) {
            Step step;
            switch (pick(4)) {
            case 0: {
                std::vector<std::pair<std::string, std::string>> keys;
                for (const KeyValues& k : pool)
                    if (pick(2) == 0) keys.emplace_back(k.key, k.values[pick(k.values.size())]);
                // The XML is built once and captured by value, so replaying the step on the fresh
                // reader parses identical text.
                step = [xml = document(keys)](MxfUtil& r) { r.parseStaticXml(xml); };
                break;
            }
            case 1:
                step = [on = pick(2) == 0](MxfUtil& r) { r.setLensDataEnabled(on); };
                break;
            case 2:
                step = [on = pick(2) == 0](MxfUtil& r) { r.setShowQuickTimeKeys(on); };
                break;
            default:
                step = [name = std::vector<std::string>{"SUP", "SUP62", "other"}[pick(3)]](MxfUtil& r) {
                    r.selectLensKeySet(name);
                };
            }
            // Each step is applied to the long-lived reader and also stored. At every point, a new
            // reader that replays all stored steps then stands for the expected state.
            step(reused);
            steps.push_back(step);

            DynamicMetadataRecord record;
            // The record is random per iteration but shared by both readers, so any difference can
            // only come from state left over in the reused reader.
            for (std::size_t w = 12; w < 256; w += 4) record.setWord(w, static_cast<uint32_t>(random()));
            RecordingOwner freshOwner;
            MxfUtil fresh("unused", &freshOwner);
            for (const Step& s : steps) s(fresh);
            MetaData reusedThemes, freshThemes;
            KelmrawHeader reusedHeader, freshHeader;
            reused.mapToEntries(record, reusedThemes, reusedHeader);
            fresh.mapToEntries(record, freshThemes, freshHeader);
            // The seed and step index in the message let a failing sequence be reproduced.
            ASSERT_TRUE(reusedHeader == freshHeader) << "seed " << seed << ", step " << i;
            ASSERT_EQ(reusedThemes, freshThemes) << "seed " << seed << ", step " << i;
        }
    }
}

// A full frame in the themes' text form, with tags.
TEST(MxfMapping, FullFrameGolden) {
    DynamicMetadataRecord record;
    for (std::size_t w = 12; w < 256; w += 4) record.setWord(w, static_cast<uint32_t>(w * 3));
    record.setWord(112, 0x01020304);
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"DynamicMetadataVersion", "3"}, {"ReelName", "A001"}, {"SceneName", "12B"}, {"TakeName", "3"},
        {"ProductionInfoLocation", "Hall"}, {"CameraSerialNumber", "4711"}, {"CameraId", "KQAB"},
        {"ProjectFps", "25000"}, {"SensorFps", "25000"}, {"CameraModel", "TARVO Duvo QZ"}, {"Product", "8"},
        {"SubProduct", "1"}, {"SupVersion", "7.2_1"}, {"TimeZone", "+01:00"}, {"MirrorShutterRunning", "1"},
        {"WhiteBalanceKelvin", "5600"}, {"ExposureIndexAsa", "800"}, {"ColorGammaSxS", "LogQFilm"},
        {"LensType", "Prime 50"}, {"UnitPreference", "METRIC"}, {"WqnEncFocusMin", "10"},
        {"MasterSlave", "Master"}, {"EyeIndex", "left"}, {"SoundReel", "S01"}, {"TempSensor", "452"},
        {"UserPixelMasking", "ON"}, {"FramelineFileName1", "lines.xml"}, {"FramelineRect1A.Left", "100"},
        {"FramelineRect1A.Name", "Frame A"}};
    std::ostringstream text;
    auto m = map(keys, record, true);
    for (const auto& t : m->themes) text << t;
    // The text must match the stored file exactly, so any change in entry order, naming or
    // formatting shows up here.
    fixtures::expectGolden(FERRULE_TEST_DATA_DIR "/mapped_frame.txt", text.str());
}

}  // namespace mxf_mapping_test
}  // namespace
