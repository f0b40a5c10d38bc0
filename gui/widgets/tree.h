// Gui::Tree: the tree and list view. It shows the rows of a tree of Gui::TreeItem with
// alternating row colours and a vertical scrollbar, keeps a selection (multi-selection with
// Ctrl and Shift clicks), navigates by keys and wheel, renames rows inline and drags rows
// out onto drop targets (another tree, a file locator).
//
// Layout is lazy: changes mark it stale from the changed item (from its highest collapsed
// ancestor when it lies under a collapsed row), and one layout from the earliest stale row
// runs before anything reads a top or a row index (drawing, hit tests, itemAt,
// ensureVisible, updateScrollRange). Drawing visits the shown rows only. A hidden row takes
// no row; a row height below 1 counts as 1 in the layout, the hit tests and on screen.
//
// Removals (removeItem, clear, setRoot, an item's removeAllChildren, an item deleted on its
// own) first end the work in the rows that go (the removal hook, then running tasks
// cancelled and waited for: stopRunningTasks), then forget the references into them only:
// a rename or a drag of another row goes on. Rows taken out are deleted a slice at a time
// on the tree's thread (retireItems).
//
// Threads: a worker (the file browser's scanner) may add, remove, rename and re-lay out items
// and update the scroll range while the GUI thread draws and handles input. One recursive
// tree mutex guards the structure, the selection, the layout, drawing and the whole of each
// input handler; item mutexes are taken after it. The scrollbars belong to the GUI thread (the
// one that made the tree): updateScrollRange and relayout called elsewhere post their
// scrollbar part there, coalesced, and it is dropped once the tree is gone. selectionChanged,
// itemEdited and dragReleased are emitted with the tree mutex held (handlers may call back
// into the tree on the same thread).
#pragma once

