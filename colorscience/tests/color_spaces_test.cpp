/*
 * Tests the display colour space table and DisplayColorSpace against published constants: the
 * luminance rows of the RGB to XYZ matrices, the YCbCr matrix, the CAT02 matrix, conversions
 * between spaces, name lookups and transfer functions. Each test builds its own ColorSpaces table
 * and reads entries by index, and some also build spaces directly from chromaticities, an EOTF
 * type or table, a gamma and a name. Conversion tests check white preservation and how names
 * decide identity. Bad constructor arguments must raise a CicSignal with a given code and message.
 */
#include "colorscience/color_spaces.h"

#include "colorscience/cic_signal.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace CameraImageCore {
namespace {

// Compares one row of a matrix with three expected values, labelling each column on failure.
void expectRow(const Matrix3& m, int row, const std::array<double, 3>& expected, double tolerance,
               const std::string& what) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.at(row, j), expected[j], tolerance) << what << " column " << j;
}

TEST(ColorSpacesTest, LuminanceRowsMatchPublishedValues) {
    ColorSpaces table;
    struct Row {
        int index;
        std::array<double, 3> y;
        double tolerance;
        const char* what;
    };
    // Spaces 1 and 5 share the BT.2020 primaries, so their rows match; those published values have
    // four decimals, hence the looser tolerance.
    const Row rows[] = {
        {0, {0.212639, 0.715169, 0.072192}, 5e-7, "BT.709"},
        {1, {0.2627, 0.6780, 0.0593}, 5e-5, "BT.2020"},
        {5, {0.2627, 0.6780, 0.0593}, 5e-5, "BT.2100 PQ"},
        {3, {0.228975, 0.691739, 0.079287}, 5e-7, "P3-D65"},
        {2, {0.209492, 0.721595, 0.068913}, 5e-7, "DCI-P3"},
    };
    for (const Row& row : rows) {
        Matrix3 m, luma;
        table.get(row.index)->rgbToXyz(m);
        expectRow(m, 1, row.y, row.tolerance, row.what);
        // The Y row must sum to 1, because white (1, 1, 1) has unit luminance.
        EXPECT_NEAR(m.at(1, 0) + m.at(1, 1) + m.at(1, 2), 1.0, 1e-15) << row.what;
        table.get(row.index)->lumaMatrix(luma);
        // Every row of the luma matrix must equal the Y row exactly (tolerance 0), so luma is
        // copied into all three channels.
        for (int i = 0; i < 3; ++i) expectRow(luma, i, {m.at(1, 0), m.at(1, 1), m.at(1, 2)}, 0, row.what);
    }
}

TEST(ColorSpacesTest, YCbCrMatrixOfTheDefaultSpace) {
    ColorSpaces table;
    double out[9];
    // With 4 the coefficients come out as the four-decimal values in the table: Cb red is -0.2126
    // / (2·(1 − 0.0722)) = -0.11457, shown as -0.1146.
    table.get(0)->ycbcrMatrix(out, 4);
    const double expected[9] = {0.2126, 0.7152, 0.0722, -0.1146, -0.3854, 0.5, 0.5, -0.4542, -0.0458};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[i], expected[i], 1e-15) << i;
    EXPECT_EQ(out[0] + out[1] + out[2], 1.0);
    // With 0 the exact Y row is used, so the red weight is 0.212639, not 0.2126.
    table.get(0)->ycbcrMatrix(out, 0);
    EXPECT_NEAR(out[0], 0.212639, 5e-7);
    EXPECT_NE(out[0], 0.2126);
    EXPECT_NEAR(out[3], -0.212639 / (2 * (1 - 0.072192)), 1e-6);
}

TEST(ColorSpacesTest, AdaptationMatrixIsCat02) {
    const double cat02[9] = {0.7328, 0.4296, -0.1624, -0.7036, 1.6975, 0.0061, 0.0030, 0.0136, 0.9834};
    // Compared with EXPECT_EQ, so the constants must match bit for bit.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(cat02Matrix[i], cat02[i]);
}

TEST(ColorSpacesTest, EveryConversionMapsWhiteToWhite) {
    ColorSpaces table;
    for (int from = 0; from < ColorSpaces::kCount; ++from)
        for (int to = 0; to < ColorSpaces::kCount; ++to) {
            Matrix3 m;
            table.get(from)->conversionMatrix(*table.get(to), m);
            double r, g, b;
            // White maps to white for every pair, including pairs with different white points,
            // which only adaptation achieves.
            applyMatrix(m, 1, 1, 1, r, g, b);
            EXPECT_NEAR(r, 1, 1e-12) << from << "->" << to;
            EXPECT_NEAR(g, 1, 1e-12) << from << "->" << to;
            EXPECT_NEAR(b, 1, 1e-12) << from << "->" << to;
        }
}

