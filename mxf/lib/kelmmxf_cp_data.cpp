// One frame's content package: where its picture, sound and data items lie, the checksums its
// system item stores, and the check of its system items.
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_read.h"
#include "mxf/lib/kelmmxf_read_internal.h"
#include "mxf/lib/kelmmxf_stream.h"

#include <cstdio>
#include <cstring>

using namespace kelmmxf_detail;

namespace {

// While KELMMXF_INIT_LAYOUT_READY is set in init_bits this returns success without further work;
// otherwise the result of kelmmxf_init_cp_internals is passed back unchanged, so every caller must
// stop on a non-success code before using the handle's layout fields.
int32_t ensureLayout(kelmmxf_file_t* h) {
    if (h->init_bits & KELMMXF_INIT_LAYOUT_READY) return KELMMXF_SUCCESS;
    return kelmmxf_init_cp_internals(h);
}

// All four conditions must hold before any sound item is looked for. The nonzero quantization_bits
// test also keeps the sample count division in kelmmxf_get_cp_data from dividing by zero.
bool hasSound(const kelmmxf_file_t* h) {
    return h->sound_element_key != nullptr && h->sound_channel_count != 0 && h->sound_present != 0 &&
           h->quantization_bits != 0;
}
// A data item is expected only when frame-wrapped data items are flagged and a key to match them
// exists; either one missing skips the data item entirely.
bool hasDataItem(const kelmmxf_file_t* h) { return h->frame_wrapped_data_items != 0 && h->data_element_key != nullptr; }

// Copies up to `want` bytes of the package from `offset` (never past `total`) from its memory,
// else through the copy-in path. The count copied, or a negative code.
int64_t packageBytes(kelmmxf_file_t* h, const kelmmxf_media_buffer& package, uint64_t total, uint64_t offset,
                     uint8_t* out, uint32_t want, const char* name) {
    // An offset at or past the total copies nothing and returns 0, which klvInPackage then reads
    // as too short for a key.
    if (offset >= total) return 0;
    const uint64_t left = total - offset;
    // The count is clamped to what is left before the total. For example, total 100, offset 90 and
    // want 25 give n = 10.
    const uint32_t n = left < want ? static_cast<uint32_t>(left) : want;
    // A package held in memory is copied directly; otherwise the bytes come through kelmmxf_cpyin,
    // whose failure code is logged and returned.
    if (package.data != nullptr) {
        std::memcpy(out, package.data + offset, n);
        return n;
    }
    const int32_t rc = kelmmxf_cpyin(h, out, &package, offset, n);
    if (rc < 0) {
        kelmmxf_log(0, "%s: error during cpyin (%ld/%s)", name, static_cast<long>(rc), kelmmxf_error_text(rc));
        return rc;
    }
    return n;
}

// The KLV header at the package offset: its key must match the entry (any key when null).
// -6 when fewer than a key's bytes remain before the total length.
int32_t klvInPackage(kelmmxf_file_t* h, const kelmmxf_media_buffer& package, uint64_t total, uint64_t offset,
                     const kelmmxf_ul_entry* entry, uint8_t* ber, uint64_t* length, const char* name) {
    // There is room for the 16-byte key plus up to 9 BER length bytes: one first byte and up to
    // eight length bytes.
    uint8_t bytes[25];
    const int64_t got = packageBytes(h, package, total, offset, bytes, sizeof bytes, name);
    if (got < 0) return static_cast<int32_t>(got);
    // With fewer than 16 bytes available no key can be compared, so the result is "not found"
    // rather than an error. fillInPackage relies on this.
    if (got < 16) return KELMMXF_NOT_FOUND;
    if (entry != nullptr) {
        const int32_t rc = kelmmxf_check_key(bytes, entry);
        if (rc != KELMMXF_SUCCESS) return rc;
    } else if (!(bytes[0] == 0x06 && bytes[1] == 0x0E && bytes[2] == 0x2B && bytes[3] == 0x34)) {
        return KELMMXF_NO_SMPTE_KEY;
    }
    // The header is parsed only within the `got` bytes actually copied, so a BER length cut off by
    // the package end is left to klvHeaderAt to reject.
    return klvHeaderAt(bytes, static_cast<uint64_t>(got), ber, length);
}

// The message shows the offset the item would reach and the package total. The return is always
// KELMMXF_INVALID_DATA, so callers can return this call directly.
int32_t incomplete(const char* name, uint64_t offset, uint64_t total) {
    kelmmxf_log(0, "%s: CP incomplete (%lu, %lu)", name, static_cast<unsigned long>(offset),
                static_cast<unsigned long>(total));
    return KELMMXF_INVALID_DATA;
}

// The length of a fill item directly at the package offset (0 when none); -9 when it runs
// past the total length; other failures than "key does not match" are returned.
int64_t fillInPackage(kelmmxf_file_t* h, const kelmmxf_media_buffer& package, uint64_t total, uint64_t offset,
                      const char* name) {
    // Nothing lies at or past the total, so there is no fill to skip.
    if (offset >= total) return 0;
    uint8_t ber = 0;
    uint64_t length = 0;
    const int32_t rc = klvInPackage(h, package, total, offset, KELMMXF_UL_KLV_FILL_ITEM, &ber, &length, name);
    // A different key at this offset simply means no fill here, and 0 bytes are skipped. Every
    // other failure from klvInPackage is passed on.
    if (rc == KELMMXF_NOT_FOUND) return 0;
    if (rc != KELMMXF_SUCCESS) return rc;
    const uint64_t klv = 16 + ber + length;
    if (klv > total - offset) return incomplete(name, offset + klv, total);
    return static_cast<int64_t>(klv);
}

int32_t readChecksums(kelmmxf_file_t* h, const kelmmxf_media_buffer* package, uint32_t first, uint32_t count,
                      uint32_t* out, const char* name) {
    // Checksums are consecutive 4-byte big-endian values starting at checksum_position. Entry
    // `first` lies 4 * first bytes in: the picture uses entry 0, and audio channels use 1 onward.
    const uint64_t start = static_cast<uint64_t>(h->checksum_position) + 4ull * first;
    // Three conditions must hold: some checksums exist, entries first .. first+count-1 exist, and
    // the run ends no later than the picture item. For example, checksum_count 3 with first 1 and
    // count 2 passes, because 3 >= 1 + 2.
    if (h->checksum_count == 0 || h->checksum_count < static_cast<uint64_t>(first) + count ||
        start + 4ull * count > h->picture_item_offset) {
        kelmmxf_log(0, "%s: no CRC in content package!", name);
        return KELMMXF_NOT_AVAILABLE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t bytes[4];
        // picture_item_offset serves as the total here, so no read can reach into the picture
        // item.
        const int64_t got = packageBytes(h, *package, h->picture_item_offset, start + 4ull * i, bytes, 4, name);
        if (got < 0) return static_cast<int32_t>(got);
        // A short copy means the package ends before the checksum does.
        if (got != 4) return KELMMXF_NOT_AVAILABLE;
        out[i] = be32(bytes);
    }
    return KELMMXF_SUCCESS;
}

}  // namespace

