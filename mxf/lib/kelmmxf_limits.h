// Named sizes and limits of the MXF library, each with its reason.
#pragma once

#include <cstdint>

// All small reads of the open and of the per-frame checks go through one scratch buffer.
constexpr uint32_t KELMMXF_SCRATCH_BUFFER_SIZE = 131072;
// Run-in that a file may carry before its header partition pack (64 KiB), plus the 24 bytes
// of a partition pack key and its length.
constexpr uint32_t KELMMXF_SYNC_READ_SIZE = 65560;
// The window in which kelmmxf_sync_to_klv looks for a key: a key and a long BER length.
constexpr uint32_t KELMMXF_SYNC_KLV_WINDOW = 24;
// A log message is formatted into a buffer of this size (1023 characters and the end).
constexpr uint32_t KELMMXF_LOG_BUFFER_SIZE = 1024;
// Body partitions a heap handle's partition offset table provides for.
constexpr uint32_t KELMMXF_MAX_PARTITIONS = 81920;
// Frames a heap builder writes at most.
constexpr uint64_t KELMMXF_BUILDER_FRAME_LIMIT = 9830400;
// The recovery scans' search buffer.
constexpr uint32_t KELMMXF_SEARCH_BUFFER_SIZE = 2 * 1024 * 1024;

// Static pool: four slot arrays for handles and four for builders.
constexpr uint32_t KELMMXF_STATIC_MAX_CLIPS = 4;
// One body partition per 120 frames, and one more.
constexpr uint32_t KELMMXF_STATIC_FRAMES_PER_PARTITION = 120;
constexpr uint32_t KELMMXF_STATIC_TEMPLATE_SIZE = 8192;
constexpr uint32_t KELMMXF_STATIC_INDEX_TABLE_PER_PARTITION = 1976;
constexpr uint32_t KELMMXF_STATIC_INDEX_ENTRIES_SIZE = 18000;
// Header metadata is read into one buffer at open: a HeaderByteCount above this (or above the
// file size, when known) is refused rather than allocated.
constexpr uint64_t KELMMXF_MAX_HEADER_METADATA = 256ull * 1024 * 1024;
// The index table buffer is allocated at open from counts in the file; above this (or above
// the file size, when known) the index is refused.
constexpr uint64_t KELMMXF_MAX_INDEX_TABLE = 256ull * 1024 * 1024;
// A content package holds at least one KLV item, a 16-byte key and a 1-byte length: an index
// that puts frames closer together than this places no package in each.
constexpr uint64_t KELMMXF_MIN_PACKAGE_BYTES = 17;
// Items of one content package that the open walks to measure it: a system item's pack and
// sets, a picture item, sound and data items, each with a fill, leave room to spare.
constexpr uint32_t KELMMXF_MAX_PACKAGE_ITEMS = 256;
// Index entries the heap buffer of a package scan holds before it first grows.
constexpr uint32_t KELMMXF_SCAN_ENTRIES_START = 64;
// A Delta Entry Array value holds at most 13 elements of 6 bytes and its 8-byte header.
constexpr uint32_t KELMMXF_MAX_DELTA_ENTRIES = 13;
constexpr uint32_t KELMMXF_MAX_DELTA_ARRAY_BYTES = 86;
