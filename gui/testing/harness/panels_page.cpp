/*
 * Builds the panels page: a panel holding a one-page tab bar with a click-counting button and a
 * swatch, a clipping frame with an inner panel that sticks out of it, and a dark swatch under a
 * centred info overlay. Swatch paints its own rectangle in one colour. The destructor releases the
 * widgets in a fixed order.
 */
#include "gui/testing/harness/panels_page.h"

#include "gui/components/info_overlay.h"
#include "gui/components/panel.h"
#include "gui/testing/harness/place.h"
#include "gui/widgets/button.h"
#include "gui/widgets/fill.h"
#include "gui/widgets/tab.h"

namespace Gui::harness {

Swatch::Swatch(Object* parent, uint8_t red, uint8_t green, uint8_t blue)
        : Object(parent), red_(red), green_(green), blue_(blue) {
    name_ = "Swatch";
}

void Swatch::drawEvent() { fillRect(0, 0, width_, height_, red_, green_, blue_); }

PanelsPage::PanelsPage(Object* parent) : Object(parent) {
    name_ = "Panels Page";
    panel = std::make_unique<GuiComponents::Panel>(this);
    place(*panel, 40, 40, 300, 150);
    tabs = std::make_unique<Tab>(panel.get(), false, false);
    tabPage = std::make_unique<Object>(panel.get());
    tabs->addTab("Panel", tabPage.get());
    place(*tabs, 0, 0, 300, 110);
    button = std::make_unique<Button>(tabPage.get());
    button->setText("Press");
    place(*button, 10, 10, 100, 26);
    // Each click adds one to clicks, which the tests read.
    button->clicked.connect([this](Control&) { ++clicks; });
    swatch = std::make_unique<Swatch>(panel.get(), 200, 60, 30);
    place(*swatch, 20, 115, 100, 30);

    clipFrame = std::make_unique<Object>(this);
    place(*clipFrame, 380, 40, 220, 150);
    clipFrame->setClipChildren(true);
    innerPanel = std::make_unique<GuiComponents::Panel>(clipFrame.get());
    // The inner panel ends at x 150 + 120 = 270, past the frame's 220, so the clipping cuts off
    // its right 50 pixels.
    place(*innerPanel, 150, 40, 120, 80);
    innerSwatch = std::make_unique<Swatch>(innerPanel.get(), 40, 160, 220);
    place(*innerSwatch, 0, 0, 120, 80);

    anchor = std::make_unique<Swatch>(this, 50, 50, 50);
    place(*anchor, 40, 240, 560, 110);
    overlay = std::make_unique<GuiComponents::InfoOverlay>(this);
    overlay->setText("Translucent panels: '-' and '+' over a panel");
    // The overlay is sized to its text before it is centred, so the centring uses the fitted size.
    overlay->fitToText();
    overlay->centerOn(*anchor);
}

// Children go before the objects they were made under, and the tab bar goes before the page added
// to it.
PanelsPage::~PanelsPage() {
    overlay.reset();
    anchor.reset();
    innerSwatch.reset();
    innerPanel.reset();
    clipFrame.reset();
    swatch.reset();
    button.reset();
    tabs.reset();
    tabPage.reset();
    panel.reset();
}

}  // namespace Gui::harness
