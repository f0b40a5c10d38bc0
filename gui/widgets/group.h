// Gui::Group: a framed container drawn from one of the window's group images, with an
// optional title. Types: 0 framed box with a title bar, 1 framed box without title bar,
// 2 thin frame whose top line is broken by the title, 3 title followed by a line, 4 title
// followed by a line that turns down the right edge, 5 centred title only, 6 separator line
// centred in the group's height; any other type throws ErrorValue "Invalid group type (%d).".
//
// A disabled group draws itself and its whole subtree at half the window's drawing opacity
// and swallows presses, double presses, moves and releases; wheel and key events always
// reach its children. It emits nothing. Stretched frame pieces of zero or negative size
// (a group narrower than its title) are not drawn. Images and fonts belong to the window;
// GUI thread only.
#pragma once

#include "gui/core/control.h"

#include <cstdint>
#include <string>

namespace Gui {

class Font;
class Png;

class Group : public Control {
public:
    Group(Object* parent, int32_t type);
    ~Group() override;

    // The title and the colour of its pass one pixel lower.
    void setTitle(const std::string& text, uint8_t red, uint8_t green, uint8_t blue);
    const std::string& title() const { return title_; }
    void setTitleColor(uint8_t red, uint8_t green, uint8_t blue);
    void setShadowed(bool on) { shadowed_ = on; }
    void setFont(Font* font) { font_ = font; }
    Font* font() const { return font_; }
    int32_t type() const { return type_; }
    // The height of the frame's top part for the type (children go below it).
    int32_t titleHeight() const { return titleHeight_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }

    void mouseMoveEvent(MouseEvent& event) override;
    void mousePressEvent(MouseEvent& event) override;
    void mouseDoublePressEvent(MouseEvent& event) override;
    void mouseReleaseEvent(MouseEvent& event) override;
    void beginDraw() override;
    void drawEvent() override;
    void drawChildren() override;

private:
    void drawFrame(Png& image, int32_t titleWidth);
    // Restores what beginDraw changed for a disabled group.
    void endDimming();

    int32_t type_;
    Png* image_ = nullptr;
    Font* font_ = nullptr;
    uint8_t lower_[3] = {0, 0, 0};
    uint8_t colour_[3] = {255, 255, 255};
    bool shadowed_ = true;
    std::string title_;
    int32_t titleHeight_ = 0;
    bool enabled_ = true;
    bool dimming_ = false;
    float savedColour_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float savedOpacity_ = 1.0f;
};

}  // namespace Gui
