// Speed of the generic MXF reader over 1 GiB clips on the page cache: the frame count (its
// worst case, the second item at the clip's end, so the whole clip is searched), the frame
// scan of extractFrames without the mapping (an item every MiB, each record read), and the
// mapping of one frame.
#include "mxf/mxf_scan.h"
#include "mxf/mxf_util.h"
#include "testing/generic_mxf_file.h"

#include <benchmark/benchmark.h>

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
            std::span<uint8_t> target(record.bytes.data(), DynamicMetadataRecord::kReadSize);
            clip->readAt(item.patternOffset + mxfscan::kItemPattern.size() + mxfscan::kRecordGap, target);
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

}  // namespace
