// Opening a clip for reading: partitions and the RIP, the header metadata and its
// generations, essence descriptors, the content storage, index tables, the content-package
// layout and per-frame access.
//
// All functions take an open read handle (a write handle gets -14 where the function reads
// the file) and return the result codes of kelmmxf.h; a null handle or output gives -1 after
// "<function>: called with 0 pointer". Every length, count and offset read from the clip is
// checked against the bytes actually held before it is used.
#pragma once

#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_klv.h"
#include "mxf/lib/kelmmxf_util.h"

#include <cstdint>

// Essence type codes.
enum : uint32_t {
    KELMMXF_ESSENCE_NONE = 0,
    KELMMXF_ESSENCE_KELMRAW = 1,
    KELMMXF_ESSENCE_MPEG = 2,
    KELMMXF_ESSENCE_AES3 = 3,
    KELMMXF_ESSENCE_PRORES = 4,
};

// Init bits of the handle.
enum : uint32_t {
    KELMMXF_INIT_INDEX_READY = 0x1,
    KELMMXF_INIT_LAYOUT_READY = 0x2,
};

// ---------------------------------------------------------------------------------------
// Partitions, header metadata and generations
// ---------------------------------------------------------------------------------------
// Header partition, RIP and footer, metadata partition, header metadata read and parsed.
int32_t kelmmxf_read_init_header(kelmmxf_file_t* handle);
// The partition pack at the start of the scratch buffer (`held` bytes valid) against a row.
int32_t kelmmxf_parse_partition_pack_header(kelmmxf_file_t* handle, const kelmmxf_ul_entry* entry);
// Footer partition and body partition table from the RIP: 0, 1 (RIP unreadable), or negative.
int32_t kelmmxf_init_partition_offsets(kelmmxf_file_t* handle);
void kelmmxf_setup_dummy_partitions(kelmmxf_file_t* handle);
// Essence kind and partition pack skip from the metadata partition's pack in the scratch buffer.
int32_t kelmmxf_parse_metadata_partition_pack(kelmmxf_file_t* handle);
int32_t kelmmxf_parse_header(kelmmxf_file_t* handle);
// content_storage (16 bytes, may be null) := the Preface's Content Storage reference.
int32_t kelmmxf_parse_preface(kelmmxf_file_t* handle, uint8_t* content_storage);
int32_t kelmmxf_set_active_generation_index(kelmmxf_file_t* handle, int32_t index);
int32_t kelmmxf_get_number_of_identifications(kelmmxf_file_t* handle, uint32_t* count);
int32_t kelmmxf_find_generation_uid_by_index(kelmmxf_file_t* handle, const uint8_t** generation_uid,
                                             kelmmxf_data_range* identification, int32_t index);
// The set of the entry's key in the range that carries the Generation UID (or, failing that,
// the last set without one). 0, -6, -9, -1.
int32_t kelmmxf_find_section_of_generation_with_len(kelmmxf_file_t* handle, kelmmxf_data_range* value,
                                                    uint8_t* ber_width, const kelmmxf_data_range* range,
                                                    const kelmmxf_ul_entry* entry, const uint8_t* generation_uid);
int32_t kelmmxf_find_section_of_active_generation_with_len(kelmmxf_file_t* handle, kelmmxf_data_range* value,
                                                           uint8_t* ber_width, const kelmmxf_data_range* range,
                                                           const kelmmxf_ul_entry* entry);
// The set of the entry's key whose Instance UID is one of `count` 16-byte UIDs.
int32_t kelmmxf_find_section_of_instance_with_len(kelmmxf_file_t* handle, kelmmxf_data_range* value,
                                                  uint8_t* ber_width, const kelmmxf_data_range* range,
                                                  const kelmmxf_ul_entry* entry, uint32_t count,
                                                  const uint8_t* instance_uids);

// ---------------------------------------------------------------------------------------
// Essence descriptors and clip properties
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_parse_picture_essence_descriptor(kelmmxf_file_t* handle);
int32_t kelmmxf_parse_sound_essence_descriptor(kelmmxf_file_t* handle);

int32_t kelmmxf_get_essence_types(kelmmxf_file_t* handle, uint32_t* picture, uint32_t* sound);
int32_t kelmmxf_get_framerate(kelmmxf_file_t* handle, kelmmxf_edit_rate* rate, uint32_t* frame_layout,
                              uint32_t* drop_frame);
