/*
 * Checks how the reader turns QuickTime keys into metadata themes and entries. extract builds a
 * clip from keys and Options and opens it with an Owner that records log lines and every look
 * target color space it is handed. It runs extractFrames and keeps the frames, with a copy of the
 * first as `themes`. Tests read entries through Extracted's lookups and compare values, entry
 * order next to anchor entries, QTKEY tags (present only with showKeys), warnings for shortened
 * binary keys, and differences between camera models.
 */
#include "qt_test_support.h"

#include "testing/quicktime_key_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
namespace key_entries_test {

using fixtures::QtKey;
using fixtures::qtTextKey;

const std::string P = "com.kelm.camera.";

// Records each call, so tests can check that exactly one target reaches the owner per clip and
// that it is never the debug form.
class Owner : public qt_test::RecordingOwner {
public:
    void setLookTargetColorSpace(const std::string& name) override { targets.push_back(name); }
    std::vector<std::string> targets;
};

struct Extracted {
    MetaData themes;  // the first frame's
    std::vector<MetaData> frames;
    Owner owner;

    // Throws when the theme is missing, so a test fails with an exception instead of reading
    // through a null pointer.
    const MetaDataTheme& theme(const std::string& name) const {
        for (const auto& t : themes)
            if (t.name == name) return t;
        throw std::runtime_error("no theme " + name);
    }
    // The "<no entry>" sentinel lets tests assert that an entry was never created, as distinct
    // from an empty value.
    std::string value(const std::string& t, const std::string& e) const {
        const MetaDataEntry* entry = theme(t).findEntry(e);
        return entry == nullptr ? "<no entry>" : entry->value;
    }
    // Three outcomes: "<no entry>" if the entry is missing, "" if it has no QTKEY attribute,
    // otherwise the key name it was read from.
    std::string tag(const std::string& t, const std::string& e) const {
        const MetaDataEntry* entry = theme(t).findEntry(e);
        if (entry == nullptr) return "<no entry>";
        const auto found = entry->attributes.find("QTKEY");
        return found == entry->attributes.end() ? "" : found->second;
    }
    // Entry names of a theme from `first` on, `count` of them.
    std::vector<std::string> namesFrom(const std::string& t, const std::string& first, std::size_t count) const {
        const auto& entries = theme(t).entries;
        // An unknown `first` yields an empty list, and fewer than `count` names come back near the
        // end of the theme; tests ASSERT the size where it matters.
        auto at = std::find_if(entries.begin(), entries.end(), [&](const MetaDataEntry& e) { return e.name == first; });
        std::vector<std::string> out;
        for (; at != entries.end() && out.size() < count; ++at) out.push_back(at->name);
        return out;
    }
    // Counts QTKEY attributes over every theme; contains() gives a bool, so each tagged entry adds
    // one.
    std::size_t tagged() const {
        std::size_t n = 0;
        for (const auto& t : themes)
            for (const auto& e : t.entries) n += e.attributes.contains("QTKEY");
        return n;
    }
};

// fieldCount 2 gives the interlaced clips used below; the defaults give one progressive frame.
struct Options {
    bool showKeys = false;
    bool debug = false;
    uint8_t fieldCount = 1;
    uint32_t frames = 1;
};

std::unique_ptr<Extracted> extract(std::vector<QtKey> keys, Options options = {}) {
    fixtures::QtClipSpec spec;
    spec.frameCount = options.frames;
    spec.fieldCount = options.fieldCount;
    spec.keys = std::move(keys);
    const auto clip = fixtures::buildQuicktimeClip(spec);
    auto out = std::make_unique<Extracted>();
    auto reader = qt_test::openClip(clip.bytes, &out->owner);
    // debug and showKeys are set before extractFrames builds the entries; lens data is always on
    // here.
    reader->debug = options.debug;
    reader->setShowQuickTimeKeys(options.showKeys);
    reader->setLensDataEnabled(true);
    // extractFrames fills these headers, but these tests look only at the entries.
    std::vector<KelmrawHeader> headers;
    reader->extractFrames(out->frames, headers, false, true);
    // With no frame extracted, themes stays empty and theme() throws for every name.
    if (!out->frames.empty()) out->themes = out->frames.front();
    return out;
}

// ---- "Clip Information", "Camera Device Information", "Image Data Information" ----

struct EntryCase {
    const char* model;
    const char* theme;
    const char* entry;
    const char* expected;
};

TEST(KeyEntries, EntriesFromEveryKeyOfTheTables) {
    // Each pass of the loop below runs only the rows for its model; the late model's "<no entry>"
    // rows show those entries are never created for it.
    const EntryCase cases[] = {
        {fixtures::kQtMeldaModel, "Clip Information", "Location", "Loc-1"},
        {fixtures::kQtMeldaModel, "Clip Information", "Operator", "Op-1"},
        {fixtures::kQtMeldaModel, "Clip Information", "User Info 1", "User-1"},
        {fixtures::kQtMeldaModel, "Clip Information", "User Info 2", "User-2"},
        {fixtures::kQtMeldaModel, "Camera Device Information", "Storage Media Serial Number", "SXS-42"},
        {fixtures::kQtMeldaModel, "Camera Device Information", "Camera SUP Name", "4.1"},
        {fixtures::kQtMeldaModel, "Camera Device Information", "Camera Family", "KELM"},
        {fixtures::kQtLateModel, "Camera Device Information", "Camera Family", "KELMQZ"},
        {fixtures::kQtMeldaModel, "Camera Device Information", "UUID", "0123456789ABCDEF"},
        {fixtures::kQtMeldaModel, "Camera Device Information", "System Image Timezone Offset", "UTC+01:00"},
        {fixtures::kQtMeldaModel, "Camera Device Information", "System Image Timezone DST", "0"},
        {fixtures::kQtMeldaModel, "Camera Device Information", "System Image Creation Date", "2024/01/31"},
        {fixtures::kQtMeldaModel, "Camera Device Information", "System Image Creation Time", "10:05:30"},
        {fixtures::kQtMeldaModel, "Camera Device Information", "Mirror Shutter Running", "Yes"},
        {fixtures::kQtMeldaModel, "Camera Device Information", "Exposure Time", "20.000 ms"},
        {fixtures::kQtMeldaModel, "Image Data Information", "Image Width", "1920"},
        {fixtures::kQtMeldaModel, "Image Data Information", "Active Image Width", "1888"},
        {fixtures::kQtMeldaModel, "Image Data Information", "Active Image Height", "1062"},
        {fixtures::kQtMeldaModel, "Image Data Information", "PhotoSites", "4448x3096"},
        {fixtures::kQtMeldaModel, "Image Data Information", "Recording Codec", "ProRes 422 HQ"},
        {fixtures::kQtMeldaModel, "VFX Information", "Master Slave Setup Info", "slave"},
        {fixtures::kQtMeldaModel, "VFX Information", "3D Eye Info", "left eye"},
        {fixtures::kQtMeldaModel, "Image Content Information", "Look Burned In", "Burned"},
        {fixtures::kQtMeldaModel, "Image Content Information", "Target Color Space", "LOG-Q"},
        {fixtures::kQtMeldaModel, "Image Content Information", "WB Tracking", "ON"},
        {fixtures::kQtMeldaModel, "Image Content Information", "Image Sharpness", "Sharp-3"},
        {fixtures::kQtMeldaModel, "Image Content Information", "Image Detail", "Detail-2"},
        {fixtures::kQtMeldaModel, "Sound Information", "Bluetooth", "ON"},
        // Outside the MELDA family: no creation time, exposure time or WB tracking from keys.
        {fixtures::kQtLateModel, "Image Content Information", "WB Tracking", "<no entry>"},
        {fixtures::kQtLateModel, "Sound Information", "Bluetooth", "<no entry>"},
    };
    for (const char* model : {fixtures::kQtMeldaModel, fixtures::kQtLateModel}) {
        const auto x = extract(fixtures::qtEntryKeys(model, 3));
        for (const EntryCase& c : cases) {
            if (std::string(c.model) != model) continue;
            EXPECT_EQ(x->value(c.theme, c.entry), c.expected) << model << " / " << c.entry;
        }
        // A set value is a plain entry: no unit, no attributes.
        const MetaDataEntry* mirror = x->theme("Camera Device Information").findEntry("Mirror Shutter Running");
        ASSERT_NE(mirror, nullptr);
        EXPECT_TRUE(mirror->unit.empty() && mirror->attributes.empty());
    }
    // With argument 2 the late model gets neither creation time nor exposure time from its keys,
    // so both differ from the kQtMeldaModel values.
    const auto late = extract(fixtures::qtEntryKeys(fixtures::kQtLateModel, 2));
    const auto melda = extract(fixtures::qtEntryKeys(fixtures::kQtMeldaModel, 3));
    EXPECT_NE(late->value("Camera Device Information", "System Image Creation Time"), "10:05:30");
    EXPECT_NE(late->value("Camera Device Information", "Exposure Time"), "20.000 ms");
    // The unit is kept in its own field as well: the value "20.000 ms" carries unit "ms".
    const MetaDataEntry exposure = melda->theme("Camera Device Information").getEntry("Exposure Time");
    EXPECT_EQ(exposure.unit, "ms");
    // The clip is progressive: only the MELDA family gets the suffix.
    const std::string meldaFps = melda->value("Camera Device Information", "Project FPS");
    const std::string lateFps = late->value("Camera Device Information", "Project FPS");
    // If the late model shows "25", the kQtMeldaModel clip must show "25p".
    EXPECT_EQ(meldaFps, lateFps + "p");
}

TEST(KeyEntries, WithoutKeysTheBuilderEntriesStay) {
    // An early model without entry keys keeps the builder's "--" placeholders, yet with showKeys
    // PhotoSites is still tagged with its sensor key.
    const auto x = extract({qtTextKey(P + "CameraModel", fixtures::kQtEarlyModel)}, {.showKeys = true});
    for (const char* entry : {"Location", "Operator", "User Info 1", "User Info 2"})
        EXPECT_EQ(x->value("Clip Information", entry), "--") << entry;
    EXPECT_EQ(x->value("Image Data Information", "PhotoSites"), "--");
    // Recording Codec stays last, so nothing is appended after it for this model.
    EXPECT_EQ(x->theme("Image Data Information").entries.back().name, "Recording Codec");
    EXPECT_EQ(x->tag("Image Data Information", "PhotoSites"), "com.kelm.camera.sensor.PhotoSites");
    // No later-generation part for an early camera.
    for (const char* entry : {"Look Modified", "Custom 3D LUT", "Look Target Color Space", "WB Tracking"})
        EXPECT_EQ(x->value("Image Content Information", entry), "<no entry>") << entry;
    // An early camera reports no look target at all.
    EXPECT_TRUE(x->owner.targets.empty());
}

struct TextCase {
    const char* key;
    const char* value;
    const char* theme;
    const char* entry;
    const char* expected;
};

TEST(KeyEntries, TextConversions) {
    const TextCase cases[] = {
        {"UserDate", "2024-01-31", "Camera Device Information", "System Image Creation Date", "2024-01-31"},
        {"UserTime", "1005", "Camera Device Information", "System Image Creation Time", "1005"},
        {"UserTime", "10H05,,M30", "Camera Device Information", "System Image Creation Time", "10:05:30"},
        {"MirrorShutterRunning", "0", "Camera Device Information", "Mirror Shutter Running", "No"},
        {"MirrorShutterRunning", "", "Camera Device Information", "Mirror Shutter Running", "N/A"},
        {"MirrorShutterRunning", "abc", "Camera Device Information", "Mirror Shutter Running", "N/A"},
        {"MirrorShutterRunning", " 7x", "Camera Device Information", "Mirror Shutter Running", "Yes"},
        {"TimeZone", "", "Camera Device Information", "System Image Timezone Offset", "UTC"},
        {"CameraModel", "  kelm melda  ", "Camera Device Information", "Camera Family", "KELM"},
        {"MasterSlave", "master off", "VFX Information", "Master Slave Setup Info", "independent"},
        {"MasterSlave", "Master", "VFX Information", "Master Slave Setup Info", "master"},
        {"MasterSlave", "", "VFX Information", "Master Slave Setup Info", "unknown"},
        {"EyeIndex", "Center", "VFX Information", "3D Eye Info", "center"},
        {"EyeIndex", "RIGHT", "VFX Information", "3D Eye Info", "right eye"},
        {"WbTracking", " -0", "Image Content Information", "WB Tracking", "OFF"},
        {"WbTracking", "x", "Image Content Information", "WB Tracking", "OFF"},
        {"audio.BluetoothEnabled", "0", "Sound Information", "Bluetooth", "OFF"},
        {"audio.BluetoothEnabled", "2", "Sound Information", "Bluetooth", "--"},
        {"look.user_lut", "1", "Image Content Information", "Custom 3D LUT", "ON"},
        {"look.user_lut", "0", "Image Content Information", "Custom 3D LUT", "OFF"},
        {"look.user_lut", "-1", "Image Content Information", "Custom 3D LUT", "??"},
        {"look.user_lut", "x", "Image Content Information", "Custom 3D LUT", "--"},
    };
    // Every case uses version 3 and the kQtMeldaModel camera, except the CameraModel case, which
    // supplies its own value so the normalization shows.
    for (const TextCase& c : cases) {
        std::vector<QtKey> keys = {qtTextKey(P + "DynamicMetadataVersion", "3")};
        if (std::string(c.key) != "CameraModel") keys.push_back(qtTextKey(P + "CameraModel", fixtures::kQtMeldaModel));
        keys.push_back(qtTextKey(P + c.key, c.value));
        const auto x = extract(keys);
        EXPECT_EQ(x->value(c.theme, c.entry), c.expected) << c.key << "=" << c.value;
    }
}

TEST(KeyEntries, UserLutThatIsNotANumberLogsOnce) {
    const auto x = extract({qtTextKey(P + "CameraModel", fixtures::kQtLateModel), qtTextKey(P + "look.user_lut", "x")},
                           {.frames = 3});
    std::size_t lines = 0;
    // rfind(prefix, 0) == 0 is a starts-with test; only level-4 lines count, and three frames must
    // still give a single line.
    for (const auto& [level, text] : x->owner.lines) lines += level == 4 && text.rfind("Custom 3D LUT: ", 0) == 0;
    EXPECT_EQ(lines, 1u);
    // A raw four-byte value is not decimal text either.
    const auto raw = extract({qtTextKey(P + "CameraModel", fixtures::kQtLateModel),
                              fixtures::qtRawKey(P + "look.user_lut", 0, {0, 0, 0, 1})});
    EXPECT_EQ(raw->value("Image Content Information", "Custom 3D LUT"), "--");
    // As the camera writes it (a signed number).
    const auto s32 = extract({qtTextKey(P + "CameraModel", fixtures::kQtLateModel),
                              fixtures::qtS32Key(P + "look.user_lut", 1)});
    // A signed 32-bit value 1 gives "ON", the same as the text "1".
    EXPECT_EQ(s32->value("Image Content Information", "Custom 3D LUT"), "ON");
}

TEST(KeyEntries, ExposureTimeThatCannotBeComputed) {
    auto keys = fixtures::qtEntryKeys(fixtures::kQtMeldaModel, 3);
    // Replacing SensorFps with "25 fps" makes the exposure computation fail, which must be logged
    // exactly once.
    std::erase_if(keys, [](const QtKey& k) { return k.name == P + "SensorFps"; });
    keys.push_back(qtTextKey(P + "SensorFps", "25 fps"));
    const auto x = extract(keys, {.fieldCount = 2});
    EXPECT_EQ(x->owner.count("Failed to compute exposure time.\n"), 1u);
    const auto reference = extract(fixtures::qtEntryKeys(fixtures::kQtLateModel, 3), {.fieldCount = 2});
    // After that failure Project FPS equals the late model's interlaced value, which the next
    // check shows lacks the "i" suffix the kQtMeldaModel camera otherwise gets.
    EXPECT_EQ(x->value("Camera Device Information", "Project FPS"),
              reference->value("Camera Device Information", "Project FPS"));
    // Interlaced, without the two keys: the suffix still comes.
    const auto interlaced = extract(
        {qtTextKey(P + "CameraModel", fixtures::kQtMeldaModel), qtTextKey(P + "ProjectFps", "25000")}, {.fieldCount = 2});
    EXPECT_EQ(interlaced->value("Camera Device Information", "Project FPS"),
              reference->value("Camera Device Information", "Project FPS") + "i");
}

// ---- "Image Content Information" of a later-generation camera ----

TEST(KeyEntries, LookEntriesAroundTheirAnchors) {
    auto keys = fixtures::qtEntryKeys(fixtures::kQtMeldaModel, 3);
    // The name "Custom\0cube" has an inner NUL, and the entry shows only "Custom".
    keys.push_back(fixtures::qtLookInformationKey(false, std::string("Custom\0cube", 11)));
    keys.push_back(fixtures::qtTextKey(P + "look.user_lut", "1"));
    keys.push_back(fixtures::qtLutWithCdlKey(false, "rec2020"));
    // Both LUT keys are present; the .master one (rec1886) wins, shown as "REC-709" and tagged
    // with its own key name.
    keys.push_back(fixtures::qtLutWithCdlKey(true, "rec1886"));
    // Flags 0x8001 print as sixteen binary digits with the top and bottom bits set; this short
    // form of the video parameters makes no Video Size entry.
    keys.push_back(fixtures::qtVideoParamKey(0, 1, 0x8001));
    const auto x = extract(keys, {.showKeys = true});
    const std::string t = "Image Content Information";
    // Entries are inserted next to anchors: White Balance right after WB Tracking, Lens Squeeze
    // after Image Detail, and the seven look entries after Video Saturation Magenta.
    EXPECT_EQ(x->namesFrom(t, "WB Tracking", 2), (std::vector<std::string>{"WB Tracking", "White Balance"}));
    EXPECT_EQ(x->namesFrom(t, "Sharpness", 4),
              (std::vector<std::string>{"Sharpness", "Image Sharpness", "Image Detail", "Lens Squeeze"}));
    EXPECT_EQ(x->namesFrom(t, "Video Flags", 1).size(), 1u);
    EXPECT_EQ(x->namesFrom(t, "Video Saturation Magenta", 7),
              (std::vector<std::string>{"Video Saturation Magenta", "Look Name", "Look Modified", "Custom LUT File Name",
                                        "Custom 3D LUT", "Look Target Color Space", "Look Burned In"}));
    EXPECT_EQ(x->value(t, "Look Modified"), "No");
    EXPECT_EQ(x->value(t, "Custom LUT File Name"), "Custom");
    EXPECT_EQ(x->value(t, "Custom 3D LUT"), "ON");
    EXPECT_EQ(x->value(t, "Look Target Color Space"), "REC-709");
    EXPECT_EQ(x->tag(t, "Look Target Color Space"), P + "look.lut3d_with_cdl.master");
    EXPECT_EQ(x->owner.targets, (std::vector<std::string>{"REC-709"}));
    EXPECT_EQ(x->value(t, "Video Flags"), "1000000000000001");
    EXPECT_EQ(x->value(t, "Video Version"), "1");
    EXPECT_EQ(x->value(t, "Video Knee"), "0.500");
    EXPECT_EQ(x->value(t, "Video Saturation Magenta"), "1.625");
    EXPECT_EQ(x->value(t, "Video Size"), "<no entry>");
    EXPECT_EQ(x->tag(t, "Video Knee"), P + "look.video_param");
    EXPECT_EQ(x->tag(t, "WB Tracking"), P + "WbTracking");
    EXPECT_EQ(x->tag(t, "Lens Squeeze"), P + "PixelAspectRatio");
}

TEST(KeyEntries, LaterGenerationWithoutLookKeys) {
    // Without look keys the later-generation entries are still inserted with "--". In debug the
    // target shows the raw value in brackets, "[--] --", while the owner gets only the plain
    // value.
    for (const bool debug : {false, true}) {
        const auto x = extract({qtTextKey(P + "CameraModel", fixtures::kQtLateModel)}, {.debug = debug});
        const std::string t = "Image Content Information";
        EXPECT_EQ(x->namesFrom(t, "Custom 3D LUT", 3),
                  (std::vector<std::string>{"Custom 3D LUT", "Look Target Color Space", "Look Burned In"}));
        EXPECT_EQ(x->value(t, "Custom 3D LUT"), "--");
        EXPECT_EQ(x->value(t, "Look Target Color Space"), debug ? "[--] --" : "--");
        // The export never sees the debug form.
        EXPECT_EQ(x->owner.targets, (std::vector<std::string>{"--"}));
    }
    // A lone non-master rec1886 key also yields REC-709, shown as "[rec1886] REC-709" in debug.
    const auto debug = extract({qtTextKey(P + "CameraModel", fixtures::kQtLateModel),
                                fixtures::qtLutWithCdlKey(false, "rec1886")},
                               {.debug = true});
    EXPECT_EQ(debug->value("Image Content Information", "Look Target Color Space"), "[rec1886] REC-709");
    EXPECT_EQ(debug->owner.targets, (std::vector<std::string>{"REC-709"}));
}

TEST(KeyEntries, VideoParametersWithAHeader) {
    // Both key forms give the same entries; `target` only changes the key name in the tag.
    for (const bool target : {false, true}) {
        const auto x = extract({qtTextKey(P + "CameraModel", fixtures::kQtLateModel),
                                fixtures::qtVideoParamKey(4, 2, 3, target)},
                               {.showKeys = true});
        const std::string t = "Image Content Information";
        // There are 23 names from Video Size to Look Name. Gamma, pedestal and slope take three
        // entries each, Red at 13, 16 and 19, an order that differs from the block order.
        const auto names = x->namesFrom(t, "Video Size", 23);
        ASSERT_EQ(names.size(), 23u);
        EXPECT_EQ(names[22], "Look Name");
        EXPECT_EQ(names[13], "Video Gamma Red");
        EXPECT_EQ(names[16], "Video Pedestal Red");
        EXPECT_EQ(names[19], "Video Slope Red");
        EXPECT_EQ(x->value(t, "Video Size"), "84");
        // Flags 3 print as sixteen binary digits ending in 11.
        EXPECT_EQ(x->value(t, "Video Flags"), "0000000000000011");
        // Block values i = 10.. are slope R, G, B, then gamma, then pedestal.
        EXPECT_EQ(x->value(t, "Video Slope Red"), "1.750");
        EXPECT_EQ(x->value(t, "Video Gamma Red"), "2.125");
        EXPECT_EQ(x->value(t, "Video Pedestal Blue"), "2.750");
        EXPECT_EQ(x->tag(t, "Video Size"),
                  P + (target ? "look.video_param_with_target_colorspace" : "look.video_param_v2"));
    }
}

TEST(KeyEntries, AscCdlKeepsUnitAndAttributes) {
    // The ten floats map in order to saturation, slope R G B, offset R G B and power R G B. So 1.2
    // is slope G, -0.01 is offset R and the last 1.1 is power B, each printed with six decimals.
    const auto x = extract({qtTextKey(P + "CameraModel", fixtures::kQtLateModel),
                            fixtures::qtAscCdlKey({1.0f, 1.1f, 1.2f, 1.3f, -0.01f, 0.0f, 0.02f, 0.9f, 1.0f, 1.1f})},
                           {.showKeys = true, .debug = true});
    const std::string t = "Image Content Information";
    EXPECT_EQ(x->value(t, "CDL Saturation"), "1.000000");
    EXPECT_EQ(x->value(t, "CDL Slope G"), "1.200000");
    EXPECT_EQ(x->value(t, "CDL Offset R"), "-0.010000");
    EXPECT_EQ(x->value(t, "CDL Power B"), "1.100000");
    const MetaDataEntry e = x->theme(t).getEntry("CDL Slope R");
    // debug adds a Hex attribute alongside the QTKEY tag.
    EXPECT_TRUE(e.attributes.contains("Hex"));
    EXPECT_EQ(e.attributes.at("QTKEY"), "com.apple.proapps.color.asc-cdl");
}

TEST(KeyEntries, ShortBinaryKeysCountAsAbsent) {
    struct Case {
        QtKey key;
        const char* entry;
        const char* expected;
    };
    // A value cut below its layout makes the key count as absent and logs "<key> ignored" at level
    // 3. The "Long" row is the unshortened control: it keeps its value and gets no warning. The
    // "?" row checks only that the cut CDL saturation is not the full 2.000000.
    const Case cases[] = {
        {fixtures::truncatedKey(fixtures::qtLookInformationKey(true, "A"), 4), "Look Modified", "<no entry>"},
        {fixtures::qtLookInformationKey(true, "Long", 200), "Custom LUT File Name", "Long"},
        {fixtures::truncatedKey(fixtures::qtLutWithCdlKey(true, "rec1886"), 27), "Look Target Color Space", "--"},
        {fixtures::truncatedKey(fixtures::qtVideoParamKey(0, 1, 1), 43), "Video Version", "<no entry>"},
        {fixtures::truncatedKey(fixtures::qtVideoParamKey(4, 1, 1), 83), "Video Size", "<no entry>"},
        {fixtures::truncatedKey(fixtures::qtAscCdlKey({2, 2, 2, 2, 2, 2, 2, 2, 2, 2}), 43), "CDL Saturation", "?"},
    };
    for (const Case& c : cases) {
        const auto x = extract({qtTextKey(P + "CameraModel", fixtures::kQtLateModel), c.key});
        const std::string value = x->value("Image Content Information", c.entry);
        if (std::string(c.expected) == "?")
            EXPECT_NE(value, "2.000000") << c.key.name;
        else
            EXPECT_EQ(value, c.expected) << c.key.name;
        const bool shortened = std::string(c.expected) != "Long";
        // owner.all() is printed on failure so every log line is visible.
        EXPECT_EQ(x->owner.at(3).find(c.key.name + " ignored") != std::string::npos, shortened) << x->owner.all();
    }
    // A short ".master" falls back to the other LUT key.
    const auto fallback = extract({qtTextKey(P + "CameraModel", fixtures::kQtLateModel),
                                   fixtures::truncatedKey(fixtures::qtLutWithCdlKey(true, "rec1886"), 10),
                                   fixtures::qtLutWithCdlKey(false, "rec2020")},
                                  {.showKeys = true});
    EXPECT_EQ(fallback->owner.targets.size(), 1u);
    EXPECT_EQ(fallback->tag("Image Content Information", "Look Target Color Space"), P + "look.lut3d_with_cdl");
}

// ---- "Sound Information" ----

TEST(KeyEntries, AudioConfigurationOfTheMeldaFamily) {
    // Channel 5 sets only its input and gets no Level entry; channel 3's input -1 shows "Unknown"
    // for both input and connector.
    std::array<fixtures::QtAudioChannel, 5> channels;
    channels[0] = {.input = 3, .level = 2, .gain = -10, .filter = 0, .mute = {0, 1}};
    channels[1] = {.input = 13, .level = 7, .gain = 6, .filter = 80, .mute = {0, 0}};
    channels[2] = {.input = -1, .level = 3};
    channels[3] = {.input = 10, .level = 1};
    channels[4] = {.input = 7};
    const auto configuration = fixtures::qtAudioConfigurationKey(2, 1, channels);
    const auto x = extract({qtTextKey(P + "CameraModel", fixtures::kQtTarvoDuvoModel), configuration},
                           {.showKeys = true});
    const std::string t = "Sound Information";
    // Names run from Audio Version through Sound TC. Bluetooth still ends the theme, with "--",
    // since no Bluetooth key is given.
    const auto names = x->namesFrom(t, "Audio Version", 28);
    ASSERT_EQ(names.size(), 28u);
    EXPECT_EQ(names[2], "Channel 1 XLR Connector");
    EXPECT_EQ(names[26], "Channel 5 Input");
    EXPECT_EQ(names[27], "Sound TC");
    EXPECT_EQ(x->theme(t).entries.back().name, "Bluetooth");
    EXPECT_EQ(x->value(t, "Bluetooth"), "--");
    const std::pair<const char*, const char*> expected[] = {
        {"Audio Version", "2"},          {"Audio Enabled", "Enabled"},
        {"Channel 1 XLR Connector", "A"}, {"Channel 1 Input", "LINE 1"},
        {"Channel 1 Level", "MAN+L"},    {"Channel 1 Gain", "-10"},
        {"Channel 1 Filter", "OFF"},     {"Channel 1 Mute", "ON"},
        {"Channel 2 Input", "Bluetooth "}, {"Channel 2 XLR Connector", "NONE"},
        {"Channel 2 Level", "Unknown"},  {"Channel 2 Filter", "80"},
        {"Channel 2 Mute", "OFF"},       {"Channel 3 Input", "Unknown"},
        {"Channel 3 XLR Connector", "Unknown"}, {"Channel 4 Input", "LINE"},
        {"Channel 4 XLR Connector", "C"}, {"Channel 5 Input", "AES 1"},
        {"Channel 5 Level", "<no entry>"},
    };
    for (const auto& [entry, value] : expected) EXPECT_EQ(x->value(t, entry), value) << entry;
    // Entries read from the configuration carry its key; derived ones such as XLR connector and
    // Bluetooth carry none.
    EXPECT_EQ(x->tag(t, "Channel 5 Input"), P + "audio.Configuration");
    EXPECT_EQ(x->tag(t, "Channel 1 XLR Connector"), "");
    EXPECT_EQ(x->tag(t, "Bluetooth"), "");
    EXPECT_EQ(x->tag(t, "Sound Roll"), P + "SoundReel");

    // A shortened value counts as absent; other cameras get nothing but the tag.
    const auto shortened = extract(
        {qtTextKey(P + "CameraModel", fixtures::kQtMeldaModel), fixtures::truncatedKey(configuration, 100)});
    EXPECT_EQ(shortened->value(t, "Audio Version"), "<no entry>");
    EXPECT_EQ(shortened->value(t, "Bluetooth"), "--");
    EXPECT_NE(shortened->owner.at(3).find("audio.Configuration ignored: its value holds 100 bytes"), std::string::npos);
    // The same valid configuration on the late model adds no audio entries at all.
    const auto other =
        extract({qtTextKey(P + "CameraModel", fixtures::kQtLateModel), configuration}, {.showKeys = true});
    EXPECT_EQ(other->value(t, "Audio Version"), "<no entry>");
    EXPECT_EQ(other->value(t, "Bluetooth"), "<no entry>");
    EXPECT_EQ(other->tag(t, "Sound Roll"), P + "SoundReel");
}

// ---- Tags ----

TEST(KeyEntries, TagsOnlyWithTheShowKeysFlag) {
    auto keys = fixtures::qtEntryKeys(fixtures::kQtMeldaModel, 3);
    keys.push_back(fixtures::qtVideoParamKey(0, 1, 1));
    // Without showKeys no entry in any theme carries QTKEY.
    EXPECT_EQ(extract(keys)->tagged(), 0u);
    const auto x = extract(keys, {.showKeys = true});
    // Look Target Color Space expects "--" because these keys hold no LUT key, so the tag holds
    // the placeholder, not a key name.
    const std::tuple<const char*, const char*, std::string> tags[] = {
        {"Clip Information", "Reel", P + "ReelName"},
        {"Clip Information", "Camera Clip Name", P + "CameraClipName"},
        {"Clip Information", "Location", P + "ProductionInfoLocation"},
        {"Camera Device Information", "Camera SUP Version", P + "SupVersion"},
        {"Camera Device Information", "Camera Family", P + "CameraModel"},
        {"Camera Device Information", "UUID", "com.apple.finalcutstudio.media.uuid"},
        {"Camera Device Information", "Mirror Shutter Running", P + "MirrorShutterRunning"},
        {"Camera Information", "Sensor Temp", P + "TempSensor"},
        {"Camera Information", "User Pixel Masking", P + "UserPixelMasking"},
        {"Frame Line Information", "Frame Line File 1", P + "FramelineFileName1"},
        {"Frame Line Information", "Frame Line 2C V Hint", P + "FramelineRect2C.VerLength"},
        {"Frame Line Information", "Frame Line 1A Type", P + "FramelineRect1A.Type"},
        {"Noise Reduction Information", "Noise Reduction Mode", P + "NR.Mode"},
        {"Noise Reduction Information", "Noise Reduction Applied", P + "ImageDenoising"},
        {"VFX Information", "3D Eye Info", P + "EyeIndex"},
        {"Image Content Information", "Video Flags", P + "look.video_param"},
        {"Image Content Information", "Custom 3D LUT", P + "look.user_lut"},
        {"Image Content Information", "Look Target Color Space", "--"},
    };
    for (const auto& [theme, entry, key] : tags) EXPECT_EQ(x->tag(theme, entry), key) << entry;
    std::size_t frameLineTags = 0;
    for (const auto& e : x->theme("Frame Line Information").entries) frameLineTags += e.attributes.contains("QTKEY");
    // Exactly 50 Frame Line Information entries must carry a QTKEY tag.
    EXPECT_EQ(frameLineTags, 50u);
}

TEST(KeyEntries, LaterFramesKeepTheFirstFramesEntries) {
    // All three frames must show the first frame's Location, and the owner hears the target only
    // once for the whole clip.
    const auto x = extract(fixtures::qtEntryKeys(fixtures::kQtMeldaModel, 3), {.frames = 3});
    ASSERT_EQ(x->frames.size(), 3u);
    for (const auto& frame : x->frames) {
        for (const auto& t : frame) {
            if (t.name == "Clip Information") {
                EXPECT_EQ(t.getEntry("Location").value, "Loc-1");
            }
        }
    }
    EXPECT_EQ(x->owner.targets.size(), 1u);
}

TEST(KeyEntries, AppendEntryAndSetters) {
    MetaDataTheme theme;
    // This entry starts with an "h" field and an old tag; setEntryFromKey replaces the whole
    // entry, so both are cleared and the value becomes "UTC-05:00".
    theme.entries.push_back({"System Image Timezone Offset", "x", "", "h", {{"QTKEY", "old"}}});
    QuicktimeUtil::appendEntry({"Extra", "1", "", "", {}}, theme);
    EXPECT_EQ(theme.entries.back().name, "Extra");
    fixtures::QtClipSpec spec;
    spec.frameCount = 1;
    spec.keys = {qtTextKey(P + "TimeZone", "-05:00"), qtTextKey(P + "CameraModel", " tarvo qz x ")};
    // No owner is passed here; static keys are read first so setEntryFromKey has values to look
    // up.
    auto reader = qt_test::openClip(fixtures::buildQuicktimeClip(spec).bytes, nullptr);
    reader->readStaticKeys(false);
    EXPECT_TRUE(reader->setEntryFromKey("System Image Timezone Offset", P + "TimeZone", theme));
    EXPECT_EQ(theme.entries[0], (MetaDataEntry{"System Image Timezone Offset", "UTC-05:00", "", "", {}}));
    theme.entries.push_back({"Camera Family", "", "", "", {}});
    EXPECT_TRUE(reader->setEntryFromKey("Camera Family", P + "CameraModel", theme));
    // The trailing " x" is dropped along with the spaces, giving "TARVOQZ".
    EXPECT_EQ(theme.getEntry("Camera Family").value, "TARVOQZ");
    // Returns false when the clip holds no such key.
    EXPECT_FALSE(reader->setEntryFromKey("UUID", "com.apple.finalcutstudio.media.uuid", theme));
}

}  // namespace key_entries_test
}  // namespace
