// Writing the maker's clip items and frame items, and adopting the metadata generations of
// an older clip.
#include "mxf/lib/kelmmxf_maker_write.h"

#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_read.h"
#include "mxf/lib/kelmmxf_read_internal.h"
#include "mxf/lib/kelmmxf_util.h"
#include "mxf/lib/kelmmxf_writer.h"

#include "platform/byte_order.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kTypes = KELMMXF_MD_RESERVE_COUNT;
// Size of one per-generation record at the front of an adopted history buffer: a 16-byte instance
// UID, then the little-endian offset and length of the identification set copy at bytes 16 and 20
// and of the maker set copy at 24 and 28; a zero length marks an absent copy.
constexpr uint32_t kHistoryRecord = 52;
// 42 = 16 + 4 + 22, and the 22-byte Generation UID item is why the maker set's BER length is 22
// plus its items.
constexpr uint32_t kMakerSetHead = 42;    // key, BER length and the Generation UID item
// 60 = 20 for key and length plus two 20-byte UID items (2-byte tag, 2-byte length, 16-byte UID),
// so a set's BER length is 40 plus its items.
constexpr uint32_t kTrackSetHead = 60;    // key, BER length, Instance UID and Generation UID items
// The fixed fields of a LUT item end at byte 28, where its text starts.
constexpr uint32_t kLutHead = 28;
// Video parameters: 4-byte size, two 16-bit fields, 19 words and the 16-bit text length fill bytes
// 0 to 85; the text follows.
constexpr uint32_t kVideoParamsHead = 86;
// The note text of a look file information item starts here, behind its 16-bit length at byte 74.
constexpr uint32_t kLookInfoHead = 76;
// Room for the look name, bytes 10 to 73 of the item.
constexpr uint32_t kLookNameField = 64;

// Key of a KLV fill item; kelmmxf_prev_md_block_write also compares each copied item's UL with it
// to drop old fill items.
constexpr uint8_t kFillKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02,
                                  0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
// Handed out unchanged by kelmmxf_get_umid_prefix.
constexpr uint8_t kUmidPrefix[16] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05,
                                     0x01, 0x01, 0x0D, 0x43, 0x13, 0x00, 0x00, 0x00};

using kelmmxf_detail::nullArgument;

bool isWrite(const kelmmxf_file_t* h) { return (h->state_flags & KELMMXF_STATE_WRITE_HANDLE) != 0; }

// Table slot of a type: clip types by number, track types in the first picture's row.
uint32_t slotOf(uint32_t type) { return type >= 13 ? kTypes + type : type; }

// Returns a reference, so callers both read and set the recorded length; kTypes puts the track
// types 13 to 16 past the clip slots.
uint32_t& itemLength(kelmmxf_file_t* h, uint32_t type) { return h->clip_md_length[slotOf(type)]; }

// Fixed header in front of an RDD 18 item's value.
uint32_t newerHeader(uint32_t type) {
    // Types 11 and 15 carry a 4-byte tag and length, a 4-byte header for the set identifier and
    // its 16-byte label, as kelmmxf_update_amd_header writes them.
    if (type == 11 || type == 15) return 24;
    // Types 12 and 16 are raw bytes placed behind a set, with no header of their own.
    if (type == 12 || type == 16) return 0;
    // All other types: a 2-byte local tag and a 2-byte length.
    return 4;
}

// Where the value of an older-layout item starting at `start` lies: behind its 6-byte header,
// on a multiple of 4, with room for a fill item in front when it cannot follow at once.
uint32_t olderValuePosition(uint32_t start) {
    // The 6-byte header is a 2-byte local tag plus a 4-byte BER length.
    uint32_t v = start + 6;
    // kelmmxf_update_amd_header writes a fill item over any gap above 6, and that fill needs its
    // own 6-byte header, so a usable gap is exactly 6 or at least 12.
    kelmmxf_align_size32(&v, 4, 6);
    return v;
}

// The dictionary row whose local tag an item of the type carries.
const kelmmxf_ul_entry* itemRow(uint32_t type, kelmmxf_ul_entry* scratch) {
    // Types 8, 12 and 16 have no row: the XML item's key is written by
    // kelmmxf_update_clip_md_sizes, and 12 and 16 carry no header.
    switch (type) {
    case 0: return KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF;
    case 1: return KELMMXF_UL_KELM_LOOK_VIDEO_PARAMETERS_V2;
    case 2: return KELMMXF_UL_KELM_LOOK_LUT_DESIGN_DATA;
    case 3:
    case 4:
    case 5:
    case 6:
        *scratch = *KELMMXF_UL_KELM_LOOK_3D_LUT_DATA;
        // The four LUT slots share one dictionary row and differ only in the last key byte, 0 to
        // 3.
        scratch->key[15] = static_cast<uint8_t>(type - 3);
        std::memset(scratch->mask, 0xFF, sizeof scratch->mask);
        return scratch;
    case 7: return KELMMXF_UL_KELM_LOOK_FILE_INFORMATION;
    case 9:
    case 13: return KELMMXF_UL_RDD_18_CAMERA_UNIT_METADATA_SET;
    case 10:
    case 14: return KELMMXF_UL_RDD_18_LENS_UNIT_METADATA_SET;
    case 11:
    case 15: return KELMMXF_UL_USER_DEFINED_ACQUISITION_METADATA_SET;
    default: return nullptr;
    }
}

// Scheme 0 takes the maker items 0 to 7, scheme 1 only the XML item 8, and scheme 2 the RDD 18
// types 9 to 16; any other scheme takes nothing.
bool schemeTakes(uint32_t scheme, uint32_t type) {
    if (scheme == 0) return type <= 7;
    if (scheme == 1) return type == 8;
    if (scheme == 2) return type >= 9 && type <= 16;
    return false;
}

// A KLV fill item of `gap` bytes (key, 4-byte BER length, zero value bytes).
void klvFill(uint8_t* p, uint32_t gap) {
    // `gap` counts the whole item, so it must be at least 20; for example, a 32-byte gap gives the
    // key, a BER length of 12 and 12 zero bytes.
    std::memcpy(p, kFillKey, 16);
    uint8_t width = 4;
    kelmmxf_write_ber_length(p + 16, gap - 20, &width);
    std::memset(p + 20, 0, gap - 20);
}

void storeBer4(uint8_t* p, uint32_t length) {
    // A fixed width of 4 is requested, so rewriting a length later never shifts the bytes behind
    // it.
    uint8_t width = 4;
    kelmmxf_write_ber_length(p, length, &width);
}

