/*
 * Tests the video look LUTs built by Kelm2ColorLuts by sampling their node functions at fixed RGB
 * points and comparing the results exactly. A shared fixture builds one object from the nominal
 * logQ parameters and its own colour space table, and most tests set parameters on it before
 * sampling a node. The tests also cover the CDL, saturation, normalization and user LUT stages,
 * the error signals for bad ids, the ownership of curve pointers, the colour conversion function
 * and the legacy and logQ views. One test compares node 14 with OpenColorIO's ociochecklut run on
 * a generated CDL file.
 */
#include "colorscience/color_luts.h"

#include "colorscience/cic_signal.h"
#include "testing/support/tools.h"
#include "colorscience/tests/core_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace CameraImageCore {
namespace {

// The identity mesh with two points per axis, interleaved, scale 65535.
const uint16_t kIdentityMesh[24] = {0,     0, 0,     0,     0,     65535, 0,     65535, 0,     0,     65535, 65535,
                                    65535, 0, 0,     65535, 0,     65535, 65535, 65535, 0,     65535, 65535, 65535};

// Unpacks the three outputs into an array so they can be checked, or appended to a vector, as one
// block.
void evalAt(LutFunc3D* f, double r, double g, double b, double out[3]) { f->eval(r, g, b, out[0], out[1], out[2]); }

class ColorLutsTest : public ::testing::Test {
protected:
    ColorSpaces spaces;
    // spaces is declared first, and members are built in declaration order, so the table exists
    // before luts is constructed from it.
    Kelm2ColorLuts luts{logQParametersNominal, spaces};
    const double points[4][3] = {{0.2, 0.3, 0.4}, {0.6, 0.4, 0.3}, {0.5, 0.5, 0.5}, {0.9, 0.1, 0.7}};

