/*
 * Implements the rows of a Gui::Tree (TreeItem) and rows that stand for a running job (TaskItem).
 * Each item keeps its parent, its children in order, its index among its siblings and its depth;
 * every structural change takes the tree mutex and then the item's own mutex, and marks the layout
 * stale from the changed item. The static helpers walk rows in display order (pre-order through
 * expanded children), and the hit tests binary-search by laid-out tops or row indices. Deletion
 * ends a subtree's work, unlinks it, then deletes children in bulk. TaskItem adds running and
 * cancel flags and pushes its progress up to parent tasks.
 */
#include "gui/widgets/tree_item.h"

#include "foundation/error_value.h"
#include "gui/core/font.h"
#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "gui/widgets/delete_later.h"
#include "gui/widgets/text_field.h"
#include "gui/widgets/tree.h"
#include "gui/widgets/widget_drawing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace Gui {
namespace {

// The tree mutex first, then the item's own (the one lock order of the tree and its items).
class ItemLock {
public:
    // An item without a tree gets an empty tree lock. tree_ is declared before item_, so the tree
    // mutex is always locked first and released last.
    explicit ItemLock(TreeItem& item, std::recursive_mutex& itemMutex)
            : tree_(item.tree() != nullptr ? std::unique_lock<std::recursive_mutex>(item.tree()->mutex())
                                           : std::unique_lock<std::recursive_mutex>()),
              item_(itemMutex) {}

private:
    std::unique_lock<std::recursive_mutex> tree_;
    std::unique_lock<std::recursive_mutex> item_;
};

// Gives an empty lock for a detached item, so callers use one code path with or without a tree.
std::unique_lock<std::recursive_mutex> treeLock(Tree* tree) {
    return tree != nullptr ? std::unique_lock<std::recursive_mutex>(tree->mutex())
                           : std::unique_lock<std::recursive_mutex>();
}

// Recursive renumbering. An item inserted under a parent of depth 2 gets 3, and its children get
// 4.
void setSubtreeDepth(TreeItem* item, int32_t depth) {
    item->setDepth(depth);
    for (int32_t i = 0; i < item->childCount(); ++i) setSubtreeDepth(item->child(i), depth + 1);
}

// Children follow a row in display order only when it is expanded and has some; the row walks and
// hit tests descend only through such rows.
bool displaysChildren(TreeItem* item) { return item->isExpanded() && item->childCount() > 0; }

}  // namespace

// Without a tree or window the arrows stay null, and draw shows no expander.
TreeItem::TreeItem(Tree* tree) : tree_(tree) {
    Window* window = tree != nullptr ? tree->window() : nullptr;
    if (window != nullptr) {
        collapsedArrow_ = window->treeArrowRightImage();
        expandedArrow_ = window->treeArrowDownImage();
    }
}

// Work is ended before the tree lock is taken, because stopRunningTasks waits with no lock held by
// this call. Then the item is unlinked, its children are deleted, an open edit is cancelled and
// the tree forgets it.
TreeItem::~TreeItem() {
    endWorkBeforeDeletion();
    // A retired row is deleted on the tree's deleting thread once the tree no longer reaches it
    // nor refers to it (its children handed over first): the tree's mutex, taken for every row
    // of a big folder, would only hold up the GUI thread, and there is nothing to forget.
    auto lock = retired_ ? std::unique_lock<std::recursive_mutex>() : treeLock(tree_);
    // A parent in bulk removal is iterating its own children_ and clears it afterwards, so erasing
    // from it here would break that loop.
    if (parent_ != nullptr && !parent_->bulkRemoval_) parent_->removeChild(this);
    {
        std::lock_guard<std::recursive_mutex> itemLock(itemMutex_);
        // Left set, since the item is going: each child deleted below sees it and skips
        // removeChild on this item.
        bulkRemoval_ = true;
        for (TreeItem* child : children_) delete child;
        children_.clear();
    }
    if (editing_) endEdit(false);
    if (tree_ != nullptr && !retired_) tree_->forgetItem(this);
}

// Returns with no work to do when there is no tree, when handChildrenOver already marked the work
// ended, or when the parent is deleting its children in bulk.
void TreeItem::endWorkBeforeDeletion() {
    // A subtree that goes through the tree's removals has had its work ended; an item that is
    // deleted on its own (no child of an item being emptied) ends it here.
    if (tree_ == nullptr || workEnded_ || (parent_ != nullptr && parent_->bulkRemoval_)) return;
    tree_->stopRunningTasks(this);
}