// Writes a Generation UID local item holding this generation's UID into the last 16 bytes the
// header call reports, and returns the item's total size or a negative error.
int32_t generationUidItem(kelmmxf_file_t* h, uint8_t* p, int ber, uint64_t free) {
    const int32_t n = kelmmxf_add_local_tag_header(h, p, KELMMXF_UL_GENERATION_UID, ber, 16, free);
    if (n < 0) return n;
    const int32_t rc = kelmmxf_write_uid(h, p + n - 16, kelmmxf_get_this_generation_uid_index(h));
    return rc < 0 ? rc : n;
}

// kelmmxf_put_clip_metadata calls this when a slot has no offset yet, then checks the offset
// again; header mode 2 is the one passed here.
int32_t writeHeaderOnce(kelmmxf_file_t* h) {
    kelmmxf_write_state& w = h->write;
    if (w.header_buffer.data == nullptr) return KELMMXF_NOT_INITIALIZED;
    kelmmxf_wbuffer wb{w.header_buffer.data, w.header_buffer_size};
    const int64_t rc = kelmmxf_write_header(h, &wb, 2);
    return rc < 0 ? static_cast<int32_t>(rc) : KELMMXF_SUCCESS;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Clip items
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_put_clip_metadata(kelmmxf_file_t* handle, uint32_t type, const void* data, uint32_t size) {
    static const char* const kName = "kelmmxf_put_clip_metadata";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    // A zero size succeeds without touching the buffer, so an item cannot be cleared this way.
    if (size == 0) return KELMMXF_SUCCESS;
    if (data == nullptr) {
        kelmmxf_log(0, "%s: size != 0 but no data given", kName);
        return KELMMXF_BAD_PARAM;
    }
    kelmmxf_write_state& w = handle->write;
    // Types above 16 skip the reserve check but then fail the scheme check, since no scheme takes
    // them.
    if (type <= 16 && size > w.cpd.md_reserves[type]) {
        kelmmxf_log(0, "%s: size %lu for type %u bigger than reserve %lu", kName, static_cast<unsigned long>(size), type,
                    static_cast<unsigned long>(w.cpd.md_reserves[type]));
        return KELMMXF_BAD_PARAM;
    }
    if (!schemeTakes(w.metadata_scheme, type)) {
        kelmmxf_log(0, "%s: type %u and scheme %u do not match", kName, type, w.metadata_scheme);
        return KELMMXF_BAD_PARAM;
    }
    const uint32_t slot = slotOf(type);
    // An offset of 0 means the slot has not been laid out yet.
    if (w.md_offset[slot] == 0) {
        // Lays the header out once; if the slot still has no offset afterwards, this file has no
        // place for the type.
        if (const int32_t rc = writeHeaderOnce(handle); rc != KELMMXF_SUCCESS) return rc;
        if (w.md_offset[slot] == 0) {
            kelmmxf_log(0, "%s: no place for type %u", kName, type);
            return KELMMXF_NOT_AVAILABLE;
        }
    }
    uint8_t* const buffer = w.header_buffer.data;
    const uint32_t start = w.md_offset[slot];
    const uint32_t oldLength = itemLength(handle, type);
    uint32_t v = 0;
    // Older layout: the value goes to the aligned position, and later blocks are shifted only when
    // its end changes; type 7 is the last maker item, so nothing follows it.
    if (type <= 7) {
        v = olderValuePosition(start);
        // End of the current value, from the stored gap and old length; for example, start 200,
        // delta 6 and old length 40 give 246.
        const uint64_t oldEnd = uint64_t{start} + w.md_delta[slot] + oldLength;
        if (uint64_t{v} + size > w.header_buffer_size) return kelmmxf_write_length_error(kName, 1, uint64_t{v} + size, w.header_buffer_size);
        // Types type + 1 onward are shifted so the next block starts right behind the new value.
        if (uint64_t{v} + size != oldEnd && type != 7) kelmmxf_move_md_block(handle, buffer, type + 1, v + size);
        w.md_delta[slot] = v - start;
    } else if (type == 8) {
        // The XML item always begins with its 16-byte key and 4-byte BER length, written by
        // kelmmxf_update_clip_md_sizes, and it is alone in scheme 1, so nothing is moved.
        w.md_delta[slot] = 0;
        v = start + 20;
        if (uint64_t{v} + size > w.header_buffer_size) return kelmmxf_write_length_error(kName, 1, uint64_t{v} + size, w.header_buffer_size);
    } else {
        // Newer layout: the value sits a fixed header size behind the start, so followers move
        // only when the size changes, and type 16 is last; after type 12 the next block lies
        // behind the 60-byte picture set head, hence the added kTrackSetHead.
        v = start + newerHeader(type);
        if (uint64_t{v} + size > w.header_buffer_size) return kelmmxf_write_length_error(kName, 1, uint64_t{v} + size, w.header_buffer_size);
        if (size != oldLength && type != 16)
            kelmmxf_move_md_block(handle, buffer, type + 1, v + size + (type == 12 ? kTrackSetHead : 0));
    }
    std::memcpy(buffer + v, data, size);
    // The length is recorded before the header and set rebuilds below, because both read it from
    // the slot.
    itemLength(handle, type) = size;
    // The XML item has no local tag header; its key and length come from the set rebuild.
    if (type != 8) kelmmxf_update_amd_header(handle, type);
    const int32_t rc = kelmmxf_update_clip_md_sizes(handle);
    return rc < 0 ? rc : KELMMXF_SUCCESS;
}

int32_t kelmmxf_put_clip_look_params(kelmmxf_file_t* handle, const kelmmxf_video_params* params) {
    static const char* const kName = "kelmmxf_put_clip_look_params";
    if (handle == nullptr || params == nullptr) return nullArgument(kName);
    // 88 = 86 fixed bytes plus 2 trailing bytes that stay zero from calloc, plus the text; for
    // example, text_length 10 needs item_size 98.
    const uint32_t expected = uint32_t{params->text_length} + 88;
    if (params->item_size != expected) {
        kelmmxf_log(0, "%s: size mismatch %lu != %lu", kName, static_cast<unsigned long>(expected),
                    static_cast<unsigned long>(params->item_size));
        return KELMMXF_INVALID_DATA;
    }
    auto* item = static_cast<uint8_t*>(std::calloc(1, expected));
    if (item == nullptr) {
        kelmmxf_log(0, "%s: buffer allocation failed", kName);
        return KELMMXF_ALLOC_FAILED;
    }
    // All fields are stored big-endian at fixed offsets, whatever the host byte order.
    platform::storeBE32(item, params->item_size);
    platform::storeBE16(item + 4, params->half0);
    platform::storeBE16(item + 6, params->half1);
    for (uint32_t i = 0; i < 19; ++i) platform::storeBE32(item + 8 + 4 * i, params->words[i]);
    platform::storeBE16(item + 84, params->text_length);
    std::memcpy(item + kVideoParamsHead, params->text, params->text_length);
    const int32_t rc = kelmmxf_put_clip_metadata(handle, KELMMXF_MD_VIDEO_PARAMS, item, expected);
    std::free(item);
    return rc;
}

int32_t kelmmxf_put_clip_lut_design_data(kelmmxf_file_t* handle, const void* data, uint32_t size) {
    return kelmmxf_put_clip_metadata(handle, KELMMXF_MD_LUT_DESIGN_DATA, data, size);
}

int32_t kelmmxf_put_clip_lut(kelmmxf_file_t* handle, int32_t key, const kelmmxf_lut_chunk* lut) {
    static const char* const kName = "kelmmxf_put_clip_lut";
    if (handle == nullptr || lut == nullptr) return nullArgument(kName);
    // The 16-bit entries follow the chunk header directly, so this pointer may be unaligned;
    // kelmmxf_put_clip_lut_sep reads them bytewise.
    const auto* entries =
        reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(lut) + kelmmxf_lut_header_size(lut));
    return kelmmxf_put_clip_lut_sep(handle, key, lut, entries);
}

