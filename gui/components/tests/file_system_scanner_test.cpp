// The scanner over temporary folders and a folder reader that blocks or fails on demand,
// without a display: what a listing admits, its rows, types and icons, order, MXF probes,
// loops of links, cancel and stop mid-listing, and the GUI thread never waiting for a
// listing that hangs.
#include "gui/components/file_system_scanner.h"

#include "gui/components/tests/scanner_fixture.h"
#include "mxf/lib/kelmmxf.h"
#include "testing/mxf/mxf_clip_builder.h"
#include "testing/mxf/mxf_memory_source.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace file_system_scanner_test {

using scanner_test::eventually;
using scanner_test::makeFolder;
using scanner_test::ScannerTest;
using scanner_test::touch;

std::string frame(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "A001C003_%04d.krf", n);
    return name;
}

TEST_F(ScannerTest, HomeIsListedAndSelectedAtStart) {
    makeFolder(home.file("shot10"));
    makeFolder(home.file("shot2"));
    makeFolder(home.file(".hidden"));
    touch(home.file("b.mov"));
    touch(home.file("a.dpx"));
    makePanel();
    ASSERT_NE(homeItem(), nullptr);
    waitIdle();
    EXPECT_EQ(homeItem()->path(), home.path());
    EXPECT_TRUE(homeItem()->isSelected());
    EXPECT_TRUE(homeItem()->isExpanded());
    EXPECT_EQ(rows(homeItem()), "shot2 8 TreeIconFolder\nshot10 8 TreeIconFolder\na.dpx 2 TreeIconSingleFrame\nb.mov 4 ProResClip\n");
    EXPECT_EQ(rows(panel->root()), "Home 8 TreeIconHardDisk\nLocal Drive  / 8 TreeIconHardDisk\n");
}

TEST_F(ScannerTest, ClipBrowserListing) {
    struct Case {
        std::string label;
        std::vector<std::string> files;
        std::string rows;
    };
    std::vector<std::string> all;
    std::vector<std::string> gap;
    for (int n = 1; n <= 120; ++n) {
        all.push_back(frame(n));
        if (n != 50) gap.push_back(frame(n));
    }
    const std::vector<Case> cases = {
        {"sequence", all, "A001C003_[0001-0120].krf 1 KelmrawClip\n"},
        {"gap", gap, "A001C003_[0001-0120].krf 1 TreeIconClipBroken broken\n"},
        {"upper-case frames", {"A001C003_0001.KRF", "A001C003_0002.KRF"}, ""},
        {"dpx single and several", {"one.dpx", "Shot_0001.DPX", "Shot_0002.DPX"},
         "one.dpx 2 TreeIconSingleFrame\nShot_[0001-0002].DPX 2 TreeIconMultipleFrames\n"},
        {"not listed", {"Readme.txt", "Clip.MOV", "Selection.XML", "look.klk", "p.png", "noext", ".hidden.mov"}, ""},
        {"exr and krx", {"e_01.exr", "e_02.exr", "k.krx"}, "e_[01-02].exr 9 TreeIconMultipleFrames\nk.krx 10 TreeIconSingleFrame\n"},
        {"side-car", {"A.krfmd", "b.KRFMD"}, "A.krfmd 1 KelmrawClip\nb.KRFMD 1 KelmrawClip\n"},
    };
    makePanel();
    // The start lists the home folder; a scan asked while it runs is not started again.
    waitIdle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fixtures::TempDir folder;
        for (const std::string& file : c.files) touch(folder.file(file));
        homeItem()->setPath(folder.path());
        list(homeItem());
        EXPECT_EQ(rows(homeItem()), c.rows);
    }
}

