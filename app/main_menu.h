// FXR::MainMenu: the main window's menu bar with its three menus (not a widget itself).
//
// "File": a separator, "Exit". "Options": a separator, "Preferences". "Help": "Check for
// Updates" (greyed, no action), "Online Help..." (opens kOnlineHelpUrl in the desktop's
// browser), a separator, "About FXR". No item shows a shortcut. build makes the bar (on the
// window at layer 1000) and the top-level strip on it; the destructor deletes the strip first,
// then the bar. GUI thread only.
#pragma once

#include <memory>

namespace Gui {
class MenuBar;
class MenuLinux;
class Settings;
}  // namespace Gui

namespace FXR {

class MainWindow;

class MainMenu {
public:
    // The fixed page "Online Help..." opens.
    static constexpr const char* kOnlineHelpUrl = "https://help.fxr.example/";

    // The settings store is kept, not used.
    MainMenu(MainWindow& window, Gui::Settings* settings);
    virtual ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    virtual void build();

    // Stops a running extraction, brings the page's settings (its paths and choices) up to
    // date as closing the window does, saves the application's settings store and ends the
    // process with 0 at once: the window geometry is not brought up to date, and "Exit" is
    // not printed.
    void onExit();
    void onOnlineHelp();

    // Null before build.
    Gui::MenuBar* menuBar() const { return menuBar_.get(); }
    Gui::MenuLinux* menus() const { return menus_.get(); }

private:
    MainWindow& window_;
    Gui::Settings* settings_;
    std::unique_ptr<Gui::MenuBar> menuBar_;
    std::unique_ptr<Gui::MenuLinux> menus_;
};

}  // namespace FXR
