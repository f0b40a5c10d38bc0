// The two browsers on the main window, in the test's process, with fake drives, a temporary
// HOME and settings: Home listed and selected, drives plugged and unplugged in both,
// the keys and presses that choose a clip, the context menus and their paths, revealFile
// and the preferences' refresh. Needs a display.
#include "app/file_system.h"
#include "app/main_window.h"
#include "app/notifications.h"
#include "app/tests/main_window_fixture.h"
#include "foundation/tests/scoped_env.h"
#include "gui/components/file_system_scanner.h"
#include "gui/core/settings.h"
#include "gui/widgets/context_menu.h"
#include "gui/widgets/tree.h"
#include "platform/drive_list.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace file_system_gui_test {

using GuiComponents::FileSystemItem;

// Creates an empty file, or empties one that exists, by opening it for writing and closing it at
// once.
void touch(const std::string& path) { std::ofstream(path).close(); }

// Gives one line per top-level row of the panel, in order, each ended by "\n", e.g. "Home\nLocal
// Drive  /\n". The tree's lock is held for the whole walk, so the count and the rows come from one
// state.
std::string rootRows(GuiComponents::FileSystemPanel& panel) {
    std::string text;
    std::lock_guard<std::recursive_mutex> lock(panel.tree()->mutex());
    for (int32_t i = 0; i < panel.root()->childCount(); ++i) text += panel.root()->child(i)->text() + "\n";
    return text;
}

// Returns the first direct child whose text equals name exactly, or nullptr. The static cast takes
// every child of a browser folder to be a FileSystemItem.
FileSystemItem* childNamed(Gui::TreeItem* folder, const std::string& name) {
    for (int32_t i = 0; i < folder->childCount(); ++i)
        if (folder->child(i)->text() == name) return static_cast<FileSystemItem*>(folder->child(i));
    return nullptr;
}

// The open context menu's rows ("-" for a separator), "" when none is open.
std::string openMenu(Gui::Window& window) {
    for (Gui::Object* child : window.children()) {
        auto* menu = dynamic_cast<Gui::ContextMenu*>(child);
        if (menu == nullptr || !menu->isOpen()) continue;
        std::string rows;
        for (Gui::MenuItem* item : menu->items()) rows += (item->text().empty() ? "-" : item->text()) + "|";
        // Closing it here keeps a later call from finding the same menu still open.
        menu->close();
        return rows;
    }
    return "";
}

class BrowsersGuiTest : public ::testing::Test {
protected:
    // HOME points at the temporary folder, and the files exist before the harness is built and
    // shown, so the first scan of each browser lists them. The constructor then waits until both
    // scanners are idle.
    BrowsersGuiTest() {
        env.set("HOME", home.path().c_str());
        ::mkdir(home.file("clips").c_str(), 0755);
        for (const char* name : {"A001C003_0001.krf", "A001C003_0002.krf", "Clip.mov", "Shot_0001.dpx",
                                 "Selection.xml"})
            touch(home.file(std::string("clips/") + name));
        touch(home.file("Set.xml"));
        h = std::make_unique<app_test::MainWindowHarness>();
        h->show();
        EXPECT_TRUE(h->runUntil([&] { return idle(); }));
    }

    // Each browser has its own scanner, so the tests wait for the two together.
    bool idle() {
        return h->window.fileBrowser()->scanner()->isIdle() && h->window.customBrowser()->scanner()->isIdle();
    }
    // Runs the harness until both scanners are idle, and records a failure when runUntil returns
    // false.
    void settle() { EXPECT_TRUE(h->runUntil([&] { return idle(); })); }

    FXR::FileSystem& clips() { return *h->window.fileBrowser(); }
    FXR::CustomFileSystem& library() { return *h->window.customBrowser(); }

    // Returns the "clips" row under the file browser's Home, expanded and scanned on first use, or
    // nullptr when Home does not list it.
    FileSystemItem* clipsFolder() {
        FileSystemItem* folder = childNamed(clips().root()->homeItem(), "clips");
        if (folder != nullptr && !folder->isScanned()) {
            folder->setExpanded(true, true, 0);
            settle();
        }
        return folder;
    }

    // Members are destroyed in reverse order: the window goes first, then HOME is restored, then
    // the temporary folder is removed.
    fixtures::TempDir home;
    ScopedEnv env;
    std::unique_ptr<app_test::MainWindowHarness> h;
};

