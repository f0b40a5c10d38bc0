/*
 * Checks Gui::Slider's mouse handling without a display. The fixture builds a slider on a test
 * window, records every valueChanged and released emission, and sends press, move and release
 * events offset by the slider's position. Coarse presses jump to the step under the mouse and
 * drags snap to a value set. Alt drags move finely while the test window counts cursor hides,
 * shows and warps. Other cases check that hiding, removing or destroying the slider or an ancestor
 * mid-drag ends the drag and shows the pointer, and that ranges, limits and tiny sizes keep the
 * value in bounds.
 */
#include "gui/widgets/slider.h"

#include "foundation/error_value.h"
#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace slider_test {

using Gui::MouseEvent;
using Gui::Slider;

// One valueChanged emission as recorded. Equality compares both fields, so a whole sequence of
// emissions can be checked with one EXPECT_EQ.
struct Signal {
    int value;
    bool tracking;
    bool operator==(const Signal& o) const { return value == o.value && tracking == o.tracking; }
};

// A slider at (10, 20) on a window without display; x and y below are local to the slider.
struct SliderTest : ::testing::Test {
    SliderTest() : window(nullptr) {}

    // Each call replaces the previous slider and connects afresh to the new one. signals and
    // releases are never cleared, so within one test they keep growing across calls.
    Slider& make(int orientation = Slider::Horizontal, bool inverted = false) {
        slider = std::make_unique<Slider>(&window, orientation, inverted);
        slider->setPosition(10, 20);
        slider->valueChanged.connect([this](Gui::Object&, int value, bool tracking) {
            signals.push_back(Signal{value, tracking});
        });
        slider->released.connect([this](std::string name) { releases.push_back(name); });
        return *slider;
    }
    // Callers pass slider-local coordinates and the helpers add the (10, 20) position, so each
    // event carries window coordinates. The result is whether the slider accepted the press: false
    // outside the slider or on a disabled one.
    bool press(int x, int y) {
        MouseEvent event(10 + x, 20 + y, 0, 0);
        slider->mousePressEvent(event);
        return event.isAccepted();
    }
    void move(int x, int y) {
        MouseEvent event(10 + x, 20 + y, 0, 0);
        slider->mouseMoveEvent(event);
    }
    void release(int x, int y) {
        MouseEvent event(10 + x, 20 + y, 0, 0);
        slider->mouseReleaseEvent(event);
    }

    // Declared before slider, so it is destroyed after it. A slider destroyed during a fine drag
    // still has a window on which to show the cursor.
    fixtures::TestWindow window;
    std::unique_ptr<Slider> slider;
    std::vector<Signal> signals;
    std::vector<std::string> releases;
};

