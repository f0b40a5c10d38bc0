// The kept recordings of the main window (made from real X input by
// main_window_x_input_test.cpp). The first hovers the header, opens each menu (a click on the
// greyed item) and drags both splitters, also past their limits, with a screenshot after each
// step that the replay compares: replayed in the test's process and through the ferrule
// program. The second chooses File > Exit: through the program. Needs a display.
#include "app/preferences_page.h"
#include "app/preferences_panel.h"
#include "app/tests/main_window_fixture.h"
#include "app/file_system.h"
#include "app/tests/browser_folder.h"
#include "gui/components/file_system_scanner.h"
#include "foundation/tests/scoped_env.h"
#include "gui/testing/screenshot.h"
#include "gui/testing/test_handler.h"
#include "gui/testing/test_report.h"
#include "gui/testing/tests/harness_fixture.h"
#include "gui/widgets/group.h"
#include "gui/widgets/splitter.h"
#include "testing/gpu/image_compare.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
namespace main_window_recording_gui_test {

using app_test::MainWindowHarness;

const std::string kKept = std::string(FERRULE_TEST_DATA_DIR) + "/main_window_recording.xml";

TEST(MainWindowRecording, ReplaysInProcessWithEveryScreenshotEqual) {
    fixtures::TempDir home;
    app_test::PinnedHome pinned(home);
    MainWindowHarness h;
    h.show();
    const app_test::KeptReplay replay = app_test::replayKeptCopy(h, kKept, home);
    EXPECT_EQ(replay.out.find("waited > "), std::string::npos) << replay.out;
    EXPECT_EQ(harness_test::readText(replay.copy), harness_test::readText(kKept));
    const Gui::TestReport& report = h.window.testHandler()->report();
    const int events = harness_test::recordedEventCount(kKept);
    EXPECT_GT(events, 0);
    EXPECT_EQ(report.total, events);
    EXPECT_EQ(report.played, events);
    EXPECT_EQ(report.successful, events) << report.toText(false, 8);
    // Where the recording left the splitters.
    EXPECT_EQ(h.window.fileBrowser()->width(), 520);
    EXPECT_EQ(h.window.horizontalSplitter()->y(), 299);
    const fixtures::RgbaImage last = harness_test::grabWindowFrame(h.window);
    ASSERT_EQ(last.width, 1632);
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/main_window_last_frame.png", last,
                                harness_test::goldenTolerance(last.width, last.height));
}

