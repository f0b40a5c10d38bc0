/*
 * Reads GL frame buffers into top-down RGBA images, compares them pixel by pixel and saves PNGs on
 * a mismatch. readTextureFrameBuffer and readBackBuffer bind a source and then call
 * readBoundFrameBuffer. expectGoldenImage loads the golden PNG with readPng, or in update mode
 * rewrites it with writePng. expectImagesMatch writes the actual and difference images under
 * failureDirectory.
 */
#include "testing/gpu/image_compare.h"

#include "gpu/frame_buffer.h"
#include "gpu/scoped_guards.h"
#include "gpu/texture.h"
#include "testing/support/golden.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fixtures {

namespace {

using FilePointer = std::unique_ptr<FILE, int (*)(FILE*)>;

std::string failureDirectory() {
    std::filesystem::path directory = std::filesystem::current_path() / "image_failures";
    std::error_code ignored;
    // Creation errors are ignored, so a missing folder only makes the later PNG writes fail.
    std::filesystem::create_directories(directory, ignored);
    return directory.string();
}

}  // namespace

RgbaImage readBoundFrameBuffer(int width, int height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    std::vector<uint8_t> bottomUp(image.pixels.size());
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Rows are read tightly packed whatever the caller set, and the saved alignment is put back
    // after the read.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    const size_t row = static_cast<size_t>(width) * 4;
    // GL returns the bottom row first: with height 3, GL row 2 becomes image row 0.
    for (int y = 0; y < height; ++y)
        std::copy_n(&bottomUp[(height - 1 - y) * row], row, &image.pixels[y * row]);
    return image;
}

RgbaImage readTextureFrameBuffer(pylon::Texture& texture) {
    pylon::scoped_bind bound(texture.getFrameBuffer(false));
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    return readBoundFrameBuffer(texture.getWidth(), texture.getHeight());
}

RgbaImage readBackBuffer(int width, int height) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glReadBuffer(GL_BACK);
    return readBoundFrameBuffer(width, height);
}

bool writePng(const std::string& path, const RgbaImage& image) {
    FilePointer file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by a longjmp back to this point, and the file is closed by its
    // unique_ptr on every return.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.at(0, y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool readPng(const std::string& path, RgbaImage& image) {
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&reader, path.c_str()))
        return false;
    // The format is set before PNG_IMAGE_SIZE is taken, so the buffer is width * height * 4 bytes
    // whatever the file's own format. Stride 0 means the rows are packed.
    reader.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(reader.width);
    image.height = static_cast<int>(reader.height);
    image.pixels.assign(PNG_IMAGE_SIZE(reader), 0);
    if (!png_image_finish_read(&reader, nullptr, image.pixels.data(), 0, nullptr)) {
        png_image_free(&reader);
        return false;
    }
    return true;
}

void expectImagesMatch(const RgbaImage& expected, const RgbaImage& actual,
                       const ImageTolerance& tolerance, const std::string& name) {
    // ASSERT returns from this function, so images of different sizes stop here before any pixel
    // is read.
    ASSERT_EQ(expected.width, actual.width) << name;
    ASSERT_EQ(expected.height, actual.height) << name;
    RgbaImage difference = actual;
    int differing = 0;
    int firstX = -1;
    int firstY = -1;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const uint8_t* want = expected.at(x, y);
            const uint8_t* got = actual.at(x, y);
            uint8_t* marked = &difference.pixels[(static_cast<size_t>(y) * actual.width + x) * 4];
            bool off = false;
            for (int c = 0; c < 4; ++c) {
                const int delta = std::abs(want[c] - got[c]);
                // A pixel counts as differing when any channel, alpha included, differs by more
                // than perChannel.
                off = off || delta > tolerance.perChannel;
                // The difference is magnified eight times and capped, so delta 10 shows as 80 and
                // delta 40 as 255.
                marked[c] = static_cast<uint8_t>(std::min(255, delta * 8));
            }
            // Alpha is forced opaque so that the difference image stays visible in a viewer.
            marked[3] = 255;
            if (off && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
        }
    }
    // Up to differingPixels off pixels pass, and then no files are written.
    if (differing <= tolerance.differingPixels)
        return;
    const std::string base = failureDirectory() + "/" + name;
    writePng(base + ".actual.png", actual);
    writePng(base + ".diff.png", difference);
    const uint8_t* want = expected.at(firstX, firstY);
    const uint8_t* got = actual.at(firstX, firstY);
    ADD_FAILURE() << name << ": " << differing << " pixels differ (first at " << firstX << ", "
                  << firstY << ": expected " << int(want[0]) << " " << int(want[1]) << " "
                  << int(want[2]) << " " << int(want[3]) << ", got " << int(got[0]) << " "
                  << int(got[1]) << " " << int(got[2]) << " " << int(got[3]) << "); see "
                  << base << ".actual.png and .diff.png";
}

void expectGoldenImage(const std::string& goldenPath, const RgbaImage& actual,
                       const ImageTolerance& tolerance) {
    // In update mode the output becomes the golden image and nothing is compared.
    if (updatingGolden()) {
        EXPECT_TRUE(writePng(goldenPath, actual)) << goldenPath;
        return;
    }
    RgbaImage expected;
    ASSERT_TRUE(readPng(goldenPath, expected)) << "cannot read " << goldenPath;
    // The golden's file name without its extension names the failure files: data/ramp.png gives
    // ramp.
    expectImagesMatch(expected, actual, tolerance,
                      std::filesystem::path(goldenPath).stem().string());
}

}  // namespace fixtures
