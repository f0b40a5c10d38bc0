/*
 * Tests for readMetadataFromFile and readLegacyHeader, run on frame files written to a temporary
 * directory. A current header must read back byte for byte, and a look LUT is attached only under
 * the header field values the cases allow. The version word alone decides success, with no byte
 * swapping, and legacy blocks are converted into a current header. Short files must give the fread
 * error. Most reads go through the fixture's readFrame, which writes the bytes, reopens the file
 * and resets the record before reading.
 */
#include "rawheader/header_readers.h"
#include "testing/frame_files.h"
#include "testing/header_builder.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace header_readers_test {

using fixtures::HeaderBuilder;

class HeaderReaders : public ::testing::Test {
protected:
    // Writes the bytes to a frame file and reads it with readMetadataFromFile.
    ErrorValue readFrame(const std::vector<uint8_t>& bytes, FrameMetadata& record) {
        std::string path = dir.file("frame.krf");
        fixtures::writeFile(path, bytes);
        auto file = fixtures::openFile(path);
        // Resetting first means the record's earlier contents cannot leak into the result of the
        // read.
        record.reset();
        return readMetadataFromFile(record, file.get());
    }

    // Each test gets its own directory, and readFrame always writes frame.krf, so each call
    // overwrites the previous file.
    fixtures::TempDir dir;
};

TEST_F(HeaderReaders, CurrentHeaderReadsBackExactly) {
    // The 0xFF fill leaves every field the builder does not set unset. The read must succeed,
    // return exactly this header and attach no LUT.
    auto header = HeaderBuilder(0xFF).prefix(3).u32(kImageDataOffset, 68).u32(20, 2880).text(1268, 8, "A001").header();
    FrameMetadata record;
    ErrorValue result = readFrame(fixtures::rawFrameFile(header, {}, 9000), record);
    EXPECT_FALSE(result.isError) << result.message;
    EXPECT_EQ(record.header(), header);
    EXPECT_EQ(record.lutData(), nullptr);
}

// Each case starts from a header that places a LUT at offset 8192 in a 16384-byte file and then
// changes one field. An offset past the end, or one that lets the LUT run past the end, gives a
// read error. 0x80000000 gives the incorrect-offset error. An unset word at 88 still attaches the
// LUT, while the value 3 does not. In every case the header itself is returned unchanged.
TEST_F(HeaderReaders, LookLutIsAttachedOnlyWhenAllConditionsHold) {
    const auto lut = fixtures::patternLut(7);
    struct Case {
        const char* what;
        std::function<void(HeaderBuilder&)> change;
        bool attached;
        const char* error;
    };
    const Case cases[] = {
        {"all conditions", [](HeaderBuilder&) {}, true, ""},
        {"unset colour processing version", [](HeaderBuilder& b) { b.u32(88, 0xFFFFFFFF); }, true, ""},
        {"colour processing version 3", [](HeaderBuilder& b) { b.u32(88, 3); }, false, ""},
        {"size 6143", [](HeaderBuilder& b) { b.u32(244, 6143); }, false, ""},
        {"mode 0", [](HeaderBuilder& b) { b.u32(236, 0); }, false, ""},
        {"no offset", [](HeaderBuilder& b) { b.u32(240, 0xFFFFFFFF); }, false, ""},
        {"offset beyond the file", [](HeaderBuilder& b) { b.u32(240, 50000); }, false,
         "Error in readMetadataFromDpxFile. While reading LUT data from file header."},
        {"LUT cut by the end of the file", [](HeaderBuilder& b) { b.u32(240, 16384 - 100); }, false,
         "Error in readMetadataFromDpxFile. While reading LUT data from file header."},
        {"offset that is negative as a signed word", [](HeaderBuilder& b) { b.u32(240, 0x80000000); }, false,
         "Error in readMetadataFromDpxFile. Reading LUT data from file header failed. Incorrect offset."},
    };
    for (const auto& c : cases) {
        HeaderBuilder builder(0xFF);
        builder.prefix(3).lookLut(8192);
        // The file is built before the change so that the LUT bytes stay at 8192. Only the header,
        // rewritten over the start of the file, carries the case's change.
        auto file = fixtures::rawFrameFile(builder.header(), lut, 16384);
        c.change(builder);
        fixtures::placeBytes(file, 0, builder.header().bytes);
        FrameMetadata record;
        ErrorValue result = readFrame(file, record);
        EXPECT_EQ(result.message, c.error) << c.what;
        // An empty expected text means success, so both the flag and the message must agree with
        // it.
        EXPECT_EQ(result.isError != 0, *c.error != '\0') << c.what;
        EXPECT_EQ(record.header(), builder.header()) << c.what;
        if (c.attached) {
            ASSERT_NE(record.lutData(), nullptr) << c.what;
            EXPECT_EQ(std::vector<uint8_t>(record.lutData(), record.lutData() + record.attachedSize()), lut) << c.what;
        } else {
            EXPECT_EQ(record.lutData(), nullptr) << c.what;
        }
    }
}

