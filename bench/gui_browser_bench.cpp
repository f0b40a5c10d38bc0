// Speed of the file browser's listing: a folder of one sequence of 100,000 frames and one of
// 10,000 sequences of 10 frames (empty files), listed into rows by the panel's scanner, against
// a plain readdir + lstat of the same folder; and the sequence grouping of those names alone.
// "Refresh and Open" over a tree of 1,000 folders of 100 files against a plain recursive walk
// with the scanner's pause before each sub-folder. The longest wait of a drawing thread for
// the tree's lock while 10,000 rows go in, the heap each row keeps, the peak memory of
// listing 100,000 frames over the idle process, and the GUI thread's longest turn while a
// folder of 100,000 listed rows is refreshed.
#include "clipio/sequence_grouper.h"
#include "gui/components/file_system_item.h"
#include "gui/components/file_system_panel.h"
#include "gui/components/file_system_scanner.h"
#include "platform/drive_list.h"
#include "gui/widgets/tree.h"
#include "testing/gui/null_skin.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The folder kinds: 0 one sequence of 100,000 frames, 1 10,000 sequences of 10 frames, 2
// 10,000 clips that are no frames (one row each), 3 1,000 folders of 10 sequences of 10
// frames, 4 100,000 clips (one row each).
enum Kind : int64_t { kOneSequence, kManySequences, kManyClips, kTree, kHundredThousandClips };

std::string letters(int n) {
    return {char('a' + n / 17576 % 26), char('a' + n / 676 % 26), char('a' + n / 26 % 26), char('a' + n % 26)};
}

std::vector<std::string> frameNames(int64_t kind) {
    std::vector<std::string> names;
    char name[64];
    if (kind == kManyClips || kind == kHundredThousandClips) {
        const int clips = kind == kManyClips ? 10000 : 100000;
        for (int clip = 0; clip < clips; ++clip) names.push_back("Clip_" + letters(clip) + ".mov");
        return names;
    }
    if (kind == kTree) {
        for (int folder = 0; folder < 1000; ++folder) {
            for (int clip = 0; clip < 10; ++clip) {
                for (int n = 1; n <= 10; ++n) {
                    std::snprintf(name, sizeof name, "F%04d/Shot_%s_%04d.dpx", folder, letters(clip).c_str(), n);
                    names.emplace_back(name);
                }
            }
        }
        return names;
    }
    if (kind == kOneSequence) {
        for (int n = 1; n <= 100000; ++n) {
            std::snprintf(name, sizeof name, "A001C003_%06d.krf", n);
            names.emplace_back(name);
        }
    } else {
        // Clip names that differ in letters, so each is a sequence of its own.
        for (int clip = 0; clip < 10000; ++clip) {
            const char letters[] = {char('a' + clip / 17576), char('a' + clip / 676 % 26), char('a' + clip / 26 % 26),
                                    char('a' + clip % 26), 0};
            for (int n = 1; n <= 10; ++n) {
                std::snprintf(name, sizeof name, "Shot_%s_%04d.dpx", letters, n);
                names.emplace_back(name);
            }
        }
    }
    return names;
}

// The folder of the kind, made once per process and removed at exit.
const std::string& folderOf(int64_t kind) {
    static std::map<int64_t, std::string> made;
    auto it = made.find(kind);
    if (it != made.end()) return it->second;
    char pattern[] = "/tmp/ferrule-bench-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    for (const std::string& name : frameNames(kind)) {
        const std::string path = folder + "/" + name;
        if (const size_t slash = name.find('/'); slash != std::string::npos)
            ::mkdir((folder + "/" + name.substr(0, slash)).c_str(), 0755);
        ::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0644));
    }
    static struct Cleanup {
        ~Cleanup() {
            for (const auto& [kind, path] : made) std::filesystem::remove_all(path);
        }
    } cleanup;
    return made.emplace(kind, folder).first->second;
}

void BM_ReaddirAndLstat(benchmark::State& state) {
    const std::string& folder = folderOf(state.range(0));
    size_t entries = 0;
    for (auto _ : state) {
        DIR* dir = ::opendir(folder.c_str());
        while (const dirent* entry = ::readdir(dir)) {
            struct stat status {};
            ::lstat((folder + "/" + entry->d_name).c_str(), &status);
            ++entries;
        }
        ::closedir(dir);
    }
    benchmark::DoNotOptimize(entries);
}
BENCHMARK(BM_ReaddirAndLstat)->Arg(kOneSequence)->Arg(kManySequences)->Unit(benchmark::kMillisecond)->UseRealTime();

