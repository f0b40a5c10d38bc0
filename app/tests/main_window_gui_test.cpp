// The main window in the test's process: size and saved geometry, the skin, the keys, the
// selection saves, and program_main's failures. Needs a display (1920 x 1080).
#include "app/extraction_progress.h"
#include "app/file_system.h"
#include "app/log_history.h"
#include "app/log_window.h"
#include "app/main_menu.h"
#include "app/main_page.h"
#include "app/main_window.h"
#include "app/preferences_page.h"
#include "app/preferences_panel.h"
#include "app/table_panel.h"
#include "app/program_main.h"
#include "app/tests/main_window_fixture.h"
#include "app/window_header.h"
#include "foundation/error_value.h"
#include "foundation/tests/scoped_env.h"
#include "gui/core/font.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/png_image.h"
#include "gui/core/settings.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"
#include "gui/widgets/button.h"
#include "gui/widgets/group.h"
#include "gui/widgets/label.h"
#include "gui/widgets/menu.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/radio_button.h"
#include "gui/widgets/scrolling_area.h"
#include "app/common_radio_button.h"
#include "gui/widgets/splitter.h"
#include "testing/file_size_limit.h"
#include "testing/gui/gui_fixtures.h"
#include "testing/temp_dir.h"

#include <boost/locale/info.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <locale>
#include <sstream>
#include <string>

namespace {

using app_test::MainWindowHarness;

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void keyPress(FXR::MainWindow& window, uint8_t code, char text, uint8_t modifiers = 0) {
    Gui::KeyEvent::KeyInfo key{};
    key.keyCode = code;
    key.text[0] = text;
    key.isCommandKey = text == 0 ? 1 : 0;
    Gui::KeyEvent event(0, 0, key, modifiers);
    window.keyDownEvent(event);
}

// Presses and releases the left button in the middle of a menu item.
void click(FXR::MainWindow& window, Gui::MenuItemLinux& item) {
    const int x = item.x() + item.width() / 2;
    const int y = item.y() + item.height() / 2;
    Gui::MouseEvent move(x, y, -1, 0);
    window.mouseMoveEvent(move);
    Gui::MouseEvent press(x, y, 0, 0);
    window.mousePressEvent(press);
    Gui::MouseEvent release(x, y, 0, 0);
    window.mouseReleaseEvent(release);
}

Gui::MenuItemLinux& itemOf(Gui::MenuLinux& menu, size_t index) {
    return *dynamic_cast<Gui::MenuItemLinux*>(menu.items().at(index));
}

class MainWindowGuiTest : public testing::Test {
protected:
    void SetUp() override {
        env.set("HOME", home.path().c_str());
        app_test::pinInputPath(home.path());
    }

    std::string settingsFile() const { return home.file("com.kelm.FXR.config"); }
    void writeSettings(const std::string& mainWindow) {
        std::ofstream(settingsFile()) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MainWindow>" << mainWindow
                                      << "</MainWindow>\n";
    }

