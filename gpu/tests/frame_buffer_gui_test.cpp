// Frame and pixel buffers on a real OpenGL context (Mesa under Xvfb in CI).
#include "gpu/frame_buffer.h"
#include "gpu/gpu.h"
#include "gpu/scoped_guards.h"
#include "gpu/texture.h"
#include "testing/gpu/gpu_fixture.h"
#include "testing/gpu/image_compare.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
namespace frame_buffer_gui_test {

using fixtures::GpuTest;

// Builds a width by height RGBA8 2D texture with nearest filtering and edge clamping. A failed
// create is reported with EXPECT, because ASSERT cannot be used in a function that returns a
// value; the texture is returned either way.
std::unique_ptr<pylon::Texture> makeRgba8(pylon::Gpu* gpu, int width, int height) {
    auto texture = std::make_unique<pylon::Texture>(gpu);
    pylonTextureInternalFormat internal;
    internal.setFormat(GL_RGBA8);
    pylonTextureExternalFormat external;
    external.setFormat(GL_RGBA, GL_UNSIGNED_BYTE);
    ErrorValue result = texture->create(width, height, internal, external, GL_TEXTURE_2D,
                                        GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    EXPECT_FALSE(result.isError) << result.message;
    return texture;
}

TEST_F(GpuTest, FrameBufferBindsATopLeftPixelGrid) {
    auto texture = makeRgba8(gpu(), 640, 480);
    pylon::FrameBuffer frameBuffer(gpu());
    ErrorValue result = frameBuffer.attach(texture.get(), false);
    ASSERT_FALSE(result.isError) << result.message;
    EXPECT_TRUE(frameBuffer.isValid());
    // The attribute stack depth is recorded so the test can show that binding and unbinding leave
    // the stack as it was.
    GLint depthBefore = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depthBefore);
    // A 20 by 10 viewport differs from the texture's size, so the check after the scope can tell a
    // restored viewport from one left at 640 by 480.
    glViewport(0, 0, 20, 10);
    {
        pylon::scoped_bind bound(&frameBuffer);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        // Binding sets the viewport to the full size of the attached texture.
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 640, 480}));
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
        glRecti(0, 0, 1, 1);  // one unit is one pixel, from the top left
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 20);
    GLint depthAfter = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    // Puts back a full-size viewport before the read-back instead of leaving the test's 20 by 10.
    glViewport(0, 0, 640, 480);
    const fixtures::RgbaImage image = fixtures::readTextureFrameBuffer(*texture);
    // Only the one pixel drawn is red, and its neighbours at (1, 0) and (0, 1) keep the clear
    // colour, so one unit covers exactly one pixel.
    const uint8_t* corner = image.at(0, 0);
    EXPECT_EQ(std::vector<int>(corner, corner + 4), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(image.at(1, 0)[0], 0);
    EXPECT_EQ(image.at(0, 1)[0], 0);
}

