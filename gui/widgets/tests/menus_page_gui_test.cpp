// The menus, context menus and file locators with the harness skin on the "menus" page: where
// drop-downs open, the pop-up's frame over its items, frames of the page with menus open, and
// the kept recording replayed in process with scripted dialog answers.
#include "foundation/tests/scoped_env.h"
#include "gui/core/png_image.h"
#include "gui/testing/harness/menus_page.h"
#include "gui/testing/test_handler.h"
#include "gui/widgets/context_menu.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/label.h"
#include "gui/widgets/menu.h"
#include "gui/widgets/tree.h"
#include "gui/widgets/tests/frame_pixels.h"
#include "gui/widgets/tests/harness_suite.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using Gui::harness::MenusPage;

using harness_test::near;
using harness_test::pixelAt;
using harness_test::Rgb;

Gui::MenuItemLinux& drawn(Gui::MenuItem* item) { return dynamic_cast<Gui::MenuItemLinux&>(*item); }

class MenusGuiTest : public harness_test::HarnessSuite {
protected:
    static void SetUpTestSuite() { startHarness("menus"); }
    static void TearDownTestSuite() { stopHarness(); }

    Gui::Window& window() { return h->window; }
    MenusPage& page() { return dynamic_cast<MenusPage&>(*h->window.pageObject()); }
    Gui::MenuItemLinux& top(size_t index) { return drawn(page().menus->items().at(index)); }
    void press(int x, int y) {
        Gui::MouseEvent event(x, y, 0, 0);
        window().mousePressEvent(event);
    }
    void closeMenus() {
        for (Gui::MenuItem* item : page().menus->items()) {
            Gui::MenuItemLinux& strip = drawn(item);
            if (strip.isOpen()) press(strip.x() + 3, strip.y() + 3);
            h->frame(1);
        }
    }
};

TEST_F(MenusGuiTest, DropDownsOpenUnderTheStripAndBesideTheirItem) {
    Gui::MenuItemLinux& options = top(1);
    EXPECT_EQ(options.textLabel().text(), "Options");
    Gui::MenuLinux* dropDown = options.subMenu();
    ASSERT_NE(dropDown, nullptr);
    EXPECT_EQ(dropDown->x(false), -2);
    EXPECT_EQ(dropDown->y(false), options.height() - 4);
    // Text, then 12 pixels more: the label's height with its font.
    EXPECT_EQ(options.height(), options.textLabel().height() + 12);
    EXPECT_EQ(options.width(), options.textLabel().width() + 10);
    Gui::MenuItemLinux& layout = drawn(dropDown->items().at(2));
    ASSERT_NE(layout.subMenu(), nullptr);
    EXPECT_EQ(layout.subMenu()->x(false), layout.width());
    EXPECT_EQ(layout.subMenu()->y(false), 0);
    // Every item of the drop-down is as wide as the widest.
    for (Gui::MenuItem* item : dropDown->items()) EXPECT_EQ(drawn(item).width(), dropDown->width());
    // The exit item shows its shortcut at its right edge.
    Gui::MenuItemLinux& exit = drawn(top(0).subMenu()->items().at(1));
    ASSERT_NE(exit.shortcutLabel(), nullptr);
    EXPECT_EQ(exit.shortcutLabel()->text(), "ctrl + Q");
    EXPECT_EQ(exit.shortcutLabel()->x(false) + exit.shortcutLabel()->width(), exit.width() - 5);
}

TEST_F(MenusGuiTest, ThePopUpFrameIsDrawnOverItsItems) {
    Gui::Png* frame = window().dropdownListImage();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->isValid());
    Gui::ContextMenu* menu = new Gui::ContextMenu(&window());
    menu->addItem("First");
    menu->addItem("Second");
    menu->popup(300, 100);
    const fixtures::RgbaImage with = h->grabFrame();
    const int left = menu->x();
    const int top = menu->y();
    const int width = menu->width();
    menu->close();
    h->frame(1);
    // Inside, away from the border, an item's own grey (32); on the top edge the frame's
    // border, which differs from it.
    EXPECT_TRUE(near(pixelAt(with, left + 20, top + 3), Rgb{32, 32, 32})) << pixelAt(with, left + 20, top + 3).r;
    EXPECT_FALSE(near(pixelAt(with, left + 20, top), Rgb{32, 32, 32}, 4));
    EXPECT_FALSE(near(pixelAt(with, left + width, top + 10), Rgb{80, 80, 80}, 4));
}

