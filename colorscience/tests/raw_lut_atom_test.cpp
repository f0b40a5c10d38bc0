/*
 * Drives NoCamImageCore's metadata atom interface under a single key, using atoms built by the
 * rawLutBlock fixture from a RawLutBlockSpec. Each test gives an atom to a fresh look core, checks
 * the resulting LUT, target colour space, look file object, design data or parameters, and
 * compares the atom read back byte for byte with one built from the expected spec. Further tests
 * cover the design data block forwarders, colour space lookup without loading, refused atoms that
 * must leave the default look in place, the stored digest against the md5sum tool, and truncated
 * or corrupted atoms.
 */
#include "colorscience/metadata_atoms.h"

#include "colorscience/no_cam_image_core.h"
#include "colorscience/tests/report_log.h"
#include "testing/look_atoms.h"
#include "testing/support/tools.h"
#include "colorscience/tests/core_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace CameraImageCore {
namespace {

namespace looks = fixtures::looks;
constexpr const char* kKey = "com.kelm.kelmraw.lut3d";

// Returns the core's code unchanged; the size is narrowed to uint32_t.
int32_t give(NoCamImageCore& core, const std::vector<uint8_t>& atom) {
    return core.setMetaDataAtom(kKey, atom.data(), static_cast<uint32_t>(atom.size()));
}

// The size is queried first, and the buffer is pre-filled with 0xEE so that any byte the core
// leaves unwritten shows up in the comparison.
std::vector<uint8_t> take(NoCamImageCore& core) {
    uint32_t size = 0;
    EXPECT_EQ(core.getMetaDataAtomSize(kKey, size), 0);
    std::vector<uint8_t> atom(size, 0xEE);
    EXPECT_EQ(core.getMetaDataAtom(kKey, atom.data()), 0);
    return atom;
}

// Integer samples of node 10 at 33 points with a maximum of 65535, used as the expected LUT
// samples when the core writes back its built-in look.
std::vector<uint16_t> node10(NoCamImageCore& core) {
    std::vector<uint16_t> samples(3 * 33 * 33 * 33);
    EXPECT_EQ(core.get3dLutNodeInt(10, 33, samples.data(), false, 65535, false), 0);
    return samples;
}

TEST(RawLutAtomTest, UserLutBlock) {
    ReportLog log;
    looks::RawLutBlockSpec spec;
    spec.lutFileName = "grade.cube";
    spec.shortColorSpaceName = "p3.d65.gamma26";
    spec.lookFlags = 0x0003;
    spec.samples = looks::rampMesh(33);
    const std::vector<uint8_t> block = looks::rawLutBlock(spec);
    NoCamImageCore core(1, 3);
    // The short name p3.d65.gamma26 selects target space 3, and the atom read back must equal the
    // one given.
    ASSERT_EQ(give(core, block), 0);
    EXPECT_TRUE(core.hasLut3d());
    EXPECT_EQ(core.getTargetColorSpace(), core.getColorSpace(3));
    EXPECT_STREQ(core.getLookFileObject()->getLutFileName(), "grade.cube");
    EXPECT_EQ(core.getLookFileObject()->getLookFlags(), 3);
    EXPECT_EQ(take(core), block);
}

TEST(RawLutAtomTest, VideoParameterBlock) {
    ReportLog log;
    looks::RawLutBlockSpec spec;
    spec.lutFileName = "ignored.cube";
    spec.design = looks::RawLutBlockSpec::Design::VideoParameters;
    // Positions 0 and 18 of the video parameter array land in parameters 4002 and 5075 once the
    // atom is loaded.
    spec.videoParameters[0] = 0.25f;   // 4002
    spec.videoParameters[18] = 0.125f; // 5075
    spec.note = "hello";
    NoCamImageCore core(1, 3);
    ASSERT_EQ(give(core, looks::rawLutBlock(spec)), 0);
    // A video parameter block loads no 3D LUT and drops the file name.
    EXPECT_FALSE(core.hasLut3d());
    EXPECT_EQ(parameter(core, 4002), 0.25);
    EXPECT_EQ(parameter(core, 5075), 0.125);
    EXPECT_STREQ(core.getLookFileObject()->getLutFileName(), "");
    // The 5-byte note came as an 8-byte block and stays 8 bytes long.
    EXPECT_EQ(core.getLookFileObject()->getLookNoteLength(), 8);
    // Written back: the LUT block holds the built-in look, the note its 8 bytes.
    spec.lutFileName.clear();
    // The expected atom is rebuilt with no file name, node 10's samples and the note padded with
    // three NUL bytes to 8.
    spec.samples = node10(core);
    spec.note = std::string("hello\0\0\0", 8);
    EXPECT_EQ(take(core), looks::rawLutBlock(spec));
}

TEST(RawLutAtomTest, DesignDataBlock) {
    ReportLog log;
    looks::RawLutBlockSpec spec;
    spec.design = looks::RawLutBlockSpec::Design::Data;
    spec.designKey = "grade.design";
    spec.designData = {1, 2, 3, 4, 5, 6, 7};
    spec.shortColorSpaceName = "dci.p3.gamma26";  // alternate short name of 2
    spec.samples = looks::rampMesh(33);
    const std::vector<uint8_t> block = looks::rawLutBlock(spec);
    NoCamImageCore core(1, 3);
    ASSERT_EQ(give(core, block), 0);
    EXPECT_TRUE(core.hasLut3d());
    // The alternate short name gives index 2, but the core writes back that space's own name.
    EXPECT_EQ(core.getTargetColorSpace(), core.getColorSpace(2));
    ASSERT_EQ(core.getLutDesignDataLength(), 7u);
    EXPECT_EQ(core.getLutDesignData()[6], 7);
    uint16_t length = 0;
    const char* key = core.getLutDesignDataKey(length);
    EXPECT_EQ(std::string(key, length), "grade.design");
    // Written back with the space's own short name.
    spec.shortColorSpaceName = "p3.dci.gamma26";
    EXPECT_EQ(take(core), looks::rawLutBlock(spec));
}

// The design block stored in an atom from the builder, by its offset and size at 172 and 176.
std::vector<uint8_t> designBlockOf(const std::vector<uint8_t>& atom) {
    // Reads a little-endian 32-bit value starting at the given byte.
    auto le32 = [&](std::size_t at) {
        return uint32_t(atom[at]) | uint32_t(atom[at + 1]) << 8 | uint32_t(atom[at + 2]) << 16 |
               uint32_t(atom[at + 3]) << 24;
    };
    const uint32_t offset = le32(172), size = le32(176);
    // The result is the bytes from offset to offset + size.
    return {atom.begin() + offset, atom.begin() + offset + size};
}

TEST(RawLutAtomTest, DesignBlockForwardersOfTheCore) {
    ReportLog log;
    struct Case {
        const char* name;
        looks::RawLutBlockSpec::Design design;
    };
    // Both designs must round-trip through getLutDesignDataBlock and setLutDesignDataBlock.
    for (const Case& c : {Case{"design data", looks::RawLutBlockSpec::Design::Data},
                          Case{"video parameters", looks::RawLutBlockSpec::Design::VideoParameters}}) {
        SCOPED_TRACE(c.name);
        looks::RawLutBlockSpec spec;
        spec.design = c.design;
        spec.designKey = "grade.design";
        spec.designData = {1, 2, 3, 4, 5, 6, 7};
        spec.videoParameters[0] = 0.25f;  // 4002
        spec.samples = looks::rampMesh(33);
        const std::vector<uint8_t> atom = looks::rawLutBlock(spec);
        const std::vector<uint8_t> expected = designBlockOf(atom);
        NoCamImageCore source(1, 3);
        ASSERT_EQ(give(source, atom), 0);
        uint32_t size = 0;
        ASSERT_EQ(source.getLutDesignDataBlockSize(size), 0);
        ASSERT_EQ(size, expected.size());
        // Pre-filled with 0xEE so that unwritten bytes fail the comparison.
        std::vector<uint8_t> block(size, 0xEE);
        ASSERT_EQ(source.getLutDesignDataBlock(block.data()), 0);
        EXPECT_EQ(block, expected);

        // The block read into a fresh core (with a user LUT, which design data belongs to)
        // gives the same design data or parameters.
        NoCamImageCore target(1, 3);
        looks::RawLutBlockSpec plain;
        plain.samples = looks::rampMesh(33);
        // Only the Data case gives the target a plain user LUT first; video parameters are read
        // into the default look.
        if (c.design == looks::RawLutBlockSpec::Design::Data) {
            ASSERT_EQ(give(target, looks::rawLutBlock(plain)), 0);
        }
        ASSERT_EQ(target.setLutDesignDataBlock(block.data(), size), 0);
        if (c.design == looks::RawLutBlockSpec::Design::Data) {
            ASSERT_EQ(target.getLutDesignDataLength(), 7u);
            EXPECT_EQ(target.getLutDesignData()[6], 7);
            uint16_t length = 0;
            const char* key = target.getLutDesignDataKey(length);
            EXPECT_EQ(std::string(key, length), "grade.design");
        } else {
            EXPECT_EQ(parameter(target, 4002), 0.25);
        }
    }
}

TEST(RawLutAtomTest, DesignBlockForwarderCodes) {
    ReportLog log;
    looks::RawLutBlockSpec spec;
    spec.samples = looks::rampMesh(33);
    NoCamImageCore core(1, 3);
    ASSERT_EQ(give(core, looks::rawLutBlock(spec)), 0);
    // A user LUT without design data has no block.
    uint32_t size = 1;
    EXPECT_EQ(core.getLutDesignDataBlockSize(size), 0);
    EXPECT_EQ(size, 0u);
    uint8_t out[64];
    // Reading a block that does not exist gives code 6.
    EXPECT_EQ(core.getLutDesignDataBlock(out), 6);
    // An empty block changes nothing; one shorter than its key is refused.
    const std::vector<uint8_t> shortBlock(63, 'k');
    // A zero length returns 0 with no effect, while 63 bytes gives code 3; either way, no design
    // data is stored.
    EXPECT_EQ(core.setLutDesignDataBlock(shortBlock.data(), 0), 0);
    EXPECT_EQ(core.setLutDesignDataBlock(shortBlock.data(), 63), 3);
    EXPECT_EQ(core.getLutDesignDataLength(), 0u);
}

TEST(RawLutAtomTest, AtomColorSpaceIndex) {
    ReportLog log;
    struct Case {
        const char* shortName;
        uint32_t cut;  // bytes handed over; 0 for the whole atom
        int32_t code;
        int32_t index;
    };
    // Both short names for space 2 are recognised; rec709 gives code 15, and a 163-byte cut gives
    // code 3, with index left at -1 in both cases.
    const Case cases[] = {
        {"rec1886", 0, 0, 0},
        {"p3.dci.gamma26", 0, 0, 2},
        {"dci.p3.gamma26", 0, 0, 2},
        {"rec709", 0, 15, -1},
        {"rec1886", 163, 3, -1},
    };
    NoCamImageCore core(1, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shortName) + " " + std::to_string(c.cut));
        looks::RawLutBlockSpec spec;
        spec.shortColorSpaceName = c.shortName;
        // A 3-point mesh keeps each atom small.
        spec.samples = looks::rampMesh(3);
        spec.meshPoints = 3;
        const std::vector<uint8_t> atom = looks::rawLutBlock(spec);
        int32_t index = -1;
        // A cut of 0 hands over the whole atom.
        EXPECT_EQ(core.getLutAtomColorSpaceIndex(atom.data(), c.cut ? c.cut : uint32_t(atom.size()), index),
                  c.code);
        EXPECT_EQ(index, c.index);
    }
}

