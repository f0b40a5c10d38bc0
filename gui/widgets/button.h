// Gui::Button: the push button. It draws one cell of a horizontal strip of state images
// stretched over itself (a nine-slice with the same border on every side), an optional icon
// strip unscaled in its centre and a centred caption, tracks hover and press, and emits
// pressed, released and clicked.
//
// State masks: bit k (0 to 8) says the strip holds a cell for state k (normal, hover, hover
// while toggled, toggled, pressed, highlighted, pressed while highlighted, disabled,
// disabled while toggled); the strip holds one equal cell per set bit, left to right in bit
// order. "Inside" includes the right and bottom edges. A press inside an enabled button
// takes part in the event (it never accepts it, so siblings see the press too); a release
// after such a press emits released and, when inside, clicked, also when the button was
// disabled meanwhile. A double press is one more press.
//
// Image, icon and font belong to the window (its skin getters); with none the button draws
// nothing of them and measures them as 0. GUI thread only.
#pragma once

#include "gui/core/control.h"

#include <boost/signals2/signal.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace Gui {

class Font;
class Png;

class Button : public Control {
public:
    enum StateBit : int32_t {
        Normal = 0x001,
        Hover = 0x002,
        HoverToggled = 0x004,
        Toggled = 0x008,
        Pressed = 0x010,
        Highlighted = 0x020,
        PressedHighlighted = 0x040,
        Disabled = 0x080,
        DisabledToggled = 0x100,
    };
    using CellIndices = std::array<int32_t, 9>;

    explicit Button(Object* parent);
    ~Button() override;

    boost::signals2::signal<void(Control&)> clicked;
    boost::signals2::signal<void(Control&)> pressed;
    boost::signals2::signal<void(Control&)> released;

    void setText(const std::string& text) { text_ = text; }
    const std::string& text() const { return text_; }
    void setTextColor(int32_t rgba) { textColor_ = rgba; }
    int32_t textColor() const { return textColor_; }
    void setImage(Png* image) { image_ = image; }
    Png* image() const { return image_; }
    void setImageStates(int32_t mask);
    int32_t imageStates() const { return imageStates_; }
    int32_t cellCount() const { return cellCount_; }
    void setBorder(int32_t pixels) { border_ = pixels; }
    // A mask below 2 is one cell.
    void setIcon(Png* icon, int32_t mask, Xy<int> offset);
    Png* icon() const { return icon_; }
    int32_t iconStates() const { return iconStates_; }
    int32_t iconCellCount() const { return iconCellCount_; }
    void setHighlighted(bool on) { highlighted_ = on; }
    bool isHighlighted() const { return highlighted_; }
    void setToggled(bool on) { toggled_ = on; }
    bool isToggled() const { return toggled_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    bool isPressed() const { return pressedFlag_; }
    bool isHovered() const { return hover_; }
    Font* font() const { return font_; }

    // Width: the largest of the caption width + 20 (0 without caption), the icon's and the
    // image's cell width; height: the largest of the font size and the two image heights.
    virtual void fitToContent();

    // For every state bit, the number of set bits of the mask below it; count: the set bits.
    static void computeCellIndices(int32_t mask, int32_t& count, CellIndices& indices);
    // The cell the current flags show for a strip of that mask and indices.
    int32_t currentCell(int32_t mask, const CellIndices& indices) const;
    int32_t currentImageCell() const { return currentCell(imageStates_, cellIndex_); }
    int32_t currentIconCell() const { return currentCell(iconStates_, iconCellIndex_); }

    void mouseMoveEvent(MouseEvent& event) override;
    void mousePressEvent(MouseEvent& event) override;
    void mouseDoublePressEvent(MouseEvent& event) override;
    void mouseReleaseEvent(MouseEvent& event) override;
    void drawEvent() override;

protected:
    // Window coordinates inside the button, right and bottom edges included.
    bool containsPoint(int32_t windowX, int32_t windowY);

    Font* font_ = nullptr;

private:
    // The press handling after the children had the event.
    void handlePress(MouseEvent& event);

    std::string text_;
    int32_t textColor_ = static_cast<int32_t>(0xFFFFFFFFu);
    Png* image_ = nullptr;
    int32_t imageStates_ = 0xF1;
    int32_t cellCount_ = 0;
    CellIndices cellIndex_{};
    int32_t border_ = 5;
    bool hover_ = false;
    bool pressedFlag_ = false;
    bool highlighted_ = false;
    bool toggled_ = false;
    bool enabled_ = true;
    Png* icon_ = nullptr;
    int32_t iconStates_ = 0;
    int32_t iconCellCount_ = 0;
    CellIndices iconCellIndex_{};
    Xy<int> iconOffset_{0, 0};
};

}  // namespace Gui
