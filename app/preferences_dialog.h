// FXR::PreferencesDialog: the "Preferences" dialog (Options > Preferences). A tab bar with
// one page, "Browsers" (FXR::FileBrowserTab), and the buttons "OK" and "Cancel".
//
// Every show reloads the page from the settings, so edits left by "Cancel" or Esc are gone.
// "OK" and Enter (when no child takes it) hide the dialog, store the page's paths, save the
// settings file and publish one FXR::PreferencesChanged on the notifications hub, also when
// the save failed (the settings store reports that on its own). Showing while any object of
// the window holds an input grab (another dialog, a menu) does nothing.
//
// The dialog ends at its buttons' lower edge: set to 600 x 350 it is 600 x 328, its tab area
// reaching 22 pixels below it. Made hidden by the main window; GUI thread only.
#pragma once

#include "gui/widgets/dialog.h"

#include <memory>

namespace Gui {
class Button;
class Tab;
}  // namespace Gui

namespace FXR {

class FileBrowserTab;

class PreferencesDialog : public Gui::Dialog {
public:
    explicit PreferencesDialog(Gui::Object* parent);
    ~PreferencesDialog() override;

    void setVisible(bool visible) override;
    void doResize(int32_t width, int32_t height) override;
    // "OK": the dialog's close, then the page's paths stored, the file saved, the change
    // published.
    void close() override;

    Gui::Tab& tabs() const { return *tabs_; }
    FileBrowserTab& browserTab() const { return *browserTab_; }
    Gui::Button& okButton() const { return *okButton_; }
    Gui::Button& cancelButton() const { return *cancelButton_; }

private:
    std::unique_ptr<Gui::Tab> tabs_;
    std::unique_ptr<FileBrowserTab> browserTab_;
    std::unique_ptr<Gui::Button> okButton_;
    std::unique_ptr<Gui::Button> cancelButton_;
};

}  // namespace FXR
