/*
 * Tests ExrAttributeMapping on its own, without files: each case builds a mapping, applies
 * attributes in order with apply and collects the themes with finish. Table-driven cases cover the
 * text and QTKEY attribute each attribute sets, attributes skipped for an unknown name, wrong case
 * or wrong type, composite entries built only after the last attribute, the split of the capture
 * date, reuse of a spent frame's themes, the eleven themes and their order, and the frame-line
 * entries with and without debug and the key flag.
 */
#include "openexr/exr_attribute_mapping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Copies the bit pattern into a float through memcpy; the rows use it for the all-ones pattern,
// which is a NaN, to check that such values show as "--".
float bitsToFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Gives the first theme of that name, or null when the list holds none.
const MetaDataTheme* findTheme(const MetaData& themes, const std::string& name) {
    for (const MetaDataTheme& theme : themes)
        if (theme.name == name) return &theme;
    return nullptr;
}

// One header attribute as the mapping receives it: its exact name and a typed value.
struct Attribute {
    std::string name;
    ExrValue value;
};

// The themes of a header with these attributes, in this order.
MetaData mapAttributes(const std::vector<Attribute>& attributes, bool debug = false, bool showKeys = false) {
    // A default mapping, with no spent themes to take over and no start narrowing the entries.
    ExrAttributeMapping mapping;
    for (const Attribute& a : attributes) mapping.apply(a.name, a.value);
    MetaData themes;
    mapping.finish(themes, debug, showKeys);
    return themes;
}

// An absent theme gives a default-constructed entry, so the checks on value and key still run
// rather than crash.
MetaDataEntry entryOf(const MetaData& themes, const std::string& theme, const std::string& entry) {
    const MetaDataTheme* found = findTheme(themes, theme);
    return found ? found->getEntry(entry) : MetaDataEntry{};
}

std::string keyOf(const MetaDataEntry& entry) {
    auto key = entry.attributes.find("QTKEY");
    return key == entry.attributes.end() ? "<none>" : key->second;
}

// Names of the themes the rows look entries up in.
const std::string kDevice = "Camera Device Information";
const std::string kContent = "Image Content Information";
const std::string kLens = "Lens Information";
const std::string kClip = "Clip Information";
const std::string kVfx = "VFX Information";
const std::string kSound = "Sound Information";

// Makes the literal a std::string_view, the type the rows give ExrValue for text.
std::string_view sv(const char* text) { return text; }

struct RowCase {
    const char* label;
    std::string attribute;
    ExrValue value;
    std::string theme;
    std::string entry;
    std::string text;
    std::string key;  // empty: the attribute's name
};

