/*
 * Tests ColorCalc against its built-in white-balance data sets and small hand-made ones. A
 * ColorCalcDataSet holds two tables keyed by colour temperature (CCT). Gain rows hold CCT, r, g, b
 * and a tint slope; matrix rows hold CCT and nine entries. The hand-made tables end with a row
 * whose CCT is zero. ColorCalc is given a set through setDataSet, interpolates rows in reciprocal
 * temperature and clamps to the end rows; calcCCT inverts the gain lookup. Failures come back as
 * an ErrorValue whose message names the failing function. Outputs are left alone or zeroed,
 * depending on the call.
 */
#include "colorscience/color_calc.h"

#include "foundation/logger.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Pairs a built-in set with the CCT grid its rows are expected to follow.
struct NamedSet {
    const char* name;
    const ColorCalcDataSet* set;
    std::vector<double> grid;
};

// Seventeen temperatures, shared by the Type2 and Type8 sets.
const std::vector<double> kGridA = {2000, 2100, 2200, 2400, 2600, 2900, 3200, 3500, 3900,
                                    4300, 4700, 5100, 5600, 6500, 7500, 9000, 11000};
// Twelve temperatures, shared by the Type4 sets.
const std::vector<double> kGridB = {2000, 2200, 2500, 2800, 3200, 3500, 3900, 4500, 5600, 6500, 8000, 11000};

// Built once on the first call, so every test walks the same list.
const std::vector<NamedSet>& allSets() {
    static const std::vector<NamedSet> sets = {
        {"cctDataType2Nd1", &cctDataType2Nd1, kGridA}, {"cctDataType2", &cctDataType2, kGridA},
        {"cctDataType4", &cctDataType4, kGridB},       {"cctDataType4Nd2", &cctDataType4Nd2, kGridB},
        {"cctDataType4Nd3", &cctDataType4Nd3, kGridB}, {"cctDataType4Nd4", &cctDataType4Nd4, kGridB},
        {"cctDataType8", &cctDataType8, kGridA},       {"cctDataType8Nd2", &cctDataType8Nd2, kGridA},
        {"cctDataType8Nd3", &cctDataType8Nd3, kGridA}, {"cctDataType8Nd5", &cctDataType8Nd5, kGridA},
    };
    return sets;
}

// The 5600 K row of each data set: r, b, tint slope, then the matrix row by row.
struct TellingRow {
    const ColorCalcDataSet* set;
    double r, b, s;
    std::array<double, 9> m;
};

// Literal values of each set's 5600 K rows, which the test compares exactly, not with a tolerance.
const TellingRow kTellingRows[] = {
    {&cctDataType2Nd1, 1.462917077, 1.809022974, 1.065904677,
     {1.087504247, -0.042623603, -0.044880644, -0.017220041, 1.018597151, -0.001377109, 0.074583961, -0.351141051,
      1.27655709}},
    {&cctDataType2, 1.644961706, 1.366723325, 0.807252833,
     {1.176639156, -0.119021322, -0.057617835, -0.019367456, 1.060569859, -0.041202403, 0.03674934, -0.201921694,
      1.165172354}},
    {&cctDataType4, 1.68685, 1.385218, 0.809992,
     {1.09399, -0.054545, -0.039445, -0.002546, 1.007805, -0.005259, 0.028448, -0.135631, 1.107183}},
    {&cctDataType4Nd2, 1.667639, 1.442961, 0.829322,
     {1.089178, -0.054323, -0.034855, -0.00378, 1.00144, 0.00234, 0.031077, -0.147118, 1.116041}},
    {&cctDataType4Nd3, 1.733951, 1.418195, 0.808822,
     {1.097007, -0.058375, -0.038632, -0.002969, 1.007557, -0.004587, 0.028398, -0.141829, 1.113431}},
    {&cctDataType4Nd4, 1.800549, 1.384624, 0.779943,
     {1.111839, -0.067227, -0.044612, -0.002523, 1.014352, -0.01183, 0.024077, -0.129509, 1.105432}},
    {&cctDataType8, 1.620029, 1.455707, 0.826763,
     {1.099934, -0.043103, -0.056831, -0.003879, 1.020894, -0.017015, 0.031238, -0.130036, 1.098798}},
    {&cctDataType8Nd2, 1.587887, 1.551541, 0.86526,
     {1.079289, -0.032172, -0.047118, -0.007301, 1.01675, -0.009449, 0.036746, -0.13667, 1.099925}},
    {&cctDataType8Nd3, 1.637263, 1.483782, 0.837156,
     {1.08922, -0.036844, -0.052376, -0.005619, 1.023823, -0.018204, 0.03213, -0.126907, 1.094777}},
    {&cctDataType8Nd5, 1.649463, 1.544807, 0.847918,
     {1.085421, -0.036388, -0.049034, -0.005067, 1.019505, -0.014438, 0.034357, -0.131326, 1.096969}},
};

