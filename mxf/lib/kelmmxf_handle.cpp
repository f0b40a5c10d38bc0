// Clip handles and builders from the heap or the static pool, media buffers, reading through
// the caller's callbacks, and the open sequence.
#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_writer.h"
#include "mxf/lib/kelmmxf_read.h"
#include "mxf/lib/kelmmxf_klv.h"
#include "mxf/lib/kelmmxf_limits.h"
#include "mxf/lib/kelmmxf_maker.h"
#include "mxf/lib/kelmmxf_read_internal.h"
#include "platform/system_error.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// Every area of a pool slot starts on this boundary, so that records with 64-bit fields and
// item buffers are aligned wherever the slot begins.
constexpr uint64_t kAreaAlign = 16;

// Rounds a size up to the next multiple of kAreaAlign by adding 15 and clearing the low four bits,
// so 1 becomes 16, 16 stays 16 and 17 becomes 32; a size of 0 stays 0 and so takes no room in the
// slot.
constexpr uint64_t alignArea(uint64_t size) { return (size + kAreaAlign - 1) & ~(kAreaAlign - 1); }

// The areas of one slot, as offsets from the slot's start.
struct SlotLayout {
    // Offset of the builder record, always 0 because it is the first area taken.
    uint64_t builder = 0;
    uint64_t cpTemplate = 0;
    uint64_t templateBuffer = 0;
    // Everything from this offset to the end of the slot is zero-filled each time
    // kelmmxf_alloc_handle hands the slot's handle out; the builder, template record and template
    // buffer before it are not.
    uint64_t handle = 0;
    uint64_t partitionTable = 0;
    uint64_t indexTable = 0;
    uint64_t indexEntries = 0;
    uint64_t header = 0;
    uint64_t videoParams = 0;
    uint64_t designData = 0;
    // One offset per LUT area, filled in LUT order by slotLayout.
    uint64_t luts[KELMMXF_LUT_COUNT] = {};
    uint64_t lookFileInfo = 0;
    // Total bytes of one slot, already a multiple of kAreaAlign; slot i starts at i times this
    // value in the pool buffer.
    uint64_t size = 0;
};

// Lays the areas out back to back in a fixed order, each padded to kAreaAlign; only the partition
// table and index table grow with the partition count, so every other offset before or after them
// is fixed for a given count.
SlotLayout slotLayout(uint64_t partitions) {
    SlotLayout layout;
    uint64_t at = 0;
    // Hands out the current offset and moves the cursor past the padded size; for example, if the
    // builder took 40 bytes, the template record would start at 48.
    auto take = [&at](uint64_t bytes) {
        const uint64_t start = at;
        at += alignArea(bytes);
        return start;
    };
    layout.builder = take(sizeof(kelmmxf_builder));
    layout.cpTemplate = take(sizeof(kelmmxf_cp_template));
    layout.templateBuffer = take(KELMMXF_STATIC_TEMPLATE_SIZE);
    layout.handle = take(sizeof(kelmmxf_file_t));
    // Eight bytes per partition because attachSlotAreas uses this area as an array of uint64_t
    // partition offsets.
    layout.partitionTable = take(8 * partitions);
    layout.indexTable = take(uint64_t{KELMMXF_STATIC_INDEX_TABLE_PER_PARTITION} * partitions);
    layout.indexEntries = take(KELMMXF_STATIC_INDEX_ENTRIES_SIZE);
    layout.header = take(kelmmxf_static_item_size(KELMMXF_ITEM_HEADER));
    layout.videoParams = take(kelmmxf_static_item_size(KELMMXF_ITEM_VIDEO_PARAMS));
    layout.designData = take(kelmmxf_static_item_size(KELMMXF_ITEM_LUT_DESIGN_DATA));
    // Relies on the LUT item types being consecutive from KELMMXF_ITEM_LUT0, so that item type
    // KELMMXF_ITEM_LUT0 + i gives the size of LUT area i.
    for (uint32_t i = 0; i < KELMMXF_LUT_COUNT; ++i) layout.luts[i] = take(kelmmxf_static_item_size(KELMMXF_ITEM_LUT0 + i));
    layout.lookFileInfo = take(kelmmxf_static_item_size(KELMMXF_ITEM_LOOK_FILE_INFO));
    layout.size = at;
    return layout;
}

// Process-wide state of the static mode. `active` is read without the lock by
// kelmmxf_is_static; everything else is read and changed under it.
struct StaticPool {
    std::mutex lock;
    // Atomic so that kelmmxf_is_static can be polled without taking the lock; it is set only after
    // every other field is filled in, and cleared only after they are reset.
    std::atomic<bool> active{false};
    // Number of slots in use by this init, at most KELMMXF_STATIC_MAX_CLIPS; the allocators scan
    // only this many entries.
    uint32_t slotCount = 0;
    uint32_t frameCount = 0;
    // Partition count each slot was sized for; kelmmxf_file_init copies it into a pooled handle's
    // max_partition_count.
    uint32_t partitions = 0;
    // Per-slot flags, guarded by the lock; builders and handles of the same slot are handed out
    // independently.
    bool builderInUse[KELMMXF_STATIC_MAX_CLIPS] = {};
    bool handleInUse[KELMMXF_STATIC_MAX_CLIPS] = {};
    // Fixed addresses inside the pool buffer, set at init for slots below slotCount and null for
    // the rest; the free functions compare a returned pointer against these before clearing a
    // flag.
    kelmmxf_builder* builders[KELMMXF_STATIC_MAX_CLIPS] = {};
    kelmmxf_file_t* handles[KELMMXF_STATIC_MAX_CLIPS] = {};
    uint32_t size = 0;
    uint8_t* buffer = nullptr;
    SlotLayout layout;
};