// Each row is one attribute alone in a header and the value and key of the entry it fills. Numbers
// traced from the rows: 24000/1001 gives "23.976"; an expTime of 0.02 gives "20.000 ms"; a data
// window from (100, 50) to (1123, 817) is 1123 - 100 + 1 = 1024 wide and 817 - 50 + 1 = 768 high;
// the extreme corners give 2147483647 + 2147483648 + 1 = 4294967296, more than 32 bits hold.
// CAM4711 gives "4711" while ABCD and AB stay whole; a lag type maps only in exact upper case.
const RowCase kAttributeRows[] = {
        {"TimeCode", "timeCode", ExrTimeCode{1, 2, 3, 4, true}, kDevice, "Master TC", "01:02:03:04", ""},
        {"DropFrameYes", "timeCode", ExrTimeCode{1, 2, 3, 4, true}, kDevice, "Master TC Drop Frame", "yes", ""},
        {"DropFrameNo", "timeCode", ExrTimeCode{10, 20, 30, 12, false}, kDevice, "Master TC Drop Frame", "no", ""},
        {"SoundTc", "com.kelm.camera.SoundTimeCode", ExrTimeCode{10, 0, 59, 23, false}, kSound, "Sound TC",
                "10:00:59:23", ""},
        {"CameraIdSeven", "cameraIdentifier", sv("CAM4711"), kDevice, "Camera ID", "4711", ""},
        {"CameraIdFour", "cameraIdentifier", sv("ABCD"), kDevice, "Camera ID", "ABCD", ""},
        {"CameraIdTwo", "cameraIdentifier", sv("AB"), kDevice, "Camera ID", "AB", ""},
        {"Text", "reelName", sv("A001"), kClip, "Reel", "A001", ""},
        {"SensorFps", "framesPerSecond", ExrRational{24000, 1001}, kDevice, "Sensor FPS", "23.976", ""},
        {"ProjectFps", "captureRate", ExrRational{25, 1}, kDevice, "Project FPS", "25", ""},
        {"ExposureTime", "expTime", 0.02f, kDevice, "Exposure Time", "20.000 ms", ""},
        {"ExposureTimeUnset", "expTime", bitsToFloat(0xFFFFFFFFu), kDevice, "Exposure Time", "--", ""},
        {"ExposurePhase", "com.kelm.camera.ExposurePhase", 0.25f, kDevice, "Exposure Phase", "25.000", ""},
        {"ExposurePhaseUnset", "com.kelm.camera.ExposurePhase", bitsToFloat(0xFFFFFFFFu), kDevice,
                "Exposure Phase", "--", ""},
        {"TimeBase", "com.kelm.camera.TimeBase", 25.0f, kDevice, "Master TC Time Base", "25.000", ""},
        {"ShutterAngle", "interim.camera.shutterAngle", 172.8f, kDevice, "Shutter Angle", "172.8", ""},
        {"Vari", "com.kelm.camera.Variframe", int32_t{7}, kDevice, "Vari", "Valid Image", ""},
        {"FrameCount", "imageCounter", int32_t{1234}, kDevice, "Master TC Frame Count", "1234", ""},
        {"FrameCountUnset", "imageCounter", int32_t{-1}, kDevice, "Master TC Frame Count", "--", ""},
        {"OrientInt", "com.kelm.camera.ImageOrient", int32_t{9}, kContent, "Image Orientation",
                "H flip in camera and V flip by reader", ""},
        {"OrientText", "com.kelm.camera.ImageOrient", sv("No flip"), kContent, "Image Orientation", "No flip", ""},
        {"ColorSpaceInt", "com.kelm.camera.ColorGamma", int32_t{2}, kContent, "Target Color Space", "LogQWGam", ""},
        {"WbFactorR", "com.kelm.camera.WbFactor", ExrVector{1.5f, 1.0f, 2.25f}, kContent, "WB Factor R",
                "1.500000", ""},
        {"WbFactorB", "com.kelm.camera.WbFactor", ExrVector{1.5f, 1.0f, 2.25f}, kContent, "WB Factor B",
                "2.250000", ""},
        {"CdlOffsetB", "com.kelm.camera.LookCdlOffset", ExrVector{0.01f, 0.0f, -0.02f}, kContent,
                "CDL Offset B", "-0.0200", ""},
        {"PrinterLightsG", "com.kelm.camera.LookPrintLight", ExrVector{25, 26, 24}, kContent,
                "Printer Lights G", "26.0000", ""},
        {"Iso", "isoSpeed", 800.0f, kContent, "Exposure Index ASA", "800", ""},
        {"Squeeze", "pixelAspectRatio", 1.0f, kContent, "Lens Squeeze", "1.000", ""},
        {"Saturation", "com.kelm.camera.LookSaturation", 1.25f, kContent, "CDL Saturation", "1.250000", ""},
        {"Kelvin", "interim.camera.wbKelvin", int32_t{5600}, kContent, "White Balance", "5600", ""},
        {"TintPositive", "com.kelm.camera.WbTintCc", int32_t{12}, kContent, "White Balance CC", "12", ""},
        {"TintNegative", "com.kelm.camera.WbTintCc", int32_t{-3}, kContent, "White Balance CC", "-3", ""},
        {"TintAllOnes", "com.kelm.camera.WbTintCc", int32_t{-1}, kContent, "White Balance CC", "--", ""},
        {"UnitPrefHr", "com.kelm.camera.UnitPrefHr", sv("Metric"), kLens, "Lens Distance Unit", "Metric",
                "com.kelm.camera.UnitPref"},
        {"LagConstant", "com.kelm.camera.WqnLagType", sv("CONSTANT"), kLens, "Wqn Lag Type", "1", ""},
        {"LagNone", "com.kelm.camera.RawEncLagType", sv("NONE"), kLens, "RawEncoderLagType", "0", ""},
        {"LagUnknown", "com.kelm.camera.WqnLagType", sv("UNKNOWN"), kLens, "Wqn Lag Type", "--", ""},
        {"LagLowerCase", "com.kelm.camera.WqnLagType", sv("constant"), kLens, "Wqn Lag Type", "--", ""},
        {"Focus", "focus", 2.5f, kLens, "Lens Focus Distance", "2.5", ""},
        {"Iris", "com.kelm.camera.LensLinearIris", 2.8f, kLens, "Lens Iris", "1.4 + 8/10", "aperture"},
        {"LinearIris", "com.kelm.camera.LensLinearIris", 2.8f, kLens, "Lens Linear Iris", "2800", "aperture"},
        {"IrisNaN", "com.kelm.camera.LensLinearIris", std::numeric_limits<float>::quiet_NaN(), kLens,
                "Lens Iris", "--", "aperture"},
        {"LinearIrisAllOnes", "com.kelm.camera.LensLinearIris", bitsToFloat(0xFFFFFFFFu), kLens,
                "Lens Linear Iris", "--", "aperture"},
        {"LinearIrisOutOfRange", "com.kelm.camera.LensLinearIris", 1e30f, kLens, "Lens Linear Iris", "--",
                "aperture"},
        {"NdDensity", "com.kelm.camera.NdFilterDensity", 1.2f, kLens, "ND Filter Density", "1.2", ""},
        {"LagValue", "com.kelm.camera.WqnLagValue", int32_t{-2}, kLens, "Wqn Lag Value", "-2", ""},
        {"FocalRaw", "com.kelm.camera.WqnEncZoomRaw", int32_t{103}, kLens, "RawEncoderFocal RawWqn", "103",
                "com.kelm.camera.WqnEncFocalRaw"},
        {"FocalMotorRaw", "com.kelm.camera.ZvmEncZoomRaw", int32_t{104}, kLens, "RawEncoderFocal RawMotor",
                "104", "com.kelm.camera.ZvmEncFocalRaw"},
        {"IrisLimit", "com.kelm.camera.ZvmEncIrisMax", int32_t{12}, kLens, "EncoderLimIrisMotorMax", "12", ""},
        {"UvYes", "com.kelm.camera.UvFilter", int32_t{1}, kLens, "UV Filter", "yes", ""},
        {"IrBlackOther", "com.kelm.camera.IrBlackFilter", int32_t{2}, kLens, "IR BlackFilter", "--", ""},
        {"CircleTake", "interim.clip.circleTake", int32_t{0}, kClip, "Circle Take", "no", ""},
        {"Tilt", "com.kelm.camera.Tilt", -1.5f, kVfx, "Camera Tilt", "-1.5", ""},
        {"MasterSlave", "com.kelm.camera.MasterSlave", int32_t{2}, kVfx, "Master Slave Setup Info", "slave", ""},
        {"Eye", "com.kelm.camera.EyeIndex", int32_t{1}, kVfx, "3D Eye Info", "left eye", ""},
        {"EyeText", "com.kelm.camera.EyeIndex", sv("left"), kVfx, "3D Eye Info", "left", ""},
        {"PixelMaskingLowByte", "com.kelm.camera.DiagUsrPxlMpAct", int32_t{0x101}, "Camera Information",
                "User Pixel Masking", "ON", ""},
        {"PixelMaskingOff", "com.kelm.camera.DiagUsrPxlMpAct", int32_t{2}, "Camera Information",
                "User Pixel Masking", "OFF", ""},
        {"NrApplied", "com.kelm.camera.NR.Applied", int32_t{1}, "Noise Reduction Information",
                "Noise Reduction Applied", "KELM", ""},
        {"NrAppliedTwo", "com.kelm.camera.NR.Applied", int32_t{2}, "Noise Reduction Information",
                "Noise Reduction Applied", "OFF", ""},
        {"NrStrength", "com.kelm.camera.NR.Strength", 0.5f, "Noise Reduction Information",
                "Noise Reduction Strength", "0.500000", ""},
        {"WidthMinNotZero", "dataWindow", ExrBox{100, 50, 1123, 817}, "Image Data Information",
                "Image Width", "1024", ""},
        {"HeightMinNotZero", "dataWindow", ExrBox{100, 50, 1123, 817}, "Image Data Information",
                "Image Height", "768", ""},
        {"WidthExtremeCorners", "dataWindow",
                ExrBox{std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max(), 0},
                "Image Data Information", "Image Width", "4294967296", ""}};

