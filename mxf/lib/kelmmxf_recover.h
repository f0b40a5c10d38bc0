// Unfinished clips: finding how many complete frames a clip that was never finalised holds,
// the partition scans behind it, the first-frames scan of a clip without index table, and
// the frame scan from the first partition.
//
// A clip opened with status 1 (recovery needed) answers -11 for its duration until a
// recovery record is applied or a recovery attempt succeeds. The attempt probes the file
// through a 2 MiB search buffer (at most 19 probes), then walks the partitions around the
// last frame found; a clip whose Edit Unit Byte Count is below the content package at the
// essence start is not probed: its frames are the packages it holds, counted from the first.
// So are the frames of a clip whose collected index entries place a frame closer to the one
// before than one KLV item.
// Read failures of the host fail a scan with -4; a read that delivers nothing at the end of
// the file is the end of the data.
#pragma once

#include "mxf/lib/kelmmxf_read.h"

#include <cstdint>

// Kept by the caller: the clip UMID and the frame count an attempt found.
struct kelmmxf_recovery_record {
    uint8_t umid[32];
    uint64_t frame_count;
};
static_assert(sizeof(kelmmxf_recovery_record) == 40, "the recovery record is 40 bytes");

// Set by an attempt on a clip with an index entry array.
constexpr uint32_t KELMMXF_STATE_RECOVERED_ENTRIES = 0x1000000;

// 0: the handle holds the frame count found, the record (may be null) is filled.
int32_t kelmmxf_attempt_recovery(kelmmxf_file_t* handle, kelmmxf_recovery_record* record);
// 0 when the record's UMID is the clip's (nothing is read); -1 otherwise; -14 on a write handle.
int32_t kelmmxf_apply_recovery(kelmmxf_file_t* handle, const kelmmxf_recovery_record* record);

int32_t kelmmxf_recovery_binary_search(kelmmxf_file_t* handle, uint64_t* frames);
int32_t kelmmxf_recovery_rough_scan(kelmmxf_file_t* handle, uint64_t* offset);
// 0 moved, 1 unchanged, -1 no file size.
int32_t kelmmxf_recovery_set_search_offset(kelmmxf_file_t* handle, uint32_t mask);
// 0 when a complete frame starts within reach of the read position (offset := the read
// position), -6 when none does, -4 when a read fails.
int32_t kelmmxf_recovery_scan_current_position(kelmmxf_file_t* handle, uint64_t* offset);
// Checks the content package at the window's start; the handle's read position is the file
// offset of the window's first byte. On success the window and the read position have moved
// to the end of the frame's items. frame: the frame number (continuity count check), or null.
// expected_partition: the offset of the partition the package opens, or 0.
int32_t kelmmxf_recovery_scan_current_frame(kelmmxf_file_t* handle, kelmmxf_window* window, const uint64_t* frame,
                                            uint64_t expected_partition, uint32_t* samples, uint32_t* size);
// The layout of a clip without index table, from its first frames (at most five).
int32_t kelmmxf_recovery_scan_first_frames(kelmmxf_file_t* handle);

// The partition pack that starts the partition holding `offset`.
int32_t kelmmxf_scan_partition_start(kelmmxf_file_t* handle, uint64_t offset, uint64_t* partition);
// The partition table up to `last_partition` (walking PreviousPartition back to entry 0) and
// the index table segments of the partitions before it.
int32_t kelmmxf_collect_partitions(kelmmxf_file_t* handle, uint64_t last_partition);
// Complete frames of the clip up to the end of the partition at `partition`.
int32_t kelmmxf_scan_last_partition(kelmmxf_file_t* handle, uint64_t partition, uint64_t* frames);
// Walks the frames from the first partition without an index.
int32_t kelmmxf_scan_frames(kelmmxf_file_t* handle, uint64_t* frames);

// ---------------------------------------------------------------------------------------
// Recovery finalisation
// ---------------------------------------------------------------------------------------
// Closes a recovered clip in place: the handle becomes a write handle, a footer partition
// with the index segments (and a random index pack) is written after the last complete frame,
// the file is trimmed there and the header partition read from the file is patched (closed
// and complete, durations, modification dates) and written back. Needs the write, resize and
// UUID callbacks (-10 before anything is written). Resumable like kelmmxf_finalize_clip: -16
// asks to be called again after the host reported its writes (kelmmxf_notify_write_done).
int32_t kelmmxf_recover_finalize_clip(kelmmxf_file_t* handle, int64_t* size);
// Patches a header (kind 2) or footer (kind 4) partition held in memory; returns the length
// to write, or a negative code.
int64_t kelmmxf_update_header(kelmmxf_file_t* handle, uint8_t* window, uint64_t length, uint8_t kind);
// Step of kelmmxf_finalize_clip for a recovered clip: the patched header partition in place.
int32_t kelmmxf_recover_write_header(kelmmxf_file_t* handle, int64_t* size);

// Write-state bit of a recovered clip being finalised.
constexpr uint32_t KELMMXF_WRITE_RECOVERED = 0x40000000;
