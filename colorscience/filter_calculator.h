// The resampling filter calculator: designs the coefficient sets of a polyphase filter that
// turns runs of `in` input samples into runs of `out` output samples.
//
// For every distinct output phase a design gives the fractional input position of the
// phase, the input samples to advance afterwards and one row of coefficients, as doubles
// (floatFilter) or as 12- or 16-bit fixed-point integers (fixedFilter). Validation failures
// and design failures are CicSignals with code 3; a failure of any other kind inside a
// design (no admissible ratio for the phase limit, a phase count above kMaxReducedPhases,
// exhausted memory) is a FilterDesignError, which the image core reports as "unknown error".
#pragma once

#include <cstdint>
#include <vector>

#include "colorscience/filter_prototypes.h"

namespace CameraImageCore {

template <class T>
struct ScalerFilter {
    std::vector<T> phaseOffsets;               // input position of each phase (·4096 or ·65536 fixed)
    std::vector<int32_t> inputSteps;           // samples to advance after each phase
    std::vector<std::vector<T>> coefficients;  // one row of numberOfTaps values per phase
    int32_t precisionInBit = 0;
};

// The plain failure of a design: "UNKNOWN ERROR: The creation of the Filter is not
// working. Please try again  ". Deliberately not a standard exception.
class FilterDesignError {
public:
    const char* what() const noexcept { return kText; }
    static constexpr const char* kText =
        "UNKNOWN ERROR: The creation of the Filter is not working. Please try again  ";
};

// The kernels of one prototype set as a design works on them.
struct PrototypeSet {
    std::vector<std::vector<double>> smoothKernels;
    std::vector<std::vector<double>> sharpKernels;
    std::vector<double> cutoffGrid;
    std::vector<double> tapCounts;  // automatic set only
};

class FilterCalculator {
public:
    enum class TapRule { GivenTaps, AutoTaps };

    // The most distinct phases a design builds: more than the largest reduced output count
    // the image core's scaler parameters can ask for (about 8,000), and small enough that
    // the rows of one design stay a few megabytes.
    static constexpr int64_t kMaxReducedPhases = 8192;

    FilterCalculator() = default;
    virtual ~FilterCalculator() = default;

    // The four design operations; precisionInBit must be 0 for the float designs and not
    // 0 for the fixed ones ("Illegal size of precisionInBit value!").
    const ScalerFilter<double>& designFloatFilter(int32_t in, int32_t out, double sharpeningValue,
                                                  double frequencyValue, double peaking, int32_t sensorId,
                                                  int32_t numberOfTaps, uint32_t maxPhaseNumber,
                                                  uint32_t precisionInBit, int32_t scalerFormat);
    const ScalerFilter<int32_t>& designFixedFilter(int32_t in, int32_t out, double sharpeningValue,
                                                   double frequencyValue, double peaking, int32_t sensorId,
                                                   int32_t numberOfTaps, uint32_t maxPhaseNumber,
                                                   uint32_t precisionInBit, int32_t scalerFormat);
    const ScalerFilter<double>& designFloatFilterAligned(int32_t in, int32_t out, double sharpeningValue,
                                                         double frequencyValue, double peaking,
                                                         int32_t sensorId, int32_t numberOfTaps,
                                                         uint32_t maxPhaseNumber, uint32_t precisionInBit,
                                                         bool isFixCenterPhase, int32_t& halfLastStep);
    const ScalerFilter<int32_t>& designFixedFilterAligned(int32_t in, int32_t out, double sharpeningValue,
                                                          double frequencyValue, double peaking,
                                                          int32_t sensorId, int32_t numberOfTaps,
                                                          uint32_t maxPhaseNumber, uint32_t precisionInBit,
                                                          bool isFixCenterPhase, int32_t& halfLastStep);

    // Queries; they change no state.
    int32_t recommendedTaps(int32_t in, int32_t out, double frequencyValue);
    void frequencyRange(int32_t in, int32_t out, uint32_t maxPhaseNumber, double& lowest, double& highest);
    void sharpnessRange(int32_t in, int32_t out, double& lowest, double& highest);

    const ScalerFilter<int32_t>& getFixedFilter() const { return fixedFilter; }
    const ScalerFilter<double>& getFloatFilter() const { return floatFilter; }
    void setFloatFilter(const std::vector<double>& phaseOffsets, const std::vector<int32_t>& inputSteps,
                        const std::vector<std::vector<double>>& coefficients);
    void reset();

    // Single formulas of the design.
    int32_t greatestCommonDivisor(int32_t a, int32_t b) const;
    int32_t reduceRatio(int32_t& in, int32_t& out) const;
    double scaleRatio(int32_t in, int32_t out) const;
    double cutoffGivenTaps(double ratio, double frequencyValue, double floor) const;
    double cutoffAutoTaps(double ratio, double frequencyValue, double floor) const;
    bool isBelowMinimumRatio(double ratio) const;
    bool isWithin(double a, double b, double tolerance) const;
    double centreOffset(int32_t in, int32_t out, double p, double q);

