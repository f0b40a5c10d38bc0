/*
 * Builds the demo clip's frame headers over a HeaderBuilder filled with 0xFF. The image data,
 * image content, camera device and clip sections get fixed values; only the timecode word at 424
 * and the word at 428 change with the frame index. writeDemoClip wraps each header in a raw frame
 * file and writes one file per frame.
 */
#include "testing/demo_clip.h"

#include "rawheader/image_content.h"
#include "testing/frame_files.h"
#include "testing/header_builder.h"
#include "testing/temp_dir.h"

#include <cstdio>

namespace fixtures {

namespace {

constexpr uint32_t kFramesPerSecond = 24;

// Two decimal digits as one BCD byte.
uint32_t bcd(uint32_t value) { return ((value / 10) << 4) | (value % 10); }

// hh:mm:ss:ff as four BCD bytes, hours in the most significant byte.
uint32_t bcdTimecode(uint32_t frameNumber) {
    // Frame 90 gives 90 % 24 = 18 frames and 3 seconds, so 10:00:03:18, written as 0x10000318; the
    // hours start at 10.
    const uint32_t frames = frameNumber % kFramesPerSecond;
    const uint32_t seconds = frameNumber / kFramesPerSecond;
    return bcd(10 + seconds / 3600) << 24 | bcd(seconds / 60 % 60) << 16 | bcd(seconds % 60) << 8 |
           bcd(frames);
}

}  // namespace

KelmrawHeader demoFrameHeader(int index) {
    const auto frame = static_cast<uint32_t>(index);
    HeaderBuilder builder(0xFF);
    builder.prefix(3)
        // Image data section.
        .u32(kImageDataOffset, kImageDataLength)
        .u32(20, 4448)
        .u32(24, 3096)
        .u32(28, 1)
        .u32(68, kKelmrawHeaderSize)
        // Image content section: white balance, exposure index, target colour space REC-709.
        .u32(kImageContentOffset, kImageContentLength)
        .u32(kWhiteBalanceOffset, 5600)
        .u32(kExposureIndexAsaOffset, 800)
        .u32(kTargetColorSpaceOffset, 0)
        // Camera device section.
        .u32(kCameraDeviceOffset, kCameraDeviceLength)
        .u32(368, 2417)
        .u32(396, 20833)
        .u32(400, 180000)
        .u32(416, kFramesPerSecond * 1000)
        .u32(420, kFramesPerSecond * 1000)
        .u32(424, bcdTimecode(frame))
        .u32(428, frame)
        .u32(432, kFramesPerSecond * 1000)
        .u32(436, 0)
        .text(760, 20, "DEMO CAM")
        // Clip section.
        .u32(kClipOffset, kClipLength)
        .u32(1268, 1)
        .text(1272, 8, "A001")
        .text(1280, 16, "12B")
        .text(1296, 8, "3")
        .text(1304, 32, "Demo Director")
        .text(1336, 32, "Demo Cinematographer")
        .text(1368, 32, "Demo Production")
        .text(1432, 256, "Operator:Demo Operator;Location:Demo Stage")
        .text(1688, 24, "A001C003");
    return builder.header();
}

std::vector<std::string> writeDemoClip(const std::string& directory, int frameCount) {
    std::vector<std::string> paths;
    for (int i = 0; i < frameCount; ++i) {
        char name[64];
        // A seven-digit zero-padded index: frame 5 gets the name "<base name>.0000005.krf".
        std::snprintf(name, sizeof name, "%s.%07d.krf", kDemoClipBaseName, i);
        paths.push_back(directory + "/" + name);
        // Each file carries the header of its own frame, so the timecode runs from file to file.
        writeFile(paths.back(), rawFrameFile(demoFrameHeader(i)));
    }
    return paths;
}

}  // namespace fixtures
