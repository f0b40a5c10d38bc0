// Index tables: finding, parsing and loading segments, serving entries, segment sizes.
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_limits.h"
#include "mxf/lib/kelmmxf_read.h"
#include "mxf/lib/kelmmxf_read_internal.h"
#include "mxf/lib/kelmmxf_recover.h"
#include "platform/byte_order.h"
#include "platform/system_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

using namespace kelmmxf_detail;

namespace {

bool unknownDuration(uint64_t duration) { return duration == 0 || duration == UINT64_MAX; }

// Edit units per segment, where 0 stands for the clip duration.
uint64_t unitsPerSegment(const kelmmxf_file_t* h) {
    return h->edit_units_per_segment != 0 ? h->edit_units_per_segment : h->duration;
}

// Finds an index table segment in the bytes held; its value must lie inside them.
int32_t findSegment(kelmmxf_file_t* h, const uint8_t* data, uint64_t held, kelmmxf_data_range* value, uint8_t* ber) {
    const kelmmxf_data_range range{data, held};
    int32_t rc = kelmmxf_find_section_with_len(h, value, ber, &range, KELMMXF_UL_INDEX_TABLE_SEGMENT);
    if (rc != KELMMXF_SUCCESS) return rc;
    const uint64_t before = static_cast<uint64_t>(value->start - data);
    if (value->length > held - before) {
        kelmmxf_log(0, "kelmmxf_init_index_access: index table segment of %llu bytes exceeds the %llu bytes read",
                    static_cast<unsigned long long>(value->length), static_cast<unsigned long long>(held - before));
        return KELMMXF_INVALID_DATA;
    }
    return KELMMXF_SUCCESS;
}

// True when a partition pack other than the one the bytes start with lies before the
// segment's key. With `repeatsHeader`, only such a pack whose HeaderByteCount is not 0 counts.
bool segmentAfterAnotherPartition(kelmmxf_file_t* h, const uint8_t* data, uint64_t held, const uint8_t* segment,
                                  bool repeatsHeader = false) {
    uint8_t ber = 0;
    uint64_t length = 0;
    if (held < 16 || kelmmxf_check_key(data, KELMMXF_UL_PARTITION_PACK_GENERIC) != KELMMXF_SUCCESS ||
        klvAt(data, held, &ber, &length) != KELMMXF_SUCCESS)
        return false;
    const uint64_t first = 16 + ber + length;
    if (segment < data + first) return false;
    const kelmmxf_data_range between{data + first, static_cast<uint64_t>(segment - data) - first};
    const uint8_t* pack = nullptr;
    if (between.length == 0 ||
        kelmmxf_find_section(h, &pack, &between, KELMMXF_UL_PARTITION_PACK_GENERIC) != KELMMXF_SUCCESS)
        return false;
    if (!repeatsHeader) return true;
    // HeaderByteCount at value offset 32 of a pack that lies before the segment.
    const uint64_t before = static_cast<uint64_t>(segment - pack);
    return klvAt(pack, before, &ber, &length) == KELMMXF_SUCCESS && length >= 88 && be64(pack + 16 + ber + 32) != 0;
}

// The index entry array of loaded segment slot `slot`: where its elements start, and the
// bytes of the segment's value from there. -11 when the slot lies outside the index table
// buffer or the array's header outside the value; the key check's code when the slot holds
// no segment, -9 for a bad BER length.
struct SlotArray {
    const uint8_t* header;  // the array's count and element length
    uint64_t bytes;         // value bytes after the header
};
int32_t slotArray(const kelmmxf_file_t* h, uint64_t slot, SlotArray* out) {
    const uint64_t at = slot * h->its_length;  // slot < 2^32, its_length < 2^32
    if (h->index_table == nullptr || h->its_length == 0 || at + h->its_length > h->index_table_size)
        return KELMMXF_NOT_AVAILABLE;
    const uint8_t* segment = h->index_table + at;
    int32_t rc = kelmmxf_check_key(segment, KELMMXF_UL_INDEX_TABLE_SEGMENT);
    if (rc != KELMMXF_SUCCESS) return rc;
    uint8_t ber = 0;
    uint64_t length = 0;
    if (klvAt(segment, h->its_length, &ber, &length) != KELMMXF_SUCCESS) return KELMMXF_INVALID_DATA;
    if (h->entry_array_offset + 8ull > length) return KELMMXF_NOT_AVAILABLE;
    out->header = segment + 16 + ber + h->entry_array_offset;
    out->bytes = length - h->entry_array_offset - 8;
    return KELMMXF_SUCCESS;
}

// File offset of index segment `first` of a clip whose segments lie one per partition:
// segment i lies in the partition after body partition i; the clip's last segment (`first`
// equal to `last`) may lie in the footer partition, which the body partitions do not list.
int32_t partitionSegmentOffset(kelmmxf_file_t* h, uint32_t first, uint32_t last, uint64_t* offset, const char* kName) {
    const bool inFooter = h->partition_offsets != nullptr && static_cast<uint64_t>(first) + 1 == h->partition_count &&
                          first == last && h->footer_partition_offset != 0;
    if (!inFooter && (h->partition_offsets == nullptr || static_cast<uint64_t>(first) + 2 > h->partition_count)) {
        kelmmxf_log(0, "%s: index error, %lu >= %lu", kName, static_cast<unsigned long>(first + 1),
                    static_cast<unsigned long>(h->partition_count));
        return KELMMXF_INVALID_DATA;
    }
    const uint64_t partition = inFooter ? h->footer_partition_offset : h->partition_offsets[first + 1];
    uint64_t skip = h->partition_pack_skip;
    if (h->body_header_metadata != 0) {
        // The partition may repeat the header metadata before its index segment.
        BodyPartitionLead lead{};
        const int32_t rc = readBodyPartitionLead(h, partition, &lead, kName);
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(0, "%s: no usable partition pack for segment %lu (%d)", kName, static_cast<unsigned long>(first),
                        static_cast<int>(rc));
            return KELMMXF_INVALID_DATA;
        }
        if (lead.headerBytes != 0) skip = lead.packAndFill + lead.headerBytes;
    }
    if (__builtin_add_overflow(partition, skip, offset)) return KELMMXF_INVALID_DATA;
    return KELMMXF_SUCCESS;
}

