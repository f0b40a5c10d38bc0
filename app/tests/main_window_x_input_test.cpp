// The main window driven by real X input (xdotool) on an X server of the process's own: F8
// records, the header is hovered, both splitters are dragged (also past their limits), a
// screenshot follows each step, and Esc stops and saves through the scripted dialog. Skips
// where xdotool or Xvfb is missing (scripts/install-deps installs both).
// FERRULE_KEEP_RECORDING=<path> and FERRULE_KEEP_EXIT_RECORDING=<path> copy the recordings
// there (to refresh the kept ones in app/tests/data/ on purpose, with the last frame).
#include "app/tests/main_window_fixture.h"
#include "app/main_menu.h"
#include "app/preferences_page.h"
#include "app/preferences_panel.h"
#include "app/window_header.h"
#include "foundation/tests/scoped_env.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"
#include "gui/widgets/button.h"
#include "gui/widgets/group.h"
#include "gui/widgets/menu.h"
#include "gui/widgets/splitter.h"
#include "testing/gui/private_display.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using app_test::MainWindowHarness;

class MainWindowXInput : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string reason = fixtures::xInputSkipReason(); !reason.empty()) FERRULE_SKIP_MISSING(reason);
        env.set("HOME", home.path().c_str());
        h = std::make_unique<MainWindowHarness>();
        h->show();
        ASSERT_TRUE(h->runUntil([&] { return h->window.position().x > 0; }, std::chrono::seconds(10)));
        std::string out;
        ASSERT_EQ(fixtures::runTool({"xdotool", "search", "--sync", "--name", "^FXR 4.4.0.0"}, out), 0) << out;
        const std::string id = out.substr(0, out.find('\n'));
        xdo({"windowraise", id});
        xdo({"windowfocus", "--sync", id});
    }

    void TearDown() override {
        std::string ignored;
        fixtures::runTool({"xdotool", "mousemove", "0", "0"}, ignored);
        h.reset();
    }

    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        std::string said;
        EXPECT_EQ(fixtures::runTool(args, said), 0) << said;
        for (int i = 0; i < 4; ++i) h->frame(5);
    }
    void pointTo(int x, int y) {
        const Gui::Xy<int> at = h->window.position();
        xdo({"mousemove", "--sync", std::to_string(at.x + x), std::to_string(at.y + y)});
    }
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
    // A screenshot of the recording, then a pause before the next step: a replay on a
    // loaded machine needs the time to capture, encode and compare this full-window
    // screenshot before the next event.
    void screenshot() {
        Gui::GuiTestHandler& handler = *h->window.testHandler();
        const int before = shots;
        handler.takeScreenshot();
        ASSERT_TRUE(h->runUntil([&] { return shots == before + 1; }));
        const auto resume = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        h->runUntil([&] { return std::chrono::steady_clock::now() >= resume; });
    }
    void countScreenshots() { h->window.testHandler()->screenshotFinished.connect([this] { ++shots; }); }
    void drag(int fromX, int fromY, int toX, int toY) {
        pointTo(fromX, fromY);
        xdo({"mousedown", "1"});
        pointTo((fromX + toX) / 2, (fromY + toY) / 2);
        pointTo(toX, toY);
        xdo({"mouseup", "1"});
    }

    fixtures::TempDir home;
    ScopedEnv env;
    std::unique_ptr<MainWindowHarness> h;
    int shots = 0;
};