TEST(MainWindowRecording, ReplaysThroughTheProgram) {
    fixtures::TempDir home;
    app_test::PinnedHome pinned(home);
    // Outside HOME, where the selection library would list it.
    fixtures::TempDir records;
    std::string out;
    ASSERT_EQ(fixtures::runTool({FERRULE_PATH, "--guiTracking", harness_test::keptCopy(kKept, records)}, out), 0)
        << out;
    EXPECT_NE(out.find("Exit\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("waited > "), std::string::npos) << out;
    harness_test::expectEveryEventReplayed(out, kKept);
}

TEST(MainWindowRecording, FileExitEndsTheProgramWithoutWritingTheGeometry) {
    fixtures::TempDir home;
    app_test::PinnedHome pinned(home);
    std::string out;
    const std::string kept = std::string(FERRULE_TEST_DATA_DIR) + "/main_window_exit.xml";
    ASSERT_EQ(fixtures::runTool({FERRULE_PATH, "--guiTracking", harness_test::keptCopy(kept, home)}, out), 0) << out;
    EXPECT_EQ(out.find("Exit\n"), std::string::npos) << out;
    const std::string settings = harness_test::readText(home.file("com.kelm.FXR.config"));
    EXPECT_NE(settings.find("<?xml"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("MainWindow"), std::string::npos) << settings;
}

// The browsers' recording over the same folder made afresh: every screenshot equal.
TEST(MainWindowRecording, BrowsersReplayInProcessWithEveryScreenshotEqual) {
    const std::string kept = std::string(FERRULE_TEST_DATA_DIR) + "/browser_recording.xml";
    const app_test::BrowserHome home;
    app_test::makeBrowserFolder(home.path());
    app_test::PinnedHome pinned(home.path());
    MainWindowHarness h;
    h.show();
    ASSERT_TRUE(h.runUntil([&] {
        return h.window.fileBrowser()->scanner()->isIdle() && h.window.customBrowser()->scanner()->isIdle();
    }));
    fixtures::TempDir records;
    const app_test::KeptReplay replay = app_test::replayKeptCopy(h, kept, records);
    const Gui::TestReport& report = h.window.testHandler()->report();
    const int events = harness_test::recordedEventCount(kept);
    EXPECT_GT(events, 0);
    EXPECT_EQ(report.successful, events) << report.toText(false, 8) << replay.out;
    const fixtures::RgbaImage last = harness_test::grabWindowFrame(h.window);
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/browser_last_frame.png", last,
                                harness_test::goldenTolerance(last.width, last.height));
}

// The same through the program: its screenshots are compared by the program's own replay,
// which names each one that differs.
TEST(MainWindowRecording, BrowsersReplayThroughTheProgram) {
    const app_test::BrowserHome home;
    app_test::makeBrowserFolder(home.path());
    app_test::PinnedHome pinned(home.path());
    const std::string kept = std::string(FERRULE_TEST_DATA_DIR) + "/browser_recording.xml";
    // Outside HOME, where the selection library would list it.
    fixtures::TempDir records;
    std::string out;
    ASSERT_EQ(fixtures::runTool({FERRULE_PATH, "--guiTracking", harness_test::keptCopy(kept, records)}, out), 0)
        << out;
    EXPECT_EQ(out.find("waited > "), std::string::npos) << out;
    harness_test::expectEveryEventReplayed(out, kept);
}

// The selection editor's recording (made by main_window_x_input_test.cpp): 'p', a group
// opened and two entries cleared, "Save as..." answered by the file dialog, 'p' again, one
// entry set, "Revert" (back to the saved file), "Close"; five screenshots compared on replay.
const std::string kSelectionKept = std::string(FERRULE_TEST_DATA_DIR) + "/selection_editor_recording.xml";

TEST(MainWindowRecording, SelectionEditorReplaysInProcess) {
    fixtures::TempDir home;
    app_test::PinnedHome pinned(home);
    MainWindowHarness h;
    FXR::PreferencesPage& page = *h.window.customXmlDialog()->preferencesPanel()->page();
    page.applyStripSet({});
    // "Save as..." is answered with a name in the current folder (see ScopedCurrentFolder).
    app_test::ScopedCurrentFolder here(home.path());
    h.dialogs->answers.push_back({"saved_as.xml"});
    h.show();
    const app_test::KeptReplay replay = app_test::replayKeptCopy(h, kSelectionKept, home);
    EXPECT_EQ(replay.out.find("waited > "), std::string::npos) << replay.out;
    const Gui::TestReport& report = h.window.testHandler()->report();
    const int events = harness_test::recordedEventCount(kSelectionKept);
    EXPECT_EQ(report.played, events);
    EXPECT_EQ(report.successful, events) << report.toText(false, 8);
    // "Save as..." wrote the two cleared entries of the opened group.
    const std::string saved = harness_test::readText(home.file("saved_as.xml"));
    EXPECT_NE(saved.find("\t\t<MetaDataTheme name=\"Camera Device Information\">\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.substr(saved.size() - 15), "</MetaData>\r\n\r\n");
    EXPECT_FALSE(h.window.customXmlDialog()->isVisible());
    EXPECT_FALSE(page.revertButton()->isEnabled());
}

TEST(MainWindowRecording, SelectionEditorReplaysThroughTheProgram) {
    fixtures::TempDir home;
    app_test::PinnedHome pinned(home);
    // The program's file dialog is zenity: a stand-in on the path answers "Save as...".
    // The stand-in and the recording's copy are outside HOME, which the browsers list.
    fixtures::TempDir tools;
    const std::string bin = tools.file("bin");
    std::filesystem::create_directories(bin);
    {
        std::ofstream stub(bin + "/zenity");
        stub << "#!/bin/sh\necho 'saved_as.xml'\n";
    }
    std::filesystem::permissions(bin + "/zenity", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    pinned.env.set("PATH", (bin + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str());
    fixtures::TempDir records;
    std::string out;
    // Run in HOME: the stand-in's name is relative to it.
    const std::string copy = harness_test::keptCopy(kSelectionKept, records);
    ASSERT_EQ(fixtures::runTool({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" --guiTracking \"$3\"", "sh", home.path(),
                                 FERRULE_PATH, copy},
                                out),
              0)
        << out;
    EXPECT_EQ(out.find("waited > "), std::string::npos) << out;
    harness_test::expectEveryEventReplayed(out, kSelectionKept);
    EXPECT_NE(harness_test::readText(home.file("saved_as.xml")).find("Camera Device Information"), std::string::npos);
}

}  // namespace main_window_recording_gui_test
}  // namespace
