// XMP accessors whose values are converted on the way: chromaticities as two rational
// arrays, the line order as a tiff orientation, a signed altitude as reference and
// magnitude, and latitude and longitude as degree, minute and second texts.
//
// Pattern as in xmp_property_tables.h: set, has, decode (a Kmc::ErrorValue with the
// messages below, code 0) and copy (throws std::runtime_error, leaving the field as it
// was). Toolkit failures pass through as xmp::XmpError.
#pragma once

#include "foundation/metadata_container.h"
#include "xmp/xmp_toolkit.h"

#include <cstdint>
#include <string>

namespace Kmc {

// tiff PrimaryChromaticities (red x, red y, green x, green y, blue x, blue y) and
// WhitePoint (x, y), each coordinate as the rational approximation of its float.
void xmpSetChromaticities(xmp::Meta& meta, const Chromaticities& value);
// True only when both arrays exist.
bool xmpHasChromaticities(const xmp::Meta& meta);
// "Can't read primary chromaticities from XMP metadata" when the primaries are missing,
// not rationals or fewer than six; "Can't read white point from XMP metadata" likewise
// for fewer than two white point items.
ErrorValue xmpDecodeChromaticities(const xmp::Meta& meta, Chromaticities& value);
// Throws "Can't read RGB chromaticities and white point from XMP data".
void xmpCopyChromaticities(const xmp::Meta& meta, KelmMetadataContainer& container);

// tiff Orientation 0 for line order 0, else 4; read back 0 -> 0 and 4 -> 1, other
// orientations are errors.
void xmpSetLineOrder(xmp::Meta& meta, int32_t lineOrder);
bool xmpHasLineOrder(const xmp::Meta& meta);
ErrorValue xmpDecodeLineOrder(const xmp::Meta& meta, int32_t& lineOrder);
// Throws "could not copy field lineOrder from XMP Metadata".
void xmpCopyLineOrder(const xmp::Meta& meta, KelmMetadataContainer& container);

// exif GPSAltitudeRef (1 below sea level, else 0) and GPSAltitude (the magnitude as a
// rational). Read back negated when the reference is exactly 1.
void xmpSetAltitude(xmp::Meta& meta, float altitude);
bool xmpHasAltitude(const xmp::Meta& meta);
ErrorValue xmpDecodeAltitude(const xmp::Meta& meta, float& altitude);
// Throws "could not copy field altitude from XMP Metadata".
void xmpCopyAltitude(const xmp::Meta& meta, KelmMetadataContainer& container);

// exif GPSLatitude / GPSLongitude as "D,M,S" and a hemisphere letter, in single precision
// (48.1375 gives "48,8,15N"). A coordinate that is not finite or whose degrees do not fit
// an integer writes nothing.
void xmpSetLatitude(xmp::Meta& meta, float latitude);
bool xmpHasLatitude(const xmp::Meta& meta);
ErrorValue xmpDecodeLatitude(const xmp::Meta& meta, float& latitude);
// Throws "could not copy latitude from XMP metadata: " and the decode's message.
void xmpCopyLatitude(const xmp::Meta& meta, KelmMetadataContainer& container);
void xmpSetLongitude(xmp::Meta& meta, float longitude);
bool xmpHasLongitude(const xmp::Meta& meta);
ErrorValue xmpDecodeLongitude(const xmp::Meta& meta, float& longitude);
void xmpCopyLongitude(const xmp::Meta& meta, KelmMetadataContainer& container);

// Parses "D,M,S<h>", "D,M.m<h>", "D,M,S.s<h>" or "D.d<h>" (h one of N, E, W, S). On
// success `positive` is true exactly for the hemispheres N and E.
bool xmpParseGpsCoordinate(const std::string& text, float& degrees, float& minutes, float& seconds,
                           bool& positive);

}  // namespace Kmc
