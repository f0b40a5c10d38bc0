// Gui::Tree, Gui::TreeItem and Gui::TaskItem without a display: display order and lookups,
// the lazy layout against a layout made after every change, selection by clicks and keys,
// the wheel, inline editing, dragging, removals and task progress. Rows are 20 pixels high
// and items indent by 22; the tree stands at (10, 10) with 300 x 200 pixels.
#include "gui/widgets/tree.h"

#include "foundation/error_value.h"
#include "gui/core/tests/pumped_gui_queue.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/tests/text_field_keys.h"
#include "gui/widgets/text_field.h"
#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace tree_test {

using Gui::TreeItem;
using text_field_test::command;
using text_field_test::typed;

constexpr int32_t kX = 10;
constexpr int32_t kY = 10;

class TreeTest : public ::testing::Test {
protected:
    TreeTest() : window(nullptr), tree(&window) {
        tree.setPosition(kX, kY, true);
        tree.setSize(300, 200);
        tree.selectionChanged.connect([this](const std::vector<TreeItem*>&) { ++selectionSignals; });
        tree.itemActivated.connect([this](TreeItem* item) { activated.push_back(item); });
    }
    ~TreeTest() override { window.runPosted(); }

    TreeItem* item(const std::string& text, TreeItem* parent = nullptr, bool expanded = false) {
        auto* made = new TreeItem(&tree);
        made->setText(text);
        made->setExpandable(true);
        made->setExpanded(expanded);
        (parent != nullptr ? parent : tree.root())->insertChild(made, -1);
        return made;
    }
    // A, A1, A2, A2a, B (collapsed over B1), C: rows 0..5 under a visible root, 0..4 hidden.
    void buildSample() {
        a = item("A", nullptr, true);
        a1 = item("A1", a);
        a2 = item("A2", a, true);
        a2a = item("A2a", a2);
        b = item("B");
        b1 = item("B1", b);
        c = item("C");
    }
    // Window position of a row's text (its row index under a hidden root, view at the top).
    int32_t rowY(int32_t row) { return kY + row * 20 + 10; }
    void click(int32_t x, int32_t y, int32_t button = 0, uint8_t modifiers = 0) {
        window.modifiers = modifiers;
        Gui::MouseEvent press(x, y, button, modifiers);
        tree.mousePressEvent(press);
        Gui::MouseEvent release(x, y, button, modifiers);
        tree.mouseReleaseEvent(release);
        window.modifiers = 0;
    }
    void move(int32_t x, int32_t y) {
        Gui::MouseEvent event(x, y, 2, 0);
        tree.mouseMoveEvent(event);
    }
    void key(Gui::KeyEvent::KeyInfo info, uint8_t modifiers = 0, int32_t x = kX + 50, int32_t y = kY + 50) {
        Gui::KeyEvent event(x, y, info, modifiers);
        tree.keyDownEvent(event);
    }
    std::vector<std::string> selectedTexts() {
        std::vector<std::string> texts;
        for (TreeItem* selected : tree.selectedItems()) texts.push_back(selected->text());
        return texts;
    }

    fixtures::TestWindow window;
    Gui::Tree tree;
    TreeItem* a = nullptr;
    TreeItem* a1 = nullptr;
    TreeItem* a2 = nullptr;
    TreeItem* a2a = nullptr;
    TreeItem* b = nullptr;
    TreeItem* b1 = nullptr;
    TreeItem* c = nullptr;
    int selectionSignals = 0;
    std::vector<TreeItem*> activated;
};

TEST_F(TreeTest, DisplayOrderAndLookupsOverVisibleAndHiddenRoots) {
    buildSample();
    TreeItem* root = tree.root();
    const std::vector<TreeItem*> order = {root, a, a1, a2, a2a, b, c};
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        EXPECT_EQ(TreeItem::nextRow(order[i]), order[i + 1]) << i;
        EXPECT_EQ(TreeItem::rowAbove(order[i + 1]), order[i]) << i;
    }
    EXPECT_EQ(TreeItem::nextRow(c), nullptr);
    EXPECT_EQ(TreeItem::lastRow(a), a2a);
    EXPECT_EQ(TreeItem::lastRow(b), b);
    EXPECT_EQ(TreeItem::rowCount(a2), 4);

    struct Row {
        bool rootVisible;
        TreeItem* item;
        int32_t top;
        int32_t rowIndex;
    };
    const Row rows[] = {{true, root, 0, 0}, {true, a, 20, 1}, {true, a2a, 80, 4}, {true, c, 120, 6},
                        {false, a, 0, 0},   {false, a2, 40, 2}, {false, b, 80, 4},  {false, c, 100, 5}};
    for (const Row& row : rows) {
        tree.setRootVisible(row.rootVisible);
        SCOPED_TRACE(row.item->text() + (row.rootVisible ? " shown root" : " hidden root"));
        EXPECT_EQ(row.item->top(), row.top);
        EXPECT_EQ(row.item->rowIndex(), row.rowIndex);
        Gui::Xy<int> inside(0, 0);
        EXPECT_EQ(TreeItem::itemAtY(root, 7, row.top + 3, &inside), row.item);
        EXPECT_EQ(inside.x, 7);
        EXPECT_EQ(inside.y, 3);
        EXPECT_EQ(TreeItem::findByRowIndex(root, row.rowIndex), row.item);
    }
    // A hidden root has no row above its first child; below the last row there is nothing.
    EXPECT_EQ(TreeItem::rowAbove(a), nullptr);
    EXPECT_EQ(TreeItem::itemAtY(root, 0, 120), nullptr);
    EXPECT_EQ(TreeItem::findByRowIndex(root, 6), nullptr);
    // From another start the y counts from that item's top, and collapsed children take no row.
    EXPECT_EQ(TreeItem::itemAtY(a2, 0, 45), b);
    EXPECT_EQ(TreeItem::findByRowIndex(b, 5), c);
    EXPECT_EQ(TreeItem::findItemsByText(root, "B1"), std::vector<TreeItem*>{b1});
}

