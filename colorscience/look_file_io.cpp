// Reading and writing whole look files.
//
// A file is read through a bounded cursor; every size is computed in 64 bits before it is
// compared with the buffer, and the CRC is checked before anything is applied to the core, so
// a damaged file leaves the default look.
#include <cmath>
#include <cstring>
#include <span>

#include "colorscience/cic_signal.h"
#include "colorscience/color_spaces.h"
#include "colorscience/kelm2_image_core.h"
#include "colorscience/look_file.h"
#include "colorscience/metadata_atoms.h"
#include "foundation/byte_cursor.h"

namespace CameraImageCore {

namespace {

// Each grid point holds three 16-bit samples.
constexpr uint64_t kLutBytesPerPoint = 6;

// For example, 33 points give 35937 × 6 = 215622 bytes and 65 points give 1647750. Callers
// range-check the mesh before calling, so the 64-bit product cannot overflow.
uint64_t lutBytes(uint64_t meshPoints) { return meshPoints * meshPoints * meshPoints * kLutBytesPerPoint; }

}  // namespace

// ---- Writing ------------------------------------------------------------------------------

void Kelm2LookFile::exportLut(uint16_t* samples) {
    const int32_t code = core_->get3dLutInt(15, static_cast<int32_t>(kLutMeshPoints), samples, false, kLutScale);
    if (code != kCicSuccess) throw CicSignal(code, CIC_LOCATION, "Error by export 3D lut!");
}

void Kelm2LookFile::write(uint8_t* buffer, bool includeAll) {
    uint32_t size = 0;
    // The buffer must hold the size the core reports here. Every offset below is derived from it.
    const int32_t code = core_->getLookFileSize(includeAll, size);
    if (code != kCicSuccess) throw CicSignal(code, CIC_LOCATION, "Error by get look data size!");
    // The zero fill leaves every byte that is not written below at 0, including the tails of the
    // note and name fields.
    std::memset(buffer, 0, size);

    uint16_t keyLength = 0;
    // This is called to normalise the key; only the returned length is used, at the key copy
    // further down.
    getDesignDataKey(keyLength);
    const std::vector<Parameter>& parameters = core_->refreshAllParameters();
    const uint32_t count = static_cast<uint32_t>(core_->countStoredParameters(includeAll));
    const bool hasLut = core_->hasLut3d();
    const uint32_t d = getDesignDataLength();
    const uint32_t lutSize = static_cast<uint32_t>(lutBytes(kLutMeshPoints));

    // The layout is built from the end backwards: design data last, the LUT before it, and the
    // 8-byte parameter entries before that. For example, with 10 entries, a LUT and no design
    // data, a size of 217110 gives a LUT offset of 1488 and a parameter offset of 1408.
    const uint32_t base = size - d;
    const uint32_t lutOffset = hasLut ? base - lutSize : 0;
    const uint32_t parameterOffset = (hasLut ? lutOffset : base) - 8 * count;
    const uint32_t designOffset = d > 0 && getDesignData() ? base : 0;

    // Texts: the whole name field, the note, and the name of the look's target colour space.
    std::memcpy(buffer + kLutFileNameField, header_.data() + kLutFileNameField, kLutFileNameSize);
    // Only the note's stored length is copied; the rest of the note field stays zero.
    std::memcpy(buffer + kLookNoteField, header_.data() + kLookNoteField,
                std::min<std::size_t>(getLookNoteLength(), kLookNoteSize));
    const DisplayColorSpace* target = core_->getTargetColorSpace();
    // The name is clipped to the 64-byte field, and the clipped length is what offset 34 records.
    const std::size_t nameLength = std::min(target->nameLength(), kColorSpaceNameSize);
    std::memcpy(buffer + kColorSpaceNameField, target->name(), nameLength);
    store16(kColorSpaceNameLengthField, static_cast<uint16_t>(nameLength));

    uint8_t* entry = buffer + parameterOffset;
    for (const Parameter& p : parameters) {
        // Each selected entry takes 8 bytes: a u32 id followed by the value as a float.
        const bool selected = p.storageClass == kStorageLook || (includeAll && p.storageClass == kStorageSetup);
        if (!selected) continue;
        entry = writeLittleEndian(entry, static_cast<uint32_t>(p.id));
        entry = writeLittleEndian(entry, static_cast<float>(p.value));
    }

    if (hasLut) {
        // lutSize counts bytes, so halving it gives the number of 16-bit samples: 107811 for 33
        // points.
        std::vector<uint16_t> samples(lutSize / 2);
        exportLut(samples.data());
        uint8_t* at = buffer + lutOffset;
        for (uint16_t v : samples) at = writeLittleEndian(at, v);
    }
    if (designOffset) std::memcpy(buffer + designOffset, getDesignData(), d);

    // The fields are first set in the header image, then copied to the buffer in pieces: bytes
    // 0–7, 12–35, the key up to its length, and 100–107. The CRC bytes stay zero until the end.
    store32(0, kMagic);
    store32(4, kVersion);
    store32(kParameterOffsetField, parameterOffset);
    store32(kParameterCountField, count);
    store32(kLutOffsetField, lutOffset);
    store32(kMeshPointsField, hasLut ? kLutMeshPoints : 0);
    store32(kDesignOffsetField, designOffset);
    std::memcpy(buffer, header_.data(), kCrcOffset);
    std::memcpy(buffer + kCrcStart, header_.data() + kCrcStart, kDesignKeyField - kCrcStart);
    std::memcpy(buffer + kDesignKeyField, header_.data() + kDesignKeyField, keyLength);
    std::memcpy(buffer + kDesignOffsetField, header_.data() + kDesignOffsetField, 8);

    // The CRC is taken only after all content is in place, then stored both in the image and in
    // the buffer.
    const uint32_t crc = computeCrc(buffer, size);
    store32(kCrcOffset, crc);
    storeCrc(buffer, crc);
}

// ---- Reading ------------------------------------------------------------------------------

void Kelm2LookFile::read(const uint8_t* buffer, uint32_t size) {
    // The reset comes before the size check, so every later raise finds the look already at its
    // default.
    const int32_t resetCode = core_->resetLook();
    if (resetCode != kCicSuccess) throw CicSignal(resetCode, CIC_LOCATION, "Error by reset of the look!");
    if (!buffer || size < kHeaderSize) throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal size of look file buffer!");

    const std::span<const uint8_t> bytes(buffer, size);
    foundation::ByteCursor cur(bytes);
    // The cursor reads the header fields in layout order from offset 0 to 35.
    if (cur.le32("magic") != kMagic) throw CicSignal(kCicMagicMismatch, CIC_LOCATION, "The magic word does not match!");
    const uint32_t version = cur.le32("version");
    if (version == 1) throw CicSignal(kCicVersionUnsupported, CIC_LOCATION, "This version is no longer supported!");
    if (version > kVersion) throw CicSignal(kCicUnknownVersion, CIC_LOCATION, "Unknown look file version!");
    const uint32_t crc = cur.le32("CRC");
    const uint32_t parameterOffset = cur.le32("parameter offset");
    const uint32_t count = cur.le32("parameter count");
    const uint32_t lutOffset = cur.le32("3D LUT offset");
    const uint32_t meshPoints = cur.le32("mesh points");
    const uint16_t flags = cur.le16("look flags");
    const uint16_t nameLength = cur.le16("LUT file name length");
    const uint16_t noteLength = cur.le16("look note length");
    const uint16_t spaceNameLength = cur.le16("colour-space name length");
    static_cast<void>(spaceNameLength);

    // Each refusal restores the image defaults before raising, which keeps the length and offset
    // fields consistent.
    auto refuse = [this](const char* message) {
        resetHeader();
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, message);
    };
    if (nameLength > kLutFileNameSize) refuse("Illegal value for length of the lut file name!");
    if (noteLength > kLookNoteSize) refuse("Illegal value for length of look note!");
    // Parameter entries must begin right after the 64-byte colour-space name field.
    if (parameterOffset != kParameterOffset) refuse("Illegal value for parameter offset!");
    // 64-bit sizes: a count or mesh that wraps 32 bits cannot pass as a short file.
    uint64_t expected = kParameterOffset + uint64_t{8} * count;
    if (lutOffset != 0) {
        // The LUT must follow the entries directly. For example, 10 entries require a LUT offset
        // of 1408 + 80 = 1488.
        if (lutOffset != expected) refuse("Illegal value for 3d lut offset!");
        if (meshPoints < look_limits::kMinMeshPoints || meshPoints > look_limits::kMaxMeshPoints)
            refuse("Illegal value for 3d lut offset!");
        expected += lutBytes(meshPoints);
    }
    uint32_t designOffset = 0, designLength = 0;
    // These direct reads at offsets 100 and 104 stay inside the buffer because its size is at
    // least 256.
    readLittleEndian(buffer + kDesignOffsetField, designOffset);
    readLittleEndian(buffer + kDesignLengthField, designLength);
    // The size must match exactly. For example, 10 entries, no LUT and 100 design bytes require
    // 1588 bytes.
    if (uint64_t{size} != expected + designLength) refuse("Illegal size of look file!");
    if (designLength > look_limits::kMaxDesignDataLength || designOffset > size ||
        designLength > size - designOffset)
        refuse("Illegal size of look file!");
    // The CRC is checked only once the sizes prove the layout. Up to this point nothing has been
    // applied.
    if (!checkCrc(buffer, size)) {
        resetHeader();
        throw CicSignal(kCicChecksumMismatch, CIC_LOCATION, "The CRC value does not match!");
    }

