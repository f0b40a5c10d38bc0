/*
 * Shared machinery for the header section builders: unset tests for floats, text and byte runs;
 * table-driven entry building with appendFieldEntries; and number formatting that matches stream
 * and printf output. Two thread-local pointers, the active omission list and the spare-name pool,
 * are set by scope objects that restore the previous pointer, so scopes nest per thread, and the
 * append helpers consult them. EntryOmissions caches its answers per row table and per name group,
 * keyed by address, so builders that ask in the same order every frame hit the cache. The
 * formatters take fast to_chars paths only when the locale cannot change the text, and otherwise
 * fall back to streams or snprintf.
 */
#include "rawheader/section_common.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>

#include <langinfo.h>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// 24 bytes hold the 20 digits of the largest uint64_t.
std::string unsignedText(uint64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// Pads `text` on the left with `fill` to `width` characters (stream right alignment).
std::string padLeft(std::string text, int width, char fill) {
    // Text already as long as the width comes back unchanged, as a stream would leave it.
    if (width > 0 && text.size() < static_cast<size_t>(width))
        text.insert(0, static_cast<size_t>(width) - text.size(), fill);
    return text;
}

// This compares the C++ global locale. printf's decimal point follows the C locale, which
// decimalPointIsDot checks separately.
bool globalLocaleIsClassic() { return std::locale() == std::locale::classic(); }

// A per-thread stream, reset to the default format state and the current global locale.
std::ostringstream& freshStream() {
    // There is one stream per thread, so concurrent formatters never share state. Every call
    // resets what a previous caller's manipulators left behind (flags, precision, width, fill,
    // contents, error state).
    thread_local std::ostringstream stream;
    stream.str(std::string());
    stream.clear();
    stream.flags(std::ios_base::dec | std::ios_base::skipws);
    stream.precision(6);
    stream.width(0);
    std::locale global;
    // imbue is only called when the global locale differs from the stream's.
    if (stream.getloc() != global)
        stream.imbue(global);
    stream.fill(std::use_facet<std::ctype<char>>(global).widen(' '));
    return stream;
}

// Each byte becomes two uppercase hex digits, with '.' between bytes, so {0x0A, 0xFF} gives
// "0A.FF". Zero bytes give an empty string.
std::string hexOfBytes(const uint8_t* bytes, size_t count) {
    if (count == 0)
        return {};
    std::string out(count * 3 - 1, '.');
    for (size_t i = 0; i < count; ++i) {
        out[i * 3] = kHexDigits[bytes[i] >> 4];
        out[i * 3 + 1] = kHexDigits[bytes[i] & 0x0F];
    }
    return out;
}

uint32_t floatBits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

}  // namespace

// ---- Unset rules --------------------------------------------------------------------------

bool isSetFloat(float v) { return floatBits(v) != 0xFFFFFFFFu; }

bool isSetDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits != ~uint64_t{0};
}

// Text is unset (false) when every byte is 0x00 or 0xFF, which includes a width of zero.
bool isSetText(const uint8_t* bytes, size_t width) {
    // Eight bytes at a time: a byte is 0x00 or 0xFF exactly when its eight bits are equal,
    // that is when bits 1-7 of the word shifted by one (each byte's own bits 0-6) match it.
    size_t i = 0;
    for (; i + 8 <= width; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (((word ^ (word << 1)) & 0xFEFEFEFEFEFEFEFEull) != 0)
            return true;
    }
    for (; i < width; ++i)
        if (bytes[i] != 0x00 && bytes[i] != 0xFF)
            return true;
    return false;
}

bool isSetBytes(const uint8_t* bytes, size_t width) {
    return std::any_of(bytes, bytes + width, [](uint8_t b) { return b != 0xFF; });
}

// Stops at the first 0x00 or 0xFF byte, or gives the full width when there is neither.
size_t fixedTextLength(const uint8_t* bytes, size_t width) {
    return static_cast<size_t>(
        std::find_if(bytes, bytes + width, [](uint8_t b) { return b == 0x00 || b == 0xFF; }) - bytes);
}

// Unlike fixedTextLength, the cut is only at the first NUL, so 0xFF bytes before it stay in the
// text. Without a NUL, all width bytes are used.
std::string formatFixedText(const uint8_t* bytes, size_t width) {
    if (!isSetText(bytes, width))
        return "--";
    const void* zero = std::memchr(bytes, 0, width);
    const size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes) : width;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// ---- Entries and rows ---------------------------------------------------------------------

