/*
 * Implements worker threads and message-loop threads. Thread starts a fixed set of workers under
 * startMutex; each enters threadMain, which names the OS thread, runs run() and then the
 * process-wide exit hook, stores any exception in lastError and finally marks its slot ended.
 * MessageLoopThread adds a deque guarded by one mutex and two condition variables: post pushes,
 * and each worker's run loop takes messages and hands them to handleMessage until it takes a quit
 * message. stop empties the queue and posts one quit message per worker before joining, and start
 * first removes leftover quit messages so that a restart does not end at once.
 */
#include "gui/core/thread.h"

#include "platform/clock.h"

#include <pthread.h>

#include <chrono>
#include <exception>
#include <stdexcept>

namespace Gui {

namespace {

// Linux keeps 15 bytes of a thread name (16 with the terminating zero).
constexpr std::size_t kMaxOsThreadNameBytes = 15;

// Function-local statics are built on first use, so the hook and its mutex exist before any worker
// reads them, whatever the static initialisation order.
std::mutex& exitHookMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& exitHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

uint32_t getSystemMilliseconds() {
    int64_t count = 0;
    platform::monotonicCounter(count);
    // Divides by ticks per millisecond: with a frequency of 1,000,000,000 the divisor is
    // 1,000,000, so a count of 5,000,000,000 gives 5000. The cast through uint64_t keeps the low
    // 32 bits, so the result wraps at 2^32 ms.
    const int64_t milliseconds = count / (platform::monotonicFrequency() / 1000);
    return static_cast<uint32_t>(static_cast<uint64_t>(milliseconds));
}

void setWorkerExitHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(exitHookMutex());
    exitHook() = std::move(hook);
}

// substr keeps a shorter name whole; "render-worker-main" (18 bytes) becomes "render-worker-m".
std::string osThreadName(const std::string& name) { return name.substr(0, kMaxOsThreadNameBytes); }

// ---------------------------------------------------------------------------------------
// Thread

Thread::Thread(int workerCount) {
    // Each Worker sits on the heap because its std::atomic cannot be moved, which a vector of
    // plain Workers would need when it grows.
    for (int i = 0; i < workerCount; ++i) workers.push_back(std::make_unique<Worker>());
}

Thread::~Thread() {
    // In a base destructor the virtual wait() resolves to Thread::wait, so a MessageLoopThread
    // does not throw here; it has already stopped in its own destructor.
    requestStop();
    wait();
}

void Thread::setName(const char* newName) { name = newName != nullptr ? newName : ""; }

void Thread::joinEndedWorkers() {
    // Every slot is checked before any is joined, so a throw leaves all threads as they were.
    for (const auto& worker : workers) {
        if (worker->thread.joinable() && !worker->ended.load(std::memory_order_acquire))
            throw ErrorValue("Thread::start: a worker is still running; stop the thread before starting it again.");
    }
    for (const auto& worker : workers) {
        if (worker->thread.joinable()) worker->thread.join();
    }
}

void Thread::start() {
    joinEndedWorkers();
    // Cleared before any worker is spawned, so new workers do not see the flag of the previous
    // stop.
    stopRequested.store(false, std::memory_order_release);
    // Held until every slot holds its thread, so that a worker never sees a slot before
    // its thread object has been stored (a worker that stops its own object joins them).
    std::lock_guard<std::mutex> lock(startMutex);
    for (int i = 0; i < workerCount(); ++i) {
        // Reset before the thread exists, so a later start cannot mistake a fresh worker for an
        // ended one.
        workers[i]->ended.store(false, std::memory_order_release);
        workers[i]->thread = std::thread(&Thread::threadMain, this, i);
    }
}

void Thread::stop() {
    requestStop();
    wait();
}

void Thread::wait() {
    for (const auto& worker : workers) {
        if (worker->thread.joinable()) worker->thread.join();
    }
}

// A worker that has ended but was not yet joined still counts as running.
bool Thread::isRunning() const {
    for (const auto& worker : workers) {
        if (worker->thread.joinable()) return true;
    }
    return false;
}

ErrorValue Thread::error() const {
    std::lock_guard<std::mutex> lock(errorMutex);
    return lastError;
}

void Thread::clearError() {
    std::lock_guard<std::mutex> lock(errorMutex);
    lastError = ErrorValue();
}

void Thread::storeError(const ErrorValue& value) {
    std::lock_guard<std::mutex> lock(errorMutex);
    lastError = value;
}

void Thread::threadMain(int index) {
    { std::lock_guard<std::mutex> started(startMutex); }
    if (!name.empty()) pthread_setname_np(pthread_self(), osThreadName(name).c_str());

    // Each stage catches on its own, so that the exit hook runs also after run() failed.
    auto guarded = [this](const std::function<void()>& body) {
        try {
            body();
        } catch (const ErrorValue& e) {
            storeError(e);
        } catch (const std::exception& e) {
            ErrorValue value;
            value.set("%s", e.what());
            storeError(value);
        } catch (...) {
            storeError(ErrorValue("unknown exception"));
        }
    };
    guarded([this, index] { run(index); });
    guarded([] {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(exitHookMutex());
            hook = exitHook();
        }
        if (hook) hook();
    });
    // Set last, after the hook, so joinEndedWorkers treats a worker as ended only when nothing but
    // its return is left.
    workers[index]->ended.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------
// MessageLoopThread::Queue

MessageLoopThread::Queue::~Queue() = default;

void MessageLoopThread::Queue::push(MessagePtr message, bool atBack, bool noWait) {
    {
        std::unique_lock<std::mutex> lock(mutex);
        // With noWait the wait is skipped, so the queue may grow past its capacity.
        if (capacity > 0 && !noWait)
            notFull.wait(lock, [this] { return capacity <= 0 || static_cast<int>(messages.size()) < capacity; });
        if (atBack)
            messages.push_back(std::move(message));
        else
            messages.push_front(std::move(message));
    }
    // Notified after the lock is released, so the woken taker does not block at once on the mutex.
    notEmpty.notify_one();
}

void MessageLoopThread::Queue::wakeProducers() {
    bool bounded = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        bounded = capacity > 0;
    }
    // Producers wait on notFull only when the queue is bounded, so an unbounded queue needs no
    // wake-up.
    if (bounded) notFull.notify_all();
}

