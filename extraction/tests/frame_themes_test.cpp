/*
 * Tests how the extraction engine fills a frame's thirteen metadata themes from a raw header and,
 * for a camera whose look is read, from look data in the frame file. lookHeader and lookFile build
 * a header and a whole file from one LookCase, so each case changes a single field of an otherwise
 * complete look. fill writes that file, runs fillFrameThemes on it and returns the themes along
 * with the look target colour space. lookSpan picks the look and video entries out of the image
 * content theme. stripRun drives four frames through selection sets the way a run does, so
 * building with omissions, or with one recycled list of themes, can be compared against building
 * everything fresh.
 */
#include "extraction/metadata_extractor.h"

#include "extraction/builtin_selection_sets.h"
#include "extraction/tests/strip_xml.h"
#include "foundation/startup_tables.h"
#include "platform/byte_order.h"
#include "testing/frame_files.h"
#include "testing/header_builder.h"
#include "testing/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

// Truncation cases count from here: kLookAt + 100 = 5100 cuts into the 192-byte look head
// (5000..5192), while kLookAt + kVideoAt + 50 = 5350 keeps the head and cuts the 84-byte video
// block at 5300..5384.
constexpr uint32_t kLookAt = 5000;   // file offset of the look data
constexpr uint32_t kVideoAt = 300;   // video block, from the start of the look data

// Every field defaults to a whole, readable look, so a case sets only the field it tests through
// designated initializers and leaves the rest at the defaults.
struct LookCase {
    uint32_t productId = 5;           // MELDA: a camera whose look is read
    bool lookOffsetSet = true;
    std::string customLutName = "grade.cube";
    bool nameFillsItsField = false;  // 64 characters without a zero byte
    std::string colorSpaceId = "com.apple.proapps.colorspace.rec1886";
    bool videoOffsetSet = true;
    uint16_t videoVersion = 1;
    bool withFile = true;
    std::size_t truncateTo = 0;       // 0: the whole file
    bool keyedDesign = false;         // the video block after the 64-byte video parameter key
    uint32_t designSize = 0;          // 0: the size of the video block (with its key)
};

// The header holds the look name at 204 and, at 240, the file offset of the look data, or all ones
// when the case has no look offset; 244 holds 192, the size of the look head that lookFile writes.
KelmrawHeader lookHeader(const LookCase& spec) {
    return fixtures::HeaderBuilder(0xFF)
        .prefix(3)
        .u32(356, spec.productId)
        .u16(782, 0)
        .text(204, 32, "MyLook")
        .u32(240, spec.lookOffsetSet ? kLookAt : 0xFFFFFFFFu)
        .u32(244, 192)
        .header();
}

// The look head keeps the custom LUT name in 64 bytes from 36 and the colour space id from 100.
// From 172 it holds the video block offset, counted from the start of the look data, and from 176
// the design data size, both stored little-endian.
std::vector<uint8_t> lookFile(const LookCase& spec) {
    std::vector<uint8_t> image = fixtures::rawFrameFile(lookHeader(spec));
    std::vector<uint8_t> head(192, 0);
    // A name that fills all 64 bytes has no terminating zero, so the reader has to stop at the
    // field's end; the case expects exactly 64 'N's and nothing of the colour space id that starts
    // at 100.
    if (spec.nameFillsItsField) {
        std::fill(head.begin() + 36, head.begin() + 100, 'N');
    } else {
        std::memcpy(head.data() + 36, spec.customLutName.data(), spec.customLutName.size());
    }
    std::memcpy(head.data() + 100, spec.colorSpaceId.data(), spec.colorSpaceId.size());
    platform::storeLE32(head.data() + 172, spec.videoOffsetSet ? kVideoAt : 0xFFFFFFFFu);
    const uint32_t keySize = spec.keyedDesign ? 64 : 0;
    // The design size defaults to the 84-byte video block plus its 64-byte key when keyed, giving
    // 84 or 148; the cases with 147 (keyed) and 83 fall one byte short and expect no video
    // entries.
    platform::storeLE32(head.data() + 176, spec.designSize != 0 ? spec.designSize : 84 + keySize);
    fixtures::placeBytes(image, kLookAt, head);
    // With a key, the 84-byte video block below moves 64 bytes on, to kLookAt + kVideoAt + 64 =
    // 5364.
    if (spec.keyedDesign) {
        std::vector<uint8_t> key(64, 0);
        const std::string text = "com.kelm.kct.video_param";
        std::copy(text.begin(), text.end(), key.begin());
        fixtures::placeBytes(image, kLookAt + kVideoAt, key);
    }

    // The block's own size, 84, goes at 0 and its version at 4, followed by 19 floats from 8 to
    // 84. Float i holds 1 + i, so the entry that shows 2.0 comes from the second float.
    std::vector<uint8_t> video(84, 0);
    platform::storeLE32(video.data(), 84);
    platform::storeLE16(video.data() + 4, spec.videoVersion);
    for (std::size_t i = 0; i < 19; ++i) platform::storeLEFloat(video.data() + 8 + 4 * i, 1.0f + i);
    // This overwrites float 0 (1.0) with all ones, and the engine shows it as "--" with hex
    // FF.FF.FF.FF.
    platform::storeLE32(video.data() + 8, 0xFFFFFFFFu);  // the knee is unset
    fixtures::placeBytes(image, kLookAt + kVideoAt + keySize, video);
    // Shrinking the image drops everything past truncateTo, so the reads that the engine makes
    // beyond that point find no bytes.
    if (spec.truncateTo != 0) image.resize(spec.truncateTo);
    return image;
}

