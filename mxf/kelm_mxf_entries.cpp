// KelmMxfUtil::fillFrameEntries: one frame's themes from its header, with what only the clip
// knows: the recording codec, the look file, the look's video values and target colour space.
#include "mxf/kelm_mxf_util.h"

#include "foundation/startup_tables.h"
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_maker.h"
#include "mxf/lib/kelmmxf_read.h"
#include "rawheader/camera_device.h"
#include "rawheader/camera_info.h"
#include "rawheader/clip_section.h"
#include "rawheader/frame_line.h"
#include "rawheader/image_content.h"
#include "rawheader/image_data.h"
#include "rawheader/lens_data.h"
#include "rawheader/section_common.h"
#include "rawheader/section_refresh.h"
#include "rawheader/sound.h"
#include "rawheader/vfx.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstring>
#include <string_view>

namespace {

// Builds the metadata themes of one frame. fillFrameEntries appends one theme per index through
// fillFrameTheme, each built from one section of the raw header, and then puts a time-code theme
// holding the camera device theme's "Master TC" entry at the front of the whole list. The image
// data and image content themes also query the clip handle for what the header lacks: the
// recording codec from the essence type and picture coding label, and the look file name, 3D LUT
// state, video parameters and target colour space. frameThemeBytes lists the header byte range
// behind each theme index. Outside debug runs, refreshFrameTheme updates the lens and VFX themes
// from two headers.
struct ProResFlavour {
    const kelmmxf_ul_entry* row;
    const char* codec;
};

// Built once per process (a function-local static: initialised once, safely between threads).
const std::array<ProResFlavour, 6>& proResFlavours() {
    // A label is matched by the address of its dictionary row, so the order of the rows does not
    // matter; only one entry can match a given row.
    static const std::array<ProResFlavour, 6> table{{
        {KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_422HQ, "Apple ProRes 422 HQ"},
        {KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_422, "Apple ProRes 422"},
        {KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_422LT, "Apple ProRes 422 LT"},
        {KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_422PROXY, "Apple ProRes 422 Proxy"},
        {KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_4444, "Apple ProRes 4444"},
        {KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_4444XQ, "Apple ProRes 4444 XQ"},
    }};
    return table;
}

// The look video entries with the index of their parameter word, in column order.
struct VideoEntry {
    const char* name;
    uint32_t word;
};
// The list order is the display order and differs from the word order: the slopes read words 10 to
// 12 but come after the pedestals (words 16 to 18). Every index is below 19, so the parameter
// block must hold at least 19 words.
constexpr std::array<VideoEntry, 19> kVideoEntries{{
    {"Video Knee", 0},
    {"Video Black Gamma", 1},
    {"Video Gamma", 2},
    {"Video Saturation", 3},
    {"Video Saturation Red", 4},
    {"Video Saturation Yellow", 5},
    {"Video Saturation Green", 6},
    {"Video Saturation Cyan", 7},
    {"Video Saturation Blue", 8},
    {"Video Saturation Magenta", 9},
    {"Video Gamma Red", 13},
    {"Video Gamma Green", 14},
    {"Video Gamma Blue", 15},
    {"Video Pedestal Red", 16},
    {"Video Pedestal Green", 17},
    {"Video Pedestal Blue", 18},
    {"Video Slope Red", 10},
    {"Video Slope Green", 11},
    {"Video Slope Blue", 12},
}};

// An entry with only a name and a value: both other texts are empty and there are no attributes.
MetaDataEntry plainEntry(const char* name, std::string value) { return MetaDataEntry(name, std::move(value), "", "", {}); }

// A text of a fixed field: at most `length` bytes and no further than the first zero byte.
std::string boundedText(const uint8_t* bytes, std::size_t length, std::size_t field) {
    const std::size_t n = std::min(length, field);
    const void* zero = std::memchr(bytes, 0, n);
    // The text stops at the first zero byte within the smaller of the two sizes. For example, with
    // length 40, field 32 and a zero at byte 5, the text is 5 characters long; with no zero byte,
    // it is all 32 bytes.
    return std::string(reinterpret_cast<const char*>(bytes), zero ? static_cast<const uint8_t*>(zero) - bytes : n);
}

// Inserts the entries, in order, directly before the first entry named `anchor` (one move of
// the entries after it); nothing when the theme has no such entry.
void insertBefore(MetaDataTheme& theme, std::string_view anchor, std::vector<MetaDataEntry>& batch) {
    // An empty batch returns before the search, so it costs nothing even when the anchor is
    // absent.
    if (batch.empty()) return;
    const auto at = std::find_if(theme.entries.begin(), theme.entries.end(),
                                 [&](const MetaDataEntry& e) { return e.name == anchor; });
    // Without the anchor, the batch is dropped untouched and the theme gains none of its entries.
    // After an insertion, the batch elements are moved-from.
    if (at == theme.entries.end()) return;
    theme.entries.insert(at, std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
}

float wordAsFloat(uint32_t word) {
    float v = 0;
    // The word's bits are reinterpreted, not converted. memcpy does this without breaking aliasing
    // rules; for example, 0x3F800000 gives 1.0f.
    std::memcpy(&v, &word, sizeof v);
    return v;
}

}  // namespace

// The entries are in theme index order, the same order as the cases of fillFrameTheme. The last
// entry starts at offset 0 and covers kPrefixLength bytes, which serve the root theme.
const std::array<KelmMxfUtil::FrameThemeBytes, KelmMxfUtil::kFrameThemeCount>& KelmMxfUtil::frameThemeBytes() {
    // Each builder below reads its own section only (the lens builder takes the camera device
    // section too, and reads nothing of it); "Root Information" is the prefix.
    static constexpr std::array<FrameThemeBytes, kFrameThemeCount> kBytes{{
        {kClipOffset, kClipLength},
        {kCameraDeviceOffset, kCameraDeviceLength},
        {kImageDataOffset, kImageDataLength},
        {kImageContentOffset, kImageContentLength},
        {kLensDataOffset, kLensDataLength},
        {kLensConverterOffset, kLensConverterLength},
        {kVfxOffset, kVfxLength},
        {kSoundOffset, kSoundLength},
        {kCameraInfoOffset, kCameraInfoLength},
        {kFramelineOffset, kFramelineLength},
        {kNoiseReductionOffset, kNoiseReductionLength},
        {0, kPrefixLength},
    }};
    return kBytes;
}

void KelmMxfUtil::fillFrameTheme(const KelmrawHeader& header, std::size_t theme, MetaDataTheme& out) {
    const bool debugOn = debug();
    // Both lists are cleared so that a theme object filled before is rebuilt from nothing.
    out.entries.clear();
    out.attributes.clear();
    auto named = [&out](const std::string& name) {
        // The name is written only when it differs, so refilling a theme with the same index
        // leaves its name as it is.
        if (out.name != name) out.name = name;
    };
    switch (theme) {
    case kClipTheme:
        named(kThemeClipInformation);
        addClipInformationEntries(ClipInformation(header), out.entries, debugOn);
        break;
    case kCameraDeviceTheme:
        named(kThemeCameraDeviceInformation);
        addCameraDeviceInformationEntries(CameraDeviceInformation(header), out.entries, debugOn);
        break;
    case 2: {
        named(kThemeImageDataInformation);
        addImageDataInformationEntries(ImageDataInformation(header), out.entries, debugOn);
        // The codec of the essence the clip holds; other writers' MPEG-2 clips are no camera raw.
        std::string codec = pictureEssenceType == 1 ? "MXF/KELMRAW" : pictureEssenceType == 2 ? "MXF/MPEG-2" : "--";
        // For type 4, the codec is "--" when the label query fails, "MXF/ProRes" when it succeeds
        // with an unlisted label, and the listed flavour name otherwise.
        if (pictureEssenceType == 4) {
            codec = "--";
            const kelmmxf_ul_entry* label = nullptr;
            if (kelmmxf_get_clip_picture_coding_labels(handle_, &label, nullptr, nullptr, nullptr) == 0) {
                codec = "MXF/ProRes";
                for (const ProResFlavour& flavour : proResFlavours())
                    if (flavour.row == label) {
                        codec = flavour.codec;
                        break;
                    }
            }
        }
        out.entries.push_back(plainEntry("Recording Codec", std::move(codec)));
        break;
    }
    case 3: {
        named(kThemeImageContentInformation);
        const ImageContentInformation section(header);
        // The section is passed as both arguments, and the debug flag is passed as 1 or 0.
        addImageContentInformationEntries(section, section, out.entries, debugOn ? 1 : 0);
        out.entries.push_back(plainEntry("Image Data CRC", "--"));

        // The look entries go in before "Look Burned In" (file name, 3D LUT, colour space) and
        // the video entries before "Look Name", each group in one insertion.
        std::vector<MetaDataEntry> look;
        const kelmmxf_look_file_info* info = nullptr;
        // When the look query fails, both look entries read "--". When it succeeds but yields a
        // null pointer, no look entries are added at all. An empty file name gives "OFF".
        if (kelmmxf_get_clip_look_information(handle_, &info) != 0) {
            look.push_back(plainEntry("Custom LUT File Name", "--"));
            look.push_back(plainEntry("Custom 3D LUT", "--"));
        } else if (info != nullptr) {
            std::string name = boundedText(info->name, info->name_length, sizeof info->name);
            const bool on = !name.empty();
            look.push_back(plainEntry("Custom LUT File Name", std::move(name)));
            look.push_back(plainEntry("Custom 3D LUT", on ? "ON" : "OFF"));
        }

        const uint32_t* words = nullptr;
        // Without video parameters, no video entries are added. Each value is shown with
        // formatFixedPoint(value, 6, 4), and debug runs add its hex form as an attribute.
        if (kelmmxf_get_clip_video_params(handle_, &words) == 0 && words != nullptr) {
            std::vector<MetaDataEntry> video;
            video.reserve(kVideoEntries.size());
            for (const VideoEntry& v : kVideoEntries) {
                const float value = wordAsFloat(words[v.word]);
                MetaDataAttributes attributes;
                if (debugOn) attributes.emplace("Hex", formatHexFloat(value));
                video.emplace_back(v.name, formatFixedPoint(value, 6, 4), "", "", std::move(attributes));
            }
            // The video group goes in before the look group, which goes in later before "Look
            // Burned In".
            insertBefore(out, "Look Name", video);
        }

        const kelmmxf_lut_chunk* lut = nullptr;
        int32_t rc = KELMMXF_NOT_AVAILABLE;
        // Keys are tried in the order 3, 1, 0 until one gives a result other than not-available,
        // so any other error ends the search at that key.
        for (int32_t key : {3, 1, 0}) {
            rc = kelmmxf_get_clip_lut(handle_, key, &lut, nullptr);
            if (rc != KELMMXF_NOT_AVAILABLE) break;
        }
        // A found LUT gives its colour space text, which is also passed to the owner. If no key
        // has a LUT, the entry reads "--". Any other error adds no entry.
        if (rc == 0 && lut != nullptr) {
            const std::string name =
                displayColorSpaceName(boundedText(lut->text, lut->text_length, lut->text_length));
            look.push_back(plainEntry("Look Target Color Space", name));
            if (owner != nullptr) owner->setLookTargetColorSpace(name);
        } else if (rc == KELMMXF_NOT_AVAILABLE) {
            look.push_back(plainEntry("Look Target Color Space", "--"));
        }
        insertBefore(out, "Look Burned In", look);
        break;
    }
    case 4:
        named(kThemeLensInformation);
        // The lens builder also receives the camera device section.
        addLensDataInformationEntries(LensDataInformation(header), out.entries, CameraDeviceInformation(header),
                                      debugOn);
        break;
    case 5:
        named(kThemeLensConverterInformation);
        addLensConverterInformationEntries(LensConverterInformation(header), out.entries, debugOn);
        break;
    case 6:
        named(kThemeVfxInformation);
        addVfxInformationEntries(VfxInformation(header), out.entries, debugOn);
        break;
    case 7:
        named(kThemeSoundInformation);
        addSoundInformationEntries(SoundInformation(header), out.entries, debugOn);
        break;
    case 8:
        named(kThemeCameraInformation);
        addCameraInformationEntries(CameraInformation(header), out.entries, debugOn);
        break;
    case 9:
        named(kThemeFrameLineInformation);
        addFramelineInformationEntries(FramelineInformation(header), out.entries, debugOn);
        break;
    case 10:
        named(kThemeNoiseReductionInformation);
        addNoiseReductionInformationEntries(NoiseReductionInformation(header), out.entries, debugOn);
        break;
    default:
        // Every index from 11 up, including the last frameThemeBytes entry, gives the root theme
        // built from the header basics.
        named(kThemeRootInformation);
        addHeaderBasicsEntries(header, out.entries, debugOn);
        break;
    }
}

bool KelmMxfUtil::refreshFrameTheme(const KelmrawHeader& before, const KelmrawHeader& after, std::size_t theme,
                                    MetaDataTheme& out, FieldEntryRefresh& refresh) const {
    // Debug runs never refresh in place. Only the lens theme (4) and the VFX theme (6) can be
    // refreshed, and every other index returns false.
    if (debug()) return false;
    switch (theme) {
    case 4:
        return refreshLensDataInformationEntries(LensDataInformation(before), LensDataInformation(after), out.entries,
                                                 refresh);
    case 6:
        return refreshVfxInformationEntries(VfxInformation(before), VfxInformation(after), out.entries, refresh);
    default:
        return false;
    }
}

void KelmMxfUtil::fillFrameEntries(const KelmrawHeader& header, std::vector<MetaDataTheme>& themes, uint32_t) {
    // The themes list may already hold entries, so this frame's themes are located from the size
    // the list had before the call.
    const std::size_t firstTheme = themes.size();
    for (std::size_t i = 0; i < kFrameThemeCount; ++i) fillFrameTheme(header, i, themes.emplace_back());

    MetaDataTheme timecode{kThemeTimeCode, {}, {}};
    // The entry is copied before the insertion at the front, because the insertion shifts every
    // index by one.
    timecode.entries.push_back(themes[firstTheme + kCameraDeviceTheme].getEntry("Master TC"));
    // The time-code theme goes to the front of the entire list, ahead of any themes already in it,
    // not just ahead of this frame's.
    themes.insert(themes.begin(), std::move(timecode));
}
