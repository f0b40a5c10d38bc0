/*
 * Turns the camera device section of a header into report entries, and supplies the value
 * formatters and camera name tables used for them. Plain fields go through the FieldRow tables,
 * which appendFieldEntries walks in report order. The eight 16-byte timecode records each give
 * five entries: a value pass through timecodeValue and an optional "Hex" pass through
 * timecodeHexTexts. refreshTimecodeEntries rewrites the five entries that addTimecodeEntries
 * appended, formatting again only the values whose source words changed. Most formatters return
 * "--" for an all-ones word before formatting it.
 */
#include "rawheader/camera_device.h"

#include "foundation/diagnostics.h"
#include "rawheader/section_common.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>

namespace {

// Reads the byte at `shift` as two BCD digits, for example 0x14053312 with shift 24 gives byte
// 0x14, so 1*10+4 = 14.
unsigned bcdByte(uint32_t v, int shift) {
    unsigned b = (v >> shift) & 0xFF;
    return (b >> 4) * 10 + (b & 0x0F);
}

// "%02i" of a value below 1000.
void appendTwoDigits(std::string& out, unsigned v) {
    char buf[8];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes "7" for 7, one character, so a '0' goes first to give "07"; values of two or
    // three digits are appended as they are.
    if (res.ptr - buf < 2)
        out += '0';
    out.append(buf, res.ptr);
}

// The two upper-case hex digits of `b` ("--" for 0xFF) at `p`; returns the end.
char* writeHexByte(char* p, uint8_t b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    p[0] = b == 0xFF ? '-' : kDigits[b >> 4];
    p[1] = b == 0xFF ? '-' : kDigits[b & 0x0F];
    return p + 2;
}

// Hex digit pairs of `count` bytes, "--" for each 0xFF byte, with '-' after the bytes whose
// indexes `dashAfter` lists; "--" alone when every byte is 0xFF.
std::string formatGroupedHex(const uint8_t* bytes, size_t count,
                             std::initializer_list<size_t> dashAfter) {
    // With every byte 0xFF the whole value is a single "--" rather than one "--" per byte.
    if (!isSetBytes(bytes, count))
        return "--";
    // Two characters a byte and at most one dash for each listed index.
    std::string out(count * 2 + dashAfter.size(), '\0');
    char* p = out.data();
    auto dash = dashAfter.begin();
    for (size_t i = 0; i < count; ++i) {
        p = writeHexByte(p, bytes[i]);
        // Only the front of `dashAfter` is compared, so the indexes must come in ascending order
        // to each be reached.
        if (dash != dashAfter.end() && *dash == i) {
            *p++ = '-';
            ++dash;
        }
    }
    // Trims the buffer to what was written, dropping the slot of any listed index that the loop
    // never reached.
    out.resize(static_cast<size_t>(p - out.data()));
    return out;
}

}  // namespace

// ---- Timecode records -----------------------------------------------------------------------

HeaderTimecode HeaderTimecode::read(const KelmrawFields& fields, std::size_t offset) {
    fields.raw(offset, kSize);
    return HeaderTimecode{fields.u32(offset), fields.u32(offset + 4), fields.u32(offset + 8),
                          fields.u32(offset + 12)};
}