namespace {
// Both pointers are null outside any scope, and then nothing is omitted and no spare names are
// used.
thread_local const EntryOmissions* activeOmissions = nullptr;
thread_local std::vector<std::string>* activeNamePool = nullptr;
}  // namespace

// The previous pointer is kept and restored by the destructor, so an inner scope gives the outer
// one back.
EntryNamePoolScope::EntryNamePoolScope(std::vector<std::string>* pool) : previous_(activeNamePool) {
    activeNamePool = pool;
}

EntryNamePoolScope::~EntryNamePoolScope() { activeNamePool = previous_; }

EntryOmissions::EntryOmissions(bool all, const std::set<std::string, std::less<>>& names,
                               std::vector<std::string> kept)
    : all_(all), names_(names.begin(), names.end()), kept_(std::move(kept)) {
    if (names_.empty())
        return;
    // The table size is a power of two, at least 16 and at least twice the name count, so it is at
    // most half full. For example, 20 names give 64 slots.
    std::size_t size = 16;
    while (size < 2 * names_.size())
        size *= 2;
    slots_.assign(size, std::string_view());
    mask_ = size - 1;
    // The names are distinct (they come from a set).
    for (const std::string& name : names_) {
        std::size_t i = hash(name) & mask_;
        // Linear probing. An empty slot is a view with null data, which no stored name has.
        while (slots_[i].data() != nullptr)
            i = (i + 1) & mask_;
        slots_[i] = std::string_view(name.data(), name.size());
    }
}

EntryOmissionScope::EntryOmissionScope(const EntryOmissions* omissions) : previous_(activeOmissions) {
    activeOmissions = omissions;
}

EntryOmissionScope::~EntryOmissionScope() { activeOmissions = previous_; }

bool entryOmitted(std::string_view name) {
    return activeOmissions != nullptr && activeOmissions->omits(name);
}

// The result has bit i set when prefix + suffixes[i] is omitted, and only the first 32 suffixes
// are tested. For example, the prefix "Active Image" with {" Width", " Height"}, where only "
// Active Image Height" is listed, gives 2.
uint32_t EntryOmissions::omittedOf(std::string_view prefix, std::span<const std::string_view> suffixes) const {
    // Builders ask in the same order every frame, some of them twice in a row: the search
    // starts at the last answer.
    const std::size_t known = groups_.size();
    for (std::size_t n = 0; n < known; ++n) {
        std::size_t i = lastGroup_ + n;
        if (i >= known)
            i -= known;
        const Group& group = groups_[i];
        // A group is found by the address and count of its suffix array and by the prefix text, so
        // the suffixes must be a table that does not move.
        if (group.suffixes == suffixes.data() && group.count == suffixes.size() && group.prefix == prefix) {
            lastGroup_ = i;
            return group.omitted;
        }
    }
    uint32_t omitted = 0;
    char buffer[128];
    for (std::size_t i = 0; i < suffixes.size() && i < 32; ++i) {
        const std::string_view suffix = suffixes[i];
        // A joined name longer than 128 bytes is not tested, and its bit stays 0 (kept).
        if (prefix.size() + suffix.size() > sizeof buffer)
            continue;
        std::memcpy(buffer, prefix.data(), prefix.size());
        std::memcpy(buffer + prefix.size(), suffix.data(), suffix.size());
        if (omits(std::string_view(buffer, prefix.size() + suffix.size())))
            omitted |= uint32_t{1} << i;
    }
    groups_.push_back({std::string(prefix), suffixes.data(), suffixes.size(), omitted});
    lastGroup_ = groups_.size() - 1;
    return omitted;
}

// Gives one flag per row (1 when omitted), computed once per table and reused on later frames.
const unsigned char* EntryOmissions::omittedRows(const FieldRow* rows, std::size_t count) const {
    // Names are compared by where they lie, not by text: a static table's names do not move.
    const auto same = [](std::string_view a, std::string_view b) {
        return a.data() == b.data() && a.size() == b.size();
    };
    const auto matches = [&](const RowTable& t) {
        return t.rows == rows && t.count == count && same(t.first, rows[0].name) &&
               same(t.last, rows[count - 1].name);
    };
    // An empty table has no first or last name to key it by.
    if (count == 0)
        return nullptr;
    const std::size_t tables = rowTables_.size();
    for (std::size_t n = 0; n < tables; ++n) {
        std::size_t i = nextRowTable_ + n;
        if (i >= tables)
            i -= tables;
        if (matches(rowTables_[i])) {
            // The search expects the next table in builder order next time. A new table resets the
            // start to 0.
            nextRowTable_ = i + 1 == tables ? 0 : i + 1;
            return rowTables_[i].omitted.data();
        }
    }
    std::vector<unsigned char> omitted(count);
    for (std::size_t i = 0; i < count; ++i)
        omitted[i] = omits(rows[i].name);
    rowTables_.push_back({rows, count, rows[0].name, rows[count - 1].name, std::move(omitted)});
    nextRowTable_ = 0;
    return rowTables_.back().omitted.data();
}

