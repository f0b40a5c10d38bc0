/*
 * Serialises a metadata container into an XMP packet. containerToXmp starts the toolkit and hands
 * a fresh toolkit object to writeProperties. That function sets the fixed properties and then each
 * present field in the mapping's fixed order, mostly through table rows. Helpers here derive
 * values from several fields: image size and screen area from the windows, the create date joined
 * with its UTC offset, and the time format from the frame rate. The text replaces the caller's
 * string only after every property is written and serialised, and the toolkit start registers the
 * namespaces only on its first success.
 */
#include "xmp/xmp_colour_position.h"
#include "xmp/xmp_namespaces.h"
#include "xmp/xmp_packet.h"
#include "xmp/xmp_property_tables.h"
#include "xmp/xmp_time_text.h"
#include "xmp/xmp_toolkit.h"
#include "xmp/xmp_values.h"

#include <cmath>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace Kmc {

namespace {

// Returned by containerToXmp when writeProperties reports a UTC offset without a capture date.
constexpr const char* kUtcOffsetWithoutDate =
    "UTC offset is only valid when the capture date and time being offset is also present";

// Dispatches through the row's write function, which does nothing when the row's field is absent.
void writeRow(xmp::Meta& meta, const XmpPropertyRow& row, const KelmMetadataContainer& c) {
    row.write(meta, row, c);
}

// Width and height of an inclusive pixel box, in single precision.
float boxWidth(const Box& b) {
    // Example: min.x 0 and max.x 1919 give a width of 1920, since both edge pixels count.
    return (b.max.x + 1.0f) - b.min.x;
}

float boxHeight(const Box& b) {
    return (b.max.y + 1.0f) - b.min.y;
}

void writeImageSize(xmp::Meta& meta, const KelmMetadataContainer& c) {
    if (!c.dataWindow.present) return;
    // Each side is written only when it truncates into a 32-bit integer. A NaN or huge side is
    // left out, while the other side may still be written.
    if (auto width = xmpTruncToInt32(boxWidth(c.dataWindow.value))) xmpSetImageWidth(meta, *width);
    if (auto height = xmpTruncToInt32(boxHeight(c.dataWindow.value))) xmpSetImageHeight(meta, *height);
}

// The screen area: a box of the stored width centred on the stored centre, as high as the
// display window's aspect and the pixel aspect ratio make it.
void writeScreenArea(xmp::Meta& meta, const KelmMetadataContainer& c) {
    if (!c.screenAreaCenter.present || !c.screenAreaWidth.present || !c.displayWindow.present ||
        !c.videoPixelAspectRatio.present)
        return;
    const double width = boxWidth(c.displayWindow.value);
    const double height = boxHeight(c.displayWindow.value);
    const double aspect = c.videoPixelAspectRatio.value;
    const double cx = c.screenAreaCenter.value.x;
    const double cy = c.screenAreaCenter.value.y;
    const double w = c.screenAreaWidth.value;
    const double halfWidth = w * 0.5;
    // Example: a 1920 by 1080 window with pixel aspect 1 and width 2 gives half height 2 * 1080 /
    // 1920 * 0.5 = 0.5625. Around centre (0, 0) that makes the box (-1, -0.5625) to (1, 0.5625).
    const double halfHeight = w * height / width / aspect * 0.5;
    Box area(Vec2(static_cast<float>(cx - halfWidth), static_cast<float>(cy - halfHeight)),
             Vec2(static_cast<float>(cx + halfWidth), static_cast<float>(cy + halfHeight)));
    xmpSetScreenArea(meta, area);
}

// The zone of the capture date in minutes east of UTC: floor(o / 3600) hours and
// floor((o - 3600 h) / 60) minutes. Nothing for an offset of a day or more, or not a
// number, which no XMP date can carry.
std::optional<int32_t> utcOffsetMinutes(const KelmMetadataContainer& c) {
    // Without a stored offset the date is written with a zone of 0 minutes.
    if (!c.utcOffset.present) return 0;
    const double o = c.utcOffset.value;
    // Flooring both parts keeps the minutes in 0..59 for negative offsets too. -12600 s gives
    // hours floor(-3.5) = -4 and minutes floor(1800 / 60) = 30, so -210 in total, while 19800 s
    // gives 5 and 30, so 330.
    const double hours = std::floor(o / 3600.0);
    const double minutes = std::floor((o - 3600.0 * hours) / 60.0);
    const double total = 60.0 * hours + minutes;
    // The negated test also rejects NaN, and -1440 and 1440 themselves are out of range.
    if (!(total > -24 * 60 && total < 24 * 60)) return std::nullopt;
    return static_cast<int32_t>(total);
}

void writeCreateDate(xmp::Meta& meta, const KelmMetadataContainer& c) {
    if (!c.capDate.present) return;
    // The date and the zone text are joined with a slash. An offset without a zone leaves the
    // whole date out and raises no error.
    if (auto minutes = utcOffsetMinutes(c)) xmpSetCreateDate(meta, c.capDate.value + "/" + xmpOffsetText(*minutes));
}

void writeTimeFormat(xmp::Meta& meta, const KelmMetadataContainer& c) {
    if (!c.timecodeRate.present) return;
    std::string format;
    // The top bit of the timecode's time base marks drop-frame counting.
    const bool dropFrame = (c.timecode.value.timeBase & 0x80000000u) != 0;
    // A rate without a time-format name leaves the property out.
    if (!xmpTimeFormatFromRate(c.videoFrameRate.value, dropFrame, format).isError) xmpSetTimeFormat(meta, format);
}

// Writes every property; false when the UTC offset check fails.
bool writeProperties(xmp::Meta& meta, const KelmMetadataContainer& c, int32_t mapperVersion, int32_t bitsPerSample) {
    xmpSetMetadataMapperVersion(meta, mapperVersion);
    writeRow(meta, kXmpRowAdoptedNeutral, c);
    xmpSetSamplesPerPixel(meta, 3);
    xmpSetBitsPerSample(meta, {bitsPerSample, bitsPerSample, bitsPerSample});
    xmpSetColorMode(meta, 3);
    xmpSetSampleFormat(meta, 3);
    if (c.chromaticities.present) xmpSetChromaticities(meta, c.chromaticities.value);
    writeImageSize(meta, c);
    writeRow(meta, kXmpRowDataWindow, c);
    writeRow(meta, kXmpRowDisplayWindow, c);
    if (c.lineOrder.present) xmpSetLineOrder(meta, c.lineOrder.value);
    writeRow(meta, kXmpRowVideoPixelAspectRatio, c);
    writeScreenArea(meta, c);
    if (c.acesImageContainerFlag.present) xmpSetAcesImageContainerFlag(meta, c.acesImageContainerFlag.value);
    if (c.altitude.present) xmpSetAltitude(meta, c.altitude.value);
    for (const XmpPropertyRow* row :
         {&kXmpRowAperture, &kXmpRowCreatorTool, &kXmpRowCameraIdentifier, &kXmpRowCameraLabel, &kXmpRowMake,
          &kXmpRowModel, &kXmpRowCameraPosition, &kXmpRowBodySerialNumber, &kXmpRowCameraUpDirection,
          &kXmpRowCameraViewingDirection})
        writeRow(meta, *row, c);
    writeCreateDate(meta, c);
    writeRow(meta, kXmpRowVideoCaptureRate, c);
    writeRow(meta, kXmpRowComment, c);
    writeRow(meta, kXmpRowConvergenceDistance, c);
    if (c.creator.present) xmpSetCreator(meta, {c.creator.value});
    for (const XmpPropertyRow* row :
         {&kXmpRowExposureTime, &kXmpRowFocalLength, &kXmpRowSubjectDistance, &kXmpRowVideoFrameRate,
          &kXmpRowImageDigestMD5, &kXmpRowImageCounter, &kXmpRowRotationAngle, &kXmpRowInterocularDistance,
          &kXmpRowISOSpeed})
        writeRow(meta, *row, c);
    if (c.latitude.present) xmpSetLatitude(meta, c.latitude.value);
    for (const XmpPropertyRow* row :
         {&kXmpRowLensMake, &kXmpRowLensModel, &kXmpRowLensSerialNumber, &kXmpRowInterimLocation})
        writeRow(meta, *row, c);
    if (c.longitude.present) xmpSetLongitude(meta, c.longitude.value);
    writeRow(meta, kXmpRowMetadataDigestMD5, c);
    writeRow(meta, kXmpRowOriginalImageFlag, c);
    if (c.owner.present) xmpSetOwner(meta, c.owner.value);
    for (const XmpPropertyRow* row :
         {&kXmpRowRecorderFirmwareVersion, &kXmpRowRecorderMake, &kXmpRowRecorderModel,
          &kXmpRowRecorderSerialNumber, &kXmpRowReelName, &kXmpRowStorageSerialNumber})
        writeRow(meta, *row, c);
    if (c.timecode.present) xmpSetTimecode(meta, c.timecode.value);
    writeTimeFormat(meta, c);

    // Checked only after the earlier properties are set. On false the caller drops meta, so none
    // of those properties reaches the packet text.
    if (c.utcOffset.present && !c.capDate.present) return false;

    writeRow(meta, kXmpRowDocumentID, c);
    writeRow(meta, kXmpRowCameraClipName, c);
    writeRow(meta, kXmpRowCameraOperator, c);
    // The interim rows after location and clip name, then the camera rows after the operator.
    for (size_t i = 2; i < std::size(kXmpInterimRows); ++i) writeRow(meta, *kXmpInterimRows[i], c);
    for (size_t i = 1; i < std::size(kXmpCameraRows); ++i) writeRow(meta, *kXmpCameraRows[i], c);
    return true;
}

}  // namespace

