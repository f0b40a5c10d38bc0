/*
 * Shows a box of text above the parent control once the pointer has rested over it for a delay.
 * Each mouse move inside the parent starts the one-shot timer, whose timeout is connected to
 * show(); show sets the shown flag, registers the tooltip as the window's current one and asks for
 * a redraw, after which drawOverlay lays the lines out. A move outside the parent goes through
 * setVisible(false), which stops the timer and clears the window's current tooltip. Without a
 * timer the input methods return early, so the tooltip never shows.
 */
#include "gui/core/tooltip.h"

#include "gui/core/font.h"
#include "gui/core/png_image.h"
#include "gui/core/timer.h"
#include "gui/core/window.h"

#include <algorithm>
#include <vector>

namespace Gui {

namespace {

// The lines of a text: every '\n' ends one; an empty text is one empty line.
std::vector<std::string> splitLines(const std::string& text) {
    // The result always holds at least one line: "a\nb" gives {"a", "b"}, "a\n" gives {"a", ""}.
    // drawOverlay relies on this when it computes lines.size() - 1.
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

Tooltip::Tooltip(Object* control) : Object(control, -1) {
    name_ = "Tooltip";
    font_ = window_->defaultFont();
    image_ = window_->tooltipImage();
    try {
        // If making the timer or connecting it throws, timer_ stays null and setVisible and
        // mouseMoveEvent return at once.
        timer_ = std::make_unique<TimerWindows>();
        // Tracked on this object as well: the connection ends with the tooltip.
        timer_->timeout.connect(TimerInterface::TimeoutSignal::slot_type(&Tooltip::show, this));
    } catch (...) {
        timer_.reset();
    }
    window_->addOverlay(this);
}

Tooltip::~Tooltip() {
    // Stopping first means no expiry can still run show() on a half-destroyed tooltip. In this
    // file the tooltip only becomes the window's current tooltip when it has a timer, so this is
    // the only case with something to clear.
    if (timer_ != nullptr) {
        timer_->stop();
        shown_ = false;
        forgetAsCurrent();
    }
    timer_.reset();
    if (window_ != nullptr) window_->removeOverlay(this);
}

void Tooltip::forgetAsCurrent() {
    if (window_ != nullptr && window_->tooltip() == this) window_->setTooltip(nullptr);
}

void Tooltip::setText(const std::string& text) {
    text_ = text;
    update();
}

// A NaN fails the comparison, so it becomes 0.1 as well.
void Tooltip::setDelay(double seconds) { delay_ = seconds > 0.1 ? seconds : 0.1; }

void Tooltip::setVisible(bool visible) {
    if (timer_ == nullptr) return;
    if (!visible) {
        timer_->stop();
        shown_ = false;
        forgetAsCurrent();
        return;
    }
    // Showing only registers the tooltip as current; shown_ is set only by show() when the timer
    // expires.
    window_->setTooltip(this);
}

void Tooltip::mouseMoveEvent(MouseEvent& event) {
    Object::mouseMoveEvent(event);
    if (timer_ == nullptr || parent_ == nullptr) return;
    const int64_t px = parent_->x();
    const int64_t py = parent_->y();
    const int64_t ex = event.x();
    const int64_t ey = event.y();
    // Edges are inclusive: for a parent at x 10 with width 50, ex from 10 to 60 is inside. The
    // 64-bit values keep px + width from overflowing.
    if (px <= ex && ex <= px + parent_->width() && py <= ey && ey <= py + parent_->height()) {
        // TimerWindows ignores start while armed or fired and not stopped, so later moves inside
        // do not restart the delay; it counts from the first move.
        timer_->start(delay_);
        window_->setTooltip(this);
        return;
    }
    // A redraw is only needed to erase a box that was drawn.
    if (shown_) update();
    setVisible(false);
}

void Tooltip::show() {
    shown_ = true;
    window_->setTooltip(this);
    update();
}

void Tooltip::drawOverlay() {
    Object::drawOverlay();
    if (!shown_ || font_ == nullptr || image_ == nullptr || parent_ == nullptr) return;
    const std::vector<std::string> lines = splitLines(text_);
    int32_t maxWidth = 0;
    for (const std::string& line : lines) maxWidth = std::max(maxWidth, font_->textWidth(line));
    const int32_t boxWidth = maxWidth + 16;
    const int32_t lineHeight = font_->size();
    const int32_t step = (lineHeight * 3) / 2;
    // With font size 12 and three lines, step is 18 and the box height is 12 + 16 + 2 × 18 = 64.
    const int32_t boxHeight = lineHeight + 16 + step * static_cast<int32_t>(lines.size() - 1);
    const int32_t centreX = parent_->x() + parent_->width() / 2;
    const int32_t baseY = parent_->y() - 8;
    // Clamping left to at least 0 happens first, so when the box is wider than the client area the
    // right-edge bound wins and left can go negative.
    const int32_t left = std::min(window_->clientWidth() - boxWidth, std::max(0, centreX - boxWidth / 2));
    const int32_t top = baseY - boxHeight;

    image_->drawNineSlice(left, top, boxWidth, boxHeight, 0, 0, 27, 16, 3, 3, 3, 3);
    image_->drawRegionAt(centreX - 5, baseY - 1, 8, 16, 11, 6);
    int32_t y = top + 7;
    for (const std::string& line : lines) {
        const int32_t w = font_->textWidth(line);
        font_->drawTextWithShadow(left + (boxWidth - w) / 2, y, line, 215, 215, 215, 0.0);
        y += step;
    }
}

}  // namespace Gui
