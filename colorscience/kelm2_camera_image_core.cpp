/*
 * Adds the display side to Kelm2ImageCore. The constructor makes the filter calculator and a
 * calibrated display LUT, which holder 0 borrows, and an owned conversion LUT in colour space 0
 * for each of holders 1 to 3; every holder gets the shared look curve. Public calls run inside
 * guardedCall, so a CicSignal becomes a return code. The scaler calls look up the scaler node and
 * then defer to the concrete core's compute methods. Holder operations change a look mode by
 * rewiring the LUT's input and output colour spaces and report whether anything changed, which
 * decides whether setLookMode calls displayLutChanged.
 */
#include "colorscience/kelm2_camera_image_core.h"

#include <span>

#include "colorscience/cic_signal.h"
#include "colorscience/crc_md5.h"
#include "foundation/byte_cursor.h"

namespace CameraImageCore {

Kelm2CameraImageCore::Kelm2CameraImageCore(int32_t configurationCount, int32_t pipelineType,
                                           const LogQParameters& encodingParameters)
    : Kelm2ImageCore(configurationCount, pipelineType, encodingParameters) {
    // When the base core already failed, nothing here is built, and all display members stay null.
    if (!isValid()) return;
    try {
        filterCalculator_ = std::make_unique<FilterCalculator>();
        DisplayColorSpace* space0 = getColorSpace(0);
        calibratedDisplayLut_ = std::make_unique<CalibratedDisplayLut>(space0);
        // Holder 0 only borrows the calibrated LUT, so its owned pointer stays empty and the LUT
        // is freed through calibratedDisplayLut_.
        holders_[0].lut = calibratedDisplayLut_.get();
        holders_[0].borrowed = true;
        for (int i = 1; i < kHolderCount; ++i) {
            holders_[i].owned = std::make_unique<ColorConversionLut>(space0, space0);
            holders_[i].lut = holders_[i].owned.get();
            holders_[i].borrowed = false;
            holders_[i].displayColorSpace = space0;
        }
        // All four holders share the one look curve that the base constructor obtained.
        for (DisplayLutHolder& h : holders_) h.lut->setLookCurve(lookCurve_);
        displayCalibration_ = std::make_unique<DisplayCalibrationV3>();
    } catch (...) {
        reportError(CIC_LOCATION, "initialization of Kelm2CameraImageCore failed");
        setValid(false);
    }
}

Kelm2CameraImageCore::~Kelm2CameraImageCore() {
    // The holders refer to the calibrated display LUT: they let go first.
    for (DisplayLutHolder& h : holders_) {
        h.lut = nullptr;
        h.owned.reset();
    }
}

void Kelm2CameraImageCore::setExposureIndex(double ei) {
    Kelm2ImageCore::setExposureIndex(ei);
    // The base call updates the LUT set first, so the false-colour thresholds read the log
    // encoding that already carries the new exposure index. Holders without a LUT are skipped.
    for (DisplayLutHolder& h : holders_)
        if (h.lut) h.lut->updateFalseColorThresholds(colorLuts_->logQ());
}

// ---- Scaler -------------------------------------------------------------------------------

int32_t Kelm2CameraImageCore::getScalerFilter(int32_t nodeId, const ScalerFilter<double>** out, int32_t sensorId,
                                              int32_t numberOfTaps, uint32_t maxPhaseNumber, int32_t scalerFormat) {
    // The node is looked up as a scaler node before the concrete core designs anything, so a wrong
    // id does no design work.
    return guardedCall(CIC_LOCATION, [&] {
        findNode(nodeId, kNodeScaler);
        computeScalerFilter(nodeId, out, sensorId, numberOfTaps, maxPhaseNumber, scalerFormat);
    });
}

int32_t Kelm2CameraImageCore::getScalerFilterFixed(int32_t nodeId, const ScalerFilter<int32_t>** out,
                                                   uint32_t precision, int32_t sensorId, int32_t numberOfTaps,
                                                   uint32_t maxPhaseNumber, int32_t scalerFormat) {
    return guardedCall(CIC_LOCATION, [&] {
        findNode(nodeId, kNodeScaler);
        computeScalerFilterFixed(nodeId, out, precision, sensorId, numberOfTaps, maxPhaseNumber, scalerFormat);
    });
}

int32_t Kelm2CameraImageCore::getScalerFilterPhases(int32_t nodeId, const ScalerFilter<double>** out,
                                                    int32_t& halfLastStep, int32_t sensorId, int32_t numberOfTaps,
                                                    uint32_t maxPhaseNumber, bool isFixCenterPhase) {
    return guardedCall(CIC_LOCATION, [&] {
        findNode(nodeId, kNodeScaler);
        computeScalerFilterPhases(nodeId, out, halfLastStep, sensorId, numberOfTaps, maxPhaseNumber,
                                  isFixCenterPhase);
    });
}

int32_t Kelm2CameraImageCore::getScalerFilterPhasesFixed(int32_t nodeId, const ScalerFilter<int32_t>** out,
                                                         int32_t& halfLastStep, uint32_t precision,
                                                         int32_t sensorId, int32_t numberOfTaps,
                                                         uint32_t maxPhaseNumber, bool isFixCenterPhase) {
    return guardedCall(CIC_LOCATION, [&] {
        findNode(nodeId, kNodeScaler);
        computeScalerFilterPhasesFixed(nodeId, out, halfLastStep, precision, sensorId, numberOfTaps,
                                       maxPhaseNumber, isFixCenterPhase);
    });
}

// ---- Display ------------------------------------------------------------------------------

int32_t Kelm2CameraImageCore::setDisplayColorSpace(int32_t nodeId, ColorSpaceInfo* space) {
    return guardedCall(CIC_LOCATION, [&] { setDisplayColorSpaceOf(nodeId, space); });
}

int32_t Kelm2CameraImageCore::setDisplayColorSpaceByIndex(int32_t nodeId, int32_t index) {
    // The index is resolved to a colour space inside the guard, so a failing lookup also becomes a
    // return code.
    return guardedCall(CIC_LOCATION, [&] { setDisplayColorSpaceOf(nodeId, getColorSpace(index)); });
}

int32_t Kelm2CameraImageCore::setDisplayCalibration(const DisplayCalibration* calibration, int32_t display) {
    return guardedCall(CIC_LOCATION, [&] { applyDisplayCalibration(calibration, display); });
}

int32_t Kelm2CameraImageCore::setLookMode(int32_t nodeId, int32_t mode) {
    return guardedCall(CIC_LOCATION, [&] {
        DisplayLutHolder* h = getDisplayLutHolder(nodeId);
        // The check runs before any mode change, so an unknown node leaves every holder untouched.
        if (!h || !h->lut) throw CicSignal(kCicUnknownNode, CIC_LOCATION, withHexId("Unknown node ", nodeId));
        bool changed = false;
        switch (mode) {
            case DisplayLutHolder::kLook:
                changed = selectLookMode(*h, targetColorSpace_);
                break;
            case DisplayLutHolder::kLog:
                changed = selectLogMode(*h, logView_.get());
                break;
            case DisplayLutHolder::kLegacyView:
                changed = selectLegacyMode(*h, legacyView_.get());
                break;
            default:
                throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Unknown look mode!");
        }
        // displayLutChanged runs only on a real change; choosing the mode that is already set
        // causes no notification.
        if (changed) displayLutChanged(nodeId, h->lut->isIdentity());
    });
}

int32_t Kelm2CameraImageCore::setDisplayCalibrationData(const uint8_t* block, std::size_t blockLength,
                                                        uint16_t expectedSize, int32_t display) {
    return guardedCall(CIC_LOCATION, [&] {
        using Block = DisplayCalibrationBlock;
        // The length is checked before any byte is read. Only the first kSize bytes are used, and
        // anything beyond them is ignored.
        if (!block || blockLength < Block::kSize)
            throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal size of buffer!");
        const std::span<const uint8_t> bytes(block, Block::kSize);
        // One CRC calculator is built on first use and shared by all later calls.
        static const CrcCalculator crc;
        foundation::ByteCursor crcField(bytes.subspan(Block::kCrcField, 4));
        // The checksum covers bytes 0 to 922, and the stored little-endian value sits right after
        // them.
        if (crcField.le32("CRC") != crc.compute(block, Block::kCrcField))
            throw CicSignal(kCicChecksumMismatch, CIC_LOCATION, "The CRC value does not match!");

        // The parsing cursor sees only the checksummed bytes: 7 header bytes plus 4 levels of 229
        // bytes make exactly 923.
        foundation::ByteCursor cur(bytes.first(Block::kCrcField));
        const uint16_t size = cur.le16("block size");
        if (expectedSize != 0 && expectedSize != size)
            throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal size of buffer!");
        // Fields are written straight into the core's record. A later failure therefore leaves the
        // values read so far in place, while applyDisplayCalibration is never reached.
        DisplayCalibrationV3& record = *displayCalibration_;
        record.version = cur.le16("version");
        if (record.version > Block::kMaxVersion)
            throw CicSignal(kCicUnknownVersion, CIC_LOCATION, "Unknown display calibration version!");
        record.secondValue = cur.le16("second header value");
        if (cur.u8("level count") != DisplayCalibrationV3::kLevels)
            throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal number of luminance levels");
        for (DisplayCalibrationV3::Level& level : record.levels) {
            level.luminance = cur.le32("luminance");
            // The matrix is stored as 32-bit floats and widened to double.
            for (int i = 0; i < 9; ++i) level.matrix[i] = static_cast<double>(cur.lef32("matrix"));
            // Points form the outer loop and channels the inner one, and each entry is a 16-bit
            // code followed by a one-byte flag.
            for (int p = 0; p < DisplayCalibrationV3::kPoints; ++p) {
                for (DisplayCalibrationV3::Channel& channel : level.channels) {
                    channel.codes[p] = cur.le16("code");
                    channel.flags[p] = cur.u8("flag");
                }
            }
        }
        // The layout fills the checked bytes exactly; a short read would be a layout fault.
        if (!cur.ok() || !cur.empty()) throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal size of buffer!");
        applyDisplayCalibration(&record, display);
    });
}

// ---- Holder operations --------------------------------------------------------------------

bool Kelm2CameraImageCore::setViewingGamma(DisplayLutHolder& holder, double gamma) {
    // The negated range test also rejects NaN, which fails both comparisons.
    if (!(gamma >= 0.5 && gamma <= 2))
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "illegal value for viewing gamma");
    holder.lut->setViewingGamma(gamma);
    return true;
}

