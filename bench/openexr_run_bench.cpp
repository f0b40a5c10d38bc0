// Speed of the OpenEXR road: a directory of 10,000 small OpenEXR frames (every attribute the
// reader maps) becomes one CSV table.
//   BM_ExrRunToCsv     scan and run with the "all" selection, CSV written; reports
//                      us_per_frame (scan_us_per_frame of it for the directory scan) beside
//                      floor_us_per_frame, the OpenEXR library's own open-and-read-header
//                      time for the same files in the same run, and their ratio
//   BM_ExrHeaderFloor  the library floor alone: each frame opened and its header read
#include "extraction/builtin_selection_sets.h"
#include "extraction/metadata_extractor.h"
#include "testing/exr_files.h"
#include "testing/temp_dir.h"

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kFrames = 10000;

struct Sequence {
    Sequence() {
        ::mkdir(in.c_str(), 0777);
        ::mkdir(out.c_str(), 0777);
        fixtures::ExrFrameBuilder frame = fixtures::everyMappedExrAttribute();
        const std::vector<uint8_t> bytes = frame.bytes();
        for (int32_t i = 0; i < kFrames; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/A001C002_%07d.exr", i + 1);
            paths.push_back(in + name);
            fixtures::writeFile(paths.back(), bytes);
        }
    }
    fixtures::TempDir dir;
    std::string in = dir.file("in");
    std::string out = dir.file("out");
    std::string csv = out + "/A001C002_.csv";
    std::vector<std::string> paths;
};

Sequence& tenThousandFrames() {
    static Sequence sequence;
    return sequence;
}

// Scans and runs as the console program does by default; adds the seconds of the scan and of
// the run to the totals.
void runExtraction(const Sequence& sequence, double& scanSeconds, double& runSeconds) {
    MetaDataExtractor extractor;
    extractor.setOutputDirectory(sequence.out);
    extractor.setWqnLagRealignment(true);
    extractor.addSelectionSet("Primary", extractor.readSelectionSetXml(allMetadataStripSetXml, false));
    const auto start = std::chrono::steady_clock::now();
    extractor.scanInput(sequence.in);
    const auto scanned = std::chrono::steady_clock::now();
    extractor.run();
    const auto done = std::chrono::steady_clock::now();
    scanSeconds += std::chrono::duration<double>(scanned - start).count();
    runSeconds += std::chrono::duration<double>(done - scanned).count();
}

// Seconds to open every frame with the library and read its header.
double headerFloorSeconds(const Sequence& sequence) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : sequence.paths) {
        Imf::InputFile file(path.c_str());
        benchmark::DoNotOptimize(file.header().dataWindow());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ExrRunToCsv(benchmark::State& state) {
    const Sequence& sequence = tenThousandFrames();
    double scanSeconds = 0;
    double runSeconds = 0;
    double floorSeconds = 0;
    for (auto _ : state) {
        runExtraction(sequence, scanSeconds, runSeconds);
        state.PauseTiming();
        std::remove(sequence.csv.c_str());
        floorSeconds += headerFloorSeconds(sequence);
        state.ResumeTiming();
    }
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    state.counters["us_per_frame"] = (scanSeconds + runSeconds) / frames * 1e6;
    state.counters["scan_us_per_frame"] = scanSeconds / frames * 1e6;
    state.counters["floor_us_per_frame"] = floorSeconds / frames * 1e6;
    state.counters["ratio"] = (scanSeconds + runSeconds) / floorSeconds;
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ExrRunToCsv)->Unit(benchmark::kMillisecond);

void BM_ExrHeaderFloor(benchmark::State& state) {
    const Sequence& sequence = tenThousandFrames();
    for (auto _ : state) benchmark::DoNotOptimize(headerFloorSeconds(sequence));
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ExrHeaderFloor)->Unit(benchmark::kMillisecond);

}  // namespace
