// The automation panel: the small floating panel through which the user drives the GUI test
// handler (record, play, pause, stop, screenshot, load, save, save the replay report) and
// sees which test file is loaded and how far a recording or replay has come.
//
// GuiComponents::AutomationPanel is a translucent panel ("KRT Automation Panel", 400 x 86)
// holding a tab bar with the one page "Automation", a GuiComponents::AutomationTab with the
// buttons and labels. The tab never touches test files or threads itself: each button calls
// an operation of the handler, and each change of the handler's state reaches the tab
// through the handler's signals (which the handler delivers on the GUI thread). The tab
// ignores replayed presses and releases, so a replay never presses the panel's buttons; the
// handler leaves the panel's own clicks out of recordings by its name (clicks on anything
// inside it).
//
// Save is enabled while a test file is set, during a recording, and while a recording that
// is not saved yet is held (its save cancelled or failed), so the user can save it elsewhere.
//
// Labels: the file label reads "no filename set" at start, the loaded file's name (its path
// as tooltip) once one is set, "no file selected" after it is cleared, and "unsaved
// recording" (no tooltip) whenever the handler holds a recording not saved yet, whatever file
// is loaded: from the start of a recording until Save wrote it after its stop. Its text is
// elided to end 10 pixels left of Rep. (which stands in its row) and of the count and time
// labels. The count and time labels read
// "unknown length" while the numbers are unknown, "12 Events" / "4.250 s" while recording,
// "3/12 Events" / "1.100/4.250 s" while replaying; they stand right of the file label, moved
// left where they would end outside the page. GUI thread only.
#pragma once

#include "gui/components/panel.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Gui {
class Button;
class GuiTestHandler;
class KelmResource;
class Label;
class Tab;
}  // namespace Gui

namespace GuiComponents {

class AutomationTab : public Gui::Object {
public:
    static constexpr double kTooltipDelay = 1.5;
    static constexpr const char* kUnsavedRecording = "unsaved recording";

    // resources may be null: the first five buttons then show words instead of images.
    AutomationTab(Gui::Object* parent, Gui::KelmResource* resources, Gui::GuiTestHandler* handler);
    ~AutomationTab() override;

    // Emitted when recording, playing, pausing, resuming or stopping changed the handler's
    // state.
    boost::signals2::signal<void()> stateChanged;

    // "-" for a negative value, then |ms| / 1000, ".", |ms| mod 1000 in three digits.
    static std::string formatMs(int ms);
    // Shows the four numbers in the count and time labels.
    void showEventCount();

    // Places the count and time labels again for the page's width.
    void doResize(int32_t width, int32_t height) override;
    // Replayed presses and releases are not passed on.
    void mousePressEvent(Gui::MouseEvent& event) override;
    void mouseReleaseEvent(Gui::MouseEvent& event) override;

    Gui::Button& stopButton() const { return *stop_; }
    Gui::Button& playButton() const { return *play_; }
    Gui::Button& pauseButton() const { return *pause_; }
    Gui::Button& recordButton() const { return *record_; }
    Gui::Button& screenButton() const { return *screen_; }
    Gui::Button& loadButton() const { return *load_; }
    Gui::Button& saveButton() const { return *save_; }
    Gui::Button& reportButton() const { return *report_; }
    Gui::Label& fileLabel() const { return *fileLabel_; }
    Gui::Label& timeLabel() const { return *timeLabel_; }
    Gui::Label& countLabel() const { return *countLabel_; }
    const std::string& testFilePath() const { return testFilePath_; }

private:
    std::unique_ptr<Gui::Button> makeButton(Gui::KelmResource* resources, const char* image, int32_t states,
                                            const char* word, const char* tooltip);
    void load();
    // The count and time labels 10 pixels right of the file label, or further left where
    // they would end outside the page; the file label's text elided to end before them and
    // Rep.
    void placeNumberLabels();
    void onTestFileChanged(const std::string& path);
    // The file label's text and tooltip for the test file and the handler's unsaved recording.
    void showFileLabel();
    // Save is usable while a test file is set or the handler holds a recording not yet
    // saved (also after its save failed, so that it can go elsewhere).
    void updateSave();

    Gui::GuiTestHandler* handler_;  // not owned
    std::unique_ptr<Gui::Button> stop_;
    std::unique_ptr<Gui::Button> play_;
    std::unique_ptr<Gui::Button> pause_;
    std::unique_ptr<Gui::Button> record_;
    std::unique_ptr<Gui::Button> screen_;
    std::unique_ptr<Gui::Button> load_;
    std::unique_ptr<Gui::Button> save_;
    std::unique_ptr<Gui::Button> report_;
    std::unique_ptr<Gui::Label> fileLabel_;
    std::unique_ptr<Gui::Label> timeLabel_;
    std::unique_ptr<Gui::Label> countLabel_;
    std::string testFilePath_;
    std::string testFileName_;
    // Set once the handler named a test file or cleared it.
    bool testFileChanged_ = false;
    // What the file label says, before eliding.
    std::string fileText_ = "no filename set";
    int eventCount_ = -1;
    int durationMs_ = -1;
    int played_ = 0;
    int elapsedMs_ = 0;
    std::vector<boost::signals2::scoped_connection> handlerConnections_;
};

class AutomationPanel : public Panel {
public:
    static constexpr int32_t kWidth = 400;
    static constexpr int32_t kHeight = 86;

    AutomationPanel(Gui::Object* parent, Gui::KelmResource* resources, Gui::GuiTestHandler* handler);
    ~AutomationPanel() override;

    // Re-emits the tab's stateChanged.
    boost::signals2::signal<void()> stateChanged;

    // Shows or hides the panel and tells the handler, which hides it for its screenshots and
    // puts it back afterwards.
    void setVisible(bool visible) override;

    Gui::Tab& tabs() const { return *tabs_; }
    AutomationTab& page() const { return *page_; }

private:
    Gui::GuiTestHandler* handler_;  // not owned
    std::unique_ptr<Gui::Tab> tabs_;
    std::unique_ptr<AutomationTab> page_;
};

}  // namespace GuiComponents
