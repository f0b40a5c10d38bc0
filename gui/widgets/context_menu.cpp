/*
 * Builds a vertical menu of items that pops up at a point, holds the mouse and keyboard grab while
 * open, and closes on a release or on Escape. items_ owns the items, while itemObjects_ keeps the
 * same items in order for layout, which stacks them and gives every item the widest width. An item
 * with a sub-menu toggles it on release. setChainUpwards marks the items leading to an open deeper
 * sub-menu so that their own sub-menus stay open, and keepOpen_ on the root pop-up stops that
 * release from closing it.
 */
#include "gui/widgets/context_menu.h"

#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "gui/widgets/blended_draw.h"
#include "gui/widgets/delete_later.h"
#include "gui/widgets/fill.h"
#include "gui/widgets/label.h"

#include <algorithm>

namespace Gui {

ContextMenu::ContextMenu(Object* parent) : Menu(parent), Object(parent, 1000) {
    name_ = "Context Menu";
    if (Window* w = window()) frameImage_ = w->dropdownListImage();
    setVisible(false);
}

ContextMenu::ContextMenu(MenuItem* parentItem, const std::string& title)
        : Menu(parentItem, title), Object(&objectOf(parentItem), -1) {
    name_ = "Context Menu";
    if (Window* w = window()) frameImage_ = w->dropdownListImage();
    setVisible(false);
}

ContextMenu::~ContextMenu() {
    // A menu destroyed while open would otherwise keep the window's input grab.
    if (Window* w = window()) w->releaseInput(this);
    clear();
}

MenuItem* ContextMenu::addItem(const std::string& text, const std::string& shortcut, int32_t modifiers) {
    auto item = std::make_unique<ContextMenuItem>(this, text, shortcut, modifiers);
    ContextMenuItem* added = item.get();
    // items_ owns the item; itemObjects_ holds the same pointer for layout.
    items_.push_back(std::move(item));
    itemObjects_.push_back(added);
    layout();
    return added;
}

void ContextMenu::addSeparator() {
    auto separator = std::make_unique<ContextMenuSeparator>(this);
    itemObjects_.push_back(separator.get());
    items_.push_back(std::move(separator));
    layout();
}

void ContextMenu::clear() {
    // Taken out of the lists first: an item that goes finds the menu without it.
    std::vector<std::unique_ptr<MenuItem>> items;
    items.swap(items_);
    itemObjects_.clear();
    for (std::unique_ptr<MenuItem>& item : items) item.reset();
}

void ContextMenu::layout() {
    // Example: items 80×20 and 120×20 and a separator 1×5 sit at y 0, 20 and 40, all become 120
    // wide, and the menu becomes 120×45.
    int32_t widest = 0;
    int32_t height = 0;
    for (Object* item : itemObjects_) {
        Object& object = *item;
        // Items already in place stay: a menu lays out again after every item added.
        if (object.x(false) != 0 || object.y(false) != height) object.setPosition(0, height, false);
        widest = std::max(widest, object.width());
        height += object.height();
    }
    for (Object* item : itemObjects_) {
        Object& object = *item;
        if (object.width() != widest) object.setSize(widest, object.height());
    }
    setSize(widest, height);
}

void ContextMenu::popup(int32_t x, int32_t y) {
    if (open_) return;
    if (Window* w = window()) {
        // Pulled left and up so the menu fits the client area: a client width of 800, a menu width
        // of 120 and x 750 give 680.
        x = std::min(x, w->clientWidth() - width());
        y = std::min(y, w->clientHeight() - height());
    }
    // Runs after the clamp, so a menu larger than the window still starts at 0.
    if (x < 1) x = 0;
    if (y < 1) y = 0;
    setPosition(x, y, false);
    setVisible(true);
    open_ = true;
    // Only popup sets this, so only a popped-up menu deletes itself on close; its owner must not
    // use the pointer afterwards.
    deleteOnClose_ = true;
    // With the grab, releases and keys outside the menu still come here.
    if (Window* w = window()) w->grabInput(this, Window::GrabMouse | Window::GrabKeyboard);
}

void ContextMenu::close() {
    if (!open_) return;
    setVisible(false);
    open_ = false;
    if (Window* w = window()) w->releaseInput(this);
    update();
    // The event that closed the menu still lists its items; they go once it has ended.
    if (deleteOnClose_) deleteLater(std::unique_ptr<Object>(this));
}

void ContextMenu::mouseReleaseEvent(MouseEvent& event) {
    // Cleared before the items see the release: an item that toggles a sub-menu sets this on the
    // root pop-up, and the menu then stays open. It is cleared again afterwards so that the next
    // release starts fresh.
    keepOpen_ = false;
    Object::mouseReleaseEvent(event);
    if (open_ && !keepOpen_) close();
    keepOpen_ = false;
}

void ContextMenu::keyDownEvent(KeyEvent& event) {
    Object::keyDownEvent(event);
    const KeyEvent::KeyInfo key = event.key();
    // Only Escape with isCommandKey set closes the menu; other keys leave it open.
    if (key.isCommandKey != 0 && key.keyCode == KeyEscape) close();
}

void ContextMenu::drawChildren() {
    Object::drawChildren();
    // The frame is drawn after the children so it lies over their edges. It extends 1 pixel
    // further on the left, right and bottom, with 2-pixel borders.
    if (frameImage_ == nullptr || !frameImage_->isValid()) return;
    BlendedDraw state;
    frameImage_->drawNineSlice(-1, 0, width() + 2, height() + 1, 0, 0, frameImage_->width(), frameImage_->height(), 2,
                               2, 2, 2);
}

ContextMenuItem::ContextMenuItem(ContextMenu* menu, const std::string& text, const std::string& shortcut,
                                 int32_t modifiers)
        : MenuItem(menu, text), Object(menu, -1), modifiers_(modifiers), shortcut_(shortcut) {
    name_ = "Context Menu Item";
    textLabel_ = std::make_unique<Label>(this);
    textLabel_->setText(text);
    textLabel_->fitToText();
    textLabel_->setPosition(8, 6, false);
    if (!shortcut.empty()) {
        shortcutLabel_ = std::make_unique<Label>(this);
        shortcutLabel_->setText(shortcutText(shortcut, modifiers));
        shortcutLabel_->fitToText();
        shortcutLabel_->setAlignment(2, 1);
        // Example: labels 60 and 40 wide and 14 high give an item 132×26; without a shortcut, a
        // 60-wide text gives 90×26. The shortcut label's x is set by doResize.
        setSize(shortcutLabel_->width() + textLabel_->width() + 32, textLabel_->height() + 12);
    } else {
        setSize(textLabel_->width() + 30, textLabel_->height() + 12);
    }
    textLabel_->setPosition(8, (height() - textLabel_->height()) / 2, false);
    // Kept so that setEnabled(true) can restore the colour after the disabled one.
    normalColour_ = textLabel_->color();
}

ContextMenuItem::~ContextMenuItem() { subMenu_.reset(); }

// dynamic_cast on a reference throws std::bad_cast if the item's menu is not a ContextMenu.
ContextMenu& ContextMenuItem::holder() const { return dynamic_cast<ContextMenu&>(*menu()); }

void ContextMenuItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    textLabel_->setColor(enabled ? normalColour_ : kMenuDisabledColour);
    // mouseMoveEvent ignores disabled items, so without this a hovered item would stay dark.
    if (!enabled) hovered_ = false;
}

