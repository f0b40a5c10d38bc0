// Display LUTs: how the output of a look (in its input colour space) is shown on one display,
// handed out as three stages: an input function that linearises, a 3x3 matrix in linear light,
// and per-channel output functions that encode for the display. On top of the colour
// conversion: a viewing gamma, a viewing saturation and false colour (bands of luma painted in
// fixed colours). The calibrated display LUT can use measured display calibration data instead
// of an output colour space.
//
// Colour spaces, the look curve and calibration records are not owned: they must outlive the
// display LUT (a calibration record, the next setCalibration). Getters reconfigure member
// objects and return them, so a display LUT is queried from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "colorscience/cic_math.h"
#include "colorscience/color_spaces.h"
#include "colorscience/lut_func.h"
#include "colorscience/shaping_curves.h"
#include "colorscience/transfer_functions.h"
#include "colorscience/video_look.h"

namespace CameraImageCore {

// The header shared by the calibration records.
struct DisplayCalibration {
    virtual ~DisplayCalibration() = default;
    uint16_t version = 2;
    uint16_t secondValue = 1;
    int32_t type = 2;
};

// Calibration by a display matrix, gains and a gamma code.
struct DisplayCalibrationType1 : DisplayCalibration {
    DisplayCalibrationType1() { type = 1; }
    double displayMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // display RGB to XYZ, row-major
    double gains[3] = {1, 1, 1};
    int32_t gammaCode = 24;  // 14, 22, 24, 26, or 101 (per-channel gammas, version 2 on)
    double gammas[3] = {1, 1, 1};
};

// Calibration measured at four luminance levels.
struct DisplayCalibrationV3 : DisplayCalibration {
    static constexpr int kLevels = 4;
    static constexpr int kPoints = 21;
    struct Channel {
        uint16_t codes[kPoints] = {};
        uint8_t flags[kPoints] = {};
    };
    struct Level {
        uint32_t luminance = 0;
        Matrix3 matrix;
        Channel channels[3];
    };
    Level levels[kLevels];
    int32_t pointCount = kPoints;
    int32_t maxCode = 4095;
    int32_t maxFlag = 255;
};

class DisplayLut {
public:
    static constexpr int kBands = 6;
    // The narrowest display band: one step of a 10-bit code.
    static constexpr double kMinimumBandWidth = 0.0009775171065493646;

    // The input colour space must not be null.
    explicit DisplayLut(SrcColorSpaceInfo* input);
    virtual ~DisplayLut() = default;
    DisplayLut(const DisplayLut&) = delete;
    DisplayLut& operator=(const DisplayLut&) = delete;

    virtual bool isColorConversionIdentity() const = 0;
    virtual void setLuminanceLevel(int level) = 0;
    virtual LutFunc* getChannelOutputFunction(int channel) = 0;
    virtual void getConversionMatrix(double saturation, Matrix3& out) const = 0;

    void setInputColorSpace(SrcColorSpaceInfo* space) { input_ = space; }
    void setLookCurve(LutFunc* f) { lookCurve_ = f; }
    bool setFalseColor(bool on);
    // 0, 1 or 2; any other mode raises CicSignal 3 and changes nothing.
    bool setFalseColorMode(int mode);
    bool isIdentity() const { return falseColorOn_ ? false : isColorConversionIdentity(); }
    // 0 and 1 switch the viewing gamma off; any other g applies clamp(x)^(1/g) before output.
    void setViewingGamma(double g);
    // s > 0, else CicSignal 3 "Illegal viewing saturation".
    void setViewingSaturation(double s);
    void updateFalseColorThresholds(const LogQ& c);

    LutFunc* getInputFunction();
    void getMatrix(Matrix3& out) const;
    LutFuncRgb* getOutputFunction();
    LutFuncTriple* getChannelFunctions();

    // Makes neighbouring bands disjoint and each at least w wide (from the top band down);
    // band 0 then starts at 0 and the last band ends at 1.001.
    static void separateBands(FalseColorEntry* bands, int n, double w);

