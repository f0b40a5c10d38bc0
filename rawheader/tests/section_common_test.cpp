/*
 * Exercises the shared helpers that turn raw header values into display text: the unset rule
 * (all-ones means unset, shown as "--"), number, hex and code-table formatters, text-to-value
 * converters, locale-following stream and printf formatting, and the builders of metadata entries
 * with their omission and name-pool rules. Most tests are tables of expected outputs. The
 * formatting tests also compare the helpers against ostringstream and snprintf over many generated
 * values, so the output must match byte for byte. Omission and pool tests wrap calls in an
 * EntryOmissionScope or EntryNamePoolScope, because the helpers under test take those settings
 * from the scope in force rather than from their arguments.
 */
#include "rawheader/section_common.h"

#include "rawheader/camera_device.h"

#include "testing/header_builder.h"
#include "testing/locale_guard.h"
#include "testing/support/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reinterprets a 32-bit pattern as a float through memcpy, so tests can build the all-ones unset
// float or particular NaN payloads that no float literal can express.
float floatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The unset marker is the all-ones pattern of each width: 0xFF is unset but 0xFE and 0 are set,
// and -1 is unset for the signed type. For floats only the all-ones bit pattern counts, so an
// ordinary quiet NaN is still a set value.
TEST(SectionCommon, UnsetRules) {
    EXPECT_FALSE(isSetU8(0xFF));
    EXPECT_TRUE(isSetU8(0xFE));
    EXPECT_FALSE(isSetU16(0xFFFF));
    EXPECT_FALSE(isSetU32(0xFFFFFFFF));
    EXPECT_TRUE(isSetU32(0));
    EXPECT_FALSE(isSetI32(-1));
    EXPECT_FALSE(isSetFloat(floatFromBits(0xFFFFFFFF)));
    EXPECT_TRUE(isSetFloat(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(isSetDouble(std::bit_cast<double>(~uint64_t{0})));
    EXPECT_TRUE(isSetDouble(0.0));

    // text, any, length and fixed are the expected results of isSetText, isSetBytes,
    // fixedTextLength and formatFixedText for the same bytes.
    struct Case {
        std::vector<uint8_t> bytes;
        bool text, any;
        size_t length;
        std::string fixed;
    };
    // {00,FF,00} holds a nonzero byte, so isSetBytes is true, yet it is not text, because only
    // bytes other than 0x00 and 0xFF make text. {00,'A',00} is set text, but its first byte ends
    // it, giving length 0 and "". A trailing 0xFF ends the counted length at 2, yet
    // formatFixedText keeps it and prints "AB\xFF".
    const Case cases[] = {
        {{0xFF, 0xFF, 0xFF}, false, false, 0, "--"},
        {{0x00, 0xFF, 0x00}, false, true, 0, "--"},
        {{0x00, 'A', 0x00}, true, true, 0, ""},
        {{'A', 'B', 0xFF}, true, true, 2, "AB\xFF"},
        {{'A', 'B', 'C'}, true, true, 3, "ABC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSetText(c.bytes.data(), c.bytes.size()), c.text);
        EXPECT_EQ(isSetBytes(c.bytes.data(), c.bytes.size()), c.any);
        EXPECT_EQ(fixedTextLength(c.bytes.data(), c.bytes.size()), c.length);
        EXPECT_EQ(formatFixedText(c.bytes.data(), c.bytes.size()), c.fixed);
    }
}

// Each formatter maps only the all-ones value to "--": 0xFFFFFFFE is still printed as a number,
// formatFloat always uses six decimals even for 3.4e38, and a quiet NaN (0x7FC00000) prints "nan"
// rather than "--". formatFixedPoint(2.5f, 8, 3) pads to width 8 with three decimals.
TEST(SectionCommon, NumberFormatters) {
    EXPECT_EQ(formatUnsigned(0xFFFFFFFE), "4294967294");
    EXPECT_EQ(formatUnsigned(0xFFFFFFFF), "--");
    EXPECT_EQ(formatUnsigned(0), "0");
    EXPECT_EQ(formatUnsignedTwin(7), "7");
    EXPECT_EQ(formatFloat(floatFromBits(0xFFFFFFFF)), "--");
    EXPECT_EQ(formatFloat(1.5f), "1.500000");
    EXPECT_EQ(formatFloat(3.4e38f), "339999995214436424907732413799364296704.000000");
    EXPECT_EQ(formatFloat(floatFromBits(0x7FC00000)), "nan");
    EXPECT_EQ(formatFixedPoint(2.5f, 8, 3), "   2.500");
    EXPECT_EQ(formatFixedPoint(floatFromBits(0xFFFFFFFF), 8, 3), "--");
    EXPECT_EQ(stringPrintf("%d-%s", 4, "x"), "4-x");
    // allocPrintf allocates the buffer itself and returns the printed length, 5 for "00042". The
    // caller releases the buffer with std::free.
    char* buffer = nullptr;
    EXPECT_EQ(allocPrintf(&buffer, "%05u", 42u), 5);
    EXPECT_STREQ(buffer, "00042");
    std::free(buffer);
}

TEST(SectionCommon, HexFormatters) {
    const uint8_t bytes[] = {0x41, 0x42, 0x00};
    EXPECT_EQ(formatHexBytes(bytes, 3), "41.42.00");
    EXPECT_EQ(formatHexBytes(bytes, 0), "");
    EXPECT_EQ(formatHexU8(0x0A), "0A");
    EXPECT_EQ(formatHexU16(0x1234), "34.12");
    EXPECT_EQ(formatHexU32(0x12345678), "78.56.34.12");
    EXPECT_EQ(formatHexU32(4096), "00.10.00.00");
    EXPECT_EQ(formatHexFloat(1.0f), "00.00.80.3F");
}

// One value goes through three code tables. The byte-order word is recognised only as 0x78563412
// (little) or 0x12345678 (big), and the magic word 0x4D4C454B reads as "KELM". Focus unit codes 0
// and 1 are "mm" and "in"; any other set code prints its value as a signed 32-bit number, so
// 0x80000000 shows -2147483648. All-ones is "--" in each table, while other unrecognised values
// give "unknown".
TEST(SectionCommon, CodeTables) {
    struct Case {
        uint32_t value;
        const char* byteOrder;
        const char* magic;
        const char* focusUnit;
    };
    const Case cases[] = {
        {0x78563412, "little endian", "unknown", "(focus unit 2018915346)"},
        {0x12345678, "big endian", "unknown", "(focus unit 305419896)"},
        {0x4D4C454B, "unknown", "KELM", "(focus unit 1296844107)"},
        {0xFFFFFFFF, "--", "--", "--"},
        {0, "unknown", "unknown", "mm"},
        {1, "unknown", "unknown", "in"},
        {0x80000000, "unknown", "unknown", "(focus unit -2147483648)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatByteOrder(c.value), c.byteOrder) << std::hex << c.value;
        EXPECT_EQ(formatMagic(c.value), c.magic) << std::hex << c.value;
        EXPECT_EQ(formatFocusUnit(c.value), c.focusUnit) << std::hex << c.value;
    }
    EXPECT_TRUE(isZeroU32(0));
    EXPECT_FALSE(isZeroU32(1));
    // isCode2Or4Or5 accepts exactly 2, 4 and 5; the neighbours 1, 3 and 6, zero and the unset
    // value are all rejected.
    for (uint32_t v : {0u, 1u, 3u, 6u, 0xFFFFFFFFu})
        EXPECT_FALSE(isCode2Or4Or5(v)) << v;
    for (uint32_t v : {2u, 4u, 5u})
        EXPECT_TRUE(isCode2Or4Or5(v)) << v;
}

TEST(SectionCommon, TextToHeaderValues) {
    struct Case {
        std::string text;
        uint32_t fourCc;
        uint32_t ch;
    };
    // textToFourCc packs up to four characters, first character in the high byte, pads short text
    // with '?' (0x3F) and drops anything past four. "--", "-" and the empty text mean unset and
    // give all ones, but "---" is real text. Bytes 0x01 and 0x80 become '?' while 0x7F is kept,
    // and textToChar applies the same rule to the first character only.
    const Case cases[] = {
        {"--", 0xFFFFFFFF, 0xFFFFFFFF},
        {"-", 0xFFFFFFFF, 0xFFFFFFFF},
        {"", 0xFFFFFFFF, 0xFFFFFFFF},
        {"---", 0x2D2D2D3F, '-'},
        {"ABCD", 0x41424344, 'A'},
        {"ABCDEF", 0x41424344, 'A'},
        {"AB", 0x41423F3F, 'A'},
        {"\x01" "B\x80\x7F", 0x3F423F7F, '?'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textToFourCc(c.text), c.fourCc) << c.text;
        EXPECT_EQ(textToChar(c.text), c.ch) << c.text;
    }
    // textToFloatBits also fills the high byte first, but it pads with zeros rather than '?' and
    // filters nothing, so 0xFF survives. "AB" gives 0x41420000, and bytes past four are dropped.
    EXPECT_EQ(std::bit_cast<uint32_t>(textToFloatBits("AB")), 0x41420000u);
    EXPECT_EQ(std::bit_cast<uint32_t>(textToFloatBits("\xFF\x01" "CDE")), 0xFF014344u);
    // printableChar turns a control code below space into '?'. For nearlyEqual, 1.1f sits at the
    // 0.1f tolerance edge in float arithmetic and is rejected, and a NaN is never near anything.
    EXPECT_EQ(printableChar(31), '?');
    EXPECT_EQ(printableChar(' '), ' ');
    EXPECT_TRUE(nearlyEqual(1.0f, 1.05f, 0.1f));
    EXPECT_FALSE(nearlyEqual(1.0f, 1.1f, 0.1f));
    EXPECT_FALSE(nearlyEqual(std::nanf(""), 1.0f, 0.1f));

    // Known names map to 0, 1 and 2, and "--" maps to all ones; an unrecognised name such as "log"
    // falls back to 0, the same as "linear".
    EXPECT_EQ(parseRawDataSpace("linear"), 0u);
    EXPECT_EQ(parseRawDataSpace("Tarvo Transport lut"), 1u);
    EXPECT_EQ(parseRawDataSpace("UNKNOWN"), 2u);
    EXPECT_EQ(parseRawDataSpace("--"), 0xFFFFFFFFu);
    EXPECT_EQ(parseRawDataSpace("log"), 0u);
}

// Known prefixed names are shortened, and the bare rec2100 name is recognised as well. An
// uppercase Rec1886, an unknown suffix, or text in front of the prefix returns the input
// unchanged.
TEST(SectionCommon, DisplayColorSpaceName) {
    const std::string prefix = "com.apple.proapps.colorspace.";
    const std::pair<std::string, std::string> cases[] = {
        {prefix + "p3.d65.gamma26", "P3-D65"},
        {prefix + "rec1886", "REC-709"},
        {"rec2100.d65.hlg", "REC-2100-HLG"},
        {prefix + "dci.p3.gamma26", "P3-DCI"},
        {prefix + "dci.d60.gamma26", "P3-D60"},
        {prefix + "rec2020.d65.gamma24", "REC-2020"},
        {prefix + "Rec1886", prefix + "Rec1886"},
        {prefix + "other", prefix + "other"},
        {"x" + prefix + "rec1886", "x" + prefix + "rec1886"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(displayColorSpaceName(in), out) << in;
}

TEST(SectionCommon, CompositeFormatters) {
    // The second argument is printed before the first after "TopLeft:". The whole result is "--"
    // only when all four values are unset; otherwise each unset value shows "--" in its own place.
    EXPECT_EQ(formatRectangle(10, 20, 100, 50), "TopLeft: 20|10 Width x Height= 100 x 50 px ");
    EXPECT_EQ(formatRectangle(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF), "--");
    EXPECT_EQ(formatRectangle(0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF),
              "TopLeft: 0|-- Width x Height= -- x -- px ");
    // Each byte prints as its two BCD digits, but a leading zero in a pair is dropped: 0x20120105
    // gives 20, 12, 1, 5, which reads "201215".
    EXPECT_EQ(formatBcdDigitPairs(0x20121127), "20121127");
    EXPECT_EQ(formatBcdDigitPairs(0x20120105), "201215");
    const float unset = floatFromBits(0xFFFFFFFF);
    EXPECT_EQ(formatVec3(unset, unset, unset), "--");
    // formatVec3 uses default stream notation with six significant digits, so 1234567 becomes
    // 1.23457e+06, and it prints "--" when all three values are unset.
    EXPECT_EQ(formatVec3(1.5f, 0.0f, 1234567.0f), "1.5 / 0 / 1.23457e+06");
    // The fraction becomes minutes and the rest of that becomes seconds with three decimals:
    // 48.1234 gives 0.1234 × 60 = 7.404, so 7m, then 0.404 × 60 = 24.24, so 24.240s.
    EXPECT_EQ(formatDegreesMinutesSeconds(12.5), "12d30m0.000s");
    EXPECT_EQ(formatDegreesMinutesSeconds(48.1234), "48d7m24.240s");
}

// The classic fast path must print exactly what a classic text stream prints.
TEST(SectionCommon, StreamNumbersMatchAClassicStream) {
    // Values cover zero, ties that depend on rounding (999999.5), extreme exponents, NaN and both
    // infinities. Each one is printed at precisions 0, 3 and 6, in default notation at width 9 and
    // in fixed notation, and compared with a classic-locale stream.
    const double doubles[] = {0.0,     45.2,   25.0,     123456.7, 1e-5,   2.14748e8, -0.5,
                              1e300,   1e-300, 4.0 / 3.0, 999999.5, -7.25, std::nan(""),
                              HUGE_VAL, -HUGE_VAL};
    for (double v : doubles) {
        for (int precision : {0, 3, 6}) {
            std::ostringstream general;
            general.imbue(std::locale::classic());
            general << std::setprecision(precision) << std::setw(9) << v;
            EXPECT_EQ(streamFormatDouble(v, FloatNotation::Default, precision, 9), general.str());
            std::ostringstream fixed;
            fixed.imbue(std::locale::classic());
            fixed << std::fixed << std::setprecision(precision) << v;
            EXPECT_EQ(streamFormatDouble(v, FloatNotation::Fixed, precision), fixed.str());
        }
    }
    // Width and fill are optional, and the width is only a minimum, so 123 at width 2 is printed
    // whole.
    EXPECT_EQ(streamFormatUnsigned(4294967294u), "4294967294");
    EXPECT_EQ(streamFormatUnsigned(5, 2, '0'), "05");
    EXPECT_EQ(streamFormatUnsigned(123, 2, '0'), "123");
}

TEST(SectionCommon, StreamNumbersFollowTheGlobalLocale) {
    fixtures::GlobalLocaleGuard guard;
    if (!guard.use(fixtures::kDecimalCommaLocale))
        FERRULE_SKIP_MISSING(fixtures::kDecimalCommaLocale << " is not installed (scripts/install-deps adds it)");
    EXPECT_EQ(streamFormatUnsigned(4294967294u), "4.294.967.294");
    EXPECT_EQ(streamFormatUnsigned(5, 2, '0'), "05");
    EXPECT_EQ(streamFormatDouble(45.2, FloatNotation::Default), "45,2");
    EXPECT_EQ(formatFixedPoint(2.5f, 8, 3), "   2,500");
    EXPECT_EQ(formatVec3(1.5f, 0.0f, 2.0f), "1,5 / 0 / 2");
    guard.use("C");
    EXPECT_EQ(streamFormatDouble(45.2, FloatNotation::Default), "45.2");
}

// The byte-wise text rule: set when some byte is neither 0x00 nor 0xFF; the text ends at
// the first zero byte.
TEST(SectionCommon, FixedTextsMatchTheByteWiseRule) {
    // These lambdas restate the rule without using the helpers: bytes are set when some byte is
    // neither 0x00 nor 0xFF, and the text runs to the first zero byte, keeping any 0xFF.
    const auto setByBytes = [](const std::vector<uint8_t>& b) {
        return std::any_of(b.begin(), b.end(), [](uint8_t v) { return v != 0x00 && v != 0xFF; });
    };
    const auto textByBytes = [&](const std::vector<uint8_t>& b) {
        if (!setByBytes(b))
            return std::string("--");
        return std::string(b.begin(), std::find(b.begin(), b.end(), uint8_t{0}));
    };
    // Bytes next to 0x00 and 0xFF in value and in single bits.
    const uint8_t alphabet[] = {0x00, 0xFF, 0x01, 0xFE, 0x7F, 0x80, 0x41, 0xEF, 0x10};
    std::vector<std::vector<uint8_t>> samples;
    // Widths lie on and beside multiples of 8 up to 64, so every byte position is probed,
    // including the tail past whole groups of eight.
    for (size_t width : {0, 1, 3, 7, 8, 9, 15, 16, 17, 24, 32, 64}) {
        // All 0x00 / 0xFF backgrounds with one other byte at each position.
        for (uint8_t background : {uint8_t{0x00}, uint8_t{0xFF}}) {
            // Each plain background is also a sample on its own, so all-zero and all-0xFF vectors
            // are checked, and the empty vector at width 0 is checked twice.
            samples.emplace_back(width, background);
            for (size_t at = 0; at < width; ++at)
                for (uint8_t other : alphabet) {
                    std::vector<uint8_t> b(width, background);
                    b[at] = other;
                    samples.push_back(b);
                }
        }
    }
    // A fixed seed keeps the random samples the same on every run. Lengths run from 0 to 69. Half
    // of the samples use only the first two alphabet entries, 0x00 and 0xFF, so the unset case
    // stays common.
    std::mt19937 random(1607);
    for (int i = 0; i < 4000; ++i) {
        std::vector<uint8_t> b(random() % 70);
        const bool plain = random() % 2 == 0;  // only 0x00 and 0xFF, or any of the alphabet
        for (uint8_t& v : b)
            v = alphabet[random() % (plain ? 2 : std::size(alphabet))];
        samples.push_back(b);
    }
    for (const std::vector<uint8_t>& b : samples) {
        // ASSERT stops at the first mismatch and prints the offending bytes.
        ASSERT_EQ(isSetText(b.data(), b.size()), setByBytes(b)) << ::testing::PrintToString(b);
        ASSERT_EQ(formatFixedText(b.data(), b.size()), textByBytes(b)) << ::testing::PrintToString(b);
    }
}

// printfDouble writes fixed conversions without printf; every text must be printf's own.
TEST(SectionCommon, PrintfDoubleMatchesPrintf) {
    // The formats mix plain precisions and widths, trailing text, a suffix longer than a hundred
    // bytes, and very large widths and precisions with flags and other conversions. Whichever way
    // printfDouble handles a format, its text must equal snprintf's. The 2048-byte expected buffer
    // holds even "%.1234f" of the largest double, about 1544 characters.
    const char* const formats[] = {
        "%f", "%.3f", "%3.3f", "%.0f", "%3.0f", "%8.5f", "%2.8f ", "%.3f ms", "%.3f degrees", "%2.1f",
        "%.1f", "%.f", "%12f", "%.17f", "%40.2f", "%120.3f",
        "%.3f and a suffix long enough to run past the end of a buffer of a hundred or so bytes, and on",
        // Formats printf itself writes: flags, other conversions, text in front, long numbers.
        "%08.3f", "%-8.3f", "%+f", "% f", "%#.0f", "%e", "%g", "x%f", "%.3f%%", "%1234f", "%.1234f"};
    // These include both signed zeros, ties, a subnormal, the largest double, both infinities and
    // NaNs of both signs. The all-ones float and the 0x7F800001 float, both NaN patterns, are
    // widened to double, along with the float maximum and the smallest float subnormal.
    std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 0.0005, 0.0015, 1e-320,
                                  1e22, 123456789.125, 4294967.295, 1.7976931348623157e308,
                                  HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan(""),
                                  static_cast<double>(floatFromBits(0xFFFFFFFF)),
                                  static_cast<double>(floatFromBits(0x7F800001)),
                                  static_cast<double>(std::numeric_limits<float>::max()),
                                  static_cast<double>(std::numeric_limits<float>::denorm_min())};
    // Exact halves at each precision (odd multiples of 2^-q), where rounding goes to even.
    for (int q = 1; q <= 12; ++q)
        for (int m = 0; m < 8; ++m) {
            // (2m+1)·2^-q has an exact decimal form with q digits, so it is an exact tie one digit
            // earlier: q=3, m=2 gives 0.625, a tie at two decimals. Adding 1e6 keeps the fraction
            // exact while giving the number a large integer part.
            values.push_back(std::ldexp(2 * m + 1, -q));
            values.push_back(-std::ldexp(2 * m + 1, -q));
            values.push_back(std::ldexp(2 * m + 1, -q) + 1e6);
        }
    // Floats with the most significant bits, and doubles just below 2^63 once scaled.
    values.push_back(static_cast<double>(16777215.0f));
    values.push_back(static_cast<double>(-0.999999940395f));
    values.push_back(9223372036.854775);
    values.push_back(0x1p53 - 1);
    values.push_back(0x1p63 - 1024);
    // Each 64-bit draw yields four values: its low word read as a float, the full bits as a double
    // (so random NaNs, infinities and subnormals appear), the low word divided by 1000 to give
    // three-decimal fractions, and a float below 100 with up to three decimals.
    std::mt19937_64 random(20240307);
    for (int i = 0; i < 3000; ++i) {
        const uint64_t bits = random();
        values.push_back(static_cast<double>(floatFromBits(static_cast<uint32_t>(bits))));
        values.push_back(std::bit_cast<double>(bits));
        values.push_back(static_cast<uint32_t>(bits) / 1000.0);
        values.push_back(static_cast<double>(static_cast<float>(static_cast<uint32_t>(bits) % 100000) / 1000.0f));
    }
    for (const char* format : formats) {
        for (double v : values) {
            char expected[2048];
            std::snprintf(expected, sizeof expected, format, v);
            // A failure prints the format and the value in hex-float form, so the exact double can
            // be reproduced.
            ASSERT_EQ(printfDouble(format, v), expected) << format << " of " << std::hexfloat << v;
        }
    }
}

// printfDouble and formatFloat take the decimal comma from the numeric locale, giving "1,500 ms",
// and return to a point once "C" is set again. The test is skipped when the locale cannot be set.
TEST(SectionCommon, PrintfDoubleFollowsTheNumericLocale) {
    fixtures::GlobalLocaleGuard guard;
    if (!guard.use(fixtures::kDecimalCommaLocale))
        FERRULE_SKIP_MISSING(fixtures::kDecimalCommaLocale << " is not installed (scripts/install-deps adds it)");
    EXPECT_EQ(printfDouble("%.3f ms", 1.5), "1,500 ms");
    EXPECT_EQ(formatFloat(0.25f), "0,250000");
    guard.use("C");
    EXPECT_EQ(printfDouble("%.3f ms", 1.5), "1.500 ms");
}

TEST(SectionCommon, HeaderBasics) {
    std::vector<MetaDataEntry> entries;
    // On the header built from 0xFF, all four entries print "--" and carry no attributes or
    // override. Only Header Size has a unit.
    addHeaderBasicsEntries(fixtures::HeaderBuilder(0xFF).header(), entries, false);
    ASSERT_EQ(entries.size(), 4u);
    const char* names[] = {"Magic Number", "Byte Order", "Header Size", "Version Number"};
    const char* units[] = {"", "", "bytes", ""};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].name, names[i]);
        EXPECT_EQ(entries[i].value, "--");
        EXPECT_EQ(entries[i].unit, units[i]);
        EXPECT_TRUE(entries[i].attributes.empty());
        EXPECT_TRUE(entries[i].override.empty());
    }

    // The entries vector is pre-filled to show that new entries are appended after existing ones,
    // which stay untouched.
    entries.assign(1, MetaDataEntry("Kept", "1", "", "", {}));
    // With the last argument true, each entry gets one "Hex" attribute holding its raw bytes in
    // the hex-formatter layout.
    addHeaderBasicsEntries(fixtures::HeaderBuilder(0xFF).prefix(3).header(), entries, true);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0], MetaDataEntry("Kept", "1", "", "", {}));
    const char* values[] = {"KELM", "little endian", "4096", "3"};
    const char* hex[] = {"4B.45.4C.4D", "12.34.56.78", "00.10.00.00", "03.00.00.00"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i + 1].value, values[i]);
        EXPECT_EQ(entries[i + 1].attributes, (MetaDataAttributes{{"Hex", hex[i]}}));
    }

    entries.clear();
    // Offset 0 holds the magic word and offset 4 holds the byte order, so 0 reads "unknown" and
    // 0x12345678 reads "big endian".
    addHeaderBasicsEntries(fixtures::HeaderBuilder(0xFF).u32(0, 0).u32(4, 0x12345678).header(),
                           entries, false);
    EXPECT_EQ(entries[0].value, "unknown");
    EXPECT_EQ(entries[1].value, "big endian");
}

