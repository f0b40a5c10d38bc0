// The kept recording of the preferences and about dialogs (made from real X input by
// app_dialogs_x_input_test.cpp), replayed in the test's process and through the ferrule
// program with every screenshot compared; afterwards the settings file holds the folder
// confirmed with OK, not the one cancelled. Needs a display.
#include "app/file_browser_tab.h"
#include "app/tests/main_window_fixture.h"
#include "foundation/tests/scoped_env.h"
#include "gui/core/settings.h"
#include "gui/testing/test_handler.h"
#include "gui/testing/test_report.h"
#include "gui/testing/tests/harness_fixture.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace app_dialogs_recording_gui_test {

const std::string kDialogsRecording = std::string(FERRULE_TEST_DATA_DIR) + "/app_dialogs_recording.xml";

// What the recording confirmed, read back from the settings file in HOME.
void expectConfirmedFolders() {
    const std::string name = "FXR";  // the store keeps a reference to it
    Gui::Settings saved(name);
    EXPECT_EQ(saved.get(FXR::FileBrowserTab::kFileBrowserKey, "(absent)"), "/media/clips/day1");
    EXPECT_EQ(saved.get(FXR::FileBrowserTab::kCustomBrowserKey, "(absent)"), "/media/selections");
}

TEST(AppDialogsRecording, ReplaysInProcessWithEveryScreenshotEqual) {
    fixtures::TempDir home;
    app_test::PinnedHome pinned(home);
    {
        app_test::MainWindowHarness h;
        h.show();
        const app_test::KeptReplay replay = app_test::replayKeptCopy(h, kDialogsRecording, home);
        EXPECT_EQ(replay.out.find("waited > "), std::string::npos) << replay.out;
        const Gui::TestReport& report = h.window.testHandler()->report();
        const int events = harness_test::recordedEventCount(kDialogsRecording);
        EXPECT_GT(events, 0);
        EXPECT_EQ(report.played, events);
        EXPECT_EQ(report.successful, events) << report.toText(false, 8);
    }
    expectConfirmedFolders();
}

TEST(AppDialogsRecording, ReplaysThroughTheProgram) {
    fixtures::TempDir home;
    app_test::PinnedHome pinned(home);
    // Outside HOME, where the selection library would list it.
    fixtures::TempDir records;
    std::string out;
    ASSERT_EQ(fixtures::runTool({FERRULE_PATH, "--guiTracking", harness_test::keptCopy(kDialogsRecording, records)}, out),
              0)
        << out;
    EXPECT_EQ(out.find("waited > "), std::string::npos) << out;
    harness_test::expectEveryEventReplayed(out, kDialogsRecording);
    expectConfirmedFolders();
}

}  // namespace app_dialogs_recording_gui_test
}  // namespace
