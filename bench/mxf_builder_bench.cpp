// Speed of the clip writer: the per-frame structures of a 4-channel camera raw package (the
// template copy, the picture and sound keys and lengths, zeroed fills), the creation of a
// write handle from a ready builder, one frame registered after its structures, and the
// finalisation of a 100,000-frame ProRes-typed clip with its expanded index table, and the
// reopening of that clip with the reader. The host keeps only the bytes the library writes
// (partitions and index), never the essence.
#include "mxf/lib/kelmmxf_builder.h"
#include "mxf/lib/kelmmxf_read.h"
#include "mxf/lib/kelmmxf_writer.h"

#include "mxf/lib/kelmmxf_dictionary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Reports every write as complete by returning its length and keeps none of the bytes.
int64_t acceptWrite(kelmmxf_media_buffer*, uint64_t, const kelmmxf_read_position*, uint64_t length, void*,
                    kelmmxf_media_buffer*) {
    return static_cast<int64_t>(length);
}
// Grants every resize at the requested size.
int64_t grantResize(uint64_t requested, void*) { return static_cast<int64_t>(requested); }
// Identifier bytes 0 to 15, the same in every call and every run.
void fixedUuid(uint8_t* uuid) {
    for (int i = 0; i < 16; ++i) uuid[i] = static_cast<uint8_t>(i);
}

// Only 20 of the 32 bytes are given; aggregate initialisation zeroes the last 12.
constexpr uint8_t kUmid[32] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D,
                               0x43, 0x13, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04};

// Returns a new builder that the caller releases with kelmmxf_builder_destroy: camera-raw picture,
// AES3 sound, 4096 by 2160 at bit depth 12, four sound channels, and no resize callback.
kelmmxf_builder* camerarawBuilder() {
    kelmmxf_builder* b = kelmmxf_builder_create();
    kelmmxf_io_callbacks callbacks{};
    callbacks.write = acceptWrite;
    callbacks.uuid = fixedUuid;
    kelmmxfb_callbacks(b, &callbacks);
    kelmmxfb_creator_cstr(b, "bench", "bench", "1", nullptr, nullptr);
    kelmmxfb_essence_types(b, KELMMXF_PICTURE_KELMRAW, KELMMXF_SOUND_AES3);
    kelmmxfb_framerate(b, {25, 1}, 0, 0);
    kelmmxfb_video_container_res(b, 4096, 2160);
    kelmmxfb_video_bit_depth(b, 12);
    kelmmxfb_video_aspect_ratio(b, {16, 9});
    kelmmxfb_video_encoder_alignment(b, 1, 1);
    kelmmxfb_video_bayer_pattern(b, 2);
    kelmmxfb_video_scanning_direction(b, 0);
    kelmmxfb_audio_params(b, 4, 48000, 24);
    kelmmxfb_alignment_sizes(b, 512, 512);
    return b;
}

// Times kelmmxf_add_cp_structures alone on a handle that never starts a clip; a failed creation
// skips the run and releases only the builder.
void BM_AddCpStructuresCameraRaw4Channels(benchmark::State& state) {
    kelmmxf_builder* b = camerarawBuilder();
    int32_t result = 0;
    kelmmxf_file_t* handle = kelmmxf_file_create(b, kUmid, &result);
    if (handle == nullptr) {
        state.SkipWithError("file creation failed");
        kelmmxf_builder_destroy(b);
        return;
    }
    // Sized from the handle's content-package size so that one frame's structures fit; every
    // iteration reuses it.
    std::vector<uint8_t> package(handle->write.cpd.sizes.cp_size);
    for (auto _ : state) {
        // Value-initialised each time so that nothing from the previous call carries over.
        kelmmxf_cp_structures frame{};
        frame.header.data = package.data();
        // Uses the picture size the handle worked out rather than a chosen figure.
        frame.picture_length = handle->write.cpd.sizes.picture_size;
        benchmark::DoNotOptimize(kelmmxf_add_cp_structures(handle, &frame, 1920, nullptr, nullptr, nullptr));
        benchmark::ClobberMemory();
    }
    kelmmxf_close(handle);
    kelmmxf_builder_destroy(b);
}
BENCHMARK(BM_AddCpStructuresCameraRaw4Channels);