// Made the way the kept recording app/tests/data/main_window_recording.xml was made.
TEST_F(MainWindowXInput, RealInputIsRecordedWithAScreenshotAfterEachStep) {
    FXR::MainWindow& w = h->window;
    Gui::GuiTestHandler& handler = *w.testHandler();
    countScreenshots();
    ASSERT_EQ(w.width(), 1632);
    pointTo(1000, 400);
    xdo({"key", "F8"});
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Recording; },
                            std::chrono::seconds(10)));
    // Hover over the header and the browsers.
    pointTo(800, 36);
    pointTo(300, 200);
    screenshot();
    // Each menu opened and hovered, then closed by a press outside it.
    clickItem(strip().items()[0]);
    ASSERT_TRUE(dropDown(0).isVisible());
    hoverItem(dropDown(0).items()[1]);
    screenshot();
    click(1000, 600);
    EXPECT_FALSE(dropDown(0).isVisible());
    clickItem(strip().items()[1]);
    ASSERT_TRUE(dropDown(1).isVisible());
    hoverItem(dropDown(1).items()[1]);
    screenshot();
    click(1000, 600);
    clickItem(strip().items()[2]);
    ASSERT_TRUE(dropDown(2).isVisible());
    hoverItem(dropDown(2).items()[1]);
    // The greyed "Check for Updates" does nothing: the menu stays open.
    clickItem(dropDown(2).items()[0]);
    EXPECT_TRUE(dropDown(2).isVisible());
    screenshot();
    click(1000, 600);
    EXPECT_FALSE(dropDown(2).isVisible());
    // The column between browsers and page, dragged right.
    const int column = w.verticalSplitter()->x() + 1;
    drag(column, 300, 900, 300);
    EXPECT_EQ(w.fileBrowser()->width(), 900 - 1 - 2);
    screenshot();
    // Past 90 % of the width it stops at w - w/10.
    drag(900, 300, 1600, 300);
    EXPECT_EQ(w.verticalSplitter()->x(), 1632 - 163);
    screenshot();
    // To the left edge and beyond: the default column again.
    drag(1632 - 163 + 1, 300, 0, 300);
    EXPECT_EQ(w.fileBrowser()->width(), 520);
    screenshot();
    // The bar between the browsers, dragged up.
    const int bar = w.horizontalSplitter()->y() + 1;
    drag(200, bar, 200, 300);
    EXPECT_EQ(w.horizontalSplitter()->y(), 299);
    EXPECT_EQ(w.fileBrowser()->height(), 299 - 52 - 2);
    screenshot();
    // Past 90 % of the height and above the header the moves are ignored: it keeps the last
    // place it was allowed.
    drag(200, 300, 200, 880);
    EXPECT_EQ(w.horizontalSplitter()->y(), 589);
    drag(200, 590, 200, 10);
    EXPECT_EQ(w.horizontalSplitter()->y(), 299);
    pointTo(1000, 400);
    screenshot();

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

// Made the way the kept recording app/tests/data/selection_editor_recording.xml was made:
// 'p' opens the editor, a group is opened and two of its entries cleared (half mark), "Save
// as..." writes the file through the scripted dialog and hides the editor, 'p' opens it
// again with the marks kept, "Revert" brings back the applied marks and "Close" hides it.
TEST_F(MainWindowXInput, TheSelectionEditorRecording) {
    FXR::MainWindow& w = h->window;
    Gui::GuiTestHandler& handler = *w.testHandler();
    FXR::PreferencesPage& page = *w.customXmlDialog()->preferencesPanel()->page();
    page.applyStripSet({});
    countScreenshots();
    const auto clickOn = [&](Gui::Object& object) { click(object.x() + object.width() / 2, object.y() + object.height() / 2); };
    pointTo(1000, 400);
    xdo({"key", "F8"});
    ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Recording; },
                            std::chrono::seconds(10)));
    xdo({"key", "p"});
    ASSERT_TRUE(w.customXmlDialog()->isVisible());
    screenshot();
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
    screenshot();
    h->dialogs->answers.push_back({home.file("saved_as.xml")});
    clickOn(*page.saveAsButton());
    EXPECT_FALSE(w.customXmlDialog()->isVisible());
    EXPECT_TRUE(std::filesystem::exists(home.file("saved_as.xml")));
    pointTo(1000, 400);
    screenshot();
    xdo({"key", "p"});
    ASSERT_TRUE(w.customXmlDialog()->isVisible());
    EXPECT_FALSE(first.isChecked());
    clickOn(*page.revertButton());
    EXPECT_TRUE(first.isChecked());
    EXPECT_FALSE(page.revertButton()->isEnabled());
    screenshot();
    clickOn(*w.customXmlDialog()->preferencesPanel()->closeButton());
    EXPECT_FALSE(w.customXmlDialog()->isVisible());
    pointTo(1000, 400);
    screenshot();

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
