/*
 * Exercises NoCamImageCore as built for pipeline types 3 (look only), 0 (with camera nodes) and 1
 * (refused at construction). The tests check node tables, parameter counts, return codes, per-node
 * change counts, sampling size limits, how the 3D tables of nodes 10, 12, 13 and 14 relate, target
 * colour space switching, white balance from calibration data, the scaler node and the exposure
 * index. Each test first creates a ReportLog so that messages the core logs can be checked with
 * contains. Every test builds its own cores, so no state carries over between tests.
 */
#include "colorscience/no_cam_image_core.h"

#include "colorscience/tests/report_log.h"
#include "colorscience/tests/core_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace CameraImageCore {
namespace {

// kMeshValues is one RGB triple per lattice point: 3 * 33^3 = 107811 values.
constexpr int kMesh = 33;
constexpr std::size_t kMeshValues = 3 * kMesh * kMesh * kMesh;

// Flattens a node list to its ids so a whole table, in order, can be compared in one EXPECT_EQ.
std::vector<int32_t> ids(const std::vector<Node>& nodes) {
    std::vector<int32_t> out;
    for (const Node& n : nodes) out.push_back(n.id);
    return out;
}

// A nonzero return code fails the test with the node id printed, but the buffer is still returned,
// holding zeros wherever the core did not write.
std::vector<double> sample3d(NoCamImageCore& core, int32_t node) {
    std::vector<double> out(kMeshValues);
    EXPECT_EQ(core.get3dLut(node, kMesh, out.data(), false), 0) << node;
    return out;
}

// Loops over a's length, so b must be at least as long; every caller passes tables of equal size.
// Empty input gives 0.
double maxDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// Snapshot of each node's changeCount in getNodes order; comparing two snapshots shows which nodes
// a setParameter call touched.
std::vector<uint32_t> changeCounts(const NoCamImageCore& core) {
    std::vector<uint32_t> out;
    for (const Node& n : core.getNodes()) out.push_back(static_cast<uint32_t>(n.changeCount));
    return out;
}

// The camera pipeline puts nodes 2, 3 and 5 ahead of the 6..11 tail it shares with the look
// pipeline, and has 41 parameters against 36.
TEST(NoCamImageCoreTest, TablesByPipelineType) {
    ReportLog log;
    NoCamImageCore look(1, 3);
    EXPECT_TRUE(look.isValid());
    EXPECT_EQ(look.getParameterCount(), 36);
    EXPECT_EQ(ids(look.getNodes()), (std::vector<int32_t>{6, 8, 9, 10, 11}));
    // The output list differs from the node list: it holds 12, 13, 14 and 15, with 10 as the only
    // shared entry.
    EXPECT_EQ(ids(look.getOutputNodes()), (std::vector<int32_t>{12, 13, 10, 14, 15}));
    // Only 29 of the 36 parameters count as stored when passed false.
    EXPECT_EQ(look.countStoredParameters(false), 29);
    double v = 0;
    // Id 2001 gives code 4 on the look core, while the camera core accepts it in the white balance
    // tests.
    EXPECT_EQ(look.getParameter(2001, v), 4);

    NoCamImageCore camera(1, 0);
    EXPECT_TRUE(camera.isValid());
    EXPECT_EQ(camera.getParameterCount(), 41);
    EXPECT_EQ(ids(camera.getNodes()), (std::vector<int32_t>{2, 3, 5, 6, 8, 9, 10, 11}));
    EXPECT_EQ(camera.getNodes()[3].inputId, 5);  // the scaler follows the log curve
    // In the look pipeline, node 6 comes first and has input 0.
    EXPECT_EQ(look.getNodes()[0].inputId, 0);
}

TEST(NoCamImageCoreTest, ProcessCameraPipelineGivesAnInvalidCore) {
    ReportLog log;
    NoCamImageCore core(1, 1);
    // The failure is logged, but the log never names processCamera.
    EXPECT_TRUE(log.contains("initialization of NoCamImageCore failed"));
    EXPECT_FALSE(log.contains("processCamera"));
    EXPECT_FALSE(core.isValid());
    EXPECT_EQ(core.getParameterCount(), 0);
    EXPECT_EQ(core.getNodeCount(), 0);
    double v = 0, m[9];
    std::vector<double> d(kMeshValues);
    std::vector<uint16_t> u(kMeshValues);
    // Each call on the invalid core returns 4, whatever id, node or size is passed.
    EXPECT_EQ(core.setParameter(3011, 1.5), 4);
    EXPECT_EQ(core.getParameter(3011, v), 4);
    EXPECT_EQ(core.resetParameter(3011), 4);
    EXPECT_EQ(core.setParameterClamped(3011, 1), 4);
    EXPECT_EQ(core.get3dLut(10, kMesh, d.data(), false), 4);
    EXPECT_EQ(core.get3dLutInt(14, kMesh, u.data(), false, 65535), 4);
    EXPECT_EQ(core.get3dLutNode(10, kMesh, d.data(), false), 4);
    EXPECT_EQ(core.getRgbLut(8, 256, d.data(), false), 4);
    EXPECT_EQ(core.getMatrix(9, m), 4);
    EXPECT_EQ(core.setLut3d(10, 2, u.data(), false, 65535), 4);
}

TEST(NoCamImageCoreTest, ReadOnlyOutputGainAndChangeCounts) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    // setParameter prints the id and value to stdout before refusing, so stdout is captured to
    // compare the exact text.
    testing::internal::CaptureStdout();
    EXPECT_EQ(core.setParameter(6001, 2), 4);  // stored, then the dispatch knows no such video id
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ID 6001 value 2\n");
    EXPECT_TRUE(log.contains("parameter is read only"));

