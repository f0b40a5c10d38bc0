// Gui::Scrollbar: a horizontal or vertical scroll bar drawn from the window's "ScrollbarImage"
// skin: a track with a proportional thumb that is dragged, and track presses that page by one
// visible length.
//
// The bar only keeps and reports a value in 0 .. range - page; its owner moves the content when
// `valueChanged` fires. The thumb exists while 0 < page < range; its natural length is
// ceil(page * L / range) for a bar of length L, drawn at least 20 pixels long, the track then
// scaled so that the shortened remainder still spans the range. A drag divides the mouse travel
// by (L - 22) / range; while that divisor is not positive (range 0, or a bar of 22 pixels or
// less) the drag leaves the value as it is. Without a skin image (a window with a null skin) the
// bar draws nothing. GUI thread only.
#pragma once

#include "gui/core/control.h"
#include "gui/core/png_image.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>

namespace Gui {

class Scrollbar : public Control {
public:
    enum Orientation : int32_t { Horizontal = 0, Vertical = 1 };
    enum Part : int32_t { NoPart = 0, TrackBefore = 1, Thumb = 2, TrackAfter = 3 };

    // The thumb as drawn: its natural length, the scale from value to pixels, the drawn
    // length and its start along the bar.
    struct ThumbGeometry {
        bool exists = false;
        int32_t naturalLength = 0;
        float scale = 0.0f;
        int32_t length = 0;
        int32_t start = 0;
    };

    // 15 x 15 (the skin's thickness); the owner gives the length.
    Scrollbar(Object* parent, int32_t orientation);
    ~Scrollbar() override;

    boost::signals2::signal<void(Object&, int)> valueChanged;

    int32_t value() const { return value_; }
    int32_t range() const { return range_; }
    int32_t pageSize() const { return pageSize_; }
    int32_t orientation() const { return orientation_; }
    int32_t hoverPart() const { return hoverPart_; }
    bool isDragging() const { return dragging_; }
    // The bar's length along its axis.
    int32_t length() const { return orientation_ == Vertical ? height_ : width_; }
    ThumbGeometry thumb() const;

    // value = v limited to 0 .. range - page (0 where that is negative); unless silent emits
    // valueChanged, also when the value stayed.
    void setValue(int32_t v, bool silent = false);
    // Store the number only: no limiting, no signal.
    void setRange(int32_t range) { range_ = range; }
    void setPageSize(int32_t page) { pageSize_ = page; }

    void mouseMoveEvent(MouseEvent& event) override;
    void mousePressEvent(MouseEvent& event) override;
    void mouseReleaseEvent(MouseEvent& event) override;
    void drawEvent() override;

private:
    int32_t partAt(const MouseEvent& event) const;
    int32_t axisCoordinate(const MouseEvent& event) const;
    int32_t limited(int64_t v) const;

    int32_t orientation_;
    Png image_;  // shares the skin's texture
    int32_t value_ = 0;
    int32_t range_ = 0;
    int32_t pageSize_ = 0;
    bool dragging_ = false;
    int32_t dragStartMouse_ = 0;
    int32_t dragStartValue_ = 0;
    int32_t hoverPart_ = NoPart;
};

}  // namespace Gui