StaticPool& pool() {
    // Function-local static, so the pool is built on first use in any thread.
    static StaticPool instance;
    return instance;
}

// Widened to 64 bits before the multiply so the slot offset is computed without 32-bit wraparound.
uint8_t* slotBase(const StaticPool& p, uint32_t slot) { return p.buffer + uint64_t{slot} * p.layout.size; }

// A buffer counts as holding something if it has either a host pointer or a valid device address,
// since either may have come from the host's alloc callback and needs its release.
bool holdsBytes(const kelmmxf_media_buffer& buffer) { return buffer.data != nullptr || buffer.address_valid != 0; }

// What kelmmxf_close releases, apart from the handle's own memory.
void releaseHandleContents(kelmmxf_file_t* handle) {
    // The scratch buffer is released through kelmmxf_media_release, so a host release callback
    // sees it; scratch_data is only an alias of its bytes and is cleared afterwards.
    if (holdsBytes(handle->scratch)) kelmmxf_media_release(handle, &handle->scratch);
    handle->scratch_data = nullptr;
    if (holdsBytes(handle->header_md)) kelmmxf_media_release(handle, &handle->header_md);
    if (holdsBytes(handle->search)) kelmmxf_media_release(handle, &handle->search);
    // Write buffers and write state exist only on write handles, so a reading handle never touches
    // these fields.
    if (handle->state_flags & KELMMXF_STATE_WRITE_HANDLE) {
        if (holdsBytes(handle->write_buffer)) kelmmxf_media_release(handle, &handle->write_buffer);
        if (holdsBytes(handle->write.header_buffer)) kelmmxf_media_release(handle, &handle->write.header_buffer);
        kelmmxf_write_state_release(handle);
    }
    // Drops this handle's reference; the record itself is freed only when the count reaches zero
    // outside static mode.
    if (handle->cp_template != nullptr) {
        kelmmxf_cp_template_release(handle->cp_template);
        handle->cp_template = nullptr;
    }
    // The segment arrays are freed in both modes, because they are never slot areas.
    std::free(handle->segment_ends);
    handle->segment_ends = nullptr;
    std::free(handle->segment_leads);
    handle->segment_leads = nullptr;
    // Pooled handles point their tables and items into the slot, so freeing them here would pass
    // interior pointers of the pool buffer to free; those areas are reused by the next
    // kelmmxf_alloc_handle instead.
    if (handle->static_slot != 0) return;  // the tables and items are areas of the slot
    std::free(handle->partition_offsets);
    std::free(handle->index_entries);
    std::free(handle->index_table);
    std::free(handle->item_header);
    // Clears each LUT pointer and size, so that a later use of the handle sees no LUT.
    for (uint32_t i = 0; i < KELMMXF_LUT_COUNT; ++i) {
        std::free(handle->item_luts[i]);
        handle->item_luts[i] = nullptr;
        handle->item_lut_sizes[i] = 0;
    }
    std::free(handle->item_lut_design_data);
    std::free(handle->item_video_params);
    std::free(handle->item_look_file_info);
}

