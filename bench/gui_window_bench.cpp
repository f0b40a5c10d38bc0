// Speed of the SDL main window (needs a display: run under xvfb-run):
// - synthetic SDL mouse moves the whole way (SDL's queue, the translation, routing through a
//   tree of 100 children), pushed in batches below SDL's queue size of 65,535;
// - the CPU time of the capped main loop while nothing happens: the whole process's CPU
//   time (with the OpenGL driver's threads) over a fixed interval of wall time.
#include "foundation/error_value.h"
#include "gui/core/application_windows.h"
#include "gui/core/object.h"
#include "gui/core/window_windows.h"
#include "platform/gui/input.h"
#include "testing/gui/null_skin.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kChildren = 100;

using MainWindow = fixtures::NullSkin<Gui::WindowWindows>;

// The application, its main window (shown) and 100 children of 10x10, with HOME in a
// folder of its own (the application writes its settings file there), removed after.
class Desk {
public:
    explicit Desk(benchmark::State& state) {
        char home[] = "/tmp/ferrule-bench-XXXXXX";
        if (mkdtemp(home) == nullptr) {
            state.SkipWithError("cannot make a temporary folder");
            return;
        }
        home_ = home;
        setenv("HOME", home, 1);
        try {
            application_ = std::make_unique<Gui::ApplicationWindows>("ferrule_bench", device_);
        } catch (const ErrorValue& error) {
            state.SkipWithError(("no display: run under xvfb-run (" + error.message + ")").c_str());
            return;
        }
        window_ = std::make_unique<MainWindow>(application_.get());
        window_->initialize();
        for (int i = 0; i < kChildren; ++i) {
            children_.push_back(std::make_unique<Gui::Object>(window_.get()));
            children_.back()->setPosition((i * 131) % 1600, (i * 71) % 900, true);
            children_.back()->setSize(10, 10);
        }
        window_->show();
        for (int i = 0; i < 10; ++i) application_->processInput(10);
    }
    ~Desk() {
        children_.clear();
        window_.reset();
        application_.reset();
        if (!home_.empty()) {
            std::remove((home_ + "/com.kelm.ferrule_bench.config").c_str());
            rmdir(home_.c_str());
        }
    }

    bool ready() const { return window_ != nullptr; }
    Gui::ApplicationWindows& application() { return *application_; }
    MainWindow& window() { return *window_; }

private:
    std::string home_;
    pylon::OpenGlDeviceContext device_;
    std::unique_ptr<Gui::ApplicationWindows> application_;
    std::unique_ptr<MainWindow> window_;
    std::vector<std::unique_ptr<Gui::Object>> children_;
};

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// 100,000 moves per iteration in batches of 50,000; items per second is moves per second.
void BM_SyntheticMotionEventsHundredChildren(benchmark::State& state) {
    Desk desk(state);
    if (!desk.ready()) return;
    constexpr int kMoves = 100000;
    constexpr int kBatch = 50000;
    for (auto _ : state) {
        for (int done = 0; done < kMoves; done += kBatch) {
            for (int i = done; i < done + kBatch; ++i)
                if (!platform::gui::pushMouseMotion(desk.window().hwnd(), i % 1600, i % 900, 0)) {
                    state.SkipWithError("SDL's queue is full");
                    return;
                }
            desk.application().processInput(0);
            // The batch's last move reached the window.
            const int last = done + kBatch - 1;
            const Gui::Xy<int> at = desk.window().lastMousePosition();
            if (at.x != last % 1600 || at.y != last % 900) {
                state.SkipWithError("the moves did not reach the window");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_SyntheticMotionEventsHundredChildren)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loop runs 3 s of wall time with nothing to do but draw its (empty) frames;
// cpu_percent is the process's CPU time over that time (100 = one core busy).
void BM_IdleCappedLoopCpu(benchmark::State& state) {
    Desk desk(state);
    if (!desk.ready()) return;
    constexpr auto kInterval = std::chrono::seconds(3);
    int frames = 0;
    desk.window().frameDrawn.connect([&frames] { ++frames; });
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = processCpuSeconds();
        std::thread stopper([&desk, kInterval] {
            std::this_thread::sleep_for(kInterval);
            desk.window().postToGuiThread([&desk] { desk.application().requestQuit(); });
        });
        desk.application().run();
        stopper.join();
        const double spentCpu = processCpuSeconds() - cpuStart;
        const double spentWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        state.SetIterationTime(spentWall);
        cpu += spentCpu;
        wall += spentWall;
    }
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["frames_per_s"] = frames / wall;
}
BENCHMARK(BM_IdleCappedLoopCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
