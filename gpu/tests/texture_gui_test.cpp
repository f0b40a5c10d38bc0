// Textures on a real OpenGL context (Mesa under Xvfb in CI): creation, transfers, drawing
// and read-back.
#include "gpu/frame_buffer.h"
#include "gpu/gl_error.h"
#include "gpu/gpu.h"
#include "gpu/scoped_guards.h"
#include "gpu/texture.h"
#include "testing/gpu/gpu_fixture.h"
#include "testing/gpu/image_compare.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {
namespace texture_gui_test {

using fixtures::GpuTest;

// Wraps a raw OpenGL internal-format enum in the library's format object, for the create overload
// that takes one.
pylonTextureInternalFormat internalFormat(uint32_t format) {
    pylonTextureInternalFormat made;
    made.setFormat(format);
    return made;
}

// Wraps an external format and pixel type in the same way; uploads and downloads use this pair.
pylonTextureExternalFormat externalFormat(uint32_t format, uint32_t type) {
    pylonTextureExternalFormat made;
    made.setFormat(format, type);
    return made;
}

// A texture with nearest filters and clamped edges; the test fails when it cannot be made.
void makeTexture(pylon::Texture& texture, int width, int height, uint32_t internal,
                 uint32_t format, uint32_t type, int target = GL_TEXTURE_RECTANGLE_ARB) {
    // Nearest filtering makes drawn pixels equal the stored texels, which the exact image
    // comparisons below rely on.
    ErrorValue result = texture.create(width, height, internalFormat(internal),
                                       externalFormat(format, type), target, GL_NEAREST,
                                       GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    // An ASSERT inside a void helper returns only from the helper, so the calling test keeps
    // running after a failed creation.
    ASSERT_FALSE(result.isError) << result.message;
}

// Distinct RGBA8 pixels: red from x, green from y, blue from both.
std::vector<uint8_t> patternRgba8(int width, int height) {
    // Pixels are appended row by row, x fastest, four bytes each. For example, (1, 1) gives 50,
    // 80, 20, 255. At the 4 x 2 and 3 x 2 sizes used here no channel passes 255, so no value
    // wraps.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.insert(pixels.end(), {static_cast<uint8_t>(10 + 40 * x), static_cast<uint8_t>(20 + 60 * y),
                                         static_cast<uint8_t>(x * 7 + y * 13), 255});
    return pixels;
}