bool Kelm2CameraImageCore::setViewingSaturation(DisplayLutHolder& holder, double saturation) {
    // The same negated form rejects NaN. An in-range value is passed on to the display LUT
    // unchanged.
    if (!(saturation >= 0 && saturation <= 2))
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "illegal value for viewing saturation");
    holder.lut->setViewingSaturation(saturation);
    return true;
}

namespace {

// Look and legacy view: the source space in, the display's space out (or, with none chosen,
// a calibrated display's own); false when the holder is in that mode already.
bool selectDisplayMode(DisplayLutHolder& holder, DisplayLutHolder::LookMode mode, SrcColorSpaceInfo* space) {
    // Choosing the current mode again changes nothing and returns false, so no change is reported.
    if (holder.lookMode == mode) return false;
    holder.lookMode = mode;
    holder.lut->setInputColorSpace(space);
    // With a display colour space, that space becomes the output. A calibrated LUT without one
    // returns to its own output. Any other LUT keeps its current output space.
    if (holder.displayColorSpace)
        holder.lut->setOutputColorSpace(holder.displayColorSpace);
    else if (auto* calibrated = dynamic_cast<CalibratedDisplayLut*>(holder.lut))
        calibrated->clearOutputColorSpace();
    return true;
}

}  // namespace

bool Kelm2CameraImageCore::selectLookMode(DisplayLutHolder& holder, SrcColorSpaceInfo* space) {
    return selectDisplayMode(holder, DisplayLutHolder::kLook, space);
}

