// The main window driven by real X input (xdotool) on an X server of the process's own: F8
// records, the header is hovered, both splitters are dragged (also past their limits), a
// screenshot follows each step, and Esc stops and saves through the scripted dialog. Skips
// where xdotool or Xvfb is missing (scripts/install-deps installs both).
// FERRULE_KEEP_RECORDING=<path>, FERRULE_KEEP_EXIT_RECORDING=<path> and
// FERRULE_KEEP_BROWSER_RECORDING=<path> copy the recordings there (to refresh the kept ones in
// app/tests/data/ on purpose, with the last frame).
#include "app/tests/main_window_fixture.h"
#include "app/tests/main_window_x_input.h"
#include "app/log_history.h"
#include "app/log_window.h"
#include "app/main_page.h"
#include "app/preferences_page.h"
#include "app/preferences_panel.h"
#include "app/table.h"
#include "app/table_panel.h"
#include "app/extraction_progress.h"
#include "extraction/metadata_extractor.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/radio_button.h"
#include "testing/demo_clip.h"
#include "app/file_system.h"
#include "app/main_menu.h"
#include "app/tests/browser_folder.h"
#include "app/window_header.h"
#include "foundation/tests/scoped_env.h"
#include "gui/components/automation_panel.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"
#include "gui/testing/tests/harness_fixture.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/group.h"
#include "gui/widgets/menu.h"
#include "gui/components/file_system_scanner.h"
#include "gui/widgets/splitter.h"
#include "testing/gpu/image_compare.h"
#include "gui/widgets/tree.h"
#include "testing/gui/private_display.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using app_test::MainWindowHarness;

class MainWindowXInput : public app_test::MainWindowXInputTest {
protected:
    void click(int x, int y) {
        pointTo(x, y);
        xdo({"click", "1"});
    }
    // The middle of a menu item, in window coordinates.
    static std::pair<int, int> centre(Gui::MenuItem* item) {
        auto* drawn = dynamic_cast<Gui::MenuItemLinux*>(item);
        return {drawn->x() + drawn->width() / 2, drawn->y() + drawn->height() / 2};
    }
    void clickItem(Gui::MenuItem* item) {
        const auto [x, y] = centre(item);
        click(x, y);
    }
    void hoverItem(Gui::MenuItem* item) {
        const auto [x, y] = centre(item);
        pointTo(x, y);
    }
    Gui::MenuLinux& strip() { return *h->window.menu()->menus(); }
    Gui::MenuLinux& dropDown(size_t index) {
        return *dynamic_cast<Gui::MenuItemLinux*>(strip().items().at(index))->subMenu();
    }
    void drag(int fromX, int fromY, int toX, int toY) {
        pointTo(fromX, fromY);
        xdo({"mousedown", "1"});
        pointTo((fromX + toX) / 2, (fromY + toY) / 2);
        pointTo(toX, toY);
        xdo({"mouseup", "1"});
    }
    // A screenshot of the recording, then a pause before the next step: a replay on a
    // loaded machine needs the time to capture, encode and compare this full-window
    // screenshot before the next event.
    void takeShot() {
        Gui::GuiTestHandler& handler = *h->window.testHandler();
        const int before = shotCount;
        handler.takeScreenshot();
        ASSERT_TRUE(h->runUntil([&] { return shotCount == before + 1; }));
        const auto resume = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        h->runUntil([&] { return std::chrono::steady_clock::now() >= resume; });
    }
    void countShots() { h->window.testHandler()->screenshotFinished.connect([this] { ++shotCount; }); }
    int shotCount = 0;
};

