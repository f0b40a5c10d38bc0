/*
 * Turns the named, typed header attributes of one EXR frame into metadata themes. A table built
 * once per process maps each attribute name to rows. apply keeps the rows whose type matches the
 * value's variant alternative and runs their handlers. Handlers write entry texts through set,
 * setAt and setTextAt, or collect working values and frame-line header bytes in the mapping.
 * ExrMappingStart fixes which entries exist (the full entry sets minus any omissions) and
 * translates full positions into its own; a mapping can take over a spent frame's themes to reuse
 * their buffers. The expected order is: construct, apply each attribute, then call finish once,
 * which derives the composite entries, builds the frame-line entries and moves all themes out.
 */
#include "openexr/exr_attribute_mapping.h"

#include "rawheader/camera_device.h"
#include "rawheader/clip_section.h"
#include "rawheader/frame_line.h"
#include "rawheader/image_content.h"
#include "rawheader/lens_data.h"
#include "rawheader/section_common.h"
#include "rawheader/vfx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <unordered_map>
#include <vector>

// The value types in the order of ExrValue's alternatives. Not file-local: the rows of the
// attribute table, whose handlers the mapping befriends, hold one.
enum class ExrType : uint8_t { TimeCode, Text, Rational, Vector, Box, Float, Int };

namespace {

using Theme = ExrAttributeMapping::Theme;

// The name of the one attribute an entry carries to say which header attribute filled it; an entry
// whose only attribute is this one keeps it across frames, so its string buffer can be reused.
const std::string kQtKey = "QTKEY";

// A theme, the name it is shown under, and its entries in starting order; an entry's index in
// `entries` is the "full" position that rows and fromFull_ refer to.
struct EntrySet {
    Theme theme;
    std::string_view name;
    std::span<const std::string_view> entries;
};

// ExrMappingStart numbers these entries from zero in this order, and every row's position comes
// from that numbering, so reordering a list changes the order of the shown entries and the meaning
// of stored positions.
constexpr std::string_view kCameraDeviceEntries[] = {
    "Camera Serial Number", "Camera ID", "Camera Index", "Camera SUP Version", "Camera SUP Name",
    "Camera Model", "Camera Product", "Camera SubProduct", "System Image Creation Date",
    "System Image Creation Time", "Exposure Time", "Shutter Angle", "Sensor FPS", "Project FPS",
    "Master TC", "Master TC Drop Frame", "Master TC Time Base", "Master TC Frame Count",
    "Storage Media Serial Number", "SMPTE UMID", "Vari", "Recorder Type", "Exposure Phase", "UUID"};
constexpr std::string_view kImageDataEntries[] = {"Image Width", "Image Height"};
constexpr std::string_view kImageContentEntries[] = {
    "Color Processing Version", "White Balance", "White Balance CC", "WB Factor R", "WB Factor G",
    "WB Factor B", "Exposure Index ASA", "Target Color Space", "Sharpness", "Lens Squeeze",
    "Image Orientation", "Look", "Look LUT Mode", "Look Live Grading Flags", "Printer Lights R",
    "Printer Lights G", "Printer Lights B", "CDL Saturation", "CDL Slope R", "CDL Slope G",
    "CDL Slope B", "CDL Offset R", "CDL Offset G", "CDL Offset B", "CDL Power R", "CDL Power G",
    "CDL Power B", "CDL Mode", "Color Order"};
constexpr std::string_view kLensEntries[] = {
    "Lens Model", "Lens Serial Number", "Lens Distance Unit", "Lens Focus Distance",
    "Lens Focal Length", "Lens Iris", "RawEncoderFocus RawWqn", "RawEncoderFocus RawMotor",
    "RawEncoderFocal RawWqn", "RawEncoderFocal RawMotor", "RawEncoderIris RawWqn",
    "RawEncoderIris RawMotor", "EncoderLimFocusWqnMin", "EncoderLimFocusWqnMax",
    "EncoderLimFocusMotorMin", "EncoderLimFocusMotorMax", "EncoderLimFocalWqnMin",
    "EncoderLimFocalWqnMax", "EncoderLimFocalMotorMin", "EncoderLimFocalMotorMax",
    "EncoderLimIrisWqnMin", "EncoderLimIrisWqnMax", "EncoderLimIrisMotorMin",
    "EncoderLimIrisMotorMax", "Wqn Lag Type", "Wqn Lag Value", "RawEncoderLagType",
    "RawEncoderLagValue", "Lens Linear Iris", "ND Filter Type", "ND Filter Density", "UV Filter",
    "IR Filter", "IR BlackFilter"};
constexpr std::string_view kClipEntries[] = {
    "Reel", "Scene", "Take", "Director", "Cinematographer", "Production", "Circle Take",
    "Production Company", "Location", "Operator", "User Info 1", "User Info 2", "Camera Clip Name"};
constexpr std::string_view kVfxEntries[] = {"Camera Tilt", "Camera Roll", "Master Slave Setup Info",
                                            "3D Eye Info"};
constexpr std::string_view kSoundEntries[] = {"Sound TC", "Sound File Name", "Sound Roll",
                                              "Audio Scene Name", "Audio Take Name", "Audio Info"};
constexpr std::string_view kCameraInfoEntries[] = {"User Pixel Masking"};
constexpr std::string_view kNoiseReductionEntries[] = {"Noise Reduction Mode", "Noise Reduction Strength",
                                                       "Noise Reduction Applied"};

// In creation order; the frame-line theme is filled by its section builder at the end.
const EntrySet kEntrySets[] = {
    {Theme::kCameraDevice, "Camera Device Information", kCameraDeviceEntries},
    {Theme::kImageData, "Image Data Information", kImageDataEntries},
    {Theme::kImageContent, "Image Content Information", kImageContentEntries},
    {Theme::kLens, "Lens Information", kLensEntries},
    {Theme::kClip, "Clip Information", kClipEntries},
    {Theme::kVfx, "VFX Information", kVfxEntries},
    {Theme::kSound, "Sound Information", kSoundEntries},
    {Theme::kCameraInfo, "Camera Information", kCameraInfoEntries},
    {Theme::kFrameLine, "Frame Line Information", {}},
    {Theme::kNoiseReduction, "Noise Reduction Information", kNoiseReductionEntries},
};

// The order in which finish hands the themes over.
constexpr Theme kOutputOrder[] = {Theme::kClip,      Theme::kCameraDevice, Theme::kImageData,
                                  Theme::kImageContent, Theme::kLens,      Theme::kVfx,
                                  Theme::kSound,     Theme::kCameraInfo,   Theme::kFrameLine,
                                  Theme::kNoiseReduction};

// ---- Value texts ----------------------------------------------------------------------------

std::string twoDigits(uint32_t value) {
    // A single digit gets a leading zero, longer numbers stay as they are: 7 gives "07", 123 gives
    // "123".
    std::string text = std::to_string(value);
    if (text.size() < 2) text.insert(text.begin(), '0');
    return text;
}

// Hours 1, minutes 2, seconds 3, frame 4 give "01:02:03:04"; the drop-frame flag is not part of
// the text, since the dropFrame handler writes it to its own entry.
std::string timeCodeText(const ExrTimeCode& tc) {
    return twoDigits(tc.hours) + ":" + twoDigits(tc.minutes) + ":" + twoDigits(tc.seconds) + ":" +
           twoDigits(tc.frame);
}

// Default notation with precision 6, as passed to streamFormatDouble.
std::string streamText(double value) { return streamFormatDouble(value, FloatNotation::Default, 6); }

// The float times `factor` in single precision through the printf format; an unset
// (all-ones) attribute shows "--" whatever the product's bits are.
std::string scaledFloatText(float value, float factor, const char* format) {
    if (!isSetFloat(value)) return "--";
    // The product is taken in float before formatting: expTime 0.02 with factor 1000 and "%.3f ms"
    // gives "20.000 ms".
    return formatFloatWithFormat(value * factor, format);
}

// The iris position in thousandths of a stop: the float times 1000 in single precision,
// truncated toward zero. A NaN or a product outside the int32 range has no position and
// gives -1, the unset value of both iris formatters.
int32_t irisPosition(float value) {
    // 1.5 gives 1500; -0.0004 gives -0.4, which truncates to 0.
    const float product = value * 1000.0f;
    // Converting a float outside the int32 range (or a NaN) to int32 is undefined behaviour, so
    // the range is checked before the cast.
    if (!std::isfinite(product) || product >= 2147483648.0f || product <= -2147483649.0f) return -1;
    return static_cast<int32_t>(product);
}

// The tint as the camera writes it: signed. All ones stays "not set".
std::string tintText(int32_t value) {
    // -5 gives "-5"; -1 goes on to formatUnsigned as all ones (4294967295), as do all non-negative
    // values.
    if (value < 0 && value != -1) return std::to_string(value);
    return formatUnsigned(static_cast<uint32_t>(value));
}

// The text split at blanks, a run of blanks counting as one separator; a blank at the start
// or the end yields an empty part. Returns the number of parts and the first two.
std::size_t splitAtBlanks(std::string_view text, std::string_view& first, std::string_view& second) {
    // Traces: "A B" gives 2 parts "A" and "B"; "A   B" also gives 2; "A B C" gives 3; " A" gives 2
    // with first empty; "A " gives 2 with second empty; "" gives 1 empty part.
    std::size_t parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t blank = text.find(' ', start);
        const std::string_view part = text.substr(start, blank == std::string_view::npos ? text.npos : blank - start);
        if (parts == 0) first = part;
        if (parts == 1) second = part;
        ++parts;
        if (blank == std::string_view::npos) break;
        // Skips the whole run of blanks, so repeated blanks between words do not create empty
        // parts.
        start = text.find_first_not_of(' ', blank);
        if (start == std::string_view::npos) {
            ++parts;  // trailing blanks: an empty last part
            // For a single word followed by blanks the empty trailing part is the second one.
            if (parts == 2) second = {};
            break;
        }
    }
    return parts;
}

}  // namespace

