/*
 * Checks the Kmc helpers that store typed values in XMP: conversion from float to rational, token
 * splitting, the rational, array, vector, box, point and date accessors, zone offset texts and
 * leading-number parsing. Tests on the XmpTest fixture write through a helper, usually reparse the
 * packet, then read back both the raw property text and the decoded value. The plain XmpValues
 * tests call pure functions. Many read helpers return false on failure and leave their output as
 * the caller set it, which the tests check with sentinel values such as 7/7 or 9s.
 */
#include "xmp/xmp_values.h"

#include "xmp/tests/xmp_test_support.h"
#include "xmp/xmp_namespaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {
namespace xmp_values_test {

using Kmc::Box;
using Kmc::Rational;
using Kmc::Vec2;
using xmptest::XmpTest;

const std::string& kNs = Kmc::kXmpNsAces;

TEST(XmpValues, FloatsBecomeRationalsByContinuedFractions) {
    struct Case {
        float value;
        int32_t numerator;
        uint32_t denominator;
    };
    // 2147483647.5f rounds to a float above INT32_MAX, so no int32 numerator can hold it;
    // magnitudes like this come out as ±1/0, and NaN as 0/0.
    const float huge = 2147483647.5f;
    for (const Case& c : {Case{0.5f, 1, 2}, Case{25.0f, 25, 1}, Case{-0.25f, -1, 4}, Case{huge, 1, 0},
                          Case{-huge, -1, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0, 0}}) {
        Rational r = Kmc::floatToRational(c.value);
        EXPECT_EQ(r.numerator, c.numerator) << c.value;
        EXPECT_EQ(r.denominator, c.denominator) << c.value;
    }
    // The reverse conversion must equal the quotient 1/48 rounded to float.
    EXPECT_EQ(Kmc::rationalToFloat({1, 48}), static_cast<float>(1.0 / 48.0));
}

TEST(XmpValues, SplitTextDropsEmptyTokens) {
    using Tokens = std::vector<std::string>;
    // A run of delimiters acts as one separator and empty tokens at either end are dropped, so
    // text made only of delimiters gives no tokens.
    EXPECT_EQ(Kmc::splitText("1//2", "/"), (Tokens{"1", "2"}));
    EXPECT_EQ(Kmc::splitText("/a/b/", "/"), (Tokens{"a", "b"}));
    // The second argument is a set of delimiter characters, not a sequence: both ':' and ';'
    // split.
    EXPECT_EQ(Kmc::splitText("10:11;12", ":;"), (Tokens{"10", "11", "12"}));
    EXPECT_TRUE(Kmc::splitText("", "/").empty());
    EXPECT_TRUE(Kmc::splitText("///", "/").empty());
}

TEST_F(XmpTest, RationalTextsSplitAtTheSlash) {
    xmp::Meta meta;
    // A rational is written as numerator, "/", denominator.
    Kmc::xmpSetRational(meta, kNs, "rate", {24000, 1001});
    std::string text;
    ASSERT_TRUE(meta.getProperty(kNs, "rate", text));
    EXPECT_EQ(text, "24000/1001");

    struct Case {
        const char* text;
        bool decoded;
        Rational expected;
    };
    // Each case starts from 7/7 so that a failed decode is seen to leave r untouched; "1/0"
    // decodes with a zero denominator, and "1//2" decodes because the empty token between the
    // slashes is dropped.
    for (const Case& c : {Case{"1/0", true, {1, 0}}, Case{"1//2", true, {1, 2}}, Case{"-3/4", true, {-3, 4}},
                          Case{"25", false, {7, 7}}, Case{"1/2/3", false, {7, 7}}, Case{"", false, {7, 7}}}) {
        meta.setProperty(kNs, "value", c.text);
        Rational r{7, 7};
        EXPECT_EQ(Kmc::xmpGetRational(meta, kNs, "value", r), c.decoded) << c.text;
        EXPECT_EQ(r.numerator, c.expected.numerator) << c.text;
        EXPECT_EQ(r.denominator, c.expected.denominator) << c.text;
    }
    // A numeric part that cannot be read throws XmpError instead of returning false, while an
    // absent property only returns false.
    meta.setProperty(kNs, "value", "a/2");
    Rational r;
    EXPECT_THROW(Kmc::xmpGetRational(meta, kNs, "value", r), xmp::XmpError);
    EXPECT_FALSE(Kmc::xmpGetRational(meta, kNs, "absent", r));
}

TEST_F(XmpTest, ArraysReadEveryItemOrNothing) {
    xmp::Meta meta;
    Kmc::xmpAppendIntArray(meta, kNs, "ints", {10, -2});
    // Appending to an existing array extends it, so the ints read back as 10, -2, 7.
    Kmc::xmpAppendIntArray(meta, kNs, "ints", {7});
    Kmc::xmpAppendFloatArray(meta, kNs, "floats", {1.0f, 0.95f});
    Kmc::xmpAppendRationalArray(meta, kNs, "rationals", {{1, 2}, {3, 4}});
    Kmc::xmpAppendTextArray(meta, kNs, "texts", {"a", "b"});
    xmp::Meta back = reparsed(meta);

    std::vector<int32_t> ints;
    ASSERT_TRUE(Kmc::xmpGetIntArray(back, kNs, "ints", ints));
    EXPECT_EQ(ints, (std::vector<int32_t>{10, -2, 7}));
    std::string item;
    ASSERT_TRUE(back.getArrayItem(kNs, "floats", 2, item));
    // Floats are stored with six decimals yet read back equal to the same float values.
    EXPECT_EQ(item, "0.950000");
    std::vector<float> floats;
    ASSERT_TRUE(Kmc::xmpGetFloatArray(back, kNs, "floats", floats));
    EXPECT_EQ(floats, (std::vector<float>{1.0f, 0.95f}));
    std::vector<Rational> rationals;
    ASSERT_TRUE(Kmc::xmpGetRationalArray(back, kNs, "rationals", rationals));
    ASSERT_EQ(rationals.size(), 2u);
    EXPECT_EQ(rationals[1].numerator, 3);
    // The "kept" entry is gone after a successful read, so the list is replaced, not appended to.
    std::vector<std::string> texts{"kept"};
    ASSERT_TRUE(Kmc::xmpGetTextArray(back, kNs, "texts", texts));
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));

    // An array without items (made through the toolkit; a parser drops it) and an absent
    // one leave the list as it was.
    meta.setProperty(kNs, "empty", "", xmp::kPropValueIsArray | xmp::kPropArrayIsOrdered);
    ASSERT_TRUE(meta.doesPropertyExist(kNs, "empty"));
    texts = {"kept"};
    // Both the array without items and the absent property return false, and texts still holds
    // "kept".
    EXPECT_FALSE(Kmc::xmpGetTextArray(meta, kNs, "empty", texts));
    EXPECT_FALSE(Kmc::xmpGetTextArray(meta, kNs, "absent", texts));
    EXPECT_EQ(texts, (std::vector<std::string>{"kept"}));

    // A rational array stops at its first item that is not "n/d", keeping what it read.
    Kmc::xmpAppendTextArray(meta, kNs, "mixed", {"1/2", "3", "5/6"});
    // rationals held two items before and holds only the 1/2 read before "3" after, so the list is
    // cleared before reading and the partial result stays.
    EXPECT_FALSE(Kmc::xmpGetRationalArray(meta, kNs, "mixed", rationals));
    EXPECT_EQ(rationals.size(), 1u);
}