// The target is cleared to transparent black through its own frame buffer, so each drawing starts
// from zeros. The guard releases the binding at scope end.
void clearTarget(pylon::Texture& target) {
    pylon::scoped_bind bound(target.getFrameBuffer(false));
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

TEST_F(GpuTest, TextureCreationChecks) {
    // The size row below has 16384 in its expected message, so the test first pins this context's
    // limit.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    EXPECT_EQ(maxSize, 16384);
    const auto rgba8 = internalFormat(GL_RGBA8);
    const auto bytes = externalFormat(GL_RGBA, GL_UNSIGNED_BYTE);
    // Each row changes one argument of an otherwise valid request for a 4-high RGBA8 texture. The
    // message is the whole expected error text.
    const struct {
        int width;
        int target;
        int minFilter;
        int magFilter;
        int wrapT;
        const char* message;  // null: succeeds
    } rows[] = {
        {70000, GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
         "Error creating texture (0 x 0 Int: Unknown Ext: Unknown Unknown).\n"
         "  - 16384 is the maximum width or height for a texture this GPU is supporting. Requested 70000 x 4."},
        {4, GL_TEXTURE_RECTANGLE_ARB, GL_LINEAR, GL_LINEAR, GL_REPEAT,
         "Error creating texture (0 x 0 Int: Unknown Ext: Unknown Unknown).\n"
         "  - GL_TEXTURE_RECTANGLE_ARB and repeated wrapping is not supported on most gfx hardware."},
        {4, GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR, GL_REPEAT, nullptr},
        // Passes the filter test; OpenGL itself refuses a mipmap filter for magnification.
        {4, GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT,
         "Error creating texture (4 x 4 Int: RGBA 8-Bit int Ext: RGBA unsigned byte).\n  - GL_ERROR: Invalid enum"},
        {4, 0x0DE0, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
         "Error creating texture (0 x 0 Int: Unknown Ext: Unknown Unknown).\n  - Unknown texture format."},
        {4, GL_TEXTURE_2D, 0x1234, GL_LINEAR, GL_CLAMP_TO_EDGE,
         "Error creating texture (0 x 0 Int: Unknown Ext: Unknown Unknown).\n  - Unknown filter type."},
    };
    // Rows that fail before create fills the texture's state describe it as 0 x 0 with unknown
    // formats. The mipmap row fails later, in OpenGL, after the state is filled, so its heading
    // reads 4 x 4.
    for (const auto& row : rows) {
        // Each row uses a fresh texture, so a failed row leaves no state for the next one.
        pylon::Texture texture(gpu());
        ErrorValue result = texture.create(row.width, 4, rgba8, bytes, row.target, row.minFilter,
                                           row.magFilter, GL_CLAMP_TO_EDGE, row.wrapT);
        if (row.message == nullptr) {
            EXPECT_FALSE(result.isError) << result.message;
            EXPECT_TRUE(texture.isValid());
        } else {
            EXPECT_EQ(result.message, row.message);
            EXPECT_FALSE(texture.isValid());
        }
    }

    pylon::Texture texture(gpu());
    makeTexture(texture, 4, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    // The description is width x height, then the internal format name, then the external format
    // and type names.
    EXPECT_EQ(texture.describe(), "4 x 2 Int: RGBA 8-Bit int Ext: RGBA unsigned byte");
    // The sampler name is built from the GL texture name, so it differs from one texture to the
    // next.
    EXPECT_EQ(texture.getSamplerName(), "uTex" + std::to_string(texture.getId()));
    EXPECT_EQ(texture.getTargetName(), "GL_TEXTURE_RECTANGLE_ARB");
    // The name is kept to show that a refused second create leaves the first GL texture in place.
    const uint32_t name = texture.getId();
    // A valid texture refuses another create, even with different arguments. The heading still
    // describes the existing 4 x 2 texture.
    EXPECT_EQ(texture.create(8, 8, rgba8, bytes, GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR,
                             GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE).message,
              "Error creating texture (4 x 2 Int: RGBA 8-Bit int Ext: RGBA unsigned byte).\n"
              "  - Texture has already been created.");
    EXPECT_EQ(texture.getId(), name);
    EXPECT_EQ(texture.getWidth(), 4);

    // Units past the 15-entry table are refused, never looked up.
    for (int unit : {15, -1, 1000}) {
        // The message is searched rather than compared because bind adds a heading line around the
        // range text.
        ErrorValue result = texture.bind(unit);
        EXPECT_NE(result.message.find("Texture unit " + std::to_string(unit) + " is outside 0 to 14."),
                  std::string::npos)
            << result.message;
        // A failed bind counts as a bind; its unbind has nothing to undo.
        EXPECT_FALSE(texture.unbind().isError);
        // The count returns to zero after each failed pair, so the next unit starts from an
        // unbound texture.
        EXPECT_EQ(texture.getBindCount(), 0u);
    }

    // Two planes have no 16-bit format.
    pylon::Texture twoPlanes(gpu());
    // The planes overload picks 16-bit formats. Two planes have none, but the plane count is
    // stored before the selection fails.
    EXPECT_TRUE(twoPlanes.create(4, 4, 2, GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
                                 GL_CLAMP_TO_EDGE).isError);
    EXPECT_EQ(twoPlanes.getPlanes(), 2);

    pylon::Texture cube(gpu());
    // For a 3D target the width is used for all three sides, and the height of 1 plays no part.
    makeTexture(cube, 32, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_TEXTURE_3D);
    // The expected size is 32 x 32 x 32 texels of 4 bytes each, which is 131072.
    EXPECT_EQ(cube.getByteSize(), 32768u * 4u);
    // The target-name switch names only the 2D and rectangle targets.
    EXPECT_EQ(cube.getTargetName(), "Unknown");
}

TEST_F(GpuTest, TextureRendererQuirkForcesNearestFilters) {
    // Create reads the renderer text from device context 0 of context manager 1, so overriding it
    // here changes what create sees.
    pylon::DeviceContext& device = gpu()->getContextManager(1)->getDeviceContext(0);
    const struct {
        const char* renderer;
        GLint expected;
    } rows[] = {
        {"AMD Radeon", GL_NEAREST}, {"ATI Rage", GL_NEAREST}, {"Radeon (AMD)", GL_LINEAR},
        {"amd radeon", GL_LINEAR},  {"AM", GL_LINEAR},
    };
    // Only a case-sensitive match on the first three characters forces nearest filtering. "Radeon
    // (AMD)" has the letters later, "amd radeon" is lower case, and "AM" is shorter than three, so
    // all three keep linear.
    for (const auto& row : rows) {
        device.setRenderer(row.renderer);
        pylon::Texture texture(gpu());
        ErrorValue result = texture.create(2, 2, 4, GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR,
                                           GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        ASSERT_FALSE(result.isError) << result.message;
        // The filters are read back from OpenGL itself, because the quirk changes what is set on
        // the GL texture, not the caller's arguments.
        glBindTexture(GL_TEXTURE_2D, texture.getId());
        GLint minFilter = 0;
        GLint magFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(minFilter, row.expected) << row.renderer;
        EXPECT_EQ(magFilter, row.expected) << row.renderer;
    }
    // Undoes the override left by the last row.
    device.setRenderer(nullptr);
}

TEST_F(GpuTest, TextureMapExistingAndDetach) {
    GLuint names[2] = {0, 0};
    // Two GL textures are made directly: 2 x 2, 16-bit RGBA. This matches the formats mapExisting
    // selects for four planes.
    glGenTextures(2, names);
    for (GLuint name : names) {
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
        glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA16, 2, 2, 0, GL_RGBA, GL_UNSIGNED_SHORT, nullptr);
    }
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    {
        pylon::Texture kept(gpu());
        // The texture adopts an existing name instead of generating one.
        ASSERT_FALSE(kept.mapExisting(names[0], 2, 2, 4).isError);
        EXPECT_TRUE(kept.isValid());
        // A second mapping on a valid texture is refused, and the first name stays.
        EXPECT_EQ(kept.mapExisting(names[1], 2, 2, 4).message,
                  "Error mapping on existing OpenGL texture\n  - Cannot use a valid texture for mapping.");
        // detachId clears the created flag, so the texture becomes invalid and its storage will
        // not delete names[0].
        EXPECT_EQ(kept.detachId(), names[0]);
        EXPECT_FALSE(kept.isValid());
        pylon::Texture owned(gpu());
        ASSERT_FALSE(owned.mapExisting(names[1], 2, 2, 4).isError);
        // The copy reports the adopted name. When the block ends, names[1] is deleted, while
        // names[0] survives because it was detached.
        pylon::Texture copy(owned);
        EXPECT_EQ(copy.getId(), names[1]);
    }
    EXPECT_TRUE(glIsTexture(names[0]));
    EXPECT_FALSE(glIsTexture(names[1]));
    // No texture owns names[0] any more, so the test frees it itself.
    glDeleteTextures(1, &names[0]);
}

TEST_F(GpuTest, TextureUploadDownloadRoundTrip) {
    const struct {
        const char* name;
        uint32_t internal;
        uint32_t format;
        uint32_t type;
        int width;
    } rows[] = {
        {"RGBA8", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 6},
        {"RGBA16", GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 6},
        {"RGB8 odd width", GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 7},
        {"RGBA32F", GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT, 5},
        {"RGBA16F", GL_RGBA16F_ARB, GL_RGBA, GL_HALF_FLOAT, 5},
    };
    for (const auto& row : rows) {
        // Every format is tried on both the rectangle and the 2D target.
        for (int target : {GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_2D}) {
            pylon::Texture texture(gpu());
            makeTexture(texture, row.width, 3, row.internal, row.format, row.type, target);
            // The byte size sets the size of both buffers. For example, 6 x 3 texels of RGBA16
            // take 8 bytes each, 144 in all.
            const size_t size = texture.getByteSize();
            std::vector<uint8_t> sent(size);
            if (row.type == GL_FLOAT) {
                for (size_t i = 0; i < size / 4; ++i) {
                    // Values of the form i * 1.375 - 7 are exact binary floats, so a byte-for-byte
                    // comparison is fair. For example, i = 2 gives -4.25.
                    const float value = static_cast<float>(i) * 1.375f - 7.0f;
                    std::memcpy(&sent[i * 4], &value, 4);
                }
            } else if (row.type == GL_HALF_FLOAT) {
                for (size_t i = 0; i < size / 2; ++i) {
                    // Finite halves of both signs (exponent field below 31).
                    const uint16_t half = static_cast<uint16_t>((i * 0x1357u) % 0x7800u) | ((i & 1u) << 15);
                    std::memcpy(&sent[i * 2], &half, 2);
                }
            } else {
                // The byte pattern wraps in uint8_t and differs between neighbouring bytes.
                for (size_t i = 0; i < size; ++i)
                    sent[i] = static_cast<uint8_t>(i * 37 + 11);
            }
            ErrorValue result = texture.copyFromMemory(sent.data());
            ASSERT_FALSE(result.isError) << row.name << ": " << result.message;
            // The 0xEE fill makes any byte the download leaves untouched show up as a mismatch.
            std::vector<uint8_t> received(size, 0xEE);
            result = texture.copyToMemory(received.data());
            ASSERT_FALSE(result.isError) << row.name << ": " << result.message;
            EXPECT_EQ(received, sent) << row.name << " target " << target;
        }
    }
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // The RGB8 row has 7 x 3 = 21-byte rows, not a multiple of 4. The check is that the transfers
    // leave the unpack alignment at 4 afterwards.
    EXPECT_EQ(alignment, 4);

    // A failing upload names the texture.
    pylon::Texture texture(gpu());
    makeTexture(texture, 2, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    // The external type is replaced after creation with a value OpenGL rejects, so the upload's GL
    // call reports an invalid enum.
    texture.getExternalFormat().setFormat(GL_RGBA, 0x1234);
    const uint8_t pixels[16] = {};
    // The heading of a failed upload carries the GL texture name.
    EXPECT_EQ(texture.copyFromMemory(pixels).message,
              "Error copying memory to texture (id: " + std::to_string(texture.getId()) +
                  ").\n  - GL_ERROR: Invalid enum");
}

TEST_F(GpuTest, TextureMapAndUnmapRestoreState) {
    pylon::Texture texture(gpu());
    makeTexture(texture, 3, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    const std::vector<uint8_t> pixels = patternRgba8(3, 2);
    ASSERT_FALSE(texture.copyFromMemory(pixels.data()).isError);

    // Captures three pieces of GL state that mapping may change: the attribute stack depth, the
    // bound frame buffer and the bound pixel pack buffer.
    auto state = [] {
        GLint values[3] = {};
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &values[0]);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &values[1]);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING_ARB, &values[2]);
        return std::vector<GLint>(values, values + 3);
    };
    pylonMemoryManager& memory = *gpu()->getMemoryManager();
    const std::vector<GLint> before = state();
    void* mapped = nullptr;
    // Mode 0 maps for reading, so the mapping holds the texture's current pixels.
    ErrorValue result = memory.map(&texture, &mapped, 0);
    ASSERT_FALSE(result.isError) << result.message;
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::memcmp(mapped, pixels.data(), pixels.size()), 0);
    // The state differs while the texture is mapped. This makes the later equality show that unmap
    // restored it, not that nothing changed.
    EXPECT_NE(state(), before);
    result = memory.unmap(&texture, 0);
    EXPECT_FALSE(result.isError) << result.message;
    EXPECT_EQ(state(), before);

    // Writing: the pixels written into the mapping reach the texture at unmap.
    result = memory.map(&texture, &mapped, 1);
    ASSERT_FALSE(result.isError) << result.message;
    // Reversing the bytes gives content unlike what is already stored, so the read-back proves the
    // written pixels arrived.
    std::vector<uint8_t> written(pixels.rbegin(), pixels.rend());
    std::memcpy(mapped, written.data(), written.size());
    result = memory.unmap(&texture, 1);
    EXPECT_FALSE(result.isError) << result.message;
    EXPECT_EQ(state(), before);
    std::vector<uint8_t> received(pixels.size());
    ASSERT_FALSE(texture.copyToMemory(received.data()).isError);
    EXPECT_EQ(received, written);
}

