// Gui::TreeItem and Gui::TaskItem: the rows of a Gui::Tree.
//
// A tree item is not a GUI object: its tree draws the rows and routes input to them. An
// item owns its children (deleting it deletes its subtree) and shows an expander, an icon
// and a text, or an inline Gui::TextField while it is being renamed. A task item adds the
// progress of a background job (done and total units plus the fraction of the unit in
// work) and a cancel area at the end of its progress bar.
//
// Layout: tops and row indexes are laid out lazily by the tree. A structural change
// (insert, remove, expand, collapse, show, hide) only marks the layout stale from the
// changed item (or its highest collapsed ancestor); top() and rowIndex() and every lookup by
// position or row index lay out first, so they give what laying out after every change
// would give.
//
// Threads: structural changes, expansion and text take the owning tree's mutex first, then
// the item's own; a worker thread (the file browser's scanner) may add, rename and expand
// items while the GUI thread draws. A task item's running, cancelled, done, total and
// sub-progress are atomics that its worker writes while the GUI thread reads them. Nobody
// waits for a running task while holding a tree or item mutex: the tree's removals end the
// work in a subtree (Tree::stopRunningTasks) with no lock held, and so does an item deleted
// on its own (not as a child of an item being emptied) before anything of it goes. Inline
// editing and input belong to the GUI thread.
#pragma once

#include "gui/core/events.h"

#include <boost/signals2/signal.hpp>
#include <boost/signals2/trackable.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Gui {

class Png;
class TextField;
class Tree;

class TreeItem : public boost::signals2::trackable {
public:
    explicit TreeItem(Tree* tree);
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;
    // Deleted on its own (no child of an item being emptied), has the tree end the work in
    // its subtree first (endWorkBeforeDeletion); deletes the subtree, leaves the tree's
    // selection and every other reference the tree holds, closes an open editor, and unlinks
    // itself from a parent that still lists it (outside the parent's own bulk removal).
    virtual ~TreeItem();

    // Draws the row at (x, y) of the tree's local coordinates; returns the width used from x.
    virtual int32_t draw(int32_t x, int32_t y, int32_t width, int32_t rowHeight, bool drawExpander);
    virtual void setExpanded(bool expanded, bool = false, int32_t = 0);
    virtual void setExpandedRecursive(bool expanded);
    // x and y relative to the tree's top-left corner; add extends the selection.
    virtual void mousePressEvent(int32_t button, int32_t x, int32_t y, bool add);
    virtual void toggleExpanded(int32_t x, int32_t y);
    virtual void mouseEnterEvent();
    virtual void mouseMoveEvent(int32_t x, int32_t y);
    virtual void mouseLeaveEvent();
    virtual int32_t rowHeight();
    // The height the row takes in the layout, in hit tests and on screen: rowHeight(), and 1
    // for a height below 1.
    int32_t shownHeight();
    // Drop-target hooks: an item that orders its children itself answers true and names the
    // child before which a dropped item goes.
    virtual bool hasDropOrder();
    virtual TreeItem* dropPosition(TreeItem* item);
    // -1 or an index at or past the end appends. The child's depth becomes this depth + 1
    // and its descendants follow.
    virtual void insertChild(TreeItem* child, int32_t index);
    // Appends the children in order under one hold of the locks, as insertChild(child, -1)
    // of each would (a background lister's batch of rows: one layout for the batch).
    void insertChildren(const std::vector<TreeItem*>& children);
    // Unlinks without deleting; false when the child is not listed.
    virtual bool removeChild(TreeItem* child);
    // Opens the inline editor ("Untitled" starts empty). Nothing when not editable or
    // already editing; ErrorValue "Logic Error. A tree item is already in edit mode." when
    // another item of the tree is being edited (nothing is made then).
    virtual void beginEdit();
    virtual void commitEdit();
    virtual void cancelEdit();

    std::string text();
    void setText(const std::string& text);
    void setIcon(Png* icon, Xy<int> offset = Xy<int>(0, 0));
    void setUserData(int32_t data) { userData_ = data; }
    int32_t userData() const { return userData_; }
    void setExpandable(bool expandable) { expandable_ = expandable; }
    bool isExpandable() const { return expandable_; }
    bool isExpanded() const { return expanded_; }
    void setSelected(bool selected) { selected_ = selected; }
    bool isSelected() const { return selected_; }
    // On the root (no parent) also sets the depth: 0 when shown, -1 when hidden.
    void setVisible(bool visible);
    bool isVisible() const { return visible_; }
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    void setDraggable(bool draggable) { draggable_ = draggable; }
    bool isDraggable() const { return draggable_; }
    // Also clears hovered.
    void setDragging(bool dragging);
    bool isDragging() const { return dragging_; }
    bool isHovered() const { return hovered_; }
    void setEditable(bool editable) { editable_ = editable; }
    bool isEditable() const { return editable_; }
    bool isEditing() const { return editing_; }
    bool editorPlaced() const { return editorPlaced_; }
    void setEditorPlaced(bool placed) { editorPlaced_ = placed; }
    TextField* editor() const { return editor_; }
    uint32_t textColor() const { return textColor_; }
    Png* icon() const { return icon_; }

    Tree* tree() const { return tree_; }
    TreeItem* parent() const { return parent_; }
    int32_t childCount();
    // Null when out of range.
    TreeItem* child(int32_t index);
    int32_t depth() const { return depth_; }
    void setDepth(int32_t depth) { depth_ = depth; }
    // Lay the tree out first when it is stale.
    int32_t top();
    int32_t rowIndex();
    int32_t indent() const { return indent_; }
    void setRowHeight(int32_t height) { rowHeight_ = height; }

