// Absolute header offsets of the fields that the header <-> metadata container conversions
// read and write. Integers are little-endian; widths are given with each field.
#pragma once

#include "foundation/metadata_container.h"

#include <array>
#include <cstddef>

namespace containerfields {

// Image data section.
inline constexpr std::size_t kImageWidth = 20;             // u32
inline constexpr std::size_t kImageHeight = 24;            // u32
inline constexpr std::size_t kActiveImageRect = 36;        // 4 x u32: left, top, width, height
inline constexpr std::size_t kFullImageRect = 52;          // 4 x u32: left, top, width, height

// Image content section.
inline constexpr std::size_t kColorVersion = 88;           // u32
inline constexpr std::size_t kWhiteBalance = 92;           // u32 kelvin
inline constexpr std::size_t kTint = 96;                   // f32 colour-correction units
inline constexpr std::size_t kWbFactors = 100;             // 3 x f32 r, g, b
inline constexpr std::size_t kExposureIndex = 116;         // u32
inline constexpr std::size_t kColorMatrix = 128;           // 12 x f32, rows of (r, g, b, offset)
inline constexpr std::size_t kTargetColorSpace = 188;      // u32
inline constexpr std::size_t kSharpness = 192;             // u32
inline constexpr std::size_t kLensSqueeze = 196;           // f32
inline constexpr std::size_t kImageOrientation = 200;      // u32
inline constexpr std::size_t kLookName = 204;              // 32-byte text
inline constexpr std::size_t kLookNameWidth = 32;
inline constexpr std::size_t kLookLutMode = 236;           // u32
inline constexpr std::size_t kLiveGradingFlags = 248;      // u32, bits 24 to 26
inline constexpr std::size_t kCdlSaturation = 252;         // f32
inline constexpr std::size_t kCdlSlope = 256;              // 3 x f32
inline constexpr std::size_t kCdlOffset = 268;             // 3 x f32
inline constexpr std::size_t kCdlPower = 280;              // 3 x f32
inline constexpr std::size_t kPrinterLights = 292;         // 3 x f32
inline constexpr std::size_t kCdlMode = 304;               // u32
inline constexpr std::size_t kColorOrder = 316;            // u32

// Camera device section.
inline constexpr std::size_t kCameraType = 356;            // u32
inline constexpr std::size_t kCameraRevision = 360;        // u32
inline constexpr std::size_t kSoftwareVersion = 364;       // u32
inline constexpr std::size_t kSerialNumber = 368;          // u32
inline constexpr std::size_t kCameraId = 372;              // u32, four characters
inline constexpr std::size_t kCameraIndex = 376;           // u32, low byte a letter
inline constexpr std::size_t kCreationDate = 380;          // u32 BCD: day, month, year (u16)
inline constexpr std::size_t kCreationTime = 384;          // u32 BCD: frames, seconds, minutes, hours
inline constexpr std::size_t kTimeZone = 388;              // u32: BCD minutes, BCD hours, -, sign
inline constexpr std::size_t kTimeZoneDst = 392;           // u32: BCD minutes, BCD hours
inline constexpr std::size_t kExposureTime = 396;          // u32 microseconds
inline constexpr std::size_t kShutterAngle = 400;          // u32 thousandths of a degree
inline constexpr std::size_t kSensorRate = 416;            // u32 frame-rate code
inline constexpr std::size_t kProjectRate = 420;           // u32 frame-rate code
inline constexpr std::size_t kMasterTimecode = 424;        // 16-byte timecode record
inline constexpr std::size_t kMasterTimecodeFrameCount = 428;
inline constexpr std::size_t kMasterTimecodeTimeBase = 432;
inline constexpr std::size_t kTimecodeLength = 16;
inline constexpr std::size_t kStorageSerialText = 584;     // 32-byte text
inline constexpr std::size_t kStorageSerialLow = 616;      // u32
inline constexpr std::size_t kStorageSerialHigh = 620;     // u32
inline constexpr std::size_t kSmpteUmid = 636;             // 32 bytes
inline constexpr std::size_t kSmpteUmidLength = 32;
inline constexpr std::size_t kRecorderType = 676;          // 32-byte text
inline constexpr std::size_t kCameraFlags = 708;           // u32: bit 0 mirror shutter, bit 1 variframe
inline constexpr std::size_t kUuid = 720;                  // 16 bytes
inline constexpr std::size_t kUuidLength = 16;
inline constexpr std::size_t kSupName = 736;               // 24-byte text
inline constexpr std::size_t kModelName = 760;             // 20-byte text
inline constexpr std::size_t kModelNameWidth = 20;
inline constexpr std::size_t kProduct = 780;               // u16
inline constexpr std::size_t kSubProduct = 782;            // u16

// Lens data section.
inline constexpr std::size_t kLensValidity = 880;          // u32 number of valid bytes
inline constexpr std::size_t kDistanceUnit = 884;          // u32: 0 imperial, else metric
inline constexpr std::size_t kFocusDistance = 888;         // u32 thousandths of an inch or mm
inline constexpr std::size_t kFocalLength = 892;           // u32 thousandths of a mm
inline constexpr std::size_t kLensSerial = 896;            // u32
inline constexpr std::size_t kIris = 900;                  // s32 thousandths of a stop
inline constexpr std::size_t kNdFilterType = 904;          // u16
inline constexpr std::size_t kNdFilterDensity = 906;       // u16 thousandths
inline constexpr std::size_t kLensModel = 920;             // 32-byte text
inline constexpr std::size_t kWqnFocusRaw = 952;           // u16 each from here to 986
inline constexpr std::size_t kZvmFocusRaw = 954;
inline constexpr std::size_t kWqnZoomRaw = 956;
inline constexpr std::size_t kZvmZoomRaw = 958;
inline constexpr std::size_t kWqnIrisRaw = 960;
inline constexpr std::size_t kZvmIrisRaw = 962;
inline constexpr std::size_t kWqnFocusMin = 964;
inline constexpr std::size_t kWqnFocusMax = 966;
inline constexpr std::size_t kWqnZoomMin = 968;
inline constexpr std::size_t kWqnZoomMax = 970;
inline constexpr std::size_t kWqnIrisMin = 972;
inline constexpr std::size_t kWqnIrisMax = 974;
inline constexpr std::size_t kZvmFocusMin = 976;
inline constexpr std::size_t kZvmFocusMax = 978;
inline constexpr std::size_t kZvmZoomMin = 980;
inline constexpr std::size_t kZvmZoomMax = 982;
inline constexpr std::size_t kZvmIrisMin = 984;
inline constexpr std::size_t kZvmIrisMax = 986;
inline constexpr std::size_t kWqnLagType = 988;            // u8
inline constexpr std::size_t kWqnLagValue = 989;           // u8
inline constexpr std::size_t kZvmLagType = 990;            // u8
inline constexpr std::size_t kZvmLagValue = 991;           // u8

// VFX section.
inline constexpr std::size_t kLatitudeNorth = 1084;        // u32: 1 north
inline constexpr std::size_t kLatitude = 1088;             // u32 1e-7 degree
inline constexpr std::size_t kLongitudeEast = 1092;        // u32: 1 east
inline constexpr std::size_t kLongitude = 1096;            // u32 1e-7 degree
inline constexpr std::size_t kCameraX = 1100;              // u32 each
inline constexpr std::size_t kCameraY = 1104;
inline constexpr std::size_t kCameraZ = 1108;
inline constexpr std::size_t kPan = 1112;                  // u32, low 16 bits signed tenths of a degree
inline constexpr std::size_t kTilt = 1116;
inline constexpr std::size_t kRoll = 1120;
inline constexpr std::size_t kMasterSlave = 1124;          // u32
inline constexpr std::size_t kChannelSetup = 1128;         // u32
inline constexpr std::size_t kPartnerCameraId = 1132;      // u32, four characters

// Clip section.
inline constexpr std::size_t kCircleTake = 1268;           // u32
inline constexpr std::size_t kReelName = 1272;             // 8-byte text
inline constexpr std::size_t kSceneName = 1280;            // 16-byte text
inline constexpr std::size_t kTakeName = 1296;             // 8-byte text
inline constexpr std::size_t kDirector = 1304;             // 32-byte texts
inline constexpr std::size_t kCinematographer = 1336;
inline constexpr std::size_t kProduction = 1368;
inline constexpr std::size_t kProductionCompany = 1400;
inline constexpr std::size_t kClipTags = 1432;             // 256-byte text
inline constexpr std::size_t kClipTagsWidth = 256;
inline constexpr std::size_t kCameraClipName = 1688;       // 24-byte text

// Sound, camera information, frame line and noise reduction sections.
inline constexpr std::size_t kSoundRollName = 1868;        // 32-byte text
inline constexpr std::size_t kUserPixelMasking = 2076;     // u32
inline constexpr std::size_t kFramelineFileName1 = 2128;   // 32-byte text
inline constexpr std::size_t kFramelineFileName2 = 2160;   // 32-byte text
inline constexpr std::size_t kNoiseReductionVersion = 2516;  // u32
inline constexpr std::size_t kNoiseReductionMode = 2520;   // u32
inline constexpr std::size_t kNoiseReductionStrength = 2524;  // f32
inline constexpr std::size_t kNoiseReductionApplied = 2528;   // u32

// A frame line rectangle record: u32 kind, 32-byte name, six u16 (left, top, width,
// height, horizontal and vertical mark length).
inline constexpr std::size_t kRectName = 4;
inline constexpr std::size_t kRectNameWidth = 32;
inline constexpr std::size_t kRectValues = 36;
inline constexpr std::size_t kFramelineRect1A = 2192;
inline constexpr std::size_t kFramelineRect1B = 2240;
inline constexpr std::size_t kFramelineRect1C = 2288;
inline constexpr std::size_t kFramelineRect2A = 2336;
inline constexpr std::size_t kFramelineRect2B = 2384;
inline constexpr std::size_t kFramelineRect2C = 2432;

inline constexpr std::size_t kTextWidth32 = 32;

// The container fields of one frame line rectangle and where its record lies.
struct FramelineRectFields {
    std::size_t offset;
    Kmc::Field<int32_t> Kmc::KelmMetadataContainer::*type;
    Kmc::Text Kmc::KelmMetadataContainer::*name;
    // left, top, width, height, horizontal and vertical mark length
    Kmc::Field<uint16_t> Kmc::KelmMetadataContainer::*values[6];
};

#define FERRULE_FRAMELINE_RECT(offset, R)                                          \
    FramelineRectFields {                                                          \
        offset, &Kmc::KelmMetadataContainer::framelineRect##R##Type,               \
            &Kmc::KelmMetadataContainer::framelineRect##R##Name,                   \
            {&Kmc::KelmMetadataContainer::framelineRect##R##Left,                  \
             &Kmc::KelmMetadataContainer::framelineRect##R##Top,                   \
             &Kmc::KelmMetadataContainer::framelineRect##R##Width,                 \
             &Kmc::KelmMetadataContainer::framelineRect##R##Height,                \
             &Kmc::KelmMetadataContainer::framelineRect##R##HorLength,             \
             &Kmc::KelmMetadataContainer::framelineRect##R##VerLength }            \
    }

// 1A, 1B, 1C belong to the first frame line file, 2A, 2B, 2C to the second.
inline const std::array<FramelineRectFields, 6> kFramelineRects = {
    FERRULE_FRAMELINE_RECT(kFramelineRect1A, 1A), FERRULE_FRAMELINE_RECT(kFramelineRect1B, 1B),
    FERRULE_FRAMELINE_RECT(kFramelineRect1C, 1C), FERRULE_FRAMELINE_RECT(kFramelineRect2A, 2A),
    FERRULE_FRAMELINE_RECT(kFramelineRect2B, 2B), FERRULE_FRAMELINE_RECT(kFramelineRect2C, 2C),
};

#undef FERRULE_FRAMELINE_RECT

}  // namespace containerfields