// Made the way the kept recording app/tests/data/main_window_recording.xml was made.
TEST_F(MainWindowXInput, RealInputIsRecordedWithAScreenshotAfterEachStep) {
    FXR::MainWindow& w = h->window;
    Gui::GuiTestHandler& handler = *w.testHandler();
    countShots();
    ASSERT_EQ(w.width(), 1632);
    pointTo(1000, 400);
    xdo({"key", "F8"});
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Recording; },
                            std::chrono::seconds(10)));
    // Hover over the header and the browsers.
    pointTo(800, 36);
    pointTo(300, 200);
    takeShot();
    // Each menu opened and hovered, then closed by a press outside it.
    clickItem(strip().items()[0]);
    ASSERT_TRUE(dropDown(0).isVisible());
    hoverItem(dropDown(0).items()[1]);
    takeShot();
    click(1000, 600);
    EXPECT_FALSE(dropDown(0).isVisible());
    clickItem(strip().items()[1]);
    ASSERT_TRUE(dropDown(1).isVisible());
    hoverItem(dropDown(1).items()[1]);
    takeShot();
    click(1000, 600);
    clickItem(strip().items()[2]);
    ASSERT_TRUE(dropDown(2).isVisible());
    hoverItem(dropDown(2).items()[1]);
    // The greyed "Check for Updates" does nothing: the menu stays open.
    clickItem(dropDown(2).items()[0]);
    EXPECT_TRUE(dropDown(2).isVisible());
    takeShot();
    click(1000, 600);
    EXPECT_FALSE(dropDown(2).isVisible());
    // The column between browsers and page, dragged right.
    const int column = w.verticalSplitter()->x() + 1;
    drag(column, 300, 900, 300);
    EXPECT_EQ(w.fileBrowser()->width(), 900 - 1 - 2);
    takeShot();
    // Past 90 % of the width it stops at w - w/10.
    drag(900, 300, 1600, 300);
    EXPECT_EQ(w.verticalSplitter()->x(), 1632 - 163);
    takeShot();
    // To the left edge and beyond: the default column again.
    drag(1632 - 163 + 1, 300, 0, 300);
    EXPECT_EQ(w.fileBrowser()->width(), 520);
    takeShot();
    // The bar between the browsers, dragged up.
    const int bar = w.horizontalSplitter()->y() + 1;
    drag(200, bar, 200, 300);
    EXPECT_EQ(w.horizontalSplitter()->y(), 299);
    EXPECT_EQ(w.fileBrowser()->height(), 299 - 52 - 2);
    takeShot();
    // Past 90 % of the height and above the header the moves are ignored: it keeps the last
    // place it was allowed.
    drag(200, 300, 200, 880);
    EXPECT_EQ(w.horizontalSplitter()->y(), 589);
    drag(200, 590, 200, 10);
    EXPECT_EQ(w.horizontalSplitter()->y(), 299);
    pointTo(1000, 400);
    takeShot();

    h->dialogs->answers.push_back({home.file("recorded.xml")});
    xdo({"key", "Escape"});
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Idle; },
                            std::chrono::seconds(10)));
    ASSERT_EQ(h->dialogs->requests.size(), 1u);
    EXPECT_EQ(h->dialogs->requests[0].title, "Save Gui Test");
    Gui::GuiTestFile file(home.file("recorded.xml"), 0, 0, "", true);
    EXPECT_EQ(file.windowWidth(), 1632);
    EXPECT_EQ(file.windowHeight(), 918);
    std::map<std::string, int> pressedOn;
    int screenshots = 0;
    for (const Gui::TestEvent& e : file.events()) {
        if (e.action == Gui::MOUSE_LEFT_PRESSED) ++pressedOn[e.typeName];
        if (e.action == Gui::SCREENSHOT) ++screenshots;
    }
    EXPECT_EQ(screenshots, 9);
    int presses = 0;
    for (const auto& [name, count] : pressedOn) presses += count;
    EXPECT_EQ(presses, 13);
    if (const char* keep = std::getenv("FERRULE_KEEP_RECORDING"))
        std::filesystem::copy_file(home.file("recorded.xml"), keep, std::filesystem::copy_options::overwrite_existing);
}