TEST_F(TreeTest, InsertPlacesAndDepths) {
    TreeItem* parent = item("P", nullptr, true);
    TreeItem* x = item("x", parent);
    TreeItem* first = new TreeItem(&tree);
    parent->insertChild(first, 0);
    TreeItem* appended = new TreeItem(&tree);
    parent->insertChild(appended, 99);
    TreeItem* last = new TreeItem(&tree);
    parent->insertChild(last, -1);
    EXPECT_EQ(parent->child(0), first);
    EXPECT_EQ(parent->child(1), x);
    EXPECT_EQ(parent->child(2), appended);
    EXPECT_EQ(parent->child(3), last);
    EXPECT_EQ(parent->child(4), nullptr);
    EXPECT_EQ(appended->depth(), 2);
    EXPECT_TRUE(parent->removeChild(x));
    EXPECT_FALSE(parent->removeChild(x));
    EXPECT_EQ(parent->child(1), appended);
    EXPECT_EQ(appended->rowIndex(), 3);
    delete x;
    // A subtree moved under its own descendant would never end.
    TreeItem* inner = item("inner", parent);
    tree.moveItem(parent, inner, 0);
    EXPECT_EQ(parent->parent(), tree.root());
    parent->insertChild(parent, 0);
    EXPECT_EQ(parent->childCount(), 4);
    tree.moveItem(inner, tree.root(), 0);
    EXPECT_EQ(tree.root()->child(0), inner);
    EXPECT_EQ(inner->depth(), 1);
}

// An item that empties itself when it goes, as the browsers' items do.
class SelfClearingItem : public TreeItem {
public:
    using TreeItem::TreeItem;
    ~SelfClearingItem() override { removeAllChildren(); }
};

TEST_F(TreeTest, RemoveAllChildrenInsideAParentsBulkRemoval) {
    TreeItem* parent = item("P", nullptr, true);
    for (int i = 0; i < 3; ++i) {
        auto* child = new SelfClearingItem(&tree);
        child->setExpanded(true);
        parent->insertChild(child, -1);
        item("grandchild", child);
    }
    TreeItem* after = item("after");
    parent->removeAllChildren();
    EXPECT_EQ(parent->childCount(), 0);
    EXPECT_EQ(after->top(), 40);
    EXPECT_EQ(TreeItem::rowCount(tree.root()), 3);
}

TEST_F(TreeTest, DeletingAnItemStillListedUnlinksIt) {
    buildSample();
    delete a1;
    EXPECT_EQ(a->childCount(), 1);
    EXPECT_EQ(a2->top(), 40);
    EXPECT_EQ(TreeItem::nextRow(a), a2);
}

// The layout as the item rules define it, recomputed from nothing after every change: a
// hidden row takes no row, and a row height below 1 counts as 1.
void referenceLayout(TreeItem* item, int32_t& top, int32_t& index, std::map<TreeItem*, std::pair<int, int>>& out) {
    out[item] = {top, index};
    if (item->isVisible()) {
        top += std::max(1, item->rowHeight());
        ++index;
    }
    if (!item->isExpanded()) return;
    for (int32_t i = 0; i < item->childCount(); ++i) referenceLayout(item->child(i), top, index, out);
}