// Each row is mapped alone; besides value and key, the filled entry must carry no override and no
// unit.
TEST(ExrAttributeMapping, EachRowSetsItsEntryWithItsKey) {
    for (const RowCase& c : kAttributeRows) {
        SCOPED_TRACE(c.label);
        const MetaData themes = mapAttributes({{c.attribute, c.value}});
        const MetaDataEntry entry = entryOf(themes, c.theme, c.entry);
        EXPECT_EQ(entry.value, c.text);
        EXPECT_EQ(keyOf(entry), c.key.empty() ? c.attribute : c.key);
        EXPECT_TRUE(entry.override.empty());
        EXPECT_TRUE(entry.unit.empty());
    }
}


// An attribute whose entry must stay empty, with the theme and entry it would otherwise fill.
struct SkippedCase {
    const char* label;
    std::string attribute;
    ExrValue value;
    std::string theme;
    std::string entry;
};

// A name matches only in its exact case, and a known name carrying another type than its entry
// takes is skipped; the unknown name is checked against Reel, which it must leave empty.
const SkippedCase kSkippedAttributes[] = {{"ExpTimeAsInt", "expTime", int32_t{20}, kDevice, "Exposure Time"},
                      {"ReelAsFloat", "reelName", 1.0f, kClip, "Reel"},
                      {"NdTypeAsInt", "com.kelm.camera.NdFilterType", int32_t{3}, kLens, "ND Filter Type"},
                      {"NameInOtherCase", "ReelName", sv("A001"), kClip, "Reel"},
                      {"NameInUpperCase", "EXPTIME", 0.02f, kDevice, "Exposure Time"},
                      {"UnknownName", "com.kelm.camera.Unknown", sv("x"), kClip, "Reel"}};

