// The binary look file of the look-aware image core, and the core's keeper of the look's
// texts (LUT file name, look note), look flags, LUT design data with its key, and the target
// colour space that a look file names.
//
// The keeper state lives in a header image: the first 1344 bytes of a look file in file
// order (little-endian), which the metadata-atom handlers change through the operations
// below and which reading and writing a file copy to and from the buffer. The design data is
// copied into the look file, so callers need not keep their bytes alive. Failures raise
// CicSignals; the core turns them into return codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "colorscience/crc_md5.h"
#include "colorscience/look_limits.h"

namespace CameraImageCore {

class DisplayColorSpace;
class Kelm2ImageCore;

// The abstract look file: a CRC-32 over a byte range for its subclasses.
class LookFile {
public:
    virtual ~LookFile() = default;
    // Parses a file and applies it to the core.
    virtual void read(const uint8_t* buffer, uint32_t size) = 0;
    // Writes the core's look into a buffer of the core's look file size.
    virtual void write(uint8_t* buffer, bool includeAll) = 0;
    // CRC-32 of bytes 12 up to size.
    virtual uint32_t computeCrc(const uint8_t* buffer, uint32_t size) = 0;
    // Whether the u32 at offset 8 equals computeCrc(buffer, size).
    virtual bool checkCrc(const uint8_t* buffer, uint32_t size) = 0;

protected:
    CrcCalculator crc_;
};

class Kelm2LookFile : public LookFile {
public:
    // Offsets and sizes of the file layout.
    static constexpr uint32_t kMagic = 0x4B4C4F4B;  // the bytes "KOLK"
    static constexpr uint32_t kVersion = 3;
    static constexpr std::size_t kWordSize = 4;
    static constexpr std::size_t kValueSize = 4;
    static constexpr std::size_t kCrcOffset = 8;
    static constexpr std::size_t kCrcStart = 12;
    static constexpr std::size_t kParameterOffsetField = 12;
    static constexpr std::size_t kParameterCountField = 16;
    static constexpr std::size_t kLutOffsetField = 20;
    static constexpr std::size_t kMeshPointsField = 24;
    static constexpr std::size_t kLookFlagsField = 28;
    static constexpr std::size_t kLutFileNameLengthField = 30;
    static constexpr std::size_t kLookNoteLengthField = 32;
    static constexpr std::size_t kColorSpaceNameLengthField = 34;
    static constexpr std::size_t kDesignKeyField = 36;
    static constexpr std::size_t kDesignKeySize = look_limits::kMaxNameLength;
    static constexpr std::size_t kDesignOffsetField = 100;
    static constexpr std::size_t kDesignLengthField = 104;
    static constexpr std::size_t kHeaderSize = 256;
    static constexpr std::size_t kLutFileNameField = 256;
    static constexpr std::size_t kLutFileNameSize = look_limits::kMaxNameLength;
    static constexpr std::size_t kLookNoteField = 320;
    static constexpr std::size_t kLookNoteSize = look_limits::kMaxNoteLength;
    static constexpr std::size_t kHeaderImageSize = 1344;
    static constexpr std::size_t kColorSpaceNameField = 1344;
    static constexpr std::size_t kColorSpaceNameSize = 64;
    static constexpr std::size_t kParameterOffset = 1408;
    // The most design data a look file holds.
    static constexpr uint32_t kMaxDesignDataLength = look_limits::kMaxDesignDataLength;
    // The key that names design data made of video parameters.
    static constexpr const char* kVideoParamKey = "com.kelm.kct.video_param";
    static constexpr uint32_t kLutMeshPoints = 33;
    static constexpr int32_t kLutScale = 65535;

    // The core owns the look file and outlives it.
    explicit Kelm2LookFile(Kelm2ImageCore* core);

    // ---- Reading and writing a file ----------------------------------------------------
    void read(const uint8_t* buffer, uint32_t size) override;
    void write(uint8_t* buffer, bool includeAll) override;
    uint32_t computeCrc(const uint8_t* buffer, uint32_t size) override;
    bool checkCrc(const uint8_t* buffer, uint32_t size) override;
    // Stores crc as the u32 at offset 8.
    virtual void storeCrc(uint8_t* buffer, uint32_t crc);
    // Samples the user LUT alone (node 15) at 33 points, interleaved, scale 65535.
    void exportLut(uint16_t* samples);

