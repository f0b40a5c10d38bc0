// The log window driven by real X input (xdotool) on an X server of the process's own: the
// recording kept for the replay test, made from the log scene with a screenshot after each
// step. Skips where xdotool or Xvfb is missing (scripts/install-deps installs both).
// FERRULE_KEEP_RECORDING=<path> copies the recording there (to refresh the kept one in
// app/tests/data/ on purpose, together with its golden frames).
#include "app/list_pane.h"
#include "app/log_history.h"
#include "app/log_window.h"
#include "foundation/tests/scoped_env.h"
#include "gui/testing/harness/log_page.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"
#include "gui/testing/tests/harness_fixture.h"
#include "gui/widgets/tests/x_input_page.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/text_field.h"
#include "testing/gui/private_display.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

class LogWindowXInput : public harness_test::XInputPageTest {
protected:
    void SetUp() override {
        // The log rows show their times in UTC, as the kept recording's frames do.
        utc.set("TZ", "UTC");
        ::tzset();
        startPage("log");
    }
    void clickOn(Gui::Object& object) { click(object.x(true) + object.width() / 2, object.y(true) + object.height() / 2); }

    ScopedEnv utc;
};

// Made the way the kept recording app/tests/data/log_recording.xml was made, from the bare
// page, so that the harness program can replay it too. Esc stays out of it: it is the stop
// key.
TEST_F(LogWindowXInput, RealInputIsRecordedWithAScreenshotAfterEachStep) {
    auto& page = dynamic_cast<Gui::harness::LogPage&>(*h->window.pageObject());
    Dialog& dialog = *LogHistory::instance().store().window();
    ListPane& pane = *dialog.pane;
    const auto screenshot = [&] { recordScreenshot(false); };
    pointTo(590, 5);
    startRecording();
    // "Fill": the scene's entries, the window shown in its first state.
    clickOn(*page.fill);
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(LogHistory::instance().store().size(), static_cast<size_t>(Gui::harness::LogPage::kSceneEntries));
    pointTo(590, 5);
    screenshot();
    // Warnings off, one wheel notch down, warnings on again.
    clickOn(*dialog.levelButtons[3]);
    EXPECT_EQ(dialog.scrollBar->range(), 22 * 45);
    pointTo(pane.x(true) + 200, pane.y(true) + 100);
    xdo({"click", "5"});
    EXPECT_EQ(dialog.scrollBar->value(), 220);
    screenshot();
    clickOn(*dialog.levelButtons[3]);
    EXPECT_EQ(dialog.scrollBar->range(), 22 * 60);
    screenshot();
    // A filter typed into the field.
    clickOn(*dialog.filterField);
    xdo({"type", "--delay", "60", "cannot"});
    EXPECT_EQ(dialog.filterField->text(), "cannot");
    EXPECT_EQ(dialog.scrollBar->range(), 22 * 15);
    screenshot();
    // The grip dragged up and left by 150 x 100.
    Gui::Label& grip = *dialog.resizeGrip;
    const int gx = grip.x(true) + grip.width() / 2;
    const int gy = grip.y(true) + grip.height() / 2;
    pointTo(gx, gy);
    xdo({"mousedown", "1"});
    pointTo(gx - 75, gy - 50);
    pointTo(gx - 150, gy - 100);
    xdo({"mouseup", "1"});
    EXPECT_EQ(dialog.width(), 500);
    EXPECT_EQ(dialog.height(), 400);
    screenshot();
    // Row 3 opens its details; "Ok" closes them and clears the highlight.
    click(pane.x(true) + 100, pane.y(true) + ListPane::headerHeight + 3 * ListPane::rowHeight + 10);
    ASSERT_TRUE(pane.detailsBox().isVisible());
    EXPECT_EQ(pane.selected(), 3);
    screenshot();
    clickOn(*pane.detailsBox().firstButton());
    EXPECT_FALSE(pane.detailsBox().isVisible());
    EXPECT_EQ(pane.selected(), -1);
    screenshot();
    // Export (the scripted dialog answers), Clear and Close.
    h->dialogs->answers.push_back({home.file("exported")});
    clickOn(*dialog.exportButton);
    EXPECT_TRUE(std::filesystem::exists(home.file("exported.csv")));
    screenshot();
    clickOn(*dialog.clearButton);
    EXPECT_EQ(LogHistory::instance().store().size(), 0u);
    screenshot();
    clickOn(*dialog.closeButton);
    EXPECT_FALSE(dialog.isVisible());
    pointTo(590, 5);
    screenshot();

    int screenshots = 0;
    for (const Gui::TestEvent& e : stopRecording(h->window.clientWidth(), h->window.clientHeight()))
        if (e.action == Gui::SCREENSHOT) ++screenshots;
    EXPECT_EQ(screenshots, 10);
}

}  // namespace
