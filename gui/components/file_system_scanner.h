// GuiComponents::FileSystemScanner: lists folders for a file-system panel's tree on a thread
// of its own ("FileSystemScanner"), so that no folder and no mount holds up the GUI.
//
// A request names a folder item and its path. The worker reads the folder through a
// FolderReader, keeps the sub-folders and the files that the type flags and the extra
// extensions admit, groups numbered frames into sequences, sorts both lists in natural
// order and inserts a typed row with an icon for each under the item, folders first; a
// recursive request descends into every sub-folder (each folder, by device and inode, once
// per request: a link to a folder it entered already, an ancestor or a folder met first
// through another link, is a row that is not entered and lists on demand), pausing 5 ms
// before each. Rows are made in batches of about 2 ms outside the tree's lock and go in
// under one short hold of it (one layout per batch). A row someone else put into the folder
// while it is listed (a file saved and revealed at once) is not listed a second time.
//
// Failures: one bad entry never empties a folder. A dangling link or an unreadable status
// skips its entry; an MXF clip that does not open has essence 0 (so it is listed only by
// an extra extension, and the container is opened only when an MXF type flag is on); a
// failed icon probe takes the camera raw clip icon. A missing or unreadable folder lists
// empty. Every listed item ends scanned, not running and not cancelled. A listing that
// throws (memory running out on a huge folder) writes "[FileSystemScanner] " and the
// message to the standard error, and the rows it worked in end not listed, so that they
// list again on demand.
//
// Threads: the GUI thread never makes a file-system call for a request; the worker checks
// stop, the item's cancel area and its request between entries and probes, and touches
// items (running, progress, rows) only under the tree's lock and while its request is live.
// A request covers the rows it works in and the sub-folder row it will enter next (running
// from its insertion on, so that expanding or refreshing it queues no second listing). The
// panel's tree calls revoke with every subtree about to be deleted, whatever removes it
// (Gui::Tree::setRemovalHook), so that no item goes while the worker uses it and no task
// item's destructor waits. restart() drops the queue, revokes everything and puts a new
// worker in place without waiting for the old one; the destructor waits at most 1 s for
// its worker, then leaves a worker that is stuck in a file-system call to end with the
// process (it holds only what it owns).
#pragma once

#include "gui/components/folder_reader.h"
#include "gui/core/thread.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Gui {
class Tree;
class TreeItem;
}  // namespace Gui

class SequenceGrouper;

namespace GuiComponents {

class FileSystemItem;
class FileSystemPanel;

// What a listing admits: the eight type flags in their order, the extra extensions
// (compared exactly) and the grouping mode.
struct ListSettings {
    bool rawFrames = false;
    bool sidecarsAndDpx = false;
    bool png = false;
    bool rawMxf = false;
    bool proResMxf = false;
    bool quickTime = false;
    bool exr = false;
    bool compressedRaw = false;
    std::vector<std::string> extraExtensions;
    int32_t groupingMode = 1;
};

class FileSystemScanner {
public:
    // One request; shared by the requester, the queue and the worker.
    class QueueElement : public Gui::Thread::Message {
    public:
        QueueElement(FileSystemItem* item, std::string path, bool recursive, bool wait);

        FileSystemItem* item;
        std::string path;
        bool recursive;
        bool wait;
        bool done = false;  // under mutex
        std::condition_variable condition;
        std::mutex mutex;
        ListSettings settings;  // taken when the listing begins
        std::atomic<bool> live{true};
        // The items being listed, outermost first, and the sub-folder rows inserted to be
        // entered next (both under the tree's lock).
        std::vector<FileSystemItem*> working;
        std::vector<FileSystemItem*> pending;
    };

    // How long request with wait and the destructor wait at most.
    static constexpr std::chrono::milliseconds kRequestWait{2000};
    static constexpr std::chrono::milliseconds kDestroyWait{1000};
    static constexpr std::chrono::milliseconds kFolderPause{5};

    FileSystemScanner(FileSystemPanel* panel, Gui::Tree* tree,
                      std::shared_ptr<FolderReader> reader = std::make_shared<PosixFolderReader>());
    ~FileSystemScanner();
    FileSystemScanner(const FileSystemScanner&) = delete;
    FileSystemScanner& operator=(const FileSystemScanner&) = delete;

