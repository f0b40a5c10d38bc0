// The "scrolling" page driven by real X input (xdotool) on an X server of the process's own:
// the recording kept for the replay tests, a thumb dragged beyond the track, a splitter dragged
// with the pointer leaving its strip, and an Alt fine drag with the pointer pinned. The tests
// skip where xdotool or Xvfb is missing (scripts/install-deps installs both).
// FERRULE_KEEP_RECORDING=<path> copies the recording there (to refresh the kept one in
// gui/widgets/tests/data/ on purpose, together with its last frame).
#include "gui/testing/harness/scrolling_page.h"
#include "gui/widgets/tests/x_input_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Gui::harness::ScrollingPage;

class ScrollingPageXInput : public harness_test::XInputPageTest {
protected:
    void SetUp() override {
        startPage("scrolling");
        if (h == nullptr) return;
        page = dynamic_cast<ScrollingPage*>(h->window.pageObject());
        ASSERT_NE(page, nullptr);
    }

    // The pointer's place on the screen.
    std::pair<int, int> pointer() {
        std::string out;
        EXPECT_EQ(fixtures::runTool({"xdotool", "getmouselocation", "--shell"}, out), 0) << out;
        std::map<std::string, int> values;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        }
        return {values["X"], values["Y"]};
    }
    // The middle of a tab of the page's bar, in window coordinates.
    std::pair<int, int> tabCentre(int index) const {
        return {340 + page->tabs->tabX(index) + page->tabs->entry(index).width / 2, 250 + 12};
    }

    ScrollingPage* page = nullptr;
};

// Made the way the kept recording gui/widgets/tests/data/scrolling_recording.xml was made.
// Fine drags and Shift stay out of it: the file keeps no modifier state for mouse events, so
// a replay could not tell an Alt drag from a coarse one.
TEST_F(ScrollingPageXInput, RealInputIsRecordedWithAScreenshotAfterEachStep) {
    const auto screenshot = [&] { recordScreenshot(false); };
    pointTo(600, 400);
    ASSERT_NO_FATAL_FAILURE(startRecording());
    // Two wheel notches down over the squares.
    pointTo(150, 100);
    xdo({"click", "5"});
    xdo({"click", "5"});
    EXPECT_EQ(page->area->verticalScrollbar()->value(), 60);
    screenshot();
    // A click on the vertical track below the thumb pages down.
    click(322, 180);
    EXPECT_EQ(page->area->verticalScrollbar()->value(), 265);
    screenshot();
    // The horizontal thumb dragged 100 pixels right: 100 / ((305 - 22) / 1000) values.
    drag(57, 222, 157, 222);
    EXPECT_EQ(page->area->horizontalScrollbar()->value(), 353);
    screenshot();
    // Coarse slider clicks and drags.
    click(10 + 103, 256);
    EXPECT_EQ(page->slider->value(), 51);
    drag(10 + 103, 256, 10 + 153, 258);
    EXPECT_EQ(page->slider->value(), 76);
    click(10 + 3, 281);
    EXPECT_EQ(page->invertedSlider->value(), 99);
    drag(10 + 3, 306, 10 + 120, 306);
    EXPECT_EQ(page->snapSlider->value(), 10);
    drag(306, 360, 306, 300);
    EXPECT_EQ(page->verticalSlider->value(), 58);
    screenshot();
    // Tabs: Beta, the disabled Gamma (nothing), Alpha again.
    click(tabCentre(1).first, tabCentre(1).second);
    EXPECT_EQ(page->tabs->currentPage(), page->betaPage.get());
    screenshot();
    click(tabCentre(2).first, tabCentre(2).second);
    EXPECT_EQ(page->tabs->currentPage(), page->betaPage.get());
    click(tabCentre(0).first, tabCentre(0).second);
    EXPECT_EQ(page->tabs->currentPage(), page->alphaPage.get());
    screenshot();
    // The splitter dragged right: the left pane grows.
    drag(493, 100, 560, 120);
    EXPECT_EQ(page->leftPane->width(), 560 - 1 - 340 - 2);
    pointTo(600, 400);
    screenshot();

    const std::vector<Gui::TestEvent> events = stopRecording(ScrollingPage::kWidth, ScrollingPage::kHeight);
    std::map<std::string, int> pressedOn;
    int screenshots = 0;
    int wheels = 0;
    for (const Gui::TestEvent& e : events) {
        if (e.action == Gui::MOUSE_LEFT_PRESSED) ++pressedOn[e.typeName];
        if (e.action == Gui::SCREENSHOT) ++screenshots;
        if (e.action == Gui::MOUSE_SCROLL) ++wheels;
    }
    EXPECT_EQ(screenshots, 7);
    EXPECT_EQ(wheels, 2);
    EXPECT_EQ(pressedOn["Scrollbar"], 2);
    EXPECT_EQ(pressedOn["Slider"], 5);
    EXPECT_EQ(pressedOn["Tab"], 3);
}

