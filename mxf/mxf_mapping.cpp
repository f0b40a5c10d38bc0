// MxfUtil::mapToEntries: static keys and one frame's dynamic metadata record to a camera raw
// frame header and its themes. Each section is filled in the header (which starts all
// ones) from its static-key table and its record words, turned into entries by the
// section's builder, then given its entry overrides and, on request, its "QTKEY" tags.
#include "mxf/mxf_util.h"

#include "rawheader/camera_device.h"
#include "rawheader/camera_info.h"
#include "rawheader/clip_section.h"
#include "rawheader/frame_line.h"
#include "rawheader/image_content.h"
#include "rawheader/image_data.h"
#include "rawheader/lens_data.h"
#include "rawheader/section_common.h"
#include "rawheader/sound.h"
#include "rawheader/vfx.h"

#include <boost/lexical_cast.hpp>

#include <cstdlib>
#include <locale>
#include <optional>
#include <span>
#include <sstream>

#define KELM_KEY(name) "com.kelm.camera." name

namespace {

constexpr const char* kUuidKey = "com.apple.finalcutstudio.media.uuid";

// How a static value text becomes a field.
enum class Conversion {
    Text,        // fixed text field: NUL-padded, cut without terminator when longer
    Int,         // decimal integer (strtol rules; no digits give 0), 32 bits
    Int16,       // the same, low 16 bits
    IntAsFloat,  // the integer as a 32-bit float
    Float,       // decimal floating point (no number gives 0)
    AutoBase,    // unsigned, base from the text (0x hex, 0 octal), the field's width
    Unsigned,    // stream extraction of a u32; no number leaves the field unset
    FourCc,      // textToFourCc
    Char,        // textToChar
    Word,        // trimmed, upper-cased, one of the listed words; else unset
    ExactWord,   // exactly one of the listed words; else unset
    LowBit,      // the integer's lowest bit replaces the lowest bit of the u32 field
};

struct WordValue {
    const char* word;
    uint32_t value;
};

struct StaticField {
    const char* key;
    uint16_t offset;  // in the section
    uint16_t width;   // bytes
    Conversion conversion;
    std::span<const WordValue> words = {};
};

struct Tag {
    const char* entry;
    const char* key;
};

struct RecordWord {
    uint16_t record;  // byte offset of the word in the record
    uint16_t offset;  // in the section
};

constexpr WordValue kUnitWords[] = {{"METER", 1}, {"METRIC", 1}, {"FEET", 0}, {"IMPERIAL", 0}};
constexpr WordValue kOnOffWords[] = {{"ON", 1}, {"OFF", 0}};
constexpr WordValue kCdlModeWords[] = {{"KELM_LOOK_NONE", 0}, {"KELM_LOOK_TARVO_VIDEO", 1},
                                       {"KELM_LOOK_CDL_VIDEO", 2}, {"KELM_LOOK_CDL_LOGQ", 3}};

// ---- Clip Information ----
constexpr StaticField kClipFields[] = {
    {KELM_KEY("ReelName"), 8, 8, Conversion::Text},
    {KELM_KEY("SceneName"), 16, 16, Conversion::Text},
    {KELM_KEY("TakeName"), 32, 8, Conversion::Text},
    {KELM_KEY("ProductionInfoProduction"), 104, 32, Conversion::Text},
    {KELM_KEY("ProductionInfoDirector"), 40, 32, Conversion::Text},
    {KELM_KEY("ProductionInfoCompany"), 136, 32, Conversion::Text},
    {KELM_KEY("ProductionInfoCinematographer"), 72, 32, Conversion::Text},
    {KELM_KEY("CameraClipName"), 424, 24, Conversion::Text},
};
// Joined into one text at offset 168 (text 256), in this order.
struct UserInfoPart {
    const char* key;
    const char* label;
};
constexpr UserInfoPart kUserInfoParts[] = {
    {KELM_KEY("ProductionInfoLocation"), "Location:"},
    {KELM_KEY("ProductionInfoOperator"), "Operator:"},
    {KELM_KEY("ProductionInfoUser1"), "UserInfo1:"},
    {KELM_KEY("ProductionInfoUser2"), "UserInfo2:"},
};
constexpr uint16_t kUserInfoOffset = 168, kUserInfoWidth = 256;
constexpr Tag kClipTags[] = {
    {"Reel", KELM_KEY("ReelName")},
    {"Scene", KELM_KEY("SceneName")},
    {"Take", KELM_KEY("TakeName")},
    {"Production", KELM_KEY("ProductionInfoProduction")},
    {"Director", KELM_KEY("ProductionInfoDirector")},
    {"Production Company", KELM_KEY("ProductionInfoCompany")},
    {"Cinematographer", KELM_KEY("ProductionInfoCinematographer")},
    {"Location", KELM_KEY("ProductionInfoLocation")},
    {"Operator", KELM_KEY("ProductionInfoOperator")},
    {"User Info 1", KELM_KEY("ProductionInfoUser1")},
    {"User Info 2", KELM_KEY("ProductionInfoUser2")},
    {"Camera Clip Name", KELM_KEY("CameraClipName")},
};

// ---- Camera Device Information ----
constexpr StaticField kCameraDeviceFields[] = {
    {KELM_KEY("CameraSerialNumber"), 16, 4, Conversion::Int},
    {KELM_KEY("CameraId"), 20, 4, Conversion::FourCc},
    {KELM_KEY("CameraIndex"), 24, 4, Conversion::Char},
    {KELM_KEY("SensorFps"), 64, 4, Conversion::Int},
    {KELM_KEY("ProjectFps"), 68, 4, Conversion::Int},
    {KELM_KEY("MirrorShutterRunning"), 356, 4, Conversion::LowBit},
    {kUuidKey, 368, 16, Conversion::Text},
    {KELM_KEY("CameraModel"), 408, 20, Conversion::Text},
    {KELM_KEY("Product"), 428, 2, Conversion::Int16},
    {KELM_KEY("SubProduct"), 430, 2, Conversion::Int16},
};
constexpr RecordWord kCameraDeviceWords[] = {
    {92, 44},   // exposure time
    {96, 48},   // shutter angle
    {100, 56},  // speed-ramp start
    {104, 60},  // speed-ramp end frame
    {76, 28},   // system creation date
    {80, 32},   // system creation time
};
// Eight 16-byte timecode slots from offset 72 ("Master TC" first): words 0 and 1 from the
// record, word 2 the project FPS field with bit 31 set, word 3 one record word for all.
constexpr uint16_t kTimecodeSlotOffset = 72, kTimecodeSlotSize = 16, kTimecodeSlots = 8;
constexpr uint16_t kTimecodeRecordFirst = 112, kTimecodeRecordStep = 8;
constexpr uint16_t kTimecodeUserWord = 20;
constexpr uint16_t kProjectFpsField = 68;
constexpr uint32_t kTimecodeRateFlag = 0x80000000u;
constexpr Tag kCameraDeviceTags[] = {
    {"Camera Serial Number", KELM_KEY("CameraSerialNumber")},
    {"Camera ID", KELM_KEY("CameraId")},
    {"Camera Index", KELM_KEY("CameraIndex")},
    {"Sensor FPS", KELM_KEY("SensorFps")},
    {"Project FPS", KELM_KEY("ProjectFps")},
    {"Mirror Shutter Running", KELM_KEY("MirrorShutterRunning")},
    {"UUID", kUuidKey},
    {"Camera Model", KELM_KEY("CameraModel")},
    {"Camera Family", KELM_KEY("CameraModel")},
    {"Camera Product", KELM_KEY("Product")},
    {"Camera SubProduct", KELM_KEY("SubProduct")},
    {"Camera SUP Version", KELM_KEY("SupVersion")},
    {"Camera SUP Name", KELM_KEY("SupVersion")},
    {"Shutter Angle", KELM_KEY("ShutterAngle")},
    {"Storage Media Serial Number", KELM_KEY("SxsSerialNumber")},
    {"System Image Creation Date", KELM_KEY("UserDate")},
    {"System Image Creation Time", KELM_KEY("UserTime")},
    {"System Image Timezone Offset", KELM_KEY("TimeZone")},
    {"System Image Timezone DST", KELM_KEY("Dst")},
};

// ---- Image Content Information ----
constexpr StaticField kImageContentFields[] = {
    {KELM_KEY("WhiteBalanceKelvin"), 8, 4, Conversion::Int},
    {KELM_KEY("WhiteBalanceTintCc"), 12, 4, Conversion::IntAsFloat},
    {KELM_KEY("ExposureIndexAsa"), 32, 4, Conversion::Int},
    {KELM_KEY("CdlApplicationMode"), 220, 4, Conversion::ExactWord, kCdlModeWords},
    {KELM_KEY("LookFileActive"), 120, 32, Conversion::Text},
    {KELM_KEY("ImageOrientation"), 116, 4, Conversion::AutoBase},
    {KELM_KEY("PixelAspectRatio"), 112, 4, Conversion::Float},
};
constexpr Tag kImageContentTags[] = {
    {"White Balance", KELM_KEY("WhiteBalanceKelvin")},
    {"White Balance CC", KELM_KEY("WhiteBalanceTintCc")},
    {"Exposure Index ASA", KELM_KEY("ExposureIndexAsa")},
    {"Target Color Space", KELM_KEY("ColorGammaSxS")},
    {"Look Burned In", KELM_KEY("LookFileBurnedIn")},
    {"Image Orientation", KELM_KEY("ImageOrientation")},
    {"Lens Squeeze", KELM_KEY("PixelAspectRatio")},
};

// ---- Lens Information ----
constexpr StaticField kLensFields[] = {
    {KELM_KEY("LensSerialNumber"), 16, 4, Conversion::Unsigned},
    {KELM_KEY("UnitPreference"), 4, 4, Conversion::Word, kUnitWords},
    {KELM_KEY("LensType"), 40, 32, Conversion::Text},
    {KELM_KEY("NdFilterType"), 24, 2, Conversion::AutoBase},
    {KELM_KEY("NdFilterDensity"), 26, 2, Conversion::AutoBase},
};
// The twelve encoder limits: the key of slot k is the lens key set's k-th name.
constexpr uint16_t kEncoderLimitOffset = 84, kEncoderLimitWidth = 2;
constexpr const char* kEncoderLimitEntries[kLensKeyCount] = {
    "EncoderLimFocusWqnMin",   "EncoderLimFocusWqnMax",   "EncoderLimFocalWqnMin",
    "EncoderLimFocalWqnMax",   "EncoderLimIrisWqnMin",    "EncoderLimIrisWqnMax",
    "EncoderLimFocusMotorMin", "EncoderLimFocusMotorMax", "EncoderLimFocalMotorMin",
    "EncoderLimFocalMotorMax", "EncoderLimIrisMotorMin",  "EncoderLimIrisMotorMax"};
constexpr Tag kLensTags[] = {
    {"Lens Serial Number", KELM_KEY("LensSerialNumber")},
    {"Lens Distance Unit", KELM_KEY("UnitPreference")},
    {"Lens Model", KELM_KEY("LensType")},
    {"ND Filter Type", KELM_KEY("NdFilterType")},
    {"ND Filter Density", KELM_KEY("NdFilterDensity")},
};
// Record words by metadata version: versions 2 and 3 carry the raw encoders (low and high
// 16 bits of one word each); version 3 adds the four lag bytes; other versions keep focus,
// focal length and iris 16 bytes further on and nothing else.
struct LensVersionLayout {
    RecordWord distances[3];       // focus distance, focal length, iris
    bool rawEncoders;              // words 188, 192, 196 -> 72/74, 76/78, 80/82
    bool lagBytes;                 // word 200 -> bytes 108 to 111, least significant first
};
constexpr LensVersionLayout kLensVersion2{{{176, 8}, {180, 12}, {184, 20}}, true, false};
constexpr LensVersionLayout kLensVersion3{{{176, 8}, {180, 12}, {184, 20}}, true, true};
constexpr LensVersionLayout kLensVersionOther{{{192, 8}, {196, 12}, {200, 20}}, false, false};
constexpr RecordWord kRawEncoderWords[] = {{188, 72}, {192, 76}, {196, 80}};
constexpr RecordWord kLagWord{200, 108};

const LensVersionLayout& lensLayout(int32_t version) {
    if (version == 2) return kLensVersion2;
    if (version == 3) return kLensVersion3;
    return kLensVersionOther;
}

// ---- VFX Information ----
constexpr RecordWord kVfxWords[] = {
    {204, 4}, {208, 8},  // GPS latitude
    {212, 12}, {216, 16},  // GPS longitude
    {220, 20}, {224, 24}, {228, 28},  // camera X, Y, Z
    {232, 32}, {236, 36}, {240, 40},  // camera pan, tilt, roll
};
constexpr Tag kVfxTags[] = {
    {"Master Slave Setup Info", KELM_KEY("MasterSlave")},
    {"3D Eye Info", KELM_KEY("EyeIndex")},
};

// ---- Sound Information ----
constexpr StaticField kSoundFields[] = {{KELM_KEY("SoundReel"), 52, 32, Conversion::Text}};
constexpr Tag kSoundTags[] = {{"Sound Roll", KELM_KEY("SoundReel")}};

// ---- Camera Information ----
constexpr StaticField kCameraInfoFields[] = {
    {KELM_KEY("TempSensor"), 4, 4, Conversion::Int},
    {KELM_KEY("TempKlogFpga"), 8, 4, Conversion::Int},
    {KELM_KEY("TempKpicFpga"), 12, 4, Conversion::Int},
    {KELM_KEY("TempKcomFpga"), 16, 4, Conversion::Int},
    {KELM_KEY("TempKlogBoard"), 20, 4, Conversion::Int},
    {KELM_KEY("TempKpicBoard"), 24, 4, Conversion::Int},
    {KELM_KEY("TempKcomBoard"), 28, 4, Conversion::Int},
    {KELM_KEY("MainVoltage"), 32, 4, Conversion::Int},
    {KELM_KEY("OnboardVoltage"), 36, 4, Conversion::Int},
    {KELM_KEY("UserPixelMasking"), 40, 4, Conversion::Word, kOnOffWords},
};
constexpr Tag kCameraInfoTags[] = {
    {"Sensor Temp", KELM_KEY("TempSensor")},
    {"Klog Fpga Temp", KELM_KEY("TempKlogFpga")},
    {"Kpic Fpga Temp", KELM_KEY("TempKpicFpga")},
    {"Kcom Fpga Temp", KELM_KEY("TempKcomFpga")},
    {"Klog Board Temp", KELM_KEY("TempKlogBoard")},
    {"Kpic Board Temp", KELM_KEY("TempKpicBoard")},
    {"Kcom Board Temp", KELM_KEY("TempKcomBoard")},
    {"Main Voltage", KELM_KEY("MainVoltage")},
    {"OnBoard Voltage", KELM_KEY("OnboardVoltage")},
    {"User Pixel Masking", KELM_KEY("UserPixelMasking")},
};

// ---- Frame Line Information ----
constexpr StaticField kFramelineFields[] = {
    {KELM_KEY("FramelineFileName1"), 8, 32, Conversion::Text},
    {KELM_KEY("FramelineFileName2"), 40, 32, Conversion::Text},
};
constexpr Tag kFramelineTags[] = {
    {"Frame Line File 1", KELM_KEY("FramelineFileName1")},
    {"Frame Line File 2", KELM_KEY("FramelineFileName2")},
};
// Six 48-byte rectangle blocks from offset 72; per block its fields ("FramelineRect1A.Left").
constexpr const char* kRectangleNames[] = {"1A", "1B", "1C", "2A", "2B", "2C"};
constexpr uint16_t kRectangleOffset = 72, kRectangleSize = 48;
struct RectangleField {
    const char* name;
    uint16_t offset;  // in the block
    uint16_t width;
    bool number;      // a 16-bit rectangle number (else Type: int, Name: text 32)
};
constexpr RectangleField kRectangleFields[] = {
    {"Type", 0, 4, false},     {"Name", 4, 32, false},     {"Left", 36, 2, true},
    {"Top", 38, 2, true},      {"Width", 40, 2, true},     {"Height", 42, 2, true},
    {"HorLength", 44, 2, true}, {"VerLength", 46, 2, true},
};

// The 48 rectangle keys, built once: [rectangle][field].
const std::vector<std::string>& rectangleKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> all;
        for (const char* rect : kRectangleNames)
            for (const RectangleField& field : kRectangleFields)
                all.push_back(std::string(KELM_KEY("FramelineRect")) + rect + "." + field.name);
        return all;
    }();
    return keys;
}

