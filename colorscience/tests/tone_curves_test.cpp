/*
 * Tests the tone-map curves built as splines from knot tables: Tarvo and Kelm2 under black gamma
 * and knee, Kelm2's compensation, the inverse curve, the video curve with gain, exponent and
 * pedestal, a normalising wrapper and a legacy look. expectKnots compares a spline's count and
 * each knot exactly against a table. QuietReports sends the library's error reports into
 * lastReport and puts the previous callback back after each test. Setters are expected to throw
 * CicSignal, while constructors report and keep the table's defaults.
 */
#include "colorscience/tone_curves.h"

#include "colorscience/cic_signal.h"
#include "colorscience/transfer_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace CameraImageCore {
namespace {

struct Knot {
    double x, y, slope;
};

template <std::size_t N>
void expectKnots(const Spline& s, const Knot (&knots)[N]) {
    // ASSERT returns from this helper only, so the loop never indexes past either array when the
    // counts differ.
    ASSERT_EQ(s.count, static_cast<int>(N));
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_EQ(s.x[i], knots[i].x) << i;
        EXPECT_EQ(s.y[i], knots[i].y) << i;
        EXPECT_EQ(s.slope[i], knots[i].slope) << i;
    }
}

// These are the knots at black gamma and knee 0.5. Kelm2 has one extra knot at 0.14 and a flat
// start slope.
const Knot kTarvo[6] = {{0, 0, 0.366}, {0.256, 0.17, 1.17}, {0.391, 0.4, 1.946},
                        {0.57, 0.737, 1.833}, {0.65, 0.868, 1.223}, {1, 1, 0.1}};
const Knot kKelm2[7] = {{0, 0, 0},         {0.14, 0.04, 0.644},   {0.256, 0.159, 1.54}, {0.391, 0.4, 1.95},
                        {0.57, 0.737, 1.833}, {0.65, 0.868, 1.223}, {1, 1, 0.1}};

// Collects reports instead of printing them.
std::string lastReport;
int collect(const char*, const char* format, va_list args) {
    // Only the latest report is kept, cut to 255 characters.
    char text[256];
    vsnprintf(text, sizeof text, format, args);
    lastReport = text;
    return 0;
}

class QuietReports : public ::testing::Test {
protected:
    void SetUp() override {
        lastReport.clear();
        // SetUp and TearDown pair the install and the restore, so later tests get their callback
        // back.
        previous_ = setErrorCallback(collect);
    }
    void TearDown() override { setErrorCallback(previous_); }
    ErrorCallback previous_ = nullptr;
};

TEST(ToneMapCurveTest, MiddleParametersKeepTheDefaultKnots) {
    TarvoToneMapCurve tarvo(0.5, 0.5);
    expectKnots(tarvo.spline(), kTarvo);
    Kelm2ToneMapCurve kelm2(0.5, 0.5);
    expectKnots(kelm2.spline(), kKelm2);
    EXPECT_EQ(kelm2.compensation, 0);
    // Inputs at or below 0 give 0, and inputs at or above 1 give 1.
    for (double x : {-1.0, 0.0}) {
        EXPECT_EQ(tarvo.eval(x), 0);
        EXPECT_EQ(kelm2.eval(x), 0);
    }
    for (double x : {1.0, 2.0}) {
        EXPECT_EQ(tarvo.eval(x), 1);
        EXPECT_EQ(kelm2.eval(x), 1);
    }
    // 0.391 is knot 2's position, so the curve returns its value 0.4.
    EXPECT_DOUBLE_EQ(tarvo.eval(0.391), 0.4);
}

TEST(ToneMapCurveTest, TarvoKneeZeroIsLinearThenFlat) {
    TarvoToneMapCurve curve(0.5, 0);
    // Knee 0 puts knot 3 at 0.95 and knot 4 at 1. From 0.57 the curve climbs with slope 2 and
    // reaches 1 at 0.595, since 0.95 + 2·0.025 = 1. From there it stays at 1.
    EXPECT_EQ(curve.spline().y[3], 0.95);
    EXPECT_EQ(curve.spline().y[4], 1);
    for (double x : {0.57, 0.58, 0.59}) EXPECT_NEAR(curve.eval(x), 0.95 + 2 * (x - 0.57), 1e-12) << x;
    for (double x : {0.595, 0.6, 0.64, 0.65, 0.8, 0.999}) EXPECT_EQ(curve.eval(x), 1) << x;
    // From knot 4 on the spline itself is constant.
    Spline s = curve.spline();
    EXPECT_EQ(s.eval(0.8), 1);
}