TEST(RawLutAtomTest, RefusedBlocksLeaveTheDefaultLook) {
    ReportLog log;
    looks::RawLutBlockSpec good;
    good.lutFileName = "grade.cube";
    good.note = "n";
    good.shortColorSpaceName = "rec2020.d65.gamma24";
    auto withSpec = [&](auto change) {
        looks::RawLutBlockSpec s = good;
        change(s);
        return looks::rawLutBlock(s);
    };
    // Each damaged variant starts from this good block, so only the one changed field can cause
    // the refusal.
    std::vector<uint8_t> block = looks::rawLutBlock(good);
    std::vector<uint8_t> shortDesign = withSpec([](auto& s) {
        s.design = looks::RawLutBlockSpec::Design::Data;
        s.designKey = "k";
    });
    looks::putLe32(shortDesign, 176, 40);  // a design block shorter than its key
    std::vector<uint8_t> noteOutside = block;
    // 0x7FFFFFFF written at 184 puts the note far outside the atom.
    looks::putLe32(noteOutside, 184, 0x7FFFFFFF);
    std::vector<uint8_t> lutOutside = block;
    // The value at 164 becomes size - 8, which leaves the LUT data only 8 bytes before the end of
    // the atom.
    looks::putLe32(lutOutside, 164, static_cast<uint32_t>(block.size() - 8));
    std::vector<uint8_t> totalTooLarge = block;
    // The total at 16 is set one byte larger than the atom.
    looks::putLe32(totalTooLarge, 16, static_cast<uint32_t>(block.size() + 1));
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t code;
    } rows[] = {
        {"revision 1", withSpec([](auto& s) { s.revision = 1; }), 21},
        {"version 2", withSpec([](auto& s) { s.version = 2; }), 14},
        {"rec709", withSpec([](auto& s) { s.shortColorSpaceName = "rec709"; }), 15},
        {"mesh 2", withSpec([](auto& s) { s.meshPoints = 2; s.samples = looks::rampMesh(2); }), 3},
        {"mesh 66", withSpec([](auto& s) { s.meshPoints = 66; s.samples = looks::rampMesh(33); }), 3},
        {"scale 0", withSpec([](auto& s) { s.scale = 0; }), 3},
        {"video block version 2", withSpec([](auto& s) {
             s.design = looks::RawLutBlockSpec::Design::VideoParameters;
             s.videoBlockVersion = 2;
         }), 14},
        {"video block size 80", withSpec([](auto& s) {
             s.design = looks::RawLutBlockSpec::Design::VideoParameters;
             s.videoBlockSize = 80;
         }), 3},
        {"short design block", shortDesign, 3},
        {"note outside", noteOutside, 3},
        {"LUT outside", lutOutside, 3},
        {"total too large", totalTooLarge, 3},
        {"empty", {}, 3},
        {"identifier", withSpec([](auto&) {}), 0},
    };
    // The last row is built unchanged and then has its first byte replaced with 'X', which must
    // give code 8.
    rows[std::size(rows) - 1].bytes[0] = 'X';
    rows[std::size(rows) - 1].code = 8;
    for (const Row& r : rows) {
        // A fresh core per row: after each refusal there is no LUT, target 0, an empty file name
        // and 4002 still at 0.5.
        NoCamImageCore core(1, 3);
        EXPECT_EQ(give(core, r.bytes), r.code) << r.what;
        EXPECT_FALSE(core.hasLut3d()) << r.what;
        EXPECT_EQ(core.getTargetColorSpace(), core.getColorSpace(0)) << r.what;
        EXPECT_STREQ(core.getLookFileObject()->getLutFileName(), "") << r.what;
        EXPECT_EQ(parameter(core, 4002), 0.5) << r.what;
    }
    // The messages are matched exactly as the core logs them, spacing and spelling included.
    EXPECT_TRUE(log.contains("Unknown metadata reversion!"));
    EXPECT_TRUE(log.contains("Illegal size of video parameter  metadata buffer!"));
    EXPECT_TRUE(log.contains("Illegal number of meshpoints!"));
    EXPECT_TRUE(log.contains("Illegal scaling factor value!"));
}

