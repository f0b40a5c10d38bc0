// The camera-raw MXF run of the engine over a 10,000-frame builder clip (maker clip header
// and a dynamic block in every frame), written to a temporary file and read from the page
// cache:
//   BM_KelmMxfFrameHeader  frameHeader alone: the reader's I/O floor of a frame
//   BM_KelmMxfRunToCsv     run(): every frame's header, themes and CSV row, and the table
//                          written; items = frames
//   BM_GenericMxfRunToCsv  run() over a 1 GiB generic clip (essence-like filler, a frame
//                          item every MiB): the reader's scan, the mapping of 1024 frames
//                          and the table; bytes = the clip's size
#include "extraction/metadata_extractor.h"
#include "mxf/kelm_mxf_util.h"
#include "testing/generic_mxf_file.h"
#include "testing/header_builder.h"
#include "testing/mxf/mxf_clip_builder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kFrames = 10000;

struct Clip {
    std::string folder;
    std::string path;
    std::string out;
    Clip() {
        folder = (std::filesystem::temp_directory_path() / ("mxf_run_bench_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder + "/out");
        path = folder + "/clip.mxf";
        out = folder + "/out";
        fixtures::MxfClipOptions o;
        o.frames = kFrames;
        o.clipItems = {{0, fixtures::HeaderBuilder(0xFF).prefix(3).u32(188, 0).toBytes()}};
        o.frameItems = {{17, [](uint32_t f) {
                             Bytes b(256, 0xFF);
                             for (int i = 0; i < 4; ++i) b[80 + i] = static_cast<uint8_t>((1000 + f) >> (24 - 8 * i));
                             return b;
                         }}};
        if (fixtures::writeMxfClip(path, o).code != 0) std::abort();
    }
    ~Clip() { std::filesystem::remove_all(folder); }
};

Clip& clip() {
    static Clip c;
    return c;
}

void BM_KelmMxfFrameHeader(benchmark::State& state) {
    KelmMxfUtil reader(clip().path, nullptr);
    KelmrawHeader header;
    uint32_t f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.frameHeader(f, &header));
        f = (f + 1) % kFrames;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KelmMxfFrameHeader);

void BM_KelmMxfRunToCsv(benchmark::State& state) {
    const Clip& c = clip();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(c.out + "/clip.mxf.csv");
        MetaDataExtractor extractor;
        extractor.setOutputDirectory(c.out);
        extractor.scanInput(c.path);
        state.ResumeTiming();
        extractor.run();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_KelmMxfRunToCsv)->Unit(benchmark::kMillisecond);

constexpr std::size_t kChunk = std::size_t{1} << 20;
constexpr std::size_t kChunks = 1024;  // 1 GiB

struct GenericClip {
    std::string folder;
    std::string path;
    std::string out;
    GenericClip() {
        folder = (std::filesystem::temp_directory_path() / ("mxf_run_bench_g" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder + "/out");
        path = folder + "/generic.mxf";
        out = folder + "/out";
        fixtures::writeGenericMxfFillerFile(path, kChunk, kChunks, [](std::size_t) { return true; });
    }
    ~GenericClip() { std::filesystem::remove_all(folder); }
};

void BM_GenericMxfRunToCsv(benchmark::State& state) {
    static GenericClip c;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(c.out + "/generic.mxf.csv");
        MetaDataExtractor extractor;
        extractor.setOutputDirectory(c.out);
        extractor.scanInput(c.path);
        state.ResumeTiming();
        extractor.run();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk * kChunks));
}
BENCHMARK(BM_GenericMxfRunToCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
