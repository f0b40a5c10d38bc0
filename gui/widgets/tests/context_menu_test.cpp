// Gui::ContextMenu without a display (no fonts: labels measure 0): placement, the grab, what
// closes the menu and what fires, sub-menus, and the deletion after the closing event.
#include "gui/widgets/context_menu.h"

#include "gui/widgets/label.h"
#include "gui/widgets/tests/text_field_keys.h"
#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using text_field_test::command;
using text_field_test::typed;

// Reaches the Object side of a menu item by a reference dynamic_cast, so an item that is not an
// Object throws std::bad_cast and fails the test instead of yielding null.
Gui::Object& object(Gui::MenuItem* item) { return dynamic_cast<Gui::Object&>(*item); }

// A release at a window point, routed as the platform does; returns the participants' names
// as the event's end reports them.
std::vector<std::string> release(Gui::Window& window, int x, int y) {
    // Filled by the finished handler through a reference capture, so it must outlive the event it
    // is connected to.
    std::vector<std::string> names;
    {
        // The event lives only inside the braces; the names are returned after it is gone.
        Gui::MouseEvent event(x, y, 0, 0);
        event.finished.connect([&](Gui::Event* e) {
            // Reading name() on each participant needs every participant still alive when the
            // event ends, which TheClosedMenuLivesUntilItsEventHasEnded checks.
            for (Gui::Object* o : e->participants()) names.push_back(o->name());
        });
        window.mouseReleaseEvent(event);
    }
    return names;
}

// A pop-up of three 100 x 20 items: "Open", a disabled "Off", "More" with a sub-menu.
struct Popup {
    // The Popup never deletes the menu: the posted deletion does after it closes, or the test does
    // when the menu stays open.
    explicit Popup(Gui::Window& window) : menu(new Gui::ContextMenu(&window)) {
        open = menu->addItem("Open");
        off = menu->addItem("Off");
        // Disabled, so a release over it closes the menu without firing.
        off->setEnabled(false);
        // The separator becomes items()[2], which the separator row of WhatAReleaseOrAKeyDoes
        // releases on.
        menu->addSeparator();
        more = menu->addItem("More");
        // "Deep" is the only item of the sub-menu that belongs to "More".
        deep = more->createSubMenu()->addItem("Deep");
        // Without fonts the items measure 0, so the test gives them sizes by hand; the separator
        // keeps its own height.
        for (Gui::MenuItem* item : {open, off, more}) object(item).setSize(100, 20);
        object(deep).setSize(80, 20);
        for (Gui::MenuItem* item : {open, off, more, deep})
            item->activated.connect([this, item] { fired.push_back(item->text()); });
        resize();
    }
    // Lays the items out again after the test gave them sizes.
    void resize() {
        // Stacks the items top to bottom at the running y. For example, Open is at 0 and Off at
        // 20, the separator starts at 40 and More sits below the separator's height.
        int y = 0;
        for (Gui::MenuItem* item : menu->items()) {
            object(item).setPosition(0, y, false);
            // Widens every item, separator included, to 100 and keeps the height it already has.
            object(item).setSize(100, object(item).height());
            y += object(item).height();
        }
        // The menu's height is the sum of its items' heights, so a point below the last item is
        // outside the menu.
        menu->setSize(100, y);
    }
    // The middle of a 20-pixel item, read with y() rather than y(false), as passed to the release
    // helper and to window mouse events.
    int centreY(Gui::MenuItem* item) { return object(item).y() + 10; }

    // Created by the constructor and not owned by the Popup.
    Gui::ContextMenu* menu;
    Gui::MenuItem* open;
    Gui::MenuItem* off;
    Gui::MenuItem* more;
    Gui::MenuItem* deep;
    // The texts of the activated items, in firing order; compared whole by the tests.
    std::vector<std::string> fired;
};