    NoCamImageCore fresh(1, 3);
    const std::vector<uint32_t> before = changeCounts(fresh);
    // Each write below is checked against the previous snapshot, so exactly one node's count must
    // rise per write.
    EXPECT_EQ(fresh.setParameter(3040, 0.8), 0);
    std::vector<uint32_t> expected = before;
    expected[2] += 1;  // node 9 only
    EXPECT_EQ(changeCounts(fresh), expected);
    EXPECT_EQ(fresh.setParameter(3012, 1.2), 0);
    expected[1] += 1;  // node 8
    EXPECT_EQ(changeCounts(fresh), expected);
    // Index 0 of the look table is node 6.
    EXPECT_EQ(fresh.setParameter(7004, 1920), 0);
    expected[0] += 1;  // the scaler
    EXPECT_EQ(changeCounts(fresh), expected);
    EXPECT_EQ(fresh.setParameter(5040, 1.3), 0);
    // Node 10 is checked by id here rather than through the whole snapshot.
    EXPECT_EQ(fresh.getNodeChangeCount(10), expected[3] + 1);

    std::vector<double> out(kMeshValues);
    // get3dLutNode refuses output node 14 with code 4 and a log line, although get3dLut accepts 14
    // in other tests.
    EXPECT_EQ(fresh.get3dLutNode(14, kMesh, out.data(), false), 4);
    EXPECT_TRUE(log.contains("Unknown node e"));
    EXPECT_EQ(fresh.get3dLutNode(10, kMesh, out.data(), false), 0);
}

