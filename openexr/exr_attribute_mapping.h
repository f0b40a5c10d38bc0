// The mapping of an OpenEXR frame's header attributes to the entries of its themes.
//
// One ExrAttributeMapping serves one frame: it starts from the fixed entry set (116 entries
// with empty values in ten themes), takes every header attribute with its exact name and
// its value (apply), and after the last one builds the composite entries and the frame-line
// theme and hands the themes over (finish). It knows nothing of files: OpenExrUtil reads
// the header and feeds it.
//
// apply looks the name up in one table, built once per process, of rows (name, value
// type, handler); a name that is not in the table, or a known name with another value type,
// changes nothing. Names are compared exactly, letter case included. An entry set from an
// attribute is replaced whole: its value, no extra text, no unit and the attribute "QTKEY"
// naming the source attribute (or the row's own key). When two attributes set one entry,
// the later call wins. Text values are taken with their stored length and never used as a
// format.
#pragma once

#include "foundation/metadata_theme.h"
#include "rawheader/kelmraw_header.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct ExrTimeCode {
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    uint32_t frame = 0;
    bool dropFrame = false;
};

struct ExrRational {
    int32_t numerator = 0;
    uint32_t denominator = 0;
};

struct ExrVector {
    float x = 0;
    float y = 0;
    float z = 0;
};

struct ExrBox {
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;
};

// The seven attribute value types the mapping knows, in the order the reader tests them:
// time code, text, rational, float vector, integer box, float, int.
using ExrValue = std::variant<ExrTimeCode, std::string_view, ExrRational, ExrVector, ExrBox, float, int32_t>;

// "UNKNOWN" -> "--", "NONE" -> "0", "CONSTANT" -> "1", any other text -> "--" (exact,
// case-sensitive).
std::string lagTypeText(std::string_view text);

class ExrAttributeMapping {
public:
    ExrAttributeMapping();
    // The same, reusing the memory of a spent frame's themes (any of them, which it takes out
    // of `spent`) for its own.
    explicit ExrAttributeMapping(MetaData* spent);

    // Sets what the attribute maps to; unknown names and other types change nothing.
    void apply(std::string_view name, const ExrValue& value);

    // The finishing steps: "Lens Model", "Recorder Type", "Camera Product" and "Camera
    // SubProduct", then the frame-line entries (with the debug "Hex" attributes when `debug`,
    // with their source keys when `showKeys`). Appends the ten themes to `themes` ("Clip
    // Information", "Camera Device Information", "Image Data Information", "Image Content
    // Information", "Lens Information", "VFX Information", "Sound Information", "Camera
    // Information", "Frame Line Information", "Noise Reduction Information") and inserts at
    // its front a "Time Code" theme holding a copy of "Master TC". The mapping is spent
    // afterwards.
    void finish(MetaData& themes, bool debug, bool showKeys);

    // The themes in the order they are created.
    enum Theme : uint8_t {
        kCameraDevice, kImageData, kImageContent, kLens, kClip, kVfx, kSound, kCameraInfo,
        kFrameLine, kNoiseReduction, kThemeCount
    };

private:
    friend struct ExrMappingHandlers;

    // Replaces the entry `entry` of theme `theme` by one with `value` and the key.
    void set(Theme theme, std::string_view entry, std::string value, std::string_view key);
    // The same for the entry at `position` of the theme's starting entries.
    void setAt(Theme theme, std::size_t position, std::string value, std::string_view key);

    std::array<MetaDataTheme, kThemeCount> themes_;
    // Per theme taken over from a spent frame, per entry: 1 until set() sets it.
    std::array<std::vector<uint8_t>, kThemeCount> unset_;
    std::string lensModel_;
    std::string recorderMake_;
    std::string recorderModel_;
    std::string recorderFirmware_;
    uint16_t product_ = 0;     // 0 until "com.kelm.camera.Product" is seen: no product text
    uint16_t subProduct_ = 0;
    // Only its frame-line section is used: all 0xFF ("not set") until attributes fill it.
    KelmrawHeader frameLines_;
};
