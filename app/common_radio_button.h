// FXR::CommonRadioButton: the on/off switch of the program's pages. A click inverts the
// checked state and emits toggled once with the new state; setChecked with the silent flag
// loads a state without a signal. GUI thread only.
#pragma once

#include "gui/widgets/radio_button.h"

namespace FXR {

class CommonRadioButton : public Gui::RadioButton {
public:
    explicit CommonRadioButton(Gui::Object* parent);
    ~CommonRadioButton() override;

    void onClicked() override;
};

}  // namespace FXR
