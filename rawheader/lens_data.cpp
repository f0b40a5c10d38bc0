/*
 * Builds and refreshes the "Lens Information" entries from one row table, kLensRows, which
 * appendFieldEntries walks in order, so the row order is the entry order. Most rows format only
 * their own bytes. The focus distance, both iris rows and the ND density instead read other fields
 * through section callbacks, and kAlsoReads lists those extra reads for the refresh plan. The
 * focus distance unit comes from the distance unit field, so the builder fills it in after
 * appending and the refresh recomputes it only when that field changed. The public formatters turn
 * raw codes into text, with "--" for unset values.
 */
#include "rawheader/lens_data.h"

#include "rawheader/section_common.h"
#include "rawheader/section_refresh.h"

#include <algorithm>

namespace {

// T-stops by stop index.
constexpr double kTStops[] = {0.7, 1, 1.4, 2, 2.8, 4, 5.6, 8, 11, 16, 22, 32, 45, 64, 90, 128, 180, 256};

// Without a lens model the iris is not shown.
bool irisShown(const KelmrawFields& s) {
    // The iris is shown only when its word is set and the lens model text is set. formatFixedText
    // gives "--" when every model byte is 0x00 or 0xFF.
    return isSetU32(s.u32(kLensIrisOffset)) &&
           formatFixedText(s.raw(kLensModelOffset, kLensModelWidth).data(), kLensModelWidth) != "--";
}
std::string irisValue(const KelmrawFields& s, bool) {
    // The iris is read as s32 here so that the codes -1, -2 and -3 reach formatIrisValue's switch.
    // The debug flag is ignored.
    return irisShown(s) ? formatIrisValue(s.s32(kLensIrisOffset)) : "--";
}
std::string linearIrisValue(const KelmrawFields& s, bool) {
    // The linear iris shares the iris bytes and the same model rule, but prints the raw u32
    // through the stream formatter of the global locale.
    return irisShown(s) ? streamFormatUnsigned(s.u32(kLensIrisOffset)) : "--";
}
std::string focusDistanceValue(const KelmrawFields& s, bool) {
    // Both words are passed because a zero or unset focus is told apart by whether the focal
    // length is set.
    return formatFocusDistance(s.u32(kLensFocusDistanceOffset), s.u32(kLensFocalLengthOffset));
}
std::string ndFilterDensityValue(const KelmrawFields& s, bool) {
    return formatNdFilterDensity(s.u16(kLensNdFilterTypeOffset), s.u16(kLensNdFilterDensityOffset));
}
std::string byteField(const uint8_t* p) { return formatUnsignedByte(*p); }
// Unlike formatYesNoStrict, any set value other than 0 gives "yes" here; only all ones gives "--".
std::string efLensField(const uint8_t* p) {
    const uint32_t v = platform::loadLE32(p);
    return !isSetU32(v) ? "--" : v == 0 ? "no" : "yes";
}

constexpr FieldRow u16Row(std::string_view name, uint16_t offset) {
    return {name, offset, 2, u16Field<formatUnsignedShort>, ""};
}
constexpr FieldRow u8Row(std::string_view name, uint16_t offset) {
    return {name, offset, 1, byteField, ""};
}

constexpr FieldRow kLensRows[] = {
    validityRow("Valid LensDataInformation", kLensDataOffset),
    {"Lens Model", kLensModelOffset, kLensModelWidth, textField<kLensModelWidth>, ""},
    u32Row("Lens Serial Number", kLensSerialNumberOffset),
    {"Lens Distance Unit", kLensDistanceUnitOffset, 4, u32Field<formatDistanceUnit>, ""},
    // The unit is the distance unit's text; the builder sets it.
    {"Lens Focus Distance", kLensFocusDistanceOffset, 4, nullptr, "", focusDistanceValue},
    {"Lens Focal Length", kLensFocalLengthOffset, 4, u32Field<formatThousandths>, "mm"},
    {"Lens Iris", kLensIrisOffset, 4, nullptr, "", irisValue},
    u16Row("RawEncoderFocus RawWqn", 952),
    u16Row("RawEncoderFocus RawMotor", 954),
    u16Row("RawEncoderFocal RawWqn", 956),
    u16Row("RawEncoderFocal RawMotor", 958),
    u16Row("RawEncoderIris RawWqn", 960),
    u16Row("RawEncoderIris RawMotor", 962),
    // The limits are shown focus WQN, focus motor, focal WQN, focal motor, iris WQN, iris
    // motor; the header keeps all WQN limits before the motor's.
    u16Row("EncoderLimFocusWqnMin", 964),
    u16Row("EncoderLimFocusWqnMax", 966),
    u16Row("EncoderLimFocusMotorMin", 976),
    u16Row("EncoderLimFocusMotorMax", 978),
    u16Row("EncoderLimFocalWqnMin", 968),
    u16Row("EncoderLimFocalWqnMax", 970),
    u16Row("EncoderLimFocalMotorMin", 980),
    u16Row("EncoderLimFocalMotorMax", 982),
    u16Row("EncoderLimIrisWqnMin", 972),
    u16Row("EncoderLimIrisWqnMax", 974),
    u16Row("EncoderLimIrisMotorMin", 984),
    u16Row("EncoderLimIrisMotorMax", 986),
    u8Row("Wqn Lag Type", kLensWqnLagTypeOffset),
    u8Row("Wqn Lag Value", kLensWqnLagValueOffset),
    u8Row("RawEncoderLagType", kLensRawEncoderLagTypeOffset),
    u8Row("RawEncoderLagValue", kLensRawEncoderLagValueOffset),
    {"Lens Linear Iris", kLensIrisOffset, 4, nullptr, "", linearIrisValue},
    {"ND Filter Type", kLensNdFilterTypeOffset, 2, u16Field<formatNdFilterType>, ""},
    {"ND Filter Density", kLensNdFilterDensityOffset, 2, nullptr, "", ndFilterDensityValue},
    {"UV Filter", kLensUvFilterOffset, 4, u32Field<formatYesNoStrict>, ""},
    {"IR Filter", kLensIrFilterOffset, 4, u32Field<formatYesNoStrict>, ""},
    {"IR BlackFilter", kLensIrBlackFilterOffset, 4, u32Field<formatYesNoStrict>, ""},
    {"EF Lens IS active", kLensEfLensIsActiveOffset, 4, efLensField, ""},
};
// The zero-based index of "Lens Focus Distance" in kLensRows (validity, model, serial, unit,
// focus). It must follow the table if rows are inserted before it.
constexpr std::size_t kFocusDistanceRow = 4;
// What the section formatters above read besides their own fields.
constexpr FieldAlsoReads kAlsoReads[] = {
    {kLensFocusDistanceOffset, kLensFocalLengthOffset, 4},   // unset focus: by the focal length
    {kLensIrisOffset, kLensModelOffset, kLensModelWidth},    // both iris rows: shown with a model
    {kLensNdFilterDensityOffset, kLensNdFilterTypeOffset, 2},
};

}  // namespace

