/*
 * Sits in a window as an Object and records its mouse and key input into a GUI test file, or
 * replays such a file and checks the input the replay produces. Five states (Idle, Recording,
 * RecordingPaused, Playing, PlayingPaused) live in a state machine, and each registered transition
 * calls an on... method that starts, pauses or stops the recorder or the player. Each input event
 * is staged in pendingEvents_ under its address when it arrives, and is finished in
 * onEventFinished once its finished signal fires and its participants are known. Reports from the
 * recorder, the player and the screenshot worker reach the GUI thread as posted closures that
 * first check a weak_ptr to alive_. Saving runs through the save dialog: the recording is copied
 * from its temporary file to the chosen name and then reloaded.
 */
#include "gui/testing/test_handler.h"

#include "foundation/error_value.h"
#include "gui/core/application.h"
#include "gui/core/png_image.h"
#include "gui/core/settings.h"
#include "gui/core/window.h"
#include "gui/testing/screenshot.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_player.h"
#include "gui/testing/test_recorder.h"
#include "gui/widgets/button.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/save_dialog.h"
#include "platform/file_descriptor.h"
#include "platform/file_replace.h"
#include "platform/system_error.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace Gui {
namespace {

// Monotonic milliseconds, unaffected by changes to the wall clock: nanoseconds divided by
// 1,000,000, so 2,500,000,000 ns gives 2500 ms.
uint64_t steadyMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count() /
        1000000);
}

std::string homeDirectory() {
    // Falls back to the working folder "." when HOME is unset or empty.
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? home : ".";
}

std::string fileNameOf(const std::string& path) {
    // The text after the last '/': "/a/b.xml" gives "b.xml", a path without a slash is returned
    // whole, and one ending in '/' gives "".
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The recordings' temporary files are "tmpGuiTestFile-<host>-<pid>-<n>.xml" in the home
// folder: one per handler, so that windows recording at once (also on machines that share the
// home folder) never write into one another's file. The host name keeps only characters that
// are safe in a file name.
std::string recordingPrefix() {
    // The buffer is zeroed and gethostname gets one byte less than its size, so the name stays
    // NUL-terminated even when it is cut short; a failed call leaves an empty host and the prefix
    // "tmpGuiTestFile--".
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    std::string prefix = "tmpGuiTestFile-";
    for (const char* c = host; *c != '\0'; ++c) {
        // Any other character becomes '_', so a host named "my host" gives
        // "tmpGuiTestFile-my_host-".
        const bool safe = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                          *c == '.' || *c == '-' || *c == '_';
        prefix += safe ? *c : '_';
    }
    return prefix + "-";
}

// Whether a process of that id runs on this machine (one of another user counts).
bool processRuns(long pid) {
    // Signal 0 checks only that the process exists and sends nothing; EPERM means it exists under
    // another user. The INT32_MAX bound keeps the cast to pid_t in range.
    return pid > 0 && pid <= INT32_MAX && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// Removes the temporary files in home that this machine's processes left and that no running
// process owns; a file of a running process (this one's other handlers among them) stays.
void removeStaleRecordings(const std::string& home) {
    const std::string prefix = recordingPrefix();
    std::error_code error;
    std::vector<std::string> stale;
    // The error_code form never throws: an unreadable or missing home ends the loop and removes
    // nothing.
    for (std::filesystem::directory_iterator it(home, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The name must be longer than the prefix plus ".xml", start with this machine's prefix
        // and end in ".xml"; other hosts' files never match, so their pids are never looked up
        // here.
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 || !name.ends_with(".xml"))
            continue;
        // "<pid>-<n>" between the prefix and ".xml".
        const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        const std::size_t dash = middle.find('-');
        const auto digits = [](const std::string& text) {
            // Each part must be 1 to 10 decimal digits; anything else leaves the file alone.
            return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos;
        };
        if (dash == std::string::npos || !digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1))) continue;
        if (processRuns(std::stol(middle.substr(0, dash)))) continue;
        // Paths are collected first and removed after the iteration ends, so the directory is not
        // changed while it is being read.
        stale.push_back(it->path().string());
    }
    for (const std::string& path : stale) {
        struct stat entry {};
        // lstat does not follow links, so only a regular file under a matching name is unlinked; a
        // symlink or folder of that name stays.
        if (::lstat(path.c_str(), &entry) == 0 && S_ISREG(entry.st_mode)) ::unlink(path.c_str());
    }
}

