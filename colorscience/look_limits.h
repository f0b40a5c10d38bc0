// Limits on the look data that clips and look files carry: every reader of look atoms, raw
// header LUT blocks and look files checks what it reads against these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace CameraImageCore::look_limits {

// The 3D LUT interpolation needs three points per axis to be a LUT at all; 65 is the largest
// mesh the image core samples.
inline constexpr uint32_t kMinMeshPoints = 3;
inline constexpr uint32_t kMaxMeshPoints = 65;

// LUT file names, design data keys and colour-space names live in 64-byte fields.
inline constexpr std::size_t kMaxNameLength = 64;

// The look note field of the look file.
inline constexpr std::size_t kMaxNoteLength = 1024;

// The design data that fits a look file beside its fixed part (64 KB less the 64-byte key).
inline constexpr std::size_t kMaxDesignDataLength = 65472;

// The raw-header LUT block: its 192-byte header, a LUT block of the largest mesh (12 bytes
// of head, three 16-bit samples per grid point, rounded up to 4), the largest design block
// (64-byte key and the data) and the largest note.
inline constexpr std::size_t kRawLutHeaderSize = 192;
inline constexpr std::size_t kMaxRawLutBlockSize =
    kRawLutHeaderSize +
    ((12 + std::size_t{6} * kMaxMeshPoints * kMaxMeshPoints * kMaxMeshPoints + 3) / 4) * 4 +
    (64 + kMaxDesignDataLength) + kMaxNoteLength;

}  // namespace CameraImageCore::look_limits