TEST(SectionCommon, EntryOmissions) {
    const std::set<std::string, std::less<>> names = {"Ext LTC", "Ext LTC Drop Frame", "Ext LTC Time Base",
                                                      "Ext LTC Frame Count", "Ext LTC User Info",
                                                      "Rec Run TC Drop Frame", "Kept", "", "TC", "abc", "Iris"};
    // Names in the kept set, here "Kept", are never omitted, even when listed or when everything
    // is omitted.
    const EntryOmissions listed(false, names, {"Kept"});
    const EntryOmissions everything(true, {}, {"Kept"});
    struct Case {
        const EntryOmissions* omissions;
        std::string_view name;
        bool omitted;
    };
    // A listed name is omitted only on an exact match. Near misses that differ in the last
    // character (TD, abd, Irid) or in length (Ext LTC Drop, Ext LTC Frame Coun) are not, and
    // neither is an unlisted one-letter name. The empty name is listed, so it is omitted. A null
    // scope omits nothing.
    const Case cases[] = {
        {&listed, "Ext LTC", true},       {&listed, "Ext LTC Drop Frame", true},
        {&listed, "Ext LTC Drop", false}, {&listed, "Kept", false},
        {&listed, "", true},              {&listed, "Rec Run TC", false},
        {&everything, "anything", true},  {&everything, "Kept", false},
        {&listed, "TC", true},            {&listed, "TD", false},
        {&listed, "abc", true},           {&listed, "abd", false},
        {&listed, "Iris", true},          {&listed, "Irid", false},
        {&listed, "x", false},            {&listed, "Ext LTC Frame Coun", false},
        {nullptr, "Ext LTC", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        // The scope is installed for one case only and ends with that loop iteration.
        const EntryOmissionScope scope(c.omissions);
        EXPECT_EQ(entryOmitted(c.name), c.omitted);
    }
    // A default EntryOmissions is empty; one with listed names, or with omit-everything set, is
    // not.
    EXPECT_TRUE(EntryOmissions().empty());
    EXPECT_FALSE(listed.empty());
    EXPECT_FALSE(everything.empty());

    // A timecode's five entries are left out together or built together; without a scope
    // nothing is left out.
    const HeaderTimecode record{0x10000000, 25, 7, 0xFFFFFFFFu};
    // The lambda builds the timecode entries under the given scope and returns them.
    auto built = [&](std::string_view name, const EntryOmissions* omissions, bool debug) {
        const EntryOmissionScope scope(omissions);
        std::vector<MetaDataEntry> entries;
        addTimecodeEntries(name, record, entries, debug);
        return entries;
    };
    for (bool debug : {false, true}) {
        EXPECT_TRUE(built("Ext LTC", &listed, debug).empty());
        EXPECT_EQ(built("Ext LTC", nullptr, debug).size(), 5u);
        // Only one member of the Rec Run TC group, its Drop Frame entry, is listed, and the built
        // entries come out the same as with no scope at all.
        EXPECT_EQ(built("Rec Run TC", &listed, debug), built("Rec Run TC", nullptr, debug));
    }
}

// omittedEntries returns a mask with bit i set when prefix + kSuffixes[i] is omitted. "Ext LTC"
// and "Ext LTC Time Base" give bits 0 and 2, 0b0101. Under everything, "Kept" keeps bit 3 clear
// because "Kept Frame Count" is kept, giving 0b0111. The empty prefix gives 0 because no bare
// suffix is listed, and entriesOmitted is true only for the full 0b1111.
TEST(SectionCommon, EntryOmissionsOfAGroupFollowThePrefixText) {
    static constexpr std::string_view kSuffixes[] = {"", " Drop Frame", " Time Base", " Frame Count"};
    const std::set<std::string, std::less<>> names = {"Ext LTC", "Ext LTC Time Base", "Rec Run TC Drop Frame",
                                                      "Rec Run TC Frame Count", "Kept Frame Count"};
    const EntryOmissions listed(false, names, {"Kept Frame Count"});
    const EntryOmissions everything(true, {}, {"Kept Frame Count"});
    struct Case {
        const EntryOmissions* omissions;
        std::string_view prefix;
        uint32_t omitted;
    };
    const Case cases[] = {
        {&listed, "Ext LTC", 0b0101},     {&listed, "Rec Run TC", 0b1010}, {&listed, "Ext LTC", 0b0101},
        {&listed, "Kept", 0},             {&listed, "", 0},                {&everything, "Kept", 0b0111},
        {&everything, "Ext LTC", 0b1111}, {nullptr, "Ext LTC", 0},
    };
    // The prefix is read from one buffer whose text changes between calls: the answers must
    // follow the text, not the buffer, also when taken again from what was worked out before.
    for (int round = 0; round < 2; ++round) {
        // The Ext LTC case appears twice and all cases run for two rounds, so each answer is asked
        // for again after other prefixes have been worked out.
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.prefix) + " round " + std::to_string(round));
            std::string prefix(c.prefix);
            prefix.reserve(32);
            const EntryOmissionScope scope(c.omissions);
            EXPECT_EQ(omittedEntries(prefix, kSuffixes), c.omitted);
            EXPECT_EQ(entriesOmitted(prefix, kSuffixes), c.omitted == 0b1111);
        }
    }
}

