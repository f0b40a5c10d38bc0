// Speed of the first widgets on the hidden window's context: eliding a 2,000-character line
// into 300 pixels (and the shortening steps done one by one, for comparison), and one frame
// of 100 captioned buttons and 100 one-line labels against the same strings drawn with the
// font alone; a character typed at the end of a 10,000-character field, the caret found
// under the mouse at its end, and a message box with a three-line detail filled, laid out
// and shown. Needs a display (run under xvfb-run). Input handling without drawing: one wheel
// notch on a scrolling area whose content has 10,000 descendants (the whole subtree moves and
// emits `moved`), and 1,000 coarse drag moves on a slider over 0 to 10,000. The tree view:
// 10,000 and 100,000 rows inserted one at a time under one folder and then one frame, the
// heap taken per plain row, a frame at the top and at the end of 100,000 rows, and a
// Shift-click across 10,000 rows.
#include "gpu/frame_buffer.h"
#include "gpu/gpu.h"
#include "gpu/scoped_guards.h"
#include "gpu/texture.h"
#include "gui/core/font.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/png_image.h"
#include "gui/widgets/button.h"
#include "gui/widgets/context_menu.h"
#include "gui/widgets/label.h"
#include "gui/widgets/menu.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/scrolling_area.h"
#include "gui/widgets/slider.h"
#include "gui/widgets/text_field.h"
#include "gui/widgets/tree.h"
#include "bench/gui_bench_window.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <malloc.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace gui_bench;

std::string caption(int i) { return "Caption " + std::to_string(i); }
std::string labelText(int i) { return "Label text number " + std::to_string(i); }

// The steps one at a time, measuring the whole line after each (ASCII text).
std::string elideByTheSteps(const Gui::Font& font, std::string line, int32_t limit) {
    while (font.textWidth(line) > limit) {
        const std::string before = line;
        if (line.size() > 3 && line.compare(line.size() - 3, 3, "...") == 0)
            line.erase(line.size() - 4, 1);
        else if (line.size() >= 2)
            line.replace(line.size() - 2, 2, "...");
        if (line == before) break;
    }
    return line;
}

void BM_ElideLine2000Into300(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    Gui::Label label(window());
    label.setSize(300, 20);
    std::string line;
    for (int i = 0; line.size() < 2000; ++i) line += "Metadata entry " + std::to_string(i) + ", ";
    line.resize(2000);
    std::string check = line;
    label.elideText(check);
    if (check != elideByTheSteps(*window()->defaultFont(), line, 300)) {
        state.SkipWithError("differs from the steps");
        return;
    }
    for (auto _ : state) {
        std::string text = line;
        label.elideText(text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ElideLine2000Into300)->Unit(benchmark::kMicrosecond);

void BM_ElideLine2000Into300ByTheSteps(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    std::string line;
    for (int i = 0; line.size() < 2000; ++i) line += "Metadata entry " + std::to_string(i) + ", ";
    line.resize(2000);
    for (auto _ : state) benchmark::DoNotOptimize(elideByTheSteps(*window()->defaultFont(), line, 300));
}
BENCHMARK(BM_ElideLine2000Into300ByTheSteps)->Unit(benchmark::kMillisecond)->Iterations(3);

// A target of the frame's size with blending for text, as the window draws.

void BM_FrameOf100ButtonsAnd100Labels(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    Target target;
    if (!target.ok) {
        state.SkipWithError("no target");
        return;
    }
    std::vector<std::unique_ptr<Gui::Object>> widgets;
    for (int i = 0; i < 100; ++i) {
        auto button = std::make_unique<Gui::Button>(window());
        button->setText(caption(i));
        button->setPosition(10 + (i % 10) * 120, 10 + (i / 10) * 30, false);
        button->setSize(110, 26);
        widgets.push_back(std::move(button));
        auto label = std::make_unique<Gui::Label>(window());
        label->setText(labelText(i));
        label->setPosition(10 + (i % 5) * 250, 320 + (i / 5) * 20, false);
        label->setSize(240, 18);
        widgets.push_back(std::move(label));
    }
    pylon::scoped_bind bound(target.texture.getFrameBuffer(false));
    window()->drawChildren();
    glFinish();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        window()->drawChildren();
        glFinish();
    }
}
BENCHMARK(BM_FrameOf100ButtonsAnd100Labels)->Unit(benchmark::kMillisecond);

// The same strings at the same places with the font alone (shadowed like the labels).
void BM_FrameOfTheSameStringsWithTheFont(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    Target target;
    if (!target.ok) {
        state.SkipWithError("no target");
        return;
    }
    Gui::Font& font = *window()->defaultFont();
    std::vector<std::string> captions;
    std::vector<std::string> texts;
    for (int i = 0; i < 100; ++i) {
        captions.push_back(caption(i));
        texts.push_back(labelText(i));
    }
    pylon::scoped_bind bound(target.texture.getFrameBuffer(false));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    auto draw = [&] {
        for (int i = 0; i < 100; ++i) {
            font.drawText(10 + (i % 10) * 120 + 20, 10 + (i / 10) * 30 + 8, captions[i], 255, 255, 255);
            const int x = 10 + (i % 5) * 250;
            const int y = 320 + (i / 5) * 20 + 4;
            font.drawText(x, y + 1, texts[i], 0, 0, 0);
            font.drawText(x, y, texts[i], 255, 255, 255);
        }
    };
    draw();
    glFinish();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        glFinish();
    }
    glDisable(GL_BLEND);
}
BENCHMARK(BM_FrameOfTheSameStringsWithTheFont)->Unit(benchmark::kMillisecond);