// Loads the index segments of a clip whose segments lie one per partition and hold differing
// numbers of entries (ffmpeg closes a partition at a GOP boundary): every segment the
// partitions hold, each in a slot as long as the longest, and the frame after each segment's
// last entry in segment_ends. Each segment must start (Index Start Position) where the entries
// before it end, and lay out its entry array as the first does. True when the segments were
// loaded so; false leaves the handle as it was.
bool loadDifferingSegments(kelmmxf_file_t* h) {
    static const char* const kName = "kelmmxf_init_index_access";
    const uint64_t fileBytes = knownFileSize(h);
    if (h->index_mode != 3 || h->static_slot != 0 || fileBytes == 0 || h->partition_count < 2 ||
        h->index_entry_length == 0 || unknownDuration(h->duration) || (h->state_flags & KELMMXF_STATE_RECOVERY_NEEDED))
        return false;
    // The segments: as many as the partitions hold one after the other, and the longest.
    uint64_t count = 0;
    uint64_t longest = 0;
    for (uint64_t i = 0; i < h->partition_count; ++i) {
        uint64_t offset = 0;
        uint64_t end = 0;
        if (i + 1 == h->partition_count && h->footer_partition_offset == 0) break;
        if (partitionSegmentOffset(h, static_cast<uint32_t>(i), static_cast<uint32_t>(i), &offset, kName) !=
            KELMMXF_SUCCESS)
            break;
        uint32_t rest = 0;
        const int64_t got = readScratchAligned(h, offset, 32, &rest, kName);
        uint8_t ber = 0;
        uint64_t length = 0;
        if (got < 25 || kelmmxf_check_key(h->scratch.data + rest, KELMMXF_UL_INDEX_TABLE_SEGMENT) != KELMMXF_SUCCESS ||
            klvHeaderAt(h->scratch.data + rest, static_cast<uint64_t>(got), &ber, &length) != KELMMXF_SUCCESS ||
            __builtin_add_overflow(offset, 16 + ber + length, &end) || end > fileBytes)
            break;
        longest = std::max<uint64_t>(longest, 16 + ber + length);
        ++count;
    }
    // Slots as long as the longest segment, the table no larger than the file holds twice over.
    uint64_t tableBytes = 0;
    if (count < 2 || longest < h->its_length || longest + h->callbacks.min_io > h->scratch_size ||
        __builtin_mul_overflow(count, longest, &tableBytes) || tableBytes > KELMMXF_MAX_INDEX_TABLE ||
        tableBytes / 2 > fileBytes)
        return false;
    auto* table = static_cast<uint8_t*>(std::calloc(tableBytes, 1));
    auto* ends = static_cast<uint64_t*>(std::calloc(count, sizeof(uint64_t)));
    auto* leads = static_cast<uint64_t*>(std::calloc(count, sizeof(uint64_t)));
    const uint32_t itsLength = h->its_length;
    h->its_length = static_cast<uint32_t>(longest);
    bool loaded = table != nullptr && ends != nullptr && leads != nullptr;
    // The essence of segment i's body partition lies behind the leads of the body partitions
    // after the first one up to it.
    for (uint64_t i = 1; loaded && i < count; ++i) {
        BodyPartitionLead lead{};
        loaded = readBodyPartitionLead(h, h->partition_offsets[i], &lead, kName) == KELMMXF_SUCCESS &&
                 !__builtin_add_overflow(leads[i - 1], lead.packAndFill, &leads[i]) &&
                 !__builtin_add_overflow(leads[i], lead.headerBytes, &leads[i]) &&
                 !__builtin_add_overflow(leads[i], lead.indexBytes, &leads[i]) && leads[i] <= fileBytes;
    }
    uint64_t frames = 0;
    for (uint64_t i = 0; loaded && i < count; ++i) {
        uint8_t* segment = table + i * longest;
        loaded = kelmmxf_load_index_segment(h, static_cast<uint32_t>(i), static_cast<uint32_t>(i), segment) == 1;
        uint8_t ber = 0;
        uint64_t length = 0;
        kelmmxf_data_range value{};
        kelmmxf_data_range item{};
        uint32_t entries = 0;
        uint32_t elementLength = 0;
        loaded = loaded && kelmmxf_check_key(segment, KELMMXF_UL_INDEX_TABLE_SEGMENT) == KELMMXF_SUCCESS &&
                 klvAt(segment, longest, &ber, &length) == KELMMXF_SUCCESS;
        if (loaded) value = {segment + 16 + ber, length};
        loaded = loaded && findItem(h, value, KELMMXF_UL_INDEX_START_POSITION, &item) == KELMMXF_SUCCESS &&
                 item.length == 8 && be64(item.start) == frames;
        loaded = loaded && findItem(h, value, KELMMXF_UL_INDEX_ENTRY_ARRAY, &item) == KELMMXF_SUCCESS &&
                 static_cast<uint64_t>(item.start - value.start) == h->entry_array_offset &&
                 batchHeader(item, &entries, &elementLength) == KELMMXF_SUCCESS &&
                 elementLength == h->index_entry_length && entries != 0;
        if (loaded) ends[i] = frames += entries;
    }
    if (!loaded) {
        h->its_length = itsLength;
        std::free(table);
        std::free(ends);
        std::free(leads);
        return false;
    }
    kelmmxf_log(2, "%s: %llu index segments of differing sizes hold %llu entries", kName,
                static_cast<unsigned long long>(count), static_cast<unsigned long long>(frames));
    std::free(h->index_table);
    h->index_table = table;
    h->index_table_size = static_cast<uint32_t>(tableBytes);
    std::free(h->segment_ends);
    h->segment_ends = ends;
    std::free(h->segment_leads);
    h->segment_leads = leads;
    h->first_loaded_segment = 0;
    h->loaded_segment_count = static_cast<uint32_t>(count);
    return true;
}

// The frame's segment and its element in that segment, from the segment ends when segments
// differ in size, else from the edit units per segment.
void segmentAndElement(const kelmmxf_file_t* h, uint64_t frame, uint64_t perSegment, uint64_t* segment,
                       uint64_t* element) {
    if (h->segment_ends != nullptr) {
        const uint64_t* const ends = h->segment_ends;
        const uint64_t s = static_cast<uint64_t>(std::upper_bound(ends, ends + h->loaded_segment_count, frame) - ends);
        *segment = s;
        *element = s == 0 ? frame : frame - h->segment_ends[s - 1];
        return;
    }
    *segment = frame / perSegment;
    *element = frame % perSegment;
}

// The frame's index entry (kelmmxf_get_index_entry), with its messages when `report` is set.
int32_t findEntry(const kelmmxf_file_t* h, uint64_t frame, const uint8_t** entry, bool report) {
    static const char* const kName = "kelmmxf_get_index_entry";
    if (!(h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY)) {
        if (report) kelmmxf_log(0, "%s: file has no index entry array", kName);
        return KELMMXF_NOT_AVAILABLE;
    }
    const uint64_t perSegment = unitsPerSegment(h);
    if (perSegment == 0 || perSegment == UINT64_MAX || h->its_length == 0 || h->index_table == nullptr) {
        if (report) kelmmxf_log(0, "%s: no edit units per segment", kName);
        return KELMMXF_INVALID_DATA;
    }
    uint64_t s = 0;
    uint64_t i = 0;
    segmentAndElement(h, frame, perSegment, &s, &i);
    // The element must lie wholly inside its slot and the buffer.
    const bool inRange =
        s >= h->first_loaded_segment && s <= static_cast<uint64_t>(h->first_loaded_segment) + h->loaded_segment_count;
    SlotArray array{};
    int32_t rc = inRange && s - h->first_loaded_segment <= UINT32_MAX && i <= UINT32_MAX
                     ? slotArray(h, s - h->first_loaded_segment, &array)
                     : KELMMXF_NOT_AVAILABLE;
    if (rc == KELMMXF_SUCCESS && (i + 1) * h->index_entry_length > array.bytes) rc = KELMMXF_NOT_AVAILABLE;
    if (rc != KELMMXF_SUCCESS) {
        if (rc == KELMMXF_NOT_AVAILABLE && report)
            kelmmxf_log(0, "%s: load of segment %lu failed", kName, static_cast<unsigned long>(s));
        return rc;
    }
    if (be32(array.header + 4) != h->index_entry_length) {
        if (report)
            kelmmxf_log(0, "%s: can not handle index array element length %lu!", kName,
                        static_cast<unsigned long>(be32(array.header + 4)));
        return KELMMXF_INVALID_DATA;
    }
    if (be32(array.header) <= i) {
        if (report)
            kelmmxf_log(0, "%s: element count %lu, need index %lu!", kName,
                        static_cast<unsigned long>(be32(array.header)), static_cast<unsigned long>(i));
        return KELMMXF_INVALID_DATA;
    }
    *entry = array.header + 8 + i * h->index_entry_length;
    return KELMMXF_SUCCESS;
}

// Frames from 0 up to the last one whose entry the loaded segments hold (as findEntry serves
// them); UINT64_MAX when the index gives no such count.
uint64_t indexedFrames(const kelmmxf_file_t* h) {
    const uint64_t perSegment = unitsPerSegment(h);
    if (unknownDuration(perSegment) || h->index_entry_length == 0) return UINT64_MAX;
    uint64_t frames = 0;
    for (uint64_t slot = 0; slot < h->loaded_segment_count; ++slot) {
        SlotArray array{};
        if (slotArray(h, slot, &array) != KELMMXF_SUCCESS || be32(array.header + 4) != h->index_entry_length) continue;
        const uint64_t held = std::min({uint64_t{be32(array.header)}, array.bytes / h->index_entry_length, perSegment});
        uint64_t end = 0;
        if (held == 0) continue;
        if (__builtin_mul_overflow(h->first_loaded_segment + slot, perSegment, &end) ||
            __builtin_add_overflow(end, held, &end))
            return UINT64_MAX;
        frames = std::max(frames, end);
    }
    return frames;
}