// record->package and record->total_length are the inputs. Every other output field is cleared
// before parsing, so an item that is not present keeps a zero buffer and zero sizes. A failure
// part way leaves the fields filled up to that point.
int32_t kelmmxf_get_cp_data(kelmmxf_file_t* handle, uint64_t frame, kelmmxf_cp_record* record) {
    static const char* const kName = "kelmmxf_get_cp_data";
    if (handle == nullptr || record == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    kelmmxf_file_t* h = handle;
    const bool stream = (h->state_flags & KELMMXF_STATE_STREAM) != 0;
    // A stream's layout comes from the first package fed; no file is read.
    int32_t rc = !stream || (h->init_bits & KELMMXF_INIT_LAYOUT_READY)
                     ? ensureLayout(h)
                     : kelmmxf_stream_init_cp_internals(h, &record->package, record->total_length);
    if (rc != KELMMXF_SUCCESS) return rc;
    // The package is copied here, and the picture, sound and data buffers below are set as offsets
    // into this copy.
    const kelmmxf_media_buffer package = record->package;
    const uint64_t total = record->total_length;
    record->picture = {};
    record->sound = {};
    record->data = {};
    record->picture_data_size = 0;
    record->samples_per_channel = 0;
    record->sound_channel_stride = 0;
    record->after_picture_offset = 0;
    record->data_item_size = 0;
    record->flags = record->temporal_offset = record->key_frame_offset = 0;

    // The picture item, which must end inside the package.
    const uint64_t pictureAt = h->picture_item_offset;
    uint8_t ber = 0;
    uint64_t length = 0;
    // The picture key must sit exactly at picture_item_offset; no search is made.
    rc = klvInPackage(h, package, total, pictureAt, h->picture_element_key, &ber, &length, kName);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: structure error: video wrapping key not found (%ld)\n", kName, static_cast<long>(rc));
        return rc;
    }
    // pictureEnd is the first byte after the picture KLV. For example, offset 120, a 4-byte BER
    // and a length of 5000 give 120 + 16 + 4 + 5000 = 5140.
    const uint64_t pictureEnd = pictureAt + 16 + ber + length;
    // Testing length > total on its own catches lengths so large that the sum on the previous line
    // would wrap past the pictureEnd test.
    if (length > total || pictureEnd > total) {
        kelmmxf_log(2, "%s: total_length does not cover video! (%lu/%lu)", kName, static_cast<unsigned long>(pictureEnd),
                    static_cast<unsigned long>(total));
        return KELMMXF_INVALID_DATA;
    }
    // The image start and end offsets are removed from the picture value, and what remains must
    // fit an int32. For example, length 5000 with offsets 0 and 8 gives picture_data_size 4992.
    const uint64_t trimmed = static_cast<uint64_t>(h->image_start_offset) + h->image_end_offset;
    if (length < trimmed || length - trimmed > INT32_MAX) {
        kelmmxf_log(0, "%s: picture value of %llu bytes does not hold its image offsets", kName,
                    static_cast<unsigned long long>(length));
        return KELMMXF_INVALID_DATA;
    }
    // The picture buffer starts at the item's key (offset pictureAt), not at its value.
    kelmmxf_media_buffer_offset(&record->picture, &package, static_cast<uint32_t>(pictureAt));
    record->picture_data_size = static_cast<int32_t>(length - trimmed);
    uint64_t position = pictureEnd;
    const bool sound = hasSound(h);
    const bool dataItem = hasDataItem(h);
    // A failed fill check after the picture matters only when sound or data items must follow.
    // With the picture alone the error is ignored and position stays at pictureEnd.
    const int64_t pictureFill = fillInPackage(h, package, total, position, kName);
    if (pictureFill < 0) {
        if (sound || dataItem) {
            kelmmxf_log(0, "%s: parse error after video item (%ld)", kName, static_cast<long>(pictureFill));
            return static_cast<int32_t>(pictureFill);
        }
    } else {
        position += static_cast<uint64_t>(pictureFill);
    }
    record->after_picture_offset = static_cast<uint32_t>(position);

    // The sound items: channel 0's, then one per stride; the last one's fill is skipped.
    if (sound) {
        // Sound is expected, but the picture and its fill used up the package.
        if (position >= total) return incomplete(kName, position, total);
        rc = klvInPackage(h, package, total, position, h->sound_element_key, &ber, &length, kName);
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(0, "%s: audio wrapping key not found (%ld/%s)\n", kName, static_cast<long>(rc),
                        kelmmxf_error_text(rc));
            return rc;
        }
        // firstItem is channel 0's whole KLV size; later channels are assumed to have the same
        // size when the end is computed.
        const uint64_t firstItem = 16 + ber + length;
        if (firstItem > total - position) return incomplete(kName, position + firstItem, total);
        const uint32_t channels = h->sound_channel_count;
        // A configured stride is used as it is. With several channels and no stride configured, it
        // becomes channel 0's size plus the fill after it. For example, 16 + 4 + 3840 = 3860 bytes
        // plus a 140-byte fill gives a stride of 4000.
        uint64_t stride = h->sound_channel_stride;
        if (channels > 1 && stride == 0) {
            const int64_t fill = fillInPackage(h, package, total, position + firstItem, kName);
            if (fill < 0) return static_cast<int32_t>(fill);
            stride = firstItem + static_cast<uint64_t>(fill);
        }
        // Only the key of each further channel is checked, at position + c * stride. A position
        // past the package becomes KELMMXF_INVALID_DATA, which is logged as incomplete at that
        // offset.
        for (uint32_t c = 1; c < channels; ++c) {
            const uint64_t at = position + c * stride;
            rc = at < total ? klvInPackage(h, package, total, at, h->sound_element_key, &ber, &length, kName)
                            : KELMMXF_INVALID_DATA;
            if (rc != KELMMXF_SUCCESS) {
                kelmmxf_log(0, "%s: audio wrapping key not found (%ld/%s)\n", kName, static_cast<long>(rc),
                            kelmmxf_error_text(rc));
                return rc == KELMMXF_INVALID_DATA ? incomplete(kName, at, total) : rc;
            }
        }
        // The end is the start of the last channel plus channel 0's size, then any fill after it.
        // For example, 4 channels, stride 4000 and firstItem 3860 give position + 15860.
        uint64_t end = position + (channels - 1) * stride + firstItem;
        if (end > total) return incomplete(kName, end, total);
        const int64_t fill = fillInPackage(h, package, total, end, kName);
        if (fill < 0) return static_cast<int32_t>(fill);
        end += static_cast<uint64_t>(fill);
        kelmmxf_media_buffer_offset(&record->sound, &package, static_cast<uint32_t>(position));
        // `length` comes from the last sound key read: the last channel, or channel 0 when there
        // is one channel. Bits are turned into samples; for example, 3840 bytes at 24 bits give
        // 1280 samples.
        record->samples_per_channel = static_cast<uint32_t>(length * 8 / h->quantization_bits);
        // With one channel and no configured stride, this stays 0.
        record->sound_channel_stride = static_cast<uint32_t>(stride);
        position = end;
    }

    // The data item.
    if (dataItem) {
        // The data item follows the sound items and their fill, or the picture and its fill when
        // there is no sound.
        if (position >= total) return incomplete(kName, position, total);
        rc = klvInPackage(h, package, total, position, h->data_element_key, &ber, &length, kName);
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(0, "%s: data wrapping key not found (%ld/%s)\n", kName, static_cast<long>(rc),
                        kelmmxf_error_text(rc));
            return rc;
        }
        // The stored size includes the key and the BER length bytes, not just the value.
        const uint64_t size = 16 + ber + length;
        if (size > total - position) return incomplete(kName, position + size, total);
        kelmmxf_media_buffer_offset(&record->data, &package, static_cast<uint32_t>(position));
        record->data_item_size = static_cast<int32_t>(size);
    }

    // Every package of a stream is frame 0 of its own feed: there is no index.
    if ((h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) && !stream) {
        rc = kelmmxf_prepare_index_entry(h, frame);
        const uint8_t* entry = nullptr;
        if (rc == KELMMXF_SUCCESS) rc = kelmmxf_get_index_entry(h, frame, &entry);
        if (rc != KELMMXF_SUCCESS) return rc;
        record->temporal_offset = entry[0];
        record->key_frame_offset = entry[1];
        record->flags = entry[2];
    }
    return KELMMXF_SUCCESS;
}

