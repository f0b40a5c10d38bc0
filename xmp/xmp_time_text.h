// XMP accessors of time, date and text properties that carry conversions of their own:
// the timecode and its time format, the ACES container format flag, the creator and owner
// lists and the capture date with its UTC offset. Also the conversions between frame
// rates and time-format names.
//
// Pattern as in xmp_property_tables.h: set, has, decode (a Kmc::ErrorValue with the
// messages below, code 0 unless said) and copy (throws std::runtime_error, leaving the
// field as it was). Toolkit failures pass through as xmp::XmpError.
#pragma once

#include "foundation/metadata_container.h"
#include "xmp/xmp_toolkit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kmc {

// "smpteTC2997drop" for 30000/1001 with drop frame, "smpteTC25" for 25 without... The
// rate (numerator / denominator in double precision) must be one of the table's exactly.
// Errors (code 1600, `text` unchanged): "Fractional framerate specified but drop-frame was
// NOT indicated", "integral framerate specified but drop-frame was also indicated",
// "Unknown timecode rate " and the rate with six significant digits.
ErrorValue xmpTimeFormatFromRate(const Rational& rate, bool dropFrame, std::string& text);
// The integral rate of a time-format name (either spelling, exact case), with both flags
// set for the drop-frame names; "Unknown time format `<text>'" otherwise (rate unchanged).
ErrorValue xmpRateFromTimeFormat(const std::string& text, int32_t& rate, bool& fractional, bool& dropFrame);

// xmpDM timeFormat.
void xmpSetTimeFormat(xmp::Meta& meta, const std::string& text);
bool xmpHasTimeFormat(const xmp::Meta& meta);
ErrorValue xmpDecodeTimeFormat(const xmp::Meta& meta, std::string& text);
// Into timecodeRate. Throws "could not copy field timecodeRate from XMP Metadata" or
// "could not parse stored time format into timecode rate, or determine whether frame rate
// was fractional, or had drop-frame flag".
void xmpCopyTimecodeRate(const xmp::Meta& meta, KelmMetadataContainer& container);

// xmpDM timeValue "hh:mm:ss:ff" (";" before the frames for drop frame) from the BCD time
// word. A time word with a nibble that is not a decimal digit writes nothing.
void xmpSetTimecode(xmp::Meta& meta, const TimecodeRecord& timecode);
bool xmpHasTimecode(const xmp::Meta& meta);
// Time word, drop-frame bit, rate * 1000 and the frame count since midnight, from timeValue
// and timeFormat. Without a timeFormat the rate and count are 0. Errors: "Could not
// retrieve timecode from XMP metadata", "Retrieved malformatted timecode from XMP metadata"
// (not 11 characters, or a digit position that holds no digit), "Timecode was drop-frame,
// but stored timecode rate was <r>, not 30 or 60". A timeFormat present but unknown throws
// std::runtime_error "could not parse stored time format `<f>' into timecode rate, ...".
// The fourth word is left as it was.
ErrorValue xmpDecodeTimecode(const xmp::Meta& meta, TimecodeRecord& timecode);
// Throws "could not copy timecode from XMP metadata" on a decode error.
void xmpCopyTimecode(const xmp::Meta& meta, KelmMetadataContainer& container);

// dc format "img/aces" for the flag value 1; any other value writes nothing. Reads 1 for
// exactly "img/aces", else 0.
void xmpSetAcesImageContainerFlag(xmp::Meta& meta, int32_t flag);
bool xmpHasAcesImageContainerFlag(const xmp::Meta& meta);
ErrorValue xmpDecodeAcesImageContainerFlag(const xmp::Meta& meta, int32_t& flag);
void xmpCopyAcesImageContainerFlag(const xmp::Meta& meta, KelmMetadataContainer& container);

// dc creator, an ordered array; the copy keeps the first item.
void xmpSetCreator(xmp::Meta& meta, const std::vector<std::string>& creators);
bool xmpHasCreator(const xmp::Meta& meta);
ErrorValue xmpDecodeCreator(const xmp::Meta& meta, std::vector<std::string>& creators);
void xmpCopyCreator(const xmp::Meta& meta, KelmMetadataContainer& container);

// xmp CreateDate from "year-month-day hour:minute:second/H:M" (see xmpSetDate); returns
// false and writes nothing for a text of another shape.
bool xmpSetCreateDate(xmp::Meta& meta, const std::string& text);
bool xmpHasCapDate(const xmp::Meta& meta);
bool xmpHasUtcOffset(const xmp::Meta& meta);
// "year-month-day hour:minute:second" of CreateDate.
ErrorValue xmpDecodeCapDate(const xmp::Meta& meta, std::string& capDate);
// The zone of CreateDate in seconds east of UTC.
ErrorValue xmpDecodeUtcOffset(const xmp::Meta& meta, float& utcOffset);
// capDate, then utcOffset.
void xmpCopyCreateDate(const xmp::Meta& meta, KelmMetadataContainer& container);

// xmpRights Owner, an ordered array of one item; the decode and copy take the first item.
void xmpSetOwner(xmp::Meta& meta, const std::string& owner);
bool xmpHasOwner(const xmp::Meta& meta);
ErrorValue xmpDecodeOwner(const xmp::Meta& meta, std::string& owner);
void xmpCopyOwner(const xmp::Meta& meta, KelmMetadataContainer& container);

}  // namespace Kmc
