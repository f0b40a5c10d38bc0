/*
 * Builds the display entries of the image data section: image size, raw data type and space, the
 * active and full image rectangles, the image data offset and size, and the sensor readout
 * offsets. FieldRow tables cover the single fields, and appendFieldEntries formats them. The
 * RectPart table drives each rectangle's four entries, and pointers to members pick each field.
 * The same table names the rectangle entries for addImageRectHex, so it finds the entries that
 * appendRectParts created.
 */
#include "rawheader/image_data.h"

#include "rawheader/section_common.h"

#include <array>

ImageRectangle ImageRectangle::read(const KelmrawFields& fields, std::size_t offset) {
    fields.raw(offset, kSize);
    // Reads four consecutive u32 words, at offset, +4, +8 and +12, into the members in their
    // declared order.
    return ImageRectangle{fields.u32(offset), fields.u32(offset + 4), fields.u32(offset + 8),
                          fields.u32(offset + 12)};
}

// Codes not listed show "unknown", and the all-ones code shows "--".
std::string formatRawDataType(uint32_t code) {
    switch (code) {
    case 1: return "12 bit";
    case 2: return "12 bit in 16 bit words LSB aligned";
    case 4: return "16 bit words";
    case 66: return "12 bit reverse";
    case 0xFFFFFFFFu: return "--";
    default: return "unknown";
    }
}

std::string formatRawDataSpace(uint32_t code) {
    switch (code) {
    case 0: return "linear";
    case 1: return "TARVO transport LUT";
    case 0xFFFFFFFFu: return "--";
    default: return "unknown";
    }
}

namespace {

// Width, Height, Top, Left: the order the entries are shown in.
struct RectPart {
    std::string_view suffix;
    std::string_view unit;
    // A pointer to member, so `rect.*part.field` reads the matching rectangle field.
    uint32_t ImageRectangle::*field;
};
constexpr RectPart kRectParts[] = {
    {" Width", "px", &ImageRectangle::width},
    {" Height", "px", &ImageRectangle::height},
    {" Top", "", &ImageRectangle::top},
    {" Left", "", &ImageRectangle::left},
};

// The four entries of a rectangle; with `debug` each gets the hex of its own field.
void appendRectParts(std::string_view prefix, const ImageRectangle& rect,
                     std::vector<MetaDataEntry>& entries, bool debug) {
    // An all-ones rectangle shows "--" four times, which is what each unset field shows.
    for (const RectPart& part : kRectParts) {
        // The entry name is prefix plus suffix, such as "Active Image Width".
        MetaDataEntry& entry =
            appendJoinedEntry(entries, prefix, part.suffix, formatUnsigned(rect.*part.field), part.unit);
        if (debug)
            addHexAttribute(entry, formatHexU32(rect.*part.field));
    }
}

void appendRectangle(const ImageDataInformation& section, std::string_view prefix,
                     std::size_t offset, std::vector<MetaDataEntry>& entries, bool debug) {
    // Built from kRectParts so that the omission test checks the same four names that
    // appendRectParts creates. The static_assert keeps the two arrays the same length.
    static constexpr std::string_view kSuffixes[] = {
        kRectParts[0].suffix, kRectParts[1].suffix, kRectParts[2].suffix, kRectParts[3].suffix};
    static_assert(std::size(kSuffixes) == std::size(kRectParts));
    // When entriesOmitted reports these names as omitted, the rectangle is never read.
    if (entriesOmitted(prefix, kSuffixes))
        return;
    appendRectParts(prefix, ImageRectangle::read(section, offset), entries, debug);
}

// The i16 offsets are shown widened with their sign to 32 bits: -1 is unset, -2 4294967294.
uint32_t widenedI16(const uint8_t* p) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(platform::loadLE16(p))));
}
std::string readoutOffsetValue(const uint8_t* p) { return formatUnsignedTwin(widenedI16(p)); }
// The hex shows the widened value, so raw 0xFFFE shows as the hex of 0xFFFFFFFE.
std::string readoutOffsetHex(const uint8_t* p) { return formatHexU32(widenedI16(p)); }

constexpr FieldRow kHeadRows[] = {
    validityRow("Valid ImageDataInformation", kImageDataOffset),
    u32Row("Image Width", kImageWidthOffset, "px"),
    u32Row("Image Height", kImageHeightOffset, "px"),
    {"RAW Data Type", kRawDataTypeOffset, 4, u32Field<formatRawDataType>, ""},
    {"RAW Data Space", kRawDataSpaceOffset, 4, u32Field<formatRawDataSpace>, ""},
};

constexpr FieldRow kTailRows[] = {
    u32Row("Image Data Offset", kImageDataOffsetOffset),
    u32Row("Image Data Size", kImageDataSizeOffset),
    {"Sensor Readout Offset Horizontal", kSensorReadoutOffsetHorizontalOffset, 2,
     readoutOffsetValue, "", nullptr, readoutOffsetHex},
    {"Sensor Readout Offset Vertical", kSensorReadoutOffsetVerticalOffset, 2, readoutOffsetValue,
     "", nullptr, readoutOffsetHex},
};

}  // namespace

void addImageRectEntries(std::string_view prefix, const ImageRectangle& rectangle,
                         std::vector<MetaDataEntry>& entries) {
    // Gives the same four entries as the section builder, but never with hex.
    appendRectParts(prefix, rectangle, entries, false);
}

void addImageRectHex(std::string_view prefix, const ImageRectangle& rectangle, MetaDataTheme& theme) {
    std::string name;
    for (const RectPart& part : kRectParts) {
        // One buffer is reused for each joined name. Names that the theme does not hold are
        // skipped.
        name.assign(prefix).append(part.suffix);
        if (MetaDataEntry* entry = theme.findEntry(name))
            addHexAttribute(*entry, formatHexU32(rectangle.*part.field));
    }
}

void addImageDataInformationEntries(const ImageDataInformation& section,
                                    std::vector<MetaDataEntry>& entries, bool debug) {
    // Reserves 5 head rows, 2 rectangles of 4 entries and 4 tail rows, which is 17 entries.
    reserveEntries(entries, std::size(kHeadRows) + 2 * std::size(kRectParts) + std::size(kTailRows));
    appendFieldEntries(section, kHeadRows, entries, debug);
    appendRectangle(section, "Active Image", kActiveImageOffset, entries, debug);
    appendRectangle(section, "Full Image", kFullImageOffset, entries, debug);
    appendFieldEntries(section, kTailRows, entries, debug);
}