// The segment in loaded slot `slot`, its value as far as the slot's bytes reach: a later
// segment may be longer than the first, whose length sizes the slots (`cut` tells). False
// when the slot holds no index table segment.
bool slotSegment(const kelmmxf_file_t* h, uint64_t slot, kelmmxf_data_range* value, bool* cut = nullptr) {
    const uint64_t at = slot * h->its_length;  // slot < 2^32, its_length < 2^32
    if (h->index_table == nullptr || h->its_length == 0 || at + h->its_length > h->index_table_size) return false;
    const uint8_t* segment = h->index_table + at;
    uint8_t ber = 0;
    uint64_t length = 0;
    if (kelmmxf_check_key(segment, KELMMXF_UL_INDEX_TABLE_SEGMENT) != KELMMXF_SUCCESS ||
        klvHeaderAt(segment, h->its_length, &ber, &length) != KELMMXF_SUCCESS)
        return false;
    value->start = segment + 16 + ber;
    value->length = std::min<uint64_t>(length, h->its_length - 16 - ber);
    if (cut != nullptr) *cut = length > value->length;
    return true;
}

// True when loaded slots 0 .. slots-1 hold segments of differing sizes: a segment longer
// than its slot, or one that holds another number of entries than the first (the last one
// more).
bool segmentsDiffer(const kelmmxf_file_t* h, uint64_t slots) {
    uint64_t first = 0;
    for (uint64_t slot = 0; slot < slots; ++slot) {
        kelmmxf_data_range value{};
        bool cut = false;
        if (!slotSegment(h, slot, &value, &cut)) return false;
        if (cut) return true;
        if (h->entry_array_offset + 8ull > value.length) return false;
        const uint64_t entries = be32(value.start + h->entry_array_offset);
        if (slot == 0) first = entries;
        if (slot + 1 < slots ? entries != first : entries > first) return true;
    }
    return false;
}

// Entries loaded slot `slot` stands for: as many as its array counts, no more than a slot's
// bytes could hold nor a segment's edit units. A slot whose array cannot be read (it holds no
// segment, or one whose array does not match the first segment's) counts as many as it could
// hold, with `readable` false.
uint64_t slotEntries(const kelmmxf_file_t* h, uint64_t slot, uint64_t perSegment, bool* readable) {
    const uint64_t most = std::min<uint64_t>(perSegment, h->its_length / h->index_entry_length);
    *readable = false;
    kelmmxf_data_range value{};
    if (!slotSegment(h, slot, &value) || h->entry_array_offset + 8ull > value.length) return most;
    const uint8_t* header = value.start + h->entry_array_offset;
    if (be32(header + 4) != h->index_entry_length) return most;
    *readable = true;
    return std::min<uint64_t>(most, be32(header));
}

// True when loaded slot `slot` holds a segment whose Index Start Position is `start`.
bool slotStartsAt(kelmmxf_file_t* h, uint64_t slot, uint64_t start) {
    kelmmxf_data_range segment{};
    kelmmxf_data_range value{};
    return slotSegment(h, slot, &segment) &&
           findItem(h, segment, KELMMXF_UL_INDEX_START_POSITION, &value) == KELMMXF_SUCCESS && value.length == 8 &&
           be64(value.start) == start;
}

// The frames the loaded segments hold entries for. A segment covers the edit units it states
// (the first segment's Index Duration), so one that holds fewer entries leaves a gap of frames
// that no entry serves. When every loaded segment but the last holds the same number of
// entries, fewer than stated, the last no more, and each segment starts (Index Start
// Position) where that many entries a segment put it, the segments cover as many edit units
// as they hold entries: the edit units per segment become that number, and the frames follow
// each other without gaps. In every case the frames are at most the entries the segments
// stand for together (slotEntries): no more than the loaded bytes could hold.
uint64_t heldFrames(kelmmxf_file_t* h) {
    if (h->segment_ends != nullptr) return h->loaded_segment_count != 0 ? h->segment_ends[h->loaded_segment_count - 1] : 0;
    const uint64_t perSegment = unitsPerSegment(h);
    if (unknownDuration(perSegment) || h->index_entry_length == 0) return UINT64_MAX;
    const uint64_t slots = h->loaded_segment_count;
    uint64_t entries = 0;
    uint64_t each = 0;
    bool even = slots >= 2 && h->edit_units_per_segment != 0;
    for (uint64_t slot = 0; slot < slots; ++slot) {
        bool readable = false;
        const uint64_t held = slotEntries(h, slot, perSegment, &readable);
        entries += held;  // at most 2^32 slots of fewer than 2^32 entries
        if (slot == 0) each = held;
        // Every segment holds as many entries as the first, the last at most as many.
        const bool likeTheFirst = slot + 1 < slots ? held == each : held <= each;
        if (!readable || held == 0 || !likeTheFirst) even = false;
    }
    for (uint64_t slot = 0; even && each < perSegment && slot < slots; ++slot)
        even = slotStartsAt(h, slot, slot * each);  // each < 2^32, slot < 2^32
    if (even && each < perSegment) {
        kelmmxf_log(2, "%s: index segments state %llu edit units, but hold %llu entries each", "kelmmxf_open_read",
                    static_cast<unsigned long long>(perSegment), static_cast<unsigned long long>(each));
        h->edit_units_per_segment = each;
    }
    return std::min(indexedFrames(h), entries);
}

// Bytes of the content package at the file position `at`: its KLV items, fills included, up
// to the next item with the key it starts with, a partition pack or a random index pack, up to
// bytes that are no KLV item or the end of the file, at most KELMMXF_MAX_PACKAGE_ITEMS items;
// a fill that ends the package is not counted. Never less than KELMMXF_MIN_PACKAGE_BYTES,
// whatever lies there. Small reads through the scratch buffer; -4 when one fails (logged
// under `name`).
int32_t packageBytesAt(kelmmxf_file_t* h, uint64_t at, const char* name, uint64_t* bytes) {
    uint8_t firstKey[16] = {};
    uint64_t position = at;
    uint64_t end = at;  // after the last item that is no fill
    for (uint32_t item = 0; item < KELMMXF_MAX_PACKAGE_ITEMS; ++item) {
        uint32_t rest = 0;
        const int64_t got = readScratchAligned(h, position, 32, &rest, name);
        if (got < 0) return KELMMXF_READ_FAILED;
        const uint8_t* p = h->scratch.data + rest;
        uint8_t ber = 0;
        uint64_t length = 0;
        uint64_t next = 0;
        if (klvHeaderAt(p, static_cast<uint64_t>(got), &ber, &length) != KELMMXF_SUCCESS ||
            (item != 0 && (std::memcmp(p, firstKey, 16) == 0 ||
                           kelmmxf_check_key(p, KELMMXF_UL_PARTITION_PACK_GENERIC) == KELMMXF_SUCCESS ||
                           kelmmxf_check_key(p, KELMMXF_UL_RANDOM_INDEX_PACK) == KELMMXF_SUCCESS)) ||
            __builtin_add_overflow(position, 16 + ber + length, &next))
            break;
        if (item == 0) std::memcpy(firstKey, p, 16);
        if (kelmmxf_check_key(p, KELMMXF_UL_KLV_FILL_ITEM) != KELMMXF_SUCCESS) end = next;
        position = next;
    }
    *bytes = std::max(end - at, KELMMXF_MIN_PACKAGE_BYTES);
    return KELMMXF_SUCCESS;
}

