/*
 * Builds the byte images of the look atoms, the raw header's LUT block and the binary look file
 * from their option structs. Each writer first computes its full length, allocates a zero-filled
 * vector of that length, and then stores fields at fixed offsets through the put helpers, so any
 * byte no field covers stays zero. A spec with no samples falls back to rampMesh. Strings are
 * copied without a terminator. The LUT block's MD5 and the look file's CRC are computed last,
 * after every other byte, so a test that patches bytes afterwards must recompute them itself; for
 * the look file, restoreLookFileCrc does that.
 */
#include "testing/look_atoms.h"

#include <md5.h>
#include <zlib.h>

#include <cstring>

namespace fixtures::looks {

namespace {

// Rounds up to a multiple of 4: 0 gives 0, 5 gives 8 and 8 stays 8.
std::size_t round4(std::size_t n) { return (n + 3) / 4 * 4; }

// Copies the float's bit pattern into an integer so the writers can store it with a byte-order
// helper; for example, 1.0f gives 0x3F800000.
uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Copies only the text's bytes, with no terminator; the caller must already have sized b to hold
// at + text.size() bytes.
void putBytes(std::vector<uint8_t>& b, std::size_t at, const std::string& text) {
    std::memcpy(b.data() + at, text.data(), text.size());
}

}  // namespace

// Stores the low byte first: 0x1234 gives 34 12.
void putLe16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void putLe32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void putBe16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

// Stores the high byte first: 0x01020304 gives 01 02 03 04.
void putBe32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

// Sets every value to 1, then the first two to 0.5 and indices 16 to 18 to 0, which gives the
// order listed with VideoParameters.
VideoParameters defaultVideoParameters() {
    VideoParameters v{};
    v.fill(1.0f);
    v[0] = v[1] = 0.5f;
    for (int i = 16; i < 19; ++i) v[i] = 0.0f;
    return v;
}

CdlParameters defaultCdlParameters() { return {1, 1, 1, 1, 0, 0, 0, 1, 1, 1}; }

// Maps each grid coordinate linearly onto 0…65535 and rounds to nearest. For n = 3 the step is
// 32767.5, so the coordinates give 0, 32768 and 65535. One point gives a step of 0 and all-zero
// samples; zero points give an empty mesh.
std::vector<uint16_t> rampMesh(uint32_t meshPoints) {
    const std::size_t n = meshPoints;
    std::vector<uint16_t> mesh(3 * n * n * n);
    const double step = n > 1 ? 65535.0 / static_cast<double>(n - 1) : 0;
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t g = 0; g < n; ++g)
            for (std::size_t b = 0; b < n; ++b) {
                // The samples are interleaved RGB with blue varying fastest: for n = 3, grid point
                // (r, g, b) = (1, 0, 2) starts at 3·((1·3 + 0)·3 + 2) = 33.
                const std::size_t at = 3 * ((r * n + g) * n + b);
                mesh[at] = static_cast<uint16_t>(static_cast<double>(r) * step + 0.5);
                mesh[at + 1] = static_cast<uint16_t>(static_cast<double>(g) * step + 0.5);
                mesh[at + 2] = static_cast<uint16_t>(static_cast<double>(b) * step + 0.5);
            }
    return mesh;
}

// ---- QuickTime atoms (big-endian) ---------------------------------------------------------

std::vector<uint8_t> videoParamAtom(const VideoParameters& values, uint16_t version) {
    // There is no size word: the version goes at 0, bytes 2 and 3 stay zero, and the first ten of
    // the 19 values fill bytes 4 to 43.
    std::vector<uint8_t> b(44, 0);
    putBe16(b, 0, version);
    for (int i = 0; i < 10; ++i) putBe32(b, 4 + 4 * i, floatBits(values[i]));
    return b;
}

