// Real clip files from the clip writer: a builder preset turned into a write handle, frames
// with a picture pattern and sound samples written through host callbacks of this fixture
// (pwrite for writes, ftruncate for resizes), and finalisation. Write completions are
// reported at once or held back until the next library call; the Nth write or resize can be
// made to fail. Time stamps and UUIDs are fixed, so the same options give the same bytes.
#pragma once

#include "mxf/lib/kelmmxf_stream.h"
#include "testing/mxf/mxf_builder_presets.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

struct MxfClipOptions {
    MxfBuilderPreset preset;
    uint32_t frames = 5;
    // Picture bytes of frame n; unset: the camera raw picture size, 3000 (ProRes), 2000 (MPEG).
    std::function<uint32_t(uint32_t)> pictureBytes;
    uint32_t partitionSeconds = 0;  // 0: the builder's default
    bool finalize = true;
    bool holdWriteDone = false;  // report completions only when a call asks for it (-16)
    int failWriteAt = -1;        // the Nth write (from 0) accepts one byte less
    int failResizeAt = -1;       // the Nth resize fails
    uint32_t footerBufferLimit = 0;  // grant the footer buffer at most this many bytes (0: all)
    // Maker clip items: (type, stored value bytes), put before the clip starts; the reserve of
    // each type is set to its value's size. Types 0 to 7 in metadata scheme 0, 9 to 16 with
    // the RDD 18 user flag (0x08) in the preset.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> clipItems;
    // Frame items: (type 17 to 22, its bytes from the frame number) in every frame; the
    // reserve of each type is the size of frame 0's bytes.
    std::vector<std::pair<uint32_t, std::function<std::vector<uint8_t>(uint32_t)>>> frameItems;
    // Picture and sound checksums in every package, set through the writer: picture
    // mxfClipPictureChecksum(n), channel c mxfClipSoundChecksum(n, c).
    bool checksums = false;
    // An opened clip whose metadata generations the new clip adopts (null: none).
    kelmmxf_file_t* adoptFrom = nullptr;
    // A clip written for a stream (kelmmxf_file_create_stream) with these MXF-live values.
    bool stream = false;
    kelmmxf_streaming_md streamingMd{};
};

struct MxfClipResult {
    int32_t code = 0;  // 0, or the first failing call's code
    int64_t size = 0;  // the finished file size
    std::vector<uint64_t> packagePositions;
    std::vector<uint64_t> pictureOffsets;
    std::vector<uint32_t> pictureLengths;
    std::vector<uint64_t> soundOffsets;  // first sample of channel 0 per frame (0 without sound)
    uint32_t samplesPerChannel = 0;      // of the first frame
    int writes = 0;                      // write callback calls
    int resizes = 0;                     // resize callback calls
    int busyReturns = 0;                 // calls that asked to be called again (-16)
    int32_t makerCode = 0;               // the first refused maker item or adoption (0: none)
};

// The fixed time stamp written as creation and modification date (2026-12-13 10:20:30).
const uint8_t* mxfClipTimestamp();
// The picture byte of frame n.
uint8_t mxfClipPictureByte(uint32_t frame);

// The checksums a clip written with MxfClipOptions::checksums stores for frame n.
inline uint32_t mxfClipPictureChecksum(uint32_t n) { return 0xC0DE0000u + n; }
inline uint32_t mxfClipSoundChecksum(uint32_t n, uint32_t channel) { return 0x50000000u + 16 * n + channel; }

MxfClipResult writeMxfClip(const std::string& path, const MxfClipOptions& options);

// A camera raw clip of `frames` frames with `channels` sound channels, the rest as the
// builder's defaults.
inline MxfClipOptions cameraRawClip(uint32_t frames, uint32_t channels) {
    MxfClipOptions o;
    o.preset.channels = channels;
    o.frames = frames;
    return o;
}

}  // namespace fixtures