// A mapping that takes over a spent frame's themes gives what a fresh one gives: entries the
// spent frame set (value and key) and this one does not are empty again, whether the spent
// themes came whole, stripped of entries, with a theme gone, with debug and key extras, with
// entries of other names among their own, or with attributes of the theme itself.
TEST(ExrAttributeMapping, ThemesOverASpentFramesEqualFreshOnes) {
    // Every row's attribute in one header, so the full frame fills as many entries as the table
    // reaches.
    std::vector<Attribute> all;
    for (const RowCase& c : kAttributeRows) all.push_back({c.attribute, c.value});
    const std::vector<Attribute> few{{"reelName", sv("B002")}, {"timeCode", ExrTimeCode{1, 2, 3, 4, true}}};
    // The frames run full, small, empty and full again, so each frame takes over themes that set
    // more or fewer entries than it does itself.
    const std::vector<std::vector<Attribute>> frames{all, few, {}, all};
    for (const bool debug : {false, true}) {
        // damage picks how the spent themes are changed before the next frame takes them: 0 not at
        // all, 1 one entry removed, 2 one theme removed, 3 entries stripped and a foreign one
        // added, 4 an attribute added to a theme.
        for (const int damage : {0, 1, 2, 3, 4}) {
            SCOPED_TRACE(std::to_string(debug) + " " + std::to_string(damage));
            MetaData spent;
            for (std::size_t f = 0; f < frames.size(); ++f) {
                // The mapping takes over whatever the previous frame left in spent, empty on the
                // first frame.
                ExrAttributeMapping mapping(&spent);
                for (const Attribute& a : frames[f]) mapping.apply(a.name, a.value);
                MetaData themes;
                // debug serves as the key flag as well, so the debug pass also brings the "Hex"
                // and frame-line key extras.
                mapping.finish(themes, debug, debug);
                // The reference is a fresh mapping of the same attributes and flags; ASSERT stops
                // the frame loop at the first difference.
                ASSERT_EQ(themes, mapAttributes(frames[f], debug, debug)) << "frame " << f;
                // Index 2 is Camera Device Information in the order the empty-header test checks;
                // index 3 is Image Data, 4 Image Content and 5 Lens.
                if (damage == 1) themes[2].entries.erase(themes[2].entries.begin() + 1);
                if (damage == 2) themes.erase(themes.begin() + 3);
                if (damage == 3) {
                    // First and last entries stripped, one of another name in their midst.
                    std::vector<MetaDataEntry>& entries = themes[4].entries;
                    entries.erase(entries.begin());
                    entries.pop_back();
                    // The foreign entry carries its own QTKEY, which the next frame must not keep.
                    entries.insert(entries.begin() + 2, MetaDataEntry("Other", "x", "", "", {{"QTKEY", "k"}}));
                }
                if (damage == 4) themes[5].attributes.emplace("Hex", "1");
                // Moving the themes into spent hands their memory to the next frame's mapping.
                spent = std::move(themes);
            }
        }
    }
}