TEST(ContextMenuTest, ItemsStackAndShowTheirShortcuts) {
    fixtures::TestWindow window(nullptr);
    auto* menu = new Gui::ContextMenu(&window);
    EXPECT_EQ(menu->name(), "Context Menu");
    // The same layer the Dialog test expects of a dialog.
    EXPECT_EQ(menu->layer(), 1000);
    EXPECT_FALSE(menu->isVisible());
    menu->addSeparator();
    // A shortcut with two modifiers, so the item builds a shortcut label.
    Gui::MenuItem* refresh = menu->addItem("Refresh", "F5", Gui::ModifierCtrl | Gui::ModifierShift);
    Gui::MenuItem* plain = menu->addItem("Plain");
    auto& item = dynamic_cast<Gui::ContextMenuItem&>(*refresh);
    EXPECT_EQ(item.name(), "Context Menu Item");
    ASSERT_NE(item.shortcutLabel(), nullptr);
    // The modifiers come first in the label, joined to the key by " + ".
    EXPECT_EQ(item.shortcutLabel()->text(), "ctrl + shift + F5");
    // An item without a shortcut gets no shortcut label at all.
    EXPECT_EQ(dynamic_cast<Gui::ContextMenuItem&>(*plain).shortcutLabel(), nullptr);
    // Without fonts: 0 + 0 + 32 by 12 with a shortcut, 30 by 12 without; the separator is
    // widened to the widest and keeps 5 pixels.
    EXPECT_EQ(menu->width(), 32);
    // The separator's 5 pixels plus two items of 12.
    EXPECT_EQ(menu->height(), 5 + 12 + 12);
    EXPECT_EQ(object(menu->items()[0]).width(), 32);
    EXPECT_EQ(object(menu->items()[0]).height(), 5);
    // The second item starts below the separator's 5 and the first item's 12: 5 + 12 = 17.
    EXPECT_EQ(object(plain).y(false), 17);
    EXPECT_EQ(item.textLabel().x(false), 8);
    EXPECT_EQ(item.textLabel().y(false), 6);
    // The shortcut label measures 0, so its x is the item's width of 32 less the 6-pixel margin:
    // 26.
    EXPECT_EQ(item.shortcutLabel()->x(false), 32 - 6);
    // A separator offers no sub-menu.
    EXPECT_EQ(menu->items()[0]->createSubMenu(), nullptr);
    // This menu was never popped up, so nothing was posted for it and the test deletes it.
    delete menu;
}

TEST(ContextMenuTest, PopupKeepsTheMenuInsideTheWindow) {
    fixtures::TestWindow window(nullptr, 800, 600);
    const struct {
        const char* what;
        int width, height;
        int x, y;
        int expectedX, expectedY;
    } rows[] = {
        {"inside", 100, 60, 200, 300, 200, 300},
        {"at the bottom-right corner", 100, 60, 800, 600, 700, 540},
        {"past the right edge only", 100, 60, 790, 10, 700, 10},
        {"larger than the window", 900, 700, 50, 50, 0, 0},
        {"at 1 and below", 100, 60, 1, -5, 1, 0},
    };
    for (const auto& row : rows) {
        auto* menu = new Gui::ContextMenu(&window);
        menu->setSize(row.width, row.height);
        // Popping up clamps the position and takes both the mouse and the keyboard grab, as the
        // next lines check.
        menu->popup(row.x, row.y);
        EXPECT_EQ(menu->x(false), row.expectedX) << row.what;
        EXPECT_EQ(menu->y(false), row.expectedY) << row.what;
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(window.topInputGrabber(), menu);
        EXPECT_TRUE(window.isInputGrabbed(Gui::Window::GrabMouse));
        EXPECT_TRUE(window.isInputGrabbed(Gui::Window::GrabKeyboard));
        // A second pop-up while open changes nothing.
        menu->popup(10, 10);
        EXPECT_EQ(menu->x(false), row.expectedX) << row.what;
        // Closing drops the grab and posts exactly one deletion; running it here removes each
        // row's menu before the next row.
        menu->close();
        EXPECT_FALSE(window.hasInputGrab());
        EXPECT_EQ(window.runPosted(), 1);
    }
}

