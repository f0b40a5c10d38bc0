// KLV coding, searches in memory, the primer pack and the synchronisations.
#include "mxf/lib/kelmmxf_klv.h"

#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_limits.h"
#include "mxf/lib/kelmmxf_read_internal.h"
#include "mxf/lib/kelmmxf_util.h"
#include "platform/byte_order.h"
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>
#include <limits>

namespace {

// The four bytes that kelmmxf_synchronize searches for when partition_mode is 0, and that
// kelmmxf_sync_to_klv compares at each candidate position.
constexpr uint8_t kSmpteHeader[4] = {0x06, 0x0E, 0x2B, 0x34};
// The eleven bytes that kelmmxf_synchronize searches for when partition_mode is nonzero; the
// offset where they are found is also stored as run_in.
constexpr uint8_t kPartitionPackPrefix[11] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02};
// 2 + 16 = 18 bytes. primerTable accepts this as a minimum element size, while
// kelmmxf_get_local_tag requires exactly this size.
constexpr uint32_t kPrimerElementSize = 18;  // local tag + UL

// A length field whose bytes run past what is available (not a code of the library).
constexpr int32_t kFieldShort = 1;

// Decodes the length field at p with `avail` bytes readable from p.
int32_t lengthField(const uint8_t* p, uint64_t avail, uint8_t width, uint64_t& value, uint8_t& used) {
    // A fixed width (nonzero) must be fully readable; kelmmxf_parse_length then reads it
    // big-endian. For example, width 2 over the bytes 01 2C gives 300 with used = 2.
    if (width > 8) return KELMMXF_OUT_OF_RANGE;
    if (width != 0) {
        if (avail < width) return kFieldShort;
        uint8_t w = width;
        kelmmxf_parse_length(p, &value, &w);
        used = width;
        return KELMMXF_SUCCESS;
    }
    // In BER mode, a first byte below 0x80 is the whole length. Otherwise its low 7 bits count the
    // following bytes (1 to 7). Example: 83 00 01 00 gives n = 3, needs avail >= 4, and yields
    // value 256 with used 4.
    if (avail < 1) return kFieldShort;
    const uint8_t first = p[0];
    if (first >= 0x80) {
        const uint8_t n = first & 0x7F;
        if (n < 1 || n > 7) return KELMMXF_INVALID_DATA;
        // avail is at least 1 here, so avail - 1 cannot wrap; comparing this way keeps
        // kelmmxf_parse_length from reading past avail.
        if (avail - 1 < n) return kFieldShort;
    }
    uint8_t w = 0;
    const int32_t rc = kelmmxf_parse_length(p, &value, &w);
    used = w;
    return rc;
}

using kelmmxf_detail::nullArgument;

// Logs at level 0 and turns a malformed local set item into KELMMXF_INVALID_DATA. Callers pass
// value 0 when the length field itself did not fit.
int32_t invalidItemLength(const char* name, uint64_t value, uint64_t remaining) {
    kelmmxf_log(0, "%s: found invalid local tag length %llu, remaining %llu", name,
                static_cast<unsigned long long>(value), static_cast<unsigned long long>(remaining));
    return KELMMXF_INVALID_DATA;
}

// Running off the end of a search range is logged at level 4 and reported as KELMMXF_NOT_FOUND,
// not as a data error.
int32_t endOfSearchRange(const char* name) {
    kelmmxf_log(4, "%s: reached end of search range", name);
    return KELMMXF_NOT_FOUND;
}

// The element table of a primer pack value: count and element length read, and the table
// known to lie inside the value. -9 otherwise.
int32_t primerTable(const char* name, const uint8_t* value, uint64_t length, uint32_t& count, uint32_t& elementSize) {
    // The value starts with two big-endian 32-bit words, count and element size, so fewer than 8
    // bytes cannot hold even the header.
    if (length < 8) {
        kelmmxf_log(0, "%s detected wrong primer pack size %llu", name, static_cast<unsigned long long>(length));
        return KELMMXF_INVALID_DATA;
    }
    count = platform::loadBE32(value);
    elementSize = platform::loadBE32(value + 4);
    if (elementSize < kPrimerElementSize) {
        kelmmxf_log(0, "%s detected wrong primer pack element length %lu", name, static_cast<unsigned long>(elementSize));
        return KELMMXF_INVALID_DATA;
    }
    // Dividing instead of multiplying count by elementSize avoids overflow. Example: length 44
    // with size 18 allows (44 - 8) / 18 = 2 elements, so a count of 3 is rejected.
    if (count > (length - 8) / elementSize) {
        kelmmxf_log(0, "%s detected wrong primer pack element count %lu", name, static_cast<unsigned long>(count));
        return KELMMXF_INVALID_DATA;
    }
    return KELMMXF_SUCCESS;
}

}  // namespace

