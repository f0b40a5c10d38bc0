// Gui::Splitter: a draggable divider strip between two panes. Orientation 1 is a vertical strip
// dragged sideways (west-east resize cursor, 3), orientation 0 a horizontal strip dragged up and
// down (north-south resize cursor, 4).
//
// It shows its cursor while the mouse is over it or while it is dragged and puts the arrow (0)
// back when the mouse left it, unless another object took part in that move. A press inside
// (right and bottom edges included) starts a drag: the splitter takes the window's mouse grab,
// so the moves keep coming while the pointer is elsewhere, and `moved` reports its current
// coordinate; every move of the drag reports the window coordinate at which the owner should
// put it (mouse minus the offset of the press). It neither moves nor limits itself, and lets
// the press go on to the objects below it. Its image stays empty (an invisible strip) unless
// the owner assigns one. GUI thread only.
#pragma once

#include "gui/core/control.h"
#include "gui/core/png_image.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>

namespace Gui {

class Splitter : public Control {
public:
    enum Orientation : int32_t { Horizontal = 0, Vertical = 1 };

    // Sized from the image: (image height, image width) for orientation 1, else the image's
    // size; 0 x 0 with the empty image.
    Splitter(Object* parent, int32_t orientation);
    ~Splitter() override;

    boost::signals2::signal<void(Splitter&, int)> moved;

    int32_t orientation() const { return orientation_; }
    bool isDragging() const { return dragging_; }
    // The strip's image; the owner may assign a skin image to it.
    Png& image() { return image_; }

    void mouseMoveEvent(MouseEvent& event) override;
    void mousePressEvent(MouseEvent& event) override;
    void mouseReleaseEvent(MouseEvent& event) override;
    void drawEvent() override;

private:
    bool containsWithEdges(const MouseEvent& event) const;
    int32_t axisOf(const MouseEvent& event) const;
    int32_t ownAxis() const { return orientation_ == Vertical ? x_ : y_; }
    int32_t cursorShape() const { return orientation_ == Vertical ? 3 : 4; }

    int32_t orientation_;
    Png image_;
    bool dragging_ = false;
    int32_t grabOffset_ = 0;
};

}  // namespace Gui
