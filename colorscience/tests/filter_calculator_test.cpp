/*
 * Exercises FilterCalculator, which designs polyphase scaler filters for an input and output size.
 * It validates the parameters in a fixed order, reduces the ratio and fits it to a ratio table
 * chosen by the phase budget, and computes per-phase offsets and input steps. It then picks
 * prototype kernels by sensor and tap count and interpolates them by cutoff and sharpness. The
 * result is float rows, or fixed-point rows summing to 2^precision. An error callback counts
 * reports, telling failures raised silently during validation from those reported inside the
 * design and raised again.
 */
#include "colorscience/filter_calculator.h"

#include "colorscience/cic_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace CameraImageCore {
namespace {

int countingCallback(const char*, const char*, va_list);
int reportCount = 0;
// Counts every report routed through the error callback; the callback's arguments are ignored.
int countingCallback(const char*, const char*, va_list) {
    ++reportCount;
    return 0;
}

class FilterCalculatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        reportCount = 0;
        // The previous callback is kept and restored in TearDown, so the counting hook does not
        // outlive the test.
        previous = setErrorCallback(&countingCallback);
    }
    void TearDown() override { setErrorCallback(previous); }
    ErrorCallback previous = nullptr;
    FilterCalculator calc;
};

// The message of the CicSignal a call raises, or "" when it raises none.
std::string signalOf(const std::function<void()>& call) {
    // A CicSignal is rendered as its code, a space and its message, matching the "3 ..."
    // expectations; any other exception propagates.
    try {
        call();
    } catch (const CicSignal& s) {
        return std::to_string(s.code) + " " + s.message;
    }
    return "";
}

TEST_F(FilterCalculatorTest, ValidationMessagesInOrder) {
    // The defaults pass validation, as the row with an empty change shows; each row alters only
    // the fields it needs.
    struct Request {
        int32_t in = 10, out = 5;
        double sharp = 0.5, freq = 0.5, peaking = 0;
        int32_t sensor = 0, taps = 9;
        uint32_t phases = 0, precision = 0;
        int32_t format = 0;
        bool fixCentre = false;
    };
    struct Row {
        std::function<void(Request&)> change;
        std::string message;
    };
    // Each row breaks one rule, often together with a later one, so the message shows which check
    // runs first. The order is: in, out, frequency (NaN included), sharpening, peaking, the
    // peaking/taps combination, phase count, precision, format-bound precision and phases,
    // sensor-bound taps, sensor id, then format-bound taps and centre phase. Messages are compared
    // exactly, doubled and trailing spaces included.
    const std::vector<Row> rows = {
        {[](Request& r) { r.in = 0; r.out = -1; }, "Illegal size of in value!"},
        {[](Request& r) { r.out = 0; r.freq = 2; }, "Illegal size of out value!"},
        {[](Request& r) { r.freq = -0.1; r.sharp = 5; }, "Illegal size of frequencyValue value!"},
        {[](Request& r) { r.freq = NAN; }, "Illegal size of frequencyValue value!"},
        {[](Request& r) { r.sharp = 4.01; r.peaking = 2; }, "Illegal size of sharpeningValue value!"},
        {[](Request& r) { r.peaking = 1.5; }, "Illegal size of peaking value!"},
        {[](Request& r) { r.peaking = 0.3; r.phases = 7; }, "Illegal  parameter combination for peaking/taps !"},
        {[](Request& r) { r.phases = 7; r.precision = 8; }, "Illegal size of maxPhaseNumber value!"},
        {[](Request& r) { r.precision = 8; }, "Illegal size of precisionInBit value!"},
        {[](Request& r) { r.format = 1; r.phases = 16; }, "Illegal precisionInBit value for chosen ScalerFormat !"},
        {[](Request& r) { r.format = 1; r.precision = 12; r.phases = 0; },
         "Illegal maxPhaseNumber value for chosen ScalerFormat !"},
        {[](Request& r) { r.sensor = 3; r.taps = 15; }, "Illegal size of numberOfTaps value for chosen SensorID!"},
        {[](Request& r) { r.sensor = 4; r.taps = 15; }, "Illegal size of numberOfTaps value for chosen SensorID !"},
        {[](Request& r) { r.sensor = 2; r.taps = 7; }, "Illegal size of numberOfTaps value for chosen SensorID !"},
        {[](Request& r) { r.sensor = 5; }, "Illegal SensorID value!"},
        {[](Request& r) { r.format = 1; r.precision = 12; r.phases = 32; r.taps = 0; r.fixCentre = true; },
         "Illegal numberOfTaps value for chosen ScalerFormat !"},
        {[](Request& r) { r.format = 1; r.precision = 12; r.phases = 32; r.fixCentre = true; },
         "Illegal isFixCenterPhase value for chosen ScalerFormat !"},
        {[](Request& r) {}, ""},
        {[](Request& r) { r.peaking = 0.00005; }, ""},
        {[](Request& r) { r.taps = 6; r.peaking = 0.3; r.sharp = 2; }, ""},
    };
    for (const Row& row : rows) {
        Request r;
        row.change(r);
        std::string got = signalOf([&] {
            // Only validateParameters is called, so no filter is designed for any row.
            calc.validateParameters(r.in, r.out, r.sharp, r.freq, r.peaking, r.sensor, r.taps, r.phases, r.precision,
                                    r.format, r.fixCentre);
        });
        EXPECT_EQ(got, row.message.empty() ? "" : "3 " + row.message);
    }
    EXPECT_EQ(reportCount, 0);  // validation raises without reporting
}

