/*
 * Checks Gui::Splitter, a strip that does not move itself but reports through moved where its
 * owner should put it. A press inside grabs the window's mouse input and reports the current
 * position. Moves then report the pointer minus the press offset along the drag axis until the
 * release drops the grab. Moves over the strip also set the window's cursor shape unless another
 * object already took part in the event.
 */
#include "gui/widgets/splitter.h"

#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
namespace splitter_test {

using Gui::MouseEvent;
using Gui::Splitter;

struct SplitterTest : ::testing::Test {
    // Position and size are set after the member initializers have built the splitter on the
    // window.
    SplitterTest() : window(nullptr) {
        splitter.setPosition(100, 20);
        splitter.setSize(6, 300);
        splitter.moved.connect([this](Splitter&, int position) { reported.push_back(position); });
    }

    fixtures::TestWindow window;
    // Declared after window, so it is built on an existing window and destroyed before it.
    Splitter splitter{&window, Splitter::Vertical};
    std::vector<int> reported;
};

TEST_F(SplitterTest, ReportsWhereTheOwnerShouldPutIt) {
    EXPECT_EQ(splitter.name(), "Splitter");
    // The 3-pixel offset from the left edge is kept for the whole drag.
    MouseEvent press(103, 50, 0, 0);  // 3 pixels in
    splitter.mousePressEvent(press);
    EXPECT_EQ(reported, std::vector<int>{100});  // the unchanged position
    // The press grabs the mouse without accepting the event or adding a participant.
    EXPECT_FALSE(press.isAccepted());
    EXPECT_FALSE(press.hasParticipants());
    EXPECT_EQ(window.inputGrabber(Gui::Window::GrabMouse), &splitter);
    MouseEvent move(500, 900, 0, 0);  // far outside the strip: the drag goes on
    splitter.mouseMoveEvent(move);
    // 500 minus the 3-pixel offset is 497. The grab keeps moves coming even far outside the strip.
    EXPECT_EQ(reported, (std::vector<int>{100, 497}));
    EXPECT_EQ(window.cursor(), 3);
    MouseEvent release(500, 900, 0, 0);
    splitter.mouseReleaseEvent(release);
    EXPECT_FALSE(splitter.isDragging());
    EXPECT_FALSE(window.hasInputGrab());
    // With the grab gone, a move off the strip reports nothing and resets the cursor.
    MouseEvent after(520, 900, 0, 0);
    splitter.mouseMoveEvent(after);
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_EQ(window.cursor(), 0);
}

TEST_F(SplitterTest, CursorFollowsTheMouseUnlessAnotherObjectTookPart) {
    MouseEvent over(101, 40, 0, 0);
    splitter.mouseMoveEvent(over);
    EXPECT_EQ(window.cursor(), 3);
    EXPECT_TRUE(over.hasParticipants());
    MouseEvent stillOver(100, 41, 0, 0);
    splitter.mouseMoveEvent(stillOver);
    // A second move over the strip adds no participant, because the cursor shape is already set.
    EXPECT_FALSE(stillOver.hasParticipants());  // the cursor was already set
    // The strip runs from x 100 to 106, and both edges count as inside.
    MouseEvent edge(106, 40, 0, 0);  // the right edge counts as inside
    splitter.mouseMoveEvent(edge);
    EXPECT_EQ(window.cursor(), 3);
    fixtures::TestObject other(&window);
    MouseEvent taken(300, 40, 0, 0);
    taken.addParticipant(&other);
    splitter.mouseMoveEvent(taken);
    EXPECT_EQ(window.cursor(), 3);
    MouseEvent away(300, 40, 0, 0);
    splitter.mouseMoveEvent(away);
    EXPECT_EQ(window.cursor(), 0);
    // Only changes of shape reach the window.
    EXPECT_EQ(window.cursorShapes, (std::vector<int32_t>{3, 0}));
    EXPECT_TRUE(reported.empty());
}

TEST(Splitter, HorizontalStripsDragAlongY) {
    fixtures::TestWindow window(nullptr);
    Splitter splitter(&window, Splitter::Horizontal);
    EXPECT_EQ(splitter.width(), 0);  // sized by its (empty) image
    splitter.setPosition(10, 200);
    splitter.setSize(300, 2);
    std::vector<int> reported;
    splitter.moved.connect([&](Splitter&, int position) { reported.push_back(position); });
    MouseEvent press(50, 201, 0, 0);
    splitter.mousePressEvent(press);
    MouseEvent move(900, 150, 0, 0);
    splitter.mouseMoveEvent(move);
    // The press is 1 pixel below the top at y 200, so a move to y 150 reports 149.
    EXPECT_EQ(reported, (std::vector<int>{200, 149}));
    EXPECT_EQ(window.cursor(), 4);
    MouseEvent release(900, 150, 0, 0);
    splitter.mouseReleaseEvent(release);
    // A press beside the strip starts nothing.
    MouseEvent beside(50, 204, 0, 0);
    splitter.mousePressEvent(beside);
    EXPECT_FALSE(splitter.isDragging());
    EXPECT_EQ(reported.size(), 2u);
}

}  // namespace splitter_test
}  // namespace
