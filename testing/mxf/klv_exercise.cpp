/*
 * Copies arbitrary bytes into a buffer of exactly their size and passes them, as one data range,
 * to the library's KLV section searches, local tag searches, BER length parser, primer pack
 * lookups, tag remapping and synchronisation, ignoring every return code. A handle is allocated
 * and initialised first, and its callbacks come from an in-memory source over the same bytes with
 * min_io forced to 1. For the middle stage the handle's header metadata range and primer pack
 * fields are pointed at the bytes, and the primer pack pointer is cleared again before
 * synchronisation.
 */
#include "testing/mxf/klv_exercise.h"

#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_klv.h"
#include "testing/mxf/mxf_memory_source.h"

#include <memory>
#include <vector>

namespace fixtures {

namespace {

}  // namespace

void exerciseKlvSearches(const uint8_t* data, std::size_t size) {
    // The bytes live in a buffer of exactly their size, so that any read past them is caught.
    std::vector<uint8_t> bytes(data, data + size);
    // An empty vector's data() need not be a usable pointer, so empty input points at a string
    // literal instead while the range length stays 0.
    const uint8_t* start = bytes.empty() ? reinterpret_cast<const uint8_t*>("") : bytes.data();
    const kelmmxf_data_range all{start, bytes.size()};

    MxfMemorySource source(bytes);
    kelmmxf_io_callbacks callbacks = source.callbacks(true);
    kelmmxf_handle_ptr handle(kelmmxf_alloc_handle(nullptr));
    // Nothing is exercised if the handle cannot be allocated or initialised.
    if (!handle || kelmmxf_file_init(handle.get(), 0, nullptr) != KELMMXF_SUCCESS) return;
    handle->callbacks = callbacks;
    handle->callbacks.min_io = 1;

    const kelmmxf_ul_entry* rows[] = {KELMMXF_UL_PRIMER_PACK, KELMMXF_UL_PARTITION_PACK_GENERIC, KELMMXF_UL_PREFACE_SET,
                                      KELMMXF_UL_KLV_FILL_ITEM, KELMMXF_UL_INSTANCE_UID};
    for (const kelmmxf_ul_entry* row : rows) {
        const uint8_t* klv = nullptr;
        kelmmxf_find_section(handle.get(), &klv, &all, row);
        kelmmxf_data_range value{};
        uint8_t ber = 0;
        kelmmxf_find_section_with_len(handle.get(), &value, &ber, &all, row);
    }
    // The tag searched for is the first two input bytes, zero where the input is shorter: input
    // {0x3C} gives the tag {0x3C, 0x00}.
    const uint8_t tag[2] = {size > 0 ? bytes[0] : uint8_t{0}, size > 1 ? bytes[1] : uint8_t{0}};
    // Each local tag search is tried with the same length widths that item() in klv_builder can
    // write.
    for (uint8_t width : {0, 1, 2, 4, 8}) {
        const uint8_t* item = nullptr;
        kelmmxf_find_local_tag(handle.get(), &item, &all, tag, width);
    }
    if (size >= 2) {
        uint64_t value = 0;
        uint8_t width = 0;
        // Parsing runs when the input has at least 8 bytes, or the first byte is below 0x81, or
        // the count in its low seven bits is below the size. For example, size 3 with first byte
        // 0x84 gives 4 < 3, so the parse is skipped.
        if (size >= 8 || bytes[0] < 0x81 || (bytes[0] & 0x7F) < size) kelmmxf_parse_length(start, &value, &width);
    }

    // The bytes as header metadata, with whatever primer pack they hold, and as a primer pack.
    handle->header_md_range = all;
    kelmmxf_find_primer_pack(handle.get());
    for (const kelmmxf_ul_entry* row : rows) {
        kelmmxf_data_range value{};
        uint8_t width = 2;
        // Each key is searched twice on the same range, first with width 2, then with width 0.
        kelmmxf_find_local_tag_via_key(handle.get(), &value, &all, row, &width, 1);
        width = 0;
        kelmmxf_find_local_tag_via_key(handle.get(), &value, &all, row, &width, 1);
    }
    kelmmxf_read_md_section(handle.get(), &all, 1, 22, KELMMXF_UL_KELM_FAMILY_NAME, 0);
    const uint8_t* ul = nullptr;
    kelmmxf_find_tag_in_primerpack(&ul, tag, &all);
    // From here the whole input also stands as the primer pack for the tag lookup and both remaps.
    handle->primer_pack = start;
    handle->primer_pack_length = bytes.size();
    const uint8_t* found = nullptr;
    kelmmxf_get_local_tag(handle.get(), &found, KELMMXF_UL_INSTANCE_UID, 1);
    // Remapping receives a writable pointer, so each call gets a fresh copy and the second call
    // starts from the original bytes rather than from the first call's result.
    std::vector<uint8_t> set = bytes;
    kelmmxf_remap_local_tags(handle.get(), set.empty() ? nullptr : set.data(), set.size(), &all, 2);
    set = bytes;
    kelmmxf_remap_local_tags(handle.get(), set.empty() ? nullptr : set.data(), set.size(), &all, 0);
    handle->primer_pack = nullptr;

    // The bytes as the start of a file.
    kelmmxf_synchronize(handle.get(), 1);
    kelmmxf_synchronize(handle.get(), 0);
    // The search buffer is recorded only when the allocation grants exactly 4096 bytes; the sync
    // limit is set 100 bytes past the input's size.
    if (kelmmxf_media_alloc(handle.get(), &handle->search, 4096) == 4096) {
        handle->search_size = 4096;
        uint64_t position = 0;
        kelmmxf_sync_to_klv(handle.get(), &position, bytes.size() + 100);
    }
}

}  // namespace fixtures