TEST_F(FilterCalculatorTest, PrecisionCheckComesFirstAndKeepsResults) {
    // A valid 3:2 design comes first, with two phases, so the rejections below can be seen to
    // leave it in place.
    calc.designFloatFilter(3, 2, 0.5, 0.5, 0, 0, 9, 0, 0, 0);
    ASSERT_EQ(calc.getFloatFilter().coefficients.size(), 2u);
    // The float design refuses precision 12 and the fixed design precision 0, before the in/out
    // sizes are looked at.
    EXPECT_EQ(signalOf([&] { calc.designFloatFilter(0, 2, 0.5, 0.5, 0, 0, 9, 0, 12, 0); }),
              "3 Illegal size of precisionInBit value!");
    EXPECT_EQ(signalOf([&] { calc.designFixedFilter(3, 0, 0.5, 0.5, 0, 0, 9, 0, 0, 0); }),
              "3 Illegal size of precisionInBit value!");
    EXPECT_EQ(signalOf([&] { calc.designFloatFilter(3, 0, 0.5, 0.5, 0, 0, 9, 0, 0, 0); }),
              "3 Illegal size of out value!");
    // With format 1 and precision 0 the float design fails the format-bound precision check.
    EXPECT_EQ(signalOf([&] { calc.designFloatFilter(3, 2, 0.5, 0.5, 0, 0, 9, 32, 0, 1); }),
              "3 Illegal precisionInBit value for chosen ScalerFormat !");
    EXPECT_EQ(calc.getFloatFilter().coefficients.size(), 2u);  // validation failures change nothing
}

TEST_F(FilterCalculatorTest, PhaseBudgetPicksATableRatio) {
    // 1920:1000 reduces to 48:25; under a 16-phase budget the table ratio used has 8 phases over
    // 15 input samples, each row having 9 taps that sum to 1.
    const ScalerFilter<double>& f = calc.designFloatFilter(1920, 1000, 0.5, 0.5, 0, 0, 9, 16, 0, 0);
    EXPECT_EQ(f.phaseOffsets.size(), 8u);
    EXPECT_EQ(f.coefficients.size(), 8u);
    EXPECT_EQ(std::accumulate(f.inputSteps.begin(), f.inputSteps.end(), 0), 15);
    for (const auto& row : f.coefficients) {
        ASSERT_EQ(row.size(), 9u);
        EXPECT_NEAR(std::accumulate(row.begin(), row.end(), 0.0), 1.0, 1e-12);
    }
    // An enlargement stays an enlargement: 25:48 (0.5208) becomes the largest table ratio
    // not above it, 1:2.
    const ScalerFilter<double>& up = calc.designFloatFilter(1000, 1920, 0.5, 0.5, 0, 1, 9, 16, 0, 0);
    // Two phases over a single input step.
    EXPECT_EQ(up.phaseOffsets.size(), 2u);
    EXPECT_EQ(std::accumulate(up.inputSteps.begin(), up.inputSteps.end(), 0), 1);
    // 27:50 (0.54) becomes 7:13 (0.538462) with 13 phases over 7 inputs.
    const ScalerFilter<double>& up2 = calc.designFloatFilter(2700, 5000, 0.5, 0.5, 0, 1, 9, 16, 0, 0);
    EXPECT_EQ(up2.phaseOffsets.size(), 13u);
    EXPECT_EQ(std::accumulate(up2.inputSteps.begin(), up2.inputSteps.end(), 0), 7);
    // Equal sizes: one phase with offset 0 and step 1.
    const ScalerFilter<double>& same = calc.designFloatFilter(1920, 1920, 0.5, 0.5, 0, 0, 9, 8, 0, 0);
    EXPECT_EQ(same.phaseOffsets, std::vector<double>{0.0});
    EXPECT_EQ(same.inputSteps, std::vector<int32_t>{1});
}

