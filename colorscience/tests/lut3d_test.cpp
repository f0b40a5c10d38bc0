/*
 * Tests Lut3D, which maps RGB through an N³ mesh of 16-bit entries divided by a scale and returns
 * its input unchanged when it holds no table. The mesh can be interleaved or planar and is
 * interpolated tetrahedrally or tricubically. Meshes are built by makeMesh in grid order, with
 * entry (ir·N + ig)·N + ib, blue varying fastest. The tests cover exact reproduction and
 * extrapolation of identity meshes, cell location and its clamping, the cached cell and corner
 * offsets, refusal of bad tables, agreement with OpenColorIO's tetrahedral LUT, and the 64-bit
 * tricubic derivative tables.
 */
#include "colorscience/lut3d.h"

#include <OpenColorIO/OpenColorIO.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace CameraImageCore {
namespace {

namespace OCIO = OCIO_NAMESPACE;

// Interleaved mesh of N³ entries in grid order from f(ir, ig, ib) -> (r, g, b).
template <class F>
std::vector<uint16_t> makeMesh(int n, F f) {
    // Holds 3·N³ values; the size_t cast comes before the multiplication, so large n cannot
    // overflow int.
    std::vector<uint16_t> mesh(3 * static_cast<std::size_t>(n) * n * n);
    for (int ir = 0; ir < n; ++ir)
        for (int ig = 0; ig < n; ++ig)
            for (int ib = 0; ib < n; ++ib) {
                std::size_t e = (static_cast<std::size_t>(ir) * n + ig) * n + ib;
                f(ir, ig, ib, &mesh[3 * e]);
            }
    return mesh;
}

// Entries are uniform over the full 0–65535 range, each channel drawn on its own.
std::vector<uint16_t> randomMesh(int n, std::mt19937& rng) {
    std::uniform_int_distribution<int> value(0, 65535);
    return makeMesh(n, [&](int, int, int, uint16_t* out) {
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint16_t>(value(rng));
    });
}

// Planar layout: N³ reds, then N³ greens, then N³ blues, with channel c of entry e at c·entries +
// e.
std::vector<uint16_t> toPlanar(const std::vector<uint16_t>& interleaved) {
    std::size_t entries = interleaved.size() / 3;
    std::vector<uint16_t> planar(interleaved.size());
    for (std::size_t e = 0; e < entries; ++e)
        for (int c = 0; c < 3; ++c) planar[c * entries + e] = interleaved[3 * e + c];
    return planar;
}

TEST(Lut3DTest, WithoutTableIsTheIdentity) {
    for (bool tricubic : {false, true}) {
        Lut3D lut(tricubic);
        double r, g, b;
        // Inputs outside [0, 1] pass through unchanged as well.
        lut.eval(0.25, -3, 7, r, g, b);
        EXPECT_EQ(r, 0.25);
        EXPECT_EQ(g, -3);
        EXPECT_EQ(b, 7);
    }
}

// Identity meshes whose entries are exact multiples of the grid step (entry i·step, scale
// (N − 1)·step), so the interpolation is exactly linear.
TEST(Lut3DTest, IdentityMeshReproducesAndExtrapolates) {
    struct Case {
        int n;
        int step;
    };
    // For {2, 65535} the entries are 0 and 65535 with scale 65535. For {33, 2047} the entries are
    // i·2047 up to 65504 with scale 32·2047 = 65504. Either way, grid index i maps exactly to i/(N
    // − 1).
    for (Case c : {Case{2, 65535}, Case{33, 2047}}) {
        auto mesh = makeMesh(c.n, [&](int ir, int ig, int ib, uint16_t* out) {
            out[0] = static_cast<uint16_t>(ir * c.step);
            out[1] = static_cast<uint16_t>(ig * c.step);
            out[2] = static_cast<uint16_t>(ib * c.step);
        });
        // Arguments, as used across this file: mesh points, table, planar flag, scale, tricubic
        // flag.
        Lut3D lut(c.n, mesh.data(), false, (c.n - 1) * c.step, false);
        const double points[][3] = {{0, 0, 0}, {1, 1, 1}, {0.3, 0.7, 0.1}, {0.5, 0.5, 0.5},
                                    {1.5, 0.5, -0.5}, {0.9, 0.2, 0.6}};
        for (const auto& p : points) {
            double r, g, b;
            lut.eval(p[0], p[1], p[2], r, g, b);
            EXPECT_NEAR(r, p[0], 1e-12) << c.n;
            EXPECT_NEAR(g, p[1], 1e-12) << c.n;
            EXPECT_NEAR(b, p[2], 1e-12) << c.n;
        }
    }
}

TEST(Lut3DTest, LocateHoldsTheCellAndKeepsTheFraction) {
    std::vector<uint16_t> mesh(3 * 5 * 5 * 5);
    // Only locate is exercised, so the mesh contents do not matter. With N = 5 there are 4 cells
    // of width 0.25.
    TetrahedralInterpolator interp(mesh.data(), 5, false);
    struct Case {
        double x;
        int cell;
        double fraction;
    };
    // The cell is x·(N − 1) clamped to [0, N − 2], and the fraction is x·4 − cell without
    // clamping. For 0.49: 1.96, so cell 1 with fraction 0.96. For 1.0: 4.0, held at cell 3 with
    // fraction 1. For 1.5: 6.0, cell 3 with fraction 3.
    const Case cases[] = {{0.0, 0, 0.0}, {1.0, 3, 1.0}, {0.5, 2, 0.0}, {0.49, 1, 0.96},
                          {-0.5, 0, -2.0}, {1.5, 3, 3.0}};
    for (const Case& c : cases) {
        double f;
        EXPECT_EQ(interp.locate(c.x, f), c.cell) << c.x;
        EXPECT_NEAR(f, c.fraction, 1e-12) << c.x;
    }
    double f;
    // NaN lands in cell 0, and 1e300 clamps to the last cell instead of overflowing the
    // conversion; the fractions are not checked.
    EXPECT_EQ(interp.locate(std::nan(""), f), 0);
    EXPECT_EQ(interp.locate(1e300, f), 3);
}

TEST(Lut3DTest, PlanarEqualsInterleaved) {
    std::mt19937 rng(7);
    auto mesh = randomMesh(9, rng);
    auto planar = toPlanar(mesh);
    std::uniform_real_distribution<double> coord(-0.2, 1.2);
    for (bool tricubic : {false, true}) {
        // Both layouts must give bit-identical results, for tetrahedral and for tricubic,
        // including at coordinates outside [0, 1].
        Lut3D a(9, mesh.data(), false, 65535, tricubic);
        Lut3D b(9, planar.data(), true, 65535, tricubic);
        for (int i = 0; i < 200; ++i) {
            double r = coord(rng), g = coord(rng), bl = coord(rng);
            double a0, a1, a2, b0, b1, b2;
            a.eval(r, g, bl, a0, a1, a2);
            b.eval(r, g, bl, b0, b1, b2);
            EXPECT_EQ(a0, b0);
            EXPECT_EQ(a1, b1);
            EXPECT_EQ(a2, b2);
        }
    }
}

// Ties follow the table: equal fractions take the last row (7 <- 3, 2 <- 0, 3 <- 2), and
// every tetrahedron gives the same value up to rounding.
TEST(Lut3DTest, TiesFollowTheLastRow) {
    std::mt19937 rng(11);
    auto mesh = randomMesh(2, rng);
    // With scale 1 the output is in raw mesh units. For N = 2 the corner index is 4·ir + 2·ig +
    // ib, so 2 is (0,1,0), 3 is (0,1,1) and 7 is (1,1,1).
    Lut3D lut(2, mesh.data(), false, 1, false);
    auto v = [&](int corner, int channel) {
        return static_cast<double>(mesh[3 * corner + channel]);
    };
    const double f = 0.375;
    double out[3];
    lut.eval(f, f, f, out[0], out[1], out[2]);
    for (int c = 0; c < 3; ++c) {
        double expected = v(0, c);
        // The terms are added in the order the interpolator uses, so EXPECT_EQ can demand exact
        // equality.
        expected += (static_cast<int>(mesh[3 * 7 + c]) - static_cast<int>(mesh[3 * 3 + c])) * f;
        expected += (static_cast<int>(mesh[3 * 2 + c]) - static_cast<int>(mesh[3 * 0 + c])) * f;
        expected += (static_cast<int>(mesh[3 * 3 + c]) - static_cast<int>(mesh[3 * 2 + c])) * f;
        EXPECT_EQ(out[c], expected);
        // The main diagonal: corner 0 + f·(corner 7 − corner 0) whatever the path.
        EXPECT_NEAR(out[c], v(0, c) + f * (v(7, c) - v(0, c)), 1e-9);
    }
    // Two equal fractions and a third on either side agree with the neighbouring rows.
    double lo[3], hi[3];
    // These two points fall into tetrahedra on either side of a tie. Their results must agree,
    // which shows the interpolation is continuous across the shared face.
    lut.eval(0.5, 0.5, 0.5 - 1e-12, lo[0], lo[1], lo[2]);
    lut.eval(0.5, 0.5, 0.5 + 1e-12, hi[0], hi[1], hi[2]);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(lo[c], hi[c], 1e-6);
}

TEST(Lut3DTest, CellCacheIsReusedWithinACell) {
    std::mt19937 rng(3);
    auto mesh = randomMesh(5, rng);
    // With N = 5, the point (0.3, 0.6, 0.8) scales to (1.2, 2.4, 3.2), which is cell (1, 2, 3).
    Lut3D lut(5, mesh.data(), false, 65535, false);
    Interpolator3d* interp = lut.interpolator();
    ASSERT_NE(interp, nullptr);
    // A cell of −1 marks the cache as empty before the first evaluation.
    EXPECT_EQ(interp->cell[0], -1);
    double r, g, b;
    lut.eval(0.3, 0.6, 0.8, r, g, b);
    EXPECT_EQ(interp->cell[0], 1);
    EXPECT_EQ(interp->cell[1], 2);
    EXPECT_EQ(interp->cell[2], 3);
    // base = 3·((1·5 + 2)·5 + 3) = 114. Corner k adds 3 for bit 0 (blue), 15 for bit 1 (green) and
    // 75 for bit 2 (red).
    const int base = 3 * ((1 * 5 + 2) * 5 + 3);
    const int expected[8] = {base, base + 3, base + 15, base + 18, base + 75, base + 78, base + 90, base + 93};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(interp->corners[k], expected[k]) << k;
    // Overwriting the offsets shows whether the next evaluation recomputes them.
    interp->corners[7] = 0;
    // This point stays in the same cell, so the corrupted offset surviving proves the offsets were
    // not recomputed.
    lut.eval(0.31, 0.61, 0.81, r, g, b);
    EXPECT_EQ(interp->corners[7], 0);
    // Red 0.1 scales to 0.4, cell (0, 2, 3), whose corner 7 is entry (1, 3, 4): 3·44 = 132.
    lut.eval(0.1, 0.6, 0.8, r, g, b);
    EXPECT_EQ(interp->cell[0], 0);
    EXPECT_EQ(interp->corners[7], 3 * ((1 * 5 + 3) * 5 + 4));
}

TEST(Lut3DTest, RefusedTablesLeaveTheIdentity) {
    std::vector<uint16_t> mesh(3 * 8, 1000);
    struct Case {
        const uint16_t* table;
        int n;
        int scale;
    };
    const Case cases[] = {{mesh.data(), 1, 65535}, {mesh.data(), 0, 65535}, {mesh.data(), -2, 65535},
                          {mesh.data(), 2, 0}, {nullptr, 2, 65535}, {mesh.data(), 100000, 65535}};
    for (const Case& c : cases) {
        // Each case starts from a valid table, so it shows that a refused setTable also drops the
        // table already held.
        Lut3D lut(2, mesh.data(), false, 65535, false);
        ASSERT_FALSE(lut.empty());
        EXPECT_FALSE(lut.setTable(c.n, c.table, false, c.scale)) << c.n << " " << c.scale;
        EXPECT_TRUE(lut.empty());
        double r, g, b;
        lut.eval(0.2, 0.4, 0.6, r, g, b);
        EXPECT_EQ(r, 0.2);
        EXPECT_EQ(g, 0.4);
        EXPECT_EQ(b, 0.6);
    }
}

TEST(Lut3DTest, AgreesWithOpenColorIOTetrahedral) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> coord(0.0f, 1.0f);
    for (int n : {2, 5, 17, 33}) {
        auto mesh = randomMesh(n, rng);
        auto transform = OCIO::Lut3DTransform::Create(n);
        transform->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
        for (int ir = 0; ir < n; ++ir)
            for (int ig = 0; ig < n; ++ig)
                for (int ib = 0; ib < n; ++ib) {
                    const uint16_t* e = &mesh[3 * ((static_cast<std::size_t>(ir) * n + ig) * n + ib)];
                    // Entries are normalised to floats by 65535 for OpenColorIO, and Lut3D gets
                    // the same scale. OpenColorIO works in float, hence the 2e-6 tolerance.
                    transform->setValue(ir, ig, ib, e[0] / 65535.0f, e[1] / 65535.0f, e[2] / 65535.0f);
                }
        auto config = OCIO::Config::CreateRaw();
        auto cpu = config->getProcessor(transform)->getOptimizedCPUProcessor(OCIO::OPTIMIZATION_NONE);
        Lut3D lut(n, mesh.data(), false, 65535, false);
        for (int i = 0; i < 500; ++i) {
            float px[3] = {coord(rng), coord(rng), coord(rng)};
            double out[3];
            lut.eval(px[0], px[1], px[2], out[0], out[1], out[2]);
            cpu->applyRGB(px);
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(out[c], px[c], 2e-6) << "N " << n << " sample " << i;
        }
    }
}

