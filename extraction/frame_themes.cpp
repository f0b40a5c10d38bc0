#include "extraction/metadata_extractor.h"

#include "extraction/camera_family.h"
#include "extraction/look_block.h"

#include "foundation/startup_tables.h"
#include "platform/byte_order.h"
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

#include <algorithm>
#include <array>
#include <iterator>

namespace {

using look_block::kDesignKeySize;
using look_block::kVideoParamKey;
using look_block::readAt;
using look_block::zeroEndedText;

// The head of the look data at the header's look LUT offset (offsets from its start).
constexpr std::size_t kLookHeadSize = 192;
constexpr std::size_t kCustomLutNameOffset = 36, kCustomLutNameLength = 64;
constexpr std::size_t kTargetColorSpaceIdOffset = 100, kTargetColorSpaceIdLength = 64;
constexpr std::size_t kVideoBlockOffsetOffset = 172;  // from the start of the look data
constexpr std::size_t kVideoBlockSizeOffset = 176;

// The video look parameter block (after a key in keyed design data).
constexpr std::size_t kVideoBlockSize = 84;
constexpr std::size_t kVideoBlockVersionOffset = 4;  // u16; the block is used when it is 1

struct VideoRow {
    const char* name;
    std::size_t offset;  // of its float in the block
};
// In the order of the entries, which puts the slopes after the gammas and pedestals.
constexpr VideoRow kVideoRows[] = {
    {"Video Knee", 8},
    {"Video Black Gamma", 12},
    {"Video Gamma", 16},
    {"Video Saturation", 20},
    {"Video Saturation Red", 24},
    {"Video Saturation Yellow", 28},
    {"Video Saturation Green", 32},
    {"Video Saturation Cyan", 36},
    {"Video Saturation Blue", 40},
    {"Video Saturation Magenta", 44},
    {"Video Gamma Red", 60},
    {"Video Gamma Green", 64},
    {"Video Gamma Blue", 68},
    {"Video Pedestal Red", 72},
    {"Video Pedestal Green", 76},
    {"Video Pedestal Blue", 80},
    {"Video Slope Red", 48},
    {"Video Slope Green", 52},
    {"Video Slope Blue", 56},
};

MetaDataEntry plainEntry(const char* name, std::string value) {
    return MetaDataEntry(name, std::move(value), "", "", {});
}

// Appends the entries of one section theme of a frame.
using SectionThemeBuilder = void (*)(const KelmrawHeaderSections& sections, std::vector<MetaDataEntry>& entries,
                              bool debug);

struct SectionTheme {
    const std::string& name;
    std::size_t entries;  // how many it holds, for the room made in advance
    SectionThemeBuilder build;
};

// The twelve section themes in report order, with the entries the engine adds to two of them.
const SectionTheme kSectionThemes[] = {
    {kThemeClipInformation, 14,
     [](const KelmrawHeaderSections& s, std::vector<MetaDataEntry>& e, bool debug) {
         addClipInformationEntries(s.clip, e, debug);
     }},
    {kThemeCameraDeviceInformation, 68,
     [](const KelmrawHeaderSections& s, std::vector<MetaDataEntry>& e, bool debug) {
         addCameraDeviceInformationEntries(s.cameraDevice, e, debug);
     }},
    {kThemeImageDataInformation, 18,
     [](const KelmrawHeaderSections& s, std::vector<MetaDataEntry>& e, bool debug) {
         addImageDataInformationEntries(s.imageData, e, debug);
         e.push_back(plainEntry("Recording Codec", "KELMRAW"));
     }},
    {kThemeImageContentInformation, 66,  // with room for the look entries
     [](const KelmrawHeaderSections& s, std::vector<MetaDataEntry>& e, bool debug) {
         // The section is its own override copy: only fields unequal to themselves get one.
         addImageContentInformationEntries(s.imageContent, s.imageContent, e, debug ? 1 : 0);
         e.push_back(plainEntry("Image Data CRC", "--"));
     }},
    {kThemeLensInformation, 36,
     [](const KelmrawHeaderSections& s, std::vector<MetaDataEntry>& e, bool debug) {
         addLensDataInformationEntries(s.lensData, e, s.cameraDevice, debug);
     }},
    {kThemeLensConverterInformation, 6,
     [](const KelmrawHeaderSections& s, std::vector<MetaDataEntry>& e, bool debug) {
         addLensConverterInformationEntries(s.lensConverter, e, debug);
     }},
    {kThemeVfxInformation, 12,
     [](const KelmrawHeaderSections& s, std::vector<MetaDataEntry>& e, bool debug) {
         addVfxInformationEntries(s.vfx, e, debug);
     }},
    {kThemeSoundInformation, 13,
     [](const KelmrawHeaderSections& s, std::vector<MetaDataEntry>& e, bool debug) {
         addSoundInformationEntries(s.sound, e, debug);
     }},
    {kThemeCameraInformation, 16,
     [](const KelmrawHeaderSections& s, std::vector<MetaDataEntry>& e, bool debug) {
         addCameraInformationEntries(s.cameraInformation, e, debug);
     }},
    {kThemeFrameLineInformation, 52,
     [](const KelmrawHeaderSections& s, std::vector<MetaDataEntry>& e, bool debug) {
         addFramelineInformationEntries(s.frameline, e, debug);
     }},
    {kThemeNoiseReductionInformation, 5,
     [](const KelmrawHeaderSections& s, std::vector<MetaDataEntry>& e, bool debug) {
         addNoiseReductionInformationEntries(s.noiseReduction, e, debug);
     }},
    {kThemeRootInformation, 4,
     [](const KelmrawHeaderSections& s, std::vector<MetaDataEntry>& e, bool debug) {
         addHeaderBasicsEntries(s.header, e, debug);
     }},
};
constexpr std::size_t kCameraDeviceRow = 1;
constexpr const char* kMasterTcName = "Master TC";
constexpr std::size_t kImageContentRow = 3;
// Names that fit in a string's own buffer are not worth keeping.
const std::size_t kShortNameCapacity = std::string().capacity();
constexpr std::size_t kSpareEntryNamesMax = 1024;

}  // namespace

