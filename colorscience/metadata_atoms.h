// The metadata-atom handlers of the look-aware core: the video parameter atom (two layouts),
// the ASC CDL atom, the look information atom and the two 3D LUT atoms, all big-endian with
// single-precision floats. Every read takes the number of bytes the caller holds and checks
// each offset and length against it; an empty atom is refused with 3 "Illegal size of
// metadata buffer!".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "colorscience/metadata_handler.h"

namespace CameraImageCore {

class Kelm2LookFile;

// "com.kelm.camera.look.video_param": 44 bytes, version 1, ten video look values.
class Kelm2LookParamHandler : public Kelm2MetaDataHandler {
public:
    using Kelm2MetaDataHandler::Kelm2MetaDataHandler;
    void write(uint8_t* buffer) override;
    void read(const uint8_t* buffer, uint32_t size) override;
    void reset() override;
    uint32_t headerSize() override { return 44; }

private:
    uint16_t version_ = 1;
};

// "com.kelm.camera.look.video_param_v2" and "…_with_target_colorspace": the 19 video look
// values and the target colour space's name; 88 + the name rounded up to 4 bytes.
class Kelm2LookParamV2Handler : public Kelm2MetaDataHandler {
public:
    explicit Kelm2LookParamV2Handler(Kelm2ImageCore* core);
    void write(uint8_t* buffer) override;
    void read(const uint8_t* buffer, uint32_t size) override;
    void reset() override;
    uint32_t headerSize() override { return atomSize_; }
    uint32_t atomSize() override { return atomSize_; }
    void setColorSpace(DisplayColorSpace* space) override;

private:
    uint16_t version_ = 2;
    DisplayColorSpace* colorSpace_ = nullptr;
    uint32_t atomSize_ = 88;
};

// "com.apple.proapps.color.asc-cdl": 44 bytes, saturation, slopes, offsets, powers.
class Kelm2CdlParamHandler : public Kelm2MetaDataHandler {
public:
    using Kelm2MetaDataHandler::Kelm2MetaDataHandler;
    void write(uint8_t* buffer) override;
    void read(const uint8_t* buffer, uint32_t size) override;
    void reset() override;
    uint32_t headerSize() override { return 44; }

private:
    uint16_t version_ = 1;
};

// "com.kelm.camera.look.information": the look file's LUT file name and note; version 1
// while the core's target is colour space 0, else 2.
class Kelm2LookFileInfoHandler : public Kelm2MetaDataHandler {
public:
    using Kelm2MetaDataHandler::Kelm2MetaDataHandler;
    void write(uint8_t* buffer) override;
    void read(const uint8_t* buffer, uint32_t size) override;
    void reset() override;
    // 76 + the note rounded up to 4 (at most 1100).
    uint32_t headerSize() override;
    void setVersion(uint16_t version) override { version_ = version; }
    uint16_t version() const { return version_; }

private:
    uint16_t version_ = 1;
};

// "com.kelm.camera.look.lut3d" and ".master": reading installs the LUT as the core's user
// LUT; writing samples node 10 (or 12 for the default colour space).
class Kelm2VideoLutHandler : public Kelm2LutHandler {
public:
    using Kelm2LutHandler::Kelm2LutHandler;
    ~Kelm2VideoLutHandler() override;
    void write(uint8_t* buffer) override;
    void read(const uint8_t* buffer, uint32_t size) override;
    void reset() override;

private:
    // The core's user LUT refers to it while it is loaded.
    std::vector<uint16_t> table_;
};

// "com.kelm.camera.look.lut3d_with_cdl" and ".master": reading checks the header and takes
// the colour space; writing samples node 14 (or 13 for the default colour space).
class Kelm2VideoCdlLutHandler : public Kelm2LutHandler {
public:
    using Kelm2LutHandler::Kelm2LutHandler;
    void write(uint8_t* buffer) override;
};

// "com.kelm.kelmraw.lut3d": the LUT block of raw frames and MXF clips, little-endian with an
// MD5 digest: a user LUT with its file name and design data, or the video parameter block;
// the target colour space's short name and the look note. Every block offset and size is
// checked against the atom's stored size, which must lie within the bytes the caller holds.
class Kelm2KelmrawVideoLutHandler : public Kelm2MetaDataHandler {
public:
    static constexpr uint32_t kHeaderSize = 192;
    static constexpr uint32_t kAbsent = 0xFFFFFFFFu;
    static constexpr std::size_t kPrefixLength = 29;  // "com.apple.proapps.colorspace."
    static constexpr uint32_t kVideoBlockSize = 84;

