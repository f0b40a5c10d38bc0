/*
 * Widget base whose tooltip is created on the first non-empty text, reused by later calls, and
 * deleted on an empty text or with the control.
 */
#include "gui/core/control.h"

#include "gui/core/tooltip.h"

namespace Gui {

Control::Control(Object* parent, int32_t layer) : Object(parent, layer) { name_ = "Control"; }

Control::~Control() {
    delete tooltip_;
    tooltip_ = nullptr;
}

void Control::setTooltip(const std::string& text, double delaySeconds) {
    if (text.empty()) {
        delete tooltip_;
        tooltip_ = nullptr;
        return;
    }
    if (tooltip_ == nullptr) tooltip_ = new Tooltip(this);
    tooltip_->setText(text);
    tooltip_->setDelay(delaySeconds);
}

}  // namespace Gui