// Points each table and item of a pooled handle at its fixed area in the slot, so that opening a
// clip in static mode needs no heap allocation for them.
void attachSlotAreas(kelmmxf_file_t* handle, uint8_t* base, const StaticPool& p) {
    const SlotLayout& l = p.layout;
    handle->partition_offsets = reinterpret_cast<uint64_t*>(base + l.partitionTable);
    handle->index_table = base + l.indexTable;
    // Size matches the area reserved by slotLayout for p.partitions partitions.
    handle->index_table_size = KELMMXF_STATIC_INDEX_TABLE_PER_PARTITION * p.partitions;
    handle->index_entries = base + l.indexEntries;
    // The entries area has one fixed size whatever the partition count.
    handle->index_entries_size = KELMMXF_STATIC_INDEX_ENTRIES_SIZE;
    handle->item_header = base + l.header;
    handle->item_video_params = base + l.videoParams;
    handle->item_lut_design_data = base + l.designData;
    for (uint32_t i = 0; i < KELMMXF_LUT_COUNT; ++i) handle->item_luts[i] = base + l.luts[i];
    handle->item_look_file_info = base + l.lookFileInfo;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Static mode
// ---------------------------------------------------------------------------------------
uint32_t kelmmxf_static_item_size(uint32_t item_type) {
    // Fixed per-item capacities of the static areas; any item type not listed gets 0, which
    // slotLayout would reserve no room for.
    uint32_t size = 0;
    switch (item_type) {
    case KELMMXF_ITEM_HEADER: size = 4096; break;
    case KELMMXF_ITEM_VIDEO_PARAMS: size = 152; break;
    case KELMMXF_ITEM_LUT_DESIGN_DATA: size = 65536; break;
    case 3: case 4: case 5: case 6: size = 215714; break;
    case KELMMXF_ITEM_LOOK_FILE_INFO: size = 1100; break;
    case KELMMXF_ITEM_SCRATCH: size = KELMMXF_SCRATCH_BUFFER_SIZE; break;
    case 17: case 19: size = 256; break;
    case 18: size = 32; break;
    default: size = 0; break;
    }
    // Rounds up to a multiple of 8, so 152 stays 152, 1100 becomes 1104 and 215714 becomes 215720.
    return (size + 7u) & ~7u;
}

// Lock-free check used by the template functions to choose between heap and pool behaviour.
bool kelmmxf_is_static() { return pool().active.load(); }

// Parameters are checked before the lock is taken, so a bad call never blocks on another thread
// holding it.
int32_t kelmmxf_static_init(uint32_t max_clip_count, uint32_t frame_count) {
    static const char* const kName = "kelmmxf_static_init";
    if (max_clip_count == 0) {
        kelmmxf_log(0, "%s: max_clip_count can not be 0", kName);
        return KELMMXF_BAD_PARAM;
    }
    if (frame_count == 0) {
        kelmmxf_log(0, "%s: frame count needed for multi body partition", kName);
        return KELMMXF_BAD_PARAM;
    }
    if (max_clip_count > KELMMXF_STATIC_MAX_CLIPS) {
        kelmmxf_log(0, "%s: max_clip_count %u above %u", kName, max_clip_count, KELMMXF_STATIC_MAX_CLIPS);
        return KELMMXF_OUT_OF_RANGE;
    }
    // Reserves one partition more than full partitions of frames; frame counts below
    // KELMMXF_STATIC_FRAMES_PER_PARTITION give 1, and exactly that many frames give 2.
    const uint32_t partitions = frame_count / KELMMXF_STATIC_FRAMES_PER_PARTITION + 1;
    const SlotLayout layout = slotLayout(partitions);
    const uint64_t total = layout.size * max_clip_count;  // both factors far below 2^32
    // The pool size is kept in a uint32_t field, so any total above 4294967295 bytes is refused
    // here.
    if (total > std::numeric_limits<uint32_t>::max()) {
        kelmmxf_log(0, "%s: static buffer of %llu bytes too large", kName, static_cast<unsigned long long>(total));
        return KELMMXF_OUT_OF_RANGE;
    }
    StaticPool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    // A second init while active is refused, so existing slots and the handles pointing into them
    // are never replaced.
    if (p.active.load()) {
        kelmmxf_log(0, "%s: static mode already active", kName);
        return KELMMXF_OUT_OF_RANGE;
    }
    // calloc gives zero-filled slots from the start; allocation happens under the lock, so two
    // concurrent inits cannot both create a buffer.
    auto* buffer = static_cast<uint8_t*>(std::calloc(total, 1));
    if (buffer == nullptr) {
        kelmmxf_log(0, "%s: could not allocate %lu bytes for static buffer", kName, static_cast<unsigned long>(total));
        return KELMMXF_ALLOC_FAILED;
    }
    kelmmxf_log(5, "%s: allocated %lu bytes static buffer", kName, static_cast<unsigned long>(total));
    p.buffer = buffer;
    p.size = static_cast<uint32_t>(total);
    p.layout = layout;
    p.slotCount = max_clip_count;
    p.frameCount = frame_count;
    p.partitions = partitions;
    // All KELMMXF_STATIC_MAX_CLIPS entries are reset, and entries from max_clip_count upward are
    // set to null, so nothing of an earlier init with more slots is kept.
    for (uint32_t i = 0; i < KELMMXF_STATIC_MAX_CLIPS; ++i) {
        p.builderInUse[i] = false;
        p.handleInUse[i] = false;
        p.builders[i] = i < max_clip_count ? reinterpret_cast<kelmmxf_builder*>(slotBase(p, i) + layout.builder) : nullptr;
        p.handles[i] = i < max_clip_count ? reinterpret_cast<kelmmxf_file_t*>(slotBase(p, i) + layout.handle) : nullptr;
    }
    // Set last, so a thread that sees static mode active also finds the buffer and slot tables
    // filled in.
    p.active.store(true);
    return KELMMXF_SUCCESS;
}

// Closes every handle and destroys every builder still out, then wipes and frees the pool; calling
// it when static mode is off does nothing and succeeds.
int32_t kelmmxf_static_deinit() {
    StaticPool& p = pool();
    kelmmxf_file_t* openHandles[KELMMXF_STATIC_MAX_CLIPS] = {};
    kelmmxf_builder* openBuilders[KELMMXF_STATIC_MAX_CLIPS] = {};
    {
        std::lock_guard<std::mutex> guard(p.lock);
        // Only the slots of this init are collected; the open pointers are copied out so the lock
        // can be dropped before the release calls.
        if (!p.active.load()) return KELMMXF_SUCCESS;
        for (uint32_t i = 0; i < p.slotCount; ++i) {
            if (p.handleInUse[i]) openHandles[i] = p.handles[i];
            if (p.builderInUse[i]) openBuilders[i] = p.builders[i];
        }
    }
    // Released outside the lock: the release callbacks are the host's code.
    for (kelmmxf_file_t* handle : openHandles)
        if (handle != nullptr) kelmmxf_close(handle);
    // Builders are destroyed after handles; kelmmxf_close and kelmmxf_builder_destroy each return
    // their slot through the free functions, which take the lock themselves.
    for (kelmmxf_builder* builder : openBuilders)
        if (builder != nullptr) kelmmxf_builder_destroy(builder);
    // Taken again for the reset, because the frees above could not run while it was held.
    std::lock_guard<std::mutex> guard(p.lock);
    // Zeroed before free so that no clip data stays in the freed memory.
    std::memset(p.buffer, 0, p.size);
    std::free(p.buffer);
    p.buffer = nullptr;
    p.size = 0;
    p.slotCount = 0;
    p.frameCount = 0;
    p.partitions = 0;
    for (uint32_t i = 0; i < KELMMXF_STATIC_MAX_CLIPS; ++i) {
        p.builderInUse[i] = p.handleInUse[i] = false;
        p.builders[i] = nullptr;
        p.handles[i] = nullptr;
    }
    p.active.store(false);
    return KELMMXF_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Handles, builders, templates
// ---------------------------------------------------------------------------------------
kelmmxf_file_t* kelmmxf_alloc_handle(kelmmxf_builder* builder) {
    // In static mode the first free slot's handle is returned, or null when every slot is taken;
    // there is no heap fallback while static mode is active.
    StaticPool& p = pool();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if (p.active.load()) {
            for (uint32_t i = 0; i < p.slotCount; ++i) {
                if (p.handleInUse[i]) continue;
                p.handleInUse[i] = true;
                kelmmxf_file_t* handle = p.handles[i];
                // The handle and its areas start zero-filled, so that nothing of an earlier
                // clip is ever parsed as this one's.
                uint8_t* base = slotBase(p, i);
                // Zeroes the handle and every area after it in the slot, so the partition and
                // index tables and all item areas start empty.
                std::memset(base + p.layout.handle, 0, p.layout.size - p.layout.handle);
                // Slot index plus one, so that 0 keeps meaning a heap handle in the free and
                // release functions.
                handle->static_slot = static_cast<int32_t>(i) + 1;
                attachSlotAreas(handle, base, p);
                // A pooled handle points at the builder's template record without raising its
                // reference count.
                if (builder != nullptr) handle->cp_template = builder->cp_template;
                return handle;
            }
            return nullptr;
        }
    }
    // Heap mode: zero-filled handle, so static_slot is 0 and every pointer the close path frees
    // starts null.
    auto* handle = static_cast<kelmmxf_file_t*>(std::calloc(1, sizeof(kelmmxf_file_t)));
    if (handle != nullptr && builder != nullptr && builder->cp_template != nullptr) {
        handle->cp_template = builder->cp_template;
        // Each heap handle that shares a builder's template holds its own reference, which
        // kelmmxf_close drops again.
        ++handle->cp_template->reference_count;
    }
    return handle;
}

// Heap handles are freed; a pooled handle only marks its slot free, and its memory stays in the
// pool.
void kelmmxf_free_handle(kelmmxf_file_t* handle) {
    if (handle == nullptr) return;
    if (handle->static_slot != 0) {
        StaticPool& p = pool();
        std::lock_guard<std::mutex> guard(p.lock);
        const auto slot = static_cast<uint32_t>(handle->static_slot - 1);
        // The slot flag is cleared only if static mode is still on and the pointer is exactly that
        // slot's handle; otherwise the call does nothing.
        if (p.active.load() && slot < p.slotCount && p.handles[slot] == handle) p.handleInUse[slot] = false;
        return;
    }
    std::free(handle);
}

// Must run before any read, since it sets the scratch buffer and the partition limit that reading
// uses.
int32_t kelmmxf_file_init(kelmmxf_file_t* handle, uint32_t flags, kelmmxf_media_alloc_callback alloc) {
    if (handle == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", "kelmmxf_file_init");
        return KELMMXF_BAD_PARAM;
    }
    handle->open_flags = flags;
    handle->callbacks.media_alloc = alloc;
    // A pooled handle's partition table was sized for the pool's partition count, so it may not
    // hold more partitions than that.
    handle->max_partition_count = handle->static_slot != 0 ? pool().partitions : KELMMXF_MAX_PARTITIONS;
    handle->scratch.kind = 0;
    // Anything other than exactly KELMMXF_SCRATCH_BUFFER_SIZE bytes counts as failure, including a
    // host callback that returns fewer bytes.
    const int32_t got = kelmmxf_media_alloc(handle, &handle->scratch, KELMMXF_SCRATCH_BUFFER_SIZE);
    if (got != static_cast<int32_t>(KELMMXF_SCRATCH_BUFFER_SIZE)) {
        kelmmxf_log(0, "allocation of scratch buffer failed");
        // A short or partial allocation is still handed back, through the host's release callback
        // if one is set.
        if (got > 0 || holdsBytes(handle->scratch)) kelmmxf_media_release(handle, &handle->scratch);
        return KELMMXF_ALLOC_FAILED;
    }
    // scratch_data aliases the buffer's bytes, so it stays valid only until the scratch buffer is
    // released at close.
    handle->scratch_data = handle->scratch.data;
    handle->scratch_size = KELMMXF_SCRATCH_BUFFER_SIZE;
    return KELMMXF_SUCCESS;
}

// Mirrors kelmmxf_alloc_handle: in static mode the first free slot's builder, or null when all are
// taken; otherwise a zero-filled heap builder.
kelmmxf_builder* kelmmxf_alloc_builder() {
    StaticPool& p = pool();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if (p.active.load()) {
            for (uint32_t i = 0; i < p.slotCount; ++i) {
                if (p.builderInUse[i]) continue;
                p.builderInUse[i] = true;
                kelmmxf_builder* builder = p.builders[i];
                // The builder, its template buffer and its template record are all zeroed, so no
                // template of an earlier clip survives.
                std::memset(builder, 0, sizeof *builder);
                uint8_t* base = slotBase(p, i);
                std::memset(base + p.layout.templateBuffer, 0, KELMMXF_STATIC_TEMPLATE_SIZE);
                auto* record = reinterpret_cast<kelmmxf_cp_template*>(base + p.layout.cpTemplate);
                std::memset(record, 0, sizeof *record);
                // The slot's template record starts with one reference, owned by the builder; in
                // static mode kelmmxf_cp_template_release never frees it.
                record->reference_count = 1;
                record->data = base + p.layout.templateBuffer;
                record->length = KELMMXF_STATIC_TEMPLATE_SIZE;
                builder->cp_template = record;
                // In static mode the frame limit is the frame count the pool was sized for, not
                // KELMMXF_BUILDER_FRAME_LIMIT.
                builder->frame_limit = p.frameCount;
                builder->static_slot = static_cast<int32_t>(i) + 1;
                return builder;
            }
            return nullptr;
        }
    }
    // Heap builders have no template until one is attached; static_slot is 0 from calloc.
    auto* builder = static_cast<kelmmxf_builder*>(std::calloc(1, sizeof(kelmmxf_builder)));
    if (builder != nullptr) builder->frame_limit = KELMMXF_BUILDER_FRAME_LIMIT;
    return builder;
}

