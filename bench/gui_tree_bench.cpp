// Speed of the GUI object tree: mouse moves routed through a window with 1,000 unlayered
// children of which none accepts, and one frame of drawWindow over 1,000 empty objects
// (needs a display: run under xvfb-run).
#include "foundation/error_value.h"
#include "gui/core/application.h"
#include "gui/core/object.h"
#include "gui/core/window.h"
#include "testing/gui/null_skin.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <GL/glew.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kChildren = 1000;

class BenchApplication : public Gui::Application {
public:
    explicit BenchApplication(pylon::OpenGlDeviceContext device = pylon::OpenGlDeviceContext())
            : Gui::Application("ferrule_bench", device) {}
    int32_t screenWidth() override { return 1920; }
    int32_t screenHeight() override { return 1080; }
    void showInFileBrowser(const std::string&) override {}
    void openWithShell(const std::string&) override {}
    void setClipboardText(const std::string&) override {}
    bool clipboardText(std::string&) override { return false; }
};

using BenchWindow = fixtures::NullWindow;

// 100,000 moves per iteration; items per second is moves per second.
void BM_MouseMovesThroughThousandChildren(benchmark::State& state) {
    BenchWindow window(nullptr);
    std::vector<std::unique_ptr<Gui::Object>> children;
    for (int i = 0; i < kChildren; ++i) {
        children.push_back(std::make_unique<Gui::Object>(&window));
        children.back()->setSize(10, 10);
    }
    constexpr int kMoves = 100000;
    for (auto _ : state) {
        for (int i = 0; i < kMoves; ++i) {
            Gui::MouseEvent move(i % 1600, i % 900, 0, 0);
            window.mouseMoveEvent(move);
            benchmark::DoNotOptimize(move.isAccepted());
        }
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_MouseMovesThroughThousandChildren)->Unit(benchmark::kMillisecond);

// One frame of 1,000 empty 10x10 objects, finished on the GPU.
void BM_DrawWindowThousandEmptyObjects(benchmark::State& state) {
    // The application saves its settings file in HOME: a folder of its own, removed after.
    char home[] = "/tmp/ferrule-bench-XXXXXX";
    if (mkdtemp(home) == nullptr) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    setenv("HOME", home, 1);
    const std::string settingsFile = std::string(home) + "/com.kelm.ferrule_bench.config";
    std::unique_ptr<BenchApplication> application;
    try {
        application = std::make_unique<BenchApplication>();
    } catch (const ErrorValue& error) {
        rmdir(home);
        state.SkipWithError(("no display: run under xvfb-run (" + error.message + ")").c_str());
        return;
    }
    {
        BenchWindow window(application.get());
        window.setSize(1632, 918);
        std::vector<std::unique_ptr<Gui::Object>> children;
        for (int i = 0; i < kChildren; ++i) {
            children.push_back(std::make_unique<Gui::Object>(&window));
            children.back()->setPosition((i * 13) % 1600, (i * 7) % 900, true);
            children.back()->setSize(10, 10);
        }
        for (auto _ : state) {
            window.drawWindow();
            glFinish();
        }
        state.SetItemsProcessed(state.iterations() * kChildren);
    }
    application.reset();
    std::remove(settingsFile.c_str());
    rmdir(home);
}
BENCHMARK(BM_DrawWindowThousandEmptyObjects)->Unit(benchmark::kMicrosecond);

}  // namespace
