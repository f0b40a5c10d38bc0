/*
 * Converts a 4096-byte frame header into a KelmMetadataContainer. kelmrawHeaderToContainer creates
 * a HeaderReader over both and calls run, which works through the header in a fixed order of
 * steps; a field is usually left absent when the header holds its unset pattern (all ones, or NaN
 * for floats). Table-driven fields go through rows() and kHeaderFieldRows, while hand-written
 * steps derive the rest. An unknown colour space, target colour space, look LUT or CDL mode, Bayer
 * order or ND filter type ends the run with a coded error. Other unknown values are stored in
 * pending_ and returned once every step has run.
 */
#include "rawheader/header_to_container.h"

#include "colorscience/color_calc.h"
#include "rawheader/camera_device.h"
#include "rawheader/clip_section.h"
#include "rawheader/container_field_table.h"
#include "rawheader/container_header_fields.h"
#include "rawheader/frame_line.h"
#include "rawheader/header_text.h"
#include "rawheader/image_content.h"
#include "rawheader/image_data.h"
#include "rawheader/kelmraw_header.h"
#include "rawheader/lens_data.h"
#include "rawheader/sound.h"
#include "rawheader/vfx.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <limits>
#include <locale>
#include <type_traits>
#include <variant>

using namespace containerfields;

// ---------------------------------------------------------------------------------------
// Helpers

std::optional<std::string> readFixedText(std::span<const uint8_t> bytes) {
    // A field whose bytes are all 0xFF is unset and gives no value. Otherwise the text runs to the
    // first 0 byte or to the end of the field, so a field that starts with 0 gives an empty text.
    if (!bytes.empty() && isUnsetBytes(bytes)) return std::nullopt;
    auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return std::string(bytes.begin(), end);
}

// Two upper-case digits per byte, high nibble first: {0x0A, 0xFF} gives "0AFF".
std::string hexDigits(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

// Returns the non-empty runs between any of the delimiter characters. Leading, trailing or
// repeated delimiters produce no empty pieces, so "a;;b;" split at ";" gives "a" and "b".
std::vector<std::string> splitAtAny(std::string_view text, std::string_view delimiters) {
    std::vector<std::string> runs;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = text.find_first_not_of(delimiters, pos);
        if (start == std::string_view::npos) break;
        std::size_t end = text.find_first_of(delimiters, start);
        if (end == std::string_view::npos) end = text.size();
        runs.emplace_back(text.substr(start, end - start));
        pos = end;
    }
    return runs;
}

// Only the space character is replaced; tabs and other blanks are kept.
std::string underscoreBlanks(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), ' ', '_');
    return out;
}

// The high byte gives the hundreds: 0x1234 gives 12 * 100 + 34 = 1234.
int32_t bcd4ToInt(uint16_t bcd) { return bcd2ToInt(static_cast<uint8_t>(bcd >> 8)) * 100 + bcd2ToInt(bcd & 0xFF); }

int32_t bcd2ToInt(uint8_t bcd) { return (bcd >> 4) * 10 + (bcd & 0x0F); }

// Out-of-range values give all ones; 1234 gives 0x1234.
uint16_t intToBcd4(int32_t value) {
    if (value < 0 || value > 9999) return 0xFFFF;
    return static_cast<uint16_t>((intToBcd2(value / 100) << 8) | intToBcd2(value % 100));
}

// Out-of-range values give 0xFF; 47 gives 0x47.
uint8_t intToBcd2(int32_t value) {
    if (value < 0 || value > 99) return 0xFF;
    return static_cast<uint8_t>(((value / 10) << 4) | (value % 10));
}

// all_of is true for an empty span, which is why readFixedText checks for emptiness before calling
// this.
bool isUnsetBytes(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

// Byte layout: day, month, a little-endian BCD year in bytes 2 and 3, then frames, seconds,
// minutes and hours. No byte is range-checked.
BcdDateTime decodeBcdDateTime(std::span<const uint8_t, 8> b) {
    BcdDateTime r;
    r.day = bcd2ToInt(b[0]);
    r.month = bcd2ToInt(b[1]);
    r.year = bcd4ToInt(platform::loadLE16(&b[2]));
    r.frames = bcd2ToInt(b[4]);
    r.second = bcd2ToInt(b[5]);
    r.minute = bcd2ToInt(b[6]);
    r.hour = bcd2ToInt(b[7]);
    return r;
}

namespace {

// Formatted without a stream so that no locale groups the year's digits.
std::string dateTimeText(const BcdDateTime& r) {
    char text[96];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute,
                  r.second);
    return text;
}

}  // namespace

void writeDateTime(std::ostream& out, const BcdDateTime& r) { out << dateTimeText(r); }

// Parses texts that start with the recorder prefix as "<prefix><serial>;<firmware>"; any other
// text gives an empty result. After the prefix, "123;1.SIM2.0" gives serial "123", firmware
// "1.SIM2.0" and model "SIM2". A different text between the firmware's first two dots gives
// "Outboard".
RecorderType parseRecorderType(std::string_view text) {
    static constexpr std::string_view kCodexPrefix = "Codex Digital;";
    RecorderType result;
    if (text.substr(0, kCodexPrefix.size()) != kCodexPrefix) return result;
    result.make = "Codex Digital";
    std::size_t a = text.find(';');
    std::size_t b = text.find(';', a + 1);
    // Without a second ';', only the make is filled in.
    if (b == std::string_view::npos) return result;
    result.serialNumber = std::string(text.substr(a + 1, b - a - 1));
    result.firmwareVersion = std::string(text.substr(b + 1));
    std::size_t c = text.find('.', b);
    // If the firmware has fewer than two dots, the model stays empty.
    if (c == std::string_view::npos) return result;
    std::size_t d = text.find('.', c + 1);
    if (d == std::string_view::npos) return result;
    result.model = text.substr(c + 1, d - c - 1) == "SIM2" ? "SIM2" : "Outboard";
    return result;
}

namespace {

struct FractionalRate {
    uint32_t code;         // thousandths of a frame per second
    int32_t numerator;     // over 1001
};

// The 89.91 rate has been recorded as 88910 and as 89910; both read as 90000/1001, and
// 89910 is written.
constexpr FractionalRate kFractionalRates[] = {
    {23976, 24000}, {29970, 30000}, {47952, 48000}, {59940, 60000},
    {88910, 90000}, {89910, 90000}, {119880, 120000},
};

}  // namespace

// A code within 2 of a listed code reads as that rate over 1001, so 23974 to 23978 all give
// 24000/1001. The first row in reach wins. Any other code is taken exactly as code/1000, so 25000
// gives 25000/1000.
Kmc::Rational frameRateCodeToRational(uint32_t code) {
    for (const FractionalRate& rate : kFractionalRates) {
        uint32_t distance = code > rate.code ? code - rate.code : rate.code - code;
        if (distance <= 2) return {rate.numerator, 1001};
    }
    return {static_cast<int32_t>(code), 1000};
}

