// Limits on what the OpenEXR header reader accepts from a frame file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace openexr_limits {

// One header attribute's value: the library allocates and fills whatever size a header
// states, so a larger one is refused before the library reads the header. Previews and
// embedded profiles of real frames stay far below.
inline constexpr uint64_t kMaxAttributeBytes = uint64_t{64} << 20;

// An attribute or type name: 31 characters, or 255 in files that allow long names, and the
// terminating NUL.
inline constexpr std::size_t kMaxNameBytes = 256;

}  // namespace openexr_limits
