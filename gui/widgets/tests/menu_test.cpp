// The menu bar's strip and drop-down menus without a display (no fonts: labels measure 0):
// layout, shortcut texts and the shortcut table, opening and closing by presses and hover,
// and disabled items.
#include "gui/widgets/menu.h"

#include "gui/widgets/label.h"
#include "gui/widgets/tests/text_field_keys.h"
#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace menu_test {

using text_field_test::command;
using text_field_test::typed;

// Casts a menu item to the Linux item type that owns its labels and open state; because this is a
// reference cast, an item of another type throws std::bad_cast instead of returning null.
Gui::MenuItemLinux& drawn(Gui::MenuItem* item) { return dynamic_cast<Gui::MenuItemLinux&>(*item); }

// Every press a second after the one before: never a double press.
class FarApartClock : public Kelm::HighPerfTimerImpl {
public:
    void start() override {}
    // Both elapsed readings this clock offers report the same second, so whichever one the window
    // reads, each press looks a full second after the last.
    uint32_t stop() override { return 1000000; }
    uint32_t stopTime() override { return 0; }
    uint64_t stopMicroseconds() override { return 1000000; }
};

void press(Gui::Window& window, int x, int y) {
    // A fresh far-apart clock is installed before every press, so tests that press "File" twice in
    // a row at the same point still get two single presses.
    window.setClickTimer(Kelm::HighPerfTimer(std::make_unique<FarApartClock>()));
    Gui::MouseEvent event(x, y, 0, 0);
    window.mousePressEvent(event);
}

void move(Gui::Window& window, int x, int y) {
    // Pointer moves are how the hover tests below highlight items and open nested menus; this
    // passes 2 as the third argument, where press passes 0.
    Gui::MouseEvent event(x, y, 2, 0);
    window.mouseMoveEvent(event);
}

bool key(Gui::Window& window, Gui::KeyEvent::KeyInfo info, uint8_t modifiers) {
    Gui::KeyEvent event(0, 0, info, modifiers);
    window.keyDownEvent(event);
    // Reports whether some handler accepted the key; the shortcut table requires this to be true
    // exactly when an item fired.
    return event.isAccepted();
}

// A window with the program's kind of menu: a bar, a strip, "File" with a drop-down.
struct MenuWindow {
    // Members are built in declaration order (window, bar, strip), not in this list's order; the
    // bar needs the window and the strip needs both, which that order provides.
    MenuWindow() : bar(&window, 1000), strip(&bar, &window) {
        // The bar is 20 pixels tall, so a point at y 20 or more lies below it, as the pass-through
        // test counts.
        bar.setSize(800, 20);
        file = &drawn(strip.addItem("File", "", 0));
        // The drop-down starts hidden and is pointed to by fileMenu; the tests add their items to
        // it.
        fileMenu = dynamic_cast<Gui::MenuLinux*>(file->createSubMenu());
    }

    fixtures::TestWindow window{nullptr};
    Gui::MenuBar bar;
    Gui::MenuLinux strip;
    Gui::MenuItemLinux* file = nullptr;
    Gui::MenuLinux* fileMenu = nullptr;
};