std::vector<uint8_t> videoParamV2Atom(const VideoParameters& values, const std::string& colorSpaceName,
                                      uint16_t version, std::optional<uint32_t> storedSize) {
    // The 19 floats fill bytes 8 to 83, the name length goes at 84 and the name at 86; for a
    // 36-character name the atom is 88 + 36 = 124 bytes.
    const std::size_t size = 88 + round4(colorSpaceName.size());
    std::vector<uint8_t> b(size, 0);
    // A given storedSize changes only this word; the buffer keeps the computed length, so a test
    // can make the two disagree.
    putBe32(b, 0, storedSize.value_or(static_cast<uint32_t>(size)));
    putBe16(b, 4, version);
    for (int i = 0; i < 19; ++i) putBe32(b, 8 + 4 * i, floatBits(values[i]));
    putBe16(b, 84, static_cast<uint16_t>(colorSpaceName.size()));
    putBytes(b, 86, colorSpaceName);
    return b;
}

std::vector<uint8_t> ascCdlAtom(const CdlParameters& values, uint16_t version) {
    std::vector<uint8_t> b(44, 0);
    putBe16(b, 0, version);
    for (int i = 0; i < 10; ++i) putBe32(b, 4 + 4 * i, floatBits(values[i]));
    return b;
}

std::vector<uint8_t> lookInformationAtom(const std::string& lutFileName, const std::string& note, uint16_t version,
                                         std::optional<uint32_t> storedSize) {
    // The LUT file name field spans bytes 10 to 73 and is cut to 64 bytes, but the length at 8
    // records the uncut length, so a longer name yields a length larger than the bytes stored. The
    // note length goes at 74 and the note at 76.
    const std::size_t size = 76 + round4(note.size());
    std::vector<uint8_t> b(size, 0);
    putBe32(b, 0, storedSize.value_or(static_cast<uint32_t>(size)));
    putBe16(b, 4, version);
    putBe16(b, 8, static_cast<uint16_t>(lutFileName.size()));
    putBytes(b, 10, lutFileName.substr(0, 64));
    putBe16(b, 74, static_cast<uint16_t>(note.size()));
    putBytes(b, 76, note);
    return b;
}

std::vector<uint8_t> lut3dAtom(const Lut3dAtomSpec& spec) {
    // The samples start at h, two bytes each, and the total is padded to 4. With the default
    // 36-character name h is 64; a 33-point ramp has 107811 samples, or 215622 bytes rounded to
    // 215624, so the atom is 215688 bytes.
    const std::size_t h = 28 + round4(spec.colorSpaceName.size());
    const std::size_t n = spec.meshPoints;
    const std::vector<uint16_t> samples = spec.samples.empty() ? rampMesh(spec.meshPoints) : spec.samples;
    std::vector<uint8_t> b(h + round4(samples.size() * 2), 0);
    // storedHeaderSize changes only the size word; the samples still start at the computed h.
    putBe32(b, 0, spec.storedHeaderSize.value_or(static_cast<uint32_t>(h)));
    putBe32(b, 4, spec.manufacturer);
    putBe16(b, 8, spec.version);
    putBe32(b, 12, spec.scale);
    putBe32(b, 16, floatBits(spec.gain));
    putBe32(b, 20, floatBits(spec.offset));
    putBe16(b, 24, spec.meshPoints);
    putBe16(b, 26, static_cast<uint16_t>(spec.colorSpaceName.size()));
    putBytes(b, 28, spec.colorSpaceName);
    // At most 3·n³ samples are written. The buffer is sized from samples.size(), so extra samples
    // leave zero bytes at the end, and a short vector leaves the rest of the mesh zero.
    for (std::size_t i = 0; i < samples.size() && i < 3 * n * n * n; ++i) putBe16(b, h + 2 * i, samples[i]);
    return b;
}

// ---- Raw header LUT block (little-endian) -------------------------------------------------

