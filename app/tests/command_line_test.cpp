// The GUI program's command-line walk and its usage block.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CommandLineTest, WalkTable) {
    struct Case {
        std::vector<std::string> arguments;  // after the program name
        FXR::CommandLine expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{"--input", "/clips/a"}, {"/clips/a", "", "", false}},
        {{"--output", "/out", "--guiTracking", "t.xml"}, {"", "/out", "t.xml", false}},
        // An option in last place is ignored.
        {{"--input"}, {}},
        {{"--output", "/out", "--input"}, {"", "/out", "", false}},
        // A later occurrence replaces the earlier value.
        {{"--input", "a", "--input", "b"}, {"b", "", "", false}},
        // The value is never read as an option; the third argument is ordinary and ignored.
        {{"--input", "--output", "x"}, {"--output", "", "", false}},
        // "--help" does not stop the walk.
        {{"--help", "--input", "/clips/a"}, {"/clips/a", "", "", true}},
        {{"--input", "--help"}, {"--help", "", "", false}},
        // An empty value is collected (the caller applies only non-empty ones).
        {{"--output", ""}, {"", "", "", false}},
        // Exact and case-sensitive.
        {{"--Input", "a", "-input", "b", "--input=c", "--HELP"}, {}},
        {{"stray", "--guiTracking", "t.xml", "more"}, {"", "", "t.xml", false}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{"ferrule"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const FXR::CommandLine line = FXR::walkCommandLine(argv);
        std::string joined;
        for (const std::string& a : c.arguments) joined += "[" + a + "]";
        EXPECT_EQ(line.input, c.expected.input) << joined;
        EXPECT_EQ(line.output, c.expected.output) << joined;
        EXPECT_EQ(line.testFile, c.expected.testFile) << joined;
        EXPECT_EQ(line.help, c.expected.help) << joined;
    }
    // The program's own name is never an option.
    EXPECT_FALSE(FXR::walkCommandLine({"--help"}).help);
    EXPECT_EQ(FXR::walkCommandLine({}), FXR::CommandLine{});
}

TEST(CommandLineTest, UsageBlockIsFiveLines) {
    EXPECT_EQ(FXR::usageText(),
              "\n"
              " ------------------------------------------- \n"
              "usage: ferrule.exe [--input inputfile] [--output outputdirectory] [--guiTracking guiTestFile]\n"
              "\n"
              " ------------------------ -------------------\n");
}

}  // namespace
