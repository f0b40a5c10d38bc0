// A harness page driven by real X input (xdotool) on the process's own X server: the test
// fixture of the pages' x_input tests. A test derives from XInputPageTest and calls
// startPage(name) in its SetUp; the fixture skips (or fails under CI=true) where xdotool or
// Xvfb is missing, builds the harness window on the page with HOME in a temporary folder,
// raises and focuses it, and on tear-down releases the modifiers and moves the pointer away.
// The recording helpers make the kept recordings of the pages' replay tests.
#pragma once

#include "foundation/tests/scoped_env.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"
#include "gui/testing/tests/harness_fixture.h"
#include "testing/gui/private_display.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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

    // Runs xdotool while the window keeps taking its input, then draws and lets it take the
    // rest: a character missing from the key map is typed through a spare key code that
    // xdotool maps only for a moment, so the window must read the key while the mapping holds
    // (it reads input alone meanwhile, no frames, to keep up on a loaded machine).
    void xdo(std::vector<std::string> args) {
        if (!args.empty() && args[0] == "mousemove_relative") atX = atY = -1;
        std::string said;
        EXPECT_EQ(fixtures::runXdotool(args, said, [this] { h->application.processInput(2); }), 0) << said;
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
    // Types text. A character missing from the key map stays mapped for half the delay after
    // its key, which is long enough for the window to read it on a loaded machine.
    void type(const std::string& text) { xdo({"type", "--delay", "1000", text}); }
    void click(int x, int y) {
        pointTo(x, y);
        pressHere({"click", "1"});
    }
    void drag(int fromX, int fromY, int toX, int toY) {
        pointTo(fromX, fromY);
        pressHere({"mousedown", "1"});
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
    // Starts recording with the record key (F8); the recorded screenshots are counted from
    // here on.
    void startRecording() {
        Gui::GuiTestHandler& handler = *h->window.testHandler();
        shots_ = std::make_shared<int>(0);
        handler.screenshotFinished.connect([count = shots_] { ++*count; });
        xdo({"key", "F8"});
        ASSERT_TRUE(h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Recording; },
                                std::chrono::seconds(10)));
    }
    // Records a screenshot and waits until it is taken. With pauses, it waits over the
    // double-click time before and long after: a replay waits that long (and a second more)
    // for its screenshot before it plays the next event, even on a loaded machine.
    void recordScreenshot(bool pauses) {
        if (pauses) idle(400);
        const int before = *shots_;
        h->window.testHandler()->takeScreenshot();
        ASSERT_TRUE(h->runUntil([&] { return *shots_ == before + 1; }));
        if (pauses) idle(1500);
    }
    // Stops recording with Esc, saves the recording through the scripted file dialog and
    // returns its events. FERRULE_KEEP_RECORDING=<path> copies the file there.
    std::vector<Gui::TestEvent> stopRecording(int32_t width, int32_t height) {
        Gui::GuiTestHandler& handler = *h->window.testHandler();
        const std::string path = home.file("recorded.xml");
        h->dialogs->answers.push_back({path});
        xdo({"key", "Escape"});
        EXPECT_TRUE(
            h->runUntil([&] { return handler.state() == Gui::GuiTestHandler::Idle; }, std::chrono::seconds(10)));
        Gui::GuiTestFile file(path, 0, 0, "", true);
        EXPECT_EQ(file.windowWidth(), width);
        EXPECT_EQ(file.windowHeight(), height);
        if (const char* keep = std::getenv("FERRULE_KEEP_RECORDING"))
            std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
        return file.events();
    }

    // Presses where the pointer is; a press at the place of the last one waits out the
    // double-click time, so that it stays a press of its own.
    void pressHere(const std::vector<std::string>& args) {
        const auto now = std::chrono::steady_clock::now();
        if (atX == lastPressX && atY == lastPressY && now - lastPress < std::chrono::milliseconds(400))
            idle(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      lastPress + std::chrono::milliseconds(400) - now)
                                      .count()));
        xdo(args);
        lastPress = std::chrono::steady_clock::now();
        lastPressX = atX;
        lastPressY = atY;
    }

    std::string screenX(int x) const { return std::to_string(h->x + x); }
    std::string screenY(int y) const { return std::to_string(h->y + y); }

    fixtures::TempDir home;
    ScopedEnv env;
    std::unique_ptr<Harness> h;

private:
    std::shared_ptr<int> shots_ = std::make_shared<int>(0);
    int atX = -1;
    int atY = -1;
    std::chrono::steady_clock::time_point lastPress;
    int lastPressX = -1;
    int lastPressY = -1;
};

}  // namespace harness_test
