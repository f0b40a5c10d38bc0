// HeaderBuilder: builds a 4096-byte frame header field by field for tests.
//
// Starts as 4096 bytes of one value (0xFF = every field unset, the way clip readers start
// their headers; 0x00 = a zeroed header) and sets fields at absolute header offsets.
// Setters chain:
//   KelmrawHeader h = fixtures::HeaderBuilder(0xFF).prefix(3).u32(236, 1).text(204, 32, "Look").header();
#pragma once

#include "rawheader/kelmraw_header.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace fixtures {

class HeaderBuilder {
public:
    explicit HeaderBuilder(uint8_t fill = 0xFF) { header_.fill(fill); }

    // The prefix of a current header: "KELM", the little-endian mark, size 4096, version.
    HeaderBuilder& prefix(uint32_t version = 3);

    HeaderBuilder& u8(std::size_t offset, uint8_t v) { header_.setU8(offset, v); return *this; }
    HeaderBuilder& u16(std::size_t offset, uint16_t v) { header_.setU16(offset, v); return *this; }
    HeaderBuilder& s16(std::size_t offset, int16_t v) { header_.setS16(offset, v); return *this; }
    HeaderBuilder& u32(std::size_t offset, uint32_t v) { header_.setU32(offset, v); return *this; }
    HeaderBuilder& s32(std::size_t offset, int32_t v) { header_.setS32(offset, v); return *this; }
    HeaderBuilder& u64(std::size_t offset, uint64_t v) { header_.setU64(offset, v); return *this; }
    HeaderBuilder& f32(std::size_t offset, float v) { header_.setF32(offset, v); return *this; }
    HeaderBuilder& f64(std::size_t offset, double v) { header_.setF64(offset, v); return *this; }
    // A fixed-width text: the characters, then NUL bytes up to the width. A text longer
    // than the width throws std::length_error.
    HeaderBuilder& text(std::size_t offset, std::size_t width, std::string_view value);
    HeaderBuilder& bytes(std::size_t offset, std::span<const uint8_t> value) {
        header_.setRaw(offset, value);
        return *this;
    }
    HeaderBuilder& fill(std::size_t offset, std::size_t length, uint8_t value) {
        header_.fill(offset, length, value);
        return *this;
    }
    // Sets the four image content fields under which a reader attaches the frame look LUT.
    HeaderBuilder& lookLut(uint32_t fileOffset, uint32_t size = kLookLutSize,
                           uint32_t mode = 1, uint32_t colorProcessingVersion = 4);

    const KelmrawHeader& header() const { return header_; }
    std::vector<uint8_t> toBytes() const { return {header_.bytes.begin(), header_.bytes.end()}; }

private:
    KelmrawHeader header_;
};

}  // namespace fixtures
