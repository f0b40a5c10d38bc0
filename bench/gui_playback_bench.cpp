// Speed of GUI tests on a 1632 x 918 main window: one screenshot (the frame's read-back
// before the swap on the GUI thread; on the screenshot worker the turn of BGRA bottom-up rows
// into RGBA top-down, PNG and Base64) of a noisy frame, and the pacing of a replay (how much later than recorded each of 200 moves,
// 10 ms apart, reaches the window through the 60-fps loop). Needs a display (run under
// xvfb-run).
#include "gpu/device_context.h"
#include "gui/core/application_windows.h"
#include "gui/core/window_windows.h"
#include "gui/testing/base64.h"
#include "gui/testing/png_codec.h"
#include "gui/testing/screenshot.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"
#include "testing/gui/null_skin.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1632;
constexpr int kHeight = 918;

// Draws a fixed noisy picture over the whole window (PNG's hard case).
class NoisyWindow : public fixtures::NullSkin<Gui::WindowWindows> {
public:
    using NullSkin::NullSkin;

    void drawEvent() override {
        if (noise.empty()) {
            std::mt19937 random(7);
            noise.resize(static_cast<size_t>(kWidth) * kHeight * 4);
            // A grey ramp with two bits of noise per channel: about a megabyte as PNG.
            for (size_t i = 0; i < noise.size(); ++i)
                noise[i] = static_cast<unsigned char>(((i / 4) % kWidth) * 200 / kWidth + (random() & 3));
        }
        glRasterPos2i(0, kHeight - 1);
        glDrawPixels(kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, noise.data());
    }

    std::vector<unsigned char> noise;
};

// Notes when each replayed move arrives.
class MoveClock : public Gui::Object {
public:
    using Object::Object;
    void mouseMoveEvent(Gui::MouseEvent& event) override {
        Object::mouseMoveEvent(event);
        if (event.isFromPlayback()) arrivals.push_back(Clock::now());
    }
    std::vector<Clock::time_point> arrivals;
};

struct Setup {
    Setup() : application("ferrule_gui_bench", device), window(&application) {
        window.initialize();
        window.setSize(kWidth, kHeight);
        window.show();
        for (int i = 0; i < 10; ++i) {
            window.render();
            application.processInput(10);
        }
    }
    pylon::OpenGlDeviceContext device;
    Gui::ApplicationWindows application;
    NoisyWindow window;
};

Setup& setup() {
    static Setup* made = new Setup;
    return *made;
}

void BM_ScreenshotOfNoisyFrame(benchmark::State& state) {
    Setup& s = setup();
    size_t pngBytes = 0;
    double readMs = 0;
    double swizzleMs = 0;
    double pngMs = 0;
    double base64Ms = 0;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    // The buffers live across screenshots, as the screenshot worker and the test handler keep
    // theirs: a fresh buffer of megabytes costs its page faults on every frame.
    std::vector<uint8_t> bgra;
    std::vector<unsigned char> rgba;
    std::vector<unsigned char> png;
    std::string text;
    for (auto _ : state) {
        int32_t width = 0;
        int32_t height = 0;
        const auto t0 = Clock::now();
        s.window.requestFramePixels(&bgra, &width, &height);
        s.window.render();
        const auto t1 = Clock::now();
        Gui::bgraBottomUpToRgba(bgra.data(), width, height, rgba);
        const auto t2 = Clock::now();
        Gui::encodePng(rgba.data(), width, height, png);
        const auto t3 = Clock::now();
        Gui::base64Encode(png.data(), png.size(), text);
        const auto t4 = Clock::now();
        pngBytes = png.size();
        readMs += ms(t0, t1);
        swizzleMs += ms(t1, t2);
        pngMs += ms(t2, t3);
        base64Ms += ms(t3, t4);
        benchmark::DoNotOptimize(text.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["png_bytes"] = static_cast<double>(pngBytes);
    // The GUI thread's share (the frame and its read-back); the rest runs on the screenshot
    // worker. The whole screenshot should take at most 150 ms.
    state.counters["gui_thread_ms"] = readMs / n;
    state.counters["total_ms"] = (readMs + swizzleMs + pngMs + base64Ms) / n;
    state.counters["frame_and_readback_ms"] = readMs / n;
    state.counters["swizzle_ms"] = swizzleMs / n;
    state.counters["png_ms"] = pngMs / n;
    state.counters["base64_ms"] = base64Ms / n;
}
BENCHMARK(BM_ScreenshotOfNoisyFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReplayPacingOf200Moves(benchmark::State& state) {
    Setup& s = setup();
    char folder[] = "/tmp/ferrule-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    setenv("HOME", folder, 1);
    const std::string path = std::string(folder) + "/pacing.xml";
    {
        Gui::GuiTestFile file(path, kWidth, kHeight, "4.4.0.0", false);
        for (int i = 0; i < 200; ++i) {
            Gui::TestEvent move{i, Gui::MOUSE_MOVE, Gui::OBJECT_UNSPECIFIED, "no participant", std::to_string(i * 10),
                                {}};
            move.addParam(Gui::TAG_X, std::to_string(i % 500));
            move.addParam(Gui::TAG_Y, "10");
            file.appendEvent(move);
        }
    }
    std::vector<double> late;
    for (auto _ : state) {
        MoveClock clock(&s.window);
        clock.setSize(kWidth, kHeight);
        Gui::GuiTestHandler handler(&s.window, "4.4.0.0");
        handler.setMessageHook([](const std::string&, const std::string&) {});
        handler.setTestFile(path);
        handler.startPlaying();
        auto nextFrame = Clock::now();
        while (handler.state() != Gui::GuiTestHandler::Idle) {
            if (Clock::now() >= nextFrame) {
                s.window.render();
                nextFrame += std::chrono::microseconds(16667);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextFrame - Clock::now()).count();
            s.application.processInput(left > 0 ? static_cast<int>(left) : 0);
        }
        for (size_t i = 1; i < clock.arrivals.size(); ++i)
            late.push_back(
                std::chrono::duration<double, std::milli>(clock.arrivals[i] - clock.arrivals[i - 1]).count() - 10.0);
    }
    std::sort(late.begin(), late.end());
    if (!late.empty()) {
        state.counters["late_ms_median"] = late[late.size() / 2];
        state.counters["late_ms_p95"] = late[late.size() * 95 / 100];
        state.counters["late_ms_max"] = late.back();
        state.counters["late_ms_min"] = late.front();
    }
}
BENCHMARK(BM_ReplayPacingOf200Moves)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