    // Evaluates one node at the four fixed points and flattens the results into twelve values,
    // red, green and blue per point; EXPECT_EQ on two such vectors demands bit-identical output.
    std::vector<double> sampleNode(int node) {
        std::vector<double> values;
        LutFunc3D* f = luts.getNodeFunction(node);
        for (const auto& p : points) {
            double out[3];
            evalAt(f, p[0], p[1], p[2], out);
            values.insert(values.end(), out, out + 3);
        }
        return values;
    }
};

// CDL slope 3011 (channel 0, see CdlNodeTest) and saturation 0.7 are set so that node 14 moves
// away from node 10; with space 0 as the target, nodes 12 and 13 must still match 10 and 14
// exactly, with no conversion rounding in between.
TEST_F(ColorLutsTest, DefaultSpaceNodesNeedNoConversion) {
    luts.setTargetColorSpace(*spaces.get(0));
    luts.setCdlParameter(3011, 1.2);
    luts.setSaturation(0.7);
    EXPECT_EQ(sampleNode(12), sampleNode(10));
    EXPECT_EQ(sampleNode(13), sampleNode(14));
    EXPECT_NE(sampleNode(14), sampleNode(10));
}

TEST_F(ColorLutsTest, HdrTargetsGiveTheLegacyLookForTheDefaultSpace) {
    // Spaces 5 and 6 are the HDR entries of the table; for them nodes 12 and 13 return the legacy
    // look object itself, not a copy, while 10 and 14 stay distinct.
    for (int space : {5, 6}) {
        luts.setTargetColorSpace(*spaces.get(space));
        EXPECT_EQ(luts.getNodeFunction(12), &luts.legacyLook()) << space;
        EXPECT_EQ(luts.getNodeFunction(13), &luts.legacyLook()) << space;
        EXPECT_NE(luts.getNodeFunction(10), &luts.legacyLook());
        EXPECT_NE(luts.getNodeFunction(14), &luts.legacyLook());
    }
    // Another SDR target is converted to colour space 0.
    luts.setTargetColorSpace(*spaces.get(1));
    // An SDR target other than space 0 passes through a conversion, so node 12 no longer matches
    // node 10 bit for bit.
    EXPECT_NE(sampleNode(12), sampleNode(10));
}

TEST_F(ColorLutsTest, UserLutAndTransform) {
    // Two points per axis from the interleaved identity mesh (planar flag false) with scale 65535,
    // so the stored LUT maps each input back onto itself.
    luts.setUserLut(2, kIdentityMesh, false, 65535);
    ASSERT_TRUE(luts.hasUserLut());
    // With a user LUT the video parameters go to the transform, which becomes active.
    luts.setVideoParameter(5040, 0);
    EXPECT_TRUE(luts.videoLookTransform().isActive());
    double out[3];
    evalAt(luts.getNodeFunction(10), 0.7, 0.3, 0.2, out);
    // With the transform active, node 10 is expected to give red and green equal for the input
    // (0.7, 0.3, 0.2).
    EXPECT_NEAR(out[0], out[1], 1e-6);
    // Node 15 ignores the active transform: the user LUT alone.
    evalAt(luts.getNodeFunction(15), 0.7, 0.3, 0.2, out);
    EXPECT_NEAR(out[0], 0.7, 1e-12);
    EXPECT_NEAR(out[1], 0.3, 1e-12);
    EXPECT_NEAR(out[2], 0.2, 1e-12);

    // Reloaded as planar before clearing, so the geometry read back after clearing shows whether
    // the planar flag survives.
    luts.setUserLut(2, kIdentityMesh, true, 65535);
    luts.clearUserLut();
    EXPECT_FALSE(luts.hasUserLut());
    EXPECT_EQ(luts.userLut3D(), nullptr);
    int scale, n;
    bool planar;
    luts.getUserLutGeometry(scale, n, planar);
    // After clearing, the geometry reads back a scale of 1 and zero points per axis.
    EXPECT_EQ(scale, 1);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(planar);  // kept
    // Without a user LUT nodes 10 and 15 are the built-in look.
    std::vector<double> builtIn;
    for (const auto& p : points) {
        double o[3];
        luts.videoLook().eval(p[0], p[1], p[2], o[0], o[1], o[2]);
        builtIn.insert(builtIn.end(), o, o + 3);
    }
    EXPECT_EQ(sampleNode(10), builtIn);
    EXPECT_EQ(sampleNode(15), builtIn);
}

// At exposure index 1600 logQ reaches at least 1, so no stretch is applied: gain 1 and offset 0.
TEST_F(ColorLutsTest, NormalizationByExposureIndex) {
    double gain, offset;
    luts.setExposureIndex(1600);
    ASSERT_GE(luts.logQ().maxValue(), 1);
    luts.updateNormalization(gain, offset);
    EXPECT_EQ(gain, 1);
    EXPECT_EQ(offset, 0);

    // At 800 the logQ white lies below 1, so normalization must raise the look's largest output at
    // that white to its largest output at input 1, which needs a gain above 1.
    luts.setExposureIndex(800);
    const double white = luts.logQ().maxValue();
    ASSERT_LT(white, 1);
    luts.updateNormalization(gain, offset);
    EXPECT_GT(gain, 1);
    double atWhite[3], atOne[3];
    luts.videoLook().eval(white, white, white, atWhite[0], atWhite[1], atWhite[2]);
    luts.videoLook().eval(1, 1, 1, atOne[0], atOne[1], atOne[2]);
    const double hi = std::max({atWhite[0], atWhite[1], atWhite[2]});
    EXPECT_NEAR(hi * gain + offset, std::max({atOne[0], atOne[1], atOne[2]}), 1e-12);
    EXPECT_EQ(luts.normalization().slope(), gain);
    double back;
    // Feeds the normalization's own output at 0.5 back through the inverse, checking the round
    // trip within 1e-12.
    luts.inverseNormalization(luts.normalization().eval(0.5), back);
    EXPECT_NEAR(back, 0.5, 1e-12);
}

TEST_F(ColorLutsTest, ParametersAndTheirErrors) {
    // CDL ids as the checks bear out: 3011 to 3013 set the slopes of channels 0 to 2, 3001 to 3003
    // the offsets, 3021 to 3023 the powers; one call leaves the other channels at their defaults.
    luts.setCdlParameter(3012, 1.2);
    EXPECT_EQ(luts.cdl(1).slope(), 1.2);
    EXPECT_EQ(luts.cdl(0).slope(), 1);
    EXPECT_EQ(luts.cdl(2).slope(), 1);
    luts.setCdlParameter(3003, 0.1);
    luts.setCdlParameter(3021, 2);
    EXPECT_EQ(luts.cdl(2).offset(), 0.1);
    EXPECT_EQ(luts.cdl(0).power(), 2);
    // Ids just outside those ranges, such as 3004 or 3014, raise code 4 with "Unknown parameter";
    // the video ids below raise the same.
    for (int id : {3004, 3000, 3014, 3024, 3040})
        expectSignal([&] { luts.setCdlParameter(id, 1); }, 4, "Unknown parameter");
    for (int id : {5041, 5050, 5060, 5076, 4001})
        expectSignal([&] { luts.setVideoParameter(id, 1); }, 4, "Unknown parameter");
    // Only nodes 10, 12, 13, 14 and 15 are used by these tests; 11, 0, 16 and -1 raise code 4.
    for (int node : {0, 11, 16, -1})
        expectSignal([&] { luts.getNodeFunction(node); }, 4, "Unknown 3dlut node");

    luts.setVideoParameter(5070, 0.5);
    luts.setVideoParameter(5051, 2);
    EXPECT_EQ(luts.videoLook().videoCurve(0).exponent(), 1);
    EXPECT_EQ(luts.videoLook().videoCurve(1).exponent(), 0.5);
    // Out-of-range values raise code 3 rather than 4; the message text, spelling included, must
    // match exactly.
    expectSignal([&] { luts.setVideoParameter(5061, 2.5); }, 3, "Illegal value for hue satureation");
    expectSignal([&] { luts.setVideoToneCurve(0.5, 1.5); }, 3, "Illegal value for knee point");
}

TEST_F(ColorLutsTest, SaturationMatrix) {
    // Saturation 1 yields exactly the identity matrix.
    luts.setSaturation(1);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(luts.saturationMatrix()[i], Matrix3()[i]) << i;
    // Saturation 0 fills every row with the same weights, so each output channel becomes one
    // weighted sum of the input.
    luts.setSaturation(0);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_DOUBLE_EQ(luts.saturationMatrix().at(row, col), Kelm2ColorLuts::kSaturationWeights[col]);
}

TEST_F(ColorLutsTest, LookCurveSamplesTheGreenChannel) {
    luts.setUserLut(2, kIdentityMesh, false, 65535);
    LutFunc* curve = luts.refreshLookCurve();
    // The curve samples 33 points, i/32 scaled to 65535 and rounded: for i = 1, 0.03125·65535 +
    // 0.5 = 2048.47, giving 2048; for i = 32 the entry is 65535.
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(luts.lookCurveTable()[i], static_cast<uint16_t>(i * 0.03125 * 65535 + 0.5)) << i;
    EXPECT_NEAR(curve->eval(0.5), 0.5, 1e-5);
    // A mesh whose entries exceed its scale is held to the table's range.
    luts.setUserLut(2, kIdentityMesh, false, 1000);
    luts.refreshLookCurve();
    EXPECT_EQ(luts.lookCurveTable()[32], 65535);
}

// logQ is owned once; curve, spareCurve and logFunction only refer (here to logQ and to an
// object owned elsewhere), so destruction deletes nothing twice.
TEST(ColorLutsOwnershipTest, PlainReferencesOwnNothing) {
    ColorSpaces spaces;
    Lut outside;
    {
        Kelm2ColorLuts luts(logQParametersNominal, spaces);
        luts.logFunction = &luts.logQ();
        luts.curve = &outside;
        luts.spareCurve = &luts.logQ();
        EXPECT_EQ(luts.logFunction->eval(0.18), luts.logQ().eval(0.18));
    }
    // outside is still usable after luts is destroyed, so the destructor left the referenced
    // object alone.
    EXPECT_EQ(outside.eval(0.4), 0.4);
}

TEST(ColorConversionFuncTest, SpaceZeroToItself) {
    ColorSpaces spaces;
    ColorConversionFunc f(spaces.get(0), spaces.get(0));
    EXPECT_TRUE(f.isIdentity());
    // prepare(false) is called before evaluating, as every use here does.
    f.prepare(false);
    double out[3];
    evalAt(&f, 0.5, 0.5, 0.5, out);
    for (double v : out) EXPECT_NEAR(v, 0.5, 1e-9);
    // Out-of-range inputs are clamped: 1.5 comes out as 1 and -0.1 as 0.
    evalAt(&f, 1.5, 0.2, -0.1, out);
    EXPECT_NEAR(out[0], 1, 1e-12);
    EXPECT_NEAR(out[2], 0, 1e-12);
    ColorConversionFunc other(spaces.get(0), spaces.get(1));
    EXPECT_FALSE(other.isIdentity());
}

TEST(ViewsTest, LegacyViewAndLogView) {
    ColorSpaces spaces;
    TarvoLegacyView legacy;
    Matrix3 m;
    legacy.conversionMatrix(*spaces.get(0), m);
    // The legacy view ignores the target space and returns the legacy look's fixed matrix.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], TarvoLegacyLook::kMatrix[i]) << i;
    legacy.lumaMatrix(m);
    // 0.715169 is the BT.709 green weight that color_spaces_test also expects for space 0.
    EXPECT_EQ(m.at(2, 1), 0.715169);
    EXPECT_EQ(legacy.transferFunction(true), legacy.transferFunction(false));

    LogqView log;
    // The logQ view returns the identity matrix for every space and identity transfer functions
    // both ways.
    for (int s = 0; s < ColorSpaces::kCount; ++s) {
        log.conversionMatrix(*spaces.get(s), m);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], Matrix3()[i]);
    }
    EXPECT_EQ(log.transferFunction(false)->eval(0.37), 0.37);
    EXPECT_EQ(log.inverseTransferFunction(2, false)->eval(0.37), 0.37);
    // isLogqView separates the logQ view from the legacy view and from an ordinary display space.
    EXPECT_TRUE(LogqView::isLogqView(log));
    EXPECT_FALSE(LogqView::isLogqView(legacy));
    EXPECT_FALSE(LogqView::isLogqView(*spaces.get(0)));
}

