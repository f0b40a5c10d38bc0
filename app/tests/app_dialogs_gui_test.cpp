// The preferences and about dialogs on the main window, in the test's process: sizes and
// places, what OK, Enter, Cancel and Esc store and publish, showing under another grab, the
// credits, the body's grey and scrolling; the about box's two-column line. Needs a display;
// HOME is a temporary folder.
#include "app/about_dialog.h"
#include "app/file_browser_tab.h"
#include "app/file_system.h"
#include "app/notifications.h"
#include "app/preferences_dialog.h"
#include "app/tests/main_window_fixture.h"
#include "foundation/tests/scoped_env.h"
#include "gui/components/file_system_scanner.h"
#include "gui/core/settings.h"
#include "gui/widgets/button.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/group.h"
#include "gui/widgets/scrolling_area.h"
#include "gui/widgets/tab.h"
#include "gui/widgets/tree.h"
#include "testing/file_size_limit.h"
#include "testing/gui/gui_fixtures.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>

namespace {
namespace app_dialogs_gui_test {

using app_test::MainWindowHarness;

class AppDialogsGuiTest : public testing::Test {
public:
    void SetUp() override {
        env.set("HOME", home.path().c_str());
        h = std::make_unique<MainWindowHarness>();
        h->show();
        link = FXR::Notifications::Hub::instance().subscribe([this](FXR::Notifications::NotificationPtr n) {
            if (std::dynamic_pointer_cast<FXR::PreferencesChanged>(n)) ++published;
        });
    }
    void TearDown() override { h.reset(); }

    FXR::MainWindow& window() { return h->window; }
    FXR::PreferencesDialog& preferences() { return *window().preferencesDialog(); }
    FXR::AboutDialog& about() { return *window().aboutDialog(); }
    Gui::FileLocator& fileLocator() { return preferences().browserTab().fileBrowserLocator(); }
    std::string settingsFile() const { return home.file("com.kelm.FXR.config"); }
    std::string stored() {
        return window().application()->settings()->get(FXR::FileBrowserTab::kFileBrowserKey, "(absent)");
    }

    void clickAt(int x, int y) {
        Gui::MouseEvent move(x, y, -1, 0);
        window().mouseMoveEvent(move);
        Gui::MouseEvent press(x, y, 0, 0);
        window().mousePressEvent(press);
        Gui::MouseEvent release(x, y, 0, 0);
        window().mouseReleaseEvent(release);
        h->frame(1);
    }
    void click(Gui::Object& object) { clickAt(object.x() + object.width() / 2, object.y() + object.height() / 2); }
    void key(uint8_t code, char text = 0) {
        Gui::KeyEvent::KeyInfo info{};
        info.keyCode = code;
        info.text[0] = text;
        info.isCommandKey = text == 0 ? 1 : 0;
        Gui::KeyEvent event(0, 0, info, 0);
        window().keyDownEvent(event);
    }
    // Clicks into the file browser's locator, selects all and types the text.
    void typeIntoFileLocator(const std::string& text) {
        click(fileLocator().field());
        fileLocator().focusAndSelectAll();
        for (char c : text) key(static_cast<uint8_t>(c), c);
    }