MessageLoopThread::MessagePtr MessageLoopThread::Queue::take() {
    MessagePtr message;
    bool bounded = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        notEmpty.wait(lock, [this] { return !messages.empty(); });
        message = std::move(messages.front());
        messages.pop_front();
        bounded = capacity > 0;
    }
    // notify_all because any number of producers may be waiting for the single slot just freed.
    if (bounded) notFull.notify_all();
    return message;
}

MessageLoopThread::MessagePtr MessageLoopThread::Queue::takeFor(uint32_t milliseconds) {
    MessagePtr message;
    {
        std::unique_lock<std::mutex> lock(mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        notEmpty.wait_until(lock, deadline, [this] { return !messages.empty(); });
        // On timeout the predicate is still false; takeFor(0) returns at once unless a message is
        // already queued.
        if (messages.empty()) return nullptr;
        message = std::move(messages.front());
        messages.pop_front();
    }
    wakeProducers();
    return message;
}

int MessageLoopThread::Queue::size() const {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(messages.size());
}

int MessageLoopThread::Queue::count(int32_t type) const {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (const auto& message : messages) n += message->type == type ? 1 : 0;
    return n;
}

void MessageLoopThread::Queue::clear() {
    std::deque<MessagePtr> removed;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The swapped-out messages are destroyed when `removed` leaves scope, after the lock is
        // released.
        removed.swap(messages);
    }
    wakeProducers();
}

void MessageLoopThread::Queue::removeIf(const std::function<bool(Message*)>& predicate) {
    if (!predicate) throw std::bad_function_call();
    std::deque<MessagePtr> removed;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Ask the predicate about every message first: if it throws, nothing has moved.
        std::vector<bool> selected;
        selected.reserve(messages.size());
        // The predicate runs under the queue mutex, so calling this queue's methods from it would
        // deadlock on the non-recursive mutex.
        for (const auto& message : messages) selected.push_back(predicate(message.get()));
        std::deque<MessagePtr> kept;
        for (std::size_t i = 0; i < messages.size(); ++i)
            (selected[i] ? removed : kept).push_back(std::move(messages[i]));
        messages.swap(kept);
    }
    // The removed messages are deleted here, outside the lock: a message's destructor may
    // take locks of its own.
    wakeProducers();
}

void MessageLoopThread::Queue::remove(int32_t type) {
    removeIf([type](Message* message) { return message->type == type; });
}

void MessageLoopThread::Queue::setCapacity(int newCapacity) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        capacity = newCapacity;
    }
    // Wakes every producer even when the bound shrinks, so each one rechecks against the new
    // capacity.
    notFull.notify_all();
}

// ---------------------------------------------------------------------------------------
// MessageLoopThread

MessageLoopThread::MessageLoopThread(int workerCount) : Thread(workerCount) {}

MessageLoopThread::~MessageLoopThread() {
    // Resolves to MessageLoopThread::stop; the clear then deletes messages still queued when no
    // worker was running.
    stop();
    queue.clear();
}

void MessageLoopThread::start() {
    // Runs first, so a worker that is still running throws before its queue is touched.
    joinEndedWorkers();
    // A worker that ended after its current message when it found stopRequested set left
    // its quit message behind; a restarted worker would take it and end at once.
    queue.remove(kQuitMessageType);
    Thread::start();
}

void MessageLoopThread::stop() {
    // With no running worker nothing happens, and messages posted meanwhile stay queued.
    if (!isRunning()) return;
    queue.clear();
    // The quit messages go in even when a bounded queue is full: workers that already ended
    // take none, and waiting for room could then last for ever.
    for (int i = 0; i < workerCount(); ++i)
        queue.push(std::make_unique<Message>(kQuitMessageType), true, true);
    // Set after the quit messages: a worker between messages ends on the flag instead, and the
    // quit message it leaves is removed by the next start.
    requestStop();
    Thread::wait();
}

void MessageLoopThread::wait() { throw ErrorValue("You cannot wait on a MessageLoopThread, call stop instead!"); }

void MessageLoopThread::post(MessagePtr message, bool atBack, bool noWait) {
    queue.push(std::move(message), atBack, noWait);
}

int MessageLoopThread::messageCount() const { return queue.size(); }
int MessageLoopThread::messageCount(int32_t type) const { return queue.count(type); }

void MessageLoopThread::removeMessages(const std::function<bool(Message*)>& predicate) {
    queue.removeIf(predicate);
}

void MessageLoopThread::removeMessages(int32_t type) { queue.remove(type); }

void MessageLoopThread::clearMessages() { queue.clear(); }

void MessageLoopThread::run(int threadIndex) {
    onStart();
    // The flag is checked only between messages; a worker blocked in take() wakes only for a
    // message, which is why stop posts one quit message per worker.
    while (!isStopRequested()) {
        MessagePtr message = queue.take();
        if (message->type == kQuitMessageType) break;
        handleMessage(std::move(message), threadIndex);
    }
    onStop();
}

}  // namespace Gui
