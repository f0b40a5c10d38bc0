// Worker threads and message-loop threads of the GUI toolkit.
//
// Gui::Thread owns a fixed number of worker threads that are started together, share one
// name and each run the virtual run() with their own index. An ErrorValue, a standard
// exception or any other exception thrown in a worker ends only that worker and is stored
// for the owner (error(); anything that is neither is stored as "unknown exception").
//
// Gui::MessageLoopThread feeds its workers from one blocking queue of owned messages; a
// message of type -1 ends the one worker that takes it. The owning thread starts, stops and
// destroys the object; any thread may post. A deriving class stops the workers in its own
// destructor: the base destructors run after the derived part, whose handleMessage a worker
// still running would call.
#pragma once

#include "foundation/error_value.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Gui {

// The system's millisecond clock: the monotonic clock in milliseconds, wrapping at 2^32.
uint32_t getSystemMilliseconds();

// A function every worker runs just before it ends (after run() returned or threw). Empty
// by default; the application installs the clean-up of a thread's GL state here. An
// exception from the hook is stored like one from run().
void setWorkerExitHook(std::function<void()> hook);

// The OS thread name a worker gets for the given name: at most 15 bytes (the longest
// name the system keeps), the rest cut off.
std::string osThreadName(const std::string& name);

class Thread {
public:
    class Message {
    public:
        explicit Message(int32_t messageType) : type(messageType) {}
        virtual ~Message() = default;
        Message(const Message&) = delete;
        Message& operator=(const Message&) = delete;

        int32_t type;  // chosen by the deriving class; -1 ends one worker
    };
    using MessagePtr = std::unique_ptr<Message>;
    static constexpr int32_t kQuitMessageType = -1;

    explicit Thread(int workerCount);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // The name given to workers started later; empty means no name is set.
    void setName(const char* name);

    // Joins workers that have already ended, clears stopRequested and starts every worker.
    // Throws ErrorValue while a worker of an earlier start still runs (call stop first).
    void start();
    // Sets stopRequested, then waits for every worker.
    void stop();
    // Joins every worker not yet joined, in slot order. Called from a worker of this
    // object it raises std::system_error (resource deadlock would occur).
    void wait();
    // True while a slot holds a started thread that was not yet joined.
    bool isRunning() const;

    ErrorValue error() const;
    void clearError();

protected:
    virtual void run(int threadIndex) = 0;

    // Joins the workers that have ended; throws ErrorValue when one still runs.
    void joinEndedWorkers();
    bool isStopRequested() const { return stopRequested.load(std::memory_order_acquire); }
    void requestStop() { stopRequested.store(true, std::memory_order_release); }
    int workerCount() const { return static_cast<int>(workers.size()); }

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> ended{false};
    };

    void threadMain(int index);
    void storeError(const ErrorValue& value);

    std::mutex startMutex;
    mutable std::mutex errorMutex;
    ErrorValue lastError;
    std::vector<std::unique_ptr<Worker>> workers;
    std::atomic<bool> stopRequested{false};
    std::string name;
};

class MessageLoopThread : public Thread {
public:
    // The blocking message queue. Every operation takes the queue mutex; waits release it.
    class Queue {
    public:
        Queue() = default;
        ~Queue();
        Queue(const Queue&) = delete;
        Queue& operator=(const Queue&) = delete;

        // Appends the message (atBack) or puts it in front of all queued ones. A bounded
        // queue makes the caller wait for room unless noWait is set; with noWait it accepts
        // the message even when full.
        void push(MessagePtr message, bool atBack = true, bool noWait = false);
        // Blocks until a message is there and returns the front one.
        MessagePtr take();
        // Waits at most the given time for a message; null when the queue stayed empty.
        MessagePtr takeFor(uint32_t milliseconds);

        int size() const;
        int count(int32_t type) const;
        void clear();
        // Deletes every message the predicate selects; the rest keep their order. An empty
        // predicate raises std::bad_function_call and changes nothing.
        void removeIf(const std::function<bool(Message*)>& predicate);
        void remove(int32_t type);
        // 0 or less: unbounded.
        void setCapacity(int capacity);

    private:
        void wakeProducers();

        std::deque<MessagePtr> messages;
        int capacity = 0;
        mutable std::mutex mutex;
        std::condition_variable notEmpty;
        std::condition_variable notFull;
    };

    explicit MessageLoopThread(int workerCount);
    ~MessageLoopThread() override;

    // Discards quit messages left by an earlier stop, then starts the workers (see
    // Thread::start).
    void start();
    // When a worker runs: empties the queue, posts one quit message per worker, sets
    // stopRequested and joins every worker. Otherwise does nothing.
    void stop();
    // Always throws ErrorValue: a message-loop worker never ends by itself.
    [[noreturn]] void wait();

    void post(MessagePtr message, bool atBack = true, bool noWait = false);
    int messageCount() const;
    int messageCount(int32_t type) const;
    void removeMessages(const std::function<bool(Message*)>& predicate);
    void removeMessages(int32_t type);
    void clearMessages();

protected:
    void run(int threadIndex) final;
    virtual void onStart() {}
    // Owns the message from here on.
    virtual void handleMessage(MessagePtr message, int threadIndex) = 0;
    virtual void onStop() {}

    Queue queue;
};

}  // namespace Gui
