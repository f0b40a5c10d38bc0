/*
 * Tests CameraImageCore's parameter, node, mode, sampling, matrix and white-balance paths through
 * a small subclass whose hooks record calls instead of computing images. Each test builds a fresh
 * TestCore, so counters and stored values start from the table set in its constructor. Most tests
 * also open a ReportLog, whose contains() checks the text of error reports. The getters and
 * setters return numeric codes: 0 for success, 1 for a bad configuration index, 3 for a value or
 * size out of range, 4 for an unknown id, 5 for a bad scaling factor, 6 for a missing
 * configuration or missing calibration, and 7 for a read-only parameter. White balance needs a
 * configuration with calibration data selected before gains or matrices can be asked for.
 */
#include "colorscience/camera_image_core.h"

#include "colorscience/cic_signal.h"
#include "colorscience/tests/report_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace CameraImageCore {
namespace {

// A core with a small table: a 1-D curve node, a per-channel node, a matrix and a scaler.
class TestCore : public CameraImageCore {
public:
    TestCore() : CameraImageCore(2, 3, logQParametersNominal) {
        // Arguments are id, default, minimum, maximum, storage and read-only: parameter 100 resets
        // to 1.0 and accepts 0.5 to 2.0, which the clamp checks confirm.
        parameters_.emplace_back(100, 1.0, 0.5, 2.0, kStorageLook, false);
        parameters_.emplace_back(101, 3.0, 0.0, 10.0, kStorageSetup, false);
        // Parameter 102 is read only, with default 0 and range -1 to 1, so it covers both the
        // read-only code and the range code.
        parameters_.emplace_back(102, 0.0, -1.0, 1.0, kStorageInternal, true);
        // Parameter 103 has no bounds. ParameterQueries expects its range to come back as the
        // smallest positive normal double and the largest finite double.
        parameters_.emplace_back(103, 0.0, kStorageInternal, false);
        // Four nodes with ids 1 to 4: a curve, a scaler, a per-channel curve and a matrix.
        // collectNodePath(path, 1, 4) spans all of them.
        nodes_.push_back({1, 0, kNodeLut});
        nodes_.push_back({2, 1, kNodeScaler});
        nodes_.push_back({3, 2, kNodeRgbLut});
        nodes_.push_back({4, 3, kNodeMatrix});
        // Mode 7 starts at value 1, so setMode(7, 1) is a no-op and sends no modeChanged.
        modes_.push_back({7, 1});
    }
    // These counters and the refresh list are bumped by the overridden hooks below, so tests can
    // see which notifications the base class sent.
    int changed = 0;
    int modeChanges = 0;
    int configurationChanges = 0;
    std::vector<int32_t> refreshed;
    // Returned for node 4. When doubled, 1.25 and -2.5 hit the half-way rounding cases, and
    // 0.00004 rounds to zero.
    double matrix[9] = {0.5, -0.5, 1.25, 2, 0, -2.5, 0.00004, 1, 0};

