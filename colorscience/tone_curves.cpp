/*
 * Builds tone-map, inverse tone-map, video and normalised display curves on cubic Hermite splines
 * whose knot tables are defined here. Each tone-map class sets its knot positions once in the
 * constructor. setParameters then resets values and slopes from the table, blends chosen knots
 * toward targets by black gamma and knee, and recomputes the spline coefficients only after all
 * blends. TarvoNormToneMapCurve passes a tone map through the gamma-2.4 Pfwl and a linear scale,
 * and it recomputes that scale whenever its curve or ranges change. TarvoLegacyLook runs each
 * pixel through that normalised curve, a matrix and the display encoding.
 */
#include "colorscience/tone_curves.h"

#include <algorithm>
#include <cmath>

#include "colorscience/cic_signal.h"
#include "colorscience/transfer_functions.h"

namespace CameraImageCore {

namespace {

// One spline knot: position, value and slope, as read by setPositions and setValues.
struct Knot {
    double x, y, slope;
};

// Default legacy knots run from (0, 0) to (1, 1), steepest in the mid tones (1.946 at x = 0.391)
// and nearly flat (0.1) at white.
constexpr Knot kTarvoKnots[6] = {{0, 0, 0.366},       {0.256, 0.17, 1.17}, {0.391, 0.4, 1.946},
                                 {0.57, 0.737, 1.833}, {0.65, 0.868, 1.223}, {1, 1, 0.1}};

// The top three knots match the legacy table exactly, and the (0.391, 0.4) knot has slope 1.95.
// There is an extra knot at x = 0.14, and black has a zero slope.
constexpr Knot kKelm2Knots[7] = {{0, 0, 0},           {0.14, 0.04, 0.644},   {0.256, 0.159, 1.54},
                                 {0.391, 0.4, 1.95},   {0.57, 0.737, 1.833}, {0.65, 0.868, 1.223},
                                 {1, 1, 0.1}};

// Values step by 0.1 while the positions bunch toward both ends, so the slopes are 12 at 0 and 1
// and fall below 1 in the middle.
constexpr Knot kInverseKnots[11] = {
    {0, 0, 12},
    {0.018927, 0.1, 2.259654},
    {0.088509, 0.2, 0.942836},
    {0.231053, 0.3, 0.607898},
    {0.417512, 0.4, 0.531108},
    {0.607624, 0.5, 0.535019},
    {0.79133, 0.6, 0.584021},
    {0.919626, 0.7, 1.09395},
    {0.976182, 0.8, 2.700447},
    {0.993688, 0.9, 8.396984},
    {1, 1, 12},
};

// The identity line y = x with slope 1 at 0, 0.6 and 1. Only knot 0 is ever rewritten, by
// VideoCurve::setPedestal.
constexpr Knot kBlackKnots[3] = {{0, 0, 1}, {0.6, 0.6, 1}, {1, 1, 1}};

// 1 − 0.8 in double arithmetic: the range over which a high black gamma lifts one more knot.
constexpr double kHighBlackRange = 0.19999999999999996;

// Copies the N positions in table order; the spline must hold at least N knots.
template <std::size_t N>
void setPositions(Spline& s, const Knot (&knots)[N]) {
    for (std::size_t i = 0; i < N; ++i) s.x[i] = knots[i].x;
}

// Copies values and slopes only; positions and coefficients are left as they are.
template <std::size_t N>
void setValues(Spline& s, const Knot (&knots)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        s.y[i] = knots[i].y;
        s.slope[i] = knots[i].slope;
    }
}

// Black gamma is checked first, so when both parameters are out of range the signal names black
// gamma.
void checkParameters(double blackGamma, double knee, const char* blackLocation, const char* kneeLocation) {
    if (blackGamma < 0 || blackGamma > 1) throw CicSignal(kCicIllegalValue, blackLocation, "Illegal value for black gamma");
    if (knee < 0 || knee > 1) throw CicSignal(kCicIllegalValue, kneeLocation, "Illegal value for knee point");
}

}  // namespace

