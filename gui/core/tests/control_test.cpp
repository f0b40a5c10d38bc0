// Controls and their tooltips without a display: making and deleting the tooltip, the delay,
// showing once after the delay, hiding on leave, press, wheel and key, and deleting a control
// while its tooltip waits. Timer expiries reach the GUI thread through a queue the test pumps.
#include "gui/core/control.h"

#include "gui/core/tests/pumped_gui_queue.h"
#include "gui/core/tooltip.h"
#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {

using namespace std::chrono_literals;

class ControlTest : public testing::Test {
protected:
    ControlTest() : window(nullptr, 400, 300) {
        control.setPosition(10, 200);
        control.setSize(40, 20);
    }

    void move(int32_t x, int32_t y) {
        Gui::MouseEvent event(x, y, 0, 0);
        window.mouseMoveEvent(event);
    }

    // Waits for the timer's expiry to be queued for the GUI thread and runs it.
    bool expire() {
        if (!queue.waitForTasks(1, 5s)) return false;
        queue.pump();
        return true;
    }

    PumpedGuiQueue queue;
    fixtures::TestWindow window;
    Gui::Control control{&window, -1};
};

TEST_F(ControlTest, SetTooltipMakesReplacesAndDeletesTheTooltip) {
    EXPECT_EQ(control.name(), "Control");
    control.setTooltip("", 1.5);
    EXPECT_EQ(control.tooltip(), nullptr);
    EXPECT_TRUE(control.children().empty());

    control.setTooltip("Open the clip", 1.5);
    Gui::Tooltip* tooltip = control.tooltip();
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(tooltip->name(), "Tooltip");
    EXPECT_EQ(tooltip->parent(), &control);
    EXPECT_EQ(tooltip->layer(), -1);
    EXPECT_EQ(tooltip->text(), "Open the clip");
    EXPECT_EQ(tooltip->delay(), 1.5);
    EXPECT_TRUE(tooltip->hasTimer());
    EXPECT_FALSE(tooltip->isShown());

    control.setTooltip("Second line\nthird", 2.0);
    EXPECT_EQ(control.tooltip(), tooltip);
    EXPECT_EQ(tooltip->text(), "Second line\nthird");
    EXPECT_EQ(tooltip->delay(), 2.0);

    control.setTooltip("", 1.5);
    EXPECT_EQ(control.tooltip(), nullptr);
    EXPECT_TRUE(control.children().empty());
}

TEST_F(ControlTest, TheDelayIsAtLeastATenthOfASecond) {
    control.setTooltip("x", 1.5);
    const struct {
        double given;
        double stored;
    } cases[] = {
        {0.05, 0.1},  {2.0, 2.0}, {0.1, 0.1}, {0.0, 0.1}, {-3.0, 0.1}, {std::numeric_limits<double>::quiet_NaN(), 0.1},
        {0.25, 0.25},
    };
    for (const auto& c : cases) {
        control.tooltip()->setDelay(c.given);
        EXPECT_EQ(control.tooltip()->delay(), c.stored) << c.given;
    }
}

TEST_F(ControlTest, ShowsOnceTheDelayAfterTheFirstMoveInside) {
    control.setTooltip("Open the clip", 0.1);
    Gui::Tooltip* tooltip = control.tooltip();
    const auto first = std::chrono::steady_clock::now();
    move(30, 210);
    EXPECT_EQ(window.tooltip(), tooltip);
    EXPECT_FALSE(tooltip->isShown());
    // Later moves inside do not restart the delay.
    std::this_thread::sleep_for(50ms);
    move(31, 211);
    ASSERT_TRUE(expire());
    EXPECT_GE(std::chrono::steady_clock::now() - first, 100ms);
    EXPECT_TRUE(tooltip->isShown());
    EXPECT_EQ(window.tooltip(), tooltip);

    // Staying inside longer shows nothing more.
    move(32, 212);
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(queue.pending(), 0u);
    EXPECT_TRUE(tooltip->isShown());

    // Leaving hides it; leaving before the delay shows nothing.
    move(100, 100);
    EXPECT_FALSE(tooltip->isShown());
    EXPECT_EQ(window.tooltip(), nullptr);
    move(30, 210);
    move(100, 100);
    std::this_thread::sleep_for(250ms);
    queue.pump();
    EXPECT_FALSE(tooltip->isShown());
}