// f = a + b·r + c·g + d·b + e·r·g·b (grid units) is a tricubic polynomial whose differences
// are exact, so the tricubic interpolation reproduces it up to the rounding of the
// derivative tables.
TEST(Lut3DTest, TricubicReproducesAPolynomialMesh) {
    const int n = 9;
    auto poly = [](double r, double g, double b, int channel) {
        // Converts unit coordinates to the 8 grid steps of a 9-point mesh. Every channel stays
        // within 16 bits; the largest value is channel 1 at 40000 + 50·64 = 43200.
        const double s = 8.0;  // grid steps per unit
        r *= s, g *= s, b *= s;
        switch (channel) {
            case 0: return 1000 + 700 * r + 300 * g + 100 * b + 20 * r * g * b;
            case 1: return 40000 - 900 * r + 50 * g * b;
            default: return 5000 + 10 * r * g + 400 * b;
        }
    };
    auto mesh = makeMesh(n, [&](int ir, int ig, int ib, uint16_t* out) {
        // At grid points the polynomial is an integer, so the cast stores it exactly.
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint16_t>(poly(ir / 8.0, ig / 8.0, ib / 8.0, c));
    });
    // Scale 1 keeps the output in the polynomial's own units, so the 0.5 tolerance is half a mesh
    // unit.
    Lut3D lut(n, mesh.data(), false, 1, true);
    const double points[][3] = {{0, 0, 0},       {0.125, 0.5, 0.75}, {1, 1, 1},       {0.3, 0.6, 0.9},
                                {0.51, 0.2, 0.05}, {0.99, 0.01, 0.5}, {0.7, 0.7, 0.7}};
    for (const auto& p : points) {
        double out[3];
        lut.eval(p[0], p[1], p[2], out[0], out[1], out[2]);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], poly(p[0], p[1], p[2], c), 0.5) << p[0] << " " << c;
    }
}

