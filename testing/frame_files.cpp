/*
 * Builds frame-file byte images in memory: rawFrameFile lays a header and an optional LUT into a
 * zeroed buffer, and legacyFrameFile stores four little-endian fields into a filled one.
 * placeBytes only ever grows an image, never shrinks it.
 */
#include "testing/frame_files.h"

#include "platform/byte_order.h"

#include <algorithm>
#include <cstring>

namespace fixtures {

void placeBytes(std::vector<uint8_t>& image, std::size_t offset, std::span<const uint8_t> bytes) {
    if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::vector<uint8_t> rawFrameFile(const KelmrawHeader& header, std::span<const uint8_t> lut,
                                  std::size_t minimumSize) {
    std::vector<uint8_t> image(std::max(minimumSize, kKelmrawHeaderSize), 0);
    placeBytes(image, 0, header.bytes);
    // The LUT goes where the header's own offset field points, so a header whose offset lies past
    // the image grows the image to fit the LUT.
    if (!lut.empty()) placeBytes(image, header.u32(kLookLutOffsetOffset), lut);
    return image;
}

std::vector<uint8_t> legacyFrameFile(const LegacyHeaderFields& fields, uint8_t filler, std::size_t minimumSize) {
    std::vector<uint8_t> image(std::max<std::size_t>(minimumSize, 512), filler);
    platform::storeLE32(&image[8], fields.headerSize);
    platform::storeLE32(&image[12], fields.version);
    platform::storeLE32(&image[16], fields.width);
    platform::storeLE32(&image[20], fields.height);
    return image;
}

std::vector<uint8_t> patternLut(uint8_t seed) {
    std::vector<uint8_t> lut(kLookLutSize);
    // Each byte is i * 13 plus the 256-byte block number plus seed, kept modulo 256. With seed 0,
    // byte 300 is (3900 + 1) mod 256 = 61, and the block term keeps successive 256-byte blocks
    // from repeating.
    for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<uint8_t>(i * 13 + (i >> 8) + seed);
    return lut;
}

}  // namespace fixtures
