// The GUI test recorder: takes finished test events on the GUI thread and appends them to
// the test file on a worker thread of its own, reporting after each append how many events
// the file holds and how long the recording lasts.
#pragma once

#include "gui/core/thread.h"
#include "gui/testing/state_machine.h"
#include "gui/testing/test_event.h"

#include <boost/signals2/signal.hpp>

#include <memory>
#include <string>

namespace Gui {

class GuiTestFile;

// What the recorder needs of the window a recording belongs to: its drawing size.
class TestWindowInfo {
public:
    virtual ~TestWindowInfo() = default;
    virtual int clientWidth() const = 0;
    virtual int clientHeight() const = 0;
};

class GuiTestRecorder {
public:
    virtual ~GuiTestRecorder() = default;
    virtual bool start() = 0;
    virtual void record(const TestEvent& event) = 0;
    virtual bool stop() = 0;
    virtual bool pause() = 0;
    virtual bool resume() = 0;
};

using RecorderState = int;
enum : int { RECORDER_STOPPED = 0, RECORDER_PAUSED = 1, RECORDER_RECORDING = 2 };

class GuiTestRecorderMLTImpl : public MessageLoopThread, public GuiTestRecorder {
public:
    // One worker, not yet started. Creates the test file (an existing file of that name is
    // emptied to the three header lines) with the window's size.
    GuiTestRecorderMLTImpl(const TestWindowInfo* window, const std::string& testFilePath,
                           const std::string& appVersion);
    // Flushes the queued events, stops and joins the worker, then frees the test file.
    ~GuiTestRecorderMLTImpl() override;

    // Stopped -> recording; starts the worker when the change is taken.
    bool start() override;
    // Queues a copy of the event while recording; drops it in any other state.
    void record(const TestEvent& event) override;
    // These change the state only; the worker keeps running.
    bool stop() override;
    bool pause() override;
    bool resume() override;

    // Returns once every event queued so far is in the file (or its append failed).
    void flush();

    RecorderState state() const { return stateMachine->state(); }

    // (events in the file, ms from the first appended event to this one); emitted on the
    // worker thread after each successful append.
    boost::signals2::signal<void(int, int)> eventCount;
    // (id of the event, what failed) for each event that could not be appended (its file was
    // removed or cannot be written); emitted on the worker thread. The event is then not in
    // the file, and the count does not advance.
    boost::signals2::signal<void(int, const std::string&)> appendFailed;

    class QueueElement;

protected:
    void handleMessage(MessagePtr message, int threadIndex) override;

private:
    std::unique_ptr<GuiTestFile> testFile;
    const TestWindowInfo* window;
    std::unique_ptr<StateMachine<RecorderState>> stateMachine;
    int recordedEvents = 0;
    int firstTimestamp = 0;
};

}  // namespace Gui
