// The widgets drawn with the harness skin on the "scrolling" page, in the test's process.
// Needs a display.
#include "foundation/tests/scoped_env.h"
#include "gui/core/font.h"
#include "gui/testing/harness/scrolling_page.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"
#include "gui/testing/tests/harness_fixture.h"
#include "gui/widgets/tests/frame_pixels.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
namespace scrolling_page_gui_test {

using harness_test::Harness;

using harness_test::near;
using harness_test::pixelAt;
using harness_test::Rgb;

struct PageTest : ::testing::Test {
    PageTest() {
        env.set("HOME", home.path().c_str());
        h = std::make_unique<Harness>("scrolling");
        page = dynamic_cast<Gui::harness::ScrollingPage*>(h->window.pageObject());
    }

    fixtures::TempDir home;
    ScopedEnv env;
    std::unique_ptr<Harness> h;
    Gui::harness::ScrollingPage* page = nullptr;
};

TEST_F(PageTest, AVerticalBarIsTheHorizontalOneTurned) {
    ASSERT_NE(page, nullptr);
    Gui::Scrollbar across(page, Gui::Scrollbar::Horizontal);
    Gui::Scrollbar down(page, Gui::Scrollbar::Vertical);
    across.setPosition(10, 340);
    across.setSize(80, 15);
    down.setPosition(120, 325);
    down.setSize(15, 80);
    for (Gui::Scrollbar* bar : {&across, &down}) {
        bar->setRange(400);
        bar->setPageSize(100);
        bar->setValue(100, true);  // a 20-pixel thumb from 20 to 40
    }
    const fixtures::RgbaImage frame = h->grabFrame();
    ASSERT_EQ(frame.width, Gui::harness::ScrollingPage::kWidth);
    int differing = 0;
    for (int q = 0; q < 80; ++q)
        for (int r = 0; r < 15; ++r)
            if (!near(pixelAt(frame, 10 + q, 340 + r), pixelAt(frame, 120 + 14 - r, 325 + q))) ++differing;
    EXPECT_EQ(differing, 0);
    // The thumb stands out from the track along the middle row, and the vertical bar's drawing
    // stays within its 15 columns.
    EXPECT_FALSE(near(pixelAt(frame, 10 + 30, 340 + 7), pixelAt(frame, 10 + 60, 340 + 7)));
    EXPECT_FALSE(near(pixelAt(frame, 120 + 7, 325 + 30), pixelAt(frame, 120 + 7, 325 + 60)));
    EXPECT_TRUE(near(pixelAt(frame, 119, 360), Rgb{80, 80, 80}, 0));
    EXPECT_TRUE(near(pixelAt(frame, 135, 360), Rgb{80, 80, 80}, 0));
}

TEST_F(PageTest, TabTitlesShowTheirState) {
    ASSERT_NE(page, nullptr);
    Gui::Font* font = h->window.defaultFont();
    ASSERT_NE(font, nullptr);
    const fixtures::RgbaImage frame = h->grabFrame();
    // Alpha is current, Beta enabled, Gamma disabled: each title is drawn in one grey over a
    // darker tab, so its brightest pixels are that grey.
    const int greys[] = {215, 145, 80};
    for (int i = 0; i < 3; ++i) {
        const Gui::Tab::Entry& entry = page->tabs->entry(i);
        SCOPED_TRACE(entry.title);
        const int left = 340 + page->tabs->tabX(i) + (entry.width - entry.textWidth) / 2;
        const int top = 250 + (24 - font->size()) / 2;
        int brightest = 0;
        for (int y = top; y < top + font->size() + 4; ++y)
            for (int x = left; x < left + entry.textWidth; ++x) {
                const Rgb p = pixelAt(frame, x, y);
                brightest = std::max({brightest, p.r, p.g, p.b});
            }
        EXPECT_NEAR(brightest, greys[i], 1);
    }
}

// The columns of a slider's row that change between two values. The handle is drawn 3 pixels
// left of its pixel; its disc covers columns 2 to 9 of its 12.
std::vector<int> changedColumns(const fixtures::RgbaImage& a, const fixtures::RgbaImage& b, int top) {
    std::vector<int> columns;
    for (int x = 0; x < 215; ++x)
        for (int y = top; y < top + 16; ++y)
            if (!near(pixelAt(a, x, y), pixelAt(b, x, y), 0)) {
                columns.push_back(x);
                break;
            }
    return columns;
}

std::vector<int> span(int from, int to) {
    std::vector<int> columns;
    for (int x = from; x < to; ++x) columns.push_back(x);
    return columns;
}

TEST_F(PageTest, SliderHandlesStandWhereTheValuesPutThem) {
    ASSERT_NE(page, nullptr);
    struct Case {
        Gui::Slider* slider;
        int top;
        int first, second;
        int firstPixel, secondPixel;  // (200 - 6) / 99 pixels per value, truncated
    };
    const Case cases[] = {
        {page->slider.get(), 250, 20, 60, 39, 117},
        {page->invertedSlider.get(), 275, 20, 99, 154, 0},
    };
    for (const Case& c : cases) {
        c.slider->setValue(c.first, true);
        const fixtures::RgbaImage before = h->grabFrame();
        c.slider->setValue(c.second, true);
        const fixtures::RgbaImage after = h->grabFrame();
        EXPECT_EQ(c.slider->valueToPixel(c.first), c.firstPixel);
        EXPECT_EQ(c.slider->valueToPixel(c.second), c.secondPixel);
        const int lower = 10 + std::min(c.firstPixel, c.secondPixel) - 3;
        const int upper = 10 + std::max(c.firstPixel, c.secondPixel) - 3;
        std::vector<int> expected = span(lower + 2, lower + 10);
        for (int x : span(upper + 2, upper + 10)) expected.push_back(x);
        EXPECT_EQ(changedColumns(before, after, c.top), expected);
    }
}

TEST_F(PageTest, LimitsGreyTheGrooveOutsideThemAndTintAHandleBeyondThem) {
    ASSERT_NE(page, nullptr);
    Gui::Slider& slider = *page->slider;
    slider.setValue(10, true);
    const fixtures::RgbaImage before = h->grabFrame();
    slider.setLimitMinimum(30);
    slider.setLimitMaximum(60);
    slider.setLimitsEnabled(true);
    const fixtures::RgbaImage after = h->grabFrame();
    EXPECT_EQ(slider.value(), 10);  // limits bind new values only
    const int groove = 250 + 6;
    const auto brightness = [](Rgb p) { return p.r + p.g + p.b; };
    // Left of the lower limit's pixel (58) and right of the upper one's (117), the groove is
    // covered again in a dimming grey; between them it is unchanged.
    for (int x : {10 + 40, 10 + 160}) {
        SCOPED_TRACE(x);
        EXPECT_LT(brightness(pixelAt(after, x, groove)), brightness(pixelAt(before, x, groove)));
    }
    EXPECT_TRUE(near(pixelAt(before, 10 + 90, groove), pixelAt(after, 10 + 90, groove), 0));
    // The handle of a value outside the limits is drawn through (1, 0.5, 0.5): its green and
    // blue halve.
    const int handleX = 10 + slider.handlePixel() + 3;
    const Rgb plain = pixelAt(before, handleX, 250 + 7);
    const Rgb tinted = pixelAt(after, handleX, 250 + 7);
    EXPECT_LT(tinted.b, plain.b - 20) << tinted.b << " " << plain.b;
    EXPECT_LT(tinted.g, plain.g - 10) << tinted.g << " " << plain.g;
}

}  // namespace scrolling_page_gui_test
}  // namespace