std::string formatIrisValue(int32_t iris) {
    switch (iris) {
    case -1: return "--";
    case -2: return "Iris Closed";
    case -3: return "Iris Near Close";
    default: break;
    }
    // 50 is half a tenth of a stop, so the text rounds to the nearest tenth. For example 2950
    // gives c 3000, stop 3, tenths 0, and so "2.0".
    const int64_t c = int64_t{iris} + 50;  // wide: a value near INT32_MAX must not overflow
    const int64_t stop = c / 1000;
    const int64_t remainder = c - 1000 * stop;
    // There are 18 stops, so any c of 18000 or more (an iris of 17950 or more) is out of bounds.
    // For example 2850 gives c 2900, stop 2 (1.4) and remainder 900.
    if (stop < 0 || stop >= static_cast<int64_t>(std::size(kTStops)))
        return formatString("aperture %d out of bounds", iris);
    // A remainder of 900 gives 9 tenths, so 2850 prints "1.4 + 9/10".
    const int tenths = static_cast<int>(remainder / 100);
    if (tenths == 0)
        return printfDouble("%.1f", kTStops[stop]);
    // As "%.1f + %d/10" prints it, without a printf of the whole text.
    return printfDouble("%.1f", kTStops[stop]).append(" + ").append(std::to_string(tenths)).append("/10");
}

