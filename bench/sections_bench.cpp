// Speed of turning one frame header into its themed entries: every section builder over a
// filled header, as the engine runs them once per frame, with and without debug mode.
#include "rawheader/camera_device.h"
#include "rawheader/camera_info.h"
#include "rawheader/clip_section.h"
#include "rawheader/frame_line.h"
#include "rawheader/image_content.h"
#include "rawheader/image_data.h"
#include "rawheader/lens_data.h"
#include "quicktime/qt_dynamic_entries.h"
#include "rawheader/section_common.h"
#include "rawheader/sound.h"
#include "rawheader/vfx.h"
#include "testing/header_builder.h"
#include "testing/kvmd_atom_builder.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Fills every section with set values so that each builder produces its full set of entries. The
// first word written at each section start equals the distance to the next section's start: 16 +
// 68 = 84 (image content), 84 + 268 = 352 (camera device), 352 + 528 = 880 (lens data), and so on
// up to 2568 + 144 = 2712, the end of the lens converter.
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
    // Twelve floats, 0.5 up to 1.6 (i = 11 at offset 300), fill 256 to 303 exactly, ending where
    // the word at 304 starts.
    for (int i = 0; i < 12; ++i)
        b.f32(256 + 4 * i, 0.5f + 0.1f * static_cast<float>(i));
    b.u32(304, 2).u32(316, 0x47524247).u32(320, 0x01030101).u32(324, 0).u32(328, 0).u32(332, 0);
    // Camera device.
    b.u32(352, 528).u32(356, 4).u32(360, 2).u32(364, 62).u32(368, 12345).u32(372, 0x41424344);
    b.u32(376, 'A').u32(380, 0x20240307).u32(384, 0x14053312).u32(388, 0x00000100).u32(392, 0);
    b.u32(396, 20833).u32(400, 180000).u32(416, 23976).u32(420, 23976);
    // Eight 16-byte records of four words each, from 424; the last (i = 7) starts at 536 and ends
    // at 552.
    for (int i = 0; i < 8; ++i)
        b.u32(424 + 16 * i, 0x10000000 + static_cast<uint32_t>(i)).u32(428 + 16 * i, 86400)
            .u32(432 + 16 * i, 0x1005DA8).u32(436 + 16 * i, 0x01A200FF);
    b.u64(616, 0x1234ABCDull).text(668, 8, "TARVO").text(676, 32, "Onboard");
    // Thirty-two bytes at 636 to 667 run up to the text at 668; i * 7 is at most 217, so each
    // value fits a byte.
    for (int i = 0; i < 32; ++i)
        b.u8(636 + static_cast<std::size_t>(i), static_cast<uint8_t>(i * 7));
    b.u32(708, 1).f32(712, 0.5f).u32(716, 3);
    // Sixteen bytes at 720 to 735 end where the text at 736 starts.
    for (int i = 0; i < 16; ++i)
        b.u8(720 + static_cast<std::size_t>(i), static_cast<uint8_t>(0xA0 + i));
    b.text(736, 24, "SUP_1.2").text(760, 20, "TARVO DUVO").u16(780, 6).u16(782, 0x44);
    // The sections of the other builders: every byte '1', so that each field is set and goes
    // through its formatter (0x31313131 as a number, "1111..." as a text); typical values
    // for most fields follow.
    b.fill(kLensDataOffset, kSectionsEnd - kLensDataOffset, '1');
    // Camera information.
    for (int i = 0; i < 16; ++i)
        b.u32(2036 + 4 * static_cast<std::size_t>(i), 84 + 37 * static_cast<uint32_t>(i));
    // Lens data.
    b.u32(880, 200).u32(884, 1).u32(888, 2500).u32(892, 35000).u32(896, 4711).s32(900, 5300);
    // This line and the lens-data line above run after the fill, so they overwrite its '1' bytes.
    // Only fields that no later write touches keep the '1' pattern.
    b.u16(904, 2).u16(906, 600).u32(908, 0).u32(912, 1).u32(916, 0).text(920, 32, "Prime 35");
    // Eighteen 16-bit values, 1000 up to 1221, fill 952 to 987 and run up to the byte at 988.
    for (int i = 0; i < 18; ++i)
        b.u16(952 + 2 * static_cast<std::size_t>(i), static_cast<uint16_t>(1000 + 13 * i));
    b.u8(988, 1).u8(989, 2).u8(990, 0).u8(991, 0).u32(992, 0);
    // VFX.
    b.u32(1080, 184).u32(1084, 1).u32(1088, 481234567).u32(1092, 1).u32(1096, 115000000);
    b.u32(1100, 1500).u32(1104, 2000).u32(1108, 1200).u32(1112, 0xFF9C).u32(1116, 25).u32(1120, 0);
    b.u32(1124, 1).u32(1128, 1).u32(1132, 7);
    // Clip.
    b.u32(1264, 552).u32(1268, 1).text(1272, 8, "A001").text(1280, 16, "12B").text(1296, 8, "3");
    b.text(1304, 32, "Director Name").text(1336, 32, "Camera Person").text(1368, 32, "Feature");
    b.text(1400, 32, "Studio").text(1432, 256, "Operator:Op Name;Location:Harbour;UserInfo1:a;UserInfo2:b");
    b.text(1688, 24, "A001C003_240307_R1AB");
    // Sound.
    b.u32(1816, 220).u32(1820, 0x10203004).u32(1824, 900).u32(1828, 0x80005DC0).u32(1832, 0);
    b.text(1836, 32, "take1.wav").text(1868, 32, "S01").text(1900, 32, "12B").text(1932, 32, "3");
    b.text(1964, 32, "Boom").u32(1996, 4096).u32(2000, 96000);
    // Frame lines, noise reduction, lens converter.
    b.u32(2120, 392).u32(2124, 1).text(2128, 32, "lines_a.xml").text(2160, 32, "lines_b.xml");
    // Six 48-byte records start at 2192. Each holds a word, a 32-byte text at +4 and six 16-bit
    // values at +36 to +46, which end exactly at +48. The last record (r = 5) starts at 2432, and
    // the run ends at 2480.
    for (std::size_t r = 0; r < 6; ++r) {
        const std::size_t at = 2192 + 48 * r;
        b.u32(at, 1).text(at + 4, 32, "Frame").u16(at + 36, 10).u16(at + 38, 20).u16(at + 40, 1920)
            .u16(at + 42, 1080).u16(at + 44, 400).u16(at + 46, 1080);
    }
    b.u32(2512, 56).u32(2516, 1).u32(2520, 1).f32(2524, 0.5f).u32(2528, 1);
    b.u32(2568, 144).text(2572, 64, "Converter").text(2636, 64, "SN-1").u32(2700, 120).u32(2704, 1500)
        .u32(2708, 1400);
    return b.header();
}

