/*
 * Implements the modal dialog's grab, drag, keys and drawing. The constructor takes the title
 * font, frame and shadow from the window's skin, and setVisible ties the input grab to visibility.
 * The press, move and release handlers share dragging_ and dragOffset_: a press that no child took
 * starts a drag, each move places the dialog, and a release or a hide ends the drag. beginDraw
 * paints the shadow, the frame and the title; beginDrawWithOpaqueBody repeats it clipped to four
 * bands and then fills the body.
 */
#include "gui/widgets/dialog.h"

#include "gpu/scoped_guards.h"
#include "gui/core/font.h"
#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "gui/widgets/blended_draw.h"
#include "gui/widgets/colour.h"
#include "gui/widgets/fill.h"

#include <GL/glew.h>

#include <algorithm>

namespace Gui {

Dialog::Dialog(Object* parent) : Object(parent, 1000) {
    name_ = "Dialog";
    // Without a window the font and images stay null, and beginDraw then skips each of them.
    if (Window* w = window()) {
        titleFont_ = w->dialogTitleFont();
        frameImage_ = w->dialogImage();
        shadowImage_ = w->dialogShadowImage();
    }
    setSize(400, 250);
}

// Releases any grab this dialog still holds before the object goes away.
Dialog::~Dialog() {
    if (Window* w = window()) w->releaseInput(this);
}

void Dialog::setTitleColor(uint32_t rgba) {
    titleColor_ = rgba;
    update();
}

void Dialog::setTitleShadow(bool on) {
    titleShadow_ = on;
    update();
}

// These are the nine-slice insets of the frame; the title height also places the title text and
// the top of the opaque body.
void Dialog::setFrameBorders(int32_t titleHeight, int32_t left, int32_t right, int32_t bottom) {
    titleHeight_ = titleHeight;
    leftBorder_ = left;
    rightBorder_ = right;
    bottomBorder_ = bottom;
}

void Dialog::centerInWindow() {
    Window* w = window();
    if (w == nullptr) return;
    // For example, a client area of 800 by 600 and a 400 by 250 dialog give (200, 175); a dialog
    // larger than the area gets a negative corner.
    setPosition((w->clientWidth() - width()) / 2, (w->clientHeight() - height()) / 2, false);
}

void Dialog::setVisible(bool visible) {
    if (Window* w = window()) {
        // The grab is taken or released before Object::setVisible changes the visibility.
        if (visible)
            w->grabInput(this, 3);
        else
            w->releaseInput(this);
    }
    // Clearing the drag here keeps a later show from following the pointer from a press made
    // before the hide.
    if (!visible) dragging_ = false;
    Object::setVisible(visible);
}

// In this base close and cancel take the same steps; subclasses tell them apart by overriding.
void Dialog::close() {
    setVisible(false);
    update();
    closed();
}

void Dialog::cancel() {
    setVisible(false);
    update();
    closed();
}

bool Dialog::containsPoint(int32_t windowX, int32_t windowY) const {
    // Both edges are inclusive: a dialog at x 100 with width 400 takes points 100 to 500.
    return windowX >= x_ && windowX <= x_ + width_ && windowY >= y_ && windowY <= y_ + height_;
}

void Dialog::mousePressEvent(MouseEvent& event) {
    Object::mousePressEvent(event);
    if (!containsPoint(event.x(), event.y())) return;
    // Children see the press first, so a press that a child made itself a participant of starts no
    // drag.
    if (!event.hasParticipants()) {
        dragging_ = true;
        // For example, a press at (150, 120) on a dialog at (100, 100) keeps the offset (50, 20).
        dragOffset_ = Xy<int>(event.x() - x(), event.y() - y());
    }
    event.addParticipant(this);
    event.accept();
}

void Dialog::mouseMoveEvent(MouseEvent& event) {
    Object::mouseMoveEvent(event);
    // The new corner is the pointer minus the offset, capped at the client size minus the dialog
    // size and then raised to 0. With a client width of 800, a width of 400, the pointer at 900
    // and an offset of 50: 850, then 400.
    if (dragging_) {
        Window* w = window();
        int32_t nx = event.x() - dragOffset_.x;
        int32_t ny = event.y() - dragOffset_.y;
        if (w != nullptr) {
            nx = std::min(nx, w->clientWidth() - width());
            ny = std::min(ny, w->clientHeight() - height());
        }
        nx = std::max(nx, 0);
        ny = std::max(ny, 0);
        // The position is kept in window coordinates; the parent's corner turns it relative.
        const int32_t px = parent() != nullptr ? parent()->x() : 0;
        const int32_t py = parent() != nullptr ? parent()->y() : 0;
        setPosition(nx - px, ny - py, false);
        event.addParticipant(this);
        event.accept();
        update();
    } else if (containsPoint(event.x(), event.y())) {
        event.addParticipant(this);
        event.accept();
    }
}

void Dialog::mouseReleaseEvent(MouseEvent& event) {
    Object::mouseReleaseEvent(event);
    // Any release ends a drag, inside the dialog or not.
    dragging_ = false;
    if (containsPoint(event.x(), event.y())) {
        event.addParticipant(this);
        event.accept();
    }
}

void Dialog::keyDownEvent(KeyEvent& event) {
    Object::keyDownEvent(event);
    if (!isVisible()) return;
    const KeyEvent::KeyInfo key = event.key();
    // Keys whose info does not mark them as command keys are ignored, so only Enter and Esc act
    // here.
    if (key.isCommandKey == 0) return;
    if (key.keyCode == KeyEnter) {
        event.addParticipant(this);
        close();
    } else if (key.keyCode == KeyEscape) {
        event.addParticipant(this);
        cancel();
    }
}

void Dialog::beginDraw() {
    Object::beginDraw();
    BlendedDraw state;
    // The shadow reaches 40 pixels past each side with 40-pixel corners: a 400 by 250 dialog gets
    // 480 by 330 from (-40, -40).
    if (shadowImage_ != nullptr && shadowImage_->isValid())
        shadowImage_->drawNineSlice(-40, -40, width() + 80, height() + 80, 0, 0, shadowImage_->width(),
                                    shadowImage_->height(), 40, 40, 40, 40);
    if (frameImage_ != nullptr && frameImage_->isValid())
        frameImage_->drawNineSlice(0, 0, width(), height(), 0, 0, frameImage_->width(), frameImage_->height(),
                                   leftBorder_, rightBorder_, titleHeight_, bottomBorder_);
    if (titleFont_ != nullptr && !title_.empty()) {
        // The title is centred in the title band: a height of 34 and a font size of 14 give ty 10.
        // The black shadow lies one pixel left of and below the text.
        const int32_t ty = (titleHeight_ - titleFont_->size()) / 2;
        const auto colour = static_cast<int32_t>(titleColor_);
        if (titleShadow_) titleFont_->drawText(25, ty + 1, title_, 0, 0, 0);
        titleFont_->drawText(26, ty, title_, redOf(colour), greenOf(colour), blueOf(colour));
    }
}

void Dialog::beginDrawWithOpaqueBody(uint8_t red, uint8_t green, uint8_t blue) {
    const int32_t w = width();
    const int32_t h = height();
    const int32_t t = titleHeight();
    Window* win = window();
    // Below these sizes the body (x 1 to w - 2, y t to h - 1) would be empty, so the whole frame
    // is drawn.
    if (win == nullptr || clipChildren() || w < 4 || h <= t + 1) {
        Dialog::beginDraw();
    } else {
        constexpr int32_t kShadow = 40;
        const int32_t left = x(true);
        // The clip rectangles count y upwards from the client area's bottom, so this is the
        // dialog's top edge in those coordinates.
        const int32_t bottom = win->clientHeight() - y(true);
        // Dialog rectangles (x, y, width, height; y downwards) as clip rectangles.
        const auto band = [&](int32_t bx, int32_t by, int32_t bw, int32_t bh) {
            win->pushClipRect(left + bx, bottom - by - bh, bw, bh);
            // The clip rectangle is popped even when drawing throws, so the window's clip stack
            // stays balanced.
            try {
                Dialog::beginDraw();
            } catch (...) {
                win->popClipRect();
                throw;
            }
            win->popClipRect();
        };
        // Top, bottom, left and right bands: they meet the body's edges exactly (the left band
        // ends at x 1, the right band starts at w - 2, the bottom band starts at h - 1), so none
        // of them covers the body.
        band(-kShadow, -kShadow, w + 2 * kShadow, t + kShadow);
        band(-kShadow, h - 1, w + 2 * kShadow, kShadow + 1);
        band(-kShadow, t, kShadow + 1, h - 1 - t);
        band(w - 2, t, kShadow + 2, h - 1 - t);
    }
    pylon::scoped_attrib saved(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    // With blending off, the fill is opaque whatever the current alpha.
    glDisable(GL_BLEND);
    fillRect(1, t, w - 3, h - 1 - t, red, green, blue);
}

}  // namespace Gui
