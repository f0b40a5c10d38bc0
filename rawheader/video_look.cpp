/*
 * Turns a VideoLookParameters record into nineteen "Video ..." entries. It walks a table that
 * pairs each entry name with a pointer to the record's float member, so the table sets the entry
 * order, not the record layout.
 */
#include "rawheader/video_look.h"

#include "rawheader/section_common.h"

#include <string_view>

namespace {

struct VideoLookRow {
    std::string_view name;
    // The float member of the record that this entry reads.
    float VideoLookParameters::*field;
};

// Entry order; the record holds the knee before the black gamma.
constexpr VideoLookRow kVideoLookRows[] = {
    {"Video Black Gamma", &VideoLookParameters::blackGamma},
    {"Video Knee", &VideoLookParameters::knee},
    {"Video Gamma", &VideoLookParameters::gamma},
    {"Video Saturation", &VideoLookParameters::saturation},
    {"Video Saturation Red", &VideoLookParameters::saturationRed},
    {"Video Saturation Yellow", &VideoLookParameters::saturationYellow},
    {"Video Saturation Green", &VideoLookParameters::saturationGreen},
    {"Video Saturation Cyan", &VideoLookParameters::saturationCyan},
    {"Video Saturation Blue", &VideoLookParameters::saturationBlue},
    {"Video Saturation Magenta", &VideoLookParameters::saturationMagenta},
    {"Video Slope Red", &VideoLookParameters::slopeRed},
    {"Video Slope Green", &VideoLookParameters::slopeGreen},
    {"Video Slope Blue", &VideoLookParameters::slopeBlue},
    {"Video Gamma Red", &VideoLookParameters::gammaRed},
    {"Video Gamma Green", &VideoLookParameters::gammaGreen},
    {"Video Gamma Blue", &VideoLookParameters::gammaBlue},
    {"Video Pedestal Red", &VideoLookParameters::pedestalRed},
    {"Video Pedestal Green", &VideoLookParameters::pedestalGreen},
    {"Video Pedestal Blue", &VideoLookParameters::pedestalBlue},
};

}  // namespace

void addVideoLookParameterEntries(const VideoLookParameters& parameters,
                                  std::vector<MetaDataEntry>& entries, int debug) {
    // Both size and version must match; any other record, including the all-zero default, gives
    // "--" for every entry.
    const bool valid = parameters.size == kVideoLookParametersSize &&
                       parameters.version == kVideoLookParametersVersion;
    reserveEntries(entries, std::size(kVideoLookRows));
    for (const VideoLookRow& row : kVideoLookRows) {
        if (!valid) {
            appendEntry(entries, row.name, "--");
            continue;
        }
        // Reads this row's member through the member pointer.
        const float value = parameters.*row.field;
        MetaDataEntry& entry = appendEntry(entries, row.name, formatFloat(value));
        // Only the value 1 adds the hex attribute; an invalid record never gets one, because its
        // branch continues first.
        if (debug == 1)
            addHexAttribute(entry, formatHexFloat(value));
    }
}