// Compares all 16 bytes under the entry's mask, so key must have 16 readable bytes. A mismatch in
// the first four bytes yields KELMMXF_NO_SMPTE_KEY and a later one KELMMXF_NOT_FOUND;
// kelmmxf_get_local_tag stops its primer scan on anything but KELMMXF_NOT_FOUND.
int32_t kelmmxf_check_key(const uint8_t* key, const kelmmxf_ul_entry* entry) {
    static const char* const kName = "kelmmxf_check_key";
    if (key == nullptr || entry == nullptr) return nullArgument(kName);
    for (int i = 0; i < 4; ++i) {
        if ((key[i] & entry->mask[i]) != (entry->key[i] & entry->mask[i])) {
            kelmmxf_log(6, "%s: mismatch in SMPTE header", kName);
            return KELMMXF_NO_SMPTE_KEY;
        }
    }
    for (int i = 4; i < 16; ++i) {
        if ((key[i] & entry->mask[i]) != (entry->key[i] & entry->mask[i])) {
            kelmmxf_log(6, "%s: key does not match", kName);
            return KELMMXF_NOT_FOUND;
        }
    }
    return KELMMXF_SUCCESS;
}

// Does no bounds checking; callers reading from a buffer go through lengthField first. *width is
// in/out: nonzero means a fixed big-endian field of that size, 0 means BER, and *width is set to
// the bytes consumed.
int32_t kelmmxf_parse_length(const uint8_t* bytes, uint64_t* value, uint8_t* width) {
    if (bytes == nullptr || value == nullptr || width == nullptr) return nullArgument("kelmmxf_parse_length");
    if (*width > 8) return KELMMXF_OUT_OF_RANGE;
    if (*width != 0) {
        uint64_t v = 0;
        for (uint8_t i = 0; i < *width; ++i) v = (v << 8) | bytes[i];
        *value = v;
        return KELMMXF_SUCCESS;
    }
    // Short form: one byte holding lengths 0 to 127.
    if (bytes[0] < 0x80) {
        *value = bytes[0];
        *width = 1;
        return KELMMXF_SUCCESS;
    }
    const uint8_t n = bytes[0] & 0x7F;
    // A count of 0 (a lone 0x80) and counts above 7 are rejected, so a BER field is at most 8
    // bytes.
    if (n < 1 || n > 7) return KELMMXF_INVALID_DATA;
    uint64_t v = 0;
    for (uint8_t i = 1; i <= n; ++i) v = (v << 8) | bytes[i];
    *value = v;
    *width = static_cast<uint8_t>(n + 1);
    return KELMMXF_SUCCESS;
}

// Walks consecutive KLV packets from range->start, skipping each by its 16-byte key, BER length
// and value, until a key matches entry. *klv then points at that key. Truncation ends the search
// as KELMMXF_NOT_FOUND; a bad BER count is returned as KELMMXF_INVALID_DATA.
int32_t kelmmxf_find_section(kelmmxf_file_t* handle, const uint8_t** klv, const kelmmxf_data_range* range,
                             const kelmmxf_ul_entry* entry) {
    static const char* const kName = "kelmmxf_find_section";
    if (handle == nullptr || klv == nullptr || range == nullptr || entry == nullptr || range->start == nullptr)
        return nullArgument(kName);
    const uint8_t* p = range->start;
    uint64_t remaining = range->length;
    if (remaining == 0) return KELMMXF_NOT_FOUND;
    for (;;) {
        // Fewer than 16 bytes cannot hold a key to compare.
        if (remaining < 16) return endOfSearchRange(kName);
        if (kelmmxf_check_key(p, entry) == KELMMXF_SUCCESS) {
            *klv = p;
            return KELMMXF_SUCCESS;
        }
        uint64_t value = 0;
        uint8_t used = 0;
        const int32_t rc = lengthField(p + 16, remaining - 16, 0, value, used);
        if (rc == kFieldShort) return endOfSearchRange(kName);
        if (rc != KELMMXF_SUCCESS) return rc;
        const uint64_t header = 16u + used;
        // header is at most remaining because lengthField stayed within remaining - 16, so this
        // subtraction cannot wrap. Example: remaining 40, header 20, value 30 exceeds 20 and ends
        // the search.
        if (value > remaining - header) return endOfSearchRange(kName);
        const uint64_t total = header + value;
        p += total;
        remaining -= total;
        // Ending exactly at the range end returns KELMMXF_NOT_FOUND without the level-4 log.
        if (remaining == 0) return KELMMXF_NOT_FOUND;
    }
}

