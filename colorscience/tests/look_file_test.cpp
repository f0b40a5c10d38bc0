/*
 * Checks that the core writes, reads and refuses look files. Files come either from the core,
 * through writeLook, or from the fixture builder in testing/look_atoms. The header is read as
 * little-endian 32-bit words with le32, and the CRC stored at offset 8 covers every byte from
 * offset 12 to the end. A file that is accepted must rebuild the look it describes. A refused or
 * truncated file must return a nonzero code and leave the default look: parameter 3011 at 1.0 and
 * no 3D LUT. Each test holds a ReportLog, which the tests query for the messages the core reports.
 */
#include "colorscience/look_file.h"

#include "colorscience/no_cam_image_core.h"
#include "colorscience/tests/report_log.h"
#include "testing/look_atoms.h"
#include "colorscience/tests/core_checks.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace CameraImageCore {
namespace {

namespace looks = fixtures::looks;

// Asks for the size first and then for the bytes, passing includeAll to both calls. The buffer
// starts as 0xEE, so any byte the writer skips shows up as a mismatch with the builder's output.
std::vector<uint8_t> writeLook(NoCamImageCore& core, bool includeAll = false) {
    uint32_t size = 0;
    EXPECT_EQ(core.getLookFileSize(includeAll, size), 0);
    std::vector<uint8_t> file(size, 0xEE);
    EXPECT_EQ(core.getLookFile(file.data(), includeAll), 0);
    return file;
}

uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    // Least significant byte first; only the top byte needs the uint32_t cast, because the lower
    // three shifts fit in int after promotion. For example, the bytes 03 00 00 00 give 3.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

looks::LookFileSpec defaultSpec() {
    looks::LookFileSpec spec;
    spec.parameters = looks::defaultLookParameters();
    // The fresh-core test compares against lookFile(defaultSpec()), so this key must be the one a
    // fresh core writes.
    spec.designKey = "com.kelm.kct.video_param";
    return spec;
}

TEST(LookFileTest, FreshCoreWritesTheDefaultLook) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    const std::vector<uint8_t> file = writeLook(core);
    // Size of the fixed part written when there is no LUT and no design data.
    ASSERT_EQ(file.size(), 1640u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "KOLK");
    EXPECT_EQ(le32(file, 4), 3u);
    const auto defaults = looks::defaultLookParameters();
    ASSERT_EQ(le32(file, 16), defaults.size());
    // Parameter entries are 8 bytes apiece starting at 1408, and the first word of each entry is
    // the parameter id.
    for (std::size_t i = 0; i < defaults.size(); ++i) EXPECT_EQ(le32(file, 1408 + 8 * i), defaults[i].first) << i;
    // The CRC range skips the magic, the version and the CRC word itself.
    EXPECT_EQ(le32(file, 8), static_cast<uint32_t>(crc32(0, file.data() + 12, static_cast<uInt>(file.size() - 12))));
    // The builder writes the same file from the documented offsets.
    EXPECT_EQ(file, looks::lookFile(defaultSpec()));
}

TEST(LookFileTest, WriteReadWriteIsIdentical) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    const std::vector<uint16_t> mesh = looks::rampMesh(33);
    ASSERT_EQ(core.setLut3d(10, 33, mesh.data(), false, 65535), 0);
    ASSERT_EQ(core.setParameter(3011, 1.25), 0);
    ASSERT_EQ(core.setParameter(5073, -0.125), 0);
    ASSERT_EQ(core.setTargetColorSpace(core.getColorSpace(3)), 0);
    Kelm2LookFile& keeper = *core.getLookFileObject();
    keeper.setLutFileName("grade.cube", 10);
    keeper.setLookNote("a note", 6);
    keeper.setLookFlags(0x0102);
    const std::vector<uint8_t> design = {1, 2, 3, 4, 5};
    ASSERT_EQ(core.setLutDesignData(design.data(), 5), 0);
    ASSERT_EQ(core.setLutDesignDataKey("grade.key", 9), 0);

    const std::vector<uint8_t> first = writeLook(core);
    // The LUT adds 33³ entries of three 16-bit samples, 35937 · 6 = 215622 bytes, and the design
    // data adds its 5 bytes. The file name, note and key add nothing beyond the 1640-byte fixed
    // part.
    EXPECT_EQ(first.size(), 1640u + 215622u + 5u);

    NoCamImageCore reader(1, 3);
    ASSERT_EQ(reader.setLookFile(first.data(), static_cast<uint32_t>(first.size())), 0);
    EXPECT_TRUE(reader.hasLut3d());
    EXPECT_EQ(reader.getTargetColorSpace(), reader.getColorSpace(3));
    EXPECT_EQ(parameter(reader, 3011), 1.25);
    EXPECT_EQ(parameter(reader, 5073), -0.125);
    EXPECT_STREQ(reader.getLookFileObject()->getLutFileName(), "grade.cube");
    EXPECT_STREQ(reader.getLookFileObject()->getLookNote(), "a note");
    EXPECT_EQ(reader.getLookFileObject()->getLookFlags(), 0x0102);
    ASSERT_EQ(reader.getLutDesignDataLength(), 5u);
    EXPECT_EQ(reader.getLutDesignData()[4], 5);
    // A byte-identical rewrite from the reader shows that every field read in is also written out.
    EXPECT_EQ(writeLook(reader), first);
}