// Row geometry: indent per depth level, then an expander cell and an icon cell, each indent wide,
// then 5 pixels before the text. With depth 2 and indent 16 the arrow is centred in x+32..x+48,
// the icon in x+48..x+64, the text starts at x+69, and 69 plus the text width is returned.
int32_t TreeItem::draw(int32_t x, int32_t y, int32_t width, int32_t rowHeight, bool drawExpander) {
    const int32_t d = depth_ * indent_;
    if (expandable_ && drawExpander) {
        Png* arrow = expanded_ ? expandedArrow_ : collapsedArrow_;
        if (arrow != nullptr && arrow->isValid())
            arrow->drawAt(x + d + (indent_ - arrow->width()) / 2, y + (rowHeight - arrow->height()) / 2);
    }
    if (icon_ != nullptr && icon_->isValid())
        icon_->drawAt(x + d + indent_ + (indent_ - icon_->width()) / 2 + iconOffset_.x,
                      y + (rowHeight - icon_->height()) / 2 + iconOffset_.y);
    const int32_t textX = x + d + 2 * indent_ + 5;
    const int32_t used = d + 2 * indent_ + 5;
    // While editing, the text field replaces the text and is at most 300 wide. It counts as placed
    // only once it lands at a non-negative y.
    if (editing_ && editor_ != nullptr) {
        const int32_t editorY = y + (rowHeight - editor_->height()) / 2;
        const int32_t editorWidth = std::min(width - textX - 2, 300);
        editor_->setPosition(textX, editorY, false);
        editor_->setSize(editorWidth, editor_->height());
        if (editorY >= 0) editorPlaced_ = true;
        return used + editor_->width();
    }
    Font* font = tree_ != nullptr ? tree_->font() : nullptr;
    const std::string shown = text();
    if (font == nullptr || shown.empty()) return used;
    const int32_t textY = y + (rowHeight - font->size()) / 2;
    // Black shadow one pixel lower, then the text on top. A selected, enabled row uses a fixed
    // blue; otherwise the top three bytes of the RGBA textColor_ give red, green and blue
    // (0x808080FF gives 128,128,128).
    font->drawText(textX, textY + 1, shown, 0, 0, 0);
    if (selected_ && enabled_)
        font->drawText(textX, textY, shown, 0, 151, 242);
    else
        font->drawText(textX, textY, shown, static_cast<uint8_t>(textColor_ >> 24),
                       static_cast<uint8_t>(textColor_ >> 16), static_cast<uint8_t>(textColor_ >> 8));
    return used + font->textWidth(shown);
}

// The last two parameters are unused. Setting the same state marks nothing stale.
void TreeItem::setExpanded(bool expanded, bool, int32_t) {
    ItemLock lock(*this, itemMutex_);
    if (expanded == expanded_) return;
    expanded_ = expanded;
    markStale();
}

// This item's lock stays held while descending; each child takes the tree lock, then its own.
void TreeItem::setExpandedRecursive(bool expanded) {
    ItemLock lock(*this, itemMutex_);
    setExpanded(expanded);
    for (TreeItem* child : children_) child->setExpandedRecursive(expanded);
}

// x is measured so that the expander cell starts 4 pixels past the depth indent. With depth 1 and
// indent 16, x from 20 to 36 toggles expansion. int64 keeps the subtraction from overflowing. A
// press during an edit only commits it.
void TreeItem::mousePressEvent(int32_t button, int32_t x, int32_t, bool add) {
    (void)button;
    if (editing_) {
        commitEdit();
        if (tree_ != nullptr) tree_->update();
        return;
    }
    const int64_t inCell = int64_t{x} - 4 - int64_t{depth_} * indent_;
    if (expandable_ && inCell >= 0 && inCell <= indent_) {
        setExpanded(!expanded_, true, 0);
        return;
    }
    if (tree_ == nullptr) return;
    // With add (a Ctrl click) a selected row is deselected, so the click toggles it.
    if (selected_ && add)
        tree_->deselectItem(this);
    else
        tree_->selectItem(this, add, false);
    tree_->update();
}

// Both arguments are ignored; a non-expandable item does nothing.
void TreeItem::toggleExpanded(int32_t, int32_t) {
    if (expandable_) setExpanded(!expanded_);
}

void TreeItem::mouseEnterEvent() { hovered_ = true; }

void TreeItem::mouseMoveEvent(int32_t, int32_t) {}

void TreeItem::mouseLeaveEvent() { hovered_ = false; }

