/*
 * Implements the sampling rules of the LUT function interfaces and the eval methods defined out of
 * line. Each sampler moves through its coordinates by adding a step every time, not by multiplying
 * an index. It writes into the caller's buffer, and every integer form goes through one rounding
 * helper. The 3D sampler can also fill a grid from a coarser one by averaging evaluated
 * neighbours. The chains feed each member's outputs to the next member as its inputs.
 */
#include "colorscience/lut_func.h"

#include <cstddef>

#include "colorscience/cic_signal.h"

namespace CameraImageCore {

// constinit, together with the constexpr constructors, makes these identities ready before any
// dynamic initialization. Members that default to them therefore never see them unconstructed.
constinit LutFunc identityLutFunc;
constinit LutFuncInv identityLutFuncInv;
constinit LutFuncRgb identityLutFuncRgb;
constinit LutFunc3D identityLutFunc3D;

namespace {

// Clamp to [0, 1] (a value that is not a number counts as below), scale, add 0.5,
// truncate, keep the low 16 bits.
uint16_t integerForm(double v, int scale) {
    // The negated test also catches NaN. Example: v = 0.5 at scale 4095 gives 2047.5 + 0.5 = 2048.
    // The conversion through int64_t keeps only the low 16 bits, so at scale 65536 a value of 1.0
    // becomes 0.
    if (!(v >= 0.0)) v = 0.0;
    if (v > 1.0) v = 1.0;
    double scaled = v * static_cast<double>(scale) + 0.5;
    return static_cast<uint16_t>(static_cast<int64_t>(scaled));
}

}  // namespace

void LutFunc::sample(int n, double out[]) const {
    if (n < 1) return;
    // With N = 1 the step is infinite, but only x = 0 is evaluated. Because coordinates are
    // accumulated, the last one may differ from 1.0 by rounding.
    const double step = 1.0 / (n - 1);
    double x = 0.0;
    for (int k = 0; k < n; ++k, x += step) out[k] = eval(x);
}

void LutFunc::sampleInt(int n, uint16_t out[], int scale) const {
    if (n < 1) return;
    const double step = 1.0 / (n - 1);
    double x = 0.0;
    for (int k = 0; k < n; ++k, x += step) out[k] = integerForm(eval(x), scale);
}

void LutFunc::sampleIntTable(int n, uint16_t out[], int scale) const {
    if (n < 1) return;
    // N = 256 gives entries 0 … 254 at k/256 and entry 255 at exactly 1.0; N = 4096 gives k/4095.
    // N = 1 writes only eval(1.0).
    const double step = n < 4096 ? 1.0 / n : 1.0 / (n - 1);
    double x = 0.0;
    for (int k = 0; k < n - 1; ++k, x += step) out[k] = integerForm(eval(x), scale);
    out[n - 1] = integerForm(eval(1.0), scale);
}

void LutFuncRgb::sample(int n, double out[], bool planar) const {
    if (n < 1) return;
    const double step = 1.0 / (n - 1);
    double x = 0.0;
    // size_t indices keep 2N + k and 3k + 2 from overflowing int.
    const std::size_t sn = std::size_t(n);
    for (std::size_t k = 0; k < sn; ++k, x += step) {
        double r, g, b;
        eval(x, r, g, b);
        if (planar) {
            out[k] = r;
            out[sn + k] = g;
            out[2 * sn + k] = b;
        } else {
            out[3 * k] = r;
            out[3 * k + 1] = g;
            out[3 * k + 2] = b;
        }
    }
}

void LutFuncRgb::sampleInt(int n, uint16_t out[], bool planar, int scale) const {
    if (n < 1) return;
    const double step = 1.0 / (n - 1);
    double x = 0.0;
    const std::size_t sn = std::size_t(n);
    for (std::size_t k = 0; k < sn; ++k, x += step) {
        double r, g, b;
        eval(x, r, g, b);
        if (planar) {
            out[k] = integerForm(r, scale);
            out[sn + k] = integerForm(g, scale);
            out[2 * sn + k] = integerForm(b, scale);
        } else {
            out[3 * k] = integerForm(r, scale);
            out[3 * k + 1] = integerForm(g, scale);
            out[3 * k + 2] = integerForm(b, scale);
        }
    }
}

namespace {

// Where the three channels of sample n go.
struct Layout3D {
    std::size_t plane;  // N³
    bool planar;
    std::size_t index(std::size_t n, int channel) const {
        // N = 33 gives a plane of 35937 values. Green of sample 5 is at 35942 when planar and at
        // 16 when interleaved.
        return planar ? channel * plane + n : 3 * n + channel;
    }
};

}  // namespace

void LutFunc3D::sample(int n, double out[], bool planar) const {
    if (n < 1) return;
    const std::size_t sn = std::size_t(n);
    const Layout3D layout{sn * sn * sn, planar};
    const double step = 1.0 / (n - 1);
    std::size_t idx = 0;
    double r = 0.0;
    for (std::size_t ir = 0; ir < sn; ++ir, r += step) {
        double g = 0.0;
        for (std::size_t ig = 0; ig < sn; ++ig, g += step) {
            double b = 0.0;
            // idx counts in the same red-outer, blue-inner order, so it always equals (i_r·N +
            // i_g)·N + i_b without recomputing it.
            for (std::size_t ib = 0; ib < sn; ++ib, b += step, ++idx) {
                double o[3];
                eval(r, g, b, o[0], o[1], o[2]);
                for (int c = 0; c < 3; ++c) out[layout.index(idx, c)] = o[c];
            }
        }
    }
}

void LutFunc3D::sampleInt(int n, uint16_t out[], bool planar, int scale, bool coarse) const {
    if (n < 1) return;
    const std::size_t sn = std::size_t(n);
    const Layout3D layout{sn * sn * sn, planar};
    if (!coarse) {
        const double step = 1.0 / (n - 1);
        std::size_t idx = 0;
        double r = 0.0;
        for (std::size_t ir = 0; ir < sn; ++ir, r += step) {
            double g = 0.0;
            for (std::size_t ig = 0; ig < sn; ++ig, g += step) {
                double b = 0.0;
                for (std::size_t ib = 0; ib < sn; ++ib, b += step, ++idx) {
                    double o[3];
                    eval(r, g, b, o[0], o[1], o[2]);
                    for (int c = 0; c < 3; ++c) out[layout.index(idx, c)] = integerForm(o[c], scale);
                }
            }
        }
        return;
    }

    // Evaluate the points with all-even indices 2k, k = 0 … M, at coordinates accumulated
    // with step 1/M (the same coordinates as the full grid).
    const std::size_t m = (sn - 1) / 2;
    // N = 33 gives M = 16 and step 1/16, so point k sits at index 2k, at coordinate 2k/32 as on
    // the full grid. For odd N, 2M = N − 1, so the fill below reaches every entry.
    const double step = 1.0 / static_cast<double>(m);
    auto at = [sn](std::size_t ir, std::size_t ig, std::size_t ib) { return (ir * sn + ig) * sn + ib; };
    double r = 0.0;
    for (std::size_t kr = 0; kr <= m; ++kr, r += step) {
        double g = 0.0;
        for (std::size_t kg = 0; kg <= m; ++kg, g += step) {
            double b = 0.0;
            for (std::size_t kb = 0; kb <= m; ++kb, b += step) {
                double o[3];
                eval(r, g, b, o[0], o[1], o[2]);
                const std::size_t idx = at(2 * kr, 2 * kg, 2 * kb);
                for (int c = 0; c < 3; ++c) out[layout.index(idx, c)] = integerForm(o[c], scale);
            }
        }
    }
    // Every other point (up to index 2M) lies between two evaluated points: each odd index
    // lowered for L and raised for H. value = L + (H − L) / 2, truncated toward zero.
    const std::size_t last = 2 * m;
    for (std::size_t ir = 0; ir <= last; ++ir)
        for (std::size_t ig = 0; ig <= last; ++ig)
            for (std::size_t ib = 0; ib <= last; ++ib) {
                // lo and hi have only even indices, so they are always evaluated points and the
                // visiting order does not matter. One odd index takes the two neighbours along
                // that axis; two or three take a diagonal, e.g. (1, 2, 3) from (0, 2, 2) and (2,
                // 2, 4).
                if (ir % 2 == 0 && ig % 2 == 0 && ib % 2 == 0) continue;
                const std::size_t lo = at(ir - ir % 2, ig - ig % 2, ib - ib % 2);
                const std::size_t hi = at(ir + ir % 2, ig + ig % 2, ib + ib % 2);
                const std::size_t idx = at(ir, ig, ib);
                for (int c = 0; c < 3; ++c) {
                    const int32_t l = out[layout.index(lo, c)];
                    const int32_t h = out[layout.index(hi, c)];
                    // int32_t keeps h − l signed. With l = 100 and h = 201 the result is 150; with
                    // l = 201 and h = 100 it is 201 + (−101)/2 = 151.
                    out[layout.index(idx, c)] = static_cast<uint16_t>(l + (h - l) / 2);
                }
            }
}

void MatrixLut::eval(double r, double g, double b, double& outR, double& outG, double& outB) const {
    double o[3];
    applyMatrix(matrix_, r, g, b, o[0], o[1], o[2]);
    // A NaN component fails both tests and passes through unclamped.
    for (double& v : o) {
        if (v < 0.0) v = 0.0;
        if (v > 1.0) v = 1.0;
    }
    outR = o[0];
    outG = o[1];
    outB = o[2];
}

void LutComposite3D::eval(double r, double g, double b, double& outR, double& outG, double& outB) const {
    // Each member takes the previous member's outputs as inputs, and every member pointer must be
    // non-null.
    for (const LutFunc3D* f : members_) f->eval(r, g, b, r, g, b);
    outR = r;
    outG = g;
    outB = b;
}

void LutComposite3DSmall::eval(double r, double g, double b, double& outR, double& outG,
                               double& outB) const {
    for (int32_t i = 0; i < count_; ++i) members_[i]->eval(r, g, b, r, g, b);
    outR = r;
    outG = g;
    outB = b;
}

void LutComposite3DSmall::push(LutFunc3D* f) {
    if (count_ >= kCapacity)
        throw CicSignal(kCicIllegalScaling, CIC_LOCATION, "Exceed maximum number of LutFun3D transformations");
    members_[count_++] = f;
}

void LutComposite3DSmall::clear() {
    // Slots go back to null along with the count, so no old pointers remain in the array.
    for (int32_t i = 0; i < count_; ++i) members_[i] = nullptr;
    count_ = 0;
}

}  // namespace CameraImageCore
