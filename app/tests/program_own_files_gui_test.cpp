// The built program with its own files in the way a user may meet them: a FIFO as the
// settings file and as the test file given with --guiTracking, and a file-size limit. Needs
// a display.
#include "foundation/tests/scoped_env.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
namespace program_own_files_gui_test {

bool isFifo(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Neither path makes the program wait: it starts on the default settings, says why, finds no
// event to play, ends, and leaves both FIFOs as they were.
TEST(ProgramOwnFiles, FifosAsTheSettingsAndTestFileAreNotWaitedOn) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    const std::string settings = home.file("com.kelm.FXR.config");
    const std::string recording = home.file("recording.xml");
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(recording.c_str(), 0600), 0);
    std::string out;
    EXPECT_EQ(fixtures::runTool({FERRULE_PATH, "--guiTracking", recording}, out), 0) << out;
    EXPECT_NE(out.find("Failed to load settings: " + settings + ": not a regular file\n"), std::string::npos) << out;
    EXPECT_NE(out.find("The settings file '" + settings + "' is kept as it is"), std::string::npos) << out;
    EXPECT_NE(out.find("caught exception reading test file: XML parsing error 'Failed to open file'"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Exit\n"), std::string::npos) << out;
    EXPECT_TRUE(isFifo(settings));
    EXPECT_TRUE(isFifo(recording));
}

// Under a file-size limit no file can grow: the program is not ended by SIGXFSZ at its
// first write (the GL driver's cache, the settings), the settings save fails with the
// system's reason and leaves no file, and the program ends as usual.
TEST(ProgramOwnFiles, AFileSizeLimitFailsTheSettingsSaveInsteadOfEndingTheProgram) {
    FERRULE_REQUIRE_TOOL("prlimit");
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    std::ofstream(home.file("empty.xml")).close();
    std::string out;
    EXPECT_EQ(fixtures::runTool({"prlimit", "--fsize=0", FERRULE_PATH, "--guiTracking", home.file("empty.xml")}, out),
              0)
        << out;
    EXPECT_NE(out.find("Faild to save settings: " + home.file("com.kelm.FXR.config") + ": File too large\n"),
              std::string::npos)
        << out;
    // Neither the settings file nor its temporary file is left.
    for (const std::string& name : entries(home.path())) EXPECT_EQ(name.find("com.kelm.FXR.config"), std::string::npos);
}

}  // namespace program_own_files_gui_test
}  // namespace
