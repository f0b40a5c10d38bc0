/*
 * Holds the shared state of a camera image pipeline. That state is a table of numeric parameters
 * with ranges, a table of nodes with change counters, a set of byte modes, and per-configuration
 * calibration and white balance pointers, with one configuration selected at a time. Public
 * setters and getters run their work inside guardedCall or guardedResult and return kCic status
 * codes, while the internal helpers signal failure by throwing CicSignal. parameterChanged,
 * modeChanged and configurationChanged are called only when the stored value actually differs. The
 * sampling methods check table size and scale before asking a node's function to fill the caller's
 * buffer.
 */
#include "colorscience/camera_image_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>

#include "colorscience/cic_signal.h"

namespace CameraImageCore {

namespace {

// Accepted sizes are 256 to 65536 entries for a 1D LUT and 3 to 65 points per axis for a 3D LUT;
// an integer scale may be at most 65535. Each check throws CicSignal with an illegal value or
// illegal scaling code.
constexpr int32_t kMinLutEntries = 256;
constexpr int32_t kMaxLutEntries = 65536;
constexpr int32_t kMinMeshPoints = 3;
constexpr int32_t kMaxMeshPoints = 65;
constexpr int32_t kMaxScale = 65535;

void checkLutCount(int32_t count) {
    if (count < kMinLutEntries || count > kMaxLutEntries)
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "illegal size for LUT");
}

void checkMeshPoints(int32_t meshPoints) {
    if (meshPoints < kMinMeshPoints || meshPoints > kMaxMeshPoints)
        throw CicSignal(kCicIllegalValue, CIC_LOCATION, "illegal size for 3DLUT");
}

void checkScale(int32_t scale) {
    // Only an upper bound is checked, so a scale of zero or below passes.
    if (scale > kMaxScale) throw CicSignal(kCicIllegalScaling, CIC_LOCATION, "illegal value for scaling factor");
}

std::string formatted(const char* format, double a, int32_t b, double c, double d) {
    char text[256];
    // Text longer than the 255 characters the buffer holds is cut off by snprintf rather than
    // written past the buffer.
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

}  // namespace

// The current value starts at the default, which resetParameter later restores.
Parameter::Parameter(int32_t id, double defaultValue, double minimum, double maximum, int32_t storageClass,
                     bool readOnly)
    : id(id),
      value(defaultValue),
      defaultValue(defaultValue),
      minimum(minimum),
      maximum(maximum),
      storageClass(storageClass),
      readOnly(readOnly) {}

Parameter::Parameter(int32_t id, double defaultValue, int32_t storageClass, bool readOnly)
    : Parameter(id, defaultValue, std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                storageClass, readOnly) {}

bool nodeKindMatches(int32_t nodeKind, int32_t requested) {
    // A node matches its exact kind, the wildcard kNodeAny, or its family, which is the kind with
    // the low four bits cleared. For example, kind 0x123 also matches a request for 0x120 but not
    // one for 0x100.
    return requested == nodeKind || requested == kNodeAny || requested == (nodeKind & ~0xF);
}

std::string withHexId(const char* text, int32_t id) {
    char hex[16];
    // The id is printed as unsigned hex, so 255 gives ff and -1 gives ffffffff.
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(id));
    return std::string(text) + hex;
}

CameraImageCore::CameraImageCore(int32_t configurationCount, int32_t pipelineType,
                                 const LogQParameters& encodingParameters)
    : configurationCount_(configurationCount), encodingParameters_(encodingParameters), pipelineType_(pipelineType) {
    try {
        // A count of zero or less leaves both pointer tables empty, and every later index check
        // against configurationCount_ then fails.
        const std::size_t n = configurationCount > 0 ? static_cast<std::size_t>(configurationCount) : 0;
        calibrationData_.assign(n, nullptr);
        whiteBalanceTables_.assign(n, nullptr);
        // valid_ is set true only after both tables are sized; a throw from assign skips it and
        // reports the failure instead.
        valid_ = true;
    } catch (const std::exception&) {
        reportError(CIC_LOCATION, "initialization of CameraImageCore failed");
    }
}

CameraImageCore::~CameraImageCore() = default;

// ---- Parameters ---------------------------------------------------------------------------

