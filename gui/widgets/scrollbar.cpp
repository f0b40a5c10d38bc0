/*
 * Keeps a scroll value between 0 and range − page and turns mouse input into changes of it.
 * thumb() derives the thumb's start and length from range, page and bar length; partAt uses that
 * to sort the pointer into before, on or after the thumb. Moves record the hovered part, and a
 * later press acts on that recorded part: it either pages the value or starts a drag that further
 * moves turn into a value. setValue is the one place where the value is limited and valueChanged
 * is emitted. Drawing runs along x and is rotated for vertical bars.
 */
#include "gui/widgets/scrollbar.h"

#include "gpu/scoped_guards.h"
#include "gui/core/window.h"
#include "gui/widgets/widget_drawing.h"

#include <GL/glew.h>

#include <cmath>

namespace Gui {
namespace {

// Source rectangles in "ScrollbarImage".
constexpr int32_t kThickness = 15;
// A thumb whose natural length falls below this is drawn at this length instead.
constexpr int32_t kMinimumThumb = 20;

}  // namespace

// image_ starts as its own empty image and is replaced by a copy of the window's skin only when
// there is both a window and a skin; otherwise drawEvent finds it invalid and draws nothing.
Scrollbar::Scrollbar(Object* parent, int32_t orientation)
        : Control(parent, -1), orientation_(orientation), image_(this) {
    name_ = "Scrollbar";
    if (Window* w = window()) {
        if (Png* skin = w->scrollbarImage()) image_ = *skin;
    }
    // Both sides are set to the thickness; the owner resizes the length afterwards.
    setSize(kThickness, kThickness);
}

Scrollbar::~Scrollbar() = default;

Scrollbar::ThumbGeometry Scrollbar::thumb() const {
    ThumbGeometry t;
    // With no positive range or page, or a page covering the whole range, the default
    // ThumbGeometry (exists false, all zero) is returned.
    if (range_ <= 0 || pageSize_ <= 0 || pageSize_ >= range_) return t;
    const float bar = static_cast<float>(length());
    const float range = static_cast<float>(range_);
    t.exists = true;
    // Example: page 100, bar 200, range 400 gives ceil(50) = 50, so scale is 0.5; value 300 starts
    // the thumb at 150, and it ends exactly at 200.
    t.naturalLength = widgets::truncateToInt(std::ceil(static_cast<float>(pageSize_) * bar / range));
    if (t.naturalLength >= kMinimumThumb) {
        t.scale = bar / range;
        t.length = t.naturalLength;
    } else {
        // Example: page 10, range 1000, bar 200 gives a natural length of 2; scale is (200 + 2 −
        // 21) / 1000 = 0.181, and the largest value, 990, starts the 20-pixel thumb at 179, so it
        // ends at 199.
        t.scale = (bar + static_cast<float>(t.naturalLength) - 21.0f) / range;
        t.length = kMinimumThumb;
    }
    t.start = widgets::truncateToInt(static_cast<float>(value_) * t.scale);
    return t;
}

int32_t Scrollbar::limited(int64_t v) const {
    // The upper bound is computed in 64 bits so range − page cannot overflow, and it becomes 0
    // when page ≥ range; range 400 with page 100 allows 0 .. 300.
    return static_cast<int32_t>(widgets::clampTo(v, 0, std::max<int64_t>(int64_t{range_} - pageSize_, 0)));
}

void Scrollbar::setValue(int32_t v, bool silent) {
    value_ = limited(v);
    if (!silent) valueChanged(*this, value_);
}

int32_t Scrollbar::axisCoordinate(const MouseEvent& event) const {
    return orientation_ == Vertical ? event.y() : event.x();
}

int32_t Scrollbar::partAt(const MouseEvent& event) const {
    // The differences are taken in 64 bits so extreme coordinates cannot overflow; the pointer is
    // compared against the bar's own x_/y_ and size.
    const int64_t localX = int64_t{event.x()} - x_;
    const int64_t localY = int64_t{event.y()} - y_;
    if (localX < 0 || localX >= width_ || localY < 0 || localY >= height_) return NoPart;
    // A bar without a thumb counts its whole track as lying after the thumb.
    const ThumbGeometry t = thumb();
    const int64_t q = orientation_ == Vertical ? localY : localX;
    if (q < t.start) return TrackBefore;
    if (q >= int64_t{t.start} + t.length) return TrackAfter;
    return Thumb;
}

// Outside a drag, a move only tracks the hovered part, and the bar is redrawn only when that part
// changes.
void Scrollbar::mouseMoveEvent(MouseEvent& event) {
    Control::mouseMoveEvent(event);
    if (!dragging_) {
        const int32_t part = partAt(event);
        if (part != hoverPart_) {
            hoverPart_ = part;
            update();
        }
        return;
    }
    // A range that became 0 or a bar too short for the divisor: the value stays.
    if (range_ <= 0 || length() <= 22) return;
    // Example: bar 222, range 400 gives 0.5 pixels per value; a pointer 30 pixels past the press
    // gives travel −60, so the value becomes the start value + 60. The travel is always measured
    // from the press, so truncation does not build up over moves.
    const float perPixel = static_cast<float>(length() - 22) / static_cast<float>(range_);
    const double travel = static_cast<double>(int64_t{dragStartMouse_} - axisCoordinate(event)) / perPixel;
    const double wanted = static_cast<double>(dragStartValue_) - std::trunc(travel);
    setValue(widgets::truncateToInt(wanted));
    update();
}

// The press uses hoverPart_ from the last move, not the press position.
void Scrollbar::mousePressEvent(MouseEvent& event) {
    Control::mousePressEvent(event);
    if (event.isAccepted()) return;
    switch (hoverPart_) {
    case TrackBefore:
        // Pages by one page size either way; setValue limits the result again.
        setValue(limited(int64_t{value_} - pageSize_));
        break;
    case TrackAfter:
        setValue(limited(int64_t{value_} + pageSize_));
        break;
    case Thumb:
        dragging_ = true;
        dragStartMouse_ = axisCoordinate(event);
        dragStartValue_ = value_;
        break;
    default:
        // NoPart leaves the event unaccepted, so the press can go on to others.
        return;
    }
    event.addParticipant(this);
    event.accept();
}

// Moves during a drag do not update hoverPart_, so it is recomputed from the release position.
void Scrollbar::mouseReleaseEvent(MouseEvent& event) {
    Control::mouseReleaseEvent(event);
    if (!dragging_) return;
    dragging_ = false;
    dragStartMouse_ = 0;
    hoverPart_ = partAt(event);
    update();
}

void Scrollbar::drawEvent() {
    if (!image_.isValid()) return;
    pylon::scoped_attrib attrib(0x4001);
    widgets::enableBlending();
    pylon::scoped_matrix matrix;
    if (orientation_ == Vertical) {
        // The drawing below runs along x; turned, it runs downwards.
        glTranslatef(static_cast<float>(width_), 0.0f, 0.0f);
        glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
    }
    const int32_t bar = length();
    // The track is one nine-slice over the full length; the thumb follows as an end piece at its
    // start, a stretched middle of length − 8 from start + 4, an end piece at start + length − 4,
    // and a grip placed at start + length / 2 − 7.
    image_.drawNineSlice(0, 0, bar, kThickness, 0, 0, 10, kThickness, 0, 0, 0, 0);
    const ThumbGeometry t = thumb();
    if (!t.exists) return;
    const int32_t p = t.start;
    image_.drawRegionAt(p, 0, 0, 15, 4, kThickness);
    image_.drawNineSlice(p + 4, 0, t.length - 8, kThickness, 5, 15, 62, kThickness, 0, 0, 0, 0);
    image_.drawRegionAt(p + t.length - 4, 0, 66, 15, 5, kThickness);
    image_.drawRegionAt(p + t.length / 2 - 7, 0, 71, 15, 13, kThickness);
}

}  // namespace Gui