// ---- Conversions ----

const std::string* lookup(const StaticKeyMap& keys, const char* key) {
    auto it = keys.find(key);
    return it == keys.end() ? nullptr : &it->second;
}

void putText(KelmrawHeader& header, std::size_t at, std::size_t width, const std::string& text) {
    const std::size_t n = std::min(width, text.size());
    header.setRaw(at, {reinterpret_cast<const uint8_t*>(text.data()), n});
    header.fill(at + n, width - n, 0);
}

int64_t decimalInteger(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

std::string upperCased(std::string text) {
    const std::locale locale;
    for (char& c : text) c = std::toupper(c, locale);
    return text;
}

std::string lowerCased(std::string text) {
    const std::locale locale;
    for (char& c : text) c = std::tolower(c, locale);
    return text;
}

std::string trimmedText(const std::string& text) {
    const std::locale locale;
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(text[begin], locale)) ++begin;
    while (end > begin && std::isspace(text[end - 1], locale)) --end;
    return text.substr(begin, end - begin);
}

std::optional<uint32_t> streamUnsigned(const std::string& text) {
    std::istringstream in(text);
    uint32_t value = 0;
    if (!(in >> value)) return std::nullopt;
    return value;
}

void putNumber(KelmrawHeader& header, std::size_t at, std::size_t width, uint64_t value) {
    if (width == 2)
        header.setU16(at, static_cast<uint16_t>(value));
    else
        header.setU32(at, static_cast<uint32_t>(value));
}

