// Speed of the log history and the extraction page's two display widgets on a hidden
// window's context (run under xvfb-run):
// - the log window over 100,000 entries, one wheel notch per frame: refresh and drawing of
//   one frame, with an empty filter and with the filter "err" (p95 over the frames);
// - 100,000 messages logged from a worker while the window shows and the GUI thread draws:
//   messages per second, and the longest frame meanwhile;
// - the memory of a full store of 100-character messages over the empty store (run it alone,
//   --benchmark_filter=FullStore, so that no earlier case's freed memory is reused);
// - one frame of a message list with 10,000 messages, and setText of a 2,000-character text
//   on the progress bar.
#include "app/extraction_progress.h"
#include "app/log_history.h"
#include "app/log_window.h"
#include "app/message_list.h"
#include "gpu/frame_buffer.h"
#include "gpu/gpu.h"
#include "gpu/scoped_guards.h"
#include "gpu/texture.h"
#include "gui/core/gui_dispatcher.h"
#include "gui/core/kelm_resource.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/text_field.h"
#include "bench/gui_bench_window.h"
#include "bench/thread_cpu.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gui_bench;


// A text of 100 bytes for entry i; every fourth holds "error".
std::string message(int i) {
    std::string text = (i % 4 == 0 ? "Cannot read frame: error " : "Wrote the table of clip ") + std::to_string(i) + " ";
    while (text.size() < 100) text += "abcdefghij";
    text.resize(100);
    return text;
}

void fillStore(LogStore& store, int count) {
    for (int i = 0; i < count; ++i) {
        auto entry = std::make_unique<LogEntry>();
        entry->level = 1 + i % 4;
        entry->time = 1765690000 + i;
        entry->text = message(i);
        store.append(std::move(entry));
    }
}

// The GUI thread's queue of posted work, pumped once per frame.
struct GuiQueue {
    GuiQueue() {
        Gui::setGuiDispatcher([this](Gui::GuiTask task) {
            std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
        });
    }
    ~GuiQueue() { Gui::setGuiDispatcher({}); }
    void pump() {
        std::vector<Gui::GuiTask> now;
        {
            std::lock_guard lock(mutex);
            now.swap(tasks);
        }
        for (Gui::GuiTask& task : now) task();
    }
    std::mutex mutex;
    std::vector<Gui::GuiTask> tasks;
};

double percentile(const std::vector<double>& values, size_t percent) {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, sorted.size() * percent / 100)];
}
double percentile95(const std::vector<double>& values) { return percentile(values, 95); }

// Per frame: wall time, the drawing thread's CPU time and the process's (with the GL
// driver's threads), in milliseconds.
struct FrameTimes {
    std::vector<double> wall;
    std::vector<double> thread;
    std::vector<double> process;

    struct Mark {
        std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
        double thread = bench_cpu::threadMs();
        double process = bench_cpu::processMs();
    };
    void add(const Mark& from) {
        const Mark to;
        wall.push_back(std::chrono::duration<double, std::milli>(to.wall - from.wall).count());
        thread.push_back(to.thread - from.thread);
        process.push_back(to.process - from.process);
    }
    // p95 and median of each, as counters named after `prefix`.
    void report(benchmark::State& state, const std::string& prefix) const {
        state.counters[prefix + "p95_ms"] = percentile95(wall);
        state.counters[prefix + "median_ms"] = percentile(wall, 50);
        state.counters[prefix + "thread_cpu_p95_ms"] = percentile95(thread);
        state.counters[prefix + "thread_cpu_median_ms"] = percentile(thread, 50);
        state.counters[prefix + "process_cpu_median_ms"] = percentile(process, 50);
    }
};

