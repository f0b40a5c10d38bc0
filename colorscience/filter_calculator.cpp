/*
 * Designs polyphase resampling filters that scale in samples to out samples. A design call
 * validates every parameter, reduces the ratio (and, under a phase limit, replaces it with a table
 * ratio), interpolates a prototype kernel at a cutoff derived from ratio and frequency, then
 * builds one windowed sinc row per phase, normalised to sum 1. The result lands in floatFilter, or
 * quantized in fixedFilter, plus halfLastStep; reset clears both first, so only the latest design
 * is held and returned references change with the next call. CicSignal failures are reported and
 * raised again; any other failure becomes FilterDesignError.
 */
#include "colorscience/filter_calculator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "colorscience/cic_signal.h"

namespace CameraImageCore {

namespace {

// Downscale ratios below this, stronger than 12:41, allow only neutral sharpness and frequency.
constexpr double kMinimumRatio = 12.0 / 41.0;  // 0.2926829268292683
// No cutoff goes above 0.8, and ratios are capped there before use.
constexpr double kCutoffCeiling = 0.8;
// Cutoff floor when no phase-limit table supplies one; auto taps without a limit use the lower
// floor below.
constexpr double kGivenTapsFloor = 0.2;
constexpr double kAutoTapsFloorWithoutLimit = 0.05;
// The neutral setting of sharpness and frequency, also passed as selector when loading prototypes
// for formats 0 and 2.
constexpr double kNeutral = 0.5;
constexpr double kNeutralTolerance = 1e-10;
// Rounds of the quantization search; by then the step (0.1 halved at each turn) lies far
// below a double's resolution, so more rounds could not change the sum.
constexpr int kQuantizeSearchRounds = 200;

[[noreturn]] void illegal(const char* location, const char* message) {
    throw CicSignal(kCicIllegalValue, location, message);
}

// False for NaN, since both comparisons fail.
bool inRange(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Takes int64_t so unsigned phase and precision values and signed tap counts all compare against
// the list.
bool oneOf(int64_t v, std::initializer_list<int64_t> values) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

}  // namespace

// --- formulas -----------------------------------------------------------------------------

int32_t FilterCalculator::greatestCommonDivisor(int32_t a, int32_t b) const {
    // Euclid's algorithm: gcd(12, 18) runs (12, 18) → (6, 12) → (0, 6) and returns 6; a = 0
    // returns b at once.
    while (a != 0) {
        int32_t r = b % a;
        b = a;
        a = r;
    }
    return b;
}

// Divides both in place by their gcd and returns the reduced out: 1920 and 1280 become 3 and 2.
int32_t FilterCalculator::reduceRatio(int32_t& in, int32_t& out) const {
    int32_t g = greatestCommonDivisor(in, out);
    in /= g;
    out /= g;
    return out;
}

// A downscale keeps out/in, so 3 → 2 gives 0.667; equal sizes or upscaling give 1.
double FilterCalculator::scaleRatio(int32_t in, int32_t out) const {
    return in > out ? static_cast<double>(out) / in : 1.0;
}

// Frequency shifts the cutoff additively by up to ±0.2: ratio 0.5 with frequency 1 gives 0.7, with
// 0 gives 0.3; the result stays between floor and 0.8.
double FilterCalculator::cutoffGivenTaps(double ratio, double frequencyValue, double floor) const {
    double c = std::min(kCutoffCeiling, ratio) + 0.4 * (frequencyValue - 0.5);
    return std::min(kCutoffCeiling, std::max(floor, c));
}

// Frequency scales the cutoff by up to ±30 %: ratio 0.5 with frequency 1 gives 0.65, with 0 gives
// 0.35.
double FilterCalculator::cutoffAutoTaps(double ratio, double frequencyValue, double floor) const {
    double c = std::min(kCutoffCeiling, ratio) * (1 + 0.6 * (frequencyValue - 0.5));
    return std::min(kCutoffCeiling, std::max(floor, c));
}

bool FilterCalculator::isBelowMinimumRatio(double ratio) const { return ratio < kMinimumRatio; }

bool FilterCalculator::isWithin(double a, double b, double tolerance) const {
    return std::fabs(a - b) <= tolerance;
}

// Distance between input and output centres, split into a whole part kept in halfLastStep and the
// fraction returned. in = 4, out = 3, p/q = 1: 1.5 − 1 = 0.5 rounds away from zero to 1, so
// halfLastStep = 1 and −0.5 is returned.
double FilterCalculator::centreOffset(int32_t in, int32_t out, double p, double q) {
    double a = (in - 1) / 2.0 - (p / q) * (out - 1) / 2.0;
    double r = std::round(a);
    halfLastStep = static_cast<int32_t>(r);
    return a - r;
}

// --- records ------------------------------------------------------------------------------

void FilterCalculator::setFloatFilter(const std::vector<double>& phaseOffsets,
                                      const std::vector<int32_t>& inputSteps,
                                      const std::vector<std::vector<double>>& coefficients) {
    floatFilter.phaseOffsets = phaseOffsets;
    floatFilter.inputSteps = inputSteps;
    floatFilter.coefficients = coefficients;
}

// Both records are cleared so after a design only the record of the path taken holds data.
void FilterCalculator::reset() {
    fixedFilter = ScalerFilter<int32_t>();
    floatFilter = ScalerFilter<double>();
}

// --- validation ---------------------------------------------------------------------------

void FilterCalculator::validateSizes(int32_t in, int32_t out, double frequencyValue) const {
    // Sizes must be positive and frequency must lie in 0…1.
    if (in <= 0) illegal(CIC_LOCATION, "Illegal size of in value!");
    if (out <= 0) illegal(CIC_LOCATION, "Illegal size of out value!");
    // Written so that a value that is not a number fails too.
    if (!inRange(frequencyValue, 0, 1)) illegal(CIC_LOCATION, "Illegal size of frequencyValue value!");
}

// Checks run in a fixed order and the first failure decides the message.
void FilterCalculator::validateParameters(int32_t in, int32_t out, double sharpeningValue,
                                          double frequencyValue, double peaking, int32_t sensorId,
                                          int32_t numberOfTaps, uint32_t maxPhaseNumber,
                                          uint32_t precisionInBit, int32_t scalerFormat,
                                          bool isFixCenterPhase) const {
    validateSizes(in, out, frequencyValue);
    if (!inRange(sharpeningValue, 0, 4)) illegal(CIC_LOCATION, "Illegal size of sharpeningValue value!");
    if (!inRange(peaking, 0, 1)) illegal(CIC_LOCATION, "Illegal size of peaking value!");
    // Peaking above 0.0001 is allowed only with six taps, where design uses it in place of
    // sharpening.
    if (std::fabs(peaking) > 0.0001 && numberOfTaps != 6)
        illegal(CIC_LOCATION, "Illegal  parameter combination for peaking/taps !");
    // Zero means no phase limit; the other values select a ratio table.
    if (!oneOf(maxPhaseNumber, {0, 8, 16, 32, 64, 128, 256}))
        illegal(CIC_LOCATION, "Illegal size of maxPhaseNumber value!");
    if (!oneOf(precisionInBit, {0, 12, 16})) illegal(CIC_LOCATION, "Illegal size of precisionInBit value!");
    // Scaler format 1 needs fixed-point output, exactly 32 phases, a given tap count and no fixed
    // centre phase; these four checks enforce that.
    if (scalerFormat == 1 && precisionInBit == 0)
        illegal(CIC_LOCATION, "Illegal precisionInBit value for chosen ScalerFormat !");
    if (scalerFormat == 1 && maxPhaseNumber != 32)
        illegal(CIC_LOCATION, "Illegal maxPhaseNumber value for chosen ScalerFormat !");
    // Sensor 2 alone accepts 15 taps; IDs other than 0 to 4 are rejected.
    if (sensorId == 3) {
        if (!oneOf(numberOfTaps, {0, 6, 9, 11, 13}))
            illegal(CIC_LOCATION, "Illegal size of numberOfTaps value for chosen SensorID!");
    } else if (sensorId == 0 || sensorId == 1 || sensorId == 4) {
        if (!oneOf(numberOfTaps, {0, 6, 9, 11, 13}))
            illegal(CIC_LOCATION, "Illegal size of numberOfTaps value for chosen SensorID !");
    } else if (sensorId == 2) {
        if (!oneOf(numberOfTaps, {0, 6, 9, 11, 13, 15}))
            illegal(CIC_LOCATION, "Illegal size of numberOfTaps value for chosen SensorID !");
    } else {
        illegal(CIC_LOCATION, "Illegal SensorID value!");
    }
    if (scalerFormat == 1 && numberOfTaps == 0)
        illegal(CIC_LOCATION, "Illegal numberOfTaps value for chosen ScalerFormat !");
    if (scalerFormat == 1 && isFixCenterPhase)
        illegal(CIC_LOCATION, "Illegal isFixCenterPhase value for chosen ScalerFormat !");
}

// --- tables -------------------------------------------------------------------------------

namespace {

// Tables are flat and row-major, rows × taps; each becomes one vector per cutoff row. Smooth
// kernels are rounded through float when the table asks for it, and tap counts exist only in some
// tables.
void copySet(const PrototypeTable& table, PrototypeSet& set) {
    const std::size_t m = std::size_t(table.rows), n = std::size_t(table.taps);
    set.cutoffGrid.assign(table.cutoffGrid, table.cutoffGrid + m);
    set.smoothKernels.assign(m, std::vector<double>(n));
    set.sharpKernels.assign(m, std::vector<double>(n));
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            double smooth = table.smoothKernels[i * n + j];
            if (table.smoothToSingle) smooth = static_cast<double>(static_cast<float>(smooth));
            set.smoothKernels[i][j] = smooth;
            set.sharpKernels[i][j] = table.sharpKernels[i * n + j];
        }
    if (table.tapCounts) set.tapCounts.assign(table.tapCounts, table.tapCounts + m);
}

}  // namespace

// Picks the table for sensor and tap count and overwrites numberOfTaps with the table's count,
// which is how the automatic path (0) learns its full kernel length. For sensors other than 3, an
// unlisted count leaves set empty and numberOfTaps as given.
void FilterCalculator::loadPrototypes(int32_t sensorId, int32_t& numberOfTaps, double selector,
                                      PrototypeSet& set) const {
    const PrototypeTable* table = nullptr;
    if (sensorId == 3) {
        switch (numberOfTaps) {
        case 6: table = &prototypesSixTap; break;
        case 9: table = &prototypesTyrn4Nine; break;
        case 11: table = &prototypesTyrn4Eleven; break;
        default: illegal(CIC_LOCATION, "Unknown Tap parameter for TYRN4");
        }
    } else if (sensorId == 0 || sensorId == 1 || sensorId == 2 || sensorId == 4) {
        switch (numberOfTaps) {
        case 0: table = &prototypesAutomatic; break;
        // Six taps with selector near zero take the no-sharpening table; formats 0 and 2 pass 0.5,
        // so only format 1, which passes the user's sharpening, can choose it.
        case 6: table = std::fabs(selector) <= 1e-10 ? &prototypesSixTapNoSharpening : &prototypesSixTap; break;
        case 9: table = &prototypesNineTap; break;
        case 11: table = &prototypesElevenTap; break;
        case 13: table = &prototypesThirteenTap; break;
        case 15: table = &prototypesFifteenTap; break;
        default: break;
        }
    }
    if (!table) return;
    copySet(*table, set);
    numberOfTaps = table->taps;
}

// Cutoff grid and tap count per row of the automatic table, used by recommendedTaps.
void FilterCalculator::loadAutoTapTable(std::vector<double>& cutoffGrid, std::vector<double>& tapCounts) const {
    const PrototypeTable& t = prototypesAutomatic;
    cutoffGrid.assign(t.cutoffGrid, t.cutoffGrid + t.rows);
    tapCounts.assign(t.tapCounts, t.tapCounts + t.rows);
}

// Maximum phase numbers without a table raise CicSignal.
const RatioTable& FilterCalculator::loadRatioTable(uint32_t maxPhaseNumber) const {
    const RatioTable* table = ratioTableFor(maxPhaseNumber);
    if (!table) illegal(CIC_LOCATION, "Unknown Number of max phases");
    return *table;
}

// When out exceeds the phase limit, replaces the reduced ratio by a table entry; rows must be
// sorted by their ratio column. A downscale takes the first row at or above out/in as (in, out) =
// (column 1, column 2); an upscale takes the last row at or below in/out with those columns
// swapped. Ratios beyond the table throw FilterDesignError.
void FilterCalculator::proposeRatio(int32_t& in, int32_t& out, uint32_t maxPhaseNumber,
                                    const RatioTable& table) const {
    if (out <= 0 || static_cast<uint32_t>(out) <= maxPhaseNumber || table.rows.empty()) return;
    const auto& rows = table.rows;
    auto ratioLess = [](const std::array<double, 3>& row, double r) { return row[0] < r; };
    if (out < in) {
        const double r = static_cast<double>(out) / in;
        if (r < rows.front()[0]) throw FilterDesignError();
        auto it = std::lower_bound(rows.begin(), rows.end(), r, ratioLess);  // first ratio ≥ r
        if (it == rows.end()) throw FilterDesignError();
        in = static_cast<int32_t>((*it)[1]);
        out = static_cast<int32_t>((*it)[2]);
    } else {
        const double r = static_cast<double>(in) / out;
        auto it = std::upper_bound(rows.begin(), rows.end(), r,
                                   [](double v, const std::array<double, 3>& row) { return v < row[0]; });
        if (it == rows.begin()) throw FilterDesignError();  // r below 1/N
        --it;                                                // last ratio ≤ r
        in = static_cast<int32_t>((*it)[2]);
        out = static_cast<int32_t>((*it)[1]);
    }
}

// --- queries ------------------------------------------------------------------------------

void FilterCalculator::sharpnessRange(int32_t in, int32_t out, double& lowest, double& highest) {
    // Downscales stronger than kMinimumRatio pin sharpness to 0.5; otherwise the full validated
    // range 0…4 applies.
    if (in > out && static_cast<double>(out) / in < kMinimumRatio) {
        lowest = highest = kNeutral;
    } else {
        lowest = 0;
        highest = 4;
    }
}

// Gives the frequencies whose auto-tap cutoff stays between the floor and min(0.8, 1.3·d). hi
// solves d·(1 + 0.6·(f − 0.5)) = min(0.8, 1.3·d): d = 0.5 gives 1.0. Upscaling has d = 0.8, so hi
// = 0.5 and lo = (0.56 − 0.8)/0.48 + 0.5 = 0, which refuses frequencies above 0.5 there.
void FilterCalculator::frequencyRange(int32_t in, int32_t out, uint32_t maxPhaseNumber, double& lowest,
                                      double& highest) {
    double lo, hi;
    if (in > out && static_cast<double>(out) / in < kMinimumRatio) {
        lo = hi = kNeutral;
    } else {
        const double g = in > out ? static_cast<double>(out) / in : 1.0;
        double h = kGivenTapsFloor;
        // With a phase limit the floor h comes from that limit's ratio table instead of 0.2.
        if (maxPhaseNumber != 0) {
            const RatioTable& table = loadRatioTable(maxPhaseNumber);
            h = table.minimumCutoff;
            // The budget is evaluated for its failure only; the bounds do not depend on it.
            int32_t inReduced = in, outReduced = out;
            if (inReduced > 0 && outReduced > 0) {
                reduceRatio(inReduced, outReduced);
                proposeRatio(inReduced, outReduced, maxPhaseNumber, table);
            }
        }
        const double d = std::min(kCutoffCeiling, g);
        hi = (std::min(kCutoffCeiling, 1.3 * d) - d) / (0.6 * d) + 0.5;
        const double dp = std::max(h, d);
        lo = (std::max(h, 0.7 * dp) - dp) / (0.6 * dp) + 0.5;
    }
    // Both ends are clamped into the validated 0…1, since lo can fall below 0 as in the upscale
    // case.
    lowest = std::clamp(lo, 0.0, 1.0);
    highest = std::clamp(hi, 0.0, 1.0);
}

// Brackets the given-tap cutoff in the automatic grid, scanned as ascending: lower is the last
// entry at or below c, upper the first above it. A cutoff exactly on a grid point returns that
// row's count; one between two points returns the larger of their counts.
int32_t FilterCalculator::recommendedTaps(int32_t in, int32_t out, double frequencyValue) {
    validateSizes(in, out, frequencyValue);
    std::vector<double> grid, taps;
    loadAutoTapTable(grid, taps);
    const double ratio = in > out ? static_cast<double>(out) / in : 1.0;
    const double c = cutoffGivenTaps(ratio, frequencyValue, kGivenTapsFloor);
    std::size_t lower = 0, upper = grid.size() - 1;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        if (grid[i] <= c) {
            lower = i;
        } else {
            upper = i;
            break;
        }
    }
    const double t = (c - grid[lower]) / (grid[upper] - grid[lower]);
    double count;
    if (t == 0)
        count = taps[lower];
    else if (t == 1)
        count = taps[upper];
    else
        count = std::max(taps[upper], taps[lower]);
    return static_cast<int32_t>(count);
}

