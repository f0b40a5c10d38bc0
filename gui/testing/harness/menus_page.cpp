/*
 * Builds the menus page and keeps its tallies. Every counted menu item, in the bar and in the
 * context menu, calls count on activation, which tallies it by its text in chosen_ and writes
 * "text (n)" to the status label. An unaccepted button-1 release inside ContextArea calls its
 * opened callback, which builds at most one context menu at a time on the window; whether that
 * menu still exists is tracked through a connection to one of its signals. The two file locators
 * take paths from their own pickers or from tree rows dropped on them, and both report the new
 * path to the status label.
 */
#include "gui/testing/harness/menus_page.h"

#include "gui/core/window.h"
#include "gui/testing/harness/place.h"
#include "gui/widgets/blended_draw.h"
#include "gui/widgets/context_menu.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/fill.h"
#include "gui/widgets/label.h"
#include "gui/widgets/menu.h"
#include "gui/widgets/tree.h"

#include <utility>
#include <vector>

namespace Gui::harness {

ContextArea::ContextArea(Object* parent) : Object(parent) { name_ = "Context Area"; }

void ContextArea::mouseReleaseEvent(MouseEvent& event) {
    Object::mouseReleaseEvent(event);
    // Children see the release first; only an unaccepted button-1 release inside the area is
    // taken, and its x and y are passed to opened when a callback is set.
    if (event.isAccepted() || event.button() != 1 || !event.isInside(*this)) return;
    event.addParticipant(this);
    event.accept();
    if (opened) opened(event.x(), event.y());
}

void ContextArea::drawEvent() {
    BlendedDraw state;
    // A flat grey 60 fill over the whole area; the label child draws over it.
    fillRect(0, 0, width(), height(), 60, 60, 60);
}

MenusPage::MenusPage(Object* parent) : Object(parent) {
    name_ = "Menus Page";
    Window* w = window();

    bar = std::make_unique<MenuBar>(this, 1000);
    place(*bar, 0, 0, kWidth, 20);
    menus = std::make_unique<MenuLinux>(bar.get(), w);
    // Returns the item so a call can chain setEnabled on it. The slot captures the item and counts
    // it by its text at activation.
    const auto counted = [this](MenuItem* item) {
        item->activated.connect([this, item] { count(item); });
        return item;
    };

    Menu* file = menus->addItem("File")->createSubMenu();
    file->addSeparator();
    counted(file->addItem("Exit", "Q", ModifierCtrl));

    Menu* options = menus->addItem("Options")->createSubMenu();
    options->addSeparator();
    counted(options->addItem("Preferences"));
    Menu* layout = options->addItem("Layout")->createSubMenu();
    counted(layout->addItem("Wide"));
    counted(layout->addItem("Narrow"));

    Menu* help = menus->addItem("Help")->createSubMenu();
    // Disabled, but still connected, so it is counted if it is ever activated.
    counted(help->addItem("Check for Updates"))->setEnabled(false);
    counted(help->addItem("Online Help..."));
    help->addSeparator();
    counted(help->addItem("About FXR"));

    area = std::make_unique<ContextArea>(this);
    place(*area, 20, 40, 280, 140);
    area->opened = [this](int32_t x, int32_t y) { openContextMenu(x, y); };
    areaLabel = std::make_unique<Label>(area.get());
    areaLabel->setText("Right-click for the context menu");
    areaLabel->fitToText();
    areaLabel->setPosition(10, 10, false);

    // Puts a caption at (20, y) and a 400-pixel locator 20 below it, as tall as its image; a path
    // change writes "name: path". For example, "input" at y 210 puts its locator at y 230.
    const auto locator = [this](std::unique_ptr<Label>& caption, std::unique_ptr<FileLocator>& field,
                                const char* text, int32_t y, const std::string& name) {
        caption = std::make_unique<Label>(this);
        caption->setText(text);
        caption->fitToText();
        caption->setPosition(20, y, false);
        field = std::make_unique<FileLocator>(this);
        place(*field, 20, y + 20, 400, field->imageHeight());
        field->pathChanged.connect(
            [this, name](Control&, const std::string& path) { setStatus(name + ": " + path); });
    };
    locator(fileCaption, fileLocator, "Input clip", 210, "input");
    fileLocator->setFilters({"mov", "mxf"});
    fileLocator->setPath("/clips/A001.mov");
    locator(folderCaption, folderLocator, "Output folder", 280, "output");
    folderLocator->setMode(FileLocator::ChooseDirectory);
    folderLocator->setPath("/output");

    // Rows of paths that drag onto the locators; the first row dropped gives the path.
    tree = std::make_unique<Tree>(this);
    place(*tree, 320, 40, 300, 140);
    tree->setRootVisible(false);
    for (const char* path : {"/clips/C003.mxf", "/clips/C004.mov", "/render/day2"}) tree->addItem(path);
    tree->updateScrollRange();
    // The locator and name are copied into init-captures, because the lambda cannot capture the
    // structured bindings directly; the name becomes a std::string the slot owns.
    for (auto [field, name] : {std::pair{fileLocator.get(), "input"}, std::pair{folderLocator.get(), "output"}}) {
        tree->addDropTarget(field);
        field->itemsDropped.connect([this, field = field, name = std::string(name)](Control&, Tree*, std::vector<TreeItem*> items) {
            // An empty drop is ignored; only the first row's text becomes the path, and the status
            // shows the path as the locator holds it after setPath.
            if (items.empty()) return;
            field->setPath(items.front()->text());
            setStatus(name + ": " + field->path());
        });
    }

    status = std::make_unique<Label>(this);
    place(*status, 20, 400, 600, 20);
}

MenusPage::~MenusPage() {
    // The menu is deleted only while its signal connection still reports it alive; a menu that
    // already went is not deleted twice.
    if (contextMenuAlive_.connected()) delete contextMenu_;
    // The tree's drop connections end with the locators; the tree goes first all the same.
    tree.reset();
}

// Returns 0 for a text never chosen, and find leaves chosen_ unchanged.
int MenusPage::chosen(const std::string& text) const {
    auto found = chosen_.find(text);
    return found == chosen_.end() ? 0 : found->second;
}

ContextMenu* MenusPage::contextMenu() const { return contextMenuAlive_.connected() ? contextMenu_ : nullptr; }

void MenusPage::setStatus(const std::string& text) { status->setText(text); }

void MenusPage::count(MenuItem* item) {
    // operator[] starts a new text at 0, so activating "Wide" a third time shows "Wide (3)". Items
    // that share a text share one count.
    const int n = ++chosen_[item->text()];
    setStatus(item->text() + " (" + std::to_string(n) + ")");
}

void MenusPage::openContextMenu(int32_t x, int32_t y) {
    // At most one context menu at a time: a release while one is alive does nothing.
    if (contextMenu() != nullptr) return;
    Window* w = window();
    if (w == nullptr) return;
    contextMenu_ = new ContextMenu(w);
    // A signal of the menu disconnects its slots when the menu goes.
    contextMenuAlive_ = contextMenu_->resized.connect([](Object&, int, int) {});
    const auto counted = [this](MenuItem* item) {
        item->activated.connect([this, item] { count(item); });
        return item;
    };
    counted(contextMenu_->addItem("Refresh", "F5", 0));
    counted(contextMenu_->addItem("Refresh and Open"));
    contextMenu_->addSeparator();
    counted(contextMenu_->addItem("Show in Explorer"))->setEnabled(false);
    Menu* sort = contextMenu_->addItem("Sort by")->createSubMenu();
    counted(sort->addItem("Name"));
    counted(sort->addItem("Date"));
    // Pops up at the release coordinates that ContextArea passed in.
    contextMenu_->popup(x, y);
}

}  // namespace Gui::harness