// A linear scan for the row whose first column equals cct exactly. It returns null when no row
// matches, which is why callers assert before indexing.
const double* rowAt(const CCTData<5>& table, double cct) {
    for (int32_t i = 0; i < table.count; ++i) {
        if (table.row(i)[0] == cct) return table.row(i);
    }
    return nullptr;
}

TEST(ColorCalcData, TellingRowsAreExact) {
    for (const TellingRow& row : kTellingRows) {
        // A fresh calculator for each set keeps settings from carrying over.
        ColorCalc calc;
        calc.setDataSet(row.set);
        double r = 0, g = 0, b = 0;
        // 5600 K is a grid row in both grids, so no interpolation takes place and the table values
        // must come back bit for bit.
        ASSERT_FALSE(calc.calcGainFactors2(5600.0, 0.0, r, g, b).isError);
        EXPECT_EQ(r, row.r);
        EXPECT_EQ(g, 1.0);
        EXPECT_EQ(b, row.b);
        const double* gainRow = rowAt(row.set->gains, 5600.0);
        ASSERT_NE(gainRow, nullptr);
        // Column 4 of a gain row is the tint slope.
        EXPECT_EQ(gainRow[4], row.s);
        double m[9];
        ASSERT_FALSE(calc.calcMatrix(5600.0, m).isError);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(m[k], row.m[k]) << k;
    }
}

TEST(ColorCalcData, ThirdSetKnownGainRows) {
    const struct {
        double cct, r, b, s;
    } rows[] = {{2000, 0.664453, 3.832442, 2.206392},
                {3200, 1.130168, 2.144204, 1.230291},
                {11000, 2.071466, 1.011502, 0.617837}};
    // Checks three Type4 gain rows, including both end rows of its grid, against literal values.
    for (const auto& want : rows) {
        const double* row = rowAt(cctDataType4.gains, want.cct);
        ASSERT_NE(row, nullptr) << want.cct;
        EXPECT_EQ(row[1], want.r);
        EXPECT_EQ(row[2], 1.0);
        EXPECT_EQ(row[3], want.b);
        EXPECT_EQ(row[4], want.s);
    }
}

TEST(ColorCalcData, EverySetKeepsItsInvariants) {
    for (const NamedSet& named : allSets()) {
        SCOPED_TRACE(named.name);
        const ColorCalcDataSet& set = *named.set;
        // Every built-in set keeps green fixed for tint, and column 2 of every gain row must be
        // exactly 1.
        EXPECT_EQ(set.tintMode, ColorCalcDataSet::kTintGreenFixed);
        // These are ASSERTs because the row loop indexes the grid by table position.
        ASSERT_EQ(set.gains.count, static_cast<int32_t>(named.grid.size()));
        ASSERT_EQ(set.matrices.count, static_cast<int32_t>(named.grid.size()));
        EXPECT_EQ(set.gains.firstCct, named.grid.front());
        EXPECT_EQ(set.gains.lastCct, named.grid.back());
        for (int32_t i = 0; i < set.gains.count; ++i) {
            const double* gain = set.gains.row(i);
            const double* matrix = set.matrices.row(i);
            EXPECT_EQ(gain[0], named.grid[i]);
            EXPECT_EQ(matrix[0], named.grid[i]);
            EXPECT_EQ(gain[2], 1.0);
            for (int k = 0; k < 3; ++k) {
                // The given 5600 K rows are printed to six decimals and may miss by one unit.
                EXPECT_NEAR(matrix[1 + 3 * k] + matrix[2 + 3 * k] + matrix[3 + 3 * k], 1.0, 1.5e-6) << gain[0];
            }
            // The ordering checks compare each row with the one before, so the first row is
            // skipped.
            if (i == 0) continue;
            const double* previous = set.gains.row(i - 1);
            // As CCT rises, the red gain must rise and the tint slope must fall.
            EXPECT_GT(gain[1], previous[1]) << gain[0];
            EXPECT_LT(gain[4], previous[4]) << gain[0];
            // Only the first set's 2100 K row repeats the 2000 K blue gain of 4.0; in every other
            // step the blue gain must strictly drop.
            const bool cappedLowEnd = named.set == &cctDataType2Nd1 && gain[0] == 2100.0;
            if (cappedLowEnd) {
                EXPECT_EQ(gain[3], 4.0);
                EXPECT_EQ(previous[3], 4.0);
            } else {
                EXPECT_LT(gain[3], previous[3]) << gain[0];
            }
        }
    }
}

