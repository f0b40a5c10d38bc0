// Writing a clip: partitions, the header partition, index segments, the random index pack,
// the clip start, frames, writes and finalisation.
#include "mxf/lib/kelmmxf_writer.h"

#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_limits.h"
#include "mxf/lib/kelmmxf_maker_write.h"
#include "mxf/lib/kelmmxf_read.h"
#include "mxf/lib/kelmmxf_read_internal.h"
#include "mxf/lib/kelmmxf_recover.h"

#include "platform/byte_order.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The 16-byte key copied to the start of every partition pack; writePartitionPack then overwrites
// its bytes 13 and 14 with the partition kind and the status it chooses.
constexpr uint8_t kPartitionKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                       0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x00, 0x00};
// Key copied to the start of the random index pack by kelmmxf_write_random_index_pack, ahead of
// its 4-byte BER length.
constexpr uint8_t kRipKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                 0x0D, 0x01, 0x02, 0x01, 0x01, 0x11, 0x01, 0x00};
// Copied unchanged into every partition pack at byte 84, after the SID fields and before the label
// batch.
constexpr uint8_t kOperationalPattern1a[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                               0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00};
// Written as the first label of a partition pack only when labelCount reports one label more than
// the container labels it counts.
constexpr uint8_t kMultipleMappings[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03,
                                           0x0D, 0x01, 0x03, 0x01, 0x02, 0x7F, 0x01, 0x00};
// Stride of one record in w.history; kelmmxf_write_header reads a little-endian payload offset at
// byte 16 and a payload length at byte 20 of each record.
constexpr uint32_t kHistoryRecord = 52;

using kelmmxf_detail::nullArgument;

// Set by kelmmxf_finalize_clip on its first call; from then on every partition pack gets status 4,
// a body pack gets BodySID 0, and BodyOffset is no longer computed.
bool finalizing(const kelmmxf_file_t* h) { return (h->state_flags & KELMMXF_STATE_FINALIZING) != 0; }

// Value-returning wrapper around kelmmxf_align_size64; callers pass 20 as the gap where the
// difference will be covered by a fill item and 0 where plain rounding is wanted.
uint64_t alignUp(uint64_t size, uint32_t alignment, uint32_t gap) {
    kelmmxf_align_size64(&size, alignment, gap);
    return size;
}

// Consumes n bytes of a write buffer without checking free space, so every caller compares n with
// buffer->free before calling it.
void advance(kelmmxf_wbuffer* buffer, uint64_t n) {
    buffer->pointer += n;
    buffer->free -= n;
}

// Pads the running size up to the alignment with a fill item of at least 20 bytes.
int32_t pad(const char* name, int number, kelmmxf_wbuffer* buffer, uint64_t& size, uint32_t alignment) {
    // The target keeps the gap either zero or large enough for the 20-byte fill header that
    // kelmmxf_write_fill demands; for example a running size of 120 with alignment 512 gives a
    // target of 512 and a 392-byte fill.
    const uint64_t target = alignUp(size, alignment, 20);
    const uint64_t gap = target - size;
    if (gap == 0) return KELMMXF_SUCCESS;
    if (gap > buffer->free) return kelmmxf_write_length_error(name, number, gap, buffer->free);
    kelmmxf_write_fill(buffer->pointer, gap);
    advance(buffer, gap);
    // The caller's running count now includes the fill, so later byte counts and alignments are
    // measured from the padded end.
    size = target;
    return KELMMXF_SUCCESS;
}

// Counts the labels a partition pack carries: up to four container labels, plus one extra when
// there is more than one or the multiple-mappings state flag is set. For example 1 container gives
// 1, 3 give 4, and 6 give 5.
uint32_t labelCount(const kelmmxf_file_t* h) {
    const kelmmxf_write_state& w = h->write;
    const uint32_t labels = std::min<uint32_t>(w.container_count, 4);
    const bool multiple = labels > 1 || (h->state_flags & KELMMXF_STATE_MULTIPLE_MAPPINGS_LABEL) != 0;
    return labels + (multiple ? 1 : 0);
}

// Gathers the per-frame layout fields that kelmmxf_index_segment_size uses to size a segment for a
// number of entries.
kelmmxf_index_description indexDescription(const kelmmxf_file_t* h) {
    const kelmmxf_cp_description& cpd = h->write.cpd;
    return {cpd.sound_channel_count, cpd.picture_item_count, cpd.data_item_count, cpd.cp_flags};
}

// The partition pack of a body partition with the fill up to the body KAG.
uint32_t bodyPackSize(const kelmmxf_file_t* h) {
    // The bare pack size from kelmmxf_partition_pack_size, which depends on the label count.
    const uint32_t pack = kelmmxf_partition_pack_size(h);
    // With a body KAG above 1 the fill that follows the pack is counted too, so the result is the
    // space a body pack really takes before the next item.
    return h->write.body_kag > 1 ? static_cast<uint32_t>(alignUp(pack, h->write.body_kag, 20)) : pack;
}

// Frames covered by one body partition, derived from the edit rate and partition_duration; a zero
// duration is treated as 1. Used both for index segment length and for growing the file ahead of
// the write position.
uint32_t framesPerPartition(const kelmmxf_file_t* h) {
    const kelmmxf_edit_rate rate{h->write.cpd.edit_rate_numerator, h->write.cpd.edit_rate_denominator};
    const uint32_t duration = h->write.partition_duration == 0 ? 1 : h->write.partition_duration;
    return kelmmxf_segment_span(&rate, duration);
}

// Converts the current wall-clock seconds into the 8-byte timestamp form used for the creation and
// modification times.
void nowTimestamp(uint8_t* out) { kelmmxf_unixtime_to_timestamp(out, static_cast<int64_t>(std::time(nullptr))); }

// Identity test by address, so only the handle's own header, footer and scratch buffers match in
// kelmmxf_notify_write_done.
bool sameBuffer(const kelmmxf_media_buffer* a, const kelmmxf_media_buffer& b) { return a == &b; }

}  // namespace

// Frees the write-state tables, skipping any that point into the handle's pool slot. Every pointer
// is nulled afterwards, so a second call finds nothing left to free.
void kelmmxf_write_state_release(kelmmxf_file_t* handle) {
    if (handle == nullptr) return;
    kelmmxf_write_state& w = handle->write;
    // In static mode these are areas of the handle's pool slot, not the heap's.
    if (w.body_partitions != handle->partition_offsets) std::free(w.body_partitions);
    w.body_partitions = nullptr;
    if (w.segment_buffer != handle->index_table) std::free(w.segment_buffer);
    w.segment_buffer = nullptr;
    if (w.index_entries != handle->index_entries) std::free(w.index_entries);
    w.index_entries = nullptr;
    std::free(w.history);
    w.history = nullptr;
    // The footer is released only when it still holds data or an address;
    // kelmmxf_notify_write_done and the failure paths of finalisation may already have released
    // it.
    if (w.footer.data != nullptr || w.footer.address_valid != 0) kelmmxf_media_release(handle, &w.footer);
}

// Writes a fill item of exactly gap bytes: a 20-byte header whose length field, in a 4-byte BER
// width, covers gap minus 20, then that many zero bytes. For example a gap of 392 gives a 20-byte
// header and 372 zeros.
int32_t kelmmxf_write_fill(uint8_t* destination, uint64_t gap) {
    if (destination == nullptr) return nullArgument("kelmmxf_write_fill");
    if (gap == 0) return KELMMXF_SUCCESS;
    // A nonzero gap below 20 cannot hold the fill header, so it is an error rather than a short
    // fill.
    if (gap < 20) return KELMMXF_INTERNAL_ERROR;
    uint8_t width = 4;
    // A zero return from the header writer means the length did not fit the requested width.
    if (kelmmxf_write_filler_header(destination, gap - 20, &width) == 0) return KELMMXF_OUT_OF_RANGE;
    std::memset(destination + 20, 0, gap - 20);
    return KELMMXF_SUCCESS;
}

// 108 fixed bytes plus 16 per label from labelCount; one container label gives 124 bytes, and four
// labels plus the extra label give 188.
uint32_t kelmmxf_partition_pack_size(const kelmmxf_file_t* handle) { return 108 + 16 * labelCount(handle); }

namespace {
// The partition pack; a body partition pack is registered (BodyOffset, overhead, partition
// table) only when `registerBody` is set, so that a placeholder pack leaves the table alone.
int64_t writePartitionPack(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, uint8_t kind, uint64_t this_partition,
                           uint64_t header_byte_count, uint64_t index_byte_count, bool registerBody);
}  // namespace

// Public form that always registers a body partition (kind 3) in the partition table and the
// overhead; kelmmxf_write_header uses the private form with registration off for its placeholder
// pack and then calls this form for the final one.
int64_t kelmmxf_write_partition_header(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, uint8_t kind,
                                       uint64_t this_partition, uint64_t header_byte_count,
                                       uint64_t index_byte_count) {
    return writePartitionPack(handle, buffer, kind, this_partition, header_byte_count, index_byte_count, true);
}

