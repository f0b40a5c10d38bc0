/*
 * Exercises the display LUT side of Kelm2CameraImageCore: look modes, per-holder display colour
 * spaces, viewing gamma and saturation limits, and parsing of display calibration blocks.
 * DisplayCore builds on NoCamImageCore and exposes its four holders as nodes 20 to 23. It records
 * every displayLutChanged callback, so each test can check which holder changed and with what
 * identity flag. signalCode turns a thrown CicSignal into its code so that limits can be checked
 * from a table. calibrationBlock builds a byte image ending in a zlib CRC-32, and
 * DisplayCalibrationBlock feeds it to setDisplayCalibrationData both intact and corrupted.
 */
#include "colorscience/kelm2_camera_image_core.h"

#include "colorscience/no_cam_image_core.h"
#include "colorscience/tests/report_log.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <utility>
#include <vector>

namespace CameraImageCore {
namespace {

// A core that serves its four display LUT holders as nodes 20 to 23.
class DisplayCore : public NoCamImageCore {
public:
    DisplayCore() : NoCamImageCore(1, 3) {}
    using Kelm2CameraImageCore::holder;
    // One entry per displayLutChanged call, in call order, holding the node id and the identity
    // flag passed with it.
    std::vector<std::pair<int32_t, bool>> changes;

protected:
    // Node 22 maps to holder(2). Any id outside 20 to 23 gets nullptr, which setLookMode reports
    // as an unknown node with code 4.
    DisplayLutHolder* getDisplayLutHolder(int32_t nodeId) override {
        return nodeId >= 20 && nodeId < 24 ? &holder(nodeId - 20) : nullptr;
    }
    void displayLutChanged(int32_t nodeId, bool identity) override { changes.emplace_back(nodeId, identity); }
};

// Returns 0 when f returns normally and the code of any CicSignal it throws; other exceptions pass
// through.
template <class F>
int32_t signalCode(F f) {
    try {
        f();
        return 0;
    } catch (const CicSignal& s) {
        return s.code;
    }
}

// holder(1) serves node 21 and starts in look mode 1. Mode 2 outputs the log view with identity
// true, and mode 3 outputs colour space 0 with identity false.
TEST(Kelm2CameraImageCoreTest, LookModes) {
    ReportLog log;
    DisplayCore core;
    DisplayLutHolder& h = core.holder(1);
    EXPECT_EQ(Kelm2CameraImageCore::getLookMode(h), 1);

    EXPECT_EQ(core.setLookMode(21, 1), 0);  // the current mode calls nothing
    EXPECT_TRUE(core.changes.empty());

    EXPECT_EQ(core.setLookMode(21, 2), 0);
    EXPECT_EQ(Kelm2CameraImageCore::getLookMode(h), 2);
    EXPECT_EQ(h.lut->outputColorSpace(), &core.getLogView());
    // Exactly one callback for the switch from mode 1 to mode 2.
    ASSERT_EQ(core.changes.size(), 1u);
    EXPECT_EQ(core.changes.back(), std::make_pair(21, true));

    EXPECT_EQ(core.setLookMode(21, 3), 0);
    EXPECT_EQ(Kelm2CameraImageCore::getLookMode(h), 3);
    EXPECT_EQ(h.lut->outputColorSpace(), core.getColorSpace(0));
    EXPECT_EQ(core.changes.back(), std::make_pair(21, false));

    EXPECT_EQ(core.setLookMode(21, 1), 0);
    EXPECT_EQ(core.changes.back(), std::make_pair(21, true));
    // Three callbacks so far, for modes 2, 3 and 1 in turn.
    EXPECT_EQ(core.changes.size(), 3u);

    // Mode 4 fails with code 3, and the unchanged count of 3 shows that a rejected mode fires no
    // callback.
    EXPECT_EQ(core.setLookMode(21, 4), 3);
    EXPECT_TRUE(log.contains("Unknown look mode!"));
    EXPECT_EQ(core.changes.size(), 3u);
    // 0x1f is 31, outside the 20 to 23 range, and the log names it in hex.
    EXPECT_EQ(core.setLookMode(0x1f, 1), 4);
    EXPECT_TRUE(log.contains("Unknown node 1f"));

    // The calibrated display has no display colour space: back in look mode the calibration
    // applies again.
    DisplayLutHolder& calibrated = core.holder(0);
    EXPECT_EQ(calibrated.displayColorSpace, nullptr);
    EXPECT_EQ(core.setLookMode(20, 2), 0);
    EXPECT_NE(calibrated.lut->outputColorSpace(), nullptr);
    EXPECT_EQ(core.setLookMode(20, 1), 0);
    EXPECT_EQ(calibrated.lut->outputColorSpace(), nullptr);
    // On the calibrated holder, leaving look mode reports identity false.
    EXPECT_EQ(core.changes.back(), std::make_pair(20, false));

    // The no-camera core has no holders.
    NoCamImageCore plain(1, 3);
    // The base core does not override getDisplayLutHolder, so node 21 is unknown there too.
    EXPECT_EQ(plain.setLookMode(21, 1), 4);
    EXPECT_EQ(plain.getDisplayLutHolderOf(21), nullptr);
}

// setHolderDisplayColorSpace returns true only where the test sees the output change. Colour space
// 0 on a fresh holder gives false, and in look mode 2 the call gives false and keeps the log view.
// The space passed in mode 2 still takes effect once mode 1 returns.
TEST(Kelm2CameraImageCoreTest, HolderDisplayColorSpace) {
    ReportLog log;
    DisplayCore core;
    DisplayLutHolder& h = core.holder(2);
    auto* p3 = core.getColorSpace(3);
    EXPECT_FALSE(core.setHolderDisplayColorSpace(h, core.getColorSpace(0)));
    EXPECT_TRUE(core.setHolderDisplayColorSpace(h, p3));
    EXPECT_EQ(h.lut->outputColorSpace(), p3);
    ASSERT_EQ(core.setLookMode(22, 2), 0);
    EXPECT_FALSE(core.setHolderDisplayColorSpace(h, core.getColorSpace(1)));
    EXPECT_EQ(h.lut->outputColorSpace(), &core.getLogView());
    ASSERT_EQ(core.setLookMode(22, 1), 0);
    EXPECT_EQ(h.lut->outputColorSpace(), core.getColorSpace(1));

    ColorConversionLut replacement(core.getColorSpace(0), core.getColorSpace(0));
    // After resetHolder with a LUT passed in, the holder points at that LUT, is marked borrowed
    // and has no display colour space.
    Kelm2CameraImageCore::resetHolder(h, &replacement);
    EXPECT_EQ(h.lut, &replacement);
    EXPECT_TRUE(h.borrowed);
    EXPECT_EQ(h.displayColorSpace, nullptr);
}

TEST(Kelm2CameraImageCoreTest, ViewingGammaAndSaturationLimits) {
    ReportLog log;
    DisplayCore core;
    DisplayLutHolder& h = core.holder(1);
    struct Row {
        double value;
        int32_t gammaCode;
        int32_t saturationCode;
    } rows[] = {{0.49, 3, 0}, {0.5, 0, 0}, {2.0, 0, 0}, {2.01, 3, 3}, {0.0, 3, 3}, {2.5, 3, 3}};
    for (const Row& r : rows) {
        EXPECT_EQ(signalCode([&] { core.setViewingGamma(h, r.value); }), r.gammaCode) << r.value;
        EXPECT_EQ(signalCode([&] { core.setViewingSaturation(h, r.value); }), r.saturationCode) << r.value;
    }
    try {
        core.setViewingSaturation(h, 0);
        ADD_FAILURE();
    } catch (const CicSignal& s) {
        EXPECT_STREQ(s.message, "Illegal viewing saturation");
    }
    // 1.5 turns viewing gamma on, while 1 leaves it off.
    core.setViewingGamma(h, 1.5);
    EXPECT_TRUE(h.lut->viewingGammaOn());
    core.setViewingGamma(h, 1);
    EXPECT_FALSE(h.lut->viewingGammaOn());
    core.setViewingSaturation(h, 1.5);
    EXPECT_EQ(h.lut->viewingSaturation(), 1.5);
}

// A display calibration block written from the documented offsets: size, version, second
// value, level count, four levels of (luminance, nine f32, 21 points × RGB × (u16, u8)), and
// the CRC-32 of everything before it.
std::vector<uint8_t> calibrationBlock(uint16_t version, uint8_t levels) {
    // 927 bytes is a 7-byte header, four 229-byte levels and a 4-byte CRC. Each level is 4 bytes
    // of luminance, 36 bytes for nine floats and 21 × 9 bytes of points.
    std::vector<uint8_t> b(927, 0);
    auto le16 = [&](std::size_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto le32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    le16(0, 927);
    le16(2, version);
    le16(4, 7);
    b[6] = levels;
    for (std::size_t level = 0; level < 4; ++level) {
        // Level 2 starts at 7 + 458 = 465.
        const std::size_t at = 7 + 229 * level;
        // Luminance is 100 × (level + 1), so level 2 holds 300.
        le32(at, static_cast<uint32_t>(100 * (level + 1)));
        for (std::size_t i = 0; i < 9; ++i) {
            // Matrix indices 0, 4 and 8 hold 1 + 0.25 × level, so level 2 has matrix[4] = 1.5; all
            // other entries hold 0.125.
            const float f = i % 4 == 0 ? 1.0f + 0.25f * static_cast<float>(level) : 0.125f;
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            le32(at + 4 + 4 * i, bits);
        }
        for (std::size_t p = 0; p < 21; ++p)
            for (std::size_t c = 0; c < 3; ++c) {
                // Point p of channel c has code 200p + c and flag p + 10c. Level 3 point 20
                // therefore has code 4002 in channel 2 and flag 30 in channel 1.
                const std::size_t e = at + 40 + 9 * p + 3 * c;
                le16(e, static_cast<uint16_t>(200 * p + c));
                b[e + 2] = static_cast<uint8_t>(p + 10 * c);
            }
    }
    // The CRC covers bytes 0 to 922 and is stored little-endian at 923.
    le32(923, static_cast<uint32_t>(crc32(0, b.data(), 923)));
    return b;
}

TEST(Kelm2CameraImageCoreTest, DisplayCalibrationBlock) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    std::vector<uint8_t> block = calibrationBlock(3, 4);
    ASSERT_EQ(core.setDisplayCalibrationData(block.data(), block.size(), 927, 0), 0);
    const DisplayCalibrationV3& record = core.getDisplayCalibrationRecord();
    EXPECT_EQ(record.version, 3);
    EXPECT_EQ(record.secondValue, 7);
    EXPECT_EQ(record.levels[2].luminance, 300u);
    EXPECT_EQ(record.levels[2].matrix[4], 1.5);
    EXPECT_EQ(record.levels[2].matrix[1], 0.125);
    EXPECT_EQ(record.levels[3].channels[2].codes[20], 4002);
    EXPECT_EQ(record.levels[3].channels[1].flags[20], 30);
    EXPECT_EQ(core.setDisplayCalibrationData(block.data(), block.size(), 0, 0), 0);

    // Flipping a bit in the size field, the level count, the level data, the last data byte or the
    // CRC itself always gives code 10. So the CRC check fails first, even where size or level
    // count would also be wrong.
    for (std::size_t at : {std::size_t{0}, std::size_t{6}, std::size_t{500}, std::size_t{922}, std::size_t{925}}) {
        std::vector<uint8_t> flipped = block;
        flipped[at] ^= 0x40;
        EXPECT_EQ(core.setDisplayCalibrationData(flipped.data(), flipped.size(), 927, 0), 10) << at;
    }
    EXPECT_TRUE(log.contains("The CRC value does not match!"));

    // These blocks have valid CRCs. Three levels gives 3, version 11 gives 9, and versions 3 and
    // 10 are both accepted.
    std::vector<uint8_t> three = calibrationBlock(3, 3);
    EXPECT_EQ(core.setDisplayCalibrationData(three.data(), three.size(), 927, 0), 3);
    EXPECT_TRUE(log.contains("Illegal number of luminance levels"));
    std::vector<uint8_t> v11 = calibrationBlock(11, 4);
    EXPECT_EQ(core.setDisplayCalibrationData(v11.data(), v11.size(), 927, 0), 9);
    EXPECT_TRUE(log.contains("Unknown display calibration version!"));
    std::vector<uint8_t> v10 = calibrationBlock(10, 4);
    EXPECT_EQ(core.setDisplayCalibrationData(v10.data(), v10.size(), 927, 0), 0);

    log.clear();
    // A buffer length of 926, a null buffer and an expected size of 928 each give code 3.
    EXPECT_EQ(core.setDisplayCalibrationData(block.data(), 926, 927, 0), 3);
    EXPECT_TRUE(log.contains("Illegal size of buffer!"));
    EXPECT_EQ(core.setDisplayCalibrationData(nullptr, 927, 927, 0), 3);
    EXPECT_EQ(core.setDisplayCalibrationData(block.data(), block.size(), 928, 0), 3);
}

}  // namespace
}  // namespace CameraImageCore