TEST_F(ScannerTest, FlagsAndExtraExtensions) {
    struct Case {
        std::string label;
        std::function<void(GuiComponents::FileSystemScanner&)> configure;
        std::string rows;
    };
    const std::vector<Case> cases = {
        {"extra .txt", [](auto& s) { s.setExtraExtension(".txt"); }, "Readme.txt 7 -\n"},
        {"extra .XML", [](auto& s) { s.setExtraExtensions({".xml", ".XML"}); }, "Selection.XML 7 TreeIconGenericXmlFile\n"},
        {"extra .dpx alone", [](auto& s) { s.setExtraExtension(".dpx"); }, ""},
        {"side-car flag", [](auto& s) { s.setListSidecarsAndDpx(true); }, "SHOT.DPX 2 TreeIconSingleFrame\n"},
        {"png and look", [](auto& s) { s.setListPng(true); s.setExtraExtension(".klk"); },
         "look.klk 6 TreeIconSingleFrame\np.png 3 TreeIconSingleFrame\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fixtures::TempDir folder;
        for (const char* file : {"Readme.txt", "Selection.XML", "SHOT.DPX", "look.klk", "p.png", "Other.Xml"})
            touch(folder.file(file));
        ::setenv("HOME", folder.path().c_str(), 1);
        makePanel(c.configure);
        waitIdle();
        EXPECT_EQ(rows(homeItem()), c.rows);
        panel.reset();
    }
}

TEST_F(ScannerTest, MxfClipsAndTheirProbes) {
    fixtures::TempDir folder;
    fixtures::MxfClipOptions raw = fixtures::cameraRawClip(2, 0);
    ASSERT_EQ(fixtures::writeMxfClip(folder.file("raw.mxf"), raw).code, 0);
    fixtures::MxfClipOptions prores;
    prores.preset.picture_type = KELMMXF_PICTURE_PRORES;
    prores.frames = 2;
    ASSERT_EQ(fixtures::writeMxfClip(folder.file("prores.mxf"), prores).code, 0);
    fixtures::MxfClipOptions cut = fixtures::cameraRawClip(3, 0);
    cut.finalize = false;
    fixtures::writeMxfClip(folder.file("cut.mxf"), cut);
    touch(folder.file("text.mxf"), "not a clip\n");
    touch(folder.file("EMPTY.MXF"));
    const uint32_t levelBefore = kelmmxf_set_logging(3, nullptr);

    // The clip browser: listed by extension, never opened while listing.
    ::setenv("HOME", folder.path().c_str(), 1);
    makePanel();
    waitIdle();
    EXPECT_EQ(rows(homeItem()),
              "cut.mxf 5 KelmrawClip\nprores.mxf 5 ProResClip\nraw.mxf 5 KelmrawClip\ntext.mxf 5 KelmrawClip\n");
    EXPECT_EQ(reader->containerProbes.load(), 0);
    EXPECT_EQ(kelmmxf_get_logging(nullptr), 3u);

    // With the MXF flags, the container decides; a file that it does not open (the text, the
    // empty file, the clip cut off before its header was finished) is not listed.
    panel.reset();
    makePanel([](auto& s) {
        s.setListRawMxf(true);
        s.setListProResMxf(true);
    });
    waitIdle();
    EXPECT_EQ(rows(homeItem()), "prores.mxf 5 ProResClip\nraw.mxf 5 KelmrawClip\n");
    EXPECT_EQ(reader->containerProbes.load(), 5);
    EXPECT_EQ(kelmmxf_get_logging(nullptr), 3u);
    kelmmxf_set_logging(levelBefore, nullptr);
}

// A probe on the scanner's thread while a verbose run logs on another: the probe says
// nothing, and the run's callback and level stay in force, during the probe and after it.
TEST(FolderReaderTest, AProbeOfAClipLogsNothingAndLeavesTheRunsLog) {
    fixtures::TempDir folder;
    ASSERT_EQ(fixtures::writeMxfClip(folder.file("raw.mxf"), fixtures::cameraRawClip(2, 0)).code, 0);
    fixtures::MxfClipOptions cut = fixtures::cameraRawClip(3, 0);
    cut.finalize = false;
    fixtures::writeMxfClip(folder.file("cut.mxf"), cut);
    touch(folder.file("text.mxf"), "not a clip\n");
    fixtures::MxfLogCapture run(6);
    GuiComponents::PosixFolderReader reader;
    testing::internal::CaptureStdout();
    std::thread probe([&] {
        for (const char* name : {"raw.mxf", "cut.mxf", "text.mxf"}) {
            reader.containerEssence(folder.file(name));
            reader.clipEssence(folder.file(name));
        }
    });
    probe.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(run.messages().empty());
    EXPECT_EQ(kelmmxf_get_logging(nullptr), 6u);
    kelmmxf_log(6, "the run's line");
    ASSERT_EQ(run.messages().size(), 1u);
    EXPECT_EQ(run.messages()[0].text, "the run's line");
}

TEST_F(ScannerTest, BadEntriesNeverEmptyAFolder) {
    fixtures::TempDir folder;
    touch(folder.file("a.mov"));
    touch(folder.file("c.mov"));
    ASSERT_EQ(::symlink(folder.file("nowhere").c_str(), folder.file("b.mov").c_str()), 0);
    ::setenv("HOME", folder.path().c_str(), 1);
    makePanel();
    waitIdle();
    EXPECT_EQ(rows(homeItem()), "a.mov 4 ProResClip\nc.mov 4 ProResClip\n");
    // A folder that cannot be read, or is gone, lists empty and ends listed.
    reader->failedPath = folder.path();
    list(homeItem());
    EXPECT_EQ(rows(homeItem()), "");
    homeItem()->setPath(folder.file("gone"));
    list(homeItem());
    EXPECT_EQ(rows(homeItem()), "");
    EXPECT_TRUE(listed(homeItem()));
}

TEST_F(ScannerTest, RecursiveListingEntersEachFolderOnce) {
    makeFolder(home.file("a"));
    makeFolder(home.file("a/b"));
    touch(home.file("a/b/x.mov"));
    ASSERT_EQ(::symlink(home.path().c_str(), home.file("a/b/up").c_str()), 0);
    ASSERT_EQ(::symlink(home.file("a").c_str(), home.file("again").c_str()), 0);
    makePanel();
    waitIdle();
    list(homeItem(), true);
    EXPECT_EQ(rows(homeItem(), true),
              "a 8 TreeIconFolder\n"
              "  b 8 TreeIconFolder\n"
              "    up 8 TreeIconFolder\n"
              "    x.mov 4 ProResClip\n"
              "again 8 TreeIconFolder\n");
    // The links not entered are rows that list on demand.
    auto* again = static_cast<GuiComponents::FileSystemItem*>(homeItem()->child(1));
    EXPECT_FALSE(again->isScanned());
    EXPECT_FALSE(again->isRunning());
    again->setExpanded(true, true, 0);
    waitIdle();
    EXPECT_EQ(rows(again), "b 8 TreeIconFolder\n");
    EXPECT_TRUE(listed(again));
}

// A link that sorts before the folder it points to is entered first: the real folder, met
// again, is a row that lists on demand, not an empty one for good.
TEST_F(ScannerTest, AFolderReachedFirstThroughALinkListsOnDemand) {
    makeFolder(home.file("b"));
    makeFolder(home.file("b/inner"));
    touch(home.file("b/x.mov"));
    ASSERT_EQ(::symlink(home.file("b").c_str(), home.file("a-link").c_str()), 0);
    makePanel();
    waitIdle();
    list(homeItem(), true);
    EXPECT_EQ(rows(homeItem(), true),
              "a-link 8 TreeIconFolder\n"
              "  inner 8 TreeIconFolder\n"
              "  x.mov 4 ProResClip\n"
              "b 8 TreeIconFolder\n");
    auto* real = static_cast<GuiComponents::FileSystemItem*>(homeItem()->child(1));
    EXPECT_FALSE(real->isScanned());
    EXPECT_FALSE(real->isRunning());
    EXPECT_FALSE(real->isExpanded());
    real->setExpanded(true, true, 0);
    waitIdle();
    EXPECT_EQ(rows(real), "inner 8 TreeIconFolder\nx.mov 4 ProResClip\n");
    EXPECT_TRUE(listed(real));
}

// While the recursive listing waits on the status of the sub-folder row it has just put in
// (a slow mount), a refresh or an expansion of that row queues no listing of its own: the
// row is the listing's from its insertion on, and its rows come once.
TEST_F(ScannerTest, ARowTheListingWillEnterIsListedOnce) {
    makeFolder(home.file("slow"));
    touch(home.file("slow/a.mov"));
    touch(home.file("slow/b.mov"));
    makePanel();
    waitIdle();
    reader->blockStatus(home.file("slow"));
    homeItem()->startScan(true, false);
    ASSERT_TRUE(reader->waitBlocked());
    GuiComponents::FileSystemItem* slow = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(panel->tree()->mutex());
        ASSERT_EQ(homeItem()->childCount(), 1);
        slow = static_cast<GuiComponents::FileSystemItem*>(homeItem()->child(0));
    }
    EXPECT_TRUE(slow->isRunning());
    slow->startScan(false, false);
    panel->tree()->selectItem(slow, false, true);
    slow->setExpanded(true, true, 0);
    EXPECT_EQ(panel->scanner()->pendingRequests(), 0);
    reader->release();
    waitIdle();
    EXPECT_EQ(rows(homeItem(), true), "slow 8 TreeIconFolder\n  a.mov 4 ProResClip\n  b.mov 4 ProResClip\n");
    EXPECT_TRUE(listed(slow));
}

