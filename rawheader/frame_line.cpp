/*
 * Turns the frame line, noise reduction and lens converter sections of the header into display
 * entries. The two simple sections are driven by FieldRow tables passed to appendFieldEntries.
 * Each frame line rectangle is decoded field by field into eight strings, filtered by the bitmask
 * that omittedEntries returns, and appended under its prefix. In debug mode the rectangle's raw
 * bytes are added as a "Hex" attribute to each entry that was appended. kRectFields fixes the
 * field order that the values array, the suffix list and the omit bits all share.
 */
#include "rawheader/frame_line.h"

#include "rawheader/lens_data.h"
#include "rawheader/section_common.h"

namespace {

// Any value other than 1 or 2, not only 0, shows "Inactive".
std::string rectangleType(uint32_t type) {
    switch (type) {
    case 1: return "Master";
    case 2: return "Aux";
    default: return "Inactive";
    }
}

// How much of an edge of `extent` pixels the frame line draws.
std::string lineHint(uint16_t lineLength, uint16_t extent) {
    // The checks run in order, so a zero length is "Invisible" even when the extent is 0. A length
    // of at least half the extent that is not full gives "Unknown". For extent 1920, a length of
    // 959 is "Partial" and 960 is "Unknown"; extent / 2 rounds down, so for extent 5 only lengths
    // 1 and 2 count as partial.
    if (lineLength == 0)
        return "Invisible";
    if (lineLength == extent || lineLength == 0xFFFF)
        return "Full";
    if (lineLength < extent / 2)
        return "Partial";
    return "Unknown";
}

// Position i in kRectFields is also the index into the values array of addFramelineRectEntries and
// bit i of the mask that omittedEntries returns.
struct RectField {
    std::string_view suffix;
    std::size_t offset;  // in the rectangle
    std::size_t width;   // bytes the "Hex" shows
};
constexpr RectField kRectFields[] = {
    {" Type", kFramelineRectTypeOffset, 4},
    {" Name", kFramelineRectNameOffset, kFramelineRectNameWidth},
    {" Left", kFramelineRectLeftOffset, 2},
    {" Top", kFramelineRectTopOffset, 2},
    {" Width", kFramelineRectWidthOffset, 2},
    {" Height", kFramelineRectHeightOffset, 2},
    {" H Hint", kFramelineRectHLineOffset, 2},
    {" V Hint", kFramelineRectVLineOffset, 2},
};

// The suffixes alone, in the same order, because omittedEntries takes a list of suffixes; the
// static_assert keeps both lists the same length.
constexpr std::string_view kRectSuffixes[] = {
    kRectFields[0].suffix, kRectFields[1].suffix, kRectFields[2].suffix, kRectFields[3].suffix,
    kRectFields[4].suffix, kRectFields[5].suffix, kRectFields[6].suffix, kRectFields[7].suffix};
static_assert(std::size(kRectSuffixes) == std::size(kRectFields));

// The width is 32 bytes for the name and 2 or 4 for the numeric fields, counted from the field's
// offset within the 48-byte rectangle.
std::string rectFieldHex(FramelineRectangle rectangle, const RectField& field) {
    return formatHexBytes(rectangle.data() + field.offset, field.width);
}

// Zero and all ones both show "OFF"; values with no known meaning show "?".
std::string noiseReductionMode(uint32_t mode) {
    switch (mode) {
    case 0:
    case 0xFFFFFFFFu: return "OFF";
    case 1: return "KNR-1";
    default: return "?";
    }
}

std::string noiseReductionApplied(uint32_t applied) {
    switch (applied) {
    case 0:
    case 0xFFFFFFFFu: return "OFF";
    case 1: return "NORMAL";
    case 2: return "STRONG";
    case 3: return "MANUAL";
    default: return "?";
    }
}

// appendFieldEntries emits these rows in table order, so reordering the rows reorders the
// displayed entries.
constexpr FieldRow kFramelineHeadRows[] = {
    validityRow("Valid FramelineInformation", kFramelineOffset),
    u32Row("Frameline Version", kFramelineVersionOffset),
    {"Frame Line File 1", kFramelineFile1Offset, kFramelineFileNameWidth, textField<kFramelineFileNameWidth>, ""},
    {"Frame Line File 2", kFramelineFile2Offset, kFramelineFileNameWidth, textField<kFramelineFileNameWidth>, ""},
};

constexpr FieldRow kNoiseReductionRows[] = {
    validityRow("Valid NoiseReductionInformation", kNoiseReductionOffset),
    u32Row("Noise Reduction Version", kNoiseReductionVersionOffset),
    {"Noise Reduction Mode", kNoiseReductionModeOffset, 4, u32Field<noiseReductionMode>, ""},
    {"Noise Reduction Strength", kNoiseReductionStrengthOffset, 4, f32Field<formatFloat>, ""},
    {"Noise Reduction Applied", kNoiseReductionAppliedOffset, 4, u32Field<noiseReductionApplied>, ""},
};

// The u32 is in thousandths: 1500 prints "1.500", and all ones prints "--".
std::string thousandthsField(const uint8_t* p) {
    return formatScaledUnsigned(platform::loadLE32(p), "%.3f", 0.001f);
}

constexpr FieldRow kLensConverterRows[] = {
    validityRow("Valid LensConverterInformation", kLensConverterOffset),
    {"Converter Model", kLensConverterModelOffset, kLensConverterTextWidth, textField<kLensConverterTextWidth>, ""},
    {"Converter Serial Number", kLensConverterSerialOffset, kLensConverterTextWidth,
     textField<kLensConverterTextWidth>, ""},
    u32Row("Physical Length", kLensConverterLengthOffset),
    {"Light Loss Factor", kLensConverterLightLossOffset, 4, thousandthsField, ""},
    {"Focal Length Multiplier", kLensConverterMultiplierOffset, 4, thousandthsField, ""},
};

// The offset is absolute within the header, as in kFramelineRectangles; the fixed-extent span
// needs exactly kFramelineRectangleSize bytes.
FramelineRectangle rectangleAt(const FramelineInformation& section, std::size_t offset) {
    return FramelineRectangle(section.raw(offset, kFramelineRectangleSize).data(), kFramelineRectangleSize);
}

}  // namespace

