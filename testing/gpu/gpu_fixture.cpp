/*
 * Builds one process-wide GPU environment on first use and hands out its window, device context,
 * Gpu and main context. SetUp fails a test when that build failed; otherwise it makes the main
 * context current and drains stale GL errors.
 */
#include "testing/gpu/gpu_fixture.h"

#include <GL/glew.h>

namespace fixtures {

const char* const noDisplayMessage =
    "GUI tests need a display: run them through scripts/test";

namespace {

// Built once per process and kept until it ends: SDL stays up, and the main context is
// never deleted (the context manager never deletes it).
struct GpuEnvironment {
    bool ready = false;
    std::string error;
    platform::gui::GlWindow window = nullptr;
    pylon::OpenGlDeviceContext device;
    pylon::Gpu* gpu = nullptr;
};

GpuEnvironment& environment() {
    // The lambda runs once per process, and the environment is heap-allocated and never deleted,
    // so it outlives static destruction. Each step runs only if the one before succeeded, and the
    // first failure is kept in error with ready left false.
    static GpuEnvironment* env = [] {
        auto* made = new GpuEnvironment;
        std::string error;
        // Only an x11 video driver counts as a display, and startVideo's own error, if any, is
        // appended in parentheses.
        if (!platform::gui::startVideo(error) || platform::gui::videoDriverName() != "x11") {
            made->error = noDisplayMessage;
            if (!error.empty())
                made->error += " (" + error + ")";
            return made;
        }
        made->window = platform::gui::createHiddenGlWindow("Gui Offscreen Window", 640, 480,
                                                           false, error);
        if (made->window == nullptr) {
            made->error = "cannot open the test window: " + error;
            return made;
        }
        made->device.setDeviceHandle(made->window);
        made->device.setPixelFormatSet(true);
        made->gpu = new pylon::Gpu;
        ErrorValue result = made->gpu->create(made->device);
        if (!result.isError) {
            pylon::ContextManagerBase* contexts = made->gpu->getContextManager(1);
            result = contexts->requestContext(0);
            if (!result.isError)
                result = contexts->useContext(0);
        }
        if (result.isError) {
            made->error = "cannot set the GPU up: " + result.message;
            return made;
        }
        // GLEW loads its entry points from the current context, so it runs only after context 0
        // has been made current.
        GLenum glew = glewInit();
        if (glew != GLEW_OK) {
            made->error = std::string("Glew init failed '") +
                          reinterpret_cast<const char*>(glewGetErrorString(glew)) + "'.";
            return made;
        }
        made->ready = true;
        return made;
    }();
    return *env;
}

}  // namespace

platform::gui::GlWindow GpuTest::window() {
    return environment().window;
}

pylon::Gpu* GpuTest::gpu() {
    return environment().gpu;
}

pylon::OpenGlDeviceContext& GpuTest::deviceContext() {
    return environment().device;
}

void* GpuTest::mainContext() {
    pylon::Gpu* root = gpu();
    // Null when set-up stopped before the Gpu was made.
    return root ? root->getContextManager(1)->getNativeContext(0) : nullptr;
}

void GpuTest::makeMainContextCurrent() {
    std::string error;
    platform::gui::makeCurrent(window(), mainContext(), error);
}

void GpuTest::SetUp() {
    GpuEnvironment& env = environment();
    // A fatal failure in SetUp makes gtest skip the test body.
    if (!env.ready)
        GTEST_FAIL() << env.error;
    makeMainContextCurrent();
    // Errors left by an earlier test belong to that test.
    for (int i = 0; i < 100 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace fixtures