    // The file is whole and intact: take it over.
    store32(kCrcOffset, crc);
    store16(kLookFlagsField, flags);
    store16(kLutFileNameLengthField, nameLength);
    store16(kLookNoteLengthField, noteLength);
    setDesignDataKey(reinterpret_cast<const char*>(buffer + kDesignKeyField),
                     atom_detail::textLength(buffer + kDesignKeyField, kDesignKeySize));
    store32(kDesignOffsetField, designOffset);
    // Whole fields are copied. The stored lengths bound what the getters later return.
    std::memcpy(header_.data() + kLutFileNameField, buffer + kLutFileNameField, kLutFileNameSize);
    std::memcpy(header_.data() + kLookNoteField, buffer + kLookNoteField, kLookNoteSize);

    // The extra byte keeps the name zero-terminated even when all 64 bytes of the field are used.
    char name[kColorSpaceNameSize + 1] = {};
    std::memcpy(name, buffer + kColorSpaceNameField, kColorSpaceNameSize);
    DisplayColorSpace* space = nullptr;
    // The first matching table entry becomes the target, and the search stops there.
    for (int32_t i = 0; i < ColorSpaces::kCount && !space; ++i) {
        DisplayColorSpace* candidate = core_->getColorSpace(i);
        if (candidate && candidate->nameMatchesAt(name, 0)) space = candidate;
    }
    if (!space) throw CicSignal(kCicUnknownColorSpaceName, CIC_LOCATION, "Unknown target color space name!");
    targetColorSpace_ = space;
    store16(kColorSpaceNameLengthField, static_cast<uint16_t>(space->nameLength()));