Parameter& CameraImageCore::findParameter(int32_t id) {
    // Linear search that returns the first parameter with the id; an unknown id throws
    // kCicUnknownNode with the id in hex.
    for (Parameter& p : parameters_)
        if (p.id == id) return p;
    throw CicSignal(kCicUnknownNode, CIC_LOCATION, withHexId("Unknown parameter ", id));
}

int32_t CameraImageCore::setParameterChecked(int32_t id, double value) {
    Parameter& p = findParameter(id);
    int32_t result = kCicSuccess;
    if (p.readOnly) {
        std::cout << "ID " << id << " value " << value << std::endl;
        reportError(CIC_LOCATION, "parameter is read only");
        result = kCicReadOnly;
    }
    // The test is negated so that NaN, which compares false against both bounds, is also refused
    // as out of range.
    if (!(value >= p.minimum && value <= p.maximum))
        throw CicSignal(kCicIllegalValue, CIC_LOCATION,
                        formatted("parameter value %f for id %d out of range [%f, %f]", value, id, p.minimum,
                                  p.maximum));
    // parameterChanged runs only on an actual change, after the new value is stored, with the
    // previous value passed alongside.
    if (value != p.value) {
        const double old = p.value;
        p.value = value;
        parameterChanged(p, old);
    }
    return result;
}

int32_t CameraImageCore::setParameter(int32_t id, double value) {
    return guardedResult(CIC_LOCATION, [&] { return setParameterChecked(id, value); });
}

int32_t CameraImageCore::resetParameter(int32_t id) {
    return guardedResult(CIC_LOCATION, [&] {
        Parameter& p = findParameter(id);
        int32_t result = kCicSuccess;
        if (p.readOnly) {
            reportError(CIC_LOCATION, "parameter is read only");
            result = kCicReadOnly;
        }
        if (p.defaultValue != p.value) {
            const double old = p.value;
            p.value = p.defaultValue;
            parameterChanged(p, old);
        }
        return result;
    });
}

int32_t CameraImageCore::setParameterClamped(int32_t id, double value) {
    return guardedResult(CIC_LOCATION, [&] {
        Parameter& p = findParameter(id);
        // A read-only parameter is left unchanged, and kCicReadOnly is returned before any
        // clamping.
        if (p.readOnly) return static_cast<int32_t>(kCicReadOnly);
        int32_t result = kCicSuccess;
        // Out-of-range values are pulled to the nearest bound and still stored, and
        // kCicIllegalValue is returned. For a range of [0, 10], a request of 12 stores 10.
        if (value < p.minimum) {
            value = p.minimum;
            result = kCicIllegalValue;
        } else if (value > p.maximum) {
            value = p.maximum;
            result = kCicIllegalValue;
        }
        if (value != p.value) {
            const double old = p.value;
            p.value = value;
            parameterChanged(p, old);
        }
        return result;
    });
}

int32_t CameraImageCore::getParameter(int32_t id, double& value) {
    return guardedCall(CIC_LOCATION, [&] {
        // refreshParameter runs first, so the value read is the one it leaves in the table.
        refreshParameter(id);
        value = findParameter(id).value;
    });
}

int32_t CameraImageCore::getParameterRange(int32_t id, double& minimum, double& maximum) {
    return guardedCall(CIC_LOCATION, [&] {
        const Parameter& p = findParameter(id);
        minimum = p.minimum;
        maximum = p.maximum;
    });
}

bool CameraImageCore::hasParameter(int32_t id) const {
    for (const Parameter& p : parameters_)
        if (p.id == id) return true;
    return false;
}

int32_t CameraImageCore::countStoredParameters(bool includeAll) const {
    int32_t n = 0;
    for (const Parameter& p : parameters_)
        if (p.storageClass == kStorageLook || (includeAll && p.storageClass == kStorageSetup)) ++n;
    return n;
}

const std::vector<Parameter>& CameraImageCore::refreshAllParameters() {
    for (std::size_t i = 0; i < parameters_.size(); ++i) refreshParameter(parameters_[i].id);
    return parameters_;
}

// ---- Nodes and modes ----------------------------------------------------------------------

Node& CameraImageCore::findNode(int32_t id, int32_t kind) {
    // Returns the first node whose id matches and whose kind passes nodeKindMatches; otherwise
    // throws with the id in hex.
    for (Node& n : nodes_)
        if (n.id == id && nodeKindMatches(n.kind, kind)) return n;
    throw CicSignal(kCicUnknownNode, CIC_LOCATION, withHexId("Unknown node ", id));
}