struct Filled {
    MetaData themes;
    std::string lookTarget;
};

Filled fill(const LookCase& spec, bool debug = false) {
    const std::vector<uint8_t> bytes = lookFile(spec);
    FrameMetadata frame;
    frame.header() = lookHeader(spec);
    fixtures::TempDir dir;
    fixtures::writeFile(dir.file("frame.krf"), bytes);
    // The handle is declared after the TempDir, so at return it is destroyed first and the file is
    // closed before its folder goes away.
    fixtures::FileHandle file;
    if (spec.withFile) file = fixtures::openFile(dir.file("frame.krf"));
    MetaDataExtractor e;
    // Setting the target to "before" lets a case tell whether fillFrameThemes changed it; every
    // case without readable look data expects "before" to stay.
    e.setLookTargetColorSpace("before");
    e.setDebug(debug);
    Filled result;
    e.fillFrameThemes(frame, result.themes, file.get());
    result.lookTarget = e.mLookTargetColorSpace;
    return result;
}

const MetaDataTheme& themeNamed(const MetaData& themes, const std::string& name) {
    auto it = std::find_if(themes.begin(), themes.end(), [&](const MetaDataTheme& t) { return t.name == name; });
    if (it == themes.end()) throw std::runtime_error("no theme " + name);
    return *it;
}

// "name=value" of the image content entries after "Image Orientation" up to "Look Burned In".
std::vector<std::string> lookSpan(const MetaData& themes) {
    const MetaDataTheme& content = themeNamed(themes, kThemeImageContentInformation);
    std::vector<std::string> span;
    bool inside = false;
    // The break comes before the push, so "Look Burned In" is left out; inside turns on after the
    // push, so "Image Orientation" is left out too. Without "Image Orientation" the span is empty,
    // and without "Look Burned In" it runs to the last entry.
    for (const MetaDataEntry& entry : content.entries) {
        if (entry.name == "Look Burned In") break;
        if (inside) span.push_back(entry.name + "=" + entry.value);
        if (entry.name == "Image Orientation") inside = true;
    }
    return span;
}

TEST(FrameThemesTest, ThirteenThemesInReportOrderEvenWhenNothingIsSet) {
    FrameMetadata frame;
    // Every header byte is all ones and there is no frame file; even so, all thirteen themes must
    // come in report order.
    frame.header().fill(0xFF);
    MetaDataExtractor e;
    MetaData themes;
    e.fillFrameThemes(frame, themes, nullptr);
    std::vector<std::string> names;
    for (const MetaDataTheme& t : themes) names.push_back(t.name);
    EXPECT_THAT(names, ElementsAre("Time Code", "Clip Information", "Camera Device Information",
                                   "Image Data Information", "Image Content Information", "Lens Information",
                                   "Lens Converter Information", "VFX Information", "Sound Information",
                                   "Camera Information", "Frame Line Information", "Noise Reduction Information",
                                   "Root Information"));
    ASSERT_EQ(themes[0].entries.size(), 1u);
    // The Time Code theme carries exactly one entry, and it equals Master TC in Camera Device
    // Information.
    EXPECT_EQ(themes[0].entries[0], themes[2].getEntry("Master TC"));
    EXPECT_EQ(themes[3].entries.back(), MetaDataEntry("Recording Codec", "KELMRAW", "", "", {}));
    EXPECT_EQ(themes[4].entries.back(), MetaDataEntry("Image Data CRC", "--", "", "", {}));
    // With no look data, only the look name stands between the two bounding entries, shown as
    // "--".
    EXPECT_THAT(lookSpan(themes), ElementsAre("Look Name=--"));
    EXPECT_EQ(e.mLookTargetColorSpace, "REC-709");
}

