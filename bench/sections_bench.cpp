// Speed of turning one frame header into its themed entries: every section builder over a
// filled header, as the engine runs them once per frame, with and without debug mode.
#include "rawheader/camera_device.h"
#include "rawheader/camera_info.h"
#include "rawheader/clip_section.h"
#include "rawheader/frame_line.h"
#include "rawheader/image_content.h"
#include "rawheader/image_data.h"
#include "rawheader/lens_data.h"
#include "rawheader/section_common.h"
#include "rawheader/sound.h"
#include "rawheader/vfx.h"
#include "testing/header_builder.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

KelmrawHeader filledHeader() {
    fixtures::HeaderBuilder b(0xFF);
    b.prefix(3);
    // Image data.
    b.u32(16, 68).u32(20, 4448).u32(24, 3096).u32(28, 2).u32(32, 1);
    b.u32(36, 0).u32(40, 0).u32(44, 4448).u32(48, 3096).u32(52, 0).u32(56, 0).u32(60, 4448).u32(64, 3096);
    b.u32(68, 4096).u32(72, 27545088).s16(76, -2).s16(78, 4);
    // Image content.
    b.u32(84, 268).u32(88, 5).u32(92, 5600).f32(96, 0.0f).f32(100, 1.6f).f32(104, 1.0f).f32(108, 2.1f);
    b.u32(112, 1).u32(116, 800).u32(120, 256).u32(124, 4095).f32(176, 0.9f).f32(180, 0.1f);
    b.u32(184, 1).u32(188, 2).u32(192, 100).f32(196, 1.0f).u32(200, 0).text(204, 32, "Warm Evening");
    b.u32(236, 2).u32(240, 8192).u32(244, 6144).u32(248, 3).f32(252, 1.0f);
    for (int i = 0; i < 12; ++i)
        b.f32(256 + 4 * i, 0.5f + 0.1f * static_cast<float>(i));
    b.u32(304, 2).u32(316, 0x47524247).u32(320, 0x01030101).u32(324, 0).u32(328, 0).u32(332, 0);
    // Camera device.
    b.u32(352, 528).u32(356, 4).u32(360, 2).u32(364, 62).u32(368, 12345).u32(372, 0x41424344);
    b.u32(376, 'A').u32(380, 0x20240307).u32(384, 0x14053312).u32(388, 0x00000100).u32(392, 0);
    b.u32(396, 20833).u32(400, 180000).u32(416, 23976).u32(420, 23976);
    for (int i = 0; i < 8; ++i)
        b.u32(424 + 16 * i, 0x10000000 + static_cast<uint32_t>(i)).u32(428 + 16 * i, 86400)
            .u32(432 + 16 * i, 0x1005DA8).u32(436 + 16 * i, 0x01A200FF);
    b.u64(616, 0x1234ABCDull).text(668, 8, "TARVO").text(676, 32, "Onboard");
    for (int i = 0; i < 32; ++i)
        b.u8(636 + static_cast<std::size_t>(i), static_cast<uint8_t>(i * 7));
    b.u32(708, 1).f32(712, 0.5f).u32(716, 3);
    for (int i = 0; i < 16; ++i)
        b.u8(720 + static_cast<std::size_t>(i), static_cast<uint8_t>(0xA0 + i));
    b.text(736, 24, "SUP_1.2").text(760, 20, "TARVO DUVO").u16(780, 6).u16(782, 0x44);
    // The sections of the other builders: every byte '1', so that each field is set and goes
    // through its formatter (0x31313131 as a number, "1111..." as a text).
    b.fill(kLensDataOffset, kSectionsEnd - kLensDataOffset, '1');
    // Camera information.
    for (int i = 0; i < 16; ++i)
        b.u32(2036 + 4 * static_cast<std::size_t>(i), 84 + 37 * static_cast<uint32_t>(i));
    return b.header();
}

// The themes of one frame, built the way the engine does: one entry vector per section.
void buildAllSections(const KelmrawHeader& header, std::vector<std::vector<MetaDataEntry>>& themes,
                      bool debug) {
    const KelmrawHeaderSections s(header);
    themes.assign(12, {});
    addClipInformationEntries(s.clip, themes[0], debug);
    addCameraDeviceInformationEntries(s.cameraDevice, themes[1], debug);
    addImageDataInformationEntries(s.imageData, themes[2], debug);
    const KelmrawHeader overrideCopy = header;
    addImageContentInformationEntries(s.imageContent, ImageContentInformation(overrideCopy),
                                      themes[3], debug ? 1 : 0);
    addLensDataInformationEntries(s.lensData, themes[4], s.cameraDevice, debug);
    addLensConverterInformationEntries(s.lensConverter, themes[5], debug);
    addVfxInformationEntries(s.vfx, themes[6], debug);
    addSoundInformationEntries(s.sound, themes[7], debug);
    addCameraInformationEntries(s.cameraInformation, themes[8], debug);
    addFramelineInformationEntries(s.frameline, themes[9], debug);
    addNoiseReductionInformationEntries(s.noiseReduction, themes[10], debug);
    addHeaderBasicsEntries(header, themes[11], debug);
}

void BM_AllSectionsOfOneFrame(benchmark::State& state) {
    const KelmrawHeader header = filledHeader();
    const bool debug = state.range(0) != 0;
    std::vector<std::vector<MetaDataEntry>> themes;
    size_t entries = 0;
    for (auto _ : state) {
        buildAllSections(header, themes, debug);
        benchmark::DoNotOptimize(themes.data());
    }
    for (const auto& t : themes)
        entries += t.size();
    state.counters["entries"] = static_cast<double>(entries);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AllSectionsOfOneFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_AllSectionsOfAnEmptyHeader(benchmark::State& state) {
    const KelmrawHeader header = fixtures::HeaderBuilder(0xFF).header();
    std::vector<std::vector<MetaDataEntry>> themes;
    for (auto _ : state) {
        buildAllSections(header, themes, false);
        benchmark::DoNotOptimize(themes.data());
    }
}
BENCHMARK(BM_AllSectionsOfAnEmptyHeader)->Unit(benchmark::kMicrosecond);

}  // namespace
