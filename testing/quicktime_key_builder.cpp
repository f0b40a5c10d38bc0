/*
 * Builds QtKey values for the entry tests: qtEntryKeys gives text keys, the other builders lay out
 * raw type 0 look and audio values byte by byte with the big-endian helpers below, and
 * addQtLateGenerationLook edits a QtClipSpec's key list that qtLateGenerationLookClip then builds
 * into a clip.
 */
#include "testing/quicktime_key_builder.h"

#include "testing/look_atoms.h"

#include <cstring>

namespace fixtures {

namespace {

const std::string P = "com.kelm.camera.";

// The helpers write the most significant byte first: be16 over two bytes, be32 over four. Through
// be32, 25000 gives 00 00 61 A8.
void be16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
// Writes the float's bit pattern big-endian, so 1.0f gives 3F 80 00 00.
void beFloat(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    be32(out, bits);
}

}  // namespace

// The order is the model, then DynamicMetadataVersion only for a version of 0 or more, then the
// table below, then the uuid key; every value is a type 1 text.
std::vector<QtKey> qtEntryKeys(const std::string& model, int32_t metadataVersion) {
    std::vector<QtKey> keys = {qtTextKey(P + "CameraModel", model)};
    if (metadataVersion >= 0) keys.push_back(qtTextKey(P + "DynamicMetadataVersion", std::to_string(metadataVersion)));
    const std::pair<const char*, const char*> texts[] = {
        {"ReelName", "A001"},
        {"SceneName", "Scene-1"},
        {"TakeName", "T-7"},
        {"ProductionInfoProduction", "Prod-1"},
        {"ProductionInfoDirector", "Dir-1"},
        {"ProductionInfoCompany", "Comp-1"},
        {"ProductionInfoCinematographer", "Cine-1"},
        {"ProductionInfoLocation", "Loc-1"},
        {"ProductionInfoOperator", "Op-1"},
        {"ProductionInfoUser1", "User-1"},
        {"ProductionInfoUser2", "User-2"},
        {"CameraClipName", "A001C003_200101_R1AB.mov"},
        {"SxsSerialNumber", "SXS-42"},
        {"SupVersion", "4.1"},
        {"TimeZone", "+01:00"},
        {"Dst", "0"},
        {"UserDate", "20240131"},
        {"UserTime", "10h05m30s"},
        {"MirrorShutterRunning", "1"},
        {"SensorFps", "25000"},
        {"ShutterAngle", "1800"},
        {"CameraSerialNumber", "12345"},
        {"CameraId", "AB12"},
        {"CameraIndex", "A"},
        {"ProjectFps", "25000"},
        {"Product", "3"},
        {"SubProduct", "1"},
        {"sensor.PhotoSites", "4448x3096"},
        {"LookFileBurnedIn", "Burned"},
        {"ColorGammaSxS", "LOG-Q"},
        {"ImageSharpness", "Sharp-3"},
        {"ImageDetail", "Detail-2"},
        {"WbTracking", "1"},
        {"WhiteBalanceKelvin", "5600"},
        {"ExposureIndexAsa", "800"},
        {"MasterSlave", " Slave "},
        {"EyeIndex", "LEFT"},
        {"SoundReel", "S01"},
        {"audio.BluetoothEnabled", "1"},
        {"TempSensor", "41"},
        {"MainVoltage", "12"},
        {"UserPixelMasking", "on"},
        {"FramelineFileName1", "lines.xml"},
        {"ImageDenoising", "1"},
        {"NR.Strength", "2"},
        {"NR.Mode", "Auto"},
    };
    for (const auto& [name, value] : texts) keys.push_back(qtTextKey(P + name, value));
    keys.push_back(qtTextKey("com.apple.finalcutstudio.media.uuid", "0123456789ABCDEF"));
    return keys;
}

// The value is six zero bytes, the flag as 00 01 or 00 00, a 16-bit length and the name. The
// length is not checked against the name, so 40 with "Custom.cube" writes 00 28 ahead of 11 name
// bytes.
QtKey qtLookInformationKey(bool modified, const std::string& name, int32_t length) {
    std::vector<uint8_t> v(6, 0);
    be16(v, modified ? 1 : 0);
    be16(v, static_cast<uint16_t>(length < 0 ? name.size() : static_cast<std::size_t>(length)));
    v.insert(v.end(), name.begin(), name.end());
    return qtRawKey(P + "look.information", 0, std::move(v));
}

// The value is 26 bytes of 0xAA, then the identifier's 16-bit length and its bytes, so "id" gives
// a 30-byte value.
QtKey qtLutWithCdlKey(bool master, const std::string& identifier) {
    std::vector<uint8_t> v(26, 0xAA);
    be16(v, static_cast<uint16_t>(identifier.size()));
    v.insert(v.end(), identifier.begin(), identifier.end());
    return qtRawKey(P + (master ? "look.lut3d_with_cdl.master" : "look.lut3d_with_cdl"), 0, std::move(v));
}

QtKey qtVideoParamKey(uint32_t headerSize, uint16_t version, uint16_t flags, bool targetColorspace) {
    std::vector<uint8_t> v;
    // headerSize 0 writes no size word and 10 floats, a 44-byte value. Any other headerSize writes
    // 19 floats behind a size word of 4 + 4 + 76 = 84, which equals the whole value's length. The
    // headerSize number itself is never written.
    const int floats = headerSize == 0 ? 10 : 19;
    if (headerSize != 0) be32(v, 4 + 4 + 4 * static_cast<uint32_t>(floats));
    be16(v, version);
    be16(v, flags);
    // Value i is 0.5 + i/8: 0.5, 0.625, and so on, reaching 1.625 at i = 9 and 2.75 at i = 18.
    for (int i = 0; i < floats; ++i) beFloat(v, 0.5f + static_cast<float>(i) / 8.0f);
    const char* name = headerSize == 0       ? "look.video_param"
                       : targetColorspace    ? "look.video_param_with_target_colorspace"
                                             : "look.video_param_v2";
    return qtRawKey(P + name, 0, std::move(v));
}

QtKey qtAscCdlKey(const std::array<float, 10>& values) {
    std::vector<uint8_t> v(4, 0);
    for (float f : values) beFloat(v, f);
    return qtRawKey("com.apple.proapps.color.asc-cdl", 0, std::move(v));
}

// There are four header bytes, then each channel has 8 field bytes followed by 16 bytes of 0x55,
// so the value is 4 + 5 × 24 = 124 bytes.
QtKey qtAudioConfigurationKey(uint16_t version, uint8_t enabled, const std::array<QtAudioChannel, 5>& channels) {
    std::vector<uint8_t> v;
    be16(v, version);
    v.push_back(enabled);
    v.push_back(0);
    for (const QtAudioChannel& c : channels) {
        // The signed fields keep their two's complement bits: input -1 gives FF, and gain -3 gives
        // FF FD.
        v.push_back(static_cast<uint8_t>(c.input));
        v.push_back(c.level);
        be16(v, static_cast<uint16_t>(c.gain));
        be16(v, c.filter);
        v.push_back(c.mute[0]);
        v.push_back(c.mute[1]);
        v.insert(v.end(), 16, 0x55);
    }
    return qtRawKey(P + "audio.Configuration", 0, std::move(v));
}

// Only shortens the value: an n at or past its size returns the key unchanged, and name, type and
// withValue are kept.
QtKey truncatedKey(QtKey key, std::size_t n) {
    if (key.value.size() > n) key.value.resize(n);
    return key;
}

// Rewrites every key named CameraModel in place; a spec without one gets no model key. The three
// look keys are appended, so a second call adds them again.
void addQtLateGenerationLook(QtClipSpec& spec, const std::string& lookName) {
    for (QtKey& key : spec.keys)
        if (key.name == "com.kelm.camera.CameraModel") key = qtTextKey(key.name, kQtLateModel);
    spec.keys.push_back(qtTextKey("com.kelm.camera.look.name", lookName));
    spec.keys.push_back(qtRawKey("com.apple.proapps.color.asc-cdl", 0, looks::ascCdlAtom(looks::defaultCdlParameters())));
    spec.keys.push_back(qtRawKey("com.kelm.camera.look.lut3d", 0, looks::lut3dAtom(looks::Lut3dAtomSpec())));
}

// Only frameCount differs from the default spec; the clip's offsets and atom map are dropped, and
// only the bytes are returned.
std::vector<uint8_t> qtLateGenerationLookClip(uint32_t frames, const std::string& lookName) {
    QtClipSpec spec;
    spec.frameCount = frames;
    addQtLateGenerationLook(spec, lookName);
    return buildQuicktimeClip(spec).bytes;
}

}  // namespace fixtures
