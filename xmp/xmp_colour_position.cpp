/*
 * Converts container values to and from XMP properties whose stored form differs from the value:
 * chromaticities become two rational arrays, the line order a tiff orientation, a signed altitude
 * a reference plus a magnitude, and latitude and longitude comma-separated degree, minute and
 * second texts with a hemisphere letter. Each quantity has a set, has, decode and copy function.
 * Copy checks has first and does nothing when the property is absent; it then calls decode, throws
 * std::runtime_error on failure and sets the container field only on success. Decode reports
 * failures as an ErrorValue and assigns its output only after every part has been read.
 */
#include "xmp/xmp_colour_position.h"

#include "xmp/xmp_namespaces.h"
#include "xmp/xmp_property_tables.h"
#include "xmp/xmp_values.h"

#include <cmath>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Kmc {

namespace {

// True when every character of text is in allowed; empty text passes.
bool passes(std::string_view text, std::string_view allowed) {
    return text.find_first_not_of(allowed) == std::string_view::npos;
}

// "0.<digits>" for fraction digits that have passed their character check.
double fractionValue(std::string_view digits) {
    // The digits are placed after "0.", so "1375" reads as 0.1375.
    return xmpLeadingNumber("0." + std::string(digits));
}

// A part of the form <whole digits> "." <fraction digits><hemisphere>, as split at ".".
bool wholeFractionHemisphere(const std::string& text, std::string_view wholeAllowed, double& value,
                             std::string& hemisphere) {
    // splitText drops empty tokens, so both parts are non-empty and rest always has a last
    // character for the hemisphere; "48.1375N" gives whole "48", fraction "1375" and hemisphere
    // "N".
    std::vector<std::string> parts = splitText(text, ".");
    if (parts.size() != 2) return false;
    std::string_view whole = parts[0];
    std::string_view rest = parts[1];
    std::string_view fraction = rest.substr(0, rest.size() - 1);
    hemisphere = std::string(rest.substr(rest.size() - 1));
    if (!passes(whole, wholeAllowed) || !passes(fraction, "0123456789") || !passes(hemisphere, "NEWS"))
        return false;
    // For "48.1375N" this is 48 + 0.1375 = 48.1375.
    value = xmpLeadingNumber(whole) + fractionValue(fraction);
    return true;
}

// "D,M,S" and the hemisphere letter, all arithmetic in single precision.
bool gpsCoordinateText(float coordinate, char positiveLetter, char negativeLetter, std::string& text) {
    // k and j are one minute and one second expressed in degrees.
    const float k = 1.0f / 60.0f;
    const float j = 1.0f / 3600.0f;
    float v = std::fabs(coordinate);
    auto degrees = xmpTruncToInt32(std::floor(v));
    // When the degrees cannot be truncated to int32, the text stays unset and the caller writes
    // nothing.
    if (!degrees) return false;
    float d = static_cast<float>(*degrees);
    int32_t minutes = static_cast<int32_t>(std::floor((v - d) / k));
    // For 48.1375: degrees 48, minutes floor(0.1375 / (1/60)) = floor(8.25) = 8, seconds
    // round((0.1375 - 8/60) * 3600) = round(15) = 15.
    int32_t seconds = static_cast<int32_t>(std::round((v - d - static_cast<float>(minutes) * k) / j));
    text = std::to_string(*degrees) + "," + std::to_string(minutes) + "," + std::to_string(seconds) +
           (coordinate < 0 ? negativeLetter : positiveLetter);
    return true;
}

ErrorValue decodeGpsCoordinate(const xmp::Meta& meta, const char* name, float& coordinate) {
    std::string text;
    if (!meta.getProperty(kXmpNsExif, name, text))
        return ErrorValue(std::string("Could not retrieve ") + name + " from XMP metadata");
    float degrees = 0, minutes = 0, seconds = 0;
    bool positive = false;
    if (!xmpParseGpsCoordinate(text, degrees, minutes, seconds, positive))
        return ErrorValue(std::string("Found ") + name + " in " + name + " but could not parse it");
    // "48,8,15N" gives 48 + 8/60 + 15/3600 = 48.1375; any hemisphere other than N or E negates it.
    float value = minutes / 60.0f + degrees + seconds / 3600.0f;
    coordinate = positive ? value : -value;
    return ErrorValue();
}

void copyGpsCoordinate(const xmp::Meta& meta, const char* name, const char* field, Field<float>& target) {
    // An absent property leaves the target unset and raises nothing; only a property that is
    // present but unreadable throws.
    if (!meta.doesPropertyExist(kXmpNsExif, name)) return;
    float value = 0;
    ErrorValue e = decodeGpsCoordinate(meta, name, value);
    if (e.isError) throw std::runtime_error(std::string("could not copy ") + field + " from XMP metadata: " + e.text);
    target.set(value);
}

}  // namespace

