/*
 * Shows a scrollable, striped tree of rows and lets the user select, edit and drag them, within
 * one tree and between trees. One recursive tree mutex guards the rows, the selection and every
 * cached row pointer. Layout is lazy: a change marks the earliest row whose place may be wrong,
 * and the next reader assigns each following row its pixel top and row index in display order.
 * Rows leaving the tree first have their running tasks cancelled and awaited, then lose every
 * reference the tree holds to them, and are freed on a separate reaper thread. Scrollbars are
 * touched only on the GUI thread; calls from other threads post a single deferred range update. A
 * drag emits dragMoved and dragReleased, whose slots are other trees' onDragMoved and
 * onDragReleased or a file locator; the target computes a drop place and reports its ghost
 * rectangle back to the source.
 */
#include "gui/widgets/tree.h"

#include "foundation/error_value.h"
#include "gpu/scoped_guards.h"
#include "gui/core/font.h"
#include "gui/core/timer.h"
#include "gui/core/window.h"
#include "gui/widgets/colour.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/fill.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/text_field.h"
#include "gui/widgets/widget_drawing.h"

#include <boost/bind/bind.hpp>

#include <GL/glew.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <sstream>

namespace Gui {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Walks up the parent chain from item, so the answer is true when ancestor is the item itself or
// any of its ancestors; a null item gives false.
bool isAncestorOrSelf(TreeItem* ancestor, TreeItem* item) {
    for (TreeItem* up = item; up != nullptr; up = up->parent())
        if (up == ancestor) return true;
    return false;
}

// Wraps the single dragged row in a one-element vector, because the locator takes a list of rows.
void forwardDragOver(FileLocator* locator, int x, int y, Tree* tree, TreeItem* item) {
    locator->onTreeDragOver(x, y, tree, std::vector<TreeItem*>{item});
}

void forwardDrop(FileLocator* locator, int x, int y, Tree* tree, const std::vector<TreeItem*>& items) {
    locator->onTreeItemsDropped(x, y, tree, items);
}

// Uses default stream formatting: 42 gives "42", and a double 3.14159265 gives "3.14159" at the
// default six significant digits.
template <class T>
std::string numberText(T value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

Tree::Tree(Object* parent, int32_t layer) : Control(parent, layer) {
    name_ = "Tree";
    // The thread that constructs the tree is taken as the GUI thread; updateScrollRange, clear and
    // ensureVisible compare against it before touching the scrollbars.
    guiThread_ = std::this_thread::get_id();
    // Shared with closures posted to the GUI thread, which outlive the tree and check it before
    // touching it.
    liveness_ = std::make_shared<Liveness>();
    font_ = window() != nullptr ? window()->defaultFont() : nullptr;
    setClipChildren(true);
    horizontal_ = std::make_unique<Scrollbar>(this, Scrollbar::Horizontal);
    horizontal_->setVisible(false);
    horizontal_->setRange(0);
    vertical_ = std::make_unique<Scrollbar>(this, Scrollbar::Vertical);
    vertical_->setRange(0);
    horizontal_->valueChanged.connect([this](Object&, int) { onScroll(); });
    vertical_->valueChanged.connect([this](Object&, int) { onScroll(); });
    root_ = new TreeItem(this);
    // The plain root shows its children; an owner's own root decides for itself.
    root_->setExpanded(true);
    // The first layout starts at the root, so every row gets its top and index.
    staleFrom_ = root_;
    // Creating the timer may throw ErrorValue; the tree then works without auto-scroll, and
    // onDragMoved falls back to a plain repaint.
    try {
        autoScrollTimer_ = std::make_unique<TimerWindows>();
        autoScrollTimer_->timeout.connect([this](TimerInterface*) { onAutoScrollTimer(); });
    } catch (const ErrorValue&) {
        autoScrollTimer_.reset();
    }
    // Registered with the window so that drawOverlay can draw dragged rows; the destructor removes
    // it again.
    if (window() != nullptr) window()->addOverlay(this);
    setSize(200, 100);
}

Tree::~Tree() {
    // From here on retireItems deletes rows on the calling thread instead of making a new reaper.
    destroying_ = true;
    // A scroll-range update still queued on the GUI thread now finds the tree gone and does
    // nothing.
    liveness_->alive.store(false);
    autoScrollTimer_.reset();
    if (window() != nullptr) window()->removeOverlay(this);
    // The rows taken out earlier go first: their deletion reaches back into the tree.
    reaper_.reset();
    // Running tasks under the root are cancelled and awaited before any row is deleted.
    stopRunningTasks(root_);
    {
        Lock lock(treeMutex_);
        TreeItem* root = root_;
        // root_ and staleFrom_ are null while the rows are deleted: markStale then finds every
        // changed row outside the displayed tree and records nothing.
        root_ = nullptr;
        staleFrom_ = nullptr;
        delete root;
        selection_.clear();
    }
    horizontal_.reset();
    vertical_.reset();
}

// ---- layout ----

void Tree::markStale(TreeItem* item) {
    if (item == nullptr) return;
    Lock lock(treeMutex_);
    // A change below a collapsed row moves no displayed row, and the highest collapsed
    // ancestor is displayed with its place still right: the layout goes from there. From the
    // changed item itself it would start at a top that is stale and run on into the rows
    // after the collapsed one.
    TreeItem* top = item;
    // item ends as the highest collapsed ancestor and top as the topmost ancestor. Example: with
    // root, collapsed A, expanded B and changed C, item becomes A and top the root.
    for (TreeItem* up = item->parent(); up != nullptr; up = up->parent()) {
        if (!up->isExpanded()) item = up;
        top = up;
    }
    // A row in a detached subtree or under a replaced root moves nothing on screen.
    if (top != root_) return;
    firstDisplayedStale_ = true;
    // Nothing pending yet, or the same row marked twice: that row is the start.
    if (staleFrom_ == nullptr || staleFrom_ == item) {
        staleFrom_ = item;
        return;
    }
    // The nearest common ancestor lies before both changes in display order, and its own
    // place is still right: the layout goes from there.
    std::vector<TreeItem*> chain;
    // Example: pending start A/B and new change A/C; the chain is B, A, root, and C's first
    // ancestor in it is A.
    for (TreeItem* up = staleFrom_; up != nullptr; up = up->parent()) chain.push_back(up);
    for (TreeItem* up = item; up != nullptr; up = up->parent()) {
        if (std::find(chain.begin(), chain.end(), up) != chain.end()) {
            staleFrom_ = up;
            return;
        }
    }
    // Reached only when the two rows share no ancestor: the whole layout is redone.
    staleFrom_ = root_;
}

void Tree::ensureLayout() {
    Lock lock(treeMutex_);
    if (staleFrom_ == nullptr) return;
    TreeItem* from = staleFrom_;
    // Cleared before the walk, so a mark made while laying out is not lost by being overwritten.
    staleFrom_ = nullptr;
    layoutFrom(from);
}

// Trusts the starting row's own top and index (the root is set to 0) and assigns every row after
// it in display order, so the cost grows with the rows below. Example: start at top 40, height 20,
// index 2, visible; the next row gets top 60 and index 3.
void Tree::layoutFrom(TreeItem* item) {
    if (item == root_) {
        item->top_ = 0;
        item->rowIndex_ = 0;
    }
    // A hidden item takes no row: the rows after it start where it stands.
    int64_t top = item->top_;
    int64_t index = item->rowIndex_;
    if (item->visible_) {
        top += item->shownHeight();
        ++index;
    }
    for (TreeItem* row = TreeItem::nextRow(item); row != nullptr; row = TreeItem::nextRow(row)) {
        // Sums run in 64 bits and are clamped into int32, so a very tall tree saturates instead of
        // wrapping.
        row->top_ = static_cast<int32_t>(std::clamp<int64_t>(top, INT32_MIN, INT32_MAX));
        row->rowIndex_ = static_cast<int32_t>(std::clamp<int64_t>(index, INT32_MIN, INT32_MAX));
        if (row->visible_) {
            top += row->shownHeight();
            ++index;
        }
    }
    // Tops changed, so the cached first displayed row must be looked up again.
    firstDisplayedStale_ = true;
}

TreeItem* Tree::firstDisplayedItem() {
    Lock lock(treeMutex_);
    // The lookup below needs current tops.
    ensureLayout();
    if (firstDisplayedStale_) {
        // The row under content y equal to the scroll value, which is the top edge of the view.
        firstDisplayed_ = TreeItem::itemAtY(root_, 0, vertical_->value());
        firstDisplayedStale_ = false;
    }
    return firstDisplayed_;
}

// Clears every pointer the tree keeps to a row for which goes is true; a stale start that goes is
// replaced by staleTo, a row whose own place is still right.
template <class Goes>
void Tree::forgetIf(const Goes& goes, TreeItem* staleTo) {
    // The edit is cancelled before the pointer is dropped, so the editor of a leaving row does not
    // stay open.
    if (editItem_ != nullptr && goes(editItem_)) {
        editItem_->cancelEdit();
        editItem_ = nullptr;
    }
    selection_.erase(std::remove_if(selection_.begin(), selection_.end(), goes), selection_.end());
    if (hoverItem_ != nullptr && goes(hoverItem_)) hoverItem_ = nullptr;
    // A press or a drag of a row that goes ends: the release is then no click on whatever row
    // lies under the pointer.
    if (pressedItem_ != nullptr && goes(pressedItem_)) {
        pressedItem_ = nullptr;
        pressed_ = false;
    }
    if (draggedItem_ != nullptr && goes(draggedItem_)) {
        draggedItem_ = nullptr;
        ghostTarget_ = nullptr;
        pressed_ = false;
    }
    if (foreignDraggedItem_ != nullptr && goes(foreignDraggedItem_)) foreignDraggedItem_ = nullptr;
    if (dropParent_ != nullptr && goes(dropParent_)) dropParent_ = nullptr;
    if (dropPosition_ != nullptr && goes(dropPosition_)) dropPosition_ = nullptr;
    if (firstDisplayed_ != nullptr && goes(firstDisplayed_)) {
        firstDisplayed_ = nullptr;
        firstDisplayedStale_ = true;
    }
    // Without this the next layout would start from a row that is gone.
    if (staleFrom_ != nullptr && goes(staleFrom_)) staleFrom_ = staleTo;
}

void Tree::forgetItem(TreeItem* item) {
    Lock lock(treeMutex_);
    // The item's destructor has ended its edit already: cancelling it here does nothing more.
    forgetIf([item](TreeItem* at) { return at == item; }, item->parent());
}

void Tree::forgetSubtree(TreeItem* top, bool withTop) {
    Lock lock(treeMutex_);
    // With withTop false the top row keeps its references and becomes the layout start, since only
    // its descendants leave.
    forgetIf([top, withTop](TreeItem* at) { return (withTop || at != top) && isAncestorOrSelf(top, at); },
             withTop ? top->parent() : top);
}

// Deletes the rows handed to it on a thread of its own, one row at a time (each row's children
// wait their turn on the list). Freeing the rows of a big folder costs the allocator long
// pauses now and then (it gathers the small blocks it kept aside): they fall on this thread.
class Tree::Reaper {
public:
    // thread_ is declared last, so the mutex, condition, list and stop flag exist before run
    // starts on the new thread.
    Reaper() : thread_([this] { run(); }) {}
    // Deletes whatever is still handed over, then ends.
    ~Reaper() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Reaper(const Reaper&) = delete;
    Reaper& operator=(const Reaper&) = delete;

    // Appends under the reaper's mutex and wakes the thread; the rows become the reaper's to
    // delete.
    void hand(std::vector<TreeItem*> items) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.insert(items_.end(), items.begin(), items.end());
        }
        wake_.notify_all();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // Wakes on a stop request or on new rows; a stop request with rows still listed
            // deletes them first.
            wake_.wait(lock, [this] { return stop_ || !items_.empty(); });
            // The list is empty here only when stop_ is set, which ends the thread.
            if (items_.empty()) return;
            std::vector<TreeItem*> batch;
            batch.swap(items_);
            // The mutex is let go while deleting, so hand never waits for a batch to finish.
            lock.unlock();
            while (!batch.empty()) {
                TreeItem* item = batch.back();
                batch.pop_back();
                // The children are moved onto the batch before their parent is deleted, so each
                // deletion frees one row and the walk needs no recursion.
                item->handChildrenOver(batch);
                delete item;
            }
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<TreeItem*> items_;
    bool stop_ = false;
    std::thread thread_;
};

// Runs under the tree mutex on the caller's thread: every row in the handed subtrees leaves the
// tree and is marked retired before the reaper thread gets the top rows.
void Tree::retireItems(std::vector<TreeItem*> items) {
    if (items.empty()) return;
    Lock lock(treeMutex_);
    if (destroying_) {
        // The reaper is already gone during destruction, so rows are deleted at once on this
        // thread.
        for (TreeItem* item : items) delete item;
        return;
    }
    // What a row holds for this thread (a preview's texture) goes here, before the row
    // leaves the thread.
    std::vector<TreeItem*> pending = items;
    while (!pending.empty()) {
        TreeItem* item = pending.back();
        pending.pop_back();
        item->leaveTree();
        item->retired_ = true;
        pending.insert(pending.end(), item->children_.begin(), item->children_.end());
    }
    // The reaper thread is started by the first retirement only.
    if (!reaper_) reaper_ = std::make_unique<Reaper>();
    reaper_->hand(std::move(items));
}

// The caller holds the tree mutex and cancels an open edit first; this only drops the pointers,
// after clearing the dragged row's dragging flag.
void Tree::forgetTransientItems() {
    if (draggedItem_ != nullptr) draggedItem_->setDragging(false);
    hoverItem_ = nullptr;
    pressedItem_ = nullptr;
    editItem_ = nullptr;
    draggedItem_ = nullptr;
    ghostTarget_ = nullptr;
}

void Tree::setRemovalHook(std::function<void(TreeItem*)> hook) {
    Lock lock(treeMutex_);
    // The hook runs under the tree mutex, once for each call of endWork, with the row whose work
    // ends.
    removalHook_ = std::move(hook);
}

// Marks the row's work as ended and cancels and awaits running tasks in its whole subtree, the row
// included.
void Tree::stopRunningTasks(TreeItem* item) {
    if (item == nullptr) return;
    {
        Lock lock(treeMutex_);
        item->workEnded_ = true;
    }
    endWork(item, true);
}

// Only the descendants' tasks end; the row keeps its workEnded_ flag as it was.
void Tree::stopRunningTasksBelow(TreeItem* item) {
    if (item == nullptr) return;
    endWork(item, false);
}

// Blocks until a pass over the subtree finds no running task. Each pass cancels every running task
// again, then sleeps one millisecond with the mutex let go, so the tasks can take it and finish.
void Tree::endWork(TreeItem* item, bool withTop) {
    {
        Lock lock(treeMutex_);
        if (removalHook_) removalHook_(item);
    }
    for (;;) {
        bool running = false;
        {
            // The child lists change only under the tree mutex too: they are read directly,
            // and afresh on every pass, since the lock is let go between passes and a row
            // another thread removes meanwhile may be deleted.
            Lock lock(treeMutex_);
            std::vector<TreeItem*> pending;
            if (withTop)
                pending.push_back(item);
            else
                pending = item->children_;
            while (!pending.empty()) {
                TreeItem* at = pending.back();
                pending.pop_back();
                if (auto* task = dynamic_cast<TaskItem*>(at); task != nullptr && task->isRunning()) {
                    task->setCancelled(true);
                    running = true;
                }
                pending.insert(pending.end(), at->children_.begin(), at->children_.end());
            }
        }
        if (!running) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ---- items ----

TreeItem* Tree::root() {
    Lock lock(treeMutex_);
    return root_;
}

// The first check is made under the lock, then tasks end with the lock let go, since endWork can
// release the mutex between passes only when no outer lock holds it.
void Tree::setRoot(TreeItem* root) {
    TreeItem* old = nullptr;
    {
        Lock lock(treeMutex_);
        if (root == root_) return;
        old = root_;
    }
    stopRunningTasks(old);
    Lock lock(treeMutex_);
    // Another thread may have set the same root while the tasks were ending.
    if (root == root_) return;
    firstDisplayed_ = nullptr;
    firstDisplayedStale_ = true;
    // Cancelled before forgetTransientItems drops editItem_.
    if (editItem_ != nullptr) editItem_->cancelEdit();
    forgetTransientItems();
    for (TreeItem* item : selection_) item->setSelected(false);
    selection_.clear();
    foreignDraggedItem_ = nullptr;
    dropParent_ = nullptr;
    dropPosition_ = nullptr;
    old = root_;
    root_ = nullptr;
    staleFrom_ = nullptr;
    retireItems({old});
    // A given root becomes the tree's own and is retired by the next setRoot or by the destructor;
    // null gives a fresh empty root.
    root_ = root != nullptr ? root : new TreeItem(this);
    staleFrom_ = root_;
    horizontal_->setValue(0);
}

void Tree::clear() {
    // The root stays: the work below it ends, once, with no lock held, and the children go
    // without ending it a second time.
    stopRunningTasksBelow(root());
    Lock lock(treeMutex_);
    if (editItem_ != nullptr) editItem_->cancelEdit();
    // The root's children are retired; the root keeps its place, flags and tasks.
    root_->retireChildren();
    for (TreeItem* item : selection_) item->setSelected(false);
    selection_.clear();
    forgetTransientItems();
    foreignDraggedItem_ = nullptr;
    dropParent_ = nullptr;
    dropPosition_ = nullptr;
    firstDisplayed_ = nullptr;
    firstDisplayedStale_ = true;
    // On the GUI thread both ranges go straight to 0; elsewhere a posted update recomputes the
    // vertical range.
    if (std::this_thread::get_id() == guiThread_) {
        horizontal_->setRange(0);
        vertical_->setRange(0);
    } else {
        updateScrollRange();
    }
}

// The base tree accepts no drop, so onDragMoved sets no drop parent and reports no ghost.
bool Tree::acceptDrop(TreeItem*, TreeItem*, bool) { return false; }

bool Tree::isRootVisible() {
    Lock lock(treeMutex_);
    return root_->isVisible();
}

void Tree::setRootVisible(bool visible) {
    Lock lock(treeMutex_);
    root_->setVisible(visible);
}

void Tree::addItem(TreeItem* item) {
    Lock lock(treeMutex_);
    // Index -1 appends after the root's last child.
    root_->insertChild(item, -1);
}

TreeItem* Tree::addItem(const std::string& text) {
    auto* item = new TreeItem(this);
    item->setText(text);
    addItem(item);
    return item;
}

TreeItem* Tree::addItem(const std::string& text, int32_t userData) {
    TreeItem* item = addItem(text);
    item->setUserData(userData);
    return item;
}

// The number overloads add a row whose text is the number formatted by numberText.
TreeItem* Tree::addItem(int32_t value) { return addItem(numberText(value)); }

TreeItem* Tree::addItem(float value) { return addItem(numberText(value)); }

TreeItem* Tree::addItem(double value) { return addItem(numberText(value)); }

void Tree::removeItem(TreeItem* item) {
    // Rows of another tree are ignored.
    if (item == nullptr || item->tree() != this) return;
    {
        // An item without a parent (the root) is not removed: its work goes on.
        Lock lock(treeMutex_);
        // The parent is checked under the lock, the tasks end without it, and the parent is read
        // again because another thread may have removed the row in between.
        if (item->parent() == nullptr) return;
    }
    stopRunningTasks(item);
    Lock lock(treeMutex_);
    TreeItem* parent = item->parent();
    if (parent == nullptr) return;
    // Taken before removal: above is the row before the item, below the first row after its whole
    // subtree.
    TreeItem* above = TreeItem::rowAbove(item);
    TreeItem* below = TreeItem::nextRow(TreeItem::lastRow(item));
    const bool wasSelected = std::find(selection_.begin(), selection_.end(), item) != selection_.end();
    parent->removeChild(item);
    firstDisplayed_ = nullptr;
    firstDisplayedStale_ = true;
    // The item and everything under it leave the selection.
    selection_.erase(std::remove_if(selection_.begin(), selection_.end(),
                                    [item](TreeItem* selected) { return isAncestorOrSelf(item, selected); }),
                     selection_.end());
    // When the removed row was the only selected one left, selection passes to the row below it,
    // or else the row above, emits selectionChanged and is scrolled into view.
    if (wasSelected && selection_.empty()) {
        TreeItem* next = below != nullptr ? below : above;
        if (next != nullptr) {
            next->setSelected(true);
            selectItem(next, false, false);
            ensureVisible(next);
        }
    }
    // References into the subtree go; those to other rows stay: a rename or a drag elsewhere
    // goes on.
    forgetSubtree(item, true);
    // Retired only after every tree reference into the subtree is gone.
    retireItems({item});
    updateScrollRange();
}

void Tree::moveItem(TreeItem* item, TreeItem* newParent, int32_t index) {
    if (item == nullptr || newParent == nullptr) return;
    Lock lock(treeMutex_);
    // Goes on when either the row or the new parent belongs to this tree.
    if (item->tree() != this && newParent->tree() != this) return;
    TreeItem* oldParent = item->parent();
    if (oldParent == nullptr) return;
    // An item under itself would make a cycle that layout and drawing never leave.
    if (isAncestorOrSelf(item, newParent)) return;
    oldParent->removeChild(item);
    newParent->insertChild(item, index);
}

void Tree::relayout() {
    {
        Lock lock(treeMutex_);
        // Marking the root makes the next ensureLayout redo every row.
        markStale(root_);
    }
    updateScrollRange();
}

void Tree::updateScrollRange() {
    // While frozen nothing is computed; thaw does it once.
    if (frozen_) return;
    if (std::this_thread::get_id() != guiThread_) {
        // The scrollbars belong to the GUI thread: one posted update serves every call made
        // until it runs.
        if (window() == nullptr || liveness_->scrollRangePending.exchange(true)) return;
        std::shared_ptr<Liveness> liveness = liveness_;
        // The closure holds its own reference to the liveness record, so it can still read alive
        // after the tree is destroyed.
        window()->postToGuiThread([this, liveness]() {
            if (!liveness->alive.load()) return;
            // Cleared before applying, so a call made while it applies queues a new update.
            liveness->scrollRangePending.store(false);
            applyScrollRange();
        });
        return;
    }
    applyScrollRange();
}

void Tree::applyScrollRange() {
    if (frozen_) return;
    Lock lock(treeMutex_);
    ensureLayout();
    TreeItem* last = TreeItem::lastRow(root_);
    // The range is the content height: the last row's top plus its height when visible. Example:
    // last row at top 380, height 20, gives 400.
    const int64_t bottom = int64_t{last->top_} + (last->visible_ ? last->shownHeight() : 0);
    vertical_->setRange(static_cast<int32_t>(std::clamp<int64_t>(bottom, 0, INT32_MAX)));
    vertical_->setValue(vertical_->value());
}

// While frozen, updateScrollRange, applyScrollRange and ensureVisible return at once; thaw
// recomputes the range and repaints.
void Tree::freeze() { frozen_.store(true); }

void Tree::thaw() {
    frozen_.store(false);
    updateScrollRange();
    update();
}

std::vector<TreeItem*> Tree::findItems(const std::string& text) {
    Lock lock(treeMutex_);
    return TreeItem::findItemsByText(root_, text);
}

TreeItem* Tree::itemAt(int32_t x, int32_t y, Xy<int>* inside) {
    Lock lock(treeMutex_);
    // Local y becomes content y by adding the scroll value: y 10 with value 200 looks up 210.
    const int64_t contentY = int64_t{y} + vertical_->value();
    return TreeItem::itemAtY(root_, x, static_cast<int32_t>(std::clamp<int64_t>(contentY, INT32_MIN, INT32_MAX)),
                             inside);
}

void Tree::ensureVisible(TreeItem* item) {
    if (item == nullptr || frozen_) return;
    Lock lock(treeMutex_);
    bool expanded = false;
    // Every collapsed ancestor is expanded, so the row is displayed before scrolling to it.
    for (TreeItem* up = item->parent(); up != nullptr; up = up->parent()) {
        if (!up->isExpanded()) {
            up->setExpanded(true);
            expanded = true;
        }
    }
    // Off the GUI thread only the range is refreshed, and only after an expansion; no scrolling
    // happens there.
    if (std::this_thread::get_id() != guiThread_) {
        if (expanded) updateScrollRange();
        return;
    }
    // The range must hold the row before the value can reach it.
    applyScrollRange();
    const int64_t top = item->top();
    const int64_t bottom = top + item->shownHeight();
    const int64_t value = vertical_->value();
    // A row above the view is scrolled to the top edge; one reaching the bottom edge is scrolled
    // to the bottom. Example: height 100, value 0, row top 120 height 20 gives value 40.
    if (top < value) {
        vertical_->setValue(static_cast<int32_t>(top));
        update();
    } else if (bottom >= value + height_) {
        vertical_->setValue(static_cast<int32_t>(std::clamp<int64_t>(bottom - height_, 0, INT32_MAX)));
        update();
    }
}

void Tree::setRowColors(int32_t even, int32_t odd) {
    evenRowColor_ = even;
    oddRowColor_ = odd;
    update();
}

void Tree::setEditItem(TreeItem* item) {
    Lock lock(treeMutex_);
    // One row edits at a time: another row throws ErrorValue, the same row again or null passes,
    // and null ends the record.
    if (item != nullptr && editItem_ != nullptr && editItem_ != item)
        throw ErrorValue("Logic Error. A tree item is already in edit mode.");
    editItem_ = item;
}

// ---- selection ----

void Tree::selectItem(TreeItem* item, bool add, bool silent) {
    if (item == nullptr) return;
    Lock lock(treeMutex_);
    // Without add the old rows are unselected first; the new row goes last and so becomes
    // currentItem.
    if (!add) {
        for (TreeItem* selected : selection_) selected->setSelected(false);
        selection_.clear();
    }
    selection_.push_back(item);
    item->setSelected(true);
    // Emitted with the tree mutex still held.
    if (!silent) selectionChanged(selection_);
}

void Tree::selectItemsByText(const std::string& text, bool add, bool silent) {
    Lock lock(treeMutex_);
    // Matches across the whole tree; the recursive mutex lets findItems lock again.
    const std::vector<TreeItem*> found = findItems(text);
    const bool emptied = !add && !selection_.empty();
    if (!add) {
        for (TreeItem* selected : selection_) selected->setSelected(false);
        selection_.clear();
    }
    for (TreeItem* item : found) {
        selection_.push_back(item);
        item->setSelected(true);
    }
    // Also when nothing matched but the old selection went.
    if (!silent && (!found.empty() || emptied)) selectionChanged(selection_);
}

// Neither this nor clearSelection emits selectionChanged.
void Tree::deselectItem(TreeItem* item) {
    Lock lock(treeMutex_);
    auto at = std::find(selection_.begin(), selection_.end(), item);
    if (at == selection_.end()) return;
    selection_.erase(at);
    item->setSelected(false);
}

void Tree::clearSelection() {
    Lock lock(treeMutex_);
    for (TreeItem* item : selection_) item->setSelected(false);
    selection_.clear();
}

std::vector<TreeItem*> Tree::selectedItems() {
    Lock lock(treeMutex_);
    return selection_;
}

int32_t Tree::selectionCount() {
    Lock lock(treeMutex_);
    return static_cast<int32_t>(selection_.size());
}

TreeItem* Tree::currentItem() {
    Lock lock(treeMutex_);
    // The row selected last, not the first selected.
    return selection_.empty() ? nullptr : selection_.back();
}

void Tree::forEachSelected(const std::function<void(TreeItem*)>& function) {
    Lock lock(treeMutex_);
    // A copy, so the function may change the selection while the loop runs.
    const std::vector<TreeItem*> items = selection_;
    for (TreeItem* item : items) function(item);
}

// ---- geometry ----

int32_t Tree::rowsWidth() const { return width_ - (vertical_->isVisible() ? vertical_->width() : 0); }

// Coordinates are in the parent's space; 64-bit edges avoid overflow. Example: x_ 10 and width 100
// make x 110 inside only with edges included.
bool Tree::insideTree(int32_t x, int32_t y, bool edgesIncluded) const {
    const int64_t right = int64_t{x_} + width_;
    const int64_t bottom = int64_t{y_} + height_;
    if (edgesIncluded) return x >= x_ && x <= right && y >= y_ && y <= bottom;
    return x >= x_ && x < right && y >= y_ && y < bottom;
}

bool Tree::insideRows(int32_t x, int32_t y) const {
    // Excludes the vertical scrollbar when it is shown.
    return x >= x_ && int64_t{x} < int64_t{x_} + rowsWidth() && y >= y_ && int64_t{y} < int64_t{y_} + height_;
}

TreeItem* Tree::rowUnder(int32_t x, int32_t y, Xy<int>* inside) {
    // Takes parent coordinates and converts them to local ones for itemAt.
    if (!insideRows(x, y)) return nullptr;
    return itemAt(toLocalX(x), toLocalY(y), inside);
}

void Tree::doResize(int32_t width, int32_t height) {
    Control::doResize(width, height);
    // The vertical scrollbar sits on the right edge at full height, and one page is the tree's
    // height.
    vertical_->setPosition(width_ - vertical_->width(), 0, false);
    vertical_->setSize(vertical_->width(), height_);
    vertical_->setPageSize(height_);
    vertical_->setValue(vertical_->value());
}

void Tree::onScroll() {
    {
        Lock lock(treeMutex_);
        // The first displayed row is looked up again on the next draw.
        firstDisplayedStale_ = true;
    }
    update();
}

// ---- mouse ----

void Tree::mousePressEvent(MouseEvent& event) {
    // Counted before the base handling, so the loop below sees only the participants added by the
    // children.
    const size_t before = event.participants().size();
    Control::mousePressEvent(event);
    Lock lock(treeMutex_);
    if (!visible_) return;
    // The inline editor takes part in every press while it has the focus, also in the one
    // outside it that takes the focus away: only a press on the field itself is the field's.
    const std::vector<Object*> participants = event.participants();
    Object* editor = editItem_ != nullptr ? editItem_->editor() : nullptr;
    // Any participant besides the editor, or the editor hit inside, takes the press, and the tree
    // leaves it alone.
    for (size_t i = before; i < participants.size(); ++i)
        if (participants[i] != editor || event.isInside(*editor)) return;
    // Edges count as inside here.
    if (insideTree(event.x(), event.y(), true)) {
        pressed_ = true;
        event.addParticipant(this);
        event.accept();
        pressPosition_ = event.position();
    } else {
        pressed_ = false;
        // A press outside the tree ends an open edit.
        if (editItem_ != nullptr) editItem_->cancelEdit();
    }
    // Set for every press; the release and the drag start read it.
    pressedItem_ = itemAt(toLocalX(event.x()), toLocalY(event.y()));
}

void Tree::mouseMoveEvent(MouseEvent& event) {
    Control::mouseMoveEvent(event);
    Lock lock(treeMutex_);
    if (!visible_) return;
    const int32_t x = event.x();
    const int32_t y = event.y();
    if (dragSupport_ && pressed_ && draggedItem_ != nullptr) {
        // pressPosition_ now follows the pointer and serves as the drag position for the release
        // and the overlay.
        pressPosition_ = event.position();
        dragMoved(x, y, this, draggedItem_);
        update();
    }
    Xy<int> inside(0, 0);
    TreeItem* hover = rowUnder(x, y, &inside);
    // A drag starts only while the pointer stays over the hovered row and has moved at least 6
    // pixels. Example: press at (100, 50), move to (104, 55): distance about 6.4, so the drag
    // begins.
    if (hover != nullptr && hover == hoverItem_) {
        if (pressed_ && pressedItem_ != nullptr) {
            if (!pressedItem_->isDraggable() || !dragSupport_) return;
            const double dx = static_cast<double>(x) - pressPosition_.x;
            const double dy = static_cast<double>(y) - pressPosition_.y;
            if (std::sqrt(dx * dx + dy * dy) >= 6.0) {
                // The pointer's offset inside the row, so the dragged row keeps that offset under
                // the pointer.
                grabOffset_ = inside;
                draggedItem_ = pressedItem_;
                draggedItem_->setDragging(true);
                pressedItem_ = nullptr;
            }
        } else {
            // The row gets local x and content y, that is local y plus the scroll value.
            hover->mouseMoveEvent(toLocalX(x), static_cast<int32_t>(int64_t{toLocalY(y)} + vertical_->value()));
        }
    } else if (hover != hoverItem_) {
        // Leave goes to the old row before enter goes to the new one.
        if (hoverItem_ != nullptr) hoverItem_->mouseLeaveEvent();
        if (hover != nullptr) hover->mouseEnterEvent();
        hoverItem_ = hover;
    }
}

void Tree::mouseReleaseEvent(MouseEvent& event) {
    Control::mouseReleaseEvent(event);
    Lock lock(treeMutex_);
    if (!visible_) return;
    const bool wasPressed = pressed_;
    pressed_ = false;
    if (draggedItem_ != nullptr) {
        // With no drop target connected the release only ends the drag.
        if (!dragMoved.empty()) {
            const std::vector<TreeItem*> items =
                    draggedItem_->isSelected() ? selection_ : std::vector<TreeItem*>{draggedItem_};
            dragReleased(pressPosition_.x, pressPosition_.y, this, items);
        }
        // A slot may have removed the row, in which case forgetIf has already cleared the pointer.
        if (draggedItem_ != nullptr) draggedItem_->setDragging(false);
        draggedItem_ = nullptr;
        ghostTarget_ = nullptr;
        update();
        return;
    }
    // A release counts as a click only after a press inside the tree.
    if (!wasPressed) return;
    const int32_t localX = toLocalX(event.x());
    const int32_t localY = toLocalY(event.y());
    // During an edit the release goes to the edited row and selects nothing.
    if (editItem_ != nullptr) {
        event.addParticipant(this);
        editItem_->mousePressEvent(event.button(), localX, localY, false);
        return;
    }
    TreeItem* item = rowUnder(event.x(), event.y());
    if (item == nullptr) return;
    event.addParticipant(this);
    bool add = false;
    if (event.button() == 0 && multiSelection_) {
        const uint8_t modifiers = window() != nullptr ? window()->modifierKeys() : 0;
        if ((modifiers & ModifierCtrl) != 0) {
            add = true;
        } else if ((modifiers & ModifierShift) != 0) {
            // Shift extends from the first selected row: rows from it toward the clicked one are
            // selected here, and the clicked row itself by the row's own handling with add.
            // Example: anchor at row 2, click on row 5 selects 2, 3 and 4 here.
            if (!selection_.empty()) {
                TreeItem* anchor = selection_.front();
                clearSelection();
                const int32_t anchorRow = anchor->rowIndex();
                const int32_t itemRow = item->rowIndex();
                if (anchorRow != itemRow) {
                    const bool upwards = anchorRow > itemRow;
                    for (TreeItem* row = anchor; row != nullptr && row != item;
                         row = upwards ? TreeItem::rowAbove(row) : TreeItem::nextRow(row)) {
                        row->setSelected(true);
                        selection_.push_back(row);
                    }
                }
            }
            add = true;
        }
    }
    const bool wasExpanded = item->isExpanded();
    item->mousePressEvent(event.button(), localX, localY, add);
    // A click that expanded or collapsed the row changes the content height.
    if (item->isExpanded() != wasExpanded) updateScrollRange();
    // Emitted for every click that reaches a row.
    itemActivated(item);
}

void Tree::mouseDoublePressEvent(MouseEvent& event) {
    Control::mouseDoublePressEvent(event);
    Lock lock(treeMutex_);
    if (!visible_ || !insideRows(event.x(), event.y())) return;
    event.addParticipant(this);
    TreeItem* item = rowUnder(event.x(), event.y());
    if (item == nullptr) return;
    // The row gets local coordinates and decides whether to toggle.
    item->toggleExpanded(toLocalX(event.x()), toLocalY(event.y()));
    updateScrollRange();
}

void Tree::mouseScrollEvent(MouseEvent& event) {
    Control::mouseScrollEvent(event);
    Lock lock(treeMutex_);
    if (!visible_ || event.isAccepted() || !insideTree(event.x(), event.y(), false)) return;
    event.addParticipant(this);
    event.accept();
    const Xy<double> scroll = event.scroll();
    // Horizontal steps are 3 pixels per unit, vertical ones half the root's row height per unit.
    // Example: row height 20 and scroll.y 1 move the value up by 10.
    horizontal_->setValue(
            widgets::truncateToInt(static_cast<double>(horizontal_->value()) - std::trunc(scroll.x * 3)));
    vertical_->setValue(widgets::truncateToInt(static_cast<double>(vertical_->value()) -
                                               std::trunc(root_->rowHeight() * 0.5 * scroll.y)));
}

// ---- keys ----

void Tree::keyDownEvent(KeyEvent& event) {
    Control::keyDownEvent(event);
    Lock lock(treeMutex_);
    // Text keys are no commands, whatever their code: a letter typed into the editor or
    // over the rows neither ends the edit nor moves the selection.
    const uint8_t key = event.key().command();
    // During an edit Enter commits and emits itemEdited, Escape cancels, and every other key is
    // left to the editor; the tree does not navigate.
    if (editItem_ != nullptr) {
        TreeItem* item = editItem_;
        if (key == KeyEnter) {
            item->commitEdit();
            itemEdited(item);
        } else if (key == KeyEscape) {
            item->cancelEdit();
        }
        update();
        return;
    }
    // Navigation needs a current row and the pointer over the tree.
    if (selection_.empty() || !insideTree(event.x(), event.y(), false)) return;
    TreeItem* current = selection_.back();
    // Shift counts only when it is the sole modifier.
    const bool shift = event.modifiers() == ModifierShift;
    TreeItem* target = nullptr;
    bool tableKey = true;
    switch (key) {
        case KeyUp:
            target = TreeItem::rowAbove(current);
            break;
        case KeyDown:
            target = TreeItem::nextRow(current);
            break;
        case KeyLeft:
            // Left collapses an expanded row that can expand; a collapsed row moves the selection
            // to its parent; an expanded row that cannot expand does nothing.
            if (current->isExpandable() && current->isExpanded()) {
                current->setExpanded(false);
                update();
            } else if (!current->isExpanded()) {
                target = current->parent();
            }
            break;
        case KeyRight:
            if (current->isExpandable()) current->setExpanded(true);
            break;
        case KeyEnter:
            current->beginEdit();
            break;
        default:
            tableKey = false;
            break;
    }
    // A hidden root is never selected by navigation.
    if (target != nullptr && !(target->parent() == nullptr && !target->isVisible())) {
        if (shift) {
            // Moving with Shift onto an already selected row drops the current one, so going back
            // shrinks the range.
            if (target->isSelected()) deselectItem(current);
        } else {
            current->setSelected(false);
        }
        target->setSelected(true);
        selectItem(target, shift, false);
    }
    // Each navigation key keeps the current row in view, even when it did not move.
    if (tableKey) ensureVisible(currentItem());
    update();
}

// ---- drawing ----

void Tree::drawRows(int32_t offset, int32_t bottom, TreeItem* first) {
    const int32_t width = rowsWidth();
    int64_t y = offset;
    // Rows go in display order from the first displayed one, indented by 4, until y passes the
    // bottom; hidden rows take no space.
    for (TreeItem* row = first; row != nullptr && y < bottom; row = TreeItem::nextRow(row)) {
        if (!row->isVisible()) continue;
        const int32_t height = row->shownHeight();
        // The drop parent and a foreign dragged row are drawn with alpha equal to the window's
        // drawing opacity, instead of the half-transparent colour drawEvent sets.
        if (row == foreignDraggedItem_ || row == dropParent_) {
            pylon::scoped_color colour;
            glColor4f(1.0f, 1.0f, 1.0f, window()->drawingOpacity());
            row->draw(4, static_cast<int32_t>(y), width, height, true);
        } else {
            row->draw(4, static_cast<int32_t>(y), width, height, true);
        }
        y += height;
    }
}

void Tree::drawEvent() {
    Lock lock(treeMutex_);
    ensureLayout();
    pylon::scoped_attrib attrib(0x4001);
    widgets::enableBlending();
    const int32_t value = vertical_->value();
    TreeItem* first = firstDisplayedItem();
    if (first == nullptr) first = root_;
    const int32_t firstHeight = first->shownHeight();
    // How far the first row starts above the view. Example: value 130, first top 120, height 20
    // gives an offset of -10.
    const int64_t offset = -((int64_t{value} - first->top_) % firstHeight);
    // The drawn area is extended by the same amount, so the last partly visible row is covered.
    const int64_t bottom = int64_t{height_} + std::llabs(offset);

    // Stripes: the shown rows, then the root's row height down to the bottom.
    int64_t y = offset;
    int64_t index = first->rowIndex_;
    for (TreeItem* row = first; row != nullptr && y < bottom; row = TreeItem::nextRow(row)) {
        if (!row->isVisible()) continue;
        const int32_t height = row->shownHeight();
        // Stripes alternate by row index, so they stay on the same rows while scrolling.
        const int32_t colour = (index % 2 != 0) ? oddRowColor_ : evenRowColor_;
        fillRect(0, static_cast<int32_t>(y), width_, height, redOf(colour), greenOf(colour), blueOf(colour));
        y += height;
        ++index;
    }
    const int32_t rootHeight = root_->shownHeight();
    // Below the last row, stripes of the root's row height fill the rest, with the indices running
    // on.
    for (; y < bottom; y += rootHeight, ++index) {
        const int32_t colour = (index % 2 != 0) ? oddRowColor_ : evenRowColor_;
        fillRect(0, static_cast<int32_t>(y), width_, rootHeight, redOf(colour), greenOf(colour), blueOf(colour));
    }

    // Cleared before drawing; if no row places the editor again, the edit is cancelled at the end
    // of the draw.
    if (editItem_ != nullptr) editItem_->setEditorPlaced(false);
    // An empty tree with a hidden root draws no rows, only stripes.
    if (first != root_ || root_->childCount() > 0 || root_->isVisible()) {
        // While a foreign row hovers over the tree, the rows are drawn half transparent.
        if (foreignDraggedItem_ != nullptr) {
            pylon::scoped_color colour;
            glColor4f(1.0f, 1.0f, 1.0f, 0.5f * (window() != nullptr ? window()->drawingOpacity() : 1.0f));
            drawRows(static_cast<int32_t>(offset), static_cast<int32_t>(std::min<int64_t>(bottom, INT32_MAX)), first);
        } else {
            drawRows(static_cast<int32_t>(offset), static_cast<int32_t>(std::min<int64_t>(bottom, INT32_MAX)), first);
        }
    }
    if (foreignDraggedItem_ != nullptr && dropParent_ != nullptr && window() != nullptr) {
        // The ghost: the foreign row one level below its drop parent, where it would go.
        const int32_t ghostY = toLocalY(foreignDragPosition_.y);
        const int32_t savedDepth = foreignDraggedItem_->depth();
        foreignDraggedItem_->setDepth(dropParent_->depth() + 1);
        foreignDraggedItem_->draw(4, ghostY, rowsWidth(), foreignDraggedItem_->rowHeight(), true);
        foreignDraggedItem_->setDepth(savedDepth);
    }
    if (editItem_ != nullptr && !editItem_->editorPlaced()) editItem_->cancelEdit();
}

void Tree::drawOverlay() {
    Lock lock(treeMutex_);
    if (draggedItem_ == nullptr) return;
    // The current pointer position, kept in pressPosition_ while dragging.
    const Xy<int> pointer = pressPosition_;
    // While the pointer is inside the ghost rectangle a target tree reported, that tree draws the
    // ghost and the overlay draws nothing.
    if (ghostTarget_ != nullptr && pointer.x > ghostPosition_.x && pointer.x < ghostPosition_.x + ghostSize_.x &&
        pointer.y > ghostPosition_.y && pointer.y < ghostPosition_.y + ghostSize_.y)
        return;
    pylon::scoped_attrib attrib(0x4001);
    widgets::enableBlending();
    glPushMatrix();
    // The dragged row is drawn so the grab point stays under the pointer.
    glTranslatef(static_cast<float>(pointer.x - grabOffset_.x), static_cast<float>(pointer.y - grabOffset_.y), 0.0f);
    const int32_t draggedRow = draggedItem_->rowIndex();
    draggedItem_->draw(0, 0, width_, draggedItem_->rowHeight(), true);
    if (draggedItem_->isSelected() && selection_.size() >= 2) {
        for (TreeItem* item : selection_) {
            if (item == draggedItem_) continue;
            // Other selected rows are offset by their row distance times their height. Example:
            // dragged row index 5, selected row index 7, height 20 gives 40 pixels below.
            const int64_t y = (int64_t{item->rowIndex()} - draggedRow) * item->rowHeight();
            item->draw(0, static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN / 2, INT32_MAX / 2)), width_,
                       item->rowHeight(), true);
        }
    }
    glPopMatrix();
}

// ---- drag and drop between trees ----

std::pair<boost::signals2::connection, boost::signals2::connection> Tree::addDropTarget(Tree* target) {
    using namespace boost::placeholders;
    // A null target gives two empty connections.
    if (target == nullptr) return {};
    // Bound to the target as a trackable object: its lifetime ends the connections.
    return {dragMoved.connect(boost::bind(&Tree::onDragMoved, target, _1, _2, _3, _4)),
            dragReleased.connect(boost::bind(&Tree::onDragReleased, target, _1, _2, _3, _4))};
}

std::pair<boost::signals2::connection, boost::signals2::connection> Tree::addDropTarget(FileLocator* locator) {
    using namespace boost::placeholders;
    // A null locator gives two empty connections.
    if (locator == nullptr) return {};
    // The locator is bound as a trackable object: its lifetime ends the connections.
    return {dragMoved.connect(boost::bind(&forwardDragOver, locator, _1, _2, _3, _4)),
            dragReleased.connect(boost::bind(&forwardDrop, locator, _1, _2, _3, _4))};
}

// Runs on the target tree with the source's pointer position, while the source drags.
void Tree::onDragMoved(int x, int y, Tree* sourceTree, TreeItem* item) {
    if (sourceTree == nullptr || item == nullptr) return;
    Lock lock(treeMutex_);
    foreignDraggedItem_ = item;
    foreignDragPosition_ = Xy<int>(x, y);
    // dragOver gets this tree's selection and the row under the pointer.
    dragOver(selection_, itemAt(toLocalX(x), toLocalY(y)));
    const int32_t localY = toLocalY(y);
    // The auto-scroll step is how far the pointer is beyond the bottom, or the negative distance
    // above the top. Example: height 300 and local y 320 give 20; local y -15 gives -15.
    autoScrollStep_ = localY > height_ ? localY - height_ : (localY < 0 ? localY : 0);

    // The drop place, decided by acceptDrop.
    dropParent_ = nullptr;
    dropPosition_ = nullptr;
    // The drop place is looked up only with the pointer over the rows, edges included.
    if (x >= x_ && int64_t{x} <= int64_t{x_} + rowsWidth() && y >= y_ && int64_t{y} <= int64_t{y_} + height_) {
        Xy<int> inside(0, 0);
        TreeItem* row = itemAt(toLocalX(x), localY, &inside);
        // Below the last row the drop goes into the root with no position.
        if (row == nullptr) {
            if (acceptDrop(item, root_, true)) dropParent_ = root_;
        } else if (inside.y < row->rowHeight() / 2 && row != root_) {
            if (acceptDrop(item, row, false)) {
                dropParent_ = row->parent();
                dropPosition_ = row;
            }
        } else if ((row->isExpandable() || row == root_) && acceptDrop(item, row, true)) {
            dropParent_ = row;
            dropPosition_ = row->child(0);
        } else if (row != root_ && acceptDrop(item, row, false)) {
            dropParent_ = row->parent();
            dropPosition_ = row->parent() != nullptr ? row->parent()->child(row->siblingIndex_ + 1) : nullptr;
        }
        // A parent with its own drop order chooses the position itself.
        if (dropParent_ != nullptr && dropParent_->hasDropOrder()) dropPosition_ = dropParent_->dropPosition(item);
        // The source is told where the ghost is, so its overlay stops drawing the dragged rows
        // there.
        if (dropParent_ != nullptr)
            sourceTree->setGhost(Xy<int>(x_, y), Xy<int>(rowsWidth(), item->rowHeight()), this);
    }
    // The timer repeats the scroll while the pointer stays beyond an edge; otherwise only a
    // repaint follows.
    if (autoScrollStep_ != 0 && x >= x_ && int64_t{x} <= int64_t{x_} + width_ && autoScrollTimer_ != nullptr)
        autoScrollTimer_->start(0.1);
    else
        update();
}

void Tree::onDragReleased(int x, int y, Tree* sourceTree, std::vector<TreeItem*> items) {
    Lock lock(treeMutex_);
    // A drop inside the tree emits itemsDropped with the place chosen on the last move and then
    // clears it.
    if (!items.empty() && sourceTree != nullptr && insideTree(x, y, true)) {
        itemsDropped(items, dropPosition_, dropParent_);
        dropParent_ = nullptr;
        dropPosition_ = nullptr;
        update();
    }
    // Every release ends the foreign drag and the auto-scroll, also a release outside the tree.
    foreignDraggedItem_ = nullptr;
    autoScrollStep_ = 0;
}

void Tree::onAutoScrollTimer() {
    Lock lock(treeMutex_);
    // The timer is stopped on each tick and started again only when scrolling goes on.
    if (autoScrollTimer_ != nullptr) autoScrollTimer_->stop();
    if (autoScrollStep_ == 0 || !vertical_->isVisible()) return;
    const int32_t value = vertical_->value();
    // Scrolling up stops at the top, scrolling down once the view reaches the last row's bottom.
    if (autoScrollStep_ < 0 && value == 0) return;
    TreeItem* last = TreeItem::lastRow(root_);
    if (int64_t{value} + height_ >= int64_t{last->top()} + last->shownHeight() && autoScrollStep_ > 0) return;
    // Each tick adds the step: a step of 20 moves 20 pixels.
    vertical_->setValue(widgets::truncateToInt(static_cast<double>(value) + autoScrollStep_));
    if (autoScrollTimer_ != nullptr) autoScrollTimer_->start(0.1);
}

// Called on the source tree by a target; drawOverlay compares the pointer against this rectangle.
void Tree::setGhost(Xy<int> position, Xy<int> size, Tree* target) {
    Lock lock(treeMutex_);
    ghostPosition_ = position;
    ghostSize_ = size;
    ghostTarget_ = target;
}

}  // namespace Gui
