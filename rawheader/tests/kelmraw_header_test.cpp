/*
 * Tests the raw header container and the fixture that builds it. Sections must tile the header
 * from the prefix to kSectionsEnd with no gaps. Typed accessors must read and write little-endian
 * values at byte offsets. Section views must read absolute header offsets but refuse any access
 * outside their own range, or outside the 4096-byte header, with std::out_of_range. The
 * HeaderBuilder fixture fills, prefixes and pads headers as the other tests assume.
 */
#include "rawheader/kelmraw_header.h"
#include "testing/header_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <stdexcept>
#include <vector>

namespace {

// Each section must start exactly where the previous one ended, starting at kPrefixLength and
// ending at kSectionsEnd.
TEST(KelmrawHeader, SectionsFollowThePrefixWithoutGaps) {
    std::size_t next = kPrefixLength;
    for (const auto& section : kKelmrawSections) {
        EXPECT_EQ(section.offset, next) << section.typeName;
        next = section.offset + section.length;
    }
    EXPECT_EQ(next, kSectionsEnd);
}

TEST(KelmrawHeader, FieldsAreLittleEndianAtTheirOffset) {
    KelmrawHeader h;
    h.setU32(240, 0x12345678);
    h.setU16(782, 0xABCD);
    h.setS16(92, -2);
    h.setU64(616, 0x0102030405060708ull);
    // Little-endian: 0x12345678 is stored as 78 56 34 12, and a u64 puts its lowest byte 08 at 616
    // and its highest byte 01 at 623.
    EXPECT_EQ(std::vector<uint8_t>(h.bytes.begin() + 240, h.bytes.begin() + 244),
              (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(h.bytes[782], 0xCD);
    EXPECT_EQ(h.bytes[783], 0xAB);
    EXPECT_EQ(h.bytes[616], 0x08);
    EXPECT_EQ(h.bytes[623], 0x01);
    EXPECT_EQ(h.u32(240), 0x12345678u);
    EXPECT_EQ(h.s16(92), -2);
    EXPECT_EQ(h.s32(240), 0x12345678);

    // 1.0f has the bit pattern 0x3F800000, and an all-ones word reads back as NaN, which is why an
    // all-ones header leaves float fields unset.
    h.setF32(196, 1.0f);
    EXPECT_EQ(h.u32(196), 0x3F800000u);
    h.setU32(196, 0xFFFFFFFF);
    EXPECT_TRUE(std::isnan(h.f32(196)));
    h.setF64(1000, -0.5);
    EXPECT_EQ(h.f64(1000), -0.5);
}

// A view takes absolute offsets (240, not 240 minus the section start), but bytes() covers only
// the section, so byte 240 sits at index 240 - kImageContentOffset.
TEST(KelmrawHeader, SectionViewsReadAbsoluteOffsetsInsideTheirSection) {
    KelmrawHeader h = fixtures::HeaderBuilder(0xFF).u32(kImageContentOffset, 268).u32(240, 77).header();
    ImageContentInformation content(h);
    EXPECT_EQ(content.validity(), 268u);
    EXPECT_EQ(content.u32(240), 77u);
    EXPECT_EQ(content.bytes().size(), kImageContentLength);
    EXPECT_EQ(content.bytes()[240 - kImageContentOffset], 77);
    EXPECT_EQ(ImageDataInformation(h).validity(), 0xFFFFFFFFu);

    KelmrawHeaderSections sections(h);
    EXPECT_EQ(sections.imageContent.u32(240), 77u);
    EXPECT_EQ(sections.lensConverter.begin(), kLensConverterOffset);
    EXPECT_EQ(sections.lensConverter.end(), kSectionsEnd);
}

// The image data view allows offsets 16 up to 84: u32(80) is accepted, while u32(82) straddles the
// end and u8(84) lies beyond it. The header allows writing a u32 at 4092 but not reading one at
// 4093. Offsets or widths near SIZE_MAX must also be refused rather than wrapping round.
TEST(KelmrawHeader, FieldsOutsideTheirRangeAreRefused) {
    KelmrawHeader h;
    ImageDataInformation imageData(h);
    struct Case { const char* what; std::function<void()> access; };
    const Case cases[] = {
        {"before the section", [&] { imageData.u32(12); }},
        {"straddling the section end", [&] { imageData.u32(82); }},
        {"after the section", [&] { imageData.u8(84); }},
        {"raw past the section", [&] { imageData.raw(80, 5); }},
        {"read past the header", [&] { h.u32(4093); }},
        {"write past the header", [&] { h.setU16(4095, 1); }},
        {"huge offset", [&] { h.setU32(SIZE_MAX - 1, 1); }},
        {"huge width", [&] { h.fill(8, SIZE_MAX, 0); }},
    };
    for (const auto& c : cases) EXPECT_THROW(c.access(), std::out_of_range) << c.what;
    EXPECT_NO_THROW(imageData.u32(80));
    EXPECT_NO_THROW(h.setU32(4092, 1));
}

// prefix(3) writes the "KELM" magic, the little-endian byte order mark, header size 4096 and
// version 3. text pads with NUL bytes up to its width and leaves the byte after the field (236)
// untouched. A text longer than its width throws std::length_error.
TEST(HeaderBuilder, StartsFilledAndWritesTextsNulPadded) {
    auto ones = fixtures::HeaderBuilder(0xFF).header();
    auto zeros = fixtures::HeaderBuilder(0x00).header();
    EXPECT_EQ(ones.u32(2708), 0xFFFFFFFFu);
    EXPECT_EQ(zeros.u32(2708), 0u);

    auto h = fixtures::HeaderBuilder(0xFF).prefix(3).text(204, 32, "Look").header();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.bytes.data()), 4), "KELM");
    EXPECT_EQ(h.u32(kByteOrderOffset), kByteOrderLittleEndian);
    EXPECT_EQ(h.u32(kHeaderSizeOffset), 4096u);
    EXPECT_EQ(h.version(), 3u);
    EXPECT_EQ(h.raw(204, 5)[4], 0);
    EXPECT_EQ(h.raw(204, 32)[31], 0);
    EXPECT_EQ(h.u8(236), 0xFF);
    EXPECT_THROW(fixtures::HeaderBuilder().text(204, 3, "Look"), std::length_error);
}

}  // namespace
