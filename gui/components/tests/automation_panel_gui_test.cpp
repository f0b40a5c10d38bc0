// The automation panel on the harness window, in the test's process: the handler's signals
// against the panel's buttons and labels, the buttons' words without resources, Load through
// the scripted file dialog, replayed presses ignored, the panel following the handler's
// show and hide, and Save during a recording and after a failed save, clicked as the user
// does. Needs a display.
#include "gui/components/automation_panel.h"
#include "gui/components/tests/component_suite.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/png_image.h"
#include "gui/core/settings.h"
#include "gui/core/tooltip.h"
#include "gui/testing/test_handler.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/tab.h"
#include "gui/widgets/tests/harness_suite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {
namespace automation_panel_gui_test {

using GuiComponents::AutomationPanel;
using GuiComponents::AutomationTab;

std::string tooltipOf(const Gui::Control& control) {
    return control.tooltip() != nullptr ? control.tooltip()->text() : std::string();
}

class AutomationPanelTest : public components_test::ComponentSuite {
protected:
    static void SetUpTestSuite() { startHarness("squares"); }
    static void TearDownTestSuite() { stopHarness(); }

    void SetUp() override {
        handler = h->window.testHandler();
        auto* registry = dynamic_cast<Gui::KelmResource*>(h->window.resources());
        ASSERT_NE(registry, nullptr);
        panel = std::make_unique<AutomationPanel>(&h->window, registry, handler);
        panel->stateChanged.connect([this] { ++stateChanges; });
    }
    void TearDown() override {
        panel.reset();
        // The suite's next test starts without a recording held unsaved.
        if (handler->state() == Gui::GuiTestHandler::Idle && handler->holdsUnsavedRecording()) {
            h->dialogs->answers.push_back({home->file("left_over.xml")});
            handler->saveRecording();
        }
        handler->setTestFile("");
    }
    AutomationTab& tab() { return panel->page(); }
    // The panel shown at the window's top left, as F7 shows it in the program.
    void showPanel() {
        panel->setPosition(0, 0, false);
        panel->setVisible(true);
        h->frame();
    }
    // The user's click on the page below the panel.
    static void clickPage(int x, int y) {
        Gui::MouseEvent press(x, y, 0, 0);
        h->window.mousePressEvent(press);
        Gui::MouseEvent release(x, y, 0, 0);
        h->window.mouseReleaseEvent(release);
        h->frame();
    }
    void stopAndSettle() {
        click(tab().stopButton());
        ASSERT_TRUE(h->runUntil([this] { return handler->state() == Gui::GuiTestHandler::Idle; }));
    }
    std::string count() { return tab().countLabel().text(); }
    // N while the count label reads "N Events" (a recording's count), else -1.
    int recordedCount() {
        const std::string text = count();
        const size_t digits = text.find_first_not_of("0123456789");
        if (digits == 0 || digits == std::string::npos || text.substr(digits) != " Events") return -1;
        return std::stoi(text.substr(0, digits));
    }
    std::string time() { return tab().timeLabel().text(); }