    if (lutOffset != 0) {
        const std::size_t n = static_cast<std::size_t>(lutBytes(meshPoints) / 2);
        // The table is a member, so the samples stay alive while the core refers to them as its
        // user LUT.
        lutTable_.resize(n);
        const uint8_t* at = buffer + lutOffset;
        for (std::size_t i = 0; i < n; ++i) at = readLittleEndian(at, lutTable_[i]);
        const int32_t code = core_->setLut3d(10, static_cast<int32_t>(meshPoints), lutTable_.data(), false, kLutScale);
        if (code != kCicSuccess) throw CicSignal(code, CIC_LOCATION, "Error by loading 3d lut!");
    }

    const uint8_t* entry = buffer + kParameterOffset;
    // Entries are read in sequence from offset 1408. The earlier size check guarantees all count
    // entries are present.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        float value = 0;
        entry = readLittleEndian(entry, id);
        entry = readLittleEndian(entry, value);
        // A value that is no number has no place in any parameter's range.
        if (!std::isfinite(value)) continue;
        core_->setParameterClamped(static_cast<int32_t>(id), static_cast<double>(value));
    }

    // Passing null with length 0 drops any design data; otherwise the bytes are copied out of the
    // buffer.
    setDesignData(designLength ? buffer + designOffset : nullptr, designLength);
    store32(kDesignOffsetField, designOffset);
}

// ---- Queries ------------------------------------------------------------------------------

const uint8_t* Kelm2LookFile::getTargetColorSpaceNameOf(const uint8_t* buffer, uint32_t size, uint16_t& length) {
    // 1408 bytes cover the name field, which ends at 1344 + 64.
    if (!buffer || size < kParameterOffset) return nullptr;
    readLittleEndian(buffer + kColorSpaceNameLengthField, length);
    length = std::min<uint16_t>(length, static_cast<uint16_t>(kColorSpaceNameSize));
    return buffer + kColorSpaceNameField;
}

int32_t Kelm2LookFile::queryFeature(const uint8_t* buffer, uint32_t size, int32_t feature, uint32_t& result) {
    // Any CicSignal raised inside this call comes back through guardedCall as its code, such as 3
    // or 16.
    return guardedCall(CIC_LOCATION, [&] {
        if (!buffer || size < kHeaderSize)
            throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal size of look file buffer!");
        if (feature == 1) {
            uint32_t lutOffset = 0;
            readLittleEndian(buffer + kLutOffsetField, lutOffset);
            result = lutOffset != 0 ? 1 : 0;
        } else if (feature == 2) {
            uint16_t flags = 0;
            readLittleEndian(buffer + kLookFlagsField, flags);
            result = flags;
        } else {
            throw CicSignal(kCicUnknownLookFeature, CIC_LOCATION, "Unknown look file feature!");
        }
    });
}

}  // namespace CameraImageCore
