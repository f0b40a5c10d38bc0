// The fixture of the tests that drive a harness page with real X input (xdotool) on the
// process's own X server: the harness window on the page, raised and focused under a title of
// its own, and the moves, clicks and drags in the page's coordinates. A test skips where
// xdotool or Xvfb is missing (scripts/install-deps installs both; under CI=true it fails).
#pragma once

#include "foundation/tests/scoped_env.h"
#include "gui/testing/tests/harness_fixture.h"
#include "testing/gui/private_display.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace harness_test {

template <class PageType>
class XInputPageTest : public testing::Test {
protected:
    // The page's name in the harness.
    explicit XInputPageTest(std::string pageName) : pageName_(std::move(pageName)) {}

    void SetUp() override {
        // The private display starts with the first test, before the process's first window.
        if (const std::string reason = fixtures::xInputSkipReason(); !reason.empty()) FERRULE_SKIP_MISSING(reason);
        env.set("HOME", home.path().c_str());
        h = std::make_unique<Harness>(pageName_);
        page = dynamic_cast<PageType*>(h->window.pageObject());
        ASSERT_NE(page, nullptr);
        const std::string title = "ferrule " + pageName_ + " page " + std::to_string(getpid());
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
    void click(int x, int y, const char* button = "1") {
        pointTo(x, y);
        xdo({"click", button});
    }
    void drag(int fromX, int fromY, int toX, int toY) {
        pointTo(fromX, fromY);
        xdo({"mousedown", "1"});
        pointTo((fromX + toX) / 2, (fromY + toY) / 2);
        pointTo(toX, toY);
        xdo({"mouseup", "1"});
    }
    std::string screenX(int x) const { return std::to_string(h->x + x); }
    std::string screenY(int y) const { return std::to_string(h->y + y); }
    // The pointer's place on the screen.
    std::pair<int, int> pointer() {
        std::string out;
        EXPECT_EQ(fixtures::runTool({"xdotool", "getmouselocation", "--shell"}, out), 0) << out;
        std::map<std::string, int> values;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        }
        return {values["X"], values["Y"]};
    }

    fixtures::TempDir home;
    ScopedEnv env;
    std::unique_ptr<Harness> h;
    PageType* page = nullptr;

private:
    std::string pageName_;
};

}  // namespace harness_test