    // Starts the worker when none runs.
    void start();
    // Drops the queued requests and revokes every request (their items stop running), then
    // starts a new worker; never waits for the old one.
    void restart();
    bool isStarted() const;

    // Queues the listing of item at path. With wait, returns when the rows are in the tree,
    // or false after kRequestWait (the listing goes on).
    bool request(FileSystemItem* item, const std::string& path, bool recursive, bool wait);
    // Revokes every request that works in the subtree of item (or on it); their items stop
    // running. Called with the tree's lock held before items are deleted (the panel's tree
    // does it for every removal) or when a folder's listings are superseded.
    void revoke(Gui::TreeItem* subtree);
    int pendingRequests() const;
    // No request queued or at work.
    bool isIdle() const;

    void setListRawFrames(bool on) { change([&](ListSettings& s) { s.rawFrames = on; }); }
    bool listRawFrames() const { return settings().rawFrames; }
    void setListSidecarsAndDpx(bool on) { change([&](ListSettings& s) { s.sidecarsAndDpx = on; }); }
    bool listSidecarsAndDpx() const { return settings().sidecarsAndDpx; }
    void setListPng(bool on) { change([&](ListSettings& s) { s.png = on; }); }
    bool listPng() const { return settings().png; }
    void setListRawMxf(bool on) { change([&](ListSettings& s) { s.rawMxf = on; }); }
    bool listRawMxf() const { return settings().rawMxf; }
    void setListProResMxf(bool on) { change([&](ListSettings& s) { s.proResMxf = on; }); }
    bool listProResMxf() const { return settings().proResMxf; }
    void setListQuickTime(bool on) { change([&](ListSettings& s) { s.quickTime = on; }); }
    bool listQuickTime() const { return settings().quickTime; }
    void setListExr(bool on) { change([&](ListSettings& s) { s.exr = on; }); }
    bool listExr() const { return settings().exr; }
    void setListCompressedRaw(bool on) { change([&](ListSettings& s) { s.compressedRaw = on; }); }
    bool listCompressedRaw() const { return settings().compressedRaw; }
    void setExtraExtensions(const std::vector<std::string>& extensions) {
        change([&](ListSettings& s) { s.extraExtensions = extensions; });
    }
    void setExtraExtension(const std::string& extension) {
        change([&](ListSettings& s) { s.extraExtensions = {extension}; });
    }
    std::vector<std::string> extraExtensions() const { return settings().extraExtensions; }
    std::string firstExtraExtension() const;
    void setGroupingMode(int32_t mode) { change([&](ListSettings& s) { s.groupingMode = mode; }); }
    // A copy of what listings admit; a listing takes the settings in force when it begins.
    ListSettings settings() const;

    // The sub-folders and the admitted files of a folder, as read (unsorted). keepGoing is
    // asked before each entry and probe. False when the folder cannot be read.
    static bool listFolder(FolderReader& reader, const std::string& folder, std::vector<std::string>& folders,
                           std::vector<std::string>& files, const ListSettings& settings,
                           const std::function<bool()>& keepGoing);
    // Groups frame files (mode 1: .krf, .dpx, .krx, .exr and .krfmd; else .krf, .krx and
    // .krfmd) into sequences; every other file and every display name go to singles, the
    // display names of sequences with gaps also to gaps.
    static void groupSequences(const std::vector<std::string>& files, int32_t mode, std::vector<std::string>& singles,
                               std::set<std::string>& gaps);
    // Stable sort in natural order, each name's key made once.
    static void sortNatural(std::vector<std::string>& names);

    // The display name of the sequence that holds a frame file, with the folder in front,
    // listing its folder with every type flag (on the calling thread); "" when none.
    std::string sequenceOf(const std::string& framePath, bool& gaps);

    class Worker;
    struct SharedSettings {
        mutable std::mutex mutex;
        ListSettings settings;
    };

private:
    template <typename Change>
    void change(Change&& what) {
        std::lock_guard<std::mutex> lock(settings_->mutex);
        what(settings_->settings);
    }

    FileSystemPanel* panel_;
    Gui::Tree* tree_;
    std::shared_ptr<FolderReader> reader_;
    std::shared_ptr<SharedSettings> settings_ = std::make_shared<SharedSettings>();
    std::shared_ptr<Worker> worker_;
};

}  // namespace GuiComponents
