// GuiComponents::FileSystemItem and GuiComponents::FileSystemRootItem: the rows of a
// file-system panel's tree.
//
// An item is a folder (type 8, expandable, listed on demand by the panel's scanner) or a
// listed file or frame sequence (types 1 to 7, 9, 10; see file_names.h). A folder's path is
// its own; a file's path is the folder that holds it. The root item is hidden and holds the
// Home folder (the settings key's folder, else $HOME, lexically normalised) and one row per
// drive (platform/drive_list.h); drives come and go with updateDrives, Home and fixed items
// stay.
//
// Threads: rows are built and inserted by the scanner's worker under the tree's lock; input,
// expansion, drive updates and removals run on the GUI thread; every removal revokes the
// scanner's requests on the rows that go first, through the tree's removal hook that the
// panel sets.
#pragma once

#include "gui/widgets/tree_item.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace GuiComponents {

class FileSystemPanel;
class ImagePreviewElement;

class FileSystemItem : public Gui::TaskItem {
public:
    explicit FileSystemItem(FileSystemPanel* panel);
    ~FileSystemItem() override;

    int32_t draw(int32_t x, int32_t y, int32_t width, int32_t rowHeight, bool drawExpander) override;
    // Expanding a folder that is not listed (or any folder with Alt held) lists it when it
    // is the tree's current item or fromUser is set (recursively with Alt); collapsing with
    // Alt deletes the rows so the next expansion lists again. wait: see startScan.
    void setExpanded(bool expand, bool fromUser = false, int32_t wait = 0) override;
    void mousePressEvent(int32_t button, int32_t x, int32_t y, bool add) override;
    void toggleExpanded(int32_t x, int32_t y) override;
    // Over a row last drawn as a preview, scrubs its thumbnail (x, y in the tree's rows).
    void mouseMoveEvent(int32_t x, int32_t y) override;
    // 100 for a clip row in preview mode, else 20.
    int32_t rowHeight() override;
    // The preview element (its texture belongs to the GUI thread) goes now; the row is
    // deleted later on the tree's own thread.
    void leaveTree() override;
    // Types 1 to 6, 9 and 10.
    static bool isClipType(int32_t type);

    int32_t type() const { return type_; }
    // Expandable exactly for 8.
    void setType(int32_t type);
    const std::string& path() const { return path_; }
    void setPath(const std::string& path) { path_ = path; }
    bool isScanned() const { return scanned_.load(); }
    void setScanned(bool scanned) { scanned_.store(scanned); }
    bool isBroken() const { return broken_; }
    void setBroken(bool broken) { broken_ = broken; }
    bool isSeen() const { return seen_; }
    void setSeen(bool seen) { seen_ = seen; }
    bool isPermanent() const { return permanent_; }
    void setPermanent(bool permanent) { permanent_ = permanent; }
    // The icon of that name from the panel's resources (none where there are none).
    void setIconByName(const std::string& name, Gui::Xy<int> offset);
    const std::string& iconName() const { return iconName_; }
    FileSystemPanel* panel() const { return panel_; }
    // The row's preview element (null until its first preview draw).
    ImagePreviewElement* previewElement() const { return previewElement_.get(); }
    bool isDrawnAsPreview() const { return drawnAsPreview_; }

    // Lists the folder again from scratch (its rows deleted first); a file or a folder being
    // listed only gets started and finished. With wait, returns false when the listing did
    // not end within the scanner's wait (it goes on).
    bool startScan(bool recursive, bool wait);
    // Pre-order search for the item whose path is path, depth levels down (-1: any). With
    // expand, folders on the way (those whose path is path or a prefix of it ending at
    // '/') are expanded and listed, waiting for each; a wait that runs out gives null.
    FileSystemItem* findItem(const std::string& path, int32_t depth, bool expand);

protected:
    FileSystemPanel* panel_;
    int32_t type_ = 0;
    std::atomic<bool> scanned_{false};
    std::string path_;
    bool broken_ = false;
    bool seen_ = false;
    bool permanent_ = false;
    std::string iconName_;
    std::unique_ptr<ImagePreviewElement> previewElement_;
    bool drawnAsPreview_ = false;
    Gui::Xy<int> previewPosition_{0, 0};

private:
    int32_t drawPreview(int32_t x, int32_t y, int32_t width, int32_t rowHeight);
};

class FileSystemRootItem : public FileSystemItem {
public:
    // Builds the hidden root with Home (when a home folder is found) and the drives.
    FileSystemRootItem(FileSystemPanel* panel, const std::string& settingsKey);

    const std::string& homePath() const { return homePath_; }
    FileSystemItem* homeItem() const { return home_; }
    // Selects Home and expands it, which queues its listing (once the root is the tree's).
    void openHome();
    void addDrives(const std::function<void(FileSystemRootItem*, FileSystemItem*)>& sink);
    // Adds the drives that came, removes those that went (not Home nor fixed items).
    void updateDrives();
    void addDriveIfMissing(FileSystemItem* item);

private:
    std::string homePath_;
    FileSystemItem* home_ = nullptr;
};

// '/'-separated path without empty, "." and resolved ".." components; relative paths stay
// relative. False (out unchanged) for an empty path.
bool normalisePath(const std::string& path, std::string& out);

}  // namespace GuiComponents
