// Header metadata sets of the clip writer: items, UIDs, and the set writers the dictionary
// rows name.
#include "mxf/lib/kelmmxf_sets.h"

#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_read_internal.h"

#include "platform/byte_order.h"

#include <algorithm>
#include <cstring>

namespace {

// Operational pattern label written into the preface's Operational Pattern item.
constexpr uint8_t kOperationalPattern1a[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                               0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00};
// Label placed first in the preface's essence container batch when multipleMappings() holds.
// kelmmxf_write_smmed also uses it as the multiple descriptor's container in that case.
constexpr uint8_t kMultipleMappings[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03,
                                           0x0D, 0x01, 0x03, 0x01, 0x02, 0x7F, 0x01, 0x00};
// DM scheme label listed in the preface when the metadata scheme is 2.
constexpr uint8_t kDmSchemeRdd18[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D,
                                        0x0E, 0x17, 0x04, 0x04, 0x01, 0x01, 0x01, 0x01};
// DM scheme label listed in the preface when KELMMXF_STATE_MXF_LIVE is set. It follows the RDD 18
// label when both apply.
constexpr uint8_t kDmSchemeLive[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D,
                                       0x0E, 0x17, 0x04, 0x04, 0x01, 0x01, 0x02, 0x01};
// Fixed tag for the instance UID item. kelmmxf_add_instuid_tag_inc writes it directly, without
// asking the primer.
constexpr uint8_t kInstanceUidTag[2] = {0x3C, 0x0A};
// Size of one adopted generation record in w.history. The first 16 bytes of each record go into
// the preface's identification batch.
constexpr uint32_t kHistoryRecord = 52;
// Maker item types whose blocks a UDAM set reserves: the clip's static block and the frames'
// dynamic block.
constexpr uint32_t kStaticUdamType = 11;
constexpr uint32_t kDynamicUdamType = 22;

using kelmmxf_detail::isWriteHandle;
using kelmmxf_detail::nullArgument;

// Shared error for UID batches longer than KELMMXF_UID_LIMIT. It logs under the UMID writer's name
// and returns KELMMXF_OUT_OF_RANGE.
int32_t tooManyUids(uint64_t count) {
    kelmmxf_log(0, "%s: can not handle offset %lu", "kelmmxf_write_transformed_umid", static_cast<unsigned long>(count));
    return KELMMXF_OUT_OF_RANGE;
}

int32_t notWriteHandle(const char* name) {
    kelmmxf_log(0, "%s: file is no write file", name);
    return KELMMXF_WRONG_MODE;
}

// Logs the needed and free byte counts cut to 32 bits, and returns KELMMXF_NO_SPACE.
int32_t lengthError(const char* name, int check, uint64_t needed, uint64_t free) {
    kelmmxf_log(0, "%s@%s:%d: length error: %u > %u", "kelmmxf_shrink_wbuffer_start_int", name, check,
                static_cast<uint32_t>(needed), static_cast<uint32_t>(free));
    return KELMMXF_NO_SPACE;
}

// Entry check shared by the set writers: the handle, buffer, buffer pointer and args must all be
// non-null, and the handle must be in write mode. Returns KELMMXF_SUCCESS or the error code, which
// callers pass up unchanged.
int32_t checkArgs(const char* name, kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const void* args) {
    if (handle == nullptr || buffer == nullptr || buffer->pointer == nullptr || args == nullptr)
        return nullArgument(name);
    if (!isWriteHandle(handle)) return notWriteHandle(name);
    return KELMMXF_SUCCESS;
}

// Lays the items of one set behind the buffer's pointer; the first failure sticks, and
// finish() advances the buffer over what was laid.
class Items {
public:
    // Laying starts at the buffer's current pointer. The buffer itself moves only in finish(), so
    // an early return leaves it where it was.
    Items(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const char* name)
        : handle_(handle), buffer_(buffer), name_(name), cursor_(buffer->pointer) {}

    // Bytes laid by this object so far.
    uint64_t used() const { return static_cast<uint64_t>(cursor_ - buffer_->pointer); }
    // Space left for further items. Each item helper checks against this before it writes.
    uint64_t free() const { return buffer_->free - used(); }
    bool failed() const { return code_ < 0; }
    // Keeps only the first error, so the code finish() reports points at the first item that
    // failed.
    void fail(int32_t code) {
        if (code_ >= 0) code_ = code;
    }

    // Every item helper does nothing after a failure. A writer can therefore lay all its items in
    // a row and look at the result once, in finish().
    void item(const kelmmxf_ul_entry* row, const void* value) {
        if (failed()) return;
        // use_primer 1 makes the tag come through the primer. On success the cursor moves past the
        // tag, the length and the value.
        const int32_t rc = kelmmxf_add_local_tag_inc(handle_, &cursor_, row, value, free(), 1);
        if (rc < 0) fail(rc);
    }
    // Each fixed-width helper passes the address of a local copy, and kelmmxf_write_item reads the
    // row's value_length bytes from it. The row's length must therefore equal the helper's width,
    // for example 2 for u16.
    void u8(const kelmmxf_ul_entry* row, uint8_t value) { item(row, &value); }
    void u16(const kelmmxf_ul_entry* row, uint16_t value) { item(row, &value); }
    void u32(const kelmmxf_ul_entry* row, uint32_t value) { item(row, &value); }
    void u64(const kelmmxf_ul_entry* row, uint64_t value) { item(row, &value); }
    // Laid as two 32-bit words. kelmmxf_write_item stores each of them big-endian when the row is
    // marked rational.
    void rational(const kelmmxf_ul_entry* row, uint32_t numerator, uint32_t denominator) {
        const uint32_t value[2] = {numerator, denominator};
        item(row, value);
    }
    // Reads the row's value_length bytes from value, for example 16 for a UL or UID and 32 for a
    // UMID.
    void bytes(const kelmmxf_ul_entry* row, const uint8_t* value) { item(row, value); }

    // The header of a variable-length item; returns where its value goes (null after a failure).
    uint8_t* header(const kelmmxf_ul_entry* row, uint64_t value_length) {
        if (failed()) return nullptr;
        // The 2-byte length field caps a value at 0xFFFF bytes. A longer value fails the set with
        // KELMMXF_NO_SPACE.
        if (value_length > 0xFFFF) {
            kelmmxf_log(0, "%s: total length %lu > available length %lu", name_, static_cast<unsigned long>(value_length),
                        0xFFFFul);
            fail(KELMMXF_NO_SPACE);
            return nullptr;
        }
        // ber 0 gives a 4-byte head, and rc is the head plus the value length.
        const int32_t rc = kelmmxf_add_local_tag_header(handle_, cursor_, row, 0, static_cast<uint32_t>(value_length),
                                                        free());
        if (rc < 0) {
            fail(rc);
            return nullptr;
        }
        // The value starts after the 2-byte tag and the 2-byte length.
        uint8_t* value = cursor_ + 4;
        // The cursor moves past the value too. The caller must fill it, or finish() commits
        // whatever bytes the buffer held there.
        cursor_ += rc;
        return value;
    }
    // An array item: count, element length, then the elements (returned for the caller to fill).
    uint8_t* array(const kelmmxf_ul_entry* row, uint32_t count, uint32_t element_length) {
        // For example, 3 elements of 16 bytes give an 8 + 48 = 56-byte value, and 60 bytes with
        // tag and length.
        uint8_t* value = header(row, 8 + uint64_t{count} * element_length);
        if (value == nullptr) return nullptr;
        // The element count and element length, both big-endian, lead the array.
        platform::storeBE32(value, count);
        platform::storeBE32(value + 4, element_length);
        return value + 8;
    }
    // A batch of UIDs.
    void uids(const kelmmxf_ul_entry* row, const int64_t* indexes, uint32_t count) {
        // Each slot is filled by kelmmxf_write_uid from its index. A failing index marks the set
        // failed, but the loop still runs through the remaining slots.
        uint8_t* out = array(row, count, 16);
        for (uint32_t i = 0; out != nullptr && i < count; ++i) {
            const int32_t rc = kelmmxf_write_uid(handle_, out + 16 * i, indexes[i]);
            if (rc < 0) fail(rc);
        }
    }
    // The UID is built in a local first, so a failed index lays no item at all.
    void uid(const kelmmxf_ul_entry* row, int64_t index) {
        if (failed()) return;
        uint8_t value[16];
        const int32_t rc = kelmmxf_write_uid(handle_, value, index);
        if (rc < 0) return fail(rc);
        bytes(row, value);
    }
    // A UTF-16BE text as the builder keeps it (bytes, no terminator).
    void text(const kelmmxf_ul_entry* row, const uint8_t* bytes, uint32_t length) {
        // The length is clamped to KELMMXF_CREATOR_TEXT_BYTES and the low bit is cleared, so only
        // whole two-byte units are kept. A length of 7 lays 6 bytes, and a length of 0 lays an
        // item with an empty value.
        const uint32_t n = std::min<uint32_t>(length, KELMMXF_CREATOR_TEXT_BYTES) & ~1u;
        if (uint8_t* out = header(row, n)) std::memcpy(out, bytes, n);
    }

