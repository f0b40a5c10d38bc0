// Limits on outside input read by the extraction engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace extraction_limits {

// A selection file lists a few hundred names (about 25 KB for every known item); the
// limit keeps a wrong path (a clip, a device) from being read into memory whole.
inline constexpr std::size_t kMaxSelectionXmlBytes = 16u * 1024u * 1024u;

// The XML parser recurses once per element nesting level, and a document cannot nest
// deeper than it has '<' characters. A selection naming every known item needs about 800;
// 8192 levels stay far inside any thread's stack.
inline constexpr std::size_t kMaxSelectionXmlTags = 8192;

// A table row read back holds one frame's values: a few kilobytes for every known entry. The
// limit keeps a file that is no table (no line ends, or one quote that never closes) from
// being read into memory whole.
inline constexpr std::size_t kMaxCsvRecordBytes = 64u * 1024u * 1024u;

// The catalogue names a few hundred entries, so a row has as many cells; a row of nothing but
// separators would otherwise cost a cell's bookkeeping per byte.
inline constexpr std::size_t kMaxCsvRecordCells = 65536;

// What a run may produce (its clips' tables, sidecars, looks, LUTs, sound files, render
// settings, frame-line XML, the query's console table, and its log): kClipOutputBaseBytes +
// kClipOutputBytesPerClipByte x the bytes of all the clips it reads (their files' sizes). Each
// clip has its share, kClipOutputBytesPerClipByte x its bytes, and is stopped past its share and
// what is left of the base, which the run spends once (MetaDataExtractor::setClipOutputBound).
// The table is held until the clip's last frame, so the bound is also about what a clip's run
// holds in memory. The base carries small clips whose outputs are large beside them: an hour
// of a still picture of 26 bytes a frame (a 50 MB table for 2.3 MB) stays at a third of it.
inline constexpr uint64_t kClipOutputBaseBytes = uint64_t{128} << 20;
// The road fixtures produce up to 2.3 bytes per byte of their own with every output, 10.4
// with -d (whose cells show their raw bytes); clips of real frame sizes far less. Per byte,
// a clip of nothing but metadata items produces 28 with -d: 4 keeps such a 16 MB clip under
// 200 MB.
inline constexpr uint64_t kClipOutputBytesPerClipByte = 4;

}  // namespace extraction_limits
