// Limits on outside input read by the frame header readers.
#pragma once

#include <cstddef>

namespace rawheader_limits {

// A DPX chunk list holds a header (4 KiB), render settings of a few KiB and at most a 3D
// LUT of 65 points (under 2 MiB); the walk reads at most this much of the user data, so a
// user data size or a file size that is wrong cannot make it read a whole image.
inline constexpr std::size_t kMaxDpxChunkListBytes = 16u * 1024u * 1024u;

// DPX render settings are a text of a few KiB (one setting a line); a length from the file
// beyond this is damage, refused before anything is allocated or read. A frame's renderer
// chunks, whose lines have no stated length, stop adding to its text at this size.
inline constexpr std::size_t kMaxRenderSettingsTextBytes = 1024u * 1024u;

}  // namespace rawheader_limits
