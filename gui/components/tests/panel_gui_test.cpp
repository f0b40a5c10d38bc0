// Translucent panels and the info overlay on the harness page "panels", in the test's
// process: the transparency keys and the composited pixels, the drags by the tab bar, a panel
// whose texture cannot be made, a panel inside a moved and clipped parent, and the overlay's
// size, place and fade. Needs a display.
#include "foundation/tests/scoped_env.h"
#include "gui/components/info_overlay.h"
#include "gui/components/panel.h"
#include "gui/core/timer.h"
#include "gui/testing/harness/panels_page.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/tab.h"
#include "gui/widgets/tests/frame_pixels.h"
#include "gui/widgets/tests/harness_suite.h"
#include "testing/temp_dir.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {
namespace panel_gui_test {

using GuiComponents::InfoOverlay;
using GuiComponents::Panel;
using harness_test::near;
using harness_test::pixelAt;
using harness_test::Rgb;

// A colour composited with the given opacity over the window's grey 80.
Rgb over80(Rgb colour, double opacity) {
    auto mix = [opacity](int c) { return static_cast<int>(std::lround(c * opacity + 80 * (1.0 - opacity))); };
    return Rgb{mix(colour.r), mix(colour.g), mix(colour.b)};
}

constexpr Rgb kSwatch{200, 60, 30};
constexpr Rgb kInner{40, 160, 220};
constexpr Rgb kGrey{80, 80, 80};

class PanelsPageTest : public harness_test::HarnessSuite {
protected:
    static void SetUpTestSuite() { startHarness("panels"); }
    static void TearDownTestSuite() { stopHarness(); }

    void SetUp() override {
        page = dynamic_cast<Gui::harness::PanelsPage*>(h->window.pageObject());
        ASSERT_NE(page, nullptr);
        page->panel->setTransparency(0.0);
    }

    // The pointer to a window position (the window stamps it on key events).
    void pointTo(int x, int y) {
        Gui::MouseEvent event(x, y, 2, 0);
        h->window.mouseMoveEvent(event);
    }
    // A character key through the window; whether the panel took part in it.
    bool key(char code) {
        Gui::KeyEvent::KeyInfo info{static_cast<uint8_t>(code), {code, 0, 0, 0}, 0};
        Gui::KeyEvent event(0, 0, info, 0);
        h->window.keyDownEvent(event);
        for (Gui::Object* participant : event.participants())
            if (participant == page->panel.get()) return true;
        return false;
    }

    Gui::harness::PanelsPage* page = nullptr;
};

TEST_F(PanelsPageTest, TransparencyKeysChangeTheCompositedPixelsAndEmptyTexelsStayInvisible) {
    // Swatch at window (60, 155); the empty strip right of it at (250, 170).
    fixtures::RgbaImage frame = h->grabFrame();
    EXPECT_TRUE(near(pixelAt(frame, 70, 165), kSwatch));
    EXPECT_TRUE(near(pixelAt(frame, 250, 170), kGrey));

    pointTo(200, 100);
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(key('-')) << i;
    EXPECT_DOUBLE_EQ(page->panel->transparency(), 0.6);
    frame = h->grabFrame();
    EXPECT_TRUE(near(pixelAt(frame, 70, 165), over80(kSwatch, 0.4))) << pixelAt(frame, 70, 165).r;
    EXPECT_TRUE(near(pixelAt(frame, 250, 170), kGrey));
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/panels_translucent.png", frame,
                                harness_test::goldenTolerance(frame.width, frame.height));

    EXPECT_TRUE(key('+'));
    EXPECT_NEAR(page->panel->transparency(), 0.5, 1e-9);
    frame = h->grabFrame();
    EXPECT_TRUE(near(pixelAt(frame, 70, 165), over80(kSwatch, 0.5)));
    for (int i = 0; i < 8; ++i) key('+');
    EXPECT_DOUBLE_EQ(page->panel->transparency(), 0.0);

    // Outside the panel (its right edge is x 339) the keys go on to others.
    pointTo(340, 100);
    EXPECT_FALSE(key('-'));
    EXPECT_DOUBLE_EQ(page->panel->transparency(), 0.0);
    pointTo(339, 189);
    EXPECT_TRUE(key('-'));
    EXPECT_FALSE(key('x'));
    EXPECT_NEAR(page->panel->transparency(), 0.1, 1e-9);
    // Letters whose code points end in the bytes of '-' and '+' (U+012D, U+012B) are neither.
    for (const char* letter : {"\xC4\xAD", "\xC4\xAB"}) {
        Gui::KeyEvent::KeyInfo info{static_cast<uint8_t>(letter[1] == '\xAD' ? '-' : '+'), {letter[0], letter[1], 0, 0}, 0};
        Gui::KeyEvent event(0, 0, info, 0);
        h->window.keyDownEvent(event);
    }
    EXPECT_NEAR(page->panel->transparency(), 0.1, 1e-9);
}