uint32_t CameraImageCore::getNodeChangeCount(int32_t id) const {
    for (const Node& n : nodes_)
        if (n.id == id) return static_cast<uint32_t>(n.changeCount);
    // An unknown id yields 0xFFFFFFFF rather than a count.
    return 0xFFFFFFFFu;
}

void CameraImageCore::markNodeChanged(int32_t id) {
    // Every node carrying the id is counted, not only the first.
    for (Node& n : nodes_)
        if (n.id == id) ++n.changeCount;
}

void CameraImageCore::setNodeIdentity(int32_t id, bool identity) {
    for (Node& n : nodes_) {
        if (n.id != id) continue;
        // The counter moves unless the node was identity and stays identity. Turning identity off,
        // turning it on from off, or repeating a non-identity state all count as changes.
        if (!identity || !n.identity) ++n.changeCount;
        n.identity = identity;
    }
}

void CameraImageCore::collectNodePath(std::vector<Node>& path, int32_t toId, int32_t fromId) {
    // Each step visits another node; a table whose input ids form a cycle ends after as many
    // steps as there are nodes.
    int32_t id = fromId;
    // Walks from fromId along each node's inputId toward toId, keeping nodes of kind below 256 in
    // the order visited. An unknown id along the way throws from findNode, and not reaching toId
    // within nodes_.size()+1 steps throws here.
    for (std::size_t step = 0; step <= nodes_.size(); ++step) {
        const Node& n = findNode(id, kNodeAny);
        if (n.kind < 256) path.push_back(n);
        if (id == toId) return;
        id = n.inputId;
    }
    throw CicSignal(kCicUnknownNode, CIC_LOCATION, withHexId("Unknown node ", toId));
}

int32_t CameraImageCore::setMode(int32_t id, uint8_t value) {
    return guardedCall(CIC_LOCATION, [&] {
        // Only the first mode with the id is updated, and modeChanged runs only when the byte
        // differs; an unknown id throws.
        for (Mode& m : modes_) {
            if (m.id != id) continue;
            if (m.value != value) {
                m.value = value;
                modeChanged(m);
            }
            return;
        }
        throw CicSignal(kCicUnknownNode, CIC_LOCATION, withHexId("Unknown mode ", id));
    });
}

int32_t CameraImageCore::getMode(int32_t id, uint8_t& value) {
    return guardedCall(CIC_LOCATION, [&] {
        for (const Mode& m : modes_) {
            if (m.id == id) {
                value = m.value;
                return;
            }
        }
        throw CicSignal(kCicUnknownNode, CIC_LOCATION, withHexId("Unknown mode ", id));
    });
}

// ---- Configurations and white balance -----------------------------------------------------

int32_t CameraImageCore::setCalibrationData(int32_t index, const CalibrationData* data) {
    if (index < 0 || index >= configurationCount_) {
        reportError(CIC_LOCATION, "illegal configuration index: %d", index);
        return kCicIllegalIndex;
    }
    // The pointer is stored, not copied, and currentCalibration later dereferences it, so the
    // record must stay alive while selected; nullptr empties the slot.
    calibrationData_[static_cast<std::size_t>(index)] = data;
    return kCicSuccess;
}

int32_t CameraImageCore::setWhiteBalanceTable(int32_t index, const WhiteBalanceTable* table) {
    if (index < 0 || index >= configurationCount_) {
        reportError(CIC_LOCATION, "illegal configuration index: %d", index);
        return kCicIllegalIndex;
    }
    whiteBalanceTables_[static_cast<std::size_t>(index)] = table;
    return kCicSuccess;
}

int32_t CameraImageCore::selectConfiguration(int32_t index) {
    if (index < 0 || index >= configurationCount_) {
        reportError(CIC_LOCATION, "illegal configuration index %d", index);
        return kCicIllegalIndex;
    }
    // A configuration needs calibration data to be selected. A missing white balance table is
    // allowed, because the balance methods fall back to the calibration entries.
    if (!calibrationData_[static_cast<std::size_t>(index)]) {
        reportError(CIC_LOCATION, "calibration data for configuration index %d is missing", index);
        return kCicCalibrationData;
    }
    // Reselecting the current index returns success without calling configurationChanged.
    if (index == configurationIndex_) return kCicSuccess;
    return guardedCall(CIC_LOCATION, [&] {
        // The index is stored before configurationChanged runs, so the callback already sees the
        // new selection through currentCalibration.
        configurationIndex_ = index;
        configurationChanged(index);
    });
}