uint32_t omittedEntries(std::string_view prefix, std::span<const std::string_view> suffixes) {
    return activeOmissions == nullptr ? 0 : activeOmissions->omittedOf(prefix, suffixes);
}

bool entriesOmitted(std::string_view prefix, std::span<const std::string_view> suffixes) {
    // With more than 32 suffixes the mask cannot hold them all, so such a group is never reported
    // as wholly omitted.
    if (activeOmissions == nullptr || suffixes.size() > 32)
        return false;
    // A shift by 32 is undefined for a 32-bit value, so the full mask is written directly. For 3
    // suffixes it is 7.
    const uint32_t all = suffixes.size() == 32 ? UINT32_MAX : (uint32_t{1} << suffixes.size()) - 1;
    return activeOmissions->omittedOf(prefix, suffixes) == all;
}

namespace {

// A new entry whose name will be `length` long, with a spare name's memory when the name does
// not fit in the string itself.
MetaDataEntry& newEntry(std::vector<MetaDataEntry>& entries, std::size_t length, std::string&& value,
                        std::string_view unit) {
    // emplace_back may reallocate, which invalidates any reference a caller holds into entries.
    MetaDataEntry& e = entries.emplace_back();
    // A pooled string is taken only when the name is longer than the new string's default
    // capacity, so its memory replaces an allocation.
    if (length > e.name.capacity() && activeNamePool != nullptr && !activeNamePool->empty()) {
        e.name = std::move(activeNamePool->back());
        activeNamePool->pop_back();
    }
    e.value = std::move(value);
    if (!unit.empty())  // a new entry's unit is empty already
        e.unit.assign(unit);
    return e;
}

}  // namespace

MetaDataEntry& appendEntry(std::vector<MetaDataEntry>& entries, std::string_view name,
                           std::string value, std::string_view unit) {
    MetaDataEntry& e = newEntry(entries, name.size(), std::move(value), unit);
    // assign keeps the capacity of a pooled string.
    e.name.assign(name);
    return e;
}

MetaDataEntry& appendJoinedEntry(std::vector<MetaDataEntry>& entries, std::string_view prefix,
                                 std::string_view suffix, std::string value, std::string_view unit) {
    MetaDataEntry& e = newEntry(entries, prefix.size() + suffix.size(), std::move(value), unit);
    e.name.assign(prefix).append(suffix);
    return e;
}

void addHexAttribute(MetaDataEntry& entry, std::string hex) {
    entry.attributes.emplace("Hex", std::move(hex));
}

void reserveEntries(std::vector<MetaDataEntry>& entries, size_t count) {
    size_t needed = entries.size() + count;
    // Growth at least doubles, so builders that each reserve their own small count still grow the
    // vector in amortized steps. For example, capacity 40, size 38 and count 36 give 80.
    if (needed > entries.capacity())
        entries.reserve(std::max(needed, entries.capacity() * 2));
}

