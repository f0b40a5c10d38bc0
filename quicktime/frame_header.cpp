// The frame header of a QuickTime frame: static keys and the frame's dynamic record mapped
// into the camera raw header layout, and the key converters they use.
#include "quicktime/quicktime_util.h"

#include "rawheader/camera_device.h"
#include "rawheader/section_common.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace {

// Every camera key below is looked up with this prefix; the Final Cut uuid and the lensKeyNames
// are looked up as they stand.
const std::string kPrefix = "com.kelm.camera.";

// Absolute header offsets of the sections used here.
constexpr std::size_t kImageData = kImageDataOffset, kImageContent = kImageContentOffset,
                      kCameraDevice = kCameraDeviceOffset, kLens = kLensDataOffset, kVfx = kVfxOffset,
                      kClip = kClipOffset, kSound = kSoundOffset, kCameraInfo = kCameraInfoOffset,
                      kFrameline = kFramelineOffset, kNoiseReduction = kNoiseReductionOffset;

// Decimal integer: leading blanks, optional sign, digits up to the first other character,
// 0 without digits; saturates at the 64-bit range.
int64_t toInt(const std::string& value) {
    // errno is reset so that after the call it reflects only this conversion. Example: "  -12abc"
    // gives -12 and "abc" gives 0.
    errno = 0;
    return std::strtoll(value.c_str(), nullptr, 10);
}

// Unsigned integer with the base of its prefix (0x hexadecimal, 0 octal).
uint64_t toAuto(const std::string& value) {
    errno = 0;
    // Base 0 follows the prefix: "0x1F" gives 31, "017" gives 15 and "17" gives 17.
    return std::strtoull(value.c_str(), nullptr, 0);
}

double toDouble(const std::string& value) {
    errno = 0;
    return std::strtod(value.c_str(), nullptr);
}

