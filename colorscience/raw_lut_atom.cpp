/*
 * Serializes the core's 3D LUT and its companion data into a self-describing metadata atom, and
 * reads such an atom back into the core and its look file. A fixed header holds the identifier,
 * version, revision, total size, an MD5 digest, the LUT file name, the target colour-space name
 * and six offset/size words. The LUT block follows at kHeaderSize, and the design block and the
 * look note are packed at the end, the note last. A design block keyed with the video parameter
 * key carries the video look's parameters instead of user design data, and an atom carrying it is
 * read without a LUT. write needs a buffer of atomSize() bytes.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "colorscience/cic_signal.h"
#include "colorscience/color_spaces.h"
#include "colorscience/crc_md5.h"
#include "colorscience/kelm2_image_core.h"
#include "colorscience/look_limits.h"
#include "colorscience/metadata_atoms.h"

namespace CameraImageCore {

namespace {

using atom_detail::illegalSize;
using atom_detail::kVideoIds;
using atom_detail::textLength;

// Compared as all 8 bytes with no terminator; the version word follows at offset 8.
constexpr char kIdentifier[8] = {'K', 'R', 'F', 'L', 'U', 'T', '3', 'D'};
// Every design block begins with a key field of this many bytes; the key text is zero-padded, and
// read refuses a design block shorter than this.
constexpr std::size_t kKeySize = 64;

// The key of a design block that holds the video parameter block, padded to 64 bytes.
const uint8_t* videoKeyBlock() {
    // Built once on first use; the zero padding makes the 64-byte memcmp in read and
    // readDesignData match only the exact key text.
    static const auto block = [] {
        std::array<uint8_t, kKeySize> b{};
        std::memcpy(b.data(), Kelm2LookFile::kVideoParamKey, std::strlen(Kelm2LookFile::kVideoParamKey));
        return b;
    }();
    return block.data();
}

// Reads byte by byte through readLittleEndian, so atom fields need no alignment.
uint32_t le32At(const uint8_t* p) {
    uint32_t v = 0;
    readLittleEndian(p, v);
    return v;
}

uint16_t le16At(const uint8_t* p) {
    uint16_t v = 0;
    readLittleEndian(p, v);
    return v;
}

// Bytes of an n×n×n mesh of three 16-bit samples, computed in 64 bits: n = 33 gives 35937 × 6 =
// 215622 bytes.
uint64_t meshBytes(uint64_t n) { return 6 * n * n * n; }

}  // namespace

Kelm2KelmrawVideoLutHandler::Kelm2KelmrawVideoLutHandler(Kelm2ImageCore* core) : Kelm2MetaDataHandler(core) {}

Kelm2KelmrawVideoLutHandler::~Kelm2KelmrawVideoLutHandler() = default;

// Without a 3D LUT in the core, the cached geometry keeps its last values (the reset defaults or
// what read stored), and the LUT block is still sized and written from them.
void Kelm2KelmrawVideoLutHandler::refreshGeometry() {
    if (!core_->hasLut3d()) return;
    int32_t scale = 0, n = 0, planar = 0;
    core_->getLut3dFormat(scale, n, planar);
    scale_ = static_cast<uint32_t>(scale);
    meshPoints_ = static_cast<uint32_t>(n);
    planar_ = static_cast<uint32_t>(planar);
}

uint32_t Kelm2KelmrawVideoLutHandler::getLutBlockSize() {
    refreshGeometry();
    // Twelve head bytes (mesh points, scale, flags, planar) plus the samples: with the default 33
    // points, 12 + 215622 = 215634 before round4.
    return atom_detail::round4(12 + static_cast<uint32_t>(meshBytes(meshPoints_)));
}

uint32_t Kelm2KelmrawVideoLutHandler::getNoteBlockSize() {
    return atom_detail::round4(core_->getLookFileObject()->getLookNoteLength());
}

uint32_t Kelm2KelmrawVideoLutHandler::getDesignDataSize() {
    // Without a 3D LUT the block is the video key plus the video parameters, so it is never
    // absent; with one, zero design data means no design block at all.
    if (!core_->hasLut3d()) return 64 + kVideoBlockSize;
    const uint32_t d = core_->getLutDesignDataLength();
    return d ? d + 64 : 0;
}

uint32_t Kelm2KelmrawVideoLutHandler::atomSize() {
    return kHeaderSize + getNoteBlockSize() + getLutBlockSize() + getDesignDataSize();
}

// ---- Writing ------------------------------------------------------------------------------

void Kelm2KelmrawVideoLutHandler::writeVideoParameters(uint8_t* block) {
    // Video block layout: its own size, a 16-bit version, 16 zero bits, then one float per id of
    // kVideoIds in that order, the same order readVideoParameters reads back.
    uint8_t* at = writeLittleEndian(block, kVideoBlockSize);
    at = writeLittleEndian(at, videoBlockVersion_);
    at = writeLittleEndian(at, uint16_t{0});
    for (int32_t id : kVideoIds) {
        double v = 0;
        core_->getParameter(id, v);
        at = writeLittleEndian(at, static_cast<float>(v));
    }
}

void Kelm2KelmrawVideoLutHandler::write(uint8_t* buffer) {
    Kelm2LookFile& file = *core_->getLookFileObject();
    const uint32_t n = atomSize();
    // Zeroing first leaves unused name bytes and padding at zero, and those bytes enter the
    // digest.
    std::memset(buffer, 0, n);
    std::memcpy(buffer, kIdentifier, sizeof kIdentifier);
    writeLittleEndian(buffer + 8, version_);
    writeLittleEndian(buffer + 12, revision_);
    writeLittleEndian(buffer + 16, n);
    const uint16_t nameLength = file.getLutFileNameLength();
    if (nameLength > look_limits::kMaxNameLength)
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal value for length of the lut file name!");
    std::memcpy(buffer + 36, file.getLutFileName(), nameLength);
    // A colour space set on this handler takes precedence over the core's target.
    const DisplayColorSpace* space = colorSpace_ ? colorSpace_ : core_->getTargetColorSpace();
    const std::size_t spaceLength = space->nameLength();
    // The name is stored without its first kPrefixLength bytes; a name no longer than the prefix
    // leaves the field zeroed.
    if (spaceLength > kPrefixLength)
        std::memcpy(buffer + 100, space->name() + kPrefixLength,
                    std::min(spaceLength - kPrefixLength, look_limits::kMaxNameLength));

    const uint32_t lutBlock = getLutBlockSize();
    const uint32_t designSize = getDesignDataSize();
    // Absent blocks store kAbsent in both their offset and size words; read tests only the offset
    // words.
    const uint32_t d = designSize ? designSize : kAbsent;
    const uint32_t noteLength = file.getLookNoteLength();
    const uint32_t m = noteLength ? atom_detail::round4(noteLength) : kAbsent;
    const uint32_t noteOffset = noteLength ? n - m : kAbsent;
    // Blocks are laid out from the end: with n = 1000, m = 12 and designSize = 200, the note sits
    // at 988 and the design block at 788.
    const uint32_t designOffset = designSize ? (noteLength ? noteOffset : n) - designSize : kAbsent;
    writeLittleEndian(buffer + 164, kHeaderSize);
    writeLittleEndian(buffer + 168, lutBlock);
    writeLittleEndian(buffer + 172, designOffset);
    writeLittleEndian(buffer + 176, d);
    writeLittleEndian(buffer + 180, noteOffset);
    writeLittleEndian(buffer + 184, m);

    // The LUT block is always written at kHeaderSize, even when the core has no 3D LUT.
    getLutGeometry(buffer + kHeaderSize);
    exportLut(buffer + kHeaderSize + 12);
    if (designSize) writeDesignData(buffer + designOffset);
    if (noteLength) std::memcpy(buffer + noteOffset, file.getLookNote(), noteLength);

    // The digest covers every byte from the name field to the end and is stored in the 16 bytes
    // just before it, so it must come after all blocks are written; identifier, version, revision
    // and size lie outside it.
    Md5 md5;
    md5.update(buffer + 36, n - 36);
    md5.final(buffer + 20);
}

void Kelm2KelmrawVideoLutHandler::getLutGeometry(uint8_t* head) {
    refreshGeometry();
    head = writeLittleEndian(head, meshPoints_);
    head = writeLittleEndian(head, scale_);
    head = writeLittleEndian(head, core_->getLookFileObject()->getLookFlags());
    writeLittleEndian(head, static_cast<uint16_t>(planar_));
}

void Kelm2KelmrawVideoLutHandler::exportLut(uint8_t* out) {
    // Three 16-bit samples per mesh point, so half of meshBytes.
    std::vector<uint16_t> samples(static_cast<std::size_t>(meshBytes(meshPoints_) / 2));
    // Node 10 is the same node loadLut fills and reset clears.
    core_->get3dLutNodeInt(10, static_cast<int32_t>(meshPoints_), samples.data(), planar_ != 0,
                           static_cast<int32_t>(scale_), false);
    for (uint16_t v : samples) out = writeLittleEndian(out, v);
}

int32_t Kelm2KelmrawVideoLutHandler::writeDesignData(uint8_t* block) {
    const uint32_t size = getDesignDataSize();
    // write calls this only with a nonzero size; any other caller gets kCicCalibrationData when
    // there is no design block.
    if (size == 0) return kCicCalibrationData;
    std::memset(block, 0, kKeySize);
    if (core_->hasLut3d()) {
        Kelm2LookFile& file = *core_->getLookFileObject();
        uint16_t keyLength = 0;
        const char* key = file.getDesignDataKey(keyLength);
        // A longer key is cut to 64 bytes; a shorter one leaves the rest of the key field zero.
        std::memcpy(block, key, std::min<std::size_t>(keyLength, kKeySize));
        // The design data fills the rest of the block, size − 64 bytes.
        std::memcpy(block + kKeySize, file.getDesignData(), size - kKeySize);
    } else {
        std::memcpy(block, videoKeyBlock(), kKeySize);
        writeVideoParameters(block + kKeySize);
    }
    return kCicSuccess;
}

// ---- Reading ------------------------------------------------------------------------------

void Kelm2KelmrawVideoLutHandler::readVideoParameters(const uint8_t* block, uint32_t size) {
    if (size < kVideoBlockSize) illegalSize(CIC_LOCATION);
    // The version is checked before the stored size, so a newer block of another size reports the
    // version error.
    if (le16At(block + 4) > videoBlockVersion_)
        throw CicSignal(kCicUnknownMetadataVersion, CIC_LOCATION, "Unknown video parameter metadata version!");
    if (le32At(block) != kVideoBlockSize)
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal size of video parameter  metadata buffer!");
    const uint8_t* at = block + 8;
    for (int32_t id : kVideoIds) {
        float v = 0;
        at = readLittleEndian(at, v);
        core_->setParameter(id, static_cast<double>(v));
    }
}

int32_t Kelm2KelmrawVideoLutHandler::getTargetColorSpaceIndex(const uint8_t* atom, uint32_t size) {
    // The colour-space name field ends at byte 164, hence the minimum.
    if (!atom || size < 164) illegalSize(CIC_LOCATION);
    const int32_t index = atom_detail::findColorSpace(*core_, atom + 100, 64, kPrefixLength, true);
    if (index < 0) throw CicSignal(kCicUnknownColorSpaceName, CIC_LOCATION, "Unknown target color space name!");
    return index;
}

void Kelm2KelmrawVideoLutHandler::loadLut(const uint8_t* samples) {
    // Nothing samples the user LUT between the resize and setLut3d; a failure there resets
    // this handler, which clears the core's LUT.
    table_.resize(static_cast<std::size_t>(meshBytes(meshPoints_) / 2));
    // Samples go from little-endian into the owned table, which the core is handed by pointer;
    // reset clears the core's LUT before freeing it.
    for (uint16_t& v : table_) samples = readLittleEndian(samples, v);
    const int32_t code = core_->setLut3d(10, static_cast<int32_t>(meshPoints_), table_.data(), planar_ != 0,
                                         static_cast<int32_t>(scale_));
    if (code != kCicSuccess) throw CicSignal(code, CIC_LOCATION, "Error by loading 3d lut!");
}

void Kelm2KelmrawVideoLutHandler::readDesignData(const uint8_t* block, uint32_t size) {
    if (size == 0) return;
    // A nonempty block shorter than the key field is refused.
    if (!block || size < kKeySize) illegalSize(CIC_LOCATION);
    const uint32_t dataSize = size - static_cast<uint32_t>(kKeySize);
    // The video key selects the video parameter layout; any other key is user design data.
    if (std::memcmp(block, videoKeyBlock(), kKeySize) == 0) {
        readVideoParameters(block + kKeySize, dataSize);
    } else {
        // The core reports its own refusals (an over-long design block, say).
        core_->setLutDesignDataKey(reinterpret_cast<const char*>(block), textLength(block, kKeySize));
        core_->setLutDesignData(block + kKeySize, dataSize);
    }
}

void Kelm2KelmrawVideoLutHandler::read(const uint8_t* buffer, uint32_t size) {
    if (!buffer || size < kHeaderSize) illegalSize(CIC_LOCATION);
    if (std::memcmp(buffer, kIdentifier, sizeof kIdentifier) != 0)
        throw CicSignal(kCicMagicMismatch, CIC_LOCATION, "The magic word does not match!");
    // A version or revision newer than this handler's is refused; older ones are read with the
    // current layout.
    if (le32At(buffer + 8) > version_)
        throw CicSignal(kCicUnknownMetadataVersion, CIC_LOCATION, "Unknown metadata version!");
    if (le32At(buffer + 12) > revision_)
        throw CicSignal(kCicUnknownRevision, CIC_LOCATION, "Unknown metadata reversion!");
    // The atom ends at its stored size, which lies within the bytes held.
    const uint32_t total = le32At(buffer + 16);
    // From here every block is checked against total, not size, so bytes held beyond the atom are
    // ignored.
    if (total > size || total < kHeaderSize) illegalSize(CIC_LOCATION);
    // A block [offset, offset + length) inside the atom.
    auto inside = [total](uint32_t offset, uint32_t length) { return offset <= total && length <= total - offset; };

    const uint32_t designOffset = le32At(buffer + 172);
    const uint32_t designSize = le32At(buffer + 176);
    const bool hasDesign = designOffset != kAbsent;
    if (hasDesign && (designSize < kKeySize || !inside(designOffset, designSize))) illegalSize(CIC_LOCATION);
    const uint8_t* design = hasDesign ? buffer + designOffset : nullptr;
    // An atom without a design block also counts as carrying a user LUT.
    userLut_ = !hasDesign || std::memcmp(design, videoKeyBlock(), kKeySize) != 0;

    Kelm2LookFile& file = *core_->getLookFileObject();
    if (userLut_)
        file.setLutFileName(reinterpret_cast<const char*>(buffer + 36), textLength(buffer + 36, 64));

    // The name must match a known colour space even when no user LUT is carried.
    const int32_t index = getTargetColorSpaceIndex(buffer, size);
    DisplayColorSpace* named = core_->getColorSpace(index);
    // The look file's target changes only when no handler colour space is set or its name differs.
    if (!colorSpace_ || !colorSpace_->nameEquals(named->name(), 0)) file.setTargetColorSpace(index);

    if (userLut_) {
        const uint32_t lutOffset = le32At(buffer + 164);
        // Passing this also guarantees lutOffset + 12 ≤ total, so the sample range checked below
        // cannot wrap.
        if (!inside(lutOffset, 12)) illegalSize(CIC_LOCATION);
        const uint8_t* head = buffer + lutOffset;
        const uint32_t n = le32At(head);
        const uint32_t scale = le32At(head + 4);
        if (n < look_limits::kMinMeshPoints || n > look_limits::kMaxMeshPoints)
            throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal number of meshpoints!");
        if (scale == 0)
            throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal scaling factor value!");
        const uint32_t sampleBytes = static_cast<uint32_t>(meshBytes(n));
        if (!inside(lutOffset + 12, sampleBytes)) illegalSize(CIC_LOCATION);
        // Geometry is stored before loadLut, which uses it to size the table and to describe the
        // LUT to the core.
        meshPoints_ = n;
        scale_ = scale;
        // The 16-bit planar word is reduced to 0 or 1.
        planar_ = le16At(head + 10) != 0 ? 1 : 0;
        file.setLookFlags(le16At(head + 8));
        loadLut(head + 12);
    }

    if (hasDesign) readDesignData(design, designSize);

    const uint32_t noteOffset = le32At(buffer + 180);
    // write stores the padded length as the size, so the look note read here includes the zero
    // padding.
    if (noteOffset != kAbsent) {
        const uint32_t noteSize = le32At(buffer + 184);
        if (!inside(noteOffset, noteSize)) illegalSize(CIC_LOCATION);
        file.setLookNote(reinterpret_cast<const char*>(buffer + noteOffset), noteSize);
    }
}

void Kelm2KelmrawVideoLutHandler::reset() {
    version_ = 1;
    revision_ = 0;
    userLut_ = false;
    videoBlockVersion_ = 1;
    // Defaults: a 33-point interleaved mesh with scale 65535, the geometry used while the core has
    // no 3D LUT.
    scale_ = 65535;
    meshPoints_ = 33;
    planar_ = 0;
    Kelm2LookFile& file = *core_->getLookFileObject();
    file.setTargetColorSpace(0);
    // The core lets go of the table before it is freed.
    core_->clearLut3d(10);
    table_.clear();
    table_.shrink_to_fit();
    file.clear();
    // Video parameters return to the core's defaults, so a later write without a 3D LUT stores
    // those values.
    for (int32_t id : kVideoIds) core_->resetParameter(id);
}

}  // namespace CameraImageCore
