/*
 * Builds the scrolling page: a scrolling area that owns a NumberedSquares content, two coloured
 * panes divided by a splitter, four sliders and a tab bar with three pages. Splitter moves arrive
 * in onSplitterMoved, which caps the new place and calls layoutPanes to reposition both panes and
 * the splitter. drawEvent writes every slider's value on each paint, through the local drawText
 * helper.
 */
#include "gui/testing/harness/scrolling_page.h"

#include "gpu/scoped_guards.h"
#include "gui/core/font.h"
#include "gui/core/window.h"
#include "gui/widgets/fill.h"

#include <GL/glew.h>

#include <algorithm>

namespace Gui::harness {
namespace {

// Text in grey 215 with blending on (glyphs are coverage in alpha).
void drawText(Object& object, int32_t x, int32_t y, const std::string& text) {
    Window* w = object.window();
    Font* font = w != nullptr ? w->defaultFont() : nullptr;
    // Without a window or its default font, the text is skipped.
    if (font == nullptr) return;
    pylon::scoped_attrib attrib(0x4001);
    // Inside the guard's scope, glyph alpha is blended over what is already painted.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    font->drawText(x, y, text, 215, 215, 215);
}

std::unique_ptr<Slider> makeSlider(Object* parent, int32_t orientation, bool inverted, int32_t x, int32_t y,
                                   int32_t width, int32_t height) {
    auto slider = std::make_unique<Slider>(parent, orientation, inverted);
    slider->setPosition(x, y, false);
    slider->setSize(width, height);
    return slider;
}

}  // namespace

Panel::Panel(Object* parent, std::string name, uint8_t red, uint8_t green, uint8_t blue, std::string caption,
             bool showWidth)
        : Object(parent), red_(red), green_(green), blue_(blue), caption_(std::move(caption)), showWidth_(showWidth) {
    name_ = std::move(name);
}

void Panel::drawEvent() {
    fillRect(0, 0, width_, height_, red_, green_, blue_);
    // With showWidth set, the caption gains the current width, e.g. "Left 150" for the default
    // left pane.
    drawText(*this, 8, 6, showWidth_ ? caption_ + " " + std::to_string(width_) : caption_);
}

NumberedSquares::NumberedSquares(Object* parent) : Object(parent) {
    name_ = "Numbered Squares";
    setSize(1000, 800);
}

void NumberedSquares::drawEvent() {
    for (int32_t row = 0; row < 8; ++row) {
        for (int32_t column = 0; column < 10; ++column) {
            const bool dark = (row + column) % 2 == 0;
            // The square at row 2, column 3 is number 24, at (300, 200). Since 2 + 3 is odd, it
            // takes the lighter colours.
            fillRect(column * 100, row * 100, 100, 100, dark ? 40 : 70, dark ? 90 : 120, dark ? 140 : 60);
            drawText(*this, column * 100 + 40, row * 100 + 42, std::to_string(row * 10 + column + 1));
        }
    }
}

ScrollingPage::ScrollingPage(Object* parent) : Object(parent) {
    name_ = "Scrolling Page";
    // The content is handed over to the area, which then owns it.
    area = std::make_unique<ScrollingArea>(this, std::make_unique<NumberedSquares>(this));
    area->setPosition(10, 10, false);
    area->setSize(320, 220);

    leftPane = std::make_unique<Panel>(this, "Left Pane", 70, 55, 55, "Left", true);
    rightPane = std::make_unique<Panel>(this, "Right Pane", 50, 65, 50, "Right", true);
    splitter = std::make_unique<Splitter>(this, Splitter::Vertical);
    splitter->moved.connect([this](Splitter&, int position) { onSplitterMoved(position); });
    // Runs once before any move. While the splitter's x is at or left of kPanesX, this gives the
    // default width of 150.
    layoutPanes();

    slider = makeSlider(this, Slider::Horizontal, false, 10, 250, 200, 13);
    invertedSlider = makeSlider(this, Slider::Horizontal, true, 10, 275, 200, 13);
    snapSlider = makeSlider(this, Slider::Horizontal, false, 10, 300, 200, 13);
    snapSlider->setValues({0, 10, 20});
    verticalSlider = makeSlider(this, Slider::Vertical, false, 300, 250, 13, 120);

    tabHost = std::make_unique<Object>(this);
    tabHost->setPosition(340, 250, false);
    tabHost->setSize(350, 160);
    tabs = std::make_unique<Tab>(tabHost.get(), false, false);
    tabs->setPosition(0, 0, false);
    // Made after the bar: the pages get their input before it.
    alphaPage = std::make_unique<Panel>(tabHost.get(), "Alpha Page", 45, 45, 60, "Alpha page", false);
    betaPage = std::make_unique<Panel>(tabHost.get(), "Beta Page", 60, 45, 45, "Beta page", false);
    gammaPage = std::make_unique<Panel>(tabHost.get(), "Gamma Page", 45, 60, 45, "Gamma page", false);
    tabs->addTab("Alpha", alphaPage.get());
    tabs->addTab("Beta", betaPage.get());
    tabs->addTab("Gamma", gammaPage.get());
    tabs->setTabEnabled(2, false);
    tabs->setSize(350, 160);
}

void ScrollingPage::layoutPanes() {
    // Example: a splitter at 540 gives placed 200 and d 198. The left pane then spans 342 to 540,
    // the splitter stays at 540, and the right pane is 350 - 198 - 6 = 146 wide, from 542 to 688.
    // A placed of zero or less gives d 150.
    const int32_t placed = splitter->x(false) - kPanesX;
    const int32_t d = placed > 0 ? placed - 2 : kDefaultPaneWidth;
    leftPane->setPosition(kPanesX + 2, kPanesY, false);
    leftPane->setSize(d, kPanesHeight);
    splitter->setPosition(kPanesX + d + 2, kPanesY, false);
    splitter->setSize(2, kPanesHeight);
    rightPane->setPosition(kPanesX + d + 4, kPanesY, false);
    rightPane->setSize(kPanesWidth - d - 6, kPanesHeight);
    update();
}

void ScrollingPage::onSplitterMoved(int32_t windowX) {
    // The window x becomes page-relative, then pane-relative. The cap is 350 - 35 = 315, so a drag
    // to window x 800 on a page at x 0 places the splitter at 315.
    const int32_t wanted = windowX - x(true) - kPanesX;
    const int32_t placed = std::min(wanted, kPanesWidth - kPanesWidth / 10);
    // Only x changes here, and layoutPanes reads it back. A drag at or left of the panes' edge
    // leaves placed at zero or less, which restores the default width.
    splitter->setPosition(kPanesX + placed, splitter->y(false), false);
    layoutPanes();
}

void ScrollingPage::drawEvent() {
    drawText(*this, 220, 246, "0 to 99: " + std::to_string(slider->value()));
    drawText(*this, 220, 271, "inverted: " + std::to_string(invertedSlider->value()));
    drawText(*this, 220, 296, "snaps: " + std::to_string(snapSlider->value()));
    drawText(*this, 298, 378, std::to_string(verticalSlider->value()));
}

}  // namespace Gui::harness