namespace {
int64_t writePartitionPack(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, uint8_t kind, uint64_t this_partition,
                           uint64_t header_byte_count, uint64_t index_byte_count, bool registerBody) {
    static const char* const kName = "kelmmxf_write_partition_header";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    if (buffer == nullptr || buffer->pointer == nullptr) return nullArgument(kName);
    // A coarse floor on free space before the exact size check below; anything up to 145 free
    // bytes is rejected at once.
    if (buffer->free <= 145) {
        kelmmxf_log(0, "%s: not enough buffer space", kName);
        return KELMMXF_NO_SPACE;
    }
    // Kind 2 is what kelmmxf_start_clip passes for the header partition at offset 0, 3 is used for
    // body partitions and 4 for the footer.
    if (kind != 2 && kind != 3 && kind != 4) {
        kelmmxf_log(0, "%s: called with unknown type 0x%02x", kName, kind);
        return KELMMXF_BAD_PARAM;
    }
    kelmmxf_write_state& w = handle->write;
    const uint32_t size = kelmmxf_partition_pack_size(handle);
    if (size > buffer->free) return kelmmxf_write_length_error(kName, 1, size, buffer->free);
    // The footer offset is stored before the fields are filled, so the footer pack carries its own
    // offset at byte 44 and later packs and the random index pack reuse it.
    if (kind == 4) w.footer_partition_offset = this_partition;
    uint64_t bodyOffset = 0;
    uint32_t bodySid = 0;
    // A placeholder body pack only takes the SID; it neither advances the partition table nor the
    // overhead, and its BodyOffset stays 0 until the final pack is written.
    if (kind == 3 && !registerBody) {
        if (!finalizing(handle)) bodySid = handle->body_sid;
    } else if (kind == 3) {
        // The first registered body partition becomes the origin from which BodyOffset and the
        // index stream offsets are counted.
        if (w.first_body_partition_offset == 0) w.first_body_partition_offset = this_partition;
        // BodyOffset counts essence bytes only: the write position minus all partition overhead
        // minus the origin. For example an origin of 4096, overhead of 600 and write position of
        // 100000 give 95304; the first body partition always gets 0.
        if (!finalizing(handle) && w.body_partition_count != 0)
            bodyOffset = static_cast<uint64_t>(w.write_position) - w.body_overhead - w.first_body_partition_offset;
        if (!finalizing(handle)) bodySid = handle->body_sid;
        // In static mode the pool slot's fixed table is adopted on first use, with its capacity
        // taken from max_partition_count.
        if (w.body_partitions == nullptr && handle->static_slot != 0 && handle->partition_offsets != nullptr) {
            w.body_partitions = handle->partition_offsets;
            w.body_partition_capacity = handle->max_partition_count;
        }
        // The pool slot's table cannot be reallocated, so reaching its capacity ends body
        // partitioning with NO_SPACE.
        if (w.body_partition_count >= w.body_partition_capacity && w.body_partitions != nullptr &&
            w.body_partitions == handle->partition_offsets) {
            kelmmxf_log(0, "%s: no more than %lu body partitions", kName,
                        static_cast<unsigned long>(w.body_partition_capacity));
            return KELMMXF_NO_SPACE;
        }
        if (w.body_partition_count >= w.body_partition_capacity) {
            // A heap table starts at 64 entries and doubles (64, 128, 256 …); a nonzero
            // max_partition_count caps the growth.
            const uint32_t capacity = w.body_partition_capacity == 0 ? 64 : w.body_partition_capacity * 2;
            if (capacity > handle->max_partition_count && handle->max_partition_count != 0) {
                kelmmxf_log(0, "%s: no more than %lu body partitions", kName,
                            static_cast<unsigned long>(w.body_partition_capacity));
                return KELMMXF_NO_SPACE;
            }
            // On a failed realloc the old table, its capacity and the count stay valid.
            auto* table = static_cast<uint64_t*>(std::realloc(w.body_partitions, sizeof(uint64_t) * capacity));
            if (table == nullptr) return KELMMXF_ALLOC_FAILED;
            w.body_partitions = table;
            w.body_partition_capacity = capacity;
        }
        // The pack with its KAG fill and the partition's index bytes are overhead, which keeps
        // them out of every later BodyOffset and index stream offset.
        w.body_overhead += bodyPackSize(handle) + index_byte_count;
        // body_sid_partitions records how many leading table entries were written with a nonzero
        // BodySID; the random index pack gives the SID to exactly those entries.
        if (bodySid != 0) w.body_sid_partitions = w.body_partition_count + 1;
        w.body_partitions[w.body_partition_count++] = this_partition;
    }
    // Status chosen by case: 4 while finalising, 1 for the header, 3 for the footer, 1 for a body
    // partition of a streamed clip, otherwise 3 or 4 depending on pure linear writing.
    uint8_t status = 0;
    if (finalizing(handle)) {
        status = 4;
    } else if (kind == 2) {
        status = 1;
    } else if (kind == 4) {
        status = 3;
    } else if (handle->state_flags & KELMMXF_STATE_STREAM) {
        status = 1;
    } else {
        status = (handle->state_flags & KELMMXF_STATE_PURE_LINEAR_WRITE) ? 3 : 4;
    }
    uint8_t* p = buffer->pointer;
    std::memcpy(p, kPartitionKey, 16);
    p[13] = kind;
    p[14] = status;
    uint8_t width = 4;
    // The BER length covers the pack after its 16-byte key and 4-byte length, hence size minus 20.
    kelmmxf_write_ber_length(p + 16, size - 20, &width);
    platform::storeBE16(p + 20, 1);
    platform::storeBE16(p + 22, 3);
    // Body packs declare a KAG of 1 when the picture essence is flagged as not KLV-aligned; every
    // other pack carries the handle's KAG.
    const bool bodyKag1 = kind == 3 && (w.cpd.cp_flags & KELMMXF_CP_FLAG_ALIGN_PICTURE_ESSENCE_NOT_KLV) != 0;
    platform::storeBE32(p + 24, bodyKag1 ? 1 : handle->kag_size);
    platform::storeBE64(p + 28, this_partition);
    // The header pack has no predecessor; every other pack points at the last non-footer pack
    // written.
    platform::storeBE64(p + 36, kind == 2 ? 0 : w.previous_partition_offset);
    platform::storeBE64(p + 44, w.footer_partition_offset);
    platform::storeBE64(p + 52, header_byte_count);
    platform::storeBE64(p + 60, index_byte_count);
    // An index SID is stored only when the partition carries index bytes.
    platform::storeBE32(p + 68, index_byte_count != 0 ? handle->index_sid : 0);
    platform::storeBE64(p + 72, bodyOffset);
    platform::storeBE32(p + 80, bodySid);
    // The flag stays set once any pack has gone out without a BodySID.
    if (bodySid == 0) w.flags |= KELMMXF_WRITE_NO_SID_PACK;
    std::memcpy(p + 84, kOperationalPattern1a, 16);
    const uint32_t labels = labelCount(handle);
    platform::storeBE32(p + 100, labels);
    platform::storeBE32(p + 104, 16);
    uint8_t* out = p + 108;
    // The extra label is present exactly when labelCount exceeded the container labels, and it
    // precedes them, so the label count at byte 100 and the labels written always agree.
    if (labels > std::min<uint32_t>(w.container_count, 4)) {
        std::memcpy(out, kMultipleMappings, 16);
        out += 16;
    }
    for (uint32_t i = 0; i < std::min<uint32_t>(w.container_count, 4); ++i, out += 16) {
        const kelmmxf_ul_entry* label = w.cpd.container_labels[i];
        // A missing label entry is written as 16 zero bytes so the slot count still matches the
        // count at byte 100.
        if (label != nullptr) {
            std::memcpy(out, label->key, 16);
        } else {
            std::memset(out, 0, 16);
        }
    }
    advance(buffer, size);
    // The footer is never the previous partition of anything, so it leaves the chain unchanged.
    if (kind != 4) w.previous_partition_offset = this_partition;
    // Returns the bytes written, always kelmmxf_partition_pack_size for the handle.
    return size;
}

// Grows the clip for the partition at `position` and the frames that follow it, then hands the
// partition's `size` bytes in `buffer` to the host, marking the buffer busy until the write is
// done. The write position moves past the partition and its pending index entries are flushed.
int32_t writeBodyPartition(kelmmxf_file_t* handle, const char* kName, uint64_t position, uint64_t size,
                           kelmmxf_media_buffer* buffer, uint32_t busyFlag) {
    kelmmxf_write_state& w = handle->write;
    // Room for the partition plus (frames per partition + 5) estimated frames, aligned to the edit
    // unit. For example a position of 1000000, size 4096, 25 frames per partition and an estimate
    // of 200000 give 7004096 before alignment.
    uint64_t end = position + size + (uint64_t{framesPerPartition(handle)} + 5) * w.frame_size_estimate;
    kelmmxf_align_size64(&end, w.cpd.edit_unit_alignment, 0);
    if (const int32_t r = kelmmxf_resize_clip(handle, static_cast<int64_t>(end)); r != KELMMXF_SUCCESS) return r;
    // The resize callback may grant less than asked; only the partition itself must fit, and later
    // frames grow the file again.
    if (handle->file_size < position + size) {
        kelmmxf_log(0, "%s: next body header does not fit in file", kName);
        return KELMMXF_NO_SPACE;
    }
    // The busy flag is set before the hand-over, because the host may finish the write and call
    // kelmmxf_notify_write_done before kelmmxf_write_chunk returns; on failure it is cleared here.
    w.flags |= busyFlag;
    const int32_t written = kelmmxf_write_chunk(handle, buffer, 0, position, size, buffer);
    if (written != KELMMXF_SUCCESS) {
        w.flags &= ~busyFlag;
        return written;
    }
    w.write_position += static_cast<int64_t>(size);
    // The partition's index segment already holds the pending entries, so the next frame starts a
    // new segment.
    w.pending_entries = 0;
    return KELMMXF_SUCCESS;
}
}  // namespace

int64_t kelmmxf_write_index_segment(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer) {
    static const char* const kName = "kelmmxf_write_index_segment";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    if (buffer == nullptr || buffer->pointer == nullptr) return nullArgument(kName);
    kelmmxf_write_state& w = handle->write;
    uint8_t* start = buffer->pointer;
    kelmmxf_set_args args{};
    // The segment body comes from the generic structure writer with a random instance UID; its
    // entries and layout are filled in there.
    const int64_t n =
        kelmmxf_write_generic_structure(handle, buffer, KELMMXF_UL_INDEX_TABLE_SEGMENT, KELMMXF_UID_RANDOM, &args);
    if (n < 0) return n;
    // Every entry collected so far is now in a segment, so collection restarts from zero.
    w.pending_entries = 0;
    // In index mode 4 every segment is also copied into segment_buffer, which the footer later
    // expands through kelmmxf_calc_expanded_index_table_size and finalisation stage 4.
    if (w.index_mode == 4) {
        const uint64_t need = uint64_t{w.segment_buffer_fill} + static_cast<uint64_t>(n);
        // The collection is indexed with 32-bit counts, so it may not pass UINT32_MAX bytes.
        if (need > UINT32_MAX) return KELMMXF_NO_SPACE;
        // In static mode the pool slot's index area is adopted on first use.
        if (w.segment_buffer == nullptr && handle->static_slot != 0 && handle->index_table != nullptr) {
            w.segment_buffer = handle->index_table;
            w.segment_buffer_size = handle->index_table_size;
        }
        // The pool slot's area cannot be reallocated, so a collection larger than it fails here.
        if (need > w.segment_buffer_size && w.segment_buffer != nullptr && w.segment_buffer == handle->index_table) {
            kelmmxf_log(0, "%s: index table size %lu too large for buffer (%lu)", kName,
                        static_cast<unsigned long>(need), static_cast<unsigned long>(w.segment_buffer_size));
            return KELMMXF_NO_SPACE;
        }
        if (need > w.segment_buffer_size) {
            // Grows to the larger of the bytes needed and twice the current size, to keep
            // reallocations rare.
            const uint64_t size = std::max<uint64_t>(need, uint64_t{w.segment_buffer_size} * 2);
            if (size > UINT32_MAX) return KELMMXF_NO_SPACE;
            auto* grown = static_cast<uint8_t*>(std::realloc(w.segment_buffer, size));
            if (grown == nullptr) return KELMMXF_ALLOC_FAILED;
            w.segment_buffer = grown;
            w.segment_buffer_size = static_cast<uint32_t>(size);
        }
        // Copies the bytes just written, starting at the buffer position the call began with.
        std::memcpy(w.segment_buffer + w.segment_buffer_fill, start, static_cast<size_t>(n));
        w.segment_buffer_fill = static_cast<uint32_t>(need);
        // Marks that collected segments exist, which kelmmxf_calc_expanded_index_table_size
        // requires before it reports a size.
        handle->state_flags |= KELMMXF_STATE_INDEX_ENTRY_ARRAY;
    }
    return n;
}

