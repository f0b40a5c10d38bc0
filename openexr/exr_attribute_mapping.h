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
#include "rawheader/section_common.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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

class ExrMappingStart;

class ExrAttributeMapping {
public:
    ExrAttributeMapping();
    // The same, reusing the memory of a spent frame's themes (any of them, which it takes out
    // of `spent`) for its own; `start`, when given (it must outlive the mapping), leaves out
    // the entries it omits.
    explicit ExrAttributeMapping(MetaData* spent, const ExrMappingStart* start = nullptr);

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

    // The name of a theme, as finish hands it over.
    static std::string_view themeName(Theme theme);

private:
    friend struct ExrMappingHandlers;

    // Replaces the entry `entry` of theme `theme` by one with `value` and the key (nothing
    // when the start leaves it out).
    void set(Theme theme, std::string_view entry, std::string value, std::string_view key);
    // The same for the entry at `position` of the theme's full entry set.
    void setAt(Theme theme, std::size_t position, std::string value, std::string_view key);
    // The same with a copy of `value`.
    void setTextAt(Theme theme, std::size_t position, std::string_view value, std::string_view key);
    // True when the start leaves out the entry at `position` of the theme's full entry set.
    bool omittedAt(Theme theme, std::size_t position) const;
    // The entry at `position` of the theme's starting entries, marked set, its extra text and
    // unit emptied and its key set.
    MetaDataEntry& entryAt(Theme theme, std::size_t position, std::string_view key);

    const ExrMappingStart* start_;

    std::array<MetaDataTheme, kThemeCount> themes_;
    // Per theme taken over from a spent frame, per entry: 1 until set() sets it.
    std::array<std::vector<uint8_t>, kThemeCount> unset_;
    std::string lensModel_;
    std::string recorderMake_;
    std::string recorderModel_;
    std::string recorderFirmware_;
    uint16_t product_ = 0;     // 0 until "com.kelm.camera.Product" is seen: no product text
    uint16_t subProduct_ = 0;
    // The names of a spent frame's frame-line entries, whose memory the new ones take.
    std::vector<std::string> namePool_;
    // Only its frame-line section is used: all 0xFF ("not set") until attributes fill it.
    KelmrawHeader frameLines_;
};

// The entries every mapping of a run starts from: each theme's full entry set less the
// entries that the run's selection sets remove from every frame anyway (what
// EntryOmissions omits, by theme), so that a frame neither builds them nor has them removed.
// "Master TC" is never left out: the "Time Code" theme copies it. Built once per run; any
// number of mappings on any threads may use one at once.
class ExrMappingStart {
public:
    // The full entry sets.
    ExrMappingStart();
    // `omissions`: by theme (ExrAttributeMapping::Theme), what to leave out; fewer than
    // kThemeCount leave the others whole.
    explicit ExrMappingStart(std::vector<EntryOmissions> omissions);

    // The position of the first entry of each name in the theme's starting entries.
    const std::unordered_map<std::string_view, std::size_t>& positions(ExrAttributeMapping::Theme theme) const {
        return positions_[theme];
    }

private:
    friend class ExrAttributeMapping;
    friend struct ExrMappingHandlers;

    std::array<MetaDataTheme, ExrAttributeMapping::kThemeCount> themes_;
    // Per theme: the position of the first entry of each name in themes_.
    std::array<std::unordered_map<std::string_view, std::size_t>, ExrAttributeMapping::kThemeCount> positions_;
    // Per theme: for each entry of the full set, its position in themes_, or -1 when left out.
    std::array<std::vector<int16_t>, ExrAttributeMapping::kThemeCount> fromFull_;
    // What finish removes from the frame-line theme after building it; by position among the
    // entries it builds, when it builds this many.
    EntryOmissions frameLines_;
    std::vector<uint8_t> frameLinesOmitted_;
};
