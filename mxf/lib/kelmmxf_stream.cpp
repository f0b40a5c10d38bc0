// Clips as streams: the stream handle fed with the header and then one content package per
// call, and the write handle created for a stream.
#include "mxf/lib/kelmmxf_stream.h"

#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_maker.h"
#include "mxf/lib/kelmmxf_read_internal.h"
#include "mxf/lib/kelmmxf_writer.h"

#include <cstring>

using namespace kelmmxf_detail;

namespace {

constexpr uint32_t kInitHeaderCopy = 512;  // the header partition pack and what follows it
constexpr uint32_t kBodyPackCopy = 113;    // a body partition pack up to its IndexSID
constexpr uint32_t kFillCopy = 24;         // the key and the longest BER length of a fill item
constexpr uint32_t kLayoutCopy = 8192;     // the first bytes of a package: system items and picture key

bool isStream(const kelmmxf_file_t* h) { return (h->state_flags & KELMMXF_STATE_STREAM) != 0; }

// Copies up to `want` bytes of the data from `offset` into `destination`, never past the
// size fed: the bytes copied (fewer near the end, 0 at or past it) or the copy-in's code.
int64_t copyIn(kelmmxf_file_t* h, void* destination, const kelmmxf_media_buffer* data, uint64_t size,
               uint64_t offset, uint64_t want, const char* name) {
    // A piece that starts at or past the end of the fed data copies nothing and is not an error.
    // For example, with size 100, offset 90 and want 16, only the last 10 bytes are copied.
    if (offset >= size) return 0;
    const uint64_t left = size - offset;
    const uint64_t n = left < want ? left : want;
    // kelmmxf_cpyin takes a 32-bit count and reports through a signed 32-bit result, so a piece
    // longer than INT32_MAX is refused rather than truncated.
    if (n > INT32_MAX) return KELMMXF_OUT_OF_RANGE;
    const int32_t rc = kelmmxf_cpyin(h, destination, data, offset, static_cast<uint32_t>(n));
    if (rc < 0) {
        kelmmxf_log(0, "%s: error during cpyin (%ld/%s)", name, static_cast<long>(rc), kelmmxf_error_text(rc));
        return rc;
    }
    return static_cast<int64_t>(n);
}

// The same into the scratch buffer, which then holds those bytes (scratch_held).
int64_t copyToScratch(kelmmxf_file_t* h, const kelmmxf_media_buffer* data, uint64_t size, uint64_t offset,
                      uint64_t want, const char* name) {
    if (want > h->scratch_size) want = h->scratch_size;
    const int64_t got = copyIn(h, h->scratch.data, data, size, offset, want, name);
    // scratch_held is the number of valid bytes at the start of the scratch buffer: 0 after a
    // failed or empty copy, so no bytes from an earlier copy count as held.
    h->scratch_held = got > 0 ? static_cast<uint32_t>(got) : 0;
    return got;
}

int32_t lengthError(const char* name, int line, uint64_t needed, uint64_t available) {
    kelmmxf_log(0, "%s@%s:%d: length error: %u > %u", name, "kelmmxf_shrink_buffer_start_int", line,
                static_cast<unsigned>(needed), static_cast<unsigned>(available));
    return KELMMXF_INVALID_DATA;
}

// Step 3 of the file layout: a system item at the start of the package and the checksum
// array of its checksum set, both inside the `held` bytes.
bool findSystemItem(kelmmxf_file_t* h, const uint8_t* data, uint64_t held) {
    // Cleared first, so a package without a checksum array keeps no count or position from an
    // earlier package.
    h->checksum_count = 0;
    h->checksum_position = 0;
    // false only when the package does not start with a system item key; every other outcome,
    // including a missing checksum set, returns true with no checksums recorded.
    if (held < 16 || kelmmxf_check_key(data, KELMMXF_UL_GENERIC_SYSTEM_ITEM) != KELMMXF_SUCCESS) return false;
    const uint8_t* set = kelmmxf_find_checksum_set(data, static_cast<uint32_t>(held));
    uint8_t ber = 0;
    uint64_t length = 0;
    // The checksum set's KLV header must fit in the bytes held after the set's start; otherwise
    // the system item still counts but no checksums are taken.
    if (set == nullptr || klvAt(set, held - static_cast<uint64_t>(set - data), &ber, &length) != KELMMXF_SUCCESS)
        return true;
    const kelmmxf_data_range value{set + 16 + ber, length};
    static const uint8_t kTag[2] = {0xFF, 0xFF};
    const uint8_t* item = nullptr;
    // The array is the value of the local item with this tag inside the set's value.
    if (kelmmxf_find_local_tag(h, &item, &value, kTag, 2) != KELMMXF_SUCCESS) return true;
    // A local item is a 2-byte tag, then a 2-byte big-endian length, then the value, so the
    // array's bytes begin 4 bytes past the tag.
    const kelmmxf_data_range array{item + 4, be16(item + 2)};
    uint32_t count = 0;
    uint32_t elementLength = 0;
    // Only arrays of 4-byte elements are taken; any other element size leaves checksum_count at 0.
    if (batchHeader(array, &count, &elementLength) == KELMMXF_SUCCESS && elementLength == 4) {
        h->checksum_count = count;
        // Offset from the package start to the first element: past the tag and length (4) and the
        // batch count and element size (8).
        h->checksum_position = static_cast<uint32_t>(item + 4 + 8 - data);
    }
    return true;
}

// The data item after the picture value that ends at `after` in the package: its KLV length
// and a directly following fill's.
int32_t measureStreamDataItem(kelmmxf_file_t* h, const kelmmxf_media_buffer* data, uint64_t size, uint64_t after) {
    static const char* const kName = "kelmmxf_stream_init_cp_internals";
    // Up to a scratch buffer's worth of bytes from the end of the picture item onward; the data
    // item must start inside them.
    const int64_t got = copyToScratch(h, data, size, after, h->scratch_size, kName);
    if (got < 0) return static_cast<int32_t>(got);
    const uint8_t* bytes = h->scratch.data;
    const kelmmxf_data_range range{bytes, static_cast<uint64_t>(got)};
    const uint8_t* item = nullptr;
    int32_t rc = kelmmxf_find_section(h, &item, &range, h->data_element_key);
    uint8_t ber = 0;
    uint64_t length = 0;
    const uint64_t available = item != nullptr ? range.length - static_cast<uint64_t>(item - bytes) : 0;
    if (rc == KELMMXF_SUCCESS) rc = klvHeaderAt(item, available, &ber, &length);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: no data wrapping key found in frame", kName);
        return rc;
    }
    // The whole KLV of the data item. For example, with a 4-byte BER length and a length of 1000,
    // this is 16 + 4 + 1000 = 1020 bytes.
    uint64_t itemSize = 16 + ber + length;
    if (itemSize > available) return lengthError(kName, __LINE__, itemSize, available);
    const uint8_t* next = item + itemSize;
    const uint64_t rest = available - itemSize;
    // When at least 4 bytes follow the item, they must begin another key; anything else stops the
    // layout with KELMMXF_NO_SMPTE_KEY.
    if (rest >= 4 && !(next[0] == 0x06 && next[1] == 0x0E && next[2] == 0x2B && next[3] == 0x34)) {
        kelmmxf_log(2, "%s: fill item after data is missing", kName);
        return KELMMXF_NO_SMPTE_KEY;
    }
    const int64_t fill = fillLengthAt(next, rest);
    if (fill < 0) {
        kelmmxf_log(0, "%s: error parsing fill item length %ld/%s", kName, static_cast<long>(fill),
                    kelmmxf_error_text(static_cast<int32_t>(fill)));
        return static_cast<int32_t>(fill);
    }
    // data_item_size covers the data item together with its trailing fill, so each package's data
    // item is taken to occupy this many bytes.
    itemSize += static_cast<uint64_t>(fill);
    if (itemSize > UINT32_MAX) return KELMMXF_INVALID_DATA;
    h->data_item_size = static_cast<uint32_t>(itemSize);
    h->data_item_count = 1;
    return KELMMXF_SUCCESS;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Reading a stream
// ---------------------------------------------------------------------------------------
kelmmxf_file_t* kelmmxf_open_stream(const kelmmxf_io_callbacks* callbacks, uint32_t flags, int32_t* status) {
    // A handle that cannot be made returns null, with status left as kelmmxf_new_reading_handle
    // set it.
    kelmmxf_file_t* handle = kelmmxf_new_reading_handle("kelmmxf_open_stream", callbacks, flags, status);
    if (handle == nullptr) return nullptr;
    // This flag is what makes kelmmxf_stream_feed and kelmmxf_set_streaming_md accept the handle.
    handle->state_flags |= KELMMXF_STATE_STREAM;
    *status = KELMMXF_SUCCESS;
    return handle;
}

int32_t kelmmxf_stream_feed(kelmmxf_file_t* handle, const kelmmxf_media_buffer* data, uint64_t size) {
    static const char* const kName = "kelmmxf_stream_feed";
    if (handle == nullptr || data == nullptr) return nullArgument(kName);
    if (!isStream(handle) || isWriteHandle(handle)) {
        kelmmxf_log(0, "%s: no stream handle", kName);
        return KELMMXF_WRONG_MODE;
    }
    // KELMMXF_OPEN_HEADER_SEEN is set by kelmmxf_stream_feed_init once the header parses. From
    // then on every feed is a content package, and the header is never looked for again.
    if (handle->open_flags & KELMMXF_OPEN_HEADER_SEEN) return kelmmxf_stream_feed_frame(handle, data, size);
    const int32_t rc = kelmmxf_stream_feed_init(handle, data, size);
    // KELMMXF_NOT_FOUND means the data was not a clip beginning. Turning it into success lets a
    // stream be joined mid-way: packages fed before the first header are dropped without an error.
    if (rc == KELMMXF_NOT_FOUND) {
        kelmmxf_log(2, "%s: possibly frame received but no header seen yet", kName);
        return KELMMXF_SUCCESS;
    }
    kelmmxf_log(2, "%s: probably out of sync (%ld / %s)", kName, static_cast<long>(rc), kelmmxf_error_text(rc));
    return rc;
}

int32_t kelmmxf_stream_feed_init(kelmmxf_file_t* handle, const kelmmxf_media_buffer* data, uint64_t size) {
    static const char* const kName = "kelmmxf_stream_feed_init";
    if (handle == nullptr || data == nullptr) return nullArgument(kName);
    int32_t rc = kelmmxf_parse_init_header(handle, data, size);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "kelmmxf_parse_init_header failed: %d", rc);
        return rc;
    }
    // Set before the generation and metadata steps, so a failure in either of them still makes
    // later feeds go to kelmmxf_stream_feed_frame.
    handle->open_flags |= KELMMXF_OPEN_HEADER_SEEN;
    rc = kelmmxf_set_active_generation_index(handle, -1);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "kelmmxf_set_active_generation_index: %d", rc);
        return rc;
    }
    // metadata_scheme 2 selects the newer metadata reader; every other value uses the older one.
    rc = handle->metadata_scheme == 2 ? kelmmxf_read_kelm_metadata_new(handle) : kelmmxf_read_kelm_metadata(handle);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "kelmmxf_read_kelm_metadata failed: %d", rc);
        // With KELMMXF_OPEN_OTHER_ESSENCE, a metadata failure is logged but the header still
        // counts as read.
        if (!(handle->open_flags & KELMMXF_OPEN_OTHER_ESSENCE)) return rc;
    }
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_parse_init_header(kelmmxf_file_t* handle, const kelmmxf_media_buffer* data, uint64_t size) {
    static const char* const kName = "kelmmxf_parse_init_header";
    if (handle == nullptr || data == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    kelmmxf_file_t* h = handle;
    // The first copy below asks for kInitHeaderCopy bytes into scratch, so a smaller scratch
    // buffer is refused before anything is copied.
    if (h->scratch_size < kInitHeaderCopy) {
        kelmmxf_log(0, "%s:%d error: read size %lu > buffer size %lu", kName, __LINE__,
                    static_cast<unsigned long>(kInitHeaderCopy), static_cast<unsigned long>(h->scratch_size));
        return KELMMXF_INTERNAL_ERROR;
    }
    if (h->header_md.data != nullptr || h->header_md.address_valid != 0) {
        // A header fed again after a failed attempt replaces the one held.
        kelmmxf_media_release(h, &h->header_md);
        h->header_md = {};
        h->header_md_range = {};
        h->primer_pack = nullptr;
    }
    // The clip begins after run_in bytes of run-in, so every offset into the header data is
    // counted from there.
    const int64_t got = copyToScratch(h, data, size, h->run_in, kInitHeaderCopy, kName);
    if (got < 0) return static_cast<int32_t>(got);
    // Fewer bytes than a key: not the clip's beginning.
    if (got < 16) return KELMMXF_NOT_FOUND;
    int32_t rc = kelmmxf_parse_partition_pack_header(h, KELMMXF_UL_HEADER_PARTITION_PACK);
    if (rc != KELMMXF_SUCCESS) return rc;
    rc = kelmmxf_parse_metadata_partition_pack(h);
    if (rc != KELMMXF_SUCCESS) return rc;

    // The pack, its fill and the header metadata must all have been fed.
    const uint64_t wanted = static_cast<uint64_t>(h->partition_pack_skip) + h->header_byte_count;
    // When size is at or below run_in, fed is 0, and any nonzero header size then fails the check
    // below.
    const uint64_t fed = size > h->run_in ? size - h->run_in : 0;
    if (wanted > fed) {
        kelmmxf_log(0, "%s: header of %llu bytes exceeds the %llu bytes fed", kName,
                    static_cast<unsigned long long>(wanted), static_cast<unsigned long long>(fed));
        return KELMMXF_INVALID_DATA;
    }
    // The buffer is never asked to be smaller than a size recorded earlier on this handle.
    uint64_t total = h->header_md_size < wanted ? wanted : h->header_md_size;
    // A size above half the 32-bit range is treated as corrupt data rather than passed to the
    // allocator.
    if (total > UINT32_MAX / 2) {
        kelmmxf_log(0, "%s: could not allocate header buffer", kName);
        return KELMMXF_INVALID_DATA;
    }
    const int32_t provided = kelmmxf_media_alloc(h, &h->header_md, static_cast<uint32_t>(total));
    // The allocator's result must cover the whole size asked for; a partial buffer is released and
    // the handle is left with no header buffer.
    if (provided < 0 || static_cast<uint64_t>(provided) < total || h->header_md.data == nullptr) {
        kelmmxf_log(0, "%s: could not allocate header buffer", kName);
        if (h->header_md.data != nullptr || h->header_md.address_valid != 0) kelmmxf_media_release(h, &h->header_md);
        h->header_md = {};
        return KELMMXF_ALLOC_FAILED;
    }
    h->header_md_size = total;
    // Only the wanted bytes are copied. Because wanted was checked against fed above, copied
    // equals wanted here.
    const int64_t copied = copyIn(h, h->header_md.data, data, size, h->run_in, wanted, kName);
    if (copied < 0) return static_cast<int32_t>(copied);
    // The header sits at the very start of its own buffer, so no alignment bytes lie before it.
    h->alignment_remainder = 0;
    h->header_md_range.start = h->header_md.data;
    h->header_md_range.length = static_cast<uint64_t>(copied);
    rc = kelmmxf_parse_header(h);
    kelmmxf_log(4, "%s: done (res %d)", kName, rc);
    return rc;
}

int32_t kelmmxf_stream_parse_body_partition_header(kelmmxf_file_t* handle, const kelmmxf_media_buffer* data,
                                                   uint64_t size) {
    static const char* const kName = "kelmmxf_stream_parse_body_partition_header";
    if (handle == nullptr || data == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    kelmmxf_file_t* h = handle;
    uint8_t pack[kBodyPackCopy];
    // Enough bytes for the key, the longest BER length and the pack's fields through IndexSID;
    // fewer are copied when less was fed.
    const int64_t got = copyIn(h, pack, data, size, 0, sizeof pack, kName);
    if (got < 0) return static_cast<int32_t>(got);
    uint8_t ber = 0;
    uint64_t length = 0;
    int32_t rc = got >= 16 ? kelmmxf_check_key(pack, KELMMXF_UL_PARTITION_PACK_GENERIC) : KELMMXF_NOT_FOUND;
    if (rc == KELMMXF_SUCCESS) rc = klvHeaderAt(pack, static_cast<uint64_t>(got), &ber, &length);
    // The fields up to IndexByteCount must have been fed.
    if (rc == KELMMXF_SUCCESS && (length < 48 || 16u + ber + 48 > static_cast<uint64_t>(got))) rc = KELMMXF_INVALID_DATA;
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: no valid partition pack (%d)", kName, rc);
        return rc;
    }
    // In the pack's value, KAGSize is at offset 4, HeaderByteCount at 32 and IndexByteCount at 40,
    // as the partition pack layout places them.
    const uint8_t* v = pack + 16 + ber;
    // Byte 14 of the key tells the partition kinds apart; here it is only logged.
    const uint8_t status = pack[14];
    h->body_kag = be32(v + 4);
    h->kag_granule = 1;
    h->body_index_byte_count = be64(v + 40);
    const uint64_t packLength = 16 + ber + length;

    uint8_t fillBytes[kFillCopy];
    // The fill, if any, lies directly after the pack. Anything else there counts as no fill, and
    // fill stays 0.
    const int64_t fillGot = copyIn(h, fillBytes, data, size, packLength, sizeof fillBytes, kName);
    if (fillGot < 0) return static_cast<int32_t>(fillGot);
    uint64_t fill = 0;
    if (fillGot >= 16 && kelmmxf_check_key(fillBytes, KELMMXF_UL_KLV_FILL_ITEM) == KELMMXF_SUCCESS) {
        uint8_t fillBer = 0;
        uint64_t fillLength = 0;
        rc = klvHeaderAt(fillBytes, static_cast<uint64_t>(fillGot), &fillBer, &fillLength);
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(0, "%s: invalid fill item after partition pack", kName);
            return KELMMXF_INVALID_DATA;
        }
        fill = 16 + fillBer + fillLength;
    }
    // Everything before the first package: the pack, its fill, the repeated header metadata and
    // the index, each byte count cut to its low 32 bits. For example, a 108-byte pack, a 420-byte
    // fill and no header or index give 528.
    const uint64_t leading = packLength + fill + (be64(v + 32) & 0xFFFFFFFFull) + (h->body_index_byte_count & 0xFFFFFFFFull);
    if (leading > size || leading > UINT32_MAX) {
        kelmmxf_log(0, "%s: partition of %llu leading bytes exceeds the %llu bytes fed", kName,
                    static_cast<unsigned long long>(leading), static_cast<unsigned long long>(size));
        return KELMMXF_INVALID_DATA;
    }
    // kelmmxf_stream_feed_frame subtracts this from the fed size and starts the package after it.
    h->partition_pack_skip = static_cast<uint32_t>(leading);
    kelmmxf_log(4, "%s: partition status %u, %llu leading bytes", kName, status,
                static_cast<unsigned long long>(leading));
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_stream_feed_frame(kelmmxf_file_t* handle, const kelmmxf_media_buffer* data, uint64_t size) {
    static const char* const kName = "kelmmxf_stream_feed_frame";
    if (handle == nullptr || data == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    kelmmxf_file_t* h = handle;
    kelmmxf_cp_record record{};
    // Without a body partition in front, the package is the fed data as given.
    record.package = *data;
    uint8_t key[16];
    const int64_t got = copyIn(h, key, data, size, 0, sizeof key, kName);
    if (got < 0) return static_cast<int32_t>(got);
    // A body partition pack at the start means a partition precedes the package; fewer than 16
    // bytes fed can never match.
    if (got == 16 && kelmmxf_check_key(key, KELMMXF_UL_PARTITION_PACK_GENERIC) == KELMMXF_SUCCESS) {
        const int32_t rc = kelmmxf_stream_parse_body_partition_header(h, data, size);
        if (rc != KELMMXF_SUCCESS) return rc;
        size -= h->partition_pack_skip;
        // A feed holding only a body partition ends here, without a package and without the frame
        // callback.
        if (size == 0) return KELMMXF_SUCCESS;
        record.package = {};
        kelmmxf_media_buffer_offset(&record.package, data, h->partition_pack_skip);
    }
    // record.total_length is 32 bits, so larger packages are refused instead of truncated.
    if (size > UINT32_MAX) {
        kelmmxf_log(0, "%s: package of %llu bytes too large", kName, static_cast<unsigned long long>(size));
        return KELMMXF_INVALID_DATA;
    }
    record.total_length = static_cast<uint32_t>(size);
    // Package index 0: each feed holds exactly one package, and on a stream handle this call runs
    // kelmmxf_stream_init_cp_internals to learn the layout.
    const int32_t rc = kelmmxf_get_cp_data(h, 0, &record);
    if (rc != KELMMXF_SUCCESS) return rc;
    // A stream delivers packages only through the frame callback, so a handle without one rejects
    // every package.
    if (h->callbacks.frame == nullptr) return KELMMXF_INVALID_DATA;
    kelmmxf_log(0, "%s: success", kName);
    // The callback's result becomes kelmmxf_stream_feed's result.
    return h->callbacks.frame(&record, h->callbacks.user);
}

int32_t kelmmxf_stream_init_cp_internals(kelmmxf_file_t* handle, const kelmmxf_media_buffer* data, uint64_t size) {
    static const char* const kName = "kelmmxf_stream_init_cp_internals";
    if (handle == nullptr || data == nullptr) return nullArgument(kName);
    if (isWriteHandle(handle)) return noReadFile(kName);
    kelmmxf_file_t* h = handle;
    // header_md is only allocated by kelmmxf_parse_init_header, so the layout needs the header to
    // have been fed first.
    if (h->header_md.data == nullptr) {
        kelmmxf_log(0, "%s: not initialized", kName);
        return KELMMXF_NOT_INITIALIZED;
    }
    // Layout values from an earlier package or from a body partition are reset, so the layout
    // comes from this package alone.
    h->body_kag = h->kag_size;
    h->layout_reserved = 0;
    h->sound_item_offset = 0;
    h->sound_channel_stride = 0;
    h->sound_items_size = 0;
    h->kag_granule = 1;
    h->body_index_byte_count = 0;
    // Only the first kLayoutCopy bytes (fewer if scratch is smaller) are searched: the system item
    // and the picture key must lie inside them.
    const int64_t got = copyToScratch(h, data, size, 0, kLayoutCopy, kName);
    if (got < 0) return static_cast<int32_t>(got);
    const uint8_t* bytes = h->scratch.data;
    const uint64_t held = static_cast<uint64_t>(got);
    const bool systemItem = findSystemItem(h, bytes, held);
    h->first_package_offset = 0;

    const kelmmxf_data_range range{bytes, held};
    const uint8_t* picture = nullptr;
    int32_t rc = kelmmxf_find_section(h, &picture, &range, h->picture_element_key);
    uint8_t ber = 0;
    uint64_t length = 0;
    if (rc == KELMMXF_SUCCESS) rc = klvHeaderAt(picture, held - static_cast<uint64_t>(picture - bytes), &ber, &length);
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "%s: no picture wrapping key found in frame", kName);
        return rc;
    }
    const uint64_t pictureAt = static_cast<uint64_t>(picture - bytes);
    // Without a system item at the start, the picture item offset is taken as 0.
    h->picture_item_offset = systemItem ? static_cast<uint32_t>(pictureAt) : 0;
    h->picture_ber_size = ber;
    // Bytes from the picture item's start to the image: its key, its BER length and the image
    // start offset. For example, a 4-byte BER length with an image_start_offset of 0 gives 20.
    h->video_hdr = 16 + ber + h->image_start_offset;
    kelmmxf_log(4, "%s: video offset 0x%08lx, hdr 0x%08lx, offset 0x%08lx", kName,
                static_cast<unsigned long>(h->picture_item_offset), static_cast<unsigned long>(h->video_hdr),
                static_cast<unsigned long>(h->image_start_offset));

    h->data_item_size = 0;
    // A data item is only measured when frame-wrapped data items exist and a data element key is
    // known; otherwise data_item_size stays 0.
    if (h->frame_wrapped_data_items != 0 && h->data_element_key != nullptr) {
        uint64_t after = 0;
        // The picture item's end inside the fed package: its offset plus key, BER length and
        // length. It must not overflow and must lie within the size fed.
        if (__builtin_add_overflow(pictureAt, 16 + uint64_t{ber}, &after) ||
            __builtin_add_overflow(after, length, &after) || after > size)
            return lengthError(kName, __LINE__, after, size);
        rc = measureStreamDataItem(h, data, size, after);
        if (rc != KELMMXF_SUCCESS) return rc;
    }
    // Marks the layout as known for the package reading that follows.
    h->init_bits |= KELMMXF_INIT_LAYOUT_READY;
    h->sound_item_offset = 0;
    return KELMMXF_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Writing for a stream
// ---------------------------------------------------------------------------------------
kelmmxf_file_t* kelmmxf_file_create_stream(kelmmxf_builder* builder, const uint8_t* umid32, int32_t* result) {
    return kelmmxf_file_create_int(builder, umid32, result, 1);
}

int32_t kelmmxf_set_streaming_md(kelmmxf_file_t* handle, const kelmmxf_streaming_md* record) {
    static const char* const kName = "kelmmxf_set_streaming_md";
    if (handle == nullptr || record == nullptr) return nullArgument(kName);
    if (!isWriteHandle(handle) || !isStream(handle)) {
        kelmmxf_log(0, "%s: file is no streaming file", kName);
        return KELMMXF_WRONG_MODE;
    }
    kelmmxf_write_state& w = handle->write;
    // Only stored on the handle: these values are written with the clip's descriptive metadata.
    w.live_stream_generation = record->stream_generation_index;
    w.live_segment_of_interest = record->segment_of_interest;
    w.live_primary_stream = record->primary_stream;
    // streaming_mode is narrowed to 8 bits, so only its low 8 bits are kept.
    w.live_streaming_mode = static_cast<uint8_t>(record->streaming_mode);
    return KELMMXF_SUCCESS;
}
