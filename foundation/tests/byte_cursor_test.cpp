/*
 * Tests the bounds-checked byte reader and the overflow-checked arithmetic helpers. A table of
 * read functions runs each width on a full buffer, an exact one and one a byte short, checking
 * value, position and failure text. Other tests check that a failure is sticky and keeps its first
 * field and offset, and that sub-cursors are bounded and report absolute offsets. They also check
 * that huge lengths fail instead of wrapping and that floats come from their bit patterns.
 */
#include "foundation/byte_cursor.h"
#include "foundation/checked_math.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

using foundation::ByteCursor;

namespace {

// Distinct ascending bytes, so each expected value shows both the width and the byte order of the
// read.
const std::array<uint8_t, 8> kBytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

struct ReadCase {
    const char* name;
    std::size_t width;
    // Wraps each read so that every width shares one loop, with the result widened to uint64_t.
    std::function<uint64_t(ByteCursor&)> read;
    uint64_t expected;  // over kBytes from offset 0
};

const ReadCase kReads[] = {
    {"u8", 1, [](ByteCursor& c) { return c.u8(); }, 0x01},
    {"le16", 2, [](ByteCursor& c) { return c.le16(); }, 0x0201},
    {"be16", 2, [](ByteCursor& c) { return c.be16(); }, 0x0102},
    {"be24", 3, [](ByteCursor& c) { return c.be24(); }, 0x010203},
    {"le32", 4, [](ByteCursor& c) { return c.le32(); }, 0x04030201},
    {"be32", 4, [](ByteCursor& c) { return c.be32(); }, 0x01020304},
    {"le64", 8, [](ByteCursor& c) { return c.le64(); }, 0x0807060504030201ull},
    {"be64", 8, [](ByteCursor& c) { return c.be64(); }, 0x0102030405060708ull},
};

TEST(ByteCursor, EveryReadGivesItsValueAndFailsOneByteShort) {
    for (const auto& rc : kReads) {
        SCOPED_TRACE(rc.name);
        ByteCursor whole(kBytes);
        EXPECT_EQ(rc.read(whole), rc.expected);
        EXPECT_TRUE(whole.ok());
        // A successful read advances the position by exactly its width.
        EXPECT_EQ(whole.position(), rc.width);

        // Exactly at the end: reads whole, leaves nothing.
        ByteCursor exact(std::span<const uint8_t>(kBytes).first(rc.width));
        EXPECT_EQ(rc.read(exact), rc.expected);
        EXPECT_TRUE(exact.ok());
        EXPECT_TRUE(exact.empty());

        // One byte short: 0, failed, not moved, and a text naming the field and offset.
        ByteCursor shortBuf(std::span<const uint8_t>(kBytes).first(rc.width - 1), 100);
        EXPECT_EQ(rc.read(shortBuf), 0u);
        EXPECT_FALSE(shortBuf.ok());
        EXPECT_EQ(shortBuf.position(), 0u);
        EXPECT_EQ(shortBuf.failedOffset(), 100u);
        // For le32 this expects "le32: needs 4 bytes at offset 100, 3 left"; the default field
        // name equals the read's own name.
        EXPECT_EQ(shortBuf.errorText(), std::string(rc.name) + ": needs " + std::to_string(rc.width) +
                                            " bytes at offset 100, " + std::to_string(rc.width - 1) + " left");
    }
}

TEST(ByteCursor, FailureSticksAndKeepsTheFirstReason) {
    ByteCursor c(kBytes);
    EXPECT_EQ(c.le32("first"), 0x04030201u);
    // le64 needs 8 bytes with only 4 left, so it fails without moving and the position stays 4.
    EXPECT_EQ(c.le64("too long"), 0u);
    EXPECT_FALSE(c.ok());
    // Bytes that would fit are not read any more.
    EXPECT_EQ(c.u8("after"), 0u);
    EXPECT_TRUE(c.bytes(1, "after").empty());
    // Even a zero-length skip fails once the cursor has failed.
    EXPECT_FALSE(c.skip(0, "after"));
    // A failed cursor reports nothing remaining, although four bytes are still unread.
    EXPECT_EQ(c.remaining(), 0u);
    EXPECT_EQ(c.position(), 4u);
    EXPECT_STREQ(c.failedField(), "too long");
    EXPECT_EQ(c.failedOffset(), 4u);

    std::array<uint8_t, 4> dst{9, 9, 9, 9};
    EXPECT_FALSE(c.copy(dst.data(), dst.size()));
    // A failed copy zero-fills the destination rather than leaving its old bytes.
    EXPECT_EQ(dst, (std::array<uint8_t, 4>{0, 0, 0, 0}));

    ByteCursor v(kBytes);
    v.fail("version", "unsupported version");
    v.fail("later", "ignored");
    // Only the first fail() is kept, and its text gives the field, the reason and the offset where
    // it happened.
    EXPECT_EQ(v.errorText(), "version: unsupported version at offset 0");
}

TEST(ByteCursor, SubCursorIsBoundedAndKnowsItsOffset) {
    ByteCursor c(kBytes, 1000);
    c.skip(2);
    ByteCursor child = c.sub(3, "box");
    EXPECT_TRUE(c.ok());
    // The parent has base 1000 and sits at position 2 after the skip. sub(3) hands out indexes 2
    // to 4 and moves the parent to 5, so its offset is 1005 and the child's is 1002.
    EXPECT_EQ(c.offset(), 1005u);
    EXPECT_EQ(child.offset(), 1002u);
    EXPECT_EQ(child.be16(), 0x0304);
    // The first be16 read indexes 2 and 3, giving 0x0304; only index 4, at offset 1004, is left in
    // the box.
    EXPECT_EQ(child.be16("past the box"), 0u);  // only one byte of the box is left
    EXPECT_FALSE(child.ok());
    EXPECT_EQ(child.errorText(), "past the box: needs 2 bytes at offset 1004, 1 left");
    EXPECT_TRUE(c.ok());  // the parent is unaffected
    // The parent continues right after the box, at index 5.
    EXPECT_EQ(c.u8(), 0x06);

    ByteCursor tooLong = c.sub(3, "item");  // two bytes left
    EXPECT_FALSE(tooLong.ok());
    EXPECT_FALSE(c.ok());
    // A sub-cursor that does not fit fails both itself and the parent, and both carry the same
    // text.
    EXPECT_EQ(tooLong.errorText(), c.errorText());
    EXPECT_EQ(tooLong.u8(), 0u);

    ByteCursor r(kBytes);
    r.skip(6);
    // rest() hands the remaining two bytes to a new cursor and leaves the parent empty but not
    // failed.
    ByteCursor rest = r.rest();
    EXPECT_EQ(rest.size(), 2u);
    EXPECT_TRUE(r.empty());
    EXPECT_TRUE(r.ok());
}

TEST(ByteCursor, SkipSeekAndHugeLengthsNeverWrap) {
    ByteCursor c(kBytes);
    // Position plus the maximum size would wrap around, so the skip must fail instead.
    EXPECT_FALSE(c.skip(std::numeric_limits<std::size_t>::max(), "huge"));
    EXPECT_FALSE(c.ok());

    ByteCursor s(kBytes);
    // Seeking to the size itself is allowed and leaves the cursor empty, and seeking back
    // afterwards works.
    EXPECT_TRUE(s.seek(8));
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(s.seek(1));
    EXPECT_EQ(s.u8(), 0x02);
    EXPECT_FALSE(s.seek(9, "seek past"));
    // A failed seek has its own reason text and reports the asked position, 9.
    EXPECT_EQ(s.errorText(), "seek past: position past the end at offset 9");

    ByteCursor b(kBytes);
    // A length far beyond the eight bytes returns an empty span and fails the cursor.
    EXPECT_TRUE(b.bytes(std::numeric_limits<std::size_t>::max() - 2).empty());
    EXPECT_FALSE(b.ok());

    // A default cursor holds no bytes: a zero-length skip succeeds, and any read fails.
    ByteCursor empty;
    EXPECT_TRUE(empty.ok());
    EXPECT_TRUE(empty.skip(0));
    EXPECT_EQ(empty.u8(), 0u);
    EXPECT_FALSE(empty.ok());
}

TEST(ByteCursor, FloatsAreReadAsTheirBits) {
    const std::array<uint8_t, 4> oneLE{0x00, 0x00, 0x80, 0x3f};
    ByteCursor c(oneLE);
    // The float reads reinterpret the assembled little- or big-endian integer as IEEE 754 bits.
    EXPECT_EQ(c.lef32(), 1.0f);
    const std::array<uint8_t, 8> twoBE{0x40, 0x00, 0, 0, 0, 0, 0, 0};
    ByteCursor d(twoBE);
    EXPECT_EQ(d.bef64(), 2.0);
}

TEST(CheckedMath, AddMulAndCastNearTheLimits) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(foundation::checkedAdd<uint64_t>(kMax - 1, 1u), kMax);
    EXPECT_FALSE(foundation::checkedAdd<uint64_t>(kMax, 1u));
    EXPECT_FALSE(foundation::checkedAdd<uint64_t>(uint64_t{1} << 63, uint64_t{1} << 63));
    // 2^32 * 2^31 = 2^63 still fits in 64 bits; 2^32 * 2^32 on the next line does not.
    EXPECT_EQ(foundation::checkedMul<uint64_t>(uint64_t{1} << 32, uint64_t{1} << 31), uint64_t{1} << 63);
    EXPECT_FALSE(foundation::checkedMul<uint64_t>(uint64_t{1} << 32, uint64_t{1} << 32));
    EXPECT_FALSE(foundation::checkedMul<uint32_t>(65536u, 65536u));
    // 65535 * 65537 = 2^32 - 1, the largest uint32_t value, so it is accepted.
    EXPECT_EQ(foundation::checkedMul<uint32_t>(65535u, 65537u), 0xFFFFFFFFu);
    // A negative value never becomes a size.
    EXPECT_FALSE(foundation::checkedAdd<std::size_t>(-1, 0));
    EXPECT_FALSE(foundation::checkedCast<uint32_t>(int64_t{-1}));
    // 2^32 is one past the uint32_t range.
    EXPECT_FALSE(foundation::checkedCast<uint32_t>(uint64_t{1} << 32));
    EXPECT_EQ(foundation::checkedCast<uint32_t>(uint64_t{0xFFFFFFFF}), 0xFFFFFFFFu);
    EXPECT_EQ(foundation::checkedCast<int32_t>(-5), -5);

    uint64_t out = 0;
    // These forms return true on overflow and write the result to out, so 3 * 5 stores 15.
    EXPECT_TRUE(foundation::addOverflows<uint64_t>(kMax, 2, out));
    EXPECT_FALSE(foundation::mulOverflows<uint64_t>(3, 5, out));
    EXPECT_EQ(out, 15u);
}

}  // namespace