TEST(Lut3DTest, TricubicDerivativeTablesAreSixtyFourBit) {
    // A mesh alternating 0 and 65535 along every axis drives the third derivative of a
    // 33-point mesh beyond 32 bits before it is scaled to grid steps.
    const int n = 33;
    auto mesh = makeMesh(n, [](int ir, int ig, int ib, uint16_t* out) {
        // A checkerboard on the parity of ir + ig + ib, giving each derivative its largest
        // magnitude.
        uint16_t v = ((ir + ig + ib) & 1) ? 65535 : 0;
        out[0] = out[1] = out[2] = v;
    });
    Lut3D lut(n, mesh.data(), false, 65535, true);
    auto* interp = dynamic_cast<TricubicInterpolator*>(lut.interpolator());
    ASSERT_NE(interp, nullptr);
    // Corner entry (0, 0, 0): one-sided differences along every axis.
    const int64_t first = interp->derivative(TricubicInterpolator::kDr, 0, 0);
    // At the corner, the one-sided difference towards entry (1, 0, 0) is 65535 − 0.
    EXPECT_EQ(first, 65535);
    const int64_t third = interp->derivative(TricubicInterpolator::kDrDgDb, 0, 0);
    // Before scaling: 4·65535·32³ ≈ 8.6·10^9; after: 4·65535.
    EXPECT_EQ(third, 4 * 65535);
    // −2·65535 + 0.5, truncated toward zero.
    EXPECT_EQ(interp->derivative(TricubicInterpolator::kDrDg, 0, 0), -131069);
    double r, g, b;
    lut.eval(0, 0, 0, r, g, b);
    EXPECT_EQ(r, 0);
    // 1/32 is exactly one grid step of a 33-point mesh, so this evaluates entry (1, 0, 0):
    // 65535/65535 = 1.
    lut.eval(1.0 / 32, 0, 0, r, g, b);
    EXPECT_EQ(r, 1);
}

TEST(TricubicMatrixTest, KnownRows) {
    // kTricubicMatrix has 64 rows of 64 integer coefficients; only the rows and columns listed
    // here are pinned.
    EXPECT_EQ(kTricubicMatrix[0][0], 1);
    for (int c = 1; c < 64; ++c) EXPECT_EQ(kTricubicMatrix[0][c], 0);
    for (int c = 0; c < 64; ++c) EXPECT_EQ(kTricubicMatrix[1][c], c == 8 ? 1 : 0);
    const int row2[10] = {-3, 3, 0, 0, 0, 0, 0, 0, -2, -1};
    for (int c = 0; c < 10; ++c) EXPECT_EQ(kTricubicMatrix[2][c], row2[c]);
    for (int c = 10; c < 64; ++c) EXPECT_EQ(kTricubicMatrix[2][c], 0);
    const int lastStart[11] = {8, -8, -8, 8, -8, 8, 8, -8, 4, 4, -4};
    for (int c = 0; c < 11; ++c) EXPECT_EQ(kTricubicMatrix[63][c], lastStart[c]);
    for (int c = 56; c < 64; ++c) EXPECT_EQ(kTricubicMatrix[63][c], 1);
}

}  // namespace
}  // namespace CameraImageCore
