/*
 * Tests for a worker-thread base class, its message-loop subclass and the message queue that
 * subclass uses. A recording subclass overrides the start, handle and stop hooks. Each test can
 * then post typed messages, start workers, and read back under one mutex which types were handled,
 * the worker's OS thread name and how many stop hooks ran. The cases cover ordering and front
 * posts, bounded-queue blocking, removal by type or predicate, restarts after a failing start
 * hook, thread naming, a process-wide worker exit hook and stop called from inside a worker. Every
 * wait is bounded by kGiveUp, so a broken loop fails the test instead of hanging it.
 */
#include "gui/core/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using Gui::MessageLoopThread;
using Message = Gui::Thread::Message;
using namespace std::chrono_literals;

// Long enough never to be reached by a working test, short enough to end a broken one.
constexpr auto kGiveUp = 10s;

// Message types of the test loop.
constexpr int32_t kPlain = 1;
constexpr int32_t kWaitForStop = 7;  // the handler returns only once stop was requested
constexpr int32_t kReadName = 8;     // the handler records the worker's OS thread name

// A message loop that records what its workers did.
class RecordingLoop : public MessageLoopThread {
public:
    explicit RecordingLoop(int workers = 1) : MessageLoopThread(workers) {}
    // Stopping here matters because the base destructor runs only after mutex, handled and name
    // are destroyed, and a worker still running then would touch them.
    ~RecordingLoop() override { stop(); }

    // Called by onStart on each worker before any message is handled; tests set a throwing
    // function here to make the start fail, and an empty hook does nothing.
    std::function<void()> startHook;

    // With atBack false the message goes to the front of the queue, which is why
    // HandlesInOrderAndAFrontPostOvertakes sees type 9 first.
    void postType(int32_t type, bool atBack = true) { post(std::make_unique<Message>(type), atBack); }