namespace {
namespace scrolling_page_gui_test {

const std::string kKept = std::string(FERRULE_TEST_DATA_DIR) + "/scrolling_recording.xml";


// The kept recording (made from real X input by scrolling_page_x_input_test.cpp): wheel turns,
// track clicks and a thumb drag, slider clicks and drags, tab switches and a splitter drag,
// with a screenshot after each step that the replay compares.
TEST(ScrollingRecording, ReplaysInProcessWithEveryScreenshotEqual) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    Harness h("scrolling");
    harness_test::replayRecording(h, kKept, home);
    auto* page = dynamic_cast<Gui::harness::ScrollingPage*>(h.window.pageObject());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->area->horizontalScrollbar()->value(), 353);
    EXPECT_EQ(page->slider->value(), 76);
    EXPECT_EQ(page->tabs->currentPage(), page->alphaPage.get());
    const fixtures::RgbaImage last = h.grabFrame();
    ASSERT_EQ(last.width, Gui::harness::ScrollingPage::kWidth);
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/scrolling_last_frame.png", last,
                                harness_test::goldenTolerance(last.width, last.height));
}

TEST(ScrollingRecording, ReplaysThroughTheHarnessProgram) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    env.set("GTEST_TOTAL_SHARDS", nullptr);
    env.set("GTEST_SHARD_INDEX", nullptr);
    harness_test::expectHarnessProgramReplays(GUI_HARNESS_PATH, "scrolling", kKept, home);
    std::string out;
    ASSERT_EQ(fixtures::runTool({GUI_HARNESS_PATH, "--page", "nothing"}, out), 2) << out;
    EXPECT_NE(out.find("no page 'nothing'; pages: squares buttons scrolling dialogs menus tree log"), std::string::npos) << out;
}

}  // namespace scrolling_page_gui_test
}  // namespace