// Made the way the kept recording app/tests/data/main_window_exit.xml was made: the real
// input opens File and points at Exit; the press on Exit is added afterwards, since it ends
// the process at once.
TEST_F(MainWindowXInput, ARecordingThatChoosesFileExit) {
    Gui::GuiTestHandler& handler = *h->window.testHandler();
    pointTo(1000, 400);
    xdo({"key", "F8"});
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Recording; },
                            std::chrono::seconds(10)));
    clickItem(strip().items()[0]);
    ASSERT_TRUE(dropDown(0).isVisible());
    Gui::MenuItem* exitItem = dropDown(0).items()[1];
    ASSERT_EQ(exitItem->text(), "Exit");
    hoverItem(exitItem);
    h->dialogs->answers.push_back({home.file("exit.xml")});
    xdo({"key", "Escape"});
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Idle; },
                            std::chrono::seconds(10)));
    const std::vector<Gui::TestEvent> recorded = Gui::GuiTestFile(home.file("exit.xml"), 0, 0, "", true).events();
    ASSERT_FALSE(recorded.empty());
    const Gui::TestEvent& last = recorded.back();
    ASSERT_EQ(last.action, Gui::MOUSE_MOVE);
    const auto [x, y] = centre(exitItem);
    EXPECT_EQ(last.paramValue(Gui::TAG_X), std::to_string(x));
    EXPECT_EQ(last.paramValue(Gui::TAG_Y), std::to_string(y));
    {
        Gui::GuiTestFile file(home.file("exit.xml"), 0, 0, "", true);
        const int stamp = std::stoi(last.timestamp);
        int id = last.id;
        for (const auto action : {Gui::MOUSE_LEFT_PRESSED, Gui::MOUSE_LEFT_RELEASED}) {
            // A menu item takes part in the press it gets, as the press on File shows.
            Gui::TestEvent event{++id, action, Gui::OBJECT_UNSPECIFIED,
                                 action == Gui::MOUSE_LEFT_PRESSED ? "Object" : "no participant",
                                 std::to_string(stamp + 200 * (id - last.id)), {}};
            event.addParam(Gui::TAG_X, std::to_string(x));
            event.addParam(Gui::TAG_Y, std::to_string(y));
            ASSERT_FALSE(file.appendEvent(event).isError);
        }
    }
    EXPECT_EQ(Gui::GuiTestFile(home.file("exit.xml"), 0, 0, "", true).eventCount(),
              static_cast<int>(recorded.size()) + 2);
    if (const char* keep = std::getenv("FERRULE_KEEP_EXIT_RECORDING"))
        std::filesystem::copy_file(home.file("exit.xml"), keep, std::filesystem::copy_options::overwrite_existing);
}