    // Takes every child (with its subtree) out of the tree at once, after their work ended
    // (Tree::stopRunningTasksBelow) and cancels this item's edit; the tree deletes them on a
    // thread of its own (Tree::retireItems), or they are deleted at once outside a tree.
    void removeAllChildren();
    // Unlinks every child and appends it to the list, its work marked ended (for deletion).
    void handChildrenOver(std::vector<TreeItem*>& to);
    // The item has left the tree for good and is deleted later on another thread: whatever
    // it holds that belongs to the GUI thread (a texture) goes now. Nothing in the base.
    virtual void leaveTree() {}
    bool inBulkRemoval() const { return bulkRemoval_; }

    // Display order (pre-order of the expanded items). The row below, the row above (the
    // previous sibling's last displayed descendant, else a visible parent), the last
    // displayed row under an item (the item itself without displayed children).
    static TreeItem* nextRow(TreeItem* item);
    static TreeItem* rowAbove(TreeItem* item);
    static TreeItem* lastRow(TreeItem* item);
    // The row containing y counted from start's top (hidden items take no row), and the
    // point inside it; null below the last row.
    static TreeItem* itemAtY(TreeItem* start, int32_t x, int32_t y, Xy<int>* inside = nullptr);
    // Items from item to the end of the display order.
    static int32_t rowCount(TreeItem* item);
    // The first visible item from start on whose row index is n; null when none.
    static TreeItem* findByRowIndex(TreeItem* start, int32_t n);
    // Every item of the subtree (pre-order, the item first) whose text is exactly text.
    static std::vector<TreeItem*> findItemsByText(TreeItem* item, const std::string& text);

protected:
    friend class Tree;

    // The layout fields without laying out (the tree's layout and lookups use them).
    int32_t storedTop() const { return top_; }
    int32_t storedRowIndex() const { return rowIndex_; }
    // Marks the tree's layout stale from this item (nothing outside a tree's root).
    void markStale();
    // For an item deleted on its own: the tree ends the work in its subtree first
    // (Tree::stopRunningTasks), unless a removal did so already. The base destructors call
    // it; a derived item whose work reaches its own members (a lister's rows) calls it first
    // in its own destructor.
    void endWorkBeforeDeletion();
    // Ends an edit, keeping the field's text when commit is set; the field is hidden at once
    // and deleted after the current event.
    void endEdit(bool commit);
    // removeAllChildren once the work below this item has ended (Tree::clear ends it itself).
    void retireChildren();

    Tree* tree_;
    int32_t top_ = 0;
    int32_t rowHeight_ = 20;
    int32_t rowIndex_ = 0;
    int32_t depth_ = 0;
    int32_t indent_ = 22;
    TreeItem* parent_ = nullptr;
    int32_t siblingIndex_ = 0;  // place in the parent's list, kept by insert and remove
    bool expandable_ = false;
    bool expanded_ = false;
    bool editable_ = true;
    bool editing_ = false;
    bool editorPlaced_ = false;
    bool visible_ = true;
    bool selected_ = false;
    bool hovered_ = false;
    bool draggable_ = true;
    bool dragging_ = false;
    bool enabled_ = true;
    bool bulkRemoval_ = false;
    bool workEnded_ = false;  // the tree ended the work in the subtree (under the tree mutex)
    // Handed to the tree's deletion (Tree::retireItems): unlinked, its work ended, forgotten
    // by the tree. Set before the hand-over, read by the deleting thread.
    bool retired_ = false;
    TextField* editor_ = nullptr;  // owned; retired through deleteLater
    Png* collapsedArrow_ = nullptr;
    Png* expandedArrow_ = nullptr;
    std::string text_;
    int32_t userData_ = 0;
    uint32_t textColor_ = 0xFFFFFFFFu;
    Png* icon_ = nullptr;
    Xy<int> iconOffset_{0, 0};
    std::recursive_mutex itemMutex_;
    std::vector<TreeItem*> children_;
};

class TaskItem : public TreeItem {
public:
    explicit TaskItem(Tree* tree);
    // Deleted on its own, has the tree end the work in its subtree first (the removal hook
    // lets a worker go); while still running, sets cancelled and waits (1 ms steps) until
    // the worker clears running.
    ~TaskItem() override;

    boost::signals2::signal<void()> started;
    boost::signals2::signal<void(double)> progressChanged;
    boost::signals2::signal<void()> finished;

    // While running, a press inside the cancel area (both edges) only sets cancelled.
    void mousePressEvent(int32_t button, int32_t x, int32_t y, bool add) override;

    bool isRunning() const { return running_.load(); }
    // Emits started when it turns on and finished when it turns off.
    void setRunning(bool running);
    // The own flag, or a running parent task's.
    bool isCancelled();
    void setCancelled(bool cancelled) { cancelled_.store(cancelled); }
    // (done + sub-progress) / total within 0..1; 1 for a total of 0.
    double progress() const;
    // Sub-progress back to 0; emits done / total within 0..1 (1 for a total of 0).
    void setProgress(uint32_t done, uint32_t total);
    // Stored within 0..1; a parent task item follows with this item's progress; emits
    // progress().
    void setSubProgress(double fraction);
    int32_t cancelAreaX() const { return cancelAreaX_; }
    int32_t cancelAreaWidth() const { return cancelAreaWidth_; }
    // The bar, for a derived item's draw; only while running.
    void drawProgress(int32_t x, int32_t y, int32_t width, int32_t rowHeight);

private:
    Png* progressImage_ = nullptr;
    std::atomic<bool> cancelled_{false};
    std::atomic<int32_t> cancelAreaX_{0};
    std::atomic<int32_t> cancelAreaWidth_{0};
    std::atomic<bool> running_{false};
    std::atomic<uint32_t> done_{0};
    std::atomic<uint32_t> total_{0};
    std::atomic<double> subProgress_{0.0};
};

}  // namespace Gui