// --- design -------------------------------------------------------------------------------

const ScalerFilter<double>& FilterCalculator::designFloatFilter(int32_t in, int32_t out, double sharpeningValue,
                                                                double frequencyValue, double peaking,
                                                                int32_t sensorId, int32_t numberOfTaps,
                                                                uint32_t maxPhaseNumber,
                                                                uint32_t precisionInBit, int32_t scalerFormat) {
    // Float designs require precision 0 and fixed ones a non-zero precision; the scaler format
    // passes through and the centre phase is not fixed.
    if (precisionInBit != 0) illegal(CIC_LOCATION, "Illegal size of precisionInBit value!");
    design(in, out, sharpeningValue, frequencyValue, peaking, sensorId, numberOfTaps, maxPhaseNumber,
           precisionInBit, scalerFormat, false);
    return floatFilter;
}

const ScalerFilter<int32_t>& FilterCalculator::designFixedFilter(int32_t in, int32_t out, double sharpeningValue,
                                                                 double frequencyValue, double peaking,
                                                                 int32_t sensorId, int32_t numberOfTaps,
                                                                 uint32_t maxPhaseNumber,
                                                                 uint32_t precisionInBit, int32_t scalerFormat) {
    if (precisionInBit == 0) illegal(CIC_LOCATION, "Illegal size of precisionInBit value!");
    design(in, out, sharpeningValue, frequencyValue, peaking, sensorId, numberOfTaps, maxPhaseNumber,
           precisionInBit, scalerFormat, false);
    return fixedFilter;
}

