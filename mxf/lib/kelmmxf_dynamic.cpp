// Per-frame dynamic metadata: the maker's 256-byte block in each content package's Picture
// Metadata Set, the frame header built from the clip header and that block, and the RDD 18
// sets of a package's data item.
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_maker.h"
#include "mxf/lib/kelmmxf_read.h"
#include "mxf/lib/kelmmxf_read_internal.h"
#include "mxf/lib/kelmmxf_util.h"

#include <cstring>

using namespace kelmmxf_detail;

namespace {

// Writes v least significant byte first, so 0x01020304 is stored as bytes 04 03 02 01; le16 and
// readLe32 use the same byte order.
void le32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
void le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
uint32_t readLe32(const uint8_t* p) {
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Logs the caller's name and gives KELMMXF_INVALID_DATA; every structural fault found while
// walking the Picture Metadata Set ends here.
int32_t parseError(const char* name) {
    kelmmxf_log(0, "%s: parse error in picture metadata set", name);
    return KELMMXF_INVALID_DATA;
}

}  // namespace

// Copies fields of the 256-byte block to fixed places in the 4096-byte header. Values read from
// the block with be32 and be16 are written back with le32 and le16, so block bytes 00 00 01 2C at
// offset 80 become header bytes 2C 01 00 00 at offset 396. Header bytes not named here keep what
// the header already held, which is why callers fill the header from the clip header first. Once
// both pointers are set, it always returns success.
int32_t kelmmxf_overlay_dynamic_metadata(uint8_t* header4096, const uint8_t* block256) {
    if (header4096 == nullptr || block256 == nullptr) return nullArgument("kelmmxf_overlay_dynamic_metadata");
    uint8_t* h = header4096;
    const uint8_t* b = block256;
    // These four bytes are copied as they stand, with no byte-order change.
    std::memcpy(h + 312, b, 4);
    le32(h + 308, 1);
    le32(h + 396, be32(b + 80));
    le32(h + 888, be32(b + 164));
    le32(h + 892, be32(b + 168));
    le32(h + 900, be32(b + 172));
    const uint16_t focus = be16(b + 176);
    const uint16_t focal = be16(b + 180);
    const uint16_t iris = be16(b + 184);
    // If all three values are 0xFFFF, the header's values at 952, 956 and 960 are left as they
    // were. If any one of them differs, all three are written.
    if (focus != 0xFFFF || focal != 0xFFFF || iris != 0xFFFF) {
        le16(h + 952, focus);
        le16(h + 956, focal);
        le16(h + 960, iris);
    }
    // Single bytes are copied as they are, so no byte-order change applies.
    h[988] = b[188];
    h[989] = b[189];
    le32(h + 1116, be32(b + 224));
    le32(h + 1120, be32(b + 228));
    le32(h + 100, be32(b + 232));
    le32(h + 108, be32(b + 236));
    return KELMMXF_SUCCESS;
}

// Finds the Picture Metadata Set in range and walks its entries in order. In each entry it looks
// for an RDD 18 lens unit set and, inside that, for the item that wraps the dynamic binary
// metadata; the first match is copied to block256. An entry with no lens set, or with a lens set
// that lacks the item, is passed over. If no entry yields a block, the result is
// KELMMXF_NOT_FOUND. block256 is written only on success.
int32_t kelmmxf_dyn_metadata(kelmmxf_file_t* file, const kelmmxf_data_range* range, uint8_t* block256) {
    static const char* const kName = "kelmmxf_dyn_metadata";
    if (file == nullptr || range == nullptr || range->start == nullptr || block256 == nullptr) return nullArgument(kName);
    kelmmxf_data_range set{};
    uint8_t ber = 0;
    int32_t rc = kelmmxf_find_section_with_len(file, &set, &ber, range, KELMMXF_UL_PICTURE_METADATA_SET);
    if (rc != KELMMXF_SUCCESS) return rc;
    // The set's value must lie in the range.
    const uint64_t before = static_cast<uint64_t>(set.start - range->start);
    if (set.length > range->length - before) return parseError(kName);
    // s is the offset of the current entry, counted from the start of the set's value.
    uint64_t s = 0;
    while (s < set.length) {
        // Each entry's 3-byte head and its value must lie in the set's value.
        if (set.start[s] != 0x88 || set.length - s < 3) return parseError(kName);
        uint64_t length = 0;
        uint8_t width = 2;
        // The entry's value length must fit in what follows its 3-byte head, so the entry cannot
        // reach past the set.
        if (kelmmxf_parse_length(set.start + s + 1, &length, &width) != KELMMXF_SUCCESS || length > set.length - s - 3)
            return parseError(kName);
        const kelmmxf_data_range entry{set.start + s + 3, length};
        kelmmxf_data_range lens{};
        uint8_t lensBer = 0;
        rc = kelmmxf_find_section_with_len(file, &lens, &lensBer, &entry, KELMMXF_UL_RDD_18_LENS_UNIT_METADATA_SET);
        // The lens set must also end inside its entry, by the same rule as the outer set and the
        // range.
        if (rc == KELMMXF_SUCCESS) {
            const uint64_t at = static_cast<uint64_t>(lens.start - entry.start);
            if (lens.length > entry.length - at) return parseError(kName);
            kelmmxf_data_range item{};
            uint8_t itemWidth = 2;
            rc = kelmmxf_find_local_tag_via_key(file, &item, &lens, KELMMXF_UL_KELM_DYNAMIC_BINARY_METADATA_WRAPPING,
                                                &itemWidth, 0);
            if (rc == KELMMXF_SUCCESS) {
                // A block of any other size is rejected rather than cut or padded, because
                // block256 takes exactly KELMMXF_DYNAMIC_BLOCK_SIZE bytes.
                if (item.length != KELMMXF_DYNAMIC_BLOCK_SIZE) {
                    kelmmxf_log(0, "%s: dynamic metadata block has wrong size %lu", kName,
                                static_cast<unsigned long>(item.length));
                    return KELMMXF_INVALID_DATA;
                }
                std::memcpy(block256, item.start, KELMMXF_DYNAMIC_BLOCK_SIZE);
                return KELMMXF_SUCCESS;
            }
            // NOT_FOUND means this lens set holds no block, so the walk goes on to the next entry;
            // any other code is reported as a parse error.
            if (rc != KELMMXF_NOT_FOUND) return parseError(kName);
        } else if (rc != KELMMXF_NOT_FOUND) {
            // The lens-set search returned an error other than NOT_FOUND, and that code is passed
            // back unchanged.
            return rc;
        }
        // The next entry begins after this entry's 3-byte head and its value. An entry of length
        // 10 at s = 0 puts the next one at s = 13.
        s += length + 3;
    }
    return KELMMXF_NOT_FOUND;
}

// Works on a content package already in memory. The bytes before picture_item_offset are taken as
// the system item and searched for the block, so package->data has to point at the package's first
// byte.
int32_t kelmmxf_get_cp_dyn_metadata(kelmmxf_file_t* file, const kelmmxf_media_buffer* package, uint8_t* block256) {
    static const char* const kName = "kelmmxf_get_cp_dyn_metadata";
    if (file == nullptr || package == nullptr || block256 == nullptr) return nullArgument(kName);
    if (package->data == nullptr) {
        kelmmxf_log(0, "%s: buffer must be host-accessible", kName);
        return KELMMXF_INVALID_DATA;
    }
    if (file->picture_item_offset == 0) return KELMMXF_NOT_FOUND;  // no system item before the picture
    const kelmmxf_data_range range{package->data, file->picture_item_offset};
    return kelmmxf_dyn_metadata(file, &range, block256);
}

// Reads only the system item of frame into the scratch buffer and takes the block from it. Both
// the read's start and its length are aligned by callbacks.min_io, so the package begins r bytes
// into the scratch buffer. For example, if alignment moves the start back by 1808 bytes, the
// system item is at scratch.data + 1808, and 1808 + picture_item_offset bytes are asked for before
// rounding. kelmmxf_get_cp_offset sets up the layout and the frame's index entry.
int32_t kelmmxf_get_frame_dyn_metadata(kelmmxf_file_t* file, uint64_t frame, uint8_t* block256) {
    static const char* const kName = "kelmmxf_get_frame_dyn_metadata";
    if (file == nullptr || block256 == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = file;
    if (h->scratch.data == nullptr) {
        kelmmxf_log(0, "%s: scratch buffer not initialized", kName);
        return KELMMXF_NOT_INITIALIZED;
    }
    uint64_t package = 0;
    int32_t rc = kelmmxf_get_cp_offset(h, frame, &package);
    if (rc != KELMMXF_SUCCESS) return rc;
    // The system item ends where the picture item starts; without one there is no block.
    if (h->picture_item_offset == 0) return KELMMXF_NOT_FOUND;
    uint64_t start = package;
    uint32_t r = 0;
    kelmmxf_align_offset64(&start, h->callbacks.min_io, &r);
    uint64_t length = static_cast<uint64_t>(r) + h->picture_item_offset;
    kelmmxf_align_size64(&length, h->callbacks.min_io, 0);
    // The rounded read must fit in the scratch buffer. If it does not, nothing is read and the
    // result is KELMMXF_INTERNAL_ERROR.
    if (length > h->scratch_size) {
        kelmmxf_log(0, "%s:%d error: read size %lu > buffer size %lu", kName, __LINE__, static_cast<unsigned long>(length),
                    static_cast<unsigned long>(h->scratch_size));
        return KELMMXF_INTERNAL_ERROR;
    }
    const int64_t got = kelmmxf_file_read(h, &h->scratch, 0, static_cast<int64_t>(start), length);
    // Rounding up can ask for bytes past the end of the file, so a short read is accepted as long
    // as it covers the whole system item.
    if (got < 0 || static_cast<uint64_t>(got) < static_cast<uint64_t>(r) + h->picture_item_offset) {
        kelmmxf_log(0, "error during read (%d/%s)", static_cast<int>(got), kelmmxf_error_text(KELMMXF_READ_FAILED));
        return KELMMXF_READ_FAILED;
    }
    const kelmmxf_data_range range{h->scratch.data + r, h->picture_item_offset};
    // With frame checks on, the continuity count and the UMID must match this frame before the
    // block is read out. A mismatch returns that check's code.
    if (h->open_flags & KELMMXF_OPEN_FRAME_CHECKS) {
        const kelmmxf_window w{range.start, range.length};
        rc = kelmmxf_check_smp_cont_count(h, frame, &w);
        if (rc == KELMMXF_SUCCESS) rc = kelmmxf_check_pms_umid(h, frame, &w);
        if (rc != KELMMXF_SUCCESS) return rc;
    }
    return kelmmxf_dyn_metadata(h, &range, block256);
}

// Builds the header for one frame. It starts from the clip's 4096-byte header, overlays the
// frame's dynamic block, then writes the frame's count and timecode. Each failure returns at once,
// so header4096 may already hold the clip header without the frame's values. A frame with no block
// returns KELMMXF_NOT_FOUND.
int32_t kelmmxf_get_frame_kelm_metadata(kelmmxf_file_t* file, uint64_t frame, uint8_t* header4096) {
    static const char* const kName = "kelmmxf_get_frame_kelm_metadata";
    if (file == nullptr || header4096 == nullptr) return nullArgument(kName);
    int32_t rc = kelmmxf_get_clip_kelm_4k_header(file, header4096);
    if (rc != KELMMXF_SUCCESS) return rc;
    uint8_t block[KELMMXF_DYNAMIC_BLOCK_SIZE];
    rc = kelmmxf_get_frame_dyn_metadata(file, frame, block);
    if (rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_overlay_dynamic_metadata(header4096, block);
    // The count is start_timecode plus frame, kept to its low 32 bits. For example, start 86400
    // and frame 10 give 86410.
    const uint32_t count = static_cast<uint32_t>(file->start_timecode + frame);
    le32(header4096 + 428, count);
    // The frame rate and the drop flag (the top bit of the 32-bit value at 432) are read from the
    // header as built so far. They drive the BCD conversion of the count, which is stored at 424.
    const uint32_t fps = readLe32(header4096 + 420);
    const int drop = (readLe32(header4096 + 432) >> 31) != 0;
    le32(header4096 + 424, kelmmxf_frames_to_bcd_timecode(fps, drop, count));
    return KELMMXF_SUCCESS;
}

// Finds one RDD 18 set in a content package's data item, points *value at the set's value and
// returns that value's length. type picks the set: 20 is the camera unit, 21 the lens unit and 22
// the user defined acquisition set. With data_item_count 0, types 17 to 19 pass the first check
// but are then refused as not implemented. With a count of 2 or more, the first check passes and
// only the 20 to 22 test applies.
int32_t kelmmxf_dynmeta_ref_from_cp(kelmmxf_file_t* file, const kelmmxf_cp_record* record, uint32_t type,
                                    const uint8_t** value) {
    static const char* const kName = "kelmmxf_dynmeta_ref_from_cp";
    if (file == nullptr || record == nullptr || value == nullptr) return nullArgument(kName);
    const uint32_t dmds = file->data_item_count;
    if ((dmds == 1 && (type < 20 || type > 22)) || (dmds == 0 && (type < 17 || type > 19))) {
        kelmmxf_log(0, "%s: dmds %u and type %u do not match", kName, dmds, type);
        return KELMMXF_BAD_PARAM;
    }
    if (dmds == 0) {
        kelmmxf_log(0, "%s: not yet implemented for dmds %u", kName, dmds);
        return KELMMXF_BAD_PARAM;
    }
    if (record->data.data == nullptr) {
        kelmmxf_log(0, "%s: media buffer needs to be mapped!", kName);
        return KELMMXF_INVALID_DATA;
    }
    if (type < 20 || type > 22) {
        kelmmxf_log(0, "%s: invalid type %u", kName, type);
        return KELMMXF_BAD_PARAM;
    }
    // The data item's value follows its key and a 4-byte BER length.
    if (record->data_item_size < 20) return KELMMXF_INVALID_DATA;
    // data_item_size covers the whole item including its key and length, so taking 20 away leaves
    // the value's size. record->data.data is read as the data item's first byte.
    const kelmmxf_data_range range{record->data.data + 20, static_cast<uint64_t>(record->data_item_size) - 20};
    const kelmmxf_ul_entry* const keys[3] = {KELMMXF_UL_RDD_18_CAMERA_UNIT_METADATA_SET,
                                             KELMMXF_UL_RDD_18_LENS_UNIT_METADATA_SET,
                                             KELMMXF_UL_USER_DEFINED_ACQUISITION_METADATA_SET};
    kelmmxf_data_range found{};
    uint8_t ber = 0;
    // type - 20 can only be 0, 1 or 2 here, because every other type was rejected above.
    int32_t rc = kelmmxf_find_section_with_len(file, &found, &ber, &range, keys[type - 20]);
    // A set that runs past the data item, or whose length cannot be returned as a non-negative
    // int32, is treated as invalid data.
    if (rc == KELMMXF_SUCCESS &&
        (found.length > INT32_MAX || static_cast<uint64_t>(found.start - range.start) + found.length > range.length))
        rc = KELMMXF_INVALID_DATA;
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(2, "%s: no item of type %u found", kName, type);
        return rc;
    }
    *value = found.start;
    return static_cast<int32_t>(found.length);
}
