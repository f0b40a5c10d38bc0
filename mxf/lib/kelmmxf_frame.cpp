// The content-package layout and per-frame access: package offsets and lengths, picture
// spans, sound offsets, and the checks of system and sound items.
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_read.h"
#include "mxf/lib/kelmmxf_read_internal.h"

#include <cstring>

using namespace kelmmxf_detail;

namespace {

// Becomes true only when kelmmxf_init_cp_internals has finished; each of its failure paths leaves
// the bit clear.
bool layoutReady(const kelmmxf_file_t* h) { return (h->init_bits & KELMMXF_INIT_LAYOUT_READY) != 0; }

// Sets up the layout the first time a read-side accessor needs it. After a failed setup the bit
// stays clear, so the next call tries again.
int32_t ensureLayout(kelmmxf_file_t* h) {
    if (layoutReady(h)) return KELMMXF_SUCCESS;
    return kelmmxf_init_cp_internals(h);
}

// Element Delta of delta entry i.
uint32_t elementDelta(const kelmmxf_file_t* h, uint32_t i) { return be32(h->delta_entries + i * 6 + 2); }

// Reads r + 512 bytes (rounded) at the position; the bytes at the position and how many.
int64_t readSmall(kelmmxf_file_t* h, uint64_t position, uint64_t size, const uint8_t** data, const char* name) {
    // rest is how far the aligned read began before position, so *data points at the byte at
    // position. On a failed read, *data is left unchanged.
    uint32_t rest = 0;
    const int64_t got = readScratchAligned(h, position, size, &rest, name);
    if (got >= 0) *data = h->scratch.data + rest;
    return got;
}

// The data item after the picture item at `pictureAt` (value length `valueLength`): data
// item size := its KLV length and a directly following fill's; data item count := 1.
int32_t measureDataItem(kelmmxf_file_t* h, uint64_t pictureAt, uint64_t valueLength, uint64_t frame) {
    // Logs under the setup function's name, because the setup function is the only caller.
    static const char* const kName = "kelmmxf_init_cp_internals";
    uint64_t search = 0;
    // search is the first byte after the picture item, past its 16-byte key, its BER length and
    // its value. For example, pictureAt 0x1000 with a 4-byte BER and a 100000-byte value starts
    // the search at 0x1000 + 20 + 100000.
    if (__builtin_add_overflow(pictureAt, 16 + static_cast<uint64_t>(h->picture_ber_size), &search) ||
        __builtin_add_overflow(search, valueLength, &search))
        return KELMMXF_INVALID_DATA;
    const uint8_t* data = nullptr;
    // Reads as much as the scratch buffer allows, less one callbacks.min_io. The data key is then
    // searched anywhere in those bytes, so any sound items between the picture and the data are
    // passed over.
    const int64_t got = readSmall(h, search, h->scratch_size - h->callbacks.min_io, &data, kName);
    if (got < 0) {
        kelmmxf_log(0, "%s: read error (%ld) while trying to find data wrapping key", kName, static_cast<long>(got));
        return static_cast<int32_t>(got);
    }
    const kelmmxf_data_range range{data, static_cast<uint64_t>(got)};
    const uint8_t* item = nullptr;
    int32_t rc = kelmmxf_find_section(h, &item, &range, h->data_element_key);
    uint8_t ber = 0;
    uint64_t length = 0;
    // available counts the bytes from the data item's key to the end of the read. It is 0 when no
    // key was found, and in that case the header is never parsed.
    const uint64_t available = item != nullptr ? range.length - static_cast<uint64_t>(item - data) : 0;
    if (rc == KELMMXF_SUCCESS) rc = klvHeaderAt(item, available, &ber, &length);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: no data wrapping key found in frame %lu@0x%08lx", kName, static_cast<unsigned long>(frame + 1),
                    static_cast<unsigned long>(search));
        return rc;
    }
    uint64_t size = 16 + ber + length;
    if (size > available) {
        // The item runs past the bytes read: nothing after it can be checked.
        kelmmxf_log(0, "%s@%s:%d: length error: %u > %u", kName, "kelmmxf_shrink_buffer_start_int", __LINE__,
                    static_cast<unsigned>(size), static_cast<unsigned>(available));
    } else {
        const uint8_t* after = item + size;
        const uint64_t rest = available - size;
        // If at least 4 bytes follow the item, they must begin an SMPTE key (06 0E 2B 34);
        // otherwise the result is KELMMXF_NO_SMPTE_KEY. With fewer than 4 bytes left, the check is
        // skipped.
        if (rest >= 4 && !(after[0] == 0x06 && after[1] == 0x0E && after[2] == 0x2B && after[3] == 0x34)) {
            kelmmxf_log(2, "%s: fill item after data is missing", kName);
            return KELMMXF_NO_SMPTE_KEY;
        }
        // A negative result is an error code and ends the setup. Otherwise the fill's length is
        // added, so data_item_size covers the item together with its fill.
        const int64_t fill = fillLengthAt(after, rest);
        if (fill < 0) {
            kelmmxf_log(0, "%s: error parsing fill item length %ld/%s", kName, static_cast<long>(fill),
                        kelmmxf_error_text(static_cast<int32_t>(fill)));
            return static_cast<int32_t>(fill);
        }
        size += static_cast<uint64_t>(fill);
    }
    // data_item_size is a 32-bit field, so a larger size is refused.
    if (size > UINT32_MAX) return KELMMXF_INVALID_DATA;
    h->data_item_size = static_cast<uint32_t>(size);
    // The count is always set to one here, whatever follows the first data item.
    h->data_item_count = 1;
    return KELMMXF_SUCCESS;
}

}  // namespace

