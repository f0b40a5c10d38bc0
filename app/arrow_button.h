// FXR::ArrowButton: an image button that shows one of four arrows and reports its direction
// when pressed. The arrows come from the window: down and right from its skin getters, up
// and left from its resource registry ("TreeIconArrowUp", "TreeIconArrowLeft"), the images
// the main window serves. A press inside (every edge included) emits clicked with the
// direction; the press is neither taken part in nor accepted, so it goes on to the siblings.
// A window without these images leaves the button without an arrow (drawn as nothing, size
// unchanged). GUI thread only.
#pragma once

#include "gui/core/control.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>

namespace Gui {
class Png;
}

namespace FXR {

class ArrowButton : public Gui::Control {
public:
    // Any int is a valid value: setDirection stores values outside 0 to 3 as they are.
    enum Direction : int32_t { Up = 0, Down = 1, Left = 2, Right = 3 };

    ArrowButton(Gui::Object* parent, Direction direction);
    ~ArrowButton() override;

    boost::signals2::signal<void(Direction&)> clicked;

    // 0 to 3 make the matching arrow current (other values keep the current one); the
    // direction is stored and the button takes the current arrow's size.
    void setDirection(Direction direction);
    Direction direction() const { return direction_; }
    Gui::Png* currentImage() const { return current_; }

    void mousePressEvent(Gui::MouseEvent& event) override;
    void drawEvent() override;

private:
    Gui::Png* arrows_[4] = {nullptr, nullptr, nullptr, nullptr};
    Gui::Png* current_ = nullptr;
    Direction direction_ = Up;
};

}  // namespace FXR