int32_t TreeItem::rowHeight() { return rowHeight_; }

// Same rule as the tree: a height below 1 counts as 1, so a zero-height row still takes one pixel.
int32_t TreeItem::shownHeight() {
    const int32_t height = rowHeight();
    return height < 1 ? 1 : height;
}

// The base item keeps no drop order and offers no drop position.
bool TreeItem::hasDropOrder() { return false; }

TreeItem* TreeItem::dropPosition(TreeItem*) { return nullptr; }

// Refuses null and any child that is this item or one of its ancestors. A child elsewhere is first
// removed from its old parent (its lock taken under this one). workEnded_ is cleared, so the
// child's own deletion ends its work again.
void TreeItem::insertChild(TreeItem* child, int32_t index) {
    if (child == nullptr) return;
    ItemLock lock(*this, itemMutex_);
    // An ancestor under its own descendant would make the display order endless.
    for (TreeItem* up = this; up != nullptr; up = up->parent_)
        if (up == child) return;
    if (child->parent_ != nullptr) child->parent_->removeChild(child);
    std::lock_guard<std::recursive_mutex> childLock(child->itemMutex_);
    child->parent_ = this;
    child->workEnded_ = false;
    setSubtreeDepth(child, depth_ + 1);
    const int32_t count = static_cast<int32_t>(children_.size());
    // An out-of-range index appends. Inserting at 1 among 3 children renumbers indices 1 to 3.
    const int32_t place = index < 0 || index >= count ? count : index;
    children_.insert(children_.begin() + place, child);
    for (int32_t i = place; i <= count; ++i) children_[static_cast<size_t>(i)]->siblingIndex_ = i;
    markStale();
}

// This item's lock is held across all inserts, so no other thread sees only part of the batch.
void TreeItem::insertChildren(const std::vector<TreeItem*>& children) {
    ItemLock lock(*this, itemMutex_);
    children_.reserve(children_.size() + children.size());
    for (TreeItem* child : children) insertChild(child, -1);
}

// The child is found by its recorded siblingIndex_ in constant time; false when it is not at that
// place under this item.
bool TreeItem::removeChild(TreeItem* child) {
    if (child == nullptr) return false;
    ItemLock lock(*this, itemMutex_);
    const int32_t index = child->siblingIndex_;
    if (child->parent_ != this || index < 0 || index >= static_cast<int32_t>(children_.size()) ||
        children_[static_cast<size_t>(index)] != child)
        return false;
    // Stale from here before the child leaves, so that a stale point inside its subtree
    // moves up to this item.
    markStale();
    children_.erase(children_.begin() + index);
    for (size_t i = static_cast<size_t>(index); i < children_.size(); ++i)
        children_[i]->siblingIndex_ = static_cast<int32_t>(i);
    child->parent_ = nullptr;
    child->siblingIndex_ = 0;
    return true;
}

// Only one item per tree may edit at a time; another one editing throws. An "Untitled" row starts
// with an empty field. The tree grabs the keyboard for the field.
void TreeItem::beginEdit() {
    if (!editable_ || editing_ || tree_ == nullptr) return;
    auto lock = treeLock(tree_);
    TreeItem* other = tree_->editItem();
    if (other != nullptr && other != this)
        throw ErrorValue("Logic Error. A tree item is already in edit mode.");
    auto* field = new TextField(tree_);
    field->setText(text_ == "Untitled" ? std::string() : text_);
    field->setPosition(0, 0, false);
    field->fitToText();
    field->setSize(300, field->height());
    field->setFocus(true);
    editor_ = field;
    editing_ = true;
    editorPlaced_ = false;
    tree_->setEditItem(this);
    if (tree_->window() != nullptr) tree_->window()->grabInput(tree_, Window::GrabKeyboard);
}

void TreeItem::commitEdit() {
    if (editing_) endEdit(true);
}

void TreeItem::cancelEdit() {
    if (editing_) endEdit(false);
}

// State is cleared before setText and before input is released, so a commitEdit or cancelEdit
// reached meanwhile sees no edit and returns.
void TreeItem::endEdit(bool commit) {
    auto lock = treeLock(tree_);
    TextField* field = editor_;
    editor_ = nullptr;
    editing_ = false;
    editorPlaced_ = false;
    if (field != nullptr && commit) setText(field->text());
    if (tree_ != nullptr) {
        if (tree_->editItem() == this) tree_->setEditItem(nullptr);
        if (tree_->window() != nullptr) tree_->window()->releaseInput(tree_);
    }
    if (field == nullptr) return;
    // The field may have taken part in the key or press that ends the edit: it goes once
    // that event is over. A tree that is going deletes it at once.
    field->setVisible(false);
    if (tree_ != nullptr && !tree_->isBeingDestroyed() && field->window() != nullptr)
        deleteLater(std::unique_ptr<Object>(field));
    else
        delete field;
}

