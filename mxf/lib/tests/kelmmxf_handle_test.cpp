/*
 * Tests the reader handle from opening to closing. `kelmmxf_open_read` synchronises on the header
 * partition behind any run-in and gets its buffers through host or heap allocators;
 * `kelmmxf_file_read` splits a request into callback reads; media buffer helpers derive offset and
 * address-only buffers. The static pool is process-wide: `kelmmxf_static_init` sets it up,
 * `kelmmxf_alloc_handle` hands out slots and `kelmmxf_static_deinit` frees what is still open. So
 * each static test pairs init with deinit, and the heap-handle tests assume static mode is off.
 * `g_releases` is shared by the allocator tests and reset before each use.
 */
#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_limits.h"
#include "testing/mxf/klv_builder.h"
#include "testing/mxf/mxf_memory_source.h"
#include "testing/mxf_layouts/mxf_layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {
namespace kelmmxf_handle_test {

using fixtures::MxfLogCapture;
using fixtures::MxfMemorySource;
namespace klv = fixtures::klv;

// A clip with `runIn` bytes before its header partition pack.
std::vector<uint8_t> clipWithRunIn(uint32_t runIn) {
    // The other layout options keep their defaults; only the run-in size changes.
    fixtures::LayoutOptions options;
    options.runIn = runIn;
    return fixtures::buildLayout(options).bytes;
}

// A media allocator that hands out fewer bytes than asked, and counts releases.
int g_releases = 0;
// Reports half the requested size, so any scratch request comes up short; the library must still
// release the partial block, which the counted release shows.
int32_t partialAlloc(kelmmxf_media_buffer* buffer, uint32_t size) {
    buffer->data = static_cast<uint8_t*>(std::malloc(size / 2));
    return static_cast<int32_t>(size / 2);
}
// Fills the block with 0xEE so a test can tell whether the library zeroes host buffers before use.
int32_t fullAlloc(kelmmxf_media_buffer* buffer, uint32_t size) {
    buffer->data = static_cast<uint8_t*>(std::malloc(size));
    std::memset(buffer->data, 0xEE, size);  // stale bytes the library must not see
    return static_cast<int32_t>(size);
}
// Counts every release, so tests can check how many host buffers the library hands back.
void countingRelease(kelmmxf_media_buffer* buffer) {
    ++g_releases;
    std::free(buffer->data);
}

// Both incomplete records are refused with status -1 before any handle is returned, and each logs
// its own reason.
TEST(KelmmxfOpenRead, RefusesIncompleteCallbackRecords) {
    MxfMemorySource source(clipWithRunIn(0));
    kelmmxf_io_callbacks noRead = source.callbacks();
    noRead.read = nullptr;
    // A host allocator is set without a matching release, which open must refuse.
    kelmmxf_io_callbacks noRelease = source.callbacks();
    noRelease.media_alloc = &fullAlloc;
    const struct {
        kelmmxf_io_callbacks callbacks;
        const char* message;
    } cases[] = {
        {noRead, "read callback is needed"},
        {noRelease, "release callback is needed"},
    };
    for (const auto& c : cases) {
        MxfLogCapture capture(0);
        int32_t status = 99;
        EXPECT_EQ(kelmmxf_open_read(&c.callbacks, 4, &status), nullptr);
        EXPECT_EQ(status, -1);
        EXPECT_TRUE(capture.contains(c.message, 0)) << c.message;
    }
}

// With 1000 run-in bytes, the reader records the run-in and stops reading at the pack. It also
// keeps the open flags and applies the heap defaults for minimum IO, partition count and scratch
// size.
TEST(KelmmxfOpenRead, SynchronisesOnTheHeaderPartition) {
    MxfMemorySource source(clipWithRunIn(1000));
    kelmmxf_io_callbacks callbacks = source.callbacks();
    int32_t status = 99;
    kelmmxf_file_t* handle = kelmmxf_open_read(&callbacks, 4, &status);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(handle->run_in, 1000u);
    EXPECT_EQ(handle->read_position, 1000);
    EXPECT_EQ(handle->open_flags, 4u);
    EXPECT_EQ(handle->callbacks.min_io, 1u);
    EXPECT_EQ(handle->max_partition_count, 81920u);
    EXPECT_EQ(handle->scratch_size, 131072u);
    kelmmxf_close(handle);
}

// 70000 zero bytes hold no partition pack, so synchronisation fails with -5. Open logs the failing
// step and returns null, having closed its own handle.
TEST(KelmmxfOpenRead, FailedStepClosesTheHandle) {
    MxfMemorySource source(std::vector<uint8_t>(70000, 0));
    kelmmxf_io_callbacks callbacks = source.callbacks();
    MxfLogCapture capture(0);
    int32_t status = 0;
    EXPECT_EQ(kelmmxf_open_read(&callbacks, 4, &status), nullptr);
    EXPECT_EQ(status, -5);
    EXPECT_TRUE(capture.contains("kelmmxf_synchronize failed:-5", 0));
}

// A short scratch allocation counts as failure (-3), and the partial block is released exactly
// once.
TEST(KelmmxfOpenRead, PartialScratchAllocationIsGivenBack) {
    MxfMemorySource source(clipWithRunIn(0));
    kelmmxf_io_callbacks callbacks = source.callbacks();
    callbacks.media_alloc = &partialAlloc;
    callbacks.media_release = &countingRelease;
    g_releases = 0;
    MxfLogCapture capture(0);
    int32_t status = 0;
    EXPECT_EQ(kelmmxf_open_read(&callbacks, 4, &status), nullptr);
    EXPECT_EQ(status, -3);
    EXPECT_EQ(g_releases, 1);
    EXPECT_TRUE(capture.contains("allocation of scratch buffer failed", 0));
    EXPECT_TRUE(capture.contains("kelmmxf_init failed: -3", 0));
}

// A 10-byte run-in keeps the read small, so the scratch buffer's last byte (index 131071 of
// 131072) is never read into.
TEST(KelmmxfOpenRead, HostBuffersAreZeroedAndReleasedAtClose) {
    MxfMemorySource source(clipWithRunIn(10));
    kelmmxf_io_callbacks callbacks = source.callbacks();
    callbacks.media_alloc = &fullAlloc;
    callbacks.media_release = &countingRelease;
    g_releases = 0;
    int32_t status = 0;
    kelmmxf_file_t* handle = kelmmxf_open_read(&callbacks, 4, &status);
    ASSERT_NE(handle, nullptr);
    // Beyond the bytes read, the scratch buffer holds zeros, not the host's stale bytes.
    EXPECT_EQ(handle->scratch_data[131071], 0);
    kelmmxf_close(handle);
    EXPECT_EQ(g_releases, 2);  // the scratch buffer and the header metadata buffer
}

// `calls` lists every read callback in order, each with its file position, from-end flag, buffer
// offset and requested size.
struct ReadCase {
    const char* name;
    uint64_t maxChunk;
    uint64_t fileSize;  // reported through the attributes callback; 0: none
    int64_t position;
    uint64_t size;
    int64_t result;
    std::vector<MxfMemorySource::Call> calls;
};

// The loop resumes after short reads. With maxChunk 7, a 20-byte read at 10 into buffer offset 5
// asks for 20 at 10, then 13 at 17 into offset 12, then 6 at 24 into offset 19, for 7 + 7 + 6 =
// 20. A zero-length callback result ends the read, as in "end of file". A known file size stops
// the loop without a further call.
TEST(KelmmxfFileRead, LoopTable) {
    const ReadCase cases[] = {
        {"whole", 0, 0, 0, 20, 20, {{0, 0, 5, 20}}},
        {"short reads resumed", 7, 0, 10, 20, 20, {{10, 0, 5, 20}, {17, 0, 12, 13}, {24, 0, 19, 6}}},
        {"end of file", 0, 0, 90, 20, 10, {{90, 0, 5, 20}, {100, 0, 15, 10}}},
        {"at the known size", 0, 100, 100, 20, 0, {}},
        {"stops at the known size", 0, 100, 95, 20, 5, {{95, 0, 5, 20}}},
        {"from the end", 0, 0, -12, 12, 12, {{-12, 1, 5, 12}}},
        {"nothing asked", 0, 0, 0, 0, 0, {}},
    };
    // Each byte holds its own offset, so the target's first and last copied bytes show which file
    // range arrived.
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    for (const ReadCase& c : cases) {
        MxfMemorySource source(bytes);
        source.setMaxChunk(c.maxChunk);
        kelmmxf_file_t handle{};
        // The `true` source offers the attributes callback; only when a case gives a nonzero
        // fileSize is it called, and that sets file_size to the source's 100 bytes.
        handle.callbacks = source.callbacks(true);
        if (c.fileSize != 0) {
            ASSERT_EQ(kelmmxf_file_attribs_get(&handle), 0);
        }
        std::vector<uint8_t> target(64, 0xFF);
        kelmmxf_media_buffer buffer{};
        buffer.data = target.data();
        EXPECT_EQ(kelmmxf_file_read(&handle, &buffer, 5, c.position, c.size), c.result) << c.name;
        ASSERT_EQ(source.calls().size(), c.calls.size()) << c.name;
        for (size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_EQ(source.calls()[i].position, c.calls[i].position) << c.name << " call " << i;
            EXPECT_EQ(source.calls()[i].fromEnd, c.calls[i].fromEnd) << c.name << " call " << i;
            EXPECT_EQ(source.calls()[i].bufferOffset, c.calls[i].bufferOffset) << c.name << " call " << i;
            EXPECT_EQ(source.calls()[i].size, c.calls[i].size) << c.name << " call " << i;
        }
        if (c.result > 0) {
            // Negative positions count from the end of the 100-byte source, so -12 starts at byte
            // 88.
            const int64_t first = c.position < 0 ? 100 + c.position : c.position;
            EXPECT_EQ(target[5], static_cast<uint8_t>(first)) << c.name;
            EXPECT_EQ(target[5 + static_cast<size_t>(c.result) - 1], static_cast<uint8_t>(first + c.result - 1)) << c.name;
        }
    }
}

TEST(KelmmxfFileRead, Failures) {
    std::vector<uint8_t> target(64);
    kelmmxf_media_buffer buffer{};
    buffer.data = target.data();
    {
        // With chunks of 10 and a failure at offset 25, the calls at 0 and 10 succeed and the call
        // at 20 fails. The read then returns -4 after three calls.
        MxfMemorySource source(std::vector<uint8_t>(100));
        source.setMaxChunk(10);
        source.failAtOffset(25);
        kelmmxf_file_t handle{};
        handle.callbacks = source.callbacks();
        MxfLogCapture capture(0);
        EXPECT_EQ(kelmmxf_file_read(&handle, &buffer, 0, 0, 40), -4);
        EXPECT_EQ(source.callCount(), 3);
        EXPECT_TRUE(capture.contains("error during read (5/", 0));
    }
    {
        MxfMemorySource source(std::vector<uint8_t>(100));
        // A callback that returns more bytes than asked is treated as a read error on the first
        // call.
        source.setOverDelivery(1);
        kelmmxf_file_t handle{};
        handle.callbacks = source.callbacks();
        MxfLogCapture capture(0);
        EXPECT_EQ(kelmmxf_file_read(&handle, &buffer, 0, 0, 40), -4);
        EXPECT_EQ(source.callCount(), 1);
    }
    {
        // A zeroed handle has no read callback; both this and a null handle return -1 with
        // different log lines.
        kelmmxf_file_t handle{};
        MxfLogCapture capture(0);
        EXPECT_EQ(kelmmxf_file_read(&handle, &buffer, 0, 0, 40), -1);
        EXPECT_TRUE(capture.contains("Error: kelmmxf_file_read no read callback set", 0));
        EXPECT_EQ(kelmmxf_file_read(nullptr, &buffer, 0, 0, 40), -1);
        EXPECT_TRUE(capture.contains("kelmmxf_file_read: called with 0 pointer", 0));
    }
}

TEST(KelmmxfFileAttribs, WithAndWithoutCallback) {
    MxfMemorySource source(std::vector<uint8_t>(1234));
    kelmmxf_file_t handle{};
    handle.callbacks = source.callbacks(false);
    {
        MxfLogCapture capture(4);
        // Without the callback, file_size stays 0, which elsewhere means "size unknown".
        EXPECT_EQ(kelmmxf_file_attribs_get(&handle), -11);
        EXPECT_TRUE(capture.contains("kelmmxf_file_attribs_get: no attrib callback set", 4));
        EXPECT_EQ(handle.file_size, 0u);
    }
    handle.callbacks = source.callbacks(true);
    EXPECT_EQ(kelmmxf_file_attribs_get(&handle), 0);
    EXPECT_EQ(handle.file_size, 1234u);
}

// Writes one byte value derived from the buffer address plus offset. For address 40 and offset 2
// every byte becomes 42, so a test can tell that this path was taken.
int32_t copyInTwice(void* destination, const kelmmxf_media_buffer* buffer, uint64_t offset, uint32_t count, void*) {
    std::memset(destination, static_cast<int>(buffer->address + offset), count);
    return 0;
}

// A buffer with a data pointer is copied directly: offset 2, count 3 gives 3, 4, 5. A buffer with
// only an address needs the cpyin callback and gives -1 without it.
TEST(KelmmxfCpyin, DataPointerCallbackAndNeither) {
    uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t out[4] = {};
    kelmmxf_file_t handle{};
    kelmmxf_media_buffer buffer{};
    buffer.data = source;
    EXPECT_EQ(kelmmxf_cpyin(&handle, out, &buffer, 2, 3), 3);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[2], 5);
    EXPECT_EQ(kelmmxf_cpyin(&handle, out, &buffer, 2, 0), 0);
    kelmmxf_media_buffer addressOnly{};
    kelmmxf_media_buffer_address_set(&addressOnly, 40);
    {
        MxfLogCapture capture(0);
        EXPECT_EQ(kelmmxf_cpyin(&handle, out, &addressOnly, 0, 4), -1);
    }
    handle.callbacks.cpyin = &copyInTwice;
    EXPECT_EQ(kelmmxf_cpyin(&handle, out, &addressOnly, 2, 4), 4);
    EXPECT_EQ(out[3], 42);
}

