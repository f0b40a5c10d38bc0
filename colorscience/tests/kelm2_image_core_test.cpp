/*
 * Exercises Kelm2ImageCore through NoCamImageCore: metadata atom dispatch, the user 3D LUT on node
 * 10, the 84-byte video parameter record, LUT design data, look reset, mesh utilities and the
 * Kelm2LookFile header. RecordingLutHandler and VersionHandler count calls and record the sizes,
 * flags, colour spaces and versions the core hands them. Kelm2TestCore exposes installHandler so
 * tests can place these handlers, or an empty slot, in the core. Tests check return codes and the
 * messages captured by ReportLog, and they read state back through getters or raw header bytes.
 */
#include "colorscience/kelm2_image_core.h"

#include "colorscience/no_cam_image_core.h"
#include "colorscience/tests/report_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace CameraImageCore {
namespace {

// A 3D LUT atom handler that records what the core asks of it.
class RecordingLutHandler : public Kelm2LutHandler {
public:
    using Kelm2LutHandler::Kelm2LutHandler;
    // The 0xAB marker lets a test tell that atom output came from this handler.
    void write(uint8_t* buffer) override {
        buffer[0] = 0xAB;
        ++writes;
    }
    // A failing read throws kCicIllegalValue; the core returns that as code 3 and resets the
    // handler. With names set, a read adopts that colour space, as an atom naming its target
    // would.
    void read(const uint8_t*, uint32_t size) override {
        lastSize = size;
        ++reads;
        if (fail) throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal size of metadata buffer!");
        if (names) space = names;
    }
    void reset() override { ++resets; }
    uint32_t headerSize() override { return 76; }
    uint32_t atomSize() override { return 1000; }
    // Holds the last flag the core passed before a size or get request.
    void setUseDefaultColorSpace(bool flag) override { useDefault = flag; }
    DisplayColorSpace* getColorSpace() const override { return space; }
    void setColorSpace(DisplayColorSpace* s) override {
        space = s;
        ++spaceCalls;
    }

    bool fail = false;
    DisplayColorSpace* names = nullptr;  // the colour space the next atom names
    DisplayColorSpace* space = nullptr;
    int reads = 0, writes = 0, resets = 0, spaceCalls = 0;
    // 99 is a sentinel, so reading 0 later shows that a zero size really reached the handler.
    uint32_t lastSize = 99;
    bool useDefault = false;
};

// Records the version the core sets: 1 at install and 2 after the target colour space changes.
class VersionHandler : public Kelm2MetaDataHandler {
public:
    using Kelm2MetaDataHandler::Kelm2MetaDataHandler;
    void write(uint8_t*) override {}
    void read(const uint8_t*, uint32_t) override {}
    void reset() override { ++resets; }
    uint32_t headerSize() override { return 76; }
    void setVersion(uint16_t v) override { version = v; }
    uint16_t version = 0;
    int resets = 0;
};

class Kelm2TestCore : public NoCamImageCore {
public:
    Kelm2TestCore() : NoCamImageCore(1, 3) {}
    using Kelm2ImageCore::installHandler;
};

// Starts at -1 and fails the test unless getParameter returns 0 for id.
double kelm2Parameter(Kelm2ImageCore& core, int32_t id) {
    double v = -1;
    EXPECT_EQ(core.getParameter(id, v), 0) << id;
    return v;
}

TEST(Kelm2ImageCoreTest, AtomKeysWithoutHandlers) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    const uint8_t atom[4] = {};
    struct Row {
        const char* key;
        const char* message;
    } rows[] = {
        {"com.kelm.camera.look.user_lut", "Unknown meta data atom key"},
        {"com.kelm.camera.look.name", "Unknown meta data atom key"},
        {"COM.KELM.CAMERA.LOOK.LUT3D", "Unknown meta data atom key"},
        {nullptr, "Unknown meta data atom key"},
    };
    for (const Row& r : rows) {
        log.clear();
        EXPECT_EQ(core.setMetaDataAtom(r.key, atom, sizeof atom), 13);
        EXPECT_TRUE(log.contains(r.message)) << (r.key ? r.key : "null");
        uint32_t size = 0;
        EXPECT_EQ(core.getMetaDataAtomSize(r.key, size), 13);
        EXPECT_EQ(core.resetMetaDataAtom(r.key), 13);
    }
    EXPECT_EQ(core.resetAllMetaDataAtoms(), 0);
}