namespace {

// A suffix's position is the part number that timecodeValue switches on; the empty first suffix
// gives the record's base name to the time entry.
constexpr std::array<std::string_view, 5> kTimecodeSuffixes = {
    "", " Drop Frame", " Time Base", " Frame Count", " User Info"};

std::string timecodeName(std::string_view base, std::string_view suffix) {
    std::string name;
    name.reserve(base.size() + suffix.size());
    name.append(base).append(suffix);
    return name;
}

// One of the five values of a set record, by its suffix's position.
std::string timecodeValue(const HeaderTimecode& r, std::size_t part) {
    switch (part) {
    // Example: 0x14053312 gives "14:05:33:12".
    case 0: return isSetU32(r.timecode) ? formatBcdTime(r.timecode) : "--";
    // Bit 31 of the time base is the drop-frame flag.
    case 1: return (r.timeBase & 0x80000000u) ? "yes" : "no";
    case 2: {
        // Example: timeBase 0x80005DC0 gives drop frame "yes" and rate 0x5DC0 = 24000, which is
        // shown as "24.000".
        const uint32_t rate = r.timeBase & 0x7FFFFFFFu;
        // All ones in the low 31 bits means unset, whatever bit 31 holds.
        if (rate == 0x7FFFFFFFu)
            return "--";
        // A rate of 0x1000000 or above has 0x1000000 taken off before formatting, so 0x1005DC0 is
        // also shown as "24.000".
        return formatFrameRate(rate >= 0x1000000u ? rate - 0x1000000u : rate);
    }
    case 3: return formatUnsigned(r.frameCount);
    default: {
        if (!isSetU32(r.userBits))
            return "--";
        std::string userInfo;
        // Bytes go from most to least significant, so 0x0102030A gives "01:02:03:0A".
        for (int shift = 24; shift >= 0; shift -= 8) {
            userInfo += formatHexByte(static_cast<uint8_t>(r.userBits >> shift));
            if (shift != 0)
                userInfo += ':';
        }
        return userInfo;
    }
    }
}

std::array<std::string, 5> timecodeValues(const HeaderTimecode& r) {
    // An unset record gives five "--" and skips every formatter.
    if (!r.isSet())
        return {"--", "--", "--", "--", "--"};
    return {timecodeValue(r, 0), timecodeValue(r, 1), timecodeValue(r, 2), timecodeValue(r, 3), timecodeValue(r, 4)};
}

// The hex texts are made whether or not the record is set; the drop-frame part is only bit 31, so
// it is 0 or 1.
std::array<std::string, 5> timecodeHexTexts(const HeaderTimecode& r) {
    return {formatHexU32(r.timecode), formatHexU32(r.timeBase >> 31),
            formatHexU32(r.timeBase & 0x7FFFFFFFu), formatHexU32(r.frameCount),
            formatHexU32(r.userBits)};
}

// The five entries of one record (none when the omissions leave out all five); with
// `withHex` each gets the hex of its own part.
void appendTimecodeEntries(std::string_view name, const HeaderTimecode& record,
                           std::vector<MetaDataEntry>& entries, bool withHex) {
    if (entriesOmitted(name, kTimecodeSuffixes))
        return;
    reserveEntries(entries, 5);
    std::array<std::string, 5> values = timecodeValues(record);
    std::array<std::string, 5> hex;
    if (withHex)
        hex = timecodeHexTexts(record);
    for (size_t i = 0; i < 5; ++i) {
        // Each entry is named base plus suffix, and its value is moved out of `values`.
        MetaDataEntry& entry = appendJoinedEntry(entries, name, kTimecodeSuffixes[i], std::move(values[i]));
        if (withHex)
            addHexAttribute(entry, std::move(hex[i]));
    }
}

}  // namespace

void addTimecodeEntries(std::string_view name, const HeaderTimecode& record,
                        std::vector<MetaDataEntry>& entries, bool debug) {
    // The hex attributes go only to a set record, whereas addCameraDeviceInformationEntries passes
    // `debug` on directly and gives them to unset records too.
    appendTimecodeEntries(name, record, entries, debug && record.isSet());
}

void refreshTimecodeEntries(const HeaderTimecode& before, const HeaderTimecode& after, std::span<MetaDataEntry> five,
                            bool debug) {
    // This guards the five-way index into `changed` and into the value and hex arrays.
    if (five.size() != kTimecodeSuffixes.size())
        return;
    // When both records are set, an entry keeps its value unless one of its source words changed.
    // When either record is unset, all five are taken from `after`, which gives five "--" if
    // `after` is unset.
    if (before.isSet() && after.isSet()) {
        // The words each value is made from: a value whose words are those of `before` stays.
        const bool changed[] = {before.timecode != after.timecode, before.timeBase != after.timeBase,
                                before.timeBase != after.timeBase, before.frameCount != after.frameCount,
                                before.userBits != after.userBits};
        for (std::size_t i = 0; i < five.size(); ++i)
            if (changed[i])
                five[i].value = timecodeValue(after, i);
    } else {
        std::array<std::string, 5> values = timecodeValues(after);
        for (std::size_t i = 0; i < five.size(); ++i)
            five[i].value = std::move(values[i]);
    }
    // Outside debug mode, attributes are left untouched.
    if (!debug)
        return;
    const bool withHex = after.isSet();
    std::array<std::string, 5> hex;
    if (withHex)
        hex = timecodeHexTexts(after);
    for (std::size_t i = 0; i < five.size(); ++i) {
        // Every attribute is cleared, not only "Hex", so that an `after` that is unset ends up
        // with none.
        five[i].attributes.clear();
        if (withHex)
            addHexAttribute(five[i], std::move(hex[i]));
    }
}

