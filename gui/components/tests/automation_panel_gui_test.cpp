// The automation panel on the harness window, in the test's process: the handler's signals
// against the panel's buttons and labels, the buttons' words without resources, Load through
// the scripted file dialog, replayed presses ignored, and the panel following the handler's
// show and hide. Needs a display.
#include "gui/components/automation_panel.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/png_image.h"
#include "gui/core/settings.h"
#include "gui/core/tooltip.h"
#include "gui/testing/test_handler.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/tab.h"
#include "gui/widgets/tests/harness_suite.h"

#include <gtest/gtest.h>

#include <algorithm>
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

class AutomationPanelTest : public harness_test::HarnessSuite {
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

}  // namespace automation_panel_gui_test
}  // namespace
