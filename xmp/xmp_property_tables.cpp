/*
 * Converts doubles to 32-bit integers for the packet writer, giving nothing for NaN or
 * out-of-range values. It also writes the fixed image-format properties into their namespaces.
 */
#include "xmp/xmp_property_tables.h"

namespace Kmc {

std::optional<int32_t> xmpTruncToInt32(double value) {
    // NaN fails both comparisons.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<int32_t> xmpRoundToInt32(double value) {
    // Bounds are exclusive: 2147483647.4 rounds to 2147483647, while 2147483647.5 would round past
    // the maximum.
    if (!(value > -2147483648.5 && value < 2147483647.5)) return std::nullopt;
    return static_cast<int32_t>(std::round(value));
}

void xmpSetSamplesPerPixel(xmp::Meta& meta, int32_t value) {
    meta.setPropertyInt(kXmpNsTiff, "SamplesPerPixel", value);
}

void xmpSetBitsPerSample(xmp::Meta& meta, const std::vector<int32_t>& values) {
    xmpAppendIntArray(meta, kXmpNsTiff, "BitsPerSample", values);
}

void xmpSetColorMode(xmp::Meta& meta, int32_t value) {
    meta.setPropertyInt(kXmpNsPhotoshop, "ColorMode", value);
}

void xmpSetSampleFormat(xmp::Meta& meta, int32_t value) {
    meta.setPropertyInt(kXmpNsAces, "SampleFormat", value);
}

}  // namespace Kmc
