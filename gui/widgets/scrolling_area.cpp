/*
 * Shows one content object inside a clipping viewport and keeps two scrollbars in step with it in
 * both directions. Moves and resizes of the content call syncScrollbars, which updates the bars
 * silently. A change of a bar's value calls applyScroll, which repositions the content, so there
 * is no endless round trip. doResize decides which bars show, lays out the bars and the viewport,
 * then syncs and applies. Wheel events and the optional drag scrolling change the bars or the
 * content directly, and the same signals bring the other side in line.
 */
#include "gui/widgets/scrolling_area.h"

#include "gui/widgets/widget_drawing.h"

#include <algorithm>
#include <cstdlib>

namespace Gui {

ScrollingArea::ScrollingArea(Object* parent, std::unique_ptr<Object> content)
        : Object(parent, -1), content_(std::move(content)) {
    name_ = "Scrolling Area";
    // The viewport must exist before the content can be reparented into it.
    viewport_ = std::make_unique<Object>(this);
    viewport_->setClipChildren(true);
    content_->setParent(viewport_.get());
    horizontal_ = std::make_unique<Scrollbar>(this, Scrollbar::Horizontal);
    horizontal_->setVisible(false);
    // Any valueChanged, including one where the value stayed, re-applies the scroll.
    horizontal_->valueChanged.connect([this](Object&, int) { applyScroll(); });
    vertical_ = std::make_unique<Scrollbar>(this, Scrollbar::Vertical);
    vertical_->setVisible(false);
    vertical_->valueChanged.connect([this](Object&, int) { applyScroll(); });
    // The connections are kept so the destructor can cut them before the content goes away.
    contentMoved_ = content_->moved.connect([this](Object&, int, int) { syncScrollbars(); });
    contentResized_ = content_->resized.connect([this](Object&, int, int) { syncScrollbars(); });
    syncScrollbars();
}

// Disconnecting first stops moves and resizes during teardown from reaching syncScrollbars while
// its members are being destroyed.
ScrollingArea::~ScrollingArea() {
    contentMoved_.disconnect();
    contentResized_.disconnect();
    // Deleting the viewport would only detach the content.
    content_.reset();
    viewport_.reset();
    vertical_.reset();
    horizontal_.reset();
}

void ScrollingArea::syncScrollbars() {
    // The value is the content's distance from the origin; llabs works on the value widened to
    // long long, so INT32_MIN becomes 2147483648 and is then clamped to INT32_MAX. A content at
    // −120 gives 120.
    const auto offset = [](int32_t position) {
        return static_cast<int32_t>(std::min<int64_t>(std::llabs(position), INT32_MAX));
    };
    horizontal_->setValue(offset(content_->x(false)), true);
    horizontal_->setRange(content_->width());
    horizontal_->setPageSize(viewport_->width());
    vertical_->setValue(offset(content_->y(false)), true);
    vertical_->setRange(content_->height());
    vertical_->setPageSize(viewport_->height());
}

void ScrollingArea::applyScroll() {
    // A hidden bar places the content at 0 on its axis.
    const int32_t x = horizontal_->isVisible() ? -horizontal_->value() : 0;
    const int32_t y = vertical_->isVisible() ? -vertical_->value() : 0;
    // A wheel turn sets both bars, and each calls this: only a real change moves the subtree.
    if (content_->x(false) != x || content_->y(false) != y) content_->setPosition(x, y, false);
    update();
}

// Example with 15-pixel bars: an area of 300×200 and content of 295×250 hides the horizontal bar
// (300 is not less than 295), shows the vertical one and leaves a 285×200 viewport, although the
// content is wider than that.
void ScrollingArea::doResize(int32_t width, int32_t height) {
    Object::doResize(width, height);
    int32_t w = width_;
    int32_t h = height_;
    horizontal_->setVisible(w < content_->width());
    if (horizontal_->isVisible()) h -= horizontal_->height();
    vertical_->setVisible(h < content_->height());
    if (vertical_->isVisible()) w -= vertical_->width();
    horizontal_->setPosition(0, h, false);
    horizontal_->setSize(w, horizontal_->height());
    vertical_->setPosition(w, 0, false);
    vertical_->setSize(vertical_->width(), h);
    // A move walks the whole content: only when the viewport is not in its place already.
    if (viewport_->x(false) != 0 || viewport_->y(false) != 0) viewport_->setPosition(0, 0, false);
    viewport_->setSize(w, h);
    // The bars first take the new page sizes, then applyScroll places the content from their
    // values; this also resets the content to 0 on the axis of a bar hidden here.
    syncScrollbars();
    applyScroll();
}

bool ScrollingArea::contains(const MouseEvent& event) const {
    // The test is half-open, and the sums are widened so the right and bottom edges cannot
    // overflow.
    return event.x() >= x_ && int64_t{event.x()} < int64_t{x_} + width_ && event.y() >= y_ &&
           int64_t{event.y()} < int64_t{y_} + height_;
}

void ScrollingArea::mouseScrollEvent(MouseEvent& event) {
    Object::mouseScrollEvent(event);
    // Only acts when no child took the wheel event and the pointer lies inside the area.
    if (event.isAccepted() || !contains(event)) return;
    event.addParticipant(this);
    event.accept();
    const Xy<double> scroll = event.scroll();
    // Positive scroll lowers the value: with value 100, a scroll.y of 10 gives 70, and the content
    // moves to y = −70. Each setValue is limited and emits valueChanged.
    horizontal_->setValue(widgets::truncateToInt(horizontal_->value() - std::trunc(scroll.x * 3)));
    vertical_->setValue(widgets::truncateToInt(vertical_->value() - std::trunc(scroll.y * 3)));
}

void ScrollingArea::mousePressEvent(MouseEvent& event) {
    // These checks come before the base call, so a hidden area, or a press outside it, is not
    // passed to children at all.
    if (event.isAccepted() || !visible_ || !contains(event)) return;
    Object::mousePressEvent(event);
    // Drag scrolling starts only when enabled and when no child accepted the press.
    if (!dragScrolling_ || event.isAccepted()) return;
    event.addParticipant(this);
    event.accept();
    dragging_ = true;
    dragStartScroll_ = Xy<double>(-content_->x(false), -content_->y(false));
    dragStartMouse_ = event.position();
}

void ScrollingArea::mouseMoveEvent(MouseEvent& event) {
    Object::mouseMoveEvent(event);
    if (!dragging_) return;
    event.accept();
    event.addParticipant(this);
    // −scroll + delta is the press-time position moved by the pointer's travel, clamped between
    // areaSize − contentSize (or 0 for smaller content) and 0. Example: area 300, content 500,
    // start at −100: a +150 move gives 0, a −250 move gives −200.
    const auto place = [](double scroll, double delta, int32_t areaSize, int32_t contentSize) {
        const double lowest = std::min<double>(static_cast<double>(areaSize) - contentSize, 0.0);
        return widgets::truncateToInt(std::clamp(-scroll + delta, lowest, 0.0));
    };
    // The clamp uses the area's own width_ and height_, not the viewport's; moving the content
    // fires its moved signal, which re-syncs the bars.
    content_->setPosition(place(dragStartScroll_.x, static_cast<double>(event.x()) - dragStartMouse_.x, width_, content_->width()),
                          place(dragStartScroll_.y, static_cast<double>(event.y()) - dragStartMouse_.y, height_, content_->height()),
                          false);
    update();
}

void ScrollingArea::mouseReleaseEvent(MouseEvent& event) {
    Object::mouseReleaseEvent(event);
    // Any release ends drag scrolling, whatever the event's target.
    dragging_ = false;
}

void ScrollingArea::mouseDoublePressEvent(MouseEvent& event) {
    // Double presses outside the area are not passed on to children.
    if (!contains(event)) return;
    Object::mouseDoublePressEvent(event);
}

}  // namespace Gui
