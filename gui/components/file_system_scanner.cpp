#include "gui/components/file_system_scanner.h"

#include "clipio/frame_pattern.h"
#include "clipio/sequence_grouper.h"
#include "foundation/error_value.h"
#include "gui/components/file_names.h"
#include "gui/components/file_system_item.h"
#include "gui/components/file_system_panel.h"
#include "gui/widgets/tree.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <deque>
#include <exception>
#include <iostream>
#include <thread>
#include <utility>

namespace GuiComponents {

namespace {

using Clock = std::chrono::steady_clock;
using ElementPtr = std::shared_ptr<FileSystemScanner::QueueElement>;

// Time to make a batch of rows; they are made outside the tree's lock and go in at once.
constexpr auto kBatchTime = std::chrono::microseconds(2000);
// How often a listing reads its folder's cancel mark (under the tree's lock) between entries:
// a lock taken for every entry keeps a drawing thread from it for long stretches.
constexpr auto kCancelLook = std::chrono::microseconds(1000);

struct Row {
    std::string name;
    int32_t type = 8;
    const char* icon = nullptr;
    Gui::Xy<int> offset{0, 0};
    bool broken = false;
};

// Rows made for the tree and not yet in it; whatever was not handed over goes with the batch
// (also when making the batch threw). Made and dropped with the scanner's gate held.
struct MadeRows {
    MadeRows() = default;
    MadeRows(const MadeRows&) = delete;
    MadeRows& operator=(const MadeRows&) = delete;
    ~MadeRows() { clear(); }
    void clear() {
        for (Gui::TreeItem* row : rows) delete row;
        rows.clear();
    }
    std::vector<Gui::TreeItem*> rows;
    Gui::TreeItem* inserted = nullptr;  // the last row handed over
};

// The rows of the folder a listing fills: how many it put in, and the names of the rows
// others put in meanwhile (a file saved and revealed while the folder was listed), which the
// listing does not add a second time.
struct FolderRows {
    size_t own = 0;
    size_t foreign = 0;
    std::set<std::string> foreignNames;
};

bool isFrameName(const std::string& name, int32_t mode) {
    const bool mode1 = mode == 1;
    if (name.size() >= 4 && (endsWithNoCase(name, ".krf") || endsWithNoCase(name, ".krx") ||
                             (mode1 && (endsWithNoCase(name, ".dpx") || endsWithNoCase(name, ".exr")))))
        return true;
    return name.size() >= 6 && endsWithNoCase(name, ".krfmd");
}

}  // namespace

FileSystemScanner::QueueElement::QueueElement(FileSystemItem* item_, std::string path_, bool recursive_, bool wait_)
        : Gui::Thread::Message(0), item(item_), path(std::move(path_)), recursive(recursive_), wait(wait_) {}

// Everything the worker thread uses; the thread holds it, so it outlives the scanner when
// the thread is stuck in a file-system call.
class FileSystemScanner::Worker : public std::enable_shared_from_this<FileSystemScanner::Worker> {
public:
    Worker(FileSystemPanel* panel, Gui::Tree* tree, std::shared_ptr<FolderReader> reader,
           std::shared_ptr<SharedSettings> settings)
            : panel_(panel), tree_(tree), reader_(std::move(reader)), settings_(std::move(settings)) {}

    void start() {
        if (thread_.joinable()) return;
        auto self = shared_from_this();
        thread_ = std::thread([self] { self->run(); });
    }

    bool started() const { return thread_.joinable(); }

    void post(const ElementPtr& element) {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.push_back(element);
        active_.push_back(element);
        queueCondition_.notify_one();
    }

    bool idle() const {
        std::lock_guard<std::mutex> lock(queueMutex_);
        return active_.empty();
    }

    int pending() const {
        std::lock_guard<std::mutex> lock(queueMutex_);
        return static_cast<int>(queue_.size());
    }