// A known key whose slot holds a null handler also gets 13, but it logs "undefined" rather than
// "unknown".
TEST(Kelm2ImageCoreTest, EmptySlotIsAnUndefinedKey) {
    ReportLog log;
    Kelm2TestCore core;
    core.installHandler(Kelm2ImageCore::kKelmrawVideoLutHandler, nullptr);
    const uint8_t atom[4] = {};
    EXPECT_EQ(core.setMetaDataAtom("com.kelm.kelmraw.lut3d", atom, sizeof atom), 13);
    EXPECT_TRUE(log.contains("Undefined meta data atom key for this image core"));
}

TEST(Kelm2ImageCoreTest, AtomDispatchToAnInstalledLutHandler) {
    ReportLog log;
    Kelm2TestCore core;
    auto owned = std::make_unique<RecordingLutHandler>(&core);
    RecordingLutHandler& lut = *owned;
    core.installHandler(Kelm2ImageCore::kVideoLutHandler, std::move(owned));
    auto info = std::make_unique<VersionHandler>(&core);
    VersionHandler& version = *info;
    core.installHandler(Kelm2ImageCore::kLookFileInfoHandler, std::move(info));
    // Installing sets the LUT handler's colour space to colour space 0 and the info handler's
    // version to 1.
    EXPECT_EQ(lut.space, core.getColorSpace(0));
    EXPECT_EQ(version.version, 1);

    const uint8_t atom[8] = {};
    // The size the caller holds goes to the handler; both keys share it.
    EXPECT_EQ(core.setMetaDataAtom("com.kelm.camera.look.lut3d", atom, 8), 0);
    EXPECT_EQ(lut.lastSize, 8u);
    EXPECT_EQ(core.setMetaDataAtom("com.kelm.camera.look.lut3d.master", atom, 0), 0);
    EXPECT_EQ(lut.lastSize, 0u);
    EXPECT_EQ(lut.reads, 2);

    // A failed read resets the handler and returns the handler's code.
    lut.fail = true;
    // The handler's code 3 passes through to the caller, and reset runs once.
    EXPECT_EQ(core.setMetaDataAtom("com.kelm.camera.look.lut3d", atom, 2), 3);
    EXPECT_EQ(lut.resets, 1);
    EXPECT_TRUE(log.contains("Illegal size of metadata buffer!"));
    lut.fail = false;

    // Target 0: the master atom does not exist; the plain one renders for the target.
    uint32_t size = 1;
    EXPECT_EQ(core.getMetaDataAtomSize("com.kelm.camera.look.lut3d.master", size), 0);
    EXPECT_EQ(size, 0u);
    uint8_t buffer[4] = {};
    // With colour space 0 as target, the master atom gets code 3, and the zero write count shows
    // the handler was never asked to write.
    EXPECT_EQ(core.getMetaDataAtom("com.kelm.camera.look.lut3d.master", buffer), 3);
    EXPECT_TRUE(log.contains("This metadata atom does not exist for rec709d65"));
    EXPECT_EQ(lut.writes, 0);
    EXPECT_EQ(core.getMetaDataAtomSize("com.kelm.camera.look.lut3d", size), 0);
    EXPECT_EQ(size, 1000u);
    EXPECT_FALSE(lut.useDefault);

    // An atom that names another colour space makes it the target.
    lut.names = core.getColorSpace(3);
    EXPECT_EQ(core.setMetaDataAtom("com.kelm.camera.look.lut3d", atom, 8), 0);
    EXPECT_EQ(core.getTargetColorSpace(), core.getColorSpace(3));
    EXPECT_EQ(version.version, 2);
    EXPECT_EQ(core.getMetaDataAtomSize("com.kelm.camera.look.lut3d", size), 0);
    EXPECT_TRUE(lut.useDefault);
    EXPECT_EQ(core.getMetaDataAtom("com.kelm.camera.look.lut3d.master", buffer), 0);
    EXPECT_FALSE(lut.useDefault);
    EXPECT_EQ(buffer[0], 0xAB);

    // Each handler is reset once more: the LUT handler reaches 2 counting the failed read, and the
    // version handler reaches 1.
    EXPECT_EQ(core.resetAllMetaDataAtoms(), 0);
    EXPECT_EQ(lut.resets, 2);
    EXPECT_EQ(version.resets, 1);
}