// Offsetting copies the kind, and moves the data pointer and the address together. For example,
// 1000 + 8 gives 1008, still valid. A source with no data pointer gives the derived buffer a null
// pointer too, replacing the data it held before.
TEST(KelmmxfMediaBuffer, DerivedBuffers) {
    uint8_t bytes[16] = {};
    kelmmxf_media_buffer plain{};
    plain.data = bytes;
    kelmmxf_media_buffer derived{};
    EXPECT_EQ(kelmmxf_media_buffer_offset(&derived, &plain, 4), 0);
    EXPECT_EQ(derived.data, bytes + 4);
    EXPECT_EQ(derived.address_valid, 0);

    kelmmxf_media_buffer device{};
    device.data = bytes;
    device.kind = 1;
    kelmmxf_media_buffer_address_set(&device, 1000);
    kelmmxf_media_buffer fromDevice{};
    kelmmxf_media_buffer_offset(&fromDevice, &device, 8);
    EXPECT_EQ(fromDevice.data, bytes + 8);
    EXPECT_EQ(fromDevice.kind, 1u);
    EXPECT_EQ(fromDevice.address, 1008u);
    EXPECT_EQ(fromDevice.address_valid, 1);

    kelmmxf_media_buffer addressOnly{};
    addressOnly.kind = 7;
    kelmmxf_media_buffer_address_set(&addressOnly, 500);
    kelmmxf_media_buffer kept{};
    kept.data = bytes;
    kelmmxf_media_buffer_offset(&kept, &addressOnly, 3);
    EXPECT_EQ(kept.data, nullptr);
    EXPECT_EQ(kept.kind, 7u);
    EXPECT_EQ(kept.address, 503u);
    kelmmxf_media_buffer_address_invalidate(&kept);
    EXPECT_EQ(kept.address_valid, 0);
}

