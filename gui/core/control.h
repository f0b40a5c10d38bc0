// Gui::Control: the base of the interactive widgets, an object with an optional tooltip that
// it makes on first use and owns.
#pragma once

#include "gui/core/object.h"

#include <string>

namespace Gui {

class Tooltip;

class Control : public Object {
public:
    // Callers pass the layer -1.
    Control(Object* parent, int32_t layer);
    // Deletes the tooltip before the object part goes.
    ~Control() override;

    // An empty text deletes the tooltip; otherwise makes it on first use and sets its text
    // and delay (callers pass 1.5 s).
    void setTooltip(const std::string& text, double delaySeconds);
    Tooltip* tooltip() const { return tooltip_; }

private:
    Tooltip* tooltip_ = nullptr;  // owned
};

}  // namespace Gui
