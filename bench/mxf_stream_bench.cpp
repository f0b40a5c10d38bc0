// Speed of feeding a stream: a streamed ProRes clip with two sound channels, cut into its
// header piece and one piece per package (the body partitions before packages included),
// fed to a stream handle whose frame callback only counts. The header is fed once outside
// the timing; every iteration feeds all packages.
#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_stream.h"
#include "testing/mxf/mxf_clip_builder.h"
#include "testing/mxf/mxf_stream_feed.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFrames = 500;

struct Clip {
    std::vector<uint8_t> bytes;
    std::vector<fixtures::StreamPiece> pieces;
};

const Clip& streamedClip() {
    static const Clip clip = [] {
        fixtures::MxfClipOptions o;
        o.preset.picture_type = KELMMXF_PICTURE_PRORES;
        o.preset.channels = 2;
        o.frames = kFrames;
        o.partitionSeconds = 1;
        o.stream = true;
        o.pictureBytes = [](uint32_t n) { return 2000u + (n * 37u) % 800u; };
        const std::string path = "/tmp/ferrule_mxf_stream_bench.mxf";
        const fixtures::MxfClipResult written = fixtures::writeMxfClip(path, o);
        if (written.code != 0) std::fprintf(stderr, "clip writer failed: %d\n", written.code);
        Clip c;
        std::ifstream in(path, std::ios::binary);
        c.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::remove(path.c_str());
        c.pieces = fixtures::streamPieces(c.bytes, written.packagePositions, true);
        return c;
    }();
    return clip;
}

int32_t countFrame(const void*, void* user) {
    ++*static_cast<uint64_t*>(user);
    return 0;
}

void BM_FeedStreamPackages(benchmark::State& state) {
    const Clip& clip = streamedClip();
    uint64_t frames = 0;
    kelmmxf_io_callbacks cb{};
    cb.frame = countFrame;
    cb.user = &frames;
    int32_t status = 0;
    kelmmxf_file_t* h = kelmmxf_open_stream(&cb, KELMMXF_OPEN_OTHER_ESSENCE, &status);
    // Every package logs its success at level 0: the host's log callback takes it.
    const uint32_t level = kelmmxf_set_logging(99, nullptr);  // the level in force, kept
    kelmmxf_set_logging(0, [](const char*, uint32_t) {});
    if (h == nullptr || clip.pieces.empty() || fixtures::feedPiece(h, clip.bytes, clip.pieces[0]) != 0) {
        state.SkipWithError("stream setup failed");
        kelmmxf_set_logging(level, nullptr);
        kelmmxf_close(h);
        return;
    }
    int32_t failed = 0;
    for (auto _ : state) {
        for (size_t i = 1; i < clip.pieces.size(); ++i) failed |= fixtures::feedPiece(h, clip.bytes, clip.pieces[i]);
    }
    kelmmxf_set_logging(level, nullptr);
    if (failed != 0) state.SkipWithError("a package was refused");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(clip.pieces.size() - 1));
    state.counters["frames"] = static_cast<double>(frames);
    kelmmxf_close(h);
}
BENCHMARK(BM_FeedStreamPackages)->Unit(benchmark::kMicrosecond);

}  // namespace
