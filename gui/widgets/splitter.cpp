/*
 * A draggable divider that does not move itself: during a drag it emits moved with the position
 * the pointer asks for along its axis (x for a vertical splitter, y for a horizontal one), keeping
 * the offset between the grab point and its own position. While the pointer hovers over it or
 * drags it, the window cursor shows its shape. A press grabs mouse input until the release. It is
 * sized from its image, with the sides swapped when vertical.
 */
#include "gui/widgets/splitter.h"

#include "gpu/scoped_guards.h"
#include "gui/core/window.h"
#include "gui/widgets/widget_drawing.h"

#include <GL/glew.h>

namespace Gui {

Splitter::Splitter(Object* parent, int32_t orientation)
        : Control(parent, -1), orientation_(orientation), image_(this) {
    name_ = "Splitter";
    // Vertical splitters swap the image's sides so the image runs along the height.
    if (orientation_ == Vertical)
        setSize(image_.height(), image_.width());
    else
        setSize(image_.width(), image_.height());
}

Splitter::~Splitter() = default;

bool Splitter::containsWithEdges(const MouseEvent& event) const {
    const int64_t localX = int64_t{event.x()} - x_;
    const int64_t localY = int64_t{event.y()} - y_;
    // Both ends are inclusive, so a splitter w pixels wide accepts w + 1 coordinates.
    return localX >= 0 && localX <= width_ && localY >= 0 && localY <= height_;
}

int32_t Splitter::axisOf(const MouseEvent& event) const {
    return orientation_ == Vertical ? event.x() : event.y();
}

void Splitter::mouseMoveEvent(MouseEvent& event) {
    Control::mouseMoveEvent(event);
    Window* w = window();
    if (w == nullptr) return;
    // The cursor is changed only when it differs. It is reset to 0 only if it is still this
    // splitter's shape and no other participant claimed the event, so another widget's cursor is
    // left alone.
    const bool hot = dragging_ || containsWithEdges(event);
    if (hot) {
        if (w->cursor() != cursorShape()) {
            w->setCursor(cursorShape());
            event.addParticipant(this);
        }
    } else if (w->cursor() == cursorShape() && !event.hasParticipants()) {
        w->setCursor(0);
    }
    if (dragging_)
        moved(*this, static_cast<int32_t>(widgets::clampTo(int64_t{axisOf(event)} - grabOffset_, INT32_MIN, INT32_MAX)));
}

void Splitter::mousePressEvent(MouseEvent& event) {
    Control::mousePressEvent(event);
    Window* w = window();
    if (w == nullptr || !containsWithEdges(event)) return;
    dragging_ = true;
    // The grab keeps move and release events arriving when the pointer leaves the splitter; the
    // press then reports the current position.
    w->grabInput(this, Window::GrabMouse);
    grabOffset_ = static_cast<int32_t>(widgets::clampTo(int64_t{axisOf(event)} - ownAxis(), INT32_MIN, INT32_MAX));
    moved(*this, ownAxis());
}

void Splitter::mouseReleaseEvent(MouseEvent& event) {
    Control::mouseReleaseEvent(event);
    // Only a drag holds the grab; releases elsewhere in the window are none of its business.
    if (!dragging_) return;
    dragging_ = false;
    if (Window* w = window()) w->releaseInput(this);
}

void Splitter::drawEvent() {
    if (!image_.isValid()) return;
    pylon::scoped_attrib attrib(0x4001);
    widgets::enableBlending();
    pylon::scoped_matrix matrix;
    int32_t length = width_;
    if (orientation_ == Vertical) {
        glTranslatef(static_cast<float>(image_.height()), 0.0f, 0.0f);
        glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
        length = height_;
    }
    // The image is centred along the length: length 100 with an image width of 20 draws it at 40.
    image_.drawAt((length - image_.width()) / 2, 0);
}

}  // namespace Gui
