// The harness page "previews" in the test's process: the switcher turns the rows into
// 100-pixel preview rows with thumbnails and captions, scrubbing across the sequence's
// thumbnail shows its last frame, and list mode brings the 20-pixel rows back; golden frames
// of each. Needs a display.
#include "gui/components/image_preview.h"
#include "gui/testing/harness/previews_page.h"
#include "gui/widgets/button.h"
#include "gui/widgets/tests/frame_pixels.h"
#include "gui/components/tests/component_suite.h"
#include "testing/gui/preview/test_preview_thread.h"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace previews_page_gui_test {

using GuiComponents::TreeViewSwitcher;
using harness_test::pixelAt;

class PreviewsPageTest : public components_test::ComponentSuite {
protected:
    static void SetUpTestSuite() { startHarness("previews"); }
    static void TearDownTestSuite() { stopHarness(); }

    void expectGolden(const std::string& name) {
        const fixtures::RgbaImage frame = h->grabFrame();
        fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/" + name, frame,
                                    harness_test::goldenTolerance(frame.width, frame.height));
    }
};

TEST_F(PreviewsPageTest, PreviewModeShowsThumbnailsScrubsAndGoesBackToList) {
    auto& page = dynamic_cast<Gui::harness::PreviewsPage&>(*h->window.pageObject());
    Gui::harness::PreviewRows& rows = *page.previewRows;
    expectGolden("previews_list.png");
    EXPECT_EQ(rows.rowHeight(), 20);

    click(page.switcher->previewButton());
    EXPECT_EQ(rows.viewType(), TreeViewSwitcher::PreviewMode);
    EXPECT_EQ(rows.rowHeight(), 100);
    ASSERT_TRUE(h->runUntil([&] {
        for (const auto& row : rows.rows)
            if (!row.element || !row.element->hasResult() || row.element->isBusy()) return false;
        return true;
    }));
    GuiComponents::ImagePreviewElement& sequence = *rows.rows[0].element;
    EXPECT_EQ(sequence.shownFrame(), 4);
    h->frame();
    expectGolden("previews_thumbnails.png");

    // Across the sequence's thumbnail (it starts 5 pixels into the rows) to its right edge.
    const int y = rows.y() + 50;
    for (int x : {rows.x() + 5 + 20, rows.x() + 5 + 160}) {
        Gui::MouseEvent move(x, y, 2, 0);
        h->window.mouseMoveEvent(move);
    }
    ASSERT_TRUE(h->runUntil([&] { return sequence.shownFrame() == 9 && !sequence.isBusy(); }));
    h->frame();
    const fixtures::RgbaImage scrubbed = h->grabFrame();
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    fixtures::TestPreviewThread::frameColour(9, red, green, blue);
    EXPECT_TRUE(harness_test::near(pixelAt(scrubbed, rows.x() + 5 + 80, rows.y() + 50), harness_test::Rgb{red, green, blue}));
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/previews_scrubbed.png", scrubbed,
                                harness_test::goldenTolerance(scrubbed.width, scrubbed.height));

    click(page.switcher->listButton());
    EXPECT_EQ(rows.rowHeight(), 20);
    expectGolden("previews_list.png");
}

}  // namespace previews_page_gui_test
}  // namespace