void xmpSetChromaticities(xmp::Meta& meta, const Chromaticities& value) {
    // Items go out as red x, red y, green x, green y, blue x, blue y, the same order in which
    // decode pairs them back.
    std::vector<Vec2> primaries{value.red(), value.green(), value.blue()};
    std::vector<Rational> items;
    for (const Vec2& p : primaries) {
        items.push_back(floatToRational(p.x));
        items.push_back(floatToRational(p.y));
    }
    xmpSetPrimaryChromaticities(meta, items);
    xmpSetWhitePoint(meta, rationalsFromVec2(value.white()));
}

bool xmpHasChromaticities(const xmp::Meta& meta) {
    return xmpHasPrimaryChromaticities(meta) && xmpHasWhitePoint(meta);
}

ErrorValue xmpDecodeChromaticities(const xmp::Meta& meta, Chromaticities& value) {
    std::vector<Rational> primaries;
    // Fewer than six primaries or fewer than two white point items fail; items beyond those counts
    // are ignored.
    if (xmpDecodePrimaryChromaticities(meta, primaries).isError || primaries.size() < 6)
        return ErrorValue("Can't read primary chromaticities from XMP metadata");
    std::vector<Rational> white;
    if (xmpDecodeWhitePoint(meta, white).isError || white.size() < 2)
        return ErrorValue("Can't read white point from XMP metadata");
    auto pair = [](const Rational& x, const Rational& y) { return Vec2(rationalToFloat(x), rationalToFloat(y)); };
    value = Chromaticities(pair(primaries[0], primaries[1]), pair(primaries[2], primaries[3]),
                           pair(primaries[4], primaries[5]), pair(white[0], white[1]));
    return ErrorValue();
}

void xmpCopyChromaticities(const xmp::Meta& meta, KelmMetadataContainer& container) {
    if (!xmpHasChromaticities(meta)) return;
    Chromaticities value;
    if (xmpDecodeChromaticities(meta, value).isError)
        throw std::runtime_error("Can't read RGB chromaticities and white point from XMP data");
    container.chromaticities.set(value);
}

void xmpSetLineOrder(xmp::Meta& meta, int32_t lineOrder) {
    // Any nonzero line order maps to orientation 4, so decoding gives 1 for it.
    xmpSetOrientation(meta, lineOrder == 0 ? 0 : 4);
}

bool xmpHasLineOrder(const xmp::Meta& meta) {
    return xmpHasOrientation(meta);
}

ErrorValue xmpDecodeLineOrder(const xmp::Meta& meta, int32_t& lineOrder) {
    int32_t orientation = 0;
    if (xmpDecodeOrientation(meta, orientation).isError) return ErrorValue("Can't read orientation from XMP metadata");
    if (orientation == 0) {
        lineOrder = 0;
    } else if (orientation == 4) {
        lineOrder = 1;
    } else {
        return ErrorValue("Unknown line order type (tiff:Orientation neither 0 (increasing y) nor 4 (decreasing y))");
    }
    return ErrorValue();
}

void xmpCopyLineOrder(const xmp::Meta& meta, KelmMetadataContainer& container) {
    if (!xmpHasLineOrder(meta)) return;
    int32_t lineOrder = 0;
    if (xmpDecodeLineOrder(meta, lineOrder).isError)
        throw std::runtime_error("could not copy field lineOrder from XMP Metadata");
    container.lineOrder.set(lineOrder);
}

void xmpSetAltitude(xmp::Meta& meta, float altitude) {
    // The sign goes into the reference and the magnitude into the rational: -12.5 gives reference
    // 1 and the rational for 12.5.
    xmpSetGPSAltitudeRef(meta, altitude < 0 ? 1 : 0);
    xmpSetGPSAltitude(meta, floatToRational(std::fabs(altitude)));
}

bool xmpHasAltitude(const xmp::Meta& meta) {
    return xmpHasGPSAltitudeRef(meta) && xmpHasGPSAltitude(meta);
}

ErrorValue xmpDecodeAltitude(const xmp::Meta& meta, float& altitude) {
    int32_t reference = 0;
    if (xmpDecodeGPSAltitudeRef(meta, reference).isError) return ErrorValue("Can't read altitude ref from XMP metadata");
    Rational magnitude{0, 1};
    if (xmpDecodeGPSAltitude(meta, magnitude).isError)
        return ErrorValue("Can't read absolute altitude from XMP metadata");
    float value = rationalToFloat(magnitude);
    // Only reference 1 negates; any other reference value reads as positive.
    altitude = reference == 1 ? -value : value;
    return ErrorValue();
}