TEST(ColorSpacesTest, ConversionsCompareByName) {
    ColorSpaces table;
    Matrix3 m;
    // Same primaries, different names: the identity only up to rounding.
    table.get(1)->conversionMatrix(*table.get(5), m);
    // i % 4 == 0 selects the diagonal entries 0, 4 and 8 of the row-major 3×3 matrix.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], i % 4 == 0 ? 1 : 0, 1e-12);
    // Same name, different primaries: exactly the identity.
    DisplayColorSpace other({0.3, 0.3}, {0.7, 0.3}, {0.2, 0.7}, {0.1, 0.1}, 2, 0,
                            "com.apple.proapps.colorspace.rec1886", nullptr);
    other.conversionMatrix(*table.get(0), m);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], i % 4 == 0 ? 1 : 0);
    DisplayColorSpace unnamed({0.3, 0.3}, {0.7, 0.3}, {0.2, 0.7}, {0.1, 0.1}, 2, 0, nullptr, nullptr);
    unnamed.conversionMatrix(*table.get(2), m);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], i % 4 == 0 ? 1 : 0);
    // A space built with a null name is expected to compare equal to space 3, and space 0 to
    // differ from it.
    EXPECT_TRUE(unnamed.equals(*table.get(3)));
    EXPECT_FALSE(unnamed.differs(*table.get(3)));
    EXPECT_TRUE(table.get(0)->differs(*table.get(3)));
    // D65 to D65 is B·A; D65 to the DCI white adapts, so red no longer maps to pure red
    // of the target but white stays white (above).
    Matrix3 a, toXyz, inv, plain;
    bool ok;
    // Spaces 0 and 3 share the D65 white, so their conversion must equal inverse(toXyz of 3) ×
    // toXyz of 0 bit for bit, with no adaptation step.
    table.get(0)->rgbToXyz(a);
    table.get(3)->rgbToXyz(toXyz);
    invertMatrix(toXyz, inv, ok);
    multiplyMatrix(inv, a, plain);
    table.get(0)->conversionMatrix(*table.get(3), m);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], plain[i]);
    table.get(0)->conversionMatrix(*table.get(2), m);
    double r, g, b;
    applyMatrix(m, 1, 1, 1, r, g, b);
    double pr, pg, pb;
    // The same unadapted product towards DCI-P3 (space 2), applied to white, moves red by more
    // than 0.01.
    table.get(2)->rgbToXyz(toXyz);
    invertMatrix(toXyz, inv, ok);
    multiplyMatrix(inv, a, plain);
    applyMatrix(plain, 1, 1, 1, pr, pg, pb);
    EXPECT_GT(std::fabs(pr - 1), 0.01);  // without adaptation white would drift
}

TEST(ColorSpacesTest, NamesAndLookups) {
    ColorSpaces table;
    // Indices outside the table, here 8 and -1, return nullptr rather than signalling.
    EXPECT_EQ(table.get(8), nullptr);
    EXPECT_EQ(table.get(-1), nullptr);
    EXPECT_EQ(table.findByName("com.apple.proapps.colorspace.dci.p3.gamma26"), table.get(2));
    EXPECT_EQ(table.findByName("com.apple.proapps.colorspace.dci.d60.gamma26"), table.get(4));
    EXPECT_EQ(table.findByName("com.apple.proapps.colorspace.rec2100.d65.hlg"), table.get(6));
    // findByName needs the whole name: a string that only starts with a stored name finds nothing.
    EXPECT_EQ(table.findByName("com.apple.proapps.colorspace.rec1886x"), nullptr);
    // nameMatchesAt accepts a longer string that begins with the stored name; nameEquals needs the
    // stored name from the given offset on to equal the argument, so an offset past the common
    // prefix matches the bare suffix.
    EXPECT_TRUE(table.get(0)->nameMatchesAt("com.apple.proapps.colorspace.rec1886.extra", 0));
    EXPECT_FALSE(table.get(0)->nameEquals("com.apple.proapps.colorspace.rec1886.extra", 0));
    EXPECT_TRUE(table.get(0)->nameEquals("rec1886", std::strlen("com.apple.proapps.colorspace.")));
    EXPECT_TRUE(table.get(2)->nameMatchesAt("com.apple.proapps.colorspace.dci.p3.gamma26 tail", 0));
    EXPECT_EQ(table.get(0)->nameLength(), std::strlen("com.apple.proapps.colorspace.rec1886"));
    EXPECT_TRUE(table.get(5)->isHdr());
    EXPECT_TRUE(table.get(6)->isHdr());
    EXPECT_FALSE(table.get(1)->isHdr());
    // The area of the xy primary triangle: 0.5·|0.64(0.6 − 0.06) + 0.3(0.06 − 0.33) + 0.15(0.33 −
    // 0.6)| = 0.5·0.2241 = 0.11205.
    EXPECT_NEAR(table.get(0)->gamutArea(), 0.11205, 1e-12);
    double xy, zy;
    // White is returned as X/Y and Z/Y; for D65 x = 0.3127, y = 0.329 gives 0.3127/0.329 and
    // 0.3583/0.329.
    table.get(0)->whiteXyz(xy, zy);
    EXPECT_NEAR(xy, 0.3127 / 0.329, 1e-15);
    EXPECT_NEAR(zy, (1 - 0.3127 - 0.329) / 0.329, 1e-15);
}

