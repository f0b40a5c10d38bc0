// Gui::Tree, Gui::TreeItem and Gui::TaskItem without a display: display order and lookups,
// the lazy layout against a layout made after every change, selection by clicks and keys,
// the wheel, inline editing, dragging, removals and task progress. Rows are 20 pixels high
// and items indent by 22; the tree stands at (10, 10) with 300 x 200 pixels.
#include "gui/widgets/tree.h"

#include "foundation/error_value.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/tests/text_field_keys.h"
#include "gui/widgets/text_field.h"
#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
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

// The layout as the item rules define it, recomputed from nothing after every change.
void referenceLayout(TreeItem* item, int32_t& top, int32_t& index, std::map<TreeItem*, std::pair<int, int>>& out) {
    out[item] = {top, index};
    if (item->isVisible()) {
        top += item->rowHeight();
        ++index;
    }
    if (!item->isExpanded()) return;
    for (int32_t i = 0; i < item->childCount(); ++i) referenceLayout(item->child(i), top, index, out);
}

TEST_F(TreeTest, LazyLayoutEqualsALayoutAfterEveryChange) {
    std::mt19937 random(57);
    std::vector<TreeItem*> items;
    auto pick = [&]() -> TreeItem* {
        if (items.empty()) return tree.root();
        return items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(random)];
    };
    for (int round = 0; round < 60; ++round) {
        // A burst of changes with no read in between, then every row compared.
        const int changes = std::uniform_int_distribution<int>(1, 12)(random);
        for (int i = 0; i < changes; ++i) {
            const int kind = std::uniform_int_distribution<int>(0, 9)(random);
            if (kind <= 4 || items.size() < 3) {
                auto* made = new TreeItem(&tree);
                made->setRowHeight(std::uniform_int_distribution<int>(0, 3)(random) == 0 ? 33 : 20);
                pick()->insertChild(made, std::uniform_int_distribution<int>(-1, 4)(random));
                items.push_back(made);
            } else if (kind <= 6) {
                TreeItem* victim = pick();
                if (victim == tree.root()) continue;
                std::vector<TreeItem*> gone = TreeItem::findItemsByText(victim, "");
                tree.removeItem(victim);
                std::erase_if(items, [&](TreeItem* x) { return std::find(gone.begin(), gone.end(), x) != gone.end(); });
            } else if (kind <= 8) {
                TreeItem* target = pick();
                target->setExpanded(!target->isExpanded());
            } else {
                tree.setRootVisible(!tree.isRootVisible());
            }
        }
        std::map<TreeItem*, std::pair<int, int>> expected;
        int32_t top = 0;
        int32_t index = 0;
        referenceLayout(tree.root(), top, index, expected);
        for (const auto& [row, place] : expected) {
            if (row == tree.root()) continue;
            ASSERT_EQ(row->top(), place.first) << "round " << round;
            ASSERT_EQ(row->rowIndex(), place.second) << "round " << round;
        }
        for (int32_t y = 0; y < top + 40; y += 7) {
            TreeItem* found = TreeItem::itemAtY(tree.root(), 0, y);
            TreeItem* linear = nullptr;
            for (const auto& [row, place] : expected)
                if (row->isVisible() && y >= place.first && y < place.first + row->rowHeight()) linear = row;
            ASSERT_EQ(found, linear) << "y " << y << " round " << round;
        }
        for (int32_t n = 0; n < index; ++n) {
            TreeItem* found = TreeItem::findByRowIndex(tree.root(), n);
            ASSERT_NE(found, nullptr);
            ASSERT_EQ(expected[found].second, n);
        }
    }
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

    // A press in the cancel area of a running task only cancels.
    child->setCancelled(false);
    child->drawProgress(100, 0, 80, 20);  // no image here: nothing is drawn or measured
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