void xmpCopyAltitude(const xmp::Meta& meta, KelmMetadataContainer& container) {
    if (!xmpHasAltitude(meta)) return;
    float altitude = 0;
    if (xmpDecodeAltitude(meta, altitude).isError)
        throw std::runtime_error("could not copy field altitude from XMP Metadata");
    container.altitude.set(altitude);
}

void xmpSetLatitude(xmp::Meta& meta, float latitude) {
    std::string text;
    // When the text cannot be formed nothing is written, so any earlier GPSLatitude stays in
    // place.
    if (gpsCoordinateText(latitude, 'N', 'S', text)) meta.setProperty(kXmpNsExif, "GPSLatitude", text);
}

bool xmpHasLatitude(const xmp::Meta& meta) {
    return meta.doesPropertyExist(kXmpNsExif, "GPSLatitude");
}

ErrorValue xmpDecodeLatitude(const xmp::Meta& meta, float& latitude) {
    return decodeGpsCoordinate(meta, "GPSLatitude", latitude);
}

void xmpCopyLatitude(const xmp::Meta& meta, KelmMetadataContainer& container) {
    copyGpsCoordinate(meta, "GPSLatitude", "latitude", container.latitude);
}

void xmpSetLongitude(xmp::Meta& meta, float longitude) {
    std::string text;
    if (gpsCoordinateText(longitude, 'E', 'W', text)) meta.setProperty(kXmpNsExif, "GPSLongitude", text);
}

bool xmpHasLongitude(const xmp::Meta& meta) {
    return meta.doesPropertyExist(kXmpNsExif, "GPSLongitude");
}

ErrorValue xmpDecodeLongitude(const xmp::Meta& meta, float& longitude) {
    return decodeGpsCoordinate(meta, "GPSLongitude", longitude);
}

void xmpCopyLongitude(const xmp::Meta& meta, KelmMetadataContainer& container) {
    copyGpsCoordinate(meta, "GPSLongitude", "longitude", container.longitude);
}

bool xmpParseGpsCoordinate(const std::string& text, float& degrees, float& minutes, float& seconds,
                           bool& positive) {
    // Minutes and seconds start at zero so the shorter forms report zero for the parts they lack,
    // and positive starts false so a failed parse never reports positive.
    minutes = 0;
    seconds = 0;
    positive = false;
    // The number of comma tokens picks the form: one for decimal degrees, two for degrees with
    // decimal minutes, three for degrees, minutes and seconds.
    std::vector<std::string> tokens = splitText(text, ",");
    std::string hemisphere;
    double value = 0;
    if (tokens.size() == 1) {
        // Decimal degrees: 48.1375N.
        if (!wholeFractionHemisphere(tokens[0], "-0123456789", value, hemisphere)) return false;
        degrees = static_cast<float>(value);
    } else if (tokens.size() == 2 || tokens.size() == 3) {
        if (!passes(tokens[0], "-0123456789")) return false;
        // In the two- and three-part forms a minus on the degrees is dropped, so only the
        // hemisphere letter decides the sign.
        degrees = static_cast<float>(std::fabs(xmpLeadingNumber(tokens[0])));
        if (tokens.size() == 2) {
            // Degrees and decimal minutes: 48,8.25N.
            if (!wholeFractionHemisphere(tokens[1], "0123456789", value, hemisphere)) return false;
            minutes = static_cast<float>(value);
        } else {
            // The minutes token is read by its leading number, without a character check.
            minutes = static_cast<float>(xmpLeadingNumber(tokens[1]));
            const std::string& last = tokens[2];
            if (last.find('.') != std::string::npos) {
                // 48,8,15.5N
                if (!wholeFractionHemisphere(last, "0123456789", value, hemisphere)) return false;
                seconds = static_cast<float>(value);
            } else {
                // 48,8,15N: the last character is taken as the hemisphere, unchecked.
                seconds = static_cast<float>(xmpLeadingNumber(std::string_view(last).substr(0, last.size() - 1)));
                hemisphere = last.substr(last.size() - 1);
            }
        }
    } else {
        return false;
    }
    // Any letter other than N or E, including one the branch above did not check, gives false
    // here, which the decoders turn into a negative value.
    positive = hemisphere == "N" || hemisphere == "E";
    return true;
}

}  // namespace Kmc