TEST(ColorCalc, ChromaticitiesOfThirdSetAt5600) {
    ColorCalc calc;
    calc.setDataSet(&cctDataType4);
    double c[8];
    ASSERT_FALSE(calc.calcChromaticities(5600.0, c).isError);
    // The last two outputs are exact constants; the rest come from the data and are checked to
    // 5e-7.
    const double want[8] = {0.666705, 0.298979, 0.217403, 1.072084, 0.067427, -0.118562, 0.3127, 0.329};
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(c[k], want[k], 5e-7) << k;
    EXPECT_EQ(c[6], 0.3127);
    EXPECT_EQ(c[7], 0.329);
}

TEST(ColorCalc, InterpolatesInReciprocalTemperature) {
    const double* row3900 = rowAt(cctDataType4.gains, 3900.0);
    const double* row4500 = rowAt(cctDataType4.gains, 4500.0);
    ASSERT_TRUE(row3900 && row4500);
    const struct {
        bool reciprocal;
        double upperWeight;
    } cases[] = {{true, 0.1875}, {false, 1.0 / 6.0}};
    for (const auto& c : cases) {
        ColorCalc calc;
        calc.setDataSet(&cctDataType4);
        calc.reciprocalInterpolation = c.reciprocal;
        double r = 0, g = 0, b = 0;
        ASSERT_FALSE(calc.calcGainFactors2(4000.0, 0.0, r, g, b).isError);
        EXPECT_NEAR(r, c.upperWeight * row4500[1] + (1 - c.upperWeight) * row3900[1], 1e-12);
        EXPECT_NEAR(b, c.upperWeight * row4500[3] + (1 - c.upperWeight) * row3900[3], 1e-12);
    }
}

TEST(ColorCalc, ClampsToTheEndRowsAndHitsGridRowsExactly) {
    ColorCalc calc;
    calc.setDataSet(&cctDataType8);
    const CCTData<5>& gains = cctDataType8.gains;
    const struct {
        double cct;
        int32_t row;
    } cases[] = {{1500, 0}, {2000, 0}, {3500, 7}, {11000, 16}, {40000, 16}, {4294967295.0, 16}};
    for (const auto& c : cases) {
        double r = 0, g = 0, b = 0, m[9];
        ASSERT_FALSE(calc.calcGainFactors2(c.cct, 0.0, r, g, b).isError);
        ASSERT_FALSE(calc.calcMatrix(c.cct, m).isError);
        EXPECT_EQ(r, gains.row(c.row)[1]) << c.cct;
        EXPECT_EQ(b, gains.row(c.row)[3]) << c.cct;
        for (int k = 0; k < 9; ++k) EXPECT_EQ(m[k], cctDataType8.matrices.row(c.row)[1 + k]) << c.cct;
    }
}

TEST(ColorCalc, NonPositiveTemperatureGivesUnitGainsWithoutTint) {
    ColorCalc calc;
    calc.setDataSet(&cctDataType2);
    // A zero or negative temperature short-cuts to unit gains and ignores the tint of 25, without
    // error.
    for (double cct : {0.0, -100.0}) {
        double r = 0, g = 0, b = 0;
        ASSERT_FALSE(calc.calcGainFactors2(cct, 25.0, r, g, b).isError);
        EXPECT_EQ(r, 1.0);
        EXPECT_EQ(g, 1.0);
        EXPECT_EQ(b, 1.0);
    }
}

