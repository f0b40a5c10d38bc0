// The one-dimensional curves of the video looks: the tone-map curves shaped by black gamma
// and knee (the legacy family's and the current look's), the fixed inverse tone-map curve,
// the per-channel video curve (gain, exponent, pedestal), the curve that turns a tone map
// into scaled display light, and the legacy look as a three-channel function.
//
// Inputs and outputs are normalised code values. The tone-map curves are cubic Hermite
// splines over fixed knot positions; black gamma and knee blend the knot values and slopes
// toward targets (weight 1 keeps a knot, weight 0 takes the target).
#pragma once

#include "colorscience/cic_math.h"
#include "colorscience/lut_func.h"

namespace CameraImageCore {

// The legacy tone map: 6 knots.
class TarvoToneMapCurve : public LutFunc {
public:
    // Reports an invalid black gamma or knee through reportError; the knots then keep the
    // defaults of the table.
    TarvoToneMapCurve(double blackGamma, double knee);
    // The spline at x, clamped to [0, 1].
    double eval(double x) const override;
    // Both in [0, 1], else CicSignal 3 ("Illegal value for black gamma" / "Illegal value for
    // knee point") with the curve unchanged.
    void setParameters(double blackGamma, double knee);
    // Knot values and slopes back to the table's defaults (coefficients not recomputed).
    void resetKnots();
    const Spline& spline() const { return spline_; }

private:
    mutable Spline spline_{6};
};

// The current look's tone map: 7 knots, and the compensation the video look reads.
class Kelm2ToneMapCurve : public LutFunc {
public:
    Kelm2ToneMapCurve(double blackGamma, double knee);
    double eval(double x) const override;
    // As TarvoToneMapCurve::setParameters; also sets compensation in [0, 1].
    void setParameters(double blackGamma, double knee);
    void resetKnots();
    const Spline& spline() const { return spline_; }

    double compensation = 0;

private:
    mutable Spline spline_{7};
};

// The fixed inverse tone map: 11 knots.
class Kelm2InverseToneMapCurve : public LutFunc {
public:
    Kelm2InverseToneMapCurve();
    double eval(double x) const override;

private:
    mutable Spline spline_{11};
};

// v = clamp(x·gain + offset, 0, 1), raised to the exponent unless it is 1, then through the
// black spline when a pedestal is set (negative results become 0).
class VideoCurve : public LutFunc {
public:
    VideoCurve();
    double eval(double x) const override;
    void update() override {}
    void setGain(double gain) { gain_ = gain; }
    void setOffset(double offset) { offset_ = offset; }
    void setExponent(double exponent) { exponent_ = exponent; }
    // Knot 0 of the black spline: value p, slope 0.6/(10p² + 0.6) for p > 0, else
    // 0.6/(0.5p + 0.6); the black spline is used when p is not 0.
    void setPedestal(double pedestal);
    void reset();

    double gain() const { return gain_; }
    double offset() const { return offset_; }
    double exponent() const { return exponent_; }
    bool blackCurveOn() const { return blackCurveOn_; }
    const Spline& blackSpline() const { return blackSpline_; }

private:
    mutable Spline blackSpline_{3};
    double offset_ = 0;
    double exponent_ = 1;
    double gain_ = 1;
    bool blackCurveOn_ = false;
};

// Display light of a tone-map curve, scaled so that the input range maps onto the output
// range: v = pfwlGamma24(curve(x))·scale + offset, clamped to [0, 1]. The curve is not owned.
class TarvoNormToneMapCurve : public LutFunc {
public:
    explicit TarvoNormToneMapCurve(LutFunc* curve);
    double eval(double x) const override;
    void setCurve(LutFunc* curve);
    void setInputRange(double low, double high);
    void setOutputRange(double low, double high);
    double scale() const { return scale_; }
    double offset() const { return offset_; }

private:
    void normalise();

    LutFunc* curve_;
    LutFuncInv* transfer_;
    double inputLow_ = 0;
    double inputHigh_ = 1;
    double outputLow_ = 0;
    double outputHigh_ = 1;
    double offset_ = 0;
    double scale_ = 1;
};

// The legacy look: each channel through the normalised legacy tone map, the legacy-look
// matrix, a clamp to [0, 1] and the gamma-2.4 display encoding.
class TarvoLegacyLook : public LutFunc3D {
public:
    // The lower output bound: 5/4095 rounded to single precision.
    static constexpr double kOutputLow = 0.0012210012646391988;
    static const Matrix3 kMatrix;

    TarvoLegacyLook();
    void eval(double r, double g, double b, double& outR, double& outG, double& outB) const override;
    void setInputRange(double low, double high) { normCurve_.setInputRange(low, high); }

private:
    TarvoToneMapCurve toneMap_{0.5, 0.5};
    TarvoNormToneMapCurve normCurve_{&toneMap_};
};

}  // namespace CameraImageCore