    Gui::GuiTestHandler* handler = nullptr;
    std::unique_ptr<AutomationPanel> panel;
    int stateChanges = 0;
};

TEST_F(AutomationPanelTest, TheHandlersSignalsDriveTheButtonsAndLabels) {
    AutomationTab& t = tab();
    EXPECT_EQ(panel->name(), "KRT Automation Panel");
    EXPECT_EQ(panel->width(), 400);
    EXPECT_EQ(panel->height(), 86);
    EXPECT_EQ(t.fileLabel().text(), "no filename set");
    EXPECT_EQ(count(), "unknown length");
    EXPECT_EQ(time(), "unknown length");
    EXPECT_FALSE(t.saveButton().isEnabled());
    EXPECT_FALSE(t.reportButton().isEnabled());
    EXPECT_EQ(tooltipOf(t.screenButton()), "Take screenshot");
    EXPECT_EQ(tooltipOf(t.reportButton()), "Save playpack report file");
    EXPECT_DOUBLE_EQ(t.screenButton().tooltip()->delay(), 1.5);

    // Toggles: {signal, button toggled afterwards, screen tooltip, state change}.
    handler->recordingStarted();
    EXPECT_TRUE(t.recordButton().isToggled());
    EXPECT_EQ(t.screenButton().tooltip(), nullptr);
    handler->paused();
    EXPECT_TRUE(t.pauseButton().isToggled());
    handler->resumed();
    EXPECT_FALSE(t.pauseButton().isToggled());
    handler->playingStarted();
    EXPECT_TRUE(t.playButton().isToggled());
    handler->paused();
    handler->stopped();
    EXPECT_FALSE(t.recordButton().isToggled());
    EXPECT_FALSE(t.playButton().isToggled());
    EXPECT_FALSE(t.pauseButton().isToggled());
    EXPECT_EQ(tooltipOf(t.screenButton()), "Take screenshot");
    EXPECT_EQ(stateChanges, 6);
    handler->screenshotStarted();
    EXPECT_TRUE(t.screenButton().isToggled());
    handler->screenshotFinished();
    EXPECT_FALSE(t.screenButton().isToggled());
    EXPECT_EQ(stateChanges, 6);

    // The test file.
    handler->testFileChanged("/some/folder/clicks.xml");
    EXPECT_EQ(t.fileLabel().text(), "clicks.xml");
    EXPECT_EQ(tooltipOf(t.fileLabel()), "/some/folder/clicks.xml");
    EXPECT_TRUE(t.saveButton().isEnabled());
    EXPECT_FALSE(t.reportButton().isEnabled());
    handler->reportAvailable(true);
    EXPECT_TRUE(t.reportButton().isEnabled());
    handler->reportAvailable(false);
    EXPECT_FALSE(t.reportButton().isEnabled());
    handler->reportAvailable(true);
    handler->testFileChanged("");
    EXPECT_EQ(t.fileLabel().text(), "no file selected");
    EXPECT_EQ(t.fileLabel().tooltip(), nullptr);
    EXPECT_FALSE(t.saveButton().isEnabled());
    EXPECT_FALSE(t.reportButton().isEnabled());

    // Counts and times: {fileInfo, progress, count label, time label}.
    struct Row {
        int events, duration, played, elapsed;
        const char* count;
        const char* time;
    };
    const Row rows[] = {
        {-1, -1, 0, 0, "unknown length", "unknown length"},
        {12, 4250, -1, -1, "12 Events", "4.250 s"},
        {12, 4250, 3, 1100, "3/12 Events", "1.100/4.250 s"},
        {5, 65010, -1, -1, "5 Events", "65.010 s"},
        {-1, 65010, 2, -20, "unknown length", "65.010 s"},
        {7, -1, 2, 1100, "2/7 Events", "unknown length"},
    };
    for (const Row& row : rows) {
        handler->fileInfo(row.events, row.duration);
        handler->progress(row.played, row.elapsed);
        EXPECT_EQ(count(), row.count) << row.events << " " << row.played;
        EXPECT_EQ(time(), row.time) << row.duration << " " << row.elapsed;
    }
    EXPECT_EQ(AutomationTab::formatMs(-20), "-0.020");
    EXPECT_EQ(AutomationTab::formatMs(5), "0.005");
    EXPECT_EQ(AutomationTab::formatMs(12345), "12.345");
    EXPECT_EQ(AutomationTab::formatMs(-2147483647 - 1), "-2147483.648");
    // The widest label ends inside the page.
    EXPECT_EQ(t.countLabel().x(false), t.timeLabel().x(false));
    EXPECT_LE(t.timeLabel().x(false) + std::max(t.timeLabel().width(), t.countLabel().width()), t.width());
    EXPECT_GT(t.timeLabel().x(false), 250);

    // The handler hides the panel for its screenshots and puts it back.
    panel->setVisible(true);
    EXPECT_TRUE(handler->automationPanelVisible);
    handler->showAutomationPanel(false);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(handler->automationPanelVisible);
    handler->showAutomationPanel(true);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(handler->automationPanelVisible);
}

TEST_F(AutomationPanelTest, ButtonsShowImagesWithResourcesAndWordsWithout) {
    AutomationTab& t = tab();
    const char* const images[] = {"ButtonAutomationStop", "ButtonAutomationPlay", "ButtonAutomationPause",
                                  "ButtonAutomationRecord", "ButtonAutomationScreenshot"};
    Gui::Button* withImages[] = {&t.stopButton(), &t.playButton(), &t.pauseButton(), &t.recordButton(),
                                 &t.screenButton()};
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(withImages[i]->image(), nullptr) << images[i];
        EXPECT_EQ(withImages[i]->image()->fileName(), images[i]);
        EXPECT_EQ(withImages[i]->imageStates(), i < 4 ? 27 : 11);
        EXPECT_TRUE(withImages[i]->text().empty());
        if (i > 0) {
            EXPECT_EQ(withImages[i]->x(false), withImages[i - 1]->x(false) + withImages[i - 1]->width() + 1);
        }
    }
    EXPECT_EQ(t.saveButton().width(), t.loadButton().width());
    EXPECT_EQ(t.reportButton().width(), t.loadButton().width());
    EXPECT_EQ(t.loadButton().height(), t.playButton().height());
    EXPECT_EQ(t.reportButton().x(false), t.loadButton().x(false));
    EXPECT_EQ(t.reportButton().y(false), t.loadButton().height() + 2);
    EXPECT_EQ(t.fileLabel().x(false), 5);
    EXPECT_EQ(t.fileLabel().y(false), 36);
    EXPECT_EQ(t.fileLabel().width(), 300);
    EXPECT_EQ(panel->tabs().entry(0).title, "Automation");