void applyField(KelmrawHeader& header, std::size_t section, const StaticField& field, const std::string& value) {
    const std::size_t at = section + field.offset;
    switch (field.conversion) {
    case Conversion::Text:
        putText(header, at, field.width, value);
        break;
    case Conversion::Int:
    case Conversion::Int16:
        putNumber(header, at, field.width, static_cast<uint64_t>(decimalInteger(value)));
        break;
    case Conversion::IntAsFloat:
        header.setF32(at, static_cast<float>(static_cast<int32_t>(decimalInteger(value))));
        break;
    case Conversion::Float:
        header.setF32(at, std::strtof(value.c_str(), nullptr));
        break;
    case Conversion::AutoBase:
        putNumber(header, at, field.width, std::strtoull(value.c_str(), nullptr, 0));
        break;
    case Conversion::Unsigned:
        if (auto n = streamUnsigned(value)) header.setU32(at, *n);
        break;
    case Conversion::FourCc:
        header.setU32(at, textToFourCc(value));
        break;
    case Conversion::Char:
        header.setU32(at, textToChar(value));
        break;
    case Conversion::Word:
    case Conversion::ExactWord: {
        const std::string word = field.conversion == Conversion::Word ? upperCased(trimmedText(value)) : value;
        for (const WordValue& choice : field.words)
            if (word == choice.word) {
                header.setU32(at, choice.value);
                break;
            }
        break;
    }
    case Conversion::LowBit: {
        const uint32_t bit = static_cast<uint32_t>(decimalInteger(value)) & 1u;
        header.setU32(at, (header.u32(at) & ~1u) | bit);
        break;
    }
    }
}