TEST(Kelm2ImageCoreTest, UserLutRules) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    // A two-point identity mesh, interleaved.
    const uint16_t mesh[24] = {0,     0, 0,     0,     0,     65535, 0,     65535, 0,     0,     65535, 65535,
                               65535, 0, 0,     65535, 0,     65535, 65535, 65535, 0,     65535, 65535, 65535};
    // Only node 10 takes a user LUT. Node 9 logs an unknown 3dlut node, and node 12 logs an
    // unknown node, printed in hex as c.
    EXPECT_EQ(core.setLut3d(9, 2, mesh, false, 65535), 4);
    EXPECT_TRUE(log.contains("Unknown 3dlut node"));
    EXPECT_EQ(core.setLut3d(12, 2, mesh, false, 65535), 4);
    EXPECT_TRUE(log.contains("Unknown node c"));
    // One mesh point or a null mesh gives code 3 and loads nothing.
    EXPECT_EQ(core.setLut3d(10, 1, mesh, false, 65535), 3);
    EXPECT_EQ(core.setLut3d(10, 2, nullptr, false, 65535), 3);
    EXPECT_FALSE(core.hasLut3d());
    int32_t scale = 0, points = 0, planar = 0;
    core.getLut3dFormat(scale, points, planar);
    // With no LUT loaded, the format reads scale 1, 0 points, planar 1.
    EXPECT_EQ(std::vector<int32_t>({scale, points, planar}), std::vector<int32_t>({1, 0, 1}));

    const uint32_t before = core.getNodeChangeCount(10);
    ASSERT_EQ(core.setLut3d(10, 2, mesh, false, 65535), 0);
    EXPECT_TRUE(core.hasLut3d());
    EXPECT_EQ(core.getNodeChangeCount(10), before + 1);
    core.getLut3dFormat(scale, points, planar);
    EXPECT_EQ(std::vector<int32_t>({scale, points, planar}), std::vector<int32_t>({65535, 2, 0}));
    std::vector<double> node15(3 * 5 * 5 * 5);
    // Node 15 sampled at 5 points. Grid index (1, 2, 3) lies at 3 × ((1 × 5 + 2) × 5 + 3). With an
    // identity mesh, red is 1/4 = 0.25 and blue is 3/4 = 0.75.
    ASSERT_EQ(core.get3dLut(15, 5, node15.data(), false), 0);
    EXPECT_NEAR(node15[3 * ((1 * 5 + 2) * 5 + 3) + 0], 0.25, 1e-12);
    EXPECT_NEAR(node15[3 * ((1 * 5 + 2) * 5 + 3) + 2], 0.75, 1e-12);
    uint32_t size = 0;
    ASSERT_EQ(core.getLookFileSize(false, size), 0);
    // 215622 = 33³ × 3 × 2, so the look file stores the LUT as 33-point 16-bit RGB even though 2
    // points were loaded.
    EXPECT_EQ(size, 1640u + 215622u);

    Kelm2LookFile& file = *core.getLookFileObject();
    file.setLookFlags(5);
    file.setLutFileName("grade.cube", 10);
    file.setLookNote("note", 4);
    // Clearing the LUT empties the look flags and the file name but keeps the note. Afterwards the
    // format reads planar 0.
    ASSERT_EQ(core.clearLut3d(10), 0);
    EXPECT_FALSE(core.hasLut3d());
    core.getLut3dFormat(scale, points, planar);
    EXPECT_EQ(std::vector<int32_t>({scale, points, planar}), std::vector<int32_t>({1, 0, 0}));
    EXPECT_EQ(file.getLookFlags(), 0);
    EXPECT_STREQ(file.getLutFileName(), "");
    EXPECT_STREQ(file.getLookNote(), "note");
    EXPECT_EQ(core.clearLut3d(11), 4);
}