TEST(XmpValues, VectorsNeedEnoughItems) {
    Kmc::Vec3 v3(9, 9, 9);
    // At least three values are needed and any beyond three are ignored; with two the call returns
    // false and v3 keeps its 9s.
    EXPECT_FALSE(Kmc::vec3FromFloats({1, 2}, v3));
    EXPECT_EQ(v3, Kmc::Vec3(9, 9, 9));
    EXPECT_TRUE(Kmc::vec3FromFloats({1, 2, 3, 4}, v3));
    EXPECT_EQ(v3, Kmc::Vec3(1, 2, 3));
    Vec2 v2(9, 9);
    EXPECT_FALSE(Kmc::vec2FromRationals({{1, 2}}, v2));
    // Only the first two rationals are used: 1/2 and 3/4 give 0.5 and 0.75.
    EXPECT_TRUE(Kmc::vec2FromRationals({{1, 2}, {3, 4}, {5, 6}}, v2));
    EXPECT_EQ(v2, Vec2(0.5f, 0.75f));
}

TEST_F(XmpTest, BoxesMeasureCornerToCorner) {
    xmp::Meta meta;
    // Corners are stored as centre and size: x = (10 + 19) / 2 = 14.5, y = (20 + 29) / 2 = 24.5, w
    // = 19 - 10 = 9, h = 29 - 20 = 9, unit "pixel".
    const Box box(Vec2(10, 20), Vec2(19, 29));
    Kmc::xmpSetBox(meta, kNs, "window", box);
    xmp::Meta back = reparsed(meta);
    struct Field {
        const char* name;
        const char* text;
    };
    for (const Field& f : {Field{"x", "14.500000"}, Field{"y", "24.500000"}, Field{"w", "9.000000"},
                           Field{"h", "9.000000"}, Field{"unit", "pixel"}}) {
        std::string text;
        // Each field sits in the stArea namespace inside the window struct, so its path is
        // composed from both namespaces.
        ASSERT_TRUE(back.getProperty(kNs, xmp::composeStructFieldPath(kNs, "window", Kmc::kXmpNsStArea, f.name), text));
        EXPECT_EQ(text, f.text) << f.name;
    }
    Box read;
    ASSERT_TRUE(Kmc::xmpGetBox(back, kNs, "window", read));
    // Reading centre and size back gives exactly the original corners.
    EXPECT_EQ(read, box);
}