uint32_t rationalToFrameRateCode(const Kmc::Rational& rate) {
    constexpr uint32_t kUnrecognised = 0xFFFFFFFFu;
    if (rate.denominator == 1001) {
        // Searched from the end so that 90000/1001 gives the 89910 code.
        for (auto it = std::rbegin(kFractionalRates); it != std::rend(kFractionalRates); ++it) {
            // Only whole thousands of the numerator are matched, so 24500/1001 gives the code
            // 23976 as well.
            if (rate.numerator / 1000 == it->numerator / 1000) return it->code;
        }
        return kUnrecognised;
    }
    // A negative rate has no code; it would alias a large one.
    if (rate.denominator == 1000 && rate.numerator >= 0) return static_cast<uint32_t>(rate.numerator);
    return kUnrecognised;
}

// ---------------------------------------------------------------------------------------
// The conversion

namespace {

using Container = Kmc::KelmMetadataContainer;

Kmc::ErrorValue problem(int32_t code, std::string text) {
    Kmc::ErrorValue e(std::move(text));
    e.code = code;
    return e;
}

// "<opening>`<value>'"
Kmc::ErrorValue unrecognised(int32_t code, const char* opening, uint32_t value) {
    return problem(code, std::string(opening) + "`" + std::to_string(value) + "'");
}

using headertext::CodeText;
using headertext::lookUpText;

// Code-to-text tables read with lookUpText. The step that uses a table decides whether a missing
// code is fatal or only pending.
constexpr CodeText kTargetColorSpaceTexts[] = {
    {0, "REC-709"},     {1, "P3-DCI"},      {2, "LogQWGam"},    {3, "LinNative"},    {4, "LogQFilm"},
    {5, "LogQNative"},  {6, "REC-2100-PQ"}, {7, "REC-2100-HLG"}, {0x30323032, "REC-2020"},
};

constexpr CodeText kImageOrientations[] = {
    {0, "No flip"},
    {1, "H flip in camera"},
    {3, "H+V flip for generated ProRes files"},
    {8, "V flip by reader"},
    {9, "H flip in camera and V flip by reader"},
    {12, "H+V flip by reader"},
};

constexpr CodeText kLookLutModeTexts[] = {{0, "No Look LUT"}, {1, "Monochromatic Look LUT"}, {2, "3D Look LUT"}};

// Three codes share the video look text, so an all-ones CDL mode has a name instead of being
// unknown.
constexpr CodeText kCdlModeTexts[] = {
    {0, "No Look"}, {1, "Tarvo Look Video"}, {0x01000000, "Tarvo Look Video"}, {0xFFFFFFFF, "Tarvo Look Video"},
    {2, "CDL Video"}, {3, "CDL LogQ"},
};

// Several codes map to the same order, and 0 reads as GRBG.
constexpr CodeText kColorOrderTexts[] = {
    {0, "GRBG"}, {0x47524247, "GRBG"}, {0x7C303136, "GRBG"},
    {0x42474752, "BGGR"}, {0x47425247, "GBRG"}, {0x52474742, "RGGB"},
};

constexpr CodeText kMasterSlaveSetups[] = {{0, "OFF"}, {1, "MASTER"}, {2, "SLAVE"}};

constexpr CodeText kChannelSetups[] = {{0, "SINGLE"}, {1, "LEFT"}, {2, "RIGHT"}, {3, "MULTI"}};

struct SerialModel {
    uint32_t first, last;
    const char* model;
};

// Serial-number ranges, both ends included. identity() consults them only for camera type 2 when
// the header carries no model text.
constexpr SerialModel kSerialModels[] = {
    {1001, 1999, "Tarvo Kest Orn"}, {2001, 3999, "Tarvo OQ"},        {7001, 7999, "Tarvo OQ"},
    {4001, 5999, "Tarvo Kest"},     {6001, 6499, "Tarvo Ostrel"},    {6501, 6899, "Tarvo JV"},
    {6901, 6999, "Tarvo JV R"},     {8001, 8499, "Tarvo R"},         {8501, 8899, "Tarvo JV Kest"},
    {8901, 8999, "Tarvo JV Ostrel"}, {9001, 9499, "Tarvo YB"},       {9501, 9999, "Tarvo YB Kest"},
};

// A camera counts as mirror-shutter when its model is exactly one of these names, or when its
// product is 4 and its sub-product is in kMirrorShutterSubProducts.
constexpr const char* kMirrorShutterModels[] = {
    "TARVO Ostrel", "TARVO Ostrel JV", "TARVO Ostrel JU", "TARVO Ostrel PJV", "TARVO Ostrel PJU",
};

constexpr uint16_t kMirrorShutterSubProducts[] = {0, 4, 8, 32, 64};

// The white-balance table by camera type and ND filter; null where none fits.
const ColorCalcDataSet* whiteBalanceTable(uint32_t cameraType, uint16_t ndFilter) {
    // Camera type 2 chooses by whether the ND filter is 1, and type 3 always uses the type 4
    // table. Types 4/5 and 8/9 give null for an ND filter missing from their lists, and any other
    // camera type falls back to the type 2 table.
    switch (cameraType) {
    case 2:
        return ndFilter == 1 ? &cctDataType2Nd1 : &cctDataType2;
    case 3:
        return &cctDataType4;
    case 4:
    case 5:
        switch (ndFilter) {
        case 0: return &cctDataType4;
        case 2: return &cctDataType4Nd2;
        case 3: return &cctDataType4Nd3;
        case 4: return &cctDataType4Nd4;
        default: return nullptr;
        }
    case 8:
    case 9:
        switch (ndFilter) {
        case 0: return &cctDataType8;
        case 2: return &cctDataType8Nd2;
        case 3: return &cctDataType8Nd3;
        case 5: return &cctDataType8Nd5;
        default: return nullptr;
        }
    default:
        return &cctDataType2;
    }
}

// Performs one conversion. It holds the container and header by reference, so it must not outlive
// either; it writes fields in run's order and keeps the latest non-fatal problem in pending_.
class HeaderReader {
public:
    HeaderReader(Container& container, const KelmrawHeader& header) : c_(container), h_(header) {}