TEST(ColorCalc, TintCases) {
    const struct {
        double g, tint, slope;
        bool changes;
        const char* error;
    } cases[] = {
        {1.0, 0.0, 1.0, false, ""},
        {1.0, 10.0, -0.5, false, ""},
        {1.0, 10.0, 1.0, true, ""},
        {1.000005, 10.0, 1.0, true, ""},
        {1.00002, 10.0, 1.0, false,
         "applyTintToGainFactors: Tint is not implemented for slope == 1.000000, tint == 10.000000, g == 1.000020, "
         "as g != 1.0."},
    };
    // Zero tint or a negative slope leaves r and b as they are, while slope 1 with tint 10 moves
    // them. g is never written. A g that differs from 1 by 2e-5 is refused while 5e-6 passes, so
    // the tolerance lies between the two.
    ColorCalc calc;
    calc.setDataSet(&cctDataType4);
    for (const auto& c : cases) {
        double r = 1.5, g = c.g, b = 1.4;
        ErrorValue e = calc.applyTintToGainFactors(r, g, b, c.tint, c.slope);
        // The error message prints its values with six decimals.
        EXPECT_EQ(e.message, c.error);
        EXPECT_EQ(e.isError, c.error[0] != '\0');
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(r != 1.5 || b != 1.4, c.changes) << c.tint << " " << c.slope;
    }
}

