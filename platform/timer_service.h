// The timer service: one thread that runs one-shot callbacks once their due time on the
// steady clock has passed.
//
// The service exists while someone holds it: acquire() starts its thread with the first
// holder, and when the last holder lets go the thread is stopped and joined, so no thread
// outlives the timers. Callbacks run on the service thread one after another, never under
// the service's lock, so they may schedule and cancel.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace platform {

class TimerService {
public:
    using Callback = std::function<void()>;
    using EntryId = uint64_t;

    // The running service, started when none runs. Null when the thread cannot be started;
    // errnum then holds the reason (an errno value).
    static std::shared_ptr<TimerService> acquire(int& errnum);

    // The number of service threads that have started and not yet ended.
    static int liveThreadCount();

    // Stops the thread and joins it. Called on the service thread itself (a callback let go
    // of the last holder) it lets the thread end by itself after that callback.
    ~TimerService();
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;

    // Runs the callback once on the service thread when the delay has passed (a negative
    // delay counts as 0). Entries due at the same time run in the order they were made.
    // Returns the entry's id, never 0.
    EntryId schedule(std::chrono::milliseconds delay, Callback callback);

    // Removes a pending entry. False when it has already been taken to run (it may be
    // running now) or does not exist; the call never waits for a running callback.
    bool cancel(EntryId id);

    // True when called on the service thread.
    bool onServiceThread() const;

    // The queue of entries, shared by the service object and its thread.
    struct State;

private:
    TimerService();

    std::shared_ptr<State> state;
    std::thread thread;
};

}  // namespace platform
