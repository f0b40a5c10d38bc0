/*
 * Draws the list's striped rows, the messages' text and a black frame, limiting stripes and text
 * to the rows the current scissor rectangle shows; the fonts come from the window's resource
 * registry at construction.
 */
#include "app/message_list.h"

#include "gui/core/font.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/window.h"
#include "gui/widgets/fill.h"

#include "gpu/scoped_guards.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>

namespace FXR {

MessageList::MessageList(Gui::Object* parent) : Gui::Object(parent, -1) {
    name_ = "FXR Message List";
    if (Gui::Window* w = window()) {
        // Only a KelmResource registry supplies fonts; otherwise font_ stays null, addMessage
        // measures nothing and no text is drawn.
        if (auto* registry = dynamic_cast<Gui::KelmResource*>(w->resources())) {
            font_ = registry->font("Font10");
            boldFont_ = registry->font("Font10Bold");
            largeFont_ = registry->font("Font14");
        }
    }
    setClipChildren(true);
}

MessageList::~MessageList() = default;

void MessageList::addMessage(const std::string& text) {
    messages_.push_back(text);
    // widestText_ only grows: a shorter message or a clear leaves it unchanged.
    if (font_ != nullptr) widestText_ = std::max(widestText_, font_->textWidth(text));
    update();
}

void MessageList::clear() {
    messages_.clear();
    update();
}

void MessageList::setMode(int mode) {
    mode_ = mode;
    update();
}

void MessageList::drawEvent() {
    pylon::scoped_attrib saved(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLfloat current[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The caller's current alpha tints the frame and decides whether the stripes are blended.
    glGetFloatv(GL_CURRENT_COLOR, current);
    const GLfloat alpha = current[3];

    // Only the rows inside the scissor rectangle (window coordinates, y downwards) are drawn.
    const int32_t top = y(true);
    int32_t visibleFirst = 0;
    int32_t visibleLast = INT32_MAX;
    Gui::Window* w = window();
    if (w != nullptr && glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE) {
        GLint box[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        // The scissor box counts pixels up from the bottom; subtracting from the client height
        // gives window y downwards. Example: client 800, box y 100 and height 300, list top 350:
        // rows 1 to 16, one spare row on each side.
        const int32_t visibleTop = w->clientHeight() - (box[1] + box[3]);
        const int32_t visibleBottom = w->clientHeight() - box[1];
        visibleFirst = std::max(0, (visibleTop - top) / rowHeight - 1);
        visibleLast = (visibleBottom - top) / rowHeight + 1;
    }
    // Stripe indices run inclusively to (height - 4) / 22: a 200-pixel list draws stripes 0 to 8
    // unless the scissor's last row comes first.
    const int32_t stripes = std::min((height() + rowHeight - topMargin - 1) / rowHeight, visibleLast);
    {
        // Opaque stripes replace what is below them whether blended or not; unblended they
        // cost the renderer no read of the target.
        pylon::scoped_attrib opaque(GL_COLOR_BUFFER_BIT);
        if (alpha >= 1.0f) glDisable(GL_BLEND);
        for (int32_t i = visibleFirst; i <= stripes; ++i) {
            const uint8_t grey = (i & 1) != 0 ? 37 : 32;
            Gui::fillRect(0, rowHeight * i, width(), rowHeight, grey, grey, grey);
        }
    }
    if (mode_ == 0 && font_ != nullptr) {
        // Clamped to the last message: an empty list gives -1 and draws no text.
        const int32_t last = std::min(static_cast<int32_t>(messages_.size()) - 1, visibleLast);
        const int32_t textY = (rowHeight - font_->size()) / 2 - 1;
        for (int32_t i = visibleFirst; i <= last; ++i) {
            const std::string& text = messages_[static_cast<size_t>(i)];
            // The row equal to highlightRow_ is drawn blue; its initial -1 matches none.
            if (i == highlightRow_)
                font_->drawTextWithShadow(12, rowHeight * i + textY, text, 0, 135, 217);
            else
                font_->drawTextWithShadow(12, rowHeight * i + textY, text, 180, 180, 180);
        }
    }
    // Texturing off so the outline is plain black, its left side at x 1.
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 0.0f, 0.0f, alpha);
    glBegin(GL_LINE_LOOP);
    glVertex2f(1.0f, 0.0f);
    glVertex2f(static_cast<float>(width()), 0.0f);
    glVertex2f(static_cast<float>(width()), static_cast<float>(height() - 1));
    glVertex2f(1.0f, static_cast<float>(height() - 1));
    glEnd();
}

}  // namespace FXR