    using CameraImageCore::collectNodePath;
    using CameraImageCore::gainsFromTemperature;
    using CameraImageCore::markNodeChanged;
    using CameraImageCore::matrixAtTemperature;
    using CameraImageCore::setNodeIdentity;
    using CameraImageCore::temperatureFromGains;

protected:
    void computeMatrix(int32_t nodeId, double out[9]) override {
        // Only node 4 has a matrix; any other id throws kCicUnknownNode.
        if (nodeId != 4) throw CicSignal(kCicUnknownNode, CIC_LOCATION, "Unknown matrix node");
        for (int i = 0; i < 9; ++i) out[i] = matrix[i];
    }
    // Every curve request gets an identity function whatever the node, so sampled values equal
    // their positions, as printLut shows with 0 and 1.
    LutFunc* getLutFunction(int32_t, int32_t) override { return &identityLutFunc; }
    LutFuncRgb* getRgbLutFunction(int32_t, int32_t) override { return &identityLutFuncRgb; }
    LutFunc3D* get3dLutFunction(int32_t) override { return &identityLutFunc3D; }
    void computeGains(int32_t, double out[]) override { out[0] = 1; }
    void refreshParameter(int32_t id) override { refreshed.push_back(id); }
    void parameterChanged(Parameter&, double) override { ++changed; }
    void modeChanged(Mode&) override { ++modeChanges; }
    void configurationChanged(int32_t) override { ++configurationChanges; }
    void createModes() override {}
    void createNodes() override {}
    void createOutputNodes() override {}
    void createParameters() override {}
    void initializeHook() override {}
    void whiteBalanceFromGains(double, double) override {}
};

// If the read fails, v keeps -99, so the caller's comparison fails as well as the code check here.
double valueOf(TestCore& core, int32_t id) {
    double v = -99;
    EXPECT_EQ(core.getParameter(id, v), 0);
    return v;
}

TEST(CameraImageCoreTest, SetParameterCodes) {
    struct Row {
        int32_t id;
        double value;
        int32_t code;
        double stored;
        int changes;
    } rows[] = {
        {100, 1.5, 0, 1.5, 1},    // in range
        {100, 1.0, 0, 1.0, 0},    // the current value: no notification
        {100, 2.5, 3, 1.0, 0},    // above the maximum
        {100, 0.25, 3, 1.0, 0},   // below the minimum
        {100, NAN, 3, 1.0, 0},    // NaN counts as outside
        {102, 0.5, 7, 0.5, 1},    // read only, set all the same
        {102, 3.0, 3, 0.0, 0},    // read only and outside
        {999, 1.0, 4, 0.0, 0},    // unknown
    };
    for (const Row& r : rows) {
        ReportLog log;
        // Each row gets a fresh core, so stored values and the change count never carry over from
        // the row before.
        TestCore core;
        EXPECT_EQ(core.setParameter(r.id, r.value), r.code) << r.id << " " << r.value;
        // An unknown id has no stored value to read, so the value check is skipped for code 4.
        if (r.code != 4) {
            EXPECT_EQ(valueOf(core, r.id), r.stored) << r.id;
        }
        // changed counts parameterChanged calls. An out-of-range value or the current value sends
        // none; a read-only set inside the range still sends one.
        EXPECT_EQ(core.changed, r.changes) << r.id;
    }
}

TEST(CameraImageCoreTest, ReadOnlyParameterPrintsTheIdLine) {
    ReportLog log;
    TestCore core;
    testing::internal::CaptureStdout();
    // The read-only path prints its id line to standard output, while the reason goes to the error
    // report.
    EXPECT_EQ(core.setParameter(102, 0.5), 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ID 102 value 0.5\n");
    EXPECT_TRUE(log.contains("parameter is read only"));
}

TEST(CameraImageCoreTest, ResetAndClamp) {
    ReportLog log;
    TestCore core;
    ASSERT_EQ(core.setParameter(100, 1.5), 0);
    // Reset restores the default 1.0, not the minimum.
    EXPECT_EQ(core.resetParameter(100), 0);
    EXPECT_EQ(valueOf(core, 100), 1.0);
    // The clamped setter still returns 3 but stores the nearest bound: 3.0 becomes the maximum
    // 2.0, and -1.0 becomes the minimum 0.5.
    EXPECT_EQ(core.setParameterClamped(100, 3.0), 3);
    EXPECT_EQ(valueOf(core, 100), 2.0);
    EXPECT_EQ(core.setParameterClamped(100, -1.0), 3);
    EXPECT_EQ(valueOf(core, 100), 0.5);
    EXPECT_EQ(core.setParameterClamped(100, 0.75), 0);
    EXPECT_EQ(valueOf(core, 100), 0.75);
    // For a read-only parameter the clamped setter returns 7 and leaves 0.0 in place; reset is
    // refused with 7 the same way.
    EXPECT_EQ(core.setParameterClamped(102, 0.5), 7);
    EXPECT_EQ(valueOf(core, 102), 0.0);
    EXPECT_EQ(core.resetParameter(102), 7);
    EXPECT_EQ(core.resetParameter(999), 4);
}

TEST(CameraImageCoreTest, ParameterQueries) {
    ReportLog log;
    TestCore core;
    double lo = 0, hi = 0;
    EXPECT_EQ(core.getParameterRange(101, lo, hi), 0);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 10.0);
    EXPECT_EQ(core.getParameterRange(103, lo, hi), 0);
    EXPECT_EQ(lo, 2.2250738585072014e-308);
    EXPECT_EQ(hi, 1.7976931348623157e308);
    // With one look, one setup and two internal parameters in the table, the count is 1 without
    // the flag and 2 with it.
    EXPECT_EQ(core.countStoredParameters(false), 1);
    EXPECT_EQ(core.countStoredParameters(true), 2);
    EXPECT_TRUE(core.hasParameter(103));
    EXPECT_FALSE(core.hasParameter(104));
    double v = 0;
    // The unknown id is reported in lowercase hex without a prefix: 0x1a2b appears as "1a2b".
    EXPECT_EQ(core.getParameter(0x1a2b, v), 4);
    EXPECT_TRUE(log.contains("Unknown parameter 1a2b"));
    // Clearing first means the comparison sees only refreshAllParameters' calls, which follow
    // table order from 100 to 103.
    core.refreshed.clear();
    EXPECT_EQ(core.refreshAllParameters().size(), 4u);
    EXPECT_EQ(core.refreshed, (std::vector<int32_t>{100, 101, 102, 103}));
}

TEST(CameraImageCoreTest, NodesAndModes) {
    ReportLog log;
    TestCore core;
    // A node not in the table reports the all-ones 32-bit count rather than an error code.
    EXPECT_EQ(core.getNodeChangeCount(55), 0xFFFFFFFFu);
    core.markNodeChanged(3);
    EXPECT_EQ(core.getNodeChangeCount(3), 1u);
    core.setNodeIdentity(3, true);   // was no identity: counts
    core.setNodeIdentity(3, true);   // already one: does not
    core.setNodeIdentity(3, false);  // counts
    EXPECT_EQ(core.getNodeChangeCount(3), 3u);

    std::vector<Node> path;
    core.collectNodePath(path, 1, 4);
    ASSERT_EQ(path.size(), 3u);  // the scaler is skipped
    EXPECT_EQ(path[0].id, 4);
    EXPECT_EQ(path[2].id, 1);

    // m is preset to 99 so an untouched output can be told apart from a written one.
    uint8_t m = 99;
    EXPECT_EQ(core.getMode(7, m), 0);
    EXPECT_EQ(m, 1);
    m = 99;
    // A failing getMode leaves its output alone and logs the mode id in hex.
    EXPECT_EQ(core.getMode(0x2c, m), 4);
    EXPECT_EQ(m, 99);
    EXPECT_TRUE(log.contains("Unknown mode 2c"));
    // Setting a mode to its current value returns 0 without calling modeChanged.
    EXPECT_EQ(core.setMode(7, 1), 0);
    EXPECT_EQ(core.modeChanges, 0);
    EXPECT_EQ(core.setMode(7, 2), 0);
    EXPECT_EQ(core.modeChanges, 1);
    EXPECT_EQ(core.setMode(8, 2), 4);
}

TEST(CameraImageCoreTest, NodeKindMatching) {
    // The cases show the argument order matters: (49, 48) is true but (48, 49) is false. Any kind
    // paired with 0 is true, and (272, 16) is false.
    EXPECT_TRUE(nodeKindMatches(49, 48));
    EXPECT_TRUE(nodeKindMatches(49, 49));
    EXPECT_TRUE(nodeKindMatches(49, 0));
    EXPECT_FALSE(nodeKindMatches(48, 49));
    EXPECT_TRUE(nodeKindMatches(35, 32));
    EXPECT_FALSE(nodeKindMatches(272, 16));
    // withHexId appends the id in lowercase hex, so 14 becomes "e".
    EXPECT_EQ(withHexId("Unknown node ", 14), "Unknown node e");
}

TEST(CameraImageCoreTest, SamplingLimits) {
    ReportLog log;
    TestCore core;
    // Each buffer holds three values for every point of a 66-point mesh, the largest size tried.
    // Even rejected sizes therefore stay in bounds, and 65537 curve samples times three also fit.
    std::vector<double> d(3 * 66 * 66 * 66);
    std::vector<uint16_t> u(3 * 66 * 66 * 66);
    struct Row {
        const char* what;
        int32_t size;
        int32_t code;
    } lutRows[] = {{"255", 255, 3}, {"256", 256, 0}, {"65536", 65536, 0}, {"65537", 65537, 3}};
    for (const Row& r : lutRows) {
        EXPECT_EQ(core.getLut(1, r.size, d.data()), r.code) << r.what;
        EXPECT_EQ(core.getLutInt(1, r.size, u.data(), 65535), r.code) << r.what;
        EXPECT_EQ(core.getRgbLut(3, r.size, d.data(), true), r.code) << r.what;
        EXPECT_EQ(core.getRgbLutInt(3, r.size, u.data(), false, 65535), r.code) << r.what;
    }
    // Mesh sizes must lie in 3 to 65 points per axis.
    Row meshRows[] = {{"2", 2, 3}, {"3", 3, 0}, {"65", 65, 0}, {"66", 66, 3}};
    for (const Row& r : meshRows) {
        EXPECT_EQ(core.get3dLut(10, r.size, d.data(), false), r.code) << r.what;
        EXPECT_EQ(core.get3dLutInt(10, r.size, u.data(), true, 4095), r.code) << r.what;
    }
    // An integer maximum of 65536 is refused with 5, while 65535 and 4095 pass in the loops above.
    EXPECT_EQ(core.getLutInt(1, 256, u.data(), 65536), 5);
    EXPECT_EQ(core.get3dLutInt(10, 3, u.data(), false, 65536), 5);
    EXPECT_EQ(core.getLut(3, 256, d.data()), 4);     // a class-32 node is no 1-D curve
    // Asking a single-curve node for per-channel output is refused with 4 as well.
    EXPECT_EQ(core.getRgbLut(1, 256, d.data(), false), 4);
    EXPECT_TRUE(log.contains("illegal size for LUT"));
    EXPECT_TRUE(log.contains("illegal size for 3DLUT"));
    EXPECT_TRUE(log.contains("illegal value for scaling factor"));
}

TEST(CameraImageCoreTest, MatrixRoundsHalfAwayFromZero) {
    ReportLog log;
    TestCore core;
    int32_t m[9];
    // The third argument 2 multiplies before rounding: 0.5 gives 1, 1.25 gives 2.5 and rounds to
    // 3, -2.5 gives -5, and 0.00004 gives 0.00008 and rounds to 0.
    ASSERT_EQ(core.getMatrixInt(4, m, 2), 0);
    EXPECT_EQ(std::vector<int32_t>(m, m + 9), (std::vector<int32_t>{1, -1, 3, 4, 0, -5, 0, 2, 0}));
    EXPECT_EQ(core.getMatrixInt(5, m, 2), 4);
    testing::internal::CaptureStdout();
    // Each entry is printed right-aligned in a ten-character field, three to a line.
    EXPECT_EQ(core.printMatrix(4), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.substr(0, 31), "       0.5      -0.5      1.25\n");
    testing::internal::CaptureStdout();
    // With the identity curve, 256 samples scaled to 255 give value i at index i. Index and value
    // are printed in five- and six-character fields.
    EXPECT_EQ(core.printLut(1, 256, 255), 0);
    const std::string lut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lut.substr(0, 24), "    0     0\n    1     1\n");
    // printLut passes getLut's code through and reports it; here 10 samples are below the 256
    // minimum.
    EXPECT_EQ(core.printLut(1, 10, 255), 3);
    EXPECT_TRUE(log.contains("getLut returned error 3"));
}