const CalibrationData& CameraImageCore::currentCalibration() const {
    if (configurationIndex_ < 0 || configurationIndex_ >= configurationCount_)
        throw CicSignal(kCicCalibrationData, CIC_LOCATION, "No valid optical configuration");
    const CalibrationData* data = calibrationData_[static_cast<std::size_t>(configurationIndex_)];
    // A record without entries has nothing to interpolate.
    if (!data || data->entryCount < 1 || !data->entries)
        throw CicSignal(kCicCalibrationData, CIC_LOCATION, "Calibration data missing");
    return *data;
}

void CameraImageCore::gainsFromTemperature(double temperature, double tint, double& gainRed, double& gainBlue) {
    if (configurationIndex_ < 0 || configurationIndex_ >= configurationCount_)
        throw CicSignal(kCicCalibrationData, CIC_LOCATION, "No valid optical configuration");
    const WhiteBalanceTable* table = whiteBalanceTables_[static_cast<std::size_t>(configurationIndex_)];
    double slope = 0;
    // A white balance table with entries takes precedence. Otherwise the current calibration
    // entries are used, and currentCalibration throws if those are missing too.
    if (table && table->entryCount > 0 && table->entries) {
        interpolateBalanceEntries(temperature, table->entries, table->entryCount, gainRed, gainBlue, slope);
    } else {
        const CalibrationData& data = currentCalibration();
        interpolateBalanceEntries(temperature, data.entries, data.entryCount, gainRed, gainBlue, slope);
    }
    // The slope from the interpolation is used only when a tint is given; tint 0 leaves the gains
    // as interpolated.
    if (tint != 0) shiftAlongIsotherm(tint, slope, gainRed, gainBlue);
}

void CameraImageCore::temperatureFromGains(double gainRed, double gainBlue, double& temperature, double& tint) {
    if (configurationIndex_ < 0 || configurationIndex_ >= configurationCount_)
        throw CicSignal(kCicCalibrationData, CIC_LOCATION, "No valid optical configuration");
    const WhiteBalanceTable* table = whiteBalanceTables_[static_cast<std::size_t>(configurationIndex_)];
    if (table && table->entryCount > 0 && table->entries) {
        findTemperatureAndTint(gainRed, gainBlue, table->entries, table->entryCount, temperature, tint);
    } else {
        const CalibrationData& data = currentCalibration();
        findTemperatureAndTint(gainRed, gainBlue, data.entries, data.entryCount, temperature, tint);
    }
}

void CameraImageCore::matrixAtTemperature(double temperature, double out[9]) {
    // Colour matrices always come from the calibration data, never from the white balance table.
    const CalibrationData& data = currentCalibration();
    interpolateMatrix(temperature, data.entries, data.entryCount, out);
}

// ---- Sampling -----------------------------------------------------------------------------

void CameraImageCore::sampleLutInt(int32_t, LutFunc* function, int32_t count, uint16_t out[], int32_t scale) {
    // The node id is not used; the function fills count values scaled by scale.
    function->sampleInt(count, out, scale);
}

int32_t CameraImageCore::getLut(int32_t nodeId, int32_t count, double out[]) {
    return guardedCall(CIC_LOCATION, [&] {
        checkLutCount(count);
        // The node lookup runs first, so a missing or wrong-kind id throws with that id before the
        // function lookup, whose null result throws its own message.
        findNode(nodeId, kNodeLut);
        LutFunc* f = getLutFunction(nodeId, kNodeLut);
        if (!f) throw CicSignal(kCicUnknownNode, CIC_LOCATION, "Unknown lut node");
        f->sample(count, out);
    });
}

int32_t CameraImageCore::getLutInt(int32_t nodeId, int32_t count, uint16_t out[], int32_t scale) {
    return guardedCall(CIC_LOCATION, [&] {
        checkLutCount(count);
        checkScale(scale);
        findNode(nodeId, kNodeLut);
        LutFunc* f = getLutFunction(nodeId, kNodeLut);
        if (!f) throw CicSignal(kCicUnknownNode, CIC_LOCATION, "Unknown lut node");
        sampleLutInt(nodeId, f, count, out, scale);
    });
}

