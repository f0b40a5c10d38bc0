/*
 * Fills the fixed knot tables of the video look's Hermite splines, and evaluates those curves and
 * the small table-driven functions. Each curve writes positions, values and slopes into its Spline
 * and then calls computeCoefficients, so knot changes take effect only after that call. The
 * peak-dependent curves pick knots by peak luminance (and for luma, reference white) and raise
 * CicSignal on unknown combinations; the constructors report such signals. Lut, FalseColorLut and
 * LinearInterpolator read tables they don't own and fall back to the identity without them.
 */
#include "colorscience/shaping_curves.h"

#include <algorithm>

#include "colorscience/cic_signal.h"

namespace CameraImageCore {

namespace {

constexpr double kPi = 3.141592653589793;

// Copies all N values into dst from index first; the caller keeps first + N within dst's size.
template <std::size_t N>
void setRow(std::vector<double>& dst, const double (&values)[N], std::size_t first = 0) {
    for (std::size_t i = 0; i < N; ++i) dst[first + i] = values[i];
}

// Chroma curve knot sets: positions, values, slopes.
struct ChromaKnots {
    double x[6], y[6], slope[6];
};

constexpr ChromaKnots kChromaType0 = {{0, 0.0588, 0.2002, 0.3392, 0.5077, 1},
                                      {0, 0.1, 0.3353, 0.4724, 0.4888, 0.5},
                                      {1.70068027, 1.67482517, 1.3743828, 0.36, 0.01376755, 0.02}};
constexpr ChromaKnots kChromaType1 = {{0, 0.0588, 0.2002, 0.3392, 0.5077, 1},
                                      {0, 0.1, 0.3353, 0.518, 0.6628, 0.7},
                                      {1.70068027, 1.67482517, 1.3743828, 1.159, 0.1387675, 0.087}};
constexpr ChromaKnots kChromaType2 = {{0, 0.0588, 0.2002, 0.3392, 0.5077, 1},
                                      {0, 0.1, 0.3353, 0.518, 0.7008, 1},
                                      {1.70068027, 1.67482517, 1.3743828, 1.159, 1, 0.487}};
constexpr ChromaKnots kChromaType3 = {{0, 0.02, 0.1, 0.2, 0.6, 1},
                                      {0, 0.02, 0.11, 0.21, 0.605, 1},
                                      {1, 1.008, 1.006, 0.992, 0.983, 1}};

// Luma curve rows of knots 3 to 6 by (peak, white).
struct LumaRow {
    double peak, white;
    double y[4], slope[4];
};

constexpr LumaRow kLumaRows[] = {
    {1000, 100, {0.335, 0.519, 0.686, 0.751}, {1.1174062, 0.9009268, 0.5192989, 0.062}},
    {1000, 200, {0.38, 0.58, 0.716, 0.751}, {1.2734062, 0.9009268, 0.3342989, 0.062}},
    {2000, 100, {0.335, 0.519, 0.718, 0.83}, {1.1174062, 0.9559268, 0.749, 0.334}},
    {2000, 200, {0.38, 0.58, 0.75, 0.83}, {1.2734062, 0.9559268, 0.65, 0.3}},
    {4000, 100, {0.335, 0.519, 0.733, 0.9}, {1.1174062, 0.9559268, 0.9060465, 0.685}},
    {4000, 200, {0.38, 0.58, 0.78, 0.9}, {1.2734062, 0.9559268, 0.76, 0.5}},
};

}  // namespace

// ---------------------------------------------------------------------------------------

HueCurve::HueCurve() {
    // The last position is the first one turn later, −2.371 + 2π ≈ 3.912, so the spline spans one
    // full turn.
    const double positions[7] = {kStartAngle, -1.337, -0.175, 0.77, 1.804, 2.967, kStartAngle + kTwoPi};
    setRow(spline_.x, positions);
    reset();
}

void HueCurve::reset() {
    for (int i = 0; i < 7; ++i) {
        spline_.y[i] = 1;
        spline_.slope[i] = 0;
    }
    spline_.computeCoefficients();
}

void HueCurve::setSaturation(int index, double value) {
    if (value < 0 || value > 2) throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal value for hue satureation");
    spline_.setY(index, value, true);
    // Knots 0 and 6 are the same angle one turn apart, so both hold the same value to keep the
    // curve continuous across the wrap.
    if (index == 0) spline_.setY(6, value, true);
}

double HueCurve::eval(double angle) const {
    // Brings the angle into the spline's span: 4.0 is evaluated at 4.0 − 2π ≈ −2.283, and −3.0 at
    // −3.0 + 2π ≈ 3.283.
    if (angle > kPi) return spline_.eval(angle - kTwoPi);
    if (angle < kStartAngle) return spline_.eval(angle + kTwoPi);
    return spline_.eval(angle);
}

// ---------------------------------------------------------------------------------------

ChromaCurve::ChromaCurve() { setType(0); }

void ChromaCurve::setType(int type) {
    const ChromaKnots* k = &kChromaType0;
    if (type == 1)
        k = &kChromaType1;
    else if (type == 2)
        k = &kChromaType2;
    else if (type == 3)
        k = &kChromaType3;
    setRow(spline_.x, k->x);
    setRow(spline_.y, k->y);
    setRow(spline_.slope, k->slope);
    spline_.computeCoefficients();
}

double ChromaCurve::eval(double x) const {
    double v = spline_.eval(x) * gain_;
    // Only negative results are clamped; a gain above 1 can lift values over 1.
    return v < 0 ? 0 : v;
}

// ---------------------------------------------------------------------------------------

ChromaLumaCurve::ChromaLumaCurve() {
    // A signal from the initial setup is reported rather than propagated out of the constructor.
    try {
        setMode(0);
    } catch (const CicSignal& signal) {
        reportSignal(signal);
    }
}

void ChromaLumaCurve::setMode(int mode) {
    if (mode == 0) {
        setRow(fixed_.x, {0, 0.27, 0.4003, 0.549, 0.7, 1});
        setRow(fixed_.y, {0, 0.8263, 1, 1, 0.7968, 0});
        setRow(fixed_.slope, {0, 2.8454, 0, 0, -3.23, 0});
        fixed_.computeCoefficients();
        active_ = &fixed_;
    } else if (mode == 1) {
        // Rebuilt before active_ changes, so a rejected peak throws while the previous curve stays
        // in use.
        rebuildPeakCurve();
        active_ = &peakCurve_;
    }
}

void ChromaLumaCurve::setPeakLuminance(double peak) {
    // Stored before rebuilding, so a rejected peak stays stored and a later setMode(1) raises
    // again.
    peak_ = peak;
    rebuildPeakCurve();
}

void ChromaLumaCurve::rebuildPeakCurve() {
    setRow(peakCurve_.x, {0, 0.27, 0.4003, 0.55, 0.8, 0.9, 1});
    double y5, slope5, slope6;
    // Exact comparison; 2000 and 4000 share the value of knot 5 and the slopes of knots 5 and 6.
    if (peak_ == 1000) {
        y5 = 0.05, slope5 = -1.5, slope6 = -0.2;
    } else if (peak_ == 2000 || peak_ == 4000) {
        y5 = 0.1, slope5 = -1.715, slope6 = -0.23;
    } else {
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal value");
    }
    setRow(peakCurve_.y, {1, 1, 0.95, 0.7747159, 0.4, y5, 0});
    setRow(peakCurve_.slope, {0, 0, -0.858, -1.508965, -1.6, slope5, slope6});
    peakCurve_.computeCoefficients();
}

// With no active curve the input passes through unchanged.
double ChromaLumaCurve::eval(double x) const { return active_ ? clamp01(active_->eval(x)) : x; }

// ---------------------------------------------------------------------------------------

LumaCurve::LumaCurve() {
    setRow(spline_.x, {0, 0.05, 0.0927, 0.39, 0.57, 0.8, 1});
    try {
        // Runs with the defaults, peak 1000 and white 100, which select the first row.
        update();
    } catch (const CicSignal& signal) {
        reportSignal(signal);
    }
}

void LumaCurve::setReferenceWhite(double white) {
    // Stored before update, so a rejected white stays stored until a valid one is set.
    referenceWhite_ = white;
    update();
}

void LumaCurve::setPeakLuminance(double peak) {
    peak_ = peak;
    update();
}

void LumaCurve::update() {
    if (peak_ == 1000 || peak_ == 2000 || peak_ == 4000) {
        const LumaRow* row = nullptr;
        for (const LumaRow& r : kLumaRows)
            if (r.peak == peak_ && r.white == referenceWhite_) row = &r;
        if (!row) {
            // Each peak's check has its own text; the one for 2000 is spelt differently.
            if (peak_ == 1000) throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal value");
            if (peak_ == 2000) throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illigal value");
            throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal value");
        }
        // Knots 0 to 2 are common to all rows; the row supplies knots 3 to 6, e.g. peak 2000 with
        // white 200 sets values 0.38, 0.58, 0.75, 0.83.
        setRow(spline_.y, {0, 0.0015, 0.0183});
        setRow(spline_.slope, {0.002, 0.1111111, 0.8904359});
        setRow(spline_.y, row->y, 3);
        setRow(spline_.slope, row->slope, 3);
    }
    spline_.computeCoefficients();
}

double LumaCurve::eval(double x) const { return clamp01(spline_.eval(x)); }

// ---------------------------------------------------------------------------------------

double Lut::eval(double x) const {
    if (table_ == nullptr || n_ < 2) return x;
    const double s = scale_;
    // Not-a-number takes the first entry rather than reaching an undefined conversion.
    if (!(x >= 0)) return table_[0] / s;
    if (x >= 1) return table_[n_ - 1] / s;
    // Example: n = 3 and x = 0.75 give p = 1.5, i = 1, f = 0.5, the mean of entries 1 and 2
    // divided by the scale.
    const double p = (n_ - 1) * x;
    int i = static_cast<int>(p);
    if (i > n_ - 2) i = n_ - 2;  // (N − 1)·x may round up to N − 1 just below x = 1
    const double f = p - i;
    return (table_[i] * (1 - f) + table_[i + 1] * f) / s;
}

// ---------------------------------------------------------------------------------------

void FalseColorLut::eval(double x, double& r, double& g, double& b) const {
    const double v = function_->eval(x);
    // A negative v, or NaN, skips the bands and comes out as grey v.
    if (v >= 0) {
        for (int i = 0; i < count_; ++i) {
            const FalseColorEntry& e = table_[i];
            // The first matching band wins, so overlaps resolve in table order; a value equal to
            // high is outside that band.
            if (e.low <= v && v < e.high) {
                r = e.r;
                g = e.g;
                b = e.b;
                return;
            }
        }
    }
    r = g = b = v;
}

void FalseColorLut::getEntry(int index, double& low, double& high, double& r, double& g, double& b) const {
    if (index < 0 || index >= count_) throw CicSignal(kCicIllegalValue, CIC_LOCATION, "index exceeds color table size");
    const FalseColorEntry& e = table_[index];
    low = e.low;
    high = e.high;
    r = e.r;
    g = e.g;
    b = e.b;
}

// ---------------------------------------------------------------------------------------

double LinearInterpolator::eval(double x) const {
    if (x_ == nullptr || y_ == nullptr || n_ < 1) return x;
    if (x < x_[0] / xScale_) return y_[0] / yScale_;
    for (int i = 1; i < n_; ++i) {
        const double x0 = x_[i - 1] / xScale_, x1 = x_[i] / xScale_;
        // A segment of no width (two points at the same x) gives no slope; the next segment
        // starting at the same x gives the value there.
        if (x1 == x0) continue;
        // Example: x points 0 and 1000 with xScale 1000, y 0 and 255 with yScale 255, and x = 0.5
        // give 127.5 / 255 = 0.5; at a shared knot the earlier segment answers.
        if (x0 <= x && x <= x1)
            return ((static_cast<double>(y_[i]) - y_[i - 1]) * (x - x0) / (x1 - x0) + y_[i - 1]) / yScale_;
    }
    // Beyond the last point, or with a single point, the last value is held.
    return y_[n_ - 1] / yScale_;
}

}  // namespace CameraImageCore