// The first frame below `frames` whose index entry states a stream offset less than
// KELMMXF_MIN_PACKAGE_BYTES after the entry before it (frames whose entries the loaded
// segments do not hold are passed over): its number, its offset and the one before. False
// when every entry lies at least that far after the one before. Reads the loaded segments.
bool entryCloserThanAPackage(const kelmmxf_file_t* h, uint64_t frames, uint64_t* frame, uint64_t* offset,
                             uint64_t* before) {
    const uint64_t perSegment = unitsPerSegment(h);
    if (unknownDuration(perSegment) || h->index_entry_length < 11) return false;
    bool seen = false;
    uint64_t last = 0;
    for (uint64_t slot = 0; slot < h->loaded_segment_count; ++slot) {
        SlotArray array{};
        if (slotArray(h, slot, &array) != KELMMXF_SUCCESS || be32(array.header + 4) != h->index_entry_length) continue;
        uint64_t start = 0;
        uint64_t held = std::min<uint64_t>(be32(array.header), array.bytes / h->index_entry_length);
        if (h->segment_ends != nullptr) {
            start = slot == 0 ? 0 : h->segment_ends[slot - 1];
        } else {
            held = std::min(held, perSegment);
            if (__builtin_mul_overflow(h->first_loaded_segment + slot, perSegment, &start)) break;
        }
        if (start >= frames) break;
        held = std::min(held, frames - start);
        for (uint64_t i = 0; i < held; ++i) {
            const uint64_t stream = be64(array.header + 8 + i * h->index_entry_length + 3);
            if (seen && (stream < last || stream - last < KELMMXF_MIN_PACKAGE_BYTES)) {
                *frame = start + i;
                *offset = stream;
                *before = last;
                return true;
            }
            seen = true;
            last = stream;
        }
    }
    return false;
}

// Makes the packages scanPackages found the clip's index: one segment in memory, of an
// element of `elementLength` bytes (11, or 15 with the slice offset) for each, covering them
// all. -3 when it cannot be allocated, -12 when it would pass the index table limit.
int32_t adoptScannedPackages(kelmmxf_file_t* h, uint64_t packages, uint32_t elementLength) {
    // Key, a 4-byte BER length, the array's count and element length, its elements.
    const uint64_t value = 8 + packages * elementLength;  // packages < 2^32
    const uint64_t bytes = 16 + 5 + value;
    if (bytes > KELMMXF_MAX_INDEX_TABLE) return KELMMXF_NO_SPACE;
    auto* table = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (table == nullptr) return KELMMXF_ALLOC_FAILED;
    std::memcpy(table, KELMMXF_UL_INDEX_TABLE_SEGMENT->key, 16);
    table[16] = 0x84;
    platform::storeBE32(table + 17, static_cast<uint32_t>(value));  // below the table limit
    platform::storeBE32(table + 21, static_cast<uint32_t>(packages));
    platform::storeBE32(table + 25, elementLength);
    for (uint64_t k = 0; k < packages; ++k)
        std::memcpy(table + 29 + k * elementLength, h->index_entries + k * 15, elementLength);
    std::free(h->index_table);
    h->index_table = table;
    h->index_table_size = static_cast<uint32_t>(bytes);
    h->its_length = static_cast<uint32_t>(bytes);
    h->entry_array_offset = 0;
    h->index_entry_length = elementLength;
    h->first_loaded_segment = 0;
    h->loaded_segment_count = 1;
    h->edit_units_per_segment = packages;
    h->edit_unit_byte_count = 0;
    h->segment_stride = 0;
    std::free(h->segment_ends);
    h->segment_ends = nullptr;
    std::free(h->segment_leads);
    h->segment_leads = nullptr;
    return KELMMXF_SUCCESS;
}

// Measures the content package at `first` (packageBytesAt): below := whether the Edit Unit
// Byte Count is smaller, which is then logged at level 2 under `name`. -4 when a read fails.
int32_t editUnitsBelowPackage(kelmmxf_file_t* h, uint64_t first, const char* name, bool* below) {
    uint64_t package = 0;
    const int32_t rc = packageBytesAt(h, first, name, &package);
    if (rc != KELMMXF_SUCCESS) return rc;
    *below = h->edit_unit_byte_count < package;
    if (*below)
        kelmmxf_log(2,
                    "%s: index segments state edit units of %u bytes, but the content package at the essence start "
                    "holds %llu bytes",
                    name, h->edit_unit_byte_count, static_cast<unsigned long long>(package));
    return KELMMXF_SUCCESS;
}

// The entry entryCloserThanAPackage found, logged at level 2 under `name`.
void logCloseEntries(const char* name, uint64_t frame, uint64_t offset, uint64_t before) {
    kelmmxf_log(2, "%s: index entries state stream offset %llu for edit unit %llu, but %llu for the one before", name,
                static_cast<unsigned long long>(offset), static_cast<unsigned long long>(frame),
                static_cast<unsigned long long>(before));
}

// An index that is not believed gives way to the content packages the file holds from `first`
// on (when `located`), at most `most`: scanPackages, then adoptScannedPackages with entries of
// `elementLength` bytes; packages := their count, logged at level 2 under `name`. -9 when no
// complete package lies there, -13 for a handle of the static pool, or the failure of the scan
// or of the adoption, each logged at level 0.
int32_t replaceIndexWithPackages(kelmmxf_file_t* h, bool located, uint64_t first, uint64_t most, uint32_t elementLength,
                                 const char* name, uint64_t* packages) {
    *packages = 0;
    if (h->static_slot != 0) {
        kelmmxf_log(0, "%s: the index is not believed, and a handle of the static pool cannot hold another", name);
        return KELMMXF_NOT_SUPPORTED;
    }
    int32_t rc = located ? scanPackages(h, first, most, packages) : KELMMXF_SUCCESS;
    if (rc == KELMMXF_SUCCESS && *packages == 0) rc = KELMMXF_INVALID_DATA;
    if (rc == KELMMXF_SUCCESS) rc = adoptScannedPackages(h, *packages, elementLength);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: the index is not believed, and no content package was read from the essence start (%ld/%s)",
                    name, static_cast<long>(rc), kelmmxf_error_text(rc));
        return rc;
    }
    kelmmxf_log(2, "%s: the file holds %llu content packages from the essence start", name,
                static_cast<unsigned long long>(*packages));
    return KELMMXF_SUCCESS;
}

// The recovery search's replacement of an index that is not believed: replaceIndexWithPackages
// from `first` (when `located`), at most as many packages as the index table limit gives
// elements of `elementLength` bytes. The scan's package checks note the layout of the packages
// they pass: the layout the clip was given (its image start offset included) stays. What the
// scan changes goes back when it fails: the clip then still needs its recovery. Segments the
// search copied from the partitions are no longer the index. counted := whether the packages
// were counted, packages := their count; replaceIndexWithPackages' codes.
int32_t countPackagesInsteadOfIndex(kelmmxf_file_t* h, bool located, uint64_t first, uint32_t elementLength,
                                    const char* name, bool* counted, uint64_t* packages) {
    uint32_t* const layout[] = {&h->picture_item_offset, &h->picture_ber_size,     &h->video_hdr,
                                &h->sound_header_size,   &h->sound_channel_stride, &h->sound_items_size,
                                &h->data_item_size,      &h->data_item_count};
    uint32_t kept[std::size(layout)] = {};
    for (size_t i = 0; i < std::size(layout); ++i) kept[i] = *layout[i];
    const uint32_t flags = h->state_flags;
    const uint64_t units = h->edit_units_per_segment;
    const uint64_t firstPackage = h->first_package_offset;
    const int64_t position = h->read_position;
    const uint32_t scanned = h->scan_entry_count;
    const int32_t rc = replaceIndexWithPackages(h, located, first, (KELMMXF_MAX_INDEX_TABLE - 29) / elementLength,
                                                elementLength, name, packages);
    if (rc != KELMMXF_SUCCESS || (h->init_bits & KELMMXF_INIT_LAYOUT_READY))
        for (size_t i = 0; i < std::size(layout); ++i) *layout[i] = kept[i];
    if (rc != KELMMXF_SUCCESS) {
        h->state_flags = flags;
        h->edit_units_per_segment = units;
        h->first_package_offset = firstPackage;
        h->read_position = position;
        h->scan_entry_count = scanned;
        *packages = 0;
        return rc;
    }
    h->index_bytes_copied = 0;
    *counted = true;
    return KELMMXF_SUCCESS;
}

}  // namespace

