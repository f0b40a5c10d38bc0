// Gui::RadioButton: a button drawn as a two-cell check image (left checked, right
// unchecked) with its caption beside it. A click checks it (onClicked; a checked one stays
// checked and says nothing); toggled reports every setChecked that is not silent, changed or
// not. The button keeps no group: the owner makes a set exclusive by unchecking the others
// silently on toggled. Derived classes change the click reaction by overriding onClicked.
// Image and font belong to the window; GUI thread only.
#pragma once

#include "gui/widgets/button.h"

#include <boost/signals2/signal.hpp>

namespace Gui {

class RadioButton : public Button {
public:
    explicit RadioButton(Object* parent);
    ~RadioButton() override;

    boost::signals2::signal<void(RadioButton*, bool)> toggled;

    bool isChecked() const { return checked_; }
    void setChecked(bool checked, bool silent);

    // Width: the larger of the caption width + 18 and the cell width; height: the larger of
    // the font size and the image height.
    void fitToContent() override;
    void drawEvent() override;

    virtual void setTextOffsetX(int32_t offset) { textOffsetX_ = offset; }
    virtual int32_t textOffsetX() const { return textOffsetX_; }
    virtual int32_t textOffsetY() const { return textOffsetY_; }
    virtual void setTextOffsetY(int32_t offset) { textOffsetY_ = offset; }
    // Runs on every click of the button.
    virtual void onClicked();

protected:
    bool checked_ = false;

private:
    int32_t textOffsetX_ = 8;
    int32_t textOffsetY_ = 0;
};

}  // namespace Gui