// The match is exact and case-sensitive; any other text, the empty one included, gives "--".
std::string lagTypeText(std::string_view text) {
    if (text == "NONE") return "0";
    if (text == "CONSTANT") return "1";
    return "--";
}

// ---- The attribute table ----------------------------------------------------------------------

struct ExrMappingRow;
using ExrHandler = void (*)(ExrAttributeMapping&, const ExrMappingRow&, const ExrValue&);

// One row: the attribute and its type, what to do with its value, and where.
struct ExrMappingRow {
    std::string_view attribute;
    ExrType type;
    ExrHandler handler;
    // Only rows that name an entry use the theme; working-value and frame-line rows keep this
    // default without writing to it.
    Theme theme = Theme::kCameraDevice;
    std::string_view entry = {};
    // Used by qtKey: several rows publish a key that differs from the attribute they read.
    std::string_view key = {};         // the QTKEY when it is not the attribute's name
    const char* format = nullptr;      // printf format of float and vector rows
    float factor = 1.0f;               // float rows: the value is multiplied first
    std::string_view entry2 = {};      // vector rows: the y and z entries
    std::string_view entry3 = {};
    // Frame-line handlers write the value at this offset of frameLines_ instead of into an entry.
    uint16_t offset = 0;               // frame-line rows: absolute header offset of the field
    // A position in the full entry set; setAt and setTextAt translate it through the start's
    // fromFull_, and -1 makes put fall back to a lookup by name.
    int16_t position = -1;             // where `entry` is in its theme (set by the table)

    // Recorded in the kQtKey attribute of the entry the row sets.
    std::string_view qtKey() const { return key.empty() ? attribute : key; }
};

// A struct of static functions and not a namespace, so the mapping can befriend it and let the
// working-value and frame-line handlers reach its private members.
struct ExrMappingHandlers {
    using M = ExrAttributeMapping;
    using Row = ExrMappingRow;

    // std::get throws on a wrong alternative; apply only runs a handler whose row type equals the
    // value's alternative index, so these reads match.
    static std::string_view text(const ExrValue& v) { return std::get<std::string_view>(v); }
    static float real(const ExrValue& v) { return std::get<float>(v); }
    static int32_t integer(const ExrValue& v) { return std::get<int32_t>(v); }
    // Rows with a resolved position skip the name lookup; the others are looked up by name in the
    // start's positions and dropped if the start does not have the entry.
    static void put(M& m, const Row& row, std::string value) {
        if (row.position >= 0)
            m.setAt(row.theme, static_cast<std::size_t>(row.position), std::move(value), row.qtKey());
        else
            m.set(row.theme, row.entry, std::move(value), row.qtKey());
    }

    // Like put, but copies the text into the entry's existing string, so a reused entry's buffer
    // is kept.
    static void putText(M& m, const Row& row, std::string_view value) {
        if (row.position >= 0)
            m.setTextAt(row.theme, static_cast<std::size_t>(row.position), value, row.qtKey());
        else
            m.set(row.theme, row.entry, std::string(value), row.qtKey());
    }

