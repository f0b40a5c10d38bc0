/*
 * Interpolates white-balance gains and camera matrices from CCT-indexed calibration tables, and
 * runs the gain search backwards to recover CCT and tint from measured gains. CCTData counts the
 * rows up to the terminator, and findLower and findUpper bracket a CCT between two rows.
 * interpolateRow blends those two rows, in 1/CCT while reciprocalInterpolation is set.
 * calcGainFactors2 interpolates gains and then tints them through applyTintToGainFactors, and
 * calcGainFactors1 and calcChromaticities build on calcGainFactors2 and calcMatrix. Every
 * ColorCalc method reads the data set stored by setDataSet, a bare pointer that must stay valid
 * while it is used.
 */
#include "colorscience/color_calc.h"

#include "foundation/logger.h"

#include <cmath>

// rows[0] is read even when it is the terminator, so the table needs at least that row. Counting
// stops at the first CCT that is not above 0, and a NaN CCT also stops it. Example: CCTs 3200,
// 5600, 0 give count 2, firstCct 3200 and lastCct 5600.
template <int N>
CCTData<N>::CCTData(const double* r) : rows(r), firstCct(0.0), lastCct(0.0), count(0) {
    if (rows == nullptr) return;
    firstCct = rows[0];
    for (const double* p = rows; p[0] > 0.0; p += N) {
        lastCct = p[0];
        ++count;
    }
}

// Rows must rise in CCT for the scan to work. Example with rows 3200, 4300, 5600: a cct of 5000
// stops at i 2 and returns 1, and a cct of 4300 returns 1 itself.
template <int N>
int32_t CCTData<N>::findLower(double cct) const {
    if (count == 0) return -1;
    // Clamping means a CCT outside the table gets the end row, with no extrapolation.
    if (cct <= firstCct) return 0;
    if (cct >= lastCct) return count - 1;
    for (int32_t i = 1; i < count; ++i) {
        double rowCct = row(i)[0];
        if (rowCct == cct) return i;
        if (rowCct > cct) return i - 1;
    }
    return count - 1;  // a NaN CCT matches no row
}

// Returns the first row at or above cct, so 5000 gives 2 and 4300 gives 1. An exact hit therefore
// gives lower == upper, which interpolateRow copies unchanged.
template <int N>
int32_t CCTData<N>::findUpper(double cct) const {
    if (count == 0) return -1;
    if (cct <= firstCct) return 0;
    if (cct >= lastCct) return count - 1;
    for (int32_t i = 1; i < count; ++i) {
        if (row(i)[0] >= cct) return i;
    }
    return count - 1;
}

// The member templates are defined only in this file, so these are the only table widths other
// files can link against.
template class CCTData<5>;
template class CCTData<10>;

ColorCalcDataSet::ColorCalcDataSet(const double* gainRows, const double* matrixRows, int32_t mode)
    : gains(gainRows), matrices(matrixRows), tintMode(mode) {}

// Combined row layout: in[0] is the CCT, in[1..9] the matrix, in[10] the r gain, in[11] the b gain
// and in[12] the tint slope. The zero-filled extra row of each vector becomes the terminator, and
// the vectors are never resized afterwards, so the views set at the end keep pointing at valid
// storage.
ColorCalcDataSet::ColorCalcDataSet(const double* combinedRows) : tintMode(kTintGreenFixed) {
    constexpr int kCombined = 13;
    CCTData<kCombined> combined(combinedRows);
    const auto n = static_cast<std::size_t>(combined.count);
    // One more row each for the terminator, whose CCT is 0.
    ownedGains_.assign((n + 1) * 5, 0.0);
    ownedMatrices_.assign((n + 1) * 10, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double* in = combined.row(static_cast<int32_t>(i));
        double* gain = &ownedGains_[i * 5];
        gain[0] = in[0];
        gain[1] = in[10];
        gain[2] = 1.0;
        gain[3] = in[11];
        gain[4] = in[12];
        double* matrix = &ownedMatrices_[i * 10];
        for (int k = 0; k < 10; ++k) matrix[k] = in[k];
    }
    gains = CCTData<5>(ownedGains_.data());
    matrices = CCTData<10>(ownedMatrices_.data());
}