// One random history on a fresh root: bursts of inserts (into any row, displayed or under a
// collapsed one), removals, moves, expansions and collapses, hidden rows and a hidden root,
// each burst followed by a comparison of every laid-out row, the hit test at both edges of
// every shown row and the lookup of every row index. An empty string when all agree.
std::string lazyLayoutRun(Gui::Tree& tree, unsigned seed) {
    std::mt19937 random(seed);
    const auto draw = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    auto* fresh = new TreeItem(&tree);
    fresh->setExpanded(true);
    tree.setRoot(fresh);
    std::vector<TreeItem*> items;
    auto pick = [&]() -> TreeItem* {
        if (items.empty()) return tree.root();
        return items[static_cast<size_t>(draw(0, static_cast<int>(items.size()) - 1))];
    };
    const int32_t heights[] = {20, 20, 20, 33, 1, 0, -4};
    for (int round = 0; round < 25; ++round) {
        // A burst of changes with no read in between.
        const int changes = draw(1, 8);
        for (int i = 0; i < changes; ++i) {
            const int kind = draw(0, 19);
            if (kind <= (items.size() < 40 ? 8 : 3) || items.size() < 3) {
                auto* made = new TreeItem(&tree);
                made->setRowHeight(heights[draw(0, 6)]);
                made->setExpanded(draw(0, 2) != 0);
                pick()->insertChild(made, draw(-1, 4));
                items.push_back(made);
            } else if (kind <= 11) {
                TreeItem* victim = pick();
                if (victim == tree.root()) continue;
                std::vector<TreeItem*> gone = TreeItem::findItemsByText(victim, "");
                tree.removeItem(victim);
                std::erase_if(items, [&](TreeItem* x) { return std::find(gone.begin(), gone.end(), x) != gone.end(); });
            } else if (kind <= 12) {
                tree.moveItem(pick(), pick(), draw(-1, 3));
            } else if (kind <= 16) {
                TreeItem* target = pick();
                target->setExpanded(!target->isExpanded());
            } else if (kind <= 18) {
                TreeItem* target = pick();
                if (target != tree.root()) target->setVisible(!target->isVisible());
            } else {
                tree.setRootVisible(!tree.isRootVisible());
            }
        }
        std::map<TreeItem*, std::pair<int, int>> expected;
        int32_t top = 0;
        int32_t index = 0;
        referenceLayout(tree.root(), top, index, expected);
        const std::string where = "seed " + std::to_string(seed) + " round " + std::to_string(round) + ": ";
        std::vector<std::pair<int32_t, TreeItem*>> shown;  // tops of the shown rows
        for (const auto& [row, place] : expected) {
            if (row != tree.root() && (row->top() != place.first || row->rowIndex() != place.second))
                return where + "row at " + std::to_string(row->top()) + "/" + std::to_string(row->rowIndex()) +
                       ", expected " + std::to_string(place.first) + "/" + std::to_string(place.second);
            if (row->isVisible()) shown.emplace_back(place.first, row);
        }
        for (const auto& [rowTop, row] : shown) {
            const int32_t bottom = rowTop + std::max(1, row->rowHeight()) - 1;
            for (int32_t y : {rowTop, bottom}) {
                if (TreeItem::itemAtY(tree.root(), 0, y) != row) return where + "no hit at y " + std::to_string(y);
            }
            if (TreeItem::findByRowIndex(tree.root(), expected[row].second) != row)
                return where + "row index " + std::to_string(expected[row].second) + " not found";
        }
        if (TreeItem::itemAtY(tree.root(), 0, top) != nullptr) return where + "a hit below the last row";
        if (TreeItem::findByRowIndex(tree.root(), index) != nullptr) return where + "a row index past the end";
    }
    return "";
}

TEST_F(TreeTest, LazyLayoutEqualsALayoutAfterEveryChange) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        const std::string fault = lazyLayoutRun(tree, seed);
        ASSERT_EQ(fault, "");
    }
}

// Rows A, F (with G, then collapsed) and S: a row put under G, whose own top went stale
// when F collapsed, leaves S where it is, and a click finds it there.
TEST_F(TreeTest, AChangeUnderACollapsedRowLeavesTheRowsAfterItInPlace) {
    tree.setRootVisible(false);
    a = item("A");
    TreeItem* f = item("F", nullptr, true);
    TreeItem* g = item("G", f);
    TreeItem* s = item("S");
    EXPECT_EQ(s->top(), 60);
    f->setExpanded(false);
    EXPECT_EQ(s->top(), 40);
    item("G1", g);
    EXPECT_EQ(s->top(), 40);
    EXPECT_EQ(s->rowIndex(), 2);
    EXPECT_EQ(tree.itemAt(5, 45), s);
    tree.updateScrollRange();
    EXPECT_EQ(tree.verticalScrollbar()->range(), 60);
    click(kX + 100, kY + 45);
    EXPECT_EQ(tree.currentItem(), s);
}

// Rows of height 0 and below take one pixel, hidden rows none, in the layout, the hit tests
// and the scroll range alike.
TEST_F(TreeTest, LowRowsTakeOnePixelAndHiddenRowsNone) {
    tree.setRootVisible(false);
    a = item("A");
    TreeItem* zero = item("zero");
    zero->setRowHeight(0);
    TreeItem* negative = item("negative");
    negative->setRowHeight(-3);
    b = item("B", nullptr, true);
    TreeItem* hidden = item("hidden", b, true);
    hidden->setVisible(false);
    TreeItem* under = item("under hidden", hidden);
    c = item("C");
    const struct {
        TreeItem* row;
        int32_t top;
        int32_t index;
    } rows[] = {{a, 0, 0}, {zero, 20, 1}, {negative, 21, 2}, {b, 22, 3}, {hidden, 42, 4}, {under, 42, 4}, {c, 62, 5}};
    for (const auto& row : rows) {
        EXPECT_EQ(row.row->top(), row.top) << row.row->text();
        EXPECT_EQ(row.row->rowIndex(), row.index) << row.row->text();
    }
    for (const auto& [y, expected] : std::vector<std::pair<int32_t, TreeItem*>>{
             {19, a}, {20, zero}, {21, negative}, {22, b}, {41, b}, {42, under}, {61, under}, {62, c}, {82, nullptr}})
        EXPECT_EQ(tree.itemAt(3, y), expected) << y;
    EXPECT_EQ(TreeItem::findByRowIndex(tree.root(), 4), under);
    EXPECT_EQ(TreeItem::nextRow(b), hidden);
    tree.updateScrollRange();
    EXPECT_EQ(tree.verticalScrollbar()->range(), 82);
    // A click on the one pixel of the zero row selects it.
    click(kX + 100, kY + 20);
    EXPECT_EQ(tree.currentItem(), zero);
}

// A tree that takes rows dropped from another under expandable rows (as children) and between
// any rows.
class DropTree : public Gui::Tree {
public:
    using Gui::Tree::Tree;
    bool acceptDrop(TreeItem*, TreeItem* target, bool asChild) override {
        return !asChild || target->isExpandable() || target == root();
    }
};