void applyFields(KelmrawHeader& header, std::size_t section, std::span<const StaticField> fields,
                 const StaticKeyMap& keys) {
    for (const StaticField& field : fields)
        if (const std::string* value = lookup(keys, field.key)) applyField(header, section, field, *value);
}

void copyWords(KelmrawHeader& header, std::size_t section, std::span<const RecordWord> words,
               const DynamicMetadataRecord& record) {
    for (const RecordWord& w : words) header.setU32(section + w.offset, record.word(w.record));
}

// An entry override: the entry named `entry` takes the value `value` (losing its unit,
// override and attributes) when the theme has it.
struct EntryOverride {
    const char* entry;
    std::string value;
};

void addOverrideFromKey(std::vector<EntryOverride>& overrides, const char* entry, const StaticKeyMap& keys,
                        const char* key) {
    if (const std::string* value = lookup(keys, key)) overrides.push_back({entry, *value});
}

void applyOverrides(MetaDataTheme& theme, std::span<const EntryOverride> overrides) {
    for (const EntryOverride& o : overrides) theme.setEntryValue(o.entry, o.value);
}

void tagEntry(MetaDataTheme& theme, const char* entry, const std::string& key) {
    theme.addEntryAttribute(entry, "QTKEY", key);
}

void tagEntries(MetaDataTheme& theme, std::span<const Tag> tags) {
    for (const Tag& tag : tags) tagEntry(theme, tag.entry, tag.key);
}

}  // namespace

