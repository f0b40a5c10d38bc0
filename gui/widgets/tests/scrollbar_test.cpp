/*
 * Tests drive a Scrollbar with synthetic mouse events and direct setter calls, with no display.
 * The fixture's press helper sends a move before the press, so the bar has a hover part for that
 * point, and tests read that part back with hoverPart after the press. Values, thumb geometry,
 * track paging and thumb dragging are checked, and every non-silent valueChanged is collected in
 * emitted.
 */
#include "gui/widgets/scrollbar.h"

#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Gui::MouseEvent;
using Gui::Scrollbar;

struct ScrollbarTest : ::testing::Test {
    ScrollbarTest() : window(nullptr) {
        bar.setPosition(10, 10);
        bar.setSize(200, 15);
        bar.valueChanged.connect([this](Gui::Object&, int value) { emitted.push_back(value); });
    }

    void move(int x, int y) {
        MouseEvent event(x, y, 0, 0);
        bar.mouseMoveEvent(event);
    }
    bool press(int x, int y) {
        move(x, y);
        MouseEvent event(x, y, 0, 0);
        bar.mousePressEvent(event);
        return event.isAccepted();
    }
    void release(int x, int y) {
        MouseEvent event(x, y, 0, 0);
        bar.mouseReleaseEvent(event);
    }

    fixtures::TestWindow window;
    // Declared after window, so it is built after it: members initialize in declaration order and
    // the bar takes window as its parent.
    Scrollbar bar{&window, Scrollbar::Horizontal};
    std::vector<int> emitted;
};

TEST_F(ScrollbarTest, ThumbGeometryFollowsRangePageAndLength) {
    struct Case {
        int range, page, length, value;
        bool exists;
        int natural;
        float scale;
        int drawn, start;
    };
    // First row: 200 pixels over a range of 1000 gives a scale of 0.2, a natural thumb of page
    // times scale, 100 * 0.2 = 20, and value 900 starts at 180. With range 10000 the natural thumb
    // of 2 is drawn 20 long and the scale drops to 181/10000, so value 9900 starts at 179. The
    // last four rows have no thumb: page at or past the range, no page, or no range.
    const Case cases[] = {
        {1000, 100, 200, 900, true, 20, 0.2f, 20, 180},
        {10000, 100, 200, 0, true, 2, 181.0f / 10000.0f, 20, 0},
        {10000, 100, 200, 9900, true, 2, 181.0f / 10000.0f, 20, 179},
        {1000, 500, 200, 250, true, 100, 0.2f, 100, 50},
        {100, 100, 200, 0, false, 0, 0.0f, 0, 0},  // page equal to range
        {100, 200, 200, 0, false, 0, 0.0f, 0, 0},  // page beyond range
        {100, 0, 200, 70, false, 0, 0.0f, 0, 0},   // no page
        {0, 0, 200, 0, false, 0, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range << "/" << c.page << "/" << c.length << " at " << c.value);
        bar.setSize(c.length, 15);
        bar.setRange(c.range);
        bar.setPageSize(c.page);
        bar.setValue(c.value, true);
        // Guards each row: with page 0 the value 70 must survive, since no page leaves the whole
        // range open.
        ASSERT_EQ(bar.value(), c.value);
        const Scrollbar::ThumbGeometry t = bar.thumb();
        EXPECT_EQ(t.exists, c.exists);
        if (!c.exists) continue;
        EXPECT_EQ(t.naturalLength, c.natural);
        EXPECT_FLOAT_EQ(t.scale, c.scale);
        EXPECT_EQ(t.length, c.drawn);
        EXPECT_EQ(t.start, c.start);
    }
}

TEST_F(ScrollbarTest, ValuesAreLimitedToRangeMinusPageAndAlwaysEmitted) {
    bar.setRange(100);
    bar.setPageSize(100);
    bar.setValue(50);
    EXPECT_EQ(bar.value(), 0);  // page >= range: always 0
    bar.setPageSize(0);
    bar.setValue(70);
    EXPECT_EQ(bar.value(), 70);  // no page: the whole range
    bar.setValue(150);
    EXPECT_EQ(bar.value(), 100);
    bar.setValue(-5);
    EXPECT_EQ(bar.value(), 0);
    bar.setValue(0);
    bar.setValue(3, true);
    // Five entries for six calls: clamped and unchanged values still emit, and only the setValue
    // with true stays silent.
    EXPECT_EQ(emitted, (std::vector<int>{0, 70, 100, 0, 0}));
}