TEST(FrameThemesTest, LookEntries) {
    struct Case {
        const char* what;
        LookCase spec;
        std::size_t videoEntries;
        std::vector<std::string> lookEntries;  // the span less the video entries
        std::string lookTarget;
    };
    const std::vector<std::string> fullLook = {"Look Name=MyLook", "Custom LUT File Name=grade.cube",
                                               "Custom 3D LUT=ON", "Look Target Color Space=REC-709"};
    const Case cases[] = {
        {"a whole look", {}, 19, fullLook, "REC-709"},
        {"a camera outside the family", {.productId = 2}, 0, {"Look Name=MyLook"}, "before"},
        {"no look offset", {.lookOffsetSet = false}, 0, {"Look Name=MyLook"}, "before"},
        {"no frame file", {.withFile = false}, 0, {"Look Name=MyLook"}, "before"},
        {"look data cut short", {.truncateTo = kLookAt + 100}, 0, {"Look Name=MyLook"}, "before"},
        {"an empty custom LUT name", {.customLutName = ""}, 19,
         {"Look Name=MyLook", "Custom LUT File Name=", "Custom 3D LUT=OFF", "Look Target Color Space=REC-709"},
         "REC-709"},
        {"a name that fills its field", {.nameFillsItsField = true}, 19,
         {"Look Name=MyLook", "Custom LUT File Name=" + std::string(64, 'N'), "Custom 3D LUT=ON",
          "Look Target Color Space=REC-709"},
         "REC-709"},
        {"video block of version 2", {.videoVersion = 2}, 0, fullLook, "REC-709"},
        {"no video block", {.videoOffsetSet = false}, 0, fullLook, "REC-709"},
        {"video block after its key", {.keyedDesign = true}, 19, fullLook, "REC-709"},
        {"keyed design data without the whole block", {.keyedDesign = true, .designSize = 147}, 0, fullLook,
         "REC-709"},
        {"design data shorter than the block", {.designSize = 83}, 0, fullLook, "REC-709"},
        {"video block cut short", {.truncateTo = kLookAt + kVideoAt + 50}, 0, fullLook, "REC-709"},
        {"an unknown colour space stays as it is", {.colorSpaceId = "com.apple.proapps.colorspace.odd"}, 19,
         {"Look Name=MyLook", "Custom LUT File Name=grade.cube", "Custom 3D LUT=ON",
          "Look Target Color Space=com.apple.proapps.colorspace.odd"},
         "com.apple.proapps.colorspace.odd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Filled filled = fill(c.spec);
        std::vector<std::string> span = lookSpan(filled.themes);
        // stable_partition moves the "Video " entries to the front in their own order, and the
        // returned point splits their count from the look entries that follow.
        const auto video = std::stable_partition(span.begin(), span.end(),
                                                 [](const std::string& s) { return s.rfind("Video ", 0) == 0; });
        EXPECT_EQ(static_cast<std::size_t>(video - span.begin()), c.videoEntries);
        EXPECT_EQ(std::vector<std::string>(video, span.end()), c.lookEntries);
        EXPECT_EQ(filled.lookTarget, c.lookTarget);
        EXPECT_EQ(filled.themes.size(), 13u);
    }
}

TEST(FrameThemesTest, VideoEntriesPutTheSlopesLast) {
    const Filled filled = fill({}, true);
    const MetaDataTheme& content = themeNamed(filled.themes, kThemeImageContentInformation);
    std::vector<std::string> video;
    for (const MetaDataEntry& entry : content.entries) {
        if (entry.name.rfind("Video ", 0) != 0) continue;
        auto hex = entry.attributes.find("Hex");
        video.push_back(entry.name + "=" + entry.value + " " + (hex == entry.attributes.end() ? "" : hex->second));
    }
    // The order follows the float index except for the slopes: floats 10 to 12 (values 11 to 13)
    // come after the pedestals (17 to 19). The hex shows the float's little-endian bytes, so 2.0f
    // gives 00.00.00.40.
    EXPECT_THAT(video,
                ElementsAre("Video Knee=-- FF.FF.FF.FF", "Video Black Gamma=2.000000 00.00.00.40",
                            "Video Gamma=3.000000 00.00.40.40", "Video Saturation=4.000000 00.00.80.40",
                            "Video Saturation Red=5.000000 00.00.A0.40", "Video Saturation Yellow=6.000000 00.00.C0.40",
                            "Video Saturation Green=7.000000 00.00.E0.40", "Video Saturation Cyan=8.000000 00.00.00.41",
                            "Video Saturation Blue=9.000000 00.00.10.41",
                            "Video Saturation Magenta=10.000000 00.00.20.41", "Video Gamma Red=14.000000 00.00.60.41",
                            "Video Gamma Green=15.000000 00.00.70.41", "Video Gamma Blue=16.000000 00.00.80.41",
                            "Video Pedestal Red=17.000000 00.00.88.41", "Video Pedestal Green=18.000000 00.00.90.41",
                            "Video Pedestal Blue=19.000000 00.00.98.41", "Video Slope Red=11.000000 00.00.30.41",
                            "Video Slope Green=12.000000 00.00.40.41", "Video Slope Blue=13.000000 00.00.50.41"));
    // The video entries stand right before "Look Name".
    auto lookName = std::find_if(content.entries.begin(), content.entries.end(),
                                 [](const MetaDataEntry& entry) { return entry.name == "Look Name"; });
    ASSERT_NE(lookName, content.entries.end());
    EXPECT_EQ(std::prev(lookName)->name, "Video Slope Blue");
}

// Builds and strips a few frames the way a raw run does, with or without leaving out the
// stripped entries while building; returns each frame's themes and the WQN borders after it.
// With `recycle`, one list of themes is recycled from frame to frame, as a run does, and
// each finished frame's themes are marked (a theme attribute, an extra "Time Code" entry) to
// show that nothing of them reaches the next frame.
std::vector<std::string> stripRun(const std::string& primaryXml, const std::string& customXml, bool omit,
                                  bool debug, std::size_t* builtEntries = nullptr, bool recycle = false) {
    const LookCase look;
    const std::vector<uint8_t> lookBytes = lookFile(look);
    fixtures::TempDir dir;
    fixtures::writeFile(dir.file("look.krf"), lookBytes);
    fixtures::FileHandle lookFileHandle = fixtures::openFile(dir.file("look.krf"));

    struct Frame {
        KelmrawHeader header;
        std::FILE* file;
    };
    // The frames are a whole look with its file, an all-zero header, an all-ones header with
    // product 2, and then the look again. The repeat shows whether anything from the frames in
    // between reaches a later frame's themes.
    const Frame frames[] = {
        {lookHeader(look), lookFileHandle.get()},
        {fixtures::HeaderBuilder(0x00).prefix(3).header(), nullptr},
        {fixtures::HeaderBuilder(0xFF).prefix(3).u32(356, 2).header(), nullptr},
        {lookHeader(look), lookFileHandle.get()},
    };
    MetaDataExtractor e;
    e.setDebug(debug);
    // Named borders let the cases strip a border entry, and each frame's line ends with the
    // borders as the engine holds them after that frame, so any change stripping makes to them
    // shows in the comparison.
    e.setWqnSectionBorders("Lens Focus Distance", "Lens Linear Iris");
    e.addSelectionSet("Primary", e.readSelectionSetXml(primaryXml, false));
    if (!customXml.empty()) e.addSelectionSet("Custom", e.readSelectionSetXml(customXml, false));
    // Both set names are passed even when no Custom set was added, as in the cases with an empty
    // customXml.
    if (omit) e.prepareFrameOmissions({"Primary", "Custom"});
    std::vector<std::string> result;
    if (builtEntries != nullptr) *builtEntries = 0;
    MetaData recycled;
    for (const Frame& f : frames) {
        FrameMetadata frame;
        frame.header() = f.header;
        MetaData fresh;
        MetaData& themes = recycle ? recycled : fresh;
        if (recycle) e.recycleThemes(themes);
        // Builders leave entries out only when omissions were prepared and the engine reports that
        // they apply; otherwise even the omitting run builds everything.
        e.fillFrameThemes(frame, themes, f.file, omit && e.frameOmissionsApply());
        // Entries are counted before the selection sets strip them, so the count shows what the
        // builders themselves left out.
        if (builtEntries != nullptr)
            for (const MetaDataTheme& theme : themes) *builtEntries += theme.entries.size();
        e.applySelectionSet(themes, "Primary");
        e.applySelectionSet(themes, "Custom");
        std::ostringstream text;
        for (const MetaDataTheme& theme : themes) text << theme;
        result.push_back(text.str() + "borders: " + e.wqnFirstBorder() + " | " + e.wqnLastBorder());
        // The marks are added after the frame's text is taken, and recycleThemes at the start of
        // the next frame must clear them, or the recycled output would differ from the fresh
        // output.
        for (MetaDataTheme& theme : themes) {
            theme.attributes.emplace("mark", "finished");
            if (theme.name == "Time Code") theme.entries.push_back(MetaDataEntry("Mark", "x", "", "", {}));
        }
    }
    return result;
}

TEST(FrameThemesTest, LeavingOutStrippedEntriesGivesTheSameStrippedThemes) {
    struct Case {
        const char* what;
        std::string primary;
        std::string custom;
        bool fewerBuilt;  // the builders left something out
    };
    // fewerBuilt is false where nothing is stripped, or where only entries the engine looks up are
    // stripped, since those are built regardless.
    const Case cases[] = {
        {"the full selection", allMetadataStripSetXml, "", true},
        {"the basic selection", basicMetadataStripSetXml, "", true},
        {"no selection", stripXml({}), "", false},
        {"entries the engine looks up are kept",
         stripXml({"Camera Device Information/Master TC", "Image Content Information/Look Name",
                   "Image Content Information/Look Burned In"}),
         "", false},
        {"whole themes",
         stripXml({"Camera Device Information", "Image Content Information", "Frame Line Information"}),
         stripXml({"Lens Information", "Time Code"}), true},
        {"whole and partial groups",
         stripXml({"Camera Device Information/Ext LTC", "Camera Device Information/Ext LTC Drop Frame",
                   "Camera Device Information/Ext LTC Time Base", "Camera Device Information/Ext LTC Frame Count",
                   "Camera Device Information/Ext LTC User Info", "Camera Device Information/Rec Run TC User Info",
                   "Sound Information/Sound TC Time Base"}),
         stripXml({"Frame Line Information/Frame Line 1A Type", "Frame Line Information/Frame Line 1A Name",
                   "Frame Line Information/Frame Line 1A Left", "Frame Line Information/Frame Line 1A Top",
                   "Frame Line Information/Frame Line 1A Width", "Frame Line Information/Frame Line 1A Height",
                   "Frame Line Information/Frame Line 1A H Hint", "Frame Line Information/Frame Line 1A V Hint",
                   "Frame Line Information/Frame Line 2B Name", "Image Data Information/Active Image Width",
                   "Image Data Information/Full Image Width", "Image Data Information/Full Image Height",
                   "Image Data Information/Full Image Top", "Image Data Information/Full Image Left",
                   "Image Content Information/CDL Slope R", "Image Content Information/CDL Slope G",
                   "Image Content Information/CDL Slope B", "Image Content Information/CDL Power G"}),
         true},
        {"the lens focus distance, whose unit is set after it is built",
         stripXml({"Lens Information/Lens Serial Number", "Lens Information/Lens Focal Length"}), "", true},
        {"a WQN border and the entries after it",
         stripXml({"Lens Information/Lens Focus Distance", "Lens Information/Lens Iris"}), "", true},
        {"the last WQN border, named in another theme too",
         stripXml({"Lens Information/Lens Linear Iris", "Clip Information/Lens Linear Iris"}), "", true},
    };
    for (const Case& c : cases) {
        for (bool debug : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (debug ? " (debug)" : ""));
            std::size_t builtWhole = 0, builtLess = 0;
            const std::vector<std::string> whole = stripRun(c.primary, c.custom, false, debug, &builtWhole);
            const std::vector<std::string> less = stripRun(c.primary, c.custom, true, debug, &builtLess);
            ASSERT_EQ(whole.size(), less.size());
            for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(whole[i], less[i]) << "frame " << i;
            // Identical output is required of every case, while building fewer entries is expected
            // only where the case says so.
            EXPECT_EQ(builtLess < builtWhole, c.fewerBuilt);
            // Recycled themes, whole or less, give what fresh ones give.
            for (bool omit : {false, true}) {
                const std::vector<std::string> recycled = stripRun(c.primary, c.custom, omit, debug, nullptr, true);
                ASSERT_EQ(recycled.size(), whole.size());
                for (std::size_t i = 0; i < whole.size(); ++i)
                    EXPECT_EQ(recycled[i], whole[i]) << "frame " << i << (omit ? " (less)" : "");
            }
        }
    }
}

}  // namespace
