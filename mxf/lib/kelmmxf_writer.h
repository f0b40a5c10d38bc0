// Writing a clip: partition packs, the header partition, index table segments and entries,
// body partitions, the random index pack, the clip start, frames, writes and their
// completion, and finalisation.
//
// Every function works on a write handle ("<name>: file is no write file", -14, otherwise)
// and logs "<name>: called with 0 pointer" with -1 for a null argument. Writes go through
// the host's write callback; a buffer handed over stays with the host until it reports it
// with kelmmxf_notify_write_done, and a call that needs it before then returns -16.
// Every fill item laid here has zero value bytes.
#pragma once

#include "mxf/lib/kelmmxf_sets.h"

#include <cstdint>

// What every writer checks first: -1 for a null handle ("<name>: called with 0 pointer"),
// -14 for a read handle ("<name>: file is no write file"); 0 otherwise.
int32_t kelmmxf_check_write_handle(const char* name, const kelmmxf_file_t* handle);

// Logs that `needed` bytes do not fit in the `free` bytes left at step `number` of `name`;
// returns -12.
int32_t kelmmxf_write_length_error(const char* name, int number, uint64_t needed, uint64_t free);

// Frees what the write state holds beyond the header buffer (kelmmxf_close calls it).
void kelmmxf_write_state_release(kelmmxf_file_t* handle);

// A fill item of `gap` bytes (at least 20; 0 writes nothing) with zero value bytes.
int32_t kelmmxf_write_fill(uint8_t* destination, uint64_t gap);

// Bytes of a partition pack with the handle's essence container labels.
uint32_t kelmmxf_partition_pack_size(const kelmmxf_file_t* handle);

// kind 2 header, 3 body, 4 footer. Bytes of the pack.
int64_t kelmmxf_write_partition_header(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, uint8_t kind,
                                       uint64_t this_partition, uint64_t header_byte_count,
                                       uint64_t index_byte_count);
// The header partition (kind 2), a body partition repeating the header metadata (kind 3,
// streaming) or the footer with a header copy (kind 4): bytes.
int64_t kelmmxf_write_header(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, uint8_t kind);
// An index table segment of the pending entries, which it takes; bytes.
int64_t kelmmxf_write_index_segment(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer);
int32_t kelmmxf_add_index_entry(kelmmxf_file_t* handle, const kelmmxf_cp_structures* frame);
// A new body partition holding the segment of the pending entries, written at once.
int32_t kelmmxf_start_bp_flush_its(kelmmxf_file_t* handle);
// The same for a stream: the body partition repeats the header metadata and is laid in the
// header buffer (-16 "header buffer busy" while that is with the host).
int32_t kelmmxf_start_bp_flush_its_stream(kelmmxf_file_t* handle);
uint64_t kelmmxf_calc_expanded_index_table_size(kelmmxf_file_t* handle);
int64_t kelmmxf_write_random_index_pack(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer);

int32_t kelmmxf_creation_time(kelmmxf_file_t* handle, const uint8_t* timestamp8);
int32_t kelmmxf_modification_time(kelmmxf_file_t* handle, const uint8_t* timestamp8);
int32_t kelmmxf_start_clip(kelmmxf_file_t* handle, uint64_t start_timecode);
// Registers one content package filled by kelmmxf_add_cp_structures; *position := where the
// host writes it.
int32_t kelmmxf_add_frame(kelmmxf_file_t* handle, kelmmxf_cp_structures* frame, uint64_t* position);
// Checksums of the next content package, written into the template: the picture's (capability
// 0x20), the sound channels' (capabilities 0x20 and 0x40); -9 when not configured; nothing in
// metadata scheme 2, which has no checksum item.
int32_t kelmmxf_set_frame_picture_checksum(kelmmxf_file_t* handle, uint32_t checksum);
int32_t kelmmxf_set_frame_audio_checksums(kelmmxf_file_t* handle, const uint32_t* checksums);
int32_t kelmmxf_write_chunk(kelmmxf_file_t* handle, kelmmxf_media_buffer* buffer, uint64_t offset, uint64_t position,
                            uint64_t length, kelmmxf_media_buffer* token);
int32_t kelmmxf_notify_write_done(kelmmxf_file_t* handle, kelmmxf_media_buffer* buffer);
int32_t kelmmxf_resize_clip(kelmmxf_file_t* handle, int64_t size);
// Frames that still fit into `available` more bytes (plus what the file already holds beyond
// the write position); 0, or -12 with *out = 0.
int32_t kelmmxf_get_remaining_frames(kelmmxf_file_t* handle, int64_t available, uint64_t* out);
// 0 when the clip is complete (*size := the file size); -16: call again after the pending
// write is reported.
int32_t kelmmxf_finalize_clip(kelmmxf_file_t* handle, int64_t* size);

// The stages kelmmxf_finalize_clip runs, in this order; each does nothing outside its stage.
// init: sizes and allocates the footer buffer (-3); stage 1: the footer pack or the closed
// header copy (recovery with pure linear write: -17); stages 2 to 4: the fill and the index
// segments; stage 5: the random index pack, the last chunk and the exact file size. A stage
// that fills the buffer writes a segment of whole min_io units and returns -16; the next call
// re-initialises the buffer with the parked rest first.
int32_t kelmmxf_finalization_init(kelmmxf_file_t* handle);
int32_t kelmmxf_finalization_stage1(kelmmxf_file_t* handle, int recovery);
int32_t kelmmxf_finalization_stage2_4(kelmmxf_file_t* handle);
int32_t kelmmxf_finalization_stage5(kelmmxf_file_t* handle, int64_t* size);
int32_t kelmmxf_finalization_write_buffer_segment(kelmmxf_file_t* handle);
int32_t kelmmxf_finalization_reinit_buffer_after_segment_write(kelmmxf_file_t* handle);
