/*
 * Tests the timer service through its public calls: the order of entries by due time and by order
 * of scheduling, the delay as a lower bound, cancelling, the one shared thread and its end when
 * the last holder lets go, and callbacks that let go of the service or schedule and cancel. Log
 * collects the ids of callbacks that ran under its own mutex and lets the test thread wait for a
 * count, for at most kGiveUp. Each test lets go of its service before it ends, so the next acquire
 * starts a new service whose entry ids count from 1.
 */
#include "platform/timer_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::TimerService;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A generous bound on every wait, so a service that fails ends the test with a failed assertion
// instead of hanging it.
constexpr auto kGiveUp = 10s;

// Records which entries ran, in order.
struct Log {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> ran;

    TimerService::Callback entry(int id) {
        return [this, id] {
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(id);
            changed.notify_all();
        };
    }
    // False when n entries have not run within kGiveUp; the predicate also counts entries that ran
    // before the wait began.
    bool waitFor(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kGiveUp, [&] { return ran.size() >= n; });
    }
};

// Polls because a thread that a callback detached ends on its own, after the holder's destructor
// has returned.
bool noServiceThreadLeft() {
    const auto deadline = Clock::now() + kGiveUp;
    while (TimerService::liveThreadCount() != 0) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::shared_ptr<TimerService> acquire() {
    // Starts at -1 so the check below shows that acquire set it.
    int errnum = -1;
    auto service = TimerService::acquire(errnum);
    EXPECT_NE(service, nullptr);
    EXPECT_EQ(errnum, 0);
    return service;
}

TEST(TimerService, RunsEntriesByDueTimeThenInOrderOfScheduling) {
    Log log;
    {
        auto service = acquire();
        // Entry 4 is due long after entry 3 even when this thread is held up between the
        // calls; 1 and 2 are due at once and 3 is made last, so the order is the clock's.
        service->schedule(500ms, log.entry(4));
        service->schedule(0ms, log.entry(1));
        service->schedule(-5ms, log.entry(2));  // counts as 0, made after entry 1
        service->schedule(20ms, log.entry(3));
        ASSERT_TRUE(log.waitFor(4));
    }
    // Leaving the scope lets go of the last holder, whose destructor joins the thread, so ran is
    // read only after the thread has stopped writing to it.
    EXPECT_EQ(log.ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST(TimerService, RunsAnEntryNoEarlierThanItsDelay) {
    Log log;
    auto service = acquire();
    const auto before = Clock::now();
    service->schedule(30ms, log.entry(1));
    ASSERT_TRUE(log.waitFor(1));
    // Only the lower bound is checked; how late the callback runs depends on scheduling.
    EXPECT_GE(Clock::now() - before, 30ms);
}

TEST(TimerService, CancelledEntriesNeverRun) {
    Log log;
    auto service = acquire();
    const auto cancelled = service->schedule(20ms, log.entry(1));
    service->schedule(40ms, log.entry(2));
    EXPECT_TRUE(service->cancel(cancelled));
    EXPECT_FALSE(service->cancel(cancelled));
    // 12345 was never handed out: this service has made only ids 1 and 2.
    EXPECT_FALSE(service->cancel(12345));
    ASSERT_TRUE(log.waitFor(1));
    // The second entry of a new service has id 2.
    EXPECT_FALSE(service->cancel(2)) << "an entry that ran is gone";
    EXPECT_EQ(log.ran, std::vector<int>{2});
}

TEST(TimerService, CancellingTheEntryTheThreadWaitsForIsSafe) {
    // The service thread sleeps until the first entry's due time; cancelling that entry
    // wakes it with the entry freed (a fault that shows under the address sanitizer).
    Log log;
    auto service = acquire();
    for (int round = 0; round < 3; ++round) {
        const auto waitedFor = service->schedule(10s, log.entry(1));
        // The pause lets the service thread reach its wait on the 10s due time before the cancel
        // frees the entry.
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(service->cancel(waitedFor));
        // Lets the thread wake, find the queue empty and wait again, so each round cancels an
        // entry the thread sleeps on.
        std::this_thread::sleep_for(5ms);
    }
    service->schedule(0ms, log.entry(2));
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(log.ran, std::vector<int>{2});
}

TEST(TimerService, OneThreadWhileHeldAndNoneAfterwards) {
    // A thread detached in an earlier test may still be ending; the counts below hold only from an
    // idle start.
    ASSERT_TRUE(noServiceThreadLeft());
    auto first = acquire();
    auto second = acquire();
    EXPECT_EQ(first, second);
    EXPECT_EQ(TimerService::liveThreadCount(), 1);
    first.reset();
    // second still holds the service, so letting go of first does not stop the thread.
    EXPECT_EQ(TimerService::liveThreadCount(), 1);
    second.reset();
    EXPECT_EQ(TimerService::liveThreadCount(), 0) << "the last holder joins the thread";
}

TEST(TimerService, ACallbackMayLetGoOfTheLastHolder) {
    Log log;
    auto service = acquire();
    std::shared_ptr<TimerService> held = service;
    service->schedule(0ms, [&held, done = log.entry(1)] {
        EXPECT_TRUE(held->onServiceThread());
        held.reset();  // the service ends on its own thread
        done();
    });
    // Whichever release comes later, this one or the callback's, is the last holder's: here it
    // joins the thread, in the callback it detaches it.
    service.reset();
    ASSERT_TRUE(log.waitFor(1));
    // The detached thread ends after the callback returns, so the count is polled rather than read
    // once.
    EXPECT_TRUE(noServiceThreadLeft());
}

TEST(TimerService, CallbacksMayScheduleAndCancel) {
    Log log;
    auto service = acquire();
    // The callback captures a raw pointer and adds no holder; the test holds the service until
    // entry 2 has run.
    TimerService* raw = service.get();
    const auto later = service->schedule(1h, log.entry(9));
    service->schedule(0ms, [&, raw, later] {
        raw->cancel(later);
        raw->schedule(0ms, log.entry(2));
        log.entry(1)();
    });
    ASSERT_TRUE(log.waitFor(2));
    // Entry 1 is logged last inside the callback yet comes first: entry 2, though due at once, can
    // run only after the callback returns, and entry 9 was cancelled by the callback.
    EXPECT_EQ(log.ran, (std::vector<int>{1, 2}));
}

}  // namespace
