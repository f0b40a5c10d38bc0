// The one-dimensional transfer functions of the colour library: the camera's logarithmic
// encoding LogQ, a pure power law, a power law with a linear segment near black (Pfwl) and
// the SMPTE ST 2084 (PQ) curve. eval encodes or linearises as each class says; evalInverse
// undoes it. None of them reports errors.
#pragma once

#include <string>

#include "colorscience/lut_func.h"

namespace CameraImageCore {

// The parameters of the LogQ encoding.
struct LogQParameters {
    double nominalSpeed;    // exposure index at which the encoding is nominal
    double blackSignal;     // sensor black as a fraction of full scale
    double midGray;         // mid grey above black at the nominal exposure index
    double encodingGain;    // code values per decade
    double encodingOffset;  // code value of mid grey
    double encodingBlack;   // code value of black
    double cutPoint;        // argument of the logarithm below which the curve is linear
};

// The set every image core uses, and an alternate one with a brighter mid grey.
extern const LogQParameters logQParametersNominal;
extern const LogQParameters logQParametersAlternate;

class LogQ : public LutFuncInv {
public:
    // An exposure index of exactly 0 means the nominal speed; otherwise it must be at least 1.
    LogQ(const LogQParameters& p, double exposureIndex);

    // Linear sensor signal to code value, with a soft roll-off of [0.8, maxValue] onto
    // [0.8, 1] when maxValue exceeds 1; codes below 0 become 0.
    double eval(double x) const override;
    void update() override {}
    // Code value to linear signal; negative codes give 0.
    double evalInverse(double y) const override;

    // Refits for a new exposure index; false without change when ei < 1 or the gain is
    // the current one.
    bool setExposureIndex(double ei);
    // Sets mid grey and recomputes maxValue with the current fit; returns maxValue.
    double setMidGray(double m);
    double evalUnclipped(double x) const;
    double evalInverseUnclipped(double y) const;
    double evalAboveBlack(double x) const { return eval(params_.blackSignal + x); }
    double codeOfTwiceGrey() const { return eval(params_.blackSignal + 2 * graySignal_); }
    const LogQParameters& parameters() const { return params_; }
    // "Label:" value pairs with 20 significant digits, the separator after every value but
    // the last, and a terminating zero character at the end of the text.
    std::string toString(std::string separator) const;

    double exposureGain() const { return exposureGain_; }
    double graySignal() const { return graySignal_; }
    double gain() const { return gain_; }
    double offset() const { return offset_; }
    double blackOffset() const { return blackOffset_; }
    double linSlope() const { return linSlope_; }
    double linOffset() const { return linOffset_; }
    double maxValue() const { return maxValue_; }

private:
    double logOrLinear(double a) const;
    void computeMaxValue();

    LogQParameters params_;
    double exposureGain_ = 0;
    double graySignal_ = 0;
    double gain_ = 0;
    double offset_ = 0;
    double blackOffset_ = 0;
    double linSlope_ = 0;
    double linOffset_ = 0;
    double maxValue_ = 0;
};

// x^gamma for x > 0, else 0; the inverse likewise.
class PowerFunc : public LutFuncInv {
public:
    explicit PowerFunc(double gamma) : gamma_(gamma) {}
    double eval(double x) const override;
    void update() override {}
    double evalInverse(double y) const override;
    double gamma() const { return gamma_; }

private:
    double gamma_;
};

// ((x + b)/(1 + b))^a above the break point b/(a − 1), x / slope below it; the slope makes
// the curve continuous there.
class Pfwl : public LutFuncInv {
public:
    Pfwl(double a, double b);
    double eval(double x) const override;
    void update() override {}
    double evalInverse(double y) const override;
    double gamma() const { return gamma_; }
    double offset() const { return offset_; }
    double breakPoint() const { return breakPoint_; }
    double slope() const { return slope_; }

private:
    double gamma_;
    double offset_;
    double breakPoint_;
    double slope_;
};

// The four display functions, alive for the whole program.
extern Pfwl pfwlGamma22;  // Pfwl(2.38, 0.056)
extern Pfwl pfwlGamma24;  // Pfwl(2.725, 0.097)
extern Pfwl pfwlGamma26;  // Pfwl(3, 0.112)
extern Pfwl pfwlHdr;      // Pfwl(3.6, 0.225)
Pfwl* getPfwlGamma22();
Pfwl* getPfwlGamma24();
Pfwl* getPfwlGamma26();

// The SMPTE ST 2084 curve: eval maps a PQ signal to linear light (1.0 = 10000 cd/m²),
// evalInverse back. Negative arguments mirror the curve: f(−x) = −f(x).
class PQ2L : public LutFuncInv {
public:
    double eval(double x) const override;
    void update() override {}
    double evalInverse(double y) const override;

    static constexpr double m1 = 2610.0 / 16384;           // 0.1593017578125
    static constexpr double m2 = 2523.0 / 4096 * 128;      // 78.84375
    static constexpr double oneOverM1 = 1 / m1;
    static constexpr double oneOverM2 = 1 / m2;
    static constexpr double c1 = 3424.0 / 4096;            // 0.8359375
    static constexpr double c2 = 2413.0 / 4096 * 32;       // 18.8515625
    static constexpr double c3 = 2392.0 / 4096 * 32;       // 18.6875
};

}  // namespace CameraImageCore
