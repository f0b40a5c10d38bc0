/*
 * Exercises the base window without a GL context by calling its event handlers directly, then
 * checking what its TestObject children write to a shared journal of name:kind entries and the
 * exact lines the window prints. A hand-moved clock replaces the window's click timer, so the
 * press helper decides double clicks purely from the microseconds it adds to a counter the fixture
 * owns. Beyond double-click timing, distance and button rules, the tests drive input grabs and
 * their routing, the release of a dialog's grabs, key events that carry the last mouse position,
 * the tooltip, overlays, the cursor and posted work.
 */
#include "gui/core/window.h"

#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
namespace window_test {

using fixtures::TestObject;
using fixtures::TestWindow;
using Accept = TestObject::Accept;

// A counter the test moves by hand.
class ManualClock : public Kelm::HighPerfTimerImpl {
public:
    // Reads the counter through a pointer, so each reading sees whatever the test has added since;
    // stop and stopMicroseconds give the time since start, stopTime gives the counter itself, and
    // the 32-bit results cut off the high bits.
    explicit ManualClock(uint64_t* now) : now_(now) {}
    void start() override { start_ = *now_; }
    uint32_t stop() override { return static_cast<uint32_t>(*now_ - start_); }
    uint32_t stopTime() override { return static_cast<uint32_t>(*now_); }
    uint64_t stopMicroseconds() override { return *now_ - start_; }

private:
    uint64_t* now_;
    uint64_t start_ = 0;
};

class WindowTest : public testing::Test {
protected:
    // The window's click timer is replaced here; now is declared before window, so the counter
    // outlives the window that is given the clock.
    WindowTest() { window.setClickTimer(Kelm::HighPerfTimer(std::make_unique<ManualClock>(&now))); }

    // Presses after the given milliseconds; returns what the window printed.
    std::string press(uint64_t afterMs, int x, int y, int button, bool playback = false) {
        // The counter is in microseconds, so afterMs is multiplied by 1000; each call moves time
        // forward before the press.
        now += afterMs * 1000;
        Gui::MouseEvent event(x, y, button, 0);
        event.setFromPlayback(playback);
        testing::internal::CaptureStdout();
        window.mousePressEvent(event);
        return testing::internal::GetCapturedStdout();
    }

    uint64_t now = 1000000;
    TestWindow window{nullptr};
    std::vector<std::string> journal;
};

TEST_F(WindowTest, DoubleClickNeedsUnder350MsWithin2PixelsAndTheSameButton) {
    struct Case {
        const char* name;
        uint64_t interval;
        int x, y, button;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"349 ms, 2 px", 349, 12, 10, 0, {"T:press", "T:doublePress"}},
        {"350 ms", 350, 10, 10, 0, {"T:press", "T:press"}},
        {"3 px", 100, 13, 10, 0, {"T:press", "T:press"}},
        {"diagonal 1.5 px", 100, 11, 11, 0, {"T:press", "T:doublePress"}},
        {"other button", 100, 10, 10, 1, {"T:press", "T:press"}},
    };
    // Every case starts with a press 10 s after the last one, far past the double-click limit, so
    // the previous case's presses cannot pair with it. The second press then pairs only if it
    // comes under 350 ms later, within 2 px and on button 0: (11, 11) is about 1.41 px from (10,
    // 10) and pairs, (13, 10) is 3 px away and does not, and exactly 350 ms does not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        TestObject target(&window, -1, Accept::Never, "T", &journal);
        press(10000, 10, 10, 0);
        press(c.interval, c.x, c.y, c.button);
        EXPECT_EQ(journal, c.expected);
    }
}

TEST_F(WindowTest, AThirdPressAfterADoubleClickIsPlainAndTheLinesAreExact) {
    TestObject target(&window, -1, Accept::Never, "T", &journal);
    EXPECT_EQ(press(5000, 10, 10, 0), "Window::mousePressEvent\n");
    // The double click is reported, and the third press 100 ms later at the same place is plain,
    // so a press that completed a double click does not start another.
    EXPECT_EQ(press(349, 12, 10, 0), "Window::mousePressEvent\n...is double click!\n");
    EXPECT_EQ(press(100, 12, 10, 0), "Window::mousePressEvent\n");
    EXPECT_EQ(journal, (std::vector<std::string>{"T:press", "T:doublePress", "T:press"}));
}

