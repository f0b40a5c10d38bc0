// The fixture of every GUI test: starts video, opens one hidden OpenGL window and sets a
// pylon::Gpu up on it, once per process; before each test the Gpu's main context is made
// current on the test's thread again, so a test that made another context current does not
// disturb the next one.
//
// Without a display the tests fail (never skip) with one line that says how to run them.
#pragma once

#include "gpu/device_context.h"
#include "gpu/gpu.h"
#include "platform/gui/gl_window.h"

#include <gtest/gtest.h>

#include <string>

namespace fixtures {

class GpuTest : public ::testing::Test {
public:
    // The process-wide window and GPU (null before the first SetUp succeeded).
    static platform::gui::GlWindow window();
    static pylon::Gpu* gpu();
    // The device context the Gpu was set up for (its handle is the window).
    static pylon::OpenGlDeviceContext& deviceContext();
    // The main context's native handle.
    static void* mainContext();

    // Makes the main context current on the calling thread.
    static void makeMainContextCurrent();

protected:
    void SetUp() override;
};

// The one-line failure text of a GUI test that finds no display.
extern const char* const noDisplayMessage;

}  // namespace fixtures