struct MxfUtil::StaticPart {
    bool lensData = false;  // made with lens data on: the lens section's keys are in `header`
    // All ones, with every field that a static key fills.
    KelmrawHeader header;
    // Names the frame-line values that are no 16-bit numbers; empty when there are none.
    std::string frameLineWarning;
    std::vector<EntryOverride> cameraDeviceOverrides;
    std::vector<EntryOverride> imageContentOverrides;
    std::vector<EntryOverride> vfxOverrides;
};

const MxfUtil::StaticPart& MxfUtil::staticPart() {
    if (mappedStatics && mappedStatics->lensData == lensDataEnabled) return *mappedStatics;
    const StaticKeyMap& keys = staticKeys;
    auto part = std::make_shared<StaticPart>();
    part->lensData = lensDataEnabled;
    KelmrawHeader& header = part->header;
    header.fill(0xFF);

    // Clip Information.
    applyFields(header, kClipOffset, kClipFields, keys);
    std::string userInfo;
    for (const UserInfoPart& userPart : kUserInfoParts)
        if (const std::string* value = lookup(keys, userPart.key)) userInfo += userPart.label + *value + "; ";
    if (!userInfo.empty()) putText(header, kClipOffset + kUserInfoOffset, kUserInfoWidth, userInfo);

    // Camera Device Information.
    applyFields(header, kCameraDeviceOffset, kCameraDeviceFields, keys);
    auto& device = part->cameraDeviceOverrides;
    addOverrideFromKey(device, "Storage Media Serial Number", keys, KELM_KEY("SxsSerialNumber"));
    addOverrideFromKey(device, "Camera SUP Name", keys, KELM_KEY("SupVersion"));
    if (const std::string* model = lookup(keys, KELM_KEY("CameraModel")))
        device.push_back({"Camera Family", upperCased(model->substr(0, model->find(' ')))});
    addOverrideFromKey(device, "UUID", keys, kUuidKey);
    if (const std::string* zone = lookup(keys, KELM_KEY("TimeZone")))
        device.push_back({"System Image Timezone Offset", "UTC" + *zone});
    addOverrideFromKey(device, "System Image Timezone DST", keys, KELM_KEY("Dst"));
    if (const std::string* running = lookup(keys, KELM_KEY("MirrorShutterRunning"))) {
        auto n = streamUnsigned(*running);
        device.push_back({"Mirror Shutter Running", !n ? "N/A" : *n == 0 ? "No" : "Yes"});
    }

    // Image Content Information.
    applyFields(header, kImageContentOffset, kImageContentFields, keys);
    addOverrideFromKey(part->imageContentOverrides, "Look Burned In", keys, KELM_KEY("LookFileBurnedIn"));
    addOverrideFromKey(part->imageContentOverrides, "Target Color Space", keys, KELM_KEY("ColorGammaSxS"));

    // Lens Information, on request only.
    if (lensDataEnabled) {
        applyFields(header, kLensDataOffset, kLensFields, keys);
        for (std::size_t k = 0; k < kLensKeyCount; ++k) {
            const StaticField limit{lensKeyNames[k].c_str(),
                                    static_cast<uint16_t>(kEncoderLimitOffset + k * kEncoderLimitWidth),
                                    kEncoderLimitWidth, Conversion::Int16};
            if (const std::string* value = lookup(keys, limit.key)) applyField(header, kLensDataOffset, limit, *value);
        }
    }

    // VFX Information.
    if (const std::string* setup = lookup(keys, KELM_KEY("MasterSlave"))) {
        const std::string upper = upperCased(*setup);
        const char* text = upper.find("OFF") != std::string::npos      ? "independent"
                           : upper.find("MASTER") != std::string::npos ? "master"
                           : upper.find("SLAVE") != std::string::npos  ? "slave"
                                                                       : "unknown";
        part->vfxOverrides.push_back({"Master Slave Setup Info", text});
    }
    if (const std::string* eye = lookup(keys, KELM_KEY("EyeIndex"))) {
        std::string text = lowerCased(*eye);
        if (text == "left" || text == "right") text += " eye";
        part->vfxOverrides.push_back({"3D Eye Info", std::move(text)});
    }

    // Sound Information, Camera Information.
    applyFields(header, kSoundOffset, kSoundFields, keys);
    applyFields(header, kCameraInfoOffset, kCameraInfoFields, keys);

    // Frame Line Information. A rectangle number that is no 16-bit number leaves its field
    // unset and is named in the warning.
    applyFields(header, kFramelineOffset, kFramelineFields, keys);
    const auto& rectKeys = rectangleKeys();
    std::size_t keyIndex = 0;
    for (std::size_t i = 0; i < std::size(kRectangleNames); ++i) {
        const std::size_t block = kFramelineOffset + kRectangleOffset + i * kRectangleSize;
        for (const RectangleField& field : kRectangleFields) {
            const std::string& key = rectKeys[keyIndex++];
            const std::string* value = lookup(keys, key.c_str());
            if (value == nullptr) continue;
            if (!field.number) {
                const StaticField plain{key.c_str(), field.offset, field.width,
                                        field.width == 4 ? Conversion::Int : Conversion::Text};
                applyField(header, block, plain, *value);
                continue;
            }
            try {
                header.setU16(block + field.offset, boost::lexical_cast<uint16_t>(*value));
            } catch (const boost::bad_lexical_cast&) {
                part->frameLineWarning += "Frame line value of " + key + " is not a 16-bit number: \"" + *value +
                                          "\". The field stays unset.\n";
            }
        }
    }

    mappedStatics = std::move(part);
    return *mappedStatics;
}

