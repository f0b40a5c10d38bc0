// The main window driven by real X input (xdotool) on the process's own X server: the base
// fixture of the main window's x_input tests. SetUp skips (or fails under CI=true) where
// xdotool or Xvfb is missing, builds the main window with HOME in a temporary folder, shows
// it and raises and focuses it; TearDown releases the modifiers and moves the pointer away.
#pragma once

#include "app/tests/main_window_fixture.h"
#include "foundation/tests/scoped_env.h"
#include "testing/gui/private_display.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace app_test {

class MainWindowXInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string reason = fixtures::xInputSkipReason(); !reason.empty()) FERRULE_SKIP_MISSING(reason);
        env.set("HOME", homePath().c_str());
        app_test::pinInputPath(homePath());
        h = std::make_unique<MainWindowHarness>();
        h->show();
        ASSERT_TRUE(h->runUntil([&] { return h->window.position().x > 0; }, std::chrono::seconds(10)));
        std::string out;
        ASSERT_EQ(fixtures::runTool({"xdotool", "search", "--sync", "--name", "^FXR 4.4.0.0"}, out), 0) << out;
        const std::string id = out.substr(0, out.find('\n'));
        xdo({"windowraise", id});
        xdo({"windowfocus", "--sync", id});
    }

    void TearDown() override {
        std::string ignored;
        fixtures::runTool({"xdotool", "keyup", "alt", "shift", "ctrl"}, ignored);
        fixtures::runTool({"xdotool", "mousemove", "0", "0"}, ignored);
        h.reset();
    }

    // Runs xdotool while the window keeps reading its input (a typed character may be mapped
    // only for a moment), then draws a few frames.
    void xdo(const std::vector<std::string>& args) {
        std::string said;
        EXPECT_EQ(fixtures::runXdotool(args, said, [this] { h->application.processInput(2); }), 0) << said;
        for (int i = 0; i < 4; ++i) h->frame(5);
    }
    // Moves the pointer to a point of the window.
    void pointTo(int x, int y) {
        const Gui::Xy<int> at = h->window.position();
        xdo({"mousemove", "--sync", std::to_string(at.x + x), std::to_string(at.y + y)});
    }

    // HOME for the window: a temporary folder of the test's own unless a fixture names another.
    virtual std::string homePath() const { return home.path(); }

    fixtures::TempDir home;
    ScopedEnv env;
    std::unique_ptr<MainWindowHarness> h;
};

}  // namespace app_test