    static void setText(M& m, const Row& row, const ExrValue& v) { putText(m, row, text(v)); }
    static void cameraId(M& m, const Row& row, const ExrValue& v) {
        const std::string_view id = text(v);
        // Only the last four characters are kept: "ABC12345" gives "2345"; a shorter identifier is
        // kept whole.
        putText(m, row, id.size() < 4 ? id : id.substr(id.size() - 4));
    }
    static void captureDate(M& m, const Row& row, const ExrValue& v) {
        std::string_view date, time;
        // Only text that splits into exactly two parts is used: "D T" and "D  T" set date "D" and
        // time "T"; "D T X" sets neither; "D " sets date "D" and an empty time. Both entries get
        // "capDate" as their key.
        if (splitAtBlanks(text(v), date, time) != 2) return;
        m.set(row.theme, "System Image Creation Date", std::string(date), row.attribute);
        m.set(row.theme, "System Image Creation Time", std::string(time), row.attribute);
    }
    static void lagType(M& m, const Row& row, const ExrValue& v) { put(m, row, lagTypeText(text(v))); }
    static void timeCode(M& m, const Row& row, const ExrValue& v) {
        put(m, row, timeCodeText(std::get<ExrTimeCode>(v)));
    }
    static void dropFrame(M& m, const Row& row, const ExrValue& v) {
        // The same timeCode attribute also feeds "Master TC" through a second row; both rows run,
        // in table order.
        put(m, row, std::get<ExrTimeCode>(v).dropFrame ? "yes" : "no");
    }
    static void rational(M& m, const Row& row, const ExrValue& v) {
        const ExrRational r = std::get<ExrRational>(v);
        // Divided in double: 24000/1001 gives "23.976" at six significant digits.
        put(m, row, streamText(static_cast<double>(r.numerator) / static_cast<double>(r.denominator)));
    }
    static void vector(M& m, const Row& row, const ExrValue& v) {
        const ExrVector vec = std::get<ExrVector>(v);
        // Each component is set by name, so an omitted component entry is skipped by set's lookup
        // alone; this is why apply does not skip vector rows.
        m.set(row.theme, row.entry, formatFloatWithFormat(vec.x, row.format), row.qtKey());
        m.set(row.theme, row.entry2, formatFloatWithFormat(vec.y, row.format), row.qtKey());
        m.set(row.theme, row.entry3, formatFloatWithFormat(vec.z, row.format), row.qtKey());
    }
    // Width and height count the pixels between the corners, both included; 64-bit, so that
    // no corner pair overflows.
    static void boxWidth(M& m, const Row& row, const ExrValue& v) {
        const ExrBox b = std::get<ExrBox>(v);
        // minX 0 and maxX 1919 give 1920; minX equal to maxX gives 1.
        put(m, row, std::to_string(int64_t{b.maxX} - int64_t{b.minX} + 1));
    }
    static void boxHeight(M& m, const Row& row, const ExrValue& v) {
        const ExrBox b = std::get<ExrBox>(v);
        put(m, row, std::to_string(int64_t{b.maxY} - int64_t{b.minY} + 1));
    }
    static void floatStream(M& m, const Row& row, const ExrValue& v) {
        put(m, row, streamText(static_cast<double>(real(v))));
    }
    static void floatPrintf(M& m, const Row& row, const ExrValue& v) {
        put(m, row, scaledFloatText(real(v), row.factor, row.format));
    }
    static void floatDefault(M& m, const Row& row, const ExrValue& v) { put(m, row, formatFloat(real(v))); }
    static void iris(M& m, const Row& row, const ExrValue& v) { put(m, row, formatIrisValue(irisPosition(real(v)))); }
    static void linearIris(M& m, const Row& row, const ExrValue& v) {
        // An unset position (-1) becomes all ones, the unset value formatUnsigned receives.
        put(m, row, formatUnsigned(static_cast<uint32_t>(irisPosition(real(v)))));
    }
    static void intUnsigned(M& m, const Row& row, const ExrValue& v) {
        put(m, row, formatUnsigned(static_cast<uint32_t>(integer(v))));
    }
    static void intDecimal(M& m, const Row& row, const ExrValue& v) { put(m, row, std::to_string(integer(v))); }
    static void intYesNo(M& m, const Row& row, const ExrValue& v) { put(m, row, formatYesNo(integer(v))); }
    static void intYesNoStrict(M& m, const Row& row, const ExrValue& v) {
        put(m, row, formatYesNoStrict(static_cast<uint32_t>(integer(v))));
    }
    static void masterSlave(M& m, const Row& row, const ExrValue& v) { put(m, row, formatMasterSlave(integer(v))); }
    static void eye(M& m, const Row& row, const ExrValue& v) { put(m, row, formatEye(integer(v))); }
    static void flip(M& m, const Row& row, const ExrValue& v) {
        put(m, row, formatFlip(static_cast<uint32_t>(integer(v))));
    }
    static void targetColorSpace(M& m, const Row& row, const ExrValue& v) {
        put(m, row, formatTargetColorSpace(static_cast<uint32_t>(integer(v))));
    }
    // The value is ignored: the attribute being present with the Int type is enough to write
    // "Valid Image".
    static void validImage(M& m, const Row& row, const ExrValue&) { put(m, row, "Valid Image"); }
    static void tint(M& m, const Row& row, const ExrValue& v) { put(m, row, tintText(integer(v))); }
    static void pixelMasking(M& m, const Row& row, const ExrValue& v) {
        // Only the low byte counts: 0x101 gives "ON", 2 and 0x100 give "OFF".
        put(m, row, (static_cast<uint32_t>(integer(v)) & 0xFFu) == 1 ? "ON" : "OFF");
    }
    static void noiseReductionApplied(M& m, const Row& row, const ExrValue& v) {
        // Only 1 gives the applied text; every other value, negative ones included, gives "OFF".
        put(m, row, integer(v) == 1 ? "KELM" : "OFF");
    }

    // Working values.
    static void lensMake(M& m, const Row&, const ExrValue& v) {
        // Make is put in front of whatever model text is already there, so the result is "Make
        // Model" whichever attribute comes first; finish publishes lensModel_ as "Lens Model".
        std::string model(text(v));
        model += ' ';
        model += m.lensModel_;
        m.lensModel_ = std::move(model);
    }
    // Appended, so a make that arrived earlier stays in front.
    static void lensModel(M& m, const Row&, const ExrValue& v) { m.lensModel_ += text(v); }
    static void recorderMake(M& m, const Row&, const ExrValue& v) { m.recorderMake_ = text(v); }
    static void recorderModel(M& m, const Row&, const ExrValue& v) { m.recorderModel_ = text(v); }
    static void recorderFirmware(M& m, const Row&, const ExrValue& v) { m.recorderFirmware_ = text(v); }
    static void product(M& m, const Row&, const ExrValue& v) {
        // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
        m.product_ = static_cast<uint16_t>(static_cast<uint32_t>(integer(v)) & 0xFFFFu);
    }
    static void subProduct(M& m, const Row&, const ExrValue& v) {
        m.subProduct_ = static_cast<uint16_t>(static_cast<uint32_t>(integer(v)) & 0xFFFFu);
    }
    // A frame-line text fills its 32-byte field: a shorter text is followed by zero bytes, a
    // longer one is cut to its first 32 bytes (no terminating zero then).
    static void frameLineText(M& m, const Row& row, const ExrValue& v) {
        const std::string_view value = text(v);
        // Zero-initialised, so the bytes after a shorter text are zero.
        std::array<uint8_t, kFramelineFileNameWidth> field{};
        std::memcpy(field.data(), value.data(), std::min(value.size(), field.size()));
        m.frameLines_.setRaw(row.offset, field);
    }
    static void frameLineType(M& m, const Row& row, const ExrValue& v) {
        // All 32 bits of the int are stored unchanged at the field's offset.
        m.frameLines_.setU32(row.offset, static_cast<uint32_t>(integer(v)));
    }
    static void frameLineShort(M& m, const Row& row, const ExrValue& v) {
        // Only the low 16 bits are stored, so 70000 is stored as 4464.
        m.frameLines_.setU16(row.offset, static_cast<uint16_t>(static_cast<uint32_t>(integer(v)) & 0xFFFFu));
    }
};

