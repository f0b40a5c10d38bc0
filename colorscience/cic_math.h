// The colour library's maths module: 3x3 matrices, the cubic Hermite spline of the tone
// curves, and small scalar helpers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace CameraImageCore {

// Nine doubles, row-major: element (i, j) at index 3i + j.
struct Matrix3 {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    Matrix3() = default;
    Matrix3(double m0, double m1, double m2, double m3, double m4, double m5, double m6, double m7,
            double m8)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8} {}
    explicit Matrix3(const double (&values)[9]) {
        for (int i = 0; i < 9; ++i) m[i] = values[i];
    }

    double& operator[](int i) { return m[i]; }
    double operator[](int i) const { return m[i]; }
    double& at(int row, int col) { return m[3 * row + col]; }
    double at(int row, int col) const { return m[3 * row + col]; }
};

// out = A·B (out may be A or B).
void multiplyMatrix(const Matrix3& a, const Matrix3& b, Matrix3& out);
// (o0, o1, o2) = M·(x, y, z).
void applyMatrix(const Matrix3& m, double x, double y, double z, double& o0, double& o1, double& o2);
// The same in 32-bit integers (wrapping as 32-bit arithmetic does, without overflow traps).
void applyMatrixInt(const int32_t m[9], int32_t a, int32_t b, int32_t c, int32_t& o0, int32_t& o1,
                    int32_t& o2);
// ok = true and out = M⁻¹ by cofactors; a determinant of exactly 0 gives ok = false and
// leaves out untouched.
void invertMatrix(const Matrix3& m, Matrix3& out, bool& ok);
// The diagonal matrix of v.
void diagonalMatrix(const double v[3], Matrix3& out);
// out = (s·I + (1 − s)·(1, 1, 1)ᵀ·w)·M.
void saturationMatrix(const Matrix3& m, const double w[3], double s, Matrix3& out);
// b = max(0, row sums); out = M / b when b ≠ 1, else M.
void normalizeMatrixRows(const Matrix3& m, Matrix3& out);
void copyMatrix(const Matrix3& m, Matrix3& out);
// Copies N³·3 unsigned 16-bit values (a 3D LUT mesh).
void copyMesh(const uint16_t* src, uint16_t* dst, int n);
// v limited to [0, 1].
inline double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// A cubic Hermite spline over count knots. The owner sets every knot (ascending x) and then
// computes the coefficients; segment i spans [x[i], x[i + 1]].
class Spline {
public:
    explicit Spline(int count);

    // x < x[0] gives y[0]; x ≥ the last knot gives its y; otherwise the segment whose upper
    // knot is the first with x < x[i] (remembered in lastSegment).
    double eval(double x);

    // Each of these first checks the knot index (CicSignal 1 "illegal knot index").
    void setX(int i, double v, bool recompute);
    void setY(int i, double v, bool recompute);
    void setSlope(int i, double v, bool recompute);
    // y[i] = (1 − w)·target + w·y[i]; with recompute, updates the knot and returns 0, else
    // returns the new value. blendSlope does the same on the slope.
    double blendY(int i, double target, double w, bool recompute);
    double blendSlope(int i, double target, double w, bool recompute);
    // slope, c2 and c3 of knot i become 0 (no index check).
    void clearSegment(int i);
    void clearCurvature(int i);
    // Recomputes the segments that touch knot i.
    void updateKnot(int i);
    // Recomputes every segment; returns count − 1.
    int computeCoefficients();
    void checkKnotIndex(int i) const;

    int32_t count;
    int32_t lastSegment = 0;
    std::vector<double> x, y, slope, c2, c3;

private:
    void computeSegment(int i);
};

// The cubic Hermite basis of x on [x0, x1]: out = {h00, h01, h10, h11}, the tangent terms
// scaled by the interval length.
void hermiteBasis(double x, double x0, double x1, double out[4]);
// ln(x) / ln(2).
double log2(double x);
// Single precision: floor(x + 0.5) for x ≥ 0, else ceil(x − 0.5).
float roundHalfAway(float x);
// max(|a|, |b|)·2^−52·ulps ≥ |a − b|.
bool almostEqual(double a, double b, unsigned ulps);
// White shares of red and blue from the red and blue gains (green gain 1).
void gainsToChromaticity(double gainRed, double gainBlue, double& red, double& blue);

}  // namespace CameraImageCore