// Text is read and written under the tree mutex and then the item mutex, since a worker may rename
// rows.
std::string TreeItem::text() {
    ItemLock lock(*this, itemMutex_);
    return text_;
}

void TreeItem::setText(const std::string& text) {
    ItemLock lock(*this, itemMutex_);
    text_ = text;
}

// Icon and offset are set without a lock.
void TreeItem::setIcon(Png* icon, Xy<int> offset) {
    icon_ = icon;
    iconOffset_ = offset;
}

// Only a parentless item's depth changes here: 0 when shown, -1 when hidden. Its children keep the
// depth set when they were inserted.
void TreeItem::setVisible(bool visible) {
    ItemLock lock(*this, itemMutex_);
    visible_ = visible;
    if (parent_ == nullptr) depth_ = visible ? 0 : -1;
    markStale();
}

// Enabled text is white and disabled text grey, as RGBA values that draw splits into bytes.
void TreeItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    textColor_ = enabled ? 0xFFFFFFFFu : 0x808080FFu;
}

// A row being dragged loses its hover state.
void TreeItem::setDragging(bool dragging) {
    dragging_ = dragging;
    hovered_ = false;
}

// Only the item mutex, not the tree's. An index out of range gives null.
int32_t TreeItem::childCount() {
    std::lock_guard<std::recursive_mutex> lock(itemMutex_);
    return static_cast<int32_t>(children_.size());
}

TreeItem* TreeItem::child(int32_t index) {
    std::lock_guard<std::recursive_mutex> lock(itemMutex_);
    if (index < 0 || index >= static_cast<int32_t>(children_.size())) return nullptr;
    return children_[static_cast<size_t>(index)];
}

// With a tree, the layout is brought up to date first so the stored top is current; a detached
// item returns its stored value as is.
int32_t TreeItem::top() {
    if (tree_ == nullptr) return top_;
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex());
    tree_->ensureLayout();
    return top_;
}

int32_t TreeItem::rowIndex() {
    if (tree_ == nullptr) return rowIndex_;
    std::lock_guard<std::recursive_mutex> lock(tree_->mutex());
    tree_->ensureLayout();
    return rowIndex_;
}

// Tasks are stopped before retireChildren takes any lock, since stopping waits for running tasks
// to end.
void TreeItem::removeAllChildren() {
    if (tree_ != nullptr) tree_->stopRunningTasksBelow(this);
    retireChildren();
}

// No stale mark when the parent is itself removing in bulk. In a tree, the children leave at once
// and are deleted on the tree's own thread; detached children are deleted here, with bulkRemoval_
// set so they skip removeChild on this item.
void TreeItem::retireChildren() {
    ItemLock lock(*this, itemMutex_);
    if (parent_ == nullptr || !parent_->bulkRemoval_) markStale();
    cancelEdit();
    if (tree_ != nullptr) {
        // Out of the tree at once; the tree deletes them on a thread of its own.
        tree_->forgetSubtree(this, false);
        std::vector<TreeItem*> going;
        handChildrenOver(going);
        tree_->retireItems(std::move(going));
        return;
    }
    bulkRemoval_ = true;
    for (TreeItem* child : children_) delete child;
    children_.clear();
    bulkRemoval_ = false;
}

// Only the direct children are unlinked; each keeps its own subtree, which goes with it to
// retireItems.
void TreeItem::handChildrenOver(std::vector<TreeItem*>& to) {
    std::lock_guard<std::recursive_mutex> lock(itemMutex_);
    for (TreeItem* child : children_) {
        child->parent_ = nullptr;
        child->siblingIndex_ = 0;
        // The work in the whole subtree has been ended before it left.
        child->workEnded_ = true;
        to.push_back(child);
    }
    children_.clear();
}

void TreeItem::markStale() {
    if (tree_ != nullptr) tree_->markStale(this);
}

