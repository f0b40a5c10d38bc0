// Speed and memory of the QuickTime road through the engine: a builder clip (every key the
// entry tables read, per-frame dynamic values that change) scanned and run to one CSV table.
//   BM_QuickTimeRunToCsv       10,000 frames: us_per_frame of scan and run beside
//                              floor_us_per_frame, the reader's own per-frame atom reads of
//                              the same clip in the same iteration, extra_us_per_frame (their
//                              difference) and ratio
//   BM_QuickTimeRunPeakMemory  100,000 frames: the peak resident size during the run
//                              (peak_MiB) beside the CSV size (csv_MiB) and the target of
//                              twice the CSV size plus 64 MiB (limit_MiB)
#include "bench/run_memory.h"
#include "extraction/builtin_selection_sets.h"
#include "extraction/metadata_extractor.h"
#include "quicktime/quicktime_util.h"
#include "testing/quicktime_clip_builder.h"
#include "testing/quicktime_key_builder.h"
#include "testing/temp_dir.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

struct Clip {
    explicit Clip(uint32_t frames) : frames(frames) {
        ::mkdir(out.c_str(), 0777);
        fixtures::QtClipSpec spec;
        spec.frameCount = frames;
        spec.frameSize = 200;
        spec.uniformSampleSize = true;
        spec.keys = fixtures::qtEntryKeys(fixtures::kQtMeldaModel, 3);
        spec.keys.push_back(fixtures::qtLutWithCdlKey(true, "rec1886"));
        spec.keys.push_back(fixtures::qtVideoParamKey(4, 1, 1));
        spec.editKvmd = [](uint32_t i, fixtures::KvmdAtomBuilder& k) {
            k.word(12, i + 1);
            k.word(176, 2500 + i);
            k.word(180, 50000);
            k.word(208, 1000 + i);
            k.word(232, 10 + i % 360);
        };
        fixtures::writeFile(path, fixtures::buildQuicktimeClip(spec).bytes);
    }
    uint32_t frames;
    fixtures::TempDir dir;
    std::string path = dir.file("bench.mov");
    std::string out = dir.file("out");
    std::string csv = out + "/bench.mov.csv";
};

// Scans and runs as the console program does by default.
double runSeconds(const Clip& clip) {
    MetaDataExtractor extractor;
    extractor.setOutputDirectory(clip.out);
    extractor.setWqnLagRealignment(true);
    extractor.addSelectionSet("Primary", extractor.readSelectionSetXml(allMetadataStripSetXml, false));
    const auto start = std::chrono::steady_clock::now();
    extractor.scanInput(clip.path);
    extractor.run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The reader's per-frame floor: each frame's two atoms read and its frame number checked.
double atomFloorSeconds(const Clip& clip) {
    QuicktimeUtil reader(clip.path, nullptr, "", false);
    FrameIndex index;
    reader.buildFrameIndex(index);
    IcpfFrameHeader header;
    KvmdAtom atom;
    const auto start = std::chrono::steady_clock::now();
    int32_t previous = 0;
    for (const auto [frame, offset, withoutMetadata] : index) {
        int32_t result = 0;
        atom.clear();
        reader.readFrameAtoms(frame, offset, header, atom, result);
        reader.checkFrameNumber(atom, frame, offset + header.size, previous);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_QuickTimeRunToCsv(benchmark::State& state) {
    static const Clip clip(10000);
    double run = 0, floor = 0;
    for (auto _ : state) {
        run += runSeconds(clip);
        state.PauseTiming();
        std::remove(clip.csv.c_str());
        floor += atomFloorSeconds(clip);
        state.ResumeTiming();
    }
    const double frames = static_cast<double>(state.iterations()) * clip.frames;
    state.counters["us_per_frame"] = run / frames * 1e6;
    state.counters["floor_us_per_frame"] = floor / frames * 1e6;
    state.counters["extra_us_per_frame"] = (run - floor) / frames * 1e6;
    state.counters["ratio"] = run / floor;
    state.SetItemsProcessed(state.iterations() * clip.frames);
}
BENCHMARK(BM_QuickTimeRunToCsv)->Unit(benchmark::kMillisecond);

void BM_QuickTimeRunPeakMemory(benchmark::State& state) {
    static const Clip clip(100000);
    uint64_t peak = 0;
    double csvBytes = 0;
    bool reset = false;
    for (auto _ : state) {
        reset = bench_memory::resetPeak();
        runSeconds(clip);
        peak = std::max(peak, bench_memory::peakResident());
        state.PauseTiming();
        csvBytes = bench_memory::takeOutputBytes(clip.csv);
        state.ResumeTiming();
    }
    const double mib = 1024.0 * 1024.0;
    state.counters["peak_MiB"] = static_cast<double>(peak) / mib;
    state.counters["csv_MiB"] = csvBytes / mib;
    state.counters["limit_MiB"] = 2 * csvBytes / mib + 64;
    state.counters["peak_reset"] = reset ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * clip.frames);
}
BENCHMARK(BM_QuickTimeRunPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