    AutomationPanel plain(&h->window, nullptr, handler);
    AutomationTab& words = plain.page();
    const char* const texts[] = {"Stop", "Play", "Pause", "Rec", "Screen", "Load", "Save", "Rep."};
    Gui::Button* buttons[] = {&words.stopButton(), &words.playButton(),  &words.pauseButton(), &words.recordButton(),
                              &words.screenButton(), &words.loadButton(), &words.saveButton(),  &words.reportButton()};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(buttons[i]->text(), texts[i]);
        // The window's plain button skin.
        EXPECT_EQ(buttons[i]->image(), h->window.buttonImage());
        EXPECT_GT(buttons[i]->width(), 20) << texts[i];
    }
}

TEST_F(AutomationPanelTest, LoadAsksForATestFileAndCancellingClearsIt) {
    AutomationTab& t = tab();
    h->application.settings()->set("SaveProject.Directory", home->path());
    const std::string file = home->file("two_clicks.xml");
    std::ofstream(file) << "not a test file";
    h->dialogs->answers.push_back({file});
    const size_t before = h->dialogs->requests.size();
    panel->setVisible(true);
    t.loadButton().clicked(t.loadButton());
    ASSERT_EQ(h->dialogs->requests.size(), before + 1);
    const Gui::FileDialog::Request& asked = h->dialogs->requests.back();
    EXPECT_EQ(asked.title, "Load Gui Test");
    EXPECT_EQ(asked.mode, Gui::FileDialog::Mode::OpenFile);
    EXPECT_EQ(asked.startDirectory, home->path());
    EXPECT_EQ(asked.extensions, std::vector<std::string>{"xml"});
    EXPECT_EQ(handler->testFile(), file);
    EXPECT_EQ(t.fileLabel().text(), "two_clicks.xml");
    EXPECT_TRUE(t.saveButton().isEnabled());

    h->dialogs->answers.push_back({});
    t.loadButton().clicked(t.loadButton());
    EXPECT_EQ(handler->testFile(), "");
    EXPECT_EQ(t.fileLabel().text(), "no file selected");
    EXPECT_FALSE(t.saveButton().isEnabled());
    EXPECT_FALSE(t.reportButton().isEnabled());
    EXPECT_EQ(count(), "unknown length");
    EXPECT_EQ(time(), "unknown length");
}