    // Waits until at least n messages were handled; false when that never happens.
    bool waitForHandled(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for with a predicate returns the predicate's last value, so this is false only when
        // kGiveUp passed with fewer than n handled; handleMessage's notify_all wakes it on each
        // message.
        return changed.wait_for(lock, kGiveUp, [&] { return handled.size() >= n; });
    }
    bool waitForError() {
        // Polls error() every millisecond until isError is set and returns false once kGiveUp has
        // passed.
        const auto deadline = std::chrono::steady_clock::now() + kGiveUp;
        while (!error().isError) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    std::vector<int32_t> handledTypes() {
        // Returns a copy taken under the lock, so the caller can compare it while workers keep
        // appending.
        std::lock_guard<std::mutex> lock(mutex);
        return handled;
    }
    std::string workerName() {
        std::lock_guard<std::mutex> lock(mutex);
        return name;
    }
    int stops() {
        std::lock_guard<std::mutex> lock(mutex);
        return onStopCalls;
    }

protected:
    void onStart() override {
        if (startHook) startHook();
    }
    void handleMessage(MessagePtr message, int) override {
        // kWaitForStop spins before the lock is taken, so the test thread's accessors stay usable
        // while the worker waits for stop.
        if (message->type == kWaitForStop) {
            while (!isStopRequested()) std::this_thread::sleep_for(1ms);
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (message->type == kReadName) {
            char buffer[64] = {};
            // Runs on the worker, so this reads the worker's own name; Linux caps thread names at
            // 15 characters plus the terminator, well inside the 64-byte buffer.
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            name = buffer;
        }
        handled.push_back(message->type);
        changed.notify_all();
    }
    void onStop() override {
        std::lock_guard<std::mutex> lock(mutex);
        // Counts once per worker, which StopEndsEveryWorker checks as 2 for two workers.
        ++onStopCalls;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int32_t> handled;
    std::string name;
    int onStopCalls = 0;
};

// All four messages are queued before start, so messageCount reports them with no worker running;
// the front post runs first and the others run in posting order.
TEST(MessageLoopThread, HandlesInOrderAndAFrontPostOvertakes) {
    RecordingLoop loop;
    loop.postType(1);
    loop.postType(2);
    loop.postType(3);
    loop.postType(9, false);
    EXPECT_EQ(loop.messageCount(), 4);
    loop.start();
    ASSERT_TRUE(loop.waitForHandled(4));
    EXPECT_EQ(loop.handledTypes(), (std::vector<int32_t>{9, 1, 2, 3}));
    loop.stop();
    EXPECT_FALSE(loop.isRunning());
}

// Capacity 2 with two messages queued: the producer's third push must block until take frees a
// slot, and the 50 ms sleep is the window in which pushed has to stay false.
TEST(MessageLoopQueue, BoundedQueueBlocksAProducerUnlessNoWait) {
    MessageLoopThread::Queue queue;
    queue.setCapacity(2);
    queue.push(std::make_unique<Message>(1));
    queue.push(std::make_unique<Message>(2));

    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        queue.push(std::make_unique<Message>(3));
        pushed = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(pushed) << "a third post must wait for room";
    EXPECT_EQ(queue.size(), 2);

    EXPECT_EQ(queue.take()->type, 1);
    producer.join();
    EXPECT_TRUE(pushed);
    // The blocked push of 3 completed once 1 was taken, so the size is back at the capacity of 2.
    EXPECT_EQ(queue.size(), 2);

    // The third argument lets this push go past the full capacity instead of blocking, leaving 3
    // messages.
    queue.push(std::make_unique<Message>(4), true, true);
    EXPECT_EQ(queue.size(), 3) << "noWait passes a full queue";
}

TEST(MessageLoopQueue, TakeForZeroAndTakeForWakesProducers) {
    MessageLoopThread::Queue queue;
    // takeFor(0) returns null at once on an empty queue instead of waiting.
    EXPECT_EQ(queue.takeFor(0), nullptr);
    queue.push(std::make_unique<Message>(5));
    auto message = queue.takeFor(0);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->type, 5);

    // With capacity 1 and one message queued, the producer blocks; the takeFor below must wake it,
    // or the join never returns.
    queue.setCapacity(1);
    queue.push(std::make_unique<Message>(6));
    std::thread producer([&] { queue.push(std::make_unique<Message>(7)); });
    ASSERT_NE(queue.takeFor(0), nullptr);
    producer.join();  // hangs if takeFor left the producer waiting
    EXPECT_EQ(queue.takeFor(0)->type, 7);
}

// Each case starts from 1, 2, 3, 2, 1 and drains the survivors with takeFor(0), which shows that
// removal keeps their order; for example, removing type 2 leaves 1, 3, 1.
TEST(MessageLoopQueue, RemovesAndCountsByTypeAndPredicate) {
    struct Case {
        const char* what;
        std::function<void(MessageLoopThread::Queue&)> remove;
        std::vector<int32_t> left;
    };
    const std::vector<Case> cases = {
        {"by type", [](auto& q) { q.remove(2); }, {1, 3, 1}},
        {"by predicate", [](auto& q) { q.removeIf([](Message* m) { return m->type == 1; }); }, {2, 3, 2}},
        {"nothing matches", [](auto& q) { q.remove(8); }, {1, 2, 3, 2, 1}},
        {"clear", [](auto& q) { q.clear(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageLoopThread::Queue queue;
        for (int32_t type : {1, 2, 3, 2, 1}) queue.push(std::make_unique<Message>(type));
        EXPECT_EQ(queue.count(2), 2);
        c.remove(queue);
        std::vector<int32_t> left;
        while (auto m = queue.takeFor(0)) left.push_back(m->type);
        EXPECT_EQ(left, c.left);
    }
}

TEST(MessageLoopQueue, EmptyPredicateThrowsAndKeepsEveryMessage) {
    MessageLoopThread::Queue queue;
    queue.push(std::make_unique<Message>(1));
    queue.push(std::make_unique<Message>(2));
    // Calling an empty std::function throws bad_function_call.
    EXPECT_THROW(queue.removeIf(nullptr), std::bad_function_call);
    // The predicate matches type 1 and then throws on type 2, yet both messages stay, so the
    // matched message is not removed when a later predicate call fails.
    EXPECT_THROW(queue.removeIf([](Message* m) -> bool {
        if (m->type == 2) throw std::runtime_error("predicate failed");
        return true;
    }), std::runtime_error);
    EXPECT_EQ(queue.size(), 2);
    EXPECT_EQ(queue.takeFor(0)->type, 1);
    EXPECT_EQ(queue.takeFor(0)->type, 2);
}

// The loop's counting and removal calls act on its queue exactly as the queue tests above do, here
// before any worker starts.
TEST(MessageLoopThread, MessageCountAndRemovalThroughTheLoop) {
    RecordingLoop loop;
    for (int32_t type : {1, 2, 2, 3}) loop.postType(type);
    EXPECT_EQ(loop.messageCount(), 4);
    EXPECT_EQ(loop.messageCount(2), 2);
    loop.removeMessages(2);
    EXPECT_EQ(loop.messageCount(), 2);
    loop.removeMessages([](Message* m) { return m->type == 3; });
    EXPECT_EQ(loop.messageCount(), 1);
    loop.clearMessages();
    EXPECT_EQ(loop.messageCount(), 0);
}

// wait throws the same ErrorValue both before start and while a worker runs; ADD_FAILURE catches
// any return from wait.
TEST(MessageLoopThread, WaitThrowsEvenWhenNoWorkerRuns) {
    RecordingLoop loop;
    for (bool started : {false, true}) {
        if (started) loop.start();
        try {
            loop.wait();
            ADD_FAILURE() << "wait returned";
        } catch (const ErrorValue& e) {
            EXPECT_EQ(e.message, "You cannot wait on a MessageLoopThread, call stop instead!");
        }
    }
}

TEST(MessageLoopThread, StopEndsEveryWorker) {
    RecordingLoop loop(2);
    loop.start();
    EXPECT_TRUE(loop.isRunning());
    loop.stop();
    EXPECT_FALSE(loop.isRunning());
    // Stop ends both workers and onStop runs once for each.
    EXPECT_EQ(loop.stops(), 2);
}

// stop on a loop that never started leaves the queue alone, so the message is still handled after
// a later start.
TEST(MessageLoopThread, StopOfAStoppedLoopKeepsItsMessages) {
    RecordingLoop loop;
    loop.postType(kPlain);
    loop.stop();
    EXPECT_EQ(loop.messageCount(), 1);
    loop.start();
    ASSERT_TRUE(loop.waitForHandled(1));
}

// Each case throws from onStart. An ErrorValue keeps its message, a std::exception keeps what(),
// and any other type is stored as "unknown exception". The worker then ends without handling
// anything and without calling onStop, while both messages stay queued.
TEST(MessageLoopThread, AFailingOnStartEndsTheWorkerAndKeepsTheQueue) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {"ErrorValue", [] { throw ErrorValue(3, "no GL context"); }, "no GL context"},
        {"standard exception", [] { throw std::runtime_error("bad start"); }, "bad start"},
        {"other type", [] { throw 42; }, "unknown exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingLoop loop;
        loop.startHook = c.fail;
        loop.postType(kPlain);
        loop.postType(kPlain);
        loop.start();
        ASSERT_TRUE(loop.waitForError());
        EXPECT_EQ(loop.error().message, c.stored);
        EXPECT_EQ(loop.messageCount(), 2);
        EXPECT_TRUE(loop.handledTypes().empty());
        EXPECT_TRUE(loop.isRunning()) << "an ended worker stays unjoined until stop";
        EXPECT_EQ(loop.stops(), 0);

        // The ended worker is joined by start, which must not overwrite a joinable thread.
        // The error is stored a moment before the worker counts as ended; until then start
        // refuses.
        loop.startHook = nullptr;
        // Cleared so that the final check shows that the successful restart stored no new error.
        loop.clearError();
        // The retry loop is bounded by kGiveUp; ASSERT_LT ends the test if start still refuses
        // after that.
        const auto deadline = std::chrono::steady_clock::now() + kGiveUp;
        for (;;) {
            try {
                loop.start();
                break;
            } catch (const ErrorValue&) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline);
                std::this_thread::sleep_for(1ms);
            }
        }
        ASSERT_TRUE(loop.waitForHandled(2));
        EXPECT_FALSE(loop.error().isError);
    }
}

TEST(MessageLoopThread, StartWhileAWorkerRunsThrows) {
    RecordingLoop loop;
    loop.start();
    // A second start throws while a worker runs, and the running worker keeps handling messages.
    EXPECT_THROW(loop.start(), ErrorValue);
    loop.postType(kPlain);
    ASSERT_TRUE(loop.waitForHandled(1)) << "the running worker goes on";
}

TEST(MessageLoopThread, StopThenStartHandlesTheMessagesPostedAfterwards) {
    RecordingLoop loop;
    loop.start();
    loop.postType(kWaitForStop);
    // The worker is inside the handler when stop runs, so it ends on stopRequested and the
    // quit message stays behind.
    while (loop.messageCount() != 0) std::this_thread::sleep_for(1ms);
    loop.stop();
    // Stop left exactly one quit message of kQuitMessageType behind.
    ASSERT_EQ(loop.messageCount(Gui::Thread::kQuitMessageType), 1);

    loop.postType(kPlain);
    loop.start();
    ASSERT_TRUE(loop.waitForHandled(2));
    // The leftover quit message is not among the first two handled types, and the restarted worker
    // is still running.
    EXPECT_EQ(loop.handledTypes(), (std::vector<int32_t>{kWaitForStop, kPlain}));
    EXPECT_TRUE(loop.isRunning());
}

// Runs a whole loop on a thread named "creator" and returns the name the worker reported, or an
// empty string if the message was not handled within kGiveUp.
std::string nameOfWorker(const char* name) {
    std::string result;
    // Started from a thread of a known name, since an unnamed worker keeps its creator's.
    std::thread creator([&] {
        pthread_setname_np(pthread_self(), "creator");
        RecordingLoop loop;
        if (name != nullptr) loop.setName(name);
        loop.postType(kReadName);
        loop.start();
        if (loop.waitForHandled(1)) result = loop.workerName();
    });
    creator.join();
    return result;
}

TEST(MessageLoopThread, WorkerNamesAreSetOnlyWhenNotEmptyAndCut) {
    // "FileSystemScanner" has 17 characters and keeps the first 15 under the Linux limit; an empty
    // or null name sets nothing, so the worker keeps "creator".
    EXPECT_EQ(nameOfWorker("FileSystemScanner"), "FileSystemScann");
    EXPECT_EQ(nameOfWorker("Thumbnails"), "Thumbnails");
    EXPECT_EQ(nameOfWorker(""), "creator");
    EXPECT_EQ(nameOfWorker(nullptr), "creator");
}

// The exit hook is process-wide and runs once per ended worker: 2 after a normal stop of two
// workers, 4 after both workers also end through a throwing onStart. It is reset to nullptr so
// that later tests are unaffected.
TEST(Thread, ExitHookRunsOnceForEveryWorkerAlsoAfterAFailure) {
    std::atomic<int> runs{0};
    Gui::setWorkerExitHook([&] { ++runs; });
    {
        RecordingLoop loop(2);
        loop.start();
        loop.stop();
        EXPECT_EQ(runs, 2);

        loop.startHook = [] { throw std::runtime_error("fails"); };
        loop.start();
        loop.stop();
        EXPECT_EQ(runs, 4);
    }
    Gui::setWorkerExitHook(nullptr);
}

// stop called on the worker's own thread must raise std::system_error with
// resource_deadlock_would_occur, the code std::thread::join gives when a thread joins itself. The
// worker then ends normally.
TEST(Thread, StopInsideAWorkerRaisesTheDeadlockError) {
    class SelfStopping : public Gui::Thread {
    public:
        SelfStopping() : Thread(1) {}
        ~SelfStopping() override { wait(); }
        std::atomic<bool> raised{false};

    protected:
        void run(int) override {
            try {
                stop();
            } catch (const std::system_error& e) {
                raised = e.code() == std::errc::resource_deadlock_would_occur;
            }
        }
    };
    SelfStopping thread;
    thread.start();
    thread.wait();
    EXPECT_TRUE(thread.raised);
    EXPECT_FALSE(thread.isRunning());
}

TEST(Thread, SystemMillisecondsMoveForward) {
    const uint32_t before = Gui::getSystemMilliseconds();
    std::this_thread::sleep_for(5ms);
    // The difference is taken in uint32_t, so a wrap of the 32-bit counter between the reads still
    // gives the elapsed time; for example, 4294967294 and then 3 gives 5.
    EXPECT_GE(static_cast<uint32_t>(Gui::getSystemMilliseconds() - before), 5u);
}

}  // namespace
