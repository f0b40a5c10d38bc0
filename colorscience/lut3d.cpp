/*
 * Maps colour triples through a 3D LUT of 16-bit samples that the caller keeps alive, because the
 * interpolators read the table on every call. Interpolator3d derives strides for interleaved or
 * planar tables, with blue varying fastest. The tetrahedral kind blends four of a cell's eight
 * corners. The tricubic kind computes finite-difference derivative tables once at construction,
 * then evaluates a 64-coefficient polynomial per channel. Lut3D builds one kind in setTable.
 */
#include "colorscience/lut3d.h"

#include <cmath>

namespace CameraImageCore {

// A sample's index is r × strideRed + g × strideGreen + b × strideBlue, with channels
// channelOffset apart. For example, with n = 33 interleaved, point (1, 2, 3) is at 3267 + 198 + 9
// = 3474.
Interpolator3d::Interpolator3d(const uint16_t* table, int n, bool planar)
    : meshPoints(n),
      strideBlue(planar ? 1 : 3),
      strideGreen(planar ? n : 3 * n),
      strideRed(planar ? n * n : 3 * n * n),
      channelOffset(planar ? n * n * n : 1),
      red(table),
      green(table + channelOffset),
      blue(table + 2 * channelOffset),
      maxIndex_(n - 1),
      maxCell_(n - 2) {}

void TetrahedralInterpolator::interpolate(double r, double g, double b, double out[3]) {
    double fr, fg, fb;
    int ir = locate(r, fr);
    int ig = locate(g, fg);
    int ib = locate(b, fb);
    setCell(ir, ig, ib);

    const int32_t* c = corners;
    double outR = red[c[0]];
    double outG = green[c[0]];
    double outB = blue[c[0]];
    // The differences are taken as signed values, so a falling sample subtracts instead of
    // wrapping.
    auto step = [&](int to, int from, double w) {
        outR += (static_cast<int32_t>(red[c[to]]) - static_cast<int32_t>(red[c[from]])) * w;
        outG += (static_cast<int32_t>(green[c[to]]) - static_cast<int32_t>(green[c[from]])) * w;
        outB += (static_cast<int32_t>(blue[c[to]]) - static_cast<int32_t>(blue[c[from]])) * w;
    };
    // The ordering of the three fractions picks one of six tetrahedra, and the path moves along
    // the largest fraction first. Corner bit 2 is red, bit 1 green and bit 0 blue.
    if (fr > fg) {
        if (fg > fb) {
            step(4, 0, fr);
            step(6, 4, fg);
            step(7, 6, fb);
        } else if (fb > fr) {
            step(5, 1, fr);
            step(7, 5, fg);
            step(1, 0, fb);
        } else {
            step(4, 0, fr);
            step(7, 5, fg);
            step(5, 4, fb);
        }
    } else if (fr > fb) {
        step(6, 2, fr);
        step(2, 0, fg);
        step(7, 6, fb);
    } else if (fb > fg) {
        step(7, 3, fr);
        step(3, 1, fg);
        step(1, 0, fb);
    } else {
        step(7, 3, fr);
        step(2, 0, fg);
        step(3, 2, fb);
    }
    out[0] = outR;
    out[1] = outG;
    out[2] = outB;
}

namespace {

// dst = the derivative of src along one grid axis, in units of the normalised coordinate;
// both hold three planes of N³ values in grid order.
void differentiate(const std::vector<int64_t>& src, std::vector<int64_t>& dst, int n, std::size_t axisStride) {
    const std::size_t entries = static_cast<std::size_t>(n) * n * n;
    const double steps = n - 1;
    dst.assign(src.size(), 0);
    for (int channel = 0; channel < 3; ++channel) {
        const int64_t* f = src.data() + channel * entries;
        int64_t* d = dst.data() + channel * entries;
        for (std::size_t e = 0; e < entries; ++e) {
            // This is the entry's position along the chosen axis. For example, with n = 33 and the
            // red stride of 1089, entry 2200 is at i = 2.
            const int i = static_cast<int>((e / axisStride) % static_cast<std::size_t>(n));
            if (i == 0) {
                // The ends use one-sided differences, and the interior uses central ones. Each is
                // multiplied by n − 1, giving the change per unit of normalised coordinate.
                d[e] = (f[e + axisStride] - f[e]) * (n - 1);
            } else if (i == n - 1) {
                d[e] = (f[e] - f[e - axisStride]) * (n - 1);
            } else {
                d[e] = static_cast<int64_t>(static_cast<double>(f[e + axisStride] - f[e - axisStride]) * 0.5 * steps + 0.5);
            }
        }
    }
}

void scaleToGridSteps(std::vector<int64_t>& table, double factor) {
    for (int64_t& v : table) v = static_cast<int64_t>(static_cast<double>(v) * factor + 0.5);
}

}  // namespace

TricubicInterpolator::TricubicInterpolator(const uint16_t* table, int n, bool planar)
    : Interpolator3d(table, n, planar), entryCount_(static_cast<std::size_t>(n) * n * n) {
    std::vector<int64_t> mesh(3 * entryCount_);
    // The samples are gathered into three planes in grid order (r·n + g)·n + b, which matches the
    // entry indices used in interpolate.
    for (std::size_t e = 0; e < entryCount_; ++e) {
        const std::size_t offset = e * static_cast<std::size_t>(strideBlue);
        mesh[e] = red[offset];
        mesh[entryCount_ + e] = green[offset];
        mesh[2 * entryCount_ + e] = blue[offset];
    }
    const std::size_t alongRed = static_cast<std::size_t>(n) * n, alongGreen = n, alongBlue = 1;
    differentiate(mesh, derivatives_[kDr], n, alongRed);
    differentiate(mesh, derivatives_[kDg], n, alongGreen);
    differentiate(mesh, derivatives_[kDb], n, alongBlue);
    // Mixed derivatives come from differentiating the first derivatives again along the other
    // axes.
    differentiate(derivatives_[kDr], derivatives_[kDrDg], n, alongGreen);
    differentiate(derivatives_[kDr], derivatives_[kDrDb], n, alongBlue);
    differentiate(derivatives_[kDg], derivatives_[kDgDb], n, alongBlue);
    differentiate(derivatives_[kDrDg], derivatives_[kDrDgDb], n, alongBlue);

    // Each differentiation multiplied by n − 1, so scaling by 1/(n − 1) once per order returns the
    // values to change per grid step.
    const double step = 1.0 / (n - 1);
    for (Derivative d : {kDr, kDg, kDb}) scaleToGridSteps(derivatives_[d], step);
    for (Derivative d : {kDrDg, kDrDb, kDgDb}) scaleToGridSteps(derivatives_[d], step * step);
    scaleToGridSteps(derivatives_[kDrDgDb], step * step * step);
}

void TricubicInterpolator::interpolate(double r, double g, double b, double out[3]) {
    double fr, fg, fb;
    int ir = locate(r, fr);
    int ig = locate(g, fg);
    int ib = locate(b, fb);
    setCell(ir, ig, ib);

    const int n = meshPoints;
    // Corners in the order of the coefficient matrix (red fastest): base corner index and
    // grid entry of each.
    int32_t tableOffset[8];
    std::size_t entry[8];
    for (int c = 0; c < 8; ++c) {
        const int dr = c & 1, dg = (c >> 1) & 1, db = (c >> 2) & 1;
        // This reorders the corners from the red-major bit layout to the red-fastest order the
        // coefficient matrix expects.
        tableOffset[c] = corners[(dr << 2) | (dg << 1) | db];
        entry[c] = (static_cast<std::size_t>(ir + dr) * n + (ig + dg)) * n + (ib + db);
    }
    const uint16_t* channels[3] = {red, green, blue};
    double powR[4] = {1, fr, fr * fr, fr * fr * fr};
    double powG[4] = {1, fg, fg * fg, fg * fg * fg};
    double powB[4] = {1, fb, fb * fb, fb * fb * fb};
    for (int channel = 0; channel < 3; ++channel) {
        double x[64];
        for (int c = 0; c < 8; ++c) x[c] = channels[channel][tableOffset[c]];
        for (int d = 0; d < kDerivativeCount; ++d)
            for (int c = 0; c < 8; ++c)
                x[8 * (d + 1) + c] = static_cast<double>(derivatives_[d][channel * entryCount_ + entry[c]]);
        double alpha[64];
        for (int row = 0; row < 64; ++row) {
            double sum = 0;
            for (int col = 0; col < 64; ++col)
                if (kTricubicMatrix[row][col] != 0) sum += kTricubicMatrix[row][col] * x[col];
            alpha[row] = sum;
        }
        double value = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k) value += alpha[i + 4 * j + 16 * k] * powR[i] * powG[j] * powB[k];
        out[channel] = value;
    }
}

Lut3D::Lut3D(int n, const uint16_t table[], bool planar, int scale, bool tricubic) : tricubic_(tricubic) {
    setTable(n, table, planar, scale);
}

bool Lut3D::setTable(int n, const uint16_t table[], bool planar, int scale) {
    // The old interpolator is dropped first, so rejected input leaves none in place and scale_
    // unchanged.
    interpolator_.reset();
    if (table == nullptr || n < 2 || n > kMaxMeshPoints || scale == 0) return false;
    if (tricubic_)
        interpolator_ = std::make_unique<TricubicInterpolator>(table, n, planar);
    else
        interpolator_ = std::make_unique<TetrahedralInterpolator>(table, n, planar);
    scale_ = scale;
    return true;
}

}  // namespace CameraImageCore