#include "gui/core/control.h"
#include "gui/widgets/tree_item.h"

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Gui {

class FileLocator;
class Font;
class Scrollbar;
class TimerInterface;

class Tree : public Control {
public:
    Tree(Object* parent, int32_t layer = -1);
    ~Tree() override;

    boost::signals2::signal<void(TreeItem*)> itemActivated;
    boost::signals2::signal<void(const std::vector<TreeItem*>&)> selectionChanged;
    boost::signals2::signal<void(std::vector<TreeItem*>, TreeItem*)> dragOver;
    boost::signals2::signal<void(std::vector<TreeItem*>, TreeItem*, TreeItem*)> itemsDropped;
    boost::signals2::signal<void(int, int, Tree*, TreeItem*)> dragMoved;
    boost::signals2::signal<void(int, int, Tree*, std::vector<TreeItem*>)> dragReleased;
    boost::signals2::signal<void(TreeItem*)> itemEdited;

    void doResize(int32_t width, int32_t height) override;
    void mouseMoveEvent(MouseEvent& event) override;
    void mousePressEvent(MouseEvent& event) override;
    void mouseDoublePressEvent(MouseEvent& event) override;
    void mouseReleaseEvent(MouseEvent& event) override;
    void mouseScrollEvent(MouseEvent& event) override;
    void keyDownEvent(KeyEvent& event) override;
    void drawEvent() override;
    void drawOverlay() override;

    // Forgets every reference to the old root's items, deletes it and takes the new one;
    // nothing (no work ended) when root is the root in place.
    virtual void setRoot(TreeItem* root);
    virtual void clear();
    // Whether a row dragged from another tree may go under target (as a child, or as its
    // sibling); none in the base.
    virtual bool acceptDrop(TreeItem* item, TreeItem* target, bool asChild);

    TreeItem* root();
    bool isRootVisible();
    void setRootVisible(bool visible);
    void addItem(TreeItem* item);
    TreeItem* addItem(const std::string& text);
    TreeItem* addItem(const std::string& text, int32_t userData);
    TreeItem* addItem(int32_t value);
    TreeItem* addItem(float value);
    TreeItem* addItem(double value);
    // Unlinks and deletes an item of this tree; the work in its subtree is ended first
    // (stopRunningTasks), with no lock held. Nothing for an item without a parent (the root).
    void removeItem(TreeItem* item);
    // Refused (nothing moves) when newParent is the item or lies in its subtree.
    void moveItem(TreeItem* item, TreeItem* newParent, int32_t index);
    void relayout();
    void updateScrollRange();
    void freeze();
    void thaw();
    bool isFrozen() const { return frozen_.load(); }
    std::vector<TreeItem*> findItems(const std::string& text);
    // x and y relative to the tree.
    TreeItem* itemAt(int32_t x, int32_t y, Xy<int>* inside = nullptr);
    void ensureVisible(TreeItem* item);
    void setRowColors(int32_t even, int32_t odd);
    int32_t evenRowColor() const { return evenRowColor_; }
    int32_t oddRowColor() const { return oddRowColor_; }
    Font* font() const { return font_; }
    Scrollbar* horizontalScrollbar() const { return horizontal_.get(); }
    Scrollbar* verticalScrollbar() const { return vertical_.get(); }
    void setEditItem(TreeItem* item);
    TreeItem* editItem() const { return editItem_; }

    void selectItem(TreeItem* item, bool add, bool silent);
    void selectItemsByText(const std::string& text, bool add, bool silent);
    void deselectItem(TreeItem* item);
    void clearSelection();
    std::vector<TreeItem*> selectedItems();
    int32_t selectionCount();
    TreeItem* currentItem();
    void forEachSelected(const std::function<void(TreeItem*)>& function);
    void setMultiSelection(bool on) { multiSelection_ = on; }
    bool isMultiSelection() const { return multiSelection_; }
    void setDragSupport(bool on) { dragSupport_ = on; }

    // Connects dragMoved and dragReleased to the other tree's onDragMoved and onDragReleased.
    std::pair<boost::signals2::connection, boost::signals2::connection> addDropTarget(Tree* target);
    // Connects dragMoved to the locator's onTreeDragOver (with the dragged item alone) and
    // dragReleased to its onTreeItemsDropped; both end with the locator.
    std::pair<boost::signals2::connection, boost::signals2::connection> addDropTarget(FileLocator* locator);
    // The target side of a row dragged from another tree.
    void onDragMoved(int x, int y, Tree* sourceTree, TreeItem* item);
    void onDragReleased(int x, int y, Tree* sourceTree, std::vector<TreeItem*> items);
    void onAutoScrollTimer();
    // The target tree tells the source where it shows the dragged row.
    void setGhost(Xy<int> position, Xy<int> size, Tree* target);

    std::recursive_mutex& mutex() { return treeMutex_; }
    TreeItem* hoverItem() const { return hoverItem_; }
    TreeItem* pressedItem() const { return pressedItem_; }
    TreeItem* draggedItem() const { return draggedItem_; }
    TreeItem* firstDisplayedItem();
    Xy<int> pressPosition() const { return pressPosition_; }
    int32_t autoScrollStep() const { return autoScrollStep_; }

    // Lays out from the earliest stale row, when any (under the tree mutex).
    void ensureLayout();
    // The item layout's bookkeeping: the layout is stale from item on (items outside the
    // root's subtree are ignored), and an item that goes forgets every reference to it.
    void markStale(TreeItem* item);
    void forgetItem(TreeItem* item);
    // Forgets every reference into the subtree below top (and top itself with withTop) while
    // it is still linked: an edit in it is cancelled, a press or drag of one of its rows ends
    // without a click.
    void forgetSubtree(TreeItem* top, bool withTop);
    // Deletes items that have left the tree (unlinked, their work ended, forgotten) on a
    // thread of the tree's own, after each row of them let go of what it holds for the
    // calling thread (TreeItem::leaveTree): emptying a folder of 100,000 rows never holds the
    // GUI thread for long. Every row of them is marked retired, so that its deletion takes
    // neither the tree mutex nor forgetItem (nothing refers to it any more). The tree's end
    // waits for them.
    void retireItems(std::vector<TreeItem*> items);
    // Ends the work in the subtree of item, which is about to leave the tree: the removal
    // hook with item, then cancelled set on the running tasks in it and a wait (1 ms steps,
    // no lock held by this call) until none runs. Every removal calls it first: removeItem,
    // setRoot, the deletion of an item that is no child of an item being emptied, and the
    // tree's end. stopRunningTasksBelow does the same for the children of an item that stays
    // (removeAllChildren, clear).
    void stopRunningTasks(TreeItem* item);
    void stopRunningTasksBelow(TreeItem* item);
    // Called under the tree mutex with the top of every subtree about to leave the tree, or
    // with an item whose children all leave it, before the running tasks there are stopped:
    // the owner ends the work its rows are part of (a background lister revokes its requests
    // in that subtree), so that nothing keeps a row that goes.
    void setRemovalHook(std::function<void(TreeItem*)> hook);
    bool isBeingDestroyed() const { return destroying_; }

protected:
    void onScroll();
    // Rows area: the tree's width less the vertical scrollbar's.
    int32_t rowsWidth() const;
    bool insideTree(int32_t x, int32_t y, bool edgesIncluded) const;
    bool insideRows(int32_t x, int32_t y) const;
    // The item under a window position, when the position is in the rows area.
    TreeItem* rowUnder(int32_t x, int32_t y, Xy<int>* inside = nullptr);
    void layoutFrom(TreeItem* item);
    // The removal hook with item, then the running tasks in its subtree stopped (item itself
    // included with withTop). The rows are read from item under the lock on every pass: a row
    // another thread removes meanwhile is no longer visited.
    void endWork(TreeItem* item, bool withTop);
    // Forgets every reference to an item for which goes holds: an edit in it is cancelled, a
    // press or a drag of it ends without a click; a stale layout that starts at such an item
    // starts at staleTo instead.
    template <class Goes>
    void forgetIf(const Goes& goes, TreeItem* staleTo);
    // Forgets hover, pressed, edit and dragged items and the ghost.
    void forgetTransientItems();
    void applyScrollRange();
    void drawRows(int32_t offset, int32_t bottom, TreeItem* first);

private:
    class Reaper;
    struct Liveness {
        std::atomic<bool> alive{true};
        std::atomic<bool> scrollRangePending{false};
    };

    Font* font_ = nullptr;
    std::unique_ptr<Scrollbar> horizontal_;
    std::unique_ptr<Scrollbar> vertical_;
    TreeItem* firstDisplayed_ = nullptr;
    bool firstDisplayedStale_ = true;
    TreeItem* hoverItem_ = nullptr;
    TreeItem* pressedItem_ = nullptr;
    TreeItem* editItem_ = nullptr;
    bool dragSupport_ = true;
    bool pressed_ = false;
    Xy<int> pressPosition_{0, 0};
    Xy<int> grabOffset_{0, 0};
    TreeItem* draggedItem_ = nullptr;
    Tree* ghostTarget_ = nullptr;
    Xy<int> ghostPosition_{-1, -1};
    Xy<int> ghostSize_{0, 0};
    Xy<int> foreignDragPosition_{0, 0};
    TreeItem* foreignDraggedItem_ = nullptr;
    TreeItem* dropParent_ = nullptr;
    TreeItem* dropPosition_ = nullptr;
    std::recursive_mutex treeMutex_;
    TreeItem* root_ = nullptr;  // owned
    std::vector<TreeItem*> selection_;
    bool multiSelection_ = false;
    std::atomic<bool> frozen_{false};  // read before the lock by any thread
    std::unique_ptr<TimerInterface> autoScrollTimer_;
    int32_t autoScrollStep_ = 0;
    int32_t evenRowColor_ = 0x2C2C2CFF;
    int32_t oddRowColor_ = 0x313131FF;
    TreeItem* staleFrom_ = nullptr;
    std::function<void(TreeItem*)> removalHook_;
    std::unique_ptr<Reaper> reaper_;  // deletes retired rows (retireItems)
    std::thread::id guiThread_;
    bool destroying_ = false;
    std::shared_ptr<Liveness> liveness_;
};

}  // namespace Gui