TEST_F(AutomationPanelTest, AReplayedPressOnTheRecordButtonDoesNothing) {
    panel->setPosition(10, 10, false);
    panel->setVisible(true);
    Gui::Button& rec = tab().recordButton();
    const int x = rec.x() + rec.width() / 2;
    const int y = rec.y() + rec.height() / 2;
    for (bool fromPlayback : {true, false}) {
        Gui::MouseEvent press(x, y, 0, 0);
        press.setFromPlayback(fromPlayback);
        tab().mousePressEvent(press);
        Gui::MouseEvent release(x, y, 0, 0);
        release.setFromPlayback(fromPlayback);
        tab().mouseReleaseEvent(release);
        EXPECT_EQ(handler->state(), fromPlayback ? Gui::GuiTestHandler::Idle : Gui::GuiTestHandler::Recording);
    }
    EXPECT_TRUE(rec.isToggled());
    h->dialogs->answers.push_back({});
    handler->stop();
    EXPECT_TRUE(h->runUntil([&] { return handler->state() == Gui::GuiTestHandler::Idle; }));
    EXPECT_FALSE(rec.isToggled());
}

// The x of each press and release in a test file (the window also records the pointer's
// moves that the X server sends).
std::vector<std::string> clicksIn(const std::string& path) {
    std::vector<std::string> xs;
    for (const Gui::TestEvent& e : Gui::GuiTestFile(path, 0, 0, "", true).events())
        if (e.action == Gui::MOUSE_LEFT_PRESSED || e.action == Gui::MOUSE_LEFT_RELEASED)
            xs.push_back(e.paramValue(Gui::TAG_X));
    return xs;
}

// Rec, clicks, Save, more clicks, Stop: the first save holds the clicks before it, the save
// at the stop every click, and the recording went on in between.
TEST_F(AutomationPanelTest, SaveDuringARecordingThenStopSavesEveryClick) {
    AutomationTab& t = tab();
    showPanel();
    EXPECT_FALSE(t.saveButton().isEnabled());
    click(t.recordButton());
    ASSERT_EQ(handler->state(), Gui::GuiTestHandler::Recording);
    EXPECT_TRUE(t.saveButton().isEnabled());
    clickPage(30, 110);
    clickPage(200, 120);
    const std::string early = home->file("early.xml");
    h->dialogs->answers.push_back({early});
    click(t.saveButton());
    EXPECT_EQ(handler->state(), Gui::GuiTestHandler::Recording);
    EXPECT_TRUE(t.recordButton().isToggled());
    // The recording goes on, and what follows is in no file yet.
    EXPECT_EQ(t.fileLabel().text(), "unsaved recording");
    EXPECT_TRUE(t.saveButton().isEnabled());
    const std::vector<std::string> before{"30", "30", "200", "200"};
    EXPECT_EQ(clicksIn(early), before);
    // The recording's count, not a replay's progress.
    EXPECT_TRUE(count().ends_with(" Events") && count().find('/') == std::string::npos) << count();
    clickPage(60, 100);
    clickPage(120, 130);
    const std::string whole = home->file("whole.xml");
    h->dialogs->answers.push_back({whole});
    stopAndSettle();
    EXPECT_EQ(clicksIn(whole), (std::vector<std::string>{"30", "30", "200", "200", "60", "60", "120", "120"}));
    EXPECT_EQ(clicksIn(early), before);
    EXPECT_EQ(t.fileLabel().text(), "whole.xml");
    EXPECT_FALSE(handler->holdsUnsavedRecording());
}