// One frame per iteration: a wheel notch down (back to the top at the end), the refresh it
// triggers and the whole window drawn. state.range(0): 0 empty filter, 1 "err".
void BM_LogWindowWheelFrameOver100k(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    Target target;
    LogHistory history;
    fillStore(history.store(), 100000);
    history.openWindow(window());
    Dialog& dialog = *history.store().window();
    history.showWindow();
    if (state.range(0) == 1) dialog.filterField->setText("err");
    pylon::scoped_bind bound(target.texture.getFrameBuffer(false));
    FrameTimes frames;
    std::vector<double> refreshes;
    for (auto _ : state) {
        const FrameTimes::Mark start;
        Gui::Scrollbar& bar = *dialog.scrollBar;
        const int next = bar.value() + 220 > bar.range() - bar.pageSize() ? 0 : bar.value() + 220;
        bar.setValue(next);
        const auto refreshed = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT);
        window()->drawChildren();
        glFinish();
        frames.add(start);
        refreshes.push_back(std::chrono::duration<double, std::milli>(refreshed - start.wall).count());
    }
    frames.report(state, "");
    state.counters["refresh_p95_ms"] = percentile95(refreshes);
    history.closeWindow();
}
BENCHMARK(BM_LogWindowWheelFrameOver100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(300);

// A worker logs 100,000 messages while the GUI thread draws the shown window and runs the
// posted refreshes.
void BM_LogFromWorkerWhileTheWindowShows(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    Target target;
    LogHistory history;
    GuiQueue queue;
    history.openWindow(window());
    history.showWindow();
    pylon::scoped_bind bound(target.texture.getFrameBuffer(false));
    double workerSeconds = 0;
    FrameTimes frames;
    for (auto _ : state) {
        history.store().clear();
        queue.pump();
        std::atomic<bool> done{false};
        std::thread worker([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 100000; ++i) history.log(1 + i % 4, "%s", "Wrote the table of clip A001_C002 into the output folder");
            workerSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            done.store(true);
        });
        while (!done.load()) {
            const FrameTimes::Mark start;
            queue.pump();
            glClear(GL_COLOR_BUFFER_BIT);
            window()->drawChildren();
            glFinish();
            frames.add(start);
        }
        worker.join();
        queue.pump();
    }
    state.counters["messages_per_s"] = benchmark::Counter(100000.0 * static_cast<double>(state.iterations()) / workerSeconds);
    frames.report(state, "frame_");
    state.counters["frames"] = static_cast<double>(frames.wall.size());
    history.closeWindow();
}
BENCHMARK(BM_LogFromWorkerWhileTheWindowShows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

void BM_FullStoreMemory(benchmark::State& state) {
    double megabytes = 0;
    for (auto _ : state) {
        const size_t before = residentBytes();
        {
            LogHistory history;
            for (int i = 0; i < 100000; ++i) history.log(1 + i % 4, "%s", message(i).c_str());
            megabytes = static_cast<double>(residentBytes() - before) / (1024.0 * 1024.0);
            benchmark::DoNotOptimize(history.store().size());
        }
    }
    state.counters["store_MB"] = megabytes;
}
BENCHMARK(BM_FullStoreMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor of every frame above: clearing the target and waiting for the GPU.
void BM_EmptyFrame(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    Target target;
    pylon::scoped_bind bound(target.texture.getFrameBuffer(false));
    FrameTimes frames;
    for (auto _ : state) {
        const FrameTimes::Mark start;
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        frames.add(start);
    }
    frames.report(state, "");
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

void BM_MessageListFrameOf10000(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    Target target;
    Gui::Object frame(window());
    frame.setPosition(10, 10, false);
    frame.setSize(600, 300);
    frame.setClipChildren(true);
    FXR::MessageList list(&frame);
    for (int i = 0; i < 10000; ++i) list.addMessage("Wrote the table of sequence " + std::to_string(i) + ".csv");
    list.setSize(600, list.contentHeight());
    list.setPosition(0, 300 - list.contentHeight(), false);
    pylon::scoped_bind bound(target.texture.getFrameBuffer(false));
    FrameTimes frames;
    for (auto _ : state) {
        const FrameTimes::Mark start;
        glClear(GL_COLOR_BUFFER_BIT);
        window()->drawChildren();
        glFinish();
        frames.add(start);
    }
    frames.report(state, "");
}
BENCHMARK(BM_MessageListFrameOf10000)->Unit(benchmark::kMillisecond);

void BM_ProgressSetText2000(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    FXR::ExtractionProgress bar(window());
    bar.setSize(600, 84);
    std::string text;
    for (int i = 0; text.size() < 2000; ++i) text += "Processing clip " + std::to_string(i) + " ";
    text.resize(2000);
    for (auto _ : state) bar.setText(text);
}
BENCHMARK(BM_ProgressSetText2000)->Unit(benchmark::kMicrosecond);

}  // namespace