namespace {

// Interpolates the N-1 values after the CCT between the two rows around cct. False for an
// empty table.
template <int N>
bool interpolateRow(const CCTData<N>& table, double cct, bool reciprocal, double out[N - 1]) {
    // Both indices are -1 only for an empty table, since clamping otherwise always yields a row.
    int32_t lower = table.findLower(cct);
    int32_t upper = table.findUpper(cct);
    if (lower < 0 || upper < 0) return false;
    const double* lo = table.row(lower);
    const double* hi = table.row(upper);
    // Equal CCTs come from an exact hit or from clamping at either end, and copying the row here
    // avoids dividing by hiCct - loCct == 0.
    if (lo[0] == hi[0]) {
        for (int k = 1; k < N; ++k) out[k - 1] = lo[k];
        return true;
    }
    double c = cct, loCct = lo[0], hiCct = hi[0];
    // Example with lo 3200, hi 5600 and cct 4000: the reciprocal weightUpper is (1/4000 - 1/3200)
    // / (1/5600 - 1/3200) ≈ 0.467, where plain linear interpolation would give 800/2400 ≈ 0.333.
    // The two weights always sum to 1.
    if (reciprocal) {
        c = 1.0 / c;
        loCct = 1.0 / loCct;
        hiCct = 1.0 / hiCct;
    }
    double weightUpper = (c - loCct) / (hiCct - loCct);
    double weightLower = (hiCct - c) / (hiCct - loCct);
    for (int k = 1; k < N; ++k) out[k - 1] = weightUpper * hi[k] + weightLower * lo[k];
    return true;
}

// Red and blue chromaticity of the white that the gains neutralise.
struct WhitePoint {
    double rho;
    double beta;
};

// Shares of the reciprocal gains, normalised to sum 1. Example: gains (2, 1, 1.5) give reciprocals
// 0.5, 1 and 0.667 (sum 2.167), so rho ≈ 0.231 and beta ≈ 0.308.
WhitePoint whiteOfGains(double r, double g, double b) {
    double sum = 1.0 / r + 1.0 / g + 1.0 / b;
    return {(1.0 / r) / sum, (1.0 / b) / sum};
}

// Wide-gamut camera space to CIE XYZ, row by row.
constexpr double kWideGamutToXyz[9] = {
    0.638007619, 0.21470386,  0.09774445,
    0.291953779, 0.82384104,  -0.11579482,
    0.002798279, -0.06703424, 1.15329371,
};

constexpr double kWhiteX = 0.3127;
constexpr double kWhiteY = 0.329;

}  // namespace

ErrorValue ColorCalc::setDataSet(const ColorCalcDataSet* set) {
    dataSet = set;
    return ErrorValue();
}

ErrorValue ColorCalc::calcGainFactors2(double cct, double tint, double& r, double& g, double& b) const {
    if (dataSet == nullptr) return ErrorValue("calcGainFactors2: No data set");
    // A CCT of 0 or less never reaches the table, so it succeeds even when the table is empty.
    if (cct <= 0.0) {
        r = g = b = 1.0;
        return ErrorValue();
    }
    double values[4];  // r, g, b, tint slope
    // This fails only for an empty gain table, which reports the same message as a missing data
    // set. values[3] is the interpolated tint slope.
    if (!interpolateRow(dataSet->gains, cct, reciprocalInterpolation, values)) {
        return ErrorValue("calcGainFactors2: No data set");
    }
    r = values[0];
    g = values[1];
    b = values[2];
    return applyTintToGainFactors(r, g, b, tint, values[3]);
}

ErrorValue ColorCalc::calcGainFactors1(double cct, double tint, double gains[3]) const {
    if (dataSet == nullptr) return ErrorValue("calcGainFactors1: no data set");
    double r = 0.0, g = 0.0, b = 0.0;
    ErrorValue result = calcGainFactors2(cct, tint, r, g, b);
    // This also zeroes the gains when only the tinting failed, even though calcGainFactors2 had
    // left the untinted gains in r, g, b.
    if (result.isError) r = g = b = 0.0;
    gains[0] = r;
    gains[1] = g;
    gains[2] = b;
    return result;
}