// The themes of one frame, built the way the engine does: one entry vector per section.
void buildAllSections(const KelmrawHeader& header, std::vector<std::vector<MetaDataEntry>>& themes,
                      bool debug) {
    // The header is split into its sections on every call, so the split is part of the timed work.
    const KelmrawHeaderSections s(header);
    // Resets the themes to twelve empty vectors on each call, so entries never pile up across
    // benchmark iterations. Indexes 0 to 11 are exactly the ones the calls below write.
    themes.assign(12, {});
    addClipInformationEntries(s.clip, themes[0], debug);
    addCameraDeviceInformationEntries(s.cameraDevice, themes[1], debug);
    addImageDataInformationEntries(s.imageData, themes[2], debug);
    // The image-content builder also takes an ImageContentInformation made from a copy of the
    // header. The copy is taken inside this call, so it is timed with every frame, and debug is
    // passed as the integer 1 or 0.
    const KelmrawHeader overrideCopy = header;
    addImageContentInformationEntries(s.imageContent, ImageContentInformation(overrideCopy),
                                      themes[3], debug ? 1 : 0);
    // The lens-data builder reads the camera-device section beside its own.
    addLensDataInformationEntries(s.lensData, themes[4], s.cameraDevice, debug);
    addLensConverterInformationEntries(s.lensConverter, themes[5], debug);
    addVfxInformationEntries(s.vfx, themes[6], debug);
    addSoundInformationEntries(s.sound, themes[7], debug);
    addCameraInformationEntries(s.cameraInformation, themes[8], debug);
    addFramelineInformationEntries(s.frameline, themes[9], debug);
    addNoiseReductionInformationEntries(s.noiseReduction, themes[10], debug);
    // The basics theme is built from the whole header rather than from one section.
    addHeaderBasicsEntries(header, themes[11], debug);
}

