// The material and source package trees of a written clip, the reservation of the maker's
// static metadata area, and the frames that fit into a space.
#include "mxf/lib/kelmmxf_sets.h"

#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_read.h"
#include "mxf/lib/kelmmxf_read_internal.h"

#include "platform/byte_order.h"

namespace {

// Writes the header-metadata sets of a clip being written and sizes the space around them. The
// material package and source package trees are built from track, sequence and component triplets,
// and the source package also gets its descriptors and sub-descriptors. All writers draw instance
// identifiers from the shared counter handle->write.instance_index, so the call order decides the
// numbering: each tree starts from the value the previous writes left and moves it past what it
// wrote or reserved. Every writer returns the bytes it wrote or the first negative code, collected
// through Total. kelmmxf_write_static_md only sizes the static metadata area and records slot
// offsets, and kelmmxf_calc_body_frames_from_size estimates how many frames a given space can
// hold.
constexpr uint32_t kHistoryRecord = 52;
constexpr uint32_t kHistoryDmSegment = 32;  // u32 in the record's spare bytes
// Stride of the md_offset and md_delta tables: the reserves of picture i use slot (i + 1) * kTypes
// + t.
constexpr uint32_t kTypes = KELMMXF_MD_RESERVE_COUNT;

using kelmmxf_detail::nullArgument;

// Called first by every public writer. It returns the null-argument code when the handle, the
// buffer or the buffer's pointer is missing, and KELMMXF_WRONG_MODE when the handle was not opened
// for writing.
int32_t checkHandle(const char* name, kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer) {
    if (handle == nullptr || buffer == nullptr || buffer->pointer == nullptr) return nullArgument(name);
    if ((handle->state_flags & KELMMXF_STATE_WRITE_HANDLE) == 0) {
        kelmmxf_log(0, "%s: file is no write file", name);
        return KELMMXF_WRONG_MODE;
    }
    return KELMMXF_SUCCESS;
}

// Adds the bytes of one set (or its negative code) to a running total.
class Total {
public:
    // A negative rc is kept as the error code and returns false. Callers stop at the first false,
    // so result() reports that code instead of the partial byte count.
    bool add(int64_t rc) {
        if (rc < 0) {
            code_ = rc;
            return false;
        }
        bytes_ += rc;
        return true;
    }
    int64_t result() const { return code_ < 0 ? code_ : bytes_; }

private:
    int64_t bytes_ = 0;
    int64_t code_ = 0;
};

// Builds zeroed args on each call so that no field of the previous track carries over. The triplet
// writer sets reference_index itself.
int64_t triplet(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, const kelmmxf_ul_entry* label, uint32_t track_id,
                uint32_t track_number, uint32_t source_track_id) {
    kelmmxf_set_args args{};
    args.label = label;
    args.track_id = track_id;
    args.track_number = track_number;
    args.source_track_id = source_track_id;
    return kelmmxf_write_package_triplet(handle, buffer, &args);
}

}  // namespace

// Writes three sets at consecutive instance indices and advances the shared counter by three. Each
// set refers to the next one. Example: with instance_index 10, the track is at 10 and refers to
// 11, the sequence is at 11 and refers to 12, the component is at 12, and the counter ends at 13.
int64_t kelmmxf_write_package_triplet(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, kelmmxf_set_args* args) {
    static const char* const kName = "kelmmxf_write_package_triplet";
    if (args == nullptr) return nullArgument(kName);
    if (const int32_t rc = checkHandle(kName, handle, buffer); rc != KELMMXF_SUCCESS) return rc;
    uint32_t& c = handle->write.instance_index;
    const bool descriptive = args->label == KELMMXF_UL_DESCRIPTIVE_METADATA_TRACK;
    Total total;
    args->reference_index = c + 1;
    const kelmmxf_ul_entry* track =
        descriptive ? KELMMXF_UL_STATIC_TRACK_DESCRIPTIVE_METADATA : KELMMXF_UL_STRUCTURAL_METADATA_TIMELINE_TRACK;
    if (!total.add(kelmmxf_write_generic_structure(handle, buffer, track, c, args))) return total.result();
    ++c;
    args->reference_index = c + 1;
    if (!total.add(kelmmxf_write_generic_structure(handle, buffer, KELMMXF_UL_STRUCTURAL_METADATA_SEQUENCE, c, args)))
        return total.result();
    ++c;
    const kelmmxf_ul_entry* component = KELMMXF_UL_STRUCTURAL_METADATA_SOURCE_CLIP;
    // Timecode tracks get a timecode component, descriptive tracks get a DM segment, and all other
    // labels get a source clip. Only the DM segment has its reference moved past itself, to the
    // instance the caller reserves next. Otherwise the component keeps the value set before the
    // sequence, which is its own index.
    if (args->label == KELMMXF_UL_SMPTE_12M_TIMECODE_TRACK_INACTIVE_USER_BITS) {
        component = KELMMXF_UL_STRUCTURAL_METADATA_TIMECODE_COMPONENT;
    } else if (descriptive) {
        component = KELMMXF_UL_STATIC_TRACK_DESCRIPTIVE_METADATA_DM_SEGMENT;
        args->reference_index = c + 1;
    }
    if (!total.add(kelmmxf_write_generic_structure(handle, buffer, component, c, args))) return total.result();
    ++c;
    return total.result();
}

