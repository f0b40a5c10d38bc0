// The file-system panel's preview mode on the harness page "previews" in the test's process:
// the switcher turns the clip rows into 100-pixel rows with thumbnails and captions while the
// folder row stays a list row, the pointer scrubs across the sequence's thumbnail, list mode
// brings the 20-pixel rows back and cancels the thumbnails still queued, and a panel without
// a preview thread shows file names and asks for nothing; golden frames of the list,
// thumbnail and scrubbed states. Needs a display.
#include "gui/components/file_system_item.h"
#include "gui/components/file_system_scanner.h"
#include "gui/components/image_preview.h"
#include "foundation/tests/scoped_env.h"
#include "gui/components/tests/component_suite.h"
#include "gui/testing/harness/previews_page.h"
#include "gui/widgets/button.h"
#include "gui/widgets/tests/frame_pixels.h"
#include "gui/widgets/tree.h"
#include "testing/gui/preview/test_preview_thread.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace previews_page_gui_test {

using GuiComponents::FileSystemItem;
using GuiComponents::TreeViewSwitcher;
using harness_test::pixelAt;

class PreviewsPageTest : public components_test::ComponentSuite {
protected:
    static void SetUpTestSuite() { startHarness("previews"); }
    static void TearDownTestSuite() { stopHarness(); }

    void SetUp() override {
        page = dynamic_cast<Gui::harness::PreviewsPage*>(h->window.pageObject());
        ASSERT_NE(page, nullptr);
        browser = page->browser.get();
        ASSERT_TRUE(h->runUntil([&] { return home() != nullptr && home()->childCount() == 3 && !home()->isRunning(); }));
    }
    void TearDown() override {
        if (browser != nullptr && browser->isPreviewMode()) click(browser->switcher()->listButton());
        if (page != nullptr) page->thread->release();
    }

    FileSystemItem* home() { return browser->root()->homeItem(); }
    FileSystemItem* row(int index) { return dynamic_cast<FileSystemItem*>(home()->child(index)); }
    bool allPreviewsDelivered() {
        for (int i = 0; i < 3; ++i) {
            GuiComponents::ImagePreviewElement* element = row(i)->previewElement();
            if (element == nullptr || !element->hasResult() || element->isBusy()) return false;
        }
        return true;
    }
    // A pointer move to a point of a row, x from the row's left edge at its depth.
    void moveOver(FileSystemItem* item, int x, int y) {
        Gui::Tree& tree = *browser->tree();
        Gui::MouseEvent move(tree.x(true) + 4 + item->depth() * item->indent() + x, tree.y(true) + item->top() + y, 2, 0);
        h->window.mouseMoveEvent(move);
        h->frame();
    }
    void expectGolden(const std::string& name) {
        const fixtures::RgbaImage frame = h->grabFrame();
        fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/" + name, frame,
                                    harness_test::goldenTolerance(frame.width, frame.height));
    }

    Gui::harness::PreviewsPage* page = nullptr;
    Gui::harness::PreviewBrowser* browser = nullptr;
};

TEST_F(PreviewsPageTest, PreviewModeShowsThumbnailsScrubsAndGoesBackToList) {
    EXPECT_EQ(row(0)->text(), "A001C003_[000000-000009].krf");
    EXPECT_EQ(row(1)->text(), "Clip.MOV");
    EXPECT_EQ(row(2)->text(), "Warm.klk");
    h->frame();
    expectGolden("previews_list.png");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(row(i)->rowHeight(), 20);

    click(browser->switcher()->previewButton());
    EXPECT_TRUE(browser->isPreviewMode());
    EXPECT_EQ(home()->rowHeight(), 20);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(row(i)->rowHeight(), 100) << i;
    ASSERT_TRUE(h->runUntil([&] { return allPreviewsDelivered(); }));
    GuiComponents::ImagePreviewElement& sequence = *row(0)->previewElement();
    EXPECT_EQ(sequence.shownFrame(), 4);
    EXPECT_EQ(sequence.frameCount(), 10);
    EXPECT_EQ(row(2)->previewElement()->titles(), std::vector<std::string>{"Look"});
    h->frame();
    EXPECT_TRUE(row(0)->isDrawnAsPreview());
    expectGolden("previews_thumbnails.png");

    // Into the row (the tree's hover), then across the thumbnail to its right edge.
    moveOver(row(0), 10, 50);
    moveOver(row(0), 20, 50);
    moveOver(row(0), fixtures::TestPreviewThread::kWidth + 5, 50);
    ASSERT_TRUE(h->runUntil([&] { return sequence.shownFrame() == 9 && !sequence.isBusy(); }));
    h->frame();
    const fixtures::RgbaImage scrubbed = h->grabFrame();
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    fixtures::TestPreviewThread::frameColour(9, red, green, blue);
    Gui::Tree& tree = *browser->tree();
    const int thumbnailX = tree.x(true) + 4 + row(0)->indent();
    EXPECT_TRUE(harness_test::near(pixelAt(scrubbed, thumbnailX + 80, tree.y(true) + row(0)->top() + 50),
                                   harness_test::Rgb{red, green, blue}));
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/previews_scrubbed.png", scrubbed,
                                harness_test::goldenTolerance(scrubbed.width, scrubbed.height));

    click(browser->switcher()->listButton());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(row(i)->rowHeight(), 20);
    h->frame();
    EXPECT_FALSE(row(0)->isDrawnAsPreview());
    expectGolden("previews_list.png");
}

