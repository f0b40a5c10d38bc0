/*
 * Tests the shaping curves: hue curve wrapping and saturation limits, chroma curve types and gain,
 * chroma-luma modes and peaks, luma curve peak and reference white, table lookup with linear
 * interpolation, false-colour bands, a gain pre-function and a piecewise-linear interpolator.
 * Refused setter input is checked through expectSignal with the expected code and message, and
 * each curve is then evaluated again to show it kept its previous shape.
 */
#include "colorscience/shaping_curves.h"

#include "colorscience/cic_signal.h"
#include "colorscience/tests/core_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace CameraImageCore {
namespace {

TEST(HueCurveTest, ResetIsOneEverywhereAndKnotZeroWraps) {
    HueCurve curve;
    // A reset hue curve is flat at 1, so every angle from −3.14 to 3.14 in steps of 0.1 gives
    // exactly 1.
    for (double a = -3.14; a <= 3.14; a += 0.1) EXPECT_EQ(curve.eval(a), 1) << a;
    curve.setSaturation(0, 0.5);
    // Knot 0 lies at −2.371, and 3.912185307179586 is that angle plus 2π, so the same knot is
    // reached one turn higher.
    EXPECT_EQ(curve.eval(-2.371), 0.5);
    EXPECT_EQ(curve.eval(3.912185307179586), 0.5);
    // −3 lies below the start and is evaluated one turn higher.
    Spline s = curve.spline();
    EXPECT_EQ(curve.eval(-3), s.eval(3.2831853071795862));
    // The wrapped input lies between the last knot, still 1, and knot 0 one turn up, now 0.5, so
    // the value falls strictly between them.
    EXPECT_LT(curve.eval(-3), 1);
    EXPECT_GT(curve.eval(-3), 0.5);
    // Above pi one turn lower: 3.5 − 2π lies in the first segment again.
    EXPECT_EQ(curve.eval(3.5), s.eval(3.5 - HueCurve::kTwoPi));
}

TEST(HueCurveTest, SaturationRange) {
    HueCurve curve;
    curve.setSaturation(4, 2);
    // Knot 4 lies at hue 1.804, and 2 is the largest saturation accepted.
    EXPECT_EQ(curve.eval(1.804), 2);
    // Values just above 2 or below 0 raise code 3, and the knot keeps 2, as the next check shows.
    expectSignal([&] { curve.setSaturation(4, 2.0001); }, 3, "Illegal value for hue satureation");
    expectSignal([&] { curve.setSaturation(4, -0.1); }, 3, "Illegal value for hue satureation");
    EXPECT_EQ(curve.eval(1.804), 2);
    // An index outside the knots raises code 1 instead of 3.
    expectSignal([&] { curve.setSaturation(7, 1); }, 1, "illegal knot index");
}

TEST(ChromaCurveTest, Types) {
    struct Case {
        int type;
        double gain, at1;
    };
    // Each case holds type, gain and the value at 1. Gain 2 turns type 0's 0.5 into 1.0. Types 7
    // and −1 give the same 0.5 as type 0.
    const Case cases[] = {{0, 1, 0.5}, {0, 2, 1.0}, {1, 1, 0.7}, {2, 1, 1}, {3, 1, 1}, {7, 1, 0.5}, {-1, 1, 0.5}};
    for (const Case& c : cases) {
        ChromaCurve curve;
        curve.setType(c.type);
        curve.setGain(c.gain);
        EXPECT_DOUBLE_EQ(curve.eval(1), c.at1) << c.type;
        EXPECT_EQ(curve.eval(0), 0) << c.type;
        // An input above 1 evaluates as 1, so eval(2) equals eval(1) for every type.
        EXPECT_EQ(curve.eval(2), c.at1) << c.type;
    }
    ChromaCurve curve;
    curve.setType(3);
    EXPECT_DOUBLE_EQ(curve.eval(0.6), 0.605);
    curve.setGain(-1);
    EXPECT_EQ(curve.eval(0.5), 0);  // negative results become 0
}

TEST(ChromaLumaCurveTest, ModesAndPeaks) {
    ChromaLumaCurve curve;
    // The default mode is 0 at both ends and reaches exactly 1 at 0.4003.
    EXPECT_EQ(curve.eval(0), 0);
    EXPECT_EQ(curve.eval(1), 0);
    EXPECT_EQ(curve.eval(0.4003), 1);
    curve.setMode(1);
    EXPECT_EQ(curve.eval(0), 1);
    // Mode 1 starts at 1 and falls to 0.05 at 0.9. A peak of 2000 raises that to 0.1.
    EXPECT_DOUBLE_EQ(curve.eval(0.9), 0.05);
    curve.setPeakLuminance(2000);
    EXPECT_DOUBLE_EQ(curve.eval(0.9), 0.1);
    curve.setMode(5);  // ignored
    EXPECT_DOUBLE_EQ(curve.eval(0.9), 0.1);
    // A peak of 3000 is refused with code 3, and the 2000 shape stays.
    expectSignal([&] { curve.setPeakLuminance(3000); }, 3, "Illegal value");
    EXPECT_DOUBLE_EQ(curve.eval(0.9), 0.1);
    curve.reset();
    // reset brings back mode 0 and its peak at 0.4003.
    EXPECT_EQ(curve.eval(0.4003), 1);
}

TEST(LumaCurveTest, PeakAndWhite) {
    LumaCurve curve;
    EXPECT_DOUBLE_EQ(curve.eval(1), 0.751);
    EXPECT_DOUBLE_EQ(curve.eval(0.39), 0.335);
    // A reference white of 200 lifts the value at 0.39 from 0.335 to 0.38.
    curve.setReferenceWhite(200);
    EXPECT_DOUBLE_EQ(curve.eval(0.39), 0.38);
    curve.setPeakLuminance(4000);
    EXPECT_DOUBLE_EQ(curve.eval(1), 0.9);
    curve.setPeakLuminance(3000);  // unknown peak: knots kept, no error
    EXPECT_DOUBLE_EQ(curve.eval(1), 0.9);

    struct Case {
        double peak;
        const char* message;
    };
    // Each peak table reports its own message text, matched exactly. White 150 is refused for all
    // three, and the value at 0.8 stays.
    for (Case c : {Case{1000, "Illegal value"}, Case{2000, "Illigal value"}, Case{4000, "Illegal value"}}) {
        LumaCurve other;
        other.setPeakLuminance(c.peak);
        const double before = other.eval(0.8);
        expectSignal([&] { other.setReferenceWhite(150); }, 3, c.message);
        EXPECT_EQ(other.eval(0.8), before);
    }
}

TEST(LutTest, Interpolation) {
    uint16_t table[33];
    // The squares times 60 reach 61440 at entry 32, inside the 65535 scale.
    for (int i = 0; i < 33; ++i) table[i] = static_cast<uint16_t>(i * i * 60);
    Lut lut(table, 33, 65535);
    struct Case {
        double x, expected;
    };
    // 0.5 falls exactly on entry 16 of 32 segments, and 0.5 + 0.5/32 lies halfway between 16 and
    // 17. Inputs of 1 or more take the last entry. Negative inputs and NaN give 0.
    const Case cases[] = {{0.5, table[16] / 65535.0},
                          {1, table[32] / 65535.0},
                          {3, table[32] / 65535.0},
                          {-0.1, 0},
                          {0.5 + 0.5 / 32, (table[16] + table[17]) / 2 / 65535.0},
                          {std::nan(""), 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(lut.eval(c.x), c.expected) << c.x;
    // Just below 1 stays in the last segment.
    EXPECT_NEAR(lut.eval(std::nextafter(1.0, 0.0)), table[32] / 65535.0, 1e-9);
    // Without a table, or with fewer than 2 entries, the identity.
    for (Lut empty : {Lut(), Lut(table, 1, 65535), Lut(nullptr, 33, 65535)}) EXPECT_EQ(empty.eval(0.3), 0.3);
}

TEST(FalseColorLutTest, Bands) {
    // Each entry is low bound, high bound, then r, g, b: red covers [0.1, 0.2) and green covers
    // [0.2, 0.3).
    const FalseColorEntry bands[2] = {{0.1, 0.2, 1, 0, 0}, {0.2, 0.3, 0, 1, 0}};
    FalseColorLut lut(bands, 2);
    struct Case {
        double x, r, g, b;
    };
    // An input outside every band passes through as grey, with x in all three channels; this
    // includes negatives and the last high bound.
    const Case cases[] = {{0.1, 1, 0, 0}, {0.15, 1, 0, 0}, {0.2, 0, 1, 0}, {0.3, 0.3, 0.3, 0.3},
                          {0.05, 0.05, 0.05, 0.05}, {-0.5, -0.5, -0.5, -0.5}};
    for (const Case& c : cases) {
        double r, g, b;
        lut.eval(c.x, r, g, b);
        EXPECT_EQ(r, c.r) << c.x;
        EXPECT_EQ(g, c.g) << c.x;
        EXPECT_EQ(b, c.b) << c.x;
    }
    LutFuncGain gain(&identityLutFunc, 2);
    lut.setFunction(&gain);
    double r, g, b;
    lut.eval(0.1, r, g, b);  // 0.2 after the pre-function
    // Green, because the doubled 0.1 lands on the second band's low bound, which is inclusive.
    EXPECT_EQ(g, 1);
    FalseColorLut empty;
    // A table without bands passes the input through as grey.
    empty.eval(0.15, r, g, b);
    EXPECT_EQ(r, 0.15);
    double lo, hi;
    lut.getEntry(1, lo, hi, r, g, b);
    EXPECT_EQ(lo, 0.2);
    EXPECT_EQ(hi, 0.3);
    // Index 2 equals the entry count, so only 0 and 1 are valid. Larger and negative indexes raise
    // code 3.
    for (int bad : {2, 5, -1})
        expectSignal([&] { lut.getEntry(bad, lo, hi, r, g, b); }, 3, "index exceeds color table size");
}

TEST(LutFuncGainTest, GainBeforeTheFunction) {
    uint16_t table[2] = {0, 65535};
    Lut lut(table, 2, 65535);
    LutFuncGain gain(&lut, 0.5);
    // The gain scales the input before the table: 1 looks up 0.5, and 4 looks up 2, which the
    // table clamps to 1.
    EXPECT_DOUBLE_EQ(gain.eval(1), 0.5);
    EXPECT_EQ(gain.eval(4), 1);
    LutFuncGain defaults;
    // A default LutFuncGain passes its input through unchanged.
    EXPECT_EQ(defaults.eval(0.7), 0.7);
}

TEST(LinearInterpolatorTest, Cases) {
    const uint16_t x2[2] = {0, 65535};
    const uint8_t y2[2] = {0, 255};
    // The x scale is 65535 and the y scale 255, so these two points are (0, 0) and (1, 1): the
    // identity, with clamping outside it.
    LinearInterpolator identity(x2, y2, 65535, 255, 2);
    for (double x : {0.0, 0.25, 0.5, 1.0}) EXPECT_NEAR(identity.eval(x), x, 1e-12);
    EXPECT_EQ(identity.eval(-0.5), 0);
    EXPECT_EQ(identity.eval(1.5), 1);

    const uint16_t x3[4] = {100, 200, 200, 300};
    const uint8_t y3[4] = {10, 20, 40, 50};
    // Scales of 1 keep the raw values. 100–200 runs 10→20 and 200–300 runs 40→50, so 150 gives 15
    // and 250 gives 45. Beyond the points the end values hold.
    LinearInterpolator steps(x3, y3, 1, 1, 4);
    EXPECT_EQ(steps.eval(50), 10);
    EXPECT_EQ(steps.eval(150), 15);
    // Two points at 200: the zero-width segment is skipped; 200 is the end of the first.
    EXPECT_EQ(steps.eval(200), 20);
    EXPECT_EQ(steps.eval(250), 45);
    EXPECT_EQ(steps.eval(400), 50);

    LinearInterpolator one(x2, y2, 65535, 255, 1);
    // A count of 1 uses only the first point, (0, 0).
    EXPECT_EQ(one.eval(0.5), 0);  // above the only point: its value
    LinearInterpolator none(x2, y2, 65535, 255, 0);
    // A count of 0, like missing tables, gives the identity.
    EXPECT_EQ(none.eval(0.5), 0.5);
    LinearInterpolator noTables(nullptr, nullptr, 1, 1, 2);
    EXPECT_EQ(noTables.eval(0.5), 0.5);
}

}  // namespace
}  // namespace CameraImageCore