int64_t kelmmxf_write_material_package_tree(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer) {
    static const char* const kName = "kelmmxf_write_material_package_tree";
    if (const int32_t rc = checkHandle(kName, handle, buffer); rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_write_state& w = handle->write;
    const kelmmxf_cp_description& cpd = w.cpd;
    Total total;
    kelmmxf_set_args args{};
    // The package refers to the current counter value, which is the first track written by the
    // triplets below.
    args.reference_index = w.instance_index;
    if (!total.add(kelmmxf_write_generic_structure(handle, buffer, KELMMXF_UL_STRUCTURAL_METADATA_SET_MATERIAL_PACKAGE,
                                                   KELMMXF_UID_MATERIAL_PACKAGE, &args)))
        return total.result();
    // Track ids start at 1 for timecode, then follow the order pictures, sounds, data. Example: 1
    // picture and 2 sounds give ids 2, 3 and 4.
    uint32_t id = 1;
    if (!total.add(triplet(handle, buffer, KELMMXF_UL_SMPTE_12M_TIMECODE_TRACK_INACTIVE_USER_BITS, id++, 0, 0)))
        return total.result();
    const struct {
        uint32_t count;
        const kelmmxf_ul_entry* label;
    } kinds[3] = {{cpd.picture_item_count, KELMMXF_UL_SMPTE_PICTURE_ESSENCE_TRACK},
                  {cpd.sound_channel_count, KELMMXF_UL_SMPTE_SOUND_ESSENCE_TRACK},
                  {cpd.data_item_count, KELMMXF_UL_DATA_ESSENCE_TRACK}};
    for (const auto& kind : kinds) {
        // source_track_id equals the id because the source tree numbers its tracks in the same
        // order, so each material track links to its source track.
        for (uint32_t i = 0; i < kind.count; ++i, ++id)
            if (!total.add(triplet(handle, buffer, kind.label, id, 0, id))) return total.result();
    }
    // Scheme 2 adds one descriptive track per adopted generation and then one more track. Two
    // instances are reserved after each of these tracks, and the last pair starts at
    // dm_framework_index.
    if (w.metadata_scheme == 2) {
        const uint32_t n = kelmmxf_adopted_generation_count(handle);
        for (uint32_t g = 0; g < n; ++g) {
            if (!total.add(triplet(handle, buffer, KELMMXF_UL_DESCRIPTIVE_METADATA_TRACK, id++, 0, 0)))
                return total.result();
            // After a triplet the counter is one past its DM segment, so instance_index - 1 is
            // that segment. It is stored little-endian at byte 32 of history record g.
            platform::storeLE32(w.history + uint64_t{g} * kHistoryRecord + kHistoryDmSegment, w.instance_index - 1);
            w.instance_index += 2;
        }
        if (!total.add(triplet(handle, buffer, KELMMXF_UL_DESCRIPTIVE_METADATA_TRACK, id++, 0, 0)))
            return total.result();
        w.dm_framework_index = w.instance_index;
        w.instance_index += 2;
    }
    // MXF Live mode adds one more descriptive track and reserves a single instance at
    // live_dm_framework_index.
    if (handle->state_flags & KELMMXF_STATE_MXF_LIVE) {
        if (!total.add(triplet(handle, buffer, KELMMXF_UL_DESCRIPTIVE_METADATA_TRACK, id++, 0, 0)))
            return total.result();
        w.live_dm_framework_index = w.instance_index;
        w.instance_index += 1;
    }
    return total.result();
}

// Lays out instance indices from the current counter. Example: counter 100, ProRes, multiple, one
// picture with a sub-descriptor, RDD18, two sounds, no data and a system item give: constraints
// 100, multiple descriptor 101, picture 102, sounds 103 and 104, 105 left free for the system
// item, picture sub-descriptor 106, rdd18_index[0] = 107, and tracks from 108.
int64_t kelmmxf_write_source_package_tree(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer) {
    static const char* const kName = "kelmmxf_write_source_package_tree";
    if (const int32_t rc = checkHandle(kName, handle, buffer); rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_write_state& w = handle->write;
    const kelmmxf_cp_description& cpd = w.cpd;
    const uint32_t P = cpd.picture_item_count;
    const uint32_t S = cpd.sound_channel_count;
    const uint32_t D = cpd.data_item_count;
    const bool system = (cpd.cp_flags & KELMMXF_CP_FLAG_NO_SYSTEM_ITEM) == 0;
    const bool rdd18 = w.metadata_scheme == 2;
    const bool sub = w.picture_sub_descriptor != nullptr;
    const bool multiple =
        w.container_count > 1 || P > 1 || (handle->state_flags & KELMMXF_STATE_MULTIPLE_MAPPINGS_LABEL) != 0;
    if (w.picture_descriptor == nullptr || (S != 0 && w.sound_descriptor == nullptr)) return nullArgument(kName);
    // Caps pictures at two, which is as many as the static metadata layout handles.
    if (P > 2) {
        kelmmxf_log(0, "%s: multiple video streams handling not yet complete", kName);
        return KELMMXF_NOT_IMPLEMENTED;
    }

    uint32_t N = w.instance_index;
    uint32_t a = 0;
    // a stays 0 when there is no container constraints sub-descriptor.
    if (cpd.picture_type == KELMMXF_PICTURE_PRORES) a = N++;
    // The tracks follow the descriptors and every picture's sub-descriptors.
    uint32_t s = N + (multiple ? 1 : 0) + P + S + D + (system ? 1 : 0);
    const uint32_t tracks = s + P * ((sub ? 1 : 0) + (rdd18 ? 1 : 0));

    Total total;
    kelmmxf_set_args args{};
    // The package refers to index N, which is the multiple descriptor if one exists or else the
    // first picture descriptor. linked_track_id carries the first track index.
    args.reference_index = N;
    args.linked_track_id = tracks;
    if (!total.add(kelmmxf_write_generic_structure(
            handle, buffer, KELMMXF_UL_STRUCTURAL_METADATA_SOURCE_PACKAGE_DESCRIPTOR, KELMMXF_UID_SOURCE_PACKAGE, &args)))
        return total.result();
    if (multiple) {
        args = {};
        args.reference_index = N + 1;
        args.linked_track_id = a;
        if (!total.add(kelmmxf_write_generic_structure(
                handle, buffer, KELMMXF_UL_STRUCTURAL_METADATA_MULTIPLE_ESSENCE_DESCRIPTOR, N, &args)))
            return total.result();
        if (a != 0) {
            args = {};
            if (!total.add(kelmmxf_write_generic_structure(handle, buffer, KELMMXF_UL_CONTAINER_CONSTRAINTS_SUB_DESCRIPTOR,
                                                           a, &args)))
                return total.result();
        }
        ++N;
        // In the multiple case the constraints index is cleared, so container_constraints_index is
        // non-zero only when no multiple descriptor is written.
        w.container_constraints_index = 0;
    } else {
        w.container_constraints_index = a;
    }
    uint32_t l = 2;
    for (uint32_t i = 0; i < P; ++i, ++l) {
        args = {};
        // Each picture descriptor refers to the current s, where its own sub-descriptor is placed.
        // Its linked track ids start at 2 because id 1 is the timecode track.
        args.reference_index = s;
        args.linked_track_id = l;
        if (!total.add(kelmmxf_write_generic_structure(handle, buffer, w.picture_descriptor, N++, &args)))
            return total.result();
        if (sub) {
            args = {};
            if (!total.add(kelmmxf_write_generic_structure(handle, buffer, w.picture_sub_descriptor, s++, &args)))
                return total.result();
        }
        if (rdd18) w.rdd18_index[i] = s++;
    }
    // Without a multiple descriptor, the constraints sub-descriptor is written after the pictures
    // but keeps its index a.
    if (!multiple && a != 0) {
        args = {};
        if (!total.add(
                kelmmxf_write_generic_structure(handle, buffer, KELMMXF_UL_CONTAINER_CONSTRAINTS_SUB_DESCRIPTOR, a, &args)))
            return total.result();
    }
    for (uint32_t k = 0; k < S; ++k, ++l) {
        args = {};
        args.linked_track_id = l;
        if (!total.add(kelmmxf_write_generic_structure(handle, buffer, w.sound_descriptor, N++, &args)))
            return total.result();
    }
    for (uint32_t j = 0; j < D; ++j, ++l) {
        args = {};
        args.linked_track_id = l;
        args.label = KELMMXF_UL_KELM_RDD18_FRAME_WRAPPED_TRACK_DATA_CODING_LABEL;
        if (!total.add(kelmmxf_write_generic_structure(handle, buffer, KELMMXF_UL_GENERIC_DATA_ESSENCE_DESCRIPTOR, N++,
                                                       &args)))
            return total.result();
    }
    // The counter jumps past every descriptor, sub-descriptor and RDD18 slot, so the source
    // triplets below start at tracks.
    w.instance_index = tracks;

    uint32_t id = 1;
    if (!total.add(triplet(handle, buffer, KELMMXF_UL_SMPTE_12M_TIMECODE_TRACK_INACTIVE_USER_BITS, id++, 0, 0)))
        return total.result();
    uint32_t pictureNumber = 0x15010500;
    // KELMRAW keeps the fixed default. Other picture types take the track number from bytes 12 to
    // 15 of the element key, read big-endian.
    if (cpd.picture_type != KELMMXF_PICTURE_KELMRAW) {
        if (cpd.picture_element_key == nullptr) return nullArgument(kName);
        pictureNumber = platform::loadBE32(cpd.picture_element_key->key + 12);
    }
    for (uint32_t i = 0; i < P; ++i)
        if (!total.add(triplet(handle, buffer, KELMMXF_UL_SMPTE_PICTURE_ESSENCE_TRACK, id++, pictureNumber, 0)))
            return total.result();
    for (uint32_t k = 0; k < S; ++k) {
        // The channel count goes in bits 16 to 19 and the channel index in the low byte. Example:
        // S = 2, k = 1 gives 0x16020301.
        const uint32_t number = 0x16000000u | ((S & 0x0F) << 16) | 0x0300u | (k & 0xFF);
        if (!total.add(triplet(handle, buffer, KELMMXF_UL_SMPTE_SOUND_ESSENCE_TRACK, id++, number, 0)))
            return total.result();
    }
    for (uint32_t j = 0; j < D; ++j) {
        // The data item count goes in bits 16 to 23 and the item index in the low byte. Example: D
        // = 1, j = 0 gives 0x17010D00.
        const uint32_t number = 0x17000000u | ((D & 0xFF) << 16) | 0x0D00u | (j & 0xFF);
        if (!total.add(triplet(handle, buffer, KELMMXF_UL_DATA_ESSENCE_TRACK, id++, number, 0))) return total.result();
    }
    return total.result();
}

// Writes nothing to the buffer. It returns the size of the static metadata area starting at
// position and fills md_offset. place() sets only slots that are still zero, so a repeated call
// keeps the first offsets, while slot 8 is overwritten each time.
int64_t kelmmxf_write_static_md(kelmmxf_file_t* handle, kelmmxf_wbuffer* buffer, uint32_t position) {
    static const char* const kName = "kelmmxf_write_static_md";
    if (const int32_t rc = checkHandle(kName, handle, buffer); rc != KELMMXF_SUCCESS) return rc;
    kelmmxf_write_state& w = handle->write;
    const uint32_t* r = w.cpd.md_reserves;
    uint32_t* offset = w.md_offset;
    uint32_t* delta = w.md_delta;
    const auto place = [offset](uint32_t slot, uint64_t at) {
        if (offset[slot] == 0) offset[slot] = static_cast<uint32_t>(at);
    };
    uint64_t size = 0;
    if (w.metadata_scheme == 2) {
        static constexpr uint32_t kClipExtra[4] = {4, 4, 24, 0};  // types 9 to 12
        // The clip-level types 9 to 12 are all placed after a 128-byte block. Example: r[9] = 100,
        // r[11] = 50 and the rest zero give 128 + 104 + 74 = 306.
        size = 128;
        for (uint32_t t = 9; t <= 12; ++t) {
            delta[t] = 0;
            place(t, uint64_t{position} + 128);
            if (r[t] != 0) size += uint64_t{r[t]} + kClipExtra[t - 9];
        }
        const uint32_t pictures = w.cpd.picture_item_count < 2 ? w.cpd.picture_item_count : 2;
        uint64_t base = uint64_t{position} + 128;
        // Each picture, up to two, adds a 60-byte block, and its types 13 to 16 are placed at
        // position + 128 + 60 * (i + 1).
        for (uint32_t i = 0; i < pictures; ++i) {
            base += 60;
            size += 60;
            for (uint32_t t = 13; t <= 16; ++t) {
                const uint32_t slot = (i + 1) * kTypes + t;
                delta[slot] = 0;
                place(slot, base);
                if (r[t] != 0) size += uint64_t{r[t]} + kClipExtra[t - 13];
            }
        }
    } else {
        // Types 0 to 7 share offset position + 42. A non-zero reserve costs its size plus 15, and
        // the 42 bytes are counted only if some reserve exists. Example: r[0] = 100, r[8] = 10, a
        // KAG of 512 and position 1000 give 157, then offset[8] = 1177 and size 207.
        for (uint32_t t = 0; t <= 7; ++t) {
            place(t, uint64_t{position} + 42);
            if (r[t] != 0) size += uint64_t{r[t]} + 15;
        }
        if (size != 0) size += 42;
        if (r[8] != 0) {
            if (handle->kag_size > 1) size += 20;
            offset[8] = static_cast<uint32_t>(uint64_t{position} + size);
            size += uint64_t{r[8]} + 20;
        }
    }
    // The message shows the size truncated to 32 bits next to the buffer's free bytes.
    if (size > INT32_MAX) {
        kelmmxf_log(0, "%s@%s:%d: length error: %u > %u", "kelmmxf_shrink_wbuffer_start_int", kName, 1,
                    static_cast<uint32_t>(size), static_cast<uint32_t>(buffer->free));
        return KELMMXF_NO_SPACE;
    }
    return static_cast<int64_t>(size);
}

// *out is zeroed first, so every failure path leaves 0. e1 is an index segment with one entry and
// entry is the cost of each further entry. A span multiplier of 0 counts as 1.
int32_t kelmmxf_calc_body_frames_from_size(const kelmmxf_cp_description* cpd, uint32_t kag, uint64_t space,
                                           uint64_t frame_size, uint32_t span_multiplier, int footer_index,
                                           uint64_t* out) {
    static const char* const kName = "kelmmxf_calc_body_frames_from_size";
    if (cpd == nullptr || out == nullptr) return nullArgument(kName);
    *out = 0;
    if (space < kag) return KELMMXF_NO_SPACE;
    const kelmmxf_index_description d{cpd->sound_channel_count, cpd->picture_item_count, cpd->data_item_count,
                                      cpd->cp_flags};
    const uint64_t e1 = kelmmxf_index_segment_size(&d, 1);
    const uint64_t e2 = kelmmxf_index_segment_size(&d, 2);
    const uint64_t entry = e2 - e1;
    // Room for the alignment is removed up front. The following check requires space for a KAG,
    // one segment and at least one frame.
    if (space < cpd->edit_unit_alignment) return KELMMXF_NO_SPACE;
    space -= cpd->edit_unit_alignment;
    if (space < kag + e1 + frame_size) return KELMMXF_NO_SPACE;
    const kelmmxf_edit_rate rate{cpd->edit_rate_numerator, cpd->edit_rate_denominator};
    const uint64_t f = kelmmxf_segment_span(&rate, span_multiplier == 0 ? 1 : span_multiplier);
    if (f == 0) return KELMMXF_INVALID_DATA;
    // This is the KAG plus a segment of f entries, aligned to the edit unit alignment. A partition
    // adds f frames to it, plus a KAG-aligned footer segment of f entries when footer_index is
    // set.
    uint64_t overhead = entry * f + kag + e1 - entry;
    kelmmxf_align_size64(&overhead, cpd->edit_unit_alignment, 20);
    uint64_t partition = overhead + frame_size * f;
    if (footer_index) {
        uint64_t footer = e1 + f * entry - entry;
        kelmmxf_align_size64(&footer, kag, 20);
        partition += footer;
    }
    // The partition count estimated from space - kag costs 12 bytes each, plus 48, aligned to the
    // KAG.
    uint64_t rip = (space - kag) / partition * 12 + 48;
    kelmmxf_align_size64(&rip, kag, 20);
    if (space < rip) return KELMMXF_NO_SPACE;
    const uint64_t full = (space - rip) / partition;
    const uint64_t rest = space - rip - full * partition;
    // A trailing partial segment first pays its fixed part, and then each frame costs frame_size +
    // entry. Example: f = 25, full = 3, rest = 1000, single = 100, frame_size = 80 and entry = 10
    // give 75 + 900 / 90 = 85.
    const uint64_t single = e1 - entry;
    *out = f * full + (rest > single ? (rest - single) / (frame_size + entry) : 0);
    return KELMMXF_SUCCESS;
}