// A skipped attribute must leave both the value and the attributes empty, so no QTKEY is set
// either.
TEST(ExrAttributeMapping, UnknownNamesAndOtherTypesLeaveTheEntryEmpty) {
    for (const SkippedCase& c : kSkippedAttributes) {
        SCOPED_TRACE(c.label);
        const MetaDataEntry entry = entryOf(mapAttributes({{c.attribute, c.value}}), c.theme, c.entry);
        EXPECT_EQ(entry.value, "");
        EXPECT_TRUE(entry.attributes.empty());
    }
}


// Even with no attributes, finish gives all eleven themes with their full entry lists, the Time
// Code copy and the composites' keys.
TEST(ExrAttributeMapping, EmptyHeaderGivesElevenThemesInOrderWithTheComposites) {
    const MetaData themes = mapAttributes({});
    std::vector<std::string> names;
    for (const MetaDataTheme& theme : themes) names.push_back(theme.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Time Code", "Clip Information", "Camera Device Information",
                                               "Image Data Information", "Image Content Information",
                                               "Lens Information", "VFX Information", "Sound Information",
                                               "Camera Information", "Frame Line Information",
                                               "Noise Reduction Information"}));
    // Counting starts at 1 because the Time Code theme holds only its copy of Master TC, and the
    // frame-line theme is counted on its own below.
    std::size_t entries = 0;
    for (std::size_t i = 1; i < themes.size(); ++i)
        if (themes[i].name != "Frame Line Information") entries += themes[i].entries.size();
    EXPECT_EQ(entries, 116u);
    EXPECT_EQ(findTheme(themes, "Frame Line Information")->entries.size(), 52u);
    ASSERT_EQ(themes[0].entries.size(), 1u);
    // With no timeCode the copy is still there, a Master TC entry with an empty value and no
    // attributes.
    EXPECT_EQ(themes[0].entries[0], MetaDataEntry("Master TC", "", "", "", {}));

    const MetaDataEntry lens = entryOf(themes, kLens, "Lens Model");
    EXPECT_EQ(lens.value, "");
    // A composite carries a key that names its parts in brackets, even while all of them are
    // empty.
    EXPECT_EQ(keyOf(lens), "lensModel[Make]");
    const MetaDataEntry recorder = entryOf(themes, kDevice, "Recorder Type");
    // Recorder Type joins make, model and firmware version with single blanks, so three empty
    // parts give two blanks.
    EXPECT_EQ(recorder.value, "  ");
    EXPECT_EQ(keyOf(recorder), "recorderMake[Model,FirmwareVersion]");
    // Unlike Recorder Type, Camera Product stays empty without its attribute, yet keeps its key.
    EXPECT_EQ(entryOf(themes, kDevice, "Camera Product").value, "");
    EXPECT_EQ(keyOf(entryOf(themes, kDevice, "Camera Product")), "com.kelm.camera.Product");
    EXPECT_EQ(entryOf(themes, kDevice, "Camera SubProduct").value, "");
}