namespace {

// The section themes in mapping order.
enum MappedTheme : std::size_t {
    kMappedClip,
    kMappedCameraDevice,
    kMappedImageData,
    kMappedImageContent,
    kMappedLens,
    kMappedVfx,
    kMappedSound,
    kMappedCameraInfo,
    kMappedFrameline,
    kMappedRoot,
    kMappedThemeCount
};
const std::string* const kMappedThemeNames[kMappedThemeCount] = {
    &kThemeClipInformation,         &kThemeCameraDeviceInformation, &kThemeImageDataInformation,
    &kThemeImageContentInformation, &kThemeLensInformation,         &kThemeVfxInformation,
    &kThemeSoundInformation,        &kThemeCameraInformation,       &kThemeFrameLineInformation,
    &kThemeRootInformation};

// Names that fit in a string's own buffer are not worth keeping.
const std::size_t kShortNameCapacity = std::string().capacity();
constexpr std::size_t kSpareEntryNamesMax = 1024;

}  // namespace

std::vector<const EntryOmissions*> MxfUtil::sectionOmissions() const {
    std::vector<const EntryOmissions*> omitted;
    if (!strippedEntries) return omitted;
    for (const std::string* name : kMappedThemeNames) omitted.push_back(strippedEntries(*name));
    return omitted;
}

