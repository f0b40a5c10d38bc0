/*
 * Unit tests for FrameMetadata and the free helpers sameImageContent and copyHeader. A
 * FrameMetadata record holds a header, a parameter block, two identifiers and optional buffers:
 * attached LUT data, three texts and extra bytes. The tests cover reset, copying, release, the
 * look-state decision made from three header fields, and which members operator== compares. They
 * also show that copies keep their own buffers after the source releases them. Every test builds
 * fresh records, so no state passes from one test to another.
 */
#include "rawheader/frame_metadata.h"
#include "testing/header_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Fills kLookLutSize bytes with a pattern that depends on the seed, so LUTs made from different
// seeds can be told apart. The uint8_t cast wraps each value modulo 256; for example, index 40
// with seed 1 gives 281, which is stored as 25.
std::vector<uint8_t> lutBytes(uint8_t seed) {
    std::vector<uint8_t> lut(kLookLutSize);
    for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<uint8_t>(i * 7 + seed);
    return lut;
}

// Every kind of member gets a value first, so each check after reset shows a real clear and not an
// untouched default. Identifiers must return to -1, sizes to 0 and pointers to null, and the
// header and parameter block must both become all-zero bytes.
TEST(FrameMetadata, ResetClearsEverything) {
    FrameMetadata m;
    m.header().fill(0xAB);
    auto lut = lutBytes(1);
    m.setAttachedData(lut.data(), kLookLutSize);
    m.setFirstText("a");
    m.setExtraBytes("xyz", 3);
    m.setFirstId(5);
    m.reset();
    EXPECT_EQ(m.firstId(), -1);
    EXPECT_EQ(m.secondId(), -1);
    EXPECT_EQ(m.attachedSize(), 0u);
    EXPECT_EQ(m.extraBytesSize(), 0u);
    EXPECT_EQ(m.lutData(), nullptr);
    EXPECT_EQ(m.firstText(), nullptr);
    EXPECT_EQ(m.secondText(), nullptr);
    EXPECT_EQ(m.thirdText(), nullptr);
    EXPECT_EQ(m.extraBytes(), nullptr);
    EXPECT_EQ(m.header(), KelmrawHeader{});
    EXPECT_EQ(m.parameterBlock(), (std::array<uint8_t, FrameMetadata::kParameterBlockSize>{}));
}

// The copy and the assigned record are checked only after the source has released its buffers.
// They can pass only if each holds its own LUT, texts and extra bytes.
TEST(FrameMetadata, CopiesOwnTheirBuffers) {
    FrameMetadata source;
    auto lut = lutBytes(3);
    source.setAttachedData(lut.data(), kLookLutSize);
    source.setSecondText("second");
    source.setThirdText("third");
    source.setExtraBytes("\x01\x02", 2);
    source.header().setU32(240, 4096);

    FrameMetadata copy(source);
    FrameMetadata assigned;
    // The assignment target starts with a first text, and the source has none. The later check
    // that firstText is null shows that assignment replaces existing buffers rather than merging
    // them.
    assigned.setFirstText("old");
    assigned = source;
    source.release();
    for (const FrameMetadata* m : {&copy, &assigned}) {
        ASSERT_NE(m->lutData(), nullptr);
        EXPECT_EQ(std::vector<uint8_t>(m->lutData(), m->lutData() + m->attachedSize()), lut);
        EXPECT_STREQ(m->secondText(), "second");
        EXPECT_STREQ(m->thirdText(), "third");
        EXPECT_EQ(m->firstText(), nullptr);
        EXPECT_EQ(m->extraBytesSize(), 2u);
        EXPECT_EQ(m->header().u32(240), 4096u);
    }
    EXPECT_EQ(copy, assigned);
    // The released source keeps its sizes but no buffers.
    EXPECT_EQ(source.attachedSize(), kLookLutSize);
    EXPECT_EQ(source.lutData(), nullptr);

    // Self-assignment goes through a const reference to the same object, and the attached size
    // must survive it unchanged at kLookLutSize.
    const FrameMetadata& same = assigned;
    assigned = same;
    EXPECT_EQ(assigned.attachedSize(), kLookLutSize);
    // Assigning a record that has no attached data clears the size as well.
    assigned = source;
    EXPECT_EQ(assigned.attachedSize(), 0u);
}

