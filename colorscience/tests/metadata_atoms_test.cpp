/*
 * Tests the metadata-atom interface of NoCamImageCore. give passes the bytes of an atom under a
 * key to setMetaDataAtom. take reads an atom back by size and then bytes, into a buffer filled
 * with 0xEE so skipped bytes show up. For each key the tests check which versions are accepted,
 * which are refused with 14, and which sizes or stored lengths are refused with 3, and they
 * compare the atom written back with the fixture builder's. The last test cuts and flips every
 * kind of atom, and truncations must be refused.
 */
#include "colorscience/metadata_atoms.h"

#include "colorscience/no_cam_image_core.h"
#include "colorscience/tests/report_log.h"
#include "testing/look_atoms.h"
#include "colorscience/tests/core_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace CameraImageCore {
namespace {

namespace looks = fixtures::looks;

constexpr const char* kVideoParam = "com.kelm.camera.look.video_param";
constexpr const char* kVideoParamV2 = "com.kelm.camera.look.video_param_v2";
constexpr const char* kTargetParam = "com.kelm.camera.look.video_param_with_target_colorspace";
constexpr const char* kCdl = "com.apple.proapps.color.asc-cdl";
constexpr const char* kInfo = "com.kelm.camera.look.information";
constexpr const char* kLut = "com.kelm.camera.look.lut3d";
constexpr const char* kLutMaster = "com.kelm.camera.look.lut3d.master";
constexpr const char* kCdlLut = "com.kelm.camera.look.lut3d_with_cdl";

int32_t give(NoCamImageCore& core, const char* key, const std::vector<uint8_t>& atom) {
    return core.setMetaDataAtom(key, atom.data(), static_cast<uint32_t>(atom.size()));
}

std::vector<uint8_t> take(NoCamImageCore& core, const char* key) {
    uint32_t size = 0;
    EXPECT_EQ(core.getMetaDataAtomSize(key, size), 0) << key;
    std::vector<uint8_t> atom(size, 0xEE);
    EXPECT_EQ(core.getMetaDataAtom(key, atom.data()), 0) << key;
    return atom;
}

looks::VideoParameters someVideoParameters() {
    looks::VideoParameters v = looks::defaultVideoParameters();
    // Shifts the defaults alternately by −0.0625 and +0.125, so every value differs from its
    // default.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] += (i % 2 ? 0.125f : -0.0625f);
    return v;
}

TEST(MetadataAtomsTest, VideoParameterAtom) {
    ReportLog log;
    const looks::VideoParameters v = someVideoParameters();
    // Versions 0 and 1 are both read, but the atom is always written back as version 1.
    for (uint16_t version : {0, 1}) {
        NoCamImageCore core(1, 3);
        ASSERT_EQ(give(core, kVideoParam, looks::videoParamAtom(v, version)), 0);
        EXPECT_EQ(parameter(core, 4002), static_cast<double>(v[0]));
        EXPECT_EQ(parameter(core, 5066), static_cast<double>(v[9]));
        EXPECT_EQ(parameter(core, 5067), 1.0);  // not in this atom
        EXPECT_EQ(take(core, kVideoParam), looks::videoParamAtom(v, 1));
    }
    NoCamImageCore core(1, 3);
    // A refused version leaves the fresh core's default of 0.5 for 4002.
    EXPECT_EQ(give(core, kVideoParam, looks::videoParamAtom(v, 2)), 14);
    EXPECT_TRUE(log.contains("Unknown version of metadata!"));
    EXPECT_EQ(parameter(core, 4002), 0.5);
    EXPECT_EQ(give(core, kVideoParam, {}), 3);
    EXPECT_TRUE(log.contains("Illegal size of metadata buffer!"));
    std::vector<uint8_t> shortAtom = looks::videoParamAtom(v, 1);
    // 43 bytes is short of a whole atom, which gives code 3 as the empty atom does.
    shortAtom.resize(43);
    EXPECT_EQ(give(core, kVideoParam, shortAtom), 3);
    // A value outside its range: the atom is taken, that parameter keeps its default.
    looks::VideoParameters out = v;
    out[0] = 7;
    // The atom is still accepted with 0. Only the out-of-range v[0], which maps to 4002, is
    // dropped, while v[1] reaches 4001.
    ASSERT_EQ(give(core, kVideoParam, looks::videoParamAtom(out, 1)), 0);
    EXPECT_EQ(parameter(core, 4002), 0.5);
    EXPECT_EQ(parameter(core, 4001), static_cast<double>(v[1]));
}

TEST(MetadataAtomsTest, ExtendedVideoParameterAtom) {
    ReportLog log;
    const looks::VideoParameters v = someVideoParameters();
    const std::string p3d65 = "com.apple.proapps.colorspace.p3.d65.gamma26";
    {
        NoCamImageCore core(1, 3);
        // The name selects colour space 3, and v[18] maps to 5075.
        ASSERT_EQ(give(core, kVideoParamV2, looks::videoParamV2Atom(v, p3d65)), 0);
        EXPECT_EQ(core.getTargetColorSpace(), core.getColorSpace(3));
        EXPECT_EQ(parameter(core, 5075), static_cast<double>(v[18]));
        // Both keys share the handler and write the same bytes.
        EXPECT_EQ(take(core, kTargetParam), looks::videoParamV2Atom(v, p3d65));
        EXPECT_EQ(take(core, kVideoParamV2), looks::videoParamV2Atom(v, p3d65));
    }
    for (uint16_t version : {0, 1}) {
        NoCamImageCore core(1, 3);
        ASSERT_EQ(give(core, kTargetParam, looks::videoParamV2Atom(v, p3d65, version)), 0);
        EXPECT_EQ(parameter(core, 5040), static_cast<double>(v[3]));
        // Version 0 of this atom also leaves 5067 at its default.
        EXPECT_EQ(parameter(core, 5067), 1.0) << version;
    }
    {
        // The alternate name selects the same space.
        NoCamImageCore core(1, 3);
        ASSERT_EQ(give(core, kVideoParamV2, looks::videoParamV2Atom(v, "com.apple.proapps.colorspace.dci.p3.gamma26")), 0);
        EXPECT_EQ(core.getTargetColorSpace(), core.getColorSpace(2));
    }
    {
        // A refused atom leaves colour space 0.
        NoCamImageCore core(1, 3);
        // A fourth builder argument of 200 or 128 is refused with 3, and the 128 case logs the
        // header-size message. Version 2 itself is accepted, and 3 is refused with 14.
        EXPECT_EQ(give(core, kVideoParamV2, looks::videoParamV2Atom(v, p3d65, 2, 200)), 3);
        EXPECT_EQ(core.getTargetColorSpace(), core.getColorSpace(0));
        EXPECT_EQ(give(core, kVideoParamV2, looks::videoParamV2Atom(v, p3d65, 2, 128)), 3);
        EXPECT_TRUE(log.contains("Wrong size of the header in the structure"));
        EXPECT_EQ(core.getTargetColorSpace(), core.getColorSpace(0));
        EXPECT_EQ(parameter(core, 4002), 0.5);
        // An unmatched colour-space name gives 15.
        EXPECT_EQ(give(core, kVideoParamV2, looks::videoParamV2Atom(v, "com.apple.proapps.colorspace.rec709")), 15);
        EXPECT_EQ(give(core, kVideoParamV2, looks::videoParamV2Atom(v, p3d65, 3)), 14);
        // A name length beyond the bytes held.
        std::vector<uint8_t> atom = looks::videoParamV2Atom(v, p3d65);
        // Atoms are big-endian, unlike the look file. The word at offset 84 is the name length,
        // raised to 60, beyond the bytes the atom holds.
        looks::putBe16(atom, 84, 60);
        EXPECT_EQ(give(core, kVideoParamV2, atom), 3);
    }
}

TEST(MetadataAtomsTest, CdlAtom) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    const looks::CdlParameters cdl = {0.75f, 1.25f, 1, 0.5f, 0.125f, 0, -0.25f, 1, 1.5f, 2};
    // Only four of the ten values are checked: cdl[0] maps to 3040, cdl[1] to 3011, cdl[6] to 3003
    // and cdl[9] to 3023.
    ASSERT_EQ(give(core, kCdl, looks::ascCdlAtom(cdl)), 0);
    EXPECT_EQ(parameter(core, 3040), 0.75);
    EXPECT_EQ(parameter(core, 3011), 1.25);
    EXPECT_EQ(parameter(core, 3003), -0.25);
    EXPECT_EQ(parameter(core, 3023), 2.0);
    EXPECT_EQ(take(core, kCdl), looks::ascCdlAtom(cdl));
    EXPECT_EQ(give(core, kCdl, looks::ascCdlAtom(cdl, 2)), 14);
    // The refused version-2 atom still resets 3011 from 1.25 back to its default of 1.0.
    EXPECT_EQ(parameter(core, 3011), 1.0);
}