    fixtures::TempDir home;
    ScopedEnv env;
};

TEST_F(MainWindowGuiTest, OpensAt85PercentAndWritesTheGeometryOnClose) {
    {
        MainWindowHarness h;
        EXPECT_EQ(h.window.width(), 1632);
        EXPECT_EQ(h.window.height(), 918);
        EXPECT_EQ(h.window.minimumWidth(), 1280);
        EXPECT_EQ(h.window.minimumHeight(), 775);
        EXPECT_FALSE(h.window.isMaximized());
        EXPECT_EQ(h.window.titleText(), "FXR 4.4.0.0 (rev. 145112)");
        // The header across the top, the browsers in their default column.
        EXPECT_EQ(h.window.header()->width(), 1632);
        EXPECT_EQ(h.window.header()->height(), 32);
        EXPECT_EQ(h.window.fileBrowser()->width(), 520);
        EXPECT_EQ(h.window.fileBrowser()->title(), "File Browser");
        EXPECT_EQ(h.window.customBrowser()->title(), "Custom Metadata Selection Library");
        h.show();
        h.window.setSize(1400, 800);
        h.window.close();
        EXPECT_TRUE(h.application.isQuitting());
    }
    const std::string saved = readText(settingsFile());
    for (const char* key : {"<x>", "<y>", "<width>1400</width>", "<height>800</height>", "<maximized>false</maximized>"})
        EXPECT_NE(saved.find(key), std::string::npos) << key << "\n" << saved;
}

TEST_F(MainWindowGuiTest, RestoresTheSavedGeometryNeverBelowTheMinimum) {
    const struct {
        std::string saved;
        int width;
        int height;
        bool maximized;
    } cases[] = {
        {"<x>100</x><y>60</y><width>1400</width><height>800</height>", 1400, 800, false},
        {"<width>600</width><height>400</height>", 1280, 775, false},
        {"<width>9000</width><height>oops</height>", 1920, 918, false},
        // Maximized only marks the window; the size stays until it is shown.
        {"<maximized>true</maximized><width>1400</width><height>800</height>", 1632, 918, true},
    };
    for (const auto& c : cases) {
        writeSettings(c.saved);
        MainWindowHarness h;
        EXPECT_EQ(h.window.width(), c.width) << c.saved;
        EXPECT_EQ(h.window.height(), c.height) << c.saved;
        EXPECT_EQ(h.window.isMaximized(), c.maximized) << c.saved;
    }
}

TEST_F(MainWindowGuiTest, EverySkinGetterReturnsItsRegistryObject) {
    MainWindowHarness h;
    auto* registry = dynamic_cast<Gui::KelmResource*>(h.window.resources());
    ASSERT_NE(registry, nullptr);
    FXR::MainWindow& w = h.window;
    const std::pair<Gui::Png*, const char*> images[] = {
        {w.buttonImage(), "ButtonImage"},
        {w.radioButtonImage(), "RadioButtonImage"},
        {w.checkboxImage(), "CheckboxImage"},
        {w.scrollbarImage(), "ScrollbarImage"},
        {w.sliderImage(), "SliderImage"},
        {w.textFieldImage(), "TextFieldImage"},
        {w.tabImage(), "TabImage"},
        {w.tabCloseImage(), "TabCloseImage"},
        {w.fileLocatorButtonImage(), "ButtonFileLocatorImage"},
        {w.tooltipImage(), "TooltipImage"},
        {w.dropdownImage(), "DropdownImage"},
        {w.dropdownArrowImage(), "DropdownArrowImage"},
        {w.dropdownListImage(), "DropdownListImage"},
        {w.colorWheelImage(), "ColorWheelImage"},
        {w.colorWheelPickerImage(), "ColorWheelPickerImage"},
        {w.dialogImage(), "Dialog"},
        {w.dialogShadowImage(), "DialogShadow"},
        {w.groupWithTitleImage(), "GroupWithTitle"},
        {w.groupWithoutTitleImage(), "GroupWithoutTitle"},
        {w.groupSmallImage(), "GroupSmall"},
        {w.groupSeparatorImage(), "GroupSeparator"},
        {w.treeArrowRightImage(), "TreeIconArrowRight"},
        {w.treeArrowDownImage(), "TreeIconArrowDown"},
        {w.treeProgressImage(), "TreeProgressImage"},
        {w.warningIconSmall(), "IconWarningTriangleSmall"},
        {w.mousePointerImage(), "MousePointer"},
        {w.borderSunkenImage(), "BorderSunkenImage"},
        {w.checkboxRadioImage(), "RadioButtonImageCheckbox"},
        {w.radioButtonHalfImage(), "RadioButtonHalfImage"},
        {w.treeArrowUpImage(), "TreeIconArrowUp"},
        {w.treeArrowLeftImage(), "TreeIconArrowLeft"},
    };
    for (const auto& [image, name] : images) {
        EXPECT_NE(image, nullptr) << name;
        EXPECT_EQ(image, registry->image(name)) << name;
    }
    const std::pair<Gui::Font*, const char*> fonts[] = {
        {w.defaultFont(), "Font10"},     {w.italicFont(), "Font10Italic"},   {w.dialogTitleFont(), "Font12"},
        {w.messageBoxFont(), "Font12"},  {w.messageBoxSmallFont(), "Font11"}, {w.groupTitleFont(), "Font12"},
        {w.boldTitleFont(), "Font12Bold"},
    };
    for (const auto& [font, name] : fonts) {
        EXPECT_NE(font, nullptr) << name;
        EXPECT_EQ(font, registry->font(name)) << name;
    }
    for (auto getter : {&FXR::MainWindow::unavailableSkin1, &FXR::MainWindow::unavailableSkin2}) {
        try {
            (w.*getter)();
            ADD_FAILURE() << "no error";
        } catch (const ErrorValue& e) {
            EXPECT_EQ(e.message, "implemented in another branch");
        }
    }
    // The header draws the program's own strip, 600 pixels wide.
    ASSERT_NE(h.window.header()->image(), nullptr);
    EXPECT_EQ(h.window.header()->image(), registry->image("WindowHeaderFXR"));
    EXPECT_EQ(h.window.header()->image()->width(), 600);
    EXPECT_EQ(h.window.imagePreviewThread(), nullptr);
    // Both browsers stay in list mode: their switchers are hidden and they render no previews.
    for (GuiComponents::FileSystemPanel* browser :
         {static_cast<GuiComponents::FileSystemPanel*>(h.window.fileBrowser()),
          static_cast<GuiComponents::FileSystemPanel*>(h.window.customBrowser())}) {
        EXPECT_FALSE(browser->switcher()->isVisible());
        EXPECT_FALSE(browser->isPreviewMode());
        EXPECT_EQ(browser->imagePreviewThread(), nullptr);
    }
}

TEST_F(MainWindowGuiTest, MenusHoldTheirItemsAndOnlineHelpOpensItsPage) {
    // xdg-open is a stub that writes its arguments to a file.
    const std::string log = home.file("xdg-open.args");
    {
        std::ofstream script(home.file("xdg-open"));
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << log << ".part'\nmv '" << log << ".part' '" << log << "'\n";
    }
    chmod(home.file("xdg-open").c_str(), 0755);
    env.set("PATH", (home.path() + ":" + std::getenv("PATH")).c_str());

    MainWindowHarness h;
    ASSERT_NE(h.window.menu(), nullptr);
    Gui::MenuLinux& strip = *h.window.menu()->menus();
    ASSERT_NE(h.window.menu()->menuBar(), nullptr);
    EXPECT_EQ(h.window.menu()->menuBar()->width(), 1632);
    EXPECT_EQ(h.window.menu()->menuBar()->height(), 20);
    EXPECT_EQ(h.window.header()->y(), 20);
    const std::vector<std::vector<std::string>> expected = {
        {"File", "", "Exit"},
        {"Options", "", "Preferences"},
        {"Help", "Check for Updates", "Online Help...", "", "About FXR"},
    };
    ASSERT_EQ(strip.items().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        Gui::MenuItemLinux& top = itemOf(strip, i);
        EXPECT_EQ(top.text(), expected[i][0]);
        ASSERT_NE(top.subMenu(), nullptr);
        std::vector<std::string> texts{top.text()};
        for (Gui::MenuItem* item : top.subMenu()->items()) {
            texts.push_back(item->text());
            auto* drawn = dynamic_cast<Gui::MenuItemLinux*>(item);
            EXPECT_EQ(drawn->shortcutLabel(), nullptr) << item->text();
            EXPECT_EQ(drawn->isEnabled(), item->text() != "Check for Updates") << item->text();
        }
        EXPECT_EQ(texts, expected[i]);
    }

    Gui::MenuItemLinux& helpItem = itemOf(strip, 2);
    Gui::MenuLinux& help = *helpItem.subMenu();
    click(h.window, helpItem);
    ASSERT_TRUE(help.isVisible());
    // The greyed item does nothing: the menu stays open and nothing is opened.
    click(h.window, itemOf(help, 0));
    EXPECT_TRUE(help.isVisible());
    click(h.window, itemOf(help, 1));
    EXPECT_FALSE(help.isVisible());
    for (int i = 0; i < 6000 && !std::filesystem::exists(log); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readText(log), std::string(FXR::MainMenu::kOnlineHelpUrl) + "\n");
}

TEST_F(MainWindowGuiTest, TestKeysAndShortcuts) {
    MainWindowHarness h;
    Gui::GuiTestHandler& handler = *h.window.testHandler();
    std::vector<std::string> boxes;
    handler.setMessageHook(
        [&](const std::string& title, const std::string& text) { boxes.push_back(title + "|" + text); });
    // 'p' and 't' reach the toggles, which show the editor and the preview and lay the
    // window out again; each dialog then holds the keyboard until it is closed.
    int before = h.window.layouts;
    keyPress(h.window, 'p', 'p');
    EXPECT_TRUE(h.window.customXmlDialog()->isVisible());
    h.window.customXmlDialog()->hide();
    keyPress(h.window, 't', 't');
    EXPECT_TRUE(h.window.previewDialog()->isVisible());
    h.window.previewDialog()->hide();
    EXPECT_EQ(h.window.layouts, before + 2);
    // With a modifier, or while an object holds the keyboard (a dialog), they do nothing.
    keyPress(h.window, 'p', 'p', 2);
    fixtures::TestObject grabber(&h.window);
    h.window.grabInput(&grabber, Gui::Window::GrabKeyboard);
    // The grabbing object gets the test handler among its children.
    EXPECT_TRUE(grabber.hasChild(&handler));
    before = h.window.layouts;
    keyPress(h.window, 'p', 'p');
    keyPress(h.window, 't', 't');
    EXPECT_EQ(h.window.layouts, before);
    EXPECT_EQ(grabber.records.size(), 2u);
    h.window.releaseInput(&grabber);
    grabber.removeChild(&handler);
    h.window.addChild(&handler);

    // F8 records; F5 while recording shows the box, and the key is not recorded.
    keyPress(h.window, 140, 0);
    EXPECT_EQ(handler.state(), Gui::GuiTestHandler::Recording);
    keyPress(h.window, 137, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "KELMRAW Converter|KELMRAW Converter is still in recording mode.\n"
              "Please stop recording and save recording file before playback.\n");
    ASSERT_TRUE(handler.messageBox()->isVisible());
    handler.messageBox()->chooseFirst();
    keyPress(h.window, 'x', 'x');
    h.dialogs->answers.push_back({home.file("keys.xml")});
    keyPress(h.window, 27, 0);
    EXPECT_EQ(handler.state(), Gui::GuiTestHandler::Idle);
    Gui::GuiTestFile saved(home.file("keys.xml"), 0, 0, "", true);
    std::vector<std::string> codes;
    for (const Gui::TestEvent& e : saved.events())
        if (e.action == Gui::KEY_PRESS) codes.push_back(e.paramValue(Gui::TAG_KEY_CODE));
    EXPECT_EQ(codes, (std::vector<std::string>{"120"}));
}

TEST_F(MainWindowGuiTest, SelectionSavesReplaceTheFileWholeOrShowTheError) {
    MainWindowHarness h;
    const std::string file = home.file("selection.xml");
    std::ofstream(file, std::ios::binary) << "old\r\n";
    h.window.saveCustomXml("<a>\n<b/>\n</a>", file);
    EXPECT_EQ(readText(file), "<a>\r\n<b/>\r\n</a>\r\n");
    EXPECT_EQ(h.window.errorBox(), nullptr);

    // A write that fails keeps the old file and shows the error.
    {
        fixtures::FileSizeLimit limit(8);
        h.window.saveCustomXml(std::string(1000, 'x'), file);
    }
    EXPECT_EQ(readText(file), "<a>\r\n<b/>\r\n</a>\r\n");
    ASSERT_NE(h.window.errorBox(), nullptr);
    EXPECT_TRUE(h.window.errorBox()->isVisible());
    EXPECT_EQ(h.window.errorBox()->messageLabel().text(), "Failed to save file '" + file + "': File too large");
    EXPECT_EQ(h.window.errorBox()->firstButton()->text(), "Ok");
    h.window.errorBox()->chooseFirst();

    // Save as: the scripted dialog answers; a cancel writes nothing.
    h.dialogs->answers.push_back({home.file("new.xml")});
    h.window.saveCustomXmlAs("<c/>");
    ASSERT_EQ(h.dialogs->requests.size(), 1u);
    EXPECT_EQ(h.dialogs->requests[0].title, "Save custom XML as...");
    EXPECT_EQ(h.dialogs->requests[0].mode, Gui::FileDialog::Mode::Save);
    EXPECT_EQ(h.dialogs->requests[0].extensions, (std::vector<std::string>{"xml"}));
    EXPECT_EQ(readText(home.file("new.xml")), "<c/>\r\n");
    h.dialogs->answers.push_back({});
    h.window.saveCustomXmlAs("<d/>");
    h.dialogs->answers.push_back({home.file("missing/new.xml")});
    h.window.saveCustomXmlAs("<d/>");
    EXPECT_EQ(h.window.errorBox()->messageLabel().text(),
              "Failed to write file '" + home.file("missing/new.xml") + "': No such file or directory");
}

// After "Save as..." the saved file is the editor's and the page's: the next "Save" writes it
// and leaves the file the editor showed before as it was, and "Revert" returns to the new file.
TEST_F(MainWindowGuiTest, SaveAsThenSaveWritesTheNewFileAndRevertReturnsToIt) {
    MainWindowHarness h;
    h.show();
    FXR::PreferencesPage& editor = *h.window.customXmlDialog()->preferencesPanel()->page();
    FXR::MainPage& page = *h.window.mainPage();
    ASSERT_FALSE(editor.rowsOfThemes().empty());
    const std::string theme = editor.rowsOfThemes().begin()->first;
    const auto markTheme = [&](bool on) {
        editor.group(theme)->mark()->setChecked(on, true);
        editor.group(theme)->mark()->setItemsChecked(on);
    };
    const auto marks = [&] { return editor.stripSetToXml(editor.currentStripSet()); };

    // A.xml, taken as the custom selection as a dropped row is.
    const std::string a = home.file("A.xml");
    editor.setAllChecked(true);
    ASSERT_TRUE(h.window.saveCustomXml(editor.stripSetToXml(editor.currentStripSet()), a));
    ASSERT_TRUE(page.takeCustomSelectionFile(a));
    const std::string aBytes = readText(a);
    EXPECT_EQ(page.customLocator->path(), a);

    // A mark changed, "Save as..." B.xml (in a folder the browser has not listed).
    std::filesystem::create_directories(home.file("elsewhere"));
    const std::string b = home.file("elsewhere/B.xml");
    markTheme(false);
    const std::string savedAs = marks();
    h.dialogs->answers.push_back({b});
    editor.saveAs();
    EXPECT_EQ(readText(a), aBytes);
    EXPECT_EQ(page.customLocator->path(), b);
    EXPECT_EQ(editor.pathLocator()->path(), b);
    EXPECT_EQ(editor.stripSetToXml(editor.lastAppliedStripSet()), savedAs);
    EXPECT_FALSE(editor.saveButton()->isEnabled());

    // Another mark, "Save": B.xml takes it, A.xml keeps its bytes.
    editor.setAllChecked(false);
    const std::string last = marks();
    ASSERT_NE(last, savedAs);
    editor.save();
    EXPECT_EQ(readText(a), aBytes);
    bool ok = false;
    EXPECT_EQ(editor.stripSetToXml(editor.readSelectionFile(b, ok)), last);
    EXPECT_TRUE(ok);

    // "Revert" after another change returns to the new file's marks.
    editor.setAllChecked(true);
    ASSERT_NE(marks(), last);
    editor.revert();
    EXPECT_EQ(marks(), last);
    EXPECT_EQ(page.customLocator->path(), b);
}

// 'p' while the preview is shown closes it, opens the editor and selects the custom
// selection; while the preview is hidden it changes no selection.
TEST_F(MainWindowGuiTest, EditorKeyOverThePreviewSelectsTheCustomSelection) {
    MainWindowHarness h;
    h.show();
    FXR::MainPage& page = *h.window.mainPage();
    const auto chooseAll = [&] {
        page.allRadio->setChecked(true, true);
        page.customRadio->setChecked(false, true);
        page.basicRadio->setChecked(false, true);
    };
    chooseAll();
    h.window.toggleSingleFilePreview("");
    ASSERT_TRUE(h.window.previewDialog()->isVisible());
    keyPress(h.window, 'p', 'p');
    EXPECT_TRUE(h.window.customXmlDialog()->isVisible());
    EXPECT_FALSE(h.window.previewDialog()->isVisible());
    EXPECT_TRUE(page.customRadio->isChecked());
    EXPECT_FALSE(page.allRadio->isChecked());
    EXPECT_FALSE(page.basicRadio->isChecked());
    h.window.customXmlDialog()->hide();

    chooseAll();
    keyPress(h.window, 'p', 'p');
    EXPECT_TRUE(h.window.customXmlDialog()->isVisible());
    EXPECT_TRUE(page.allRadio->isChecked());
    EXPECT_FALSE(page.customRadio->isChecked());
}

// Letters of other scripts whose code points end in a shortcut's byte, as the key mapper
// gives them (an input method, compose or a dead key): the low byte as the code and the
// letter as the text; with Ctrl held SDL sends no text, so the Shift+Ctrl ones come both
// with and without it. None toggles anything, over the page or over the preview.
TEST_F(MainWindowGuiTest, LettersOfOtherScriptsAreNoShortcuts) {
    MainWindowHarness h;
    h.show();
    FXR::MainPage& page = *h.window.mainPage();
    Dialog* log = LogHistory::instance().store().window();
    ASSERT_NE(log, nullptr);
    const struct {
        uint8_t code;
        const char* text;
        uint8_t modifiers;
    } letters[] = {
        {'t', "\xE3\x81\xB4", 0},                // U+3074
        {'p', "\xE3\x81\xB0", 0},                // U+3070
        {'!', "\xC4\xA1", 0},                    // U+0121
        {'K', "\xD1\x8B", 3},     {'K', "", 3},  // U+044B
        {'I', "\xD1\x89", 3},     {'I', "", 3},  // U+0449
        {'D', "\xD1\x84", 3},     {'D', "", 3},  // U+0444
    };
    const auto press = [&](uint8_t code, const char* text, uint8_t modifiers) {
        Gui::KeyEvent::KeyInfo key{};
        key.keyCode = code;
        std::strncpy(key.text, text, sizeof key.text);
        Gui::KeyEvent event(0, 0, key, modifiers);
        h.window.keyDownEvent(event);
    };
    for (const bool overThePreview : {false, true}) {
        if (overThePreview) h.window.toggleSingleFilePreview("");
        ASSERT_EQ(h.window.previewDialog()->isVisible(), overThePreview);
        const int layouts = h.window.layouts;
        for (const auto& letter : letters) {
            SCOPED_TRACE(std::string(letter.text) + " with code " + std::to_string(letter.code));
            press(letter.code, letter.text, letter.modifiers);
            EXPECT_EQ(h.window.previewDialog()->isVisible(), overThePreview);
            EXPECT_FALSE(h.window.customXmlDialog()->isVisible());
            EXPECT_FALSE(log->isVisible());
            EXPECT_FALSE(page.quicktimeKeys());
            EXPECT_FALSE(page.verbose());
            EXPECT_TRUE(page.allRadio->isChecked());
            EXPECT_FALSE(page.customRadio->isChecked());
        }
        EXPECT_EQ(h.window.layouts, layouts);
    }
    // The letters themselves still act.
    press('t', "t", 0);
    EXPECT_FALSE(h.window.previewDialog()->isVisible());
    press('K', "K", 3);
    EXPECT_TRUE(page.quicktimeKeys());
    press('!', "!", 1);
    EXPECT_TRUE(log->isVisible());
    LogHistory::instance().hideWindow();
}

// File > Exit brings the page's settings up to date before the store is saved, as closing
// the window does: the paths the user set come back at the next start.
TEST_F(MainWindowGuiTest, ExitBringsThePageSettingsUpToDate) {
    MainWindowHarness h;
    h.show();
    FXR::MainPage& page = *h.window.mainPage();
    std::filesystem::create_directories(home.file("out"));
    page.setOutputPath(home.file("out"));
    page.xmpToggle->setChecked(!page.xmpToggle->isChecked(), true);
    const bool xmp = page.xmpToggle->isChecked();
    h.window.prepareExit();
    Gui::Settings& store = *h.application.settings();
    EXPECT_EQ(store.get("OutputLocator.Path", std::string()), home.file("out"));
    EXPECT_EQ(store.get("XmpRadioButton.Checked", !xmp), xmp);
}

// Opening the preview or the editor hides the log window but leaves its attention as it
// was: a run that logs right after a good run with its preview lights the log icon.
TEST_F(MainWindowGuiTest, ThePreviewLeavesTheLogAttentionArmed) {
    MainWindowHarness h;
    h.show();
    LogHistory& history = LogHistory::instance();
    FXR::MainPage& page = *h.window.mainPage();
    // The user opened the log ('!') and closed it: the icon is plain and attention armed.
    keyPress(h.window, 33, '!');
    history.hideWindow();
    history.store().setAttentionArmed(true);
    ASSERT_FALSE(page.logIconAttention());
    for (void (*open)(FXR::MainWindow&) : {+[](FXR::MainWindow& w) { w.toggleSingleFilePreview(""); },
                                           +[](FXR::MainWindow& w) { w.toggleCustomXmlEditor(); }}) {
        open(h.window);
        EXPECT_TRUE(history.store().attentionArmed());
        h.window.previewDialog()->setVisible(false);
        h.window.customXmlDialog()->setVisible(false);
    }
    // The log window shown, then the preview: still armed.
    history.showWindow();
    h.window.toggleSingleFilePreview("");
    EXPECT_TRUE(history.store().attentionArmed());
    h.window.previewDialog()->setVisible(false);
    // The next run's error lights the icon.
    history.log(4, "Error: the next run failed");
    EXPECT_TRUE(h.runUntil([&] { return page.logIconAttention(); }));
}

// Screens at or above the minimum client size keep it; a smaller one lowers it to what it
// offers.
TEST(MainWindowMinimum, FollowsTheScreenOnlyBelowIt) {
    const struct {
        Gui::Xy<int> usable;
        Gui::Xy<int> minimum;
    } cases[] = {
        {{1920, 1080}, {1280, 775}}, {{1280, 775}, {1280, 775}}, {{1366, 768}, {1280, 768}},
        {{1366, 741}, {1280, 741}},  {{1280, 720}, {1280, 720}}, {{1024, 600}, {1024, 600}},
        {{0, 0}, {1280, 775}},
    };
    for (const auto& c : cases) {
        const Gui::Xy<int> minimum = FXR::MainWindow::minimumClientSize(c.usable);
        EXPECT_EQ(minimum.x, c.minimum.x) << c.usable.x << "x" << c.usable.y;
        EXPECT_EQ(minimum.y, c.minimum.y) << c.usable.x << "x" << c.usable.y;
    }
}

// On a 1366 x 768 screen and on the test application's 1280 x 720 the window fits the screen,
// and every control of the page lies inside the window, the path fields, the choices, the
// progress bar and the buttons clear of each other and of the message list.
TEST_F(MainWindowGuiTest, OnSmallScreensEveryControlOfThePageStaysInsideTheWindow) {
    struct Restore {
        ~Restore() { app_test::CountingMainWindow::screen = Gui::Xy<int>(0, 0); }
    } restore;
    for (const Gui::Xy<int>& screen : {Gui::Xy<int>(1366, 768), Gui::Xy<int>(1280, 720)}) {
        SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
        app_test::CountingMainWindow::screen = screen;
        MainWindowHarness h;
        // The size the window opens at on that screen: 85 % of it, but not below the minimum.
        h.window.setSize(screen.x * 85 / 100, screen.y * 85 / 100);
        h.show();
        EXPECT_EQ(h.window.minimumHeight(), screen.y);
        EXPECT_EQ(h.window.width(), 1280);
        EXPECT_EQ(h.window.height(), screen.y);
        EXPECT_EQ(h.window.clientHeight(), screen.y);
        FXR::MainPage& page = *h.window.mainPage();
        struct Box {
            const char* name;
            Gui::Object* object;
        };
        const std::vector<Box> boxes = {
            {"input label", page.inputLabel.get()},   {"input field", page.inputLocator.get()},
            {"output label", page.outputLabel.get()}, {"output field", page.outputLocator.get()},
            {"extract label", page.extractLabel.get()}, {"All", page.allRadio.get()},
            {"Custom", page.customRadio.get()},       {"CRC", page.crcToggle.get()},
            {"Audio", page.audioToggle.get()},        {"Xmp", page.xmpToggle.get()},
            {"custom field", page.customLocator.get()}, {"Edit", page.editButton.get()},
            {"Clear", page.clearButton.get()},        {"messages", page.messageArea.get()},
            {"progress label", page.progressLabel.get()}, {"progress", page.progressBar.get()},
            {"Start", page.startButton.get()},        {"Stop", page.stopButton.get()},
            {"log icon", page.logIcon.get()},
        };
        for (const Box& box : boxes) {
            Gui::Object& o = *box.object;
            EXPECT_GE(o.x(true), page.x(true)) << box.name;
            EXPECT_GE(o.y(true), page.y(true)) << box.name;
            EXPECT_LE(o.x(true) + o.width(), std::min(page.x(true) + page.width(), h.window.width())) << box.name;
            EXPECT_LE(o.y(true) + o.height(), std::min(page.y(true) + page.height(), h.window.height())) << box.name;
        }
        // The progress bar's object reaches below what it draws: its bar (the upper half of its
        // image's height) and the percentage on a 22-pixel row.
        Gui::Png* bar = dynamic_cast<Gui::KelmResource&>(*h.window.resources()).image("RenderProgressTask");
        ASSERT_NE(bar, nullptr);
        const int32_t barDrawn = std::max(bar->height() / 2 + 1, 22);
        const auto drawnHeight = [&](Gui::Object& o) { return &o == page.progressBar.get() ? barDrawn : o.height(); };
        const auto overlap = [&](Gui::Object& a, Gui::Object& b) {
            return a.x(true) < b.x(true) + b.width() && b.x(true) < a.x(true) + a.width() &&
                   a.y(true) < b.y(true) + drawnHeight(b) && b.y(true) < a.y(true) + drawnHeight(a);
        };
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(overlap(*boxes[i].object, *boxes[j].object)) << boxes[i].name << " and " << boxes[j].name;
        EXPECT_GT(page.messageArea->height(), 0);
    }
}

TEST_F(MainWindowGuiTest, ProgramMainWhileAnApplicationExistsSaysOnlyOneInstance) {
    MainWindowHarness h;
    char name[] = "ferrule";
    char* argv[] = {name, nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(FXR::program_main(1, argv), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Only one instance allowed!\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Exit"), std::string::npos) << out;
    EXPECT_EQ(FXR::programPath.front(), '/');
}

TEST_F(MainWindowGuiTest, ALocaleTheSystemLacksStartsInC) {
    const std::locale saved;
    env.set("LC_ALL", nullptr);
    env.set("LC_CTYPE", nullptr);
    env.set("LANG", "xx_YY.UTF-8");
    EXPECT_EQ(FXR::applyUserLocale(), "C");
    EXPECT_EQ(std::use_facet<boost::locale::info>(std::locale()).language(), "c");
    env.set("LANG", "C.UTF-8");
    EXPECT_EQ(FXR::applyUserLocale(), "");
    // Numbers keep the classic form.
    std::ostringstream number;
    number << 1234567.5;
    EXPECT_EQ(number.str(), "1.23457e+06");
    std::locale::global(saved);
}

// The log history's window lives on the main window: hidden after the build, shown and
// centred by the log history, hidden by both toggles, and deleted before the main window.
TEST_F(MainWindowGuiTest, TheLogWindowOpensOnItHidesOnTheTogglesAndGoesFirst) {
    LogHistory& history = LogHistory::instance();
    int closedCount = 0;
    boost::signals2::scoped_connection closedLink = history.windowClosed.connect([&] { ++closedCount; });
    {
        MainWindowHarness h;
        Dialog* log = history.store().window();
        ASSERT_NE(log, nullptr);
        EXPECT_TRUE(h.window.hasChild(log));
        EXPECT_EQ(log->name(), "VLT Log Window");
        EXPECT_FALSE(log->isVisible());
        h.show();
        history.store().clear();
        history.showWindow();
        for (int i = 0; i < 3; ++i) h.frame(1);
        ASSERT_TRUE(log->isVisible());
        EXPECT_EQ(h.window.inputGrabber(Gui::Window::GrabKeyboard), log);
        EXPECT_EQ(log->x(true), (h.window.clientWidth() - log->width()) / 2);
        EXPECT_EQ(log->y(true), (h.window.clientHeight() - log->height()) / 2);
        const fixtures::RgbaImage shown = harness_test::grabWindowFrame(h.window);
        fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/main_window_log_window.png", shown,
                                    harness_test::goldenTolerance(shown.width, shown.height));

        const struct {
            const char* name;
            void (*toggle)(FXR::MainWindow&);
        } toggles[] = {
            {"preview", [](FXR::MainWindow& w) { w.toggleSingleFilePreview(""); }},
            {"editor", [](FXR::MainWindow& w) { w.toggleCustomXmlEditor(); }},
        };
        for (const auto& t : toggles) {
            history.showWindow();
            ASSERT_TRUE(log->isVisible()) << t.name;
            const int before = closedCount;
            t.toggle(h.window);
            EXPECT_FALSE(log->isVisible()) << t.name;
            EXPECT_EQ(closedCount, before + 1) << t.name;
            // The dialog the toggle showed holds the keyboard now; it goes before the next.
            Gui::Dialog* shown = t.name == std::string("preview") ? static_cast<Gui::Dialog*>(h.window.previewDialog())
                                                                  : h.window.customXmlDialog();
            EXPECT_TRUE(shown->isVisible()) << t.name;
            EXPECT_EQ(h.window.inputGrabber(Gui::Window::GrabKeyboard), shown) << t.name;
            shown->setVisible(false);
            EXPECT_FALSE(h.window.isInputGrabbed(Gui::Window::GrabKeyboard)) << t.name;
        }
        // Left shown: the main window's destructor deletes it all the same.
        history.showWindow();
        ASSERT_TRUE(log->isVisible());
    }
    EXPECT_EQ(history.store().window(), nullptr);
    // With no window, the log history's calls leave nothing to reach.
    history.showWindow();
    history.hideWindow();
    history.info("after the main window");
    EXPECT_GE(history.store().size(), 1u);
}

}  // namespace