// Creation and close are timed together, each time from the same builder.
void BM_FileCreate(benchmark::State& state) {
    kelmmxf_builder* b = camerarawBuilder();
    for (auto _ : state) {
        int32_t result = 0;
        kelmmxf_file_t* handle = kelmmxf_file_create(b, kUmid, &result);
        benchmark::DoNotOptimize(handle);
        kelmmxf_close(handle);
    }
    kelmmxf_builder_destroy(b);
}
BENCHMARK(BM_FileCreate);

// Like camerarawBuilder but ProRes at 1920 by 1080, bit depth 10 and two sound channels, with a
// resize callback, 512-byte minimum I/O, an average rate and four coding and colour labels.
kelmmxf_builder* proresBuilder() {
    kelmmxf_builder* b = kelmmxf_builder_create();
    kelmmxf_io_callbacks callbacks{};
    callbacks.write = acceptWrite;
    callbacks.resize = grantResize;
    callbacks.uuid = fixedUuid;
    callbacks.min_io = 512;
    kelmmxfb_callbacks(b, &callbacks);
    kelmmxfb_creator_cstr(b, "bench", "bench", "1", nullptr, nullptr);
    kelmmxfb_essence_types(b, KELMMXF_PICTURE_PRORES, KELMMXF_SOUND_AES3);
    kelmmxfb_framerate(b, {25, 1}, 0, 0);
    kelmmxfb_video_container_res(b, 1920, 1080);
    kelmmxfb_video_display_res(b, 1920, 1080);
    kelmmxfb_video_bit_depth(b, 10);
    kelmmxfb_video_aspect_ratio(b, {16, 9});
    kelmmxfb_video_encoder_alignment(b, 1, 1);
    kelmmxfb_video_scanning_direction(b, 0);
    kelmmxfb_average_rate(b, 50000000);
    kelmmxfb_set_picture_coding_label(b, KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_422HQ->key);
    kelmmxfb_set_transfer_characteristic_label(b, KELMMXF_UL_SMPTE_ITU_R_BT709_TRANSFER_CHARACTERISTIC->key);
    kelmmxfb_set_color_primaries_label(b, KELMMXF_UL_COLOR_PRIMARIES_SMPTE_ITU_R_BT709->key);
    kelmmxfb_set_coding_equations_label(b, KELMMXF_UL_CODING_EQUATIONS_ITU_709->key);
    kelmmxfb_audio_params(b, 2, 48000, 24);
    kelmmxfb_alignment_sizes(b, 512, 512);
    return b;
}

// Times one frame of steady writing in this order: its structures, then kelmmxf_add_frame, then
// the scratch buffer reported as written.
void BM_AddCpStructuresAndFrameProRes(benchmark::State& state) {
    kelmmxf_builder* b = proresBuilder();
    int32_t result = 0;
    kelmmxf_file_t* handle = kelmmxf_file_create(b, kUmid, &result);
    if (handle == nullptr || kelmmxf_start_clip(handle, 0) != 0) {
        state.SkipWithError("clip start failed");
        kelmmxf_close(handle);
        kelmmxf_builder_destroy(b);
        return;
    }
    // The header buffer from the clip start is reported as written before any frame.
    kelmmxf_notify_write_done(handle, &handle->write.header_buffer);
    // A fixed 64 KiB buffer, not sized from the handle as in the camera-raw case.
    std::vector<uint8_t> package(1 << 16);
    for (auto _ : state) {
        kelmmxf_cp_structures frame{};
        frame.header.data = package.data();
        // Each frame claims 20000 picture bytes; no picture data is passed.
        frame.picture_length = 20000;
        uint64_t position = 0;
        benchmark::DoNotOptimize(kelmmxf_add_cp_structures(handle, &frame, 1920, nullptr, nullptr, nullptr));
        benchmark::DoNotOptimize(kelmmxf_add_frame(handle, &frame, &position));
        // The host reports each body partition it was handed at once.
        kelmmxf_notify_write_done(handle, &handle->scratch);
    }
    kelmmxf_close(handle);
    kelmmxf_builder_destroy(b);
}
BENCHMARK(BM_AddCpStructuresAndFrameProRes);

