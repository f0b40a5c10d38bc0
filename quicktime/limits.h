// Limits on what the QuickTime clip reader accepts from a clip.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quicktime_limits {

// The movie atom is read into memory whole; a camera's moov (track tables of a long take
// and a few hundred keys with a look LUT) stays far below this, and the reader keeps
// exactly 10 MiB as the largest it loads.
inline constexpr uint64_t kMaxMoovAtomBytes = 0xA00000;

// The deepest path the parser follows is moov/trak/mdia/minf/stbl/stsd (six levels);
// a path of more levels is a fault in the caller, not a clip to read.
inline constexpr std::size_t kMaxAtomNesting = 8;

// Metadata keys of one clip: the cameras write a few hundred; a keys atom cannot hold more
// entries than its length allows (8 bytes each), and this bounds the name table besides.
inline constexpr uint32_t kMaxStaticKeys = 65536;

// Frames one clip may index: 4,194,304 frames are more than 19 hours at 60 frames per
// second; the frame index and the timecode texts hold one entry per frame.
inline constexpr uint64_t kMaxFrames = 4194304;

// Entries of one sample table (stts, stsc, stsz, stco, co64): a table in a 10 MiB movie
// atom holds at most 2.6 million 4-byte entries; this bounds the maps built from them.
inline constexpr uint32_t kMaxTableEntries = 4194304;

// Nominal timecode rate in frames per second: a day's frame count at this rate, doubled
// for the 60-frame rule, stays inside 32 bits (1000 x 86,400 x 2 < 2^31).
inline constexpr uint32_t kMaxTimecodeRate = 1000;

// A frame handed to the frame-file writer must fit its data buffer.
inline constexpr uint32_t kMaxWrittenFrameBytes = 2097152;

}  // namespace quicktime_limits
