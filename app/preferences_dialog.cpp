/*
 * Builds the dialog's tab bar, its one browser page and two buttons, places the buttons at the
 * bottom right, and on OK stores the page, saves the settings and publishes the change.
 */
#include "app/preferences_dialog.h"

#include "app/file_browser_tab.h"
#include "app/notifications.h"
#include "gui/core/application.h"
#include "gui/core/settings.h"
#include "gui/core/window.h"
#include "gui/widgets/button.h"
#include "gui/widgets/tab.h"

namespace FXR {

namespace {

// Every button is 100 pixels wide whatever its text, as tall as its content.
std::unique_ptr<Gui::Button> dialogButton(Gui::Object* parent, const char* text) {
    auto button = std::make_unique<Gui::Button>(parent);
    button->setText(text);
    button->fitToContent();
    button->setSize(100, button->height());
    return button;
}

}  // namespace

PreferencesDialog::PreferencesDialog(Gui::Object* parent) : Gui::Dialog(parent) {
    name_ = "FXR Preferences Dialog";
    setTitle("Preferences");
    tabs_ = std::make_unique<Gui::Tab>(this, false, false);
    tabs_->setAlignment(Gui::Tab::Left);
    browserTab_ = std::make_unique<FileBrowserTab>(this);
    tabs_->addTab("Browsers", browserTab_.get());
    okButton_ = dialogButton(this, "OK");
    okButton_->setHighlighted(true);
    cancelButton_ = dialogButton(this, "Cancel");
    // OK goes through the overridden close below; Cancel takes the base cancel, which stores
    // nothing.
    okButton_->clicked.connect([this](Gui::Control&) { close(); });
    cancelButton_->clicked.connect([this](Gui::Control&) { Gui::Dialog::cancel(); });
    setSize(600, 350);
}

PreferencesDialog::~PreferencesDialog() {
    cancelButton_.reset();
    okButton_.reset();
    browserTab_.reset();
    tabs_.reset();
}

void PreferencesDialog::setVisible(bool visible) {
    if (visible) {
        Gui::Window* w = window();
        // With a grab held the show is dropped entirely, the base setVisible included.
        if (w != nullptr && w->hasInputGrab()) return;
        browserTab_->loadSettings();
    }
    Gui::Dialog::setVisible(visible);
}

void PreferencesDialog::doResize(int32_t width, int32_t height) {
    // Until cancelButton_, made last, exists there is nothing to place.
    if (!cancelButton_) {
        Gui::Dialog::doResize(width, height);
        return;
    }
    const int32_t t = titleHeight();
    tabs_->setPosition(0, t - 1, false);
    tabs_->setSize(width, height - t + 1);
    // OK ends 5 pixels left of Cancel, which ends 16 pixels from the right; both bottoms sit 22
    // pixels above the given height.
    okButton_->setPosition(width - okButton_->width() - cancelButton_->width() - 21,
                           height - okButton_->height() - 22, false);
    cancelButton_->setPosition(width - cancelButton_->width() - 16, height - cancelButton_->height() - 22, false);
    // The base gets height - 22, Cancel's bottom edge, while the tabs were sized for the full
    // height.
    Gui::Dialog::doResize(width, cancelButton_->y(false) + cancelButton_->height());
}

void PreferencesDialog::close() {
    Gui::Dialog::close();
    // Hidden first, then stored and saved; the notification goes out whatever the save did.
    browserTab_->saveSettings();
    if (Gui::Application* application = this->application())
        if (Gui::Settings* settings = application->settings()) settings->save();
    Notifications::Hub::instance().publish(std::make_shared<PreferencesChanged>());
}

}  // namespace FXR
