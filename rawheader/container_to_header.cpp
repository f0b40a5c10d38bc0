/*
 * Writes the present fields of a metadata container into an existing header, in place; a field
 * that is absent or cannot be encoded leaves its bytes as they were. HeaderWriter holds the
 * container, the header and a message list. run() calls its steps in a fixed order, and each step
 * either copies fields through the small helpers and the table rows of its HeaderFieldStep, or
 * applies a field's own rule. A value that cannot be encoded adds a message instead of being
 * written. The messages are joined into the returned error value.
 */
#include "rawheader/container_to_header.h"

#include "rawheader/camera_device.h"
#include "rawheader/clip_section.h"
#include "rawheader/container_field_table.h"
#include "rawheader/container_header_fields.h"
#include "rawheader/frame_line.h"
#include "rawheader/header_text.h"
#include "rawheader/header_to_container.h"
#include "rawheader/image_content.h"
#include "rawheader/image_data.h"
#include "rawheader/kelmraw_header.h"
#include "rawheader/lens_data.h"
#include "rawheader/sound.h"
#include "rawheader/vfx.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <variant>

using namespace containerfields;

namespace {

// Built by appending: g++ 12 warns falsely (-Wrestrict) on "`" + std::string(text).
std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    // The opening mark is a backtick and the closing one an apostrophe, so "ab" becomes `ab'.
    // Every message in this file quotes this way.
    out.append(1, '`').append(text).append(1, '\'');
    return out;
}

using headertext::isDigit;

// Gives the value 0 to 15 of a hexadecimal digit in either case, and -1 for any other character.
int hexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Decimal digits from the start of `digits` into a 32-bit number; nothing on overflow or
// when there is no digit.
std::optional<uint32_t> decimalU32(std::string_view digits) {
    // The 64-bit sum lets the test run after each digit, before the value can wrap. "4294967296"
    // fails at its last digit.
    uint64_t value = 0;
    std::size_t i = 0;
    // Stops at the first character that is not a digit, so "12ab" gives 12.
    for (; i < digits.size() && isDigit(digits[i]); ++i) {
        value = value * 10 + static_cast<uint64_t>(digits[i] - '0');
        if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    if (i == 0) return std::nullopt;
    return static_cast<uint32_t>(value);
}

void storeU32(std::span<uint8_t, 4> field, uint32_t value) { platform::storeLE32(field.data(), value); }

}  // namespace

// An empty text writes nothing. A text must leave room for at least one NUL, so a 32-byte field
// takes at most 31 characters; a longer text adds a message and writes nothing. When the text
// fits, the whole field is zeroed first, so no old bytes remain after it.
void copyTextField(std::string_view text, std::span<uint8_t> field, ConversionMessages& messages) {
    if (text.empty()) return;
    if (text.size() >= field.size()) {
        messages.push_back("The string " + quoted(text) + " cannot fit into a field of " +
                           std::to_string(field.size()) + " bytes");
        return;
    }
    std::fill(field.begin(), field.end(), uint8_t{0});
    std::copy(text.begin(), text.end(), field.begin());
}

// Accepts leading white space and one '+', then digits, and ignores whatever follows them. " 42x"
// stores 42, while "-1" or "" adds a message and leaves the field unchanged.
void parseUnsigned32(std::string_view text, std::span<uint8_t, 4> field, ConversionMessages& messages) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    std::optional<uint32_t> value = decimalU32(text.substr(i));
    if (!value) {
        messages.push_back("could not parse string " + quoted(text) + " as unsigned 32-bit integer");
        return;
    }
    storeU32(field, *value);
}

void parseCaptureDate(std::string_view text, std::span<uint8_t, 8> dateAndTime, ConversionMessages& messages) {
    // regex_search looks for the pattern anywhere, so text around the date and time is ignored.
    static const std::regex kPattern(R"((\d{4}):(\d{2}):(\d{2}) (\d{2}):(\d{2}):(\d{2}))");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(text.begin(), text.end(), match, kPattern)) {
        messages.push_back("The string " + quoted(text) + " cannot be parsed as " +
                           "a capture date in YYYY:MM:DD HH:MM:SS format [SMPTE ST 2065-4]");
        return;
    }
    // Each group holds only digits by the pattern and at most four of them, so decimalU32 always
    // has a value here.
    auto number = [&](int group) { return static_cast<int32_t>(*decimalU32(std::string_view(&*match[group].first, match[group].length()))); };
    // The date word takes the year from intToBcd4 in bits 31 to 16 and the month and day from
    // intToBcd2 in the next two bytes. The time word takes hours, minutes and seconds in its top
    // three bytes and leaves the low byte zero.
    const uint32_t date = (uint32_t{intToBcd4(number(1))} << 16) | (uint32_t{intToBcd2(number(2))} << 8) |
                          intToBcd2(number(3));
    const uint32_t time = (uint32_t{intToBcd2(number(4))} << 24) | (uint32_t{intToBcd2(number(5))} << 16) |
                          (uint32_t{intToBcd2(number(6))} << 8);
    platform::storeLE32(dateAndTime.data(), date);
    platform::storeLE32(dateAndTime.data() + 4, time);
}

void encodeFrameRate(const Kmc::Rational& rate, std::span<uint8_t, 4> field, std::string_view kind,
                     ConversionMessages& messages) {
    // An all-ones code marks a rate with no code. In that case nothing is written, and the message
    // prints the rate in the stream's default notation: 24000/1001 prints as 23.976.
    const uint32_t code = rationalToFrameRateCode(rate);
    if (!isUnsetU32(code)) {
        storeU32(field, code);
        return;
    }
    std::ostringstream value;
    value << static_cast<double>(rate.numerator) / static_cast<double>(rate.denominator);
    messages.push_back("The frame rate " + quoted(value.str()) + " is an unrecognized fractional " +
                       std::string(kind) + " frame rate");
}

std::string formatValueList(const std::vector<std::string_view>& texts) {
    std::string out;
    // The quoted texts run together with no separator: {"a", "b"} gives `a'`b'.
    for (std::string_view text : texts) out += quoted(text);
    return out;
}

