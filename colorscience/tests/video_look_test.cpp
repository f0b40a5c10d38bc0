/*
 * Tests the video look: the opponent matrix on neutrals, and Kelm2VideoLut across SDR, PQ and HLG
 * targets picked by setColorSpace from ColorSpaces. It also covers the look's saturation, gamma,
 * tone-map and reference-white setters, the HLG OETF and system gamma, Kelm2VideoLookTransform's
 * tracking of adjustments, and the CDL function. The target follows the colour space set last, and
 * refused setter input throws CicSignal.
 */
#include "colorscience/video_look.h"

#include "colorscience/cic_signal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace CameraImageCore {
namespace {

TEST(VideoLookTest, OpponentResidueOfNeutrals) {
    for (double x : {0.1, 0.5, 1.0}) {
        double y, cb, cr;
        // For neutral input the matrix gives luma equal to x and leaves Cb at −2e-8·x and Cr at
        // +2e-8·x rather than zero.
        applyMatrix(kOpponentMatrix, x, x, x, y, cb, cr);
        EXPECT_NEAR(y, x, 1e-15);
        EXPECT_NEAR(cb, -0.00000002 * x, 1e-15);
        EXPECT_NEAR(cr, 0.00000002 * x, 1e-15);
    }
}

TEST(VideoLookTest, SdrKeepsNeutralsNeutralAndRisesWithTheInput) {
    ColorSpaces spaces;
    Kelm2VideoLut look(spaces);
    // A fresh look targets neither PQ nor HLG.
    EXPECT_FALSE(look.pqTarget());
    EXPECT_FALSE(look.hlgTarget());
    double previous = -1;
    // 0.0625 is exact in binary, so x reaches 1.0 exactly and the bound includes it.
    for (double x = 0; x <= 1.0001; x += 0.0625) {
        double r, g, b;
        look.eval(x, x, x, r, g, b);
        EXPECT_NEAR(r, g, 1e-5) << x;
        EXPECT_NEAR(b, g, 1e-5) << x;
        EXPECT_GE(g, previous) << x;
        previous = g;
    }
}

// The saturation is the chroma curve's gain: 0 removes the colour differences entirely, so
// a coloured input comes out neutral.
TEST(VideoLookTest, SaturationScalesChromaAlongOneHue) {
    ColorSpaces spaces;
    Kelm2VideoLut look(spaces);
    double base[3], less[3];
    look.eval(0.6, 0.4, 0.3, base[0], base[1], base[2]);
    look.setSaturation(0.0);
    look.eval(0.6, 0.4, 0.3, less[0], less[1], less[2]);
    EXPECT_NEAR(less[0], less[1], 1e-5);
    EXPECT_NEAR(less[1], less[2], 1e-5);
    // At full saturation, red stays above blue for this input.
    EXPECT_GT(base[0], base[2]);
}

TEST(VideoLookTest, PqOutputStaysBelowTheTenPercentSignal) {
    ColorSpaces spaces;
    Kelm2VideoLut look(spaces);
    // Index 5 selects a colour space with a PQ target.
    look.setColorSpace(*spaces.get(5));
    ASSERT_TRUE(look.pqTarget());
    PQ2L pq;
    // top is the PQ code for 1000 cd/m² and bottom the code for 0.001 cd/m².
    const double top = pq.evalInverse(0.1);
    const double bottom = pq.evalInverse(0.001 / 10000);
    const int n = 9;
    // Nine levels per channel in eighths from 0 to 1: 729 inputs.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                double out[3];
                look.eval(i / 8.0, j / 8.0, k / 8.0, out[0], out[1], out[2]);
                for (double v : out) {
                    EXPECT_LE(v, top);
                    EXPECT_GE(v, bottom);
                }
            }
    double out[3];
    look.eval(1, 1, 1, out[0], out[1], out[2]);
    // White lands above the code for 500 cd/m².
    EXPECT_GT(out[0], pq.evalInverse(0.05));
}

TEST(VideoLookTest, PqToHlgAndBackToSdr) {
    ColorSpaces spaces;
    Kelm2VideoLut look(spaces);
    look.setColorSpace(*spaces.get(5));
    // Index 6 clears the PQ target and sets HLG, whose outputs stay within 0–1.
    look.setColorSpace(*spaces.get(6));
    EXPECT_FALSE(look.pqTarget());
    EXPECT_TRUE(look.hlgTarget());
    for (double x : {0.0, 0.2, 0.5, 1.0}) {
        double out[3];
        look.eval(x, x * 0.8, x * 0.5, out[0], out[1], out[2]);
        for (double v : out) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 1);
        }
    }
    // Index 0 clears both targets.
    look.setColorSpace(*spaces.get(0));
    EXPECT_FALSE(look.hlgTarget());
    EXPECT_FALSE(look.pqTarget());
}