// Same rule as kelmmxf_free_handle: heap builders are freed, pooled ones only mark their slot free
// after the pointer matches.
void kelmmxf_free_builder(kelmmxf_builder* builder) {
    if (builder == nullptr) return;
    if (builder->static_slot != 0) {
        StaticPool& p = pool();
        std::lock_guard<std::mutex> guard(p.lock);
        const auto slot = static_cast<uint32_t>(builder->static_slot - 1);
        if (p.active.load() && slot < p.slotCount && p.builders[slot] == builder) p.builderInUse[slot] = false;
        return;
    }
    std::free(builder);
}

// Frees the history, drops the builder's template reference and then gives back the builder
// itself, in that order because the builder's fields are read first.
void kelmmxf_builder_destroy(kelmmxf_builder* builder) {
    if (builder == nullptr) return;
    std::free(builder->history);
    builder->history = nullptr;
    kelmmxf_cp_template_release(builder->cp_template);
    builder->cp_template = nullptr;
    kelmmxf_free_builder(builder);
}

// Returns null in static mode, where each builder's template record is a slot area.
kelmmxf_cp_template* kelmmxf_cp_template_alloc() {
    if (kelmmxf_is_static()) return nullptr;
    auto* record = static_cast<kelmmxf_cp_template*>(std::calloc(1, sizeof(kelmmxf_cp_template)));
    if (record != nullptr) record->reference_count = 1;
    return record;
}