// The built-in heap allocator zero-fills, and release clears the pointer so the buffer cannot be
// used again.
TEST(KelmmxfHeapBuffers, AreZeroFilled) {
    kelmmxf_file_t handle{};
    kelmmxf_media_buffer buffer{};
    ASSERT_EQ(kelmmxf_media_alloc(&handle, &buffer, 4096), 4096);
    EXPECT_TRUE(std::all_of(buffer.data, buffer.data + 4096, [](uint8_t b) { return b == 0; }));
    kelmmxf_media_release(&handle, &buffer);
    EXPECT_EQ(buffer.data, nullptr);
}

// Each refusal leaves static mode off: zero clips or zero frames give -1, and more than four clips
// or an oversized frame count give -2.
TEST(KelmmxfStatic, InitRefusals) {
    MxfLogCapture capture(0);
    const struct {
        uint32_t clips;
        uint32_t frames;
        int32_t result;
        const char* message;
    } cases[] = {
        {0, 240, -1, "kelmmxf_static_init: max_clip_count can not be 0"},
        {1, 0, -1, "kelmmxf_static_init: frame count needed for multi body partition"},
        {5, 240, -2, "max_clip_count 5 above 4"},
        {4, 0xFFFFFFFFu, -2, "too large"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kelmmxf_static_init(c.clips, c.frames), c.result) << c.message;
        EXPECT_TRUE(capture.contains(c.message, 0)) << c.message;
        EXPECT_FALSE(kelmmxf_is_static());
    }
}

