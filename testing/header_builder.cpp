/*
 * Implements the setters that are not inline. Each writes through KelmrawHeader's setters and
 * returns *this so calls can chain.
 */
#include "testing/header_builder.h"

#include <stdexcept>

namespace fixtures {

HeaderBuilder& HeaderBuilder::prefix(uint32_t version) {
    header_.setU32(kMagicOffset, kKelmMagic);
    header_.setU32(kByteOrderOffset, kByteOrderLittleEndian);
    header_.setU32(kHeaderSizeOffset, static_cast<uint32_t>(kKelmrawHeaderSize));
    header_.setU32(kVersionOffset, version);
    return *this;
}

HeaderBuilder& HeaderBuilder::text(std::size_t offset, std::size_t width, std::string_view value) {
    // The check comes before any write, so a rejected text leaves the header unchanged.
    if (value.size() > width) throw std::length_error("text wider than its field");
    // Zeroing the whole field first means width 32 and "Look" leave 4 characters and 28 NULs, with
    // nothing left from an earlier value.
    header_.fill(offset, width, 0);
    header_.setRaw(offset, {reinterpret_cast<const uint8_t*>(value.data()), value.size()});
    return *this;
}

HeaderBuilder& HeaderBuilder::lookLut(uint32_t fileOffset, uint32_t size, uint32_t mode,
                                      uint32_t colorProcessingVersion) {
    header_.setU32(kColorProcessingVersionOffset, colorProcessingVersion);
    header_.setU32(kLookLutModeOffset, mode);
    header_.setU32(kLookLutOffsetOffset, fileOffset);
    header_.setU32(kLookLutSizeOffset, size);
    return *this;
}

}  // namespace fixtures
