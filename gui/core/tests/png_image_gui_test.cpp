// Gui::Png on a real OpenGL context: decoding every colour path libpng can hand over,
// refusing damaged and unsupported files, and drawing whole images, regions and frames.
#include "gui/core/png_image.h"
#include "gui/core/tests/gpu_root.h"

#include "gpu/scoped_guards.h"
#include "gpu/texture.h"
#include "gui/core/tests/png_bytes.h"
#include "testing/gpu/gpu_fixture.h"
#include "testing/gpu/image_compare.h"
#include "testing/temp_dir.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace png_image_gui_test {

using fixtures::GpuTest;
using fixtures::PngSpec;
using fixtures::RgbaImage;

RgbaImage image(int width, int height, std::vector<uint8_t> pixels) {
    RgbaImage made;
    made.width = width;
    made.height = height;
    made.pixels = std::move(pixels);
    return made;
}

// Distinct opaque pixels, top row first.
std::vector<uint8_t> patternRgba(int width, int height) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.insert(pixels.end(), {static_cast<uint8_t>(5 + 6 * x), static_cast<uint8_t>(7 + 11 * y),
                                         static_cast<uint8_t>((x * 13 + y * 29) & 0xFF), 255});
    return pixels;
}

PngSpec rgbaSpec(int width, int height, const std::vector<uint8_t>& pixels, bool interlaced = false) {
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.interlaced = interlaced;
    spec.rows = pixels;
    return spec;
}

void decode(Gui::Png& png, const std::vector<uint8_t>& bytes, bool keepTopDown = false) {
    png.loadFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), keepTopDown);
}

// The texture's texels as the image shows them, top row first (the texture is stored
// bottom-up).
RgbaImage texels(const Gui::Png& png) {
    pylon::Texture texture = png.texture();
    return fixtures::readTextureFrameBuffer(texture);
}

std::string errorOf(Gui::Png& png, const std::vector<uint8_t>& bytes) {
    try {
        decode(png, bytes);
    } catch (const ErrorValue& error) {
        return error.message;
    }
    return "";
}

// A cleared RGBA8 target that the test draws into through its frame buffer.
class Target {
public:
    Target(int width, int height) : texture(GpuTest::gpu()) {
        pylonTextureInternalFormat internal;
        internal.select(4, 8);
        pylonTextureExternalFormat external;
        external.select(4, 8);
        EXPECT_FALSE(texture.create(width, height, internal, external, GL_TEXTURE_RECTANGLE,
                                    GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                         .isError);
    }

    template <typename Draw>
    RgbaImage draw(Draw drawing) {
        {
            pylon::scoped_bind bound(texture.getFrameBuffer(false));
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            drawing();
        }
        return fixtures::readTextureFrameBuffer(texture);
    }

private:
    pylon::Texture texture;
};

TEST_F(GpuTest, PngDecodesEveryColourPath) {
    fixtures::GpuRoot root(gpu());
    const std::vector<png_color> palette = {{200, 10, 20}, {30, 180, 40}, {50, 60, 250}, {1, 2, 3}};
    PngSpec paletted;
    paletted.width = 3;
    paletted.height = 2;
    paletted.colorType = PNG_COLOR_TYPE_PALETTE;
    paletted.palette = palette;
    paletted.rows = {0, 1, 2, 3, 2, 1};
    PngSpec withTransparency = paletted;
    withTransparency.transparency = {255, 128, 0};  // entry 3 stays opaque
    // Two bits per index: the unpacking path. Four indices in one byte, then padding.
    PngSpec packed = paletted;
    packed.bitDepth = 2;
    packed.rows = {0b00011000, 0b11100100};
    PngSpec wide16;
    wide16.width = 2;
    wide16.height = 1;
    wide16.bitDepth = 16;
    wide16.rows = {0x12, 0xAB, 0x34, 0xCD, 0x56, 0xEF, 0xFF, 0xFF, 0x00, 0x01, 0x80, 0x00, 0xC0, 0x7F, 0x40, 0x00};
    // Three RGB pixels per row: 9 bytes, not a multiple of 4.
    PngSpec oddRgb;
    oddRgb.width = 3;
    oddRgb.height = 2;
    oddRgb.colorType = PNG_COLOR_TYPE_RGB;
    oddRgb.rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};