// Returns the matched packet's value as a range after its key and BER length, plus the BER width.
// value->length is the decoded length as is; kelmmxf_find_primer_pack compares it with the bytes
// left in the range.
int32_t kelmmxf_find_section_with_len(kelmmxf_file_t* handle, kelmmxf_data_range* value, uint8_t* ber_width,
                                      const kelmmxf_data_range* range, const kelmmxf_ul_entry* entry) {
    static const char* const kName = "kelmmxf_find_section_with_len";
    if (value == nullptr || ber_width == nullptr) return nullArgument(kName);
    const uint8_t* klv = nullptr;
    const int32_t found = kelmmxf_find_section(handle, &klv, range, entry);
    if (found != KELMMXF_SUCCESS) return found;
    // kelmmxf_find_section only matches with at least 16 bytes left, so range->length - before -
    // 16 cannot wrap.
    const uint64_t before = static_cast<uint64_t>(klv - range->start);
    uint64_t length = 0;
    uint8_t used = 0;
    const int32_t rc = lengthField(klv + 16, range->length - before - 16, 0, length, used);
    if (rc == kFieldShort) return endOfSearchRange(kName);
    if (rc != KELMMXF_SUCCESS) return rc;
    value->start = klv + 16 + used;
    value->length = length;
    *ber_width = used;
    return KELMMXF_SUCCESS;
}

// Walks a local set item by item: a 2-byte tag, a length field of width bytes (0 means BER), then
// the value. *item points at the first matching tag. Each skipped item is checked to fit in the
// set, and the matched item's length is not read here.
int32_t kelmmxf_find_local_tag(kelmmxf_file_t* handle, const uint8_t** item, const kelmmxf_data_range* set,
                               const uint8_t* tag, uint8_t width) {
    static const char* const kName = "kelmmxf_find_local_tag";
    if (handle == nullptr || item == nullptr || set == nullptr || tag == nullptr || set->start == nullptr)
        return nullArgument(kName);
    if (width > 8) return KELMMXF_OUT_OF_RANGE;
    const uint8_t* p = set->start;
    uint64_t remaining = set->length;
    while (remaining != 0) {
        // A single trailing byte cannot hold a tag.
        if (remaining < 2) return invalidItemLength(kName, 0, remaining);
        if (p[0] == tag[0] && p[1] == tag[1]) {
            kelmmxf_log(4, "%s: found tag %02x %02x", kName, tag[0], tag[1]);
            *item = p;
            return KELMMXF_SUCCESS;
        }
        uint64_t value = 0;
        uint8_t used = 0;
        const int32_t rc = lengthField(p + 2, remaining - 2, width, value, used);
        if (rc == kFieldShort) return invalidItemLength(kName, 0, remaining);
        if (rc != KELMMXF_SUCCESS) return rc;
        // Example with width 2: remaining 10 and value 7 gives 2 + 2 + 7 = 11 bytes, so it is
        // rejected because 7 > 6.
        if (value > remaining - 2 - used) return invalidItemLength(kName, value, remaining);
        const uint64_t size = 2u + used + value;
        p += size;
        remaining -= size;
    }
    return KELMMXF_NOT_FOUND;
}