// Narrowed to single precision; values beyond its range become infinities.
float toFloat(const std::string& value) {
    const double v = toDouble(value);
    // NaN passes through; only finite values beyond float range are clamped to infinity, for
    // example "1e40" becomes +inf.
    if (std::isnan(v))
        return std::numeric_limits<float>::quiet_NaN();
    if (v > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (v < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// The whole text a decimal 16-bit integer with an optional sign.
bool toInt16Strict(const std::string& value, int16_t& out) {
    std::size_t at = 0;
    bool negative = false;
    // At most one sign is accepted; a sign with no digits, an empty text, leading blanks or any
    // other character makes it fail.
    if (at < value.size() && (value[at] == '+' || value[at] == '-'))
        negative = value[at++] == '-';
    if (at == value.size())
        return false;
    int32_t v = 0;
    for (; at < value.size(); ++at) {
        if (value[at] < '0' || value[at] > '9')
            return false;
        v = v * 10 + (value[at] - '0');
        // The limit is 32768, so "-32768" passes the loop and is accepted after negation, while
        // "32768" stops at the final check. Because the loop stops early, a long run of digits
        // cannot overflow v.
        if (v > 32768)
            return false;
    }
    if (negative)
        v = -v;
    if (v > 32767)
        return false;
    out = static_cast<int16_t>(v);
    return true;
}

void storeText(KelmrawHeader& header, std::size_t offset, std::size_t width, const std::string& value) {
    // The field is zero-filled first, then at most `width` bytes are copied, so a text as long as
    // the field has no terminator. For example, "ABCDEFGHIJ" in 8 bytes becomes "ABCDEFGH".
    header.fill(offset, width, 0);
    header.setRaw(offset, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(value.data()),
                                                   std::min(width, value.size())));
}

std::string trimUpper(const std::string& value) {
    // Trims the C whitespace set at both ends and upper-cases the rest: " metric\n" becomes
    // "METRIC"; an all-blank text gives "".
    const auto first = value.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return "";
    const auto last = value.find_last_not_of(" \t\r\n\f\v");
    std::string out = value.substr(first, last - first + 1);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string normalizeCameraModel(const std::string& model) {
    const std::string text = trimUpper(model);
    if (text.empty())
        return "";
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const auto blank = text.find(' ', start);
        // The split is on single blanks, so two blanks in a row give an empty piece.
        pieces.push_back(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    // Keeps the first word, and appends the second only when it is "QZ": "x qz lf" gives "XQZ", "x
    // lf" gives "X", and "x  qz" gives "X" because of the empty piece.
    std::string out = pieces[0];
    if (pieces.size() >= 2 && pieces[1] == "QZ")
        out += pieces[1];
    return out;
}

bool QuicktimeUtil::withStaticKey(const std::string& key,
                                  const std::function<void(const std::string&)>& store) const {
    const auto found = staticKeyMap.find(key);
    if (found == staticKeyMap.end())
        return false;
    // `store` runs only when the key is present, so an absent key leaves the header field at its
    // earlier value.
    store(found->second);
    return true;
}

void QuicktimeUtil::applyFrameMetadata(const KvmdAtom& atom, KelmrawHeader& header) {
    // Every field starts as all ones, so a field no key or record writes reads as unset. The later
    // steps depend on this order: applyDynamicMetadata reads the project rate that mapCameraInfo
    // stored, and on non-Melda cameras it overwrites the static shutter angle.
    header.fill(0xFF);
    mapProductionInfo(header);
    mapCameraInfo(header);
    applyDynamicMetadata(atom, header, dropFrame);
    mapImageDimensions(header);
    mapColorInfo(header);
    applyWbFactors(atom, header);
    mapLensInfo(header);
    applyLensEncoderValues(atom, header);
    applyVfxValues(atom, header);
    mapSoundInfo(header);
    mapDeviceStatus(header);
    mapFramelines(header);
    mapNoiseReduction(header);
}

void QuicktimeUtil::mapProductionInfo(KelmrawHeader& h) {
    auto text = [&](const char* key, std::size_t at, std::size_t width) {
        // Each text field is an offset within the clip section plus its width; storeText truncates
        // to that width.
        withStaticKey(kPrefix + key, [&](const std::string& v) { storeText(h, kClip + at, width, v); });
    };
    text("ReelName", 8, 8);
    text("SceneName", 16, 16);
    text("TakeName", 32, 8);
    text("ProductionInfoProduction", 104, 32);
    text("ProductionInfoDirector", 40, 32);
    text("ProductionInfoCompany", 136, 32);
    text("ProductionInfoCinematographer", 72, 32);
    withStaticKey(kPrefix + "CameraClipName", [&](const std::string& v) {
        std::string name = v;
        // Only the first ".mov" is removed: "A001C002.mov" becomes "A001C002".
        const auto at = name.find(".mov");
        if (at != std::string::npos)
            name.erase(at, 4);
        storeText(h, kClip + 424, 24, name);
    });
    static const std::pair<const char*, const char*> kTags[] = {{"ProductionInfoLocation", "Location:"},
                                                                {"ProductionInfoOperator", "Operator:"},
                                                                {"ProductionInfoUser1", "UserInfo1:"},
                                                                {"ProductionInfoUser2", "UserInfo2:"}};
    std::string production;
    for (const auto& tag : kTags)
        withStaticKey(kPrefix + tag.first, [&](const std::string& v) { production += tag.second + v + "; "; });
    if (!production.empty())
        storeText(h, kClip + 168, 256, production);
}

void QuicktimeUtil::mapCameraInfo(KelmrawHeader& h) {
    const std::size_t s = kCameraDevice;
    auto integer = [&](const char* key, std::size_t at) {
        withStaticKey(kPrefix + key, [&](const std::string& v) { h.setU32(s + at, static_cast<uint32_t>(toInt(v))); });
    };
    withStaticKey(kPrefix + "CameraId", [&](const std::string& v) { h.setU32(s + 20, textToFourCc(v)); });
    withStaticKey(kPrefix + "CameraModel", [&](const std::string& v) { h.setU32(s + 4, cameraTypeFromModelName(v)); });
    withStaticKey(kPrefix + "CameraIndex", [&](const std::string& v) { h.setU32(s + 24, textToChar(v)); });
    integer("CameraSerialNumber", 16);
    integer("SensorFps", 64);
    integer("ProjectFps", 68);
    // The model key is stored twice: as a type code at offset 4 and as text at offset 408.
    withStaticKey(kPrefix + "CameraModel", [&](const std::string& v) { storeText(h, s + 408, 20, v); });
    withStaticKey("com.apple.finalcutstudio.media.uuid", [&](const std::string& v) { storeText(h, s + 368, 16, v); });
    withStaticKey(kPrefix + "Product", [&](const std::string& v) { h.setU16(s + 428, static_cast<uint16_t>(toInt(v))); });
    withStaticKey(kPrefix + "SubProduct", [&](const std::string& v) { h.setU16(s + 430, static_cast<uint16_t>(toInt(v))); });
    withStaticKey(kPrefix + "MirrorShutterRunning", [&](const std::string& v) {
        // Only bit 0 is replaced, from the lowest bit of the number; the other bits keep what was
        // there, all ones after the fill.
        h.setU32(s + 356, (h.u32(s + 356) & ~1u) | (static_cast<uint32_t>(toInt(v)) & 1u));
    });
    withStaticKey(kPrefix + "ShutterAngle", [&](const std::string& v) {
        const uint32_t angle = static_cast<uint32_t>(toInt(v));
        // On the Melda family the angle is stored times 100, so 180 becomes 18000.
        h.setU32(s + 48, isMeldaFamilyCamera() ? angle * 100u : angle);
    });
}

void QuicktimeUtil::applyDynamicMetadata(const KvmdAtom& a, KelmrawHeader& h, bool drop) {
    const std::size_t s = kCameraDevice;
    // The project rate's top bit is replaced by the drop flag: 25 (0x19) with drop gives
    // 0x80000019. With no ProjectFps key the fill leaves 0x7FFFFFFF, or 0xFFFFFFFF with drop.
    const uint32_t rate = (h.u32(s + 68) & 0x7FFFFFFFu) | (drop ? 0x80000000u : 0u);
    auto record = [&](int k) {
        // Record k takes 16 header bytes from s + 72 and two atom words 8 bytes apart from 112.
        // For example, k = 1 writes s + 88 from atom words 120 and 124, then the rate and the atom
        // word at 20.
        const std::size_t at = s + 72 + 16 * static_cast<std::size_t>(k);
        h.setU32(at, a.u32(112 + 8 * static_cast<std::size_t>(k)));
        h.setU32(at + 4, a.u32(116 + 8 * static_cast<std::size_t>(k)));
        h.setU32(at + 8, rate);
        h.setU32(at + 12, a.u32(20));
    };
    // The Melda family fills only the first timecode record; the other fields stay as the static
    // keys or the fill left them.
    if (isMeldaFamilyCamera()) {
        record(0);
        return;
    }
    // Debug output is suppressed while the QuietFrame set by the driver is active, that is, for
    // frames with no metadata.
    if (debug && !quietFrame)
        dumpFrameNumFlags(a.u32(12));
    h.setU32(s + 44, a.u32(92));
    h.setU32(s + 48, a.u32(96));
    h.setU32(s + 56, a.u32(100));
    h.setU32(s + 60, a.u32(104));
    h.setU32(s + 28, a.u32(76));
    h.setU32(s + 32, a.u32(80));
    for (int k = 0; k < 8; ++k)
        record(k);
    if (debug && !quietFrame) {
        std::string text = "Tarvo family dynamic metadata (excerpt):\n";
        static const std::pair<const char*, std::size_t> kLines[] = {
            {"atom.exposure: ", 92},        {"atom.shutter: ", 96},         {"atom.rampstart: ", 100},
            {"atom.SpeedRampEndFrame: ", 104}, {"atom.userDate: ", 84},    {"atom.userTime: ", 88},
            {"atom.sysCreationDate: ", 76}, {"atom.sysCreationTime: ", 80}, {"atom.masterTcTc: ", 112},
            {"atom.masterTcFc: ", 116},     {"atom.fps: ", 36}};
        for (const auto& [label, at] : kLines)
            text += std::string(label) + std::to_string(a.u32(at)) + " [" + formatHexU32(a.u32(at)) + "]\n";
        log(1, text);
    }
}

void QuicktimeUtil::dumpFrameNumFlags(uint32_t word) const {
    // The low 28 bits are the number and bits 28 to 31 are flags: 0xA0000005 prints "NUM: 5,
    // PREREC, RUN ".
    std::string line = "FrameNum exploit. NUM: " + std::to_string(word & 0x0FFFFFFFu);
    if (word & (1u << 28))
        line += ", RESERVED BIT 28 SET?";
    if (word & (1u << 29))
        line += ", PREREC";
    if (word & (1u << 30))
        line += ", VIEWRECMON";
    if (word & (1u << 31))
        line += ", RUN ";
    log(1, line + "\n");
}

void QuicktimeUtil::mapImageDimensions(KelmrawHeader& h) {
    uint32_t width = 0, height = 0;
    // Each pair is written only when its read succeeds; otherwise the fields stay all ones.
    if (readTrackHeader(width, height)) {
        h.setU32(kImageData + 4, width);
        h.setU32(kImageData + 8, height);
    }
    int32_t apertureWidth = 0, apertureHeight = 0;
    if (readApertureDimensions(apertureWidth, apertureHeight)) {
        // Writing an aperture size also zeroes the two words at offsets 20 and 24.
        h.setU32(kImageData + 20, 0);
        h.setU32(kImageData + 24, 0);
        h.setS32(kImageData + 28, apertureWidth);
        h.setS32(kImageData + 32, apertureHeight);
    }
}

void QuicktimeUtil::mapColorInfo(KelmrawHeader& h) {
    const std::size_t s = kImageContent;
    withStaticKey(kPrefix + "WhiteBalanceKelvin", [&](const std::string& v) { h.setU32(s + 8, static_cast<uint32_t>(toInt(v))); });
    withStaticKey(kPrefix + "WhiteBalanceTintCc", [&](const std::string& v) { h.setF32(s + 12, toFloat(v)); });
    withStaticKey(kPrefix + "ExposureIndexAsa", [&](const std::string& v) { h.setU32(s + 32, static_cast<uint32_t>(toInt(v))); });
    // Only the exact text "LOG-Q" gives 2; any other value gives 0.
    withStaticKey(kPrefix + "ColorGammaSxS", [&](const std::string& v) { h.setU32(s + 104, v == "LOG-Q" ? 2u : 0u); });
    withStaticKey(kPrefix + "LookFileActive", [&](const std::string& v) { storeText(h, s + 120, 32, v); });
    withStaticKey(kPrefix + "ImageOrientation", [&](const std::string& v) { h.setU32(s + 116, static_cast<uint32_t>(toAuto(v))); });
    withStaticKey(kPrefix + "look.live_grading", [&](const std::string& v) { h.setU32(s + 164, static_cast<uint32_t>(toAuto(v))); });
    withStaticKey(kPrefix + "CdlApplicationMode", [&](const std::string& v) {
        static const std::pair<const char*, uint32_t> kModes[] = {{"KELM_LOOK_NONE", 0},
                                                                  {"KELM_LOOK_TARVO_VIDEO", 1},
                                                                  {"KELM_LOOK_CDL_VIDEO", 2},
                                                                  {"KELM_LOOK_CDL_LOGQ", 3}};
        // A name not in the table leaves the field all ones.
        for (const auto& [name, mode] : kModes)
            if (v == name)
                h.setU32(s + 220, mode);
    });
    withStaticKey(kPrefix + "PixelAspectRatio", [&](const std::string& v) {
        const float squeeze = toFloat(v);
        // A factor outside 1 to 255, or NaN, falls back to the raw key's bytes; if that key is
        // absent too, the field stays unset.
        if (squeeze >= 1.0f && squeeze <= 255.0f)
            h.setF32(s + 112, squeeze);
        else
            withStaticKey(kPrefix + "PixelAspectRatio_RAW",
                          [&](const std::string& raw) { h.setF32(s + 112, rawBytesToFloatLE(raw)); });
    });
}

void QuicktimeUtil::applyWbFactors(const KvmdAtom& a, KelmrawHeader& h) {
    // Only Melda-family records carry white balance factors; an empty record leaves the header's
    // values.
    if (!isMeldaFamilyCamera() || a.size() == 0)
        return;
    h.setF32(kImageContent + 16, a.f32(KvmdAtom::kWbFactorRedOffset));
    h.setF32(kImageContent + 24, a.f32(KvmdAtom::kWbFactorBlueOffset));
}

void QuicktimeUtil::mapLensInfo(KelmrawHeader& h) {
    if (!lensDataEnabled)
        return;
    const std::size_t s = kLens;
    withStaticKey(kPrefix + "LensSerialNumber", [&](const std::string& v) {
        // An empty serial or "0" leaves the field alone.
        if (v.empty() || v == "0")
            return;
        std::istringstream in(v);
        uint32_t number = 0;
        // A text without a leading number (or beyond 32 bits) leaves the field alone.
        in >> std::ws;
        if (in.peek() == '-' || in.peek() == '+')
            return;
        // The extraction stops at the first non-digit, so "12ab" stores 12.
        if (in >> number)
            h.setU32(s + 16, number);
    });
    withStaticKey(kPrefix + "LensType", [&](const std::string& v) { storeText(h, s + 40, 32, v); });
    // Each non-empty lens key name i fills the 16-bit field at 84 + 2i, in the order of the list.
    for (std::size_t i = 0; i < lensKeyNames.size(); ++i)
        if (!lensKeyNames[i].empty())
            withStaticKey(lensKeyNames[i],
                          [&](const std::string& v) { h.setU16(s + 84 + 2 * i, static_cast<uint16_t>(toInt(v))); });
    withStaticKey(kPrefix + "NdFilterType", [&](const std::string& v) { h.setU16(s + 24, static_cast<uint16_t>(toAuto(v))); });
    withStaticKey(kPrefix + "NdFilterDensity", [&](const std::string& v) { h.setU16(s + 26, static_cast<uint16_t>(toAuto(v))); });
    withStaticKey(kPrefix + "EfIsActive", [&](const std::string& v) { h.setU32(s + 112, static_cast<uint32_t>(toInt(v))); });
    withStaticKey(kPrefix + "UnitPreference", [&](const std::string& v) {
        const std::string unit = trimUpper(v);
        // Trimmed and upper-cased, so " meter " gives 1; any other unit text leaves the field
        // alone.
        if (unit == "METER" || unit == "METRIC")
            h.setU32(s + 4, 1);
        else if (unit == "FEET" || unit == "IMPERIAL")
            h.setU32(s + 4, 0);
    });
}

void QuicktimeUtil::applyLensEncoderValues(const KvmdAtom& a, KelmrawHeader& h) {
    if (!lensDataEnabled)
        return;
    const std::size_t s = kLens;
    const int32_t version = dynamicMetadataVersion();
    // This choice of layout matches the one updateLensEntries makes, so the header and the themes
    // read the same offsets.
    if (version == 2 || version == 3 || a.u32(264) == 3) {
        h.setU32(s + 8, a.u32(176));
        h.setU32(s + 12, a.u32(180));
        h.setU32(s + 20, a.u32(184));
        for (std::size_t w = 0; w < 3; ++w) {
            const uint32_t word = a.u32(188 + 4 * w);
            // Each encoder word is split into halves: 0x00200010 puts 0x0010 at offset 72 and
            // 0x0020 at offset 74.
            h.setU16(s + 72 + 4 * w, static_cast<uint16_t>(word & 0xFFFFu));
            h.setU16(s + 74 + 4 * w, static_cast<uint16_t>(word >> 16));
        }
        // The four lag bytes at 200 are copied only when the version is not 2.
        if (version != 2)
            for (std::size_t b = 0; b < 4; ++b)
                h.setU8(s + 108 + b, a.byte(200 + b));
        return;
    }
    h.setU32(s + 8, a.u32(192));
    h.setU32(s + 12, a.u32(196));
    h.setU32(s + 20, a.u32(200));
}

void QuicktimeUtil::applyVfxValues(const KvmdAtom& a, KelmrawHeader& h) {
    // Ten words are copied in order: atom offsets 204 to 240 go to VFX offsets 4 to 40.
    for (std::size_t w = 0; w < 10; ++w)
        h.setU32(kVfx + 4 + 4 * w, a.u32(204 + 4 * w));
}

void QuicktimeUtil::mapSoundInfo(KelmrawHeader& h) {
    withStaticKey(kPrefix + "SoundReel", [&](const std::string& v) { storeText(h, kSound + 52, 32, v); });
}

void QuicktimeUtil::mapDeviceStatus(KelmrawHeader& h) {
    static const std::pair<const char*, std::size_t> kWords[] = {
        {"TempSensor", 4},     {"TempKlogFpga", 8},   {"TempKpicFpga", 12},  {"TempKcomFpga", 16},
        {"TempKlogBoard", 20}, {"TempKpicBoard", 24}, {"TempKcomBoard", 28}, {"MainVoltage", 32},
        {"OnboardVoltage", 36}};
    for (const auto& word : kWords)
        withStaticKey(kPrefix + word.first, [&](const std::string& v) {
            // Each status word's offset within the camera-info section comes from the table; a
            // missing key leaves its word all ones.
            h.setU32(kCameraInfo + word.second, static_cast<uint32_t>(toInt(v)));
        });
    withStaticKey(kPrefix + "UserPixelMasking",
                  [&](const std::string& v) { h.setU32(kCameraInfo + 40, trimUpper(v) == "ON" ? 1u : 0u); });
}

void QuicktimeUtil::mapFramelines(KelmrawHeader& h) {
    withStaticKey(kPrefix + "FramelineFileName1", [&](const std::string& v) { storeText(h, kFrameline + 8, 32, v); });
    withStaticKey(kPrefix + "FramelineFileName2", [&](const std::string& v) { storeText(h, kFrameline + 40, 32, v); });
    static const char* const kRecords[] = {"1A", "1B", "1C", "2A", "2B", "2C"};
    static const std::pair<const char*, std::size_t> kSides[] = {{"Left", 36},  {"Top", 38},       {"Width", 40},
                                                                 {"Height", 42}, {"HorLength", 44}, {"VerLength", 46}};
    for (std::size_t r = 0; r < 6; ++r) {
        // Each of the six records is 48 bytes, so record "1C" (r = 2) starts at kFrameline + 168.
        const std::size_t at = kFrameline + 72 + 48 * r;
        const std::string base = kPrefix + "FramelineRect" + kRecords[r] + ".";
        withStaticKey(base + "Type", [&](const std::string& v) { h.setU32(at, static_cast<uint32_t>(toInt(v))); });
        withStaticKey(base + "Name", [&](const std::string& v) { storeText(h, at + 4, 32, v); });
        for (const auto& [side, sideOffset] : kSides) {
            const std::string key = base + side;
            // The key and offset are copied into named locals that the lambda captures by
            // reference.
            const std::size_t offset = sideOffset;
            withStaticKey(key, [&](const std::string& v) {
                int16_t value = 0;
                // A value that fails the strict parse is logged and the field stays all ones.
                if (toInt16Strict(v, value))
                    h.setS16(at + offset, value);
                else
                    log(3, "Frame line value of " + key + " is not a 16-bit integer: \"" + v + "\".\n");
            });
        }
    }
}

void QuicktimeUtil::mapNoiseReduction(KelmrawHeader& h) {
    const std::size_t s = kNoiseReduction;
    withStaticKey(kPrefix + "ImageDenoising", [&](const std::string& v) {
        // The text is truncated toward zero before the range check, and NaN fails the check: "1.9"
        // gives 1.
        const double number = std::trunc(toDouble(v));
        // Outside the 32-bit range (or not a number) the field stays unset.
        if (!(number >= -2147483648.0 && number <= 4294967295.0))
            return;
        const int64_t applied = static_cast<int64_t>(number);
        h.setU32(s + 16, static_cast<uint32_t>(applied));
        // A value of 1 also sets strength 2.5 and mode 1; the keys below are read afterwards, so
        // NR.Strength and NR.Mode override these defaults when present.
        if (applied == 1) {
            h.setF32(s + 12, 2.5f);
            h.setU32(s + 8, 1);
        }
    });
    withStaticKey(kPrefix + "NR.Strength", [&](const std::string& v) { h.setF32(s + 12, toFloat(v)); });
    withStaticKey(kPrefix + "NR.Mode", [&](const std::string& v) { h.setU32(s + 8, static_cast<uint32_t>(toInt(v))); });
}
