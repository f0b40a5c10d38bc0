// The main window in the test's process: the SDL application "FXR" and FXR::MainWindow on
// it, built, with a scripted file-dialog provider, counting its layouts. HOME must point at
// a temporary folder while it lives (the settings file goes there).
#pragma once

#include "app/file_system.h"
#include "app/main_window.h"
#include "app/program_main.h"
#include "gpu/device_context.h"
#include "gui/core/application_windows.h"
#include "gui/core/file_dialog.h"
#include "foundation/tests/scoped_env.h"
#include "gui/testing/tests/harness_fixture.h"
#include "platform/drive_list.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace app_test {

// Writes a settings file into the home folder that gives the extraction page the input path
// "clip": the page otherwise shows the home folder, a new temporary path each run, and
// screenshots taken in different runs would differ.
inline void pinInputPath(const std::string& home) {
    std::ofstream(home + "/com.kelm.FXR.config")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<InputLocator><Path>clip</Path></InputLocator>\n";
}

// The process's current folder is the given one for the holder's life. Recordings that save
// a file answer the dialog with a name relative to it, so that the path the window shows is
// the same in every run.
struct ScopedCurrentFolder {
    explicit ScopedCurrentFolder(const std::string& folder) : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedCurrentFolder() { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
};

// HOME is a temporary folder for the holder's life, with the page's input path pinned in
// it (see pinInputPath).
struct PinnedHome {
    explicit PinnedHome(const fixtures::TempDir& home) : PinnedHome(home.path()) {}
    explicit PinnedHome(const std::string& home) {
        env.set("HOME", home.c_str());
        pinInputPath(home);
    }
    ScopedEnv env;
};

class CountingMainWindow : public FXR::MainWindow {
public:
    using FXR::MainWindow::MainWindow;
    void refreshLayout() override {
        ++layouts;
        FXR::MainWindow::refreshLayout();
    }
    // Every key the window was given, with its modifiers.
    void keyDownEvent(Gui::KeyEvent& event) override {
        keysDown.emplace_back(event.key(), event.modifiers());
        FXR::MainWindow::keyDownEvent(event);
    }
    // The usable client area of a screen of this size when set (tests of small screens), the
    // display's otherwise.
    static inline Gui::Xy<int> screen{0, 0};
    Gui::Xy<int> usableClientArea() override {
        return screen.x > 0 ? screen : FXR::MainWindow::usableClientArea();
    }
    int layouts = 0;
    std::vector<std::pair<Gui::KeyEvent::KeyInfo, uint8_t>> keysDown;
};

// The browsers list one drive, "/", whatever the machine mounts; the program's path is the
// test program's, beside the built ferrule, so the selection library shows the
// demonstration folder as the program does.
struct FakeDrives {
    FakeDrives() {
        char self[4096] = {};
        if (::readlink("/proc/self/exe", self, sizeof self - 1) > 0) FXR::programPath = self;
        platform::setDriveSource(std::make_shared<platform::FakeDriveSource>(
            std::vector<platform::Drive>{{"/", "", platform::DriveType::Local}}));
    }
    ~FakeDrives() { platform::setDriveSource(nullptr); }
};

struct MainWindowHarness {
    MainWindowHarness() : application("FXR", device), window(application) {
        auto provider = std::make_unique<Gui::FileDialog::ScriptedProvider>();
        dialogs = provider.get();
        window.setFileDialogProvider(std::move(provider));
        window.build();
    }

    void show() {
        window.show();
        for (int i = 0; i < 10; ++i) frame(10);
    }

    void frame(int waitMs = 16) {
        window.render();
        application.processInput(waitMs);
    }

    template <class Pred>
    bool runUntil(Pred done, std::chrono::seconds giveUp = std::chrono::seconds(30)) {
        return harness_test::runWantedFramesUntil(window, application, done, giveUp);
    }

    FakeDrives drives;
    pylon::OpenGlDeviceContext device;
    Gui::ApplicationWindows application;
    CountingMainWindow window;
    Gui::FileDialog::ScriptedProvider* dialogs = nullptr;
};

// A copy of a kept recording in `home`, played on the harness's window to its end, with
// what the replay printed.
struct KeptReplay {
    std::string copy;
    std::string out;
};

inline KeptReplay replayKeptCopy(MainWindowHarness& h, const std::string& kept, const fixtures::TempDir& home) {
    KeptReplay replay;
    replay.copy = harness_test::keptCopy(kept, home);
    testing::internal::CaptureStdout();
    h.window.playGuiTest(replay.copy);
    h.application.run();
    replay.out = testing::internal::GetCapturedStdout();
    return replay;
}

// A test with the main window built on a temporary HOME.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        env.set("HOME", home.path().c_str());
        h = std::make_unique<MainWindowHarness>();
    }
    void TearDown() override { h.reset(); }

    fixtures::TempDir home;
    ScopedEnv env;
    std::unique_ptr<MainWindowHarness> h;
};

}  // namespace app_test