    // GUI thread, tree lock held.
    void revoke(Gui::TreeItem* subtree) {
        const auto inside = [subtree](Gui::TreeItem* item) {
            for (Gui::TreeItem* up = item; up != nullptr; up = up->parent())
                if (up == subtree) return true;
            return false;
        };
        std::vector<ElementPtr> hit;
        {
            // A live request's item is alive: whoever deletes items revokes first.
            std::lock_guard<std::mutex> lock(queueMutex_);
            for (const ElementPtr& element : active_) {
                if (!element->live.load()) continue;
                bool affected = subtree == nullptr || inside(element->item);
                for (FileSystemItem* item : element->working) affected = affected || inside(item);
                for (FileSystemItem* item : element->pending) affected = affected || inside(item);
                if (affected) hit.push_back(element);
            }
        }
        for (const ElementPtr& element : hit) release(element);
    }

    // GUI thread: every request revoked and the worker told to end; waits for nothing.
    void retire() {
        {
            std::lock_guard<std::mutex> gate(gate_);
            dead_ = true;
            auto treeLock = std::unique_lock<std::recursive_mutex>(tree_->mutex());
            std::vector<ElementPtr> all;
            {
                std::lock_guard<std::mutex> lock(queueMutex_);
                all = active_;
            }
            for (const ElementPtr& element : all) release(element);
        }
        std::lock_guard<std::mutex> lock(queueMutex_);
        quit_ = true;
        queue_.clear();
        queueCondition_.notify_all();
    }

    // After retire: joins when the thread ends within the time, else leaves it.
    void finish(std::chrono::milliseconds limit) {
        if (!thread_.joinable()) return;
        std::unique_lock<std::mutex> lock(endMutex_);
        const bool ended = endCondition_.wait_for(lock, limit, [this] { return ended_; });
        lock.unlock();
        if (ended)
            thread_.join();
        else
            thread_.detach();
    }

private:
    // Tree lock held: the request does no more, its items stop running. Those it began to
    // list end listed; those it had not entered yet stay unlisted, so they list on demand.
    void release(const ElementPtr& element) {
        element->live.store(false);
        for (FileSystemItem* item : element->working) {
            item->setCancelled(false);
            item->setScanned(true);
            item->setRunning(false);
        }
        for (FileSystemItem* item : element->pending) {
            item->setCancelled(false);
            item->setRunning(false);
        }
        element->working.clear();
        element->pending.clear();
    }

    // Tree lock held: a row the request inserted and will enter next is the request's from
    // now on: running (so that an expansion or a refresh of it queues no second listing) and
    // covered by revocation.
    static void markPending(QueueElement& element, FileSystemItem* row) {
        element.pending.push_back(row);
        row->setRunning(true);
    }

    // Tree lock held: a pending row that the request does not enter after all stays unlisted.
    static void dropPending(QueueElement& element, FileSystemItem* row) {
        const auto at = std::find(element.pending.begin(), element.pending.end(), row);
        if (at == element.pending.end()) return;
        element.pending.erase(at);
        row->setCancelled(false);
        row->setRunning(false);
    }

    // A listing that threw (the rows of a huge folder that do not fit in memory): its message
    // on the standard error, and the rows it worked in end not running and not listed, so
    // that the next expansion lists them again.
    void failed(QueueElement& element, const char* what) {
        std::fprintf(stderr, "[FileSystemScanner] %s\n", what);
        std::fflush(stderr);
        withTree(element, [&] {
            std::vector<FileSystemItem*> rows = element.working;
            rows.insert(rows.end(), element.pending.begin(), element.pending.end());
            rows.push_back(element.item);
            for (FileSystemItem* item : rows) {
                item->setCancelled(false);
                item->setScanned(false);
                item->setRunning(false);
            }
            element.working.clear();
            element.pending.clear();
            tree_->update();
        });
    }

