// Independent readers that tests call to cross-check what we write (xmllint, exiftool,
// exrheader, ffprobe, mediainfo, soxi, ociochecklut). scripts/install-deps installs them; a
// test that needs one skips with a clear message where it is missing, and fails with that
// message under CI=true, where everything the script installs must be there:
//
//   FERRULE_REQUIRE_TOOL("xmllint");
//   std::string out;
//   EXPECT_EQ(fixtures::runTool({"xmllint", "--noout", path}, out), 0) << out;
//
// FERRULE_SKIP_MISSING(reason) does the same for anything else the script provides (a
// locale, an X server): it skips with the streamed reason, or fails with it under CI=true.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace fixtures {

// True when the environment holds CI=true.
inline bool inCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// True when a program of that name is on the PATH.
bool haveTool(const std::string& name);

// Runs the program with the arguments as they are (no shell), standard error joined to
// standard output, and collects the output. Returns the exit code, or -1 when the program
// could not be started or ended by a signal.
int runTool(const std::vector<std::string>& argv, std::string& output);

// Runs xdotool with the arguments, as runTool, in a UTF-8 locale (it reads the characters it
// types from its arguments), on another thread while pump is called again and again: a
// window that must read a key while xdotool holds it mapped keeps taking its input.
int runXdotool(const std::vector<std::string>& arguments, std::string& output, const std::function<void()>& pump);

}  // namespace fixtures

#define FERRULE_SKIP_MISSING(reason)                                                                \
    do {                                                                                            \
        if (::fixtures::inCi())                                                                     \
            GTEST_FAIL() << "missing under CI=true: " << reason;                                    \
        else                                                                                        \
            GTEST_SKIP() << reason;                                                                 \
    } while (0)

#define FERRULE_REQUIRE_TOOL(name)                                                                  \
    do {                                                                                            \
        if (!::fixtures::haveTool(name))                                                            \
            FERRULE_SKIP_MISSING(name << " is not installed (scripts/install-deps installs it)");   \
    } while (0)
