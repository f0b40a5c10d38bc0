// Entries from the QuickTime keys of a clip: the adjusters that complete the raw frame themes
// of the first frame with what only a QuickTime clip holds, and tag entries with their
// source keys. Every adjuster changes values first and tags last.
#include "foundation/text_utils.h"
#include "quicktime/quicktime_util.h"

#include "platform/byte_order.h"
#include "rawheader/section_common.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <string_view>

namespace {

// Builds a clip's metadata entries from its QuickTime key-value pairs. Each add...Entries method
// reads text or binary values from staticKeyMap, through withStaticKey callbacks, direct lookups
// or binaryKey (which rejects values that are too short). It writes them into a MetaDataTheme by
// setting, replacing, appending, or inserting entries before named anchor entries. Short key names
// become full keys by adding kPrefix through fullKey. QTKEY tagging runs only when
// showQuickTimeKeys is set, and several steps run only for cameras that isMeldaFamilyCamera or
// isLateGenerationCamera accepts.
const std::string kPrefix = "com.kelm.camera.";
const std::string kUuidKey = "com.apple.finalcutstudio.media.uuid";
const std::string kAscCdlKey = "com.apple.proapps.color.asc-cdl";

// A key given after "com.kelm.camera." unless it is a full name of another domain.
std::string fullKey(std::string_view key) {
    // Only a "com." start counts as another domain. "com.apple.finalcutstudio.media.uuid" stays as
    // it is, and "CameraModel" becomes kPrefix + "CameraModel".
    if (key.rfind("com.", 0) == 0) return std::string(key);
    return kPrefix + std::string(key);
}

// One row pairs an entry name with the key name that fullKey expands, for both setting values and
// tagging.
struct TagRow {
    const char* entry;
    const char* key;
};

// N is deduced from the static row arrays, so each caller passes its table without a count.
template <std::size_t N>
void tagEntries(MetaDataTheme& theme, const TagRow (&rows)[N]) {
    for (const TagRow& row : rows) theme.addEntryAttribute(row.entry, "QTKEY", fullKey(row.key));
}

// A bare entry with only name and value; the empty fields and braces leave override, unit and
// attributes empty.
MetaDataEntry plain(std::string name, std::string value) {
    return MetaDataEntry{std::move(name), std::move(value), "", "", {}};
}

// Changes the value of an entry and keeps its override, unit and attributes.
void replaceValue(MetaDataTheme& theme, std::string_view name, std::string value) {
    // A missing entry is left absent rather than created, so callers can replace blindly.
    if (theme.findEntry(name) == nullptr) return;
    MetaDataEntry entry = theme.getEntry(name);
    entry.value = std::move(value);
    theme.replaceEntry(name, std::move(entry));
}

std::string upper(std::string text) {
    // A default-constructed locale is a copy of the global locale, so case mapping follows
    // whatever global locale is set.
    const std::locale locale;
    for (char& c : text) c = std::toupper(c, locale);
    return text;
}

std::string lower(std::string text) {
    const std::locale locale;
    for (char& c : text) c = std::tolower(c, locale);
    return text;
}

// Decimal integer from the start: leading blanks, an optional sign, digits up to the first
// other character; no digits read as 0.
long long leadingDecimal(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// The whole text a decimal floating-point number.
bool strictFloat(const std::string& text, float& out) {
    // Fails unless the whole text converts, so "24.0fps" is rejected while "24.0" gives 24.
    return boost::conversion::try_lexical_convert(text, out);
}

std::string fixed(double value, int decimals) {
    char text[512];
    // "%.*f" takes the decimal count from the argument, e.g. fixed(20.8333, 3) gives "20.833".
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A zero-ended text of at most `length` bytes at `at`, cut at the end of the value.
std::string lengthText(const std::string& value, std::size_t at, std::size_t length) {
    // A start beyond the value gives zero available bytes and an empty result. Example: a 12-byte
    // value with at 10 and length 5 keeps 2 bytes, then cuts at the first zero byte.
    const std::size_t available = at < value.size() ? value.size() - at : 0;
    const std::string_view bytes(value.data() + std::min(at, value.size()), std::min(length, available));
    return std::string(bytes.substr(0, bytes.find('\0')));
}

// These readers check no bounds; callers first ensure the size through binaryKey.
uint16_t be16(const std::string& value, std::size_t at) { return platform::loadBE16(value.data() + at); }
uint32_t be32(const std::string& value, std::size_t at) { return platform::loadBE32(value.data() + at); }
float beFloat(const std::string& value, std::size_t at) { return platform::loadBEFloat(value.data() + at); }

}  // namespace

// Adds to the end of the theme, after every entry already present.
void QuicktimeUtil::appendEntry(const MetaDataEntry& entry, MetaDataTheme& theme) { theme.entries.push_back(entry); }

bool QuicktimeUtil::setEntryFromKey(const std::string& entryName, const std::string& key, MetaDataTheme& theme) const {
    // The entry setters: each entry's value from its key's text.
    // Entries not listed take the text unchanged.
    static const std::array<std::pair<std::string_view, std::string (*)(const std::string&)>, 2> kConverted = {{
        {"System Image Timezone Offset", [](const std::string& v) { return "UTC" + v; }},
        {"Camera Family", [](const std::string& v) { return normalizeCameraModel(v); }},
    }};
    // Returns whatever withStaticKey returns for this key; the converters change only the shown
    // text. Example: TimeZone "+02:00" becomes "UTC+02:00".
    return withStaticKey(key, [&](const std::string& value) {
        std::string shown = value;
        for (const auto& [name, convert] : kConverted)
            if (name == entryName) shown = convert(value);
        theme.setEntryValue(entryName, std::move(shown));
    });
}

void QuicktimeUtil::addProductionEntries(MetaDataTheme& theme) {
    static const TagRow kSet[] = {
        {"Location", "ProductionInfoLocation"},
        {"Operator", "ProductionInfoOperator"},
        {"User Info 1", "ProductionInfoUser1"},
        {"User Info 2", "ProductionInfoUser2"},
    };
    // Only these four entries take values here; the longer list below is tagged but not set by
    // this method.
    for (const TagRow& row : kSet) setEntryFromKey(row.entry, fullKey(row.key), theme);
    if (!showQuickTimeKeys) return;
    static const TagRow kTags[] = {
        {"Reel", "ReelName"},
        {"Scene", "SceneName"},
        {"Take", "TakeName"},
        {"Production", "ProductionInfoProduction"},
        {"Director", "ProductionInfoDirector"},
        {"Production Company", "ProductionInfoCompany"},
        {"Cinematographer", "ProductionInfoCinematographer"},
        {"Location", "ProductionInfoLocation"},
        {"Operator", "ProductionInfoOperator"},
        {"User Info 1", "ProductionInfoUser1"},
        {"User Info 2", "ProductionInfoUser2"},
        {"Camera Clip Name", "CameraClipName"},
    };
    tagEntries(theme, kTags);
}

void QuicktimeUtil::addCameraDeviceEntries(MetaDataTheme& theme) {
    static const TagRow kSet[] = {
        {"Storage Media Serial Number", "SxsSerialNumber"},
        {"Camera SUP Name", "SupVersion"},
        {"Camera Family", "CameraModel"},
        {"UUID", "com.apple.finalcutstudio.media.uuid"},
        {"System Image Timezone Offset", "TimeZone"},
        {"System Image Timezone DST", "Dst"},
    };
    // The UUID row already holds a full "com." key, which fullKey passes through unchanged.
    for (const TagRow& row : kSet) setEntryFromKey(row.entry, fullKey(row.key), theme);
    // Read once so the UserTime callback and the exposure step below use the same answer.
    const bool melda = isMeldaFamilyCamera();

    withStaticKey(kPrefix + "UserDate", [&](const std::string& v) {
        // Only an eight-character value is split, as 4/2/2 characters: "12345678" shows as
        // "1234/56/78". Any other length is shown unchanged.
        theme.setEntryValue("System Image Creation Date",
                            v.size() == 8 ? v.substr(0, 4) + "/" + v.substr(4, 2) + "/" + v.substr(6, 2) : v);
    });
    withStaticKey(kPrefix + "UserTime", [&](const std::string& v) {
        // Split at h, H, m, M, s, S and commas; a run of them is one separator.
        std::vector<std::string> pieces(1);
        bool inSeparator = false;
        for (const char c : v) {
            if (std::string_view("hHmMsS,").find(c) != std::string_view::npos) {
                if (!inSeparator) pieces.emplace_back();
                inSeparator = true;
            } else {
                pieces.back() += c;
                inSeparator = false;
            }
        }
        // Fewer than three pieces keeps the raw text. The value is only written for the Melda
        // family, though it is parsed for every camera.
        const std::string shown = pieces.size() >= 3 ? pieces[0] + ":" + pieces[1] + ":" + pieces[2] : v;
        if (melda) theme.setEntryValue("System Image Creation Time", shown);
    });
    withStaticKey(kPrefix + "MirrorShutterRunning", [&](const std::string& v) {
        // Reads an optional run of blanks and a plus sign, then digits. Any digit other than 0
        // gives "Yes", all zeros give "No", and no digits give "N/A". Example: " +007" gives Yes.
        std::size_t at = 0;
        while (at < v.size() && std::isspace(static_cast<unsigned char>(v[at]))) ++at;
        if (at < v.size() && v[at] == '+') ++at;
        std::string shown = "N/A";
        if (at < v.size() && std::isdigit(static_cast<unsigned char>(v[at]))) {
            bool zero = true;
            for (; at < v.size() && std::isdigit(static_cast<unsigned char>(v[at])); ++at) zero = zero && v[at] == '0';
            shown = zero ? "No" : "Yes";
        }
        // replaceEntry with a plain entry drops any unit or attributes the old entry had.
        theme.replaceEntry("Mirror Shutter Running", plain("Mirror Shutter Running", shown));
    });

    if (melda) {
        // One guarded step: a key that is not a number ends it before the rate suffix.
        bool failed = false;
        const auto fps = staticKeyMap.find(kPrefix + "SensorFps");
        const auto angle = staticKeyMap.find(kPrefix + "ShutterAngle");
        // With either key absent, failed stays false, so the field-info suffix below can still
        // run.
        if (fps != staticKeyMap.end() && angle != staticKeyMap.end()) {
            float rate = 0, shutter = 0;
            if (strictFloat(fps->second, rate) && strictFloat(angle->second, shutter)) {
                // ShutterAngle is in tenths of a degree and SensorFps in thousandths of a frame.
                // "1800" and "24000" give a = 0.5 and r = 24, so 0.5 / 24 s × 1000 gives "20.833
                // ms".
                const float a = shutter / 10.0f / 360.0f;
                const float r = rate / 1000.0f;
                const std::string text = fixed(static_cast<double>(a / r) * 1000.0, 3);
                if (theme.findEntry("Exposure Time") != nullptr) {
                    MetaDataEntry entry = theme.getEntry("Exposure Time");
                    // The value carries the " ms" text and the unit field is set as well.
                    entry.value = text + " ms";
                    entry.unit = "ms";
                    theme.replaceEntry("Exposure Time", std::move(entry));
                }
            } else {
                failed = true;
                log(4, "Failed to compute exposure time.\n");
            }
        }
        uint8_t fields[2] = {0, 0};
        // fields[0] picks the scan suffix: 1 turns "24" into "24p", 2 into "24i", and any other
        // code leaves the value as it is.
        if (!failed && readFieldInfo(fields) && theme.findEntry("Project FPS") != nullptr) {
            const std::string value = theme.getEntry("Project FPS").value;
            if (fields[0] == 1) replaceValue(theme, "Project FPS", value + "p");
            if (fields[0] == 2) replaceValue(theme, "Project FPS", value + "i");
        }
    }

    if (!showQuickTimeKeys) return;
    static const TagRow kTags[] = {
        {"Camera ID", "CameraId"},
        {"Camera Index", "CameraIndex"},
        {"Camera Serial Number", "CameraSerialNumber"},
        {"Camera SUP Version", "SupVersion"},
        {"Camera SUP Name", "SupVersion"},
        {"Project FPS", "ProjectFps"},
        {"Sensor FPS", "SensorFps"},
        {"Shutter Angle", "ShutterAngle"},
        {"Storage Media Serial Number", "SxsSerialNumber"},
        {"UUID", "com.apple.finalcutstudio.media.uuid"},
        {"Camera Family", "CameraModel"},
        {"Camera Model", "CameraModel"},
        {"System Image Timezone Offset", "TimeZone"},
        {"System Image Timezone DST", "Dst"},
        {"System Image Creation Date", "UserDate"},
        {"System Image Creation Time", "UserTime"},
        {"Camera Product", "Product"},
        {"Camera SubProduct", "SubProduct"},
        {"Mirror Shutter Running", "MirrorShutterRunning"},
    };
    // The same key can tag several entries: SupVersion tags both SUP entries and CameraModel both
    // camera entries.
    tagEntries(theme, kTags);
}

void QuicktimeUtil::addImageDataEntries(MetaDataTheme& theme) {
    uint32_t width = 0, height = 0;
    // Values are replaced only when the track header reads; otherwise the frame's width and height
    // stay.
    if (readTrackHeader(width, height)) {
        replaceValue(theme, "Image Width", std::to_string(width));
        replaceValue(theme, "Image Height", std::to_string(height));
    }
    int32_t activeWidth = 0, activeHeight = 0;
    if (readApertureDimensions(activeWidth, activeHeight)) {
        replaceValue(theme, "Active Image Width", std::to_string(static_cast<uint32_t>(activeWidth)));
        replaceValue(theme, "Active Image Height", std::to_string(static_cast<uint32_t>(activeHeight)));
    }
    const std::string photoSitesKey = kPrefix + "sensor.PhotoSites";
    const auto photoSites = staticKeyMap.find(photoSitesKey);
    // PhotoSites is always appended at the end of the theme, with "--" when the key is absent.
    appendEntry(plain("PhotoSites", photoSites == staticKeyMap.end() ? "--" : photoSites->second), theme);
    if (showQuickTimeKeys) theme.addEntryAttribute("PhotoSites", "QTKEY", photoSitesKey);
    QtSampleDescription description;
    // Recording Codec is appended only when a sample description is read.
    if (readSampleDescription(description)) appendEntry(plain("Recording Codec", description.compressorName), theme);
}

// The pointer refers into staticKeyMap and stays valid only while that map is left unchanged. A
// missing key returns null silently, while a too-short value is logged at level 3.
const std::string* QuicktimeUtil::binaryKey(const std::string& key, std::size_t needed) const {
    const auto found = staticKeyMap.find(key);
    if (found == staticKeyMap.end()) return nullptr;
    if (found->second.size() < needed) {
        log(3, "QuickTime key " + key + " ignored: its value holds " + std::to_string(found->second.size()) +
                   " bytes, " + std::to_string(needed) + " needed.\n");
        return nullptr;
    }
    return &found->second;
}

void QuicktimeUtil::addImageContentEntries(MetaDataTheme& theme) {
    // Both values are set before the late-generation gate, so every camera gets them.
    setEntryFromKey("Look Burned In", kPrefix + "LookFileBurnedIn", theme);
    setEntryFromKey("Target Color Space", kPrefix + "ColorGammaSxS", theme);
    if (showQuickTimeKeys) {
        static const TagRow kTags[] = {
            {"White Balance", "WhiteBalanceKelvin"}, {"White Balance CC", "WhiteBalanceTintCc"},
            {"Exposure Index ASA", "ExposureIndexAsa"}, {"Target Color Space", "ColorGammaSxS"},
            {"Look Burned In", "LookFileBurnedIn"},   {"Image Orientation", "ImageOrientation"},
            {"Lens Squeeze", "PixelAspectRatio"},
        };
        tagEntries(theme, kTags);
    }
    // Everything below runs only for late-generation cameras, including the look-related tags at
    // the end.
    if (!isLateGenerationCamera()) return;

    if (isMeldaFamilyCamera())
        withStaticKey(kPrefix + "WbTracking", [&](const std::string& v) {
            // leadingDecimal makes non-numeric text 0, so "abc" shows OFF and "2" shows ON.
            theme.insertEntryBefore("White Balance", plain("WB Tracking", leadingDecimal(v) != 0 ? "ON" : "OFF"));
        });

    // The look: modification, custom LUT file name.
    if (const std::string* info = binaryKey(kPrefix + "look.information", 10)) {
        // Bytes 6 and 7 are a modified flag pair. Bytes 8 and 9 hold the big-endian name length,
        // and the name starts at byte 10.
        const bool modified = (*info)[6] != 0 || (*info)[7] != 0;
        theme.insertEntryBefore("Look Burned In", plain("Look Modified", modified ? "Yes" : "No"));
        theme.insertEntryBefore("Look Burned In", plain("Custom LUT File Name", lengthText(*info, 10, be16(*info, 8))));
    }

    std::string customLut = "--";
    withStaticKey(kPrefix + "look.user_lut", [&](const std::string& v) {
        int32_t number = 0;
        try {
            number = boost::lexical_cast<int32_t>(v);
            customLut = number > 0 ? "ON" : number == 0 ? "OFF" : "??";
        } catch (const boost::bad_lexical_cast& error) {
            log(4, std::string("Custom 3D LUT: ") + error.what() + "\n");
        }
    });
    theme.insertEntryBefore("Look Burned In", plain("Custom 3D LUT", customLut));

    // The target colour space of the look's LUT, ".master" first.
    lookLutKeyName = "--";
    std::string identifier = "--";
    for (const std::string& key : {kPrefix + "look.lut3d_with_cdl.master", kPrefix + "look.lut3d_with_cdl"}) {
        if (const std::string* lut = binaryKey(key, 28)) {
            // The big-endian name length sits at byte 26 and the identifier text starts at byte
            // 28. The first key long enough wins.
            identifier = lengthText(*lut, 28, be16(*lut, 26));
            lookLutKeyName = key;
            break;
        }
    }
    const std::string displayName = displayColorSpaceName(identifier);
    // In debug mode the raw identifier is shown in brackets before the display name.
    theme.insertEntryBefore("Look Burned In", plain("Look Target Color Space",
                                                    debug ? "[" + identifier + "] " + displayName : displayName));
    // The LUT export names the colour space, never its debug form.
    if (owner != nullptr) owner->setLookTargetColorSpace(displayName);

    // The video look parameters: the block without a header, then the two with a size word.
    struct VideoKey {
        const char* key;
        std::size_t header;
    };
    // header is the size-word length: 0 for the oldest block, 4 for the two later forms.
    static const VideoKey kVideoKeys[] = {
        {"look.video_param", 0}, {"look.video_param_with_target_colorspace", 4}, {"look.video_param_v2", 4}};
    std::string videoKey;
    std::vector<std::string> videoNames;
    for (const VideoKey& candidate : kVideoKeys) {
        const std::size_t h = candidate.header;
        const std::string key = kPrefix + candidate.key;
        // The needed size covers every byte read. With no header that is 44 bytes (two shorts and
        // ten floats). With a header it is 84 bytes, adding the size word and nine channel floats
        // ending at offset 76 + 4.
        const std::string* video = binaryKey(key, h + 44 + (h == 0 ? 0 : 36));
        if (video == nullptr) continue;
        videoKey = key;
        std::vector<MetaDataEntry> entries;
        if (h == 4) entries.push_back(plain("Video Size", std::to_string(be32(*video, 0))));
        entries.push_back(plain("Video Version", std::to_string(be16(*video, h))));
        std::string flags;
        const uint16_t bits = be16(*video, h + 2);
        // Flags print most significant bit first as 16 characters: 0x8001 shows
        // "1000000000000001".
        for (int bit = 15; bit >= 0; --bit) flags += (bits >> bit) & 1 ? '1' : '0';
        entries.push_back(plain("Video Flags", flags));
        static const char* const kFloats[] = {
            "Video Knee",           "Video Black Gamma",       "Video Gamma",          "Video Saturation",
            "Video Saturation Red", "Video Saturation Yellow", "Video Saturation Green", "Video Saturation Cyan",
            "Video Saturation Blue", "Video Saturation Magenta"};
        for (std::size_t i = 0; i < std::size(kFloats); ++i)
            entries.push_back(plain(kFloats[i], fixed(beFloat(*video, h + 4 + 4 * i), 3)));
        if (h == 4) {
            // In the block the slopes come first, then gammas and pedestals; the entries show
            // gamma, pedestal, slope.
            static const std::pair<const char*, std::size_t> kChannels[] = {
                {"Video Gamma Red", 56},     {"Video Gamma Green", 60},     {"Video Gamma Blue", 64},
                {"Video Pedestal Red", 68},  {"Video Pedestal Green", 72},  {"Video Pedestal Blue", 76},
                {"Video Slope Red", 44},     {"Video Slope Green", 48},     {"Video Slope Blue", 52}};
            // Offsets are relative to the header: slopes at 44, gammas at 56 and pedestals at 68,
            // each 4 bytes apart.
            for (const auto& [name, at] : kChannels) entries.push_back(plain(name, fixed(beFloat(*video, h + at), 3)));
        }
        for (MetaDataEntry& entry : entries) {
            videoNames.push_back(entry.name);
            theme.insertEntryBefore("Look Name", std::move(entry));
        }
        // Only the first key found in kVideoKeys is decoded; later forms are ignored once one
        // matches.
        break;
    }

    static const char* const kCdlEntries[] = {"CDL Saturation", "CDL Slope R",  "CDL Slope G",  "CDL Slope B",
                                              "CDL Offset R",   "CDL Offset G", "CDL Offset B", "CDL Power R",
                                              "CDL Power G",    "CDL Power B"};
    // The first 4 bytes are skipped. The ten floats fill existing CDL entries at six decimals, and
    // entries absent from the theme stay absent.
    if (const std::string* cdl = binaryKey(kAscCdlKey, 44))
        for (std::size_t i = 0; i < std::size(kCdlEntries); ++i)
            replaceValue(theme, kCdlEntries[i], fixed(beFloat(*cdl, 4 + 4 * i), 6));

    withStaticKey(kPrefix + "ImageSharpness",
                  [&](const std::string& v) { theme.insertEntryBefore("Lens Squeeze", plain("Image Sharpness", v)); });
    withStaticKey(kPrefix + "ImageDetail",
                  [&](const std::string& v) { theme.insertEntryBefore("Lens Squeeze", plain("Image Detail", v)); });

    if (!showQuickTimeKeys) return;
    theme.addEntryAttribute("Custom LUT File Name", "QTKEY", kPrefix + "look.information");
    theme.addEntryAttribute("Custom 3D LUT", "QTKEY", kPrefix + "look.user_lut");
    // Tags with "--" when neither LUT key was long enough.
    theme.addEntryAttribute("Look Target Color Space", "QTKEY", lookLutKeyName);
    // Only the video entries actually inserted are tagged, all with the one key that was decoded.
    for (const std::string& name : videoNames) theme.addEntryAttribute(name, "QTKEY", videoKey);
    for (const char* name : kCdlEntries) theme.addEntryAttribute(name, "QTKEY", kAscCdlKey);
    theme.addEntryAttribute("Image Detail", "QTKEY", kPrefix + "ImageDetail");
    theme.addEntryAttribute("Image Sharpness", "QTKEY", kPrefix + "ImageSharpness");
    theme.addEntryAttribute("WB Tracking", "QTKEY", kPrefix + "WbTracking");
}

void QuicktimeUtil::addCameraSetupEntries(MetaDataTheme& theme) {
    withStaticKey(kPrefix + "MasterSlave", [&](const std::string& v) {
        // OFF is checked before MASTER and SLAVE, so a text holding both OFF and MASTER shows
        // "independent". Text with none of the three shows "unknown".
        const std::string text = upper(trimmedInGlobalLocale(v));
        const char* word = text.find("OFF") != std::string::npos      ? "independent"
                           : text.find("MASTER") != std::string::npos ? "master"
                           : text.find("SLAVE") != std::string::npos  ? "slave"
                                                                      : "unknown";
        theme.replaceEntry("Master Slave Setup Info", plain("Master Slave Setup Info", word));
    });
    withStaticKey(kPrefix + "EyeIndex", [&](const std::string& v) {
        std::string text = lower(v);
        // Only an exact lower-cased "left" or "right" gains " eye"; other text is shown
        // lower-cased.
        if (text == "left" || text == "right") text += " eye";
        theme.replaceEntry("3D Eye Info", plain("3D Eye Info", text));
    });
    if (!showQuickTimeKeys) return;
    static const TagRow kTags[] = {{"Master Slave Setup Info", "MasterSlave"}, {"3D Eye Info", "EyeIndex"}};
    tagEntries(theme, kTags);
}

namespace {

// Input source codes of the audio configuration: input text and XLR connector.
std::pair<const char*, const char*> audioInput(int8_t code) {
    // Indexed by code: code 5 gives "MIC" on connector B, and code 13 is the last valid one.
    static const std::pair<const char*, const char*> kInputs[] = {
        {"NONE", "NONE"},   {"MIC 1", "A"}, {"MIC 2", "A"},  {"LINE 1", "A"},  {"LINE 2", "A"},
        {"MIC", "B"},       {"LINE", "B"},  {"AES 1", "B"},  {"AES 2", "B"},   {"MIC", "C"},
        {"LINE", "C"},      {"AES 1", "C"}, {"AES 2", "C"},  {"Bluetooth ", "NONE"}};
    // The code is a signed byte, so bytes 0x80 to 0xFF read as negative and map to Unknown like
    // any code past the table.
    if (code < 0 || static_cast<std::size_t>(code) >= std::size(kInputs)) return {"Unknown", "Unknown"};
    return kInputs[static_cast<std::size_t>(code)];
}

const char* levelMode(uint8_t code) {
    static const char* const kModes[] = {"FIX", "MAN", "MAN+L", "AUTO"};
    // Codes 0 to 3 map in order; anything larger shows "Unknown".
    return code < std::size(kModes) ? kModes[code] : "Unknown";
}

}  // namespace

void QuicktimeUtil::addSoundEntries(MetaDataTheme& theme) {
    const std::string configurationKey = kPrefix + "audio.Configuration";
    const bool melda = isMeldaFamilyCamera();
    if (melda) {
        // The fifth channel's input code is the last byte read.
        if (const std::string* c = binaryKey(configurationKey, 101)) {
            auto insert = [&](std::string name, std::string value) {
                theme.insertEntryBefore("Sound TC", plain(std::move(name), std::move(value)));
            };
            // Bytes 0 and 1 hold the version and byte 2 the enable flag; only the value 1 counts
            // as Enabled.
            insert("Audio Version", std::to_string(be16(*c, 0)));
            insert("Audio Enabled", static_cast<uint8_t>((*c)[2]) == 1 ? "Enabled" : "Disabled");
            for (std::size_t k = 1; k <= 5; ++k) {
                // Each channel owns 24 bytes from offset 4, so channel 2 starts at 28 and channel
                // 5 at 100.
                const std::size_t block = 4 + 24 * (k - 1);
                const std::string prefix = "Channel " + std::to_string(k);
                const auto [input, connector] = audioInput(static_cast<int8_t>((*c)[block]));
                // Channel 5 gets only its input; it has no connector, level, gain, filter or mute
                // entries.
                if (k <= 4) insert(prefix + " XLR Connector", connector);
                insert(prefix + " Input", input);
                if (k > 4) continue;
                insert(prefix + " Level", levelMode(static_cast<uint8_t>((*c)[block + 1])));
                // The gain word is read as signed, so 0xFFFF shows "-1".
                insert(prefix + " Gain", std::to_string(static_cast<int16_t>(be16(*c, block + 2))));
                const uint16_t filter = be16(*c, block + 4);
                insert(prefix + " Filter", filter == 0 ? "OFF" : std::to_string(filter));
                // Mute is ON when either of the block's bytes 6 or 7 is nonzero.
                insert(prefix + " Mute", (*c)[block + 6] != 0 || (*c)[block + 7] != 0 ? "ON" : "OFF");
            }
        }
        std::string bluetooth = "--";
        withStaticKey(kPrefix + "audio.BluetoothEnabled", [&](const std::string& v) {
            const long long value = leadingDecimal(v);
            // Only 1 and 0 are recognised; any other number leaves "--".
            if (value == 1) bluetooth = "ON";
            if (value == 0) bluetooth = "OFF";
        });
        appendEntry(plain("Bluetooth", bluetooth), theme);
    }
    if (!showQuickTimeKeys) return;
    // Sound Roll is tagged for every camera, and the audio configuration entries only for the
    // Melda family.
    theme.addEntryAttribute("Sound Roll", "QTKEY", kPrefix + "SoundReel");
    if (!melda) return;
    theme.addEntryAttribute("Audio Version", "QTKEY", configurationKey);
    theme.addEntryAttribute("Audio Enabled", "QTKEY", configurationKey);
    for (int k = 1; k <= 5; ++k) {
        const std::string prefix = "Channel " + std::to_string(k);
        theme.addEntryAttribute(prefix + " Input", "QTKEY", configurationKey);
        if (k > 4) continue;
        for (const char* suffix : {" Level", " Gain", " Filter", " Mute"})
            theme.addEntryAttribute(prefix + suffix, "QTKEY", configurationKey);
    }
}

void QuicktimeUtil::addDeviceStatusEntries(MetaDataTheme& theme) {
    if (!showQuickTimeKeys) return;
    static const TagRow kTags[] = {
        {"Sensor Temp", "TempSensor"},         {"Klog Fpga Temp", "TempKlogFpga"},
        {"Kpic Fpga Temp", "TempKpicFpga"},    {"Kcom Fpga Temp", "TempKcomFpga"},
        {"Klog Board Temp", "TempKlogBoard"},  {"Kpic Board Temp", "TempKpicBoard"},
        {"Kcom Board Temp", "TempKcomBoard"},  {"Main Voltage", "MainVoltage"},
        {"OnBoard Voltage", "OnboardVoltage"}, {"User Pixel Masking", "UserPixelMasking"},
    };
    tagEntries(theme, kTags);
}

void QuicktimeUtil::addFramelineEntries(MetaDataTheme& theme) {
    if (!showQuickTimeKeys) return;
    theme.addEntryAttribute("Frame Line File 1", "QTKEY", kPrefix + "FramelineFileName1");
    theme.addEntryAttribute("Frame Line File 2", "QTKEY", kPrefix + "FramelineFileName2");
    static const TagRow kFields[] = {{" Type", "Type"},   {" Name", "Name"},         {" Left", "Left"},
                                     {" Top", "Top"},     {" Width", "Width"},       {" Height", "Height"},
                                     {" H Hint", "HorLength"}, {" V Hint", "VerLength"}};
    for (const char* rect : {"1A", "1B", "1C", "2A", "2B", "2C"})
        for (const TagRow& field : kFields)
            theme.addEntryAttribute(std::string("Frame Line ") + rect + field.entry, "QTKEY",
                                    kPrefix + "FramelineRect" + rect + "." + field.key);
}

void QuicktimeUtil::addNoiseReductionEntries(MetaDataTheme& theme) {
    if (!showQuickTimeKeys) return;
    // The "NR." names are short keys, so fullKey puts kPrefix before them.
    static const TagRow kTags[] = {{"Noise Reduction Applied", "ImageDenoising"},
                                   {"Noise Reduction Strength", "NR.Strength"},
                                   {"Noise Reduction Mode", "NR.Mode"}};
    tagEntries(theme, kTags);
}