int32_t CameraImageCore::getRgbLut(int32_t nodeId, int32_t count, double out[], bool planar) {
    return guardedCall(CIC_LOCATION, [&] {
        checkLutCount(count);
        findNode(nodeId, kNodeRgbLut);
        LutFuncRgb* f = getRgbLutFunction(nodeId, kNodeRgbLut);
        if (!f) throw CicSignal(kCicUnknownNode, CIC_LOCATION, "Unknown rgb lut node");
        f->sample(count, out, planar);
    });
}

int32_t CameraImageCore::getRgbLutInt(int32_t nodeId, int32_t count, uint16_t out[], bool planar, int32_t scale) {
    return guardedCall(CIC_LOCATION, [&] {
        checkLutCount(count);
        checkScale(scale);
        findNode(nodeId, kNodeRgbLut);
        LutFuncRgb* f = getRgbLutFunction(nodeId, kNodeRgbLut);
        if (!f) throw CicSignal(kCicUnknownNode, CIC_LOCATION, "Unknown rgb lut node");
        f->sampleInt(count, out, planar, scale);
    });
}

int32_t CameraImageCore::get3dLut(int32_t nodeId, int32_t meshPoints, double out[], bool planar) {
    return guardedCall(CIC_LOCATION, [&] {
        checkMeshPoints(meshPoints);
        // Unlike the 1D getters, there is no node lookup here, only the mesh size check before
        // sampling.
        get3dLutFunction(nodeId)->sample(meshPoints, out, planar);
    });
}

int32_t CameraImageCore::get3dLutInt(int32_t nodeId, int32_t meshPoints, uint16_t out[], bool planar,
                                     int32_t scale) {
    return guardedCall(CIC_LOCATION, [&] {
        checkMeshPoints(meshPoints);
        checkScale(scale);
        get3dLutFunction(nodeId)->sampleInt(meshPoints, out, planar, scale, false);
    });
}

// ---- Matrices, gains, diagnostics ---------------------------------------------------------

int32_t CameraImageCore::getMatrix(int32_t nodeId, double out[9]) {
    return guardedCall(CIC_LOCATION, [&] { computeMatrix(nodeId, out); });
}

int32_t CameraImageCore::getMatrixInt(int32_t nodeId, int32_t out[9], int32_t scale) {
    double m[9];
    const int32_t code = getMatrix(nodeId, m);
    if (code != kCicSuccess) return code;
    for (int i = 0; i < 9; ++i) {
        // Rounds half away from zero: 0.25 at scale 10 gives 2.5 and becomes 3, while -0.25 gives
        // -2.5 and becomes -3.
        const double v = m[i] * scale;
        out[i] = static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5);
    }
    return kCicSuccess;
}

int32_t CameraImageCore::getGains(int32_t nodeId, double out[]) {
    return guardedCall(CIC_LOCATION, [&] { computeGains(nodeId, out); });
}

int32_t CameraImageCore::printMatrix(int32_t nodeId) {
    double m[9];
    const int32_t code = getMatrix(nodeId, m);
    if (code != kCicSuccess) {
        reportError(CIC_LOCATION, "getMatrix returned error %d", code);
        return code;
    }
    // Prints three values per row and ends each row after the third.
    for (int i = 0; i < 9; ++i) std::printf(i % 3 == 2 ? "%10.6g\n" : "%10.6g", m[i]);
    std::fflush(stdout);
    return kCicSuccess;
}

int32_t CameraImageCore::printLut(int32_t nodeId, int32_t count, int32_t scale) {
    // getLutInt refuses counts outside its range before it writes.
    std::vector<uint16_t> table(static_cast<std::size_t>(std::clamp(count, 0, kMaxLutEntries)));
    const int32_t code = getLutInt(nodeId, count, table.data(), scale);
    if (code != kCicSuccess) {
        reportError(CIC_LOCATION, "getLut returned error %d", code);
        return code;
    }
    // The loop runs only after success, when count lies within 256 to 65536 and so within the
    // table.
    for (int32_t i = 0; i < count; ++i) std::printf("%5d%6u\n", i, static_cast<unsigned>(table[i]));
    std::fflush(stdout);
    return kCicSuccess;
}

}  // namespace CameraImageCore
