/*
 * Keeps a look's state in a 1344-byte header image of little-endian fields at fixed offsets, with
 * the design data held apart in a vector whose length is mirrored at offset 104 and the design
 * key's length held in a member. Setters check their input before touching any byte, so a raised
 * CicSignal leaves the image as it was. The target colour space is a pointer into the core's
 * table, and its name length is stored at offset 34 whenever the target changes or the header is
 * reset. The CRC covers the bytes from offset 12 on and is stored at offset 8.
 */
#include "colorscience/look_file.h"

#include <cstring>

#include "colorscience/cic_signal.h"
#include "colorscience/color_spaces.h"
#include "colorscience/kelm2_image_core.h"

namespace CameraImageCore {

// The target must be set before resetHeader runs, because resetHeader stores the target's name
// length at offset 34.
Kelm2LookFile::Kelm2LookFile(Kelm2ImageCore* core) : core_(core), targetColorSpace_(core->getColorSpace(0)) {
    resetHeader();
}

// ---- Header image -------------------------------------------------------------------------

uint16_t Kelm2LookFile::load16(std::size_t offset) const {
    // The caller keeps offset plus the field width inside the 1344-byte image; no bounds check is
    // made here.
    uint16_t v = 0;
    readLittleEndian(header_.data() + offset, v);
    return v;
}

uint32_t Kelm2LookFile::load32(std::size_t offset) const {
    uint32_t v = 0;
    readLittleEndian(header_.data() + offset, v);
    return v;
}

void Kelm2LookFile::store16(std::size_t offset, uint16_t value) { writeLittleEndian(header_.data() + offset, value); }

void Kelm2LookFile::store32(std::size_t offset, uint32_t value) { writeLittleEndian(header_.data() + offset, value); }

void Kelm2LookFile::zero(std::size_t offset, std::size_t size) { std::memset(header_.data() + offset, 0, size); }

// ---- CRC ----------------------------------------------------------------------------------

uint32_t Kelm2LookFile::computeCrc(const uint8_t* buffer, uint32_t size) {
    // A size of 12 or less hashes an empty range instead of reading past the buffer.
    if (size <= kCrcStart) return crc_.compute(buffer, 0);
    return crc_.compute(buffer + kCrcStart, size - kCrcStart);
}

bool Kelm2LookFile::checkCrc(const uint8_t* buffer, uint32_t size) {
    // A buffer under 12 bytes cannot hold the stored CRC at bytes 8 to 11. A buffer of exactly 12
    // passes on to an empty-range CRC.
    if (size < kCrcStart) return false;
    uint32_t stored = 0;
    readLittleEndian(buffer + kCrcOffset, stored);
    return stored == computeCrc(buffer, size);
}

void Kelm2LookFile::storeCrc(uint8_t* buffer, uint32_t crc) { writeLittleEndian(buffer + kCrcOffset, crc); }

// ---- Texts, flags and design data ---------------------------------------------------------

void Kelm2LookFile::setLutFileName(const char* bytes, uint32_t length) {
    // Both checks come before any byte changes, so a raise keeps the earlier name and length.
    if (length > kLutFileNameSize)
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Length of the lut file name exceed maximal allowed length!");
    if (length != 0 && !bytes)
        throw CicSignal(kCicIllegalValue, CIC_LOCATION,
                        "Lut file name is NULL. Illegal value for length of the lut file name!");
    // The whole field is written to files: no bytes of an earlier, longer name stay behind.
    zero(kLutFileNameField, kLutFileNameSize);
    if (length != 0) std::memcpy(header_.data() + kLutFileNameField, bytes, length);
    // The cast cannot truncate, since the length was checked to be at most 64.
    store16(kLutFileNameLengthField, static_cast<uint16_t>(length));
}

void Kelm2LookFile::setLookNote(const char* bytes, uint32_t length) {
    if (length > kLookNoteSize || (length != 0 && !bytes))
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal value for length of look note!");
    zero(kLookNoteField, kLookNoteSize);
    if (length != 0) std::memcpy(header_.data() + kLookNoteField, bytes, length);
    store16(kLookNoteLengthField, static_cast<uint16_t>(length));
}

const char* Kelm2LookFile::getLutFileName() {
    // A length read from a file may exceed the field; the text stays inside it.
    const std::size_t n = std::min<std::size_t>(getLutFileNameLength(), kLutFileNameSize);
    texts_[0].assign(reinterpret_cast<const char*>(header_.data() + kLutFileNameField), n);
    return texts_[0].c_str();
}

const char* Kelm2LookFile::getLookNote() {
    const std::size_t n = std::min<std::size_t>(getLookNoteLength(), kLookNoteSize);
    texts_[1].assign(reinterpret_cast<const char*>(header_.data() + kLookNoteField), n);
    return texts_[1].c_str();
}

const char* Kelm2LookFile::getTargetColorSpaceName() {
    // A missing target, or a target without a name, yields an empty string rather than null.
    const char* name = targetColorSpace_ ? targetColorSpace_->name() : nullptr;
    texts_[2].assign(name ? name : "");
    return texts_[2].c_str();
}

void Kelm2LookFile::setDesignDataKey(const char* bytes, uint32_t length) {
    if (length > kDesignKeySize || (length != 0 && !bytes))
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal value for length of lut design data key!");
    zero(kDesignKeyField, kDesignKeySize);
    if (length != 0) std::memcpy(header_.data() + kDesignKeyField, bytes, length);
    // The key length is kept in a member, not in the image. write copies exactly this many key
    // bytes.
    designKeyLength_ = static_cast<uint16_t>(length);
}

const char* Kelm2LookFile::getDesignDataKey(uint16_t& length) {
    const char* key = reinterpret_cast<const char*>(header_.data() + kDesignKeyField);
    // The key pointer stays valid because setDesignDataKey rewrites the same 64 bytes in place.
    // For example, a core without a 3D LUT turns any key into the 24-byte video-parameter key.
    if (!core_->hasLut3d())
        setDesignDataKey(kVideoParamKey, static_cast<uint32_t>(std::strlen(kVideoParamKey)));
    else if (isVideoParamKey(key, designKeyLength_))
        setDesignDataKey(nullptr, 0);
    length = designKeyLength_;
    return key;
}

bool Kelm2LookFile::isVideoParamKey(const char* bytes, uint32_t length) {
    return bytes && length == std::strlen(kVideoParamKey) && std::memcmp(bytes, kVideoParamKey, length) == 0;
}

void Kelm2LookFile::setDesignData(const uint8_t* bytes, uint32_t length) {
    if (length != 0 && !bytes)
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal value for lut design data, input size is not zero!");
    if (length > kMaxDesignDataLength)
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal value for length of lut design data!");
    // With length 0 the range is empty, so null bytes are fine and the data is dropped.
    designData_.assign(bytes, bytes + length);
    // The length lives in the image so that write and getDesignDataLength see the same value.
    store32(kDesignLengthField, length);
}

const uint8_t* Kelm2LookFile::getDesignData() const {
    return designData_.empty() || getDesignDataLength() == 0 ? nullptr : designData_.data();
}

// ---- Target colour space ------------------------------------------------------------------

int32_t Kelm2LookFile::setTargetColorSpace(int32_t index) {
    DisplayColorSpace* space = core_->getColorSpace(index);
    if (!space) return kCicIllegalValue;
    // Names are compared rather than pointers. A request for the current space returns success
    // without calling the core.
    if (targetColorSpace_ && targetColorSpace_->nameEquals(space->name(), 0)) return kCicSuccess;
    targetColorSpace_ = space;
    store16(kColorSpaceNameLengthField, static_cast<uint16_t>(space->nameLength()));
    return core_->setTargetColorSpaceFromLookFile(this);
}

// This does not call the core back, since the core is the caller.
void Kelm2LookFile::followTargetColorSpace(DisplayColorSpace* space) {
    if (!space) return;
    targetColorSpace_ = space;
    store16(kColorSpaceNameLengthField, static_cast<uint16_t>(space->nameLength()));
}

void Kelm2LookFile::getLutGeometry(int32_t& scale, int32_t& meshPoints, int32_t& planar) {
    scale = kLutScale;
    meshPoints = static_cast<int32_t>(kLutMeshPoints);
    planar = 0;
}

// ---- Resetting ----------------------------------------------------------------------------

void Kelm2LookFile::resetHeader() {
    // Only bytes 0 to 255 are zeroed, which includes the design key at 36 to 99. The name and note
    // fields from 256 on are left alone.
    zero(0, kHeaderSize);
    store32(0, kMagic);
    store32(4, kVersion);
    store16(kColorSpaceNameLengthField,
            static_cast<uint16_t>(targetColorSpace_ ? targetColorSpace_->nameLength() : 0));
}

void Kelm2LookFile::clear() {
    resetHeader();
    // One zero run covers the name field (256 to 319) and the note field (320 to 1343), which are
    // adjacent.
    zero(kLutFileNameField, kLutFileNameSize + kLookNoteSize);
    designData_.clear();
    designKeyLength_ = 0;
}

void Kelm2LookFile::clearLutInfo() {
    store16(kLookFlagsField, 0);
    store16(kLutFileNameLengthField, 0);
    zero(kLutFileNameField, kLutFileNameSize);
    zero(kDesignKeyField, kDesignKeySize);
    // The design offset is cleared together with the length, so the image no longer refers to
    // design bytes.
    store32(kDesignOffsetField, 0);
    store32(kDesignLengthField, 0);
    designData_.clear();
    designKeyLength_ = 0;
}

}  // namespace CameraImageCore
