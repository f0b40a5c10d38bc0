// GuiComponents::TreeViewSwitcher: the pair of toggle buttons in a browser panel's top right
// corner that chooses how the panel's tree shows its items: list mode (plain rows) or
// preview mode (clip rows with a thumbnail and captions).
//
// A click on either button selects its mode and emits viewTypeChanged, also when that mode
// was already selected; a new switcher shows list mode and has emitted nothing. The images
// are the window's "ButtonTreeViewNormal" and "ButtonTreeViewListThumbs" (normal, hover,
// toggled, pressed cells); without them the buttons measure 0. The switcher is the two
// buttons' widths plus 2 wide and as high as the list button. Object name "Tree View
// Switcher". GUI thread only.
#pragma once

#include "gui/core/object.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <memory>

namespace Gui {
class Button;
}  // namespace Gui

namespace GuiComponents {

class TreeViewSwitcher : public Gui::Object {
public:
    enum ViewType : int32_t { ListMode = 0, PreviewMode = 1 };
    static constexpr double kTooltipDelay = 1.5;

    explicit TreeViewSwitcher(Gui::Object* parent);
    ~TreeViewSwitcher() override;

    boost::signals2::signal<void(ViewType)> viewTypeChanged;

    ViewType viewType() const { return viewType_; }
    // Toggles the button of the type, untoggles the other, stores the type and emits
    // viewTypeChanged.
    void setViewType(ViewType type);

    void doResize(int32_t width, int32_t height) override;

    Gui::Button& listButton() const { return *listButton_; }
    Gui::Button& previewButton() const { return *previewButton_; }

private:
    std::unique_ptr<Gui::Button> makeButton(const char* image, bool toggled, ViewType type, const char* tooltip);

    ViewType viewType_ = ListMode;
    std::unique_ptr<Gui::Button> listButton_;
    std::unique_ptr<Gui::Button> previewButton_;
};

}  // namespace GuiComponents