int32_t kelmmxf_put_clip_lut_sep(kelmmxf_file_t* handle, int32_t key, const kelmmxf_lut_chunk* head,
                                 const uint16_t* entries) {
    static const char* const kName = "kelmmxf_put_clip_lut_sep";
    if (handle == nullptr || head == nullptr || entries == nullptr) return nullArgument(kName);
    // The key picks one of the four LUT slots, KELMMXF_MD_LUT0 to KELMMXF_MD_LUT0 + 3.
    if (key < 0 || key > 3) {
        kelmmxf_log(0, "%s: called with invalid key %d", kName, key);
        return KELMMXF_BAD_PARAM;
    }
    const uint32_t h = kelmmxf_lut_header_size(head);
    const uint64_t n = head->mesh_size;
    // Three 16-bit components per mesh point, computed in 64 bits so the size cannot wrap before
    // the UINT32_MAX check; for example, mesh size 33 gives 33*33*33*6 = 215622 value bytes behind
    // the header.
    const uint64_t size = h + n * n * n * 6;
    if (size > UINT32_MAX) return KELMMXF_INVALID_DATA;
    auto* item = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(size)));
    if (item == nullptr) {
        kelmmxf_log(0, "%s: alloc for lut buffer failed", kName);
        return KELMMXF_ALLOC_FAILED;
    }
    platform::storeBE32(item + 0, head->word0);
    platform::storeBE32(item + 4, head->word1);
    platform::storeBE16(item + 8, head->half0);
    platform::storeBE16(item + 10, head->half1);
    platform::storeBE32(item + 12, head->value_scale);
    platform::storeBE32(item + 16, head->word2);
    platform::storeBE32(item + 20, head->word3);
    platform::storeBE16(item + 24, head->mesh_size);
    platform::storeBE16(item + 26, head->text_length);
    std::memcpy(item + kLutHead, head->text, head->text_length);
    // Each entry is read with memcpy, since the source need not be 2-byte aligned, and is stored
    // big-endian from offset h on.
    for (uint64_t i = 0; i < n * n * n * 3; ++i) {
        uint16_t value = 0;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(entries) + 2 * i, 2);
        platform::storeBE16(item + h + 2 * i, value);
    }
    const int32_t rc =
        kelmmxf_put_clip_metadata(handle, KELMMXF_MD_LUT0 + static_cast<uint32_t>(key), item, static_cast<uint32_t>(size));
    std::free(item);
    return rc;
}

int32_t kelmmxf_put_clip_look_file_information(kelmmxf_file_t* handle, const kelmmxf_look_file_info* info) {
    static const char* const kName = "kelmmxf_put_clip_look_file_information";
    if (handle == nullptr || info == nullptr) return nullArgument(kName);
    // The name must fit its 64-byte field and the note must fit between byte 76 and item_size; the
    // sum is formed in 64 bits so a large note length cannot wrap.
    if (info->name_length > kLookNameField || info->item_size < kLookInfoHead ||
        uint64_t{kLookInfoHead} + info->note_length > info->item_size) {
        kelmmxf_log(0, "%s: invalid record (name %u, note %u, size %lu)", kName, info->name_length, info->note_length,
                    static_cast<unsigned long>(info->item_size));
        return KELMMXF_INVALID_DATA;
    }
    auto* item = static_cast<uint8_t*>(std::calloc(1, info->item_size));
    if (item == nullptr) {
        kelmmxf_log(0, "%s: buffer allocation failed", kName);
        return KELMMXF_ALLOC_FAILED;
    }
    platform::storeBE32(item, info->item_size);
    platform::storeBE16(item + 4, info->version);
    platform::storeBE16(item + 6, info->half);
    platform::storeBE16(item + 8, info->name_length);
    std::memcpy(item + 10, info->name, info->name_length);
    platform::storeBE16(item + 74, info->note_length);
    std::memcpy(item + kLookInfoHead, info->note, info->note_length);
    const int32_t rc = kelmmxf_put_clip_metadata(handle, KELMMXF_MD_LOOK_FILE_INFO, item, info->item_size);
    std::free(item);
    return rc;
}