TEST_F(ScrollingPageXInput, AThumbDraggedBeyondTheTrackPinsTheValue) {
    Gui::Scrollbar& bar = *page->area->verticalScrollbar();
    pointTo(322, 30);  // on the thumb
    xdo({"mousedown", "1"});
    pointTo(322, 120);
    pointTo(322, 415);  // far below the track's end, outside the area
    EXPECT_EQ(bar.value(), 800 - 205);
    pointTo(322, 0);
    pointTo(500, 5);  // above its start
    EXPECT_EQ(bar.value(), 0);
    xdo({"mouseup", "1"});
    EXPECT_FALSE(bar.isDragging());
    EXPECT_EQ(page->area->content()->y(false), 0);
}

TEST_F(ScrollingPageXInput, ASplitterKeepsFollowingThePointerOutsideItsStrip) {
    pointTo(493, 100);
    xdo({"mousedown", "1"});
    // Over the right pane, then over the tab bar below the panes: the grab keeps the moves
    // coming to the splitter.
    pointTo(600, 150);
    EXPECT_EQ(page->leftPane->width(), 600 - 1 - 340 - 2);
    pointTo(450, 330);
    EXPECT_EQ(page->leftPane->width(), 450 - 1 - 340 - 2);
    // Beyond 90 % of the panes' width the splitter stops.
    pointTo(695, 330);
    EXPECT_EQ(page->leftPane->width(), 350 - 35 - 2);
    xdo({"mouseup", "1"});
    EXPECT_FALSE(h->window.hasInputGrab());
    EXPECT_FALSE(page->splitter->isDragging());
    // At the panes' left edge or beyond, the left pane takes its default width again.
    pointTo(page->splitter->x() + 1, 100);
    xdo({"mousedown", "1"});
    pointTo(200, 100);
    xdo({"mouseup", "1"});
    EXPECT_EQ(page->leftPane->width(), ScrollingPage::kDefaultPaneWidth);
}

TEST_F(ScrollingPageXInput, AnAltDragIsFineWithThePointerPinnedAndShownWhereTheHandleWent) {
    Gui::Slider& slider = *page->slider;
    slider.setValue(20, true);
    const int handleBefore = slider.handlePixel();
    pointTo(100, 256);
    const std::pair<int, int> pressed = pointer();
    xdo({"keydown", "alt"});
    xdo({"mousedown", "1"});
    EXPECT_TRUE(slider.isFineDragging());
    EXPECT_EQ(slider.value(), 20);  // no jump
    xdo({"mousemove_relative", "--", "50", "0"});
    EXPECT_EQ(slider.value(), 25);
    // Each move is warped back: the pointer stays where it was pressed.
    EXPECT_EQ(pointer(), pressed);
    xdo({"mousemove_relative", "--", "50", "0"});
    EXPECT_EQ(slider.value(), 30);
    xdo({"mouseup", "1"});
    xdo({"keyup", "alt"});
    EXPECT_FALSE(slider.isFineDragging());
    const std::pair<int, int> shown = pointer();
    EXPECT_EQ(shown.first, pressed.first + slider.handlePixel() - handleBefore);
    EXPECT_EQ(shown.second, pressed.second);
}

}  // namespace