// A new temporary file of this process, created exclusively (nothing under its name is
// replaced or written through): its name, or "" and what failed, worded for the user.
std::string createRecordingFile(std::string& failure) {
    // Shared by every handler of this process, so two handlers never try the same n.
    static std::atomic<unsigned> counter{0};
    const std::string stem = homeDirectory() + "/" + recordingPrefix() + std::to_string(::getpid()) + "-";
    std::string path;
    // Up to 1000 names are tried; only EEXIST moves on to the next number, and any other error
    // stops at once.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        path = stem + std::to_string(counter++) + ".xml";
        const int fd = platform::createReadWriteNew(path);
        if (fd >= 0) {
            // The descriptor is closed straight away: only the name is reserved here, and the
            // recorder opens the file by its path.
            platform::closeDescriptor(fd);
            return path;
        }
        if (errno != EEXIST) break;
    }
    // path is the last name tried, so the message names the file that failed.
    failure = writeFailureText(path, platform::lastSystemErrorText());
    return "";
}

}  // namespace

// Key commands that control the handler; they are shared by all handlers, and recordKeyEvent
// leaves them out of recordings.
int GuiTestHandler::playKey_ = 137;
int GuiTestHandler::stopKey_ = 27;
int GuiTestHandler::recordKey_ = 140;

// Hands the window's client size to the recorder through TestWindowInfo; it holds the window
// pointer without owning it.
class GuiTestHandler::WindowInfo : public TestWindowInfo {
public:
    explicit WindowInfo(Window* window) : window_(window) {}
    int clientWidth() const override { return window_->clientWidth(); }
    int clientHeight() const override { return window_->clientHeight(); }

private:
    Window* window_;
};

GuiTestHandler::GuiTestHandler(Window* window, const std::string& appVersion)
        : Object(window, -100),
          testWindow_(window),
          appVersion_(appVersion),
          windowInfo_(std::make_unique<WindowInfo>(window)),
          stateMachine_(std::make_unique<StateMachine<TestHandlerState>>()) {
    // Stop is registered from both the running and the paused state; a pair with no line here,
    // such as Recording to Playing, has no transition.
    auto& m = *stateMachine_;
    m.addTransition("startRecording", Idle, Recording, [this] { onStartRecording(); });
    m.addTransition("pauseRecording", Recording, RecordingPaused, [this] { onPauseRecording(); });
    m.addTransition("resumeRecording", RecordingPaused, Recording, [this] { onResumeRecording(); });
    m.addTransition("stopRecording", RecordingPaused, Idle, [this] { onStopRecording(); });
    m.addTransition("stopRecording", Recording, Idle, [this] { onStopRecording(); });
    m.addTransition("startPlaying", Idle, Playing, [this] { onStartPlaying(); });
    m.addTransition("pausePlaying", Playing, PlayingPaused, [this] { onPausePlaying(); });
    m.addTransition("resumePlaying", PlayingPaused, Playing, [this] { onResumePlaying(); });
    m.addTransition("stopPlaying", Playing, Idle, [this] { onStopPlaying(); });
    m.addTransition("stopPlaying", PlayingPaused, Idle, [this] { onStopPlaying(); });
    eventDrawer_ = new GuiTestPlayerEventDrawer(window);
    // Runs for every handler that is made; files of handlers that are still running are kept.
    removeStaleRecordings(homeDirectory());
    // Without a window there is no message box, and showMessage then reaches only the hook.
    if (window != nullptr) messageBox_ = std::make_unique<GuiMessageBox>(window, false);
    saveDialog_ = std::make_unique<SaveDialog>(window);
    name_ = "Gui Test Handler";
}

// The player and recorder go first: the player was built with a reference to *eventDrawer_, so it
// has to be destroyed before the drawer is deleted.
GuiTestHandler::~GuiTestHandler() {
    player_.reset();
    recorder_.reset();
    screenshotHandler_.reset();
    saveDialog_.reset();
    delete eventDrawer_;
}

// Each wrapper reports whether the state machine accepted the change; stop() works from any
// running or paused state because each has its own stop transition.
bool GuiTestHandler::changeState(TestHandlerState to) { return stateMachine_->changeState(to); }
bool GuiTestHandler::startRecording() { return changeState(Recording); }
bool GuiTestHandler::startPlaying() { return changeState(Playing); }
bool GuiTestHandler::stop() { return changeState(Idle); }
GuiTestHandler::TestHandlerState GuiTestHandler::state() const { return stateMachine_->state(); }
bool GuiTestHandler::holdsUnsavedRecording() const { return recordingUnsaved_; }

void GuiTestHandler::setRecordingUnsaved(bool unsaved) {
    // unsavedRecordingChanged is emitted only when the flag actually changes.
    if (recordingUnsaved_ == unsaved) return;
    recordingUnsaved_ = unsaved;
    unsavedRecordingChanged(unsaved);
}

void GuiTestHandler::togglePause() {
    // Each running state flips to its paused state and back; Idle has no pause, so it is ignored.
    switch (state()) {
    case Recording:
        changeState(RecordingPaused);
        break;
    case Playing:
        changeState(PlayingPaused);
        break;
    case RecordingPaused:
        changeState(Recording);
        break;
    case PlayingPaused:
        changeState(Playing);
        break;
    default:
        break;
    }
}