TEST_F(GpuTest, TextureRenderFlipModes) {
    pylon::Texture source(gpu());
    makeTexture(source, 4, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    const std::vector<uint8_t> pixels = patternRgba8(4, 2);
    ASSERT_FALSE(source.copyFromMemory(pixels.data()).isError);
    pylon::Texture target(gpu());
    makeTexture(target, 4, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    // OpenGL's default texture environment multiplies texels by the current colour, so white keeps
    // them unchanged.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    // Memory row 0 is the bottom row of the texture; read-back rows run from the top.
    for (int flip : {0, 1, 2, 3, 4, -1}) {
        // Only flips 1 and 3 mirror horizontally and only 2 and 3 vertically. Flips 0, 4 and -1
        // all expect the unflipped image.
        const bool horizontal = flip == 1 || flip == 3;
        const bool vertical = flip == 2 || flip == 3;
        fixtures::RgbaImage expected;
        expected.width = 4;
        expected.height = 2;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                const int sx = horizontal ? 3 - x : x;
                // Worked cases: with flip 0, read-back row 0 takes memory row 1. With flip 3,
                // pixel (0, 0) takes memory row 0, column 3.
                const int memoryRow = vertical ? y : 1 - y;
                const uint8_t* texel = &pixels[(memoryRow * 4 + sx) * 4];
                expected.pixels.insert(expected.pixels.end(), texel, texel + 4);
            }
        }
        clearTarget(target);
        {
            pylon::scoped_bind bound(target.getFrameBuffer(false));
            // The source is drawn while the target's frame buffer is bound; the binding is
            // released before the read-back.
            ErrorValue result = source.render(0, flip, 0, 0);
            ASSERT_FALSE(result.isError) << result.message;
        }
        fixtures::expectImagesMatch(expected, fixtures::readTextureFrameBuffer(target), {},
                                    "flip" + std::to_string(flip));
    }

    // A region counted from the top row: texels 2 and 3 of the top row at (1, 0).
    clearTarget(target);
    {
        pylon::scoped_bind bound(target.getFrameBuffer(false));
        EXPECT_FALSE(source.renderRegion(0, 1, 0, 2, 0, 2, 1).isError);
    }
    fixtures::RgbaImage region;
    region.width = 4;
    region.height = 2;
    region.pixels.assign(32, 0);
    // Offset (4 + 2) * 4 = 24 is memory row 1, the top row, at column 2. The eight bytes are two
    // texels, placed from byte 4, which is pixel 1 of read-back row 0.
    std::copy_n(&pixels[(4 + 2) * 4], 8, &region.pixels[4]);
    fixtures::expectImagesMatch(region, fixtures::readTextureFrameBuffer(target), {}, "region");

    // Bound on unit 1 already: refused on unit 0, nothing drawn.
    clearTarget(target);
    // Binding on unit 1 first makes render's own bind on unit 0 collide.
    ASSERT_FALSE(source.bind(1).isError);
    {
        pylon::scoped_bind bound(target.getFrameBuffer(false));
        // The nested headings show the bind failure passed up through render.
        EXPECT_EQ(source.render(0, 0, 0, 0).message,
                  "Error rendering texture.\n  - Error binding texture.\n"
                  "  - Property is already bound on unit 1 (!= 0).");
    }
    // Unbinding here keeps the texture from staying bound on unit 1.
    ASSERT_FALSE(source.unbind().isError);
    fixtures::RgbaImage blank;
    blank.width = 4;
    blank.height = 2;
    blank.pixels.assign(32, 0);
    // All 32 bytes zero means the refused render drew nothing.
    fixtures::expectImagesMatch(blank, fixtures::readTextureFrameBuffer(target), {}, "refused");
}

