// The constant tables of the resampling filter calculator: the prototype kernel sets per
// sensor family and tap count (data in filter_prototype_data.cpp, made by the generator
// script kept with the tests) and the ratio tables of the phase budget.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace CameraImageCore {

// One prototype set: rows cutoffs, taps coefficients per kernel, all row-major.
struct PrototypeTable {
    int32_t rows;
    int32_t taps;
    const double* cutoffGrid;     // rows values, strictly ascending, ending at 0.8
    const double* smoothKernels;  // rows × taps
    const double* sharpKernels;   // rows × taps
    const double* tapCounts;      // rows values; automatic set only, else null
    bool smoothToSingle;          // smooth values enter the design rounded to single precision
};

extern const PrototypeTable prototypesTyrn4Eleven;
extern const PrototypeTable prototypesTyrn4Nine;
extern const PrototypeTable prototypesSixTap;
extern const PrototypeTable prototypesSixTapNoSharpening;
extern const PrototypeTable prototypesAutomatic;
extern const PrototypeTable prototypesNineTap;
extern const PrototypeTable prototypesElevenTap;
extern const PrototypeTable prototypesThirteenTap;
extern const PrototypeTable prototypesFifteenTap;

// The ratio table of one phase limit N: every reduced fraction p/q with 1 ≤ p ≤ q ≤ N in
// ascending order (the Farey sequence of order N without 0), each row {p/q rounded to six
// decimals, q, p}, with the minimum cutoff that goes with it.
struct RatioTable {
    double minimumCutoff = 0.2;
    int32_t rowCount = 0;
    std::vector<std::array<double, 3>> rows;
};

// The table for N = 8, 16, 32, 64, 128 or 256, generated on first use and kept for the
// whole program (thread-safe); null for any other N.
const RatioTable* ratioTableFor(uint32_t maxPhaseNumber);

}  // namespace CameraImageCore