    fixtures::TempDir home;
    ScopedEnv env;
    std::unique_ptr<MainWindowHarness> h;
    boost::signals2::scoped_connection link;
    int published = 0;
};

TEST_F(AppDialogsGuiTest, PreferencesAreBuiltHiddenAndShowCentredWithTheirPlaces) {
    FXR::PreferencesDialog& d = preferences();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.name(), "FXR Preferences Dialog");
    EXPECT_EQ(d.title(), "Preferences");
    window().showPreferences();
    ASSERT_TRUE(d.isVisible());
    EXPECT_EQ(window().inputGrabber(Gui::Window::GrabKeyboard), &d);
    EXPECT_EQ(d.width(), 600);
    EXPECT_EQ(d.height(), 328);
    EXPECT_EQ(d.x(), (window().clientWidth() - 600) / 2);
    EXPECT_EQ(d.y(), (window().clientHeight() - 328) / 2);
    // The tab area reaches 22 pixels below the dialog, under the buttons.
    EXPECT_EQ(d.tabs().y(false), d.titleHeight() - 1);
    EXPECT_EQ(d.tabs().y(false) + d.tabs().height(), 350);
    EXPECT_EQ(d.tabs().entry(0).title, "Browsers");
    EXPECT_EQ(d.okButton().text(), "OK");
    EXPECT_TRUE(d.okButton().isHighlighted());
    EXPECT_EQ(d.okButton().width(), 100);
    EXPECT_EQ(d.cancelButton().width(), 100);
    EXPECT_EQ(d.okButton().x(false), 600 - 100 - 100 - 21);
    EXPECT_EQ(d.cancelButton().x(false), 600 - 100 - 16);
    EXPECT_EQ(d.cancelButton().y(false) + d.cancelButton().height(), 328);
    EXPECT_EQ(d.okButton().y(false) + d.okButton().height(), 328);
    // The page: groups across it, captions right-aligned at x 110, locators at (130, 30).
    FXR::FileBrowserTab& tab = d.browserTab();
    EXPECT_EQ(tab.fileBrowserGroup().title(), "File Browser");
    EXPECT_EQ(tab.customBrowserGroup().title(), "Custom Metadata Selection Library");
    EXPECT_EQ(tab.fileBrowserGroup().width(), tab.width() - 32);
    EXPECT_EQ(tab.fileBrowserLabel().x(false) + tab.fileBrowserLabel().width(), 110);
    EXPECT_EQ(tab.fileBrowserLocator().x(false), 130);
    EXPECT_EQ(tab.fileBrowserLocator().width(), 360);
    EXPECT_EQ(tab.customBrowserGroup().y(false), tab.fileBrowserLocator().height() + 124);
    // Nothing stored: both show the home directory.
    EXPECT_EQ(tab.fileBrowserLocator().path(), home.path());
    EXPECT_EQ(tab.customBrowserLocator().path(), home.path());
}

TEST_F(AppDialogsGuiTest, OkStoresTheTypedFolderSavesTheFileAndPublishesOnce) {
    const std::string folder = home.file("clips/day 1");
    window().showPreferences();
    typeIntoFileLocator(folder);
    click(preferences().okButton());
    EXPECT_FALSE(preferences().isVisible());
    EXPECT_FALSE(window().hasInputGrab());
    EXPECT_EQ(published, 1);
    EXPECT_EQ(stored(), folder);
    EXPECT_EQ(window().application()->settings()->get(FXR::FileBrowserTab::kCustomBrowserKey, "(absent)"),
              home.path());
    // The file holds it already, before the program ends.
    const std::string name = "FXR";  // the store keeps a reference to it
    Gui::Settings reread(name);
    EXPECT_EQ(reread.get(FXR::FileBrowserTab::kFileBrowserKey, ""), folder);
    // Reopened, it shows the stored folder.
    window().showPreferences();
    EXPECT_EQ(fileLocator().path(), folder);
}

TEST_F(AppDialogsGuiTest, CancelEscAndReopenShowTheStoredValueAndPublishNothing) {
    window().application()->settings()->set(FXR::FileBrowserTab::kFileBrowserKey, std::string("/stored"));
    const struct {
        const char* how;
        void (*dismiss)(AppDialogsGuiTest&);
    } ways[] = {
        {"Cancel", [](AppDialogsGuiTest& t) { t.click(t.preferences().cancelButton()); }},
        // The first Esc puts the locator's text back, the second cancels the dialog.
        {"Esc", [](AppDialogsGuiTest& t) { t.key(27); t.key(27); }},
    };
    for (const auto& way : ways) {
        window().showPreferences();
        EXPECT_EQ(fileLocator().path(), "/stored") << way.how;
        typeIntoFileLocator("/elsewhere");
        way.dismiss(*this);
        EXPECT_FALSE(preferences().isVisible()) << way.how;
        EXPECT_FALSE(window().hasInputGrab()) << way.how;
        window().showPreferences();
        EXPECT_EQ(fileLocator().path(), "/stored") << way.how;
        preferences().cancel();
    }
    EXPECT_EQ(published, 0);
    EXPECT_EQ(stored(), "/stored");
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

// The two browsers follow OK: a changed file-browser home rebuilds that browser around the
// new folder while the library keeps its tree; OK with nothing changed rebuilds neither.
TEST_F(AppDialogsGuiTest, OkMovesTheFileBrowsersHomeOnlyWhenTheFolderChanged) {
    FXR::FileSystem& clips = *window().fileBrowser();
    FXR::CustomFileSystem& library = *window().customBrowser();
    const auto idle = [&] { return clips.scanner()->isIdle() && library.scanner()->isIdle(); };
    ASSERT_TRUE(h->runUntil(idle));
    const std::string folder = home.file("shoot");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ASSERT_TRUE(std::filesystem::create_directory(folder + "/day 1"));
    GuiComponents::FileSystemItem* clipsHome = clips.root()->homeItem();
    GuiComponents::FileSystemItem* libraryHome = library.root()->homeItem();
    ASSERT_EQ(clips.root()->homePath(), home.path());

    window().showPreferences();
    click(preferences().okButton());
    ASSERT_TRUE(h->runUntil(idle));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(clips.root()->homeItem(), clipsHome);
    EXPECT_EQ(library.root()->homeItem(), libraryHome);

    window().showPreferences();
    typeIntoFileLocator(folder);
    click(preferences().okButton());
    ASSERT_TRUE(h->runUntil(idle));
    EXPECT_EQ(published, 2);
    EXPECT_EQ(clips.root()->homePath(), folder);
    GuiComponents::FileSystemItem* moved = clips.root()->homeItem();
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->path(), folder);
    bool listed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(clips.tree()->mutex());
        for (int32_t i = 0; i < moved->childCount(); ++i) listed = listed || moved->child(i)->text() == "day 1";
    }
    EXPECT_TRUE(listed);
    EXPECT_EQ(library.root()->homeItem(), libraryHome);
    EXPECT_EQ(library.root()->homePath(), home.path());
}

