#include "rawheader/header_readers.h"

#include "platform/byte_order.h"
#include "rawheader/camera_device.h"
#include "rawheader/image_content.h"
#include "rawheader/image_data.h"

#include <array>

namespace {

// Legacy fields that survive the conversion: {legacy offset, header offset}.
constexpr std::pair<std::size_t, std::size_t> kLegacyFields[] = {
    {8, kHeaderSizeOffset},    // header size
    {12, kRawDataTypeOffset},  // legacy version word -> raw data type
    {16, kImageWidthOffset},   // image width
    {20, kImageHeightOffset},  // image height
};

// Defaults of a converted legacy header, u32 and float32 fields.
constexpr std::pair<std::size_t, uint32_t> kLegacyU32Defaults[] = {
    {kRawDataSpaceOffset, 0},        // raw data space: linear
    {kWhiteBalanceOffset, 5600},     // white balance, kelvin
    {kWbAppliedInCameraOffset, 1},   // white balance applied in camera
    {kExposureIndexAsaOffset, 200},  // exposure index ASA
    {kSharpnessOffset, 100},         // sharpness
    {kCameraTypeIdOffset, 1},        // camera type id
};
constexpr std::pair<std::size_t, float> kLegacyFloatDefaults[] = {
    {kWhiteBalanceCcOffset, 0.0f},  // white balance colour correction
    {kWbFactorROffset, 0.0f},       // white balance factor red
    {kWbFactorGOffset, 0.0f},       // white balance factor green
    {kWbFactorBOffset, 0.0f},       // white balance factor blue
    {kLensSqueezeOffset, 1.0f},     // lens squeeze
};

}  // namespace

ErrorValue extractMetaData(int32_t version, FrameMetadata& record, std::FILE* file, long headerPos) {
    switch (version) {
    case 1:
    case 2:
        return readLegacyHeader(record, file, headerPos);
    case 3:
        return readFrameLut(record, file);
    default:
        return ErrorValue("Error in extractMetaData. Incorrect version of KELMRAW data");
    }
}

ErrorValue readLegacyHeader(FrameMetadata& record, std::FILE* file, long headerPos) {
    std::array<uint8_t, kLegacyHeaderSize> legacy;
    std::rewind(file);
    std::size_t blocks = 0;
    if (fseeko(file, headerPos, SEEK_SET) == 0) blocks = std::fread(legacy.data(), legacy.size(), 1, file);
    if (blocks != 1)
        return ErrorValue("Error in readMetadataFromDpxFile. (result from fread =  %d)", static_cast<int>(blocks));

    KelmrawHeader& header = record.header();
    header.fill(0);
    for (auto [from, to] : kLegacyFields) header.setU32(to, platform::loadLE32(legacy.data() + from));
    for (auto [offset, value] : kLegacyU32Defaults) header.setU32(offset, value);
    for (auto [offset, value] : kLegacyFloatDefaults) header.setF32(offset, value);
    return {};
}

ErrorValue readFrameLut(FrameMetadata& record, std::FILE* file) {
    const KelmrawHeader& header = record.header();
    const uint32_t lutOffset = header.u32(kLookLutOffsetOffset);
    if (header.u32(kColorProcessingVersionOffset) < 4 || header.u32(kLookLutModeOffset) != 1 ||
        header.u32(kLookLutSizeOffset) != kLookLutSize || lutOffset == 0xFFFFFFFF)
        return {};

    // The offset is a signed 32-bit file position: values from 2 GiB up do not seek.
    if (fseeko(file, static_cast<int32_t>(lutOffset), SEEK_SET) != 0)
        return ErrorValue("Error in readMetadataFromDpxFile. Reading LUT data from file header failed. Incorrect offset.");
    std::array<uint8_t, kLookLutSize> lut;
    if (std::fread(lut.data(), lut.size(), 1, file) != 1)
        return ErrorValue("Error in readMetadataFromDpxFile. While reading LUT data from file header.");
    record.setAttachedData(lut.data(), kLookLutSize);
    return {};
}

ErrorValue readMetadataFromFile(FrameMetadata& record, std::FILE* file) {
    try {
        KelmrawHeader& header = record.header();
        std::size_t blocks = std::fread(header.bytes.data(), header.bytes.size(), 1, file);
        if (blocks != 1)
            return ErrorValue("Error in readMetadataFromFile. (result from fread =  %d)", static_cast<int>(blocks));
        return extractMetaData(header.s32(kVersionOffset), record, file, 0);
    } catch (...) {
        // Any failure inside (memory exhaustion) is reported, never thrown to the caller.
        return ErrorValue("Error in readMetadataFromFile. Unknown exception.");
    }
}
