// The tree-view switcher on the harness window: list mode at start, clicks on either button
// (also on the one already active) signal, and its size. Needs a display.
#include "gui/components/tree_view_switcher.h"
#include "gui/core/png_image.h"
#include "gui/core/tooltip.h"
#include "gui/widgets/button.h"
#include "gui/components/tests/component_suite.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
namespace tree_view_switcher_gui_test {

using GuiComponents::TreeViewSwitcher;

// Runs on the harness's "squares" page; the test builds its own switcher on that window.
class TreeViewSwitcherTest : public components_test::ComponentSuite {
protected:
    static void SetUpTestSuite() { startHarness("squares"); }
    static void TearDownTestSuite() { stopHarness(); }

};

// Checks the initial state, the images, tooltips and layout, then that every click emits,
// including clicks on the button already active.
TEST_F(TreeViewSwitcherTest, StartsInListModeAndSignalsEveryClick) {
    TreeViewSwitcher switcher(&h->window);
    switcher.setPosition(100, 60, false);
    std::vector<TreeViewSwitcher::ViewType> signalled;
    // Records each emission in order, so the final check compares the whole sequence of signals,
    // not just the last mode.
    switcher.viewTypeChanged.connect([&](TreeViewSwitcher::ViewType type) { signalled.push_back(type); });
    EXPECT_EQ(switcher.name(), "Tree View Switcher");
    EXPECT_EQ(switcher.viewType(), TreeViewSwitcher::ListMode);
    EXPECT_TRUE(switcher.listButton().isToggled());
    EXPECT_FALSE(switcher.previewButton().isToggled());
    ASSERT_NE(switcher.listButton().image(), nullptr);
    EXPECT_EQ(switcher.listButton().image()->fileName(), "ButtonTreeViewNormal");
    EXPECT_EQ(switcher.previewButton().image()->fileName(), "ButtonTreeViewListThumbs");
    EXPECT_EQ(switcher.listButton().tooltip()->text(), "List mode");
    EXPECT_EQ(switcher.previewButton().tooltip()->text(), "Preview mode");

    const int listWidth = switcher.listButton().width();
    EXPECT_GT(listWidth, 0);
    // The width is both buttons plus the 2-pixel gap: if each button were 24 wide, the switcher
    // would be 50 wide and the preview button would sit at x 26.
    EXPECT_EQ(switcher.width(), listWidth + switcher.previewButton().width() + 2);
    EXPECT_EQ(switcher.height(), switcher.listButton().height());
    // The preview button's x within the switcher, as doResize places it.
    EXPECT_EQ(switcher.previewButton().x(false), listWidth + 2);

    // This first emission is ListMode, although list mode is already selected.
    click(switcher.listButton());  // the active one: signals again
    click(switcher.previewButton());
    EXPECT_EQ(switcher.viewType(), TreeViewSwitcher::PreviewMode);
    EXPECT_FALSE(switcher.listButton().isToggled());
    EXPECT_TRUE(switcher.previewButton().isToggled());
    // A second click on the active preview button emits PreviewMode again, the third entry below.
    click(switcher.previewButton());
    click(switcher.listButton());
    // Four clicks give four emissions, in click order.
    const std::vector<TreeViewSwitcher::ViewType> expected{TreeViewSwitcher::ListMode, TreeViewSwitcher::PreviewMode,
                                                           TreeViewSwitcher::PreviewMode, TreeViewSwitcher::ListMode};
    EXPECT_EQ(signalled, expected);
    EXPECT_TRUE(switcher.listButton().isToggled());
}

}  // namespace tree_view_switcher_gui_test
}  // namespace
