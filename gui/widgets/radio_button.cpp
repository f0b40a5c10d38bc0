/*
 * Checks the button on a click and draws it from the window's radio image, a strip whose left half
 * is shown while lit and whose right half is shown otherwise, with the caption to the right of
 * that cell. setChecked and onClicked both store the state and redraw. Only onClicked skips a
 * button that is already checked.
 */
#include "gui/widgets/radio_button.h"

#include "gui/core/font.h"
#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "gui/widgets/blended_draw.h"
#include "gui/widgets/colour.h"

#include <algorithm>

namespace Gui {

RadioButton::RadioButton(Object* parent) : Button(parent) {
    name_ = "RadioButton";
    if (Window* w = window()) setImage(w->radioButtonImage());
    // Every click goes through the virtual onClicked, so a derived class's override receives it
    // instead of this reaction.
    clicked.connect([this](Control&) { onClicked(); });
}

RadioButton::~RadioButton() = default;

void RadioButton::setChecked(bool checked, bool silent) {
    // The state is stored before toggled fires, so slots that read isChecked see the new value.
    checked_ = checked;
    if (!silent) toggled(this, checked);
    update();
}

void RadioButton::onClicked() {
    // A second click on a checked button neither redraws nor emits.
    if (checked_) return;
    checked_ = true;
    update();
    toggled(this, true);
}

void RadioButton::fitToContent() {
    Png* strip = image();
    const int32_t caption = font_ != nullptr ? font_->textWidth(text()) + 18 : 0;
    // The strip holds two equal cells side by side, so a 40-pixel-wide image gives 20-pixel cells.
    const int32_t cell = strip != nullptr ? strip->width() / 2 : 0;
    const int32_t fontSize = font_ != nullptr ? font_->size() : 0;
    setSize(std::max(caption, cell), std::max(fontSize, strip != nullptr ? strip->height() : 0));
}

void RadioButton::drawEvent() {
    BlendedDraw state;
    if (!isEnabled()) {
        GLfloat current[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glGetFloatv(GL_CURRENT_COLOR, current);
        // A disabled button halves the current alpha, so the strip drawn next is faint.
        glColor4f(1.0f, 1.0f, 1.0f, current[3] * 0.5f);
    }
    Png* strip = image();
    const int32_t cellWidth = strip != nullptr ? strip->width() / 2 : 0;
    // A press held over the button shows it lit before the release checks it.
    const bool lit = checked_ || (isHovered() && isPressed());
    if (strip != nullptr)
        strip->drawRegionAt(0, (height() - strip->height()) / 2 + 1, lit ? 0 : cellWidth, 0, cellWidth,
                            strip->height());
    if (text().empty() || font_ == nullptr) return;
    const int32_t tx = cellWidth + textOffsetX_;
    const int32_t ty = (height() - font_->size()) / 2 + textOffsetY_;
    if (!isEnabled()) {
        font_->drawText(tx, ty, text(), 145, 145, 145);
        return;
    }
    // A lit caption takes a fixed colour in place of textColor.
    const int32_t colour = lit ? 0x0097F2FF : textColor();
    font_->drawTextWithShadow(tx, ty, text(), redOf(colour), greenOf(colour), blueOf(colour));
}

}  // namespace Gui
