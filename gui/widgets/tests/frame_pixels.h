// Reading pixels of a grabbed frame in the GUI tests: a pixel's red, green and blue, and
// whether two colours agree within a tolerance per channel.
#pragma once

#include "testing/gpu/image_compare.h"

#include <cstdlib>

namespace harness_test {

struct Rgb {
    int r, g, b;
};

inline Rgb pixelAt(const fixtures::RgbaImage& image, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * image.width + x) * 4;
    return Rgb{image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

inline bool near(Rgb a, Rgb b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

}  // namespace harness_test