int32_t kelmmxf_add_index_entry(kelmmxf_file_t* handle, const kelmmxf_cp_structures* frame) {
    static const char* const kName = "kelmmxf_add_index_entry";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    if (frame == nullptr) return nullArgument(kName);
    kelmmxf_write_state& w = handle->write;
    // A full segment first flushes the entries in a new body partition: a streamed clip repeats
    // the header metadata, any other clip writes only a pack and its index segment.
    if (w.entries_per_segment != 0 && w.pending_entries >= w.entries_per_segment) {
        const int32_t rc = (handle->state_flags & KELMMXF_STATE_STREAM) ? kelmmxf_start_bp_flush_its_stream(handle)
                                                                         : kelmmxf_start_bp_flush_its(handle);
        if (rc != KELMMXF_SUCCESS) return rc;
    }
    // Before the first frame the current write position is recorded as the position of the first
    // frame.
    if (w.duration == 0) w.first_frame_position = static_cast<uint64_t>(w.write_position);
    // Without an entry buffer, or with it full, the entry cannot be stored; this happens when the
    // flush above did not empty it.
    if (w.index_entries == nullptr || w.pending_entries >= w.index_entry_capacity) {
        kelmmxf_log(0, "%s: no index buffer present", kName);
        return KELMMXF_INVALID_DATA;
    }
    // Entries are 15 bytes each: temporal offset, key frame offset and flags as single bytes, then
    // an 8-byte stream offset and a 4-byte sound item offset, both copied in host byte order.
    uint8_t* e = w.index_entries + uint64_t{w.pending_entries} * 15;
    e[0] = static_cast<uint8_t>(frame->temporal_offset);
    e[1] = static_cast<uint8_t>(frame->key_frame_offset);
    e[2] = frame->entry_flags;
    // The stream offset is computed like BodyOffset, counting essence bytes from the first body
    // partition with all partition overhead removed.
    const uint64_t stream = static_cast<uint64_t>(w.write_position) - w.body_overhead - w.first_body_partition_offset;
    std::memcpy(e + 3, &stream, 8);
    std::memcpy(e + 11, &frame->sound_item_offset, 4);
    ++w.pending_entries;
    return KELMMXF_SUCCESS;
}

// Writes a body partition made of a pack, a KAG fill, an index segment with the pending entries
// and a trailing fill, all in the scratch buffer. The buffer stays busy until the host reports the
// write done.
int32_t kelmmxf_start_bp_flush_its(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_start_bp_flush_its";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_write_state& w = handle->write;
    // A previous partition in the scratch buffer may still be in flight, so the caller must retry
    // later.
    if (w.flags & KELMMXF_WRITE_SCRATCH_BUSY) {
        kelmmxf_log(2, "%s: scratch buffer busy", kName);
        return KELMMXF_BUSY;
    }
    const kelmmxf_index_description d = indexDescription(handle);
    const uint32_t pack = bodyPackSize(handle);
    // The partition is sized so that the pack, the segment and the fill end on the edit unit
    // alignment, which puts the next frame on an aligned offset.
    const uint64_t size =
        alignUp(uint64_t{kelmmxf_index_segment_size(&d, w.pending_entries)} + pack, w.cpd.edit_unit_alignment, 20);
    if (size > handle->scratch_size) {
        kelmmxf_log(0, "%s: index table size %u too large for buffer", kName, static_cast<uint32_t>(size));
        return KELMMXF_INVALID_DATA;
    }
    // The buffer is limited to the planned size, so no part of the partition can run past it.
    kelmmxf_wbuffer b{handle->scratch_data, size};
    const uint64_t position = static_cast<uint64_t>(w.write_position);
    // Registering the partition counts its pack and index bytes as overhead.
    int64_t rc = kelmmxf_write_partition_header(handle, &b, 3, position, 0, size - pack);
    // Registration failures, such as a full partition table, stop the flush before any byte
    // reaches the host.
    if (rc < 0) return static_cast<int32_t>(rc);
    uint64_t used = static_cast<uint64_t>(rc);
    // The index segment starts on the body KAG after the pack.
    if (int32_t p = pad(kName, 1, &b, used, w.body_kag); p != KELMMXF_SUCCESS) return p;
    rc = kelmmxf_write_index_segment(handle, &b);
    if (rc < 0) return static_cast<int32_t>(rc);
    used += static_cast<uint64_t>(rc);
    // Whatever the segment left is covered by one fill item; a remainder below 20 bytes could not
    // hold one.
    if (used < size) {
        if (size - used < 20) return KELMMXF_INTERNAL_ERROR;
        kelmmxf_write_fill(b.pointer, size - used);
    }
    return writeBodyPartition(handle, kName, position, size, &handle->scratch, KELMMXF_WRITE_SCRATCH_BUSY);
}

// Starts a body partition for a streamed clip that repeats the header metadata, optionally
// followed by an index segment, and hands it to the host from the header buffer. All overhead and
// partition table changes are undone when any step fails.
int32_t kelmmxf_start_bp_flush_its_stream(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_start_bp_flush_its_stream";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_write_state& w = handle->write;
    if (w.flags & KELMMXF_WRITE_HEADER_BUSY) {
        kelmmxf_log(2, "%s: header buffer busy", kName);
        return KELMMXF_BUSY;
    }
    // The header buffer and its window must have been set up by the clip's opening; without them
    // there is nothing to write into.
    if (w.header_buffer.data == nullptr || w.header_window == nullptr) return nullArgument(kName);
    const uint64_t position = static_cast<uint64_t>(w.write_position);
    // Snapshot of the counters that kelmmxf_write_header changes when it registers this partition.
    const uint64_t overheadBefore = w.body_overhead;
    const uint32_t partitionsBefore = w.body_partition_count;
    // A failure leaves the partition table and the overhead as they were.
    const auto fail = [&](int32_t code) {
        w.body_overhead = overheadBefore;
        w.body_partition_count = partitionsBefore;
        return code;
    };
    kelmmxf_wbuffer b{w.header_buffer.data, w.header_buffer_size};
    // kelmmxf_write_header registers this partition through its final pack and, in index mode 1,
    // already places the index segment inside the header metadata.
    int64_t rc = kelmmxf_write_header(handle, &b, 3);
    if (rc < 0) return fail(static_cast<int32_t>(rc));
    uint64_t size = static_cast<uint64_t>(rc);
    // A partition shorter than one KAG is padded to it before the index segment.
    if (size < handle->kag_size) {
        if (int32_t p = pad(kName, 1, &b, size, handle->kag_size); p != KELMMXF_SUCCESS) return fail(p);
    }
    // Index mode 1 placed its segment inside kelmmxf_write_header, so only the other modes add one
    // here.
    if (w.index_mode != 1) {
        rc = kelmmxf_write_index_segment(handle, &b);
        if (rc < 0) return fail(static_cast<int32_t>(rc));
        size += static_cast<uint64_t>(rc);
    }
    // The whole partition ends on the KAG so the following essence starts aligned.
    const uint64_t target = alignUp(size, handle->kag_size, 20);
    if (target != size) {
        if (target - size < 20) return fail(KELMMXF_INTERNAL_ERROR);
        if (target - size > b.free) return fail(kelmmxf_write_length_error(kName, 2, target - size, b.free));
        kelmmxf_write_fill(b.pointer, target - size);
        advance(&b, target - size);
        size = target;
    }
    // The repeated header metadata is no essence either: the whole partition is overhead, so
    // BodyOffset and the index stream offsets count essence bytes only.
    w.body_overhead = overheadBefore + size;
    const int32_t written =
        writeBodyPartition(handle, kName, position, size, &w.header_buffer, KELMMXF_WRITE_HEADER_BUSY);
    // A failed hand-over also undoes the partition table and overhead changes.
    return written == KELMMXF_SUCCESS ? written : fail(written);
}

// Walks the collected segments as key, BER length and value, and sums their sizes with every
// segment but the last rounded up to the KAG with a fill. For example segments of 300 and 200
// bytes with a KAG of 512 give 512 + 200 = 712.
uint64_t kelmmxf_calc_expanded_index_table_size(kelmmxf_file_t* handle) {
    if (handle == nullptr) return 0;
    const kelmmxf_write_state& w = handle->write;
    // Outside index mode 4, or with nothing collected, no index goes into the footer and the
    // result is 0.
    if (w.index_mode != 4 || !(handle->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) || w.segment_buffer_fill == 0)
        return 0;
    // Every segment followed by a fill up to the KAG, the last one without.
    uint64_t total = 0;
    uint64_t at = 0;
    // A tail shorter than a key and a 4-byte length is not read as a segment.
    while (at + 20 <= w.segment_buffer_fill) {
        uint64_t length = 0;
        uint8_t width = 0;
        // A length that cannot be parsed makes the whole result 0, not a partial sum.
        if (kelmmxf_parse_length(w.segment_buffer + at + 16, &length, &width) != KELMMXF_SUCCESS) return 0;
        const uint64_t segment = 16 + width + length;
        at += segment;
        total += at < w.segment_buffer_fill ? alignUp(segment, handle->kag_size, 20) : segment;
    }
    return total;
}

int64_t kelmmxf_write_random_index_pack(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer) {
    static const char* const kName = "kelmmxf_write_random_index_pack";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    if (buffer == nullptr || buffer->pointer == nullptr) return nullArgument(kName);
    const kelmmxf_write_state& w = handle->write;
    const uint64_t count = w.body_partition_count;
    // 20 bytes of key and length, 12 per entry for the header, each body partition and the footer,
    // and a 4-byte total length at the end: 12 × count + 48, which is 72 bytes for two body
    // partitions.
    const uint64_t size = 12 * count + 48;
    if (size > buffer->free) return kelmmxf_write_length_error(kName, 1, size, buffer->free);
    uint8_t* p = buffer->pointer;
    std::memcpy(p, kRipKey, 16);
    uint8_t width = 4;
    // The BER length covers everything after the key and the length, which is the size minus 20.
    kelmmxf_write_ber_length(p + 16, 12 * count + 28, &width);
    p += 20;
    // The first entry is the header partition at offset 0 with SID 0.
    platform::storeBE32(p, 0);
    platform::storeBE64(p + 4, 0);
    p += 12;
    // Each body partition with the SID its own pack holds.
    for (uint32_t i = 0; i < w.body_partition_count; ++i, p += 12) {
        // Only the leading body_sid_partitions entries carry the body SID, matching the BodySID
        // that each pack was written with.
        platform::storeBE32(p, i < w.body_sid_partitions ? handle->body_sid : 0);
        // The first body entry uses the recorded origin rather than the table's first slot.
        platform::storeBE64(p + 4, i == 0 ? w.first_body_partition_offset : w.body_partitions[i]);
    }
    platform::storeBE32(p, 0);
    platform::storeBE64(p + 4, w.footer_partition_offset);
    // The last 4 bytes hold the whole pack's length, counted from its key.
    platform::storeBE32(p + 12, static_cast<uint32_t>(size));
    advance(buffer, size);
    return static_cast<int64_t>(size);
}