int32_t kelmmxf_parse_index_segment(kelmmxf_file_t* handle, const kelmmxf_data_range* segment) {
    static const char* const kName = "kelmmxf_parse_index_segment";
    if (handle == nullptr || segment == nullptr || segment->start == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    kelmmxf_data_range v{};
    int32_t rc = findItem(h, *segment, KELMMXF_UL_EDIT_UNIT_BYTE_COUNT, &v);
    if (rc == KELMMXF_SUCCESS && v.length != 4) rc = KELMMXF_INVALID_DATA;
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: error finding edit_unit_byte_count", kName);
        return rc;
    }
    h->edit_unit_byte_count = be32(v.start);
    rc = findItem(h, *segment, KELMMXF_UL_INDEXSID, &v);
    if (rc == KELMMXF_SUCCESS && v.length != 4) rc = KELMMXF_INVALID_DATA;
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: error finding index_sid", kName);
        return rc;
    }
    if (be32(v.start) != h->index_sid)
        kelmmxf_log(2, "%s: index_sid changed from %u to %u", kName, h->index_sid, be32(v.start));
    h->index_sid = be32(v.start);
    rc = findItem(h, *segment, KELMMXF_UL_BODYSID, &v);
    if (rc == KELMMXF_SUCCESS && v.length != 4) rc = KELMMXF_INVALID_DATA;
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: error finding body_sid", kName);
        return rc;
    }
    if (be32(v.start) != h->body_sid) kelmmxf_log(2, "%s: body_sid changed from %u to %u", kName, h->body_sid, be32(v.start));
    h->body_sid = be32(v.start);

    rc = findItem(h, *segment, KELMMXF_UL_DELTA_ENTRY_ARRAY, &v);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: error getting delta entry array", kName);
        return rc;
    }
    if (v.length > KELMMXF_MAX_DELTA_ARRAY_BYTES) {
        kelmmxf_log(0, "%s: not enough space for delta entry array (%lu)", kName, static_cast<unsigned long>(v.length));
        return KELMMXF_NO_SPACE;
    }
    uint32_t count = 0;
    uint32_t elementLength = 0;
    if (v.length < 8) return KELMMXF_INVALID_DATA;
    elementLength = be32(v.start + 4);
    if (elementLength != 6) {
        kelmmxf_log(0, "%s: don't know how to handle delta entry length %lu", kName, static_cast<unsigned long>(elementLength));
        return KELMMXF_INVALID_DATA;
    }
    if (batchHeader(v, &count, &elementLength) != KELMMXF_SUCCESS || count > KELMMXF_MAX_DELTA_ENTRIES) {
        kelmmxf_log(0, "%s: delta entry array holds fewer entries than it states", kName);
        return KELMMXF_INVALID_DATA;
    }
    h->delta_entry_count = count;
    std::memset(h->delta_entries, 0, sizeof(h->delta_entries));
    std::memcpy(h->delta_entries, v.start + 8, static_cast<size_t>(count) * 6);

    rc = findItem(h, *segment, KELMMXF_UL_INDEX_DURATION, &v);
    if (rc == KELMMXF_SUCCESS && v.length != 8) rc = KELMMXF_INVALID_DATA;
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: error getting index duration", kName);
        return rc;
    }
    h->edit_units_per_segment = be64(v.start);

    h->index_entry_length = 0;
    rc = findItem(h, *segment, KELMMXF_UL_INDEX_ENTRY_ARRAY, &v);
    if (rc == KELMMXF_NOT_FOUND) return KELMMXF_SUCCESS;
    if (rc != KELMMXF_SUCCESS) return rc;
    if (batchHeader(v, &count, &elementLength) != KELMMXF_SUCCESS || elementLength < 11) {
        kelmmxf_log(0, "%s: invalid index entry array", kName);
        return KELMMXF_INVALID_DATA;
    }
    h->state_flags |= KELMMXF_STATE_INDEX_ENTRY_ARRAY;
    h->index_entry_length = elementLength;
    h->entry_array_offset = static_cast<uint32_t>(v.start - segment->start);
    if (segment->length > UINT32_MAX - 20) return KELMMXF_INVALID_DATA;
    if (h->its_length == 0) h->its_length = static_cast<uint32_t>(segment->length + 20);
    if (h->index_table == nullptr) {
        // A slot per partition, but no more slots than the file could fill with segments of
        // this length: the table stays within the file's size wherever that is known.
        uint64_t slots = h->partition_count == 0 ? 1 : h->partition_count;
        if (knownFileSize(h) != 0) slots = std::max<uint64_t>(1, std::min(slots, knownFileSize(h) / h->its_length));
        const uint64_t bytes = slots * h->its_length;
        if (bytes > KELMMXF_MAX_INDEX_TABLE) {
            kelmmxf_log(0, "%s: index buffer of %llu bytes not plausible", kName, static_cast<unsigned long long>(bytes));
            return KELMMXF_INVALID_DATA;
        }
        h->index_table = static_cast<uint8_t*>(std::calloc(bytes, 1));
        if (h->index_table == nullptr) {
            kelmmxf_log(0, "%s: could not alloc index buffer", kName);
            return KELMMXF_ALLOC_FAILED;
        }
        h->index_table_size = static_cast<uint32_t>(bytes);
    }
    kelmmxf_log(4, "%s: use its_length %lu", kName, static_cast<unsigned long>(h->its_length));
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_load_index_segment(kelmmxf_file_t* handle, uint32_t first, uint32_t last, uint8_t* destination) {
    static const char* const kName = "kelmmxf_load_index_segment";
    if (handle == nullptr || destination == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    uint64_t offset = 0;
    if (h->index_mode == 3) {
        const int32_t rc = partitionSegmentOffset(h, first, last, &offset, kName);
        if (rc != KELMMXF_SUCCESS) return rc;
    } else {
        // The first segment's key was found, in the footer too: later ones follow at the stride.
        if (__builtin_add_overflow(h->first_segment_position, static_cast<uint64_t>(first) * h->segment_stride, &offset))
            return KELMMXF_INVALID_DATA;
    }
    uint64_t aligned = offset;
    uint32_t rest = 0;
    kelmmxf_align_offset64(&aligned, h->callbacks.min_io, &rest);
    uint32_t k = 1;
    uint64_t size = static_cast<uint64_t>(rest) + h->its_length;
    const uint32_t perRead = h->segment_stride != 0 ? h->scratch_size / h->segment_stride : 0;
    if (h->segment_stride != 0 && perRead > 1 && last > first && h->index_mode != 3) {
        k = last - first < perRead ? last - first : perRead;
        kelmmxf_log(4, "%s: try to read %u segments at once", kName, k);
        for (;;) {
            size = static_cast<uint64_t>(rest) + static_cast<uint64_t>(k - 1) * h->segment_stride + h->its_length;
            uint64_t rounded = size;
            kelmmxf_align_size64(&rounded, h->callbacks.min_io, 0);
            if (rounded <= h->scratch_size || k == 1) break;
            --k;
            kelmmxf_log(4, "%s: reduce to %u segments at once", kName, k);
        }
    }
    kelmmxf_align_size64(&size, h->callbacks.min_io, 0);
    if (size > h->scratch_size) {
        kelmmxf_log(0, "%s: internal error %lu < %lu", kName, static_cast<unsigned long>(h->scratch_size),
                    static_cast<unsigned long>(size));
        return KELMMXF_INTERNAL_ERROR;
    }
    if (aligned > static_cast<uint64_t>(INT64_MAX)) return KELMMXF_INVALID_DATA;
    const int64_t got = kelmmxf_file_read(h, &h->scratch, 0, static_cast<int64_t>(aligned), size);
    if (got < 0) {
        kelmmxf_log(0, "%s: error loading segment %lu: %ld (type %lu, offset 0x%llx, min_io 0x%lx)", kName,
                    static_cast<unsigned long>(first), static_cast<long>(got), static_cast<unsigned long>(h->index_mode),
                    static_cast<unsigned long long>(aligned), static_cast<unsigned long>(h->callbacks.min_io));
        return KELMMXF_READ_FAILED;
    }
    h->scratch_held = static_cast<uint32_t>(got);
    // Segments are copied only from bytes the read returned.
    for (uint32_t j = 0; j < k; ++j) {
        const uint64_t from = rest + static_cast<uint64_t>(j) * h->segment_stride;
        // The clip's last segment may be shorter than the first and end with the file: the
        // bytes the file lacks read as zeros.
        if (first + j == last && from < static_cast<uint64_t>(got) && from + h->its_length > static_cast<uint64_t>(got)) {
            const uint32_t held = static_cast<uint32_t>(static_cast<uint64_t>(got) - from);
            uint8_t* const to = destination + static_cast<uint64_t>(j) * h->its_length;
            const int32_t copied = kelmmxf_cpyin(h, to, &h->scratch, from, held);
            if (copied < 0) return copied;
            std::memset(to + held, 0, h->its_length - held);
            continue;
        }
        if (from + h->its_length > static_cast<uint64_t>(got)) {
            kelmmxf_log(0, "%s: segment %lu not in the %lld bytes read", kName, static_cast<unsigned long>(first + j),
                        static_cast<long long>(got));
            return KELMMXF_INVALID_DATA;
        }
        const int32_t copied = kelmmxf_cpyin(h, destination + static_cast<uint64_t>(j) * h->its_length, &h->scratch, from,
                                             h->its_length);
        if (copied < 0) return copied;
    }
    return static_cast<int32_t>(k);
}

int32_t kelmmxf_init_index_access(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_init_index_access";
    if (handle == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    kelmmxf_file_t* h = handle;
    const bool fromFooter = (h->state_flags & KELMMXF_STATE_HEADER_FROM_FOOTER) != 0;
    uint64_t position = 0;
    if (h->index_byte_count != 0) {
        kelmmxf_log(4, "%s: ri %lu, pps %lu, hbc %lu", kName, static_cast<unsigned long>(h->run_in),
                    static_cast<unsigned long>(h->partition_pack_skip), static_cast<unsigned long>(h->header_byte_count));
        position = h->run_in + h->partition_pack_skip + h->header_byte_count;
        if (fromFooter) {
            kelmmxf_log(4, "%s: add fpo %llu", kName, static_cast<unsigned long long>(h->footer_partition_offset));
            if (__builtin_add_overflow(position, h->footer_partition_offset, &position)) return KELMMXF_INVALID_DATA;
        }
    } else {
        kelmmxf_log(4, "%s: search first body partition", kName);
        position = (h->partition_offsets != nullptr && h->partition_count != 0) ? h->partition_offsets[0] : 0;
    }
    kelmmxf_log(4, "%s: read %lu at %llu", kName, static_cast<unsigned long>(h->scratch_size),
                static_cast<unsigned long long>(position));
    uint32_t rest = 0;
    int64_t got = readScratchAligned(h, position, h->scratch_size, &rest, kName);
    if (got < 0) {
        const int error = errno;
        kelmmxf_log(0, "%s: error during read (1), (%d/%s)", kName, error, platform::systemErrorText(error).c_str());
        return KELMMXF_READ_FAILED;
    }
    kelmmxf_data_range value{};
    uint8_t ber = 0;
    int32_t rc = findSegment(h, h->scratch.data + rest, static_cast<uint64_t>(got), &value, &ber);
    uint64_t readAt = position - 0;  // file offset of scratch.data + rest
    if (rc == KELMMXF_SUCCESS && h->index_byte_count == 0 && (h->state_flags & KELMMXF_STATE_DUMMY_PARTITIONS) &&
        segmentAfterAnotherPartition(h, h->scratch.data + rest, static_cast<uint64_t>(got), value.start - 16 - ber)) {
        // An unfinished clip of small partitions: that segment indexes the first partition
        // from the second one; the first partition has none.
        rc = KELMMXF_NOT_FOUND;
    }
    if (rc == KELMMXF_SUCCESS && h->index_byte_count == 0 && h->partition_count >= 2 &&
        segmentAfterAnotherPartition(h, h->scratch.data + rest, static_cast<uint64_t>(got), value.start - 16 - ber,
                                     true)) {
        // Small partitions that repeat the header metadata: that segment belongs to a later
        // partition; each partition's segment is found through its pack below.
        rc = KELMMXF_NOT_FOUND;
    }
    if (rc == KELMMXF_SUCCESS) {
        h->index_mode = h->index_byte_count != 0 ? (fromFooter ? 4 : 1) : 2;
        kelmmxf_log(4, "%s:%d found first index segment", kName, 1);
    } else if (rc == KELMMXF_INVALID_DATA) {
        return rc;
    } else {
        if (h->partition_count == 0 && !(h->state_flags & KELMMXF_STATE_DUMMY_PARTITIONS)) {
            kelmmxf_log(0, "%s: index table error (1)", kName);
            return rc;
        }
        if (h->state_flags & KELMMXF_STATE_DUMMY_PARTITIONS) {
            h->state_flags |= KELMMXF_STATE_RECOVERY_NEEDED | KELMMXF_STATE_INDEX_ENTRY_ARRAY;
            h->index_mode = 4;
            kelmmxf_log(2, "%s: no index table found, scan for first frame", kName);
            rc = kelmmxf_recovery_scan_first_frames(h);
            if (rc == KELMMXF_SUCCESS) h->init_bits |= KELMMXF_INIT_INDEX_READY;
            return rc;
        }
        readAt = h->partition_count >= 2 ? h->partition_offsets[1] : h->footer_partition_offset;
        h->body_header_metadata = 0;
        if (h->partition_count >= 2) {
            // A body partition that repeats the header metadata holds its index segment after it.
            BodyPartitionLead lead{};
            rc = readBodyPartitionLead(h, readAt, &lead, kName);
            if (rc == KELMMXF_INVALID_DATA) return rc;
            if (rc == KELMMXF_SUCCESS && lead.headerBytes != 0) {
                h->body_header_metadata = 1;
                readAt += lead.packAndFill + lead.headerBytes;  // no overflow: checked with the file size
                kelmmxf_log(4, "%s: body partitions repeat %llu bytes of header metadata", kName,
                            static_cast<unsigned long long>(lead.headerBytes));
            }
        }
        got = readScratchAligned(h, readAt, h->scratch_size, &rest, kName);
        if (got < 0) {
            const int error = errno;
            kelmmxf_log(0, "%s: error during read (2), (%d/%s)", kName, error, platform::systemErrorText(error).c_str());
            return KELMMXF_READ_FAILED;
        }
        rc = findSegment(h, h->scratch.data + rest, static_cast<uint64_t>(got), &value, &ber);
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(0, "%s: index table error (2)", kName);
            return rc;
        }
        h->index_mode = h->partition_count >= 2 ? 3 : 4;
    }
    const uint8_t* data = h->scratch.data + rest;
    const uint64_t valueAt = static_cast<uint64_t>(value.start - data);
    h->first_segment_position = readAt + valueAt - 16 - ber;
    h->its_length = static_cast<uint32_t>(16 + ber + value.length);
    rc = kelmmxf_parse_index_segment(h, &value);
    if (rc < 0) return rc;

    if (h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) {
        if (unknownDuration(unitsPerSegment(h))) {
            // Nothing sizes the index: the clip needs a recovery.
            h->state_flags |= KELMMXF_STATE_RECOVERY_NEEDED;
            h->init_bits |= KELMMXF_INIT_INDEX_READY;
            return KELMMXF_SUCCESS;
        }
        const uint64_t perSegment = unitsPerSegment(h);
        if (h->duration > perSegment && h->index_mode != 3) {
            const uint64_t after = valueAt + value.length;
            kelmmxf_data_range next{};
            uint8_t nextBer = 0;
            rc = findSegment(h, data + after, static_cast<uint64_t>(got) - after, &next, &nextBer);
            if (rc != KELMMXF_SUCCESS) {
                kelmmxf_log(0, "%s: index table error (can not handle segment offset)", kName);
                return rc;
            }
            const uint64_t stride = static_cast<uint64_t>(next.start - value.start);
            if (stride < h->its_length || stride > UINT32_MAX) {
                kelmmxf_log(0, "%s: segment stride %llu below segment length %u", kName,
                            static_cast<unsigned long long>(stride), h->its_length);
                return KELMMXF_INVALID_DATA;
            }
            h->segment_stride = static_cast<uint32_t>(stride);
        }
        kelmmxf_log(4, "index load start");
        const uint64_t n = h->duration / perSegment + (h->duration % perSegment != 0 ? 1 : 0);
        const uint64_t needed = n * h->its_length;  // n <= duration, its_length < 2^32: no overflow for n < 2^32
        // Segments of one per partition that hold fewer entries than the first can be more
        // than the first one's Index Duration divides the clip into.
        if ((n > UINT32_MAX || needed > h->index_table_size) && loadDifferingSegments(h)) {
            h->init_bits |= KELMMXF_INIT_INDEX_READY;
            return KELMMXF_SUCCESS;
        }
        if (n > UINT32_MAX || needed > h->index_table_size) {
            kelmmxf_log(0, "index table buffer too small (%u, %u, %u, %u, %llu, %llu)",
                        static_cast<unsigned>(needed > UINT32_MAX ? UINT32_MAX : needed), h->index_table_size,
                        static_cast<unsigned>(n > UINT32_MAX ? UINT32_MAX : n), h->its_length,
                        static_cast<unsigned long long>(h->duration), static_cast<unsigned long long>(perSegment));
            return KELMMXF_NO_SPACE;
        }
        for (uint32_t i = 0; i < n;) {
            const int32_t count = kelmmxf_load_index_segment(h, i, static_cast<uint32_t>(n - 1),
                                                             h->index_table + static_cast<uint64_t>(i) * h->its_length);
            if (count < 0) {
                kelmmxf_log(0, "%s: could not load index segment %u (%ld)", kName, i, static_cast<long>(count));
                return count;
            }
            if (count == 0) return KELMMXF_INTERNAL_ERROR;
            i += static_cast<uint32_t>(count);
        }
        h->first_loaded_segment = 0;
        h->loaded_segment_count = static_cast<uint32_t>(n);
        kelmmxf_log(4, "index load done (%u segments)", static_cast<unsigned>(n));
        if (h->index_mode == 3 && segmentsDiffer(h, n)) loadDifferingSegments(h);
    } else if (h->edit_unit_byte_count == 0) {
        // Every frame access would fail later: let the caller fall back now.
        kelmmxf_log(0, "%s: index table error: needs index entry array", kName);
        return KELMMXF_INVALID_DATA;
    }
    if (unknownDuration(h->duration)) h->state_flags |= KELMMXF_STATE_RECOVERY_NEEDED;
    h->init_bits |= KELMMXF_INIT_INDEX_READY;
    return KELMMXF_SUCCESS;
}

bool kelmmxf_detail::partitionOverheadOfFrame(const kelmmxf_file_t* h, uint64_t frame, uint64_t* overhead) {
    const uint64_t perSegment = unitsPerSegment(h);
    if (h->segment_leads == nullptr) {
        const uint64_t segment = perSegment == 0 ? 0 : static_cast<uint32_t>(frame / perSegment);
        return !__builtin_mul_overflow(segment, h->partition_overhead, overhead);
    }
    uint64_t segment = 0;
    uint64_t element = 0;
    segmentAndElement(h, frame, perSegment, &segment, &element);
    if (segment >= h->loaded_segment_count) return false;
    *overhead = h->segment_leads[segment];
    return true;
}

void kelmmxf_detail::limitDurationToFile(kelmmxf_file_t* h) {
    if ((h->state_flags & KELMMXF_STATE_RECOVERY_NEEDED) || !(h->init_bits & KELMMXF_INIT_INDEX_READY)) return;
    uint64_t held = 0;
    if (h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) {
        held = heldFrames(h);
    } else {
        if (h->edit_unit_byte_count == 0) return;
        // Constant-size packages follow each other from the first one up to the footer
        // partition; without one, up to the end of the file. The footer's offset comes from
        // the header partition's pack: in a file cut short it lies past the end.
        uint64_t end = h->footer_partition_offset != 0 ? h->footer_partition_offset : h->file_size;
        if (h->file_size != 0) end = std::min(end, h->file_size);
        if (end == 0) return;
        // Every package is found from the first one: without it the file serves none.
        FirstPackage first{};
        if (locateFirstPackage(h, &first, nullptr) == KELMMXF_SUCCESS && end > first.offset)
            held = (end - first.offset) / h->edit_unit_byte_count;
    }
    if (held >= h->duration) return;
    kelmmxf_log(2, "%s: duration %llu, but the file holds %llu frames", "kelmmxf_open_read",
                static_cast<unsigned long long>(h->duration), static_cast<unsigned long long>(held));
    h->duration = held;
}

int32_t kelmmxf_detail::checkIndexAgainstPackages(kelmmxf_file_t* h) {
    static const char* const kName = "kelmmxf_open_read";
    if ((h->state_flags & KELMMXF_STATE_RECOVERY_NEEDED) || !(h->init_bits & KELMMXF_INIT_INDEX_READY) ||
        unknownDuration(h->duration))
        return KELMMXF_SUCCESS;
    const bool entries = (h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) != 0;
    if (!entries && h->edit_unit_byte_count == 0) return KELMMXF_SUCCESS;
    // The first package is looked for only once the index is in doubt: a sound index of
    // entries costs no read here.
    FirstPackage first{};
    bool located = false;
    if (entries) {
        uint64_t frame = 0;
        uint64_t offset = 0;
        uint64_t before = 0;
        if (!entryCloserThanAPackage(h, h->duration, &frame, &offset, &before)) return KELMMXF_SUCCESS;
        logCloseEntries(kName, frame, offset, before);
        located = locateFirstPackage(h, &first, nullptr) == KELMMXF_SUCCESS;
    } else {
        located = locateFirstPackage(h, &first, nullptr) == KELMMXF_SUCCESS;
        // Without the first package the clip has no frame (limitDurationToFile).
        if (!located) return KELMMXF_SUCCESS;
        bool below = false;
        const int32_t rc = editUnitsBelowPackage(h, first.offset, kName, &below);
        if (rc != KELMMXF_SUCCESS || !below) return rc;
    }
    // Slice offsets where the index's entries had them; the delta entries count from them.
    const uint32_t elementLength = entries && h->index_entry_length >= 15 ? 15 : 11;
    const uint64_t most = std::min<uint64_t>(h->duration, (KELMMXF_MAX_INDEX_TABLE - 29) / elementLength);
    uint64_t packages = 0;
    return replaceIndexWithPackages(h, located, first.offset, most, elementLength, kName, &packages);
}

int32_t kelmmxf_detail::countPackagesOfSmallEditUnits(kelmmxf_file_t* h, const char* name, bool* counted,
                                                      uint64_t* packages) {
    *counted = false;
    *packages = 0;
    if (h->edit_unit_byte_count == 0) return KELMMXF_SUCCESS;
    // Without the first package the search finds no frame either.
    FirstPackage first{};
    if (locateFirstPackage(h, &first, nullptr) != KELMMXF_SUCCESS) return KELMMXF_SUCCESS;
    bool below = false;
    const int32_t rc = editUnitsBelowPackage(h, first.offset, name, &below);
    if (rc != KELMMXF_SUCCESS || !below) return rc;
    return countPackagesInsteadOfIndex(h, true, first.offset, 11, name, counted, packages);
}

int32_t kelmmxf_detail::countPackagesOfCloseEntries(kelmmxf_file_t* h, uint64_t frames, const char* name, bool* counted,
                                                    uint64_t* packages) {
    *counted = false;
    *packages = 0;
    if (!(h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY)) return KELMMXF_SUCCESS;
    uint64_t frame = 0;
    uint64_t offset = 0;
    uint64_t before = 0;
    if (!entryCloserThanAPackage(h, frames, &frame, &offset, &before)) return KELMMXF_SUCCESS;
    logCloseEntries(name, frame, offset, before);
    FirstPackage first{};
    const bool located = locateFirstPackage(h, &first, nullptr) == KELMMXF_SUCCESS;
    // Slice offsets where the index's entries had them, as at the open.
    const uint32_t elementLength = h->index_entry_length >= 15 ? 15 : 11;
    return countPackagesInsteadOfIndex(h, located, first.offset, elementLength, name, counted, packages);
}

int32_t kelmmxf_prepare_index_entry(kelmmxf_file_t* handle, uint64_t frame) {
    static const char* const kName = "kelmmxf_prepare_index_entry";
    if (handle == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    if (!(handle->init_bits & KELMMXF_INIT_INDEX_READY) ||
        (!(handle->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) && handle->edit_unit_byte_count == 0)) {
        kelmmxf_log(0, "%s: not initialized!", kName);
        return KELMMXF_NOT_INITIALIZED;
    }
    if (frame >= handle->duration && !(handle->state_flags & KELMMXF_STATE_RECOVERY_NEEDED)) {
        kelmmxf_log(0, "%s: frame requested %llu, duration %llu", kName, static_cast<unsigned long long>(frame),
                    static_cast<unsigned long long>(handle->duration));
        return KELMMXF_OUT_OF_RANGE;
    }
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_index_entry(kelmmxf_file_t* handle, uint64_t frame, const uint8_t** entry) {
    if (handle == nullptr || entry == nullptr) return nullArgument("kelmmxf_get_index_entry");
    return findEntry(handle, frame, entry, true);
}

int32_t kelmmxf_frame_in_index(kelmmxf_file_t* handle, uint64_t frame) {
    if (handle == nullptr) return nullArgument("kelmmxf_frame_in_index");
    const kelmmxf_file_t* h = handle;
    if (!(h->init_bits & KELMMXF_INIT_INDEX_READY) ||
        (!(h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) && h->edit_unit_byte_count == 0))
        return KELMMXF_NOT_INITIALIZED;
    if (frame >= h->duration && !(h->state_flags & KELMMXF_STATE_RECOVERY_NEEDED)) return KELMMXF_OUT_OF_RANGE;
    if (!(h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY)) return KELMMXF_SUCCESS;
    const uint8_t* entry = nullptr;
    return findEntry(h, frame, &entry, false) == KELMMXF_SUCCESS ? KELMMXF_SUCCESS : KELMMXF_NOT_AVAILABLE;
}

int32_t kelmmxf_get_index_data(kelmmxf_file_t* handle, uint64_t frame, kelmmxf_index_data* record) {
    static const char* const kName = "kelmmxf_get_index_data";
    if (handle == nullptr || record == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    *record = {};
    if (!(handle->init_bits & KELMMXF_INIT_LAYOUT_READY)) {
        const int32_t rc = kelmmxf_init_cp_internals(handle);
        if (rc != KELMMXF_SUCCESS) return rc;
    }
    int32_t rc = kelmmxf_get_cp_offset(handle, frame, &record->package_offset);
    if (rc != KELMMXF_SUCCESS) return rc;
    rc = kelmmxf_get_cp_length(handle, frame, &record->package_length);
    if (rc != KELMMXF_SUCCESS) return rc;
    if (handle->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) {
        const uint8_t* entry = nullptr;
        rc = kelmmxf_get_index_entry(handle, frame, &entry);
        if (rc != KELMMXF_SUCCESS) return rc;
        if (handle->index_entry_length >= 15) record->first_slice_offset = be32(entry + 11);
        record->flags = entry[2];
        record->temporal_offset = entry[0];
        record->key_frame_offset = entry[1];
    }
    return KELMMXF_SUCCESS;
}

uint32_t kelmmxf_index_segment_size(const kelmmxf_index_description* description, uint32_t entry_count) {
    if (description == nullptr) return 0;
    uint64_t d = static_cast<uint64_t>(description->sound_channel_count) + description->picture_item_count +
                 description->data_item_count + 1;
    if ((description->cp_flags & 0x4) && d > 0) --d;
    uint64_t size = 6 * d + 123;
    if (entry_count != 0) {
        const uint64_t e = description->picture_item_count <= 1 ? 15 : 11 + 4ull * description->picture_item_count;
        size += 12 + static_cast<uint64_t>(entry_count) * e;
    }
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

uint32_t kelmmxf_segment_span(const kelmmxf_edit_rate* rate, uint32_t multiplier) {
    if (rate == nullptr || rate->denominator == 0) return 0;
    uint64_t f = ((static_cast<uint64_t>(rate->numerator) * 1000 / rate->denominator) + 1) * 1001 / 1000000;
    uint32_t doubling = 1;
    while (f > 30) {
        doubling *= 2;
        f /= 2;
    }
    if (doubling > 8) {
        kelmmxf_log(2, "implausible frame rate %u/%u, limiting multiplier to %u", rate->numerator, rate->denominator, 8u);
        doubling = 8;
    }
    const uint64_t span = (f <= 25 ? 24ull : 30ull) * doubling * multiplier;
    return span > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(span);
}

int32_t kelmmxf_index_buffer_init(kelmmxf_file_t* handle, uint64_t frame_capacity) {
    static const char* const kName = "kelmmxf_index_buffer_init";
    if (handle == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    const kelmmxf_edit_rate rate{h->edit_rate_numerator, h->edit_rate_denominator};
    const uint32_t span = kelmmxf_segment_span(&rate, h->segment_span_multiplier == 0 ? 1 : h->segment_span_multiplier);
    if (span == 0) return KELMMXF_INVALID_DATA;
    h->edit_units_per_segment = span;
    const kelmmxf_index_description d{h->sound_channel_count, h->picture_item_count, h->data_item_count, 0};
    h->its_length = kelmmxf_index_segment_size(&d, span);
    h->index_entry_length = 15;
    if (h->static_slot != 0) {
        if (static_cast<uint64_t>(h->max_partition_count) < frame_capacity / span + 1) {
            const uint64_t limited = static_cast<uint64_t>(h->max_partition_count) * span;
            h->limited_frame_count = limited > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(limited);
            kelmmxf_log(2, "%s: limiting frame_count to %llu due to max. partition count %lu", kName,
                        static_cast<unsigned long long>(limited), static_cast<unsigned long>(h->max_partition_count));
        }
        return KELMMXF_SUCCESS;
    }
    const uint64_t partitions = frame_capacity / span + 1;
    const uint64_t entriesBytes = static_cast<uint64_t>(span) * 15;
    const uint64_t tableBytes = partitions * h->its_length;
    if (partitions > UINT32_MAX || tableBytes > KELMMXF_MAX_INDEX_TABLE) {
        kelmmxf_log(0, "%s: allocation of index table buffer failed", kName);
        return KELMMXF_ALLOC_FAILED;
    }
    auto fail = [&](const char* message) {
        kelmmxf_log(0, message, kName);
        std::free(h->index_entries);
        h->index_entries = nullptr;
        std::free(h->partition_offsets);
        h->partition_offsets = nullptr;
        std::free(h->index_table);
        h->index_table = nullptr;
        return KELMMXF_ALLOC_FAILED;
    };
    std::free(h->index_entries);
    h->index_entries = static_cast<uint8_t*>(std::calloc(entriesBytes, 1));
    if (h->index_entries == nullptr) return fail("%s: allocation of index buffer failed");
    h->index_entries_size = static_cast<uint32_t>(entriesBytes);
    if (h->partition_offsets == nullptr) {
        h->partition_offsets = static_cast<uint64_t*>(std::calloc(partitions, sizeof(uint64_t)));
        if (h->partition_offsets == nullptr) return fail("%s: allocation of partition offset buffer failed");
        h->max_partition_count = static_cast<uint32_t>(partitions);
    }
    if (h->index_mode == 4) {
        std::free(h->index_table);
        h->index_table = static_cast<uint8_t*>(std::calloc(tableBytes, 1));
        if (h->index_table == nullptr) return fail("%s: allocation of index table buffer failed");
        h->index_table_size = static_cast<uint32_t>(tableBytes);
    }
    return KELMMXF_SUCCESS;
}