namespace {

using H = ExrMappingHandlers;
using T = ExrType;

// Every attribute with a fixed name. (An int "com.kelm.camera.NdFilterType" is known to the
// camera but shows nothing: only its text form sets "ND Filter Type".)
const ExrMappingRow kFixedRows[] = {
    // Camera Device Information
    {"timeCode", T::TimeCode, H::timeCode, Theme::kCameraDevice, "Master TC"},
    {"timeCode", T::TimeCode, H::dropFrame, Theme::kCameraDevice, "Master TC Drop Frame"},
    {"storageMediaSerialNumber", T::Text, H::setText, Theme::kCameraDevice, "Storage Media Serial Number"},
    {"cameraSerialNumber", T::Text, H::setText, Theme::kCameraDevice, "Camera Serial Number"},
    {"cameraIdentifier", T::Text, H::cameraId, Theme::kCameraDevice, "Camera ID"},
    {"cameraLabel", T::Text, H::setText, Theme::kCameraDevice, "Camera Index"},
    {"cameraFirmwareVersion", T::Text, H::setText, Theme::kCameraDevice, "Camera SUP Version"},
    {"com.kelm.camera.SupVersion", T::Text, H::setText, Theme::kCameraDevice, "Camera SUP Name"},
    {"cameraModel", T::Text, H::setText, Theme::kCameraDevice, "Camera Model"},
    {"capDate", T::Text, H::captureDate, Theme::kCameraDevice},
    {"com.kelm.camera.SmpteUuid", T::Text, H::setText, Theme::kCameraDevice, "SMPTE UMID"},
    {"com.kelm.camera.KelmUuid", T::Text, H::setText, Theme::kCameraDevice, "UUID"},
    {"framesPerSecond", T::Rational, H::rational, Theme::kCameraDevice, "Sensor FPS"},
    {"captureRate", T::Rational, H::rational, Theme::kCameraDevice, "Project FPS"},
    {"expTime", T::Float, H::floatPrintf, Theme::kCameraDevice, "Exposure Time", {}, "%.3f ms", 1000.0f},
    {"interim.camera.shutterAngle", T::Float, H::floatStream, Theme::kCameraDevice, "Shutter Angle"},
    {"com.kelm.camera.TimeBase", T::Float, H::floatPrintf, Theme::kCameraDevice, "Master TC Time Base", {}, "%3.3f"},
    {"com.kelm.camera.ExposurePhase", T::Float, H::floatPrintf, Theme::kCameraDevice, "Exposure Phase", {},
     "%3.3f", 100.0f},
    {"com.kelm.camera.Variframe", T::Int, H::validImage, Theme::kCameraDevice, "Vari"},
    {"imageCounter", T::Int, H::intUnsigned, Theme::kCameraDevice, "Master TC Frame Count"},
    // Image Data Information
    {"dataWindow", T::Box, H::boxWidth, Theme::kImageData, "Image Width"},
    {"dataWindow", T::Box, H::boxHeight, Theme::kImageData, "Image Height"},
    // Image Content Information
    {"com.kelm.LookCdlMode", T::Text, H::setText, Theme::kImageContent, "CDL Mode"},
    {"com.kelm.camera.ImageOrient", T::Text, H::setText, Theme::kImageContent, "Image Orientation"},
    {"com.kelm.camera.ImageOrient", T::Int, H::flip, Theme::kImageContent, "Image Orientation"},
    {"com.kelm.camera.LookFileActive", T::Text, H::setText, Theme::kImageContent, "Look"},
    {"com.kelm.camera.LookFileName", T::Text, H::setText, Theme::kImageContent, "Look"},
    {"com.kelm.camera.LookLutMode", T::Text, H::setText, Theme::kImageContent, "Look LUT Mode"},
    {"com.kelm.camera.ColorGamma", T::Text, H::setText, Theme::kImageContent, "Target Color Space"},
    {"com.kelm.camera.ColorGamma", T::Int, H::targetColorSpace, Theme::kImageContent, "Target Color Space"},
    {"com.kelm.camera.BayerColorOrder", T::Text, H::setText, Theme::kImageContent, "Color Order"},
    {"com.kelm.camera.LookLiveGrading", T::Text, H::setText, Theme::kImageContent, "Look Live Grading Flags"},
    {"com.kelm.camera.WbFactor", T::Vector, H::vector, Theme::kImageContent, "WB Factor R", {}, "%.6f", 1.0f,
     "WB Factor G", "WB Factor B"},
    {"com.kelm.camera.LookCdlSlope", T::Vector, H::vector, Theme::kImageContent, "CDL Slope R", {}, "%.4f", 1.0f,
     "CDL Slope G", "CDL Slope B"},
    {"com.kelm.camera.LookCdlOffset", T::Vector, H::vector, Theme::kImageContent, "CDL Offset R", {}, "%.4f", 1.0f,
     "CDL Offset G", "CDL Offset B"},
    {"com.kelm.camera.LookCdlPower", T::Vector, H::vector, Theme::kImageContent, "CDL Power R", {}, "%.4f", 1.0f,
     "CDL Power G", "CDL Power B"},
    {"com.kelm.camera.LookPrintLight", T::Vector, H::vector, Theme::kImageContent, "Printer Lights R", {}, "%.4f",
     1.0f, "Printer Lights G", "Printer Lights B"},
    {"isoSpeed", T::Float, H::floatPrintf, Theme::kImageContent, "Exposure Index ASA", {}, "%.0f"},
    {"com.kelm.camera.Sharpness", T::Float, H::floatPrintf, Theme::kImageContent, "Sharpness", {}, "%.1f"},
    {"pixelAspectRatio", T::Float, H::floatPrintf, Theme::kImageContent, "Lens Squeeze", {}, "%.3f"},
    {"com.kelm.camera.LookSaturation", T::Float, H::floatDefault, Theme::kImageContent, "CDL Saturation"},
    {"com.kelm.camera.ColorVersion", T::Int, H::intUnsigned, Theme::kImageContent, "Color Processing Version"},
    {"interim.camera.wbKelvin", T::Int, H::intUnsigned, Theme::kImageContent, "White Balance"},
    {"com.kelm.camera.WbTintCc", T::Int, H::tint, Theme::kImageContent, "White Balance CC"},
    // Lens Information
    {"lensSerialNumber", T::Text, H::setText, Theme::kLens, "Lens Serial Number"},
    {"com.kelm.camera.UnitPref", T::Text, H::setText, Theme::kLens, "Lens Distance Unit"},
    {"com.kelm.camera.UnitPrefHr", T::Text, H::setText, Theme::kLens, "Lens Distance Unit", "com.kelm.camera.UnitPref"},
    {"com.kelm.camera.NdFilterType", T::Text, H::setText, Theme::kLens, "ND Filter Type"},
    {"com.kelm.camera.WqnLagType", T::Text, H::lagType, Theme::kLens, "Wqn Lag Type"},
    {"com.kelm.camera.RawEncLagType", T::Text, H::lagType, Theme::kLens, "RawEncoderLagType"},
    {"focus", T::Float, H::floatStream, Theme::kLens, "Lens Focus Distance"},
    {"focalLength", T::Float, H::floatStream, Theme::kLens, "Lens Focal Length"},
    {"com.kelm.camera.LensLinearIris", T::Float, H::iris, Theme::kLens, "Lens Iris", "aperture"},
    {"com.kelm.camera.LensLinearIris", T::Float, H::linearIris, Theme::kLens, "Lens Linear Iris", "aperture"},
    {"com.kelm.camera.NdFilterDensity", T::Float, H::floatPrintf, Theme::kLens, "ND Filter Density", {}, "%2.1f"},
    {"com.kelm.camera.WqnLagValue", T::Int, H::intDecimal, Theme::kLens, "Wqn Lag Value"},
    {"com.kelm.camera.EncLagValueRaw", T::Int, H::intDecimal, Theme::kLens, "RawEncoderLagValue"},
    {"com.kelm.camera.WqnEncFocusRaw", T::Int, H::intDecimal, Theme::kLens, "RawEncoderFocus RawWqn"},
    {"com.kelm.camera.ZvmEncFocusRaw", T::Int, H::intDecimal, Theme::kLens, "RawEncoderFocus RawMotor"},
    {"com.kelm.camera.WqnEncZoomRaw", T::Int, H::intDecimal, Theme::kLens, "RawEncoderFocal RawWqn",
     "com.kelm.camera.WqnEncFocalRaw"},
    {"com.kelm.camera.ZvmEncZoomRaw", T::Int, H::intDecimal, Theme::kLens, "RawEncoderFocal RawMotor",
     "com.kelm.camera.ZvmEncFocalRaw"},
    {"com.kelm.camera.WqnEncIrisRaw", T::Int, H::intDecimal, Theme::kLens, "RawEncoderIris RawWqn"},
    {"com.kelm.camera.ZvmEncIrisRaw", T::Int, H::intDecimal, Theme::kLens, "RawEncoderIris RawMotor"},
    {"com.kelm.camera.WqnEncFocusMin", T::Int, H::intDecimal, Theme::kLens, "EncoderLimFocusWqnMin"},
    {"com.kelm.camera.WqnEncFocusMax", T::Int, H::intDecimal, Theme::kLens, "EncoderLimFocusWqnMax"},
    {"com.kelm.camera.ZvmEncFocusMin", T::Int, H::intDecimal, Theme::kLens, "EncoderLimFocusMotorMin"},
    {"com.kelm.camera.ZvmEncFocusMax", T::Int, H::intDecimal, Theme::kLens, "EncoderLimFocusMotorMax"},
    {"com.kelm.camera.WqnEncZoomMin", T::Int, H::intDecimal, Theme::kLens, "EncoderLimFocalWqnMin"},
    {"com.kelm.camera.WqnEncZoomMax", T::Int, H::intDecimal, Theme::kLens, "EncoderLimFocalWqnMax"},
    {"com.kelm.camera.ZvmEncZoomMin", T::Int, H::intDecimal, Theme::kLens, "EncoderLimFocalMotorMin"},
    {"com.kelm.camera.ZvmEncZoomMax", T::Int, H::intDecimal, Theme::kLens, "EncoderLimFocalMotorMax"},
    {"com.kelm.camera.WqnEncIrisMin", T::Int, H::intDecimal, Theme::kLens, "EncoderLimIrisWqnMin"},
    {"com.kelm.camera.WqnEncIrisMax", T::Int, H::intDecimal, Theme::kLens, "EncoderLimIrisWqnMax"},
    {"com.kelm.camera.ZvmEncIrisMin", T::Int, H::intDecimal, Theme::kLens, "EncoderLimIrisMotorMin"},
    {"com.kelm.camera.ZvmEncIrisMax", T::Int, H::intDecimal, Theme::kLens, "EncoderLimIrisMotorMax"},
    {"com.kelm.camera.UvFilter", T::Int, H::intYesNoStrict, Theme::kLens, "UV Filter"},
    {"com.kelm.camera.IrFilter", T::Int, H::intYesNoStrict, Theme::kLens, "IR Filter"},
    {"com.kelm.camera.IrBlackFilter", T::Int, H::intYesNoStrict, Theme::kLens, "IR BlackFilter"},
    // Clip Information
    {"reelName", T::Text, H::setText, Theme::kClip, "Reel"},
    {"interim.clip.sceneName", T::Text, H::setText, Theme::kClip, "Scene"},
    {"interim.clip.takeName", T::Text, H::setText, Theme::kClip, "Take"},
    {"interim.clip.director", T::Text, H::setText, Theme::kClip, "Director"},
    {"interim.clip.cinematographer", T::Text, H::setText, Theme::kClip, "Cinematographer"},
    {"interim.clip.production", T::Text, H::setText, Theme::kClip, "Production"},
    {"interim.clip.company", T::Text, H::setText, Theme::kClip, "Production Company"},
    {"interim.clip.cameraClipName", T::Text, H::setText, Theme::kClip, "Camera Clip Name"},
    {"interim.clip.Location", T::Text, H::setText, Theme::kClip, "Location"},
    {"com.kelm.camera.Operator", T::Text, H::setText, Theme::kClip, "Operator"},
    {"com.kelm.camera.UserInfo1", T::Text, H::setText, Theme::kClip, "User Info 1"},
    {"com.kelm.camera.UserInfo2", T::Text, H::setText, Theme::kClip, "User Info 2"},
    {"interim.clip.circleTake", T::Int, H::intYesNo, Theme::kClip, "Circle Take"},
    // VFX Information
    {"com.kelm.camera.Tilt", T::Float, H::floatStream, Theme::kVfx, "Camera Tilt"},
    {"com.kelm.camera.Roll", T::Float, H::floatStream, Theme::kVfx, "Camera Roll"},
    {"com.kelm.camera.MasterSlave", T::Text, H::setText, Theme::kVfx, "Master Slave Setup Info"},
    {"com.kelm.camera.MasterSlave", T::Int, H::masterSlave, Theme::kVfx, "Master Slave Setup Info"},
    {"com.kelm.camera.EyeIndex", T::Text, H::setText, Theme::kVfx, "3D Eye Info"},
    {"com.kelm.camera.EyeIndex", T::Int, H::eye, Theme::kVfx, "3D Eye Info"},
    // Sound Information
    {"com.kelm.camera.SoundTimeCode", T::TimeCode, H::timeCode, Theme::kSound, "Sound TC"},
    {"com.kelm.camera.SoundFileName", T::Text, H::setText, Theme::kSound, "Sound File Name"},
    {"com.kelm.camera.SoundReel", T::Text, H::setText, Theme::kSound, "Sound Roll"},
    {"com.kelm.camera.SoundSceneName", T::Text, H::setText, Theme::kSound, "Audio Scene Name"},
    {"com.kelm.camera.SoundTake", T::Text, H::setText, Theme::kSound, "Audio Take Name"},
    {"com.kelm.camera.SoundInfo", T::Text, H::setText, Theme::kSound, "Audio Info"},
    // Camera Information
    {"com.kelm.camera.DiagUsrPxlMpAct", T::Int, H::pixelMasking, Theme::kCameraInfo, "User Pixel Masking"},
    // Noise Reduction Information
    {"com.kelm.camera.NR.Mode", T::Text, H::setText, Theme::kNoiseReduction, "Noise Reduction Mode"},
    {"com.kelm.camera.NR.Strength", T::Float, H::floatDefault, Theme::kNoiseReduction, "Noise Reduction Strength"},
    {"com.kelm.camera.NR.Applied", T::Int, H::noiseReductionApplied, Theme::kNoiseReduction,
     "Noise Reduction Applied"},
    // Working values
    {"lensMake", T::Text, H::lensMake},
    {"lensModel", T::Text, H::lensModel},
    {"recorderMake", T::Text, H::recorderMake},
    {"recorderModel", T::Text, H::recorderModel},
    {"recorderFirmwareVersion", T::Text, H::recorderFirmware},
    {"com.kelm.camera.Product", T::Int, H::product},
    {"com.kelm.camera.SubProduct", T::Int, H::subProduct},
};

// The full entry sets, built once.
const ExrMappingStart& fullStart() {
    // Built on first use, after which it lives until exit; MappingTable resolves row positions
    // against it, and a mapping without its own start uses it.
    static const ExrMappingStart start;
    return start;
}

// One field of a frame line: the end of its attribute name, the end of its entry name,
// where it lies in the frame line's 48 bytes and how it is written.
struct FrameLineField {
    // Joined after the frame-line attribute prefix to form the attribute name.
    std::string_view attributeSuffix;
    // Joined after the rectangle's prefix to form the entry name shown with showKeys.
    std::string_view entrySuffix;
    // The offset within one rectangle; the rectangle's own offset is added when the row is built.
    std::size_t offset;
    ExrType type;
    ExrHandler handler;
};
// The order of this array is the order of the frame-line keys: each field in turn across all
// rectangles.
const FrameLineField kFrameLineFields[] = {
    {"Type", " Type", kFramelineRectTypeOffset, T::Int, H::frameLineType},
    {"Name", " Name", kFramelineRectNameOffset, T::Text, H::frameLineText},
    {"Left", " Left", kFramelineRectLeftOffset, T::Int, H::frameLineShort},
    {"Top", " Top", kFramelineRectTopOffset, T::Int, H::frameLineShort},
    {"Width", " Width", kFramelineRectWidthOffset, T::Int, H::frameLineShort},
    {"Height", " Height", kFramelineRectHeightOffset, T::Int, H::frameLineShort},
    {"HLnLen", " H Hint", kFramelineRectHLineOffset, T::Int, H::frameLineShort},
    {"VLnLen", " V Hint", kFramelineRectVLineOffset, T::Int, H::frameLineShort},
};

// The table: the fixed rows, the fifty frame-line rows with their generated names, and the
// index by name. Built once per process (a function-local static: thread-safe).
struct MappingTable {
    // One pair listed by finish when showKeys is set: the frame-line entry name and the attribute
    // that feeds it.
    struct FrameLineKey {
        std::string entry;
        std::string attribute;
    };