// Builds a complete header metadata partition into buffer: a placeholder pack, the primer pack,
// the metadata sets, copies of inherited identification sets, the package trees, the static
// metadata area and, where needed, an index segment. The pack is then rewritten with its final
// byte counts, and the bytes written are returned.
int64_t kelmmxf_write_header(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, uint8_t kind) {
    static const char* const kName = "kelmmxf_write_header";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    if (buffer == nullptr || buffer->pointer == nullptr) return nullArgument(kName);
    if (kind != 2 && kind != 3 && kind != 4) {
        kelmmxf_log(0, "%s: called with unknown type 0x%02x", kName, kind);
        return KELMMXF_BAD_PARAM;
    }
    kelmmxf_write_state& w = handle->write;
    const bool stream = (handle->state_flags & KELMMXF_STATE_STREAM) != 0;
    // The header partition always sits at offset 0; body and footer copies sit at the current
    // write position.
    const uint64_t thisPartition = kind == 2 ? 0 : static_cast<uint64_t>(w.write_position);
    uint8_t* const start = buffer->pointer;
    const uint64_t free = buffer->free;
    // Offset of this partition within the header buffer, so that the static metadata offsets
    // stored below are relative to the buffer's start even when the partition is built further in.
    const uint64_t base = w.header_buffer.data != nullptr && start >= w.header_buffer.data ? start - w.header_buffer.data : 0;
    // A placeholder: a body partition is registered only with the final pack below.
    int64_t rc = writePartitionPack(handle, buffer, kind, thisPartition, 0, 0, false);
    if (rc < 0) return rc;
    uint64_t size = static_cast<uint64_t>(rc);
    if (int32_t p = pad(kName, 1, buffer, size, handle->kag_size); p != KELMMXF_SUCCESS) return p;
    // The byte count at byte 52 is measured from the end of the pack and its fill.
    const uint64_t packSize = size;
    rc = kelmmxf_write_primer_pack(handle, buffer);
    if (rc < 0) return rc;
    size += static_cast<uint64_t>(rc);
    if (int32_t p = pad(kName, 2, buffer, size, handle->kag_size); p != KELMMXF_SUCCESS) return p;

    kelmmxf_set_args args{};
    // Each set is written with cleared arguments; only positive results add to the running size,
    // and negative results are passed back as errors.
    const auto set = [&](const kelmmxf_ul_entry* row, int64_t index) {
        args = {};
        const int64_t n = kelmmxf_write_generic_structure(handle, buffer, row, index, &args);
        if (n > 0) size += static_cast<uint64_t>(n);
        return n;
    };
    if ((rc = set(KELMMXF_UL_PREFACE_SET, KELMMXF_UID_PREFACE)) < 0) return rc;
    // Number of earlier generations whose identification sets are copied from w.history.
    const uint32_t n = kelmmxf_adopted_generation_count(handle);
    // Inherited metadata is remapped before the copies and the sets that refer to it are written.
    if ((rc = kelmmxf_remap_inherited_metadata(handle)) < 0) return rc;
    for (uint32_t g = 0; g < n; ++g) {
        const uint8_t* record = w.history + uint64_t{g} * kHistoryRecord;
        const uint32_t offset = platform::loadLE32(record + 16);
        const uint32_t length = platform::loadLE32(record + 20);
        // Both the stored payload and the 20-byte key and length around it must fit: the payload
        // within the history bytes and the item within the buffer.
        if (uint64_t{offset} + length > w.history_length || 20 + uint64_t{length} > buffer->free) {
            kelmmxf_log(0, "%s: old generation id does not fit!", kName);
            return KELMMXF_NO_SPACE;
        }
        std::memcpy(buffer->pointer, KELMMXF_UL_IDENTIFICATION_SET->key, 16);
        uint8_t width = 4;
        kelmmxf_write_ber_length(buffer->pointer + 16, length, &width);
        // The payload is copied unchanged under the identification set key, with a fresh 4-byte
        // BER length.
        std::memcpy(buffer->pointer + 20, w.history + offset, length);
        advance(buffer, 20 + uint64_t{length});
        size += 20 + uint64_t{length};
    }
    if ((rc = set(KELMMXF_UL_IDENTIFICATION_SET, kelmmxf_get_identification_uid_index(handle))) < 0) return rc;
    if ((rc = set(KELMMXF_UL_CONTENT_STORAGE_STRUCTURAL_METADATA_SET, KELMMXF_UID_CONTENT_STORAGE)) < 0) return rc;
    if ((rc = set(KELMMXF_UL_ESSENCE_CONTAINER_STRUCTURAL_METADATA_SET, KELMMXF_UID_ESSENCE_CONTAINER_DATA)) < 0)
        return rc;
    // The instance index after the fixed sets depends on the number of copied generations, two per
    // generation.
    w.instance_index = 9 + 2 * n;
    if ((rc = kelmmxf_write_material_package_tree(handle, buffer)) < 0) return rc;
    size += static_cast<uint64_t>(rc);
    if ((rc = kelmmxf_write_source_package_tree(handle, buffer)) < 0) return rc;
    size += static_cast<uint64_t>(rc);
    if (handle->state_flags & KELMMXF_STATE_MXF_LIVE) {
        if ((rc = set(KELMMXF_UL_KELM_MXF_LIVE_DESCRIPTIVE_METADATA_FRAMEWORK_SET, w.live_dm_framework_index)) < 0)
            return rc;
    }

    // Earlier generations' static metadata is given its offset from the header buffer start.
    if ((rc = kelmmxf_write_old_generation_static_md(handle, buffer, static_cast<uint32_t>(base + size))) < 0) return rc;
    size += static_cast<uint64_t>(rc);

    // The maker's static metadata area: reserved here, laid around its items below.
    w.static_md_start = static_cast<uint32_t>(base + size);
    // The returned bytes open the area; its final size is set below once the alignment is known.
    rc = kelmmxf_write_static_md(handle, buffer, static_cast<uint32_t>(base + size));
    if (rc < 0) return rc;
    uint64_t end = size + static_cast<uint64_t>(rc);
    const uint32_t pack = bodyPackSize(handle);
    uint64_t indexStart = 0;
    uint64_t indexBytes = 0;
    // The index goes inside this partition for the header, or for a streamed body partition, and
    // only in index mode 1.
    const bool indexHere = (kind == 2 || (kind == 3 && stream)) && w.index_mode == 1;
    if (indexHere) {
        // The index segment starts on the KAG after the static metadata.
        indexStart = alignUp(end, handle->kag_size, 20);
        end = indexStart;
    } else {
        // A footer in index mode 4 will carry the expanded collected segments, rounded to the KAG,
        // which finalisation copies in after this pack.
        if (kind == 4 && w.index_mode == 4) {
            const uint64_t expanded = kelmmxf_calc_expanded_index_table_size(handle);
            if (expanded != 0) indexBytes = alignUp(expanded, handle->kag_size, 20);
        } else if (kind == 3 && stream) {
            const kelmmxf_index_description d = indexDescription(handle);
            indexBytes = alignUp(kelmmxf_index_segment_size(&d, w.pending_entries), handle->kag_size, 20);
        }
        // The end is chosen so that a body pack placed right behind it ends on the edit unit
        // alignment. For example an end of 3000 with a 124-byte pack and 4096 alignment gives
        // 3972, so the pack fills 3972 to 4096 and the first frame starts at 4096.
        end = alignUp(end + pack, w.cpd.edit_unit_alignment, 20) - pack;
    }
    // The area spans from the end of the other sets to the chosen end, so it takes all the slack
    // left by the alignment.
    const uint64_t area = end - size;
    if (area > buffer->free) return kelmmxf_write_length_error(kName, 3, area, buffer->free);
    // A nonzero area below 20 bytes could not be described by a fill item.
    if (area != 0 && area < 20) return kelmmxf_write_length_error(kName, 4, 20, area);
    // The buffer moves over the whole area without writing into it here; its size is stored before
    // kelmmxf_update_clip_md_sizes runs.
    advance(buffer, area);
    w.static_md_size = static_cast<uint32_t>(area);
    if ((rc = kelmmxf_update_clip_md_sizes(handle)) < 0) return rc;
    size = end;
    if (indexHere) {
        if ((rc = kelmmxf_write_index_segment(handle, buffer)) < 0) return rc;
        size += static_cast<uint64_t>(rc);
        // After the index the partition is filled so that a following body pack again ends on the
        // edit unit alignment.
        const uint64_t target = alignUp(size + pack, w.cpd.edit_unit_alignment, 20) - pack;
        if (target - size > buffer->free) return kelmmxf_write_length_error(kName, 5, target - size, buffer->free);
        kelmmxf_write_fill(buffer->pointer, target - size);
        advance(buffer, target - size);
        size = target;
        // The index bytes include the fill before the segment and the fill after it.
        indexBytes = size - indexStart;
    }
    // The pack again with the byte counts, from the start of the partition.
    kelmmxf_wbuffer again{start, free};
    // With the index inside, the header metadata byte count stops where the index starts;
    // otherwise it runs to the end.
    const uint64_t headerEnd = indexHere ? indexStart : size;
    // This final pack registers a body partition, adding its overhead and table entry.
    rc = kelmmxf_write_partition_header(handle, &again, kind, thisPartition, headerEnd - packSize, indexBytes);
    if (rc < 0) return rc;
    return static_cast<int64_t>(size);
}

// The stored time replaces the clock reading that kelmmxf_start_clip would otherwise take.
int32_t kelmmxf_creation_time(kelmmxf_file_t* handle, const uint8_t* timestamp8) {
    static const char* const kName = "kelmmxf_creation_time";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    if (timestamp8 == nullptr) return nullArgument(kName);
    std::memcpy(handle->write.creation_time, timestamp8, 8);
    handle->write.flags |= KELMMXF_WRITE_CREATION_GIVEN;
    return KELMMXF_SUCCESS;
}

