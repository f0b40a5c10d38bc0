/*
 * Implements the LogQ encoding and the display transfer functions. LogQ keeps fixed parameters
 * plus a fit derived from the exposure index. The constructor sets the linear extension below
 * cutPoint, then setExposureIndex derives gray signal, gain, offsets and maxValue. setMidGray
 * refreshes only gray signal and maxValue. eval and evalInverse apply the fit with a Hermite
 * roll-off above code 0.8. The Pfwl display curves are global objects, and PQ2L mirrors ST 2084
 * for negative values.
 */
#include "colorscience/transfer_functions.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "colorscience/cic_math.h"

namespace CameraImageCore {

// The nominal and alternate sets differ only in midGray.
const LogQParameters logQParametersNominal = {
    400,
    0.0039072041399776936,  // 16/4095 in single precision
    0.009999999776482582,   // 0.01 in single precision
    0.25659823417663574,
    0.39100685715675354,
    0.09286412596702576,
    0.1111111119389534,  // 1/9 in single precision
};

const LogQParameters logQParametersAlternate = {
    400,
    0.0039072041399776936,
    0.012999999336898327,  // 0.013 in single precision
    0.25659823417663574,
    0.39100685715675354,
    0.09286412596702576,
    0.1111111119389534,
};

namespace {
// The start of the roll-off and its width, 1 − 0.8 as doubles give it.
constexpr double kKnee = 0.8;
constexpr double kKneeWidth = 1 - 0.8;  // 0.19999999999999996
// The gain falls by this share of a third per stop of exposure gain.
constexpr double kGainPerStop = 0.10999999999999999;
}  // namespace

LogQ::LogQ(const LogQParameters& p, double exposureIndex) : params_(p) {
    // The tangent of log10 at cutPoint: its slope is 1/(ln10·c) and its offset meets log10(c)
    // there, so logOrLinear is continuous with a matching slope. With c = 1/9 the slope is 9/ln10
    // ≈ 3.909.
    linSlope_ = 1.0 / (std::log(10.0) * params_.cutPoint);
    linOffset_ = std::log10(params_.cutPoint) - linSlope_ * params_.cutPoint;
    // Zero selects the nominal speed, giving exposure gain 1.
    if (exposureIndex == 0) exposureIndex = params_.nominalSpeed;
    setExposureIndex(exposureIndex);
}

double LogQ::logOrLinear(double a) const {
    return a > params_.cutPoint ? std::log10(a) : linSlope_ * a + linOffset_;
}

void LogQ::computeMaxValue() {
    // maxValue is the code of full scale (x = 1) before any roll-off.
    double r = (1 - params_.blackSignal) / graySignal_ + blackOffset_;
    maxValue_ = gain_ * logOrLinear(r) + offset_;
}

bool LogQ::setExposureIndex(double ei) {
    // The comparison is exact equality, so repeating the same ei returns false. The first call
    // with ei ≥ 1 always proceeds, because exposureGain_ starts at 0.
    if (ei < 1 || ei / params_.nominalSpeed == exposureGain_) return false;
    exposureGain_ = ei / params_.nominalSpeed;
    graySignal_ = params_.midGray / exposureGain_;
    // For example, ei 800 at nominal 400 is one stop up, giving gain × (1 − 0.11/3) ≈ 0.9633.
    gain_ = params_.encodingGain * (1 - log2(exposureGain_) * kGainPerStop / 3);
    offset_ = params_.encodingOffset;
    // blackOffset and offset depend on each other. blackOffset makes black signal encode to
    // encodingBlack on the linear branch, and offset puts mid grey, at a = 1 + blackOffset, at
    // encodingOffset. The loop runs three fixed passes with no convergence test.
    for (int pass = 0; pass < 3; ++pass) {
        blackOffset_ = ((params_.encodingBlack - offset_) / gain_ - linOffset_) / linSlope_;
        offset_ = params_.encodingOffset - std::log10(blackOffset_ + 1) * gain_;
    }
    computeMaxValue();
    return true;
}

double LogQ::setMidGray(double m) {
    params_.midGray = m;
    // Gain, offsets and black offset stay from the last setExposureIndex; they are not refitted.
    graySignal_ = m / exposureGain_;
    computeMaxValue();
    return maxValue_;
}

double LogQ::evalUnclipped(double x) const {
    double a = (x - params_.blackSignal) / graySignal_ + blackOffset_;
    return gain_ * logOrLinear(a) + offset_;
}

double LogQ::eval(double x) const {
    double v = evalUnclipped(x);
    if (v < 0) return 0;
    // With maxValue ≤ 1 there is no roll-off. Otherwise codes in [0.8, maxValue] are remapped onto
    // [0.8, 1] by a cubic Hermite segment built from hermiteBasis.
    if (v <= kKnee || maxValue_ <= 1) return v;
    double h[4];
    hermiteBasis(v, kKnee, maxValue_, h);
    double c = kKneeWidth / (maxValue_ - kKnee);
    return kKnee * h[0] + h[1] + h[2] + c * c * h[3];
}

double LogQ::evalInverseUnclipped(double y) const {
    double a = (y - offset_) / gain_;
    double t = (a - linOffset_) / linSlope_;
    // The linear solve comes first. If it lands above cutPoint the log branch applies instead, as
    // 10^a, mirroring logOrLinear.
    if (t > params_.cutPoint) t = std::pow(10.0, a);
    return (t - blackOffset_) * graySignal_ + params_.blackSignal;
}

double LogQ::evalInverse(double y) const {
    if (y < 0) return 0;
    // Maps [0.8, 1] back onto [0.8, maxValue] with the mirrored Hermite segment before the
    // unclipped inverse.
    if (y > kKnee && maxValue_ > 1) {
        double h[4];
        hermiteBasis(y, kKnee, 1.0, h);
        double b = (maxValue_ - kKnee) / kKneeWidth;
        y = maxValue_ * h[1] + kKnee * h[0] + h[2] + b * b * h[3];
    }
    return evalInverseUnclipped(y);
}

std::string LogQ::toString(std::string separator) const {
    std::ostringstream s;
    // The classic locale keeps the decimal point a full stop whatever the global locale is.
    s.imbue(std::locale::classic());
    s << std::setprecision(20);
    const std::pair<const char*, double> items[] = {
        {"Param.nominalSpeed:", params_.nominalSpeed},
        {"Param.blackSignal:", params_.blackSignal},
        {"Param.encodingGain:", params_.encodingGain},
        {"Param.encodingOffset:", params_.encodingOffset},
        {"Param.encodingBlack:", params_.encodingBlack},
        {"Param.cutPoint:", params_.cutPoint},
        {"ExposureGain:", exposureGain_},
        {"GraySignal:", graySignal_},
        {"EncodingGain:", gain_},
        {"EncodingOffset:", offset_},
        {"BlackOffset:", blackOffset_},
        {"LinSlope:", linSlope_},
        {"LinOffset:", linOffset_},
        {"MaxValue:", maxValue_},
    };
    bool first = true;
    for (const auto& [label, value] : items) {
        if (!first) s << separator;
        first = false;
        s << label << value;
    }
    std::string text = s.str();
    // The returned string holds the '\0' as its last character, so size() is one more than the
    // visible text.
    text.push_back('\0');
    return text;
}

double PowerFunc::eval(double x) const { return x > 0 ? std::pow(x, gamma_) : 0; }
double PowerFunc::evalInverse(double y) const { return y > 0 ? std::pow(y, 1 / gamma_) : 0; }

Pfwl::Pfwl(double a, double b)
    : gamma_(a), offset_(b), breakPoint_(b / (a - 1)),
      slope_((std::pow(b + 1, a) * std::pow(a - 1, a - 1)) / (std::pow(a, a) * std::pow(b, a - 1))) {}

double Pfwl::eval(double x) const {
    return x > breakPoint_ ? std::pow((x + offset_) / (1 + offset_), gamma_) : x / slope_;
}

double Pfwl::evalInverse(double y) const {
    // The switch point breakPoint/slope is the value eval gives at the break point, so both
    // branches agree with eval's.
    return y > breakPoint_ / slope_ ? (1 + offset_) * std::pow(y, 1 / gamma_) - offset_ : slope_ * y;
}

// Objects with static storage; the getters return their addresses, which stay valid for the whole
// program.
Pfwl pfwlGamma22(2.38, 0.056);
Pfwl pfwlGamma24(2.725, 0.097);
Pfwl pfwlGamma26(3, 0.112);
Pfwl pfwlHdr(3.6, 0.225);

Pfwl* getPfwlGamma22() { return &pfwlGamma22; }
Pfwl* getPfwlGamma24() { return &pfwlGamma24; }
Pfwl* getPfwlGamma26() { return &pfwlGamma26; }

double PQ2L::eval(double x) const {
    // The curve is evaluated at |x| and mirrored for negative arguments.
    double sign = x < 0 ? -1.0 : 1.0;
    double p = std::pow(std::fabs(x), oneOverM2);
    // When |x|^(1/m2) falls below c1, the result is 0 light instead of pow of a negative base.
    double num = std::max(p - c1, 0.0);
    return sign * std::pow(num / (c2 - c3 * p), oneOverM1);
}

double PQ2L::evalInverse(double y) const {
    double sign = y < 0 ? -1.0 : 1.0;
    double p = std::pow(std::fabs(y), m1);
    return sign * std::pow((c1 + c2 * p) / (1 + c3 * p), m2);
}

}  // namespace CameraImageCore