void registerXmpNamespaces() {
    // Registers each entry's URI under its prefix, in table order.
    for (const XmpNamespace& ns : kXmpRegisteredNamespaces) xmp::registerNamespace(*ns.uri, ns.prefix);
}

ErrorValue initXmpToolkit() {
    if (!xmp::initialize()) {
        const std::string& reason = xmp::toolkitError();
        // An empty toolkit reason gives the bare message; otherwise the reason follows a colon.
        return ErrorValue(reason.empty() ? "Can't initialize XMP core toolkit" : "Can't initialize XMP core toolkit: " + reason);
    }
    static std::once_flag registered;
    // Runs on the first call that starts the toolkit. If registration throws, std::call_once
    // leaves the flag unset and the next call tries again.
    std::call_once(registered, registerXmpNamespaces);
    return ErrorValue();
}

ErrorValue terminateXmpToolkit() {
    xmp::terminate();
    return ErrorValue();
}

ErrorValue containerToXmp(std::string& packetText, const KelmMetadataContainer& container, int32_t mapperVersion,
                          int32_t bitsPerSample) {
    ErrorValue init = initXmpToolkit();
    if (init.isError) return init;
    try {
        // The toolkit object lives inside the try, so it is destroyed before the toolkit is
        // terminated below.
        xmp::Meta meta;
        if (!writeProperties(meta, container, mapperVersion, bitsPerSample)) return ErrorValue(kUtcOffsetWithoutDate);
        // packetText is assigned only here, after every property was written, so each error path
        // leaves it untouched.
        packetText = meta.serializeToBuffer(xmp::kOmitPacketWrapper, 0);
    } catch (const xmp::XmpError&) {
        throw;
    } catch (const std::runtime_error& e) {
        return ErrorValue(e.what());
    }
    return terminateXmpToolkit();
}

}  // namespace Kmc