void MetaDataExtractor::addFrameLookEntries(const KelmrawHeader& header, MetaDataTheme& imageContent,
                                            std::FILE* frameFile) {
    const uint32_t lookOffset = header.u32(kLookLutOffsetOffset);
    if (!isTarvoFamilyCamera(header) || !isSetU32(lookOffset) ||
        !isSetU32(header.u32(kLookLutSizeOffset)) || frameFile == nullptr)
        return;
    std::array<uint8_t, kLookHeadSize> head;
    if (!readAt(frameFile, lookOffset, head.data(), head.size())) return;

    std::vector<MetaDataEntry>& entries = imageContent.entries;
    // Entries go in front of "Look Burned In" or "Look Name"; where that entry is missing
    // (the builder always emits both) they are left out.
    auto insertBefore = [&entries](std::string_view name, auto first, auto last) {
        auto at = std::find_if(entries.begin(), entries.end(), [name](const MetaDataEntry& e) { return e.name == name; });
        if (at != entries.end()) entries.insert(at, first, last);
    };
    const std::string customLutName = zeroEndedText(head.data() + kCustomLutNameOffset, kCustomLutNameLength);
    const bool customLut = !customLutName.empty();
    const std::string colorSpace = displayColorSpaceName(
        zeroEndedText(head.data() + kTargetColorSpaceIdOffset, kTargetColorSpaceIdLength));
    MetaDataEntry lookEntries[] = {
        plainEntry("Custom LUT File Name", customLutName),
        plainEntry("Custom 3D LUT", customLut ? "ON" : "OFF"),
        plainEntry("Look Target Color Space", colorSpace),
    };
    insertBefore("Look Burned In", std::make_move_iterator(std::begin(lookEntries)),
                 std::make_move_iterator(std::end(lookEntries)));

    const uint32_t videoOffset = platform::loadLE32(head.data() + kVideoBlockOffsetOffset);
    const uint32_t videoSize = platform::loadLE32(head.data() + kVideoBlockSizeOffset);
    // The design data holds the video block at its start, or after a 64-byte key that names
    // it; the block is read only when the design data holds all of it.
    std::array<uint8_t, kDesignKeySize + kVideoBlockSize> design;
    const std::size_t designBytes = std::min<std::size_t>(isSetU32(videoSize) ? videoSize : 0, design.size());
    const bool designRead = isSetU32(videoOffset) && designBytes >= kVideoBlockSize &&
                            readAt(frameFile, uint64_t{lookOffset} + videoOffset, design.data(), designBytes);
    const std::size_t videoStart =
        designRead && zeroEndedText(design.data(), std::min(designBytes, kDesignKeySize)) == kVideoParamKey
            ? kDesignKeySize
            : 0;
    const uint8_t* video = design.data() + videoStart;
    if (designRead && designBytes >= videoStart + kVideoBlockSize &&
        platform::loadLE16(video + kVideoBlockVersionOffset) == 1) {
        std::array<MetaDataEntry, std::size(kVideoRows)> videoEntries;
        for (std::size_t i = 0; i < std::size(kVideoRows); ++i) {
            const float value = platform::loadLEFloat(video + kVideoRows[i].offset);
            videoEntries[i] = plainEntry(kVideoRows[i].name, formatFloat(value));
            if (mDebug) videoEntries[i].attributes.emplace("Hex", formatHexFloat(value));
        }
        insertBefore("Look Name", std::make_move_iterator(videoEntries.begin()),
                     std::make_move_iterator(videoEntries.end()));
    }
    setLookTargetColorSpace(colorSpace);
}

