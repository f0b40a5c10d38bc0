// The main window's layout as pure functions of the window size, the top strip's heights and
// the splitters' places, so that every rule can be checked without a window.
//
// From the top: the menu bar (20 pixels, when there is one), the header, then the browser
// column on the left (the file browser above the custom selection library, with the
// horizontal splitter between them) and the page on the right, with the vertical splitter
// between column and page. A splitter at 0 or less is not placed yet: its pane takes its
// default size (the column 520 pixels or a fifth of the width, whichever is larger; the file
// browser two thirds of the height below the header).
#pragma once

#include <cstdint>
#include <optional>

namespace FXR {

struct LayoutRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const LayoutRect&) const = default;
};

struct LayoutInput {
    int32_t width = 0;
    int32_t height = 0;
    bool hasMenuBar = false;
    int32_t headerHeight = 0;
    // The splitters' current places (window coordinates): the vertical one's x, the
    // horizontal one's y.
    int32_t verticalSplitterX = 0;
    int32_t horizontalSplitterY = 0;
};

struct MainWindowLayout {
    static constexpr int32_t kMenuBarHeight = 20;
    // The narrowest browser column of the default layout.
    static constexpr int32_t kMinimumBrowserWidth = 520;

    LayoutRect menuBar;  // empty without a menu bar
    LayoutRect header;
    LayoutRect fileBrowser;
    LayoutRect customBrowser;
    LayoutRect horizontalSplitter;
    LayoutRect verticalSplitter;
    LayoutRect mainPage;
};

MainWindowLayout layoutMainWindow(const LayoutInput& input);

// The vertical splitter's new x for a drag to window x p: never past w - w/10.
int32_t verticalSplitterDrag(int32_t p, int32_t windowWidth);

// The horizontal splitter's new y for a drag to window y p; nothing (the drag is ignored)
// unless p lies below the header, the browser's top controls and 5 pixels and above 90 % of
// the window height.
std::optional<int32_t> horizontalSplitterDrag(int32_t p, int32_t windowHeight, int32_t headerHeight,
                                              int32_t switcherHeight);

// How far a resize to windowHeight moves the horizontal splitter up (0: it stays), so that
// it never sits too low for the new height.
int32_t horizontalSplitterLift(int32_t splitterY, int32_t windowHeight, int32_t headerHeight);

// A floating panel's x (or y) that keeps it inside the window: no further than 5 pixels from
// the right (bottom) edge, and never above 5 pixels from the left (top) edge.
int32_t keptInsideWindow(int32_t position, int32_t size, int32_t windowSize);

}  // namespace FXR
