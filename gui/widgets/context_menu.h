// Gui::ContextMenu: the pop-up menu. A framed column of items that opens at a point of the
// window (kept inside it), holds the window's mouse and keyboard grab while open, and closes
// on the next mouse release or Esc: a release on an enabled item fires the item first. A
// release that opens an item's sub-menu keeps the menu open, so the sub-menu's items can be
// chosen. Shortcut texts are shown, not bound.
//
// A closed menu hides and releases its grab at once, and deletes itself with its items after
// the event that closed it has been handled (Gui::deleteLater), so the event's participants
// stay alive while its end is reported. Callers make a new menu for every pop-up and never
// touch it after it closed; a menu that was never shown is deleted by its owner.
//
// Ownership: the menu deletes its items (its item list, never its child list: the window may
// list other objects among its children while it grabs); an item deletes its labels and its
// sub-menu. The frame image belongs to the window's skin. GUI thread only.
#pragma once

#include "gui/widgets/menu.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Gui {

class Label;
class Png;

class ContextMenu : public Menu, public Object {
public:
    // A pop-up on the parent (the window) at layer 1000, hidden.
    explicit ContextMenu(Object* parent);
    // A sub-menu of an item, hidden.
    ContextMenu(MenuItem* parentItem, const std::string& title);
    ~ContextMenu() override;

    MenuItem* addItem(const std::string& text, const std::string& shortcut = "", int32_t modifiers = 0) override;
    void addSeparator() override;
    void clear() override;

    // Shows the menu at (x, y) relative to its parent, moved so that it fits the window
    // (a coordinate below 1 becomes 0), and grabs the input. Nothing while open.
    void popup(int32_t x, int32_t y);
    // Hides, releases the grab and, for a pop-up, deletes the menu once the current event
    // has ended. Nothing while closed.
    void close();
    bool isOpen() const { return open_; }

    // Any release closes the menu after the items had it, unless it opened a sub-menu.
    void mouseReleaseEvent(MouseEvent& event) override;
    // Esc closes the menu after the items had the key.
    void keyDownEvent(KeyEvent& event) override;
    // The items, then the frame over them.
    void drawChildren() override;

private:
    friend class ContextMenuItem;

    void layout();

    Png* frameImage_ = nullptr;
    // The same items as objects, for the layout.
    std::vector<Object*> itemObjects_;
    bool open_ = false;
    bool deleteOnClose_ = true;
    // Set by an item whose release opened its sub-menu.
    bool keepOpen_ = false;
};

class ContextMenuItem : public MenuItem, public Object {
public:
    ContextMenuItem(ContextMenu* menu, const std::string& text, const std::string& shortcut, int32_t modifiers);
    ~ContextMenuItem() override;

    void setEnabled(bool enabled) override;
    void setText(const std::string& text) override;
    // A new sub-menu beside the item (replacing an earlier one).
    Menu* createSubMenu() override;

    bool isEnabled() const { return enabled_; }
    bool isHovered() const { return hovered_; }
    bool isOpen() const { return open_; }
    ContextMenu* subMenu() const { return subMenu_.get(); }
    Label& textLabel() const { return *textLabel_; }
    // Null without a shortcut.
    Label* shortcutLabel() const { return shortcutLabel_.get(); }

    void doResize(int32_t width, int32_t height) override;
    void mouseMoveEvent(MouseEvent& event) override;
    void mouseReleaseEvent(MouseEvent& event) override;
    // The background: dark when hovered.
    void beginDraw() override;

protected:
    bool containsPoint(int32_t windowX, int32_t windowY) const;

private:
    ContextMenu& holder() const;
    void setChainUpwards(bool on);

    std::unique_ptr<Label> textLabel_;
    std::unique_ptr<Label> shortcutLabel_;
    std::unique_ptr<ContextMenu> subMenu_;
    bool open_ = false;
    bool chain_ = false;
    bool enabled_ = true;
    int32_t normalColour_ = 0;
    int32_t modifiers_;
    std::string shortcut_;
    bool hovered_ = false;
};

class ContextMenuSeparator : public ContextMenuItem {
public:
    explicit ContextMenuSeparator(ContextMenu* menu);
    ~ContextMenuSeparator() override;

    Menu* createSubMenu() override { return nullptr; }
    void mouseMoveEvent(MouseEvent& event) override;
    void mousePressEvent(MouseEvent& event) override;
    void drawEvent() override;
};

}  // namespace Gui
