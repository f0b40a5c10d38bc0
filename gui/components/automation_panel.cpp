/*
 * Builds the automation tab of a test-recording panel and keeps it in step with a GuiTestHandler.
 * The tab's buttons forward clicks to the handler, and the handler's signals flow back into toggle
 * states, the Save and Rep. enablement and three labels; stateChanged is emitted on each
 * recording, playing, stop, pause and resume change, and the panel re-emits it. The file, time and
 * count labels share one layout pass, placeNumberLabels, run after every text change and resize.
 * Without a handler the buttons are built but do nothing. The panel wraps the tab in a
 * left-aligned Tab control and reports its visibility to the handler.
 */
#include "gui/components/automation_panel.h"

#include "gui/core/application.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/settings.h"
#include "gui/core/window.h"
#include "gui/testing/test_handler.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/tab.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace GuiComponents {

namespace {

// Image cells: normal, hover, toggled, pressed (27) or normal, hover, toggled (11).
constexpr int32_t kFourStates = 27;
// These counts go to setImageStates only for buttons whose image was found.
constexpr int32_t kThreeStates = 11;

// Splits on either slash, so both path styles work; a path without one is returned whole, and one
// ending in a slash gives an empty name.
std::string lastPathComponent(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- the tab page ----

AutomationTab::AutomationTab(Gui::Object* parent, Gui::KelmResource* resources, Gui::GuiTestHandler* handler)
        : Gui::Object(parent), handler_(handler) {
    name_ = "FXR Automation Tab";
    // Image buttons fall back to their word when the resources lack the image; Load, Save and Rep.
    // always show text.
    stop_ = makeButton(resources, "ButtonAutomationStop", kFourStates, "Stop", "Stop recording/ playback");
    play_ = makeButton(resources, "ButtonAutomationPlay", kFourStates, "Play", "Play back recorded events");
    pause_ = makeButton(resources, "ButtonAutomationPause", kFourStates, "Pause", "Pause playback/ recording");
    record_ = makeButton(resources, "ButtonAutomationRecord", kFourStates, "Rec", "Record events");
    screen_ = makeButton(resources, "ButtonAutomationScreenshot", kThreeStates, "Screen", "Take screenshot");
    load_ = makeButton(nullptr, nullptr, 0, "Load", "Load file for playback");
    save_ = makeButton(nullptr, nullptr, 0, "Save", "Save test file");
    report_ = makeButton(nullptr, nullptr, 0, "Rep.", "Save playpack report file");
    // Save and Rep. start disabled until the handler reports a file, a recording or a report.
    save_->setEnabled(false);
    report_->setEnabled(false);

    // One row, each button 1 pixel right of the previous; Load, Save and Rep. as wide as Load
    // and as high as Play; Rep. below Load.
    const int32_t wide = load_->width();
    const int32_t high = play_->height();
    for (Gui::Button* button : {load_.get(), save_.get(), report_.get()}) button->setSize(wide, high);
    int32_t x = 0;
    for (Gui::Button* button : {stop_.get(), play_.get(), pause_.get(), record_.get(), screen_.get(), load_.get(),
                                save_.get()}) {
        button->setPosition(x, 0, false);
        // With five 24-pixel image buttons, Load sits at x 125; if Load is 40 wide, Save follows
        // at 166.
        x += button->width() + 1;
    }
    report_->setPosition(load_->x(false), load_->y(false) + load_->height() + 2, false);

    fileLabel_ = std::make_unique<Gui::Label>(this);
    fileLabel_->setMinimumSize(300, 0);
    fileLabel_->setText("no filename set");
    fileLabel_->fitToText();
    fileLabel_->setPosition(5, 36, false);
    timeLabel_ = std::make_unique<Gui::Label>(this);
    timeLabel_->setMinimumSize(100, 0);
    countLabel_ = std::make_unique<Gui::Label>(this);
    countLabel_->setMinimumSize(100, 0);

    if (handler_ != nullptr) {
        Gui::GuiTestHandler& h = *handler_;
        // Connections to the handler's signals are stored in handlerConnections_, which the
        // destructor clears first; the buttons' own clicked connections are not stored.
        auto keep = [this](boost::signals2::connection connection) { handlerConnections_.emplace_back(connection); };
        keep(h.recordingStarted.connect([this] {
            // Recording and playing clear the screenshot tooltip; stopping restores it.
            screen_->setTooltip("", kTooltipDelay);
            record_->setToggled(true);
            updateSave();
            showFileLabel();
            stateChanged();
        }));
        keep(h.playingStarted.connect([this] {
            screen_->setTooltip("", kTooltipDelay);
            play_->setToggled(true);
            stateChanged();
        }));
        keep(h.stopped.connect([this] {
            screen_->setTooltip("Take screenshot", kTooltipDelay);
            record_->setToggled(false);
            play_->setToggled(false);
            pause_->setToggled(false);
            updateSave();
            stateChanged();
        }));
        keep(h.paused.connect([this] {
            pause_->setToggled(true);
            stateChanged();
        }));
        keep(h.resumed.connect([this] {
            pause_->setToggled(false);
            stateChanged();
        }));
        keep(h.testFileChanged.connect([this](const std::string& path) { onTestFileChanged(path); }));
        keep(h.unsavedRecordingChanged.connect([this](bool) {
            updateSave();
            showFileLabel();
        }));
        // fileInfo gives the totals and progress the playback position; both refresh the count and
        // time labels.
        keep(h.fileInfo.connect([this](int count, int duration) {
            eventCount_ = count;
            durationMs_ = duration;
            showEventCount();
        }));
        keep(h.progress.connect([this](int played, int elapsed) {
            played_ = played;
            elapsedMs_ = elapsed;
            showEventCount();
        }));
        keep(h.reportAvailable.connect([this](bool available) { report_->setEnabled(available); }));
        keep(h.showAutomationPanel.connect([this](bool visible) {
            // Shows or hides the parent object rather than the tab itself.
            if (parent_ != nullptr) parent_->setVisible(visible);
        }));
        keep(h.screenshotStarted.connect([this] { screen_->setToggled(true); }));
        keep(h.screenshotFinished.connect([this] { screen_->setToggled(false); }));

        stop_->clicked.connect([this](Gui::Control&) { handler_->stop(); });
        play_->clicked.connect([this](Gui::Control&) { handler_->startPlaying(); });
        pause_->clicked.connect([this](Gui::Control&) { handler_->togglePause(); });
        record_->clicked.connect([this](Gui::Control&) { handler_->startRecording(); });
        screen_->clicked.connect([this](Gui::Control&) { handler_->takeScreenshot(); });
        load_->clicked.connect([this](Gui::Control&) { load(); });
        save_->clicked.connect([this](Gui::Control&) { handler_->saveRecording(); });
        report_->clicked.connect([this](Gui::Control&) { handler_->saveTestReport(); });
    }
    // Runs once here so the number labels have text and positions before any signal arrives.
    showEventCount();
}

// Clears the handler connections first, then destroys the labels and buttons in reverse order of
// creation.
AutomationTab::~AutomationTab() {
    handlerConnections_.clear();
    countLabel_.reset();
    timeLabel_.reset();
    fileLabel_.reset();
    report_.reset();
    save_.reset();
    load_.reset();
    screen_.reset();
    record_.reset();
    pause_.reset();
    play_.reset();
    stop_.reset();
}

// The image is looked up only when both resources and an image name are given; the tooltip and
// fitToContent apply either way, sizing the button to its image or its text.
std::unique_ptr<Gui::Button> AutomationTab::makeButton(Gui::KelmResource* resources, const char* image,
                                                       int32_t states, const char* word, const char* tooltip) {
    auto button = std::make_unique<Gui::Button>(this);
    Gui::Png* png = resources != nullptr && image != nullptr ? resources->image(image) : nullptr;
    if (png != nullptr) {
        button->setImage(png);
        button->setImageStates(states);
    } else {
        button->setText(word);
    }
    button->setTooltip(tooltip, kTooltipDelay);
    button->fitToContent();
    return button;
}

// Milliseconds as seconds with three decimals: 65000 gives "65.000", -1500 gives "-1.500", 7 gives
// "0.007". Widening to int64_t lets llabs take INT_MIN without overflow.
std::string AutomationTab::formatMs(int ms) {
    const int64_t value = ms;
    const int64_t magnitude = std::llabs(value);
    char text[32];
    std::snprintf(text, sizeof text, "%s%" PRId64 ".%03d", value < 0 ? "-" : "", magnitude / 1000,
                  static_cast<int>(magnitude % 1000));
    return text;
}

// -1 means unknown; a negative played_ or elapsedMs_ means no progress yet. With 120 events, 30
// played, 65000 ms and 1500 elapsed the labels read "30/120 Events" and "1.500/65.000 s".
void AutomationTab::showEventCount() {
    std::string count;
    if (eventCount_ == -1)
        count = "unknown length";
    else if (played_ < 0)
        count = std::to_string(eventCount_) + " Events";
    else
        count = std::to_string(played_) + "/" + std::to_string(eventCount_) + " Events";
    std::string time;
    if (durationMs_ == -1)
        time = "unknown length";
    else if (elapsedMs_ < 0)
        time = formatMs(durationMs_) + " s";
    else
        time = formatMs(elapsedMs_) + "/" + formatMs(durationMs_) + " s";
    countLabel_->setText(count);
    countLabel_->fitToText();
    timeLabel_->setText(time);
    timeLabel_->fitToText();
    placeNumberLabels();
}

void AutomationTab::placeNumberLabels() {
    // 10 pixels right of the file label, moved left as far as needed to end inside the page.
    int32_t column = fileLabel_->width() + 10;
    if (width_ > 0) column = std::min(column, width_ - std::max(timeLabel_->width(), countLabel_->width()));
    timeLabel_->setPosition(column, 10, false);
    countLabel_->setPosition(column, 36, false);
    // A long name would run on under Rep. (in the file label's row, below Load) and the
    // numbers: it ends 10 pixels before the nearer of them.
    int32_t end = column;
    // Rep. limits the name only when it lies right of the file label.
    if (report_->x(false) > fileLabel_->x(false)) end = std::min(end, report_->x(false));
    std::string shown = fileText_;
    // Elides a copy of fileText_, so the full text is kept for the next layout; with the label at
    // x 5 and end 250 the name gets at most 235 pixels.
    fileLabel_->elideText(shown, std::min(fileLabel_->width(), end - 10 - fileLabel_->x(false)));
    fileLabel_->setText(shown);
}

void AutomationTab::doResize(int32_t width, int32_t height) {
    Gui::Object::doResize(width, height);
    // Laid out again after each resize, since the column depends on width_.
    placeNumberLabels();
}

// Keeps the full path for the tooltip and its last component for the label, and marks that a file
// was set, so an empty path later reads "no file selected" rather than "no filename set". A new
// file disables Rep.
void AutomationTab::onTestFileChanged(const std::string& path) {
    testFilePath_ = path;
    testFileName_ = lastPathComponent(path);
    testFileChanged_ = true;
    updateSave();
    showFileLabel();
    report_->setEnabled(false);
}

void AutomationTab::showFileLabel() {
    // The count label shows the recording's numbers meanwhile: the loaded file's name beside
    // them would say the recording is in that file.
    if (handler_ != nullptr && handler_->holdsUnsavedRecording()) {
        fileText_ = kUnsavedRecording;
        fileLabel_->setTooltip("", kTooltipDelay);
    } else if (!testFilePath_.empty()) {
        fileText_ = testFileName_;
        fileLabel_->setTooltip(testFilePath_, kTooltipDelay);
    } else {
        fileText_ = testFileChanged_ ? "no file selected" : "no filename set";
        fileLabel_->setTooltip("", kTooltipDelay);
    }
    placeNumberLabels();
}

void AutomationTab::updateSave() {
    // Save is enabled when there is a test file or the handler holds an unsaved recording.
    save_->setEnabled(!testFilePath_.empty() || (handler_ != nullptr && handler_->holdsUnsavedRecording()));
}

void AutomationTab::load() {
    // Needs a window for the dialog and a handler to receive the choice; the dialog starts in the
    // saved project directory, or with an empty folder when there are no settings.
    if (window_ == nullptr || handler_ == nullptr) return;
    std::string folder;
    if (application_ != nullptr && application_->settings() != nullptr)
        folder = application_->settings()->get("SaveProject.Directory", std::string());
    const std::vector<std::string> chosen = window_->fileDialog("Load Gui Test", false, folder, {"xml"}, false, false, "");
    // Cancelling clears the loaded test file.
    handler_->setTestFile(chosen.empty() ? std::string() : chosen.front());
}

void AutomationTab::mousePressEvent(Gui::MouseEvent& event) {
    // Mouse presses and releases coming from playback are dropped here instead of being handled as
    // Gui::Object does.
    if (!event.isFromPlayback()) Gui::Object::mousePressEvent(event);
}

void AutomationTab::mouseReleaseEvent(Gui::MouseEvent& event) {
    if (!event.isFromPlayback()) Gui::Object::mouseReleaseEvent(event);
}

// ---- the panel ----

AutomationPanel::AutomationPanel(Gui::Object* parent, Gui::KelmResource* resources, Gui::GuiTestHandler* handler)
        : Panel(parent), handler_(handler) {
    name_ = "KRT Automation Panel";
    setMinimumSize(kWidth, kHeight);
    setSize(kWidth, kHeight);
    tabs_ = std::make_unique<Gui::Tab>(this, false, false);
    tabs_->setAlignment(Gui::Tab::Left);
    tabs_->setSize(kWidth, kHeight);
    page_ = std::make_unique<AutomationTab>(this, resources, handler);
    // Re-emits the page's stateChanged as the panel's own.
    page_->stateChanged.connect([this] { stateChanged(); });
    tabs_->addTab("Automation", page_.get());
    tabs_->setSize(kWidth, kHeight);
}

// The page goes before the Tab control that lists it.
AutomationPanel::~AutomationPanel() {
    page_.reset();
    tabs_.reset();
}

void AutomationPanel::setVisible(bool visible) {
    Gui::Object::setVisible(visible);
    // Records the visibility on the handler only when one was given.
    if (handler_ != nullptr) handler_->automationPanelVisible = visible;
}

}  // namespace GuiComponents