void ContextMenuItem::setText(const std::string& text) {
    text_ = text;
    textLabel_->setText(text);
}

Menu* ContextMenuItem::createSubMenu() {
    // Any earlier sub-menu and its items go first; the new one starts hidden and closed.
    subMenu_.reset();
    open_ = false;
    subMenu_ = std::make_unique<ContextMenu>(this, text_);
    // Beside the item, also in a pop-up's first column: placed below the item it would lie
    // under the next items, which draw over it and take its releases.
    subMenu_->setPosition(width(), 0, false);
    return subMenu_.get();
}

void ContextMenuItem::doResize(int32_t width, int32_t height) {
    Object::doResize(width, height);
    // layout widens items after they are created, so the sub-menu follows the right edge and the
    // shortcut stays 6 pixels from it.
    if (subMenu_) subMenu_->setPosition(this->width(), 0, false);
    if (shortcutLabel_) shortcutLabel_->setPosition(this->width() - shortcutLabel_->width() - 6, 6, false);
}

bool ContextMenuItem::containsPoint(int32_t windowX, int32_t windowY) const {
    // The right and bottom edges are excluded, unlike Button, so adjoining items never both claim
    // a point on their shared edge.
    return windowX >= x_ && windowX < x_ + width_ && windowY >= y_ && windowY < y_ + height_;
}