void appendFieldEntries(const KelmrawFields& section, std::span<const FieldRow> rows,
                        std::vector<MetaDataEntry>& entries, bool debug) {
    reserveEntries(entries, rows.size());
    // Omission flags are looked up once per table, not once per row.
    const unsigned char* omitted =
        activeOmissions == nullptr || activeOmissions->empty() ? nullptr
                                                               : activeOmissions->omittedRows(rows.data(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FieldRow& row = rows[i];
        if (omitted != nullptr && omitted[i])
            continue;
        // raw throws std::out_of_range for a row outside the section. It runs even for rows
        // formatted from the whole section, because their bytes feed the Hex attribute.
        const uint8_t* field = section.raw(row.offset, row.width).data();
        MetaDataEntry& e = appendEntry(
            entries, row.name, row.fromSection ? row.fromSection(section, debug) : row.format(field),
            row.unit);
        if (debug)
            addHexAttribute(e, row.hex ? row.hex(field) : hexOfBytes(field, row.width));
    }
}

// Gives the first entry named name at index first or later, or null when there is none, for
// example because it was omitted.
MetaDataEntry* appendedEntry(std::vector<MetaDataEntry>& entries, std::size_t first,
                             std::string_view name) {
    for (std::size_t i = first; i < entries.size(); ++i)
        if (entries[i].name == name)
            return &entries[i];
    return nullptr;
}

// ---- Text-stream numbers ------------------------------------------------------------------

std::string streamFormatUnsigned(uint64_t value, int width, char fill) {
    // In the classic locale the stream would add no grouping, so to_chars plus padding gives the
    // same text without a stream.
    if (globalLocaleIsClassic())
        return padLeft(unsignedText(value), width, fill);
    std::ostringstream& s = freshStream();
    s << std::setw(width) << std::setfill(fill) << value;
    // A failed stream gives an empty string.
    return s ? s.str() : std::string();
}

std::string streamFormatDouble(double value, FloatNotation notation, int precision, int width) {
    if (globalLocaleIsClassic()) {
        // The classic stream prints as "%.*g" or "%.*f" in the "C" locale, which to_chars
        // reproduces without consulting any locale.
        char buf[400];
        // Fixed maps to std::fixed, and general to the stream's default notation. The 400-byte
        // buffer holds the largest doubles in fixed notation at moderate precision.
        auto res = notation == FloatNotation::Fixed
                       ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision)
                       : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general,
                                       precision);
        // When to_chars runs out of room, the stream below is used instead.
        if (res.ec == std::errc())
            return padLeft(std::string(buf, res.ptr), width, ' ');
    }
    std::ostringstream& s = freshStream();
    if (notation == FloatNotation::Fixed)
        s << std::fixed;
    s << std::setprecision(precision) << std::setw(width) << value;
    return s ? s.str() : std::string();
}

// ---- Shared value formatters --------------------------------------------------------------

std::string formatUnsigned(uint32_t v) { return isSetU32(v) ? unsignedText(v) : "--"; }

