#include "testing/support/tools.h"

#include "foundation/tests/scoped_env.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

TEST(TestTools, RunsAProgramWithItsArgumentsAsTheyAre) {
    EXPECT_TRUE(fixtures::haveTool("sh"));
    EXPECT_FALSE(fixtures::haveTool("no-such-tool-for-ferrule"));
    EXPECT_FALSE(fixtures::haveTool("/bin/sh"));
    std::string out;
    // One argument with a quote and a blank reaches the program whole; no shell reads it.
    EXPECT_EQ(fixtures::runTool({"printf", "%s|", "a 'b' c", "$HOME"}, out), 0);
    EXPECT_EQ(out, "a 'b' c|$HOME|");
    EXPECT_EQ(fixtures::runTool({"sh", "-c", "echo err >&2; exit 3"}, out), 3);
    EXPECT_EQ(out, "err\n");
    EXPECT_EQ(fixtures::runTool({"no-such-tool-for-ferrule"}, out), -1);
}

// A case that needs a tool the PATH does not hold, run through CTest as scripts/test runs
// it: it skips and the summary names it; under CI=true it fails and names the tool.
TEST(TestTools, AMissingToolSkipsAndIsListedOrFailsUnderCi) {
    fixtures::TempDir dir;
    {
        std::ofstream tests(dir.file("CTestTestfile.cmake"));
        tests << "add_test([=[probe]=] \"" << TOOL_PROBE_PATH << "\")\n"
              << "set_tests_properties([=[probe]=] PROPERTIES ENVIRONMENT \"PATH=" << dir.path() << "\")\n";
    }
    const std::string summary = std::string(FERRULE_SOURCE_DIR) + "/scripts/test-summary";
    struct Case {
        const char* ci;
        int ctestExit;
        std::string logged;
        std::string summary;
    };
    const std::string missing = "xdotool is not installed (scripts/install-deps installs it)";
    const Case cases[] = {
        {nullptr, 0, missing, "skipped:\n  probe: " + missing + "\nretried: none\n"},
        {"true", 8, "missing under CI=true: " + missing, "skipped: none\nretried: none\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ci == nullptr ? "CI unset" : "CI=true");
        ScopedEnv env;
        env.set("CI", c.ci);
        // The probe runs its one case whatever shard of this program runs the test.
        env.set("GTEST_TOTAL_SHARDS", nullptr);
        env.set("GTEST_SHARD_INDEX", nullptr);
        std::string out;
        EXPECT_EQ(fixtures::runTool({"ctest", "--test-dir", dir.path(), "--output-on-failure"}, out), c.ctestExit)
            << out;
        std::ifstream logFile(dir.file("Testing/Temporary/LastTest.log"));
        std::stringstream log;
        log << logFile.rdbuf();
        EXPECT_NE(log.str().find(c.logged), std::string::npos) << log.str();
        EXPECT_EQ(fixtures::runTool({"bash", summary, dir.path()}, out), 0) << out;
        EXPECT_EQ(out, c.summary);
    }
}
