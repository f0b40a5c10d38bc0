/*
 * Reads and writes the metadata atom that carries a 3D LUT: a header naming the target colour
 * space, followed by the samples as big-endian 16-bit values. The base handler writes and checks
 * the header and chooses which colour space name it stores. writeLut appends the samples the core
 * produces for a node that each subclass picks. The video handler's read parses the samples into
 * its own table and installs that table in the core. Its reset makes the core let go of the table
 * before the table is freed.
 */
#include <algorithm>
#include <cstring>
#include <span>

#include "colorscience/cic_signal.h"
#include "colorscience/color_spaces.h"
#include "colorscience/kelm2_image_core.h"
#include "colorscience/look_limits.h"
#include "colorscience/metadata_atoms.h"
#include "foundation/byte_cursor.h"

namespace CameraImageCore {

namespace {

using atom_detail::illegalSize;

// 3 channels of 33³ entries: 107811 samples, 215622 bytes.
constexpr uint32_t kSampleCount = 3u * 33u * 33u * 33u;
constexpr uint32_t kSampleBytes = 2u * kSampleCount;

}  // namespace

Kelm2LutHandler::Kelm2LutHandler(Kelm2ImageCore* core) : Kelm2MetaDataHandler(core) {}

// With useDefault_ the stored name is colour space 0 of the core; otherwise it is the one given to
// setColorSpace, which may be null.
DisplayColorSpace* Kelm2LutHandler::nameSpace() const {
    return useDefault_ ? core_->getColorSpace(0) : colorSpace_;
}

// The 28 fixed bytes, up to where the name starts, plus the name padded by round4. A null colour
// space gives 28.
uint32_t Kelm2LutHandler::headerSize() {
    const DisplayColorSpace* space = nameSpace();
    const uint32_t n = space ? static_cast<uint32_t>(space->nameLength()) : 0;
    return 28 + atom_detail::round4(n);
}

// The header plus the samples padded by round4. writeLut zeroes this many bytes, so the caller's
// buffer must hold at least that much.
uint32_t Kelm2LutHandler::atomSize() { return headerSize() + atom_detail::round4(kSampleBytes); }

void Kelm2LutHandler::setColorSpace(DisplayColorSpace* space) {
    colorSpace_ = space;
    headerSize_ = headerSize();
}

void Kelm2LutHandler::write(uint8_t* buffer) {
    const uint32_t h = headerSize();
    headerSize_ = h;
    std::memset(buffer, 0, h);
    // Layout, as readHeader reads it back: size at 0, manufacturer id at 4, version at 8, reserved
    // at 10, scale at 12, gain and offset as floats at 16 and 20, mesh points at 24, name length
    // at 26, name from 28. The memset above leaves the name padding zero.
    uint8_t* at = writeBigEndian(buffer, h);
    at = writeBigEndian(at, kManufacturerId);
    at = writeBigEndian(at, kVersion);
    at = writeBigEndian(at, uint16_t{0});
    at = writeBigEndian(at, kScale);
    double gain = 1, offset = 0;
    core_->getParameter(6001, gain);
    core_->getParameter(6002, offset);
    at = writeBigEndian(at, static_cast<float>(gain));
    at = writeBigEndian(at, static_cast<float>(offset));
    at = writeBigEndian(at, kMeshPoints);
    const DisplayColorSpace* space = nameSpace();
    const uint16_t n = space ? static_cast<uint16_t>(space->nameLength()) : 0;
    at = writeBigEndian(at, n);
    if (n) std::memcpy(at, space->name(), n);
}

void Kelm2LutHandler::writeLut(uint8_t* buffer, int32_t node) {
    // The whole atom is zeroed, the padding after the samples included.
    std::memset(buffer, 0, atomSize());
    // The call is qualified so the base header is written without virtual dispatch. Each
    // subclass's write calls writeLut, so a virtual call would recurse. The call also sets
    // headerSize_, which is where the samples start.
    Kelm2LutHandler::write(buffer);
    std::vector<uint16_t> samples(kSampleCount);
    // The samples are interleaved at kScale. Any result other than success throws, leaving a
    // buffer that holds only the header and zeroes.
    const int32_t code = core_->get3dLutInt(node, kMeshPoints, samples.data(), false, kScale);
    if (code != kCicSuccess) throw CicSignal(code, CIC_LOCATION, "Error by export 3D lut!");
    uint8_t* at = buffer + headerSize_;
    for (uint16_t v : samples) at = writeBigEndian(at, v);
}

uint32_t Kelm2LutHandler::readHeader(const uint8_t* buffer, uint32_t size) {
    // The 28 fixed bytes must be present before the cursor reads them.
    if (!buffer || size < 28) illegalSize(CIC_LOCATION);
    foundation::ByteCursor cur(std::span<const uint8_t>(buffer, size));
    const uint32_t stored = cur.be32("header size");
    // A stored size beyond the buffer is refused, so a caller can take size − h without wrapping.
    if (stored > size) illegalSize(CIC_LOCATION);
    if (cur.be32("manufacturer id") != kManufacturerId)
        throw CicSignal(kCicMagicMismatch, CIC_LOCATION, "The manufacture ID does not match!");
    if (cur.be16("version") > kVersion)
        throw CicSignal(kCicUnknownMetadataVersion, CIC_LOCATION, "Unknown version of metadata!");
    cur.skip(2, "reserved");
    if (cur.be32("scaling factor") != kScale)
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal scaling factor value!");
    // Gain and offset are not applied on reading.
    cur.skip(8, "output gain and offset");
    if (cur.be16("mesh points") != kMeshPoints)
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal number of meshpoints!");
    // The bytes from 28 to the end of the buffer are matched with nameMatchesAt; the stored name
    // length is not used. The look file's target changes only when the match differs from the
    // handler's own colour space.
    const int32_t index = atom_detail::findColorSpace(*core_, buffer + 28, size - 28, 0, false);
    if (index < 0) throw CicSignal(kCicUnknownColorSpaceName, CIC_LOCATION, "Unknown target color space name!");
    DisplayColorSpace* named = core_->getColorSpace(index);
    if (!colorSpace_ || !colorSpace_->nameEquals(named->name(), 0))
        core_->getLookFileObject()->setTargetColorSpace(index);
    // The stored size must equal what headerSize gives for the handler's current colour space, not
    // for the name just read.
    if (stored != headerSize())
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Wrong size of the header in the structure");
    return stored;
}

void Kelm2LutHandler::read(const uint8_t* buffer, uint32_t size) {
    // reset runs first, so a read that throws leaves target colour space 0 unless readHeader had
    // already set another.
    reset();
    readHeader(buffer, size);
}

void Kelm2LutHandler::reset() { core_->getLookFileObject()->setTargetColorSpace(0); }

// ---- Video LUT ----------------------------------------------------------------------------

Kelm2VideoLutHandler::~Kelm2VideoLutHandler() = default;

// The node written depends on useDefault_, while read always installs node 10.
void Kelm2VideoLutHandler::write(uint8_t* buffer) { writeLut(buffer, useDefault_ ? 12 : 10); }

void Kelm2VideoLutHandler::read(const uint8_t* buffer, uint32_t size) {
    reset();
    const uint32_t h = readHeader(buffer, size);
    // The samples follow the header within the bytes the caller holds.
    if (size < atomSize() || size - h < kSampleBytes) illegalSize(CIC_LOCATION);
    // table_ outlives this call because the core is handed its data; reset makes the core drop it
    // before it is cleared.
    table_.resize(kSampleCount);
    const uint8_t* at = buffer + h;
    for (uint16_t& v : table_) at = readBigEndian(at, v);
    const int32_t code = core_->setLut3d(10, kMeshPoints, table_.data(), false, static_cast<int32_t>(kScale));
    if (code != kCicSuccess) throw CicSignal(code, CIC_LOCATION, "Error by loading 3d lut!");
}

void Kelm2VideoLutHandler::reset() {
    Kelm2LutHandler::reset();
    // The core lets go of the table before it is freed.
    core_->clearLut3d(10);
    table_.clear();
    table_.shrink_to_fit();
}

// ---- Video LUT with CDL -------------------------------------------------------------------

void Kelm2VideoCdlLutHandler::write(uint8_t* buffer) { writeLut(buffer, useDefault_ ? 13 : 14); }

}  // namespace CameraImageCore
