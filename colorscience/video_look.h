// The built-in video look (camera log RGB to display video for the look's target colour
// space, in SDR, PQ or HLG), the video look transform applied after a user 3D LUT, and the
// per-channel ASC CDL function of the colour LUT nodes.
//
// The looks are parameterised by the video look parameters (black gamma, knee, gamma,
// saturation, saturation per hue, and slope, gamma and pedestal per channel). Setters raise
// CicSignal 3 on values outside their ranges and leave the look as it was. Evaluation caches
// the splines' last segments, so one look must not be evaluated from two threads at once.
#pragma once

#include "colorscience/cic_math.h"
#include "colorscience/color_spaces.h"
#include "colorscience/lut_func.h"
#include "colorscience/shaping_curves.h"
#include "colorscience/tone_curves.h"
#include "colorscience/transfer_functions.h"

namespace CameraImageCore {

// Y, Cb, Cr from RGB: the Rec. 709 luma and colour differences scaled by the square root of 2.
extern const Matrix3 kOpponentMatrix;
extern const Matrix3 kInverseOpponentMatrix;

// The common base of both looks: the parameter setters; the identity as a function.
class Kelm2VideoLutInterface : public LutFunc3D {
public:
    virtual void setHueSaturation(int knot, double value) = 0;
    virtual void setSaturation(double value) = 0;
    virtual void setToneMap(double blackGamma, double knee) = 0;
    // The exponent of that channel's video curve becomes 1/value.
    virtual void setCurveGamma(double value, int channel) = 0;
    virtual void setSlope(double value, int channel) = 0;
    virtual void setPedestal(double value, int channel) = 0;
    virtual void setColorSpace(ColorSpaceInfo& colorSpace) = 0;

    // The exponent of channel c is 1/(gamma·channel gamma[c]).
    void setGamma(double value);
    void setChannelGamma(double value, int channel);
    double gamma() const { return gamma_; }
    double channelGamma(int channel) const { return channelGamma_[channel]; }

protected:
    double gamma_ = 1;
    double channelGamma_[3] = {1, 1, 1};
};

// The built-in look. The colour-space table is not owned; spaces 0 (the default), 5 (PQ) and
// 6 (HLG) are looked up in it.
class Kelm2VideoLut : public Kelm2VideoLutInterface {
public:
    static const Matrix3 kHdrMatrix;
    static const Matrix3 kSdrMatrix;

    explicit Kelm2VideoLut(const ColorSpaces& colorSpaces);
    Kelm2VideoLut(const Kelm2VideoLut&) = delete;
    Kelm2VideoLut& operator=(const Kelm2VideoLut&) = delete;

    // PQ target: the HDR rendering; HLG target: the HLG rendering; else SDR. The HDR and HLG
    // renderings raise CicSignal 3 "Illegal value" with a reference white other than 100, 200.
    void eval(double r, double g, double b, double& outR, double& outG, double& outB) const override;

    void setHueSaturation(int knot, double value) override { hueCurve_.setSaturation(knot, value); }
    void setSaturation(double value) override { chromaCurve_.setGain(value); }
    void setToneMap(double blackGamma, double knee) override;
    void setCurveGamma(double value, int channel) override { videoCurves_[channel].setExponent(1 / value); }
    void setSlope(double value, int channel) override { videoCurves_[channel].setGain(value); }
    void setPedestal(double value, int channel) override { videoCurves_[channel].setPedestal(value); }
    void setColorSpace(ColorSpaceInfo& colorSpace) override;
    void setReferenceWhite(double value);
    void setPeakLuminance(double value);

    bool pqTarget() const { return pqTarget_; }
    bool hlgTarget() const { return hlgTarget_; }
    const Matrix3& lookMatrix() const { return lookMatrix_; }
    double chromaNormalisation() const { return chromaNormalisation_; }
    const VideoCurve& videoCurve(int channel) const { return videoCurves_[channel]; }

    // The HLG OETF of BT.2100 for E in [0, 12]; and the system gamma for peak luminance lw.
    static double hlgOetf(double e);
    static double hlgSystemGamma(double lw);

private:
    void renderSdr(double r, double g, double b, double out[3]) const;
    void renderHdr(double r, double g, double b, double out[3]) const;

    Kelm2ToneMapCurve toneMap_{0.5, 0.5};
    ChromaCurve chromaCurve_;
    ChromaLumaCurve chromaLumaCurve_;
    LumaCurve lumaCurve_;
    VideoCurve videoCurves_[3];
    Matrix3 lookMatrix_;
    HueCurve hueCurve_;
    double chromaNormalisation_ = 1;
    LutFuncInv* decode_ = &pfwlGamma24;
    LutFunc* encode_ = nullptr;
    const ColorSpaces* colorSpaces_;
    mutable Spline hdrChromaSpline_{5};
    PQ2L pq_;
    bool pqTarget_ = false;
    bool hlgTarget_ = false;
    double referenceWhite_ = 100;
    double peakLuminance_ = 1000;
};

// The adjustment applied after a user 3D LUT: hue saturation, saturation, tone map relative
// to the inverse tone map, and the per-channel video curves. Active once a setter ran.
class Kelm2VideoLookTransform : public Kelm2VideoLutInterface {
public:
    Kelm2VideoLookTransform();
    void eval(double r, double g, double b, double& outR, double& outG, double& outB) const override;

    void setHueSaturation(int knot, double value) override;
    void setSaturation(double value) override;
    void setToneMap(double blackGamma, double knee) override;
    void setCurveGamma(double value, int channel) override;
    void setSlope(double value, int channel) override;
    void setPedestal(double value, int channel) override;
    // Forward matrix = the space's Y'CbCr matrix with 4 digits, inverse = its inverse.
    void setColorSpace(ColorSpaceInfo& colorSpace) override;

    bool isActive() const { return active_; }
    void resetAdjustments();

private:
    Kelm2ToneMapCurve toneMap_{0.5, 0.5};
    Kelm2InverseToneMapCurve inverseToneMap_;
    HueCurve hueCurve_;
    double saturation_ = 1;
    VideoCurve videoCurves_[3];
    bool active_ = false;
    Matrix3 forward_;
    Matrix3 inverse_;
};

// y = clamp(x·slope + offset, 0, 1), raised to the power unless it is exactly 1.
class LutFuncCdl : public LutFuncInv {
public:
    LutFuncCdl(double slope, double offset, double power) : slope_(slope), offset_(offset), power_(power) {}
    double eval(double x) const override;
    void update() override {}
    // The power's root (unless it is exactly 1), then (y − offset)/slope clamped to [0, 1].
    double evalInverse(double y) const override;
    void setSlope(double v) { slope_ = v; }
    void setOffset(double v) { offset_ = v; }
    void setPower(double v) { power_ = v; }
    double slope() const { return slope_; }
    double offset() const { return offset_; }
    double power() const { return power_; }

private:
    double slope_;
    double offset_;
    double power_;
};

}  // namespace CameraImageCore