struct CompositeCase {
    const char* label;
    std::vector<Attribute> attributes;
    std::string theme;
    std::string entry;
    std::string text;
};

// A lens make alone is followed by its blank ("Kelm ") while a model alone has none; a model alone
// gives " Mag " since the blanks around it stay. The sub-product text stays empty without a
// product, and with both look attributes the Look entry shows the file name.
const CompositeCase kComposites[] = {
        {"LensMakeAlone", {{"lensMake", sv("Kelm")}}, kLens, "Lens Model", "Kelm "},
        {"LensModelAlone", {{"lensModel", sv("Prime 35")}}, kLens, "Lens Model", "Prime 35"},
        {"MakeFirst", {{"lensMake", sv("Kelm")}, {"lensModel", sv("Prime 35")}}, kLens, "Lens Model",
                      "Kelm Prime 35"},
        {"ModelFirst", {{"lensModel", sv("Prime 35")}, {"lensMake", sv("Kelm")}}, kLens, "Lens Model",
                      "Kelm Prime 35"},
        {"RecorderAll",
                      {{"recorderFirmwareVersion", sv("1.0")}, {"recorderMake", sv("Kelm")}, {"recorderModel", sv("Mag")}},
                      kDevice, "Recorder Type", "Kelm Mag 1.0"},
        {"RecorderModelOnly", {{"recorderModel", sv("Mag")}}, kDevice, "Recorder Type", " Mag "},
        {"Product", {{"com.kelm.camera.Product", int32_t{0x10002}}}, kDevice, "Camera Product", "Kest"},
        {"SubProduct",
                      {{"com.kelm.camera.Product", int32_t{2}}, {"com.kelm.camera.SubProduct", int32_t{3}}}, kDevice,
                      "Camera SubProduct", " Kest Orn YB"},
        {"SubProductWithoutProduct", {{"com.kelm.camera.SubProduct", int32_t{3}}}, kDevice,
                      "Camera SubProduct", ""},
        {"LookFileNameWins",
                      {{"com.kelm.camera.LookFileActive", sv("active")}, {"com.kelm.camera.LookFileName", sv("Warm")}},
                      kContent, "Look", "Warm"}};

// MakeFirst and ModelFirst give the same text, so a composite does not depend on the order its
// parts arrive in.
TEST(ExrAttributeMapping, CompositesAreBuiltAfterTheLastAttribute) {
    for (const CompositeCase& c : kComposites) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(entryOf(mapAttributes(c.attributes), c.theme, c.entry).value, c.text);
    }
}


struct DateCase {
    const char* label;
    std::string text;
    std::string date;
    std::string time;
};

// Only text of exactly two parts splits into date and time; a run of blanks between them still
// splits, while a single part, a third part, or a leading or trailing blank leaves both entries
// empty.
const DateCase kCaptureDates[] = {{"OnePart", "2024:03:07", "", ""},
                                           {"TwoParts", "2024:03:07 14:05:06", "2024:03:07", "14:05:06"},
                                           {"RunOfBlanks", "2024:03:07   14:05:06", "2024:03:07", "14:05:06"},
                                           {"ThreeParts", "2024:03:07 14:05:06 UTC", "", ""},
                                           {"LeadingBlank", " 2024:03:07 14:05:06", "", ""},
                                           {"TrailingBlank", "2024:03:07 14:05:06 ", "", ""}};