// A row put into a folder while its listing runs (a saved file revealed at once) is not
// listed a second time.
TEST_F(ScannerTest, ARowPutInDuringTheListingIsNotListedTwice) {
    makeFolder(home.file("lib"));
    touch(home.file("lib/a.xml"));
    touch(home.file("lib/New.xml"));
    touch(home.file("lib/z.xml"));
    makePanel([](auto& s) { s.setExtraExtensions({".xml"}); });
    waitIdle();
    auto* lib = static_cast<GuiComponents::FileSystemItem*>(homeItem()->child(0));
    reader->block(home.file("lib"));
    lib->setExpanded(true, true, 0);
    ASSERT_TRUE(reader->waitBlocked());
    {
        std::lock_guard<std::recursive_mutex> lock(panel->tree()->mutex());
        auto* saved = new GuiComponents::FileSystemItem(panel.get());
        saved->setType(7);
        saved->setText("New.xml");
        saved->setPath(home.file("lib"));
        saved->setScanned(true);
        lib->insertChild(saved, 0);
    }
    reader->release();
    waitIdle();
    EXPECT_EQ(rows(lib), "New.xml 7 -\na.xml 7 TreeIconGenericXmlFile\nz.xml 7 TreeIconGenericXmlFile\n");
}

// Every way of deleting rows, while one row is being listed (the listing hangs on its mount)
// and another waits for its turn: none waits for the listing, and the worker, once the
// mount answers, touches neither row (the sanitizers see to that).
TEST_F(ScannerTest, NoDeletionPathLeavesTheWorkerARow) {
    using Item = GuiComponents::FileSystemItem;
    struct Path {
        const char* what;
        std::function<void(Gui::Tree& tree, Item* hung, Item* queued)> remove;
    };
    const Path paths[] = {
        {"Tree::removeItem",
         [](Gui::Tree& tree, Item* hung, Item* queued) {
             tree.removeItem(hung);
             tree.removeItem(queued);
         }},
        {"removeAllChildren of their folder", [](Gui::Tree&, Item* hung, Item*) { hung->parent()->removeAllChildren(); }},
        {"Tree::clear", [](Gui::Tree& tree, Item*, Item*) { tree.clear(); }},
        {"Tree::setRoot", [](Gui::Tree& tree, Item*, Item*) { tree.setRoot(nullptr); }},
        {"delete",
         [](Gui::Tree&, Item* hung, Item* queued) {
             delete hung;
             delete queued;
         }},
    };
    makeFolder(home.file("hung"));
    makeFolder(home.file("queued"));
    touch(home.file("hung/a.mov"));
    touch(home.file("queued/b.mov"));
    for (const Path& path : paths) {
        SCOPED_TRACE(path.what);
        makePanel();
        waitIdle();
        auto* hung = static_cast<Item*>(homeItem()->child(0));
        auto* queued = static_cast<Item*>(homeItem()->child(1));
        ASSERT_EQ(queued->text(), "queued");
        reader->block(home.file("hung"));
        hung->setExpanded(true, true, 0);
        ASSERT_TRUE(reader->waitBlocked());
        queued->setExpanded(true, true, 0);
        EXPECT_EQ(panel->scanner()->pendingRequests(), 1);
        // On a thread of its own, so that a removal that waits for the hung listing fails the
        // test instead of hanging it.
        std::promise<void> removed;
        std::future<void> done = removed.get_future();
        std::thread remover([&] {
            path.remove(*panel->tree(), hung, queued);
            removed.set_value();
        });
        const bool returned = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(returned) << "the removal waited for the hung listing";
        EXPECT_TRUE(reader->blocked);
        reader->release();
        remover.join();
        waitIdle();
        window.runPosted();
        panel.reset();
    }
}

