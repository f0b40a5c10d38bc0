// The extraction page's run against the console program's (needs a display: run under
// xvfb-run), on 10 sequences of 1,000 camera raw frames each, read once before timing so
// that they sit in the page cache:
// - ConsoleRun: consoleMain with -i, -o and -l in this process;
// - GuiRun: Start, in a window that has drawn everything changed before it (the new output
//   folder's path), until the frame that shows "Extraction finished" in the shown main window
//   has been drawn and swapped, its main loop drawing when something changed; counters: the
//   95th percentile and the largest gap between two drawn frames (ms), the frames drawn per
//   run, those of them that drew only the part that changed, the GUI thread's time per frame
//   drawn in part and drawn whole (ms), the progress updates that reached the bar per
//   extracted frame, and the run's timeline (ms, means per run, through the engine hook,
//   which costs one clock read per frame): Start to the engine configured on the worker
//   (t_engine_ms), the scan (t_scan_ms), the first to the last frame's report (t_frames_ms),
//   the last report to the GUI thread's handling of the end (t_end_post_ms), and that to the
//   frame that shows it (t_end_shown_ms);
// - StopToStartEnabled: Stop during a run until Start is enabled again (ms);
// - SingleClipTable: a single 10,000-frame sequence, whose table the page fills after the
//   run; counters: the longest turn of the GUI thread's posted work and input during the
//   run, the table's filling included, and the longest with the turn's frame added (ms;
//   the waits for input left out).
// - PreviewMemory100kFrames: a single 100,000-frame sequence (written on first use), run from
//   Start until its preview is shown, then the preview closed; counters: the CSV's size, the
//   resident memory the process holds over what it held before Start while the preview is
//   shown and after it was closed (MB, and over the CSV's size), the heap in use alike, and
//   the peak the run and the filling added (MB).
// ConsoleRun and GuiRun also count the CPU time of the whole process per run (ms; a loaded
// machine inflates wall time, above all llvmpipe's drawing) and the peak resident memory a
// run adds to what the process held when it began (MB; for GuiRun, over the idle window).
#include "app/extraction_progress.h"
#include "app/main_page.h"
#include "app/main_window.h"
#include "app/table_panel.h"
#include "cli/console_main.h"
#include "extraction/metadata_extractor.h"
#include "gpu/device_context.h"
#include "gui/core/application_windows.h"
#include "gui/widgets/button.h"
#include "gui/widgets/file_locator.h"
#include "testing/demo_clip.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A bench folder with HOME in it, removed at exit.
struct BenchFolder {
    BenchFolder() {
        char name[] = "/tmp/ferrule-extraction-bench-XXXXXX";
        if (mkdtemp(name) != nullptr) path = name;
        setenv("HOME", path.c_str(), 1);
        for (int s = 0; s < 10; ++s) {
            const std::string folder = path + "/ten/" + std::to_string(s);
            fs::create_directories(folder);
            fixtures::writeDemoClip(folder, 1000);
        }
        fs::create_directories(path + "/single");
        fixtures::writeDemoClip(path + "/single", 10000);
        // Read once: the runs find the frames in the page cache.
        std::vector<char> buffer(1 << 20);
        for (const auto& entry : fs::recursive_directory_iterator(path))
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
                }
            }
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string fresh(const std::string& name) const {
        const std::string out = path + "/" + name;
        fs::remove_all(out);
        fs::create_directories(out);
        return out;
    }
    std::string path;
};

BenchFolder& folder() {
    static BenchFolder f;
    return f;
}

// Standard output to /dev/null while it lives (the console program prints every message).
struct Quiet {
    Quiet() : saved(dup(1)) {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Quiet() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    int saved;
};

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when missing.
double statusKb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1);
    return 0;
}

// The peak resident memory from here on: the kernel's peak is reset to what is resident now.
struct PeakMemory {
    PeakMemory() {
        std::ofstream("/proc/self/clear_refs") << "5";
        startKb = statusKb("VmRSS");
    }
    double addedMb() const { return std::max(0.0, statusKb("VmHWM") - startKb) / 1024.0; }
    double startKb;
};

