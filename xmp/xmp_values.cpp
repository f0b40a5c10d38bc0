/*
 * Maps application values (rationals, numeric and text arrays, boxes, 3D points, dates with zone
 * offsets and small vectors) onto XMP properties of an xmp::Meta and back. Rationals are stored as
 * "n/d" text, arrays as ordered arrays filled item by item, boxes as a centre-and-size struct with
 * the unit "pixel", and points as x, y and z struct fields. Number text always goes through the
 * facade's convertFromInt/convertToInt and convertFromFloat/convertToFloat, so malformed numbers
 * throw XmpError rather than returning false. Getters mostly return false when a property or array
 * is absent. floatToRational needs the run-time EXR module and throws when it is missing.
 */
#include "xmp/xmp_values.h"

#include "openexr/exr_module.h"
#include "xmp/xmp_namespaces.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace Kmc {

namespace {

// Pairs "n/d" in the form xmpSetRational writes; false unless exactly two tokens.
bool parseRationalText(const std::string& text, Rational& value) {
    // splitText drops empty tokens, so "3//4" still yields two tokens, while "3/4/5" and "" fail
    // the count.
    std::vector<std::string> tokens = splitText(text, "/");
    if (tokens.size() != 2) return false;
    // A token that is not an integer throws XmpError rather than returning false.
    int32_t numerator = xmp::convertToInt(tokens[0]);
    int32_t denominator = xmp::convertToInt(tokens[1]);
    value.numerator = numerator;
    value.denominator = static_cast<uint32_t>(denominator);
    return true;
}

// {3, 4} gives "3/4"; the denominator is written as an int32, matching how parseRationalText reads
// it.
std::string rationalText(const Rational& value) {
    return xmp::convertFromInt(value.numerator) + "/" + xmp::convertFromInt(static_cast<int32_t>(value.denominator));
}

// Reads every item of an ordered array through `convert` (item, out) -> bool; false, list
// unchanged, when there is none; false at the first item that does not convert, keeping
// the items read before it.
template <class T, class Convert>
bool readArray(const xmp::Meta& meta, const std::string& ns, const std::string& name, std::vector<T>& values,
               Convert convert) {
    // countArrayItems gives 0 for an absent array, so the caller's list is left as it was.
    int count = meta.countArrayItems(ns, name);
    if (count <= 0) return false;
    // Cleared only once items are known to exist; a later failed conversion leaves the partial
    // list.
    values.clear();
    std::string item;
    for (int i = 1; i <= count; ++i) {
        // The return value is not checked, because i never exceeds the count just taken.
        meta.getArrayItem(ns, name, i, item);
        T value{};
        if (!convert(item, value)) return false;
        values.push_back(value);
    }
    return true;
}

template <class T, class Format>
void appendArray(xmp::Meta& meta, const std::string& ns, const std::string& name, const std::vector<T>& values,
                 Format format) {
    // Appends after any items already there without clearing them; the ordered flag applies only
    // when the array has to be created.
    for (const T& v : values) meta.appendArrayItem(ns, name, xmp::kPropArrayIsOrdered, format(v));
}

// A decimal integer that is the whole token, with an optional sign.
bool parseInt(const std::string& token, int32_t& value) {
    // from_chars rejects '+', so one leading '+' is skipped; "+-5" then fails, and overflow gives
    // a non-zero ec and false.
    const char* first = token.data();
    const char* last = first + token.size();
    if (first != last && *first == '+') ++first;
    auto r = std::from_chars(first, last, value);
    return r.ec == std::errc() && r.ptr == last && first != last;
}

template <class Point>
void setPoint(xmp::Meta& meta, const std::string& ns, const std::string& name, const Point& p) {
    // Each coordinate becomes a field of the named struct, using the stPoint3D namespace's
    // registered prefix and "%f" text.
    meta.setPropertyFloat(ns, xmp::composeStructFieldPath(ns, name, kXmpNsStPoint3D, "x"), p.x);
    meta.setPropertyFloat(ns, xmp::composeStructFieldPath(ns, name, kXmpNsStPoint3D, "y"), p.y);
    meta.setPropertyFloat(ns, xmp::composeStructFieldPath(ns, name, kXmpNsStPoint3D, "z"), p.z);
}

template <class Point>
bool getPoint(const xmp::Meta& meta, const std::string& ns, const std::string& name, Point& p) {
    double x = 0, y = 0, z = 0;
    // Each read sits to the left of &&, so all three fields are always read and a malformed one
    // throws even when another is missing; p changes only when all three exist.
    bool found = meta.getPropertyFloat(ns, xmp::composeStructFieldPath(ns, name, kXmpNsStPoint3D, "x"), x);
    found = meta.getPropertyFloat(ns, xmp::composeStructFieldPath(ns, name, kXmpNsStPoint3D, "y"), y) && found;
    found = meta.getPropertyFloat(ns, xmp::composeStructFieldPath(ns, name, kXmpNsStPoint3D, "z"), z) && found;
    if (!found) return false;
    p.x = static_cast<float>(x);
    p.y = static_cast<float>(y);
    p.z = static_cast<float>(z);
    return true;
}

}  // namespace

