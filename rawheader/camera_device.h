// The camera device section (header bytes 352 to 879): camera identity, software package,
// system image date and time, exposure, frame rates, eight timecodes, recording medium,
// UMID and UUID; its entry builder, the timecode record with its entries, and the camera
// name tables that the clip readers and the engine share.
#pragma once

#include "foundation/metadata_theme.h"
#include "rawheader/kelmraw_header.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Field offsets (absolute header offsets).
inline constexpr std::size_t kCameraTypeIdOffset = 356;
inline constexpr std::size_t kCameraRevisionOffset = 360;
inline constexpr std::size_t kSupVersionOffset = 364;
inline constexpr std::size_t kCameraSerialNumberOffset = 368;
inline constexpr std::size_t kCameraIdOffset = 372;
inline constexpr std::size_t kCameraIndexOffset = 376;
inline constexpr std::size_t kSystemImageCreationDateOffset = 380;
inline constexpr std::size_t kSystemImageCreationTimeOffset = 384;
inline constexpr std::size_t kSystemImageTimezoneOffsetOffset = 388;
inline constexpr std::size_t kSystemImageTimezoneDstOffset = 392;
inline constexpr std::size_t kExposureTimeOffset = 396;
inline constexpr std::size_t kShutterAngleOffset = 400;
inline constexpr std::size_t kSensorFpsOffset = 416;
inline constexpr std::size_t kProjectFpsOffset = 420;
inline constexpr std::size_t kMasterTcOffset = 424;  // then the other seven, 16 bytes apart
inline constexpr std::size_t kStorageMediaSerialTextOffset = 584, kStorageMediaSerialTextLength = 32;
inline constexpr std::size_t kStorageMediaSerialNumberOffset = 616;  // u64
inline constexpr std::size_t kSmpteUmidOffset = 636, kSmpteUmidLength = 32;
inline constexpr std::size_t kCameraFamilyOffset = 668, kCameraFamilyLength = 8;
inline constexpr std::size_t kRecorderTypeOffset = 676, kRecorderTypeLength = 32;
inline constexpr std::size_t kDeviceFlagsOffset = 708;
inline constexpr std::size_t kExposurePhaseOffset = 712;
inline constexpr std::size_t kSubsecondFrameCountOffset = 716;
inline constexpr std::size_t kUuidOffset = 720, kUuidLength = 16;
inline constexpr std::size_t kSupNameOffset = 736, kSupNameLength = 24;
inline constexpr std::size_t kCameraModelOffset = 760, kCameraModelLength = 20;
inline constexpr std::size_t kCameraProductOffset = 780;     // u16
inline constexpr std::size_t kCameraSubProductOffset = 782;  // u16

// The header's 16-byte timecode record: BCD time (hours in the most significant byte),
// frame count, time base in thousandths of a frame per second with the drop-frame flag in
// bit 31, and four user-bit bytes. All ones in every word means unset.
struct HeaderTimecode {
    static constexpr std::size_t kSize = 16;

    uint32_t timecode = 0xFFFFFFFFu;
    uint32_t frameCount = 0xFFFFFFFFu;
    uint32_t timeBase = 0xFFFFFFFFu;
    uint32_t userBits = 0xFFFFFFFFu;

    // The record at absolute header offset `offset` (it must lie inside `fields`).
    static HeaderTimecode read(const KelmrawFields& fields, std::size_t offset);
    bool isSet() const {
        return (timecode & frameCount & timeBase & userBits) != 0xFFFFFFFFu;
    }
    friend bool operator==(const HeaderTimecode&, const HeaderTimecode&) = default;
};

// The base names of the section's eight timecode records, in header order (the first at
// kMasterTcOffset, the others 16 bytes apart).
inline constexpr std::string_view kCameraDeviceTimecodeNames[] = {
    "Master TC",        "Ext LTC",      "Ext VITC",     "Free Run Time of Day TC",
    "Free Run User TC", "Edge Code TC", "Clip Code TC", "Rec Run TC",
};

// Appends the five entries of one record: name, name + " Drop Frame", " Time Base",
// " Frame Count", " User Info". An unset record gives five "--" without attributes; with
// `debug` a set record's entries get their "Hex" attributes.
void addTimecodeEntries(std::string_view name, const HeaderTimecode& record,
                        std::vector<MetaDataEntry>& entries, bool debug);
// Makes the five entries that addTimecodeEntries(name, before, entries, debug) appended (in
// `five`) those it appends for `after`: only the values made from words that changed are
// formatted again; names and units stay. Nothing when `five` does not hold five entries.
void refreshTimecodeEntries(const HeaderTimecode& before, const HeaderTimecode& after, std::span<MetaDataEntry> five,
                            bool debug);
// Gives those five entries of `theme` (the first of each name; absent ones skipped) the
// "Hex" attribute that debug mode of addTimecodeEntries gives, set record or not; an
// existing "Hex" stays.
void addTimecodeHexAttributes(std::string_view name, const HeaderTimecode& record,
                              MetaDataTheme& theme);

// The 68 entries of the section, in the order of the report (not the byte layout).
void addCameraDeviceInformationEntries(const CameraDeviceInformation& section,
                                       std::vector<MetaDataEntry>& entries, bool debug);

// Value formatters; "--" for an all-ones value unless said otherwise.
std::string formatBcdDate(uint32_t v);          // "2019/05/23"
std::string formatBcdTime(uint32_t v);          // "14:05:33:12", no unset test
std::string formatBcdHoursMinutes(uint32_t v);  // bits 15-0: "02:00", no unset test
std::string formatTimezoneOffset(uint32_t v);   // "UTC+02:00", "UTC-01:30", "UTC?02:00"
std::string formatExposureTime(uint32_t v);     // microseconds: "20.833 ms"
std::string formatShutterAngle(uint32_t v, bool withUnit);  // "172.800[ degrees]"
std::string formatFrameRate(uint32_t v);        // thousandths: "23.976"
std::string formatCameraIndex(uint32_t v);      // "A".."Z", else "0x1b"
std::string fourCcToText(uint32_t v);           // "ABCD"; bytes outside 0x20..0x7F give '?'
std::string formatSupVersion(uint32_t v);       // decimal through a text stream
std::string formatHexByte(uint8_t b);           // "0A"
std::string formatUuid(const uint8_t* bytes16); // 8-4-4-4-12 hex digits, "--" per 0xFF byte
std::string formatSmpteUmid(const uint8_t* bytes32);
// The u64 serial number in lower-case hex; when both halves are all ones, the 32-byte text
// instead ("--" when its first byte is 0xFF).
std::string formatStorageMediaSerial(uint64_t number, const uint8_t* text32);
std::string formatCameraFamily(uint32_t typeId);        // camera type names; "Unknown"
std::string formatCameraModelSuffix(uint16_t product);  // product names; "" for others
// Variant suffixes, each with a leading blank; `supName` is the 24-byte field (or null).
std::string formatCameraVariant(uint16_t subProduct, uint16_t product, const uint8_t* supName);
// The character after the first '_' of the (at most 24-character) text, minus '0'; 0 when
// there is none or `text` is null.
int supNameVariantDigit(const uint8_t* text);
// Camera type id 1 to 9 of an exact model name; 255 otherwise, after "unhandled camera type
// <name>" on standard error (and to the thread's diagnostic sink at level 3, foundation/diagnostics.h).
uint32_t cameraTypeFromModelName(std::string_view modelName);