// Rewrites the local tag header or headers in front of a clip item's value from the slot's offset,
// gap and length; it does nothing for type 8, for types above 16, or when the handle is not a
// write handle.
void kelmmxf_update_amd_header(kelmmxf_file_t* handle, uint32_t type) {
    static const char* const kName = "kelmmxf_update_amd_header";
    if (kelmmxf_check_write_handle(kName, handle) != KELMMXF_SUCCESS) return;
    if (type > 16 || type == 8) {
        kelmmxf_log(0, "%s: invalid type %lu", kName, static_cast<unsigned long>(type));
        return;
    }
    kelmmxf_write_state& w = handle->write;
    const uint32_t slot = slotOf(type);
    const uint32_t length = itemLength(handle, type);
    // Types 12 and 16 have no header, and an absent item or a missing buffer leaves nothing to
    // rewrite.
    if (length == 0 || type == 12 || type == 16 || w.header_buffer.data == nullptr) return;
    const uint32_t start = w.md_offset[slot];
    if (start >= w.header_buffer_size) return;
    uint8_t* p = w.header_buffer.data + start;
    const uint64_t free = w.header_buffer_size - start;
    kelmmxf_ul_entry scratch{};
    const kelmmxf_ul_entry* row = itemRow(type, &scratch);
    // Older items use 4-byte BER lengths (ber 1) and may have a fill item between the slot start
    // and their header.
    if (type <= 7) {
        const uint32_t delta = w.md_delta[slot];
        // For example, delta 12 gives a fill item of 6 header bytes and an empty value, with the
        // item header at start + 6.
        if (delta > 6) {
            if (kelmmxf_add_local_tag_header(handle, p, KELMMXF_UL_KLV_FILL_ITEM, 1, delta - 12, free) < 0) return;
            std::memset(p + 6, 0, delta - 12);
        }
        // A gap below 6 leaves no room for the 6-byte header, so nothing is written.
        if (delta < 6) return;
        kelmmxf_add_local_tag_header(handle, p + delta - 6, row, 1, length, free - (delta - 6));
        return;
    }
    // The outer length counts the 4-byte identifier header, the 16-byte label and the value; for
    // example, a 30-byte value gives 50.
    if (type == 11 || type == 15) {
        if (kelmmxf_add_local_tag_header(handle, p, row, 0, length + 20, free) < 0 || free < 24) return;
        if (kelmmxf_add_local_tag_header(handle, p + 4, KELMMXF_UL_RDD18_UDAM_SET_IDENTIFIER, 0, 16, free - 4) < 0)
            return;
        std::memcpy(p + 8, KELMMXF_UL_KELM_PROPRIETARY_STATIC_METADATA_RDD18_UDAM_LABEL->key, 16);
        return;
    }
    // Other RDD 18 items get a 2-byte tag and a 2-byte length right at the slot start.
    kelmmxf_add_local_tag_header(handle, p, row, 0, length, free);
}

// Rebuilds the set heads, BER lengths and fill items of the static metadata area from the stored
// offsets and lengths, so the area always ends as exactly static_md_size bytes.
int32_t kelmmxf_update_clip_md_sizes(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_update_clip_md_sizes";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_write_state& w = handle->write;
    uint8_t* const buffer = w.header_buffer.data;
    if (buffer == nullptr) return nullArgument(kName);
    const uint64_t p = w.static_md_start;
    const uint64_t end = p + w.static_md_size;
    if (end > w.header_buffer_size) return kelmmxf_write_length_error(kName, 1, end, w.header_buffer_size);
    uint64_t cursor = p;
    // Schemes 0 and 1: an optional maker set, then an optional XML item.
    if (w.metadata_scheme != 2) {
        uint64_t items = 0;
        // Only present items count, each with its gap plus value, because they lie back to back
        // from p + 42.
        for (uint32_t t = 0; t <= 7; ++t)
            if (itemLength(handle, t) != 0) items += uint64_t{w.md_delta[t]} + itemLength(handle, t);
        // With no maker item present, no maker set is written and the cursor stays at p.
        if (items != 0) {
            if (kMakerSetHead + items > end - p) return kelmmxf_write_length_error(kName, 2, kMakerSetHead + items, end - p);
            std::memcpy(buffer + p, KELMMXF_UL_KELM_COLOR_PROCESSING_METADATA_LOCAL_SET->key, 16);
            // For example, items totalling 46 bytes give a BER length of 68 and a cursor at p +
            // 88.
            storeBer4(buffer + p + 16, static_cast<uint32_t>(22 + items));
            const int32_t rc = generationUidItem(handle, buffer + p + 20, 1, end - p - 20);
            if (rc < 0) return rc;
            cursor = p + kMakerSetHead + items;
        }
        const uint32_t xml = itemLength(handle, 8);
        // The XML item sits at its own slot offset, which may lie behind the maker set.
        if (xml != 0) {
            const uint64_t at = w.md_offset[8];
            if (at < cursor || at + 20 + xml > end) return kelmmxf_write_length_error(kName, 3, at + 20 + xml, end);
            const uint64_t gap = at - cursor;
            // A gap between the cursor and the XML item must hold a whole fill item, which takes
            // at least 20 bytes.
            if (gap != 0 && gap < 20) return kelmmxf_write_length_error(kName, 4, 20, gap);
            if (gap != 0) klvFill(buffer + cursor, static_cast<uint32_t>(gap));
            std::memcpy(buffer + at, KELMMXF_UL_XML_DOCUMENT->key, 16);
            storeBer4(buffer + at + 16, xml);
            cursor = at + 20 + xml;
        }
    } else {
        if (p > w.header_buffer_size) {
            kelmmxf_log(0, "%s@%s:%d: length error: %u > %u", "kelmmxf_shrink_wbuffer_start_int", kName, __LINE__,
                        static_cast<uint32_t>(p), w.header_buffer_size);
            return KELMMXF_NO_SPACE;
        }
        // Scheme 2: the framework set first, written into the area through a bounded write buffer.
        kelmmxf_wbuffer wb{buffer + p, end - p};
        kelmmxf_set_args args{};
        // The framework set refers to the metadata set written next through index
        // dm_framework_index + 1, the same index writeSet gives that set below.
        args.reference_index = w.dm_framework_index + 1;
        int64_t n = kelmmxf_write_generic_structure(handle, &wb, KELMMXF_UL_KELM_EXTENDED_RDD18_BASED_DESCRIPTIVE_METADATA_FRAMEWORK_SET,
                                                    w.dm_framework_index, &args);
        if (n < 0) return static_cast<int32_t>(n);
        cursor = p + static_cast<uint64_t>(n);
        // One set head with its UID items, then the items; the BER length counts both.
        const auto writeSet = [&](const kelmmxf_ul_entry* row, int64_t index, uint32_t first, uint32_t last) -> int32_t {
            uint64_t items = 0;
            for (uint32_t t = first; t <= last; ++t)
                if (itemLength(handle, t) != 0) items += newerHeader(t) + uint64_t{itemLength(handle, t)};
            if (cursor + kTrackSetHead + items > end) return kelmmxf_write_length_error(kName, 5, cursor + kTrackSetHead + items, end);
            uint8_t* s = buffer + cursor;
            std::memcpy(s, row->key, 16);
            // For example, type 9 with 100 bytes and type 11 with 30 give items = 104 + 54 = 158,
            // a BER length of 198 and a cursor advance of 218.
            storeBer4(s + 16, static_cast<uint32_t>(40 + items));
            uint8_t* c = s + 20;
            // Advances c past the Instance UID item it writes, so the Generation UID item follows
            // there.
            int32_t rc = kelmmxf_add_instuid_tag_inc(handle, &c, end - cursor - 20, index);
            if (rc < 0) return rc;
            rc = generationUidItem(handle, c, 0, end - cursor - 40);
            if (rc < 0) return rc;
            cursor += kTrackSetHead + items;
            return KELMMXF_SUCCESS;
        };
        int32_t rc = writeSet(KELMMXF_UL_KELM_EXTENDED_RDD18_BASED_METADATA_SET, w.dm_framework_index + 1, 9, 11);
        if (rc < 0) return rc;
        // Type 12 is raw data with no header, lying right behind the metadata set.
        cursor += itemLength(handle, 12);
        // At most two picture sets are written, however many pictures the package holds.
        const uint32_t pictures = std::min<uint32_t>(w.cpd.picture_item_count, 2);
        for (uint32_t i = 0; i < pictures; ++i) {
            // Items of the second picture cannot be put; its set carries only its UIDs.
            rc = writeSet(KELMMXF_UL_KELM_EXTENDED_RDD18_BASED_ESSENCE_SUBDESCRIPTOR_SET, w.rdd18_index[i],
                          i == 0 ? 13 : 1, i == 0 ? 15 : 0);
            if (rc < 0) return rc;
            // Type 16 follows only the first picture's set.
            if (i == 0) cursor += itemLength(handle, 16);
        }
    }
    if (cursor > end) return kelmmxf_write_length_error(kName, 6, cursor, end);
    // Whatever is left up to the end becomes one fill item; 1 to 19 bytes cannot hold one and are
    // an error.
    const uint64_t rest = end - cursor;
    if (rest != 0 && rest < 20) return kelmmxf_write_length_error(kName, 7, 20, rest);
    if (rest != 0) klvFill(buffer + cursor, static_cast<uint32_t>(rest));
    return KELMMXF_SUCCESS;
}