    // Returns the first error, or advances the buffer by the bytes laid and returns that count.
    // The check argument only numbers the log line.
    int32_t finish(int check = 1) {
        if (failed()) return code_;
        const uint64_t n = used();
        // Guards the commit: the pointer and free count change only when the laid bytes fit.
        if (n > buffer_->free) return lengthError(name_, check, n, buffer_->free);
        buffer_->pointer += n;
        buffer_->free -= n;
        return static_cast<int32_t>(n);
    }

    // Gives writer lambdas, which only receive the Items, access to the handle.
    kelmmxf_file_t* handle() const { return handle_; }

private:
    kelmmxf_file_t* handle_;
    kelmmxf_wbuffer* buffer_;
    const char* name_;
    // Next write position. It stays at or after buffer_->pointer until finish() moves the buffer.
    uint8_t* cursor_;
    // Zero until the first failure, then that negative code.
    int32_t code_ = 0;
};

const kelmmxf_write_state& ws(const kelmmxf_file_t* handle) { return handle->write; }

uint32_t editRateNum(const kelmmxf_file_t* h) { return ws(h).cpd.edit_rate_numerator; }
uint32_t editRateDen(const kelmmxf_file_t* h) { return ws(h).cpd.edit_rate_denominator; }
bool finalizing(const kelmmxf_file_t* h) { return (h->state_flags & KELMMXF_STATE_FINALIZING) != 0; }
// Components get the full duration only while finalizing. Before that they get the all-ones 64-bit
// value.
uint64_t componentDuration(const kelmmxf_file_t* h) { return finalizing(h) ? ws(h).duration : ~uint64_t{0}; }

// True when more than one essence container is set, or when the multiple-mappings flag is on. In
// that case descriptors carry kMultipleMappings.
bool multipleMappings(const kelmmxf_file_t* h) {
    return ws(h).container_count > 1 || (h->state_flags & KELMMXF_STATE_MULTIPLE_MAPPINGS_LABEL) != 0;
}

// The first container label's UL, or null when none is set. Picture descriptors refuse to write
// without it.
const uint8_t* pictureContainerLabel(const kelmmxf_file_t* h) {
    const kelmmxf_ul_entry* row = ws(h).cpd.container_labels[0];
    return row != nullptr ? row->key : nullptr;
}

// An explicit label in the write state wins over the dictionary row. The result is null when
// neither is set.
const uint8_t* pictureCodingLabel(const kelmmxf_file_t* h) {
    if (ws(h).picture_coding_label != nullptr) return ws(h).picture_coding_label;
    return ws(h).picture_coding != nullptr ? ws(h).picture_coding->key : nullptr;
}

// The four letters of a Bayer pattern setting, as a big-endian u32.
int32_t bayerLetters(const char* name, uint32_t pattern, uint32_t* out) {
    // One table value per pattern 0..3, written as a 32-bit item.
    static constexpr uint32_t kLetters[4] = {0x47524247u, 0x47425247u, 0x52474742u, 0x42474752u};
    // Patterns above 3 are refused before any bytes are laid.
    if (pattern > 3) {
        kelmmxf_log(0, "%s: invalid bayer pattern enum %u", name, pattern);
        return KELMMXF_INVALID_DATA;
    }
    *out = kLetters[pattern];
    return KELMMXF_SUCCESS;
}


}  // namespace

// ---------------------------------------------------------------------------------------
// Items
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_write_item(uint8_t* destination, const kelmmxf_ul_entry* row, const void* value) {
    // Writes a host-order value in big-endian form, using the row's value_length to decide the
    // width. The value is read with memcpy, so it need not be aligned. Any length other than 1, 2,
    // 4, 8, 16 or 32 returns KELMMXF_INVALID_DATA.
    if (destination == nullptr || row == nullptr || value == nullptr) return nullArgument("kelmmxf_write_item");
    switch (row->value_length) {
    case 1: destination[0] = *static_cast<const uint8_t*>(value); return KELMMXF_SUCCESS;
    case 2: {
        uint16_t v;
        std::memcpy(&v, value, 2);
        platform::storeBE16(destination, v);
        return KELMMXF_SUCCESS;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, value, 4);
        platform::storeBE32(destination, v);
        return KELMMXF_SUCCESS;
    }
    case 8:
        // A rational is two 32-bit halves, each swapped on its own rather than as one 64-bit word,
        // so the numerator stays first.
        if (row->value_kind & KELMMXF_KIND_RATIONAL) {
            uint32_t v[2];
            std::memcpy(v, value, 8);
            platform::storeBE32(destination, v[0]);
            platform::storeBE32(destination + 4, v[1]);
        } else if (row->value_kind & KELMMXF_KIND_TIMESTAMP) {
            std::memcpy(destination, value, 8);
        } else {
            uint64_t v;
            std::memcpy(&v, value, 8);
            platform::storeBE64(destination, v);
        }
        return KELMMXF_SUCCESS;
    // 16- and 32-byte values are copied unchanged.
    case 16:
    case 32: std::memcpy(destination, value, static_cast<size_t>(row->value_length)); return KELMMXF_SUCCESS;
    default: return KELMMXF_INVALID_DATA;
    }
}

// Writes one fixed-length item (tag, 2-byte length, value) and returns 4 plus the value length.
// For example, a 4-byte row takes 8 bytes. The cursor moves only on success.
int32_t kelmmxf_add_local_tag_inc(kelmmxf_file_t* handle, uint8_t** cursor, const kelmmxf_ul_entry* row,
                                  const void* value, uint64_t free, int use_primer) {
    static const char* const kName = "kelmmxf_add_local_tag_inc";
    if (handle == nullptr || cursor == nullptr || *cursor == nullptr || row == nullptr || value == nullptr)
        return nullArgument(kName);
    // Rows with value_length 0 or less are variable-length items. They must be laid through
    // kelmmxf_add_local_tag_header instead.
    if (row->value_length <= 0) {
        kelmmxf_log(0, "%s: can not handle length %ld", kName, static_cast<long>(row->value_length));
        return KELMMXF_INVALID_DATA;
    }
    const uint64_t total = 4 + static_cast<uint64_t>(row->value_length);
    if (total > free) {
        kelmmxf_log(0, "%s: total length %lu > available length %lu", kName, static_cast<unsigned long>(total),
                    static_cast<unsigned long>(free));
        return KELMMXF_NO_SPACE;
    }
    const uint8_t* tag = nullptr;
    // tag points at two bytes supplied by kelmmxf_get_local_tag. use_primer is passed on
    // unchanged.
    const int32_t rc = kelmmxf_get_local_tag(handle, &tag, row, use_primer);
    if (rc != KELMMXF_SUCCESS) return rc;
    uint8_t* out = *cursor;
    // The value is written first. If that fails, the tag and length are never written and the
    // cursor stays put.
    const int32_t item = kelmmxf_write_item(out + 4, row, value);
    if (item != KELMMXF_SUCCESS) return item;
    out[0] = tag[0];
    out[1] = tag[1];
    platform::storeBE16(out + 2, static_cast<uint16_t>(row->value_length));
    *cursor += total;
    return static_cast<int32_t>(total);
}

// Writes only the tag and the length of a variable item. It returns the head size plus
// value_length, so the caller can move past the value it will fill.
int32_t kelmmxf_add_local_tag_header_data(uint8_t* destination, const uint8_t* tag, int ber, uint32_t value_length,
                                          uint64_t free) {
    static const char* const kName = "kelmmxf_add_local_tag_header_data";
    if (destination == nullptr || tag == nullptr) return nullArgument(kName);
    if (tag[0] == 0 && tag[1] == 0) {
        kelmmxf_log(0, "%s: invalid tag %02x.%02x", kName, tag[0], tag[1]);
        return KELMMXF_INVALID_DATA;
    }
    // The BER form uses a 4-byte length field, so its head is 6 bytes instead of 4.
    const uint64_t size = uint64_t{value_length} + (ber ? 6 : 4);
    // The short form cannot express more than 0xFFFF, and the total must fit the int32 return
    // value.
    if (size > free || (!ber && value_length > 0xFFFF) || size > INT32_MAX) {
        kelmmxf_log(0, "%s: total length %lu > available length %lu", kName, static_cast<unsigned long>(size),
                    static_cast<unsigned long>(free));
        return KELMMXF_NO_SPACE;
    }
    destination[0] = tag[0];
    destination[1] = tag[1];
    if (ber) {
        uint8_t width = 4;
        // A width of 4 asks for a 4-byte BER field, matching the 6 bytes counted above.
        if (kelmmxf_write_ber_length(destination + 2, value_length, &width) != KELMMXF_SUCCESS)
            return KELMMXF_OUT_OF_RANGE;
    } else {
        platform::storeBE16(destination + 2, static_cast<uint16_t>(value_length));
    }
    return static_cast<int32_t>(size);
}

