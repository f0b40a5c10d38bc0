// Speed of the GUI toolkit's background machinery: messages handled per second by a
// one-worker message loop fed by one or four producer threads, and how late a 16 ms one-shot
// timer fires (its slot runs on the timer service thread here, with no GUI dispatcher).
#include "gui/core/thread.h"
#include "gui/core/timer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The total sent per iteration, split evenly among the producers; 1,000,000 divides exactly by
// both 1 and 4, so the posted count always reaches the loop's target.
constexpr int kMessages = 1000000;

// The worker counts messages in `counted` without a lock and publishes that count to `handled`
// under the mutex only now and then, which wakes waitForAll on the benchmark thread once the
// target is reached.
class CountingLoop : public Gui::MessageLoopThread {
public:
    CountingLoop() : MessageLoopThread(1) {}
    // Stopping here runs before this class's mutex and condition variable are destroyed, since
    // derived members go before the base destructor runs.
    ~CountingLoop() override { stop(); }

    // Must be called before any producer posts, so that the wait compares against this iteration's
    // total and not the last one's.
    void expect(long total) {
        std::lock_guard<std::mutex> lock(mutex);
        target = total;
        handled = 0;
    }
    void waitForAll() {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return handled >= target; });
    }

protected:
    void handleMessage(MessagePtr message, int) override {
        benchmark::DoNotOptimize(message->type);
        // The lock is taken only on every 4096th message and on the last: for 1,000,000 that is
        // 244 multiples of 4096 plus the final message, 245 times in all.
        if (++counted % 4096 != 0 && counted < target) return;
        std::lock_guard<std::mutex> lock(mutex);
        handled = counted;
        if (handled >= target) {
            // Resetting here lets the next iteration count from zero.
            counted = 0;
            done.notify_all();
        }
    }

private:
    std::mutex mutex;
    std::condition_variable done;
    long target = 0;
    long handled = 0;
    long counted = 0;  // worker only
};

void BM_MessageLoopThroughput(benchmark::State& state) {
    const int producers = static_cast<int>(state.range(0));
    CountingLoop loop;
    loop.start();
    for (auto _ : state) {
        loop.expect(kMessages);
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&loop, share = kMessages / producers] {
                for (int i = 0; i < share; ++i) loop.post(std::make_unique<Gui::Thread::Message>(1));
            });
        }
        for (auto& thread : threads) thread.join();
        // The producers have only queued their messages by now; this waits until the worker has
        // handled them all.
        loop.waitForAll();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_MessageLoopThroughput)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TimerLatency16ms(benchmark::State& state) {
    Gui::TimerWindows timer;
    std::mutex mutex;
    std::condition_variable fired;
    bool done = false;
    std::chrono::steady_clock::time_point firedAt;
    timer.timeout.connect([&](Gui::TimerInterface*) {
        std::lock_guard<std::mutex> lock(mutex);
        firedAt = std::chrono::steady_clock::now();
        done = true;
        fired.notify_all();
    });
    double totalLatency = 0, worstLatency = 0;
    for (auto _ : state) {
        // Cleared before the timer starts, so the wait cannot return on the previous iteration's
        // firing.
        done = false;
        const auto started = std::chrono::steady_clock::now();
        // One sixtieth of a second, about 16.67 ms.
        timer.start(1.0 / 60.0);
        {
            std::unique_lock<std::mutex> lock(mutex);
            fired.wait(lock, [&] { return done; });
        }
        timer.stop();
        const double latency = std::chrono::duration<double>(firedAt - started).count();
        // Manual time reports the delay from start to the slot's timestamp, not the time the
        // benchmark thread takes to wake.
        state.SetIterationTime(latency);
        totalLatency += latency;
        if (latency > worstLatency) worstLatency = latency;
    }
    state.counters["mean_ms"] = 1000.0 * totalLatency / static_cast<double>(state.iterations());
    state.counters["worst_ms"] = 1000.0 * worstLatency;
}
BENCHMARK(BM_TimerLatency16ms)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