TEST(RawLutAtomTest, DigestMatchesMd5sum) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    core.getLookFileObject()->setLookNote("note", 4);
    // Bytes 20..35 of the atom must hold the MD5 digest of every byte from 36 to the end.
    const std::vector<uint8_t> block = take(core);
    FERRULE_REQUIRE_TOOL("md5sum");
    char path[] = "/tmp/ferrule_raw_lut_XXXXXX";
    // mkstemp replaces the XXXXXX with a unique name; the descriptor is closed and the file
    // reopened through ofstream.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(block.data() + 36), static_cast<std::streamsize>(block.size() - 36));
    }
    const std::string command = std::string("md5sum ") + path;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char text[64] = {};
    ASSERT_NE(fgets(text, sizeof text, pipe), nullptr);
    pclose(pipe);
    std::remove(path);
    char hex[33] = {};
    // Each digest byte becomes two lower-case hex digits, matching the first 32 characters that
    // md5sum prints.
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", block[20 + i]);
    EXPECT_EQ(std::string(text, 32), std::string(hex));
}

TEST(RawLutAtomTest, DamageGivesACodeOrAResult) {
    ReportLog log;
    looks::RawLutBlockSpec spec;
    spec.design = looks::RawLutBlockSpec::Design::Data;
    spec.designKey = "key";
    spec.designData = {1, 2, 3};
    spec.note = "a note";
    spec.meshPoints = 3;
    spec.samples = looks::rampMesh(3);
    const std::vector<uint8_t> block = looks::rawLutBlock(spec);
    NoCamImageCore core(1, 3);
    // Every truncation in 4-byte steps, including the empty one, must give a nonzero code.
    for (std::size_t cut = 0; cut < block.size(); cut += 4) {
        std::vector<uint8_t> part(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_NE(give(core, part), 0) << cut;
    }
    // Each single-byte inversion may be accepted or refused; only the call itself is exercised.
    for (std::size_t at = 0; at < block.size(); ++at) {
        std::vector<uint8_t> f = block;
        f[at] ^= 0xFF;
        give(core, f);
    }
    // After all that damage, the same core must still accept the intact block.
    EXPECT_EQ(give(core, block), 0);
}

}  // namespace
}  // namespace CameraImageCore