// Stop's save fails: the box names the temporary file that keeps the recording, Save stays
// usable (also when a cancelled Load clears the test file), and Save writes the recording.
TEST_F(AutomationPanelTest, AfterAFailedSaveSaveStaysUsableAndSavesTheRecording) {
    AutomationTab& t = tab();
    showPanel();
    click(t.recordButton());
    ASSERT_EQ(handler->state(), Gui::GuiTestHandler::Recording);
    clickPage(40, 100);
    const std::string unwritable = home->file("no/such/folder/test.xml");
    h->dialogs->answers.push_back({unwritable});
    testing::internal::CaptureStderr();
    stopAndSettle();
    testing::internal::GetCapturedStderr();
    Gui::GuiMessageBox& box = *handler->messageBox();
    ASSERT_TRUE(box.isVisible());
    EXPECT_EQ(box.messageLabel().text(), "Failed to write file '" + unwritable + "': No such file or directory");
    const std::string kept = handler->tempTestFilePath();
    EXPECT_NE(box.detailLabel().text().find("'" + kept + "'"), std::string::npos) << box.detailLabel().text();
    EXPECT_TRUE(std::filesystem::exists(kept));
    box.chooseFirst();
    EXPECT_EQ(t.fileLabel().text(), "unsaved recording");
    EXPECT_TRUE(t.saveButton().isEnabled());
    EXPECT_FALSE(t.recordButton().isToggled());

    h->dialogs->answers.push_back({});
    click(t.loadButton());
    EXPECT_EQ(handler->testFile(), "");
    EXPECT_EQ(t.fileLabel().text(), "unsaved recording");
    EXPECT_TRUE(t.saveButton().isEnabled());

    const std::string saved = home->file("saved.xml");
    h->dialogs->answers.push_back({saved});
    click(t.saveButton());
    EXPECT_EQ(clicksIn(saved), (std::vector<std::string>{"40", "40"}));
    EXPECT_EQ(t.fileLabel().text(), "saved.xml");
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_FALSE(handler->holdsUnsavedRecording());
    handler->setTestFile("");
    EXPECT_FALSE(t.saveButton().isEnabled());
}

// A test file of `count` moves on the page, as a recording that was saved before.
std::string writeMoves(const std::string& path, int count) {
    Gui::GuiTestFile file(path, harness_test::kWidth, harness_test::kHeight, "4.4.0.0", false);
    for (int i = 0; i < count; ++i) {
        Gui::TestEvent move{i, Gui::MOUSE_MOVE, Gui::OBJECT_UNSPECIFIED, "no participant", std::to_string(i * 10), {}};
        move.addParam(Gui::TAG_X, std::to_string(10 + i));
        move.addParam(Gui::TAG_Y, "120");
        file.appendEvent(move);
    }
    return path;
}

// A test loaded before, then Rec and clicks on the page; Save fails twice during the
// recording (a folder's name, the recording's own temporary file), and the handler's box is
// closed once by a click on its Ok and once by Enter. Meanwhile the file label says that the
// recording is unsaved, never the loaded test's name beside the recording's count. Stop's
// save holds only the clicks on the page, and Play replays every one of them.
TEST_F(AutomationPanelTest, ClosingTheHandlersErrorBoxIsNoEventOfTheRecording) {
    AutomationTab& t = tab();
    showPanel();
    const std::string loaded = writeMoves(home->file("final.xml"), 17);
    handler->setTestFile(loaded);
    EXPECT_EQ(t.fileLabel().text(), "final.xml");
    EXPECT_EQ(count(), "0/17 Events");
    click(t.recordButton());
    ASSERT_EQ(handler->state(), Gui::GuiTestHandler::Recording);
    EXPECT_EQ(t.fileLabel().text(), "unsaved recording");
    EXPECT_EQ(t.fileLabel().tooltip(), nullptr);
    clickPage(30, 110);
    ASSERT_TRUE(h->runUntil([this] { return recordedCount() >= 2; })) << count();
    EXPECT_EQ(t.fileLabel().text(), "unsaved recording");

    std::filesystem::create_directory(home->file("folder.xml"));
    Gui::GuiMessageBox& box = *handler->messageBox();
    testing::internal::CaptureStderr();
    h->dialogs->answers.push_back({home->file("folder.xml")});
    click(t.saveButton());
    ASSERT_TRUE(box.isVisible());
    EXPECT_EQ(box.title(), "Save Gui Test");
    // The pointer goes to the box's Ok and clicks it.
    Gui::Button& ok = *box.firstButton();
    for (int x : {150, ok.x() + 5}) {
        Gui::MouseEvent move(x, ok.y() + 5, 0, 0);
        h->window.mouseMoveEvent(move);
    }
    click(ok);
    ASSERT_FALSE(box.isVisible());
    clickPage(60, 100);

    h->dialogs->answers.push_back({handler->tempTestFilePath()});
    click(t.saveButton());
    ASSERT_TRUE(box.isVisible());
    Gui::KeyEvent::KeyInfo enter{};
    enter.keyCode = Gui::KeyEnter;
    enter.isCommandKey = 1;
    Gui::KeyEvent enterKey(0, 0, enter, 0);
    h->window.keyDownEvent(enterKey);
    h->frame();
    ASSERT_FALSE(box.isVisible());
    testing::internal::GetCapturedStderr();
    clickPage(120, 130);
    ASSERT_TRUE(h->runUntil([this] { return recordedCount() >= 6; })) << count();
    EXPECT_EQ(t.fileLabel().text(), "unsaved recording");
    EXPECT_TRUE(handler->holdsUnsavedRecording());

    const std::string whole = home->file("whole.xml");
    h->dialogs->answers.push_back({whole});
    stopAndSettle();
    EXPECT_FALSE(handler->holdsUnsavedRecording());
    EXPECT_EQ(t.fileLabel().text(), "whole.xml");
    EXPECT_EQ(tooltipOf(t.fileLabel()), whole);
    const std::vector<Gui::TestEvent> events = Gui::GuiTestFile(whole, 0, 0, "", true).events();
    const int recorded = static_cast<int>(events.size());
    // The saved file's count ("0/N"), or the recording's last one posted after it ("N").
    EXPECT_TRUE(count().ends_with(std::to_string(recorded) + " Events")) << count();
    for (const Gui::TestEvent& e : events) {
        EXPECT_NE(e.typeName, "Message Box") << e.toString();
        EXPECT_NE(e.paramValue(Gui::TAG_TEXT), "Ok") << e.toString();
    }
    EXPECT_EQ(clicksIn(whole), (std::vector<std::string>{"30", "30", "60", "60", "120", "120"}));

    click(t.playButton());
    ASSERT_TRUE(h->runUntil([this] { return handler->state() == Gui::GuiTestHandler::Idle; }));
    const Gui::TestReport& report = handler->report();
    EXPECT_EQ(report.total, recorded);
    EXPECT_EQ(report.played, recorded);
    EXPECT_EQ(report.successful, recorded) << report.toText(false, 8);
    // The summary.
    ASSERT_TRUE(box.isVisible());
    EXPECT_EQ(box.title(), "Test results for whole.xml");
    box.chooseFirst();
}