// The aligned variants always use scaler format 0, may fix the centre phase, and hand back the
// design's halfLastStep.
const ScalerFilter<double>& FilterCalculator::designFloatFilterAligned(
    int32_t in, int32_t out, double sharpeningValue, double frequencyValue, double peaking, int32_t sensorId,
    int32_t numberOfTaps, uint32_t maxPhaseNumber, uint32_t precisionInBit, bool isFixCenterPhase,
    int32_t& halfLastStepOut) {
    if (precisionInBit != 0) illegal(CIC_LOCATION, "Illegal size of precisionInBit value!");
    design(in, out, sharpeningValue, frequencyValue, peaking, sensorId, numberOfTaps, maxPhaseNumber,
           precisionInBit, 0, isFixCenterPhase);
    halfLastStepOut = halfLastStep;
    return floatFilter;
}

const ScalerFilter<int32_t>& FilterCalculator::designFixedFilterAligned(
    int32_t in, int32_t out, double sharpeningValue, double frequencyValue, double peaking, int32_t sensorId,
    int32_t numberOfTaps, uint32_t maxPhaseNumber, uint32_t precisionInBit, bool isFixCenterPhase,
    int32_t& halfLastStepOut) {
    if (precisionInBit == 0) illegal(CIC_LOCATION, "Illegal size of precisionInBit value!");
    design(in, out, sharpeningValue, frequencyValue, peaking, sensorId, numberOfTaps, maxPhaseNumber,
           precisionInBit, 0, isFixCenterPhase);
    halfLastStepOut = halfLastStep;
    return fixedFilter;
}

