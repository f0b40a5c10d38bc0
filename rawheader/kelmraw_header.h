// KelmrawHeader: the 4096-byte camera raw frame header, kept as the bytes it was read as.
//
// Layout: a 16-byte prefix (magic, byte-order mark, header size, version) followed without
// gaps by eleven sections, each opening with a u32 validity word (0xFFFFFFFF = absent).
// Bytes 2712 to 4095 belong to no section. Every multi-byte field is little-endian and is
// read as it lies; nothing is ever swapped, whatever the byte-order mark says.
//
// Field access. All offsets below are ABSOLUTE header offsets (0..4095), the numbers the
// field tables of the sections use:
//   header.u32(240)                  read the u32 at header byte 240
//   header.setU32(240, 6144)         write it
//   header.raw(204, 32)              the 32 bytes of a fixed-width field, as they lie
//   ImageContentInformation s(header);
//   s.u32(240)                       the same field through the section's read-only view;
//                                    the view checks that the field lies inside its section
//   s.bytes()                        the section's own bytes (section-relative indexing)
// Readers: u8, u16, s16, u32, s32, u64, f32, f64, raw. Writers: setU8, setU16, setS16,
// setU32, setS32, setU64, setF32, setF64, setRaw, fill. Offsets are code constants, never
// file data; a field that does not fit its header or section throws std::out_of_range.
#pragma once

#include "platform/byte_order.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>

inline constexpr std::size_t kKelmrawHeaderSize = 4096;

// Prefix.
inline constexpr std::size_t kMagicOffset = 0;        // u32, the bytes "KELM"; never checked
inline constexpr std::size_t kByteOrderOffset = 4;    // u32, reported, never acted on
inline constexpr std::size_t kHeaderSizeOffset = 8;   // u32, reported only
inline constexpr std::size_t kVersionOffset = 12;     // u32: 1, 2 legacy; 3 current
inline constexpr std::size_t kPrefixLength = 16;

inline constexpr uint32_t kKelmMagic = 0x4D4C454B;            // "KELM" read little-endian
inline constexpr uint32_t kByteOrderLittleEndian = 0x78563412;
inline constexpr uint32_t kByteOrderBigEndian = 0x12345678;

// The eleven sections: absolute offset and length of each.
inline constexpr std::size_t kImageDataOffset = 16, kImageDataLength = 68;
inline constexpr std::size_t kImageContentOffset = 84, kImageContentLength = 268;
inline constexpr std::size_t kCameraDeviceOffset = 352, kCameraDeviceLength = 528;
inline constexpr std::size_t kLensDataOffset = 880, kLensDataLength = 200;
inline constexpr std::size_t kVfxOffset = 1080, kVfxLength = 184;
inline constexpr std::size_t kClipOffset = 1264, kClipLength = 552;
inline constexpr std::size_t kSoundOffset = 1816, kSoundLength = 220;
inline constexpr std::size_t kCameraInfoOffset = 2036, kCameraInfoLength = 84;
inline constexpr std::size_t kFramelineOffset = 2120, kFramelineLength = 392;
inline constexpr std::size_t kNoiseReductionOffset = 2512, kNoiseReductionLength = 56;
inline constexpr std::size_t kLensConverterOffset = 2568, kLensConverterLength = 144;
inline constexpr std::size_t kSectionsEnd = 2712;  // first byte that belongs to no section

// Image content fields that the frame readers use.
inline constexpr std::size_t kColorProcessingVersionOffset = 88;  // u32; look LUT needs >= 4
inline constexpr std::size_t kLookLutModeOffset = 236;            // u32; look LUT needs 1
inline constexpr std::size_t kLookLutOffsetOffset = 240;          // u32; file offset, all ones = none
inline constexpr std::size_t kLookLutSizeOffset = 244;            // u32; look LUT needs 6144
inline constexpr uint32_t kLookLutSize = 6144;

struct KelmrawSectionLayout {
    const char* typeName;  // "ImageDataInformation"...; the validity entry is "Valid " + typeName
    std::size_t offset;
    std::size_t length;
};

