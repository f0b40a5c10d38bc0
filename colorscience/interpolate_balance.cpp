/*
 * Implements the white-balance helpers once, as templates over the entry type, and the public
 * overloads only forward to them. bracket finds the entry pair around a temperature and a weight
 * linear in 1/T. interpolate and interpolateMatrix blend that pair with the weight, or copy a
 * single entry when the weight is 0. findTemperature works the other way: it turns gains into
 * chromaticity and walks adjacent pairs until the white lies between their isotherms. It then
 * blends the temperature in 1/T and derives the tint.
 */
#include "colorscience/interpolate_balance.h"

#include <cmath>

#include "colorscience/cic_math.h"
#include "colorscience/cic_signal.h"

namespace CameraImageCore {

namespace {

// Index i of the bracketing pair and its weight; i = −1 below the first entry, i = count − 1
// at or above the last (weight 0 in both cases, the single entry to take in index).
struct Bracket {
    int32_t index;
    double weight;
};

template <class Entry>
Bracket bracket(double temperature, const Entry* entries, int32_t count) {
    if (temperature <= entries[0].colourTemperature) return {0, 0};
    if (temperature >= entries[count - 1].colourTemperature) return {count - 1, 0};
    int32_t i = 0;
    while (i + 1 < count && !(temperature < entries[i + 1].colourTemperature)) ++i;
    const double t0 = entries[i].colourTemperature;
    const double t1 = entries[i + 1].colourTemperature;
    // For t0 = 5000, t1 = 6000 and 5500 K the weight is (1/5500 − 1/5000) / (1/6000 − 1/5000) ≈
    // 0.545. That is a little past the midpoint, because the blend is linear in reciprocal
    // temperature.
    return {i, (1 / temperature - 1 / t0) / (1 / t1 - 1 / t0)};
}

template <class Entry>
void interpolate(double temperature, const Entry* entries, int32_t count, double& gainRed, double& gainBlue,
                 double& slope) {
    const Bracket b = bracket(temperature, entries, count);
    const Entry& e0 = entries[b.index];
    // Weight 0 covers both ends and an exact hit on an entry's temperature. The index test keeps
    // e1 inside the array when the last entry was chosen.
    if (b.weight == 0 || b.index + 1 >= count) {
        gainRed = e0.gainRed;
        gainBlue = e0.gainBlue;
        slope = e0.isothermSlope;
        return;
    }
    const Entry& e1 = entries[b.index + 1];
    const double w = b.weight;
    gainRed = (1 - w) * e0.gainRed + w * e1.gainRed;
    gainBlue = (1 - w) * e0.gainBlue + w * e1.gainBlue;
    slope = (1 - w) * e0.isothermSlope + w * e1.isothermSlope;
}

template <class Entry>
void findTemperature(double gainRed, double gainBlue, const Entry* entries, int32_t count, double& temperature,
                     double& tint) {
    double r, b;
    gainsToChromaticity(gainRed, gainBlue, r, b);
    for (int32_t i = 0; i + 1 < count; ++i) {
        const Entry& e0 = entries[i];
        const Entry& e1 = entries[i + 1];
        double r0, b0, r1, b1;
        gainsToChromaticity(e0.gainRed, e0.gainBlue, r0, b0);
        gainsToChromaticity(e1.gainRed, e1.gainBlue, r1, b1);
        const double s0 = e0.isothermSlope;
        const double s1 = e1.isothermSlope;
        const double dr = r1 - r0;
        const double db = b1 - b0;
        // c and d measure how far the white lies off the isotherms of e0 and e1, scaled by the
        // chord between the two entries. Opposite signs put the white between the two isotherms.
        double c = ((b - b0) - (r - r0) * s0) / (dr * s0 - db);
        double d = ((b - b1) - (r - r1) * s1) / (dr * s1 - db);
        // An offset below 1e-8 snaps the white onto that entry's isotherm, so f comes out exactly
        // 0 or 1.
        if (std::fabs(d) >= std::fabs(c) && std::fabs(c) < 1e-8) {
            c = 0;
            d = 1;
        } else if (std::fabs(d) <= std::fabs(c) && std::fabs(d) < 1e-8) {
            c = 1;
            d = 0;
        } else if ((c > 0 && d > 0) || (c < 0 && d < 0)) {
            // With the same sign, both isotherms lie on one side of the white, so the next pair is
            // tried. If no pair brackets the white, the outputs keep their values.
            continue;
        } else if (c == 0 && d == 0) {
            throw CicSignal(kCicCalibrationData, CIC_LOCATION, "Error in calibration data");
        }
        // For c = 0.2 and d = −0.6, f = 0.2 / 0.8 = 0.25, so the temperature sits a quarter of the
        // way from e0 to e1 in 1/T.
        const double f = std::fabs(c) / (std::fabs(d) + std::fabs(c));
        temperature = 1 / ((1 - f) / e0.colourTemperature + f / e1.colourTemperature);
        const double m = (1 - f) * s0 + f * s1;
        // The tint uses the blended slope m, with the same 0.005 step and √(m² + 1) factor as
        // shiftAlongIsotherm.
        tint = std::sqrt(m * m + 1) * ((b - b0) * dr - (r - r0) * db) / (db - m * dr) / -0.005;
        return;
    }
}

}  // namespace

void interpolateBalanceEntries(double temperature, const CalibrationEntry* entries, int32_t count,
                               double& gainRed, double& gainBlue, double& slope) {
    interpolate(temperature, entries, count, gainRed, gainBlue, slope);
}

void interpolateBalanceEntries(double temperature, const WhiteBalanceEntry* entries, int32_t count,
                               double& gainRed, double& gainBlue, double& slope) {
    interpolate(temperature, entries, count, gainRed, gainBlue, slope);
}

void interpolateMatrix(double temperature, const CalibrationEntry* entries, int32_t count, double out[9]) {
    const Bracket b = bracket(temperature, entries, count);
    const CalibrationEntry& e0 = entries[b.index];
    if (b.weight == 0 || b.index + 1 >= count) {
        for (int k = 0; k < 9; ++k) out[k] = e0.matrix[k];
        return;
    }
    const CalibrationEntry& e1 = entries[b.index + 1];
    for (int k = 0; k < 9; ++k) out[k] = (1 - b.weight) * e0.matrix[k] + b.weight * e1.matrix[k];
}

void shiftAlongIsotherm(double tint, double slope, double& gainRed, double& gainBlue) {
    double r, b;
    gainsToChromaticity(gainRed, gainBlue, r, b);
    // For slope 0 and tint 10, d = 0.05: r rises by 0.05, b stays the same, and the green taken
    // from the rest falls by 0.05.
    const double d = tint * 0.005 / std::sqrt(slope * slope + 1);
    const double r2 = r + d;
    const double b2 = b + d * slope;
    const double g2 = 1 - r2 - b2;
    gainRed = g2 / r2;
    gainBlue = g2 / b2;
}

void findTemperatureAndTint(double gainRed, double gainBlue, const CalibrationEntry* entries, int32_t count,
                            double& temperature, double& tint) {
    findTemperature(gainRed, gainBlue, entries, count, temperature, tint);
}

void findTemperatureAndTint(double gainRed, double gainBlue, const WhiteBalanceEntry* entries, int32_t count,
                            double& temperature, double& tint) {
    findTemperature(gainRed, gainBlue, entries, count, temperature, tint);
}

}  // namespace CameraImageCore
