// Image comparison for GL tests: read a frame buffer or the window's back buffer back as
// 8-bit RGBA (rows top down), compare it with an expected image with a per-channel
// tolerance and a limit on differing pixels, and on a mismatch write the actual image and a
// difference image as PNG files into the build tree (image_failures/ below the test's
// working directory). Golden PNGs live in the tests' data folders; FERRULE_UPDATE_GOLDEN=1
// rewrites them from the current output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pylon {
class Texture;
}

namespace fixtures {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // RGBA, rows from the top

    const uint8_t* at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// The frame buffer bound for reading (rows turned top down).
RgbaImage readBoundFrameBuffer(int width, int height);
// The texture's own frame buffer (made on first use).
RgbaImage readTextureFrameBuffer(pylon::Texture& texture);
// The back buffer of the current window.
RgbaImage readBackBuffer(int width, int height);

bool writePng(const std::string& path, const RgbaImage& image);
bool readPng(const std::string& path, RgbaImage& image);

struct ImageTolerance {
    int perChannel = 0;      // largest difference per channel still taken as equal
    int differingPixels = 0;  // pixels beyond the tolerance still accepted
};

// A gtest failure when the images differ beyond the tolerance (sizes must match); then
// image_failures/<name>.actual.png and <name>.diff.png are written.
void expectImagesMatch(const RgbaImage& expected, const RgbaImage& actual,
                       const ImageTolerance& tolerance, const std::string& name);

// The same against a golden PNG, which FERRULE_UPDATE_GOLDEN=1 rewrites instead.
void expectGoldenImage(const std::string& goldenPath, const RgbaImage& actual,
                       const ImageTolerance& tolerance);

}  // namespace fixtures
