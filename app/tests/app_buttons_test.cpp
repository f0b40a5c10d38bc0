// The application's two buttons without a display: the on/off switch and the arrow button
// on a window without skin.
#include "app/arrow_button.h"
#include "app/common_radio_button.h"
#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sends a press and then a release at the same point straight to the button, with no window in
// between, so only the button's own handlers decide the result.
void click(Gui::Button& button, int x, int y) {
    Gui::MouseEvent press(x, y, 0, 0);
    button.mousePressEvent(press);
    Gui::MouseEvent release(x, y, 0, 0);
    button.mouseReleaseEvent(release);
}

TEST(CommonRadioButtonTest, ClicksToggleOnAndOffAndASilentLoadSaysNothing) {
    fixtures::TestWindow window(nullptr);
    FXR::CommonRadioButton onOff(&window);
    onOff.setPosition(0, 0, true);
    onOff.setSize(40, 14);
    std::vector<bool> seen;
    // Records each state the signal reports, in order, so the two clicks can be checked as on and
    // then off.
    onOff.toggled.connect([&](Gui::RadioButton* source, bool checked) {
        EXPECT_EQ(source, &onOff);
        seen.push_back(checked);
    });
    click(onOff, 5, 5);
    EXPECT_TRUE(onOff.isChecked());
    click(onOff, 5, 5);
    EXPECT_FALSE(onOff.isChecked());
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    // With the second argument true, the state changes but toggled is not emitted: seen keeps its
    // two entries.
    onOff.setChecked(true, true);
    EXPECT_TRUE(onOff.isChecked());
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(onOff.name(), "RadioButton");
}

// The image each direction keeps is tested on a window with a skin (app_buttons_gui_test.cpp).
TEST(ArrowButtonTest, DirectionsOutsideTheFourAreStoredAndASkinlessWindowGivesNoArrow) {
    fixtures::TestWindow window(nullptr);
    FXR::ArrowButton arrow(&window, FXR::ArrowButton::Left);
    EXPECT_EQ(arrow.direction(), FXR::ArrowButton::Left);
    EXPECT_EQ(arrow.currentImage(), nullptr);
    // The cast value 7 is outside the four directions, yet it is stored unchanged.
    arrow.setDirection(static_cast<FXR::ArrowButton::Direction>(7));
    EXPECT_EQ(static_cast<int>(arrow.direction()), 7);
}

TEST(ArrowButtonTest, APressOnAnyEdgeReportsTheDirectionAndGoesOn) {
    fixtures::TestWindow window(nullptr);
    FXR::ArrowButton arrow(&window, FXR::ArrowButton::Right);
    arrow.setPosition(10, 20, true);
    arrow.setSize(22, 20);
    std::vector<int> seen;
    arrow.clicked.connect([&](FXR::ArrowButton::Direction& d) { seen.push_back(static_cast<int>(d)); });
    struct Case {
        int x, y;
        bool inside;
    };
    // Hits include both edges: with x 10 and width 22, x runs from 10 to 32, and y from 20 to 40.
    // So (32, 40) reports the direction and (33, 40), (32, 41) and (9, 30) do not.
    const Case cases[] = {{32, 40, true},  {10, 20, true},  {21, 30, true},
                          {33, 40, false}, {32, 41, false}, {9, 30, false}};
    for (const Case& c : cases) {
        seen.clear();
        Gui::MouseEvent press(c.x, c.y, 0, 0);
        arrow.mousePressEvent(press);
        // Right reports as 3, the value the signal passes by reference.
        EXPECT_EQ(seen, c.inside ? std::vector<int>{3} : std::vector<int>{}) << c.x << "," << c.y;
        // The press is neither accepted nor given participants, so it goes on past the arrow,
        // whether or not it hit.
        EXPECT_FALSE(press.hasParticipants());
        EXPECT_FALSE(press.isAccepted());
    }
}

}  // namespace