ErrorValue ColorCalc::applyTintToGainFactors(double& r, double& g, double& b, double tint, double slope) const {
    if (dataSet == nullptr) return ErrorValue("applyTintToGainFactors: No data set");
    // This return comes before any mode check, so a zero tint or a negative slope succeeds even in
    // kTintUnsupported mode.
    if (slope < 0.0 || tint == 0.0) return ErrorValue();
    const int32_t mode = dataSet->tintMode;
    // Every mode except 2 needs g within 1e-5 of 1, and in mode 0 this error is reported instead
    // of the unsupported message.
    if (mode != ColorCalcDataSet::kTintNormalised && std::fabs(g - 1.0) >= 1e-5) {
        return ErrorValue("applyTintToGainFactors: Tint is not implemented for slope == %f, tint == %f, g == %f, "
                          "as g != 1.0.",
                          slope, tint, g);
    }
    // Dividing by sqrt(slope² + 1) makes the step (k, k·slope) 0.005·tint long. Example: tint 10
    // with slope 0 gives k 0.05, which raises rho by 0.05 and leaves beta unchanged.
    const double k = 0.005 * tint / std::sqrt(slope * slope + 1.0);
    const double sum = 1.0 / r + 1.0 / g + 1.0 / b;
    const double rho = (1.0 / r) / sum + k;
    const double beta = (1.0 / b) / sum + k * slope;
    const double gamma = 1.0 - rho - beta;
    switch (mode) {
    case ColorCalcDataSet::kTintUnsupported:
        return ErrorValue("applyTintToGainFactors: Color data does not support tint");
    case ColorCalcDataSet::kTintGreenFixed:
        // Gains are the green share over each channel's share, and g is left as it came in, which
        // is about 1.
        r = gamma / rho;
        b = gamma / beta;
        return ErrorValue();
    case ColorCalcDataSet::kTintNormalised: {
        // Dividing the largest share by each share gives that channel gain 1 and gives every other
        // channel a gain of at least 1.
        double largest = std::fmax(rho, std::fmax(gamma, beta));
        r = largest / rho;
        g = largest / gamma;
        b = largest / beta;
        return ErrorValue();
    }
    default:
        return ErrorValue("applyTintToGainFactors: Internal error: invalid tint mode %d", mode);
    }
}

ErrorValue ColorCalc::calcMatrix(double cct, double matrix[9]) const {
    // interpolateRow writes the nine values after the CCT, so matrix receives exactly 9 doubles.
    if (dataSet == nullptr || !interpolateRow(dataSet->matrices, cct, reciprocalInterpolation, matrix)) {
        return ErrorValue("calcMatrix: No data set");
    }
    return ErrorValue();
}

ErrorValue ColorCalc::calcCCT(double& cct, double& tint, bool& outOfRange, double r, double g, double b) const {
    auto fail = [&](const ErrorValue& inner) {
        cct = 0.0;
        tint = 0.0;
        return ErrorValue("Could not derive CCT from gain factors (%s)", inner.message.c_str());
    };
    auto outside = [&] {
        outOfRange = true;
        cct = 0.0;
        tint = 0.0;
        return ErrorValue();
    };
    if (dataSet == nullptr) return fail(ErrorValue("calcCCT: No data set"));
    // A zero gain would divide by zero in whiteOfGains.
    if (r == 0.0 || g == 0.0 || b == 0.0) {
        return fail(ErrorValue("calcCCT: Chromaticity calculation impossible. One of the 3 factors is null (%f,%f,%f)",
                               r, g, b));
    }
    const CCTData<5>& table = dataSet->gains;
    // With fewer than two rows there is no pair to bracket the target, so the result is out of
    // range rather than an error.
    if (table.count < 2) return outside();

    const WhitePoint target = whiteOfGains(r, g, b);
    for (int32_t i = 0; i + 1 < table.count; ++i) {
        const double* lowRow = table.row(i);
        const double* highRow = table.row(i + 1);
        const WhitePoint low = whiteOfGains(lowRow[1], lowRow[2], lowRow[3]);
        const WhitePoint high = whiteOfGains(highRow[1], highRow[2], highRow[3]);
        const double sLow = lowRow[4], sHigh = highRow[4];
        const double v = high.rho - low.rho;
        const double u = high.beta - low.beta;
        // Signed distances of the target from the tint lines through the two rows.
        double o = ((target.beta - low.beta) - sLow * (target.rho - low.rho)) / (sLow * v - u);
        double t = ((target.beta - high.beta) - sHigh * (target.rho - high.rho)) / (sHigh * v - u);
        // A target within 1e-8 of a line is snapped onto that row, so rounding cannot push it into
        // the same-side test below.
        if (std::fabs(t) >= std::fabs(o) && std::fabs(o) < 1e-8) {
            o = 0.0;
            t = 1.0;
        } else if (std::fabs(o) >= std::fabs(t) && std::fabs(t) < 1e-8) {
            o = 1.0;
            t = 0.0;
        } else if ((o < 0.0 && t < 0.0) || (o > 0.0 && t > 0.0)) {
            continue;  // both lines on the same side: the target lies beyond this pair
        }
        // Example: o -0.25 and t 0.75 give w 0.25 and found = 1 / (0.75/3200 + 0.25/5600) ≈ 3584
        // K. The CCT is always blended in 1/CCT, whatever reciprocalInterpolation holds.
        const double w = std::fabs(o) / (std::fabs(o) + std::fabs(t));
        const double found = 1.0 / ((1.0 - w) / lowRow[0] + w / highRow[0]);
        const double slope = (1.0 - w) * sLow + w * sHigh;
        const double q = ((target.beta - low.beta) * v - (target.rho - low.rho) * u) / (u - slope * v);
        // This undoes the scaling of applyTintToGainFactors, 0.005 per tint unit along a direction
        // normalised by sqrt(slope² + 1), using the slope blended at w.
        const double foundTint = std::sqrt(slope * slope + 1.0) * q / -0.005;
        // Tint lines parallel to the table's curve, or gains that are not numbers.
        if (!std::isfinite(found) || !std::isfinite(foundTint)) return fail(ErrorValue("calcCCT: Error in data set."));
        // The first bracketing pair decides the result, and later pairs are never tried.
        if (found < 0.0) return outside();
        outOfRange = false;
        cct = found;
        tint = foundTint;
        return ErrorValue();
    }
    return outside();
}