// The valid texts appear sorted, not in table order. For "X" and the noise reduction table the
// message reads "The string value `X' is not equal to either of the valid values (`OFF'`ON') for
// noise reduction mode". Any count other than two uses "any of".
std::string invalidEnumerationMessage(std::string_view text, const EnumerationTable& table) {
    std::vector<std::string_view> valid;
    for (const EnumerationEntry& entry : table.entries) valid.push_back(entry.text);
    std::sort(valid.begin(), valid.end());
    return "The string value " + quoted(text) +
           (valid.size() == 2 ? " is not equal to either of the valid values ("
                              : " is not equal to any of the valid values (") +
           formatValueList(valid) + ") for " + std::string(table.label);
}

namespace {

// A linear, case-sensitive search for the exact text; the first match wins.
const EnumerationEntry* findEntry(const EnumerationTable& table, std::string_view text) {
    for (const EnumerationEntry& entry : table.entries) {
        if (entry.text == text) return &entry;
    }
    return nullptr;
}

}  // namespace

void lookUpU8(const EnumerationTable& table, std::span<uint8_t, 1> field, std::string_view text,
              ConversionMessages& messages) {
    // The code is narrowed to the field's width. An unknown text leaves the field untouched and
    // adds the message.
    if (const EnumerationEntry* entry = findEntry(table, text)) {
        field[0] = static_cast<uint8_t>(entry->code);
    } else {
        messages.push_back(invalidEnumerationMessage(text, table));
    }
}

void lookUpU16(const EnumerationTable& table, std::span<uint8_t, 2> field, std::string_view text,
               ConversionMessages& messages) {
    if (const EnumerationEntry* entry = findEntry(table, text)) {
        platform::storeLE16(field.data(), static_cast<uint16_t>(entry->code));
    } else {
        messages.push_back(invalidEnumerationMessage(text, table));
    }
}

void lookUpU32(const EnumerationTable& table, std::span<uint8_t, 4> field, std::string_view text,
               ConversionMessages& messages) {
    if (const EnumerationEntry* entry = findEntry(table, text)) {
        storeU32(field, entry->code);
    } else {
        messages.push_back(invalidEnumerationMessage(text, table));
    }
}

namespace {

constexpr EnumerationEntry kColorOrderNames[] = {
    {"BGGR", 0x42474752}, {"GBRG", 0x47425247}, {"GRBG", 0x47524247}, {"RGGB", 0x52474742}};
constexpr EnumerationEntry kChannelInfo[] = {{"SINGLE", 0}, {"LEFT", 1}, {"RIGHT", 2}, {"MULTI", 3}};
constexpr EnumerationEntry kCdlModeNames[] = {
    {"No Look", 0}, {"Tarvo Look Video", 1}, {"CDL Video", 2}, {"CDL LogQ", 3}};
constexpr EnumerationEntry kImageApplications[] = {
    {"No flip", 0},
    {"H flip in camera", 1},
    {"H+V flip for generated ProRes files", 3},
    {"V flip by reader", 8},
    {"H flip in camera and V flip by reader", 9},
    {"H+V flip by reader", 12},
};
constexpr EnumerationEntry kLagTypes[] = {{"NONE", 0}, {"CONSTANT", 1}};
constexpr EnumerationEntry kLookLutModeNames[] = {{"No Look LUT", 0}, {"Monochromatic Look LUT", 1}, {"3D Look LUT", 2}};
constexpr EnumerationEntry kMultiCameraModes[] = {{"Independent", 0}, {"Master", 1}, {"Slave", 2}};
constexpr EnumerationEntry kNdFilterTypes[] = {
    {"No filter", 0},    {"ND 1.4 Rev A", 1}, {"ND 0.6 Rev A", 2},
    {"ND 1.2 Rev A", 3}, {"ND 2.1 Rev A", 4}, {"ND 1.8 Rev A", 5},
};
constexpr EnumerationEntry kNoiseReductionModes[] = {{"OFF", 0}, {"ON", 1}};
constexpr EnumerationEntry kTargetColorSpaceNames[] = {
    {"REC-709", 0},    {"P3-DCI", 1},      {"LogQWGam", 2},     {"LinNative", 3},       {"LogQFilm", 4},
    {"LogQNative", 5}, {"REC-2100-PQ", 6}, {"REC-2100-HLG", 7}, {"REC-2020", 0x30323032},
};

// Each table's label is the field name that invalidEnumerationMessage prints.
constexpr EnumerationTable kColorOrderTable{"color order", kColorOrderNames};
constexpr EnumerationTable kChannelInfoTable{"VFX channel info", kChannelInfo};
constexpr EnumerationTable kCdlModeTable{"CDL APplication Mode", kCdlModeNames};
constexpr EnumerationTable kImageApplicationTable{"Image Application", kImageApplications};
constexpr EnumerationTable kWqnLagTypeTable{"WQN lag type", kLagTypes};
constexpr EnumerationTable kLookLutModeTable{"Look LUT mode", kLookLutModeNames};
constexpr EnumerationTable kMultiCameraModeTable{"Multi-camera mode", kMultiCameraModes};
constexpr EnumerationTable kNdFilterTypeTable{"ND filter type", kNdFilterTypes};
constexpr EnumerationTable kNoiseReductionModeTable{"noise reduction mode", kNoiseReductionModes};
// This table shares kLagTypes with the WQN table and differs only in its label, so each message
// names its own field.
constexpr EnumerationTable kRawLagTypeTable{"raw encoder lag type", kLagTypes};
constexpr EnumerationTable kTargetColorSpaceTable{"target color space", kTargetColorSpaceNames};

// recorder() writes the recorder text only for this make; any other make leaves the field
// untouched.
constexpr std::string_view kRecorderMake = "Codex Digital";

using Container = Kmc::KelmMetadataContainer;
using FloatField = Kmc::Field<float> Container::*;
using U16Field = Kmc::Field<uint16_t> Container::*;
using TextField = Kmc::Text Container::*;

// Truncate drops the fraction toward zero. Nearest uses std::round, which rounds halves away from
// zero.
enum class Rounding { Truncate, Nearest };

// Holds references to the container and the header for the whole run. Messages gather across all
// steps, and run() turns them into its result.
class HeaderWriter {
public:
    HeaderWriter(const Container& container, KelmrawHeader& header) : c_(container), h_(header) {}

