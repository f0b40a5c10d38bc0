/*
 * Tests the transfer functions: the LogQ encoding fitted per exposure index, with its inverse,
 * setters and text dump; power functions with a linear segment below a break point; a plain power
 * function; and the PQ curve's constants and values. printsAs rounds a value to as many decimals
 * as its reference text has and compares the two strings, so each reference is matched at its own
 * precision.
 */
#include "colorscience/transfer_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <string>

namespace CameraImageCore {
namespace {

// True when value rounds to the printed text at the printed number of decimals.
::testing::AssertionResult printsAs(double value, const std::string& printed) {
    std::size_t dot = printed.find('.');
    // The decimals are counted after the dot, so "1" needs an integer and "0.0649005836" needs ten
    // decimals.
    int decimals = dot == std::string::npos ? 0 : int(printed.size() - dot - 1);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    if (printed == buffer) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::setprecision(17) << value << " prints as " << buffer
                                         << ", expected " << printed;
}

TEST(LogQTest, FitsAtTheExposureIndexes) {
    struct Row {
        double ei;
        const char *exposureGain, *graySignal, *gain, *blackOffset, *offset, *maxValue, *black;
    };
    // A nullptr field leaves that quantity unchecked for the row. The exposure gains are 1, 2 and
    // 4 for 400, 800 and 1600.
    const Row rows[] = {
        {400, "1", nullptr, nullptr, "0.0649005836", "0.3839993993", "0.8968321863", "0.09279548"},
        {800, "2", "0.0049999999", "0.2471896323", "0.0522722503", "0.3855370159", "0.953935669",
         "0.0928093579"},
        {1600, "4", nullptr, nullptr, nullptr, nullptr, "1.0054194819", nullptr},
    };
    for (const Row& row : rows) {
        LogQ q(logQParametersNominal, row.ei);
        SCOPED_TRACE(row.ei);
        EXPECT_TRUE(printsAs(q.exposureGain(), row.exposureGain));
        if (row.graySignal) { EXPECT_TRUE(printsAs(q.graySignal(), row.graySignal)); }
        if (row.gain) { EXPECT_TRUE(printsAs(q.gain(), row.gain)); }
        if (row.blackOffset) { EXPECT_TRUE(printsAs(q.blackOffset(), row.blackOffset)); }
        if (row.offset) { EXPECT_TRUE(printsAs(q.offset(), row.offset)); }
        EXPECT_TRUE(printsAs(q.maxValue(), row.maxValue));
        if (row.black) { EXPECT_TRUE(printsAs(q.eval(logQParametersNominal.blackSignal), row.black)); }
        // Black plus the gray signal encodes to the same 0.3910068572 at every exposure index.
        EXPECT_TRUE(printsAs(q.eval(logQParametersNominal.blackSignal + q.graySignal()), "0.3910068572"));
    }
    LogQ bright(logQParametersNominal, 1600);
    // At 1600, maxValue is above 1 and 1.0 encodes to exactly 1.
    EXPECT_EQ(bright.eval(1.0), 1.0);
    LogQ nominal(logQParametersNominal, 0);
    EXPECT_EQ(nominal.exposureGain(), 1);
    EXPECT_EQ(nominal.eval(1.0), nominal.evalUnclipped(1.0));  // maxValue below 1: no roll-off
}

TEST(LogQTest, DecodingUndoesEncoding) {
    for (double ei : {160.0, 400.0, 800.0, 1600.0}) {
        LogQ q(logQParametersNominal, ei);
        // The clipped round trip holds to 1e-8 and the unclipped one to 1e-12.
        EXPECT_NEAR(q.evalInverse(q.eval(0.18)), 0.18, 1e-8) << ei;
        EXPECT_NEAR(q.evalInverseUnclipped(q.evalUnclipped(0.0301)), 0.0301, 1e-12) << ei;
    }
    LogQ q(logQParametersNominal, 400);
    EXPECT_EQ(q.eval(0.0), 0.0);  // below the signal that encodes to 0
    // A negative code decodes to 0.
    EXPECT_EQ(q.evalInverse(-0.1), 0.0);
}

TEST(LogQTest, ExposureIndexChangesAndMidGray) {
    LogQ q(logQParametersNominal, 800);
    std::string before = q.toString(";");
    // 0.5 is refused, and 800 is no change, so both return false and leave the dump as it was.
    EXPECT_FALSE(q.setExposureIndex(0.5));
    EXPECT_FALSE(q.setExposureIndex(800));
    EXPECT_EQ(q.toString(";"), before);
    EXPECT_TRUE(q.setExposureIndex(400));
    // setMidGray returns the new maxValue. At 400 this mid gray gives a smaller maxValue than the
    // nominal row's.
    double maxValue = q.setMidGray(0.012999999336898327);
    EXPECT_EQ(maxValue, q.maxValue());
    EXPECT_EQ(q.graySignal(), 0.012999999336898327);
    EXPECT_LT(maxValue, 0.8968321863);
    EXPECT_EQ(logQParametersAlternate.midGray, 0.012999999336898327);
}

TEST(LogQTest, DumpLabelsAndTerminatingZero) {
    LogQ q(logQParametersNominal, 400);
    std::string text = q.toString("|");
    ASSERT_FALSE(text.empty());
    // The string carries a trailing '\0' character inside its length.
    EXPECT_EQ(text.back(), '\0');
    EXPECT_EQ(text.rfind("Param.nominalSpeed:400|Param.blackSignal:0.0039072041399776935577|", 0), 0u);
    EXPECT_NE(text.find("|ExposureGain:1|"), std::string::npos);
    EXPECT_NE(text.find("|LinSlope:"), std::string::npos);
    EXPECT_EQ(text.find("midGray"), std::string::npos);
    // There are 13 separators between labelled entries, and mid gray is not among them.
    EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 13);
    EXPECT_NE(text.find("|MaxValue:0.896832186"), std::string::npos);
}

TEST(PfwlTest, BreakPointsAndContinuity) {
    // Gamma 1/0.45 with offset 0.099 puts the break point at 0.081 on eval's input side. bp/slope
    // is its counterpart for evalInverse.
    Pfwl bt709(1 / 0.45, 0.099);
    EXPECT_NEAR(bt709.breakPoint(), 0.081, 1e-12);
    // Linear-light slope 1/slope of the inverse is the encoding slope, close to 4.5.
    EXPECT_NEAR(bt709.slope(), 4.5, 0.02);
    EXPECT_NEAR(pfwlGamma24.breakPoint(), 0.0562318840579710, 1e-15);
    for (const Pfwl* f : {&bt709, &pfwlGamma22, &pfwlGamma24, &pfwlGamma26, &pfwlHdr}) {
        double bp = f->breakPoint();
        // nextafter gives the next double above, so the two pieces must meet within 1e-12 on each
        // side.
        double below = f->eval(bp), above = f->eval(std::nextafter(bp, 2.0));
        EXPECT_NEAR(below, above, 1e-12) << f->gamma();
        double yb = bp / f->slope();
        EXPECT_NEAR(f->evalInverse(yb), f->evalInverse(std::nextafter(yb, 2.0)), 1e-12);
        EXPECT_NEAR(f->evalInverse(f->eval(0.5)), 0.5, 1e-14);
    }
    EXPECT_EQ(getPfwlGamma24(), &pfwlGamma24);
    EXPECT_EQ(pfwlHdr.gamma(), 3.6);
    PowerFunc power(2.4);
    // A negative input gives 0 in both directions.
    EXPECT_EQ(power.eval(-0.1), 0);
    EXPECT_EQ(power.evalInverse(-0.1), 0);
    EXPECT_NEAR(power.evalInverse(power.eval(0.3)), 0.3, 1e-15);
}

TEST(PQ2LTest, ConstantsAndReferenceValues) {
    EXPECT_EQ(PQ2L::m1, 2610.0 / 16384);
    EXPECT_EQ(PQ2L::m1, 0.1593017578125);
    EXPECT_EQ(PQ2L::m2, 2523.0 / 4096 * 128);
    EXPECT_EQ(PQ2L::m2, 78.84375);
    EXPECT_EQ(PQ2L::c1, 3424.0 / 4096);
    EXPECT_EQ(PQ2L::c2, 2413.0 / 4096 * 32);
    EXPECT_EQ(PQ2L::c3, 2392.0 / 4096 * 32);
    EXPECT_EQ(PQ2L::oneOverM1, 6.277394636015326);
    EXPECT_EQ(PQ2L::oneOverM2, 0.012683313515655966);
    // Linear values are relative to 10000 cd/m², so 0.01 is 100 and 0.1 is 1000.
    PQ2L pq;
    EXPECT_NEAR(pq.evalInverse(0.01), 0.508078, 5e-7);  // 100 cd/m²
    EXPECT_NEAR(pq.evalInverse(0.1), 0.751827, 5e-7);   // 1000 cd/m²
    EXPECT_NEAR(pq.eval(1.0), 1.0, 1e-15);
    EXPECT_EQ(pq.eval(0.0), 0.0);
    EXPECT_NEAR(pq.evalInverse(pq.eval(0.5)), 0.5, 1e-14);
    // Negative arguments mirror the curve instead of giving no number.
    EXPECT_EQ(pq.eval(-0.5), -pq.eval(0.5));
    EXPECT_EQ(pq.evalInverse(-0.01), -pq.evalInverse(0.01));
}

}  // namespace
}  // namespace CameraImageCore
