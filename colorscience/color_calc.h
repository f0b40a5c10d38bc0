// White balance by correlated colour temperature (CCT).
//
// A calibration data set holds two tables indexed by CCT in kelvin: gain rows (the r, g, b
// gains that neutralise a grey under that light and the slope of the tint direction there)
// and matrix rows (the 3x3 matrix from white-balanced camera RGB to the camera's wide-gamut
// space). ColorCalc points at one data set and interpolates between the two rows around a
// CCT, linearly in 1/CCT. Every operation returns an ErrorValue (code 0 on failure) and
// leaves its out-parameters untouched when it fails unless its comment says otherwise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/error_value.h"

// A non-owning view of a table of N doubles per row, the CCT first. The table ends at the
// first row whose CCT is not greater than 0; rows rise in CCT.
template <int N>
class CCTData {
public:
    // A null pointer gives an empty table.
    explicit CCTData(const double* rows = nullptr);
    virtual ~CCTData() = default;

    // The row that bounds cct from below (or holds it), clamped to the first and last row;
    // -1 for an empty table.
    int32_t findLower(double cct) const;
    // The row that bounds cct from above (or holds it), clamped likewise; -1 when empty.
    int32_t findUpper(double cct) const;
    const double* row(int32_t index) const { return rows + static_cast<std::size_t>(index) * N; }

    const double* rows;
    double firstCct;  // CCT of row 0, also when it is the terminator
    double lastCct;   // CCT of the last counted row
    int32_t count;    // rows with CCT > 0
};

// One calibration data set: a gain table (CCT, r, g, b, tint slope) and a matrix table
// (CCT, RR, RG, RB, GR, GG, GB, BR, BG, BB), searched independently, and a tint mode.
class ColorCalcDataSet {
public:
    // Tint modes.
    static constexpr int32_t kTintUnsupported = 0;
    static constexpr int32_t kTintGreenFixed = 1;   // tint changes r and b only
    static constexpr int32_t kTintNormalised = 2;   // the largest tinted channel gets gain 1

    // From separate gain and matrix tables, which must outlive the data set.
    ColorCalcDataSet(const double* gainRows, const double* matrixRows, int32_t tintMode);
    // From one table of 13 doubles a row (CCT, the nine matrix values, r gain, b gain, tint
    // slope), split into the two tables with g = 1; tint mode 1. The table may go away after.
    explicit ColorCalcDataSet(const double* combinedRows);

    ColorCalcDataSet(const ColorCalcDataSet&) = delete;
    ColorCalcDataSet& operator=(const ColorCalcDataSet&) = delete;

    CCTData<5> gains;
    CCTData<10> matrices;
    int32_t tintMode;

private:
    std::vector<double> ownedGains_;
    std::vector<double> ownedMatrices_;
};

class ColorCalc {
public:
    ColorCalc() = default;
    ~ColorCalc() = default;

    // Selects a data set (null selects none); always succeeds.
    ErrorValue setDataSet(const ColorCalcDataSet* dataSet);

    // Gains at cct, tinted along the table's tint direction. A cct of 0 or less gives
    // (1, 1, 1) without tint. When tinting fails the untinted gains stay in r, g, b.
    ErrorValue calcGainFactors2(double cct, double tint, double& r, double& g, double& b) const;
    // The same into gains[0..2]; on any failure gains become (0, 0, 0), except without a
    // data set, when they stay untouched.
    ErrorValue calcGainFactors1(double cct, double tint, double gains[3]) const;
    // Moves the white of the gains by 0.005 per tint unit along the direction (1, slope) in
    // the (r, b) chromaticity plane of the reciprocal gains. Nothing changes for tint 0 or a
    // negative slope.
    ErrorValue applyTintToGainFactors(double& r, double& g, double& b, double tint, double slope) const;
    // The camera matrix at cct, row by row.
    ErrorValue calcMatrix(double cct, double matrix[9]) const;
    // The CCT and tint whose gains are (r, g, b). outOfRange is set when the white lies
    // outside the table (CCT and tint are then 0); on failure CCT and tint become 0 and
    // outOfRange keeps its value.
    ErrorValue calcCCT(double& cct, double& tint, bool& outOfRange, double r, double g, double b) const;
    // The xy chromaticities of the camera primaries at cct: red x, y, green x, y, blue x, y,
    // then the white (0.3127, 0.329).
    ErrorValue calcChromaticities(double cct, double chromaticities[8]) const;
    // Prints both tables of the data set to `stream` (standard output when null) unless the
    // logger is silent, between two debug log lines.
    void dumpDataSet(std::FILE* stream) const;

    const ColorCalcDataSet* dataSet = nullptr;
    // Interpolation between rows is linear in 1/CCT; false makes it linear in CCT.
    bool reciprocalInterpolation = true;
};

// The calibration data sets, by camera family and internal ND filter.
extern const ColorCalcDataSet cctDataType2;
extern const ColorCalcDataSet cctDataType2Nd1;
extern const ColorCalcDataSet cctDataType4;
extern const ColorCalcDataSet cctDataType4Nd2;
extern const ColorCalcDataSet cctDataType4Nd3;
extern const ColorCalcDataSet cctDataType4Nd4;
extern const ColorCalcDataSet cctDataType8;
extern const ColorCalcDataSet cctDataType8Nd2;
extern const ColorCalcDataSet cctDataType8Nd3;
extern const ColorCalcDataSet cctDataType8Nd5;