TEST_F(TreeTest, RowsDraggedOntoAnotherTreeDropWhereItTakesThemAndScrollItAtItsEdges) {
    PumpedGuiQueue timers;  // the auto-scroll timer's ticks wait for the test
    tree.setRootVisible(false);
    buildSample();
    DropTree target(&window);
    target.setPosition(400, 10, true);
    target.setSize(200, 100);
    target.setRootVisible(false);
    std::vector<TreeItem*> rows;
    for (int i = 0; i < 12; ++i) {
        auto* row = new TreeItem(&target);
        row->setText("t" + std::to_string(i));
        row->setExpandable(i == 0);
        target.addItem(row);
        rows.push_back(row);
    }
    auto* inside = new TreeItem(&target);
    rows[0]->insertChild(inside, -1);
    target.updateScrollRange();
    tree.addDropTarget(&target);
    struct Drop {
        std::vector<TreeItem*> items;
        TreeItem* position;
        TreeItem* parent;
    };
    std::vector<Drop> drops;
    target.itemsDropped.connect([&](std::vector<TreeItem*> items, TreeItem* position, TreeItem* parent) {
        drops.push_back({items, position, parent});
    });
    const auto dragCTo = [&](int32_t x, int32_t y) {
        move(kX + 100, rowY(5));
        Gui::MouseEvent press(kX + 100, rowY(5), 0, 0);
        tree.mousePressEvent(press);
        move(kX + 110, rowY(5));
        EXPECT_EQ(tree.draggedItem(), c);
        move(x, y);
    };
    const auto release = [&](int32_t x, int32_t y) {
        Gui::MouseEvent event(x, y, 0, 0);
        tree.mouseReleaseEvent(event);
    };
    // Where a row of the target lies, 20 pixels each from y 10.
    const auto targetY = [](int32_t row, int32_t within) { return 10 + row * 20 + within; };
    const struct {
        const char* where;
        int32_t y;
        TreeItem* position;
        TreeItem* parent;
    } places[] = {
        {"the upper half of t2: before it", targetY(2, 4), rows[2], target.root()},
        {"the lower half of t0, expandable: its first child", targetY(0, 15), inside, rows[0]},
        {"the lower half of t3: after it", targetY(3, 15), rows[4], target.root()},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        drops.clear();
        dragCTo(450, place.y);
        EXPECT_EQ(target.autoScrollStep(), 0);
        release(450, place.y);
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0].items, std::vector<TreeItem*>{c});
        EXPECT_EQ(drops[0].position, place.position);
        EXPECT_EQ(drops[0].parent, place.parent);
    }
    // Beside the target: no drop.
    drops.clear();
    dragCTo(650, targetY(2, 4));
    release(650, targetY(2, 4));
    EXPECT_TRUE(drops.empty());

    // Below the target the timer scrolls it by the distance each tick, until the last row's
    // bottom is in view; above it, back up to the top.
    ASSERT_EQ(target.verticalScrollbar()->range(), 240);
    dragCTo(450, 10 + 100 + 50);
    EXPECT_EQ(target.autoScrollStep(), 50);
    // Each tick moves the view, until one at the end moves nothing and arms no other.
    const auto ticks = [&] {
        std::vector<int32_t> values;
        while (values.size() < 12 && timers.waitForTasks(1, std::chrono::seconds(20))) {
            timers.pump();
            values.push_back(target.verticalScrollbar()->value());
            if (values.size() >= 2 && values[values.size() - 2] == values.back()) break;
        }
        EXPECT_FALSE(timers.waitForTasks(1, std::chrono::milliseconds(300)));
        return values;
    };
    EXPECT_EQ(ticks(), (std::vector<int32_t>{50, 100, 140, 140}));
    move(450, 10 - 30);
    EXPECT_EQ(target.autoScrollStep(), -30);
    EXPECT_EQ(ticks(), (std::vector<int32_t>{110, 80, 50, 20, 0, 0}));
    release(450, 10 - 30);
    EXPECT_EQ(target.autoScrollStep(), 0);
}

TEST_F(TreeTest, PressOnTheExpanderOrPastTheIcon) {
    tree.setRootVisible(false);
    a = item("A", nullptr, true);
    a1 = item("A1", a);  // depth 1 under the hidden root's depth 0 parent
    item("A1 child", a1);
    const int32_t y = rowY(1);
    click(kX + 4 + a1->depth() * 22, y);
    EXPECT_TRUE(a1->isExpanded());
    EXPECT_EQ(tree.selectionCount(), 0);
    EXPECT_EQ(activated, std::vector<TreeItem*>{a1});
    click(kX + 4 + (a1->depth() + 1) * 22 + 1, y);
    EXPECT_TRUE(a1->isExpanded());
    EXPECT_EQ(tree.currentItem(), a1);
    EXPECT_EQ(selectionSignals, 1);
}

