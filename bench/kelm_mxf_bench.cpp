// The camera-raw MXF reader over a 10,000-frame clip with maker items (clip header, a
// 17-point LUT, video parameters, look file information), a dynamic block in every frame and
// four sound channels, written to a temporary file (read from the page cache):
//   BM_FrameHeader            frameHeader alone: the I/O floor of a frame
//   BM_FrameHeaderAndEntries  frameHeader + fillFrameEntries, per frame
//   BM_ExtractAudio           extractAudio of the four channels; items = channels x frames
#include "mxf/kelm_mxf_util.h"
#include "mxf/lib/kelmmxf_dictionary.h"
#include "testing/mxf_layouts/mxf_layouts.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Every benchmark below steps its frame index through 0 to 9,999 and wraps back to 0, so it reads
// each frame of the clip in turn.
constexpr uint32_t kFrames = 10000;

// Appends the low `width` bytes of v, most significant first, and drops any higher bits; be(b, 88,
// 4) appends 00 00 00 58.
void be(Bytes& b, uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Builds the body of the LUT item. It writes 28 bytes of fixed fields, then n and the text's
// length as 16-bit values, then the text and its padding, then n³×3 16-bit samples that count up
// from 0.
Bytes lutItem(uint16_t n, const std::string& text) {
    Bytes b;
    for (uint32_t v : {1u, 2u}) be(b, v, 4);
    be(b, 3, 2);
    be(b, 4, 2);
    for (uint32_t v : {4095u, 5u, 6u}) be(b, v, 4);
    be(b, n, 2);
    be(b, text.size(), 2);
    b.insert(b.end(), text.begin(), text.end());
    // Because the 28 header bytes are a multiple of 4, this pads header plus text up to a 4-byte
    // boundary. The 36-character text gives (36 + 31) & ~3 = 64 bytes, so no padding is added.
    b.resize((text.size() + 31) & ~size_t{3}, 0);
    // For n = 17 this writes 4,913 × 3 = 14,739 samples (29,478 bytes). The count stays below
    // 65,536, so the mask never wraps here.
    for (uint64_t i = 0; i < uint64_t{n} * n * n * 3; ++i) be(b, i & 0xFFFF, 2);
    return b;
}

// The item comes to 4 + 2 + 2 + 76 + 2 + 2 = 88 bytes, which is the value of its first field.
// 0x3F800000 is the IEEE-754 bit pattern of 1.0f.
Bytes videoItem() {
    Bytes b;
    be(b, 88, 4);
    be(b, 1, 2);
    be(b, 2, 2);
    for (uint32_t i = 0; i < 19; ++i) be(b, 0x3F800000, 4);
    be(b, 0, 2);
    b.resize(b.size() + 2, 0);
    return b;
}

// The item comes to 4 + 2 + 2 + 2 + 64 + 2 = 76 bytes, which is its first field. The 8 written
// before the name is the length of "day.look" inside its 64-byte zero-filled field.
Bytes lookItem() {
    Bytes b;
    be(b, 76, 4);
    be(b, 3, 2);
    be(b, 0, 2);
    be(b, 8, 2);
    Bytes name(64, 0);
    std::memcpy(name.data(), "day.look", 8);
    b.insert(b.end(), name.begin(), name.end());
    be(b, 0, 2);
    return b;
}

struct Clip {
    std::string folder;
    std::string path;
    Clip() {
        char pattern[] = "/tmp/ferrule-kelm-bench-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/clip.mxf";
        fixtures::LayoutOptions o;
        o.frames = kFrames;
        o.picture = fixtures::LayoutPicture::KelmRaw;
        o.pictureBytes = 2000;
        o.pictureCycle = 16;
        o.soundChannels = 4;
        // Index segments per body partition, in the footer with the metadata (index mode 4).
        o.framesPerPartition = 50;
        o.footerMetadata = true;
        o.index = fixtures::IndexAt::Footer;
        Bytes lutKey = fixtures::layoutKey(KELMMXF_UL_KELM_LOOK_3D_LUT_DATA);
        lutKey[15] = 0;
        o.makerSets = {{0,
                        {{KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, Bytes(4096, 0x5C)},
                         {KELMMXF_UL_KELM_LOOK_3D_LUT_DATA, lutItem(17, "com.apple.proapps.colorspace.rec1886"), lutKey},
                         {KELMMXF_UL_KELM_LOOK_VIDEO_PARAMETERS_V2, videoItem()},
                         {KELMMXF_UL_KELM_LOOK_FILE_INFORMATION, lookItem()}}}};
        // Each frame's dynamic block is 256 bytes. Byte 83 holds the low 8 bits of the frame
        // number, so it repeats every 256 frames, and bytes 176–177, 180–181 and 184–185 are set
        // to 0xFF.
        o.pictureMetadataValue = [](uint64_t f) {
            Bytes block(256, 0);
            block[83] = static_cast<uint8_t>(f);
            for (size_t at : {176, 180, 184}) block[at] = block[at + 1] = 0xFF;
            return fixtures::layoutDynamicEntry(block);
        };
        // The whole clip is built in memory and written with one fwrite. Reads then come from the
        // page cache, not the disk.
        const fixtures::LayoutClip clip = fixtures::buildLayout(o);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(clip.bytes.data(), 1, clip.bytes.size(), f);
        std::fclose(f);
    }
    ~Clip() { std::filesystem::remove_all(folder); }
};

// The function-local static is built on the first call, before that benchmark's timed loop, and
// all three benchmarks share it. Its destructor removes the folder at process exit.
const Clip& clip() {
    static const Clip c;
    return c;
}

void BM_FrameHeader(benchmark::State& state) {
    KelmMxfUtil reader(clip().path, nullptr);
    KelmrawHeader header;
    uint32_t f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.frameHeader(f, &header));
        f = (f + 1) % kFrames;
    }
}
BENCHMARK(BM_FrameHeader);

void BM_FrameHeaderAndEntries(benchmark::State& state) {
    KelmMxfUtil reader(clip().path, nullptr);
    KelmrawHeader header;
    std::vector<MetaDataTheme> themes;
    uint32_t f = 0;
    for (auto _ : state) {
        // clear() keeps the vector's capacity, so later frames reuse its storage.
        themes.clear();
        reader.frameHeader(f, &header);
        reader.fillFrameEntries(header, themes, f);
        benchmark::DoNotOptimize(themes.data());
        f = (f + 1) % kFrames;
    }
}
BENCHMARK(BM_FrameHeaderAndEntries);

void BM_ExtractAudio(benchmark::State& state) {
    KelmMxfUtil reader(clip().path, nullptr);
    const std::string base = clip().folder + "/sound";
    for (auto _ : state) benchmark::DoNotOptimize(reader.extractAudio(base));
    // Each iteration accounts for 4 channels × 10,000 frames = 40,000 items.
    state.SetItemsProcessed(state.iterations() * 4 * kFrames);
}
BENCHMARK(BM_ExtractAudio)->Unit(benchmark::kMillisecond);

}  // namespace
