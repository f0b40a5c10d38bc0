/*
 * Turns the image content section into display entries and maps its code values to texts. Most
 * fields are described by ContentRow tables, and appendContentRows formats each one, compares it
 * with the override section to add an override text, and adds hex in debug mode. The CDL and
 * printer-light triples go through appendTriple instead, because their three components count as
 * set or unset together. The colour processing version picks which row describes the word at 248.
 * Two small builders read the LUT file name from a 3D LUT block or append nothing.
 */
#include "rawheader/image_content.h"

#include "rawheader/header_text.h"
#include "rawheader/section_common.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// ---- Value formatters -----------------------------------------------------------------------

std::string formatFloatWithFormat(float v, const char* format) {
    // The float is widened to double because printf-style formatting takes double for %f-type
    // conversions.
    return isSetFloat(v) ? printfDouble(format, static_cast<double>(v)) : "--";
}

namespace {

using headertext::CodeText;

// lookUpText gives nullptr for a code missing from the table, and `otherwise` covers that case.
std::string lookUp(std::span<const CodeText> table, uint32_t code, const char* otherwise) {
    const char* text = headertext::lookUpText(table, code);
    return text != nullptr ? text : otherwise;
}

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// Every table maps an all-ones code to a text, so unset fields never reach the fallback text. In
// kColorOrders the all-ones code shows "GRBG" rather than "--".
constexpr CodeText kTargetColorSpaces[] = {
    {0, "REC-709"},     {1, "P3-DCI"},       {2, "LogQWGam"},     {3, "LinNative"},
    {4, "LogQFilm"},    {5, "LogQNative"},   {6, "REC-2100-PQ"},  {7, "REC-2100-HLG"},
    {0x30323032, "REC-2020"}, {kAllOnes, "--"},
};
constexpr CodeText kFlips[] = {
    {0, "No flip"},
    {1, "H flip in camera"},
    {2, "V flip in camera"},
    {3, "H+V flip in camera"},
    {4, "H flip by reader"},
    {8, "V flip by reader"},
    {9, "H flip in camera and V flip by reader"},
    {12, "H+V flip by reader"},
    {kAllOnes, "--"},
};
constexpr CodeText kYesNo[] = {{0, "no"}, {1, "yes"}, {kAllOnes, "--"}};
constexpr CodeText kCdlModes[] = {
    {0, "No Look"}, {1, "Tarvo Look Video"}, {2, "CDL Video"}, {3, "CDL LogQ"}, {kAllOnes, "--"}};
constexpr CodeText kLookLutModes[] = {
    {0, "No Look LUT"}, {1, "Monochromatic Look LUT"}, {2, "3D Look LUT"}, {kAllOnes, "--"}};
constexpr CodeText kColorOrders[] = {
    {0x42474752, "BGGR"}, {0x47425247, "GBRG"}, {0x47524247, "GRBG"}, {0x52474742, "RGGB"},
    {kAllOnes, "GRBG"},
};
// 1, 2 and 4 are the short codes of the three standard sets.
constexpr CodeText kColorimetricDataSets[] = {
    {kAllOnes, "--"},
    {1, "TARVO VANDRIL/JV/JU STD"},
    {0x01010101, "TARVO VANDRIL/JV/JU STD"},
    {2, "TARVO DUV STDI"},
    {0x01030101, "TARVO DUV STDI"},
    {4, "TARVO 48 STD"},
    {0x01020102, "TARVO 48 STD"},
    {0x01020001, "TARVO 48 PRE"},
    {0x01020003, "TARVO QZ PRE"},
    {0x01020104, "TARVO QZ STD"},
    {0x10000000, "CAM SPECIFIC"},
};

}  // namespace

std::string formatTargetColorSpace(uint32_t v) { return lookUp(kTargetColorSpaces, v, "unknown"); }
std::string formatFlip(uint32_t v) { return lookUp(kFlips, v, "Unknown"); }
std::string formatYesNoFlag(uint32_t v) { return lookUp(kYesNo, v, "unknown"); }
std::string formatCdlMode(uint32_t v) { return lookUp(kCdlModes, v, "?"); }
std::string formatLookLutMode(uint32_t v) { return lookUp(kLookLutModes, v, "Unknown"); }
std::string formatColorOrder(uint32_t v) { return lookUp(kColorOrders, v, "?"); }
std::string formatColorimetricDataSet(uint32_t v) { return lookUp(kColorimetricDataSets, v, "?"); }