void GuiTestHandler::showMessage(const std::string& title, const std::string& message, const std::string& detail,
                                 Png* icon) {
    if (messageBox_) messageBox_->showMessage(title, message, detail, icon, "Ok");
    // The hook gets title and text in one string: message "A" with detail "B" gives "A\nB\n", and
    // an empty detail gives the message alone.
    if (messageHook_) messageHook_(title, detail.empty() ? message : message + "\n" + detail + "\n");
}

// ---- capture ----

bool GuiTestHandler::captures(const Event& event) const {
    // Nothing is captured while Idle. During a replay only events the player generated count, so
    // real input is not compared. In Recording and both paused states every event is staged.
    const TestHandlerState s = state();
    if (s == Idle) return false;
    if (s == Playing && !event.isFromPlayback()) return false;
    // An event delivered to the handler a second time before it finishes is not staged twice;
    // lastEvent_ is cleared in onEventFinished.
    return &event != lastEvent_;
}

bool GuiTestHandler::isInOwnBox(const Object* object) const {
    const Object* question = saveDialog_ ? saveDialog_->questionBox() : nullptr;
    // Walks up the parents, so a button inside the message box or inside the save dialog's
    // question box counts as well.
    for (const Object* o = object; o != nullptr; o = o->parent())
        if (o == messageBox_.get() || o == question) return true;
    return false;
}

bool GuiTestHandler::ownBoxHoldsInput(int32_t kinds) const {
    if (testWindow_ == nullptr) return false;
    // The object grabbing the given input kinds, if any; the result is true only when that object
    // belongs to one of the handler's own boxes.
    const Object* grabber = testWindow_->inputGrabber(kinds);
    return grabber != nullptr && isInOwnBox(grabber);
}

void GuiTestHandler::printClick(int32_t button, bool press, bool doublePress) {
    std::string line = " Test Handler: mouse clicked: ";
    // Buttons other than 0 and 1 are printed with no name.
    if (button == 0) line += "left; ";
    if (button == 1) line += "right; ";
    line += press ? "press" : "release";
    line += "; ";
    if (doublePress) line += "double";
    std::cout << line << std::endl;
}

void GuiTestHandler::mouseMoveEvent(MouseEvent& event) {
    // The base class handles the event first; capture only adds a finished hook and does not
    // change how the event is routed.
    Object::mouseMoveEvent(event);
    if (captures(event)) recordMouseEvent(event, MOUSE_MOVE);
}

void GuiTestHandler::mousePressEvent(MouseEvent& event) {
    Object::mousePressEvent(event);
    if (!captures(event)) return;
    printClick(event.button(), true, false);
    // Buttons other than left and right are still recorded, with ACTION_UNSPECIFIED.
    recordMouseEvent(event, event.button() == 0   ? MOUSE_LEFT_PRESSED
                            : event.button() == 1 ? MOUSE_RIGHT_PRESSED
                                                  : ACTION_UNSPECIFIED);
}

void GuiTestHandler::mouseDoublePressEvent(MouseEvent& event) {
    Object::mouseDoublePressEvent(event);
    if (!captures(event)) return;
    printClick(event.button(), true, true);
    recordMouseEvent(event, event.button() == 0   ? MOUSE_LEFT_DOUBLE_CLICK
                            : event.button() == 1 ? MOUSE_RIGHT_DOUBLE_CLICK
                                                  : ACTION_UNSPECIFIED);
}

void GuiTestHandler::mouseReleaseEvent(MouseEvent& event) {
    Object::mouseReleaseEvent(event);
    if (!captures(event)) return;
    printClick(event.button(), false, false);
    recordMouseEvent(event, event.button() == 0   ? MOUSE_LEFT_RELEASED
                            : event.button() == 1 ? MOUSE_RIGHT_RELEASED
                                                  : ACTION_UNSPECIFIED);
}

void GuiTestHandler::mouseScrollEvent(MouseEvent& event) {
    Object::mouseScrollEvent(event);
    if (captures(event)) recordMouseEvent(event, MOUSE_SCROLL);
}