TEST(ExrAttributeMapping, CaptureDateSplitsOnlyIntoExactlyTwoParts) {
    for (const DateCase& c : kCaptureDates) {
        SCOPED_TRACE(c.label);
        const MetaData themes = mapAttributes({{"capDate", std::string_view(c.text)}});
        const MetaDataEntry date = entryOf(themes, kDevice, "System Image Creation Date");
        const MetaDataEntry time = entryOf(themes, kDevice, "System Image Creation Time");
        EXPECT_EQ(date.value, c.date);
        EXPECT_EQ(time.value, c.time);
        // The key is checked only where a date was set, since the other cases expect nothing in
        // the entry.
        if (!c.date.empty()) {
            EXPECT_EQ(keyOf(date), "capDate");
        }
    }
}


// Both attributes fill Lens Distance Unit: the later sets the value, and the key is the base name,
// as the UnitPrefHr row also shows alone.
TEST(ExrAttributeMapping, LaterAttributeOfOneEntryWinsValueAndKey) {
    const MetaData themes =
        mapAttributes({{"com.kelm.camera.UnitPref", sv("m")}, {"com.kelm.camera.UnitPrefHr", sv("Metric")}});
    const MetaDataEntry unit = entryOf(themes, kLens, "Lens Distance Unit");
    EXPECT_EQ(unit.value, "Metric");
    EXPECT_EQ(keyOf(unit), "com.kelm.camera.UnitPref");
}

// The first theme's one entry equals the device theme's Master TC entry in value and attributes
// alike.
TEST(ExrAttributeMapping, TimeCodeThemeCopiesMasterTc) {
    const MetaData themes = mapAttributes({{"timeCode", ExrTimeCode{1, 2, 3, 4, true}}});
    ASSERT_EQ(themes[0].entries.size(), 1u);
    EXPECT_EQ(themes[0].entries[0], entryOf(themes, kDevice, "Master TC"));
    EXPECT_EQ(themes[0].entries[0].value, "01:02:03:04");
}

// finish puts Time Code before themes already in the list and the ten others after them, so one
// earlier theme gives 1 + 1 + 10 = 12.
TEST(ExrAttributeMapping, KeepsThemesAlreadyInTheList) {
    ExrAttributeMapping mapping;
    MetaData themes(1);
    themes[0].name = "Earlier";
    mapping.finish(themes, false, false);
    ASSERT_EQ(themes.size(), 12u);
    EXPECT_EQ(themes[0].name, "Time Code");
    EXPECT_EQ(themes[1].name, "Earlier");
    EXPECT_EQ(themes[2].name, "Clip Information");
}

// Covers a file name, a type, a name, a position beyond 16 bits, a width, a zero line length and a
// name of exactly 32 characters; no file 2 attribute is given.
const std::vector<Attribute> kFrameLineAttributes = {
    {"com.kelm.camera.FrmLnFilename1", sv("lines_16x9.xml")},
    {"com.kelm.camera.FrmLn1AType", int32_t{1}},
    {"com.kelm.camera.FrmLn1AName", sv("1.78")},
    {"com.kelm.camera.FrmLn1ALeft", int32_t{0x10064}},  // beyond 16 bits: the low 16 count
    {"com.kelm.camera.FrmLn1AWidth", int32_t{3840}},
    {"com.kelm.camera.FrmLn2CHLnLen", int32_t{0}},
    {"com.kelm.camera.FrmLn2BName", sv("exactly-thirty-two-characters-xx")},
};

