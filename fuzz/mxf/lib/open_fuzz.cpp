// Fuzz entry point of opening a clip: arbitrary bytes behind the read callback are opened
// (with and without the file size) and, when that succeeds, every frame lookup runs.
#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_limits.h"
#include "mxf/lib/kelmmxf_maker.h"
#include "mxf/lib/kelmmxf_read.h"
#include "mxf/lib/kelmmxf_recover.h"
#include "testing/mxf/mxf_memory_source.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    kelmmxf_set_logging(0, [](const char*, uint32_t) {});
    for (bool attributes : {true, false}) {
        fixtures::MxfMemorySource source(std::vector<uint8_t>(data, data + size));
        kelmmxf_io_callbacks cb = source.callbacks(attributes);
        int32_t status = 0;
        kelmmxf_file_t* h = kelmmxf_open_read(&cb, KELMMXF_OPEN_OTHER_ESSENCE | KELMMXF_OPEN_RECOVERY_ALLOWED, &status);
        if (h == nullptr) continue;
        uint64_t duration = 0;
        kelmmxf_get_duration(h, &duration);
        uint64_t stated = 0;
        kelmmxf_get_stated_duration(h, &stated);
        // A clip of constant-size packages never has more frames than the file holds, whatever
        // its header states.
        uint64_t last = 0;
        if (attributes && status == 0 && duration != 0 && !(h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) &&
            kelmmxf_get_cp_offset(h, duration - 1, &last) == 0 && last >= size)
            std::abort();
        // A clip of index entry arrays has no more frames than its loaded segments hold entries
        // for, each entry at least 11 bytes of the file; the index table is no larger than the
        // file, whether or not its size was given.
        if (status == 0 && (h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) &&
            (duration > size / 11 || h->index_table_size > size))
            std::abort();
        // An opened clip's edit units of constant size hold at least one KLV item: no more
        // frames than the file holds packages.
        if (status == 0 && duration != 0 && !(h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) &&
            h->edit_unit_byte_count < KELMMXF_MIN_PACKAGE_BYTES)
            std::abort();
        const bool opened = status == 0;
        // A clip that needs recovery is recovered, then its frames are looked up. Its edit
        // units of constant size hold at least one KLV item too.
        if (status == KELMMXF_RECOVERY_NEEDED) {
            kelmmxf_recovery_record record{};
            if (kelmmxf_attempt_recovery(h, &record) == 0 && kelmmxf_get_duration(h, &duration) == 0 && duration != 0 &&
                !(h->state_flags & KELMMXF_STATE_INDEX_ENTRY_ARRAY) &&
                h->edit_unit_byte_count < KELMMXF_MIN_PACKAGE_BYTES)
                std::abort();
        }
        bool found = false;
        uint64_t previous = 0;  // the package of the last frame found
        for (uint64_t f = 0; f < 64; ++f) {
            uint64_t a = 0;
            uint64_t b = 0;
            uint32_t length = 0;
            kelmmxf_get_cp_length(h, f, &length);
            kelmmxf_get_video_frame_span(h, f, &a, &b);
            kelmmxf_get_audio_relative_offset(h, f, 0, &a);
            kelmmxf_frame_in_index(h, f);
            // The package's items, checksums and system items from the bytes the index names.
            uint64_t package = 0;
            if (kelmmxf_get_cp_offset(h, f, &package) != 0) continue;
            // The packages of an opened clip's frames lie at least one KLV item apart.
            if (opened && found && (package < previous || package - previous < KELMMXF_MIN_PACKAGE_BYTES)) std::abort();
            found = true;
            previous = package;
            if (package >= size) continue;
            kelmmxf_cp_record record{};
            record.package.data = source.bytes().data() + package;
            record.total_length = static_cast<uint32_t>(std::min<uint64_t>(length, size - package));
            kelmmxf_get_cp_data(h, f, &record);
            uint32_t sums[16] = {};
            if (h->sound_channel_count < 16) kelmmxf_get_cp_audio_checksums(h, &record.package, sums);
            kelmmxf_get_cp_picture_checksum(h, &record.package, sums);
            kelmmxf_window window{record.package.data, record.total_length};
            kelmmxf_check_skip_to_system_items(h, &f, &window);
        }
        // The maker items' getters (the older layout is read again while no clip header is held).
        const kelmmxf_lut_chunk* lut = nullptr;
        kelmmxf_lut3d_head head{};
        for (int32_t key = 0; key < 4; ++key) kelmmxf_get_clip_lut(h, key, &lut, &head);
        const kelmmxf_look_file_info* info = nullptr;
        kelmmxf_get_clip_look_information(h, &info);
        const uint8_t* value = nullptr;
        for (int32_t type = 0; type < 12; ++type) kelmmxf_get_clip_metadata_ref(h, type, &value);
        for (int32_t type = 13; type < 16; ++type) kelmmxf_get_track_metadata_ref(h, type, 0, &value);
        kelmmxf_read_kelm_metadata_new(h);
        uint8_t header[4096];
        for (uint64_t f = 0; f < 4; ++f) kelmmxf_get_frame_kelm_metadata(h, f, header);
        kelmmxf_close(h);
    }
    return 0;
}