// The record holds a u32 size at offset 0, a u16 version at 4 and floats from offset 8. The float
// at 16 holds parameter 5051, and the float at 8 defaults to 0.5.
TEST(Kelm2ImageCoreTest, VideoParameterRecord) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    uint8_t record[84];
    ASSERT_EQ(core.setParameter(5051, 1.25), 0);
    ASSERT_EQ(core.getVideoParameters(record), 0);
    uint32_t size = 0;
    uint16_t version = 0;
    float first = 0, gamma = 0;
    std::memcpy(&size, record, 4);
    std::memcpy(&version, record + 4, 2);
    std::memcpy(&first, record + 8, 4);
    std::memcpy(&gamma, record + 16, 4);
    EXPECT_EQ(size, 84u);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(first, 0.5f);
    EXPECT_EQ(gamma, 1.25f);

    auto put = [&](std::size_t offset, float v) { std::memcpy(record + offset, &v, 4); };
    put(8, 0.25f);   // 4002
    put(12, 0.75f);  // 4001
    put(80, 0.125f); // 5075
    ASSERT_EQ(core.setVideoParameters(record), 0);
    EXPECT_EQ(kelm2Parameter(core, 4002), 0.25);
    EXPECT_EQ(kelm2Parameter(core, 4001), 0.75);
    EXPECT_EQ(kelm2Parameter(core, 5075), 0.125);

    uint8_t bad[84];
    std::memcpy(bad, record, 84);
    const uint16_t v2 = 2;
    std::memcpy(bad + 4, &v2, 2);
    // Version 2 gives 14 and size 88 gives 3.
    EXPECT_EQ(core.setVideoParameters(bad), 14);
    EXPECT_TRUE(log.contains("Unknown video parameter metadata version!"));
    std::memcpy(bad, record, 84);
    const uint32_t s88 = 88;
    std::memcpy(bad, &s88, 4);
    EXPECT_EQ(core.setVideoParameters(bad), 3);
    EXPECT_TRUE(log.contains("Illegal size of video parameter buffer!"));

    // The first value out of range: nothing later is set.
    std::memcpy(bad, record, 84);
    const float tooHigh = 1.5f, other = 0.125f;
    std::memcpy(bad + 8, &tooHigh, 4);
    std::memcpy(bad + 12, &other, 4);
    EXPECT_EQ(core.setVideoParameters(bad), 3);
    // 4001 keeps 0.75 instead of the 0.125 at offset 12.
    EXPECT_EQ(kelm2Parameter(core, 4002), 0.25);
    EXPECT_EQ(kelm2Parameter(core, 4001), 0.75);
}

// The empty look file is 1640 bytes, and passing true adds 40 bytes.
TEST(Kelm2ImageCoreTest, DesignDataIsCopiedAndBounded) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    uint32_t size = 0;
    ASSERT_EQ(core.getLookFileSize(false, size), 0);
    EXPECT_EQ(size, 1640u);
    ASSERT_EQ(core.getLookFileSize(true, size), 0);
    EXPECT_EQ(size, 1640u + 8 * 5);

    std::vector<uint8_t> data(65473, 0x5A);
    // 65473 bytes is rejected and nothing is stored; 65472 is accepted and adds exactly its length
    // to the look file size.
    EXPECT_EQ(core.setLutDesignData(data.data(), 65473), 3);
    EXPECT_TRUE(log.contains("Illegal value for length of lut design data!"));
    EXPECT_EQ(core.getLutDesignData(), nullptr);
    ASSERT_EQ(core.setLutDesignData(data.data(), 65472), 0);
    data[0] = 0;  // the core keeps its own copy
    ASSERT_NE(core.getLutDesignData(), nullptr);
    EXPECT_EQ(core.getLutDesignData()[0], 0x5A);
    EXPECT_EQ(core.getLutDesignDataLength(), 65472u);
    ASSERT_EQ(core.getLookFileSize(false, size), 0);
    EXPECT_EQ(size, 1640u + 65472u);
    // A null pointer with a nonzero length gives 3, while a null pointer with length 0 clears the
    // data.
    EXPECT_EQ(core.setLutDesignData(nullptr, 4), 3);
    ASSERT_EQ(core.setLutDesignData(nullptr, 0), 0);
    EXPECT_EQ(core.getLutDesignData(), nullptr);

    // A key of 65 characters is rejected with code 3.
    EXPECT_EQ(core.setLutDesignDataKey("k", 65), 3);
    ASSERT_EQ(core.setLutDesignDataKey("my.key", 6), 0);
    // Without a user LUT the key is the video parameter key.
    uint16_t length = 0;
    const char* key = core.getLutDesignDataKey(length);
    EXPECT_EQ(std::string(key, 24), "com.kelm.kct.video_param");
    EXPECT_EQ(length, 24);
}

