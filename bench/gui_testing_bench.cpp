// GUI test recording: the recorder appending to one test file (open, seek, write and close
// per event), loading a long recording, and Base64 of a screenshot-sized buffer.
#include "gui/testing/base64.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_recorder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Gives the recorder a fixed 1280 x 775 client area.
class BenchWindow : public Gui::TestWindowInfo {
public:
    int clientWidth() const override { return 1280; }
    int clientHeight() const override { return 775; }
};

// Event 1300, for example, gets x 20 (1300 % 1280), y 525 (1300 % 775), time 20800 and a text
// parameter, so the events in a file differ.
Gui::TestEvent makeEvent(int id) {
    Gui::TestEvent e{id, Gui::MOUSE_LEFT_PRESSED, Gui::OBJECT_BUTTON, "Button", std::to_string(id * 16), {}};
    e.addParam(Gui::TAG_X, std::to_string(id % 1280));
    e.addParam(Gui::TAG_Y, std::to_string(id % 775));
    e.addParam(Gui::TAG_TEXT, "Start");
    return e;
}

std::string benchPath(const char* name) {
    // The process id keeps runs made at the same time from sharing a file.
    return "/tmp/ferrule-bench-" + std::to_string(::getpid()) + "-" + name;
}

void BM_RecorderAppends10000Events(benchmark::State& state) {
    BenchWindow window;
    const std::string path = benchPath("recorder.xml");
    for (auto _ : state) {
        Gui::GuiTestRecorderMLTImpl recorder(&window, path, "4.4.0.0");
        recorder.start();
        for (int i = 0; i < 10000; ++i) recorder.record(makeEvent(i));
        // The flush is inside the timed loop, so the writes of all 10,000 events are counted.
        recorder.flush();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    std::remove(path.c_str());
}
BENCHMARK(BM_RecorderAppends10000Events)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Load10000EventFile(benchmark::State& state) {
    const std::string path = benchPath("load.xml");
    {
        // Written once, outside the timing; closing the scope finishes the file before the loop
        // reads it.
        Gui::GuiTestFile file(path, 1280, 775, "4.4.0.0", false);
        for (int i = 0; i < 10000; ++i) file.appendEvent(makeEvent(i));
    }
    for (auto _ : state) {
        // The last argument set to true reads the existing file; the count check catches a load
        // that dropped events.
        Gui::GuiTestFile file(path, 0, 0, "", true);
        if (file.eventCount() != 10000) state.SkipWithError("events lost");
        benchmark::DoNotOptimize(file.duration());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_Load10000EventFile)->Unit(benchmark::kMillisecond);

void BM_Base64Encode1MB(benchmark::State& state) {
    std::vector<unsigned char> data(1000000);
    // Bytes vary along the buffer: i = 9 gives 286, stored as 30.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 31 + 7);
    for (auto _ : state) benchmark::DoNotOptimize(Gui::base64Encode(data.data(), data.size()));
    // Throughput is reported against the input's 1,000,000 bytes, not the encoded length.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Base64Encode1MB)->Unit(benchmark::kMillisecond);

}  // namespace