// The automation panel by real input: F7 shows it; Rec, three clicks on the window, Stop
// (saved through the scripted dialog: the file holds the clicks, none of the panel's), then
// Play, whose labels follow the replay, and Rep. enabled after it.
TEST_F(MainWindowXInput, F7ShowsTheAutomationPanelThatRecordsSavesAndPlays) {
    FXR::MainWindow& w = h->window;
    Gui::GuiTestHandler& handler = *w.testHandler();
    GuiComponents::AutomationPanel& panel = *w.automationPanel();
    GuiComponents::AutomationTab& tab = panel.page();
    ASSERT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.x(), w.width() - 400 - 5);
    EXPECT_EQ(panel.y(), 5);
    pointTo(1000, 400);
    xdo({"key", "F7"});
    ASSERT_TRUE(panel.isVisible());
    EXPECT_TRUE(handler.automationPanelVisible);
    {
        const fixtures::RgbaImage frame = harness_test::grabWindowFrame(w);
        fixtures::RgbaImage shown;
        shown.width = panel.width();
        shown.height = panel.height();
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x) {
                const uint8_t* p = frame.at(panel.x() + x, panel.y() + y);
                shown.pixels.insert(shown.pixels.end(), p, p + 4);
            }
        fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/automation_panel.png", shown,
                                    harness_test::goldenTolerance(shown.width, shown.height));
    }
    const auto press = [&](Gui::Button& button) { click(button.x() + button.width() / 2, button.y() + button.height() / 2); };

    press(tab.recordButton());
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Recording; },
                            std::chrono::seconds(10)));
    EXPECT_TRUE(tab.recordButton().isToggled());
    EXPECT_NE(w.titleText().find("+++ RECORDING +++"), std::string::npos) << w.titleText();
    for (const auto& [x, y] : {std::pair{1000, 400}, std::pair{300, 200}, std::pair{800, 36}}) {
        click(x, y);
        const auto resume = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        h->runUntil([&] { return std::chrono::steady_clock::now() >= resume; });
    }
    ASSERT_TRUE(h->runUntil([&] { return tab.countLabel().text().find(" Events") != std::string::npos; }));
    h->dialogs->answers.push_back({home.file("panel.xml")});
    press(tab.stopButton());
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Idle; },
                            std::chrono::seconds(10)));
    EXPECT_EQ(w.titleText().find("+++"), std::string::npos) << w.titleText();
    ASSERT_FALSE(h->dialogs->requests.empty());
    EXPECT_EQ(h->dialogs->requests.back().title, "Save Gui Test");
    int presses = 0;
    int events = 0;
    for (const Gui::TestEvent& e : Gui::GuiTestFile(home.file("panel.xml"), 0, 0, "", true).events()) {
        ++events;
        EXPECT_NE(e.typeName, "KRT Automation Panel");
        EXPECT_EQ(e.paramValue(Gui::TAG_IMAGE_NAME).find("Automation"), std::string::npos);
        if (e.action == Gui::MOUSE_LEFT_PRESSED) ++presses;
    }
    EXPECT_EQ(presses, 3);
    EXPECT_EQ(tab.fileLabel().text(), "panel.xml");
    EXPECT_TRUE(tab.saveButton().isEnabled());
    EXPECT_FALSE(tab.reportButton().isEnabled());

    std::vector<std::string> counts;
    handler.progress.connect([&](int, int) { counts.push_back(tab.countLabel().text()); });
    press(tab.playButton());
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Idle; },
                            std::chrono::seconds(60)));
    EXPECT_FALSE(tab.playButton().isToggled());
    EXPECT_TRUE(tab.reportButton().isEnabled());
    EXPECT_EQ(handler.report().played, events);
    const std::string last = std::to_string(events) + "/" + std::to_string(events) + " Events";
    EXPECT_NE(std::find(counts.begin(), counts.end(), "1/" + std::to_string(events) + " Events"), counts.end());
    EXPECT_NE(std::find(counts.begin(), counts.end(), last), counts.end());
    EXPECT_NE(tab.timeLabel().text().find('/'), std::string::npos) << tab.timeLabel().text();
}

// In the browsers' fixed HOME, whose paths the recording shows.
class BrowsersXInput : public MainWindowXInput {
protected:
    std::string homePath() const override { return browserHome.path(); }
    app_test::BrowserHome browserHome;
};