// Moves the block of `type` to new_offset and, recursively, every later block of the same scheme
// behind it; in scheme 0 or 1 only types 0 to 7 move, so the XML item never does.
void kelmmxf_move_md_block(kelmmxf_file_t* handle, uint8_t* buffer, uint32_t type, uint32_t new_offset) {
    static const char* const kName = "kelmmxf_move_md_block";
    if (handle == nullptr || buffer == nullptr) {
        nullArgument(kName);
        return;
    }
    if (!isWrite(handle)) {
        kelmmxf_log(0, "%s: file is no write file", kName);
        return;
    }
    kelmmxf_write_state& w = handle->write;
    const bool newer = w.metadata_scheme == 2;
    // Scheme 2 moves only types 9 to 16, the other schemes only types 0 to 7.
    if (newer ? (type < 9 || type > 16) : type > 7) return;
    const uint32_t slot = slotOf(type);
    const uint32_t o = w.md_offset[slot];
    if (o == new_offset) return;
    const uint32_t size = itemLength(handle, type);
    // Current value position: behind the fixed header in the newer layout, or behind the stored
    // gap in the older one.
    const uint32_t oldValue = newer ? o + (size != 0 ? newerHeader(type) : 0) : o + w.md_delta[slot];
    // An absent block takes no room: its value, and the next block, start where it starts.
    uint32_t newValue = new_offset;
    if (size != 0) newValue = newer ? new_offset + newerHeader(type) : olderValuePosition(new_offset);
    // If either range would run past the buffer, nothing moves and no offset changes.
    if (uint64_t{newValue} + size > w.header_buffer_size || uint64_t{oldValue} + size > w.header_buffer_size) return;
    // Where the next block must start; after type 12, the 60-byte picture set head comes first.
    const uint32_t next = newValue + size + (type == 12 ? kTrackSetHead : 0);
    const uint32_t last = newer ? 16 : 7;
    // Moving later, the following blocks move first so this value does not overwrite them; moving
    // earlier, this value moves first into room the previous block gave up, then its followers.
    if (new_offset > o) {
        if (type < last) kelmmxf_move_md_block(handle, buffer, type + 1, next);
        std::memmove(buffer + newValue, buffer + oldValue, size);
    } else {
        std::memmove(buffer + newValue, buffer + oldValue, size);
        if (type < last) kelmmxf_move_md_block(handle, buffer, type + 1, next);
    }
    // Offset and gap are stored before the header is rewritten, because kelmmxf_update_amd_header
    // reads both.
    w.md_offset[slot] = new_offset;
    w.md_delta[slot] = newer ? 0 : newValue - new_offset;
    kelmmxf_update_amd_header(handle, type);
}