// A 2D texture (coordinates 0 to 1) and a 100 x 50 rectangle texture (0 to 100, 0 to 50)
// with the same pixels draw the same image side by side into the window's back buffer.
TEST_F(GpuTest, TextureCoordinateRangesInTheBackBuffer) {
    // The 100 x 50 pattern has red 2x, green 5y, and blue alternating 200 and 40 in 10-pixel
    // squares, so both ranges and any offset show up.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            pixels.insert(pixels.end(), {static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 5),
                                         static_cast<uint8_t>((x / 10 + y / 10) % 2 ? 200 : 40), 255});
    pylon::Texture flat(gpu());
    makeTexture(flat, 100, 50, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_TEXTURE_2D);
    pylon::Texture rectangle(gpu());
    makeTexture(rectangle, 100, 50, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    ASSERT_FALSE(flat.copyFromMemory(pixels.data()).isError);
    ASSERT_FALSE(rectangle.copyFromMemory(pixels.data()).isError);

    // Frame buffer 0 is the window, so the draws below go to its back buffer.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDrawBuffer(GL_BACK);
    glViewport(0, 0, 200, 50);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A bottom of 50 and a top of 0 put row 0 at the top, in units of window pixels over 200 x 50.
    glOrtho(0.0, 200.0, 50.0, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    ASSERT_FALSE(flat.render(0, 0, 0, 0).isError);
    // The rectangle texture is drawn at x 100, the right half.
    ASSERT_FALSE(rectangle.render(0, 0, 100, 0).isError);
    const fixtures::RgbaImage drawn = fixtures::readBackBuffer(200, 50);
    glViewport(0, 0, 640, 480);

    fixtures::RgbaImage left;
    fixtures::RgbaImage right;
    left.width = right.width = 100;
    left.height = right.height = 50;
    for (int y = 0; y < 50; ++y) {
        // drawn.at(100, y) ends the left half of row y. Adding 400 bytes covers the 100 RGBA
        // pixels of the right half.
        left.pixels.insert(left.pixels.end(), drawn.at(0, y), drawn.at(100, y));
        right.pixels.insert(right.pixels.end(), drawn.at(100, y), drawn.at(100, y) + 400);
    }
    // Equal halves show that 0-to-1 and 0-to-100 coordinates sample the same texels.
    fixtures::expectImagesMatch(left, right, {}, "coordinate_ranges");
    fixtures::expectGoldenImage(FERRULE_TEST_DATA_DIR "/coordinate_ranges.png", drawn, {1, 0});
}

TEST_F(GpuTest, TextureGetPixel) {
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // 16-bit RGBA: full 16-bit values.
    pylon::Texture wide(gpu());
    makeTexture(wide, 3, 2, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT);
    std::vector<uint16_t> shorts(3 * 2 * 4);
    for (size_t i = 0; i < shorts.size(); ++i)
        shorts[i] = static_cast<uint16_t>(i * 2731 + 257);
    ASSERT_FALSE(wide.copyFromMemory(shorts.data()).isError);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const uint16_t* texel = &shorts[(y * 3 + x) * 4];
            // getPixel returns the stored 16-bit integers, not values scaled to another range.
            const std::array<int32_t, 4> expected = {texel[0], texel[1], texel[2], texel[3]};
            EXPECT_EQ(wide.getPixel(x, y), expected) << x << "," << y;
        }
    }

    // 32-bit floats: truncated toward zero.
    pylon::Texture floats(gpu());
    makeTexture(floats, 2, 1, GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT);
    const float values[8] = {1.9f, -1.9f, 2.5f, 65537.75f, 0.4f, 3.0f, -0.6f, 7.99f};
    ASSERT_FALSE(floats.copyFromMemory(values).isError);
    // 65537.75 becomes 65537, so values above 16 bits are kept. -1.9 becomes -1 and -0.6 becomes
    // 0.
    EXPECT_EQ(floats.getPixel(0, 0), (std::array<int32_t, 4>{1, -1, 2, 65537}));
    EXPECT_EQ(floats.getPixel(1, 0), (std::array<int32_t, 4>{0, 3, 0, 7}));
    // Whatever the external type says, the read is four floats.
    floats.getExternalFormat().setFormat(GL_RGBA, GL_UNSIGNED_BYTE);
    EXPECT_EQ(floats.getPixel(0, 0), (std::array<int32_t, 4>{1, -1, 2, 65537}));

    // One plane: the same value in all four.
    pylon::Texture single(gpu());
    // The planes overload with one plane makes a single-channel 16-bit texture.
    ASSERT_FALSE(single.create(2, 1, 1, GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST, GL_NEAREST,
                               GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE).isError);
    const uint16_t reds[2] = {1234, 54321};
    ASSERT_FALSE(single.copyFromMemory(reds).isError);
    // The second texel's one channel, 54321, is repeated in all four entries.
    EXPECT_EQ(single.getPixel(1, 0), (std::array<int32_t, 4>{54321, 54321, 54321, 54321}));

    // 8-bit RGBA as floats through the temporary texture.
    pylon::Texture bytes(gpu());
    makeTexture(bytes, 1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    const uint8_t texel[4] = {255, 0, 51, 102};
    ASSERT_FALSE(bytes.copyFromMemory(texel).isError);
    const std::array<float, 4> asFloat = bytes.getPixelFloatingPoint(0, 0);
    // 51 and 102 are 0.2 and 0.4 of 255.
    const float expected[4] = {1.0f, 0.0f, 0.2f, 0.4f};
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(asFloat[c], expected[c], 1e-6) << c;
    // The read through the temporary texture leaves no pending GL error.
    EXPECT_EQ(pylon::getGlError().message, "");
}

