// What every section entry builder of the frame header shares: the unset rules, the entry
// rows with their debug "Hex" attribute, the value formatters and the prefix builder.
//
// A builder turns the fields of one header section (a read-only view, KelmrawSection, that
// is addressed by absolute header offsets) into MetaDataEntry values, one per field,
// appended to the caller's vector in the section's table order; it never removes or
// reorders what is already there, reads only its inputs, reports no errors and never fails.
// A field whose bits are all ones is unset and shows "--" (or the text a formatter names).
// In debug mode every entry that shows a header field gets the attribute "Hex": the field's
// bytes in header order, two upper-case hex digits each, joined by '.'.
//
// Number texts come in two kinds: printf-style ones ("%u", "%f") and text-stream ones
// (streamFormatUnsigned, streamFormatDouble), which take their punctuation from the global
// locale of the moment, as a std::ostringstream made at that moment would.
#pragma once

#include "foundation/error_value.h"
#include "foundation/metadata_theme.h"
#include "platform/byte_order.h"
#include "rawheader/kelmraw_header.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---- Unset rules --------------------------------------------------------------------------
// The section entry builders' family: a float is unset only when all its bits are ones, a
// text when every byte is 0x00 or 0xFF. The conversion to the metadata container keeps its
// own family on purpose (isUnset* in header_to_container.h: NaN floats, all-0xFF texts).

constexpr bool isSetU8(uint8_t v) { return v != 0xFF; }
constexpr bool isSetU16(uint16_t v) { return v != 0xFFFF; }
constexpr bool isSetU32(uint32_t v) { return v != 0xFFFFFFFFu; }
constexpr bool isSetI32(int32_t v) { return v != -1; }
// Unset when the bit pattern is all ones (other NaNs are set).
bool isSetFloat(float v);
bool isSetDouble(double v);
// A fixed-width text is set when some byte is neither 0x00 nor 0xFF.
bool isSetText(const uint8_t* bytes, size_t width);
// A byte range is set when some byte is not 0xFF.
bool isSetBytes(const uint8_t* bytes, size_t width);
// Bytes before the first 0x00 or 0xFF, or `width` when there is none.
size_t fixedTextLength(const uint8_t* bytes, size_t width);
// The text rule of the builders: "--" when !isSetText, else the bytes up to the first NUL
// (at most `width`; a leading NUL gives the empty text).
std::string formatFixedText(const uint8_t* bytes, size_t width);

// ---- Entries and rows ---------------------------------------------------------------------

// Appends an entry with empty override and no attributes; returns it for the "Hex" attribute.
MetaDataEntry& appendEntry(std::vector<MetaDataEntry>& entries, std::string_view name,
                           std::string value, std::string_view unit = {});
// The same for the name prefix + suffix.
MetaDataEntry& appendJoinedEntry(std::vector<MetaDataEntry>& entries, std::string_view prefix,
                                 std::string_view suffix, std::string value, std::string_view unit = {});
// The debug attribute "Hex" of an entry (an existing one is kept).
void addHexAttribute(MetaDataEntry& entry, std::string hex);
// Makes room for `count` more entries without defeating the vector's geometric growth.
void reserveEntries(std::vector<MetaDataEntry>& entries, size_t count);

// ---- Entries the caller drops at once ------------------------------------------------------
// A caller that removes entries by name right after building them (a run that strips each
// frame with fixed selection sets) may name them in advance for the current thread; the
// builders then leave them out where nothing else depends on them: single rows, and groups
// (a timecode's five entries, a rectangle's entries) only when every entry of the group is
// named. What the caller gets after its own removal is the same; other callers are unaffected.

struct FieldRow;

// A hash of a name for tables of entry or attribute names: names differ early or late, or in
// length, so a few loads hash them well enough. The loads are of fixed widths (the first and
// the last eight bytes, overlapping in a short name; four, or single bytes, in shorter ones).
inline std::size_t fixedWidthNameHash(std::string_view name) {
    const char* p = name.data();
    const std::size_t n = name.size();
    uint64_t head = 0, tail = 0;
    if (n >= 8) {
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + n - 8, 8);
    } else if (n >= 4) {
        uint32_t first, last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        head = first;
        tail = last;
    } else if (n > 0) {
        head = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
               static_cast<unsigned char>(p[n - 1]) << 16;
    }
    const uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ name.size();
    return static_cast<std::size_t>(h ^ (h >> 31));
}

class EntryOmissions {
public:
    // Leaves out the entries named `names`, or every entry when `all`; never the `kept` ones.
    EntryOmissions(bool all, const std::set<std::string, std::less<>>& names, std::vector<std::string> kept);
    EntryOmissions() = default;