TEST(MenuTest, TheStripStandsItemsInARowAndADropDownStacksThem) {
    fixtures::TestWindow window(nullptr);
    Gui::MenuBar bar(&window, 1000);
    Gui::MenuLinux strip(&bar, &window);
    // The strip takes the layer given to the bar, 1000.
    EXPECT_EQ(strip.layer(), 1000);
    EXPECT_TRUE(strip.isVisible());
    EXPECT_EQ(strip.x(false), 10);
    EXPECT_EQ(strip.y(false), 2);
    EXPECT_EQ(strip.name(), "Object");
    Gui::MenuItem* first = strip.addItem("A", "", 0);
    Gui::MenuItem* second = strip.addItem("B", "", 0);
    // Without a font a strip item is its text (0) + 10 wide.
    EXPECT_EQ(dynamic_cast<Gui::Object&>(*first).width(), 10);
    dynamic_cast<Gui::Object&>(*first).setSize(30, 20);
    dynamic_cast<Gui::Object&>(*second).setSize(50, 20);
    strip.layout();
    // Items start at x 10 and stand 10 apart: first spans 10..40, second 50..100, and 10 more
    // after the last gives 110; the height is the tallest item's, 20.
    EXPECT_EQ(strip.width(), 110);
    EXPECT_EQ(strip.height(), 20);
    EXPECT_EQ(dynamic_cast<Gui::Object&>(*first).x(false), 10);
    EXPECT_EQ(dynamic_cast<Gui::Object&>(*second).x(false), 50);
    // Inside a strip item the text sits 5 in and 2 down.
    EXPECT_EQ(drawn(first).textLabel().x(false), 5);
    EXPECT_EQ(drawn(first).textLabel().y(false), 2);

    // A drop-down: hidden, under the strip item at (-2, item height - 4); a separator added
    // first takes the full width and 5 pixels.
    auto* menu = dynamic_cast<Gui::MenuLinux*>(first->createSubMenu());
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->isVisible());
    // The drop-down hangs 2 left of its item and overlaps it by 4: y = 20 - 4 = 16.
    EXPECT_EQ(menu->x(false), -2);
    EXPECT_EQ(menu->y(false), 20 - 4);
    EXPECT_EQ(menu->title(), "A");
    EXPECT_EQ(menu->owner(), &window);
    EXPECT_EQ(menu->parentItem(), first);
    menu->addSeparator();
    Gui::MenuItem* exit = menu->addItem("Exit", "Q", Gui::ModifierCtrl);
    Gui::MenuItem* wide = menu->addItem("Wide", "", 0);
    dynamic_cast<Gui::Object&>(*wide).setSize(120, 22);
    menu->addSeparator();
    const std::vector<Gui::MenuItem*>& items = menu->items();
    ASSERT_EQ(items.size(), 4u);
    auto& separator = dynamic_cast<Gui::Object&>(*items[0]);
    // The separator was added before "Wide" grew to 120, yet it now spans 120, so every item takes
    // the width of the widest one whenever that changes.
    EXPECT_EQ(separator.width(), 120);
    EXPECT_EQ(separator.height(), 5);
    EXPECT_EQ(menu->width(), 120);
    // Heights stack: separator 5, "Exit" 0 + 12 = 12 with no font, "Wide" 22, separator 5, giving
    // 44.
    EXPECT_EQ(menu->height(), 5 + 12 + 22 + 5);
    EXPECT_EQ(dynamic_cast<Gui::Object&>(*exit).y(false), 5);
    // "Wide" starts after separator and "Exit": 5 + 12 = 17.
    EXPECT_EQ(dynamic_cast<Gui::Object&>(*wide).y(false), 17);
    // Drop-down items inset their text (8, 6), unlike the strip's (5, 2).
    EXPECT_EQ(drawn(exit).textLabel().x(false), 8);
    EXPECT_EQ(drawn(exit).textLabel().y(false), 6);
    ASSERT_NE(drawn(exit).shortcutLabel(), nullptr);
    EXPECT_EQ(drawn(exit).shortcutLabel()->text(), "ctrl + Q");
    // A separator never gets a sub-menu.
    EXPECT_EQ(items[0]->createSubMenu(), nullptr);

    // A nested drop-down stands beside its item, and follows the item's width.
    Gui::Menu* nested = wide->createSubMenu();
    auto& nestedObject = dynamic_cast<Gui::Object&>(*nested);
    EXPECT_EQ(nestedObject.x(false), 120);
    EXPECT_EQ(nestedObject.y(false), 0);
    dynamic_cast<Gui::Object&>(*wide).setSize(150, 22);
    // Resizing "Wide" from 120 to 150 moves its nested menu from x 120 to x 150 with no further
    // layout call.
    EXPECT_EQ(nestedObject.x(false), 150);
}

