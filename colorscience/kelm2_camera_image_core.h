// The display side of a camera pipeline on top of the look-aware core: four display LUT
// holders with look modes (look, log, legacy view), viewing gamma and saturation, a display
// calibration record read from a checksummed block, and the resampling filter calculator
// behind the scaler node. The display and scaler operations are declared here and given
// behaviour by the concrete core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "colorscience/display_luts.h"
#include "colorscience/filter_calculator.h"
#include "colorscience/kelm2_image_core.h"

namespace CameraImageCore {

// One display LUT with the colour spaces its look mode chose.
struct DisplayLutHolder {
    enum LookMode : int32_t { kLook = 1, kLog = 2, kLegacyView = 3 };

    ColorConversionLut* lut = nullptr;
    // The display's colour space; null for the calibrated display.
    ColorSpaceInfo* displayColorSpace = nullptr;
    int32_t lookMode = kLook;
    // Whether the holder does not own lut.
    bool borrowed = true;
    std::unique_ptr<ColorConversionLut> owned;
};

// Offsets of the display calibration block (little-endian).
struct DisplayCalibrationBlock {
    static constexpr std::size_t kSize = 927;
    static constexpr std::size_t kSizeField = 0;
    static constexpr std::size_t kVersionField = 2;
    static constexpr std::size_t kSecondValueField = 4;
    static constexpr std::size_t kLevelCountField = 6;
    static constexpr std::size_t kLevelsField = 7;
    static constexpr std::size_t kLevelSize = 229;
    static constexpr std::size_t kCrcField = 923;
    static constexpr uint16_t kMaxVersion = 10;
};

class Kelm2CameraImageCore : public Kelm2ImageCore {
public:
    static constexpr int kHolderCount = 4;

    Kelm2CameraImageCore(int32_t configurationCount, int32_t pipelineType, const LogQParameters& encodingParameters);
    ~Kelm2CameraImageCore() override;

    // ---- Scaler --------------------------------------------------------------------------
    // A scaler node (kind 272), then the design of the concrete core. The results are
    // references into the core's filter calculator, valid until its next design.
    int32_t getScalerFilter(int32_t nodeId, const ScalerFilter<double>** out, int32_t sensorId,
                            int32_t numberOfTaps, uint32_t maxPhaseNumber, int32_t scalerFormat);
    int32_t getScalerFilterFixed(int32_t nodeId, const ScalerFilter<int32_t>** out, uint32_t precision,
                                 int32_t sensorId, int32_t numberOfTaps, uint32_t maxPhaseNumber,
                                 int32_t scalerFormat);
    int32_t getScalerFilterPhases(int32_t nodeId, const ScalerFilter<double>** out, int32_t& halfLastStep,
                                  int32_t sensorId, int32_t numberOfTaps, uint32_t maxPhaseNumber,
                                  bool isFixCenterPhase);
    int32_t getScalerFilterPhasesFixed(int32_t nodeId, const ScalerFilter<int32_t>** out, int32_t& halfLastStep,
                                       uint32_t precision, int32_t sensorId, int32_t numberOfTaps,
                                       uint32_t maxPhaseNumber, bool isFixCenterPhase);

    // ---- Display -------------------------------------------------------------------------
    int32_t setDisplayColorSpace(int32_t nodeId, ColorSpaceInfo* space);
    int32_t setDisplayColorSpaceByIndex(int32_t nodeId, int32_t index);
    int32_t setDisplayCalibration(const DisplayCalibration* calibration, int32_t display);
    // The holder of a display node, or null; no error convention.
    DisplayLutHolder* getDisplayLutHolderOf(int32_t nodeId) { return getDisplayLutHolder(nodeId); }
    // Mode 1 look, 2 log, 3 legacy view, else 3 "Unknown look mode!". A node without a
    // holder gives 4 "Unknown node <id>" and touches nothing. A change runs
    // displayLutChanged with whether the display LUT is now an identity.
    int32_t setLookMode(int32_t nodeId, int32_t mode);
    // The block holds blockLength bytes: fewer than 927 give 3 "Illegal size of buffer!"
    // before anything is read. Then the CRC (10), the size field against expectedSize when
    // that is not 0 (3), the version (9 above 10), the level count (3 unless 4), the levels;
    // then applyDisplayCalibration. A failure leaves the fields read so far in the record.
    int32_t setDisplayCalibrationData(const uint8_t* block, std::size_t blockLength, uint16_t expectedSize,
                                      int32_t display);
    const DisplayCalibrationV3& getDisplayCalibrationRecord() const { return *displayCalibration_; }

