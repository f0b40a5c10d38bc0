/*
 * Parses the GUI program's arguments into a CommandLine and holds the usage block as a
 * function-local static built on first use.
 */
#include "app/command_line.h"

namespace FXR {

CommandLine walkCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help") {
            result.help = true;
            continue;
        }
        std::string* value = argument == "--input"         ? &result.input
                             : argument == "--output"      ? &result.output
                             : argument == "--guiTracking" ? &result.testFile
                                                           : nullptr;
        // The ++i consumes the value, so it is never examined as an option. For
        // {"prog","--input","a","--input"}, the input is "a" because the last option has nothing
        // after it.
        if (value != nullptr && i + 1 < arguments.size()) *value = arguments[++i];
    }
    return result;
}

const std::string& usageText() {
    static const std::string text =
        "\n"
        " ------------------------------------------- \n"
        "usage: ferrule.exe [--input inputfile] [--output outputdirectory] [--guiTracking guiTestFile]\n"
        "\n"
        " ------------------------ -------------------\n";
    // The text is built once, so the returned reference stays valid for the rest of the program.
    return text;
}

}  // namespace FXR