void addTimecodeHexAttributes(std::string_view name, const HeaderTimecode& record,
                              MetaDataTheme& theme) {
    // Unlike addTimecodeEntries, this adds the hex of an unset record as well.
    std::array<std::string, 5> hex = timecodeHexTexts(record);
    for (size_t i = 0; i < 5; ++i)
        theme.addEntryAttribute(timecodeName(name, kTimecodeSuffixes[i]), "Hex", hex[i]);
}

// ---- Value formatters -----------------------------------------------------------------------

std::string formatBcdDate(uint32_t v) {
    if (!isSetU32(v))
        return "--";
    // Example: 0x20190523 gives "20" + "19" + "/05/23", that is "2019/05/23".
    return streamFormatUnsigned(bcdByte(v, 24), 2, '0') + streamFormatUnsigned(bcdByte(v, 16), 2, '0') +
           "/" + streamFormatUnsigned(bcdByte(v, 8), 2, '0') + "/" +
           streamFormatUnsigned(bcdByte(v, 0), 2, '0');
}

// The text of bcdTimecodeToText, without printf: it runs nine times per frame.
std::string formatBcdTime(uint32_t v) {
    std::string out;
    // Eight digits plus three colons make 11 characters.
    out.reserve(11);
    for (int shift = 24; shift >= 0; shift -= 8) {
        appendTwoDigits(out, bcdByte(v, shift));
        if (shift != 0)
            out += ':';
    }
    return out;
}

// Only the low 16 bits are used: bits 15-8 are hours and bits 7-0 minutes.
std::string formatBcdHoursMinutes(uint32_t v) {
    std::string out;
    appendTwoDigits(out, bcdByte(v, 8));
    out += ':';
    appendTwoDigits(out, bcdByte(v, 0));
    return out;
}

std::string formatTimezoneOffset(uint32_t v) {
    if (!isSetU32(v))
        return "--";
    // Only the top byte is taken as the sign. For example, 0x80000130 gives "UTC-01:30"; bits
    // 23-16 are not shown.
    uint32_t sign = v >> 24;
    std::string text = "UTC";
    text += sign == 0x00 ? '+' : sign == 0x80 ? '-' : '?';
    text += formatBcdHoursMinutes(v);
    return text;
}

std::string formatExposureTime(uint32_t v) {
    // The word counts microseconds, so 20833 gives "20.833 ms".
    return isSetU32(v) ? printfDouble("%.3f ms", v / 1000.0) : "--";
}

std::string formatShutterAngle(uint32_t v, bool withUnit) {
    if (!isSetU32(v))
        return "--";
    return printfDouble(withUnit ? "%.3f degrees" : "%.3f", v / 1000.0);
}

std::string formatFrameRate(uint32_t v) {
    if (!isSetU32(v))
        return "--";
    // The value passes through float before printing, so 23976 gives "23.976".
    float rate = static_cast<float>(v) / 1000.0f;
    return printfDouble("%3.3f", static_cast<double>(rate));
}

std::string formatCameraIndex(uint32_t v) {
    if (!isSetU32(v))
        return "--";
    // A value that is an ASCII capital letter prints as that letter (65 gives "A"); any other
    // value prints as lower-case hex, so 27 gives "0x1b".
    if (v >= 'A' && v <= 'Z')
        return std::string(1, static_cast<char>(v));
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
    return "0x" + std::string(buf, res.ptr);
}

std::string fourCcToText(uint32_t v) {
    if (!isSetU32(v))
        return "--";
    std::string out(4, '?');
    // Bytes are read most significant first, so 0x41424344 gives "ABCD"; a byte outside 0x20..0x7F
    // keeps its '?'.
    for (int i = 0; i < 4; ++i) {
        auto b = static_cast<unsigned char>(v >> (24 - 8 * i));
        if (b >= 0x20 && b <= 0x7F)
            out[static_cast<size_t>(i)] = static_cast<char>(b);
    }
    return out;
}

std::string formatSupVersion(uint32_t v) {
    if (!isSetU32(v))
        return "--";
    // An exception from the stream formatting gives "?", and an empty text gives "--".
    try {
        std::string text = streamFormatUnsigned(v);
        return text.empty() ? "--" : text;
    } catch (const std::exception&) {
        return "?";
    }
}

std::string formatHexByte(uint8_t b) { return formatHexU8(b); }

// Dashes after bytes 3, 5, 7 and 9 group the 32 hex digits as 8-4-4-4-12, for 36 characters.
std::string formatUuid(const uint8_t* bytes16) { return formatGroupedHex(bytes16, 16, {3, 5, 7, 9}); }

