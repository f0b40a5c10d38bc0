// Gui::Group without a display: types, and what a disabled group lets through.
#include "gui/widgets/group.h"

#include "foundation/error_value.h"
#include "gui/widgets/button.h"
#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Types 0 to 6 are accepted and share the name "Group", and each has the title height listed at
// its index. Any other type throws an ErrorValue whose message names the type. The groups built in
// the loops are gone at the end of each iteration's scope, so the window ends up with no children.
TEST(GroupTest, TypesAndTheirTitleHeights) {
    fixtures::TestWindow window(nullptr);
    const int32_t heights[] = {34, 2, 3, 3, 3, 3, 0};
    for (int32_t type = 0; type < 7; ++type) {
        Gui::Group group(&window, type);
        EXPECT_EQ(group.titleHeight(), heights[type]) << type;
        EXPECT_EQ(group.name(), "Group");
    }
    for (int32_t type : {7, -1, 100}) {
        try {
            Gui::Group group(&window, type);
            ADD_FAILURE() << "type " << type << " was taken";
        } catch (const ErrorValue& error) {
            EXPECT_EQ(error.message, "Invalid group type (" + std::to_string(type) + ").");
        }
    }
    EXPECT_TRUE(window.children().empty());
}

// Once the group is disabled, the click, the double press and the move reach neither the button
// nor the test object. The wheel, sent through the window, and the key, sent to the group, still
// reach the test object, and the wheel event is marked accepted.
TEST(GroupTest, ADisabledGroupSwallowsPointerInputButPassesTheWheelAndKeys) {
    fixtures::TestWindow window(nullptr);
    Gui::Group group(&window, 0);
    group.setPosition(0, 0, true);
    group.setSize(300, 200);
    Gui::Button button(&group);
    button.setPosition(20, 40, true);
    button.setSize(80, 26);
    int clicks = 0;
    button.clicked.connect([&](Gui::Control&) { ++clicks; });
    fixtures::TestObject scrolling(&group, -1, fixtures::TestObject::Accept::Inside);
    scrolling.setPosition(120, 40, true);
    scrolling.setSize(100, 100);

    auto click = [&](int x, int y) {
        Gui::MouseEvent press(x, y, 0, 0);
        window.mousePressEvent(press);
        Gui::MouseEvent release(x, y, 0, 0);
        window.mouseReleaseEvent(release);
    };
    click(30, 50);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(scrolling.records.empty());
    // Cleared so that the checks below see only input delivered after the group is disabled.
    scrolling.records.clear();

    group.setEnabled(false);
    click(30, 50);
    Gui::MouseEvent doublePress(30, 50, 0, 0);
    group.mouseDoublePressEvent(doublePress);
    Gui::MouseEvent move(150, 60, -1, 0);
    group.mouseMoveEvent(move);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.isPressed());
    EXPECT_FALSE(button.isHovered());
    EXPECT_TRUE(scrolling.records.empty());

    Gui::MouseEvent wheel(150, 60, -1, Gui::Xy<double>(0.0, 10.0), 0);
    window.mouseScrollEvent(wheel);
    Gui::KeyEvent key(150, 60, Gui::KeyEvent::KeyInfo{}, 0);
    group.keyDownEvent(key);
    ASSERT_EQ(scrolling.records.size(), 2u);
    EXPECT_EQ(scrolling.records[0].kind, "scroll");
    EXPECT_EQ(scrolling.records[1].kind, "keyDown");
    EXPECT_TRUE(wheel.isAccepted());
}

}  // namespace