int32_t kelmmxf_get_video_container_res(kelmmxf_file_t* handle, uint32_t* width, uint32_t* height);
int32_t kelmmxf_get_video_sensor_res(kelmmxf_file_t* handle, uint32_t* width, uint32_t* height);
int32_t kelmmxf_get_video_display_res(kelmmxf_file_t* handle, uint32_t* width, uint32_t* height);
int32_t kelmmxf_get_video_display_offset(kelmmxf_file_t* handle, uint32_t* x, uint32_t* y);
int32_t kelmmxf_get_video_aspect_ratio(kelmmxf_file_t* handle, kelmmxf_edit_rate* ratio);
int32_t kelmmxf_get_video_bit_depth(kelmmxf_file_t* handle, uint32_t* depth);
// -11 without message when the picture essence is not camera raw.
int32_t kelmmxf_get_video_bayer_pattern(kelmmxf_file_t* handle, uint32_t* pattern);
int32_t kelmmxf_get_video_scanning_direction(kelmmxf_file_t* handle, uint32_t* direction);
int32_t kelmmxf_get_start_timecode(kelmmxf_file_t* handle, uint64_t* timecode);
int32_t kelmmxf_get_clip_umid(kelmmxf_file_t* handle, uint8_t* umid32);
int32_t kelmmxf_get_last_modified_time(kelmmxf_file_t* handle, uint8_t* time8);
int32_t kelmmxf_get_creation_date(kelmmxf_file_t* handle, uint8_t* time8);
// coding is required; the other outputs may be null. All null for clips other than ProRes.
int32_t kelmmxf_get_clip_picture_coding_labels(kelmmxf_file_t* handle, const kelmmxf_ul_entry** coding,
                                               const kelmmxf_ul_entry** transfer, const kelmmxf_ul_entry** primaries,
                                               const kelmmxf_ul_entry** equations);

// ---------------------------------------------------------------------------------------
// Content storage and content-package layout
// ---------------------------------------------------------------------------------------
struct kelmmxf_cp_sizes_record {
    uint32_t edit_unit_byte_count;
    uint32_t picture_item_offset;
    uint32_t picture_ber_size;
    uint32_t video_hdr;
    uint32_t reserved;
    uint32_t sound_item_offset;
    uint32_t sound_header_size;
    uint32_t sound_channel_stride;
    uint32_t sound_items_size;
    uint32_t data_item_size;
};

// content_storage: the Preface's 16-byte Content Storage reference (may be null).
int32_t kelmmxf_init_cp(kelmmxf_file_t* handle, const uint8_t* content_storage);
int32_t kelmmxf_init_cp_internals(kelmmxf_file_t* handle);
int32_t kelmmxf_cp_sizes(kelmmxf_file_t* handle, kelmmxf_cp_sizes_record* record);
int32_t kelmmxf_edit_unit_size(kelmmxf_file_t* handle, uint64_t* size);

// ---------------------------------------------------------------------------------------
// Index tables
// ---------------------------------------------------------------------------------------
struct kelmmxf_index_data {
    uint64_t package_offset;
    uint32_t package_length;
    uint32_t first_slice_offset;
    uint8_t flags;
    uint8_t temporal_offset;
    uint8_t key_frame_offset;
};

// The parts of a handle that size an index table segment.
struct kelmmxf_index_description {
    uint32_t sound_channel_count;
    uint32_t picture_item_count;
    uint32_t data_item_count;
    uint32_t cp_flags;  // bit 2: no delta entry for the system item
};

int32_t kelmmxf_init_index_access(kelmmxf_file_t* handle);
int32_t kelmmxf_parse_index_segment(kelmmxf_file_t* handle, const kelmmxf_data_range* segment);
// Copies segments first..last (as many as one read holds) to destination; count or negative.
int32_t kelmmxf_load_index_segment(kelmmxf_file_t* handle, uint32_t first, uint32_t last, uint8_t* destination);
int32_t kelmmxf_index_buffer_init(kelmmxf_file_t* handle, uint64_t frame_capacity);
int32_t kelmmxf_prepare_index_entry(kelmmxf_file_t* handle, uint64_t frame);
int32_t kelmmxf_get_index_entry(kelmmxf_file_t* handle, uint64_t frame, const uint8_t** entry);
// Whether the frame's content package can be found without reading the file: 0 when the
// index holds its entry (or the packages have a constant size and the frame lies below the
// duration), -2 for a frame at or beyond the duration, -10 before the index is ready, -11
// when its entry cannot be loaded. Logs nothing.
int32_t kelmmxf_frame_in_index(kelmmxf_file_t* handle, uint64_t frame);
int32_t kelmmxf_get_index_data(kelmmxf_file_t* handle, uint64_t frame, kelmmxf_index_data* record);
uint32_t kelmmxf_index_segment_size(const kelmmxf_index_description* description, uint32_t entry_count);
// Edit units one segment covers: 24 up to 25 fps, 30 up to 30 fps, doubled per doubling of
// the nominal rate (at most 8 times), times the multiplier. 0 for a null rate.
uint32_t kelmmxf_segment_span(const kelmmxf_edit_rate* rate, uint32_t multiplier);