// *tag defaults to entry->local_tag. With use_primer set and a primer pack loaded, the scan
// returns a pointer to the matching 18-byte primer element, whose first two bytes are the tag. If
// no element matches, the default stays and the call still succeeds.
int32_t kelmmxf_get_local_tag(kelmmxf_file_t* handle, const uint8_t** tag, const kelmmxf_ul_entry* entry,
                              int use_primer) {
    static const char* const kName = "kelmmxf_get_local_tag";
    if (handle == nullptr || tag == nullptr || entry == nullptr) return nullArgument(kName);
    *tag = entry->local_tag;
    if (use_primer == 0 || handle->primer_pack == nullptr) return KELMMXF_SUCCESS;
    uint32_t count = 0;
    uint32_t elementSize = 0;
    const int32_t table = primerTable(kName, handle->primer_pack, handle->primer_pack_length, count, elementSize);
    if (table != KELMMXF_SUCCESS) return table;
    // The scan below steps by a fixed 18 bytes, so larger element sizes, which primerTable lets
    // through, are rejected here.
    if (elementSize != kPrimerElementSize) {
        kelmmxf_log(0, "%s detected wrong primer pack element length %lu", kName, static_cast<unsigned long>(elementSize));
        return KELMMXF_INVALID_DATA;
    }
    const uint8_t* element = handle->primer_pack + 8;
    for (uint32_t i = 0; i < count; ++i, element += kPrimerElementSize) {
        const int32_t rc = kelmmxf_check_key(element + 2, entry);
        if (rc == KELMMXF_SUCCESS) {
            *tag = element;
            return KELMMXF_SUCCESS;
        }
        // An element failing in its first four bytes aborts the scan instead of being skipped.
        if (rc != KELMMXF_NOT_FOUND) return rc;
    }
    return KELMMXF_SUCCESS;
}

// Resolves the entry's tag, finds the item in set, and returns its value range. *width is in/out:
// nonzero is a fixed length-field size, and 0 asks for BER and receives the width found.
int32_t kelmmxf_find_local_tag_via_key(kelmmxf_file_t* handle, kelmmxf_data_range* value,
                                       const kelmmxf_data_range* set, const kelmmxf_ul_entry* entry, uint8_t* width,
                                       int use_primer) {
    static const char* const kName = "kelmmxf_find_local_tag_via_key";
    if (handle == nullptr || value == nullptr || set == nullptr || entry == nullptr || width == nullptr ||
        set->start == nullptr)
        return nullArgument(kName);
    const uint8_t* tag = nullptr;
    int32_t rc = kelmmxf_get_local_tag(handle, &tag, entry, use_primer);
    if (rc != KELMMXF_SUCCESS) return rc;
    const uint8_t* item = nullptr;
    rc = kelmmxf_find_local_tag(handle, &item, set, tag, *width);
    if (rc != KELMMXF_SUCCESS) return rc;
    // The item lies inside the set: kelmmxf_find_local_tag checked every item it passed, and
    // this one is checked here.
    const uint64_t remaining = set->length - static_cast<uint64_t>(item - set->start) - 2;
    uint64_t length = 0;
    uint8_t used = 0;
    // remaining is the byte count after the tag; the length field and the value must both fit in
    // it.
    rc = lengthField(item + 2, remaining, *width, length, used);
    if (rc == kFieldShort) return invalidItemLength(kName, 0, remaining + 2);
    if (rc != KELMMXF_SUCCESS) return rc;
    if (length > remaining - used) return invalidItemLength(kName, length, remaining + 2);
    // A caller's fixed width is left as given; only the BER case reports what was used.
    if (*width == 0) *width = used;
    value->start = item + 2 + used;
    value->length = length;
    return KELMMXF_SUCCESS;
}

// Clears the stored primer first, so after any failure the handle has none and
// kelmmxf_get_local_tag falls back to the entries' own tags. On success the handle keeps a pointer
// into header_md_range's memory, not a copy.
int32_t kelmmxf_find_primer_pack(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_find_primer_pack";
    if (handle == nullptr) return nullArgument(kName);
    handle->primer_pack = nullptr;
    handle->primer_pack_length = 0;
    kelmmxf_data_range value{};
    uint8_t ber = 0;
    int32_t rc = kelmmxf_find_section_with_len(handle, &value, &ber, &handle->header_md_range, KELMMXF_UL_PRIMER_PACK);
    if (rc == KELMMXF_SUCCESS) {
        // held is the number of bytes from the value start to the end of the header range; the
        // value must fit there before primerTable reads it.
        const uint64_t held = handle->header_md_range.length - static_cast<uint64_t>(value.start - handle->header_md_range.start);
        uint32_t count = 0;
        uint32_t elementSize = 0;
        if (value.length > held)
            rc = KELMMXF_INVALID_DATA;
        else
            rc = primerTable(kName, value.start, value.length, count, elementSize);
    }
    // A missing primer pack (KELMMXF_NOT_FOUND) is logged and returned like a malformed one.
    if (rc != KELMMXF_SUCCESS) {
        kelmmxf_log(2, "%s: primer pack error", kName);
        return rc;
    }
    handle->primer_pack = value.start;
    handle->primer_pack_length = value.length;
    return KELMMXF_SUCCESS;
}