// Resolves the row's tag through the primer, then writes the head. A zero tag means the primer
// offers no tag for this row, and the call returns KELMMXF_NOT_AVAILABLE.
int32_t kelmmxf_add_local_tag_header(kelmmxf_file_t* handle, uint8_t* destination, const kelmmxf_ul_entry* row,
                                     int ber, uint32_t value_length, uint64_t free) {
    static const char* const kName = "kelmmxf_add_local_tag_header";
    if (handle == nullptr || destination == nullptr || row == nullptr) return nullArgument(kName);
    const uint8_t* tag = nullptr;
    const int32_t rc = kelmmxf_get_local_tag(handle, &tag, row, 1);
    if (rc != KELMMXF_SUCCESS) return rc;
    if (tag[0] == 0 && tag[1] == 0) {
        kelmmxf_log(0, "%s: no local tag for key \"%s\" found", kName, row->name);
        return KELMMXF_NOT_AVAILABLE;
    }
    return kelmmxf_add_local_tag_header_data(destination, tag, ber, value_length, free);
}

// Lays the 20-byte instance UID item: the fixed tag, a length of 16, then the UID derived from
// index.
int32_t kelmmxf_add_instuid_tag_inc(kelmmxf_file_t* handle, uint8_t** cursor, uint64_t free, int64_t index) {
    static const char* const kName = "kelmmxf_add_instuid_tag_inc";
    if (handle == nullptr || cursor == nullptr || *cursor == nullptr) return nullArgument(kName);
    if (free < 20) {
        kelmmxf_log(0, "%s: total length %lu > available length %lu", kName, 20ul, static_cast<unsigned long>(free));
        return KELMMXF_NO_SPACE;
    }
    uint8_t* out = *cursor;
    // The UID is written first. If it fails, the cursor stays and the tag bytes are left alone.
    const int32_t rc = kelmmxf_write_uid(handle, out + 4, index);
    if (rc < 0) return rc;
    out[0] = kInstanceUidTag[0];
    out[1] = kInstanceUidTag[1];
    out[2] = 0x00;
    out[3] = 0x10;
    *cursor += 20;
    return 20;
}

// Returns the position just past the key, so several keys can be chained.
uint8_t* kelmmxf_add_ul_key(uint8_t* destination, const uint8_t* key) {
    std::memcpy(destination, key, 16);
    return destination + 16;
}

// ---------------------------------------------------------------------------------------
// UIDs and UMIDs
// ---------------------------------------------------------------------------------------
void kelmmxf_get_uuid(kelmmxf_file_t* handle, uint8_t* destination) {
    static const char* const kName = "kelmmxf_get_uuid";
    if (handle == nullptr || destination == nullptr) {
        kelmmxf_log(0, "%s: Called with 0 pointer", kName);
        return;
    }
    // Without a callback the destination keeps its previous bytes, and kelmmxf_write_uid still
    // reports success for a random UID.
    if (handle->callbacks.uuid == nullptr) {
        kelmmxf_log(0, "%s: no uuid callback set", kName);
        return;
    }
    // The callback must fill 16 bytes at destination.
    handle->callbacks.uuid(destination);
}

// Derives a 16-byte UID from a 32-byte UMID and an index below KELMMXF_UID_LIMIT. Different
// indexes yield different bytes from the same UMID.
int32_t kelmmxf_write_transformed_umid(uint8_t* destination, const uint8_t* umid32, uint64_t index) {
    static const char* const kName = "kelmmxf_write_transformed_umid";
    if (destination == nullptr || umid32 == nullptr) return nullArgument(kName);
    if (index >= KELMMXF_UID_LIMIT) {
        kelmmxf_log(0, "%s: can not handle offset %lu", kName, static_cast<unsigned long>(index));
        return KELMMXF_OUT_OF_RANGE;
    }
    // Reorders the UMID's bytes: 16..23 go to 0..7, 30..31 to 8..9, 24..27 to 10..13 and 28..29 to
    // 14..15.
    std::memcpy(destination, umid32 + 16, 8);
    std::memcpy(destination + 8, umid32 + 30, 2);
    std::memcpy(destination + 10, umid32 + 24, 4);
    std::memcpy(destination + 14, umid32 + 28, 2);
    // The high nibble of byte 6 is forced to 1, and the low nibble is kept.
    destination[6] = static_cast<uint8_t>((destination[6] & 0x0F) | 0x10);
    // index mod 64 is added into the low six bits of byte 7, and index / 64 into the low nibble of
    // byte 0; each wraps within its own field. For example, index 70 adds 6 to byte 7's low bits
    // and 1 to byte 0's low nibble.
    destination[7] = static_cast<uint8_t>((destination[7] & 0xC0) | ((destination[7] + index) & 0x3F));
    destination[0] = static_cast<uint8_t>((destination[0] & 0xF0) | ((destination[0] + index / 64) & 0x0F));
    return KELMMXF_SUCCESS;
}

// KELMMXF_UID_RANDOM takes a fresh UUID from the callback, and any other negative index is
// refused. A non-negative index is derived from the handle's UMID, so within one file the same
// index always gives the same UID.
int32_t kelmmxf_write_uid(kelmmxf_file_t* handle, uint8_t* destination, int64_t index) {
    static const char* const kName = "kelmmxf_write_uid";
    if (handle == nullptr || destination == nullptr) return nullArgument(kName);
    if (index == KELMMXF_UID_RANDOM) {
        kelmmxf_get_uuid(handle, destination);
        return KELMMXF_SUCCESS;
    }
    if (index < 0) {
        kelmmxf_log(0, "%s: can not handle offset %lu", "kelmmxf_write_transformed_umid", static_cast<unsigned long>(index));
        return KELMMXF_OUT_OF_RANGE;
    }
    return kelmmxf_write_transformed_umid(destination, handle->write.umid, static_cast<uint64_t>(index));
}

// The file package UMID is the handle's UMID with byte 16 raised by one, wrapping at 256. Both
// packages' IDs therefore come from one UMID and differ in that byte.
void kelmmxf_file_package_umid(const uint8_t* umid32, uint8_t* destination) {
    std::memcpy(destination, umid32, 32);
    destination[16] = static_cast<uint8_t>(destination[16] + 1);
}

// Number of adopted earlier generations; 0 when there is no history, an empty history or a zero
// history count.
uint32_t kelmmxf_adopted_generation_count(const kelmmxf_file_t* handle) {
    if (handle == nullptr) return 0;
    const kelmmxf_write_state& w = handle->write;
    if (w.history == nullptr || w.history_length == 0 || w.history_count == 0) return 0;
    // Only records the buffer holds count.
    const uint64_t records = w.history_length / kHistoryRecord;
    return records < w.history_count ? static_cast<uint32_t>(records) : w.history_count;
}

// The identification's UID index moves past two indexes per adopted generation: 7 with none, 11
// with 2. With a null handle it returns 1.
uint32_t kelmmxf_get_identification_uid_index(kelmmxf_file_t* handle) {
    if (handle == nullptr) {
        kelmmxf_log(0, "%s: called with zero pointer!", "kelmmxf_get_identification_uid_index");
        return 1;
    }
    return 7 + 2 * kelmmxf_adopted_generation_count(handle);
}

// Always one above the identification's index for the same handle, for example 12 with 2 adopted
// generations. With a null handle it returns 3.
uint32_t kelmmxf_get_this_generation_uid_index(kelmmxf_file_t* handle) {
    if (handle == nullptr) {
        kelmmxf_log(0, "%s: called with zero pointer!", "kelmmxf_get_this_generation_uid_index");
        return 3;
    }
    return 8 + 2 * kelmmxf_adopted_generation_count(handle);
}