void FilterCalculator::design(int32_t in, int32_t out, double sharpeningValue, double frequencyValue,
                              double peaking, int32_t sensorId, int32_t numberOfTaps, uint32_t maxPhaseNumber,
                              uint32_t precisionInBit, int32_t scalerFormat, bool isFixCenterPhase) {
    // Validation sees the caller's values, before six-tap designs swap sharpening for peaking.
    validateParameters(in, out, sharpeningValue, frequencyValue, peaking, sensorId, numberOfTaps,
                       maxPhaseNumber, precisionInBit, scalerFormat, isFixCenterPhase);
    // selector keeps the user's sharpening for the prototype choice in scaler format 1.
    const double selector = sharpeningValue;
    double windowWeight = 0.2;
    // Six taps blend prototypes by peaking and turn the Hamming window off; other counts apply a
    // fifth of the window.
    if (numberOfTaps == 6) {
        sharpeningValue = peaking;
        windowWeight = 0;
    }
    // Format 2 is designed exactly like format 0.
    if (scalerFormat == 2) scalerFormat = 0;
    // Cleared before the try, so a failing design leaves no earlier result behind.
    reset();
    try {
        if (scalerFormat == 0) {
            PathResult r = numberOfTaps != 0
                               ? designGivenTaps(in, out, sharpeningValue, frequencyValue, sensorId, numberOfTaps,
                                                 maxPhaseNumber, isFixCenterPhase, windowWeight)
                               : designAutoTaps(in, out, sharpeningValue, frequencyValue, sensorId,
                                                maxPhaseNumber, isFixCenterPhase, windowWeight);
            // Precision 0 moves the rows into the float record; otherwise phases, steps and rows
            // are quantized into the fixed record.
            if (precisionInBit == 0) {
                floatFilter.phaseOffsets = std::move(r.phaseOffsets);
                floatFilter.inputSteps = std::move(r.inputSteps);
                floatFilter.coefficients = std::move(r.rows);
            } else {
                quantizeFilter(precisionInBit, 0, r.numberOfTaps, static_cast<int32_t>(r.rows.size()),
                               r.phaseOffsets, r.inputSteps, r.rows);
            }
        } else if (scalerFormat == 1) {
            std::vector<std::vector<double>> rows = designScalerFormat1(
                in, out, sharpeningValue, frequencyValue, sensorId, numberOfTaps, selector, windowWeight);
            // Format 1 always quantizes at 12 bits into 32 rows and fills only the coefficients
            // and precision of the fixed record.
            quantizeCoefficients(12, 1, numberOfTaps, 32, rows);
        } else {
            illegal(CIC_LOCATION, "Unknown ScalerFormat");
        }
    } catch (const CicSignal& signal) {
        reportSignal(signal);
        throw CicSignal(signal.code, CIC_LOCATION, signal.message);
    } catch (...) {
        throw FilterDesignError();
    }
}