// Scans elements with the stride given in the primer header, which may exceed 18, and returns a
// pointer to the 16-byte UL after the first element whose tag matches.
int32_t kelmmxf_find_tag_in_primerpack(const uint8_t** ul, const uint8_t* tag, const kelmmxf_data_range* primer) {
    static const char* const kName = "kelmmxf_find_tag_in_primerpack";
    if (ul == nullptr || tag == nullptr || primer == nullptr || primer->start == nullptr) return nullArgument(kName);
    uint32_t count = 0;
    uint32_t elementSize = 0;
    const int32_t table = primerTable(kName, primer->start, primer->length, count, elementSize);
    if (table != KELMMXF_SUCCESS) return table;
    const uint8_t* element = primer->start + 8;
    for (uint32_t i = 0; i < count; ++i, element += elementSize) {
        if (element[0] == tag[0] && element[1] == tag[1]) {
            *ul = element + 2;
            return KELMMXF_SUCCESS;
        }
    }
    return KELMMXF_NOT_FOUND;
}

// Rewrites each item's tag in place from the numbering of old_primer to the tag that the handle's
// primer pack gives the same UL. The first error stops the walk, and items already passed keep
// their new tags. Codes come back widened to int64.
int64_t kelmmxf_remap_local_tags(kelmmxf_file_t* handle, uint8_t* set, uint64_t set_length,
                                 const kelmmxf_data_range* old_primer, uint8_t width) {
    static const char* const kName = "kelmmxf_remap_local_tags";
    if (handle == nullptr || set == nullptr || old_primer == nullptr || old_primer->start == nullptr)
        return nullArgument(kName);
    if (width > 8) return KELMMXF_OUT_OF_RANGE;
    uint64_t offset = 0;
    while (offset < set_length) {
        uint8_t* p = set + offset;
        const uint64_t remaining = set_length - offset;
        if (remaining < 2) return invalidItemLength(kName, 0, remaining);
        const uint8_t* ul = nullptr;
        int32_t rc = kelmmxf_find_tag_in_primerpack(&ul, p, old_primer);
        if (rc != KELMMXF_SUCCESS) return rc;
        kelmmxf_ul_entry lookup{};
        std::memcpy(lookup.key, ul, 16);
        // An all-0xFF mask makes kelmmxf_check_key require an exact 16-byte match.
        std::memset(lookup.mask, 0xFF, 16);
        lookup.value_length = -1;
        lookup.name = "primer pack element";
        const uint8_t* tag = nullptr;
        rc = kelmmxf_get_local_tag(handle, &tag, &lookup, 1);
        if (rc != KELMMXF_SUCCESS) return rc;
        uint8_t newTag[2] = {tag[0], tag[1]};
        // The item is checked whole before its tag is rewritten.
        uint64_t length = 0;
        uint8_t used = 0;
        rc = lengthField(p + 2, remaining - 2, width, length, used);
        if (rc == kFieldShort) return invalidItemLength(kName, 0, remaining);
        if (rc != KELMMXF_SUCCESS) return rc;
        if (length > remaining - 2 - used) return invalidItemLength(kName, length, remaining);
        // The tag is written only after the length check passes, so a malformed item is left
        // untouched.
        p[0] = newTag[0];
        p[1] = newTag[1];
        offset += 2u + used + length;
    }
    return KELMMXF_SUCCESS;
}

