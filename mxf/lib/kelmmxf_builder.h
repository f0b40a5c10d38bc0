// The clip writer's builder: its settings, the content-package layout worked out from them,
// the content-package template and per-frame structures, BER lengths and fill items for
// writing, and the creation of a write handle.
//
// A builder is made with kelmmxf_builder_create, configured one kelmmxfb_* call at a time
// (essence types first: setting them clears the picture and sound settings), and turned into
// a write handle with kelmmxf_file_create. All functions log "<name>: called with 0 pointer"
// and give -1 for a null required argument.
#pragma once

#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_klv.h"
#include "mxf/lib/kelmmxf_util.h"

#include <cstdint>

// User flags.
enum : uint32_t {
    KELMMXF_USER_INDEX_IN_HEADER = 0x01,
    KELMMXF_USER_PURE_LINEAR_WRITE = 0x02,
    KELMMXF_USER_UNCOMPRESSED_BAYER = 0x04,
    KELMMXF_USER_RDD18_METADATA = 0x08,
    KELMMXF_USER_ALIGN_TO_EDIT_UNIT = 0x10,
    KELMMXF_USER_GENERIC_CONTAINER = 0x20,
};

// Configuration flags: one per completed setting, and the two cached results.
enum : uint32_t {
    KELMMXF_CFG_CREATED = 0x1,
    KELMMXF_CFG_ALIGNMENT = 0x2,
    KELMMXF_CFG_CREATOR = 0x4,
    KELMMXF_CFG_SOUND_TYPE = 0x8,
    KELMMXF_CFG_ESSENCE_TYPES = 0x10,
    KELMMXF_CFG_AUDIO_PARAMS = 0x20,
    KELMMXF_CFG_CONTAINER_RES = 0x40,
    KELMMXF_CFG_SENSOR_RES = 0x80,
    KELMMXF_CFG_DISPLAY_RES = 0x100,
    KELMMXF_CFG_BIT_DEPTH = 0x200,
    KELMMXF_CFG_ASPECT_RATIO = 0x400,
    KELMMXF_CFG_ENCODER_ALIGNMENT = 0x800,
    KELMMXF_CFG_BAYER_PATTERN = 0x1000,
    KELMMXF_CFG_SCANNING_DIRECTION = 0x2000,
    KELMMXF_CFG_FRAMERATE = 0x4000,
    KELMMXF_CFG_CALLBACKS = 0x8000,
    KELMMXF_CFG_AVERAGE_RATE = 0x10000,
    KELMMXF_CFG_PICTURE_CODING = 0x20000,
    KELMMXF_CFG_TRANSFER = 0x40000,
    KELMMXF_CFG_PRIMARIES = 0x80000,
    KELMMXF_CFG_EQUATIONS = 0x100000,
    KELMMXF_CFG_SIZES = 0x200000,
    KELMMXF_CFG_TEMPLATE = 0x400000,
};

// Content-package flags.
enum : uint32_t {
    KELMMXF_CP_FLAG_ALIGN_PICTURE_ESSENCE_NOT_KLV = 0x01,
    KELMMXF_CP_FLAG_CHECKSUM = 0x02,
    KELMMXF_CP_FLAG_NO_SYSTEM_ITEM = 0x04,
    KELMMXF_CP_FLAG_MPEG = 0x08,
    KELMMXF_CP_FLAG_ALIGN_EDIT_UNIT = 0x10,
    KELMMXF_CP_FLAG_MULTIPLE_MAPPINGS = 0x20,
};

// Encoder capabilities.
enum : uint32_t {
    KELMMXF_CAP_SOUND_KL = 0x08,
    KELMMXF_CAP_SOUND_FILL = 0x10,
    KELMMXF_CAP_PICTURE_CHECKSUM = 0x20,
    KELMMXF_CAP_SOUND_CHECKSUM = 0x40,
};

enum : uint32_t {
    KELMMXF_PICTURE_KELMRAW = 1,
    KELMMXF_PICTURE_MPEG = 2,
    KELMMXF_PICTURE_PRORES = 4,
    KELMMXF_SOUND_NONE = 0,
    KELMMXF_SOUND_AES3 = 3,
};

// ---------------------------------------------------------------------------------------
// Builder and settings
// ---------------------------------------------------------------------------------------
kelmmxf_builder* kelmmxf_builder_create();
int32_t kelmmxfb_alignment_sizes(kelmmxf_builder* builder, uint32_t kag, uint32_t edit_unit_alignment);
void kelmmxfb_average_rate(kelmmxf_builder* builder, uint64_t bits_per_second);
// Texts are taken one byte per UTF-16 code unit and cut at 64 characters.
int32_t kelmmxfb_creator_cstr(kelmmxf_builder* builder, const char* company, const char* product,
                              const char* version, const uint8_t* product_uid16, const uint8_t* product_version8);