std::string formatSmpteUmid(const uint8_t* bytes32) {
    // Dashes after bytes 11, 12 and 15 split the 32 bytes into groups of 12, 1, 3 and 16 bytes,
    // that is 24-2-6-32 digits.
    return formatGroupedHex(bytes32, 32, {11, 12, 15});
}

std::string formatStorageMediaSerial(uint64_t number, const uint8_t* text32) {
    if (number == ~uint64_t{0}) {
        if (text32[0] == 0xFF)
            return "--";
        // The text ends at its first NUL; if it has none, all 32 bytes are used.
        const uint8_t* end = std::find(text32, text32 + 32, uint8_t{0});
        return std::string(reinterpret_cast<const char*>(text32), static_cast<size_t>(end - text32));
    }
    char buf[24];
    // to_chars in base 16 writes lower-case digits with no padding or prefix.
    auto res = std::to_chars(buf, buf + sizeof buf, number, 16);
    return std::string(buf, res.ptr);
}

// ---- Camera tables --------------------------------------------------------------------------

namespace {

struct TypeName {
    uint32_t id;
    std::string_view text;
};
// Ids 6 and 7 have no entry, so formatCameraFamily gives "Unknown" for them.
constexpr TypeName kCameraTypeNames[] = {
    {1, "Q47"},      {2, "TARVO"},    {3, "TARVO 48"},      {4, "TARVO DUVO"},
    {5, "MELDA"},    {8, "TARVO QZ"}, {9, "TARVO DUVO QZ"},
};

// The array is indexed by product number; products 0 and 7 give empty names, and products 9 and
// above fall outside it.
constexpr std::string_view kProductNames[] = {"", "OQ", "Kest", "Zup", "Ostrel", "R", "48", "", "QZ"};

using VariantSuffixes = std::array<std::string_view, 7>;  // bits 0 to 6 of the sub-product
// Each array position is the sub-product bit that adds that suffix.
constexpr VariantSuffixes kOrnVariants = {" Kest Orn", " YB", " JV", " JU", " Tirnavelle", " PJV", " Y"};
constexpr VariantSuffixes k48Sup1Variants = {" Kest Orn", " YB", " JV", " JU", " Tirnavelle", " PJV", " PJU"};
constexpr VariantSuffixes k48Sup2Variants = {"", "", "", " UVRA", " Tirnavelle", " PJV", " Y"};
constexpr VariantSuffixes kQzVariants = {" Kest", " Y", "", "", "", "", ""};

struct ModelName {
    std::string_view text;
    uint32_t typeId;
};
// The model names are matched exactly and case-sensitively, and several spellings map to the same
// type id.
constexpr ModelName kModelNames[] = {
    {"Q47", 1},
    {"TARVO", 2},
    {"KELM TARVO", 2},
    {"Tarvo Kest Orn JV", 2},
    {"Tarvo Kest Orn PJV", 2},
    {"TARVO 48", 3},
    {"KELM TARVO 48", 3},
    {"Tarvo48  JV", 3},
    {"TARVO DUVO", 4},
    {"KELM TARVO Duvo", 4},
    {"MELDA", 5},
    {"KELM MELDA", 5},
    {"TARVO QZ", 8},
    {"KELM TARVO QZ", 8},
    {"Tarvo QZ Kest Y", 8},
    {"TARVO DUVO QZ", 9},
    {"KELM TARVO Duvo QZ", 9},
};

// The suffixes are appended in bit order; for example, subProduct 0x05 with kOrnVariants gives "
// Kest Orn JV".
std::string variantText(uint16_t subProduct, const VariantSuffixes& suffixes) {
    std::string out;
    for (size_t bit = 0; bit < suffixes.size(); ++bit)
        if (subProduct & (1u << bit))
            out.append(suffixes[bit]);
    return out;
}

}  // namespace

std::string formatCameraFamily(uint32_t typeId) {
    if (!isSetU32(typeId))
        return "--";
    for (const TypeName& t : kCameraTypeNames)
        if (t.id == typeId)
            return std::string(t.text);
    return "Unknown";
}

std::string formatCameraModelSuffix(uint16_t product) {
    return product < std::size(kProductNames) ? std::string(kProductNames[product]) : std::string();
}