    // Runs what under the gate and the tree's lock while the request is live.
    template <typename What>
    bool withTree(QueueElement& element, What&& what) {
        std::lock_guard<std::mutex> gate(gate_);
        if (dead_ || !element.live.load()) return false;
        std::lock_guard<std::recursive_mutex> lock(tree_->mutex());
        if (!element.live.load()) return false;
        what();
        return true;
    }

    // Puts a batch of rows made outside the tree's lock under the item, with the progress of
    // the last; false, the rows deleted, when the request was revoked meanwhile. With enter,
    // the rows become pending (markPending) under the same hold. The caller holds the gate,
    // so the tree outlives the rows either way.
    bool insertRows(QueueElement& element, FileSystemItem* item, FolderRows& folder, MadeRows& made, size_t last,
                    uint32_t total, bool enter) {
        std::lock_guard<std::recursive_mutex> lock(tree_->mutex());
        if (!element.live.load()) {
            made.clear();
            return false;
        }
        const size_t present = static_cast<size_t>(item->childCount());
        if (present > folder.own && present - folder.own != folder.foreign) {
            // Rows came from elsewhere: their names, once per change (the own rows' names never
            // repeat within one listing).
            folder.foreign = present - folder.own;
            folder.foreignNames.clear();
            for (int32_t i = 0; i < item->childCount(); ++i) folder.foreignNames.insert(item->child(i)->text());
        }
        if (folder.foreign > 0) {
            std::vector<Gui::TreeItem*> kept;
            for (Gui::TreeItem* row : made.rows) {
                if (folder.foreignNames.count(row->text()) != 0)
                    delete row;
                else
                    kept.push_back(row);
            }
            made.rows.swap(kept);
        }
        folder.own += made.rows.size();
        item->setProgress(static_cast<uint32_t>(last), total);
        if (auto* parent = dynamic_cast<Gui::TaskItem*>(item->parent())) parent->setSubProgress(item->progress());
        item->insertChildren(made.rows);
        if (enter)
            for (Gui::TreeItem* row : made.rows) markPending(element, static_cast<FileSystemItem*>(row));
        made.inserted = made.rows.empty() ? nullptr : made.rows.back();
        made.rows.clear();
        return true;
    }

    bool stopped() const { return quit_.load(); }

    void run() {
        for (;;) {
            ElementPtr element;
            {
                std::unique_lock<std::mutex> lock(queueMutex_);
                queueCondition_.wait(lock, [this] { return quit_.load() || !queue_.empty(); });
                if (quit_.load()) break;
                element = queue_.front();
                queue_.pop_front();
            }
            handle(element);
        }
        std::lock_guard<std::mutex> lock(endMutex_);
        ended_ = true;
        endCondition_.notify_all();
    }

    void handle(const ElementPtr& element) {
        if (element->live.load() && !stopped()) {
            {
                std::lock_guard<std::mutex> lock(settings_->mutex);
                element->settings = settings_->settings;
            }
            std::printf("[FileSystemScanner] Scanning %s\n", element->path.c_str());
            std::fflush(stdout);
            std::set<FolderId> visited;
            try {
                scanFolder(*element, element->item, element->path, element->recursive, visited);
            } catch (const std::exception& error) {
                failed(*element, error.what());
            } catch (const ErrorValue& error) {
                failed(*element, error.message.c_str());
            }
            withTree(*element, [this] {
                tree_->updateScrollRange();
                tree_->update();
            });
        }
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            active_.erase(std::remove(active_.begin(), active_.end(), element), active_.end());
        }
        std::lock_guard<std::mutex> lock(element->mutex);
        element->done = true;
        element->condition.notify_one();
    }

