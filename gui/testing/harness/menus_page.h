// The harness page "menus": the menu bar, a context-menu area and file locators for the
// recorded tests.
//
// The bar holds the program's three menus with their texts ("File", "Options", "Help"), and
// besides: "Exit" with the shortcut Ctrl+Q, the disabled "Check for Updates" and the nested
// "Layout" sub-menu of "Options". A right-button release in the grey area opens a context
// menu there (a sub-menu, a separator and a disabled item), as the browsers open theirs: on
// the release, since a menu opened on the press would take that press's own release. Below
// them a file locator and a directory locator, and beside the area a small tree of paths whose
// rows drag onto either locator: the dropped row's text becomes the locator's path. Every
// chosen item and every new path is counted and named in the status line ("<text> (<count>)",
// "<locator>: <path>").
//
// The page owns every widget it makes; a context menu still open when the page goes is
// deleted with it.
#pragma once

#include "gui/core/object.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Gui {

class ContextMenu;
class FileLocator;
class Label;
class MenuBar;
class MenuItem;
class MenuLinux;
class Tree;

namespace harness {

// Opens the page's context menu on a right-button release inside it.
class ContextArea : public Object {
public:
    explicit ContextArea(Object* parent);

    // Called with the release's window position.
    std::function<void(int32_t, int32_t)> opened;

    void mouseReleaseEvent(MouseEvent& event) override;
    void drawEvent() override;
};

class MenusPage : public Object {
public:
    static constexpr int32_t kWidth = 640;
    static constexpr int32_t kHeight = 440;

    explicit MenusPage(Object* parent);
    ~MenusPage() override;

    // How often the item of that text was chosen.
    int chosen(const std::string& text) const;
    // The open context menu, or null.
    ContextMenu* contextMenu() const;
    void setStatus(const std::string& text);

    std::unique_ptr<MenuBar> bar;
    std::unique_ptr<MenuLinux> menus;
    std::unique_ptr<ContextArea> area;
    std::unique_ptr<Label> areaLabel;
    std::unique_ptr<Label> fileCaption;
    std::unique_ptr<FileLocator> fileLocator;
    std::unique_ptr<Label> folderCaption;
    std::unique_ptr<FileLocator> folderLocator;
    std::unique_ptr<Tree> tree;
    std::unique_ptr<Label> status;

private:
    void count(MenuItem* item);
    void openContextMenu(int32_t x, int32_t y);

    std::map<std::string, int> chosen_;
    ContextMenu* contextMenu_ = nullptr;
    // Connected while contextMenu_ lives.
    boost::signals2::connection contextMenuAlive_;
};

}  // namespace harness
}  // namespace Gui