Rational floatToRational(float value) {
    // A null module means it could not be loaded, and its load error becomes the exception text.
    const ExrModule* library = exrModule();
    if (library == nullptr) throw std::runtime_error(exrModuleError());
    Rational r;
    library->floatToRational(static_cast<double>(value), r.numerator, r.denominator);
    return r;
}

float rationalToFloat(const Rational& value) {
    // Computed in double; a zero denominator gives infinity, or NaN for 0/0, under IEEE
    // arithmetic.
    return static_cast<float>(static_cast<double>(value.numerator) / static_cast<double>(value.denominator));
}

double xmpLeadingNumber(std::string_view text) {
    double value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // Reads the longest numeric prefix and ignores the rest, so "2.5mm" gives 2.5; text with no
    // leading number gives 0.
    if (first != last && *first == '+') ++first;
    if (std::from_chars(first, last, value).ec != std::errc()) return 0;
    return value;
}

std::vector<std::string> splitText(std::string_view text, std::string_view delimiters) {
    std::vector<std::string> tokens;
    size_t pos = 0;
    while (true) {
        // Runs of delimiters, and delimiters at either end, produce no empty tokens: "  a  b "
        // split on " " gives {"a", "b"}.
        size_t begin = text.find_first_not_of(delimiters, pos);
        if (begin == std::string_view::npos) break;
        size_t end = text.find_first_of(delimiters, begin);
        if (end == std::string_view::npos) end = text.size();
        tokens.emplace_back(text.substr(begin, end - begin));
        pos = end;
    }
    return tokens;
}

void xmpSetRational(xmp::Meta& meta, const std::string& ns, const std::string& name, const Rational& value) {
    meta.setProperty(ns, name, rationalText(value));
}

bool xmpGetRational(const xmp::Meta& meta, const std::string& ns, const std::string& name, Rational& value) {
    std::string text;
    // The result is unchecked: a missing property leaves text empty, which splits into no tokens,
    // so the function returns false.
    meta.getProperty(ns, name, text);
    return parseRationalText(text, value);
}

void xmpAppendIntArray(xmp::Meta& meta, const std::string& ns, const std::string& name,
                       const std::vector<int32_t>& values) {
    appendArray(meta, ns, name, values, [](int32_t v) { return xmp::convertFromInt(v); });
}

bool xmpGetIntArray(const xmp::Meta& meta, const std::string& ns, const std::string& name,
                    std::vector<int32_t>& values) {
    return readArray(meta, ns, name, values, [](const std::string& item, int32_t& v) {
        // The converter never reports false; a bad item throws from convertToInt instead.
        v = xmp::convertToInt(item);
        return true;
    });
}

void xmpAppendRationalArray(xmp::Meta& meta, const std::string& ns, const std::string& name,
                            const std::vector<Rational>& values) {
    appendArray(meta, ns, name, values, rationalText);
}

bool xmpGetRationalArray(const xmp::Meta& meta, const std::string& ns, const std::string& name,
                         std::vector<Rational>& values) {
    return readArray(meta, ns, name, values, parseRationalText);
}

