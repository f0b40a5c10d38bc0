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

// Attributes in one header (each part's own in a multi-part file): the library inserts each
// into a sorted list after a linear search, so names in descending order cost the square of
// the count. Real headers hold tens to a few hundred; this many in that order, with names of
// 255 bytes, cost about 25 ms.
inline constexpr std::size_t kMaxHeaderAttributes = 2048;

}  // namespace openexr_limits
