/*
 * Implements the drawn menus: a MenuLinux is either a horizontal strip with no parent item or a
 * drop-down held by a MenuItemLinux, and its items are its child objects, owned in items_. Each
 * item owns a text Label, an optional shortcut Label and an optional sub-menu, so addItem and
 * createSubMenu build a tree that is torn down from the top. Hovering opens a drop-down's
 * sub-menus and presses toggle or choose; the open_ and chain_ flags on items record which
 * sub-menus are shown. Choosing an item, by a press or by its key shortcut, ends in activated() as
 * the last step.
 */
#include "gui/widgets/menu.h"

#include "gui/core/window.h"
#include "gui/widgets/blended_draw.h"
#include "gui/widgets/fill.h"
#include "gui/widgets/label.h"

#include <algorithm>
#include <cctype>

namespace Gui {
namespace {

// The text colour of a hovered drop-down item; it is replaced by normalColour_ when the hover
// ends.
constexpr int32_t kHoverColour = 0x0496F200;

// A letter shortcut ignores case: the key mapper gives the lower-case letter for Ctrl+Q. The
// key's text decides: another letter may carry the shortcut's code.
bool sameKey(char shortcut, const KeyEvent::KeyInfo& key) {
    const auto s = static_cast<unsigned char>(shortcut);
    if (std::isalpha(s) != 0)
        return key.typed(static_cast<char>(std::tolower(s))) || key.typed(static_cast<char>(std::toupper(s)));
    // A non-letter must match exactly, so '+' matches only '+'.
    return key.typed(shortcut);
}

// The pointer lies on a shown menu or on a shown sub-menu below one of its items.
bool isOverShownMenu(MenuLinux& menu, MouseEvent& event) {
    // A hidden menu ends the search, so the sub-menus of a closed drop-down never count. The cast
    // assumes every item is a MenuItemLinux, which is what addItem and addSeparator make; any
    // other kind would throw std::bad_cast.
    if (!menu.isVisible()) return false;
    if (event.isInside(menu)) return true;
    for (MenuItem* item : menu.items()) {
        MenuLinux* sub = dynamic_cast<MenuItemLinux&>(*item).subMenu();
        if (sub != nullptr && isOverShownMenu(*sub, event)) return true;
    }
    return false;
}

}  // namespace

Menu::Menu(Object* owner) : owner_(owner), parentItem_(nullptr) {}

// A sub-menu takes its owner from its parent item's menu, so every menu in one tree shares the
// strip's owner.
Menu::Menu(MenuItem* parentItem, const std::string& title)
        : owner_(parentItem->menu()->owner()), parentItem_(parentItem), title_(title) {}

Menu::~Menu() = default;

// This is only a view of the items: the menu keeps ownership, so the pointers last only as long as
// the items stay in it.
std::vector<MenuItem*> Menu::items() const {
    std::vector<MenuItem*> items;
    items.reserve(items_.size());
    for (const std::unique_ptr<MenuItem>& item : items_) items.push_back(item.get());
    return items;
}

MenuItem::MenuItem(Menu* menu, const std::string& text) : text_(text), menu_(menu) {}

MenuItem::~MenuItem() = default;

// The prefixes come in a fixed order: Ctrl|Shift with "q" gives "ctrl + shift + q".
std::string shortcutText(const std::string& shortcut, int32_t modifiers) {
    std::string text;
    if ((modifiers & ModifierCtrl) != 0) text += "ctrl + ";
    if ((modifiers & ModifierShift) != 0) text += "shift + ";
    if ((modifiers & ModifierAlt) != 0) text += "alt + ";
    return text + shortcut;
}

// This is a cross-cast from the menu interface to its Object part; the reference cast throws
// std::bad_cast for a menu or item that is not an Object.
Object& objectOf(Menu* menu) { return dynamic_cast<Object&>(*menu); }

Object& objectOf(MenuItem* item) { return dynamic_cast<Object&>(*item); }

MenuLinux::MenuLinux(Object* parent, Object* owner) : Menu(owner), Object(parent, 1000) {
    setPosition(10, 2, false);
}

// A drop-down is a child of its parent item's Object and starts hidden until that item opens it.
MenuLinux::MenuLinux(MenuItem* parentItem, const std::string& title)
        : Menu(parentItem, title), Object(&objectOf(parentItem), -1) {
    setVisible(false);
}

// The items are destroyed through clear() while the menu is still whole.
MenuLinux::~MenuLinux() { clear(); }

MenuItem* MenuLinux::addItem(const std::string& text, const std::string& shortcut, int32_t modifiers) {
    // The menu lays itself out again after each item is added, so its size is current between
    // calls.
    items_.push_back(std::make_unique<MenuItemLinux>(this, text, shortcut, modifiers));
    layout();
    return items_.back().get();
}

void MenuLinux::addSeparator() {
    items_.push_back(std::make_unique<MenuSeparatorLinux>(this));
    layout();
}

void MenuLinux::clear() {
    // Taken out of the list first: an item that goes finds the menu without it.
    std::vector<std::unique_ptr<MenuItem>> items;
    items.swap(items_);
    for (std::unique_ptr<MenuItem>& item : items) item.reset();
}

void MenuLinux::layout() {
    if (!isDropDown()) {
        // Strip: items go left to right starting at 10, with 10 between them, and the height is
        // fixed at 20. Items 40 and 60 wide go at x 10 and 60, and the strip becomes 130 x 20.
        int32_t x = 10;
        for (const std::unique_ptr<MenuItem>& item : items_) {
            Object& object = objectOf(item.get());
            object.setPosition(x, 0, false);
            x += object.width() + 10;
        }
        setSize(x, 20);
        return;
    }
    // Drop-down: items are stacked from y 0, then every item is widened to the widest, so
    // highlights and separators span the whole menu.
    int32_t widest = 0;
    int32_t height = 0;
    for (const std::unique_ptr<MenuItem>& item : items_) {
        Object& object = objectOf(item.get());
        // Items already in place stay: a menu lays out again after every item added.
        if (object.x(false) != 0 || object.y(false) != height) object.setPosition(0, height, false);
        widest = std::max(widest, object.width());
        height += object.height();
    }
    for (const std::unique_ptr<MenuItem>& item : items_) {
        Object& object = objectOf(item.get());
        if (object.width() != widest) object.setSize(widest, object.height());
    }
    setSize(widest, height);
}

bool MenuLinux::hideUnlessPointerInside(const MouseEvent& event) {
    // Returns true when the menu ends up hidden, whether it already was or is hidden now. The
    // bounds are half-open and compared in the event's coordinates.
    if (!isVisible()) return true;
    const bool inside = event.x() >= x() && event.x() < x() + width() && event.y() >= y() && event.y() < y() + height();
    if (!inside) setVisible(false);
    update();
    return !inside;
}

void MenuLinux::drawEvent() {
    if (!isDropDown()) return;
    BlendedDraw state;
    // A black copy one pixel right and down is drawn first, then the panel over it, which leaves a
    // one-pixel shadow on the right and bottom.
    fillRect(1, 1, width(), height(), 0, 0, 0);
    fillRect(0, 0, width(), height(), 38, 38, 38);
}

MenuItemLinux::MenuItemLinux(Menu* menu, const std::string& text, const std::string& shortcut, int32_t modifiers)
        : MenuItem(menu, text), Object(&objectOf(menu), -1), modifiers_(modifiers), shortcut_(shortcut) {
    textLabel_ = std::make_unique<Label>(this);
    textLabel_->setText(text);
    textLabel_->fitToText();
    // Items of a drop-down get a shortcut label and wider margins. Strip items keep shortcut_ only
    // for keyDownEvent.
    const bool dropDown = menu->parentItem() != nullptr;
    if (dropDown && !shortcut.empty()) {
        shortcutLabel_ = std::make_unique<Label>(this);
        shortcutLabel_->setText(shortcutText(shortcut, modifiers));
        shortcutLabel_->fitToText();
        shortcutLabel_->setAlignment(2, 1);
        // Example: text 50 and shortcut 40 wide, 12 high, make the item 120 x 24.
        setSize(shortcutLabel_->width() + textLabel_->width() + 30, textLabel_->height() + 12);
    } else if (dropDown) {
        setSize(textLabel_->width() + 30, textLabel_->height() + 12);
    } else {
        setSize(textLabel_->width() + 10, textLabel_->height() + 12);
    }
    if (dropDown)
        textLabel_->setPosition(8, 6, false);
    else
        textLabel_->setPosition(5, 2, false);
    // Saved after fitting, so that hover and setEnabled can restore the label's own colour.
    normalColour_ = textLabel_->color();
}

MenuItemLinux::~MenuItemLinux() {
    // The sub-menu goes first: its items still name this item as their parent.
    subMenu_.reset();
}

MenuLinux& MenuItemLinux::holder() const { return dynamic_cast<MenuLinux&>(*menu()); }

void MenuItemLinux::setEnabled(bool enabled) {
    enabled_ = enabled;
    textLabel_->setColor(enabled ? normalColour_ : kMenuDisabledColour);
    // Disabling also drops the hover, so a later enable starts unhighlighted.
    if (!enabled && hovered_) hovered_ = false;
}

void MenuItemLinux::setText(const std::string& text) {
    text_ = text;
    textLabel_->setText(text);
}

Menu* MenuItemLinux::createSubMenu() {
    // A second call replaces the sub-menu, destroying the old one with all its items, and the new
    // one starts closed.
    subMenu_.reset();
    open_ = false;
    subMenu_ = std::make_unique<MenuLinux>(this, text_);
    placeSubMenu();
    return subMenu_.get();
}

void MenuItemLinux::placeSubMenu() {
    if (!subMenu_) return;
    // In a drop-down the sub-menu goes to the item's right, level with its top. In a strip it goes
    // below the item, 2 pixels to the left and overlapping the item's bottom 4 pixels.
    if (holder().isDropDown())
        subMenu_->setPosition(width(), 0, false);
    else
        subMenu_->setPosition(-2, height() - 4, false);
}

void MenuItemLinux::doResize(int32_t width, int32_t height) {
    Object::doResize(width, height);
    // The menu's layout can widen an item, so its sub-menu and shortcut are placed again here. For
    // an item 120 wide, a shortcut 40 wide goes at x 75.
    if (holder().isDropDown()) placeSubMenu();
    if (shortcutLabel_)
        shortcutLabel_->setPosition(this->width() - shortcutLabel_->width() - 5,
                                    (this->height() - shortcutLabel_->height()) / 2, false);
}

bool MenuItemLinux::containsPoint(int32_t windowX, int32_t windowY) const {
    // Half-open bounds on x_, y_, width_ and height_, compared with the event's coordinates.
    return windowX >= x_ && windowX < x_ + width_ && windowY >= y_ && windowY < y_ + height_;
}

void MenuItemLinux::setChainUpwards(bool on) {
    // Sets chain_ on this item and on every parent item up to the strip. While chain_ is set, a
    // press on the item counts as choosing it, and a press elsewhere leaves its sub-menu alone.
    for (MenuItem* item = this; item != nullptr; item = item->menu()->parentItem())
        if (auto* drawn = dynamic_cast<MenuItemLinux*>(item)) drawn->chain_ = on;
}

void MenuItemLinux::mouseMoveEvent(MouseEvent& event) {
    Object::mouseMoveEvent(event);
    // Hover applies only to visible, enabled items of a drop-down; strip items open their
    // sub-menus on a press.
    if (!holder().isDropDown() || !isVisible() || !enabled_) return;
    if (containsPoint(event.x(), event.y())) {
        if (!hovered_) {
            hovered_ = true;
            textLabel_->setColor(kHoverColour);
        }
        // Hovering an item opens its sub-menu, and open_ stops it from being reopened on every
        // move.
        if (subMenu_ && !open_) {
            open_ = true;
            subMenu_->setVisible(true);
        }
    } else {
        if (hovered_) {
            textLabel_->setColor(normalColour_);
            hovered_ = false;
        }
        // Leaving the item closes the sub-menu only when the pointer is not on it, so moving from
        // the item onto its sub-menu keeps it open.
        if (subMenu_ && open_ && subMenu_->hideUnlessPointerInside(event)) open_ = false;
    }
    update();
}

void MenuItemLinux::mousePressEvent(MouseEvent& event) {
    // A press on an open drop-down is the menu's: what lies below it never sees the press.
    const bool overOpenSubMenu = subMenu_ && isOverShownMenu(*subMenu_, event);
    Object::mousePressEvent(event);
    MenuLinux& menu = holder();
    bool chosen = false;
    // Where the drop-down lies over its own strip item, the press is the drop-down's.
    if (!overOpenSubMenu && containsPoint(event.x(), event.y()) && isVisible()) {
        // A press on a disabled item is swallowed: it is accepted but neither chooses nor toggles.
        if (!enabled_) {
            event.accept();
            return;
        }
        event.addParticipant(this);
        // An item with a sub-menu toggles it and marks the chain above as open. The items above
        // then skip their press-elsewhere branch, which needs chain_ clear, and keep their
        // sub-menus shown.
        if (subMenu_ && !chain_) {
            open_ = !open_;
            subMenu_->setVisible(open_);
            if (auto* above = dynamic_cast<MenuItemLinux*>(menu.parentItem())) above->setChainUpwards(open_);
        } else {
            // A strip stays: only a drop-down closes when one of its items is chosen.
            if (menu.isDropDown()) menu.setVisible(false);
            if (auto* above = dynamic_cast<MenuItemLinux*>(menu.parentItem())) {
                above->setChainUpwards(false);
                above->open_ = false;
            }
            hovered_ = false;
            chosen = true;
        }
    } else if (enabled_ && subMenu_ && !chain_) {
        if (subMenu_->isVisible()) {
            if (subMenu_->hideUnlessPointerInside(event)) open_ = false;
            if (auto* above = dynamic_cast<MenuItemLinux*>(menu.parentItem())) above->setChainUpwards(false);
        }
        hovered_ = false;
    }
    // Restores the colour after any press that left the item unhovered, chosen items included.
    if (!hovered_ && enabled_) textLabel_->setColor(normalColour_);
    if (overOpenSubMenu) event.accept();
    // Last: a slot may clear the menu, and this item with it.
    if (chosen) activated();
}

void MenuItemLinux::mouseDoublePressEvent(MouseEvent& event) { mousePressEvent(event); }

void MenuItemLinux::keyDownEvent(KeyEvent& event) {
    // The sub-menu first, also while it is closed: its shortcuts work without opening it.
    if (subMenu_) subMenu_->keyDownEvent(event);
    if (event.isAccepted() || !enabled_ || shortcut_.empty()) return;
    const KeyEvent::KeyInfo key = event.key();
    // Only the shortcut's first character is compared, and the modifiers must match exactly, so
    // Ctrl+Shift+Q does not fire a Ctrl+Q item.
    if (!sameKey(shortcut_[0], key) || event.modifiers() != modifiers_) return;
    event.addParticipant(this);
    event.accept();
    activated();
}

void MenuItemLinux::drawEvent() {
    // Only a hovered, enabled item of a drop-down gets the highlight; strip items and all others
    // draw only their labels.
    if (!holder().isDropDown() || !hovered_ || !enabled_) return;
    BlendedDraw state;
    fillRect(0, 0, width(), height(), 8, 8, 8);
}

// A separator is one pixel wide until the drop-down's layout widens it, and 5 pixels high.
MenuSeparatorLinux::MenuSeparatorLinux(Menu* menu) : MenuItemLinux(menu, "", "", 0) { setSize(1, 5); }

MenuSeparatorLinux::~MenuSeparatorLinux() = default;

// Moves and presses do nothing here, so a separator is never hovered, toggled or chosen.
void MenuSeparatorLinux::mouseMoveEvent(MouseEvent&) {}

void MenuSeparatorLinux::mousePressEvent(MouseEvent&) {}

void MenuSeparatorLinux::drawEvent() {
    BlendedDraw state;
    // A one-pixel grey line, 3 pixels in from each side; with height 5 it lies at y 3.
    fillRect(3, height() / 2 + 1, width() - 6, 1, 80, 80, 80);
}

MenuBar::MenuBar(Object* parent, int32_t layer) : Object(parent, layer) {}

MenuBar::~MenuBar() = default;

void MenuBar::drawEvent() {
    BlendedDraw state;
    // The same shadow-then-panel pattern as a drop-down, one shade lighter.
    fillRect(1, 1, width(), height(), 0, 0, 0);
    fillRect(0, 0, width(), height(), 40, 40, 40);
}

}  // namespace Gui