    const FalseColorEntry* displayBands() const { return displayBands_; }
    const FalseColorEntry* mode0Bands() const { return mode0Bands_; }
    const FalseColorEntry* mode1Bands() const { return mode1Bands_; }
    const FalseColorEntry* mode2Bands() const { return mode2Bands_; }
    bool viewingGammaOn() const { return viewingGammaOn_; }
    double viewingSaturation() const { return viewingSaturation_; }
    int32_t falseColorMode() const { return falseColorMode_; }

protected:
    void computeFalseColorBands();

    FalseColorEntry displayBands_[kBands];
    FalseColorEntry mode2Bands_[kBands];
    SrcColorSpaceInfo* input_;
    bool falseColorOn_ = false;
    int32_t falseColorMode_ = 0;
    bool viewingGammaOn_ = false;
    double viewingSaturation_ = 1;
    FalseColorLut falseColor_;
    LutFuncTriple channelFunctions_;
    LutComposite viewingGammaStages_[3];
    LutFuncCdl viewingGammaPower_{1, 0, 1};
    FalseColorEntry mode0Bands_[kBands];
    FalseColorEntry mode1Bands_[kBands];
    LutFunc* lookCurve_ = &identityLutFunc;
};

// Conversion to a display colour space (which must be set before the stages are asked for).
class ColorConversionLut : public DisplayLut {
public:
    ColorConversionLut(SrcColorSpaceInfo* input, ColorSpaceInfo* output) : DisplayLut(input), output_(output) {}
    bool isColorConversionIdentity() const override { return output_->equals(*input_); }
    void setLuminanceLevel(int) override {}
    LutFunc* getChannelOutputFunction(int channel) override { return output_->inverseTransferFunction(channel, false); }
    void getConversionMatrix(double saturation, Matrix3& out) const override;
    void setOutputColorSpace(ColorSpaceInfo* space) { output_ = space; }
    ColorSpaceInfo* outputColorSpace() const { return output_; }

protected:
    ColorSpaceInfo* output_;
};

// Without an output colour space the display calibration applies: the calibrated matrix and
// one gain per channel in front of the calibration's linearising function. Every function
// object has exactly one owner here; the gains only refer to them, and a replacement re-points
// the gains before the old functions go.
class CalibratedDisplayLut : public ColorConversionLut {
public:
    explicit CalibratedDisplayLut(SrcColorSpaceInfo* input);

    bool isColorConversionIdentity() const override;
    // Type-2 data only: 0 … 3 (CicSignal 6 without data, 3 outside the range).
    void setLuminanceLevel(int level) override;
    LutFunc* getChannelOutputFunction(int channel) override;
    void getConversionMatrix(double saturation, Matrix3& out) const override;

    void clearOutputColorSpace() { output_ = nullptr; }
    // Type 1 (DisplayCalibrationType1) or 2 (DisplayCalibrationV3); returns the type. Another
    // type, or a record whose class does not match its type, raises CicSignal 3 "Unknown
    // calibration data type" and leaves type 999.
    int setCalibration(const DisplayCalibration* record);
    const DisplayCalibration* getCalibration() const;
    int32_t calibrationType() const { return calibrationType_; }
    const Matrix3& calibrationMatrix() const { return calibrationMatrix_; }
    const LutFuncGain& gain(int channel) const { return gains_[channel]; }

private:
    void invertCalibrationMatrix(const Matrix3& m);
    void rebuildChannelCurves();

    Matrix3 calibrationMatrix_;
    LutFuncGain gains_[3];
    std::unique_ptr<InverseLutFunc> inverseFunctions_[3];
    std::unique_ptr<PowerFunc> powerFunctions_[3];
    std::unique_ptr<LinearInterpolator> channelCurves_[3];
    int32_t luminanceLevel_ = 0;
    const DisplayCalibrationType1* type1_ = nullptr;
    const DisplayCalibrationV3* type2_ = nullptr;
    int32_t calibrationType_ = 999;
};

}  // namespace CameraImageCore
