// The main window's layout rules, the header's source rectangles and the title texts, all
// without a display.
#include "app/main_window.h"
#include "app/main_window_layout.h"
#include "app/window_header.h"
#include "gui/testing/test_handler.h"

#include <gtest/gtest.h>

namespace {

using FXR::LayoutInput;
using FXR::LayoutRect;

// Every test starts here: the given size and a 32-pixel header, with the other fields left at the
// defaults that the tests below read as no menu bar and unplaced splitters.
LayoutInput fresh(int32_t w, int32_t h) {
    LayoutInput in;
    in.width = w;
    in.height = h;
    in.headerHeight = 32;
    return in;
}

// The column is the larger of 520 and width / 5 in integers, so 2604 / 5 = 520.8 still gives 520
// while 2605 gives 521 and 3840 gives 768.
TEST(MainWindowLayoutTest, DefaultColumnIs520OrAFifthOfTheWidth) {
    const struct {
        int32_t width;
        int32_t column;
    } cases[] = {{1280, 520}, {1632, 520}, {2600, 520}, {2604, 520}, {2605, 521}, {2610, 522}, {3840, 768}};
    for (const auto& c : cases) {
        const FXR::MainWindowLayout l = FXR::layoutMainWindow(fresh(c.width, 918));
        EXPECT_EQ(l.fileBrowser.width, c.column) << c.width;
        EXPECT_EQ(l.customBrowser.width, c.column) << c.width;
        // The splitter sits 2 pixels right of the column and is 4 shorter than the space below the
        // header (918 - 32 - 4 = 882).
        EXPECT_EQ(l.verticalSplitter, (LayoutRect{c.column + 2, 32, 2, 918 - 32 - 4})) << c.width;
        // The main page starts 2 pixels past the splitter and keeps a 2-pixel margin at the right
        // edge, hence the width - column - 6.
        EXPECT_EQ(l.mainPage, (LayoutRect{c.column + 4, 32, c.width - c.column - 6, 918 - 32 - 2})) << c.width;
    }
}

TEST(MainWindowLayoutTest, FileBrowserTakesTwoThirdsBelowTheHeader) {
    // No menu bar: the header at the top.
    FXR::MainWindowLayout l = FXR::layoutMainWindow(fresh(1632, 918));
    EXPECT_EQ(l.menuBar, LayoutRect{});
    EXPECT_EQ(l.header, (LayoutRect{0, 0, 1632, 32}));
    // The browser height is truncated, not rounded, so 589.33 becomes 589.
    EXPECT_EQ(l.fileBrowser, (LayoutRect{2, 32, 520, 589}));  // (918 - 34) / 1.5 = 589.33
    // Its top is 32 + 589 + 2 = 623, and its height 918 - 589 - 36 = 293 fills the rest.
    EXPECT_EQ(l.customBrowser, (LayoutRect{2, 623, 520, 918 - 589 - 32 - 4}));
    // The custom browser ends 2 pixels above the bottom edge.
    EXPECT_EQ(l.customBrowser.y + l.customBrowser.height, 918 - 2);
    EXPECT_EQ(l.horizontalSplitter, (LayoutRect{2, 625, 520, 2}));
    // With a menu bar everything moves down by 20.
    LayoutInput in = fresh(1632, 918);
    in.hasMenuBar = true;
    l = FXR::layoutMainWindow(in);
    EXPECT_EQ(l.menuBar, (LayoutRect{0, 0, 1632, 20}));
    EXPECT_EQ(l.header, (LayoutRect{0, 20, 1632, 32}));
    // Adding the 20-pixel bar shrinks the space as well as moving it: (918 - 54) / 1.5 = 576.
    EXPECT_EQ(l.fileBrowser, (LayoutRect{2, 52, 520, 576}));  // (918 - 54) / 1.5
}

TEST(MainWindowLayoutTest, PlacedSplittersSetThePanesAndZeroReturnsToTheDefault) {
    LayoutInput in = fresh(1632, 918);
    in.verticalSplitterX = 700;
    in.horizontalSplitterY = 400;
    FXR::MainWindowLayout l = FXR::layoutMainWindow(in);
    // A placed vertical splitter at 700 gives the browser 700 - 2 = 698 pixels, and one at 400
    // gives it 400 - 32 - 2 = 366 rows.
    EXPECT_EQ(l.fileBrowser, (LayoutRect{2, 32, 698, 400 - 32 - 2}));
    EXPECT_EQ(l.horizontalSplitter, (LayoutRect{2, 400, 698, 2}));
    EXPECT_EQ(l.verticalSplitter.x, 700);
    EXPECT_EQ(l.mainPage.x, 702);
    // Zero and every negative position tried fall back to the 520 default.
    for (int32_t x : {0, -1, -500}) {
        in.verticalSplitterX = x;
        l = FXR::layoutMainWindow(in);
        EXPECT_EQ(l.fileBrowser.width, 520) << x;
        EXPECT_EQ(l.verticalSplitter.x, 522) << x;
    }
}

TEST(MainWindowLayoutTest, SplitterDragLimits) {
    // Vertical: never past w - w/10; 0 and below pass (the layout then uses the default).
    EXPECT_EQ(FXR::verticalSplitterDrag(800, 1632), 800);
    EXPECT_EQ(FXR::verticalSplitterDrag(1469, 1632), 1469);
    // The limit here is 1632 - 1632 / 10 = 1632 - 163 = 1469, so 1469 passes unchanged and 1500 is
    // clamped to it.
    EXPECT_EQ(FXR::verticalSplitterDrag(1500, 1632), 1632 - 163);
    EXPECT_EQ(FXR::verticalSplitterDrag(0, 1632), 0);
    EXPECT_EQ(FXR::verticalSplitterDrag(-40, 1632), -40);
    // Horizontal: only strictly between header + switcher + 5 and h - h/10.
    const struct {
        int32_t p;
        bool taken;
    } cases[] = {{37, false}, {38, true}, {400, true}, {826, true}, {827, false}, {0, false}, {-5, false}};
    for (const auto& c : cases) {
        const auto y = FXR::horizontalSplitterDrag(c.p, 918, 32, 0);
        EXPECT_EQ(y.has_value(), c.taken) << c.p;
        if (y) {
            EXPECT_EQ(*y, c.p);
        }
    }
    // A 20-pixel switcher raises the lower bound to 57, which rejects 50.
    EXPECT_FALSE(FXR::horizontalSplitterDrag(50, 918, 32, 20).has_value());
}

TEST(MainWindowLayoutTest, AResizeLiftsASplitterThatWouldSitTooLow) {
    EXPECT_EQ(FXR::horizontalSplitterLift(700, 918, 32), 0);
    EXPECT_EQ(FXR::horizontalSplitterLift(700, 764, 32), 0);
    EXPECT_EQ(FXR::horizontalSplitterLift(700, 763, 32), 1);
    // With header 32 the lift is how far the splitter lies below height - 64: 775 - 64 = 711, and
    // 800 - 711 = 89; a height of 764 leaves 700 exactly at the limit.
    EXPECT_EQ(FXR::horizontalSplitterLift(800, 775, 32), 89);
}

TEST(MainWindowLayoutTest, TheAutomationPanelStaysInsideTheWindow) {
    struct Case {
        int32_t position, size, window, expected;
    };
    const Case cases[] = {
        {1515, 400, 1920, 1515},  // inside: stays
        {1515, 400, 1280, 875},   // past the right edge: 5 pixels from it
        {-30, 400, 1280, 5},      // left of the window
        {300, 400, 300, 5},       // a window narrower than the panel
        {6, 86, 775, 6},
        {5, 86, 775, 5},
        {2147483000, 86, 775, 684},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FXR::keptInsideWindow(c.position, c.size, c.window), c.expected) << c.position << " " << c.window;
}

TEST(WindowHeaderTest, SourceRectanglesForTheImageWidth) {
    const auto pieces = FXR::headerPieces(600, 32, 1632, 32);
    // Arguments are image width and height, then header width and height; the left 300 image
    // columns are copied unscaled.
    EXPECT_EQ(pieces[0], (FXR::HeaderPiece{0, 0, 300, 32, 0, 0, 300, 32}));
    // Image columns 300 to 400 stretch across 1632 - 300 - 150 = 1182 pixels.
    EXPECT_EQ(pieces[1], (FXR::HeaderPiece{300, 0, 100, 32, 300, 0, 1182, 32}));
    EXPECT_EQ(pieces[2], (FXR::HeaderPiece{450, 0, 150, 32, 1482, 0, 150, 32}));
    // The right end always comes from the image's last 150 columns.
    EXPECT_EQ(FXR::headerPieces(256, 32, 1280, 32)[2].sourceX, 106);
    // A header narrower than its ends draws no middle.
    EXPECT_EQ(FXR::headerPieces(600, 32, 400, 32)[1].width, 0);
}

// The title is the base text, then " - " and the file if one is set, then "*" if modified, then a
// banner only for recording or playing; the paused states add nothing.
TEST(MainWindowTitleTest, Texts) {
    using Handler = Gui::GuiTestHandler;
    const struct {
        std::string file;
        bool modified;
        int state;
        std::string title;
    } cases[] = {
        {"", false, Handler::Idle, "FXR 4.4.0.0 (rev. 145112)"},
        {"/x/sel.xml", false, Handler::Idle, "FXR 4.4.0.0 (rev. 145112) - /x/sel.xml"},
        {"sel.xml", true, Handler::Idle, "FXR 4.4.0.0 (rev. 145112) - sel.xml*"},
        {"", true, Handler::Recording, "FXR 4.4.0.0 (rev. 145112)* +++ RECORDING +++"},
        {"FXR Title", true, Handler::Playing, "FXR 4.4.0.0 (rev. 145112) - FXR Title* +++ PLAYING +++"},
        {"", false, Handler::RecordingPaused, "FXR 4.4.0.0 (rev. 145112)"},
        {"", false, Handler::PlayingPaused, "FXR 4.4.0.0 (rev. 145112)"},
    };
    for (const auto& c : cases) EXPECT_EQ(FXR::MainWindow::titleFor(c.file, c.modified, c.state), c.title);
}

}  // namespace
