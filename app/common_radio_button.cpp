#include "app/common_radio_button.h"

namespace FXR {

CommonRadioButton::CommonRadioButton(Gui::Object* parent) : Gui::RadioButton(parent) {}

CommonRadioButton::~CommonRadioButton() = default;

void CommonRadioButton::onClicked() {
    // The silent set, followed by one toggled, gives each click exactly one signal.
    setChecked(!isChecked(), true);
    toggled(this, isChecked());
}

}  // namespace FXR
