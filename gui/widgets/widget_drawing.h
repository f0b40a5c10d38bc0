// Small helpers the widgets share: the GL state every widget drawing starts from, and the
// conversion of computed positions and values to int.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace Gui::widgets {

// Turns blending on (source alpha, one minus source alpha). Call it inside the drawing's own
// pylon::scoped_attrib(0x4001), which restores the blending state afterwards.
void enableBlending();

// Truncates towards zero like a cast, but maps values beyond int's range to its ends and NaN to
// 0, where a cast would be undefined.
inline int32_t truncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// v limited to [low, high]; low wins where the two cross.
inline int64_t clampTo(int64_t v, int64_t low, int64_t high) {
    if (v > high) v = high;
    if (v < low) v = low;
    return v;
}

}  // namespace Gui::widgets
