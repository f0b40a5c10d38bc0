// The camera's built-in video look settings that an MXF clip can carry, and their entries.
#pragma once

#include "foundation/metadata_theme.h"

#include <cstdint>
#include <vector>

// The record the MXF clip container fills: size 84 and version 1 mark a valid record; a
// clip without video look parameters gives 84 zero bytes (the default).
struct VideoLookParameters {
    uint32_t size = 0;
    uint16_t version = 0;
    uint16_t reserved = 0;
    float knee = 0;
    float blackGamma = 0;
    float gamma = 0;
    float saturation = 0;
    float saturationRed = 0;
    float saturationYellow = 0;
    float saturationGreen = 0;
    float saturationCyan = 0;
    float saturationBlue = 0;
    float saturationMagenta = 0;
    float slopeRed = 0;
    float slopeGreen = 0;
    float slopeBlue = 0;
    float gammaRed = 0;
    float gammaGreen = 0;
    float gammaBlue = 0;
    float pedestalRed = 0;
    float pedestalGreen = 0;
    float pedestalBlue = 0;
};

static_assert(sizeof(VideoLookParameters) == 84);

inline constexpr uint32_t kVideoLookParametersSize = 84;
inline constexpr uint16_t kVideoLookParametersVersion = 1;

// Appends the nineteen "Video ..." entries ("Video Black Gamma" first, then "Video Knee",
// ...). A valid record shows each float by formatFloat ("--" for an all-ones float) and, when
// `debug` is 1, its "Hex"; a record that is not valid shows "--" everywhere, without "Hex".
void addVideoLookParameterEntries(const VideoLookParameters& parameters,
                                  std::vector<MetaDataEntry>& entries, int debug);