// ---------------------------------------------------------------------------------------
// The generic set
// ---------------------------------------------------------------------------------------
int64_t kelmmxf_write_generic_structure(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_ul_entry* row,
                                        int64_t index, kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_generic_structure";
    if (handle == nullptr || buffer == nullptr || buffer->pointer == nullptr || row == nullptr || args == nullptr)
        return nullArgument(kName);
    if (!isWriteHandle(handle)) return notWriteHandle(kName);
    // The key and then the 4-byte length must both fit before anything is written.
    for (const auto& [check, needed] : {std::pair<int, uint64_t>{1, 16}, {2, 20}}) {
        if (buffer->free < needed) {
            kelmmxf_log(0, "%s:%d entry of len %lu does not fit, current: %lu, max: %lu", kName, check,
                        static_cast<unsigned long>(needed), 0ul, static_cast<unsigned long>(buffer->free));
            return KELMMXF_NO_SPACE;
        }
    }
    uint8_t* start = buffer->pointer;
    // Leaves four bytes after the key for the BER length, which is filled in last.
    uint8_t* cursor = kelmmxf_add_ul_key(start, row->key) + 4;
    uint64_t header = 20;
    // KELMMXF_UID_NONE skips the instance UID item, leaving a 20-byte head.
    if (index != KELMMXF_UID_NONE) {
        // Free space less the 20 bytes already taken by the key and the length placeholder.
        const int32_t rc = kelmmxf_add_instuid_tag_inc(handle, &cursor, buffer->free - 20, index);
        if (rc < 0) return rc;
        header += 20;
    }
    if (header > buffer->free) return lengthError(kName, 1, header, buffer->free);
    // The head is committed before the set writer runs, because set writers lay their items from
    // buffer->pointer.
    buffer->pointer += header;
    buffer->free -= header;
    uint64_t total = header;
    // A row with no writer yields a set made of its head alone.
    if (row->set_writer != nullptr) {
        const int32_t rc = row->set_writer(handle, buffer, args);
        if (rc < 0) return rc;
        total += static_cast<uint64_t>(rc);
    }
    uint8_t width = 4;
    // The length counts everything after the key and the length. For example, an instance UID plus
    // 60 bytes from the writer gives a total of 100 and a length of 80.
    if (kelmmxf_write_ber_length(start + 16, total - 20, &width) != KELMMXF_SUCCESS) return KELMMXF_NO_SPACE;
    return static_cast<int64_t>(total);
}

// ---------------------------------------------------------------------------------------
// Set writers
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_write_ps(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_ps";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    const kelmmxf_write_state& w = handle->write;
    Items s(handle, buffer, kName);
    s.bytes(KELMMXF_UL_LAST_MODIFIED_DATE, w.modification_time);
    s.u16(KELMMXF_UL_VERSION, 0x0103);
    // isRipPresent is 1 only while finalizing.
    s.u8(KELMMXF_UL_ISRIPPRESENT, finalizing(handle) ? 1 : 0);
    const uint32_t n = kelmmxf_adopted_generation_count(handle);
    // Identifications list one UID per adopted generation, then this file's own. For example, 2
    // generations give 3 UIDs, a 56-byte value.
    if (uint8_t* out = s.array(KELMMXF_UL_BATCH_ARRAY_OF_IDENTIFICATIONS, n + 1, 16)) {
        // Each adopted record contributes its first 16 bytes.
        for (uint32_t g = 0; g < n; ++g) std::memcpy(out + 16 * g, w.history + uint64_t{g} * kHistoryRecord, 16);
        if (const int32_t rc = kelmmxf_write_uid(handle, out + 16 * n, kelmmxf_get_identification_uid_index(handle));
            rc < 0)
            s.fail(rc);
    }
    s.uid(KELMMXF_UL_CONTENT_STORAGE, KELMMXF_UID_CONTENT_STORAGE);
    s.bytes(KELMMXF_UL_OPERATIONAL_PATTERN, kOperationalPattern1a);
    const bool multiple = multipleMappings(handle);
    // At most four labels from the description are listed.
    const uint32_t labels = std::min<uint32_t>(w.container_count, 4);
    // With multiple mappings, kMultipleMappings comes first. For example, 2 containers give 3
    // labels.
    if (uint8_t* out = s.array(KELMMXF_UL_ESSENCECONTAINERS, labels + (multiple ? 1 : 0), 16)) {
        if (multiple) out = kelmmxf_add_ul_key(out, kMultipleMappings);
        for (uint32_t i = 0; i < labels; ++i) {
            const kelmmxf_ul_entry* label = w.cpd.container_labels[i];
            if (label != nullptr) {
                out = kelmmxf_add_ul_key(out, label->key);
            } else {
                // An unset label slot is written as 16 zero bytes, so the count stays right.
                std::memset(out, 0, 16);
                out += 16;
            }
        }
    }
    const bool rdd18 = w.metadata_scheme == 2;
    const bool live = (handle->state_flags & KELMMXF_STATE_MXF_LIVE) != 0;
    // Lists 0 to 2 schemes. With neither, the item is still laid with count 0, an 8-byte value.
    if (uint8_t* out = s.array(KELMMXF_UL_DM_SCHEMES, (rdd18 ? 1 : 0) + (live ? 1 : 0), 16)) {
        if (rdd18) out = kelmmxf_add_ul_key(out, kDmSchemeRdd18);
        if (live) kelmmxf_add_ul_key(out, kDmSchemeLive);
    }
    return s.finish();
}

// Lays the identification items for this generation.
int32_t kelmmxf_write_id(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_id";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    const kelmmxf_write_state& w = handle->write;
    Items s(handle, buffer, kName);
    // Uses the index one above the identification UID that the preface lists for this file.
    s.uid(KELMMXF_UL_THIS_GENERATION_UID, kelmmxf_get_this_generation_uid_index(handle));
    // Texts are clamped to KELMMXF_CREATOR_TEXT_BYTES and cut to whole two-byte units by
    // Items::text.
    s.text(KELMMXF_UL_COMPANY_NAME, w.company_name, w.company_name_length);
    s.text(KELMMXF_UL_PRODUCT_NAME, w.product_name, w.product_name_length);
    s.text(KELMMXF_UL_VERSION_STRING, w.version_string, w.version_string_length);
    s.bytes(KELMMXF_UL_PRODUCT_UID, w.product_uid);
    // Uses the same modification time the preface writes as its last modified date.
    s.bytes(KELMMXF_UL_MODIFICATION_DATE, w.modification_time);
    return s.finish();
}

// Content storage: references to the material and source packages and to the essence container
// data, each by a fixed UID index.
int32_t kelmmxf_write_cs(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_cs";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    Items s(handle, buffer, kName);
    const int64_t packages[2] = {KELMMXF_UID_MATERIAL_PACKAGE, KELMMXF_UID_SOURCE_PACKAGE};
    s.uids(KELMMXF_UL_PACKAGES, packages, 2);
    const int64_t data[1] = {KELMMXF_UID_ESSENCE_CONTAINER_DATA};
    s.uids(KELMMXF_UL_ESSENCECONTAINER_DATA, data, 1);
    return s.finish();
}

// Ties the essence to the file package, whose UMID is built by kelmmxf_file_package_umid, and
// gives the body and index SIDs.
int32_t kelmmxf_write_ecd(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_ecd";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    Items s(handle, buffer, kName);
    uint8_t package[32];
    kelmmxf_file_package_umid(handle->write.umid, package);
    s.bytes(KELMMXF_UL_LINKED_PACKAGE_UID, package);
    s.u32(KELMMXF_UL_BODYSID, handle->body_sid);
    s.u32(KELMMXF_UL_INDEXSID, handle->index_sid);
    return s.finish();
}

