/*
 * Builds the stages that carry a look's output to one display. getInputFunction, getMatrix and
 * getOutputFunction each reconfigure member objects from the current settings and hand them out,
 * so setters come first and a later setter changes what was returned. False colour replaces the
 * conversion matrix by the input's luma matrix and paints six luma bands; their edges come from
 * fixed bounds or from updateFalseColorThresholds, and computeFalseColorBands maps them through
 * the transfer, look and green output functions. CalibratedDisplayLut replaces the output colour
 * space with calibration records, rebuilding the inverted matrix and per-channel gain functions
 * whenever a record or luminance level changes.
 */
#include "colorscience/display_luts.h"

#include <algorithm>

#include "colorscience/cic_signal.h"
#include "colorscience/color_luts.h"

namespace CameraImageCore {

namespace {

// Band constants are single-precision values.
constexpr double single(float v) { return v; }

// One R, G, B triple in 0…1 per band, in band order; the colours stay fixed while the band edges
// change.
constexpr double kBandColors[DisplayLut::kBands][3] = {
    {single(0.7f), 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, single(0.7f), single(0.7f)}, {1, 1, 0}, {1, 0, 0}};

// Low and high edge of each band; the top band ends at 1.1 so values above 1 still fall in it.
// Mode 2 keeps these edges for good, while mode 0 starts from them until
// updateFalseColorThresholds replaces them.
constexpr float kMode0Bounds[DisplayLut::kBands][2] = {{0, 0.0019f},      {0.0019f, 0.0039f}, {0.1034f, 0.1287f},
                                                      {0.2084f, 0.2473f}, {0.9272f, 0.9754f}, {0.9754f, 1.1f}};
// Mode 1 edges; bands 2 and 3 are later copied from mode 0 by updateFalseColorThresholds, the rest
// stay as written here.
constexpr float kMode1Bounds[DisplayLut::kBands][2] = {{0, 0.1067f},    {0.1067f, 0.1482f}, {0.38f, 0.4006f},
                                                      {0.4526f, 0.4737f}, {0.7777f, 0.8461f}, {0.8461f, 1.1f}};

// Writes colours and edges for all kBands entries; null bounds leave every band at [0, 0], which
// computeFalseColorBands overwrites before use.
void initBands(FalseColorEntry* bands, const float (*bounds)[2]) {
    for (int i = 0; i < DisplayLut::kBands; ++i) {
        const double low = bounds ? single(bounds[i][0]) : 0;
        const double high = bounds ? single(bounds[i][1]) : 0;
        bands[i].set(low, high, kBandColors[i][0], kBandColors[i][1], kBandColors[i][2]);
    }
}

}  // namespace

// Only displayBands_ starts empty; mode2Bands_ and mode0Bands_ get the same table, since mode 2
// keeps it while mode 0 is retuned per log curve.
DisplayLut::DisplayLut(SrcColorSpaceInfo* input) : input_(input) {
    initBands(displayBands_, nullptr);
    initBands(mode2Bands_, kMode0Bounds);
    initBands(mode0Bands_, kMode0Bounds);
    initBands(mode1Bands_, kMode1Bounds);
}

// The return tells the caller whether the stages are now pass-through; with false colour on it is
// always false.
bool DisplayLut::setFalseColor(bool on) {
    falseColorOn_ = on;
    return isIdentity();
}

bool DisplayLut::setFalseColorMode(int mode) {
    // The check comes first, so a rejected mode leaves the previous one in place.
    if (mode < 0 || mode > 2) throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal false color mode");
    falseColorMode_ = mode;
    return isIdentity();
}

void DisplayLut::setViewingGamma(double g) {
    // A gamma of 1 changes nothing and 0 would make 1/g infinite, so both turn the stage off
    // without touching the stored power. For g = 2.4 the power stage raises to 1/2.4 ≈ 0.4167.
    if (g == 1 || g == 0) {
        viewingGammaOn_ = false;
        return;
    }
    viewingGammaOn_ = true;
    viewingGammaPower_.setPower(1 / g);
}

void DisplayLut::setViewingSaturation(double s) {
    // Written as !(s > 0) so that NaN is rejected along with zero and negatives.
    if (!(s > 0)) throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal viewing saturation");
    viewingSaturation_ = s;
}

// Places the mode 0 edges in the code values of log curve c: the two lowest bands from
// evalAboveBlack, bands 2 and 3 as windows ±d around the encoding offset and the code of twice
// grey, band 4 from two eval points, and band 5 from there up to 1.001. Mode 2 is not touched.
void DisplayLut::updateFalseColorThresholds(const LogQ& c) {
    const double d = single(0.0104f);
    const double low1 = c.evalAboveBlack(0.000038147554732859135);
    mode0Bands_[0].low = 0;
    // Bands 0 and 1 meet at low1, as bands 4 and 5 meet at high4, so neither pair leaves a gap.
    mode0Bands_[0].high = low1;
    mode0Bands_[1].low = low1;
    mode0Bands_[1].high = c.evalAboveBlack(0.00015259021893143654);
    const double m = c.parameters().encodingOffset;
    mode0Bands_[2].low = m - d;
    mode0Bands_[2].high = m + d;
    const double k = c.codeOfTwiceGrey();
    mode0Bands_[3].low = k - d;
    mode0Bands_[3].high = k + d;
    const double high4 = c.eval(0.7936999797821045);
    mode0Bands_[4].low = c.eval(0.6299600005149841);
    mode0Bands_[4].high = high4;
    mode0Bands_[5].low = high4;
    mode0Bands_[5].high = 1.001;
    // Only the two grey windows are shared; mode 1 keeps its own lowest and highest bands.
    mode1Bands_[2] = mode0Bands_[2];
    mode1Bands_[3] = mode0Bands_[3];
}

LutFunc* DisplayLut::getInputFunction() {
    // The identity is handed out only when the whole chain is identity; with false colour on, band
    // edges are placed after the input transfer function, so it must apply even when input and
    // output spaces match.
    if (!falseColorOn_ && isColorConversionIdentity()) return &identityLutFunc;
    return input_->transferFunction(false);
}

// False colour works on luma, so the input's luma matrix replaces the conversion and viewing
// saturation has no effect while it is on.
void DisplayLut::getMatrix(Matrix3& out) const {
    if (falseColorOn_)
        input_->lumaMatrix(out);
    else
        getConversionMatrix(viewingSaturation_, out);
}

// Rebuilds all three channel entries on each call from the current viewing gamma setting; the
// three composites share one power stage, and the returned object is a member that the next call
// reconfigures.
LutFuncTriple* DisplayLut::getChannelFunctions() {
    for (int c = 0; c < 3; ++c) {
        if (viewingGammaOn_) {
            viewingGammaStages_[c].setOuter(getChannelOutputFunction(c));
            viewingGammaStages_[c].setInner(&viewingGammaPower_);
            channelFunctions_.setFunction(c, &viewingGammaStages_[c]);
        } else {
            channelFunctions_.setFunction(c, getChannelOutputFunction(c));
        }
    }
    return &channelFunctions_;
}

// Without false colour: identity or the per-channel functions. With it: the false colour table
// over either the raw mode 0 bands or the computed display bands.
LutFuncRgb* DisplayLut::getOutputFunction() {
    if (!falseColorOn_) {
        if (isColorConversionIdentity()) return &identityLutFuncRgb;
        return getChannelFunctions();
    }
    // A LogQ view is tested directly against the mode 0 edges, which are already its code values,
    // so no band mapping and no output function apply.
    if (LogqView::isLogqView(*input_)) {
        falseColor_.setFunction(&identityLutFunc);
        falseColor_.setTable(mode0Bands_, kBands);
        return &falseColor_;
    }
    // computeFalseColorBands calls getChannelFunctions, which sets up viewingGammaStages_[1]; the
    // green stage taken next is configured only after that call.
    computeFalseColorBands();
    LutFunc* g = viewingGammaOn_ ? static_cast<LutFunc*>(&viewingGammaStages_[1]) : getChannelOutputFunction(1);
    falseColor_.setFunction(g);
    falseColor_.setTable(displayBands_, kBands);
    return &falseColor_;
}

void DisplayLut::computeFalseColorBands() {
    // Reached from getOutputFunction, falseColorOn_ is true, so t is the input transfer function.
    LutFunc* t = (!falseColorOn_ && isColorConversionIdentity()) ? &identityLutFunc : input_->transferFunction(false);
    // Band edges follow the green channel's output function, including the viewing gamma when it
    // is on.
    LutFunc* g = getChannelFunctions()->getFunction(1);
    // Mode 2 edges are mapped by g alone, with no look curve, clamp or transfer function.
    if (falseColorMode_ == 2) {
        for (int i = 0; i < kBands; ++i) {
            displayBands_[i].low = g->eval(mode2Bands_[i].low);
            displayBands_[i].high = g->eval(mode2Bands_[i].high);
        }
    } else {
        const FalseColorEntry* source = falseColorMode_ == 1 ? mode1Bands_ : mode0Bands_;
        // For an input colour space with this name the look curve is skipped and the edges are
        // used as given.
        const bool legacyView = input_->nameEquals("tarvo_legacy_view", 0);
        for (int i = 0; i < kBands; ++i) {
            double lo, hi;
            if (legacyView) {
                lo = clamp01(source[i].low);
                hi = clamp01(source[i].high);
            } else {
                lo = clamp01(lookCurve_->eval(source[i].low));
                hi = clamp01(lookCurve_->eval(source[i].high));
            }
            // Each edge, clamped to 0…1, passes the input transfer function and then the green
            // output function, in the order a pixel value passes the stages.
            displayBands_[i].low = g->eval(t->eval(lo));
            displayBands_[i].high = g->eval(t->eval(hi));
        }
    }
    // Mapping through non-linear functions can squeeze or cross neighbouring edges, so the bands
    // are made disjoint and at least one 10-bit step wide afterwards.
    separateBands(displayBands_, kBands, kMinimumBandWidth);
}

// Works from the top band down, so each band is trimmed against an upper neighbour that is already
// final. With w = 0.001: band 4 = [0.5, 0.9] under band 5 = [0.85, 1.001] becomes [0.5, 0.85], and
// a band [0.3, 0.3] becomes [0.299, 0.3].
void DisplayLut::separateBands(FalseColorEntry* bands, int n, double w) {
    // Returning here keeps the end fix-ups from indexing bands[-1] when n is 0.
    if (n < 1) return;
    for (int i = n - 1; i >= 0; --i) {
        if (i < n - 1 && bands[i].high > bands[i + 1].low) bands[i].high = bands[i + 1].low;
        if (bands[i].low + w > bands[i].high) bands[i].low = bands[i].high - w;
    }
    bands[0].low = 0;
    // Band 0 is set to start at 0 whatever the widening gave it, and the top edge lies above 1 so
    // a full-scale value falls in the last band.
    bands[n - 1].high = 1.001;
}

// ---------------------------------------------------------------------------------------

void ColorConversionLut::getConversionMatrix(double, Matrix3& out) const { input_->conversionMatrix(*output_, out); }

// ---------------------------------------------------------------------------------------

CalibratedDisplayLut::CalibratedDisplayLut(SrcColorSpaceInfo* input) : ColorConversionLut(input, nullptr) {}

// With no output colour space the calibration is applied, so the conversion is never identity.
bool CalibratedDisplayLut::isColorConversionIdentity() const {
    return output_ != nullptr && output_->equals(*input_);
}

// Without an output space each channel ends in its calibration gain function, set up by
// setCalibration.
LutFunc* CalibratedDisplayLut::getChannelOutputFunction(int channel) {
    if (!output_) return &gains_[channel];
    return ColorConversionLut::getChannelOutputFunction(channel);
}

// Without an output space, each row of the input RGB-to-XYZ matrix is mixed toward row 1 (Y) by
// saturation, then the inverted display matrix is applied and rows normalised. s = 1 keeps the
// matrix, s = 0 makes all three rows equal to Y before calibration, and s = 1.5 pushes each row
// half again away from Y.
void CalibratedDisplayLut::getConversionMatrix(double saturation, Matrix3& out) const {
    if (output_) {
        ColorConversionLut::getConversionMatrix(saturation, out);
        return;
    }
    Matrix3 a;
    input_->rgbToXyz(a);
    Matrix3 mixed;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            mixed.at(row, col) = saturation * a.at(row, col) + (1 - saturation) * a.at(1, col);
    Matrix3 calibrated;
    multiplyMatrix(calibrationMatrix_, mixed, calibrated);
    normalizeMatrixRows(calibrated, out);
}

// On failure the stored matrix is reset to a default Matrix3 before the signal, so the previous
// inverse is not kept.
void CalibratedDisplayLut::invertCalibrationMatrix(const Matrix3& m) {
    Matrix3 inverse;
    bool ok = false;
    invertMatrix(m, inverse, ok);
    if (!ok) {
        calibrationMatrix_ = Matrix3();
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Non invertible matrix!");
    }
    calibrationMatrix_ = inverse;
}

// A null record counts as type 0 and so reaches the unknown-type branch. dynamic_cast yields null
// for a record whose class does not match its type field, which also lands there.
int CalibratedDisplayLut::setCalibration(const DisplayCalibration* record) {
    const int type = record ? record->type : 0;
    const auto* type1 = type == 1 ? dynamic_cast<const DisplayCalibrationType1*>(record) : nullptr;
    const auto* type2 = type == 2 ? dynamic_cast<const DisplayCalibrationV3*>(record) : nullptr;
    if (type1) {
        type1_ = type1;
        invertCalibrationMatrix(Matrix3(type1->displayMatrix));
        // New functions are made and the gains re-pointed before the old ones are released.
        std::unique_ptr<PowerFunc> powers[3];
        std::unique_ptr<InverseLutFunc> inverses[3];
        LutFuncInv* shared = nullptr;
        // The gamma code picks the function whose inverse becomes each gain stage: 14 a new power
        // function, 22, 24 and 26 shared library functions, 101 one power per channel from gammas;
        // any other code throws before gains or owned functions change.
        switch (type1->gammaCode) {
            case 14:
                powers[0] = std::make_unique<PowerFunc>(1.399999976158142);
                shared = powers[0].get();
                break;
            case 22:
                shared = &pfwlGamma22;
                break;
            case 24:
                shared = &pfwlGamma24;
                break;
            case 26:
                shared = &pfwlGamma26;
                break;
            case 101:
                if (type1->version >= 2) {
                    for (int c = 0; c < 3; ++c) {
                        powers[c] = std::make_unique<PowerFunc>(type1->gammas[c]);
                        inverses[c] = std::make_unique<InverseLutFunc>(powers[c].get());
                    }
                    break;
                }
                // Per-channel gammas need record version 2 or later; an older record with code 101
                // is rejected like an unknown code.
                [[fallthrough]];
            default:
                throw CicSignal(kCicReadOnly, CIC_LOCATION, "Illegal value for gamma!");
        }
        // With one shared curve all three channels use the same inverse; otherwise channel c uses
        // inverses[c].
        if (shared) inverses[0] = std::make_unique<InverseLutFunc>(shared);
        for (int c = 0; c < 3; ++c) {
            gains_[c].setFunction(shared ? inverses[0].get() : inverses[c].get());
            gains_[c].setGain(type1->gains[c]);
        }
        // Inverses are replaced before powers, so an old inverse is gone before the power function
        // it refers to; slots the new gamma does not use become empty.
        for (int c = 0; c < 3; ++c) {
            inverseFunctions_[c] = std::move(inverses[c]);
            powerFunctions_[c] = std::move(powers[c]);
        }
    } else if (type2) {
        type2_ = type2;
        // The stored level is clamped into 0…kLevels − 1 before it indexes levels.
        const int level = std::clamp(luminanceLevel_, 0, DisplayCalibrationV3::kLevels - 1);
        invertCalibrationMatrix(type2->levels[level].matrix);
        rebuildChannelCurves();
    } else {
        // 999 marks no valid calibration, so getCalibration returns null after this throw.
        calibrationType_ = 999;
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Unknown calibration data type");
    }
    // calibrationType_ changes only once a type 1 or 2 set-up has completed.
    calibrationType_ = type;
    return type;
}

const DisplayCalibration* CalibratedDisplayLut::getCalibration() const {
    // Chooses by calibrationType_ rather than by which pointer is set, since both pointers may
    // hold records from earlier calls.
    if (calibrationType_ == 1) return type1_;
    if (calibrationType_ == 2) return type2_;
    return nullptr;
}

void CalibratedDisplayLut::setLuminanceLevel(int level) {
    // Needs type 2 data; the range is checked before anything changes, then the level's matrix is
    // inverted and the curves rebuilt for it.
    if (!type2_) throw CicSignal(kCicCalibrationData, CIC_LOCATION, "No calibration data available!");
    if (level >= DisplayCalibrationV3::kLevels || level < 0)
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal luminance value!");
    luminanceLevel_ = level;
    invertCalibrationMatrix(type2_->levels[level].matrix);
    rebuildChannelCurves();
}

void CalibratedDisplayLut::rebuildChannelCurves() {
    // Reads the stored level, so setLuminanceLevel stores it before calling here.
    const DisplayCalibrationV3::Level& level = type2_->levels[luminanceLevel_];
    // The record holds 21 points per channel; a larger count would read past them.
    const int points = std::clamp(type2_->pointCount, 0, DisplayCalibrationV3::kPoints);
    std::unique_ptr<LinearInterpolator> curves[3];
    for (int c = 0; c < 3; ++c) {
        // Each curve is built from the level's codes and flags for its channel, with the record's
        // maxCode, maxFlag and clamped point count; the gain is reset to 1 so a type 1 gain does
        // not linger.
        curves[c] = std::make_unique<LinearInterpolator>(level.channels[c].codes, level.channels[c].flags,
                                                         type2_->maxCode, type2_->maxFlag, points);
        gains_[c].setFunction(curves[c].get());
        gains_[c].setGain(1);
    }
    // Old curves are released only after every gain points at a new one.
    for (int c = 0; c < 3; ++c) channelCurves_[c] = std::move(curves[c]);
}

}  // namespace CameraImageCore
