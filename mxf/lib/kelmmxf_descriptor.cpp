// Essence descriptors, the content storage's clip values, and the getters of clip properties.
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_read.h"
#include "mxf/lib/kelmmxf_read_internal.h"

#include <cstring>
#include <initializer_list>

using namespace kelmmxf_detail;

namespace {

// An optional fixed-size item: -6 leaves the field as it is; a present item of another length
// is -9 after the message (when one is given).
int32_t readFixed(kelmmxf_file_t* h, const kelmmxf_data_range& set, const kelmmxf_ul_entry* entry, uint32_t size,
                  const char* name, const char* message, uint8_t* out) {
    // A failure from findItem, including a missing item, is returned unchanged and leaves `out`
    // untouched.
    kelmmxf_data_range value{};
    const int32_t rc = findItem(h, set, entry, &value);
    if (rc != KELMMXF_SUCCESS) return rc;
    // A present item of any other length is an error. A given message receives only the function
    // name; without one, the entry's name is printed.
    if (value.length != size) {
        if (message != nullptr)
            kelmmxf_log(0, message, name);
        else
            kelmmxf_log(0, "%s: invalid %s tag", name, entry->name);
        return KELMMXF_INVALID_DATA;
    }
    std::memcpy(out, value.start, size);
    return KELMMXF_SUCCESS;
}

// u32, u8 and rational fields: 0 when read, -6 when absent (field unchanged), other codes.
int32_t readU32(kelmmxf_file_t* h, const kelmmxf_data_range& set, const kelmmxf_ul_entry* entry, const char* name,
                const char* message, uint32_t* field) {
    uint8_t b[4];
    const int32_t rc = readFixed(h, set, entry, 4, name, message, b);
    // The value is decoded big-endian and written only on success.
    if (rc == KELMMXF_SUCCESS) *field = be32(b);
    return rc;
}
int32_t readU8(kelmmxf_file_t* h, const kelmmxf_data_range& set, const kelmmxf_ul_entry* entry, const char* name,
               const char* message, uint32_t* field) {
    uint8_t b = 0;
    const int32_t rc = readFixed(h, set, entry, 1, name, message, &b);
    // The single byte is widened into the 32-bit field.
    if (rc == KELMMXF_SUCCESS) *field = b;
    return rc;
}
int32_t readRational(kelmmxf_file_t* h, const kelmmxf_data_range& set, const kelmmxf_ul_entry* entry,
                     const char* name, const char* message, uint32_t* numerator, uint32_t* denominator) {
    uint8_t b[8];
    // The first four bytes are the numerator and the next four the denominator, both big-endian.
    const int32_t rc = readFixed(h, set, entry, 8, name, message, b);
    if (rc == KELMMXF_SUCCESS) {
        *numerator = be32(b);
        *denominator = be32(b + 4);
    }
    return rc;
}
// Optional: absent is fine.
inline int32_t optional(int32_t rc) { return rc == KELMMXF_NOT_FOUND ? KELMMXF_SUCCESS : rc; }

// Matches a 16-byte label against a list of rows; the row or null.
const kelmmxf_ul_entry* matchLabel(const uint8_t* label, std::initializer_list<const kelmmxf_ul_entry*> rows) {
    // The first matching row wins, so the order of the list decides between rows that would both
    // match.
    for (const kelmmxf_ul_entry* row : rows)
        if (kelmmxf_check_key(label, row) == KELMMXF_SUCCESS) return row;
    return nullptr;
}

int32_t readLabel(kelmmxf_file_t* h, const kelmmxf_data_range& set, const kelmmxf_ul_entry* entry, const char* name,
                  const char* invalidTag, const char* unknown, std::initializer_list<const kelmmxf_ul_entry*> rows,
                  const kelmmxf_ul_entry** field) {
    uint8_t label[16];
    // A missing label item returns KELMMXF_NOT_FOUND to the caller, which decides whether that is
    // fatal.
    const int32_t rc = readFixed(h, set, entry, 16, name, invalidTag, label);
    if (rc != KELMMXF_SUCCESS) return rc;
    const kelmmxf_ul_entry* row = matchLabel(label, rows);
    if (row == nullptr) {
        // An unknown label is logged with a hex dump of its 16 bytes and is an error; `field`
        // keeps its previous value.
        kelmmxf_log(0, unknown, name);
        kelmmxf_dump_hex(label, 16);
        return KELMMXF_INVALID_DATA;
    }
    *field = row;
    return KELMMXF_SUCCESS;
}

}  // namespace

