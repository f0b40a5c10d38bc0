// The harness page "panels" driven by real X input (xdotool) on an X server of the process's
// own: a press on the panel's button, the first drag by the tab bar (which waits for more than
// 100 pixels) and a later one (which follows at once), and '-' twice and '+' once over the
// panel; the recording is the one kept for the replay tests. Skips where xdotool or Xvfb is
// missing (scripts/install-deps installs both). FERRULE_KEEP_RECORDING=<path> copies the
// recording there (to refresh the kept one in gui/components/tests/data/ on purpose, together
// with its last frame).
#include "gui/components/panel.h"
#include "gui/testing/harness/panels_page.h"
#include "gui/widgets/tests/x_input_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {
namespace panels_page_x_input_test {

using Gui::harness::PanelsPage;

class PanelsPageXInput : public harness_test::XInputPageTest {
protected:
    void SetUp() override {
        startPage("panels");
        if (HasFatalFailure() || IsSkipped()) return;
        page = dynamic_cast<PanelsPage*>(h->window.pageObject());
        ASSERT_NE(page, nullptr);
    }

    PanelsPage* page = nullptr;
};

TEST_F(PanelsPageXInput, PressesDragsAndTransparencyKeysAreRecorded) {
    GuiComponents::Panel& panel = *page->panel;
    startRecording();
    // The button "Press" never drags.
    click(100, 80);
    idle(400);
    EXPECT_EQ(page->clicks, 1);
    EXPECT_EQ(panel.x(), 40);
    // The first drag by the tab's title: still in place 86 pixels away, then 172 away it moves.
    drag(60, 50, 200, 150);
    idle(400);
    EXPECT_EQ(panel.x(), 180);
    EXPECT_EQ(panel.y(), 140);
    recordScreenshot(true);
    // A later drag follows at once.
    drag(200, 150, 150, 120);
    idle(400);
    EXPECT_EQ(panel.x(), 130);
    EXPECT_EQ(panel.y(), 110);
    recordScreenshot(true);
    // Over the panel: two steps more transparent, one back.
    pointTo(300, 240);
    xdo({"key", "minus"});
    xdo({"key", "minus"});
    xdo({"key", "plus"});
    idle(400);
    EXPECT_NEAR(panel.transparency(), 0.1, 1e-9);
    recordScreenshot(true);

    std::map<int, int> counts;
    for (const Gui::TestEvent& e : stopRecording(PanelsPage::kWidth, PanelsPage::kHeight)) ++counts[e.action];
    EXPECT_EQ(counts[Gui::SCREENSHOT], 3);
    EXPECT_EQ(counts[Gui::MOUSE_LEFT_PRESSED], 3);
    // '+' is typed with Shift, a key of its own.
    EXPECT_EQ(counts[Gui::KEY_PRESS], 4);
}

}  // namespace panels_page_x_input_test
}  // namespace
