// The preferences and about dialogs driven by real X input (xdotool) on an X server of the
// process's own, recorded with a screenshot after each step: the recording kept for the
// replay tests (app_dialogs_recording_gui_test.cpp). Options > Preferences, both home folders
// typed (the home directory itself never shows in a screenshot: it differs per run), OK;
// reopened; another folder typed, Cancel; reopened; Help > About, the credits scrolled (no
// screenshot while they show: their versions are the build machine's), OK. Esc stays out
// of it: it is the stop key. Skips where xdotool or Xvfb is missing.
// FERRULE_KEEP_RECORDING=<path> copies the recording there (to refresh the kept one in
// app/tests/data/ on purpose).
#include "app/about_dialog.h"
#include "app/file_browser_tab.h"
#include "app/main_menu.h"
#include "app/preferences_dialog.h"
#include "app/tests/main_window_x_input.h"
#include "foundation/tests/scoped_env.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"
#include "gui/widgets/button.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/menu.h"
#include "gui/widgets/scrolling_area.h"
#include "testing/gui/private_display.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace app_dialogs_x_input_test {

using app_test::MainWindowHarness;

constexpr const char* kFirstFolder = "/media/clips/day1";
constexpr const char* kLibraryFolder = "/media/selections";
constexpr const char* kDiscardedFolder = "/media/discarded";

class AppDialogsXInput : public app_test::MainWindowXInputTest {
protected:
    void clickOn(Gui::Object& object) {
        pointTo(object.x() + object.width() / 2, object.y() + object.height() / 2);
        xdo({"click", "1"});
        idle(400);  // past the double-click time, so the next press stays a press of its own
    }
    void idle(int ms) {
        const auto resume = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < resume) h->frame();
    }
    Gui::MenuLinux& strip() { return *h->window.menu()->menus(); }
    void choose(size_t menu, size_t item) {
        auto* top = dynamic_cast<Gui::MenuItemLinux*>(strip().items().at(menu));
        clickOn(*top);
        ASSERT_TRUE(top->subMenu()->isVisible());
        clickOn(*dynamic_cast<Gui::MenuItemLinux*>(top->subMenu()->items().at(item)));
    }
    // Clicks into the locator, selects its text and types over it.
    void typeInto(Gui::FileLocator& locator, const std::string& text) {
        clickOn(locator.field());
        xdo({"key", "ctrl+a"});
        xdo({"type", "--delay", "50", text});
    }
    // Records a screenshot and waits for it, with a pause after it that a replay on a loaded
    // machine needs to capture and compare it.
    void screenshot() {
        const int before = shots;
        h->window.testHandler()->takeScreenshot();
        ASSERT_TRUE(h->runUntil([&] { return shots == before + 1; }));
        idle(1500);
    }

    int shots = 0;
};

// Made the way the kept recording app/tests/data/app_dialogs_recording.xml was made.
TEST_F(AppDialogsXInput, PreferencesAndAboutAreRecordedWithAScreenshotAfterEachStep) {
    FXR::MainWindow& w = h->window;
    Gui::GuiTestHandler& handler = *w.testHandler();
    handler.screenshotFinished.connect([this] { ++shots; });
    FXR::PreferencesDialog& preferences = *w.preferencesDialog();
    FXR::FileBrowserTab& tab = preferences.browserTab();
    pointTo(1000, 400);
    xdo({"key", "F8"});
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Recording; },
                            std::chrono::seconds(10)));

    choose(1, 1);
    ASSERT_TRUE(preferences.isVisible());
    typeInto(tab.fileBrowserLocator(), kFirstFolder);
    typeInto(tab.customBrowserLocator(), kLibraryFolder);
    screenshot();
    clickOn(preferences.okButton());
    ASSERT_FALSE(preferences.isVisible());
    EXPECT_EQ(w.application()->settings()->get(FXR::FileBrowserTab::kFileBrowserKey, ""), kFirstFolder);
    screenshot();

    choose(1, 1);
    ASSERT_TRUE(preferences.isVisible());
    EXPECT_EQ(tab.fileBrowserLocator().path(), kFirstFolder);
    screenshot();
    typeInto(tab.fileBrowserLocator(), kDiscardedFolder);
    screenshot();
    clickOn(preferences.cancelButton());
    ASSERT_FALSE(preferences.isVisible());

    choose(1, 1);
    EXPECT_EQ(tab.fileBrowserLocator().path(), kFirstFolder);
    screenshot();
    clickOn(preferences.cancelButton());

    choose(2, 3);
    FXR::AboutDialog& about = *w.aboutDialog();
    ASSERT_TRUE(about.isVisible());
    Gui::ScrollingArea& area = about.creditsArea();
    const int top = about.creditsLabel().y();
    pointTo(area.x() + 100, area.y() + 100);
    xdo({"click", "5"});
    xdo({"click", "5"});
    EXPECT_LT(about.creditsLabel().y(), top);
    clickOn(about.okButton());
    ASSERT_FALSE(about.isVisible());
    pointTo(1000, 400);
    screenshot();

    const std::string path = home.file("recorded.xml");
    h->dialogs->answers.push_back({path});
    xdo({"key", "Escape"});
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Idle; },
                            std::chrono::seconds(10)));
    Gui::GuiTestFile file(path, 0, 0, "", true);
    EXPECT_EQ(file.windowWidth(), 1632);
    int screenshots = 0;
    for (const Gui::TestEvent& e : file.events())
        if (e.action == Gui::SCREENSHOT) ++screenshots;
    EXPECT_EQ(screenshots, 6);
    if (const char* keep = std::getenv("FERRULE_KEEP_RECORDING"))
        std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace app_dialogs_x_input_test
}  // namespace
