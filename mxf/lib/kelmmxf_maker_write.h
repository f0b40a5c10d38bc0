// Writing the maker's items: clip items into the maker area of a write handle's header
// metadata, frame items into the content-package template, and the metadata generations of
// an older clip adopted by a builder so that a rewritten clip keeps its history.
//
// Item values are passed in their stored (big-endian) form to kelmmxf_put_clip_metadata; the
// typed front ends take the host-order records of kelmmxf_maker.h. Every function logs
// "<name>: called with 0 pointer" and returns -1 for a null argument; those that work on the
// header metadata of a write handle refuse a read handle ("<name>: file is no write file", -14).
// A refused item leaves the maker area as it was.
#pragma once

#include "mxf/lib/kelmmxf_builder.h"
#include "mxf/lib/kelmmxf_maker.h"

#include <cstdint>

// Places an item of type 0 to 16 (value bytes in item format): 0; -1 for a size above the
// type's reserve or a type the metadata scheme does not take; the header writer's code when
// the maker area had to be laid out first; -12 when the area cannot hold it.
int32_t kelmmxf_put_clip_metadata(kelmmxf_file_t* handle, uint32_t type, const void* data, uint32_t size);
// Typed front ends: each converts its record to the big-endian item and places it.
// Video parameters: the record's item_size must be text_length + 88 (-9 otherwise).
int32_t kelmmxf_put_clip_look_params(kelmmxf_file_t* handle, const kelmmxf_video_params* params);
int32_t kelmmxf_put_clip_lut_design_data(kelmmxf_file_t* handle, const void* data, uint32_t size);
// A LUT record with its entries at kelmmxf_lut_header_size; key 0 to 3.
int32_t kelmmxf_put_clip_lut(kelmmxf_file_t* handle, int32_t key, const kelmmxf_lut_chunk* lut);
// The same with the N x N x N x 3 entries (host order) given apart.
int32_t kelmmxf_put_clip_lut_sep(kelmmxf_file_t* handle, int32_t key, const kelmmxf_lut_chunk* head,
                                 const uint16_t* entries);
// Look file information: a name length above 64 or a note running past item_size is -9.
int32_t kelmmxf_put_clip_look_file_information(kelmmxf_file_t* handle, const kelmmxf_look_file_info* info);

// Writes the local item header (and the fill in front of it) of a placed item.
void kelmmxf_update_amd_header(kelmmxf_file_t* handle, uint32_t type);
// Writes the sets, fills and XML document around the items of the maker area: 0; -12 when a
// header or the final fill does not fit (a rest of 1 to 19 bytes cannot hold a fill item).
int32_t kelmmxf_update_clip_md_sizes(kelmmxf_file_t* handle);

// Frame items of types 17 to 22 (size equal to the type's reserve, else -9) into the
// template of a handle, of a builder (created first when missing) or of a description.
int32_t kelmmxf_put_frame_metadata(kelmmxf_file_t* handle, uint32_t type, const void* data, uint32_t size);
int32_t kelmmxfb_put_frame_metadata(kelmmxf_builder* builder, uint32_t type, const void* data, uint32_t size);
int32_t kelmmxf_put_frame_metadata_cp(const kelmmxf_cp_description* cpd, kelmmxf_cp_template* record, uint32_t type,
                                      const void* data, uint32_t size);

// Copies the generations of an opened clip (Identification sets, their maker sets, the
// primer pack) into the builder. 0; -11 in static mode; -9 for an Identification set
// without a 16-byte Instance UID or a primer element length other than 18; -3. On failure
// the builder holds no adopted history.
int32_t kelmmxfb_adopt_metadata_history(kelmmxf_builder* builder, kelmmxf_file_t* old_clip);
// Gives the handle a copy of the builder's adopted history (file creation): 0 or -3.
int32_t kelmmxf_copy_adopted_history(kelmmxf_file_t* handle, const kelmmxf_builder* builder);
// Maps the local tags of the adopted copies to the handle's primer pack, once.
int32_t kelmmxf_remap_inherited_metadata(kelmmxf_file_t* handle);
// The adopted maker sets, one KLV each behind the buffer's pointer (advanced); bytes or -12.
int64_t kelmmxf_write_old_generation_static_md(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, uint32_t position);

// Moves a maker item block of the handle's header buffer to a new offset and the blocks after
// it so that each follows the one before.
void kelmmxf_move_md_block(kelmmxf_file_t* handle, uint8_t* buffer, uint32_t type, uint32_t new_offset);
// Copies the local items of an adopted maker set (2-byte tags, BER lengths) to `destination`,
// dropping fill items and aligning each value to 4 bytes counted from base_offset. Bytes
// written; -9 for an item running past the source; -12 when the capacity is too small.
int64_t kelmmxf_prev_md_block_write(kelmmxf_file_t* handle, uint8_t* destination, const uint8_t* source,
                                    uint32_t source_length, uint32_t base_offset, uint32_t capacity);

// The first 16 bytes of a basic SMPTE 330 UMID; -1 for null.
int32_t kelmmxf_get_umid_prefix(uint8_t* buffer16);
