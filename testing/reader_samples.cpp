/*
 * Builds the reader samples, each a name, the file bytes and a list of boundary offsets: a raw
 * frame with a look LUT, a legacy frame, a DPX with one metadata header, and one chunk list
 * written in both byte orders.
 */
#include "testing/reader_samples.h"

#include "testing/dpx_files.h"
#include "testing/frame_files.h"
#include "testing/header_builder.h"

namespace fixtures {

namespace {

// Copies the header's bytes into a vector, which is the form the chunk payloads take.
std::vector<uint8_t> bytesOf(const KelmrawHeader& header) { return {header.bytes.begin(), header.bytes.end()}; }

}  // namespace

std::vector<ReaderSample> readerSamples() {
    const auto lut = patternLut(1);
    std::vector<ReaderSample> files;

    auto raw = HeaderBuilder(0xFF).prefix(3).lookLut(4096).header();
    files.push_back({"raw_frame_with_look_lut", rawFrameFile(raw, lut), {0, 84, 236, 4096}});
    files.push_back({"legacy_frame", legacyFrameFile({4096, 2, 1920, 1080}), {0}});

    auto v3Header = HeaderBuilder(0xFF).prefix(3).lookLut(6400).header();
    auto record = rawConverterRecord("KELMRAWRENDERER", 1, 6, "conv");
    record.insert(record.end(), {'a', 'b', 'c', 0, 'd', 'e'});
    auto v3 = dpxFile(metadataV3UserData(v3Header, record));
    // The LUT is placed at 6400, the offset written into the header by lookLut(6400), so the
    // header's LUT offset points at it.
    placeBytes(v3, 6400, lut);
    files.push_back({"dpx_with_one_header", v3, {0, 2048, 2080, 2080 + 84, 2080 + 236, 6176, 6316, 6400}});

    // Its look LUT offset is the payload of the LUT chunk that follows the header chunk.
    auto chunkHeader = HeaderBuilder(0xFF).prefix(3).lookLut(2080 + 40 + 4096 + 40).header();
    auto converter = rawConverterRecord("KELMRAWRENDERER", 1, 3, "conv");
    converter.insert(converter.end(), {'x', 'y', 0});
    const std::vector<DpxChunk> chunks = {
        {"KELMMETADATAV3", bytesOf(chunkHeader)},
        {"KELM.KELMRAW3DLUT", lut},
        {"KELMRAWRENDERER", converter},
        {"KELM.RAWRENDERER", rawRendererPayload(1, "r", {"one", "two"})},
        {"KELM.MELDAMETADATA", meldaPayload(1, "m", "look", "800", "5600", "log")},
        {"KELM.RAWMETADATAV3", bytesOf(HeaderBuilder(0xFF).prefix(1).header())},
    };
    // The fixed boundaries are the single-header ones shifted by 40. Each chunk then adds one
    // boundary 40 bytes before its payload and one 100 bytes into it.
    std::vector<std::size_t> boundaries = {0, 2048, 2080 + 40 + 84, 2080 + 40 + 236};
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        boundaries.push_back(chunkPayloadPosition(chunks, i) - 40);
        boundaries.push_back(chunkPayloadPosition(chunks, i) + 100);
    }
    // Both byte orders share the same boundaries, because chunkPayloadPosition is given only the
    // chunks.
    files.push_back({"dpx_chunk_list_little_endian",
                     dpxFile(multiChunkUserData(chunks, DpxByteOrder::Little), DpxByteOrder::Little), boundaries});
    files.push_back({"dpx_chunk_list_big_endian",
                     dpxFile(multiChunkUserData(chunks, DpxByteOrder::Big), DpxByteOrder::Big), boundaries});
    return files;
}

}  // namespace fixtures
