// The preferences' browser page without a display: what the locators show for stored and
// absent keys, and that saving stores the locators' paths exactly, through the settings file.
#include "app/file_browser_tab.h"
#include "foundation/tests/scoped_env.h"
#include "gui/core/settings.h"
#include "gui/widgets/file_locator.h"
#include "testing/gui/gui_fixtures.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace file_browser_tab_test {

class FileBrowserTabTest : public testing::Test {
protected:
    void SetUp() override { env.set("HOME", home.path().c_str()); }

    fixtures::TempDir home;
    ScopedEnv env;
    const std::string name = "FXR";
    fixtures::TestWindow window{nullptr};
};

TEST_F(FileBrowserTabTest, LocatorsShowTheStoredPathsOrTheHomeDirectory) {
    const struct {
        const char* fileValue;    // null: the key is absent
        const char* customValue;
        std::string fileShown;
        std::string customShown;
    } cases[] = {
        {nullptr, nullptr, home.path(), home.path()},
        {"/media/clips", nullptr, "/media/clips", home.path()},
        {nullptr, "/srv/selections/", home.path(), "/srv/selections/"},
    };
    for (const auto& c : cases) {
        // Each case on a store of its own (a store saves its file when it goes).
        const std::string caseName = name + std::to_string(&c - cases);
        Gui::Settings settings(caseName);
        if (c.fileValue) settings.set(FXR::FileBrowserTab::kFileBrowserKey, std::string(c.fileValue));
        if (c.customValue) settings.set(FXR::FileBrowserTab::kCustomBrowserKey, std::string(c.customValue));
        FXR::FileBrowserTab tab(&window);
        tab.loadSettings(settings);
        EXPECT_EQ(tab.fileBrowserLocator().path(), c.fileShown);
        EXPECT_EQ(tab.customBrowserLocator().path(), c.customShown);
        EXPECT_EQ(tab.fileBrowserLocator().mode(), Gui::FileLocator::ChooseDirectory);
        EXPECT_EQ(tab.customBrowserLocator().mode(), Gui::FileLocator::ChooseDirectory);
    }
}

TEST_F(FileBrowserTabTest, SavingStoresExactlyTheLocatorsPaths) {
    const std::string filePath = "/mnt/Drehtag 3/Kärtchen A/";
    const std::string customPath = "relative/<xml> & \"quotes\"";
    {
        Gui::Settings settings(name);
        FXR::FileBrowserTab tab(&window);
        tab.loadSettings(settings);
        tab.fileBrowserLocator().setPath(filePath, "shown text, not the path");
        tab.customBrowserLocator().setPath(customPath);
        tab.saveSettings(settings);
        EXPECT_EQ(settings.get(FXR::FileBrowserTab::kFileBrowserKey, ""), filePath);
        EXPECT_FALSE(settings.save().isError);
    }
    Gui::Settings reread(name);
    EXPECT_EQ(reread.get(FXR::FileBrowserTab::kFileBrowserKey, ""), filePath);
    EXPECT_EQ(reread.get(FXR::FileBrowserTab::kCustomBrowserKey, ""), customPath);
    // Without an application the page leaves every store alone.
    FXR::FileBrowserTab tab(&window);
    tab.loadSettings();
    EXPECT_EQ(tab.fileBrowserLocator().path(), "");
    tab.saveSettings();
}

}  // namespace file_browser_tab_test
}  // namespace