TEST_F(GpuTest, FrameBufferAttachErrors) {
    GLint maxAttachments = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS_EXT, &maxAttachments);
    ASSERT_GE(maxAttachments, 1);
    std::vector<std::unique_ptr<pylon::Texture>> owned;
    std::vector<pylon::Texture*> tooMany;
    // The loop runs maxAttachments + 1 times, one texture more than the hardware allows, for the
    // second row.
    for (int i = 0; i <= maxAttachments; ++i) {
        owned.push_back(makeRgba8(gpu(), 1, 1));
        tooMany.push_back(owned.back().get());
    }
    pylon::Texture invalid(gpu());
    pylon::FrameBuffer frameBuffer(gpu());
    const struct {
        std::vector<pylon::Texture*> list;
        std::string message;
    } rows[] = {
        {{}, "Error creating framebuffer.\n  - Could not assign empty texture list."},
        {tooMany, "Error creating framebuffer.\n  - Could not attach " + std::to_string(maxAttachments + 1) +
                      " textures to framebuffer. The hardware supports only " +
                      std::to_string(maxAttachments) + " attachments."},
        {{owned[0].get(), &invalid},
         "Error creating framebuffer.\n  - Could not assign texture 1. The texture is invalid."},
    };
    // Every failure leaves the frame buffer invalid. Texture indices count from zero, so "texture
    // 1" in the third row is the default-constructed texture, the second in the list.
    for (const auto& row : rows) {
        EXPECT_EQ(frameBuffer.attach(row.list, false).message, row.message);
        EXPECT_FALSE(frameBuffer.isValid());
    }
    // An invalid frame buffer refuses both bind and unbind with nested error texts, and the
    // framebuffer binding stays 0.
    EXPECT_EQ(frameBuffer.bind(0).message,
              "Error binding texture.\n  - Error binding framebuffer.\n  - Frame buffer is invalid.");
    EXPECT_EQ(frameBuffer.unbind().message,
              "Error unbinding texture.\n  - Error unbinding framebuffer.\n  - Framebuffer is invalid.");
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);

    // Attaching again: valid again, the size never shrinks.
    auto large = makeRgba8(gpu(), 8, 6);
    auto small = makeRgba8(gpu(), 4, 2);
    ASSERT_FALSE(frameBuffer.attach(large.get(), true).isError);
    // The name is kept so the test can later check whether a failed attach replaced it.
    const GLuint first = frameBuffer.getId();
    ErrorValue result = frameBuffer.attach(small.get(), false);
    ASSERT_FALSE(result.isError) << result.message;
    EXPECT_TRUE(frameBuffer.isValid());
    EXPECT_EQ(frameBuffer.getStorage()->width, 8);
    EXPECT_EQ(frameBuffer.getStorage()->height, 6);
    // A failed attach after a good one leaves it unusable: its earlier names are gone.
    EXPECT_TRUE(frameBuffer.attach(std::vector<pylon::Texture*>{}, false).isError);
    EXPECT_FALSE(frameBuffer.isValid());
    // The check runs only when the id changed; if the same name is kept, there is no earlier name
    // to test.
    if (frameBuffer.getId() != first) {
        EXPECT_FALSE(glIsFramebufferEXT(first));  // the earlier name was released
    }
}

TEST_F(GpuTest, PixelBufferModes) {
    pylon::PixelBuffer nothing(gpu());
    // A null texture gives an error without the framebuffer prefix and leaves no buffer name.
    EXPECT_EQ(nothing.create(nullptr, 0).message, "Could not assign texture. The texture is invalid.");
    EXPECT_EQ(nothing.getId(), 0u);

    auto texture = makeRgba8(gpu(), 4, 2);
    const struct {
        int mode;
        GLenum target;
        GLenum binding;
        GLint usage;
    } rows[] = {
        {0, GL_PIXEL_PACK_BUFFER_ARB, GL_PIXEL_PACK_BUFFER_BINDING_ARB, GL_STREAM_READ_ARB},
        {1, GL_PIXEL_UNPACK_BUFFER_ARB, GL_PIXEL_UNPACK_BUFFER_BINDING_ARB, GL_STREAM_DRAW_ARB},
        {7, GL_PIXEL_UNPACK_BUFFER_ARB, GL_PIXEL_UNPACK_BUFFER_BINDING_ARB, GL_STREAM_DRAW_ARB},
    };
    // Mode 0 gives a pack buffer for reading; mode 1 and any other value (7 here) give an unpack
    // buffer for drawing.
    for (const auto& row : rows) {
        pylon::PixelBuffer buffer(gpu());
        ErrorValue result = buffer.create(texture.get(), row.mode);
        ASSERT_FALSE(result.isError) << result.message;
        EXPECT_TRUE(buffer.isValid());
        EXPECT_EQ(buffer.getStorage()->target, row.target);
        // scoped_bind binds the buffer to its own target, which the binding query then reports.
        pylon::scoped_bind bound(&buffer);
        GLint name = 0;
        glGetIntegerv(row.binding, &name);
        EXPECT_EQ(static_cast<GLuint>(name), buffer.getId());
        GLint usage = 0;
        GLint size = 0;
        glGetBufferParameterivARB(row.target, GL_BUFFER_USAGE_ARB, &usage);
        glGetBufferParameterivARB(row.target, GL_BUFFER_SIZE_ARB, &size);
        EXPECT_EQ(usage, row.usage);
        // The buffer holds the whole texture: 4 wide by 2 high by 4 bytes per RGBA8 pixel is 32
        // bytes.
        EXPECT_EQ(size, 4 * 2 * 4);
    }
}

}  // namespace frame_buffer_gui_test
}  // namespace
