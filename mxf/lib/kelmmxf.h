// The MXF library's frame: result codes, the library log, callbacks, media buffers and the
// clip handle with its life cycle.
//
// The library never opens a file. Every byte it reads comes through the read callback of a
// kelmmxf_io_callbacks record that the caller fills, and every block of clip bytes it holds
// is a kelmmxf_media_buffer that the caller may provide through its media allocation
// callback. Functions that can fail return a signed 32-bit result code (KELMMXF_*): 0
// success, 1 "recovery needed" (from the open only), negative codes for failures; a null
// argument logs "<function>: called with 0 pointer" at level 0 and gives KELMMXF_BAD_PARAM.
// Nothing is thrown.
//
// Threads: a handle is used by one thread at a time. The log level, the log callback and the
// static pool are process-wide and safe to use from several threads at once (the level and
// the callback are atomic, pool slots are taken and given back under a lock).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>

// ---------------------------------------------------------------------------------------
// Result codes
// ---------------------------------------------------------------------------------------
enum : int32_t {
    KELMMXF_SUCCESS = 0,
    KELMMXF_RECOVERY_NEEDED = 1,
    KELMMXF_BAD_PARAM = -1,
    KELMMXF_OUT_OF_RANGE = -2,
    KELMMXF_ALLOC_FAILED = -3,
    KELMMXF_READ_FAILED = -4,
    KELMMXF_NO_MXF = -5,
    KELMMXF_NOT_FOUND = -6,
    KELMMXF_NO_SMPTE_KEY = -7,
    KELMMXF_BER_ERROR = -8,
    KELMMXF_INVALID_DATA = -9,
    KELMMXF_NOT_INITIALIZED = -10,
    KELMMXF_NOT_AVAILABLE = -11,
    KELMMXF_NO_SPACE = -12,
    KELMMXF_NOT_SUPPORTED = -13,
    KELMMXF_WRONG_MODE = -14,
    KELMMXF_INTERNAL_ERROR = -15,
    KELMMXF_BUSY = -16,
    KELMMXF_NOT_IMPLEMENTED = -17,
    KELMMXF_WRITE_FAILED = -18,
};

// The text of a result code; "Unknown error code" for any value outside the table (0 too).
const char* kelmmxf_error_text(int32_t code);

// ---------------------------------------------------------------------------------------
// The library log
// ---------------------------------------------------------------------------------------
// Levels: 0 errors and refusals, 2 notices, 3 scan results, 4 progress and search details,
// 5 hex dumps, 6 key comparisons and media buffer tracing.
using kelmmxf_log_callback = void (*)(const char* text, uint32_t level);

// Installs the callback (null: standard output) and sets the level when it is 6 or less
// (a larger value keeps the level in force). Returns the level in force afterwards.
uint32_t kelmmxf_set_logging(uint32_t level, kelmmxf_log_callback callback);
// The level in force; the installed callback (null: standard output) goes to callback when
// it is not null.
uint32_t kelmmxf_get_logging(kelmmxf_log_callback* callback);
// Quiets the calling thread while set: its messages are dropped, and its kelmmxf_set_logging
// calls (the clip readers set a level when they open a clip) leave the process's level and
// callback as they are and return the level in force. For probes on a worker thread while
// another thread's run logs at its own level. Returns the previous setting of the thread.
bool kelmmxf_quiet_thread(bool quiet);