    Kmc::ErrorValue run();

private:
    template <std::size_t N>
    std::span<uint8_t, N> field(std::size_t offset) {
        static_assert(N > 0);
        // The test is written as offset > size - N so that offset + N cannot overflow. The throw
        // std::out_of_range reaches the catch in containerToKelmrawHeader.
        if (offset > kKelmrawHeaderSize - N) throw std::out_of_range("header field outside the header");
        return std::span<uint8_t, N>(h_.bytes.data() + offset, N);
    }
    std::span<uint8_t> field(std::size_t offset, std::size_t width) { return std::span(h_.bytes).subspan(offset, width); }

    // A present but empty text counts as absent, so it never overwrites a header field.
    static bool hasText(const Kmc::Text& text) { return text.present && !text.value.empty(); }

    // value x scale as an integer of [low, high]. Scaled values are rounded, not truncated: a
    // binary float scaled into fixed point often lies just below the count it came from
    // (2.8 x 1000 is 2799.99995). Values that are not numbers or lie outside the range write
    // nothing and add a message.
    std::optional<int64_t> integer(double value, double scale, Rounding rounding, int64_t low, int64_t high,
                                   std::string_view name) {
        const double scaled = value * scale;
        const double whole = rounding == Rounding::Truncate ? std::trunc(scaled) : std::round(scaled);
        // The range test runs on the rounded value, and NaN or infinity fail isfinite. For
        // example, -0.4 rounds to -0.0, which passes a low bound of 0 and stores 0.
        if (std::isfinite(whole) && whole >= static_cast<double>(low) && whole <= static_cast<double>(high)) {
            return static_cast<int64_t>(whole);
        }
        std::ostringstream text;
        // The message shows the value before scaling.
        text << value;
        messages_.push_back("The value " + quoted(text.str()) + " of " + std::string(name) +
                            " is out of range for its KELMRAW header field");
        return std::nullopt;
    }
    void u32FromValue(std::size_t offset, double value, double scale, Rounding rounding, std::string_view name) {
        if (auto v = integer(value, scale, rounding, 0, std::numeric_limits<uint32_t>::max(), name)) {
            h_.setU32(offset, static_cast<uint32_t>(*v));
        }
    }
    // Tenths of a degree in the low 16 bits, signed.
    void angle(const Kmc::Field<float>& angle, std::size_t offset, std::string_view name) {
        // -12.34 degrees becomes -123 tenths. Its 16-bit pattern 0xFF85 is stored with the upper
        // 16 bits zero.
        if (!angle.present) return;
        if (auto v = integer(angle.value, 10.0, Rounding::Nearest, std::numeric_limits<int16_t>::min(),
                             std::numeric_limits<int16_t>::max(), name)) {
            h_.setU32(offset, static_cast<uint16_t>(static_cast<int16_t>(*v)));
        }
    }
    void copyText(const Kmc::Text& text, std::size_t offset, std::size_t width) {
        if (hasText(text)) copyTextField(text.value, field(offset, width), messages_);
    }
    void copyFloat(const Kmc::Field<float>& value, std::size_t offset) {
        if (value.present) h_.setF32(offset, value.value);
    }
    void copyVec3(const Kmc::Field<Kmc::Vec3>& value, std::size_t offset) {
        if (!value.present) return;
        h_.setF32(offset, value.value.x);
        h_.setF32(offset + 4, value.value.y);
        h_.setF32(offset + 8, value.value.z);
    }
    void copyU16(const Kmc::Field<uint16_t>& value, std::size_t offset) {
        if (value.present) h_.setU16(offset, value.value);
    }
    void copyU32(const Kmc::Field<int32_t>& value, std::size_t offset) {
        if (value.present) h_.setU32(offset, static_cast<uint32_t>(value.value));
    }
    void flag(const Kmc::Field<uint8_t>& value, std::size_t offset) {
        // Any nonzero value stores 1 and zero stores 0; the whole word is replaced.
        if (value.present) h_.setU32(offset, value.value != 0 ? 1 : 0);
    }
    void flagBit(const Kmc::Field<uint8_t>& value, std::size_t offset, uint32_t bit) {
        if (!value.present) return;
        // An unset (all-ones) flag word starts from no flags, so that the written bit
        // does not leave the word looking unset.
        uint32_t word = h_.u32(offset);
        if (word == 0xFFFFFFFFu) word = 0;
        // Other bits of the word are kept, so a word of 0x4 with bit 2 set becomes 0x6.
        h_.setU32(offset, value.value != 0 ? word | bit : word & ~bit);
    }
    template <std::size_t N>
    void lookUp(const Kmc::Text& text, std::size_t offset, const EnumerationTable& table) {
        if (!hasText(text)) return;
        if constexpr (N == 1) lookUpU8(table, field<1>(offset), text.value, messages_);
        if constexpr (N == 2) lookUpU16(table, field<2>(offset), text.value, messages_);
        if constexpr (N == 4) lookUpU32(table, field<4>(offset), text.value, messages_);
    }
    void gpsCoordinate(const Kmc::Field<float>& degrees, std::size_t referenceOffset, std::size_t valueOffset,
                       std::string_view name) {
        if (!degrees.present) return;
        // The magnitude in ten-millionths of a degree goes to the value word, and the sign goes to
        // the reference word: 1 for zero or more, 0 for negative. -33.5 stores 335000000 with
        // reference 0. Neither word is written when the value is out of range.
        if (auto v = integer(std::fabs(degrees.value), 10000000.0, Rounding::Nearest, 0,
                             std::numeric_limits<uint32_t>::max(), name)) {
            h_.setU32(referenceOffset, degrees.value >= 0.0f ? 1 : 0);
            h_.setU32(valueOffset, static_cast<uint32_t>(*v));
        }
    }