// Fields are read from the header metadata into the handle. Each optional field is first given its
// default: 0, or the value of the field it inherits from. A missing picture_descriptor_key is
// reported as a null argument.
int32_t kelmmxf_parse_picture_essence_descriptor(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_parse_picture_essence_descriptor";
    if (handle == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    if (h->picture_descriptor_key == nullptr) return nullArgument(kName);
    kelmmxf_data_range set{};
    int32_t rc = findSet(h, h->header_md_range, h->picture_descriptor_key, &set);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: no picture essence descriptor found", kName);
        return rc;
    }
    // These offsets default to 0 and are taken off the picture value's length when each content
    // package is read.
    h->image_start_offset = 0;
    h->image_end_offset = 0;
    if ((rc = optional(readU32(h, set, KELMMXF_UL_PICTURE_ESSENCE_IMAGE_START_OFFSET, kName,
                               "%s: invalid image start offset tag", &h->image_start_offset))) != 0)
        return rc;
    if ((rc = optional(readU32(h, set, KELMMXF_UL_PICTURE_ESSENCE_IMAGE_END_OFFSET, kName,
                               "%s: invalid image end offset tag", &h->image_end_offset))) != 0)
        return rc;
    // Stored width and height are required; they are not wrapped in optional().
    if ((rc = readU32(h, set, KELMMXF_UL_PICTURE_ESSENCE_STORED_WIDTH, kName, nullptr, &h->stored_width)) != 0) return rc;
    if ((rc = readU32(h, set, KELMMXF_UL_PICTURE_ESSENCE_STORED_HEIGHT, kName, "%s: invalid container height tag",
                      &h->stored_height)) != 0)
        return rc;
    kelmmxf_log(4, "%s: video container size %lux%lu", kName, static_cast<unsigned long>(h->stored_width),
                static_cast<unsigned long>(h->stored_height));
    // Sampled size falls back to stored size, and display size falls back to sampled size. For
    // example, a stored 4096x2160 with neither of the others present gives 4096x2160 for all
    // three.
    h->sampled_width = h->stored_width;
    h->sampled_height = h->stored_height;
    if ((rc = optional(readU32(h, set, KELMMXF_UL_PICTURE_ESSENCE_SAMPLED_WIDTH, kName, nullptr, &h->sampled_width))) != 0)
        return rc;
    if ((rc = optional(readU32(h, set, KELMMXF_UL_PICTURE_ESSENCE_SAMPLED_HEIGHT, kName, nullptr, &h->sampled_height))) != 0)
        return rc;
    kelmmxf_log(4, "%s: video sampled (sensor) size %lux%lu", kName, static_cast<unsigned long>(h->sampled_width),
                static_cast<unsigned long>(h->sampled_height));
    h->display_width = h->sampled_width;
    h->display_height = h->sampled_height;
    if ((rc = optional(readU32(h, set, KELMMXF_UL_PICTURE_ESSENCE_DISPLAYWIDTH, kName, nullptr, &h->display_width))) != 0)
        return rc;
    if ((rc = optional(readU32(h, set, KELMMXF_UL_PICTURE_ESSENCE_DISPLAYHEIGHT, kName, "%s: invalid display height tag",
                               &h->display_height))) != 0)
        return rc;
    kelmmxf_log(4, "%s: video active size %lux%lu", kName, static_cast<unsigned long>(h->display_width),
                static_cast<unsigned long>(h->display_height));
    h->display_x_offset = 0;
    h->display_y_offset = 0;
    if ((rc = optional(readU32(h, set, KELMMXF_UL_PICTURE_ESSENCE_DISPLAYXOFFSET, kName,
                               "%s: invalid display x offset tag", &h->display_x_offset))) != 0)
        return rc;
    if ((rc = optional(readU32(h, set, KELMMXF_UL_PICTURE_ESSENCE_DISPLAYYOFFSET, kName,
                               "%s: invalid display y offset tag", &h->display_y_offset))) != 0)
        return rc;
    kelmmxf_log(4, "%s: video display offset %lu,%lu", kName, static_cast<unsigned long>(h->display_x_offset),
                static_cast<unsigned long>(h->display_y_offset));
    // The sample rate is required, and its absence gets a message of its own before the code is
    // returned.
    rc = readRational(h, set, KELMMXF_UL_FILE_DESCRIPTOR_SAMPLE_RATE, kName, "%s: invalid sample rate tag",
                      &h->edit_rate_numerator, &h->edit_rate_denominator);
    if (rc == KELMMXF_NOT_FOUND) kelmmxf_log(0, "%s: no sample rate found in picture essence descriptor", kName);
    if (rc != KELMMXF_SUCCESS) return rc;
    // Later steps divide by the edit rate.
    if (h->edit_rate_numerator == 0 || h->edit_rate_denominator == 0) {
        // Rejecting a zero numerator or denominator covers cases such as 24000/0 or 0/1.
        kelmmxf_log(0, "%s: invalid edit rate %lu/%lu", kName, static_cast<unsigned long>(h->edit_rate_numerator),
                    static_cast<unsigned long>(h->edit_rate_denominator));
        return KELMMXF_INVALID_DATA;
    }
    // These stay 0 when absent, so an aspect ratio of 0/0 means the descriptor had none.
    h->frame_layout = 0;
    h->component_depth = 0;
    h->scanning_direction = 0;
    h->aspect_ratio_numerator = 0;
    h->aspect_ratio_denominator = 0;
    if ((rc = optional(readU8(h, set, KELMMXF_UL_PICTURE_ESSENCE_FRAME_LAYOUT, kName, "%s: invalid frame layout tag",
                              &h->frame_layout))) != 0)
        return rc;
    // The component depth is read as a 4-byte value, while frame layout and scanning direction are
    // single bytes.
    if ((rc = optional(readU32(h, set, KELMMXF_UL_CDCI_COMPONENT_DEPTH, kName,
                               "%s: invalid component depth descriptor tag", &h->component_depth))) != 0)
        return rc;
    if ((rc = optional(readU8(h, set, KELMMXF_UL_SCANNINGDIRECTION, kName,
                              "%s: invalid scanning direction descriptor tag", &h->scanning_direction))) != 0)
        return rc;
    if ((rc = optional(readRational(h, set, KELMMXF_UL_PICTURE_ESSENCE_ASPECT_RATIO, kName,
                                    "%s: invalid aspect ratio descriptor tag", &h->aspect_ratio_numerator,
                                    &h->aspect_ratio_denominator))) != 0)
        return rc;
    kelmmxf_data_range value{};
    // sub_descriptors points at the whole batch in the header metadata, batch header included.
    // Only the header is checked, and its count and element length are not kept.
    h->sub_descriptors = nullptr;
    h->sub_descriptors_length = 0;
    if (findItem(h, set, KELMMXF_UL_SUB_DESCRIPTORS, &value) == KELMMXF_SUCCESS) {
        uint32_t count = 0;
        uint32_t elementLength = 0;
        if (batchHeader(value, &count, &elementLength) != KELMMXF_SUCCESS) {
            kelmmxf_log(0, "%s: invalid sub descriptor batch", kName);
            return KELMMXF_INVALID_DATA;
        }
        h->sub_descriptors = value.start;
        h->sub_descriptors_length = value.length;
    }
    // For this essence type a Bayer pattern is required: from the Bayer sub-descriptor for the
    // uncompressed Bayer wrapping, otherwise from the picture descriptor. A failure to find either
    // is returned.
    if (h->picture_essence_type == KELMMXF_ESSENCE_KELMRAW) {
        uint8_t b[4];
        if (h->state_flags & KELMMXF_STATE_UNCOMPRESSED_BAYER) {
            // The uncompressed Bayer wrapping keeps the pattern in its Bayer sub-descriptor.
            kelmmxf_data_range sub{};
            rc = findSet(h, h->header_md_range, KELMMXF_UL_KELM_RAW_BAYER_PICTURE_SUB_DESCRIPTOR, &sub);
            if (rc == KELMMXF_SUCCESS)
                rc = readFixed(h, sub, KELMMXF_UL_KELM_RAW_BAYER_PATTERN, 4, kName,
                               "%s: invalid bayer pattern descriptor tag", b);
        } else {
            rc = readFixed(h, set, KELMMXF_UL_KELMRAW_BAYER_PATTERN_DESCRIPTOR, 4, kName,
                           "%s: invalid bayer pattern descriptor tag", b);
        }
        if (rc != KELMMXF_SUCCESS) return rc;
        // The four bytes are matched as characters against the four names, and the index is
        // stored; for example, "RGGB" gives 2. An unknown value keeps index 3 and is only logged,
        // not an error.
        static const char kPatterns[4][5] = {"GRBG", "GBRG", "RGGB", "BGGR"};
        h->bayer_pattern = 3;
        bool known = false;
        for (uint32_t i = 0; i < 4; ++i) {
            if (std::memcmp(b, kPatterns[i], 4) == 0) {
                h->bayer_pattern = i;
                known = true;
            }
        }
        if (!known)
            kelmmxf_log(0, "%s: invalid bayer pattern value 0x%08lx, using default", kName,
                        static_cast<unsigned long>(be32(b)));
    }
    // For ProRes all four labels are required, because readLabel is not wrapped in optional().
    // Each label must match one of the listed rows.
    if (h->picture_essence_type == KELMMXF_ESSENCE_PRORES) {
        if ((rc = readLabel(h, set, KELMMXF_UL_PICTURE_ESSENCE_CODING, kName, "%s: invalid coding label descriptor tag",
                            "%s: unknown coding label key",
                            {KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_422PROXY, KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_422LT,
                             KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_422, KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_422HQ,
                             KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_4444,
                             KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_4444XQ},
                            &h->picture_coding_label)) != 0)
            return rc;
        if ((rc = readLabel(h, set, KELMMXF_UL_PICTURE_ESSENCE_TRANSFER_CHARACTERISTIC, kName,
                            "%s: invalid transfer characteristics label descriptor tag",
                            "%s: unknown transfer characteristics label key",
                            {KELMMXF_UL_SMPTE_ITU_R_BT709_TRANSFER_CHARACTERISTIC,
                             KELMMXF_UL_SMPTE_ITU_R_BT2020_TRANSFER_CHARACTERISTIC,
                             KELMMXF_UL_KELM_TRANSFER_CHARACTERISTIC_LOGQ_V3},
                            &h->transfer_characteristic)) != 0)
            return rc;
        if ((rc = readLabel(h, set, KELMMXF_UL_PICTURE_ESSENCE_CODING_EQUATIONS, kName,
                            "%s: invalid essence coding equations label descriptor tag",
                            "%s: unknown essence coding equations label key",
                            {KELMMXF_UL_CODING_EQUATIONS_ITU_601, KELMMXF_UL_CODING_EQUATIONS_ITU_709,
                             KELMMXF_UL_CODING_EQUATIONS_ITU_2020_NCL},
                            &h->coding_equations)) != 0)
            return rc;
        if ((rc = readLabel(h, set, KELMMXF_UL_PICTURE_ESSENCE_COLOR_PRIMARIES, kName,
                            "%s: invalid color primaries descriptor tag", "%s: unknown color primaries key",
                            {KELMMXF_UL_COLOR_PRIMARIES_SMPTE_170M, KELMMXF_UL_COLOR_PRIMARIES_SMPTE_ITU_R_470,
                             KELMMXF_UL_COLOR_PRIMARIES_SMPTE_ITU_R_BT709, KELMMXF_UL_SMPTE_ITU_R_BT2020_COLOR_PRIMARIES,
                             KELMMXF_UL_KELM_COLOR_PRIMARIES_KWG3},
                            &h->colour_primaries)) != 0)
            return rc;
    }
    // The bit rate is optional and stays 0 when absent. It is read into a 32-bit local and then
    // copied to the handle.
    h->bit_rate = 0;
    uint32_t bitRate = 0;
    if ((rc = optional(readU32(h, set, KELMMXF_UL_BIT_RATE, kName, "%s: invalid video bit rate tag", &bitRate))) != 0)
        return rc;
    h->bit_rate = bitRate;
    kelmmxf_log(4, "%s: video average rate %lu", kName, static_cast<unsigned long>(h->bit_rate));
    return KELMMXF_SUCCESS;
}

