// Text dumps of the look and sound keys. Every field is read only within its value; a
// field the value does not reach shows "--".
#include "quicktime/quicktime_util.h"

#include "platform/byte_order.h"
#include "rawheader/camera_device.h"

#include <bit>
#include <cstdio>
#include <locale>
#include <sstream>

namespace {

// Big-endian fields of one key value, by byte offset.
class ValueFields {
public:
    // Holds a reference, so the value string must outlive the object. Each field accessor gives
    // "--" when the field runs past the value's end.
    explicit ValueFields(const std::string& value) : v_(value) {}
    // Comparing width first keeps size - width from wrapping. Example: for a 10-byte value, has(8,
    // 2) is true and has(9, 2) is false.
    bool has(std::size_t at, std::size_t width) const { return width <= v_.size() && at <= v_.size() - width; }
    std::string u8(std::size_t at) const { return has(at, 1) ? std::to_string(uint8_t(v_[at])) : "--"; }
    std::string u16(std::size_t at) const { return has(at, 2) ? std::to_string(platform::loadBE16(p(at))) : "--"; }
    // The same big-endian word read as signed, so 0xFFFE shows as "-2".
    std::string s16(std::size_t at) const {
        return has(at, 2) ? std::to_string(int16_t(platform::loadBE16(p(at)))) : "--";
    }
    std::string u32(std::size_t at) const { return has(at, 4) ? std::to_string(platform::loadBE32(p(at))) : "--"; }
    // Most significant bit first. Example: 0x8001 gives "1000000000000001".
    std::string bits16(std::size_t at) const {
        if (!has(at, 2)) return "--";
        const uint16_t word = platform::loadBE16(p(at));
        std::string out;
        for (int bit = 15; bit >= 0; --bit) out += (word >> bit) & 1 ? '1' : '0';
        return out;
    }
    // The classic locale fixes '.' as the decimal point. Fixed notation with the default precision
    // of 6 turns 1.5 into "1.500000". bit_cast reuses the word's bits as a float.
    std::string f32(std::size_t at) const {
        if (!has(at, 4)) return "--";
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out.setf(std::ios::fixed);
        out << std::bit_cast<float>(platform::loadBE32(p(at)));
        return out.str();
    }
    std::string type(std::size_t at) const { return has(at, 4) ? fourCcToText(platform::loadBE32(p(at))) : "--"; }
    // Up to n bytes from at, as far as the value reaches.
    std::string text(std::size_t at, std::size_t n) const {
        // Past the end the result is empty rather than "--". substr also cuts n down to what
        // remains.
        if (at >= v_.size()) return std::string();
        return v_.substr(at, n);
    }
    std::size_t size() const { return v_.size(); }

private:
    const uint8_t* p(std::size_t at) const { return reinterpret_cast<const uint8_t*>(v_.data()) + at; }
    const std::string& v_;
};

void line(std::string& out, const std::string& label, const std::string& value) { out += "\t" + label + value + "\n"; }

// Ten labels in field order, one per 4-byte float.
const char* const kVideoLabels[] = {"knee: ",    "black_gamma: ", "gamma: ",   "saturation: ", "sat_red: ",
                                    "sat_yel: ", "sat_grn: ",     "sat_cyn: ", "sat_blu: ",    "sat_mag: "};
const char* const kVideoChannelLabels[] = {"red_video_slope: ",    "grn_video_slope: ",    "blu_video_slope: ",
                                           "red_video_gamma: ",    "grn_video_gamma: ",    "blu_video_gamma: ",
                                           "red_video_pedestal: ", "grn_video_pedestal: ", "blu_video_pedestal: "};
// These four keys share one layout, dumped by the same loop below.
const char* const kLutKeys[] = {"com.kelm.camera.look.lut3d", "com.kelm.camera.look.lut3d.master",
                                "com.kelm.camera.look.lut3d_with_cdl", "com.kelm.camera.look.lut3d_with_cdl.master"};

}  // namespace