void BM_AllSectionsOfOneFrame(benchmark::State& state) {
    const KelmrawHeader header = filledHeader();
    // Arg 0 runs the builders without debug mode, Arg 1 with it.
    const bool debug = state.range(0) != 0;
    std::vector<std::vector<MetaDataEntry>> themes;
    size_t entries = 0;
    for (auto _ : state) {
        buildAllSections(header, themes, debug);
        // Keeps the built themes observable, so the calls are not optimised away.
        benchmark::DoNotOptimize(themes.data());
    }
    // Counts the entries left by the last iteration. Each call starts from twelve empty vectors,
    // so this is the count for a single frame.
    for (const auto& t : themes)
        entries += t.size();
    state.counters["entries"] = static_cast<double>(entries);
    // One item per iteration, so items per second is frames per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AllSectionsOfOneFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_AllSectionsOfAnEmptyHeader(benchmark::State& state) {
    // A header with no section written, to time the builders on a header that carries none of the
    // values set in filledHeader.
    const KelmrawHeader header = fixtures::HeaderBuilder(0xFF).header();
    std::vector<std::vector<MetaDataEntry>> themes;
    for (auto _ : state) {
        buildAllSections(header, themes, false);
        benchmark::DoNotOptimize(themes.data());
    }
}
BENCHMARK(BM_AllSectionsOfAnEmptyHeader)->Unit(benchmark::kMicrosecond);

// The per-frame refresh of a QuickTime clip's themes: a copy of the first frame's themes, then
// the five update builders, as the reader runs them for every later frame.
void BM_QuickTimeFrameUpdates(benchmark::State& state) {
    const KelmrawHeader header = filledHeader();
    // Arg 0 or 1 sets the melda flag that each update builder receives.
    const bool melda = state.range(0) != 0;
    const KelmrawHeaderSections s(header);
    // The first-frame themes and the atom are built once, outside the timed loop, so only the
    // updates are measured.
    MetaDataTheme imageContent, cameraDevice, lens, vfx, timecode;
    const KelmrawHeader overrideCopy = header;
    addImageContentInformationEntries(s.imageContent, ImageContentInformation(overrideCopy),
                                      imageContent.entries, 0);
    addCameraDeviceInformationEntries(s.cameraDevice, cameraDevice.entries, false);
    addLensDataInformationEntries(s.lensData, lens.entries, s.cameraDevice, false);
    addVfxInformationEntries(s.vfx, vfx.entries, false);
    // The timecode theme starts with two entries valued "--", since no section builder is run for
    // it here.
    timecode.entries = {MetaDataEntry("Generated TC", "--", "", "", {}),
                        MetaDataEntry("Recording Flags", "--", "", "", {})};
    KvmdAtom atom;
    atom.load(fixtures::KvmdAtomBuilder(268).word(12, 0x80000005).word(176, 2500).word(180, 35000)
                  .word(184, 5300).word(200, 0x0102).floatWord(244, 1.5f).floatWord(248, 2.0f).bytes());
    for (auto _ : state) {
        // Fresh copies on each iteration make every update start from the first-frame themes
        // rather than from the previous iteration's results. The copying is timed together with
        // the updates.
        MetaDataTheme ic = imageContent, cd = cameraDevice, le = lens, vf = vfx, tc = timecode;
        addWhiteBalanceFactorEntries(atom, ic, melda, false);
        addUpdatedCameraDeviceEntries(atom, cd, s.cameraDevice, melda, false);
        // Beside the atom and its theme, the lens update gets the lens-data section and the text
        // "4.1". The recording-flags update below gets a timecode text.
        addLensUpdateEntries(atom, le, s.lensData, melda, "4.1", false);
        addCameraTiltRollEntries(atom, vf, s.vfx, melda, false);
        addRecordingFlagsEntries(atom, tc, "10:00:00:05", false);
        // Only the camera-device theme is marked as used.
        benchmark::DoNotOptimize(cd.entries.data());
    }
}
BENCHMARK(BM_QuickTimeFrameUpdates)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
