/*
 * Formats the VFX section's fields into metadata entries through a table of field rows. Each row
 * names an entry and gives its header offset and width, a formatter, a unit and, for the GPS rows,
 * a labelled hex function. addVfxInformationEntries appends the eleven fixed rows, then the
 * partner row when withPartner holds. refreshVfxInformationEntries updates such a list in place
 * and refuses when partner presence differs between the two sections. addVfxPositionEntries
 * appends only the latitude, longitude and pan rows.
 */
#include "rawheader/vfx.h"

#include "rawheader/section_common.h"
#include "rawheader/section_refresh.h"

namespace {

std::string formatGps(const uint8_t* field, const char* positive, const char* negative) {
    if (!isSetBytes(field, 8))
        return "--";
    const uint32_t hemisphere = platform::loadLE32(field);
    // An unsigned coordinate in units of 1e-7 degree, divided in double: 481234567 gives
    // 48.1234567.
    const double degrees = platform::loadLE32(field + 4) / 1e7;
    const char* suffix = hemisphere == 1 ? positive : hemisphere == 0 ? negative : "??";
    return printfDouble("%2.8f ", degrees).append(suffix);
}

std::string formatThreeDecimals(float value, bool withUnit, const char* unit) {
    std::string text = printfDouble("%3.3f", static_cast<double>(value));
    if (withUnit)
        text.append(" ").append(unit);
    return text;
}

// The hex of a hemisphere word and its coordinate word, each labelled.
std::string latitudeHex(const uint8_t* p) {
    return "North: " + formatHexU32(platform::loadLE32(p)) + " Latitude: " + formatHexU32(platform::loadLE32(p + 4));
}
std::string longitudeHex(const uint8_t* p) {
    return "East: " + formatHexU32(platform::loadLE32(p)) + " Longitude: " + formatHexU32(platform::loadLE32(p + 4));
}

// These adapters read the 32-bit word at the row's offset and format it without a unit; the row
// table below supplies the unit.
std::string positionField(const uint8_t* p) { return formatCameraPosition(platform::loadLE32(p), false); }
std::string angleField(const uint8_t* p) { return formatTenthsOfDegree(platform::loadLE32(p), false); }
// The signed cast turns all ones into -1, which formats as "--".
std::string masterSlaveField(const uint8_t* p) { return formatMasterSlave(static_cast<int32_t>(platform::loadLE32(p))); }
std::string eyeField(const uint8_t* p) { return formatEye(static_cast<int32_t>(platform::loadLE32(p))); }

// Entries 1 to 11; "Partner Camera ID" may follow.
constexpr FieldRow kVfxRows[] = {
    validityRow("Valid VfxInformation", kVfxOffset),
    {"GPS Latitude", kVfxGpsLatitudeNorthOffset, 8, formatGpsLatitude, "", nullptr, latitudeHex},
    {"GPS Longitude", kVfxGpsLongitudeEastOffset, 8, formatGpsLongitude, "", nullptr, longitudeHex},
    {"Camera X", kVfxCameraXOffset, 4, positionField, "m"},
    {"Camera Y", kVfxCameraYOffset, 4, positionField, "m"},
    {"Camera Z", kVfxCameraZOffset, 4, positionField, "m"},
    {"Camera Pan", kVfxCameraPanOffset, 4, angleField, "degrees"},
    {"Camera Tilt", kVfxCameraTiltOffset, 4, angleField, "degrees"},
    {"Camera Roll", kVfxCameraRollOffset, 4, angleField, "degrees"},
    {"Master Slave Setup Info", kVfxMasterSlaveOffset, 4, masterSlaveField, ""},
    {"3D Eye Info", kVfxEye3dOffset, 4, eyeField, ""},
};

// Appended only when withPartner holds, so kVfxRows stays the fixed eleven rows.
constexpr FieldRow kPartnerRow = u32Row("Partner Camera ID", kVfxPartnerCameraIdOffset);
// The rows of the theme with its partner entry, as the entries follow each other.
constexpr FieldRow kRowsAndPartner[] = {kVfxRows[0], kVfxRows[1], kVfxRows[2], kVfxRows[3],
                                        kVfxRows[4], kVfxRows[5], kVfxRows[6], kVfxRows[7],
                                        kVfxRows[8], kVfxRows[9], kVfxRows[10], kPartnerRow};
// Only the count is checked; the order must be kept in step with kVfxRows by hand.
static_assert(std::size(kRowsAndPartner) == std::size(kVfxRows) + 1);

// Whether the theme has its partner entry.
bool withPartner(const VfxInformation& section) {
    const uint32_t eye = section.u32(kVfxEye3dOffset);
    // A partner id of 0 counts as set; only all ones does not.
    return (eye == 1 || eye == 2) && isSetU32(section.u32(kVfxPartnerCameraIdOffset));
}

// Indices 1, 2 and 6: GPS Latitude, GPS Longitude and Camera Pan.
constexpr FieldRow kPositionRows[] = {kVfxRows[1], kVfxRows[2], kVfxRows[6]};

}  // namespace

