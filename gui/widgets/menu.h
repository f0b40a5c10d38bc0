// The menus of the toolkit: the interfaces Gui::Menu and Gui::MenuItem that application code
// builds menus against, and their drawn form for the window's menu bar: Gui::MenuLinux (a
// top-level strip or a drop-down), Gui::MenuItemLinux, Gui::MenuSeparatorLinux and the bar
// behind the strip, Gui::MenuBar.
//
// A top-level strip lays its items out left to right from x 10 with 10 pixels between them
// and is 20 pixels high; a drop-down stacks its items and widens them all to the widest.
// Item texts and shortcut texts are labels. A press on a strip item toggles its drop-down; a
// press outside closes it; hovering an item of a drop-down opens that item's sub-menu. A
// press on an item without a sub-menu closes the drop-down that holds it and emits
// `activated`. A letter shortcut matches the key's code whatever its case, with exactly the
// item's modifier bits (1 Shift, 2 Ctrl, 4 Alt), also while the item's menu is closed.
// Disabled items are grey, neither highlight nor fire.
//
// Ownership: a menu deletes the items it made (its item list, never its child list: other
// objects may be listed among its children); an item deletes its labels and its sub-menu.
// The object names stay "Object". GUI thread only.
#pragma once

#include "gui/core/object.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Gui {

class Label;
class MenuItem;

class Menu {
public:
    // A top-level menu; its owner is the window.
    explicit Menu(Object* owner);
    // A sub-menu below an item; its owner is that item's menu's owner.
    Menu(MenuItem* parentItem, const std::string& title);
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;
    virtual ~Menu();

    virtual MenuItem* addItem(const std::string& text, const std::string& shortcut = "", int32_t modifiers = 0) = 0;
    virtual void addSeparator() = 0;
    // Deletes every item.
    virtual void clear() = 0;

    Object* owner() const { return owner_; }
    MenuItem* parentItem() const { return parentItem_; }
    const std::string& title() const { return title_; }
    // The items in the order added.
    std::vector<MenuItem*> items() const;

protected:
    // The items the menu made (addItem, addSeparator); clear deletes them.
    std::vector<std::unique_ptr<MenuItem>> items_;

private:
    Object* owner_;
    MenuItem* parentItem_;
    std::string title_;
};

class MenuItem {
public:
    MenuItem(Menu* menu, const std::string& text);
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;
    virtual ~MenuItem();

    boost::signals2::signal<void()> activated;

    virtual void setEnabled(bool enabled) = 0;
    virtual void setText(const std::string& text) = 0;
    // A new sub-menu (replacing an earlier one), or null where the item takes none.
    virtual Menu* createSubMenu() = 0;

    Menu* menu() const { return menu_; }
    const std::string& text() const { return text_; }

protected:
    std::string text_;

private:
    Menu* menu_;
};

// The shortcut text an item shows: "ctrl + ", "shift + ", "alt + " for the modifier bits, in
// that order, then the key's text.
std::string shortcutText(const std::string& shortcut, int32_t modifiers);

// The text colour of a disabled item, in the menu bar's drop-downs and in pop-up menus.
inline constexpr int32_t kMenuDisabledColour = 0x78787800;

// The object of a drawn menu or item (the drawn kinds are objects as well); not null.
Object& objectOf(Menu* menu);
Object& objectOf(MenuItem* item);

class MenuItemLinux;

class MenuLinux : public Menu, public Object {
public:
    // The top-level strip: on the parent at layer 1000, visible, at (10, 2) in it.
    MenuLinux(Object* parent, Object* owner);
    // A drop-down below an item of a strip or of another drop-down: hidden.
    MenuLinux(MenuItem* parentItem, const std::string& title);
    ~MenuLinux() override;

    MenuItem* addItem(const std::string& text, const std::string& shortcut = "", int32_t modifiers = 0) override;
    void addSeparator() override;
    void clear() override;

    // True when the menu is hidden. Otherwise a pointer inside (right and bottom edges
    // excluded) keeps it visible (false); else the menu hides (true).
    bool hideUnlessPointerInside(const MouseEvent& event);
    bool isDropDown() const { return parentItem() != nullptr; }
    // Places the items again (done by addItem and addSeparator).
    void layout();

    void drawEvent() override;
};

class MenuItemLinux : public MenuItem, public Object {
public:
    MenuItemLinux(Menu* menu, const std::string& text, const std::string& shortcut, int32_t modifiers);
    ~MenuItemLinux() override;

    void setEnabled(bool enabled) override;
    void setText(const std::string& text) override;
    Menu* createSubMenu() override;

    bool isEnabled() const { return enabled_; }
    bool isHovered() const { return hovered_; }
    bool isOpen() const { return open_; }
    bool isChained() const { return chain_; }
    MenuLinux* subMenu() const { return subMenu_.get(); }
    Label& textLabel() const { return *textLabel_; }
    // Null without a shortcut.
    Label* shortcutLabel() const { return shortcutLabel_.get(); }
    const std::string& shortcut() const { return shortcut_; }
    int32_t modifiers() const { return modifiers_; }

    void doResize(int32_t width, int32_t height) override;
    void mouseMoveEvent(MouseEvent& event) override;
    void mousePressEvent(MouseEvent& event) override;
    // A quick second click is one more press.
    void mouseDoublePressEvent(MouseEvent& event) override;
    void keyDownEvent(KeyEvent& event) override;
    void drawEvent() override;

protected:
    // Inside the item, right and bottom edges excluded.
    bool containsPoint(int32_t windowX, int32_t windowY) const;
    MenuLinux& holder() const;

private:
    // Sets the chain flag of this item and of every item above it.
    void setChainUpwards(bool on);
    void placeSubMenu();

    std::unique_ptr<Label> textLabel_;
    std::unique_ptr<Label> shortcutLabel_;
    std::unique_ptr<MenuLinux> subMenu_;
    bool open_ = false;
    bool chain_ = false;
    bool hovered_ = false;
    bool enabled_ = true;
    int32_t normalColour_ = 0;
    int32_t modifiers_;
    std::string shortcut_;
};

// 1 by 5 pixels until the menu widens it; a line across its middle.
class MenuSeparatorLinux : public MenuItemLinux {
public:
    explicit MenuSeparatorLinux(Menu* menu);
    ~MenuSeparatorLinux() override;

    Menu* createSubMenu() override { return nullptr; }
    void mouseMoveEvent(MouseEvent& event) override;
    void mousePressEvent(MouseEvent& event) override;
    void drawEvent() override;
};

// The strip behind the top-level menu: a shadow and a dark grey bar.
class MenuBar : public Object {
public:
    MenuBar(Object* parent, int32_t layer);
    ~MenuBar() override;

    void drawEvent() override;
};

}  // namespace Gui
