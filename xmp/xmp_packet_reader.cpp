/*
 * Parses an XMP packet and copies its known properties into a metadata container. xmpToContainer
 * starts the toolkit and parses the text. It then lets readProperties fill a working copy of the
 * caller's container, through the table rows and through the xmpCopy helpers declared beside them.
 * A row or the screen-area copy that cannot decode a present property throws std::runtime_error,
 * which ends the walk and becomes an error value carrying the reason; toolkit exceptions pass
 * through untouched. The caller's container is replaced by the working copy only after every read
 * has succeeded.
 */
#include "xmp/xmp_colour_position.h"
#include "xmp/xmp_namespaces.h"
#include "xmp/xmp_packet.h"
#include "xmp/xmp_property_tables.h"
#include "xmp/xmp_time_text.h"
#include "xmp/xmp_toolkit.h"
#include "xmp/xmp_values.h"

#include <stdexcept>

namespace Kmc {

namespace {

// Calls the row's own copy function and passes the row back, so the shared template finds its
// namespace and property name.
void copyRow(const xmp::Meta& meta, const XmpPropertyRow& row, KelmMetadataContainer& c) {
    row.copy(meta, row, c);
}

// Only the centre and width of the screen area are kept; its height follows from the
// display window when the packet is written.
void copyScreenArea(const xmp::Meta& meta, KelmMetadataContainer& c) {
    // An absent screen area leaves both stored fields as they were.
    if (!xmpHasScreenArea(meta)) return;
    Box area;
    // An undecodable box ends the whole read, and xmpToContainer turns this throw into its error
    // value.
    if (xmpDecodeScreenArea(meta, area).isError) throw std::runtime_error("Can't retrieve screenArea metadata from XMP");
    // Example: the box (-1, -0.5625) to (1, 0.5625) gives centre (0, 0) and width 2, and its
    // height is dropped.
    c.screenAreaCenter.set(Vec2((area.min.x + area.max.x) / 2, (area.min.y + area.max.y) / 2));
    c.screenAreaWidth.set(area.max.x - area.min.x);
}

// The clip-info and camera rows, in the order they are read.
constexpr const XmpPropertyRow* kClipAndCameraReadOrder[] = {
    &kXmpRowKelmUuid,        &kXmpRowBayerColorOrder,  &kXmpRowCameraClipName,    &kXmpRowHardwareVersion,
    &kXmpRowCameraOperator,  &kXmpRowLookCdlMode,      &kXmpRowLookCdlSlope,      &kXmpRowLookCdlOffset,
    &kXmpRowLookCdlPower,    &kXmpRowEyeIndex,         &kXmpRowCircleTake,        &kXmpRowCompany,
    &kXmpRowDirector,        &kXmpRowCinematographer,  &kXmpRowImageOrient,       &kXmpRowWqnEncZoomMax,
    &kXmpRowWqnEncZoomMin,   &kXmpRowWqnEncZoomRaw,    &kXmpRowZvmEncZoomRaw,     &kXmpRowWqnEncFocusMax,
    &kXmpRowWqnEncFocusMin,  &kXmpRowWqnEncFocusRaw,   &kXmpRowZvmEncFocusRaw,    &kXmpRowWqnEncIrisMax,
    &kXmpRowWqnEncIrisMin,   &kXmpRowWqnEncIrisRaw,    &kXmpRowZvmEncIrisRaw,     &kXmpRowWqnLagType,
    &kXmpRowWqnLagValue,     &kXmpRowLensLinearIris,   &kXmpRowLensType,          &kXmpRowInterimLocation,
    &kXmpRowLookFileName,    &kXmpRowLookLiveGrading,  &kXmpRowLookLutMode,       &kXmpRowMatrixRFromR,
    &kXmpRowMatrixRFromG,    &kXmpRowMatrixRFromB,     &kXmpRowMatrixGFromR,      &kXmpRowMatrixGFromG,
    &kXmpRowMatrixGFromB,    &kXmpRowMatrixBFromR,     &kXmpRowMatrixBFromG,      &kXmpRowMatrixBFromB,
    &kXmpRowMatrixROffset,   &kXmpRowMatrixGOffset,    &kXmpRowMatrixBOffset,     &kXmpRowMirrorShutterOn,
    &kXmpRowZvmEncZoomMax,   &kXmpRowZvmEncZoomMin,    &kXmpRowZvmEncFocusMax,    &kXmpRowZvmEncFocusMin,
    &kXmpRowZvmEncIrisMax,   &kXmpRowZvmEncIrisMin,    &kXmpRowMasterSlave,       &kXmpRowMulticamPartner,
    &kXmpRowNdFilterDensity, &kXmpRowNdFilterType,     &kXmpRowNoiseReductionApplied, &kXmpRowNoiseReductionMode,
    &kXmpRowNoiseReductionStrength, &kXmpRowPan,       &kXmpRowLookPrintLight,    &kXmpRowProduct,
    &kXmpRowProduction,      &kXmpRowEncLagTypeRaw,    &kXmpRowEncLagValueRaw,    &kXmpRowRoll,
    &kXmpRowLookSaturation,  &kXmpRowSceneName,        &kXmpRowSharpness,         &kXmpRowShutterAngle,
    &kXmpRowSoundRollName,   &kXmpRowSmpteUuid,        &kXmpRowSubProduct,        &kXmpRowSupVersion,
    &kXmpRowTakeName,        &kXmpRowColorGamma,       &kXmpRowTilt,              &kXmpRowTimeBase,
    &kXmpRowWbTintCc,        &kXmpRowUnitPref,         &kXmpRowDiagUsrPxlMpAct,   &kXmpRowUserInfo1,
    &kXmpRowUserInfo2,       &kXmpRowVariframe,        &kXmpRowWbKelvin,          &kXmpRowWbFactor,
};

// Reads rows in a fixed order, and only rows named here or in kClipAndCameraReadOrder. A row added
// to a table is therefore not read back until it is listed in one of them. The first throw stops
// the walk and leaves later fields of the working copy unread.
void readProperties(const xmp::Meta& meta, KelmMetadataContainer& c) {
    for (const XmpPropertyRow* row : {&kXmpRowAdoptedNeutral, &kXmpRowDataWindow, &kXmpRowDisplayWindow})
        copyRow(meta, *row, c);
    xmpCopyLineOrder(meta, c);
    copyRow(meta, kXmpRowVideoPixelAspectRatio, c);
    xmpCopyAltitude(meta, c);
    copyRow(meta, kXmpRowAperture, c);
    xmpCopyCreateDate(meta, c);
    xmpCopyChromaticities(meta, c);
    for (const XmpPropertyRow* row :
         {&kXmpRowComment, &kXmpRowExposureTime, &kXmpRowSubjectDistance, &kXmpRowVideoFrameRate, &kXmpRowISOSpeed})
        copyRow(meta, *row, c);
    xmpCopyOwner(meta, c);
    copyScreenArea(meta, c);
    xmpCopyLatitude(meta, c);
    xmpCopyLongitude(meta, c);
    xmpCopyTimecode(meta, c);
    xmpCopyAcesImageContainerFlag(meta, c);
    for (const XmpPropertyRow* row :
         {&kXmpRowCreatorTool, &kXmpRowCameraIdentifier, &kXmpRowCameraLabel, &kXmpRowMake, &kXmpRowModel,
          &kXmpRowCameraPosition, &kXmpRowBodySerialNumber, &kXmpRowCameraUpDirection,
          &kXmpRowCameraViewingDirection, &kXmpRowVideoCaptureRate, &kXmpRowColorVersion,
          &kXmpRowConvergenceDistance})
        copyRow(meta, *row, c);
    xmpCopyCreator(meta, c);
    for (const XmpPropertyRow* row :
         {&kXmpRowDst, &kXmpRowFocalLength, &kXmpRowImageDigestMD5, &kXmpRowImageCounter, &kXmpRowRotationAngle,
          &kXmpRowInterocularDistance, &kXmpRowLensMake, &kXmpRowLensModel, &kXmpRowLensSerialNumber,
          &kXmpRowMetadataDigestMD5, &kXmpRowOriginalImageFlag, &kXmpRowRecorderFirmwareVersion,
          &kXmpRowRecorderMake, &kXmpRowRecorderModel, &kXmpRowRecorderSerialNumber, &kXmpRowReelName,
          &kXmpRowStorageSerialNumber})
        copyRow(meta, *row, c);
    xmpCopyTimecodeRate(meta, c);
    copyRow(meta, kXmpRowDocumentID, c);
    for (const XmpPropertyRow* row : kClipAndCameraReadOrder) copyRow(meta, *row, c);
}

}  // namespace

ErrorValue xmpToContainer(const std::string& packetText, KelmMetadataContainer& container) {
    // A toolkit that cannot start is reported before the packet is parsed.
    ErrorValue init = initXmpToolkit();
    if (init.isError) return init;
    xmp::Meta meta;
    // Parsing sits outside the try, so a malformed packet reaches the caller as xmp::XmpError.
    meta.parseFromBuffer(packetText);
    // Reading into a copy keeps the caller's container whole if a copy throws. Starting from the
    // copy rather than a fresh container keeps the fields whose property is absent.
    KelmMetadataContainer work(container);
    // XmpError is rethrown by the first handler, so the runtime_error handler never turns a
    // toolkit failure into an error value, whatever XmpError derives from.
    try {
        readProperties(meta, work);
    } catch (const xmp::XmpError&) {
        throw;
    } catch (const std::runtime_error& e) {
        return ErrorValue(std::string("Error mapping from XMP metadata to KELM Merrowgate KelmMetadataContainer object: ") +
                          e.what());
    }
    // Commits all copied fields at once, and only after the whole walk succeeded.
    container = std::move(work);
    return terminateXmpToolkit();
}

}  // namespace Kmc