void xmpAppendFloatArray(xmp::Meta& meta, const std::string& ns, const std::string& name,
                         const std::vector<float>& values) {
    appendArray(meta, ns, name, values, [](float v) { return xmp::convertFromFloat(v, nullptr); });
}

bool xmpGetFloatArray(const xmp::Meta& meta, const std::string& ns, const std::string& name,
                      std::vector<float>& values) {
    return readArray(meta, ns, name, values, [](const std::string& item, float& v) {
        v = static_cast<float>(xmp::convertToFloat(item));
        return true;
    });
}

void xmpAppendTextArray(xmp::Meta& meta, const std::string& ns, const std::string& name,
                        const std::vector<std::string>& values) {
    appendArray(meta, ns, name, values, [](const std::string& v) -> const std::string& { return v; });
}

bool xmpGetTextArray(const xmp::Meta& meta, const std::string& ns, const std::string& name,
                     std::vector<std::string>& values) {
    return readArray(meta, ns, name, values, [](const std::string& item, std::string& v) {
        v = item;
        return true;
    });
}

bool xmpGetText(const xmp::Meta& meta, const std::string& ns, const std::string& name, std::string& value) {
    value.clear();
    return meta.getProperty(ns, name, value);
}

void xmpSetBox(xmp::Meta& meta, const std::string& ns, const std::string& name, const Box& box) {
    auto path = [&](const char* field) { return xmp::composeStructFieldPath(ns, name, kXmpNsStArea, field); };
    // Centre and size are computed in double; min.x 10 and max.x 30 give x 20 and w 20.
    meta.setPropertyFloat(ns, path("x"), (static_cast<double>(box.min.x) + box.max.x) * 0.5);
    meta.setPropertyFloat(ns, path("y"), (static_cast<double>(box.min.y) + box.max.y) * 0.5);
    meta.setPropertyFloat(ns, path("w"), static_cast<double>(box.max.x) - box.min.x);
    meta.setPropertyFloat(ns, path("h"), static_cast<double>(box.max.y) - box.min.y);
    meta.setProperty(ns, path("unit"), "pixel");
}

bool xmpGetBox(const xmp::Meta& meta, const std::string& ns, const std::string& name, Box& box) {
    auto path = [&](const char* field) { return xmp::composeStructFieldPath(ns, name, kXmpNsStArea, field); };
    double x = 0, y = 0, w = 0, h = 0;
    bool complete = meta.getPropertyFloat(ns, path("x"), x);
    complete = meta.getPropertyFloat(ns, path("y"), y) && complete;
    complete = meta.getPropertyFloat(ns, path("w"), w) && complete;
    complete = meta.getPropertyFloat(ns, path("h"), h) && complete;
    std::string unit;
    // The unit is required even when coordinates are missing, and any unit other than "pixel"
    // throws.
    if (!meta.getProperty(ns, path("unit"), unit))
        throw std::runtime_error("Can't get Unit property of Window in KELM XMP metadata");
    if (unit != "pixel")
        throw std::runtime_error("Stored Unit property of box should be 'pixel' but is '" + unit + "' instead");
    if (!complete) return false;
    // The inverse of xmpSetBox: x 20 and w 20 give min.x 10 and max.x 30.
    box.min.x = static_cast<float>(x - w * 0.5);
    box.max.x = static_cast<float>(x + w * 0.5);
    box.min.y = static_cast<float>(y - h * 0.5);
    box.max.y = static_cast<float>(y + h * 0.5);
    return true;
}

void xmpSetDirection(xmp::Meta& meta, const std::string& ns, const std::string& name, const Direction& value) {
    setPoint(meta, ns, name, value);
}

bool xmpGetDirection(const xmp::Meta& meta, const std::string& ns, const std::string& name, Direction& value) {
    return getPoint(meta, ns, name, value);
}

void xmpSetLocation(xmp::Meta& meta, const std::string& ns, const std::string& name, const Location& value) {
    setPoint(meta, ns, name, value);
}

bool xmpGetLocation(const xmp::Meta& meta, const std::string& ns, const std::string& name, Location& value) {
    return getPoint(meta, ns, name, value);
}