TEST_F(ScrollbarTest, TrackPressesPageAndStopAtBothEnds) {
    bar.setRange(1000);
    bar.setPageSize(100);
    bar.setValue(50, true);  // thumb at 10 .. 30
    EXPECT_TRUE(press(10 + 5, 15));
    EXPECT_EQ(bar.hoverPart(), Scrollbar::TrackBefore);
    // A press before the thumb pages back by the page size, 50 - 100, clamped to 0; the one after
    // it goes 850 + 100, clamped to 900, the range less the page.
    EXPECT_EQ(bar.value(), 0);
    bar.setValue(850, true);  // thumb at 170 .. 190
    EXPECT_TRUE(press(10 + 195, 15));
    EXPECT_EQ(bar.hoverPart(), Scrollbar::TrackAfter);
    EXPECT_EQ(bar.value(), 900);
    EXPECT_EQ(emitted, (std::vector<int>{0, 900}));
    // Outside the bar: no part, the press goes on.
    EXPECT_FALSE(press(10 + 200, 15));
    EXPECT_EQ(bar.hoverPart(), Scrollbar::NoPart);
}

TEST_F(ScrollbarTest, VerticalBarsMeasureAlongTheirHeight) {
    Scrollbar vertical(&window, Scrollbar::Vertical);
    vertical.setPosition(0, 0);
    vertical.setSize(15, 200);
    vertical.setRange(1000);
    vertical.setPageSize(100);
    vertical.setValue(500, true);  // thumb at 100 .. 120
    MouseEvent move(7, 150, 0, 0);
    vertical.mouseMoveEvent(move);
    EXPECT_EQ(vertical.hoverPart(), Scrollbar::TrackAfter);
    MouseEvent press(7, 150, 0, 0);
    vertical.mousePressEvent(press);
    EXPECT_EQ(vertical.value(), 600);
}

TEST_F(ScrollbarTest, ThumbDragsPinAtBothEndsAndSurviveALostRange) {
    bar.setRange(1000);
    bar.setPageSize(100);
    bar.setValue(500, true);  // thumb at 100 .. 120
    ASSERT_TRUE(press(10 + 110, 15));
    ASSERT_EQ(bar.hoverPart(), Scrollbar::Thumb);
    EXPECT_TRUE(bar.isDragging());
    move(10 + 110 + 50, 15);  // 50 pixels at (200 - 22) / 1000 pixels per value: +280.9
    EXPECT_EQ(bar.value(), 780);
    move(-500, 15);
    EXPECT_EQ(bar.value(), 0);
    move(5000, 400);
    EXPECT_EQ(bar.value(), 900);
    // The drag is measured from the press point and its starting value 500, so the pinned moves
    // before it leave no trace.
    move(10 + 110 - 44, 15);  // -247.2
    EXPECT_EQ(bar.value(), 253);
    bar.setRange(0);
    move(10 + 150, 15);
    EXPECT_EQ(bar.value(), 253);  // the range went away: the value stays
    release(10 + 150, 15);
    EXPECT_FALSE(bar.isDragging());

    // A bar of 22 pixels leaves no track to divide.
    bar.setSize(22, 15);
    bar.setRange(1000);
    bar.setPageSize(10);
    bar.setValue(0, true);
    ASSERT_TRUE(press(10 + 5, 15));
    ASSERT_EQ(bar.hoverPart(), Scrollbar::Thumb);
    move(10 + 15, 15);
    EXPECT_EQ(bar.value(), 0);
    release(10 + 15, 15);
}

TEST_F(ScrollbarTest, NameSizeAndNullSkin) {
    EXPECT_EQ(bar.name(), "Scrollbar");
    Scrollbar fresh(&window, Scrollbar::Vertical);
    EXPECT_EQ(fresh.width(), 15);
    EXPECT_EQ(fresh.height(), 15);
    fresh.drawEvent();  // no skin: draws nothing, no GL call
}

}  // namespace
