/*
 * Tests for the UTF-8 helpers: forward decoding with the count of bytes used, backward decoding of
 * the character ending at an index, the lead-byte check, and a randomised check that neither
 * decoder reads past its length. Invalid input decodes to kUtf8Invalid with one byte used, so a
 * caller stepping by used always advances. Overlong forms, cut or broken sequences and five-byte
 * leads are rejected, while surrogates and values above U+10FFFF are returned as decoded.
 */
#include "gui/core/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytes(std::initializer_list<int> values) {
    std::vector<unsigned char> out;
    for (int v : values) out.push_back(static_cast<unsigned char>(v));
    return out;
}

TEST(Utf8Test, DecodeTable) {
    struct Case {
        const char* name;
        std::vector<unsigned char> input;
        uint32_t expected;
        uint32_t used;
    };
    const Case cases[] = {
        {"ascii", bytes({0x61}), 0x61, 1},
        {"two bytes", bytes({0xC3, 0xA9}), 0xE9, 2},
        {"overlong two", bytes({0xC0, 0x80}), Gui::kUtf8Invalid, 1},
        {"three bytes", bytes({0xE2, 0x82, 0xAC}), 0x20AC, 3},
        {"overlong three", bytes({0xE0, 0x80, 0x80}), Gui::kUtf8Invalid, 1},
        {"four bytes", bytes({0xF0, 0x9F, 0x98, 0x80}), 0x1F600, 4},
        {"overlong four", bytes({0xF0, 0x80, 0x80, 0x80}), Gui::kUtf8Invalid, 1},
        {"lone continuation", bytes({0x80}), Gui::kUtf8Invalid, 1},
        {"cut two", bytes({0xC3}), Gui::kUtf8Invalid, 1},
        {"cut four", bytes({0xF0, 0x9F, 0x98}), Gui::kUtf8Invalid, 1},
        {"bad second", bytes({0xC3, 0x41}), Gui::kUtf8Invalid, 1},
        {"bad fourth", bytes({0xF0, 0x9F, 0x98, 0x41}), Gui::kUtf8Invalid, 1},
        {"five-byte lead", bytes({0xF8, 0x88, 0x80, 0x80}), Gui::kUtf8Invalid, 1},
        {"surrogate kept", bytes({0xED, 0xA0, 0x80}), 0xD800, 3},
        {"above range kept", bytes({0xF4, 0x90, 0x80, 0x80}), 0x110000, 4},
        {"empty", {}, Gui::kUtf8Invalid, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to 99 so that a decoder leaving used untouched fails; utf8SequenceLength must
        // agree with used in every case, including 1 for empty input.
        uint32_t used = 99;
        EXPECT_EQ(Gui::utf8Decode(c.input.data(), c.input.size(), used), c.expected);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(Gui::utf8SequenceLength(c.input.data(), c.input.size()), c.used);
    }
}

// Each case decodes the character that ends just before index. Index 0 has nothing before it, and
// indexes 2 and 6 fall inside a sequence, so all three give kUtf8Invalid with 1 used. Index 3 ends
// the two-byte character and index 7 ends the four-byte one.
TEST(Utf8Test, DecodeBeforeTable) {
    const std::vector<unsigned char> text = bytes({0x61, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80});
    struct Case {
        size_t index;
        uint32_t expected;
        uint32_t used;
    };
    const Case cases[] = {
        {0, Gui::kUtf8Invalid, 1}, {1, 0x61, 1}, {2, Gui::kUtf8Invalid, 1}, {3, 0xE9, 2}, {7, 0x1F600, 4},
        {6, Gui::kUtf8Invalid, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        uint32_t used = 99;
        EXPECT_EQ(Gui::utf8DecodeBefore(text.data(), c.index, used), c.expected);
        EXPECT_EQ(used, c.used);
    }
    // Five continuation bytes: the walk stops four bytes back.
    const std::vector<unsigned char> run = bytes({0xF0, 0x80, 0x80, 0x80, 0x80, 0x80});
    uint32_t used = 0;
    // No lead byte lies within the four bytes before the end, so the result is invalid even though
    // one lies further back.
    EXPECT_EQ(Gui::utf8DecodeBefore(run.data(), run.size(), used), Gui::kUtf8Invalid);
}

// Any byte outside the continuation range 0x80 to 0xBF counts as a lead, ASCII and 0xFF included.
TEST(Utf8Test, LeadBytes) {
    EXPECT_TRUE(Gui::isUtf8LeadByte(0x41));
    EXPECT_TRUE(Gui::isUtf8LeadByte(0xC3));
    EXPECT_TRUE(Gui::isUtf8LeadByte(0xFF));
    EXPECT_FALSE(Gui::isUtf8LeadByte(0x80));
    EXPECT_FALSE(Gui::isUtf8LeadByte(0xBF));
}

// Random byte strings, each in an allocation of exactly its length: under AddressSanitizer
// a read past the given length fails the test. Walking forwards and backwards by `used`
// must always make progress and stay inside the text.
TEST(Utf8Test, RandomBytesAreReadWithinTheirLength) {
    // A fixed seed makes every run test the same 2000 strings.
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 11, and length 0 leaves both walks empty.
        const size_t length = random() % 12;
        auto text = std::make_unique<unsigned char[]>(length);
        for (size_t i = 0; i < length; ++i) {
            // Mostly non-ASCII bytes, where the decoders do their work.
            const uint32_t r = random();
            // About one byte in four is ASCII; the rest fall in 0x80 to 0xFF.
            text[i] = static_cast<unsigned char>(r % 4 == 0 ? r % 0x80 : 0x80 + (r >> 8) % 0x80);
        }
        size_t pos = 0;
        while (pos < length) {
            uint32_t used = 0;
            Gui::utf8Decode(text.get() + pos, length - pos, used);
            ASSERT_GE(used, 1u);
            ASSERT_LE(used, length - pos);
            pos += used;
        }
        // Every index up to and including length is tried, and a valid result may not claim more
        // bytes than lie before that index.
        for (size_t index = 0; index <= length; ++index) {
            uint32_t used = 0;
            const uint32_t cp = Gui::utf8DecodeBefore(text.get(), index, used);
            if (cp != Gui::kUtf8Invalid) {
                ASSERT_LE(used, index);
            }
        }
    }
}

}  // namespace