// Made the way the kept recording app/tests/data/browser_recording.xml was made: a folder
// of clips expanded in the clip browser, a right press on a clip row (its menu closed by a
// press outside), the list scrolled, the folder that links to itself expanded with Alt, and
// a whole camera raw clip double-clicked into the extraction page's input.
TEST_F(BrowsersXInput, TheBrowsersAreRecordedListingFolders) {
    FXR::MainWindow& w = h->window;
    const app_test::BrowserHome& home = browserHome;
    app_test::makeBrowserFolder(home.path());
    FXR::FileSystem& clips = *w.fileBrowser();
    const auto idle = [&] { return clips.scanner()->isIdle() && w.customBrowser()->scanner()->isIdle(); };
    clips.root()->homeItem()->startScan(false, false);
    w.customBrowser()->root()->homeItem()->startScan(false, false);
    ASSERT_TRUE(h->runUntil(idle));
    Gui::GuiTestHandler& handler = *w.testHandler();
    countShots();
    Gui::Tree& tree = *clips.tree();
    // The middle of a row's text and of its expander, in window coordinates.
    const auto rowY = [&](int row) { return tree.y(true) + row * 20 + 10; };
    const auto expanderX = [&](int depth) { return tree.x(true) + depth * 22 + 11; };
    pointTo(1000, 400);
    xdo({"key", "F8"});
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Recording; },
                            std::chrono::seconds(10)));
    // Home, clips (row 1): expanded.
    click(expanderX(1), rowY(1));
    ASSERT_TRUE(h->runUntil([&] { return idle() && clips.root()->homeItem()->child(0)->childCount() > 0; }));
    takeShot();
    // Rows under clips: self, A001C003, B002C001, Clip.mov (row 5).
    pointTo(tree.x(true) + 120, rowY(5));
    xdo({"click", "3"});
    takeShot();
    click(1000, 600);
    // The wheel over the tree.
    pointTo(tree.x(true) + 120, rowY(4));
    xdo({"click", "5"});
    xdo({"click", "5"});
    takeShot();
    xdo({"click", "4"});
    xdo({"click", "4"});
    // The folder that links to itself, expanded with Alt held: listed recursively, its own
    // link a row that is not entered, so the listing ends. The recording keeps Alt with the
    // press, and the replay reports it to the tree.
    Gui::TreeItem* clipsRow = clips.root()->homeItem()->child(0);
    Gui::TreeItem* self = clipsRow->child(0);
    ASSERT_EQ(self->text(), "self");
    xdo({"keydown", "alt"});
    click(expanderX(2), rowY(2));
    xdo({"keyup", "alt"});
    ASSERT_TRUE(h->runUntil([&] { return idle() && self->childCount() > 0; }));
    pointTo(1000, 400);
    takeShot();
    // The whole camera raw clip B002C001 of clips (below the rows self now shows)
    // double-clicked: the extraction page's input.
    Gui::TreeItem* whole = nullptr;
    for (int32_t i = 0; i < clipsRow->childCount(); ++i)
        if (clipsRow->child(i)->text().rfind("B002C001", 0) == 0) whole = clipsRow->child(i);
    ASSERT_NE(whole, nullptr);
    ASSERT_LT(rowY(whole->rowIndex()), tree.y(true) + tree.height()) << "the row is out of view";
    pointTo(tree.x(true) + 120, rowY(whole->rowIndex()));
    xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    // A camera raw clip's input is its folder.
    ASSERT_TRUE(h->runUntil([&] { return w.mainPage()->inputLocator->path() == home.file("clips"); }))
        << w.mainPage()->inputLocator->path();
    pointTo(1000, 400);
    takeShot();

    h->dialogs->answers.push_back({home.file("browsers.xml")});
    xdo({"key", "Escape"});
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Idle; },
                            std::chrono::seconds(10)));
    int screenshots = 0;
    for (const Gui::TestEvent& e : Gui::GuiTestFile(home.file("browsers.xml"), 0, 0, "", true).events())
        if (e.action == Gui::SCREENSHOT) ++screenshots;
    EXPECT_EQ(screenshots, 5);
    if (const char* keep = std::getenv("FERRULE_KEEP_BROWSER_RECORDING"))
        std::filesystem::copy_file(home.file("browsers.xml"), keep, std::filesystem::copy_options::overwrite_existing);
}


