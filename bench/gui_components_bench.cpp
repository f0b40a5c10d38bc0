// The browser components' costs: compositing a main-window-sized translucent panel (the
// offscreen clear, the shader and the quad; the panel has no children, whose drawing costs the
// same with or without a panel) against a plain draw of a texture that size, and scrubbing a preview row over a 100-frame sequence
// with a 5 ms decoder (the time from the last pointer move until its frame is shown, and
// whether any decode served a position the pointer had already left). Skips without a
// display.
#include "bench/gui_bench_window.h"
#include "gpu/frame_buffer.h"
#include "gui/components/image_preview.h"
#include "gui/components/panel.h"
#include "testing/gui/preview/test_preview_thread.h"
#include "testing/header_builder.h"
#include "testing/temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr int kPanelWidth = 1632;
constexpr int kPanelHeight = 870;

void BM_PanelComposite(benchmark::State& state) {
    Gui::Window* window = gui_bench::window();
    if (window == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    GuiComponents::Panel panel(window);
    panel.setSize(kPanelWidth, kPanelHeight);
    panel.setTransparency(0.3);
    const uint32_t texture = panel.offscreen().getId();
    for (auto _ : state) {
        panel.drawEntireObjectEvent();
        glFinish();
    }
    if (panel.offscreen().getId() != texture) state.SkipWithError("the panel made its texture again");
}
BENCHMARK(BM_PanelComposite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: one plain draw of a texture of the panel's size.
void BM_PlainTextureDraw(benchmark::State& state) {
    pylon::Gpu* gpu = gui_bench::benchGpu();
    if (gpu == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    pylon::Texture texture(gpu);
    pylonTextureInternalFormat internal;
    internal.select(4, 8);
    pylonTextureExternalFormat external;
    external.select(4, 8);
    texture.create(kPanelWidth, kPanelHeight, internal, external, GL_TEXTURE_RECTANGLE, GL_LINEAR, GL_NEAREST,
                   GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    for (auto _ : state) {
        texture.render(0, 0, 0, 0);
        glFinish();
    }
}
BENCHMARK(BM_PlainTextureDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 pointer moves in one second across the thumbnail of a 100-frame sequence, drawing a
// frame after each; then frames until the last position is shown. Counters: the time from
// the last move to the shown frame, the decodes made, and the decodes of a position the
// pointer had already passed when the decode started (frame requests are served newest first,
// so the decoded frames only ever grow).
void BM_PreviewScrub(benchmark::State& state) {
    Gui::Window* window = gui_bench::window();
    if (window == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    fixtures::TempDir folder;
    const KelmrawHeader header = fixtures::HeaderBuilder(0x00).prefix(3).u32(420, 25000).header();
    for (int frame = 0; frame < 100; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "S001C001_%06d.krf", frame);
        fixtures::writeFixtureFrame(folder.file(name), header);
    }
    const std::string path = folder.file("S001C001_[000000-000099].krf");
    double latency = 0.0;
    double decodes = 0.0;
    double passed = 0.0;
    for (auto _ : state) {
        fixtures::TestPreviewThread thread(window);
        thread.start();
        GuiComponents::ImagePreviewElement element(window, &thread, false);
        element.setPath(path);
        while (!element.hasResult() || element.isBusy()) {
            element.draw(0, 0, 800, 100, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        element.draw(0, 0, 800, 100, false);
        thread.setDecodeTime(std::chrono::milliseconds(5));
        const int before = thread.decodeCount();
        const int width = element.textureWidth();
        const auto start = std::chrono::steady_clock::now();
        int last = -1;
        for (int move = 1; move <= 200; ++move) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(5000 * move));
            element.mouseMoveEvent(width * move / 200, 50);
            last = element.requestedFrame();
            element.draw(0, 0, 800, 100, false);
        }
        const auto lastMove = std::chrono::steady_clock::now();
        while (element.shownFrame() != last || element.isBusy()) {
            element.draw(0, 0, 800, 100, false);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        element.draw(0, 0, 800, 100, false);
        latency += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - lastMove).count();
        const std::vector<fixtures::TestPreviewThread::Decode> made = thread.decodes();
        decodes += static_cast<double>(made.size()) - before;
        int highest = -1;
        for (size_t i = static_cast<size_t>(before); i < made.size(); ++i) {
            if (made[i].frame < highest) passed += 1.0;
            highest = std::max(highest, made[i].frame);
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["latency_ms"] = latency / runs;
    state.counters["decodes"] = decodes / runs;
    state.counters["passed_decodes"] = passed / runs;
}
BENCHMARK(BM_PreviewScrub)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
