// Speed of the generic MXF reader over 1 GiB clips on the page cache: the frame count (its
// worst case, the second item at the clip's end, so the whole clip is searched), the frame
// scan of extractFrames without the mapping (an item every MiB, each record read), and the
// mapping of one frame. Then the generic road through the engine:
//   BM_GenericMxfRunToCsv  65,536 frames, one every 512 bytes, scanned and run to one CSV
//                          table as the console program does: /0 with every entry (its
//                          "-p internal"), /1 with its default selection ("all", the Primary
//                          set): us_per_frame, the peak resident size during the run
//                          (peak_MiB, when the system lets the peak be reset: peak_reset 1)
//                          beside the table's size (csv_MiB)
#include "bench/run_memory.h"
#include "extraction/builtin_selection_sets.h"
#include "extraction/metadata_extractor.h"
#include "mxf/mxf_scan.h"
#include "mxf/mxf_util.h"
#include "testing/generic_mxf_file.h"
#include "testing/temp_dir.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;
constexpr std::size_t kChunks = 1024;  // 1 GiB

std::string tempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

// Essence-like filler (an LCG), with a frame item at the start of the chunks `withItem` picks.
template <typename Pick>
const std::string& clipFile(const char* name, Pick withItem) {
    static std::vector<std::pair<std::string, std::string>> made;
    for (const auto& [n, path] : made)
        if (n == name) return path;
    const std::string path = tempPath(name);
    fixtures::writeGenericMxfFillerFile(path, kChunk, kChunks, withItem);
    made.emplace_back(name, path);
    std::atexit([] {
        for (const auto& [n, p] : made) std::filesystem::remove(p);
    });
    return made.back().second;
}

void BM_CountFrames(benchmark::State& state) {
    const std::string& path = clipFile("ferrule_generic_count.mxf", [](std::size_t c) { return c == 0 || c == kChunks - 1; });
    MxfUtil reader(path, nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(reader.countFrames());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk * kChunks));
}
BENCHMARK(BM_CountFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameScan(benchmark::State& state) {
    const std::string& path = clipFile("ferrule_generic_frames.mxf", [](std::size_t) { return true; });
    std::size_t frames = 0;
    for (auto _ : state) {
        auto clip = mxfscan::FileClipBytes::open(path);
        frames = 0;
        mxfscan::scanFrameItems(*clip, [&](const mxfscan::FrameItem& item) {
            DynamicMetadataRecord record;
            std::copy(item.record.begin(), item.record.end(), record.bytes.begin());
            benchmark::DoNotOptimize(record);
            ++frames;
            return true;
        });
    }
    if (frames != kChunks) state.SkipWithError("frames missed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk * kChunks));
}
BENCHMARK(BM_FrameScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MapToEntries(benchmark::State& state) {
    MxfUtil reader("", nullptr);
    reader.setLensDataEnabled(true);
    reader.setShowQuickTimeKeys(state.range(0) != 0);
    reader.parseStaticXml(fixtures::staticXmlDocument({{"com.kelm.camera.DynamicMetadataVersion", "3"},
                                                       {"com.kelm.camera.ReelName", "A001"},
                                                       {"com.kelm.camera.CameraModel", "TARVO Duvo QZ"},
                                                       {"com.kelm.camera.ProjectFps", "25000"},
                                                       {"com.kelm.camera.LensType", "Prime 50"},
                                                       {"com.kelm.camera.FramelineRect1A.Left", "100"}}));
    DynamicMetadataRecord record;
    for (std::size_t w = 12; w < 256; w += 4) record.setWord(w, static_cast<uint32_t>(w));
    for (auto _ : state) {
        MetaData themes;
        KelmrawHeader header;
        reader.mapToEntries(record, themes, header);
        benchmark::DoNotOptimize(themes);
    }
}
BENCHMARK(BM_MapToEntries)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A clip whose exposure, master timecode and focus distance change from frame to frame.
struct RunClip {
    explicit RunClip(uint32_t frames) : frames(frames) {
        ::mkdir(out.c_str(), 0777);
        fixtures::GenericMxfLayout clip;
        clip.xml = fixtures::staticXmlDocument({{"com.kelm.camera.DynamicMetadataVersion", "3"},
                                                {"com.kelm.camera.ReelName", "A001"},
                                                {"com.kelm.camera.CameraModel", "TARVO Duvo QZ"},
                                                {"com.kelm.camera.ProjectFps", "25000"},
                                                {"com.kelm.camera.LensType", "Prime 50"}});
        for (uint32_t i = 0; i < frames; ++i)
            clip.frames.push_back({4096 + 512 * uint64_t{i},
                                   fixtures::genericMxfRecord({{92, 1000 + i}, {112, i}, {176, 2500 + i / 3}})});
        fixtures::writeFile(path, fixtures::buildGenericMxfFile(clip));
    }
    uint32_t frames;
    fixtures::TempDir dir;
    std::string path = dir.file("bench.mxf");
    std::string out = dir.file("out");
    std::string csv = out + "/bench.mxf.csv";
};

void BM_GenericMxfRunToCsv(benchmark::State& state) {
    static const RunClip clip(65536);
    double seconds = 0;
    uint64_t peak = 0;
    double csvBytes = 0;
    bool reset = false;
    for (auto _ : state) {
        reset = bench_memory::resetPeak();
        MetaDataExtractor extractor;
        extractor.setOutputDirectory(clip.out);
        extractor.setWqnLagRealignment(true);
        if (state.range(0) == 1)
            extractor.addSelectionSet("Primary", extractor.readSelectionSetXml(allMetadataStripSetXml, false));
        const auto start = std::chrono::steady_clock::now();
        extractor.scanInput(clip.path);
        extractor.run();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, bench_memory::peakResident());
        state.PauseTiming();
        csvBytes = bench_memory::takeOutputBytes(clip.csv);
        state.ResumeTiming();
    }
    const double mib = 1024.0 * 1024.0;
    state.counters["us_per_frame"] = seconds / (static_cast<double>(state.iterations()) * clip.frames) * 1e6;
    state.counters["peak_MiB"] = static_cast<double>(peak) / mib;
    state.counters["csv_MiB"] = csvBytes / mib;
    state.counters["peak_reset"] = reset ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * clip.frames);
}
BENCHMARK(BM_GenericMxfRunToCsv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
