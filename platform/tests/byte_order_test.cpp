/*
 * Checks the byte-order helpers: loads in both orders from an unaligned address, store and load
 * round trips of integers and floats, and that an all-ones float pattern reads back as NaN.
 */
#include "platform/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

TEST(ByteOrder, LoadsBothOrdersFromUnalignedBytes) {
    const std::array<unsigned char, 9> bytes{0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    const unsigned char* p = bytes.data() + 1;  // deliberately unaligned
    // Little-endian takes the first byte as the low byte: 01 then 02 gives 0x0201; big-endian
    // gives 0x0102.
    EXPECT_EQ(platform::loadLE16(p), 0x0201u);
    EXPECT_EQ(platform::loadBE16(p), 0x0102u);
    EXPECT_EQ(platform::loadLE32(p), 0x04030201u);
    EXPECT_EQ(platform::loadBE32(p), 0x01020304u);
    EXPECT_EQ(platform::loadLE64(p), 0x0807060504030201ull);
    EXPECT_EQ(platform::loadBE64(p), 0x0102030405060708ull);
}

TEST(ByteOrder, StoresRoundTrip) {
    std::array<unsigned char, 8> b{};
    platform::storeBE32(b.data(), 0xDEADBEEF);
    EXPECT_EQ(b[0], 0xDE);
    EXPECT_EQ(b[3], 0xEF);
    EXPECT_EQ(platform::loadBE32(b.data()), 0xDEADBEEFu);
    platform::storeLE64(b.data(), 0x1122334455667788ull);
    EXPECT_EQ(b[0], 0x88);
    EXPECT_EQ(platform::loadLE64(b.data()), 0x1122334455667788ull);
    platform::storeBE16(b.data(), 0xABCD);
    EXPECT_EQ(platform::loadBE16(b.data()), 0xABCDu);
    platform::storeLEFloat(b.data(), 1.5f);
    // 1.5 and -2.25 are exact in binary floating point, so exact equality is expected.
    EXPECT_EQ(platform::loadLEFloat(b.data()), 1.5f);
    platform::storeBEFloat(b.data(), -2.25f);
    EXPECT_EQ(platform::loadBEFloat(b.data()), -2.25f);
}

TEST(ByteOrder, AllOnesFloatIsNaNBitForBit) {
    const std::array<unsigned char, 4> ones{0xFF, 0xFF, 0xFF, 0xFF};
    // Under IEEE 754, all exponent bits set with a nonzero fraction is a NaN.
    EXPECT_TRUE(std::isnan(platform::loadLEFloat(ones.data())));
}

}  // namespace
