// A test program with one case that needs xdotool, for the tests of the missing-tool rule:
// run with a PATH that holds no xdotool, the case skips, and fails under CI=true.
#include "testing/support/tools.h"

#include <gtest/gtest.h>

TEST(ToolProbe, NeedsXdotool) {
    FERRULE_REQUIRE_TOOL("xdotool");
    SUCCEED();
}