    // Rows, byName and slots hold string_views into these strings; the reserve keeps the strings
    // in place while they are added, as long as no more than 50 are added.
    std::vector<std::string> names;  // owns the generated attribute names
    std::vector<ExrMappingRow> rows;
    // Keys view the rows' attribute texts and values point into rows, so rows must not change size
    // once this map is filled. The unordered_map keeps its nodes in place, so the pointers slots
    // holds to these vectors stay valid.
    std::unordered_map<std::string_view, std::vector<const ExrMappingRow*>> byName;
    std::vector<FrameLineKey> frameLineKeys;  // entry name -> attribute name, key order

    // The rows of an attribute name, or null. Looked up for every attribute of every frame:
    // an open-addressing table over byName (a power of two, at most a quarter full) whose
    // hash (fixedWidthNameHash) reads a few fixed-width words of the name, not every byte.
    const std::vector<const ExrMappingRow*>* find(std::string_view name) const {
        // Linear probing from the hash slot. It ends at the name or at the first empty slot, and
        // there always is one because the table is at most a quarter full. An unknown name returns
        // null at that empty slot.
        for (std::size_t i = fixedWidthNameHash(name) & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            if (slot.rows == nullptr) return nullptr;
            if (slot.name == name) return slot.rows;
        }
    }

