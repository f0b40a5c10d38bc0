// Camera raw and DPX frames that carry a look: the header's look name, ASC CDL values,
// printer lights and colour processing version, a camera of the TARVO family (a MELDA body),
// and, when given, a look LUT block (a "KRFLUT3D" block from fixtures::looks::rawLutBlock, or
// any bytes) that the header's look LUT offset and size point at. Written from the
// documented header offsets. Write the images with fixtures::writeFile.
#pragma once

#include "rawheader/kelmraw_header.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

struct FrameLook {
    uint32_t productId = 5;  // a MELDA body; 2 is a camera outside the family
    std::string name = "Warm";
    uint32_t colorProcessingVersion = 5;
    float saturation = 1.0f;
    std::array<float, 3> slope{1.0f, 1.0f, 1.0f};
    std::array<float, 3> offset{0.0f, 0.0f, 0.0f};
    std::array<float, 3> power{1.0f, 1.0f, 1.0f};
    std::array<float, 3> printerLights{0.0f, 0.0f, 0.0f};
    // The bytes at the look LUT offset: a look LUT block, or a version 4 frame's 6144-byte
    // tone map. Empty: the look LUT offset and size stay unset.
    std::vector<uint8_t> block;
    // Header values of the look LUT offset and size that differ from where the block lies.
    std::optional<uint32_t> blockOffsetField;
    std::optional<uint32_t> blockSizeField;
};

// A look of that name whose block is a look LUT block of a 3-point ramp mesh.
FrameLook lookWithRampLut(const std::string& name);

// The header of a frame whose block (if any) lies at file offset blockOffset.
KelmrawHeader lookFrameHeader(const FrameLook& look, uint32_t blockOffset);
// A raw frame file (".krf"): the header, then the block right after it.
std::vector<uint8_t> lookRawFrame(const FrameLook& look);
// A DPX frame with "KELMMETADATAV3" user data: the header, then the block right after it.
std::vector<uint8_t> lookDpxFrame(const FrameLook& look);

}  // namespace fixtures