int32_t kelmmxfb_essence_types(kelmmxf_builder* builder, uint32_t picture_type, uint32_t sound_type);
void kelmmxfb_framerate(kelmmxf_builder* builder, kelmmxf_edit_rate rate, uint32_t frame_layout, uint32_t drop_frame);
void kelmmxfb_video_bit_depth(kelmmxf_builder* builder, uint32_t bits);
void kelmmxfb_video_container_res(kelmmxf_builder* builder, uint32_t width, uint32_t height);
void kelmmxfb_video_sensor_res(kelmmxf_builder* builder, uint32_t width, uint32_t height);
void kelmmxfb_video_sensor_offset(kelmmxf_builder* builder, uint32_t x, uint32_t y);
void kelmmxfb_video_display_res(kelmmxf_builder* builder, uint32_t width, uint32_t height);
void kelmmxfb_video_display_offset(kelmmxf_builder* builder, uint32_t x, uint32_t y);
void kelmmxfb_video_aspect_ratio(kelmmxf_builder* builder, kelmmxf_edit_rate ratio);
int32_t kelmmxfb_encoder_capabilities(kelmmxf_builder* builder, uint32_t capabilities);
void kelmmxfb_video_encoder_alignment(kelmmxf_builder* builder, uint32_t start_alignment, uint32_t end_alignment);
void kelmmxfb_video_bayer_pattern(kelmmxf_builder* builder, uint32_t pattern);
void kelmmxfb_video_scanning_direction(kelmmxf_builder* builder, uint32_t direction);
void kelmmxfb_metadata_reserve(kelmmxf_builder* builder, uint32_t type, uint32_t size);
void kelmmxfb_audio_params(kelmmxf_builder* builder, uint32_t channels, uint32_t sample_rate, uint32_t bits);
int32_t kelmmxfb_callbacks(kelmmxf_builder* builder, const kelmmxf_io_callbacks* callbacks);
int32_t kelmmxfb_set_picture_coding_label(kelmmxf_builder* builder, const uint8_t* label16);
int32_t kelmmxfb_set_transfer_characteristic_label(kelmmxf_builder* builder, const uint8_t* label16);
int32_t kelmmxfb_set_color_primaries_label(kelmmxf_builder* builder, const uint8_t* label16);
int32_t kelmmxfb_set_coding_equations_label(kelmmxf_builder* builder, const uint8_t* label16);
int32_t kelmmxfb_set_partition_duration(kelmmxf_builder* builder, uint32_t seconds);
int32_t kelmmxfb_set_frame_limit(kelmmxf_builder* builder, uint64_t frames);
int32_t kelmmxfb_set_user_flags(kelmmxf_builder* builder, uint32_t flags);
// 0, -10 missing settings, -9 invalid picture type, a rate with a zero term, or a camera raw
// picture beyond 32 bits.
int32_t kelmmxfb_check_prerequisites(kelmmxf_builder* builder);
int32_t kelmmxfb_metadata_scheme_select(kelmmxf_builder* builder);

// ---------------------------------------------------------------------------------------
// Sound sample sequence
// ---------------------------------------------------------------------------------------
// Five words: two reserved, the least samples per frame, the sequence length (0 or 5), the
// mask of the frames that hold one sample more.
struct kelmmxf_audio_sample_sequence {
    uint32_t words[5];
};
// 0; -1 null; -9 for a rate with a zero term or an edit rate without a known sequence.
int32_t kelmmxf_setup_audio_sample_sequence(kelmmxf_audio_sample_sequence* sequence, kelmmxf_edit_rate sample_rate,
                                            kelmmxf_edit_rate edit_rate);
uint32_t kelmmxf_audio_channel_offset(const kelmmxf_audio_sample_sequence* sequence, uint32_t bits,
                                      uint32_t alignment);

// ---------------------------------------------------------------------------------------
// Sizes, estimates, template
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_cp_data_set_video_wrapping_key(kelmmxf_cp_description* cpd, int uncompressed_bayer);
uint32_t kelmmxf_calculate_cp_header_length(const kelmmxf_cp_description* cpd);
uint32_t kelmmxf_calculate_cp_data_length(const kelmmxf_cp_description* cpd);
int32_t kelmmxf_create_cp_template(kelmmxf_cp_description* cpd, kelmmxf_cp_template* record);