TEST(LookFileTest, UserLutFileSize) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    const std::vector<uint16_t> mesh = looks::rampMesh(17);
    ASSERT_EQ(core.setLut3d(10, 17, mesh.data(), false, 65535), 0);
    // 217262 − 1640 = 215622, the size of a 33-point block, so a 17-point LUT still occupies a
    // 33-point LUT section.
    EXPECT_EQ(writeLook(core).size(), 217262u);
}

TEST(LookFileTest, ReadsTheBuildersFile) {
    ReportLog log;
    looks::LookFileSpec spec = defaultSpec();
    // parameters[0] is the entry for 3011.
    spec.parameters[0].second = 1.5f;    // 3011
    spec.parameters.push_back({3099, 1});  // unknown: reported and skipped
    spec.parameters.push_back({3040, 9});  // above the maximum: clamped
    spec.lut = looks::rampMesh(33);
    spec.lutFileName = "x.cube";
    spec.note = "n";
    spec.colorSpaceName = "com.apple.proapps.colorspace.dci.d65.gamma26";  // alternate name of 3
    spec.designKey = "k";
    spec.designData = {9, 8, 7};
    const std::vector<uint8_t> file = looks::lookFile(spec);
    NoCamImageCore core(1, 3);
    ASSERT_EQ(core.setLookFile(file.data(), static_cast<uint32_t>(file.size())), 0);
    EXPECT_EQ(parameter(core, 3011), 1.5);
    EXPECT_EQ(parameter(core, 3040), 2.0);
    // The log gives the id in hexadecimal: 3099 = 0xC1B.
    EXPECT_TRUE(log.contains("Unknown parameter c1b"));
    EXPECT_TRUE(core.hasLut3d());
    EXPECT_EQ(core.getTargetColorSpace(), core.getColorSpace(3));
    // The stored name length is the true one of the matched space.
    EXPECT_EQ(core.getLookFileObject()->getTargetColorSpaceNameLength(),
              std::strlen(core.getColorSpace(3)->name()));
    uint32_t result = 0;
    // queryFeature works on the raw bytes without a core: feature 1 yields result 1, and feature 3
    // returns code 16.
    EXPECT_EQ(Kelm2LookFile::queryFeature(file.data(), static_cast<uint32_t>(file.size()), 1, result), 0);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(Kelm2LookFile::queryFeature(file.data(), static_cast<uint32_t>(file.size()), 3, result), 16);
}