void GuiTestHandler::recordMouseEvent(MouseEvent& event, TestEventAction action) {
    std::weak_ptr<int> alive = alive_;
    // The finished signal may fire after the handler is gone, so the weak_ptr is checked before
    // onEventFinished runs.
    event.finished.connect([this, alive](Event* finished) {
        if (alive.lock()) onEventFinished(finished);
    });
    TestEvent test;
    // The id is taken when the event arrives but the event is written only when it finishes.
    // Events later dropped leave gaps in the ids, and their order can differ from the timestamps;
    // load repairs both.
    test.id = eventCounter_;
    test.action = action;
    test.objectType = OBJECT_UNSPECIFIED;
    test.timestamp = recordingTimestamp();
    test.addParam(TAG_X, std::to_string(event.x()));
    test.addParam(TAG_Y, std::to_string(event.y()));
    if (action == MOUSE_SCROLL) {
        char text[64];
        // "%f" gives six decimals: a scroll of 1.5 is written as "1.500000".
        std::snprintf(text, sizeof text, "%f", event.scroll().y);
        test.addParam(TAG_WHEEL_DELTA_Y, text);
    }
    // Only held modifiers are written: recordings without them stay as they were, and a
    // missing value replays as none held.
    if (event.modifiers() != 0) test.addParam(TAG_MODIFIERS, std::to_string(event.modifiers()));
    // Routed to the box through its grab: a press outside it, a move over the window.
    pendingEvents_[&event] = PendingEvent{test, ownBoxHoldsInput(Window::GrabMouse)};
    lastEvent_ = &event;
    ++eventCounter_;
}

// True only while Recording; the paused state counts as not recording.
bool GuiTestHandler::recordingUnderLock() const { return stateMachine_->isState(Recording); }

void GuiTestHandler::recordKeyEvent(KeyEvent& event) {
    if (!captures(event)) return;
    const int code = event.key().keyCode;
    const int command = event.key().command();
    // The control keys are dropped before anything is staged, so they never reach a file or a
    // comparison.
    if (command == recordKey_ || command == playKey_ || command == stopKey_) return;
    std::weak_ptr<int> alive = alive_;
    event.finished.connect([this, alive](Event* finished) {
        if (alive.lock()) onEventFinished(finished);
    });
    const KeyEvent::KeyInfo key = event.key();
    TestEvent test;
    test.id = eventCounter_;
    test.action = KEY_PRESS;
    test.objectType = OBJECT_UNSPECIFIED;
    // A key staged while paused gets an empty timestamp; it is dropped anyway when it finishes,
    // because only the Recording state writes.
    test.timestamp = recordingUnderLock() ? recordingTimestamp() : "";
    test.addParam(TAG_KEY_CODE, std::to_string(code));
    // strnlen is bounded by the buffer, so key text that fills the buffer with no terminator is
    // not read past its end.
    test.addParam(TAG_UTF8_KEY_CODE, std::string(key.text, strnlen(key.text, sizeof key.text)));
    test.addParam(TAG_IS_COMMAND_KEY, key.isCommandKey != 0 ? "1" : "0");
    // Unlike mouse events, keys always carry their modifiers, 0 included.
    test.addParam(TAG_MODIFIERS, std::to_string(event.modifiers()));
    // The key was handled before it got here: Enter and Esc that closed the box name it as a
    // participant; any other key finds it still holding the keyboard.
    pendingEvents_[&event] = PendingEvent{test, ownBoxHoldsInput(Window::GrabKeyboard)};
    lastEvent_ = &event;
    std::cout << "- generating Test Event with ID " << test.id << " -" << test.toString() << std::endl;
    ++eventCounter_;
}

std::string GuiTestHandler::recordingTimestamp() const {
    const uint64_t now = steadyMs();
    // Elapsed time since the start, clamped to 0, minus the paused total: started at 10,000, now
    // 25,000, paused 3,000 gives "12000".
    const uint64_t elapsed = now > recordingStart_ ? now - recordingStart_ : 0;
    return std::to_string(static_cast<int32_t>(static_cast<int64_t>(elapsed) - pausedTotal_));
}