    // ---- Holder operations (raise CicSignal 3) -------------------------------------------
    // Gamma outside [0.5, 2]: 3 "illegal value for viewing gamma". True.
    bool setViewingGamma(DisplayLutHolder& holder, double gamma);
    // Saturation outside [0, 2]: 3; 0 is refused by the display LUT. True.
    bool setViewingSaturation(DisplayLutHolder& holder, double saturation);
    // True when the mode changed.
    bool selectLookMode(DisplayLutHolder& holder, SrcColorSpaceInfo* space);
    bool selectLegacyMode(DisplayLutHolder& holder, SrcColorSpaceInfo* space);
    bool selectLogMode(DisplayLutHolder& holder, ColorSpaceInfo* space);
    void setLookInputColorSpace(DisplayLutHolder& holder, SrcColorSpaceInfo* space);
    bool setHolderDisplayColorSpace(DisplayLutHolder& holder, ColorSpaceInfo* space);
    static int32_t getLookMode(const DisplayLutHolder& holder) { return holder.lookMode; }
    // The holder then refers to lut without owning it, with no display colour space.
    static void resetHolder(DisplayLutHolder& holder, ColorConversionLut* lut);

    FilterCalculator& getFilterCalculator() { return *filterCalculator_; }

protected:
    void setExposureIndex(double ei) override;
    void parameterChanged(Parameter& parameter, double oldValue) override = 0;

    virtual void computeScalerFilterPhasesFixed(int32_t nodeId, const ScalerFilter<int32_t>** out,
                                                int32_t& halfLastStep, uint32_t precision, int32_t sensorId,
                                                int32_t numberOfTaps, uint32_t maxPhaseNumber,
                                                bool isFixCenterPhase) = 0;
    virtual void computeScalerFilterPhases(int32_t nodeId, const ScalerFilter<double>** out, int32_t& halfLastStep,
                                           int32_t sensorId, int32_t numberOfTaps, uint32_t maxPhaseNumber,
                                           bool isFixCenterPhase) = 0;
    virtual void computeScalerFilterFixed(int32_t nodeId, const ScalerFilter<int32_t>** out, uint32_t precision,
                                          int32_t sensorId, int32_t numberOfTaps, uint32_t maxPhaseNumber,
                                          int32_t scalerFormat) = 0;
    virtual void computeScalerFilter(int32_t nodeId, const ScalerFilter<double>** out, int32_t sensorId,
                                     int32_t numberOfTaps, uint32_t maxPhaseNumber, int32_t scalerFormat) = 0;
    virtual void setDisplayColorSpaceOf(int32_t nodeId, ColorSpaceInfo* space) = 0;
    virtual void applyDisplayCalibration(const DisplayCalibration* calibration, int32_t display) = 0;
    virtual DisplayLutHolder* getDisplayLutHolder(int32_t nodeId) = 0;
    virtual void displayLutChanged(int32_t nodeId, bool identity) = 0;

    // The four holders, for cores that serve display nodes.
    DisplayLutHolder& holder(int index) { return holders_[index]; }

    std::unique_ptr<FilterCalculator> filterCalculator_;
    std::unique_ptr<CalibratedDisplayLut> calibratedDisplayLut_;
    DisplayLutHolder holders_[kHolderCount];
    std::unique_ptr<DisplayCalibrationV3> displayCalibration_;
};

}  // namespace CameraImageCore