TEST(NoCamImageCoreTest, SamplingLimits) {
    ReportLog log;
    NoCamImageCore camera(1, 0);
    NoCamImageCore look(1, 3);
    // Sized for 66^3 triples so that every request in the loops, up to 65537 one-dimensional
    // entries, fits the buffers.
    std::vector<double> d(3 * 66 * 66 * 66);
    std::vector<uint16_t> u(3 * 66 * 66 * 66);
    struct Row {
        int32_t size;
        int32_t code;
    };
    // One-dimensional tables accept sizes 256 through 65536; one step outside either end gives
    // code 3.
    for (const Row& r : {Row{255, 3}, Row{256, 0}, Row{65536, 0}, Row{65537, 3}}) {
        EXPECT_EQ(camera.getLut(5, r.size, d.data()), r.code) << r.size;
        EXPECT_EQ(camera.getLutInt(5, r.size, u.data(), 4095), r.code) << r.size;
        EXPECT_EQ(look.getRgbLut(8, r.size, d.data(), true), r.code) << r.size;
        EXPECT_EQ(look.getRgbLutInt(8, r.size, u.data(), false, 65535), r.code) << r.size;
    }
    // The 3D mesh accepts 3 through 65 points per axis; 2 and 66 give code 3.
    for (const Row& r : {Row{2, 3}, Row{3, 0}, Row{65, 0}, Row{66, 3}}) {
        EXPECT_EQ(look.get3dLut(10, r.size, d.data(), true), r.code) << r.size;
        EXPECT_EQ(look.get3dLutInt(14, r.size, u.data(), false, 65535), r.code) << r.size;
    }
    // A maximum integer value of 65536 gives code 5, while 65535 and 4095 are accepted above.
    EXPECT_EQ(look.get3dLutInt(10, 33, u.data(), false, 65536), 5);
    EXPECT_EQ(camera.getLutInt(5, 256, u.data(), 65536), 5);
    // The look core has no node 5, so the request gives code 4.
    EXPECT_EQ(look.getLut(5, 256, d.data()), 4);  // no log node without a camera
}

TEST(NoCamImageCoreTest, LookNodesAtThirtyThreePoints) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    // Several parameters are set away from their defaults so that every stage rebuilt below
    // actually changes the colours.
    ASSERT_EQ(core.setParameter(3011, 1.2), 0);
    ASSERT_EQ(core.setParameter(3002, -0.05), 0);
    ASSERT_EQ(core.setParameter(3023, 0.8), 0);
    ASSERT_EQ(core.setParameter(3040, 0.7), 0);
    ASSERT_EQ(core.setParameter(4001, 0.3), 0);
    ASSERT_EQ(core.setParameter(5067, 1.1), 0);
    const std::vector<double> node10 = sample3d(core, 10);
    const std::vector<double> node14 = sample3d(core, 14);

    // Node 14 is node 10's function after the CDL and the saturation stage.
    Kelm2ColorLuts& luts = core.getColorLuts();
    MatrixLut saturation(luts.saturationMatrix());
    LutFunc3D* look = core.get3dLutNodeFunction(10);
    std::vector<double> coordinates;
    double x = 0;
    // Points step by 1/32 from 0; they are summed by repeated addition, so later points may differ
    // from i/32 by rounding.
    for (int i = 0; i < kMesh; ++i, x += 1.0 / (kMesh - 1)) coordinates.push_back(x);
    double worst = 0;
    for (int r = 0; r < kMesh; ++r)
        for (int g = 0; g < kMesh; ++g)
            for (int b = 0; b < kMesh; ++b) {
                // Each channel goes through its own CDL curve, then the saturation matrix, then
                // node 10's function, all in place in v.
                double v[3] = {luts.cdl(0).eval(coordinates[r]), luts.cdl(1).eval(coordinates[g]),
                               luts.cdl(2).eval(coordinates[b])};
                saturation.eval(v[0], v[1], v[2], v[0], v[1], v[2]);
                look->eval(v[0], v[1], v[2], v[0], v[1], v[2]);
                // r varies slowest and b fastest; for example r=1, g=0, b=0 gives n = 1089.
                const std::size_t n = (static_cast<std::size_t>(r) * kMesh + g) * kMesh + b;
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(v[c] - node14[3 * n + c]));
            }
    // The rebuilt chain must match node 14 to 1e-12, while the next check shows that node 14
    // really differs from node 10.
    EXPECT_LT(worst, 1e-12);
    EXPECT_GT(maxDifference(node10, node14), 0.01);

    // For target 0 no conversion is needed.
    EXPECT_EQ(maxDifference(sample3d(core, 12), node10), 0.0);
    EXPECT_EQ(maxDifference(sample3d(core, 13), node14), 0.0);
}

