// The application brings OpenGL up on a hidden window; needs a display (scripts/test runs
// the GUI tests under Xvfb).
#include "foundation/error_value.h"
#include "foundation/tests/scoped_env.h"
#include "gpu/gpu.h"
#include "gui/core/application.h"
#include "platform/gui/gl_window.h"
#include "testing/gui/gui_fixtures.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ApplicationGuiTest, BringsOpenGlUpAndReleasesItAgain) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());

    // A stereo pixel format that the driver lacks fails with the video layer's own text.
    {
        pylon::OpenGlDeviceContext stereo;
        stereo.setStereo(true);
        std::string message = "nothing thrown";
        testing::internal::CaptureStdout();
        try {
            fixtures::TestApplication application("ferrule_gui_test", stereo);
        } catch (const ErrorValue& error) {
            message = error.message;
        }
        testing::internal::GetCapturedStdout();
        EXPECT_NE(message, "nothing thrown");
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find("Glew"), std::string::npos) << message;
    }

    // Two applications one after another, each with its own main context and GLEW.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        testing::internal::CaptureStdout();
        {
            fixtures::TestApplication application("ferrule_gui_test");
            void* mainContext = application.gpu()->getContextManager(1)->getNativeContext(0);
            ASSERT_NE(mainContext, nullptr);
            EXPECT_EQ(platform::gui::currentGlContext(), mainContext);
            EXPECT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
            EXPECT_NE(glGetString(GL_VERSION), nullptr);
            EXPECT_TRUE(application.offscreen()->deviceContext().isPixelFormatSet());
            EXPECT_EQ(application.offscreen()->deviceContext().getDeviceHandle(), application.offscreen()->window());
            EXPECT_TRUE(application.ensureSingleInstance("id"));
            EXPECT_FALSE(application.settings()->set("Test.round", round).isError);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Using settings from"), std::string::npos) << out;
        // Destruction saved the settings and released the main context.
        EXPECT_NE(readFile(home.file("com.kelm.ferrule_gui_test.config"))
                      .find("<round>" + std::to_string(round) + "</round>"),
                  std::string::npos);
        EXPECT_EQ(platform::gui::currentGlContext(), nullptr);
    }
}

}  // namespace