// ---------------------------------------------------------------------------------------

TarvoToneMapCurve::TarvoToneMapCurve(double blackGamma, double knee) {
    // Positions are written once here; setParameters and resetKnots only touch values and slopes.
    setPositions(spline_, kTarvoKnots);
    // An out-of-range parameter is reported instead of escaping the constructor.
    try {
        setParameters(blackGamma, knee);
    } catch (const CicSignal& signal) {
        reportSignal(signal);
        // checkParameters throws before setParameters reaches resetKnots, so the values and
        // coefficients must be filled in here.
        resetKnots();
        spline_.computeCoefficients();
    }
}

void TarvoToneMapCurve::resetKnots() { setValues(spline_, kTarvoKnots); }

double TarvoToneMapCurve::eval(double x) const { return clamp01(spline_.eval(x)); }

// Each parameter picks one of two target sets. Below 0.5 the weight is 2·p, above 0.5 it is 2·(1 −
// p), and exactly 0.5 keeps the table. For knee 0.2, w = 0.4, so knots 3 and 4 move 60 % of the
// way toward 0.95 and 1.
void TarvoToneMapCurve::setParameters(double blackGamma, double knee) {
    checkParameters(blackGamma, knee, CIC_LOCATION, CIC_LOCATION);
    // Starting from the table on every call makes the result depend only on the two arguments,
    // never on earlier calls.
    resetKnots();
    Spline& s = spline_;
    if (knee < 0.5) {
        const double w = 2 * knee;
        s.blendY(3, 0.95, w, false);
        s.blendY(4, 1, w, false);
        s.blendSlope(2, 2.155, w, false);
        s.blendSlope(3, 2, w, false);
        s.blendSlope(4, 0.016, w, false);
        s.blendSlope(5, 0, w, false);
    } else if (knee > 0.5) {
        const double w = 2 * (1 - knee);
        s.blendY(3, 0.625, w, false);
        s.blendY(4, 0.705, w, false);
        s.blendSlope(1, 1.204, w, false);
        s.blendSlope(2, 1.807, w, false);
        s.blendSlope(3, 1, w, false);
        s.blendSlope(4, 1, w, false);
        s.blendSlope(5, 0.5, w, false);
    }
    // Below 0.5, black gamma pulls knot 1 down toward 0.033 with a flat start. Above 0.5, it lifts
    // knot 1 toward 0.31 with a start slope up to 1.386.
    if (blackGamma < 0.5) {
        const double w = 2 * blackGamma;
        s.blendY(1, 0.033, w, false);
        s.blendSlope(0, 0, w, false);
        s.blendSlope(1, 0.504, w, false);
        s.blendSlope(2, 2, w, false);
    } else if (blackGamma > 0.5) {
        const double w = 2 * (1 - blackGamma);
        s.blendY(1, 0.31, w, false);
        s.blendSlope(0, 1.386, w, false);
        s.blendSlope(1, 0.682, w, false);
        s.blendSlope(2, 1.396, w, false);
        // Above 0.8, knot 2 is blended as well, with a weight running from 1 at 0.8 to 0 at 1. For
        // example, black gamma 0.9 gives 0.1 / 0.2 = 0.5.
        if (blackGamma > 0.8) s.blendY(2, 0.47, (1 - blackGamma) / kHighBlackRange, false);
    }
    // Coefficients are computed once, after every blend.
    s.computeCoefficients();
    // At knee 0 the top segment and a curvature are cleared on the already computed coefficients,
    // so this step has to follow computeCoefficients.
    if (knee == 0) {
        s.clearSegment(4);
        s.clearCurvature(3);
    }
}

// ---------------------------------------------------------------------------------------

Kelm2ToneMapCurve::Kelm2ToneMapCurve(double blackGamma, double knee) {
    setPositions(spline_, kKelm2Knots);
    try {
        setParameters(blackGamma, knee);
    } catch (const CicSignal& signal) {
        reportSignal(signal);
        resetKnots();
        spline_.computeCoefficients();
    }
}

