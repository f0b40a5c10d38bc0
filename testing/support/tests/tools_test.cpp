#include "testing/support/tools.h"

#include <gtest/gtest.h>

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