// One notch per iteration, alternating down and up so that the content always moves.
void BM_WheelNotchOverTenThousandDescendants(benchmark::State& state) {
    fixtures::NullWindow window(nullptr);
    auto owned = std::make_unique<Gui::Object>(&window);
    Gui::Object* content = owned.get();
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
    Gui::ScrollingArea area(&window, std::move(owned));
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

namespace {

Gui::KeyEvent::KeyInfo textKey(char c) { return Gui::KeyEvent::KeyInfo{static_cast<uint8_t>(c), {c, 0, 0, 0}, 0}; }

// A focused 300-pixel field holding 10,000 characters with the caret at the end.
std::unique_ptr<Gui::TextField> longField() {
    auto field = std::make_unique<Gui::TextField>(window());
    field->setSize(300, field->imageHeight());
    std::string text;
    for (int i = 0; text.size() < 10000; ++i) text += "word" + std::to_string(i) + " ";
    text.resize(10000);
    field->setText(text);
    field->setFocus(true);
    return field;
}

// Typing one character and erasing it again: two edits, each with its caret pixel and scroll rule.
void BM_TypeAndEraseOneCharacterIn10000(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    auto field = longField();
    const Gui::KeyEvent::KeyInfo backspace{Gui::KeyBackspace, {0, 0, 0, 0}, 1};
    for (auto _ : state) {
        Gui::KeyEvent typed(0, 0, textKey('x'), 0);
        field->keyDownEvent(typed);
        Gui::KeyEvent erased(0, 0, backspace, 0);
        field->keyDownEvent(erased);
    }
    if (field->text().size() != 10000) state.SkipWithError("the text changed");
}
BENCHMARK(BM_TypeAndEraseOneCharacterIn10000)->Unit(benchmark::kMicrosecond);

void BM_CaretFromXAtTheEndOf10000(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    auto field = longField();
    const int32_t x = field->caretPixel() + 100;
    for (auto _ : state) benchmark::DoNotOptimize(field->caretFromX(x));
}
BENCHMARK(BM_CaretFromXAtTheEndOf10000)->Unit(benchmark::kMicrosecond);

void BM_MessageBoxWithAThreeLineDetail(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    Gui::GuiMessageBox box(window(), false);
    const std::string detail = "First line of the detail\nSecond line, a little longer than the first\nThird line";
    for (auto _ : state) {
        box.showMessage("Export finished", "3 clips were written to the output folder.", detail, nullptr, "Ok");
        box.setVisible(false);
    }
}
BENCHMARK(BM_MessageBoxWithAThreeLineDetail)->Unit(benchmark::kMicrosecond);


// A tree filling the window, with `rows` plain rows under one expanded folder.
std::unique_ptr<Gui::Tree> treeWithRows(int rows) {
    auto tree = std::make_unique<Gui::Tree>(window());
    tree->setSize(kWidth, kHeight);
    tree->setRootVisible(false);
    auto* folder = new Gui::TreeItem(tree.get());
    folder->setText("Folder");
    folder->setExpandable(true);
    folder->setExpanded(true);
    tree->addItem(folder);
    for (int i = 0; i < rows; ++i) {
        auto* row = new Gui::TreeItem(tree.get());
        row->setText("A001_C" + std::to_string(i) + ".krf");
        folder->insertChild(row, -1);
    }
    return tree;
}

void BM_TreeInsertRowsOneByOneThenOneFrame(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    Target target;
    pylon::scoped_bind bound(target.texture.getFrameBuffer(false));
    // The glyphs and images are made on the first frame: not part of the measure.
    treeWithRows(100)->drawEntireObjectEvent();
    glFinish();
    for (auto _ : state) {
        std::unique_ptr<Gui::Tree> tree = treeWithRows(static_cast<int>(state.range(0)));
        tree->updateScrollRange();
        tree->drawEntireObjectEvent();
        glFinish();
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeInsertRowsOneByOneThenOneFrame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TreeHeapPerPlainRow(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    double perRow = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        std::unique_ptr<Gui::Tree> tree = treeWithRows(100000);
        const size_t after = mallinfo2().uordblks;
        perRow = static_cast<double>(after - before) / 100000;
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_row"] = perRow;
}
BENCHMARK(BM_TreeHeapPerPlainRow)->Unit(benchmark::kMillisecond)->Iterations(1);

// One frame of 100,000 rows with the view at the top (0) or at the last row (1).
void BM_TreeFrameOfHundredThousandRows(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    Target target;
    std::unique_ptr<Gui::Tree> tree = treeWithRows(100000);
    tree->updateScrollRange();
    tree->verticalScrollbar()->setValue(state.range(0) == 0 ? 0 : tree->verticalScrollbar()->range());
    pylon::scoped_bind bound(target.texture.getFrameBuffer(false));
    tree->drawEntireObjectEvent();
    glFinish();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        tree->drawEntireObjectEvent();
        glFinish();
    }
}
BENCHMARK(BM_TreeFrameOfHundredThousandRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TreeShiftClickAcrossTenThousandRows(benchmark::State& state) {
    if (window() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    std::unique_ptr<Gui::Tree> tree = treeWithRows(10000);
    tree->setMultiSelection(true);
    tree->updateScrollRange();
    tree->verticalScrollbar()->setValue(tree->verticalScrollbar()->range());
    Gui::TreeItem* first = tree->root()->child(0);
    const int32_t y = kHeight - 10;
    for (auto _ : state) {
        tree->selectItem(first, false, true);
        window()->modifiers = Gui::ModifierShift;
        Gui::MouseEvent press(100, y, 0, Gui::ModifierShift);
        tree->mousePressEvent(press);
        Gui::MouseEvent release(100, y, 0, Gui::ModifierShift);
        tree->mouseReleaseEvent(release);
        window()->modifiers = 0;
        if (tree->selectionCount() != 10001) state.SkipWithError("the walk did not cover the rows");
    }
}
BENCHMARK(BM_TreeShiftClickAcrossTenThousandRows)->Unit(benchmark::kMillisecond);

}  // namespace

// Menus: 1,000 context menus of 20 items per iteration, each built, popped up, clicked on an
// item and deleted after its release (the work posted to the GUI thread runs after each
// release, as the main loop runs it), with the skin's font measuring every label; the heap
// in use before and after the iteration is compared. And one key, which no shortcut takes,
// routed through a menu bar of three drop-downs with 20 shortcut items each.
namespace {

// The benchmark window, but with work posted to the GUI thread kept until run: a context
// menu deletes itself through it from inside its own release.
class PostingBenchWindow : public BenchWindow {
public:
    void postToGuiThread(std::function<void()> function) override { posted.push_back(std::move(function)); }
    void runPosted() {
        std::vector<std::function<void()>> now;
        now.swap(posted);
        for (auto& function : now) function();
    }
    std::vector<std::function<void()>> posted;
};

void BM_ThousandContextMenusOf20Items(benchmark::State& state) {
    if (benchGpu() == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    PostingBenchWindow posting;
    std::vector<std::string> texts;
    for (int i = 0; i < 20; ++i) texts.push_back("Context item " + std::to_string(i));
    int fired = 0;
    double keptBytes = 0.0;
    // The skin's images and fonts are the window's children too.
    const size_t skinObjects = posting.children().size();
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        for (int m = 0; m < 1000; ++m) {
            auto* menu = new Gui::ContextMenu(&posting);
            for (const std::string& text : texts) menu->addItem(text)->activated.connect([&fired] { ++fired; });
            menu->popup(100 + m % 200, 100);
            Gui::Object& item = dynamic_cast<Gui::Object&>(*menu->items()[5]);
            {
                Gui::MouseEvent release(item.x() + 5, item.y() + 5, 0, 0);
                posting.mouseReleaseEvent(release);
            }
            posting.runPosted();
        }
        keptBytes = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before);
    }
    if (fired != 1000 * static_cast<int>(state.iterations()) || posting.children().size() != skinObjects)
        state.SkipWithError("a click was lost or a menu was left behind");
    // The first iteration fills caches (glyphs, vector capacities); the last shows what stays.
    state.counters["bytes_kept_by_the_last_iteration"] = keptBytes;
}
BENCHMARK(BM_ThousandContextMenusOf20Items)->Unit(benchmark::kMillisecond);

void BM_KeyThroughAMenuBarOf60Shortcuts(benchmark::State& state) {
    fixtures::NullWindow window(nullptr);
    Gui::MenuBar bar(&window, 1000);
    Gui::MenuLinux strip(&bar, &window);
    for (const char* title : {"File", "Options", "Help"}) {
        Gui::Menu* menu = strip.addItem(title)->createSubMenu();
        for (int i = 0; i < 20; ++i) menu->addItem("Item", std::string(1, static_cast<char>('A' + i)), Gui::ModifierCtrl);
    }
    const Gui::KeyEvent::KeyInfo key{'z', {'z', 0, 0, 0}, 0};
    for (auto _ : state) {
        Gui::KeyEvent event(0, 0, key, Gui::ModifierCtrl);
        bar.keyDownEvent(event);
        benchmark::DoNotOptimize(event.isAccepted());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyThroughAMenuBarOf60Shortcuts)->Unit(benchmark::kMicrosecond);

}  // namespace