TEST(VideoLookTest, HlgOetfAndSystemGamma) {
    // The input is scaled so that 12 gives 1: 1 gives √(3/12) = 0.5, and 0.25 gives √0.0625 =
    // 0.25.
    EXPECT_DOUBLE_EQ(Kelm2VideoLut::hlgOetf(1), 0.5);
    EXPECT_NEAR(Kelm2VideoLut::hlgOetf(12), 1.0, 1e-6);
    EXPECT_EQ(Kelm2VideoLut::hlgOetf(0), 0);
    EXPECT_DOUBLE_EQ(Kelm2VideoLut::hlgOetf(0.25), 0.25);
    EXPECT_EQ(Kelm2VideoLut::hlgSystemGamma(1000), 1.2);
    // Above 1000 cd/m² the system gamma grows by 0.42 per decade.
    EXPECT_NEAR(Kelm2VideoLut::hlgSystemGamma(2000), 1.2 + 0.42 * std::log10(2.0), 1e-12);
}

TEST(VideoLookTest, HdrRefusesAnUnknownReferenceWhite) {
    ColorSpaces spaces;
    Kelm2VideoLut look(spaces);
    look.setColorSpace(*spaces.get(5));
    EXPECT_THROW(look.setReferenceWhite(150), CicSignal);  // the luma curve refuses it first
    double r, g, b;
    try {
        // The refused 150 still makes eval raise code 3 until a known white such as 200 is set.
        look.eval(0.6, 0.3, 0.2, r, g, b);
        ADD_FAILURE() << "no signal";
    } catch (const CicSignal& s) {
        EXPECT_EQ(s.code, 3);
        EXPECT_STREQ(s.message, "Illegal value");
    }
    look.setReferenceWhite(200);
    look.eval(0.6, 0.3, 0.2, r, g, b);
}

TEST(VideoLookTest, GammaExponents) {
    ColorSpaces spaces;
    Kelm2VideoLut look(spaces);
    look.setChannelGamma(0.5, 0);
    look.setGamma(2);
    // The exponent is 1/(global gamma × channel gamma): 1/(2·0.5) = 1 for channel 0 and 1/2 for
    // the others. Later, 1/(2·4) = 1/8.
    EXPECT_EQ(look.videoCurve(0).exponent(), 1);
    EXPECT_EQ(look.videoCurve(1).exponent(), 0.5);
    EXPECT_EQ(look.videoCurve(2).exponent(), 0.5);
    look.setChannelGamma(4, 2);
    EXPECT_EQ(look.videoCurve(2).exponent(), 1.0 / 8);
}

TEST(VideoLookTest, ToneMapSetsTheChromaNormalisationOrKeepsTheLook) {
    ColorSpaces spaces;
    Kelm2VideoLut look(spaces);
    EXPECT_EQ(look.chromaNormalisation(), 1);
    look.setToneMap(0.4, 0.2);
    // Black gamma 0.4 gives 1 + 0.4/3, and the refused tone map leaves that value in place.
    EXPECT_NEAR(look.chromaNormalisation(), 1 + 0.4 / 3, 1e-12);
    EXPECT_THROW(look.setToneMap(1.5, 0.5), CicSignal);
    EXPECT_NEAR(look.chromaNormalisation(), 1 + 0.4 / 3, 1e-12);
    EXPECT_THROW(look.setHueSaturation(2, 3), CicSignal);
}

TEST(VideoLookTransformTest, ActiveAfterASetterUntilReset) {
    ColorSpaces spaces;
    Kelm2VideoLookTransform transform;
    EXPECT_FALSE(transform.isActive());
    // Only the adjustment setters make the transform active.
    transform.setColorSpace(*spaces.get(1));  // not one of the six adjustment setters
    EXPECT_FALSE(transform.isActive());
    transform.setSaturation(0);
    EXPECT_TRUE(transform.isActive());
    double r, g, b;
    transform.eval(0.7, 0.3, 0.2, r, g, b);
    // Saturation 0 makes the output neutral.
    EXPECT_NEAR(r, g, 1e-6);
    EXPECT_NEAR(g, b, 1e-6);
    transform.resetAdjustments();
    EXPECT_FALSE(transform.isActive());
    transform.setPedestal(0.01, 1);
    EXPECT_TRUE(transform.isActive());
}

TEST(LutFuncCdlTest, ClampAndPower) {
    LutFuncCdl identity(1, 0, 1);
    for (double x : {0.0, 0.3, 1.0}) EXPECT_EQ(identity.eval(x), x);
    EXPECT_EQ(identity.eval(-0.2), 0);
    EXPECT_EQ(identity.eval(1.3), 1);
    LutFuncCdl square(1, 0, 2);
    for (double x : {0.0, 0.25, 0.5, 0.9, 1.0}) EXPECT_NEAR(square.evalInverse(square.eval(x)), x, 1e-15);
    LutFuncCdl sop(2, 0.1, 1);
    // The arguments act as slope, offset and power: 2·0.2 + 0.1 = 0.5. The inverse of 0.05 gives
    // −0.025, which is clamped to 0.
    EXPECT_DOUBLE_EQ(sop.eval(0.2), 0.5);
    EXPECT_DOUBLE_EQ(sop.evalInverse(0.5), 0.2);
    EXPECT_EQ(sop.evalInverse(0.05), 0);
}

}  // namespace
}  // namespace CameraImageCore