void FilterCalculator::reduceForDesign(int32_t in, int32_t out, int32_t& inReduced, int32_t& outReduced) const {
    // gcd(out % in, in) equals gcd(in, out): in = 1920, out = 1280 gives 640 and the pair 3, 2.
    const int32_t g = greatestCommonDivisor(out % in, in);
    inReduced = in / g;
    outReduced = out / g;
}

namespace {
// A design with more distinct phases than the limit ends before anything is allocated.
void checkPhaseCount(int32_t outReduced) {
    if (outReduced > FilterCalculator::kMaxReducedPhases) throw FilterDesignError();
}
}  // namespace

// One row per phase offset, built with scaler format 0.
void FilterCalculator::rowsForPhases(PathResult& result, const std::vector<double>& kernel,
                                     double windowWeight) const {
    result.rows.reserve(result.phaseOffsets.size());
    for (double phase : result.phaseOffsets)
        result.rows.push_back(phaseFilter(kernel, phase, result.numberOfTaps, 0, windowWeight));
}

FilterCalculator::PathResult FilterCalculator::designGivenTaps(int32_t in, int32_t out, double sharpeningValue,
                                                               double frequencyValue, int32_t sensorId,
                                                               int32_t numberOfTaps, uint32_t maxPhaseNumber,
                                                               bool isFixCenterPhase, double windowWeight) {
    // The tap count is the caller's, confirmed by the table, and sharpeningValue serves as the
    // smooth-to-sharp blend.
    PrototypeSet set;
    loadPrototypes(sensorId, numberOfTaps, kNeutral, set);
    double minimumCutoff = kGivenTapsFloor;
    int32_t inR, outR;
    reduceForDesign(in, out, inR, outR);
    if (maxPhaseNumber != 0) {
        const RatioTable& table = loadRatioTable(maxPhaseNumber);
        minimumCutoff = table.minimumCutoff;
        proposeRatio(inR, outR, maxPhaseNumber, table);
    }
    checkPhaseCount(outR);
    // The ratio is taken after the proposal, so a phase limit can change the cutoff as well as the
    // phase count.
    double ratio = scaleRatio(inR, outR);
    PathResult result;
    result.numberOfTaps = numberOfTaps;
    std::vector<double> kernel = interpolateKernel(ratio, minimumCutoff, frequencyValue, sharpeningValue,
                                                   result.numberOfTaps, set, TapRule::GivenTaps);
    computePhases(inR, outR, result.numberOfTaps, isFixCenterPhase, TapRule::GivenTaps, result.phaseOffsets,
                  result.inputSteps);
    rowsForPhases(result, kernel, windowWeight);
    return result;
}

// numberOfTaps = 0 selects the automatic table and comes back as its full length, which
// interpolateKernel then trims.
FilterCalculator::PathResult FilterCalculator::designAutoTaps(int32_t in, int32_t out, double sharpeningValue,
                                                              double frequencyValue, int32_t sensorId,
                                                              uint32_t maxPhaseNumber, bool isFixCenterPhase,
                                                              double windowWeight) {
    PrototypeSet set;
    int32_t numberOfTaps = 0;
    loadPrototypes(sensorId, numberOfTaps, kNeutral, set);
    double minimumCutoff = kGivenTapsFloor;
    int32_t inR, outR;
    reduceForDesign(in, out, inR, outR);
    if (maxPhaseNumber != 0) {
        const RatioTable& table = loadRatioTable(maxPhaseNumber);
        minimumCutoff = table.minimumCutoff;
        proposeRatio(inR, outR, maxPhaseNumber, table);
    } else {
        // Without a phase limit the cutoff may drop to 0.05 instead of 0.2.
        minimumCutoff = kAutoTapsFloorWithoutLimit;
    }
    checkPhaseCount(outR);
    double ratio = 1.0;
    // Only a downscale sets ratio; below kMinimumRatio both sharpness and frequency must be 0.5
    // within 1e-10.
    if (inR > outR) {
        ratio = static_cast<double>(outR) / inR;
        if (isBelowMinimumRatio(ratio) && !(isWithin(sharpeningValue, kNeutral, kNeutralTolerance) &&
                                            isWithin(frequencyValue, kNeutral, kNeutralTolerance)))
            illegal(CIC_LOCATION,
                    "Illegal Frequency or Sharpness value for this Rescaling ratio, set frequency and sharpness "
                    "to 0.5!");
    }
    double lowest, highest;
    // A frequency outside frequencyRange for the reduced pair is rejected before any rows are
    // built.
    frequencyRange(inR, outR, maxPhaseNumber, lowest, highest);
    if (frequencyValue < lowest || frequencyValue > highest)
        illegal(CIC_LOCATION, "Illegal Frequency(Detail) value for this Rescaling ratio!");
    PathResult result;
    result.numberOfTaps = numberOfTaps;
    std::vector<double> kernel = interpolateKernel(ratio, minimumCutoff, frequencyValue, sharpeningValue,
                                                   result.numberOfTaps, set, TapRule::AutoTaps);
    computePhases(inR, outR, result.numberOfTaps, isFixCenterPhase, TapRule::AutoTaps, result.phaseOffsets,
                  result.inputSteps);
    rowsForPhases(result, kernel, windowWeight);
    return result;
}