TEST(LookFileTest, RefusedFilesLeaveTheDefaultLook) {
    ReportLog log;
    looks::LookFileSpec spec = defaultSpec();
    spec.parameters[0].second = 1.5f;
    const std::vector<uint8_t> good = looks::lookFile(spec);
    auto withLut = [&](uint32_t meshPoints) {
        looks::LookFileSpec s = spec;
        s.lut = looks::rampMesh(33);
        std::vector<uint8_t> f = looks::lookFile(s);
        // Rewrites the mesh-point word at offset 24 and restores the CRC, so the mesh check
        // rejects the file rather than the CRC check.
        looks::putLe32(f, 24, meshPoints);
        looks::restoreLookFileCrc(f);
        return f;
    };
    // Patches a single word of the good file and restores the CRC, so only the check on that field
    // can refuse it.
    auto patched = [&](std::size_t at, uint32_t v) {
        std::vector<uint8_t> f = good;
        looks::putLe32(f, at, v);
        looks::restoreLookFileCrc(f);
        return f;
    };
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    looks::restoreLookFileCrc(longer);
    std::vector<uint8_t> badCrc = good;
    // The good file has 1640 bytes, so this flips a bit at offset 360. No CRC restore follows, so
    // only the CRC check catches it, with code 10.
    badCrc[2000 % badCrc.size()] ^= 1;
    struct Row {
        const char* what;
        std::vector<uint8_t> file;
        int32_t code;
    } rows[] = {
        {"255 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 255), 3},
        {"version 1", patched(4, 1), 17},
        {"version 4", patched(4, 4), 9},
        {"one byte too many", longer, 3},
        {"wrong CRC", badCrc, 10},
        {"count 0x20000000", patched(16, 0x20000000), 3},
        {"mesh 0", withLut(0), 3},
        {"mesh 66", withLut(66), 3},
        {"mesh 0x10000", withLut(0x10000), 3},
        {"parameter offset", patched(12, 1400), 3},
        {"magic", patched(0, 0x4B4C4F4C), 8},
        {"design length", patched(104, 5), 3},
    };
    // Expected codes: truncation, size, count and offset faults give 3; version 1 gives 17 and
    // version 4 gives 9; a wrong CRC gives 10; a changed magic gives 8. A count of 0x20000000
    // entries at 8 bytes each would need 2³² bytes. The design length of 5 is set where
    // defaultSpec holds no design bytes.
    for (const Row& r : rows) {
        // A new core per row, so no refused file can build on state left by the one before it.
        NoCamImageCore core(1, 3);
        EXPECT_EQ(core.setLookFile(r.file.data(), static_cast<uint32_t>(r.file.size())), r.code) << r.what;
        EXPECT_EQ(parameter(core, 3011), 1.0) << r.what;
        EXPECT_FALSE(core.hasLut3d()) << r.what;
    }
    // Versions 0 and 2 are accepted alongside 3, and the patched file's parameter value is
    // applied.
    for (uint32_t version : {0u, 2u}) {
        NoCamImageCore core(1, 3);
        const std::vector<uint8_t> f = patched(4, version);
        EXPECT_EQ(core.setLookFile(f.data(), static_cast<uint32_t>(f.size())), 0) << version;
        EXPECT_EQ(parameter(core, 3011), 1.5);
    }
}

TEST(LookFileTest, DamageGivesACodeOrAResult) {
    ReportLog log;
    looks::LookFileSpec spec = defaultSpec();
    spec.lut = looks::rampMesh(33);
    spec.note = "note";
    spec.designData = {1, 2, 3};
    const std::vector<uint8_t> good = looks::lookFile(spec);
    NoCamImageCore core(1, 3);
    // Cut at every field boundary of the fixed part and at a sample of lengths beyond it.
    std::vector<std::size_t> cuts = {0, 4, 8, 12, 16, 20, 24, 28, 30, 32, 34, 36, 100, 104, 108, 255, 256, 320,
                                     1344, 1407, 1408, 1640, 100000, good.size() - 3, good.size() - 1};
    // The core is shared across cuts; every prefix, from empty to two bytes short, must be
    // refused.
    for (std::size_t cut : cuts) {
        std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_NE(core.setLookFile(part.data(), static_cast<uint32_t>(part.size())), 0) << cut;
    }
    // Flip bytes in a window over the header; restore the CRC so the checks behind it run.
    for (std::size_t at = 0; at < 1420; at += 3) {
        std::vector<uint8_t> f = good;
        f[at] ^= 0xA5;
        // Below 12 the flipped byte lies outside the CRC range or is the CRC itself, so the flip
        // is left in place.
        if (at >= 12) looks::restoreLookFileCrc(f);
        // The return code is ignored; the loop only requires that each call returns.
        core.setLookFile(f.data(), static_cast<uint32_t>(f.size()));
    }
}

}  // namespace
}  // namespace CameraImageCore