    void scanFolder(QueueElement& element, FileSystemItem* item, const std::string& path, bool recursive,
                    std::set<FolderId>& visited) {
        if (!withTree(element, [&] {
                const auto pending = std::find(element.pending.begin(), element.pending.end(), item);
                if (pending != element.pending.end()) element.pending.erase(pending);
                element.working.push_back(item);
                item->setRunning(true);
                if (!item->isExpanded()) item->Gui::TreeItem::setExpanded(true);
            }))
            return;
        const auto cancelledNow = [&] {
            bool yes = true;
            withTree(element, [&] { yes = item->isCancelled(); });
            return yes;
        };
        Clock::time_point lastLook{};
        bool cancelSeen = false;
        const auto cancelled = [&] {
            const auto now = Clock::now();
            if (cancelSeen || now - lastLook < kCancelLook) return cancelSeen;
            lastLook = now;
            cancelSeen = cancelledNow();
            return cancelSeen;
        };
        const auto keepGoing = [&] { return !stopped() && element.live.load() && !cancelled(); };

        FolderId id;
        std::vector<std::string> folders;
        std::vector<std::string> files;
        if (reader_->folder(path, id)) {
            visited.insert(id);
            FileSystemScanner::listFolder(*reader_, path, folders, files, element.settings, keepGoing);
        }
        std::vector<std::string> singles;
        std::set<std::string> gaps;
        FileSystemScanner::groupSequences(files, element.settings.groupingMode, singles, gaps);
        FileSystemScanner::sortNatural(folders);
        FileSystemScanner::sortNatural(singles);
        const uint32_t total = static_cast<uint32_t>(folders.size() + singles.size());
        const std::string base = path.empty() || path.back() != '/' ? path + "/" : path;

        // Sub-folders: in batches, or one at a time with a descent after each.
        FolderRows rowsIn;
        size_t next = 0;
        while (next < folders.size() && keepGoing()) {
            FileSystemItem* child = nullptr;
            {
                std::lock_guard<std::mutex> gate(gate_);
                if (dead_ || !element.live.load()) break;
                MadeRows made;
                const auto began = Clock::now();
                do {
                    const std::string& name = folders[next++];
                    if (name.empty()) continue;
                    child = new FileSystemItem(panel_);
                    made.rows.push_back(child);
                    child->setType(8);
                    child->setIconByName("TreeIconFolder", Gui::Xy<int>(0, 0));
                    child->setText(name);
                    child->setPath(base + name);
                    child->setDraggable(true);
                } while (next < folders.size() && !recursive && (next % 32 != 0 || Clock::now() - began < kBatchTime));
                if (!insertRows(element, item, rowsIn, made, next - 1, total, recursive)) break;
                child = static_cast<FileSystemItem*>(made.inserted);
            }
            if (!recursive || child == nullptr) continue;
            // The row is pending: entered below, or given back unlisted.
            const auto notEntered = [&] { withTree(element, [&] { dropPending(element, child); }); };
            if (cancelledNow() || stopped()) {
                notEntered();
                break;
            }
            std::this_thread::sleep_for(kFolderPause);
            FolderId childId;
            const std::string childPath = base + folders[next - 1];
            if (!reader_->folder(childPath, childId) || visited.count(childId) != 0) {
                // A link to a folder this request entered already, or no folder: a row that
                // lists on demand.
                notEntered();
                continue;
            }
            scanFolder(element, child, childPath, true, visited);
        }

        // Files: the camera-raw probe of MXF clips first, outside the lock.
        std::vector<Row> rows;
        rows.reserve(singles.size());
        for (const std::string& name : singles) {
            if (!keepGoing()) break;
            Row row;
            row.name = name;
            row.type = fileRowType(name);
            switch (row.type) {
                case 1: case 2: case 3: case 9: case 10:
                    if (gaps.count(name) != 0) {
                        row.icon = "TreeIconClipBroken";
                        row.broken = true;
                    } else if (row.type == 1) {
                        row.icon = "KelmrawClip";
                        row.offset = Gui::Xy<int>(-12, 0);
                    } else {
                        int32_t frames = 1;
                        try {
                            frames = getSequenceFrameCount(sequenceNameToPattern(name));
                        } catch (...) {
                            frames = 1;
                        }
                        row.icon = frames > 1 ? "TreeIconMultipleFrames" : "TreeIconSingleFrame";
                        row.offset = Gui::Xy<int>(0, 1);
                    }
                    break;
                case 6:
                    row.icon = "TreeIconSingleFrame";
                    row.offset = Gui::Xy<int>(0, 1);
                    break;
                case 4:
                    row.icon = "ProResClip";
                    row.offset = Gui::Xy<int>(-12, 0);
                    break;
                case 5:
                    row.icon = reader_->clipEssence(base + name) == 4 ? "ProResClip" : "KelmrawClip";
                    row.offset = Gui::Xy<int>(-12, 0);
                    break;
                default:
                    if (name.size() >= 4 && endsWithNoCase(name, ".xml")) {
                        row.icon = "TreeIconGenericXmlFile";
                        row.offset = Gui::Xy<int>(0, 1);
                    }
                    break;
            }
            rows.push_back(std::move(row));
        }
        size_t at = 0;
        while (at < rows.size() && keepGoing()) {
            std::lock_guard<std::mutex> gate(gate_);
            if (dead_ || !element.live.load()) break;
            const auto began = Clock::now();
            MadeRows made;
            do {
                const Row& row = rows[at++];
                if (row.name.empty()) continue;
                auto* child = new FileSystemItem(panel_);
                made.rows.push_back(child);
                child->setType(row.type);
                if (row.icon != nullptr) child->setIconByName(row.icon, row.offset);
                child->setBroken(row.broken);
                child->setText(row.name);
                child->setPath(path);
                child->setScanned(true);
                child->setDraggable(true);
            } while (at < rows.size() && (at % 32 != 0 || Clock::now() - began < kBatchTime));
            if (!insertRows(element, item, rowsIn, made, folders.size() + at - 1, total, false)) break;
        }

        withTree(element, [&] {
            item->setScanned(true);
            item->setRunning(false);
            item->setCancelled(false);
            element.working.erase(std::remove(element.working.begin(), element.working.end(), item),
                                  element.working.end());
            tree_->update();
        });
    }