bool Kelm2CameraImageCore::selectLegacyMode(DisplayLutHolder& holder, SrcColorSpaceInfo* space) {
    return selectDisplayMode(holder, DisplayLutHolder::kLegacyView, space);
}

bool Kelm2CameraImageCore::selectLogMode(DisplayLutHolder& holder, ColorSpaceInfo* space) {
    if (holder.lookMode == DisplayLutHolder::kLog) return false;
    holder.lookMode = DisplayLutHolder::kLog;
    holder.lut->setInputColorSpace(space);
    // Log mode uses the same space for input and output, so the holder's display colour space
    // plays no part while it is active.
    holder.lut->setOutputColorSpace(space);
    return true;
}

void Kelm2CameraImageCore::setLookInputColorSpace(DisplayLutHolder& holder, SrcColorSpaceInfo* space) {
    // Only look mode follows the new input space; log and legacy-view holders keep their input
    // until they switch back to look mode.
    if (holder.lookMode == DisplayLutHolder::kLook) holder.lut->setInputColorSpace(space);
}

bool Kelm2CameraImageCore::setHolderDisplayColorSpace(DisplayLutHolder& holder, ColorSpaceInfo* space) {
    // The space is recorded even in log mode, but the LUT output is left alone and false is
    // returned there. The stored space is applied at the next look or legacy selection.
    if (holder.displayColorSpace == space) return false;
    holder.displayColorSpace = space;
    if (holder.lookMode == DisplayLutHolder::kLog) return false;
    holder.lut->setOutputColorSpace(space);
    return true;
}

void Kelm2CameraImageCore::resetHolder(DisplayLutHolder& holder, ColorConversionLut* lut) {
    // Any LUT the holder owned is freed first. The holder then refers to the caller's LUT and has
    // no display colour space, so selectDisplayMode falls back to the calibrated output.
    holder.owned.reset();
    holder.lut = lut;
    holder.borrowed = true;
    holder.displayColorSpace = nullptr;
}

}  // namespace CameraImageCore
