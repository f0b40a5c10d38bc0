/*
 * Two browser panels built on the file-system panel. Each constructor sets up and starts the
 * panel's scanner, connects the tree's activation, press and context-menu signals, and subscribes
 * to the notification hub so a preferences change can rebuild the tree. Menu actions are deferred
 * through onRow, which takes the tree's mutex and checks that the row is still in the tree before
 * acting, because the tree may be rebuilt while a menu is open. Paths for the desktop folder view
 * are built with joined, which never doubles a trailing slash. The custom panel also adds a fixed
 * demo folder row, and it can insert and select a row for a newly saved file.
 */
#include "app/file_system.h"

#include "app/main_window.h"
#include "app/program_main.h"
#include "clipio/frame_pattern.h"
#include "foundation/error_value.h"
#include "gui/components/file_names.h"
#include "gui/components/file_system_scanner.h"
#include "gui/core/application.h"
#include "gui/core/settings.h"
#include "gui/core/window.h"
#include "gui/widgets/context_menu.h"
#include "gui/widgets/tree.h"

#include <sys/stat.h>

#include <exception>

namespace FXR {

namespace {

// Row type compared against to tell folders from other rows. addDemoFolder gives its fixed row
// this type, so that row gets the folder menu.
constexpr int32_t kFolder = 8;
// Key command codes compared with KeyEvent::key().command() in rowReachedByKey; any other key
// gives no row.
constexpr uint8_t kKeyUp = 129;
constexpr uint8_t kKeyDown = 131;
// Compared with the whole modifier set in rowUnderCtrlClick, so Ctrl held together with any other
// modifier does not match.
constexpr uint8_t kCtrl = 2;

using GuiComponents::FileSystemItem;
using GuiComponents::FileSystemPanel;

// Depth-first search for item in the subtree under at, with at itself included; at must not be
// null. The caller holds the tree mutex so the children cannot change during the walk.
bool inTree(Gui::TreeItem* at, Gui::TreeItem* item) {
    if (at == item) return true;
    for (int32_t i = 0, n = at->childCount(); i < n; ++i)
        if (inTree(at->child(i), item)) return true;
    return false;
}

// Runs the action on the row when it is still in the panel's tree (the menu may outlive it).
void onRow(FileSystemPanel* panel, FileSystemItem* item, const std::function<void(FileSystemItem*)>& action) {
    {
        // The lock covers only the membership check. It is released before the action runs, so the
        // action can take the recursive mutex itself or rebuild the tree.
        std::lock_guard<std::recursive_mutex> lock(panel->tree()->mutex());
        if (!inTree(panel->tree()->root(), item)) return;
    }
    action(item);
}

// Up or Down moved the selection onto one row that is not a folder: that row, else null.
FileSystemItem* rowReachedByKey(FileSystemPanel* panel, Gui::KeyEvent& event) {
    const uint8_t key = event.key().command();
    if (key != kKeyUp && key != kKeyDown) return nullptr;
    auto* current = dynamic_cast<FileSystemItem*>(panel->tree()->currentItem());
    // Only a single selection counts, so extending a selection with the keys chooses nothing.
    // Folders are skipped, so moving onto one never emits a choice.
    if (current == nullptr || panel->tree()->selectionCount() != 1 || current->type() == kFolder) return nullptr;
    // The panel joins the event only when a non-folder row was reached.
    event.addParticipant(panel);
    return current;
}

// Ctrl + left click on a row: the row under the pointer, else null.
FileSystemItem* rowUnderCtrlClick(FileSystemPanel* panel, Gui::MouseEvent& event) {
    // A release of button 1 gives null, and so does any modifier set other than exactly kCtrl.
    if (event.button() == 1 || event.modifiers() != kCtrl) return nullptr;
    Gui::Tree* tree = panel->tree();
    // itemAt takes coordinates local to the tree, so the tree's absolute origin is subtracted from
    // the event position. Empty space, or a row that is not a FileSystemItem, gives null.
    return dynamic_cast<FileSystemItem*>(tree->itemAt(event.x() - tree->x(true), event.y() - tree->y(true)));
}

// Both panels end their menu with a separator and this row. The lambda captures the panel, the row
// and the action by value, and onRow checks that the row still exists when the entry is activated.
void addExplorerRow(Gui::ContextMenu& menu, FileSystemPanel* panel, FileSystemItem* item,
                    const std::function<void(FileSystemItem*)>& show) {
    menu.addSeparator();
    menu.addItem("Show in Explorer", "")->activated.connect([panel, item, show] { onRow(panel, item, show); });
}

// The home folder setting changed from what the tree shows: rebuild.
void refreshOnHomeChange(FileSystemPanel* panel, const std::shared_ptr<Notifications::Notification>& notification) {
    // Only preferences notifications matter; every other notification from the hub returns here.
    if (!std::dynamic_pointer_cast<PreferencesChanged>(notification)) return;
    Gui::Application* application = panel->application();
    Gui::Settings* settings = application != nullptr ? application->settings() : nullptr;
    if (settings == nullptr || panel->root() == nullptr) return;
    const std::string home = panel->root()->homePath();
    // The stored home is read with the tree's current home as the fallback, so a missing key never
    // triggers a rebuild. Only a stored value that differs calls refresh.
    if (settings->get(panel->settingsKey(), home) != home) panel->refresh();
}

std::string joined(const std::string& folder, const std::string& name) {
    // A slash is added only when folder does not already end in one: ("/", "a") gives "/a" and
    // ("/x", "a") gives "/x/a". An empty folder gives "/a".
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

void showPath(FileSystemPanel* panel, const std::string& path) {
    // Without an application nothing is shown.
    if (Gui::Application* application = panel->application()) application->showInFileBrowser(path);
}

// The preview thread of the main window the browser is in (none outside one).
GuiComponents::ImagePreviewThread* mainWindowPreviewThread(Gui::Object* browser) {
    // Null outside a MainWindow, which leaves the panel without a preview thread.
    auto* mainWindow = dynamic_cast<MainWindow*>(browser->window());
    return mainWindow != nullptr ? mainWindow->imagePreviewThread() : nullptr;
}

}  // namespace

// Appends CustomXmlSamples to the folder part of programPath. A path with no slash uses ".",
// giving "./CustomXmlSamples". A program directly under the root has an empty folder part, which
// becomes "/", giving "/CustomXmlSamples".
std::string customXmlSamplesFolder() {
    if (programPath.empty()) return "";
    const size_t slash = programPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : programPath.substr(0, slash);
    return joined(folder.empty() ? std::string("/") : folder, "CustomXmlSamples");
}

FileSystem::FileSystem(Gui::Object* parent, std::shared_ptr<GuiComponents::FolderReader> reader)
        : FileSystemPanel(parent, "FileBrowser.HomeDirectory", std::move(reader)) {
    name_ = "FXR File System";
    // The scanner is configured fully before start(), so its first listing already uses these
    // extensions and this grouping mode.
    GuiComponents::FileSystemScanner& scanner = *this->scanner();
    scanner.setListSidecarsAndDpx(true);
    scanner.setExtraExtensions({".mov", ".dpx", ".DPX", ".krf", ".krfmd", ".mxf", ".exr", ".krx"});
    scanner.setGroupingMode(1);
    scanner.start();
    setTitle("File Browser", 0, 0, 0);
    // Activation and press both go to onItemChosen, which drops null rows and folders before
    // emitting clipChosen.
    itemActivated.connect([this](FileSystemItem* item) { onItemChosen(item); });
    itemPressed.connect([this](FileSystemItem* item) { onItemChosen(item); });
    contextMenuRequested.connect(
        [this](const std::vector<Gui::TreeItem*>& items, int x, int y) { showContextMenu(items, x, y); });
    // The hub subscription is kept in a scoped connection and cut in the destructor, so the hub
    // cannot call into a destroyed panel.
    preferences_ = Notifications::Hub::instance().subscribe(
        [this](Notifications::NotificationPtr notification) { onPreferencesChanged(std::move(notification)); });
}

FileSystem::~FileSystem() { preferences_.disconnect(); }

GuiComponents::ImagePreviewThread* FileSystem::imagePreviewThread() { return mainWindowPreviewThread(this); }

void FileSystem::onItemChosen(FileSystemItem* item) {
    if (item != nullptr && item->type() != kFolder) clipChosen(item);
}

void FileSystem::keyDownEvent(Gui::KeyEvent& event) {
    // The base handler runs first, so the tree has already moved its current item when
    // rowReachedByKey reads it.
    Gui::Object::keyDownEvent(event);
    if (FileSystemItem* row = rowReachedByKey(this, event)) clipChosen(row);
}

void FileSystem::mouseReleaseEvent(Gui::MouseEvent& event) {
    // After the group's own release handling, a Ctrl click opens the same menu the tree's
    // context-menu signal opens, at the pointer.
    Gui::Group::mouseReleaseEvent(event);
    if (FileSystemItem* row = rowUnderCtrlClick(this, event)) showContextMenu({row}, event.x(), event.y());
}

void FileSystem::showContextMenu(const std::vector<Gui::TreeItem*>& items, int x, int y) {
    // Only the first selected row decides the menu. An empty list, or a row that is not a
    // FileSystemItem, shows nothing.
    auto* item = items.empty() ? nullptr : dynamic_cast<FileSystemItem*>(items.front());
    if (item == nullptr) return;
    const int32_t type = item->type();
    // Types 1, 2, 4, 5 and 9 are the ones explorerPath builds a file path for. A row of any other
    // type except a folder gets no menu.
    const bool clip = type == 1 || type == 2 || type == 4 || type == 5 || type == 9;
    if (!clip && type != kFolder) return;
    auto* menu = new Gui::ContextMenu(window());
    const auto show = [this](FileSystemItem* row) { showInExplorer(row); };
    // Folders get "Refresh and Open" above the explorer row; other accepted rows get the explorer
    // row alone.
    if (type == kFolder)
        menu->addItem("Refresh and Open", "")->activated.connect(
            [this, item] { onRow(this, item, [this](FileSystemItem* row) { rescanRecursively(row); }); });
    addExplorerRow(*menu, this, item, show);
    menu->popup(x, y);
}

// Passes true as the first argument, as both panels' "Refresh and Open" entries do;
// CustomFileSystem::rescan passes false.
void FileSystem::rescanRecursively(FileSystemItem* item) { item->startScan(true, false); }

std::string FileSystem::explorerPath(FileSystemItem* item) {
    const std::string& path = item->path();
    switch (item->type()) {
        case 1:
        case 9:
            // The sequence's first frame; the folder when the row names no pattern.
            try {
                // For types 1 and 9 the row's text is turned into a frame pattern, and the file
                // name of frame 0 is joined to the row's path.
                return joined(path, getSequenceFrameName(GuiComponents::sequenceNameToPattern(item->text()), 0, true));
            } catch (const ErrorValue&) {
                return path;
            } catch (const std::exception&) {
                return path;
            }
        case 2:
        case 4:
        case 5:
            // Types 2, 4 and 5 are single files: the row text is the file name inside the row's
            // path.
            return joined(path, item->text());
        default:
            return path;
    }
}

void FileSystem::showInExplorer(FileSystemItem* item) { showPath(this, explorerPath(item)); }

void FileSystem::onPreferencesChanged(std::shared_ptr<Notifications::Notification> notification) {
    refreshOnHomeChange(this, notification);
}

CustomFileSystem::CustomFileSystem(Gui::Object* parent, std::shared_ptr<GuiComponents::FolderReader> reader)
        : FileSystemPanel(parent, "CustomXmlBrowser.HomeDirectory", std::move(reader)) {
    // The demo row is added as fixed item 0 before the scanner is configured and started.
    addDemoFolder();
    name_ = "FXR Custom File System";
    GuiComponents::FileSystemScanner& scanner = *this->scanner();
    scanner.setExtraExtensions({".xml", ".XML"});
    scanner.setGroupingMode(1);
    scanner.start();
    // Activation and press are connected to handlers that do nothing, so choosing a file in this
    // panel emits no signal.
    itemActivated.connect([](FileSystemItem*) {});
    itemPressed.connect([](FileSystemItem*) {});
    contextMenuRequested.connect(
        [this](const std::vector<Gui::TreeItem*>& items, int x, int y) { showContextMenu(items, x, y); });
    preferences_ = Notifications::Hub::instance().subscribe(
        [this](Notifications::NotificationPtr notification) { onPreferencesChanged(std::move(notification)); });
    update();
}

CustomFileSystem::~CustomFileSystem() { preferences_.disconnect(); }

GuiComponents::ImagePreviewThread* CustomFileSystem::imagePreviewThread() { return mainWindowPreviewThread(this); }

void CustomFileSystem::addDemoFolder() {
    const std::string folder = customXmlSamplesFolder();
    // A zero-initialised stat buffer. The row is added only when stat succeeds, so a missing
    // samples folder or an unknown program path adds nothing.
    struct stat status {};
    if (folder.empty() || ::stat(folder.c_str(), &status) != 0) return;
    auto* item = new FileSystemItem(this);
    // The folder type gives the demo row both Refresh entries and the folder's own path in the
    // folder view.
    item->setType(kFolder);
    item->setIconByName("TreeIconHardDisk", Gui::Xy<int>(0, 0));
    item->setText("Demo Metadata Selection Files");
    item->setPath(folder);
    addFixedItem(item, 0);
}

void CustomFileSystem::keyDownEvent(Gui::KeyEvent& event) {
    Gui::Object::keyDownEvent(event);
    // The returned row is not used for a choice. The call only lets the panel join the event when
    // a single non-folder row was reached with Up or Down.
    rowReachedByKey(this, event);
}

void CustomFileSystem::mouseReleaseEvent(Gui::MouseEvent& event) {
    Gui::Group::mouseReleaseEvent(event);
    if (FileSystemItem* row = rowUnderCtrlClick(this, event)) showContextMenu({row}, event.x(), event.y());
}

void CustomFileSystem::showContextMenu(const std::vector<Gui::TreeItem*>& items, int x, int y) {
    auto* item = items.empty() ? nullptr : dynamic_cast<FileSystemItem*>(items.front());
    if (item == nullptr) return;
    const int32_t type = item->type();
    // Only type 7 rows, the type revealFile gives its new rows, whose text contains ".xml" get the
    // file menu. The search is case-sensitive, so a row named "a.XML" has no menu.
    const bool xml = type == 7 && item->text().find(".xml") != std::string::npos;
    if (!xml && type != kFolder) return;
    auto* menu = new Gui::ContextMenu(window());
    if (type == kFolder) {
        // "Refresh" scans with false as the first argument and "Refresh and Open" with true; both
        // go through onRow.
        menu->addItem("Refresh", "")->activated.connect(
            [this, item] { onRow(this, item, [this](FileSystemItem* row) { rescan(row); }); });
        menu->addItem("Refresh and Open", "")->activated.connect(
            [this, item] { onRow(this, item, [this](FileSystemItem* row) { rescanRecursively(row); }); });
    }
    addExplorerRow(*menu, this, item, [this](FileSystemItem* row) { showInExplorer(row); });
    menu->popup(x, y);
}

void CustomFileSystem::rescan(FileSystemItem* item) { item->startScan(false, false); }

void CustomFileSystem::rescanRecursively(FileSystemItem* item) { item->startScan(true, false); }

std::string CustomFileSystem::explorerPath(FileSystemItem* item) {
    // For a type 7 row the name is joined to the row's path, so "a.xml" at /lib gives /lib/a.xml.
    // Every other row opens its own path.
    return item->type() == 7 ? joined(item->path(), item->text()) : item->path();
}

void CustomFileSystem::showInExplorer(FileSystemItem* item) { showPath(this, explorerPath(item)); }

void CustomFileSystem::onPreferencesChanged(std::shared_ptr<Notifications::Notification> notification) {
    refreshOnHomeChange(this, notification);
}

// Linear search over direct children only, by exact text. The first match wins when names repeat,
// and a null folder gives null. revealFile calls it under the tree mutex.
Gui::TreeItem* CustomFileSystem::findChildByText(Gui::TreeItem* folder, const std::string& name) {
    if (folder == nullptr) return nullptr;
    for (int32_t i = 0, n = folder->childCount(); i < n; ++i)
        if (folder->child(i)->text() == name) return folder->child(i);
    return nullptr;
}

Gui::TreeItem* CustomFileSystem::revealFile(const std::string& path) {
    // Paths are '/'-separated; a backslash is part of a name.
    const size_t cut = path.rfind('/');
    // The path is split at its last slash. "/lib/a.xml" gives folder "/lib" and name "a.xml",
    // "/a.xml" gives folder "/" because the cut is at 0, and "a.xml" gives an empty folder with
    // the whole path as the name.
    const std::string folder = cut == std::string::npos ? std::string() : (cut == 0 ? "/" : path.substr(0, cut));
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    FileSystemItem* folderItem = root()->findItem(folder, -1, false);
    // The folder must already be a row in the tree; otherwise nothing is added.
    if (folderItem == nullptr) return nullptr;
    Gui::TreeItem* child = nullptr;
    {
        // The lookup and the insert happen under one hold of the tree mutex, so no other holder of
        // that mutex can add the name between the check and the insert.
        std::lock_guard<std::recursive_mutex> lock(tree()->mutex());
        child = findChildByText(folderItem, name);
        if (child == nullptr) {
            auto* item = new FileSystemItem(this);
            item->setType(7);
            item->setIconByName("TreeIconGenericXmlFile", Gui::Xy<int>(0, 0));
            item->setText(name);
            item->setPath(folder);
            item->setScanned(true);
            item->setDraggable(true);
            // Index 0 makes the new row the folder's first child.
            folderItem->insertChild(item, 0);
            child = item;
        }
    }
    // Selection happens after the lock is released. A name already present is selected rather than
    // added again.
    tree()->selectItem(child, false, false);
    return child;
}

std::string CustomFileSystem::currentFolder() {
    // The current row's own path is used, whether the row is a folder or a file. An empty path
    // falls back to Home's, and with no root or home item the result is an empty string.
    if (auto* current = dynamic_cast<FileSystemItem*>(tree()->currentItem())) {
        if (!current->path().empty()) return current->path();
    }
    return root() != nullptr && root()->homeItem() != nullptr ? root()->homeItem()->path() : std::string();
}

}  // namespace FXR
