#include "foundation/text_equal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Texts of every length up to 40 against copies that differ in one byte at each position,
// by a bit that word compares could lose (the top bit, the lowest bit), or in length only.
TEST(TextEqualTest, AgreesWithStringCompare) {
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string a;
        for (std::size_t i = 0; i < n; ++i) a += static_cast<char>('A' + (i * 7) % 50);
        // Compared from buffers of their own, so that equal texts are never the same bytes.
        const std::string copy = a;
        EXPECT_TRUE(sameText(a, copy)) << n;
        EXPECT_FALSE(sameText(a, a + "x")) << n;
        if (n > 0) {
            EXPECT_FALSE(sameText(a, std::string_view(a).substr(0, n - 1))) << n;
        }
        for (std::size_t i = 0; i < n; ++i) {
            for (unsigned char flip : {0x80u, 0x01u, 0x20u}) {
                std::string b = a;
                b[i] = static_cast<char>(static_cast<unsigned char>(b[i]) ^ flip);
                EXPECT_FALSE(sameText(a, b)) << n << " " << i;
                EXPECT_FALSE(sameText(b, a)) << n << " " << i;
            }
        }
    }
}

}  // namespace
