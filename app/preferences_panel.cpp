/*
 * Builds the editor's dialog and the panel inside it: the panel owns the page and a "Close" button
 * whose click emits closeRequested, which the dialog answers by hiding itself. Each doResize
 * passes the new size down, dialog to panel to page.
 */
#include "app/preferences_panel.h"

#include "app/panel_background.h"
#include "app/preferences_page.h"
#include "gui/widgets/button.h"

namespace FXR {

PreferencesPanel::PreferencesPanel(Gui::Object* dialog) : GuiComponents::Panel(dialog) {
    name_ = "FXR Preferences Panel";
    // Drawn without its offscreen image, the panel still keeps its children inside it.
    setClipChildren(true);
    page_ = std::make_unique<PreferencesPage>(this);
    close_ = std::make_unique<Gui::Button>(this);
    close_->setText("Close");
    close_->fitToContent();
    // The width is fixed at 50 after fitting, keeping only the fitted height.
    close_->setSize(50, close_->height());
    close_->clicked.connect([this](Gui::Control&) { closeRequested(); });
}

PreferencesPanel::~PreferencesPanel() {
    close_.reset();
    page_.reset();
}

void PreferencesPanel::doResize(int32_t width, int32_t height) {
    GuiComponents::Panel::doResize(width, height);
    // The page gets the height less two button heights; "Close" sits at the top of that strip, 25
    // pixels from the right. With height 650 and a 25-pixel button, the page is 600 tall and
    // "Close" is at y 600.
    const int32_t b = close_->height();
    page_->setPosition(0, 0, false);
    page_->setSize(width_, height_ - 2 * b);
    close_->setPosition(width_ - close_->width() - 25, height_ - 2 * b, false);
}

void PreferencesPanel::drawEvent() { fillPanelBackground(*this); }

CustomXmlEditingDialog::CustomXmlEditingDialog(Gui::Object* parent) : Gui::Dialog(parent) {
    name_ = "FXR Custom XML Editing Dialog";
    setTitle("Custom Metadata Selection");
    panel_ = std::make_unique<PreferencesPanel>(this);
    panel_->closeRequested.connect([this] { hide(); });
    setSize(700, 700);
}

CustomXmlEditingDialog::~CustomXmlEditingDialog() { panel_.reset(); }

void CustomXmlEditingDialog::doResize(int32_t width, int32_t height) {
    Gui::Dialog::doResize(width, height);
    // At the initial 700 by 700 the panel is 680 by 650.
    panel_->setSize(width_ - 20, height_ - 50);
    panel_->setPosition(10, 40, false);
}

}  // namespace FXR