// resetLook returns 3011 and 5062 to 1.0, leaves 7004 unchanged, and clears both the user LUT and
// the design data.
TEST(Kelm2ImageCoreTest, ResetLook) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    const uint16_t mesh[24] = {};
    ASSERT_EQ(core.setParameter(3011, 1.5), 0);
    ASSERT_EQ(core.setParameter(5062, 0.5), 0);
    ASSERT_EQ(core.setParameter(7004, 100), 0);
    ASSERT_EQ(core.setLut3d(10, 2, mesh, true, 65535), 0);
    const uint8_t data[3] = {1, 2, 3};
    ASSERT_EQ(core.setLutDesignData(data, 3), 0);
    ASSERT_EQ(core.resetLook(), 0);
    EXPECT_EQ(kelm2Parameter(core, 3011), 1.0);
    EXPECT_EQ(kelm2Parameter(core, 5062), 1.0);
    EXPECT_EQ(kelm2Parameter(core, 7004), 100.0);  // camera setup stays
    EXPECT_FALSE(core.hasLut3d());
    EXPECT_EQ(core.getLutDesignData(), nullptr);
}

// A 33-point mesh whose value tells its grid index and channel.
std::vector<uint16_t> codedMesh(bool planar) {
    const std::size_t n3 = 33 * 33 * 33;
    std::vector<uint16_t> mesh(3 * n3);
    for (std::size_t i = 0; i < n3; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            mesh[planar ? c * n3 + i : 3 * i + c] = static_cast<uint16_t>((i * 3 + c) & 0xFFFF);
    return mesh;
}

// Output point (i, j, k) equals source point (2i, 2j, 2k). For (5, 7, 3) the source index is (10 ×
// 33 + 14) × 33 + 6 = 11358. Passing 17 as the source point count gives 3.
TEST(Kelm2ImageCoreTest, DownsampleTakesEverySecondMeshPoint) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    for (bool planar : {false, true}) {
        const std::vector<uint16_t> src = codedMesh(planar);
        std::vector<uint16_t> dst(3 * 17 * 17 * 17);
        ASSERT_EQ(core.downsampleLut33To17(33, src.data(), planar, dst.data()), 0);
        const std::size_t n3 = 17 * 17 * 17;
        for (std::size_t i : {0, 5, 16})
            for (std::size_t j : {0, 7, 16})
                for (std::size_t k : {0, 3, 16})
                    for (std::size_t c = 0; c < 3; ++c) {
                        const std::size_t d = (i * 17 + j) * 17 + k;
                        const std::size_t s = ((2 * i) * 33 + 2 * j) * 33 + 2 * k;
                        EXPECT_EQ(dst[planar ? c * n3 + d : 3 * d + c], static_cast<uint16_t>((s * 3 + c) & 0xFFFF));
                    }
        EXPECT_EQ(core.downsampleLut33To17(17, src.data(), planar, dst.data()), 3);
    }
    EXPECT_TRUE(log.contains("illegal value for number of mesh points"));
}