TEST_F(MainWindowXInput, ShortcutsReachTheExtractionPage) {
    FXR::MainPage& page = *h->window.mainPage();
    pointTo(1000, 600);
    xdo({"key", "ctrl+shift+k"});
    xdo({"key", "ctrl+shift+d"});
    EXPECT_TRUE(page.quicktimeKeys());
    EXPECT_TRUE(page.verbose());
    ASSERT_TRUE(page.allRadio->isChecked());
    xdo({"key", "ctrl+shift+i"});
    EXPECT_FALSE(page.allRadio->isChecked() || page.customRadio->isChecked() || page.basicRadio->isChecked());

    Dialog* log = LogHistory::instance().store().window();
    ASSERT_NE(log, nullptr);
    xdo({"key", "exclam"});
    EXPECT_TRUE(log->isVisible());
    LogHistory::instance().hideWindow();
    for (int i = 0; i < 4; ++i) h->frame(5);

    // A run held at its first frame until it is stopped.
    fixtures::writeDemoClip(home.path(), 3);
    page.setInputPath(home.path());
    page.setOutputPath(home.file("out"));
    std::atomic<bool> held{false};
    page.setEngineHook([&](MetaDataExtractor& engine) {
        engine.frameIndexSignal.connect([&](const int32_t&) {
            held = true;
            for (;;) boost::this_thread::sleep_for(boost::chrono::milliseconds(5));
        });
    });
    click(page.startButton->x() + 50, page.startButton->y() + page.startButton->height() / 2);
    ASSERT_TRUE(h->runUntil([&] { return held.load(); }));
    const int layouts = h->window.layouts;
    xdo({"key", "t"});
    EXPECT_EQ(h->window.layouts, layouts);
    click(page.stopButton->x() + 50, page.stopButton->y() + page.stopButton->height() / 2);
    EXPECT_FALSE(page.isExtracting());
    EXPECT_EQ(page.progressBar->text(), "Export stopped");

    // In a locator the letter is typed.
    click(page.outputLocator->x() + 100, page.outputLocator->y() + page.outputLocator->height() / 2);
    ASSERT_TRUE(page.anyLocatorHasFocus());
    xdo({"key", "ctrl+a"});
    xdo({"type", "--delay", "20", home.file("ou")});
    xdo({"key", "t"});
    xdo({"key", "Return"});
    EXPECT_EQ(page.outputLocator->path(), home.file("out"));
    EXPECT_EQ(h->window.layouts, layouts);
}

// Letters of other scripts whose code points end in a shortcut's byte, on real X keys: xdotool
// types each on a spare key it maps for the moment. Each reaches the window as the key mapper
// gives it (the letter as text, the low byte of its code point as code), and none toggles the
// preview (U+3074), the editor (U+3070), the log (U+0121) or, with Shift and Ctrl, the
// QuickTime keys, the internal view and verbose (U+044B, U+0449, U+0444; Caps Lock keeps
// those small under Shift, as a Cyrillic layout's keys give them). One letter at a time, and
// a pause after each: a letter on a spare key is read while the key is mapped only when the
// window reads it before xdotool maps the key back.
TEST_F(MainWindowXInput, LettersOfOtherScriptsAreNoShortcuts) {
    FXR::MainPage& page = *h->window.mainPage();
    Dialog* log = LogHistory::instance().store().window();
    ASSERT_NE(log, nullptr);
    pointTo(1000, 600);
    const struct {
        std::vector<std::string> xdotool;
        uint8_t code;
        std::string text;
        uint8_t modifiers;
    } letters[] = {
        {{"type", "--delay", "200", "\xE3\x81\xB4"}, 't', "\xE3\x81\xB4", 0},
        {{"type", "--delay", "200", "\xE3\x81\xB0"}, 'p', "\xE3\x81\xB0", 0},
        {{"type", "--delay", "200", "\xC4\xA1"}, '!', "\xC4\xA1", 0},
        {{"key", "--delay", "200", "Caps_Lock", "ctrl+shift+Cyrillic_yeru", "Caps_Lock"}, 'K', "\xD1\x8B", 3},
        {{"key", "--delay", "200", "Caps_Lock", "ctrl+shift+Cyrillic_shcha", "Caps_Lock"}, 'I', "\xD1\x89", 3},
        {{"key", "--delay", "200", "Caps_Lock", "ctrl+shift+Cyrillic_ef", "Caps_Lock"}, 'D', "\xD1\x84", 3},
    };
    const int layouts = h->window.layouts;
    for (const auto& letter : letters) {
        SCOPED_TRACE(letter.text);
        h->window.keysDown.clear();
        xdo(letter.xdotool);
        const auto& keys = h->window.keysDown;
        EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](const auto& down) {
            const auto& [key, modifiers] = down;
            return key.keyCode == letter.code && key.isCommandKey == 0 && modifiers == letter.modifiers &&
                   std::string(key.text, strnlen(key.text, sizeof key.text)) == letter.text;
        }));
        EXPECT_FALSE(h->window.previewDialog()->isVisible());
        EXPECT_FALSE(h->window.customXmlDialog()->isVisible());
        EXPECT_FALSE(log->isVisible());
        EXPECT_FALSE(page.quicktimeKeys());
        EXPECT_FALSE(page.verbose());
        EXPECT_TRUE(page.allRadio->isChecked());
    }
    EXPECT_EQ(h->window.layouts, layouts);
    // The letters themselves still act.
    xdo({"key", "ctrl+shift+k"});
    EXPECT_TRUE(page.quicktimeKeys());
    xdo({"key", "t"});
    EXPECT_TRUE(h->window.previewDialog()->isVisible());
}

