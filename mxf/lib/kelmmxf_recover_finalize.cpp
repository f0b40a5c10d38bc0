// Finalising a recovered clip: the read handle takes the write state the clip writer's
// finalisation needs, and the header partition read from the file is patched in memory.
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_read_internal.h"
#include "mxf/lib/kelmmxf_recover.h"
#include "mxf/lib/kelmmxf_writer.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace kelmmxf_detail;

namespace {

// Writes v big-endian into the eight bytes at p, most significant first: 0x0102030405060708
// becomes 01 02 03 04 05 06 07 08. The partition pack fields patched below are laid out this way.
void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}
// Writes the four bytes of v big-endian, as put64 does.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The value of the entry's item in a set (2-byte tags and lengths, through the primer pack).
int32_t itemOf(kelmmxf_file_t* h, uint8_t* set, uint64_t length, const kelmmxf_ul_entry* entry, uint8_t** value,
               uint64_t* valueLength) {
    // The set's value is searched through the handle's primer pack with 2-byte local tags and
    // lengths; width is passed by address, so the lookup may change it.
    const kelmmxf_data_range range{set, length};
    kelmmxf_data_range v{};
    uint8_t width = 2;
    const int32_t rc = kelmmxf_find_local_tag_via_key(h, &v, &range, entry, &width, 1);
    if (rc != KELMMXF_SUCCESS) return rc;
    *value = const_cast<uint8_t*>(v.start);
    *valueLength = v.length;
    return KELMMXF_SUCCESS;
}

// The next set of the entry's key from `from` on; its value lies inside the window.
int32_t nextSet(kelmmxf_file_t* h, uint8_t* window, uint64_t length, uint64_t from, const kelmmxf_ul_entry* entry,
                uint64_t* setStart, uint64_t* valueStart, uint64_t* valueLength) {
    static const char* const kName = "kelmmxf_update_header";
    {
        // A start at or past the window's end reports not found; that is how the loops in
        // setDurations end.
        if (from >= length) return KELMMXF_NOT_FOUND;
        const kelmmxf_data_range range{window + from, length - from};
        kelmmxf_data_range value{};
        uint8_t ber = 0;
        const int32_t rc = kelmmxf_find_section_with_len(h, &value, &ber, &range, entry);
        if (rc != KELMMXF_SUCCESS) return rc;
        // The offset of the set's value inside the window, not inside the searched sub-range.
        const uint64_t at = static_cast<uint64_t>(value.start - window);
        // Rejects a set whose value would run past the window, so the item lookup and the patching
        // never leave the buffer.
        if (value.length > length - at) {
            // A set running past the window: searching on from the same place would never end.
            kelmmxf_log(0, "%s@%s:%d: length error: %u > %u", kName, "kelmmxf_shrink_buffer_start_int", __LINE__,
                        static_cast<unsigned>(value.length), static_cast<unsigned>(length - at));
            return KELMMXF_INVALID_DATA;
        }
        *setStart = at - ber - 16;
        *valueStart = at;
        *valueLength = value.length;
        return KELMMXF_SUCCESS;
    }
}

// The structural component sets: the source clip (0x11) and timecode component (0x14) keys.
const kelmmxf_ul_entry kComponentSets = {
    {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x10, 0x00},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0xFF},
    {0x00, 0x00}, -1, 0x8, "Structural Component", nullptr};

// Writes `frames` into the 8-byte Duration item of every set matching `entry`, searching the whole
// window from its start.
int32_t setDurations(kelmmxf_file_t* h, uint8_t* window, uint64_t length, const kelmmxf_ul_entry* entry,
                     uint64_t frames) {
    uint64_t from = 0;
    for (;;) {
        uint64_t setStart = 0;
        uint64_t at = 0;
        uint64_t valueLength = 0;
        int32_t rc = nextSet(h, window, length, from, entry, &setStart, &at, &valueLength);
        // A window without any matching set succeeds without changes.
        if (rc == KELMMXF_NOT_FOUND) return KELMMXF_SUCCESS;  // no further set
        if (rc != KELMMXF_SUCCESS) return rc;
        uint8_t* value = nullptr;
        uint64_t n = 0;
        rc = itemOf(h, window + at, valueLength, KELMMXF_UL_STRUCTURAL_COMPONENT_DURATION, &value, &n);
        // A matching set without a Duration item ends the whole pass with the lookup's code; sets
        // patched before it keep the new value.
        if (rc != KELMMXF_SUCCESS) return rc;
        // A Duration item of any other length is left as it is.
        if (n == 8) put64(value, frames);
        // The next search starts past this set's value. Each value lies at least 17 bytes past the
        // previous start, so the loop always moves forward.
        from = at + valueLength;
    }
}

}  // namespace