// Only finalisation is timed; the handle, the clip start, the 100,000 frames and the close all run
// with timing paused, on a fresh handle each iteration.
void BM_FinalizeProRes100000Frames(benchmark::State& state) {
    kelmmxf_builder* b = proresBuilder();
    std::vector<uint8_t> package(1 << 16);
    for (auto _ : state) {
        state.PauseTiming();
        int32_t result = 0;
        kelmmxf_file_t* handle = kelmmxf_file_create(b, kUmid, &result);
        kelmmxf_start_clip(handle, 0);
        kelmmxf_notify_write_done(handle, &handle->write.header_buffer);
        // 100,000 frames at 25 per second is a 4,000-second clip, about 67 minutes.
        for (uint32_t n = 0; n < 100000; ++n) {
            kelmmxf_cp_structures frame{};
            frame.header.data = package.data();
            frame.picture_length = 20000;
            uint64_t position = 0;
            kelmmxf_add_cp_structures(handle, &frame, 1920, nullptr, nullptr, nullptr);
            kelmmxf_add_frame(handle, &frame, &position);
            kelmmxf_notify_write_done(handle, &handle->scratch);
        }
        state.ResumeTiming();
        int64_t size = 0;
        int32_t rc = kelmmxf_finalize_clip(handle, &size);
        // KELMMXF_BUSY means writes await reports: each round reports the footer and scratch as
        // written and calls again; any other code ends the loop and is not checked.
        while (rc == KELMMXF_BUSY) {
            kelmmxf_notify_write_done(handle, &handle->write.footer);
            kelmmxf_notify_write_done(handle, &handle->scratch);
            rc = kelmmxf_finalize_clip(handle, &size);
        }
        state.PauseTiming();
        // Read before the close releases the handle.
        state.counters["index_bytes"] = handle->write.segment_buffer_fill;
        kelmmxf_close(handle);
        state.ResumeTiming();
    }
    kelmmxf_builder_destroy(b);
}
// Three iterations, since each one builds a 100,000-frame clip.
BENCHMARK(BM_FinalizeProRes100000Frames)->Unit(benchmark::kMillisecond)->Iterations(3);

// A file of which only the written chunks are kept; every other byte reads as zero.
struct SparseFile {
    // Each write's bytes, keyed by file offset; a rewrite at the same offset can grow its chunk
    // but never shrinks it.
    std::map<uint64_t, std::vector<uint8_t>> chunks;
    // Set only by resize; reads stop there, so bytes written past the last resize are not read
    // back.
    uint64_t size = 0;

    // Copies length bytes from buffer->data + offset into the chunk at position->position.
    static int64_t write(kelmmxf_media_buffer* buffer, uint64_t offset, const kelmmxf_read_position* position,
                         uint64_t length, void* user, kelmmxf_media_buffer*) {
        auto* f = static_cast<SparseFile*>(user);
        const uint64_t at = static_cast<uint64_t>(position->position);
        std::vector<uint8_t>& chunk = f->chunks[at];
        if (chunk.size() < length) chunk.resize(length);
        std::memcpy(chunk.data(), buffer->data + offset, length);
        return static_cast<int64_t>(length);
    }
    static int64_t resize(uint64_t requested, void* user) {
        static_cast<SparseFile*>(user)->size = requested;
        return static_cast<int64_t>(requested);
    }
    // A negative position counts from the end: size 10000 and position -512 start at 9488. A start
    // outside the file returns 0; otherwise the span is zeroed, then overlapping chunks are copied
    // in, in offset order.
    static int64_t read(kelmmxf_media_buffer* buffer, uint64_t offset, const kelmmxf_read_position* position,
                        uint64_t size, void* user) {
        const auto* f = static_cast<const SparseFile*>(user);
        const int64_t start = position->position < 0 ? static_cast<int64_t>(f->size) + position->position
                                                     : position->position;
        if (start < 0 || static_cast<uint64_t>(start) >= f->size) return 0;
        const uint64_t pos = static_cast<uint64_t>(start);
        const uint64_t n = std::min<uint64_t>(size, f->size - pos);
        uint8_t* out = buffer->data + offset;
        std::memset(out, 0, n);
        // Stepping back from upper_bound finds a chunk that starts before pos and may run into the
        // span: with chunks at 0 (512 bytes) and 1024, a read of 1000 bytes at 100 takes 100 to
        // 511 from the first and 1024 to 1099 from the second.
        auto it = f->chunks.upper_bound(pos);
        if (it != f->chunks.begin()) --it;
        for (; it != f->chunks.end() && it->first < pos + n; ++it) {
            const uint64_t from = std::max(it->first, pos);
            const uint64_t to = std::min(it->first + it->second.size(), pos + n);
            if (from < to) std::memcpy(out + (from - pos), it->second.data() + (from - it->first), to - from);
        }
        return static_cast<int64_t>(n);
    }
    // Reports the recorded size as values[0] and zero for the rest.
    static int32_t attributes(uint64_t values[4], void* user) {
        values[0] = static_cast<const SparseFile*>(user)->size;
        values[1] = values[2] = values[3] = 0;
        return 0;
    }
};

