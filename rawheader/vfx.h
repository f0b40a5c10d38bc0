// The VFX section of the frame header (bytes 1080-1263): GPS position, camera position,
// pan, tilt and roll, master/slave role, 3D eye and partner camera; its entries go under
// "VFX Information".
#pragma once

#include "foundation/metadata_theme.h"
#include "rawheader/kelmraw_header.h"

#include <cstdint>
#include <string>
#include <vector>

// Absolute header offsets of the section's fields.
inline constexpr std::size_t kVfxGpsLatitudeNorthOffset = 1084;  // u32: 1 north, 0 south
inline constexpr std::size_t kVfxGpsLatitudeOffset = 1088;       // u32, 1e-7 degree
inline constexpr std::size_t kVfxGpsLongitudeEastOffset = 1092;  // u32: 1 east, 0 west
inline constexpr std::size_t kVfxGpsLongitudeOffset = 1096;      // u32, 1e-7 degree
inline constexpr std::size_t kVfxCameraXOffset = 1100;           // u32, millimetres
inline constexpr std::size_t kVfxCameraYOffset = 1104;
inline constexpr std::size_t kVfxCameraZOffset = 1108;
inline constexpr std::size_t kVfxCameraPanOffset = 1112;         // u32, low 16 bits signed tenths of a degree
inline constexpr std::size_t kVfxCameraTiltOffset = 1116;
inline constexpr std::size_t kVfxCameraRollOffset = 1120;
inline constexpr std::size_t kVfxMasterSlaveOffset = 1124;       // u32: 0 independent, 1 master, 2 slave
inline constexpr std::size_t kVfxEye3dOffset = 1128;             // u32: 0 single, 1 left, 2 right, 3 multi
inline constexpr std::size_t kVfxPartnerCameraIdOffset = 1132;   // u32

// Appends "Valid VfxInformation" and the ten entries after it; "Partner Camera ID" follows
// as a twelfth entry only for a left or right eye with a set partner id.
void addVfxInformationEntries(const VfxInformation& section, std::vector<MetaDataEntry>& entries,
                              bool debug);
// Appends only "GPS Latitude", "GPS Longitude" and "Camera Pan", as the above makes them: the
// entries that follow the camera's position from frame to frame.
void addVfxPositionEntries(const VfxInformation& section, std::vector<MetaDataEntry>& entries, bool debug);

// `hemisphereAndValue` points at the 8 bytes of a hemisphere word and its coordinate word:
// "--" when all 8 bytes are 0xFF, else "%2.8f " of the coordinate / 1e7 followed by the
// hemisphere ("N"/"S", "E"/"W", "??" for any other word).
std::string formatGpsLatitude(const uint8_t* hemisphereAndValue);
std::string formatGpsLongitude(const uint8_t* hemisphereAndValue);
// "--" for all ones, else millimetres / 1000 (single precision) as "%3.3f" [" m"].
std::string formatCameraPosition(uint32_t value, bool withUnit);
// "--" for all ones, else the low 16 bits as signed tenths (single precision) as "%3.3f"
// [" degrees"]; the high 16 bits are ignored.
std::string formatTenthsOfDegree(uint32_t value, bool withUnit);
// -1 "--", 0 "independent", 1 "master", 2 "slave", else "unknown".
std::string formatMasterSlave(int32_t value);
// -1 "--", 0 "single", 1 "left eye", 2 "right eye", 3 "multi", else "unknown".
std::string formatEye(int32_t value);