// Scaler format 1: no phase-limit proposal, a fixed grid of 32 phase bins from phaseBins, and
// prototypes chosen with the user's sharpening as selector.
std::vector<std::vector<double>> FilterCalculator::designScalerFormat1(int32_t in, int32_t out,
                                                                       double sharpeningValue,
                                                                       double frequencyValue, int32_t sensorId,
                                                                       int32_t numberOfTaps, double selector,
                                                                       double windowWeight) {
    PrototypeSet set;
    loadPrototypes(sensorId, numberOfTaps, selector, set);
    int32_t inR, outR;
    reduceForDesign(in, out, inR, outR);
    checkPhaseCount(outR);
    double ratio = scaleRatio(inR, outR);
    std::vector<double> kernel = interpolateKernel(ratio, kGivenTapsFloor, frequencyValue, sharpeningValue,
                                                   numberOfTaps, set, TapRule::GivenTaps);
    double positions[32];
    bool used[32];
    phaseBins(in, out, numberOfTaps, positions, used);
    // Unused bins keep rows of zeros, which quantizeRow turns into integer zeros.
    std::vector<std::vector<double>> rows(32, std::vector<double>(std::size_t(numberOfTaps), 0.0));
    // The phase computation only sets halfLastStep here; its result is the same for every bin.
    bool phasesDone = false;
    for (int k = 0; k < 32; ++k) {
        if (!used[k]) continue;
        if (!phasesDone) {
            std::vector<double> offsets;
            std::vector<int32_t> steps;
            computePhases(inR, outR, numberOfTaps, false, TapRule::GivenTaps, offsets, steps);
            phasesDone = true;
        }
        // Format 1 moves every phase by half a sample inside phaseFilter.
        rows[k] = phaseFilter(kernel, positions[k], numberOfTaps, 1, windowWeight);
    }
    return rows;
}

// --- design steps -------------------------------------------------------------------------

std::vector<double> FilterCalculator::interpolateKernel(double& ratio, double minimumCutoff,
                                                        double frequencyValue, double blend,
                                                        int32_t& numberOfTaps, const PrototypeSet& set,
                                                        TapRule rule) const {
    // The caller's ratio is capped at 0.8 in place.
    if (ratio > kCutoffCeiling) ratio = kCutoffCeiling;
    // Cutoff by the path's rule, as in cutoffGivenTaps and cutoffAutoTaps, then held between the
    // floor and 0.8.
    const double c = rule == TapRule::GivenTaps ? ratio + 0.4 * (frequencyValue - 0.5)
                                                : ratio * (1 + 0.6 * (frequencyValue - 0.5));
    const double e = std::min(kCutoffCeiling, std::max(minimumCutoff, c));
    const std::vector<double>& cut = set.cutoffGrid;
    const std::size_t m = cut.size();
    std::size_t lower = 0, upper = m - 1;
    // The grid is scanned as ascending: lower is the last cutoff at or below e, upper the first
    // above it; below the first entry both stay 0, and from the last on both are m − 1.
    for (std::size_t i = 0; i < m; ++i) {
        if (cut[i] <= e) {
            lower = i;
        } else {
            upper = i;
            break;
        }
    }
    const std::size_t n = set.smoothKernels[lower].size();
    std::vector<double> smooth(n), sharp(n);
    if (lower == upper) {
        smooth = set.smoothKernels[lower];
        sharp = set.sharpKernels[lower];
    } else {
        // w is the weight of the lower row: cutoffs 0.4 and 0.6 with e = 0.45 give w = 0.75, so 75
        // % lower and 25 % upper.
        const double w = (cut[upper] - e) / (cut[upper] - cut[lower]);
        for (std::size_t j = 0; j < n; ++j) {
            smooth[j] = (1 - w) * set.smoothKernels[upper][j] + w * set.smoothKernels[lower][j];
            sharp[j] = (1 - w) * set.sharpKernels[upper][j] + w * set.sharpKernels[lower][j];
        }
    }
    std::vector<double> kernel(n);
    // blend 0 gives the smooth kernel and 1 the sharp one; sharpening up to 4 extrapolates past
    // the sharp kernel.
    for (std::size_t j = 0; j < n; ++j) kernel[j] = (1 - blend) * smooth[j] + blend * sharp[j];

    // Auto taps pick the count as recommendedTaps does, then keep that many centre taps: 15 taps
    // with 9 kept drop 3 from each end, keeping indices 3 to 11.
    if (rule == TapRule::AutoTaps) {
        const double t = (e - cut[lower]) / (cut[upper] - cut[lower]);
        double count;
        if (t == 0)
            count = set.tapCounts[lower];
        else if (t == 1)
            count = set.tapCounts[upper];
        else
            count = std::max(set.tapCounts[upper], set.tapCounts[lower]);
        const int32_t kept = static_cast<int32_t>(count);
        const int32_t drop = (numberOfTaps - kept) / 2;
        kernel = std::vector<double>(kernel.begin() + drop, kernel.begin() + drop + kept);
        numberOfTaps = kept;
    }
    return kernel;
}

// Output i of b sits at input position (c + 2·i·a)/(2·b), with c = a % b, or a − b when the centre
// phase is fixed. The offset is position minus its whole anchor and the steps are anchor
// differences. Example a = 3, b = 2, even taps: c = 1, positions 0.25 and 1.75, anchors 0 and 1,
// offsets 0.25 and 0.75, steps 1 and 2.
void FilterCalculator::computePhases(int32_t in, int32_t out, int32_t numberOfTaps, bool isFixCenterPhase,
                                     TapRule rule, std::vector<double>& phaseOffsets,
                                     std::vector<int32_t>& inputSteps) {
    // 64-bit numerators: 2·i·in reaches beyond 32 bits for large reduced ratios.
    const int64_t a = in, b = out;
    const int64_t parity = numberOfTaps % 2;
    const int64_t adjust = rule == TapRule::GivenTaps ? 1 : 0;
    const int64_t c = isFixCenterPhase ? a - b : a % b;
    const std::size_t count = static_cast<std::size_t>(b);
    phaseOffsets.assign(count, 0.0);
    inputSteps.assign(count, 0);
    int64_t previousAnchor = 0, stepSum = 0;
    for (int64_t i = 0; i < b; ++i) {
        const int64_t numerator = c + 2 * i * a;
        const double position = static_cast<double>(numerator) / static_cast<double>(2 * b);
        // Odd given-tap designs add b − 1 before dividing: with a = 3, b = 2 the anchors become 0
        // and 2 and the offsets 0.25 and −0.25.
        const int64_t anchor = (numerator + parity * (b - adjust)) / (2 * b);  // truncates toward zero
        phaseOffsets[std::size_t(i)] = position - static_cast<double>(anchor);
        if (i >= 1) {
            inputSteps[std::size_t(i - 1)] = static_cast<int32_t>(anchor - previousAnchor);
            stepSum += anchor - previousAnchor;
        }
        previousAnchor = anchor;
    }
    // The last step closes the period, so all b steps add up to a and the pattern repeats after b
    // outputs.
    inputSteps[count - 1] = static_cast<int32_t>(a - stepSum);
    // Integer halving, so a last step of 3 gives 1.
    halfLastStep = inputSteps[count - 1] / 2;
}