TEST_F(TreeTest, ShiftCtrlAndRightClicks) {
    tree.setRootVisible(false);
    tree.setMultiSelection(true);
    std::vector<TreeItem*> rows;
    for (int i = 0; i < 8; ++i) rows.push_back(item("row " + std::to_string(i)));
    const int32_t x = kX + 100;
    click(x, rowY(2));
    click(x, rowY(5), 0, Gui::ModifierShift);
    EXPECT_EQ(selectedTexts(), (std::vector<std::string>{"row 2", "row 3", "row 4", "row 5"}));
    click(x, rowY(3), 0, Gui::ModifierShift);
    EXPECT_EQ(selectedTexts(), (std::vector<std::string>{"row 2", "row 3"}));
    // Upwards from the anchor, and a Shift click with nothing selected selects the row.
    click(x, rowY(0), 0, Gui::ModifierShift);
    EXPECT_EQ(selectedTexts(), (std::vector<std::string>{"row 2", "row 1", "row 0"}));
    const int before = selectionSignals;
    click(x, rowY(1), 0, Gui::ModifierCtrl);
    EXPECT_EQ(selectedTexts(), (std::vector<std::string>{"row 2", "row 0"}));
    EXPECT_FALSE(rows[1]->isSelected());
    EXPECT_EQ(selectionSignals, before);
    click(x, rowY(6), 1, Gui::ModifierCtrl);
    EXPECT_EQ(selectedTexts(), std::vector<std::string>{"row 6"});
    EXPECT_EQ(activated.back(), rows[6]);
    tree.clearSelection();
    click(x, rowY(4), 0, Gui::ModifierShift);
    EXPECT_EQ(selectedTexts(), std::vector<std::string>{"row 4"});
}

TEST_F(TreeTest, ArrowKeysEnterAndEsc) {
    tree.setRootVisible(false);
    buildSample();
    std::vector<TreeItem*> edited;
    tree.itemEdited.connect([&](TreeItem* item) { edited.push_back(item); });
    tree.selectItem(c, false, false);
    key(command(Gui::KeyDown));
    EXPECT_EQ(tree.currentItem(), c);
    tree.selectItem(a2a, false, false);
    key(command(Gui::KeyLeft));
    EXPECT_EQ(tree.currentItem(), a2);
    EXPECT_FALSE(a2a->isSelected());
    key(command(Gui::KeyLeft));
    EXPECT_FALSE(a2->isExpanded());
    EXPECT_EQ(tree.currentItem(), a2);
    key(command(Gui::KeyDown));
    EXPECT_EQ(tree.currentItem(), b);
    key(command(Gui::KeyRight));
    EXPECT_TRUE(b->isExpanded());
    // Keys act only while the pointer is over the tree.
    key(command(Gui::KeyDown), 0, kX + 400, kY + 50);
    EXPECT_EQ(tree.currentItem(), b);
    // Shift+Up onto a selected row leaves the current item twice in the list.
    key(command(Gui::KeyUp), Gui::ModifierShift);
    key(command(Gui::KeyDown), Gui::ModifierShift);
    EXPECT_EQ(selectedTexts(), (std::vector<std::string>{"B", "B"}));

    key(command(Gui::KeyEnter));
    ASSERT_NE(b->editor(), nullptr);
    EXPECT_EQ(b->editor()->text(), "B");
    EXPECT_EQ(window.inputGrabber(Gui::Window::GrabKeyboard), &tree);
    key(command(Gui::KeyEscape));
    EXPECT_EQ(b->editor(), nullptr);
    EXPECT_EQ(b->text(), "B");
    EXPECT_EQ(window.inputGrabber(Gui::Window::GrabKeyboard), nullptr);
    EXPECT_TRUE(edited.empty());

    b->setText("Untitled");
    key(command(Gui::KeyEnter));
    ASSERT_NE(b->editor(), nullptr);
    EXPECT_EQ(b->editor()->text(), "");
    key(typed("N"));
    key(typed("e"));
    key(command(Gui::KeyEnter));
    EXPECT_EQ(b->text(), "Ne");
    EXPECT_EQ(edited, std::vector<TreeItem*>{b});
    EXPECT_EQ(tree.editItem(), nullptr);
}

// A text key as the key mapper gives it for a letter that is not ASCII: its text, and the
// low byte of its code point as the code.
Gui::KeyEvent::KeyInfo letter(uint8_t code, const std::string& text) {
    Gui::KeyEvent::KeyInfo key = typed(text);
    key.keyCode = code;
    return key;
}

// Letters whose code points end in a command key's byte: \u010D Enter, \u011B and \u041B Esc,
// \u3081 Up, \u3083 Down, \u3080 Left, \u3082 Right.
const Gui::KeyEvent::KeyInfo kCommandLikeLetters[] = {
    letter(Gui::KeyEnter, "\xC4\x8D"),        letter(Gui::KeyEscape, "\xC4\x9B"),
    letter(Gui::KeyEscape, "\xD0\x9B"),       letter(Gui::KeyUp, "\xE3\x82\x81"),
    letter(Gui::KeyDown, "\xE3\x82\x83"),    letter(Gui::KeyLeft, "\xE3\x82\x80"),
    letter(Gui::KeyRight, "\xE3\x82\x82"),
};