void GuiTestHandler::onEventFinished(Event* event) {
    TestEvent test;
    bool atOwnBox = false;
    // An event that was not staged leaves a default TestEvent, which is still compared or recorded
    // below.
    if (auto it = pendingEvents_.find(event); it != pendingEvents_.end()) {
        test = it->second.test;
        atOwnBox = it->second.atOwnBox;
    }
    const std::vector<Object*> participants = event->participants();
    // The automation panel's own clicks stay out of the recording: its buttons that show
    // words (Load, Save, Rep.) take a release without the panel. So does what is aimed at the
    // handler's own boxes: the click or key that closes one took part in it.
    bool onPanel = false;
    // One participant inside the panel, checked through its parents, or inside one of the
    // handler's own boxes marks the whole event.
    for (const Object* participant : participants) {
        for (const Object* o = participant; o != nullptr && !onPanel; o = o->parent())
            onPanel = o->name() == "KRT Automation Panel";
        atOwnBox = atOwnBox || isInOwnBox(participant);
    }
    if (!participants.empty()) {
        // typeName and objectType end up as those of the last participant, while each Button among
        // them adds its text and image name.
        for (Object* participant : participants) {
            test.typeName = participant->name();
            std::cout << "Event typename: " << test.typeName << '\n';
            test.objectType = testObjectTypeFromString(test.typeName);
            if (test.objectType != OBJECT_BUTTON) continue;
            if (auto* button = dynamic_cast<Button*>(participant)) {
                std::cout << "Button text: " << button->text() << '\n';
                test.addParam(TAG_TEXT, button->text());
                if (button->image() != nullptr) test.addParam(TAG_IMAGE_NAME, button->image()->fileName());
            }
        }
        std::cout << std::flush;
    } else {
        test.typeName = "no participant";
    }
    const TestHandlerState s = state();
    if (s == Recording && recorder_ != nullptr) {
        // Panel buttons that show an image are recognised by "Automation" in the image's file
        // name.
        const bool panel =
            onPanel || test.typeName == "KRT Automation Panel" ||
            (test.typeName == "Button" && test.paramValue(TAG_IMAGE_NAME).find("Automation") != std::string::npos);
        // Only the Recording state writes; in RecordingPaused the staged event is dropped
        // unrecorded.
        if (!panel && !atOwnBox) recorder_->record(test);
    } else if (s == Playing && player_ != nullptr) {
        handleResult(player_->compare(test));
    }
    // Cleanup runs in every state, so a paused or stopped handler keeps no stale entries and the
    // player is always woken.
    pendingEvents_.erase(event);
    lastEvent_ = nullptr;
    finishEventInProgress();
}

void GuiTestHandler::handleResult(const TestResult& result) {
    // Every comparison goes into the report that the summary and the saved report are built from.
    report_.add(result);
    std::cerr << result.message;
    // A replay without a window to read the summary (the program's --guiTracking) shows
    // each differing screenshot in its log, with what differs (found by the comparison).
    if (!result.screenshotDifference.empty())
        std::cerr << "Replay of " << fileNameOf(testFile_) << ": the screenshot of event id " << result.expected.id
                  << " differs from the recording: " << result.screenshotDifference << '\n';
    std::cerr << std::flush;
}

void GuiTestHandler::addResult(const TestResult& result) { report_.add(result); }

void GuiTestHandler::finishEventInProgress() {
    // Clears the flag and wakes the player so that it moves on to the next event.
    eventInProgress = false;
    if (player_ != nullptr) player_->wake();
}

// ---- helpers' reports, handed to the GUI thread ----

void GuiTestHandler::onRecordedCount(int count, int duration) {
    // Called from the recorder's thread. count and duration are copied into the closure;
    // progress(-1, -1) keeps the labels showing the recording's count rather than a replay's
    // progress.
    std::weak_ptr<int> alive = alive_;
    testWindow_->postToGuiThread([this, alive, count, duration] {
        if (!alive.lock()) return;
        progress(-1, -1);
        fileInfo(count, duration);
    });
}

void GuiTestHandler::onAppendFailed(int eventId, const std::string& message) {
    std::weak_ptr<int> alive = alive_;
    testWindow_->postToGuiThread([this, alive, eventId, message] {
        // Shown once per recording: onStartRecording resets the flag, and a failure to create the
        // file sets it in advance.
        if (!alive.lock() || recordingFailureShown_) return;
        recordingFailureShown_ = true;
        struct stat file {};
        // lstat tells a file that still exists but refuses writes apart from one that was removed;
        // in the second case errno from lstat names the reason.
        const std::string what = ::lstat(tempTestFilePath_.c_str(), &file) == 0
                                     ? "cannot be written"
                                     : "is missing: " + platform::lastSystemErrorText();
        showMessage("Record Gui Test", "Failed to record test event " + std::to_string(eventId) + ": " + message,
                    "The recording's file '" + tempTestFilePath_ + "' " + what +
                        "; the events that cannot be written there are missing from the recording.");
    });
}

void GuiTestHandler::onFileInfo(int count, int duration) {
    std::weak_ptr<int> alive = alive_;
    testWindow_->postToGuiThread([this, alive, count, duration] {
        if (!alive.lock()) return;
        // The report's total is the count the player reads from the file, so missed events show up
        // in the summary.
        report_.total = count;
        fileInfo(count, duration);
    });
}

void GuiTestHandler::onProgress(int played, int offset) {
    std::weak_ptr<int> alive = alive_;
    testWindow_->postToGuiThread([this, alive, played, offset] {
        if (alive.lock()) progress(played, offset);
    });
}

// ---- transitions ----