std::string formatGpsLatitude(const uint8_t* hemisphereAndValue) {
    return formatGps(hemisphereAndValue, "N", "S");
}

std::string formatGpsLongitude(const uint8_t* hemisphereAndValue) {
    return formatGps(hemisphereAndValue, "E", "W");
}

std::string formatCameraPosition(uint32_t value, bool withUnit) {
    if (!isSetU32(value))
        return "--";
    // Single-precision division: 1500 mm gives 1.5, printed as "1.500".
    return formatThreeDecimals(static_cast<float>(value) / 1000.0f, withUnit, "m");
}

std::string formatTenthsOfDegree(uint32_t value, bool withUnit) {
    if (!isSetU32(value))
        return "--";
    // The all-ones check covers the whole word, but only the low half is read: 0x0000FFFF is -1
    // tenth, so "-0.100".
    const auto tenths = static_cast<int16_t>(value & 0xFFFF);
    return formatThreeDecimals(static_cast<float>(tenths) / 10.0f, withUnit, "degrees");
}

std::string formatMasterSlave(int32_t value) {
    switch (value) {
    case -1: return "--";
    case 0: return "independent";
    case 1: return "master";
    case 2: return "slave";
    default: return "unknown";
    }
}

std::string formatEye(int32_t value) {
    switch (value) {
    case -1: return "--";
    case 0: return "single";
    case 1: return "left eye";
    case 2: return "right eye";
    case 3: return "multi";
    default: return "unknown";
    }
}

void addVfxInformationEntries(const VfxInformation& section, std::vector<MetaDataEntry>& entries,
                              bool debug) {
    // Room for the eleven fixed entries and the possible partner entry.
    reserveEntries(entries, std::size(kVfxRows) + 1);
    appendFieldEntries(section, kVfxRows, entries, debug);
    if (withPartner(section))
        appendFieldEntries(section, {&kPartnerRow, 1}, entries, debug);
}

bool refreshVfxInformationEntries(const VfxInformation& before, const VfxInformation& after,
                                  std::vector<MetaDataEntry>& entries, FieldEntryRefresh& refresh) {
    // The partner row changes the number of entries, which an in-place refresh cannot do, so the
    // caller must rebuild.
    if (withPartner(before) != withPartner(after))
        return false;
    // Plans once, on the first call, against the entries as they stand, over all twelve rows; if
    // planning fails the refresh refuses.
    if (!refresh.planned() && !refresh.plan(kRowsAndPartner, {}, entries))
        return false;
    refresh.apply(before, after, entries);
    return true;
}

void addVfxPositionEntries(const VfxInformation& section, std::vector<MetaDataEntry>& entries, bool debug) {
    appendFieldEntries(section, kPositionRows, entries, debug);
}