    // True when it leaves out nothing.
    bool empty() const { return !all_ && names_.empty(); }
    bool omits(std::string_view name) const {
        for (const std::string& k : kept_)
            if (k == name)
                return false;
        return all_ || listed(name);
    }
    // The entries named prefix + suffixes[i] that it leaves out, bit i for suffixes[i] (at most
    // 32 suffixes; a name longer than 128 characters is never left out). `suffixes` must be a
    // table of static storage: its address and the prefix text key a memo kept with these
    // omissions, so each group of names is looked up once, not once per frame. Not for use by
    // two threads at once.
    uint32_t omittedOf(std::string_view prefix, std::span<const std::string_view> suffixes) const;
    // Which rows of a row table it leaves out, one flag per row. `rows` must be a table of
    // static storage: its address and size, and where its first and last names lie, key a memo
    // kept with these omissions, so each table's names are looked up once, not once per frame.
    // Not for use by two threads at once.
    const unsigned char* omittedRows(const FieldRow* rows, std::size_t count) const;

private:
    static std::size_t hash(std::string_view name) { return fixedWidthNameHash(name); }
    // Open addressing over a power-of-two table at most half full; a slot without data is free.
    bool listed(std::string_view name) const {
        if (slots_.empty())
            return false;
        for (std::size_t i = hash(name) & mask_;; i = (i + 1) & mask_) {
            if (slots_[i].data() == nullptr)
                return false;
            if (slots_[i] == name)
                return true;
        }
    }

    bool all_ = false;
    std::vector<std::string> names_;  // owns what slots_ point into
    std::vector<std::string_view> slots_;
    std::size_t mask_ = 0;
    std::vector<std::string> kept_;
    // Groups already looked up, with their answers; builders ask in the same order each
    // frame, so the search starts at the last answer.
    struct Group {
        std::string prefix;
        const std::string_view* suffixes;
        std::size_t count;
        uint32_t omitted;
    };
    mutable std::vector<Group> groups_;
    mutable std::size_t lastGroup_ = 0;  // where the next search starts
    // Row tables already looked up, with one flag per row; builders ask in the same order each
    // frame, so the search starts where the last one ended.
    struct RowTable {
        const FieldRow* rows;
        std::size_t count;
        std::string_view first;
        std::string_view last;
        std::vector<unsigned char> omitted;
    };
    mutable std::vector<RowTable> rowTables_;
    mutable std::size_t nextRowTable_ = 0;
};

// Installs `omissions` (may be null) for the builders run on this thread while it lives.
class EntryOmissionScope {
public:
    explicit EntryOmissionScope(const EntryOmissions* omissions);
    ~EntryOmissionScope();
    EntryOmissionScope(const EntryOmissionScope&) = delete;
    EntryOmissionScope& operator=(const EntryOmissionScope&) = delete;

private:
    const EntryOmissions* previous_;
};

// Spare strings for the names of new entries: a caller that builds entries frame after frame
// hands back the names of a finished frame's entries, and appendEntry (appendJoinedEntry)
// takes their memory, from the back, for each name too long for a string's own buffer
// instead of allocating (the entries are the same). Installed for the current thread while
// the scope lives.
class EntryNamePoolScope {
public:
    explicit EntryNamePoolScope(std::vector<std::string>* pool);
    ~EntryNamePoolScope();
    EntryNamePoolScope(const EntryNamePoolScope&) = delete;
    EntryNamePoolScope& operator=(const EntryNamePoolScope&) = delete;

private:
    std::vector<std::string>* previous_;
};

// True when the omissions in force on this thread leave out the entry `name`.
bool entryOmitted(std::string_view name);
// True when they leave out every entry named prefix + suffix for the given suffixes (a table
// of static storage, at most 32).
bool entriesOmitted(std::string_view prefix, std::span<const std::string_view> suffixes);
// Which of those entries they leave out: bit i for suffixes[i] (0 when none are in force).
uint32_t omittedEntries(std::string_view prefix, std::span<const std::string_view> suffixes);

// A formatter of one field, given the field's first byte in the header.
using FieldFormatter = std::string (*)(const uint8_t* field);
// A formatter of a value that depends on more than its own field (or on debug mode).
using SectionFormatter = std::string (*)(const KelmrawFields& section, bool debug);

// One entry of a section table: name, absolute header offset, width in bytes (what the
// debug "Hex" shows), formatter, unit. When `fromSection` is given it makes the value
// instead of `format`; when `hex` is given it makes the debug "Hex" text of the field
// instead of the plain bytes.
struct FieldRow {
    std::string_view name;
    uint16_t offset;
    uint16_t width;
    FieldFormatter format;
    std::string_view unit;
    SectionFormatter fromSection = nullptr;
    FieldFormatter hex = nullptr;
};

// Appends one entry per row, in row order; in debug mode each gets the hex of its field.
void appendFieldEntries(const KelmrawFields& section, std::span<const FieldRow> rows,
                        std::vector<MetaDataEntry>& entries, bool debug);

// The entry named `name` among entries[first, end), or null when it is not there. Rows that
// the omissions in force leave out are not appended, so a builder finds its own entries by
// name after appendFieldEntries, never by their row's position.
MetaDataEntry* appendedEntry(std::vector<MetaDataEntry>& entries, std::size_t first,
                             std::string_view name);