TEST(Kelm2ImageCoreTest, TableUtilities) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    const uint16_t src[24] = {0x1234, 0xFF00, 1};
    uint16_t dst[24] = {};
    // With 2 points, the 24 entries are byte-swapped, so 0x1234 becomes 0x3412.
    ASSERT_EQ(core.swapLut3dBytes(2, src, dst), 0);
    EXPECT_EQ(dst[0], 0x3412);
    EXPECT_EQ(dst[1], 0x00FF);
    EXPECT_EQ(dst[2], 0x0100);

    // The neutral axis of an identity mesh is the ramp.
    std::vector<uint16_t> identity(3 * 33 * 33 * 33);
    identityLutFunc3D.sampleInt(33, identity.data(), true, 65535, false);
    std::vector<uint16_t> curve(1024);
    // The neutral axis of an identity mesh, sampled 1024 times and scaled to 4095, is a ramp.
    // Entry 512 is about 4095 × 512 / 1023 ≈ 2049.5.
    ASSERT_EQ(core.luminanceCurveFromLut3d(33, identity.data(), true, 65535, 1024, curve.data(), 4095), 0);
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[1023], 4095);
    EXPECT_NEAR(curve[512], 4095.0 * 512 / 1023, 1.0);

    // An output value back through the output gain and offset and a ramp.
    std::vector<uint16_t> ramp(256);
    // i × 257 spans 0 to 65535 over 256 entries.
    for (int i = 0; i < 256; ++i) ramp[i] = static_cast<uint16_t>(i * 257);
    double gains[6];
    ASSERT_EQ(core.getGains(11, gains), 0);
    double result = 0;
    // Applying gains[0] and gains[3] of node 11 to 0.4 and inverting gives back 0.4. A one-entry
    // table gives 3.
    ASSERT_EQ(core.invertOutputValue(gains[0] * 0.4 + gains[3], 256, ramp.data(), 65535, result), 0);
    EXPECT_NEAR(result, 0.4, 1e-9);
    EXPECT_EQ(core.invertOutputValue(0.5, 1, ramp.data(), 65535, result), 3);
}

TEST(Kelm2ImageCoreTest, ConvertToColorSpace0) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    const std::vector<uint16_t> src = codedMesh(false);
    std::vector<uint16_t> dst(src.size());
    // With colour space 0 as target the output equals the input. After the target changes to 1,
    // each entry is the conversion from colour space 1 to 0, clamped to 0..1, scaled to 65535 and
    // rounded. A scale of 0 gives 5.
    ASSERT_EQ(core.convertLut3dToColorSpace0(33, src.data(), false, 65535, dst.data()), 0);
    EXPECT_EQ(dst, src);
    ASSERT_EQ(core.setTargetColorSpace(core.getColorSpace(1)), 0);
    ASSERT_EQ(core.convertLut3dToColorSpace0(33, src.data(), false, 65535, dst.data()), 0);
    ColorConversionFunc conversion(core.getColorSpace(1), core.getColorSpace(0));
    conversion.prepare(false);
    const std::size_t at = 3 * 20000;
    double rgb[3];
    conversion.eval(src[at] / 65535.0, src[at + 1] / 65535.0, src[at + 2] / 65535.0, rgb[0], rgb[1], rgb[2]);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(dst[at + c], static_cast<uint16_t>(std::clamp(rgb[c], 0.0, 1.0) * 65535 + 0.5));
    EXPECT_EQ(core.convertLut3dToColorSpace0(33, src.data(), false, 0, dst.data()), 5);
}