// The product is computed in float, so a value above 2^24 loses precision before it is printed:
// 16777217 becomes 16777216.
std::string formatScaledUnsigned(uint32_t value, const char* format, float factor) {
    if (!isSetU32(value))
        return "--";
    return printfDouble(format, static_cast<float>(value) * factor);
}

std::string formatTextOrDefault(const uint8_t* field, std::size_t width, std::string_view fallback) {
    return isSetText(field, width) ? formatFixedText(field, width) : std::string(fallback);
}

void addFramelineRectEntries(std::string_view prefix, FramelineRectangle rectangle,
                             std::vector<MetaDataEntry>& entries) {
    // Width and height are read once because they are both shown and used as the extents for the H
    // and V hints.
    const uint8_t* r = rectangle.data();
    const uint16_t width = platform::loadLE16(r + kFramelineRectWidthOffset);
    const uint16_t height = platform::loadLE16(r + kFramelineRectHeightOffset);
    std::string values[] = {
        rectangleType(platform::loadLE32(r + kFramelineRectTypeOffset)),
        formatFixedText(r + kFramelineRectNameOffset, kFramelineRectNameWidth),
        formatUnsignedShort(platform::loadLE16(r + kFramelineRectLeftOffset)),
        formatUnsignedShort(platform::loadLE16(r + kFramelineRectTopOffset)),
        formatUnsignedShort(width),
        formatUnsignedShort(height),
        lineHint(platform::loadLE16(r + kFramelineRectHLineOffset), width),
        lineHint(platform::loadLE16(r + kFramelineRectVLineOffset), height),
    };
    reserveEntries(entries, std::size(kRectFields));
    // Bit i set skips kRectFields[i]; the values are still computed for every field.
    const uint32_t omitted = omittedEntries(prefix, kRectSuffixes);
    for (std::size_t i = 0; i < std::size(kRectFields); ++i)
        if ((omitted >> i & 1) == 0)
            appendJoinedEntry(entries, prefix, kRectFields[i].suffix, std::move(values[i]));
}

// Entries are looked up by name in the group, so fields a caller omitted simply get no attribute.
void addFramelineRectHex(std::string_view prefix, FramelineRectangle rectangle, MetaDataTheme& group) {
    std::string name;
    for (const RectField& field : kRectFields) {
        name.assign(prefix).append(field.suffix);
        if (MetaDataEntry* entry = group.findEntry(name))
            addHexAttribute(*entry, rectFieldHex(rectangle, field));
    }
}

void addFramelineInformationEntries(const FramelineInformation& section,
                                    std::vector<MetaDataEntry>& entries, bool debug) {
    // With four head rows and six rectangles this reserves 4 + 8 × 6 = 52 entries.
    reserveEntries(entries, std::size(kFramelineHeadRows) + 8 * kFramelineRectangles.size());
    appendFieldEntries(section, kFramelineHeadRows, entries, debug);
    for (const FramelineRectangleLayout& rect : kFramelineRectangles) {
        const uint32_t omitted = omittedEntries(rect.prefix, kRectSuffixes);
        // When all eight bits are set (mask 255) the rectangle is neither read nor given entries.
        if (omitted == (uint32_t{1} << std::size(kRectSuffixes)) - 1)
            continue;
        const FramelineRectangle rectangle = rectangleAt(section, rect.offset);
        // appendedEntry searches only from this index, so the name lookup stays within this
        // rectangle's own entries.
        const std::size_t first = entries.size();
        addFramelineRectEntries(rect.prefix, rectangle, entries);
        // The entries just appended (eight, less those a caller omits) are the only ones of their
        // names in this group, so their "Hex" goes on directly, as addFramelineRectHex would give it.
        if (debug) {
            std::string name;
            for (const RectField& field : kRectFields) {
                name.assign(rect.prefix).append(field.suffix);
                if (MetaDataEntry* entry = appendedEntry(entries, first, name))
                    addHexAttribute(*entry, rectFieldHex(rectangle, field));
            }
        }
    }
}

void addNoiseReductionInformationEntries(const NoiseReductionInformation& section,
                                         std::vector<MetaDataEntry>& entries, bool debug) {
    appendFieldEntries(section, kNoiseReductionRows, entries, debug);
}

void addLensConverterInformationEntries(const LensConverterInformation& section,
                                        std::vector<MetaDataEntry>& entries, bool debug) {
    appendFieldEntries(section, kLensConverterRows, entries, debug);
}
