/*
 * Reads, writes and resets four metadata atoms that carry look settings of the core. They hold a
 * fixed list of video parameters, an extended list with a target colour space name, the ASC CDL
 * values, and a LUT file name with a free-text note. Each read resets its settings first, checks
 * the size and version, and then sets values into the core one at a time. A read that throws
 * partway therefore keeps the values already set, and the rest stay at their reset state. Numeric
 * values travel as big-endian 32-bit floats.
 */
#include "colorscience/metadata_atoms.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "colorscience/cic_signal.h"
#include "colorscience/color_spaces.h"
#include "colorscience/kelm2_image_core.h"
#include "colorscience/look_limits.h"
#include "foundation/byte_cursor.h"

namespace CameraImageCore {

namespace {

using atom_detail::illegalSize;
using atom_detail::kVideoIds;

// Atom order of the ASC CDL parameters.
constexpr int32_t kCdlIds[10] = {3040, 3011, 3012, 3013, 3001, 3002, 3003, 3021, 3022, 3023};

[[noreturn]] void unknownVersion() {
    throw CicSignal(kCicUnknownMetadataVersion, CIC_LOCATION, "Unknown version of metadata!");
}

foundation::ByteCursor cursorOf(const uint8_t* buffer, uint32_t size) {
    // A null buffer gives an empty span, so the cursor reads nothing from it.
    return foundation::ByteCursor(std::span<const uint8_t>(buffer, buffer ? size : 0));
}

// Reads count big-endian floats at the cursor into the parameters; the core reports values
// outside their ranges and leaves those parameters as they were.
void applyValues(Kelm2ImageCore& core, foundation::ByteCursor& cur, const int32_t* ids, int count) {
    for (int i = 0; i < count; ++i) {
        const float value = cur.bef32("parameter value");
        // ok is checked after every read, so a buffer that runs short throws after the values
        // before it have been set.
        if (!cur.ok()) illegalSize(CIC_LOCATION);
        core.setParameter(ids[i], static_cast<double>(value));
    }
}

uint8_t* writeValues(Kelm2ImageCore& core, uint8_t* at, const int32_t* ids, int count) {
    for (int i = 0; i < count; ++i) {
        double v = 0;
        // v starts at 0, so a value is written as 0 unless getParameter stores into it.
        core.getParameter(ids[i], v);
        at = writeBigEndian(at, static_cast<float>(v));
    }
    return at;
}

void resetValues(Kelm2ImageCore& core, const int32_t* ids, int count) {
    for (int i = 0; i < count; ++i) core.resetParameter(ids[i]);
}

}  // namespace

void atom_detail::illegalSize(const char* location) {
    throw CicSignal(kCicIllegalValue, location, "Illegal size of metadata buffer!");
}

uint32_t atom_detail::textLength(const uint8_t* field, std::size_t width) {
    const void* zero = std::memchr(field, 0, width);
    // The offset of the first zero byte within width, or width when there is none.
    return static_cast<uint32_t>(zero ? static_cast<const uint8_t*>(zero) - field : width);
}

int32_t atom_detail::findColorSpace(Kelm2ImageCore& core, const uint8_t* text, std::size_t width, std::size_t skip,
                                    bool exact) {
    // The zeroed buffer is one byte longer than the largest copy, so the name is always
    // terminated; at most kMaxNameLength bytes are taken.
    char name[look_limits::kMaxNameLength + 1] = {};
    std::memcpy(name, text, std::min(width, look_limits::kMaxNameLength));
    for (int32_t i = 0; i < ColorSpaces::kCount; ++i) {
        DisplayColorSpace* space = core.getColorSpace(i);
        if (!space) continue;
        // The first colour space in index order that matches wins; null entries are skipped.
        if (exact ? space->nameEquals(name, skip) : space->nameMatchesAt(name, skip)) return i;
    }
    return -1;
}

// ---- Video parameter atom -----------------------------------------------------------------

void Kelm2LookParamHandler::write(uint8_t* buffer) {
    std::memset(buffer, 0, headerSize());
    // Version at 0, a zero reserved field at 2, then ten floats from 4.
    uint8_t* at = writeBigEndian(buffer, version_);
    at = writeBigEndian(at, uint16_t{0});
    writeValues(*core_, at, kVideoIds, 10);
}

void Kelm2LookParamHandler::read(const uint8_t* buffer, uint32_t size) {
    reset();
    if (size < headerSize()) illegalSize(CIC_LOCATION);
    foundation::ByteCursor cur = cursorOf(buffer, size);
    // Only versions newer than version_ are refused.
    if (cur.be16("version") > version_) unknownVersion();
    cur.skip(2, "reserved");
    applyValues(*core_, cur, kVideoIds, 10);
}

void Kelm2LookParamHandler::reset() { resetValues(*core_, kVideoIds, 10); }

// ---- Extended video parameter atom --------------------------------------------------------

Kelm2LookParamV2Handler::Kelm2LookParamV2Handler(Kelm2ImageCore* core) : Kelm2MetaDataHandler(core) {}

void Kelm2LookParamV2Handler::setColorSpace(DisplayColorSpace* space) {
    colorSpace_ = space;
    const uint32_t n = space ? static_cast<uint32_t>(space->nameLength()) : 0;
    // The fixed part plus the name padded by round4. Both write and read use this value, so it
    // must be set before either.
    atomSize_ = 88 + atom_detail::round4(n);
}

void Kelm2LookParamV2Handler::write(uint8_t* buffer) {
    std::memset(buffer, 0, atomSize_);
    // Layout: size at 0, version at 4, reserved at 6, 19 floats from 8 to 84, name length at 84,
    // name from 86.
    uint8_t* at = writeBigEndian(buffer, atomSize_);
    at = writeBigEndian(at, version_);
    at = writeBigEndian(at, uint16_t{0});
    at = writeValues(*core_, at, kVideoIds, 19);
    const uint16_t n = colorSpace_ ? static_cast<uint16_t>(colorSpace_->nameLength()) : 0;
    at = writeBigEndian(at, n);
    if (n) std::memcpy(at, colorSpace_->name(), n);
}

void Kelm2LookParamV2Handler::read(const uint8_t* buffer, uint32_t size) {
    reset();
    if (size < 88) illegalSize(CIC_LOCATION);
    foundation::ByteCursor cur = cursorOf(buffer, size);
    const uint32_t total = cur.be32("atom size");
    const uint16_t version = cur.be16("version");
    if (version > version_) unknownVersion();
    if (total > size) illegalSize(CIC_LOCATION);
    // The name follows at 86 within the bytes the caller holds.
    const uint32_t nameBytes = size - 86;
    uint16_t nameLength = 0;
    readBigEndian(buffer + 84, nameLength);
    // Requiring size ≥ 88 keeps size − 86 from wrapping. The stored name length is only bounded
    // here, and the lookup below reads the bytes from 86 on its own.
    if (nameLength > nameBytes || nameLength > look_limits::kMaxNameLength) illegalSize(CIC_LOCATION);
    const int32_t index = atom_detail::findColorSpace(*core_, buffer + 86, nameBytes, 0, false);
    if (index < 0) throw CicSignal(kCicUnknownColorSpaceName, CIC_LOCATION, "Unknown target color space name!");
    DisplayColorSpace* named = core_->getColorSpace(index);
    if (!colorSpace_ || !colorSpace_->nameEquals(named->name(), 0))
        core_->getLookFileObject()->setTargetColorSpace(index);
    // atomSize_ comes from the handler's current colour space, so the stored size must match that
    // name's padded length, not the name just read.
    if (total != atomSize_)
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Wrong size of the header in the structure");
    // The cursor stands at 6 here; skipping the reserved field brings it to the floats at 8.
    cur.skip(2, "reserved");
    applyValues(*core_, cur, kVideoIds, 10);
    // Only version 2 applies the last nine values; for lower versions they keep the values reset
    // gave them.
    if (version == 2) applyValues(*core_, cur, kVideoIds + 10, 9);
}

void Kelm2LookParamV2Handler::reset() {
    resetValues(*core_, kVideoIds, 19);
    core_->getLookFileObject()->setTargetColorSpace(0);
}

// ---- ASC CDL atom -------------------------------------------------------------------------

void Kelm2CdlParamHandler::write(uint8_t* buffer) {
    std::memset(buffer, 0, headerSize());
    uint8_t* at = writeBigEndian(buffer, version_);
    at = writeBigEndian(at, uint16_t{0});
    writeValues(*core_, at, kCdlIds, 10);
}

void Kelm2CdlParamHandler::read(const uint8_t* buffer, uint32_t size) {
    reset();
    if (size < headerSize()) illegalSize(CIC_LOCATION);
    foundation::ByteCursor cur = cursorOf(buffer, size);
    if (cur.be16("version") > version_) unknownVersion();
    cur.skip(2, "reserved");
    applyValues(*core_, cur, kCdlIds, 10);
}

void Kelm2CdlParamHandler::reset() { resetValues(*core_, kCdlIds, 10); }

// ---- Look information atom ----------------------------------------------------------------

uint32_t Kelm2LookFileInfoHandler::headerSize() {
    // 76 fixed bytes, name field included, plus the note padded by round4. The note length is
    // capped at kMaxNoteLength here, and write refuses any longer note.
    const uint32_t note = std::min<uint32_t>(core_->getLookFileObject()->getLookNoteLength(),
                                             static_cast<uint32_t>(look_limits::kMaxNoteLength));
    return 76 + atom_detail::round4(note);
}

void Kelm2LookFileInfoHandler::write(uint8_t* buffer) {
    Kelm2LookFile& file = *core_->getLookFileObject();
    const uint32_t size = headerSize();
    std::memset(buffer, 0, size);
    const uint16_t nameLength = file.getLutFileNameLength();
    // Both lengths are checked before anything except the zeroing is written, so a throw leaves a
    // zeroed buffer.
    if (nameLength > look_limits::kMaxNameLength)
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal value for length of the lut file name!");
    const uint16_t noteLength = file.getLookNoteLength();
    if (noteLength > look_limits::kMaxNoteLength)
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal value for length of look note!");
    uint8_t* at = writeBigEndian(buffer, size);
    at = writeBigEndian(at, version_);
    at = writeBigEndian(at, uint16_t{0});
    at = writeBigEndian(at, nameLength);
    std::memcpy(at, file.getLutFileName(), nameLength);
    // The note length always sits at 74 and the note at 76, whatever the name length.
    at = writeBigEndian(buffer + 74, noteLength);
    std::memcpy(at, file.getLookNote(), noteLength);
}

void Kelm2LookFileInfoHandler::read(const uint8_t* buffer, uint32_t size) {
    reset();
    if (size < 76) illegalSize(CIC_LOCATION);
    foundation::ByteCursor cur = cursorOf(buffer, size);
    const uint32_t total = cur.be32("atom size");
    if (total > size) illegalSize(CIC_LOCATION);
    // The version limit of this atom is the constant 2, not version_.
    if (cur.be16("version") > 2) unknownVersion();
    Kelm2LookFile& file = *core_->getLookFileObject();
    uint16_t nameLength = 0, noteLength = 0;
    // Name length at 8 with the name from 10; note length at 74 with the note from 76.
    readBigEndian(buffer + 8, nameLength);
    readBigEndian(buffer + 74, noteLength);
    file.setLutFileName(reinterpret_cast<const char*>(buffer + 10), nameLength);
    // Requiring size ≥ 76 keeps size − 76 from wrapping, and the note must lie inside the buffer.
    if (noteLength > size - 76) illegalSize(CIC_LOCATION);
    file.setLookNote(reinterpret_cast<const char*>(buffer + 76), noteLength);
    // This check comes after the name and note are stored, so a size mismatch throws with both
    // already set.
    if (total != 76 + atom_detail::round4(noteLength))
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Wrong size of the header in the structure");
}

void Kelm2LookFileInfoHandler::reset() {
    Kelm2LookFile& file = *core_->getLookFileObject();
    file.setLutFileName(nullptr, 0);
    file.setLookNote(nullptr, 0);
}

}  // namespace CameraImageCore
