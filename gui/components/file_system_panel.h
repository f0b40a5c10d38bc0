// GuiComponents::FileSystemPanel: a framed panel that shows the file system as a tree: a
// hidden root holding "Home" and one folder row per drive, folders listed on demand by the
// panel's background scanner (file_system_scanner.h). The clip and selection browsers
// derive from it and choose the home folder's settings key, what is listed and the context
// menu. The switcher in the top right corner chooses list mode (rows of 20 pixels) or
// preview mode, where clip rows are 100 pixels high with a thumbnail and captions from the
// panel's preview thread (imagePreviewThread; none in the base, so rows show their file
// names); going back to list mode cancels the thumbnails still queued.
//
// Signals (GUI thread): contextMenuRequested with the items and a window position (a right
// press on a row), itemActivated (a double click on the current row), itemPressed (any
// other press on a row).
//
// Threads: the GUI thread builds, refreshes and destroys the panel and never lists a
// folder: whatever removes rows (a refresh, a drive that goes, a folder listed again)
// revokes the scanner's requests on them first through the tree's removal hook, and never
// waits for the scanner; selectPath waits at most the scanner's request wait per folder.
#pragma once

#include "gui/components/file_system_item.h"
#include "gui/components/tree_view_switcher.h"
#include "gui/widgets/group.h"

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Gui {
class KelmResource;
class Png;
class Tree;
class TreeItem;
}  // namespace Gui

namespace GuiComponents {

class FileSystemListener;
class FileSystemScanner;
class FolderReader;
class ImagePreviewThread;

class FileSystemPanel : public Gui::Group {
public:
    // reader: what the scanner reads folders through (the machine's when null).
    FileSystemPanel(Gui::Object* parent, const std::string& settingsKey,
                    std::shared_ptr<FolderReader> reader = nullptr);
    ~FileSystemPanel() override;

    boost::signals2::signal<void(const std::vector<Gui::TreeItem*>&, int, int)> contextMenuRequested;
    boost::signals2::signal<void(FileSystemItem*)> itemActivated;
    boost::signals2::signal<void(FileSystemItem*)> itemPressed;

    void doResize(int32_t width, int32_t height) override;

    // The window's built-in registry, null when it has another or none.
    virtual Gui::KelmResource* resources();
    // The thread that renders the thumbnails of preview rows; null here (the rows then show
    // their file names and ask for nothing). It must outlive the panel's rows.
    virtual ImagePreviewThread* imagePreviewThread();
    // The item of a file (or folder) path: the folder's rows listed on the way (each wait
    // bounded); null when the name is not a row there or a listing did not end in time.
    // select: the tree selects the row silently, or clears its selection when none.
    virtual FileSystemItem* selectPath(const std::string& path, bool select);
    // The same without listing anything.
    virtual bool hasPath(const std::string& path);

    FileSystemRootItem* root();
    // Inserts the item into the root at index; it stays there across refreshes and drive
    // changes.
    void addFixedItem(FileSystemItem* item, unsigned index);
    // Rebuilds the tree with a new root (Home listed again) and fixed items kept.
    void refresh();
    // A new root on the tree without touching the scanner.
    void resetRoot();
    void onDrivesChanged();
    // List mode cancels the preview thread's queued thumbnails; either mode lays the rows
    // out again.
    void onViewTypeChanged(TreeViewSwitcher::ViewType type);
    // Read by the rows' layout, which the scanner's thread runs too.
    bool isPreviewMode() const { return previewMode_.load(); }

    Gui::Tree* tree() const { return tree_.get(); }
    TreeViewSwitcher* switcher() const { return switcher_.get(); }
    FileSystemScanner* scanner() const { return scanner_.get(); }
    FileSystemListener* listener() const { return listener_.get(); }
    const std::string& settingsKey() const { return settingsKey_; }
    // An icon of the registry by name; null when missing.
    Gui::Png* icon(const std::string& name);

    bool lastWaitRanOut() const { return lastWaitRanOut_; }
    void setLastWaitRanOut(bool ranOut) { lastWaitRanOut_ = ranOut; }

protected:
    struct FixedItem {
        FileSystemItem* item;
        unsigned index;
    };

    std::string settingsKey_;
    std::vector<FixedItem> fixedItems_;
    std::unique_ptr<TreeViewSwitcher> switcher_;
    std::unique_ptr<Gui::Tree> tree_;
    std::unique_ptr<FileSystemScanner> scanner_;
    std::unique_ptr<FileSystemListener> listener_;
    bool lastWaitRanOut_ = false;
    std::atomic<bool> previewMode_{false};
};

}  // namespace GuiComponents
