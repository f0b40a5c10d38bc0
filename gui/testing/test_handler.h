// The GUI test handler: the controller of GUI testing inside a window.
//
// A child of the window at layer -100, so it sees every mouse event that goes down the
// window's tree before any other child; it never accepts one. The window hands it each key
// press (recordKeyEvent). Each finished input event becomes a Gui::TestEvent that, by the
// state, goes to the recorder, is compared with the recorded test during playback, or is
// ignored. It owns the recording and playback life cycle (five states with named
// transitions), the temporary recording file, the save and load dialogs, the playback report
// and the screenshot events.
//
// Each handler records into a file of its own in the home folder,
// "tmpGuiTestFile-<host>-<pid>-<n>.xml", created exclusively at its first recording and kept
// for its later ones; the constructor removes only such files of processes of this machine
// that no longer run, never another running window's. The save dialogs (Save Gui Test, Save
// Test Report, Save Screenshot) go through a Gui::SaveDialog: a file that exists is replaced
// only after the user's yes, and every file is written whole through platform's writer (only
// a regular file the user may write is replaced). A failed save shows "Failed to write file
// '<path>': <reason>" in the handler's box; a recording that could not be saved stays in its
// temporary file (the box names it), and the handler's test file stays as it was.
//
// A recording is held unsaved from its start until Save Gui Test wrote it after its stop (or
// the next recording starts, which empties its file). Save Gui Test during the recording
// writes the events recorded so far and leaves the temporary file as it is, so the recording
// goes on; the save at the stop writes it whole. While a recording is held unsaved, a save
// never writes the loaded test in its place: a recording whose file is gone fails to save.
// An event the recorder cannot append (its file removed or not writable) is said in the
// handler's box, once a recording, besides standard error.
//
// Threads: everything here runs on the GUI thread, except a screenshot's PNG and Base64
// encoding, which runs on the screenshot worker. What the recorder, player and screenshot
// threads report (fileInfo, progress, captured pixels and their encoding) is handed over to
// the GUI thread before it is emitted or used; eventInProgress is atomic.
//
// What the user does to the handler's own boxes (its message box, Save's question whether to
// replace a file) is no event of the test, as the automation panel's clicks are not: an event
// captured while such a box holds the input grab, or that one of them or their buttons took
// part in, is left out of the recording. A replay never shows these boxes.
//
// A participant named "Button" is a Gui::Button: its text and its image's file name go into
// the event. The handler owns one message box (a child of the window that is filled again each
// time) for the playback summary and the window's notices; the message hook, a test seam, gets
// the same texts. The automation panel listens to showAutomationPanel.
#pragma once

