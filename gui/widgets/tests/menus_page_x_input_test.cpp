// The "menus" page driven by real X input (xdotool) on an X server of the process's own: the
// recording kept for the replay test, and Esc closing a context menu and ending a locator's
// edit (Esc is the recorder's stop key, so it stays out of recordings). The tests skip where
// xdotool or Xvfb is missing (scripts/install-deps installs both).
// FERRULE_KEEP_RECORDING=<path> copies the recording there (to refresh the kept one in
// gui/widgets/tests/data/ on purpose, together with its last frame).
#include "foundation/tests/scoped_env.h"
#include "gui/testing/harness/menus_page.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"
#include "gui/testing/tests/harness_fixture.h"
#include "gui/widgets/button.h"
#include "gui/widgets/context_menu.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/label.h"
#include "gui/widgets/menu.h"
#include "gui/widgets/tree.h"
#include "gui/widgets/tests/x_input_page.h"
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
namespace menus_page_x_input_test {

using Gui::harness::MenusPage;
using harness_test::Harness;

Gui::Object& object(Gui::MenuItem* item) { return dynamic_cast<Gui::Object&>(*item); }

class MenusPageXInput : public harness_test::XInputPageTest {
protected:
    void SetUp() override {
        startPage("menus");
        if (h == nullptr) return;
        page = dynamic_cast<MenusPage*>(h->window.pageObject());
        ASSERT_NE(page, nullptr);
    }

    void rightClick(int x, int y) {
        pointTo(x, y);
        xdo({"click", "3"});
    }
    // A point well inside an object of the page.
    void pointAt(Gui::Object& o) { pointTo(o.x() + 12, o.y() + o.height() / 2); }
    void clickAt(Gui::Object& o) {
        pointAt(o);
        xdo({"click", "1"});
    }
    Gui::MenuItemLinux& top(size_t index) { return dynamic_cast<Gui::MenuItemLinux&>(*page->menus->items().at(index)); }
    Gui::MenuItem* dropDownItem(size_t menu, size_t item) { return top(menu).subMenu()->items().at(item); }