void GuiTestHandler::onStartRecording() {
    // A question about saving the last recording ends: its file is emptied now.
    saveDialog_->dropQuestion();
    // A new recording shows its own write failures again.
    recordingFailureShown_ = false;
    // The temporary file is created once per handler and reused by each later recording.
    if (tempTestFilePath_.empty()) {
        std::string failure;
        tempTestFilePath_ = createRecordingFile(failure);
        // With no file, the path stays empty. The message is shown now and the flag is set, so
        // failed appends do not add a second message.
        if (!failure.empty()) {
            showMessage("Record Gui Test", failure);
            recordingFailureShown_ = true;
        }
    }
    // An unsaved recording before this one is emptied now.
    setRecordingUnsaved(true);
    auto recorder = std::make_unique<GuiTestRecorderMLTImpl>(windowInfo_.get(), tempTestFilePath_, appVersion_);
    recorder->eventCount.connect([this](int count, int duration) { onRecordedCount(count, duration); });
    recorder->appendFailed.connect(
        [this](int eventId, const std::string& message) { onAppendFailed(eventId, message); });
    // The counter and clock are reset before the recorder starts, so the first event gets id 0 and
    // a timestamp near 0.
    eventCounter_ = 0;
    recordingStart_ = steadyMs();
    pausedTotal_ = 0;
    recorder_ = std::move(recorder);
    recorder_->start();
    recordingStarted();
}

void GuiTestHandler::onPauseRecording() {
    if (recorder_) recorder_->pause();
    // Together with onResumeRecording, this keeps the paused time out of the timestamps: a pause
    // from 5,000 to 8,000 adds 3,000 to pausedTotal_.
    pauseStart_ = steadyMs();
    paused();
}

void GuiTestHandler::onResumeRecording() {
    if (recorder_) recorder_->resume();
    pausedTotal_ += static_cast<int>(steadyMs() - pauseStart_);
    resumed();
}

void GuiTestHandler::onStopRecording() {
    // Everything handed over is in the file before the file is moved.
    if (recorder_) recorder_->flush();
    // The dialog is opened while the recorder still exists; stop and reset follow.
    saveRecording();
    if (recorder_) recorder_->stop();
    recorder_.reset();
    stopped();
}

void GuiTestHandler::onStartPlaying() {
    // The last report is withdrawn until this replay ends.
    reportAvailable(false);
    if (testFile_.empty()) testFile_ = chooseTestFile();
    testFileChanged(testFile_);
    // With no file chosen, the handler goes back to Idle and nothing starts.
    if (testFile_.empty()) {
        changeState(Idle);
        return;
    }
    eventCounter_ = 0;
    eventInProgress = false;
    report_ = TestReport{};
    report_.inputFile = testFile_;
    // localtime_r is the reentrant form; the report time is written in the format "%a %b %e
    // %H:%M:%S %Y" and ends in a newline.
    const std::time_t now = std::time(nullptr);
    char when[64] = {0};
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y\n", &local);
    report_.replayTime = when;
    // The old player is destroyed before the new one is built.
    player_.reset();
    player_ = std::make_unique<GuiTestPlayer>(*testWindow_, *this, *eventDrawer_, testFile_);
    // The player reaching the end stops the handler, which runs onStopPlaying and shows the
    // summary.
    player_->finished.connect([this] { stop(); });
    player_->fileInfo.connect([this](int count, int duration) { onFileInfo(count, duration); });
    player_->progress.connect([this](int played, int offset) { onProgress(played, offset); });
    player_->start();
    playingStarted();
}

void GuiTestHandler::onPausePlaying() {
    if (player_) player_->pause();
    paused();
}

void GuiTestHandler::onResumePlaying() {
    if (player_) player_->resume();
    resumed();
}

void GuiTestHandler::onStopPlaying() {
    // Without a player, no summary or signals are produced.
    if (!player_) return;
    player_->stop();
    showTestSummary();
    stopped();
    reportAvailable(true);
}

// ---- files ----

std::string GuiTestHandler::startFolder() const {
    Application* app = application();
    // Without an application or settings the dialogs start from "".
    if (app == nullptr || app->settings() == nullptr) return "";
    return app->settings()->get("SaveProject.Directory", std::string());
}

std::string GuiTestHandler::chooseTestFile() {
    const std::vector<std::string> chosen =
        testWindow_->fileDialog("Load Gui Test", false, startFolder(), {"xml"}, false, false, "");
    // Only the first chosen file is used; a cancelled dialog gives "".
    return chosen.empty() ? "" : chosen.front();
}

void GuiTestHandler::setTestFile(const std::string& path) {
    // testFileChanged is emitted before the member changes; an empty path resets the labels to -1
    // and 0.
    testFileChanged(path);
    testFile_ = path;
    if (path.empty()) {
        fileInfo(-1, -1);
        progress(0, 0);
        return;
    }
    try {
        // Loading through GuiTestFile may rewrite a file whose events are out of order. A load
        // error is printed by the constructor and leaves 0 events and duration 0; the catches log
        // the path of anything still thrown.
        GuiTestFile file(path, 0, 0, "", true);
        fileInfo(file.eventCount(), file.duration());
        progress(0, 0);
    } catch (const std::exception&) {
        std::cout << "caught exception loading file " << path << std::endl;
    } catch (const ErrorValue&) {
        std::cout << "caught exception loading file " << path << std::endl;
    }
}

