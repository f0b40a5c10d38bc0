// The harness page "buttons": the first widgets in every state, for the recorded tests.
//
// Push buttons (normal, highlighted, toggled, disabled, with an icon), three radio buttons
// the page keeps exclusive, an on/off switch, four arrow buttons, groups of types 0 to 6,
// a disabled group holding a button and a scrolling test object, and labels (left, centred
// and right, two lines, image modes, elided, a caption and value pair). The page owns every
// widget it makes.
#pragma once

#include "gui/core/object.h"

#include <memory>
#include <vector>

namespace FXR {
class ArrowButton;
class CommonRadioButton;
}  // namespace FXR

namespace Gui {

class Button;
class DualLabel;
class Group;
class Label;
class LabelBase;
class RadioButton;

namespace harness {

// Takes part in and accepts every wheel turn inside it; drawn brighter after each.
class ScrollTarget : public Object {
public:
    explicit ScrollTarget(Object* parent);

    void mouseScrollEvent(MouseEvent& event) override;
    void drawEvent() override;
    int scrolls() const { return scrolls_; }

private:
    int scrolls_ = 0;
};

class ButtonsPage : public Object {
public:
    static constexpr int32_t kWidth = 640;
    static constexpr int32_t kHeight = 440;

    explicit ButtonsPage(Object* parent);
    ~ButtonsPage() override;

    void drawEvent() override;

    // In the order made; the page owns all of them.
    std::vector<std::unique_ptr<Button>> buttons;  // normal, highlighted, toggled, disabled, icon
    std::vector<std::unique_ptr<RadioButton>> radios;
    std::unique_ptr<FXR::CommonRadioButton> onOff;
    std::vector<std::unique_ptr<FXR::ArrowButton>> arrows;  // up, down, left, right
    std::vector<std::unique_ptr<Group>> groups;             // types 0 to 6, then the disabled one
    std::unique_ptr<Button> lockedButton;                   // in the disabled group
    std::unique_ptr<ScrollTarget> scrollTarget;             // in the disabled group
    std::vector<std::unique_ptr<LabelBase>> labels;
    std::unique_ptr<DualLabel> pair;
    int clicks = 0;       // clicked of any push button
    int arrowClicks = 0;  // clicked of any arrow
};

}  // namespace harness
}  // namespace Gui
