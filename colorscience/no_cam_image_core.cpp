/*
 * Builds a look-aware image core for pipelines without camera processing. At construction it fills
 * its node, parameter and output-node tables from the constant rows below, keeping only the rows
 * that apply to the pipeline type, then sets the nominal exposure index and the output scaling.
 * Each parameter change goes through parameterChanged, which updates the colour LUT helper and
 * marks the nodes that depend on that parameter. White balance is held as a pending state that
 * refreshParameter settles only when a white-balance value is read. Node functions and scaler
 * queries are answered by node id and throw CicSignal for ids they do not serve.
 */
#include "colorscience/no_cam_image_core.h"

#include <algorithm>

#include "colorscience/cic_math.h"
#include "colorscience/cic_signal.h"

namespace CameraImageCore {

namespace {

// One row of the parameter table. unbounded rows take the widest range; whiteBalance rows
// exist only for pipeline types other than 3.
struct ParameterRow {
    int32_t id;
    double defaultValue;
    double minimum;
    double maximum;
    int32_t storageClass;
    bool readOnly;
    // When set, minimum and maximum are ignored: createParameters uses the Parameter constructor
    // that takes no range.
    bool unbounded;
    // createParameters skips these rows for the no-camera pipeline type, so ids 2001 to 2005 then
    // have no parameter.
    bool whiteBalance;
};

// parameters_ receives the rows in this order. 2002 is read-only, but whiteBalanceFromGains writes
// it through storeParameter.
constexpr ParameterRow kParameterRows[] = {
    {1001, 800, 50, 3200, kStorageSetup, false, false, false},      // exposure index
    {2001, 3200, 2000, 11000, kStorageInternal, false, false, true},  // colour temperature
    {2002, 3200, 2000, 11000, kStorageInternal, true, false, true},   // temperature of the gains
    {2003, 0, -16, 16, kStorageInternal, false, false, true},        // tint
    {2004, 1, 0.43, 27, kStorageSetup, false, false, true},          // gain red
    {2005, 1, 0.43, 27, kStorageSetup, false, false, true},          // gain blue
    {7004, 1, 1, 8000, kStorageSetup, false, false, false},          // scaler input size
    {7005, 1, 1, 8000, kStorageSetup, false, false, false},          // scaler output size
    {7002, 0.5, 0, 4, kStorageSetup, false, false, false},           // scaler sharpening
    {7003, 0.5, 0, 1, kStorageSetup, false, false, false},           // scaler frequency
    {3011, 1, 0.5, 2, kStorageLook, false, false, false},            // CDL slope
    {3012, 1, 0.5, 2, kStorageLook, false, false, false},
    {3013, 1, 0.5, 2, kStorageLook, false, false, false},
    {3001, 0, -0.5, 0.5, kStorageLook, false, false, false},         // CDL offset
    {3002, 0, -0.5, 0.5, kStorageLook, false, false, false},
    {3003, 0, -0.5, 0.5, kStorageLook, false, false, false},
    {3021, 1, 0.5, 2, kStorageLook, false, false, false},            // CDL power
    {3022, 1, 0.5, 2, kStorageLook, false, false, false},
    {3023, 1, 0.5, 2, kStorageLook, false, false, false},
    {3040, 1, 0, 2, kStorageLook, false, false, false},              // CDL saturation
    {4002, 0.5, 0, 1, kStorageLook, false, false, false},            // video knee point
    {4001, 0.5, 0, 1, kStorageLook, false, false, false},            // video black gamma
    {5040, 1, 0, 2, kStorageLook, false, false, false},              // video saturation
    {5051, 1, 0.5, 2, kStorageLook, false, false, false},            // video gamma
    {5061, 1, 0, 2, kStorageLook, false, false, false},              // hue saturation red …
    {5062, 1, 0, 2, kStorageLook, false, false, false},
    {5063, 1, 0, 2, kStorageLook, false, false, false},
    {5064, 1, 0, 2, kStorageLook, false, false, false},
    {5065, 1, 0, 2, kStorageLook, false, false, false},
    {5066, 1, 0, 2, kStorageLook, false, false, false},              // … magenta
    {6001, 1, 0, 0, kStorageInternal, true, true, false},            // output gain
    {6002, 0, 0, 0, kStorageInternal, true, true, false},            // output offset
    {5067, 1, 0.5, 2, kStorageLook, false, false, false},            // video slope
    {5068, 1, 0.5, 2, kStorageLook, false, false, false},
    {5069, 1, 0.5, 2, kStorageLook, false, false, false},
    {5070, 1, 0.5, 2, kStorageLook, false, false, false},            // video channel gamma
    {5071, 1, 0.5, 2, kStorageLook, false, false, false},
    {5072, 1, 0.5, 2, kStorageLook, false, false, false},
    {5073, 0, -0.3, 0.3, kStorageLook, false, false, false},         // video pedestal
    {5074, 0, -0.3, 0.3, kStorageLook, false, false, false},
    {5075, 0, -0.3, 0.3, kStorageLook, false, false, false},
};

// One row of the node table.
struct NodeRow {
    int32_t id;
    int32_t inputNoCamera;  // input for pipeline type 3
    int32_t inputOther;     // input for the other types
    int32_t kind;
    // Rows with this flag false are left out for the no-camera type. That is why that type takes
    // inputNoCamera: for example, scaler node 6 reads input 0 there, because nodes 2, 3 and 5 are
    // absent, and reads node 5 otherwise.
    bool noCamera;          // present for pipeline type 3
};

// Each row's input is a node earlier in this table, or 0, so the kept nodes form one chain that
// ends at node 11.
constexpr NodeRow kNodeRows[] = {
    {2, 0, 0, kNodeGains, false},       // white-balance gains
    {3, 2, 2, kNodeMatrix, false},      // camera matrix
    {5, 3, 3, kNodeLut, false},         // log encoding
    {6, 0, 5, kNodeScaler, true},       // scaler
    {8, 6, 6, kNodeRgbLut, true},       // per-channel CDL
    {9, 8, 8, kNodeMatrix, true},       // saturation
    {10, 9, 9, kNodeLut3d, true},       // the look
    {11, 10, 10, kNodeOutputGain, true},  // output gain and offset
};

// All five output nodes are 3D LUT nodes fed from node 5 (kOutputNodeInput), not from the end of
// the main chain.
constexpr int32_t kOutputNodeIds[] = {12, 13, 10, 14, 15};
constexpr int32_t kOutputNodeInput = 5;
constexpr int32_t kScalerNode = 6;
// The same value as parameter 1001's default. The constructor applies it so that the output
// scaling matches that default.
constexpr double kNominalExposureIndex = 800;

// The three per-channel groups: offsets 3001 to 3003, slopes 3011 to 3013, powers 3021 to 3023.
// Saturation 3040 is not in any group and parameterChanged handles it on its own.
bool isCdlChannelParameter(int32_t id) {
    return (id >= 3001 && id <= 3003) || (id >= 3011 && id <= 3013) || (id >= 3021 && id <= 3023);
}

// Only 12-bit and 16-bit fixed-point filters are accepted.
void checkPrecision(uint32_t precision) {
    if (precision != 12 && precision != 16) throw CicSignal(kCicIllegalValue, CIC_LOCATION, "Illegal precision value!");
}

}  // namespace

NoCamImageCore::NoCamImageCore(int32_t configurationCount, int32_t pipelineType)
    : Kelm2CameraImageCore(configurationCount, pipelineType, logQParametersNominal) {
    // The processCamera refusal is thrown inside the try, so it goes through the same catch as any
    // other failure and the constructor itself never throws.
    try {
        if (pipelineType == kPipelineProcessCamera)
            throw CicSignal(kCicIllegalValue, CIC_LOCATION, "No pipeline of type processCamera allowed!");
        // When the base core is already invalid, the tables stay empty.
        if (isValid()) {
            createNodes();
            createParameters();
            createOutputNodes();
            // The base version is called here, and updateOutputScaling follows explicitly once the
            // nodes and parameters exist.
            Kelm2CameraImageCore::setExposureIndex(kNominalExposureIndex);
            updateOutputScaling();
            // getLutFunction returns this pointer for log node 5.
            colorLuts_->logFunction = &colorLuts_->logQ();
        }
    } catch (...) {
        reportError(CIC_LOCATION, "initialization of NoCamImageCore failed");
        nodes_.clear();
        parameters_.clear();
        outputNodes_.clear();
        setValid(false);
    }
}

NoCamImageCore::~NoCamImageCore() = default;

// ---- Tables -------------------------------------------------------------------------------

void NoCamImageCore::createNodes() {
    const bool noCamera = getPipelineType() == kPipelineNoCamera;
    nodes_.clear();
    for (const NodeRow& row : kNodeRows) {
        // Example: for the no-camera type only nodes 6, 8, 9, 10 and 11 are kept.
        if (noCamera && !row.noCamera) continue;
        nodes_.push_back({row.id, noCamera ? row.inputNoCamera : row.inputOther, row.kind});
    }
}

void NoCamImageCore::createOutputNodes() {
    outputNodes_.clear();
    // Each output node is appended with input 5 and the 3D LUT kind, in kOutputNodeIds order.
    for (int32_t id : kOutputNodeIds) outputNodes_.push_back({id, kOutputNodeInput, kNodeLut3d});
}

void NoCamImageCore::createParameters() {
    const bool noCamera = getPipelineType() == kPipelineNoCamera;
    parameters_.clear();
    // Reserves room for every row. The no-camera type skips the five white-balance rows and so
    // uses fewer.
    parameters_.reserve(std::size(kParameterRows));
    for (const ParameterRow& row : kParameterRows) {
        if (noCamera && row.whiteBalance) continue;
        if (row.unbounded)
            parameters_.emplace_back(row.id, row.defaultValue, row.storageClass, row.readOnly);
        else
            parameters_.emplace_back(row.id, row.defaultValue, row.minimum, row.maximum, row.storageClass,
                                     row.readOnly);
    }
}

// ---- Node functions -----------------------------------------------------------------------

void NoCamImageCore::computeMatrix(int32_t nodeId, double out[9]) {
    findNode(nodeId, kNodeMatrix);
    // Before building the matrix, any pending white-balance change is settled, so node 3 uses the
    // current temperature.
    if (nodeId == 3) {
        refreshParameter(2001);
        matrixAtTemperature(parameterValue(2001), out);
    } else if (nodeId == 9) {
        const Matrix3& m = colorLuts_->saturationMatrix();
        for (int i = 0; i < 9; ++i) out[i] = m[i];
    } else {
        throw CicSignal(kCicUnknownNode, CIC_LOCATION, "Unknown matrix node");
    }
}

// The second argument is ignored. Node 4 is not in kNodeRows but is still served here. A node
// whose function pointer is null is reported as unknown, the same as an id that is not handled.
LutFunc* NoCamImageCore::getLutFunction(int32_t nodeId, int32_t) {
    LutFunc* f = nullptr;
    if (nodeId == 4)
        f = colorLuts_->curve;
    else if (nodeId == 5)
        f = colorLuts_->logFunction;
    else if (nodeId == 11)
        f = &colorLuts_->normalizationFunction();
    if (!f) throw CicSignal(kCicUnknownNode, CIC_LOCATION, "Unknown lut node");
    return f;
}

LutFuncRgb* NoCamImageCore::getRgbLutFunction(int32_t nodeId, int32_t) {
    // Only node 8, the per-channel CDL node, has an RGB LUT.
    if (nodeId != 8) throw CicSignal(kCicUnknownNode, CIC_LOCATION, "Unknown rgb lut node");
    return &colorLuts_->cdlFunction();
}

// ---- Parameters and white balance ---------------------------------------------------------

void NoCamImageCore::refreshParameter(int32_t id) {
    // Only temperature, tint and the two gains settle the state. Temperature 2002 and all other
    // ids return at once.
    if (id != 2001 && id != 2003 && id != 2004 && id != 2005) return;
    // After settling, the state is consistent, so repeated reads do no further work until the next
    // change.
    if (whiteBalanceState_ == kTemperatureChanged) {
        setWhiteBalanceFromTemperature(parameterValue(2001), parameterValue(2003));
        whiteBalanceState_ = kWhiteBalanceConsistent;
    } else if (whiteBalanceState_ == kGainsChanged) {
        whiteBalanceFromGains(parameterValue(2004), parameterValue(2005));
        whiteBalanceState_ = kWhiteBalanceConsistent;
    }
}

// The previous value (second argument) is not used. Cases that return mark only their own node.
// Cases that break go on to mark the look node 10 and rescale the output.
void NoCamImageCore::parameterChanged(Parameter& parameter, double) {
    const int32_t id = parameter.id;
    const double value = parameter.value;
    switch (id) {
        case 1001:
            // Calls this class's override, so the output scaling follows the new exposure index
            // before log node 5 is marked.
            setExposureIndex(value);
            markNodeChanged(5);
            return;
        case 2001:
        case 2003:
            // Only records which side changed. The other side is derived later, in
            // refreshParameter.
            whiteBalanceState_ = kTemperatureChanged;
            markNodeChanged(2);
            markNodeChanged(3);
            return;
        case 2004:
        case 2005:
            whiteBalanceState_ = kGainsChanged;
            markNodeChanged(2);
            markNodeChanged(3);
            return;
        case 3040:
            colorLuts_->setSaturation(value);
            markNodeChanged(9);
            return;
        // The tone curve needs both knee and black gamma, so the value that did not change is read
        // from the stored parameters.
        case 4001:
            colorLuts_->setVideoToneCurve(value, parameterValue(4002));
            break;
        case 4002:
            colorLuts_->setVideoToneCurve(parameterValue(4001), value);
            break;
        case 7002:
        case 7003:
        case 7004:
        case 7005:
            markNodeChanged(6);
            return;
        // Every other id, for example 5051 or 5073, is passed to setVideoParameter and then
        // reaches node 10.
        default:
            if (isCdlChannelParameter(id)) {
                colorLuts_->setCdlParameter(id, value);
                markNodeChanged(8);
                return;
            }
            colorLuts_->setVideoParameter(id, value);
            break;
    }
    markNodeChanged(10);
    updateOutputScaling();
}

void NoCamImageCore::whiteBalanceFromGains(double gainRed, double gainBlue) {
    double temperature = 0, tint = 0;
    temperatureFromGains(gainRed, gainBlue, temperature, tint);
    // When the gains give no temperature in 2000 to 11000 or no tint in -16 to 16, 2002 is set to
    // 0, the tint is clamped, and the temperature is pinned to one end: 2000 if the red gain is
    // larger, else 11000.
    if (temperature == 0 || temperature < 2000 || temperature > 11000 || tint < -16 || tint > 16) {
        // No valid white for these gains: the end of the range on the gains' side.
        storeParameter(2002, 0);
        storeParameter(2003, std::clamp(tint, -16.0, 16.0));
        storeParameter(2001, gainRed > gainBlue ? 2000 : 11000);
        return;
    }
    // The temperature is rounded to the nearest 10 kelvin and the tint to the nearest 0.1, with
    // halves rounded away from zero.
    const float rounded = roundHalfAway(static_cast<float>(temperature) / 10.0f) * 10.0f;
    const float roundedTint = roundHalfAway(static_cast<float>(tint) / 0.1f) * 0.1f;
    storeParameter(2003, roundedTint);
    setWhiteBalanceFromTemperature(rounded, roundedTint);
}

// Overrides the base so that every change of exposure index also rescales the output.
void NoCamImageCore::setExposureIndex(double ei) {
    Kelm2CameraImageCore::setExposureIndex(ei);
    updateOutputScaling();
}

// ---- Scaler -------------------------------------------------------------------------------

NoCamImageCore::ScalerRequest NoCamImageCore::scalerRequest(int32_t nodeId) {
    // Only scaler node 6 is served. The input and output sizes are truncated to integers, so
    // 1920.7 becomes 1920.
    if (nodeId != kScalerNode) throw CicSignal(kCicUnknownNode, CIC_LOCATION, "Unknown scaler node");
    return {static_cast<int32_t>(parameterValue(7004)), static_cast<int32_t>(parameterValue(7005)),
            parameterValue(7002), parameterValue(7003)};
}

void NoCamImageCore::computeScalerFilter(int32_t nodeId, const ScalerFilter<double>** out, int32_t sensorId,
                                         int32_t numberOfTaps, uint32_t maxPhaseNumber, int32_t scalerFormat) {
    const ScalerRequest r = scalerRequest(nodeId);
    const ScalerFilter<double>& f = filterCalculator_->designFloatFilter(
        r.in, r.out, r.sharpening, r.frequency, 0, sensorId, numberOfTaps, maxPhaseNumber, 0, scalerFormat);
    // out may be null. The filter is still designed, but no pointer to it is returned.
    if (out) *out = &f;
}

void NoCamImageCore::computeScalerFilterFixed(int32_t nodeId, const ScalerFilter<int32_t>** out, uint32_t precision,
                                              int32_t sensorId, int32_t numberOfTaps, uint32_t maxPhaseNumber,
                                              int32_t scalerFormat) {
    const ScalerRequest r = scalerRequest(nodeId);
    // Checked after scalerRequest, so an unknown node is reported before a bad precision.
    checkPrecision(precision);
    const ScalerFilter<int32_t>& f = filterCalculator_->designFixedFilter(
        r.in, r.out, r.sharpening, r.frequency, 0, sensorId, numberOfTaps, maxPhaseNumber, precision, scalerFormat);
    if (out) *out = &f;
}

void NoCamImageCore::computeScalerFilterPhases(int32_t nodeId, const ScalerFilter<double>** out,
                                               int32_t& halfLastStep, int32_t sensorId, int32_t numberOfTaps,
                                               uint32_t maxPhaseNumber, bool isFixCenterPhase) {
    const ScalerRequest r = scalerRequest(nodeId);
    const ScalerFilter<double>& f =
        filterCalculator_->designFloatFilterAligned(r.in, r.out, r.sharpening, r.frequency, 0, sensorId,
                                                    numberOfTaps, maxPhaseNumber, 0, isFixCenterPhase, halfLastStep);
    if (out) *out = &f;
}

void NoCamImageCore::computeScalerFilterPhasesFixed(int32_t nodeId, const ScalerFilter<int32_t>** out,
                                                    int32_t& halfLastStep, uint32_t precision, int32_t sensorId,
                                                    int32_t numberOfTaps, uint32_t maxPhaseNumber,
                                                    bool isFixCenterPhase) {
    const ScalerRequest r = scalerRequest(nodeId);
    checkPrecision(precision);
    const ScalerFilter<int32_t>& f = filterCalculator_->designFixedFilterAligned(
        r.in, r.out, r.sharpening, r.frequency, 0, sensorId, numberOfTaps, maxPhaseNumber, precision,
        isFixCenterPhase, halfLastStep);
    if (out) *out = &f;
}

int32_t NoCamImageCore::getScalerTapCount(int32_t nodeId, int32_t& taps) {
    // A throw from scalerRequest happens before taps is written, so taps keeps its earlier value.
    // The result of guardedCall is what the caller receives.
    return guardedCall(CIC_LOCATION, [&] {
        const ScalerRequest r = scalerRequest(nodeId);
        taps = filterCalculator_->recommendedTaps(r.in, r.out, r.frequency);
    });
}

int32_t NoCamImageCore::getScalerResponse(int32_t nodeId, double& lowest, double& highest, uint32_t maxPhaseNumber) {
    // The range is computed from the scaler sizes and maxPhaseNumber. Sharpening and frequency are
    // not passed.
    return guardedCall(CIC_LOCATION, [&] {
        const ScalerRequest r = scalerRequest(nodeId);
        filterCalculator_->frequencyRange(r.in, r.out, maxPhaseNumber, lowest, highest);
    });
}

int32_t NoCamImageCore::getScalerSharpeningRange(int32_t nodeId, double& lowest, double& highest) {
    // Only the input and output sizes decide the sharpening range.
    return guardedCall(CIC_LOCATION, [&] {
        const ScalerRequest r = scalerRequest(nodeId);
        filterCalculator_->sharpnessRange(r.in, r.out, lowest, highest);
    });
}

}  // namespace CameraImageCore