// ---------------------------------------------------------------------------------------
// Frame items
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_put_frame_metadata_cp(const kelmmxf_cp_description* cpd, kelmmxf_cp_template* record, uint32_t type,
                                      const void* data, uint32_t size) {
    static const char* const kName = "kelmmxf_put_frame_metadata_cp";
    // Unlike the clip path, a null data pointer is rejected even when size is zero.
    if (cpd == nullptr || record == nullptr || data == nullptr) return nullArgument(kName);
    if (size == 0) return KELMMXF_SUCCESS;
    if (type < 17 || type > 22) {
        kelmmxf_log(0, "%s: called with invalid data type %lu", kName, static_cast<unsigned long>(type));
        return KELMMXF_BAD_PARAM;
    }
    // Types share three positions in pairs: 17 and 22 use offset_md[0], 18 and 21 use
    // offset_md[1], and 19 and 20 use offset_md[2].
    const uint32_t position = cpd->offset_md[(type == 17 || type == 22) ? 0 : (type == 18 || type == 21) ? 1 : 2];
    // A frame item must fill its reserve exactly; shorter data is rejected rather than padded.
    if (size != cpd->md_reserves[type]) {
        kelmmxf_log(0, "%s: called with invalid size %lu (should be %lu), type %lu", kName,
                    static_cast<unsigned long>(size), static_cast<unsigned long>(cpd->md_reserves[type]),
                    static_cast<unsigned long>(type));
        return KELMMXF_INVALID_DATA;
    }
    // With data in the package the item goes into the data part, otherwise into the record's
    // header bytes; a position of 0 counts as not laid out.
    const bool inData = cpd->data_in_package == 1;
    uint8_t* target = inData ? record->data_part : record->data;
    const uint64_t length = inData ? record->data_part_length : record->header_length;
    if (target == nullptr || position == 0 || uint64_t{position} + size > length) {
        kelmmxf_log(0, "%s: invalid data, %lu > %lu", kName, static_cast<unsigned long>(uint64_t{position} + size),
                    static_cast<unsigned long>(length));
        return KELMMXF_INVALID_DATA;
    }
    std::memcpy(target + position, data, size);
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_put_frame_metadata(kelmmxf_file_t* handle, uint32_t type, const void* data, uint32_t size) {
    static const char* const kName = "kelmmxf_put_frame_metadata";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    if (handle->cp_template == nullptr) return nullArgument(kName);
    return kelmmxf_put_frame_metadata_cp(&handle->write.cpd, handle->cp_template, type, data, size);
}

int32_t kelmmxfb_put_frame_metadata(kelmmxf_builder* builder, uint32_t type, const void* data, uint32_t size) {
    static const char* const kName = "kelmmxfb_put_frame_metadata";
    if (builder == nullptr) return nullArgument(kName);
    // The template is created on first use, and again whenever the template flag is clear.
    if (builder->cp_template == nullptr || !(builder->config_flags & KELMMXF_CFG_TEMPLATE)) {
        const int32_t rc = kelmmxfb_create_cp_template(builder);
        if (rc != KELMMXF_SUCCESS) return rc;
    }
    return kelmmxf_put_frame_metadata_cp(&builder->cpd, builder->cp_template, type, data, size);
}

// ---------------------------------------------------------------------------------------
// Adopted generations
// ---------------------------------------------------------------------------------------
namespace {

// Frees any adopted history and zeroes its counts, leaving the builder as if nothing had been
// adopted.
void dropHistory(kelmmxf_builder* b) {
    std::free(b->history);
    b->history = nullptr;
    b->history_length = 0;
    b->history_count = 0;
    b->history_primer_length = 0;
    b->history_primer_flag = 0;
}

// Looks up generation g's UID and its identification set; an empty set counts as invalid data.
int32_t identificationOf(kelmmxf_file_t* old, uint32_t g, const uint8_t** generation, kelmmxf_data_range* id,
                         const char* name) {
    const int32_t rc = kelmmxf_find_generation_uid_by_index(old, generation, id, static_cast<int32_t>(g));
    if (rc < 0) return rc;
    if (id->start == nullptr || id->length == 0) {
        kelmmxf_log(0, "%s: identification set [%lu] has zero length!", name, static_cast<unsigned long>(g));
        return KELMMXF_INVALID_DATA;
    }
    return KELMMXF_SUCCESS;
}

// Finds the maker set of a generation within the header metadata read from the old clip; returns
// false with the reason in *code when the set is missing or its value lies outside that range.
bool makerSetOf(kelmmxf_file_t* old, const uint8_t* generation, kelmmxf_data_range* value, int32_t* code) {
    uint8_t ber = 0;
    *code = kelmmxf_find_section_of_generation_with_len(old, value, &ber, &old->header_md_range,
                                                        KELMMXF_UL_KELM_COLOR_PROCESSING_METADATA_LOCAL_SET, generation);
    if (*code != KELMMXF_SUCCESS) return false;
    // The value must lie in the header metadata read.
    const uint8_t* begin = old->header_md_range.start;
    // Written as offset <= range length - value length, after checking value length <= range
    // length, so no sum can wrap.
    if (value->start < begin || value->length > old->header_md_range.length ||
        static_cast<uint64_t>(value->start - begin) > old->header_md_range.length - value->length) {
        *code = KELMMXF_INVALID_DATA;
        return false;
    }
    return true;
}

}  // namespace

int32_t kelmmxfb_adopt_metadata_history(kelmmxf_builder* builder, kelmmxf_file_t* old_clip) {
    static const char* const kName = "kelmmxfb_adopt_metadata_history";
    if (builder == nullptr || old_clip == nullptr) return nullArgument(kName);
    if (kelmmxf_is_static() || builder->static_slot != 0) {
        kelmmxf_log(0, "%s metadata history copy not possible in static-alloc mode", kName);
        return KELMMXF_NOT_AVAILABLE;
    }
    // Earlier history is dropped first, so any failure below leaves the builder with none.
    dropHistory(builder);
    uint32_t n = 0;
    int32_t rc = kelmmxf_get_number_of_identifications(old_clip, &n);
    if (rc < 0) return rc;
    if (n == 0) return KELMMXF_SUCCESS;
    uint64_t primer = 0;
    if (old_clip->primer_pack != nullptr) {
        // Primer pack: big-endian element count and element length, then the elements of 18 bytes
        // each (2-byte tag, 16-byte UL); for example, 40 elements give 8 + 720 = 728 bytes.
        if (old_clip->primer_pack_length < 8) return KELMMXF_INVALID_DATA;
        const uint32_t count = platform::loadBE32(old_clip->primer_pack);
        const uint32_t element = platform::loadBE32(old_clip->primer_pack + 4);
        if (element != 18) {
            kelmmxf_log(0, "%s detected wrong primer pack element length %lu", kName, static_cast<unsigned long>(element));
            return KELMMXF_INVALID_DATA;
        }
        primer = 8 + uint64_t{count} * 18;
        if (primer > old_clip->primer_pack_length) return KELMMXF_INVALID_DATA;
    }
    // The first pass sizes the buffer with 20 spare bytes per set, while the second copies only
    // the set values, so history_length ends below the allocation.
    uint64_t size = uint64_t{n} * kHistoryRecord + primer;
    for (uint32_t g = 0; g < n; ++g) {
        const uint8_t* generation = nullptr;
        kelmmxf_data_range id{};
        if ((rc = identificationOf(old_clip, g, &generation, &id, kName)) < 0) return rc;
        size += id.length + 20;
        kelmmxf_data_range maker{};
        if (makerSetOf(old_clip, generation, &maker, &rc)) size += maker.length + 20;
    }
    auto* buffer = size <= UINT32_MAX ? static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(size))) : nullptr;
    if (buffer == nullptr) {
        kelmmxf_log(0, "%s: allocation of %llu bytes for adopted metadata failed!", kName,
                    static_cast<unsigned long long>(size));
        return KELMMXF_ALLOC_FAILED;
    }
    // Layout: the n records first, then the primer copy, then per generation its identification
    // set followed by its maker set.
    uint64_t at = uint64_t{n} * kHistoryRecord;
    if (primer != 0) std::memcpy(buffer + at, old_clip->primer_pack, primer);
    at += primer;
    const auto fail = [&](int32_t code) {
        std::free(buffer);
        return code;
    };
    // The second pass repeats the lookups of the first and checks each copy against the space the
    // first pass counted.
    for (uint32_t g = 0; g < n; ++g) {
        const uint8_t* generation = nullptr;
        kelmmxf_data_range id{};
        if ((rc = identificationOf(old_clip, g, &generation, &id, kName)) < 0) return fail(rc);
        kelmmxf_data_range uid{};
        uint8_t width = 2;
        // The instance UID is read with a 2-byte local length width and must be at least 16 bytes;
        // it becomes the record's first 16 bytes.
        rc = kelmmxf_find_local_tag_via_key(old_clip, &uid, &id, KELMMXF_UL_INSTANCE_UID, &width, 1);
        if (rc == KELMMXF_NOT_FOUND || (rc == KELMMXF_SUCCESS && uid.length < 16)) {
            kelmmxf_log(0, "%s: no or invalid instance uid in identification set", kName);
            return fail(KELMMXF_INVALID_DATA);
        }
        if (rc != KELMMXF_SUCCESS) return fail(rc);
        if (at + id.length > size) return fail(KELMMXF_INVALID_DATA);
        uint8_t* record = buffer + uint64_t{g} * kHistoryRecord;
        std::memcpy(record, uid.start, 16);
        // Offsets count from the start of the history buffer and are stored little-endian.
        platform::storeLE32(record + 16, static_cast<uint32_t>(at));
        platform::storeLE32(record + 20, static_cast<uint32_t>(id.length));
        std::memcpy(buffer + at, id.start, id.length);
        at += id.length;
        kelmmxf_data_range maker{};
        // A generation without a maker set keeps zeros at bytes 24 to 31 from calloc, and later
        // steps skip it by that zero length.
        if (makerSetOf(old_clip, generation, &maker, &rc)) {
            if (at + maker.length > size) return fail(KELMMXF_INVALID_DATA);
            kelmmxf_log(4, "%s: found metadata generation[%lu] of length %lu", kName, static_cast<unsigned long>(g),
                        static_cast<unsigned long>(maker.length));
            platform::storeLE32(record + 24, static_cast<uint32_t>(at));
            platform::storeLE32(record + 28, static_cast<uint32_t>(maker.length));
            std::memcpy(buffer + at, maker.start, maker.length);
            at += maker.length;
        } else {
            kelmmxf_log(4, "%s: no metadata block found for generation[%lu] (res %ld)", kName,
                        static_cast<unsigned long>(g), static_cast<long>(rc));
        }
    }
    builder->history = buffer;
    builder->history_length = at;
    builder->history_count = n;
    builder->history_primer_length = static_cast<uint32_t>(primer);
    builder->history_primer_flag = primer != 0 ? 1 : 0;
    return KELMMXF_SUCCESS;
}