TEST_F(ControlTest, TheControlsEdgesCountAsInside) {
    control.setTooltip("x", 0.1);
    Gui::Tooltip* tooltip = control.tooltip();
    const struct {
        int32_t x, y;
        bool inside;
    } cases[] = {
        {10, 200, true}, {50, 220, true},  {50, 200, true},  {10, 220, true},
        {9, 210, false}, {51, 210, false}, {30, 199, false}, {30, 221, false},
    };
    for (const auto& c : cases) {
        move(c.x, c.y);
        EXPECT_EQ(window.tooltip() == tooltip, c.inside) << c.x << "," << c.y;
        move(200, 100);
    }
}

TEST_F(ControlTest, PressWheelAndKeyHideTheShownTooltip) {
    control.setTooltip("x", 0.1);
    Gui::Tooltip* tooltip = control.tooltip();
    Gui::KeyEvent::KeyInfo a{'a', {'a'}, 0};
    testing::internal::CaptureStdout();
    for (int round = 0; round < 3; ++round) {
        move(30, 210);
        ASSERT_TRUE(expire()) << round;
        ASSERT_TRUE(tooltip->isShown()) << round;
        if (round == 0) {
            Gui::MouseEvent press(30, 210, 0, 0);
            window.mousePressEvent(press);
        } else if (round == 1) {
            Gui::MouseEvent wheel(30, 210, 2, Gui::Xy<double>(0.0, 10.0), 0);
            window.mouseScrollEvent(wheel);
        } else {
            Gui::KeyEvent key(30, 210, a, 0);
            window.keyDownEvent(key);
        }
        EXPECT_FALSE(tooltip->isShown()) << round;
        EXPECT_EQ(window.tooltip(), nullptr) << round;
        EXPECT_TRUE(tooltip->isVisible()) << round;
    }
    // A press while the delay runs stops it: nothing shows.
    move(30, 210);
    Gui::MouseEvent press(30, 210, 0, 0);
    window.mousePressEvent(press);
    std::this_thread::sleep_for(250ms);
    queue.pump();
    EXPECT_FALSE(tooltip->isShown());
    testing::internal::GetCapturedStdout();
}

TEST_F(ControlTest, AnotherTooltipsMoveOutsideLeavesTheCurrentOne) {
    // Moves reach the later sibling first: the pointer is inside `late` and outside
    // `other`, whose hiding must not take `late`'s tooltip off the window.
    Gui::Control other(&window, -1);
    other.setPosition(200, 10);
    other.setSize(30, 30);
    Gui::Control late(&window, -1);
    late.setPosition(300, 100);
    late.setSize(30, 30);
    other.setTooltip("other", 0.1);
    late.setTooltip("late", 0.1);
    move(310, 110);
    EXPECT_EQ(window.tooltip(), late.tooltip());
    ASSERT_TRUE(expire());
    EXPECT_TRUE(late.tooltip()->isShown());
    move(311, 111);
    EXPECT_EQ(window.tooltip(), late.tooltip());
    // So a click still hides it.
    testing::internal::CaptureStdout();
    Gui::MouseEvent press(311, 111, 0, 0);
    window.mousePressEvent(press);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(late.tooltip()->isShown());
}

TEST_F(ControlTest, DeletingAControlWhileItsTooltipWaitsIsSafe) {
    // Before the expiry, and after it with the expiry queued for the GUI thread.
    for (bool queued : {false, true}) {
        SCOPED_TRACE(queued);
        auto doomed = std::make_unique<Gui::Control>(&window, -1);
        doomed->setPosition(0, 0);
        doomed->setSize(100, 100);
        doomed->setTooltip("going", 0.1);
        move(50, 50);
        EXPECT_EQ(window.tooltip(), doomed->tooltip());
        if (queued) {
            ASSERT_TRUE(queue.waitForTasks(1, 5s));
        }
        doomed.reset();
        EXPECT_EQ(window.tooltip(), nullptr);
        std::this_thread::sleep_for(150ms);
        queue.pump();
        EXPECT_EQ(window.tooltip(), nullptr);
    }
    // Deleting a shown tooltip clears the window's current one.
    control.setTooltip("shown", 0.1);
    move(30, 210);
    ASSERT_TRUE(expire());
    ASSERT_EQ(window.tooltip(), control.tooltip());
    control.setTooltip("", 1.5);
    EXPECT_EQ(window.tooltip(), nullptr);
}

}  // namespace