// Pre-order step: the first child if shown, else the next sibling of the nearest ancestor that has
// one. Hidden items are returned too; callers skip them.
TreeItem* TreeItem::nextRow(TreeItem* item) {
    if (item == nullptr) return nullptr;
    auto lock = treeLock(item->tree_);
    if (displaysChildren(item)) return item->children_.front();
    for (TreeItem* at = item; at->parent_ != nullptr; at = at->parent_) {
        const size_t next = static_cast<size_t>(at->siblingIndex_) + 1;
        if (next < at->parent_->children_.size()) return at->parent_->children_[next];
    }
    return nullptr;
}

// The previous sibling's last displayed descendant, else the parent if visible. The root and rows
// under a hidden parent give null.
TreeItem* TreeItem::rowAbove(TreeItem* item) {
    if (item == nullptr) return nullptr;
    auto lock = treeLock(item->tree_);
    TreeItem* parent = item->parent_;
    if (parent == nullptr) return nullptr;
    if (item->siblingIndex_ > 0) return lastRow(parent->children_[static_cast<size_t>(item->siblingIndex_) - 1]);
    return parent->visible_ ? parent : nullptr;
}

TreeItem* TreeItem::lastRow(TreeItem* item) {
    if (item == nullptr) return nullptr;
    auto lock = treeLock(item->tree_);
    while (displaysChildren(item)) item = item->children_.back();
    return item;
}

// From the root, the target y is the root's top plus y. Each level binary-searches for the last
// child whose top is at or above the target, which relies on laid-out tops growing along siblings.
// With tops 0, 20, 45 and target 30, upper_bound stops at 45 and steps back to 20. Other starts
// walk rows and sum shown heights.
TreeItem* TreeItem::itemAtY(TreeItem* start, int32_t x, int32_t y, Xy<int>* inside) {
    if (start == nullptr) return nullptr;
    auto lock = treeLock(start->tree_);
    if (start->tree_ != nullptr) start->tree_->ensureLayout();
    TreeItem* found = nullptr;
    int64_t within = 0;
    if (start->parent_ == nullptr && start->tree_ != nullptr && start == start->tree_->root() && y >= 0) {
        // From the root the rows are laid out: descend by the children's tops.
        const int64_t target = int64_t{start->top_} + y;
        TreeItem* item = start;
        while (item != nullptr) {
            if (item->visible_ && target >= item->top_ && target < int64_t{item->top_} + item->shownHeight()) {
                found = item;
                within = target - item->top_;
                break;
            }
            if (!displaysChildren(item)) break;
            const auto& children = item->children_;
            auto after = std::upper_bound(children.begin(), children.end(), target,
                                          [](int64_t value, TreeItem* child) { return value < child->top_; });
            item = after == children.begin() ? nullptr : *(after - 1);
        }
    } else {
        int64_t remaining = y;
        for (TreeItem* item = start; item != nullptr; item = nextRow(item)) {
            if (!item->visible_) continue;
            if (remaining < item->shownHeight()) {
                found = item;
                within = remaining;
                break;
            }
            remaining -= item->shownHeight();
        }
    }
    if (found != nullptr && inside != nullptr) *inside = Xy<int>(x, static_cast<int32_t>(within));
    return found;
}

// Counts every item from item on in display order, hidden ones included; no layout is needed.
int32_t TreeItem::rowCount(TreeItem* item) {
    if (item == nullptr) return 0;
    auto lock = treeLock(item->tree_);
    int32_t count = 0;
    for (; item != nullptr; item = nextRow(item)) ++count;
    return count;
}

// Same two modes as itemAtY, searching by row index instead of top.
TreeItem* TreeItem::findByRowIndex(TreeItem* start, int32_t n) {
    if (start == nullptr) return nullptr;
    auto lock = treeLock(start->tree_);
    if (start->tree_ != nullptr) start->tree_->ensureLayout();
    if (start->parent_ == nullptr && start->tree_ != nullptr && start == start->tree_->root()) {
        TreeItem* item = start;
        while (item != nullptr) {
            if (item->visible_ && item->rowIndex_ == n) return item;
            if (!displaysChildren(item)) return nullptr;
            const auto& children = item->children_;
            auto after = std::upper_bound(children.begin(), children.end(), n,
                                          [](int32_t value, TreeItem* child) { return value < child->rowIndex_; });
            item = after == children.begin() ? nullptr : *(after - 1);
        }
        return nullptr;
    }
    for (TreeItem* item = start; item != nullptr; item = nextRow(item))
        if (item->visible_ && item->rowIndex_ == n) return item;
    return nullptr;
}