// Samples sinc at the 2n + 1 points −n … n shifted by phase; within 1e-10 of zero the limit 1
// replaces 0/0.
std::vector<double> FilterCalculator::shiftedSinc(int32_t n, double phase) {
    std::vector<double> s(std::size_t(2 * n + 1));
    for (int32_t m = 0; m <= 2 * n; ++m) {
        const double x = m - n - phase;
        s[std::size_t(m)] = std::fabs(x) <= 1e-10 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    }
    return s;
}

// Full linear convolution of length a + b − 1; either input empty gives an empty result.
std::vector<double> FilterCalculator::convolve(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.empty() || b.empty()) return {};
    std::vector<double> out(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
    return out;
}

// Symmetric Hamming window: the first half is computed and mirrored. Length 5 gives 0.08, 0.54, 1,
// 0.54, 0.08; length 1 gives {1}.
std::vector<double> FilterCalculator::hammingWindow(int32_t length) {
    if (length <= 0) return {};
    std::vector<double> w(std::size_t(length), 1.0);
    if (length == 1) return w;
    const int32_t half = (length + 1) / 2;
    for (int32_t k = 0; k < half; ++k)
        w[std::size_t(k)] = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * k / (length - 1));
    for (int32_t k = half; k < length; ++k) w[std::size_t(k)] = w[std::size_t(length - 1 - k)];
    return w;
}

void FilterCalculator::reverseCoefficients(std::vector<double>& row) { std::reverse(row.begin(), row.end()); }

std::vector<double> FilterCalculator::phaseFilter(const std::vector<double>& kernel, double phase,
                                                  int32_t numberOfTaps, int32_t scalerFormat,
                                                  double windowWeight) const {
    const int32_t n = numberOfTaps;
    // Even tap counts and scaler format 1 centre on a half sample, so the phase is moved by 0.5.
    if (n % 2 == 0 || scalerFormat == 1) phase -= 0.5;
    const bool mirrored = phase < 0;
    // A negative phase is designed as its mirror image and the row reversed at the end.
    if (mirrored) phase = -phase;
    const std::vector<double> full = convolve(kernel, shiftedSinc(n, phase));
    const std::vector<double> window =
        std::fabs(phase - 0.5) <= 1e-10 ? hammingWindow(n + 1) : hammingWindow(n);
    std::vector<double> row(static_cast<std::size_t>(n));
    double sum = 0;
    for (int32_t k = 0; k < n; ++k) {
        // Taps come from entries n … 2n − 1 of the convolution. Each is weighted by w·window + (1
        // − w), so w = 0 leaves it unwindowed and 0.2 applies a fifth of the window.
        const double v = (windowWeight * window[std::size_t(k)] + 1 - windowWeight) * full[std::size_t(n + k)];
        row[std::size_t(k)] = v;
        sum += v;
    }
    // Dividing by the sum gives the row a total of 1.
    for (double& v : row) v /= sum;
    if (mirrored) reverseCoefficients(row);
    return row;
}

// Turns the row, normalised to sum 1, into integers summing to l = 2^precision, 4096 for 12 bits.
// A sum within 0.0001 of zero, or NaN, yields all zeros.
std::vector<int32_t> FilterCalculator::quantizeRow(const std::vector<double>& row, uint32_t precisionInBit) const {
    const std::size_t n = row.size();
    const int64_t l = int64_t(1) << precisionInBit;
    double total = 0;
    for (double v : row) total += v;
    if (!(std::fabs(total) > 0.0001)) return std::vector<int32_t>(n, 0);
    std::vector<double> x(n);
    for (std::size_t k = 0; k < n; ++k) {
        x[k] = row[k] / total;
        // Coefficients beyond the 32-bit range cannot be quantized (a degenerate row).
        if (!(std::fabs(static_cast<double>(l) * x[k]) < 1e9)) throw std::range_error("coefficient out of range");
    }
    std::vector<int64_t> q(n);
    auto roundAll = [&](double offset) {
        int64_t s = 0;
        for (std::size_t k = 0; k < n; ++k) {
            q[k] = static_cast<int64_t>(std::floor(static_cast<double>(l) * x[k] + offset));
            s += q[k];
        }
        return s;
    };
    // Starting from ordinary rounding (offset 0.5), the offset moves by t toward the target and t
    // halves whenever the direction turns, until the sum is within one unit of l. A first sum of
    // 4098 with l = 4096 lowers the offset to 0.4 and recounts.
    int64_t s = roundAll(0.5);
    double v = 0.5, t = 0.1;
    int d = 0;
    for (int round = 0; (s > l + 1 || s < l - 1) && round < kQuantizeSearchRounds; ++round) {
        if (s > l) {
            v -= t;
            if (d > 0) t /= 2;
            d = -1;
        } else {
            v += t;
            if (d < 0) t /= 2;
            d = +1;
        }
        s = roundAll(v);
    }
    // The rest (one unit after a search that ended by itself) goes to the largest
    // coefficient, the first among equals.
    if (s != l && n > 0) {
        std::size_t largest = 0;
        for (std::size_t k = 1; k < n; ++k)
            if (q[k] > q[largest]) largest = k;
        // Adds the signed remainder, +1 for a sum of 4095, so the row sums to l exactly.
        q[largest] += l - s;
    }
    std::vector<int32_t> out(n);
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<int32_t>(q[k]);
    return out;
}