    // A null rows pointer marks an empty slot.
    struct Slot {
        std::string_view name;
        const std::vector<const ExrMappingRow*>* rows = nullptr;
    };
    std::vector<Slot> slots;
    // The size is a power of two, so "& mask" is the remainder by the size.
    std::size_t mask = 0;

    MappingTable() {
        const std::string prefix = "com.kelm.camera.FrmLn";
        names.reserve(50);
        frameLineKeys.reserve(50);
        // The two file-name fields come before all rectangle fields.
        const std::size_t fileOffsets[] = {kFramelineFile1Offset, kFramelineFile2Offset};
        std::vector<ExrMappingRow> frameLineRows;
        for (int file = 0; file < 2; ++file) {
            names.push_back(prefix + "Filename" + std::to_string(file + 1));
            frameLineKeys.push_back({"Frame Line File " + std::to_string(file + 1), names.back()});
            // The row views the string just pushed, which stays in place thanks to the reserve.
            ExrMappingRow row{names.back(), T::Text, H::frameLineText};
            row.offset = static_cast<uint16_t>(fileOffsets[file]);
            frameLineRows.push_back(row);
        }
        // Keys go field by field (all types, then all names, ...), as the camera lists them.
        for (const FrameLineField& field : kFrameLineFields) {
            for (const FramelineRectangleLayout& rectangle : kFramelineRectangles) {
                // The attribute name uses only the last two characters of the rectangle's prefix;
                // the entry name uses the whole prefix.
                const std::string_view line = rectangle.prefix.substr(rectangle.prefix.size() - 2);
                names.push_back(prefix + std::string(line) + std::string(field.attributeSuffix));
                frameLineKeys.push_back(
                    {std::string(rectangle.prefix) + std::string(field.entrySuffix), names.back()});
                ExrMappingRow row{names.back(), field.type, field.handler};
                // The rectangle's offset plus the field's offset within it gives the absolute
                // offset frameLines_ expects.
                row.offset = static_cast<uint16_t>(rectangle.offset + field.offset);
                frameLineRows.push_back(row);
            }
        }
        // Fixed rows come first, so for a name with rows of both kinds the fixed rows run first.
        rows.assign(std::begin(kFixedRows), std::end(kFixedRows));
        rows.insert(rows.end(), frameLineRows.begin(), frameLineRows.end());
        const ExrMappingStart& start = fullStart();
        // Positions come from the full start whatever start a mapping uses; rows without an entry,
        // or with one the theme does not have, keep -1.
        for (ExrMappingRow& row : rows) {
            const auto& positions = start.positions(row.theme);
            const auto position = row.entry.empty() ? positions.end() : positions.find(row.entry);
            if (position != positions.end()) row.position = static_cast<int16_t>(position->second);
        }
        // A name with several rows, such as "timeCode" or "dataWindow", keeps them in table order,
        // and apply runs them in that order.
        for (const ExrMappingRow& row : rows) byName[row.attribute].push_back(&row);
        std::size_t size = 16;
        while (size < 4 * byName.size()) size *= 2;
        slots.resize(size);
        mask = size - 1;
        for (const auto& [name, named] : byName) {
            // Same probing as find, stopping at the first free slot.
            std::size_t i = fixedWidthNameHash(name) & mask;
            while (slots[i].rows != nullptr) i = (i + 1) & mask;
            slots[i] = {name, &named};
        }
    }
};

const MappingTable& mappingTable() {
    // Built on first use; the construction of a function-local static is thread-safe.
    static const MappingTable table;
    return table;
}

}  // namespace