// A name longer than the file label's area is elided to end before Rep., which stands in
// its row, and before the count and time labels, also when they move left for wider
// numbers; its path stays whole in the tooltip.
TEST_F(AutomationPanelTest, ALongFileNameIsElidedWithinItsArea) {
    AutomationTab& t = tab();
    const std::string name = "take_" + std::string(240, 'm') + "_final.xml";
    const std::string path = "/home/user/tests/" + name;
    struct Row {
        int events, duration, played, elapsed;
    };
    for (const Row& row : {Row{-1, -1, 0, 0}, Row{12, 4250, 3, 1100}, Row{123456, 98765432, 65432, 87654321}}) {
        SCOPED_TRACE(row.events);
        handler->testFileChanged(path);
        handler->fileInfo(row.events, row.duration);
        handler->progress(row.played, row.elapsed);
        const std::string shown = t.fileLabel().text();
        EXPECT_TRUE(shown.starts_with("take_mmm") && shown.ends_with("...")) << shown;
        const int32_t end = std::min({t.countLabel().x(false), t.timeLabel().x(false), t.reportButton().x(false)});
        EXPECT_LE(t.fileLabel().x(false) + t.fileLabel().textWidth(shown), end - 10) << shown;
        EXPECT_GT(t.fileLabel().x(false) + t.fileLabel().textWidth(shown), end - 30) << shown;
        // Rep. and the numbers stand on the label's row.
        EXPECT_LT(t.reportButton().y(false), t.fileLabel().y(false) + t.fileLabel().height());
        EXPECT_GT(t.reportButton().y(false) + t.reportButton().height(), t.fileLabel().y(false));
        EXPECT_EQ(tooltipOf(t.fileLabel()), path);
    }
    handler->testFileChanged("/home/user/tests/short.xml");
    EXPECT_EQ(t.fileLabel().text(), "short.xml");
}

}  // namespace automation_panel_gui_test
}  // namespace