TEST(Kelm2ImageCoreTest, LookFileKeeper) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    Kelm2LookFile& file = *core.getLookFileObject();
    const uint8_t* header = file.headerImage();
    // The header image starts with four magic bytes, and byte 4 holds 3.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header), 4), "KOLK");
    EXPECT_EQ(header[4], 3);
    EXPECT_EQ(file.getTargetColorSpaceNameLength(), std::strlen(core.getColorSpace(0)->name()));
    int32_t scale = 0, points = 0, planar = 1;
    Kelm2LookFile::getLutGeometry(scale, points, planar);
    EXPECT_EQ(std::vector<int32_t>({scale, points, planar}), std::vector<int32_t>({65535, 33, 0}));

    auto code = [](auto f) {
        try {
            f();
            return 0;
        } catch (const CicSignal& s) {
            return static_cast<int>(s.code);
        }
    };
    const std::string long65(65, 'x');
    const std::string note1025(1025, 'n');
    // A 65-character file name, a null name, a 1025-character note, a 65-character key and null
    // design data of length 1 each give 3.
    EXPECT_EQ(code([&] { file.setLutFileName(long65.c_str(), 65); }), 3);
    EXPECT_EQ(code([&] { file.setLutFileName(nullptr, 3); }), 3);
    EXPECT_EQ(code([&] { file.setLookNote(note1025.c_str(), 1025); }), 3);
    EXPECT_EQ(code([&] { file.setDesignDataKey(long65.c_str(), 65); }), 3);
    EXPECT_EQ(code([&] { file.setDesignData(nullptr, 1); }), 3);
    EXPECT_EQ(code([&] { file.setLutFileName("a much longer file name.cube", 28); }), 0);
    EXPECT_EQ(code([&] { file.setLutFileName("short.cube", 10); }), 0);
    EXPECT_STREQ(file.getLutFileName(), "short.cube");
    // The file name starts at header offset 256. The zero after the new 10 characters shows that
    // the tail of the longer name was cleared.
    EXPECT_EQ(header[256 + 10], 0);  // nothing of the longer name stays
    EXPECT_EQ(file.getLutFileNameLength(), 10);
    EXPECT_EQ(code([&] { file.setLookNote(note1025.c_str(), 1024); }), 0);
    EXPECT_EQ(std::strlen(file.getLookNote()), 1024u);
    file.setLookFlags(0x8001);
    EXPECT_EQ(file.getLookFlags(), 0x8001);
    // Look flags are stored little-endian at offsets 28 and 29.
    EXPECT_EQ(header[28], 0x01);
    EXPECT_EQ(header[29], 0x80);

    // Keys: the video parameter key is emptied while a user LUT is loaded; others stay.
    const uint16_t mesh[24] = {};
    ASSERT_EQ(core.setLut3d(10, 2, mesh, false, 65535), 0);
    uint16_t length = 0;
    file.setDesignDataKey("com.kelm.kct.video_param", 24);
    // While a user LUT is loaded, setting the video parameter key leaves the key length at 0.
    // Another key is kept.
    file.getDesignDataKey(length);
    EXPECT_EQ(length, 0);
    file.setDesignDataKey("grade.key", 9);
    const char* key = file.getDesignDataKey(length);
    EXPECT_EQ(std::string(key, length), "grade.key");
    EXPECT_TRUE(Kelm2LookFile::isVideoParamKey("com.kelm.kct.video_param", 24));
    // Only an exact length of 24 counts as the video parameter key.
    EXPECT_FALSE(Kelm2LookFile::isVideoParamKey("com.kelm.kct.video_param", 23));

    // Target colour space by index.
    EXPECT_EQ(file.setTargetColorSpace(100), 3);
    const uint32_t count = core.getNodeChangeCount(10);
    EXPECT_EQ(file.setTargetColorSpace(0), 0);
    EXPECT_EQ(core.getNodeChangeCount(10), count);
    EXPECT_EQ(file.setTargetColorSpace(4), 0);
    EXPECT_EQ(core.getTargetColorSpace(), core.getColorSpace(4));
    EXPECT_EQ(file.getTargetColorSpace(), core.getColorSpace(4));
    EXPECT_STREQ(file.getTargetColorSpaceName(), core.getColorSpace(4)->name());
    EXPECT_EQ(file.getTargetColorSpaceNameLength(), std::strlen(core.getColorSpace(4)->name()));

    NoCamImageCore other(1, 3);
    // A look file from another core gives 18.
    EXPECT_EQ(core.setTargetColorSpaceFromLookFile(other.getLookFileObject()), 18);
    EXPECT_TRUE(log.contains("Illegal call! Only possible with Look File of this core"));

    // clear empties the name, the note, the flags, the byte at offset 320 and the design data, but
    // keeps the magic bytes.
    file.clear();
    EXPECT_EQ(file.getLutFileNameLength(), 0);
    EXPECT_EQ(file.getLookNoteLength(), 0);
    EXPECT_EQ(file.getLookFlags(), 0);
    EXPECT_EQ(header[320], 0);
    EXPECT_EQ(file.getDesignData(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header), 4), "KOLK");
}

}  // namespace
}  // namespace CameraImageCore
