// Speed of the DPX user data reader on a frame as a converter writes it: a chunk list with a
// header, render settings and a 3D LUT, followed by 12 MiB of image data (a 2K 10-bit frame).
//   BM_DpxChunkListFrame   readMetadataFromDpxFile on one frame file, from the page cache
#include "rawheader/dpx_readers.h"
#include "testing/dpx_files.h"
#include "testing/frame_files.h"
#include "testing/header_builder.h"
#include "testing/temp_dir.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BM_DpxChunkListFrame(benchmark::State& state) {
    const KelmrawHeader header = fixtures::HeaderBuilder(0x00).prefix(3).header();
    auto converter = fixtures::rawConverterRecord("KELMRAWRENDERER", 1, 5, "conv");
    converter.insert(converter.end(), {'a', '=', '1', 0, 0});
    const std::vector<fixtures::DpxChunk> chunks = {
        {"KELMMETADATAV3", {header.bytes.begin(), header.bytes.end()}},
        {"KELMRAWRENDERER", converter},
        {"KELM.RAWRENDERER", fixtures::rawRendererPayload(1, "r", {"one", "two"})},
        {"KELM.KELMRAW3DLUT", fixtures::patternLut()},
    };
    std::vector<uint8_t> file = fixtures::dpxFile(fixtures::multiChunkUserData(chunks));
    file.resize(file.size() + 12u * 1024u * 1024u, 0);
    fixtures::TempDir dir;
    const std::string path = dir.file("frame.dpx");
    fixtures::writeFile(path, file);

    FrameMetadata record;
    for (auto _ : state) {
        auto stream = fixtures::openFile(path);
        record.reset();
        bool found = false;
        RawConverterMetaData settings;
        std::string text;
        ErrorValue result = readMetadataFromDpxFile(record, found, settings, text, stream.get());
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(text);
        record.release();
    }
}
BENCHMARK(BM_DpxChunkListFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
