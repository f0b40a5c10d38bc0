#include "extraction/metadata_extractor.h"

#include "extraction/camera_family.h"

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

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <cstring>

namespace {

// The head of the look data at the header's look LUT offset (offsets from its start).
constexpr std::size_t kLookHeadSize = 192;
constexpr std::size_t kCustomLutNameOffset = 36, kCustomLutNameLength = 64;
constexpr std::size_t kTargetColorSpaceIdOffset = 100, kTargetColorSpaceIdLength = 64;
constexpr std::size_t kVideoBlockOffsetOffset = 172;  // from the start of the look data
constexpr std::size_t kVideoBlockSizeOffset = 176;

// The video look parameter block.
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

// Reads `size` bytes at an absolute position of the file under the stream, leaving the
// stream as it is; false when they cannot all be read.
bool readAt(std::FILE* file, uint64_t position, uint8_t* bytes, std::size_t size) {
    const int descriptor = ::fileno(file);
    std::size_t done = 0;
    while (descriptor >= 0 && done < size && position + done <= static_cast<uint64_t>(INT64_MAX)) {
        const ssize_t got = ::pread(descriptor, bytes + done, size - done, static_cast<off_t>(position + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done == size;
}

// A text of at most `width` bytes that ends at its first zero byte.
std::string zeroEndedText(const uint8_t* bytes, std::size_t width) {
    const void* zero = std::memchr(bytes, 0, width);
    const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - bytes) : width;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

MetaDataEntry plainEntry(const char* name, std::string value) {
    return MetaDataEntry(name, std::move(value), "", "", {});
}

MetaDataTheme makeTheme(const std::string& name, std::size_t entries) {
    MetaDataTheme theme;
    theme.name = name;
    theme.entries.reserve(entries);
    return theme;
}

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
    std::array<uint8_t, kVideoBlockSize> video;
    if (isSetU32(videoOffset) && isSetU32(videoSize) &&
        readAt(frameFile, uint64_t{lookOffset} + videoOffset, video.data(), video.size()) &&
        platform::loadLE16(video.data() + kVideoBlockVersionOffset) == 1) {
        std::vector<MetaDataEntry> videoEntries;
        videoEntries.reserve(std::size(kVideoRows));
        for (const VideoRow& row : kVideoRows) {
            const float value = platform::loadLEFloat(video.data() + row.offset);
            MetaDataEntry& entry = videoEntries.emplace_back(plainEntry(row.name, formatFloat(value)));
            if (mDebug) entry.attributes.emplace("Hex", formatHexFloat(value));
        }
        insertBefore("Look Name", std::make_move_iterator(videoEntries.begin()),
                     std::make_move_iterator(videoEntries.end()));
    }
    setLookTargetColorSpace(colorSpace);
}

void MetaDataExtractor::fillFrameThemes(const FrameMetadata& frame, MetaData& themes,
                                        std::FILE* frameFile) {
    const KelmrawHeaderSections sections = frame.headerSections();
    const bool debug = mDebug;
    themes.reserve(themes.size() + 13);

    MetaDataTheme clip = makeTheme(kThemeClipInformation, 14);
    addClipInformationEntries(sections.clip, clip.entries, debug);
    themes.push_back(std::move(clip));

    MetaDataTheme camera = makeTheme(kThemeCameraDeviceInformation, 68);
    addCameraDeviceInformationEntries(sections.cameraDevice, camera.entries, debug);
    MetaDataTheme timeCode = makeTheme(kThemeTimeCode, 1);
    timeCode.entries.push_back(camera.getEntry("Master TC"));
    themes.push_back(std::move(camera));

    MetaDataTheme imageData = makeTheme(kThemeImageDataInformation, 18);
    addImageDataInformationEntries(sections.imageData, imageData.entries, debug);
    imageData.entries.push_back(plainEntry("Recording Codec", "KELMRAW"));
    themes.push_back(std::move(imageData));

    MetaDataTheme imageContent = makeTheme(kThemeImageContentInformation, 68);
    // The section is its own override copy: only fields unequal to themselves get one.
    addImageContentInformationEntries(sections.imageContent, sections.imageContent,
                                      imageContent.entries, debug ? 1 : 0);
    imageContent.entries.push_back(plainEntry("Image Data CRC", "--"));
    addFrameLookEntries(frame.header(), imageContent, frameFile);
    themes.push_back(std::move(imageContent));

    MetaDataTheme lens = makeTheme(kThemeLensInformation, 36);
    addLensDataInformationEntries(sections.lensData, lens.entries, sections.cameraDevice, debug);
    themes.push_back(std::move(lens));

    MetaDataTheme converter = makeTheme(kThemeLensConverterInformation, 6);
    addLensConverterInformationEntries(sections.lensConverter, converter.entries, debug);
    themes.push_back(std::move(converter));

    MetaDataTheme vfx = makeTheme(kThemeVfxInformation, 12);
    addVfxInformationEntries(sections.vfx, vfx.entries, debug);
    themes.push_back(std::move(vfx));

    MetaDataTheme sound = makeTheme(kThemeSoundInformation, 13);
    addSoundInformationEntries(sections.sound, sound.entries, debug);
    themes.push_back(std::move(sound));

    MetaDataTheme cameraInformation = makeTheme(kThemeCameraInformation, 16);
    addCameraInformationEntries(sections.cameraInformation, cameraInformation.entries, debug);
    themes.push_back(std::move(cameraInformation));

    MetaDataTheme frameLine = makeTheme(kThemeFrameLineInformation, 52);
    addFramelineInformationEntries(sections.frameline, frameLine.entries, debug);
    themes.push_back(std::move(frameLine));

    MetaDataTheme noiseReduction = makeTheme(kThemeNoiseReductionInformation, 5);
    addNoiseReductionInformationEntries(sections.noiseReduction, noiseReduction.entries, debug);
    themes.push_back(std::move(noiseReduction));

    MetaDataTheme root = makeTheme(kThemeRootInformation, 4);
    addHeaderBasicsEntries(frame.header(), root.entries, debug);
    themes.push_back(std::move(root));

    themes.insert(themes.begin(), std::move(timeCode));
}