// Made the way the kept recording app/tests/data/extraction_recording.xml was made: in a
// folder holding "clip" (24 demo frames), the page's input "clip" and output "out"; F8, a
// click on Start, the run awaited up to its final picture (the single-file preview open over
// the page with the clip's 24 rows) and 5 seconds more, a screenshot of it, Esc.
// FERRULE_KEEP_EXTRACTION_RECORDING=<path> copies it there.
TEST_F(MainWindowXInput, ARecordingThatRunsAnExtraction) {
    const std::string folder = home.file("e2e");
    std::filesystem::create_directories(folder + "/clip");
    fixtures::writeDemoClip(folder + "/clip", 24);
    const app_test::ScopedCurrentFolder here(folder);
    FXR::MainPage& page = *h->window.mainPage();
    LogHistory::instance().store().setAttentionArmed(true);  // as in a program just started
    h->window.setInputPath("clip");
    h->window.setOutputPath("out");
    Gui::GuiTestHandler& handler = *h->window.testHandler();
    int shots = 0;
    handler.screenshotFinished.connect([&] { ++shots; });
    pointTo(1000, 400);
    xdo({"key", "F8"});
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Recording; },
                            std::chrono::seconds(10)));
    click(page.startButton->x() + 50, page.startButton->y() + page.startButton->height() / 2);
    ASSERT_TRUE(h->runUntil([&] { return page.progressBar->text() == "Extraction finished"; }));
    FXR::MetadataDisplayDialog& preview = *h->window.previewDialog();
    ASSERT_TRUE(h->runUntil([&] { return preview.isVisible() && preview.tablePanel()->table()->rowCount() == 24; }));
    const auto resume = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    h->runUntil([&] { return std::chrono::steady_clock::now() >= resume; });
    handler.takeScreenshot();
    ASSERT_TRUE(h->runUntil([&] { return shots == 1; }));
    h->dialogs->answers.push_back({home.file("extraction.xml")});
    xdo({"key", "Escape"});
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Idle; },
                            std::chrono::seconds(10)));
    EXPECT_TRUE(std::filesystem::exists(folder + "/out/A001C003_240315_R2KF.csv"));
    if (const char* keep = std::getenv("FERRULE_KEEP_EXTRACTION_RECORDING"))
        std::filesystem::copy_file(home.file("extraction.xml"), keep,
                                   std::filesystem::copy_options::overwrite_existing);
}

