// Speed of the GUI program's table and the custom selection editor on a hidden window's
// context (run under xvfb-run):
// - one frame of a table of the editor's kind (three columns of widgets, 19-pixel rows, a
//   700-pixel viewport) scrolled by one wheel notch, with 100 and 10,000 rows (p95 and
//   worst frame);
// - the relayout after hiding every other group of ten rows of the 10,000-row table;
// - setPage on a paged table of 10,000 rows (50 a page, 40 columns);
// - filling a paged table with 100,000 rows x 220 columns (texts a second, and the store's
//   memory over the size of the same table as CSV);
// - building the editor page (its catalogue, 228 rows) and one mark click with the two XML
//   texts that follow it.
#include "app/preferences_page.h"
#include "app/table.h"
#include "gpu/frame_buffer.h"
#include "gpu/scoped_guards.h"
#include "gui/widgets/label.h"
#include "gui/widgets/radio_button.h"
#include "gui/widgets/scrollbar.h"
#include "bench/gui_bench_window.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace gui_bench;

double percentile(std::vector<double> values, int percent) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[std::min(values.size() - 1, values.size() * percent / 100)];
}

// A table like the editor's: a label in column 0 and two radio buttons, 19-pixel rows.
std::unique_ptr<FXR::TableContainer> editorLikeTable(unsigned rows) {
    auto container = std::make_unique<FXR::TableContainer>(window(), 100, 60, false, 50, 100, 1000);
    FXR::Table& table = *container->table();
    table.setHeader({"Select the desired values for CSV export:", "TARVO", "MELDA"});
    table.setColumnWidth(0, 30);
    table.setColumnWidth(1, 15);
    table.setColumnWidth(2, 15);
    table.setColumnAlignment(1, FXR::Table::kCentre);
    table.setColumnAlignment(2, FXR::Table::kCentre);
    table.setRowHeight(19);
    for (unsigned row = 0; row < rows; ++row) {
        auto label = std::make_unique<Gui::Label>(window());
        label->setText("Entry " + std::to_string(row));
        label->fitToText();
        table.setCellWidget(row, 0, std::move(label));
        for (unsigned column = 1; column < 3; ++column) {
            auto mark = std::make_unique<Gui::RadioButton>(window());
            mark->fitToContent();
            mark->setChecked(row % 3 == 0, true);
            table.setCellWidget(row, column, std::move(mark));
        }
    }
    // 45 cover + 25 header + 5 margins + 2: a 700-pixel viewport.
    container->setSize(700, 700 + 45 + 25 + 5 - 2);
    return container;
}

void BM_EditorTableWheelFrame(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    Target target;
    auto container = editorLikeTable(static_cast<unsigned>(state.range(0)));
    FXR::Table& table = *container->table();
    pylon::scoped_bind bound(target.texture.getFrameBuffer(false));
    Gui::Scrollbar& bar = *table.scrollingArea()->verticalScrollbar();
    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int next = bar.value() + 30 > bar.range() - bar.pageSize() ? 0 : bar.value() + 30;
        bar.setValue(next);
        glClear(GL_COLOR_BUFFER_BIT);
        window()->drawChildren();
        glFinish();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["p95_ms"] = percentile(frames, 95);
    state.counters["max_ms"] = percentile(frames, 100);
    state.counters["visible_rows"] = static_cast<double>(table.visibleRows().size());
}
BENCHMARK(BM_EditorTableWheelFrame)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_RelayoutAfterHidingRows(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    auto container = editorLikeTable(10000);
    FXR::Table& table = *container->table();
    std::set<unsigned> rows;
    for (unsigned row = 0; row < 10000; ++row)
        if ((row / 10) % 2 == 1) rows.insert(row);
    bool hidden = false;
    for (auto _ : state) {
        hidden = !hidden;
        table.setRowsHidden(rows, hidden);
        table.setSize(table.width(), table.height());
    }
}
BENCHMARK(BM_RelayoutAfterHidingRows)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_PagedSetPage(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    FXR::TableContainer container(window(), 100, 100, true, 50, 350, 70000);
    FXR::Table& table = *container.table();
    container.setCoverHeight(0);
    std::vector<std::string> titles;
    for (unsigned c = 0; c < 40; ++c) titles.push_back("Column " + std::to_string(c));
    table.setHeader(titles);
    for (unsigned row = 0; row < 10000; ++row)
        for (unsigned c = 0; c < 40; ++c) table.setCellText(row, c, std::to_string(row * 40 + c), 1);
    for (unsigned c = 0; c < 40; ++c) table.setColumnWidth(c, 8);
    container.setSize(1200, 700);
    unsigned page = 0;
    for (auto _ : state) {
        page = (page + 37) % 200;
        table.setPage(page);
    }
}
BENCHMARK(BM_PagedSetPage)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_FillPagedTable100kx220(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    constexpr unsigned kRows = 100000;
    constexpr unsigned kColumns = 220;
    // Fields as a CSV of numbers holds them: 1 to 7 digits.
    std::vector<std::string> fields;
    std::size_t csvBytes = 0;
    for (unsigned c = 0; c < kColumns; ++c) fields.push_back(std::to_string((c * 7919u) % 9999999u));
    for (const std::string& field : fields) csvBytes += field.size() + 1;
    csvBytes *= kRows;
    double memory = 0;
    for (auto _ : state) {
        FXR::TableContainer container(window(), 100, 100, true, 50, 350, 70000);
        FXR::Table& table = *container.table();
        for (unsigned row = 0; row < kRows; ++row)
            for (unsigned c = 0; c < kColumns; ++c) table.setCellText(row, c, fields[c], 1);
        memory = static_cast<double>(table.pageStore().memoryBytes());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows * kColumns);
    state.counters["memory_over_csv"] = memory / static_cast<double>(csvBytes);
}
BENCHMARK(BM_FillPagedTable100kx220)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildSelectionPage(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    for (auto _ : state) {
        FXR::PreferencesPage page(window());
        page.setSize(680, 600);
        benchmark::DoNotOptimize(page.currentStripSet());
    }
}
BENCHMARK(BM_BuildSelectionPage)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MarkClickWithItsXml(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    FXR::PreferencesPage page(window());
    page.setSize(680, 600);
    page.applyStripSet({});
    const auto& rows = page.rowsOfThemes();
    FXR::PreferencesGroupRadioButton& mark = *page.group(rows.begin()->first)->mark()->items().begin()->second;
    for (auto _ : state) mark.onClicked();  // runs updateSaveButtons: two XML texts and a compare
}
BENCHMARK(BM_MarkClickWithItsXml)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace
