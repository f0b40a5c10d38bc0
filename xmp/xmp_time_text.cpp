/*
 * Converts between frame rates, time-format names and the XMP time, date, rights and Dublin Core
 * properties, and copies decoded values into a KelmMetadataContainer. One table of time formats
 * backs both directions of the rate and name conversion, and the timecode decode uses it to turn a
 * stored format into a rate and frame count. Each property follows the same order: the copy
 * function checks presence first, then decodes, and throws if decoding fails. The capture date and
 * UTC offset share one CreateDate value, which is split at '/'.
 */
#include "xmp/xmp_time_text.h"

#include "xmp/xmp_namespaces.h"
#include "xmp/xmp_property_tables.h"
#include "xmp/xmp_values.h"

#include <charconv>
#include <stdexcept>

namespace Kmc {

namespace {

// One row per supported time format; lookups scan the whole table in order and stop at the first
// match.
struct TimeFormat {
    const char* name;
    // Alternate name that is accepted when reading but never written.
    const char* otherSpelling;
    // Rounded up for the fractional rates, so 29.97 drop is counted with 30 frames per second.
    int32_t rate;            // integral frames per second
    double exactRate;        // the frame rate the name stands for
    bool dropFrame;          // fractional rate with drop-frame counting
};

// The fractional rates are computed as N / 1001.0 at compile time, so a Rational such as
// 30000/1001 divided in double precision gives the same value bit for bit.
constexpr TimeFormat kTimeFormats[] = {
    {"smpteTC23976drop", "23976DropTimecode", 24, 24000.0 / 1001.0, true},
    {"smpteTC24", "24Timecode", 24, 24.0, false},
    {"smpteTC25", "25Timecode", 25, 25.0, false},
    {"smpteTC2997drop", "2997DropTimecode", 30, 30000.0 / 1001.0, true},
    {"smpteTC30", "30Timecode", 30, 30.0, false},
    {"smpteTC47952drop", "47952DropTimecode", 48, 48000.0 / 1001.0, true},
    {"smpteTC48", "48Timecode", 48, 48.0, false},
    {"smpteTC50", "50Timecode", 50, 50.0, false},
    {"smpteTC5994drop", "5994DropTimecode", 60, 60000.0 / 1001.0, true},
    {"smpteTC60", "60Timecode", 60, 60.0, false},
    {"smpteTC8991drop", "8991DropTimecode", 90, 90000.0 / 1001.0, true},
    {"smpteTC90", "90Timecode", 90, 90.0, false},
    {"smpteTC100", "100Timecode", 100, 100.0, false},
    {"smpteTC11988drop", "11988DropTimecode", 120, 120000.0 / 1001.0, true},
    {"smpteTC120", "120Timecode", 120, 120.0, false},
};

constexpr int32_t kTimeFormatErrorCode = 1600;
// Set in TimecodeRecord::timeBase when the timecode uses drop-frame counting; the lower bits hold
// the rate times 1000.
constexpr uint32_t kDropFrameBit = 0x80000000u;

// Only the conversion from rate to name marks its errors with this code; the other errors keep
// code 0.
ErrorValue timeFormatError(const std::string& message) {
    ErrorValue e(message);
    e.code = kTimeFormatErrorCode;
    return e;
}

// The date text of CreateDate split into date-time and offset.
ErrorValue splitCreateDate(const xmp::Meta& meta, std::vector<std::string>& tokens) {
    // Checking presence first gives a specific message instead of relying on what xmpGetDate
    // leaves in `text`.
    if (!meta.doesPropertyExist(kXmpNsXmp, "CreateDate")) return ErrorValue("Could not retrieve capDate from XMP metadata");
    std::string text;
    xmpGetDate(meta, kXmpNsXmp, "CreateDate", text);
    // The date text is expected to hold exactly one '/', with the date-time before it and the
    // offset after it.
    tokens = splitText(text, "/");
    if (tokens.size() != 2)
        return ErrorValue("Expected XMP-style date and UTC offset separated by '/' but saw '" + text + "' instead");
    return ErrorValue();
}

}  // namespace

ErrorValue xmpTimeFormatFromRate(const Rational& rate, bool dropFrame, std::string& text) {
    // Exact equality with the table is required, so a rate such as 2997/100 matches no row and is
    // reported as unknown.
    double value = static_cast<double>(rate.numerator) / static_cast<double>(rate.denominator);
    for (const TimeFormat& f : kTimeFormats) {
        if (f.exactRate != value) continue;
        // A rate match with a mismatched drop flag fails at once, without looking at later rows.
        if (f.dropFrame && !dropFrame) return timeFormatError("Fractional framerate specified but drop-frame was NOT indicated");
        if (!f.dropFrame && dropFrame) return timeFormatError("integral framerate specified but drop-frame was also indicated");
        text = f.name;
        return ErrorValue();
    }
    char buf[64];
    // Formats the rate with six significant digits for the message, so 23.99 appears as "23.99".
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return timeFormatError("Unknown timecode rate " + std::string(buf, r.ptr));
}

ErrorValue xmpRateFromTimeFormat(const std::string& text, int32_t& rate, bool& fractional, bool& dropFrame) {
    // Both flags are cleared before the search, so they read false even when the name is unknown;
    // `rate` is left untouched in that case.
    fractional = false;
    dropFrame = false;
    for (const TimeFormat& f : kTimeFormats) {
        if (text != f.name && text != f.otherSpelling) continue;
        rate = f.rate;
        // The table marks exactly the fractional rates as drop-frame, so both outputs come from
        // the same field.
        fractional = f.dropFrame;
        dropFrame = f.dropFrame;
        return ErrorValue();
    }
    return ErrorValue("Unknown time format `" + text + "'");
}

void xmpSetTimeFormat(xmp::Meta& meta, const std::string& text) {
    meta.setProperty(kXmpNsDynamicMedia, "timeFormat", text);
}

bool xmpHasTimeFormat(const xmp::Meta& meta) {
    return meta.doesPropertyExist(kXmpNsDynamicMedia, "timeFormat");
}

ErrorValue xmpDecodeTimeFormat(const xmp::Meta& meta, std::string& text) {
    if (!xmpGetText(meta, kXmpNsDynamicMedia, "timeFormat", text)) return ErrorValue(kXmpNotDecodable);
    return ErrorValue();
}

void xmpCopyTimecodeRate(const xmp::Meta& meta, KelmMetadataContainer& container) {
    if (!xmpHasTimeFormat(meta)) return;
    std::string text;
    if (xmpDecodeTimeFormat(meta, text).isError)
        throw std::runtime_error("could not copy field timecodeRate from XMP Metadata");
    int32_t rate = 0;
    bool fractional = false, dropFrame = false;
    if (xmpRateFromTimeFormat(text, rate, fractional, dropFrame).isError)
        throw std::runtime_error(
            "could not parse stored time format into timecode rate, or determine whether frame rate was "
            "fractional, or had drop-frame flag");
    container.timecodeRate.set(rate);
}

void xmpSetTimecode(xmp::Meta& meta, const TimecodeRecord& timecode) {
    std::string text;
    // Reads the eight BCD nibbles from most to least significant. For example, bcdTime 0x01234510
    // gives "01:23:45:10", or "01:23:45;10" when the drop bit is set.
    for (int i = 0; i < 8; ++i) {
        uint32_t digit = (timecode.bcdTime >> (28 - 4 * i)) & 0xFu;
        // Returns before setProperty, so a partly built string is never stored.
        if (digit > 9) return;
        if (i == 2 || i == 4) text += ':';
        if (i == 6) text += (timecode.timeBase & kDropFrameBit) != 0 ? ';' : ':';
        text += static_cast<char>('0' + digit);
    }
    meta.setProperty(kXmpNsDynamicMedia, "timeValue", text);
}

bool xmpHasTimecode(const xmp::Meta& meta) {
    return meta.doesPropertyExist(kXmpNsDynamicMedia, "timeValue");
}

ErrorValue xmpDecodeTimecode(const xmp::Meta& meta, TimecodeRecord& timecode) {
    std::string text;
    if (!xmpGetText(meta, kXmpNsDynamicMedia, "timeValue", text))
        return ErrorValue("Could not retrieve timecode from XMP metadata");
    const ErrorValue malformed("Retrieved malformatted timecode from XMP metadata");
    // The expected layout is "hh:mm:ss:ff", where indices 2, 5 and 8 hold separators and the other
    // eight hold digits.
    if (text.size() != 11) return malformed;
    constexpr int kDigitPositions[] = {0, 1, 3, 4, 6, 7, 9, 10};
    int32_t digits[8];
    uint32_t bcd = 0;
    for (int i = 0; i < 8; ++i) {
        char c = text[kDigitPositions[i]];
        if (c < '0' || c > '9') return malformed;
        digits[i] = c - '0';
        // Packs the digits back into a BCD word in the same nibble order that xmpSetTimecode
        // reads.
        bcd = (bcd << 4) | static_cast<uint32_t>(digits[i]);
    }
    // The drop bit comes from the separator in the text and not from the time format.
    const uint32_t dropBit = text[8] == ';' ? kDropFrameBit : 0;
    const int32_t h = 10 * digits[0] + digits[1];
    const int32_t m = 10 * digits[2] + digits[3];
    const int32_t s = 10 * digits[4] + digits[5];
    int32_t f = 10 * digits[6] + digits[7];

    // Works on a copy and assigns it back only on success, so an early error return leaves the
    // caller's record unchanged.
    TimecodeRecord result = timecode;
    result.bcdTime = bcd;
    std::string format;
    if (!xmpGetText(meta, kXmpNsDynamicMedia, "timeFormat", format)) {
        // Without a time format there is no rate to count frames with.
        result.frameCount = 0;
        result.timeBase = dropBit;
        timecode = result;
        return ErrorValue();
    }
    int32_t r = 0;
    bool fractional = false, formatDrop = false;
    ErrorValue e = xmpRateFromTimeFormat(format, r, fractional, formatDrop);
    if (e.isError)
        throw std::runtime_error("could not parse stored time format `" + format +
                                 "' into timecode rate, or determine whether frame rate was fractional, or "
                                 "had drop-frame flag: " +
                                 e.text);
    // The rate is stored as r * 1000, for example 30000 for any 30-frame format.
    result.timeBase = dropBit | static_cast<uint32_t>(r * 1000);

    int32_t count = 0;
    if (formatDrop) {
        // Only 30 and 60 frame drop counting is handled, so the 24, 48, 90 and 120 drop formats
        // return this error.
        if (r != 30 && r != 60)
            return ErrorValue("Timecode was drop-frame, but stored timecode rate was " + std::to_string(r) +
                              ", not 30 or 60");
        // The count skips dropPerMinute frame labels in every minute that is not a multiple of
        // ten, which is 108 per hour at 30 fps: 108000 - 108 = 107892 frames per hour.
        const int32_t framesPerHour = r * 3600 - (r * 108) / 30;
        const int32_t dropPerMinute = (2 * r) / 30;
        int32_t dropped = 0;
        if (m % 10 != 0) {
            // Frame labels below dropPerMinute do not exist at second 0 of a dropping minute, so
            // such a label is moved up to the first valid one.
            if (s == 0 && f < dropPerMinute) f = dropPerMinute;
            dropped = dropPerMinute * (m % 10);
        }
        // Worked example for 01:23:45;10 at 30 fps: 17982 * 2 + 3 * 1800 + 107892 + 1350 + 10 - 6
        // = 150610.
        count = (framesPerHour / 6) * (m / 10) + (m % 10) * r * 60 + framesPerHour * h + r * s + f - dropped;
    } else {
        // Plain count from midnight. For example, 00:00:01:05 at 25 fps gives 30.
        count = r * 3600 * h + r * 60 * m + r * s + f;
    }
    result.frameCount = static_cast<uint32_t>(count);
    timecode = result;
    return ErrorValue();
}

void xmpCopyTimecode(const xmp::Meta& meta, KelmMetadataContainer& container) {
    if (!xmpHasTimecode(meta)) return;
    // Starting from the container's current record keeps the fields that the decode does not set.
    TimecodeRecord timecode = container.timecode.value;
    if (xmpDecodeTimecode(meta, timecode).isError) throw std::runtime_error("could not copy timecode from XMP metadata");
    container.timecode.set(timecode);
}

void xmpSetAcesImageContainerFlag(xmp::Meta& meta, int32_t flag) {
    // A flag of 0 leaves dc:format absent rather than writing another value.
    if (flag == 1) meta.setProperty(kXmpNsDc, "format", "img/aces");
}

bool xmpHasAcesImageContainerFlag(const xmp::Meta& meta) {
    return meta.doesPropertyExist(kXmpNsDc, "format");
}

ErrorValue xmpDecodeAcesImageContainerFlag(const xmp::Meta& meta, int32_t& flag) {
    std::string text;
    if (!xmpGetText(meta, kXmpNsDc, "format", text))
        return ErrorValue("Could not retrieve acesImageContainerFlag from XMP metadata");
    // Any other dc:format text reads as 0, so the copy still sets the flag whenever dc:format
    // exists.
    flag = text == "img/aces" ? 1 : 0;
    return ErrorValue();
}

void xmpCopyAcesImageContainerFlag(const xmp::Meta& meta, KelmMetadataContainer& container) {
    if (!xmpHasAcesImageContainerFlag(meta)) return;
    int32_t flag = 0;
    if (xmpDecodeAcesImageContainerFlag(meta, flag).isError)
        throw std::runtime_error("could not copy field acesImageContainerFlag from XMP Metadata");
    container.acesImageContainerFlag.set(flag);
}

void xmpSetCreator(xmp::Meta& meta, const std::vector<std::string>& creators) {
    xmpAppendTextArray(meta, kXmpNsDc, "creator", creators);
}

bool xmpHasCreator(const xmp::Meta& meta) {
    return meta.doesPropertyExist(kXmpNsDc, "creator");
}

ErrorValue xmpDecodeCreator(const xmp::Meta& meta, std::vector<std::string>& creators) {
    if (!xmpGetTextArray(meta, kXmpNsDc, "creator", creators)) return ErrorValue(kXmpNotDecodable);
    return ErrorValue();
}

void xmpCopyCreator(const xmp::Meta& meta, KelmMetadataContainer& container) {
    if (!xmpHasCreator(meta)) return;
    std::vector<std::string> creators;
    if (xmpDecodeCreator(meta, creators).isError) throw std::runtime_error("could not copy field creator from XMP Metadata");
    // Only the first creator reaches the container.
    container.setCreator(creators.front());
}

bool xmpSetCreateDate(xmp::Meta& meta, const std::string& text) {
    return xmpSetDate(meta, kXmpNsXmp, "CreateDate", text);
}

bool xmpHasCapDate(const xmp::Meta& meta) {
    return meta.doesPropertyExist(kXmpNsXmp, "CreateDate");
}

bool xmpHasUtcOffset(const xmp::Meta& meta) {
    // The offset is stored inside CreateDate, so it exists exactly when the date does.
    return xmpHasCapDate(meta);
}

ErrorValue xmpDecodeCapDate(const xmp::Meta& meta, std::string& capDate) {
    std::vector<std::string> tokens;
    ErrorValue e = splitCreateDate(meta, tokens);
    if (e.isError) return e;
    capDate = tokens[0];
    return ErrorValue();
}

ErrorValue xmpDecodeUtcOffset(const xmp::Meta& meta, float& utcOffset) {
    std::vector<std::string> tokens;
    ErrorValue e = splitCreateDate(meta, tokens);
    if (e.isError) return e;
    // The offset text is split at ':' into hours and minutes, and a missing part counts as 0. For
    // example, parts that read as 2 and 30 give 2 * 3600 + 30 * 60 = 9000 seconds.
    std::vector<std::string> parts = splitText(tokens[1], ":");
    double hours = parts.size() > 0 ? xmpLeadingNumber(parts[0]) : 0;
    double minutes = parts.size() > 1 ? xmpLeadingNumber(parts[1]) : 0;
    utcOffset = static_cast<float>(hours * 3600 + minutes * 60);
    return ErrorValue();
}

void xmpCopyCreateDate(const xmp::Meta& meta, KelmMetadataContainer& container) {
    if (!xmpHasCapDate(meta)) return;
    std::string capDate;
    if (xmpDecodeCapDate(meta, capDate).isError) throw std::runtime_error("could not copy field capDate from XMP Metadata");
    // The capture date is set before the offset is decoded, so an offset failure throws after the
    // date has already been changed.
    container.setCaptureDate(capDate);
    float utcOffset = 0;
    if (xmpDecodeUtcOffset(meta, utcOffset).isError)
        throw std::runtime_error("could not copy field utcOffset from XMP Metadata");
    container.utcOffset.set(utcOffset);
}

void xmpSetOwner(xmp::Meta& meta, const std::string& owner) {
    // Wraps the single owner in a one-item list for the array helper.
    xmpAppendTextArray(meta, kXmpNsRights, "Owner", {owner});
}

bool xmpHasOwner(const xmp::Meta& meta) {
    return meta.doesPropertyExist(kXmpNsRights, "Owner");
}

ErrorValue xmpDecodeOwner(const xmp::Meta& meta, std::string& owner) {
    std::vector<std::string> owners;
    if (!xmpGetTextArray(meta, kXmpNsRights, "Owner", owners)) return ErrorValue("Could not retrieve owner from XMP metadata");
    // Several stored owners are reduced to the first one.
    owner = owners.front();
    return ErrorValue();
}

void xmpCopyOwner(const xmp::Meta& meta, KelmMetadataContainer& container) {
    if (!xmpHasOwner(meta)) return;
    std::string owner;
    if (xmpDecodeOwner(meta, owner).isError) throw std::runtime_error("could not copy field owner from XMP Metadata");
    container.setOwner(owner);
}

}  // namespace Kmc