TEST(ContextMenuTest, WhatAReleaseOrAKeyDoes) {
    const struct {
        const char* what;
        // "release <item>", "release outside", "key escape", "key a"
        std::string action;
        std::vector<std::string> fired;
        bool open;
    } rows[] = {
        {"a release on an item fires it and closes", "release open", {"Open"}, false},
        {"a release outside every item closes silently", "release outside", {}, false},
        {"a release on a disabled item closes without firing", "release off", {}, false},
        {"a release on the separator closes", "release separator", {}, false},
        {"Esc closes", "key escape", {}, false},
        {"another key is offered to the items and does nothing", "key a", {}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh window per row, so the grab and the posted deletions of one row cannot leak into
        // the next.
        fixtures::TestWindow window(nullptr, 800, 600);
        Popup p(window);
        p.menu->popup(100, 100);
        if (row.action == "release open") release(window, 150, p.centreY(p.open));
        if (row.action == "release off") release(window, 150, p.centreY(p.off));
        // Two pixels into the separator's height, so the release lands on the separator and on no
        // other item.
        if (row.action == "release separator") release(window, 150, object(p.menu->items()[2]).y() + 2);
        // Far outside the 100-wide menu popped up at (100, 100).
        if (row.action == "release outside") release(window, 500, 500);
        const auto key = [&](Gui::KeyEvent::KeyInfo info) {
            Gui::KeyEvent event(0, 0, info, 0);
            window.keyDownEvent(event);
        };
        if (row.action == "key escape") key(command(Gui::KeyEscape));
        if (row.action == "key a") key(typed("a"));
        EXPECT_EQ(p.fired, row.fired);
        EXPECT_EQ(p.menu->isOpen(), row.open);
        EXPECT_EQ(p.menu->isVisible(), row.open);
        EXPECT_EQ(window.hasInputGrab(), row.open);
        // A closed menu has exactly one posted deletion waiting; an open one has none.
        EXPECT_EQ(window.runPosted(), row.open ? 0 : 1);
        // An open menu has no deletion posted, so the test frees it by hand.
        if (row.open) delete p.menu;
    }
}

TEST(ContextMenuTest, HoverFollowsThePointerOverEnabledItemsOnly) {
    fixtures::TestWindow window(nullptr, 800, 600);
    Popup p(window);
    p.menu->popup(100, 100);
    const auto moveTo = [&](int y) {
        Gui::MouseEvent event(150, y, 2, 0);
        window.mouseMoveEvent(event);
    };
    auto& open = dynamic_cast<Gui::ContextMenuItem&>(*p.open);
    auto& off = dynamic_cast<Gui::ContextMenuItem&>(*p.off);
    // Moving over an enabled item hovers it.
    moveTo(p.centreY(p.open));
    EXPECT_TRUE(open.isHovered());
    // Moving onto the disabled item clears the previous hover and does not hover the disabled
    // item.
    moveTo(p.centreY(p.off));
    EXPECT_FALSE(open.isHovered());
    EXPECT_FALSE(off.isHovered());
    // The disabled item's label keeps the color the test pins for it.
    EXPECT_EQ(off.textLabel().color(), 0x78787800);
    p.menu->close();
    // Runs the deletion that close() posted, so the menu is gone before the window is destroyed.
    window.runPosted();
}

TEST(ContextMenuTest, ASubMenuOpensBesideItsItemAndItsItemsFire) {
    fixtures::TestWindow window(nullptr, 800, 600);
    Popup p(window);
    p.menu->popup(100, 100);
    auto& more = dynamic_cast<Gui::ContextMenuItem&>(*p.more);
    // The sub-menu exists as soon as createSubMenu ran, before More is released.
    Gui::ContextMenu* sub = more.subMenu();
    ASSERT_NE(sub, nullptr);
    // Its local x equals the 100-pixel width of the pop-up, which puts it beside the item.
    EXPECT_EQ(sub->x(false), 100);
    EXPECT_EQ(sub->y(false), 0);
    // Owned by the window rather than by the item or the pop-up.
    EXPECT_EQ(sub->owner(), &window);
    // The release that opens the sub-menu keeps the pop-up open.
    EXPECT_EQ(release(window, 150, p.centreY(p.more)), std::vector<std::string>{"Context Menu Item"});
    EXPECT_TRUE(more.isOpen());
    EXPECT_TRUE(sub->isVisible());
    EXPECT_TRUE(p.menu->isOpen());
    EXPECT_TRUE(p.fired.empty());
    // Five pixels into "Deep": firing it closes the pop-up together with its sub-menu.
    release(window, object(p.deep).x() + 5, object(p.deep).y() + 5);
    EXPECT_EQ(p.fired, std::vector<std::string>{"Deep"});
    EXPECT_FALSE(p.menu->isOpen());
    // The whole chain leaves a single posted deletion.
    EXPECT_EQ(window.runPosted(), 1);
}

TEST(ContextMenuTest, TheClosedMenuLivesUntilItsEventHasEnded) {
    fixtures::TestWindow window(nullptr, 800, 600);
    Popup p(window);
    p.menu->popup(100, 100);
    // The handler of the event's end reads the participants' names: they are alive.
    EXPECT_EQ(release(window, 150, p.centreY(p.open)), std::vector<std::string>{"Context Menu Item"});
    EXPECT_EQ(p.fired, std::vector<std::string>{"Open"});
    // After closing, the menu is still the window's child until the posted deletion runs.
    EXPECT_EQ(window.children(), std::vector<Gui::Object*>{p.menu});
    EXPECT_EQ(window.runPosted(), 1);
    EXPECT_TRUE(window.children().empty());
}

TEST(ContextMenuTest, AThousandPopUpsLeaveNothingBehind) {
    fixtures::TestWindow window(nullptr, 800, 600);
    // A child of the window that must outlive every menu.
    fixtures::TestObject stranger(&window);
    for (int i = 0; i < 1000; ++i) {
        Popup p(window);
        // Spreads the pop-up points over the window so clamping is exercised as well.
        p.menu->popup(i % 700, i % 500);
        // The window may list another object under the grabbing menu; it survives the menu.
        p.menu->addChild(&stranger);
        // Even rounds release at (790, 590), below the 65 pixels of any menu, whose y is at most
        // 499; odd rounds release over Open and fire it.
        if (i % 2 == 0)
            release(window, 790, 590);
        else
            release(window, p.menu->x() + 50, p.centreY(p.open));
        // Each round must leave exactly one deletion; stopping on the first failure keeps 1000
        // rounds from repeating it.
        ASSERT_EQ(window.runPosted(), 1);
    }
    // No menu is left behind, and the stranger survives every deletion.
    EXPECT_EQ(window.children(), std::vector<Gui::Object*>{&stranger});
}

}  // namespace