TEST(MenuTest, ShortcutTextsNameTheModifiersInOrder) {
    const struct {
        int32_t modifiers;
        const char* text;
    } rows[] = {
        {0, "F5"},
        {Gui::ModifierCtrl, "ctrl + F5"},
        {Gui::ModifierShift, "shift + F5"},
        {Gui::ModifierCtrl | Gui::ModifierShift, "ctrl + shift + F5"},
        {Gui::ModifierAlt | Gui::ModifierShift, "shift + alt + F5"},
        {7, "ctrl + shift + alt + F5"},
    };
    for (const auto& row : rows) EXPECT_EQ(Gui::shortcutText("F5", row.modifiers), row.text) << row.modifiers;
    // A strip item shows no shortcut.
    MenuWindow w;
    // A strip item shows no shortcut text even when given Ctrl+E.
    EXPECT_EQ(drawn(w.strip.addItem("Edit", "E", Gui::ModifierCtrl)).shortcutLabel(), nullptr);
}

TEST(MenuTest, ShortcutsFireWithTheirExactModifiersWhileTheMenuIsClosed) {
    MenuWindow w;
    Gui::MenuItem* quit = w.fileMenu->addItem("Exit", "Q", Gui::ModifierCtrl);
    Gui::MenuItem* off = w.fileMenu->addItem("Off", "O", Gui::ModifierCtrl);
    off->setEnabled(false);
    // "Deep" lives in a sub-menu of a closed drop-down, yet its Alt+D must still fire.
    Gui::MenuItem* nested = w.fileMenu->addItem("More", "", 0)->createSubMenu()->addItem("Deep", "D", Gui::ModifierAlt);
    int quits = 0;
    int offs = 0;
    int deeps = 0;
    quit->activated.connect([&] { ++quits; });
    off->activated.connect([&] { ++offs; });
    nested->activated.connect([&] { ++deeps; });
    // With every menu closed, the table below exercises shortcut dispatch alone, not key handling
    // inside an open menu.
    ASSERT_FALSE(w.fileMenu->isVisible());
    const uint8_t C = Gui::ModifierCtrl;
    const uint8_t S = Gui::ModifierShift;
    const struct {
        const char* what;
        Gui::KeyEvent::KeyInfo key;
        uint8_t modifiers;
        int quits;
        int deeps;
    } rows[] = {
        {"Ctrl+q, as the key mapper gives it", typed("q"), C, 1, 0},
        {"Ctrl+Q", typed("Q"), C, 1, 0},
        {"Ctrl+Shift+Q", typed("Q"), C | S, 0, 0},
        {"plain q", typed("q"), 0, 0, 0},
        {"a command key with the same code", Gui::KeyEvent::KeyInfo{'q', {0, 0, 0, 0}, 1}, C, 0, 0},
        // U+0171 ends in q's byte: the letter is no shortcut, with its text or without.
        {"Ctrl+\xC5\xB1", Gui::KeyEvent::KeyInfo{'q', {'\xC5', '\xB1', 0, 0}, 0}, C, 0, 0},
        {"Ctrl+\xC5\xB1 without text", Gui::KeyEvent::KeyInfo{'q', {0, 0, 0, 0}, 0}, C, 0, 0},
        {"Ctrl+w", typed("w"), C, 0, 0},
        {"Alt+d, in a closed nested menu", typed("d"), Gui::ModifierAlt, 0, 1},
    };
    for (const auto& row : rows) {
        // Counters restart for each row, so each row's expected counts stand on their own.
        quits = 0;
        deeps = 0;
        const bool accepted = key(w.window, row.key, row.modifiers);
        EXPECT_EQ(quits, row.quits) << row.what;
        EXPECT_EQ(deeps, row.deeps) << row.what;
        // Acceptance must follow firing exactly: a key that matches nothing, or matches with extra
        // modifiers, stays unaccepted.
        EXPECT_EQ(accepted, row.quits + row.deeps > 0) << row.what;
    }
    // A disabled item never fires.
    EXPECT_FALSE(key(w.window, typed("o"), C));
    // Ctrl+O matches the disabled "Off" item, yet neither fires nor is accepted.
    EXPECT_EQ(offs, 0);
    // No key in this test opened the drop-down.
    EXPECT_FALSE(w.fileMenu->isVisible());
}

