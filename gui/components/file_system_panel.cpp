/*
 * Builds a panel from a view switcher, a tree with a hidden root, a background scanner and a drive
 * listener, and keeps them in step. Rows removed from the tree are first revoked from the scanner
 * through the tree's removal hook. Drive changes reach the root's updateDrives. refresh restarts
 * the scanner, lifts the fixed items out of the old root, clears the tree and rebuilds it around a
 * new root. selectPath and hasPath split a path into folder and name, find the folder's row and
 * look for a child with that name.
 */
#include "gui/components/file_system_panel.h"

#include "gui/components/file_system_listener.h"
#include "gui/components/file_system_scanner.h"
#include "gui/components/image_preview.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/window.h"
#include "gui/widgets/tree.h"

namespace GuiComponents {

namespace {

// The folder part and the name of a '/'-separated path (a backslash is part of a name).
void splitPath(const std::string& path, std::string& folder, std::string& name) {
    // For example, "/a/b.krf" gives folder "/a" and name "b.krf"; "/x" gives "/" and "x"; a path
    // with no '/' is both folder and name.
    const size_t cut = path.rfind('/');
    if (cut == std::string::npos) {
        folder = path;
        name = path;
        return;
    }
    folder = cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
    name = path.substr(cut + 1);
}

Gui::TreeItem* childNamed(Gui::TreeItem* folder, const std::string& name) {
    if (folder == nullptr) return nullptr;
    // The scanner's worker inserts rows concurrently, so the children are read under the tree's
    // lock. With duplicate names, the first match wins.
    std::lock_guard<std::recursive_mutex> lock(folder->tree()->mutex());
    for (int32_t i = 0, n = folder->childCount(); i < n; ++i)
        if (folder->child(i)->text() == name) return folder->child(i);
    return nullptr;
}

}  // namespace

FileSystemPanel::FileSystemPanel(Gui::Object* parent, const std::string& settingsKey,
                                 std::shared_ptr<FolderReader> reader)
        : Gui::Group(parent, 0), settingsKey_(settingsKey) {
    name_ = "File System";
    setTitle("File System", 0, 0, 0);
    switcher_ = std::make_unique<TreeViewSwitcher>(this);
    switcher_->viewTypeChanged.connect([this](TreeViewSwitcher::ViewType type) { onViewTypeChanged(type); });
    tree_ = std::make_unique<Gui::Tree>(this, -1);
    tree_->setMultiSelection(true);
    scanner_ = reader ? std::make_unique<FileSystemScanner>(this, tree_.get(), std::move(reader))
                      : std::make_unique<FileSystemScanner>(this, tree_.get());
    // Whatever deletes rows (a refresh, a drive that goes, a folder listed again, the tree's
    // end), the scanner lets go of them first.
    tree_->setRemovalHook([this](Gui::TreeItem* top) {
        if (scanner_) scanner_->revoke(top);
    });
    listener_ = std::make_unique<FileSystemListener>();
    listener_->start();
    auto* root = new FileSystemRootItem(this, settingsKey_);
    tree_->setRoot(root);
    // Must follow setRoot: Home's listing is queued only once the root belongs to the tree.
    root->openHome();
    listener_->changed.connect([this] { onDrivesChanged(); });
}

FileSystemPanel::~FileSystemPanel() {
    // Drops the listener first so that no drive change reaches the root while the panel is being
    // taken apart.
    listener_.reset();
    // The hook reads scanner_ under the tree mutex, on whichever thread deletes a row (the
    // scanner's worker deletes the rows it made and did not put in): it goes under that mutex
    // before the scanner does.
    tree_->setRemovalHook({});
    // The scanner goes before the tree because retiring its worker takes the tree's mutex; the
    // tree's end then deletes the rows with the hook already cleared.
    scanner_.reset();
    tree_.reset();
    switcher_.reset();
}

void FileSystemPanel::doResize(int32_t width, int32_t height) {
    Gui::Object::doResize(width, height);
    switcher_->setPosition(width - switcher_->width() - 3, 3, false);
    const int32_t title = titleHeight();
    tree_->setPosition(1, title, false);
    tree_->setSize(width - 2, height - title - 2);
}

Gui::KelmResource* FileSystemPanel::resources() {
    Gui::Window* window = tree_ ? tree_->window() : this->window();
    return window != nullptr ? dynamic_cast<Gui::KelmResource*>(window->resources()) : nullptr;
}

ImagePreviewThread* FileSystemPanel::imagePreviewThread() { return nullptr; }

void FileSystemPanel::onViewTypeChanged(TreeViewSwitcher::ViewType type) {
    // Atomic because the scanner's thread also lays out rows and reads this flag.
    previewMode_.store(type == TreeViewSwitcher::PreviewMode);
    if (type == TreeViewSwitcher::ListMode) cancelPreviews(imagePreviewThread());
    tree_->relayout();
    update();
}

Gui::Png* FileSystemPanel::icon(const std::string& name) {
    Gui::KelmResource* registry = resources();
    return registry != nullptr ? registry->image(name) : nullptr;
}

FileSystemRootItem* FileSystemPanel::root() { return dynamic_cast<FileSystemRootItem*>(tree_->root()); }

void FileSystemPanel::addFixedItem(FileSystemItem* item, unsigned index) {
    fixedItems_.push_back({item, index});
    item->setPermanent(true);
    root()->insertChild(item, static_cast<int32_t>(index));
}

void FileSystemPanel::refresh() {
    // Stopped during the rebuild so that drive updates cannot reach the old root; it starts again
    // once the new root is in place.
    listener_->stop();
    // The old worker may be stuck in a listing: it is left to end by itself, revoked.
    scanner_->restart();
    {
        std::lock_guard<std::recursive_mutex> lock(tree_->mutex());
        std::vector<FixedItem> kept;
        for (const FixedItem& fixed : fixedItems_) {
            // A fixed item that is no longer in the root is dropped from the list. Taking the
            // others out first keeps tree_->clear from deleting them.
            if (!root()->removeChild(fixed.item)) continue;
            tree_->deselectItem(fixed.item);
            // Calls the base setExpanded so that collapsing queues no listing. The item's rows are
            // then deleted and it is marked unlisted, so its next expansion lists it afresh.
            fixed.item->Gui::TreeItem::setExpanded(false);
            fixed.item->removeAllChildren();
            fixed.item->setScanned(false);
            kept.push_back(fixed);
        }
        fixedItems_ = kept;
    }
    tree_->clear();
    auto* root = new FileSystemRootItem(this, settingsKey_);
    tree_->setRoot(root);
    for (const FixedItem& fixed : fixedItems_) root->insertChild(fixed.item, static_cast<int32_t>(fixed.index));
    root->openHome();
    listener_->start();
    tree_->updateScrollRange();
    update();
}

// Unlike refresh, this neither opens Home nor puts the fixed items back.
void FileSystemPanel::resetRoot() { tree_->setRoot(new FileSystemRootItem(this, settingsKey_)); }

void FileSystemPanel::onDrivesChanged() {
    // Null when the tree's root is not a FileSystemRootItem.
    if (FileSystemRootItem* root = this->root()) root->updateDrives();
}

FileSystemItem* FileSystemPanel::selectPath(const std::string& path, bool select) {
    std::string folder;
    std::string name;
    splitPath(path, folder, name);
    // Lists and waits for each folder on the way. A wait that runs out gives null here, and
    // childNamed then gives null too.
    FileSystemItem* folderItem = root()->findItem(folder, -1, true);
    auto* result = dynamic_cast<FileSystemItem*>(childNamed(folderItem, name));
    if (select) {
        if (result != nullptr)
            tree_->selectItem(result, false, true);
        else
            tree_->clearSelection();
    }
    return result;
}

bool FileSystemPanel::hasPath(const std::string& path) {
    std::string folder;
    std::string name;
    splitPath(path, folder, name);
    // Finds only rows that are already listed; nothing is expanded or queued.
    return childNamed(root()->findItem(folder, -1, false), name) != nullptr;
}

}  // namespace GuiComponents