// Ignores null and records already at zero, so a second release of a dead record does nothing.
void kelmmxf_cp_template_release(kelmmxf_cp_template* record) {
    if (record == nullptr || record->reference_count == 0) return;
    // With a count of 2, the first release leaves 1 and frees nothing; the second reaches 0 and
    // frees the data and the record, but only outside static mode.
    if (--record->reference_count != 0 || kelmmxf_is_static()) return;
    std::free(record->data);
    std::free(record);
}

// Releases the buffers and tables first, because releaseHandleContents reads the handle's fields,
// then returns the handle itself.
void kelmmxf_close(kelmmxf_file_t* handle) {
    if (handle == nullptr) return;
    releaseHandleContents(handle);
    kelmmxf_free_handle(handle);
}

// ---------------------------------------------------------------------------------------
// Media buffers
// ---------------------------------------------------------------------------------------
int32_t kelmmxf_media_alloc(kelmmxf_file_t* handle, kelmmxf_media_buffer* buffer, uint32_t size) {
    // Uses the host's alloc callback when one is set, and calloc otherwise; it returns the number
    // of usable bytes or a negative status.
    if (handle == nullptr || buffer == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", "kelmmxf_media_alloc");
        return KELMMXF_BAD_PARAM;
    }
    // The kind is reset before any allocation, so a buffer from calloc is always of kind 0.
    buffer->kind = 0;
    if (handle->callbacks.media_alloc != nullptr) {
        const int32_t got = handle->callbacks.media_alloc(buffer, size);
        // No byte the host hands over is parsed before the library wrote it.
        if (got > 0 && buffer->data != nullptr) std::memset(buffer->data, 0, static_cast<uint32_t>(got) < size ? static_cast<uint32_t>(got) : size);
        return got;
    }
    buffer->address_valid = 0;
    // A zero-byte request still gets one byte, so data is non-null on success; the return value is
    // then 0.
    buffer->data = static_cast<uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
    if (buffer->data == nullptr) {
        kelmmxf_log(0, "alloc of media buffer failed");
        return KELMMXF_ALLOC_FAILED;
    }
    // The byte count is returned as int32_t, so sizes above 2147483647 are reported as 2147483647
    // while the full size is allocated.
    return static_cast<int32_t>(size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
                                    ? std::numeric_limits<int32_t>::max()
                                    : size);
}

