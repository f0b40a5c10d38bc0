// Speed of opening a long clip and of its frame lookups: a 100,000-frame clip of variable
// package size in 2,000 body partitions with its index in the footer, read from memory (as
// from the page cache). The open loads the whole index; package offset and length then come
// from the loaded index without a read, and a picture span is one small read.
#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_maker.h"
#include "mxf/lib/kelmmxf_read.h"
#include "testing/mxf_layouts/mxf_layouts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kFrames = 100000;

struct ClipFile {
    fixtures::LayoutClip clip;
    uint64_t reads = 0;
};

ClipFile& longClip() {
    static ClipFile file = [] {
        fixtures::LayoutOptions o;
        o.frames = kFrames;
        o.framesPerPartition = 50;
        o.sound = false;
        o.pictureBytes = 100;
        o.pictureCycle = 16;
        o.footerMetadata = true;
        o.index = fixtures::IndexAt::Footer;
        ClipFile f;
        f.clip = fixtures::buildLayout(o);
        return f;
    }();
    return file;
}

int64_t readClip(kelmmxf_media_buffer* buffer, uint64_t offset, const kelmmxf_read_position* position, uint64_t size,
                 void* user) {
    auto* file = static_cast<ClipFile*>(user);
    const std::vector<uint8_t>& bytes = file->clip.bytes;
    const int64_t at = position->from_end ? static_cast<int64_t>(bytes.size()) + position->position : position->position;
    if (at < 0 || static_cast<uint64_t>(at) > bytes.size()) return -1;
    const uint64_t n = std::min<uint64_t>(size, bytes.size() - static_cast<uint64_t>(at));
    std::memcpy(buffer->data + offset, bytes.data() + at, n);
    ++file->reads;
    return static_cast<int64_t>(n);
}

int32_t attributes(uint64_t values[4], void* user) {
    values[0] = static_cast<ClipFile*>(user)->clip.bytes.size();
    values[1] = values[2] = values[3] = 0;
    return 0;
}

kelmmxf_file_t* openClip(ClipFile& file, int32_t* status) {
    kelmmxf_io_callbacks cb{};
    cb.read = readClip;
    cb.file_attribs = attributes;
    cb.user = &file;
    cb.min_io = 1;
    return kelmmxf_open_read(&cb, KELMMXF_OPEN_OTHER_ESSENCE, status);
}

// Open with the index load, and the content-package layout the first lookup works out.
void BM_OpenLongClip(benchmark::State& state) {
    ClipFile& file = longClip();
    kelmmxf_set_logging(0, [](const char*, uint32_t) {});
    uint64_t indexBytes = 0;
    uint64_t buffer = 0;
    for (auto _ : state) {
        int32_t status = 0;
        kelmmxf_file_t* h = openClip(file, &status);
        if (h == nullptr || status != 0) {
            state.SkipWithError("the clip does not open");
            break;
        }
        uint64_t offset = 0;
        if (kelmmxf_get_cp_offset(h, kFrames - 1, &offset) != 0) state.SkipWithError("no layout");
        benchmark::DoNotOptimize(offset);
        buffer = h->index_table_size;
        indexBytes = file.clip.indexBytes;
        kelmmxf_close(h);
    }
    state.counters["index_bytes"] = static_cast<double>(indexBytes);
    state.counters["index_buffer"] = static_cast<double>(buffer);
    state.counters["buffer_per_index_byte"] = indexBytes != 0 ? static_cast<double>(buffer) / indexBytes : 0;
}
BENCHMARK(BM_OpenLongClip)->Unit(benchmark::kMillisecond);

// Package offset and length of frames spread over the clip: no read.
void BM_PackageOffsetAndLength(benchmark::State& state) {
    ClipFile& file = longClip();
    kelmmxf_set_logging(0, [](const char*, uint32_t) {});
    int32_t status = 0;
    kelmmxf_file_t* h = openClip(file, &status);
    if (h == nullptr) {
        state.SkipWithError("the clip does not open");
        return;
    }
    uint64_t warm = 0;
    kelmmxf_get_cp_offset(h, 0, &warm);
    const uint64_t readsBefore = file.reads;
    uint64_t frame = 0;
    for (auto _ : state) {
        uint64_t offset = 0;
        uint32_t length = 0;
        kelmmxf_get_cp_offset(h, frame, &offset);
        kelmmxf_get_cp_length(h, frame, &length);
        benchmark::DoNotOptimize(offset);
        benchmark::DoNotOptimize(length);
        frame = (frame + 7919) % kFrames;
    }
    state.counters["reads"] = static_cast<double>(file.reads - readsBefore);
    kelmmxf_close(h);
}
BENCHMARK(BM_PackageOffsetAndLength)->Unit(benchmark::kNanosecond);