TEST_F(TreeTest, LettersWithTheCodeOfACommandKeyAreText) {
    tree.setRootVisible(false);
    buildSample();
    std::vector<TreeItem*> edited;
    tree.itemEdited.connect([&](TreeItem* item) { edited.push_back(item); });
    // Over the rows: none moves the selection, opens or closes a row or starts a rename.
    tree.selectItem(a2, false, false);
    for (const Gui::KeyEvent::KeyInfo& info : kCommandLikeLetters) {
        key(info);
        EXPECT_EQ(tree.selectedItems(), std::vector<TreeItem*>{a2}) << info.text;
        EXPECT_TRUE(a2->isExpanded()) << info.text;
        EXPECT_FALSE(a2->isEditing()) << info.text;
    }
    // In a rename they are typed: the edit goes on, and Enter commits them.
    key(command(Gui::KeyEnter));
    ASSERT_NE(a2->editor(), nullptr);
    a2->editor()->setText("");
    std::string typedText;
    for (const Gui::KeyEvent::KeyInfo& info : kCommandLikeLetters) {
        key(info);
        typedText += std::string(info.text, strnlen(info.text, sizeof info.text));
        ASSERT_TRUE(a2->isEditing()) << info.text;
        EXPECT_EQ(window.inputGrabber(Gui::Window::GrabKeyboard), &tree);
    }
    EXPECT_EQ(a2->editor()->text(), typedText);
    EXPECT_TRUE(edited.empty());
    key(command(Gui::KeyEnter));
    EXPECT_EQ(a2->text(), typedText);
    EXPECT_EQ(edited, std::vector<TreeItem*>{a2});
}

// A row removed while another is renamed or dragged: the rename and the drag go on; the
// removal of the dragged row itself ends the drag without a click.
TEST_F(TreeTest, RemovingARowLeavesWorkOnOtherRowsAlone) {
    tree.setRootVisible(false);
    buildSample();
    std::vector<TreeItem*> edited;
    tree.itemEdited.connect([&](TreeItem* item) { edited.push_back(item); });
    a1->beginEdit();
    a1->editor()->setText("Renamed");
    tree.removeItem(c);
    ASSERT_TRUE(a1->isEditing());
    EXPECT_EQ(tree.editItem(), a1);
    key(command(Gui::KeyEnter));
    EXPECT_EQ(a1->text(), "Renamed");
    EXPECT_EQ(edited, std::vector<TreeItem*>{a1});
    EXPECT_EQ(window.inputGrabber(Gui::Window::GrabKeyboard), nullptr);
    window.runPosted();

    std::vector<std::vector<TreeItem*>> released;
    tree.dragMoved.connect([](int, int, Gui::Tree*, TreeItem*) {});
    tree.dragReleased.connect([&](int, int, Gui::Tree*, std::vector<TreeItem*> items) { released.push_back(items); });
    const auto startDrag = [&](int32_t row) {
        move(kX + 100, rowY(row));
        Gui::MouseEvent press(kX + 100, rowY(row), 0, 0);
        tree.mousePressEvent(press);
        move(kX + 110, rowY(row));
    };
    const auto drop = [&]() {
        move(kX + 120, rowY(0));
        Gui::MouseEvent release(kX + 120, rowY(0), 0, 0);
        tree.mouseReleaseEvent(release);
    };
    startDrag(4);  // B
    ASSERT_EQ(tree.draggedItem(), b);
    tree.removeItem(a2a);
    EXPECT_EQ(tree.draggedItem(), b);
    EXPECT_EQ(tree.hoverItem(), b);
    drop();
    EXPECT_EQ(released, (std::vector<std::vector<TreeItem*>>{{b}}));
    EXPECT_TRUE(activated.empty());

    startDrag(1);  // A1
    ASSERT_EQ(tree.draggedItem(), a1);
    tree.removeItem(a1);
    EXPECT_EQ(tree.draggedItem(), nullptr);
    drop();
    EXPECT_EQ(released.size(), 1u);
    EXPECT_TRUE(activated.empty());
}

TEST_F(TreeTest, SelectingByATextThatNothingHasReportsTheEmptiedSelection) {
    buildSample();
    tree.selectItem(b, false, true);
    std::vector<size_t> reported;
    tree.selectionChanged.connect([&](const std::vector<TreeItem*>& selection) { reported.push_back(selection.size()); });
    tree.selectItemsByText("nothing", true, false);
    EXPECT_TRUE(reported.empty());
    tree.selectItemsByText("nothing", false, true);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(tree.selectedItems(), std::vector<TreeItem*>{});
    tree.selectItem(b, false, true);
    tree.selectItemsByText("nothing", false, false);
    EXPECT_EQ(reported, std::vector<size_t>{0});
    EXPECT_FALSE(b->isSelected());
    // Nothing was selected and nothing matched: nothing changed.
    tree.selectItemsByText("nothing", false, false);
    EXPECT_EQ(reported, std::vector<size_t>{0});
    tree.selectItemsByText("C", false, false);
    EXPECT_EQ(reported, (std::vector<size_t>{0, 1}));
}

TEST_F(TreeTest, EditorsLeaveAfterTheEventAndASecondEditThrows) {
    buildSample();
    const size_t children = tree.children().size();
    a->beginEdit();
    EXPECT_EQ(tree.children().size(), children + 1);
    try {
        b->beginEdit();
        FAIL() << "a second edit was allowed";
    } catch (const ErrorValue& error) {
        EXPECT_EQ(error.message, "Logic Error. A tree item is already in edit mode.");
    }
    EXPECT_FALSE(b->isEditing());
    EXPECT_EQ(b->editor(), nullptr);
    EXPECT_EQ(tree.children().size(), children + 1);
    EXPECT_EQ(tree.editItem(), a);
    // A press outside the tree cancels; the field is hidden now and goes after the event.
    Gui::MouseEvent press(kX + 500, kY + 5, 0, 0);
    tree.mousePressEvent(press);
    EXPECT_FALSE(a->isEditing());
    EXPECT_EQ(tree.children().size(), children + 1);
    EXPECT_EQ(window.runPosted(), 1);
    EXPECT_EQ(tree.children().size(), children);
    // A click in the tree commits without itemEdited.
    int edited = 0;
    tree.itemEdited.connect([&](TreeItem*) { ++edited; });
    a->beginEdit();
    a->editor()->setText("A!");
    click(kX + 200, rowY(4));
    EXPECT_EQ(a->text(), "A!");
    EXPECT_EQ(edited, 0);
}

