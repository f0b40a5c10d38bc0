/*
 * Tests a ScrollingArea built around one content object, which it moves into its viewport and
 * deletes with itself. The area decides which bars to show only when it is resized, while content
 * resizes just update the bars' range and page; the wheel, a drag on the content and resizes then
 * move the content inside the viewport. makeArea builds the usual case, a 200 by 100 area at
 * 20,30, and hands back the area with a plain pointer to the content it now owns.
 */
#include "gui/widgets/scrolling_area.h"

#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

namespace {
namespace scrolling_area_test {

using Gui::MouseEvent;
using Gui::ScrollingArea;

struct Made {
    fixtures::TestObject* content;
    std::unique_ptr<ScrollingArea> area;
};

// The content gets its size before the area is built, and the area's setSize afterwards is what
// shows or hides the bars.
Made makeArea(Gui::Object* parent, int contentWidth, int contentHeight) {
    auto owned = std::make_unique<fixtures::TestObject>(parent);
    fixtures::TestObject* content = owned.get();
    content->setSize(contentWidth, contentHeight);
    auto area = std::make_unique<ScrollingArea>(parent, std::move(owned));
    area->setPosition(20, 30);
    area->setSize(200, 100);
    return Made{content, std::move(area)};
}

TEST(ScrollingArea, ShowsTheBarsTheContentNeeds) {
    struct Case {
        const char* what;
        int contentWidth, contentHeight;
        bool horizontal, vertical;
        int viewportWidth, viewportHeight;
    };
    // The bars are 15 thick. Width is weighed against the whole 200, so 195 needs no horizontal
    // bar even though the vertical one leaves 185; height is weighed against what the horizontal
    // bar leaves, so 90 against 85 adds a vertical bar in the last row.
    const Case cases[] = {
        {"smaller", 150, 80, false, false, 200, 100},
        {"10 wider and taller", 210, 120, true, true, 185, 85},
        {"taller, as wide as the area", 195, 300, false, true, 185, 100},
        {"wider only", 400, 80, true, false, 200, 85},
        {"wider, and taller than what the bar leaves", 400, 90, true, true, 185, 85},
    };
    fixtures::TestWindow window(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Made made = makeArea(&window, c.contentWidth, c.contentHeight);
        ScrollingArea& area = *made.area;
        EXPECT_EQ(area.name(), "Scrolling Area");
        EXPECT_EQ(made.content->parent(), area.viewport());
        EXPECT_EQ(area.horizontalScrollbar()->isVisible(), c.horizontal);
        EXPECT_EQ(area.verticalScrollbar()->isVisible(), c.vertical);
        EXPECT_EQ(area.viewportSize().x, c.viewportWidth);
        EXPECT_EQ(area.viewportSize().y, c.viewportHeight);
        EXPECT_EQ(made.content->x(false), 0);
        EXPECT_EQ(made.content->y(false), 0);
        // The vertical bar stands right of the viewport, over whatever content lies there.
        EXPECT_EQ(area.verticalScrollbar()->x(false), c.viewportWidth);
        EXPECT_EQ(area.verticalScrollbar()->height(), c.viewportHeight);
        EXPECT_EQ(area.horizontalScrollbar()->y(false), c.viewportHeight);
        // Each bar's range is the content's length and its page the viewport's.
        EXPECT_EQ(area.horizontalScrollbar()->range(), c.contentWidth);
        EXPECT_EQ(area.verticalScrollbar()->pageSize(), c.viewportHeight);
    }
}

TEST(ScrollingArea, ContentGrowthUpdatesTheBarsButNotTheirVisibility) {
    fixtures::TestWindow window(nullptr);
    Made made = makeArea(&window, 150, 80);
    made.content->setSize(400, 300);
    EXPECT_EQ(made.area->horizontalScrollbar()->range(), 400);
    EXPECT_EQ(made.area->horizontalScrollbar()->pageSize(), 200);
    EXPECT_EQ(made.area->verticalScrollbar()->range(), 300);
    EXPECT_EQ(made.area->verticalScrollbar()->pageSize(), 100);
    EXPECT_FALSE(made.area->horizontalScrollbar()->isVisible());
    EXPECT_FALSE(made.area->verticalScrollbar()->isVisible());
    EXPECT_EQ(made.content->x(false), 0);
    // Only the area's own resize decides.
    made.area->setSize(200, 100);
    EXPECT_TRUE(made.area->horizontalScrollbar()->isVisible());
    EXPECT_TRUE(made.area->verticalScrollbar()->isVisible());
}

TEST(ScrollingArea, OneWheelNotchMovesThirtyPixelsUpToTheEnd) {
    fixtures::TestWindow window(nullptr);
    Made made = makeArea(&window, 180, 145);  // vertical range 145, page 100
    const auto notch = [&](int x, int y, double delta) {
        MouseEvent event(x, y, 0, Gui::Xy<double>(0.0, delta), 0);
        made.area->mouseScrollEvent(event);
        return event.isAccepted();
    };
    // A delta of -10 moves the content 30 up; the second notch stops at 45, and +10 brings it back
    // to 15.
    EXPECT_TRUE(notch(100, 60, -10.0));
    EXPECT_EQ(made.content->y(false), -30);
    EXPECT_EQ(made.content->y(), 0);  // absolute: the area's 30 less 30
    EXPECT_TRUE(notch(100, 60, -10.0));
    EXPECT_EQ(made.content->y(false), -45);  // range - page
    EXPECT_EQ(made.area->verticalScrollbar()->value(), 45);
    EXPECT_TRUE(notch(100, 60, 10.0));
    EXPECT_EQ(made.content->y(false), -15);
    EXPECT_FALSE(notch(10, 60, -10.0));  // outside the area
    EXPECT_EQ(made.content->y(false), -15);
    // The hidden horizontal bar keeps the content at x 0.
    EXPECT_TRUE(notch(100, 60, 0.0));
    MouseEvent sideways(100, 60, 0, Gui::Xy<double>(-10.0, 0.0), 0);
    made.area->mouseScrollEvent(sideways);
    EXPECT_EQ(made.content->x(false), 0);
}

TEST(ScrollingArea, DragScrollingMovesTheContentWithinItsBounds) {
    fixtures::TestWindow window(nullptr);
    Made made = makeArea(&window, 500, 400);
    made.area->setDragScrolling(true);
    MouseEvent press(100, 60, 0, 0);
    made.area->mousePressEvent(press);
    EXPECT_TRUE(press.isAccepted());
    MouseEvent move(60, 20, 0, 0);
    made.area->mouseMoveEvent(move);
    // The content follows the pointer, here 40 left and 40 up, and the vertical bar's value
    // follows the content.
    EXPECT_EQ(made.content->x(false), -40);
    EXPECT_EQ(made.content->y(false), -40);
    EXPECT_EQ(made.area->verticalScrollbar()->value(), 40);
    MouseEvent far(-2000, -2000, 0, 0);
    made.area->mouseMoveEvent(far);
    // The far move stops the content at the area's 200 by 100 less the content's size, -300 on
    // both axes.
    EXPECT_EQ(made.content->x(false), 200 - 500);
    EXPECT_EQ(made.content->y(false), 100 - 400);
    MouseEvent release(0, 0, 0, 0);
    made.area->mouseReleaseEvent(release);
    // Scrolled, a new drag starts from where the content is.
    MouseEvent again(100, 60, 0, 0);
    made.area->mousePressEvent(again);
    MouseEvent back(110, 60, 0, 0);
    made.area->mouseMoveEvent(back);
    EXPECT_EQ(made.content->x(false), -290);
}

TEST(ScrollingArea, ResizeKeepsTheViewportInPlaceWithoutMovingTheContent) {
    fixtures::TestWindow window(nullptr);
    Made made = makeArea(&window, 400, 300);
    // The cell is a child of the content, 5,7 inside it, so its moved signal shows whether the
    // resizes shift the content's subtree.
    auto* cell = new fixtures::TestObject(made.content);
    cell->setPosition(5, 7, false);
    MouseEvent notch(100, 60, 0, Gui::Xy<double>(0.0, -10.0), 0);
    made.area->mouseScrollEvent(notch);
    int cellMoves = 0;
    cell->moved.connect([&](Gui::Object&, int, int) { ++cellMoves; });
    // Same size, then a larger one that keeps the scroll: the content's subtree stays put.
    made.area->setSize(200, 100);
    made.area->setSize(220, 120);
    EXPECT_EQ(cellMoves, 0);
    EXPECT_EQ(made.content->y(false), -30);
    // Absolute y: the area's 30, the viewport at 0 within it, the scroll of -30 and the cell's 7,
    // which is 7.
    EXPECT_EQ(cell->y(), 30 + 0 - 30 + 7);
    EXPECT_EQ(made.area->viewport()->x(), 20);
    EXPECT_EQ(made.area->viewport()->y(), 30);
    // Moved with the area, the viewport is still at the area's corner after a resize.
    made.area->setPosition(60, 90);
    made.area->setSize(200, 100);
    EXPECT_EQ(made.area->viewport()->x(false), 0);
    EXPECT_EQ(made.area->viewport()->y(false), 0);
    EXPECT_EQ(cell->x(), 60 + 5);
    // After the move the cell is at 60 + 5 across and 90 - 30 + 7 = 67 down: the scroll of 30
    // survives the move and resize.
    EXPECT_EQ(cell->y(), 90 - 30 + 7);
    delete cell;
}

TEST(ScrollingArea, DeletesItsContentWithItself) {
    struct Content : fixtures::TestObject {
        // deleted refers to a flag in the test, so the destructor can report after the object is
        // gone.
        Content(Gui::Object* parent, bool& flag) : fixtures::TestObject(parent), deleted(flag) {}
        ~Content() override { deleted = true; }
        bool& deleted;
    };
    fixtures::TestWindow window(nullptr);
    bool deleted = false;
    auto* content = new Content(&window, deleted);
    content->setSize(400, 300);
    {
        // The area takes the raw pointer; leaving this scope destroys the area, which sets the
        // flag through the content's destructor, and the window ends up with no children.
        ScrollingArea area(&window, content);
        area.setSize(200, 100);
        MouseEvent notch(50, 50, 0, Gui::Xy<double>(0.0, -10.0), 0);
        area.mouseScrollEvent(notch);
    }
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(window.children().empty());
}

}  // namespace scrolling_area_test
}  // namespace