// The sections in header order.
inline constexpr std::array<KelmrawSectionLayout, 11> kKelmrawSections{{
    {"ImageDataInformation", kImageDataOffset, kImageDataLength},
    {"ImageContentInformation", kImageContentOffset, kImageContentLength},
    {"CameraDeviceInformation", kCameraDeviceOffset, kCameraDeviceLength},
    {"LensDataInformation", kLensDataOffset, kLensDataLength},
    {"VfxInformation", kVfxOffset, kVfxLength},
    {"ClipInformation", kClipOffset, kClipLength},
    {"SoundInformation", kSoundOffset, kSoundLength},
    {"CameraInformation", kCameraInfoOffset, kCameraInfoLength},
    {"FramelineInformation", kFramelineOffset, kFramelineLength},
    {"NoiseReductionInformation", kNoiseReductionOffset, kNoiseReductionLength},
    {"LensConverterInformation", kLensConverterOffset, kLensConverterLength},
}};

// Read access, by absolute header offset, to the bytes [begin, end) of one header.
class KelmrawFields {
public:
    constexpr KelmrawFields(const uint8_t* header, std::size_t begin, std::size_t end)
        : header_(header), begin_(begin), end_(end) {}

    std::size_t begin() const { return begin_; }
    std::size_t end() const { return end_; }

    uint8_t u8(std::size_t offset) const { return *at(offset, 1); }
    uint16_t u16(std::size_t offset) const { return platform::loadLE16(at(offset, 2)); }
    int16_t s16(std::size_t offset) const { return static_cast<int16_t>(u16(offset)); }
    uint32_t u32(std::size_t offset) const { return platform::loadLE32(at(offset, 4)); }
    int32_t s32(std::size_t offset) const { return static_cast<int32_t>(u32(offset)); }
    uint64_t u64(std::size_t offset) const { return platform::loadLE64(at(offset, 8)); }
    float f32(std::size_t offset) const { return platform::loadLEFloat(at(offset, 4)); }
    double f64(std::size_t offset) const {
        uint64_t bits = u64(offset);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // The bytes of a field as they lie in the header.
    std::span<const uint8_t> raw(std::size_t offset, std::size_t length) const {
        return {at(offset, length), length};
    }

private:
    const uint8_t* at(std::size_t offset, std::size_t width) const {
        if (offset < begin_ || offset > end_ || width > end_ - offset)
            throw std::out_of_range("header field outside its section");
        return header_ + offset;
    }

    const uint8_t* header_;
    std::size_t begin_;
    std::size_t end_;
};

struct KelmrawHeader {
    std::array<uint8_t, kKelmrawHeaderSize> bytes{};

    KelmrawFields fields() const { return {bytes.data(), 0, kKelmrawHeaderSize}; }

    uint8_t u8(std::size_t offset) const { return fields().u8(offset); }
    uint16_t u16(std::size_t offset) const { return fields().u16(offset); }
    int16_t s16(std::size_t offset) const { return fields().s16(offset); }
    uint32_t u32(std::size_t offset) const { return fields().u32(offset); }
    int32_t s32(std::size_t offset) const { return fields().s32(offset); }
    uint64_t u64(std::size_t offset) const { return fields().u64(offset); }
    float f32(std::size_t offset) const { return fields().f32(offset); }
    double f64(std::size_t offset) const { return fields().f64(offset); }
    std::span<const uint8_t> raw(std::size_t offset, std::size_t length) const {
        return fields().raw(offset, length);
    }

