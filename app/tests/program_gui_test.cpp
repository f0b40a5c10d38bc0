// The built program as a child process, with a temporary HOME. Needs a display.
#include "foundation/tests/scoped_env.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(ProgramGuiTest, HelpPrintsTheUsageAndTheProgramRunsOnUntilThePlaybackEnds) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    std::ofstream(home.file("empty.xml")).close();
    std::string out;
    // An empty test file ends its playback at once, which closes the window.
    ASSERT_EQ(fixtures::runTool({FERRULE_PATH, "--help", "--guiTracking", home.file("empty.xml")}, out), 0) << out;
    const std::string usage =
        "\n"
        " ------------------------------------------- \n"
        "usage: ferrule.exe [--input inputfile] [--output outputdirectory] [--guiTracking guiTestFile]\n"
        "\n"
        " ------------------------ -------------------\n";
    const size_t at = out.find(usage);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.find("Exit\n", at + usage.size()), std::string::npos) << out;
    // Closing wrote the geometry.
    std::ifstream settings(home.file("com.kelm.FXR.config"));
    std::stringstream text;
    text << settings.rdbuf();
    EXPECT_NE(text.str().find("<width>1632</width>"), std::string::npos) << text.str();
}

}  // namespace