bool xmpSetDate(xmp::Meta& meta, const std::string& ns, const std::string& name, const std::string& text) {
    // Expects "date time/offset", with the date split on '-', the time on ':' and the offset on
    // ':'; any other shape returns false before anything is written.
    std::vector<std::string> parts = splitText(text, "/");
    if (parts.size() != 2) return false;
    std::vector<std::string> dateTime = splitText(parts[0], " ");
    if (dateTime.size() != 2) return false;
    std::vector<std::string> date = splitText(dateTime[0], "-");
    std::vector<std::string> time = splitText(dateTime[1], ":");
    std::vector<std::string> offset = splitText(parts[1], ":");
    if (date.size() != 3 || time.size() != 3 || offset.size() != 2) return false;

    xmp::DateTime d;
    int32_t offsetHours = 0, offsetMinutes = 0;
    if (!parseInt(date[0], d.year) || !parseInt(date[1], d.month) || !parseInt(date[2], d.day) ||
        !parseInt(time[0], d.hour) || !parseInt(time[1], d.minute) || !parseInt(time[2], d.second) ||
        !parseInt(offset[0], offsetHours) || !parseInt(offset[1], offsetMinutes))
        return false;
    // The offset minutes are added with their own sign: "-1:30" gives -60 + 30 = -30, so tzSign
    // -1, tzHour 0, tzMinute 30.
    int64_t zone = int64_t{60} * offsetHours + offsetMinutes;
    int64_t magnitude = zone < 0 ? -zone : zone;
    d.tzSign = zone < 0 ? -1 : 1;
    // Beyond the int range the toolkit rejects the zone anyway; keep it rejectable.
    d.tzHour = static_cast<int32_t>(std::min<int64_t>(magnitude / 60, INT32_MAX));
    d.tzMinute = static_cast<int32_t>(magnitude % 60);
    meta.setPropertyDate(ns, name, d);
    return true;
}

bool xmpGetDate(const xmp::Meta& meta, const std::string& ns, const std::string& name, std::string& text) {
    xmp::DateTime d;
    meta.getPropertyDate(ns, name, d);
    // tzSign is reduced to -1, 0 or +1 before the offset is computed.
    int32_t sign = d.tzSign < 0 ? -1 : (d.tzSign > 0 ? 1 : 0);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%4d-%02d-%02d %02d:%02d:%02d/", d.year, d.month, d.day, d.hour, d.minute,
                  d.second);
    // Zone -5 h 30 min is -330 minutes, and xmpOffsetText writes it as "-6:30", which xmpSetDate
    // reads back as -360 + 30 = -330.
    text = buf + xmpOffsetText(sign * (60 * d.tzHour + d.tzMinute));
    return true;
}

std::string xmpOffsetText(int32_t minutes) {
    // Hours are floored for negative offsets, so the minute part is always 0 to 59: -90 gives
    // hours -2 and minutes 30, and 150 gives "02:30".
    int32_t hours = minutes >= 0 ? minutes / 60 : -((-minutes + 59) / 60);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d", hours, minutes - 60 * hours);
    return buf;
}

std::vector<Rational> rationalsFromVec2(const Vec2& value) {
    // Each component goes through floatToRational, so this throws when the EXR module is not
    // available.
    return {floatToRational(value.x), floatToRational(value.y)};
}

bool vec2FromRationals(const std::vector<Rational>& values, Vec2& out) {
    // Items beyond the first two are ignored; with fewer than two, out is left unchanged.
    if (values.size() < 2) return false;
    out.x = rationalToFloat(values[0]);
    out.y = rationalToFloat(values[1]);
    return true;
}

std::vector<float> floatsFromVec3(const Vec3& value) {
    return {value.x, value.y, value.z};
}

bool vec3FromFloats(const std::vector<float>& values, Vec3& out) {
    // Items beyond the first three are ignored; with fewer than three, out is left unchanged.
    if (values.size() < 3) return false;
    out.x = values[0];
    out.y = values[1];
    out.z = values[2];
    return true;
}

}  // namespace Kmc