// Sample rate and quantization bits are both required. sound_present is set only when both were
// read and the bits are nonzero; kelmmxf_get_cp_data looks for sound items only then.
int32_t kelmmxf_parse_sound_essence_descriptor(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_parse_sound_essence_descriptor";
    if (handle == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    if (h->sound_descriptor_key == nullptr) return nullArgument(kName);
    kelmmxf_data_range set{};
    int32_t rc = findSet(h, h->header_md_range, h->sound_descriptor_key, &set);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: no sound essence descriptor found", kName);
        return rc;
    }
    rc = readRational(h, set, KELMMXF_UL_FILE_DESCRIPTOR_SAMPLE_RATE, kName, "%s: invalid sound essence sample rate tag",
                      &h->audio_sample_rate_numerator, &h->audio_sample_rate_denominator);
    if (rc != KELMMXF_SUCCESS) return rc;
    uint32_t bits = 0;
    rc = readU32(h, set, KELMMXF_UL_GENERIC_SOUND_ESSENCE_QUANTIZATION_BITS, kName,
                 "%s: invalid sound essence quantization bits tag", &bits);
    if (rc != KELMMXF_SUCCESS) return rc;
    // Sample counts divide by the quantization bits.
    if (bits == 0) {
        kelmmxf_log(0, "%s: invalid sound essence quantization bits 0", kName);
        return KELMMXF_INVALID_DATA;
    }
    h->sound_present = 1;
    h->quantization_bits = bits;
    return KELMMXF_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Content storage
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_init_cp(kelmmxf_file_t* handle, const uint8_t* content_storage) {
    // content_storage is ignored; the content storage set is searched for in the header metadata
    // instead.
    static const char* const kName = "kelmmxf_init_cp";
    (void)content_storage;
    if (handle == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    kelmmxf_file_t* h = handle;
    const kelmmxf_data_range& all = h->header_md_range;
    kelmmxf_data_range storage{};
    int32_t rc = findSet(h, all, KELMMXF_UL_CONTENT_STORAGE_STRUCTURAL_METADATA_SET, &storage);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: content package error: content storage not found", kName);
        return rc;
    }
    kelmmxf_data_range ecData{};
    rc = findItem(h, storage, KELMMXF_UL_ESSENCECONTAINER_DATA, &ecData);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: no essence container data strongref in content storage", kName);
        return rc;
    }
    uint32_t ecCount = 0;
    uint32_t ecLength = 0;
    if (batchHeader(ecData, &ecCount, &ecLength) != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: invalid essence container data array in content storage", kName);
        return KELMMXF_INVALID_DATA;
    }
    kelmmxf_data_range packages{};
    rc = findItem(h, storage, KELMMXF_UL_PACKAGES, &packages);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: no packages in content storage", kName);
        return rc;
    }
    uint32_t count = 0;
    uint32_t elementLength = 0;
    if (batchHeader(packages, &count, &elementLength) != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: invalid packages array in content storage", kName);
        return KELMMXF_INVALID_DATA;
    }
    if (elementLength != 16) {
        kelmmxf_log(0, "%s: packages element size in content storage is %lu", kName, static_cast<unsigned long>(elementLength));
        return KELMMXF_SUCCESS;
    }
    if (count < 2) {
        kelmmxf_log(0, "%s: can not handle %lu packages in content storage", kName, static_cast<unsigned long>(count));
        return KELMMXF_SUCCESS;
    }
    // The instance UIDs start after the 8-byte batch header.
    const uint8_t* uids = packages.start + 8;
    kelmmxf_data_range set{};
    uint8_t ber = 0;
    // The material package is the set, among those listed, whose instance UID is one of the
    // package UIDs. Its dates (8 bytes each) and 32-byte UMID are all required.
    rc = kelmmxf_find_section_of_instance_with_len(h, &set, &ber, &all, KELMMXF_UL_STRUCTURAL_METADATA_SET_MATERIAL_PACKAGE,
                                                   count, uids);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: content package error: faulty material package (%ld/%s)", kName, static_cast<long>(rc),
                    kelmmxf_error_text(rc));
        return rc;
    }
    if ((rc = readFixed(h, set, KELMMXF_UL_PACKAGE_CREATION_DATE, 8, kName, nullptr, h->creation_date)) != 0) {
        kelmmxf_log(0, "%s: no creation date in material package", kName);
        return rc;
    }
    if ((rc = readFixed(h, set, KELMMXF_UL_PACKAGE_MODIFIED_DATE, 8, kName, nullptr, h->modified_date)) != 0) {
        kelmmxf_log(0, "%s: no modified date in material package", kName);
        return rc;
    }
    if ((rc = readFixed(h, set, KELMMXF_UL_PACKAGE_UID, 32, kName, nullptr, h->clip_umid)) != 0) {
        kelmmxf_log(0, "%s: no UMID in material package", kName);
        return rc;
    }
    // The source package is looked up in the same UID list. Its 16-byte descriptor reference then
    // selects the multiple essence descriptor.
    rc = kelmmxf_find_section_of_instance_with_len(h, &set, &ber, &all,
                                                   KELMMXF_UL_STRUCTURAL_METADATA_SOURCE_PACKAGE_DESCRIPTOR, count, uids);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: content package error: faulty source package (%ld/%s)", kName, static_cast<long>(rc),
                    kelmmxf_error_text(rc));
        return rc;
    }
    uint8_t descriptor[16];
    if ((rc = readFixed(h, set, KELMMXF_UL_SOURCE_PACKAGE_DESCRIPTOR, 16, kName, nullptr, descriptor)) != 0) {
        kelmmxf_log(0, "%s: no source package descriptor in source package set", kName);
        return rc;
    }
    // Without a multiple essence descriptor the channel count stays 0, so hasSound is false for
    // every content package.
    h->sound_channel_count = 0;
    h->picture_item_count = 1;
    h->data_item_count = 0;
    kelmmxf_data_range multiple{};
    if (kelmmxf_find_section_of_instance_with_len(h, &multiple, &ber, &all,
                                                  KELMMXF_UL_STRUCTURAL_METADATA_MULTIPLE_ESSENCE_DESCRIPTOR, 1,
                                                  descriptor) == KELMMXF_SUCCESS) {
        kelmmxf_data_range subs{};
        rc = findItem(h, multiple, KELMMXF_UL_MULTIPLE_SUBDESCRIPTOR_UIDS, &subs);
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(0, "%s: no subdescriptor array in multiple essence descriptor", kName);
            return rc;
        }
        uint32_t subCount = 0;
        uint32_t subLength = 0;
        if (batchHeader(subs, &subCount, &subLength) != KELMMXF_SUCCESS) {
            kelmmxf_log(0, "%s: invalid subdescriptor array in multiple essence descriptor", kName);
            return KELMMXF_INVALID_DATA;
        }
        // A sub-descriptor element size other than 16 ends the function with success, skipping the
        // channel count, timecode, container and SIDs.
        if (subLength != 16) {
            kelmmxf_log(0, "%s: element size in multiple essence descriptor is %lu", kName, static_cast<unsigned long>(subLength));
            return KELMMXF_SUCCESS;
        }
        // Sub-descriptor i's UID lies at 8 + 16 * i in the batch. Each AES3 sound descriptor found
        // for one of them adds one channel.
        for (uint32_t i = 0; i < subCount; ++i) {
            kelmmxf_data_range sound{};
            if (kelmmxf_find_section_of_instance_with_len(h, &sound, &ber, &all, KELMMXF_UL_AES3_SOUND_ESSENCE_DESCRIPTOR, 1,
                                                          subs.start + 8 + static_cast<uint64_t>(i) * 16) ==
                KELMMXF_SUCCESS) {
                // A set without Instance UID is only a fallback candidate, never a channel.
                kelmmxf_data_range uid{};
                if (findItem(h, sound, KELMMXF_UL_INSTANCE_UID, &uid) == KELMMXF_SUCCESS) ++h->sound_channel_count;
            }
        }
    }
    kelmmxf_data_range timecode{};
    // The first timecode component in the header metadata supplies the duration, start timecode
    // and drop flag, all of which are required.
    rc = findSet(h, all, KELMMXF_UL_STRUCTURAL_METADATA_TIMECODE_COMPONENT, &timecode);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: content package error", kName);
        return rc;
    }
    uint8_t b[8];
    if ((rc = readFixed(h, timecode, KELMMXF_UL_STRUCTURAL_COMPONENT_DURATION, 8, kName, nullptr, b)) != 0) {
        kelmmxf_log(0, "%s: no duration in content package/timecode", kName);
        return rc;
    }
    h->duration = be64(b);
    // stated_duration keeps the value read here in a field of its own, next to duration.
    h->stated_duration = h->duration;
    if ((rc = readFixed(h, timecode, KELMMXF_UL_START_TIMECODE, 8, kName, nullptr, b)) != 0) {
        kelmmxf_log(0, "%s: no start timecode in content package", kName);
        return rc;
    }
    h->start_timecode = be64(b);
    if ((rc = readFixed(h, timecode, KELMMXF_UL_DROP_FRAME_FLAG, 1, kName, nullptr, b)) != 0) {
        kelmmxf_log(0, "%s: timecode drop mode in content package", kName);
        return rc;
    }
    h->drop_frame = b[0];
    kelmmxf_data_range container{};
    rc = findSet(h, all, KELMMXF_UL_ESSENCE_CONTAINER_STRUCTURAL_METADATA_SET, &container);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: content package error: essence container data not found", kName);
        return rc;
    }
    uint8_t uid[16];
    if ((rc = readFixed(h, container, KELMMXF_UL_INSTANCE_UID, 16, kName, nullptr, uid)) != 0) {
        kelmmxf_log(0, "%s: no instance UID in content storage", kName);
        return rc;
    }
    // The container's instance UID must equal the first entry of the essence container data batch.
    // That batch must hold at least one entry of 16 bytes.
    if (ecCount == 0 || ecLength != 16 || std::memcmp(uid, ecData.start + 8, 16) != 0) {
        kelmmxf_log(0, "%s: instance UID in content storage does not match", kName);
        return KELMMXF_INVALID_DATA;
    }
    // Body and index SIDs are required 4-byte values.
    if ((rc = readU32(h, container, KELMMXF_UL_BODYSID, kName, nullptr, &h->body_sid)) != 0) {
        kelmmxf_log(0, "%s: no body SID in content storage", kName);
        return rc;
    }
    if ((rc = readU32(h, container, KELMMXF_UL_INDEXSID, kName, nullptr, &h->index_sid)) != 0) {
        kelmmxf_log(0, "%s: no index SID in content storage", kName);
        return rc;
    }
    return KELMMXF_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Getters
