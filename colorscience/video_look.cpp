/*
 * Renders camera signal into SDR, PQ or HLG video through opponent-space chroma shaping, a tone
 * map and per-channel video curves. Kelm2VideoLut picks its path in setColorSpace. Color-space
 * entries 5 and 6 select PQ and HLG; any other target gets SDR, with a conversion matrix and
 * encoding. eval dispatches on those flags, and HLG reuses the PQ render before converting its
 * result. Kelm2VideoLookTransform is a grading transform whose adjustment setters mark it active.
 * LutFuncCdl is a slope, offset and power curve.
 */
#include "colorscience/video_look.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "colorscience/cic_signal.h"

namespace CameraImageCore {

// The first row is the BT.709 luma weights, followed by two chroma axes. kInverseOpponentMatrix
// holds the same coefficients that fromOpponent writes out.
const Matrix3 kOpponentMatrix(0.2126, 0.7152, 0.0722, -0.1620294, -0.5450774, 0.70710678, 0.7071068, -0.6422692,
                              -0.06483758);
const Matrix3 kInverseOpponentMatrix(1, 0, 1.1135518, 1, -0.1324583, -0.3310138, 1, 1.3121073, 0);

const Matrix3 Kelm2VideoLut::kHdrMatrix(0.9906881, 0.0925397, -0.0832278, 0.0466322, 1.1875269, -0.2341591,
                                        0.0014036, -0.094602, 1.0931984);
const Matrix3 Kelm2VideoLut::kSdrMatrix(1.6175234, -0.5372866, -0.0802368, -0.0705727, 1.3346131, -0.2640403,
                                        -0.00516, -0.174476, 1.179636);

namespace {

// Whether the space has the name of the table entry (its alternate name counts too).
bool sameName(const SrcColorSpaceInfo& space, const SrcColorSpaceInfo* entry) {
    // Only names are compared, and a missing table entry never matches.
    return entry != nullptr && space.nameEquals(entry->name(), 0);
}

// R', G', B' from Y', Cb, Cr by the inverse opponent matrix, each clamped to [0, 1].
void fromOpponent(double y, double cb, double cr, double out[3]) {
    out[0] = clamp01(y + 1.1135518 * cr);
    out[1] = clamp01(y - 0.1324583 * cb - 0.3310138 * cr);
    out[2] = clamp01(y + 1.3121073 * cb);
}

}  // namespace

// ---------------------------------------------------------------------------------------

void Kelm2VideoLutInterface::setGamma(double value) {
    // Each channel's exponent comes from the global gamma times the channel factor. For example,
    // gamma 1.2 with channel factor 0.9 gives 1.08.
    gamma_ = value;
    for (int c = 0; c < 3; ++c) setCurveGamma(value * channelGamma_[c], c);
}

void Kelm2VideoLutInterface::setChannelGamma(double value, int channel) {
    // channel must be 0, 1 or 2; it indexes channelGamma_ directly.
    channelGamma_[channel] = value;
    setCurveGamma(value * gamma_, channel);
}

// ---------------------------------------------------------------------------------------

Kelm2VideoLut::Kelm2VideoLut(const ColorSpaces& colorSpaces) : colorSpaces_(&colorSpaces) {
    chromaCurve_.setGain(1);
    // Compensation lifts chroma by up to a third. Compensation 0.5 gives 1 + 0.5/3 ≈ 1.167, and
    // the maximum of 1 gives ≈ 1.333.
    chromaNormalisation_ = 1 + toneMap_.compensation / 3;
    // Entry 0 is the default target. If the table lacks it, setColorSpace is not called here.
    if (DisplayColorSpace* space0 = colorSpaces.get(0)) setColorSpace(*space0);
    const double third = 0.3333333;
    // Fixed HDR chroma compression: slope 1 at −1 and 0, then slopes falling through 0.3 and 0.05
    // to 0, with values topping out at a third.
    const double positions[5] = {-1, 0, third * 0.8, third * 4, 1};
    const double values[5] = {-1, 0, third * 0.5, third * 0.9, third};
    const double slopes[5] = {1, 1, 0.3, 0.05, 0};
    for (int i = 0; i < 5; ++i) {
        hdrChromaSpline_.x[i] = positions[i];
        hdrChromaSpline_.y[i] = values[i];
        hdrChromaSpline_.slope[i] = slopes[i];
    }
    hdrChromaSpline_.computeCoefficients();
}

void Kelm2VideoLut::setToneMap(double blackGamma, double knee) {
    toneMap_.setParameters(blackGamma, knee);
    // Keeps chromaNormalisation_ in step with the new compensation. An invalid value throws before
    // either one changes.
    chromaNormalisation_ = 1 + toneMap_.compensation / 3;
}

void Kelm2VideoLut::setReferenceWhite(double value) {
    referenceWhite_ = value;
    lumaCurve_.setReferenceWhite(value);
}

void Kelm2VideoLut::setPeakLuminance(double value) {
    peakLuminance_ = value;
    chromaLumaCurve_.setPeakLuminance(value);
    lumaCurve_.setPeakLuminance(value);
}

void Kelm2VideoLut::setColorSpace(ColorSpaceInfo& target) {
    // PQ is tested first, so a target matching both names counts as PQ.
    const bool pq = sameName(target, colorSpaces_->get(5));
    const bool hlg = !pq && sameName(target, colorSpaces_->get(6));
    if (pq || hlg) {
        // encode_ is left untouched because renderHdr encodes with pq_ directly.
        chromaCurve_.setType(3);
        chromaLumaCurve_.setMode(1);
        lookMatrix_ = kHdrMatrix;
        pqTarget_ = pq;
        hlgTarget_ = hlg;
        return;
    }
    DisplayColorSpace* space0 = colorSpaces_->get(0);
    Matrix3 toTarget;
    if (space0) space0->conversionMatrix(target, toTarget);
    LutFunc* encode = target.inverseTransferFunction(1, false);
    pqTarget_ = false;
    hlgTarget_ = false;
    chromaLumaCurve_.setMode(0);
    // lookMatrix_ combines the conversion from space 0 to the target with kSdrMatrix.
    multiplyMatrix(toTarget, kSdrMatrix, lookMatrix_);
    encode_ = encode;
    const double area = target.gamutArea();
    // The thresholds are 0.15 and 0.16 in single precision. Areas between them, both bounds
    // included, use type 1.
    if (area < 0.15000000596046448)
        chromaCurve_.setType(0);
    else if (area > 0.1599999964237213)
        chromaCurve_.setType(2);
    else
        chromaCurve_.setType(1);
}

void Kelm2VideoLut::eval(double r, double g, double b, double& outR, double& outG, double& outB) const {
    double out[3];
    // For HLG, the PQ signal is turned into light relative to peak luminance. The inverse system
    // gamma is then applied on BT.2100 luminance, followed by the HLG OETF.
    if (pqTarget_) {
        renderHdr(r, g, b, out);
    } else if (hlgTarget_) {
        renderHdr(r, g, b, out);
        const double lw = peakLuminance_;
        // 10000 / lw makes peak luminance 1; for example, lw 1000 multiplies by 10.
        for (double& v : out) v = pq_.eval(v) * 10000 / lw;
        const double gamma = hlgSystemGamma(lw);
        const double ys = 0.2627 * out[0] + 0.678 * out[1] + 0.0593 * out[2];
        // The exponent is (1 − γ)/γ. At lw = 1000, γ = 1.2 and the exponent is ≈ −0.167.
        const double factor = std::pow(ys, (1 - gamma) / gamma);
        for (double& v : out) {
            v *= factor;
            if (v < 0) v = 0;
            if (v > DBL_MAX) v = DBL_MAX;
            // hlgOetf takes 12·E, so e ≤ 1 uses the square-root branch 0.5·√e, and the log branch
            // starts at 0.5.
            v = clamp01(hlgOetf(v * 12));
        }
    } else {
        renderSdr(r, g, b, out);
    }
    outR = out[0];
    outG = out[1];
    outB = out[2];
}

void Kelm2VideoLut::renderSdr(double r, double g, double b, double out[3]) const {
    double y, cb, cr;
    applyMatrix(kOpponentMatrix, r, g, b, y, cb, cr);
    // The chroma-luma curve reads this weighted sum of the inputs, not the Y' from the matrix.
    const double luma = 0.3 * r + 0.5 * g + 0.2 * b;
    const double chroma = std::sqrt(cb * cb + cr * cr);
    // Zero chroma skips the hue lookup and the division by chroma.
    if (chroma == 0) {
        cb = cr = 0;
    } else {
        const double hue = std::atan2(cr, cb);
        // Dividing by chroma swaps the magnitude for hue gain × luma gain × chromaCurve(chroma) ×
        // normalisation while keeping the hue angle.
        const double factor = hueCurve_.eval(hue) * (chromaLumaCurve_.eval(luma) * chromaCurve_.eval(chroma)) *
                              chromaNormalisation_ / chroma;
        cb *= factor;
        cr *= factor;
    }
    double rgb[3];
    // The tone map acts on Y' alone, and the chroma is rebuilt around the mapped luma.
    fromOpponent(toneMap_.eval(y), cb, cr, rgb);
    for (double& v : rgb) v = decode_->eval(v);
    double m[3];
    applyMatrix(lookMatrix_, rgb[0], rgb[1], rgb[2], m[0], m[1], m[2]);
    for (int c = 0; c < 3; ++c) {
        // Without an encoding function, the clamped value goes straight to the video curve.
        const double encoded = encode_ ? encode_->eval(clamp01(m[c])) : clamp01(m[c]);
        out[c] = videoCurves_[c].eval(encoded);
    }
}

void Kelm2VideoLut::renderHdr(double r, double g, double b, double out[3]) const {
    double y, cb, cr;
    applyMatrix(kOpponentMatrix, r, g, b, y, cb, cr);
    const double luma = 0.3 * r + 0.5 * g + 0.2 * b;
    const double chroma = std::sqrt(cb * cb + cr * cr);
    if (chroma == 0) {
        cb = cr = 0;
    } else {
        const double hue = std::atan2(cr, cb);
        // Chroma is shaped on its square root and then squared back.
        const double shaped = chromaCurve_.eval(std::sqrt(chroma));
        const double v = chromaLumaCurve_.eval(luma) * (shaped * shaped);
        const double a = std::cos(hue) * v;
        const double bb = std::sin(hue) * v;
        double theta;
        // Only reference whites of exactly 100 and 200 are accepted; any other value throws from
        // eval. Rotating by theta before the spline and back after it compresses chroma along one
        // rotated axis only.
        if (referenceWhite_ == 100)
            theta = 0.5396826 - 0.5;
        else if (referenceWhite_ == 200)
            theta = 0.6507937 - 0.5;
        else
            throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal value");
        const double ct = std::cos(theta), st = std::sin(theta);
        const double u = ct * a + st * bb;
        const double w = ct * bb - st * a;
        const double u2 = hdrChromaSpline_.eval(u);
        cb = ct * u2 - st * w;
        cr = st * u2 + ct * w;
    }
    double rgb[3];
    fromOpponent(std::max(0.0, lumaCurve_.eval(y)), cb, cr, rgb);
    for (double& v : rgb) v = pq_.eval(v);
    double m[3];
    applyMatrix(lookMatrix_, rgb[0], rgb[1], rgb[2], m[0], m[1], m[2]);
    // Output is bounded by the PQ codes of 0.001 cd/m² and of the peak luminance.
    const double low = pq_.evalInverse(0.001 / 10000);
    const double high = pq_.evalInverse(peakLuminance_ / 10000);
    for (int c = 0; c < 3; ++c) out[c] = std::clamp(pq_.evalInverse(clamp01(m[c])), low, high);
}

double Kelm2VideoLut::hlgOetf(double e) {
    if (e <= 1) return 0.5 * std::sqrt(e);
    return 0.17883277 * std::log(e - 0.28466892) + 0.55991073;
}

// Gives 1.2 at 1000 cd/m² and ≈ 1.326 at 2000.
double Kelm2VideoLut::hlgSystemGamma(double lw) { return 1.2 + 0.42 * std::log10(lw / 1000); }

// ---------------------------------------------------------------------------------------

Kelm2VideoLookTransform::Kelm2VideoLookTransform() : forward_(kOpponentMatrix), inverse_(kInverseOpponentMatrix) {}

void Kelm2VideoLookTransform::setHueSaturation(int knot, double value) {
    hueCurve_.setSaturation(knot, value);
    active_ = true;
}

void Kelm2VideoLookTransform::setSaturation(double value) {
    saturation_ = value;
    active_ = true;
}

void Kelm2VideoLookTransform::setToneMap(double blackGamma, double knee) {
    toneMap_.setParameters(blackGamma, knee);
    active_ = true;
}

// The stored exponent is the reciprocal of the gamma, so gamma 2 gives a square root.
void Kelm2VideoLookTransform::setCurveGamma(double value, int channel) {
    videoCurves_[channel].setExponent(1 / value);
    active_ = true;
}

void Kelm2VideoLookTransform::setSlope(double value, int channel) {
    videoCurves_[channel].setGain(value);
    active_ = true;
}

void Kelm2VideoLookTransform::setPedestal(double value, int channel) {
    videoCurves_[channel].setPedestal(value);
    active_ = true;
}

void Kelm2VideoLookTransform::setColorSpace(ColorSpaceInfo& colorSpace) {
    double m[9];
    colorSpace.ycbcrMatrix(m, 4);
    Matrix3 forward(m);
    Matrix3 inverse;
    bool ok = false;
    invertMatrix(forward, inverse, ok);
    if (!ok) return;  // a degenerate space keeps the matrices in use
    forward_ = forward;
    inverse_ = inverse;
}

void Kelm2VideoLookTransform::resetAdjustments() {
    // (0.5, 0.5) restores the table knots. The video curves and matrices are not reset here.
    toneMap_.setParameters(0.5, 0.5);
    active_ = false;
    saturation_ = 1;
    hueCurve_.reset();
}

void Kelm2VideoLookTransform::eval(double r, double g, double b, double& outR, double& outG, double& outB) const {
    double y, cb, cr;
    applyMatrix(forward_, r, g, b, y, cb, cr);
    const double chroma = std::sqrt(cb * cb + cr * cr);
    if (chroma == 0) {
        cb = cr = 0;
    } else {
        const double factor = hueCurve_.eval(std::atan2(cr, cb)) * saturation_;
        cb *= factor;
        cr *= factor;
    }
    // Luma passes through the fixed inverse tone map before the adjustable tone map.
    const double tone = toneMap_.eval(inverseToneMap_.eval(y));
    double rgb[3];
    // The matrix results are clamped to [0, 1] before the per-channel video curves.
    applyMatrix(inverse_, tone, cb, cr, rgb[0], rgb[1], rgb[2]);
    outR = videoCurves_[0].eval(clamp01(rgb[0]));
    outG = videoCurves_[1].eval(clamp01(rgb[1]));
    outB = videoCurves_[2].eval(clamp01(rgb[2]));
}

// ---------------------------------------------------------------------------------------

double LutFuncCdl::eval(double x) const {
    // Slope and offset, a clamp, then the power, like VideoCurve without the black spline.
    double y = clamp01(x * slope_ + offset_);
    if (power_ != 1) y = std::pow(y, power_);
    return y;
}

double LutFuncCdl::evalInverse(double y) const {
    // Undoes eval's steps in reverse order: root, then offset, then slope, with the clamp last.
    if (power_ != 1) y = std::pow(y, 1 / power_);
    return clamp01((y - offset_) / slope_);
}

}  // namespace CameraImageCore
