// FXR::FileBrowserTab: the "Browsers" page of the preferences dialog. Two framed rows, "File
// Browser" and "Custom Metadata Selection Library", each with a "Home Directory" caption and
// a folder locator ('/' may be typed), for the home folders of the two browser panels.
//
// The paths live in the settings store under "FileBrowser.HomeDirectory" and
// "CustomXmlBrowser.HomeDirectory", as the locators hold them; an absent key stands for the
// user's home directory (getHomeDirectory). loadSettings fills the locators from the
// application's settings, saveSettings stores the locators' paths there (the caller saves
// the file); both do nothing without an application. The forms that take a settings store
// serve the same for any store. GUI thread only.
#pragma once

#include "gui/core/object.h"

#include <memory>

namespace Gui {
class FileLocator;
class Group;
class Label;
class Settings;
}  // namespace Gui

namespace FXR {

class FileBrowserTab : public Gui::Object {
public:
    static constexpr const char* kFileBrowserKey = "FileBrowser.HomeDirectory";
    static constexpr const char* kCustomBrowserKey = "CustomXmlBrowser.HomeDirectory";

    // parent: the preferences dialog; the page is its child, unlayered.
    explicit FileBrowserTab(Gui::Object* parent);
    ~FileBrowserTab() override;

    void loadSettings();
    void loadSettings(Gui::Settings& settings);
    // The set results are ignored: a key that cannot be stored keeps its old value.
    void saveSettings();
    void saveSettings(Gui::Settings& settings);

    void doResize(int32_t width, int32_t height) override;

    Gui::Group& fileBrowserGroup() const { return *fileBrowserGroup_; }
    Gui::Label& fileBrowserLabel() const { return *fileBrowserLabel_; }
    Gui::FileLocator& fileBrowserLocator() const { return *fileBrowserLocator_; }
    Gui::Group& customBrowserGroup() const { return *customBrowserGroup_; }
    Gui::Label& customBrowserLabel() const { return *customBrowserLabel_; }
    Gui::FileLocator& customBrowserLocator() const { return *customBrowserLocator_; }

private:
    std::unique_ptr<Gui::Group> fileBrowserGroup_;
    std::unique_ptr<Gui::Label> fileBrowserLabel_;
    std::unique_ptr<Gui::FileLocator> fileBrowserLocator_;
    std::unique_ptr<Gui::Group> customBrowserGroup_;
    std::unique_ptr<Gui::Label> customBrowserLabel_;
    std::unique_ptr<Gui::FileLocator> customBrowserLocator_;
};

}  // namespace FXR