TEST(MenuTest, ChoosingAnItemClosesItsDropDownSoTheNextPressOpensItAgain) {
    MenuWindow w;
    Gui::MenuItem* exit = w.fileMenu->addItem("Exit", "", 0);
    exit->setEnabled(true);
    dynamic_cast<Gui::Object&>(*exit).setSize(60, 20);
    // Layout runs after the resize so Exit's position reflects its 60 x 20 size before the press
    // aims at it.
    w.fileMenu->layout();
    int exits = 0;
    exit->activated.connect([&] { ++exits; });
    // Points 2 pixels inside "File" are reused for every press on it below.
    const int fileX = w.file->x() + 2;
    const int fileY = w.file->y() + 2;
    press(w.window, fileX, fileY);
    EXPECT_TRUE(w.file->isOpen());
    ASSERT_TRUE(w.fileMenu->isVisible());
    auto& exitObject = dynamic_cast<Gui::Object&>(*exit);
    press(w.window, exitObject.x() + 5, exitObject.y() + 5);
    EXPECT_EQ(exits, 1);
    // Choosing Exit both hides the drop-down and clears the strip item's open state, leaving the
    // strip shown.
    EXPECT_FALSE(w.fileMenu->isVisible());
    EXPECT_FALSE(w.file->isOpen());
    EXPECT_TRUE(w.strip.isVisible());
    press(w.window, fileX, fileY);
    EXPECT_TRUE(w.fileMenu->isVisible());
    // A second press on the item closes it, and so does a press outside.
    press(w.window, fileX, fileY);
    // A second press on the open item closes it.
    EXPECT_FALSE(w.fileMenu->isVisible());
    press(w.window, fileX, fileY);
    // (700, 500) is below the 20-pixel bar and outside the small drop-down, a press on nothing of
    // the menu.
    press(w.window, 700, 500);
    EXPECT_FALSE(w.fileMenu->isVisible());
    EXPECT_FALSE(w.file->isOpen());
    EXPECT_EQ(exits, 1);
}

TEST(MenuTest, APressOnAnOpenMenuNeverReachesWhatLiesBelow) {
    MenuWindow w;
    // What lies below the bar.
    fixtures::TestObject below(&w.window, -1, fixtures::TestObject::Accept::Always);
    // Covers the window from just under the bar, so any press that passes through the menus lands
    // here.
    below.setPosition(0, 20, false);
    below.setSize(800, 580);
    Gui::MenuItem* exit = w.fileMenu->addItem("Exit", "", 0);
    Gui::MenuItem* off = w.fileMenu->addItem("Off", "", 0);
    off->setEnabled(false);
    Gui::MenuItem* more = w.fileMenu->addItem("More", "", 0);
    Gui::MenuItem* deep = more->createSubMenu()->addItem("Deep", "", 0);
    int fired = 0;
    // All three items share one counter; the disabled one must never add to it.
    for (Gui::MenuItem* item : {exit, off, deep}) item->activated.connect([&] { ++fired; });
    const int fileX = w.file->x() + 2;
    const int fileY = w.file->y() + 2;
    const auto at = [](Gui::MenuItem* item) {
        auto& o = dynamic_cast<Gui::Object&>(*item);
        return std::pair<int, int>(o.x() + 3, o.y() + 3);
    };
    press(w.window, fileX, fileY);
    // A press on the disabled item fires nothing, keeps the drop-down open and, as checked later,
    // does not fall through to the object below.
    press(w.window, at(off).first, at(off).second);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(w.fileMenu->isVisible());
    // Hovering "More" opens its menu; a press on its item fires it.
    move(w.window, at(more).first, at(more).second);
    ASSERT_TRUE(drawn(more).isOpen());
    press(w.window, at(deep).first, at(deep).second);
    EXPECT_EQ(fired, 1);
    // Choosing a nested item closes its own menu and the drop-down it came from.
    EXPECT_FALSE(drawn(more).subMenu()->isVisible());
    EXPECT_FALSE(w.fileMenu->isVisible());
    press(w.window, fileX, fileY);
    press(w.window, at(exit).first, at(exit).second);
    EXPECT_EQ(fired, 2);
    const auto presses = [&] {
        return std::count_if(below.records.begin(), below.records.end(),
                             [](const fixtures::TestObject::Record& r) { return r.kind == "press" && r.y >= 20; });
    };
    // Every press so far landed on open menus or the bar; none reached the object below, even
    // where drop-downs overlap it.
    EXPECT_EQ(presses(), 0);
    // With every menu closed, presses go on below.
    press(w.window, 400, 300);
    // Only the press made with all menus closed counts.
    EXPECT_EQ(presses(), 1);
}