// Depth-first with an explicit stack. Children are pushed in reverse, so matches come in
// pre-order. Collapsed and hidden items are searched too.
std::vector<TreeItem*> TreeItem::findItemsByText(TreeItem* item, const std::string& text) {
    std::vector<TreeItem*> found;
    if (item == nullptr) return found;
    auto lock = treeLock(item->tree_);
    std::vector<TreeItem*> pending{item};
    while (!pending.empty()) {
        TreeItem* at = pending.back();
        pending.pop_back();
        if (at->text_ == text) found.push_back(at);
        for (auto child = at->children_.rbegin(); child != at->children_.rend(); ++child) pending.push_back(*child);
    }
    return found;
}

TaskItem::TaskItem(Tree* tree) : TreeItem(tree) {
    Window* window = tree != nullptr ? tree->window() : nullptr;
    if (window != nullptr) progressImage_ = window->treeProgressImage();
}

// The task is cancelled and polled every 1 ms until its runner calls setRunning(false).
TaskItem::~TaskItem() {
    // Before the wait: whoever runs the task may be told to let it go (the tree's removal hook).
    endWorkBeforeDeletion();
    if (!running_.load()) return;
    cancelled_.store(true);
    while (running_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The cancel area is the last square of the progress bar from drawProgress. A bar at x=200, width
// 100 and height 12 gives 288 to 300. A click there on a running task cancels it and selects
// nothing.
void TaskItem::mousePressEvent(int32_t button, int32_t x, int32_t y, bool add) {
    const int32_t areaX = cancelAreaX_.load();
    if (running_.load() && x >= areaX && int64_t{x} <= int64_t{areaX} + cancelAreaWidth_.load()) {
        cancelled_.store(true);
        return;
    }
    TreeItem::mousePressEvent(button, x, y, add);
}

void TaskItem::setRunning(bool running) {
    // The flag changes after the signal, so that a destructor waiting for the end of the
    // task does not run while finished is still being emitted.
    const bool was = running_.load();
    if (was && !running) finished();
    if (!was && running) started();
    running_.store(running);
}

// Also cancelled while a running parent task is cancelled, checked recursively up the chain of
// task parents.
bool TaskItem::isCancelled() {
    if (cancelled_.load()) return true;
    auto lock = treeLock(tree_);
    auto* parentTask = dynamic_cast<TaskItem*>(parent_);
    return parentTask != nullptr && parentTask->isRunning() && parentTask->isCancelled();
}

// A total of 0 counts as done. Done 3, total 4 and sub-progress 0.5 give 0.875. NaN or negative
// values give 0.
double TaskItem::progress() const {
    const uint32_t total = total_.load();
    if (total == 0) return 1.0;
    const double p = (static_cast<double>(done_.load()) + subProgress_.load()) / total;
    if (p > 1.0) return 1.0;
    if (!(p > 0.0)) return 0.0;
    return p;
}

// Sub-progress is reset. The signal gets done/total clamped to 0..1.
void TaskItem::setProgress(uint32_t done, uint32_t total) {
    done_.store(done);
    total_.store(total);
    subProgress_.store(0.0);
    double p = total == 0 ? 1.0 : static_cast<double>(done) / total;
    p = std::clamp(p, 0.0, 1.0);
    progressChanged(p);
}

void TaskItem::setSubProgress(double fraction) {
    subProgress_.store(std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0));
    auto lock = treeLock(tree_);
    if (auto* parentTask = dynamic_cast<TaskItem*>(parent_)) parentTask->setSubProgress(progress());
    progressChanged(progress());
}

// Drawn only while running. The filled width is the progress fraction of width, truncated; the
// remaining part is at least 1 pixel. The last h pixels become the cancel area used by
// mousePressEvent.
void TaskItem::drawProgress(int32_t x, int32_t y, int32_t width, int32_t rowHeight) {
    if (!running_.load() || progressImage_ == nullptr || !progressImage_->isValid()) return;
    const int32_t w = progressImage_->width();
    const int32_t h = progressImage_->height();
    const int32_t y0 = y + (rowHeight - h) / 2;
    const int32_t filled = widgets::truncateToInt(width * progress());
    progressImage_->drawNineSlice(x, y0, filled, h, 0, 0, 6, h, 1, 1, 1, 1);
    const int32_t rest = std::max(width - filled, 0) < 2 ? 1 : width - filled;
    progressImage_->drawNineSlice(x + filled, y0, rest, h, 5, 0, w - 5, h, 1, 8, 1, 1);
    cancelAreaX_.store(x + width - h);
    cancelAreaWidth_.store(h);
}

}  // namespace Gui
