/*
 * Runs scheduled callbacks on one background thread per live service: schedule and cancel edit a
 * queue ordered by due time and id under the state's mutex and notify its condition variable, and
 * serviceLoop sleeps until the first due time or a change, then takes the entry out and runs it
 * unlocked. acquire hands out the running service through a registry that holds only a weak
 * pointer, so a new service and thread start only once every holder has let go. The destructor
 * sets stopping and joins the thread, or detaches it when it runs on that thread. liveThreads
 * counts the threads that have started and not ended.
 */
#include "platform/timer_service.h"

#include "platform/system_error.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace platform {

using Clock = std::chrono::steady_clock;

// The thread holds its own copy of this, so the queue stays alive when the thread outlives the
// service object after a detach.
struct TimerService::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    // Starting at 1 and only rising, so 0 is never handed out as an id.
    EntryId nextId = 1;
    // Ordered by due time, then by id, so that entries due together run in order.
    std::map<std::pair<Clock::time_point, EntryId>, Callback> entries;
    // The due time of each id, which gives cancel the key into entries; schedule, cancel and the
    // loop add or remove an id in both maps together.
    std::unordered_map<EntryId, Clock::time_point> dueTimes;
};

namespace {

// Raised before the thread is created and lowered when serviceLoop returns, so after a join the
// count already excludes that thread.
std::atomic<int> liveThreads{0};

struct Registry {
    std::mutex mutex;
    // Weak, so the registry is no holder; once the last holder lets go, lock() yields null and
    // acquire starts a new service.
    std::weak_ptr<TimerService> current;
};

Registry& registry() {
    // Never destroyed: a timer that lives in static storage may let go of the service while
    // the program ends.
    static Registry* instance = new Registry;
    return *instance;
}

void serviceLoop(const std::shared_ptr<TimerService::State>& state) {
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->stopping) {
        if (state->entries.empty()) {
            // Woken by schedule or the destructor; a spurious wakeup just loops back to the
            // checks.
            state->changed.wait(lock);
            continue;
        }
        auto first = state->entries.begin();
        // A copy: the wait reads the deadline again after waking, and a cancel made
        // meanwhile has freed the entry.
        const Clock::time_point due = first->first.first;
        if (due > Clock::now()) {
            // Any schedule, cancel or stop wakes the thread early; the loop then takes the first
            // entry again, which may now be another.
            state->changed.wait_until(lock, due);
            continue;
        }
        // The entry leaves both maps before the lock is released, so from here on a cancel of its
        // id returns false.
        TimerService::Callback callback = std::move(first->second);
        state->dueTimes.erase(first->first.second);
        state->entries.erase(first);
        // The callback runs unlocked so it may schedule, cancel or let go of the last holder; the
        // mutex is not recursive, so holding it would deadlock those calls.
        lock.unlock();
        // An exception escaping the thread function would call std::terminate; catching here keeps
        // the thread serving later entries.
        try {
            callback();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Timer callback failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "Timer callback failed: unknown exception\n");
        }
        // Whatever the callback holds is released before the lock is taken again.
        callback = nullptr;
        lock.lock();
    }
}

}  // namespace

TimerService::TimerService() : state(std::make_shared<State>()) {}

std::shared_ptr<TimerService> TimerService::acquire(int& errnum) {
    errnum = 0;
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // Done under the registry's mutex, so two first callers cannot both start a thread.
    if (auto running = reg.current.lock()) return running;

    std::shared_ptr<TimerService> service(new TimerService());
    ++liveThreads;
    try {
        // The lambda copies the state pointer, keeping the queue alive for the loop even if this
        // object is destroyed after a detach.
        service->thread = std::thread([state = service->state] {
            serviceLoop(state);
            --liveThreads;
        });
    } catch (const std::system_error& e) {
        --liveThreads;
        // A zero code is replaced by EAGAIN so that a null result always comes with a nonzero
        // errnum; the service without a thread is destroyed on return, its destructor stopping
        // early.
        errnum = e.code().value() != 0 ? e.code().value() : EAGAIN;
        return nullptr;
    }
    // Registered only once the thread runs, so acquire never hands out a service without one.
    reg.current = service;
    return service;
}

int TimerService::liveThreadCount() { return liveThreads.load(); }

TimerService::~TimerService() {
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->stopping = true;
        // Pending callbacks may hold objects whose destructors take other locks.
    }
    state->changed.notify_all();
    // Not joinable only when starting the thread failed in acquire.
    if (!thread.joinable()) return;
    // Joining from the thread itself throws std::system_error (resource_deadlock_would_occur);
    // detached, the thread sees stopping after the callback returns and ends with its own copy of
    // the state.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

TimerService::EntryId TimerService::schedule(std::chrono::milliseconds delay, Callback callback) {
    // For example -5ms becomes 0, so the entry is due at the current time.
    if (delay.count() < 0) delay = std::chrono::milliseconds(0);
    const Clock::time_point due = Clock::now() + delay;
    EntryId id = 0;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // Ids rise with each call, so of two entries with the same due time the one scheduled
        // first sorts first in entries.
        id = state->nextId++;
        state->entries.emplace(std::make_pair(due, id), std::move(callback));
        state->dueTimes.emplace(id, due);
    }
    state->changed.notify_one();
    return id;
}

bool TimerService::cancel(EntryId id) {
    // Declared outside the locked scope: the removed callback, and whatever it holds, is destroyed
    // after the mutex is released.
    Callback removed;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        const auto found = state->dueTimes.find(id);
        if (found == state->dueTimes.end()) return false;
        const auto entry = state->entries.find(std::make_pair(found->second, id));
        removed = std::move(entry->second);
        state->entries.erase(entry);
        state->dueTimes.erase(found);
    }
    // Wakes the thread if it was waiting for this entry's due time.
    state->changed.notify_one();
    return true;
}

bool TimerService::onServiceThread() const { return thread.get_id() == std::this_thread::get_id(); }

}  // namespace platform
