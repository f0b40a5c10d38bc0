// FXR::CustomXmlEditingDialog ("Custom Metadata Selection") and FXR::PreferencesPanel, the
// translucent panel inside it that owns the selection editor page and its "Close" button
// ('-' and '+' over it change its transparency). "Close", Enter and Esc only hide the
// dialog: the page keeps its marks and button states.
//
// GUI thread only.
#pragma once

#include "gui/components/panel.h"
#include "gui/widgets/dialog.h"

#include <boost/signals2/signal.hpp>

#include <memory>

namespace Gui {
class Button;
}

namespace FXR {

class PreferencesPage;

class PreferencesPanel : public GuiComponents::Panel {
public:
    explicit PreferencesPanel(Gui::Object* dialog);
    ~PreferencesPanel() override;

    boost::signals2::signal<void()> closeRequested;

    PreferencesPage* page() const { return page_.get(); }
    Gui::Button* closeButton() const { return close_.get(); }

    // The page above, "Close" on the line of the page's own buttons.
    void doResize(int32_t width, int32_t height) override;
    // Opaque grey under the children.
    void drawEvent() override;

private:
    std::unique_ptr<PreferencesPage> page_;
    std::unique_ptr<Gui::Button> close_;
};

class CustomXmlEditingDialog : public Gui::Dialog {
public:
    explicit CustomXmlEditingDialog(Gui::Object* parent);
    ~CustomXmlEditingDialog() override;

    PreferencesPanel* preferencesPanel() const { return panel_.get(); }
    void hide() { setVisible(false); }
    // The panel at (10, 40), 20 narrower and 50 lower than the dialog.
    void doResize(int32_t width, int32_t height) override;

private:
    std::unique_ptr<PreferencesPanel> panel_;
};

}  // namespace FXR
