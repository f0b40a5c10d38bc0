// Independent readers that tests call to cross-check what we write (xmllint, exiftool,
// exrheader, ffprobe, mediainfo, soxi, ociochecklut). scripts/install-deps installs them; a
// test that needs one skips with a clear message where it is missing:
//
//   FERRULE_REQUIRE_TOOL("xmllint");
//   std::string out;
//   EXPECT_EQ(fixtures::runTool({"xmllint", "--noout", path}, out), 0) << out;
#pragma once

#include <string>
#include <vector>

namespace fixtures {

// True when a program of that name is on the PATH.
bool haveTool(const std::string& name);

// Runs the program with the arguments as they are (no shell), standard error joined to
// standard output, and collects the output. Returns the exit code, or -1 when the program
// could not be started or ended by a signal.
int runTool(const std::vector<std::string>& argv, std::string& output);

}  // namespace fixtures

#define FERRULE_REQUIRE_TOOL(name)                                                                  \
    do {                                                                                            \
        if (!::fixtures::haveTool(name))                                                            \
            GTEST_SKIP() << name << " is not installed (scripts/install-deps installs it)";         \
    } while (0)