    Kmc::ErrorValue run(unsigned colorSpace);

private:
    // Stores the header text at offset in `field` when it is set and not empty.
    void text(Kmc::Text& field, std::size_t offset, std::size_t width) {
        std::optional<std::string> value = readFixedText(h_.raw(offset, width));
        if (value && !value->empty()) field.set(std::move(*value));
    }
    // Unlike text(), returns an empty text as a value, so callers can tell an empty field from an
    // unset one.
    std::optional<std::string> fixedText(std::size_t offset, std::size_t width) const {
        return readFixedText(h_.raw(offset, width));
    }
    // The four bytes of a u32, most significant first, up to the first NUL.
    std::string wordCharacters(std::size_t offset) const {
        // For example, 0x41420000 gives "AB", and a 0 in the top byte gives an empty text.
        uint32_t word = h_.u32(offset);
        std::string out;
        for (int shift = 24; shift >= 0; shift -= 8) {
            char ch = static_cast<char>((word >> shift) & 0xFF);
            if (ch == '\0') break;
            out.push_back(ch);
        }
        return out;
    }
    // Three float32 values at offset, offset + 4 and offset + 8.
    Kmc::Vec3 vec3(std::size_t offset) const { return {h_.f32(offset), h_.f32(offset + 4), h_.f32(offset + 8)}; }
    bool isMirrorShutterModel() const;
    // Only the low 16 bits count, read as signed tenths of a degree: 0x0000FFF6 gives -10 / 10 =
    // -1.0.
    float degreesFromTenths(std::size_t offset) const {
        return static_cast<float>(static_cast<int16_t>(h_.u32(offset) & 0xFFFF)) / 10.0f;
    }
    void gpsCoordinate(Kmc::Field<float>& field, std::size_t referenceOffset, std::size_t valueOffset) {
        uint32_t reference = h_.u32(referenceOffset);
        uint32_t value = h_.u32(valueOffset);
        if (isUnsetU32Pair(reference, value)) return;
        // The value is in ten-millionths of a degree. 515000000 gives 51.5, kept positive for
        // reference 1 and negated for any other reference.
        double degrees = value / 10000000.0;
        field.set(static_cast<float>(reference == 1 ? degrees : -degrees));
    }
    // Overwrites any earlier problem, so run returns only the last non-fatal one.
    void nonFatal(Kmc::ErrorValue e) { pending_ = std::move(e); }
    // The rows of kHeaderFieldRows that `step` handles.
    void rows(HeaderFieldStep step);

    bool colorSpace(unsigned code, Kmc::ErrorValue& fatal);
    void iris();
    void identity();
    void clipTags();
    void timing();
    void lens();
    void credits();
    void recorderAndMedia();
    void whiteBalanceAndMatrix();
    bool look(Kmc::ErrorValue& fatal);
    void camera();
    bool ndFilter(Kmc::ErrorValue& fatal);
    void encoders();
    void vfx();
    void texts();
    void framelines();
    void noiseReduction();

