/*
 * Implements the recorder on a message loop with one worker. record() checks the state machine and
 * posts a copy of each event. The worker's handleMessage appends it to the test file and emits
 * eventCount or appendFailed. flush() posts a marker behind the queued events and waits until the
 * worker answers it, so the destructor can flush, stop the loop and only then free the file. stop,
 * pause and resume move the state machine only, so record() gates events by state while the worker
 * keeps handling whatever was already posted.
 */
#include "gui/testing/test_recorder.h"

#include "gui/testing/test_file.h"

#include <chrono>
#include <future>
#include <iostream>
#include <optional>

namespace Gui {
namespace {

// Message types that let handleMessage tell appended events from flush markers.
constexpr int32_t kEventMessage = 0;
constexpr int32_t kFlushMessage = 1;

// The worker fulfils done when it reaches this marker; flush() relies on messages being handled in
// the order they were posted.
class FlushMessage : public Thread::Message {
public:
    FlushMessage() : Message(kFlushMessage) {}
    std::promise<void> done;
};

// A timestamp as the handler stamps it (decimal ms). Anything else counts as 0, so that a
// bad event cannot end the worker and lose the events after it.
int timestampMs(const std::string& text) {
    // Ten digits at most keep the int64 sum from overflowing: "12345678901" gives 0 at once, while
    // "3000000000" passes the loop but exceeds INT32_MAX and also gives 0.
    if (text.empty() || text.size() > 10) return 0;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value > INT32_MAX ? 0 : static_cast<int>(value);
}

}  // namespace

class GuiTestRecorderMLTImpl::QueueElement : public Thread::Message {
public:
    explicit QueueElement(const TestEvent& e) : Message(kEventMessage), event(e) {}
    TestEvent event;
};

GuiTestRecorderMLTImpl::GuiTestRecorderMLTImpl(const TestWindowInfo* window_, const std::string& testFilePath,
                                               const std::string& appVersion)
    : MessageLoopThread(1), window(window_), stateMachine(std::make_unique<StateMachine<RecorderState>>()) {
    setName("GuiTestRecorder");
    // Without a window the file records a 0 x 0 size.
    const int width = window != nullptr ? window->clientWidth() : 0;
    const int height = window != nullptr ? window->clientHeight() : 0;
    testFile = std::make_unique<GuiTestFile>(testFilePath, width, height, appVersion, false);
    // Stopped and paused both lead to recording, only recording leads to paused, and recording or
    // paused lead back to stopped; the actions are empty because the state alone gates record().
    stateMachine->addTransition("startRecording", RECORDER_STOPPED, RECORDER_RECORDING, [] {});
    stateMachine->addTransition("stopRecording", RECORDER_RECORDING, RECORDER_STOPPED, [] {});
    stateMachine->addTransition("startPause", RECORDER_RECORDING, RECORDER_PAUSED, [] {});
    stateMachine->addTransition("recoverFromPause", RECORDER_PAUSED, RECORDER_RECORDING, [] {});
    stateMachine->addTransition("stopPause", RECORDER_PAUSED, RECORDER_STOPPED, [] {});
}

GuiTestRecorderMLTImpl::~GuiTestRecorderMLTImpl() {
    // The worker must be done with the test file before the file object goes.
    flush();
    MessageLoopThread::stop();
    testFile.reset();
}

bool GuiTestRecorderMLTImpl::start() {
    // A refused change leaves the worker unstarted; after stop() the worker is still running, so a
    // later start() only changes the state.
    if (!stateMachine->changeState(RECORDER_RECORDING)) return false;
    if (!isRunning()) MessageLoopThread::start();
    return true;
}

void GuiTestRecorderMLTImpl::record(const TestEvent& event) {
    {
        // Read under the state machine's mutex; the post happens after the lock is released.
        std::lock_guard<std::mutex> lock(stateMachine->stateMutex());
        if (stateMachine->state() != RECORDER_RECORDING) return;
    }
    post(std::make_unique<QueueElement>(event));
}

bool GuiTestRecorderMLTImpl::stop() { return stateMachine->changeState(RECORDER_STOPPED); }
bool GuiTestRecorderMLTImpl::pause() { return stateMachine->changeState(RECORDER_PAUSED); }
bool GuiTestRecorderMLTImpl::resume() { return stateMachine->changeState(RECORDER_RECORDING); }

void GuiTestRecorderMLTImpl::flush() {
    // A worker never started would never answer the marker, so the wait is skipped.
    if (!isRunning()) return;
    auto message = std::make_unique<FlushMessage>();
    std::future<void> done = message->done.get_future();
    post(std::move(message));
    // A worker that ended on an error never answers; its error is then stored.
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (error().isError) return;
    }
}

void GuiTestRecorderMLTImpl::handleMessage(MessagePtr message, int) {
    if (message->type == kFlushMessage) {
        // Reaching the marker means every event posted before it has been handled.
        static_cast<FlushMessage*>(message.get())->done.set_value();
        return;
    }
    if (message->type != kEventMessage) return;
    const TestEvent& event = static_cast<QueueElement*>(message.get())->event;
    const ErrorValue appended = testFile->appendEvent(event);
    if (appended.isError) {
        std::cerr << "Failed to record test event " << event.id << ": " << appended.message << '\n';
        // Guarded like the eventCount slot, so a throwing slot cannot end the worker.
        try {
            appendFailed(event.id, appended.message);
        } catch (const std::exception& e) {
            std::cerr << "appendFailed slot failed: " << e.what() << '\n';
        }
        return;
    }
    const int timestamp = timestampMs(event.timestamp);
    // The first successful append fixes the zero point; a failed append neither counts nor sets
    // it. Events stamped 1000 and 1750 report (1, 0), then (2, 750).
    if (recordedEvents == 0) firstTimestamp = timestamp;
    ++recordedEvents;
    try {
        eventCount(recordedEvents, timestamp - firstTimestamp);
    } catch (const std::exception& e) {
        // A failing slot must not end the worker: the events after it would be lost.
        std::cerr << "eventCount slot failed: " << e.what() << '\n';
    }
}

}  // namespace Gui
