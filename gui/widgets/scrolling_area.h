// Gui::ScrollingArea: shows one content object through a clipping viewport, with a horizontal
// and a vertical Gui::Scrollbar where the content is larger than the area.
//
// The constructor moves the content into the viewport and takes it over: the area's
// destructor deletes it (then the viewport and both bars). The bars follow the content's own moves and resizes (silently);
// which bars show is decided only when the area itself is resized, the horizontal bar first,
// without looking at it again after the vertical bar took its width. One wheel notch (10
// units) moves the content 30 pixels. Dragging the content is off unless enabled. GUI thread
// only.
#pragma once

#include "gui/core/object.h"
#include "gui/widgets/scrollbar.h"

#include <boost/signals2/connection.hpp>

#include <memory>

namespace Gui {

class ScrollingArea : public Object {
public:
    // content: not null; owned by the area from here on.
    ScrollingArea(Object* parent, std::unique_ptr<Object> content);
    // The same for content made with new and handed over as a raw pointer, for callers that
    // have not moved to the form above yet.
    ScrollingArea(Object* parent, Object* content) : ScrollingArea(parent, std::unique_ptr<Object>(content)) {}
    ~ScrollingArea() override;

    Object* content() const { return content_.get(); }
    Object* viewport() const { return viewport_.get(); }
    Xy<int> viewportSize() const { return Xy<int>(viewport_->width(), viewport_->height()); }
    Scrollbar* horizontalScrollbar() const { return horizontal_.get(); }
    Scrollbar* verticalScrollbar() const { return vertical_.get(); }
    void setDragScrolling(bool enabled) { dragScrolling_ = enabled; }

    // Value from the content's offset in the viewport (set first, so it is limited by the old
    // range and page), then range from the content's size and page from the viewport's.
    void syncScrollbars();
    // Places the content at minus the value of each visible bar (0 for a hidden one).
    void applyScroll();

    void doResize(int32_t width, int32_t height) override;
    void mouseMoveEvent(MouseEvent& event) override;
    void mousePressEvent(MouseEvent& event) override;
    void mouseDoublePressEvent(MouseEvent& event) override;
    void mouseReleaseEvent(MouseEvent& event) override;
    void mouseScrollEvent(MouseEvent& event) override;

private:
    bool contains(const MouseEvent& event) const;

    std::unique_ptr<Object> content_;
    std::unique_ptr<Object> viewport_;
    std::unique_ptr<Scrollbar> horizontal_;
    std::unique_ptr<Scrollbar> vertical_;
    bool dragScrolling_ = false;
    bool dragging_ = false;
    Xy<double> dragStartScroll_{0.0, 0.0};  // the content's position at the press, negated
    Xy<int> dragStartMouse_{0, 0};
    boost::signals2::scoped_connection contentMoved_;
    boost::signals2::scoped_connection contentResized_;
};

}  // namespace Gui