// ---- The mapping ------------------------------------------------------------------------------

ExrMappingStart::ExrMappingStart() : ExrMappingStart(std::vector<EntryOmissions>{}) {}

// Omissions are indexed by theme. A theme beyond the vector's end, or with an empty omission set,
// loses nothing.
ExrMappingStart::ExrMappingStart(std::vector<EntryOmissions> omissions) {
    for (const EntrySet& set : kEntrySets) {
        const EntryOmissions* omitted =
            set.theme < omissions.size() && !omissions[set.theme].empty() ? &omissions[set.theme] : nullptr;
        MetaDataTheme& theme = themes_[set.theme];
        theme.name = set.name;
        std::vector<int16_t>& fromFull = fromFull_[set.theme];
        for (std::string_view entry : set.entries) {
            // "Master TC" is kept even when omitted, because finish copies it into the Time Code
            // theme by name.
            if (omitted != nullptr && entry != "Master TC" && omitted->omits(entry)) {
                // -1 marks an omitted full position; setAt, setTextAt and omittedAt read this
                // marker.
                fromFull.push_back(-1);
                continue;
            }
            // The position the entry gets in this start, which is what the mapping's entries are
            // indexed by.
            fromFull.push_back(static_cast<int16_t>(theme.entries.size()));
            theme.entries.emplace_back(std::string(entry), "", "", "", MetaDataAttributes{});
        }
    }
    // Maps each kept entry name to its position in this start; set looks names up here, so omitted
    // names are not found.
    for (std::size_t t = 0; t < themes_.size(); ++t)
        for (std::size_t e = 0; e < themes_[t].entries.size(); ++e) positions_[t].emplace(themes_[t].entries[e].name, e);
    if (Theme::kFrameLine < omissions.size() && !omissions[Theme::kFrameLine].empty()) {
        // The frame-line entries come in one order whatever their values: which go is known by
        // position.
        std::vector<MetaDataEntry> entries;
        // Builds the entries of a default header only to learn the frame-line entry names and
        // their order; which entries to omit is then known by index.
        addFramelineInformationEntries(FramelineInformation(KelmrawHeader()), entries, false);
        for (const MetaDataEntry& entry : entries)
            frameLinesOmitted_.push_back(omissions[Theme::kFrameLine].omits(entry.name) ? 1 : 0);
        // The omissions are kept so that finish can match by name when a frame produces a
        // different number of entries than this list.
        frameLines_ = std::move(omissions[Theme::kFrameLine]);
    }
}

// A linear search of the entry sets; a theme not in them gives an empty name.
std::string_view ExrAttributeMapping::themeName(Theme theme) {
    for (const EntrySet& set : kEntrySets)
        if (set.theme == theme) return set.name;
    return {};
}

ExrAttributeMapping::ExrAttributeMapping() : ExrAttributeMapping(nullptr) {}

ExrAttributeMapping::ExrAttributeMapping(MetaData* spent, const ExrMappingStart* start)
        : start_(start != nullptr ? start : &fullStart()) {
    for (std::size_t t = 0; t < kThemeCount; ++t) {
        const MetaDataTheme& start = start_->themes_[t];
        MetaDataTheme& theme = themes_[t];
        if (spent != nullptr) {
            // A spent theme is found by name, moved out and erased, so it is used once and
            // whatever the spent data does not match stays in it.
            auto same = std::find_if(spent->begin(), spent->end(), [&](const MetaDataTheme& s) { return s.name == start.name; });
            if (same != spent->end()) {
                theme = std::move(*same);
                spent->erase(same);
            }
        }
        // A theme with its own attributes, or one the spent data did not supply, starts as a fresh
        // copy of the starting theme.
        if (!theme.attributes.empty() || theme.name != start.name) {
            theme = start;
            continue;
        }
        // Only the entry names and their order are compared; the values are emptied further down.
        const bool sameEntries =
            std::equal(theme.entries.begin(), theme.entries.end(), start.entries.begin(), start.entries.end(),
                       [](const MetaDataEntry& a, const MetaDataEntry& b) { return a.name == b.name; });
        // A starting theme without entries, as the frame-line one always is: the spent entries'
        // names go to namePool_, from the last entry to the first.
        if (!sameEntries && start.entries.empty()) {
            // The frame lines: finish fills them, in the kept memory, their names in the
            // memory of the spent ones.
            for (auto entry = theme.entries.rbegin(); entry != theme.entries.rend(); ++entry)
                namePool_.push_back(std::move(entry->name));
            theme.entries.clear();
        } else if (!sameEntries && start.entries.size() > 64) {
            theme = start;
            continue;
        } else if (!sameEntries) {
            // A spent theme that lost entries to a selection set (or has others): the entries
            // it still has in the starting order are kept, the others come from the start.
            // In place, from the back: each kept entry moves only further back.
            std::vector<MetaDataEntry>& entries = theme.entries;
            const std::size_t count = start.entries.size();
            uint64_t kept = 0;  // bit j: starting entry j is a kept one
            std::size_t next = 0;
            // A greedy in-order match. Start [A,B,C,D] against spent [B,D] keeps bits 1 and 3 with
            // next 2. A spent entry the start lacks stops the match: with [B,X,D] only B is kept.
            for (std::size_t j = 0; j < count && next < entries.size(); ++j)
                if (entries[next].name == start.entries[j].name) {
                    kept |= uint64_t{1} << j;
                    ++next;
                }
            // Drops the spent entries after the matched ones, then grows the vector to the
            // starting size.
            entries.resize(next);
            entries.resize(count);
            for (std::size_t j = count; j-- > 0;) {
                if ((kept >> j) & 1) {
                    // A kept entry's old index is never above its new one, so moving from the back
                    // never overwrites an entry that still has to move. In the example D moves
                    // from 1 to 3 and B from 0 to 1, while A and C are copied from the start.
                    if (--next != j) entries[j] = std::move(entries[next]);
                } else {
                    entries[j] = start.entries[j];
                }
            }
        }
        // A spent theme keeps the buffers of its entries: their texts are emptied, and the key
        // attributes a frame sets again are kept until finish (see unset_).
        unset_[t].assign(theme.entries.size(), 1);
        for (MetaDataEntry& entry : theme.entries) {
            entry.value.clear();
            entry.override.clear();
            entry.unit.clear();
            // A lone kFqtKey-style key attribute is kept so entryAt can reuse its string; any
            // other set of attributes is dropped.
            if (entry.attributes.size() != 1 || entry.attributes.begin()->first != kQtKey) entry.attributes.clear();
        }
    }
    themes_[Theme::kFrameLine].entries.reserve(52);
    // Every frame-line byte starts as 0xFF, so a field that no attribute writes reads as all ones.
    frameLines_.fill(0xFF);
}

