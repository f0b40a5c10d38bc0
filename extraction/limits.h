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

// What one clip's run may produce (its table, sidecars, looks, LUTs, sound files, render
// settings, frame-line XML, the query's console table and its log) before it is stopped:
// kClipOutputBaseBytes + kClipOutputBytesPerClipByte x the clip's bytes (its files' sizes).
// An hour of a still picture of 26 bytes a frame (a 50 MB table for 2.3 MB) stays well under it.
inline constexpr uint64_t kClipOutputBaseBytes = uint64_t{64} << 20;
// Camera clips produce under 11 bytes per byte of their own, that still picture about 21.
inline constexpr uint64_t kClipOutputBytesPerClipByte = 32;

}  // namespace extraction_limits