TEST_F(WindowTest, APlaybackDoubleClickIsDroppedWithItsLine) {
    TestObject target(&window, -1, Accept::Never, "T", &journal);
    press(5000, 10, 10, 0, true);
    // The second playback press is recognised as a double click, but neither a double press nor a
    // second plain press reaches the target.
    EXPECT_EQ(press(100, 10, 10, 0, true), "Window::mousePressEvent\n...is false double click from test playback!\n");
    EXPECT_EQ(journal, std::vector<std::string>{"T:press"});
    // Nothing was remembered: the next press still pairs with the first.
    press(100, 10, 10, 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"T:press", "T:doublePress"}));
}

TEST_F(WindowTest, TheFirstPressIsNeverADoubleClick) {
    TestObject target(&window, -1, Accept::Never, "T", &journal);
    // Neither press pairs, although the second comes 0 ms after the first and about 1.4 px from
    // it.
    press(0, -1, -1, 0);
    press(0, 0, 0, 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"T:press", "T:press"}));
}

TEST_F(WindowTest, GrabsRouteByKindAndTheNewestWins) {
    TestObject tree(&window, -1, Accept::Never, "tree", &journal);
    TestObject a(&window, -1, Accept::Never, "A", &journal);
    TestObject b(&window, -1, Accept::Never, "B", &journal);
    TestObject mouseOnly(&window, -1, Accept::Never, "M", &journal);
    Gui::KeyEvent::KeyInfo x{'x', {'x'}, 0};

    // A mouse-only grab takes the move alone; the key-up still goes to the grabber first and then
    // to the other children, newest first.
    window.grabInput(&mouseOnly, Gui::Window::GrabMouse);
    {
        Gui::MouseEvent move(1, 1, 0, 0);
        window.mouseMoveEvent(move);
        Gui::KeyEvent key(0, 0, x, 0);
        window.keyUpEvent(key);
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"M:move", "M:keyUp", "B:keyUp", "A:keyUp", "tree:keyUp"}));
    window.releaseInput(&mouseOnly);

    journal.clear();
    window.grabInput(&a, 3);
    // b grabbed last with the same kind, so it is the top grabber and gets the release and the
    // key-up; once b lets go, the move goes to a.
    window.grabInput(&b, 3);
    EXPECT_EQ(window.topInputGrabber(), &b);
    {
        Gui::MouseEvent release(1, 1, 0, 0);
        testing::internal::CaptureStdout();
        window.mouseReleaseEvent(release);
        Gui::KeyEvent key(0, 0, x, 0);
        window.keyUpEvent(key);
        testing::internal::GetCapturedStdout();
    }
    window.releaseInput(&b);
    {
        Gui::MouseEvent move(1, 1, 0, 0);
        window.mouseMoveEvent(move);
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"B:release", "B:keyUp", "A:move"}));
    window.releaseInput(&a);
    EXPECT_FALSE(window.hasInputGrab());
    EXPECT_EQ(window.topInputGrabber(), nullptr);
}

TEST_F(WindowTest, ReleasingADialogFreesItsChildrensGrabsAndShowsTheHiddenObject) {
    TestObject dialog(&window, 1000);
    TestObject button(&dialog);
    TestObject other(&window);
    TestObject hidden(&window);
    window.setGrabHiddenObject(&hidden);
    // Grabs by the dialog's child button are freed along with the dialog's own, and the grab by
    // other, made before them, is what remains.
    window.grabInput(&other, 1);
    window.grabInput(&dialog, 3);
    window.grabInput(&button, 1);
    window.grabInput(&button, 2);
    EXPECT_FALSE(hidden.isVisible());
    window.releaseInput(&dialog);
    EXPECT_TRUE(hidden.isVisible());
    EXPECT_EQ(window.inputGrabber(3), &other);
    EXPECT_FALSE(window.isInputGrabbed(2));

    // An object without grabs removes nothing and still shows the hidden object.
    hidden.setVisible(false);
    window.releaseInput(&button);
    EXPECT_TRUE(hidden.isVisible());
    EXPECT_EQ(window.inputGrabber(1), &other);
}