// Finds the first content package of the body. It reads 512 bytes at the first body partition and
// finds its partition pack. The package lies past the pack, the fill after it, any repeated header
// metadata and the index segment. The pack's KAG and index byte count are returned in located.
// When name is null, failures are returned without a log.
int32_t kelmmxf_detail::locateFirstPackage(kelmmxf_file_t* h, FirstPackage* located, const char* name) {
    // The partition table names the first body partition directly; without one it follows
    // the header partition's metadata.
    uint64_t position = h->run_in + h->partition_pack_skip + h->header_byte_count;
    // partition_offsets[0] is used only when a table exists and has at least one entry.
    if (h->partition_offsets != nullptr && h->partition_count != 0) position = h->partition_offsets[0];
    const uint8_t* data = nullptr;
    const int64_t got = readSmall(h, position, 512, &data, name != nullptr ? name : "kelmmxf_open_read");
    if (got < 0) return static_cast<int32_t>(got);
    const kelmmxf_data_range window{data, static_cast<uint64_t>(got)};
    const uint8_t* pack = nullptr;
    int32_t rc = kelmmxf_find_section(h, &pack, &window, KELMMXF_UL_PARTITION_PACK_GENERIC);
    if (rc != KELMMXF_SUCCESS) {
        if (name != nullptr) kelmmxf_log(0, "%s: no partition pack key found (1)", name);
        return rc;
    }
    const uint64_t packAt = static_cast<uint64_t>(pack - data);
    uint8_t ber = 0;
    uint64_t length = 0;
    rc = klvAt(pack, window.length - packAt, &ber, &length);
    // A pack value under 88 bytes could not hold the fields read below; the last of them ends at
    // value byte 48.
    if (rc != KELMMXF_SUCCESS || length < 88) {
        if (name != nullptr) kelmmxf_log(0, "%s: partition pack size exceeded", name);
        return KELMMXF_INVALID_DATA;
    }
    const uint8_t* pv = pack + 16 + ber;
    // The KAG is read from value byte 4, the header byte count from byte 32 and the index byte
    // count from byte 40, all big-endian.
    located->kag = be32(pv + 4);
    located->indexBytes = be64(pv + 40);
    const uint64_t packLength = 16 + ber + length;
    const int64_t fill = fillLengthAt(pack + packLength, window.length - packAt - packLength);
    if (fill < 0) return KELMMXF_INVALID_DATA;
    // A partition that repeats the header metadata holds it between the fill and the index.
    const uint64_t headerBytes = be64(pv + 32);
    // Example: a pack at 0x10000 with a 4-byte BER and 88-byte value (108 bytes in all), a
    // 404-byte fill, no header metadata and a 512-byte index give 65536 + 108 + 404 + 0 + 512 =
    // 66560. Any overflow counts as invalid data.
    if (__builtin_add_overflow(position + packAt, packLength + static_cast<uint64_t>(fill), &located->offset) ||
        __builtin_add_overflow(located->offset, headerBytes, &located->offset) ||
        __builtin_add_overflow(located->offset, located->indexBytes, &located->offset)) {
        return KELMMXF_INVALID_DATA;
    }
    return KELMMXF_SUCCESS;
}