TEST_F(PanelsPageTest, OnlyTheFirstDragWaitsForAHundredPixelsAndButtonsNeverDrag) {
    Panel& panel = *page->panel;
    auto press = [&](int x, int y) {
        Gui::MouseEvent event(x, y, 0, 0);
        h->window.mousePressEvent(event);
        return event.participants();
    };
    auto move = [&](int x, int y) {
        Gui::MouseEvent event(x, y, 2, 0);
        h->window.mouseMoveEvent(event);
    };
    auto release = [&](int x, int y) {
        Gui::MouseEvent event(x, y, 0, 0);
        h->window.mouseReleaseEvent(event);
    };

    // A press on the button: the button and the tab bar take part, no drag; still the panel's.
    std::vector<Gui::Object*> took = press(100, 80);
    EXPECT_FALSE(panel.isDragging());
    EXPECT_EQ(took.back(), &panel);
    move(300, 300);
    EXPECT_EQ(panel.x(), 40);
    release(100, 80);
    EXPECT_EQ(page->clicks, 1);
    h->frame();

    took = press(60, 50);  // the tab's title
    ASSERT_EQ(took.size(), 2u);
    EXPECT_EQ(took.front(), page->tabs.get());
    EXPECT_TRUE(panel.isDragging());
    move(60 + 60, 50 + 80);  // exactly 100 pixels away: not yet
    EXPECT_EQ(panel.x(), 40);
    EXPECT_EQ(panel.y(), 40);
    move(60 + 61, 50 + 80);
    EXPECT_EQ(panel.x(), 101);
    EXPECT_EQ(panel.y(), 120);
    EXPECT_EQ(page->button->x(), 101 + 2 + 10);
    release(121, 130);
    EXPECT_FALSE(panel.isDragging());

    // Later drags follow at once.
    press(120, 130);
    move(110, 125);
    EXPECT_EQ(panel.x(), 91);
    EXPECT_EQ(panel.y(), 115);
    move(70, 55);
    release(70, 55);
    EXPECT_EQ(panel.x(), 51);
    EXPECT_EQ(panel.y(), 45);
    panel.setPosition(40, 40, false);
    EXPECT_TRUE(panel.isMoving());
}

TEST_F(PanelsPageTest, APanelInsideAMovedClippedParentDrawsInPlace) {
    fixtures::RgbaImage frame = h->grabFrame();
    EXPECT_TRUE(near(pixelAt(frame, 531, 81), kInner));
    EXPECT_TRUE(near(pixelAt(frame, 599, 119), kInner));
    EXPECT_TRUE(near(pixelAt(frame, 601, 100), kGrey));  // beyond the frame's right edge
    EXPECT_TRUE(near(pixelAt(frame, 529, 100), kGrey));

    page->clipFrame->setPosition(360, 70, false);
    frame = h->grabFrame();
    page->clipFrame->setPosition(380, 40, false);
    EXPECT_TRUE(near(pixelAt(frame, 511, 111), kInner));
    EXPECT_TRUE(near(pixelAt(frame, 579, 189), kInner));
    EXPECT_TRUE(near(pixelAt(frame, 509, 111), kGrey));
    EXPECT_TRUE(near(pixelAt(frame, 581, 150), kGrey));
    EXPECT_TRUE(near(pixelAt(frame, 540, 191), kGrey));
}

