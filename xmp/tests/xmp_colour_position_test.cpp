/*
 * Tests the XMP mapping of GPS coordinates, altitude, line order and chromaticities. Each test
 * writes values into an xmp::Meta with the Kmc setters, then reads them back as raw property text
 * or through the decode and copy functions. Decode functions report failure in an ErrorValue with
 * a fixed text. Copy functions set a KelmMetadataContainer field, leave it absent when the
 * property is missing, and throw when the property is present but unreadable.
 */
#include "xmp/xmp_colour_position.h"

#include "xmp/tests/xmp_test_support.h"
#include "xmp/xmp_namespaces.h"
#include "xmp/xmp_property_tables.h"
#include "xmp/xmp_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Kmc::KelmMetadataContainer;
using xmptest::XmpTest;

// A missing property fails the expectation and returns an empty string, so the caller's comparison
// reports it as well.
std::string text(const xmp::Meta& meta, const std::string& ns, const char* name) {
    std::string value;
    EXPECT_TRUE(meta.getProperty(ns, name, value)) << name;
    return value;
}

TEST_F(XmpTest, CoordinatesAreWrittenAsDegreesMinutesSeconds) {
    struct Case {
        bool latitude;
        float value;
        const char* text;
    };
    // Worked example: 48.1375 degrees is 48 degrees and 0.1375 × 60 = 8.25 minutes, and the 0.25
    // minute is 15 seconds, giving "48,8,15N". Negative latitudes take S and negative longitudes
    // W, with the magnitude written.
    for (const Case& c : {Case{true, 48.1375f, "48,8,15N"}, Case{true, -33.8568f, "33,51,24S"},
                          Case{false, -0.5f, "0,29,60W"}, Case{true, 51.5f, "51,29,60N"},
                          Case{false, 2.0f, "2,0,0E"}}) {
        xmp::Meta meta;
        if (c.latitude) {
            Kmc::xmpSetLatitude(meta, c.value);
            EXPECT_EQ(text(meta, Kmc::kXmpNsExif, "GPSLatitude"), c.text);
        } else {
            Kmc::xmpSetLongitude(meta, c.value);
            EXPECT_EQ(text(meta, Kmc::kXmpNsExif, "GPSLongitude"), c.text);
        }
    }
    // Coordinates that are no number of degrees write nothing.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), INFINITY, 3.0e9f}) {
        xmp::Meta meta;
        Kmc::xmpSetLatitude(meta, bad);
        // The longitude gets the negated value, so infinity and the large value are tried with
        // both signs.
        Kmc::xmpSetLongitude(meta, -bad);
        EXPECT_FALSE(Kmc::xmpHasLatitude(meta)) << bad;
        EXPECT_FALSE(Kmc::xmpHasLongitude(meta)) << bad;
    }
}

TEST_F(XmpTest, CoordinateTextsParseInTheirFourShapes) {
    struct Case {
        const char* text;
        float value;  // NaN: does not parse
    };
    const float fails = std::numeric_limits<float>::quiet_NaN();
    // Worked examples: "48,8.25N" is 48 + 8.25/60 = 48.1375, and "48,8,15.5E" is 48 + 8/60 +
    // 15.5/3600 = 48.137639. Whole degrees without a decimal point, as in "48N", do not parse, and
    // neither do four comma parts, two points, stray letters, blanks or an empty text.
    for (const Case& c : {Case{"48,8,15N", 48.1375f}, Case{"48,8.25N", 48.1375f}, Case{"48.1375N", 48.1375f},
                          Case{"48.1375S", -48.1375f}, Case{"-48,8,15N", 48.1375f}, Case{"48,8,15.5E", 48.137639f},
                          Case{"48,8,15", -48.133611f}, Case{"48N", fails}, Case{"48,8,15,1N", fails},
                          Case{"48.1.2N", fails}, Case{"4a.5N", fails}, Case{"48.5X", fails},
                          Case{"48,8.x5N", fails}, Case{"4 8,8,15N", fails}, Case{"", fails}}) {
        xmp::Meta meta;
        meta.setProperty(Kmc::kXmpNsExif, "GPSLatitude", c.text);
        float value = 0;
        Kmc::ErrorValue e = Kmc::xmpDecodeLatitude(meta, value);
        if (std::isnan(c.value)) {
            // Every parse failure gives this same text, whatever is wrong with the value.
            EXPECT_TRUE(e.isError) << c.text;
            EXPECT_EQ(e.text, "Found GPSLatitude in GPSLatitude but could not parse it") << c.text;
        } else {
            EXPECT_FALSE(e.isError) << c.text << ": " << e.text;
            EXPECT_NEAR(value, c.value, 1e-5) << c.text;
        }
    }
}