    void setU8(std::size_t offset, uint8_t v) { *at(offset, 1) = v; }
    void setU16(std::size_t offset, uint16_t v) { platform::storeLE16(at(offset, 2), v); }
    void setS16(std::size_t offset, int16_t v) { setU16(offset, static_cast<uint16_t>(v)); }
    void setU32(std::size_t offset, uint32_t v) { platform::storeLE32(at(offset, 4), v); }
    void setS32(std::size_t offset, int32_t v) { setU32(offset, static_cast<uint32_t>(v)); }
    void setU64(std::size_t offset, uint64_t v) { platform::storeLE64(at(offset, 8), v); }
    void setF32(std::size_t offset, float v) { platform::storeLEFloat(at(offset, 4), v); }
    void setF64(std::size_t offset, double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        setU64(offset, bits);
    }
    void setRaw(std::size_t offset, std::span<const uint8_t> data) {
        if (!data.empty()) std::memcpy(at(offset, data.size()), data.data(), data.size());
    }
    // Fills [offset, offset + length) with one byte value.
    void fill(std::size_t offset, std::size_t length, uint8_t value) {
        if (length != 0) std::memset(at(offset, length), value, length);
    }
    void fill(uint8_t value) { bytes.fill(value); }

    uint32_t version() const { return u32(kVersionOffset); }

    friend bool operator==(const KelmrawHeader&, const KelmrawHeader&) = default;

private:
    uint8_t* at(std::size_t offset, std::size_t width) {
        if (offset > kKelmrawHeaderSize || width > kKelmrawHeaderSize - offset)
            throw std::out_of_range("header field outside the header");
        return bytes.data() + offset;
    }
};

static_assert(sizeof(KelmrawHeader) == kKelmrawHeaderSize);

// A read-only view of one section of a header. Accessors take absolute header offsets and
// refuse a field that does not lie inside the section. The view refers to the header; it
// must not outlive it.
template <std::size_t Offset, std::size_t Length>
class KelmrawSection : public KelmrawFields {
public:
    static constexpr std::size_t kOffset = Offset;
    static constexpr std::size_t kLength = Length;

    explicit KelmrawSection(const KelmrawHeader& header)
        : KelmrawFields(header.bytes.data(), Offset, Offset + Length), header_(&header) {}

    const KelmrawHeader& header() const { return *header_; }
    // The section's bytes; index 0 is header byte Offset.
    std::span<const uint8_t, Length> bytes() const {
        return std::span<const uint8_t, Length>(header_->bytes.data() + Offset, Length);
    }
    uint32_t validity() const { return u32(Offset); }

private:
    const KelmrawHeader* header_;
};

using KelmrawPrefix = KelmrawSection<0, kPrefixLength>;
using ImageDataInformation = KelmrawSection<kImageDataOffset, kImageDataLength>;
using ImageContentInformation = KelmrawSection<kImageContentOffset, kImageContentLength>;
using CameraDeviceInformation = KelmrawSection<kCameraDeviceOffset, kCameraDeviceLength>;
using LensDataInformation = KelmrawSection<kLensDataOffset, kLensDataLength>;
using VfxInformation = KelmrawSection<kVfxOffset, kVfxLength>;
using ClipInformation = KelmrawSection<kClipOffset, kClipLength>;
using SoundInformation = KelmrawSection<kSoundOffset, kSoundLength>;
using CameraInformation = KelmrawSection<kCameraInfoOffset, kCameraInfoLength>;
using FramelineInformation = KelmrawSection<kFramelineOffset, kFramelineLength>;
using NoiseReductionInformation = KelmrawSection<kNoiseReductionOffset, kNoiseReductionLength>;
using LensConverterInformation = KelmrawSection<kLensConverterOffset, kLensConverterLength>;

// One header seen as its prefix and its eleven sections (views into the header).
struct KelmrawHeaderSections {
    explicit KelmrawHeaderSections(const KelmrawHeader& h)
        : header(h), prefix(h), imageData(h), imageContent(h), cameraDevice(h), lensData(h),
          vfx(h), clip(h), sound(h), cameraInformation(h), frameline(h), noiseReduction(h),
          lensConverter(h) {}

    const KelmrawHeader& header;
    KelmrawPrefix prefix;
    ImageDataInformation imageData;
    ImageContentInformation imageContent;
    CameraDeviceInformation cameraDevice;
    LensDataInformation lensData;
    VfxInformation vfx;
    ClipInformation clip;
    SoundInformation sound;
    CameraInformation cameraInformation;
    FramelineInformation frameline;
    NoiseReductionInformation noiseReduction;
    LensConverterInformation lensConverter;
};