// A listing that throws (a folder too big for the memory) ends that request only: it is said
// on the standard error, the folder's row ends not running and not listed, and the next
// expansion lists it.
TEST_F(ScannerTest, AListingThatThrowsLeavesItsFolderToListAgain) {
    makeFolder(home.file("huge"));
    touch(home.file("huge/a.mov"));
    makePanel();
    waitIdle();
    auto* huge = static_cast<GuiComponents::FileSystemItem*>(homeItem()->child(0));
    reader->throwingPath = home.file("huge");
    testing::internal::CaptureStderr();
    huge->setExpanded(true, true, 0);
    waitIdle();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("[FileSystemScanner] std::bad_alloc\n"), std::string::npos) << said;
    EXPECT_FALSE(huge->isRunning());
    EXPECT_FALSE(huge->isScanned());
    EXPECT_EQ(huge->childCount(), 0);
    reader->throwingPath.clear();
    huge->setExpanded(false, true, 0);
    huge->setExpanded(true, true, 0);
    waitIdle();
    EXPECT_EQ(rows(huge), "a.mov 4 ProResClip\n");
    EXPECT_TRUE(listed(huge));
}

TEST_F(ScannerTest, CancelStopsTheListingAndKeepsTheRowsMade) {
    makeFolder(home.file("first"));
    makeFolder(home.file("second"));
    makeFolder(home.file("second/inner"));
    makePanel();
    waitIdle();
    reader->block(home.file("second"));
    homeItem()->startScan(true, false);
    ASSERT_TRUE(reader->waitBlocked());
    homeItem()->setCancelled(true);
    reader->release();
    waitIdle();
    EXPECT_EQ(rows(homeItem(), true), "first 8 TreeIconFolder\nsecond 8 TreeIconFolder\n");
    EXPECT_TRUE(listed(homeItem()));
}

