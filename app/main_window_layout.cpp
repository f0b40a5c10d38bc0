/*
 * Computes the main window's rectangles from a LayoutInput and bounds the splitters' drags, the
 * lift on a resize and the floating panels' places; sums that could overflow 32 bits are taken in
 * 64.
 */
#include "app/main_window_layout.h"

#include <algorithm>

namespace FXR {

// Worked case with no menu bar, 1600 x 900, header 40 and both splitters unplaced: c = 40, d =
// max(520, 320) = 520, g = 858 / 1.5 = 572, custom browser 284 high at y 614, page at x 524, 1074
// wide, 858 high.
MainWindowLayout layoutMainWindow(const LayoutInput& in) {
    MainWindowLayout out;
    const int32_t w = in.width;
    const int32_t h = in.height;
    int32_t m = 0;
    if (in.hasMenuBar) {
        out.menuBar = {0, 0, w, MainWindowLayout::kMenuBarHeight};
        m = MainWindowLayout::kMenuBarHeight;
    }
    out.header = {0, m, w, in.headerHeight};
    const int32_t c = in.headerHeight + m;

    // The column starts at x 2, so a splitter placed at x leaves it x - 2 wide.
    const int32_t d = in.verticalSplitterX > 0 ? in.verticalSplitterX - 2
                                               : std::max(MainWindowLayout::kMinimumBrowserWidth, w / 5);
    const int32_t g = in.horizontalSplitterY > 0 ? in.horizontalSplitterY - c - 2
                                                 : static_cast<int32_t>((h - c - 2) / 1.5);
    out.fileBrowser = {2, c, d, g};
    const int32_t customHeight = h - g - c - 4;
    out.customBrowser = {2, c + g + 2, d, customHeight};
    const int32_t splitterY = in.horizontalSplitterY > 0 ? in.horizontalSplitterY : out.customBrowser.y + 2;
    out.horizontalSplitter = {2, splitterY, d, 2};
    out.verticalSplitter = {d + 2, c, 2, g + customHeight};
    out.mainPage = {d + 4, c, w - d - 6, customHeight + g + 2};
    return out;
}

// Only an upper bound applies: a window 1600 wide caps x at 1440.
int32_t verticalSplitterDrag(int32_t p, int32_t windowWidth) { return std::min(p, windowWidth - windowWidth / 10); }

std::optional<int32_t> horizontalSplitterDrag(int32_t p, int32_t windowHeight, int32_t headerHeight,
                                              int32_t switcherHeight) {
    if (p > headerHeight + switcherHeight + 5 && p < windowHeight - windowHeight / 10) return p;
    return std::nullopt;
}

int32_t horizontalSplitterLift(int32_t splitterY, int32_t windowHeight, int32_t headerHeight) {
    // Example: header 40, splitter at 700, new height 750: 80 + 700 - 750 = 30 pixels up.
    const int64_t excess = 2 * static_cast<int64_t>(headerHeight) + splitterY - windowHeight;
    return excess > 0 ? static_cast<int32_t>(excess) : 0;
}

int32_t keptInsideWindow(int32_t position, int32_t size, int32_t windowSize) {
    // The left bound wins last, so a panel wider than the window sits at 5; window 1000, panel
    // 300, position 900 gives 695.
    const int64_t at = std::min<int64_t>(position, int64_t{windowSize} - size - 5);
    return at > 5 ? static_cast<int32_t>(at) : 5;
}

}  // namespace FXR