TEST(NoCamImageCoreTest, NeutralAxisRisesInsideTheUnitRange) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    // The same CDL on every channel keeps the neutral axis neutral.
    for (int32_t id : {3011, 3012, 3013}) ASSERT_EQ(core.setParameter(id, 1.1), 0);
    for (int32_t id : {3001, 3002, 3003}) ASSERT_EQ(core.setParameter(id, 0.02), 0);
    ASSERT_EQ(core.setParameter(3040, 0.8), 0);
    ASSERT_EQ(core.setParameter(4001, 0.3), 0);
    // Both tables must stay within [0, 1], rise monotonically along the grey diagonal, and span
    // more than 0.5 from black to white.
    const std::vector<double> node10 = sample3d(core, 10);
    const std::vector<double> node14 = sample3d(core, 14);
    for (const std::vector<double>* table : {&node10, &node14}) {
        for (double v : *table) {
            ASSERT_GE(v, 0.0);
            ASSERT_LE(v, 1.0);
        }
        for (int c = 0; c < 3; ++c) {
            double previous = -1;
            for (int i = 0; i < kMesh; ++i) {
                // On the diagonal r = g = b = i, so n = i * (33*33 + 33 + 1) = 1123 * i.
                const std::size_t n = (static_cast<std::size_t>(i) * kMesh + i) * kMesh + i;
                const double v = (*table)[3 * n + c];
                EXPECT_GE(v, previous) << "channel " << c << " point " << i;
                previous = v;
            }
            // Triple 35936 (kMeshValues / 3 - 1) is the white corner and triple 0 is black.
            EXPECT_GT((*table)[3 * (kMeshValues / 3 - 1) + c], (*table)[c] + 0.5);
        }
    }

}

TEST(NoCamImageCoreTest, IdentityCdlLeavesTheLook) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    // With default parameters, the CDL and saturation stages leave node 14 equal to node 10 within
    // 1e-12.
    EXPECT_LT(maxDifference(sample3d(core, 14), sample3d(core, 10)), 1e-12);
}

TEST(NoCamImageCoreTest, HdrTargetsGiveTheLegacyLook) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    ASSERT_EQ(core.setParameter(3011, 1.2), 0);
    for (int index : {5, 6}) {
        // Colour spaces 5 and 6 are not SDR; for them, nodes 12 and 13 equal the legacy look
        // exactly, while node 10 does not.
        ASSERT_EQ(core.setTargetColorSpace(core.getColorSpace(index)), 0);
        EXPECT_FALSE(core.isTargetColorSpaceSdr());
        std::vector<double> legacy(kMeshValues);
        // The legacy look is sampled at the same mesh and flag as sample3d, so an exact comparison
        // is meaningful.
        core.getColorLuts().legacyLook().sample(kMesh, legacy.data(), false);
        EXPECT_EQ(maxDifference(sample3d(core, 12), legacy), 0.0) << index;
        EXPECT_EQ(maxDifference(sample3d(core, 13), legacy), 0.0) << index;
        EXPECT_GT(maxDifference(sample3d(core, 10), legacy), 0.01) << index;
    }
}

TEST(NoCamImageCoreTest, TargetColorSpaceSwitching) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    // The default target is space 0, which is SDR.
    EXPECT_EQ(core.getTargetColorSpace(), core.getColorSpace(0));
    EXPECT_TRUE(core.isTargetColorSpaceSdr());
    const std::vector<double> rec709 = sample3d(core, 10);
    const uint32_t count = core.getNodeChangeCount(10);
    ASSERT_EQ(core.setTargetColorSpace(core.getColorSpace(3)), 0);
    EXPECT_EQ(core.getTargetColorSpace(), core.getColorSpace(3));
    // Switching target space bumps node 10's change count and changes its table.
    EXPECT_GT(core.getNodeChangeCount(10), count);
    EXPECT_GT(maxDifference(sample3d(core, 10), rec709), 0.001);
    EXPECT_GT(maxDifference(sample3d(core, 12), sample3d(core, 10)), 0.001);
    // The same space again changes nothing.
    const uint32_t after = core.getNodeChangeCount(10);
    ASSERT_EQ(core.setTargetColorSpace(core.getColorSpace(3)), 0);
    EXPECT_EQ(core.getNodeChangeCount(10), after);
    // Space index 8 is refused with code 3.
    EXPECT_EQ(core.setTargetColorSpace(core.getColorSpace(8)), 3);
    ASSERT_EQ(core.setTargetColorSpace(core.getColorSpace(0)), 0);
    // Switching back to space 0 restores the first table bit for bit.
    EXPECT_EQ(maxDifference(sample3d(core, 10), rec709), 0.0);
}

