// Speed of the look outputs of raw runs.
//   BM_RawRunLooks/4/0    2,000 frames of colour processing version 4 with a tone map, without -l
//   BM_RawRunLooks/4/1    the same with look export on (one XML look recorded and written)
//   BM_RawRunLooks/5/0    2,000 frames of a camera of the family with a "KRFLUT3D" block, without -l
//   BM_RawRunLooks/5/1    the same with look export on (one look change: look file, CDL, 33-point LUT)
//   BM_OneLookChange/N    one look change alone: core, block, look file, ASC CDL and N-point LUT
//                         (33, the default, and 65)
//   BM_LutExportOnly      the 33-point LUT export of a core alone
// Frames per second are the items per second; the limits are 10,000 frames/s within 10 % of
// the run without -l, 100 ms for a look change and 56 ms for its LUT export.
#include "colorscience/no_cam_image_core.h"
#include "extraction/metadata_extractor.h"
#include "platform/heap_settings.h"
#include "testing/frame_files.h"
#include "testing/look_atoms.h"
#include "testing/look_frames.h"
#include "testing/temp_dir.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// The allocator set as the programs set it in main, so that a look change is timed as they
// make it.
const bool kHeapKept = (platform::keepFreedHeapBlocks(), true);

fixtures::FrameLook benchLook(uint32_t version) {
    fixtures::FrameLook look;
    look.name = "Warm";
    look.colorProcessingVersion = version;
    look.slope = {1.1f, 1.0f, 0.9f};
    if (version < 5) {
        look.block = fixtures::patternLut(7);
    } else {
        fixtures::looks::RawLutBlockSpec spec;
        spec.shortColorSpaceName = "rec1886";
        spec.samples = fixtures::looks::rampMesh(33);
        look.block = fixtures::looks::rawLutBlock(spec);
    }
    return look;
}

struct Sequence {
    explicit Sequence(uint32_t version) {
        ::mkdir(in.c_str(), 0777);
        ::mkdir(out.c_str(), 0777);
        const std::vector<uint8_t> frame = fixtures::lookRawFrame(benchLook(version));
        for (int32_t i = 0; i < 2000; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/A001C002_%07d.krf", i + 1);
            fixtures::writeFile(in + name, frame);
        }
    }
    fixtures::TempDir dir;
    std::string in = dir.file("in");
    std::string out = dir.file("out");
};

Sequence& sequence(uint32_t version) {
    static std::map<uint32_t, Sequence> sequences;
    return sequences.try_emplace(version, version).first->second;
}

void BM_RawRunLooks(benchmark::State& state) {
    const Sequence& s = sequence(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        MetaDataExtractor extractor;
        extractor.setOutputDirectory(s.out);
        extractor.setLookExport(state.range(1) != 0);
        extractor.scanInput(s.in);
        extractor.run();
        state.PauseTiming();
        std::filesystem::remove_all(s.out);
        std::filesystem::create_directory(s.out);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_RawRunLooks)->Args({4, 0})->Args({4, 1})->Args({5, 0})->Args({5, 1})->Unit(benchmark::kMillisecond);

void BM_OneLookChange(benchmark::State& state) {
    fixtures::TempDir dir;
    const std::vector<uint8_t> block = benchLook(5).block;
    for (auto _ : state) {
        MetaDataExtractor extractor;
        extractor.mMeshPoints = static_cast<int32_t>(state.range(0));
        CameraImageCore::NoCamImageCore core(1, 3);
        core.setParameter(3011, 1.1);
        core.setMetaDataAtom("com.kelm.kelmraw.lut3d", block.data(), static_cast<uint32_t>(block.size()));
        extractor.writeLookFile(dir.file("B"), "Warm", &core);
        extractor.writeAscCdl(dir.file("B"), "Warm", &core);
        extractor.exportLut(dir.file("B"), "Warm", &core);
        state.PauseTiming();
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directory(dir.path());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OneLookChange)->Arg(33)->Arg(65)->Unit(benchmark::kMillisecond);

void BM_LutExportOnly(benchmark::State& state) {
    fixtures::TempDir dir;
    MetaDataExtractor extractor;
    CameraImageCore::NoCamImageCore core(1, 3);
    for (auto _ : state) {
        extractor.exportLut(dir.file("B"), "Warm", &core);
        state.PauseTiming();
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directory(dir.path());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LutExportOnly)->Unit(benchmark::kMillisecond);

}  // namespace
