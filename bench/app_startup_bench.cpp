// Start-up and idle cost of the GUI program (needs a display: run under xvfb-run):
// - in process, the program's start-up (application, main window built and shown) to the
//   first drawn frame, with the application, the build (resources, interface, geometry) and
//   the first frame reported apart, and the resident memory after each;
// - the idle main window's main loop: the whole process's CPU time over 3 s of wall time;
// - the program itself, `ferrule --guiTracking <empty file>`, from start to exit, with its
//   peak resident memory;
// - the program itself, `ferrule`, from its start to its window shown and to its first frame
//   (the main page with Start) swapped to the window, timed by a probe preloaded into it
//   (first_frame_probe.cpp), which ends the program there; with its CPU time to that frame.
//   FERRULE_PROGRAM in the environment names another build's `ferrule` to time the same way.
#include "app/main_window.h"
#include "foundation/error_value.h"
#include "gpu/device_context.h"
#include "gui/core/application_windows.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The process's resident memory in MB (VmRSS).
double residentMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// HOME in a folder of its own while it lives (the application writes its settings there).
class TemporaryHome {
public:
    TemporaryHome() {
        char home[] = "/tmp/ferrule-bench-XXXXXX";
        if (mkdtemp(home) != nullptr) {
            path_ = home;
            setenv("HOME", home, 1);
        }
    }
    ~TemporaryHome() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The application "FXR"; null (the benchmark skipped) without a display.
std::unique_ptr<Gui::ApplicationWindows> makeApplication(benchmark::State& state, pylon::OpenGlDeviceContext& device) {
    try {
        return std::make_unique<Gui::ApplicationWindows>("FXR", device);
    } catch (const ErrorValue& error) {
        state.SkipWithError(("no display: run under xvfb-run (" + error.message + ")").c_str());
        return nullptr;
    }
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    TemporaryHome home;
    double application = 0, build = 0, firstFrame = 0;
    double rssApplication = 0, rssBuilt = 0, rssDrawn = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        pylon::OpenGlDeviceContext device;
        std::unique_ptr<Gui::ApplicationWindows> app = makeApplication(state, device);
        if (!app) return;
        const auto made = Clock::now();
        rssApplication = residentMb();
        {
            FXR::MainWindow window(*app);
            window.build();
            window.show();
            window.setUtf8Strings(true);
            const auto built = Clock::now();
            rssBuilt = residentMb();
            bool drawn = false;
            window.frameDrawn.connect([&drawn] { drawn = true; });
            while (!drawn) {
                window.render();
                app->processInput(0);
            }
            const auto first = Clock::now();
            rssDrawn = residentMb();
            state.SetIterationTime(seconds(start, first));
            application += seconds(start, made);
            build += seconds(made, built);
            firstFrame += seconds(built, first);
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["application_ms"] = 1000 * application / n;
    state.counters["build_ms"] = 1000 * build / n;
    state.counters["first_frame_ms"] = 1000 * firstFrame / n;
    state.counters["rss_application_mb"] = rssApplication;
    state.counters["rss_built_mb"] = rssBuilt;
    state.counters["rss_drawn_mb"] = rssDrawn;
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IdleMainWindowCpu(benchmark::State& state) {
    TemporaryHome home;
    pylon::OpenGlDeviceContext device;
    std::unique_ptr<Gui::ApplicationWindows> app = makeApplication(state, device);
    if (!app) return;
    FXR::MainWindow window(*app);
    window.build();
    window.show();
    for (int i = 0; i < 10; ++i) app->processInput(10);
    int frames = 0;
    window.frameDrawn.connect([&frames] { ++frames; });
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpuStart = processCpuSeconds();
        std::thread stopper([&window] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            window.postToGuiThread([&window] { window.close(); });
        });
        app->run();
        stopper.join();
        const double spentWall = seconds(start, Clock::now());
        state.SetIterationTime(spentWall);
        cpu += processCpuSeconds() - cpuStart;
        wall += spentWall;
    }
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["frames_per_s"] = frames / wall;
}
BENCHMARK(BM_IdleMainWindowCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ProgramStartToExit(benchmark::State& state) {
    TemporaryHome home;
    const std::string empty = home.path() + "/empty.xml";
    std::ofstream(empty).close();
    const std::string log = home.path() + "/out.txt";
    long peakKb = 0;
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        char program[] = FERRULE_PATH;
        char option[] = "--guiTracking";
        std::string file = empty;
        char* argv[] = {program, option, file.data(), nullptr};
        const auto start = Clock::now();
        pid_t child = 0;
        const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            state.SkipWithError("cannot start " FERRULE_PATH);
            return;
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        state.SetIterationTime(seconds(start, Clock::now()));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ferrule did not exit with 0 (see its output in the bench's HOME)");
            return;
        }
        peakKb = std::max(peakKb, usage.ru_maxrss);
    }
    state.counters["peak_rss_mb"] = static_cast<double>(peakKb) / 1024.0;
}
BENCHMARK(BM_ProgramStartToExit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

void BM_ProgramStartToFirstFrame(benchmark::State& state) {
    TemporaryHome home;
    const std::string times = home.path() + "/first_frame.txt";
    const std::string log = home.path() + "/first_frame_out.txt";
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0) environment.emplace_back(*e);
    environment.push_back("LD_PRELOAD=" FERRULE_FIRST_FRAME_PROBE);
    environment.push_back("FERRULE_FIRST_FRAME_PROBE_OUT=" + times);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    double shown = 0, drawn = 0, cpu = 0;
    for (auto _ : state) {
        std::remove(times.c_str());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const char* other = std::getenv("FERRULE_PROGRAM");
        std::string program = other != nullptr && *other != '\0' ? other : FERRULE_PATH;
        char* argv[] = {program.data(), nullptr};
        const double start = monotonicSeconds();
        pid_t child = 0;
        const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            state.SkipWithError(("cannot start " + program).c_str());
            return;
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        double shownAt = 0, drawnAt = 0;
        std::ifstream in(times);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !(in >> shownAt >> drawnAt) || drawnAt < start) {
            state.SkipWithError("ferrule drew no frame (see its output in the bench's HOME)");
            return;
        }
        state.SetIterationTime(drawnAt - start);
        shown += shownAt - start;
        drawn += drawnAt - start;
        cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["window_shown_ms"] = 1000 * shown / n;
    state.counters["first_frame_ms"] = 1000 * drawn / n;
    // The program's CPU time to its first frame, its threads' (the GL driver's among them) included.
    state.counters["process_cpu_ms"] = 1000 * cpu / n;
}
BENCHMARK(BM_ProgramStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
