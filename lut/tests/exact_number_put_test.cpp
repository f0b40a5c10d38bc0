/*
 * Checks useExactNumberPut against the standard num_put facet. For each of several stream
 * settings, every test value written with the exact facet must match what the standard facet
 * writes for the same setting. It also checks that a locale with its own decimal point is not
 * treated as plain and keeps the standard output with that locale's comma.
 */
#include "lut/exact_number_put.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace exact_number_put_test {

// One stream setting as a library would set it before writing values.
struct StreamSetting {
    const char* name;
    std::ios_base::fmtflags floatField;
    std::streamsize precision;
    std::ios_base::fmtflags extra;
    std::streamsize width;
};

// Writes the double, its float conversion and the double again, so both types are checked. Because
// std::setw affects only the next output, only the first value is padded while the flags and
// precision apply to all three.
std::string written(const StreamSetting& setting, double v, bool exact) {
    std::ostringstream out;
    if (exact) useExactNumberPut(out);
    out.setf(setting.floatField, std::ios_base::floatfield);
    out.setf(setting.extra);
    out.precision(setting.precision);
    out << std::setw(static_cast<int>(setting.width)) << v << ' ' << static_cast<float>(v) << ' ' << v;
    return out.str();
}

// Covers signed zeros, six-decimal halfway cases such as 0.0000005 and 9.5, subnormals, the
// extremes, infinities and NaN.
std::vector<double> awkwardValues() {
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 0.0000005, 0.0000015, 0.0000025, 1e-7, 0.1, 0.3,
                                  2.0 / 3.0, 0.9999995, 0.99999949999, 9.5, 99999.5, 123456.789, 1e11, 999999999999.0,
                                  1e12, 1e300, -1e-300, DBL_MIN, DBL_TRUE_MIN, DBL_MAX, 1.0 / 1024, 1.0 + DBL_EPSILON,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    // Every float of a LUT's working range on a coarse step, with its halfway neighbours.
    for (int i = -3000; i <= 3000; ++i) {
        // i / 1777 spans about -1.69 to 1.69. The midpoint of two neighbouring floats is exact as
        // a double, which gives values lying halfway between two floats.
        const float f = static_cast<float>(i) / 1777.0f;
        values.push_back(f);
        values.push_back((static_cast<double>(f) + std::nextafter(f, 2.0f)) / 2);
    }
    return values;
}

TEST(ExactNumberPut, WritesWhatTheStandardFacetWrites) {
    // "hex float" sets fixed and scientific together, which selects hexadecimal float output.
    const StreamSetting settings[] = {
        {"default", std::ios_base::fmtflags{}, 6, {}, 0},
        {"general 0", std::ios_base::fmtflags{}, 0, {}, 0},
        {"general 17", std::ios_base::fmtflags{}, 17, {}, 0},
        {"fixed 6", std::ios_base::fixed, 6, {}, 0},
        {"fixed 0", std::ios_base::fixed, 0, {}, 0},
        {"fixed 10", std::ios_base::fixed, 10, {}, 0},
        {"scientific 6", std::ios_base::scientific, 6, {}, 0},
        {"scientific 12", std::ios_base::scientific, 12, {}, 0},
        {"hex float", std::ios_base::fixed | std::ios_base::scientific, 6, {}, 0},
        {"showpos", std::ios_base::fixed, 6, std::ios_base::showpos, 0},
        {"showpoint", std::ios_base::fmtflags{}, 6, std::ios_base::showpoint, 0},
        {"uppercase", std::ios_base::scientific, 6, std::ios_base::uppercase, 0},
        {"width", std::ios_base::fixed, 6, {}, 14},
        {"huge precision", std::ios_base::fixed, 80, {}, 0},
    };
    const std::vector<double> values = awkwardValues();
    for (const StreamSetting& setting : settings) {
        SCOPED_TRACE(setting.name);
        for (const double v : values) {
            // ASSERT stops at the first mismatch, and the value is shown in hexfloat so it can be
            // reproduced exactly.
            ASSERT_EQ(written(setting, v, true), written(setting, v, false)) << std::hexfloat << v;
        }
    }
}

TEST(ExactNumberPut, LeavesALocaleWithItsOwnNumbersToTheStandardFacet) {
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The locale takes ownership of the new facet and deletes it with the locale.
    const std::locale comma(std::locale::classic(), new CommaPoint);
    EXPECT_FALSE(plainNumberLocale(comma));
    EXPECT_TRUE(plainNumberLocale(std::locale::classic()));

    std::ostringstream out;
    out.imbue(comma);
    useExactNumberPut(out);
    // The result must be the standard facet's output with the locale's comma as the decimal point.
    out << std::fixed << std::setprecision(3) << 1.25;
    EXPECT_EQ(out.str(), "1,250");
}

}  // namespace exact_number_put_test

}  // namespace