// The missing second file shows as "--", type 1 as "Master", line length 0 as "Invisible", and the
// 32-character name is kept whole.
TEST(ExrAttributeMapping, FrameLinesGoThroughTheSectionBuilder) {
    const MetaData themes = mapAttributes(kFrameLineAttributes);
    const std::string frameLine = "Frame Line Information";
    EXPECT_EQ(entryOf(themes, frameLine, "Frame Line File 1").value, "lines_16x9.xml");
    EXPECT_EQ(entryOf(themes, frameLine, "Frame Line File 2").value, "--");
    EXPECT_EQ(entryOf(themes, frameLine, "Frame Line 1A Type").value, "Master");
    EXPECT_EQ(entryOf(themes, frameLine, "Frame Line 1A Name").value, "1.78");
    EXPECT_EQ(entryOf(themes, frameLine, "Frame Line 1A Left").value, "100");
    EXPECT_EQ(entryOf(themes, frameLine, "Frame Line 1A Width").value, "3840");
    EXPECT_EQ(entryOf(themes, frameLine, "Frame Line 2C H Hint").value, "Invisible");
    EXPECT_EQ(entryOf(themes, frameLine, "Frame Line 2B Name").value, "exactly-thirty-two-characters-xx");
}

// Without the key flag no frame-line entry has a QTKEY, though composites elsewhere keep theirs.
// With it, 50 of the 52 entries get one, whether or not their attribute was given; the version and
// validity entries are two that get none. The H Hint key names the HLnLen attribute.
TEST(ExrAttributeMapping, FrameLineKeysOnlyWithTheKeyFlag) {
    const std::string frameLine = "Frame Line Information";
    const MetaData without = mapAttributes(kFrameLineAttributes, false, false);
    for (const MetaDataEntry& entry : findTheme(without, frameLine)->entries)
        EXPECT_EQ(keyOf(entry), "<none>") << entry.name;
    EXPECT_EQ(keyOf(entryOf(without, kLens, "Lens Model")), "lensModel[Make]");

    const MetaData with = mapAttributes(kFrameLineAttributes, false, true);
    const MetaDataTheme& theme = *findTheme(with, frameLine);
    EXPECT_EQ(keyOf(theme.getEntry("Valid FramelineInformation")), "<none>");
    EXPECT_EQ(keyOf(theme.getEntry("Frameline Version")), "<none>");
    EXPECT_EQ(keyOf(theme.getEntry("Frame Line File 2")), "com.kelm.camera.FrmLnFilename2");
    EXPECT_EQ(keyOf(theme.getEntry("Frame Line 1A Type")), "com.kelm.camera.FrmLn1AType");
    EXPECT_EQ(keyOf(theme.getEntry("Frame Line 2C H Hint")), "com.kelm.camera.FrmLn2CHLnLen");
    EXPECT_EQ(keyOf(theme.getEntry("Frame Line 1B V Hint")), "com.kelm.camera.FrmLn1BVLnLen");
    std::size_t keyed = 0;
    for (const MetaDataEntry& entry : theme.entries) keyed += entry.attributes.count("QTKEY");
    EXPECT_EQ(keyed, 50u);
}

// Debug adds a "Hex" attribute with the int's four bytes in dotted hex, lowest byte first: 2 gives
// 02.00.00.00.
TEST(ExrAttributeMapping, DebugAddsTheFrameLineHex) {
    const MetaData themes = mapAttributes({{"com.kelm.camera.FrmLn1AType", int32_t{2}}}, true, false);
    const MetaDataEntry type = entryOf(themes, "Frame Line Information", "Frame Line 1A Type");
    EXPECT_EQ(type.attributes.at("Hex"), "02.00.00.00");
}

// Only the exact texts NONE and CONSTANT map; a trailing blank, another word or empty text gives
// "--".
TEST(ExrAttributeMapping, LagTypeTexts) {
    EXPECT_EQ(lagTypeText("UNKNOWN"), "--");
    EXPECT_EQ(lagTypeText("NONE"), "0");
    EXPECT_EQ(lagTypeText("CONSTANT"), "1");
    EXPECT_EQ(lagTypeText("CONSTANT "), "--");
    EXPECT_EQ(lagTypeText(""), "--");
}

}  // namespace