// The CDL stage of node 14 (three CDL functions and the saturation matrix, here in front of an
// identity user LUT) against the same ASC CDL applied by OpenColorIO's own tool. OpenColorIO's
// saturation weights are the rounded Rec. 709 ones, hence the wider tolerance below
// saturation 1.
TEST(CdlNodeTest, AgreesWithOpenColorIO) {
    // The test depends on ociochecklut being on the path.
    FERRULE_REQUIRE_TOOL("ociochecklut");
    struct Case {
        double slope[3], offset[3], power[3], saturation;
    };
    const Case cases[] = {{{1.1, 0.9, 1.05}, {0.01, -0.02, 0.03}, {1.2, 0.8, 1.0}, 1.0},
                          {{0.8, 1.0, 0.95}, {0.05, 0.0, -0.01}, {1.0, 1.3, 0.9}, 0.8},
                          {{1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, 1.2}};
    const double inputs[][3] = {{0.5, 0.4, 0.3}, {0.2, 0.25, 0.35}};
    // mkdtemp replaces the X's in place, so the buffer must be writable and the directory name is
    // read back from it.
    char dir[] = "/tmp/cdl_testXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/look.cc";
    for (const Case& c : cases) {
        {
            std::ofstream cc(path);
            char text[512];
            snprintf(text, sizeof text,
                     "<ColorCorrection id=\"t\">\n<SOPNode>\n<Slope>%.9g %.9g %.9g</Slope>\n"
                     "<Offset>%.9g %.9g %.9g</Offset>\n<Power>%.9g %.9g %.9g</Power>\n</SOPNode>\n"
                     "<SatNode>\n<Saturation>%.9g</Saturation>\n</SatNode>\n</ColorCorrection>\n",
                     c.slope[0], c.slope[1], c.slope[2], c.offset[0], c.offset[1], c.offset[2], c.power[0],
                     c.power[1], c.power[2], c.saturation);
            cc << text;
        }
        // A fresh object per case keeps one case's CDL values out of the next.
        ColorSpaces spaces;
        Kelm2ColorLuts luts(logQParametersNominal, spaces);
        // The identity user LUT keeps node 14 to the CDL and saturation stages alone.
        luts.setUserLut(2, kIdentityMesh, false, 65535);
        for (int ch = 0; ch < 3; ++ch) {
            luts.setCdlParameter(3011 + ch, c.slope[ch]);
            luts.setCdlParameter(3001 + ch, c.offset[ch]);
            luts.setCdlParameter(3021 + ch, c.power[ch]);
        }
        luts.setSaturation(c.saturation);
        LutFunc3D* node14 = luts.getNodeFunction(14);
        for (const auto& in : inputs) {
            double ours[3];
            evalAt(node14, in[0], in[1], in[2], ours);
            // std::to_string prints six decimals, which holds these inputs exactly.
            const std::string command = "ociochecklut '" + path + "' " + std::to_string(in[0]) + " " +
                                        std::to_string(in[1]) + " " + std::to_string(in[2]);
            FILE* p = popen(command.c_str(), "r");
            ASSERT_NE(p, nullptr);
            double theirs[3] = {-1, -1, -1};
            const int read = fscanf(p, "%lf %lf %lf", &theirs[0], &theirs[1], &theirs[2]);
            pclose(p);
            ASSERT_EQ(read, 3) << command;
            // 1e-6 when saturation is 1, where the differing weights play no part; otherwise 1e-4.
            const double tolerance = c.saturation == 1.0 ? 1e-6 : 1e-4;
            for (int ch = 0; ch < 3; ++ch) {
                // Our output is also required to stay in [0, 1].
                ASSERT_GE(ours[ch], 0);
                ASSERT_LE(ours[ch], 1);
                EXPECT_NEAR(ours[ch], theirs[ch], tolerance) << command << " channel " << ch;
            }
        }
    }
    // The file must be removed before rmdir, which only deletes an empty directory.
    std::remove(path.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace CameraImageCore