TEST_F(BrowsersGuiTest, HomeListedAndSelectedInBothBrowsers) {
    EXPECT_EQ(clips().title(), "File Browser");
    EXPECT_EQ(clips().name(), "FXR File System");
    EXPECT_EQ(library().title(), "Custom Metadata Selection Library");
    EXPECT_EQ(library().name(), "FXR Custom File System");
    EXPECT_TRUE(clips().root()->homeItem()->isSelected());
    EXPECT_EQ(clips().root()->homeItem()->path(), home.path());
    // A drive's label and path are joined by two spaces.
    EXPECT_EQ(rootRows(clips()), "Home\nLocal Drive  /\n");
    // The demonstration folder beside the program comes first in the library.
    EXPECT_EQ(rootRows(library()), "Demo Metadata Selection Files\nHome\nLocal Drive  /\n");
    EXPECT_NE(childNamed(library().root()->homeItem(), "Set.xml"), nullptr);
    FileSystemItem* folder = clipsFolder();
    ASSERT_NE(folder, nullptr);
    std::string rows;
    for (int32_t i = 0; i < folder->childCount(); ++i) rows += folder->child(i)->text() + "\n";
    // The two camera raw frames collapse into one row with their range. Selection.xml, which the
    // library would list, does not appear among the clips.
    EXPECT_EQ(rows, "A001C003_[0001-0002].krf\nClip.mov\nShot_0001.dpx\n");
}

// Both browsers follow the drives; the library keeps its demonstration folder first. (The
// listener's relay itself is tested on the bare panel.)
TEST_F(BrowsersGuiTest, DrivesComeAndGoInBothBrowsers) {
    // Root plus a second drive. Once this is set as the source, the mount watcher's trigger makes
    // both browsers read it.
    auto drives = std::make_shared<platform::FakeDriveSource>(std::vector<platform::Drive>{
        {"/", "", platform::DriveType::Local}, {"/media/u/Data", "Data", platform::DriveType::Local}});
    platform::setDriveSource(drives);
    h->window.mountWatcher().trigger();
    // The library gets four rows: the demonstration folder, Home and the two drives. The wait is
    // on the library, and the file browser is checked once it is reached.
    EXPECT_TRUE(h->runUntil([&] { return library().root()->childCount() == 4; }));
    EXPECT_EQ(rootRows(clips()), "Home\nLocal Drive  /\nData  /media/u/Data\n");
    EXPECT_EQ(rootRows(library()), "Demo Metadata Selection Files\nHome\nLocal Drive  /\nData  /media/u/Data\n");
    // Unplugging the second drive brings the library back to three rows.
    drives->setDrives({{"/", "", platform::DriveType::Local}});
    h->window.mountWatcher().trigger();
    EXPECT_TRUE(h->runUntil([&] { return library().root()->childCount() == 3; }));
    EXPECT_EQ(rootRows(clips()), "Home\nLocal Drive  /\n");
    EXPECT_EQ(rootRows(library()), "Demo Metadata Selection Files\nHome\nLocal Drive  /\n");
}

TEST_F(BrowsersGuiTest, PressesAndArrowKeysChooseClips) {
    FileSystemItem* folder = clipsFolder();
    ASSERT_NE(folder, nullptr);
    std::vector<std::string> chosen;
    // Collects the text of each row the file browser announces as chosen, in order.
    clips().clipChosen.connect([&](FileSystemItem* item) { chosen.push_back(item->text()); });
    Gui::Tree& tree = *clips().tree();
    // The first row is the sequence A001C003_[0001-0002].krf, so Down moves to Clip.mov.
    tree.selectItem(folder->child(0), false, false);
    // A letter whose code point ends in Down's byte (U+3083) moves nothing and chooses nothing.
    const Gui::KeyEvent::KeyInfo letter{131, {'\xE3', '\x82', '\x83', 0}, 0};
    Gui::KeyEvent typed(tree.x(true) + 5, tree.y(true) + 5, letter, 0);
    clips().keyDownEvent(typed);
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(tree.currentItem(), folder->child(0));
    // The same key code 131 counts as Down only with isCommandKey set, and the press chooses the
    // row it moves to.
    Gui::KeyEvent::KeyInfo down{};
    down.keyCode = 131;
    down.isCommandKey = 1;
    Gui::KeyEvent key(tree.x(true) + 5, tree.y(true) + 5, down, 0);
    clips().keyDownEvent(key);
    EXPECT_EQ(chosen, (std::vector<std::string>{"Clip.mov"}));
    // A press on a folder chooses nothing; on a clip it does.
    clips().itemPressed(folder);
    // Row 2 of the folder is Shot_0001.dpx.
    clips().itemPressed(static_cast<FileSystemItem*>(folder->child(2)));
    EXPECT_EQ(chosen, (std::vector<std::string>{"Clip.mov", "Shot_0001.dpx"}));
}