    const struct {
        const char* name;
        PngSpec spec;
        std::vector<uint8_t> expected;  // RGBA, top row first
    } rows[] = {
        {"palette", paletted,
         {200, 10, 20, 255, 30, 180, 40, 255, 50, 60, 250, 255, 1, 2, 3, 255, 50, 60, 250, 255, 30, 180, 40, 255}},
        {"palette_trns", withTransparency,
         {200, 10, 20, 255, 30, 180, 40, 128, 50, 60, 250, 0, 1, 2, 3, 255, 50, 60, 250, 0, 30, 180, 40, 128}},
        {"palette_2bit", packed,
         {200, 10, 20, 255, 30, 180, 40, 255, 50, 60, 250, 255, 1, 2, 3, 255, 50, 60, 250, 255, 30, 180, 40, 255}},
        {"rgba16", wide16, {0x12, 0x34, 0x56, 0xFF, 0x00, 0x80, 0xC0, 0x40}},
        {"rgb_odd_width", oddRgb,
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}},
        {"rgba", rgbaSpec(5, 3, patternRgba(5, 3)), patternRgba(5, 3)},
        {"rgba_interlaced", rgbaSpec(9, 9, patternRgba(9, 9), true), patternRgba(9, 9)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Gui::Png png(&root);
        EXPECT_FALSE(png.isValid());
        ASSERT_NO_THROW(decode(png, fixtures::encodePng(row.spec)));
        ASSERT_TRUE(png.isValid());
        EXPECT_EQ(png.width(), row.spec.width);
        EXPECT_EQ(png.height(), row.spec.height);
        EXPECT_EQ(png.texture().getInternalFormat().getFormat(), static_cast<uint32_t>(GL_RGBA8));
        fixtures::expectImagesMatch(image(row.spec.width, row.spec.height, row.expected), texels(png), {},
                                    std::string("png_") + row.name);
    }

    // The interlaced file and its plain twin give the same texels.
    Gui::Png plain(&root);
    Gui::Png interlaced(&root);
    decode(plain, fixtures::encodePng(rgbaSpec(13, 7, patternRgba(13, 7))));
    decode(interlaced, fixtures::encodePng(rgbaSpec(13, 7, patternRgba(13, 7), true)));
    fixtures::expectImagesMatch(texels(plain), texels(interlaced), {}, "png_interlaced_twin");
}

TEST_F(GpuTest, PngRefusesBadFiles) {
    fixtures::GpuRoot root(gpu());
    const std::vector<uint8_t> good = fixtures::encodePng(rgbaSpec(4, 4, patternRgba(4, 4)));
    Gui::Png png(&root);
    decode(png, good);
    const RgbaImage before = texels(png);

    PngSpec grey;
    grey.width = 2;
    grey.colorType = PNG_COLOR_TYPE_GRAY;
    grey.rows = {10, 20};
    PngSpec greyAlpha = grey;
    greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.rows = {10, 255, 20, 255};
    // One side over the texture limit; the other stays small so the file is small.
    PngSpec tooWide;
    tooWide.width = 16385;
    tooWide.rows.assign(16385 * 4, 0);
    PngSpec tooTall;
    tooTall.height = 16385;
    tooTall.rows.assign(16385 * 4, 0);
    std::vector<uint8_t> wrongSignature = good;
    wrongSignature[1] = 'Q';
    std::vector<uint8_t> badData = good;
    badData[45] ^= 0xFF;  // inside the IDAT chunk's compressed data

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } rows[] = {
        {"grey", fixtures::encodePng(grey), "Unsupported color format."},
        {"grey_alpha", fixtures::encodePng(greyAlpha), "Unsupported color format."},
        {"wrong_signature", wrongSignature, "Error reading file content."},
        {"damaged_data", badData, "Error reading file content."},
        {"too_wide", fixtures::encodePng(tooWide), "Error reading file content."},
        {"too_tall", fixtures::encodePng(tooTall), "Error reading file content."},
        {"empty", {}, "Error reading file content."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(errorOf(png, row.bytes), row.message);
    }

    // Truncated at every chunk boundary and inside every chunk header.
    size_t offset = 8;
    int truncations = 0;
    while (offset < good.size()) {
        for (size_t cut : {offset, offset + 3}) {
            SCOPED_TRACE(cut);
            const std::vector<uint8_t> shorter(good.begin(), good.begin() + static_cast<long>(cut));
            EXPECT_EQ(errorOf(png, shorter), "Error reading file content.");
            ++truncations;
        }
        const size_t length = static_cast<size_t>(good[offset]) << 24 | good[offset + 1] << 16 |
                              good[offset + 2] << 8 | good[offset + 3];
        offset += 12 + length;
    }
    EXPECT_GE(truncations, 6);  // IHDR, IDAT, IEND at least
    // A failed decode leaves the previous image in place.
    fixtures::expectImagesMatch(before, texels(png), {}, "png_kept_after_errors");

    // load: a missing file, an empty file, then a good one.
    fixtures::TempDir dir;
    const std::string missing = dir.file("missing.png");
    const std::string empty = dir.file("empty.png");
    const std::string present = dir.file("good.png");
    fixtures::writeFile(empty, std::vector<uint8_t>{});
    fixtures::writeFile(present, good);
    try {
        png.load(missing, false);
        ADD_FAILURE() << "a missing file loaded";
    } catch (const ErrorValue& error) {
        EXPECT_EQ(error.message, "Could not load Png '" + missing + "': No such file or directory");
    }
    try {
        png.load(empty, false);
        ADD_FAILURE() << "an empty file loaded";
    } catch (const ErrorValue& error) {
        EXPECT_EQ(error.message.rfind("Could not load Png '" + empty + "': ", 0), 0u) << error.message;
    }
    // A file over 256 MiB is refused before it is read (a sparse file: no disk space used).
    const std::string huge = dir.file("huge.png");
    fixtures::writeFile(huge, good);
    std::filesystem::resize_file(huge, Gui::Png::maxFileSize + 1);
    try {
        png.load(huge, false);
        ADD_FAILURE() << "an over-large file loaded";
    } catch (const ErrorValue& error) {
        EXPECT_EQ(error.message, "Could not load Png '" + huge + "': File too large");
    }
    Gui::Png loaded(&root);
    ASSERT_NO_THROW(loaded.load(present, false));
    EXPECT_EQ(loaded.fileName(), "");
    fixtures::expectImagesMatch(before, texels(loaded), {}, "png_loaded_file");
}