// Gives the handle its own copy of the builder's adopted history, so the handle does not share the
// builder's buffer.
int32_t kelmmxf_copy_adopted_history(kelmmxf_file_t* handle, const kelmmxf_builder* builder) {
    static const char* const kName = "kelmmxf_file_create_int";
    if (handle == nullptr || builder == nullptr) return nullArgument(kName);
    if (builder->history == nullptr || builder->history_length == 0 || builder->history_count == 0)
        return KELMMXF_SUCCESS;
    kelmmxf_write_state& w = handle->write;
    auto* copy = builder->history_length <= UINT32_MAX
                     ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(builder->history_length)))
                     : nullptr;
    if (copy == nullptr) {
        kelmmxf_log(0, "%s: prev metadata buffer alloc failed (needed %lu bytes)", kName,
                    static_cast<unsigned long>(builder->history_length));
        return KELMMXF_ALLOC_FAILED;
    }
    std::memcpy(copy, builder->history, builder->history_length);
    w.history = copy;
    w.history_length = builder->history_length;
    w.history_count = builder->history_count;
    w.history_primer_length = builder->history_primer_length;
    w.history_primer_flag = builder->history_primer_flag;
    // Clearing the flag makes kelmmxf_remap_inherited_metadata process this fresh copy.
    w.flags &= ~KELMMXF_WRITE_HISTORY_REMAPPED;
    return KELMMXF_SUCCESS;
}

// Hands each identification and maker set copy in the handle's history, together with the primer
// copied from the old clip, to kelmmxf_remap_local_tags; the flag set at the end makes later calls
// return at once.
int32_t kelmmxf_remap_inherited_metadata(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_remap_inherited_metadata";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_write_state& w = handle->write;
    const uint32_t n = kelmmxf_adopted_generation_count(handle);
    if (n == 0 || (w.flags & KELMMXF_WRITE_HISTORY_REMAPPED)) return KELMMXF_SUCCESS;
    const uint64_t primerAt = uint64_t{n} * kHistoryRecord;
    // The primer copy sits right behind the records and must be present.
    if (w.history_primer_flag == 0 || primerAt + w.history_primer_length > w.history_length)
        return KELMMXF_INVALID_DATA;
    const kelmmxf_data_range oldPrimer{w.history + primerAt, w.history_primer_length};
    for (uint32_t g = 0; g < n; ++g) {
        const uint8_t* record = w.history + uint64_t{g} * kHistoryRecord;
        // Identification set copies are passed with width 2 and maker set copies with width 0;
        // absent copies have length 0 and are skipped.
        const struct {
            uint32_t offset, length;
            uint8_t width;
        } copies[2] = {{platform::loadLE32(record + 16), platform::loadLE32(record + 20), 2},
                       {platform::loadLE32(record + 24), platform::loadLE32(record + 28), 0}};
        for (const auto& c : copies) {
            if (c.length == 0) continue;
            if (uint64_t{c.offset} + c.length > w.history_length) return KELMMXF_INVALID_DATA;
            const int64_t rc = kelmmxf_remap_local_tags(handle, w.history + c.offset, c.length, &oldPrimer, c.width);
            if (rc < 0) return static_cast<int32_t>(rc);
        }
    }
    // Set only after every copy has been processed without error.
    w.flags |= KELMMXF_WRITE_HISTORY_REMAPPED;
    return KELMMXF_SUCCESS;
}

