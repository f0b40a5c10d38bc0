// The concrete image core of a pipeline without camera calibration data: the one the
// extraction engine creates per look, NoCamImageCore(1, 3). Its node, output node and
// parameter tables are static data; pipeline type 3 leaves out the white-balance parameters
// and the gain, matrix and log nodes. The display operations do nothing; the scaler node 6
// hands its requests to the filter calculator.
#pragma once

#include <cstdint>

#include "colorscience/kelm2_camera_image_core.h"

namespace CameraImageCore {

class NoCamImageCore : public Kelm2CameraImageCore {
public:
    // The pipeline type without white balance, gains and log curve.
    static constexpr int32_t kPipelineNoCamera = 3;
    // The pipeline type refused here.
    static constexpr int32_t kPipelineProcessCamera = 1;

    // Pipeline type 1 reports "initialization of NoCamImageCore failed" and leaves an invalid
    // core with empty tables.
    NoCamImageCore(int32_t configurationCount, int32_t pipelineType);
    ~NoCamImageCore() override;

    void applyTargetColorSpace() { targetColorSpaceChanged(); }

    // Scaler queries of node 6 (else 4 "Unknown scaler node") with the scaler parameters.
    int32_t getScalerTapCount(int32_t nodeId, int32_t& taps);
    int32_t getScalerResponse(int32_t nodeId, double& lowest, double& highest, uint32_t maxPhaseNumber);
    int32_t getScalerSharpeningRange(int32_t nodeId, double& lowest, double& highest);

protected:
    void computeMatrix(int32_t nodeId, double out[9]) override;
    LutFunc* getLutFunction(int32_t nodeId, int32_t kind) override;
    LutFuncRgb* getRgbLutFunction(int32_t nodeId, int32_t kind) override;
    void refreshParameter(int32_t id) override;
    void parameterChanged(Parameter& parameter, double oldValue) override;
    void modeChanged(Mode&) override {}
    void createModes() override {}
    void createNodes() override;
    void createOutputNodes() override;
    void createParameters() override;
    void initializeHook() override {}
    void lookHook() override {}
    void whiteBalanceFromGains(double gainRed, double gainBlue) override;
    void setExposureIndex(double ei) override;

    void computeScalerFilterPhasesFixed(int32_t nodeId, const ScalerFilter<int32_t>** out, int32_t& halfLastStep,
                                        uint32_t precision, int32_t sensorId, int32_t numberOfTaps,
                                        uint32_t maxPhaseNumber, bool isFixCenterPhase) override;
    void computeScalerFilterPhases(int32_t nodeId, const ScalerFilter<double>** out, int32_t& halfLastStep,
                                   int32_t sensorId, int32_t numberOfTaps, uint32_t maxPhaseNumber,
                                   bool isFixCenterPhase) override;
    void computeScalerFilterFixed(int32_t nodeId, const ScalerFilter<int32_t>** out, uint32_t precision,
                                  int32_t sensorId, int32_t numberOfTaps, uint32_t maxPhaseNumber,
                                  int32_t scalerFormat) override;
    void computeScalerFilter(int32_t nodeId, const ScalerFilter<double>** out, int32_t sensorId,
                             int32_t numberOfTaps, uint32_t maxPhaseNumber, int32_t scalerFormat) override;
    void setDisplayColorSpaceOf(int32_t, ColorSpaceInfo*) override {}
    void applyDisplayCalibration(const DisplayCalibration*, int32_t) override {}
    DisplayLutHolder* getDisplayLutHolder(int32_t) override { return nullptr; }
    void displayLutChanged(int32_t, bool) override {}

private:
    // The scaler request of node 6: sizes truncated to integers, sharpening and frequency.
    struct ScalerRequest {
        int32_t in;
        int32_t out;
        double sharpening;
        double frequency;
    };
    ScalerRequest scalerRequest(int32_t nodeId);
};

}  // namespace CameraImageCore