TEST_F(FilterCalculatorTest, UnknownErrorOutcomes) {
    struct Row {
        int32_t in, out;
        uint32_t phases;
    };
    // A reduction beyond the limit; an enlargement beyond it; more distinct phases than a
    // design builds.
    for (const Row& row : {Row{100, 9, 8}, Row{1, 100, 8}, Row{100000, 99991, 0}}) {
        try {
            // The sizes pass validation; these cases fail inside the design.
            calc.designFloatFilter(row.in, row.out, 0.5, 0.5, 0, 0, 9, row.phases, 0, 0);
            ADD_FAILURE() << row.in << ":" << row.out;
        } catch (const FilterDesignError& e) {
            // These failures are FilterDesignError, not CicSignal, with one fixed message for
            // every case, spaces included.
            EXPECT_STREQ(e.what(), "UNKNOWN ERROR: The creation of the Filter is not working. Please try again  ");
        }
    }
    // A failed design leaves the float filter empty, unlike a validation failure, which keeps the
    // earlier result.
    EXPECT_TRUE(calc.getFloatFilter().coefficients.empty());
    // The image core's guard turns it into 999 "unknown error".
    EXPECT_EQ(guardedCall("core", [&] { calc.designFloatFilter(100, 9, 0.5, 0.5, 0, 0, 9, 8, 0, 0); }), 999);
}

