// The SDL main window driven by real X input: xdotool presses keys and buttons through the
// X server's test extension, and the events travel the whole way (X server, SDL, the
// window's translation, the key mapper) to the tree.
//
// Each test process starts an X server of its own (fixtures::startPrivateDisplay) before
// its first window. The tests skip where xdotool or Xvfb is missing (scripts/install-deps
// installs both).
#include "foundation/tests/scoped_env.h"
#include "gui/core/application_windows.h"
#include "gui/core/window_windows.h"
#include "platform/gui/input.h"
#include "testing/gui/gui_fixtures.h"
#include "testing/gui/private_display.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace keys = platform::gui::keys;
using Clock = std::chrono::steady_clock;

// Runs xdotool with the arguments in a UTF-8 locale (it reads the characters it types from
// its arguments); the caller pumps its events while it runs.
class Xdotool {
public:
    explicit Xdotool(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<std::string> env{"LC_ALL=C.UTF-8"};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, "xdotool", nullptr, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    }
    ~Xdotool() {
        if (pid_ > 0 && !finished_) waitpid(pid_, nullptr, 0);
    }

    bool started() const { return pid_ > 0; }
    // True once xdotool has ended; ok tells whether it succeeded.
    bool finished() {
        if (finished_ || pid_ <= 0) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            finished_ = true;
            ok_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        return finished_;
    }
    bool ok() const { return ok_; }

private:
    pid_t pid_ = -1;
    bool finished_ = false;
    bool ok_ = false;
};

class MainWindow : public fixtures::NullSkin<Gui::WindowWindows> {
public:
    using fixtures::NullSkin<Gui::WindowWindows>::NullSkin;
};

class XInputTest : public testing::Test {
protected:
    void SetUp() override {
        // The private display starts with the first test, before the process's first window.
        if (const std::string reason = fixtures::xInputSkipReason(); !reason.empty()) FERRULE_SKIP_MISSING(reason);
        env.set("HOME", home.path().c_str());
        application = std::make_unique<Gui::ApplicationWindows>("ferrule_x_input_test", device);
        window = std::make_unique<MainWindow>(application.get());
        window->initialize();
        target = std::make_unique<fixtures::TestObject>(window.get());
        target->setSize(window->width(), window->height());
        target->onEvent = [this](Gui::Event& event) { record(event); };
        window->show();
        // Without a window manager, showing the window gives it the keyboard focus.
        for (int i = 0; i < 10; ++i) application->processInput(20);
        platform::gui::windowPosition(window->hwnd(), left, top);
    }

    void TearDown() override {
        target.reset();
        window.reset();
        application.reset();
    }

    // One line per event that reached the tree.
    void record(Gui::Event& event) {
        const std::string kind = target->records.back().kind;
        std::ostringstream line;
        line << kind;
        if (auto* mouse = dynamic_cast<Gui::MouseEvent*>(&event)) {
            line << ' ' << mouse->x() << ',' << mouse->y() << " b" << mouse->button();
            if (kind == "scroll") line << " s" << mouse->scroll().y;
            line << " m" << int(mouse->modifiers());
        } else if (auto* key = dynamic_cast<Gui::KeyEvent*>(&event)) {
            const Gui::KeyEvent::KeyInfo info = key->key();
            line << ' ' << int(info.keyCode) << " '" << std::string(info.text, strnlen(info.text, 4)) << "'"
                 << (info.isCommandKey ? " cmd" : "") << " m" << int(key->modifiers());
        }
        seen.push_back(line.str());
    }

