// The GUI tests fail, never skip, when there is no display, and say how to run them.
#include "foundation/tests/scoped_env.h"
#include "testing/support/tools.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(NoDisplayTest, GuiTestsFailWithOneLineThatSaysHowToRunThem) {
    const std::filesystem::path guiTests =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "gpu_gui_tests";
    ASSERT_TRUE(std::filesystem::exists(guiTests)) << guiTests;
    ScopedEnv env;
    env.set("DISPLAY", nullptr);
    env.set("SDL_VIDEODRIVER", "x11");
    // The child runs its one case whole, whatever shard of this program is running.
    env.set("GTEST_TOTAL_SHARDS", nullptr);
    env.set("GTEST_SHARD_INDEX", nullptr);
    env.set("GTEST_BRIEF", nullptr);
    std::string output;
    int rc = fixtures::runTool({guiTests.string(), "--gtest_filter=GpuTest.SetUpOnTheWindow"}, output);
    EXPECT_EQ(rc, 1) << output;
    EXPECT_NE(output.find("\nGUI tests need a display: run them through scripts/test"), std::string::npos)
        << output;
    EXPECT_NE(output.find("[  FAILED  ] GpuTest.SetUpOnTheWindow"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

}  // namespace
