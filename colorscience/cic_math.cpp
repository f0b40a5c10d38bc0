/*
 * Implements the header's maths: 3x3 products, inversion and saturation on row-major Matrix3
 * values, evaluation and coefficient updates of the Hermite spline, and a few scalar helpers. The
 * matrix functions build their result in a local and assign out last, so out may alias an input. A
 * spline's owner sets x, y and slope per knot, then computeCoefficients or updateKnot derives c2
 * and c3, which eval reads. Bad knot indices raise a CicSignal instead of returning a code.
 */
#include "colorscience/cic_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "colorscience/cic_signal.h"

namespace CameraImageCore {

void multiplyMatrix(const Matrix3& a, const Matrix3& b, Matrix3& out) {
    // Writing into r first lets out alias a or b; writing out directly would overwrite elements
    // that later sums still read.
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
    out = r;
}

void applyMatrix(const Matrix3& m, double x, double y, double z, double& o0, double& o1, double& o2) {
    double r0 = m.m[0] * x + m.m[1] * y + m.m[2] * z;
    double r1 = m.m[3] * x + m.m[4] * y + m.m[5] * z;
    double r2 = m.m[6] * x + m.m[7] * y + m.m[8] * z;
    o0 = r0;
    o1 = r1;
    o2 = r2;
}

void applyMatrixInt(const int32_t m[9], int32_t a, int32_t b, int32_t c, int32_t& o0, int32_t& o1,
                    int32_t& o2) {
    // Unsigned arithmetic wraps like the 32-bit products and sums it stands for, but is
    // defined for every input.
    auto row = [&](int i) {
        uint32_t v = uint32_t(m[3 * i]) * uint32_t(a) + uint32_t(m[3 * i + 1]) * uint32_t(b) +
                     uint32_t(m[3 * i + 2]) * uint32_t(c);
        return static_cast<int32_t>(v);
    };
    int32_t r0 = row(0), r1 = row(1), r2 = row(2);
    o0 = r0;
    o1 = r1;
    o2 = r2;
}

void invertMatrix(const Matrix3& mm, Matrix3& out, bool& ok) {
    const double* m = mm.m;
    // The determinant by Sarrus's rule. Only an exact zero is rejected, so a nearly singular
    // matrix still inverts, with large entries.
    double det = m[0] * m[4] * m[8] + m[1] * m[5] * m[6] + m[3] * m[7] * m[2] - m[4] * m[6] * m[2] -
                 m[7] * m[5] * m[0] - m[3] * m[1] * m[8];
    if (det == 0.0) {
        ok = false;
        return;
    }
    Matrix3 r;
    // Each entry is the transposed cofactor over the determinant; the identity has determinant 1
    // and returns itself.
    r.m[0] = (m[4] * m[8] - m[5] * m[7]) / det;
    r.m[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    r.m[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    r.m[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    r.m[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    r.m[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    r.m[6] = (m[3] * m[7] - m[4] * m[6]) / det;
    r.m[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    r.m[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    out = r;
    ok = true;
}

void diagonalMatrix(const double v[3], Matrix3& out) {
    out = Matrix3(v[0], 0, 0, 0, v[1], 0, 0, 0, v[2]);
}

void saturationMatrix(const Matrix3& m, const double w[3], double s, Matrix3& out) {
    Matrix3 r;
    for (int j = 0; j < 3; ++j) {
        // mix is column j of w·M. Each output row blends s of its own row with 1 − s of this
        // shared row, so s = 1 returns M and s = 0 gives three equal rows.
        double mix = w[0] * m.m[j] + w[1] * m.m[3 + j] + w[2] * m.m[6 + j];
        for (int i = 0; i < 3; ++i) r.m[3 * i + j] = s * m.m[3 * i + j] + (1 - s) * mix;
    }
    out = r;
}

void normalizeMatrixRows(const Matrix3& m, Matrix3& out) {
    // Row sums 1.2, 1.0 and 0.8 give b = 1.2; every element is divided by 1.2, so the largest row
    // sum becomes 1.
    double b = 0;
    for (int i = 0; i < 3; ++i) {
        double sum = m.m[3 * i] + m.m[3 * i + 1] + m.m[3 * i + 2];
        if (sum > b) b = sum;
    }
    Matrix3 r = m;
    if (b != 1.0)
        for (double& v : r.m) v /= b;
    out = r;
}

void copyMatrix(const Matrix3& m, Matrix3& out) { out = m; }

void copyMesh(const uint16_t* src, uint16_t* dst, int n) {
    if (n <= 0) return;
    // The size is computed in size_t so N³·3 does not overflow int, and memmove allows the buffers
    // to overlap.
    std::size_t count = std::size_t(n) * std::size_t(n) * std::size_t(n) * 3;
    std::memmove(dst, src, count * sizeof(uint16_t));
}

Spline::Spline(int count)
    : count(count), x(std::size_t(count > 0 ? count : 0)), y(x.size()), slope(x.size()),
      c2(x.size()), c3(x.size()) {}

double Spline::eval(double v) {
    if (count <= 0) return 0.0;
    if (v < x[0]) return y[0];
    // A linear scan finds the segment. For knots 0, 0.5, 1 and v = 0.7, i = 2 is the first with
    // 0.7 < x[i], so t = 0.2 on segment 1 and the cubic is evaluated in Horner form.
    for (int i = 1; i < count; ++i) {
        if (v < x[i]) {
            lastSegment = i;
            double t = v - x[i - 1];
            return ((c3[i - 1] * t + c2[i - 1]) * t + slope[i - 1]) * t + y[i - 1];
        }
    }
    // Reached for v at or beyond the last knot, and for NaN, because every comparison with NaN is
    // false.
    return y[count - 1];
}

void Spline::checkKnotIndex(int i) const {
    if (i < 0 || i >= count) throw CicSignal(kCicIllegalIndex, CIC_LOCATION, "illegal knot index");
}

void Spline::setX(int i, double v, bool recompute) {
    checkKnotIndex(i);
    x[i] = v;
    if (recompute) updateKnot(i);
}

void Spline::setY(int i, double v, bool recompute) {
    checkKnotIndex(i);
    y[i] = v;
    if (recompute) updateKnot(i);
}

void Spline::setSlope(int i, double v, bool recompute) {
    checkKnotIndex(i);
    slope[i] = v;
    if (recompute) updateKnot(i);
}

double Spline::blendY(int i, double target, double w, bool recompute) {
    checkKnotIndex(i);
    // w = 1 keeps the old value and w = 0 takes target; y 2, target 4 and w 0.25 give 3.5.
    y[i] = (1 - w) * target + w * y[i];
    if (recompute) {
        updateKnot(i);
        return 0.0;
    }
    return y[i];
}

double Spline::blendSlope(int i, double target, double w, bool recompute) {
    checkKnotIndex(i);
    slope[i] = (1 - w) * target + w * slope[i];
    if (recompute) {
        updateKnot(i);
        return 0.0;
    }
    return slope[i];
}

void Spline::clearSegment(int i) {
    // With slope, c2 and c3 zero, segment i is constant at y[i] until it is recomputed.
    slope[i] = 0;
    c2[i] = 0;
    c3[i] = 0;
}

void Spline::clearCurvature(int i) {
    checkKnotIndex(i);
    c2[i] = 0;
    c3[i] = 0;
}

void Spline::computeSegment(int i) {
    // The cubic y[i] + slope·t + c2·t² + c3·t³ meets y[i + 1] with end slopes slope[i] and slope[i
    // + 1]. On x 0 to 1 with y 0 to 1 and both slopes 1, s = 1 and c2 = c3 = 0, a straight line.
    double h = 1.0 / (x[i + 1] - x[i]);
    double s = (y[i + 1] - y[i]) * h;
    c3[i] = (slope[i] - 2 * s + slope[i + 1]) * h * h;
    c2[i] = (3 * s - 2 * slope[i] - slope[i + 1]) * h;
}

void Spline::updateKnot(int i) {
    checkKnotIndex(i);
    // Knot i bounds segments i − 1 and i, so knot 0 touches only segment 0 and the last knot only
    // segment count − 2.
    if (count < 2) return;
    if (i == 0) {
        computeSegment(0);
        return;
    }
    computeSegment(i - 1);
    if (i < count - 1) computeSegment(i);
}

int Spline::computeCoefficients() {
    for (int i = 0; i + 1 < count; ++i) computeSegment(i);
    return count - 1;
}

void hermiteBasis(double x, double x0, double x1, double out[4]) {
    // At t = 0.5 the basis is 0.5, 0.5, 0.125·l and −0.125·l. Scaling by l lets the tangents be
    // given as slopes in x units.
    double l = x1 - x0;
    double t = (x - x0) / l;
    double u = 1 - t;
    out[0] = (2 * t + 1) * u * u;
    out[1] = (3 - 2 * t) * t * t;
    out[2] = l * t * u * u;
    out[3] = -l * t * t * u;
}

double log2(double x) { return std::log(x) / std::log(2.0); }

float roundHalfAway(float x) {
    // 2.5 gives 3 and −2.5 gives −3.
    return x >= 0.0f ? std::floor(x + 0.5f) : std::ceil(x - 0.5f);
}

bool almostEqual(double a, double b, unsigned ulps) {
    // The tolerance is relative; a = 1 and b = 1 + 2^−52 pass with ulps 1, and a = b = 0 always
    // passes.
    return std::max(std::fabs(a), std::fabs(b)) * std::ldexp(1.0, -52) * ulps >= std::fabs(a - b);
}

void gainsToChromaticity(double gainRed, double gainBlue, double& red, double& blue) {
    // Gains 2 and 4 invert to 0.5 and 0.25; with green 1 the sum is 1.75, so red ≈ 0.286 and blue
    // ≈ 0.143.
    double r = 1.0 / gainRed;
    double b = 1.0 / gainBlue;
    double sum = r + 1 + b;
    red = r / sum;
    blue = b / sum;
}

}  // namespace CameraImageCore