// Measures the content-package layout once the header metadata and the index are in place. It
// finds the first package's position, the system item and its checksum array, the picture item's
// offset and BER size, the data item's size, the per-partition overhead of multi-body clips and
// the sound sample sequence. The results are stored on the handle for the frame accessors below.
// KELMMXF_INIT_LAYOUT_READY is set only after every step succeeds.
int32_t kelmmxf_init_cp_internals(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_init_cp_internals";
    if (handle == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    kelmmxf_file_t* h = handle;
    // Frame offsets come either from an index entry array or from a constant edit unit byte count,
    // so one of the two must exist.
    if (h->header_md.data == nullptr || !(h->init_bits & KELMMXF_INIT_INDEX_READY) ||
        (!(h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) && h->edit_unit_byte_count == 0)) {
        kelmmxf_log(0, "%s: not initialized", kName);
        return KELMMXF_NOT_INITIALIZED;
    }
    // The sound fields are cleared so that a rerun after a failure does not keep values from the
    // earlier attempt.
    h->layout_reserved = 0;
    h->sound_item_offset = 0;
    h->sound_channel_stride = 0;
    h->sound_items_size = 0;

    // 1-2: the first body partition and its first content package.
    FirstPackage located{};
    int32_t rc = locateFirstPackage(h, &located, kName);
    if (rc != KELMMXF_SUCCESS) return rc;
    // A KAG of 1 in the pack is replaced by the handle's kag_size.
    h->body_kag = located.kag == 1 ? h->kag_size : located.kag;
    uint32_t granule = h->kag_granule;
    // kag_granule becomes the largest of its old value, the body KAG and min_io. For example, 512,
    // 4096 and 512 give 4096.
    if (h->body_kag > granule) granule = h->body_kag;
    if (h->callbacks.min_io > granule) granule = h->callbacks.min_io;
    h->kag_granule = granule;
    h->body_index_byte_count = located.indexBytes;
    const uint64_t first = located.offset;
    h->first_package_offset = first;

    // 3: system item and the checksum set.
    const uint8_t* data = nullptr;
    int64_t got = readSmall(h, first, h->scratch_size - h->callbacks.min_io, &data, kName);
    if (got < 0) return static_cast<int32_t>(got);
    bool systemItem = false;
    h->checksum_count = 0;
    h->checksum_position = 0;
    // The system item counts only if its key starts the package. This is checked directly first,
    // then by a search whose hit must be byte 0.
    if (got >= 16 && kelmmxf_check_key(data, KELMMXF_UL_GENERIC_SYSTEM_ITEM) == KELMMXF_SUCCESS) systemItem = true;
    if (!systemItem) {
        const kelmmxf_data_range all{data, static_cast<uint64_t>(got)};
        const uint8_t* found = nullptr;
        if (kelmmxf_find_section(h, &found, &all, KELMMXF_UL_GENERIC_SYSTEM_ITEM) == KELMMXF_SUCCESS &&
            found == data)
            systemItem = true;
    }
    if (systemItem) {
        // The checksum array is local tag FF FF inside the checksum set, and its batch header must
        // declare 4-byte elements.
        const uint8_t* set = kelmmxf_find_checksum_set(data, static_cast<uint32_t>(got));
        uint8_t setBer = 0;
        uint64_t setLength = 0;
        if (set != nullptr &&
            klvAt(set, static_cast<uint64_t>(got) - static_cast<uint64_t>(set - data), &setBer, &setLength) == 0) {
            const kelmmxf_data_range setValue{set + 16 + setBer, setLength};
            static const uint8_t kTag[2] = {0xFF, 0xFF};
            const uint8_t* item = nullptr;
            if (kelmmxf_find_local_tag(h, &item, &setValue, kTag, 2) == KELMMXF_SUCCESS) {
                const uint16_t itemLength = be16(item + 2);
                const kelmmxf_data_range array{item + 4, itemLength};
                uint32_t count = 0;
                uint32_t elementLength = 0;
                if (batchHeader(array, &count, &elementLength) == KELMMXF_SUCCESS && elementLength == 4) {
                    h->checksum_count = count;
                    // The position runs from the package start to the first element, past the
                    // 2-byte tag, the 2-byte length and the 8-byte batch header; a tag at byte 200
                    // gives 212. If the set or the array is missing or malformed, the count and
                    // position stay 0.
                    h->checksum_position = static_cast<uint32_t>(item + 4 + 8 - data);
                }
            }
        }
    }

    // 4: the picture delta entry.
    if (h->delta_entry_count < (systemItem ? 2u : 1u)) {
        kelmmxf_log(0, "%s: error in delta entry array", kName);
        return KELMMXF_INVALID_DATA;
    }
    // Delta entries are 6 bytes each. When there is a system item, entry 0 belongs to it and the
    // picture uses entry 1, so two entries are required; otherwise one is enough.
    const uint32_t pictureEntry = systemItem ? 1 : 0;
    if (h->delta_entries[pictureEntry * 6 + 1] != 0) {
        kelmmxf_log(0, "%s: error in video delta entry", kName);
        return KELMMXF_INVALID_DATA;
    }
    // The element deltas give the picture item's offset from the package start and, when there is
    // sound, the first sound item's offset.
    h->picture_item_offset = elementDelta(h, pictureEntry);
    if (h->sound_element_key != nullptr && pictureEntry + 1 < h->delta_entry_count)
        h->sound_item_offset = elementDelta(h, pictureEntry + 1);

    // 5: the picture key, in frame 0 (or later frames with open flag 8).
    uint8_t ber = 0;
    bool pictureFound = false;
    uint64_t pictureAt = 0;
    uint64_t pictureValueLength = 0;
    uint64_t pictureFrame = 0;
    // Frame 0 is tried first. Later frames are tried only with KELMMXF_OPEN_SEARCH_FURTHER_FRAMES
    // and while frames remain. Each later frame needs its index entry prepared, and the search
    // stops at the footer partition.
    for (uint64_t i = 0;; ++i) {
        uint64_t offset = first;
        if (i > 0) {
            rc = kelmmxf_prepare_index_entry(h, i);
            if (rc == KELMMXF_SUCCESS) rc = kelmmxf_get_cp_offset_nocheck(h, i, &offset);
            if (rc != KELMMXF_SUCCESS || (h->footer_partition_offset != 0 && offset >= h->footer_partition_offset)) {
                kelmmxf_log(0, "%s: end of file reached while trying to find picture wrapping key", kName);
                return rc != KELMMXF_SUCCESS ? rc : KELMMXF_NOT_FOUND;
            }
        } else if (h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) {
            // With an index entry array, frame 0's position comes from its entry instead of
            // first_package_offset.
            rc = kelmmxf_get_cp_offset_nocheck(h, 0, &offset);
            if (rc != KELMMXF_SUCCESS) return rc;
        }
        uint64_t at = 0;
        if (__builtin_add_overflow(offset, static_cast<uint64_t>(h->picture_item_offset), &at)) return KELMMXF_INVALID_DATA;
        got = readSmall(h, at, 512, &data, kName);
        if (got < 0) {
            kelmmxf_log(0, "%s: read error (%ld) while trying to find picture wrapping key", kName, static_cast<long>(got));
            return static_cast<int32_t>(got);
        }
        // The picture key must sit exactly at picture_item_offset; the BER size and value length
        // are then read from it.
        rc = got >= 16 ? kelmmxf_check_key(data, h->picture_element_key) : KELMMXF_NOT_FOUND;
        uint64_t valueLength = 0;
        if (rc == KELMMXF_SUCCESS) rc = klvHeaderAt(data, static_cast<uint64_t>(got), &ber, &valueLength);
        if (rc == KELMMXF_SUCCESS) {
            h->picture_ber_size = ber;
            // video_hdr is the distance from the picture item's first byte to the image: the key,
            // the BER length and image_start_offset. With a 4-byte BER and no start offset it is
            // 20.
            h->video_hdr = 16 + ber + h->image_start_offset;
            pictureFound = true;
            pictureAt = at;
            pictureValueLength = valueLength;
            pictureFrame = i;
            break;
        }
        kelmmxf_log(0, "%s: no picture wrapping key found in frame %lu@0x%08lx", kName, static_cast<unsigned long>(i + 1),
                    static_cast<unsigned long>(at));
        if (!((h->open_flags & KELMMXF_OPEN_SEARCH_FURTHER_FRAMES) && i + 1 < h->duration)) break;
    }
    // If no frame had the key, the last frame's error is returned.
    if (!pictureFound) return rc;
    kelmmxf_log(4, "%s: video offset 0x%08lx, hdr 0x%08lx, offset 0x%08lx", kName,
                static_cast<unsigned long>(h->picture_item_offset), static_cast<unsigned long>(h->video_hdr),
                static_cast<unsigned long>(h->image_start_offset));

    // 6: the frame-wrapped data item, which follows the picture item (and the sound items).
    h->data_item_size = 0;
    // data_item_size stays 0 when the clip has no frame-wrapped data items or no data key.
    if (h->frame_wrapped_data_items != 0 && h->data_element_key != nullptr) {
        rc = measureDataItem(h, pictureAt, pictureValueLength, pictureFrame);
        if (rc != KELMMXF_SUCCESS) return rc;
    }

    // 7: multi-body clips.
    h->partition_overhead = 0;
    // Only index modes 3 and 4 with more than one partition get an overhead. It is taken from the
    // second partition alone and kept as a single value.
    if ((h->index_mode == 3 || h->index_mode == 4) && h->partition_count > 1) {
        if (h->partition_offsets == nullptr) {
            kelmmxf_log(0, "%s: multi body file but no partition offsets", kName);
            return KELMMXF_INVALID_DATA;
        }
        got = readSmall(h, h->partition_offsets[1], 512, &data, kName);
        if (got < 0) return static_cast<int32_t>(got);
        const kelmmxf_data_range second{data, static_cast<uint64_t>(got)};
        const uint8_t* pack = nullptr;
        uint64_t length = 0;
        rc = kelmmxf_find_section(h, &pack, &second, KELMMXF_UL_PARTITION_PACK_GENERIC);
        if (rc == KELMMXF_SUCCESS) {
            const uint64_t at = static_cast<uint64_t>(pack - data);
            rc = klvAt(pack, second.length - at, &ber, &length);
            if (rc == KELMMXF_SUCCESS && length < 88) rc = KELMMXF_INVALID_DATA;
        }
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(0, "%s: no partition pack key found (2)", kName);
            return rc;
        }
        const uint64_t at = static_cast<uint64_t>(pack - data);
        const uint64_t len2 = 16 + ber + length;
        const int64_t fill2 = fillLengthAt(pack + len2, second.length - at - len2);
        if (fill2 < 0) return KELMMXF_INVALID_DATA;
        // The overhead is the pack (key, BER and value), its fill, and the index byte count from
        // value byte 40.
        h->partition_overhead = len2 + static_cast<uint64_t>(fill2) + be64(pack + 16 + ber + 40);
        // A partition that repeats the header metadata: it precedes the index segment too.
        const uint64_t headerBytes2 = be64(pack + 16 + ber + 32);
        if (headerBytes2 != 0 && __builtin_add_overflow(h->partition_overhead, headerBytes2, &h->partition_overhead)) {
            kelmmxf_log(0, "%s: partition overhead overflows", kName);
            return KELMMXF_INVALID_DATA;
        }
    }

    // 8-9: the sound sample sequence.
    h->sample_sequence_least = 0;
    h->sample_sequence_length = 0;
    h->sample_sequence_mask = 0;
    // The sequence is measured only when there is a sound key, at least one channel and sound
    // present. Otherwise all three sequence fields stay 0.
    if (h->sound_element_key != nullptr && h->sound_channel_count != 0 && h->sound_present) {
        // Starts with a guess of a 16-byte key plus a 4-byte BER. Each frame that passes the check
        // replaces it with the header size it found.
        h->sound_header_size = 20;
        h->init_bits |= KELMMXF_INIT_LAYOUT_READY;  // the sound checks below use the frame lookups
        rc = kelmmxf_prepare_index_entry(h, 0);
        if (rc != KELMMXF_SUCCESS) {
            h->init_bits &= ~KELMMXF_INIT_LAYOUT_READY;
            return rc;
        }
        uint32_t table[5] = {};
        uint32_t least = UINT32_MAX;
        uint32_t largest = 0;
        uint32_t firstStride = 0;
        bool strideSeen = false;
        bool stridesEqual = true;
        // Frames are checked in groups of five. least, largest and the stride state carry over
        // from group to group. table keeps, for each of the five positions, the last sample count
        // found there.
        for (uint64_t group = 0;; group += 5) {
            bool cut = false;
            for (uint64_t k = 0; k < 5 && group + k < h->duration; ++k) {
                const uint64_t frame = group + k;
                uint64_t offset = 0;
                uint64_t relative = 0;
                rc = kelmmxf_get_cp_offset_nocheck(h, frame, &offset);
                if (rc == KELMMXF_SUCCESS) rc = kelmmxf_get_audio_relative_offset(h, frame, 0, &relative);
                // relative already includes sound_header_size, so subtracting it gives the sound
                // item's key. A sum smaller than the header size would point before the start of
                // the file.
                if (rc != KELMMXF_SUCCESS || offset + relative < h->sound_header_size) {
                    h->init_bits &= ~KELMMXF_INIT_LAYOUT_READY;
                    return rc != KELMMXF_SUCCESS ? rc : KELMMXF_INVALID_DATA;
                }
                got = readSmall(h, offset + relative - h->sound_header_size, h->scratch_size - h->callbacks.min_io, &data,
                                kName);
                // Getting no bytes at frame 0 is fatal. At a later frame the group is cut short,
                // because the clip may end there.
                if (got <= 0) {
                    if (frame == 0) {
                        h->init_bits &= ~KELMMXF_INIT_LAYOUT_READY;
                        return KELMMXF_READ_FAILED;
                    }
                    cut = true;
                    break;
                }
                kelmmxf_window w{data, static_cast<uint64_t>(got)};
                uint32_t samples = 0;
                uint32_t stride = 0;
                uint32_t header = 0;
                uint32_t items = 0;
                // A frame whose sound items fail the check is skipped and leaves its table slot as
                // it was.
                if (kelmmxf_check_single_audio_frame_data(h, &w, &samples, &stride, &header, &items) != KELMMXF_SUCCESS)
                    continue;
                h->sound_header_size = header;
                h->sound_items_size = items;
                table[k] = samples;
                if (samples < least) least = samples;
                if (samples > largest) largest = samples;
                if (!strideSeen) {
                    firstStride = stride;
                    strideSeen = true;
                } else if (stride != firstStride) {
                    stridesEqual = false;
                }
            }
            bool zero = false;
            for (uint64_t k = 0; k < 5 && group + k < h->duration; ++k) zero = zero || table[k] == 0;
            // Another group is read only if this one was cut short, left a zero slot, or saw
            // counts more than one apart. Even then, the search flag must be set and a whole next
            // group of five must fit within duration, which is what group + 9 < duration tests.
            const bool again = cut || zero || (largest >= least && largest - least > 1);
            if (!(again && (h->open_flags & KELMMXF_OPEN_SEARCH_FURTHER_FRAMES) && group + 9 < h->duration)) break;
        }
        // When no frame passed the check, least falls back to 0.
        if (least == UINT32_MAX) least = 0;
        // A stride is reported only if every frame checked gave the same one.
        h->sound_channel_stride = stridesEqual ? firstStride : 0;
        h->sample_sequence_least = least;
        // Equal counts mean a constant sample count with no sequence; otherwise the sequence is
        // five frames long.
        h->sample_sequence_length = least == largest ? 0 : 5;
        // Sample counts may differ by at most one.
        if (largest - least > 1) {
            kelmmxf_log(0, "%s: found invalid sample sequence, dist %d", kName, static_cast<int>(largest - least));
            h->init_bits &= ~KELMMXF_INIT_LAYOUT_READY;
            return KELMMXF_INVALID_DATA;
        }
        // Each of the five positions holding the larger count sets its bit. For example, counts
        // 1602, 1601, 1602, 1601, 1602 give least 1601 and mask 0x15. A position holding neither
        // value makes the sequence invalid.
        if (h->sample_sequence_length == 5) {
            for (uint32_t k = 0; k < 5 && k < h->duration; ++k) {
                if (table[k] == largest) {
                    h->sample_sequence_mask |= 1u << k;
                } else if (table[k] != least) {
                    kelmmxf_log(0, "%s: found invalid sample sequence, %d/%d/%d", kName, static_cast<int>(least),
                                static_cast<int>(table[k]), static_cast<int>(largest));
                    h->init_bits &= ~KELMMXF_INIT_LAYOUT_READY;
                    return KELMMXF_INVALID_DATA;
                }
            }
        }
        kelmmxf_log(4, "%s: audio sample sequence %d/%d/0x%x", kName, static_cast<int>(h->sample_sequence_least),
                    static_cast<int>(h->sample_sequence_length), h->sample_sequence_mask);
    }
    h->init_bits |= KELMMXF_INIT_LAYOUT_READY;
    return KELMMXF_SUCCESS;
}