TEST(ToneMapCurveTest, TarvoKneeOneRaisesTheLastSegment) {
    TarvoToneMapCurve curve(0.5, 1);
    // Knee 1 lowers knots 3 and 4 to 0.625 and 0.705, with slopes 1 and 0.5 on the last segment,
    // so the curve keeps rising from 0.705 to 1.
    EXPECT_EQ(curve.spline().y[3], 0.625);
    EXPECT_EQ(curve.spline().y[4], 0.705);
    EXPECT_EQ(curve.spline().slope[4], 1);
    EXPECT_EQ(curve.spline().slope[5], 0.5);
    EXPECT_DOUBLE_EQ(curve.eval(0.65), 0.705);
    double previous = 0.705;
    for (double x = 0.7; x < 1; x += 0.05) {
        double v = curve.eval(x);
        EXPECT_GT(v, previous) << x;
        previous = v;
    }
    EXPECT_EQ(curve.eval(1), 1);
}

TEST(ToneMapCurveTest, HighBlackGammaLiftsTheExtraKnot) {
    TarvoToneMapCurve tarvo(0.9, 0.5);
    // w = 2·(1 − 0.9) for knot 1, (1 − 0.9)/0.2 for knot 2.
    EXPECT_NEAR(tarvo.spline().y[1], (1 - 0.2) * 0.31 + 0.2 * 0.17, 1e-12);
    EXPECT_NEAR(tarvo.spline().y[2], 0.5 * 0.47 + 0.5 * 0.4, 1e-12);
    Kelm2ToneMapCurve kelm2(1, 0.5);
    // At black gamma 1, Kelm2 lifts knot 1 to 0.115, knot 3 to 0.45 and the start slope to 0.4.
    EXPECT_EQ(kelm2.spline().y[1], 0.115);
    EXPECT_EQ(kelm2.spline().y[3], 0.45);
    EXPECT_EQ(kelm2.spline().slope[0], 0.4);
}

TEST(ToneMapCurveTest, Kelm2Compensation) {
    struct Case {
        double blackGamma, knee, compensation;
    };
    const Case cases[] = {{0.4, 0.2, 0.4}, {0.5, 0.5, 0}, {0, 0, 1}, {1, 1, 0}, {0.7, 0.3, 0.2}};
    for (const Case& c : cases) {
        Kelm2ToneMapCurve curve(c.blackGamma, c.knee);
        // Compensation is 0 at the middle and at (1, 1), and 1 at (0, 0).
        EXPECT_NEAR(curve.compensation, c.compensation, 1e-12) << c.blackGamma << " " << c.knee;
    }
    Kelm2ToneMapCurve kneeZero(0.5, 0);
    // Kelm2 has one knot more, so its 0.95 sits at index 4 where Tarvo's sits at index 3.
    EXPECT_EQ(kneeZero.spline().y[4], 0.95);
    EXPECT_EQ(kneeZero.eval(0.9), 1);
}

TEST_F(QuietReports, InvalidParametersRaiseAndLeaveTheCurve) {
    struct Case {
        double blackGamma, knee;
        const char* message;
    };
    // Values outside 0–1 on either parameter raise code 3. With both wrong, black gamma is the one
    // reported.
    const Case cases[] = {{-0.01, 0.5, "Illegal value for black gamma"},
                          {1.01, 0.5, "Illegal value for black gamma"},
                          {0.5, -0.01, "Illegal value for knee point"},
                          {0.5, 1.01, "Illegal value for knee point"},
                          {2, 2, "Illegal value for black gamma"}};
    for (const Case& c : cases) {
        TarvoToneMapCurve tarvo(0.2, 0.8);
        Kelm2ToneMapCurve kelm2(0.2, 0.8);
        // Valid curves are evaluated first, so the checks after the refused setters prove nothing
        // changed.
        const double before[2] = {tarvo.eval(0.3), kelm2.eval(0.3)};
        const double compensation = kelm2.compensation;
        for (int which = 0; which < 2; ++which) {
            // try/catch rather than EXPECT_THROW, so the code and the message can both be checked.
            try {
                if (which == 0)
                    tarvo.setParameters(c.blackGamma, c.knee);
                else
                    kelm2.setParameters(c.blackGamma, c.knee);
                ADD_FAILURE() << "no signal";
            } catch (const CicSignal& s) {
                EXPECT_EQ(s.code, 3);
                EXPECT_STREQ(s.message, c.message);
            }
        }
        EXPECT_EQ(tarvo.eval(0.3), before[0]);
        EXPECT_EQ(kelm2.eval(0.3), before[1]);
        EXPECT_EQ(kelm2.compensation, compensation);
        // A constructor reports instead and keeps the table's defaults.
        lastReport.clear();
        Kelm2ToneMapCurve reported(c.blackGamma, c.knee);
        EXPECT_EQ(lastReport, c.message);
        expectKnots(reported.spline(), kKelm2);
        EXPECT_DOUBLE_EQ(reported.eval(0.391), 0.4);
        TarvoToneMapCurve reportedTarvo(c.blackGamma, c.knee);
        expectKnots(reportedTarvo.spline(), kTarvo);
    }
}

