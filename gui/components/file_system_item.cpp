/*
 * Rows of the file browser tree and its hidden root. A FileSystemItem's type decides whether it
 * can expand (folders only) and, in the panel's preview mode, whether it is drawn as a 100-pixel
 * image preview or a 20-pixel list row. Expanding a folder asks the panel's scanner for a listing.
 * Every removal of child rows happens under the tree's recursive mutex, so the tree's removal hook
 * can revoke the scanner's requests. FileSystemRootItem holds a permanent Home row and one row per
 * drive; updateDrives reconciles them by marking rows seen and removing the unseen ones.
 */
#include "gui/components/file_system_item.h"

#include "foundation/error_value.h"
#include "gui/components/file_system_panel.h"
#include "gui/components/file_system_scanner.h"
#include "gui/components/image_preview.h"
#include "gui/core/application.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/settings.h"
#include "gui/core/window.h"
#include "gui/widgets/tree.h"
#include "platform/drive_list.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

namespace GuiComponents {

namespace {

// Bit of the window's modifier keys that makes an expand rescan recursively and a collapse drop
// the listed rows.
constexpr uint8_t kAlt = 4;
// The only type that setType makes expandable and that setExpanded will scan.
constexpr int32_t kFolder = 8;
constexpr int32_t kListRowHeight = 20;
constexpr int32_t kPreviewRowHeight = 100;
constexpr int32_t kLook = 6;

// With no tree this returns an empty lock, so callers can lock unconditionally.
std::unique_lock<std::recursive_mutex> lockTree(Gui::Tree* tree) {
    return tree != nullptr ? std::unique_lock<std::recursive_mutex>(tree->mutex())
                           : std::unique_lock<std::recursive_mutex>();
}

// The item's path is the target or a folder above it.
bool leadsTo(const std::string& itemPath, const std::string& target) {
    // "/home" leads to "/home/a" but not to "/homework", since the next character is 'w'. "/"
    // leads to "/x" through its trailing slash.
    if (itemPath.empty()) return false;
    if (target == itemPath) return true;
    return target.size() > itemPath.size() && target.compare(0, itemPath.size(), itemPath) == 0 &&
           (itemPath.back() == '/' || target[itemPath.size()] == '/');
}

// A negative depth never reaches 0, so the search is unlimited, while depth 0 checks only this
// item. With expand set, only folders on the way to the path are expanded, each waiting for its
// scan. ranOut stops the whole search once a wait ran out.
FileSystemItem* findIn(FileSystemItem* item, const std::string& path, int32_t depth, bool expand, bool& ranOut) {
    if (expand && item->isExpandable() && !item->isExpanded() && leadsTo(item->path(), path)) {
        item->setExpanded(true, true, 1);
        if (item->panel() != nullptr && item->panel()->lastWaitRanOut()) {
            ranOut = true;
            return nullptr;
        }
    }
    if (item->path() == path) return item;
    if (depth == 0) return nullptr;
    // Children are copied under the lock and searched after it is released, because the recursion
    // may expand rows and wait for scans.
    std::vector<FileSystemItem*> children;
    {
        auto lock = lockTree(item->tree());
        for (int32_t i = 0, n = item->childCount(); i < n; ++i)
            if (auto* child = dynamic_cast<FileSystemItem*>(item->child(i))) children.push_back(child);
    }
    for (FileSystemItem* child : children) {
        FileSystemItem* hit = findIn(child, path, depth > 0 ? depth - 1 : depth, expand, ranOut);
        if (hit != nullptr || ranOut) return hit;
    }
    return nullptr;
}

}  // namespace

// Works on the text alone: "/a/./b/../c/" gives "/a/c", "/.." gives "/", "../x/.." gives "..", and
// "a/.." gives ".". Only an empty path fails.
bool normalisePath(const std::string& path, std::string& out) {
    if (path.empty()) return false;
    const bool absolute = path.front() == '/';
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string joined = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) joined += (i > 0 ? "/" : "") + parts[i];
    out = joined.empty() ? "." : joined;
    return true;
}

// panel must not be null; its tree becomes the row's tree.
FileSystemItem::FileSystemItem(FileSystemPanel* panel) : Gui::TaskItem(panel->tree()), panel_(panel) {
    setEditable(false);
}

void FileSystemItem::setType(int32_t type) {
    type_ = type;
    setExpandable(type == kFolder);
}

void FileSystemItem::setIconByName(const std::string& name, Gui::Xy<int> offset) {
    iconName_ = name;
    setIcon(panel_->icon(name), offset);
}

FileSystemItem::~FileSystemItem() {
    // While the row is whole: the scanner, told through the tree's removal hook, marks the
    // rows of the requests it drops.
    endWorkBeforeDeletion();
}

