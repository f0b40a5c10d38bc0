// The tree view drawn with the harness skin on the "tree" page, in the test's process: the
// stripes of an empty tree, the drag image, the inline editor's place and its end when the row
// scrolls out, a worker filling the tree while frames are drawn, and the kept recording.
// Needs a display.
#include "foundation/tests/scoped_env.h"
#include "gui/testing/harness/tree_page.h"
#include "gui/testing/tests/harness_fixture.h"
#include "gui/widgets/label.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/text_field.h"
#include "gui/widgets/tree.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace tree_page_gui_test {

using Gui::TreeItem;
using harness_test::Harness;

struct Rgb {
    int r, g, b;
};

Rgb pixelAt(const fixtures::RgbaImage& image, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * image.width + x) * 4;
    return Rgb{image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

// Pixels of a rectangle brighter than 180 in every channel: drawn text.
int brightPixels(const fixtures::RgbaImage& image, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb p = pixelAt(image, x, y);
            if (p.r > 180 && p.g > 180 && p.b > 180) ++count;
        }
    return count;
}

struct TreePageTest : ::testing::Test {
    TreePageTest() {
        env.set("HOME", home.path().c_str());
        h = std::make_unique<Harness>("tree");
        page = dynamic_cast<Gui::harness::TreePage*>(h->window.pageObject());
    }
    void press(int x, int y) {
        Gui::MouseEvent event(x, y, 0, 0);
        page->tree->mousePressEvent(event);
    }
    void move(int x, int y) {
        Gui::MouseEvent event(x, y, 2, 0);
        page->tree->mouseMoveEvent(event);
    }
    void release(int x, int y) {
        Gui::MouseEvent event(x, y, 0, 0);
        page->tree->mouseReleaseEvent(event);
    }

    fixtures::TempDir home;
    ScopedEnv env;
    std::unique_ptr<Harness> h;
    Gui::harness::TreePage* page = nullptr;
};

TEST_F(TreePageTest, AHiddenEmptyRootDrawsOnlyTheStripes) {
    ASSERT_NE(page, nullptr);
    Gui::Tree empty(page);
    empty.setPosition(320, 100, false);
    empty.setSize(150, 100);
    empty.setRootVisible(false);
    const fixtures::RgbaImage frame = h->grabFrame();
    for (int row = 0; row < 5; ++row) {
        const Rgb expected = row % 2 == 0 ? Rgb{0x2C, 0x2C, 0x2C} : Rgb{0x31, 0x31, 0x31};
        for (int x : {322, 380, 430}) {
            const Rgb p = pixelAt(frame, x, 100 + row * 20 + 10);
            EXPECT_EQ(p.r, expected.r) << "row " << row << " x " << x;
            EXPECT_EQ(p.g, expected.g);
            EXPECT_EQ(p.b, expected.b);
        }
    }
}

TEST_F(TreePageTest, TheDragImageFollowsThePointer) {
    ASSERT_NE(page, nullptr);
    const int rowY = 10 + 5 * 20 + 10;  // "Looks"
    const fixtures::RgbaImage before = h->grabFrame();
    EXPECT_EQ(brightPixels(before, 350, 290, 430, 312), 0);
    move(100, rowY);
    press(100, rowY);
    move(106, rowY);
    ASSERT_EQ(page->tree->draggedItem(), page->looks);
    move(400, 300);
    const fixtures::RgbaImage dragging = h->grabFrame();
    // Drawn at the pointer less the grab point (90, 10): its text starts at 310 + 49.
    EXPECT_GT(brightPixels(dragging, 355, 292, 430, 312), 20);
    release(400, 300);
    EXPECT_EQ(page->status->text(), "released: 1");
    const fixtures::RgbaImage after = h->grabFrame();
    EXPECT_EQ(brightPixels(after, 350, 290, 430, 312), 0);
}

TEST_F(TreePageTest, TheEditorSitsOnItsRowAndEndsWhenTheRowScrollsOut) {
    ASSERT_NE(page, nullptr);
    page->tree->selectItem(page->untitled, false, false);
    page->untitled->beginEdit();
    h->frame();
    Gui::TextField* editor = page->untitled->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->x(), 10 + 4 + 2 * 22 + 5);
    EXPECT_EQ(editor->y(), 10 + 6 * 20 + (20 - editor->height()) / 2);
    EXPECT_EQ(editor->width(), 300 - 15 - (4 + 2 * 22 + 5) - 2);
    EXPECT_EQ(editor->text(), "");
    page->tree->verticalScrollbar()->setValue(60);
    h->frame();
    EXPECT_TRUE(page->untitled->isEditing());
    page->tree->verticalScrollbar()->setValue(140);
    h->frame();
    EXPECT_FALSE(page->untitled->isEditing());
    EXPECT_EQ(page->tree->editItem(), nullptr);
    EXPECT_EQ(page->untitled->text(), "Untitled");
}

