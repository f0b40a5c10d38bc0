// The GUI program as a user runs it: in a fixed folder of the build tree (also its HOME),
// recreated per run, "ferrule --input clip --output out" replays the kept recording that
// clicks Start, waits for the 24 frames and takes a screenshot of the single-file preview
// that the run opens with the clip's rows. Its outputs must be the console program's, file for file and every CSV table
// byte for byte, under a German locale where the system has one. Needs a display.
#include "foundation/tests/scoped_env.h"
#include "gui/testing/tests/harness_fixture.h"
#include "testing/demo_clip.h"
#include "testing/locale_guard.h"
#include "testing/support/tools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {
namespace main_page_recording_gui_test {

namespace fs = std::filesystem;

const std::string kKept = std::string(FERRULE_TEST_DATA_DIR) + "/extraction_recording.xml";

std::map<std::string, std::string> contentsBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = fs::relative(entry.path(), folder).string();
        // Only the tables must be equal byte for byte; the other files must be there.
        files[name] = entry.path().extension() == ".csv" ? harness_test::readText(entry.path().string()) : "";
    }
    return files;
}

class ExtractionRecording : public testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(folder + "/clip");
        fixtures::writeDemoClip(folder + "/clip", 24);
        // An empty home, as the recording's was when the browsers listed it.
        fs::create_directories(folder + "/home");
        env.set("HOME", (folder + "/home").c_str());
        if (fixtures::localeExists("de_DE.UTF-8")) env.set("LC_ALL", "de_DE.UTF-8");
        previous = fs::current_path().string();
        ASSERT_EQ(::chdir(folder.c_str()), 0);
        std::ofstream(folder + "/recording.xml", std::ios::binary) << harness_test::readText(kKept);
    }
    void TearDown() override { (void)!::chdir(previous.c_str()); }

    // The program's run of the recording; its output.
    std::string runProgram() {
        std::string out;
        EXPECT_EQ(fixtures::runTool({FERRULE_PATH, "--input", "clip", "--output", "out", "--guiTracking",
                                     "recording.xml"},
                                    out),
                  0)
            << out;
        return out;
    }
    void runConsole(std::vector<std::string> extra) {
        fs::create_directories(folder + "/cmd");
        std::vector<std::string> args{FERRULE_CMD_PATH, "-i", "clip", "-o", "cmd", "-l"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string out;
        ASSERT_EQ(fixtures::runTool(args, out), 0) << out;
    }

    const std::string folder = FERRULE_EXTRACTION_E2E_DIR;
    std::string previous;
    ScopedEnv env;
};

TEST_F(ExtractionRecording, TheProgramWritesWhatTheConsoleWrites) {
    const std::string out = runProgram();
    EXPECT_NE(out.find("Exit\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("waited > "), std::string::npos) << out;
    // Every event replays, the screenshot (the single-file preview with the clip's rows) too.
    harness_test::expectEveryEventReplayed(out, kKept);
    runConsole({});
    const auto gui = contentsBelow(folder + "/out");
    EXPECT_EQ(gui.count("A001C003_240315_R2KF.csv"), 1u);
    EXPECT_EQ(gui, contentsBelow(folder + "/cmd"));

    // Again with "Xmp" on (one sidecar per frame) against -e. The toggle shows in the
    // screenshot, so only the outputs are compared.
    fs::remove_all(folder + "/out");
    fs::remove_all(folder + "/cmd");
    std::ofstream(folder + "/home/com.kelm.FXR.config")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmpRadioButton><Checked>true</Checked></XmpRadioButton>\n";
    runProgram();
    runConsole({"-e"});
    const auto perFrame = contentsBelow(folder + "/out");
    EXPECT_EQ(perFrame, contentsBelow(folder + "/cmd"));
    int sidecars = 0;
    for (const auto& [name, text] : perFrame) sidecars += fs::path(name).extension() == ".xmp" ? 1 : 0;
    EXPECT_EQ(sidecars, 24);
}

}  // namespace main_page_recording_gui_test
}  // namespace
