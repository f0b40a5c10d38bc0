// The 3D lookup table as a three-channel function: a mesh of N x N x N unsigned 16-bit RGB
// triples (red index slowest, blue fastest), read either interleaved (r, g, b of entry n at
// 3n, 3n + 1, 3n + 2) or planar (red plane, green plane, blue plane of N³ values each), and
// interpolated tetrahedrally (the form every caller uses) or tricubically.
//
// The mesh is not copied: it must stay alive and unchanged while the Lut3D given it is used.
// Evaluation updates the interpolator's cached cell, so one Lut3D (and any chain holding it)
// must not be evaluated from two threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "colorscience/lut_func.h"

namespace CameraImageCore {

// Holds the table geometry and the grid-cell search. Corner k of the current cell lies at
// base + (bit 2 of k)·strideRed + (bit 1 of k)·strideGreen + (bit 0 of k)·strideBlue.
class Interpolator3d {
public:
    Interpolator3d(const uint16_t* table, int n, bool planar);
    virtual ~Interpolator3d() = default;
    Interpolator3d(const Interpolator3d&) = delete;
    Interpolator3d& operator=(const Interpolator3d&) = delete;

    // Writes the three channels at (r, g, b) in table units (not divided by any scale).
    virtual void interpolate(double r, double g, double b, double out[3]) = 0;

    // t = x·(N − 1); the cell index floor(t) held to 0 … N − 2; fraction = t − index, not
    // clamped, so coordinates outside [0, 1] extrapolate the edge cell. A coordinate that is
    // not a number lands in cell 0.
    int locate(double x, double& fraction) const {
        double t = x * maxIndex_;
        // Truncation is the floor wherever it is not held to the ends; the comparisons keep
        // huge values and NaN away from the conversion.
        int i;
        if (t >= maxCell_)
            i = maxCell_;
        else if (t > 0)
            i = static_cast<int>(t);
        else
            i = 0;
        fraction = t - i;
        return i;
    }
    // Recomputes the eight corner offsets unless (ir, ig, ib) is the cached cell.
    void setCell(int ir, int ig, int ib) {
        if (ir == cell[0] && ig == cell[1] && ib == cell[2]) return;
        cell[0] = ir;
        cell[1] = ig;
        cell[2] = ib;
        int32_t base = ir * strideRed + ig * strideGreen + ib * strideBlue;
        for (int k = 0; k < 8; ++k)
            corners[k] = base + ((k >> 2) & 1) * strideRed + ((k >> 1) & 1) * strideGreen + (k & 1) * strideBlue;
    }

    int32_t meshPoints;
    int32_t strideBlue;
    int32_t strideGreen;
    int32_t strideRed;
    int32_t channelOffset;
    const uint16_t* red;
    const uint16_t* green;
    const uint16_t* blue;
    int32_t corners[8] = {};
    int32_t cell[3] = {-1, -1, -1};

protected:
    double maxIndex_;  // N − 1
    int32_t maxCell_;  // N − 2
};

// Tetrahedral interpolation: the corner-0 value plus three corner steps chosen by the order
// of the three fractions.
class TetrahedralInterpolator : public Interpolator3d {
public:
    using Interpolator3d::Interpolator3d;
    void interpolate(double r, double g, double b, double out[3]) override;
};

// Tricubic interpolation (Lekien and Marsden, 2005) from the mesh and seven derivative
// tables built once at construction, in units of one grid step.
class TricubicInterpolator : public Interpolator3d {
public:
    TricubicInterpolator(const uint16_t* table, int n, bool planar);
    void interpolate(double r, double g, double b, double out[3]) override;

    enum Derivative { kDr, kDg, kDb, kDrDg, kDrDb, kDgDb, kDrDgDb, kDerivativeCount };
    // Derivative d of channel c at mesh entry n (grid order); 64-bit because the third
    // derivative of a large mesh exceeds 32 bits before it is scaled to grid steps.
    int64_t derivative(Derivative d, int channel, int entry) const {
        return derivatives_[d][static_cast<std::size_t>(channel) * entryCount_ + entry];
    }

private:
    std::size_t entryCount_;
    // Per derivative: three planes of N³ values, red, green, blue.
    std::vector<int64_t> derivatives_[kDerivativeCount];
};

// The coefficient matrix of tricubic interpolation: alpha = A·x over the 64 values of the
// mesh and its derivatives at the eight cell corners.
extern const int8_t kTricubicMatrix[64][64];

class Lut3D : public LutFunc3D {
public:
    // The largest N accepted: every element offset 3·N³ must fit in 32 bits.
    static constexpr int kMaxMeshPoints = 812;

    explicit Lut3D(bool tricubic = false) : tricubic_(tricubic) {}
    Lut3D(int n, const uint16_t table[], bool planar, int scale, bool tricubic);
    ~Lut3D() override = default;
    Lut3D(const Lut3D&) = delete;
    Lut3D& operator=(const Lut3D&) = delete;

    // Drops the previous interpolator and builds one over the table. A null table, N below 2
    // or above kMaxMeshPoints, or a scale of 0 is refused: the Lut3D is left empty (the
    // identity) and false is returned. Setting the same table again rebuilds the interpolator.
    bool setTable(int n, const uint16_t table[], bool planar, int scale);

    // The interpolated table values divided by the scale; the inputs without a table.
    void eval(double r, double g, double b, double& outR, double& outG, double& outB) const override {
        if (!interpolator_) {
            outR = r;
            outG = g;
            outB = b;
            return;
        }
        double out[3];
        interpolator_->interpolate(r, g, b, out);
        outR = out[0] / scale_;
        outG = out[1] / scale_;
        outB = out[2] / scale_;
    }
    void update() override {}

    bool empty() const { return !interpolator_; }
    bool tricubic() const { return tricubic_; }
    double scale() const { return scale_; }
    Interpolator3d* interpolator() const { return interpolator_.get(); }

private:
    double scale_ = 1.0;
    std::unique_ptr<Interpolator3d> interpolator_;
    bool tricubic_;
};

}  // namespace CameraImageCore