// Version 3 succeeds whatever the byte-order word or magic says, while 0, 4 and 0xFFFFFFFF fail.
// The word at 20 reads back as 0x01020304 in both byte orders, which shows nothing is swapped.
// Even on failure the record holds the header exactly as read.
TEST_F(HeaderReaders, VersionDecidesAndNothingIsSwapped) {
    struct Case {
        uint32_t version;
        uint32_t byteOrder;
        const char* magic;
        bool error;
    };
    const Case cases[] = {
        {3, kByteOrderBigEndian, "KELM", false},
        {3, kByteOrderLittleEndian, "ABCD", false},
        {0, kByteOrderLittleEndian, "KELM", true},
        {4, kByteOrderLittleEndian, "KELM", true},
        {0xFFFFFFFF, kByteOrderLittleEndian, "KELM", true},
    };
    for (const auto& c : cases) {
        auto header = HeaderBuilder(0x00).prefix(c.version).u32(4, c.byteOrder).text(0, 4, c.magic).u32(20, 0x01020304).header();
        FrameMetadata record;
        ErrorValue result = readFrame(fixtures::rawFrameFile(header), record);
        EXPECT_EQ(result.isError != 0, c.error) << c.version;
        if (c.error) {
            EXPECT_EQ(result.message, "Error in extractMetaData. Incorrect version of KELMRAW data");
        }
        EXPECT_EQ(record.header(), header) << c.version;
        EXPECT_EQ(record.header().u32(20), 0x01020304u);
    }
}

// Versions 1 and 2 must both become a zero-filled header. The legacy values sit at offsets 8, 28,
// 20 and 24, and the further fixed values are at the offsets the builder sets.
TEST_F(HeaderReaders, LegacyHeaderIsConverted) {
    for (uint32_t version : {1u, 2u}) {
        FrameMetadata record;
        ErrorValue result = readFrame(fixtures::legacyFrameFile({4096, version, 2880, 1620}), record);
        EXPECT_FALSE(result.isError) << result.message;
        auto expected = HeaderBuilder(0x00)
                            .u32(8, 4096).u32(28, version).u32(20, 2880).u32(24, 1620)
                            .u32(92, 5600).u32(112, 1).u32(116, 200).u32(192, 100).f32(196, 1.0f).u32(356, 1)
                            .header();
        EXPECT_EQ(record.header(), expected) << version;
    }
}

// Reading from offset 4000 fails with fread returning zero. The word set beforehand at 100 must
// still be 42, which shows that a failed legacy read leaves the record untouched.
TEST_F(HeaderReaders, LegacyBlockThatCannotBeReadLeavesTheRecord) {
    std::string path = dir.file("legacy.krf");
    fixtures::writeFile(path, fixtures::legacyFrameFile({}));
    auto file = fixtures::openFile(path);
    FrameMetadata record;
    record.header().setU32(100, 42);
    ErrorValue result = readLegacyHeader(record, file.get(), 4000);
    EXPECT_EQ(result.message, "Error in readMetadataFromDpxFile. (result from fread =  0)");
    EXPECT_EQ(record.header().u32(100), 42u);
}

// Empty, 100-byte and one-byte-short files, all below kKelmrawHeaderSize, must give the same
// readMetadataFromFile fread message.
TEST_F(HeaderReaders, ShortFilesGiveTheReadError) {
    for (std::size_t size : {std::size_t{0}, std::size_t{100}, kKelmrawHeaderSize - 1}) {
        FrameMetadata record;
        auto bytes = fixtures::rawFrameFile(HeaderBuilder(0xFF).prefix(3).header());
        bytes.resize(size);
        ErrorValue result = readFrame(bytes, record);
        EXPECT_EQ(result.message, "Error in readMetadataFromFile. (result from fread =  0)") << size;
    }
}

}  // namespace header_readers_test
}  // namespace
