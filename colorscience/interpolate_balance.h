// White-balance calibration records and the helpers that work on them: interpolation of the
// gains, the isotherm slope and the camera matrix in reciprocal colour temperature, the shift
// of a white point along its isotherm by a tint, and the search for the colour temperature
// and tint of given gains.
//
// Entries are in ascending colour temperature; callers pass at least one entry (the image
// core checks the count before it calls these helpers).
#pragma once

#include <cstdint>

namespace CameraImageCore {

// One measured white point with the camera colour matrix at that temperature.
struct CalibrationEntry {
    int32_t colourTemperature = 0;  // kelvin
    float gainRed = 1;
    float gainBlue = 1;
    float isothermSlope = 0;
    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major
};

// Calibration data of one optical configuration. The entries belong to the caller.
struct CalibrationData {
    int32_t entryCount = 0;
    const CalibrationEntry* entries = nullptr;
};

// A white point without matrix.
struct WhiteBalanceEntry {
    int32_t colourTemperature = 0;
    float gainRed = 1;
    float gainBlue = 1;
    float isothermSlope = 0;
};

// An optional white-balance table of one configuration; it wins over the calibration data
// for gains, never for matrices. The entries belong to the caller.
struct WhiteBalanceTable {
    int32_t entryCount = 0;
    const WhiteBalanceEntry* entries = nullptr;
};

// Gains and isotherm slope at a temperature: the first entry at or below its temperature,
// the last at or above its temperature, else linear in 1/T between the bracketing pair.
void interpolateBalanceEntries(double temperature, const CalibrationEntry* entries, int32_t count,
                               double& gainRed, double& gainBlue, double& slope);
void interpolateBalanceEntries(double temperature, const WhiteBalanceEntry* entries, int32_t count,
                               double& gainRed, double& gainBlue, double& slope);

// The nine matrix elements at a temperature, with the weights of interpolateBalanceEntries.
void interpolateMatrix(double temperature, const CalibrationEntry* entries, int32_t count, double out[9]);

// Moves the white of the gains by tint·0.005 along the isotherm of the given slope and
// returns the gains of the moved white.
void shiftAlongIsotherm(double tint, double slope, double& gainRed, double& gainBlue);

// The temperature and tint whose white the gains give. When no entry pair brackets the
// white, both outputs keep their values. Two exactly degenerate isotherms raise CicSignal 6
// "Error in calibration data".
void findTemperatureAndTint(double gainRed, double gainBlue, const CalibrationEntry* entries, int32_t count,
                            double& temperature, double& tint);
void findTemperatureAndTint(double gainRed, double gainBlue, const WhiteBalanceEntry* entries, int32_t count,
                            double& temperature, double& tint);

}  // namespace CameraImageCore