#include "gui/core/object.h"
#include "gui/testing/state_machine.h"
#include "gui/testing/test_event.h"
#include "gui/testing/test_report.h"

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Gui {

class GuiMessageBox;
class GuiTestPlayer;
class GuiTestPlayerEventDrawer;
class GuiTestRecorderMLTImpl;
class KeyEvent;
class Png;
class SaveDialog;
class ScreenshotHandler;
class TestWindowInfo;
class Window;

class GuiTestHandler : public Object {
public:
    using TestHandlerState = int;
    enum : int { Idle = 0, Recording = 1, Playing = 2, RecordingPaused = 3, PlayingPaused = 4 };

    // Gets the title and the text of every box shown: the message, and with a detail a line
    // break, the detail and a line break.
    using MessageHook = std::function<void(const std::string& title, const std::string& text)>;

    // Removes the temporary files that processes no longer running left; makes the event
    // drawer.
    GuiTestHandler(Window* window, const std::string& appVersion);
    ~GuiTestHandler() override;

    boost::signals2::signal<void()> stopped;
    boost::signals2::signal<void()> recordingStarted;
    boost::signals2::signal<void()> playingStarted;
    boost::signals2::signal<void()> paused;
    boost::signals2::signal<void()> resumed;
    boost::signals2::signal<void(const std::string&)> testFileChanged;
    boost::signals2::signal<void(int, int)> fileInfo;
    boost::signals2::signal<void(int, int)> progress;
    boost::signals2::signal<void(bool)> reportAvailable;
    boost::signals2::signal<void(bool)> showAutomationPanel;
    boost::signals2::signal<void()> screenshotStarted;
    boost::signals2::signal<void()> screenshotFinished;
    // holdsUnsavedRecording changed to the value given.
    boost::signals2::signal<void(bool)> unsavedRecordingChanged;

    bool startRecording();
    bool startPlaying();
    bool stop();
    void togglePause();
    TestHandlerState state() const;

    // From the start of a recording until it is saved: recording, paused, or stopped with
    // its save cancelled or failed. The automation panel keeps Save usable meanwhile.
    bool holdsUnsavedRecording() const;

    void setTestFile(const std::string& path);
    const std::string& testFile() const { return testFile_; }
    std::string chooseTestFile();
    void saveRecording();
    void saveTestReport();
    void writeTestReport(const std::string& path);
    void showTestSummary();
    void takeScreenshot();
    void recordKeyEvent(KeyEvent& event);

    static int playKey() { return playKey_; }
    static int stopKey() { return stopKey_; }
    static int recordKey() { return recordKey_; }
    static void setPlayKey(int key) { playKey_ = key; }
    static void setStopKey(int key) { stopKey_ = key; }
    static void setRecordKey(int key) { recordKey_ = key; }

    void mouseMoveEvent(MouseEvent& event) override;
    void mousePressEvent(MouseEvent& event) override;
    void mouseDoublePressEvent(MouseEvent& event) override;
    void mouseReleaseEvent(MouseEvent& event) override;
    void mouseScrollEvent(MouseEvent& event) override;

    // The player adds a result it made itself (an event it could not replay).
    void addResult(const TestResult& result);
    // Clears eventInProgress and wakes the player.
    void finishEventInProgress();

    void setMessageHook(MessageHook hook) { messageHook_ = std::move(hook); }
    // Fills the handler's box in its one-button form with "Ok" and shows it (taking the grab).
    void showMessage(const std::string& title, const std::string& message, const std::string& detail = std::string(),
                     Png* icon = nullptr);
    GuiMessageBox* messageBox() const { return messageBox_.get(); }

    const TestReport& report() const { return report_; }
    // "" before the first recording.
    const std::string& tempTestFilePath() const { return tempTestFilePath_; }
    SaveDialog* saveDialog() const { return saveDialog_.get(); }
    GuiTestPlayer* player() const { return player_.get(); }
    GuiTestRecorderMLTImpl* recorder() const { return recorder_.get(); }
    GuiTestPlayerEventDrawer* eventDrawer() const { return eventDrawer_; }
    ScreenshotHandler* screenshotHandler() const { return screenshotHandler_.get(); }

    // Set by the player when it sends a replayed event, cleared when its handling ended.
    std::atomic<bool> eventInProgress{false};
    bool automationPanelVisible = false;

private:
    class WindowInfo;

    bool changeState(TestHandlerState to);
    // Emits unsavedRecordingChanged when the value changes.
    void setRecordingUnsaved(bool unsaved);
    bool captures(const Event& event) const;
    // The handler's message box or Save's question box (or one of their children).
    bool isInOwnBox(const Object* object) const;
    // One of those boxes holds the input grab of that kind.
    bool ownBoxHoldsInput(int32_t kinds) const;
    void recordMouseEvent(MouseEvent& event, TestEventAction action);
    void printClick(int32_t button, bool press, bool doublePress);
    std::string recordingTimestamp() const;
    bool recordingUnderLock() const;
    void onEventFinished(Event* event);
    void onRecordedCount(int count, int duration);
    void onAppendFailed(int eventId, const std::string& message);
    void onFileInfo(int count, int duration);
    void onProgress(int played, int offset);
    void onScreenshotGrabbed(std::vector<unsigned char>& pixels, int width, int height);
    void onScreenshotCaptured(const std::vector<unsigned char>& pixels, const std::string& encoded, int width,
                              int height);
    void handleResult(const TestResult& result);
    void onStartRecording();
    void onPauseRecording();
    void onResumeRecording();
    void onStopRecording();
    void onStartPlaying();
    void onPausePlaying();
    void onResumePlaying();
    void onStopPlaying();
    std::string startFolder() const;
    // Save Gui Test's write to the chosen file.
    void writeRecording(const std::string& target);
    // Writes the recording so far to the target; on failure says so and where the recording
    // is kept. False on failure.
    bool copyRecording(const std::string& target);

    static int playKey_;
    static int stopKey_;
    static int recordKey_;

    Window* testWindow_;
    std::string appVersion_;
    int eventCounter_ = 0;
    std::string testFile_;
    uint64_t recordingStart_ = 0;
    uint64_t pauseStart_ = 0;
    int pausedTotal_ = 0;
    std::string tempTestFilePath_;
    // A recording was started and has not been saved since.
    bool recordingUnsaved_ = false;
    // The current recording's failure was said in the box.
    bool recordingFailureShown_ = false;
    std::unique_ptr<WindowInfo> windowInfo_;
    std::unique_ptr<StateMachine<TestHandlerState>> stateMachine_;
    GuiTestPlayerEventDrawer* eventDrawer_ = nullptr;  // owned
    struct PendingEvent {
        TestEvent test;
        // Captured while the handler's own box held the input grab.
        bool atOwnBox = false;
    };
    std::map<Event*, PendingEvent> pendingEvents_;
    Event* lastEvent_ = nullptr;
    TestEvent screenshotEvent_;
    bool savedPanelVisible_ = false;
    TestReport report_;
    MessageHook messageHook_;
    std::unique_ptr<GuiMessageBox> messageBox_;
    std::unique_ptr<SaveDialog> saveDialog_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // The last screenshot's frame and text, handed back by the GUI thread once used, so that
    // the next capture reuses their memory (megabytes a frame) instead of faulting in new.
    struct ScreenshotBuffers {
        std::mutex mutex;
        std::vector<unsigned char> frame;
        std::string text;
    };
    std::shared_ptr<ScreenshotBuffers> screenshotBuffers_ = std::make_shared<ScreenshotBuffers>();
    std::vector<unsigned char> screenshotPng_;  // the screenshot worker's PNG buffer
    // Destroyed in reverse: the player and recorder threads end before the rest goes.
    std::unique_ptr<ScreenshotHandler> screenshotHandler_;
    std::unique_ptr<GuiTestRecorderMLTImpl> recorder_;
    std::unique_ptr<GuiTestPlayer> player_;
};

}  // namespace Gui