// omittedRows returns one byte per row, 1 when that row's name is omitted. The two tables hold the
// same names in different orders, and shortened spans of one table must be answered from their own
// rows.
TEST(SectionCommon, EntryOmissionsOfRowTablesFollowEachTable) {
    static constexpr FieldRow kFirst[] = {u32Row("Lens Serial", 0), u32Row("Focus Distance", 4),
                                          u32Row("Kept Iris", 8)};
    static constexpr FieldRow kSecond[] = {u32Row("Focus Distance", 0), u32Row("Lens Serial", 4),
                                           u32Row("Zoom", 8)};
    const EntryOmissions listed(false, {"Lens Serial", "Zoom", "Kept Iris"}, {"Kept Iris"});
    const EntryOmissions everything(true, {}, {"Kept Iris"});
    struct Case {
        const EntryOmissions* omissions;
        std::span<const FieldRow> rows;
        std::vector<unsigned char> omitted;
    };
    const Case cases[] = {
        {&listed, kFirst, {1, 0, 0}},
        {&listed, kSecond, {0, 1, 1}},
        {&listed, std::span(kFirst).first(2), {1, 0}},      // same address, fewer rows
        {&listed, std::span(kSecond).subspan(1), {1, 1}},   // starts inside another table
        {&everything, kSecond, {1, 1, 1}},
        {&everything, kFirst, {1, 1, 0}},
    };
    // Asked in changing orders, each table must get its own answer every time.
    for (int round = 0; round < 3; ++round) {
        for (std::size_t n = 0; n < std::size(cases); ++n) {
            // Round 0 walks the cases in order and round 1 walks them in reverse. Round 2 steps by
            // three modulo six, which visits 0, 3, 0, 3, 0, 3.
            const Case& c = cases[round == 1 ? std::size(cases) - 1 - n : (n * (round + 1)) % std::size(cases)];
            SCOPED_TRACE(std::string(c.rows[0].name) + " round " + std::to_string(round));
            // Every case carries a non-null omissions object, so the call is made directly on it.
            const unsigned char* omitted = c.omissions->omittedRows(c.rows.data(), c.rows.size());
            ASSERT_NE(omitted, nullptr);
            EXPECT_EQ(std::vector<unsigned char>(omitted, omitted + c.rows.size()), c.omitted);
        }
    }
    // A table of zero rows gets a null pointer rather than an empty answer.
    EXPECT_EQ(listed.omittedRows(kFirst, 0), nullptr);
}

