// The GUI program's command line: the walk over its arguments, as a pure function, and the
// usage block "--help" prints.
//
// Arguments are compared exactly and case-sensitively, from the second one on. "--input",
// "--output" and "--guiTracking" take the next argument as their value (a later occurrence
// replaces an earlier value), and that value is never read as an option itself, so
// "--input --output x" makes the input "--output" and leaves x an ordinary argument. An
// option in last place and anything else is ignored. "--help" asks for the usage block and
// does not stop the program.
#pragma once

#include <string>
#include <vector>

namespace FXR {

struct CommandLine {
    std::string input;
    std::string output;
    std::string testFile;
    bool help = false;

    bool operator==(const CommandLine&) const = default;
};

// arguments[0] is the program's own name and is skipped.
CommandLine walkCommandLine(const std::vector<std::string>& arguments);

// The five lines of the usage block, each ended by '\n'.
const std::string& usageText();

}  // namespace FXR