TEST(ColorCalc, TintModesWithTestTables) {
    // Gain rows with a green gain other than 1, which only tint mode 2 accepts.
    const double gains[] = {3000, 1.2, 1.1, 2.0, 1.0, 6000, 1.8, 1.05, 1.3, 0.8, 0, 0, 0, 0, 0};
    const double matrices[] = {3000, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const struct {
        int32_t mode;
        double g;
        const char* error;
    } cases[] = {
        {ColorCalcDataSet::kTintUnsupported, 1.0, "applyTintToGainFactors: Color data does not support tint"},
        {ColorCalcDataSet::kTintNormalised, 1.1, ""},
        {7, 1.0, "applyTintToGainFactors: Internal error: invalid tint mode 7"},
    };
    for (const auto& c : cases) {
        // The third argument selects the tint mode, and 7 is not a valid one.
        const ColorCalcDataSet set(gains, matrices, c.mode);
        ColorCalc calc;
        calc.setDataSet(&set);
        double r = 1.2, g = c.g, b = 2.0;
        ErrorValue e = calc.applyTintToGainFactors(r, g, b, 5.0, 1.0);
        EXPECT_EQ(e.message, c.error);
        // On error all three gains keep their inputs.
        if (c.error[0] != '\0') {
            EXPECT_EQ(r, 1.2);
            EXPECT_EQ(g, c.g);
            EXPECT_EQ(b, 2.0);
        } else {
            // The channel with the largest tinted chromaticity gets gain 1, the others more.
            EXPECT_DOUBLE_EQ(std::fmin(r, std::fmin(g, b)), 1.0);
            EXPECT_GT(std::fmax(r, std::fmax(g, b)), 1.0);
        }
    }
}

TEST(ColorCalc, FailedTintKeepsUntintedGains) {
    const double gains[] = {3000, 1.2, 1.0, 2.0, 1.0, 0, 0, 0, 0, 0};
    const double matrices[] = {3000, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const ColorCalcDataSet set(gains, matrices, ColorCalcDataSet::kTintUnsupported);
    ColorCalc calc;
    calc.setDataSet(&set);
    double r = 0, g = 0, b = 0;
    // calcGainFactors2 reports the tint failure but still leaves the untinted 3000 K gains in r
    // and b.
    EXPECT_TRUE(calc.calcGainFactors2(3000, 4.0, r, g, b).isError);
    EXPECT_EQ(r, 1.2);
    EXPECT_EQ(b, 2.0);
    double triple[3] = {9, 9, 9};
    // calcGainFactors1 instead overwrites its triple with zeros on failure; with tint 0 it fills
    // in the table gains.
    EXPECT_TRUE(calc.calcGainFactors1(3000, 4.0, triple).isError);
    EXPECT_EQ(triple[0], 0.0);
    EXPECT_EQ(triple[1], 0.0);
    EXPECT_EQ(triple[2], 0.0);
    EXPECT_FALSE(calc.calcGainFactors1(3000, 0.0, triple).isError);
    EXPECT_EQ(triple[0], 1.2);
}

TEST(ColorCalc, CctRoundTripsOnEveryGridRow) {
    for (const NamedSet& named : allSets()) {
        SCOPED_TRACE(named.name);
        ColorCalc calc;
        calc.setDataSet(named.set);
        for (double gridCct : named.grid) {
            for (double tint : {0.0, 3.0, -2.0}) {
                double r = 0, g = 0, b = 0;
                ASSERT_FALSE(calc.calcGainFactors2(gridCct, tint, r, g, b).isError);
                double cct = -1, foundTint = -1;
                bool outOfRange = true;
                ASSERT_FALSE(calc.calcCCT(cct, foundTint, outOfRange, r, g, b).isError);
                EXPECT_FALSE(outOfRange);
                // The round trip must hold to a relative 1e-9 in CCT and 1e-9 in tint at every
                // grid row, for tints 0, 3 and -2.
                EXPECT_NEAR(cct, gridCct, 1e-9 * gridCct);
                EXPECT_NEAR(foundTint, tint, 1e-9);
            }
        }
    }
}

TEST(ColorCalc, CctBetweenRowsAndBeyondTheTable) {
    ColorCalc calc;
    calc.setDataSet(&cctDataType4);
    double r = 0, g = 0, b = 0;
    // 4100 K lies between grid rows, where the inverse is only expected to come within 10 K.
    ASSERT_FALSE(calc.calcGainFactors2(4100.0, 0.0, r, g, b).isError);
    double cct = 0, tint = 0;
    bool outOfRange = true;
    ASSERT_FALSE(calc.calcCCT(cct, tint, outOfRange, r, g, b).isError);
    EXPECT_FALSE(outOfRange);
    EXPECT_NEAR(cct, 4100.0, 10.0);

    // Whites redder than the first row and bluer than the last.
    for (auto gains : {std::array<double, 3>{0.3, 1.0, 8.0}, std::array<double, 3>{4.0, 1.0, 0.5}}) {
        cct = tint = 5;
        outOfRange = false;
        ErrorValue e = calc.calcCCT(cct, tint, outOfRange, gains[0], gains[1], gains[2]);
        EXPECT_FALSE(e.isError);
        EXPECT_TRUE(outOfRange);
        EXPECT_EQ(cct, 0.0);
        EXPECT_EQ(tint, 0.0);
    }
}

TEST(ColorCalc, CctFromGainsFailures) {
    ColorCalc calc;
    calc.setDataSet(&cctDataType4);
    double cct = 5, tint = 5;
    bool outOfRange = true;
    // A zero gain is an error with code 0. The inner message is wrapped in calcCCT's outer text,
    // the outputs are zeroed and outOfRange is set.
    ErrorValue e = calc.calcCCT(cct, tint, outOfRange, 0, 1, 2);
    EXPECT_EQ(e.isError, 1);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.message,
              "Could not derive CCT from gain factors (calcCCT: Chromaticity calculation impossible. One of the 3 "
              "factors is null (0.000000,1.000000,2.000000))");
    EXPECT_EQ(cct, 0.0);
    EXPECT_EQ(tint, 0.0);
    EXPECT_TRUE(outOfRange);

    // A table of one row cannot bracket anything.
    const double gains[] = {3000, 1.2, 1.0, 2.0, 1.0, 0, 0, 0, 0, 0};
    // The matrix table may be null here, since calcCCT reads only gains. A single row cannot
    // bracket the gains, so the result is out of range rather than an error.
    const ColorCalcDataSet single(gains, nullptr, 1);
    calc.setDataSet(&single);
    outOfRange = false;
    EXPECT_FALSE(calc.calcCCT(cct, tint, outOfRange, 1.2, 1.0, 2.0).isError);
    EXPECT_TRUE(outOfRange);
}

TEST(ColorCalc, EveryOperationNeedsADataSet) {
    // An all-zero table counts zero rows, so this set fails the calculations below just as a
    // missing set does.
    const double emptyTable[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const ColorCalcDataSet empty(emptyTable, emptyTable, 1);
    for (const ColorCalcDataSet* set : {static_cast<const ColorCalcDataSet*>(nullptr), &empty}) {
        ColorCalc calc;
        // setDataSet accepts a null or empty set without error; the failure appears only when a
        // calculation runs.
        EXPECT_FALSE(calc.setDataSet(set).isError);
        double r = 7, g = 7, b = 7, triple[3] = {7, 7, 7}, m[9] = {7}, c[8] = {7, 7, 7, 7, 7, 7, 7, 7};
        EXPECT_EQ(calc.calcMatrix(3000, m).message, "calcMatrix: No data set");
        EXPECT_EQ(m[0], 7);
        // calcChromaticities fails with calcMatrix's message and leaves all eight outputs
        // untouched.
        ErrorValue e = calc.calcChromaticities(3000, c);
        EXPECT_EQ(e.message, "calcMatrix: No data set");
        EXPECT_EQ(e.isError, 1);
        for (double v : c) EXPECT_EQ(v, 7);
        if (set == nullptr) {
            EXPECT_EQ(calc.calcGainFactors2(3000, 0, r, g, b).message, "calcGainFactors2: No data set");
            // calcGainFactors1's message uses a lowercase "no", and it is matched as written.
            EXPECT_EQ(calc.calcGainFactors1(3000, 0, triple).message, "calcGainFactors1: no data set");
            EXPECT_EQ(triple[0], 7);
            EXPECT_EQ(calc.applyTintToGainFactors(r, g, b, 1, 1).message, "applyTintToGainFactors: No data set");
            double cct = 3, tint = 3;
            bool flag = false;
            EXPECT_EQ(calc.calcCCT(cct, tint, flag, 1, 1, 1).message,
                      "Could not derive CCT from gain factors (calcCCT: No data set)");
        } else {
            EXPECT_EQ(calc.calcGainFactors2(3000, 0, r, g, b).message, "calcGainFactors2: No data set");
        }
        // None of the failed calls wrote r.
        EXPECT_EQ(r, 7);
    }
}

std::string dumpText(const ColorCalc& calc) {
    // dumpDataSet writes to a FILE, so the text goes to a temporary file that is rewound, read
    // back a byte at a time and closed before returning.
    std::FILE* file = std::tmpfile();
    calc.dumpDataSet(file);
    std::string text;
    std::rewind(file);
    for (int ch; (ch = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(ch));
    std::fclose(file);
    return text;
}

TEST(ColorCalc, DumpWritesBothTablesUnlessTheLoggerIsSilent) {
    // The logger is a shared instance, so its four levels are saved here and restored at the end
    // for later tests.
    BasicLogger* logger = BasicLogger::instance();
    ASSERT_NE(logger, nullptr);
    const bool saved[4] = {logger->isErrorEnabled(), logger->isWarningEnabled(), logger->isMessageEnabled(),
                           logger->isDebugEnabled()};
    const double gains[] = {3000, 1.2, 1.0, 2.0, 1.5, 0, 0, 0, 0, 0};
    const double matrices[] = {3000, 1.1, -0.1, 0, 0, 1, 0, 0, -0.25, 1.25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const ColorCalcDataSet set(gains, matrices, 1);
    ColorCalc calc;
    calc.setDataSet(&set);

    // With the levels on and debug off, the gain table is written first, then the matrix table,
    // with each matrix entry given room for a sign.
    logger->setAllEnabled(true);
    logger->setDebugEnabled(false);
    EXPECT_EQ(dumpText(calc),
              "CCT,\t\tr,\t\tg,\t\tb,\t\ts\n"
              " 3000.0,\t1.200000,\t1.0,\t\t2.000000,\t1.500000\n"
              "CCT\t\tRR\t\tRG\t\tRB\t\tGR\t\tGG\t\tGB\t\tBR\t\tBG\t\tBB\n"
              " 3000.0,\t 1.100000,\t-0.100000,\t 0.000000,\t 0.000000,\t 1.000000,\t 0.000000,\t 0.000000,\t"
              "-0.250000,\t 1.250000\n");
    // With every level off the dump writes nothing; with no data set it writes nothing even when
    // enabled.
    logger->setAllEnabled(false);
    EXPECT_EQ(dumpText(calc), "");
    calc.setDataSet(nullptr);
    logger->setAllEnabled(true);
    logger->setDebugEnabled(false);
    EXPECT_EQ(dumpText(calc), "");

    logger->setErrorEnabled(saved[0]);
    logger->setWarningEnabled(saved[1]);
    logger->setMessageEnabled(saved[2]);
    logger->setDebugEnabled(saved[3]);
}

TEST(CCTData, RowSearch) {
    const double rows[] = {2000, 1, 1, 1, 1, 3000, 1, 1, 1, 1, 4000, 1, 1, 1, 1, 0, 0, 0, 0, 0};
    // Counting stops at the zero-CCT row, which gives three rows.
    const CCTData<5> table(rows);
    EXPECT_EQ(table.count, 3);
    EXPECT_EQ(table.firstCct, 2000);
    EXPECT_EQ(table.lastCct, 4000);
    const struct {
        double cct;
        int32_t lower, upper;
    } cases[] = {{1000, 0, 0}, {2000, 0, 0}, {2500, 0, 1}, {3000, 1, 1}, {3999, 1, 2}, {4000, 2, 2}, {9000, 2, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(table.findLower(c.cct), c.lower) << c.cct;
        EXPECT_EQ(table.findUpper(c.cct), c.upper) << c.cct;
    }
    // A null table has zero rows and zero end temperatures, and both searches return -1.
    const CCTData<5> none(nullptr);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.firstCct, 0);
    EXPECT_EQ(none.lastCct, 0);
    EXPECT_EQ(none.findLower(3000), -1);
    EXPECT_EQ(none.findUpper(3000), -1);
}

TEST(ColorCalcDataSet, CombinedTableSplitsIntoGainAndMatrixRows) {
    // Each combined row is a CCT, nine matrix entries, then r, b and the tint slope; -1 in the CCT
    // column ends the table.
    const double combined[] = {
        3000, 1.1, -0.05, -0.05, 0, 1, 0, 0.1, -0.2, 1.1, 1.2, 2.0, 1.3,
        6000, 1.05, -0.03, -0.02, 0, 1, 0, 0.05, -0.1, 1.05, 1.7, 1.4, 0.9,
        -1,   0,    0,     0,     0, 0, 0, 0,    0,    0,    0,   0,   0,
    };
    const ColorCalcDataSet set(combined);
    EXPECT_EQ(set.tintMode, ColorCalcDataSet::kTintGreenFixed);
    ASSERT_EQ(set.gains.count, 2);
    ASSERT_EQ(set.matrices.count, 2);
    // The split gain row puts green 1 between r and b: 6000, 1.7, 1, 1.4, 0.9.
    const std::vector<double> gainRow(set.gains.row(1), set.gains.row(1) + 5);
    EXPECT_EQ(gainRow, (std::vector<double>{6000, 1.7, 1, 1.4, 0.9}));
    const std::vector<double> matrixRow(set.matrices.row(0), set.matrices.row(0) + 10);
    EXPECT_EQ(matrixRow, (std::vector<double>{3000, 1.1, -0.05, -0.05, 0, 1, 0, 0.1, -0.2, 1.1}));
    // Both split tables end with a zero-CCT row, like the hand-made ones.
    EXPECT_EQ(set.gains.row(2)[0], 0.0);
    EXPECT_EQ(set.matrices.row(2)[0], 0.0);
}

TEST(ColorCalcDataSet, TablesOfOneSetAreSearchedOnTheirOwnGrids) {
    const double gains[] = {2000, 0.8, 1, 3.0, 2.0, 3000, 1.0, 1, 2.5, 1.5, 4000, 1.2, 1, 2.0, 1.2, 0, 0, 0, 0, 0};
    const double matrices[] = {2000, 2, 0, 0, 0, 1, 0, 0, 0, 1, 4000, 1, 0, 0, 0, 1, 0, 0, 0, 1,
                               0,    0, 0, 0, 0, 0, 0, 0, 0, 0};
    const ColorCalcDataSet set(gains, matrices, 1);
    ColorCalc calc;
    calc.setDataSet(&set);
    double r = 0, g = 0, b = 0, m[9];
    // The gain table has a 3000 K row and is hit exactly, while the matrix table lacks one and
    // must interpolate between 2000 K and 4000 K.
    ASSERT_FALSE(calc.calcGainFactors2(3000, 0, r, g, b).isError);
    EXPECT_EQ(r, 1.0);
    // (1/2000 − 1/3000)/(1/2000 − 1/4000) = (1/6000)/(1/4000) = 2/3, so m[0] moves two thirds of
    // the way from 2 to 1.
    ASSERT_FALSE(calc.calcMatrix(3000, m).isError);
    // 3000 K lies two thirds of the way from 1/2000 to 1/4000 in reciprocal temperature.
    EXPECT_NEAR(m[0], 2.0 - 2.0 / 3.0, 1e-12);
}

}  // namespace