// The stored time replaces the clock reading taken at kelmmxf_start_clip and again at
// kelmmxf_finalization_init.
int32_t kelmmxf_modification_time(kelmmxf_file_t* handle, const uint8_t* timestamp8) {
    static const char* const kName = "kelmmxf_modification_time";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    if (timestamp8 == nullptr) return nullArgument(kName);
    std::memcpy(handle->write.modification_time, timestamp8, 8);
    handle->write.flags |= KELMMXF_WRITE_MODIFICATION_GIVEN;
    return KELMMXF_SUCCESS;
}

namespace {
// Finds the checksum slots of the current content package in the template: one for the picture,
// then one per sound channel when sound checksums are enabled. All capability bits in needed must
// be set; metadata scheme 2 succeeds with no slots, and the callers then write nothing.
int32_t checksumEntries(const char* name, kelmmxf_file_t* handle, uint32_t needed, const char* message,
                        uint8_t** entries) {
    if (const int32_t rc = kelmmxf_check_write_handle(name, handle); rc != KELMMXF_SUCCESS) return rc;
    const kelmmxf_write_state& w = handle->write;
    *entries = nullptr;
    if ((w.cpd.encoder_capabilities & needed) != needed) {
        kelmmxf_log(0, message, name);
        return KELMMXF_INVALID_DATA;
    }
    if (w.metadata_scheme == 2) return KELMMXF_SUCCESS;
    kelmmxf_cp_template* t = handle->cp_template;
    const uint32_t channels = (w.cpd.encoder_capabilities & KELMMXF_CAP_SOUND_CHECKSUM) ? w.cpd.sound_channel_count : 0;
    // The slots start at offset_checksum and must lie within the template header; a zero offset
    // means there are none.
    if (t == nullptr || t->data == nullptr || w.cpd.offset_checksum == 0 ||
        uint64_t{w.cpd.offset_checksum} + 4 * (uint64_t{channels} + 1) > t->header_length)
        return nullArgument(name);
    *entries = t->data + w.cpd.offset_checksum;
    return KELMMXF_SUCCESS;
}
}  // namespace