TEST(ToneMapCurveTest, InverseToneMapHitsItsKnots) {
    Kelm2InverseToneMapCurve curve;
    // 0.417512 and 0.993688 are the inputs that map to 0.4 and 0.9. Negative inputs give 0.
    EXPECT_EQ(curve.eval(0.417512), 0.4);
    EXPECT_EQ(curve.eval(0.993688), 0.9);
    EXPECT_EQ(curve.eval(0), 0);
    EXPECT_EQ(curve.eval(1), 1);
    EXPECT_EQ(curve.eval(-1), 0);
}

TEST(VideoCurveTest, DefaultIsTheClampedIdentity) {
    VideoCurve curve;
    // Without adjustments the curve returns the input exactly, clamped to 0–1.
    for (double x : {0.0, 0.2, 0.5, 0.99, 1.0}) EXPECT_EQ(curve.eval(x), x);
    EXPECT_EQ(curve.eval(-0.5), 0);
    EXPECT_EQ(curve.eval(1.5), 1);
}

TEST(VideoCurveTest, GainExponentAndPedestal) {
    VideoCurve curve;
    curve.setGain(2);
    curve.setExponent(1 / 2.0);
    // The gain comes before the exponent: 0.125·2 = 0.25, whose square root is 0.5. 0.75·2 = 1.5,
    // which is clamped to 1.
    EXPECT_DOUBLE_EQ(curve.eval(0.125), 0.5);
    EXPECT_EQ(curve.eval(0.75), 1);
    curve.reset();
    // A nonzero pedestal switches on a black spline: 0 maps to 0.05, while 0.6 and above are
    // unchanged.
    curve.setPedestal(0.05);
    EXPECT_TRUE(curve.blackCurveOn());
    EXPECT_EQ(curve.eval(0), 0.05);
    // A positive pedestal gives a first-knot slope of 0.6/(10·0.05² + 0.6) = 0.96.
    EXPECT_DOUBLE_EQ(curve.blackSpline().slope[0], 0.6 / (10 * 0.05 * 0.05 + 0.6));
    EXPECT_DOUBLE_EQ(curve.eval(0.6), 0.6);
    EXPECT_DOUBLE_EQ(curve.eval(1), 1);
    curve.setPedestal(-0.05);
    // A negative pedestal uses a different denominator: 0.6/(0.5·(−0.05) + 0.6) ≈ 1.0435.
    EXPECT_DOUBLE_EQ(curve.blackSpline().slope[0], 0.6 / (0.5 * -0.05 + 0.6));
    EXPECT_EQ(curve.eval(0), 0);  // −0.05 becomes 0
    curve.setPedestal(0);
    // Pedestal 0 switches the black spline off and restores the identity.
    EXPECT_FALSE(curve.blackCurveOn());
    EXPECT_EQ(curve.eval(0.3), 0.3);
}

TEST(NormToneMapCurveTest, MapsTheInputRangeOntoTheOutputRange) {
    TarvoToneMapCurve toneMap(0.5, 0.5);
    TarvoNormToneMapCurve norm(&toneMap);
    norm.setInputRange(0.1, 0.9);
    norm.setOutputRange(0.2, 0.8);
    EXPECT_NEAR(norm.eval(0.1), 0.2, 1e-12);
    EXPECT_NEAR(norm.eval(0.9), 0.8, 1e-12);
    // The result is the gamma 2.4 function of the tone-mapped input, scaled and offset so that the
    // input range's ends land on the output range's ends.
    const double mid = pfwlGamma24.eval(toneMap.eval(0.5)) * norm.scale() + norm.offset();
    EXPECT_EQ(norm.eval(0.5), mid);
    // Inputs below 0 evaluate as 0.
    EXPECT_EQ(norm.eval(-1), norm.eval(0));
    norm.setInputRange(0.5, 1);
    EXPECT_EQ(norm.eval(0.1), 0);  // below the output range: clamped
}

TEST(LegacyLookTest, BlackAndWhite) {
    TarvoLegacyLook look;
    double r, g, b;
    look.eval(1, 1, 1, r, g, b);
    // White: the matrix rows sum to 1, so every channel stays at 1.
    EXPECT_NEAR(r, 1, 1e-6);
    EXPECT_NEAR(g, 1, 1e-6);
    EXPECT_NEAR(b, 1, 1e-6);
    look.eval(0, 0, 0, r, g, b);
    // Black comes out at the inverse gamma of kOutputLow in every channel.
    const double black = pfwlGamma24.evalInverse(TarvoLegacyLook::kOutputLow);
    EXPECT_NEAR(r, black, 1e-9);
    EXPECT_NEAR(g, black, 1e-9);
    EXPECT_NEAR(b, black, 1e-9);
    // A saturated red is pushed beyond the gamut and clamped.
    look.eval(1, 0, 0, r, g, b);
    EXPECT_EQ(r, pfwlGamma24.evalInverse(1));
    EXPECT_EQ(g, 0);
    look.setInputRange(0.1, 0.5);
    look.eval(0.5, 0.5, 0.5, r, g, b);
    // With the input range 0.1–0.5, an input of 0.5 is treated as white and gives 1.
    EXPECT_NEAR(r, 1, 1e-6);
}

}  // namespace
}  // namespace CameraImageCore
