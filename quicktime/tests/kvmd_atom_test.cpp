/*
 * Tests that loading a kvmd atom copies only the bytes its size field covers into a fixed 268-byte
 * host-order record, leaving the rest 0xFF. A rejected load leaves the same absent record as the
 * default one: size 0, not present. Whole words are converted from file order; a trailing partial
 * word is kept as it lies.
 */
#include "quicktime/kvmd_atom.h"

#include "testing/kvmd_atom_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using fixtures::KvmdAtomBuilder;

// True when every record byte from offset to the end still holds 0xFF, the unset fill.
bool allOnesFrom(const KvmdAtom& atom, std::size_t offset) {
    return std::all_of(atom.bytes.begin() + offset, atom.bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

TEST(KvmdAtom, DefaultRecordIsAbsent) {
    const KvmdAtom atom;
    EXPECT_EQ(atom.size(), 0u);
    EXPECT_FALSE(atom.present());
    // Bytes 0..3 hold the size, so the fill is checked only from offset 4.
    EXPECT_TRUE(allOnesFrom(atom, 4));
}

TEST(KvmdAtom, AcceptedSizesConvertTheWordsTheyCover) {
    struct Case {
        uint32_t size;
        uint32_t flagsWord;   // as read at 12
        bool irisWordSet;     // the word at 184
        bool tail200Unset;    // everything from 200 on all ones
    };
    // Size 16 covers just the flags word at 12. Size 12 ends before it, so that word reads as all
    // ones.
    const Case cases[] = {
        {268, 0x80000005, true, false},
        {200, 0x80000005, true, true},
        {16, 0x80000005, false, true},
        {12, 0xFFFFFFFF, false, true},
    };
    for (const Case& c : cases) {
        KvmdAtomBuilder b(c.size);
        // A word is written only when the size covers all four of its bytes; for example, the word
        // at 184 needs size 188.
        if (c.size >= 16)
            b.word(12, 0x80000005);
        if (c.size >= 188)
            b.word(184, 5000);
        if (c.size >= 204)
            b.word(200, 0x01020304);
        KvmdAtom atom;
        ASSERT_TRUE(atom.load(b.bytes())) << c.size;
        EXPECT_EQ(atom.size(), c.size);
        EXPECT_TRUE(atom.present());
        EXPECT_EQ(atom.u32(12), c.flagsWord) << c.size;
        EXPECT_EQ(atom.u32(184), c.irisWordSet ? 5000u : 0xFFFFFFFFu) << c.size;
        EXPECT_EQ(allOnesFrom(atom, 200), c.tail200Unset) << c.size;
        EXPECT_EQ(0, std::memcmp(atom.bytes.data() + 4, "kvmd", 4));
    }
}

TEST(KvmdAtom, RejectedAtomsLeaveAnAbsentRecord) {
    const std::vector<uint8_t> cases[] = {
        KvmdAtomBuilder(11).resize(268).bytes(),                // below the smallest size
        KvmdAtomBuilder(0).resize(268).bytes(),
        KvmdAtomBuilder(1).resize(268).bytes(),
        KvmdAtomBuilder(269).bytes(),                           // above the record
        KvmdAtomBuilder(0xFFFFFFF8).resize(268).bytes(),        // would be negative as a length
        KvmdAtomBuilder(268).type("kvmx").bytes(),
        KvmdAtomBuilder(268).resize(100).bytes(),               // cut short
        KvmdAtomBuilder(268).resize(7).bytes(),
        {},
    };
    for (const auto& bytes : cases) {
        KvmdAtom atom;
        // The 0x11 fill shows that a failed load resets the whole record instead of leaving
        // earlier bytes.
        atom.bytes.fill(0x11);
        EXPECT_FALSE(atom.load(bytes)) << bytes.size();
        EXPECT_EQ(atom.size(), 0u);
        EXPECT_FALSE(atom.present());
        EXPECT_TRUE(allOnesFrom(atom, 4));
    }
}

TEST(KvmdAtom, BytesLieAsInTheHostOrderRecord) {
    // File bytes 200..203 = 01 02 03 04: the lag type (bits 0-7) is file byte 203.
    KvmdAtom atom;
    ASSERT_TRUE(atom.load(KvmdAtomBuilder(268).word(200, 0x01020304).floatWord(244, 1.25f).bytes()));
    // The word is stored in host order, so byte 200 takes the low byte 0x04.
    EXPECT_EQ(atom.byte(KvmdAtom::kLagTypeOffset), 0x04);
    EXPECT_EQ(atom.byte(KvmdAtom::kLagValueOffset), 0x03);
    EXPECT_EQ(atom.byte(202), 0x02);
    EXPECT_EQ(atom.byte(203), 0x01);
    EXPECT_EQ(atom.f32(KvmdAtom::kWbFactorRedOffset), 1.25f);
    // A four-byte read at 266 would end two bytes past the record.
    EXPECT_THROW(atom.u32(266), std::out_of_range);

    // A part word at the end stays as it lies in the clip.
    std::vector<uint8_t> bytes = KvmdAtomBuilder(14).bytes();
    bytes[12] = 0xAB;
    bytes[13] = 0xCD;
    // Size 14 covers half the word at 12, and those two bytes are not reordered.
    ASSERT_TRUE(atom.load(bytes));
    EXPECT_EQ(atom.byte(12), 0xAB);
    EXPECT_EQ(atom.byte(13), 0xCD);
    EXPECT_TRUE(allOnesFrom(atom, 14));
}

}  // namespace