int64_t kelmmxf_update_header(kelmmxf_file_t* handle, uint8_t* window, uint64_t length, uint8_t kind) {
    static const char* const kName = "kelmmxf_update_header";
    // Both pointers are checked before the window's key and length are read.
    if (handle == nullptr || window == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    const kelmmxf_write_state& w = h->write;
    // 1-2: the pack, closed and complete.
    uint8_t ber = 0;
    uint64_t packLength = 0;
    // The key must be a partition pack with a 4-byte BER length, so its value starts at byte 20.
    // It must also hold the 88 bytes of fixed pack fields, so the offsets below stay inside the
    // pack.
    if (length < 16 || kelmmxf_check_key(window, KELMMXF_UL_PARTITION_PACK_GENERIC) != KELMMXF_SUCCESS ||
        klvAt(window, length, &ber, &packLength) != KELMMXF_SUCCESS || ber != 4 || packLength < 88) {
        kelmmxf_log(0, "%s: no partition header in buffer!", kName);
        return KELMMXF_INVALID_DATA;
    }
    // Byte 13 of the partition pack key takes the partition kind. Byte 14 is set to 4, which marks
    // the partition closed and complete.
    window[13] = kind;
    window[14] = 4;
    // In the MXF pack layout that starts at byte 20, offset 28 is ThisPartition, 36
    // PreviousPartition, 44 FooterPartition, 60 IndexByteCount and 68 IndexSID. A footer names
    // itself at write_position, both as this partition and as the footer.
    if (kind == 4) {
        // The index byte count and SID are written only when the footer carries index segments;
        // otherwise the pack's values stay as they were read.
        if (w.footer_index_bytes != 0) {
            put64(window + 60, w.footer_index_bytes);
            put32(window + 68, h->index_sid);
        }
        put64(window + 28, static_cast<uint64_t>(w.write_position));
        // PreviousPartition is left unchanged when no body partition was recorded.
        if (w.body_partitions != nullptr && w.body_partition_count != 0)
            put64(window + 36, w.body_partitions[w.body_partition_count - 1]);
        put64(window + 44, static_cast<uint64_t>(w.write_position));
    } else {
        // The header points to the footer offset the writer recorded when it wrote the footer.
        put64(window + 44, w.footer_partition_offset);
    }
    // 3: modification dates, each found after the one before.
    struct Stamp {
        const kelmmxf_ul_entry* set;
        const kelmmxf_ul_entry* item;
    };
    // Each search starts past the previous set's value, so these sets must appear in this order. A
    // missing set or date item returns its code part way: the pack fields and the dates found
    // before it are already patched.
    const Stamp stamps[] = {
        {KELMMXF_UL_PREFACE_SET, KELMMXF_UL_LAST_MODIFIED_DATE},
        {KELMMXF_UL_IDENTIFICATION_SET, KELMMXF_UL_MODIFICATION_DATE},
        {KELMMXF_UL_STRUCTURAL_METADATA_SET_MATERIAL_PACKAGE, KELMMXF_UL_PACKAGE_MODIFIED_DATE},
        {KELMMXF_UL_STRUCTURAL_METADATA_SOURCE_PACKAGE_DESCRIPTOR, KELMMXF_UL_PACKAGE_MODIFIED_DATE},
    };
    uint64_t from = 0;
    for (const Stamp& s : stamps) {
        uint64_t setStart = 0;
        uint64_t at = 0;
        uint64_t valueLength = 0;
        int32_t rc = nextSet(h, window, length, from, s.set, &setStart, &at, &valueLength);
        if (rc != KELMMXF_SUCCESS) return rc;
        uint8_t* value = nullptr;
        uint64_t n = 0;
        rc = itemOf(h, window + at, valueLength, s.item, &value, &n);
        if (rc != KELMMXF_SUCCESS) return rc;
        // The write state's 8-byte time stamp replaces only an 8-byte date value.
        if (n == 8) std::memcpy(value, w.modification_time, 8);
        from = at + valueLength;
    }
    // 4: durations of the structural components and sequences.
    int32_t rc = setDurations(h, window, length, &kComponentSets, h->duration);
    if (rc == KELMMXF_SUCCESS) rc = setDurations(h, window, length, KELMMXF_UL_STRUCTURAL_METADATA_SEQUENCE, h->duration);
    if (rc != KELMMXF_SUCCESS) return rc;
    // A footer's length to write is its pack plus the header metadata behind it. With a 4-byte BER
    // length, an 88-byte pack and a header_byte_count of 1000, that is 16 + 4 + 88 + 1000 = 1108.
    // A header keeps its whole length.
    if (kind == 4) return static_cast<int64_t>(16 + ber + packLength + h->header_byte_count);
    return static_cast<int64_t>(length);
}

int32_t kelmmxf_recover_write_header(kelmmxf_file_t* handle, int64_t* size) {
    static const char* const kName = "kelmmxf_recover_write_header";
    if (handle == nullptr) return nullArgument(kName);
    kelmmxf_write_state& w = handle->write;
    // The buffer is the header partition takeWriteState read from the file, from run_in up to the
    // first body partition.
    const int64_t length = kelmmxf_update_header(handle, w.header_buffer.data, w.header_buffer_size, 2);
    // On failure final_size is cleared and the negative code is passed back as the return value.
    if (length < 0) {
        w.final_size = 0;
        return static_cast<int32_t>(length);
    }
    // The busy and release flags are set before the write is handed over and are cleared again
    // when it is refused.
    w.flags |= KELMMXF_WRITE_HEADER_BUSY | KELMMXF_WRITE_RELEASE_HEADER;
    // The patched header goes back to run_in, the file offset it was read from, so the bytes
    // before it are not touched.
    const int32_t rc = kelmmxf_write_chunk(handle, &w.header_buffer, 0, handle->run_in, static_cast<uint64_t>(length),
                                           &w.header_buffer);
    if (rc != KELMMXF_SUCCESS) {
        w.flags &= ~(KELMMXF_WRITE_HEADER_BUSY | KELMMXF_WRITE_RELEASE_HEADER);
        w.final_size = 0;
        return rc;
    }
    if (size != nullptr) *size = w.final_size;
    return KELMMXF_SUCCESS;
}

namespace {

// The write state a recovered read handle needs for the footer and the header rewrite.
int32_t takeWriteState(kelmmxf_file_t* h, const char* name) {
    kelmmxf_write_state& w = h->write;
    // A clip still waiting for recovery has no trusted frame count to close the file with.
    if (h->state_flags & KELMMXF_STATE_RECOVERY_NEEDED) {
        kelmmxf_log(0, "%s: clip needs a recovery first", name);
        return KELMMXF_INVALID_DATA;
    }
    if (h->callbacks.write == nullptr || h->callbacks.uuid == nullptr) {
        kelmmxf_log(0, "%s: write and uuid callbacks are needed", name);
        return KELMMXF_NOT_INITIALIZED;
    }
    // These are the marks a successful recovery leaves: collected partitions, a footer offset, a
    // nonzero duration, and a first body partition past run_in, so the header length is positive.
    if (h->partition_offsets == nullptr || h->partition_count == 0 || h->footer_partition_offset == 0 ||
        h->duration == 0 || h->partition_offsets[0] <= h->run_in) {
        kelmmxf_log(0, "%s: clip was not recovered", name);
        return KELMMXF_INVALID_DATA;
    }
    if (h->state_flags & KELMMXF_STATE_PURE_LINEAR_WRITE) return KELMMXF_NOT_SUPPORTED;
    // The header partition as it is in the file, up to the first body partition.
    const uint64_t headerLength = h->partition_offsets[0] - h->run_in;
    // The header read is capped at 64 scratch buffers and, when the size is known, at the file
    // size.
    if (headerLength > h->scratch_size * 64ull || (h->file_size != 0 && headerLength > h->file_size)) return KELMMXF_INVALID_DATA;
    const int32_t got = kelmmxf_media_alloc(h, &w.header_buffer, static_cast<uint32_t>(headerLength));
    // An allocation smaller than requested is released and counted as a failure.
    if (got < 0 || static_cast<uint64_t>(got) < headerLength || w.header_buffer.data == nullptr) {
        if (w.header_buffer.data != nullptr) kelmmxf_media_release(h, &w.header_buffer);
        return KELMMXF_ALLOC_FAILED;
    }
    w.header_buffer_size = static_cast<uint32_t>(headerLength);
    const int64_t read = kelmmxf_file_read(h, &w.header_buffer, 0, static_cast<int64_t>(h->run_in), headerLength);
    if (read != static_cast<int64_t>(headerLength)) {
        kelmmxf_media_release(h, &w.header_buffer);
        return KELMMXF_READ_FAILED;
    }
    // Partitions, SIDs and the segments for the footer's index.
    w.body_partitions =
        static_cast<uint64_t*>(std::calloc(static_cast<uint64_t>(h->partition_count) + 1, sizeof(uint64_t)));
    if (w.body_partitions == nullptr) return KELMMXF_ALLOC_FAILED;
    for (uint32_t i = 0; i < h->partition_count; ++i) w.body_partitions[i] = h->partition_offsets[i];
    w.body_partition_count = h->partition_count;
    // When the clip has an essence SID, every collected partition counts as one that carries
    // essence.
    w.body_sid_partitions = h->body_sid != 0 ? h->partition_count : 0;
    w.body_partition_capacity = h->partition_count + 1;  // and an index-only partition
    w.first_body_partition_offset = h->partition_offsets[0];
    // The footer's PreviousPartition chain continues from the last collected partition.
    w.previous_partition_offset = h->partition_offsets[h->partition_count - 1];
    w.index_mode = 2;
    // The collected index segments are copied only when the array is present and holds no more
    // bytes than the table's size. Mode 4 then tells flushLastSegment that the copy exists.
    if ((h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) && h->index_table != nullptr && h->index_bytes_copied != 0 &&
        h->index_bytes_copied <= h->index_table_size) {
        w.segment_buffer = static_cast<uint8_t*>(std::malloc(h->index_bytes_copied));
        if (w.segment_buffer == nullptr) return KELMMXF_ALLOC_FAILED;
        std::memcpy(w.segment_buffer, h->index_table, h->index_bytes_copied);
        w.segment_buffer_fill = static_cast<uint32_t>(h->index_bytes_copied);
        w.segment_buffer_size = w.segment_buffer_fill;
        w.index_mode = 4;
        // The segment made from the scanned entries gets an Instance UID of its own.
        if (h->its_length != 0 && h->index_bytes_copied >= h->its_length) {
            uint8_t* last = w.segment_buffer + h->index_bytes_copied - h->its_length;
            uint8_t ber = 0;
            uint64_t valueLength = 0;
            uint8_t* uid = nullptr;
            uint64_t n = 0;
            // The value of that segment starts after its 16-byte key and ber length bytes. A
            // segment that does not parse, or whose UID is not 16 bytes, keeps its UID.
            if (klvAt(last, h->its_length, &ber, &valueLength) == KELMMXF_SUCCESS) {
                const kelmmxf_data_range value{last + 16 + ber, valueLength};
                kelmmxf_data_range v{};
                uint8_t width = 2;
                if (kelmmxf_find_local_tag_via_key(h, &v, &value, KELMMXF_UL_INSTANCE_UID, &width, 0) == 0 && v.length == 16) {
                    uid = const_cast<uint8_t*>(v.start);
                    n = v.length;
                }
            }
            if (uid != nullptr && n == 16) h->callbacks.uuid(uid);
        }
    }
    // What the partition packs carry.
    kelmmxf_cp_description& cpd = w.cpd;
    cpd.kag = h->kag_size;
    cpd.picture_type = 0;
    if (h->picture_essence_type == KELMMXF_ESSENCE_KELMRAW) cpd.picture_type = KELMMXF_PICTURE_KELMRAW;
    if (h->picture_essence_type == KELMMXF_ESSENCE_MPEG) cpd.picture_type = KELMMXF_PICTURE_MPEG;
    if (h->picture_essence_type == KELMMXF_ESSENCE_PRORES) cpd.picture_type = KELMMXF_PICTURE_PRORES;
    cpd.sound_channel_count = h->sound_channel_count;
    cpd.picture_item_count = h->picture_item_count;
    cpd.data_item_count = h->data_item_count;
    cpd.edit_rate_numerator = h->edit_rate_numerator;
    cpd.edit_rate_denominator = h->edit_rate_denominator;
    w.container_count = 0;
    // At most two container labels are set, picture first, then sound.
    if (h->picture_container_label != nullptr) cpd.container_labels[w.container_count++] = h->picture_container_label;
    if (h->sound_container_label != nullptr) cpd.container_labels[w.container_count++] = h->sound_container_label;
    w.body_kag = h->body_kag;
    // Writing resumes where the last complete frame ends, the old footer offset. The write state's
    // footer offset is cleared so that the footer written next sets it.
    w.write_position = static_cast<int64_t>(h->footer_partition_offset);
    w.footer_partition_offset = 0;
    w.duration = h->duration;
    w.frame_count = h->duration;
    w.flags |= KELMMXF_WRITE_CLIP_STARTED | KELMMXF_WRITE_TEMPLATE_RELEASED | KELMMXF_WRITE_RECOVERED;
    // Set last: once it is set, later calls of kelmmxf_recover_finalize_clip skip this
    // preparation.
    h->state_flags |= KELMMXF_STATE_WRITE_HANDLE;
    return KELMMXF_SUCCESS;
}

uint64_t alignUp(uint64_t size, uint32_t alignment, uint32_t gap) {
    // The helper adjusts a copy of the size and returns that copy.
    kelmmxf_align_size64(&size, alignment, gap);
    return size;
}

// The last partition's segment (made from the scanned entries) has no place in the file: like
// the clip writer at its end, an index-only body partition after the last frame holds it.
int32_t flushLastSegment(kelmmxf_file_t* h, const char* name) {
    kelmmxf_write_state& w = h->write;
    // There is nothing to flush without copied segments, without a scanned segment, or with only
    // one partition.
    if (w.index_mode != 4 || h->its_length == 0 || w.segment_buffer_fill < h->its_length || h->partition_count < 2)
        return KELMMXF_SUCCESS;
    const uint32_t kag = h->kag_size > 1 ? h->kag_size : 1;
    const uint64_t pack = kelmmxf_partition_pack_size(h);
    // The pack is padded to the KAG, then pack and segment together are padded again. With a KAG
    // of 1 the partition is just the pack followed by the segment.
    const uint64_t opening = kag > 1 ? alignUp(pack, kag, 20) : pack;
    const uint64_t total = kag > 1 ? alignUp(opening + h->its_length, kag, 20) : opening + h->its_length;
    if (total > h->scratch_size) {
        kelmmxf_log(0, "%s: index table size %u too large for buffer", name, static_cast<unsigned>(total));
        return KELMMXF_INVALID_DATA;
    }
    const uint64_t position = static_cast<uint64_t>(w.write_position);
    kelmmxf_wbuffer b{h->scratch_data, total};
    // The index byte count passed is everything after the opening, trailing fill included.
    const int64_t written = kelmmxf_write_partition_header(h, &b, 3, position, 0, total - opening);
    if (written < 0) return static_cast<int32_t>(written);
    if (opening > pack) kelmmxf_write_fill(h->scratch_data + pack, opening - pack);
    // The segment copied is the last its_length bytes of the segment buffer, the one with the new
    // Instance UID.
    std::memcpy(h->scratch_data + opening, w.segment_buffer + w.segment_buffer_fill - h->its_length, h->its_length);
    if (total > opening + h->its_length)
        kelmmxf_write_fill(h->scratch_data + opening + h->its_length, total - opening - h->its_length);
    // The file is grown first, and the size it reports is checked, so the partition is written
    // only where the file reaches.
    if (kelmmxf_resize_clip(h, static_cast<int64_t>(position + total)) != KELMMXF_SUCCESS ||
        h->file_size < position + total) {
        kelmmxf_log(0, "%s: next body header does not fit in file", name);
        return KELMMXF_NO_SPACE;
    }
    // The scratch busy flag is set before the write and cleared again when the write is refused.
    w.flags |= KELMMXF_WRITE_SCRATCH_BUSY;
    const int32_t rc = kelmmxf_write_chunk(h, &h->scratch, 0, position, total, &h->scratch);
    if (rc != KELMMXF_SUCCESS) {
        w.flags &= ~KELMMXF_WRITE_SCRATCH_BUSY;
        return rc;
    }
    // The footer written by kelmmxf_finalize_clip then follows the index-only partition.
    w.write_position += static_cast<int64_t>(total);
    return KELMMXF_SUCCESS;
}

}  // namespace

int32_t kelmmxf_recover_finalize_clip(kelmmxf_file_t* handle, int64_t* size) {
    static const char* const kName = "kelmmxf_recover_finalize_clip";
    if (handle == nullptr) return nullArgument(kName);
    // Only the first call converts the read handle. Calls repeated after -16 already find a write
    // handle and go straight on.
    if (!(handle->state_flags & KELMMXF_STATE_WRITE_HANDLE)) {
        int32_t rc = takeWriteState(handle, kName);
        if (rc != KELMMXF_SUCCESS) return rc;
        // Partitions written from now on are closed and complete.
        handle->state_flags |= KELMMXF_STATE_FINALIZING;
        rc = flushLastSegment(handle, kName);
        if (rc != KELMMXF_SUCCESS) return rc;
    } else if (!(handle->write.flags & KELMMXF_WRITE_RECOVERED)) {
        kelmmxf_log(0, "%s: file is no recovered read file", kName);
        return KELMMXF_WRONG_MODE;
    }
    // The clip writer's finalisation writes the footer, trims the file and rewrites the header
    // through kelmmxf_recover_write_header.
    return kelmmxf_finalize_clip(handle, size);
}