// A press in the cancel area of the running task's bar (both edges) only cancels the task;
// just before the area it selects the row.
TEST_F(TreePageTest, APressInTheCancelAreaOfARunningTaskOnlyCancels) {
    ASSERT_NE(page, nullptr);
    h->frame();  // the bar is drawn: the area is known
    Gui::TaskItem& task = *page->task;
    ASSERT_TRUE(task.isRunning());
    const int32_t areaX = task.cancelAreaX();
    const int32_t areaWidth = task.cancelAreaWidth();
    ASSERT_GT(areaWidth, 0);
    const int32_t treeX = page->tree->x();
    const int32_t y = 10 + 7 * 20 + 10;  // "Scanning"
    ASSERT_EQ(page->tree->itemAt(areaX, y - page->tree->y()), &task);
    for (int32_t x : {areaX, areaX + areaWidth / 2, areaX + areaWidth}) {
        task.setCancelled(false);
        press(treeX + x, y);
        release(treeX + x, y);
        EXPECT_TRUE(task.isCancelled()) << x;
        EXPECT_TRUE(page->tree->selectedItems().empty()) << x;
    }
    task.setCancelled(false);
    press(treeX + areaX - 1, y);
    release(treeX + areaX - 1, y);
    EXPECT_FALSE(task.isCancelled());
    EXPECT_EQ(page->tree->currentItem(), &task);
}

// A worker adds 20,000 rows under a running task, renames and reports progress while the GUI
// thread draws frames and clicks, until the worker is done (at least 20 frames, at most 300);
// clean under the sanitizers.
TEST_F(TreePageTest, AWorkerFillsTheTreeWhileFramesAreDrawn) {
    ASSERT_NE(page, nullptr);
    Gui::Tree& tree = *page->tree;
    auto* folder = new Gui::TaskItem(&tree);
    folder->setText("Filling");
    folder->setExpandable(true);
    folder->setExpanded(true);
    tree.root()->insertChild(folder, 0);
    std::atomic<bool> done{false};
    folder->setRunning(true);
    std::thread worker([&]() {
        constexpr uint32_t kRows = 20000;
        for (uint32_t i = 0; i < kRows && !folder->isCancelled(); ++i) {
            auto* row = new TreeItem(&tree);
            row->setText("entry " + std::to_string(i));
            folder->insertChild(row, -1);
            if (i % 7 == 0) row->setText("renamed " + std::to_string(i));
            if (i % 100 == 0) {
                folder->setProgress(i, kRows);
                folder->setSubProgress(0.5);
                tree.updateScrollRange();
            }
        }
        tree.relayout();
        folder->setRunning(false);
        done = true;
    });
    for (int frame = 0; frame < 300 && (frame < 20 || !done.load()); ++frame) {
        h->frame(0);
        const int y = 10 + (frame % 14) * 20 + 10;
        move(150, y);
        press(150, y);
        release(150, y);
        if (frame % 50 == 0) tree.verticalScrollbar()->setValue(frame * 40);
    }
    worker.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(folder->childCount(), 20000);
    ASSERT_TRUE(h->runUntil([&] { return tree.verticalScrollbar()->range() > 20000 * 20; }));
    EXPECT_EQ(folder->child(7)->text(), "renamed 7");
    tree.removeItem(folder);
    h->frame();
}

}  // namespace tree_page_gui_test
}  // namespace

namespace {
namespace tree_page_gui_test {

const std::string kKept = std::string(FERRULE_TEST_DATA_DIR) + "/tree_recording.xml";

// The kept recording (made from real X input by tree_page_x_input_test.cpp): a row opened by
// its arrow and one by a double click, a selection, wheel turns, Enter, a typed name and
// Enter, a press moved 5 pixels and one moved 6 (a drag, with a screenshot of its image),
// with a screenshot after each step that the replay compares.
TEST(TreeRecording, ReplaysInProcessWithEveryScreenshotEqual) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    Harness h("tree");
    harness_test::replayRecording(h, kKept, home);
    auto* page = dynamic_cast<Gui::harness::TreePage*>(h.window.pageObject());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->dayOne->isExpanded());
    EXPECT_TRUE(page->looks->isExpanded());
    EXPECT_EQ(page->untitled->text(), "Graded");
    EXPECT_EQ(page->status->text(), "released: 1");
    EXPECT_EQ(page->tree->draggedItem(), nullptr);
    const fixtures::RgbaImage last = h.grabFrame();
    ASSERT_EQ(last.width, Gui::harness::TreePage::kWidth);
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/tree_last_frame.png", last,
                                harness_test::goldenTolerance(last.width, last.height));
}

TEST(TreeRecording, ReplaysThroughTheHarnessProgram) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    env.set("GTEST_TOTAL_SHARDS", nullptr);
    env.set("GTEST_SHARD_INDEX", nullptr);
    harness_test::expectHarnessProgramReplays(GUI_HARNESS_PATH, "tree", kKept, home);
}

}  // namespace tree_page_gui_test
}  // namespace