int32_t kelmmxf_set_frame_picture_checksum(kelmmxf_file_t* handle, uint32_t checksum) {
    static const char* const kName = "kelmmxf_set_frame_picture_checksum";
    uint8_t* entries = nullptr;
    const int32_t rc =
        checksumEntries(kName, handle, KELMMXF_CAP_PICTURE_CHECKSUM, "%s: not configured for picture CRC", &entries);
    // Success with no slots, as under metadata scheme 2, returns without writing.
    if (rc != KELMMXF_SUCCESS || entries == nullptr) return rc;
    // The picture checksum takes the first slot, big-endian.
    platform::storeBE32(entries, checksum);
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_set_frame_audio_checksums(kelmmxf_file_t* handle, const uint32_t* checksums) {
    static const char* const kName = "kelmmxf_set_frame_audio_checksums";
    // checksums must hold sound_channel_count values; channel i goes to slot i + 1, after the
    // picture slot.
    if (checksums == nullptr) return nullArgument(kName);
    uint8_t* entries = nullptr;
    // Both the picture and the sound capability are required, because the sound slots follow the
    // picture slot.
    const int32_t rc = checksumEntries(kName, handle, KELMMXF_CAP_PICTURE_CHECKSUM | KELMMXF_CAP_SOUND_CHECKSUM,
                                       "%s: not configured for audio CRC", &entries);
    if (rc != KELMMXF_SUCCESS || entries == nullptr) return rc;
    for (uint32_t i = 0; i < handle->write.cpd.sound_channel_count; ++i)
        platform::storeBE32(entries + 4 * (i + 1), checksums[i]);
    return KELMMXF_SUCCESS;
}

// Asks the host for a file size. Without a resize callback the size is simply recorded; with one,
// the host's grant becomes the file size.
int32_t kelmmxf_resize_clip(kelmmxf_file_t* handle, int64_t size) {
    static const char* const kName = "kelmmxf_resize_clip";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    if (size < 0) return KELMMXF_BAD_PARAM;
    if (handle->callbacks.resize == nullptr) {
        handle->file_size = static_cast<uint64_t>(size);
        return KELMMXF_SUCCESS;
    }
    const int64_t granted = handle->callbacks.resize(static_cast<uint64_t>(size), handle->callbacks.user);
    // A grant other than the request is accepted when it does not fall below the current size. For
    // example with a current size of 1000 and a request of 5000, a grant of 3000 is kept while 800
    // fails; callers then compare file_size with what they need.
    if (granted < 0 || (granted != size && static_cast<uint64_t>(granted) < handle->file_size))
        return KELMMXF_ALLOC_FAILED;
    handle->file_size = static_cast<uint64_t>(granted);
    return KELMMXF_SUCCESS;
}

// Hands length bytes from offset in buffer to the host's write callback for the file position,
// with token passed through for the host to hand back to kelmmxf_notify_write_done. Every caller
// passes the buffer itself as the token.
int32_t kelmmxf_write_chunk(kelmmxf_file_t* handle, kelmmxf_media_buffer* buffer, uint64_t offset, uint64_t position,
                            uint64_t length, kelmmxf_media_buffer* token) {
    static const char* const kName = "kelmmxf_write_chunk";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    if (buffer == nullptr) return nullArgument(kName);
    if (handle->callbacks.write == nullptr) {
        kelmmxf_log(0, "%s: no write callback set", kName);
        return KELMMXF_NOT_INITIALIZED;
    }
    const kelmmxf_read_position where{static_cast<int64_t>(position), 0};
    const int64_t written = handle->callbacks.write(buffer, offset, &where, length, handle->callbacks.user, token);
    // Anything but the full length, including a negative result, counts as a failed write.
    if (written != static_cast<int64_t>(length)) {
        kelmmxf_log(0, "%s: write failed, %ld != %ld", kName, static_cast<long>(written), static_cast<long>(length));
        return KELMMXF_WRITE_FAILED;
    }
    return KELMMXF_SUCCESS;
}

// Clears the busy state of whichever of the handle's buffers the host reports as written; any
// other buffer is released here.
int32_t kelmmxf_notify_write_done(kelmmxf_file_t* handle, kelmmxf_media_buffer* buffer) {
    static const char* const kName = "kelmmxf_notify_write_done";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    if (buffer == nullptr) return nullArgument(kName);
    kelmmxf_write_state& w = handle->write;
    if (sameBuffer(buffer, w.header_buffer)) {
        // Set by kelmmxf_finalize_clip when the header rewrite is the last use of the header
        // buffer.
        if (w.flags & KELMMXF_WRITE_RELEASE_HEADER) {
            kelmmxf_media_release(handle, &w.header_buffer);
            w.header_window = nullptr;
            w.header_window_length = 0;
            w.flags &= ~KELMMXF_WRITE_RELEASE_HEADER;
        }
        w.flags &= ~KELMMXF_WRITE_HEADER_BUSY;
    } else if (sameBuffer(buffer, w.footer)) {
        w.flags &= ~KELMMXF_WRITE_FOOTER_BUSY;
        // The footer is released only after stage 5 has completed (stage 6); earlier segments keep
        // it for the rest of the footer.
        if (w.stage >= 6) kelmmxf_media_release(handle, &w.footer);
    } else if (sameBuffer(buffer, handle->scratch)) {
        w.flags &= ~KELMMXF_WRITE_SCRATCH_BUSY;
    } else {
        kelmmxf_media_release(handle, buffer);
    }
    return KELMMXF_SUCCESS;
}

// Opens a clip: fixes the times, prepares the index entry buffer, builds the header partition and
// the first body partition pack in the header window, sizes the file and hands the whole start
// chunk to the host. A second call is rejected.
int32_t kelmmxf_start_clip(kelmmxf_file_t* handle, uint64_t start_timecode) {
    static const char* const kName = "kelmmxf_start_clip";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_write_state& w = handle->write;
    if (w.flags & KELMMXF_WRITE_CLIP_STARTED) {
        kelmmxf_log(0, "%s: clip has already been started", kName);
        return KELMMXF_INVALID_DATA;
    }
    if (w.header_buffer.data == nullptr) return nullArgument(kName);
    w.start_timecode = start_timecode;
    if (!(w.flags & KELMMXF_WRITE_CREATION_GIVEN)) nowTimestamp(w.creation_time);
    if (!(w.flags & KELMMXF_WRITE_MODIFICATION_GIVEN)) nowTimestamp(w.modification_time);
    // One index segment covers one body partition's worth of frames.
    w.entries_per_segment = framesPerPartition(handle);
    // The entry buffer is created once, sized for one segment.
    if (w.keep_index_entries && w.index_entries == nullptr) {
        w.index_entry_capacity = static_cast<uint32_t>(w.entries_per_segment);
        if (handle->static_slot != 0 && handle->index_entries != nullptr) {
            // The pool slot's entry buffer; a segment longer than it holds cannot be kept.
            w.index_entry_capacity = std::min(w.index_entry_capacity, handle->index_entries_size / 15);
            w.index_entries = handle->index_entries;
        } else {
            w.index_entries = static_cast<uint8_t*>(std::calloc(w.index_entry_capacity, 15));
        }
        if (w.index_entries == nullptr) return KELMMXF_ALLOC_FAILED;
        handle->state_flags |= KELMMXF_STATE_INDEX_ENTRY_ARRAY;
    }
    // Stored for kelmmxf_add_frame and kelmmxf_get_remaining_frames, which reserve room for one
    // body pack.
    w.body_partition_pack_length = bodyPackSize(handle);
    kelmmxf_wbuffer b{w.header_window, w.header_window_length};
    int64_t rc = kelmmxf_write_header(handle, &b, 2);
    if (rc < 0) return static_cast<int32_t>(rc);
    // The write position is set to the header's end so that the first body pack is placed there.
    w.write_position = rc;
    uint64_t size = static_cast<uint64_t>(rc);
    // The counters are reset after the header so that the next pack registers as the first body
    // partition, with BodyOffset 0 and itself as the origin.
    w.body_partition_count = 0;
    w.body_overhead = 0;
    w.first_body_partition_offset = 0;
    // The first body partition pack; in index mode 2 an index segment without entries follows.
    uint8_t* pack = b.pointer;
    const uint64_t packStart = size;
    rc = kelmmxf_write_partition_header(handle, &b, 3, size, 0, 0);
    if (rc < 0) return static_cast<int32_t>(rc);
    size += static_cast<uint64_t>(rc);
    // The first frame starts on the edit unit alignment.
    if (int32_t p = pad(kName, 1, &b, size, w.cpd.edit_unit_alignment); p != KELMMXF_SUCCESS) return p;
    if (w.index_mode == 2) {
        const uint64_t indexStart = size;
        rc = kelmmxf_write_index_segment(handle, &b);
        if (rc < 0) return static_cast<int32_t>(rc);
        size += static_cast<uint64_t>(rc);
        if (int32_t p = pad(kName, 2, &b, size, w.cpd.edit_unit_alignment); p != KELMMXF_SUCCESS) return p;
        const uint64_t indexBytes = size - indexStart;
        // The pack was written with no index bytes, so the byte count at 60 and the index SID at
        // 68 are filled in afterwards.
        platform::storeBE64(pack + 60, indexBytes);
        platform::storeBE32(pack + 68, handle->index_sid);
    }
    // Everything from the pack to the first content package is overhead of the partition.
    w.body_overhead = size - packStart;
    w.write_position = static_cast<int64_t>(size);
    // kelmmxf_finalize_clip never rewrites more than these bytes at offset 0.
    w.start_chunk_length = size;
    uint64_t fileSize = size + (uint64_t{framesPerPartition(handle)} + 5) * w.frame_size_estimate;
    kelmmxf_align_size64(&fileSize, w.cpd.edit_unit_alignment, 0);
    if (const int32_t r = kelmmxf_resize_clip(handle, static_cast<int64_t>(fileSize)); r != KELMMXF_SUCCESS) return r;
    if (handle->file_size < size) {
        kelmmxf_log(0, "%s: header does not fit in file", kName);
        return KELMMXF_NO_SPACE;
    }
    w.flags |= KELMMXF_WRITE_HEADER_BUSY;
    // The header and the first body partition go out together from offset 0; the header buffer
    // stays busy until the host reports the write done.
    const int32_t written = kelmmxf_write_chunk(handle, &w.header_buffer, 0, 0, size, &w.header_buffer);
    if (written != KELMMXF_SUCCESS) {
        w.flags &= ~KELMMXF_WRITE_HEADER_BUSY;
        return written;
    }
    w.flags |= KELMMXF_WRITE_CLIP_STARTED;
    return KELMMXF_SUCCESS;
}

// Patches one content package for the current frame, records its index entry and returns in
// position the file offset where it belongs; the write position then moves past it. The clip must
// have been started.
int32_t kelmmxf_add_frame(kelmmxf_file_t* handle, kelmmxf_cp_structures* frame, uint64_t* position) {
    static const char* const kName = "kelmmxf_add_frame";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    if (frame == nullptr || position == nullptr) return nullArgument(kName);
    kelmmxf_write_state& w = handle->write;
    if (!(w.flags & KELMMXF_WRITE_CLIP_STARTED)) {
        kelmmxf_log(0, "%s: clip has not been started", kName);
        return KELMMXF_INVALID_DATA;
    }
    const uint64_t wp = static_cast<uint64_t>(w.write_position);
    // Besides the frame, a body pack must fit, since the next frame may open a new partition.
    if (handle->file_size < wp + w.body_partition_pack_length + frame->package_end) {
        // The file grows by a body pack and a partition's worth of estimated frames, or to exactly
        // what this frame needs if that is more.
        const uint64_t grow = handle->file_size + w.body_partition_pack_length +
                              (uint64_t{framesPerPartition(handle)} + 5) * w.frame_size_estimate;
        if (kelmmxf_resize_clip(handle, static_cast<int64_t>(std::max(grow, wp + w.body_partition_pack_length +
                                                                                frame->package_end))) !=
                KELMMXF_SUCCESS ||
            handle->file_size < wp + w.body_partition_pack_length + frame->package_end)
            return KELMMXF_NO_SPACE;
    }
    const kelmmxf_cp_description& cpd = w.cpd;
    if (!(cpd.cp_flags & KELMMXF_CP_FLAG_NO_SYSTEM_ITEM)) {
        uint8_t continuity[2];
        // The continuity count is the frame number's low 16 bits, written at byte 25 of the system
        // item.
        platform::storeBE16(continuity, static_cast<uint16_t>(w.duration));
        int32_t rc = kelmmxf_cpyout(handle, &frame->header, 25, continuity, 2);
        if (rc < 0) return rc;
        if (cpd.cp_flags & KELMMXF_CP_FLAG_MPEG) {
            // The edit rate times 1000, for example 25000 for 25/1 or 29970 for 30000/1001; a zero
            // denominator gives 0.
            const uint32_t rate1000 =
                cpd.edit_rate_denominator == 0
                    ? 0
                    : static_cast<uint32_t>(uint64_t{cpd.edit_rate_numerator} * 1000 / cpd.edit_rate_denominator);
            const uint32_t bcd = kelmmxf_frames_to_bcd_timecode(rate1000, w.drop_frame != 0,
                                                                static_cast<uint32_t>(w.start_timecode + w.duration));
            uint8_t stamp[8] = {};
            platform::storeLE32(stamp, bcd);
            // The first byte keeps its low six bits, and the drop-frame state goes to bit 6.
            stamp[0] = static_cast<uint8_t>((stamp[0] & 0x3F) | (w.drop_frame ? 0x40 : 0));
            rc = kelmmxf_cpyout(handle, &frame->header, 61, stamp, 8);
            if (rc < 0) return rc;
        }
        uint8_t umid[32];
        std::memcpy(umid, w.umid, 32);
        // The clip's UMID is copied with its byte 12 replaced before it goes into the system item
        // at byte 100.
        umid[12] = 0x33;
        rc = kelmmxf_cpyout(handle, &frame->header, 100, umid, 32);
        if (rc < 0) return rc;
    }
    if (cpd.data_in_package && frame->data_length != 0) {
        uint8_t uid[16];
        // A data item gets this generation's UID at its byte 40.
        int32_t rc = kelmmxf_write_uid(handle, uid, kelmmxf_get_this_generation_uid_index(handle));
        if (rc < 0) return rc;
        rc = kelmmxf_cpyout(handle, &frame->data, 40, uid, 16);
        if (rc < 0) return rc;
    }
    if (w.keep_index_entries) {
        // The entry is recorded before the write position moves, so it holds the frame's start;
        // this call may first flush a body partition and move the write position.
        const int32_t rc = kelmmxf_add_index_entry(handle, frame);
        if (rc != KELMMXF_SUCCESS) return rc;
    }
    *position = static_cast<uint64_t>(w.write_position);
    ++w.duration;
    ++w.frame_count;
    w.write_position += frame->package_end;
    return KELMMXF_SUCCESS;
}

// Estimates how many frames still fit. It starts from the available bytes, subtracts what
// finalisation will need, and adds the part of the file already granted beyond the write position.
int32_t kelmmxf_get_remaining_frames(kelmmxf_file_t* handle, int64_t available, uint64_t* out) {
    static const char* const kName = "kelmmxf_get_remaining_frames";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    if (out == nullptr) return nullArgument(kName);
    const kelmmxf_write_state& w = handle->write;
    *out = 0;
    int64_t rest = available;
    // In pure linear writing the footer carries a full header copy, so the header buffer's size is
    // reserved.
    if (handle->state_flags & KELMMXF_STATE_PURE_LINEAR_WRITE) rest -= w.header_buffer_size;
    // The expanded index that goes into the footer is reserved too.
    rest -= static_cast<int64_t>(kelmmxf_calc_expanded_index_table_size(handle));
    if (rest < 0) return KELMMXF_NO_SPACE;
    // Space already granted by resizing but not yet written counts as available.
    if (handle->callbacks.resize != nullptr && handle->file_size > static_cast<uint64_t>(w.write_position))
        rest += static_cast<int64_t>(handle->file_size - static_cast<uint64_t>(w.write_position));
    // With a constant package size the count is a plain division after one body pack; for example
    // 10000000 bytes, a 512-byte pack and 200000-byte packages give 49.
    if (w.cpd.sizes.cp_size != 0) {
        rest -= w.body_partition_pack_length;
        if (rest < 0) return KELMMXF_NO_SPACE;
        *out = static_cast<uint64_t>(rest) / w.cpd.sizes.cp_size;
        return KELMMXF_SUCCESS;
    }
    return kelmmxf_calc_body_frames_from_size(&w.cpd, handle->kag_size, static_cast<uint64_t>(rest),
                                              w.frame_size_estimate, w.partition_duration, w.index_mode == 4, out);
}

namespace {

// A host minimum I/O size of 0 is treated as 1, so rounding and division by it stay defined.
uint32_t minIoOf(const kelmmxf_file_t* h) { return h->callbacks.min_io == 0 ? 1 : h->callbacks.min_io; }

// The free part of the footer buffer behind the bytes prepared in it.
kelmmxf_wbuffer footerWindow(kelmmxf_file_t* h) {
    kelmmxf_write_state& w = h->write;
    return {w.footer.data + w.footer_fill, w.footer_size - w.footer_fill};
}

// A fill up to the alignment, counted from the footer start across segments.
int32_t padFooter(kelmmxf_file_t* h, const char* name, int number, uint32_t alignment) {
    kelmmxf_write_state& w = h->write;
    kelmmxf_wbuffer footer = footerWindow(h);
    // The target is measured from the footer start across the segments already written and then
    // made relative to the buffer. For example 8192 bytes written, a fill of 300 and a KAG of 512
    // give a target of 512 and a 212-byte fill.
    const uint64_t target = alignUp(w.footer_written + w.footer_fill, alignment, 20) - w.footer_written;
    const uint64_t gap = target - w.footer_fill;
    if (gap == 0) return KELMMXF_SUCCESS;
    if (gap > footer.free) return kelmmxf_write_length_error(name, number, gap, footer.free);
    kelmmxf_write_fill(footer.pointer, gap);
    // The buffer fill becomes the target, since the fill item now covers the gap.
    w.footer_fill = static_cast<uint32_t>(target);
    return KELMMXF_SUCCESS;
}

}  // namespace

// Sizes and allocates the footer buffer, starting at the current write position, and moves
// finalisation to stage 1. The footer holds the opening (a full header copy in pure linear
// writing, otherwise a partition pack), the expanded index if any, and the random index pack.
int32_t kelmmxf_finalization_init(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_finalization_init";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_write_state& w = handle->write;
    const uint32_t minIo = minIoOf(handle);
    const bool linear = (handle->state_flags & KELMMXF_STATE_PURE_LINEAR_WRITE) != 0;
    const bool rawPicture = w.cpd.picture_type == KELMMXF_PICTURE_KELMRAW;
    if (!(w.flags & KELMMXF_WRITE_MODIFICATION_GIVEN)) nowTimestamp(w.modification_time);
    // Pure linear writing puts a full header copy in the footer; any other mode needs only the
    // pack.
    uint64_t total = linear ? w.header_buffer_size : kelmmxf_partition_pack_size(handle);
    const uint64_t expanded = kelmmxf_calc_expanded_index_table_size(handle);
    uint64_t opening = total;
    // The index starts on the KAG after the opening.
    if (expanded != 0) {
        opening = alignUp(total, handle->kag_size, 20);
        total = opening + expanded;
    }
    // 12 × (body partitions + 4) equals the random index pack's 12 × count + 48 bytes.
    w.rip_size = 12 * (w.body_partition_count + 4);
    w.footer_index_bytes = 0;
    // For most pictures the random index pack starts on the KAG, and the index bytes include the
    // fill before it.
    if (!rawPicture) {
        total = alignUp(total, handle->kag_size, 20);
        if (expanded != 0) w.footer_index_bytes = static_cast<uint32_t>(total - opening);
        total += w.rip_size;
    } else {
        // For the raw picture type the end of the random index pack is aligned to min_io instead
        // of its start.
        total = alignUp(total + w.rip_size, minIo, 20);
        if (expanded != 0) w.footer_index_bytes = static_cast<uint32_t>(total - w.rip_size - opening);
    }
    // The whole footer is a whole number of min_io units.
    total = alignUp(total, minIo, 0);
    // A host may grant less: the footer then goes out in segments of whole min_io units.
    const int32_t granted =
        total > UINT32_MAX ? KELMMXF_ALLOC_FAILED : kelmmxf_media_alloc(handle, &w.footer, static_cast<uint32_t>(total));
    const uint64_t opened = linear ? w.header_buffer_size : kelmmxf_partition_pack_size(handle);
    // A smaller grant is accepted only if it holds the opening plus two min_io units; the footer
    // is then written in several segments.
    if (granted <= 0 || w.footer.data == nullptr ||
        (static_cast<uint64_t>(granted) < total && static_cast<uint64_t>(granted) < opened + 2ull * minIo)) {
        kelmmxf_log(0, "%s: could not allocate footer buffer", kName);
        if (w.footer.data != nullptr) kelmmxf_media_release(handle, &w.footer);
        return KELMMXF_ALLOC_FAILED;
    }
    // The buffer never counts more than the planned footer, even if the host granted more.
    w.footer_size = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(granted), total));
    w.footer_start = static_cast<uint64_t>(w.write_position);
    w.footer_fill = 0;
    w.footer_written = 0;
    w.segment_read = 0;
    w.parked = 0;
    w.stage = 1;
    return KELMMXF_SUCCESS;
}