// Lays one index table segment. On success it moves index_start_position on by the duration
// written.
int32_t kelmmxf_write_its(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_its";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_write_state& w = handle->write;
    const kelmmxf_cp_description& cpd = w.cpd;
    // The pending entries give the duration. When none are pending and the file is finalizing, the
    // total duration is used instead.
    uint64_t duration = w.pending_entries;
    if (duration == 0 && finalizing(handle)) duration = w.duration;
    // Zero means edit units vary in size.
    const uint32_t unitBytes = cpd.sizes.cp_size;
    // Entries are written only when the flag is set and the duration is nonzero. A missing entry
    // buffer is then an error, raised before any item is laid.
    const bool wantEntries = (handle->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) != 0 && duration != 0;
    if (wantEntries && w.index_entries == nullptr) {
        kelmmxf_log(0, "%s: no index buffer present", kName);
        return KELMMXF_INVALID_DATA;
    }
    Items s(handle, buffer, kName);
    s.rational(KELMMXF_UL_INDEX_EDIT_RATE, editRateNum(handle), editRateDen(handle));
    s.u64(KELMMXF_UL_INDEX_START_POSITION, w.index_start_position);
    s.u64(KELMMXF_UL_INDEX_DURATION, duration);
    s.u32(KELMMXF_UL_EDIT_UNIT_BYTE_COUNT, unitBytes);
    s.u32(KELMMXF_UL_BODYSID, handle->body_sid);
    s.u32(KELMMXF_UL_INDEXSID, handle->index_sid);
    // Slice count is 1 for variable-size edit units and 0 for constant ones.
    s.u8(KELMMXF_UL_SLICE_COUNT, unitBytes == 0 ? 1 : 0);

    // Delta entries: system item, pictures, sound channels, data items.
    const bool system = (cpd.cp_flags & KELMMXF_CP_FLAG_NO_SYSTEM_ITEM) == 0;
    // Constant-size units with several pictures are refused. The items laid so far are never
    // committed, because finish() is not reached.
    if (unitBytes != 0 && cpd.picture_item_count > 1) {
        kelmmxf_log(0, "%s: multiple video streams handling not yet complete", kName);
        return KELMMXF_NOT_IMPLEMENTED;
    }
    // One delta entry per element of the edit unit. For example, a system item, 1 picture and 2
    // sound channels give 4 entries.
    const uint64_t count =
        (system ? 1u : 0u) + uint64_t{cpd.picture_item_count} + cpd.sound_channel_count + cpd.data_item_count;
    if (count > 0xFFFF) {
        kelmmxf_log(0, "%s: total length %lu > available length %lu", kName, static_cast<unsigned long>(count), 0xFFFFul);
        return KELMMXF_NO_SPACE;
    }
    // Each delta entry is 6 bytes: a position offset, a slice number and a 32-bit delta.
    if (uint8_t* out = s.array(KELMMXF_UL_DELTA_ENTRY_ARRAY, static_cast<uint32_t>(count), 6)) {
        const auto entry = [&out](int8_t pos, uint8_t slice, uint32_t delta) {
            out[0] = static_cast<uint8_t>(pos);
            out[1] = slice;
            platform::storeBE32(out + 2, delta);
            out += 6;
        };
        uint8_t slice = 0;
        // The system item, when present, starts each edit unit.
        if (system) entry(0, 0, 0);
        uint32_t soundStart = cpd.sizes.sound_offset;
        for (uint32_t i = 0; i < cpd.picture_item_count; ++i) {
            // MPEG pictures get position offset -1. Every picture's delta is header_length.
            entry(cpd.picture_type == KELMMXF_PICTURE_MPEG ? -1 : 0, slice, cpd.sizes.header_length);
            // Variable-size units put each picture in its own slice.
            if (unitBytes == 0) ++slice;
        }
        // In variable-size units, sound starts at the beginning of the slice after the pictures.
        if (unitBytes == 0) soundStart = 0;
        uint32_t delta = soundStart;
        // Each channel lies one slot after the previous one. For example, a start of 100 and a
        // slot of 4 give deltas 100, 104 and 108.
        for (uint32_t i = 0; i < cpd.sound_channel_count; ++i) {
            entry(0, slice, delta);
            delta += cpd.sizes.sound_channel_slot;
        }
        // All data items share one delta, just past the whole sound area.
        for (uint32_t i = 0; i < cpd.data_item_count; ++i) entry(0, slice, soundStart + cpd.sizes.sound_total);
    }

    if (wantEntries) {
        // Only entries the buffer holds are copied.
        const uint64_t held = std::min<uint64_t>(w.pending_entries, w.index_entry_capacity);
        const uint64_t entries = std::min<uint64_t>(duration, held);
        if (entries > 0) {
            // The 2-byte length limits the entry count. For example, 4368 entries give 65528
            // bytes, while 4369 would exceed 0xFFFF.
            if (8 + entries * 15 > 0xFFFF) {
                kelmmxf_log(0, "%s: total length %lu > available length %lu", kName,
                            static_cast<unsigned long>(8 + entries * 15), 0xFFFFul);
                return KELMMXF_NO_SPACE;
            }
            if (uint8_t* out = s.array(KELMMXF_UL_INDEX_ENTRY_ARRAY, static_cast<uint32_t>(entries), 15)) {
                for (uint64_t i = 0; i < entries; ++i, out += 15) {
                    // Source entries are 15 bytes in host order: three single bytes, an 8-byte
                    // stream offset and a 4-byte slice offset. Only the two wide fields are
                    // swapped.
                    const uint8_t* in = w.index_entries + i * 15;
                    uint64_t stream;
                    uint32_t slice;
                    std::memcpy(&stream, in + 3, 8);
                    std::memcpy(&slice, in + 11, 4);
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                    platform::storeBE64(out + 3, stream);
                    platform::storeBE32(out + 11, slice);
                }
            }
        }
    }
    const int32_t written = s.finish();
    // Moves only on success. For example, a start of 0 and a duration of 250 make the next segment
    // start at 250.
    if (written >= 0) w.index_start_position += duration;
    return written;
}

// Lays the file descriptor items shared by picture, sound and data descriptors. sample_rate holds
// the numerator, then the denominator.
int32_t kelmmxf_write_essence_descriptor_common(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer,
                                                uint32_t linked_track_id, const uint32_t* sample_rate,
                                                const uint8_t* container_label) {
    static const char* const kName = "kelmmxf_write_essence_descriptor_common";
    // A null sample_rate is refused by checkArgs, just like a null args pointer.
    if (const int32_t rc = checkArgs(kName, handle, buffer, sample_rate); rc != KELMMXF_SUCCESS) return rc;
    if (container_label == nullptr) return nullArgument(kName);
    Items s(handle, buffer, kName);
    s.u32(KELMMXF_UL_FILE_DESCRIPTOR_LINKED_TRACK_ID, linked_track_id);
    s.rational(KELMMXF_UL_FILE_DESCRIPTOR_SAMPLE_RATE, sample_rate[0], sample_rate[1]);
    s.bytes(KELMMXF_UL_FILE_DESCRIPTOR_ESSENCE_CONTAINER, container_label);
    return s.finish();
}

// Lays the common file descriptor items, then the picture items. Returns the bytes both parts
// laid, measured from the pointer on entry.
int32_t kelmmxf_write_picture_essence_descriptor_common(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer,
                                                        uint32_t linked_track_id) {
    static const char* const kName = "kelmmxf_write_picture_essence_descriptor_common";
    if (handle == nullptr || buffer == nullptr || buffer->pointer == nullptr) return nullArgument(kName);
    if (!isWriteHandle(handle)) return notWriteHandle(kName);
    const uint8_t* label = pictureContainerLabel(handle);
    // A missing first container label refuses the descriptor before anything is laid.
    if (label == nullptr) return nullArgument(kName);
    const kelmmxf_write_state& w = handle->write;
    uint8_t* const start = buffer->pointer;
    // The descriptor's sample rate is the edit rate.
    const uint32_t rate[2] = {editRateNum(handle), editRateDen(handle)};
    const int32_t common = kelmmxf_write_essence_descriptor_common(handle, buffer, linked_track_id, rate, label);
    if (common < 0) return common;
    Items s(handle, buffer, kName);
    s.u32(KELMMXF_UL_PICTURE_ESSENCE_STORED_WIDTH, w.stored_width);
    s.u32(KELMMXF_UL_PICTURE_ESSENCE_STORED_HEIGHT, w.stored_height);
    // The stored and display field 2 offsets are always 0.
    s.u32(KELMMXF_UL_PICTURE_ESSENCE_STOREDF2OFFSET, 0);
    s.u32(KELMMXF_UL_PICTURE_ESSENCE_SAMPLED_WIDTH, w.sampled_width);
    s.u32(KELMMXF_UL_PICTURE_ESSENCE_SAMPLED_HEIGHT, w.sampled_height);
    s.u32(KELMMXF_UL_PICTURE_ESSENCE_SAMPLEDXOFFSET, w.sampled_x_offset);
    s.u32(KELMMXF_UL_PICTURE_ESSENCE_SAMPLEDYOFFSET, w.sampled_y_offset);
    s.u32(KELMMXF_UL_PICTURE_ESSENCE_DISPLAYHEIGHT, w.display_height);
    s.u32(KELMMXF_UL_PICTURE_ESSENCE_DISPLAYWIDTH, w.display_width);
    s.u32(KELMMXF_UL_PICTURE_ESSENCE_DISPLAYXOFFSET, w.display_x_offset);
    s.u32(KELMMXF_UL_PICTURE_ESSENCE_DISPLAYYOFFSET, w.display_y_offset);
    s.u32(KELMMXF_UL_PICTURE_ESSENCE_DISPLAYF2OFFSET, 0);
    s.rational(KELMMXF_UL_PICTURE_ESSENCE_ASPECT_RATIO, w.aspect_numerator, w.aspect_denominator);
    s.u32(KELMMXF_UL_PICTURE_ESSENCE_IMAGE_START_OFFSET, w.cpd.image_start_offset);
    s.u32(KELMMXF_UL_PICTURE_ESSENCE_IMAGE_END_OFFSET, w.cpd.image_end_offset);
    const int32_t rest = s.finish();
    if (rest < 0) return rest;
    // buffer->pointer has moved past both committed parts, so the difference is their sum.
    return static_cast<int32_t>(buffer->pointer - start);
}

