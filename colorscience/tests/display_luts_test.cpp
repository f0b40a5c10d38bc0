/*
 * Exercises the display conversion LUTs. ColorConversionLut is built from a source and a
 * destination colour space; its identity shortcut, its false-colour mode (luma matrix plus a
 * banded RGB output function), its viewing gamma and saturation, band separation and LogQ-derived
 * thresholds are all checked. CalibratedDisplayLut takes a type 1 record (display matrix, gains,
 * gamma code) or a type 2 record (per-level matrices and sampled curves) and derives its matrix
 * and per-channel output functions from it. Illegal parameters are checked through expectSignal
 * with the signal code and message.
 */
#include "colorscience/display_luts.h"

#include "colorscience/cic_signal.h"
#include "colorscience/color_luts.h"
#include "colorscience/tests/core_checks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace CameraImageCore {
namespace {

// Compares all nine entries; a tolerance of 0 demands exact equality.
void expectMatrix(const Matrix3& a, const Matrix3& b, double tolerance) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << i;
}

TEST(DisplayLutTest, SpaceZeroToItselfIsTheIdentity) {
    ColorSpaces spaces;
    ColorConversionLut lut(spaces.get(0), spaces.get(0));
    // Equal source and destination give the identity: both function slots are the shared identity
    // objects, compared by address, and the matrix equals the default Matrix3, which serves as the
    // identity matrix.
    EXPECT_TRUE(lut.isIdentity());
    EXPECT_EQ(lut.getInputFunction(), &identityLutFunc);
    EXPECT_EQ(lut.getOutputFunction(), &identityLutFuncRgb);
    Matrix3 m;
    lut.getMatrix(m);
    expectMatrix(m, Matrix3(), 0);
}

TEST(DisplayLutTest, FalseColorGivesTheLumaMatrixAndBands) {
    ColorSpaces spaces;
    ColorConversionLut lut(spaces.get(0), spaces.get(0));
    // The call's result is false here, yet false colour takes effect, as the matrix and output
    // function below show.
    EXPECT_FALSE(lut.setFalseColor(true));
    Matrix3 luma, m;
    spaces.get(0)->lumaMatrix(luma);
    // While false colour is on, saturation is ignored: every setting yields exactly the luma
    // matrix of space 0.
    for (double s : {0.5, 1.0, 2.0}) {
        lut.setViewingSaturation(s);
        lut.getMatrix(m);
        expectMatrix(m, luma, 0);
    }
    LutFuncRgb* out = lut.getOutputFunction();
    EXPECT_NE(out, &identityLutFuncRgb);
    const FalseColorEntry* bands = lut.displayBands();
    EXPECT_EQ(bands[0].low, 0);
    EXPECT_EQ(bands[5].high, 1.001);
    // Bands are ordered, do not overlap and are at least kMinimumBandWidth wide; the 1e-15 slack
    // absorbs rounding in high − low.
    for (int i = 0; i < DisplayLut::kBands; ++i) {
        EXPECT_GE(bands[i].high - bands[i].low, DisplayLut::kMinimumBandWidth - 1e-15) << i;
        if (i > 0) {
            EXPECT_LE(bands[i - 1].high, bands[i].low) << i;
        }
    }
    // The middle of a band is painted in its colour.
    double r, g, b;
    const double mid = (bands[2].low + bands[2].high) / 2;
    // mid is in encoded units, so the input that lands in band 2 is found by inverting channel 1's
    // encoding of space 0.
    LutFunc* encode = spaces.get(0)->inverseTransferFunction(1, false);
    // The pre-function is the display encoding; find the input that lands mid-band.
    double lo = 0, hi = 1;
    // Bisection over [0,1]: after 60 halvings lo is the largest probed value whose encoding is
    // still below mid, closer than double spacing, assuming the encoding rises.
    for (int k = 0; k < 60; ++k) (encode->eval((lo + hi) / 2) < mid ? lo : hi) = (lo + hi) / 2;
    out->eval(lo, r, g, b);
    // Band 2 is painted pure green.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 1);
    EXPECT_EQ(b, 0);
    // Band bounds and colours are held as float constants, so the expectation is the float value
    // widened to double.
    EXPECT_EQ(lut.mode0Bands()[0].r, static_cast<double>(0.7f));
    EXPECT_EQ(lut.mode0Bands()[1].high, static_cast<double>(0.0039f));
}