// A pool for two clips of 240 frames gives sizes derived from the frame count, such as 240 / 120 +
// 1 = 3 partitions. A second init is refused with -2 while the pool is active, and a third open
// fails for lack of a slot.
TEST(KelmmxfStatic, PoolOfTwoClips) {
    ASSERT_EQ(kelmmxf_static_init(2, 240), 0);
    EXPECT_TRUE(kelmmxf_is_static());
    EXPECT_EQ(kelmmxf_static_init(2, 240), -2);
    MxfMemorySource source(clipWithRunIn(0));
    kelmmxf_io_callbacks callbacks = source.callbacks();
    int32_t status = 0;
    kelmmxf_file_t* first = kelmmxf_open_read(&callbacks, 4, &status);
    kelmmxf_file_t* second = kelmmxf_open_read(&callbacks, 4, &status);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->max_partition_count, 3u);  // 240 / 120 + 1
    EXPECT_EQ(first->index_table_size, 3u * 1976u);
    EXPECT_EQ(first->index_entries_size, 18000u);
    EXPECT_NE(first->item_luts[3], nullptr);
    EXPECT_EQ(kelmmxf_alloc_handle(nullptr), nullptr);
    {
        MxfLogCapture capture(0);
        EXPECT_EQ(kelmmxf_open_read(&callbacks, 4, &status), nullptr);
        EXPECT_EQ(status, -3);
        EXPECT_TRUE(capture.contains("allocation of administration data structure failed", 0));
    }
    // Marker bytes written into the first clip's slot show below that handing the slot out again
    // zero-fills it.
    first->item_header[100] = 0xAB;
    first->index_entries[7] = 0xCD;
    kelmmxf_close(first);
    kelmmxf_file_t* third = kelmmxf_alloc_handle(nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->state_flags, 0u);
    // The slot comes back zero-filled: nothing of the earlier clip is seen again.
    EXPECT_EQ(third->item_header[100], 0);
    EXPECT_EQ(third->index_entries[7], 0);
    kelmmxf_free_handle(third);

    // The builder takes the pool's only content package template, so a further template request
    // gets null. A write handle made from it shares that same template.
    kelmmxf_builder* builder = kelmmxf_alloc_builder();
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(builder->frame_limit, 240u);
    ASSERT_NE(builder->cp_template, nullptr);
    EXPECT_EQ(builder->cp_template->length, 8192u);
    EXPECT_EQ(kelmmxf_cp_template_alloc(), nullptr);
    kelmmxf_file_t* writer = kelmmxf_alloc_handle(builder);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->cp_template, builder->cp_template);

    // Deinit releases what is still open (second, writer and the builder).
    EXPECT_EQ(kelmmxf_static_deinit(), 0);
    EXPECT_FALSE(kelmmxf_is_static());
    kelmmxf_file_t* heap = kelmmxf_alloc_handle(nullptr);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->static_slot, 0);
    kelmmxf_free_handle(heap);
    EXPECT_EQ(kelmmxf_static_deinit(), 0);
}