TEST_F(AppDialogsGuiTest, OkPublishesAlsoWhenTheSettingsFileCannotBeWritten) {
    window().showPreferences();
    typeIntoFileLocator("/not/saved");
    {
        // (Its "Faild to save settings: " line is not captured: a captured stream is a file
        // that the limit would cut too.)
        fixtures::FileSizeLimit limit(8);
        click(preferences().okButton());
    }
    EXPECT_FALSE(preferences().isVisible());
    EXPECT_EQ(published, 1);
    // Kept in memory; the file was left as it was (none).
    EXPECT_EQ(stored(), "/not/saved");
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

TEST_F(AppDialogsGuiTest, EnterActsAsOkOnceNoChildTakesIt) {
    window().showPreferences();
    typeIntoFileLocator("/by/enter");
    // The first Enter commits the locator being edited; the dialog stays.
    key(13);
    EXPECT_TRUE(preferences().isVisible());
    EXPECT_EQ(published, 0);
    key(13);
    EXPECT_FALSE(preferences().isVisible());
    EXPECT_EQ(published, 1);
    EXPECT_EQ(stored(), "/by/enter");
}

TEST_F(AppDialogsGuiTest, NeitherDialogOpensWhileAnotherHoldsTheGrabAndClosingAlwaysWorks) {
    window().showAbout();
    ASSERT_TRUE(about().isVisible());
    window().showPreferences();
    EXPECT_FALSE(preferences().isVisible());
    EXPECT_EQ(window().inputGrabber(Gui::Window::GrabKeyboard), &about());
    // Another object grabs over the about box: hiding it still works.
    fixtures::TestObject grabber(&window());
    window().grabInput(&grabber, Gui::Window::GrabMouse);
    about().setVisible(false);
    EXPECT_FALSE(about().isVisible());
    window().showAbout();
    EXPECT_FALSE(about().isVisible());
    window().releaseInput(&grabber);
    window().showPreferences();
    ASSERT_TRUE(preferences().isVisible());
    window().showAbout();
    EXPECT_FALSE(about().isVisible());
    key(27);
    EXPECT_FALSE(preferences().isVisible());
    EXPECT_EQ(published, 0);
}

TEST_F(AppDialogsGuiTest, TheEditorAndPreviewTogglesHideBothDialogs) {
    window().showPreferences();
    ASSERT_TRUE(preferences().isVisible());
    window().toggleCustomXmlEditor();
    EXPECT_FALSE(preferences().isVisible());
    window().toggleCustomXmlEditor();  // the editor closed again, so the about box may show
    window().showAbout();
    ASSERT_TRUE(about().isVisible());
    window().toggleSingleFilePreview("");
    EXPECT_FALSE(about().isVisible());
    window().toggleSingleFilePreview("");
    EXPECT_FALSE(window().hasInputGrab());
    EXPECT_EQ(published, 0);
}

TEST_F(AppDialogsGuiTest, AboutShowsNameVersionLogoAndCreditsOverGrey33) {
    FXR::AboutDialog& d = about();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.name(), "FXR About Dialog");
    EXPECT_EQ(d.title(), "About FXR");
    window().showAbout();
    ASSERT_TRUE(d.isVisible());
    EXPECT_EQ(d.width(), 600);
    EXPECT_EQ(d.height(), 400);
    EXPECT_EQ(d.x(), (window().clientWidth() - 600) / 2);
    const int t = d.titleHeight();
    EXPECT_EQ(d.versionLabel().text(), "FXR 4.4.0.0");
    EXPECT_EQ(d.versionLabel().x(false), 20);
    EXPECT_EQ(d.versionLabel().y(false), t + 64 + 20);
    // The logo above the version label, centred on it by half their difference in width.
    EXPECT_EQ(d.logoX(), std::abs(d.versionLabel().width() - 64) / 2 + 20);
    EXPECT_EQ(d.logoY(), t + 20);
    EXPECT_EQ(d.creditsLabel().text(), FXR::AboutDialog::creditsText());
    Gui::ScrollingArea& area = d.creditsArea();
    EXPECT_EQ(area.x(false), 20 + d.versionLabel().width() + 20);
    EXPECT_EQ(area.y(false), t + 20);
    EXPECT_EQ(area.x(false) + area.width(), 600 - 20);
    EXPECT_EQ(area.height(), 400 - t - d.okButton().height() - 60);
    EXPECT_EQ(d.okButton().x(false), 600 - 122);
    EXPECT_EQ(d.okButton().y(false), 400 - 50);
    EXPECT_EQ(d.okButton().width(), 100);

    h->frame(1);
    const fixtures::RgbaImage frame = harness_test::grabWindowFrame(window());
    // A body pixel that nothing covers: left of the logo, below the title.
    const int px = d.x() + 8;
    const int py = d.y() + t + 8;
    const uint8_t* at = &frame.pixels[(static_cast<size_t>(py) * frame.width + px) * 4];
    EXPECT_EQ(at[0], 33);
    EXPECT_EQ(at[1], 33);
    EXPECT_EQ(at[2], 33);
    // The logo is drawn: its middle is not the body's grey.
    const uint8_t* logo =
        &frame.pixels[(static_cast<size_t>(d.y() + d.logoY() + 32) * frame.width + d.x() + d.logoX() + 32) * 4];
    EXPECT_FALSE(logo[0] == 33 && logo[1] == 33 && logo[2] == 33);

    // The credits, drawn from their texture the right way up: text on the libtiff line
    // (the third), none on the blank line after the libtiff lines (the sixth), where a
    // picture upside down would show the GLEW notice.
    const int step = d.creditsLabel().lineHeight() * 3 / 2;
    const auto inkOnLine = [&](int line) {
        int ink = 0;
        const int top = d.creditsLabel().y() + line * step;
        for (int y = top; y < top + step; ++y)
            for (int x = d.creditsLabel().x(); x < d.creditsLabel().x() + d.creditsLabel().width(); ++x) {
                const uint8_t* p = &frame.pixels[(static_cast<size_t>(y) * frame.width + x) * 4];
                if (p[0] != 33 || p[1] != 33 || p[2] != 33) ++ink;
            }
        return ink;
    };
    EXPECT_GT(inkOnLine(2), 50);
    EXPECT_EQ(inkOnLine(5), 0);

    click(d.okButton());
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(window().hasInputGrab());
}