TEST(DisplayLutTest, LogViewPassesTheModeZeroBands) {
    ColorSpaces spaces;
    LogqView view;
    // With a LogqView source the output function is evaluated on the log code itself, with no
    // display encoding in front of it.
    ColorConversionLut lut(&view, spaces.get(0));
    lut.setFalseColor(true);
    LutFuncRgb* out = lut.getOutputFunction();
    double r, g, b;
    out->eval(0.11, r, g, b);  // mode-0 band 2: [0.1034, 0.1287)
    EXPECT_EQ(g, 1);
    out->eval(0.5, r, g, b);
    // At 0.5 the red output equals the input value itself.
    EXPECT_EQ(r, 0.5);
}

TEST(DisplayLutTest, ViewingGamma) {
    ColorSpaces spaces;
    ColorConversionLut lut(spaces.get(0), spaces.get(1));
    // Gamma 0 and 1 both count as off: the channel functions are the destination space's own
    // encoding, the same object by address.
    for (double g : {0.0, 1.0}) {
        lut.setViewingGamma(g);
        EXPECT_FALSE(lut.viewingGammaOn()) << g;
        LutFuncTriple* f = lut.getChannelFunctions();
        EXPECT_EQ(f->getFunction(0), spaces.get(1)->inverseTransferFunction(0, false));
    }
    lut.setViewingGamma(2);
    EXPECT_TRUE(lut.viewingGammaOn());
    LutFuncTriple* f = lut.getChannelFunctions();
    LutFunc* encode = spaces.get(1)->inverseTransferFunction(0, false);
    for (int c = 0; c < 3; ++c) {
        // With gamma 2 the input is raised to 1/2 before encoding (0.25 → 0.5), and inputs are
        // clamped to [0,1] first: 1.5 encodes as 1 and −1 as 0.
        EXPECT_DOUBLE_EQ(f->getFunction(c)->eval(0.25), encode->eval(0.5));
        EXPECT_EQ(f->getFunction(c)->eval(1.5), encode->eval(1));
        EXPECT_EQ(f->getFunction(c)->eval(-1), encode->eval(0));
    }
}

TEST(DisplayLutTest, ParameterChecks) {
    ColorSpaces spaces;
    ColorConversionLut lut(spaces.get(0), spaces.get(0));
    // Saturation must be positive: zero and negatives raise code 3, while any small positive value
    // is stored as given.
    expectSignal([&] { lut.setViewingSaturation(0); }, 3, "Illegal viewing saturation");
    expectSignal([&] { lut.setViewingSaturation(-1); }, 3, "Illegal viewing saturation");
    lut.setViewingSaturation(0.0001);
    EXPECT_EQ(lut.viewingSaturation(), 0.0001);
    // −1, 3 and 100 are rejected with code 3 and leave the mode at 0; mode 2 is accepted and
    // returns true.
    for (int mode : {-1, 3, 100}) expectSignal([&] { lut.setFalseColorMode(mode); }, 3, "Illegal false color mode");
    EXPECT_EQ(lut.falseColorMode(), 0);
    EXPECT_TRUE(lut.setFalseColorMode(2));
}

TEST(DisplayLutTest, SeparateBands) {
    const double w = DisplayLut::kMinimumBandWidth;
    FalseColorEntry bands[6];
    const double bounds[6][2] = {{0.1, 0.3}, {0.2, 0.4}, {0.5, 0.5}, {0.6, 0.7}, {0.65, 0.9}, {0.95, 0.96}};
    for (int i = 0; i < 6; ++i) bands[i].set(bounds[i][0], bounds[i][1], 0, 0, 0);
    // Traced on these inputs: band 0's low is forced to 0 and its high cut back to band 1's low
    // 0.2; the empty band 2 is widened downward to width w ending at 0.5; band 3's high is cut to
    // band 4's low 0.65; the last band's high becomes 1.001 and its low 0.95 stays.
    DisplayLut::separateBands(bands, 6, w);
    EXPECT_EQ(bands[0].low, 0);  // band 0 always starts at 0
    EXPECT_EQ(bands[0].high, 0.2);
    EXPECT_EQ(bands[2].low, 0.5 - w);
    EXPECT_EQ(bands[2].high, 0.5);
    EXPECT_EQ(bands[3].high, 0.65);
    EXPECT_EQ(bands[5].high, 1.001);
    EXPECT_EQ(bands[5].low, 0.95);
}

