// Speed of the file browser's listing: a folder of one sequence of 100,000 frames and one of
// 10,000 sequences of 10 frames (empty files), listed into rows by the panel's scanner, against
// a plain readdir + lstat of the same folder; and the sequence grouping of those names alone.
#include "clipio/sequence_grouper.h"
#include "gui/components/file_system_item.h"
#include "gui/components/file_system_panel.h"
#include "gui/components/file_system_scanner.h"
#include "platform/drive_list.h"
#include "testing/gui/null_skin.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> frameNames(int64_t kind) {
    std::vector<std::string> names;
    char name[64];
    if (kind == 0) {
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
    for (const std::string& name : frameNames(kind)) ::close(::open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644));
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
BENCHMARK(BM_ReaddirAndLstat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListIntoRows(benchmark::State& state) {
    const std::string& folder = folderOf(state.range(0));
    platform::setDriveSource(std::make_shared<platform::FakeDriveSource>());
    ::setenv("HOME", "/nonexistent", 1);
    fixtures::NullWindow window(nullptr);
    GuiComponents::FileSystemPanel panel(&window, "Bench.Home");
    panel.scanner()->setListSidecarsAndDpx(true);
    panel.scanner()->setExtraExtensions({".mov", ".dpx", ".DPX", ".krf", ".krfmd", ".mxf", ".exr", ".krx"});
    panel.scanner()->start();
    GuiComponents::FileSystemItem* home = panel.root()->homeItem();
    home->setPath(folder);
    while (!panel.scanner()->isIdle()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto _ : state) {
        home->startScan(false, false);
        while (!panel.scanner()->isIdle()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.counters["rows"] = home->childCount();
    platform::setDriveSource(nullptr);
}
BENCHMARK(BM_ListIntoRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
BENCHMARK(BM_GroupSequences)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
