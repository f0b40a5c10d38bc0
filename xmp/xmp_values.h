// Value encodings shared by several XMP properties: rationals in their text form, ordered
// arrays, the pixel box struct, the 3-D point struct and dates with a UTC offset.
//
// Every operation works on one toolkit metadata object and takes the namespace URI and the
// property (array, struct) name after it. Toolkit failures (a bad path, a number the
// toolkit's conversion rejects) are thrown as xmp::XmpError and never caught here. A value
// that exists but has the wrong shape makes a getter return false, except a box with a
// missing or wrong unit, which throws std::runtime_error with its own message.
#pragma once

#include "foundation/metadata_container.h"
#include "xmp/xmp_toolkit.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kmc {

// A float as a rational by the continued-fraction approximation of a double: 0.5 gives
// 1/2, a magnitude of 2^31 - 0.5 or more gives 1/0 (-1/0 when negative), NaN gives 0/0.
Rational floatToRational(float value);
// Numerator divided by denominator in double precision, narrowed to float (1/0 is +inf).
float rationalToFloat(const Rational& value);

// The maximal runs of characters that are not delimiters, in order; no empty tokens
// ("1//2" split at "/" gives "1" and "2").
std::vector<std::string> splitText(std::string_view text, std::string_view delimiters);

// The leading decimal number of a text (an optional sign, digits, a fraction), 0 when it
// has none, as stream extraction reads it; whatever follows the number is ignored.
double xmpLeadingNumber(std::string_view text);

// Simple property "numerator/denominator", the denominator printed as a signed 32-bit value.
void xmpSetRational(xmp::Meta& meta, const std::string& ns, const std::string& name, const Rational& value);
// False (value unchanged) when the property is absent or its text does not split at "/"
// into exactly two tokens; a token that is not an integer throws XmpError.
bool xmpGetRational(const xmp::Meta& meta, const std::string& ns, const std::string& name, Rational& value);

// Ordered arrays: the appenders add one item per value behind existing items (a missing
// array is created ordered). The getters return false, list unchanged, for an array
// without items; otherwise they replace the list with every item.
void xmpAppendIntArray(xmp::Meta& meta, const std::string& ns, const std::string& name,
                       const std::vector<int32_t>& values);
bool xmpGetIntArray(const xmp::Meta& meta, const std::string& ns, const std::string& name,
                    std::vector<int32_t>& values);
void xmpAppendRationalArray(xmp::Meta& meta, const std::string& ns, const std::string& name,
                            const std::vector<Rational>& values);
// Also false at the first item that is not two tokens around "/"; the pairs read before it
// stay in the list.
bool xmpGetRationalArray(const xmp::Meta& meta, const std::string& ns, const std::string& name,
                         std::vector<Rational>& values);
// Items in the text form "%f".
void xmpAppendFloatArray(xmp::Meta& meta, const std::string& ns, const std::string& name,
                         const std::vector<float>& values);
bool xmpGetFloatArray(const xmp::Meta& meta, const std::string& ns, const std::string& name,
                      std::vector<float>& values);
void xmpAppendTextArray(xmp::Meta& meta, const std::string& ns, const std::string& name,
                        const std::vector<std::string>& values);
bool xmpGetTextArray(const xmp::Meta& meta, const std::string& ns, const std::string& name,
                     std::vector<std::string>& values);

// The text of a simple property; `value` is always set (empty when absent). Returns
// whether the property exists.
bool xmpGetText(const xmp::Meta& meta, const std::string& ns, const std::string& name, std::string& value);

// The pixel box struct: fields x and y (the centre), w and h (corner to corner, no +1)
// and unit "pixel", in the stArea namespace.
void xmpSetBox(xmp::Meta& meta, const std::string& ns, const std::string& name, const Box& box);
// Throws std::runtime_error when the unit is missing or is not exactly "pixel"; returns
// false (box unchanged) when one of the number fields is missing.
bool xmpGetBox(const xmp::Meta& meta, const std::string& ns, const std::string& name, Box& box);

// The 3-D point struct: fields x, y and z in the stPoint3D namespace. The getters return
// false (value unchanged) when one of the fields is missing; a location's further member
// is neither written nor read.
void xmpSetDirection(xmp::Meta& meta, const std::string& ns, const std::string& name, const Direction& value);
bool xmpGetDirection(const xmp::Meta& meta, const std::string& ns, const std::string& name, Direction& value);
void xmpSetLocation(xmp::Meta& meta, const std::string& ns, const std::string& name, const Location& value);
bool xmpGetLocation(const xmp::Meta& meta, const std::string& ns, const std::string& name, Location& value);

// Writes "year-month-day hour:minute:second/H:M" (H hours, negative west of UTC, and M
// minutes 0..59) as an XMP date with that zone: "2017-03-04 10:11:12/-6:30" becomes
// 2017-03-04T10:11:12-05:30. Returns false and writes nothing when the text is not of
// that shape; a zone of a day or more is rejected by the toolkit (XmpError).
bool xmpSetDate(xmp::Meta& meta, const std::string& ns, const std::string& name, const std::string& text);
// The reverse: "%4d-%02d-%02d %02d:%02d:%02d/%02d:%02d" with the zone as H:M (the zone
// -05:30 gives "/-6:30"); nanoseconds are dropped. A missing property reads as all zeros.
bool xmpGetDate(const xmp::Meta& meta, const std::string& ns, const std::string& name, std::string& text);
// The zone part of those texts for an offset of `minutes` east of UTC: floor(minutes / 60)
// and the rest 0..59, each "%02d" (330 gives "05:30", -330 gives "-6:30").
std::string xmpOffsetText(int32_t minutes);

std::vector<Rational> rationalsFromVec2(const Vec2& value);
// x and y from the first two items (further items ignored); false with fewer than two.
bool vec2FromRationals(const std::vector<Rational>& values, Vec2& out);
std::vector<float> floatsFromVec3(const Vec3& value);
// x, y and z from the first three items (further items ignored); false with fewer than three.
bool vec3FromFloats(const std::vector<float>& values, Vec3& out);

}  // namespace Kmc
