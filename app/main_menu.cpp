#include "app/main_menu.h"

#include "app/log_history.h"
#include "app/main_window.h"
#include "gui/core/application.h"
#include "gui/core/settings.h"
#include "gui/widgets/menu.h"

#include <cstdio>
#include <cstdlib>

namespace FXR {

MainMenu::MainMenu(MainWindow& window, Gui::Settings* settings) : window_(window), settings_(settings) {}

MainMenu::~MainMenu() {
    menus_.reset();
    menuBar_.reset();
}

void MainMenu::build() {
    menuBar_ = std::make_unique<Gui::MenuBar>(&window_, 1000);
    menus_ = std::make_unique<Gui::MenuLinux>(menuBar_.get(), &window_);

    Gui::Menu* file = menus_->addItem("File")->createSubMenu();
    file->addSeparator();
    file->addItem("Exit")->activated.connect([this] { onExit(); });

    Gui::Menu* options = menus_->addItem("Options")->createSubMenu();
    options->addSeparator();
    options->addItem("Preferences")->activated.connect([this] { window_.showPreferences(); });

    Gui::Menu* help = menus_->addItem("Help")->createSubMenu();
    help->addItem("Check for Updates")->setEnabled(false);
    help->addItem("Online Help...")->activated.connect([this] { onOnlineHelp(); });
    help->addSeparator();
    help->addItem("About FXR")->activated.connect([this] { window_.showAbout(); });
}

void MainMenu::onExit() {
    // An extraction that runs is stopped and waited for first (it removes what it has not
    // finished writing), and the page's keys join the settings saved below.
    window_.prepareExit();
    LogHistory::instance().closeWindow();
    if (Gui::Application* application = window_.application())
        if (Gui::Settings* settings = application->settings()) settings->save();
    // At once: nothing else is written, and the other threads are not waited for.
    std::fflush(nullptr);
    std::_Exit(0);
}

void MainMenu::onOnlineHelp() {
    if (Gui::Application* application = window_.application()) application->openWithShell(kOnlineHelpUrl);
}

}  // namespace FXR