// Dropping the preview makes the next drawPreview build a fresh one.
void FileSystemItem::leaveTree() {
    previewElement_.reset();
    drawnAsPreview_ = false;
}

bool FileSystemItem::isClipType(int32_t type) { return (type >= 1 && type <= 6) || type == 9 || type == 10; }

int32_t FileSystemItem::rowHeight() {
    return panel_ != nullptr && panel_->isPreviewMode() && isClipType(type_) ? kPreviewRowHeight : kListRowHeight;
}

// The expander stays while the folder is unscanned or has children, so a scanned empty folder
// loses it. Progress is drawn 10 pixels right of the used width, 55 pixels wide.
int32_t FileSystemItem::draw(int32_t x, int32_t y, int32_t width, int32_t rowHeight, bool) {
    if (panel_ != nullptr && panel_->isPreviewMode() && isClipType(type_)) return drawPreview(x, y, width, rowHeight);
    drawnAsPreview_ = false;
    const bool expander = !isScanned() || childCount() > 0;
    const int32_t used = Gui::TreeItem::draw(x, y, width, rowHeight, expander);
    drawProgress(x + used + 10, y, 55, rowHeight);
    return used;
}

// The preview element is made at the first preview draw, for the row's path joined with its text.
// The returned width includes the indent.
int32_t FileSystemItem::drawPreview(int32_t x, int32_t y, int32_t width, int32_t rowHeight) {
    const std::string framePath = path() + "/" + text();
    if (!previewElement_) {
        Gui::Tree* tree = this->tree();
        previewElement_ = std::make_unique<ImagePreviewElement>(tree != nullptr ? tree->window() : nullptr,
                                                                panel_->imagePreviewThread(), type_ == kLook);
        previewElement_->setPath(framePath);
    } else if (!previewElement_->isPending() && !previewElement_->hasResult()) {
        // Cancelled while queued (list mode came back first): ask again.
        previewElement_->setPath(framePath);
    }
    const int32_t indentX = depth() * indent();
    const int32_t used = previewElement_->draw(x + indentX, y, width, rowHeight, isSelected());
    drawnAsPreview_ = true;
    // Kept so mouseMoveEvent can pass coordinates relative to the preview.
    previewPosition_ = Gui::Xy<int>(x + indentX, y);
    return indentX + used;
}

void FileSystemItem::mouseMoveEvent(int32_t x, int32_t y) {
    Gui::TaskItem::mouseMoveEvent(x, y);
    if (!isHovered() || !drawnAsPreview_ || !previewElement_) return;
    previewElement_->mouseMoveEvent(x - previewPosition_.x, y - top());
}

// The ran-out flag is cleared first, so findIn reads only this call's outcome. A folder is scanned
// when unscanned, or always with Alt, and only if it is current or the user expanded it.
void FileSystemItem::setExpanded(bool expand, bool fromUser, int32_t wait) {
    Gui::TreeItem::setExpanded(expand);
    Gui::Tree* tree = this->tree();
    Gui::Window* window = tree != nullptr ? tree->window() : nullptr;
    const bool alt = window != nullptr && (window->modifierKeys() & kAlt) != 0;
    if (panel_ != nullptr) panel_->setLastWaitRanOut(false);
    if (expand) {
        const bool current = tree != nullptr && tree->currentItem() == this;
        if ((!isScanned() || alt) && !isRunning() && type_ == kFolder && (current || fromUser)) {
            if (!startScan(alt, wait != 0) && panel_ != nullptr) panel_->setLastWaitRanOut(true);
        }
    } else if (alt && !isRunning()) {
        {
            // The tree's removal hook revokes the scanner's requests in the rows that go.
            auto lock = lockTree(tree);
            removeAllChildren();
        }
        setScanned(false);
    }
    if (tree != nullptr) {
        tree->updateScrollRange();
        tree->update();
    }
}

// A non-expandable or running row makes no request: started and finished are called at once and
// true is returned. Otherwise its children go and the scanner's answer becomes the result, false
// when a wait ran out.
bool FileSystemItem::startScan(bool recursive, bool wait) {
    if (!isExpandable() || isRunning()) {
        started();
        finished();
        return true;
    }
    {
        // Revokes the listings of this row and below (the tree's removal hook).
        auto lock = lockTree(tree());
        removeAllChildren();
    }
    if (panel_->scanner() == nullptr) return true;
    return panel_->scanner()->request(this, path_, recursive, wait);
}

void FileSystemItem::toggleExpanded(int32_t x, int32_t y) {
    Gui::TreeItem::toggleExpanded(x, y);
    if (tree() != nullptr && tree()->currentItem() == this) panel_->itemActivated(this);
}

