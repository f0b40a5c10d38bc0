/*
 * Shows a centred text label in a framed, shadowed box and fades the whole box out on a timer. The
 * constructor wires the timer's timeout to fadeTick; fadeOutAfter arms the first wait, and each
 * fadeTick either rearms the timer for the next step or hides the box. beginDraw lowers the
 * window's drawing opacity so the label fades with the box, and drawChildren restores it and the
 * GL state after the children.
 */
#include "gui/components/info_overlay.h"

#include "gui/core/png_image.h"
#include "gui/core/timer.h"
#include "gui/core/window.h"
#include "gui/widgets/label.h"

#include <GL/glew.h>

namespace GuiComponents {

InfoOverlay::InfoOverlay(Gui::Object* parent) : InfoOverlay(parent, kLayer) {}

InfoOverlay::InfoOverlay(Gui::Object* parent, int32_t layer) : Gui::Object(parent, layer) {
    name_ = "InfoOverlay";
    if (window_ != nullptr) {
        frame_ = window_->groupWithoutTitleImage();
        shadow_ = window_->dialogShadowImage();
    }
    label_ = std::make_unique<Gui::Label>(this);
    if (window_ != nullptr) label_->setFont(window_->dialogTitleFont());
    label_->setAlignment(1, 1);
    timer_ = std::make_unique<Gui::TimerWindows>();
    // The timer is deleted first in the destructor, which waits for a running emission.
    timer_->timeout.connect([this](Gui::TimerInterface*) { fadeTick(); });
}

InfoOverlay::~InfoOverlay() {
    timer_.reset();
    label_.reset();
}

void InfoOverlay::setText(const std::string& text) { label_->setText(text); }

void InfoOverlay::fitToText() {
    label_->fitToText();
    setSize(label_->width() + 40, label_->height() + 20);
}

void InfoOverlay::centerOn(Gui::Object& other, int32_t dx, int32_t dy) {
    const int32_t parentX = parent_ != nullptr ? parent_->x(true) : 0;
    const int32_t parentY = parent_ != nullptr ? parent_->y(true) : 0;
    // Both positions are absolute, so subtracting the parent's absolute origin makes them
    // parent-relative. Example: other at x 100 and 300 wide, box 200 wide, parent at 50: (300 -
    // 200) / 2 + 100 - 50 = 100, so the box's centre sits at absolute 250, the other's centre.
    setPosition((other.width() - width_) / 2 + other.x(true) - parentX + dx,
                (other.height() - height_) / 2 + other.y(true) - parentY + dy, false);
}

void InfoOverlay::fadeOutAfter(double seconds) {
    // A call during a wait or a fade restarts the full wait, but opacity already lost stays lost
    // until setVisible(true).
    timer_->stop();
    timer_->start(seconds);
}

void InfoOverlay::fadeTick() {
    opacity_ *= kFadeFactor;
    // Each tick keeps 80 %: from 1.0 the value is about 1.2e-6 after 61 ticks and 9.8e-7 after 62,
    // so the box hides roughly 1.03 s after the wait ends.
    if (opacity_ > kHiddenOpacity) {
        timer_->stop();
        timer_->start(kFadeInterval);
    } else {
        setVisible(false);
    }
    if (window_ != nullptr) update();
}

void InfoOverlay::setVisible(bool visible) {
    if (visible) opacity_ = 1.0;
    Gui::Object::setVisible(visible);
}

void InfoOverlay::doResize(int32_t width, int32_t height) {
    Gui::Object::doResize(width, height);
    // Example: box 200 x 60, label 160 x 40, label at (20, 10); odd remainders lose their half
    // pixel.
    label_->setPosition((width_ - label_->width()) / 2, (height_ - label_->height()) / 2, false);
}

void InfoOverlay::beginDraw() {
    Gui::Object::beginDraw();
    glPushAttrib(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    attributesPushed_ = true;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The label draws from the window's drawing opacity: it fades with the box.
    windowOpacity_ = window_ != nullptr ? window_->drawingOpacity() : 1.0f;
    const float alpha = windowOpacity_ * static_cast<float>(opacity_);
    if (window_ != nullptr) window_->setDrawingOpacity(alpha);
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    // The shadow reaches 40 pixels past every edge and is drawn before the frame, which covers its
    // middle.
    if (shadow_ != nullptr && shadow_->isValid())
        shadow_->drawNineSlice(-40, -40, width_ + 80, height_ + 80, 0, 0, shadow_->width(), shadow_->height(), 40, 40,
                               40, 40);
    if (frame_ != nullptr && frame_->isValid())
        frame_->drawNineSlice(0, 0, width_, height_, 0, 0, frame_->width(), frame_->height(), 3, 3, 3, 3);
}

void InfoOverlay::drawChildren() {
    Gui::Object::drawChildren();
    // Without a preceding beginDraw the GL attribute stack and the window's opacity are left
    // alone.
    if (attributesPushed_) {
        if (window_ != nullptr) window_->setDrawingOpacity(windowOpacity_);
        glPopAttrib();
        attributesPushed_ = false;
    }
}

}  // namespace GuiComponents