// Read handles set up the layout first. Write handles report the fields as they currently stand.
int32_t kelmmxf_cp_sizes(kelmmxf_file_t* handle, kelmmxf_cp_sizes_record* record) {
    static const char* const kName = "kelmmxf_cp_sizes";
    if (handle == nullptr || record == nullptr) return nullArgument(kName);
    if (!isWriteHandle(handle)) {
        const int32_t rc = ensureLayout(handle);
        if (rc != KELMMXF_SUCCESS) return rc;
    }
    *record = {handle->edit_unit_byte_count, handle->picture_item_offset, handle->picture_ber_size & 0xFF,
               handle->video_hdr,           handle->layout_reserved,     handle->sound_item_offset,
               handle->sound_header_size,   handle->sound_channel_stride, handle->sound_items_size,
               handle->data_item_size};
    return KELMMXF_SUCCESS;
}

// Follows the same rule as kelmmxf_cp_sizes: the layout is set up first only for read handles.
int32_t kelmmxf_edit_unit_size(kelmmxf_file_t* handle, uint64_t* size) {
    static const char* const kName = "kelmmxf_edit_unit_size";
    if (handle == nullptr || size == nullptr) {
        kelmmxf_log(0, "%s: called with zero pointer", kName);
        return KELMMXF_BAD_PARAM;
    }
    if (!isWriteHandle(handle)) {
        const int32_t rc = ensureLayout(handle);
        if (rc != KELMMXF_SUCCESS) return rc;
    }
    *size = handle->edit_unit_byte_count;
    return KELMMXF_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Frame access
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_get_duration(kelmmxf_file_t* handle, uint64_t* duration) {
    if (handle == nullptr || duration == nullptr) return nullArgument("kelmmxf_get_duration");
    // While recovery is needed, the duration is reported as 0 with KELMMXF_NOT_AVAILABLE. The
    // stated duration below is always reported.
    if (handle->state_flags & KELMMXF_STATE_RECOVERY_NEEDED) {
        *duration = 0;
        return KELMMXF_NOT_AVAILABLE;
    }
    *duration = handle->duration;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_stated_duration(kelmmxf_file_t* handle, uint64_t* duration) {
    if (handle == nullptr || duration == nullptr) return nullArgument("kelmmxf_get_stated_duration");
    *duration = handle->stated_duration;
    return KELMMXF_SUCCESS;
}

// Gives the file offset of frame's content package. It neither sets up the layout nor prepares the
// index entry; kelmmxf_get_cp_offset does both before calling it. With an index array, the offset
// is first_package_offset plus the frame's partition overhead plus the big-endian stream offset at
// entry byte 3. Otherwise it is first_package_offset plus frame × edit_unit_byte_count, so 0x8000,
// 0x100000 and frame 3 give 0x308000. Any overflow counts as invalid data.
int32_t kelmmxf_get_cp_offset_nocheck(kelmmxf_file_t* handle, uint64_t frame, uint64_t* offset) {
    static const char* const kName = "kelmmxf_get_cp_offset_nocheck";
    if (handle == nullptr || offset == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    uint64_t result = 0;
    if (h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) {
        const uint8_t* entry = nullptr;
        const int32_t rc = kelmmxf_get_index_entry(h, frame, &entry);
        if (rc != KELMMXF_SUCCESS) return rc;
        uint64_t overhead = 0;
        if (!partitionOverheadOfFrame(h, frame, &overhead) ||
            __builtin_add_overflow(h->first_package_offset, overhead, &result) ||
            __builtin_add_overflow(result, be64(entry + 3), &result))
            return KELMMXF_INVALID_DATA;
    } else {
        uint64_t bytes = 0;
        if (__builtin_mul_overflow(frame, static_cast<uint64_t>(h->edit_unit_byte_count), &bytes) ||
            __builtin_add_overflow(h->first_package_offset, bytes, &result))
            return KELMMXF_INVALID_DATA;
    }
    kelmmxf_log(4, "%s: index %lu -> offset 0x%08lx", kName, static_cast<unsigned long>(frame),
                static_cast<unsigned long>(result));
    *offset = result;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_cp_offset(kelmmxf_file_t* handle, uint64_t frame, uint64_t* offset) {
    static const char* const kName = "kelmmxf_get_cp_offset";
    if (handle == nullptr || offset == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    int32_t rc = ensureLayout(handle);
    if (rc != KELMMXF_SUCCESS) return rc;
    rc = kelmmxf_prepare_index_entry(handle, frame);
    if (rc != KELMMXF_SUCCESS) return rc;
    return kelmmxf_get_cp_offset_nocheck(handle, frame, offset);
}

// A package's length is the distance to the next package; the last frame runs to
// footer_partition_offset. If the end lies before the start, as when no footer offset is recorded
// for the last frame, or the length exceeds 32 bits, the result is an internal error.
int32_t kelmmxf_get_cp_length(kelmmxf_file_t* handle, uint64_t frame, uint32_t* length) {
    static const char* const kName = "kelmmxf_get_cp_length";
    if (handle == nullptr || length == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    uint64_t start = 0;
    int32_t rc = kelmmxf_get_cp_offset(handle, frame, &start);
    if (rc != KELMMXF_SUCCESS) return rc;
    uint64_t end = handle->footer_partition_offset;
    if (frame + 1 < handle->duration) {
        rc = kelmmxf_get_cp_offset(handle, frame + 1, &end);
        if (rc != KELMMXF_SUCCESS) return rc;
    }
    if (end < start || end - start > UINT32_MAX) {
        kelmmxf_log(0, "%s: internal error, frame_id %llu, %llu > %llu", kName, static_cast<unsigned long long>(frame),
                    static_cast<unsigned long long>(start), static_cast<unsigned long long>(end));
        return KELMMXF_INTERNAL_ERROR;
    }
    *length = static_cast<uint32_t>(end - start);
    return KELMMXF_SUCCESS;
}

// Gives the distance from the package start to the first image byte from the stored layout fields,
// without setting up the layout first.
int32_t kelmmxf_get_video_relative_offset(kelmmxf_file_t* handle, uint64_t* offset) {
    if (handle == nullptr || offset == nullptr) return nullArgument("kelmmxf_get_video_relative_offset");
    *offset = static_cast<uint64_t>(handle->picture_item_offset) + handle->video_hdr;
    return KELMMXF_SUCCESS;
}

// Gives the file position and size of frame's image bytes: the picture item's value, with
// image_start_offset taken off the front and image_end_offset off the back. The package length is
// needed to check that the item fits in its package. Example: a package at 0x100000,
// picture_item_offset 0x200, a 4-byte BER, no trimming and a 500000-byte value give offset
// 0x100214 and size 500000.
int32_t kelmmxf_get_video_frame_span(kelmmxf_file_t* handle, uint64_t frame, uint64_t* offset, uint64_t* size) {
    static const char* const kName = "kelmmxf_get_video_frame_span";
    if (handle == nullptr || offset == nullptr || size == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    kelmmxf_file_t* h = handle;
    uint64_t package = 0;
    int32_t rc = kelmmxf_get_cp_offset(h, frame, &package);
    if (rc != KELMMXF_SUCCESS) return rc;
    uint32_t packageLength = 0;
    rc = kelmmxf_get_cp_length(h, frame, &packageLength);
    if (rc != KELMMXF_SUCCESS) return rc;
    if (h->scratch.data == nullptr) {
        kelmmxf_log(0, "%s: scratch buffer not initialized", kName);
        return KELMMXF_NOT_INITIALIZED;
    }
    if (h->open_flags & KELMMXF_OPEN_FRAME_CHECKS) {
        // With frame checks on, it reads the system item plus 24 bytes and checks the continuity
        // count and the UMID; a failing check returns its code.
        const uint64_t need = static_cast<uint64_t>(h->picture_item_offset) + 24;
        const uint8_t* data = nullptr;
        const int64_t got = readSmall(h, package, need, &data, kName);
        if (got < 0) return static_cast<int32_t>(got);
        const kelmmxf_window w{data, static_cast<uint64_t>(got)};
        rc = kelmmxf_check_smp_cont_count(h, frame, &w);
        if (rc != KELMMXF_SUCCESS) return rc;
        rc = kelmmxf_check_pms_umid(h, frame, &w);
        if (rc != KELMMXF_SUCCESS) return rc;
    }
    // One small read of the picture item's key and length gives the picture's size.
    const uint64_t itemAt = package + h->picture_item_offset;
    const uint8_t* data = nullptr;
    const int64_t got = readSmall(h, itemAt, 24, &data, kName);
    if (got < 0) return static_cast<int32_t>(got);
    uint8_t ber = 0;
    uint64_t valueLength = 0;
    rc = got >= 16 ? kelmmxf_check_key(data, h->picture_element_key) : KELMMXF_NOT_FOUND;
    if (rc == KELMMXF_SUCCESS) rc = klvHeaderAt(data, static_cast<uint64_t>(got), &ber, &valueLength);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: picture item of frame %llu not found (%d)", kName, static_cast<unsigned long long>(frame), rc);
        return rc;
    }
    const uint64_t trimmed = static_cast<uint64_t>(h->image_start_offset) + h->image_end_offset;
    const uint64_t itemEnd = static_cast<uint64_t>(h->picture_item_offset) + 16 + ber + valueLength;
    // A value shorter than the two trims would wrap the unsigned size, and an item ending past its
    // package would reach into the next one.
    if (valueLength < trimmed || itemEnd > packageLength) {
        kelmmxf_log(0, "%s: picture item of frame %llu does not fit its package (%llu/%lu)", kName,
                    static_cast<unsigned long long>(frame), static_cast<unsigned long long>(itemEnd),
                    static_cast<unsigned long>(packageLength));
        return KELMMXF_INVALID_DATA;
    }
    *offset = itemAt + 16 + ber + h->image_start_offset;
    *size = valueLength - trimmed;
    return KELMMXF_SUCCESS;
}

// Gives a sound channel's sample offset from the package start. It is the element delta of entry
// channel + 2, plus sound_header_size to step over the item's key and length. With an index array
// whose entries are at least 15 bytes, the slice offset from entry byte 11 is added too. Channel 0
// uses entry 2 and channel 1 uses entry 3.
int32_t kelmmxf_get_audio_relative_offset(kelmmxf_file_t* handle, uint64_t frame, uint32_t channel, uint64_t* offset) {
    static const char* const kName = "kelmmxf_get_audio_relative_offset";
    if (handle == nullptr || offset == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    if (h->sound_element_key == nullptr || h->sound_channel_count == 0) return KELMMXF_NOT_AVAILABLE;
    if (channel >= h->sound_channel_count) return KELMMXF_OUT_OF_RANGE;
    uint64_t slice = 0;
    if (h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) {
        int32_t rc = kelmmxf_prepare_index_entry(h, frame);
        if (rc != KELMMXF_SUCCESS) return rc;
        const uint8_t* entry = nullptr;
        rc = kelmmxf_get_index_entry(h, frame, &entry);
        if (rc != KELMMXF_SUCCESS) return rc;
        if (h->index_entry_length >= 15) slice = be32(entry + 11);
    }
    // Each channel needs its own delta entry; channel 3, for example, needs at least 6 entries.
    if (static_cast<uint64_t>(channel) + 2 >= h->delta_entry_count) {
        kelmmxf_log(0, "%s: no delta entry for sound channel %u", kName, channel);
        return KELMMXF_INVALID_DATA;
    }
    *offset = static_cast<uint64_t>(elementDelta(h, channel + 2)) + h->sound_header_size + slice;
    return KELMMXF_SUCCESS;
}

// Finds the system metadata pack in window and compares its 16-bit continuity count, at value
// bytes 5 and 6, with the frame's low 16 bits; frame 0x10005 matches count 0x0005. A mismatch
// returns KELMMXF_NOT_FOUND. A pack that is too short, or that runs past the window, is invalid
// data.
int32_t kelmmxf_check_smp_cont_count(kelmmxf_file_t* handle, uint64_t frame, const kelmmxf_window* window) {
    static const char* const kName = "kelmmxf_check_smp_cont_count";
    if (handle == nullptr || window == nullptr || window->data == nullptr) return nullArgument(kName);
    const kelmmxf_data_range range{window->data, window->length};
    kelmmxf_data_range value{};
    uint8_t ber = 0;
    int32_t rc = kelmmxf_find_section_with_len(handle, &value, &ber, &range, KELMMXF_UL_SYSTEM_METADATA_PACK);
    if (rc == KELMMXF_SUCCESS && (value.length < 7 || static_cast<uint64_t>(value.start - range.start) + 7 > range.length))
        rc = KELMMXF_INVALID_DATA;
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: system metadata pack not found", kName);
        return rc;
    }
    const uint16_t count = be16(value.start + 5);
    if (count != static_cast<uint16_t>(frame & 0xFFFF)) {
        kelmmxf_log(2, "%s: cont_count 0x%04x does not match frame_id 0x%016llx", kName, count,
                    static_cast<unsigned long long>(frame));
        return KELMMXF_NOT_FOUND;
    }
    return KELMMXF_SUCCESS;
}

// The package metadata set must begin with an item tagged 0x83 whose length is 0x40 (64 bytes),
// held whole in both the set and the window. Its first 32 bytes are compared with clip_umid after
// byte 12 is set to 0x13. A mismatch returns KELMMXF_NOT_FOUND.
int32_t kelmmxf_check_pms_umid(kelmmxf_file_t* handle, uint64_t frame, const kelmmxf_window* window) {
    static const char* const kName = "kelmmxf_check_pms_umid";
    if (handle == nullptr || window == nullptr || window->data == nullptr) return nullArgument(kName);
    const kelmmxf_data_range range{window->data, window->length};
    kelmmxf_data_range value{};
    uint8_t ber = 0;
    int32_t rc = kelmmxf_find_section_with_len(handle, &value, &ber, &range, KELMMXF_UL_PACKAGE_METADATA_SET);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: package metadata set not found", kName);
        return rc;
    }
    const uint64_t held = range.length - static_cast<uint64_t>(value.start - range.start);
    if (value.length < 3 + 64 || held < 3 + 64 || value.start[0] != 0x83 || be16(value.start + 1) != 0x0040) {
        kelmmxf_log(2, "%s: incorrect UMID header @frame_id 0x%016llx", kName, static_cast<unsigned long long>(frame));
        return KELMMXF_INVALID_DATA;
    }
    // Working on a copy leaves the file's bytes untouched while byte 12 is replaced.
    uint8_t umid[32];
    std::memcpy(umid, value.start + 3, 32);
    umid[12] = 0x13;
    if (std::memcmp(umid, handle->clip_umid, 32) != 0) {
        kelmmxf_log(2, "%s: UMID does not match @frame_id 0x%016llx", kName, static_cast<unsigned long long>(frame));
        return KELMMXF_NOT_FOUND;
    }
    return KELMMXF_SUCCESS;
}

// Walks one package's sound items, one per channel, starting at window->data, where a sound key
// must begin. Each item's sample count is its value bytes × 8 / quantization_bits, so 4800 bytes
// at 24 bits give 1600, and every channel must match the first. On success, window moves past the
// last item and its fill, and items_size is that distance. On failure, window is left unchanged.
int32_t kelmmxf_check_single_audio_frame_data(kelmmxf_file_t* handle, kelmmxf_window* window, uint32_t* samples,
                                              uint32_t* stride, uint32_t* header_size, uint32_t* items_size) {
    static const char* const kName = "kelmmxf_check_single_audio_frame_data";
    if (handle == nullptr || window == nullptr || window->data == nullptr || samples == nullptr || stride == nullptr ||
        header_size == nullptr || items_size == nullptr)
        return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    if (h->sound_element_key == nullptr || h->quantization_bits == 0) return KELMMXF_NOT_AVAILABLE;
    const uint8_t* start = window->data;
    const uint8_t* p = window->data;
    uint64_t left = window->length;
    // left is the number of bytes from p to the end of the window; itemAt checks the key at p
    // against it before reading the length.
    auto itemAt = [&](uint8_t* ber, uint64_t* length) -> int32_t {
        int32_t rc = left >= 16 ? kelmmxf_check_key(p, h->sound_element_key) : KELMMXF_NOT_FOUND;
        if (rc == KELMMXF_SUCCESS) rc = klvHeaderAt(p, left, ber, length);
        return rc;
    };
    // The item and a fill directly after it; a position without an SMPTE key is -7.
    auto withFill = [&](uint8_t ber, uint64_t length, uint64_t* total) -> int32_t {
        uint64_t klv = 16 + ber + length;
        if (klv > left) {
            kelmmxf_log(0, "%s@%s:%d: length error: %u > %u", kName, "kelmmxf_shrink_buffer_start_int", __LINE__,
                        static_cast<unsigned>(klv), static_cast<unsigned>(left));
            return KELMMXF_INVALID_DATA;
        }
        const uint8_t* after = p + klv;
        const uint64_t rest = left - klv;
        if (rest >= 4 && !(after[0] == 0x06 && after[1] == 0x0E && after[2] == 0x2B && after[3] == 0x34)) {
            kelmmxf_log(2, "%s: fill item after sound is missing", kName);
            return KELMMXF_NO_SMPTE_KEY;
        }
        const int64_t fill = fillLengthAt(after, rest);
        if (fill < 0) return static_cast<int32_t>(fill);
        if (static_cast<uint64_t>(fill) > rest) {
            // A fill running past the window: the items after it are not there.
            kelmmxf_log(0, "%s@%s:%d: length error: %u > %u", kName, "kelmmxf_shrink_buffer_start_int", __LINE__,
                        static_cast<unsigned>(fill), static_cast<unsigned>(rest));
            return KELMMXF_INVALID_DATA;
        }
        *total = klv + static_cast<uint64_t>(fill);
        return KELMMXF_SUCCESS;
    };
    uint8_t ber = 0;
    uint64_t length = 0;
    int32_t rc = itemAt(&ber, &length);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(2, "%s: error checking for audio (%ld/%s)", kName, static_cast<long>(rc), kelmmxf_error_text(rc));
        return rc;
    }
    const uint64_t first = length * 8 / h->quantization_bits;
    uint64_t step = 0;
    rc = withFill(ber, length, &step);
    if (rc != KELMMXF_SUCCESS) return rc;
    // A channel count of zero is handled as one channel.
    const uint32_t channels = h->sound_channel_count == 0 ? 1 : h->sound_channel_count;
    for (uint32_t c = 1; c < channels; ++c) {
        // From the third item on, p advances by the second item's size and fill, so later items
        // are taken to match it.
        p += step;
        left -= step;
        rc = itemAt(&ber, &length);
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(2, "%s: error checking for audio channel %u (%ld/%s)", kName, c, static_cast<long>(rc),
                        kelmmxf_error_text(rc));
            return rc;
        }
        if (length * 8 / h->quantization_bits != first) {
            kelmmxf_log(2, "%s: sample count error in audio channel %u (%lu/%lu)", kName, c,
                        static_cast<unsigned long>(length * 8 / h->quantization_bits), static_cast<unsigned long>(first));
            return KELMMXF_INVALID_DATA;
        }
        uint64_t next = 0;
        rc = withFill(ber, length, &next);
        if (rc != KELMMXF_SUCCESS) return rc;
        // step becomes the second item's size with its fill, and this is the stride reported.
        if (c == 1 && next != step) step = next;
    }
    const uint64_t firstStep = step;
    // At this point p sits on the last item, so adding its measured size and fill moves p past it.
    if (channels > 1) {
        // The last item and its fill were measured by the loop's last withFill.
        uint64_t last = 0;
        rc = withFill(ber, length, &last);
        if (rc != KELMMXF_SUCCESS) return rc;
        p += last;
    } else {
        p += step;
    }
    // header_size comes from the last item read, and items_size is the distance p has moved; both
    // must fit in 32 bits.
    if (first > UINT32_MAX || static_cast<uint64_t>(p - start) > UINT32_MAX) return KELMMXF_INVALID_DATA;
    *samples = static_cast<uint32_t>(first);
    *stride = channels > 1 ? static_cast<uint32_t>(firstStep) : 0;
    *header_size = 16 + ber;
    *items_size = static_cast<uint32_t>(p - start);
    window->data = p;
    window->length -= static_cast<uint64_t>(p - start);
    return KELMMXF_SUCCESS;
}

// Returns how many bytes to skip over the item at window->data: its KLV plus any fill after it.
// With no fill and at least 16 bytes left, the next key must fit what is expected. After a sound
// item that is another sound item, else next_key, else the system metadata pack. After any other
// item it is next_key, or the system metadata pack when next_key is null. A partition pack is
// always accepted. With fewer than 16 bytes left, nothing is checked. window itself is not moved.
int32_t kelmmxf_check_skip_item(kelmmxf_file_t* handle, const kelmmxf_window* window, const kelmmxf_ul_entry* item_key,
                                const kelmmxf_ul_entry* next_key) {
    static const char* const kName = "kelmmxf_check_skip_item";
    if (handle == nullptr || window == nullptr || window->data == nullptr || item_key == nullptr) return nullArgument(kName);
    const uint8_t* p = window->data;
    const uint64_t left = window->length;
    int32_t rc = left >= 16 ? kelmmxf_check_key(p, item_key) : KELMMXF_NOT_FOUND;
    uint8_t ber = 0;
    uint64_t length = 0;
    if (rc == KELMMXF_SUCCESS) rc = klvAt(p, left, &ber, &length);
    if (rc != KELMMXF_SUCCESS) return rc;
    uint64_t skip = 16 + ber + length;
    const int64_t fill = fillLengthAt(p + skip, left - skip);
    if (fill < 0) return static_cast<int32_t>(fill);
    if (fill > 0) {
        if (static_cast<uint64_t>(fill) > left - skip) return KELMMXF_INVALID_DATA;
        skip += static_cast<uint64_t>(fill);
    } else if (left - skip >= 16) {
        const kelmmxf_ul_entry* expected = item_key == handle->sound_element_key ? item_key
                                           : next_key != nullptr                 ? next_key
                                                                                 : KELMMXF_UL_SYSTEM_METADATA_PACK;
        rc = kelmmxf_check_key(p + skip, expected);
        if (rc != KELMMXF_SUCCESS && item_key == handle->sound_element_key && next_key != nullptr)
            rc = kelmmxf_check_key(p + skip, next_key);
        if (rc != KELMMXF_SUCCESS && next_key == nullptr && item_key == handle->sound_element_key)
            rc = kelmmxf_check_key(p + skip, KELMMXF_UL_SYSTEM_METADATA_PACK);
        // The last package of a partition is followed by the next partition's pack.
        if (rc != KELMMXF_SUCCESS) rc = kelmmxf_check_key(p + skip, KELMMXF_UL_PARTITION_PACK_GENERIC);
        if (rc != KELMMXF_SUCCESS) return rc;
    }
    // The skip is returned as a non-negative int32, so larger skips are refused.
    if (skip > INT32_MAX) return KELMMXF_INVALID_DATA;
    return static_cast<int32_t>(skip);
}

// Counts the frames, from frame 0, that are whole in the file. For each frame, the system item
// must pass both checks and the picture item, fill, sound items and data item must follow in
// order. The loop stops at the first frame that fails and returns that failure's code, with
// *frames set to the count reached. read_position is set to the end of the last whole frame, and
// so is footer_partition_offset in recovery when no footer offset is recorded.
int32_t kelmmxf_count_frames(kelmmxf_file_t* handle, uint64_t* frames) {
    static const char* const kName = "kelmmxf_count_frames";
    if (handle == nullptr || frames == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    kelmmxf_file_t* h = handle;
    uint64_t complete = 0;
    uint64_t end = 0;
    int32_t rc = KELMMXF_SUCCESS;
    for (uint64_t frame = 0;; ++frame) {
        uint64_t package = 0;
        uint32_t length = 0;
        rc = kelmmxf_get_cp_offset(h, frame, &package);
        if (rc == KELMMXF_SUCCESS) rc = kelmmxf_get_cp_length(h, frame, &length);
        if (rc != KELMMXF_SUCCESS) break;
        const uint64_t need = static_cast<uint64_t>(h->picture_item_offset) + 24;
        // The read of the system item and picture head must fit in the scratch buffer less one
        // min_io.
        if (need > h->scratch_size - h->callbacks.min_io) {
            kelmmxf_log(0, "%s: size invalid, %u > %u", kName, static_cast<unsigned>(need), h->scratch_size);
            rc = KELMMXF_INVALID_DATA;
            break;
        }
        const uint8_t* data = nullptr;
        int64_t got = readSmall(h, package, need, &data, kName);
        if (got < 0) {
            rc = KELMMXF_READ_FAILED;
            break;
        }
        const kelmmxf_window system{data, static_cast<uint64_t>(got)};
        rc = kelmmxf_check_smp_cont_count(h, frame, &system);
        if (rc == KELMMXF_SUCCESS) rc = kelmmxf_check_pms_umid(h, frame, &system);
        if (rc != KELMMXF_SUCCESS) break;
        // The picture item, then what follows it, from a fresh read after its value.
        const uint64_t itemAt = package + h->picture_item_offset;
        got = readSmall(h, itemAt, 24, &data, kName);
        if (got < 0) {
            rc = KELMMXF_READ_FAILED;
            break;
        }
        uint8_t ber = 0;
        uint64_t valueLength = 0;
        rc = got >= 16 ? kelmmxf_check_key(data, h->picture_element_key) : KELMMXF_NOT_FOUND;
        if (rc == KELMMXF_SUCCESS) rc = klvHeaderAt(data, static_cast<uint64_t>(got), &ber, &valueLength);
        if (rc != KELMMXF_SUCCESS) break;
        // position is the file offset just past the picture item and is advanced over each item
        // skipped after it.
        uint64_t position = itemAt + 16 + ber + valueLength;
        got = readSmall(h, position, h->scratch_size - h->callbacks.min_io, &data, kName);
        if (got < 0) {
            rc = KELMMXF_READ_FAILED;
            break;
        }
        kelmmxf_window w{data, static_cast<uint64_t>(got)};
        // A fill directly after the picture item is skipped before the sound items.
        const int64_t fill = fillLengthAt(w.data, w.length);
        if (fill < 0 || static_cast<uint64_t>(fill) > w.length) {
            rc = KELMMXF_INVALID_DATA;
            break;
        }
        w.data += fill;
        w.length -= static_cast<uint64_t>(fill);
        position += static_cast<uint64_t>(fill);
        bool ok = true;
        const uint32_t channels = h->sound_element_key != nullptr ? h->sound_channel_count : 0;
        for (uint32_t c = 0; c < channels && ok; ++c) {
            // Each sound item is skipped together with its fill, and the data key is offered as
            // the item that may follow the last one.
            const int32_t skipped = kelmmxf_check_skip_item(h, &w, h->sound_element_key, h->data_element_key);
            if (skipped < 0) {
                rc = skipped;
                ok = false;
                break;
            }
            w.data += skipped;
            w.length -= static_cast<uint32_t>(skipped);
            position += static_cast<uint32_t>(skipped);
        }
        if (ok && h->frame_wrapped_data_items != 0 && h->data_element_key != nullptr) {
            // The data item comes last in a package, so the key after it must be a system metadata
            // pack or a partition pack.
            const int32_t skipped = kelmmxf_check_skip_item(h, &w, h->data_element_key, nullptr);
            if (skipped < 0) {
                rc = skipped;
                ok = false;
            } else {
                position += static_cast<uint32_t>(skipped);
            }
        }
        if (!ok) break;
        ++complete;
        end = position;
        // The end is kept as a signed position, clamped to INT64_MAX.
        h->read_position = static_cast<int64_t>(end > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : end);
    }
    // The end of the last whole frame becomes the footer offset only in recovery, with no footer
    // offset recorded and at least one whole frame found.
    if (h->footer_partition_offset == 0 && (h->state_flags & KELMMXF_STATE_RECOVERY_NEEDED) && complete != 0)
        h->footer_partition_offset = end;
    kelmmxf_log(4, "%s: found %llu complete frames, res %ld", kName, static_cast<unsigned long long>(complete),
                static_cast<long>(rc));
    *frames = complete;
    return rc;
}
