// The "tree" page driven by real X input (xdotool) on an X server of the process's own: the
// recording kept for the replay tests, and Shift and Ctrl clicks (a recording keeps no
// modifier state for mouse events, so those are tested here only). The tests skip where
// xdotool or Xvfb is missing (scripts/install-deps installs both).
// FERRULE_KEEP_RECORDING=<path> copies the recording there (to refresh the kept one in
// gui/widgets/tests/data/ on purpose, together with its last frame).
#include "foundation/tests/scoped_env.h"
#include "gui/testing/harness/tree_page.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"
#include "gui/testing/tests/harness_fixture.h"
#include "gui/widgets/label.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/text_field.h"
#include "gui/widgets/tests/x_input_page.h"
#include "gui/widgets/tree.h"
#include "testing/gui/private_display.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {
namespace tree_page_x_input_test {

using Gui::harness::TreePage;
using harness_test::Harness;

// The middle of a row of the page's tree (root hidden, view at the top), in window
// coordinates.
constexpr int rowY(int row) { return 10 + row * 20 + 10; }

class TreePageXInput : public harness_test::XInputPageTest {
protected:
    void SetUp() override {
        startPage("tree");
        if (HasFatalFailure() || IsSkipped()) return;
        page = dynamic_cast<TreePage*>(h->window.pageObject());
        ASSERT_NE(page, nullptr);
    }

    // A click, then a pause over the double-click time.
    void clickAndWait(int x, int y) {
        click(x, y);
        idle(400);
    }
    void clickWith(const char* modifier, int x, int y) {
        pointTo(x, y);
        xdo({"keydown", modifier});
        xdo({"click", "1"});
        xdo({"keyup", modifier});
        idle(400);
    }
    std::vector<std::string> selectedTexts() {
        std::vector<std::string> texts;
        for (Gui::TreeItem* item : page->tree->selectedItems()) texts.push_back(item->text());
        return texts;
    }

    TreePage* page = nullptr;
};

// Made the way the kept recording gui/widgets/tests/data/tree_recording.xml was made. Esc stays
// out of it (it stops recording), and so do Shift and Ctrl clicks (no modifier state is kept
// for mouse events).
TEST_F(TreePageXInput, RealInputIsRecordedWithAScreenshotAfterEachStep) {
    Gui::GuiTestHandler& handler = *h->window.testHandler();
    Gui::Tree& tree = *page->tree;
    int shots = 0;
    handler.screenshotFinished.connect([&] { ++shots; });
    const auto screenshot = [&] {
        const int before = shots;
        idle(400);
        handler.takeScreenshot();
        ASSERT_TRUE(h->runUntil([&] { return shots == before + 1; }));
        // A replay waits this long (and a second more) for its screenshot before it plays the
        // next event, also on a loaded machine.
        idle(1500);
    };
    pointTo(420, 300);
    xdo({"key", "F8"});
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Recording; },
                            std::chrono::seconds(10)));
    // "Day 1" opens by its arrow (depth 1: the expander cell from 4 + 22 in the tree).
    clickAndWait(10 + 4 + 22 + 11, rowY(1));
    EXPECT_TRUE(page->dayOne->isExpanded());
    EXPECT_TRUE(tree.selectedItems().empty());
    screenshot();
    // A double click opens "Looks" (row 7 now).
    pointTo(150, rowY(7));
    xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    idle(400);
    EXPECT_TRUE(page->looks->isExpanded());
    screenshot();
    // Select "Untitled" (row 10), one wheel notch down and back up.
    clickAndWait(150, rowY(10));
    EXPECT_EQ(tree.currentItem(), page->untitled);
    xdo({"click", "5"});
    EXPECT_EQ(tree.verticalScrollbar()->value(), 100);
    screenshot();
    xdo({"click", "4"});
    EXPECT_EQ(tree.verticalScrollbar()->value(), 0);
    // Enter opens an empty editor on "Untitled"; a typed name and Enter rename it.
    pointTo(150, rowY(10));
    xdo({"key", "Return"});
    ASSERT_TRUE(page->untitled->isEditing());
    xdo({"type", "--delay", "40", "Graded"});
    screenshot();
    xdo({"key", "Return"});
    EXPECT_EQ(page->untitled->text(), "Graded");
    EXPECT_EQ(page->status->text(), "edited: Graded");
    screenshot();
    // A press on "Warm" (row 8) moved 5 pixels stays a click; moved 6 pixels it drags.
    pointTo(150, rowY(8));
    xdo({"mousedown", "1"});
    pointTo(155, rowY(8));
    xdo({"mouseup", "1"});
    idle(400);
    EXPECT_EQ(page->status->text(), "activated: Warm");
    EXPECT_EQ(tree.draggedItem(), nullptr);
    xdo({"mousedown", "1"});
    pointTo(161, rowY(8));
    EXPECT_NE(tree.draggedItem(), nullptr);
    pointTo(400, 250);
    screenshot();
    xdo({"mouseup", "1"});
    EXPECT_EQ(page->status->text(), "released: 1");
    pointTo(420, 300);
    screenshot();

    h->dialogs->answers.push_back({home.file("recorded.xml")});
    xdo({"key", "Escape"});
    ASSERT_TRUE(
        h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Idle; }, std::chrono::seconds(10)));
    Gui::GuiTestFile file(home.file("recorded.xml"), 0, 0, "", true);
    EXPECT_EQ(file.windowWidth(), TreePage::kWidth);
    EXPECT_EQ(file.windowHeight(), TreePage::kHeight);
    std::map<std::string, int> pressedOn;
    int screenshots = 0;
    int doubles = 0;
    for (const Gui::TestEvent& e : file.events()) {
        if (e.action == Gui::MOUSE_LEFT_PRESSED) ++pressedOn[e.typeName];
        if (e.action == Gui::MOUSE_LEFT_DOUBLE_CLICK) ++doubles;
        if (e.action == Gui::SCREENSHOT) ++screenshots;
    }
    EXPECT_EQ(screenshots, 7);
    EXPECT_EQ(doubles, 1);
    EXPECT_GE(pressedOn["Tree"], 4);
    if (const char* keep = std::getenv("FERRULE_KEEP_RECORDING"))
        std::filesystem::copy_file(home.file("recorded.xml"), keep, std::filesystem::copy_options::overwrite_existing);
}

