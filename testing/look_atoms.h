// Writers of the look data that clips and look files carry, for tests: the four QuickTime
// look atoms and the 3D LUT atom (big-endian), the raw header's "KRFLUT3D" LUT block and the
// binary look file (little-endian).
//
// They write the documented offsets directly and never call the colour library: the MD5 of
// the LUT block comes from libmd and the look file's CRC from zlib. Every field a test may
// want wrong is a member of the options struct it starts from.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fixtures::looks {

// The 19 video look values in atom order: 4002, 4001, 5051, 5040, 5061 … 5075.
using VideoParameters = std::array<float, 19>;
// The defaults: 0.5, 0.5, 1, 1, six saturations 1, slopes 1, gammas 1, pedestals 0.
VideoParameters defaultVideoParameters();

// The ten CDL values in atom order: 3040, 3011 … 3013, 3001 … 3003, 3021 … 3023.
using CdlParameters = std::array<float, 10>;
CdlParameters defaultCdlParameters();

// "com.kelm.camera.look.video_param": 44 bytes, the first ten video values.
std::vector<uint8_t> videoParamAtom(const VideoParameters& values, uint16_t version = 1);

// "com.kelm.camera.look.video_param_v2" and "…_with_target_colorspace": 88 + the name
// rounded up to 4; storedSize replaces the size written at 0.
std::vector<uint8_t> videoParamV2Atom(const VideoParameters& values, const std::string& colorSpaceName,
                                      uint16_t version = 2, std::optional<uint32_t> storedSize = {});

// "com.apple.proapps.color.asc-cdl": 44 bytes.
std::vector<uint8_t> ascCdlAtom(const CdlParameters& values, uint16_t version = 1);

// "com.kelm.camera.look.information": 76 + the note rounded up to 4.
std::vector<uint8_t> lookInformationAtom(const std::string& lutFileName, const std::string& note,
                                         uint16_t version = 1, std::optional<uint32_t> storedSize = {});

// The 3D LUT atoms ("com.kelm.camera.look.lut3d…", plain, ".master" and "_with_cdl").
struct Lut3dAtomSpec {
    std::string colorSpaceName = "com.apple.proapps.colorspace.rec1886";
    uint16_t meshPoints = 33;
    // 3·meshPoints³ samples, red grid index slowest; empty gives rampMesh(meshPoints).
    std::vector<uint16_t> samples;
    float gain = 1;
    float offset = 0;
    uint32_t manufacturer = 0x4B4C4F4B;
    uint16_t version = 1;
    uint32_t scale = 65535;
    // Replaces the header size written at 0 (the samples still start at 28 + name rounded).
    std::optional<uint32_t> storedHeaderSize;
};
std::vector<uint8_t> lut3dAtom(const Lut3dAtomSpec& spec);

// The raw header's LUT block.
struct RawLutBlockSpec {
    uint32_t version = 1;
    uint32_t revision = 0;
    std::string lutFileName;
    std::string shortColorSpaceName = "rec1886";
    uint32_t meshPoints = 33;
    uint32_t scale = 65535;
    uint16_t lookFlags = 0;
    uint16_t planar = 0;
    // 3·meshPoints³ samples; empty gives rampMesh(meshPoints).
    std::vector<uint16_t> samples;
    // The design block: none, the video parameter block (key "com.kelm.kct.video_param"), or a
    // key with design data.
    enum class Design { None, VideoParameters, Data } design = Design::None;
    VideoParameters videoParameters = defaultVideoParameters();
    uint16_t videoBlockVersion = 1;
    uint32_t videoBlockSize = 84;
    std::string designKey;
    std::vector<uint8_t> designData;
    std::string note;
};
std::vector<uint8_t> rawLutBlock(const RawLutBlockSpec& spec);

// The binary look file.
struct LookFileSpec {
    uint32_t version = 3;
    // (id, value) in file order; defaultLookParameters() gives the 29 of a fresh core.
    std::vector<std::pair<uint32_t, float>> parameters;
    // 3·33³ samples for a file with a LUT; empty for none.
    std::vector<uint16_t> lut;
    uint32_t meshPoints = 33;
    uint16_t lookFlags = 0;
    std::string lutFileName;
    std::string note;
    std::string designKey;
    std::vector<uint8_t> designData;
    std::string colorSpaceName = "com.apple.proapps.colorspace.rec1886";
};
std::vector<uint8_t> lookFile(const LookFileSpec& spec);
// The 29 look parameters of a fresh core with their defaults, in file order.
std::vector<std::pair<uint32_t, float>> defaultLookParameters();

// A mesh whose samples rise with their grid coordinates (interleaved, scale 65535).
std::vector<uint16_t> rampMesh(uint32_t meshPoints);

// Byte helpers of the writers, for tests that patch fields.
void putLe16(std::vector<uint8_t>& b, std::size_t at, uint16_t v);
void putLe32(std::vector<uint8_t>& b, std::size_t at, uint32_t v);
void putBe16(std::vector<uint8_t>& b, std::size_t at, uint16_t v);
void putBe32(std::vector<uint8_t>& b, std::size_t at, uint32_t v);
// zlib's CRC-32 of bytes 12 onwards, stored at 8 (a look file after a patch).
void restoreLookFileCrc(std::vector<uint8_t>& file);

}  // namespace fixtures::looks