TEST(DisplayLutTest, FalseColorThresholdsFromLogQ) {
    ColorSpaces spaces;
    ColorConversionLut lut(spaces.get(0), spaces.get(0));
    LogQ logQ(logQParametersNominal, 0);
    // Mode-0 band 2 starts d below the encoding offset and band 3 ends d above the code of twice
    // grey, with d the float constant 0.0104; mode 1 shares band 2's low, while other bounds stay
    // fixed.
    lut.updateFalseColorThresholds(logQ);
    const FalseColorEntry* m0 = lut.mode0Bands();
    const double d = static_cast<double>(0.0104f);
    EXPECT_EQ(m0[2].low, logQParametersNominal.encodingOffset - d);
    EXPECT_EQ(m0[3].high, logQ.codeOfTwiceGrey() + d);
    // Adjacent bands touch: band 1 begins where band 0 ends.
    EXPECT_EQ(m0[1].low, m0[0].high);
    EXPECT_EQ(m0[5].high, 1.001);
    EXPECT_EQ(lut.mode1Bands()[2].low, m0[2].low);
    EXPECT_EQ(lut.mode1Bands()[0].high, static_cast<double>(0.1067f));
    EXPECT_EQ(lut.mode2Bands()[2].low, static_cast<double>(0.1034f));
}

TEST(CalibratedDisplayLutTest, WithoutCalibration) {
    ColorSpaces spaces;
    CalibratedDisplayLut lut(spaces.get(0));
    // With no calibration and no output space, conversion is not the identity: the matrix is space
    // 0's RGB-to-XYZ divided by its largest row sum, so no row sums above 1, and the channel
    // output functions pass values through.
    EXPECT_FALSE(lut.isColorConversionIdentity());
    EXPECT_EQ(lut.getCalibration(), nullptr);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(lut.getChannelOutputFunction(c)->eval(0.3), 0.3);
    Matrix3 m, a;
    lut.getConversionMatrix(1, m);
    spaces.get(0)->rgbToXyz(a);
    double largest = 0;
    for (int row = 0; row < 3; ++row) largest = std::max(largest, a.at(row, 0) + a.at(row, 1) + a.at(row, 2));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], a[i] / largest, 1e-15) << i;
    // Choosing a luminance level needs calibration data; without it the signal code is 6.
    expectSignal([&] { lut.setLuminanceLevel(0); }, 6, "No calibration data available!");
    expectSignal([&] { lut.setCalibration(nullptr); }, 3, "Unknown calibration data type");
    DisplayCalibration plain;
    plain.type = 1;  // says type 1 but is not that record
    // The type field alone does not decide: a plain DisplayCalibration marked type 1 is rejected
    // with code 3, and a null pointer is rejected the same way.
    expectSignal([&] { lut.setCalibration(&plain); }, 3, "Unknown calibration data type");
    // After a rejected record the stored calibration type reads 999.
    EXPECT_EQ(lut.calibrationType(), 999);
    // With an output colour space the calibration does not apply.
    lut.setOutputColorSpace(spaces.get(0));
    // An output colour space takes precedence over calibration, making the space-0-to-space-0
    // conversion the identity; clearing it restores the calibrated path.
    EXPECT_TRUE(lut.isColorConversionIdentity());
    lut.clearOutputColorSpace();
    EXPECT_FALSE(lut.isColorConversionIdentity());
}