void FilterCalculator::quantizeCoefficients(uint32_t precisionInBit, int32_t scalerFormat, int32_t numberOfTaps,
                                            int32_t phaseCount, const std::vector<std::vector<double>>& rows) {
    // Format 1 always yields 32 rows; each row is cut to its first numberOfTaps entries before
    // quantizing.
    if (scalerFormat == 1) phaseCount = 32;
    std::vector<std::vector<int32_t>> result;
    result.reserve(std::size_t(phaseCount));
    for (int32_t i = 0; i < phaseCount; ++i) {
        const std::vector<double>& row = rows[std::size_t(i)];
        std::vector<double> first(row.begin(), row.begin() + std::min<std::size_t>(row.size(), std::size_t(numberOfTaps)));
        result.push_back(quantizeRow(first, precisionInBit));
    }
    fixedFilter.coefficients = std::move(result);
    fixedFilter.precisionInBit = static_cast<int32_t>(precisionInBit);
}

void FilterCalculator::quantizeFilter(uint32_t precisionInBit, int32_t scalerFormat, int32_t numberOfTaps,
                                      int32_t phaseCount, const std::vector<double>& phaseOffsets,
                                      const std::vector<int32_t>& inputSteps,
                                      const std::vector<std::vector<double>>& rows) {
    // Offsets become fixed point in units of 1/4096 (12 bits) or 1/65536 (16 bits): 0.25 at 12
    // bits gives 1024. Adding 0.5 before a conversion that truncates toward zero rounds
    // non-negative offsets to nearest.
    const double scale = precisionInBit == 12 ? 4096.0 : 65536.0;
    std::vector<int32_t> fixedOffsets(phaseOffsets.size());
    for (std::size_t i = 0; i < phaseOffsets.size(); ++i)
        fixedOffsets[i] = static_cast<int32_t>(phaseOffsets[i] * scale + 0.5);
    quantizeCoefficients(precisionInBit, scalerFormat, numberOfTaps, phaseCount, rows);
    fixedFilter.phaseOffsets = std::move(fixedOffsets);
    fixedFilter.inputSteps = inputSteps;
}

void FilterCalculator::phaseBins(int32_t in, int32_t out, int32_t numberOfTaps, double positions[32],
                                 bool used[32]) const {
    // A 24-bit phase accumulator advances per output by the 16.16 step in/out times 256, and its
    // top five bits (q >> 19) name one of 32 bins. Each bin records the fractional input position
    // of the first sample that reaches it.
    constexpr int64_t kModulus = int64_t(1) << 24;
    const double ratio = static_cast<double>(in) / out;
    // Both hold in/out in 16.16 fixed point; 2/1 gives 131072.
    const int64_t j = static_cast<int64_t>(std::round(65536.0 * ratio));
    const int64_t kStep = static_cast<int64_t>(std::round(in * 65536.0 / out));
    int64_t g = 0;
    // Odd tap counts start from an offset g built from the step and its rounding error; even
    // counts start at 0.
    if (numberOfTaps % 2 != 0)
        g = static_cast<int64_t>(std::floor((kStep + 1) * 0.5 +
                                            (in - out * static_cast<double>(kStep) * std::ldexp(1.0, -16)) * 0.5 *
                                                65536 +
                                            1024));
    const double start = static_cast<double>(g) * std::ldexp(1.0, -16);
    for (int k = 0; k < 32; ++k) {
        positions[k] = 0;
        used[k] = false;
    }
    const int32_t common = greatestCommonDivisor(in, out);
    // More than 32 reduced phases cannot each have a bin, so the bins are spread evenly at k/32.
    if (out / common > 32) {
        double p = 0;
        for (int k = 0; k < 32; ++k, p += 1.0 / 32) {
            positions[k] = p;
            used[k] = true;
        }
        return;
    }
    // 64-bit accumulator: D = J·256 leaves 32 bits from in/out = 128 on.
    auto mod = [](int64_t v) { return ((v % kModulus) + kModulus) % kModulus; };
    int64_t q = mod(g * 256);
    const int64_t dStep = mod(j * 256);
    // The accumulator repeats after 2^24 / gcd(D, 2^24) samples, so no bin is reached for
    // the first time after that.
    int64_t period = kModulus;
    // A zero step stays on one bin: for 2/1, 131072 · 256 is a multiple of 2^24, so only one bin
    // is used.
    if (dStep == 0) {
        period = 1;
    } else {
        int64_t x = dStep, y = kModulus;
        while (x != 0) {
            int64_t r = y % x;
            y = x;
            x = r;
        }
        period = kModulus / y;
    }
    const int64_t samples = std::min<int64_t>(out, period);
    int usedCount = 0;
    // Stops after out samples, one period, or once all 32 bins are taken. For 1/2 the step is 2^23
    // and the period 2, so bins 0 and 16 get positions 0 and 0.5 with even taps.
    for (int64_t i = 0; i < samples && usedCount < 32; ++i) {
        const double s = ratio * static_cast<double>(i) + start;
        const int bin = static_cast<int>(q >> 19);
        if (!used[bin]) {
            used[bin] = true;
            positions[bin] = s - std::floor(s);
            ++usedCount;
        }
        q = mod(q + dStep);
    }
}

}  // namespace CameraImageCore