TEST_F(GpuTest, TextureGetPixelFloatingPointOnHalfFloats) {
    // Bit patterns and their exact values: subnormals, the largest finite, infinities.
    const struct {
        uint16_t half;
        float value;
    } rows[] = {
        {0x0001, std::ldexp(1.0f, -24)},       {0x03FF, 1023.0f * std::ldexp(1.0f, -24)},
        {0x8001, -std::ldexp(1.0f, -24)},      {0x0400, std::ldexp(1.0f, -14)},
        {0x3C00, 1.0f},                        {0xC000, -2.0f},
        {0x7BFF, 65504.0f},                    {0x3555, 0.333251953125f},
        {0x7C00, std::numeric_limits<float>::infinity()},
        {0xFC00, -std::numeric_limits<float>::infinity()},
        {0x0000, 0.0f},                        {0x4248, 3.140625f},
    };
    // Four rows fill one RGBA texel, hence the assert; the 12 rows give 3 texels.
    constexpr int count = sizeof rows / sizeof rows[0];
    static_assert(count % 4 == 0);
    pylon::Texture texture(gpu());
    makeTexture(texture, count / 4, 1, GL_RGBA16F_ARB, GL_RGBA, GL_HALF_FLOAT);
    std::vector<uint16_t> halves;
    for (const auto& row : rows)
        halves.push_back(row.half);
    ASSERT_FALSE(texture.copyFromMemory(halves.data()).isError);
    for (int x = 0; x < count / 4; ++x) {
        const std::array<float, 4> read = texture.getPixelFloatingPoint(x, 0);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(read[c], rows[x * 4 + c].value) << "half 0x" << std::hex << rows[x * 4 + c].half;
    }
    // The direct conversion must agree with the same table.
    for (const auto& row : rows)
        EXPECT_EQ(pylon::halfToFloat(row.half), row.value);
    // NaN keeps its payload.
    const float nan = pylon::halfToFloat(0x7E01);
    uint32_t bits = 0;
    std::memcpy(&bits, &nan, 4);
    EXPECT_EQ(bits, 0x7FC02000u);
}