// Made the way the kept recording app/tests/data/selection_editor_recording.xml was made:
// 'p' opens the editor, a group is opened and two of its entries cleared (half mark), "Save
// as..." writes the file through the scripted dialog, makes it the editor's file and hides
// the editor, 'p' opens it again with the saved marks, one entry set again, "Revert" brings
// back the saved file's marks and "Close" hides it.
TEST_F(MainWindowXInput, TheSelectionEditorRecording) {
    FXR::MainWindow& w = h->window;
    Gui::GuiTestHandler& handler = *w.testHandler();
    FXR::PreferencesPage& page = *w.customXmlDialog()->preferencesPanel()->page();
    page.applyStripSet({});
    countShots();
    const auto clickOn = [&](Gui::Object& object) { click(object.x() + object.width() / 2, object.y() + object.height() / 2); };
    pointTo(1000, 400);
    xdo({"key", "F8"});
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Recording; },
                            std::chrono::seconds(10)));
    xdo({"key", "p"});
    ASSERT_TRUE(w.customXmlDialog()->isVisible());
    takeShot();
    const std::string theme = "Camera Device Information";
    ASSERT_NE(page.group(theme), nullptr);
    clickOn(*page.group(theme)->arrow());
    ASSERT_TRUE(page.group(theme)->arrow()->isExpanded());
    auto item = page.group(theme)->mark()->items().begin();
    FXR::PreferencesGroupRadioButton& first = *item->second;
    FXR::PreferencesGroupRadioButton& second = *(++item)->second;
    clickOn(first);
    clickOn(second);
    EXPECT_FALSE(first.isChecked());
    EXPECT_TRUE(page.group(theme)->mark()->showsHalfImage());
    EXPECT_TRUE(page.revertButton()->isEnabled());
    takeShot();
    // A name in the current folder: the editor shows the same path when the recording plays.
    app_test::ScopedCurrentFolder here(home.path());
    h->dialogs->answers.push_back({"saved_as.xml"});
    clickOn(*page.saveAsButton());
    EXPECT_FALSE(w.customXmlDialog()->isVisible());
    EXPECT_TRUE(std::filesystem::exists(home.file("saved_as.xml")));
    pointTo(1000, 400);
    takeShot();
    xdo({"key", "p"});
    ASSERT_TRUE(w.customXmlDialog()->isVisible());
    // The saved file is the editor's now: its marks are the applied ones.
    EXPECT_FALSE(first.isChecked());
    EXPECT_FALSE(page.revertButton()->isEnabled());
    clickOn(first);
    EXPECT_TRUE(first.isChecked());
    EXPECT_TRUE(page.revertButton()->isEnabled());
    clickOn(*page.revertButton());
    EXPECT_FALSE(first.isChecked());
    EXPECT_FALSE(page.revertButton()->isEnabled());
    takeShot();
    clickOn(*w.customXmlDialog()->preferencesPanel()->closeButton());
    EXPECT_FALSE(w.customXmlDialog()->isVisible());
    pointTo(1000, 400);
    takeShot();

    h->dialogs->answers.push_back({home.file("recorded.xml")});
    xdo({"key", "Escape"});
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Idle; },
                            std::chrono::seconds(10)));
    Gui::GuiTestFile file(home.file("recorded.xml"), 0, 0, "", true);
    int screenshots = 0;
    for (const Gui::TestEvent& e : file.events()) screenshots += e.action == Gui::SCREENSHOT ? 1 : 0;
    EXPECT_EQ(screenshots, 5);
    if (const char* keep = std::getenv("FERRULE_KEEP_SELECTION_RECORDING"))
        std::filesystem::copy_file(home.file("recorded.xml"), keep, std::filesystem::copy_options::overwrite_existing);
}


}  // namespace
