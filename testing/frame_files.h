// Byte images of camera raw frame files, raw metadata side-cars and legacy frame files,
// written from the documented header offsets. Write them with fixtures::writeFile.
#pragma once

#include "rawheader/kelmraw_header.h"

#include <cstdint>
#include <span>
#include <vector>

namespace fixtures {

// A raw frame file (".krf", ".krx"): the header at byte 0, the look LUT (if given) at the
// header's look LUT offset (header byte 240), the rest zero up to at least minimumSize.
// A side-car (".krfmd") has the same layout.
std::vector<uint8_t> rawFrameFile(const KelmrawHeader& header, std::span<const uint8_t> lut = {},
                                  std::size_t minimumSize = kKelmrawHeaderSize);

// The fields of a legacy (version 1 or 2) header that a reader keeps.
struct LegacyHeaderFields {
    uint32_t headerSize = 512;
    uint32_t version = 1;  // also the converted raw data type
    uint32_t width = 0;
    uint32_t height = 0;
};

// A frame file that starts with the 512-byte legacy header; every other byte of the file
// (minimumSize bytes at least, so that a reader finds a whole 4096-byte block) is filler.
std::vector<uint8_t> legacyFrameFile(const LegacyHeaderFields& fields, uint8_t filler = 0xA5,
                                     std::size_t minimumSize = kKelmrawHeaderSize);

// A 6144-byte look LUT of recognisable bytes.
std::vector<uint8_t> patternLut(uint8_t seed = 0);

// Copies bytes into image at offset, growing the image as needed.
void placeBytes(std::vector<uint8_t>& image, std::size_t offset, std::span<const uint8_t> bytes);

}  // namespace fixtures
