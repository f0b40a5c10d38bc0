// KLV coding: dictionary entries, masked key comparison, lengths, searches in memory, the
// primer pack, and the two synchronisations that read the file.
//
// Every search walks a kelmmxf_data_range and reads nothing outside it: a key, tag or length
// field is read only once the bytes it needs are known to lie inside the range, and every
// length is checked against the bytes left (never pos + len). Searches answer -6 for "not
// found"; malformed lengths stop them with -9 (a width above 8: -2).
#pragma once

#include "mxf/lib/kelmmxf.h"

#include <cstdint>

struct kelmmxf_wbuffer;
struct kelmmxf_set_args;
// Writes the items of one set of the clip writer; bytes written or a negative code.
using kelmmxf_set_writer = int32_t (*)(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_set_args* args);

// Value kind bits of a dictionary row.
enum : uint32_t {
    KELMMXF_KIND_UID = 0x1,
    KELMMXF_KIND_SIGNED = 0x2,
    KELMMXF_KIND_VARIABLE = 0x8,
    KELMMXF_KIND_REFERENCE_BATCH = 0x10,
    KELMMXF_KIND_UTF16 = 0x20,
    KELMMXF_KIND_PRODUCT_VERSION = 0x40,
    KELMMXF_KIND_TIMESTAMP = 0x80,
    KELMMXF_KIND_LABEL = 0x100,
    KELMMXF_KIND_BOOLEAN = 0x200,
    KELMMXF_KIND_STRONG_REF = 0x1000,
    KELMMXF_KIND_LENGTH = 0x4000,
    KELMMXF_KIND_POSITION = 0x8000,
    KELMMXF_KIND_SIGNAL_STANDARD = 0x10000,
    KELMMXF_KIND_RATIONAL = 0x20000,
    KELMMXF_KIND_SCANNING_DIRECTION = 0x40000,
    KELMMXF_KIND_STRONG_REF_ARRAY = 0x200000,
    KELMMXF_KIND_FLOAT = 0x400000,
    KELMMXF_KIND_BATCH = 0x800000,
    KELMMXF_KIND_SET_ITEM = 0x1000000,
    KELMMXF_KIND_ARRAY = 0x2000000,
    KELMMXF_KIND_UTF8 = 0x4000000,
};

// One row of the UL dictionary (kelmmxf_dictionary.h).
struct kelmmxf_ul_entry {
    uint8_t key[16];        // the UL, byte for byte as in the file
    uint8_t mask[16];       // key bits that take part in a comparison
    uint8_t local_tag[2];   // static local tag in file byte order; 00 00 none; FF FF dynamic
    int32_t value_length;   // fixed value length; -1 variable; 0 for labels and sets without one
    uint32_t value_kind;    // KELMMXF_KIND_* bits
    const char* name;       // printed in log messages
    kelmmxf_set_writer set_writer;  // the clip writer's item writer of a set, or null
};

// 0 when the key equals the entry's key in every bit its mask keeps; -7 when the first four
// masked bytes differ (no SMPTE UL), -6 when another byte differs; -1 for a null argument.
int32_t kelmmxf_check_key(const uint8_t* key, const kelmmxf_ul_entry* entry);

// Decodes a length field. width 1 to 8: that many big-endian bytes (width unchanged);
// width 0: BER, short form (width := 1) or long form 0x81 to 0x87 (width := bytes read);
// 0x80 and 0x88 to 0xFF give -9; width above 8 gives -2. The caller guarantees the bytes.
int32_t kelmmxf_parse_length(const uint8_t* bytes, uint64_t* value, uint8_t* width);

// Finds the first KLV in the range whose key matches the entry and points `klv` at its key.
// -6 when none matches, also when a KLV, its key or its length field runs past the range
// ("reached end of search range" at level 4); -9 for an invalid BER length on the way.
int32_t kelmmxf_find_section(kelmmxf_file_t* handle, const uint8_t** klv, const kelmmxf_data_range* range,
                             const kelmmxf_ul_entry* entry);
// The same, giving the found KLV's value range and the count of its BER bytes. The BER field
// lies inside the range; the value may run past it (a window over the start of a large item),
// so callers check value->length against the bytes they hold before reading the value.
int32_t kelmmxf_find_section_with_len(kelmmxf_file_t* handle, kelmmxf_data_range* value, uint8_t* ber_width,
                                      const kelmmxf_data_range* range, const kelmmxf_ul_entry* entry);

// Finds the item with the 2-byte tag in a local set value (items: tag, length of the given
// width (0 = BER), value) and points `item` at its tag. -6 not found; -9 when an item's tag,
// length field or value runs past the set ("found invalid local tag length"); -2 for a width
// above 8.
int32_t kelmmxf_find_local_tag(kelmmxf_file_t* handle, const uint8_t** item, const kelmmxf_data_range* set,
                               const uint8_t* tag, uint8_t width);

// The local tag of the entry's key: the primer pack's tag for it when use_primer is set and
// the handle has a primer pack, else the entry's static tag. -9 for a malformed primer pack;
// -7 when a primer element's UL does not start with the entry's four-byte prefix.
int32_t kelmmxf_get_local_tag(kelmmxf_file_t* handle, const uint8_t** tag, const kelmmxf_ul_entry* entry,
                              int use_primer);

// Finds the item of the entry's key in a set and gives its value range (inside the set).
// width: in the length width (0 = BER), out the BER byte count when it was 0.
int32_t kelmmxf_find_local_tag_via_key(kelmmxf_file_t* handle, kelmmxf_data_range* value,
                                       const kelmmxf_data_range* set, const kelmmxf_ul_entry* entry, uint8_t* width,
                                       int use_primer);

// Finds the Primer Pack in the handle's header metadata range and keeps its value (pointer
// and length) in the handle; -9 when its element table does not fit in the value.
int32_t kelmmxf_find_primer_pack(kelmmxf_file_t* handle);

// Points `ul` at the UL of the primer element with the tag. -6 when none; -9 when the
// primer's element table does not fit in the given value.
int32_t kelmmxf_find_tag_in_primerpack(const uint8_t** ul, const uint8_t* tag, const kelmmxf_data_range* primer);

// Rewrites the local tags of a set written with old_primer to those of the handle's primer
// pack, in place. 0, or the code of the failing step (items before it are rewritten).
int64_t kelmmxf_remap_local_tags(kelmmxf_file_t* handle, uint8_t* set, uint64_t set_length,
                                 const kelmmxf_data_range* old_primer, uint8_t width);

// Finds the first KLV key in the first 65560 bytes of the file (partition_mode: the first
// partition pack key, and run-in := its offset); read position := its offset. -5 none found.
int32_t kelmmxf_synchronize(kelmmxf_file_t* handle, int partition_mode);

// Finds the next KLV key at position + k x KAG granule before `end` through the search
// buffer; position := where it is. -7 none before end (nothing read when position >= end);
// -4 read failure; -10 without a search buffer.
int32_t kelmmxf_sync_to_klv(kelmmxf_file_t* handle, uint64_t* position, uint64_t end);

// Records where the entry's item of a maker metadata set lies (offset from the start of the
// header metadata buffer, length) at index group x 23 + item of the clip metadata table.
int32_t kelmmxf_read_md_section(kelmmxf_file_t* handle, const kelmmxf_data_range* set, uint32_t group, uint32_t item,
                                const kelmmxf_ul_entry* entry, int base);