bool MxfUtil::mapToEntries(const DynamicMetadataRecord& record, MetaData& themes, KelmrawHeader& header) {
    mapFrame(record, themes, header, {});
    return true;
}

void MxfUtil::mapFrame(const DynamicMetadataRecord& record, MetaData& themes, KelmrawHeader& header,
                       std::span<const EntryOmissions* const> omitted) {
    // The omissions in force while the builder of section theme k runs.
    auto omitting = [omitted](MappedTheme k) { return EntryOmissionScope(k < omitted.size() ? omitted[k] : nullptr); };
    // Long entry names take the memory of the last frame's.
    const EntryNamePoolScope namePool(&spareEntryNames);
    spareThemes.resize(kMappedThemeCount + 1);
    // Theme k (kMappedThemeCount: "Time Code"), appended, in the storage of the last frame's.
    themes.reserve(themes.size() + kMappedThemeCount + 1);
    auto newTheme = [&](std::size_t k) -> MetaDataTheme& {
        const std::string& name = k < kMappedThemeCount ? *kMappedThemeNames[k] : kThemeTimeCode;
        MetaDataTheme& theme = themes.emplace_back(std::move(spareThemes[k]));
        if (theme.name != name) theme.name = name;
        theme.entries.clear();
        theme.attributes.clear();
        return theme;
    };
    // "Time Code" goes first; its entry is known at the end.
    const std::size_t timeCode = themes.size();
    newTheme(kMappedThemeCount);
    const bool debugOn = debug();
    const StaticPart& statics = staticPart();
    // Every field that a static key fills, the rest all ones; the record's words go on top.
    header = statics.header;

    // Clip Information.
    {
        MetaDataTheme& theme = newTheme(kMappedClip);
        {
            const EntryOmissionScope omissions = omitting(kMappedClip);
            addClipInformationEntries(ClipInformation(header), theme.entries, debugOn);
        }
        if (showQuickTimeKeys) tagEntries(theme, kClipTags);
    }

    // Camera Device Information.
    {
        MetaDataTheme& theme = newTheme(kMappedCameraDevice);
        copyWords(header, kCameraDeviceOffset, kCameraDeviceWords, record);
        const uint32_t rate = header.u32(kCameraDeviceOffset + kProjectFpsField) | kTimecodeRateFlag;
        const uint32_t user = record.word(kTimecodeUserWord);
        for (uint16_t k = 0; k < kTimecodeSlots; ++k) {
            const std::size_t slot = kCameraDeviceOffset + kTimecodeSlotOffset + k * kTimecodeSlotSize;
            header.setU32(slot, record.word(kTimecodeRecordFirst + k * kTimecodeRecordStep));
            header.setU32(slot + 4, record.word(kTimecodeRecordFirst + k * kTimecodeRecordStep + 4));
            header.setU32(slot + 8, rate);
            header.setU32(slot + 12, user);
        }
        {
            const EntryOmissionScope omissions = omitting(kMappedCameraDevice);
            addCameraDeviceInformationEntries(CameraDeviceInformation(header), theme.entries, debugOn);
        }
        applyOverrides(theme, statics.cameraDeviceOverrides);
        if (showQuickTimeKeys) tagEntries(theme, kCameraDeviceTags);
    }

    // Image Data Information: nothing known; the codec entry closes the theme.
    {
        MetaDataTheme& theme = newTheme(kMappedImageData);
        {
            const EntryOmissionScope omissions = omitting(kMappedImageData);
            addImageDataInformationEntries(ImageDataInformation(header), theme.entries, debugOn);
        }
        theme.entries.emplace_back("Recording Codec", "KELMRAW", "", "", MetaDataAttributes{});
    }

    // Image Content Information: the section is its own comparison section.
    {
        MetaDataTheme& theme = newTheme(kMappedImageContent);
        {
            const EntryOmissionScope omissions = omitting(kMappedImageContent);
            const ImageContentInformation section(header);
            addImageContentInformationEntries(section, section, theme.entries, debugOn ? 1 : 0);
        }
        applyOverrides(theme, statics.imageContentOverrides);
        if (showQuickTimeKeys) tagEntries(theme, kImageContentTags);
    }

    // Lens Information, on request only.
    if (lensDataEnabled) {
        MetaDataTheme& theme = newTheme(kMappedLens);
        const LensVersionLayout& layout = lensLayout(metadataVersion);
        copyWords(header, kLensDataOffset, layout.distances, record);
        if (layout.rawEncoders) copyWords(header, kLensDataOffset, kRawEncoderWords, record);
        if (layout.lagBytes) copyWords(header, kLensDataOffset, std::span(&kLagWord, 1), record);
        {
            const EntryOmissionScope omissions = omitting(kMappedLens);
            addLensDataInformationEntries(LensDataInformation(header), theme.entries, CameraDeviceInformation(header),
                                          debugOn);
        }
        if (showQuickTimeKeys) {
            tagEntries(theme, kLensTags);
            for (std::size_t k = 0; k < kLensKeyCount; ++k) tagEntry(theme, kEncoderLimitEntries[k], lensKeyNames[k]);
        }
    }

    // VFX Information.
    {
        MetaDataTheme& theme = newTheme(kMappedVfx);
        copyWords(header, kVfxOffset, kVfxWords, record);
        {
            const EntryOmissionScope omissions = omitting(kMappedVfx);
            addVfxInformationEntries(VfxInformation(header), theme.entries, debugOn);
        }
        applyOverrides(theme, statics.vfxOverrides);
        if (showQuickTimeKeys) tagEntries(theme, kVfxTags);
    }

    // Sound Information.
    {
        MetaDataTheme& theme = newTheme(kMappedSound);
        {
            const EntryOmissionScope omissions = omitting(kMappedSound);
            addSoundInformationEntries(SoundInformation(header), theme.entries, debugOn);
        }
        if (showQuickTimeKeys) tagEntries(theme, kSoundTags);
    }

    // Camera Information.
    {
        MetaDataTheme& theme = newTheme(kMappedCameraInfo);
        {
            const EntryOmissionScope omissions = omitting(kMappedCameraInfo);
            addCameraInformationEntries(CameraInformation(header), theme.entries, debugOn);
        }
        if (showQuickTimeKeys) tagEntries(theme, kCameraInfoTags);
    }

    // Frame Line Information. The clip's first frame names every frame-line value left unset
    // in one warning.
    {
        MetaDataTheme& theme = newTheme(kMappedFrameline);
        if (!statics.frameLineWarning.empty() && !frameLineWarningGiven) {
            frameLineWarningGiven = true;
            log(3, statics.frameLineWarning);
        }
        {
            const EntryOmissionScope omissions = omitting(kMappedFrameline);
            addFramelineInformationEntries(FramelineInformation(header), theme.entries, debugOn);
        }
        if (showQuickTimeKeys) tagEntries(theme, kFramelineTags);
    }

    // Root Information: the header's first 16 bytes stay all ones.
    {
        MetaDataTheme& theme = newTheme(kMappedRoot);
        {
            const EntryOmissionScope omissions = omitting(kMappedRoot);
            addHeaderBasicsEntries(header, theme.entries, debugOn);
        }
    }

    // "Time Code": the device theme's "Master TC" entry as it stands.
    themes[timeCode].entries.push_back(themes[timeCode + 1 + kMappedCameraDevice].getEntry("Master TC"));
}

void MxfUtil::recycleThemes(MetaData& themes) {
    // The names go back last entry first: the next frame takes them from the back in build
    // order, so each long name gets the memory it had in this frame.
    spareEntryNames.clear();
    for (auto theme = themes.rbegin(); theme != themes.rend(); ++theme)
        for (auto entry = theme->entries.rbegin(); entry != theme->entries.rend(); ++entry)
            if (entry->name.capacity() > kShortNameCapacity && spareEntryNames.size() < kSpareEntryNamesMax)
                spareEntryNames.push_back(std::move(entry->name));
    spareThemes.resize(kMappedThemeCount + 1);
    for (MetaDataTheme& theme : themes) {
        std::size_t k = 0;
        while (k < kMappedThemeCount && *kMappedThemeNames[k] != theme.name) ++k;
        if (k == kMappedThemeCount && theme.name != kThemeTimeCode) continue;
        spareThemes[k] = std::move(theme);
    }
    themes.clear();
}