// The known bits are joined with '+', and the last '+' becomes a blank. For example, 3 gives
// "CDL+3DLUT+", which becomes "CDL+3DLUT Changed", and 5 gives "CDL+AUX Changed". Other bits are
// ignored once a known bit is set, so 9 gives "CDL Changed". A non-zero value with none of the
// three bits, such as 8, gives "Unknown setting".
std::string formatLiveGradingFlags(uint32_t v) {
    if (v == 0)
        return "Unchanged";
    if (v == kAllOnes)
        return "--";
    std::string text;
    if (v & 1u)
        text += "CDL+";
    if (v & 2u)
        text += "3DLUT+";
    if (v & 4u)
        text += "AUX+";
    if (text.empty())
        return "Unknown setting";
    text.back() = ' ';
    return text + "Changed";
}

bool nearlyEqualTriple(const float* a, const float* b, float tolerance) {
    // The test is the negated `<`, so a NaN in either triple ends the comparison with false.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - b[i]) < tolerance))
            return false;
    return true;
}

// ---- The section builder --------------------------------------------------------------------

namespace {

// How a field of the section is compared with the same field of the override section.
enum class Compare : uint8_t { None, Exact, Within0001, FloatEquality, Bytes };

// One table row: the entry name, the absolute header offset, the byte width, the formatter that
// gets a pointer to the field bytes, the unit, and how the field is compared with the override
// section.
struct ContentRow {
    std::string_view name;
    uint16_t offset;
    uint16_t width;  // 0: the entry shows no header field
    FieldFormatter format;
    std::string_view unit;
    Compare compare;
};

// Exact compares the 32-bit words. Within0001 and FloatEquality use negated comparisons, so a NaN
// on either side always counts as a difference. With FloatEquality, a NaN field differs even from
// a bit-identical copy. Values outside the enum give no difference.
bool fieldsDiffer(Compare compare, const uint8_t* a, const uint8_t* b, size_t width) {
    switch (compare) {
    case Compare::None: return false;
    case Compare::Exact: return platform::loadLE32(a) != platform::loadLE32(b);
    case Compare::Within0001:
        return !(std::fabs(platform::loadLEFloat(a) - platform::loadLEFloat(b)) < 0.0001f);
    case Compare::FloatEquality: return !(platform::loadLEFloat(a) == platform::loadLEFloat(b));
    case Compare::Bytes: return std::memcmp(a, b, width) != 0;
    }
    return false;
}

void appendContentRows(const KelmrawFields& section, const KelmrawFields& overrideSection,
                       std::span<const ContentRow> rows, std::vector<MetaDataEntry>& entries,
                       bool debug) {
    for (const ContentRow& row : rows) {
        if (entryOmitted(row.name))
            continue;
        // A row with width 0 still gets a pointer, and its formatter receives it.
        const uint8_t* field = section.raw(row.offset, row.width).data();
        MetaDataEntry& e = appendEntry(entries, row.name, row.format(field), row.unit);
        // Rows marked Compare::None never get an override text. Otherwise the override field is
        // shown with the same formatter as the value.
        if (row.compare != Compare::None) {
            const uint8_t* other = overrideSection.raw(row.offset, row.width).data();
            if (fieldsDiffer(row.compare, field, other, row.width))
                e.override = row.format(other);
        }
        // Width-0 rows get no hex attribute, because there are no field bytes to show.
        if (debug && row.width != 0)
            addHexAttribute(e, formatHexBytes(field, row.width));
    }
}

std::string formatWhiteBalanceCc(float v) { return formatFloatWithFormat(v, "%3.0f"); }
std::string formatLensSqueeze(float v) { return formatFloatWithFormat(v, "%.3f"); }
// Ignores the field, so "Look Burned In" always shows "No" and is never compared.
std::string lookBurnedIn(const uint8_t*) { return "No"; }

constexpr ContentRow kLeadingRows[] = {
    {"Valid ImageContentInformation", kImageContentOffset, 4, u32Field<formatUnsigned>, "bytes", Compare::None},
    {"Color Processing Version", kColorProcessingVersionOffset, 4, u32Field<formatUnsigned>, "", Compare::Exact},
    {"White Balance", kWhiteBalanceOffset, 4, u32Field<formatUnsigned>, "K", Compare::Exact},
    {"White Balance CC", kWhiteBalanceCcOffset, 4, f32Field<formatWhiteBalanceCc>, "", Compare::Within0001},
    {"WB Factor R", kWbFactorROffset, 4, f32Field<formatFloat>, "", Compare::Within0001},
    {"WB Factor G", kWbFactorGOffset, 4, f32Field<formatFloat>, "", Compare::Within0001},
    {"WB Factor B", kWbFactorBOffset, 4, f32Field<formatFloat>, "", Compare::Within0001},
    {"WB Applied In Camera", kWbAppliedInCameraOffset, 4, u32Field<formatYesNoFlag>, "", Compare::None},
    {"Exposure Index ASA", kExposureIndexAsaOffset, 4, u32Field<formatUnsigned>, "", Compare::Exact},
    {"Black Level", kBlackLevelOffset, 4, u32Field<formatUnsigned>, "code values", Compare::None},
    {"White Level", kWhiteLevelOffset, 4, u32Field<formatUnsigned>, "code values", Compare::None},
    {"Color Matrix Desaturation Gain", kColorMatrixDesaturationGainOffset, 4, f32Field<formatFloat>, "", Compare::None},
    {"Color Matrix Desaturation Offset", kColorMatrixDesaturationOffsetOffset, 4, f32Field<formatFloat>, "", Compare::None},
    {"Highlight Desaturation", kHighlightDesaturationOffset, 4, u32Field<formatYesNoFlag>, "", Compare::None},
    {"Target Color Space", kTargetColorSpaceOffset, 4, u32Field<formatTargetColorSpace>, "", Compare::Exact},
    {"Sharpness", kSharpnessOffset, 4, u32Field<formatUnsigned>, "", Compare::Exact},
    {"Lens Squeeze", kLensSqueezeOffset, 4, f32Field<formatLensSqueeze>, "", Compare::FloatEquality},
    {"Image Orientation", kImageOrientationOffset, 4, u32Field<formatFlip>, "", Compare::None},
    {"Look Name", kLookNameOffset, kLookNameLength, textField<kLookNameLength>, "", Compare::Bytes},
    {"Look Burned In", kLookNameOffset, 0, lookBurnedIn, "", Compare::None},
    {"Look LUT Mode", kLookLutModeOffset, 4, u32Field<formatLookLutMode>, "", Compare::Exact},
    {"Look LUT Offset", kLookLutOffsetOffset, 4, u32Field<formatUnsigned>, "bytes", Compare::Exact},
    {"Look LUT Size", kLookLutSizeOffset, 4, u32Field<formatUnsigned>, "bytes", Compare::Exact},
};

// Entry 24: what the word at 248 holds depends on the colour processing version.
constexpr ContentRow kLookLutCrcRow = {"Look LUT CRC Checksum", kLookLutCrcOrFlagsOffset, 4,
                                       u32Field<formatUnsigned>, "", Compare::Exact};
// Shares offset 248 with kLookLutCrcRow. Only one of the two is appended for a given section.
constexpr ContentRow kLiveGradingRow = {"Look Live Grading Flags", kLookLutCrcOrFlagsOffset, 4,
                                        u32Field<formatLiveGradingFlags>, "", Compare::Exact};

constexpr ContentRow kCdlSaturationRow = {"CDL Saturation", kCdlSaturationOffset, 4,
                                          f32Field<formatFloat>, "", Compare::FloatEquality};

struct TripleRow {
    std::array<std::string_view, 3> names;
    uint16_t offset;
    float tolerance;
};
constexpr TripleRow kTriples[] = {
    {{"CDL Slope R", "CDL Slope G", "CDL Slope B"}, kCdlSlopeOffset, 0.001f},
    {{"CDL Offset R", "CDL Offset G", "CDL Offset B"}, kCdlOffsetOffset, 0.001f},
    {{"CDL Power R", "CDL Power G", "CDL Power B"}, kCdlPowerOffset, 0.001f},
    {{"Printer Lights R", "Printer Lights G", "Printer Lights B"}, kPrinterLightsOffset, 0.1f},
};

// None of these rows is compared, so they never carry an override text.
constexpr ContentRow kTrailingRows[] = {
    {"CDL Mode", kCdlModeOffset, 4, u32Field<formatCdlMode>, "", Compare::None},
    {"Color Order", kColorOrderOffset, 4, u32Field<formatColorOrder>, "", Compare::None},
    {"Colorimetric Data Set", kColorimetricDataSetOffset, 4, u32Field<formatColorimetricDataSet>, "", Compare::None},
    {"Colorimetric Data Offset", kColorimetricDataOffsetOffset, 4, u32Field<formatUnsigned>, "", Compare::None},
    {"Colorimetric Data Size", kColorimetricDataSizeOffset, 4, u32Field<formatUnsigned>, "", Compare::None},
    {"Colorimetric Data CRC", kColorimetricDataCrcOffset, 4, u32Field<formatUnsigned>, "", Compare::None},
};

std::array<float, 3> readTriple(const KelmrawFields& fields, size_t offset) {
    return {fields.f32(offset), fields.f32(offset + 4), fields.f32(offset + 8)};
}

// "%f" prints six decimals, so 1.0f gives "1.000000".
std::string fixedSixDecimals(float v) { return printfDouble("%f", static_cast<double>(v)); }

// Three entries that show "--" unless some byte of the 12 is set; then every component is
// printed, whether it is itself all ones or not.
void appendTriple(const KelmrawFields& section, const KelmrawFields& overrideSection,
                  const TripleRow& triple, std::vector<MetaDataEntry>& entries, bool debug) {
    // The triple is skipped only when all three names are omitted. If any one of them is kept, all
    // three entries are appended.
    if (std::all_of(triple.names.begin(), triple.names.end(), entryOmitted))
        return;
    const uint8_t* field = section.raw(triple.offset, 12).data();
    bool isSet = isSetBytes(field, 12);
    std::array<float, 3> values = readTriple(section, triple.offset);
    std::array<float, 3> others = readTriple(overrideSection, triple.offset);
    // An unset triple never shows an override. Otherwise one component beyond the tolerance marks
    // all three entries as overridden.
    bool overridden = isSet && !nearlyEqualTriple(values.data(), others.data(), triple.tolerance);
    for (size_t i = 0; i < 3; ++i) {
        MetaDataEntry& e =
            appendEntry(entries, triple.names[i], isSet ? fixedSixDecimals(values[i]) : "--");
        if (overridden)
            e.override = fixedSixDecimals(others[i]);
        if (debug)
            addHexAttribute(e, formatHexBytes(field + 4 * i, 4));
    }
}

}  // namespace

