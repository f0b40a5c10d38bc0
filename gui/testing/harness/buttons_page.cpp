/*
 * Builds the buttons page in its constructor. Each widget is made with the page (or the disabled
 * group) as parent, placed at fixed coordinates and stored in the page's public members, which own
 * it. Clicks on push buttons and arrows only count into clicks and arrowClicks, for the tests to
 * read. The radio buttons are kept exclusive by a handler on each, and the destructor frees the
 * widgets in the reverse of the order made. ScrollTarget counts the wheel turns that reach it
 * unclaimed and draws brighter with each.
 */
#include "gui/testing/harness/buttons_page.h"

#include "app/arrow_button.h"
#include "app/common_radio_button.h"
#include "gui/core/window.h"
#include "gui/testing/harness/place.h"
#include "gui/widgets/blended_draw.h"
#include "gui/widgets/button.h"
#include "gui/widgets/fill.h"
#include "gui/widgets/group.h"
#include "gui/widgets/label.h"
#include "gui/widgets/radio_button.h"

#include <algorithm>

namespace Gui::harness {

ScrollTarget::ScrollTarget(Object* parent) : Object(parent) { name_ = "Scroll Target"; }

// The base handles the event first; only a turn inside this object that nothing has accepted yet
// is counted, joined and accepted.
void ScrollTarget::mouseScrollEvent(MouseEvent& event) {
    Object::mouseScrollEvent(event);
    if (event.isAccepted() || !event.isInside(*this)) return;
    ++scrolls_;
    event.addParticipant(this);
    event.accept();
}

void ScrollTarget::drawEvent() {
    BlendedDraw state;
    // Brightness rises by 30 per turn from 60 and stops at 240: no turns give 60, and six or more
    // give 240.
    const auto level = static_cast<uint8_t>(std::min(60 + 30 * scrolls_, 240));
    fillRect(0, 0, width(), height(), level, level, 40);
}

ButtonsPage::ButtonsPage(Object* parent) : Object(parent) {
    name_ = "Buttons Page";
    Window* w = window();

    // The buttons are 100 wide and start every 110 pixels from x 10 (10, 120, 230, 340), which
    // leaves the icon button room at 450.
    const char* captions[] = {"Normal", "Highlighted", "Toggled", "Disabled"};
    for (int i = 0; i < 4; ++i) {
        auto button = std::make_unique<Button>(this);
        button->setText(captions[i]);
        place(*button, 10 + 110 * i, 10, 100, 26);
        button->clicked.connect([this](Control&) { ++clicks; });
        buttons.push_back(std::move(button));
    }
    buttons[1]->setHighlighted(true);
    // Normal, toggled, pressed, highlighted and disabled: the strip's second look shows
    // the toggled state.
    buttons[2]->setImageStates(0x0B9);
    buttons[2]->setToggled(true);
    buttons[3]->setEnabled(false);
    auto iconButton = std::make_unique<Button>(this);
    // Without a window, the icon button and the image labels below get no image.
    iconButton->setIcon(w != nullptr ? w->warningIconSmall() : nullptr, 0, Xy<int>(0, 0));
    place(*iconButton, 450, 10, 40, 26);
    iconButton->clicked.connect([this](Control&) { ++clicks; });
    buttons.push_back(std::move(iconButton));

    const char* colours[] = {"Red", "Green", "Blue"};
    for (int i = 0; i < 3; ++i) {
        auto radio = std::make_unique<RadioButton>(this);
        radio->setText(colours[i]);
        radio->fitToContent();
        radio->setPosition(10 + 80 * i, 52, false);
        // The page makes the three exclusive: a checked one unchecks the others silently.
        radio->toggled.connect([this](RadioButton* source, bool checked) {
            if (!checked) return;
            for (auto& other : radios)
                if (other.get() != source) other->setChecked(false, true);
        });
        radios.push_back(std::move(radio));
    }
    // The page starts with Red checked.
    radios[0]->setChecked(true, true);
    onOff = std::make_unique<FXR::CommonRadioButton>(this);
    onOff->setText("Audio");
    onOff->fitToContent();
    onOff->setPosition(260, 52, false);
    for (int i = 0; i < 4; ++i) {
        // The index 0 to 3 is cast to the arrow's direction, giving one button for each of the
        // four.
        auto arrow = std::make_unique<FXR::ArrowButton>(this, static_cast<FXR::ArrowButton::Direction>(i));
        arrow->setPosition(360 + 30 * i, 50, false);
        arrow->clicked.connect([this](FXR::ArrowButton::Direction&) { ++arrowClicks; });
        arrows.push_back(std::move(arrow));
    }

    struct GroupPlace {
        int32_t x, y, width, height;
        const char* title;
    };
    const GroupPlace places[] = {{10, 90, 150, 70, "Group 0"},  {170, 90, 120, 70, ""},
                                 {300, 98, 150, 62, "Output"},  {460, 98, 170, 20, "Type 3"},
                                 {460, 130, 170, 40, "Type 4"}, {10, 190, 150, 20, "Type 5"},
                                 {170, 180, 120, 20, ""}};
    // The type also indexes places, so the table's rows are in type order; types 1 and 6 have no
    // title.
    for (int type = 0; type < 7; ++type) {
        auto group = std::make_unique<Group>(this, type);
        const GroupPlace& at = places[type];
        group->setTitle(at.title, 0, 0, 0);
        place(*group, at.x, at.y, at.width, at.height);
        groups.push_back(std::move(group));
    }
    auto locked = std::make_unique<Group>(this, 0);
    locked->setTitle("Disabled group", 0, 0, 0);
    place(*locked, 300, 180, 330, 80);
    locked->setEnabled(false);
    // Parented to the disabled group but owned by the page, like the scroll target below.
    lockedButton = std::make_unique<Button>(locked.get());
    lockedButton->setText("Locked");
    place(*lockedButton, 12, 42, 100, 26);
    lockedButton->clicked.connect([this](Control&) { ++clicks; });
    scrollTarget = std::make_unique<ScrollTarget>(locked.get());
    place(*scrollTarget, 124, 42, 60, 26);
    // Moved in last, because locked is used as the parent above and is empty after the move.
    groups.push_back(std::move(locked));

    // Returns a reference to the new label; it stays valid as labels grows, since the vector moves
    // only the owning pointers.
    auto label = [this](int32_t x, int32_t y, int32_t width, int32_t height, const std::string& text) -> Label& {
        auto made = std::make_unique<Label>(this);
        made->setText(text);
        place(*made, x, y, width, height);
        Label& result = *made;
        labels.push_back(std::move(made));
        return result;
    };
    label(10, 275, 150, 20, "Left").setBackgroundColor(0x303030FF);
    Label& centred = label(170, 275, 150, 20, "Centred");
    centred.setAlignment(1, 1);
    centred.setBackgroundColor(0x303030FF);
    Label& right = label(330, 275, 150, 20, "Right");
    right.setAlignment(2, 1);
    right.setInsets(0, 0, 6, 0);
    right.setBackgroundColor(0x303030FF);
    Label& disabled = label(490, 275, 140, 20, "Disabled label");
    disabled.setEnabled(false);
    Label& twoLines = label(10, 305, 150, 40, "Two lines\nof text");
    twoLines.setAlignment(1, 1);
    // Made with no size, then fitted to its content.
    Label& icon = label(170, 305, 0, 0, "");
    icon.setImage(w != nullptr ? w->warningIconSmall() : nullptr, 0);
    icon.fitToText();
    Label& framed = label(210, 305, 130, 40, "Framed");
    framed.setImage(w != nullptr ? w->groupSmallImage() : nullptr, 3);
    framed.setAlignment(1, 1);
    Label& stretched = label(350, 305, 130, 40, "Stretched");
    stretched.setImage(w != nullptr ? w->buttonImage() : nullptr, 2);
    stretched.setImageRect(Xy<int>(0, 0), Xy<int>(20, 26));
    stretched.setAlignment(1, 1);
    Label& elided = label(490, 305, 140, 20, "");
    std::string longText = "Metadata of a clip with a long name";
    elided.elideText(longText);
    elided.setText(longText);

    pair = std::make_unique<DualLabel>(this);
    pair->setTexts("Caption", "Value");
    pair->setPosition(10, 350, false);
}

ButtonsPage::~ButtonsPage() {
    // Freed in the reverse of the order made, so the button and scroll target go before the
    // disabled group that is their parent.
    pair.reset();
    labels.clear();
    scrollTarget.reset();
    lockedButton.reset();
    groups.clear();
    arrows.clear();
    onOff.reset();
    radios.clear();
    buttons.clear();
}

// The page itself draws nothing.
void ButtonsPage::drawEvent() {}

}  // namespace Gui::harness