struct GuiWindow {
    GuiWindow() : application("FXR", device), window(application) {
        window.build();
        window.show();
        for (int i = 0; i < 10; ++i) frame();
        settle();
    }
    // One turn of the program's main loop (ApplicationWindows::runTurn): a frame when the
    // window wants one, at most every 16.7 ms, input and posted work in between.
    void frame() {
        const bool inPart = window.wantsFrame() && !window.wantsWholeFrame();
        if (application.runTurn()) {
            ++frames;
            const double drawing = ms(application.lastTurn().drawing);
            if (inPart) {
                ++framesInPart;
                drawingInPartMs += drawing;
            } else {
                drawingWholeMs += drawing;
            }
        }
        const auto& turn = application.lastTurn();
        // The time the GUI thread spent on posted work and input, the wait for them left out.
        lastWorkMs = ms(turn.handling);
        lastTurnMs = ms(turn.handling + turn.drawing);
    }
    // Turns until the window wants no frame: what was changed before is drawn.
    void settle() {
        for (int i = 0; i < 100 && window.wantsFrame(); ++i) frame();
    }
    double lastWorkMs = 0;
    // The whole turn but its wait: the frame's drawing too.
    double lastTurnMs = 0;
    int frames = 0;
    // Frames that drew only what display work named, and the GUI thread's time drawing those
    // and the whole ones.
    int framesInPart = 0;
    double drawingInPartMs = 0;
    double drawingWholeMs = 0;
    FXR::MainPage& page() { return *window.mainPage(); }
    bool idle() { return page().startButton->isEnabled() && !page().isExtracting(); }
    pylon::OpenGlDeviceContext device;
    ::Gui::ApplicationWindows application;
    FXR::MainWindow window;
};

GuiWindow& gui() {
    // The bench folder first: it sets HOME, where the window reads and writes its settings.
    folder();
    static GuiWindow g;
    return g;
}