// The picture span: the package lookups and one small read of the picture item's header.
void BM_PictureSpan(benchmark::State& state) {
    ClipFile& file = longClip();
    kelmmxf_set_logging(0, [](const char*, uint32_t) {});
    int32_t status = 0;
    kelmmxf_file_t* h = openClip(file, &status);
    if (h == nullptr) {
        state.SkipWithError("the clip does not open");
        return;
    }
    uint64_t frame = 0;
    for (auto _ : state) {
        uint64_t offset = 0;
        uint64_t size = 0;
        kelmmxf_get_video_frame_span(h, frame, &offset, &size);
        benchmark::DoNotOptimize(size);
        frame = (frame + 7919) % kFrames;
    }
    kelmmxf_close(h);
}
BENCHMARK(BM_PictureSpan)->Unit(benchmark::kNanosecond);

// One frame header: the clip header, one read of the package up to its picture item, and
// the dynamic block laid over it.
void BM_FrameHeader(benchmark::State& state) {
    static ClipFile file = [] {
        fixtures::LayoutOptions o;
        o.frames = 100;
        o.picture = fixtures::LayoutPicture::KelmRaw;
        o.makerSets = {{0, {{KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, std::vector<uint8_t>(4096, 0x5C)}}}};
        o.pictureMetadataValue = [](uint64_t) { return fixtures::layoutDynamicEntry(std::vector<uint8_t>(256, 0x01)); };
        ClipFile f;
        f.clip = fixtures::buildLayout(o);
        return f;
    }();
    kelmmxf_set_logging(0, [](const char*, uint32_t) {});
    int32_t status = 0;
    kelmmxf_file_t* h = openClip(file, &status);
    if (h == nullptr) {
        state.SkipWithError("the clip does not open");
        return;
    }
    uint8_t header[4096];
    uint64_t frame = 0;
    for (auto _ : state) {
        if (kelmmxf_get_frame_kelm_metadata(h, frame, header) != 0) state.SkipWithError("no frame header");
        benchmark::DoNotOptimize(header);
        frame = (frame + 37) % 100;
    }
    kelmmxf_close(h);
}
BENCHMARK(BM_FrameHeader)->Unit(benchmark::kMicrosecond);

// Opening a clip whose maker set holds four 33-point LUTs (their records converted at open).
void BM_OpenWithFourLuts(benchmark::State& state) {
    static ClipFile file = [] {
        const uint32_t n = 33;
        std::vector<uint8_t> lut(28 + 40 + n * n * n * 6, 0x01);
        lut[24] = 0;
        lut[25] = n;
        lut[26] = 0;
        lut[27] = 40;
        fixtures::LayoutOptions o;
        o.frames = 10;
        o.picture = fixtures::LayoutPicture::KelmRaw;
        std::vector<fixtures::LayoutItem> items = {
            {KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, std::vector<uint8_t>(4096, 0x5C)}};
        for (uint8_t k = 0; k < 4; ++k) {
            std::vector<uint8_t> key = fixtures::layoutKey(KELMMXF_UL_KELM_LOOK_3D_LUT_DATA);
            key[15] = k;
            items.push_back({KELMMXF_UL_KELM_LOOK_3D_LUT_DATA, lut, key});
        }
        o.makerSets = {{0, items}};
        ClipFile f;
        f.clip = fixtures::buildLayout(o);
        return f;
    }();
    kelmmxf_set_logging(0, [](const char*, uint32_t) {});
    for (auto _ : state) {
        int32_t status = 0;
        kelmmxf_file_t* h = openClip(file, &status);
        if (h == nullptr || h->item_lut_sizes[3] == 0) {
            state.SkipWithError("the LUTs were not read");
            break;
        }
        kelmmxf_close(h);
    }
}
BENCHMARK(BM_OpenWithFourLuts)->Unit(benchmark::kMillisecond);

}  // namespace