// Walks a fixed list of keys in a fixed order and appends a block per key from staticKeyMap. A
// missing key gives a "NOT PRESENT" line. Each block, present or not, ends with an empty line.
std::string QuicktimeUtil::dumpLookAndAudioKeys() const {
    std::string out;
    const auto value = [this](const char* key) -> const std::string* {
        const auto found = staticKeyMap.find(key);
        return found == staticKeyMap.end() ? nullptr : &found->second;
    };
    // Only the LUT keys' absence line ends with a period.
    const auto absent = [&out](const char* key, bool lut) {
        out += std::string(key) + (lut ? ": NOT PRESENT.\n" : ": NOT PRESENT\n");
    };

    for (const char* key : {"com.kelm.camera.ColorGammaSxS", "com.kelm.camera.look.name"}) {
        if (const std::string* v = value(key))
            out += std::string(key) + ": " + *v + "\n";
        else
            absent(key, false);
        out += "\n";
    }
    // Only the value's first 32-bit word is shown.
    if (const std::string* v = value("com.kelm.camera.look.user_lut"))
        out += std::string("com.kelm.camera.look.user_lut: ") + ValueFields(*v).u32(0) + "\n";
    else
        absent("com.kelm.camera.look.user_lut", false);
    out += "\n";

    // Layout: a 16-bit version, a 16-bit flags word, then ten floats from offset 4. These are one
    // saturation and three each of slope, offset and power.
    if (const std::string* v = value("com.apple.proapps.color.asc-cdl")) {
        const ValueFields f(*v);
        out += "com.apple.proapps.color.asc-cdl: \n";
        line(out, "version: ", f.u16(0));
        line(out, "flags: ", f.bits16(2));
        line(out, "saturation: ", f.f32(4));
        line(out, "slope: ", f.f32(8) + " " + f.f32(12) + " " + f.f32(16));
        line(out, "offset: ", f.f32(20) + " " + f.f32(24) + " " + f.f32(28));
        line(out, "power: ", f.f32(32) + " " + f.f32(36) + " " + f.f32(40));
    } else {
        absent("com.apple.proapps.color.asc-cdl", false);
    }
    out += "\n";

    if (const std::string* v = value("com.kelm.camera.look.information")) {
        const ValueFields f(*v);
        out += "com.kelm.camera.look.information: \n";
        line(out, "size: ", f.u32(0));
        line(out, "version: ", f.u16(4));
        line(out, "modified: ", f.bits16(6));
        line(out, "lut_file_name_length: ", f.u16(8));
        line(out, "lut_file_name: ", f.text(10, 64));
        line(out, "look_note_lenghth: ", f.u16(74));
        // The note length is read from the value itself. text() cuts it to what the value holds.
        // Example: an 80-byte value claiming 100 bytes shows the 4 bytes from 76.
        const std::size_t noteLength = f.has(74, 2) ? platform::loadBE16(v->data() + 74) : 0;
        line(out, "look_note: ", f.text(76, noteLength));
    } else {
        absent("com.kelm.camera.look.information", false);
    }
    out += "\n";

    if (const std::string* v = value("com.kelm.camera.look.video_param")) {
        const ValueFields f(*v);
        out += "com.kelm.camera.look.video_param: \n";
        line(out, "version: ", f.u16(0));
        line(out, "flags: ", f.bits16(2));
        for (std::size_t i = 0; i < 10; ++i) line(out, kVideoLabels[i], f.f32(4 + 4 * i));
    } else {
        absent("com.kelm.camera.look.video_param", false);
    }
    out += "\n";

    if (const std::string* v = value("com.kelm.camera.look.video_param_with_target_colorspace")) {
        const ValueFields f(*v);
        out += "com.kelm.camera.look.video_param_with_target_colorspace: \n";
        line(out, "sizen: ", f.u32(0));
        line(out, "version: ", f.u16(4));
        line(out, "flags: ", f.bits16(6));
        for (std::size_t i = 0; i < 10; ++i) line(out, kVideoLabels[i], f.f32(8 + 4 * i));
        // The nine channel floats follow right after the ten floats that end at offset 48.
        for (std::size_t i = 0; i < 9; ++i) line(out, kVideoChannelLabels[i], f.f32(48 + 4 * i));
    } else {
        absent("com.kelm.camera.look.video_param_with_target_colorspace", false);
    }
    out += "\n";

    for (const char* key : kLutKeys) {
        if (const std::string* v = value(key)) {
            const ValueFields f(*v);
            out += std::string(key) + ": \n";
            line(out, "size: ", f.u32(0));
            line(out, "type: ", f.type(4));
            line(out, "version: ", f.u16(8));
            line(out, "flags: ", f.bits16(10));
            line(out, "scaling factor: ", f.u32(12));
            line(out, "norm_gain: ", f.f32(16));
            line(out, "norm_offset: ", f.f32(20));
            line(out, "mesh_points: ", f.u16(24));
            line(out, "target_color_space_name_length: ", f.u16(26));
            // The name length sits at 26 and the name at 28. The LUT numbers themselves are left
            // to writeLookLutText.
            const std::size_t nameLength = f.has(26, 2) ? platform::loadBE16(v->data() + 26) : 0;
            line(out, "target_color_space_name: ", f.text(28, nameLength));
            line(out, "3D lut array: ", "see separate file");
        } else {
            absent(key, true);
        }
        out += "\n";
    }

    if (const std::string* v = value("com.kelm.camera.audio.Configuration")) {
        const ValueFields f(*v);
        out += "com.kelm.camera.audio.Configuration: ";
        // Each byte takes "%02x " (three characters plus the terminator), which fits in hex[4].
        for (unsigned char c : *v) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x ", c);
            out += hex;
        }
        out += "\n";
        line(out, "version:  ", f.u16(0));
        line(out, "enabled:  ", f.u8(2));
        line(out, "reserved: ", f.u8(3));
        // Five 24-byte channel blocks start at offset 4, so channel 5 begins at 100. Only the
        // first 8 bytes of each block are shown.
        for (std::size_t channel = 1; channel <= 5; ++channel) {
            const std::size_t at = 4 + 24 * (channel - 1);
            line(out, "Channel: ", std::to_string(channel));
            line(out, "input: ", f.u8(at));
            line(out, "level_mode: ", f.u8(at + 1));
            line(out, "gain: ", f.s16(at + 2));
            line(out, "highpass: ", f.u16(at + 4));
            line(out, "mute: ", f.u16(at + 6));
        }
    } else {
        absent("com.kelm.camera.audio.Configuration", false);
    }
    return out;
}

// Gives one decimal 16-bit value per line for a LUT key. The output is empty when the key is
// missing or the value is too short to hold the name length at 26.
std::string QuicktimeUtil::writeLookLutText(const std::string& key) const {
    const auto found = staticKeyMap.find(key);
    if (found == staticKeyMap.end()) return std::string();
    const std::string& v = found->second;
    if (v.size() < 28) return std::string();
    const std::size_t nameLength = platform::loadBE16(v.data() + 26);
    std::string out;
    constexpr std::size_t kValues = 33 * 33 * 33 * 3;
    // The values start after the name. The at <= size test keeps size - at from wrapping when the
    // name length points past the end. Example: size 40 with name length 4 starts at 32 and yields
    // the four values at 32, 34, 36 and 38. No more than 33*33*33*3 values are written.
    for (std::size_t i = 0, at = 28 + nameLength; i < kValues && at <= v.size() && v.size() - at >= 2; ++i, at += 2) {
        out += std::to_string(platform::loadBE16(v.data() + at));
        out += "\n";
    }
    return out;
}
