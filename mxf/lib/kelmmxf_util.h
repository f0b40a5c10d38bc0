// Small functions of the MXF library without state: the content-package rate code, offset
// and size alignment, MXF time stamps, a UUID from the Linux kernel, the aligned copy into the
// scratch buffer, byte search and the BCD timecode of a frame number.
#pragma once

#include "mxf/lib/kelmmxf.h"

#include <cstdint>

struct kelmmxf_edit_rate {
    uint32_t numerator;
    uint32_t denominator;
};

// The SMPTE ST 326 rate code of an edit rate (23.976 0x03 ... 60 0x0C); 0 with a message for
// a null rate, a zero denominator or a rate outside the table.
uint8_t kelmmxf_get_st0326_rate(const kelmmxf_edit_rate* rate);

// Round an offset down to the alignment; rest (may be null) := what was cut off. An
// alignment of 0 or one that is no power of two logs a warning and leaves the offset as it is
// (rest 0).
void kelmmxf_align_offset64(uint64_t* offset, uint32_t alignment, uint32_t* rest);
void kelmmxf_align_offset32(uint32_t* offset, uint32_t alignment, uint32_t* rest);
// Round a size up to the alignment, adding alignments while the growth is below the minimum
// gap (a size already aligned stays). Alignment 0 or no power of two: warning, unchanged.
// A result that would not fit the type leaves the size unchanged after a warning.
void kelmmxf_align_size32(uint32_t* size, uint32_t alignment, uint32_t minimum_gap);
void kelmmxf_align_size64(uint64_t* size, uint32_t alignment, uint32_t minimum_gap);

// The 8-byte MXF time stamp (year big-endian, month, day, hour, minute, second, 0) of a Unix
// time in UTC; the output is unchanged when the time cannot be converted.
void kelmmxf_unixtime_to_timestamp(uint8_t* timestamp, int64_t seconds);

// A UUID from "/proc/sys/kernel/random/uuid" with its version nibble forced to 1; the output
// is unchanged (or partly filled) after a failure.
void kelmmxf_get_uuid_linux(uint8_t* uuid);

// Copies `size` bytes of the source at `offset` into the scratch buffer through the window
// aligned to min_io; rest := where the wanted bytes start in the scratch buffer.
int32_t kelmmxf_copy_to_scratch_aligned(kelmmxf_file_t* handle, const kelmmxf_media_buffer* source, uint64_t offset,
                                        uint32_t size, uint32_t* rest);

// The first occurrence of the needle in the haystack, or null.
const uint8_t* kelmmxf_find_bytes(const uint8_t* haystack, uint32_t haystack_length, const uint8_t* needle,
                                  uint32_t needle_length);

// The first checksum set key in the bytes, or null. Both forms are accepted: the key ending
// 02.02.02 that our clip writer writes, and the one ending 02.02.00 of earlier clips.
const uint8_t* kelmmxf_find_checksum_set(const uint8_t* data, uint32_t length);

// The BCD timecode (frames, seconds, minutes, hours from the lowest byte up) of frame n at
// rate1000 (frames per 1000 s); drop-frame counting as SMPTE ST 12 does: 2 frame numbers per
// 30 frames of nominal rate each minute except every tenth (4 at 59.94), hours modulo 24.
uint32_t kelmmxf_frames_to_bcd_timecode(uint32_t rate1000, int drop, uint32_t n);

// Parses the canonical UUID text ("xxxxxxxx-xxxx-...") into 16 bytes the way
// kelmmxf_get_uuid_linux does, without the version nibble: 0, or -9 after "Error: %s parsing
// uuid failed at %d" with the bytes parsed so far.
int32_t kelmmxf_uuid_from_text(const char* text, uint32_t length, uint8_t* uuid);