std::vector<uint8_t> rawLutBlock(const RawLutBlockSpec& spec) {
    const std::vector<uint16_t> samples = spec.samples.empty() ? rampMesh(spec.meshPoints) : spec.samples;
    // The LUT block holds 12 bytes of mesh points, scale, flags and planar, then the samples,
    // rounded up to 4. A 3-point ramp has 81 samples, so 12 + 162 = 174 rounds to 176.
    const std::size_t lutBlock = round4(12 + samples.size() * 2);
    std::size_t design = 0;
    // 148 is the 64-byte key plus 84 bytes: size (4), version (2), two zero bytes, then 19 floats.
    // A data design is the 64-byte key plus the data.
    if (spec.design == RawLutBlockSpec::Design::VideoParameters) design = 148;
    if (spec.design == RawLutBlockSpec::Design::Data) design = 64 + spec.designData.size();
    const std::size_t noteBlock = round4(spec.note.size());
    // The 192-byte header is followed by the LUT, design and note blocks in that order. A 3-point
    // ramp with no design and no note gives 192 + 176 = 368 bytes.
    const std::size_t total = 192 + lutBlock + design + noteBlock;
    // All ones marks the offset and size of a design or note block that the block does not
    // contain.
    const uint32_t absent = 0xFFFFFFFFu;

    std::vector<uint8_t> b(total, 0);
    putBytes(b, 0, "KRFLUT3D");
    putLe32(b, 8, spec.version);
    putLe32(b, 12, spec.revision);
    putLe32(b, 16, static_cast<uint32_t>(total));
    putBytes(b, 36, spec.lutFileName.substr(0, 64));
    putBytes(b, 100, spec.shortColorSpaceName.substr(0, 64));
    // Bytes 164 to 187 hold offset and size pairs for the LUT, design and note blocks; the LUT
    // block always starts at 192.
    putLe32(b, 164, 192);
    putLe32(b, 168, static_cast<uint32_t>(lutBlock));
    putLe32(b, 172, design ? static_cast<uint32_t>(192 + lutBlock) : absent);
    putLe32(b, 176, design ? static_cast<uint32_t>(design) : absent);
    // The note block always ends the data, so its offset is total minus its rounded size.
    putLe32(b, 180, noteBlock ? static_cast<uint32_t>(total - noteBlock) : absent);
    putLe32(b, 184, noteBlock ? static_cast<uint32_t>(noteBlock) : absent);

    putLe32(b, 192, spec.meshPoints);
    putLe32(b, 196, spec.scale);
    putLe16(b, 200, spec.lookFlags);
    putLe16(b, 202, spec.planar);
    // Unlike lut3dAtom, every given sample is written, and the buffer was sized from the same
    // count.
    for (std::size_t i = 0; i < samples.size(); ++i) putLe16(b, 204 + 2 * i, samples[i]);

    const std::size_t designAt = 192 + lutBlock;
    if (spec.design == RawLutBlockSpec::Design::VideoParameters) {
        putBytes(b, designAt, "com.kelm.kct.video_param");
        // videoBlockSize is written as given and is independent of the 148-byte block actually
        // laid out, so a test can make them disagree.
        putLe32(b, designAt + 64, spec.videoBlockSize);
        putLe16(b, designAt + 68, spec.videoBlockVersion);
        for (int i = 0; i < 19; ++i) putLe32(b, designAt + 72 + 4 * i, floatBits(spec.videoParameters[i]));
    } else if (spec.design == RawLutBlockSpec::Design::Data) {
        putBytes(b, designAt, spec.designKey.substr(0, 64));
        if (!spec.designData.empty())
            std::memcpy(b.data() + designAt + 64, spec.designData.data(), spec.designData.size());
    }
    // An empty note writes nothing.
    putBytes(b, total - noteBlock, spec.note);

    // The MD5 covers bytes 36 to the end and is stored at 20 to 35, so the magic, version,
    // revision and total size are outside it. Any later change at byte 36 or beyond makes the
    // stored digest disagree.
    MD5_CTX md5;
    MD5Init(&md5);
    MD5Update(&md5, b.data() + 36, total - 36);
    uint8_t digest[16];
    MD5Final(digest, &md5);
    std::memcpy(b.data() + 20, digest, 16);
    return b;
}

// ---- Binary look file (little-endian) -----------------------------------------------------