// Writes one 100,000-frame clip into the sparse file untimed, then times the open, the duration
// query and the close; the second kelmmxfb_callbacks call hands the builder the sparse file's
// callbacks.
void BM_ReopenProRes100000Frames(benchmark::State& state) {
    SparseFile file;
    kelmmxf_builder* b = proresBuilder();
    kelmmxf_io_callbacks callbacks{};
    callbacks.write = SparseFile::write;
    callbacks.resize = SparseFile::resize;
    callbacks.uuid = fixedUuid;
    callbacks.min_io = 512;
    callbacks.user = &file;
    kelmmxfb_callbacks(b, &callbacks);
    int32_t result = 0;
    kelmmxf_file_t* handle = kelmmxf_file_create(b, kUmid, &result);
    kelmmxf_start_clip(handle, 0);
    kelmmxf_notify_write_done(handle, &handle->write.header_buffer);
    std::vector<uint8_t> package(1 << 16);
    for (uint32_t n = 0; n < 100000; ++n) {
        kelmmxf_cp_structures frame{};
        frame.header.data = package.data();
        frame.picture_length = 20000;
        uint64_t position = 0;
        kelmmxf_add_cp_structures(handle, &frame, 1920, nullptr, nullptr, nullptr);
        kelmmxf_add_frame(handle, &frame, &position);
        kelmmxf_notify_write_done(handle, &handle->scratch);
    }
    int64_t size = 0;
    int32_t rc = kelmmxf_finalize_clip(handle, &size);
    while (rc == KELMMXF_BUSY) {
        kelmmxf_notify_write_done(handle, &handle->write.footer);
        kelmmxf_notify_write_done(handle, &handle->scratch);
        rc = kelmmxf_finalize_clip(handle, &size);
    }
    kelmmxf_close(handle);
    kelmmxf_builder_destroy(b);
    // Checked after the close and destroy, so both are released on either outcome.
    if (rc != 0) {
        state.SkipWithError("clip not written");
        return;
    }
    // The reader callbacks have no write, only read and attributes over the same file.
    kelmmxf_io_callbacks read{};
    read.read = SparseFile::read;
    read.file_attribs = SparseFile::attributes;
    read.user = &file;
    read.min_io = 512;
    uint64_t duration = 0;
    for (auto _ : state) {
        int32_t status = 0;
        kelmmxf_file_t* r = kelmmxf_open_read(&read, KELMMXF_OPEN_OTHER_ESSENCE, &status);
        if (r == nullptr) {
            state.SkipWithError("open failed");
            return;
        }
        kelmmxf_get_duration(r, &duration);
        kelmmxf_close(r);
    }
    // The duration from the last iteration.
    state.counters["duration"] = static_cast<double>(duration);
}
BENCHMARK(BM_ReopenProRes100000Frames)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
