// The shaping curves of the built-in video look (saturation per hue, chroma for chroma,
// chroma per luma, and the HDR luma curve) and the small function objects the colour LUT
// nodes and display LUTs own: a 16-bit table, false-colour bands, a gain in front of a
// function, and the piecewise-linear calibration curve.
//
// The curves are cubic Hermite splines with fixed knot tables. Their setters raise
// CicSignal 3 on values outside their ranges, before anything changes; their constructors
// report such signals instead of raising them.
#pragma once

#include <cstdint>

#include "colorscience/cic_math.h"
#include "colorscience/lut_func.h"

namespace CameraImageCore {

// A saturation factor per hue angle (radians), periodic: knot 6 is knot 0 one turn later.
class HueCurve {
public:
    static constexpr double kStartAngle = -2.371;
    static constexpr double kTwoPi = 6.283185307179586;

    HueCurve();
    // Every value 1, every slope 0.
    void reset();
    // v in [0, 2], else CicSignal 3 "Illegal value for hue satureation"; index 0 also sets
    // knot 6. An index outside 0 … 6 raises the spline's code 1.
    void setSaturation(int index, double value);
    // Angles above pi are taken one turn lower, angles below the start one turn higher.
    double eval(double angle) const;
    const Spline& spline() const { return spline_; }

private:
    mutable Spline spline_{7};
};

// A new chroma magnitude for a chroma magnitude; the type picks the knot set.
class ChromaCurve {
public:
    ChromaCurve();
    void reset() { setType(0); }
    // Types 1, 2 and 3 have their own knots; every other type uses type 0's.
    void setType(int type);
    void setGain(double gain) { gain_ = gain; }
    // spline(x)·gain, negative results 0, no upper clamp.
    double eval(double x) const;

private:
    mutable Spline spline_{6};
    double gain_ = 1;
};

// A chroma factor per luma: the fixed curve (mode 0) or the curve of the peak luminance
// (mode 1).
class ChromaLumaCurve {
public:
    ChromaLumaCurve();
    ChromaLumaCurve(const ChromaLumaCurve&) = delete;
    ChromaLumaCurve& operator=(const ChromaLumaCurve&) = delete;
    void reset() { setMode(0); }
    // 0 and 1 select a curve; any other value changes nothing.
    void setMode(int mode);
    // Stores the peak and rebuilds the peak curve (in either mode): a peak other than 1000,
    // 2000 or 4000 raises CicSignal 3 "Illegal value" after the knot positions are written.
    void setPeakLuminance(double peak);
    // The active curve at x, clamped to [0, 1].
    double eval(double x) const;
    double peakLuminance() const { return peak_; }

private:
    void rebuildPeakCurve();

    mutable Spline fixed_{6};
    mutable Spline peakCurve_{7};
    Spline* active_ = nullptr;
    double peak_ = 1000;
};

// The HDR luma tone curve by peak luminance (1000, 2000, 4000) and reference white (100, 200).
class LumaCurve {
public:
    LumaCurve();
    void setReferenceWhite(double white);
    void setPeakLuminance(double peak);
    // Writes the knots of (peak, white) and recomputes. With a known peak and a white other
    // than 100 or 200: CicSignal 3 "Illegal value" ("Illigal value" for peak 2000) before
    // anything changes. Any other peak keeps the knots and only recomputes.
    void update();
    // The spline at x, clamped to [0, 1].
    double eval(double x) const;

private:
    mutable Spline spline_{7};
    double referenceWhite_ = 100;
    double peak_ = 1000;
};

// Linear interpolation in a table of N unsigned 16-bit values over [0, 1], divided by the
// scale; the table is not owned. Without a table (or with fewer than 2 entries) the identity.
class Lut : public LutFunc {
public:
    Lut() = default;
    Lut(const uint16_t* table, int n, int scale) : table_(table), n_(n), scale_(scale) {}
    double eval(double x) const override;
    void update() override {}
    void setTable(const uint16_t* table, int n, int scale) {
        table_ = table;
        n_ = n;
        scale_ = scale;
    }

private:
    const uint16_t* table_ = nullptr;
    int32_t n_ = 0;
    int32_t scale_ = 1;
};

// One false-colour band: values in [low, high) are painted (r, g, b).
struct FalseColorEntry {
    double low = 0, high = 0, r = 0, g = 0, b = 0;
    void zero() { *this = FalseColorEntry(); }
    void set(double lo, double hi, double red, double green, double blue) {
        low = lo;
        high = hi;
        r = red;
        g = green;
        b = blue;
    }
};

// v = pre-function(x); the first band holding v gives the colour, else grey v. The band
// table and the pre-function are not owned.
class FalseColorLut : public LutFuncRgb {
public:
    FalseColorLut() = default;
    FalseColorLut(const FalseColorEntry* table, int count) : count_(count), table_(table) {}
    void eval(double x, double& r, double& g, double& b) const override;
    void update() override {}
    void setFunction(LutFunc* function) { function_ = function; }
    void setTable(const FalseColorEntry* table, int count) {
        table_ = table;
        count_ = count;
    }
    // Copies band i; an index outside the table raises CicSignal 3 "index exceeds color
    // table size".
    void getEntry(int index, double& low, double& high, double& r, double& g, double& b) const;
    int32_t count() const { return count_; }

private:
    LutFunc* function_ = &identityLutFunc;
    int32_t count_ = 0;
    const FalseColorEntry* table_ = nullptr;
};

// inner(x·gain); the inner function is not owned.
class LutFuncGain : public LutFunc {
public:
    LutFuncGain() = default;
    LutFuncGain(LutFunc* function, double gain) : function_(function), gain_(gain) {}
    double eval(double x) const override { return function_->eval(x * gain_); }
    void update() override {}
    void setFunction(LutFunc* function) { function_ = function; }
    void setGain(double gain) { gain_ = gain; }
    LutFunc* function() const { return function_; }
    double gain() const { return gain_; }

private:
    LutFunc* function_ = &identityLutFunc;
    double gain_ = 1;
};

// Piecewise-linear curve through n points (x[i]/xScale, y[i]/yScale), x ascending; held at
// the end values outside. Without tables or points, the identity. The tables are not owned.
class LinearInterpolator : public LutFunc {
public:
    LinearInterpolator(const uint16_t* x, const uint8_t* y, int32_t xScale, int32_t yScale, int32_t n)
        : x_(x), y_(y), xScale_(xScale), yScale_(yScale), n_(n) {}
    double eval(double x) const override;

private:
    const uint16_t* x_;
    const uint8_t* y_;
    double xScale_;
    double yScale_;
    int32_t n_;
};

}  // namespace CameraImageCore
