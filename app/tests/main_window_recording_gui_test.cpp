// The kept recordings of the main window (made from real X input by
// main_window_x_input_test.cpp). The first hovers the header, opens each menu (a click on the
// greyed item) and drags both splitters, also past their limits, with a screenshot after each
// step that the replay compares: replayed in the test's process and through the ferrule
// program. The second chooses File > Exit: through the program. Needs a display.
#include "app/tests/main_window_fixture.h"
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

#include <string>

namespace {
namespace main_window_recording_gui_test {

using app_test::MainWindowHarness;

const std::string kKept = std::string(FERRULE_TEST_DATA_DIR) + "/main_window_recording.xml";

TEST(MainWindowRecording, ReplaysInProcessWithEveryScreenshotEqual) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    MainWindowHarness h;
    h.show();
    const std::string copy = harness_test::keptCopy(kKept, home);
    testing::internal::CaptureStdout();
    h.window.playGuiTest(copy);
    h.application.run();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("waited > "), std::string::npos) << out;
    EXPECT_EQ(harness_test::readText(copy), harness_test::readText(kKept));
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
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    std::string out;
    ASSERT_EQ(fixtures::runTool({FERRULE_PATH, "--guiTracking", harness_test::keptCopy(kKept, home)}, out), 0)
        << out;
    EXPECT_NE(out.find("Exit\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("waited > "), std::string::npos) << out;
    EXPECT_EQ(out.find("failed"), std::string::npos) << out;
}

TEST(MainWindowRecording, FileExitEndsTheProgramWithoutWritingTheGeometry) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    std::string out;
    const std::string kept = std::string(FERRULE_TEST_DATA_DIR) + "/main_window_exit.xml";
    ASSERT_EQ(fixtures::runTool({FERRULE_PATH, "--guiTracking", harness_test::keptCopy(kept, home)}, out), 0) << out;
    EXPECT_EQ(out.find("Exit\n"), std::string::npos) << out;
    const std::string settings = harness_test::readText(home.file("com.kelm.FXR.config"));
    EXPECT_NE(settings.find("<?xml"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("MainWindow"), std::string::npos) << settings;
}

}  // namespace main_window_recording_gui_test
}  // namespace