// One message: dropped when its level is above the level in force (signed comparison);
// otherwise formatted printf-style, cut to its first 1023 characters, and handed to the
// callback or written to standard output followed by a newline.
void kelmmxf_log(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void kelmmxf_vlog(int32_t level, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

// Hex dumps at level 5: one line per 16 bytes, each byte " %02x"; the offset variant starts
// each line with "0x%08llx:" and the offset of its first byte (start + 16 x line).
void kelmmxf_dump_hex(const uint8_t* bytes, uint32_t length);
void kelmmxf_dump_hex_offset(const uint8_t* bytes, uint32_t length, uint64_t start);

// ---------------------------------------------------------------------------------------
// Callbacks, media buffers, read positions
// ---------------------------------------------------------------------------------------
// The library's reference to a block of clip bytes.
struct kelmmxf_media_buffer {
    uint64_t address;       // a location of the host's choosing, valid while address_valid
    uint8_t* data;          // the bytes in host memory, or null
    uint32_t kind;          // host-defined; 0 plain memory; 1 carries the address into derived buffers
    uint8_t address_valid;  // non-zero when address holds a location
};

// position < 0 counts from the end of the file (-12: the last 12 bytes); from_end is set
// exactly then.
struct kelmmxf_read_position {
    int64_t position;
    uint32_t from_end;
};

struct kelmmxf_file_t;
struct kelmmxf_builder;
struct kelmmxf_ul_entry;

// Delivers `size` bytes at the position into the buffer at `offset`; returns the bytes
// delivered (0 at the end of the file) or a negative value on failure.
using kelmmxf_read_callback = int64_t (*)(kelmmxf_media_buffer* buffer, uint64_t offset,
                                          const kelmmxf_read_position* position, uint64_t size,
                                          void* user);
// The builder's write: (buffer, offset, position, length, user, completion token) → bytes accepted.
using kelmmxf_write_callback = int64_t (*)(kelmmxf_media_buffer* buffer, uint64_t offset,
                                           const kelmmxf_read_position* position, uint64_t length,
                                           void* user, kelmmxf_media_buffer* token);
// Grows the file being written: (requested size, user) → granted size or negative.
using kelmmxf_resize_callback = int64_t (*)(uint64_t requested, void* user);
// Provides the bytes of a media buffer: the bytes provided (fewer is partial) or negative.
using kelmmxf_media_alloc_callback = int32_t (*)(kelmmxf_media_buffer* buffer, uint32_t size);
using kelmmxf_media_release_callback = void (*)(kelmmxf_media_buffer* buffer);
using kelmmxf_uuid_callback = void (*)(uint8_t* uuid16);
// Copies `count` bytes of the buffer from `offset` into host memory; negative on failure.
using kelmmxf_cpyin_callback = int32_t (*)(void* destination, const kelmmxf_media_buffer* buffer,
                                           uint64_t offset, uint32_t count, void* user);
// Copies host bytes into a media buffer at `offset`; negative on failure.
using kelmmxf_cpyout_callback = int32_t (*)(kelmmxf_media_buffer* buffer, uint64_t offset,
                                            const void* source, uint32_t length, void* user);
// Reports the file's attributes; attributes[0] is the file size in bytes; negative on failure.
using kelmmxf_attribs_callback = int32_t (*)(uint64_t attributes[4], void* user);
// Receives a parsed content package of a stream.
using kelmmxf_frame_callback = int32_t (*)(const void* record, void* user);

struct kelmmxf_io_callbacks {
    kelmmxf_read_callback read;
    kelmmxf_write_callback write;
    kelmmxf_resize_callback resize;
    kelmmxf_media_alloc_callback media_alloc;
    kelmmxf_media_release_callback media_release;
    kelmmxf_uuid_callback uuid;
    kelmmxf_cpyin_callback cpyin;
    kelmmxf_cpyout_callback cpyout;
    kelmmxf_attribs_callback file_attribs;
    kelmmxf_frame_callback frame;
    void* user;
    uint32_t min_io;  // I/O granule in bytes; 0 means 1
};

// ---------------------------------------------------------------------------------------
// Open and state flags
// ---------------------------------------------------------------------------------------
enum : uint32_t {
    KELMMXF_OPEN_RECOVERY_ALLOWED = 0x1,
    KELMMXF_OPEN_FRAME_CHECKS = 0x2,
    KELMMXF_OPEN_OTHER_ESSENCE = 0x4,
    KELMMXF_OPEN_SEARCH_FURTHER_FRAMES = 0x8,
    KELMMXF_OPEN_HEADER_SEEN = 0x200000,
};

enum : uint32_t {
    KELMMXF_STATE_RECOVERY_NEEDED = 0x1,
    KELMMXF_STATE_INDEX_ENTRY_ARRAY = 0x8,
    KELMMXF_STATE_FOOTER_USABLE = 0x80,
    KELMMXF_STATE_HEADER_FROM_FOOTER = 0x100,
    KELMMXF_STATE_DUMMY_PARTITIONS = 0x800,
    KELMMXF_STATE_MULTIPLE_MAPPINGS = 0x1000,
    KELMMXF_STATE_STREAM = 0x800000,
    KELMMXF_STATE_PURE_LINEAR_WRITE = 0x2000,
    KELMMXF_STATE_UNCOMPRESSED_BAYER = 0x4000,
    KELMMXF_STATE_MULTIPLE_MAPPINGS_LABEL = 0x8000,
    KELMMXF_STATE_MXF_LIVE = 0x400000,
    KELMMXF_STATE_FINALIZING = 0x20000000,
    KELMMXF_STATE_WRITE_HANDLE = 0x80000000u,
};

// A range of bytes in memory that a search walks; no search looks past start + length.
struct kelmmxf_data_range {
    const uint8_t* start;
    uint64_t length;
};

// The content-package template record shared between a builder and its write handles: the
// header part (header_length bytes) followed by the data part (data_part_length bytes).
struct kelmmxf_cp_template {
    uint32_t reference_count;
    uint8_t* data;
    uint32_t length;  // bytes allocated (the fixed 8192-byte buffer in static mode)
    uint64_t header_length;
    uint8_t* data_part;
    uint64_t data_part_length;
};

// The sizes of one content package (same order as the reader's sizes record).
struct kelmmxf_cp_layout_sizes {
    uint32_t cp_size;             // whole package; 0 when it varies per frame
    uint32_t header_length;       // content-package header, offset of the picture item
    uint32_t picture_ber_size;    // bytes of the picture item's length field
    uint32_t video_hdr;           // picture key and length, image start offset included
    uint32_t picture_size;        // camera raw picture bytes
    uint32_t sound_offset;        // start of the sound block
    uint32_t sound_hdr_size;      // 20 with sound, else 0
    uint32_t sound_channel_slot;  // stride between sound elements
    uint32_t sound_total;         // bytes of the sound block
    uint32_t data_length;         // bytes of the data item
};

constexpr uint32_t KELMMXF_MD_RESERVE_COUNT = 23;

// What every content package of a clip looks like; a write handle holds its own copy.
struct kelmmxf_cp_description {
    uint32_t kag;
    uint32_t edit_unit_alignment;
    uint32_t encoder_start_alignment;
    uint32_t encoder_end_alignment;
    uint32_t image_start_offset;
    uint32_t image_end_offset;
    uint32_t default_picture_size;
    uint32_t offset_user_stamp;
    uint32_t offset_continuity;
    uint32_t offset_umid;
    uint32_t offset_checksum;
    uint32_t encoder_capabilities;
    uint32_t sound_channel_count;
    uint32_t picture_item_count;
    uint32_t data_item_count;
    uint32_t picture_type;
    uint32_t sound_type;
    const kelmmxf_ul_entry* container_labels[4];
    const kelmmxf_ul_entry* picture_element_key;
    const kelmmxf_ul_entry* sound_element_key;
    const kelmmxf_ul_entry* data_element_key;
    uint32_t cp_flags;
    uint32_t edit_rate_numerator;
    uint32_t edit_rate_denominator;
    uint32_t md_reserves[KELMMXF_MD_RESERVE_COUNT];
    uint32_t offset_md[3];  // maker dynamic metadata, lens unit, camera unit
    uint32_t sound_present;
    uint32_t sound_bits;
    kelmmxf_cp_layout_sizes sizes;
    uint32_t data_in_package;
    uint32_t offset_generation_uid;
};

constexpr uint32_t KELMMXF_CREATOR_TEXT_BYTES = 128;  // 64 UTF-16 code units

// The clip writer's configuration record (kelmmxf_builder.h has its settings).
struct kelmmxf_builder {
    uint64_t frame_limit;
    kelmmxf_cp_template* cp_template;
    int32_t static_slot;  // 1 + slot index when the builder comes from the static pool, else 0

    uint32_t user_flags;
    uint32_t config_flags;
    uint32_t kag;
    uint32_t company_name_length;
    uint8_t company_name[KELMMXF_CREATOR_TEXT_BYTES];
    uint32_t product_name_length;
    uint8_t product_name[KELMMXF_CREATOR_TEXT_BYTES];
    uint32_t version_string_length;
    uint8_t version_string[KELMMXF_CREATOR_TEXT_BYTES];
    uint8_t product_uid[16];
    uint8_t product_version[8];
    kelmmxf_cp_description cpd;
    const uint8_t* picture_coding_label;
    const uint8_t* transfer_characteristic_label;
    const uint8_t* color_primaries_label;
    const uint8_t* coding_equations_label;
    uint32_t aspect_numerator, aspect_denominator;
    uint32_t drop_frame;
    uint32_t stored_width, stored_height;
    uint32_t sampled_width, sampled_height;
    uint32_t sampled_x_offset, sampled_y_offset;
    uint32_t display_width, display_height;
    uint32_t display_x_offset, display_y_offset;
    int32_t bayer_pattern;
    uint32_t bit_depth;
    uint32_t frame_layout;
    uint32_t scanning_direction;
    uint32_t sound_rate_numerator, sound_rate_denominator;
    uint32_t sound_bits;
    kelmmxf_io_callbacks callbacks;
    uint64_t average_rate;
    uint32_t partition_duration;
    uint32_t history_count, history_primer_length, history_primer_flag;
    uint8_t* history;
    uint64_t history_length;
    uint32_t metadata_scheme;
};

// The write side of a handle created from a builder.
struct kelmmxf_write_state {
    kelmmxf_cp_description cpd;
    uint32_t metadata_scheme;
    uint64_t average_rate;
    uint64_t frame_limit;
    uint32_t partition_duration;
    uint32_t index_mode;
    uint32_t keep_index_entries;
    uint32_t body_kag;
    uint32_t body_partition_pack_length;
    uint64_t frame_size_estimate;
    kelmmxf_media_buffer header_buffer;
    uint32_t header_buffer_size;
    uint8_t* header_window;
    uint32_t header_window_length;
    int64_t write_position;
    uint64_t frame_count;
    // clip values
    uint32_t stored_width, stored_height, sampled_width, sampled_height;
    uint32_t sampled_x_offset, sampled_y_offset;
    uint32_t display_width, display_height, display_x_offset, display_y_offset;
    uint32_t aspect_numerator, aspect_denominator;
    uint32_t drop_frame;
    uint32_t bayer_pattern;
    uint32_t bit_depth;
    uint32_t frame_layout;
    uint32_t scanning_direction;
    uint8_t umid[32];
    uint32_t company_name_length, product_name_length, version_string_length;
    uint8_t company_name[KELMMXF_CREATOR_TEXT_BYTES];
    uint8_t product_name[KELMMXF_CREATOR_TEXT_BYTES];
    uint8_t version_string[KELMMXF_CREATOR_TEXT_BYTES];
    uint8_t product_uid[16];
    uint8_t product_version[8];
    // essence containers
    uint32_t sound_rate_numerator, sound_rate_denominator;
    uint32_t sample_sequence[5];
    uint32_t container_count;
    const kelmmxf_ul_entry* picture_descriptor;
    const kelmmxf_ul_entry* picture_sub_descriptor;
    const kelmmxf_ul_entry* sound_descriptor;
    const kelmmxf_ul_entry* picture_coding;
    const uint8_t* transfer_characteristic;
    const uint8_t* color_primaries;
    const uint8_t* coding_equations;
    const uint8_t* picture_coding_label;
    uint32_t horizontal_subsampling;
    uint32_t max_gop_size;
    // header metadata values
    uint8_t creation_time[8];
    uint8_t modification_time[8];
    uint64_t start_timecode;
    uint64_t duration;
    // UID indexes handed out by the package trees
    uint32_t instance_index;
    uint32_t dm_framework_index;
    uint32_t live_dm_framework_index;
    uint32_t rdd18_index[2];
    uint32_t container_constraints_index;
    // streaming descriptive metadata
    uint8_t live_segment_of_interest;
    uint8_t live_primary_stream;
    uint8_t live_streaming_mode;
    uint32_t live_stream_generation;
    // index entries not yet written to a segment (15 bytes each, host order)
    uint8_t* index_entries;
    uint32_t index_entry_capacity;
    uint32_t pending_entries;
    uint64_t index_start_position;
    // adopted metadata history: 52-byte records, the old primer batch, the stored blocks
    uint8_t* history;
    uint64_t history_length;
    uint32_t history_count;
    uint32_t history_primer_length;
    uint32_t history_primer_flag;
    // the maker's static metadata area of the header buffer
    uint32_t static_md_start;
    uint32_t static_md_size;
    uint32_t md_offset[3 * KELMMXF_MD_RESERVE_COUNT];  // clip, then per picture item
    uint32_t md_delta[3 * KELMMXF_MD_RESERVE_COUNT];
    // clip writing (KELMMXF_WRITE_* bits)
    uint32_t flags;
    uint64_t previous_partition_offset;
    uint64_t footer_partition_offset;
    uint64_t first_body_partition_offset;
    uint64_t body_overhead;
    // offsets of the body partitions in the order written; in static mode the handle's
    // partition offset table of its pool slot
    uint64_t* body_partitions;
    uint32_t body_partition_count;
    uint32_t body_partition_capacity;
    // the first this many body partitions carry the BodySID; those written while
    // finalising (always the last ones) carry 0
    uint32_t body_sid_partitions;
    uint64_t entries_per_segment;
    uint64_t first_frame_position;
    uint64_t start_chunk_length;  // the header partition and the first body partition opening
    // copies of the written index segments for the footer's expanded index table
    uint8_t* segment_buffer;
    uint32_t segment_buffer_fill;
    uint32_t segment_buffer_size;
    // finalisation
    kelmmxf_media_buffer footer;
    uint32_t footer_size;
    uint32_t stage;
    uint64_t footer_start;
    uint32_t footer_fill;
    uint32_t footer_index_bytes;
    uint32_t rip_size;
    int64_t final_size;
    uint64_t footer_written;  // footer bytes handed over in segments
    uint32_t segment_read;    // next segment of the segment buffer to copy into the footer
    uint32_t parked;          // footer bytes kept in the scratch buffer across a segment write
};

// Write-state bits of kelmmxf_write_state::flags.
enum : uint32_t {
    KELMMXF_WRITE_CLIP_STARTED = 0x1,
    KELMMXF_WRITE_HEADER_BUSY = 0x2,
    KELMMXF_WRITE_SCRATCH_BUSY = 0x4,
    KELMMXF_WRITE_RELEASE_HEADER = 0x8,
    KELMMXF_WRITE_FOOTER_BUSY = 0x10,
    KELMMXF_WRITE_CREATION_GIVEN = 0x20,
    KELMMXF_WRITE_MODIFICATION_GIVEN = 0x40,
    KELMMXF_WRITE_NO_SID_PACK = 0x80,
    KELMMXF_WRITE_TEMPLATE_RELEASED = 0x100,
    KELMMXF_WRITE_FOOTER_RESUME = 0x200,  // a footer segment was written; re-initialise the buffer
    KELMMXF_WRITE_HISTORY_REMAPPED = 0x10000,  // adopted copies carry the new primer pack's tags
};

// Item reserves of the static pool, by maker item type.
enum : uint32_t {
    KELMMXF_ITEM_HEADER = 0,
    KELMMXF_ITEM_VIDEO_PARAMS = 1,
    KELMMXF_ITEM_LUT_DESIGN_DATA = 2,
    KELMMXF_ITEM_LUT0 = 3,  // 3 to 6: the four look LUTs, LUT keys 0 to 3
    KELMMXF_ITEM_LOOK_FILE_INFO = 7,
    KELMMXF_ITEM_SCRATCH = 8,
};
constexpr uint32_t KELMMXF_LUT_COUNT = 4;
constexpr uint32_t KELMMXF_CLIP_MD_ITEMS = 46;  // two groups of 23 items

// ---------------------------------------------------------------------------------------
// The clip handle
// ---------------------------------------------------------------------------------------
// Allocated zero-filled; owns every buffer and record it refers to; released as a whole by
// kelmmxf_close. Later parts of the library add their own field groups.
struct kelmmxf_file_t {
    // callback record: a copy of the caller's, min_io 0 stored as 1
    kelmmxf_io_callbacks callbacks;

    uint32_t open_flags;
    uint32_t state_flags;

    // read position and run-in
    int64_t read_position;  // file position of the current read
    uint64_t run_in;        // offset of the first partition pack key from the start of the file

    // KAG and stream identifiers
    uint32_t kag_size;
    uint32_t kag_granule;  // step of the recovery scans: the largest KAG seen and min_io
    uint32_t index_sid;
    uint32_t body_sid;

    // scratch buffer
    kelmmxf_media_buffer scratch;
    uint8_t* scratch_data;
    uint32_t scratch_size;
    uint32_t scratch_held;  // bytes the last read into the scratch buffer delivered

    // header metadata: the buffer read at open, the range of the metadata partition in it,
    // and the primer pack's value inside that range (null until found)
    kelmmxf_media_buffer header_md;
    uint64_t header_md_size;
    kelmmxf_data_range header_md_range;
    const uint8_t* primer_pack;
    uint64_t primer_pack_length;

    // index state
    uint32_t max_partition_count;
    uint64_t* partition_offsets;
    uint8_t* index_table;
    uint32_t index_table_size;
    uint8_t* index_entries;
    uint32_t index_entries_size;

    // maker items
    uint8_t* item_header;  // the 4096-byte camera raw header item
    uint8_t* item_video_params;
    uint32_t item_video_params_size;
    uint8_t* item_lut_design_data;
    uint32_t item_lut_design_data_size;
    uint8_t* item_luts[KELMMXF_LUT_COUNT];
    uint32_t item_lut_sizes[KELMMXF_LUT_COUNT];
    uint8_t* item_look_file_info;
    uint32_t item_look_file_info_size;
    uint32_t clip_md_offset[KELMMXF_CLIP_MD_ITEMS];  // at index group x 23 + item
    uint32_t clip_md_length[KELMMXF_CLIP_MD_ITEMS];

    // file size in bytes, 0 until the file attributes callback reports it
    uint64_t file_size;
    // where the random index pack ends the file, once the open has read it (0 until then);
    // without a file size it bounds what the open allocates from counts the file states
    uint64_t rip_end;

    // recovery buffer (the search buffer) and the part of the file it holds
    kelmmxf_media_buffer search;
    uint32_t search_size;          // bytes allocated, a multiple of min_io
    uint64_t search_file_position;  // file offset of its first byte
    uint64_t search_held;           // bytes of the file it holds from there (0: none)

    // builder and finalisation
    kelmmxf_cp_template* cp_template;
    kelmmxf_media_buffer write_buffer;

    // partitions (filled by the open)
    uint8_t header_partition_status;  // key byte 15 of the header partition pack
    uint8_t footer_partition_status;  // key byte 15 of the footer partition pack; 0 without footer
    uint64_t footer_partition_offset;  // 0 when not found
    uint64_t footer_header_byte_count;
    uint64_t current_partition_offset;
    uint64_t previous_partition_offset;
    uint32_t partition_pack_skip;  // partition pack and the fill after it
    uint32_t body_header_metadata;  // 1: body partitions after the first repeat the header metadata
    uint32_t partition_count;      // entries of partition_offsets in use
    uint64_t frames_before_partition;

    // header metadata partition
    uint64_t header_byte_count;
    uint64_t index_byte_count;
    uint32_t alignment_remainder;
    const uint8_t* identifications;  // the Preface's Identifications batch value (count, length, UIDs)
    uint64_t identifications_length;
    int32_t active_generation_index;
    uint32_t metadata_scheme;  // 0, or 2 for the maker's RDD 18-based descriptive metadata

    // essence kind (see kelmmxf_read.h for the type codes)
    uint32_t picture_essence_type;
    uint32_t sound_essence_type;
    const struct kelmmxf_ul_entry* picture_container_label;
    const struct kelmmxf_ul_entry* sound_container_label;
    const struct kelmmxf_ul_entry* picture_element_key;
    const struct kelmmxf_ul_entry* sound_element_key;
    const struct kelmmxf_ul_entry* data_element_key;
    uint32_t frame_wrapped_data_items;
    const struct kelmmxf_ul_entry* picture_descriptor_key;
    const struct kelmmxf_ul_entry* sound_descriptor_key;
    uint32_t recognised_container_count;

    // picture and sound descriptors
    uint32_t image_start_offset;
    uint32_t image_end_offset;
    uint32_t stored_width, stored_height;
    uint32_t sampled_width, sampled_height;
    uint32_t display_width, display_height;
    uint32_t display_x_offset, display_y_offset;
    uint32_t edit_rate_numerator, edit_rate_denominator;
    uint32_t frame_layout;
    uint32_t component_depth;
    uint32_t scanning_direction;
    uint32_t aspect_ratio_numerator, aspect_ratio_denominator;
    const uint8_t* sub_descriptors;  // value of the Sub Descriptors batch, or null
    uint64_t sub_descriptors_length;
    uint32_t bayer_pattern;
    uint64_t bit_rate;
    const struct kelmmxf_ul_entry* picture_coding_label;
    const struct kelmmxf_ul_entry* transfer_characteristic;
    const struct kelmmxf_ul_entry* colour_primaries;
    const struct kelmmxf_ul_entry* coding_equations;
    uint32_t audio_sample_rate_numerator, audio_sample_rate_denominator;
    uint32_t sound_present;
    uint32_t quantization_bits;

    // clip values of the content storage
    uint64_t duration;         // frames; at most those the file holds (see stated_duration)
    uint64_t stated_duration;  // the timecode component's Duration, which may exceed the file
    uint64_t start_timecode;
    uint32_t drop_frame;
    uint8_t clip_umid[32];
    uint8_t creation_date[8];
    uint8_t modified_date[8];
    uint32_t sound_channel_count;
    uint32_t picture_item_count;
    uint32_t data_item_count;

    // content-package layout
    uint32_t edit_unit_byte_count;
    uint32_t picture_item_offset;
    uint32_t picture_ber_size;
    uint32_t video_hdr;
    uint32_t layout_reserved;
    uint32_t sound_item_offset;
    uint32_t sound_header_size;
    uint32_t sound_channel_stride;
    uint32_t sound_items_size;
    uint32_t data_item_size;
    uint64_t first_package_offset;
    uint64_t partition_overhead;
    uint32_t body_kag;
    uint64_t body_index_byte_count;
    uint32_t checksum_count;
    uint32_t checksum_position;
    uint32_t sample_sequence_least;
    uint32_t sample_sequence_length;
    uint32_t sample_sequence_mask;

    // index state
    uint32_t init_bits;  // bit 0 index access ready, bit 1 layout ready
    uint32_t index_mode;
    uint64_t first_segment_position;
    uint64_t edit_units_per_segment;
    uint32_t segment_stride;
    uint32_t entry_array_offset;
    uint32_t index_entry_length;
    uint32_t its_length;
    uint32_t first_loaded_segment;
    uint32_t loaded_segment_count;
    uint32_t delta_entry_count;
    uint8_t delta_entries[13 * 6];
    uint32_t limited_frame_count;
    uint32_t segment_span_multiplier;
    // Index segments of differing entry counts, one per partition: the frame after the last
    // entry of each loaded segment, and the bytes of partition pack, fill, header metadata
    // and index segment that lie before the essence of the segment's body partition from the
    // first one's (heap, loaded_segment_count values each), else null. Frames are then found
    // through them instead of through edit_units_per_segment and partition_overhead.
    uint64_t* segment_ends;
    uint64_t* segment_leads;

    // static pool bookkeeping: 1 + slot index for a handle from the pool, else 0
    int32_t static_slot;

    // write side (handles created from a builder)
    kelmmxf_write_state write;

    // recovery scans: the reach of one position scan, the index entries the frame scans
    // built (15 bytes each in index_entries), and the segment bytes copied into index_table
    uint32_t estimated_frame_size;
    uint32_t scan_entry_count;
    uint64_t index_bytes_copied;
};

// ---------------------------------------------------------------------------------------
// Handle life cycle
// ---------------------------------------------------------------------------------------
// Opens a clip for reading through the callbacks. Returns the open handle and status 0, or
// status 1 (opened, recovery needed); on failure null and the negative code in status.
kelmmxf_file_t* kelmmxf_open_read(const kelmmxf_io_callbacks* callbacks, uint32_t flags, int32_t* status);
// Releases the handle and everything it owns; null is ignored.
void kelmmxf_close(kelmmxf_file_t* handle);
// A handle that closes itself.
struct kelmmxf_handle_closer {
    void operator()(kelmmxf_file_t* handle) const { kelmmxf_close(handle); }
};
using kelmmxf_handle_ptr = std::unique_ptr<kelmmxf_file_t, kelmmxf_handle_closer>;

// A zero-filled handle or null; in static mode the first free slot with its areas attached,
// sharing the builder's template record when a builder is given.
kelmmxf_file_t* kelmmxf_alloc_handle(kelmmxf_builder* builder);
// Gives the handle's memory back without releasing what it refers to.
void kelmmxf_free_handle(kelmmxf_file_t* handle);
// Stores the open flags and the allocation callback, sets the maximum partition count and
// allocates the 128 KiB scratch buffer (-3 unless exactly that much is provided).
int32_t kelmmxf_file_init(kelmmxf_file_t* handle, uint32_t flags, kelmmxf_media_alloc_callback alloc);
// The first steps of opening a handle for reading (a file or a stream): checks the callbacks
// (`caller` names the function in the log), allocates and initialises the handle and takes the
// callbacks over (min_io 0 becomes 1). Null with the code in `status` on failure.
kelmmxf_file_t* kelmmxf_new_reading_handle(const char* caller, const kelmmxf_io_callbacks* callbacks, uint32_t flags,
                                           int32_t* status);

kelmmxf_builder* kelmmxf_alloc_builder();
void kelmmxf_free_builder(kelmmxf_builder* builder);
// Releases the builder with its template record.
void kelmmxf_builder_destroy(kelmmxf_builder* builder);
kelmmxf_cp_template* kelmmxf_cp_template_alloc();
void kelmmxf_cp_template_release(kelmmxf_cp_template* record);

// Static mode: handles and builders for up to 4 clips from one buffer reserved at once.
// 0; -1 for a zero count; -2 for more than 4 clips, a frame count whose pool would not fit
// a u32 size, or when static mode is already on; -3 when the buffer cannot be allocated.
int32_t kelmmxf_static_init(uint32_t max_clip_count, uint32_t frame_count);
// Releases every slot in use and the buffer and goes back to the heap; 0.
int32_t kelmmxf_static_deinit();
bool kelmmxf_is_static();
// The reserve of a maker item type in the static pool, rounded up to a multiple of 8.
uint32_t kelmmxf_static_item_size(uint32_t item_type);

// ---------------------------------------------------------------------------------------
// Media buffers and reading
// ---------------------------------------------------------------------------------------
// The bytes provided (the callback's result, or `size` from the heap, zero-filled) or -3.
int32_t kelmmxf_media_alloc(kelmmxf_file_t* handle, kelmmxf_media_buffer* buffer, uint32_t size);
void kelmmxf_media_release(kelmmxf_file_t* handle, kelmmxf_media_buffer* buffer);
int32_t kelmmxf_media_buffer_address_set(kelmmxf_media_buffer* buffer, uint64_t address);
int32_t kelmmxf_media_buffer_address_invalidate(kelmmxf_media_buffer* buffer);
// Makes the destination refer to the source's bytes from the offset on; 0.
int32_t kelmmxf_media_buffer_offset(kelmmxf_media_buffer* destination, const kelmmxf_media_buffer* source,
                                    uint32_t offset);

// Reads `size` bytes at the file position into the buffer at `offset` through the read
// callback, resuming short reads; returns the bytes read (fewer at the end of the file),
// -1 (null argument, no read callback) or -4 (the callback failed or delivered more than
// it was asked for).
int64_t kelmmxf_file_read(kelmmxf_file_t* handle, kelmmxf_media_buffer* buffer, uint64_t offset,
                          int64_t position, uint64_t size);
// Copies `count` bytes of the buffer from `offset` into host memory; count or a negative code.
int32_t kelmmxf_cpyin(kelmmxf_file_t* handle, void* destination, const kelmmxf_media_buffer* buffer,
                      uint64_t offset, uint32_t count);
// Asks the file attributes callback for the file size; 0, its negative result, or -11.
int32_t kelmmxf_file_attribs_get(kelmmxf_file_t* handle);
