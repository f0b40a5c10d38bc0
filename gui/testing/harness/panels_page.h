// The harness page "panels": translucent panels and the info overlay.
//
// - `panel` (300 x 150 at (40, 40)): a tab bar of 300 x 110 with the one page "Panel" that
//   holds the button "Press", and below the bar a swatch (200, 60, 30) of 100 x 30 at
//   (20, 115); the rest of the panel's bottom strip is left empty (fully transparent texels).
// - `clipFrame` (220 x 150 at (380, 40), clipping its children) holding `innerPanel`
//   (120 x 80 at (150, 40), so its right 50 pixels lie outside the frame), which a swatch
//   (40, 160, 220) fills.
// - `anchor` (560 x 110 at (40, 240)), a dark swatch, with the info overlay centred on it.
// The page owns every widget it makes.
#pragma once

#include "gui/core/object.h"

#include <cstdint>
#include <memory>

namespace GuiComponents {
class InfoOverlay;
class Panel;
}  // namespace GuiComponents

namespace Gui {

class Button;
class Tab;

namespace harness {

// A rectangle filled with one colour.
class Swatch : public Object {
public:
    Swatch(Object* parent, uint8_t red, uint8_t green, uint8_t blue);
    void drawEvent() override;

private:
    uint8_t red_;
    uint8_t green_;
    uint8_t blue_;
};

class PanelsPage : public Object {
public:
    static constexpr int32_t kWidth = 640;
    static constexpr int32_t kHeight = 380;

    explicit PanelsPage(Object* parent);
    ~PanelsPage() override;

    std::unique_ptr<GuiComponents::Panel> panel;
    std::unique_ptr<Tab> tabs;
    std::unique_ptr<Object> tabPage;
    std::unique_ptr<Button> button;
    std::unique_ptr<Swatch> swatch;
    std::unique_ptr<Object> clipFrame;
    std::unique_ptr<GuiComponents::Panel> innerPanel;
    std::unique_ptr<Swatch> innerSwatch;
    std::unique_ptr<Swatch> anchor;
    std::unique_ptr<GuiComponents::InfoOverlay> overlay;
    int clicks = 0;
};

}  // namespace harness
}  // namespace Gui
