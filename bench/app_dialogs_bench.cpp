// The preferences and about dialogs on the main window (needs a display: run under
// xvfb-run), and the notifications hub:
// - preferences shown: the page reloaded from the settings and the first frame drawn;
// - OK to the last subscriber's return, with two subscribers that compare their home key as
//   the browser panels do (their rebuild left out): the page stored, the file saved, the
//   change published;
// - about shown, to its first frame (the first show reported apart);
// - one frame of the main window alone, with the about box open and with the preferences open;
// - one publish to 100 subscribers that test the notification's type.
// Beside the wall time, each GUI case reports the drawing thread's CPU time per iteration
// ("thread_cpu_ms"): what is left of the wall time waits on the GL driver's threads, whose
// work the frame cases report with the process's CPU time ("process_cpu_ms").
#include "app/about_dialog.h"
#include "app/file_browser_tab.h"
#include "app/main_window.h"
#include "app/notifications.h"
#include "app/preferences_dialog.h"
#include "bench/thread_cpu.h"
#include "foundation/error_value.h"
#include "gpu/device_context.h"
#include "gui/core/application_windows.h"
#include "gui/core/settings.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using FXR::Notifications::Hub;
using FXR::Notifications::NotificationPtr;

double seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// The main window "FXR", built and shown with HOME in a folder of its own; empty (the
// benchmark skipped) without a display.
struct ShownMainWindow {
    explicit ShownMainWindow(benchmark::State& state) {
        char folder[] = "/tmp/ferrule-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            state.SkipWithError("cannot make a temporary HOME");
            return;
        }
        home = folder;
        setenv("HOME", folder, 1);
        try {
            application = std::make_unique<Gui::ApplicationWindows>("FXR", device);
        } catch (const ErrorValue& error) {
            state.SkipWithError(("no display: run under xvfb-run (" + error.message + ")").c_str());
            return;
        }
        window = std::make_unique<FXR::MainWindow>(*application);
        window->build();
        window->show();
        window->frameDrawn.connect([this] { ++frames; });
        for (int i = 0; i < 10; ++i) frame();
    }
    ~ShownMainWindow() {
        window.reset();
        application.reset();
        std::error_code ignored;
        if (!home.empty()) std::filesystem::remove_all(home, ignored);
    }
    explicit operator bool() const { return window != nullptr; }

    // Until the next frame is drawn.
    void frame() {
        const int before = frames;
        while (frames == before) {
            window->render();
            application->processInput(0);
        }
    }

    std::string home;
    pylon::OpenGlDeviceContext device;
    std::unique_ptr<Gui::ApplicationWindows> application;
    std::unique_ptr<FXR::MainWindow> window;
    int frames = 0;
};

// A stand-in for a browser panel: on PreferencesChanged it reads its key and compares it
// with its home path.
struct HomeWatcher {
    HomeWatcher(Gui::Settings& settings, const char* key) : settings(settings), key(key) {
        link = Hub::instance().subscribe([this](NotificationPtr notification) {
            if (!std::dynamic_pointer_cast<FXR::PreferencesChanged>(notification)) return;
            if (this->settings.get(this->key, homePath) != homePath) ++changes;
        });
    }
    Gui::Settings& settings;
    const char* key;
    std::string homePath = "/home/unchanged";
    int changes = 0;
    boost::signals2::scoped_connection link;
};

void BM_PreferencesShown(benchmark::State& state) {
    ShownMainWindow w(state);
    if (!w) return;
    double second = 0;
    double cpu = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpuStart = bench_cpu::threadMs();
        w.window->showPreferences();
        w.frame();
        const auto shown = Clock::now();
        cpu += bench_cpu::threadMs() - cpuStart;
        state.SetIterationTime(seconds(start, shown));
        w.frame();
        second += seconds(shown, Clock::now());
        w.window->preferencesDialog()->cancel();
        w.frame();
    }
    state.counters["second_frame_ms"] = 1000 * second / static_cast<double>(state.iterations());
    state.counters["thread_cpu_ms"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PreferencesShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_PreferencesOkToLastSubscriber(benchmark::State& state) {
    ShownMainWindow w(state);
    if (!w) return;
    Gui::Settings& settings = *w.application->settings();
    HomeWatcher files(settings, FXR::FileBrowserTab::kFileBrowserKey);
    HomeWatcher library(settings, FXR::FileBrowserTab::kCustomBrowserKey);
    FXR::PreferencesDialog& dialog = *w.window->preferencesDialog();
    double cpu = 0;
    for (auto _ : state) {
        w.window->showPreferences();
        const auto start = Clock::now();
        const double cpuStart = bench_cpu::threadMs();
        dialog.close();
        cpu += bench_cpu::threadMs() - cpuStart;
        state.SetIterationTime(seconds(start, Clock::now()));
        w.frame();
    }
    state.counters["changes_seen"] = files.changes + library.changes;
    state.counters["thread_cpu_us"] = 1000 * cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PreferencesOkToLastSubscriber)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_AboutShown(benchmark::State& state) {
    ShownMainWindow w(state);
    if (!w) return;
    double first = -1;
    double cpu = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpuStart = bench_cpu::threadMs();
        w.window->showAbout();
        w.frame();
        cpu += bench_cpu::threadMs() - cpuStart;
        const double spent = seconds(start, Clock::now());
        if (first < 0) first = spent;
        state.SetIterationTime(spent);
        w.window->aboutDialog()->cancel();
        w.frame();
    }
    state.counters["first_show_ms"] = 1000 * first;
    state.counters["thread_cpu_ms"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AboutShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// One frame of the main window: alone (argument 0), with the about box open (1), with the
// preferences open (2).
void BM_MainWindowFrame(benchmark::State& state) {
    ShownMainWindow w(state);
    if (!w) return;
    if (state.range(0) == 1) w.window->showAbout();
    if (state.range(0) == 2) w.window->showPreferences();
    w.frame();
    double cpu = 0;
    double processCpu = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpuStart = bench_cpu::threadMs();
        const double processStart = bench_cpu::processMs();
        w.frame();
        cpu += bench_cpu::threadMs() - cpuStart;
        processCpu += bench_cpu::processMs() - processStart;
        state.SetIterationTime(seconds(start, Clock::now()));
    }
    state.counters["thread_cpu_ms"] = cpu / static_cast<double>(state.iterations());
    state.counters["process_cpu_ms"] = processCpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MainWindowFrame)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_PublishTo100Subscribers(benchmark::State& state) {
    int seen = 0;
    std::vector<boost::signals2::scoped_connection> links;
    for (int i = 0; i < 100; ++i)
        links.emplace_back(Hub::instance().subscribe([&seen](NotificationPtr notification) {
            if (std::dynamic_pointer_cast<FXR::PreferencesChanged>(notification)) ++seen;
        }));
    for (auto _ : state) Hub::instance().publish(std::make_shared<FXR::PreferencesChanged>());
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_PublishTo100Subscribers)->Unit(benchmark::kMicrosecond);

}  // namespace