TEST_F(ScannerTest, NothingWaitsForAHungListing) {
    makeFolder(home.file("hung"));
    touch(home.file("hung/a.mov"));
    drives->setDrives({{"/", "", platform::DriveType::Local}, {home.file("hung"), "Net", platform::DriveType::Remote}});
    makePanel();
    waitIdle();
    EXPECT_EQ(rows(panel->root()), "Home 8 TreeIconHardDisk\nLocal Drive  / 8 TreeIconHardDisk\nNet  " + home.file("hung") +
                                       " 8 TreeIconHardDisk\n");
    auto* drive = static_cast<GuiComponents::FileSystemItem*>(panel->root()->child(2));
    reader->block(home.file("hung"));
    drive->setExpanded(true, true, 0);
    ASSERT_TRUE(reader->waitBlocked());
    EXPECT_TRUE(drive->isRunning());

    // The drive goes: its row is removed at once.
    drives->setDrives({{"/", "", platform::DriveType::Local}});
    panel->onDrivesChanged();
    EXPECT_EQ(panel->root()->childCount(), 2);

    // A wait for a listing behind the hung one gives up; refresh does not wait either.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(panel->selectPath(home.file("x.mov"), true), nullptr);
    panel->refresh();
    EXPECT_EQ(rows(panel->root()), "Home 8 TreeIconHardDisk\nLocal Drive  / 8 TreeIconHardDisk\n");
    // The new worker lists Home while the old one is still stuck.
    waitIdle();
    EXPECT_TRUE(reader->blocked);
    // Destruction waits at most a second for a stuck worker.
    panel.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    reader->release();
}

