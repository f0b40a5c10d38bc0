/*
 * Draws a framed group box of one of seven kinds, chosen by an index into a table that gives its
 * skin image, its font and its title height. A disabled group passes no mouse events on to Object
 * and draws itself and its children dimmed. beginDraw pushes GL state and halves the window's
 * drawing opacity, and endDimming, called from drawChildren, restores both; dimming_ pairs the
 * two. drawEvent draws the frame for the kind and then the title.
 */
#include "gui/widgets/group.h"

#include "foundation/error_value.h"
#include "gui/core/font.h"
#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "gui/widgets/blended_draw.h"

#include <GL/glew.h>

namespace Gui {
namespace {

struct GroupKind {
    // Member-function pointers, called on the group's window in the constructor.
    Png* (Window::*image)();
    Font* (Window::*font)();
    int32_t titleHeight;
};

// Indexed by type: kinds 2 to 5 share the small image, and kind 6 is the separator with no title
// band.
const GroupKind kKinds[] = {
    {&Window::groupWithTitleImage, &Window::groupTitleFont, 34},
    {&Window::groupWithoutTitleImage, &Window::groupTitleFont, 2},
    {&Window::groupSmallImage, &Window::defaultFont, 3},
    {&Window::groupSmallImage, &Window::defaultFont, 3},
    {&Window::groupSmallImage, &Window::defaultFont, 3},
    {&Window::groupSmallImage, &Window::defaultFont, 3},
    {&Window::groupSeparatorImage, &Window::defaultFont, 0},
};

// A source rectangle scaled to the destination; nothing for an empty destination.
void stretch(Png& image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    if (w <= 0 || h <= 0) return;
    image.drawNineSlice(x, y, w, h, sx, sy, sw, sh, 0, 0, 0, 0);
}

}  // namespace

Group::Group(Object* parent, int32_t type) : Control(parent, -1), type_(type) {
    name_ = "Group";
    // The range matches the table's seven entries, so the index is always within the table.
    if (type < 0 || type > 6) throw ErrorValue("Invalid group type (%d).", type);
    const GroupKind& kind = kKinds[type];
    titleHeight_ = kind.titleHeight;
    if (Window* w = window()) {
        image_ = (w->*kind.image)();
        font_ = (w->*kind.font)();
    }
}

Group::~Group() = default;

void Group::setTitle(const std::string& text, uint8_t red, uint8_t green, uint8_t blue) {
    // This colour is drawn one pixel lower and always; the setTitleColor colour goes on top only
    // when shadowed_ is set.
    title_ = text;
    lower_[0] = red;
    lower_[1] = green;
    lower_[2] = blue;
}

void Group::setTitleColor(uint8_t red, uint8_t green, uint8_t blue) {
    colour_[0] = red;
    colour_[1] = green;
    colour_[2] = blue;
}

void Group::mouseMoveEvent(MouseEvent& event) {
    // A disabled group passes no mouse events to Object's handlers.
    if (enabled_) Object::mouseMoveEvent(event);
}

void Group::mousePressEvent(MouseEvent& event) {
    if (enabled_) Object::mousePressEvent(event);
}

void Group::mouseDoublePressEvent(MouseEvent& event) {
    if (enabled_) Object::mouseDoublePressEvent(event);
}

void Group::mouseReleaseEvent(MouseEvent& event) {
    if (enabled_) Object::mouseReleaseEvent(event);
}

void Group::beginDraw() {
    Object::beginDraw();
    dimming_ = !enabled_;
    if (!dimming_) return;
    // Popped in endDimming, with the colour and the opacity saved here.
    glPushAttrib(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glGetFloatv(GL_CURRENT_COLOR, savedColour_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    Window* w = window();
    savedOpacity_ = w != nullptr ? w->drawingOpacity() : 1.0f;
    // The window's opacity is halved for everything drawn until endDimming: 1.0 becomes 0.5.
    const float opacity = savedOpacity_ * 0.5f;
    if (w != nullptr) w->setDrawingOpacity(opacity);
    glColor4f(1.0f, 1.0f, 1.0f, opacity);
}

void Group::endDimming() {
    if (!dimming_) return;
    dimming_ = false;
    if (Window* w = window()) w->setDrawingOpacity(savedOpacity_);
    glColor4fv(savedColour_);
    glPopAttrib();
}

void Group::drawChildren() {
    // State is restored even when a child's drawing throws, so the attribute stack stays balanced.
    try {
        Object::drawChildren();
    } catch (...) {
        endDimming();
        throw;
    }
    endDimming();
}

void Group::drawEvent() {
    BlendedDraw state;
    const bool framed = image_ != nullptr && image_->isValid();
    const int32_t titleWidth = font_ != nullptr && !title_.empty() ? font_->textWidth(title_) : 0;
    if (framed) drawFrame(*image_, titleWidth);
    if (title_.empty() || font_ == nullptr) return;
    const int32_t fs = font_->size();
    // By default the title is centred in the title band: kind 0 (height 34) with size 14 gives ty
    // 10. Framed kinds 2 to 5 put it across the top edge, with ty -7 for size 14.
    int32_t tx = 16;
    int32_t ty = (titleHeight_ - fs) / 2;
    if (framed) {
        if (type_ == 2) {
            tx = 11;
            ty = -(fs / 2);
        } else if (type_ == 3 || type_ == 4) {
            tx = 0;
            ty = -(fs / 2);
        } else if (type_ == 5) {
            // Centred: a width of 200 and a title 60 wide give tx 69.
            tx = (width() - titleWidth - 2) / 2;
            ty = -(fs / 2);
        }
    }
    font_->drawText(tx, ty + 1, title_, lower_[0], lower_[1], lower_[2]);
    if (shadowed_) font_->drawText(tx, ty, title_, colour_[0], colour_[1], colour_[2]);
}

void Group::drawFrame(Png& image, int32_t titleWidth) {
    const int32_t W = image.width();
    const int32_t H = image.height();
    const int32_t w = width();
    const int32_t h = height();
    const int32_t T = titleHeight_;
    // Kinds 0 to 2 get a full frame: top corners, stretched edges and a 6-pixel bottom row. A
    // titled kind 2 leaves a gap for the text: with titleWidth 60 and w 200, the top edge runs
    // from 75 to 193.
    if (type_ <= 2) {
        if (type_ == 2 && !title_.empty()) {
            image.drawRegionAt(0, 0, 0, 0, 7, T);
            stretch(image, titleWidth + 15, 0, w - titleWidth - 22, T, 11, 0, 10, T);
            image.drawRegionAt(w - 7, 0, W - 7, 0, 7, T);
        } else {
            image.drawRegionAt(0, 0, 0, 0, 10, T);
            stretch(image, 10, 0, w - 20, T, 11, 0, 10, T);
            image.drawRegionAt(w - 10, 0, W - 10, 0, 10, T);
        }
        // The middle rows stretch 4 source rows from y T over the height h - T - 6.
        stretch(image, 0, T, 10, h - T - 6, 0, T, 10, 4);
        stretch(image, 10, T, w - 20, h - T - 6, 10, T, 4, 4);
        stretch(image, w - 10, T, 10, h - T - 6, W - 10, T, 10, 4);
        image.drawRegionAt(0, h - 6, 0, H - 6, 10, 6);
        stretch(image, 10, h - 6, w - 20, 6, 11, H - 6, 10, 6);
        image.drawRegionAt(w - 10, h - 6, W - 10, H - 6, 10, 6);
    } else if (type_ == 3) {
        // Kind 3 draws only a line from past the title to the right edge; kind 5 draws no frame.
        stretch(image, titleWidth + 8, 0, w - titleWidth - 8, T, 4, 0, 10, T);
    } else if (type_ == 4) {
        stretch(image, titleWidth + 8, 0, w - titleWidth - 18, T, 4, 0, 10, T);
        if (h - 12 > 0) image.drawNineSlice(w - 10, 0, 10, h - 12, W - 10, 0, 10, H - 10, 0, 0, 5, 0);
    } else if (type_ == 6) {
        // The separator keeps the image's height and is centred: h 20 with H 4 gives y0 8.
        const int32_t y0 = (h - H) / 2;
        image.drawRegionAt(0, y0, 0, 0, 4, H);
        stretch(image, 4, y0, w - 8, H, 4, 0, 4, H);
        image.drawRegionAt(w - 4, y0, W - 4, 0, 4, H);
    }
}

}  // namespace Gui