    // Runs xdotool and hands the window everything that comes until it has ended, at least
    // `expected` events of the kinds listed have arrived, and nothing more came for a while.
    // Returns the events of those kinds. busy: the loop reads nothing until xdotool has
    // ended, as when a long frame keeps it away from its input.
    std::vector<std::string> drive(const std::vector<std::string>& arguments, const std::vector<std::string>& kinds,
                                   size_t expected, bool busy = false) {
        seen.clear();
        Xdotool xdotool(arguments);
        EXPECT_TRUE(xdotool.started());
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (busy && !xdotool.finished() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<std::string> kept;
        for (;;) {
            const bool ended = xdotool.finished();
            const bool any = application->processInput(ended ? 100 : 10);
            kept = only(kinds);
            if ((ended && kept.size() >= expected && !any) || Clock::now() > deadline) break;
        }
        EXPECT_TRUE(xdotool.finished() && xdotool.ok()) << "xdotool failed";
        return kept;
    }

    std::vector<std::string> only(const std::vector<std::string>& kinds) const {
        std::vector<std::string> kept;
        for (const std::string& line : seen)
            for (const std::string& kind : kinds)
                if (line.compare(0, kind.size() + 1, kind + " ") == 0) kept.push_back(line);
        return kept;
    }

    // A pointer position in screen coordinates from one in the window.
    std::string screenX(int x) const { return std::to_string(left + x); }
    std::string screenY(int y) const { return std::to_string(top + y); }

    fixtures::TempDir home;
    ScopedEnv env;
    pylon::OpenGlDeviceContext device;
    std::unique_ptr<Gui::ApplicationWindows> application;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<fixtures::TestObject> target;
    std::vector<std::string> seen;
    int left = 0;
    int top = 0;
};

TEST_F(XInputTest, KeysReachTheTreeAsTheKeyTable) {
    struct Case {
        std::vector<std::string> xdotool;
        std::vector<std::string> downs;
    };
    const Case cases[] = {
        {{"key", "a"}, {"keyDown 97 'a' m0"}},
        {{"key", "shift+a"}, {"keyDown 145 '' cmd m1", "keyDown 65 'A' m1"}},
        // SDL sends no text with Ctrl: it comes from the key.
        {{"key", "ctrl+a"}, {"keyDown 146 '' cmd m2", "keyDown 97 'a' m2"}},
        {{"key", "ctrl+shift+k"}, {"keyDown 146 '' cmd m2", "keyDown 145 '' cmd m3", "keyDown 75 'K' m3"}},
        {{"key", "F5"}, {"keyDown 137 '' cmd m0"}},
        {{"key", "Prior"}, {"keyDown 0 '\xEF\x9C\xAC' cmd m0"}},
        // Twice, so the lock is off again.
        {{"key", "Num_Lock", "Num_Lock"}, {"keyDown 144 '' m0", "keyDown 144 '' m0"}},
        {{"key", "space"}, {"keyDown 32 ' ' m0"}},
        // A character the key map lacks: xdotool maps it to a spare key code for a moment,
        // and SDL sends its text without a key-down.
        {{"type", "--delay", "200", "\xC3\xA4"}, {"keyDown 228 '\xC3\xA4' m0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdotool[1]);
        EXPECT_EQ(drive(c.xdotool, {"keyDown"}, c.downs.size()), c.downs);
    }
}

TEST_F(XInputTest, ReleasingOneShiftWhileTheOtherIsHeldIsDropped) {
    testing::internal::CaptureStdout();
    const std::vector<std::string> events =
        drive({"keydown", "Shift_L", "keydown", "Shift_R", "keyup", "Shift_L", "keyup", "Shift_R"},
              {"keyDown", "keyUp"}, 3);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(events, (std::vector<std::string>{"keyDown 145 '' cmd m1", "keyDown 145 '' cmd m1", "keyUp 145 '' cmd m0"}));
    EXPECT_NE(out.find("keyrelease ignored, key is still down\n"), std::string::npos) << out;
}

// Keys read in one go after the loop was busy: each keeps the modifiers held when it was
// pressed, not those of the last key read.
TEST_F(XInputTest, KeysReadAfterABusyFrameKeepTheirModifiers) {
    struct Case {
        std::vector<std::string> xdotool;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"key", "shift+a"}, {"keyDown 145 '' cmd m1", "keyDown 65 'A' m1", "keyUp 145 '' cmd m0", "keyUp 97 '' m0"}},
        {{"keydown", "Shift_L", "keydown", "Shift_R", "keyup", "Shift_L", "keyup", "Shift_R"},
         {"keyDown 145 '' cmd m1", "keyDown 145 '' cmd m1", "keyUp 145 '' cmd m0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdotool[1]);
        testing::internal::CaptureStdout();
        const std::vector<std::string> events = drive(c.xdotool, {"keyDown", "keyUp"}, c.expected.size(), true);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(events, c.expected);
    }
}

TEST_F(XInputTest, ButtonsWheelAndMiddleDragReachTheTree) {
    const std::string x = screenX(40);
    const std::string y = screenY(50);
    struct Case {
        const char* name;
        std::vector<std::string> xdotool;
        std::vector<std::string> kinds;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"left", {"mousemove", x, y, "click", "1"}, {"press", "release"}, {"press 40,50 b0 m0", "release 40,50 b0 m0"}},
        {"right", {"click", "3"}, {"press", "release"}, {"press 40,50 b1 m0", "release 40,50 b1 m0"}},
        {"middle makes no press", {"click", "2"}, {"press", "release"}, {}},
        {"wheel notch up", {"click", "4"}, {"scroll"}, {"scroll 40,50 b0 s10 m0"}},
        {"wheel notch down", {"click", "5"}, {"scroll"}, {"scroll 40,50 b0 s-10 m0"}},
        {"middle drag", {"mousedown", "2", "mousemove", screenX(60), y, "mouseup", "2"}, {"move"}, {"move 60,50 b1 m0"}},
        {"middle drag with Shift",
         {"keydown", "shift", "mousedown", "2", "mousemove", x, y, "mouseup", "2", "keyup", "shift"},
         {"move"},
         {"move 40,50 b0 m1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drive(c.xdotool, c.kinds, c.expected.size()), c.expected);
    }
}

// What SDL itself makes of real keys, below the window: the key-down carries the text that
// follows it; with Ctrl no text comes; a character typed through a spare key code comes as
// text alone.
TEST_F(XInputTest, SdlPairsTextWithKeysSendsNoneWithCtrlAndTextAloneForSpareKeyCodes) {
    using platform::gui::InputKind;
    struct Case {
        std::vector<std::string> xdotool;
        std::string expected;  // the key-downs of letters and the text events, in order
    };
    const Case cases[] = {
        {{"key", "a"}, "down a 'a';"},
        {{"key", "ctrl+a"}, "down a '';"},
        {{"type", "--delay", "200", "\xC3\xA4"}, "text '\xC3\xA4';"},
    };
    // The window is shown (it has the focus); its events are read here, not handed to it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdotool[1]);
        Xdotool xdotool(c.xdotool);
        ASSERT_TRUE(xdotool.started());
        std::string got;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        platform::gui::InputEvent event;
        for (;;) {
            const bool ended = xdotool.finished();
            const bool any = platform::gui::nextInput(event, ended ? 100 : 10);
            if (any && event.kind == InputKind::KeyDown && event.key >= keys::A && event.key <= keys::Z)
                got += std::string("down ") + char('a' + (event.key - keys::A)) + " '" + event.text + "';";
            if (any && event.kind == InputKind::Text) got += "text '" + event.text + "';";
            if ((ended && !any) || Clock::now() > deadline) break;
        }
        EXPECT_TRUE(xdotool.ok());
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