// Three entries, 3000 K, 5000 K and 8000 K.
const CalibrationEntry kNoCamEntries[3] = {
    {3000, 1.25f, 2.5f, 1.0f, {1.5, -0.25, -0.25, -0.5, 1.75, -0.25, 0, -0.75, 1.75}},
    {5000, 1.75f, 1.75f, 1.125f, {1.75, -0.5, -0.25, -0.25, 1.5, -0.25, 0.25, -0.5, 1.25}},
    {8000, 2.5f, 1.25f, 1.25f, {2, -0.75, -0.25, 0, 1.25, -0.25, 0.5, -0.25, 0.75}},
};
// Three entries sorted by rising temperature.
const CalibrationData kNoCamCalibration{3, kNoCamEntries};

TEST(NoCamImageCoreTest, WhiteBalanceFromCalibrationData) {
    ReportLog log;
    NoCamImageCore core(1, 0);
    ASSERT_EQ(core.setCalibrationData(0, &kNoCamCalibration), 0);
    ASSERT_EQ(core.selectConfiguration(0), 0);
    // After the configuration is selected, 2002 reads 3200.
    EXPECT_EQ(parameter(core, 2002), 3200);

    for (const CalibrationEntry& e : kNoCamEntries) {
        // 2003 is set to 0 before each temperature, so each entry is looked up from the same
        // starting value.
        ASSERT_EQ(core.setParameter(2003, 0), 0);
        ASSERT_EQ(core.setParameter(2001, e.colourTemperature), 0);
        // After a temperature write the state is 2, and the gains equal the entry's gains exactly.
        EXPECT_EQ(core.getWhiteBalanceState(), 2);
        EXPECT_EQ(parameter(core, 2004), e.gainRed) << e.colourTemperature;
        EXPECT_EQ(parameter(core, 2005), e.gainBlue) << e.colourTemperature;
        double gains[6] = {};
        ASSERT_EQ(core.getGains(2, gains), 0);
        // In getGains(2), index 1 holds 1.0 and index 2 the entry's blue gain.
        EXPECT_EQ(gains[1], 1.0);
        EXPECT_EQ(gains[2], e.gainBlue);
    }

    // Gains of an entry: read lazily, they give its temperature and tint 0.
    for (const CalibrationEntry& e : kNoCamEntries) {
        // Writing 1.0 first means the entry's red gain is always a new value, even when the
        // previous loop pass left it in place.
        ASSERT_EQ(core.setParameter(2004, 1.0), 0);
        ASSERT_EQ(core.setParameter(2004, e.gainRed), 0);
        ASSERT_EQ(core.setParameter(2005, e.gainBlue), 0);
        // After the gains are written the state is 1; reading 2001 derives the temperature and
        // moves the state to 3.
        EXPECT_EQ(core.getWhiteBalanceState(), 1);
        EXPECT_EQ(parameter(core, 2001), e.colourTemperature);
        EXPECT_EQ(core.getWhiteBalanceState(), 3);
        EXPECT_EQ(parameter(core, 2002), e.colourTemperature);
        EXPECT_EQ(parameter(core, 2003), 0.0);
        EXPECT_EQ(parameter(core, 2004), e.gainRed);
    }

    // Halfway in reciprocal temperature: the mean of the two matrices.
    const double half = 1 / ((1.0 / 5000 + 1.0 / 8000) / 2);
    ASSERT_EQ(core.setParameter(2001, half), 0);
    double m[9];
    ASSERT_EQ(core.getMatrix(3, m), 0);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], (kNoCamEntries[1].matrix[i] + kNoCamEntries[2].matrix[i]) / 2, 1e-12);

    // Gains that match no temperature in range: the end on the gains' side, 2002 zero.
    ASSERT_EQ(core.setParameter(2004, 20), 0);
    ASSERT_EQ(core.setParameter(2005, 0.5), 0);
    EXPECT_EQ(parameter(core, 2001), 2000);
    EXPECT_EQ(parameter(core, 2002), 0);
}

