// A harness page driven by real X input (xdotool) on the process's own X server: the base of
// the pages' real-input tests. openPage builds the harness on a page, names its window and
// raises and focuses it; the helpers move the pointer to points of the window, click and run
// xdotool, each followed by a few frames so that the window takes what was sent. TearDown
// lets go of the modifier keys and moves the pointer away. A test skips (fails under CI) where
// xdotool or Xvfb is missing.
#pragma once

#include "foundation/tests/scoped_env.h"
#include "gui/testing/tests/harness_fixture.h"
#include "testing/gui/private_display.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace harness_test {

class XInputPage : public testing::Test {
protected:
    // Call from SetUp; check HasFatalFailure or IsSkipped afterwards.
    void openPage(const std::string& name) {
        // The private display starts with the first test, before the process's first window.
        if (const std::string reason = fixtures::xInputSkipReason(); !reason.empty()) FERRULE_SKIP_MISSING(reason);
        env.set("HOME", home.path().c_str());
        h = std::make_unique<Harness>(name);
        const std::string title = "ferrule " + name + " page " + std::to_string(getpid());
        h->window.setTitle(title);
        for (int i = 0; i < 5; ++i) h->frame(10);
        std::string out;
        ASSERT_EQ(fixtures::runTool({"xdotool", "search", "--sync", "--name", title}, out), 0) << out;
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

    // Runs xdotool, then lets the window take what it sent.
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        std::string said;
        EXPECT_EQ(fixtures::runTool(args, said), 0) << said;
        for (int i = 0; i < 4; ++i) h->frame(5);
    }
    // Moves the pointer to a point of the window.
    void pointTo(int x, int y) { xdo({"mousemove", "--sync", screenX(x), screenY(y)}); }
    void click(int x, int y) {
        pointTo(x, y);
        xdo({"click", "1"});
    }
    // Frames for a while (a pause longer than the double-click time keeps two clicks apart,
    // also in a replay).
    void idle(int ms) {
        const auto resume = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < resume) h->frame();
    }
    std::string screenX(int x) const { return std::to_string(h->x + x); }
    std::string screenY(int y) const { return std::to_string(h->y + y); }

    fixtures::TempDir home;
    ScopedEnv env;
    std::unique_ptr<Harness> h;
};

}  // namespace harness_test