ErrorValue ColorCalc::calcChromaticities(double cct, double chromaticities[8]) const {
    double m[9];
    ErrorValue result = calcMatrix(cct, m);
    if (result.isError) return result;
    // Each column of the row-major camera matrix is one primary; it is taken to XYZ and then to x
    // = X/sum and y = Y/sum.
    for (int column = 0; column < 3; ++column) {
        double xyz[3];
        for (int row = 0; row < 3; ++row) {
            const double* k = &kWideGamutToXyz[row * 3];
            xyz[row] = k[0] * m[column] + k[1] * m[3 + column] + k[2] * m[6 + column];
        }
        const double sum = xyz[0] + xyz[1] + xyz[2];
        chromaticities[column * 2] = xyz[0] / sum;
        chromaticities[column * 2 + 1] = xyz[1] / sum;
    }
    // The white point is a constant and is not derived from the matrix.
    chromaticities[6] = kWhiteX;
    chromaticities[7] = kWhiteY;
    return ErrorValue();
}

void ColorCalc::dumpDataSet(std::FILE* stream) const {
    BasicLogger* logger = BasicLogger::instance();
    if (logger != nullptr) logger->debug("########### using this color calc dataset for white balance begin");
    // Both debug lines are logged even without a data set. The tables are printed when no logger
    // exists, as well as when the logger is not silent.
    if (dataSet != nullptr && (logger == nullptr || !logger->isSilent())) {
        std::FILE* out = stream != nullptr ? stream : stdout;
        std::fputs("CCT,\t\tr,\t\tg,\t\tb,\t\ts\n", out);
        for (int32_t i = 0; i < dataSet->gains.count; ++i) {
            const double* g = dataSet->gains.row(i);
            std::fprintf(out, "%7.1f,\t%f,\t%.1f,\t\t%f,\t%f\n", g[0], g[1], g[2], g[3], g[4]);
        }
        std::fputs("CCT\t\tRR\t\tRG\t\tRB\t\tGR\t\tGG\t\tGB\t\tBR\t\tBG\t\tBB\n", out);
        for (int32_t i = 0; i < dataSet->matrices.count; ++i) {
            const double* m = dataSet->matrices.row(i);
            std::fprintf(out, "%7.1f,\t%9f,\t%9f,\t%9f,\t%9f,\t%9f,\t%9f,\t%9f,\t%9f,\t%9f\n", m[0], m[1], m[2],
                         m[3], m[4], m[5], m[6], m[7], m[8], m[9]);
        }
    }
    if (logger != nullptr) logger->debug("########### using this color calc dataset for white balance end");
}