TEST_F(MenusGuiTest, FramesOfTheOpenMenus) {
    // Options open, its nested menu open by hover, the pointer on "Wide".
    Gui::MenuItemLinux& options = top(1);
    press(options.x() + 3, options.y() + 3);
    Gui::MenuItemLinux& layout = drawn(options.subMenu()->items().at(2));
    Gui::MouseEvent over(layout.x() + 5, layout.y() + 5, 2, 0);
    window().mouseMoveEvent(over);
    ASSERT_TRUE(layout.isOpen());
    Gui::MenuItemLinux& wide = drawn(layout.subMenu()->items().at(0));
    Gui::MouseEvent onWide(wide.x() + 5, wide.y() + 5, 2, 0);
    window().mouseMoveEvent(onWide);
    const fixtures::RgbaImage nested = h->grabFrame();
    closeMenus();

    // Help open: its first item is grey.
    Gui::MenuItemLinux& help = top(2);
    press(help.x() + 3, help.y() + 3);
    const fixtures::RgbaImage withHelp = h->grabFrame();
    closeMenus();

    // The context menu at the area's middle.
    Gui::MouseEvent right(160, 110, 1, 0);
    window().mouseReleaseEvent(right);
    Gui::ContextMenu* menu = page().contextMenu();
    ASSERT_NE(menu, nullptr);
    const fixtures::RgbaImage withContext = h->grabFrame();
    menu->close();
    h->frame(1);
    EXPECT_EQ(page().contextMenu(), nullptr);

    for (const auto& [name, image] : {std::pair<const char*, const fixtures::RgbaImage&>{"menus_nested.png", nested},
                                      {"menus_help.png", withHelp},
                                      {"menus_context.png", withContext}}) {
        ASSERT_EQ(image.width, MenusPage::kWidth);
        fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/" + name, image,
                                    harness_test::goldenTolerance(image.width, image.height));
    }
}

TEST_F(MenusGuiTest, ATreeRowDroppedOnALocatorBecomesItsPath) {
    Gui::Tree& tree = *page().tree;
    const int32_t x = tree.x() + 40;
    const auto rowY = [&](int row) { return tree.y() + row * 20 + 10; };
    const auto move = [&](int32_t mx, int32_t my) {
        Gui::MouseEvent event(mx, my, 2, 0);
        window().mouseMoveEvent(event);
    };
    // Hovered and pressed on a row, moved past the drag threshold, released at (toX, toY).
    const auto drag = [&](int row, int32_t toX, int32_t toY) {
        move(x, rowY(row));
        Gui::MouseEvent press(x, rowY(row), 0, 0);
        window().mousePressEvent(press);
        move(x + 10, rowY(row));
        move(toX, toY);
        Gui::MouseEvent release(toX, toY, 0, 0);
        window().mouseReleaseEvent(release);
        h->frame(1);
    };
    Gui::FileLocator& input = *page().fileLocator;
    Gui::FileLocator& output = *page().folderLocator;
    const std::string inputBefore = input.path();
    const std::string outputBefore = output.path();
    // Beside both locators, and on the status line below them: nothing changes.
    drag(0, input.x() + input.width() + 60, input.y() + 5);
    drag(0, 100, page().status->y() + 5);
    EXPECT_EQ(input.path(), inputBefore);
    EXPECT_EQ(output.path(), outputBefore);

    drag(1, input.x() + 50, input.y() + input.height() / 2);
    EXPECT_EQ(input.path(), "/clips/C004.mov");
    EXPECT_EQ(input.field().text(), "/clips/C004.mov");
    EXPECT_EQ(output.path(), outputBefore);
    EXPECT_EQ(page().status->text(), "input: /clips/C004.mov");

    drag(2, output.x() + 50, output.y() + output.height() / 2);
    EXPECT_EQ(output.path(), "/render/day2");
    EXPECT_EQ(input.path(), "/clips/C004.mov");
    EXPECT_EQ(page().status->text(), "output: /render/day2");
    EXPECT_EQ(tree.draggedItem(), nullptr);

    // Put back for the other cases of the suite.
    input.setPath(inputBefore);
    output.setPath(outputBefore);
    page().setStatus("");
}

}  // namespace

namespace {

// The kept recording (made from real X input by menus_page_x_input_test.cpp): the three menus
// opened by clicks, a disabled item, the nested menu opened by hovering, two context menus and
// a sub-menu item, a typed path, a browse with the dialog's scripted answer, a tree row dragged
// onto the file locator and Ctrl+Q, with a screenshot after each step that the replay compares.
TEST(MenusRecording, ReplaysInProcessWithEveryScreenshotEqual) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    harness_test::Harness h("menus");
    h.dialogs->answers.push_back({"/render/out"});
    harness_test::replayRecording(h, std::string(FERRULE_TEST_DATA_DIR) + "/menus_recording.xml", home);
    auto* page = dynamic_cast<MenusPage*>(h.window.pageObject());
    ASSERT_NE(page, nullptr);
    for (const char* item : {"Online Help...", "Narrow", "Date", "Refresh", "Exit"}) EXPECT_EQ(page->chosen(item), 1) << item;
    EXPECT_EQ(page->chosen("Check for Updates"), 0);
    EXPECT_EQ(page->fileLocator->path(), "/clips/C004.mov");
    EXPECT_EQ(page->folderLocator->path(), "/render/out");
    EXPECT_EQ(page->contextMenu(), nullptr);
    ASSERT_EQ(h.dialogs->requests.size(), 1u);
    EXPECT_EQ(h.dialogs->requests[0].mode, Gui::FileDialog::Mode::PickFolder);
    const fixtures::RgbaImage last = h.grabFrame();
    ASSERT_EQ(last.width, MenusPage::kWidth);
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/menus_last_frame.png", last,
                                harness_test::goldenTolerance(last.width, last.height));
}

}  // namespace
