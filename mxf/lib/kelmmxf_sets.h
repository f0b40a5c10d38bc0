// The clip writer's header metadata: local-set items, Instance UIDs and package UMIDs derived
// from the clip UMID, the set writers the dictionary rows name, the two package trees, the
// reservation of the maker's static metadata area, and the frame count that fits a space.
//
// Every function works on a write handle: a null argument logs "<name>: called with 0
// pointer" and gives -1, a read handle "<name>: file is no write file" and -14. Writers that
// advance a kelmmxf_wbuffer move its pointer and lower its free count by what they wrote; a
// failing writer leaves the items it laid before the failure, and the caller gives up the
// whole header.
#pragma once

#include "mxf/lib/kelmmxf_builder.h"

#include <cstdint>

// UID indexes of the fixed sets.
enum : uint32_t {
    KELMMXF_UID_PREFACE = 0,
    KELMMXF_UID_CONTENT_STORAGE = 2,
    KELMMXF_UID_MATERIAL_PACKAGE = 4,
    KELMMXF_UID_SOURCE_PACKAGE = 5,
    KELMMXF_UID_ESSENCE_CONTAINER_DATA = 6,
    KELMMXF_UID_LIMIT = 1024,
};
// A UID from the UUID callback instead of one derived from the clip UMID.
constexpr int64_t KELMMXF_UID_RANDOM = 0xFFFFFFFF;
// A set written without an Instance UID item.
constexpr int64_t KELMMXF_UID_NONE = -2;

// What the package trees pass to a set writer.
struct kelmmxf_set_args {
    uint32_t reference_index;
    const kelmmxf_ul_entry* label;
    uint32_t track_id;
    uint32_t linked_track_id;
    uint32_t source_track_id;
    uint32_t track_number;
};

// ---------------------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------------------
// The value of a fixed-length row, big-endian, from host data: 1, 2, 4 bytes from a uint8_t,
// uint16_t, uint32_t; 8 bytes from two uint32_t (rational rows), the 8 bytes of a time stamp
// (time stamp rows) or a uint64_t; 16 and 32 bytes copied. 0; -9 for another length.
int32_t kelmmxf_write_item(uint8_t* destination, const kelmmxf_ul_entry* row, const void* value);
// Tag, 2-byte length and value of a fixed-length row; the tag from the handle's primer pack
// when it has the row's key. Bytes written (cursor advanced); -9 variable or label rows, -12
// when 4 + length exceeds the free bytes.
int32_t kelmmxf_add_local_tag_inc(kelmmxf_file_t* handle, uint8_t** cursor, const kelmmxf_ul_entry* row,
                                  const void* value, uint64_t free, int use_primer);
// Tag and length (2 bytes, or a 4-byte BER length with ber set) of an item whose value the
// caller writes behind it. Header plus value length; -9 for tag 00 00, -12 when it does not fit.
int32_t kelmmxf_add_local_tag_header_data(uint8_t* destination, const uint8_t* tag, int ber, uint32_t value_length,
                                          uint64_t free);
// The same with the row's tag looked up in the primer pack; -11 when it is 00 00.
int32_t kelmmxf_add_local_tag_header(kelmmxf_file_t* handle, uint8_t* destination, const kelmmxf_ul_entry* row,
                                     int ber, uint32_t value_length, uint64_t free);
// Tag 3C 0A, length 16 and the UID of the index; 20 (cursor advanced) or -12.
int32_t kelmmxf_add_instuid_tag_inc(kelmmxf_file_t* handle, uint8_t** cursor, uint64_t free, int64_t index);
uint8_t* kelmmxf_add_ul_key(uint8_t* destination, const uint8_t* key);

// ---------------------------------------------------------------------------------------
// UIDs and UMIDs
// ---------------------------------------------------------------------------------------
// Index KELMMXF_UID_RANDOM: the UUID callback (none: logged, destination unchanged); else
// the UID derived from the clip UMID. 0 or the derivation's code.
int32_t kelmmxf_write_uid(kelmmxf_file_t* handle, uint8_t* destination, int64_t index);
// 0; -2 for an index of 1024 or more.
int32_t kelmmxf_write_transformed_umid(uint8_t* destination, const uint8_t* umid32, uint64_t index);
void kelmmxf_get_uuid(kelmmxf_file_t* handle, uint8_t* destination);
// The file (source) package UMID: the clip UMID with byte 17 increased by 1.
void kelmmxf_file_package_umid(const uint8_t* umid32, uint8_t* destination);
uint32_t kelmmxf_get_identification_uid_index(kelmmxf_file_t* handle);
uint32_t kelmmxf_get_this_generation_uid_index(kelmmxf_file_t* handle);
// Adopted generations whose Instance UIDs and indexes count (0 without a history buffer).
uint32_t kelmmxf_adopted_generation_count(const kelmmxf_file_t* handle);

// ---------------------------------------------------------------------------------------
// Sets
// ---------------------------------------------------------------------------------------
// Key, 4-byte BER length, Instance UID item (unless KELMMXF_UID_NONE) and the items of the
// row's set writer. Bytes of the whole set.
int64_t kelmmxf_write_generic_structure(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_ul_entry* row,
                                        int64_t index, kelmmxf_set_args* args);

int32_t kelmmxf_write_ps(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_id(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_cs(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_ecd(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_its(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_aped(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_cped(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_mped(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_abpesd(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_ased(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_gded(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_smmed(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_smmp(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_smspd(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_smtt(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_smst(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_smgs(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_smsc(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_smtc(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_smds(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_ardmf(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_mldm(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);
int32_t kelmmxf_write_rdd18udam(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);

int32_t kelmmxf_write_essence_descriptor_common(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer,
                                                uint32_t linked_track_id, const uint32_t* sample_rate,
                                                const uint8_t* container_label);
int32_t kelmmxf_write_picture_essence_descriptor_common(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer,
                                                        uint32_t linked_track_id);

// ---------------------------------------------------------------------------------------
// Package trees and the static metadata area
// ---------------------------------------------------------------------------------------
int64_t kelmmxf_write_package_triplet(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, kelmmxf_set_args* args);
int64_t kelmmxf_write_material_package_tree(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer);
int64_t kelmmxf_write_source_package_tree(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer);
// Fixes the default offsets of the maker's static items (relative to the header buffer,
// `position` being where the area starts) and returns the bytes the area takes; writes nothing.
int64_t kelmmxf_write_static_md(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, uint32_t position);

// ---------------------------------------------------------------------------------------
// Frames that fit a space
// ---------------------------------------------------------------------------------------
// Body partitions of `span_multiplier` segment spans, each with its index segment (and a
// footer copy of it with footer_index), and the random index pack, in `space` bytes. 0; -12
// with *out = 0 when not even one partition fits.
int32_t kelmmxf_calc_body_frames_from_size(const kelmmxf_cp_description* cpd, uint32_t kag, uint64_t space,
                                           uint64_t frame_size, uint32_t span_multiplier, int footer_index,
                                           uint64_t* out);
