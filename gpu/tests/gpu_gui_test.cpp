// The GPU library on a real OpenGL context (Mesa under Xvfb in CI).
#include "gpu/gl_error.h"
#include "gpu/gpu.h"
#include "gpu/scoped_guards.h"
#include "platform/gui/gl_window.h"
#include "testing/gpu/gpu_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace {
namespace gpu_gui_test {

using fixtures::GpuTest;

// Runs the call and returns the message of any ErrorValue it throws, or "(nothing thrown)" when it
// returns normally. Exceptions of other types pass through.
std::string thrownText(const std::function<void()>& call) {
    try {
        call();
    } catch (const ErrorValue& error) {
        return error.message;
    }
    return "(nothing thrown)";
}

TEST_F(GpuTest, SetUpOnTheWindow) {
    pylon::Gpu* root = gpu();
    EXPECT_EQ(root->getFrameworkFlags(), 5u);
    // Asking for the OpenCL context manager throws because none was made, and number 3 is refused
    // as invalid.
    EXPECT_EQ(thrownText([&] { root->getContextManager(2); }), "internal error: OpenCL context manager is null");
    EXPECT_EQ(thrownText([&] { root->getContextManager(3); }), "invalid context manager requested");
    EXPECT_EQ(root->getOpenGlDeviceManager()->getDeviceCount(), 1u);

    auto devices = root->getOpenGlDevices();
    ASSERT_EQ(devices.size(), 1u);
    // rfind with start 0 tests for a prefix, so the renderer must begin with llvmpipe.
    EXPECT_EQ(devices[0].getRenderer().rfind("llvmpipe", 0), 0u) << devices[0].getRenderer();
    EXPECT_NE(devices[0].getVersion().find("Compatibility Profile"), std::string::npos)
        << devices[0].getVersion();

    // The main context was made with no context current: its copy holds no driver texts.
    pylon::DeviceContext& mainDevice = root->getContextManager(1)->getDeviceContext(0);
    // These are the values a device context reports when the driver gave null texts: renderer
    // "unknown" and an empty vendor.
    EXPECT_EQ(mainDevice.getRenderer(), "unknown");
    EXPECT_EQ(mainDevice.getVendor(), "");
    EXPECT_EQ(mainDevice.getDeviceHandle(), window());
    EXPECT_EQ(platform::gui::currentGlContext(), mainContext());
}

TEST_F(GpuTest, GlErrors) {
    unsigned code = 0;
    EXPECT_FALSE(pylon::getGlError(&code).isError);
    EXPECT_EQ(code, 0u);
    // Enabling capability 0 raises an invalid-enum error.
    glEnable(0);
    ErrorValue result = pylon::getGlError(&code);
    EXPECT_EQ(result.message, "GL_ERROR: Invalid enum");
    EXPECT_EQ(code, static_cast<unsigned>(GL_INVALID_ENUM));
    // getGlError already took the pending error, so checkGlError finds none and does not throw.
    EXPECT_NO_THROW(pylon::checkGlError());
    glBindTexture(GL_TEXTURE_2D, 0);
    // A negative size raises invalid value, which checkGlError throws as an ErrorValue.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, -1, -1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(thrownText([] { pylon::checkGlError(); }), "GL_ERROR: Invalid value");
}

TEST_F(GpuTest, ScopedAttribRestoresColourAndBlending) {
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    glDisable(GL_BLEND);
    {
        // Colour and blending change inside the guard; the checks below show that leaving the
        // scope put both back.
        pylon::scoped_attrib guard(16385);
        glColor4f(1.0f, 0.0f, 0.0f, 0.5f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    GLfloat color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_FLOAT_EQ(color[0], 0.25f);
    EXPECT_FLOAT_EQ(color[1], 0.5f);
    EXPECT_FLOAT_EQ(color[2], 0.75f);
    EXPECT_FLOAT_EQ(color[3], 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(pylon::getGlError().isError);
}

TEST_F(GpuTest, ScopedColorAndMatrix) {
    glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    {
        pylon::scoped_color color;
        pylon::scoped_matrix matrix;
        glColor4f(0.9f, 0.8f, 0.7f, 0.6f);
        glTranslatef(5.0f, 0.0f, 0.0f);
    }
    GLfloat color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_FLOAT_EQ(color[0], 0.1f);
    EXPECT_FLOAT_EQ(color[1], 0.2f);
    EXPECT_FLOAT_EQ(color[2], 0.3f);
    EXPECT_FLOAT_EQ(color[3], 0.4f);
    GLfloat matrix[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    // Element 12 of the column-major modelview matrix holds the x translation, back to 0 once
    // scoped_matrix ends.
    EXPECT_FLOAT_EQ(matrix[12], 0.0f);
    EXPECT_FALSE(pylon::getGlError().isError);
}

TEST_F(GpuTest, StereoWindowIsRefusedWithTheDriversText) {
    std::string error;
    platform::gui::GlWindow stereo =
        platform::gui::createHiddenGlWindow("stereo", 64, 64, true, error);
    // On a display that does offer stereo the window is created, so the test destroys it and skips
    // instead of failing.
    if (stereo != nullptr) {
        platform::gui::destroyWindow(stereo);
        GTEST_SKIP() << "this display offers a stereo visual";
    }
    EXPECT_NE(error.find("Couldn't find matching GLX visual"), std::string::npos) << error;
}

}  // namespace gpu_gui_test
}  // namespace