void GuiTestHandler::saveRecording() {
    saveDialog_->run("Save Gui Test", startFolder(), {"xml"},
                     [this](const std::string& target) { writeRecording(target); });
}

void GuiTestHandler::writeRecording(const std::string& target) {
    // A recording held unsaved goes to the target whole, else the loaded test when another
    // name was chosen; a failure leaves the recording and the handler's test file as they
    // were.
    if (recordingUnsaved_) {
        // While recording goes on, the temporary file stays and the flag stays set, so a later
        // save copies the longer recording.
        const TestHandlerState s = state();
        const bool goesOn = s == Recording || s == RecordingPaused;
        // Everything handed over so far is in the file before it is read.
        if (goesOn && recorder_) recorder_->flush();
        // On a failed copy, copyRecording has already told the user; the recording and the test
        // file stay unchanged.
        if (!copyRecording(target)) return;
        // During the recording its file stays, and the recorder goes on appending to it.
        if (!goesOn) {
            ::unlink(tempTestFilePath_.c_str());
            setRecordingUnsaved(false);
        }
        // Renumbers ids and re-sorts timestamps left out of order by paused or panel events.
        GuiTestFile reopened(target, 0, 0, "", true);
        // Loads the target a second time to show its count and duration.
        setTestFile(target);
        // The labels go on showing the recording's count, not a replay's progress.
        if (goesOn) progress(-1, -1);
        return;
    }
    // Saving the loaded test under another name copies it byte for byte; under the same name only
    // the labels are refreshed.
    if (target != testFile_ && !testFile_.empty()) {
        std::string content;
        // SIZE_MAX sets no limit on the size that is read.
        const int readError = platform::readRegularFile(testFile_, SIZE_MAX, content);
        const std::string failure =
            readError != 0 ? platform::systemErrorText(readError) : platform::replaceFileText(target, content);
        if (!failure.empty()) {
            std::cerr << "Error copying file: " << failure << std::endl;
            showMessage("Save Gui Test", writeFailureText(target, failure));
            return;
        }
    }
    setTestFile(target);
}

bool GuiTestHandler::copyRecording(const std::string& target) {
    std::string content;
    // The recording is read whole, with no size limit.
    const int readError = platform::readRegularFile(tempTestFilePath_, SIZE_MAX, content);
    if (readError != 0) {
        // Removed by something else: nothing of the recording is left to save.
        const std::string reason = platform::systemErrorText(readError);
        std::cerr << "Error copying file: " << reason << std::endl;
        showMessage("Save Gui Test", "Failed to read the recording '" + tempTestFilePath_ + "': " + reason);
        // The unsaved mark is cleared only when the file is gone and nothing is recording into it
        // again.
        if (readError == ENOENT && state() == Idle) setRecordingUnsaved(false);
        return false;
    }
    // Written over itself, the recording would go with its temporary file.
    std::error_code error;
    // A target that does not exist yet sets error and yields false, so it is written; only a name
    // for the temporary file itself is refused.
    const std::string failure = std::filesystem::equivalent(target, tempTestFilePath_, error)
                                    ? "it is the recording's temporary file"
                                    : platform::replaceFileText(target, content);
    if (failure.empty()) return true;
    std::cerr << "Error copying file: " << failure << std::endl;
    showMessage("Save Gui Test", writeFailureText(target, failure),
                "The recording is kept in '" + tempTestFilePath_ +
                    "' while the program runs, until it is saved (Save in the automation panel) or the next "
                    "recording starts.");
    return false;
}

void GuiTestHandler::saveTestReport() {
    // The report is copied now, so a callback that runs after the dialog closes writes the report
    // as it was when Save was chosen, even if a new replay resets report_.
    auto report = std::make_shared<const TestReport>(report_);
    saveDialog_->run("Save Test Report", startFolder(), {"txt", "xml", "csv"}, [this, report](const std::string& path) {
        std::string reason;
        if (!Gui::writeTestReport(*report, path, &reason))
            showMessage("Save Test Report", writeFailureText(path, reason));
    });
}

// Writes without a reason string, so a failure here is not shown to the user.
void GuiTestHandler::writeTestReport(const std::string& path) { Gui::writeTestReport(report_, path); }

void GuiTestHandler::showTestSummary() {
    showMessage("Test results for " + fileNameOf(testFile_), report_.toText(false, 8));
}

// ---- screenshots ----