// Three entries, 3000 K, 5000 K and 8000 K.
const CalibrationEntry kEntries[3] = {
    {3000, 1.25f, 2.5f, 1.0f, {1.5, -0.25, -0.25, -0.5, 1.75, -0.25, 0, -0.75, 1.75}},
    {5000, 1.75f, 1.75f, 1.125f, {1.75, -0.5, -0.25, -0.25, 1.5, -0.25, 0.25, -0.5, 1.25}},
    {8000, 2.5f, 1.25f, 1.25f, {2, -0.75, -0.25, 0, 1.25, -0.25, 0.5, -0.25, 0.75}},
};
// An entry count plus a pointer to entries sorted by rising temperature.
const CalibrationData kCalibration{3, kEntries};

TEST(CameraImageCoreTest, ConfigurationSelection) {
    ReportLog log;
    TestCore core;
    // Index 2 is refused by setCalibrationData and selectConfiguration, and index -1 by
    // setWhiteBalanceTable.
    EXPECT_EQ(core.setCalibrationData(2, &kCalibration), 1);
    EXPECT_TRUE(log.contains("illegal configuration index: 2"));
    EXPECT_EQ(core.setWhiteBalanceTable(-1, nullptr), 1);
    EXPECT_EQ(core.selectConfiguration(2), 1);
    EXPECT_TRUE(log.contains("illegal configuration index 2"));
    // Selecting a configuration without calibration data fails with 6 and does not count as a
    // configuration change.
    EXPECT_EQ(core.selectConfiguration(1), 6);
    EXPECT_TRUE(log.contains("calibration data for configuration index 1 is missing"));
    EXPECT_EQ(core.setCalibrationData(1, &kCalibration), 0);
    EXPECT_EQ(core.selectConfiguration(1), 0);
    // Reselecting the active configuration returns 0 but sends no second configurationChanged.
    EXPECT_EQ(core.selectConfiguration(1), 0);
    EXPECT_EQ(core.configurationChanges, 1);
}