TEST_F(TreeTest, OneWheelNotchMovesHundredPixels) {
    for (int i = 0; i < 40; ++i) item("row " + std::to_string(i));
    tree.updateScrollRange();
    EXPECT_EQ(tree.verticalScrollbar()->range(), 41 * 20);
    Gui::MouseEvent wheel(kX + 20, kY + 20, 2, Gui::Xy<double>(0.0, -10.0), 0);
    tree.mouseScrollEvent(wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_EQ(tree.verticalScrollbar()->value(), 100);
    EXPECT_EQ(tree.itemAt(5, 5)->text(), "row 4");
    // The right edge is outside.
    Gui::MouseEvent outside(kX + 300, kY + 20, 2, Gui::Xy<double>(0.0, -10.0), 0);
    tree.mouseScrollEvent(outside);
    EXPECT_EQ(tree.verticalScrollbar()->value(), 100);
}

TEST_F(TreeTest, RemovingTheOnlySelectedItemSelectsTheNextRowOrTheOneAbove) {
    tree.setRootVisible(false);
    buildSample();
    tree.selectItem(a, false, false);
    tree.removeItem(a);
    EXPECT_EQ(tree.selectedItems(), std::vector<TreeItem*>{b});
    tree.selectItem(c, false, false);
    tree.removeItem(c);
    EXPECT_EQ(tree.selectedItems(), std::vector<TreeItem*>{b});
    // An item twice in the selection, then deleted: no entry stays.
    tree.selectItem(b1, true, false);
    tree.selectItem(b1, true, false);
    tree.removeItem(b);
    EXPECT_TRUE(tree.selectedItems().empty());
    EXPECT_EQ(tree.root()->childCount(), 0);
}

TEST_F(TreeTest, AClickThatMovesFivePixelsStaysAClickAndSixDrags) {
    tree.setRootVisible(false);
    buildSample();
    std::vector<std::vector<TreeItem*>> released;
    tree.dragMoved.connect([](int, int, Gui::Tree*, TreeItem*) {});
    tree.dragReleased.connect([&](int, int, Gui::Tree*, std::vector<TreeItem*> items) { released.push_back(items); });
    const int32_t x = kX + 100;
    const int32_t y = rowY(5);
    move(x, y);
    Gui::MouseEvent press(x, y, 0, 0);
    tree.mousePressEvent(press);
    move(x + 3, y + 4);
    EXPECT_EQ(tree.draggedItem(), nullptr);
    Gui::MouseEvent release(x + 3, y + 4, 0, 0);
    tree.mouseReleaseEvent(release);
    EXPECT_EQ(activated, std::vector<TreeItem*>{c});
    EXPECT_TRUE(released.empty());

    tree.selectItem(a, true, false);
    move(x, y);
    Gui::MouseEvent press2(x, y, 0, 0);
    tree.mousePressEvent(press2);
    move(x + 6, y);
    EXPECT_EQ(tree.draggedItem(), c);
    EXPECT_TRUE(c->isDragging());
    Gui::MouseEvent release2(x + 6, y, 0, 0);
    tree.mouseReleaseEvent(release2);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0], (std::vector<TreeItem*>{c, a}));
    EXPECT_EQ(activated.size(), 1u);
    EXPECT_FALSE(c->isDragging());
    EXPECT_EQ(tree.draggedItem(), nullptr);
}

TEST_F(TreeTest, RowsDropOntoAFileLocatorUntilItGoes) {
    tree.setRootVisible(false);
    buildSample();
    auto* locator = new Gui::FileLocator(&window);
    locator->setPosition(400, 300, true);
    locator->setSize(200, 24);
    std::vector<std::vector<TreeItem*>> dropped;
    locator->itemsDropped.connect(
        [&](Gui::Control&, Gui::Tree* from, std::vector<TreeItem*> items) {
            EXPECT_EQ(from, &tree);
            dropped.push_back(items);
        });
    const auto connections = tree.addDropTarget(locator);
    EXPECT_TRUE(connections.first.connected());
    const auto dragTo = [&](int32_t x, int32_t y) {
        move(kX + 100, rowY(0));
        Gui::MouseEvent press(kX + 100, rowY(0), 0, 0);
        tree.mousePressEvent(press);
        move(kX + 110, rowY(0));
        move(x, y);
        Gui::MouseEvent release(x, y, 0, 0);
        tree.mouseReleaseEvent(release);
    };
    dragTo(450, 310);
    dragTo(100, 310);  // beside the locator
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0], std::vector<TreeItem*>{a});
    delete locator;
    EXPECT_FALSE(connections.first.connected());
    EXPECT_FALSE(connections.second.connected());
    dragTo(450, 310);
    EXPECT_EQ(dropped.size(), 1u);
}

TEST_F(TreeTest, SetRootForgetsEveryReferenceIntoTheOldItems) {
    buildSample();
    tree.selectItem(b, false, false);
    move(kX + 100, rowY(2));
    a->beginEdit();
    auto* fresh = new TreeItem(&tree);
    fresh->setExpanded(true);
    tree.setRoot(fresh);
    EXPECT_EQ(tree.root(), fresh);
    EXPECT_TRUE(tree.selectedItems().empty());
    EXPECT_EQ(tree.hoverItem(), nullptr);
    EXPECT_EQ(tree.editItem(), nullptr);
    TreeItem* x = item("x");
    EXPECT_EQ(x->top(), 20);
    EXPECT_EQ(tree.firstDisplayedItem(), fresh);
}

