// The abstract base of every image core: one colour pipeline as a chain of numbered nodes
// (gains, matrices, 1-D curves, per-channel curves, 3D LUTs, a scaler), steered by numbered
// parameters and modes, with per-configuration calibration data and the white-balance
// arithmetic on it.
//
// Every public operation returns an integer code (0 for success) and lets no exception
// escape: failures inside are CicSignals, reported through the library's error callback
// (cic_signal.h). Derived cores fill the tables and implement the node accessors. A core is
// not synchronised; one thread uses it at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "colorscience/interpolate_balance.h"
#include "colorscience/lut_func.h"
#include "colorscience/transfer_functions.h"

namespace CameraImageCore {

// Storage classes of parameters.
enum ParameterStorage : int32_t {
    kStorageInternal = 0,  // never stored
    kStorageLook = 1,      // stored in look files, reset with the look
    kStorageSetup = 2,     // camera setup, stored only when all parameters are asked for
};

struct Parameter {
    // Bounded.
    Parameter(int32_t id, double defaultValue, double minimum, double maximum, int32_t storageClass,
              bool readOnly);
    // Unbounded: minimum the smallest positive normal double, maximum the largest double.
    Parameter(int32_t id, double defaultValue, int32_t storageClass, bool readOnly);

    int32_t id;
    double value;
    double defaultValue;
    double minimum;
    double maximum;
    int32_t storageClass;
    bool readOnly;
};

// Node kinds; the kind class of a kind is the kind with its low four bits cleared.
enum NodeKind : int32_t {
    kNodeAny = 0,
    kNodeLut = 16,         // one-channel curve
    kNodeRgbLut = 32,      // one input to three outputs
    kNodeGains = 33,       // white-balance gains
    kNodeOutputGain = 35,  // output gain and offset
    kNodeLut3d = 48,
    kNodeMatrix = 49,
    kNodeScaler = 272,
};

struct Node {
    int32_t id = 0;
    int32_t inputId = 0;  // 0: the pipeline input
    int32_t kind = 0;
    int32_t changeCount = 0;
    bool identity = false;
};

struct Mode {
    int32_t id = 0;
    uint8_t value = 0;
};

// Whether a node of kind nodeKind serves a request for kind requested: equal, 0 (any kind),
// or the kind class of nodeKind.
bool nodeKindMatches(int32_t nodeKind, int32_t requested);

// The message "<text><id in lower-case hexadecimal>", such as "Unknown node e".
std::string withHexId(const char* text, int32_t id);

class CameraImageCore {
public:
    // White-balance state: which side of the temperature ↔ gains pair is current.
    enum WhiteBalanceState : int32_t { kGainsChanged = 1, kTemperatureChanged = 2, kWhiteBalanceConsistent = 3 };

    CameraImageCore(int32_t configurationCount, int32_t pipelineType, const LogQParameters& encodingParameters);
    virtual ~CameraImageCore();
    CameraImageCore(const CameraImageCore&) = delete;
    CameraImageCore& operator=(const CameraImageCore&) = delete;

    // ---- Parameters --------------------------------------------------------------------
    // Unknown id 4; read-only: prints "ID <id> value <value>" to standard output, reports
    // "parameter is read only" and goes on; outside [minimum, maximum] (NaN included) 3 and
    // nothing changes; a changed value is stored and parameterChanged runs. Returns 7 when
    // the parameter is read only (the value is set all the same), else 0.
    virtual int32_t setParameter(int32_t id, double value);
    // The default value, without print and range check; 7 for a read-only parameter, else 0.
    int32_t resetParameter(int32_t id);
    // Read only: 7, nothing changes. Else the value clamped into range (3 when clamped, else 0).
    int32_t setParameterClamped(int32_t id, double value);
    // refreshParameter first, so derived values are current.
    int32_t getParameter(int32_t id, double& value);
    int32_t getParameterRange(int32_t id, double& minimum, double& maximum);
    bool hasParameter(int32_t id) const;
    int32_t getParameterCount() const { return static_cast<int32_t>(parameters_.size()); }
    // Parameters of storage class 1, or 1 and 2 with includeAll.
    int32_t countStoredParameters(bool includeAll) const;
    // refreshParameter for every parameter in table order; the table.
    const std::vector<Parameter>& refreshAllParameters();

    // ---- Nodes and modes ---------------------------------------------------------------
    const std::vector<Node>& getNodes() const { return nodes_; }
    int32_t getNodeCount() const { return static_cast<int32_t>(nodes_.size()); }
    const std::vector<Node>& getOutputNodes() const { return outputNodes_; }
    int32_t getOutputNodeCount() const { return static_cast<int32_t>(outputNodes_.size()); }
    // The change count of the first node with that id; 0xFFFFFFFF when there is none.
    uint32_t getNodeChangeCount(int32_t id) const;
    // Unknown id 4 "Unknown mode <id>"; a changed value is stored and modeChanged runs.
    int32_t setMode(int32_t id, uint8_t value);
    // Unknown id 4 "Unknown mode <id>" with the output untouched.
    int32_t getMode(int32_t id, uint8_t& value);