// A new root while a listing hangs: the old rows' request is revoked (its rows land nowhere
// once the mount answers) and the same worker goes on serving the new rows.
TEST_F(ScannerTest, ResetRootRevokesTheOldRowsAndKeepsTheWorker) {
    makeFolder(home.file("hung"));
    touch(home.file("hung/a.mov"));
    touch(home.file("b.mov"));
    makePanel();
    waitIdle();
    auto* hung = panel->root()->findItem(home.file("hung"), -1, false);
    ASSERT_NE(hung, nullptr);
    reader->block(home.file("hung"));
    hung->setExpanded(true, true, 0);
    ASSERT_TRUE(reader->waitBlocked());
    GuiComponents::FileSystemScanner* scanner = panel->scanner();

    panel->resetRoot();
    EXPECT_EQ(panel->scanner(), scanner);
    EXPECT_EQ(rows(panel->root()), "Home 8 TreeIconHardDisk\nLocal Drive  / 8 TreeIconHardDisk\n");
    EXPECT_EQ(homeItem()->childCount(), 0);
    EXPECT_TRUE(reader->blocked);

    reader->release();
    list(homeItem());
    EXPECT_EQ(rows(homeItem()), "hung 8 TreeIconFolder\nb.mov 4 ProResClip\n");
    auto* fresh = static_cast<GuiComponents::FileSystemItem*>(homeItem()->child(0));
    EXPECT_EQ(fresh->childCount(), 0);
    list(fresh);
    EXPECT_EQ(rows(fresh), "a.mov 4 ProResClip\n");
}

TEST_F(ScannerTest, SelectPathListsOnTheWayAndHasPathDoesNot) {
    makeFolder(home.file("clips"));
    touch(home.file("clips/A001C003.mov"));
    makePanel();
    waitIdle();
    EXPECT_FALSE(panel->hasPath(home.file("clips/A001C003.mov")));
    GuiComponents::FileSystemItem* found = panel->selectPath(home.file("clips/A001C003.mov"), true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->text(), "A001C003.mov");
    EXPECT_TRUE(found->isSelected());
    EXPECT_TRUE(panel->hasPath(home.file("clips/A001C003.mov")));
    EXPECT_EQ(panel->selectPath(home.file("clips/nothing.mov"), true), nullptr);
    EXPECT_EQ(panel->tree()->selectionCount(), 0);
    // A backslash is part of a name, not a folder's end.
    touch(home.file("clips/B\\C.mov"));
    list(static_cast<GuiComponents::FileSystemItem*>(found->parent()));
    EXPECT_TRUE(panel->hasPath(home.file("clips/B\\C.mov")));
    GuiComponents::FileSystemItem* slashed = panel->selectPath(home.file("clips/B\\C.mov"), true);
    ASSERT_NE(slashed, nullptr);
    EXPECT_EQ(slashed->text(), "B\\C.mov");
    // A folder whose name merely contains the target's is not expanded on the way.
    makeFolder(home.file("clips2"));
    list(homeItem());
    auto* clips2 = panel->root()->findItem(home.file("clips2"), -1, false);
    ASSERT_NE(clips2, nullptr);
    panel->selectPath(home.file("clips/A001C003.mov"), false);
    EXPECT_FALSE(clips2->isExpanded());
}

TEST_F(ScannerTest, AltCollapseForgetsAndAltExpandListsAgain) {
    makeFolder(home.file("a"));
    makeFolder(home.file("a/b"));
    makePanel();
    waitIdle();
    auto* a = static_cast<GuiComponents::FileSystemItem*>(homeItem()->child(0));
    a->setExpanded(true, true, 0);
    waitIdle();
    EXPECT_EQ(rows(a), "b 8 TreeIconFolder\n");
    // A second expansion does not list again.
    a->setExpanded(false, true, 0);
    a->setExpanded(true, true, 0);
    EXPECT_EQ(panel->scanner()->pendingRequests(), 0);
    window.modifiers = 4;
    a->setExpanded(false, true, 0);
    EXPECT_EQ(a->childCount(), 0);
    EXPECT_FALSE(a->isScanned());
    a->setExpanded(true, true, 0);
    waitIdle();
    window.modifiers = 0;
    EXPECT_EQ(rows(a, true), "b 8 TreeIconFolder\n");
    auto* b = static_cast<GuiComponents::FileSystemItem*>(a->child(0));
    EXPECT_TRUE(b->isExpanded());
    EXPECT_TRUE(listed(b));
}

TEST_F(ScannerTest, SequenceOfAFrame) {
    for (int n : {1, 2, 4}) touch(home.file(frame(n)));
    makePanel();
    bool gaps = false;
    EXPECT_EQ(panel->scanner()->sequenceOf(home.file(frame(2)), gaps), home.path() + "/A001C003_[0001-0004].krf");
    EXPECT_TRUE(gaps);
    EXPECT_EQ(panel->scanner()->sequenceOf(home.file("none.krf"), gaps), "");
}

}  // namespace file_system_scanner_test
}  // namespace
