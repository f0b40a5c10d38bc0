// A harness page driven by real X input (xdotool) on the process's own X server: the test
// fixture of the pages' x_input tests. A test derives from XInputPageTest and calls
// startPage(name) in its SetUp; the fixture skips (or fails under CI=true) where xdotool or
// Xvfb is missing, builds the harness window on the page with HOME in a temporary folder,
// raises and focuses it, and on tear-down releases the modifiers and moves the pointer away.
#pragma once

#include "foundation/tests/scoped_env.h"
#include "gui/testing/tests/harness_fixture.h"
#include "testing/gui/private_display.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace harness_test {

class XInputPageTest : public ::testing::Test {
protected:
    void startPage(const std::string& name) {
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
        pointTo(600, 400);
        xdo({"windowfocus", "--sync", id});
    }

    void TearDown() override {
        std::string ignored;
        fixtures::runTool({"xdotool", "keyup", "alt", "shift", "ctrl"}, ignored);
        fixtures::runTool({"xdotool", "mousemove", "0", "0"}, ignored);
        h.reset();
    }

    // Runs xdotool while the window keeps taking its input, then lets it take the rest: a
    // character missing from the key map is typed through a spare key code that xdotool maps
    // only for a moment, so the window must read the key while the mapping holds. xdotool
    // reads the characters it types from its arguments in a UTF-8 locale.
    void xdo(std::vector<std::string> args) {
        if (!args.empty() && args[0] == "mousemove_relative") atX = atY = -1;
        args.insert(args.begin(), "xdotool");
        std::string said;
        int status = -1;
        {
            ScopedEnv utf8;
            utf8.set("LC_ALL", "C.UTF-8");
            std::future<int> run = std::async(std::launch::async, [&] { return fixtures::runTool(args, said); });
            while (run.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) h->frame(5);
            status = run.get();
        }
        EXPECT_EQ(status, 0) << said;
        for (int i = 0; i < 4; ++i) h->frame(5);
    }
    // Moves the pointer to a point of the window. --sync waits for the pointer to move, so a
    // move to where it is would wait in vain.
    void pointTo(int x, int y) {
        if (x == atX && y == atY) return;
        xdo({"mousemove", "--sync", screenX(x), screenY(y)});
        atX = x;
        atY = y;
    }
    void click(int x, int y) {
        pointTo(x, y);
        xdo({"click", "1"});
    }
    void drag(int fromX, int fromY, int toX, int toY) {
        pointTo(fromX, fromY);
        xdo({"mousedown", "1"});
        pointTo((fromX + toX) / 2, (fromY + toY) / 2);
        pointTo(toX, toY);
        xdo({"mouseup", "1"});
    }
    // Draws for a while as the main loop does (past the double-click time, or a pause that
    // a replay keeps too).
    void idle(int ms) {
        const auto resume = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < resume) h->frame();
    }
    std::string screenX(int x) const { return std::to_string(h->x + x); }
    std::string screenY(int y) const { return std::to_string(h->y + y); }

    fixtures::TempDir home;
    ScopedEnv env;
    std::unique_ptr<Harness> h;

private:
    int atX = -1;
    int atY = -1;
};

}  // namespace harness_test