std::string formatThousandths(uint32_t value) {
    return isSetU32(value) ? printfDouble("%.3f", value / 1000.0) : "--";
}

std::string formatFocusDistance(uint32_t focus, uint32_t focalLength) {
    // Zero reads as 0.000 only when the focal length is unset. With a set focal length it is shown
    // as unset.
    if (focus == 0)
        return isSetU32(focalLength) ? "--" : "0.000";
    // An unset focus with a set focal length means infinity. Otherwise, for example, 1500 prints
    // "1.500".
    if (!isSetU32(focus))
        return isSetU32(focalLength) ? "INF" : "--";
    return printfDouble("%.3f", focus / 1000.0);
}

std::string formatDistanceUnit(uint32_t value) {
    return !isSetU32(value) ? "--" : value == 0 ? "Inch" : "Meter";
}

std::string formatUnsignedByte(uint8_t value) {
    return isSetU8(value) ? std::to_string(value) : "--";
}

std::string formatUnsignedShort(uint16_t value) {
    return isSetU16(value) ? std::to_string(value) : "--";
}

std::string formatNdFilterType(uint16_t type) {
    static constexpr const char* kNames[] = {"No Filter",    "ND 1.4 Rev A", "ND 0.6 Rev A",
                                             "ND 1.2 Rev A", "ND 2.1 Rev A", "ND 1.8 Rev A"};
    // Codes 0 to 5 are named, 0xFFFF gives "--", and any other code is shown by number, for
    // example "Unknown ND Filter Type 7".
    if (type < std::size(kNames))
        return kNames[type];
    if (!isSetU16(type))
        return "--";
    return formatString("Unknown ND Filter Type %d", type);
}

std::string formatNdFilterDensity(uint16_t type, uint16_t density) {
    // Type 0 is "No Filter", so no density is shown for it. Otherwise 1200 prints "1.2".
    if (!isSetU16(density) || type == 0)
        return "--";
    return printfDouble("%2.1f", density / 1000.0);
}

std::string formatYesNoStrict(uint32_t value) {
    switch (value) {
    case 0: return "no";
    case 1: return "yes";
    default: return "--";
    }
}

void addLensDataInformationEntries(const LensDataInformation& lensSection,
                                   std::vector<MetaDataEntry>& entries,
                                   const CameraDeviceInformation& /*cameraDeviceSection*/, bool debug) {
    // Remembered so the name search below looks only at the entries this call appended, not at an
    // earlier entry with the same name.
    const std::size_t first = entries.size();
    appendFieldEntries(lensSection, kLensRows, entries, debug);
    // Rows a caller omits are not there: the focus distance is found by its name.
    const std::string_view focusName = kLensRows[kFocusDistanceRow].name;
    auto focus = std::find_if(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(),
                              [focusName](const MetaDataEntry& e) { return e.name == focusName; });
    // No match means the focus row was omitted, and then no unit is set.
    if (focus != entries.end())
        focus->unit = formatDistanceUnit(lensSection.u32(kLensDistanceUnitOffset));
}

bool refreshLensDataInformationEntries(const LensDataInformation& before, const LensDataInformation& after,
                                       std::vector<MetaDataEntry>& entries, FieldEntryRefresh& refresh) {
    // The plan is made once and reused on later calls. When it cannot be made, false is returned
    // and nothing is applied.
    if (!refresh.planned() && !refresh.plan(kLensRows, kAlsoReads, entries))
        return false;
    refresh.apply(before, after, entries);
    // The unit is not a field of its row, so apply does not update it. It is recomputed only when
    // the distance unit word changed, and entryOf gives null when the row has no entry.
    if (before.u32(kLensDistanceUnitOffset) != after.u32(kLensDistanceUnitOffset)) {
        if (MetaDataEntry* focus = refresh.entryOf(kLensRows[kFocusDistanceRow], entries))
            focus->unit = formatDistanceUnit(after.u32(kLensDistanceUnitOffset));
    }
    return true;
}