TEST_F(AppDialogsGuiTest, CreditsTallerThanTheAreaScrollWhileLabelAndLogoStay) {
    FXR::AboutDialog& d = about();
    window().showAbout();
    Gui::ScrollingArea& area = d.creditsArea();
    ASSERT_GT(d.creditsLabel().height(), area.viewportSize().y);
    ASSERT_TRUE(area.verticalScrollbar()->isVisible());
    const int labelY = d.versionLabel().y();
    const int logoY = d.logoY();
    const int top = d.creditsLabel().y();
    Gui::MouseEvent wheel(area.x() + 20, area.y() + 20, -1, Gui::Xy<double>(0.0, -30.0), 0);
    window().mouseScrollEvent(wheel);
    h->frame(1);
    EXPECT_LT(d.creditsLabel().y(), top);
    EXPECT_EQ(d.versionLabel().y(), labelY);
    EXPECT_EQ(d.logoY(), logoY);
    key(13);
    EXPECT_FALSE(d.isVisible());
}

TEST_F(AppDialogsGuiTest, AboutDualLabelSizesThePairAndAlignsItsCaption) {
    FXR::AboutDialog::DualLabel pair(&window());
    EXPECT_EQ(pair.name(), "Object");
    EXPECT_EQ(pair.caption().horizontalAlignment(), 2);
    EXPECT_EQ(pair.caption().verticalAlignment(), 1);
    EXPECT_EQ(pair.caption().color(), static_cast<int32_t>(0x919191FFu));
    EXPECT_EQ(pair.value().color(), static_cast<int32_t>(0xD7D7D7FFu));
    pair.setTexts("Version", "4.4.0.0 with a longer value");
    const int captionWidth = pair.caption().width();
    const int valueWidth = pair.value().width();
    ASSERT_GT(captionWidth, 0);
    EXPECT_EQ(pair.width(), captionWidth + valueWidth + 40);
    EXPECT_EQ(pair.height(), std::max(pair.caption().height(), pair.value().height()) + 20);
    EXPECT_EQ(pair.caption().x(false), 10);
    EXPECT_EQ(pair.caption().y(false), 10);
    EXPECT_EQ(pair.value().x(false), captionWidth + 20);
    // A wider caption column resizes the pair and moves the value along.
    pair.setLabelWidth(0, captionWidth + 50);
    EXPECT_EQ(pair.width(), captionWidth + 50 + valueWidth + 40);
    EXPECT_EQ(pair.value().x(false), captionWidth + 50 + 20);
}

}  // namespace app_dialogs_gui_test
}  // namespace
