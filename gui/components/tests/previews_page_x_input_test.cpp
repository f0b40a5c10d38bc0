// The harness page "previews" driven by real X input (xdotool) on an X server of the
// process's own: the file-system panel goes to preview mode by its switcher, the pointer
// scrubs across the sequence's thumbnail, and list mode comes back; the recording is the one
// kept for the replay tests. Skips where xdotool or Xvfb is missing (scripts/install-deps
// installs both). FERRULE_KEEP_RECORDING=<path> copies the recording there (to refresh the
// kept one in gui/components/tests/data/ on purpose, together with its last frame).
#include "gui/components/file_system_item.h"
#include "gui/components/image_preview.h"
#include "gui/testing/harness/previews_page.h"
#include "gui/widgets/button.h"
#include "gui/widgets/tests/x_input_page.h"
#include "gui/widgets/tree.h"
#include "testing/gui/preview/test_preview_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace previews_page_x_input_test {

using GuiComponents::FileSystemItem;
using Gui::harness::PreviewsPage;

class PreviewsPageXInput : public harness_test::XInputPageTest {
protected:
    void SetUp() override {
        startPage("previews");
        if (HasFatalFailure() || IsSkipped()) return;
        page = dynamic_cast<PreviewsPage*>(h->window.pageObject());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(h->runUntil([&] { return home() != nullptr && home()->childCount() == 3 && !home()->isRunning(); }));
    }

    FileSystemItem* home() { return page->browser->root()->homeItem(); }
    FileSystemItem* row(int index) { return dynamic_cast<FileSystemItem*>(home()->child(index)); }
    void clickButton(Gui::Button& button) { click(button.x() + button.width() / 2, button.y() + button.height() / 2); }
    // A point over the sequence's thumbnail, x from its left edge.
    void pointAtThumbnail(int x) {
        Gui::Tree& tree = *page->browser->tree();
        FileSystemItem* sequence = row(0);
        pointTo(tree.x(true) + 4 + sequence->depth() * sequence->indent() + x, tree.y(true) + sequence->top() + 50);
    }

    PreviewsPage* page = nullptr;
};

TEST_F(PreviewsPageXInput, PreviewModeScrubbingAndListModeAreRecorded) {
    startRecording();
    clickButton(page->browser->switcher()->previewButton());
    ASSERT_TRUE(page->browser->isPreviewMode());
    ASSERT_TRUE(h->runUntil([&] {
        for (int i = 0; i < 3; ++i) {
            GuiComponents::ImagePreviewElement* element = row(i)->previewElement();
            if (element == nullptr || !element->hasResult() || element->isBusy()) return false;
        }
        return true;
    }));
    // A replay plays the screenshot this long after the click: the thumbnails are long in.
    idle(1000);
    recordScreenshot(true);

    GuiComponents::ImagePreviewElement& sequence = *row(0)->previewElement();
    for (int x : {10, 60, fixtures::TestPreviewThread::kWidth + 5}) {
        pointAtThumbnail(x);
        idle(100);
    }
    ASSERT_TRUE(h->runUntil([&] { return sequence.shownFrame() == 9 && !sequence.isBusy(); }));
    idle(1000);
    recordScreenshot(true);

    clickButton(page->browser->switcher()->listButton());
    EXPECT_FALSE(page->browser->isPreviewMode());
    EXPECT_EQ(row(0)->rowHeight(), 20);
    recordScreenshot(true);

    int screenshots = 0;
    int moves = 0;
    int presses = 0;
    for (const Gui::TestEvent& e : stopRecording(PreviewsPage::kWidth, PreviewsPage::kHeight)) {
        if (e.action == Gui::SCREENSHOT) ++screenshots;
        if (e.action == Gui::MOUSE_MOVE) ++moves;
        if (e.action == Gui::MOUSE_LEFT_PRESSED) ++presses;
    }
    EXPECT_EQ(screenshots, 3);
    EXPECT_EQ(presses, 2);
    EXPECT_GE(moves, 3);
}

}  // namespace previews_page_x_input_test
}  // namespace
