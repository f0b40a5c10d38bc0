// Speed of the QuickTime reader on a 10,000-frame builder clip on disk (page cache): loading
// and parsing the movie atom with the frame index, and reading every frame's two atoms,
// beside a floor of one 4 KiB pread per frame at the frame's offset.
#include "quicktime/quicktime_util.h"
#include "testing/quicktime_clip_builder.h"
#include "testing/temp_dir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace {

constexpr uint32_t kFrames = 10000;

struct BenchClip {
    BenchClip() {
        fixtures::QtClipSpec spec;
        spec.frameCount = kFrames;
        spec.frameSize = 1500;
        clip = fixtures::buildQuicktimeClip(spec);
        path = dir.file("bench.mov");
        fixtures::writeFile(path, clip.bytes);
    }
    fixtures::TempDir dir;
    fixtures::QtClip clip;
    std::string path;
};

BenchClip& benchClip() {
    static BenchClip clip;
    return clip;
}

void BM_ParseMoovAndBuildFrameIndex(benchmark::State& state) {
    BenchClip& c = benchClip();
    for (auto _ : state) {
        QuicktimeUtil reader(c.path, nullptr, "", false);
        FrameIndex index;
        reader.buildFrameIndex(index);
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_ParseMoovAndBuildFrameIndex)->Unit(benchmark::kMillisecond);

// Every frame's icpf and kvmd atoms, with the pread floor measured in the same iteration;
// the counters give microseconds per frame for both and their ratio.
void BM_ReadFrameAtomsBesidePreadFloor(benchmark::State& state) {
    BenchClip& c = benchClip();
    QuicktimeUtil reader(c.path, nullptr, "", false);
    FrameIndex index;
    reader.buildFrameIndex(index);
    const int fd = ::open(c.path.c_str(), O_RDONLY);
    std::vector<char> block(4096);
    IcpfFrameHeader header;
    KvmdAtom atom;
    double readSeconds = 0, floorSeconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int32_t previous = 0;
        for (const auto [frame, offset, withoutMetadata] : index) {
            int32_t result = 0;
            reader.readFrameAtoms(frame, offset, header, atom, result);
            reader.checkFrameNumber(atom, frame, offset + header.size, previous);
        }
        auto t1 = std::chrono::steady_clock::now();
        for (const FrameIndex::Frame frame : index)
            benchmark::DoNotOptimize(::pread(fd, block.data(), block.size(), static_cast<off_t>(frame.offset)));
        auto t2 = std::chrono::steady_clock::now();
        readSeconds += std::chrono::duration<double>(t1 - t0).count();
        floorSeconds += std::chrono::duration<double>(t2 - t1).count();
        frames += static_cast<int64_t>(index.size());
    }
    ::close(fd);
    state.counters["us_per_frame"] = readSeconds * 1e6 / static_cast<double>(frames);
    state.counters["floor_us_per_frame"] = floorSeconds * 1e6 / static_cast<double>(frames);
    state.counters["ratio"] = readSeconds / floorSeconds;
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_ReadFrameAtomsBesidePreadFloor)->Unit(benchmark::kMillisecond);

}  // namespace