// The picture's checksum is entry 0 of the system item's checksums.
int32_t kelmmxf_get_cp_picture_checksum(kelmmxf_file_t* handle, const kelmmxf_media_buffer* package,
                                        uint32_t* checksum) {
    static const char* const kName = "kelmmxf_get_cp_picture_checksum";
    if (handle == nullptr || package == nullptr || checksum == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    const int32_t rc = ensureLayout(handle);
    if (rc != KELMMXF_SUCCESS) return rc;
    return readChecksums(handle, package, 0, 1, checksum, kName);
}

// Audio checksums are entries 1 through sound_channel_count, so `checksums` must hold
// sound_channel_count values.
int32_t kelmmxf_get_cp_audio_checksums(kelmmxf_file_t* handle, const kelmmxf_media_buffer* package,
                                       uint32_t* checksums) {
    static const char* const kName = "kelmmxf_get_cp_audio_checksums";
    if (handle == nullptr || package == nullptr || checksums == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    const int32_t rc = ensureLayout(handle);
    if (rc != KELMMXF_SUCCESS) return rc;
    // With sound_channel_count 0 the count is 0, and once readChecksums' bounds checks pass,
    // success is returned with nothing written.
    return readChecksums(handle, package, 1, handle->sound_channel_count, checksums, kName);
}

// The return value is the byte count from the system metadata pack's key to the end of the system
// items: the package metadata set, then an optional picture metadata set, then an optional fill.
// On failure a negative code is returned. The window is moved to the pack before the later checks
// run, so it stays moved even when they fail.
int32_t kelmmxf_check_skip_to_system_items(kelmmxf_file_t* handle, const uint64_t* frame, kelmmxf_window* window) {
    static const char* const kName = "kelmmxf_check_skip_to_system_items";
    if (handle == nullptr || window == nullptr || window->data == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = handle;
    // The frame text is used only in log messages.
    char frameName[32];
    if (frame != nullptr)
        std::snprintf(frameName, sizeof frameName, "0x%016llx", static_cast<unsigned long long>(*frame));
    else
        std::snprintf(frameName, sizeof frameName, "<unknown>");

    const kelmmxf_data_range range{window->data, window->length};
    const uint8_t* pack = nullptr;
    int32_t rc = kelmmxf_find_section(h, &pack, &range, KELMMXF_UL_SYSTEM_METADATA_PACK);
    uint8_t ber = 0;
    uint64_t length = 0;
    // packAt is the pack's offset from the window start, so klvAt sees only the bytes from the
    // pack onward.
    const uint64_t packAt = pack != nullptr ? static_cast<uint64_t>(pack - window->data) : 0;
    if (rc == KELMMXF_SUCCESS) rc = klvAt(pack, range.length - packAt, &ber, &length);
    // The continuity count is read at value bytes 5 and 6, so shorter values are rejected.
    if (rc == KELMMXF_SUCCESS && length < 7) rc = KELMMXF_INVALID_DATA;
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(2, "%s: system metadata pack not found", kName);
        return rc;
    }
    if (frame != nullptr) {
        // The 16-bit big-endian count is compared with the low 16 bits of the frame. For example,
        // frame 0x10003 must carry the count 0x0003.
        const uint16_t count = be16(pack + 16 + ber + 5);
        if (count != static_cast<uint16_t>(*frame & 0xFFFF)) {
            kelmmxf_log(2, "%s: cont_count 0x%04x does not match frame_id 0x%016llx", kName, count,
                        static_cast<unsigned long long>(*frame));
            return KELMMXF_NOT_FOUND;
        }
    }
    // The window now starts at the pack's key.
    window->data = pack;
    // The window shrinks by packAt, so its end does not move.
    window->length -= packAt;
    const kelmmxf_data_range rest{window->data, window->length};
    const uint8_t* set = nullptr;
    // The package metadata set is searched for only from the pack onward.
    rc = kelmmxf_find_section(h, &set, &rest, KELMMXF_UL_PACKAGE_METADATA_SET);
    uint8_t setBer = 0;
    uint64_t setLength = 0;
    // setAt, like `end` below, is measured from the pack, which is now the window start.
    const uint64_t setAt = set != nullptr ? static_cast<uint64_t>(set - pack) : 0;
    if (rc == KELMMXF_SUCCESS) rc = klvAt(set, rest.length - setAt, &setBer, &setLength);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(2, "%s: package metadata set not found", kName);
        return rc;
    }
    // The set's value must start with the byte 0x83 and a 16-bit length of 0x0040, followed by the
    // 64 bytes those three header bytes announce. That is why setLength must be at least 67.
    const uint8_t* umid = set + 16 + setBer;
    if (setLength < 3 + 64 || umid[0] != 0x83 || be16(umid + 1) != 0x0040) {
        kelmmxf_log(2, "%s: incorrect UMID header @frame_id %s", kName, frameName);
        return KELMMXF_INVALID_DATA;
    }
    // Only the first 32 bytes are compared with clip_umid. Byte 12 is forced to 0x13 first, so the
    // package's own value there never matters, and clip_umid must hold 0x13 at that byte.
    uint8_t basic[32];
    std::memcpy(basic, umid + 3, 32);
    basic[12] = 0x13;
    if (std::memcmp(basic, h->clip_umid, 32) != 0) {
        kelmmxf_log(2, "%s: UMID does not match @frame_id %s", kName, frameName);
        return KELMMXF_NOT_FOUND;
    }
    // `end` is the offset just past the package metadata set.
    uint64_t end = setAt + 16 + setBer + setLength;
    // A directly following Picture Metadata Set, then a directly following fill.
    if (window->length - end >= 16 && kelmmxf_check_key(pack + end, KELMMXF_UL_PICTURE_METADATA_SET) == KELMMXF_SUCCESS &&
        klvAt(pack + end, window->length - end, &ber, &length) == KELMMXF_SUCCESS)
        end += 16 + ber + length;
    // A fill is skipped only when its reported length fits in the rest of the window.
    const int64_t fill = fillLengthAt(pack + end, window->length - end);
    if (fill > 0 && static_cast<uint64_t>(fill) <= window->length - end) end += static_cast<uint64_t>(fill);
    // The offset is returned as a positive int32, so anything beyond INT32_MAX is refused.
    if (end > INT32_MAX) return KELMMXF_INVALID_DATA;
    return static_cast<int32_t>(end);
}
