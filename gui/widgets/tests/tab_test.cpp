#include "gui/widgets/tab.h"

#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
namespace tab_test {

using Gui::MouseEvent;
using Gui::Tab;

// A bar at (0, 0), 300 x 200, on a window without skin: titles measure 0, so every tab is 52
// pixels wide (60 closable) and the "+" tab 26. Pages are later siblings of the bar.
struct TabTest : ::testing::Test {
    TabTest() : window(nullptr) {}

    Tab& make(bool addTab = false, bool closable = false) {
        bar = std::make_unique<Tab>(&window, addTab, closable);
        bar->setSize(300, 200);
        bar->pageSelected.connect([this](Gui::Object* page) { selected.push_back(page); });
        bar->addRequested.connect([this] { ++addRequests; });
        bar->closeRequested.connect([this](Gui::Object* page) { closes.push_back(page); });
        return *bar;
    }
    bool click(int x, int y) {
        MouseEvent move(x, y, 0, 0);
        bar->mouseMoveEvent(move);
        MouseEvent press(x, y, 0, 0);
        bar->mousePressEvent(press);
        return press.isAccepted();
    }

    fixtures::TestWindow window;
    std::unique_ptr<Tab> bar;
    fixtures::TestObject first{&window};
    fixtures::TestObject second{&window};
    fixtures::TestObject third{&window};
    std::vector<Gui::Object*> selected;
    std::vector<Gui::Object*> closes;
    int addRequests = 0;
};

TEST_F(TabTest, TheFirstPageIsSelectedOnceAndShownInTheFrame) {
    Tab& tab = make();
    EXPECT_EQ(tab.name(), "Tab");
    tab.addTab("First", nullptr);  // ignored
    EXPECT_EQ(tab.tabCount(), 0);
    tab.addTab("First", &first);
    tab.addTab("Second", &second);
    EXPECT_EQ(selected, std::vector<Gui::Object*>{&first});
    EXPECT_EQ(tab.currentPage(), &first);
    EXPECT_TRUE(first.isVisible());
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(first.x(false), 2);
    EXPECT_EQ(first.y(false), 26);
    EXPECT_EQ(first.width(), 296);
    EXPECT_EQ(first.height(), 172);
    EXPECT_EQ(tab.tabsWidth(), 104);
    EXPECT_EQ(tab.indexOf(&second), 1);
    EXPECT_EQ(tab.indexOf(&third), -1);
}

// A page destroyed before its tab was removed takes its tab along, quietly: no pageSelected,
// no pointer to it left behind, presses still work.
TEST_F(TabTest, APageDestroyedFirstTakesItsTabAlong) {
    Tab& tab = make(true, true);
    auto early = std::make_unique<fixtures::TestObject>(&window);
    auto current = std::make_unique<fixtures::TestObject>(&window);
    tab.addTab("First", &first);
    tab.addTab("Early", early.get());
    tab.addTab("Current", current.get());
    tab.addTab("Last", &second);
    tab.selectPage(current.get());
    selected.clear();
    Gui::Object* const earlyPage = early.get();
    early.reset();
    EXPECT_EQ(tab.tabCount(), 4);  // three pages and "+"
    EXPECT_EQ(tab.indexOf(earlyPage), -1);
    EXPECT_EQ(tab.currentPage(), current.get());
    EXPECT_EQ(tab.currentIndex(), 1);
    EXPECT_EQ(tab.tabsWidth(), 3 * 60 + 26);
    // The current page goes: its right neighbour is current, shown at the next layout.
    current.reset();
    EXPECT_EQ(tab.tabCount(), 3);
    EXPECT_EQ(tab.currentPage(), &second);
    EXPECT_TRUE(selected.empty());
    tab.setSize(300, 200);
    EXPECT_TRUE(second.isVisible());
    EXPECT_FALSE(first.isVisible());
    EXPECT_TRUE(click(30, 10));
    EXPECT_EQ(selected, std::vector<Gui::Object*>{&first});
    // A removed tab no longer watches its page.
    auto removed = std::make_unique<fixtures::TestObject>(&window);
    tab.addTab("Removed", removed.get());
    tab.removeTab(removed.get());
    removed.reset();
    EXPECT_EQ(tab.tabCount(), 3);
}

TEST_F(TabTest, PressesSelectTabsAgainAndAreAllAccepted) {
    Tab& tab = make();
    tab.addTab("First", &first);
    tab.addTab("Second", &second);
    selected.clear();
    EXPECT_TRUE(click(30, 10));  // the current tab: selected again
    EXPECT_TRUE(click(52, 10));  // a right end belongs to its tab
    EXPECT_EQ(selected, (std::vector<Gui::Object*>{&first, &first}));
    EXPECT_TRUE(click(53, 24));
    EXPECT_EQ(tab.currentPage(), &second);
    EXPECT_TRUE(second.isVisible());
    EXPECT_FALSE(first.isVisible());
    EXPECT_EQ(second.y(false), 26);
    EXPECT_TRUE(click(200, 10));  // beyond the tabs
    EXPECT_TRUE(click(150, 150));  // the page area
    EXPECT_FALSE(click(301, 150));
    EXPECT_EQ(selected, (std::vector<Gui::Object*>{&first, &first, &second}));
    // A double press is one more press.
    MouseEvent move(20, 5, 0, 0);
    tab.mouseMoveEvent(move);
    MouseEvent twice(20, 5, 0, 0);
    tab.mouseDoublePressEvent(twice);
    EXPECT_TRUE(twice.isAccepted());
    EXPECT_EQ(selected.back(), &first);
}

TEST_F(TabTest, ThePlusTabStaysLastAndOnlyAsksForAPage) {
    Tab& tab = make(true);
    EXPECT_EQ(tab.tabCount(), 1);
    EXPECT_EQ(tab.currentPage(), nullptr);
    tab.addTab("First", &first);
    tab.addTab("Second", &second);
    ASSERT_EQ(tab.tabCount(), 3);
    EXPECT_EQ(tab.entry(2).title, "+");
    EXPECT_EQ(tab.entry(2).width, 26);
    EXPECT_EQ(tab.indexOf(&second), 1);
    selected.clear();
    EXPECT_TRUE(click(110, 10));
    EXPECT_EQ(addRequests, 1);
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(tab.currentPage(), &first);
}

TEST_F(TabTest, DisabledTabsIgnorePresses) {
    Tab& tab = make();
    tab.addTab("First", &first);
    tab.addTab("Second", &second);
    tab.setTabEnabled(1, false);
    tab.setTabEnabled(5, false);
    EXPECT_FALSE(tab.isTabEnabled(1));
    EXPECT_FALSE(tab.isTabEnabled(5));
    selected.clear();
    EXPECT_TRUE(click(80, 10));
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(tab.currentPage(), &first);
}

TEST_F(TabTest, RemovingTheCurrentLastOfThreeSelectsTheSecond) {
    Tab& tab = make(true);
    tab.addTab("First", &first);
    tab.addTab("Second", &second);
    tab.addTab("Third", &third);
    tab.selectPage(&third);
    EXPECT_TRUE(third.isVisible());
    selected.clear();
    tab.removeTab(&third);
    EXPECT_EQ(selected, std::vector<Gui::Object*>{&second});
    EXPECT_EQ(tab.currentPage(), &second);
    EXPECT_TRUE(second.isVisible());
    tab.removeTab(&first);  // before the current one
    EXPECT_EQ(tab.currentIndex(), 0);
    EXPECT_EQ(tab.currentPage(), &second);
    tab.removeTab(nullptr);
    tab.removeTab(&first);
    tab.removeTab(&second);
    EXPECT_EQ(tab.currentPage(), nullptr);  // only "+" is left
    EXPECT_EQ(selected.size(), 1u);
}

TEST_F(TabTest, CloseMarksAskToClose) {
    Tab& tab = make(false, true);
    tab.addTab("First", &first);
    EXPECT_EQ(tab.entry(0).width, 60);
    // Without a close image there is no mark to hit: the press selects.
    selected.clear();
    EXPECT_TRUE(click(6, 12));
    EXPECT_TRUE(closes.empty());
    EXPECT_EQ(selected.size(), 1u);
}

}  // namespace tab_test
}  // namespace