// The clip browser's panel on a window without a display, with its Home row on the folder.
struct BrowserPanel {
    explicit BrowserPanel(const std::string& folder) {
        platform::setDriveSource(std::make_shared<platform::FakeDriveSource>());
        ::setenv("HOME", "/nonexistent", 1);
        window = std::make_unique<fixtures::NullWindow>(nullptr);
        panel = std::make_unique<GuiComponents::FileSystemPanel>(window.get(), "Bench.Home");
        panel->scanner()->setListSidecarsAndDpx(true);
        panel->scanner()->setExtraExtensions({".mov", ".dpx", ".DPX", ".krf", ".krfmd", ".mxf", ".exr", ".krx"});
        panel->scanner()->start();
        home = panel->root()->homeItem();
        home->setPath(folder);
        waitIdle();
    }
    ~BrowserPanel() {
        panel.reset();
        window.reset();
        platform::setDriveSource(nullptr);
    }
    void waitIdle() const {
        while (!panel->scanner()->isIdle()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Lists Home (and with recursive every folder below it) and waits for the rows.
    void list(bool recursive) const {
        home->startScan(recursive, false);
        waitIdle();
    }

    std::unique_ptr<fixtures::NullWindow> window;
    std::unique_ptr<GuiComponents::FileSystemPanel> panel;
    GuiComponents::FileSystemItem* home = nullptr;
};

void BM_ListIntoRows(benchmark::State& state) {
    BrowserPanel browser(folderOf(state.range(0)));
    for (auto _ : state) browser.list(false);
    state.counters["rows"] = browser.home->childCount();
}
BENCHMARK(BM_ListIntoRows)->Arg(kOneSequence)->Arg(kManySequences)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick of "Refresh and Open": readdir + lstat of every entry of the tree, with the
// scanner's pause before each sub-folder.
size_t walk(const std::string& folder) {
    size_t entries = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status {};
        ::lstat((folder + "/" + name).c_str(), &status);
        if (S_ISDIR(status.st_mode)) folders.push_back(name);
        ++entries;
    }
    ::closedir(dir);
    for (const std::string& name : folders) {
        std::this_thread::sleep_for(GuiComponents::FileSystemScanner::kFolderPause);
        entries += walk(folder + "/" + name);
    }
    return entries;
}

void BM_RecursiveWalkWithPauses(benchmark::State& state) {
    const std::string& folder = folderOf(kTree);
    size_t entries = 0;
    for (auto _ : state) entries = walk(folder);
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_RecursiveWalkWithPauses)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefreshAndOpen(benchmark::State& state) {
    BrowserPanel browser(folderOf(kTree));
    for (auto _ : state) browser.list(true);
    size_t rows = 0;
    for (int32_t i = 0; i < browser.home->childCount(); ++i) rows += 1 + browser.home->child(i)->childCount();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_RefreshAndOpen)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A drawing thread that takes the tree's lock once a millisecond (a frame walks the rows
// under it) while 10,000 rows go in: the longest and the mean wait for the lock.
void BM_LockWaitWhileDrawing(benchmark::State& state) {
    BrowserPanel browser(folderOf(kManyClips));
    using Clock = std::chrono::steady_clock;
    double longest = 0;
    double total = 0;
    size_t frames = 0;
    for (auto _ : state) {
        browser.home->startScan(false, false);
        while (!browser.panel->scanner()->isIdle()) {
            const auto asked = Clock::now();
            {
                std::lock_guard<std::recursive_mutex> lock(browser.panel->tree()->mutex());
                const double waited = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
                longest = std::max(longest, waited);
                total += waited;
                ++frames;
                int32_t shown = 0;
                for (int32_t i = 0; i < browser.home->childCount() && shown < 50; ++i, ++shown)
                    benchmark::DoNotOptimize(browser.home->child(i)->text().size());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    state.counters["longest_wait_ms"] = longest;
    state.counters["mean_wait_ms"] = frames > 0 ? total / static_cast<double>(frames) : 0.0;
    state.counters["rows"] = browser.home->childCount();
}
BENCHMARK(BM_LockWaitWhileDrawing)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resident set's peak (VmHWM) and its current size (VmRSS) in bytes.
size_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::strtoull(line.c_str() + std::strlen(field), nullptr, 10) * 1024;
    return 0;
}

// The heap that 10,000 listed rows keep, per row; and the peak of listing 100,000 frames of
// one sequence over the process before it (the peak is reset first).
void BM_MemoryOfRows(benchmark::State& state) {
    double perRow = 0;
    double peak = 0;
    for (auto _ : state) {
        {
            BrowserPanel browser(folderOf(kManyClips));
            browser.home->startScan(false, false);
            browser.waitIdle();
            {
                std::lock_guard<std::recursive_mutex> lock(browser.panel->tree()->mutex());
                browser.home->removeAllChildren();
            }
            const size_t before = mallinfo2().uordblks;
            browser.list(false);
            perRow = static_cast<double>(mallinfo2().uordblks - before) / browser.home->childCount();
        }
        const std::string& frames = folderOf(kOneSequence);
        BrowserPanel browser(frames);
        // The heap that earlier listings freed goes back first, so that it cannot hide the peak.
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const size_t idle = statusBytes("VmRSS:");
        browser.list(false);
        peak = static_cast<double>(statusBytes("VmHWM:") - idle) / (1024.0 * 1024.0);
    }
    state.counters["bytes_per_row"] = perRow;
    state.counters["peak_MB_over_idle"] = peak;
}
BENCHMARK(BM_MemoryOfRows)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A window whose posted work waits in a queue, so that each piece the GUI thread would run
// in a turn of its own can be timed alone.
class QueuedWindow : public fixtures::NullWindow {
public:
    QueuedWindow() : NullWindow(nullptr) {}
    void postToGuiThread(std::function<void()> function) override {
        std::lock_guard<std::mutex> lock(mutex);
        posted.push_back(std::move(function));
    }
    // Runs the queued work one piece at a time (also what it queues); the longest piece.
    double runPosted() {
        double longest = 0;
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (posted.empty()) return longest;
                next = std::move(posted.front());
                posted.erase(posted.begin());
            }
            const auto began = std::chrono::steady_clock::now();
            next();
            longest = std::max(longest,
                               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
        }
    }

    std::mutex mutex;
    std::vector<std::function<void()>> posted;
};

// "Refresh" of a folder of 100,000 listed rows: the GUI thread's longest turn while the rows
// go (the refresh itself, then each piece of posted work until the folder is listed again),
// and the whole time until its rows are all there again.
void BM_RefreshOfHundredThousandRows(benchmark::State& state) {
    platform::setDriveSource(std::make_shared<platform::FakeDriveSource>());
    ::setenv("HOME", "/nonexistent", 1);
    QueuedWindow window;
    {
        GuiComponents::FileSystemPanel panel(&window, "Bench.Home");
        panel.scanner()->setExtraExtensions({".mov"});
        panel.scanner()->start();
        GuiComponents::FileSystemItem* home = panel.root()->homeItem();
        home->setPath(folderOf(kHundredThousandClips));
        const auto settle = [&] {
            double longest = 0;
            while (!panel.scanner()->isIdle()) {
                longest = std::max(longest, window.runPosted());
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            return std::max(longest, window.runPosted());
        };
        home->startScan(false, false);
        settle();
        double refresh = 0;
        double posted = 0;
        for (auto _ : state) {
            const auto began = std::chrono::steady_clock::now();
            home->startScan(false, false);
            refresh = std::max(refresh,
                               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
            posted = std::max(posted, settle());
        }
        state.counters["rows"] = home->childCount();
        state.counters["refresh_ms"] = refresh;
        state.counters["longest_posted_ms"] = posted;
        state.counters["longest_gui_turn_ms"] = std::max(refresh, posted);
    }
    window.runPosted();
    platform::setDriveSource(nullptr);
}
BENCHMARK(BM_RefreshOfHundredThousandRows)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GroupSequences(benchmark::State& state) {
    const std::vector<std::string> names = frameNames(state.range(0));
    size_t rows = 0;
    for (auto _ : state) {
        std::vector<std::string> singles;
        std::set<std::string> gaps;
        GuiComponents::FileSystemScanner::groupSequences(names, 1, singles, gaps);
        rows += singles.size();
    }
    benchmark::DoNotOptimize(rows);
}
BENCHMARK(BM_GroupSequences)->Arg(kOneSequence)->Arg(kManySequences)->Unit(benchmark::kMillisecond);

}  // namespace