TEST(MetadataAtomsTest, InformationAtom) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    const std::vector<uint8_t> atom = looks::lookInformationAtom("grade.cube", "hello", 1);
    // A version-1 atom holding "grade.cube" and "hello" takes 84 bytes.
    EXPECT_EQ(atom.size(), 84u);
    ASSERT_EQ(give(core, kInfo, atom), 0);
    EXPECT_STREQ(core.getLookFileObject()->getLutFileName(), "grade.cube");
    EXPECT_STREQ(core.getLookFileObject()->getLookNote(), "hello");
    EXPECT_EQ(take(core, kInfo), atom);
    ASSERT_EQ(core.setTargetColorSpace(core.getColorSpace(1)), 0);
    // Once the target colour space is changed, the same name and note are written in the version-2
    // form.
    EXPECT_EQ(take(core, kInfo), looks::lookInformationAtom("grade.cube", "hello", 2));
    for (uint16_t version : {0, 2}) EXPECT_EQ(give(core, kInfo, looks::lookInformationAtom("a", "b", version)), 0);
    EXPECT_EQ(give(core, kInfo, looks::lookInformationAtom("a", "b", 3)), 14);

    // The 65-character name is refused, and the name already held is cleared too.
    EXPECT_EQ(give(core, kInfo, looks::lookInformationAtom(std::string(65, 'x'), "", 1)), 3);
    EXPECT_TRUE(log.contains("Length of the lut file name exceed maximal allowed length!"));
    EXPECT_STREQ(core.getLookFileObject()->getLutFileName(), "");
    EXPECT_EQ(give(core, kInfo, looks::lookInformationAtom("a", "note", 1, 76)), 3);
    EXPECT_TRUE(log.contains("Wrong size of the header in the structure"));
    std::vector<uint8_t> noteTooLong = looks::lookInformationAtom("a", "note", 1);
    // The word at offset 74 claims a 9-byte note where "note" has 4 bytes.
    looks::putBe16(noteTooLong, 74, 9);
    EXPECT_EQ(give(core, kInfo, noteTooLong), 3);

    core.getLookFileObject()->setLutFileName(std::string(64, 'n').c_str(), 64);
    EXPECT_EQ(take(core, kInfo).size(), 76u);
}

