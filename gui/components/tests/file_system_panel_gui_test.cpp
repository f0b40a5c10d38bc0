// The file-system panel on the harness window with fake drives: a folder of every kind of
// clip row (one of a 100,000-frame sequence) drawn at the tree's row height (a golden frame:
// each icon inside its own row),
// and drives that come and go through the application's mount watcher while the panel's
// listener is started, and not once it is stopped. Needs a display.
#include "gui/components/file_system_listener.h"
#include "gui/components/file_system_panel.h"
#include "gui/components/file_system_scanner.h"
#include "gui/components/tests/component_suite.h"
#include "gui/widgets/tree.h"
#include "platform/drive_list.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace file_system_panel_gui_test {

using GuiComponents::FileSystemItem;
using GuiComponents::FileSystemPanel;

class FileSystemPanelTest : public components_test::ComponentSuite {
protected:
    static void SetUpTestSuite() { startHarness("tree"); }
    static void TearDownTestSuite() { stopHarness(); }

    FileSystemPanelTest() { platform::setDriveSource(drives); }
    ~FileSystemPanelTest() override {
        panel.reset();
        h->window.pageObject()->setVisible(true);
        platform::setDriveSource(nullptr);
    }

    // The clip browser's listing on the whole window, over the page.
    void makePanel() {
        h->window.pageObject()->setVisible(false);
        panel = std::make_unique<FileSystemPanel>(&h->window, "Test.HomeDirectory");
        panel->setPosition(0, 0, true);
        panel->setSize(h->width, h->height);
        GuiComponents::FileSystemScanner& scanner = *panel->scanner();
        scanner.setListSidecarsAndDpx(true);
        scanner.setExtraExtensions({".mov", ".dpx", ".DPX", ".krf", ".krfmd", ".mxf", ".exr", ".krx"});
        scanner.start();
        EXPECT_TRUE(h->runUntil([&] { return idle(); }));
    }
    bool idle() { return panel->scanner()->isIdle(); }

    std::string rootRows() {
        std::string text;
        std::lock_guard<std::recursive_mutex> lock(panel->tree()->mutex());
        for (int32_t i = 0; i < panel->root()->childCount(); ++i) text += panel->root()->child(i)->text() + "\n";
        return text;
    }

    std::shared_ptr<platform::FakeDriveSource> drives = std::make_shared<platform::FakeDriveSource>(
        std::vector<platform::Drive>{{"/", "", platform::DriveType::Local}});
    std::unique_ptr<FileSystemPanel> panel;
};

void touch(const std::string& path) { ::close(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)); }

TEST_F(FileSystemPanelTest, EveryKindOfRowDrawsItsIconInsideItsRow) {
    const std::string clips = home->file("clips");
    ::mkdir(clips.c_str(), 0755);
    char name[64];
    // A001C003 has 100,000 frames: one row all the same.
    for (int n = 1; n <= 100000; ++n) {
        std::snprintf(name, sizeof name, "/A001C003_%06d.krf", n);
        touch(clips + name);
    }
    // B002C001 misses its second frame.
    for (int n : {1, 3, 4}) {
        std::snprintf(name, sizeof name, "/B002C001_%04d.krf", n);
        touch(clips + name);
    }
    for (const char* file : {"/Clip.mov", "/Single.dpx", "/Shot_0001.DPX", "/Shot_0002.DPX", "/Text.mxf", "/Notes.xml"})
        touch(clips + file);
    ::mkdir((clips + "/day2").c_str(), 0755);
    makePanel();
    auto* folder = dynamic_cast<FileSystemItem*>(panel->root()->findItem(clips, -1, false));
    ASSERT_NE(folder, nullptr);
    folder->setExpanded(true, true, 0);
    ASSERT_TRUE(h->runUntil([&] { return idle() && folder->isScanned(); }));
    std::string icons;
    for (int32_t i = 0; i < folder->childCount(); ++i)
        icons += folder->child(i)->text() + " " + static_cast<FileSystemItem*>(folder->child(i))->iconName() + "\n";
    EXPECT_EQ(icons,
              "day2 TreeIconFolder\n"
              "A001C003_[000001-100000].krf KelmrawClip\n"
              "B002C001_[0001-0004].krf TreeIconClipBroken\n"
              "Clip.mov ProResClip\n"
              "Shot_[0001-0002].DPX TreeIconMultipleFrames\n"
              "Single.dpx TreeIconSingleFrame\n"
              "Text.mxf KelmrawClip\n");
    h->frame();
    const fixtures::RgbaImage frame = h->grabFrame();
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/file_system_panel_rows.png", frame,
                                harness_test::goldenTolerance(frame.width, frame.height));
}

TEST_F(FileSystemPanelTest, DrivesComeAndGoWhileTheListenerIsStarted) {
    makePanel();
    int changes = 0;
    panel->listener()->changed.connect([&] { ++changes; });
    int signalled = 0;
    const boost::signals2::scoped_connection relay = h->application.drivesChanged.connect([&] { ++signalled; });
    // Started by the panel already: a second start makes no second relay.
    panel->listener()->start();
    EXPECT_TRUE(panel->listener()->isStarted());
    drives->setDrives({{"/", "", platform::DriveType::Local}, {"/media/u/Data", "Data", platform::DriveType::Local}});
    h->window.mountWatcher().trigger();
    EXPECT_TRUE(h->runUntil([&] { return signalled == 1; }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rootRows(), "Home\nLocal Drive  /\nData  /media/u/Data\n");

    panel->listener()->stop();
    drives->setDrives({{"/", "", platform::DriveType::Local}});
    h->window.mountWatcher().trigger();
    EXPECT_TRUE(h->runUntil([&] { return signalled == 2; }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rootRows(), "Home\nLocal Drive  /\nData  /media/u/Data\n");
}

}  // namespace file_system_panel_gui_test
}  // namespace