void Kelm2ToneMapCurve::resetKnots() { setValues(spline_, kKelm2Knots); }

double Kelm2ToneMapCurve::eval(double x) const { return clamp01(spline_.eval(x)); }

// Same scheme as the legacy curve, with every index shifted up by one for the extra knot at x =
// 0.14.
void Kelm2ToneMapCurve::setParameters(double blackGamma, double knee) {
    checkParameters(blackGamma, knee, CIC_LOCATION, CIC_LOCATION);
    // Reset before the blends, because the black-gamma branch adds to what the knee branch left.
    // An invalid call throws before this, so compensation then keeps its old value.
    compensation = 0;
    resetKnots();
    Spline& s = spline_;
    if (knee < 0.5) {
        const double w = 2 * knee;
        s.blendY(4, 0.95, w, false);
        s.blendY(5, 1, w, false);
        s.blendSlope(3, 2.1, w, false);
        s.blendSlope(4, 2, w, false);
        s.blendSlope(5, 0.016, w, false);
        s.blendSlope(6, 0, w, false);
        compensation = 0.5 - knee;
    } else if (knee > 0.5) {
        const double w = 2 * (1 - knee);
        s.blendY(4, 0.625, w, false);
        s.blendY(5, 0.705, w, false);
        s.blendSlope(3, 1.8, w, false);
        s.blendSlope(4, 1, w, false);
        s.blendSlope(5, 1, w, false);
        s.blendSlope(6, 0.5, w, false);
    }
    if (blackGamma < 0.5) {
        const double w = 2 * blackGamma;
        s.blendY(1, 0.008, w, false);
        s.blendY(2, 0.033, w, false);
        s.blendSlope(1, 0.07, w, false);
        s.blendSlope(2, 0.6, w, false);
        s.blendSlope(3, 2, w, false);
        // Compensation is 0 when both parameters are at least 0.5. Knee 0.2 with black gamma 0.3
        // gives 0.3 + 0.2 = 0.5, and both at 0 give the maximum of 1.
        compensation += 0.5 - blackGamma;
    } else if (blackGamma > 0.5) {
        const double w = 2 * (1 - blackGamma);
        s.blendY(1, 0.115, w, false);
        s.blendY(2, 0.25, w, false);
        s.blendSlope(0, 0.4, w, false);
        s.blendSlope(1, 1.075, w, false);
        s.blendSlope(2, 1.3, w, false);
        s.blendSlope(3, 1.53, w, false);
        // Knot 3 here plays the role of legacy knot 2 in the high black-gamma lift.
        if (blackGamma > 0.8) s.blendY(3, 0.45, (1 - blackGamma) / kHighBlackRange, false);
    }
    s.computeCoefficients();
    // Indices 5 and 4 correspond to the legacy 4 and 3.
    if (knee == 0) {
        s.clearSegment(5);
        s.clearCurvature(4);
    }
}

// ---------------------------------------------------------------------------------------

Kelm2InverseToneMapCurve::Kelm2InverseToneMapCurve() {
    // Positions, values and coefficients are set once; the class offers no way to change them
    // afterwards.
    setPositions(spline_, kInverseKnots);
    setValues(spline_, kInverseKnots);
    spline_.computeCoefficients();
}

double Kelm2InverseToneMapCurve::eval(double x) const { return clamp01(spline_.eval(x)); }

// ---------------------------------------------------------------------------------------

VideoCurve::VideoCurve() { reset(); }

// The black spline stays off until a non-zero pedestal is set.
void VideoCurve::reset() {
    setPositions(blackSpline_, kBlackKnots);
    setValues(blackSpline_, kBlackKnots);
    blackSpline_.computeCoefficients();
    exponent_ = 1;
    gain_ = 1;
    blackCurveOn_ = false;
    offset_ = 0;
}

