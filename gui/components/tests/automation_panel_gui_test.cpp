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
    EXPECT_EQ(t.fileLabel().text(), "early.xml");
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
    EXPECT_EQ(t.fileLabel().text(), "no filename set");
    EXPECT_TRUE(t.saveButton().isEnabled());
    EXPECT_FALSE(t.recordButton().isToggled());

    h->dialogs->answers.push_back({});
    click(t.loadButton());
    EXPECT_EQ(t.fileLabel().text(), "no file selected");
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

}  // namespace automation_panel_gui_test
}  // namespace
