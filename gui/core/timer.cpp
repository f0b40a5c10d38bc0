#include "gui/core/timer.h"

#include "gui/core/gui_dispatcher.h"
#include "platform/timer_service.h"

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>

namespace Gui {

// The state a timer shares with the expiries and emissions on their way to it. An emission
// holds it only weakly, so a destroyed timer is never reached.
struct TimerWindows::Control {
    std::mutex mutex;
    std::condition_variable emissionEnded;
    TimerWindows* owner = nullptr;  // null once the timer is being destroyed
    bool set = false;               // armed, or fired and not stopped since
    platform::TimerService::EntryId pending = 0;
    uint64_t stopCount = 0;  // an emission made before the latest stop is dropped
    int emissions = 0;       // emissions running now, on any thread
};

namespace {

// The emissions running on this thread, innermost first. A timer destroyed by one of its
// own slots moves its signal into the outermost frame of its emission, which keeps it alive
// until that emission has returned.
struct EmissionFrame {
    const TimerWindows* timer = nullptr;
    std::unique_ptr<TimerInterface::TimeoutSignal> rescued;
    EmissionFrame* outer = nullptr;
};
thread_local EmissionFrame* currentEmission = nullptr;

constexpr double kMaxDueMilliseconds = 4294967295.0;

}  // namespace

TimerInterface::TimerInterface() = default;

TimerInterface::~TimerInterface() { timeout.disconnect_all_slots(); }

void TimerInterface::start(double) {}

void TimerInterface::stop() {}

TimerWindows::TimerWindows() : control(std::make_shared<Control>()) {
    control->owner = this;
    int errnum = 0;
    service = platform::TimerService::acquire(errnum);
    if (!service) {
        std::printf("CreateTimerQueue failed (%d)\n", errnum);
        std::fflush(stdout);
    }
}

TimerWindows::~TimerWindows() {
    std::unique_lock<std::mutex> lock(control->mutex);
    control->owner = nullptr;
    if (control->pending != 0 && service) service->cancel(control->pending);
    control->pending = 0;
    control->set = false;

    int ownFrames = 0;
    EmissionFrame* outermost = nullptr;
    for (EmissionFrame* frame = currentEmission; frame != nullptr; frame = frame->outer) {
        if (frame->timer != this) continue;
        ++ownFrames;
        outermost = frame;
    }
    if (outermost != nullptr) {
        // The signal is running: hand it to the emission, skip its remaining slots, and
        // leave a fresh one for the base destructor.
        outermost->rescued = std::make_unique<TimeoutSignal>(std::move(timeout));
        outermost->rescued->disconnect_all_slots();
        timeout = TimeoutSignal();
    }
    control->emissionEnded.wait(lock, [&] { return control->emissions <= ownFrames; });
    lock.unlock();
    // The last timer stops and joins the service thread.
    service.reset();
}

int64_t TimerWindows::dueMilliseconds(double seconds) {
    if (!(seconds > 0.0)) return 0;  // also NaN
    const double milliseconds = seconds * 1000.0;
    if (milliseconds >= kMaxDueMilliseconds) return static_cast<int64_t>(kMaxDueMilliseconds);
    return static_cast<int64_t>(milliseconds);
}

void TimerWindows::start(double seconds) {
    if (!service) return;
    std::lock_guard<std::mutex> lock(control->mutex);
    if (control->set) return;
    const uint64_t generation = control->stopCount;
    std::weak_ptr<Control> weakControl = control;
    try {
        const std::chrono::milliseconds due(dueMilliseconds(seconds));
        control->pending = service->schedule(due, [weakControl, generation] {
            runOnGuiThread([weakControl, generation] { deliver(weakControl, generation); });
        });
        control->set = true;
    } catch (const std::exception&) {
        std::printf("CreateTimerQueueTimer failed (%d)\n", ENOMEM);
        std::fflush(stdout);
    }
}

void TimerWindows::stop() {
    if (!service) return;
    std::lock_guard<std::mutex> lock(control->mutex);
    if (!control->set) return;
    service->cancel(control->pending);
    control->pending = 0;
    control->set = false;
    ++control->stopCount;
}

void TimerWindows::deliver(const std::weak_ptr<Control>& weakControl, uint64_t generation) {
    const std::shared_ptr<Control> shared = weakControl.lock();
    if (!shared) return;
    TimerWindows* timer = nullptr;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->owner == nullptr || shared->stopCount != generation) return;
        timer = shared->owner;
        ++shared->emissions;
    }

    EmissionFrame frame;
    frame.timer = timer;
    frame.outer = currentEmission;
    currentEmission = &frame;
    struct EndOfEmission {
        Control& control;
        EmissionFrame& frame;
        ~EndOfEmission() {
            currentEmission = frame.outer;
            std::lock_guard<std::mutex> lock(control.mutex);
            --control.emissions;
            control.emissionEnded.notify_all();
        }
    } end{*shared, frame};

    timer->timeout(timer);
}

}  // namespace Gui
