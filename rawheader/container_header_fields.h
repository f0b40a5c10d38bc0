// Header offsets and widths that the header <-> metadata container conversions use and that
// the section headers do not name (the conversions take every other offset from the section
// headers: kImageWidthOffset, kLensFocalLengthOffset, ...). Integers are little-endian.
#pragma once

#include "foundation/metadata_container.h"

#include <array>
#include <cstddef>

namespace containerfields {

// Camera device section.
inline constexpr std::size_t kMasterTimecodeFrameCount = 428;
inline constexpr std::size_t kMasterTimecodeTimeBase = 432;
inline constexpr std::size_t kTimecodeLength = 16;
inline constexpr std::size_t kStorageSerialHigh = 620;     // u32

// Lens data section.
inline constexpr std::size_t kZvmFocusRaw = 954;
inline constexpr std::size_t kWqnZoomRaw = 956;
inline constexpr std::size_t kZvmZoomRaw = 958;
inline constexpr std::size_t kWqnIrisRaw = 960;
inline constexpr std::size_t kZvmIrisRaw = 962;
inline constexpr std::size_t kWqnFocusMax = 966;
inline constexpr std::size_t kWqnZoomMin = 968;
inline constexpr std::size_t kWqnZoomMax = 970;
inline constexpr std::size_t kWqnIrisMin = 972;
inline constexpr std::size_t kWqnIrisMax = 974;
inline constexpr std::size_t kZvmFocusMin = 976;
inline constexpr std::size_t kZvmFocusMax = 978;
inline constexpr std::size_t kZvmZoomMin = 980;
inline constexpr std::size_t kZvmZoomMax = 982;
inline constexpr std::size_t kZvmIrisMin = 984;
inline constexpr std::size_t kZvmIrisMax = 986;

// Clip section.
inline constexpr std::size_t kClipTagsWidth = 256;

// Sound, camera information, frame line and noise reduction sections.
inline constexpr std::size_t kUserPixelMasking = 2076;     // u32

// A frame line rectangle record: u32 kind, 32-byte name, six u16 (left, top, width,
// height, horizontal and vertical mark length).
inline constexpr std::size_t kRectName = 4;
inline constexpr std::size_t kRectNameWidth = 32;
inline constexpr std::size_t kRectValues = 36;
inline constexpr std::size_t kFramelineRect1A = 2192;
inline constexpr std::size_t kFramelineRect1B = 2240;
inline constexpr std::size_t kFramelineRect1C = 2288;
inline constexpr std::size_t kFramelineRect2A = 2336;
inline constexpr std::size_t kFramelineRect2B = 2384;
inline constexpr std::size_t kFramelineRect2C = 2432;

inline constexpr std::size_t kTextWidth32 = 32;

// The container fields of one frame line rectangle and where its record lies.
struct FramelineRectFields {
    std::size_t offset;
    Kmc::Field<int32_t> Kmc::KelmMetadataContainer::*type;
    Kmc::Text Kmc::KelmMetadataContainer::*name;
    // left, top, width, height, horizontal and vertical mark length
    Kmc::Field<uint16_t> Kmc::KelmMetadataContainer::*values[6];
};

#define FERRULE_FRAMELINE_RECT(offset, R)                                          \
    FramelineRectFields {                                                          \
        offset, &Kmc::KelmMetadataContainer::framelineRect##R##Type,               \
            &Kmc::KelmMetadataContainer::framelineRect##R##Name,                   \
            {&Kmc::KelmMetadataContainer::framelineRect##R##Left,                  \
             &Kmc::KelmMetadataContainer::framelineRect##R##Top,                   \
             &Kmc::KelmMetadataContainer::framelineRect##R##Width,                 \
             &Kmc::KelmMetadataContainer::framelineRect##R##Height,                \
             &Kmc::KelmMetadataContainer::framelineRect##R##HorLength,             \
             &Kmc::KelmMetadataContainer::framelineRect##R##VerLength }            \
    }

// 1A, 1B, 1C belong to the first frame line file, 2A, 2B, 2C to the second.
inline const std::array<FramelineRectFields, 6> kFramelineRects = {
    FERRULE_FRAMELINE_RECT(kFramelineRect1A, 1A), FERRULE_FRAMELINE_RECT(kFramelineRect1B, 1B),
    FERRULE_FRAMELINE_RECT(kFramelineRect1C, 1C), FERRULE_FRAMELINE_RECT(kFramelineRect2A, 2A),
    FERRULE_FRAMELINE_RECT(kFramelineRect2B, 2B), FERRULE_FRAMELINE_RECT(kFramelineRect2C, 2C),
};

#undef FERRULE_FRAMELINE_RECT

}  // namespace containerfields