TEST(MenuTest, HoveringHighlightsEnabledItemsAndOpensAndClosesSubMenus) {
    MenuWindow w;
    Gui::MenuItem* plain = w.fileMenu->addItem("Plain", "", 0);
    Gui::MenuItem* off = w.fileMenu->addItem("Off", "", 0);
    Gui::MenuItem* more = w.fileMenu->addItem("More", "", 0);
    more->createSubMenu()->addItem("Deep", "", 0);
    off->setEnabled(false);
    // Equal sizes keep each hover point, 5 pixels inside, within one item.
    for (Gui::MenuItem* item : {plain, off, more}) dynamic_cast<Gui::Object&>(*item).setSize(60, 20);
    w.fileMenu->layout();
    press(w.window, w.file->x() + 2, w.file->y() + 2);
    const auto over = [&](Gui::MenuItem* item) {
        auto& o = dynamic_cast<Gui::Object&>(*item);
        move(w.window, o.x() + 5, o.y() + 5);
    };
    over(plain);
    EXPECT_TRUE(drawn(plain).isHovered());
    EXPECT_EQ(drawn(plain).textLabel().color(), 0x0496F200);
    over(off);
    EXPECT_FALSE(drawn(plain).isHovered());
    // Leaving an item restores its label to the unhovered color.
    EXPECT_EQ(drawn(plain).textLabel().color(), static_cast<int32_t>(0xFFFFFFFFu));
    EXPECT_FALSE(drawn(off).isHovered());
    // A disabled item is never hovered and keeps its own grey label color.
    EXPECT_EQ(drawn(off).textLabel().color(), 0x78787800);
    over(more);
    EXPECT_TRUE(drawn(more).isOpen());
    Gui::MenuLinux* sub = drawn(more).subMenu();
    ASSERT_TRUE(sub->isVisible());
    // Onto the sub-menu: it stays; elsewhere it closes.
    move(w.window, sub->x() + 5, sub->y() + 5);
    // Moving from "More" onto its open sub-menu keeps that sub-menu shown.
    EXPECT_TRUE(sub->isVisible());
    over(plain);
    // Hovering another item of the drop-down closes the sub-menu and clears the open state of
    // "More".
    EXPECT_FALSE(sub->isVisible());
    EXPECT_FALSE(drawn(more).isOpen());
    // Strip items do not react to the pointer.
    move(w.window, w.file->x() + 2, w.file->y() + 2);
    // Unlike drop-down items, strip items ignore hover.
    EXPECT_FALSE(w.file->isHovered());
}

TEST(MenuTest, ClearDeletesTheItemsButNothingElseListedUnderTheMenu) {
    MenuWindow w;
    fixtures::TestObject stranger(&w.window);
    w.fileMenu->addItem("One", "", 0)->createSubMenu()->addItem("Two", "", 0);
    w.fileMenu->addSeparator();
    // A child that is not a menu item, so clear must tell items from other children.
    w.fileMenu->addChild(&stranger);
    w.fileMenu->clear();
    EXPECT_TRUE(w.fileMenu->items().empty());
    // The item, its nested menu and the separator are gone, while the foreign child remains as the
    // only child.
    EXPECT_EQ(w.fileMenu->children(), std::vector<Gui::Object*>{&stranger});
}

}  // namespace menu_test
}  // namespace