// ---------------------------------------------------------------------------------------
#define KELMMXF_REQUIRE(cond, name) \
    if (!(cond)) return nullArgument(name)

// The getters copy handle fields without checking which parse steps have run. Each reports a null
// handle or null output as a null argument.
int32_t kelmmxf_get_essence_types(kelmmxf_file_t* handle, uint32_t* picture, uint32_t* sound) {
    KELMMXF_REQUIRE(handle && picture && sound, "kelmmxf_get_essence_types");
    *picture = handle->picture_essence_type;
    *sound = handle->sound_essence_type;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_framerate(kelmmxf_file_t* handle, kelmmxf_edit_rate* rate, uint32_t* frame_layout,
                              uint32_t* drop_frame) {
    KELMMXF_REQUIRE(handle && rate && frame_layout && drop_frame, "kelmmxf_get_framerate");
    rate->numerator = handle->edit_rate_numerator;
    rate->denominator = handle->edit_rate_denominator;
    *frame_layout = handle->frame_layout;
    *drop_frame = handle->drop_frame;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_video_container_res(kelmmxf_file_t* handle, uint32_t* width, uint32_t* height) {
    KELMMXF_REQUIRE(handle && width && height, "kelmmxf_get_video_container_res");
    *width = handle->stored_width;
    *height = handle->stored_height;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_video_sensor_res(kelmmxf_file_t* handle, uint32_t* width, uint32_t* height) {
    KELMMXF_REQUIRE(handle && width && height, "kelmmxf_get_video_sensor_res");
    *width = handle->sampled_width;
    *height = handle->sampled_height;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_video_display_res(kelmmxf_file_t* handle, uint32_t* width, uint32_t* height) {
    KELMMXF_REQUIRE(handle && width && height, "kelmmxf_get_video_display_res");
    *width = handle->display_width;
    *height = handle->display_height;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_video_display_offset(kelmmxf_file_t* handle, uint32_t* x, uint32_t* y) {
    KELMMXF_REQUIRE(handle && x && y, "kelmmxf_get_video_display_offset");
    *x = handle->display_x_offset;
    *y = handle->display_y_offset;
    return KELMMXF_SUCCESS;
}

// This reports 0/0 when the descriptor parse found no aspect ratio.
int32_t kelmmxf_get_video_aspect_ratio(kelmmxf_file_t* handle, kelmmxf_edit_rate* ratio) {
    KELMMXF_REQUIRE(handle && ratio, "kelmmxf_get_video_aspect_ratio");
    ratio->numerator = handle->aspect_ratio_numerator;
    ratio->denominator = handle->aspect_ratio_denominator;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_video_bit_depth(kelmmxf_file_t* handle, uint32_t* depth) {
    KELMMXF_REQUIRE(handle && depth, "kelmmxf_get_video_bit_depth");
    *depth = handle->component_depth;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_video_bayer_pattern(kelmmxf_file_t* handle, uint32_t* pattern) {
    KELMMXF_REQUIRE(handle && pattern, "kelmmxf_get_video_bayer_pattern");
    // The Bayer pattern is reported only for the Kelm raw essence type; any other type gives
    // KELMMXF_NOT_AVAILABLE and leaves *pattern unchanged.
    if (handle->picture_essence_type != KELMMXF_ESSENCE_KELMRAW) return KELMMXF_NOT_AVAILABLE;
    *pattern = handle->bayer_pattern;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_video_scanning_direction(kelmmxf_file_t* handle, uint32_t* direction) {
    KELMMXF_REQUIRE(handle && direction, "kelmmxf_get_video_scanning_direction");
    *direction = handle->scanning_direction;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_start_timecode(kelmmxf_file_t* handle, uint64_t* timecode) {
    KELMMXF_REQUIRE(handle && timecode, "kelmmxf_get_start_timecode");
    *timecode = handle->start_timecode;
    return KELMMXF_SUCCESS;
}

// The caller's buffer must hold 32 bytes.
int32_t kelmmxf_get_clip_umid(kelmmxf_file_t* handle, uint8_t* umid32) {
    KELMMXF_REQUIRE(handle && umid32, "kelmmxf_get_clip_umid");
    std::memcpy(umid32, handle->clip_umid, 32);
    return KELMMXF_SUCCESS;
}

// The caller's buffer must hold 8 bytes, both here and for the creation date.
int32_t kelmmxf_get_last_modified_time(kelmmxf_file_t* handle, uint8_t* time8) {
    KELMMXF_REQUIRE(handle && time8, "kelmmxf_get_last_modified_time");
    std::memcpy(time8, handle->modified_date, 8);
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_creation_date(kelmmxf_file_t* handle, uint8_t* time8) {
    KELMMXF_REQUIRE(handle && time8, "kelmmxf_get_creation_date");
    std::memcpy(time8, handle->creation_date, 8);
    return KELMMXF_SUCCESS;
}

// Only `coding` is required; the other outputs are filled only when given. For any essence type
// other than ProRes every output given is set to null, since the labels are parsed only for
// ProRes.
int32_t kelmmxf_get_clip_picture_coding_labels(kelmmxf_file_t* handle, const kelmmxf_ul_entry** coding,
                                               const kelmmxf_ul_entry** transfer, const kelmmxf_ul_entry** primaries,
                                               const kelmmxf_ul_entry** equations) {
    KELMMXF_REQUIRE(handle && coding, "kelmmxf_get_clip_picture_coding_labels");
    const bool prores = handle->picture_essence_type == KELMMXF_ESSENCE_PRORES;
    *coding = prores ? handle->picture_coding_label : nullptr;
    if (transfer != nullptr) *transfer = prores ? handle->transfer_characteristic : nullptr;
    if (primaries != nullptr) *primaries = prores ? handle->colour_primaries : nullptr;
    if (equations != nullptr) *equations = prores ? handle->coding_equations : nullptr;
    return KELMMXF_SUCCESS;
}