    // Validation in the documented order; the first failing check raises CicSignal 3.
    void validateParameters(int32_t in, int32_t out, double sharpeningValue, double frequencyValue,
                            double peaking, int32_t sensorId, int32_t numberOfTaps, uint32_t maxPhaseNumber,
                            uint32_t precisionInBit, int32_t scalerFormat, bool isFixCenterPhase) const;
    void validateSizes(int32_t in, int32_t out, double frequencyValue) const;

    // The prototype set for a sensor and tap count (0 = automatic, which sets numberOfTaps
    // to 51); the selector picks between the two six-tap sets.
    void loadPrototypes(int32_t sensorId, int32_t& numberOfTaps, double selector, PrototypeSet& set) const;
    void loadAutoTapTable(std::vector<double>& cutoffGrid, std::vector<double>& tapCounts) const;
    // The ratio table of a phase limit ("Unknown Number of max phases" for other values).
    const RatioTable& loadRatioTable(uint32_t maxPhaseNumber) const;
    // The phase budget: replaces in′:out′ by a table ratio when out′ exceeds the limit;
    // FilterDesignError when no row qualifies.
    void proposeRatio(int32_t& in, int32_t& out, uint32_t maxPhaseNumber, const RatioTable& table) const;

    // Design steps.
    std::vector<double> interpolateKernel(double& ratio, double minimumCutoff, double frequencyValue,
                                          double blend, int32_t& numberOfTaps, const PrototypeSet& set,
                                          TapRule rule) const;
    void computePhases(int32_t in, int32_t out, int32_t numberOfTaps, bool isFixCenterPhase, TapRule rule,
                       std::vector<double>& phaseOffsets, std::vector<int32_t>& inputSteps);
    std::vector<double> phaseFilter(const std::vector<double>& kernel, double phase, int32_t numberOfTaps,
                                    int32_t scalerFormat, double windowWeight) const;
    static std::vector<double> shiftedSinc(int32_t n, double phase);
    static std::vector<double> convolve(const std::vector<double>& a, const std::vector<double>& b);
    static std::vector<double> hammingWindow(int32_t length);
    static void reverseCoefficients(std::vector<double>& row);
    // Rounds a row to integers summing to exactly 2^precisionInBit (all zeros for a row that
    // sums to about 0).
    std::vector<int32_t> quantizeRow(const std::vector<double>& row, uint32_t precisionInBit) const;
    void quantizeCoefficients(uint32_t precisionInBit, int32_t scalerFormat, int32_t numberOfTaps,
                              int32_t phaseCount, const std::vector<std::vector<double>>& rows);
    void quantizeFilter(uint32_t precisionInBit, int32_t scalerFormat, int32_t numberOfTaps, int32_t phaseCount,
                        const std::vector<double>& phaseOffsets, const std::vector<int32_t>& inputSteps,
                        const std::vector<std::vector<double>>& rows);
    // The 32-bin phase table of ScalerFormat 1.
    void phaseBins(int32_t in, int32_t out, int32_t numberOfTaps, double positions[32], bool used[32]) const;

    int32_t halfLastStep = 0;
    ScalerFilter<int32_t> fixedFilter;
    ScalerFilter<double> floatFilter;

private:
    struct PathResult {
        std::vector<double> phaseOffsets;
        std::vector<int32_t> inputSteps;
        std::vector<std::vector<double>> rows;
        int32_t numberOfTaps = 0;
    };

    void design(int32_t in, int32_t out, double sharpeningValue, double frequencyValue, double peaking,
                int32_t sensorId, int32_t numberOfTaps, uint32_t maxPhaseNumber, uint32_t precisionInBit,
                int32_t scalerFormat, bool isFixCenterPhase);
    PathResult designGivenTaps(int32_t in, int32_t out, double sharpeningValue, double frequencyValue,
                               int32_t sensorId, int32_t numberOfTaps, uint32_t maxPhaseNumber,
                               bool isFixCenterPhase, double windowWeight);
    PathResult designAutoTaps(int32_t in, int32_t out, double sharpeningValue, double frequencyValue,
                              int32_t sensorId, uint32_t maxPhaseNumber, bool isFixCenterPhase,
                              double windowWeight);
    std::vector<std::vector<double>> designScalerFormat1(int32_t in, int32_t out, double sharpeningValue,
                                                         double frequencyValue, int32_t sensorId,
                                                         int32_t numberOfTaps, double selector,
                                                         double windowWeight);
    void reduceForDesign(int32_t in, int32_t out, int32_t& inReduced, int32_t& outReduced) const;
    void rowsForPhases(PathResult& result, const std::vector<double>& kernel, double windowWeight) const;
};

}  // namespace CameraImageCore
