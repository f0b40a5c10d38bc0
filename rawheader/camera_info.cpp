/*
 * Turns the camera information section into display entries through one row table, which
 * appendFieldEntries walks in order. Each row gives a name, an absolute header offset, a width of
 * four bytes, a formatter and a unit. Temperatures and voltages share formatTenths, the masking
 * switch has its own formatter, and the offset and size words are plain u32 rows.
 */
#include "rawheader/camera_info.h"

#include "rawheader/section_common.h"

std::string formatTenths(uint32_t v) {
    if (!isSetU32(v))
        return "--";
    return streamFormatDouble(static_cast<double>(static_cast<float>(v)) / 10.0,
                              FloatNotation::Default);
}

namespace {

std::string formatPixelMasking(uint32_t v) {
    if (!isSetU32(v))
        return "--";
    // Only the low byte decides, so a set word of 0x100 shows "OFF". A low byte other than 0 or 1
    // gives an empty value, not "--".
    switch (v & 0xFF) {
    case 1: return "ON";
    case 0: return "OFF";
    default: return "";
    }
}

constexpr FieldRow tenthsRow(std::string_view name, uint16_t offset, std::string_view unit) {
    return FieldRow{name, offset, 4, u32Field<formatTenths>, unit};
}

constexpr FieldRow kCameraInfoRows[] = {
    validityRow("Valid CameraInformation", kCameraInfoOffset),
    tenthsRow("Sensor Temp", 2040, "degC"),
    tenthsRow("Klog Fpga Temp", 2044, "degC"),
    tenthsRow("Kpic Fpga Temp", 2048, "degC"),
    tenthsRow("Kcom Fpga Temp", 2052, "degC"),
    tenthsRow("Klog Board Temp", 2056, "degC"),
    tenthsRow("Kpic Board Temp", 2060, "degC"),
    tenthsRow("Kcom Board Temp", 2064, "degC"),
    tenthsRow("Main Voltage", 2068, "V"),
    tenthsRow("OnBoard Voltage", 2072, "V"),
    {"User Pixel Masking", 2076, 4, u32Field<formatPixelMasking>, ""},
    u32Row("User Pixel Masking Data Offset", 2080),
    u32Row("User Pixel Masking Data Size", 2084),
    u32Row("Defect Correction Data", 2088),
    u32Row("Defect Correction Data Offset", 2092),
    u32Row("Defect Correction Data Size", 2096),
};

}  // namespace

void addCameraInformationEntries(const CameraInformation& section,
                                 std::vector<MetaDataEntry>& entries, bool debug) {
    appendFieldEntries(section, kCameraInfoRows, entries, debug);
}