// Adapters from value formatters to field formatters (fields are little-endian).
template <std::string (*F)(uint32_t)>
std::string u32Field(const uint8_t* p) { return F(platform::loadLE32(p)); }
template <std::string (*F)(uint16_t)>
std::string u16Field(const uint8_t* p) { return F(platform::loadLE16(p)); }
template <std::string (*F)(float)>
std::string f32Field(const uint8_t* p) { return F(platform::loadLEFloat(p)); }
template <size_t Width>
std::string textField(const uint8_t* p) { return formatFixedText(p, Width); }

std::string formatUnsigned(uint32_t v);
// The row of a section's first entry, "Valid " + type name: the validity word in bytes.
constexpr FieldRow validityRow(std::string_view name, uint16_t offset) {
    return FieldRow{name, offset, 4, u32Field<formatUnsigned>, "bytes"};
}
constexpr FieldRow u32Row(std::string_view name, uint16_t offset, std::string_view unit = {}) {
    return FieldRow{name, offset, 4, u32Field<formatUnsigned>, unit};
}

// ---- Text-stream numbers ------------------------------------------------------------------

enum class FloatNotation { Default, Fixed };

// The decimal text a std::ostringstream carrying the current global locale writes for
// `value` with the given width and fill; the empty text when that stream fails.
std::string streamFormatUnsigned(uint64_t value, int width = 0, char fill = ' ');
// The same for a double in default (at most `precision` significant digits) or fixed
// (`precision` decimals) notation, right-aligned in `width` with blanks.
std::string streamFormatDouble(double value, FloatNotation notation, int precision = 6,
                               int width = 0);

// ---- Shared value formatters --------------------------------------------------------------

// printf of one double with `format` (one conversion), without a heap buffer when it fits.
// A format whose conversion is a fixed-notation one without flags, with plain text after it
// ("%f", "%.3f ms", "%8.5f"), is written without printf while the C library's decimal point
// is '.', giving the same text.
std::string printfDouble(const char* format, double v);

// formatUnsigned (above): "--" for 0xFFFFFFFF, else "%u".
inline std::string formatUnsignedTwin(uint32_t v) { return formatUnsigned(v); }
// "--" when the bits are all ones, else "%f".
std::string formatFloat(float v);
// "--" when the bits are all ones, else fixed notation (stream) with `precision` decimals in
// a field of at least `width` characters.
std::string formatFixedPoint(float v, int width, int precision);

// The printf-style helpers of the error value under the names the section code uses.
inline constexpr auto& stringPrintf = formatString;
inline constexpr auto& allocPrintf = formatAlloc;

// Raw bytes as "XX.XX...": the field's bytes as they lie in memory (little-endian values).
std::string formatHexU8(uint8_t v);
std::string formatHexU16(uint16_t v);
std::string formatHexU32(uint32_t v);
std::string formatHexFloat(float v);
std::string formatHexBytes(const uint8_t* bytes, size_t count);

// "little endian" (0x78563412), "big endian" (0x12345678), "--", else "unknown".
std::string formatByteOrder(uint32_t v);
// "KELM" for the bytes "KELM", "--" for all ones, else "unknown".
std::string formatMagic(uint32_t v);
// A colour space key of the clip readers to its display name; unknown keys unchanged.
std::string displayColorSpaceName(std::string_view text);

// Text to header values (first character most significant; bytes outside 32..127 -> '?').
// "--", "-" and "" give all ones.
uint32_t textToFourCc(std::string_view text);
uint32_t textToChar(std::string_view text);
// The first four bytes (missing ones 0) packed first-most-significant into a float's bits.
float textToFloatBits(std::string_view text);
// '?' for a code below 32, else the code.
constexpr int printableChar(int code) { return code < 32 ? '?' : code; }
// |a - b| < tolerance, in single precision.
bool nearlyEqual(float a, float b, float tolerance);

// The four bytes as BCD pairs, most significant first, each as an unpadded decimal.
std::string formatBcdDigitPairs(uint32_t v);
// "<d>d<m>m<s.sss>s" (stream, fixed notation).
std::string formatDegreesMinutesSeconds(double degrees);
// "--" when all three bit patterns are all ones, else "x / y / z" (stream default notation).
std::string formatVec3(float x, float y, float z);
// "--" when all four are all ones, else "TopLeft: T|L Width x Height= W x H px ".
std::string formatRectangle(uint32_t left, uint32_t top, uint32_t width, uint32_t height);
// "mm" (0), "in" (1), "--", else "(focus unit %d)".
std::string formatFocusUnit(uint32_t v);
constexpr bool isZeroU32(uint32_t v) { return v == 0; }
constexpr bool isCode2Or4Or5(uint32_t v) { return v == 2 || v == 4 || v == 5; }
// 0 "linear", 1 "TARVO transport LUT", 2 "unknown", all ones "--" (case-insensitive in the
// global locale); 0 for any other text.
uint32_t parseRawDataSpace(std::string_view text);

// ---- The header prefix ("Root Information") -------------------------------------------------

// "Magic Number", "Byte Order", "Header Size", "Version Number" of the header prefix.
void addHeaderBasicsEntries(const KelmrawHeader& header, std::vector<MetaDataEntry>& entries, bool debug);