// At 3000 K, the gains come from the white balance table (1.5 and 2.0 rather than 1.25 and 2.5),
// but the matrix is still calibration entry 0.
TEST(NoCamImageCoreTest, WhiteBalanceTableWinsForGainsNotMatrices) {
    ReportLog log;
    NoCamImageCore core(1, 0);
    const WhiteBalanceEntry wb[2] = {{3000, 1.5f, 2.0f, 1.0f}, {8000, 2.0f, 1.5f, 1.25f}};
    const WhiteBalanceTable table{2, wb};
    ASSERT_EQ(core.setCalibrationData(0, &kNoCamCalibration), 0);
    ASSERT_EQ(core.setWhiteBalanceTable(0, &table), 0);
    ASSERT_EQ(core.selectConfiguration(0), 0);
    ASSERT_EQ(core.setParameter(2001, 3000), 0);
    EXPECT_EQ(parameter(core, 2004), 1.5);
    EXPECT_EQ(parameter(core, 2005), 2.0);
    double m[9];
    ASSERT_EQ(core.getMatrix(3, m), 0);
    EXPECT_EQ(std::vector<double>(m, m + 9), std::vector<double>(kNoCamEntries[0].matrix, kNoCamEntries[0].matrix + 9));
}

TEST(NoCamImageCoreTest, WhiteBalanceWithoutConfigurationReportsSix) {
    ReportLog log;
    NoCamImageCore core(1, 0);
    // Without calibration data or a selected configuration, the temperature write succeeds, but
    // reading gains or the matrix gives code 6.
    ASSERT_EQ(core.setParameter(2001, 4000), 0);
    double v = 0;
    EXPECT_EQ(core.getParameter(2004, v), 6);
    EXPECT_TRUE(log.contains("No valid optical configuration"));
    double m[9];
    EXPECT_EQ(core.getMatrix(3, m), 6);
}

TEST(NoCamImageCoreTest, ScalerNode) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    ASSERT_EQ(core.setParameter(7004, 4096), 0);
    ASSERT_EQ(core.setParameter(7005, 1920), 0);
    const ScalerFilter<int32_t>* fixed = nullptr;
    // Node 6 refuses precision 14 with code 3.
    EXPECT_EQ(core.getScalerFilterFixed(6, &fixed, 14, 0, 0, 64, 0), 3);
    EXPECT_TRUE(log.contains("Illegal precision value!"));
    int32_t taps = 0;
    // Node 5 is not a scaler node in the look pipeline, so tap count and filter requests give code
    // 4.
    EXPECT_EQ(core.getScalerTapCount(5, taps), 4);
    EXPECT_TRUE(log.contains("Unknown scaler node"));
    EXPECT_EQ(core.getScalerFilterFixed(5, &fixed, 12, 0, 0, 64, 0), 4);
    // Node 6 answers with a positive tap count and a sharpening range whose low end is at most its
    // high end.
    EXPECT_EQ(core.getScalerTapCount(6, taps), 0);
    EXPECT_GT(taps, 0);
    double lo = 0, hi = 0;
    EXPECT_EQ(core.getScalerSharpeningRange(6, lo, hi), 0);
    EXPECT_LE(lo, hi);
}

TEST(NoCamImageCoreTest, ExposureIndexRescalesTheOutput) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    double gain800 = 0, gain3200 = 0;
    // 6001 is readable through getParameter even though setParameter refuses it.
    ASSERT_EQ(core.getParameter(6001, gain800), 0);
    EXPECT_NE(gain800, 1.0);  // at 800 the log curve ends below 1
    // Writing 3200 to 1001 changes the value read from 6001.
    ASSERT_EQ(core.setParameter(1001, 3200), 0);
    ASSERT_EQ(core.getParameter(6001, gain3200), 0);
    EXPECT_NE(gain3200, gain800);
    double gains[6];
    ASSERT_EQ(core.getGains(11, gains), 0);
    // getGains(11) reports the same value at index 0.
    EXPECT_EQ(gains[0], gain3200);
}

}  // namespace
}  // namespace CameraImageCore