    // The rows of kHeaderFieldRows that `step` handles.
    void rows(HeaderFieldStep step);

    // The steps of run().
    void identity();
    void timing();
    void lens();
    void credits();
    void recorderAndMedia();
    void colorAndMatrix();
    void look();
    void camera();
    void ndFilter();
    void encoders();
    void vfx();
    void texts();
    void noiseReduction();

    // Fields with rules of their own.
    void clipTags();
    void imageRectangles();
    void focus();
    void lensName();
    void lensSerialNumber();
    void recorder();
    void storageSerialNumber();
    void timecode();
    void timeZone();
    void uuid();
    void framelines();
    void liveGrading();
    void multicamPartner();
    void smpteUmid();

    const Container& c_;
    KelmrawHeader& h_;
    ConversionMessages messages_;
};

void HeaderWriter::clipTags() {
    if (c_.comment.present) {
        // A present comment replaces the tag list even when it is empty. An empty comment then
        // writes nothing, and the four tag fields go unused.
        copyTextField(c_.comment.value, field(kClipTagListOffset, kClipTagsWidth), messages_);
        return;
    }
    struct Tag {
        const char* label;
        TextField field;
    };
    // Pieces are written in this order as "Label:value" and joined by ';'. Absent or empty tags
    // leave no piece: Location "A" and UserInfo2 "B" alone give "Location:A;UserInfo2:B".
    static constexpr Tag kTags[] = {
        {"Operator:", &Container::cameraOperator},
        {"Location:", &Container::location},
        {"UserInfo1:", &Container::userInfo1},
        {"UserInfo2:", &Container::userInfo2},
    };
    std::string tags;
    for (const Tag& tag : kTags) {
        const Kmc::Text& value = c_.*tag.field;
        if (!hasText(value)) continue;
        if (!tags.empty()) tags += ';';
        tags += tag.label + value.value;
    }
    // With no tags the text is empty and the field keeps its bytes.
    copyTextField(tags, field(kClipTagListOffset, kClipTagsWidth), messages_);
}

void HeaderWriter::imageRectangles() {
    struct Rectangle {
        int64_t left, top, width, height;
    };
    // Box corners are inclusive pixel positions, so a box from 0 to 1919 is 1920 wide. Each part
    // is truncated and must fit a u32. Any failure drops the whole rectangle, and each failing
    // part adds its own message.
    auto rectangle = [&](const Kmc::Box& box, std::string_view name) -> std::optional<Rectangle> {
        constexpr int64_t kMax = std::numeric_limits<uint32_t>::max();
        auto left = integer(box.min.x, 1.0, Rounding::Truncate, 0, kMax, name);
        auto top = integer(box.min.y, 1.0, Rounding::Truncate, 0, kMax, name);
        auto width = integer(box.max.x + 1.0f - box.min.x, 1.0, Rounding::Truncate, 0, kMax, name);
        auto height = integer(box.max.y + 1.0f - box.min.y, 1.0, Rounding::Truncate, 0, kMax, name);
        if (!left || !top || !width || !height) return std::nullopt;
        return Rectangle{*left, *top, *width, *height};
    };
    auto store = [&](std::size_t offset, const Rectangle& r) {
        h_.setU32(offset, static_cast<uint32_t>(r.left));
        h_.setU32(offset + 4, static_cast<uint32_t>(r.top));
        h_.setU32(offset + 8, static_cast<uint32_t>(r.width));
        h_.setU32(offset + 12, static_cast<uint32_t>(r.height));
    };
    // The data window also sets the image width and height words as well as the full-image
    // rectangle; the display window sets only the active-image rectangle.
    if (c_.dataWindow.present) {
        if (auto r = rectangle(c_.dataWindow.value, "dataWindow")) {
            h_.setU32(kImageWidthOffset, static_cast<uint32_t>(r->width));
            h_.setU32(kImageHeightOffset, static_cast<uint32_t>(r->height));
            store(kFullImageOffset, *r);
        }
    }
    if (c_.displayWindow.present) {
        if (auto r = rectangle(c_.displayWindow.value, "displayWindow")) store(kActiveImageOffset, *r);
    }
}

void HeaderWriter::focus() {
    if (!c_.unitPref.present) return;
    const std::string& unit = c_.unitPref.value;
    float scale;
    // The unit word and the divisor go together: Imperial stores 0 and divides by 0.0000254,
    // Metric stores 1 and divides by 0.001, so a Metric distance of 2.5 stores 2500.
    if (unit == "Imperial") {
        h_.setU32(kLensDistanceUnitOffset, 0);
        scale = 0.0000254f;
    } else if (unit == "Metric") {
        h_.setU32(kLensDistanceUnitOffset, 1);
        scale = 0.001f;
    } else {
        // Any other unit writes nothing. A non-empty unit is reported, and an empty one is
        // reported only when a distance would otherwise be lost.
        if (!unit.empty()) {
            messages_.push_back("focus unit " + quoted(unit) + " is neither Imperial nor Metric");
        } else if (c_.subjectDistance.present) {
            messages_.push_back("focus unit must be specified since focus distance is set");
        }
        return;
    }
    if (!c_.subjectDistance.present) return;
    const float distance = c_.subjectDistance.value;
    // A lens focused at infinity is recorded as an unset distance.
    if (distance == std::numeric_limits<float>::infinity()) {
        h_.setU32(kLensFocusDistanceOffset, 0xFFFFFFFFu);
        return;
    }
    u32FromValue(kLensFocusDistanceOffset, distance / scale, 1.0, Rounding::Nearest, "subjectDistance");
}

void HeaderWriter::lensName() {
    // Make and model are joined by one space when both are present, and either one alone is used
    // as it is. A present but empty make still adds the space, so the name starts with it.
    if (!c_.lensMake.present && !c_.lensModel.present) return;
    std::string name;
    if (c_.lensMake.present) name = c_.lensMake.value;
    if (c_.lensMake.present && c_.lensModel.present) name += ' ';
    if (c_.lensModel.present) name += c_.lensModel.value;
    copyTextField(name, field(kLensModelOffset, kTextWidth32), messages_);
}

void HeaderWriter::lensSerialNumber() {
    if (!hasText(c_.lensSerialNumber)) return;
    const std::string& text = c_.lensSerialNumber.value;
    // The number is read from the first digit anywhere in the text, so "SN-0042a" stores 42. A
    // text with no digit writes nothing and adds no message.
    auto first = std::find_if(text.begin(), text.end(), isDigit);
    if (first == text.end()) return;
    if (std::optional<uint32_t> serial = decimalU32(std::string_view(&*first, static_cast<std::size_t>(text.end() - first)))) {
        h_.setU32(kLensSerialNumberOffset, *serial);
    } else {
        messages_.push_back("could not parse string " + quoted(text) + " as unsigned 32-bit integer");
    }
}

void HeaderWriter::recorder() {
    if (!c_.recorderMake.present || c_.recorderMake.value != kRecorderMake) return;
    // "<make>;<serial>;<firmware>": the serial between the first two ';', the firmware after.
    std::string text = std::string(kRecorderMake) + ";";
    // Without a serial the firmware is left out, and the text ends with the ';' after the make.
    if (hasText(c_.recorderSerialNumber)) {
        text += c_.recorderSerialNumber.value + ";";
        if (hasText(c_.recorderFirmwareVersion)) text += c_.recorderFirmwareVersion.value;
    }
    copyTextField(text, field(kRecorderTypeOffset, kTextWidth32), messages_);
}

void HeaderWriter::storageSerialNumber() {
    if (!hasText(c_.storageSerialNumber)) return;
    static const std::regex kSixteenHexDigits("[0-9a-fA-F]{16}");
    const std::string& text = c_.storageSerialNumber.value;
    // The sixteen-digit test may match anywhere, but the number is read only from the start.
    // "0123456789abcdef" writes 0x89abcdef to the serial word and 0x01234567 to
    // kStorageSerialHigh.
    if (std::regex_search(text, kSixteenHexDigits)) {
        // Read from the start like a hexadecimal stream extraction: white space skipped, then
        // as many digits as there are.
        std::size_t i = 0;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        uint64_t value = 0;
        std::size_t digits = 0;
        bool overflow = false;
        for (; i < text.size() && hexValue(text[i]) >= 0; ++i, ++digits) {
            // The flag is set before a shift that would push out a nonzero top nibble. A run with
            // more than sixteen significant digits therefore counts as overflow and goes to the
            // text field.
            overflow = overflow || (value >> 60) != 0;
            value = (value << 4) | static_cast<uint64_t>(hexValue(text[i]));
        }
        if (digits > 0 && !overflow) {
            h_.setU32(kStorageMediaSerialNumberOffset, static_cast<uint32_t>(value));
            h_.setU32(kStorageSerialHigh, static_cast<uint32_t>(value >> 32));
            return;
        }
        // Not a number from its start: kept as the medium's serial text instead.
    }
    copyTextField(text, field(kStorageMediaSerialTextOffset, kTextWidth32), messages_);
}

void HeaderWriter::timecode() {
    if (!c_.timecode.present) return;
    const Kmc::TimecodeRecord& record = c_.timecode.value;
    // The record's four words are written in the order time, frame count, time base and user bits.
    h_.setU32(kMasterTcOffset, record.bcdTime);
    h_.setU32(kMasterTcOffset + 4, record.frameCount);
    h_.setU32(kMasterTcOffset + 8, record.timeBase);
    h_.setU32(kMasterTcOffset + 12, record.userBits);
}

void HeaderWriter::timeZone() {
    if (!c_.utcOffset.present && !c_.dst.present) return;
    if (c_.utcOffset.present != c_.dst.present) {
        messages_.push_back(std::string("UTC offset is ") + (c_.utcOffset.present ? "valid" : "invalid") +
                            " and DST offset is " + (c_.dst.present ? "valid" : "invalid") +
                            " but both must be supplied to construct KELMRAW timezone info");
        return;
    }
    // The zone word holds the offset without daylight saving, its sign in the top byte; the
    // DST word the daylight-saving part. Both count whole minutes.
    constexpr int64_t kMinutesLimit = 99 * 60 + 59;
    // The zone is the UTC offset minus the DST part. An offset of -18000 with a DST of 3600 gives
    // a zone of -360 minutes and a DST of 60 minutes. The limit of 5999 is 99 hours 59 minutes.
    auto zone = integer(static_cast<double>(c_.utcOffset.value) - c_.dst.value, 1.0 / 60.0, Rounding::Nearest,
                        -kMinutesLimit, kMinutesLimit, "utcOffset");
    auto dst = integer(c_.dst.value, 1.0 / 60.0, Rounding::Nearest, 0, kMinutesLimit, "dst");
    if (!zone || !dst) return;
    const int64_t zoneMinutes = *zone < 0 ? -*zone : *zone;
    // A negative zone sets 0x80 in the top byte; the hours go in bits 15 to 8 and the minutes in
    // bits 7 to 0, each through intToBcd2.
    const uint32_t zoneWord = (uint32_t{*zone < 0 ? 0x80u : 0u} << 24) |
                              (uint32_t{intToBcd2(static_cast<int32_t>(zoneMinutes / 60))} << 8) |
                              intToBcd2(static_cast<int32_t>(zoneMinutes % 60));
    const uint32_t dstWord = (uint32_t{intToBcd2(static_cast<int32_t>(*dst / 60))} << 8) |
                             intToBcd2(static_cast<int32_t>(*dst % 60));
    h_.setU32(kSystemImageTimezoneOffsetOffset, zoneWord);
    h_.setU32(kSystemImageTimezoneDstOffset, dstWord);
}

void HeaderWriter::uuid() {
    if (!hasText(c_.kelmUuid)) return;
    static const std::regex kPattern(
        "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    std::smatch match;
    // The first hyphenated group found anywhere in the text is used. Its digits, with the hyphens
    // removed, pair into bytes with the high nibble first. No match writes nothing and adds no
    // message.
    if (!std::regex_search(c_.kelmUuid.value, match, kPattern)) return;
    std::string digits = match.str();
    digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
    std::span<uint8_t, kUuidLength> out = field<kUuidLength>(kUuidOffset);
    for (std::size_t i = 0; i < kUuidLength; ++i) {
        out[i] = static_cast<uint8_t>((hexValue(digits[2 * i]) << 4) | hexValue(digits[2 * i + 1]));
    }
}

void HeaderWriter::framelines() {
    // Each record has its kind word at its offset, its name at +4 and its six u16 values at +36 to
    // +46. Every part is written only when present.
    for (const FramelineRectFields& rect : kFramelineRects) {
        copyU32(c_.*rect.type, rect.offset);
        copyText(c_.*rect.name, rect.offset + kRectName, kRectNameWidth);
        for (std::size_t k = 0; k < 6; ++k) copyU16(c_.*rect.values[k], rect.offset + kRectValues + 2 * k);
    }
}

void HeaderWriter::liveGrading() {
    if (!hasText(c_.lookLiveGrading) || c_.lookLiveGrading.value == "Unchanged") return;
    const std::string& text = c_.lookLiveGrading.value;
    // The items are what comes before the last " Changed" of the first line. Searched by
    // hand: a regular expression walks ".*" recursively and runs out of stack on a long text.
    const std::string_view firstLine = std::string_view(text).substr(0, text.find_first_of("\r\n"));
    // rfind takes the last " Changed", so an earlier one stays part of the items. "CDL+AUX
    // Changed" gives bits 5, stored as 0x05000000.
    const std::size_t changed = firstLine.rfind(" Changed");
    if (changed == std::string_view::npos) {
        messages_.push_back("Look Live Grading Flags " + quoted(text) + " unrecognized");
        return;
    }
    uint32_t bits = 0;
    // Every item between '+' counts, an empty one too (it is none of the three).
    std::string_view items = firstLine.substr(0, changed);
    // The loop always handles the piece after the last '+'. "CDL++AUX Changed" reports the empty
    // item but still writes 5, and " Changed" alone reports one empty item and writes 0.
    for (bool more = true; more;) {
        const std::size_t plus = items.find('+');
        more = plus != std::string_view::npos;
        const std::string item(items.substr(0, plus));
        if (more) items.remove_prefix(plus + 1);
        if (item == "CDL") {
            bits |= 1u;
        } else if (item == "3DLUT") {
            bits |= 2u;
        } else if (item == "AUX") {
            bits |= 4u;
        } else {
            messages_.push_back("Look Live Grading flag " + quoted(item) + " is not one of " + quoted("CDL") + ", " +
                                quoted("3DLUT") + ", or " + quoted("AUX"));
        }
    }
    h_.setU32(kLookLutCrcOrFlagsOffset, bits << 24);
}

void HeaderWriter::multicamPartner() {
    if (!hasText(c_.multicamPartner)) return;
    const std::string& text = c_.multicamPartner.value;
    // Exactly four characters are needed; the first becomes the most significant byte of the word.
    if (text.size() != 4) {
        messages_.push_back("multicam partner ID " + quoted(text) + " cannot be encoded into U32");
        return;
    }
    uint32_t word = 0;
    for (char ch : text) word = (word << 8) | static_cast<uint8_t>(ch);
    h_.setU32(kVfxPartnerCameraIdOffset, word);
}

void HeaderWriter::smpteUmid() {
    if (!hasText(c_.smpteUuid)) return;
    // Anything but 64 hexadecimal digits is not a UMID of this header and is left out.
    const std::string& text = c_.smpteUuid.value;
    if (text.size() != 2 * kSmpteUmidLength || !std::all_of(text.begin(), text.end(), [](char ch) {
            return hexValue(ch) >= 0;
        })) {
        return;
    }
    // Each pair of hexadecimal digits becomes one byte, high nibble first.
    std::span<uint8_t, kSmpteUmidLength> out = field<kSmpteUmidLength>(kSmpteUmidOffset);
    for (std::size_t i = 0; i < kSmpteUmidLength; ++i) {
        out[i] = static_cast<uint8_t>((hexValue(text[2 * i]) << 4) | hexValue(text[2 * i + 1]));
    }
}

void HeaderWriter::rows(HeaderFieldStep step) {
    for (const HeaderFieldRow& row : kHeaderFieldRows) {
        if (row.step != step) continue;
        // The lambda's Codec parameter chooses the copy helper at compile time, and only Text rows
        // use row.width. Rows are handled in table order.
        std::visit(
            [&]<class Codec>(HeaderColumn<Codec> column) {
                const auto& value = c_.*column.member;
                if constexpr (std::is_same_v<Codec, headercodec::U16>) {
                    copyU16(value, row.offset);
                } else if constexpr (std::is_same_v<Codec, headercodec::U32>) {
                    copyU32(value, row.offset);
                } else if constexpr (std::is_same_v<Codec, headercodec::F32>) {
                    copyFloat(value, row.offset);
                } else if constexpr (std::is_same_v<Codec, headercodec::Vec3>) {
                    copyVec3(value, row.offset);
                } else {
                    copyText(value, row.offset, row.width);
                }
            },
            row.member);
    }
}

void HeaderWriter::identity() {
    // Unlike most texts, creatorTool needs only to be present, so an empty one adds a parse
    // message.
    if (c_.creatorTool.present) parseUnsigned32(c_.creatorTool.value, field<4>(kSupVersionOffset), messages_);
    if (hasText(c_.cameraLabel)) {
        if (c_.cameraLabel.value.size() == 1) {
            // The single character is sign-extended through int8_t into the 32-bit word.
            h_.setS32(kCameraIndexOffset, static_cast<int8_t>(c_.cameraLabel.value[0]));
        } else {
            messages_.push_back("camera label " + quoted(c_.cameraLabel.value) + " is not a single-character label");
        }
    }
    copyText(c_.model, kCameraModelOffset, kCameraModelLength);
    if (hasText(c_.bodySerialNumber))
        parseUnsigned32(c_.bodySerialNumber.value, field<4>(kCameraSerialNumberOffset), messages_);
}

void HeaderWriter::timing() {
    if (hasText(c_.capDate)) parseCaptureDate(c_.capDate.value, field<8>(kSystemImageCreationDateOffset), messages_);
    timeZone();
    if (c_.videoCaptureRate.present)
        encodeFrameRate(c_.videoCaptureRate.value, field<4>(kSensorFpsOffset), "sensor", messages_);
    if (c_.exposureTime.present) {
        // Seconds become millionths, rounded: 0.02 stores 20000.
        u32FromValue(kExposureTimeOffset, c_.exposureTime.value, 1000000.0, Rounding::Nearest, "exposureTime");
    }
    if (c_.videoFrameRate.present)
        encodeFrameRate(c_.videoFrameRate.value, field<4>(kProjectFpsOffset), "project", messages_);
}

void HeaderWriter::lens() {
    if (c_.lensLinearIris.present) {
        // The iris is stored in thousandths as a signed word, so negative values are kept.
        if (auto v = integer(c_.lensLinearIris.value, 1000.0, Rounding::Nearest,
                             std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                             "lensLinearIris")) {
            h_.setS32(kLensIrisOffset, static_cast<int32_t>(*v));
        }
    }
    if (c_.focalLength.present) {
        u32FromValue(kLensFocalLengthOffset, c_.focalLength.value, 1000.0, Rounding::Nearest, "focalLength");
    }
    focus();
    lensName();
    lensSerialNumber();
    rows(HeaderFieldStep::Lens);
}

void HeaderWriter::credits() {
    copyText(c_.production, kClipProductionOffset, kTextWidth32);
    copyText(c_.company, kClipProductionCompanyOffset, kTextWidth32);
    copyText(c_.director, kClipDirectorOffset, kTextWidth32);
    copyText(c_.cinematographer, kClipCinematographerOffset, kTextWidth32);
}

void HeaderWriter::recorderAndMedia() {
    recorder();
    rows(HeaderFieldStep::Recorder);
    storageSerialNumber();
    // The frame counter first: a timecode record written after it holds its own count, and
    // the time base keeps the record's drop-frame bit.
    copyU32(c_.imageCounter, kMasterTimecodeFrameCount);
    timecode();
    if (c_.timeBase.present) {
        if (auto v = integer(c_.timeBase.value, 1000.0, Rounding::Nearest, 0, 0x7FFFFFFF, "timeBase")) {
            // Only the top bit of the stored time base survives, and the new value fills the lower
            // 31 bits. A base of 23.976 writes 23976 under the old drop-frame bit.
            const uint32_t dropFrame = h_.u32(kMasterTimecodeTimeBase) & 0x80000000u;
            h_.setU32(kMasterTimecodeTimeBase, dropFrame | static_cast<uint32_t>(*v));
        }
    }
    uuid();
}

void HeaderWriter::colorAndMatrix() {
    rows(HeaderFieldStep::Color);
    if (c_.wbTintCc.present) h_.setF32(kWhiteBalanceCcOffset, static_cast<float>(c_.wbTintCc.value));
    // Twelve floats, four bytes apart: for each output channel R, G and B, its factors from R, G
    // and B, then its offset.
    static constexpr std::pair<FloatField, std::size_t> kMatrix[] = {
        {&Container::matrixRFromR, kColorMatrixOffset},      {&Container::matrixRFromG, kColorMatrixOffset + 4},
        {&Container::matrixRFromB, kColorMatrixOffset + 8},  {&Container::matrixROffset, kColorMatrixOffset + 12},
        {&Container::matrixGFromR, kColorMatrixOffset + 16}, {&Container::matrixGFromG, kColorMatrixOffset + 20},
        {&Container::matrixGFromB, kColorMatrixOffset + 24}, {&Container::matrixGOffset, kColorMatrixOffset + 28},
        {&Container::matrixBFromR, kColorMatrixOffset + 32}, {&Container::matrixBFromG, kColorMatrixOffset + 36},
        {&Container::matrixBFromB, kColorMatrixOffset + 40}, {&Container::matrixBOffset, kColorMatrixOffset + 44},
    };
    for (const auto& [member, offset] : kMatrix) copyFloat(c_.*member, offset);
    lookUp<4>(c_.colorGamma, kTargetColorSpaceOffset, kTargetColorSpaceTable);
    // Sharpness is truncated, so 2.9 stores 2.
    if (c_.sharpness.present) u32FromValue(kSharpnessOffset, c_.sharpness.value, 1.0, Rounding::Truncate, "sharpness");
    lookUp<4>(c_.imageOrient, kImageOrientationOffset, kImageApplicationTable);
}

void HeaderWriter::look() {
    copyText(c_.lookFileName, kLookNameOffset, kLookNameLength);
    lookUp<4>(c_.lookLutMode, kLookLutModeOffset, kLookLutModeTable);
    copyFloat(c_.lookSaturation, kCdlSaturationOffset);
    copyVec3(c_.lookCdlSlope, kCdlSlopeOffset);
    copyVec3(c_.lookCdlOffset, kCdlOffsetOffset);
    copyVec3(c_.lookCdlPower, kCdlPowerOffset);
    copyVec3(c_.lookPrintLight, kPrinterLightsOffset);
    lookUp<4>(c_.lookCdlMode, kCdlModeOffset, kCdlModeTable);
    liveGrading();
}

void HeaderWriter::camera() {
    lookUp<4>(c_.bayerColorOrder, kColorOrderOffset, kColorOrderTable);
    rows(HeaderFieldStep::Camera);
    if (c_.shutterAngle.present) {
        u32FromValue(kShutterAngleOffset, c_.shutterAngle.value, 1000.0, Rounding::Nearest, "shutterAngle");
    }
    if (c_.isoSpeed.present)
        u32FromValue(kExposureIndexAsaOffset, c_.isoSpeed.value, 1.0, Rounding::Nearest, "isoSpeed");
    // Both bits share one word. When the first call meets an all-ones word it clears it, so the
    // second call sees the first call's bit.
    flagBit(c_.mirrorShutterOn, kDeviceFlagsOffset, 1u);
    flagBit(c_.variframe, kDeviceFlagsOffset, 2u);
    smpteUmid();
    flag(c_.diagUsrPxlMpAct, kUserPixelMasking);
}

void HeaderWriter::ndFilter() {
    if (c_.ndFilterDensity.present) {
        // Thousandths, kept to the field's 16 bits.
        constexpr int64_t kLimit = int64_t{1} << 53;
        // 0.6 stores 600. A negative density of -0.3 gives -300, stored as its low 16 bits 0xFED4.
        if (auto v = integer(c_.ndFilterDensity.value, 1000.0, Rounding::Nearest, -kLimit, kLimit, "ndFilterDensity")) {
            h_.setU16(kLensNdFilterDensityOffset, static_cast<uint16_t>(static_cast<uint64_t>(*v) & 0xFFFF));
        }
    }
    lookUp<2>(c_.ndFilterType, kLensNdFilterTypeOffset, kNdFilterTypeTable);
}

void HeaderWriter::encoders() {
    static constexpr std::pair<U16Field, std::size_t> kEncoders[] = {
        {&Container::wqnEncFocusRaw, kLensRawEncoderOffset},
        {&Container::zvmEncFocusRaw, kZvmFocusRaw},
        {&Container::wqnEncZoomRaw, kWqnZoomRaw},
        {&Container::zvmEncZoomRaw, kZvmZoomRaw},
        {&Container::wqnEncIrisRaw, kWqnIrisRaw},
        {&Container::zvmEncIrisRaw, kZvmIrisRaw},
        {&Container::wqnEncFocusMin, kLensEncoderLimitOffset},
        {&Container::wqnEncFocusMax, kWqnFocusMax},
        {&Container::wqnEncZoomMin, kWqnZoomMin},
        {&Container::wqnEncZoomMax, kWqnZoomMax},
        {&Container::wqnEncIrisMin, kWqnIrisMin},
        {&Container::wqnEncIrisMax, kWqnIrisMax},
        {&Container::zvmEncFocusMin, kZvmFocusMin},
        {&Container::zvmEncFocusMax, kZvmFocusMax},
        {&Container::zvmEncZoomMin, kZvmZoomMin},
        {&Container::zvmEncZoomMax, kZvmZoomMax},
        {&Container::zvmEncIrisMin, kZvmIrisMin},
        {&Container::zvmEncIrisMax, kZvmIrisMax},
    };
    // Eighteen u16 words are copied, the six raw positions and then the twelve limits, each only
    // when present.
    for (const auto& [member, offset] : kEncoders) copyU16(c_.*member, offset);
    lookUp<1>(c_.wqnLagType, kLensWqnLagTypeOffset, kWqnLagTypeTable);
    if (c_.wqnLagValue.present) h_.setU8(kLensWqnLagValueOffset, c_.wqnLagValue.value);
    lookUp<1>(c_.encLagTypeRaw, kLensRawEncoderLagTypeOffset, kRawLagTypeTable);
    if (c_.encLagValueRaw.present) h_.setU8(kLensRawEncoderLagValueOffset, c_.encLagValueRaw.value);
}

void HeaderWriter::vfx() {
    angle(c_.pan, kVfxCameraPanOffset, "pan");
    angle(c_.tilt, kVfxCameraTiltOffset, "tilt");
    angle(c_.roll, kVfxCameraRollOffset, "roll");
    lookUp<4>(c_.masterSlave, kVfxMasterSlaveOffset, kMultiCameraModeTable);
    lookUp<4>(c_.eyeIndex, kVfxEye3dOffset, kChannelInfoTable);
    multicamPartner();
    // The circle take is written through flag as a whole 0 or 1 word at the clip section's offset.
    flag(c_.circleTake, kClipCircleTakeOffset);
    gpsCoordinate(c_.latitude, kVfxGpsLatitudeNorthOffset, kVfxGpsLatitudeOffset, "latitude");
    gpsCoordinate(c_.longitude, kVfxGpsLongitudeEastOffset, kVfxGpsLongitudeOffset, "longitude");
}

void HeaderWriter::texts() {
    rows(HeaderFieldStep::Texts);
    // The width 24 equals kClipCameraClipNameWidth, so at most 23 characters are stored.
    copyText(c_.cameraClipName, kClipCameraClipNameOffset, 24);
}

void HeaderWriter::noiseReduction() {
    lookUp<4>(c_.noiseReductionMode, kNoiseReductionModeOffset, kNoiseReductionModeTable);
    rows(HeaderFieldStep::NoiseReduction);
    flag(c_.noiseReductionApplied, kNoiseReductionAppliedOffset);
}

// The steps of the reading side, in its order except for the ND filter, which comes after
// the encoders and the VFX values; messages come in this order too.
Kmc::ErrorValue HeaderWriter::run() {
    identity();
    timing();
    clipTags();
    imageRectangles();
    lens();
    credits();
    recorderAndMedia();
    colorAndMatrix();
    look();
    camera();
    encoders();
    vfx();
    ndFilter();
    texts();
    framelines();
    noiseReduction();

    // The header keeps every field that did encode, even when messages turn the result into an
    // error. The messages are joined by '\n' with no trailing newline.
    if (messages_.empty()) return Kmc::ErrorValue();
    std::string text;
    for (const std::string& message : messages_) {
        if (!text.empty()) text += '\n';
        text += message;
    }
    return Kmc::ErrorValue(std::move(text));
}

}  // namespace

Kmc::ErrorValue containerToKelmrawHeader(const Kmc::KelmMetadataContainer& container, KelmrawHeader& header) {
    try {
        // The header is not cleared first, so fields absent from the container keep their earlier
        // bytes. Fields written before an exception also stay written.
        return HeaderWriter(container, header).run();
    } catch (const std::exception& e) {
        // Only an allocation can fail here; the status value is this library's only way out.
        return Kmc::ErrorValue(e.what());
    }
}
