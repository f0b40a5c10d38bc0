/*
 * Tests the sampling and chaining helpers around LutFunc, which maps one value, and LutFunc3D,
 * which maps RGB. sample fills doubles at N grid points per axis, and sampleInt stores the results
 * rounded and clamped at an integer scale. Composites chain functions, and the fixed-size chain
 * refuses members beyond ten. The helper classes make each result traceable: Probe3D offsets green
 * by 10 and blue by 20 so a sample tells where it was taken, Recorder logs every argument it sees,
 * and Affine computes a·x + b.
 */
#include "colorscience/lut_func.h"

#include "colorscience/cic_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace CameraImageCore {
namespace {

// Encodes the coordinates so that a sample tells where it was taken.
class Probe3D : public LutFunc3D {
public:
    void eval(double r, double g, double b, double& o0, double& o1, double& o2) const override {
        o0 = r;
        o1 = g + 10;
        o2 = b + 20;
    }
};

class Affine : public LutFunc {
public:
    Affine(double a, double b) : a_(a), b_(b) {}
    double eval(double x) const override { return a_ * x + b_; }

private:
    double a_, b_;
};

class Recorder : public LutFunc {
public:
    double eval(double x) const override {
        seen.push_back(x);
        return x;
    }
    // Mutable because eval is const.
    mutable std::vector<double> seen;
};

TEST(LutFuncSampleTest, ThreeDimensionalLayoutAtTwoPoints) {
    Probe3D probe;
    std::vector<double> out(24, -1);
    probe.sample(2, out.data(), false);
    // Removes the probe's offsets. Sample n sits at (ir·2 + ig)·2 + ib, so sample 1 varies blue,
    // sample 2 green and sample 4 red.
    auto at = [&](int n) { return std::vector<double>{out[3 * n], out[3 * n + 1] - 10, out[3 * n + 2] - 20}; };
    EXPECT_EQ(at(1), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(at(2), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(at(4), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(at(7), (std::vector<double>{1, 1, 1}));
    std::vector<double> planar(24, -1);
    probe.sample(2, planar.data(), true);
    // 10 is the green of sample 0, the first entry of the green plane.
    EXPECT_EQ(planar[8], 10);        // green plane starts at N³
    EXPECT_EQ(planar[16 + 1], 21);   // blue of sample 1
    EXPECT_EQ(planar[4], 1);         // red of sample 4
}

TEST(LutFuncSampleTest, SinglePointWritesOneSampleAtTheOrigin) {
    Probe3D probe;
    std::vector<double> out(6, -1);
    probe.sample(1, out.data(), false);
    EXPECT_EQ(out, (std::vector<double>{0, 10, 20, -1, -1, -1}));
    probe.sample(0, out.data(), false);
    EXPECT_EQ(out[0], 0);
}

TEST(LutFuncSampleTest, CoordinatesAreAccumulated) {
    Recorder rec;
    std::vector<double> out(11);
    // The coordinates are built by repeatedly adding 1/10, not as k/10, so the test replays the
    // same additions.
    rec.sample(11, out.data());
    double x = 0, step = 1.0 / 10;
    for (int k = 0; k < 11; ++k, x += step) EXPECT_EQ(rec.seen[k], x);
    EXPECT_NE(rec.seen[10], 1.0);  // 0.1 added ten times is not 1
}

TEST(LutFuncSampleTest, IntegerForm) {
    struct Row {
        double v;
        uint16_t expected;
    };
    // Values are rounded half up and clamped: 0.5·65535 = 32767.5 gives 32768, −0.3 gives 0 and
    // 1.7 gives 65535.
    const Row rows[] = {{1.0, 65535}, {0.5, 32768}, {-0.3, 0}, {1.7, 65535}};
    for (const Row& row : rows) {
        Affine constant(0, row.v);
        uint16_t out[2];
        constant.sampleInt(2, out, 65535);
        EXPECT_EQ(out[0], row.expected) << row.v;
    }
    Affine notANumber(0, NAN);  // counts as below 0
    uint16_t nanOut[1];
    notANumber.sampleInt(1, nanOut, 65535);
    EXPECT_EQ(nanOut[0], 0);
    Affine half(0, 0.5);
    uint16_t out[3];
    half.sampleInt(1, out, 70000);  // 35000.5 truncated, low 16 bits
    EXPECT_EQ(out[0], 35000);
    LutFuncTriple triple(&half, &identityLutFunc, &half);
    uint16_t rgb[6];
    // Planar output: the red plane holds half at both points, 511.5 rounded to 512. The green
    // plane is the identity at 0 and 1, giving 0 and 1023. The blue plane matches the red.
    triple.sampleInt(2, rgb, true, 1023);
    EXPECT_EQ(std::vector<uint16_t>(rgb, rgb + 6), (std::vector<uint16_t>{512, 512, 0, 1023, 512, 512}));
    double rgbd[6];
    // The triple samples one grid of N points and applies its own function to each channel: (0.5,
    // 0, 0.5), then (0.5, 1, 0.5).
    triple.sample(2, rgbd, false);
    EXPECT_EQ(std::vector<double>(rgbd, rgbd + 6), (std::vector<double>{0.5, 0, 0.5, 0.5, 1, 0.5}));
}

TEST(LutFuncSampleTest, SampleIntTableSteps) {
    Recorder rec;
    uint16_t out[4096];
    // Four entries are sampled at 0, 0.25, 0.5 and 1.0. For 4096 the step is 1/4095, accumulated
    // by addition. In both cases the last coordinate is exactly 1.0.
    rec.sampleIntTable(4, out, 65535);
    EXPECT_EQ(rec.seen, (std::vector<double>{0, 0.25, 0.5, 1.0}));
    EXPECT_EQ(out[3], 65535);
    rec.seen.clear();
    rec.sampleIntTable(4096, out, 65535);
    ASSERT_EQ(rec.seen.size(), 4096u);
    double x = 0, step = 1.0 / 4095;
    for (int k = 0; k < 4095; ++k, x += step) ASSERT_EQ(rec.seen[k], x) << k;
    EXPECT_EQ(rec.seen[4095], 1.0);
}

TEST(LutFuncChainTest, SmallChainHoldsTen) {
    LutComposite3DSmall chain;
    MatrixLut scale(Matrix3(0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5));
    for (int i = 0; i < 10; ++i) chain.push(&identityLutFunc3D);
    try {
        // The eleventh push throws CicSignal with code 5 and leaves the count at 10.
        chain.push(&scale);
        FAIL();
    } catch (const CicSignal& s) {
        EXPECT_EQ(s.code, 5);
        EXPECT_STREQ(s.message, "Exceed maximum number of LutFun3D transformations");
    }
    EXPECT_EQ(chain.count(), 10);
    double r, g, b;
    chain.eval(0.8, 0.4, 0.2, r, g, b);
    EXPECT_EQ(r, 0.8);  // the refused member is not there
    chain.clear();
    for (int i = 0; i < 10; ++i) chain.push(&scale);
    chain.eval(1, 1, 1, r, g, b);
    // Ten halvings of 1 give 2⁻¹⁰ = 1/1024.
    EXPECT_EQ(r, 1.0 / 1024);
}

TEST(LutFuncChainTest, DefaultsAndChains) {
    double r, g, b;
    LutComposite3D empty;
    empty.eval(1.5, -2, 0.3, r, g, b);
    EXPECT_EQ(std::vector<double>({r, g, b}), (std::vector<double>{1.5, -2, 0.3}));
    LutComposite3DSmall emptySmall;
    emptySmall.eval(1.5, -2, 0.3, r, g, b);
    EXPECT_EQ(std::vector<double>({r, g, b}), (std::vector<double>{1.5, -2, 0.3}));
    MatrixLut matrix;
    matrix.eval(1.5, -0.2, 0.5, r, g, b);
    // The default MatrixLut passes 0.5 through but gives 1 and 0 for 1.5 and −0.2, so its output
    // is held to [0, 1] here.
    EXPECT_EQ(std::vector<double>({r, g, b}), (std::vector<double>{1, 0, 0.5}));
    LutAdapter adapter;
    adapter.eval(1.5, -0.2, 0.5, r, g, b);
    EXPECT_EQ(std::vector<double>({r, g, b}), (std::vector<double>{1.5, -0.2, 0.5}));
    LutFuncTriple triple;
    triple.eval(0.3, r, g, b);
    EXPECT_EQ(std::vector<double>({r, g, b}), (std::vector<double>{0.3, 0.3, 0.3}));

    Affine twice(2, 0), plusOne(1, 1);
    LutComposite composite(&twice, &plusOne);
    // plusOne runs first (1 → 2) and then twice (2 → 4), so LutComposite(a, b) applies b and then
    // a.
    EXPECT_EQ(composite.eval(1), 4);
    LutFuncTriple fromFuncs(&twice, &plusOne, &identityLutFunc);
    LutAdapter fromTriple(fromFuncs);
    LutComposite3D chain;
    chain.push(&fromTriple);
    chain.push(&matrix);
    chain.eval(0.3, -0.5, 0.25, r, g, b);
    // The triple first gives (0.6, 0.5, 0.25), then the matrix keeps these inside [0, 1], so
    // LutComposite3D runs its members in push order.
    EXPECT_EQ(std::vector<double>({r, g, b}), (std::vector<double>{0.6, 0.5, 0.25}));
    InverseLutFunc inverse(&identityLutFuncInv);
    EXPECT_EQ(inverse.eval(0.7), 0.7);
}

// The mean of the two evaluated neighbours L and H, on the stored integers.
TEST(LutFuncSampleTest, CoarseModeAveragesEvaluatedNeighbours) {
    // A curved function, so that the averages differ from a full evaluation.
    class Curved : public LutFunc3D {
    public:
        void eval(double r, double g, double b, double& o0, double& o1, double& o2) const override {
            o0 = r * r;
            o1 = g * b;
            o2 = (r + g + b) / 3 * b;
            ++calls;
        }
        mutable int calls = 0;
    } curved;
    const int n = 5;
    std::vector<uint16_t> full(3 * 125), coarse(3 * 125);
    // Arguments: mesh points, output, planar flag, scale, coarse flag.
    curved.sampleInt(n, full.data(), false, 65535, false);
    curved.calls = 0;
    curved.sampleInt(n, coarse.data(), false, 65535, true);
    // Coarse mode evaluates only the even grid indices 0, 2 and 4 on each axis: 3³ = 27 calls.
    EXPECT_EQ(curved.calls, 27);
    auto idx = [&](int i, int j, int k) { return std::size_t((i * n + j) * n + k); };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                for (int c = 0; c < 3; ++c) {
                    uint16_t got = coarse[3 * idx(i, j, k) + c];
                    if (i % 2 == 0 && j % 2 == 0 && k % 2 == 0) {
                        ASSERT_EQ(got, full[3 * idx(i, j, k) + c]);
                        continue;
                    }
                    // An odd index rounds down for L and up for H on each odd axis. The mean uses
                    // integer division of the stored values, so it truncates toward zero.
                    int lo = full[3 * idx(i - i % 2, j - j % 2, k - k % 2) + c];
                    int hi = full[3 * idx(i + i % 2, j + j % 2, k + k % 2) + c];
                    ASSERT_EQ(got, lo + (hi - lo) / 2) << i << j << k << c;
                }
    // Planar gives the same values in planes.
    std::vector<uint16_t> planar(3 * 125);
    // With the coarse flag, planar output holds the same values as interleaved output, laid out in
    // planes.
    curved.sampleInt(n, planar.data(), true, 65535, true);
    for (std::size_t s = 0; s < 125; ++s)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(planar[c * 125 + s], coarse[3 * s + c]);
}

}  // namespace
}  // namespace CameraImageCore