// The search stops at the first NUL or at kSupNameLength. For example, "X_2" gives 2, and a
// non-digit such as 'A' gives 17.
int supNameVariantDigit(const uint8_t* text) {
    if (text == nullptr)
        return 0;
    const uint8_t* end = std::find(text, text + kSupNameLength, uint8_t{0});
    const uint8_t* underscore = std::find(text, end, uint8_t{'_'});
    if (underscore == end || underscore + 1 == end)
        return 0;
    return static_cast<char>(underscore[1]) - '0';
}

std::string formatCameraVariant(uint16_t subProduct, uint16_t product, const uint8_t* supName) {
    // A zero in either field gives no variant at all.
    if (subProduct == 0 || product == 0)
        return {};
    if (product >= 1 && product <= 5)
        return variantText(subProduct, kOrnVariants);
    if (product == 6) {
        // A digit of 0 also covers a name with no '_', and it shows " ?"; digits other than 0 to 2
        // give nothing.
        switch (supNameVariantDigit(supName)) {
        case 0: return " ?";
        case 1: return variantText(subProduct, k48Sup1Variants);
        case 2: return variantText(subProduct, k48Sup2Variants);
        default: return {};
        }
    }
    if (product == 7 || product == 8)
        return variantText(subProduct, kQzVariants);
    return {};
}

uint32_t cameraTypeFromModelName(std::string_view modelName) {
    for (const ModelName& m : kModelNames)
        if (m.text == modelName)
            return m.typeId;
    // Not a failure: the header then holds camera type 255.
    foundation::printDiagnostic(3, "unhandled camera type " + std::string(modelName) + "\n");
    return 255;
}

// ---- The section builder --------------------------------------------------------------------