// Only for read handles. Reads the first bytes of the file into the scratch buffer and sets
// read_position to the first occurrence of the chosen pattern. In partition mode, that offset is
// also stored as run_in.
int32_t kelmmxf_synchronize(kelmmxf_file_t* handle, int partition_mode) {
    static const char* const kName = "kelmmxf_synchronize";
    if (handle == nullptr) return nullArgument(kName);
    if (handle->state_flags & KELMMXF_STATE_WRITE_HANDLE) {
        kelmmxf_log(0, "%s: file is no read file", kName);
        return KELMMXF_WRONG_MODE;
    }
    handle->read_position = 0;
    // A min_io of 0 is treated as 1. The read size is aligned to min_io and must fit both the
    // fixed scratch limit and this handle's scratch buffer.
    const uint32_t minIo = handle->callbacks.min_io != 0 ? handle->callbacks.min_io : 1;
    uint64_t size = KELMMXF_SYNC_READ_SIZE;
    kelmmxf_align_size64(&size, minIo, 0);
    if (size > KELMMXF_SCRATCH_BUFFER_SIZE) {
        kelmmxf_log(0, "%s: read amount too large, probably min_io does not fit KELMMXF_SCRATCH_BUFFER_SIZE", kName);
        return KELMMXF_NO_SPACE;
    }
    if (size > handle->scratch_size) {
        kelmmxf_log(0, "%s:%d error: read size %lu > buffer size %lu", kName, __LINE__, static_cast<unsigned long>(size),
                    static_cast<unsigned long>(handle->scratch_size));
        return KELMMXF_INTERNAL_ERROR;
    }
    if (handle->scratch.data == nullptr) {
        kelmmxf_log(0, "%s: scratch buffer not initialized", kName);
        return KELMMXF_NOT_INITIALIZED;
    }
    // Reads from file offset 0. A short read is accepted, and only the bytes actually read are
    // searched.
    const int64_t got = kelmmxf_file_read(handle, &handle->scratch, 0, 0, size);
    if (got < 0) return static_cast<int32_t>(got);
    const uint8_t* pattern = partition_mode != 0 ? kPartitionPackPrefix : kSmpteHeader;
    const uint32_t patternSize = partition_mode != 0 ? sizeof kPartitionPackPrefix : sizeof kSmpteHeader;
    const uint8_t* found = kelmmxf_find_bytes(handle->scratch.data, static_cast<uint32_t>(got), pattern, patternSize);
    // Only one buffer is read, so a pattern beyond it is reported as KELMMXF_NO_MXF.
    if (found == nullptr) return KELMMXF_NO_MXF;
    const auto offset = static_cast<uint64_t>(found - handle->scratch.data);
    // read_position was reset to 0 above, so this sets it to the found offset.
    handle->read_position += static_cast<int64_t>(offset);
    if (partition_mode != 0) handle->run_in = offset;
    return KELMMXF_SUCCESS;
}