TEST_F(GpuTest, PngDraws) {
    fixtures::GpuRoot root(gpu());
    // Red on top, blue below.
    const std::vector<uint8_t> redOverBlue = {255, 0, 0, 255, 0, 0, 255, 255};
    const std::vector<uint8_t> blueOverRed = {0, 0, 255, 255, 255, 0, 0, 255};
    const std::vector<uint8_t> bytes = fixtures::encodePng(rgbaSpec(1, 2, redOverBlue));
    Target small(1, 2);
    Gui::Png png(&root);
    decode(png, bytes);
    fixtures::expectImagesMatch(image(1, 2, redOverBlue), small.draw([&] { png.drawAt(0, 0); }), {},
                                "png_draw_at");
    // Kept top down, the texture drawn without flip shows the rows the other way round.
    Gui::Png topDown(&root);
    decode(topDown, bytes, true);
    pylon::Texture raw = topDown.texture();
    fixtures::expectImagesMatch(image(1, 2, blueOverRed), small.draw([&] { raw.render(0, 0, 0, 0); }), {},
                                "png_top_down");

    // Assignment shares the pixels and keeps the file name; a later decode of the source
    // leaves the copy alone.
    Gui::Png copy(&root);
    copy.setFileName("copy");
    png.setFileName("original");
    copy = png;
    EXPECT_EQ(copy.fileName(), "copy");
    decode(png, fixtures::encodePng(rgbaSpec(1, 2, blueOverRed)));
    fixtures::expectImagesMatch(image(1, 2, redOverBlue), small.draw([&] { copy.drawAt(0, 0); }), {},
                                "png_assigned");

    // Nine-slice frames from a 40 x 30 source, drawn into 64 x 48.
    Gui::Png source(&root);
    decode(source, fixtures::encodePng(rgbaSpec(40, 30, patternRgba(40, 30))));
    Target frame(64, 48);
    const RgbaImage scaled = frame.draw([&] {
        glTranslatef(3.0f, 2.0f, 0.0f);
        source.drawRegionScaled(50, 40, 4, 3, 30, 20);
    });
    fixtures::expectImagesMatch(scaled, frame.draw([&] { source.drawNineSlice(3, 2, 50, 40, 4, 3, 30, 20, 0, 0, 0, 0); }),
                                {}, "png_nine_slice_no_borders");
    // At the source size, the borders change nothing: the region as it is.
    const RgbaImage region = frame.draw([&] { source.drawRegionAt(5, 6, 4, 3, 30, 20); });
    fixtures::expectImagesMatch(region,
                                frame.draw([&] { source.drawNineSlice(5, 6, 30, 20, 4, 3, 30, 20, 10, 10, 5, 5); }),
                                {}, "png_nine_slice_source_size");
    // Stretched, the corners keep their pixels: the top-left 10 x 5 and bottom-right 10 x 5.
    const RgbaImage stretched = frame.draw([&] { source.drawNineSlice(0, 0, 60, 40, 4, 3, 30, 20, 10, 10, 5, 5); });
    const std::vector<uint8_t> pattern = patternRgba(40, 30);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(std::vector<uint8_t>(stretched.at(x, y), stretched.at(x, y) + 4),
                      std::vector<uint8_t>(&pattern[((3 + y) * 40 + 4 + x) * 4], &pattern[((3 + y) * 40 + 4 + x) * 4] + 4));
            EXPECT_EQ(std::vector<uint8_t>(stretched.at(50 + x, 35 + y), stretched.at(50 + x, 35 + y) + 4),
                      std::vector<uint8_t>(&pattern[((18 + y) * 40 + 24 + x) * 4],
                                           &pattern[((18 + y) * 40 + 24 + x) * 4] + 4));
        }
    }
    // An empty image draws nothing.
    Gui::Png empty(&root);
    fixtures::expectImagesMatch(image(1, 2, std::vector<uint8_t>(8, 0)),
                                small.draw([&] {
                                    empty.drawAt(0, 0);
                                    empty.drawNineSlice(0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 0, 0);
                                }),
                                {}, "png_empty");
}

}  // namespace png_image_gui_test
}  // namespace