// ---------------------------------------------------------------------------------------
// Frame access
// ---------------------------------------------------------------------------------------
// The clip's frames: the duration its timecode component states, or the frames the file
// holds when it holds fewer (the open limits it); out 0 and -11 while the clip needs recovery.
int32_t kelmmxf_get_duration(kelmmxf_file_t* handle, uint64_t* duration);
// The duration the clip's timecode component states, whatever the file holds; 0.
int32_t kelmmxf_get_stated_duration(kelmmxf_file_t* handle, uint64_t* duration);
int32_t kelmmxf_get_cp_offset(kelmmxf_file_t* handle, uint64_t frame, uint64_t* offset);
int32_t kelmmxf_get_cp_offset_nocheck(kelmmxf_file_t* handle, uint64_t frame, uint64_t* offset);
int32_t kelmmxf_get_cp_length(kelmmxf_file_t* handle, uint64_t frame, uint32_t* length);
// The frame's first picture byte and the picture's byte count.
int32_t kelmmxf_get_video_frame_span(kelmmxf_file_t* handle, uint64_t frame, uint64_t* offset, uint64_t* size);
int32_t kelmmxf_get_video_relative_offset(kelmmxf_file_t* handle, uint64_t* offset);
int32_t kelmmxf_get_audio_relative_offset(kelmmxf_file_t* handle, uint64_t frame, uint32_t channel,
                                          uint64_t* offset);

// A window into the scratch buffer that the checks below read and advance.
struct kelmmxf_window {
    const uint8_t* data;
    uint64_t length;
};

int32_t kelmmxf_check_smp_cont_count(kelmmxf_file_t* handle, uint64_t frame, const kelmmxf_window* window);
int32_t kelmmxf_check_pms_umid(kelmmxf_file_t* handle, uint64_t frame, const kelmmxf_window* window);
// Sound items at the window's start: samples per channel, channel stride, header size and
// the bytes of all sound items (fills included).
int32_t kelmmxf_check_single_audio_frame_data(kelmmxf_file_t* handle, kelmmxf_window* window, uint32_t* samples,
                                              uint32_t* stride, uint32_t* header_size, uint32_t* items_size);
// The item at the window's start must carry item_key; skips it and a directly following fill
// and returns the bytes skipped. Without a fill the next key must be another sound item (for
// the sound key), next_key, or the System Metadata Pack when next_key is null.
int32_t kelmmxf_check_skip_item(kelmmxf_file_t* handle, const kelmmxf_window* window, const kelmmxf_ul_entry* item_key,
                                const kelmmxf_ul_entry* next_key);
// Counts complete frames from frame 0 (system item checks, picture, sound and data items);
// the code of the step that ended the count (-2 after the last frame of a finished clip).
int32_t kelmmxf_count_frames(kelmmxf_file_t* handle, uint64_t* frames);

// ---------------------------------------------------------------------------------------
// Content-package data, stored checksums and the system item check
// ---------------------------------------------------------------------------------------
// One frame's content package. The caller sets `package` (the bytes in memory, or a
// reference the copy-in callback reads) and `total_length`; kelmmxf_get_cp_data fills the rest.
// Every reference it hands out lies inside the package's total length.
struct kelmmxf_cp_record {
    kelmmxf_media_buffer package;
    kelmmxf_media_buffer picture;      // at the picture item's key
    int32_t picture_data_size;         // value length minus the image start and end offsets
    kelmmxf_media_buffer sound;        // at the first sound item's key
    uint32_t samples_per_channel;      // first sound item's value length x 8 / bits per sample
    uint32_t sound_channel_stride;     // bytes from one channel's item to the next
    uint32_t after_picture_offset;     // the item after the picture item and its fill
    kelmmxf_media_buffer data;         // at the data item's key
    int32_t data_item_size;            // 16 + BER size + value length of the data item
    uint32_t total_length;             // the package's length (the caller's)
    uint8_t flags;                     // index entry byte 2
    uint8_t temporal_offset;           // index entry byte 0
    uint8_t key_frame_offset;          // index entry byte 1
};

int32_t kelmmxf_get_cp_data(kelmmxf_file_t* handle, uint64_t frame, kelmmxf_cp_record* record);
// The checksums the system item stores for the picture and for each sound channel; -11 when
// the package holds none (or too few, or not wholly before the picture item).
int32_t kelmmxf_get_cp_picture_checksum(kelmmxf_file_t* handle, const kelmmxf_media_buffer* package,
                                        uint32_t* checksum);
int32_t kelmmxf_get_cp_audio_checksums(kelmmxf_file_t* handle, const kelmmxf_media_buffer* package,
                                       uint32_t* checksums);
// Checks the system items in the window: continuity count (when frame is not null) and clip
// UMID. Moves the window to the System Metadata Pack's key and returns the bytes of the
// system items from there (pack, Package Metadata Set, and a directly following Picture
// Metadata Set and fill).
int32_t kelmmxf_check_skip_to_system_items(kelmmxf_file_t* handle, const uint64_t* frame, kelmmxf_window* window);