void MetaDataExtractor::prepareFrameOmissions(std::initializer_list<const char*> setNames) {
    mFrameOmissions.assign(std::size(kSectionThemes), EntryOmissions{});
    mStrippedEntryNames.clear();
    std::vector<const StripPlan*> plans;
    for (const char* name : setNames) {
        auto registered = mRegisteredStripSets.find(name);
        if (registered != mRegisteredStripSets.end()) plans.push_back(registered->second.get());
    }
    for (std::size_t i = 0; i < std::size(kSectionThemes); ++i) {
        bool all = false;
        std::set<std::string, std::less<>> names;
        for (const StripPlan* plan : plans) {
            const auto* removed = plan->removals(kSectionThemes[i].name);
            if (removed == nullptr) continue;
            if (removed->empty()) all = true;
            names.insert(removed->begin(), removed->end());
        }
        // Looked up in a frame's themes: the timecode copied into "Time Code", and the two
        // entries the look entries go in front of.
        mFrameOmissions[i] = EntryOmissions(all, names, {kMasterTcName, "Look Burned In", "Look Name"});
    }
    // A removed entry named like a WQN border moves the border, in any theme.
    for (const StripPlan* plan : plans) plan->collectRemovedNames(mStrippedEntryNames);
}

bool MetaDataExtractor::frameOmissionsApply() const {
    return !mFrameOmissions.empty() && !mStrippedEntryNames.contains(mWqnFirstBorder) &&
           !mStrippedEntryNames.contains(mWqnLastBorder);
}

const EntryOmissions* MetaDataExtractor::frameOmissionsOf(const std::string& name) const {
    for (std::size_t i = 0; i < std::size(kSectionThemes) && i < mFrameOmissions.size(); ++i)
        if (kSectionThemes[i].name == name) return mFrameOmissions[i].empty() ? nullptr : &mFrameOmissions[i];
    return nullptr;
}

namespace {

// A spare theme named `name`, with no entries and no attributes (a theme the last frame lost
// to a strip, or the first frame's, is made afresh).
MetaDataTheme takeSpareTheme(MetaDataTheme& spare, const std::string& name) {
    MetaDataTheme theme = std::move(spare);
    if (theme.name != name) theme.name = name;
    theme.entries.clear();
    theme.attributes.clear();
    return theme;
}

}  // namespace