TEST(CalibratedDisplayLutTest, TypeOneGammaCodes) {
    ColorSpaces spaces;
    CalibratedDisplayLut lut(spaces.get(0));
    DisplayCalibrationType1 record;
    const double display[9] = {0.5, 0.3, 0.2, 0.25, 0.7, 0.05, 0.02, 0.1, 0.9};
    for (int i = 0; i < 9; ++i) record.displayMatrix[i] = display[i];
    record.gains[0] = 0.5;
    record.gammas[0] = 2.0;
    record.gammas[1] = 2.2;
    record.gammas[2] = 2.4;
    // Replaced in turn; the functions of earlier codes must not be reached afterwards.
    struct Step {
        int code;
        double expectedGreen;  // the green output function at 0.25
    };
    // Codes 22, 24 and 26 use the inverse of the named curves; 101 uses the record's green gamma
    // 2.2 as a plain power; 14 uses a fixed power independent of the record. Codes are changed in
    // turn, including a return to 101, so stale functions would show.
    const Step steps[] = {{22, pfwlGamma22.evalInverse(0.25)},
                          {101, std::pow(0.25, 1 / 2.2)},
                          {24, pfwlGamma24.evalInverse(0.25)},
                          {14, std::pow(0.25, 1 / 1.399999976158142)},
                          {101, std::pow(0.25, 1 / 2.2)},
                          {26, pfwlGamma26.evalInverse(0.25)}};
    for (const Step& s : steps) {
        record.gammaCode = s.code;
        // setCalibration returns the type of the record it accepted.
        EXPECT_EQ(lut.setCalibration(&record), 1);
        EXPECT_NEAR(lut.getChannelOutputFunction(1)->eval(0.25), s.expectedGreen, 1e-12) << s.code;
        // Red has gain 0.5 in front of its function.
        EXPECT_EQ(lut.getChannelOutputFunction(0)->eval(0.5), lut.gain(0).function()->eval(0.25));
    }
    EXPECT_EQ(lut.getCalibration(), &record);
    Matrix3 product;
    // The calibration matrix is the inverse of the display matrix, so their product is the
    // identity within 1e-12.
    multiplyMatrix(lut.calibrationMatrix(), Matrix3(display), product);
    expectMatrix(product, Matrix3(), 1e-12);

    record.gammaCode = 101;
    record.version = 1;
    // Code 101 is refused for a version-1 record, and code 23 for a version-2 one, both with code
    // 7.
    expectSignal([&] { lut.setCalibration(&record); }, 7, "Illegal value for gamma!");
    record.version = 2;
    record.gammaCode = 23;
    expectSignal([&] { lut.setCalibration(&record); }, 7, "Illegal value for gamma!");
    // The functions of the last good code remain.
    EXPECT_NEAR(lut.getChannelOutputFunction(1)->eval(0.25), pfwlGamma26.evalInverse(0.25), 1e-12);

    record.gammaCode = 24;
    for (double& v : record.displayMatrix) v = 0;
    // A singular display matrix raises code 3 and leaves the identity as calibration matrix.
    expectSignal([&] { lut.setCalibration(&record); }, 3, "Non invertible matrix!");
    expectMatrix(lut.calibrationMatrix(), Matrix3(), 0);
}

TEST(CalibratedDisplayLutTest, TypeTwoLevelsAndCurves) {
    ColorSpaces spaces;
    CalibratedDisplayLut lut(spaces.get(0));
    DisplayCalibrationV3 record;
    for (int level = 0; level < 4; ++level) {
        record.levels[level].matrix = Matrix3(1 + level, 0, 0, 0, 1, 0, 0, 0, 1);
        for (int c = 0; c < 3; ++c)
            for (int p = 0; p < 21; ++p) {
                // Codes run 0..4095 over the 21 points, and flags are divided by level + 1; at
                // level 3 the top flag is 255/4 truncated to 63, which blue's output at 1 shows as
                // 63/255.
                record.levels[level].channels[c].codes[p] = static_cast<uint16_t>(p * 4095 / 20);
                record.levels[level].channels[c].flags[p] = static_cast<uint8_t>(p * 255 / 20 / (level + 1));
            }
    }
    EXPECT_EQ(lut.setCalibration(&record), 2);
    EXPECT_EQ(lut.getCalibration(), &record);
    EXPECT_NEAR(lut.getChannelOutputFunction(0)->eval(1), 1, 1e-12);
    lut.setLuminanceLevel(3);
    // Level 3's matrix has 4 at the top left; the calibration matrix holds its inverse there,
    // 0.25.
    EXPECT_EQ(lut.calibrationMatrix()[0], 0.25);
    EXPECT_NEAR(lut.getChannelOutputFunction(2)->eval(1), 63 / 255.0, 1e-12);
    expectSignal([&] { lut.setLuminanceLevel(4); }, 3, "Illegal luminance value!");
    expectSignal([&] { lut.setLuminanceLevel(-1); }, 3, "Illegal luminance value!");
    // A point count beyond the record's 21 points is held to them.
    record.pointCount = 1000;
    lut.setLuminanceLevel(0);
    EXPECT_NEAR(lut.getChannelOutputFunction(1)->eval(1), 1, 1e-12);
    // Type 1 after type 2 and back.
    DisplayCalibrationType1 type1;
    // A type-1 record with default fields is accepted after type 2, and its green output follows
    // pfwlGamma24's inverse.
    EXPECT_EQ(lut.setCalibration(&type1), 1);
    EXPECT_NEAR(lut.getChannelOutputFunction(1)->eval(0.25), pfwlGamma24.evalInverse(0.25), 1e-12);
    EXPECT_EQ(lut.setCalibration(&record), 2);
}

}  // namespace
}  // namespace CameraImageCore