    MenusPage* page = nullptr;
};

// Made the way the kept recording gui/widgets/tests/data/menus_recording.xml was made.
TEST_F(MenusPageXInput, RealInputIsRecordedWithAScreenshotAfterEachStep) {
    Gui::GuiTestHandler& handler = *h->window.testHandler();
    int shots = 0;
    handler.screenshotFinished.connect([&] { ++shots; });
    const auto screenshot = [&] {
        const int before = shots;
        handler.takeScreenshot();
        ASSERT_TRUE(h->runUntil([&] { return shots == before + 1; }));
    };
    pointTo(600, 400);
    xdo({"key", "F8"});
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Recording; },
                            std::chrono::seconds(10)));
    // File, with the pointer on Exit.
    clickAt(top(0));
    ASSERT_TRUE(top(0).subMenu()->isVisible());
    pointAt(object(dropDownItem(0, 1)));
    screenshot();
    // Help instead: File closes. The disabled item keeps the menu open; the next one fires.
    clickAt(top(2));
    EXPECT_FALSE(top(0).subMenu()->isVisible());
    ASSERT_TRUE(top(2).subMenu()->isVisible());
    clickAt(object(dropDownItem(2, 0)));
    EXPECT_TRUE(top(2).subMenu()->isVisible());
    EXPECT_EQ(page->chosen("Check for Updates"), 0);
    screenshot();
    clickAt(object(dropDownItem(2, 1)));
    EXPECT_EQ(page->chosen("Online Help..."), 1);
    EXPECT_FALSE(top(2).subMenu()->isVisible());
    // Options, hovering "Layout" opens its nested menu; "Narrow" there.
    clickAt(top(1));
    Gui::MenuItem* layout = dropDownItem(1, 2);
    pointAt(object(layout));
    Gui::MenuLinux* nested = dynamic_cast<Gui::MenuItemLinux&>(*layout).subMenu();
    ASSERT_TRUE(nested->isVisible());
    Gui::Object& narrow = object(nested->items().at(1));
    pointAt(narrow);
    screenshot();
    clickAt(narrow);
    EXPECT_EQ(page->chosen("Narrow"), 1);
    EXPECT_FALSE(nested->isVisible());
    // Options is still open: a press outside closes it.
    click(600, 400);
    EXPECT_FALSE(top(1).subMenu()->isVisible());
    screenshot();

    // The context menu opens on the right button's release; its "Sort by" opens a sub-menu.
    rightClick(100, 100);
    Gui::ContextMenu* menu = page->contextMenu();
    ASSERT_NE(menu, nullptr);
    pointAt(object(menu->items().at(0)));
    screenshot();
    Gui::MenuItem* sortBy = menu->items().at(4);
    clickAt(object(sortBy));
    ASSERT_EQ(page->contextMenu(), menu);
    Gui::ContextMenu* sub = dynamic_cast<Gui::ContextMenuItem&>(*sortBy).subMenu();
    ASSERT_TRUE(sub->isVisible());
    pointAt(object(sub->items().at(1)));
    screenshot();
    clickAt(object(sub->items().at(1)));
    EXPECT_EQ(page->chosen("Date"), 1);
    EXPECT_EQ(page->contextMenu(), nullptr);
    // Presses on a grabbing menu leave the window's last press alone: a pause keeps the next
    // right press at the same point from being a double press.
    idle(400);
    rightClick(100, 100);
    ASSERT_NE(page->contextMenu(), nullptr);
    clickAt(object(page->contextMenu()->items().at(0)));
    EXPECT_EQ(page->chosen("Refresh"), 1);
    screenshot();

    // A path typed into the file locator, over the whole old one.
    clickAt(page->fileLocator->field());
    EXPECT_TRUE(page->fileLocator->hasFocus());
    xdo({"key", "ctrl+a"});
    xdo({"type", "--delay", "20", "/clips/B002.mov"});
    xdo({"key", "Return"});
    EXPECT_EQ(page->fileLocator->path(), "/clips/B002.mov");
    EXPECT_EQ(page->status->text(), "input: /clips/B002.mov");
    screenshot();
    // The folder locator browses; the scripted dialog answers.
    h->dialogs->answers.push_back({"/render/out"});
    Gui::Button& browse = *page->folderLocator->browseButton();
    pointTo(browse.x() + browse.width() / 2, browse.y() + browse.height() / 2);
    xdo({"click", "1"});
    EXPECT_EQ(page->folderLocator->path(), "/render/out");
    EXPECT_EQ(page->status->text(), "output: /render/out");
    // A tree row dragged onto the file locator becomes its path.
    Gui::Tree& tree = *page->tree;
    const int rowX = tree.x() + 40;
    const int rowY = tree.y() + 20 + 10;  // the second row, "/clips/C004.mov"
    pointTo(rowX, rowY);
    xdo({"mousedown", "1"});
    pointTo(rowX + 10, rowY);
    EXPECT_NE(tree.draggedItem(), nullptr);
    Gui::FileLocator& input = *page->fileLocator;
    pointTo(input.x() + 60, input.y() + input.height() / 2);
    xdo({"mouseup", "1"});
    EXPECT_EQ(tree.draggedItem(), nullptr);
    EXPECT_EQ(input.path(), "/clips/C004.mov");
    EXPECT_EQ(page->status->text(), "input: /clips/C004.mov");
    screenshot();
    // Ctrl+Q fires Exit with its menu closed.
    pointTo(600, 400);
    xdo({"key", "ctrl+q"});
    EXPECT_EQ(page->chosen("Exit"), 1);
    screenshot();

    h->dialogs->answers.push_back({home.file("recorded.xml")});
    xdo({"key", "Escape"});
    ASSERT_TRUE(
        h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Idle; }, std::chrono::seconds(10)));
    ASSERT_EQ(h->dialogs->requests.size(), 2u);
    EXPECT_EQ(h->dialogs->requests[0].startDirectory, "/output");
    Gui::GuiTestFile file(home.file("recorded.xml"), 0, 0, "", true);
    EXPECT_EQ(file.windowWidth(), MenusPage::kWidth);
    EXPECT_EQ(file.windowHeight(), MenusPage::kHeight);
    std::map<std::string, int> pressedOn;
    std::map<std::string, int> releasedOn;
    int screenshots = 0;
    int ctrlKeys = 0;
    int doublePresses = 0;
    for (const Gui::TestEvent& e : file.events()) {
        if (e.action == Gui::MOUSE_LEFT_DOUBLE_CLICK || e.action == Gui::MOUSE_RIGHT_DOUBLE_CLICK) ++doublePresses;
        if (e.action == Gui::MOUSE_LEFT_PRESSED) ++pressedOn[e.typeName];
        if (e.action == Gui::MOUSE_LEFT_RELEASED || e.action == Gui::MOUSE_RIGHT_RELEASED) ++releasedOn[e.typeName];
        if (e.action == Gui::SCREENSHOT) ++screenshots;
        if (e.action == Gui::KEY_PRESS && e.paramValue(Gui::TAG_MODIFIERS) == "2") ++ctrlKeys;
    }
    EXPECT_EQ(screenshots, 10);
    EXPECT_EQ(doublePresses, 0);
    EXPECT_EQ(releasedOn["Context Menu Item"], 3);
    EXPECT_EQ(releasedOn["Context Area"], 2);
    EXPECT_EQ(pressedOn["Button"], 1);
    EXPECT_GE(ctrlKeys, 2);
    if (const char* keep = std::getenv("FERRULE_KEEP_RECORDING"))
        std::filesystem::copy_file(home.file("recorded.xml"), keep, std::filesystem::copy_options::overwrite_existing);
}

TEST_F(MenusPageXInput, EscClosesAContextMenuAndEndsALocatorsEdit) {
    rightClick(100, 100);
    Gui::ContextMenu* menu = page->contextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(h->window.hasInputGrab());
    xdo({"key", "Escape"});
    EXPECT_EQ(page->contextMenu(), nullptr);
    EXPECT_FALSE(h->window.hasInputGrab());
    EXPECT_EQ(page->chosen("Refresh"), 0);

    clickAt(page->fileLocator->field());
    xdo({"type", "--delay", "20", "x/y"});
    EXPECT_NE(page->fileLocator->field().text().find("x/y"), std::string::npos);
    xdo({"key", "Escape"});
    EXPECT_EQ(page->fileLocator->field().text(), "/clips/A001.mov");
    EXPECT_EQ(page->fileLocator->path(), "/clips/A001.mov");
    EXPECT_FALSE(h->window.hasInputGrab());
    EXPECT_EQ(page->status->text(), "");
}

}  // namespace menus_page_x_input_test
}  // namespace