TEST(MetadataAtomsTest, LutAtom) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    looks::Lut3dAtomSpec spec;
    spec.samples = looks::rampMesh(33);
    const std::vector<uint8_t> atom = looks::lut3dAtom(spec);
    // A 64-byte header, 33³·6 = 215622 bytes of samples, and 2 bytes that the CDL LUT test shows
    // are zero.
    EXPECT_EQ(atom.size(), 64u + 215624u);
    ASSERT_EQ(give(core, kLut, atom), 0);
    EXPECT_TRUE(core.hasLut3d());
    // Written back: the same header with the core's output gain and offset, the same samples.
    double gain = 0, offset = 0;
    // The written header carries the core's parameters 6001 and 6002, so the expected atom is
    // built with them.
    ASSERT_EQ(core.getParameter(6001, gain), 0);
    ASSERT_EQ(core.getParameter(6002, offset), 0);
    spec.gain = static_cast<float>(gain);
    spec.offset = static_cast<float>(offset);
    EXPECT_EQ(take(core, kLut), looks::lut3dAtom(spec));

    looks::Lut3dAtomSpec wrong = spec;
    wrong.storedHeaderSize = 68;
    EXPECT_EQ(give(core, kLut, looks::lut3dAtom(wrong)), 3);
    EXPECT_TRUE(log.contains("Wrong size of the header in the structure"));
    // A refused LUT atom also removes the LUT installed before it.
    EXPECT_FALSE(core.hasLut3d());
    wrong = spec;
    wrong.meshPoints = 17;
    wrong.samples = looks::rampMesh(17);
    EXPECT_EQ(give(core, kLut, looks::lut3dAtom(wrong)), 3);
    EXPECT_TRUE(log.contains("Illegal number of meshpoints!"));
    wrong = spec;
    wrong.manufacturer = 1;
    // Expected codes: 17 mesh points gives 3, manufacturer 1 gives 8, scale 4095 gives 3, version
    // 2 gives 14, and an atom cut short by 4 bytes gives 3.
    EXPECT_EQ(give(core, kLut, looks::lut3dAtom(wrong)), 8);
    wrong = spec;
    wrong.scale = 4095;
    EXPECT_EQ(give(core, kLut, looks::lut3dAtom(wrong)), 3);
    wrong = spec;
    wrong.version = 2;
    EXPECT_EQ(give(core, kLut, looks::lut3dAtom(wrong)), 14);
    std::vector<uint8_t> cut = atom;
    cut.resize(atom.size() - 4);
    EXPECT_EQ(give(core, kLut, cut), 3);
    EXPECT_FALSE(core.hasLut3d());

    // A LUT for another colour space switches the target first.
    looks::Lut3dAtomSpec rec2020 = spec;
    rec2020.colorSpaceName = "com.apple.proapps.colorspace.rec2020.d65.gamma24";
    // The LUT is accepted, and its colour-space name moves the target to space 1.
    ASSERT_EQ(give(core, kLut, looks::lut3dAtom(rec2020)), 0);
    EXPECT_EQ(core.getTargetColorSpace(), core.getColorSpace(1));
}

