// The harness page "scrolling": the widgets that scroll, split, slide and switch pages, laid out
// for recorded end-to-end tests (700 x 420).
//
// - A scrolling area (320 x 220 at (10, 10)) over a 1,000 x 800 content of 80 numbered
//   squares.
// - Two panes (from x 340 to 690, y 10 to 230) divided by a vertical splitter, laid out and
//   limited as the main window does with its browser column: the left pane is the splitter's x
//   less 2 wide (150 while the splitter has no place), a drag stops at 90 % of the panes' width,
//   and a drag to the panes' left edge or beyond gives the default width back.
// - Sliders 200 pixels long: 0 to 99, the same inverted, one that snaps to 0, 10 and 20, and a
//   vertical 0 to 99 (120 pixels high); the page writes each value beside or below its slider.
// - A tab bar (350 x 160 at (340, 250)) with the tabs "Alpha", "Beta" and a disabled "Gamma",
//   whose pages are made after the bar, as its later siblings under one host object.
#pragma once

#include "gui/core/object.h"
#include "gui/widgets/scrolling_area.h"
#include "gui/widgets/slider.h"
#include "gui/widgets/splitter.h"
#include "gui/widgets/tab.h"

#include <memory>
#include <string>

namespace Gui::harness {

// A flat rectangle of one colour with its caption (followed by its width when asked) at the
// top left.
class Panel : public Object {
public:
    Panel(Object* parent, std::string name, uint8_t red, uint8_t green, uint8_t blue, std::string caption,
          bool showWidth);

    void drawEvent() override;

private:
    uint8_t red_;
    uint8_t green_;
    uint8_t blue_;
    std::string caption_;
    bool showWidth_;
};

// 10 x 8 squares of 100 pixels, numbered from 1 along the rows, in two alternating colours.
class NumberedSquares : public Object {
public:
    explicit NumberedSquares(Object* parent);

    void drawEvent() override;
};

class ScrollingPage : public Object {
public:
    static constexpr int32_t kWidth = 700;
    static constexpr int32_t kHeight = 420;
    // The panes' region and the left pane's width while the splitter has no place.
    static constexpr int32_t kPanesX = 340;
    static constexpr int32_t kPanesY = 10;
    static constexpr int32_t kPanesWidth = 350;
    static constexpr int32_t kPanesHeight = 220;
    static constexpr int32_t kDefaultPaneWidth = 150;

    explicit ScrollingPage(Object* parent);

    void drawEvent() override;
    // Places the panes and the splitter from the splitter's place (the main window's rule).
    void layoutPanes();

    std::unique_ptr<ScrollingArea> area;
    std::unique_ptr<Panel> leftPane;
    std::unique_ptr<Panel> rightPane;
    std::unique_ptr<Splitter> splitter;
    std::unique_ptr<Slider> slider;
    std::unique_ptr<Slider> invertedSlider;
    std::unique_ptr<Slider> snapSlider;
    std::unique_ptr<Slider> verticalSlider;
    // The bar and its pages share this origin.
    std::unique_ptr<Object> tabHost;
    std::unique_ptr<Tab> tabs;
    std::unique_ptr<Panel> alphaPage;
    std::unique_ptr<Panel> betaPage;
    std::unique_ptr<Panel> gammaPage;

private:
    void onSplitterMoved(int32_t windowX);
};

}  // namespace Gui::harness
