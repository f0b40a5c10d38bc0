// Unfinished clips: finding how many complete frames a clip that was never finalised holds,
// the partition scans behind it, the first-frames scan of a clip without index table, and
// the frame scan from the first partition.
//
// A clip opened with status 1 (recovery needed) answers -11 for its duration until a
// recovery record is applied or a recovery attempt succeeds. The attempt probes the file
// through a 2 MiB search buffer (at most 19 probes), then walks the partitions around the
// last frame found. Read failures of the host fail a scan with -4; a read that delivers
// nothing at the end of the file is the end of the data.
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
