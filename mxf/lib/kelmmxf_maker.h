// The maker's clip items of the header metadata: the 4096-byte camera raw clip header, the
// look LUTs, the look's video parameters, its LUT design data and look file information
// (older layout), and the RDD 18 sets of clip and track (newer layout). They are read at open
// into host-order records that the handle owns; getters hand out pointers into them.
//
// Every record keeps its item's layout: the same fields at the same offsets, multi-byte
// fields converted from big-endian to host order. A record pointer is valid exactly when its
// size in the handle is not 0.
#pragma once

#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_klv.h"

#include <cstdint>

// Maker item types (index of the handle's item table; track types at track x 23 + type).
enum : int32_t {
    KELMMXF_MD_CLIP_HEADER = 0,
    KELMMXF_MD_VIDEO_PARAMS = 1,
    KELMMXF_MD_LUT_DESIGN_DATA = 2,
    KELMMXF_MD_LUT0 = 3,  // 3 to 6: LUT keys 0 to 3
    KELMMXF_MD_LOOK_FILE_INFO = 7,
    KELMMXF_MD_XML = 8,
    KELMMXF_MD_CAMERA_UNIT = 9,
    KELMMXF_MD_LENS_UNIT = 10,
    KELMMXF_MD_UDAM = 11,
    KELMMXF_MD_TRACK_CAMERA_UNIT = 13,
    KELMMXF_MD_TRACK_LENS_UNIT = 14,
    KELMMXF_MD_TRACK_UDAM = 15,
};

constexpr uint32_t KELMMXF_CLIP_HEADER_SIZE = 4096;
// Prefix of a LUT's colour space text.
constexpr uint32_t KELMMXF_COLORSPACE_PREFIX_LENGTH = 29;

// A look 3D LUT item: 28-byte head, text, zero bytes up to H, then N x N x N x 3 u16 entries.
struct kelmmxf_lut_chunk {
    uint32_t word0;
    uint32_t word1;
    uint16_t half0;
    uint16_t half1;
    uint32_t value_scale;  // divisor of the entries
    uint32_t word2;
    uint32_t word3;
    uint16_t mesh_size;    // N
    uint16_t text_length;  // L
    uint8_t text[4];       // L bytes from offset 28, then the padding and the entries
};

// The look video parameters v2 item.
struct kelmmxf_video_params {
    uint32_t item_size;
    uint16_t half0;
    uint16_t half1;
    uint32_t words[19];
    uint16_t text_length;
    uint8_t text[2];  // text_length bytes from offset 86
};

// The look file information item.
struct kelmmxf_look_file_info {
    uint32_t item_size;
    uint16_t version;
    uint16_t half;
    uint16_t name_length;
    uint8_t name[64];
    uint16_t note_length;
    uint8_t note[4];  // note_length bytes from offset 76
};

// The 192-byte head of a camera raw 3D LUT atom (little-endian, as the colour library reads it).
struct kelmmxf_lut3d_head {
    uint8_t magic[8];
    uint32_t version;
    uint32_t revision;
    uint32_t size;
    uint8_t md5[16];
    char lut_file_name[64];
    char color_space[64];
    uint32_t lut_block_offset;
    uint32_t lut_block_size;
    uint32_t design_data_offset;
    uint32_t design_data_size;
    uint32_t note_offset;
    uint32_t note_size;
    uint8_t reserved[4];
};

static_assert(sizeof(kelmmxf_lut_chunk) == 32, "LUT head layout");
static_assert(sizeof(kelmmxf_video_params) == 88, "video parameter layout");
static_assert(sizeof(kelmmxf_look_file_info) == 80, "look file information layout");

// Readers run by the open: the older layout (types 0 to 7) and the newer layout (types 9 to
// 11 and 13 to 15). Older: 0 when a clip header was read, else -11 or the first hard failure;
// newer: 0 when type 11 and the three track types were found, else -11.
int32_t kelmmxf_read_kelm_metadata(kelmmxf_file_t* file);
int32_t kelmmxf_read_kelm_metadata_new(kelmmxf_file_t* file);

// Item readers over the value of a maker set (set_position: offset of that value from the
// start of the header metadata buffer).
int32_t kelmmxf_read_kelm_4k_header(kelmmxf_file_t* file, const kelmmxf_data_range* set, uint32_t set_position);
int32_t kelmmxf_read_kelm_lut_data(kelmmxf_file_t* file, const kelmmxf_data_range* set, uint32_t set_position);
int32_t kelmmxf_read_kelm_video_params(kelmmxf_file_t* file, const kelmmxf_data_range* set, uint32_t set_position);
int32_t kelmmxf_read_kelm_lut_design_data(kelmmxf_file_t* file, const kelmmxf_data_range* set, uint32_t set_position);
int32_t kelmmxf_read_kelm_look_file_information(kelmmxf_file_t* file, const kelmmxf_data_range* set,
                                                uint32_t set_position);