    FileSystemPanel* panel_;
    Gui::Tree* tree_;
    std::shared_ptr<FolderReader> reader_;
    std::shared_ptr<SharedSettings> settings_;
    std::thread thread_;

    mutable std::mutex queueMutex_;
    std::condition_variable queueCondition_;
    std::deque<ElementPtr> queue_;
    std::vector<ElementPtr> active_;  // queued or at work
    std::atomic<bool> quit_{false};

    std::mutex gate_;  // held while the worker touches the tree or makes rows for it; dead_ under it
    bool dead_ = false;

    std::mutex endMutex_;
    std::condition_variable endCondition_;
    bool ended_ = false;
};

FileSystemScanner::FileSystemScanner(FileSystemPanel* panel, Gui::Tree* tree, std::shared_ptr<FolderReader> reader)
        : panel_(panel), tree_(tree), reader_(std::move(reader)), worker_(std::make_shared<Worker>(panel, tree, reader_, settings_)) {}

FileSystemScanner::~FileSystemScanner() {
    worker_->retire();
    worker_->finish(kDestroyWait);
}

void FileSystemScanner::start() { worker_->start(); }

void FileSystemScanner::restart() {
    worker_->retire();
    worker_->finish(std::chrono::milliseconds(0));
    worker_ = std::make_shared<Worker>(panel_, tree_, reader_, settings_);
    worker_->start();
}

bool FileSystemScanner::isStarted() const { return worker_->started(); }

bool FileSystemScanner::request(FileSystemItem* item, const std::string& path, bool recursive, bool wait) {
    auto element = std::make_shared<QueueElement>(item, path, recursive, wait);
    worker_->post(element);
    if (!wait) return true;
    std::unique_lock<std::mutex> lock(element->mutex);
    return element->condition.wait_for(lock, kRequestWait, [&] { return element->done; });
}

void FileSystemScanner::revoke(Gui::TreeItem* subtree) {
    worker_->revoke(subtree);
}

int FileSystemScanner::pendingRequests() const { return worker_->pending(); }

