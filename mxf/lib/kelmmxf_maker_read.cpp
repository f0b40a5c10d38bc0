// Reading the maker's clip items into host-order records, and their getters.
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_maker.h"
#include "mxf/lib/kelmmxf_read.h"
#include "mxf/lib/kelmmxf_read_internal.h"

#include <cstddef>
#include <cstdlib>
#include <sys/types.h>
#include <cstring>

using namespace kelmmxf_detail;

namespace {

// Offset of a LUT item's text: its head is 28 bytes, and the mesh size and text length are its
// last two 16-bit fields, at 24 and 26.
constexpr uint32_t kLutHead = 28;
// The video parameters item's text starts at offset 86, right after its text length at 84.
constexpr uint32_t kVideoParamsHead = 86;
// The look file information item's note starts at offset 76, right after its note length at 74.
constexpr uint32_t kLookInfoHead = 76;

// A clip header counts as read only when both the record pointer and its table length are set. In
// static mode dropOlderLayoutRecords keeps the pointer but zeroes the length, so the length is
// what marks a fresh read as needed.
bool hasClipHeader(const kelmmxf_file_t* h) {
    return h->item_header != nullptr && h->clip_md_length[KELMMXF_MD_CLIP_HEADER] != 0;
}

// Stores the value in host byte order through memcpy, so record offsets with any alignment can be
// written.
void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Logs at level 0 and answers KELMMXF_BAD_PARAM, for null or empty arguments.
int32_t calledWrong(const char* name) {
    kelmmxf_log(0, "%s called wrong", name);
    return KELMMXF_BAD_PARAM;
}

// The common refusals of the item readers.
int32_t itemReaderArguments(const kelmmxf_file_t* h, const kelmmxf_data_range* set, const char* name) {
    // A set with a null start or zero length is refused before any search, as is a handle opened
    // for writing.
    if (h == nullptr || h->header_md.data == nullptr || set == nullptr || set->start == nullptr || set->length == 0)
        return calledWrong(name);
    if (isWriteHandle(h)) return noReadFile(name);
    return KELMMXF_SUCCESS;
}

// The item of the entry's key in the maker set (BER lengths through the primer pack).
int32_t findMakerItem(kelmmxf_file_t* h, const kelmmxf_data_range* set, const kelmmxf_ul_entry* entry,
                      kelmmxf_data_range* value) {
    // Width 0 asks for BER item lengths, and use_primer 1 maps the key to its tag through the
    // handle's primer pack when there is one.
    uint8_t width = 0;
    return kelmmxf_find_local_tag_via_key(h, value, set, entry, &width, 1);
}

void setTable(kelmmxf_file_t* h, uint32_t index, const kelmmxf_data_range* set, uint32_t position,
              const kelmmxf_data_range& value) {
    // set_position is where the set's value lies in the header metadata buffer, so adding the
    // item's offset inside the set gives the item's offset in that buffer. For example, a set
    // value at 1000 with the item's value 40 bytes into it gives 1040.
    h->clip_md_offset[index] = position + static_cast<uint32_t>(value.start - set->start);
    h->clip_md_length[index] = static_cast<uint32_t>(value.length);
}

// A record buffer of `size` bytes for a maker item type: the slot's reserve in static mode,
// else a heap block that replaces the record held so far.
int32_t recordBuffer(kelmmxf_file_t* h, uint8_t** record, uint32_t type, uint64_t size, const char* name,
                     const char* reserveMessage, const char* allocMessage) {
    // In static mode the record is the slot's fixed reserve for the type. Nothing is allocated or
    // freed, and a size above the reserve, or a missing reserve, fails with KELMMXF_ALLOC_FAILED.
    if (h->static_slot != 0) {
        const uint32_t reserve = kelmmxf_static_item_size(type);
        if (size > reserve || *record == nullptr) {
            kelmmxf_log(0, reserveMessage, name, static_cast<unsigned long>(size), static_cast<unsigned long>(reserve));
            return KELMMXF_ALLOC_FAILED;
        }
        return KELMMXF_SUCCESS;
    }
    // Sizes above 32 bits are refused without allocating. calloc zeroes the block, so bytes past
    // the copied item (when the size is raised to a struct size) read as 0.
    void* block = size <= UINT32_MAX ? std::calloc(1, static_cast<size_t>(size)) : nullptr;
    if (block == nullptr) {
        kelmmxf_log(0, allocMessage, name);
        return KELMMXF_ALLOC_FAILED;
    }
    // The old record is freed only after the new block exists, so a failed allocation leaves the
    // previous record and its pointer intact.
    std::free(*record);
    *record = static_cast<uint8_t*>(block);
    return KELMMXF_SUCCESS;
}

// Forgets every older-layout record (before a new read of the older layout).
void dropOlderLayoutRecords(kelmmxf_file_t* h) {
    // Static reserves belong to the slot and are never freed. Heap records are freed and nulled,
    // and in both modes every size and table entry of types 0 to 7 is zeroed.
    const bool heap = h->static_slot == 0;
    auto drop = [&](uint8_t** record) {
        if (heap) {
            std::free(*record);
            *record = nullptr;
        }
    };
    drop(&h->item_header);
    for (uint32_t k = 0; k < KELMMXF_LUT_COUNT; ++k) {
        drop(&h->item_luts[k]);
        h->item_lut_sizes[k] = 0;
    }
    drop(&h->item_video_params);
    h->item_video_params_size = 0;
    drop(&h->item_lut_design_data);
    h->item_lut_design_data_size = 0;
    drop(&h->item_look_file_info);
    h->item_look_file_info_size = 0;
    // Types 0 to 7 are the older layout's table entries. Newer-layout types (9 and up) are left
    // alone.
    for (uint32_t t = KELMMXF_MD_CLIP_HEADER; t <= KELMMXF_MD_LOOK_FILE_INFO; ++t) {
        h->clip_md_offset[t] = 0;
        h->clip_md_length[t] = 0;
    }
}

// Lazy read of the older layout for the getters of its records.
int32_t ensureOlderLayout(kelmmxf_file_t* h) {
    // The older layout is read again only while no clip header is held. Any nonzero result of that
    // read is passed back, even when some records were read.
    if (hasClipHeader(h)) return KELMMXF_SUCCESS;
    return kelmmxf_read_kelm_metadata(h);
}

int32_t getterArguments(kelmmxf_file_t* h, const void* out, const char* name) {
    if (h == nullptr || out == nullptr) return nullArgument(name);
    if (isWriteHandle(h)) return noReadFile(name);
    return KELMMXF_SUCCESS;
}

// The arguments of a getter of the older layout's records, and that layout read.
int32_t olderLayoutGetter(kelmmxf_file_t* h, const void* out, const char* name) {
    // Argument checks come first, so a null output or a write handle never triggers a read of the
    // header metadata.
    const int32_t rc = getterArguments(h, out, name);
    return rc == KELMMXF_SUCCESS ? ensureOlderLayout(h) : rc;
}

// A record the clip does not carry: said at level 2.
int32_t recordMissing(const char* name, const char* what) {
    // A missing record is logged at level 2 as information and answered with
    // KELMMXF_NOT_AVAILABLE.
    kelmmxf_log(2, "%s: no %s available", name, what);
    return KELMMXF_NOT_AVAILABLE;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Item readers
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_read_kelm_4k_header(kelmmxf_file_t* file, const kelmmxf_data_range* set, uint32_t set_position) {
    static const char* const kName = "kelmmxf_read_kelm_4k_header";
    int32_t rc = itemReaderArguments(file, set, kName);
    if (rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_data_range value{};
    rc = findMakerItem(file, set, KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, &value);
    if (rc != KELMMXF_SUCCESS) return rc;
    // Items longer than the 4096-byte record are refused. Shorter ones are accepted and padded.
    if (value.length > KELMMXF_CLIP_HEADER_SIZE) {
        kelmmxf_log(0, "%s: metadata block is too big (%lu > %zd)", kName, static_cast<unsigned long>(value.length),
                    static_cast<ssize_t>(KELMMXF_CLIP_HEADER_SIZE));
        return KELMMXF_INVALID_DATA;
    }
    rc = recordBuffer(file, &file->item_header, KELMMXF_ITEM_HEADER, KELMMXF_CLIP_HEADER_SIZE, kName,
                      "%s: reserved size for KELM 4k metadata too small, %lu > %lu",
                      "%s: alloc of kelmraw header buffer failed");
    if (rc != KELMMXF_SUCCESS) return rc;
    // The clip header is copied as stored; no field is converted to host order here.
    std::memcpy(file->item_header, value.start, value.length);
    if (value.length < KELMMXF_CLIP_HEADER_SIZE) {
        kelmmxf_log(2, "%s: metadata block smaller (%lu) than expected (%zd))", kName,
                    static_cast<unsigned long>(value.length), static_cast<ssize_t>(KELMMXF_CLIP_HEADER_SIZE));
        // The tail past a short item is filled with 0xFF. For example, a 4000-byte item leaves
        // bytes 4000 to 4095 at 0xFF.
        std::memset(file->item_header + value.length, 0xFF, KELMMXF_CLIP_HEADER_SIZE - value.length);
    }
    setTable(file, KELMMXF_MD_CLIP_HEADER, set, set_position, value);
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_read_kelm_lut_data(kelmmxf_file_t* file, const kelmmxf_data_range* set, uint32_t set_position) {
    static const char* const kName = "kelmmxf_read_kelm_lut_data";
    int32_t rc = itemReaderArguments(file, set, kName);
    if (rc != KELMMXF_SUCCESS) return rc;
    int32_t result = KELMMXF_SUCCESS;
    for (uint32_t k = 0; k < KELMMXF_LUT_COUNT; ++k) {
        // Keys already held are skipped, so when generations are read newest first, an older
        // generation cannot replace a LUT a newer one gave.
        if (file->item_lut_sizes[k] != 0) continue;  // a newer generation gave this key
        kelmmxf_ul_entry entry = *KELMMXF_UL_KELM_LOOK_3D_LUT_DATA;
        // Each of the four LUT keys differs only in the last key byte. An all-ones mask makes the
        // search match that key exactly, so key k cannot find another key's item.
        entry.key[15] = static_cast<uint8_t>(k);
        std::memset(entry.mask, 0xFF, sizeof entry.mask);
        kelmmxf_data_range value{};
        rc = findMakerItem(file, set, &entry, &value);
        // An absent key is not an error. If no key is found and none fails, the function still
        // answers success.
        if (rc == KELMMXF_NOT_FOUND) continue;
        if (rc != KELMMXF_SUCCESS) return rc;
        kelmmxf_log(4, "%s: 3D LUT index %d found", kName, static_cast<int>(k));
        // Head, text, padding to H and N x N x N x 3 entries must all lie in the item.
        const uint8_t* v = value.start;
        // Mesh size and text length are read only when the 28-byte head is present. Otherwise they
        // stay 0 and the length check below refuses the item.
        const uint64_t mesh = value.length >= kLutHead ? be16(v + 24) : 0;
        const uint32_t textLength = value.length >= kLutHead ? be16(v + 26) : 0;
        // H is 28 + L rounded up to a multiple of 4, written as (L + 31) & ~3. For example, L = 40
        // gives 68, and L = 41 gives 72.
        const uint64_t entriesAt = (static_cast<uint64_t>(textLength) + 31) & ~3ull;
        // Even N = 65535 keeps 3 x N^3 x 2 inside 64 bits. For N = 33 there are 107811 entries
        // (215622 bytes), so with L = 40 the item must hold at least 215690 bytes.
        const uint64_t entries = mesh * mesh * mesh * 3;
        if (value.length < kLutHead || value.length > UINT32_MAX || entriesAt + entries * 2 > value.length) {
            kelmmxf_log(0, "%s: LUT item %d of %lu bytes does not hold its text and entries", kName, static_cast<int>(k),
                        static_cast<unsigned long>(value.length));
            // A bad item makes the whole call answer KELMMXF_INVALID_DATA, but the remaining keys
            // are still read. A later success does not clear that result.
            result = KELMMXF_INVALID_DATA;
            continue;
        }
        rc = recordBuffer(file, &file->item_luts[k], KELMMXF_ITEM_LUT0 + k, value.length, kName,
                          "%s: reserved size for 3D LUT too small, %lu > %lu", "%s: alloc for lut buffer failed");
        if (rc != KELMMXF_SUCCESS) {
            result = rc;
            continue;
        }
        uint8_t* r = file->item_luts[k];
        // The whole item is copied, then the 28-byte head fields and every entry are converted to
        // host order in place. The text and padding stay as stored.
        std::memcpy(r, v, value.length);
        put32(r + 0, be32(v + 0));
        put32(r + 4, be32(v + 4));
        put16(r + 8, be16(v + 8));
        put16(r + 10, be16(v + 10));
        put32(r + 12, be32(v + 12));
        put32(r + 16, be32(v + 16));
        put32(r + 20, be32(v + 20));
        put16(r + 24, be16(v + 24));
        put16(r + 26, be16(v + 26));
        for (uint64_t i = 0; i < entries; ++i) put16(r + entriesAt + 2 * i, be16(v + entriesAt + 2 * i));
        file->item_lut_sizes[k] = static_cast<uint32_t>(value.length);
        setTable(file, KELMMXF_MD_LUT0 + k, set, set_position, value);
    }
    return result;
}

int32_t kelmmxf_read_kelm_video_params(kelmmxf_file_t* file, const kelmmxf_data_range* set, uint32_t set_position) {
    static const char* const kName = "kelmmxf_read_kelm_video_params";
    int32_t rc = itemReaderArguments(file, set, kName);
    if (rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_data_range value{};
    rc = findMakerItem(file, set, KELMMXF_UL_KELM_LOOK_VIDEO_PARAMETERS_V2, &value);
    if (rc == KELMMXF_NOT_FOUND) {
        kelmmxf_log(2, "%s: no video parameters v2 found", kName);
        return KELMMXF_NOT_AVAILABLE;
    }
    if (rc != KELMMXF_SUCCESS) return rc;
    const uint8_t* v = value.start;
    if (value.length < kVideoParamsHead || value.length > UINT32_MAX ||
        kVideoParamsHead + static_cast<uint64_t>(be16(v + 84)) > value.length) {
        kelmmxf_log(0, "%s: video parameter item of %lu bytes does not hold its text", kName,
                    static_cast<unsigned long>(value.length));
        return KELMMXF_INVALID_DATA;
    }
    // The record is at least sizeof(kelmmxf_video_params), 88 bytes, so an item of 86 or 87 bytes
    // can still be read through the struct.
    const uint64_t size = value.length < sizeof(kelmmxf_video_params) ? sizeof(kelmmxf_video_params) : value.length;
    rc = recordBuffer(file, &file->item_video_params, KELMMXF_ITEM_VIDEO_PARAMS, size, kName,
                      "%s: reserved size for video parameters v2 too small, %lu > %lu",
                      "%s: alloc for video parameter buffer failed");
    if (rc != KELMMXF_SUCCESS) return rc;
    uint8_t* r = file->item_video_params;
    std::memcpy(r, v, value.length);
    put32(r, be32(v));
    put16(r + 4, be16(v + 4));
    put16(r + 6, be16(v + 6));
    // The 19 words at offsets 8 to 83 are converted, as are the three 16-bit fields around them;
    // the text from 86 on stays raw.
    for (uint32_t i = 0; i < 19; ++i) put32(r + 8 + 4 * i, be32(v + 8 + 4 * i));
    put16(r + 84, be16(v + 84));
    file->item_video_params_size = static_cast<uint32_t>(value.length);
    setTable(file, KELMMXF_MD_VIDEO_PARAMS, set, set_position, value);
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_read_kelm_lut_design_data(kelmmxf_file_t* file, const kelmmxf_data_range* set, uint32_t set_position) {
    static const char* const kName = "kelmmxf_read_kelm_lut_design_data";
    int32_t rc = itemReaderArguments(file, set, kName);
    if (rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_data_range value{};
    rc = findMakerItem(file, set, KELMMXF_UL_KELM_LOOK_LUT_DESIGN_DATA, &value);
    if (rc == KELMMXF_NOT_FOUND) {
        kelmmxf_log(2, "%s: no LUT3D design data found", kName);
        return KELMMXF_NOT_AVAILABLE;
    }
    if (rc != KELMMXF_SUCCESS) return rc;
    // An empty item is refused, and so is one above INT32_MAX, since the getter hands out the size
    // as int32_t. The design data is copied with no conversion.
    if (value.length == 0 || value.length > INT32_MAX) return KELMMXF_INVALID_DATA;
    rc = recordBuffer(file, &file->item_lut_design_data, KELMMXF_ITEM_LUT_DESIGN_DATA, value.length, kName,
                      "%s: reserved size for lut_design_data too small, %lu > %lu",
                      "%s: alloc for LUT3D design data buffer failed");
    if (rc != KELMMXF_SUCCESS) return rc;
    std::memcpy(file->item_lut_design_data, value.start, value.length);
    file->item_lut_design_data_size = static_cast<uint32_t>(value.length);
    setTable(file, KELMMXF_MD_LUT_DESIGN_DATA, set, set_position, value);
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_read_kelm_look_file_information(kelmmxf_file_t* file, const kelmmxf_data_range* set,
                                                uint32_t set_position) {
    static const char* const kName = "kelmmxf_read_kelm_look_file_information";
    int32_t rc = itemReaderArguments(file, set, kName);
    if (rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_data_range value{};
    rc = findMakerItem(file, set, KELMMXF_UL_KELM_LOOK_FILE_INFORMATION, &value);
    if (rc == KELMMXF_NOT_FOUND) {
        kelmmxf_log(2, "%s: no look file information found", kName);
        // Unlike the other readers, a missing look file information item is a success. The record
        // stays absent, and kelmmxf_read_kelm_metadata then checks the record size.
        return KELMMXF_SUCCESS;
    }
    if (rc != KELMMXF_SUCCESS) return rc;
    const uint8_t* v = value.start;
    if (value.length < kLookInfoHead || value.length > UINT32_MAX ||
        kLookInfoHead + static_cast<uint64_t>(be16(v + 74)) > value.length) {
        kelmmxf_log(0, "%s: look file information item of %lu bytes does not hold its note", kName,
                    static_cast<unsigned long>(value.length));
        return KELMMXF_INVALID_DATA;
    }
    // The record is at least sizeof(kelmmxf_look_file_info), 80 bytes, so the struct's fields can
    // be read even when the item is shorter.
    const uint64_t size = value.length < sizeof(kelmmxf_look_file_info) ? sizeof(kelmmxf_look_file_info) : value.length;
    rc = recordBuffer(file, &file->item_look_file_info, KELMMXF_ITEM_LOOK_FILE_INFO, size, kName,
                      "%s: reserved size for look file info too small, %lu > %lu",
                      "%s: alloc for look file information buffer failed");
    if (rc != KELMMXF_SUCCESS) {
        // A failed buffer leaves the size at 0, so the getters report the record as missing.
        file->item_look_file_info_size = 0;
        return rc;
    }
    uint8_t* r = file->item_look_file_info;
    std::memcpy(r, v, value.length);
    // Item size, version, the half word, the name length at 8 and the note length at 74 are
    // converted. The 64 name bytes at 10 and the note stay as stored.
    put32(r, be32(v));
    put16(r + 4, be16(v + 4));
    put16(r + 6, be16(v + 6));
    put16(r + 8, be16(v + 8));
    put16(r + 74, be16(v + 74));
    file->item_look_file_info_size = static_cast<uint32_t>(value.length);
    setTable(file, KELMMXF_MD_LOOK_FILE_INFO, set, set_position, value);
    return KELMMXF_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Layout readers
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_read_kelm_metadata(kelmmxf_file_t* file) {
    static const char* const kName = "kelmmxf_read_kelm_metadata";
    if (file == nullptr || file->header_md.data == nullptr) return nullArgument(kName);
    if (isWriteHandle(file)) return noReadFile(kName);
    kelmmxf_file_t* h = file;
    // Every older-layout record is forgotten first, so records read from an earlier handle state
    // can never mix with this read.
    dropOlderLayoutRecords(h);
    // Each item comes from the newest generation that holds it: an absent LUT key or look file
    // information leaves the search going on in older generations. The LUT and look file
    // information readers count as successful when one of their runs succeeded.
    enum : uint32_t { kHeader = 1, kVideo = 4, kDesign = 8, kLook = 16 };
    uint32_t held = 0;
    bool lutsRead = false;
    bool lookRead = false;
    auto allLutsHeld = [h] {
        for (uint32_t k = 0; k < KELMMXF_LUT_COUNT; ++k)
            if (h->item_lut_sizes[k] == 0) return false;
        return true;
    };
    // Generations are walked from the active one down to 0. The loop stops early once the header,
    // video parameters, design data and look information are held and all four LUT keys are
    // filled.
    for (int32_t g = h->active_generation_index; g >= 0; --g) {
        if (held == (kHeader | kVideo | kDesign | kLook) && allLutsHeld()) break;
        const uint8_t* generation = nullptr;
        kelmmxf_data_range identification{};
        const int32_t rc = kelmmxf_find_generation_uid_by_index(h, &generation, &identification, g);
        // A failing generation lookup ends the read with its code. Records already read stay in
        // the handle.
        if (rc < 0) return rc;
        kelmmxf_data_range value{};
        uint8_t ber = 0;
        // A generation without the colour processing set is skipped.
        if (kelmmxf_find_section_of_generation_with_len(h, &value, &ber, &h->header_md_range,
                                                        KELMMXF_UL_KELM_COLOR_PROCESSING_METADATA_LOCAL_SET,
                                                        generation) != KELMMXF_SUCCESS)
            continue;
        // This is the set value's offset in the header metadata buffer, which becomes the base for
        // the item table offsets.
        const uint32_t position = static_cast<uint32_t>(value.start - h->header_md.data);
        if (!(held & kHeader) && kelmmxf_read_kelm_4k_header(h, &value, position) == KELMMXF_SUCCESS) held |= kHeader;
        if (!allLutsHeld() && kelmmxf_read_kelm_lut_data(h, &value, position) == KELMMXF_SUCCESS) lutsRead = true;
        if (!(held & kVideo) && kelmmxf_read_kelm_video_params(h, &value, position) == KELMMXF_SUCCESS) held |= kVideo;
        if (!(held & kDesign) && kelmmxf_read_kelm_lut_design_data(h, &value, position) == KELMMXF_SUCCESS)
            held |= kDesign;
        if (!(held & kLook)) {
            // lookRead records a successful run, which includes the "not found" success. Only a
            // nonzero record size marks the item as held, which stops later generations from
            // reading it again.
            if (kelmmxf_read_kelm_look_file_information(h, &value, position) == KELMMXF_SUCCESS) lookRead = true;
            if (h->item_look_file_info_size != 0) held |= kLook;
        }
    }
    // The result requires a clip header, a LUT run that succeeded or all four keys held, and a
    // look run that succeeded or a held record. Video parameters and design data do not affect the
    // result.
    return (held & kHeader) && (lutsRead || allLutsHeld()) && (lookRead || (held & kLook)) ? KELMMXF_SUCCESS
                                                                                         : KELMMXF_NOT_AVAILABLE;
}

int32_t kelmmxf_read_kelm_metadata_new(kelmmxf_file_t* file) {
    static const char* const kName = "kelmmxf_read_kelm_metadata_new";
    if (file == nullptr || file->header_md.data == nullptr) return nullArgument(kName);
    if (isWriteHandle(file)) return noReadFile(kName);
    kelmmxf_file_t* h = file;
    // Entries 0 to 2 map to types 9 to 11 (camera unit, lens unit, UDAM), and for the track, to
    // types 13 to 15.
    const kelmmxf_ul_entry* const entries[3] = {KELMMXF_UL_RDD_18_CAMERA_UNIT_METADATA_SET,
                                                KELMMXF_UL_RDD_18_LENS_UNIT_METADATA_SET,
                                                KELMMXF_UL_USER_DEFINED_ACQUISITION_METADATA_SET};
    bool clip[3] = {};
    // The clip sets are searched newest generation first until all three are found. Each set is
    // taken from the newest generation that holds it.
    for (int32_t g = h->active_generation_index; g >= 0 && !(clip[0] && clip[1] && clip[2]); --g) {
        const uint8_t* generation = nullptr;
        kelmmxf_data_range identification{};
        const int32_t rc = kelmmxf_find_generation_uid_by_index(h, &generation, &identification, g);
        if (rc < 0) return rc;
        kelmmxf_data_range value{};
        uint8_t ber = 0;
        if (kelmmxf_find_section_of_generation_with_len(h, &value, &ber, &h->header_md_range,
                                                        KELMMXF_UL_KELM_EXTENDED_RDD18_BASED_METADATA_SET,
                                                        generation) != KELMMXF_SUCCESS)
            continue;
        const int position = static_cast<int>(value.start - h->header_md.data);
        for (uint32_t i = 0; i < 3; ++i) {
            // Group 0 makes the table index equal to the type, so entry i is recorded at index 9 +
            // i.
            if (!clip[i] && kelmmxf_read_md_section(h, &value, 0, KELMMXF_MD_CAMERA_UNIT + i, entries[i], position) ==
                                KELMMXF_SUCCESS)
                clip[i] = true;
        }
    }
    bool track[3] = {};
    if (h->sub_descriptors != nullptr) {
        const uint8_t* generation = nullptr;
        kelmmxf_data_range identification{};
        int32_t rc = kelmmxf_find_generation_uid_by_index(h, &generation, &identification, h->active_generation_index);
        if (rc < 0) return rc;
        kelmmxf_data_range set{};
        uint8_t ber = 0;
        // The subdescriptor set is the first one in the whole header metadata range, not searched
        // per generation.
        rc = kelmmxf_find_section_with_len(h, &set, &ber, &h->header_md_range,
                                           KELMMXF_UL_KELM_EXTENDED_RDD18_BASED_ESSENCE_SUBDESCRIPTOR_SET);
        // The search lets a value run past the range, so the set's whole value is checked to lie
        // inside the header metadata before its items are searched.
        if (rc == KELMMXF_SUCCESS &&
            static_cast<uint64_t>(set.start - h->header_md_range.start) + set.length > h->header_md_range.length)
            rc = KELMMXF_INVALID_DATA;
        if (rc != KELMMXF_SUCCESS) return rc;
        kelmmxf_data_range uid{};
        rc = findItem(h, set, KELMMXF_UL_INSTANCE_UID, &uid);
        if (rc != KELMMXF_SUCCESS) return rc;
        const kelmmxf_data_range batch{h->sub_descriptors, h->sub_descriptors_length};
        uint32_t count = 0;
        uint32_t elementLength = 0;
        bool listed = false;
        // Compared only when the set's InstanceUID is 16 bytes and each batch element holds at
        // least 16 bytes. The elements start after the batch's 8-byte header, and each element's
        // first 16 bytes are compared with the UID.
        if (uid.length == 16 && batchHeader(batch, &count, &elementLength) == KELMMXF_SUCCESS && elementLength >= 16) {
            for (uint32_t i = 0; i < count && !listed; ++i)
                listed = std::memcmp(batch.start + 8 + static_cast<uint64_t>(i) * elementLength, uid.start, 16) == 0;
        }
        if (!listed) {
            // A set the sub_descriptors batch does not list is skipped: no track type is recorded,
            // so the result is KELMMXF_NOT_AVAILABLE.
            kelmmxf_log(2, "%s: no stream metadata found", kName);
        } else {
            const int position = static_cast<int>(set.start - h->header_md.data);
            for (uint32_t i = 0; i < 3; ++i)
                track[i] = kelmmxf_read_md_section(h, &set, 0, KELMMXF_MD_TRACK_CAMERA_UNIT + i, entries[i], position) ==
                           KELMMXF_SUCCESS;
        }
    }
    // Success needs the UDAM clip set and all three track sets. The camera and lens clip sets can
    // be missing.
    return clip[2] && track[0] && track[1] && track[2] ? KELMMXF_SUCCESS : KELMMXF_NOT_AVAILABLE;
}

// ---------------------------------------------------------------------------------------
// Getters
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_get_clip_kelm_4k_header(kelmmxf_file_t* file, uint8_t* buffer4096) {
    static const char* const kName = "kelmmxf_get_clip_kelm_4k_header";
    const int32_t rc = olderLayoutGetter(file, buffer4096, kName);
    if (rc != KELMMXF_SUCCESS) return rc;
    // Copies the full 4096 bytes; a short item shows up as its 0xFF padding.
    std::memcpy(buffer4096, file->item_header, KELMMXF_CLIP_HEADER_SIZE);
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_clip_look_information(kelmmxf_file_t* file, const kelmmxf_look_file_info** info) {
    static const char* const kName = "kelmmxf_get_clip_look_information";
    const int32_t rc = olderLayoutGetter(file, info, kName);
    if (rc != KELMMXF_SUCCESS) return rc;
    if (file->item_look_file_info_size == 0) return recordMissing(kName, "look file information");
    *info = reinterpret_cast<const kelmmxf_look_file_info*>(file->item_look_file_info);
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_clip_lut(kelmmxf_file_t* file, int32_t key, const kelmmxf_lut_chunk** lut, kelmmxf_lut3d_head* head) {
    static const char* const kName = "kelmmxf_get_clip_lut";
    int32_t rc = getterArguments(file, lut, kName);
    if (rc != KELMMXF_SUCCESS) return rc;
    // The key is range-checked before any lazy read, so a bad key never causes the header metadata
    // to be read.
    if (key < 0 || key >= static_cast<int32_t>(KELMMXF_LUT_COUNT)) {
        kelmmxf_log(0, "%s: called with invalid key %d", kName, key);
        return KELMMXF_BAD_PARAM;
    }
    rc = ensureOlderLayout(file);
    if (rc != KELMMXF_SUCCESS) return rc;
    if (file->item_lut_sizes[key] == 0) {
        kelmmxf_log(2, "%s: no LUT data for %d available", kName, key);
        return KELMMXF_NOT_AVAILABLE;
    }
    const auto* record = reinterpret_cast<const kelmmxf_lut_chunk*>(file->item_luts[key]);
    if (head != nullptr) {
        std::memcpy(head->magic, "KRFLUT3D", 8);
        head->version = 1;
        head->revision = 0;
        // The offsets and the note size start at all-ones. Only the note size can be replaced
        // below, and md5 and reserved are left as the caller passed them.
        head->lut_block_offset = 0xFFFFFFFFu;
        head->design_data_offset = 0xFFFFFFFFu;
        head->note_offset = 0xFFFFFFFFu;
        head->note_size = 0xFFFFFFFFu;
        const uint64_t n = record->mesh_size;
        // N^3 x 6 bytes of entries, rounded up to 4, plus 12. For example, N = 33 gives 215622,
        // rounded to 215624, plus 12 is 215636.
        head->lut_block_size = static_cast<uint32_t>(((n * n * n * 6 + 3) & ~3ull) + 12);
        head->design_data_size = file->item_video_params_size != 0 ? 140 : 64;
        std::memset(head->color_space, 0, sizeof head->color_space);
        const uint32_t textLength = record->text_length;
        // Only the text past its 29-byte prefix is copied, and at most 63 bytes, so the zeroed
        // 64-byte field keeps a terminating zero. For example, L = 40 copies 11 bytes from record
        // offset 57.
        if (textLength > KELMMXF_COLORSPACE_PREFIX_LENGTH && textLength - KELMMXF_COLORSPACE_PREFIX_LENGTH <= 63)
            std::memcpy(head->color_space,
                        file->item_luts[key] + offsetof(kelmmxf_lut_chunk, text) + KELMMXF_COLORSPACE_PREFIX_LENGTH,
                        textLength - KELMMXF_COLORSPACE_PREFIX_LENGTH);
        std::memset(head->lut_file_name, 0, sizeof head->lut_file_name);
        if (file->item_look_file_info_size != 0) {
            const auto* info = reinterpret_cast<const kelmmxf_look_file_info*>(file->item_look_file_info);
            // The stored name length is only logged. The copy takes the bytes up to the first zero
            // within the 64 name bytes instead.
            if (info->name_length > 64)
                kelmmxf_log(2, "%s: look file name length too long (%u)", kName, static_cast<unsigned>(info->name_length));
            const void* zero = std::memchr(info->name, 0, sizeof info->name);
            const size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - info->name)
                                                  : sizeof info->name;
            std::memcpy(head->lut_file_name, info->name, length);
            // Forces termination, so a name filling all 64 bytes keeps 63 characters.
            head->lut_file_name[63] = '\0';
            if (info->note_length != 0) head->note_size = info->note_length;
        }
        head->size = 192;
    }
    *lut = record;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_clip_lut_design_data(kelmmxf_file_t* file, const uint8_t** data, int32_t* size) {
    static const char* const kName = "kelmmxf_get_clip_lut_design_data";
    int32_t rc = getterArguments(file, data, kName);
    // The size pointer is checked after the shared checks, and before any read of the layout.
    if (rc == KELMMXF_SUCCESS && size == nullptr) rc = nullArgument(kName);
    if (rc == KELMMXF_SUCCESS) rc = ensureOlderLayout(file);
    if (rc != KELMMXF_SUCCESS) return rc;
    if (file->item_lut_design_data_size == 0) return recordMissing(kName, "lut design data");
    *data = file->item_lut_design_data;
    *size = static_cast<int32_t>(file->item_lut_design_data_size);
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_clip_video_params(kelmmxf_file_t* file, const uint32_t** words) {
    static const char* const kName = "kelmmxf_get_clip_video_params";
    const int32_t rc = olderLayoutGetter(file, words, kName);
    if (rc != KELMMXF_SUCCESS) return rc;
    if (file->item_video_params_size == 0) return recordMissing(kName, "video parameter v2 data");
    *words = reinterpret_cast<const kelmmxf_video_params*>(file->item_video_params)->words;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_clip_look_params(kelmmxf_file_t* file, const kelmmxf_video_params** params) {
    static const char* const kName = "kelmmxf_get_clip_look_params";
    const int32_t rc = olderLayoutGetter(file, params, kName);
    if (rc != KELMMXF_SUCCESS) return rc;
    if (file->item_video_params_size == 0) return recordMissing(kName, "look parameter v2 data");
    *params = reinterpret_cast<const kelmmxf_video_params*>(file->item_video_params);
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_clip_metadata_ref(kelmmxf_file_t* file, int32_t type, const uint8_t** value) {
    if (file == nullptr || value == nullptr) return nullArgument("kelmmxf_get_clip_metadata_ref");
    // Types 0 to 11 of the clip table are accepted. The pointer goes into the header metadata
    // buffer and shows the item's bytes as stored, big-endian.
    if (type < 0 || type > KELMMXF_MD_UDAM) return KELMMXF_BAD_PARAM;
    if (file->clip_md_length[type] == 0 || file->header_md.data == nullptr) return KELMMXF_NOT_AVAILABLE;
    *value = file->header_md.data + file->clip_md_offset[type];
    return static_cast<int32_t>(file->clip_md_length[type]);
}

int32_t kelmmxf_get_track_metadata_ref(kelmmxf_file_t* file, int32_t type, uint32_t track, const uint8_t** value) {
    if (file == nullptr || value == nullptr) return nullArgument("kelmmxf_get_track_metadata_ref");
    if (type < KELMMXF_MD_TRACK_CAMERA_UNIT || type > KELMMXF_MD_TRACK_UDAM) return KELMMXF_BAD_PARAM;
    // Only tracks 0 and 1 are accepted.
    if (track > 1) return KELMMXF_OUT_OF_RANGE;
    // Track 0 uses indexes 13 to 15, and track 1 uses 36 to 38.
    const uint32_t index = track * 23 + static_cast<uint32_t>(type);
    if (file->clip_md_length[index] == 0 || file->header_md.data == nullptr) return KELMMXF_NOT_AVAILABLE;
    *value = file->header_md.data + file->clip_md_offset[index];
    return static_cast<int32_t>(file->clip_md_length[index]);
}

int32_t kelmmxf_get_clip_metadata(kelmmxf_file_t* file, int32_t type, uint32_t buffer_size, uint8_t* buffer) {
    if (file == nullptr || buffer == nullptr) return nullArgument("kelmmxf_get_clip_metadata");
    if (type < 0 || type > KELMMXF_MD_XML) return KELMMXF_BAD_PARAM;
    const uint32_t length = file->clip_md_length[type];
    if (length == 0 || file->header_md.data == nullptr) return KELMMXF_NOT_AVAILABLE;
    // Copies at most buffer_size bytes but answers the item's full length, so a short buffer can
    // be detected. For example, a 100-byte buffer and a 150-byte item copy 100 bytes and answer
    // 150.
    std::memcpy(buffer, file->header_md.data + file->clip_md_offset[type], buffer_size < length ? buffer_size : length);
    return static_cast<int32_t>(length);
}

int32_t kelmmxf_get_clip_metadata_size(kelmmxf_file_t* file, int32_t type) {
    if (file == nullptr) return nullArgument("kelmmxf_get_clip_metadata_size");
    if (type < 0 || type > KELMMXF_MD_XML) return KELMMXF_BAD_PARAM;
    // Answers 0, not KELMMXF_NOT_AVAILABLE, for an item the clip lacks.
    return static_cast<int32_t>(file->clip_md_length[type]);
}

int32_t kelmmxf_get_extref_metadata_ref(kelmmxf_file_t* file, const kelmmxf_ul_entry* entry, const uint8_t* identifier,
                                        const uint8_t** value) {
    static const char* const kName = "kelmmxf_get_extref_metadata_ref";
    if (file == nullptr || entry == nullptr || identifier == nullptr || value == nullptr ||
        file->header_md_range.start == nullptr)
        return nullArgument(kName);
    // A local copy of the range is narrowed after each match, so the handle's range is never
    // changed.
    kelmmxf_data_range range = file->header_md_range;
    while (range.length != 0) {
        kelmmxf_data_range found{};
        uint8_t ber = 0;
        const int32_t rc = kelmmxf_find_section_with_len(file, &found, &ber, &range, entry);
        // Running out of matches ends the walk with KELMMXF_NOT_AVAILABLE. Other search failures
        // are passed back.
        if (rc == KELMMXF_NOT_FOUND) break;
        if (rc != KELMMXF_SUCCESS) return rc;
        const uint64_t used = static_cast<uint64_t>(found.start - range.start);
        // The search lets a value run past the range, so the key, length and value must all fit in
        // what is left before the value is compared or skipped.
        if (used > range.length || found.length > range.length - used) return KELMMXF_INVALID_DATA;
        // Only values that hold a whole identifier are compared.
        if (found.length >= 16 && std::memcmp(found.start, identifier, 16) == 0) {
            if (found.length > INT32_MAX) return KELMMXF_INVALID_DATA;
            *value = found.start;
            return static_cast<int32_t>(found.length);
        }
        // The next search starts after this value. For example, in a 1000-byte range, a match at 0
        // with 20 key and length bytes and a 30-byte value leaves 950 bytes starting at offset 50.
        range.start = found.start + found.length;
        range.length -= used + found.length;
    }
    return KELMMXF_NOT_AVAILABLE;
}

uint32_t kelmmxf_lut_header_size(const kelmmxf_lut_chunk* lut) {
    if (lut == nullptr) return 0;
    // This is the same H as the LUT reader's entry offset. For example, L = 40 gives 68.
    return (static_cast<uint32_t>(lut->text_length) + 31) & ~3u;
}