// After a segment write, moves the parked tail back from the scratch buffer to the buffer's start
// so the footer continues behind it. It does nothing unless a segment write left a tail.
int32_t kelmmxf_finalization_reinit_buffer_after_segment_write(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_finalization_reinit_buffer_after_segment_write";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_write_state& w = handle->write;
    if (!(w.flags & KELMMXF_WRITE_FOOTER_RESUME)) return KELMMXF_SUCCESS;
    // The parked rest starts the buffer again.
    if (w.parked > w.footer_size) return kelmmxf_write_length_error(kName, 1, w.parked, w.footer_size);
    // The tail was parked by kelmmxf_finalization_write_buffer_segment while the footer buffer was
    // with the host.
    std::memcpy(w.footer.data, handle->scratch_data, w.parked);
    w.footer_fill = w.parked;
    w.parked = 0;
    // Clearing scratch busy here frees the scratch buffer, which held only the parked tail.
    w.flags &= ~(KELMMXF_WRITE_FOOTER_RESUME | KELMMXF_WRITE_SCRATCH_BUSY);
    return KELMMXF_SUCCESS;
}

// Writes the whole min_io units of the footer buffer to the file and parks the remaining bytes in
// the scratch buffer. It returns BUSY so the caller waits for the host and resumes in a later
// call. For example a fill of 10000 with min_io 4096 writes 8192 and parks 1808.
int32_t kelmmxf_finalization_write_buffer_segment(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_finalization_write_buffer_segment";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_write_state& w = handle->write;
    const uint32_t minIo = minIoOf(handle);
    const uint32_t rounded = w.footer_fill / minIo * minIo;
    // Less than one min_io unit in the buffer leaves nothing whole to write.
    if (rounded == 0) return kelmmxf_write_length_error(kName, 1, minIo, w.footer_fill);
    // The scratch buffer may still carry the partition flushed by this call: wait for it.
    if (w.flags & KELMMXF_WRITE_SCRATCH_BUSY) return KELMMXF_BUSY;
    w.parked = w.footer_fill - rounded;
    std::memcpy(handle->scratch_data, w.footer.data + rounded, w.parked);
    w.flags |= KELMMXF_WRITE_SCRATCH_BUSY | KELMMXF_WRITE_FOOTER_BUSY | KELMMXF_WRITE_FOOTER_RESUME;
    // The segment lands where the last one ended, from the footer start.
    const int32_t rc = kelmmxf_write_chunk(handle, &w.footer, 0, w.footer_start + w.footer_written, rounded, &w.footer);
    if (rc != KELMMXF_SUCCESS) {
        w.flags &= ~(KELMMXF_WRITE_SCRATCH_BUSY | KELMMXF_WRITE_FOOTER_BUSY | KELMMXF_WRITE_FOOTER_RESUME);
        return rc;
    }
    // The buffer is empty while with the host;
    // kelmmxf_finalization_reinit_buffer_after_segment_write restores the parked bytes.
    w.footer_written += rounded;
    w.footer_fill = 0;
    return KELMMXF_BUSY;
}

// Writes the footer's opening into the footer buffer and moves to stage 2; any other stage returns
// at once.
int32_t kelmmxf_finalization_stage1(kelmmxf_file_t* handle, int recovery) {
    static const char* const kName = "kelmmxf_finalization_stage1";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_write_state& w = handle->write;
    if (w.stage != 1) return KELMMXF_SUCCESS;
    const bool linear = (handle->state_flags & KELMMXF_STATE_PURE_LINEAR_WRITE) != 0;
    // The header copy of a recovered clip is patched, not regenerated; that road is not here.
    if (recovery != 0 && linear) return KELMMXF_NOT_IMPLEMENTED;
    kelmmxf_wbuffer footer = footerWindow(handle);
    int64_t rc = 0;
    if (linear) {
        kelmmxf_wbuffer b{w.header_buffer.data, w.header_buffer_size};
        // The footer's header copy is built in the header buffer, with the footer pack at the
        // write position, and then copied into the footer.
        rc = kelmmxf_write_header(handle, &b, 4);
        if (rc >= 0 && static_cast<uint64_t>(rc) > footer.free) {
            kelmmxf_log(0, "%s: footer buffer too small, %lu < %lu", kName, static_cast<unsigned long>(footer.free),
                        static_cast<unsigned long>(rc));
            rc = KELMMXF_NO_SPACE;
        }
        if (rc >= 0) std::memcpy(footer.pointer, w.header_buffer.data, static_cast<size_t>(rc));
    } else {
        // The pack declares the index bytes planned by kelmmxf_finalization_init.
        rc = kelmmxf_write_partition_header(handle, &footer, 4, static_cast<uint64_t>(w.write_position), 0,
                                            w.footer_index_bytes);
    }
    if (rc < 0) return static_cast<int32_t>(rc);
    w.footer_fill += static_cast<uint32_t>(rc);
    w.stage = 2;
    return KELMMXF_SUCCESS;
}

// Pads to the KAG before the index and copies the collected index segments into the footer buffer,
// stage by stage. When the buffer runs full it writes a segment and returns BUSY; the next call
// resumes at segment_read.
int32_t kelmmxf_finalization_stage2_4(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_finalization_stage2_4";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_write_state& w = handle->write;
    // Restores the parked tail first; the stages below append behind it.
    if (const int32_t rc = kelmmxf_finalization_reinit_buffer_after_segment_write(handle); rc != KELMMXF_SUCCESS)
        return rc;
    if (w.stage == 2) {
        if (w.footer_index_bytes != 0) {
            if (int32_t p = padFooter(handle, kName, 1, handle->kag_size); p != KELMMXF_SUCCESS) return p;
        }
        w.stage = 3;
    }
    // Stages 3 and 4 continue with the copy; any other stage returns at once.
    if (w.stage != 3 && w.stage != 4) return KELMMXF_SUCCESS;
    w.stage = 4;
    // The written segments, each padded to the KAG but the last.
    static const char* const kCopy = "kelmmxf_write_expand_index_table";
    const uint32_t minIo = minIoOf(handle);
    while (w.footer_index_bytes != 0 && uint64_t{w.segment_read} + 20 <= w.segment_buffer_fill) {
        const uint8_t* at = w.segment_buffer + w.segment_read;
        uint64_t length = 0;
        uint8_t width = 0;
        if (kelmmxf_parse_length(at + 16, &length, &width) != KELMMXF_SUCCESS ||
            w.segment_read + 16 + width + length > w.segment_buffer_fill) {
            kelmmxf_log(0, "%s: length error in index buffer", kCopy);
            return KELMMXF_INVALID_DATA;
        }
        const uint64_t segment = 16 + width + length;
        // Every segment but the last is followed by a KAG fill, so 20 bytes are reserved for its
        // header.
        const bool more = w.segment_read + segment < w.segment_buffer_fill;
        // The need is rounded to min_io because the buffer is written in whole units, and the last
        // unit must still fit.
        const uint64_t need = alignUp(uint64_t{w.footer_fill} + segment + (more ? 20 : 0), minIo, 0);
        if (need > w.footer_size) {
            // With at least one whole unit filled, writing a segment makes room; otherwise the
            // buffer is too small for this segment.
            if (w.footer_fill >= minIo) return kelmmxf_finalization_write_buffer_segment(handle);
            kelmmxf_log(0, "%s: not enough space in buffer", kCopy);
            return KELMMXF_NO_SPACE;
        }
        std::memcpy(w.footer.data + w.footer_fill, at, segment);
        w.footer_fill += static_cast<uint32_t>(segment);
        w.segment_read += static_cast<uint32_t>(segment);
        if (more) {
            // A fill that does not fit is handled like a segment that does not fit.
            if (int32_t p = padFooter(handle, kName, 2, handle->kag_size); p != KELMMXF_SUCCESS) {
                if (w.footer_fill >= minIo) return kelmmxf_finalization_write_buffer_segment(handle);
                kelmmxf_log(0, "%s: filler does not fit in buffer", kCopy);
                return p;
            }
        }
    }
    w.stage = 5;
    return KELMMXF_SUCCESS;
}