namespace {

// A format made of one fixed-notation conversion without flags ("%f", "%.3f", "%8.5f")
// followed by plain text.
struct FixedFormat {
    // A width of 0 means no padding, and 6 is printf's default precision. suffix points into the
    // format string.
    int width = 0;
    int precision = 6;
    const char* suffix = nullptr;
};

// Reads a number of at most three digits; false when there are more.
bool readSmallNumber(const char*& p, int& value) {
    value = 0;
    // More than three digits fails, so width and precision stay at or below 999. No digits leaves
    // 0, so "%.f" gets precision 0, as in printf.
    for (int digits = 0; *p >= '0' && *p <= '9'; ++p, ++digits) {
        if (digits == 3)
            return false;
        value = value * 10 + (*p - '0');
    }
    return true;
}

std::optional<FixedFormat> parseFixedFormat(const char* format) {
    // Flags ('-', '+', ' ', '#') fail later, because only digits, '.' or 'f' are accepted after
    // '%'.
    if (format[0] != '%' || format[1] == '0')  // a leading 0 is the zero-padding flag
        return std::nullopt;
    const char* p = format + 1;
    FixedFormat fixed;
    if (!readSmallNumber(p, fixed.width))
        return std::nullopt;
    if (*p == '.') {
        ++p;
        if (!readSmallNumber(p, fixed.precision))
            return std::nullopt;
    }
    // A second '%' anywhere in the suffix, including "%%", sends the format to snprintf. For
    // example, "%8.5f mm" gives width 8, precision 5 and suffix " mm", while "%d" is refused.
    if (*p != 'f' || std::strchr(p + 1, '%') != nullptr)
        return std::nullopt;
    fixed.suffix = p + 1;
    return fixed;
}

// Writes `v` in fixed notation with `precision` decimals ('.' as the point) ending at `end`,
// when the scaled value v * 10^precision is an exact double below 2^63: the text is then
// that integer rounded half to even, which is the exact decimal value of `v` rounded as
// printf rounds it. Returns where the text starts, or null when `v` is not such a value
// (NaN, infinity, subnormal, too large, or too many significant bits).
char* writeExactFixed(char* end, double v, int precision) {
    // Significant bits of 5^p: 10^p = 5^p * 2^p, and the factor 2^p is always exact.
    static constexpr int kFiveBits[] = {0, 3, 5, 7, 10, 12, 14, 17, 19, 21};
    static constexpr double kTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    // The table covers precisions 0 to 9; higher ones take the to_chars road.
    if (precision < 0 || precision >= static_cast<int>(std::size(kTen)))
        return nullptr;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const uint64_t exponent = (bits >> 52) & 0x7FF;
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    uint64_t scaled = 0;
    // Both zeros leave scaled at 0, and a negative zero keeps its '-', so -0.0 at precision 3
    // gives "-0.000" as printf does.
    if (exponent != 0 || fraction != 0) {
        if (exponent == 0 || exponent == 0x7FF)
            return nullptr;
        const uint64_t significand = fraction | uint64_t{1} << 52;
        // For example, 0.125 has 1 significant bit, and precision 2 adds 5, giving 6 bits, so 12.5
        // is exact.
        if (53 - std::countr_zero(significand) + kFiveBits[precision] > 53)
            return nullptr;
        // Exact: the product has at most 53 significant bits.
        const double product = std::fabs(v) * kTen[precision];
        // Below 2^63 the cast to uint64_t is defined.
        if (!(product < 0x1p63))
            return nullptr;
        scaled = static_cast<uint64_t>(product);
        const double rest = product - static_cast<double>(scaled);  // exact
        // Half to even: 12.5 keeps 12, so 0.125 at precision 2 prints "0.12". 1.5 at precision 3
        // gives 1500 and "1.500".
        if (rest > 0.5 || (rest == 0.5 && (scaled & 1) != 0))
            ++scaled;
    }
    char* p = end;
    // The digits are written backwards from end: precision fraction digits, the point, then at
    // least one integer digit. The text is at most about 30 bytes.
    for (int i = 0; i < precision; ++i, scaled /= 10)
        *--p = static_cast<char>('0' + scaled % 10);
    if (precision > 0)
        *--p = '.';
    do {
        *--p = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    } while (scaled != 0);
    if (negative)
        *--p = '-';
    return p;
}

// printf writes the decimal point of the C library's numeric locale; to_chars always '.'.
bool decimalPointIsDot() {
    // This reads the C library's LC_NUMERIC radix, which printf uses and to_chars ignores.
    const char* point = ::nl_langinfo(RADIXCHAR);
    return point[0] == '.' && point[1] == '\0';
}

}  // namespace

std::string printfDouble(const char* format, double v) {
    if (const std::optional<FixedFormat> fixed = parseFixedFormat(format); fixed && decimalPointIsDot()) {
        // to_chars in fixed notation with a precision writes what printf writes in the "C"
        // locale: the exact decimal value rounded half to even, "inf", "nan", "-nan".
        // Most values take the shorter exact road first, and the whole text (padding, number,
        // suffix) is put together in the buffer when it fits there.
        char buf[192];
        // The exact digits end at the middle of the buffer, so padding goes right before them and
        // the suffix right after, in place.
        char* const middle = buf + 96;
        const size_t width = static_cast<size_t>(fixed->width);
        const size_t suffixLength = std::strlen(fixed->suffix);
        char* start = writeExactFixed(middle, v, fixed->precision);
        std::to_chars_result res{middle, std::errc()};
        if (start != nullptr) {
            const size_t length = static_cast<size_t>(middle - start);
            const size_t padding = length < width ? width - length : 0;
            // When padding or the suffix does not fit, the code falls through with res still
            // pointing at middle. The string below is then built from the same exact text.
            if (padding <= static_cast<size_t>(start - buf) &&
                suffixLength <= static_cast<size_t>(buf + sizeof buf - middle)) {
                std::memset(start - padding, ' ', padding);
                std::memcpy(middle, fixed->suffix, suffixLength);
                return std::string(start - padding, middle + suffixLength);
            }
        } else {
            // When writeExactFixed refused the value, to_chars writes up to 128 bytes from buf. An
            // error (text too long) leads to snprintf. For example, "%2.1f" with 1.2 takes this
            // road and gives "1.2".
            res = std::to_chars(buf, buf + 128, v, std::chars_format::fixed, fixed->precision);
            start = buf;
        }
        if (res.ec == std::errc()) {
            const size_t length = static_cast<size_t>(res.ptr - start);
            const size_t padding = length < width ? width - length : 0;
            std::string text;
            text.reserve(padding + length + suffixLength);
            text.append(padding, ' ').append(start, length).append(fixed->suffix, suffixLength);
            return text;
        }
    }
    char buf[64];
    // This handles other formats and non-'.' locales. Text of 64 bytes or more, or an error, goes
    // on to formatString.
    int n = std::snprintf(buf, sizeof buf, format, v);
    if (n >= 0 && static_cast<size_t>(n) < sizeof buf)
        return std::string(buf, static_cast<size_t>(n));
    return formatString(format, v);
}