TEST_F(GpuTest, TextureScaleToAndPointGrid) {
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    pylon::Texture source(gpu());
    makeTexture(source, 4, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    const std::vector<uint8_t> pixels = patternRgba8(4, 2);
    ASSERT_FALSE(source.copyFromMemory(pixels.data()).isError);
    // Doubling both sides makes each source texel cover 2 x 2 texels of the copy.
    pylon::Texture scaled = source.scaleTo(8, 4);
    ASSERT_TRUE(scaled.isValid());
    EXPECT_EQ(scaled.getWidth(), 8);
    std::vector<uint8_t> received(8 * 4 * 4);
    ASSERT_FALSE(scaled.copyToMemory(received.data()).isError);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(received[(y * 8 + x) * 4 + c], pixels[((y / 2) * 4 + x / 2) * 4 + c]);
    // A zero size throws instead of returning an invalid texture.
    EXPECT_THROW(source.scaleTo(0, 0), ErrorValue);

    // The point grid, captured in feedback mode: positions and order.
    pylon::Texture area(gpu());
    makeTexture(area, 4, 3, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    // The viewport and projection match the 4 x 3 texels, so feedback coordinates equal texel
    // positions.
    glViewport(0, 0, 4, 3);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 4.0, 0.0, 3.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Feedback mode records each point as three floats: a token, x and y. The 64-float buffer
    // holds up to 21 points.
    auto capture = [&](int step) {
        GLfloat buffer[64] = {};
        glFeedbackBuffer(64, GL_2D, buffer);
        glRenderMode(GL_FEEDBACK);
        ErrorValue result = area.renderPointGrid(0, step);
        // Returning to render mode yields the number of feedback floats written.
        const GLint used = glRenderMode(GL_RENDER);
        EXPECT_FALSE(result.isError) << result.message;
        std::vector<std::pair<int, int>> points;
        for (GLint i = 0; i + 2 < used; i += 3) {
            EXPECT_EQ(buffer[i], static_cast<GLfloat>(GL_POINT_TOKEN));
            points.emplace_back(static_cast<int>(buffer[i + 1]), static_cast<int>(buffer[i + 2]));
        }
        return points;
    };
    // Step 2 over 4 x 3 gives x 0 and 2 on rows y 0 and 2, in row order.
    const std::vector<std::pair<int, int>> stepTwo = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    EXPECT_EQ(capture(2), stepTwo);
    EXPECT_EQ(capture(2), stepTwo);  // replayed
    // Step 3 over 4 x 3 gives x 0 and 3 on row 0 only, so two points.
    EXPECT_EQ(capture(3).size(), 2u);  // rebuilt for the new step
    EXPECT_EQ(capture(2), stepTwo);
    glViewport(0, 0, 640, 480);

    // A step below 1 is refused by the grid; the texture does not look at the grid's result.
    EXPECT_EQ(area.getStorage()->pointGrid.render(4, 3, 0).message,
              "Error rendering texture point grid.\n  - The point grid step must be at least 1 (got 0).");
    EXPECT_FALSE(area.renderPointGrid(0, -2).isError);
    pylon::Texture flat(gpu());
    makeTexture(flat, 2, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_TEXTURE_2D);
    // A 2D target is refused by the texture before the grid is used.
    EXPECT_EQ(flat.renderPointGrid(0, 1).message,
              "Error rendering texture point grid.\n  - Only rectangle texures are currently supported.");
}

}  // namespace texture_gui_test
}  // namespace