TEST_F(BrowsersGuiTest, ContextMenusAndTheirPaths) {
    FileSystemItem* folder = clipsFolder();
    ASSERT_NE(folder, nullptr);
    // Opens the browser's menu for one item and returns its rows as openMenu reads them.
    auto menuOf = [&](auto& browser, Gui::TreeItem* item) {
        browser.showContextMenu({item}, 100, 100);
        const std::string rows = openMenu(h->window);
        // A closed menu deletes itself once the GUI thread runs again.
        for (int i = 0; i < 3; ++i) h->frame(1);
        return rows;
    };
    // A folder row of the file browser offers "Refresh and Open". A file row offers only the
    // separator and "Show in Explorer". The library's Home also offers "Refresh".
    EXPECT_EQ(menuOf(clips(), folder), "Refresh and Open|-|Show in Explorer|");
    EXPECT_EQ(menuOf(clips(), folder->child(1)), "-|Show in Explorer|");
    EXPECT_EQ(menuOf(library(), library().root()->homeItem()), "Refresh|Refresh and Open|-|Show in Explorer|");
    EXPECT_EQ(menuOf(library(), childNamed(library().root()->homeItem(), "Set.xml")), "-|Show in Explorer|");
    // An item of type 10 gets no menu at all, so openMenu finds none and gives "".
    auto* krx = new FileSystemItem(&clips());
    krx->setType(10);
    EXPECT_EQ(menuOf(clips(), krx), "");
    delete krx;

    const std::string base = home.file("clips");
    // A sequence row's path is its first frame's file, a clip's path is its own file, and a
    // folder's path is the folder.
    EXPECT_EQ(clips().explorerPath(static_cast<FileSystemItem*>(folder->child(0))), base + "/A001C003_0001.krf");
    EXPECT_EQ(clips().explorerPath(static_cast<FileSystemItem*>(folder->child(1))), base + "/Clip.mov");
    EXPECT_EQ(clips().explorerPath(folder), base);
    EXPECT_EQ(library().explorerPath(childNamed(library().root()->homeItem(), "Set.xml")), home.file("Set.xml"));
}

TEST_F(BrowsersGuiTest, RevealFileAddsTheSavedFileFirstAndSelectsIt) {
    touch(home.file("New.xml"));
    // New.xml was made after the scan. Revealing it inserts it as Home's first row and selects it.
    Gui::TreeItem* row = library().revealFile(home.file("New.xml"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(library().root()->homeItem()->child(0), row);
    EXPECT_TRUE(row->isSelected());
    EXPECT_EQ(library().revealFile(home.file("Set.xml"))->text(), "Set.xml");
    // A path under no listed root finds nothing.
    EXPECT_EQ(library().revealFile("/nowhere/listed/x.xml"), nullptr);
    // A backslash is part of a file's name.
    touch(home.file("a\\b.xml"));
    Gui::TreeItem* slashed = library().revealFile(home.file("a\\b.xml"));
    ASSERT_NE(slashed, nullptr);
    EXPECT_EQ(slashed->text(), "a\\b.xml");
    EXPECT_EQ(slashed->parent(), library().root()->homeItem());
    // A second reveal returns the same row rather than adding another.
    EXPECT_EQ(library().revealFile(home.file("a\\b.xml")), slashed);
}

TEST_F(BrowsersGuiTest, APreferencesChangeOfHomeRefreshesKeepingTheDemoFolder) {
    ::mkdir(home.file("other").c_str(), 0755);
    touch(home.file("other/Other.xml"));
    // The same home: nothing is rebuilt.
    FileSystemItem* before = library().root()->homeItem();
    FXR::Notifications::Hub::instance().publish(std::make_shared<FXR::PreferencesChanged>());
    EXPECT_EQ(library().root()->homeItem(), before);
    // Only the library's home key changes, so only the library follows: its Home moves, the
    // demonstration folder stays first, and the file browser's Home stays the temporary HOME.
    h->application.settings()->set("CustomXmlBrowser.HomeDirectory", home.file("other"));
    FXR::Notifications::Hub::instance().publish(std::make_shared<FXR::PreferencesChanged>());
    settle();
    EXPECT_EQ(library().root()->homePath(), home.file("other"));
    EXPECT_EQ(rootRows(library()), "Demo Metadata Selection Files\nHome\nLocal Drive  /\n");
    EXPECT_NE(childNamed(library().root()->homeItem(), "Other.xml"), nullptr);
    EXPECT_EQ(clips().root()->homePath(), home.path());
}

}  // namespace file_system_gui_test
}  // namespace
