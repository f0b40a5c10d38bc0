/*
 * Draws a button from cells of a horizontal image strip, an icon strip and a caption, and turns
 * mouse events into hover and press state and the pressed, released and clicked signals. Each
 * strip keeps a cell-index table that is computed again from its state mask whenever that mask
 * changes. Drawing asks currentCell which cell the hover, press, toggle, highlight and enabled
 * flags select. Press and release handling runs only after Object has passed the event on.
 */
#include "gui/widgets/button.h"

#include "gui/core/font.h"
#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "gui/widgets/blended_draw.h"
#include "gui/widgets/colour.h"

#include <algorithm>
#include <bit>

namespace Gui {

Button::Button(Object* parent) : Control(parent, -1) {
    name_ = "Button";
    if (Window* w = window()) {
        image_ = w->buttonImage();
        font_ = w->defaultFont();
    }
    // Computed for the default mask so that cellCount_ is right before any setImageStates call:
    // 0xF1 gives 5 cells.
    computeCellIndices(imageStates_, cellCount_, cellIndex_);
}

Button::~Button() = default;

void Button::setImageStates(int32_t mask) {
    imageStates_ = mask;
    computeCellIndices(imageStates_, cellCount_, cellIndex_);
}

void Button::setIcon(Png* icon, int32_t mask, Xy<int> offset) {
    icon_ = icon;
    // Masks 0 and 1 both mean one Normal cell, so an icon set with no mask still counts one cell
    // and is drawn.
    iconStates_ = mask < 2 ? 1 : mask;
    iconOffset_ = offset;
    computeCellIndices(iconStates_, iconCellCount_, iconCellIndex_);
}

void Button::computeCellIndices(int32_t mask, int32_t& count, CellIndices& indices) {
    // Only the nine state bits count. With mask 0xF1 (bits 0 and 4 to 7), Pressed gets index 1,
    // Highlighted 2, PressedHighlighted 3 and Disabled 4, and count is 5.
    const auto bits = static_cast<uint32_t>(mask) & 0x1FFu;
    for (uint32_t k = 0; k < indices.size(); ++k) indices[k] = std::popcount(bits & ((1u << k) - 1u));
    count = std::popcount(bits);
}

int32_t Button::currentCell(int32_t mask, const CellIndices& indices) const {
    auto has = [mask](int32_t bit) { return (mask & bit) != 0; };
    auto cellOf = [&indices](int32_t bit) {
        return indices[static_cast<size_t>(std::countr_zero(static_cast<uint32_t>(bit)))];
    };
    // Later checks overwrite earlier ones, so disabled beats pressed, pressed beats hover, and
    // hover beats toggled and highlighted. A state without its own cell keeps whatever was chosen
    // before, or cell 0.
    int32_t cell = 0;
    if (highlighted_ && has(Highlighted)) cell = cellOf(Highlighted);
    if (toggled_ && has(Toggled)) cell = cellOf(Toggled);
    if (hover_) {
        if (!toggled_ && has(Hover)) cell = cellOf(Hover);
        if (toggled_ && has(HoverToggled)) cell = cellOf(HoverToggled);
    }
    if (pressedFlag_) {
        if (highlighted_ && has(PressedHighlighted))
            cell = cellOf(PressedHighlighted);
        else if (has(Pressed))
            cell = cellOf(Pressed);
    }
    if (!enabled_) {
        if (toggled_ && has(DisabledToggled))
            cell = cellOf(DisabledToggled);
        else if (has(Disabled))
            cell = cellOf(Disabled);
    }
    return cell;
}

void Button::fitToContent() {
    // Example: a caption 60 wide, font size 14 and an image 300×30 with 5 cells give max(80, 60)
    // by max(14, 30), so the button is 80×30.
    int32_t w = text_.empty() || font_ == nullptr ? 0 : font_->textWidth(text_) + 20;
    int32_t h = font_ != nullptr ? font_->size() : 0;
    if (icon_ != nullptr) {
        if (iconCellCount_ > 0) w = std::max(w, icon_->width() / iconCellCount_);
        h = std::max(h, icon_->height());
    }
    if (image_ != nullptr) {
        if (cellCount_ > 0) w = std::max(w, image_->width() / cellCount_);
        h = std::max(h, image_->height());
    }
    setSize(w, h);
}

bool Button::containsPoint(int32_t windowX, int32_t windowY) {
    const int32_t left = x(true);
    const int32_t top = y(true);
    // Edges are inclusive: a button at left 10 that is 100 wide takes x from 10 to 110.
    return left <= windowX && windowX <= left + width() && top <= windowY && windowY <= top + height();
}

void Button::mouseMoveEvent(MouseEvent& event) {
    Object::mouseMoveEvent(event);
    const bool inside = containsPoint(event.x(), event.y());
    const bool changed = inside != hover_;
    hover_ = inside;
    // Only the image strip's mask decides whether a hover change redraws.
    if (changed && (imageStates_ & (Hover | HoverToggled)) != 0) update();
}

void Button::mousePressEvent(MouseEvent& event) {
    Object::mousePressEvent(event);
    handlePress(event);
}

void Button::mouseDoublePressEvent(MouseEvent& event) {
    Object::mouseDoublePressEvent(event);
    handlePress(event);
}

void Button::handlePress(MouseEvent& event) {
    if (!enabled_) return;
    if (containsPoint(event.x(), event.y())) {
        // A second press while held, such as a double press, emits pressed only once.
        if (pressedFlag_) return;
        event.addParticipant(this);
        pressed(*this);
        pressedFlag_ = true;
        update();
    } else if (pressedFlag_) {
        pressedFlag_ = false;
        update();
    }
}

void Button::mouseReleaseEvent(MouseEvent& event) {
    Object::mouseReleaseEvent(event);
    if (!pressedFlag_) return;
    // Cleared first: a slot that deletes or re-presses the button sees it released.
    pressedFlag_ = false;
    event.addParticipant(this);
    released(*this);
    if (containsPoint(event.x(), event.y())) clicked(*this);
    update();
}

void Button::drawEvent() {
    BlendedDraw state;
    const int32_t w = width();
    const int32_t h = height();
    if (image_ != nullptr && cellCount_ > 0) {
        // Integer division: a 302-pixel strip of 3 cells uses cells 100 wide, at x 0, 100 and 200.
        const int32_t cellWidth = image_->width() / cellCount_;
        image_->drawNineSlice(0, 0, w, h, currentImageCell() * cellWidth, 0, cellWidth, image_->height(), border_,
                              border_, border_, border_);
    }
    if (icon_ != nullptr && iconCellCount_ > 0) {
        const int32_t cellWidth = icon_->width() / iconCellCount_;
        // Centred: a 100-wide button and a 16-wide cell put the icon at x 42 plus the offset.
        icon_->drawRegionAt((w - cellWidth) / 2 + iconOffset_.x, (h - icon_->height()) / 2 + iconOffset_.y,
                            currentIconCell() * cellWidth, 0, cellWidth, icon_->height());
    }
    if (!text_.empty() && font_ != nullptr) {
        const int32_t tx = (w - font_->textWidth(text_)) / 2;
        const int32_t ty = (h - font_->size()) / 2;
        // A disabled caption ignores textColor_ and is drawn grey.
        if (enabled_)
            font_->drawText(tx, ty, text_, redOf(textColor_), greenOf(textColor_), blueOf(textColor_));
        else
            font_->drawText(tx, ty, text_, 145, 145, 145);
    }
}

}  // namespace Gui
