// Damage sweep: truncated and byte-flipped copies of valid frame files go through every
// reader. The only claim is a clean result or error for each, no crash and no hang (the
// test build runs under the address and undefined-behaviour sanitizers).
#include "rawheader/dpx_readers.h"
#include "rawheader/header_readers.h"
#include "testing/dpx_files.h"
#include "testing/frame_files.h"
#include "testing/header_builder.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using fixtures::DpxByteOrder;
using fixtures::DpxChunk;
using fixtures::HeaderBuilder;

std::vector<uint8_t> bytesOf(const KelmrawHeader& header) { return {header.bytes.begin(), header.bytes.end()}; }

struct Fixture {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::size_t> boundaries;  // starts of the structures the readers interpret

    // Every byte close to a boundary is damaged; elsewhere (payloads, image data) a sample.
    bool worthDamaging(std::size_t at) const {
        if (at % 61 == 0 || at + 8 >= bytes.size()) return true;
        for (std::size_t b : boundaries)
            if (at + 8 >= b && at < b + 48) return true;
        return false;
    }
};

std::vector<Fixture> validFiles() {
    const auto lut = fixtures::patternLut(1);
    std::vector<Fixture> files;

    auto raw = HeaderBuilder(0xFF).prefix(3).lookLut(4096).header();
    files.push_back({"raw frame with look LUT", fixtures::rawFrameFile(raw, lut), {0, 84, 236, 4096}});
    files.push_back({"legacy frame", fixtures::legacyFrameFile({4096, 2, 1920, 1080}), {0}});

    auto v3Header = HeaderBuilder(0xFF).prefix(3).lookLut(6400).header();
    auto record = fixtures::rawConverterRecord("KELMRAWRENDERER", 1, 6, "conv");
    record.insert(record.end(), {'a', 'b', 'c', 0, 'd', 'e'});
    auto v3 = fixtures::dpxFile(fixtures::metadataV3UserData(v3Header, record));
    fixtures::placeBytes(v3, 6400, lut);
    files.push_back({"DPX with one header", v3, {0, 2048, 2080, 2080 + 84, 2080 + 236, 6176, 6316, 6400}});

    // Its look LUT offset is the payload of the LUT chunk that follows the header chunk.
    auto chunkHeader = HeaderBuilder(0xFF).prefix(3).lookLut(2080 + 40 + 4096 + 40).header();
    auto converter = fixtures::rawConverterRecord("KELMRAWRENDERER", 1, 3, "conv");
    converter.insert(converter.end(), {'x', 'y', 0});
    const std::vector<DpxChunk> chunks = {
        {"KELMMETADATAV3", bytesOf(chunkHeader)},
        {"KELM.KELMRAW3DLUT", lut},
        {"KELMRAWRENDERER", converter},
        {"KELM.RAWRENDERER", fixtures::rawRendererPayload(1, "r", {"one", "two"})},
        {"KELM.MELDAMETADATA", fixtures::meldaPayload(1, "m", "look", "800", "5600", "log")},
        {"KELM.RAWMETADATAV3", bytesOf(HeaderBuilder(0xFF).prefix(1).header())},
    };
    std::vector<std::size_t> boundaries = {0, 2048, 2080 + 40 + 84, 2080 + 40 + 236};
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        boundaries.push_back(fixtures::chunkPayloadPosition(chunks, i) - 40);
        boundaries.push_back(fixtures::chunkPayloadPosition(chunks, i) + 100);
    }
    for (auto order : {DpxByteOrder::Little, DpxByteOrder::Big})
        files.push_back({order == DpxByteOrder::Little ? "DPX chunk list, little endian" : "DPX chunk list, big endian",
                         fixtures::dpxFile(fixtures::multiChunkUserData(chunks, order), order), boundaries});
    return files;
}

// Runs every reader over the bytes; checks what must hold whatever the bytes are.
void readAll(const std::vector<uint8_t>& bytes, const std::string& what) {
    {
        auto file = fixtures::openMemory(bytes);
        FrameMetadata record;
        ErrorValue result = readMetadataFromFile(record, file.get());
        if (bytes.size() < kKelmrawHeaderSize) {
            EXPECT_TRUE(result.isError) << what;
        }
        if (record.lutData()) {
            EXPECT_EQ(record.attachedSize(), kLookLutSize) << what;
        }
    }
    {
        auto file = fixtures::openMemory(bytes);
        FrameMetadata record;
        bool found = false;
        RawConverterMetaData settings;
        std::string text;
        ErrorValue result = readMetadataFromDpxFile(record, found, settings, text, file.get());
        EXPECT_LE(text.size(), bytes.size()) << what;
        if (record.lutData()) {
            EXPECT_EQ(record.attachedSize(), kLookLutSize) << what;
        }
    }
    {
        auto file = fixtures::openMemory(bytes);
        bool found = false;
        MeldaMetaData melda;
        readMeldaMetadataChunk(found, melda, file.get());
    }
}

TEST(HeaderReadersDamage, TruncatedCopies) {
    for (const Fixture& f : validFiles()) {
        for (std::size_t size = 0; size <= f.bytes.size(); ++size) {
            if (!f.worthDamaging(size)) continue;
            std::vector<uint8_t> cut(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(size));
            readAll(cut, std::string(f.name) + " cut to " + std::to_string(size));
            if (HasFailure()) return;
        }
    }
}

TEST(HeaderReadersDamage, ByteFlippedCopies) {
    for (const Fixture& f : validFiles()) {
        std::vector<uint8_t> damaged = f.bytes;
        for (std::size_t at = 0; at < damaged.size(); ++at) {
            if (!f.worthDamaging(at)) continue;
            for (uint8_t mask : {uint8_t{0xFF}, uint8_t{0x80}}) {
                damaged[at] ^= mask;
                readAll(damaged, std::string(f.name) + " flipped at " + std::to_string(at));
                damaged[at] ^= mask;
            }
            if (HasFailure()) return;
        }
    }
}

TEST(HeaderReadersDamage, ExtremeWordsInStructuralFields) {
    // Lengths, offsets and versions set to the values that break careless arithmetic.
    const uint32_t words[] = {0, 1, 4, 39, 40, 0x7FFFFFFF, 0x80000000, 0xFFFFFFD8, 0xFFFFFFFE, 0xFFFFFFFF};
    for (const Fixture& f : validFiles()) {
        for (std::size_t at = 0; at + 4 <= f.bytes.size(); ++at) {
            if (!f.worthDamaging(at) || at % 61 == 0) continue;
            std::vector<uint8_t> damaged = f.bytes;
            for (uint32_t word : words) {
                platform::storeLE32(&damaged[at], word);
                readAll(damaged, std::string(f.name) + " word at " + std::to_string(at));
                platform::storeBE32(&damaged[at], word);
                readAll(damaged, std::string(f.name) + " word at " + std::to_string(at));
            }
            if (HasFailure()) return;
        }
    }
}

}  // namespace