void ContextMenuItem::setChainUpwards(bool on) {
    // Covers this item and each item that opened a menu above it, up to the pop-up.
    for (MenuItem* item = this; item != nullptr; item = item->menu()->parentItem())
        if (auto* context = dynamic_cast<ContextMenuItem*>(item)) context->chain_ = on;
}

void ContextMenuItem::mouseMoveEvent(MouseEvent& event) {
    Object::mouseMoveEvent(event);
    if (!enabled_) return;
    const bool inside = containsPoint(event.x(), event.y());
    if (inside == hovered_) return;
    hovered_ = inside;
    update();
}

void ContextMenuItem::mouseReleaseEvent(MouseEvent& event) {
    Object::mouseReleaseEvent(event);
    if (!enabled_) return;
    ContextMenu& menu = holder();
    auto* above = dynamic_cast<ContextMenuItem*>(menu.parentItem());
    if (containsPoint(event.x(), event.y())) {
        event.addParticipant(this);
        event.accept();
        // A leaf, or an item on the path to an open deeper sub-menu, is activated instead of
        // toggling its sub-menu.
        if (!subMenu_ || chain_) {
            activated();
            return;
        }
        open_ = !open_;
        subMenu_->setVisible(open_);
        // While this sub-menu is open, the item that opened this menu and the items above it are
        // chained. A release landing here then does not make them hide their own sub-menus.
        if (above != nullptr) above->setChainUpwards(open_);
        // The pop-up that holds the grab stays open for the sub-menu's items.
        ContextMenu* root = &menu;
        while (root->parentItem() != nullptr) root = &dynamic_cast<ContextMenuItem&>(*root->parentItem()).holder();
        root->keepOpen_ = true;
    } else if (subMenu_ && !chain_) {
        if (subMenu_->isVisible() && above != nullptr) above->setChainUpwards(false);
        subMenu_->setVisible(false);
        open_ = false;
    }
}

void ContextMenuItem::beginDraw() {
    Object::beginDraw();
    BlendedDraw state;
    // Hovered items fill darker: 2,2,2 against 32,32,32.
    if (hovered_)
        fillRect(0, 0, width(), height(), 2, 2, 2);
    else
        fillRect(0, 0, width(), height(), 32, 32, 32);
}

// layout widens the separator; its height stays 5.
ContextMenuSeparator::ContextMenuSeparator(ContextMenu* menu) : ContextMenuItem(menu, "", "", 0) { setSize(1, 5); }

ContextMenuSeparator::~ContextMenuSeparator() = default;

// Goes to Object directly, skipping the item's hover tracking, so a separator never highlights.
void ContextMenuSeparator::mouseMoveEvent(MouseEvent& event) { Object::mouseMoveEvent(event); }

void ContextMenuSeparator::mousePressEvent(MouseEvent&) {}

void ContextMenuSeparator::drawEvent() {
    BlendedDraw state;
    // A 1-pixel grey line inset 3 pixels on each side; at height 5 it lies at y 3.
    fillRect(3, height() / 2 + 1, width() - 6, 1, 80, 80, 80);
}

}  // namespace Gui