// Each setAttachedData call replaces the previous buffer instead of adding to it. A null pointer
// clears both the pointer and the size, even when a nonzero size such as 10 is passed.
TEST(FrameMetadata, SetAttachedDataKeepsOnlyTheLastBuffer) {
    FrameMetadata m;
    auto first = lutBytes(1);
    m.setAttachedData(first.data(), kLookLutSize);
    const uint8_t second[3] = {9, 8, 7};
    m.setAttachedData(second, 3);
    ASSERT_EQ(m.attachedSize(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(m.lutData(), m.lutData() + 3), (std::vector<uint8_t>{9, 8, 7}));
    m.setAttachedData(nullptr, 10);
    EXPECT_EQ(m.attachedSize(), 0u);
    EXPECT_EQ(m.lutData(), nullptr);
}

// A sub-product of 0x0010 decides false on its own, even with CDL mode 2. A sub-product without
// that bit, or an unset one (0xFFFF), passes the decision to the CDL mode: 2 or 1 gives true and 0
// gives false. Only when the CDL mode is also unset (0xFFFFFFFF) does the look name decide. The
// name means no look when it is all 0xFF, empty, or exactly "None" followed by zero bytes; "None"
// followed by spaces, or "NoneX", counts as a look.
TEST(FrameMetadata, LookState) {
    struct Case {
        const char* what;
        uint16_t subProduct;
        uint32_t cdlMode;
        std::vector<uint8_t> lookName;  // 32 bytes or empty = all 0xFF
        bool expected;
    };
    // Pads the text to the 32-byte look-name field. With pad 0x20, "None" is followed by spaces
    // instead of zero bytes.
    auto name = [](std::string text, uint8_t pad = 0) {
        std::vector<uint8_t> bytes(32, pad);
        std::copy(text.begin(), text.end(), bytes.begin());
        return bytes;
    };
    const Case cases[] = {
        {"sub-product without look wins over CDL mode", 0x0010, 2, name("Film"), false},
        {"unset sub-product, CDL mode 2", 0xFFFF, 2, {}, true},
        {"unset sub-product, CDL mode 0", 0xFFFF, 0, name("Film"), false},
        {"sub-product without bit 4 falls through", 0x0001, 1, {}, true},
        {"look name None", 0xFFFF, 0xFFFFFFFF, name("None"), false},
        {"a five-letter look name", 0xFFFF, 0xFFFFFFFF, name("Vivid"), true},
        {"look name of 0xFF bytes", 0xFFFF, 0xFFFFFFFF, {}, false},
        {"empty look name", 0xFFFF, 0xFFFFFFFF, name(""), false},
        {"None without a terminator in the last byte", 0xFFFF, 0xFFFFFFFF, name("None", 0x20), true},
        {"longer name starting with None", 0xFFFF, 0xFFFFFFFF, name("NoneX"), true},
    };
    for (const auto& c : cases) {
        FrameMetadata m;
        // Each header starts as all 0xFF bytes, so fields a case does not set read as unset. The
        // look name is written only when the case supplies one.
        m.header() = fixtures::HeaderBuilder(0xFF).u16(782, c.subProduct).u32(304, c.cdlMode).header();
        if (!c.lookName.empty()) m.header().setRaw(204, c.lookName);
        EXPECT_EQ(m.lookState(), c.expected) << c.what;
    }
}

// Each case changes two fresh records and states whether they should compare equal; checking both
// == and != keeps the two operators consistent. The second text is compared asymmetrically: the
// records are equal when a's text is absent or is a prefix of b's, but not when a's text is
// longer. The first text, extra bytes, identifiers, extra words and attached data are compared in
// full. A released buffer differs from a held one of the same size, and the third text and
// parameter block are ignored.
TEST(FrameMetadata, Equality) {
    struct Case {
        const char* what;
        std::function<void(FrameMetadata&, FrameMetadata&)> change;
        bool equal;
    };
    auto lut = lutBytes(0);
    const Case cases[] = {
        {"fresh records", [](FrameMetadata&, FrameMetadata&) {}, true},
        {"second text of b extends a's", [](FrameMetadata& a, FrameMetadata& b) { a.setSecondText("ab"); b.setSecondText("abc"); }, true},
        {"second text of a extends b's", [](FrameMetadata& a, FrameMetadata& b) { a.setSecondText("abc"); b.setSecondText("ab"); }, false},
        {"absent second text of a", [](FrameMetadata&, FrameMetadata& b) { b.setSecondText("x"); }, true},
        {"header byte", [](FrameMetadata&, FrameMetadata& b) { b.header().setU8(4095, 1); }, false},
        {"attached data", [&](FrameMetadata& a, FrameMetadata& b) { a.setAttachedData(lut.data(), 6144); b.setAttachedData(lut.data(), 6143); }, false},
        {"same attached data", [&](FrameMetadata& a, FrameMetadata& b) { a.setAttachedData(lut.data(), 6144); b.setAttachedData(lut.data(), 6144); }, true},
        {"released attached data of the same size", [&](FrameMetadata& a, FrameMetadata& b) { a.setAttachedData(lut.data(), 6144); b.setAttachedData(lut.data(), 6144); b.release(); }, false},
        {"identifier", [](FrameMetadata&, FrameMetadata& b) { b.setSecondId(0); }, false},
        {"extra words", [](FrameMetadata&, FrameMetadata& b) { std::array<uint8_t, 16> w{}; w[15] = 1; b.setExtraWords(w); }, false},
        {"first text", [](FrameMetadata& a, FrameMetadata& b) { a.setFirstText("ab"); b.setFirstText("abc"); }, false},
        {"extra bytes", [](FrameMetadata& a, FrameMetadata& b) { a.setExtraBytes("ab", 2); b.setExtraBytes("ac", 2); }, false},
        {"extra bytes released on one side", [](FrameMetadata& a, FrameMetadata& b) { a.setExtraBytes("ab", 2); b.setExtraBytes("ab", 2); b.release(); }, false},
        {"third text is ignored", [](FrameMetadata& a, FrameMetadata&) { a.setThirdText("x"); }, true},
        {"parameter block is ignored", [](FrameMetadata& a, FrameMetadata&) { std::array<uint8_t, 84> p{}; p[0] = 1; a.setParameterBlock(p); }, true},
    };
    for (const auto& c : cases) {
        FrameMetadata a, b;
        c.change(a, b);
        EXPECT_EQ(a == b, c.equal) << c.what;
        EXPECT_EQ(a != b, !c.equal) << c.what;
    }
}

// Only the kImageContentLength bytes that start at kImageContentOffset are compared. Changing
// words at 80 and 352 therefore still gives true, while zeroing the first or the last byte of that
// range gives false. copyHeader must then reproduce every byte of b.
TEST(FrameMetadata, SameImageContentLooksOnlyAtThatSection) {
    KelmrawHeader a = fixtures::HeaderBuilder(0xFF).header();
    KelmrawHeader b = a;
    b.setU32(80, 1);
    b.setU32(352, 1);
    EXPECT_TRUE(sameImageContent(a, b));
    for (std::size_t offset : {kImageContentOffset, kImageContentOffset + kImageContentLength - 1}) {
        KelmrawHeader c = a;
        c.setU8(offset, 0);
        EXPECT_FALSE(sameImageContent(a, c)) << offset;
    }
    KelmrawHeader d;
    copyHeader(d, b);
    EXPECT_EQ(d, b);
}

}  // namespace
