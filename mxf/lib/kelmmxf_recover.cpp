// Recovery of unfinished clips: the frame check at a position, the probing search for the
// last complete frame, the first-frames scan, the partition scans and the frame scan.
#include "mxf/lib/kelmmxf_recover.h"

#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_limits.h"
#include "mxf/lib/kelmmxf_read_internal.h"
#include "platform/byte_order.h"
#include "platform/system_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace kelmmxf_detail;

namespace {

// Bytes per index entry, as appendScanEntry lays it out: three zero bytes, an 8-byte big-endian
// stream offset, then a 4-byte big-endian slice offset (3 + 8 + 4 = 15). addScannedSegment refuses
// a copied segment whose element length differs from it.
constexpr uint32_t kIndexEntryBytes = 15;

// A min_io of 0 counts as 1, so every modulo and rounding by it below stays defined. For example,
// position 1300 with min_io 512 splits into 1024 + 276; with min_io 0 it stays 1300 + 0.
uint32_t minIo(const kelmmxf_file_t* h) { return h->callbacks.min_io == 0 ? 1 : h->callbacks.min_io; }

// Sound items are expected in a frame only when the key, a channel count and the present flag are
// all set. If any is missing, the frame check skips sound and a frame may end the file right after
// its picture.
bool hasSound(const kelmmxf_file_t* h) {
    return h->sound_element_key != nullptr && h->sound_channel_count != 0 && h->sound_present != 0;
}

// The frame-wrapped data item is checked only when both its count and its key are set.
bool hasDataItem(const kelmmxf_file_t* h) { return h->frame_wrapped_data_items != 0 && h->data_element_key != nullptr; }

void logReadError(const char* name, uint64_t offset, const kelmmxf_file_t* h) {
    // errno is taken before any other call, so building the message cannot change the value that
    // is reported.
    const int error = errno;
    kelmmxf_log(0, "%s: error during read (%d/%s), offset %llu/0x%llx, mio %lu", name, error,
                platform::systemErrorText(error).c_str(), static_cast<unsigned long long>(offset),
                static_cast<unsigned long long>(offset), static_cast<unsigned long>(minIo(h)));
}

void logShortRead(const char* name) {
    // errno is taken first here too. The message gives no offset because callers use this for a
    // read that delivered nothing.
    const int error = errno;
    kelmmxf_log(0, "%s: error during read (%d/%s)", name, error, platform::systemErrorText(error).c_str());
}

void lengthError(const char* name, int line, uint64_t needed, uint64_t available) {
    // The sizes are cast to unsigned for the format, so values above 32 bits show truncated in the
    // log.
    kelmmxf_log(0, "%s@%s:%d: length error: %u > %u", name, "kelmmxf_shrink_buffer_start_int", line,
                static_cast<unsigned>(needed), static_cast<unsigned>(available));
}

// A full scratch buffer from `position` rounded down to min_io. Returns the bytes held from
// `position` on (0 at the end of the file) or -4 when the read fails; *data := their start.
int64_t readScratchAt(kelmmxf_file_t* h, uint64_t position, const uint8_t** data, const char* name) {
    // readScratchAligned sets rest to how far `position` lies past the min_io boundary the read
    // started at.
    uint32_t rest = 0;
    errno = 0;
    const int64_t got = readScratchAligned(h, position, h->scratch_size, &rest, name);
    if (got < 0) {
        // The failure is logged at the aligned start the read used, not at `position`. For
        // example, 1300 with min_io 512 logs 1024.
        uint64_t aligned = position;
        kelmmxf_align_offset64(&aligned, minIo(h), nullptr);
        logReadError(name, aligned, h);
        return KELMMXF_READ_FAILED;
    }
    *data = h->scratch.data + rest;
    return got;
}

// readScratchAt at the first partition (the handle has one), with the read logged.
int64_t readFirstPartition(kelmmxf_file_t* h, const uint8_t** data, const char* name) {
    // Both callers check that the partition table exists and is not empty before coming here.
    const uint64_t first = h->partition_offsets[0];
    // The log splits the start into the aligned base and the remainder, as readScratchAligned will
    // read it.
    kelmmxf_log(4, "%s: read %lu at %llu + %lu", name, static_cast<unsigned long>(h->scratch_size),
                static_cast<unsigned long long>(first - first % minIo(h)), static_cast<unsigned long>(first % minIo(h)));
    return readScratchAt(h, first, data, name);
}

// Makes the search buffer hold [position, position + need) of the file, reading a whole
// search buffer from position rounded down to min_io; bytes past the end of the file read as
// zeros. Returns the bytes of the file the buffer holds from position on, or -4.
int64_t holdInSearch(kelmmxf_file_t* h, uint64_t position, uint64_t need, const char* name) {
    // The buffer can serve the request without a read when position lies in [search_file_position,
    // search_file_position + search_held - need]. search_held >= need is tested first, so the
    // subtraction cannot wrap. For example, 64 KiB held from 1024 with need 4096 serves any
    // position from 1024 to 62464.
    const bool held = h->search_held >= need && position >= h->search_file_position &&
                      position - h->search_file_position <= h->search_held - need;
    if (!held) {
        // The read starts at the min_io boundary at or below position, so the wanted bytes begin
        // position - start bytes into the buffer.
        const uint64_t start = position - position % minIo(h);
        // The file read takes a signed offset, so a start beyond INT64_MAX is refused before the
        // cast.
        if (start > static_cast<uint64_t>(INT64_MAX)) return KELMMXF_OUT_OF_RANGE;
        errno = 0;
        const int64_t got = kelmmxf_file_read(h, &h->search, 0, static_cast<int64_t>(start), h->search_size);
        // A failed read leaves search_held at 0, so no later call reuses bytes from an earlier
        // window.
        if (got < 0) {
            h->search_held = 0;
            logReadError(name, start, h);
            return KELMMXF_READ_FAILED;
        }
        // A short read near the end of the file leaves the tail zeroed. Key checks past the end
        // then meet zeros rather than stale bytes, and search_held still counts the whole buffer.
        if (static_cast<uint64_t>(got) < h->search_size)
            std::memset(h->search.data + got, 0, h->search_size - static_cast<uint64_t>(got));
        h->search_file_position = start;
        h->search_held = h->search_size;
        // Even after a fresh read, the request must fit behind the rounding. With a 64 KiB buffer
        // and need 4096, an offset of up to 61440 past start is accepted.
        if (position - start > h->search_size - need) return KELMMXF_INTERNAL_ERROR;
    }
    // Without a known file size, the count is the buffer bytes from position on, including any
    // zero padding. With a size, it is the bytes left in the file, and 0 at or past its end;
    // callers read that 0 as the end of the file.
    if (h->file_size == 0) return static_cast<int64_t>(h->search_held - (position - h->search_file_position));
    return position >= h->file_size ? 0 : static_cast<int64_t>(h->file_size - position);
}

int32_t allocSearchBuffer(kelmmxf_file_t* h, const char* name) {
    // A buffer already allocated is kept, so repeated searches on one handle reuse it.
    if (h->search.data != nullptr && h->search_size != 0) return KELMMXF_SUCCESS;
    // kelmmxf_media_alloc returns the bytes it obtained. Zero, a negative result or a null data
    // pointer all count as failure, and the descriptor is cleared.
    const int32_t got = kelmmxf_media_alloc(h, &h->search, KELMMXF_SEARCH_BUFFER_SIZE);
    if (got <= 0 || h->search.data == nullptr) {
        kelmmxf_log(0, "%s: could not allocate search buffer", name);
        h->search = {};
        return KELMMXF_ALLOC_FAILED;
    }
    // Only the full size is accepted. A smaller block is released, so the search never works on a
    // buffer of unexpected length.
    if (static_cast<uint32_t>(got) < KELMMXF_SEARCH_BUFFER_SIZE) {
        kelmmxf_log(0, "%s: can not handle partial allocation", name);
        kelmmxf_media_release(h, &h->search);
        h->search = {};
        return KELMMXF_ALLOC_FAILED;
    }
    // Reads of a whole search buffer never go past the bytes it has.
    h->search_size = KELMMXF_SEARCH_BUFFER_SIZE - KELMMXF_SEARCH_BUFFER_SIZE % minIo(h);
    h->search_file_position = 0;
    h->search_held = 0;
    // A min_io larger than the whole buffer rounds the usable size to 0, which is refused.
    if (h->search_size == 0) {
        kelmmxf_media_release(h, &h->search);
        h->search = {};
        return KELMMXF_ALLOC_FAILED;
    }
    return KELMMXF_SUCCESS;
}

void releaseSearchBuffer(kelmmxf_file_t* h) {
    // The buffer is released when it has data or a valid address. The fields are then zeroed, so
    // allocSearchBuffer allocates anew and holdInSearch never reuses an old window.
    if (h->search.data != nullptr || h->search.address_valid != 0) kelmmxf_media_release(h, &h->search);
    h->search = {};
    h->search_size = 0;
    h->search_held = 0;
}

// Appends an index entry (file byte order) to the scan entry buffer, growing it on the heap.
int32_t appendScanEntry(kelmmxf_file_t* h, uint64_t streamOffset, uint32_t sliceOffset, const char* name) {
    // This function never creates the first entry buffer; scanPackages or
    // kelmmxf_index_buffer_init must have made it.
    if (h->index_entries == nullptr) {
        kelmmxf_log(2, "%s: no index buffer present", name);
        return KELMMXF_INTERNAL_ERROR;
    }
    // This is the byte count with one more entry. For example, 10 entries already held need 165
    // bytes.
    const uint64_t need = (static_cast<uint64_t>(h->scan_entry_count) + 1) * kIndexEntryBytes;
    if (need > h->index_entries_size) {
        // A handle from the static pool cannot reallocate its buffer. Sizes are capped at
        // UINT32_MAX / 2 so the doubled size still fits the 32-bit index_entries_size.
        if (h->static_slot != 0 || need > UINT32_MAX / 2) {
            kelmmxf_log(2, "%s: no index buffer present", name);
            return KELMMXF_INTERNAL_ERROR;
        }
        // The size doubles (165 becomes 330), so a long scan reallocates only a logarithmic number
        // of times.
        const uint64_t size = need * 2;
        auto* grown = static_cast<uint8_t*>(std::realloc(h->index_entries, size));
        if (grown == nullptr) return KELMMXF_ALLOC_FAILED;
        // Only the newly gained tail is zeroed; the entries already written are kept by realloc.
        std::memset(grown + h->index_entries_size, 0, size - h->index_entries_size);
        h->index_entries = grown;
        h->index_entries_size = static_cast<uint32_t>(size);
    }
    uint8_t* e = h->index_entries + static_cast<uint64_t>(h->scan_entry_count) * kIndexEntryBytes;
    e[0] = 0;
    e[1] = 0;
    e[2] = 0;
    // The stream offset is stored most significant byte first, at bytes 3 to 10 of the entry.
    for (int i = 0; i < 8; ++i) e[3 + i] = static_cast<uint8_t>(streamOffset >> (56 - 8 * i));
    // The slice offset fills bytes 11 to 14, also big-endian.
    for (int i = 0; i < 4; ++i) e[11 + i] = static_cast<uint8_t>(sliceOffset >> (24 - 8 * i));
    ++h->scan_entry_count;
    return KELMMXF_SUCCESS;
}

// An item of an index table segment found by its static tag (2-byte lengths).
int32_t segmentItem(kelmmxf_file_t* h, const kelmmxf_data_range& segment, const kelmmxf_ul_entry* entry,
                    uint64_t* value) {
    kelmmxf_data_range v{};
    uint8_t width = 2;
    // A width of 2 makes the lookup read 2-byte local lengths.
    const int32_t rc = kelmmxf_find_local_tag_via_key(h, &v, &segment, entry, &width, 0);
    if (rc != KELMMXF_SUCCESS) return rc;
    // Start Position and Duration are 8-byte values, so any other length is invalid data.
    if (v.length != 8) return KELMMXF_INVALID_DATA;
    *value = be64(v.start);
    return KELMMXF_SUCCESS;
}

bool isPartitionPack(const uint8_t* p, uint64_t available) {
    // The 16-byte check comes first, so the key compare never reads past the bytes available.
    return available >= 16 && kelmmxf_check_key(p, KELMMXF_UL_PARTITION_PACK_GENERIC) == KELMMXF_SUCCESS;
}

// The first segment slot that was copied: parsed for the entry array's place, so frames of
// the collected partitions can be served from the index table.
void adoptCopiedSegment(kelmmxf_file_t* h, const uint8_t* slot, uint64_t length) {
    uint8_t ber = 0;
    uint64_t valueLength = 0;
    // A slot whose KLV does not fit its own length is left unparsed; the copied bytes stay in the
    // table regardless.
    if (klvAt(slot, length, &ber, &valueLength) != KELMMXF_SUCCESS) return;
    const kelmmxf_data_range value{slot + 16 + ber, valueLength};
    // its_length and edit_units_per_segment are saved and put back after the parse. They keep the
    // values kelmmxf_collect_partitions set (the common slot length, and the duration of the
    // segment starting at 0), whatever the parse writes there.
    const uint32_t itsLength = h->its_length;
    const uint64_t units = h->edit_units_per_segment;
    // A failed parse is only logged; the collection goes on without frame access through this
    // segment.
    if (kelmmxf_parse_index_segment(h, &value) != KELMMXF_SUCCESS) {
        kelmmxf_log(2, "kelmmxf_collect_partitions: first collected segment not usable for frame access");
    }
    h->its_length = itsLength;
    h->edit_units_per_segment = units;
}

// The last partition's frames have no segment in the file: one is made in the slot after
// the collected ones from the segment before it, with the entries the scan built, so that
// every recovered frame can be looked up.
void addScannedSegment(kelmmxf_file_t* h) {
    // Every condition must hold, or nothing is added and the last partition's frames stay without
    // a segment. In particular, the copied bytes must be exactly loaded_segment_count whole slots
    // of its_length, and one more slot must fit the table.
    if (!(h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) || h->scan_entry_count == 0 || h->index_table == nullptr ||
        h->its_length == 0 || h->loaded_segment_count == 0 || h->partition_count < 2 ||
        h->index_bytes_copied != static_cast<uint64_t>(h->loaded_segment_count) * h->its_length ||
        h->index_bytes_copied + h->its_length > h->index_table_size)
        return;
    uint8_t* slot = h->index_table + h->index_bytes_copied;
    // The new slot starts as a byte copy of the slot before it: same key, tags and layout. Only
    // its start, duration and entries are rewritten below.
    std::memcpy(slot, slot - h->its_length, h->its_length);
    uint8_t ber = 0;
    uint64_t length = 0;
    // The copied KLV must fit in its_length bytes, since only that much was copied.
    if (klvAt(slot, h->its_length, &ber, &length) != KELMMXF_SUCCESS) return;
    const kelmmxf_data_range value{slot + 16 + ber, length};
    kelmmxf_data_range item{};
    uint8_t width = 2;
    // The items are located so their 8-byte values can be overwritten in place inside the slot.
    if (kelmmxf_find_local_tag_via_key(h, &item, &value, KELMMXF_UL_INDEX_START_POSITION, &width, 0) != 0 ||
        item.length != 8)
        return;
    // The range is const, but it points into the writable slot copied just above.
    uint8_t* start = const_cast<uint8_t*>(item.start);
    // The width goes back to 2 before the second lookup, since the call takes it by pointer.
    width = 2;
    if (kelmmxf_find_local_tag_via_key(h, &item, &value, KELMMXF_UL_INDEX_DURATION, &width, 0) != 0 || item.length != 8)
        return;
    uint8_t* duration = const_cast<uint8_t*>(item.start);
    // The entry array opens with a 4-byte entry count and a 4-byte element length, and both must
    // lie in the value.
    if (static_cast<uint64_t>(h->entry_array_offset) + 8 > length) return;
    uint8_t* array = slot + 16 + ber + h->entry_array_offset;
    // The copied segment's entry count is taken as the room this slot has for entries.
    const uint32_t capacity = be32(array);
    // Elements must be 15 bytes, the scanned entries must fit that room, and the whole array must
    // lie in the value. For example, a copied segment of 250 entries takes up to 250 scanned
    // frames; with 251, nothing is added.
    if (be32(array + 4) != kIndexEntryBytes || h->scan_entry_count > capacity ||
        h->entry_array_offset + 8 + static_cast<uint64_t>(capacity) * kIndexEntryBytes > length)
        return;
    const auto put64 = [](uint8_t* p, uint64_t v) {
        for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
    };
    // The new Start Position continues after the frames of the earlier segments. For example,
    // after segments of 250 and 250 frames it is 500.
    put64(start, h->frames_before_partition);
    put64(duration, h->scan_entry_count);
    // The array's count is rewritten too; old entries beyond it stay in the slot but are no longer
    // counted.
    for (int i = 0; i < 4; ++i) array[i] = static_cast<uint8_t>(h->scan_entry_count >> (24 - 8 * i));
    std::memcpy(array + 8, h->index_entries, static_cast<uint64_t>(h->scan_entry_count) * kIndexEntryBytes);
    // The slot becomes one more loaded segment, so the frames the scan found can be looked up like
    // the others.
    h->index_bytes_copied += h->its_length;
    ++h->loaded_segment_count;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_apply_recovery(kelmmxf_file_t* handle, const kelmmxf_recovery_record* record) {
    static const char* const kName = "kelmmxf_apply_recovery";
    if (handle == nullptr || record == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    // A record applies only to the clip whose 32-byte UMID it carries.
    if (std::memcmp(record->umid, handle->clip_umid, 32) != 0) {
        kelmmxf_log(0, "%s: UMID mismatch", kName);
        return KELMMXF_BAD_PARAM;
    }
    // The record's frame count is taken as the duration without reading the file again.
    handle->state_flags &= ~KELMMXF_STATE_RECOVERY_NEEDED;
    handle->duration = record->frame_count;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_attempt_recovery(kelmmxf_file_t* handle, kelmmxf_recovery_record* record) {
    static const char* const kName = "kelmmxf_attempt_recovery";
    if (handle == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    kelmmxf_file_t* h = handle;
    // The frame layout (granule, item sizes, estimated frame size) must be known before the
    // search. kelmmxf_init_cp_internals supplies it when the layout flag is not set.
    if (!(h->init_bits & KELMMXF_INIT_LAYOUT_READY)) {
        const int32_t rc = kelmmxf_init_cp_internals(h);
        if (rc != KELMMXF_SUCCESS) return rc;
    }
    // With index entry arrays, the flag marks the entries as ones the recovery builds.
    if (h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) h->state_flags |= KELMMXF_STATE_RECOVERED_ENTRIES;
    uint64_t frames = 0;
    const int32_t rc = kelmmxf_recovery_binary_search(h, &frames);
    // A scan that found no further frame ends the data; a failing read does not.
    if (rc != KELMMXF_SUCCESS && rc != KELMMXF_NOT_FOUND && rc != KELMMXF_NO_SMPTE_KEY) {
        kelmmxf_log(2, "%s: failed, res %ld", kName, static_cast<long>(rc));
        return rc;
    }
    // A search that reports success but counts no frame is refused, so a clip never ends up
    // recovered with duration 0.
    if (frames == 0) {
        kelmmxf_log(4, "%s: res %ld but frame_count %lu, probably internal error", kName, static_cast<long>(rc),
                    static_cast<unsigned long>(frames));
        return KELMMXF_INTERNAL_ERROR;
    }
    kelmmxf_log(4, "%s: success, res %ld", kName, static_cast<long>(rc));
    h->state_flags &= ~KELMMXF_STATE_RECOVERY_NEEDED;
    h->duration = frames;
    // The record is optional. When given, it holds the UMID and frame count that
    // kelmmxf_apply_recovery can later apply to the same clip.
    if (record != nullptr) {
        std::memcpy(record->umid, h->clip_umid, 32);
        record->frame_count = frames;
    }
    return KELMMXF_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// The probing search
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_recovery_binary_search(kelmmxf_file_t* handle, uint64_t* frames) {
    static const char* const kName = "kelmmxf_recovery_binary_search";
    if (handle == nullptr || frames == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    // Every exit after a successful allocation goes through `done`, so the search buffer is
    // released on success and on failure alike.
    int32_t rc = allocSearchBuffer(h, kName);
    if (rc != KELMMXF_SUCCESS) return rc;
    const auto done = [h](int32_t code) {
        releaseSearchBuffer(h);
        return code;
    };
    // With an Edit Unit Byte Count below the package at the essence start, the count below
    // would be the bytes up to the last package start the probes meet over the edit unit (a
    // frame a byte for edit units of one byte): the frames are then the packages the file holds.
    bool counted = false;
    rc = countPackagesOfSmallEditUnits(h, kName, &counted, frames);
    if (rc != KELMMXF_SUCCESS) return done(rc);
    // When the packages were counted, the count is the frame count and the probes below are
    // skipped.
    if (counted) {
        // The last package ends where the footer of an unfinished clip will go.
        const uint64_t end = static_cast<uint64_t>(h->read_position);
        if (h->footer_partition_offset == 0 && (h->state_flags & KELMMXF_STATE_RECOVERY_NEEDED))
            h->footer_partition_offset = end;
        kelmmxf_log(3, "%s: %llu frames, the last ending at offset 0x%016llx", kName,
                    static_cast<unsigned long long>(*frames), static_cast<unsigned long long>(end));
        return done(KELMMXF_SUCCESS);
    }
    uint64_t offset = 0;
    // The probing search returns the offset of the last position where a complete frame was found.
    rc = kelmmxf_recovery_rough_scan(h, &offset);
    if (rc < 0) return done(rc);
    const uint64_t e = h->edit_unit_byte_count;
    if (e != 0) {
        // Frames counted from the first package: the partition's opening is no frame.
        if (offset < h->first_package_offset || offset > UINT64_MAX - e) return done(KELMMXF_INVALID_DATA);
        // The frame count is the whole edit units from the first package to the end of the found
        // frame. For example, first package 4096, e 1000 and offset 9096 give (10096 - 4096) /
        // 1000 = 6 frames, with the read position at 10096.
        h->read_position = static_cast<int64_t>(offset + e);
        *frames = (offset + e - h->first_package_offset) / e;
        // The last frame's package ends where the footer of an unfinished clip will go.
        if (h->footer_partition_offset == 0 && (h->state_flags & KELMMXF_STATE_RECOVERY_NEEDED))
            h->footer_partition_offset = offset + e;
        kelmmxf_log(3, "%s: last frame %llu at offset 0x%016llx", kName, static_cast<unsigned long long>(*frames),
                    static_cast<unsigned long long>(offset));
        return done(KELMMXF_SUCCESS);
    }
    // From here on, edit units vary in size: the last partition is found, the chain of partitions
    // before it is collected, and its frames are scanned one by one.
    kelmmxf_log(3, "%s: last frame found at offset 0x%016llx", kName, static_cast<unsigned long long>(offset));
    uint64_t partition = 0;
    rc = kelmmxf_scan_partition_start(h, offset, &partition);
    if (rc < 0) return done(rc);
    kelmmxf_log(3, "%s: last partition offset 0x%016llx", kName, static_cast<unsigned long long>(partition));
    rc = kelmmxf_collect_partitions(h, partition);
    if (rc < 0) return done(rc);
    kelmmxf_log(3, "%s: %lu partitions", kName, static_cast<unsigned long>(h->partition_count));
    // The footer offset is saved before the last partition's scan, which may set it. The later
    // check then knows whether it was unset beforehand.
    const uint64_t footer = h->footer_partition_offset;
    rc = kelmmxf_scan_last_partition(h, partition, frames);
    if (rc < 0) return done(rc);
    // The frames of the partitions before the last one are what their index segments state:
    // entries that name one package for several frames count frames the file need not hold.
    // The frames are then the packages the file holds.
    uint64_t packages = 0;
    rc = countPackagesOfCloseEntries(h, *frames, kName, &counted, &packages);
    if (rc != KELMMXF_SUCCESS) return done(rc);
    // The package count replaces the count the segments stated. The footer is only set if it was
    // unset before the scans.
    if (counted) {
        *frames = packages;
        // The last package ends where the footer of an unfinished clip will go.
        if (footer == 0 && (h->state_flags & KELMMXF_STATE_RECOVERY_NEEDED))
            h->footer_partition_offset = static_cast<uint64_t>(h->read_position);
    }
    kelmmxf_log(3, "%s: offset 0x%016llx, %llu frames", kName, static_cast<unsigned long long>(h->read_position),
                static_cast<unsigned long long>(*frames));
    return done(KELMMXF_SUCCESS);
}

int32_t kelmmxf_recovery_rough_scan(kelmmxf_file_t* handle, uint64_t* offset) {
    static const char* const kName = "kelmmxf_recovery_rough_scan";
    if (handle == nullptr || offset == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    // Without a constant edit unit size, the frame size is estimated from the bit rate. The bits
    // per frame are bit_rate × denominator / numerator; for example, 50,000,000 at 25/1 gives
    // 2,000,000. The item sizes and granule are added, the sum is rounded with min_io, and it is
    // capped at UINT32_MAX.
    if (h->edit_unit_byte_count == 0 && h->bit_rate != 0 && h->edit_rate_numerator != 0) {
        const uint64_t f = h->bit_rate * h->edit_rate_denominator / h->edit_rate_numerator;
        uint64_t size = f / 8 + f + h->data_item_size + h->sound_items_size + h->video_hdr + h->picture_item_offset +
                        h->kag_granule;
        kelmmxf_align_size64(&size, minIo(h), 0);
        h->estimated_frame_size = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    }
    // The first package must be complete, else the clip holds no frame.
    int32_t rc = kelmmxf_recovery_set_search_offset(h, 0);
    if (rc < 0) {
        kelmmxf_log(0, "%s: get search offset failed (%ld/%s)", kName, static_cast<long>(rc), kelmmxf_error_text(rc));
        return rc;
    }
    uint64_t found = 0;
    rc = kelmmxf_recovery_scan_current_position(h, &found);
    // Failing here returns the scan's own code; kelmmxf_attempt_recovery accepts NOT_FOUND only
    // together with a nonzero frame count.
    if (rc != KELMMXF_SUCCESS) return rc;
    *offset = found;
    // This is a bitwise search from bit 19 down to bit 1. Each trial adds one bit to the mask and
    // keeps it when a complete frame is found there, so the probe moves toward the last offset
    // that still holds one. For example, bit 19 first probes about half the span; if a frame is
    // found, the next probe is about three quarters.
    uint32_t mask = 0;
    bool lastFound = true;  // the result of the offset probed last
    for (int n = 19; n >= 1; --n) {
        const uint32_t trial = mask | (1u << n);
        // A failure here is a code below 0; 1 means the rounded offset did not move.
        rc = kelmmxf_recovery_set_search_offset(h, trial);
        if (rc < 0) {
            kelmmxf_log(0, "%s: get search offset failed (%ld/%s)", kName, static_cast<long>(rc), kelmmxf_error_text(rc));
            return rc;
        }
        if (rc == 1) {
            // The offset rounds to the one probed last: same offset, same answer. A finer
            // bit may still move it (the last frames of a constant-size clip).
            if (lastFound) mask = trial;
            continue;
        }
        rc = kelmmxf_recovery_scan_current_position(h, &found);
        // lastFound records whether this probe succeeded, so an unchanged offset later in the
        // search can reuse the answer.
        lastFound = rc == KELMMXF_SUCCESS;
        if (rc == KELMMXF_SUCCESS) {
            mask = trial;
            *offset = found;
        } else if (rc == KELMMXF_READ_FAILED) {
            return rc;
        }
    }
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_recovery_set_search_offset(kelmmxf_file_t* handle, uint32_t mask) {
    static const char* const kName = "kelmmxf_recovery_set_search_offset";
    if (handle == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    // The probe range runs to the end of the file, so its size is required; a file whose size
    // cannot be read is refused.
    if (h->file_size == 0) {
        const int32_t rc = kelmmxf_file_attribs_get(h);
        if (rc != KELMMXF_SUCCESS || h->file_size == 0) {
            kelmmxf_log(0, "%s: file size not available (%ld/%s) but needed for recovery", kName, static_cast<long>(rc),
                        kelmmxf_error_text(rc));
            return KELMMXF_BAD_PARAM;
        }
    }
    // The range starts at the first content package. When that is not yet known, it starts at the
    // first partition.
    uint64_t start = h->first_package_offset;
    if (start == 0 && h->partition_offsets != nullptr && h->partition_count != 0) start = h->partition_offsets[0];
    // A file ending before the start gives a span of 0, so every mask probes the start.
    const uint64_t span = h->file_size > start ? h->file_size - start : 0;
    // The mask is turned into a share of the span. For example, mask 524288 over a span of
    // 100,000,000 gives 524288 / 1048575 × 100,000,000, about 50,000,048 in float.
    const float part = static_cast<float>(mask) / 1048575.0f * static_cast<float>(span);
    // The float result is clamped before converting, so an out-of-range value becomes the whole
    // span.
    uint64_t offset = start + (part >= 18446744073709551615.0f ? span : static_cast<uint64_t>(part));
    const uint64_t e = h->edit_unit_byte_count;
    // With a constant edit unit size, the probe snaps down to a whole edit unit from the start.
    // For example, start 4096, e 1000 and 50,004,143 give 4096 + 50,000 × 1000 = 50,004,096.
    if (e != 0) offset = start + ((offset - start) / e) * e;
    kelmmxf_align_size64(&offset, minIo(h), 0);
    if (offset > static_cast<uint64_t>(INT64_MAX)) return KELMMXF_BAD_PARAM;
    // A nonzero mask that lands on the current read position returns 1 without moving. A mask of 0
    // always sets the position.
    if (static_cast<int64_t>(offset) == h->read_position && mask != 0) {
        kelmmxf_log(4, "%s: file_offset is unchanged", kName);
        return 1;
    }
    h->read_position = static_cast<int64_t>(offset);
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_recovery_scan_current_position(kelmmxf_file_t* handle, uint64_t* offset) {
    static const char* const kName = "kelmmxf_recovery_scan_current_position";
    if (handle == nullptr || offset == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    // The search buffer comes from kelmmxf_recovery_binary_search, which allocates it before
    // probing.
    if (h->search.data == nullptr || h->search_size == 0) {
        kelmmxf_log(0, "%s: search buffer not initialized", kName);
        return KELMMXF_NOT_INITIALIZED;
    }
    // With a constant edit unit size, only the probe offset itself is tried (d = 0), since it was
    // snapped to an edit unit. Otherwise candidates range over one estimated frame size after it;
    // an estimate of 0 finds nothing.
    const uint64_t reach = h->edit_unit_byte_count != 0 ? 1 : h->estimated_frame_size;
    if (reach == 0) return KELMMXF_NOT_FOUND;
    uint64_t keyWindow = KELMMXF_SYNC_KLV_WINDOW;
    kelmmxf_align_size64(&keyWindow, minIo(h), 0);
    // Candidates are tried one granule apart, or min_io apart when no granule is known.
    const uint64_t step = h->kag_granule != 0 ? h->kag_granule : minIo(h);
    const uint64_t searchOffset = static_cast<uint64_t>(h->read_position);
    // The frame check needs the package's opening up to the picture key and its header. That is at
    // least the sync window, and at most the scratch buffer less one min_io, leaving room for the
    // rounding of a read.
    uint64_t need = static_cast<uint64_t>(h->picture_item_offset) + h->video_hdr;
    if (need < KELMMXF_SYNC_KLV_WINDOW) need = KELMMXF_SYNC_KLV_WINDOW;
    if (need > h->scratch_size - minIo(h)) need = h->scratch_size - minIo(h);
    // Packages start at granule positions: the first candidate is the next one.
    const uint64_t firstCandidate = h->edit_unit_byte_count != 0 || searchOffset % step == 0
                                        ? searchOffset
                                        : searchOffset + (step - searchOffset % step);
    for (uint64_t d = firstCandidate - searchOffset; d < reach; d += step) {
        const uint64_t candidate = searchOffset + d;
        const int64_t left = holdInSearch(h, candidate, keyWindow, kName);
        if (left < 0) return static_cast<int32_t>(left);
        // The end of the file stops the candidates before reach is used up.
        if (left == 0) break;  // the end of the file
        const uint8_t* at = h->search.data + (candidate - h->search_file_position);
        // Only a system metadata pack key opens a package worth checking.
        if (kelmmxf_check_key(at, KELMMXF_UL_SYSTEM_METADATA_PACK) != KELMMXF_SUCCESS) continue;
        // The package's opening into the scratch buffer.
        const uint64_t inSearch = h->search_held - (candidate - h->search_file_position);
        // The opening is taken from the search buffer when it holds enough bytes after the
        // candidate; otherwise it is read through the scratch buffer.
        if (inSearch >= need) {
            std::memcpy(h->scratch.data, at, need);
        } else {
            const uint8_t* data = nullptr;
            errno = 0;
            uint32_t rest = 0;
            const int64_t got = readScratchAligned(h, candidate, need, &rest, kName);
            if (got < 0) {
                logReadError(kName, candidate, h);
                return KELMMXF_READ_FAILED;
            }
            data = h->scratch.data + rest;
            // A short read at the end of the file leaves zeros after the bytes delivered, so the
            // check sees no stale data.
            if (static_cast<uint64_t>(got) < need) std::memset(const_cast<uint8_t*>(data) + got, 0, need - static_cast<uint64_t>(got));
            // The bytes already sit inside the scratch buffer, so memmove handles the overlap when
            // moving them to its start.
            std::memmove(h->scratch.data, data, need);
        }
        kelmmxf_window w{h->scratch.data, need};
        // The frame check takes the read position as its window's file offset. It is set to the
        // candidate for the check and put back to the probe offset afterwards.
        h->read_position = static_cast<int64_t>(candidate);
        // Without a frame number, the check appends no index entry and learns no layout; it only
        // tests that the package is complete.
        const int32_t rc = kelmmxf_recovery_scan_current_frame(h, &w, nullptr, 0, nullptr, nullptr);
        h->read_position = static_cast<int64_t>(searchOffset);
        if (rc == KELMMXF_SUCCESS) {
            *offset = searchOffset;
            return KELMMXF_SUCCESS;
        }
        // A failing read ends the probe; any other failure tries the next candidate.
        if (rc == KELMMXF_READ_FAILED) return rc;
    }
    return KELMMXF_NOT_FOUND;
}

// ---------------------------------------------------------------------------------------
// One frame
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_recovery_scan_current_frame(kelmmxf_file_t* handle, kelmmxf_window* window, const uint64_t* frame,
                                            uint64_t expected_partition, uint32_t* samples, uint32_t* size) {
    static const char* const kName = "kelmmxf_recovery_scan_current_frame";
    if (handle == nullptr || window == nullptr || window->data == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    if (h->picture_element_key == nullptr) return KELMMXF_NOT_INITIALIZED;
    // The read position is the file offset of the window's first byte, so offsets inside the
    // window map to file offsets from it.
    const uint64_t base = static_cast<uint64_t>(h->read_position);
    kelmmxf_window w = *window;
    // 1: system items.
    const int32_t s = kelmmxf_check_skip_to_system_items(h, frame, &w);
    if (s < 0) return s;
    // p is the package's file offset: the base plus how far the window moved.
    const uint64_t p = base + static_cast<uint64_t>(w.data - window->data);
    // 2: the picture item.
    const unsigned long long frameNumber = frame != nullptr ? *frame : 0xFFFFFFFFFFFFFFFFull;
    // The key is compared only when its 16 bytes lie in the window.
    int32_t rc = static_cast<uint64_t>(s) + 16 <= w.length ? kelmmxf_check_key(w.data + s, h->picture_element_key)
                                                            : KELMMXF_NOT_FOUND;
    uint8_t ber = 0;
    uint64_t valueLength = 0;
    // The picture value may run past the window; only its key and length need to be in it.
    if (rc == KELMMXF_SUCCESS) rc = klvHeaderAt(w.data + s, w.length - static_cast<uint64_t>(s), &ber, &valueLength);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(2, "%s: no video item found in frame %llu, (%ld/%s), can not continue", kName, frameNumber,
                    static_cast<long>(rc), kelmmxf_error_text(rc));
        return rc;
    }
    // 3: the layout from the partition's first package and from frame 0.
    if (expected_partition != 0 && p >= expected_partition) h->partition_overhead = p - expected_partition;
    // Frame 0 fixes the layout every later frame is measured by: the first package offset, the
    // picture header size (16 plus the BER width) and the key's offset in the package.
    if (frame != nullptr && *frame == 0) {
        h->first_package_offset = p;
        h->video_hdr = 16 + ber;
        h->picture_item_offset = static_cast<uint32_t>(s);
        h->picture_ber_size = ber;
    }
    // 4: what follows the picture value.
    uint64_t pictureEnd = 0;
    // The picture ends at p + s + 16 + ber + length. Both sums are checked for overflow, and the
    // end must fit a signed file offset.
    if (__builtin_add_overflow(p, static_cast<uint64_t>(s) + 16 + ber, &pictureEnd) ||
        __builtin_add_overflow(pictureEnd, valueLength, &pictureEnd) || pictureEnd > static_cast<uint64_t>(INT64_MAX))
        return KELMMXF_INVALID_DATA;
    kelmmxf_log(4, "%s: read %lu at %llu + %lu", kName, static_cast<unsigned long>(h->scratch_size),
                static_cast<unsigned long long>(pictureEnd - pictureEnd % minIo(h)),
                static_cast<unsigned long>(pictureEnd % minIo(h)));
    const uint8_t* data = nullptr;
    // The bytes after the picture are read anew into the scratch buffer, so the window the caller
    // passed no longer holds them.
    const int64_t got = readScratchAt(h, pictureEnd, &data, kName);
    if (got < 0) return static_cast<int32_t>(got);
    const bool sound = hasSound(h);
    const bool dataItem = hasDataItem(h);
    uint64_t at = 0;  // offset in the bytes after the picture
    // Nothing left after the picture means the file ends there. The frame is complete only when
    // neither sound nor a data item belongs to it.
    if (got == 0) {
        // The file ends with the picture: complete only when nothing else belongs to a frame.
        if (sound || dataItem) {
            logShortRead(kName);
            return KELMMXF_NOT_FOUND;
        }
    }
    const uint64_t held = static_cast<uint64_t>(got);
    // 5: a fill directly after the picture.
    if (held - at >= 4 && !(data[0] == 0x06 && data[1] == 0x0E && data[2] == 0x2B && data[3] == 0x34)) {
        kelmmxf_log(2, "%s: fill item after picture is missing", kName);
        return KELMMXF_NO_SMPTE_KEY;
    }
    // Sound or a data item needs at least one full key after the picture.
    if ((sound || dataItem) && held < 16) return KELMMXF_NOT_FOUND;
    int64_t fill = fillLengthAt(data, held);
    if (fill < 0) return static_cast<int32_t>(fill);
    // A fill longer than the bytes left breaks a frame that still needs items after it. Otherwise
    // the fill is taken to run to the end of the file.
    if (static_cast<uint64_t>(fill) > held) {
        if (sound || dataItem) {
            lengthError(kName, __LINE__, static_cast<uint64_t>(fill), held);
            return KELMMXF_NOT_FOUND;
        }
        fill = static_cast<int64_t>(held);  // the fill runs to the end of the file
    }
    at += static_cast<uint64_t>(fill);
    // The slice offset is the distance from the package start to the first byte after the picture
    // and its fill. For example, a package at 4096, picture end at 204096 and a 512-byte fill give
    // 200512.
    const uint64_t sliceOffset = pictureEnd + at - p;
    if (sliceOffset > UINT32_MAX) return KELMMXF_INVALID_DATA;
    uint32_t frameSamples = 0;
    bool soundBroken = false;
    // 6: sound items.
    if (sound) {
        kelmmxf_window sw{data + at, held - at};
        uint32_t stride = 0;
        uint32_t header = 0;
        uint32_t items = 0;
        // A good sound check records the stride, header and item sizes for later frames and moves
        // past the sound items.
        if (kelmmxf_check_single_audio_frame_data(h, &sw, &frameSamples, &stride, &header, &items) == KELMMXF_SUCCESS) {
            h->sound_channel_stride = stride;
            h->sound_header_size = header;
            h->sound_items_size = items;
            at += items;
        } else {
            // A frame whose sound items are broken still counts; nothing after it is checked.
            soundBroken = true;
        }
    }
    // 7: the data item.
    if (dataItem && !soundBroken) {
        uint8_t dataBer = 0;
        uint64_t dataLength = 0;
        rc = held - at >= 16 ? kelmmxf_check_key(data + at, h->data_element_key) : KELMMXF_NOT_FOUND;
        // The data item must lie wholly in the bytes read, unlike the picture.
        if (rc == KELMMXF_SUCCESS) rc = klvAt(data + at, held - at, &dataBer, &dataLength);
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(2, "%s: error checking for data item (%ld/%s)", kName, static_cast<long>(rc), kelmmxf_error_text(rc));
            return rc;
        }
        uint64_t item = 16 + dataBer + dataLength;
        const uint8_t* after = data + at + item;
        const uint64_t rest = held - at - item;
        // What follows the data item must also open a SMPTE key.
        if (rest >= 4 && !(after[0] == 0x06 && after[1] == 0x0E && after[2] == 0x2B && after[3] == 0x34)) {
            kelmmxf_log(2, "%s: fill item after data is missing", kName);
            return KELMMXF_NO_SMPTE_KEY;
        }
        const int64_t dataFill = fillLengthAt(after, rest);
        if (dataFill < 0) return static_cast<int32_t>(dataFill);
        // A fill running past the bytes held is cut at their end.
        item += static_cast<uint64_t>(dataFill) <= rest ? static_cast<uint64_t>(dataFill) : rest;
        // Frame 0 records the data item's size with its fill, and its count as 1.
        if (frame != nullptr && *frame == 0) {
            if (item > UINT32_MAX) return KELMMXF_INVALID_DATA;
            h->data_item_size = static_cast<uint32_t>(item);
            h->data_item_count = 1;
        }
        at += item;
    }
    // 8: the frame's index entry.
    if (h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) {
        const uint64_t units = h->edit_units_per_segment;
        // The entry is the package's offset from the first package, less the overhead of each
        // partition before it. The segment number stands for that count of partitions. For
        // example, 250 units per segment, frame 620 and an overhead of 4096 give segment 2, so the
        // entry is p minus first_package_offset plus 8192. Zero units give segment 0.
        const uint64_t segment = frame == nullptr ? 1 : (units != 0 ? *frame / units : 0);
        uint64_t overhead = 0;
        uint64_t before = 0;
        if (__builtin_mul_overflow(segment, h->partition_overhead, &overhead) ||
            __builtin_add_overflow(overhead, h->first_package_offset, &before) || (frame != nullptr && before > p)) {
            kelmmxf_log(0, "%s: package at %llu before its partition's essence", kName, static_cast<unsigned long long>(p));
            return KELMMXF_INVALID_DATA;
        }
        if (frame != nullptr) {
            rc = appendScanEntry(h, p - before, static_cast<uint32_t>(sliceOffset), kName);
            if (rc != KELMMXF_SUCCESS) return rc;
        } else if (h->index_entries == nullptr) {
            kelmmxf_log(2, "%s: no index buffer present", kName);
            return KELMMXF_INTERNAL_ERROR;
        }
    }
    // 9: the window after the frame.
    const uint64_t end = pictureEnd + at;
    // The caller's window moves to the first byte after the frame, and the read position matches
    // it, so the next call starts at the next package.
    window->data = data + at;
    window->length = held - at;
    h->read_position = static_cast<int64_t>(end);
    if (samples != nullptr) *samples = frameSamples;
    // The size spans the package start to the end of its last item, capped at UINT32_MAX.
    if (size != nullptr) *size = end - p > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(end - p);
    return KELMMXF_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// The first frames of a clip without index table
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_recovery_scan_first_frames(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_recovery_scan_first_frames";
    if (handle == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    kelmmxf_file_t* h = handle;
    // The sound and layout values are cleared, so a scan learns them only from the frames it
    // finds.
    h->layout_reserved = 0;
    h->sound_item_offset = 0;
    h->sound_channel_stride = 0;
    h->sound_items_size = 0;
    if (h->partition_offsets == nullptr || h->partition_count == 0) return KELMMXF_NOT_INITIALIZED;
    const uint64_t first = h->partition_offsets[0];
    const uint8_t* data = nullptr;
    const int64_t got = readFirstPartition(h, &data, kName);
    if (got < 0) return static_cast<int32_t>(got);
    uint8_t ber = 0;
    uint64_t length = 0;
    // The first partition must open with a partition pack whose value is at least 88 bytes, so the
    // fields read from it lie inside.
    int32_t rc = isPartitionPack(data, static_cast<uint64_t>(got)) ? klvAt(data, static_cast<uint64_t>(got), &ber, &length)
                                                                   : KELMMXF_NOT_FOUND;
    if (rc == KELMMXF_SUCCESS && length < 88) rc = KELMMXF_INVALID_DATA;
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: no partition pack found (%ld/%s), can not continue", kName, static_cast<long>(rc),
                    kelmmxf_error_text(rc));
        return rc;
    }
    // The four bytes at value offset 4 are taken as the KAG. A value of 1 falls back to the
    // handle's kag_size.
    const uint32_t packKag = be32(data + 16 + ber + 4);
    h->body_kag = packKag == 1 ? h->kag_size : packKag;
    // The granule is the largest of the old granule, the KAG and min_io. For example, a KAG of 512
    // with min_io 4096 gives 4096.
    uint32_t granule = h->kag_granule;
    if (h->body_kag > granule) granule = h->body_kag;
    if (minIo(h) > granule) granule = minIo(h);
    h->kag_granule = granule;

    if (h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) {
        // With index entry arrays, the entry buffer is sized from the file size, so that size must
        // be known.
        if (h->file_size == 0) {
            rc = kelmmxf_file_attribs_get(h);
            if (rc != KELMMXF_SUCCESS || h->file_size == 0) {
                kelmmxf_log(0, "%s: file size not available (%ld/%s) but needed for VBR essence recovery", kName,
                            static_cast<long>(rc), kelmmxf_error_text(rc));
                return KELMMXF_BAD_PARAM;
            }
        }
        h->segment_span_multiplier = 10;
        rc = kelmmxf_index_buffer_init(h, (h->file_size + 83886080) / 250000);
        if (rc < 0) return rc;
        // The entry and copy counters restart, so the frames scanned below become entries 0
        // onward.
        h->scan_entry_count = 0;
        h->index_bytes_copied = 0;
    }

    // At most five frames; a clip may hold fewer.
    kelmmxf_window w{data, static_cast<uint64_t>(got)};
    h->read_position = static_cast<int64_t>(first);
    uint32_t table[5] = {};
    uint32_t least = UINT32_MAX;
    uint32_t largest = 0;
    uint64_t sum = 0;
    uint32_t found = 0;
    // Frames are numbered from 0. A failure before any frame, or a read or internal failure, is
    // returned; any later failure just ends the count.
    for (uint32_t i = 0; i < 5; ++i) {
        const uint64_t frame = i;
        uint32_t samples = 0;
        uint32_t size = 0;
        rc = kelmmxf_recovery_scan_current_frame(h, &w, &frame, 0, &samples, &size);
        if (rc != KELMMXF_SUCCESS) {
            if (found == 0 || rc == KELMMXF_READ_FAILED || rc == KELMMXF_INTERNAL_ERROR) return rc;
            break;
        }
        table[i] = samples;
        if (samples < least) least = samples;
        if (samples > largest) largest = samples;
        sum += size;
        ++found;
    }
    // The sample counts of the frames found must differ by at most one. When they differ, the
    // frames with the larger count are marked in a mask over a pattern length of 5. For example,
    // 1602, 1601, 1602, 1601, 1602 give least 1601, length 5 and mask bits 0, 2 and 4 (21).
    if (hasSound(h)) {
        h->sample_sequence_least = least;
        h->sample_sequence_length = least == largest ? 0 : 5;
        h->sample_sequence_mask = 0;
        if (largest - least > 1) {
            kelmmxf_log(0, "%s: found invalid sample sequence, dist %d", kName, static_cast<int>(largest - least));
            return KELMMXF_INVALID_DATA;
        }
        if (h->sample_sequence_length == 5) {
            // Only frames that were found are checked; the rest of the table stays 0.
            for (uint32_t k = 0; k < found; ++k) {
                if (table[k] == largest) {
                    h->sample_sequence_mask |= 1u << k;
                } else if (table[k] != least) {
                    kelmmxf_log(0, "%s: found invalid sample sequence, %d/%d/%d", kName, static_cast<int>(least),
                                static_cast<int>(table[k]), static_cast<int>(largest));
                    return KELMMXF_INVALID_DATA;
                }
            }
        }
    }
    // The estimate is the mean frame size rounded up, then rounded with min_io. For example,
    // 1,000,003 bytes over 5 frames gives 200,001.
    uint64_t estimate = (sum + found - 1) / found;
    kelmmxf_align_size64(&estimate, minIo(h), 0);
    h->estimated_frame_size = estimate > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(estimate);
    kelmmxf_log(2, "%s: done, %u/%u/%u/%u", kName, h->sound_channel_stride, h->sample_sequence_length, h->data_item_size,
                h->estimated_frame_size);
    // The layout flag lets kelmmxf_attempt_recovery skip kelmmxf_init_cp_internals.
    h->init_bits |= KELMMXF_INIT_LAYOUT_READY;
    return KELMMXF_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Partition scans
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_scan_partition_start(kelmmxf_file_t* handle, uint64_t offset, uint64_t* partition) {
    static const char* const kName = "kelmmxf_scan_partition_start";
    if (handle == nullptr || partition == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    // The window size comes from the estimated frame size, so that estimate must be set first.
    if (h->estimated_frame_size == 0) {
        kelmmxf_log(0, "%s: estimated_frame_size needs to be set!", kName);
        return KELMMXF_INVALID_DATA;
    }
    if (h->partition_offsets == nullptr || h->partition_count == 0) return KELMMXF_NOT_INITIALIZED;
    if (h->search.data == nullptr || h->search_size == 0) {
        kelmmxf_log(0, "%s: search buffer not initialized", kName);
        return KELMMXF_NOT_INITIALIZED;
    }
    const kelmmxf_edit_rate rate{h->edit_rate_numerator, h->edit_rate_denominator};
    // Each window spans the estimated frame size times the segment span for the clip's edit rate.
    uint64_t step = static_cast<uint64_t>(h->estimated_frame_size) * kelmmxf_segment_span(&rate, 10);
    // A step above 20 keeps each window's end below the one before. For example, step 21 with end
    // 1000 gives start 979, and the next window ends at 999.
    if (step <= 20) step = 21;
    const uint64_t first = h->partition_offsets[0];
    uint64_t end = offset;
    for (;;) {
        // The last window starts at the first partition; windows never reach before it.
        const bool last = end <= first || end - first <= step;
        const uint64_t start = last ? first : end - step;
        uint64_t position = start;
        // The walk starts at the first KLV key at or after the window's start.
        int32_t rc = kelmmxf_sync_to_klv(h, &position, end);
        bool found = false;
        uint64_t pack = 0;
        if (rc == KELMMXF_READ_FAILED) return rc;
        if (rc == KELMMXF_SUCCESS) {
            // Walk the KLVs to the end of the window.
            while (position < end) {
                const int64_t left = holdInSearch(h, position, KELMMXF_SYNC_KLV_WINDOW, kName);
                if (left < 0) return static_cast<int32_t>(left);
                if (left == 0) break;
                const uint8_t* at = h->search.data + (position - h->search_file_position);
                // Bytes that open no SMPTE key end the walk in this window.
                if (!(at[0] == 0x06 && at[1] == 0x0E && at[2] == 0x2B && at[3] == 0x34)) break;
                if (kelmmxf_check_key(at, KELMMXF_UL_PARTITION_PACK_GENERIC) == KELMMXF_SUCCESS) {
                    found = true;
                    pack = position;
                }
                uint64_t length = 0;
                uint8_t ber = 0;
                rc = kelmmxf_parse_length(at + 16, &length, &ber);
                if (rc != KELMMXF_SUCCESS) {
                    kelmmxf_log(0, "%s: length parse error %ld(%s)", kName, static_cast<long>(rc), kelmmxf_error_text(rc));
                    return rc;
                }
                // Each step skips key, length and value, with overflow refused.
                if (__builtin_add_overflow(position, 16 + static_cast<uint64_t>(ber), &position) ||
                    __builtin_add_overflow(position, length, &position))
                    return KELMMXF_INVALID_DATA;
            }
        } else if (rc != KELMMXF_NO_SMPTE_KEY) {
            kelmmxf_log(0, "%s: could not sync to KLV", kName);
            return KELMMXF_INTERNAL_ERROR;
        }
        if (found) {
            *partition = pack;
            return KELMMXF_SUCCESS;
        }
        if (last) {
            kelmmxf_log(0, "%s: did not find partition start, giving up", kName);
            return KELMMXF_NOT_AVAILABLE;
        }
        // The next window ends 20 bytes after this one's start, so the windows overlap. A pack
        // opening just before this start is found in the next one.
        end = start + 20;
        // This value is only used for the log.
        const uint64_t next = end <= first || end - first <= step ? first : end - step;
        kelmmxf_log(2, "%s: no partition pack found, retry at 0x%llx", kName, static_cast<unsigned long long>(next));
    }
}

int32_t kelmmxf_collect_partitions(kelmmxf_file_t* handle, uint64_t last_partition) {
    static const char* const kName = "kelmmxf_collect_partitions";
    if (handle == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    if (h->partition_offsets == nullptr || h->partition_count == 0 || h->max_partition_count == 0)
        return KELMMXF_NOT_INITIALIZED;
    uint64_t* table = h->partition_offsets;
    const uint32_t capacity = h->max_partition_count;
    // 1: back through PreviousPartition; every step must go down and stay inside the table.
    uint32_t count = 1;
    uint64_t current = last_partition;
    // The offsets found are stored from the end of the table backwards, with the last partition at
    // capacity - 1. Each step must go down, stay at or above table[0], and leave room in the
    // table.
    while (current != table[0]) {
        if (current < table[0] || count >= capacity) {
            kelmmxf_log(0, "%s: partition chain does not lead to the first body partition (0x%llx, %u)", kName,
                        static_cast<unsigned long long>(current), count);
            return KELMMXF_INVALID_DATA;
        }
        table[capacity - count] = current;
        uint64_t aligned = current;
        uint32_t rest = 0;
        kelmmxf_align_offset64(&aligned, minIo(h), &rest);
        // 512 bytes past the rounding are read. A pack's PreviousPartition must lie within them.
        uint64_t size = 512 + static_cast<uint64_t>(rest);
        kelmmxf_align_size64(&size, minIo(h), 0);
        if (size > h->scratch_size) return KELMMXF_INTERNAL_ERROR;
        errno = 0;
        const int64_t got = kelmmxf_file_read(h, &h->scratch, 0, static_cast<int64_t>(aligned), size);
        // The pack up to PreviousPartition is what the walk needs; the file may end soon after.
        if (got < 0 || static_cast<uint64_t>(got) < static_cast<uint64_t>(rest) + 64) {
            logReadError(kName, aligned, h);
            return KELMMXF_READ_FAILED;
        }
        h->scratch_held = static_cast<uint32_t>(got);
        const uint8_t* pack = h->scratch.data + rest;
        uint8_t ber = 0;
        uint64_t length = 0;
        const uint64_t available = static_cast<uint64_t>(got) - rest;
        // The pack must hold a value of at least 88 bytes, and its first 24 value bytes must lie
        // in what was read.
        if (!isPartitionPack(pack, available) || klvHeaderAt(pack, available, &ber, &length) != KELMMXF_SUCCESS ||
            length < 88 || uint64_t{16} + ber + 24 > available) {
            kelmmxf_log(0, "%s: no partition pack at 0x%llx", kName, static_cast<unsigned long long>(current));
            return KELMMXF_INVALID_DATA;
        }
        // The eight bytes at value offset 16 are read as the previous partition's offset.
        const uint64_t previous = be64(pack + 16 + ber + 16);
        // Each previous partition must lie strictly before the current one, so the walk always
        // ends.
        if (previous >= current) {
            kelmmxf_log(0, "%s: previous partition 0x%llx not before 0x%llx", kName,
                        static_cast<unsigned long long>(previous), static_cast<unsigned long long>(current));
            return KELMMXF_INVALID_DATA;
        }
        current = previous;
        ++count;
    }
    // 2: the collected partitions in file order after entry 0.
    h->partition_count = count;
    h->index_bytes_copied = 0;
    h->frames_before_partition = 0;
    // The backwards entries move up behind table[0] in file order. For example, capacity 8 and
    // count 4 move entries 5, 6 and 7 to 1, 2 and 3.
    for (uint32_t i = 1; i < count; ++i) table[i] = table[capacity - count + i];
    // 3: each one's index table segment.
    uint64_t after = last_partition;
    uint32_t segmentLength = 0;
    for (uint32_t i = 1; i < count; ++i) {
        const uint64_t at = table[i];
        h->current_partition_offset = at;
        const uint8_t* data = nullptr;
        const int64_t got = readScratchAt(h, at, &data, kName);
        if (got < 0) return static_cast<int32_t>(got);
        const uint64_t held = static_cast<uint64_t>(got);
        uint8_t ber = 0;
        uint64_t length = 0;
        int32_t rc = held >= 16 ? kelmmxf_check_key(data, KELMMXF_UL_PARTITION_PACK_GENERIC) : KELMMXF_NOT_FOUND;
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(0, "%s: pp parse error %ld(%s)", kName, static_cast<long>(rc), kelmmxf_error_text(rc));
            return KELMMXF_INVALID_DATA;
        }
        rc = klvAt(data, held, &ber, &length);
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(0, "%s: pp length parse error %ld(%s)", kName, static_cast<long>(rc), kelmmxf_error_text(rc));
            return rc;
        }
        // The index segment must follow right after the pack and its optional fill.
        uint64_t pos = 16 + ber + length;
        const int64_t fill = fillLengthAt(data + pos, held - pos);
        if (fill < 0 || static_cast<uint64_t>(fill) > held - pos) {
            kelmmxf_log(0, "%s: fill item length parse error %ld(%s)", kName, static_cast<long>(KELMMXF_INVALID_DATA),
                        kelmmxf_error_text(KELMMXF_INVALID_DATA));
            return KELMMXF_INVALID_DATA;
        }
        pos += static_cast<uint64_t>(fill);
        rc = held - pos >= 16 ? kelmmxf_check_key(data + pos, KELMMXF_UL_INDEX_TABLE_SEGMENT) : KELMMXF_NOT_FOUND;
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(0, "%s: index item check error %ld(%s)", kName, static_cast<long>(rc), kelmmxf_error_text(rc));
            return rc;
        }
        rc = klvAt(data + pos, held - pos, &ber, &length);
        if (rc != KELMMXF_SUCCESS) {
            // The segment must lie inside the bytes read.
            kelmmxf_log(0, "%s: index length parse error %ld(%s)", kName, static_cast<long>(rc), kelmmxf_error_text(rc));
            return KELMMXF_INVALID_DATA;
        }
        const uint64_t klv = 16 + ber + length;
        if (klv > UINT32_MAX) return KELMMXF_INVALID_DATA;
        // All segments must share one KLV length, since they are copied into slots of equal size.
        if (segmentLength == 0) {
            segmentLength = static_cast<uint32_t>(klv);
        } else if (klv != segmentLength) {
            kelmmxf_log(0, "%s: index length error %lu != %lu", kName, static_cast<unsigned long>(klv),
                        static_cast<unsigned long>(segmentLength));
            return KELMMXF_INVALID_DATA;
        }
        const kelmmxf_data_range value{data + pos + 16 + ber, length};
        uint64_t startPosition = 0;
        rc = segmentItem(h, value, KELMMXF_UL_INDEX_START_POSITION, &startPosition);
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(0, "%s: index start position error %ld/%s", kName, static_cast<long>(rc), kelmmxf_error_text(rc));
            return KELMMXF_INVALID_DATA;
        }
        // The segments must continue each other: each Start Position equals the sum of the
        // durations before it, and the first is 0.
        if (startPosition != h->frames_before_partition) {
            kelmmxf_log(0, "%s: index start position error %llu != %llu", kName,
                        static_cast<unsigned long long>(startPosition),
                        static_cast<unsigned long long>(h->frames_before_partition));
            return KELMMXF_INVALID_DATA;
        }
        uint64_t duration = 0;
        rc = segmentItem(h, value, KELMMXF_UL_INDEX_DURATION, &duration);
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(0, "%s: index duration error %ld/%s", kName, static_cast<long>(rc), kelmmxf_error_text(rc));
            return KELMMXF_INVALID_DATA;
        }
        if (__builtin_add_overflow(h->frames_before_partition, duration, &h->frames_before_partition))
            return KELMMXF_INVALID_DATA;
        // The first segment's duration becomes the edit units per segment used to find a frame's
        // segment.
        if (startPosition == 0) h->edit_units_per_segment = duration;
        // The copy must fit the index table buffer; a heap buffer sized from the file size
        // grows (within the index limit) when the clip's frames are smaller than assumed.
        if (h->index_bytes_copied + klv > h->index_table_size && h->static_slot == 0) {
            const uint64_t want = (h->index_bytes_copied + klv) * 2;
            // Growth doubles the needed size when that stays within KELMMXF_MAX_INDEX_TABLE, and
            // takes the exact need otherwise. For example, 500,000 copied plus 10,000 asks for
            // 1,020,000.
            const uint64_t size = want > KELMMXF_MAX_INDEX_TABLE ? h->index_bytes_copied + klv : want;
            auto* grown = size <= KELMMXF_MAX_INDEX_TABLE ? static_cast<uint8_t*>(std::realloc(h->index_table, size)) : nullptr;
            if (grown != nullptr) {
                std::memset(grown + h->index_table_size, 0, size - h->index_table_size);
                h->index_table = grown;
                h->index_table_size = static_cast<uint32_t>(size);
            }
        }
        // A segment that still does not fit, such as in a static pool buffer that cannot grow,
        // ends the collection.
        if (h->index_table == nullptr || h->index_bytes_copied + klv > h->index_table_size) {
            kelmmxf_log(0, "%s: index table buffer too small for segment %u (%llu + %llu > %u)", kName, i,
                        static_cast<unsigned long long>(h->index_bytes_copied), static_cast<unsigned long long>(klv),
                        h->index_table_size);
            return KELMMXF_INVALID_DATA;
        }
        uint8_t* slot = h->index_table + h->index_bytes_copied;
        std::memcpy(slot, data + pos, klv);
        h->index_bytes_copied += klv;
        pos += klv;
        // The first segment's partition sets the overhead: its pack, fill, index segment and any
        // fill after it. This is what kelmmxf_recovery_scan_current_frame subtracts per segment.
        if (startPosition == 0) {
            const int64_t after_fill = fillLengthAt(data + pos, held - pos);
            if (after_fill < 0) {
                kelmmxf_log(0, "%s: fill item length parse error %ld(%s)", kName, static_cast<long>(after_fill),
                            kelmmxf_error_text(static_cast<int32_t>(after_fill)));
                return static_cast<int32_t>(after_fill);
            }
            h->partition_overhead = pos + static_cast<uint64_t>(after_fill);
            h->its_length = segmentLength;
            adoptCopiedSegment(h, slot, klv);
        }
        // The read position ends after the index segment of the last partition collected.
        after = at + pos;
    }
    if (count > 1) {
        h->first_loaded_segment = 0;
        // The segments of partitions 1 to count - 1 become the loaded ones.
        h->loaded_segment_count = count - 1;
    }
    h->read_position = static_cast<int64_t>(after);
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_scan_last_partition(kelmmxf_file_t* handle, uint64_t partition, uint64_t* frames) {
    static const char* const kName = "kelmmxf_scan_last_partition";
    if (handle == nullptr || frames == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    kelmmxf_log(4, "%s: read %lu at %llu + %lu", kName, static_cast<unsigned long>(h->scratch_size),
                static_cast<unsigned long long>(partition - partition % minIo(h)),
                static_cast<unsigned long>(partition % minIo(h)));
    const uint8_t* data = nullptr;
    const int64_t got = readScratchAt(h, partition, &data, kName);
    if (got < 0) return static_cast<int32_t>(got);
    // A partition with nothing behind it is a read failure, not an empty partition.
    if (got == 0) {
        logShortRead(kName);
        return KELMMXF_READ_FAILED;
    }
    // Frame numbers continue after the frames of the earlier partitions' segments.
    uint64_t count = h->frames_before_partition;
    h->scan_entry_count = 0;
    kelmmxf_window w{data, static_cast<uint64_t>(got)};
    h->read_position = static_cast<int64_t>(partition);
    uint64_t end = 0;
    int32_t rc = KELMMXF_SUCCESS;
    for (;;) {
        const uint64_t frame = count;
        // Only the first frame passes the partition's offset, so its package alone measures the
        // partition overhead.
        rc = kelmmxf_recovery_scan_current_frame(h, &w, &frame, end == 0 ? partition : 0, nullptr, nullptr);
        if (rc != KELMMXF_SUCCESS) break;
        ++count;
        end = static_cast<uint64_t>(h->read_position);
    }
    // The read position ends after the last complete frame, or at 0 when none was found.
    h->read_position = static_cast<int64_t>(end);
    if (h->footer_partition_offset == 0 && (h->state_flags & KELMMXF_STATE_RECOVERY_NEEDED) && end != 0)
        h->footer_partition_offset = end;
    // The scanned entries become a segment of their own, so the last partition's frames can be
    // looked up too.
    addScannedSegment(h);
    // Read, internal and allocation failures are reported. Any other failure of the frame check
    // just marks the end of the data.
    const bool failed = rc == KELMMXF_READ_FAILED || rc == KELMMXF_INTERNAL_ERROR || rc == KELMMXF_ALLOC_FAILED;
    kelmmxf_log(4, "%s: found %llu complete frames, res %ld", kName, static_cast<unsigned long long>(count),
                static_cast<long>(failed ? rc : 0));
    *frames = count;
    // A failing read is no end of the data.
    return failed ? rc : KELMMXF_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// The frame scan from the first partition
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_scan_frames(kelmmxf_file_t* handle, uint64_t* frames) {
    static const char* const kName = "kelmmxf_scan_frames";
    if (handle == nullptr || frames == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    kelmmxf_file_t* h = handle;
    if (h->partition_offsets == nullptr || h->partition_count == 0) return KELMMXF_NOT_INITIALIZED;
    const uint64_t first = h->partition_offsets[0];
    const uint8_t* data = nullptr;
    const int64_t got = readFirstPartition(h, &data, kName);
    if (got < 0) return static_cast<int32_t>(got);
    // The first partition must open with a partition pack.
    if (!isPartitionPack(data, static_cast<uint64_t>(got))) {
        const int32_t rc = static_cast<uint64_t>(got) >= 16 ? kelmmxf_check_key(data, KELMMXF_UL_PARTITION_PACK_GENERIC)
                                                            : KELMMXF_NOT_FOUND;
        kelmmxf_log(0, "%s: no partition pack found (%ld/%s), can not continue", kName, static_cast<long>(rc),
                    kelmmxf_error_text(rc));
        return rc;
    }
    kelmmxf_window w{data, static_cast<uint64_t>(got)};
    h->read_position = static_cast<int64_t>(first);
    uint64_t count = 0;
    uint64_t sincePartition = 0;
    uint64_t end = 0;
    // The first partition already counts as one.
    uint32_t partitions = 1;
    bool firstPartitionSeen = false;
    h->scan_entry_count = 0;
    h->index_bytes_copied = 0;
    h->frames_before_partition = 0;
    int32_t rc = KELMMXF_SUCCESS;
    for (;;) {
        // After the first frame, a partition pack at the window's start opens a new partition. Its
        // offset is stored and its index segment, which covers the frames before it, is copied.
        if (count != 0 && isPartitionPack(w.data, w.length)) {
            // A new body partition: its offset, then the segment of the frames before it.
            const uint64_t at = static_cast<uint64_t>(h->read_position);
            kelmmxf_log(4, "%s: new partition %u at %llu", kName, partitions, static_cast<unsigned long long>(at));
            // A full partition table ends the scan; with frames found, this still counts as
            // success.
            if (partitions >= h->max_partition_count) {
                rc = KELMMXF_NO_SPACE;
                break;
            }
            h->partition_offsets[partitions] = at;
            uint8_t ber = 0;
            uint64_t length = 0;
            if (klvAt(w.data, w.length, &ber, &length) != KELMMXF_SUCCESS) {
                rc = KELMMXF_NOT_FOUND;
                break;
            }
            uint64_t pos = 16 + ber + length;
            const int64_t fill = fillLengthAt(w.data + pos, w.length - pos);
            if (fill < 0 || static_cast<uint64_t>(fill) > w.length - pos) {
                rc = KELMMXF_INVALID_DATA;
                break;
            }
            pos += static_cast<uint64_t>(fill);
            if (pos > UINT32_MAX) {
                rc = KELMMXF_INVALID_DATA;
                break;
            }
            // The first new partition sets how many bytes its pack and fill take.
            if (!firstPartitionSeen) h->partition_pack_skip = static_cast<uint32_t>(pos);
            // A partition without an index segment right after its pack ends the scan. It keeps
            // the result of the last frame checked, so it is not reported as an error.
            if (w.length - pos < 16 || kelmmxf_check_key(w.data + pos, KELMMXF_UL_INDEX_TABLE_SEGMENT) != KELMMXF_SUCCESS ||
                klvAt(w.data + pos, w.length - pos, &ber, &length) != KELMMXF_SUCCESS) {
                kelmmxf_log(2, "%s: expected index table not found", kName);
                break;
            }
            const uint64_t klv = 16 + ber + length;
            const kelmmxf_data_range value{w.data + pos + 16 + ber, length};
            // Only the first segment is parsed. Its KLV length becomes the slot size for all
            // copies.
            if (!firstPartitionSeen) {
                const int32_t parsed = kelmmxf_parse_index_segment(h, &value);
                if (parsed != KELMMXF_SUCCESS) {
                    rc = parsed;
                    break;
                }
                h->its_length = klv > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(klv);
                firstPartitionSeen = true;
            }
            // A segment is copied only when it fits a slot and the table. The copy always advances
            // one whole slot, so segments stay at fixed positions.
            if (h->index_table != nullptr && h->index_bytes_copied + h->its_length <= h->index_table_size &&
                klv <= h->its_length) {
                std::memcpy(h->index_table + h->index_bytes_copied, w.data + pos, klv);
                h->index_bytes_copied += h->its_length;
            }
            // The frames since the last partition are added to the frames before the new one, for
            // later segments' start positions.
            h->frames_before_partition += sincePartition;
            sincePartition = 0;
            ++partitions;
            h->partition_count = partitions;
            const int64_t after = fillLengthAt(w.data + pos + klv, w.length - pos - klv);
            // The window skips the pack, fill, index segment and any fill after it, so the next
            // frame check starts at the essence.
            const uint64_t skip = pos + klv + (after > 0 && static_cast<uint64_t>(after) <= w.length - pos - klv
                                                    ? static_cast<uint64_t>(after)
                                                    : 0);
            h->partition_overhead = skip;
            w.data += skip;
            w.length -= skip;
            h->read_position = static_cast<int64_t>(at + skip);
        }
        const uint64_t frame = count;
        rc = kelmmxf_recovery_scan_current_frame(h, &w, &frame, 0, nullptr, nullptr);
        if (rc != KELMMXF_SUCCESS) break;
        ++count;
        ++sincePartition;
        end = static_cast<uint64_t>(h->read_position);
    }
    if (h->footer_partition_offset == 0 && (h->state_flags & KELMMXF_STATE_RECOVERY_NEEDED) && end != 0)
        h->footer_partition_offset = end;
    h->read_position = static_cast<int64_t>(end);
    // The result is success when at least one frame was found and the scan did not end in a read
    // or internal failure. For example, three frames then NOT_FOUND give 0.
    const int32_t result = count != 0 && rc != KELMMXF_INTERNAL_ERROR && rc != KELMMXF_READ_FAILED ? 0 : rc;
    kelmmxf_log(4, "%s: found %llu complete frames, res %ld", kName, static_cast<unsigned long long>(count),
                static_cast<long>(result));
    *frames = count;
    return result;
}

// ---------------------------------------------------------------------------------------
// The package scan of a clip whose index is not believed
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_detail::scanPackages(kelmmxf_file_t* h, uint64_t first, uint64_t most, uint64_t* packages) {
    static const char* const kName = "kelmmxf_scan_packages";
    *packages = 0;
    // A static pool handle cannot get the heap-grown entry buffer this scan needs.
    if (h->static_slot != 0) return KELMMXF_NOT_SUPPORTED;
    // The first entry buffer comes from the heap; appendScanEntry grows it from there.
    if (h->index_entries == nullptr) {
        const uint32_t bytes = KELMMXF_SCAN_ENTRIES_START * kIndexEntryBytes;
        h->index_entries = static_cast<uint8_t*>(std::calloc(bytes, 1));
        if (h->index_entries == nullptr) return KELMMXF_ALLOC_FAILED;
        h->index_entries_size = bytes;
    }
    // Every package is one element of a single segment: its entry is its offset from the first
    // package, partitions and all.
    h->state_flags |= KELMMXF_STATE_INDEX_ENTRY_ARRAY;
    // Zero edit units per segment keeps every package in segment 0 of
    // kelmmxf_recovery_scan_current_frame, so each entry is its offset from frame 0's package.
    h->edit_units_per_segment = 0;
    h->scan_entry_count = 0;
    const uint8_t* data = nullptr;
    int64_t got = readScratchAt(h, first, &data, kName);
    if (got < 0) return static_cast<int32_t>(got);
    kelmmxf_window w{data, static_cast<uint64_t>(got)};
    h->read_position = static_cast<int64_t>(first);
    uint64_t count = 0;
    uint64_t end = first;  // after the last package
    int32_t rc = KELMMXF_SUCCESS;
    // `most` caps the count, so no more entries are made than the index table limit allows.
    while (count < most) {
        if (count != 0 && isPartitionPack(w.data, w.length)) {
            // A body partition's essence follows its pack, fill, header metadata and index
            // segment; any other partition ends the packages.
            const uint64_t at = static_cast<uint64_t>(h->read_position);
            BodyPartitionLead lead{};
            uint64_t essence = 0;
            // Only a pack with 0x03 at key byte 13 that is not at the footer offset continues the
            // packages; anything else ends them. Its lead lengths must add up without overflow to
            // a signed offset.
            if (w.data[13] != 0x03 || at == h->footer_partition_offset ||
                readBodyPartitionLead(h, at, &lead, kName) != KELMMXF_SUCCESS ||
                __builtin_add_overflow(at, lead.packAndFill, &essence) ||
                __builtin_add_overflow(essence, lead.headerBytes, &essence) ||
                __builtin_add_overflow(essence, lead.indexBytes, &essence) ||
                essence > static_cast<uint64_t>(INT64_MAX))
                break;
            // The window jumps to the next partition's essence, skipping its pack, fill, header
            // metadata and index segment.
            got = readScratchAt(h, essence, &data, kName);
            if (got < 0) return static_cast<int32_t>(got);
            w = {data, static_cast<uint64_t>(got)};
            h->read_position = static_cast<int64_t>(essence);
        }
        const uint64_t frame = count;
        rc = kelmmxf_recovery_scan_current_frame(h, &w, &frame, 0, nullptr, nullptr);
        if (rc != KELMMXF_SUCCESS) break;
        ++count;
        end = static_cast<uint64_t>(h->read_position);
    }
    h->read_position = static_cast<int64_t>(end);
    // Only read, internal and allocation failures are errors; any other failure ends the packages
    // found.
    if (rc == KELMMXF_READ_FAILED || rc == KELMMXF_INTERNAL_ERROR || rc == KELMMXF_ALLOC_FAILED) return rc;
    // Frame 0's system item may lie after `first`: the entries count from `first`.
    const uint64_t shift = count != 0 && h->first_package_offset > first ? h->first_package_offset - first : 0;
    for (uint64_t k = 0; shift != 0 && k < count; ++k) {
        uint8_t* offset = h->index_entries + k * kIndexEntryBytes + 3;
        platform::storeBE64(offset, be64(offset) + shift);  // both below the file's size
    }
    // From here on, the first package is `first` itself, matching the shifted entries.
    h->first_package_offset = first;
    kelmmxf_log(4, "%s: found %llu packages, res %ld", kName, static_cast<unsigned long long>(count),
                static_cast<long>(rc));
    *packages = count;
    return KELMMXF_SUCCESS;
}
