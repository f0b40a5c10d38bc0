/*
 * Exercises the checksum and byte-order helpers. CrcCalculator is checked through its one-shot
 * compute, its 256-entry table and its static update, which carries a raw register across split
 * buffers. Md5 digests are compared for one-shot and byte-by-byte feeding and for reuse after
 * final. The big- and little-endian readers and writers each return the pointer just past the
 * value they handled, so calls chain through a buffer.
 */
#include "colorscience/crc_md5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CameraImageCore {
namespace {

TEST(CrcCalculatorTest, PublishedCheckValueAndTable) {
    CrcCalculator crc;
    EXPECT_EQ(crc.compute("123456789", 9), 0xCBF43926u);
    // Zero bytes give 0: compute complements the register it seeds with 0xFFFFFFFF, and
    // ~0xFFFFFFFF is 0, as the next test's ~reg comparison also relies on.
    EXPECT_EQ(crc.compute("", 0), 0u);
    EXPECT_EQ(crc.table()[0], 0u);
    EXPECT_EQ(crc.table()[1], 0x77073096u);
    EXPECT_EQ(crc.table()[255], 0x2D02EF8Du);
}

TEST(CrcCalculatorTest, UpdateContinuesTheRawRegister) {
    CrcCalculator crc;
    std::vector<uint8_t> data(1000);
    // The uint8_t cast wraps i*31+7 modulo 256, so the 1000 bytes repeat every 256.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 + 7);
    // update takes and returns the uncomplemented register, so the caller seeds 0xFFFFFFFF and
    // complements the result itself; compute does both in one call.
    uint32_t reg = CrcCalculator::update(crc.table(), 0xFFFFFFFFu, data.data(), data.size());
    EXPECT_EQ(~reg, crc.compute(data.data(), data.size()));
    // In two pieces, and against the table loop the calculator fills.
    uint32_t split = CrcCalculator::update(crc.table(), 0xFFFFFFFFu, data.data(), 333);
    // Passing the register returned for the first 333 bytes continues the same CRC over the rest,
    // so the split result must equal the whole-buffer register.
    split = CrcCalculator::update(crc.table(), split, data.data() + 333, data.size() - 333);
    EXPECT_EQ(split, reg);
    uint32_t byTable = 0xFFFFFFFFu;
    // The reflected byte-at-a-time step: shift right 8, then XOR the table entry indexed by the
    // low byte of register XOR data.
    for (uint8_t b : data) byTable = (byTable >> 8) ^ crc.table()[(byTable ^ b) & 0xFF];
    EXPECT_EQ(byTable, reg);
}

std::vector<uint8_t> pattern(std::size_t n) {
    std::vector<uint8_t> v(n);
    // 7 is odd, so (i*7+3) % 256 visits every byte value once per 256 positions.
    for (std::size_t i = 0; i < n; ++i) v[i] = uint8_t((i * 7 + 3) % 256);
    return v;
}

TEST(Md5Test, DigestsEqualMd5sumAtTheBlockBoundaries) {
    // Expected digests as md5sum prints them for the same bytes.
    const std::vector<std::pair<std::size_t, std::string>> rows = {
        {0, "d41d8cd98f00b204e9800998ecf8427e"},    {55, "52c0e574e1198de5fe3f8f11440dcb1b"},
        {56, "46c9907fc908ee68b1e7b8e71286a518"},   {63, "a62f6d59e837867693f042f5b8f5a236"},
        {64, "7160b8fb5e9e4023d549c3971fbaeead"},   {1000, "10046f077f2082ac19676b8079f1cb1a"},
    };
    // 55/56 and 63/64 bytes straddle the points where MD5 padding no longer fits in one 64-byte
    // block and where one block is full; 1000 spans several blocks.
    Md5 md5;
    for (const auto& [n, hex] : rows) {
        std::vector<uint8_t> data = pattern(n);
        EXPECT_EQ(md5.hexOf(data.data(), data.size()), hex) << n;
        // Byte by byte gives the same.
        md5.init();
        for (uint8_t b : data) md5.update(&b, 1);
        std::string text;
        md5.hexDigest(&text);
        EXPECT_EQ(text, hex) << n;
    }
    EXPECT_EQ(md5.hexOf(std::string("123456789")), "25f9e794323b453885f5181f1b624d0b");
}

TEST(Md5Test, FinalLeavesTheContextUsable) {
    std::vector<uint8_t> data = pattern(1000);
    Md5 md5;
    md5.update(data.data(), 600);
    uint8_t first[16], second[16];
    // final writes the digest without ending the message: a second final gives the same 16 bytes,
    // and later updates extend the same input, so 600 + 400 bytes match the 1000-byte digest.
    md5.final(first);
    md5.final(second);
    EXPECT_EQ(std::vector<uint8_t>(first, first + 16), std::vector<uint8_t>(second, second + 16));
    md5.update(data.data() + 600, 400);
    std::string text;
    md5.hexDigest(&text);
    EXPECT_EQ(text, "10046f077f2082ac19676b8079f1cb1a");
}

TEST(ByteOrderTest, ReadersAndWriters) {
    const uint8_t bytes[] = {1, 2};
    uint16_t v = 0;
    // Readers return the pointer past the value: {1,2} reads as 1*256+2 = 258 big-endian and
    // 2*256+1 = 513 little-endian.
    EXPECT_EQ(readBigEndian(bytes, v), bytes + 2);
    EXPECT_EQ(v, 258);
    EXPECT_EQ(readLittleEndian(bytes, v), bytes + 2);
    EXPECT_EQ(v, 513);

    uint8_t buf[32] = {};
    uint8_t* c = writeBigEndian(buf, uint32_t(0x01020304));
    c = writeBigEndian(c, 1.0f);
    c = writeLittleEndian(c, int64_t(-2));
    c = writeLittleEndian(c, int16_t(-3));
    c = writeBigEndian(c, uint8_t(9));
    // 4 (uint32) + 4 (float) + 8 (int64) + 2 (int16) + 1 (uint8) = 19 bytes.
    EXPECT_EQ(c, buf + 19);
    EXPECT_EQ(buf[0], 1);
    // 1.0f in IEEE-754 single precision is 0x3F800000, so its big-endian bytes begin 0x3F, 0x80.
    EXPECT_EQ(buf[4], 0x3F);
    EXPECT_EQ(buf[5], 0x80);
    const uint8_t* r = buf;
    uint32_t u32;
    float f;
    int64_t i64;
    int16_t i16;
    uint8_t u8;
    r = readBigEndian(r, u32);
    r = readBigEndian(r, f);
    r = readLittleEndian(r, i64);
    r = readLittleEndian(r, i16);
    // A single byte has no order, so reading little-endian what was written big-endian still gives
    // 9.
    r = readLittleEndian(r, u8);
    EXPECT_EQ(r, buf + 19);
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(i64, -2);
    EXPECT_EQ(i16, -3);
    EXPECT_EQ(u8, 9);
}

}  // namespace
}  // namespace CameraImageCore
