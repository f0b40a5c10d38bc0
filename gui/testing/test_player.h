// The GUI test player: replays a recorded test file into the window with the recorded
// timing, and the overlay that shows where replayed clicks land.
//
// A worker thread paces the events; each one is posted to the GUI thread, rebuilt there as
// a toolkit event marked as coming from playback and handed to the window where the
// platform layer hands real input. The GUI test handler gives each finished replayed event
// back through compare(), which pairs it with the oldest recorded event not compared yet.
//
// Every wait of the worker (pause, recorded gap, the GUI thread's handling, the handler's
// eventInProgress) is on one condition, so stop() and the destructor wake it at once. Work
// already posted to the GUI thread checks a liveness token and never reaches a deleted
// player. A file without events (empty, unreadable, damaged) ends the playback at once:
// `finished` is posted with zero events.
//
// Parameters are read by tag. An event whose x, y (mouse) or keyCode (key) is missing or not
// a number is not replayed: it is taken off the expected list and reported to the handler as
// a failed result with a message, so the later events stay paired. While an event is
// delivered, the window's modifierKeys() reports its recorded `modifiers` (bits 1 Shift,
// 2 Ctrl, 4 Alt; none where the file has no such value), not the keyboard's.
#pragma once

#include "gui/core/object.h"
#include "gui/testing/test_event.h"
#include "gui/testing/test_report.h"

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Gui {

class GuiTestFile;
class GuiTestHandler;
class Png;
class Window;

// An overlay child of the window: fading circles where replayed releases and double clicks
// landed (1 s), and the pointer image at the last replayed mouse position while a playback
// runs or marks remain. Draws nothing while a screenshot is pending.
class GuiTestPlayerEventDrawer : public Object {
public:
    // Layer -10, at (0, 0) with the window's current size; pointer image from the skin.
    explicit GuiTestPlayerEventDrawer(Window* window);
    ~GuiTestPlayerEventDrawer() override;

    // GUI thread, before the replayed event is delivered.
    void addEvent(const TestEvent& event);
    void setPlaying(bool playing) { playing_ = playing; }
    bool isPlaying() const { return playing_; }
    void setScreenshotPending(bool pending) { screenshotPending_ = pending; }
    bool isScreenshotPending() const { return screenshotPending_; }
    void drawEvent() override;

    // The marks' count and the pointer position (tests).
    size_t markCount() const;
    Xy<int> pointer() const { return Xy<int>(pointerX_, pointerY_); }

private:
    std::atomic<bool> playing_{false};
    std::atomic<bool> screenshotPending_{false};
    mutable std::mutex marksMutex_;
    std::vector<TestEvent> marks_;
    std::atomic<int> pointerX_{-1};
    std::atomic<int> pointerY_{-1};
    Png* pointerImage_ = nullptr;
};

class GuiTestPlayer {
public:
    enum State : int { Running = 0, Paused = 1, Finished = 2 };

    // GUI thread. Loads the file (a load error is printed by the file reader and leaves no
    // events) and sizes the window to the recorded size (not for a file without one).
    GuiTestPlayer(Window& window, GuiTestHandler& handler, GuiTestPlayerEventDrawer& drawer,
                  const std::string& testFile);
    // GUI thread, once the signals below are connected: starts the worker, whose first act is
    // to emit fileInfo and progress (a worker started before the connections could emit them
    // to nobody).
    void start();
    // Stops and wakes the worker, then joins it; returns at once also mid-pause or mid-gap.
    ~GuiTestPlayer();
    GuiTestPlayer(const GuiTestPlayer&) = delete;
    GuiTestPlayer& operator=(const GuiTestPlayer&) = delete;

    void pause();
    void resume();
    // The worker ends after the event in hand (a stop while paused still replays it).
    void stop();
    // GUI thread: the replayed event has been delivered.
    void eventHandled();
    // Wakes the worker when the handler cleared its eventInProgress flag.
    void wake();
    // GUI thread: pairs the replayed event with the oldest expected one (removing it).
    // Nothing left: success false, empty events and message.
    TestResult compare(const TestEvent& replayed);

    int state() const;
    size_t expectedCount() const { return expected_.size(); }
    int eventCount() const { return eventCount_; }

    // GUI thread, once, after the last event (or at once without events).
    boost::signals2::signal<void()> finished;
    // Worker thread: (events, duration ms) at its start.
    boost::signals2::signal<void(int, int)> fileInfo;
    // Worker thread: (0, 0) at its start, then (played, ms since the first event).
    boost::signals2::signal<void(int, int)> progress;

private:
    struct Token {};

    void play();
    // Posts to the GUI thread a call that runs only while this player lives.
    void postAlive(std::function<void()> function);
    void replayEvent(const TestEvent& event);
    // The message when the event cannot be replayed; "" when it can.
    static std::string unplayableReason(const TestEvent& event);
    // Waits on the condition until done() or stop, at most timeout; true when done().
    template <class Pred>
    bool waitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout, Pred done);

    Window& window_;
    GuiTestHandler& handler_;
    GuiTestPlayerEventDrawer& drawer_;
    std::unique_ptr<GuiTestFile> testFile_;
    std::vector<TestEvent> events_;
    std::vector<TestEvent> expected_;
    int eventCount_ = 0;
    int duration_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    int state_ = Running;
    bool handled_ = true;
    std::atomic<bool> stopRequested_{false};
    bool verbose_ = true;
    std::shared_ptr<Token> alive_ = std::make_shared<Token>();
    std::thread thread_;
};

}  // namespace Gui