std::string formatFloat(float v) {
    // "%f" prints six decimals.
    return isSetFloat(v) ? printfDouble("%f", static_cast<double>(v)) : "--";
}

std::string formatFixedPoint(float v, int width, int precision) {
    if (!isSetFloat(v))
        return "--";
    // This uses the stream, so the global C++ locale, not printf's C locale, decides the decimal
    // point.
    return streamFormatDouble(v, FloatNotation::Fixed, precision, width);
}

std::string formatHexU8(uint8_t v) { return hexOfBytes(&v, 1); }

// The bytes are shown in header order (little-endian), so 0x1234 gives "34.12".
std::string formatHexU16(uint16_t v) {
    uint8_t b[2];
    platform::storeLE16(b, v);
    return hexOfBytes(b, 2);
}

std::string formatHexU32(uint32_t v) {
    uint8_t b[4];
    platform::storeLE32(b, v);
    return hexOfBytes(b, 4);
}

std::string formatHexFloat(float v) { return formatHexU32(floatBits(v)); }

std::string formatHexBytes(const uint8_t* bytes, size_t count) { return hexOfBytes(bytes, count); }

std::string formatByteOrder(uint32_t v) {
    switch (v) {
    case kByteOrderLittleEndian: return "little endian";
    case kByteOrderBigEndian: return "big endian";
    case 0xFFFFFFFFu: return "--";
    default: return "unknown";
    }
}

std::string formatMagic(uint32_t v) {
    switch (v) {
    case kKelmMagic: return "KELM";
    case 0xFFFFFFFFu: return "--";
    default: return "unknown";
    }
}

std::string displayColorSpaceName(std::string_view text) {
    struct Name {
        std::string_view key;
        std::string_view display;
    };
    static constexpr Name kNames[] = {
        {"rec1886", "REC-709"},
        {"rec2100.d65.pq", "REC-2100-PQ"},
        {"rec2100.d65.hlg", "REC-2100-HLG"},
        {"rec2020.d65.gamma24", "REC-2020"},
        {"dci.p3.gamma26", "P3-DCI"},
        {"p3.dci.gamma26", "P3-DCI"},
        {"dci.d65.gamma26", "P3-D65"},
        {"p3.d65.gamma26", "P3-D65"},
        {"dci.d60.gamma26", "P3-D60"},
        {"p3.d60.gamma26", "P3-D60"},
    };
    static constexpr std::string_view kPrefix = "com.apple.proapps.colorspace.";
    std::string rest(text);
    // The first occurrence of the prefix is removed wherever it lies, and then only an exact key
    // match is mapped. For example, the prefix + "rec1886" gives "REC-709".
    if (size_t at = rest.find(kPrefix); at != std::string::npos)
        rest.erase(at, kPrefix.size());
    for (const Name& n : kNames)
        if (rest == n.key)
            return std::string(n.display);
    // Unmatched text comes back as given, prefix included.
    return std::string(text);
}

namespace {

bool isUnsetText(std::string_view text) { return text.empty() || text == "-" || text == "--"; }

uint32_t printableByte(char c) {
    auto b = static_cast<unsigned char>(c);
    // Bytes 32 to 127 pass through and all others become '?'.
    return (b >= 32 && b <= 127) ? b : uint32_t{'?'};
}

}  // namespace

uint32_t textToFourCc(std::string_view text) {
    if (isUnsetText(text))
        return 0xFFFFFFFFu;
    uint32_t v = 0;
    // The first character goes into the top byte, and missing ones are '\0', which becomes '?'.
    // For example, "AB" gives 0x41423F3F.
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | printableByte(i < text.size() ? text[i] : '\0');
    return v;
}

uint32_t textToChar(std::string_view text) {
    if (isUnsetText(text))
        return 0xFFFFFFFFu;
    // text is non-empty here, because empty text was taken as unset above.
    return printableByte(text[0]);
}