// Looks the name up among the start's entries, so a name the start omits or does not know is
// ignored.
void ExrAttributeMapping::set(Theme theme, std::string_view entry, std::string value, std::string_view key) {
    // The whole entry is replaced; done in place, its name (the same) and buffers stay. Until
    // finish, each theme holds the start's entries in the start's order.
    const auto& positions = start_->positions_[theme];
    const auto position = positions.find(entry);
    if (position == positions.end()) return;
    entryAt(theme, position->second, key).value = std::move(value);
}

// Takes a full position, not a start position.
bool ExrAttributeMapping::omittedAt(Theme theme, std::size_t position) const {
    return start_->fromFull_[theme][position] < 0;
}

void ExrAttributeMapping::setAt(Theme theme, std::size_t position, std::string value, std::string_view key) {
    // A full position the start omits maps to -1 and the value is dropped.
    const int16_t at = start_->fromFull_[theme][position];
    if (at >= 0) entryAt(theme, static_cast<std::size_t>(at), key).value = std::move(value);
}

void ExrAttributeMapping::setTextAt(Theme theme, std::size_t position, std::string_view value, std::string_view key) {
    // Into the entry's own buffer, which a spent frame's entry brings along.
    const int16_t at = start_->fromFull_[theme][position];
    if (at >= 0) entryAt(theme, static_cast<std::size_t>(at), key).value.assign(value);
}

MetaDataEntry& ExrAttributeMapping::entryAt(Theme theme, std::size_t position, std::string_view key) {
    // The position is already a start position, valid until finish because each theme keeps the
    // start's entries in the start's order.
    MetaDataEntry* found = &themes_[theme].entries[position];
    // A theme copied from the start has no flags, hence the bounds check.
    if (position < unset_[theme].size()) unset_[theme][position] = 0;
    found->override.clear();
    found->unit.clear();
    // A lone key attribute is reassigned in place to keep its buffer; otherwise the attributes are
    // replaced by exactly the key.
    if (found->attributes.size() == 1 && found->attributes.begin()->first == kQtKey) {
        found->attributes.begin()->second.assign(key);
    } else {
        found->attributes.clear();
        found->attributes.emplace(kQtKey, std::string(key));
    }
    return *found;
}

void ExrAttributeMapping::apply(std::string_view name, const ExrValue& value) {
    // Built on the first apply of the process.
    const MappingTable& table = mappingTable();
    const std::vector<const ExrMappingRow*>* found = table.find(name);
    if (found == nullptr) return;
    // Relies on ExrType listing the alternatives in ExrValue's order.
    const auto type = static_cast<ExrType>(value.index());
    for (const ExrMappingRow* row : *found) {
        // A row that sets one entry only is not worked out for an entry the start leaves out.
        if (row->type != type || (row->position >= 0 && row->entry2.empty() && omittedAt(row->theme, row->position)))
            continue;
        row->handler(*this, *row, value);
    }
}

// Call once, after every apply of the frame: it moves the themes out, leaving this mapping's
// themes moved-from.
void ExrAttributeMapping::finish(MetaData& themes, bool debug, bool showKeys) {
    set(Theme::kLens, "Lens Model", lensModel_, "lensModel[Make]");
    set(Theme::kCameraDevice, "Recorder Type", recorderMake_ + " " + recorderModel_ + " " + recorderFirmware_,
        "recorderMake[Model,FirmwareVersion]");
    set(Theme::kCameraDevice, "Camera Product", formatCameraModelSuffix(product_), "com.kelm.camera.Product");
    set(Theme::kCameraDevice, "Camera SubProduct", formatCameraVariant(subProduct_, product_, nullptr),
        "com.kelm.camera.SubProduct");
    // Kept key attributes of entries this frame did not set go: such an entry has none.
    for (std::size_t t = 0; t < kThemeCount; ++t) {
        // An entry this frame did not set keeps no attributes, so a key kept from a spent frame
        // does not linger.
        for (std::size_t e = 0; e < unset_[t].size(); ++e)
            if (unset_[t][e] != 0) themes_[t].entries[e].attributes.clear();
        unset_[t].clear();
    }

    MetaDataTheme& frameLine = themes_[Theme::kFrameLine];
    {
        // The names scope covers only the building of the frame-line entries, which gets namePool_
        // passed to it.
        const EntryNamePoolScope names(&namePool_);
        addFramelineInformationEntries(FramelineInformation(frameLines_), frameLine.entries, debug);
    }
    // The frame-line entries are filtered here because they are built from the header and not set
    // one by one.
    if (!start_->frameLines_.empty()) {
        // Those the start leaves out go, their names to the next frame's.
        std::vector<MetaDataEntry>& entries = frameLine.entries;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Uses the per-index flags when the entry count matches the start's list, and
            // otherwise matches each entry by name.
            const bool omitted = entries.size() == start_->frameLinesOmitted_.size()
                                     ? start_->frameLinesOmitted_[i] != 0
                                     : start_->frameLines_.omits(entries[i].name);
            if (omitted) {
                namePool_.push_back(std::move(entries[i].name));
                continue;
            }
            // Stable in-place compaction: the kept entries keep their order, and the names of
            // those dropped go to namePool_.
            if (kept != i) entries[kept] = std::move(entries[i]);
            ++kept;
        }
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
    }
    // The keys are attached by entry name, so keys for entries that are omitted or missing attach
    // to nothing.
    if (showKeys) {
        for (const MappingTable::FrameLineKey& key : mappingTable().frameLineKeys)
            frameLine.addEntryAttribute(key.entry, kQtKey, key.attribute);
    }

    MetaDataTheme timeCode;
    timeCode.name = "Time Code";
    // A copy of "Master TC", which the start never omits, taken after its value was set.
    timeCode.entries.push_back(themes_[Theme::kCameraDevice].getEntry("Master TC"));

    // The reserve covers the Time Code theme and every mapped theme, so the inserts below do not
    // reallocate repeatedly.
    themes.reserve(themes.size() + kThemeCount + 1);
    // Time Code goes in front of any themes already in the output; the mapped themes follow at the
    // end, in kOutputOrder.
    themes.insert(themes.begin(), std::move(timeCode));
    for (Theme theme : kOutputOrder) themes.push_back(std::move(themes_[theme]));
}