// Order is gain and offset, clamp, exponent, then black spline. The clamp keeps the base of pow in
// [0, 1]. The black-spline result is floored at 0 but not capped at 1.
double VideoCurve::eval(double x) const {
    double v = clamp01(x * gain_ + offset_);
    if (exponent_ != 1) v = std::pow(v, exponent_);
    if (blackCurveOn_) {
        v = blackSpline_.eval(v);
        if (v < 0) v = 0;
    }
    return v;
}

void VideoCurve::setPedestal(double pedestal) {
    // A pedestal of 0 switches the spline off but still rewrites knot 0, so it returns to its
    // identity value and slope.
    blackCurveOn_ = pedestal != 0;
    blackSpline_.y[0] = pedestal;
    // p = 0.1 gives 0.6 / 0.7 ≈ 0.857 and p = −0.2 gives 0.6 / 0.5 = 1.2. Both formulas give 1,
    // the table slope, at p = 0.
    blackSpline_.slope[0] = pedestal > 0 ? 0.6 / (10 * pedestal * pedestal + 0.6) : 0.6 / (0.5 * pedestal + 0.6);
    blackSpline_.updateKnot(0);
}

// ---------------------------------------------------------------------------------------

TarvoNormToneMapCurve::TarvoNormToneMapCurve(LutFunc* curve) : curve_(curve), transfer_(&pfwlGamma24) {
    // Normalising at once makes eval usable right after construction. The curve must outlive this
    // object.
    normalise();
}

// A linear map taking the encoded curve outputs at the two input bounds onto the two output
// bounds. For example, with a = 0.1 and b = 0.9 and the default outputs, scale = 1.25 and offset =
// −0.125.
void TarvoNormToneMapCurve::normalise() {
    const double a = transfer_->eval(curve_->eval(inputLow_));
    const double b = transfer_->eval(curve_->eval(inputHigh_));
    scale_ = (outputHigh_ - outputLow_) / (b - a);
    offset_ = outputLow_ - scale_ * a;
}

double TarvoNormToneMapCurve::eval(double x) const {
    return clamp01(transfer_->eval(curve_->eval(x)) * scale_ + offset_);
}

void TarvoNormToneMapCurve::setCurve(LutFunc* curve) {
    curve_ = curve;
    normalise();
}

// Each setter renormalises immediately, so curve and ranges may be changed in any order.
void TarvoNormToneMapCurve::setInputRange(double low, double high) {
    inputLow_ = low;
    inputHigh_ = high;
    normalise();
}

void TarvoNormToneMapCurve::setOutputRange(double low, double high) {
    outputLow_ = low;
    outputHigh_ = high;
    normalise();
}

// ---------------------------------------------------------------------------------------

const Matrix3 TarvoLegacyLook::kMatrix(1.485007, -0.401216, -0.083791, -0.033732, 1.282887, -0.249155, 0.010776,
                                       -0.122018, 1.111242);

// toneMap_ is declared before normCurve_, so it already holds the table knots (0.5, 0.5) when
// normCurve_ first normalises against it. Only the lower output bound is changed here.
TarvoLegacyLook::TarvoLegacyLook() { normCurve_.setOutputRange(kOutputLow, 1); }

// Tone map and normalisation act per channel in display light, and the matrix mixes the channels
// there. Its negative entries can push results outside [0, 1], so they are clamped before
// evalInverse re-encodes them.
void TarvoLegacyLook::eval(double r, double g, double b, double& outR, double& outG, double& outB) const {
    double lr = normCurve_.eval(r), lg = normCurve_.eval(g), lb = normCurve_.eval(b);
    double o[3];
    applyMatrix(kMatrix, lr, lg, lb, o[0], o[1], o[2]);
    outR = pfwlGamma24.evalInverse(clamp01(o[0]));
    outG = pfwlGamma24.evalInverse(clamp01(o[1]));
    outB = pfwlGamma24.evalInverse(clamp01(o[2]));
}

}  // namespace CameraImageCore