// Copies the local items of one old maker set value into destination, dropping fill items and
// inserting new fill so each value lands on a multiple of 4 counted from base_offset; returns the
// bytes written.
int64_t kelmmxf_prev_md_block_write(kelmmxf_file_t* handle, uint8_t* destination, const uint8_t* source,
                                    uint32_t source_length, uint32_t base_offset, uint32_t capacity) {
    static const char* const kName = "kelmmxf_prev_md_block_write";
    if (handle == nullptr || destination == nullptr || source == nullptr) return nullArgument(kName);
    if (!isWrite(handle)) {
        kelmmxf_log(0, "%s: file is no write file", kName);
        return KELMMXF_WRONG_MODE;
    }
    if (handle->primer_pack == nullptr) return nullArgument(kName);
    const kelmmxf_data_range primer{handle->primer_pack, handle->primer_pack_length};
    const auto noFit = [] {
        kelmmxf_log(0, "%s: old generation md does not fit!", kName);
        return KELMMXF_NO_SPACE;
    };
    uint64_t at = 0;
    uint64_t written = 0;
    while (at < source_length) {
        const uint64_t remaining = source_length - at;
        const uint8_t* item = source + at;
        // Each item needs at least its 2-byte tag and the first length byte.
        if (remaining < 3) return KELMMXF_INVALID_DATA;
        uint64_t length = 0;
        uint32_t width = 1;
        // A short-form BER length is one byte; the long form 0x80 | k is followed by k big-endian
        // length bytes, with k from 1 to 8; for example, 0x82 0x01 0x00 gives length 256, width 3
        // and a 5-byte head.
        if (item[2] < 0x80) {
            length = item[2];
        } else {
            const uint32_t bytes = item[2] & 0x7F;
            if (bytes == 0 || bytes > 8 || remaining < 3 + uint64_t{bytes}) return KELMMXF_INVALID_DATA;
            for (uint32_t i = 0; i < bytes; ++i) length = (length << 8) | item[3 + i];
            width = 1 + bytes;
        }
        const uint64_t head = 2 + uint64_t{width};
        // Compared as length > remaining - head, which cannot wrap because remaining is at least
        // head here.
        if (length > remaining - head) {
            kelmmxf_log(0, "%s: item of length %llu runs past the block (%llu left)", kName,
                        static_cast<unsigned long long>(length), static_cast<unsigned long long>(remaining - head));
            return KELMMXF_INVALID_DATA;
        }
        const uint8_t* ul = nullptr;
        // Tags are looked up in this handle's own primer pack, not in the primer copied with the
        // history.
        const int32_t rc = kelmmxf_find_tag_in_primerpack(&ul, item, &primer);
        if (rc != KELMMXF_SUCCESS) {
            kelmmxf_log(0, "%s: Local tag for old metadata is missing in primer pack. This is an internal error.",
                        kName);
            return rc;
        }
        // The source position advances before the fill check, so a dropped fill item is still
        // consumed.
        at += head + length;
        if (std::memcmp(ul, kFillKey, 16) == 0) continue;
        // The value starts on a multiple of 4 from the base; a fill item in front makes it so.
        const uint64_t valueAt = uint64_t{base_offset} + written + head;
        uint64_t fill = 0;
        if (valueAt % 4 != 0) {
            uint64_t aligned = valueAt;
            // The fill value length below is fill - 6, so any inserted fill must be at least 6
            // bytes.
            kelmmxf_align_size64(&aligned, 4, static_cast<uint32_t>(std::max<uint64_t>(6, head)));
            fill = aligned - valueAt;
        }
        // The capacity check covers the fill, the head and the value together.
        if (written + fill + head + length > capacity) return noFit();
        if (fill != 0) {
            if (kelmmxf_add_local_tag_header(handle, destination + written, KELMMXF_UL_KLV_FILL_ITEM, 1,
                                             static_cast<uint32_t>(fill - 6), capacity - written) < 0)
                return noFit();
            std::memset(destination + written + 6, 0, fill - 6);
            written += fill;
        }
        // The item is copied as is, keeping its tag and original length width.
        std::memcpy(destination + written, item, head + length);
        written += head + length;
    }
    return static_cast<int64_t>(written);
}

// Writes one maker set per adopted generation that has a maker set copy (key, 4-byte BER length,
// copied items), advances the buffer and returns the total bytes written.
int64_t kelmmxf_write_old_generation_static_md(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, uint32_t position) {
    static const char* const kName = "kelmmxf_write_old_generation_static_md";
    if (const int32_t rc = kelmmxf_check_write_handle(kName, handle); rc != KELMMXF_SUCCESS) return rc;
    if (buffer == nullptr || buffer->pointer == nullptr) return nullArgument(kName);
    kelmmxf_write_state& w = handle->write;
    const uint32_t n = kelmmxf_adopted_generation_count(handle);
    uint64_t total = 0;
    for (uint32_t g = 0; g < n; ++g) {
        const uint8_t* record = w.history + uint64_t{g} * kHistoryRecord;
        const uint32_t offset = platform::loadLE32(record + 24);
        const uint32_t length = platform::loadLE32(record + 28);
        if (length == 0) continue;
        if (uint64_t{offset} + length > w.history_length) return KELMMXF_INVALID_DATA;
        // The key and BER length need 20 bytes before any item is copied.
        if (buffer->free < 20) {
            kelmmxf_log(0, "%s: old generation md does not fit!", kName);
            return KELMMXF_NO_SPACE;
        }
        uint8_t* p = buffer->pointer;
        std::memcpy(p, KELMMXF_UL_KELM_COLOR_PROCESSING_METADATA_LOCAL_SET->key, 16);
        // Capped so it fits the 32-bit capacity parameter of kelmmxf_prev_md_block_write.
        const uint64_t capacity = std::min<uint64_t>(buffer->free - 20, UINT32_MAX);
        // The base offset is position plus the bytes written so far plus this set's 20-byte head,
        // so alignment is counted on the same scale as position.
        const int64_t copied = kelmmxf_prev_md_block_write(handle, p + 20, w.history + offset, length,
                                                           static_cast<uint32_t>(position + total + 20),
                                                           static_cast<uint32_t>(capacity));
        if (copied < 0) {
            kelmmxf_log(0, "%s: copying old generation md failed (%ld)", kName, static_cast<long>(copied));
            // Any copy failure is reported as lack of space.
            return KELMMXF_NO_SPACE;
        }
        // The length is written only after the copy, once the size including the inserted fill is
        // known.
        storeBer4(p + 16, static_cast<uint32_t>(copied));
        buffer->pointer += 20 + copied;
        buffer->free -= 20 + static_cast<uint64_t>(copied);
        total += 20 + static_cast<uint64_t>(copied);
    }
    return static_cast<int64_t>(total);
}

// Copies the fixed 16-byte prefix into buffer16, which must hold 16 bytes.
int32_t kelmmxf_get_umid_prefix(uint8_t* buffer16) {
    if (buffer16 == nullptr) return nullArgument("kelmmxf_get_umid_prefix");
    std::memcpy(buffer16, kUmidPrefix, 16);
    return KELMMXF_SUCCESS;
}