TEST_F(WindowTest, KeysCarryTheLastMousePositionAndTheLogLinesAreExact) {
    TestObject target(&window);
    {
        Gui::MouseEvent move(321, 123, 2, 0);
        window.mouseMoveEvent(move);
    }
    Gui::KeyEvent::KeyInfo tab{Gui::KeyTab, {}, 1};
    Gui::KeyEvent down(0, 0, tab, Gui::ModifierShift);
    Gui::KeyEvent up(0, 0, tab, 0);
    Gui::MouseEvent wheel(5, 5, 2, Gui::Xy<double>(0.0, -2.5), 0);
    Gui::MouseEvent release(5, 5, 0, 0);
    Gui::MouseEvent doublePress(5, 5, 0, 0);
    testing::internal::CaptureStdout();
    window.keyDownEvent(down);
    window.keyUpEvent(up);
    window.mouseScrollEvent(wheel);
    window.mouseReleaseEvent(release);
    window.mouseDoublePressEvent(doublePress);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Window::keyDownEvent: Shift + Tab\n"
              "Window::mouseScrollEvent: -2.5\n"
              "Window::mouseReleaseEvent\n"
              "Window::mouseDoublePressEvent\n");
    ASSERT_EQ(target.records.size(), 6u);
    EXPECT_EQ(target.records[1].kind, "keyDown");
    EXPECT_EQ(target.records[1].x, 321);
    EXPECT_EQ(target.records[1].y, 123);
    EXPECT_EQ(target.records[2].x, 321);
    EXPECT_EQ(window.lastMousePosition().x, 321);
}

TEST_F(WindowTest, TheTooltipHidesOnPressWheelAndKey) {
    TestObject tooltip(&window);
    window.setTooltip(&tooltip);
    Gui::KeyEvent::KeyInfo a{'a', {'a'}, 0};
    testing::internal::CaptureStdout();
    for (int round = 0; round < 3; ++round) {
        tooltip.setVisible(true);
        if (round == 0) {
            Gui::MouseEvent press(0, 0, 0, 0);
            window.mousePressEvent(press);
        } else if (round == 1) {
            Gui::MouseEvent wheel(0, 0, 2, Gui::Xy<double>(0.0, 10.0), 0);
            window.mouseScrollEvent(wheel);
        } else {
            Gui::KeyEvent key(0, 0, a, 0);
            window.keyDownEvent(key);
        }
        EXPECT_FALSE(tooltip.isVisible()) << round;
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(WindowTest, OverlaysCursorAndMouseWarp) {
    TestObject a(&window);
    window.addOverlay(&a);
    window.addOverlay(&a);
    window.removeOverlay(&a);
    EXPECT_TRUE(window.setCursor(3));
    EXPECT_EQ(window.cursor(), 3);
    window.cursorShapesWork = false;
    EXPECT_FALSE(window.setCursor(4));
    EXPECT_EQ(window.cursor(), 3);
    EXPECT_EQ(window.cursorShapes, (std::vector<int32_t>{3, 4}));
    window.setMousePosition(Gui::Xy<int>(9, 9));  // the base window cannot warp
    EXPECT_EQ(window.lastMousePosition().x, 0);
    EXPECT_FALSE(window.isMaximized());
    EXPECT_TRUE(window.closeRequested());
    EXPECT_EQ(window.name(), "Window");
    EXPECT_EQ(window.window(), &window);
    bool ran = false;
    window.postToGuiThread([&ran] { ran = true; });
    EXPECT_EQ(window.runPosted(), 1);
    EXPECT_TRUE(ran);
}

}  // namespace window_test
}  // namespace
