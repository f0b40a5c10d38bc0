// The built program as a child process, with a temporary HOME. Needs a display.
#include "foundation/tests/scoped_env.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string kUsage =
    "\n"
    " ------------------------------------------- \n"
    "usage: ferrule.exe [--input inputfile] [--output outputdirectory] [--guiTracking guiTestFile]\n"
    "\n"
    " ------------------------ -------------------\n";

// Without a display the program cannot open its window: "--help" still gives the usage
// first, then the program says what it needs, and ends with 1.
TEST(ProgramGuiTest, HelpWithoutADisplayPrintsTheUsageThenSaysItNeedsOne) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    env.set("DISPLAY", nullptr);
    env.set("WAYLAND_DISPLAY", nullptr);
    std::string out;
    EXPECT_EQ(fixtures::runTool({FERRULE_PATH, "--input", home.path(), "--help"}, out), 1) << out;
    ASSERT_EQ(out.rfind(kUsage, 0), 0u) << out;
    EXPECT_EQ(out.substr(kUsage.size()).rfind("ferrule needs a display to open its window: ", 0), 0u) << out;
    // Without "--help", only the reason.
    EXPECT_EQ(fixtures::runTool({FERRULE_PATH}, out), 1) << out;
    EXPECT_EQ(out.rfind("ferrule needs a display to open its window: ", 0), 0u) << out;
}

TEST(ProgramGuiTest, HelpPrintsTheUsageAndTheProgramRunsOnUntilThePlaybackEnds) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    std::ofstream(home.file("empty.xml")).close();
    std::string out;
    // An empty test file ends its playback at once, which closes the window.
    ASSERT_EQ(fixtures::runTool({FERRULE_PATH, "--help", "--guiTracking", home.file("empty.xml")}, out), 0) << out;
    const size_t at = out.find(kUsage);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(kUsage, at + 1), std::string::npos) << out;
    EXPECT_NE(out.find("Exit\n", at + kUsage.size()), std::string::npos) << out;
    // Closing wrote the geometry.
    std::ifstream settings(home.file("com.kelm.FXR.config"));
    std::stringstream text;
    text << settings.rdbuf();
    EXPECT_NE(text.str().find("<width>1632</width>"), std::string::npos) << text.str();
}

}  // namespace