void addImageContentInformationEntries(const ImageContentInformation& section,
                                       const ImageContentInformation& overrideSection,
                                       std::vector<MetaDataEntry>& entries, int debug) {
    // Only the value 1 turns on debug mode, so values such as 2 do not.
    const bool debugMode = debug == 1;
    // The 43 entries are 23 leading rows, the word at 248, CDL saturation, 4 triples of 3 entries,
    // and 6 trailing rows.
    reserveEntries(entries, 43);
    appendContentRows(section, overrideSection, kLeadingRows, entries, debugMode);
    // Versions below 5 read the word as the look LUT CRC, and 5 and above as live grading flags.
    // An unset all-ones version compares as 4294967295, so it gets the flags row.
    const ContentRow& word248 =
        section.u32(kColorProcessingVersionOffset) < kLiveGradingFlagsVersion ? kLookLutCrcRow
                                                                             : kLiveGradingRow;
    appendContentRows(section, overrideSection, {&word248, 1}, entries, debugMode);
    appendContentRows(section, overrideSection, {&kCdlSaturationRow, 1}, entries, debugMode);
    for (const TripleRow& triple : kTriples)
        appendTriple(section, overrideSection, triple, entries, debugMode);
    appendContentRows(section, overrideSection, kTrailingRows, entries, debugMode);
}

// ---- 3D LUT block builders ------------------------------------------------------------------

void addLutFileNameEntry(std::span<const uint8_t> lutBlock, std::vector<MetaDataEntry>& entries,
                         int debug) {
    std::span<const uint8_t> name;
    // A block no longer than 36 bytes leaves `name` empty, which gives an empty text.
    if (lutBlock.size() > kLut3dFileNameOffset)
        name = lutBlock.subspan(kLut3dFileNameOffset);
    // The text ends at the first NUL within at most 64 bytes, or at the block's end. For example,
    // a 50-byte block gives a field of 14 bytes.
    std::span<const uint8_t> field = name.first(std::min(name.size(), kLut3dFileNameMaxLength));
    auto end = std::find(field.begin(), field.end(), uint8_t{0});
    MetaDataEntry& e = appendEntry(
        entries, "Lut File Name",
        std::string(reinterpret_cast<const char*>(field.data()), static_cast<size_t>(end - field.begin())));
    if (debug == 1)
        addHexAttribute(e, formatHexBytes(name.data(), std::min(name.size(), kLut3dFileNameHexLength)));
}

// Has the same parameters as addLutFileNameEntry.
void addNoEntries(std::span<const uint8_t>, std::vector<MetaDataEntry>&, int) {}