bool FileSystemScanner::isIdle() const { return worker_->idle(); }

std::string FileSystemScanner::firstExtraExtension() const {
    const ListSettings now = settings();
    return now.extraExtensions.empty() ? std::string() : now.extraExtensions.front();
}

ListSettings FileSystemScanner::settings() const {
    std::lock_guard<std::mutex> lock(settings_->mutex);
    return settings_->settings;
}

bool FileSystemScanner::listFolder(FolderReader& reader, const std::string& folder, std::vector<std::string>& folders,
                                   std::vector<std::string>& files, const ListSettings& settings,
                                   const std::function<bool()>& keepGoing) {
    std::vector<FolderEntry> entries;
    if (!reader.list(folder, entries, keepGoing)) return false;
    const std::string base = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
    for (const FolderEntry& entry : entries) {
        if (!keepGoing()) break;
        const std::string& name = entry.name;
        if (name.empty() || name[0] == '.') continue;
        if (entry.kind == FolderEntry::Kind::Folder) {
            folders.push_back(name);
            continue;
        }
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        const std::string ext = name.substr(dot);
        const auto is = [&](const char* ending) { return endsWithNoCase(ext, ending) && ext.size() == std::strlen(ending); };
        int32_t essence = 0;
        if (is(".mxf") && (settings.rawMxf || settings.proResMxf)) essence = reader.containerEssence(base + name);
        const bool listed = (settings.rawFrames && is(".krf")) || (settings.sidecarsAndDpx && is(".krfmd")) ||
                            (settings.sidecarsAndDpx && is(".dpx")) || (settings.exr && is(".exr")) ||
                            (settings.png && is(".png")) || (settings.rawMxf && is(".mxf") && essence == 1) ||
                            (settings.proResMxf && is(".mxf") && essence == 4) || (settings.quickTime && is(".mov")) ||
                            (settings.compressedRaw && is(".krx")) ||
                            std::find(settings.extraExtensions.begin(), settings.extraExtensions.end(), ext) !=
                                settings.extraExtensions.end();
        if (listed) files.push_back(name);
    }
    return true;
}

void FileSystemScanner::groupSequences(const std::vector<std::string>& files, int32_t mode,
                                       std::vector<std::string>& singles, std::set<std::string>& gaps) {
    SequenceGrouper grouper;
    for (const std::string& name : files) {
        if (isFrameName(name, mode))
            grouper.add("", name);
        else
            singles.push_back(name);
    }
    std::vector<SequenceGrouper::Entry> records;
    grouper.collect(records, 1);
    for (const SequenceGrouper::Entry& record : records) {
        singles.push_back(record.name);
        if (record.hasGaps) gaps.insert(record.name);
    }
}

void FileSystemScanner::sortNatural(std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) keyed.emplace_back(naturalKey(name), std::move(name));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

std::string FileSystemScanner::sequenceOf(const std::string& framePath, bool& gaps) {
    gaps = false;
    const size_t slash = framePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : framePath.substr(0, slash);
    const std::string name = slash == std::string::npos ? framePath : framePath.substr(slash + 1);
    ListSettings every;
    every.rawFrames = every.sidecarsAndDpx = every.png = every.rawMxf = every.proResMxf = every.quickTime = every.exr =
        every.compressedRaw = true;
    std::vector<std::string> folders;
    std::vector<std::string> files;
    listFolder(*reader_, folder, folders, files, every, [] { return true; });
    std::vector<std::string> members;
    for (const std::string& file : files)
        if (file == name || SequenceGrouper::sameSequence(file, name)) members.push_back(file);
    if (members.empty()) return "";
    std::vector<std::string> singles;
    std::set<std::string> withGaps;
    groupSequences(members, 1, singles, withGaps);
    if (singles.empty()) return "";
    gaps = withGaps.count(singles.front()) != 0;
    return folder + "/" + singles.front();
}

}  // namespace GuiComponents