    // ---- Configurations and white balance ----------------------------------------------
    // Index outside [0, configuration count): reports and returns 1. The records stay the
    // caller's and must outlive their use.
    int32_t setCalibrationData(int32_t index, const CalibrationData* data);
    int32_t setWhiteBalanceTable(int32_t index, const WhiteBalanceTable* table);
    // 1 outside the range, 6 without calibration data; a new index runs configurationChanged.
    int32_t selectConfiguration(int32_t index);
    int32_t getConfigurationIndex() const { return configurationIndex_; }
    int32_t getConfigurationCount() const { return configurationCount_; }

    // ---- Sampling ----------------------------------------------------------------------
    // count in [256, 65536] else 3; a class-16 node.
    int32_t getLut(int32_t nodeId, int32_t count, double out[]);
    // As getLut; a scale above 65535 gives 5.
    int32_t getLutInt(int32_t nodeId, int32_t count, uint16_t out[], int32_t scale);
    // A class-32 node.
    int32_t getRgbLut(int32_t nodeId, int32_t count, double out[], bool planar);
    int32_t getRgbLutInt(int32_t nodeId, int32_t count, uint16_t out[], bool planar, int32_t scale);
    // meshPoints in [3, 65] else 3 "illegal size for 3DLUT"; out holds 3·meshPoints³ values.
    int32_t get3dLut(int32_t nodeId, int32_t meshPoints, double out[], bool planar);
    int32_t get3dLutInt(int32_t nodeId, int32_t meshPoints, uint16_t out[], bool planar, int32_t scale);

    // ---- Matrices, gains, diagnostics --------------------------------------------------
    int32_t getMatrix(int32_t nodeId, double out[9]);
    // getMatrix, each element ·scale rounded half away from zero.
    int32_t getMatrixInt(int32_t nodeId, int32_t out[9], int32_t scale);
    // out holds six values (node 11: gain three times, offset three times).
    int32_t getGains(int32_t nodeId, double out[]);
    int32_t printMatrix(int32_t nodeId);
    int32_t printLut(int32_t nodeId, int32_t count, int32_t scale);

    bool isValid() const { return valid_; }
    void setValid(bool ok) { valid_ = valid_ && ok; }
    int32_t getPipelineType() const { return pipelineType_; }
    const LogQParameters& getEncodingParameters() const { return encodingParameters_; }
    int32_t getWhiteBalanceState() const { return whiteBalanceState_; }

protected:
    // ---- Operations of the derived cores -----------------------------------------------
    virtual void computeMatrix(int32_t nodeId, double out[9]) = 0;
    virtual LutFunc* getLutFunction(int32_t nodeId, int32_t kind) = 0;
    virtual void sampleLutInt(int32_t nodeId, LutFunc* function, int32_t count, uint16_t out[], int32_t scale);
    virtual LutFuncRgb* getRgbLutFunction(int32_t nodeId, int32_t kind) = 0;
    virtual LutFunc3D* get3dLutFunction(int32_t nodeId) = 0;
    virtual void computeGains(int32_t nodeId, double out[]) = 0;
    virtual void refreshParameter(int32_t id) = 0;
    virtual void parameterChanged(Parameter& parameter, double oldValue) = 0;
    virtual void modeChanged(Mode& mode) = 0;
    virtual void configurationChanged(int32_t index) = 0;
    virtual void createModes() = 0;
    virtual void createNodes() = 0;
    virtual void createOutputNodes() = 0;
    virtual void createParameters() = 0;
    virtual void initializeHook() = 0;
    virtual void whiteBalanceFromGains(double gainRed, double gainBlue) = 0;

    // ---- Internal helpers (raise CicSignals, report nothing) ---------------------------
    // 4 "Unknown parameter <id>".
    Parameter& findParameter(int32_t id);
    // First node with that id whose kind matches; 4 "Unknown node <id>".
    Node& findNode(int32_t id, int32_t kind);
    void markNodeChanged(int32_t id);
    void setNodeIdentity(int32_t id, bool identity);
    // Walks from fromId along the input ids until toId has been visited, appending every
    // visited node below kind 256; an id outside the node table raises 4.
    void collectNodePath(std::vector<Node>& path, int32_t toId, int32_t fromId);
    // The white balance of the current configuration (6 without one or without data).
    void gainsFromTemperature(double temperature, double tint, double& gainRed, double& gainBlue);
    void temperatureFromGains(double gainRed, double gainBlue, double& temperature, double& tint);
    void matrixAtTemperature(double temperature, double out[9]);

    std::vector<Parameter> parameters_;
    std::vector<Node> nodes_;
    std::vector<Node> outputNodes_;
    std::vector<Mode> modes_;
    int32_t whiteBalanceState_ = kWhiteBalanceConsistent;

private:
    int32_t setParameterChecked(int32_t id, double value);
    const CalibrationData& currentCalibration() const;

    bool valid_ = false;
    int32_t configurationCount_;
    int32_t configurationIndex_ = -1;
    std::vector<const CalibrationData*> calibrationData_;
    std::vector<const WhiteBalanceTable*> whiteBalanceTables_;
    LogQParameters encodingParameters_;
    int32_t pipelineType_;
};

}  // namespace CameraImageCore
