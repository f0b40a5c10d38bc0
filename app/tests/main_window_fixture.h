// The main window in the test's process: the SDL application "FXR" and FXR::MainWindow on
// it, built, with a scripted file-dialog provider, counting its layouts. HOME must point at
// a temporary folder while it lives (the settings file goes there).
#pragma once

#include "app/main_window.h"
#include "gpu/device_context.h"
#include "gui/core/application_windows.h"
#include "gui/core/file_dialog.h"
#include "gui/testing/tests/harness_fixture.h"
#include "testing/support/tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace app_test {

class CountingMainWindow : public FXR::MainWindow {
public:
    using FXR::MainWindow::MainWindow;
    void refreshLayout() override {
        ++layouts;
        FXR::MainWindow::refreshLayout();
    }
    int layouts = 0;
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
        return harness_test::runFramesUntil([this] { frame(); }, done, giveUp);
    }

    pylon::OpenGlDeviceContext device;
    Gui::ApplicationWindows application;
    CountingMainWindow window;
    Gui::FileDialog::ScriptedProvider* dialogs = nullptr;
};

// For real X input (xdotool) on the process's private display: shows the window, waits until
// it has its place on the screen, then raises and focuses it through xdo (a runner of
// xdotool with the given arguments). Use with ASSERT_NO_FATAL_FAILURE.
template <class Xdo>
void showForRealInput(MainWindowHarness& h, Xdo&& xdo) {
    h.show();
    ASSERT_TRUE(h.runUntil([&] { return h.window.position().x > 0; }, std::chrono::seconds(10)));
    std::string out;
    ASSERT_EQ(fixtures::runTool({"xdotool", "search", "--sync", "--name", "^FXR 4.4.0.0"}, out), 0) << out;
    const std::string id = out.substr(0, out.find('\n'));
    xdo(std::vector<std::string>{"windowraise", id});
    xdo(std::vector<std::string>{"windowfocus", "--sync", id});
}

}  // namespace app_test