TEST(ColorSpacesTest, TransferFunctions) {
    ColorSpaces table;
    DisplayColorSpace* rec1886 = table.get(0);
    // 2.4000000953674316 is 2.4 rounded to single precision, so the gamma is stored as a float.
    EXPECT_EQ(rec1886->gamma(), 2.4000000953674316);
    // With the flag false the tabled gamma 2.4 curve is returned; with true a PowerFunc of the
    // same gamma, and the inverse wraps whichever forward function the flag picks.
    EXPECT_EQ(rec1886->transferFunction(false), &pfwlGamma24);
    auto* power = dynamic_cast<PowerFunc*>(rec1886->transferFunction(true));
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->gamma(), 2.4000000953674316);
    auto* inversePower = dynamic_cast<InverseLutFunc*>(rec1886->inverseTransferFunction(0, true));
    ASSERT_NE(inversePower, nullptr);
    EXPECT_EQ(inversePower->function(), power);
    auto* inverse = dynamic_cast<InverseLutFunc*>(rec1886->inverseTransferFunction(2, false));
    EXPECT_EQ(inverse->function(), &pfwlGamma24);
    EXPECT_EQ(table.get(2)->transferFunction(false), &pfwlGamma26);
    EXPECT_EQ(table.get(5)->transferFunction(false), &pfwlHdr);
    EXPECT_EQ(table.get(6)->transferFunction(true), &pfwlHdr);
    // Space 7 uses the identity curve in both directions.
    EXPECT_EQ(table.get(7)->transferFunction(false), &identityLutFunc);
    EXPECT_EQ(table.get(7)->inverseTransferFunction(0, true)->eval(0.3), 0.3);
    // Any other gamma uses the power function both ways.
    DisplayColorSpace g22({0.3127, 0.329}, {0.64, 0.33}, {0.3, 0.6}, {0.15, 0.06}, 1, 2.2, "g22", nullptr);
    EXPECT_NEAR(g22.transferFunction(false)->eval(0.5), std::pow(0.5, 2.2), 1e-15);
    EXPECT_NEAR(g22.inverseTransferFunction(0, false)->eval(std::pow(0.5, 2.2)), 0.5, 1e-15);
    LutFuncInv table3;
    // The constructor taking a table reports EOTF type 3 and returns the table itself.
    DisplayColorSpace tabled({0.3127, 0.329}, {0.64, 0.33}, {0.3, 0.6}, {0.15, 0.06}, &table3, "t", nullptr);
    EXPECT_EQ(tabled.transferFunction(false), &table3);
    EXPECT_EQ(tabled.eotfType(), 3);
}

TEST(ColorSpacesTest, ConstructionFailures) {
    const Chromaticity r{0.64, 0.33}, g{0.3, 0.6}, b{0.15, 0.06};
    struct Row {
        std::function<void()> make;
        int code;
        const char* message;
    };
    // White x of 0 or y below 0 is rejected; type 3 belongs to the table constructor (code 18); 0
    // and 6 are unknown types; a null table is rejected too.
    const Row rows[] = {
        {[&] { DisplayColorSpace({0, 0.3}, r, g, b, 1, 2.2, "x", nullptr); }, 3, "Illegal white chromaticity"},
        {[&] { DisplayColorSpace({0.3, -1}, r, g, b, 2, 0, "x", nullptr); }, 3, "Illegal white chromaticity"},
        {[&] { DisplayColorSpace({0.3, 0.3}, r, g, b, 3, 0, "x", nullptr); }, 18,
         "Use other constructor for this EOTF type"},
        {[&] { DisplayColorSpace({0.3, 0.3}, r, g, b, 6, 0, "x", nullptr); }, 3, "Unknown EOTF type"},
        {[&] { DisplayColorSpace({0.3, 0.3}, r, g, b, 0, 0, "x", nullptr); }, 3, "Unknown EOTF type"},
        {[&] { DisplayColorSpace({0.3, 0.3}, r, g, b, static_cast<LutFuncInv*>(nullptr), "x", nullptr); }, 3,
         "Unhandled gamma lut"},
    };
    for (const Row& row : rows) {
        // Each row must throw; reaching ADD_FAILURE means the constructor accepted bad input.
        try {
            row.make();
            ADD_FAILURE() << row.message;
        } catch (const CicSignal& s) {
            EXPECT_EQ(s.code, row.code);
            EXPECT_STREQ(s.message, row.message);
        }
    }
}

}  // namespace
}  // namespace CameraImageCore