void GuiTestHandler::takeScreenshot() {
    // The screenshot handler is built once, on first use, and kept for later shots.
    if (!screenshotHandler_) {
        screenshotHandler_ = std::make_unique<ScreenshotHandler>(*testWindow_);
        screenshotHandler_->captured.connect([this](std::vector<unsigned char>& pixels, int width, int height) {
            onScreenshotGrabbed(pixels, width, height);
        });
    }
    screenshotStarted();
    std::cout << " take screenshot " << std::endl;
    // The panel's visibility is saved so that onScreenshotGrabbed can restore it; the window is
    // redrawn before the capture with the panel hidden and the drawer's playing and pending flags
    // set.
    savedPanelVisible_ = automationPanelVisible;
    showAutomationPanel(false);
    eventDrawer_->setPlaying(false);
    eventDrawer_->setScreenshotPending(true);
    testWindow_->update();
    screenshotEvent_ = TestEvent{};
    // The id is taken now, so a shot keeps its place in the id order among the input events.
    screenshotEvent_.id = eventCounter_++;
    screenshotEvent_.action = SCREENSHOT;
    screenshotEvent_.objectType = OBJECT_UNSPECIFIED;
    screenshotEvent_.timestamp = recordingUnderLock() ? recordingTimestamp() : "";
    // When a capture is already pending, screenshotEvent_ has already been replaced above, so the
    // pending capture's answer fills this new event.
    if (!screenshotHandler_->request()) {
        // One capture at a time: the pending one answers.
        std::cout << " screenshot already pending" << std::endl;
    }
}

void GuiTestHandler::onScreenshotGrabbed(std::vector<unsigned char>& pixels, int width, int height) {
    // The PNG and its Base64 text are made here, on the screenshot worker, so that the GUI
    // thread goes on drawing meanwhile. The pixels move to the GUI thread, and the worker's
    // next capture fills the buffers the GUI thread handed back after the last one; one
    // capture runs at a time, so results stay in order.
    auto frame = std::make_shared<std::vector<unsigned char>>(std::move(pixels));
    auto encoded = std::make_shared<std::string>();
    std::shared_ptr<ScreenshotBuffers> buffers = screenshotBuffers_;
    {
        std::lock_guard<std::mutex> lock(buffers->mutex);
        // The worker gets the frame buffer the GUI thread handed back, and clear keeps its
        // capacity for the next capture; the text buffer is reused the same way.
        pixels.swap(buffers->frame);
        encoded->swap(buffers->text);
    }
    pixels.clear();
    encodePngBase64(frame->data(), width, height, screenshotPng_, *encoded);
    std::weak_ptr<int> alive = alive_;
    testWindow_->postToGuiThread([this, alive, frame, encoded, buffers, width, height] {
        if (!alive.lock()) return;
        // Runs on the GUI thread: restores the panel and the drawer before the event is recorded
        // or compared.
        showAutomationPanel(savedPanelVisible_);
        eventDrawer_->setScreenshotPending(false);
        eventDrawer_->setPlaying(true);
        testWindow_->update();
        onScreenshotCaptured(*frame, *encoded, width, height);
        // After use, both buffers go back under the lock for the worker's next capture.
        std::lock_guard<std::mutex> lock(buffers->mutex);
        buffers->frame.swap(*frame);
        buffers->text.swap(*encoded);
    });
}

void GuiTestHandler::onScreenshotCaptured(const std::vector<unsigned char>& pixels, const std::string& encoded,
                                          int width, int height) {
    const TestHandlerState s = state();
    // The paused states add no image and neither record nor compare; screenshotFinished is still
    // emitted.
    if (s == Recording || s == Playing || s == Idle) {
        screenshotEvent_.addParam(TAG_SCREENSHOT_FORMAT, "EncodedPNG");
        screenshotEvent_.addParam(TAG_SCREENSHOT_DATA, encoded);
    }
    if (s == Recording) {
        if (recorder_) recorder_->record(screenshotEvent_);
    } else if (s == Playing) {
        if (player_) handleResult(player_->compare(screenshotEvent_));
        // A replay waits on the screenshot like on any input event, so the player is woken here.
        finishEventInProgress();
    } else if (s == Idle) {
        // A copy: the frame's buffer goes back to the worker, and the write may wait for the
        // user's answer.
        auto shot = std::make_shared<const std::vector<unsigned char>>(pixels);
        saveDialog_->run("Save Screenshot", "", {"png", "bmp", "tiff"},
                         [this, shot, width, height](const std::string& path) {
                             std::string reason;
                             // The dialog may answer later; shot keeps the pixels alive until
                             // then.
                             if (saveScreenshot(shot->data(), width, height, path, &reason)) {
                                 std::cout << "written screenshot to " << path << std::endl;
                                 return;
                             }
                             std::cout << "writting screenshot to " << path << "failed!" << std::endl;
                             showMessage("Save Screenshot", writeFailureText(path, reason));
                         });
    }
    screenshotFinished();
}

}  // namespace Gui
