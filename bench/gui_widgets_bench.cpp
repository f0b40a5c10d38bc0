// Speed of the widgets' input handling, without a display: one wheel notch on a scrolling area
// whose content has 10,000 descendants (the whole subtree moves and emits `moved`), and 1,000
// coarse drag moves on a slider over 0 to 10,000.
#include "gui/core/object.h"
#include "gui/widgets/scrolling_area.h"
#include "gui/widgets/slider.h"
#include "testing/gui/null_skin.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One notch per iteration, alternating down and up so that the content always moves.
void BM_WheelNotchOverTenThousandDescendants(benchmark::State& state) {
    fixtures::NullWindow window(nullptr);
    auto* content = new Gui::Object(&window);
    content->setSize(1000, 100000);
    std::vector<std::unique_ptr<Gui::Object>> descendants;
    descendants.reserve(10000);
    // 100 rows of 99 cells each: 10,000 objects below the content.
    for (int row = 0; row < 100; ++row) {
        auto line = std::make_unique<Gui::Object>(content);
        line->setPosition(0, row * 20);
        line->setSize(1000, 20);
        Gui::Object* parent = line.get();
        descendants.push_back(std::move(line));
        for (int cell = 0; cell < 99; ++cell) {
            auto item = std::make_unique<Gui::Object>(parent);
            item->setSize(10, 20);
            descendants.push_back(std::move(item));
        }
    }
    int moves = 0;
    for (const auto& object : descendants) object->moved.connect([&moves](Gui::Object&, int, int) { ++moves; });
    Gui::ScrollingArea area(&window, content);
    area.setSize(800, 600);
    double delta = -10.0;
    for (auto _ : state) {
        Gui::MouseEvent notch(100, 100, 0, Gui::Xy<double>(0.0, delta), 0);
        area.mouseScrollEvent(notch);
        delta = -delta;
    }
    state.counters["moved_per_notch"] = static_cast<double>(moves) / static_cast<double>(state.iterations());
    // The area deletes the content, which detaches the descendants; they go afterwards.
}
BENCHMARK(BM_WheelNotchOverTenThousandDescendants)->Unit(benchmark::kMillisecond);

// 1,000 moves of one coarse drag per iteration across a 1,000-pixel slider over 0 to 10,000.
void BM_ThousandCoarseDragMoves(benchmark::State& state) {
    fixtures::NullWindow window(nullptr);
    Gui::Slider slider(&window, Gui::Slider::Horizontal, false);
    slider.setSize(1000, 13);
    slider.setRange(0, 10000);
    int signals = 0;
    slider.valueChanged.connect([&signals](Gui::Object&, int, bool) { ++signals; });
    for (auto _ : state) {
        Gui::MouseEvent press(3, 6, 0, 0);
        slider.mousePressEvent(press);
        for (int x = 0; x < 1000; ++x) {
            Gui::MouseEvent move(3 + x, 6, 0, 0);
            slider.mouseMoveEvent(move);
        }
        Gui::MouseEvent release(3, 6, 0, 0);
        slider.mouseReleaseEvent(release);
    }
    benchmark::DoNotOptimize(signals);
}
BENCHMARK(BM_ThousandCoarseDragMoves)->Unit(benchmark::kMillisecond);

}  // namespace
