// Speed of recovering a long unfinished clip: 100,000 frames of variable package size in
// 2,000 body partitions, never finalised, read from memory (as from the page cache). The
// open scans the first frames; the attempt probes the file at most 19 times, walks back
// through the partitions and counts the frames of the last one.
#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_recover.h"
#include "testing/mxf/mxf_unfinished_clips.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFrames = 100000;

// Builds the clip once, on the first call: the fixture writes it to a temporary path that is
// removed at once, and only the bytes are kept; a failure is printed and its bytes are still
// returned.
std::vector<uint8_t>& longClip() {
    static std::vector<uint8_t> bytes = [] {
        fixtures::MxfClipOptions o;
        o.preset.picture_type = KELMMXF_PICTURE_PRORES;
        o.frames = kFrames;
        o.partitionSeconds = 2;  // 50 frames per body partition
        // Picture sizes run from 100 to 499 bytes: frame 10 gives 100 + 370 = 470, and frame 11
        // gives 100 + 407 % 400 = 107.
        o.pictureBytes = [](uint32_t n) { return 100u + (n * 37u) % 400u; };
        const std::string path = "/tmp/ferrule_mxf_recover_bench.mxf";
        fixtures::UnfinishedClip clip = fixtures::unfinishedClip(path, o);
        std::remove(path.c_str());
        if (clip.code != 0) std::fprintf(stderr, "clip writer failed: %d\n", clip.code);
        return clip.bytes;
    }();
    return bytes;
}

int64_t readClip(kelmmxf_media_buffer* buffer, uint64_t offset, const kelmmxf_read_position* position, uint64_t size,
                 void* user) {
    const auto* bytes = static_cast<const std::vector<uint8_t>*>(user);
    // A from-end position counts back from the clip's size; a start equal to the size reads 0
    // bytes, and a start outside the clip returns -1.
    const int64_t at = position->from_end ? static_cast<int64_t>(bytes->size()) + position->position : position->position;
    if (at < 0 || static_cast<uint64_t>(at) > bytes->size()) return -1;
    const uint64_t n = std::min<uint64_t>(size, bytes->size() - static_cast<uint64_t>(at));
    std::memcpy(buffer->data + offset, bytes->data() + at, n);
    return static_cast<int64_t>(n);
}

int32_t attributes(uint64_t values[4], void* user) {
    values[0] = static_cast<const std::vector<uint8_t>*>(user)->size();
    values[1] = values[2] = values[3] = 0;
    return 0;
}

// Opens the shared bytes with recovery allowed; the status is dropped, so a failure shows only as
// a null handle.
kelmmxf_file_t* openClip() {
    kelmmxf_io_callbacks cb{};
    cb.read = readClip;
    cb.file_attribs = attributes;
    cb.user = &longClip();
    cb.min_io = 1;
    int32_t status = 0;
    return kelmmxf_open_read(&cb, KELMMXF_OPEN_RECOVERY_ALLOWED | KELMMXF_OPEN_OTHER_ESSENCE, &status);
}

void BM_RecoverUnfinishedClip(benchmark::State& state) {
    // Logging runs at level 4 when KELMMXF_BENCH_LOG is set, else at 0.
    kelmmxf_set_logging(std::getenv("KELMMXF_BENCH_LOG") != nullptr ? 4 : 0, nullptr);
    // Builds the clip before the loop so that its cost falls in no iteration.
    longClip();
    uint64_t frames = 0;
    for (auto _ : state) {
        // Only kelmmxf_attempt_recovery is timed; the open and the close run paused.
        state.PauseTiming();
        kelmmxf_file_t* h = openClip();
        state.ResumeTiming();
        kelmmxf_recovery_record record{};
        // A failed open counts as KELMMXF_BAD_PARAM and ends the run with a skip.
        const int32_t rc = h == nullptr ? KELMMXF_BAD_PARAM : kelmmxf_attempt_recovery(h, &record);
        frames = record.frame_count;
        state.PauseTiming();
        kelmmxf_close(h);
        state.ResumeTiming();
        if (rc != 0) {
            std::fprintf(stderr, "recovery failed: %d\n", rc);
            state.SkipWithError("recovery failed");
            break;
        }
    }
    // The frame count from the last recovery.
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_RecoverUnfinishedClip)->Unit(benchmark::kMillisecond);

// Times the open alone, the part that the recovery benchmark leaves untimed.
void BM_OpenUnfinishedClip(benchmark::State& state) {
    kelmmxf_set_logging(0, nullptr);
    longClip();
    for (auto _ : state) {
        kelmmxf_file_t* h = openClip();
        if (h == nullptr) state.SkipWithError("open failed");
        kelmmxf_close(h);
    }
}
BENCHMARK(BM_OpenUnfinishedClip)->Unit(benchmark::kMillisecond);

}  // namespace