int32_t kelmmxfb_cp_data_calculate(kelmmxf_builder* builder);
int32_t kelmmxfb_cp_sizes(kelmmxf_builder* builder, kelmmxf_cp_layout_sizes* out);
int32_t kelmmxfb_create_cp_template(kelmmxf_builder* builder);
uint64_t kelmmxfb_estimate_frame_size(kelmmxf_builder* builder);
uint64_t kelmmxfb_estimate_header_size(kelmmxf_builder* builder);
uint32_t kelmmxfb_audio_bytes_per_frame(kelmmxf_builder* builder);
int32_t kelmmxfb_get_remaining_frames(kelmmxf_builder* builder, int64_t available, uint64_t* out);

struct kelmmxf_out_window {
    uint8_t* data;
    uint32_t length;  // in: bytes available; out: bytes written
};
int32_t kelmmxfb_get_audio_header(kelmmxf_builder* builder, kelmmxf_out_window* out, uint32_t channel, int plus_one);
int32_t kelmmxfb_get_audio_trailer(kelmmxf_builder* builder, kelmmxf_out_window* out, uint32_t channel, int plus_one);

// ---------------------------------------------------------------------------------------
// Writing primitives
// ---------------------------------------------------------------------------------------
// 1, 2, 4 or 8; 0 for a length above 2^56 - 1.
uint8_t kelmmxf_minimum_ber_field_length(uint64_t length);
// width in/out (0 asks for the smallest); 0 or -2.
int32_t kelmmxf_write_ber_length(uint8_t* destination, uint64_t length, uint8_t* width);
// The fill key and the BER length of the value; returns 16 + width (0 on a length error).
uint32_t kelmmxf_write_filler_header(uint8_t* destination, uint64_t value_length, uint8_t* width);

// ---------------------------------------------------------------------------------------
// Write handle and per-frame structures
// ---------------------------------------------------------------------------------------
kelmmxf_file_t* kelmmxf_file_create(kelmmxf_builder* builder, const uint8_t* umid32, int32_t* result);
// streaming 1: a handle for a stream (kelmmxf_file_create_stream, kelmmxf_stream.h).
kelmmxf_file_t* kelmmxf_file_create_int(kelmmxf_builder* builder, const uint8_t* umid32, int32_t* result,
                                        int streaming);

struct kelmmxf_cp_structures {
    kelmmxf_media_buffer header;
    kelmmxf_media_buffer picture;
    uint32_t picture_length;
    kelmmxf_media_buffer sound;
    uint32_t sound_offset;
    kelmmxf_media_buffer data;
    uint32_t sound_item_offset;
    uint32_t data_length;
    uint32_t package_end;
    int8_t temporal_offset;
    int8_t key_frame_offset;
    uint8_t entry_flags;
};

int32_t kelmmxf_cpyout(kelmmxf_file_t* handle, kelmmxf_media_buffer* buffer, uint64_t offset, const void* source,
                       uint32_t length);
int32_t kelmmxf_add_cp_structures(kelmmxf_file_t* handle, kelmmxf_cp_structures* frame, uint32_t samples,
                                  const void* lens_unit, const void* camera_unit, const void* dynamic_md);
int32_t kelmmxfb_add_cp_structures(kelmmxf_builder* builder, kelmmxf_cp_structures* frame, uint32_t samples,
                                   const void* lens_unit, const void* camera_unit, const void* dynamic_md);
int32_t kelmmxf_frame_audio_offset(kelmmxf_file_t* handle, kelmmxf_cp_structures* frame);
int32_t kelmmxf_frame_audio_offset_from_cpd(const kelmmxf_cp_description* cpd, kelmmxf_cp_structures* frame);
// The sound element key and 4-byte length of one channel into out20; *size := 20.
int32_t kelmmxf_write_audio_wrapper(kelmmxf_file_t* handle, uint32_t* size, uint8_t* out20, uint8_t channel,
                                    uint64_t length);

// ---------------------------------------------------------------------------------------
// Primer pack
// ---------------------------------------------------------------------------------------
// A byte pointer and the bytes still free behind it; writers that advance move both.
struct kelmmxf_wbuffer {
    uint8_t* pointer;
    uint64_t free;
};
// One 18-byte entry: the row's tag, or the counter's next dynamic tag for a row whose tag
// is 00 00 or 0x8000 and above; -12 ("too many local tags for primer pack") past 0xDFFF.
int32_t kelmmxf_add_primer_pack_entry(uint8_t* destination, const kelmmxf_ul_entry* row, uint16_t* counter);
// The primer pack of a write handle: bytes written (the buffer advanced), -12 when it does
// not fit or runs out of dynamic tags. A rewrite keeps the pack the handle already has and
// returns its size.
int64_t kelmmxf_write_primer_pack(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer);