float textToFloatBits(std::string_view text) {
    uint32_t bits = 0;
    // Bytes are taken as they are, first byte most significant, with missing bytes 0. No printable
    // mapping or unset check applies, so empty text gives 0.0f.
    for (size_t i = 0; i < 4; ++i)
        bits = (bits << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The comparison is strict, so a difference equal to the tolerance, or a NaN, is not equal.
bool nearlyEqual(float a, float b, float tolerance) { return std::fabs(a - b) < tolerance; }

std::string formatBcdDigitPairs(uint32_t v) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint32_t b = (v >> shift) & 0xFF;
        // Each byte's two nibbles count as tens and units, high byte first, with no zero padding.
        // For example, 0x01020304 gives "1234" and 0x12345678 gives "12345678".
        out += unsignedText((b >> 4) * 10 + (b & 0x0F));
    }
    return out;
}

std::string formatDegreesMinutesSeconds(double degrees) {
    // trunc goes toward zero, so a negative angle gives negative minutes and seconds. For example,
    // 12.5 gives "12d30m0.000s".
    double whole = std::trunc(degrees);
    double minutes = (degrees - whole) * 60.0;
    double seconds = (minutes - std::trunc(minutes)) * 60.0;
    return streamFormatDouble(whole, FloatNotation::Fixed, 0) + "d" +
           streamFormatDouble(minutes, FloatNotation::Fixed, 0) + "m" +
           streamFormatDouble(seconds, FloatNotation::Fixed, 3) + "s";
}

std::string formatVec3(float x, float y, float z) {
    // "--" is given only when all three components are unset. Otherwise each component is printed
    // as it stands.
    if (!isSetFloat(x) && !isSetFloat(y) && !isSetFloat(z))
        return "--";
    return streamFormatDouble(x, FloatNotation::Default) + " / " +
           streamFormatDouble(y, FloatNotation::Default) + " / " +
           streamFormatDouble(z, FloatNotation::Default);
}

std::string formatRectangle(uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
    if (!isSetU32(left) && !isSetU32(top) && !isSetU32(width) && !isSetU32(height))
        return "--";
    // Top comes before left. For example, left 10, top 20, width 100 and height 50 give "TopLeft:
    // 20|10 Width x Height= 100 x 50 px " with a trailing space.
    return "TopLeft: " + formatUnsigned(top) + "|" + formatUnsigned(left) + " Width x Height= " +
           formatUnsigned(width) + " x " + formatUnsigned(height) + " px ";
}

std::string formatFocusUnit(uint32_t v) {
    switch (v) {
    case 0: return "mm";
    case 1: return "in";
    case 0xFFFFFFFFu: return "--";
    default: return formatString("(focus unit %d)", static_cast<int>(v));
    }
}

uint32_t parseRawDataSpace(std::string_view text) {
    struct Code {
        std::string_view text;
        uint32_t code;
    };
    static constexpr Code kCodes[] = {
        {"linear", 0}, {"TARVO transport LUT", 1}, {"unknown", 2}, {"--", 0xFFFFFFFFu}};
    std::locale global;
    const auto& ctype = std::use_facet<std::ctype<char>>(global);
    // Case is folded with the global locale's ctype, so "LINEAR" matches "linear".
    auto sameIgnoringCase = [&](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [&](char x, char y) { return ctype.tolower(x) == ctype.tolower(y); });
    };
    for (const Code& c : kCodes)
        if (sameIgnoringCase(text, c.text))
            return c.code;
    // Unrecognised text gives 0, the same code as "linear".
    return 0;
}

// ---- The header prefix --------------------------------------------------------------------

void addHeaderBasicsEntries(const KelmrawHeader& header, std::vector<MetaDataEntry>& entries, bool debug) {
    // static so the table keeps one address, which omittedRows relies on to reuse its flags across
    // calls.
    static constexpr FieldRow kRows[] = {
        {"Magic Number", kMagicOffset, 4, u32Field<formatMagic>, ""},
        {"Byte Order", kByteOrderOffset, 4, u32Field<formatByteOrder>, ""},
        {"Header Size", kHeaderSizeOffset, 4, u32Field<formatUnsigned>, "bytes"},
        {"Version Number", kVersionOffset, 4, u32Field<formatUnsigned>, ""},
    };
    // The prefix view bounds reads to bytes 0 to 15, so a row outside them throws.
    appendFieldEntries(KelmrawPrefix(header), kRows, entries, debug);
}