TEST(MetadataAtomsTest, CdlLutAtomInstallsNothing) {
    ReportLog log;
    NoCamImageCore core(1, 3);
    looks::Lut3dAtomSpec spec;
    spec.colorSpaceName = "com.apple.proapps.colorspace.p3.dci.gamma26";
    // The atom is accepted and its name sets target space 2, but no LUT is installed.
    ASSERT_EQ(give(core, kCdlLut, looks::lut3dAtom(spec)), 0);
    EXPECT_FALSE(core.hasLut3d());
    EXPECT_EQ(core.getTargetColorSpace(), core.getColorSpace(2));

    // Target 2: the plain key renders for colour space 0 with its name, ".master" for 2.
    const std::vector<uint8_t> plain = take(core, kLut);
    const std::vector<uint8_t> master = take(core, kLutMaster);
    EXPECT_EQ(plain.size(), 64u + 215624u);
    // The name field starts at byte 28; the plain key writes colour space 0's name and the master
    // key writes the target's.
    EXPECT_EQ(std::string(plain.begin() + 28, plain.begin() + 64), "com.apple.proapps.colorspace.rec1886");
    EXPECT_EQ(std::string(master.begin() + 28, master.begin() + 28 + 43), spec.colorSpaceName);
    std::vector<uint16_t> node12(3 * 33 * 33 * 33);
    ASSERT_EQ(core.get3dLutInt(12, 33, node12.data(), false, 65535), 0);
    // The first sample byte is the high byte of the first 16-bit value, so the samples are
    // big-endian.
    EXPECT_EQ(plain[64], node12[0] >> 8);
    EXPECT_EQ(plain[plain.size() - 1], 0);
    EXPECT_EQ(plain[plain.size() - 2], 0);
}

TEST(MetadataAtomsTest, DamageGivesACodeOrAResult) {
    ReportLog log;
    const looks::VideoParameters v = someVideoParameters();
    struct Atom {
        const char* key;
        std::vector<uint8_t> bytes;
    };
    looks::Lut3dAtomSpec lut;
    std::vector<Atom> atoms = {
        {kVideoParam, looks::videoParamAtom(v)},
        {kVideoParamV2, looks::videoParamV2Atom(v, "com.apple.proapps.colorspace.rec2100.d65.pq")},
        {kCdl, looks::ascCdlAtom(looks::defaultCdlParameters())},
        {kInfo, looks::lookInformationAtom("name.cube", "a longer note of some bytes")},
        {kLut, looks::lut3dAtom(lut)},
        {kCdlLut, looks::lut3dAtom(lut)},
    };
    NoCamImageCore core(1, 3);
    for (const Atom& a : atoms) {
        // The CDL LUT atom reads its header only: a cut behind the header is taken.
        const bool headerOnly = std::string(a.key) == kCdlLut;
        // Even cut lengths up to 140 bytes, all against one shared core.
        for (std::size_t cut = 0; cut < std::min<std::size_t>(a.bytes.size(), 140); cut += 2) {
            std::vector<uint8_t> part(a.bytes.begin(), a.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            const int32_t code = give(core, a.key, part);
            if (!headerOnly || cut < 64) {
                EXPECT_NE(code, 0) << a.key << " " << cut;
            }
        }
        // Half the atom and one byte short, which reach past the header into the payload.
        for (std::size_t cut : {a.bytes.size() / 2, a.bytes.size() - 1}) {
            std::vector<uint8_t> part(a.bytes.begin(), a.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            const int32_t code = give(core, a.key, part);
            if (!headerOnly) {
                EXPECT_NE(code, 0) << a.key << " " << cut;
            }
        }
        for (std::size_t at = 0; at < std::min<std::size_t>(a.bytes.size(), 120); ++at) {
            std::vector<uint8_t> f = a.bytes;
            f[at] ^= 0xFF;
            // The return code is ignored; each flipped byte only has to produce a code or a
            // result.
            give(core, a.key, f);
        }
    }
}

}  // namespace
}  // namespace CameraImageCore