void MetaDataExtractor::fillFrameThemes(const FrameMetadata& frame, MetaData& themes,
                                        std::FILE* frameFile, bool omitStripped) {
    const KelmrawHeaderSections sections = frame.headerSections();
    constexpr std::size_t kTimeCodeSpare = std::size(kSectionThemes);
    mSpareThemes.resize(kTimeCodeSpare + 1);
    // "Time Code" goes in front of everything; on an empty list it is placed first, so that
    // the section themes need not move for it.
    const bool timeCodeFirst = themes.empty();
    themes.reserve(themes.size() + std::size(kSectionThemes) + 1);
    if (timeCodeFirst) {
        MetaDataTheme& timeCode = themes.emplace_back(std::move(mSpareThemes[kTimeCodeSpare]));
        if (timeCode.name != kThemeTimeCode) timeCode.name = kThemeTimeCode;
        timeCode.attributes.clear();
    }
    const std::size_t firstTheme = themes.size();
    const EntryNamePoolScope namePool(&mSpareEntryNames);
    for (std::size_t i = 0; i < std::size(kSectionThemes); ++i) {
        const SectionTheme& row = kSectionThemes[i];
        MetaDataTheme& theme = themes.emplace_back(takeSpareTheme(mSpareThemes[i], row.name));
        theme.entries.reserve(row.entries);
        const bool omit = omitStripped && i < mFrameOmissions.size() && !mFrameOmissions[i].empty();
        const EntryOmissionScope omissions(omit ? &mFrameOmissions[i] : nullptr);
        row.build(sections, theme.entries, mDebug);
    }
    addFrameLookEntries(frame.header(), themes[firstTheme + kImageContentRow], frameFile);

    const MetaDataTheme& cameraDevice = themes[firstTheme + kCameraDeviceRow];
    const MetaDataEntry* masterTc = cameraDevice.findEntry(kMasterTcName);
    if (timeCodeFirst) {
        // The copy of "Master TC" overwrites last frame's copy where there is one.
        std::vector<MetaDataEntry>& entries = themes.front().entries;
        if (masterTc != nullptr && entries.size() == 1) {
            entries.front() = *masterTc;
        } else {
            entries.clear();
            entries.push_back(cameraDevice.getEntry(kMasterTcName));
        }
    } else {
        MetaDataTheme timeCode;
        timeCode.name = kThemeTimeCode;
        timeCode.entries.push_back(cameraDevice.getEntry(kMasterTcName));
        themes.insert(themes.begin(), std::move(timeCode));
    }
}

void MetaDataExtractor::recycleThemes(MetaData& themes) {
    constexpr std::size_t kTimeCodeSpare = std::size(kSectionThemes);
    mSpareThemes.resize(kTimeCodeSpare + 1);
    // The allocated names go back last entry first, so that the next frame, taking them from
    // the back in build order, gives each long name the memory it had in this frame. Names
    // the last frame left over (those of entries made without appendEntry) would get in the
    // way of that order: they go.
    mSpareEntryNames.clear();
    for (auto theme = themes.rbegin(); theme != themes.rend(); ++theme) {
        if (theme->name == kThemeTimeCode) continue;
        for (auto entry = theme->entries.rbegin(); entry != theme->entries.rend(); ++entry)
            if (entry->name.capacity() > kShortNameCapacity && mSpareEntryNames.size() < kSpareEntryNamesMax)
                mSpareEntryNames.push_back(std::move(entry->name));
    }
    const SectionTheme* next = std::begin(kSectionThemes);
    for (MetaDataTheme& theme : themes) {
        if (theme.name == kThemeTimeCode) {
            mSpareThemes[kTimeCodeSpare] = std::move(theme);
            continue;
        }
        // The themes come in table order, some of them stripped: the next row is tried first.
        // (Their entries' names were handed back above.)
        const SectionTheme* row =
            next != std::end(kSectionThemes) && next->name == theme.name
                ? next
                : std::find_if(std::begin(kSectionThemes), std::end(kSectionThemes),
                               [&theme](const SectionTheme& r) { return r.name == theme.name; });
        if (row == std::end(kSectionThemes)) continue;
        next = row + 1;
        theme.entries.clear();
        mSpareThemes[static_cast<std::size_t>(row - std::begin(kSectionThemes))] = std::move(theme);
    }
    themes.clear();
}
