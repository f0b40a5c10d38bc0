// The file-system panel without a display: a panel on a test window with a temporary HOME
// and fake drives, its scanner reading through a folder reader that can block or fail on
// demand, and helpers that wait for listings and print a folder's rows.
#pragma once

#include "gui/components/file_system_item.h"
#include "gui/components/file_system_panel.h"
#include "gui/components/file_system_scanner.h"
#include "gui/widgets/tree.h"
#include "platform/drive_list.h"
#include "testing/gui/gui_fixtures.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace scanner_test {

// The machine's file system, except that listing a folder named blockedPath, or reading
// the status of one named blockedStatusPath, blocks until release() (a hung or slow mount),
// one named failedPath cannot be read, and listing one named throwingPath throws
// std::bad_alloc (a folder too big for the memory).
class TestFolderReader : public GuiComponents::PosixFolderReader {
public:
    bool list(const std::string& path, std::vector<GuiComponents::FolderEntry>& entries,
              const std::function<bool()>& keepGoing) override {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (path == failedPath) return false;
            if (path == throwingPath) throw std::bad_alloc();
            if (path == blockedPath) waitForRelease(lock);
        }
        return GuiComponents::PosixFolderReader::list(path, entries, keepGoing);
    }
    bool folder(const std::string& path, GuiComponents::FolderId& id) override {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (path == blockedStatusPath) waitForRelease(lock);
        }
        return GuiComponents::PosixFolderReader::folder(path, id);
    }
    void waitForRelease(std::unique_lock<std::mutex>& lock) {
        blocked = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
        blocked = false;
    }
    int32_t clipEssence(const std::string& path) override {
        ++clipProbes;
        return GuiComponents::PosixFolderReader::clipEssence(path);
    }
    int32_t containerEssence(const std::string& path) override {
        ++containerProbes;
        return GuiComponents::PosixFolderReader::containerEssence(path);
    }
    void block(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        blockedPath = path;
        released = false;
    }
    void blockStatus(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        blockedStatusPath = path;
        released = false;
    }
    // Waits until a listing is blocked; false after 20 s.
    bool waitBlocked() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [this] { return blocked; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::string blockedPath;
    std::string blockedStatusPath;
    std::string failedPath;
    std::string throwingPath;
    bool blocked = false;
    bool released = false;
    std::atomic<int> clipProbes{0};
    std::atomic<int> containerProbes{0};
};

inline void touch(const std::string& path, const std::string& text = "") {
    std::ofstream(path, std::ios::binary) << text;
}

inline void makeFolder(const std::string& path) { ::mkdir(path.c_str(), 0755); }

// Polls until the condition holds (at most 30 s); the bound only keeps a broken test from
// hanging.
inline bool eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class ScannerTest : public ::testing::Test {
protected:
    ScannerTest() : window(nullptr) {
        const char* old = std::getenv("HOME");
        oldHome = old != nullptr ? old : "";
        ::setenv("HOME", home.path().c_str(), 1);
        drives = std::make_shared<platform::FakeDriveSource>(
            std::vector<platform::Drive>{{"/", "", platform::DriveType::Local}});
        platform::setDriveSource(drives);
        reader = std::make_shared<TestFolderReader>();
    }
    ~ScannerTest() override {
        reader->release();
        panel.reset();
        window.runPosted();
        platform::setDriveSource(nullptr);
        ::setenv("HOME", oldHome.c_str(), 1);
    }

    // The panel with the clip browser's listing (side-cars and DPX, the extra extensions)
    // unless configure says otherwise; its worker started.
    void makePanel(const std::function<void(GuiComponents::FileSystemScanner&)>& configure = nullptr) {
        panel = std::make_unique<GuiComponents::FileSystemPanel>(&window, "Test.HomeDirectory", reader);
        panel->setPosition(0, 0, true);
        panel->setSize(400, 600);
        auto& scanner = *panel->scanner();
        if (configure) {
            configure(scanner);
        } else {
            scanner.setListSidecarsAndDpx(true);
            scanner.setExtraExtensions({".mov", ".dpx", ".DPX", ".krf", ".krfmd", ".mxf", ".exr", ".krx"});
        }
        scanner.start();
    }

    GuiComponents::FileSystemItem* homeItem() { return panel->root()->homeItem(); }

    static bool listed(GuiComponents::FileSystemItem* item) {
        return item->isScanned() && !item->isRunning() && !item->isCancelled();
    }

    // Lists the folder again and waits for it.
    void list(GuiComponents::FileSystemItem* item, bool recursive = false) {
        item->startScan(recursive, false);
        waitIdle();
    }

    void waitIdle() { ASSERT_TRUE(eventually([&] { return panel->scanner()->isIdle(); })); }

    // One line per row: text, type and icon ("-" for none), "broken" when so.
    std::string rows(GuiComponents::FileSystemItem* folder, bool deep = false, int depth = 0) {
        std::string text;
        std::lock_guard<std::recursive_mutex> lock(panel->tree()->mutex());
        for (int32_t i = 0; i < folder->childCount(); ++i) {
            auto* row = static_cast<GuiComponents::FileSystemItem*>(folder->child(i));
            text += std::string(static_cast<size_t>(depth) * 2, ' ') + row->text() + " " + std::to_string(row->type()) +
                    " " + (row->iconName().empty() ? "-" : row->iconName()) + (row->isBroken() ? " broken" : "") + "\n";
            if (deep) text += rows(row, true, depth + 1);
        }
        return text;
    }

    fixtures::TempDir home;
    std::string oldHome;
    std::shared_ptr<platform::FakeDriveSource> drives;
    std::shared_ptr<TestFolderReader> reader;
    fixtures::TestWindow window;
    std::unique_ptr<GuiComponents::FileSystemPanel> panel;
};

}  // namespace scanner_test
