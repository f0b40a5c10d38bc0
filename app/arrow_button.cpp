/*
 * Collects the four arrow images once in the constructor. setDirection picks the current image and
 * takes its size, mousePressEvent tests the press against the control's rectangle, and drawEvent
 * draws the current image at the origin.
 */
#include "app/arrow_button.h"

#include "gui/core/kelm_resource.h"
#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "gui/widgets/blended_draw.h"

namespace FXR {

ArrowButton::ArrowButton(Gui::Object* parent, Direction direction) : Gui::Control(parent, -1) {
    if (Gui::Window* w = window()) {
        if (auto* registry = dynamic_cast<Gui::KelmResource*>(w->resources())) {
            arrows_[Up] = registry->image("TreeIconArrowUp");
            arrows_[Left] = registry->image("TreeIconArrowLeft");
        }
        arrows_[Down] = w->treeArrowDownImage();
        arrows_[Right] = w->treeArrowRightImage();
    }
    setDirection(direction);
}

ArrowButton::~ArrowButton() = default;

void ArrowButton::setDirection(Direction direction) {
    // An out-of-range direction keeps the previous arrow but is still stored and later reported by
    // clicked.
    if (direction >= Up && direction <= Right) current_ = arrows_[direction];
    direction_ = direction;
    if (current_ != nullptr) setSize(current_->width(), current_->height());
}

void ArrowButton::mousePressEvent(Gui::MouseEvent& event) {
    Gui::Control::mousePressEvent(event);
    const int32_t left = x(true);
    const int32_t top = y(true);
    // The bounds are inclusive at both ends, so a 16-pixel button at x 100 accepts presses from
    // 100 to 116.
    if (left <= event.x() && event.x() <= left + width() && top <= event.y() && event.y() <= top + height())
        clicked(direction_);
}

void ArrowButton::drawEvent() {
    Gui::BlendedDraw state;
    if (current_ != nullptr) current_->drawAt(0, 0);
}

}  // namespace FXR