TEST_F(FilterCalculatorTest, FailuresInsideTheDesignAreReportedAndRaisedAgain) {
    struct Row {
        int32_t in, out, sensor, taps, format;
        uint32_t phases, precision;
        double sharp, freq;
        std::string message;
    };
    // Each row passes validation but fails inside the design, so the callback sees exactly one
    // report before code 3 is raised. Format 3 is unknown. Sensor 3 accepts neither 13 taps nor
    // automatic taps. At 4:1 a sharpness of 0.6 is outside what that ratio allows, and at 1:1 a
    // frequency of 0.9 is.
    const std::vector<Row> rows = {
        {10, 5, 0, 9, 3, 0, 0, 0.5, 0.5, "Unknown ScalerFormat"},
        {10, 5, 3, 13, 0, 0, 0, 0.5, 0.5, "Unknown Tap parameter for TYRN4"},
        {10, 5, 3, 0, 0, 0, 0, 0.5, 0.5, "Unknown Tap parameter for TYRN4"},
        {4, 1, 0, 0, 0, 0, 0, 0.6, 0.5,
         "Illegal Frequency or Sharpness value for this Rescaling ratio, set frequency and sharpness to 0.5!"},
        {1, 1, 0, 0, 0, 0, 0, 0.5, 0.9, "Illegal Frequency(Detail) value for this Rescaling ratio!"},
    };
    for (const Row& row : rows) {
        // Reset per row so each row's single report is counted alone.
        reportCount = 0;
        std::string got = signalOf([&] {
            calc.designFloatFilter(row.in, row.out, row.sharp, row.freq, 0, row.sensor, row.taps, row.phases,
                                   row.precision, row.format);
        });
        EXPECT_EQ(got, "3 " + row.message);
        EXPECT_EQ(reportCount, 1) << row.message;
    }
    // Automatic taps at 4:1 with both controls neutral is admitted.
    const ScalerFilter<double>& f = calc.designFloatFilter(4, 1, 0.5, 0.5, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(f.coefficients.size(), 1u);
}

TEST_F(FilterCalculatorTest, RatioTables) {
    // Row counts per phase budget; each table starts at 1/n and ends at 1, column 0 holds the
    // ratio to six digits, and column 2 over column 1 is the exact fraction, rising strictly.
    const std::pair<uint32_t, int32_t> counts[] = {{8, 22}, {16, 80}, {32, 324}, {64, 1260}, {128, 5022}, {256, 19948}};
    for (const auto& [n, rowsExpected] : counts) {
        const RatioTable& t = calc.loadRatioTable(n);
        EXPECT_EQ(t.rowCount, rowsExpected);
        EXPECT_EQ(t.rows.size(), std::size_t(rowsExpected));
        EXPECT_EQ(t.minimumCutoff, 0.2);
        EXPECT_EQ(t.rows.back(), (std::array<double, 3>{1, 1, 1}));
        EXPECT_EQ(t.rows.front()[1], n);
        EXPECT_EQ(t.rows.front()[2], 1);
        for (std::size_t i = 1; i < t.rows.size(); ++i) ASSERT_GT(t.rows[i][2] / t.rows[i][1], t.rows[i - 1][2] / t.rows[i - 1][1]);
    }
    const RatioTable& eight = calc.loadRatioTable(8);
    const double firstRatios[] = {0.125, 0.142857, 0.166667, 0.2, 0.25, 0.285714, 0.333333, 0.375};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(eight.rows[i][0], firstRatios[i]);
    EXPECT_EQ(eight.rows[19][0], 0.857143);
    EXPECT_EQ(eight.rows[20][0], 0.875);
    // Budgets 0 and 12 have no table and raise code 3.
    EXPECT_EQ(signalOf([&] { calc.loadRatioTable(0); }), "3 Unknown Number of max phases");
    EXPECT_EQ(signalOf([&] { calc.loadRatioTable(12); }), "3 Unknown Number of max phases");
}

TEST_F(FilterCalculatorTest, HammingWindowIsSymmetric) {
    // The values match 0.54 − 0.46·cos(2πk/(N−1)) for N = 6, with 0.08 at both ends.
    std::vector<double> w = FilterCalculator::hammingWindow(6);
    const double expected[] = {0.08, 0.397852, 0.912148, 0.912148, 0.397852, 0.08};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(w[k], expected[k], 5e-7);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(w[k], w[5 - k]);
    std::vector<double> w10 = FilterCalculator::hammingWindow(10);
    EXPECT_NE(w10[0], w10[8]);  // its first nine values are not symmetric
}

TEST_F(FilterCalculatorTest, QuantizeRow) {
    // Rows are scaled to 2^bits and sum to it exactly: four quarters at 12 bits give 1024 each.
    // All zeros stay zeros, and tiny entries come back as zeros.
    EXPECT_EQ(calc.quantizeRow({0.25, 0.25, 0.25, 0.25}, 12), (std::vector<int32_t>{1024, 1024, 1024, 1024}));
    EXPECT_EQ(calc.quantizeRow({0, 0, 0}, 16), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(calc.quantizeRow({0.00004, -0.00002}, 12), (std::vector<int32_t>{0, 0}));
    // Plain rounding gives 4097 (one over): no search, the largest loses one.
    const std::vector<double> over = {0.5 / 4096, 2047.5 / 4096, 2048.0 / 4096};
    std::vector<int32_t> q = calc.quantizeRow(over, 12);
    EXPECT_EQ(q, (std::vector<int32_t>{1, 2047, 2048}));
    // Six equal coefficients: every common offset gives 6·682 or 6·683, never within one of
    // 4096, so the search turns forever; it stops and the difference goes to the first.
    std::vector<double> six(6, 1.0 / 6);
    // 4096/6 ≈ 682.67, so rounding alone cannot reach 4096; the first entry takes the remainder.
    q = calc.quantizeRow(six, 12);
    EXPECT_EQ(std::accumulate(q.begin(), q.end(), 0), 4096);
    for (int k = 1; k < 6; ++k) EXPECT_TRUE(q[k] == 682 || q[k] == 683) << q[k];
    // A row that is not normalised is normalised first.
    q = calc.quantizeRow({0.5, 1.0, 0.5}, 16);
    // {0.5, 1, 0.5} sums to 2, so it is halved before scaling: 0.25, 0.5 and 0.25 of 65536.
    EXPECT_EQ(q, (std::vector<int32_t>{16384, 32768, 16384}));
}

TEST_F(FilterCalculatorTest, ComputePhasesExamples) {
    std::vector<double> offsets;
    std::vector<int32_t> steps;
    // For 3:2, output i lies at (3 mod 2 + 6i)/4 input units: 0.25 and 1.75. Rounding to anchors 0
    // and 2 leaves offsets 0.25 and −0.25; the next anchor, 3, gives steps 2 and 1, summing to in.
    calc.computePhases(3, 2, 9, false, FilterCalculator::TapRule::GivenTaps, offsets, steps);
    EXPECT_EQ(offsets, (std::vector<double>{0.25, -0.25}));
    EXPECT_EQ(steps, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(calc.halfLastStep, 0);
    // A 1:2 enlargement with the centre fixed gives the first phase step 0, so both outputs share
    // one input anchor.
    calc.computePhases(1, 2, 6, true, FilterCalculator::TapRule::GivenTaps, offsets, steps);
    EXPECT_EQ(offsets, (std::vector<double>{-0.25, 0.25}));
    EXPECT_EQ(steps, (std::vector<int32_t>{0, 1}));
    // Halfway positions: the given-taps rule anchors at the lower sample, the automatic at
    // the upper.
    calc.computePhases(1, 1, 9, true, FilterCalculator::TapRule::GivenTaps, offsets, steps);
    EXPECT_EQ(offsets, std::vector<double>{0.0});
    calc.computePhases(2, 1, 9, true, FilterCalculator::TapRule::GivenTaps, offsets, steps);
    EXPECT_EQ(offsets, std::vector<double>{0.5});
    calc.computePhases(2, 1, 9, true, FilterCalculator::TapRule::AutoTaps, offsets, steps);
    EXPECT_EQ(offsets, std::vector<double>{-0.5});
}


// Pairs a prototype table with a name for failure messages and the tolerance its row sums are held
// to.
struct NamedTable {
    const char* name;
    const PrototypeTable* table;
    double tolerance;
};

TEST_F(FilterCalculatorTest, PrototypeRowsAreSymmetricAndSumToOne) {
    const NamedTable tables[] = {
        {"tyrn4 eleven", &prototypesTyrn4Eleven, 1e-11}, {"tyrn4 nine", &prototypesTyrn4Nine, 1e-11},
        {"six", &prototypesSixTap, 1e-11},           {"six without sharpening", &prototypesSixTapNoSharpening, 1e-11},
        {"automatic", &prototypesAutomatic, 2e-5},   {"nine", &prototypesNineTap, 1e-11},
        {"eleven", &prototypesElevenTap, 1e-11},     {"thirteen", &prototypesThirteenTap, 1e-11},
        {"fifteen", &prototypesFifteenTap, 1e-11},
    };
    for (const NamedTable& t : tables) {
        const int n = t.table->taps;
        // Every cutoff grid ends at 0.8 and rises strictly.
        EXPECT_EQ(t.table->cutoffGrid[t.table->rows - 1], 0.8) << t.name;
        for (int i = 1; i < t.table->rows; ++i) EXPECT_GT(t.table->cutoffGrid[i], t.table->cutoffGrid[i - 1]) << t.name;
        for (const double* kernels : {t.table->smoothKernels, t.table->sharpKernels})
            for (int i = 0; i < t.table->rows; ++i) {
                const double* row = kernels + i * n;
                double sum = 0;
                for (int j = 0; j < n; ++j) {
                    sum += row[j];
                    // Kernels are symmetric entry for entry, compared exactly.
                    ASSERT_EQ(row[j], row[n - 1 - j]) << t.name << " row " << i;
                }
                EXPECT_NEAR(sum, 1.0, t.tolerance) << t.name << " row " << i;
                // Where tap counts are listed, row i keeps tapCounts[i] non-zero taps centred,
                // with (n − kept)/2 zeros on each side; 13 of 51 leaves 19 zeros in front.
                if (t.table->tapCounts) {
                    const int kept = int(t.table->tapCounts[i]), pad = (n - kept) / 2;
                    for (int j = 0; j < n; ++j) {
                        bool inside = j >= pad && j < pad + kept;
                        EXPECT_EQ(row[j] != 0, inside) << t.name << " row " << i << " tap " << j;
                    }
                }
            }
    }
}

// Six significant digits of a kernel value, as the tables publish them.
std::string sixDigits(double v) {
    char buffer[32];
    // %.6g gives six significant digits, the form the expected strings use.
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}

TEST_F(FilterCalculatorTest, TellingPrototypeRows) {
    struct Row {
        const PrototypeTable* table;
        int row;
        bool sharp;
        std::vector<const char*> left;  // up to and including the centre
    };
    const std::vector<Row> rows = {
        {&prototypesTyrn4Eleven, 0, false, {"-0.00216224", "0.052488", "0.0963063", "0.12833", "0.147841", "0.154394"}},
        {&prototypesTyrn4Eleven, 0, true, {"-0.00216224", "0.052488", "0.0963063", "0.12833", "0.147841", "0.154394"}},
        {&prototypesTyrn4Eleven, 12, false, {"0.0128255", "-0.0349795", "0.068064", "-0.0957153", "0.0785619", "0.942487"}},
        {&prototypesTyrn4Eleven, 12, true, {"0.0025492", "-0.0222095", "0.148241", "-0.506712", "0.192466", "1.37133"}},
        {&prototypesSixTap, 0, false, {"0.0347998", "0.188904", "0.276296"}},
        {&prototypesSixTap, 0, true, {"-0.920294", "0.301128", "1.11917"}},
        {&prototypesSixTap, 8, true, {"0.277175", "-2.23547", "2.4583"}},
        {&prototypesSixTapNoSharpening, 8, true, {"0.134149", "-1.14387", "1.50972"}},
    };
    for (const Row& r : rows) {
        // Kernels are stored row after row, so row r begins r·taps entries in.
        const double* k = (r.sharp ? r.table->sharpKernels : r.table->smoothKernels) + r.row * r.table->taps;
        for (std::size_t j = 0; j < r.left.size(); ++j) EXPECT_EQ(sixDigits(k[j]), r.left[j]) << r.row << " " << j;
    }
    // Row 16 of the automatic set, 51 taps wide; index 25 is its centre.
    const double* autoSmooth = prototypesAutomatic.smoothKernels + 16 * 51;
    EXPECT_EQ(sixDigits(autoSmooth[21]), "-0.0157956");
    EXPECT_EQ(sixDigits(autoSmooth[25]), "0.782618");
    const double* autoSharp = prototypesAutomatic.sharpKernels + 16 * 51;
    EXPECT_EQ(sixDigits(autoSharp[25]), "1.0925");
    // Index 20 lies in this row's zero padding, so it is exactly zero.
    EXPECT_EQ(autoSharp[20], 0.0);
    // The two six-tap sets share their first four smooth and first two sharp rows.
    for (int j = 0; j < 4 * 6; ++j) EXPECT_EQ(prototypesSixTap.smoothKernels[j], prototypesSixTapNoSharpening.smoothKernels[j]);
    for (int j = 0; j < 2 * 6; ++j) EXPECT_EQ(prototypesSixTap.sharpKernels[j], prototypesSixTapNoSharpening.sharpKernels[j]);
}

TEST_F(FilterCalculatorTest, LoadPrototypes) {
    PrototypeSet set;
    int32_t taps = 15;
    // Sensor 2 with 15 taps loads a 12-row set whose grid starts at 0.2927.
    calc.loadPrototypes(2, taps, 0.5, set);
    EXPECT_EQ(set.smoothKernels.size(), 12u);
    EXPECT_EQ(set.smoothKernels[0].size(), 15u);
    EXPECT_EQ(set.cutoffGrid[0], 0.2927);
    taps = 0;
    // Taps 0 asks for automatic: taps is set to the automatic set's width of 51, and each of its
    // 17 rows has its own tap count.
    calc.loadPrototypes(1, taps, 0.5, set);
    EXPECT_EQ(taps, 51);
    EXPECT_EQ(set.tapCounts.size(), 17u);
    EXPECT_EQ(set.cutoffGrid[13], 0.66667);
    // Smooth kernels of the automatic set enter rounded to single precision; sharp ones not.
    EXPECT_EQ(set.smoothKernels[16][25], double(float(prototypesAutomatic.smoothKernels[16 * 51 + 25])));
    EXPECT_EQ(set.sharpKernels[16][25], prototypesAutomatic.sharpKernels[16 * 51 + 25]);
    taps = 6;
    // For sensor 0 with six taps, sharpness 0 selects the no-sharpening sharp kernels and 0.5 the
    // regular ones.
    calc.loadPrototypes(0, taps, 0.0, set);
    EXPECT_EQ(set.sharpKernels[8][0], prototypesSixTapNoSharpening.sharpKernels[8 * 6]);
    calc.loadPrototypes(0, taps, 0.5, set);
    EXPECT_EQ(set.sharpKernels[8][0], prototypesSixTap.sharpKernels[8 * 6]);
    calc.loadPrototypes(3, taps, 0.0, set);  // the TYRN4 sensor always takes the six-tap set
    EXPECT_EQ(set.sharpKernels[8][0], prototypesSixTap.sharpKernels[8 * 6]);
    taps = 11;
    calc.loadPrototypes(0, taps, 0.5, set);
    EXPECT_EQ(set.smoothKernels[0][0], prototypesElevenTap.smoothKernels[0]);  // not rounded
    taps = 0;
    EXPECT_EQ(signalOf([&] { calc.loadPrototypes(3, taps, 0.5, set); }), "3 Unknown Tap parameter for TYRN4");
}

TEST_F(FilterCalculatorTest, InterpolateKernelOnAndBelowTheGrid) {
    PrototypeSet set;
    int32_t taps = 9;
    calc.loadPrototypes(0, taps, 0.5, set);
    double ratio = 0.5;  // given taps, frequency 0.5: cutoff 0.5, grid point 4
    std::vector<double> k = calc.interpolateKernel(ratio, 0.2, 0.5, 0.0, taps, set, FilterCalculator::TapRule::GivenTaps);
    // On a grid point, sharpness 0 yields that smooth row exactly and sharpness 1 that sharp row.
    EXPECT_EQ(k, set.smoothKernels[4]);
    k = calc.interpolateKernel(ratio, 0.2, 0.5, 1.0, taps, set, FilterCalculator::TapRule::GivenTaps);
    EXPECT_EQ(k, set.sharpKernels[4]);
    ratio = 0.1;  // below the grid's first cutoff 0.3: the first row
    k = calc.interpolateKernel(ratio, 0.05, 0.5, 0.0, taps, set, FilterCalculator::TapRule::GivenTaps);
    EXPECT_EQ(k, set.smoothKernels[0]);
    ratio = 1.0;
    calc.interpolateKernel(ratio, 0.2, 0.5, 0.0, taps, set, FilterCalculator::TapRule::GivenTaps);
    // ratio is passed by reference: a ratio of 1 comes back clamped to the grid's top cutoff 0.8.
    EXPECT_EQ(ratio, 0.8);
    // The automatic rule keeps the centred taps of the count at the cutoff.
    taps = 0;
    calc.loadPrototypes(0, taps, 0.5, set);
    ratio = 0.5;
    k = calc.interpolateKernel(ratio, 0.05, 0.5, 0.0, taps, set, FilterCalculator::TapRule::AutoTaps);
    // At cutoff 0.5, grid row 9, the count becomes 13 and the kernel is that row's centred taps
    // from index (51 − 13)/2 = 19.
    EXPECT_EQ(taps, 13);
    EXPECT_EQ(k, std::vector<double>(set.smoothKernels[9].begin() + 19, set.smoothKernels[9].begin() + 32));
    taps = 51;
    ratio = 0.47;  // between 0.45 (15 taps) and 0.5 (13 taps): the larger count
    k = calc.interpolateKernel(ratio, 0.05, 0.5, 0.0, taps, set, FilterCalculator::TapRule::AutoTaps);
    EXPECT_EQ(taps, 15);
}

TEST_F(FilterCalculatorTest, Queries) {
    double lo, hi;
    // At 1:1 with no phase budget the frequency may range over [0, 0.5]; at 4:1 the frequency and
    // sharpness ranges both collapse to 0.5, the neutral values the 4:1 design admits.
    calc.frequencyRange(1, 1, 0, lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0.5);
    calc.frequencyRange(4, 1, 16, lo, hi);
    EXPECT_EQ(lo, 0.5);
    EXPECT_EQ(hi, 0.5);
    calc.sharpnessRange(4, 1, lo, hi);
    EXPECT_EQ(lo, 0.5);
    EXPECT_EQ(hi, 0.5);
    calc.sharpnessRange(2, 1, lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 4);
    calc.frequencyRange(2, 1, 0, lo, hi);  // d = 0.5: [(0.35 − 0.5)/0.3 + 0.5, (0.65 − 0.5)/0.3 + 0.5]
    EXPECT_NEAR(lo, 0, 1e-15);
    EXPECT_NEAR(hi, 1, 1e-15);
    // A 12-phase budget has no table, giving code 3; a 1:100 enlargement is past the design limit
    // and throws FilterDesignError instead of a signal.
    EXPECT_EQ(signalOf([&] { calc.frequencyRange(2, 1, 12, lo, hi); }), "3 Unknown Number of max phases");
    EXPECT_THROW(calc.frequencyRange(1, 100, 8, lo, hi), FilterDesignError);
    // At 100:9 the ratio 0.09 is below the 0.2 floor, so the cutoff is held at 0.2 and the count
    // is 41.
    EXPECT_EQ(calc.recommendedTaps(1, 1, 0.5), 9);
    EXPECT_EQ(calc.recommendedTaps(2, 1, 0.5), 13);    // cutoff 0.5, a grid point
    EXPECT_EQ(calc.recommendedTaps(100, 9, 0.5), 41);  // floor 0.2
    EXPECT_EQ(calc.recommendedTaps(20, 9, 0.5), 15);   // 0.45 on the grid
    // A zero out size is caught by validation before any tap count is chosen.
    EXPECT_EQ(signalOf([&] { calc.recommendedTaps(1, 0, 0.5); }), "3 Illegal size of out value!");
    // scaleRatio is out/in capped at 1.
    EXPECT_EQ(calc.scaleRatio(4, 2), 0.5);
    EXPECT_EQ(calc.scaleRatio(2, 4), 1);
    int32_t in = 1920, out = 1000;
    // Both sizes are divided by their gcd of 40: the reduced out, 25, is returned and the reduced
    // in, 48, is written back.
    EXPECT_EQ(calc.reduceRatio(in, out), 25);
    EXPECT_EQ(in, 48);
    // 12/41 is the boundary: a value just below it counts as below the minimum, the value itself
    // does not.
    EXPECT_TRUE(calc.isBelowMinimumRatio(0.29268292682926));
    EXPECT_FALSE(calc.isBelowMinimumRatio(12.0 / 41));
    EXPECT_EQ(calc.centreOffset(4, 3, 1, 1), -0.5);  // 0.5 rounds away from zero
    // centreOffset also sets halfLastStep as it computes.
    EXPECT_EQ(calc.halfLastStep, 1);
}

TEST_F(FilterCalculatorTest, SixTapsBlendWithPeakingWithoutWindow) {
    // Six taps, sharpness 2 and peaking 0.3; each phase row is rebuilt below from the interpolated
    // kernel, the phase offsets and phaseFilter with its last two arguments 0.
    const ScalerFilter<double>& f = calc.designFloatFilter(3, 2, 2.0, 0.5, 0.3, 0, 6, 0, 0, 0);
    PrototypeSet set;
    int32_t taps = 6;
    calc.loadPrototypes(0, taps, 0.5, set);
    // The ratio is out/in, 2/3 for this 3:2 reduction.
    double ratio = 2.0 / 3;
    std::vector<double> kernel =
        calc.interpolateKernel(ratio, 0.2, 0.5, 0.3, taps, set, FilterCalculator::TapRule::GivenTaps);
    std::vector<double> offsets;
    std::vector<int32_t> steps;
    calc.computePhases(3, 2, 6, false, FilterCalculator::TapRule::GivenTaps, offsets, steps);
    ASSERT_EQ(f.coefficients.size(), 2u);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(f.coefficients[i], calc.phaseFilter(kernel, offsets[i], 6, 0, 0.0));
}

TEST_F(FilterCalculatorTest, FixedPointAndFormatOne) {
    const ScalerFilter<int32_t>& fixed = calc.designFixedFilter(3, 2, 0.5, 0.5, 0, 0, 9, 0, 16, 2);
    EXPECT_EQ(fixed.precisionInBit, 16);
    EXPECT_EQ(fixed.phaseOffsets, (std::vector<int32_t>{16384, -16383}));  // +0.5, truncated toward zero
    EXPECT_EQ(fixed.inputSteps, (std::vector<int32_t>{2, 1}));
    // Every fixed-point row sums to exactly 2^16.
    for (const auto& row : fixed.coefficients) EXPECT_EQ(std::accumulate(row.begin(), row.end(), 0), 65536);
    // A fixed design leaves the float filter empty.
    EXPECT_TRUE(calc.getFloatFilter().coefficients.empty());

    // Format 1 forces precision 12 and lays out 32 phase bins instead of offsets and steps; bins
    // the ratio reaches hold a row summing to 4096, and the rest are all zero.
    const ScalerFilter<int32_t>& f1 = calc.designFixedFilter(3, 2, 0.5, 0.5, 0, 0, 6, 32, 16, 1);
    EXPECT_EQ(f1.precisionInBit, 12);
    EXPECT_TRUE(f1.phaseOffsets.empty());
    EXPECT_TRUE(f1.inputSteps.empty());
    ASSERT_EQ(f1.coefficients.size(), 32u);
    for (int k = 0; k < 32; ++k) {
        int sum = std::accumulate(f1.coefficients[k].begin(), f1.coefficients[k].end(), 0);
        EXPECT_EQ(sum, (k == 0 || k == 16) ? 4096 : 0) << k;  // 3:2 reaches bins 0 and 16
    }
    int32_t half = -1;
    // The aligned variants report halfLastStep through their last argument; with the centre fixed,
    // 1:2 gives offsets −0.25 and 0.25 and half 0.
    calc.designFloatFilterAligned(1, 2, 0.5, 0.5, 0, 0, 9, 0, 0, true, half);
    EXPECT_EQ(calc.getFloatFilter().phaseOffsets, (std::vector<double>{-0.25, 0.25}));
    EXPECT_EQ(half, 0);
    calc.designFixedFilterAligned(5, 2, 0.5, 0.5, 0, 0, 9, 0, 12, false, half);
    EXPECT_EQ(half, calc.halfLastStep);
    // halfLastStep is half the last input step, truncated by integer division.
    EXPECT_EQ(half, calc.getFixedFilter().inputSteps.back() / 2);
}

TEST_F(FilterCalculatorTest, PhaseBins) {
    double positions[32];
    bool used[32];
    // 3:2 places outputs at fractions 0 and 0.5 of an input sample, and 0.5·32 is bin 16.
    calc.phaseBins(3, 2, 6, positions, used);
    for (int k = 0; k < 32; ++k) EXPECT_EQ(used[k], k == 0 || k == 16) << k;
    EXPECT_EQ(positions[0], 0);
    EXPECT_EQ(positions[16], 0.5);
    calc.phaseBins(1920, 1001, 9, positions, used);  // 1001 phases: uniform bins
    for (int k = 0; k < 32; ++k) {
        EXPECT_TRUE(used[k]);
        EXPECT_DOUBLE_EQ(positions[k], k / 32.0);
    }
    // From in/out = 128 on, the accumulator step leaves 32 bits; here it is a whole turn,
    // so every sample lands in the start bin.
    calc.phaseBins(1280, 10, 6, positions, used);
    for (int k = 0; k < 32; ++k) EXPECT_EQ(used[k], k == 0) << k;
    // Equal sizes of a billion samples end quickly: the accumulator repeats at once.
    calc.phaseBins(1 << 30, 1 << 30, 6, positions, used);
    // Bin 0 is reached even when the loop stops at once.
    EXPECT_TRUE(used[0]);
}

TEST_F(FilterCalculatorTest, LargeReducedRatiosUse64BitPhases) {
    // 2·(out′ − 1)·in′ = 2·4000·300007 leaves 32 bits.
    std::vector<double> offsets;
    std::vector<int32_t> steps;
    const int64_t a = 300007, b = 4001;
    // b outputs over a input samples, run through the same rule as the 3:2 case above.
    calc.computePhases(int32_t(a), int32_t(b), 9, false, FilterCalculator::TapRule::GivenTaps, offsets, steps);
    ASSERT_EQ(offsets.size(), std::size_t(b));
    int64_t sum = 0;
    for (int32_t s : steps) sum += s;
    // The steps advance through all a input samples exactly once.
    EXPECT_EQ(sum, a);
    for (int64_t i = 0; i < b; ++i) {
        // Reference arithmetic in 64 bits: num/(2b) is output i's position, and (num + b − 1)/(2b)
        // rounds it to the nearest sample with halves going down, so the offset stays within ±0.5.
        const int64_t num = a % b + 2 * i * a;
        const int64_t anchor = (num + (b - 1)) / (2 * b);
        ASSERT_EQ(offsets[std::size_t(i)], double(num) / double(2 * b) - double(anchor)) << i;
        ASSERT_LE(std::fabs(offsets[std::size_t(i)]), 0.5);
    }
    const ScalerFilter<double>& f = calc.designFloatFilter(int32_t(a), int32_t(b), 0.5, 0.5, 0, 0, 9, 0, 0, 0);
    // The full design builds one coefficient row per phase at this size.
    EXPECT_EQ(f.coefficients.size(), std::size_t(b));
}

}  // namespace
}  // namespace CameraImageCore