TEST_F(XmpTest, CoordinateCopiesNameTheirField) {
    xmp::Meta meta;
    // "12E" has no decimal point, so like "48N" it does not parse. The copy then throws the decode
    // text behind a prefix naming longitude.
    meta.setProperty(Kmc::kXmpNsExif, "GPSLongitude", "12E");
    KelmMetadataContainer c;
    try {
        Kmc::xmpCopyLongitude(meta, c);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "could not copy longitude from XMP metadata: Found GPSLongitude in GPSLongitude but "
                               "could not parse it");
    }
    EXPECT_FALSE(c.longitude.present);
    float value = 0;
    // A missing GPSLatitude gives a different text from an unparseable one, and copying it leaves
    // the field absent without throwing.
    EXPECT_EQ(Kmc::xmpDecodeLatitude(meta, value).text, "Could not retrieve GPSLatitude from XMP metadata");
    Kmc::xmpCopyLatitude(meta, c);  // absent: nothing happens
    EXPECT_FALSE(c.latitude.present);
    Kmc::xmpSetLatitude(meta, -33.8568f);
    Kmc::xmpCopyLatitude(meta, c);
    // Written with whole seconds, -33.8568 reads back as about -33.8567. Worked: 0.8568 × 60 =
    // 51.408 minutes, and 0.408 × 60 = 24.48 seconds, written as 24. That gives 33 + 51/60 +
    // 24/3600 = 33.85667.
    EXPECT_NEAR(c.latitude.value, -33.8567, 1e-4);
}

TEST_F(XmpTest, AltitudeIsAReferenceAndAMagnitude) {
    xmp::Meta meta;
    // A negative altitude is written as reference "1" with its magnitude as a rational, so 12.5
    // becomes 25/2.
    Kmc::xmpSetAltitude(meta, -12.5f);
    EXPECT_EQ(text(meta, Kmc::kXmpNsExif, "GPSAltitudeRef"), "1");
    EXPECT_EQ(text(meta, Kmc::kXmpNsExif, "GPSAltitude"), "25/2");
    KelmMetadataContainer c;
    Kmc::xmpCopyAltitude(meta, c);
    EXPECT_EQ(c.altitude.value, -12.5f);

    // With reference 2 the copy gives the positive magnitude.
    Kmc::xmpSetGPSAltitudeRef(meta, 2);
    Kmc::xmpCopyAltitude(meta, c);
    EXPECT_EQ(c.altitude.value, 12.5f);

    // "12" without a denominator is not read as the GPSAltitude rational. Decode reports the error
    // and copy throws.
    meta.setProperty(Kmc::kXmpNsExif, "GPSAltitude", "12");
    float altitude = 0;
    EXPECT_EQ(Kmc::xmpDecodeAltitude(meta, altitude).text, "Can't read absolute altitude from XMP metadata");
    EXPECT_THROW(Kmc::xmpCopyAltitude(meta, c), std::runtime_error);
    // Only both properties together are an altitude.
    xmp::Meta half;
    // A GPSAltitude without GPSAltitudeRef leaves the field absent and throws nothing.
    Kmc::xmpSetGPSAltitude(half, {3, 1});
    KelmMetadataContainer untouched;
    Kmc::xmpCopyAltitude(half, untouched);
    EXPECT_FALSE(untouched.altitude.present);
}