// With button 1 on an unselected row while several rows are selected, nothing happens. Otherwise
// the menu gets the selection or this row alone, at tree-relative coordinates.
void FileSystemItem::mousePressEvent(int32_t button, int32_t x, int32_t y, bool add) {
    if (button == 1) {
        Gui::Tree* tree = this->tree();
        std::vector<Gui::TreeItem*> items = tree->selectedItems();
        if (!isSelected()) {
            if (items.size() > 1) return;
            items = {this};
        }
        panel_->contextMenuRequested(items, x + tree->x(true), y + tree->y(true));
        return;
    }
    Gui::TaskItem::mousePressEvent(button, x, y, add);
    panel_->itemPressed(this);
}

FileSystemItem* FileSystemItem::findItem(const std::string& path, int32_t depth, bool expand) {
    bool ranOut = false;
    return findIn(this, path, depth, expand, ranOut);
}

FileSystemRootItem::FileSystemRootItem(FileSystemPanel* panel, const std::string& settingsKey)
        : FileSystemItem(panel) {
    setVisible(false);
    try {
        Gui::Application* application = panel->application();
        Gui::Settings* settings = application != nullptr ? application->settings() : nullptr;
        // The settings key wins. $HOME is used, normalised, only when the setting is empty.
        if (settings != nullptr) homePath_ = settings->get(settingsKey, std::string());
        if (homePath_.empty()) {
            const char* home = std::getenv("HOME");
            std::string canonical;
            if (home != nullptr && normalisePath(home, canonical)) homePath_ = canonical;
        }
        auto* home = new FileSystemItem(panel);
        home->setType(kFolder);
        home->setIconByName("TreeIconHardDisk", Gui::Xy<int>(0, 0));
        home->setText("Home");
        home->setPermanent(true);
        std::string canonical = homePath_;
        // When homePath_ is empty, normalisation fails, the message is printed, and Home keeps the
        // empty path.
        if (!normalisePath(homePath_, canonical)) std::cerr << std::strerror(ENOENT) << std::endl;
        home->setPath(canonical);
        insertChild(home, -1);
        home_ = home;
    } catch (const ErrorValue&) {
        home_ = nullptr;
    }
    addDrives([](FileSystemRootItem* root, FileSystemItem* item) { root->insertChild(item, -1); });
    setExpandable(true);
    // The base setExpanded is called so that no scan starts for the root.
    Gui::TreeItem::setExpanded(true);
}

void FileSystemRootItem::openHome() {
    if (home_ == nullptr || tree() == nullptr) return;
    tree()->selectItem(home_, false, false);
    // fromUser is false, so the scan starts only if Home is now the tree's current item.
    home_->setExpanded(true, false, 0);
}

// One folder row per drive, with its mount point as path. The sink decides what happens to it: the
// constructor inserts every row, and updateDrives adds only missing ones.
void FileSystemRootItem::addDrives(const std::function<void(FileSystemRootItem*, FileSystemItem*)>& sink) {
    for (const platform::Drive& drive : platform::driveSource()->drives()) {
        auto* item = new FileSystemItem(panel_);
        item->setType(kFolder);
        item->setIconByName("TreeIconHardDisk", Gui::Xy<int>(0, 0));
        item->setText(platform::driveText(drive));
        item->setPath(drive.mountPoint);
        sink(this, item);
    }
}

void FileSystemRootItem::addDriveIfMissing(FileSystemItem* item) {
    FileSystemItem* existing = nullptr;
    {
        auto lock = lockTree(tree());
        for (int32_t i = 0, n = childCount(); i < n && existing == nullptr; ++i) {
            auto* child = dynamic_cast<FileSystemItem*>(this->child(i));
            // The permanent Home row never matches, so a drive mounted at the home path still gets
            // its own row.
            if (child != nullptr && child->path() == item->path() && !child->isPermanent()) existing = child;
        }
    }
    if (existing != nullptr) {
        existing->setSeen(true);
        delete item;
        return;
    }
    item->setSeen(true);
    insertChild(item, -1);
}

// Mark and sweep: every row is marked unseen, each listed drive marks its row seen or adds it, and
// unseen rows that are not permanent are removed after the lock is released.
void FileSystemRootItem::updateDrives() {
    {
        auto lock = lockTree(tree());
        for (int32_t i = 0, n = childCount(); i < n; ++i)
            if (auto* child = dynamic_cast<FileSystemItem*>(this->child(i))) child->setSeen(false);
    }
    addDrives([](FileSystemRootItem* root, FileSystemItem* item) { root->addDriveIfMissing(item); });
    std::vector<FileSystemItem*> gone;
    {
        auto lock = lockTree(tree());
        for (int32_t i = 0, n = childCount(); i < n; ++i) {
            auto* child = dynamic_cast<FileSystemItem*>(this->child(i));
            if (child != nullptr && !child->isSeen() && !child->isPermanent()) gone.push_back(child);
        }
    }
    for (FileSystemItem* child : gone) tree()->removeItem(child);
    panel_->update();
}

}  // namespace GuiComponents