std::vector<std::pair<uint32_t, float>> defaultLookParameters() {
    // 14 listed pairs plus 12 saturations (5061 to 5072) plus 3 pedestals (5073 to 5075) make 29.
    std::vector<std::pair<uint32_t, float>> p = {
        {3011, 1}, {3012, 1}, {3013, 1}, {3001, 0}, {3002, 0}, {3003, 0}, {3021, 1}, {3022, 1},
        {3023, 1}, {3040, 1}, {4002, 0.5f}, {4001, 0.5f}, {5040, 1}, {5051, 1}};
    for (uint32_t id = 5061; id <= 5072; ++id) p.push_back({id, 1.0f});
    for (uint32_t id = 5073; id <= 5075; ++id) p.push_back({id, 0.0f});
    return p;
}

std::vector<uint8_t> lookFile(const LookFileSpec& spec) {
    const std::size_t c = spec.parameters.size();
    const std::size_t parameterOffset = 1408;
    // The parameter table starts at 1408 with 8 bytes per entry (id, then float bits); the LUT
    // follows it, and an offset of 0 means there is no LUT.
    const std::size_t lutOffset = spec.lut.empty() ? 0 : parameterOffset + 8 * c;
    const std::size_t lutBytes = spec.lut.size() * 2;
    const std::size_t designOffset = spec.designData.empty() ? 0 : parameterOffset + 8 * c + lutBytes;
    // For example, 29 parameters and a full 33-point LUT with no design data give 1408 + 232 +
    // 215622 = 217262 bytes.
    const std::size_t total = parameterOffset + 8 * c + lutBytes + spec.designData.size();

    std::vector<uint8_t> b(total, 0);
    putLe32(b, 0, 0x4B4C4F4B);
    putLe32(b, 4, spec.version);
    putLe32(b, 12, static_cast<uint32_t>(parameterOffset));
    putLe32(b, 16, static_cast<uint32_t>(c));
    putLe32(b, 20, static_cast<uint32_t>(lutOffset));
    // The mesh points are written as 0 whenever there is no LUT, whatever spec.meshPoints holds.
    putLe32(b, 24, spec.lut.empty() ? 0 : spec.meshPoints);
    putLe16(b, 28, spec.lookFlags);
    // These lengths record the full string sizes, while the text fields below are cut to 64, 1024
    // and 64 bytes.
    putLe16(b, 30, static_cast<uint16_t>(spec.lutFileName.size()));
    putLe16(b, 32, static_cast<uint16_t>(spec.note.size()));
    putLe16(b, 34, static_cast<uint16_t>(spec.colorSpaceName.size()));
    putBytes(b, 36, spec.designKey.substr(0, 64));
    putLe32(b, 100, static_cast<uint32_t>(designOffset));
    putLe32(b, 104, static_cast<uint32_t>(spec.designData.size()));
    putBytes(b, 256, spec.lutFileName.substr(0, 64));
    putBytes(b, 320, spec.note.substr(0, 1024));
    putBytes(b, 1344, spec.colorSpaceName.substr(0, 64));
    for (std::size_t i = 0; i < c; ++i) {
        putLe32(b, parameterOffset + 8 * i, spec.parameters[i].first);
        putLe32(b, parameterOffset + 8 * i + 4, floatBits(spec.parameters[i].second));
    }
    for (std::size_t i = 0; i < spec.lut.size(); ++i) putLe16(b, lutOffset + 2 * i, spec.lut[i]);
    if (!spec.designData.empty()) std::memcpy(b.data() + designOffset, spec.designData.data(), spec.designData.size());
    // The CRC is computed last so that it covers every field written above.
    restoreLookFileCrc(b);
    return b;
}

// Files shorter than 12 bytes are left untouched; otherwise the CRC-32 of bytes 12 to the end is
// stored little-endian at 8.
void restoreLookFileCrc(std::vector<uint8_t>& file) {
    if (file.size() < 12) return;
    const uLong crc = crc32(0, file.data() + 12, static_cast<uInt>(file.size() - 12));
    putLe32(file, 8, static_cast<uint32_t>(crc));
}

}  // namespace fixtures::looks