// Letters whose code points end in the byte of Esc or Enter (\u011B, \u010D), typed on real
// keys: in a rename the first is text and only Return ends it; over the rows the second opens
// nothing and starts no rename. One letter per phase: xdotool types a letter the keyboard
// lacks on a spare key it maps for the moment, and a second such letter at once may arrive
// as the first or not at all on a loaded machine.
TEST_F(TreePageXInput, LettersThatShareACommandKeysCodeAreTyped) {
    Gui::Tree& tree = *page->tree;
    clickAndWait(150, rowY(6));
    ASSERT_EQ(tree.currentItem(), page->untitled);
    xdo({"key", "Return"});
    ASSERT_TRUE(page->untitled->isEditing());
    xdo({"type", "--delay", "60", "\xC4\x9B"});
    ASSERT_TRUE(h->runUntil([&] {
        Gui::TextField* editor = page->untitled->editor();
        return editor != nullptr && editor->text() == "\xC4\x9B";
    }, std::chrono::seconds(5)));
    ASSERT_TRUE(page->untitled->isEditing());
    xdo({"key", "Return"});
    EXPECT_FALSE(page->untitled->isEditing());
    EXPECT_EQ(page->untitled->text(), "\xC4\x9B");
    EXPECT_EQ(page->status->text(), "edited: \xC4\x9B");
    // Over the rows, with "Day 1" (collapsed) current.
    clickAndWait(150, rowY(1));
    ASSERT_EQ(tree.currentItem(), page->dayOne);
    xdo({"type", "--delay", "60", "\xC4\x8D"});
    idle(200);
    EXPECT_EQ(tree.currentItem(), page->dayOne);
    EXPECT_FALSE(page->dayOne->isEditing());
    EXPECT_FALSE(page->dayOne->isExpanded());
    EXPECT_EQ(tree.selectedItems().size(), 1u);
}

TEST_F(TreePageXInput, ShiftAndCtrlClicksExtendTheSelection) {
    // Rows 8 to 11 are "Row 1" to "Row 4".
    clickAndWait(150, rowY(8));
    clickWith("shift", 150, rowY(11));
    EXPECT_EQ(selectedTexts(), (std::vector<std::string>{"Row 1", "Row 2", "Row 3", "Row 4"}));
    clickWith("shift", 150, rowY(9));
    EXPECT_EQ(selectedTexts(), (std::vector<std::string>{"Row 1", "Row 2"}));
    clickWith("ctrl", 150, rowY(11));
    EXPECT_EQ(selectedTexts(), (std::vector<std::string>{"Row 1", "Row 2", "Row 4"}));
    clickWith("ctrl", 150, rowY(8));
    EXPECT_EQ(selectedTexts(), (std::vector<std::string>{"Row 2", "Row 4"}));
    EXPECT_FALSE(page->tree->findItems("Row 1").front()->isSelected());
    // Upwards from the anchor ("Row 2"), the clicked row last.
    clickWith("shift", 150, rowY(6));
    EXPECT_EQ(selectedTexts(), (std::vector<std::string>{"Row 2", "Row 1", "Scanning", "Untitled"}));
}

}  // namespace tree_page_x_input_test
}  // namespace
