// ClipContainer: a clip file seen as a sequence of frames, each of which can be rebuilt in
// the layout of a single camera raw frame file:
//
//   offset 0                      the frame's 4096-byte KelmrawHeader
//   offset 4096                   frameSpan() bytes of the frame's image
//   offset 4096 + frameSpan()     metadataSize() bytes of the per-frame metadata block
//
// frameSize() is the sum of the three. Implementations throw ErrorValue on every failure.
#pragma once

#include <cstdint>
#include <string>

#include "rawheader/kelmraw_header.h"

namespace KelmFileIO {

class ClipContainer {
public:
    virtual ~ClipContainer() = default;

    // Frames in the clip.
    virtual uint64_t duration() = 0;
    // Bytes of the frame's image.
    virtual uint64_t frameSpan(uint32_t frame) = 0;
    // Bytes of the per-frame metadata block (0: none).
    virtual uint32_t metadataSize() = 0;
    // Bytes of one rebuilt frame file.
    virtual uint64_t frameSize() = 0;
    virtual void dimensions(int32_t& count, int32_t& height, int32_t& width) = 0;
    virtual void frameHeader(uint32_t frame, KelmrawHeader& header) = 0;
    // Copies the metadata block into a buffer of `size` bytes.
    virtual void frameMetadata(void* buffer, uint64_t size) = 0;
    // Reads the frame's image into a buffer of `bufferSize` bytes.
    virtual void readFrameImage(uint32_t frame, void* buffer, int64_t bufferSize) = 0;
    // Fills a buffer of exactly frameSize() bytes with the rebuilt frame file.
    virtual void readFile(uint32_t frame, void* buffer, uint64_t size) = 0;
    virtual std::string path() = 0;
    // The picture essence type of the clip.
    virtual int32_t essenceType() = 0;
};

}  // namespace KelmFileIO