// The buffer goes back through the host's release callback if one is set, or to free otherwise;
// either way both its pointer and address are cleared afterwards, so holdsBytes is false.
void kelmmxf_media_release(kelmmxf_file_t* handle, kelmmxf_media_buffer* buffer) {
    if (handle == nullptr || buffer == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", "kelmmxf_media_release");
        return;
    }
    if (handle->callbacks.media_release != nullptr)
        handle->callbacks.media_release(buffer);
    else
        std::free(buffer->data);
    buffer->data = nullptr;
    buffer->address_valid = 0;
}

// Marks the buffer as having a valid device address; the host pointer is left as it is.
int32_t kelmmxf_media_buffer_address_set(kelmmxf_media_buffer* buffer, uint64_t address) {
    if (buffer == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", "kelmmxf_media_buffer_address_set");
        return KELMMXF_BAD_PARAM;
    }
    buffer->address = address;
    buffer->address_valid = 1;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_media_buffer_address_invalidate(kelmmxf_media_buffer* buffer) {
    if (buffer == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", "kelmmxf_media_buffer_address_invalidate");
        return KELMMXF_BAD_PARAM;
    }
    buffer->address_valid = 0;
    return KELMMXF_SUCCESS;
}

// Makes destination describe the bytes at offset inside source; fields already set in destination
// are kept rather than overwritten.
int32_t kelmmxf_media_buffer_offset(kelmmxf_media_buffer* destination, const kelmmxf_media_buffer* source,
                                    uint32_t offset) {
    static const char* const kName = "kelmmxf_media_buffer_offset";
    if (destination == nullptr || source == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", kName);
        return KELMMXF_BAD_PARAM;
    }
    kelmmxf_log(6, "%s in: src 0x%016llx %p t %u val %u, dst 0x%016llx %p t %u val %u, o %u", kName,
                static_cast<unsigned long long>(source->address), static_cast<const void*>(source->data), source->kind,
                source->address_valid, static_cast<unsigned long long>(destination->address),
                static_cast<const void*>(destination->data), destination->kind, destination->address_valid, offset);
    if (source->data != nullptr) {
        // A destination with its own pointer keeps it; otherwise it points offset bytes into the
        // source, for example source data plus 64 for offset 64.
        if (destination->data == nullptr) destination->data = source->data + offset;
        // An address is carried over only from a kind-1 source and only if the destination has no
        // valid address yet.
        if (source->kind == 1 && destination->address_valid == 0) {
            destination->kind = 1;
            destination->address = source->address + offset;
            destination->address_valid = source->address_valid;
        }
    } else {
        // Without host bytes in the source, the destination may only describe an address, so its
        // pointer is cleared and kind and address come from the source.
        destination->data = nullptr;
        if (destination->address_valid == 0) {
            destination->kind = source->kind;
            destination->address = source->address + offset;
            destination->address_valid = source->address_valid;
        }
    }
    kelmmxf_log(6, "%s out: dst 0x%016llx %p t %u val %u, o %u", kName,
                static_cast<unsigned long long>(destination->address), static_cast<const void*>(destination->data),
                destination->kind, destination->address_valid, offset);
    return KELMMXF_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------
int64_t kelmmxf_file_read(kelmmxf_file_t* handle, kelmmxf_media_buffer* buffer, uint64_t offset, int64_t position,
                          uint64_t size) {
    // Calls the read callback in a loop until size bytes arrived, the callback returned 0, or the
    // known file end was reached; it returns the bytes read or a negative status.
    static const char* const kName = "kelmmxf_file_read";
    if (handle == nullptr || buffer == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", kName);
        return KELMMXF_BAD_PARAM;
    }
    if (handle->callbacks.read == nullptr) {
        kelmmxf_log(0, "Error: %s no read callback set", kName);
        return KELMMXF_BAD_PARAM;
    }
    if (size == 0) return 0;
    // Every position and buffer offset of the loop must be representable.
    int64_t lastPosition = 0;
    uint64_t lastOffset = 0;
    // Position 9223372036854775797 with size 20 overflows, so it is refused before any callback,
    // and no later sum in the loop can overflow.
    if (size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
        __builtin_add_overflow(position, static_cast<int64_t>(size), &lastPosition) ||
        __builtin_add_overflow(offset, size, &lastOffset)) {
        kelmmxf_log(0, "%s: read of %llu bytes at %lld out of range", kName, static_cast<unsigned long long>(size),
                    static_cast<long long>(position));
        return KELMMXF_OUT_OF_RANGE;
    }
    uint64_t done = 0;
    for (;;) {
        const int64_t at = position + static_cast<int64_t>(done);
        // With a known file size the loop stops at the end; for example position 100, size 50 and
        // file size 120 return 20 after the first 20 bytes.
        if (handle->file_size != 0 && at >= 0 && static_cast<uint64_t>(at) == handle->file_size)
            return static_cast<int64_t>(done);
        // A negative position is passed to the callback unchanged, with the flag set to 1.
        const kelmmxf_read_position where{at, at < 0 ? 1u : 0u};
        // errno is cleared so that a value read after a failing callback comes from that callback.
        errno = 0;
        const int64_t got = handle->callbacks.read(buffer, offset + done, &where, size - done, handle->callbacks.user);
        if (got < 0) {
            const int error = errno;
            kelmmxf_log(0, "error during read (%d/%s)", error, platform::systemErrorText(error).c_str());
            errno = error;  // for the caller's own message
            return KELMMXF_READ_FAILED;
        }
        // A zero return ends the loop as a short read; position 100, size 50 and a callback giving
        // 30 then 0 returns 30.
        if (got == 0) return static_cast<int64_t>(done);
        // A callback that claims more than was asked is a failure, because done could otherwise
        // pass size and the offsets would leave the buffer.
        if (static_cast<uint64_t>(got) > size - done) {
            kelmmxf_log(0, "%s: read callback delivered %lld bytes, %llu asked", kName, static_cast<long long>(got),
                        static_cast<unsigned long long>(size - done));
            return KELMMXF_READ_FAILED;
        }
        done += static_cast<uint64_t>(got);
        // Callbacks giving 30 then 20 for size 50 end here with 50.
        if (done == size) return static_cast<int64_t>(done);
    }
}

// Copies count bytes from offset in the media buffer into destination, through the host's callback
// if set, or by memcpy from the host pointer otherwise.
int32_t kelmmxf_cpyin(kelmmxf_file_t* handle, void* destination, const kelmmxf_media_buffer* buffer, uint64_t offset,
                      uint32_t count) {
    static const char* const kName = "kelmmxf_cpyin";
    if (handle == nullptr || destination == nullptr || buffer == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", kName);
        return KELMMXF_BAD_PARAM;
    }
    if (count == 0) return 0;
    if (count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return KELMMXF_OUT_OF_RANGE;
    if (handle->callbacks.cpyin != nullptr) {
        const int32_t got = handle->callbacks.cpyin(destination, buffer, offset, count, handle->callbacks.user);
        // Any non-negative callback result is reported as the full count; only a negative status
        // is passed on.
        return got < 0 ? got : static_cast<int32_t>(count);
    }
    if (buffer->data == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", kName);
        return KELMMXF_BAD_PARAM;
    }
    std::memcpy(destination, buffer->data + offset, count);
    return static_cast<int32_t>(count);
}

// Asks the host for file attributes and keeps only the first one as the file size, which
// kelmmxf_file_read uses to stop at the end.
int32_t kelmmxf_file_attribs_get(kelmmxf_file_t* handle) {
    static const char* const kName = "kelmmxf_file_attribs_get";
    if (handle == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", kName);
        return KELMMXF_BAD_PARAM;
    }
    if (handle->callbacks.file_attribs == nullptr) {
        kelmmxf_log(4, "%s: no attrib callback set", kName);
        // Without the callback the file size stays 0, and kelmmxf_file_read then reads until a
        // callback returns 0.
        return KELMMXF_NOT_AVAILABLE;
    }
    uint64_t attributes[4] = {};
    const int32_t result = handle->callbacks.file_attribs(attributes, handle->callbacks.user);
    if (result < 0) return result;
    handle->file_size = attributes[0];
    return KELMMXF_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------
kelmmxf_file_t* kelmmxf_new_reading_handle(const char* caller, const kelmmxf_io_callbacks* callbacks, uint32_t flags,
                                           int32_t* status) {
    // Builds a handle ready for reading from the host callbacks; on failure the handle is given
    // back and status holds the error.
    int32_t ignored = 0;
    // Lets the error paths assign unconditionally; when status is null the value goes to a local
    // and is lost.
    int32_t& result = status != nullptr ? *status : ignored;
    if (callbacks == nullptr || status == nullptr) {
        kelmmxf_log(0, "%s: called with 0 pointer", caller);
        result = KELMMXF_BAD_PARAM;
        return nullptr;
    }
    // Host-allocated buffers must be returned through the host, so an alloc callback without a
    // release callback is refused.
    if (callbacks->media_alloc != nullptr && callbacks->media_release == nullptr) {
        kelmmxf_log(0, "release callback is needed");
        result = KELMMXF_BAD_PARAM;
        return nullptr;
    }
    kelmmxf_file_t* handle = kelmmxf_alloc_handle(nullptr);
    if (handle == nullptr) {
        kelmmxf_log(0, "allocation of administration data structure failed");
        result = KELMMXF_ALLOC_FAILED;
        return nullptr;
    }
    // A partial scratch allocation is given back through the host's release callback, so it
    // must be known before the scratch buffer is allocated.
    handle->callbacks.media_release = callbacks->media_release;
    handle->callbacks.user = callbacks->user;
    const int32_t init = kelmmxf_file_init(handle, flags, callbacks->media_alloc);
    if (init != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "kelmmxf_init failed: %d", init);
        // The scratch buffer was already released by kelmmxf_file_init on failure, so only the
        // handle is given back here.
        kelmmxf_free_handle(handle);
        result = init;
        return nullptr;
    }
    // The full set of callbacks is copied only after init, overwriting the alloc, release and user
    // entries set so far with the same values.
    handle->callbacks = *callbacks;
    // A minimum I/O size of 0 is taken as 1.
    if (handle->callbacks.min_io == 0) handle->callbacks.min_io = 1;
    return handle;
}

// Opens a clip for reading by running each open step in turn; on any failure the handle is closed
// and null returned with status set, and on success the handle is returned.
kelmmxf_file_t* kelmmxf_open_read(const kelmmxf_io_callbacks* callbacks, uint32_t flags, int32_t* status) {
    // Checked here, before the shared helper, because only reading needs a read callback; null
    // callbacks or status are left to the helper's own check.
    if (callbacks != nullptr && status != nullptr && callbacks->read == nullptr) {
        kelmmxf_log(0, "read callback is needed");
        *status = KELMMXF_BAD_PARAM;
        return nullptr;
    }
    kelmmxf_file_t* handle = kelmmxf_new_reading_handle("kelmmxf_open_read", callbacks, flags, status);
    if (handle == nullptr) return nullptr;
    int32_t& result = *status;

    // The open steps in their order; the first failure ends the open.
    int32_t code = kelmmxf_synchronize(handle, 1);
    if (code != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "kelmmxf_synchronize failed:%d", code);
        kelmmxf_close(handle);
        result = code;
        return nullptr;
    }

    code = kelmmxf_read_init_header(handle);
    if (code != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "kelmmxf_read_init_header failed: %d", code);
        kelmmxf_close(handle);
        result = code;
        return nullptr;
    }
    code = kelmmxf_init_index_access(handle);
    if (code != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "kelmmxf_init_index_access failed: %d", code);
        kelmmxf_close(handle);
        result = code;
        return nullptr;
    }
    // Selects generation -1 as the active index.
    code = kelmmxf_set_active_generation_index(handle, -1);
    if (code != KELMMXF_SUCCESS) {
        kelmmxf_log(0, "kelmmxf_set_active_generation_index: %d", code);
        kelmmxf_close(handle);
        result = code;
        return nullptr;
    }
    // The maker's items; without open flag 4 a clip needs them.
    code = handle->metadata_scheme == 2 ? kelmmxf_read_kelm_metadata_new(handle) : kelmmxf_read_kelm_metadata(handle);
    // With KELMMXF_OPEN_OTHER_ESSENCE a failed metadata read is ignored and the open goes on
    // without those items.
    if (code != KELMMXF_SUCCESS && !(flags & KELMMXF_OPEN_OTHER_ESSENCE)) {
        kelmmxf_log(0, "kelmmxf_read_kelm_metadata failed: %d", code);
        kelmmxf_close(handle);
        result = code;
        return nullptr;
    }

    code = kelmmxf_detail::checkIndexAgainstPackages(handle);
    if (code != KELMMXF_SUCCESS) {
        kelmmxf_close(handle);
        result = code;
        return nullptr;
    }
    // Runs last, after the index has been checked against the packages, and cannot fail.
    kelmmxf_detail::limitDurationToFile(handle);

    // A clip that needs recovery is still returned as an open handle, with KELMMXF_RECOVERY_NEEDED
    // in status rather than success.
    result = (handle->state_flags & KELMMXF_STATE_RECOVERY_NEEDED) ? KELMMXF_RECOVERY_NEEDED : KELMMXF_SUCCESS;
    return handle;
}
