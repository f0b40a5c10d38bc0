/*
 * Tests for a timer interface and its TimerWindows implementation, which arms one-shot expiries on
 * a platform timer-service thread shared by all timers. Each expiry emits timeout through a pumped
 * GUI queue when a PumpedGuiQueue exists, or on the service thread otherwise. A test starts a
 * timer, waits for the emission to be queued, pumps it and checks which slots ran. Cases cover the
 * conversion of seconds to milliseconds, a repeated start being ignored until stop, stop dropping
 * an already queued emission, destruction before or during an emission, a slot deleting its own
 * timer, and the service thread ending with the last timer.
 */
#include "gui/core/timer.h"

#include "gui/core/tests/pumped_gui_queue.h"
#include "platform/timer_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {
namespace timer_test {

using Gui::TimerInterface;
using Gui::TimerWindows;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kGiveUp = 10s;

template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = Clock::now() + kGiveUp;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Polled because the service thread may end a moment after the last timer is gone.
bool noServiceThreadLeft() { return eventually([] { return platform::TimerService::liveThreadCount() == 0; }); }

// Seconds are truncated to whole milliseconds, so 1/60 s (16.67 ms) gives 16 and 0.0009 s gives 0.
// Negative values and NaN give 0, and values past the 32-bit range, including infinity, clamp to
// 4294967295.
TEST(Timer, DueTimeIsTheTruncatedMilliseconds) {
    struct Case {
        double seconds;
        int64_t milliseconds;
    };
    const std::vector<Case> cases = {
        {0.1, 100},
        {1.0 / 60.0, 16},
        {1.5, 1500},
        {0.0009, 0},
        {0.0, 0},
        {-2.0, 0},
        {std::nan(""), 0},
        {1e300, 4294967295},
        {std::numeric_limits<double>::infinity(), 4294967295},
    };
    for (const auto& c : cases) EXPECT_EQ(TimerWindows::dueMilliseconds(c.seconds), c.milliseconds) << c.seconds;
}

// The bare interface's start and stop never emit, even with a zero delay.
TEST(Timer, TheInterfaceAloneNeverFires) {
    TimerInterface timer;
    int fired = 0;
    timer.timeout.connect([&](TimerInterface*) { ++fired; });
    timer.start(0);
    timer.stop();
    EXPECT_EQ(fired, 0);
}

// The emission becomes queued no sooner than 100 ms after the first start, is pumped once and
// passes the timer itself, and no second task follows.
TEST(Timer, StartingTwiceFiresOnceNoEarlierThanTheFirstDelay) {
    PumpedGuiQueue gui;
    TimerWindows timer;
    std::vector<TimerInterface*> emitters;
    timer.timeout.connect([&](TimerInterface* t) { emitters.push_back(t); });

    const auto started = Clock::now();
    timer.start(0.1);
    timer.start(0.1);
    ASSERT_TRUE(gui.waitForTasks(1));
    EXPECT_GE(Clock::now() - started, 100ms);
    EXPECT_EQ(gui.pump(), 1);
    EXPECT_EQ(emitters, std::vector<TimerInterface*>{&timer});

    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(gui.pending(), 0u) << "the second start was ignored";
}

// After firing, start is ignored until stop; stop on an idle timer changes nothing.
TEST(Timer, StartAfterFiringWaitsForStop) {
    PumpedGuiQueue gui;
    TimerWindows timer;
    int fired = 0;
    timer.timeout.connect([&](TimerInterface*) { ++fired; });

    timer.stop();  // idle: nothing happens
    timer.start(0);
    ASSERT_TRUE(gui.waitForTasks(1));
    gui.pump();
    EXPECT_EQ(fired, 1);

    timer.start(0);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(gui.pending(), 0u) << "a fired timer ignores start";

    timer.stop();
    timer.start(0);
    ASSERT_TRUE(gui.waitForTasks(1));
    gui.pump();
    EXPECT_EQ(fired, 2);
}

// The slot stops and restarts its own timer twice, giving three emissions in both dispatch modes;
// fired is atomic because on the service thread the slot runs off the test thread.
TEST(Timer, StopAndStartInsideTheSlotRearm) {
    for (bool throughGuiQueue : {true, false}) {
        SCOPED_TRACE(throughGuiQueue ? "through the GUI queue" : "on the service thread");
        std::unique_ptr<PumpedGuiQueue> gui;
        if (throughGuiQueue) gui = std::make_unique<PumpedGuiQueue>();
        TimerWindows timer;
        std::atomic<int> fired{0};
        timer.timeout.connect([&](TimerInterface* t) {
            if (++fired < 3) {
                t->stop();
                t->start(1.0 / 60.0);
            }
        });
        timer.start(0);
        ASSERT_TRUE(eventually([&] {
            if (gui) gui->pump();
            return fired == 3;
        }));
    }
}

TEST(Timer, AStopAfterTheExpiryDropsTheQueuedEmission) {
    PumpedGuiQueue gui;
    TimerWindows timer;
    int fired = 0;
    timer.timeout.connect([&](TimerInterface*) { ++fired; });

    timer.start(0);
    ASSERT_TRUE(gui.waitForTasks(1));
    // The emission task is already queued, yet stopping now means that pumping runs the task
    // without calling the slot.
    timer.stop();
    EXPECT_EQ(gui.pump(), 1);
    EXPECT_EQ(fired, 0);

    // Restarted before the queue was pumped: only the new expiry counts.
    timer.start(0);
    ASSERT_TRUE(gui.waitForTasks(1));
    timer.stop();
    // Stop and restart before pumping: the stale task is dropped and only the new expiry's
    // emission reaches the slot.
    timer.start(0.05);
    gui.pump();
    EXPECT_EQ(fired, 0);
    ASSERT_TRUE(gui.waitForTasks(1));
    gui.pump();
    EXPECT_EQ(fired, 1);
}

TEST(Timer, DestroyingWhileDueNeverReachesTheTimer) {
    {
        PumpedGuiQueue gui;
        bool fired = false;
        auto timer = std::make_unique<TimerWindows>();
        timer->timeout.connect([&](TimerInterface*) { fired = true; });
        timer->start(0);
        ASSERT_TRUE(gui.waitForTasks(1));
        // Destroying the timer with its emission queued: the task is still pumped, but the slot is
        // never called.
        timer.reset();
        EXPECT_EQ(gui.pump(), 1);
        EXPECT_FALSE(fired);
    }
    // Without a dispatcher the emission runs on the service thread, racing the destructor.
    // A timer kept alive keeps one service thread for the whole loop.
    auto keeper = std::make_unique<TimerWindows>();
    std::atomic<int> fired{0};
    for (int i = 0; i < 200; ++i) {
        auto timer = std::make_unique<TimerWindows>();
        timer->timeout.connect([&](TimerInterface*) { ++fired; });
        timer->start(0);
        // Odd iterations yield so that destruction lands at different points relative to the
        // expiry.
        if (i % 2 == 1) std::this_thread::yield();
        timer.reset();
    }
    keeper.reset();
    EXPECT_TRUE(noServiceThreadLeft());
}

// The slot sleeps 30 ms on the service thread, and the reset must block until it returns; the only
// timer's destruction also ends the service thread at once.
TEST(Timer, DestroyingWaitsForAnEmissionRunningOnTheServiceThread) {
    std::atomic<bool> entered{false}, finished{false};
    auto timer = std::make_unique<TimerWindows>();
    timer->timeout.connect([&](TimerInterface*) {
        entered = true;
        std::this_thread::sleep_for(30ms);
        finished = true;
    });
    timer->start(0);
    ASSERT_TRUE(eventually([&] { return entered.load(); }));
    timer.reset();
    EXPECT_TRUE(finished) << "the destructor returned while the slot still ran";
    EXPECT_EQ(platform::TimerService::liveThreadCount(), 0);
}

// The first slot deletes the timer, and the slot connected after it must not run, in both dispatch
// modes.
TEST(Timer, ASlotMayDestroyItsOwnTimer) {
    for (bool throughGuiQueue : {true, false}) {
        SCOPED_TRACE(throughGuiQueue ? "through the GUI queue" : "on the service thread");
        std::unique_ptr<PumpedGuiQueue> gui;
        if (throughGuiQueue) gui = std::make_unique<PumpedGuiQueue>();
        std::atomic<bool> destroyed{false}, laterSlotRan{false};
        TimerInterface* timer = new TimerWindows;
        timer->timeout.connect([&](TimerInterface* t) {
            delete t;
            destroyed = true;
        });
        timer->timeout.connect([&](TimerInterface*) { laterSlotRan = true; });
        timer->start(0);
        ASSERT_TRUE(eventually([&] {
            if (gui) gui->pump();
            return destroyed.load();
        }));
        EXPECT_FALSE(laterSlotRan);
        // On the service thread the last timer lets the thread end by itself.
        EXPECT_TRUE(noServiceThreadLeft());
    }
}

// Creating timers starts one service thread. A destroyed timer's pending 10-second expiry does not
// keep the thread alive, and the thread ends when the last timer is destroyed.
TEST(Timer, OneServiceThreadServesAllTimersAndEndsWithTheLast) {
    ASSERT_TRUE(noServiceThreadLeft());
    auto first = std::make_unique<TimerWindows>();
    auto second = std::make_unique<TimerWindows>();
    EXPECT_EQ(platform::TimerService::liveThreadCount(), 1);
    first->start(10.0);
    first.reset();
    EXPECT_EQ(platform::TimerService::liveThreadCount(), 1);
    second.reset();
    EXPECT_EQ(platform::TimerService::liveThreadCount(), 0);
}

// Slots connected to timeout run in the order they were connected.
TEST(Timer, SlotsRunInConnectionOrder) {
    PumpedGuiQueue gui;
    TimerWindows timer;
    std::vector<int> order;
    timer.timeout.connect([&](TimerInterface*) { order.push_back(1); });
    timer.timeout.connect([&](TimerInterface*) { order.push_back(2); });
    timer.start(0);
    ASSERT_TRUE(gui.waitForTasks(1));
    gui.pump();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace timer_test
}  // namespace