    Container& c_;
    const KelmrawHeader& h_;
    Kmc::ErrorValue pending_;
};

// Sets the container member named by each row of the given step, reading the header by the row's
// codec and skipping unset values. Text rows go through text(), so empty texts are skipped too.
// U32 values are stored as int32, so values of 2^31 and above turn negative.
void HeaderReader::rows(HeaderFieldStep step) {
    for (const HeaderFieldRow& row : kHeaderFieldRows) {
        if (row.step != step) continue;
        std::visit(
            [&]<class Codec>(HeaderColumn<Codec> column) {
                auto& field = c_.*column.member;
                if constexpr (std::is_same_v<Codec, headercodec::U16>) {
                    if (const uint16_t v = h_.u16(row.offset); !isUnsetU16(v)) field.set(v);
                } else if constexpr (std::is_same_v<Codec, headercodec::U32>) {
                    if (const uint32_t v = h_.u32(row.offset); !isUnsetU32(v)) field.set(static_cast<int32_t>(v));
                } else if constexpr (std::is_same_v<Codec, headercodec::F32>) {
                    if (const float v = h_.f32(row.offset); !isUnsetFloat(v)) field.set(v);
                } else if constexpr (std::is_same_v<Codec, headercodec::Vec3>) {
                    const Kmc::Vec3 v = vec3(row.offset);
                    if (!isUnsetVec3(v.x, v.y, v.z)) field.set(v);
                } else {
                    text(field, row.offset, row.width);
                }
            },
            row.member);
    }
}

// Sets the chromaticities for the caller's code and, for every accepted code, the adopted neutral
// from their white point. An unknown code returns false with fatal set. A failed camera-native
// calculation only becomes the pending problem and leaves the chromaticities and neutral unset.
bool HeaderReader::colorSpace(unsigned code, Kmc::ErrorValue& fatal) {
    switch (code) {
    case kContainerColorSpaceRec709:
        c_.chromaticities.set(Kmc::Chromaticities::rec709Preset());
        break;
    case kContainerColorSpaceAces:
        c_.chromaticities.set(Kmc::Chromaticities::aces());
        c_.acesImageContainerFlag.set(1);
        break;
    case kContainerColorSpaceWideGamut:
    case kContainerColorSpaceWideGamutAlt:
        c_.chromaticities.set(Kmc::Chromaticities::kwg());
        break;
    case kContainerColorSpaceCameraNative: {
        // The calibration table is chosen from the camera type and the ND filter type. The white
        // balance in kelvin then yields four xy pairs in xy[0..7], which are passed in order to
        // the Chromaticities constructor.
        ColorCalc calc;
        calc.setDataSet(whiteBalanceTable(h_.u32(kCameraTypeIdOffset), h_.u16(kLensNdFilterTypeOffset)));
        double xy[8] = {};
        ErrorValue result = calc.calcChromaticities(static_cast<double>(h_.u32(kWhiteBalanceOffset)), xy);
        if (result.isError) {
            // Without a calibration table there are no primaries to report.
            nonFatal(problem(result.code, result.message));
            return true;
        }
        auto pair = [&](int i) { return Kmc::Vec2(static_cast<float>(xy[2 * i]), static_cast<float>(xy[2 * i + 1])); };
        c_.chromaticities.set(Kmc::Chromaticities(pair(0), pair(1), pair(2), pair(3)));
        break;
    }
    default:
        fatal = unrecognised(100, "Unknown colorspace value in KELMRAW header; enumeration value is ", code);
        return false;
    }
    // Reads the chromaticities that the switch has just set, so it must stay after the switch.
    c_.adoptedNeutral.set(c_.chromaticities.value.white());
    return true;
}

void HeaderReader::iris() {
    // Signed: -1 is unset, -2 and -3 mean a closed or nearly closed iris, which has no
    // linear value or aperture.
    int32_t value = h_.s32(kLensIrisOffset);
    if (value == 0 || value == -1 || value == -2 || value == -3) return;
    // The iris is in thousandths: 4000 gives a linear iris of 4.0 and an aperture of 2^((4 - 1) /
    // 2) = 2^1.5, about 2.83.
    float linear = static_cast<float>(value) / 1000.0f;
    c_.lensLinearIris.set(linear);
    c_.aperture.set(std::pow(2.0f, (linear - 1.0f) * 0.5f));
}

void HeaderReader::identity() {
    // Headers assembled from QuickTime and MXF clips leave these words all ones.
    uint32_t softwareVersion = h_.u32(kSupVersionOffset);
    if (!isUnsetU32(softwareVersion)) c_.creatorTool.set(std::to_string(softwareVersion));

    // A single label byte becomes a one-character text, and 0 becomes an empty label.
    uint8_t label = h_.u8(kCameraIndexOffset);
    if (!isUnsetU8(label)) c_.setCameraLabel(label == 0 ? std::string() : std::string(1, static_cast<char>(label)));

    c_.setMake("KELM");

    std::optional<std::string> model;
    // A model text in the header takes precedence. Only when the whole field is unset is the model
    // derived from the camera type: types 0 and 1 give one fixed name, and type 2 gives a name
    // found by serial range.
    if (!isUnsetBytes(h_.raw(kCameraModelOffset, kCameraModelLength))) {
        model = fixedText(kCameraModelOffset, kCameraModelLength);
    } else {
        uint32_t type = h_.u32(kCameraTypeIdOffset);
        if (type == 0 || type == 1) {
            model = "Q-47";
        } else if (type == 2) {
            uint32_t serial = h_.u32(kCameraSerialNumberOffset);
            for (const SerialModel& row : kSerialModels) {
                // No break, so the last matching range wins; a serial outside every range leaves
                // the model unset.
                if (serial >= row.first && serial <= row.last) model = row.model;
            }
        }
    }
    if (model && !model->empty()) c_.setModel(*model);

    uint32_t x = h_.u32(kVfxCameraXOffset), y = h_.u32(kVfxCameraYOffset), z = h_.u32(kVfxCameraZOffset);
    // A position needs all three words set. Each unsigned word is converted to float, and the
    // fourth component is 0.
    if (!isUnsetU32(x) && !isUnsetU32(y) && !isUnsetU32(z)) {
        c_.cameraPosition.set(Kmc::Location(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 0));
    }

    uint32_t serialNumber = h_.u32(kCameraSerialNumberOffset);
    if (!isUnsetU32(serialNumber)) c_.setBodySerialNumber(std::to_string(serialNumber));

    if (c_.make.present && c_.model.present) {
        // A model "A B" with id word characters "X1" gives make + "-A_B-SN_X1". The id is taken
        // from the camera id word's four bytes up to the first NUL.
        c_.setCameraIdentifier(c_.make.value + "-" + underscoreBlanks(c_.model.value) + "-SN_" +
                               wordCharacters(kCameraIdOffset));
    }
}

void HeaderReader::clipTags() {
    std::optional<std::string> tags = fixedText(kClipTagListOffset, kClipTagsWidth);
    // An unset tag list sets nothing. A set list becomes the whole comment and is then split into
    // ';'-separated pieces.
    if (!tags) return;
    if (!tags->empty()) c_.setComment(*tags);

    struct Tag {
        std::string_view label;
        Kmc::Text Container::*field;
    };
    static constexpr Tag kTags[] = {
        {"Operator:", &Container::cameraOperator},
        {"Location:", &Container::location},
        {"UserInfo1:", &Container::userInfo1},
        {"UserInfo2:", &Container::userInfo2},
    };
    // Blanks are judged by a copy of the global locale.
    const std::locale locale;
    auto isBlank = [&](char ch) { return std::isspace(ch, locale); };
    for (std::string& piece : splitAtAny(*tags, ";")) {
        for (const Tag& tag : kTags) {
            // Only the first of the four labels found in a piece counts, and a later piece with
            // the same label overwrites the earlier one: "Operator: A B ;Location:X" sets operator
            // "A B" and location "X".
            std::size_t at = piece.find(tag.label);
            if (at == std::string::npos) continue;
            // The label is removed wherever it sits, so text before it stays in the value: "x
            // Operator: y" gives "x  y".
            piece.erase(at, tag.label.size());
            auto first = std::find_if_not(piece.begin(), piece.end(), isBlank);
            auto last = std::find_if_not(piece.rbegin(), piece.rend(), isBlank).base();
            // A piece that is all blanks after the label gives an empty value, which is still set.
            std::string value = first < last ? std::string(first, last) : std::string();
            Kmc::Text& field = c_.*tag.field;
            field.set(std::move(value));
            break;
        }
    }
}

void HeaderReader::timing() {
    uint32_t date = h_.u32(kSystemImageCreationDateOffset), time = h_.u32(kSystemImageCreationTimeOffset);
    if (!isUnsetU32Pair(date, time)) {
        // The eight bytes from the date offset are decoded together as one BCD date-time and
        // written as "year-month-day hour:minute:second".
        c_.setCaptureDate(dateTimeText(decodeBcdDateTime(h_.raw(kSystemImageCreationDateOffset, 8).first<8>())));
    }

    if (!isUnsetU32Pair(h_.u32(kSystemImageTimezoneOffsetOffset), h_.u32(kSystemImageTimezoneDstOffset))) {
        // The zone word holds BCD minutes in byte 0, BCD hours in byte 1 and the sign in byte 3.
        // Hours 0x05, minutes 0x30, sign 0x80 and a DST of 0x0100 give a zone of -330 and a DST of
        // 60, so utcOffset is (-330 + 60) * 60 = -16200 seconds and dst is 3600.
        int hours = bcd2ToInt(h_.u8(kSystemImageTimezoneOffsetOffset + 1));
        int minutes = bcd2ToInt(h_.u8(kSystemImageTimezoneOffsetOffset));
        uint8_t sign = h_.u8(kSystemImageTimezoneOffsetOffset + 3);
        // 0x80 marks a zone west of UTC; 8 has been written for it as well. The sign
        // covers the zone's hours and minutes; daylight saving always adds.
        int zone = hours * 60 + minutes;
        if (sign == 0x80 || sign == 8) zone = -zone;
        int dst =
            bcd2ToInt(h_.u8(kSystemImageTimezoneDstOffset + 1)) * 60 + bcd2ToInt(h_.u8(kSystemImageTimezoneDstOffset));
        c_.utcOffset.set(static_cast<float>((zone + dst) * 60));
        c_.dst.set(static_cast<float>(dst * 60));
    }

    // All-ones words are unset fields (headers assembled from clips start that way).
    const uint32_t sensorRate = h_.u32(kSensorFpsOffset), exposure = h_.u32(kExposureTimeOffset),
                   projectRate = h_.u32(kProjectFpsOffset);
    // Rate codes go through frameRateCodeToRational. The exposure is in microseconds, so 20000
    // gives 0.02.
    if (!isUnsetU32(sensorRate)) c_.videoCaptureRate.set(frameRateCodeToRational(sensorRate));
    if (!isUnsetU32(exposure)) c_.exposureTime.set(static_cast<float>(exposure) / 1000000.0f);
    if (!isUnsetU32(projectRate)) c_.videoFrameRate.set(frameRateCodeToRational(projectRate));
}

void HeaderReader::lens() {
    uint32_t focal = h_.u32(kLensFocalLengthOffset);
    // Zero and all ones both leave the focal length unset; 50000 gives 50.
    if (focal != 0 && !isUnsetU32(focal)) c_.focalLength.set(static_cast<float>(focal) / 1000.0f);

    uint32_t unit = h_.u32(kLensDistanceUnitOffset);
    uint32_t distance = h_.u32(kLensFocusDistanceOffset);
    // An unset unit or a zero distance sets nothing. With a set unit, an all-ones distance is
    // infinity. Unit 0 scales by 0.0000254 (a ten-thousandth of an inch in metres) and any other
    // unit by 0.001.
    if (!isUnsetU32(unit) && distance != 0) {
        c_.setUnitPref(unit == 0 ? "Imperial" : "Metric");
        if (isUnsetU32(distance)) {
            c_.subjectDistance.set(std::numeric_limits<float>::infinity());
        } else {
            c_.subjectDistance.set(static_cast<float>(distance) * (unit == 0 ? 0.0000254f : 0.001f));
        }
    }

    // Only the first byte decides whether the lens model is unset here.
    if (!isUnsetU8(h_.u8(kLensModelOffset))) {
        if (std::optional<std::string> type = fixedText(kLensModelOffset, kTextWidth32)) {
            c_.setLensType(*type);
            std::vector<std::string> words = splitAtAny(*type, " \t");
            auto join = [&](std::size_t from) {
                std::string out;
                for (std::size_t i = from; i < words.size(); ++i) {
                    if (i > from) out += ' ';
                    out += words[i];
                }
                return out;
            };
            // A one-word name is the model. With several words, a first word that is one of the
            // four recognised makes (in any case) becomes the lens make and the rest the model;
            // otherwise all the words joined by single spaces are the model, so "X  50mm" gives "X
            // 50mm".
            if (words.size() == 1) {
                c_.setLensModel(words[0]);
            } else if (words.size() > 1) {
                std::string first = words[0];
                std::transform(first.begin(), first.end(), first.begin(),
                               [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
                if (first == "zeiss" || first == "fuji" || first == "fujinon" || first == "cooke") {
                    c_.setLensMake(words[0]);
                    c_.setLensModel(join(1));
                } else {
                    c_.setLensModel(join(0));
                }
            }
        }
    }

    uint32_t serial = h_.u32(kLensSerialNumberOffset);
    if (serial != 0 && !isUnsetU32(serial)) c_.setLensSerialNumber(std::to_string(serial));
    rows(HeaderFieldStep::Lens);
}

// The four credit texts are empty when unset. The owner is the first non-empty of production,
// company and cinematographer, and the creator the first of cinematographer, director and company,
// so a header with only a director gives no owner and the director as creator.
void HeaderReader::credits() {
    auto nonEmpty = [&](std::size_t offset) {
        std::optional<std::string> t = fixedText(offset, kTextWidth32);
        return t && !t->empty() ? *t : std::string();
    };
    const std::string production = nonEmpty(kClipProductionOffset);
    const std::string company = nonEmpty(kClipProductionCompanyOffset);
    const std::string director = nonEmpty(kClipDirectorOffset);
    const std::string cinematographer = nonEmpty(kClipCinematographerOffset);
    auto firstOf = [](std::initializer_list<const std::string*> texts) {
        for (const std::string* t : texts) {
            if (!t->empty()) return *t;
        }
        return std::string();
    };
    if (std::string owner = firstOf({&production, &company, &cinematographer}); !owner.empty()) c_.setOwner(owner);
    if (!cinematographer.empty()) c_.setCinematographer(cinematographer);
    if (!director.empty()) c_.setDirector(director);
    if (!company.empty()) c_.setCompany(company);
    if (!production.empty()) c_.setProduction(production);
    if (std::string creator = firstOf({&cinematographer, &director, &company}); !creator.empty()) {
        c_.setCreator(creator);
    }
}

void HeaderReader::recorderAndMedia() {
    std::optional<std::string> recorder = fixedText(kRecorderTypeOffset, kTextWidth32);
    if (recorder && !recorder->empty()) {
        RecorderType parsed = parseRecorderType(*recorder);
        if (!parsed.make.empty()) c_.setRecorderMake(parsed.make);
        if (!parsed.model.empty()) c_.setRecorderModel(parsed.model);
        if (!parsed.serialNumber.empty()) c_.setRecorderSerialNumber(parsed.serialNumber);
        if (!parsed.firmwareVersion.empty()) c_.setRecorderFirmwareVersion(parsed.firmwareVersion);
    }

    rows(HeaderFieldStep::Recorder);

    uint32_t low = h_.u32(kStorageMediaSerialNumberOffset), high = h_.u32(kStorageSerialHigh);
    if (!isUnsetU32Pair(low, high)) {
        // High word first as 16 upper-case hex digits: high 0x1 and low 0x2 give
        // "0000000100000002".
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llX",
                      static_cast<unsigned long long>((uint64_t{high} << 32) | low));
        c_.setStorageSerialNumber(digits);
    }

    if (!isUnsetU32(h_.u32(kMasterTcOffset))) {
        // Four consecutive u32 words from the master timecode offset: BCD time, frame count, time
        // base and user bits. The time base loses its top bit before dividing by 1000, so
        // 0x80006590 gives 26.0.
        Kmc::TimecodeRecord record;
        record.bcdTime = h_.u32(kMasterTcOffset);
        record.frameCount = h_.u32(kMasterTcOffset + 4);
        record.timeBase = h_.u32(kMasterTcOffset + 8);
        record.userBits = h_.u32(kMasterTcOffset + 12);
        c_.timecode.set(record);
        c_.imageCounter.set(static_cast<int32_t>(record.frameCount));
        c_.timeBase.set(static_cast<float>(record.timeBase & 0x7FFFFFFFu) / 1000.0f);
    }
    // The project rate code is rounded to whole frames: 23976 gives 24.
    if (!isUnsetU32(h_.u32(kProjectFpsOffset)))
        c_.timecodeRate.set(static_cast<int32_t>(std::lround(static_cast<float>(h_.u32(kProjectFpsOffset)) / 1000.0f)));

    // A UUID is absent only when unset: a genuine one may begin with a 0 byte.
    std::span<const uint8_t> uuid = h_.raw(kUuidOffset, kUuidLength);
    if (!isUnsetBytes(uuid)) {
        // Hex digits grouped 8-4-4-4-12 in the usual UUID form.
        std::string hex = hexDigits(uuid);
        c_.setKelmUuid(hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
                       hex.substr(16, 4) + "-" + hex.substr(20, 12));
    }
}

void HeaderReader::whiteBalanceAndMatrix() {
    rows(HeaderFieldStep::Color);
    // A tint that is unset (NaN) or beyond 32 bits has no integer value.
    float tint = h_.f32(kWhiteBalanceCcOffset);
    // The conversion truncates toward zero: 3.7 gives 3 and -3.7 gives -3.
    if (std::isfinite(tint) && std::fabs(tint) < 2147483648.0f) c_.wbTintCc.set(static_cast<int32_t>(tint));

    // Rows of four: three coefficients and an offset.
    float m[12];
    bool coefficientsSet = true;
    // All nine coefficients must be set before any is stored; the offset in every fourth slot is
    // judged separately below.
    for (int i = 0; i < 12; ++i) {
        m[i] = h_.f32(kColorMatrixOffset + 4 * static_cast<std::size_t>(i));
        if (i % 4 != 3 && isUnsetFloat(m[i])) coefficientsSet = false;
    }
    if (coefficientsSet) {
        Kmc::Field<float> Container::*const fields[9] = {
            &Container::matrixRFromR, &Container::matrixRFromG, &Container::matrixRFromB,
            &Container::matrixGFromR, &Container::matrixGFromG, &Container::matrixGFromB,
            &Container::matrixBFromR, &Container::matrixBFromG, &Container::matrixBFromB,
        };
        for (int row = 0; row < 3; ++row) {
            // Row r, column c reads m[r * 4 + c], skipping the offset column; matrixGFromB, for
            // example, comes from m[6].
            for (int col = 0; col < 3; ++col) (c_.*fields[row * 3 + col]).set(m[row * 4 + col]);
        }
    }
    if (!isUnsetVec3(m[3], m[7], m[11])) {
        c_.matrixROffset.set(m[3]);
        c_.matrixGOffset.set(m[7]);
        c_.matrixBOffset.set(m[11]);
    }
}

// Returns false only for an unknown LUT or CDL mode. An unset or empty name sets nothing. The name
// "None" sets the three no-look texts and stops without reading any mode. Any other name becomes
// the look file name, and both modes must then be known.
bool HeaderReader::look(Kmc::ErrorValue& fatal) {
    if (isUnsetU8(h_.u8(kLookNameOffset))) return true;
    std::optional<std::string> name = fixedText(kLookNameOffset, kLookNameLength);
    if (!name || name->empty()) return true;
    if (*name == "None") {
        c_.setLookLutMode("No Look LUT");
        c_.setLookCdlMode("No Look");
        c_.setLookLiveGrading("Unchanged");
        return true;
    }
    c_.setLookFileName(*name);

    uint32_t lutMode = h_.u32(kLookLutModeOffset);
    const char* lutText = lookUpText(kLookLutModeTexts, lutMode);
    if (lutText == nullptr) {
        fatal = unrecognised(700, "Unknown Look LUT type in KELMRAW header; enumeration value is ", lutMode);
        return false;
    }
    c_.setLookLutMode(lutText);

    float saturation = h_.f32(kCdlSaturationOffset);
    if (!isUnsetFloat(saturation)) c_.lookSaturation.set(saturation);
    // Slope, offset and power are stored together when the slope's first float is set; offset and
    // power are not checked.
    if (!isUnsetFloat(h_.f32(kCdlSlopeOffset))) {
        c_.lookCdlSlope.set(vec3(kCdlSlopeOffset));
        c_.lookCdlOffset.set(vec3(kCdlOffsetOffset));
        c_.lookCdlPower.set(vec3(kCdlPowerOffset));
    }
    if (!isUnsetFloat(h_.f32(kPrinterLightsOffset))) c_.lookPrintLight.set(vec3(kPrinterLightsOffset));

    uint32_t cdlMode = h_.u32(kCdlModeOffset);
    const char* cdlText = lookUpText(kCdlModeTexts, cdlMode);
    if (cdlText == nullptr) {
        fatal = unrecognised(800, "Unknown CDL application mode in KELMRAW header; enumeration value is ", cdlMode);
        return false;
    }
    c_.setLookCdlMode(cdlText);

    uint32_t flags = h_.u32(kLookLutCrcOrFlagsOffset);
    // Bits 24, 25 and 26 each add a part, and substr(1) drops the leading '+': bits 24 and 26 give
    // "CDL+AUX Changed". A non-zero word without those bits gives "Changed".
    if (flags == 0 || isUnsetU32(flags)) {
        c_.setLookLiveGrading("Unchanged");
    } else {
        std::string grading;
        if (flags & (1u << 24)) grading += "+CDL";
        if (flags & (1u << 25)) grading += "+3DLUT";
        if (flags & (1u << 26)) grading += "+AUX";
        grading += " Changed";
        c_.setLookLiveGrading(grading.substr(1));
    }
    return true;
}

void HeaderReader::camera() {
    rows(HeaderFieldStep::Camera);
    const uint32_t shutterAngle = h_.u32(kShutterAngleOffset);
    // The angle is in thousandths: 180000 gives 180. Bit 1 of the flags is the variframe and bit 0
    // the mirror shutter.
    if (!isUnsetU32(shutterAngle)) c_.shutterAngle.set(static_cast<float>(shutterAngle / 1000.0));
    const uint32_t flags = h_.u32(kDeviceFlagsOffset);
    if (!isUnsetU32(flags)) c_.variframe.set(static_cast<uint8_t>((flags >> 1) & 1));
    std::span<const uint8_t> umid = h_.raw(kSmpteUmidOffset, kSmpteUmidLength);
    if (!isUnsetBytes(umid)) c_.setSmpteUuid(hexDigits(umid));
    // After the rows: the model test reads the product words.
    if (isMirrorShutterModel()) c_.mirrorShutterOn.set(static_cast<uint8_t>(flags & 1));
}

// An exact, case-sensitive match on the model name comes first, then product 4 with a listed
// sub-product. Both tests read container fields, so identity() and the camera rows must have run
// before this.
bool HeaderReader::isMirrorShutterModel() const {
    if (c_.model.present) {
        for (const char* name : kMirrorShutterModels) {
            if (c_.model.value == name) return true;
        }
    }
    if (c_.product.present && c_.subProduct.present && c_.product.value == 4) {
        return std::find(std::begin(kMirrorShutterSubProducts), std::end(kMirrorShutterSubProducts),
                         c_.subProduct.value) != std::end(kMirrorShutterSubProducts);
    }
    return false;
}

bool HeaderReader::ndFilter(Kmc::ErrorValue& fatal) {
    uint16_t type = h_.u16(kLensNdFilterTypeOffset);
    uint16_t density = h_.u16(kLensNdFilterDensityOffset);
    // Nothing is set when the lens data word is 24 or less, the type/density pair is unset or the
    // type is 0.
    if (h_.u32(kLensDataOffset) <= 24 || isUnsetU16Pair(type, density) || type == 0) return true;
    // Mirror-shutter models accept only type 1, and the two named models look the type up in their
    // own tables. Any other model gets no type text but still gets the density, which is in
    // thousandths: 1200 gives 1.2.
    if (isMirrorShutterModel()) {
        if (type != 1) {
            fatal = unrecognised(900, "Unknown TARVO Ostrel ND filter type in KELMRAW header; enumeration value is ", type);
            return false;
        }
        c_.setNdFilterType("ND 1.4 Rev A");
    } else if (c_.model.present && (c_.model.value == "TARVO Duvo" || c_.model.value == "TARVO Duvo QZ")) {
        const bool qz = c_.model.value == "TARVO Duvo QZ";
        static constexpr CodeText kDuvo[] = {{2, "ND 0.6 Rev A"}, {3, "ND 1.2 Rev A"}, {4, "ND 2.1 Rev A"}};
        static constexpr CodeText kDuvoQz[] = {{2, "ND 0.6 Rev A"}, {3, "ND 1.2 Rev A"}, {5, "ND 1.8 Rev A"}};
        const char* name = qz ? lookUpText(kDuvoQz, type) : lookUpText(kDuvo, type);
        if (name == nullptr) {
            fatal = unrecognised(1000,
                                 qz ? "Unknown TARVO Duvo QZ filter type in KELMRAW header; enumeration value is "
                                    : "Unknown TARVO Duvo filter type in KELMRAW header; enumeration value is ",
                                 type);
            return false;
        }
        c_.setNdFilterType(name);
    }
    c_.ndFilterDensity.set(static_cast<float>(density) / 1000.0f);
    return true;
}

// Each axis (focus, zoom, iris) has one wqn triple and one zvm triple. The wqn group needs its lag
// type set; the zvm group needs its lag type and at least one zvm limit word set. In both groups
// an axis is skipped when its wqn raw word is unset.
void HeaderReader::encoders() {
    // 0 gives NONE, 1 CONSTANT and any other value UNKNOWN.
    auto lagType = [](uint8_t v) { return v == 0 ? "NONE" : v == 1 ? "CONSTANT" : "UNKNOWN"; };
    struct Axis {
        std::size_t raw, wqnMin, wqnMax, zvmRaw, zvmMin, zvmMax;
        Kmc::Field<uint16_t> Container::*wqnRawField, Container::*wqnMinField, Container::*wqnMaxField,
            Container::*zvmRawField, Container::*zvmMinField, Container::*zvmMaxField;
    };
    static constexpr Axis kAxes[] = {
        {kLensRawEncoderOffset, kLensEncoderLimitOffset, kWqnFocusMax, kZvmFocusRaw, kZvmFocusMin, kZvmFocusMax,
         &Container::wqnEncFocusRaw, &Container::wqnEncFocusMin, &Container::wqnEncFocusMax, &Container::zvmEncFocusRaw,
         &Container::zvmEncFocusMin, &Container::zvmEncFocusMax},
        {kWqnZoomRaw, kWqnZoomMin, kWqnZoomMax, kZvmZoomRaw, kZvmZoomMin, kZvmZoomMax, &Container::wqnEncZoomRaw,
         &Container::wqnEncZoomMin, &Container::wqnEncZoomMax, &Container::zvmEncZoomRaw, &Container::zvmEncZoomMin,
         &Container::zvmEncZoomMax},
        {kWqnIrisRaw, kWqnIrisMin, kWqnIrisMax, kZvmIrisRaw, kZvmIrisMin, kZvmIrisMax, &Container::wqnEncIrisRaw,
         &Container::wqnEncIrisMin, &Container::wqnEncIrisMax, &Container::zvmEncIrisRaw, &Container::zvmEncIrisMin,
         &Container::zvmEncIrisMax},
    };

    uint8_t wqnLag = h_.u8(kLensWqnLagTypeOffset);
    if (!isUnsetU8(wqnLag)) {
        c_.setWqnLagType(lagType(wqnLag));
        c_.wqnLagValue.set(h_.u8(kLensWqnLagValueOffset));
        for (const Axis& axis : kAxes) {
            if (isUnsetU16(h_.u16(axis.raw))) continue;
            (c_.*axis.wqnRawField).set(h_.u16(axis.raw));
            (c_.*axis.wqnMaxField).set(h_.u16(axis.wqnMax));
            (c_.*axis.wqnMinField).set(h_.u16(axis.wqnMin));
        }
    }

    uint8_t zvmLag = h_.u8(kLensRawEncoderLagTypeOffset);
    bool anyLimit = false;
    // Every u16 from the first zvm focus limit to the last zvm iris limit is tested in 2-byte
    // steps, so any set word in that range counts.
    for (std::size_t offset = kZvmFocusMin; offset <= kZvmIrisMax; offset += 2) {
        anyLimit = anyLimit || !isUnsetU16(h_.u16(offset));
    }
    if (!isUnsetU8(zvmLag) && anyLimit) {
        c_.setEncLagTypeRaw(lagType(zvmLag));
        c_.encLagValueRaw.set(h_.u8(kLensRawEncoderLagValueOffset));
        // The motor values go with the lens data system's raw values.
        for (const Axis& axis : kAxes) {
            if (isUnsetU16(h_.u16(axis.raw))) continue;
            (c_.*axis.zvmRawField).set(h_.u16(axis.zvmRaw));
            (c_.*axis.zvmMaxField).set(h_.u16(axis.zvmMax));
            (c_.*axis.zvmMinField).set(h_.u16(axis.zvmMin));
        }
    }
}

void HeaderReader::vfx() {
    struct Angle {
        std::size_t offset;
        Kmc::Field<float> Container::*field;
    };
    static constexpr Angle kAngles[] = {{kVfxCameraPanOffset, &Container::pan},
                                        {kVfxCameraTiltOffset, &Container::tilt},
                                        {kVfxCameraRollOffset, &Container::roll}};
    for (const Angle& angle : kAngles) {
        // The whole word must be set, but only its low 16 bits give the angle.
        if (!isUnsetU32(h_.u32(angle.offset))) (c_.*angle.field).set(degreesFromTenths(angle.offset));
    }

    uint32_t masterSlave = h_.u32(kVfxMasterSlaveOffset);
    if (!isUnsetU32(masterSlave)) {
        // An unknown setup becomes a pending problem with code 0 rather than ending the run.
        if (const char* name = lookUpText(kMasterSlaveSetups, masterSlave)) {
            c_.setMasterSlave(name);
        } else {
            nonFatal(unrecognised(0, "Unknown Master/Slave setup configuration in KELMRAW header; enumeration value is ",
                                  masterSlave));
        }
    }

    uint32_t setup = h_.u32(kVfxEye3dOffset);
    if (!isUnsetU32(setup)) {
        if (const char* name = lookUpText(kChannelSetups, setup)) {
            c_.setEyeIndex(name);
        } else {
            nonFatal(unrecognised(0, "Unknown channel setup configuration in KELMRAW header; enumeration value is ",
                                  setup));
        }
        // A partner id is read only for a left or right channel setup.
        if ((setup == 1 || setup == 2) && !isUnsetU32(h_.u32(kVfxPartnerCameraIdOffset))) {
            c_.setMulticamPartner(wordCharacters(kVfxPartnerCameraIdOffset));
        }
    }

    uint32_t circle = h_.u32(kClipCircleTakeOffset);
    // Only 1 counts as a circle take; any other set value stores 0.
    if (!isUnsetU32(circle)) c_.circleTake.set(circle == 1 ? 1 : 0);
}

void HeaderReader::texts() {
    rows(HeaderFieldStep::Texts);
    std::optional<std::string> clipName = fixedText(kClipCameraClipNameOffset, 24);
    // The text "NONE" is stored as "None".
    if (clipName && !clipName->empty()) c_.setCameraClipName(*clipName == "NONE" ? "None" : *clipName);
}

void HeaderReader::framelines() {
    for (const FramelineRectFields& rect : kFramelineRects) {
        uint32_t kind = h_.u32(rect.offset);
        // Only rectangles of kind 1 or 2 are read. The name is stored even when a value is unset,
        // but the type and the six values only when all six are set, and the type is stored as 1
        // for either kind.
        if (kind != 1 && kind != 2) continue;
        text(c_.*rect.name, rect.offset + kRectName, kRectNameWidth);
        uint16_t values[6];
        for (std::size_t k = 0; k < 6; ++k) values[k] = h_.u16(rect.offset + kRectValues + 2 * k);
        if (std::any_of(std::begin(values), std::end(values), isUnsetU16)) continue;
        (c_.*rect.type).set(1);
        for (std::size_t k = 0; k < 6; ++k) (c_.*rect.values[k]).set(values[k]);
    }
}

void HeaderReader::noiseReduction() {
    uint32_t mode = h_.u32(kNoiseReductionModeOffset);
    // Mode 1 needs a set version, which gives for example "KNR-3". Modes 0 and all ones set
    // nothing, and any other mode is a pending problem.
    if (mode == 1) {
        uint32_t version = h_.u32(kNoiseReductionVersionOffset);
        if (isUnsetU32(version)) {
            nonFatal(problem(0, "Can't determine which version of KELM Noise Reduction (KNR) algorithm is in use "
                                "because version number is uninitialized"));
        } else {
            c_.setNoiseReductionMode("KNR-" + std::to_string(version));
        }
    } else if (mode != 0 && !isUnsetU32(mode)) {
        nonFatal(unrecognised(0, "Unknown noise reduction mode in KELMRAW header; enumeration value is ", mode));
    }

    uint32_t applied = h_.u32(kNoiseReductionAppliedOffset);
    // Applied values 0 and 1 are stored; any other set value is a pending problem.
    if (applied == 0 || applied == 1) {
        c_.noiseReductionApplied.set(static_cast<uint8_t>(applied));
    } else if (!isUnsetU32(applied)) {
        nonFatal(problem(0, "Unknown value in noise reduction application field in KELMRAW header; field value is `" +
                                std::to_string(applied) + "'"));
    }

    rows(HeaderFieldStep::NoiseReduction);
}

// The order matters. A fatal colour space returns before any other field is set, and identity()
// and the camera rows feed isMirrorShutterModel in camera() and ndFilter(). On any fatal return,
// the fields already written stay in the container.
Kmc::ErrorValue HeaderReader::run(unsigned colorSpaceCode) {
    Kmc::ErrorValue fatal;
    if (!colorSpace(colorSpaceCode, fatal)) return fatal;
    iris();
    identity();
    timing();
    clipTags();

    // An unset or zero size has no window (width - 1 would wrap to 4294967295).
    uint32_t width = h_.u32(kImageWidthOffset), height = h_.u32(kImageHeightOffset);
    // A 1920 x 1080 image gives the box (0,0)-(1919,1079) for both the data and display windows.
    if (!isUnsetU32Pair(width, height) && width != 0 && height != 0) {
        const Kmc::Box window(Kmc::Vec2(0.0f, 0.0f),
                              Kmc::Vec2(static_cast<float>(width - 1u), static_cast<float>(height - 1u)));
        c_.dataWindow.set(window);
        c_.displayWindow.set(window);
    }

    lens();
    // Rotation, line order and the original-image flag are set whatever the header holds.
    c_.rotationAngle.set(0.0f);
    uint32_t exposureIndex = h_.u32(kExposureIndexAsaOffset);
    if (!isUnsetU32(exposureIndex)) c_.isoSpeed.set(static_cast<float>(exposureIndex));
    gpsCoordinate(c_.latitude, kVfxGpsLatitudeNorthOffset, kVfxGpsLatitudeOffset);
    c_.lineOrder.set(0);
    gpsCoordinate(c_.longitude, kVfxGpsLongitudeEastOffset, kVfxGpsLongitudeOffset);
    c_.originalImageFlag.set(1);
    credits();
    recorderAndMedia();
    whiteBalanceAndMatrix();

    // An unset target colour space (a section that was never filled) is simply absent.
    uint32_t target = h_.u32(kTargetColorSpaceOffset);
    if (!isUnsetU32(target)) {
        const char* name = lookUpText(kTargetColorSpaceTexts, target);
        if (name == nullptr) {
            // An unknown target colour space ends the run with code 500 after the fields set so
            // far.
            return unrecognised(500, "Unknown target colorspace value in KELMRAW header; enumeration value is ", target);
        }
        c_.setColorGamma(name);
    }

    uint32_t sharpness = h_.u32(kSharpnessOffset);
    if (!isUnsetU32(sharpness)) c_.sharpness.set(static_cast<float>(sharpness));

    // All ones is an unset field (headers assembled from clips start that way), not an
    // unknown value.
    uint32_t orientation = h_.u32(kImageOrientationOffset);
    // A listed orientation sets its text; any other set value becomes a pending problem with code
    // 0.
    if (const char* name = lookUpText(kImageOrientations, orientation)) {
        c_.setImageOrient(name);
    } else if (!isUnsetU32(orientation)) {
        nonFatal(unrecognised(0, "Unknown flip/flop value in KELMRAW header; enumeration value is ", orientation));
    }

    if (!look(fatal)) return fatal;

    uint32_t order = h_.u32(kColorOrderOffset);
    if (!isUnsetU32(order)) {
        const char* name = lookUpText(kColorOrderTexts, order);
        if (name == nullptr) return unrecognised(1400, "Unknown Bayer color order in KELMRAW header; enumeration value is ", order);
        c_.setBayerColorOrder(name);
    }

    camera();
    if (!ndFilter(fatal)) return fatal;
    encoders();
    vfx();
    texts();
    framelines();
    noiseReduction();
    // Without a fatal error, returns the last non-fatal problem, or an empty value when there was
    // none.
    return pending_;
}

}  // namespace

// A std::exception thrown by the conversion becomes an error value with its message, and the
// fields set before it stay in the container.
Kmc::ErrorValue kelmrawHeaderToContainer(Kmc::KelmMetadataContainer& container, const KelmrawHeader& header,
                                         unsigned colorSpace) {
    try {
        return HeaderReader(container, header).run(colorSpace);
    } catch (const std::exception& e) {
        // Only an allocation can fail here; the status value is this library's only way out.
        return Kmc::ErrorValue(e.what());
    }
}