TEST_F(XmpTest, LineOrderIsOrientationZeroOrFour) {
    struct Case {
        int32_t lineOrder;
        const char* orientation;
    };
    // Line order 0 gives Orientation 0, and each other value tried here, 1 and 7, gives 4.
    for (const Case& c : {Case{0, "0"}, Case{1, "4"}, Case{7, "4"}}) {
        xmp::Meta meta;
        Kmc::xmpSetLineOrder(meta, c.lineOrder);
        EXPECT_EQ(text(meta, Kmc::kXmpNsTiff, "Orientation"), c.orientation);
    }
    struct ReadCase {
        const char* orientation;
        int32_t lineOrder;  // -1: cannot be copied
    };
    // Only "0" and "4" read back. Other integers, such as 1 and 3, fail with the text below. A
    // non-integer such as "up" instead throws the toolkit's own xmp::XmpError.
    for (const ReadCase& c : {ReadCase{"0", 0}, ReadCase{"4", 1}, ReadCase{"1", -1}, ReadCase{"3", -1}}) {
        xmp::Meta meta;
        meta.setProperty(Kmc::kXmpNsTiff, "Orientation", c.orientation);
        KelmMetadataContainer container;
        if (c.lineOrder < 0) {
            int32_t lineOrder = 0;
            EXPECT_EQ(Kmc::xmpDecodeLineOrder(meta, lineOrder).text,
                      "Unknown line order type (tiff:Orientation neither 0 (increasing y) nor 4 (decreasing y))");
            try {
                Kmc::xmpCopyLineOrder(meta, container);
                ADD_FAILURE() << "no exception for " << c.orientation;
            } catch (const std::runtime_error& e) {
                // The copy's message names only the field, not the reason that decode gave.
                EXPECT_STREQ(e.what(), "could not copy field lineOrder from XMP Metadata");
            }
            EXPECT_FALSE(container.lineOrder.present);
        } else {
            Kmc::xmpCopyLineOrder(meta, container);
            EXPECT_EQ(container.lineOrder.value, c.lineOrder) << c.orientation;
        }
    }
    xmp::Meta meta;
    meta.setProperty(Kmc::kXmpNsTiff, "Orientation", "up");
    KelmMetadataContainer container;
    EXPECT_THROW(Kmc::xmpCopyLineOrder(meta, container), xmp::XmpError);
}

TEST_F(XmpTest, ChromaticitiesAreTwoRationalArrays) {
    xmp::Meta meta;
    const Kmc::Chromaticities rec709 = Kmc::Chromaticities::rec709Preset();
    Kmc::xmpSetChromaticities(meta, rec709);
    xmp::Meta back = reparsed(meta);
    // Six primary items are three x,y pairs and two white point items are one pair, each stored as
    // a rational.
    EXPECT_EQ(back.countArrayItems(Kmc::kXmpNsTiff, "PrimaryChromaticities"), 6);
    EXPECT_EQ(back.countArrayItems(Kmc::kXmpNsTiff, "WhitePoint"), 2);
    std::string item;
    back.getArrayItem(Kmc::kXmpNsTiff, "WhitePoint", 1, item);
    // XMP array items are numbered from 1, so this is the first white point item.
    EXPECT_EQ(item, "9674/30937");  // 0.3127f by its continued fraction
    KelmMetadataContainer c;
    Kmc::xmpCopyChromaticities(back, c);
    ASSERT_TRUE(c.chromaticities.present);
    EXPECT_EQ(c.chromaticities.value, rec709);

    struct Case {
        const char* what;
        int primaries;
        int white;
        const char* message;
    };
    // Each case shortens one array. Decode names the array that failed, while copy throws one
    // message covering both.
    for (const Case& k : {Case{"five primaries", 5, 2, "Can't read primary chromaticities from XMP metadata"},
                          Case{"one white item", 6, 1, "Can't read white point from XMP metadata"}}) {
        xmp::Meta short_;
        Kmc::xmpSetPrimaryChromaticities(short_, std::vector<Kmc::Rational>(k.primaries, {1, 3}));
        Kmc::xmpSetWhitePoint(short_, std::vector<Kmc::Rational>(k.white, {1, 3}));
        Kmc::Chromaticities value;
        EXPECT_EQ(Kmc::xmpDecodeChromaticities(short_, value).text, k.message) << k.what;
        KelmMetadataContainer container;
        try {
            Kmc::xmpCopyChromaticities(short_, container);
            ADD_FAILURE() << "no exception: " << k.what;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Can't read RGB chromaticities and white point from XMP data");
        }
    }
}

}  // namespace