TEST_F(PanelsPageTest, APanelWithoutATextureDrawsOpaqueIntoTheWindow) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    {
        Panel wide(page);
        wide.setPosition(0, 355, false);
        wide.setSize(largest + 1, 20);
        EXPECT_FALSE(wide.offscreen().isValid());
        Gui::harness::Swatch swatch(&wide, 200, 60, 30);
        swatch.setPosition(10, 2, false);
        swatch.setSize(50, 16);
        wide.setTransparency(0.6);
        const fixtures::RgbaImage frame = h->grabFrame();
        EXPECT_TRUE(near(pixelAt(frame, 30, 365), kSwatch));

        // A panel that gets a size it can draw into composites again.
        wide.setSize(200, 20);
        EXPECT_TRUE(wide.offscreen().isValid());
        EXPECT_EQ(wide.offscreen().getWidth(), 200);
        const fixtures::RgbaImage again = h->grabFrame();
        EXPECT_TRUE(near(pixelAt(again, 30, 365), over80(kSwatch, 0.4)));
        // The same size keeps the texture.
        const uint32_t id = wide.offscreen().getId();
        wide.setSize(200, 20);
        EXPECT_EQ(wide.offscreen().getId(), id);
    }
    h->frame();
}

TEST_F(PanelsPageTest, TheOverlayFitsCentresAndFadesOut) {
    InfoOverlay& overlay = *page->overlay;
    EXPECT_EQ(overlay.width(), overlay.label().width() + 40);
    EXPECT_EQ(overlay.height(), overlay.label().height() + 20);
    EXPECT_GT(overlay.label().width(), 100);
    EXPECT_EQ(overlay.label().x(false), 20);
    EXPECT_EQ(overlay.label().y(false), 10);
    EXPECT_EQ(overlay.x() + overlay.width() / 2, 40 + 560 / 2);

    Gui::harness::Swatch same(page, 1, 2, 3);
    same.setPosition(13, 17, false);
    same.setSize(overlay.width(), overlay.height());
    const int32_t oldX = overlay.x(false);
    const int32_t oldY = overlay.y(false);
    overlay.centerOn(same);
    EXPECT_EQ(overlay.x(), same.x());
    EXPECT_EQ(overlay.y(), same.y());
    overlay.centerOn(same, 5, -7);
    EXPECT_EQ(overlay.x(), same.x() + 5);
    EXPECT_EQ(overlay.y(), same.y() - 7);
    overlay.setPosition(oldX, oldY, false);

    // Without a timer the overlay stays at full opacity.
    for (int i = 0; i < 5; ++i) h->frame();
    EXPECT_DOUBLE_EQ(overlay.opacity(), 1.0);

    int ticks = 0;
    while (overlay.isVisible() && ticks < 100) {
        const double before = overlay.opacity();
        overlay.fadeTick();
        ++ticks;
        if (overlay.isVisible()) {
            EXPECT_DOUBLE_EQ(overlay.opacity(), before * 0.8);
        }
    }
    EXPECT_EQ(ticks, 62);
    EXPECT_FALSE(overlay.isVisible());
    overlay.timer().stop();
    overlay.setVisible(true);
    EXPECT_DOUBLE_EQ(overlay.opacity(), 1.0);

    // The real timer: the wait, then the ticks on the GUI thread until the overlay hides.
    overlay.fadeOutAfter(0.05);
    EXPECT_TRUE(h->runUntil([&] { return !overlay.isVisible(); }, std::chrono::seconds(20)));
    overlay.timer().stop();
    overlay.setVisible(true);
    EXPECT_DOUBLE_EQ(overlay.opacity(), 1.0);
}

const std::string kKeptPanels = std::string(FERRULE_TEST_DATA_DIR) + "/panels_recording.xml";

// The kept recording (made from real X input by panels_page_x_input_test.cpp): a press on the
// button, the first drag by the tab bar and a later one, '-' twice and '+' over the panel,
// with a screenshot after the drags and after the keys that the replay compares.
TEST(PanelsRecording, ReplaysInProcessWithEveryScreenshotEqual) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    harness_test::Harness h("panels");
    harness_test::replayRecording(h, kKeptPanels, home);
    auto* page = dynamic_cast<Gui::harness::PanelsPage*>(h.window.pageObject());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->clicks, 1);
    EXPECT_EQ(page->panel->x(), 130);
    EXPECT_EQ(page->panel->y(), 110);
    EXPECT_NEAR(page->panel->transparency(), 0.1, 1e-9);
    const fixtures::RgbaImage last = h.grabFrame();
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/panels_last_frame.png", last,
                                harness_test::goldenTolerance(last.width, last.height));
}

TEST(PanelsRecording, ReplaysThroughTheHarnessProgram) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    env.set("GTEST_TOTAL_SHARDS", nullptr);
    env.set("GTEST_SHARD_INDEX", nullptr);
    harness_test::expectHarnessProgramReplays(GUI_HARNESS_PATH, "panels", kKeptPanels, home);
}

}  // namespace panel_gui_test
}  // namespace