namespace {

std::string formatCameraProduct(uint16_t product) {
    // The all-ones u16 gives "--" before the product table is looked up.
    return isSetU16(product) ? formatCameraModelSuffix(product) : "--";
}

std::string cameraSubProductValue(const KelmrawFields& s, bool) {
    // This value draws on three fields: the sub-product itself, the product, and the SUP name
    // text.
    uint16_t subProduct = s.u16(kCameraSubProductOffset);
    if (!isSetU16(subProduct))
        return "--";
    return formatCameraVariant(subProduct, s.u16(kCameraProductOffset),
                               s.raw(kSupNameOffset, kSupNameLength).data());
}

std::string creationTimeValue(const KelmrawFields& s, bool debug) {
    uint32_t v = s.u32(kSystemImageCreationTimeOffset);
    if (!isSetU32(v))
        return "--";
    std::string text = formatBcdTime(v);
    // Outside debug mode the text is cut at the last colon, so "14:05:33:12" becomes "14:05:33".
    if (!debug)
        text.erase(text.rfind(':'));
    return text;
}

std::string formatTimezoneDst(uint32_t v) {
    if (!isSetU32(v))
        return "--";
    std::string text = "+";
    text += formatBcdHoursMinutes(v);
    return text;
}

std::string formatShutterAngleNumber(uint32_t v) { return formatShutterAngle(v, false); }

std::string mirrorShutterValue(const KelmrawFields& s, bool) {
    uint16_t product = s.u16(kCameraProductOffset);
    // Mirror shutter is reported only for products whose name contains "Ostrel"; in that case bit
    // 0 of the device flags gives the answer.
    if (formatCameraProduct(product).find("Ostrel") == std::string::npos)
        return "N/A";
    return (s.u32(kDeviceFlagsOffset) & 1u) ? "Yes" : "No";
}

std::string validImage(const uint8_t*) { return "Valid Image"; }

std::string formatExposurePhase(float v) {
    if (!isSetFloat(v))
        return "--";
    // A fraction of the frame duration becomes a percentage, so 0.25 prints "25.000000".
    float percent = v * 100.0f;
    return printfDouble("%f", static_cast<double>(percent));
}

std::string storageMediaSerialValue(const KelmrawFields& s, bool) {
    return formatStorageMediaSerial(
        s.u64(kStorageMediaSerialNumberOffset),
        s.raw(kStorageMediaSerialTextOffset, kStorageMediaSerialTextLength).data());
}

// The two 32-bit halves, low first, each in header byte order, joined by a blank.
std::string storageMediaSerialHex(const uint8_t* p) {
    return formatHexBytes(p, 4) + " " + formatHexBytes(p + 4, 4);
}

std::string umidField(const uint8_t* p) { return formatSmpteUmid(p); }
std::string uuidField(const uint8_t* p) { return formatUuid(p); }

// The rows follow report order rather than byte layout. A row with a null byte formatter takes a
// function of the whole section, used when a value needs other fields or the debug flag.
constexpr FieldRow kDeviceRows[] = {
    validityRow("Valid CameraDeviceInformation", kCameraDeviceOffset),
    u32Row("Camera Revision", kCameraRevisionOffset),
    {"Camera Family", kCameraFamilyOffset, kCameraFamilyLength, textField<kCameraFamilyLength>, ""},
    {"Camera Type ID", kCameraTypeIdOffset, 4, u32Field<formatCameraFamily>, ""},
    u32Row("Camera Serial Number", kCameraSerialNumberOffset),
    {"Camera ID", kCameraIdOffset, 4, u32Field<fourCcToText>, ""},
    {"Camera Index", kCameraIndexOffset, 4, u32Field<formatCameraIndex>, ""},
    {"Camera SUP Version", kSupVersionOffset, 4, u32Field<formatSupVersion>, ""},
    {"Camera SUP Name", kSupNameOffset, kSupNameLength, textField<kSupNameLength>, ""},
    {"Camera Model", kCameraModelOffset, kCameraModelLength, textField<kCameraModelLength>, ""},
    {"Camera Product", kCameraProductOffset, 2, u16Field<formatCameraProduct>, ""},
    {"Camera SubProduct", kCameraSubProductOffset, 2, nullptr, "", cameraSubProductValue},
    {"System Image Creation Date", kSystemImageCreationDateOffset, 4, u32Field<formatBcdDate>, ""},
    {"System Image Creation Time", kSystemImageCreationTimeOffset, 4, nullptr, "", creationTimeValue},
    {"System Image Timezone Offset", kSystemImageTimezoneOffsetOffset, 4,
     u32Field<formatTimezoneOffset>, ""},
    {"System Image Timezone DST", kSystemImageTimezoneDstOffset, 4, u32Field<formatTimezoneDst>, ""},
    {"Exposure Time", kExposureTimeOffset, 4, u32Field<formatExposureTime>, ""},
    {"Shutter Angle", kShutterAngleOffset, 4, u32Field<formatShutterAngleNumber>, "degrees"},
    {"Mirror Shutter Running", kDeviceFlagsOffset, 4, nullptr, "", mirrorShutterValue},
    {"Sensor FPS", kSensorFpsOffset, 4, u32Field<formatFrameRate>, ""},
    {"Project FPS", kProjectFpsOffset, 4, u32Field<formatFrameRate>, ""},
};


// These rows are reported after the eight timecode records.
constexpr FieldRow kMediumRows[] = {
    {"Storage Media Serial Number", kStorageMediaSerialNumberOffset, 8, nullptr, "",
     storageMediaSerialValue, storageMediaSerialHex},
    {"SMPTE UMID", kSmpteUmidOffset, kSmpteUmidLength, umidField, ""},
    {"Recorder Type", kRecorderTypeOffset, kRecorderTypeLength, textField<kRecorderTypeLength>, ""},
    {"Vari", kDeviceFlagsOffset, 4, validImage, ""},
    {"Exposure Phase", kExposurePhaseOffset, 4, f32Field<formatExposurePhase>, "pct. frame duration"},
    u32Row("Subsecond Frame Count", kSubsecondFrameCountOffset),
    {"UUID", kUuidOffset, kUuidLength, uuidField, ""},
};

}  // namespace

void addCameraDeviceInformationEntries(const CameraDeviceInformation& section,
                                       std::vector<MetaDataEntry>& entries, bool debug) {
    // This reserves 21 device rows, plus 8 records of 5 entries each, plus 7 medium rows, which
    // makes the 68 entries.
    reserveEntries(entries, std::size(kDeviceRows) + 5 * std::size(kCameraDeviceTimecodeNames) +
                                std::size(kMediumRows));
    appendFieldEntries(section, kDeviceRows, entries, debug);
    for (size_t i = 0; i < std::size(kCameraDeviceTimecodeNames); ++i) {
        // Record i starts at 424 + 16*i, so the eighth record, Rec Run TC, starts at 536.
        HeaderTimecode record =
            HeaderTimecode::read(section, kMasterTcOffset + i * HeaderTimecode::kSize);
        // The five entries are the only ones of their names here, so this is what the hex
        // pass over a theme of just them gives: attributes whether the record is set or not.
        appendTimecodeEntries(kCameraDeviceTimecodeNames[i], record, entries, debug);
    }
    appendFieldEntries(section, kMediumRows, entries, debug);
}