// Starting at *position, steps by the KAG granule (or min_io when that is 0) until the four header
// bytes appear, staying below end. The search buffer caches file data and is refilled only when
// the window bytes at p are not held. *position changes only on success.
int32_t kelmmxf_sync_to_klv(kelmmxf_file_t* handle, uint64_t* position, uint64_t end) {
    static const char* const kName = "kelmmxf_sync_to_klv";
    if (handle == nullptr || position == nullptr) return nullArgument(kName);
    const uint32_t minIo = handle->callbacks.min_io != 0 ? handle->callbacks.min_io : 1;
    uint64_t window = KELMMXF_SYNC_KLV_WINDOW;
    kelmmxf_align_size64(&window, minIo, 0);
    uint64_t p = *position;
    if (p >= end) return KELMMXF_NO_SMPTE_KEY;
    if (handle->search.data == nullptr || handle->search_size == 0) {
        kelmmxf_log(0, "%s: search buffer not initialized", kName);
        return KELMMXF_NOT_INITIALIZED;
    }
    if (window > handle->search_size) {
        kelmmxf_log(0, "%s:%d error: read size %lu > buffer size %lu", kName, __LINE__,
                    static_cast<unsigned long>(window), static_cast<unsigned long>(handle->search_size));
        return KELMMXF_INTERNAL_ERROR;
    }
    // A granule of 0 (layout not yet worked out) would never move the walk on.
    const uint64_t step = handle->kag_granule != 0 ? handle->kag_granule : minIo;
    for (;;) {
        // Written with subtractions so nothing overflows: p must lie in [search_file_position,
        // search_file_position + search_held - window].
        const bool held = handle->search_held >= window && p >= handle->search_file_position &&
                          p - handle->search_file_position <= handle->search_held - window;
        if (!held) {
            // Refills start at p rounded down to min_io. Example: p 5000 with min_io 4096 reads
            // from 4096, so p sits 904 bytes in.
            const uint64_t start = p - p % minIo;
            if (start > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return KELMMXF_OUT_OF_RANGE;
            errno = 0;
            const int64_t got = kelmmxf_file_read(handle, &handle->search, 0, static_cast<int64_t>(start), handle->search_size);
            if (got < 0) {
                const int error = errno;
                kelmmxf_log(0, "%s: error during read (%d/%s), offset %llu/0x%llx, mio %lu", kName, error,
                            platform::systemErrorText(error).c_str(), static_cast<unsigned long long>(start),
                            static_cast<unsigned long long>(start), static_cast<unsigned long>(minIo));
                // Marking the buffer empty forces the next call to read again.
                handle->search_held = 0;
                return KELMMXF_READ_FAILED;
            }
            // A short read near the end of the file zero-fills the rest. Positions past the data
            // then compare against zeros, never the header, while search_held still counts the
            // full buffer.
            if (static_cast<uint64_t>(got) < handle->search_size)
                std::memset(handle->search.data + got, 0, handle->search_size - static_cast<uint64_t>(got));
            handle->search_file_position = start;
            handle->search_held = handle->search_size;
            // p - start is below min_io here, so this fails only if the buffer cannot hold min_io
            // - 1 + window bytes.
            if (p - start > handle->search_held - window) {
                kelmmxf_log(0, "%s:%d error: read size %lu > buffer size %lu", kName, __LINE__,
                            static_cast<unsigned long>(p - start + window), static_cast<unsigned long>(handle->search_size));
                return KELMMXF_INTERNAL_ERROR;
            }
        }
        const uint8_t* at = handle->search.data + (p - handle->search_file_position);
        if (std::memcmp(at, kSmpteHeader, sizeof kSmpteHeader) == 0) {
            *position = p;
            return KELMMXF_SUCCESS;
        }
        // The loop keeps p < end, so end - p cannot wrap. Example: p 100, end 110, step 16 stops
        // here.
        if (step >= end - p) return KELMMXF_NO_SMPTE_KEY;
        p += step;
    }
}

// Read handles only. Finds entry's item in set with 2-byte length fields and primer lookup, then
// records its value offset (from set->start plus base) and length in the clip_md tables. The
// tables have two groups of 23 slots.
int32_t kelmmxf_read_md_section(kelmmxf_file_t* handle, const kelmmxf_data_range* set, uint32_t group, uint32_t item,
                                const kelmmxf_ul_entry* entry, int base) {
    static const char* const kName = "kelmmxf_read_md_section";
    if (handle == nullptr || set == nullptr || entry == nullptr || set->start == nullptr) return nullArgument(kName);
    if (handle->state_flags & KELMMXF_STATE_WRITE_HANDLE) {
        kelmmxf_log(0, "%s: file is no read file", kName);
        return KELMMXF_WRONG_MODE;
    }
    if (group > 1 || item > 22) {
        kelmmxf_log(0, "%s: item %u of group %u out of range", kName, item, group);
        return KELMMXF_OUT_OF_RANGE;
    }
    kelmmxf_data_range value{};
    // Fixes the length field at 2 bytes, so BER is not used for these items.
    uint8_t width = 2;
    const int32_t rc = kelmmxf_find_local_tag_via_key(handle, &value, set, entry, &width, 1);
    if (rc != KELMMXF_SUCCESS) return rc;
    // A 2-byte length field keeps the value below 64 KiB.
    const uint32_t index = group * 23 + item;
    const int64_t offset = static_cast<int64_t>(base) + (value.start - set->start);
    // Example: group 1, item 4 stores into slot 1 * 23 + 4 = 27.
    handle->clip_md_offset[index] = static_cast<uint32_t>(offset);
    handle->clip_md_length[index] = static_cast<uint32_t>(value.length);
    kelmmxf_log(4, "%s: %lu@%lu", entry->name, static_cast<unsigned long>(value.length),
                static_cast<unsigned long>(handle->clip_md_offset[index]));
    return KELMMXF_SUCCESS;
}
