// Damage sweep: truncated and byte-flipped copies of valid frame files go through every
// reader. The only claim is a clean result or error for each, no crash and no hang (the
// test build runs under the address and undefined-behaviour sanitizers).
#include "rawheader/dpx_readers.h"
#include "rawheader/header_readers.h"
#include "testing/reader_samples.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using fixtures::ReaderSample;

// Every byte close to a boundary is damaged; elsewhere (payloads, image data) a sample.
bool worthDamaging(const ReaderSample& f, std::size_t at) {
    if (at % 61 == 0 || at + 8 >= f.bytes.size()) return true;
    for (std::size_t b : f.boundaries)
        if (at + 8 >= b && at < b + 48) return true;
    return false;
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
    for (const ReaderSample& f : fixtures::readerSamples()) {
        for (std::size_t size = 0; size <= f.bytes.size(); ++size) {
            if (!worthDamaging(f, size)) continue;
            std::vector<uint8_t> cut(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(size));
            readAll(cut, f.name + " cut to " + std::to_string(size));
            if (HasFailure()) return;
        }
    }
}

TEST(HeaderReadersDamage, ByteFlippedCopies) {
    for (const ReaderSample& f : fixtures::readerSamples()) {
        std::vector<uint8_t> damaged = f.bytes;
        for (std::size_t at = 0; at < damaged.size(); ++at) {
            if (!worthDamaging(f, at)) continue;
            for (uint8_t mask : {uint8_t{0xFF}, uint8_t{0x80}}) {
                damaged[at] ^= mask;
                readAll(damaged, f.name + " flipped at " + std::to_string(at));
                damaged[at] ^= mask;
            }
            if (HasFailure()) return;
        }
    }
}

TEST(HeaderReadersDamage, ExtremeWordsInStructuralFields) {
    // Lengths, offsets and versions set to the values that break careless arithmetic.
    const uint32_t words[] = {0, 1, 4, 39, 40, 0x7FFFFFFF, 0x80000000, 0xFFFFFFD8, 0xFFFFFFFE, 0xFFFFFFFF};
    for (const ReaderSample& f : fixtures::readerSamples()) {
        for (std::size_t at = 0; at + 4 <= f.bytes.size(); ++at) {
            if (!worthDamaging(f, at) || at % 61 == 0) continue;
            std::vector<uint8_t> damaged = f.bytes;
            for (uint32_t word : words) {
                platform::storeLE32(&damaged[at], word);
                readAll(damaged, f.name + " word at " + std::to_string(at));
                platform::storeBE32(&damaged[at], word);
                readAll(damaged, f.name + " word at " + std::to_string(at));
            }
            if (HasFailure()) return;
        }
    }
}

}  // namespace