    explicit Kelm2KelmrawVideoLutHandler(Kelm2ImageCore* core);
    ~Kelm2KelmrawVideoLutHandler() override;
    void write(uint8_t* buffer) override;
    void read(const uint8_t* buffer, uint32_t size) override;
    void reset() override;
    uint32_t headerSize() override { return kHeaderSize; }
    uint32_t atomSize() override;
    void setColorSpace(DisplayColorSpace* space) override { colorSpace_ = space; }

    // 148 without a user LUT; with one, the design data length + 64, or 0 without data.
    uint32_t getDesignDataSize();
    uint32_t getLutBlockSize();
    uint32_t getNoteBlockSize();
    bool hasUserLut() const { return userLut_; }

    // The design block (64-byte key, then the design data or the video parameter block) into
    // getDesignDataSize() bytes at buffer: 6 when the user LUT has no design data, else 0.
    int32_t writeDesignData(uint8_t* buffer);
    // A design block of size bytes: 0 does nothing; under 64 bytes is refused (3); the video
    // parameter key applies the video parameter block, any other key sets the core's design
    // data key and design data.
    void readDesignData(const uint8_t* block, uint32_t size);
    // Index 0 … 7 of the colour space named by the short name at offset 100 of an atom of
    // size bytes (at least 164, else 3); none gives 15.
    int32_t getTargetColorSpaceIndex(const uint8_t* atom, uint32_t size);
    // The 12-byte head of the LUT block: mesh points, scale, look flags, planar flag.
    void getLutGeometry(uint8_t* head);
    // The samples of node 10 with the handler's geometry, 3 × N³ little-endian u16.
    void exportLut(uint8_t* samples);
    // Copies 3 × N³ little-endian u16 samples into the table and hands it to the core.
    void loadLut(const uint8_t* samples);

private:
    void refreshGeometry();
    void writeVideoParameters(uint8_t* block);
    void readVideoParameters(const uint8_t* block, uint32_t size);

    uint32_t version_ = 1;
    uint32_t revision_ = 0;
    uint16_t videoBlockVersion_ = 1;
    DisplayColorSpace* colorSpace_ = nullptr;
    uint32_t scale_ = 65535;
    uint32_t meshPoints_ = 33;
    uint32_t planar_ = 0;
    bool userLut_ = false;
    std::vector<uint16_t> table_;
};

// Helpers shared by the handlers and the look file.
namespace atom_detail {
// Parameter ids of the video look values in the order the atoms and the look file's video
// block hold them: the first ten in every layout, the last nine in the later ones.
inline constexpr int32_t kVideoIds[19] = {4002, 4001, 5051, 5040, 5061, 5062, 5063, 5064, 5065, 5066,
                                          5067, 5068, 5069, 5070, 5071, 5072, 5073, 5074, 5075};
// Throws CicSignal 3 "Illegal size of metadata buffer!" with the caller's CIC_LOCATION.
[[noreturn]] void illegalSize(const char* location);
// The length of a text in a fixed field: up to its first zero byte, at most the field.
uint32_t textLength(const uint8_t* field, std::size_t width);
// Index 0 … 7 of the first colour space whose name or alternate name, from position skip on,
// the text of up to width bytes begins with (equals, with exact); −1 for none.
int32_t findColorSpace(Kelm2ImageCore& core, const uint8_t* text, std::size_t width, std::size_t skip, bool exact);
inline uint32_t round4(uint32_t n) { return (n + 3u) & ~3u; }
}  // namespace atom_detail

}  // namespace CameraImageCore