TEST(SectionCommon, EntryNamePoolLendsNamesWithoutChangingEntries) {
    // Spare names go, from the back, to names too long for a string's own buffer.
    std::vector<std::string> pool = {std::string(40, 'x'), std::string(20, 'y')};
    // The buffer addresses are saved so the test can later show that the entries took over these
    // exact buffers.
    const char* const wide = pool[0].data();
    const char* const narrow = pool[1].data();
    std::vector<MetaDataEntry> entries;
    {
        const EntryNamePoolScope scope(&pool);
        // Under the scope, "Short" and "TC Hour" take no spare name. The 19-character joined name
        // takes the back spare of 20 'y's, the 20-character serial-number name takes the
        // 40-character one, and the 47-character name finds the pool already empty.
        appendEntry(entries, "Short", "9");
        appendJoinedEntry(entries, "Frame Line 1A ", "Width", "5", "px");
        appendEntry(entries, "Camera Serial Number", "7", "px");
        appendEntry(entries, "A much longer entry name than any spare one was", "8");
        appendJoinedEntry(entries, "TC ", "Hour", "1");
    }
    // Lent names are removed from the pool, so after two loans nothing is left.
    EXPECT_TRUE(pool.empty());
    EXPECT_EQ(entries[1].name.data(), narrow);
    EXPECT_EQ(entries[2].name.data(), wide);
    // Outside any pool scope, entries are built as usual, and their contents match those built
    // inside the scope.
    appendEntry(entries, "Camera Serial Number", "10");  // no pool in force
    appendJoinedEntry(entries, "Frame Line 1A ", "Height", "6", "px");
    const MetaDataEntry expected[] = {
        {"Short", "9", "", "", {}},
        {"Frame Line 1A Width", "5", "", "px", {}},
        {"Camera Serial Number", "7", "", "px", {}},
        {"A much longer entry name than any spare one was", "8", "", "", {}},
        {"TC Hour", "1", "", "", {}},
        {"Camera Serial Number", "10", "", "", {}},
        {"Frame Line 1A Height", "6", "", "px", {}},
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i], expected[i]) << i;
}

}  // namespace
