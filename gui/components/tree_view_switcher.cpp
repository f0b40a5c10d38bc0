/*
 * Builds the switcher's two toggle buttons, each of which selects its own mode when clicked, and
 * places them side by side with a 2-pixel gap. setViewType keeps the toggle states, the stored
 * type and the signal in step. doResize puts the buttons back at fixed spots whenever the switcher
 * is resized.
 */
#include "gui/components/tree_view_switcher.h"

#include "gui/core/kelm_resource.h"
#include "gui/core/window.h"
#include "gui/widgets/button.h"

namespace GuiComponents {

namespace {

// Normal, hover, toggled and pressed cells.
constexpr int32_t kImageStates = 27;

}  // namespace

// The buttons are made before setSize because the switcher's size comes from their fitted widths
// and the list button's height.
TreeViewSwitcher::TreeViewSwitcher(Gui::Object* parent) : Gui::Object(parent) {
    name_ = "Tree View Switcher";
    listButton_ = makeButton("ButtonTreeViewNormal", true, ListMode, "List mode");
    previewButton_ = makeButton("ButtonTreeViewListThumbs", false, PreviewMode, "Preview mode");
    setSize(listButton_->width() + previewButton_->width() + 2, listButton_->height());
}

// Releases both buttons in the destructor body, while the switcher is still whole and before the
// Gui::Object base destructor runs.
TreeViewSwitcher::~TreeViewSwitcher() {
    previewButton_.reset();
    listButton_.reset();
}

std::unique_ptr<Gui::Button> TreeViewSwitcher::makeButton(const char* image, bool toggled, ViewType type,
                                                          const char* tooltip) {
    auto button = std::make_unique<Gui::Button>(this);
    button->setImageStates(kImageStates);
    // Without a window or a KelmResource registry the image is null, so fitToContent leaves the
    // button at size 0.
    auto* registry = window_ != nullptr ? dynamic_cast<Gui::KelmResource*>(window_->resources()) : nullptr;
    button->setImage(registry != nullptr ? registry->image(image) : nullptr);
    button->setToggled(toggled);
    // The type is captured by value, so each button always selects its own mode; setViewType does
    // not compare with the current mode, so every click emits.
    button->clicked.connect([this, type](Gui::Control&) { setViewType(type); });
    button->fitToContent();
    button->setTooltip(tooltip, kTooltipDelay);
    return button;
}

// The toggles and the stored type are updated before the signal, so slots that read viewType() or
// the buttons see the new state.
void TreeViewSwitcher::setViewType(ViewType type) {
    listButton_->setToggled(type == ListMode);
    previewButton_->setToggled(type == PreviewMode);
    viewType_ = type;
    viewTypeChanged(type);
}

// The given width and height only reach the base; the buttons keep their own sizes at x 0 and at
// the list button's width plus 2.
void TreeViewSwitcher::doResize(int32_t width, int32_t height) {
    Gui::Object::doResize(width, height);
    listButton_->setPosition(0, 0, false);
    previewButton_->setPosition(listButton_->width() + 2, 0, false);
}

}  // namespace GuiComponents
