/*
 * Tests the numeric helpers: a spline through knots with given values and slopes, basis and
 * rounding helpers, and 3x3 matrix operations. Spline setters take a knot index, and any index
 * outside the knots raises a CicSignal with code 1 without changing the knot arrays.
 * computeCoefficients runs after the knots are set and before eval. Matrix3 is indexed row by row,
 * as applyMatrix's results show.
 */
#include "colorscience/cic_math.h"

#include "colorscience/cic_signal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace CameraImageCore {
namespace {


TEST(SplineTest, StraightLineHasNoCurvature) {
    Spline s(2);
    s.setX(0, 0, false);
    s.setY(0, 0, false);
    s.setSlope(0, 1, false);
    s.setX(1, 1, false);
    s.setY(1, 1, false);
    s.setSlope(1, 1, false);
    EXPECT_EQ(s.computeCoefficients(), 1);
    EXPECT_EQ(s.c2[0], 0);
    EXPECT_EQ(s.c3[0], 0);
    // A line through (0, 0) and (1, 1) with slope 1 at both ends evaluates to x itself.
    EXPECT_DOUBLE_EQ(s.eval(0.25), 0.25);
}

TEST(SplineTest, EvaluationAtAndBeyondTheKnots) {
    Spline s(3);
    const double xs[] = {0, 1, 3}, ys[] = {2, 5, 4}, ms[] = {0, 1, -1};
    for (int i = 0; i < 3; ++i) {
        s.setX(i, xs[i], false);
        s.setY(i, ys[i], false);
        s.setSlope(i, ms[i], false);
    }
    s.computeCoefficients();
    // Below the first knot eval holds the first value, and above the last it holds the last value.
    // lastSegment reads 0 below the knots, and 2 from the inner knot on and past the end.
    EXPECT_EQ(s.eval(-1), 2);
    EXPECT_EQ(s.lastSegment, 0);
    EXPECT_EQ(s.eval(1), 5);  // an inner knot starts its own segment
    EXPECT_EQ(s.lastSegment, 2);
    EXPECT_EQ(s.eval(3), 4);
    EXPECT_EQ(s.eval(7), 4);
    EXPECT_EQ(s.lastSegment, 2);
    // The segment ends at the next knot with that knot's slope.
    EXPECT_NEAR(s.eval(3 - 1e-7), 4, 1e-6);
    // The forward difference just after x = 1 matches knot 1's slope of 1.
    EXPECT_NEAR((s.eval(1 + 1e-6) - s.eval(1)) / 1e-6, 1, 1e-5);
    Spline copy(s);
    EXPECT_EQ(copy.eval(2), s.eval(2));
}

TEST(SplineTest, BadKnotIndexRaisesCode1AndChangesNothing) {
    Spline s(2);
    // y is set directly so the check after the loop can see any write made by a failing call.
    s.y = {0.4, 0.6};
    for (int i : {-1, 2}) {
        try {
            s.setY(i, 9, true);
            FAIL() << i;
        } catch (const CicSignal& sig) {
            EXPECT_EQ(sig.code, 1);
            EXPECT_STREQ(sig.message, "illegal knot index");
        }
        EXPECT_THROW(s.updateKnot(i), CicSignal);
        EXPECT_THROW(s.blendSlope(i, 1, 1, false), CicSignal);
    }
    EXPECT_EQ(s.y, (std::vector<double>{0.4, 0.6}));
    // blendY mixes the stored and new values, 0.25 × 0.4 + 0.75 × 0.8 = 0.7, then stores the
    // result and returns it.
    EXPECT_DOUBLE_EQ(s.blendY(0, 0.8, 0.25, false), 0.7);
    EXPECT_DOUBLE_EQ(s.y[0], 0.7);
}

TEST(NumericHelpersTest, Table) {
    double h[4];
    // At the start knot the basis selects only the start value; at the end knot only the end
    // value. The end case's last entry is negative zero, which compares equal to 0.
    hermiteBasis(0.8, 0.8, 1.8, h);
    EXPECT_EQ(std::vector<double>(h, h + 4), (std::vector<double>{1, 0, 0, 0}));
    hermiteBasis(1.8, 0.8, 1.8, h);
    EXPECT_EQ(std::vector<double>(h, h + 4), (std::vector<double>{0, 1, 0, -0.0}));
    double r, b;
    gainsToChromaticity(2, 2, r, b);
    EXPECT_DOUBLE_EQ(r, 0.25);
    EXPECT_DOUBLE_EQ(b, 0.25);
    EXPECT_EQ(roundHalfAway(2.5f), 3.0f);
    EXPECT_EQ(roundHalfAway(-2.5f), -3.0f);
    EXPECT_EQ(roundHalfAway(0.49999997f), 1.0f);  // x + 0.5 rounds up in single precision
    EXPECT_DOUBLE_EQ(::CameraImageCore::log2(8.0), 3.0);
    // The last argument is a tolerance in units in the last place. 1 + 2e-16 rounds to one unit
    // above 1 and 1 + 5e-16 to two, so 1 fails and 4 passes.
    EXPECT_TRUE(almostEqual(1.0, 1.0 + 2e-16, 1));
    EXPECT_FALSE(almostEqual(1.0, 1.0 + 5e-16, 1));
    EXPECT_TRUE(almostEqual(1.0, 1.0 + 5e-16, 4));
}

TEST(MatrixTest, InvertMultiplyAndApply) {
    Matrix3 a(2, 1, 0, 0, 1, 3, 1, 0, 1), inv, prod;
    bool ok = false;
    invertMatrix(a, inv, ok);
    ASSERT_TRUE(ok);
    multiplyMatrix(a, inv, prod);
    // Indices 0, 4 and 8 are the diagonal and must be 1; the rest must be 0.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(prod[i], i % 4 == 0 ? 1 : 0, 1e-15);
    double o0, o1, o2;
    // (2·1 + 1·2 + 0·3, 0·1 + 1·2 + 3·3, 1·1 + 0·2 + 1·3) gives 4, 11 and 4; the integer version
    // must agree.
    applyMatrix(a, 1, 2, 3, o0, o1, o2);
    EXPECT_EQ(o0, 4);
    EXPECT_EQ(o1, 11);
    EXPECT_EQ(o2, 4);
    const int32_t mi[9] = {2, 1, 0, 0, 1, 3, 1, 0, 1};
    int32_t i0, i1, i2;
    applyMatrixInt(mi, 1, 2, 3, i0, i1, i2);
    EXPECT_EQ(i0, 4);
    EXPECT_EQ(i1, 11);
    EXPECT_EQ(i2, 4);
    multiplyMatrix(a, a, a);  // the output may be an input
    // The first entry of a·a is 2·2 + 1·0 + 0·1 = 4, so the aliased output was not read while
    // being written.
    EXPECT_EQ(a[0], 4);
}

TEST(MatrixTest, SingularMatrixLeavesOutputAlone) {
    Matrix3 zeroRow(1, 2, 3, 0, 0, 0, 4, 5, 6), out(9, 9, 9, 9, 9, 9, 9, 9, 9);
    bool ok = true;
    // A zero row makes the matrix singular: ok goes false and every output entry keeps its 9.
    invertMatrix(zeroRow, out, ok);
    EXPECT_FALSE(ok);
    for (double v : out.m) EXPECT_EQ(v, 9);
}

TEST(MatrixTest, SaturationDiagonalAndNormalize) {
    Matrix3 m(0.5, 0.3, 0.2, 0.1, 0.8, 0.1, 0.0, 0.2, 0.8), out;
    const double w[3] = {0.25, 0.5, 0.25};
    // Factor 1 returns the matrix unchanged; factor 0 replaces each row with the w-weighted sum of
    // all three rows.
    saturationMatrix(m, w, 1, out);
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(out[i], m[i]);
    saturationMatrix(m, w, 0, out);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(out.at(i, j), 0.25 * m.at(0, j) + 0.5 * m.at(1, j) + 0.25 * m.at(2, j));
    const double v[3] = {2, 3, 4};
    diagonalMatrix(v, out);
    EXPECT_EQ(out[4], 3);
    EXPECT_EQ(out[1], 0);
    Matrix3 big(1, 1, 0, 0, 2, 2, 0, 0, 1);
    // The rows of big sum to 2, 4 and 1, so every entry is divided by the largest sum, 4, and the
    // centre 2 becomes 0.5.
    normalizeMatrixRows(big, out);
    EXPECT_EQ(out[4], 0.5);
    normalizeMatrixRows(m, out);  // largest row sum is 1: copied
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], m[i]);
    uint16_t src[24], dst[24] = {};
    for (int i = 0; i < 24; ++i) src[i] = uint16_t(i * 7);
    // A mesh of 2 points per axis holds 2·2·2·3 = 24 values, and all of them are copied.
    copyMesh(src, dst, 2);
    EXPECT_EQ(std::vector<uint16_t>(dst, dst + 24), std::vector<uint16_t>(src, src + 24));
}

}  // namespace
}  // namespace CameraImageCore