// The groove spans x 3 to 37, which is 34 pixels for the values 0 to 99. x 20 is 17 pixels in and
// lands on 49. x 0 lies left of the groove and clamps to 0. Inverting or turning the slider
// vertical moves 99 to the left end or to the top.
TEST_F(SliderTest, CoarsePressesPickTheStepUnderTheMouse) {
    struct Case {
        const char* what;
        int orientation;
        bool inverted;
        int width, height;
        int x, y;
        int expected;
    };
    const Case cases[] = {
        {"left end", Slider::Horizontal, false, 40, 13, 3, 6, 0},
        {"right end", Slider::Horizontal, false, 40, 13, 37, 6, 99},
        {"middle", Slider::Horizontal, false, 40, 13, 20, 6, 49},
        {"left of the groove", Slider::Horizontal, false, 40, 13, 0, 6, 0},
        {"inverted left end", Slider::Horizontal, true, 40, 13, 3, 6, 99},
        {"inverted right end", Slider::Horizontal, true, 40, 13, 37, 6, 0},
        {"vertical bottom", Slider::Vertical, false, 13, 40, 6, 37, 0},
        {"vertical top", Slider::Vertical, false, 13, 40, 6, 3, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Slider& s = make(c.orientation, c.inverted);
        EXPECT_EQ(s.name(), "Slider");
        s.setSize(c.width, c.height);
        // Starting at 50 means each expected value differs from the start, so every press has to
        // move the value.
        s.setValue(50, true);
        EXPECT_TRUE(press(c.x, c.y));
        EXPECT_EQ(s.value(), c.expected);
        // Ends the press before the next make() replaces the slider.
        release(c.x, c.y);
    }
}

TEST_F(SliderTest, EveryReleaseEmitsTrackingFalseThenTheName) {
    Slider& s = make();
    s.setValue(50, true);
    // The press jumps from 50 to 0 and emits {0, true}. The release then adds {0, false} and the
    // name.
    press(3, 6);
    release(3, 6);
    press(3, 6);  // unchanged: no tracking signal
    release(3, 6);
    EXPECT_EQ(signals, (std::vector<Signal>{{0, true}, {0, false}, {0, false}}));
    EXPECT_EQ(releases, (std::vector<std::string>{"Slider", "Slider"}));
    // A release with no press before it emits neither signal.
    release(3, 6);  // not pressed
    EXPECT_EQ(signals.size(), 3u);
    EXPECT_FALSE(press(41, 6));  // outside
    EXPECT_FALSE(s.isPressed());
}

// setValues sorts its input, and the maximum follows the largest entry. A drag's pixel offset
// becomes a step count, which then snaps to the nearest member of the set.
TEST_F(SliderTest, CoarseDragsFollowTheMouseAndSnap) {
    Slider& s = make();
    s.setValues({20, 0, 10});
    EXPECT_EQ(s.values(), (std::vector<int32_t>{0, 10, 20}));
    EXPECT_EQ(s.maximum(), 20);
    // The press lands on 0, the value the slider already has, so it records no signal. The move to
    // -300 later also stays at 0 and is silent.
    press(3, 6);  // 0; a step is 34 / 20 = 1.7 pixels
    move(3 + 24, 9);  // 14 steps: snaps to 10
    EXPECT_EQ(s.value(), 10);
    move(3 + 26, 9);  // 15 steps: snaps to 20 (a tie goes up)
    EXPECT_EQ(s.value(), 20);
    move(3 + 8, 9);  // 4 steps: snaps to 0
    EXPECT_EQ(s.value(), 0);
    move(-300, 9);
    EXPECT_EQ(s.value(), 0);
    release(-300, 9);
    EXPECT_EQ(signals, (std::vector<Signal>{{10, true}, {20, true}, {0, true}, {0, false}}));
}

// Fine drags add the pixel offset scaled by the factor. At Alt alone, 50 pixels times 0.1 gives
// +5. With Shift as well, 50 times 0.5 gives +25. Fractions carry over: 50 - 0.2 is 49.8, which
// displays as 50.
TEST_F(SliderTest, AltDragsFineWithThePointerHiddenAndPinned) {
    Slider& s = make();
    s.setSize(200, 13);
    s.setValue(20, true);
    // The modifiers are read from the window, because every MouseEvent here carries 0.
    window.modifiers = 4;  // Alt
    press(100, 6);
    EXPECT_TRUE(s.isFineDragging());
    EXPECT_EQ(s.value(), 20);  // a fine press does not jump
    EXPECT_EQ(window.hideCursorCalls, 1);
    move(150, 6);  // 50 pixels at 0.1
    EXPECT_EQ(s.value(), 25);
    window.modifiers = 5;  // Alt and Shift
    move(150, 6);  // 50 pixels at 0.5
    EXPECT_EQ(s.value(), 50);
    window.modifiers = 0;
    move(98, 40);  // -2 pixels at 0.1, y ignored
    EXPECT_EQ(s.value(), 50);  // 49.8 rounds to 50
    // Each move warps the pointer back to the press point (110, 26) in window coordinates. That is
    // why each move is measured from x 100 again. The press itself does not warp.
    ASSERT_EQ(window.warps.size(), 3u);
    for (const Gui::Xy<int>& warp : window.warps) {
        EXPECT_EQ(warp.x, 110);
        EXPECT_EQ(warp.y, 26);
    }
    EXPECT_EQ(window.showCursorCalls, 0);
    release(98, 40);
    EXPECT_EQ(window.showCursorCalls, 1);
    ASSERT_EQ(window.warps.size(), 4u);
    // Shown where the handle went: 30 values of 194 / 99 pixels.
    EXPECT_EQ(window.warps.back().x, 110 + (s.valueToPixel(50) - s.valueToPixel(20)));
    EXPECT_EQ(window.warps.back().y, 26);
    EXPECT_EQ(signals, (std::vector<Signal>{{25, true}, {50, true}, {50, false}}));
}

// setFineDrag turns fine dragging on without Alt. On a vertical slider, moving up raises the
// value, and at release the pointer lands above the press point by the handle's pixel shift.
TEST_F(SliderTest, VerticalFineDragsMoveUpAndThePointerFollowsTheHandle) {
    Slider& s = make(Slider::Vertical, false);
    s.setSize(13, 200);
    s.setValue(20, true);
    s.setFineDrag(true, 0.1, 0.5);
    press(6, 100);
    move(6, 50);  // 50 pixels up
    EXPECT_EQ(s.value(), 25);
    release(6, 50);
    EXPECT_EQ(window.warps.back().x, 16);
    EXPECT_EQ(window.warps.back().y, 120 - (s.valueToPixel(25) - s.valueToPixel(20)));
}

// Hiding the slider mid-drag shows the pointer once. The later release must not show it a second
// time.
TEST_F(SliderTest, HidingOrDestroyingDuringAFineDragShowsThePointer) {
    Slider& s = make();
    window.modifiers = 4;
    press(20, 6);
    s.setVisible(false);
    EXPECT_EQ(window.showCursorCalls, 1);
    EXPECT_FALSE(s.isFineDragging());
    release(20, 6);  // never delivered to a hidden slider in a window; harmless here
    EXPECT_EQ(window.showCursorCalls, 1);
    s.setVisible(true);
    // Alt is still held, so this press hides the pointer again. Destroying the slider balances
    // that with a second show.
    press(20, 6);
    slider.reset();
    EXPECT_EQ(window.showCursorCalls, 2);
    make().setDisabled();
    EXPECT_FALSE(press(20, 6));
}

// The slider of a dialog that Esc hides during an Alt drag: the release goes to nobody, so
// the drag ends when the dialog is hidden. The pointer is shown at once, and when the
// dialog is shown again, the first move neither warps the pointer nor changes the value.
TEST_F(SliderTest, AnAncestorHiddenDuringADragEndsTheDrag) {
    struct Case {
        const char* what;
        bool fine;
        std::function<void(Gui::Object& dialog, Gui::Object& inner)> lose;
        std::function<void(Gui::Object& dialog, Gui::Object& inner)> restore;
    };
    const Case cases[] = {
        {"the dialog hidden", true, [](Gui::Object& dialog, Gui::Object&) { dialog.setVisible(false); },
         [](Gui::Object& dialog, Gui::Object&) { dialog.setVisible(true); }},
        {"a group between hidden", true, [](Gui::Object&, Gui::Object& inner) { inner.setVisible(false); },
         [](Gui::Object&, Gui::Object& inner) { inner.setVisible(true); }},
        {"the dialog taken out of the window", true,
         [](Gui::Object& dialog, Gui::Object&) { dialog.parent()->removeChild(&dialog); },
         [](Gui::Object& dialog, Gui::Object&) { dialog.window()->addChild(&dialog); }},
        {"a coarse press, the dialog hidden", false, [](Gui::Object& dialog, Gui::Object&) { dialog.setVisible(false); },
         [](Gui::Object& dialog, Gui::Object&) { dialog.setVisible(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The window and its counters are shared by all cases, so they are reset at the start of
        // each one.
        window.warps.clear();
        window.hideCursorCalls = window.showCursorCalls = 0;
        // Declared inside the loop body, so each case gets its own dialog and inner group. s is
        // reset before they go out of scope.
        Gui::Object dialog(&window);
        Gui::Object inner(&dialog);
        auto s = std::make_unique<Slider>(&inner, Slider::Horizontal, false);
        s->setPosition(10, 20);
        s->setSize(200, 13);
        s->setValue(20, true);
        window.modifiers = c.fine ? 4 : 0;
        MouseEvent press(10 + 100, 26, 0, 0);
        s->mousePressEvent(press);
        ASSERT_TRUE(s->isPressed());
        EXPECT_EQ(s->isFineDragging(), c.fine);
        // Alt is cleared after the press, so the moves that follow cannot start or scale a fine
        // drag themselves.
        window.modifiers = 0;
        // A coarse press has already jumped to the value under x 100, while a fine one kept 20.
        // Either way, this is the value the drag must leave unchanged.
        const int value = s->value();
        c.lose(dialog, inner);
        EXPECT_FALSE(s->isPressed());
        EXPECT_FALSE(s->isFineDragging());
        // Counts are 1/1 after a fine press and 0/0 after a coarse one.
        EXPECT_EQ(window.showCursorCalls, window.hideCursorCalls);
        EXPECT_TRUE(window.warps.empty());  // shown where it is, not sent back
        c.restore(dialog, inner);
        // A move of 50 pixels after the restore would change the value if the drag were still
        // running.
        MouseEvent move(10 + 150, 26, 0, 0);
        s->mouseMoveEvent(move);
        EXPECT_TRUE(window.warps.empty());
        EXPECT_EQ(s->value(), value);
        // A slider that was never shown again ends nothing more when it goes.
        s.reset();
        EXPECT_EQ(window.showCursorCalls, window.hideCursorCalls);
    }
    // A hidden sibling ends nothing.
    Gui::Object other(&window);
    Slider& s = make();
    s.setSize(200, 13);
    window.modifiers = 4;
    press(100, 6);
    // Hiding an object that is not an ancestor of the slider leaves the fine drag running until
    // the real release.
    other.setVisible(false);
    EXPECT_TRUE(s.isFineDragging());
    release(100, 6);
    EXPECT_EQ(window.showCursorCalls, 1);
}

TEST_F(SliderTest, OneValueAndTinySlidersLeaveTheValue) {
    Slider& s = make();
    // With a single value there is no pixel span. Mouse input must not throw, while valueToPixel
    // reports an ErrorValue.
    s.setRange(5, 5);
    EXPECT_EQ(s.value(), 5);
    EXPECT_NO_THROW(press(30, 6));
    EXPECT_NO_THROW(move(35, 6));
    EXPECT_NO_THROW(release(35, 6));
    EXPECT_EQ(s.value(), 5);
    try {
        s.valueToPixel(5);
        ADD_FAILURE() << "no error";
    } catch (const ErrorValue& error) {
        EXPECT_EQ(error.message, "Slider ValueRange too small");
    }
    // An Alt press on the one-value slider must still pair every hide with a show.
    window.modifiers = 4;
    EXPECT_NO_THROW(press(30, 6));
    EXPECT_NO_THROW(release(30, 6));
    EXPECT_EQ(window.hideCursorCalls, window.showCursorCalls);

    window.modifiers = 0;
    Slider& tiny = make();
    // At 6 pixels wide, a press and drag leave the value at 40.
    tiny.setSize(6, 13);
    tiny.setValue(40, true);
    press(5, 6);
    move(1, 6);
    release(1, 6);
    EXPECT_EQ(tiny.value(), 40);
}

TEST_F(SliderTest, LimitsAndRangesClampTheValue) {
    Slider& s = make();
    s.setLimitMinimum(10);
    s.setLimitMaximum(50);
    // Limits clamp setValue and mouse presses alike. A press at x 37, the top of the range, stops
    // at 50.
    s.setLimitsEnabled(true);
    s.setValue(5);
    EXPECT_EQ(s.value(), 10);
    s.setValue(80);
    EXPECT_EQ(s.value(), 50);
    press(37, 6);
    EXPECT_EQ(s.value(), 50);
    release(37, 6);
    s.setLimitsEnabled(false);
    // Narrowing the range pulls the value to 60 and emits it with tracking true.
    s.setRange(60, 70);
    EXPECT_EQ(s.value(), 60);
    EXPECT_EQ(signals.back().value, 60);
    EXPECT_TRUE(signals.back().tracking);
    // The third argument becomes the emitted tracking flag. An unchanged value is silent when it
    // is true but emitted again when it is false.
    s.setValue(65, false, true, false);
    s.setValue(65, false, true, false);  // unchanged with tracking: silent
    s.setValue(65, false, false, false);
    EXPECT_EQ(signals.back().value, 65);
    EXPECT_FALSE(signals.back().tracking);
    EXPECT_EQ(s.preferredHeight(), 0);  // no skin
    EXPECT_EQ(s.preferredExtent(), 0);
}

}  // namespace slider_test
}  // namespace