namespace {
// The common picture part followed by the items `more` lays.
template <typename F>
int32_t pictureDescriptor(const char* name, kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer,
                          const kelmmxf_set_args* args, F more) {
    if (const int32_t rc = checkArgs(name, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    uint8_t* const start = buffer->pointer;
    const int32_t common = kelmmxf_write_picture_essence_descriptor_common(handle, buffer, args->linked_track_id);
    if (common < 0) return common;
    Items s(handle, buffer, name);
    // more may call s.fail to stop laying. finish() then returns that code, though the common part
    // is already committed.
    more(s);
    const int32_t rest = s.finish();
    if (rest < 0) return rest;
    // Counts the common part and the extra items together.
    return static_cast<int32_t>(buffer->pointer - start);
}
}  // namespace

// KELMRAW picture descriptor. The pattern is checked before the common part, so a bad pattern lays
// nothing.
int32_t kelmmxf_write_aped(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_aped";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    uint32_t letters = 0;
    if (const int32_t rc = bayerLetters(kName, handle->write.bayer_pattern, &letters); rc != KELMMXF_SUCCESS) return rc;
    return pictureDescriptor(kName, handle, buffer, args, [&](Items& s) {
        const kelmmxf_write_state& w = s.handle()->write;
        const uint8_t* coding = pictureCodingLabel(s.handle());
        // Without a coding label, the set fails and the remaining items are skipped.
        if (coding == nullptr) return s.fail(nullArgument(kName));
        s.bytes(KELMMXF_UL_PICTURE_ESSENCE_CODING, coding);
        s.u32(KELMMXF_UL_CDCI_COMPONENT_DEPTH, w.bit_depth);
        s.u16(KELMMXF_UL_CDCI_PADDINGBITS, 0);
        s.u8(KELMMXF_UL_SCANNINGDIRECTION, static_cast<uint8_t>(w.scanning_direction));
        s.u32(KELMMXF_UL_KELMRAW_BAYER_PATTERN_DESCRIPTOR, letters);
    });
}

// Sub-descriptor with only the scanning direction and the pattern. It has no common descriptor
// part.
int32_t kelmmxf_write_abpesd(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_abpesd";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    uint32_t letters = 0;
    if (const int32_t rc = bayerLetters(kName, handle->write.bayer_pattern, &letters); rc != KELMMXF_SUCCESS) return rc;
    Items s(handle, buffer, kName);
    s.u8(KELMMXF_UL_SCANNINGDIRECTION, static_cast<uint8_t>(handle->write.scanning_direction));
    // The sub-descriptor's pattern item is the row the primer pack lists for this wrapping.
    s.u32(KELMMXF_UL_KELM_RAW_BAYER_PATTERN, letters);
    return s.finish();
}

// CDCI picture descriptor. Only ProRes adds signal, layout, line map, colour labels and
// subsampling; every type gets depth, coding and any sub-descriptor references.
int32_t kelmmxf_write_cped(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_cped";
    return pictureDescriptor(kName, handle, buffer, args, [&](Items& s) {
        kelmmxf_file_t* h = s.handle();
        const kelmmxf_write_state& w = h->write;
        const bool prores = w.cpd.picture_type == KELMMXF_PICTURE_PRORES;
        if (prores) {
            s.u8(KELMMXF_UL_PICTURE_ESSENCE_SIGNAL_STANDARD, 0);
            s.u8(KELMMXF_UL_PICTURE_ESSENCE_FRAME_LAYOUT, w.frame_layout != 0 ? 1 : 0);
            if (uint8_t* out = s.array(KELMMXF_UL_PICTURE_ESSENCE_VIDEO_LINE_MAP, 2, 4)) {
                // The first line-map value depends only on whether the display is exactly 1920 by
                // 1080.
                const bool hd = w.display_width == 1920 && w.display_height == 1080;
                platform::storeBE32(out, hd ? 42 : 1);
                platform::storeBE32(out + 4, 0);
            }
            // Any missing colour label fails the set before the three labels are laid.
            if (w.transfer_characteristic == nullptr || w.color_primaries == nullptr || w.coding_equations == nullptr)
                return s.fail(nullArgument(kName));
            s.bytes(KELMMXF_UL_PICTURE_ESSENCE_TRANSFER_CHARACTERISTIC, w.transfer_characteristic);
            s.bytes(KELMMXF_UL_PICTURE_ESSENCE_COLOR_PRIMARIES, w.color_primaries);
            s.bytes(KELMMXF_UL_PICTURE_ESSENCE_CODING_EQUATIONS, w.coding_equations);
            s.u32(KELMMXF_UL_CDCI_HORIZONTAL_SUBSAMPLING, w.horizontal_subsampling);
            s.u32(KELMMXF_UL_CDCI_VERTICAL_SUBSAMPLING, 1);
        }
        s.u32(KELMMXF_UL_CDCI_COMPONENT_DEPTH, w.bit_depth);
        const uint8_t* coding = pictureCodingLabel(h);
        if (coding == nullptr) return s.fail(nullArgument(kName));
        s.bytes(KELMMXF_UL_PICTURE_ESSENCE_CODING, coding);
        const bool constraints = w.container_constraints_index != 0;
        const bool sub = w.picture_sub_descriptor != nullptr;
        const bool rdd18 = w.metadata_scheme == 2;
        // Up to three sub-descriptor references; the batch is omitted when there are none.
        const uint32_t count = (constraints ? 1 : 0) + (sub ? 1 : 0) + (rdd18 ? 1 : 0);
        if (count != 0) {
            int64_t indexes[3];
            uint32_t n = 0;
            // The constraints entry uses its own stored index, and the rest run consecutively from
            // reference_index. For example, constraints 40 plus a sub-descriptor and RDD 18 with
            // reference 12 give 40, 12, 13.
            if (constraints) indexes[n++] = w.container_constraints_index;
            for (uint32_t i = 0; n < count; ++i) indexes[n++] = int64_t{args->reference_index} + i;
            s.uids(KELMMXF_UL_SUB_DESCRIPTORS, indexes, count);
        }
    });
}

// MPEG picture descriptor with mostly fixed values. Only the layout, line map, coding, depth,
// horizontal subsampling, GOP size and bit rate come from the write state.
int32_t kelmmxf_write_mped(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_mped";
    return pictureDescriptor(kName, handle, buffer, args, [&](Items& s) {
        kelmmxf_file_t* h = s.handle();
        const kelmmxf_write_state& w = h->write;
        const bool fields = w.frame_layout != 0;
        s.u8(KELMMXF_UL_PICTURE_ESSENCE_SIGNAL_STANDARD, 4);
        s.u8(KELMMXF_UL_PICTURE_ESSENCE_FRAME_LAYOUT, fields ? 1 : 0);
        // Both line-map values follow frame_layout.
        if (uint8_t* out = s.array(KELMMXF_UL_PICTURE_ESSENCE_VIDEO_LINE_MAP, 2, 4)) {
            platform::storeBE32(out, fields ? 21 : 42);
            platform::storeBE32(out + 4, fields ? 584 : 0);
        }
        s.bytes(KELMMXF_UL_PICTURE_ESSENCE_TRANSFER_CHARACTERISTIC, KELMMXF_UL_SMPTE_ITU_R_BT709_TRANSFER_CHARACTERISTIC->key);
        s.u32(KELMMXF_UL_PICTURE_ESSENCE_IMAGE_ALIGNMENT_OFFSET, 0);
        s.u8(KELMMXF_UL_PICTURE_ESSENCE_FIELD_DOMINANCE, 1);
        const uint8_t* coding = pictureCodingLabel(h);
        if (coding == nullptr) return s.fail(nullArgument(kName));
        s.bytes(KELMMXF_UL_PICTURE_ESSENCE_CODING, coding);
        s.u32(KELMMXF_UL_CDCI_COMPONENT_DEPTH, w.bit_depth);
        s.u32(KELMMXF_UL_CDCI_HORIZONTAL_SUBSAMPLING, w.horizontal_subsampling);
        s.u32(KELMMXF_UL_CDCI_VERTICAL_SUBSAMPLING, 1);
        s.u8(KELMMXF_UL_CDCI_COLOR_SITING, 0);
        s.u8(KELMMXF_UL_CDCI_REVERSEDBYTEORDER, 0);
        s.u16(KELMMXF_UL_CDCI_PADDINGBITS, 0);
        s.u32(KELMMXF_UL_CDCI_BLACK_REF_LEVEL, 16);
        s.u32(KELMMXF_UL_CDCI_WHITE_REF_LEVEL, 235);
        s.u32(KELMMXF_UL_CDCI_COLOR_RANGE, 225);
        s.u8(KELMMXF_UL_SINGLE_MPEG_SEQUENCE_FLAG, 0);
        s.u8(KELMMXF_UL_CONSTANT_B_FRAME_FLAG, 0);
        s.u8(KELMMXF_UL_CODED_CONTENT_TYPE, 2);
        s.u8(KELMMXF_UL_LOW_DELAY_FLAG, 0);
        s.u8(KELMMXF_UL_CLOSED_GOP_FLAG, 1);
        s.u8(KELMMXF_UL_IDENTICAL_GOP_FLAG, 0);
        // The maximum GOP size is cut to 16 bits.
        s.u16(KELMMXF_UL_MPEG_VIDEO_MAXIMUM_GOP_SIZE, static_cast<uint16_t>(w.max_gop_size));
        s.u16(KELMMXF_UL_B_PICTURE_COUNT, 2);
        // Clamped, so rates above UINT32_MAX are written as UINT32_MAX rather than wrapping.
        s.u32(KELMMXF_UL_BIT_RATE, static_cast<uint32_t>(std::min<uint64_t>(w.average_rate, UINT32_MAX)));
        s.u8(KELMMXF_UL_PROFILE_AND_LEVEL, 0x82);
        s.u8(KELMMXF_UL_PICTURE_ESSENCE_ACTIVE_FORMAT_DESCRIPTOR, 0x44);
    });
}

// AES3 sound descriptor for a single channel. It needs the AES3 sound type, a second container
// label and a nonzero rate denominator.
int32_t kelmmxf_write_ased(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_ased";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    const kelmmxf_write_state& w = handle->write;
    const kelmmxf_ul_entry* container = w.cpd.container_labels[1];
    if (w.cpd.sound_type != KELMMXF_SOUND_AES3 || container == nullptr) {
        kelmmxf_log(0, "%s: no audio type set", kName);
        return KELMMXF_INVALID_DATA;
    }
    // Also keeps the average byte rate's division from dividing by zero.
    if (w.sound_rate_denominator == 0) {
        kelmmxf_log(0, "%s: no audio type set", kName);
        return KELMMXF_INVALID_DATA;
    }
    uint8_t* const start = buffer->pointer;
    const uint32_t rate[2] = {w.sound_rate_numerator, w.sound_rate_denominator};
    const int32_t common =
        kelmmxf_write_essence_descriptor_common(handle, buffer, args->linked_track_id, rate, container->key);
    if (common < 0) return common;
    Items s(handle, buffer, kName);
    const uint32_t bits = w.cpd.sound_bits;
    // 3 bytes per sample for 24-bit sound, 2 otherwise.
    const uint16_t blockAlign = bits == 24 ? 3 : 2;
    s.rational(KELMMXF_UL_GENERIC_SOUND_ESSENCE_AUDIO_SAMPLING_RATE, rate[0], rate[1]);
    s.u8(KELMMXF_UL_GENERIC_SOUND_ESSENCE_LOCKED_UNLOCKED, 1);
    s.u8(KELMMXF_UL_GENERIC_SOUND_ESSENCE_AUDIO_REF_LEVEL, 0);
    // Each descriptor covers exactly one channel.
    s.u32(KELMMXF_UL_GENERIC_SOUND_ESSENCE_CHANNELCOUNT, 1);
    s.u32(KELMMXF_UL_GENERIC_SOUND_ESSENCE_QUANTIZATION_BITS, bits);
    s.u16(KELMMXF_UL_SAMPLE_BLOCK_ALIGNMENT, blockAlign);
    // For example, 48000/1 with 24 bits gives 48000 × 3 = 144000.
    s.u32(KELMMXF_UL_AVERAGE_BYTES_PER_SECOND, static_cast<uint32_t>(uint64_t{rate[0]} * blockAlign / rate[1]));
    // A single one-byte element.
    if (uint8_t* out = s.array(KELMMXF_UL_CHANNEL_STATUS_MODE, 1, 1)) out[0] = 1;
    // A single 24-byte element, all zero except its first byte.
    if (uint8_t* out = s.array(KELMMXF_UL_FIXED_CHANNEL_STATUS_DATA, 1, 24)) {
        std::memset(out, 0, 24);
        out[0] = 0x85;
    }
    const int32_t rest = s.finish();
    if (rest < 0) return rest;
    return static_cast<int32_t>(buffer->pointer - start);
}

// Data essence descriptor. The container label is fixed, and the coding comes from args->label,
// which must be set.
int32_t kelmmxf_write_gded(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_gded";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    if (args->label == nullptr) return nullArgument(kName);
    uint8_t* const start = buffer->pointer;
    const uint32_t rate[2] = {editRateNum(handle), editRateDen(handle)};
    const int32_t common = kelmmxf_write_essence_descriptor_common(handle, buffer, args->linked_track_id, rate,
                                                                   KELMMXF_UL_AUX_DATA_ESSENCE_CONTAINER->key);
    if (common < 0) return common;
    Items s(handle, buffer, kName);
    s.bytes(KELMMXF_UL_GENERIC_DATA_ESSENCE_CODING, args->label->key);
    const int32_t rest = s.finish();
    if (rest < 0) return rest;
    return static_cast<int32_t>(buffer->pointer - start);
}

// Multiple descriptor: the sample rate, the container, and a reference to each sub-descriptor.
int32_t kelmmxf_write_smmed(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_smmed";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    const kelmmxf_cp_description& cpd = handle->write.cpd;
    Items s(handle, buffer, kName);
    s.rational(KELMMXF_UL_FILE_DESCRIPTOR_SAMPLE_RATE, editRateNum(handle), editRateDen(handle));
    // Without multiple mappings and without a picture label, the writer returns before finish(),
    // leaving the buffer unchanged.
    const uint8_t* container = multipleMappings(handle) ? kMultipleMappings : pictureContainerLabel(handle);
    if (container == nullptr) return nullArgument(kName);
    s.bytes(KELMMXF_UL_FILE_DESCRIPTOR_ESSENCE_CONTAINER, container);
    // One reference per data, picture and sound element, with indexes running consecutively from
    // reference_index.
    const uint64_t n = uint64_t{cpd.data_item_count} + cpd.picture_item_count + cpd.sound_channel_count;
    if (n > KELMMXF_UID_LIMIT) return tooManyUids(n);
    // Fixed array sized by the limit checked just above.
    int64_t indexes[KELMMXF_UID_LIMIT];
    for (uint32_t i = 0; i < n; ++i) indexes[i] = int64_t{args->reference_index} + i;
    s.uids(KELMMXF_UL_MULTIPLE_SUBDESCRIPTOR_UIDS, indexes, static_cast<uint32_t>(n));
    // A nonzero linked_track_id is used as the UID index of one extra sub-descriptor reference.
    if (args->linked_track_id != 0) {
        const int64_t constraints[1] = {args->linked_track_id};
        s.uids(KELMMXF_UL_SUB_DESCRIPTORS, constraints, 1);
    }
    return s.finish();
}

namespace {
// Package UID and dates. umid must point at 32 bytes.
void packageItems(Items& s, const kelmmxf_write_state& w, const uint8_t* umid) {
    s.bytes(KELMMXF_UL_PACKAGE_UID, umid);
    s.bytes(KELMMXF_UL_PACKAGE_CREATION_DATE, w.creation_time);
    s.bytes(KELMMXF_UL_PACKAGE_MODIFIED_DATE, w.modification_time);
}

}  // namespace

// Material package. Its track UIDs are derived from reference_index.
int32_t kelmmxf_write_smmp(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_smmp";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    const kelmmxf_write_state& w = handle->write;
    const kelmmxf_cp_description& cpd = w.cpd;
    Items s(handle, buffer, kName);
    packageItems(s, w, w.umid);
    // One more track than the pictures, sounds and data items together.
    const uint64_t plain = 1 + uint64_t{cpd.picture_item_count} + cpd.sound_channel_count + cpd.data_item_count;
    // Descriptive tracks exist only for scheme 2: one per adopted generation, plus one.
    const uint64_t descriptive = w.metadata_scheme == 2 ? kelmmxf_adopted_generation_count(handle) + 1ull : 0;
    const uint64_t live = (handle->state_flags & KELMMXF_STATE_MXF_LIVE) ? 1 : 0;
    const uint64_t count = plain + descriptive + live;
    if (count > KELMMXF_UID_LIMIT) return tooManyUids(count);
    int64_t indexes[KELMMXF_UID_LIMIT];
    int64_t k = args->reference_index;
    uint32_t n = 0;
    // Plain tracks are 3 indexes apart and descriptive tracks 5, with the live track last. For
    // example, reference 20 with 3 plain tracks, 1 descriptive track and live gives 20, 23, 26,
    // 29, 34.
    for (uint64_t i = 0; i < plain; ++i, k += 3) indexes[n++] = k;
    for (uint64_t i = 0; i < descriptive; ++i, k += 5) indexes[n++] = k;
    if (live) indexes[n++] = k;
    s.uids(KELMMXF_UL_PACKAGE_TRACKS, indexes, n);
    return s.finish();
}

// Source package: the file package UMID, its tracks and its descriptor.
int32_t kelmmxf_write_smspd(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_smspd";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    const kelmmxf_write_state& w = handle->write;
    const kelmmxf_cp_description& cpd = w.cpd;
    Items s(handle, buffer, kName);
    uint8_t package[32];
    kelmmxf_file_package_umid(w.umid, package);
    packageItems(s, w, package);
    const uint64_t count = 1 + uint64_t{cpd.picture_item_count} + cpd.sound_channel_count + cpd.data_item_count;
    if (count > KELMMXF_UID_LIMIT) return tooManyUids(count);
    // The source package tree writes its tracks from the index just past the descriptors,
    // which it passes as the linked track ID.
    int64_t indexes[KELMMXF_UID_LIMIT];
    // For example, a linked track ID of 30 with 3 tracks gives 30, 33 and 36.
    for (uint32_t i = 0; i < count; ++i) indexes[i] = int64_t{args->linked_track_id} + 3 * int64_t{i};
    s.uids(KELMMXF_UL_PACKAGE_TRACKS, indexes, static_cast<uint32_t>(count));
    // The descriptor is referenced by reference_index.
    s.uid(KELMMXF_UL_SOURCE_PACKAGE_DESCRIPTOR, args->reference_index);
    return s.finish();
}

// Timeline track with origin 0. Its sequence is referenced by reference_index.
int32_t kelmmxf_write_smtt(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_smtt";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    Items s(handle, buffer, kName);
    s.u32(KELMMXF_UL_GENERIC_TRACK_ID, args->track_id);
    s.u32(KELMMXF_UL_GENERIC_TRACK_NUMBER, args->track_number);
    s.rational(KELMMXF_UL_TIMELINE_EDIT_RATE, editRateNum(handle), editRateDen(handle));
    s.u64(KELMMXF_UL_TIMELINE_ORIGIN, 0);
    s.uid(KELMMXF_UL_GENERIC_TRACK_SEQUENCE, args->reference_index);
    return s.finish();
}

// Static track: like the timeline track but without an edit rate or origin.
int32_t kelmmxf_write_smst(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_smst";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    Items s(handle, buffer, kName);
    s.u32(KELMMXF_UL_GENERIC_TRACK_ID, args->track_id);
    s.u32(KELMMXF_UL_GENERIC_TRACK_NUMBER, args->track_number);
    s.uid(KELMMXF_UL_GENERIC_TRACK_SEQUENCE, args->reference_index);
    return s.finish();
}

// Sequence: a data definition, usually a duration, and one component referenced by
// reference_index.
int32_t kelmmxf_write_smgs(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_smgs";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    if (args->label == nullptr) return nullArgument(kName);
    Items s(handle, buffer, kName);
    s.bytes(KELMMXF_UL_STRUCTURAL_COMPONENT_DATA_DEFINITION, args->label->key);
    // Compares row pointers, so only that exact dictionary row drops the duration item.
    if (args->label != KELMMXF_UL_DESCRIPTIVE_METADATA_TRACK)
        s.u64(KELMMXF_UL_STRUCTURAL_COMPONENT_DURATION, componentDuration(handle));
    const int64_t component[1] = {args->reference_index};
    s.uids(KELMMXF_UL_STRUCTURAL_COMPONENTS, component, 1);
    return s.finish();
}

// Source clip starting at position 0.
int32_t kelmmxf_write_smsc(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_smsc";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    if (args->label == nullptr) return nullArgument(kName);
    Items s(handle, buffer, kName);
    s.bytes(KELMMXF_UL_STRUCTURAL_COMPONENT_DATA_DEFINITION, args->label->key);
    s.u64(KELMMXF_UL_SOURCE_CLIP_START_POSITION, 0);
    s.u64(KELMMXF_UL_STRUCTURAL_COMPONENT_DURATION, componentDuration(handle));
    uint8_t package[32] = {};
    // A source track of 0 leaves the package ID all zero. Otherwise it names the file package.
    if (args->source_track_id != 0) kelmmxf_file_package_umid(handle->write.umid, package);
    s.bytes(KELMMXF_UL_SOURCE_CLIP_SOURCEPACKAGEID, package);
    s.u32(KELMMXF_UL_SOURCE_CLIP_SOURCETRACKID, args->source_track_id);
    return s.finish();
}

// Timecode component.
int32_t kelmmxf_write_smtc(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_smtc";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    if (args->label == nullptr) return nullArgument(kName);
    const kelmmxf_write_state& w = handle->write;
    const uint32_t num = editRateNum(handle);
    const uint32_t den = editRateDen(handle);
    // A zero denominator is refused before the rounding division.
    if (den == 0) {
        kelmmxf_log(0, "%s: invalid edit rate %u/%u", kName, num, den);
        return KELMMXF_INVALID_DATA;
    }
    uint64_t start = w.start_timecode;
    // A stream that is not yet finalizing starts its timecode after the frames already written.
    if ((handle->state_flags & KELMMXF_STATE_STREAM) && !finalizing(handle)) start += w.duration;
    Items s(handle, buffer, kName);
    s.bytes(KELMMXF_UL_STRUCTURAL_COMPONENT_DATA_DEFINITION, args->label->key);
    s.u64(KELMMXF_UL_STRUCTURAL_COMPONENT_DURATION, componentDuration(handle));
    // The edit rate rounded to a whole number. For example, 30000/1001 gives (500 + 30000) / 1001
    // = 30, and 25/1 gives 25.
    s.u16(KELMMXF_UL_ROUNDED_TIMECODE_BASE, static_cast<uint16_t>((uint64_t{den} / 2 + num) / den));
    s.u64(KELMMXF_UL_START_TIMECODE, start);
    s.u8(KELMMXF_UL_DROP_FRAME_FLAG, static_cast<uint8_t>(w.drop_frame));
    return s.finish();
}

// Descriptive segment: a data definition and a framework UID from reference_index.
int32_t kelmmxf_write_smds(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_smds";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    if (args->label == nullptr) return nullArgument(kName);
    Items s(handle, buffer, kName);
    s.bytes(KELMMXF_UL_STRUCTURAL_COMPONENT_DATA_DEFINITION, args->label->key);
    s.uid(KELMMXF_UL_DESCRIPTIVE_METADATA_FRAMEWORK, args->reference_index);
    return s.finish();
}

// Batch holding a single object reference from reference_index.
int32_t kelmmxf_write_ardmf(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_ardmf";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    Items s(handle, buffer, kName);
    const int64_t object[1] = {args->reference_index};
    s.uids(KELMMXF_UL_KELM_EXTENDED_RDD18_KLV_OBJECT_REFERENCE_BATCH, object, 1);
    return s.finish();
}

// Live items. The two flags are folded to 0 or 1, while the generation index and the streaming
// mode are written as they are.
int32_t kelmmxf_write_mldm(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_mldm";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    const kelmmxf_write_state& w = handle->write;
    Items s(handle, buffer, kName);
    s.u8(KELMMXF_UL_KELM_MXF_LIVE_SEGMENT_OF_INTEREST_FLAG, w.live_segment_of_interest != 0 ? 1 : 0);
    s.u32(KELMMXF_UL_KELM_MXF_LIVE_STREAM_GENERATION_INDEX, w.live_stream_generation);
    s.u8(KELMMXF_UL_KELM_MXF_LIVE_PRIMARY_STREAM_FLAG, w.live_primary_stream != 0 ? 1 : 0);
    s.u8(KELMMXF_UL_KELM_MXF_LIVE_STREAMING_MODE, w.live_streaming_mode);
    return s.finish();
}

// Writes the identifier from args->label, then reserves a block behind it for the static or
// dynamic label.
int32_t kelmmxf_write_rdd18udam(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_rdd18udam";
    if (const int32_t rc = checkArgs(kName, handle, buffer, args); rc != KELMMXF_SUCCESS) return rc;
    if (args->label == nullptr) return nullArgument(kName);
    Items s(handle, buffer, kName);
    s.bytes(KELMMXF_UL_RDD18_UDAM_SET_IDENTIFIER, args->label->key);
    // The identifier is committed first, so the reserve is measured from the space left after it.
    int32_t written = s.finish();
    if (written < 0) return written;
    // Space behind the identifier for the maker's block, filled later.
    const kelmmxf_cp_description& cpd = handle->write.cpd;
    uint32_t reserve = 0;
    const char* message = nullptr;
    // Compares row pointers. Any other label reserves nothing and returns just the identifier's
    // bytes.
    if (args->label == KELMMXF_UL_KELM_PROPRIETARY_STATIC_METADATA_RDD18_UDAM_LABEL) {
        reserve = cpd.md_reserves[kStaticUdamType];
        message = "%s: static_rdd18udam size too large (%u + %u > %u)";
    } else if (args->label == KELMMXF_UL_KELM_PROPRIETARY_DYNAMIC_METADATA_RDD18_UDAM_LABEL) {
        reserve = cpd.md_reserves[kDynamicUdamType];
        message = "%s: dynamic_rdd18udam size too large (%u + %u > %u)";
    }
    if (message != nullptr) {
        // When the reserve does not fit, the identifier stays committed. The log compares the
        // written bytes plus the reserve against the written bytes plus the free space.
        if (reserve > buffer->free) {
            kelmmxf_log(0, message, kName, static_cast<uint32_t>(written), reserve,
                        static_cast<uint32_t>(buffer->free + static_cast<uint64_t>(written)));
            return KELMMXF_NO_SPACE;
        }
        // The reserved bytes are skipped over, not written.
        buffer->pointer += reserve;
        buffer->free -= reserve;
        written += static_cast<int32_t>(reserve);
    }
    return written;
}