TEST(CameraImageCoreTest, WhiteBalanceWithoutConfigurationOrData) {
    TestCore core;
    double r, b, m[9];
    try {
        // With no configuration selected, the conversion throws a CicSignal rather than returning
        // a code.
        core.gainsFromTemperature(4000, 0, r, b);
        ADD_FAILURE();
    } catch (const CicSignal& s) {
        EXPECT_EQ(s.code, 6);
        EXPECT_STREQ(s.message, "No valid optical configuration");
    }
    // A calibration block with zero entries is installed and selected; the matrix request then
    // throws code 6.
    const CalibrationData empty{0, kEntries};
    core.setCalibrationData(0, &empty);
    core.selectConfiguration(0);
    try {
        core.matrixAtTemperature(4000, m);
        ADD_FAILURE();
    } catch (const CicSignal& s) {
        EXPECT_EQ(s.code, 6);
        EXPECT_STREQ(s.message, "Calibration data missing");
    }
}

TEST(CameraImageCoreTest, WhiteBalanceArithmetic) {
    TestCore core;
    core.setCalibrationData(0, &kCalibration);
    ASSERT_EQ(core.selectConfiguration(0), 0);
    // At an entry's own temperature the gains are exactly that entry's, and the inverse recovers
    // the temperature with zero tint.
    for (const CalibrationEntry& e : kEntries) {
        double r = 0, b = 0;
        core.gainsFromTemperature(e.colourTemperature, 0, r, b);
        EXPECT_EQ(r, e.gainRed) << e.colourTemperature;
        EXPECT_EQ(b, e.gainBlue) << e.colourTemperature;
        double t = 0, tint = 99;
        core.temperatureFromGains(e.gainRed, e.gainBlue, t, tint);
        EXPECT_NEAR(t, e.colourTemperature, 1e-6) << e.colourTemperature;
        EXPECT_NEAR(tint, 0.0, 1e-9) << e.colourTemperature;
    }
    double r = 0, b = 0;
    // Outside the table the end entries are used: 2000 K gets the 3000 K red gain, and 9000 K gets
    // the 8000 K blue gain.
    core.gainsFromTemperature(2000, 0, r, b);
    EXPECT_EQ(r, 1.25);
    core.gainsFromTemperature(9000, 0, r, b);
    EXPECT_EQ(b, 1.25);

    // Halfway in reciprocal temperature: the mean of the two matrices.
    const double half = 1 / ((1.0 / 5000 + 1.0 / 8000) / 2);
    double m[9];
    core.matrixAtTemperature(half, m);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], (kEntries[1].matrix[i] + kEntries[2].matrix[i]) / 2, 1e-12);

    // A tint moves the white along the entry's isotherm, and back.
    double rt = 0, bt = 0;
    core.gainsFromTemperature(5000, 3, rt, bt);
    double t = 0, tint = 0;
    core.temperatureFromGains(rt, bt, t, tint);
    EXPECT_NEAR(tint, 3, 1e-9);
    EXPECT_NEAR(t, 5000, 1e-6);
    // Between entries the white leaves the chord of the entries: the same side, roughly.
    core.gainsFromTemperature(6000, -3, rt, bt);
    core.temperatureFromGains(rt, bt, t, tint);
    // The tolerances are loose: tint -3 only has to come back below -1, and the temperature within
    // 200 K.
    EXPECT_LT(tint, -1);
    EXPECT_NEAR(t, 6000, 200);
}

TEST(CameraImageCoreTest, WhiteBalanceTableWinsForGainsOnly) {
    TestCore core;
    const WhiteBalanceEntry wb[2] = {{3000, 1.5f, 2.0f, -1.5f}, {8000, 2.0f, 1.5f, -1.0f}};
    const WhiteBalanceTable table{2, wb};
    core.setCalibrationData(0, &kCalibration);
    core.setWhiteBalanceTable(0, &table);
    ASSERT_EQ(core.selectConfiguration(0), 0);
    double r = 0, b = 0, m[9];
    // At 3000 K the table's 1.5 and 2.0 replace the calibration's 1.25 and 2.5, while m[0] is
    // still the calibration's 1.5.
    core.gainsFromTemperature(3000, 0, r, b);
    EXPECT_EQ(r, 1.5);
    EXPECT_EQ(b, 2.0);
    core.matrixAtTemperature(3000, m);
    EXPECT_EQ(m[0], 1.5);
}

}  // namespace
}  // namespace CameraImageCore