// An item whose flag for ended work the test can read.
class ProbedItem : public TreeItem {
public:
    using TreeItem::TreeItem;
    bool workEnded() const { return workEnded_; }
};

// The removal hook hears once of each removal, with the top of what goes (the item emptied
// for clear), and not at all of a removal that removes nothing. The root that clear empties
// stays in the tree with its own work going on.
TEST_F(TreeTest, TheRemovalHookHearsOfEachRemovalOnce) {
    auto* root = new ProbedItem(&tree);
    root->setExpanded(true);
    tree.setRoot(root);
    buildSample();
    std::vector<TreeItem*> told;
    tree.setRemovalHook([&told](TreeItem* top) { told.push_back(top); });
    tree.removeItem(root);
    tree.setRoot(root);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(tree.root(), root);
    EXPECT_EQ(root->childCount(), 3);
    EXPECT_FALSE(root->workEnded());

    tree.removeItem(b);
    EXPECT_EQ(told, std::vector<TreeItem*>{b});
    told.clear();
    a->removeAllChildren();
    EXPECT_EQ(told, std::vector<TreeItem*>{a});
    told.clear();
    tree.clear();
    EXPECT_EQ(told, std::vector<TreeItem*>{root});
    EXPECT_EQ(root->childCount(), 0);
    EXPECT_FALSE(root->workEnded());
    tree.setRemovalHook({});
}

TEST_F(TreeTest, ScrollRangeFromAnotherThreadIsPostedOnceAndDroppedWithTheTree) {
    auto* other = new Gui::Tree(&window);
    other->setSize(100, 100);
    std::thread worker([other]() {
        for (int i = 0; i < 50; ++i) {
            other->addItem("x");
            other->updateScrollRange();
        }
    });
    worker.join();
    EXPECT_EQ(other->verticalScrollbar()->range(), 0);
    ASSERT_EQ(window.posted.size(), 1u);
    window.runPosted();
    EXPECT_EQ(other->verticalScrollbar()->range(), 51 * 20);
    std::thread again([other]() { other->relayout(); });
    again.join();
    delete other;
    EXPECT_EQ(window.runPosted(), 1);  // ran and did nothing
}

TEST(TaskItemTest, ProgressStartedAndCancellation) {
    fixtures::TestWindow window(nullptr);
    Gui::Tree tree(&window);
    auto* parent = new Gui::TaskItem(&tree);
    auto* child = new Gui::TaskItem(&tree);
    tree.addItem(parent);
    parent->insertChild(child, -1);
    std::vector<double> emitted;
    parent->progressChanged.connect([&](double p) { emitted.push_back(p); });
    int started = 0;
    int finished = 0;
    parent->started.connect([&]() { ++started; });
    parent->finished.connect([&]() { ++finished; });

    parent->setProgress(3, 4);
    EXPECT_EQ(emitted, std::vector<double>{0.75});
    parent->setSubProgress(0.5);
    EXPECT_DOUBLE_EQ(parent->progress(), 0.875);
    parent->setSubProgress(1.7);
    EXPECT_DOUBLE_EQ(parent->progress(), 1.0);
    parent->setProgress(0, 0);
    EXPECT_DOUBLE_EQ(parent->progress(), 1.0);
    // The child's progress moves the parent's unit in work.
    parent->setProgress(1, 2);
    child->setProgress(1, 4);
    child->setSubProgress(0.0);
    EXPECT_DOUBLE_EQ(parent->progress(), 0.625);

    parent->setRunning(true);
    parent->setRunning(true);
    EXPECT_EQ(started, 1);
    child->setRunning(true);
    EXPECT_FALSE(child->isCancelled());
    parent->setCancelled(true);
    EXPECT_TRUE(child->isCancelled());
    parent->setRunning(false);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(child->isCancelled());  // only a running parent passes it on

    // Without a progress image nothing is drawn or measured (the cancel area is tested with
    // the skin in tree_page_gui_test.cpp).
    child->setCancelled(false);
    child->drawProgress(100, 0, 80, 20);
    EXPECT_EQ(child->cancelAreaWidth(), 0);
    child->setRunning(false);
}

TEST(TaskItemTest, ARunningTaskRemovedWhileItsWorkerFinishes) {
    fixtures::TestWindow window(nullptr);
    Gui::Tree tree(&window);
    auto* task = new Gui::TaskItem(&tree);
    tree.addItem(task);
    auto* inner = new Gui::TaskItem(&tree);
    task->insertChild(inner, -1);
    inner->setRunning(true);
    std::atomic<bool> stop{false};
    std::thread worker([&]() {
        // The worker adds rows until it sees the cancellation, then ends its task.
        while (!inner->isCancelled()) {
            auto* row = new TreeItem(&tree);
            inner->insertChild(row, -1);
            inner->setSubProgress(0.5);
            std::this_thread::yield();
        }
        inner->setRunning(false);
        stop = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    tree.removeItem(task);
    worker.join();
    EXPECT_TRUE(stop.load());
    EXPECT_EQ(tree.root()->childCount(), 0);
}

}  // namespace tree_test
}  // namespace