    // ---- Queries on a file buffer of size bytes --------------------------------------
    static uint32_t headerSize() { return static_cast<uint32_t>(kHeaderSize); }
    static uint32_t getParameterOffset() { return static_cast<uint32_t>(kParameterOffset); }
    // The name bytes at 1344 and the length stored at 34 (at most 64); null for a buffer
    // too short to hold them.
    static const uint8_t* getTargetColorSpaceNameOf(const uint8_t* buffer, uint32_t size, uint16_t& length);
    // Feature 1: whether the file has a LUT; 2: its look flags. Another feature reports and
    // returns 16 "Unknown look file feature!"; a buffer below 256 bytes 3.
    static int32_t queryFeature(const uint8_t* buffer, uint32_t size, int32_t feature, uint32_t& result);

    // ---- Texts, flags and design data --------------------------------------------------
    // Length 0 empties the name; above 64, or null bytes with a length, raise 3.
    void setLutFileName(const char* bytes, uint32_t length);
    // Length 0 empties the note; above 1024, or null bytes with a length, raise 3.
    void setLookNote(const char* bytes, uint32_t length);
    // Zero-terminated copies, valid until the same getter is called again.
    const char* getLutFileName();
    const char* getLookNote();
    const char* getTargetColorSpaceName();
    uint16_t getLutFileNameLength() const { return load16(kLutFileNameLengthField); }
    uint16_t getLookNoteLength() const { return load16(kLookNoteLengthField); }
    uint16_t getTargetColorSpaceNameLength() const { return load16(kColorSpaceNameLengthField); }
    void setLookFlags(uint16_t flags) { store16(kLookFlagsField, flags); }
    uint16_t getLookFlags() const { return load16(kLookFlagsField); }
    // Above 64 bytes raises 3 "Illegal value for length of lut design data key!".
    void setDesignDataKey(const char* bytes, uint32_t length);
    // Normalises the key and returns it with its length: without a user LUT in the core the
    // key becomes kVideoParamKey; with one, kVideoParamKey is emptied; other keys stay.
    const char* getDesignDataKey(uint16_t& length);
    // Copies the bytes (at most kMaxDesignDataLength, else 3); length 0 drops the data; null
    // bytes with a length raise 3.
    void setDesignData(const uint8_t* bytes, uint32_t length);
    // Null without design data.
    const uint8_t* getDesignData() const;
    uint32_t getDesignDataLength() const { return load32(kDesignLengthField); }
    static bool isVideoParamKey(const char* bytes, uint32_t length);

    // ---- Target colour space -----------------------------------------------------------
    // An index outside the colour-space table (such as 100) returns 3 and changes nothing;
    // the current space returns 0 without involving the core; else the entry becomes the
    // target, its name length is stored, and the core takes it over.
    int32_t setTargetColorSpace(int32_t index);
    DisplayColorSpace* getTargetColorSpace() const { return targetColorSpace_; }
    // Follows the core's target (the core calls it whenever its target changes), so that
    // an index request compares with the target the core really has.
    void followTargetColorSpace(DisplayColorSpace* space);
    // Scale 65535, 33 mesh points, planar flag 0.
    static void getLutGeometry(int32_t& scale, int32_t& meshPoints, int32_t& planar);

    // ---- Resetting ---------------------------------------------------------------------
    // resetHeader, the name and note bytes zeroed, no design data, key length 0.
    void clear();
    // Look flags, LUT file name, design key and design data cleared; the note stays.
    void clearLutInfo();
    // Magic and version 3, every other header field 0 except the colour-space name length,
    // which becomes the target's name length. Names and note bytes stay.
    void resetHeader();

    const uint8_t* headerImage() const { return header_.data(); }
    Kelm2ImageCore* core() const { return core_; }

protected:
    uint16_t load16(std::size_t offset) const;
    uint32_t load32(std::size_t offset) const;
    void store16(std::size_t offset, uint16_t value);
    void store32(std::size_t offset, uint32_t value);
    void zero(std::size_t offset, std::size_t size);
    std::string& textBuffer(int which) { return texts_[which]; }

    Kelm2ImageCore* core_;
    std::array<uint8_t, kHeaderImageSize> header_{};
    std::string texts_[3];
    // The LUT of the last file read with one; the core refers to it as its user LUT.
    std::vector<uint16_t> lutTable_;
    DisplayColorSpace* targetColorSpace_ = nullptr;
    std::vector<uint8_t> designData_;
    uint16_t designKeyLength_ = 0;
};

}  // namespace CameraImageCore