TEST_F(XmpTest, BoxUnitMustBePixel) {
    const std::string unitPath = xmp::composeStructFieldPath(kNs, "window", Kmc::kXmpNsStArea, "unit");
    struct Case {
        const char* unit;  // nullptr: no unit
        const char* message;
    };
    // The unit comparison is case-sensitive, so "Pixel" is refused like "px", and a missing unit
    // has its own message; all three throw std::runtime_error.
    for (const Case& c : {Case{"Pixel", "Stored Unit property of box should be 'pixel' but is 'Pixel' instead"},
                          Case{"px", "Stored Unit property of box should be 'pixel' but is 'px' instead"},
                          Case{nullptr, "Can't get Unit property of Window in KELM XMP metadata"}}) {
        xmp::Meta meta;
        Kmc::xmpSetBox(meta, kNs, "window", Box());
        if (c.unit != nullptr) {
            meta.setProperty(kNs, unitPath, c.unit);
        } else {
            meta.deleteProperty(kNs, unitPath);
        }
        Box box;
        try {
            Kmc::xmpGetBox(meta, kNs, "window", box);
            ADD_FAILURE() << "no exception for " << (c.unit ? c.unit : "no unit");
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A box without one of its numbers is not decodable.
    xmp::Meta meta;
    Kmc::xmpSetBox(meta, kNs, "window", Box());
    // Without h the box cannot be decoded: the read returns false without throwing and leaves the
    // caller's box as it was.
    meta.deleteProperty(kNs, xmp::composeStructFieldPath(kNs, "window", Kmc::kXmpNsStArea, "h"));
    Box box(Vec2(1, 1), Vec2(2, 2));
    EXPECT_FALSE(Kmc::xmpGetBox(meta, kNs, "window", box));
    EXPECT_EQ(box, Box(Vec2(1, 1), Vec2(2, 2)));
}

TEST_F(XmpTest, PointsCarryThreeComponents) {
    xmp::Meta meta;
    // The fourth Location component, 42, is not written: there is no w field after reparsing, and
    // reading fills only x, y and z, so the caller's 7 survives.
    Kmc::xmpSetLocation(meta, kNs, "position", Kmc::Location(1.5f, -2, 3, 42));
    Kmc::xmpSetDirection(meta, kNs, "up", Kmc::Direction(0, 1, 0));
    xmp::Meta back = reparsed(meta);
    EXPECT_FALSE(back.doesPropertyExist(kNs, xmp::composeStructFieldPath(kNs, "position", Kmc::kXmpNsStPoint3D, "w")));
    Kmc::Location location(0, 0, 0, 7);
    ASSERT_TRUE(Kmc::xmpGetLocation(back, kNs, "position", location));
    EXPECT_EQ(location, Kmc::Location(1.5f, -2, 3, 7));
    Kmc::Direction up;
    ASSERT_TRUE(Kmc::xmpGetDirection(back, kNs, "up", up));
    EXPECT_EQ(up, Kmc::Direction(0, 1, 0));
    EXPECT_FALSE(Kmc::xmpGetDirection(back, kNs, "absent", up));
}

TEST_F(XmpTest, DatesCarryTheirZone) {
    struct Case {
        const char* written;
        const char* packetText;
        const char* readBack;
    };
    for (const Case& c : {
             // Written dates use a space between date and time and "/" before the zone; the packet
             // holds the form with "T" and a signed two-digit zone, and reading converts back to
             // the written form.
             Case{"2017-03-04 10:11:12/01:00", "2017-03-04T10:11:12+01:00", "2017-03-04 10:11:12/01:00"},
             Case{"2017-03-04 10:11:12/05:30", "2017-03-04T10:11:12+05:30", "2017-03-04 10:11:12/05:30"},
             Case{"2017-03-04 10:11:12/-6:30", "2017-03-04T10:11:12-05:30", "2017-03-04 10:11:12/-6:30"},
             Case{"2017-03-04 10:11:12/-8:00", "2017-03-04T10:11:12-08:00", "2017-03-04 10:11:12/-8:00"},
             Case{"2017-03-04 10:11:12/00:00", "2017-03-04T10:11:12+00:00", "2017-03-04 10:11:12/00:00"},
             Case{"0999-12-31 23:59:59/-1:30", "0999-12-31T23:59:59-00:30", " 999-12-31 23:59:59/-1:30"},
         }) {
        xmp::Meta meta;
        ASSERT_TRUE(Kmc::xmpSetDate(meta, Kmc::kXmpNsXmp, "CreateDate", c.written)) << c.written;
        xmp::Meta back = reparsed(meta);
        std::string text;
        ASSERT_TRUE(back.getProperty(Kmc::kXmpNsXmp, "CreateDate", text));
        EXPECT_EQ(text, c.packetText);
        ASSERT_TRUE(Kmc::xmpGetDate(back, Kmc::kXmpNsXmp, "CreateDate", text));
        EXPECT_EQ(text, c.readBack);
    }
}

TEST_F(XmpTest, DateTextsOfAnotherShapeWriteNothing) {
    // Refused shapes: no zone, a "T" separator, no seconds, a zone without a colon, a non-digit in
    // the month, and empty text; each returns false and writes no property.
    for (const char* text : {"2017-03-04 10:11:12", "2017-03-04T10:11:12/00:00", "2017-03-04 10:11/00:00",
                             "2017-03-04 10:11:12/0100", "2017-3a-04 10:11:12/00:00", ""}) {
        xmp::Meta meta;
        EXPECT_FALSE(Kmc::xmpSetDate(meta, Kmc::kXmpNsXmp, "CreateDate", text)) << text;
        EXPECT_FALSE(meta.doesPropertyExist(Kmc::kXmpNsXmp, "CreateDate")) << text;
    }
    // A zone of a day or more is the toolkit's to refuse.
    xmp::Meta meta;
    // This text passes the shape check but the toolkit refuses the zone, so XmpError escapes
    // instead of a false return.
    EXPECT_THROW(Kmc::xmpSetDate(meta, Kmc::kXmpNsXmp, "CreateDate", "2017-03-04 10:11:12/30:00"), xmp::XmpError);
}

TEST(XmpValues, OffsetTextsKeepMinutesPositive) {
    struct Case {
        int32_t minutes;
        const char* text;
    };
    // Hours are floored and minutes kept in 0..59, so -330 becomes -6 hours and 30 minutes;
    // positive hours get two digits, negative ones are printed without padding.
    for (const Case& c : {Case{330, "05:30"}, Case{-480, "-8:00"}, Case{-330, "-6:30"}, Case{-30, "-1:30"},
                          Case{0, "00:00"}, Case{-600, "-10:00"}}) {
        EXPECT_EQ(Kmc::xmpOffsetText(c.minutes), c.text) << c.minutes;
    }
}

TEST(XmpValues, LeadingNumbersReadLikeStreamExtraction) {
    struct Case {
        const char* text;
        double value;
    };
    // Reading stops at the first character that cannot continue a number, and text that starts
    // with none gives 0: "1a" is 1, while "" and "N" are 0.
    for (const Case& c : {Case{"15", 15}, Case{"-6", -6}, Case{"+2.5", 2.5}, Case{"1a", 1}, Case{"", 0},
                          Case{"N", 0}}) {
        EXPECT_EQ(Kmc::xmpLeadingNumber(c.text), c.value) << c.text;
    }
}

}  // namespace xmp_values_test
}  // namespace