// Getters. Those of the older-layout records read the older layout first when the handle
// holds no clip header, and answer its code.
int32_t kelmmxf_get_clip_kelm_4k_header(kelmmxf_file_t* file, uint8_t* buffer4096);
int32_t kelmmxf_get_clip_look_information(kelmmxf_file_t* file, const kelmmxf_look_file_info** info);
int32_t kelmmxf_get_clip_lut(kelmmxf_file_t* file, int32_t key, const kelmmxf_lut_chunk** lut,
                             kelmmxf_lut3d_head* head);
int32_t kelmmxf_get_clip_lut_design_data(kelmmxf_file_t* file, const uint8_t** data, int32_t* size);
int32_t kelmmxf_get_clip_video_params(kelmmxf_file_t* file, const uint32_t** words);
int32_t kelmmxf_get_clip_look_params(kelmmxf_file_t* file, const kelmmxf_video_params** params);
// The stored (big-endian) value of an item; result: its length, -11 when absent, -1 for
// another type.
int32_t kelmmxf_get_clip_metadata_ref(kelmmxf_file_t* file, int32_t type, const uint8_t** value);
int32_t kelmmxf_get_track_metadata_ref(kelmmxf_file_t* file, int32_t type, uint32_t track, const uint8_t** value);
int32_t kelmmxf_get_clip_metadata(kelmmxf_file_t* file, int32_t type, uint32_t buffer_size, uint8_t* buffer);
int32_t kelmmxf_get_clip_metadata_size(kelmmxf_file_t* file, int32_t type);
// The value of the first KLV with the entry's key whose value begins with the 16-byte identifier.
int32_t kelmmxf_get_extref_metadata_ref(kelmmxf_file_t* file, const kelmmxf_ul_entry* entry,
                                        const uint8_t* identifier, const uint8_t** value);
// Offset H of a LUT record's entries; 0 for null.
uint32_t kelmmxf_lut_header_size(const kelmmxf_lut_chunk* lut);

// MD5 message digest (RFC 1321); the digest is the state in little-endian byte order.
struct kelmmxf_md5_context {
    uint64_t count;    // bytes processed
    uint64_t waiting;  // bytes in block
    uint8_t block[64];
    uint32_t state[4];
};
void kelmmxf_md5_init(kelmmxf_md5_context* context);
void kelmmxf_md5_update(kelmmxf_md5_context* context, const uint8_t* bytes, uint64_t count);
void kelmmxf_md5_final(kelmmxf_md5_context* context, uint8_t* digest16);
void kelmmxf_md5_transform(uint32_t* state, const uint8_t* block64);

// ---------------------------------------------------------------------------------------
// Per-frame dynamic metadata
// ---------------------------------------------------------------------------------------
constexpr uint32_t KELMMXF_DYNAMIC_BLOCK_SIZE = 256;

struct kelmmxf_cp_record;

// The frame header: the clip header with the frame's dynamic block laid over it and its
// Master TC set for the frame.
int32_t kelmmxf_get_frame_kelm_metadata(kelmmxf_file_t* file, uint64_t frame, uint8_t* header4096);
// Writes the block's fields over the header (little-endian values, bytes 312 to 315 raw).
int32_t kelmmxf_overlay_dynamic_metadata(uint8_t* header4096, const uint8_t* block256);
// The frame's 256-byte dynamic block, from one read of the package up to its picture item.
int32_t kelmmxf_get_frame_dyn_metadata(kelmmxf_file_t* file, uint64_t frame, uint8_t* block256);
// The block of a content package in host memory.
int32_t kelmmxf_get_cp_dyn_metadata(kelmmxf_file_t* file, const kelmmxf_media_buffer* package, uint8_t* block256);
// The block in bytes from the start of a content package.
int32_t kelmmxf_dyn_metadata(kelmmxf_file_t* file, const kelmmxf_data_range* range, uint8_t* block256);
// The frame's RDD 18 set of type 20, 21 or 22 in the record's data item; result: its length.
int32_t kelmmxf_dynmeta_ref_from_cp(kelmmxf_file_t* file, const kelmmxf_cp_record* record, uint32_t type,
                                    const uint8_t** value);