// Eight threads race for four slots; exactly four distinct handles and four nulls show that no
// slot is handed out twice.
TEST(KelmmxfStatic, SlotsAreTakenOnceAcrossThreads) {
    ASSERT_EQ(kelmmxf_static_init(4, 120), 0);
    std::vector<kelmmxf_file_t*> got(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&got, i] { got[i] = kelmmxf_alloc_handle(nullptr); });
    for (std::thread& t : threads) t.join();
    std::set<kelmmxf_file_t*> distinct;
    for (kelmmxf_file_t* h : got)
        if (h != nullptr) distinct.insert(h);
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_EQ(std::count(got.begin(), got.end(), nullptr), 4);
    EXPECT_EQ(kelmmxf_static_deinit(), 0);
}

TEST(KelmmxfStatic, ItemSizes) {
    const struct {
        uint32_t type;
        uint32_t size;
    } cases[] = {{0, 4096}, {1, 152}, {2, 65536}, {3, 215720}, {6, 215720}, {7, 1104}, {8, 131072},
                 {17, 256}, {18, 32}, {19, 256}, {9, 0}, {100, 0}};
    // Item types outside the table, such as 9 and 100, report a size of 0.
    for (const auto& c : cases) EXPECT_EQ(kelmmxf_static_item_size(c.type), c.size) << c.type;
}

// Closing a null handle must return without effect.
TEST(KelmmxfClose, NullIsIgnored) { kelmmxf_close(nullptr); }

}  // namespace kelmmxf_handle_test
}  // namespace