// Places the random index pack behind the footer contents, writes the final footer chunk, trims
// the file to the footer's exact end and moves to stage 6, storing the final size.
int32_t kelmmxf_finalization_stage5(kelmmxf_file_t* handle, int64_t* size) {
    static const char* const kName = "kelmmxf_finalization_stage5";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_write_state& w = handle->write;
    // Restores the parked tail first.
    if (const int32_t rc = kelmmxf_finalization_reinit_buffer_after_segment_write(handle); rc != KELMMXF_SUCCESS)
        return rc;
    w.stage = 5;
    const uint32_t minIo = minIoOf(handle);
    const bool linear = (handle->state_flags & KELMMXF_STATE_PURE_LINEAR_WRITE) != 0;
    // The start is computed across the segments already written and then made relative to the
    // buffer.
    uint64_t ripStart = w.footer_written + w.footer_fill;
    if (w.cpd.picture_type != KELMMXF_PICTURE_KELMRAW) {
        ripStart = alignUp(ripStart, handle->kag_size, 20);
    } else {
        // For the raw picture type the pack's end, not its start, lands on min_io.
        ripStart = alignUp(ripStart + w.rip_size, minIo, 20) - w.rip_size;
    }
    ripStart -= w.footer_written;
    // If the pack does not fit behind the current fill, a segment is written first and the caller
    // resumes later.
    if (ripStart + w.rip_size > w.footer_size) return kelmmxf_finalization_write_buffer_segment(handle);
    kelmmxf_wbuffer footer = footerWindow(handle);
    if (ripStart > w.footer_fill) {
        kelmmxf_write_fill(footer.pointer, ripStart - w.footer_fill);
        advance(&footer, ripStart - w.footer_fill);
    }
    const int64_t rip = kelmmxf_write_random_index_pack(handle, &footer);
    if (rip < 0) return static_cast<int32_t>(rip);
    if (linear && w.footer_written == 0) {
        // The footer's header copy counts the fill before the random index pack as trailing
        // fill of its header metadata, so that a reader finds the pack right behind them.
        uint8_t* pack = w.footer.data;
        // The header copy starts with its pack and a KAG fill; the index bytes stored in that pack
        // follow it.
        const uint64_t opening = alignUp(kelmmxf_partition_pack_size(handle), handle->kag_size, 20);
        const uint64_t indexBytes = platform::loadBE64(pack + 60);
        if (ripStart >= opening + indexBytes) platform::storeBE64(pack + 52, ripStart - opening - indexBytes);
    }
    const uint64_t end = ripStart + static_cast<uint64_t>(rip);
    // The chunk is rounded up to min_io but never past the buffer, and its tail behind the pack is
    // zeroed.
    const uint64_t chunk = std::min<uint64_t>(alignUp(end, minIo, 0), w.footer_size);
    std::memset(w.footer.data + end, 0, chunk - end);
    const uint64_t position = w.footer_start + w.footer_written;
    // The file is grown for the whole rounded chunk, written, and then shrunk to the exact footer
    // end.
    if (kelmmxf_resize_clip(handle, static_cast<int64_t>(position + chunk)) != KELMMXF_SUCCESS ||
        handle->file_size < position + chunk) {
        kelmmxf_log(0, "%s: footer does not fit in file", kName);
        return KELMMXF_NO_SPACE;
    }
    w.flags |= KELMMXF_WRITE_FOOTER_BUSY;
    if (const int32_t rc = kelmmxf_write_chunk(handle, &w.footer, 0, position, chunk, &w.footer); rc != KELMMXF_SUCCESS) {
        w.flags &= ~KELMMXF_WRITE_FOOTER_BUSY;
        return rc;
    }
    if (kelmmxf_resize_clip(handle, static_cast<int64_t>(position + end)) != KELMMXF_SUCCESS ||
        handle->file_size < position + end) {
        kelmmxf_log(0, "%s: footer does not fit in file", kName);
        return KELMMXF_NO_SPACE;
    }
    w.final_size = static_cast<int64_t>(position + end);
    w.write_position = w.final_size;
    // At stage 6 kelmmxf_notify_write_done releases the footer buffer once the host has written
    // it.
    w.stage = 6;
    if (size != nullptr) *size = w.final_size;
    return KELMMXF_SUCCESS;
}

// Closes a clip and is called again whenever it returns BUSY, until it succeeds or fails. It
// flushes pending index entries, runs the footer stages and, unless writing purely linear,
// rewrites the header partition in place. After success, later calls only report the final size.
int32_t kelmmxf_finalize_clip(kelmmxf_file_t* handle, int64_t* size) {
    static const char* const kName = "kelmmxf_finalize_clip";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_write_state& w = handle->write;
    // The template reference is given up once.
    if (!(w.flags & KELMMXF_WRITE_TEMPLATE_RELEASED)) {
        w.flags |= KELMMXF_WRITE_TEMPLATE_RELEASED;
        if (handle->cp_template != nullptr) {
            kelmmxf_cp_template_release(handle->cp_template);
            handle->cp_template = nullptr;
        }
    }
    if (!(w.flags & KELMMXF_WRITE_CLIP_STARTED)) {
        kelmmxf_log(0, "%s: clip has not been started", kName);
        return KELMMXF_INVALID_DATA;
    }
    if (w.stage >= 6) {
        // A final size of 0 after stage 5 means the header rewrite failed.
        if (w.final_size == 0) return KELMMXF_WRITE_FAILED;
        if (size != nullptr) *size = w.final_size;
        return KELMMXF_SUCCESS;
    }
    // From here on every partition pack is written with the finalising status.
    if (!finalizing(handle)) {
        handle->state_flags |= KELMMXF_STATE_FINALIZING;
        w.stage = 0;
    }
    // The footer and header buffers must be back from the host before any stage touches them.
    if ((w.flags & KELMMXF_WRITE_HEADER_BUSY) || (w.flags & KELMMXF_WRITE_FOOTER_BUSY)) return KELMMXF_BUSY;
    if (w.stage == 0 && w.keep_index_entries && w.pending_entries != 0 && (w.index_mode == 3 || w.index_mode == 4)) {
        // Index mode 3, or more than one body partition, ends the pending entries in a final body
        // partition.
        if (w.body_partition_count > 1 || w.index_mode == 3) {
            const int32_t rc = kelmmxf_start_bp_flush_its(handle);
            if (rc != KELMMXF_SUCCESS) return rc;
        } else {
            if (w.flags & KELMMXF_WRITE_SCRATCH_BUSY) {
                kelmmxf_log(2, "%s: scratch buffer busy", kName);
                return KELMMXF_BUSY;
            }
            // Reached only in index mode 4 with at most one body partition: the segment built in
            // scratch is not handed to the host, but its copy in segment_buffer goes into the
            // footer.
            kelmmxf_wbuffer b{handle->scratch_data, handle->scratch_size};
            const int64_t rc = kelmmxf_write_index_segment(handle, &b);
            if (rc < 0) return static_cast<int32_t>(rc);
        }
    }
    if (w.stage == 0) {
        if (const int32_t rc = kelmmxf_finalization_init(handle); rc != KELMMXF_SUCCESS) return rc;
    }
    // A failure of a stage releases the footer buffer unless the host holds it.
    const auto fail = [&](int32_t code) {
        kelmmxf_log(0, "%s: error %ld happened", kName, static_cast<long>(code));
        if (!(w.flags & KELMMXF_WRITE_FOOTER_BUSY)) kelmmxf_media_release(handle, &w.footer);
        return code;
    };
    // Each stage returns at once when its stage is not current, so a resumed call continues where
    // the last one stopped.
    int32_t rc = kelmmxf_finalization_reinit_buffer_after_segment_write(handle);
    if (rc == KELMMXF_SUCCESS) rc = kelmmxf_finalization_stage1(handle, 0);
    if (rc == KELMMXF_SUCCESS && w.stage < 5) rc = kelmmxf_finalization_stage2_4(handle);
    if (rc == KELMMXF_SUCCESS) rc = kelmmxf_finalization_stage5(handle, nullptr);
    // BUSY keeps the footer buffer, since the host or the next call still needs it.
    if (rc == KELMMXF_BUSY) return rc;
    if (rc != KELMMXF_SUCCESS) return fail(rc);
    // Pure linear writing already carried the header copy in the footer, so nothing is rewritten
    // at offset 0.
    if (handle->state_flags & KELMMXF_STATE_PURE_LINEAR_WRITE) {
        if (size != nullptr) *size = w.final_size;
        return KELMMXF_SUCCESS;
    }
    const uint32_t minIo = minIoOf(handle);

    // The header partition again, closed and complete, in place.
    if (w.flags & KELMMXF_WRITE_RECOVERED) return kelmmxf_recover_write_header(handle, size);
    kelmmxf_wbuffer b{w.header_buffer.data, w.header_buffer_size};
    // Regenerated as a header partition; the finalising flag gives its pack the closed status.
    const int64_t header = kelmmxf_write_header(handle, &b, 2);
    if (header < 0) return static_cast<int32_t>(header);
    // Rounded up to min_io, but never past the bytes written at the start (the first frame
    // follows them).
    const uint64_t length =
        std::min<uint64_t>(alignUp(static_cast<uint64_t>(header), minIo, 0), w.start_chunk_length);
    // The header buffer is released when the host reports this write done.
    w.flags |= KELMMXF_WRITE_HEADER_BUSY | KELMMXF_WRITE_RELEASE_HEADER;
    if (const int32_t rc = kelmmxf_write_chunk(handle, &w.header_buffer, 0, 0, length, &w.header_buffer);
        rc != KELMMXF_SUCCESS) {
        w.flags &= ~(KELMMXF_WRITE_HEADER_BUSY | KELMMXF_WRITE_RELEASE_HEADER);
        // A final size of 0 makes every later call report WRITE_FAILED.
        w.final_size = 0;
        return rc;
    }
    if (size != nullptr) *size = w.final_size;
    return KELMMXF_SUCCESS;
}

// Only handles flagged as write handles pass; a null handle is reported through nullArgument with
// the caller's name.
int32_t kelmmxf_check_write_handle(const char* name, const kelmmxf_file_t* handle) {
    if (handle == nullptr) return nullArgument(name);
    if ((handle->state_flags & KELMMXF_STATE_WRITE_HANDLE) == 0) {
        kelmmxf_log(0, "%s: file is no write file", name);
        return KELMMXF_WRONG_MODE;
    }
    return KELMMXF_SUCCESS;
}

// Logs the needed and free byte counts truncated to 32 bits and always returns NO_SPACE, so
// callers can return it directly.
int32_t kelmmxf_write_length_error(const char* name, int number, uint64_t needed, uint64_t free) {
    kelmmxf_log(0, "%s@%s:%d: length error: %u > %u", "kelmmxf_shrink_wbuffer_start_int", name, number,
                static_cast<uint32_t>(needed), static_cast<uint32_t>(free));
    return KELMMXF_NO_SPACE;
}