// Thumbnails still queued when list mode comes back are withdrawn and their rows ask again
// on the next preview draw; the folder row never gets an element.
TEST_F(PreviewsPageTest, ListModeCancelsQueuedThumbnails) {
    // Fresh rows: Home listed again.
    browser->refresh();
    ASSERT_TRUE(h->runUntil([&] { return home() != nullptr && home()->childCount() == 3 && !home()->isRunning(); }));
    page->thread->hold();
    click(browser->switcher()->previewButton());
    ASSERT_TRUE(h->runUntil([&] { return row(2)->previewElement() != nullptr; }));
    const int before = page->thread->decodeCount();
    click(browser->switcher()->listButton());
    // The first row's decode may have begun; the others were queued and are reset.
    EXPECT_FALSE(row(2)->previewElement()->isPending());
    EXPECT_FALSE(row(2)->previewElement()->hasResult());
    EXPECT_EQ(home()->previewElement(), nullptr);
    page->thread->release();
    click(browser->switcher()->previewButton());
    ASSERT_TRUE(h->runUntil([&] { return allPreviewsDelivered(); }));
    EXPECT_GE(page->thread->decodeCount(), before + 2);
    EXPECT_EQ(row(1)->previewElement()->values().front(), "Clip.MOV");
}

// A panel whose preview thread is none: preview rows show the file name and post nothing.
TEST_F(PreviewsPageTest, APanelWithoutAPreviewThreadShowsFileNames) {
    GuiComponents::FileSystemPanel plain(page, Gui::harness::PreviewBrowser::kHomeKey);
    plain.setPosition(10, 10, false);
    plain.setSize(300, 300);
    plain.scanner()->setListQuickTime(true);
    plain.scanner()->start();
    FileSystemItem* plainHome = plain.root()->homeItem();
    ASSERT_TRUE(h->runUntil([&] { return plainHome->childCount() == 1 && !plainHome->isRunning(); }));
    plain.switcher()->setViewType(TreeViewSwitcher::PreviewMode);
    h->frame();
    auto* clip = dynamic_cast<FileSystemItem*>(plainHome->child(0));
    ASSERT_NE(clip->previewElement(), nullptr);
    EXPECT_EQ(clip->rowHeight(), 100);
    EXPECT_FALSE(clip->previewElement()->isPending());
    EXPECT_EQ(clip->previewElement()->thread(), nullptr);
    plain.setVisible(false);
}

const std::string kKept = std::string(FERRULE_TEST_DATA_DIR) + "/previews_recording.xml";

// The kept recording (made from real X input by previews_page_x_input_test.cpp): the switcher
// to preview mode, the pointer across the sequence's thumbnail to its last frame, the switcher
// back to list mode, with a screenshot after each step that the replay compares.
TEST(PreviewsRecording, ReplaysInProcessWithEveryScreenshotEqual) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    harness_test::Harness h("previews");
    harness_test::replayRecording(h, kKept, home);
    auto* page = dynamic_cast<Gui::harness::PreviewsPage*>(h.window.pageObject());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->browser->isPreviewMode());
    auto* sequence = dynamic_cast<FileSystemItem*>(page->browser->root()->homeItem()->child(0));
    ASSERT_NE(sequence->previewElement(), nullptr);
    EXPECT_EQ(sequence->previewElement()->shownFrame(), 9);
    const fixtures::RgbaImage last = h.grabFrame();
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/previews_last_frame.png", last,
                                harness_test::goldenTolerance(last.width, last.height));
}

TEST(PreviewsRecording, ReplaysThroughTheHarnessProgram) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    env.set("GTEST_TOTAL_SHARDS", nullptr);
    env.set("GTEST_SHARD_INDEX", nullptr);
    harness_test::expectHarnessProgramReplays(GUI_HARNESS_PATH, "previews", kKept, home);
}

}  // namespace previews_page_gui_test
}  // namespace