void ConsoleRun(benchmark::State& state) {
    const std::string in = folder().path + "/ten";
    double cpu = 0;
    double peak = 0;
    for (auto _ : state) {
        const std::string out = folder().fresh("cmd");
        const char* argv[] = {"ferrule_cmd", "-i", in.c_str(), "-o", out.c_str(), "-l"};
        const PeakMemory memory;
        const double cpuBefore = processCpuMs();
        const auto start = Clock::now();
        int code = 0;
        {
            Quiet quiet;
            code = consoleMain(6, argv);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        cpu += processCpuMs() - cpuBefore;
        peak = std::max(peak, memory.addedMb());
        if (code != 0) state.SkipWithError("ferrule_cmd failed");
    }
    state.counters["process_cpu_ms"] = cpu / static_cast<double>(state.iterations());
    state.counters["peak_added_mb"] = peak;
}
BENCHMARK(ConsoleRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void GuiRun(benchmark::State& state) {
    GuiWindow& g = gui();
    FXR::MainPage& page = g.page();
    page.inputLocator->setPath(folder().path + "/ten");
    int updates = 0;
    boost::signals2::scoped_connection counting =
        page.progressShown.connect([&](const std::string&, double) { ++updates; });
    // The timeline: the worker's moments as steady clock counts.
    std::atomic<Clock::rep> configured{0};
    std::atomic<Clock::rep> scanned{0};
    std::atomic<Clock::rep> firstReport{0};
    std::atomic<Clock::rep> lastReport{0};
    const auto stamp = [] { return Clock::now().time_since_epoch().count(); };
    page.setEngineHook([&](MetaDataExtractor& engine) {
        configured = stamp();
        engine.scanFinishedSignal.connect([&](const int32_t&, const int32_t&) { scanned = stamp(); });
        engine.frameIndexSignal.connect([&](const int32_t&) {
            const Clock::rep now = stamp();
            Clock::rep none = 0;
            firstReport.compare_exchange_strong(none, now, std::memory_order_relaxed);
            lastReport.store(now, std::memory_order_relaxed);
        });
    });
    const auto at = [](const std::atomic<Clock::rep>& count) {
        return Clock::time_point(Clock::duration(count.load()));
    };
    double engineMs = 0;
    double scanMs = 0;
    double framesMs = 0;
    double endPostMs = 0;
    double endShownMs = 0;
    // The first frame drawn after the GUI thread handled the run's end is the one that shows it.
    bool endHandled = false;
    Clock::time_point shown{};
    boost::signals2::scoped_connection showing = g.window.frameDrawn.connect([&] {
        if (endHandled && shown == Clock::time_point{}) shown = Clock::now();
    });
    std::vector<double> gaps;
    double largest = 0;
    double cpu = 0;
    double peak = 0;
    int runFrames = 0;
    int inPart = 0;
    int whole = 0;
    double inPartMs = 0;
    double wholeMs = 0;
    for (auto _ : state) {
        page.outputLocator->setPath(folder().fresh("gui"));
        // The window shows the new output folder before Start, as it does before a user's click:
        // the frame that path asked for is not part of the run.
        g.settle();
        const int inPartBefore = g.framesInPart;
        const int framesBefore = g.frames;
        const double inPartMsBefore = g.drawingInPartMs;
        const double wholeMsBefore = g.drawingWholeMs;
        updates = 0;
        configured = scanned = firstReport = lastReport = 0;
        endHandled = false;
        shown = Clock::time_point{};
        Clock::time_point handled{};
        const PeakMemory memory;
        const double cpuBefore = processCpuMs();
        const auto start = Clock::now();
        page.startExtraction();
        auto last = Clock::now();
        int drawn = g.frames;
        // A turn draws before it handles what came, so the end is handled in one turn and shown
        // by the frame of a later one.
        while (shown == Clock::time_point{}) {
            g.frame();
            if (!endHandled && g.idle()) {
                endHandled = true;
                handled = Clock::now();
            }
            if (g.frames == drawn) continue;
            drawn = g.frames;
            const auto now = Clock::now();
            gaps.push_back(ms(now - last));
            last = now;
            ++runFrames;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
        engineMs += ms(at(configured) - start);
        scanMs += ms(at(scanned) - at(configured));
        framesMs += ms(at(lastReport) - at(firstReport));
        endPostMs += ms(handled - at(lastReport));
        endShownMs += ms(shown - handled);
        cpu += processCpuMs() - cpuBefore;
        peak = std::max(peak, memory.addedMb());
        inPart += g.framesInPart - inPartBefore;
        whole += g.frames - framesBefore - (g.framesInPart - inPartBefore);
        inPartMs += g.drawingInPartMs - inPartMsBefore;
        wholeMs += g.drawingWholeMs - wholeMsBefore;
        if (page.progressBar->text() != "Extraction finished") state.SkipWithError(page.progressBar->text().c_str());
    }
    state.counters["process_cpu_ms"] = cpu / static_cast<double>(state.iterations());
    state.counters["peak_added_mb"] = peak;
    std::sort(gaps.begin(), gaps.end());
    if (!gaps.empty()) {
        largest = gaps.back();
        state.counters["frame_gap_p95_ms"] = gaps[gaps.size() * 95 / 100];
    }
    state.counters["frame_gap_max_ms"] = largest;
    state.counters["frames_per_run"] = runFrames / static_cast<double>(state.iterations());
    state.counters["frames_in_part_per_run"] = inPart / static_cast<double>(state.iterations());
    state.counters["draw_in_part_ms"] = inPart > 0 ? inPartMs / inPart : 0.0;
    state.counters["draw_whole_ms"] = whole > 0 ? wholeMs / whole : 0.0;
    state.counters["updates_per_frame"] = updates / 10000.0;
    const double runs = static_cast<double>(state.iterations());
    state.counters["t_engine_ms"] = engineMs / runs;
    state.counters["t_scan_ms"] = scanMs / runs;
    state.counters["t_frames_ms"] = framesMs / runs;
    state.counters["t_end_post_ms"] = endPostMs / runs;
    state.counters["t_end_shown_ms"] = endShownMs / runs;
    page.setEngineHook({});
}
BENCHMARK(GuiRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void StopToStartEnabled(benchmark::State& state) {
    GuiWindow& g = gui();
    FXR::MainPage& page = g.page();
    page.inputLocator->setPath(folder().path + "/ten");
    for (auto _ : state) {
        page.outputLocator->setPath(folder().fresh("gui"));
        g.settle();
        page.startExtraction();
        const auto begun = Clock::now();
        while (Clock::now() - begun < std::chrono::milliseconds(200)) g.frame();
        const auto start = Clock::now();
        page.stopExtraction();
        const bool enabled = page.startButton->isEnabled();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!enabled) state.SkipWithError("Start not enabled");
    }
}
BENCHMARK(StopToStartEnabled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void SingleClipTable(benchmark::State& state) {
    GuiWindow& g = gui();
    FXR::MainPage& page = g.page();
    page.inputLocator->setPath(folder().path + "/single");
    double largest = 0;
    double largestTurn = 0;
    for (auto _ : state) {
        page.outputLocator->setPath(folder().fresh("table"));
        g.settle();
        const auto start = Clock::now();
        page.startExtraction();
        while (!g.idle()) {
            g.frame();
            largest = std::max(largest, g.lastWorkMs);
            largestTurn = std::max(largestTurn, g.lastTurnMs);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["gui_turn_max_ms"] = largest;
    state.counters["gui_turn_with_frame_max_ms"] = largestTurn;
}
BENCHMARK(SingleClipTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The folder of a single 100,000-frame sequence, written once.
const std::string& hundredThousandFrames() {
    static const std::string path = [] {
        const std::string folder = ::folder().path + "/hundred_thousand";
        fs::create_directories(folder);
        fixtures::writeDemoClip(folder, 100000);
        return folder;
    }();
    return path;
}

double heapInUseMb() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

void PreviewMemory100kFrames(benchmark::State& state) {
    GuiWindow& g = gui();
    FXR::MainPage& page = g.page();
    page.inputLocator->setPath(hundredThousandFrames());
    FXR::MetadataDisplayDialog& preview = *g.window.previewDialog();
    double csvMb = 0, shownMb = 0, closedMb = 0, heapShownMb = 0, heapClosedMb = 0, peakMb = 0;
    for (auto _ : state) {
        const std::string out = folder().fresh("hundred_thousand_out");
        page.outputLocator->setPath(out);
        g.settle();
        malloc_trim(0);
        const double rssBefore = statusKb("VmRSS") / 1024.0;
        const double heapBefore = heapInUseMb();
        const PeakMemory memory;
        const auto start = Clock::now();
        page.startExtraction();
        while (!(g.idle() && preview.isVisible())) g.frame();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        g.settle();
        peakMb = memory.addedMb();
        shownMb = statusKb("VmRSS") / 1024.0 - rssBefore;
        heapShownMb = heapInUseMb() - heapBefore;
        csvMb = 0;
        for (const auto& entry : fs::directory_iterator(out))
            if (entry.path().extension() == ".csv") csvMb += static_cast<double>(entry.file_size()) / (1024.0 * 1024.0);
        g.window.toggleSingleFilePreview("");
        g.settle();
        closedMb = statusKb("VmRSS") / 1024.0 - rssBefore;
        heapClosedMb = heapInUseMb() - heapBefore;
    }
    state.counters["csv_mb"] = csvMb;
    state.counters["shown_rss_mb"] = shownMb;
    state.counters["shown_over_csv"] = csvMb > 0 ? shownMb / csvMb : 0;
    state.counters["closed_rss_mb"] = closedMb;
    state.counters["shown_heap_mb"] = heapShownMb;
    state.counters["closed_heap_mb"] = heapClosedMb;
    state.counters["peak_mb"] = peakMb;
}
BENCHMARK(PreviewMemory100kFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
