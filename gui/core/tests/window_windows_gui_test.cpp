// The SDL main window, its application and the desktop services, driven by synthetic SDL
// events; needs a display (scripts/test runs the GUI tests under Xvfb).
#include "foundation/error_value.h"
#include "foundation/tests/scoped_env.h"
#include "gui/core/application_windows.h"
#include "gui/core/file_dialog.h"
#include "gui/core/gui_dispatcher.h"
#include "gui/core/window_windows.h"
#include "platform/gui/input.h"
#include "testing/gui/gui_fixtures.h"
#include "testing/gui/window_picture.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace keys = platform::gui::keys;
using platform::gui::InputKind;

// These tests count the events that reach a window: like every GUI test process, this one
// works on an X server of its own (testing/gui/main/gui_test_main.cpp), away from the other
// test processes' windows and pointer warps.

// Records what reaches the tree: mouse events with their button and scroll, key events
// with their key information.
struct Seen {
    std::string kind;
    int32_t x = 0;
    int32_t y = 0;
    int32_t button = 0;
    double scrollY = 0;
    uint8_t modifiers = 0;
    Gui::KeyEvent::KeyInfo key{};
};

class MainWindow : public fixtures::NullSkin<Gui::WindowWindows> {
public:
    using fixtures::NullSkin<Gui::WindowWindows>::NullSkin;

    bool closeRequested() override {
        ++closeAsks;
        return allowClose;
    }
    void postToGuiThread(std::function<void()> function) override {
        ++posts;
        Gui::WindowWindows::postToGuiThread(std::move(function));
    }

    bool allowClose = true;
    int posts = 0;
    int closeAsks = 0;
};

class Fixture {
public:
    Fixture()
            : application("ferrule_gui_test", device), window(&application), target(&window) {
        window.initialize();
        target.setSize(window.width(), window.height());
        target.onEvent = [this](Gui::Event& event) {
            Seen seen;
            if (auto* mouse = dynamic_cast<Gui::MouseEvent*>(&event)) {
                seen.x = mouse->x();
                seen.y = mouse->y();
                seen.button = mouse->button();
                seen.scrollY = mouse->scroll().y;
                seen.modifiers = mouse->modifiers();
            } else if (auto* key = dynamic_cast<Gui::KeyEvent*>(&event)) {
                seen.key = key->key();
                seen.modifiers = key->modifiers();
            }
            seen.kind = target.records.back().kind;
            this->seen.push_back(seen);
        };
    }

    // Hands everything queued to the window.
    void pump() {
        seen.clear();
        application.processInput(0);
    }

    pylon::OpenGlDeviceContext device;
    Gui::ApplicationWindows application;
    MainWindow window;
    fixtures::TestObject target;
    std::vector<Seen> seen;
};

// A home folder of its own for the settings the window reads and writes, set before the
// fixture's window is made.
struct TempHome {
    TempHome() { env.set("HOME", home.path().c_str()); }
    fixtures::TempDir home;
    ScopedEnv env;
};

// The fixture in a home folder of its own (bases are made in order: the home first).
class HomedFixture : public TempHome, public Fixture {};

std::string text(const Gui::KeyEvent::KeyInfo& key) { return std::string(key.text, strnlen(key.text, 4)); }

TEST(WindowWindowsGuiTest, TranslatesInputRunsPostedWorkAndTheLoop) {
    HomedFixture f;
    auto* hwnd = f.window.hwnd();
    EXPECT_EQ(hwnd, f.application.offscreen()->window());
    EXPECT_EQ(f.window.width(), 1632);
    EXPECT_EQ(f.window.height(), 918);
    f.window.show();
    // The window system's own events of the first show (mapping, the pointer entering).
    for (int i = 0; i < 5; ++i) f.application.processInput(20);

    // One application per process; the first one is unharmed.
    try {
        pylon::OpenGlDeviceContext other;
        Gui::ApplicationWindows second("ferrule_gui_test", other);
        ADD_FAILURE() << "second application made";
    } catch (const ErrorValue& error) {
        EXPECT_EQ(error.message, "Only one instance allowed!");
    }
    EXPECT_EQ(&Gui::ApplicationWindows::instance(), &f.application);

    // Wheel: a notch, half a notch, flipped, horizontal.
    struct WheelCase {
        float x, y;
        bool flipped;
        double scroll;
    };
    for (const WheelCase& c : {WheelCase{0, 1, false, 10}, WheelCase{0, 0.5f, false, 5}, WheelCase{0, 1, true, -10},
                               WheelCase{-1, 0, false, -10}}) {
        ASSERT_TRUE(platform::gui::pushWheel(hwnd, c.x, c.y, 40, 50, c.flipped));
        f.pump();
        ASSERT_EQ(f.seen.size(), 1u);
        EXPECT_EQ(f.seen[0].kind, "scroll");
        EXPECT_EQ(f.seen[0].scrollY, c.scroll);
        EXPECT_EQ(f.seen[0].x, 40);
        EXPECT_EQ(f.seen[0].y, 50);
    }

    // Moves: the middle button alone gives button 1; with Shift, or with another button, 0.
    struct MoveCase {
        uint32_t held;
        bool shift;
        int32_t button;
    };
    for (const MoveCase& c : {MoveCase{platform::gui::kHeldMiddle, false, 1}, MoveCase{platform::gui::kHeldMiddle, true, 0},
                              MoveCase{platform::gui::kHeldMiddle | platform::gui::kHeldLeft, false, 0},
                              MoveCase{0, false, 0}}) {
        platform::gui::setKeyHeld(keys::LeftShift, c.shift);
        ASSERT_TRUE(platform::gui::pushMouseMotion(hwnd, 7, 8, c.held));
        f.pump();
        ASSERT_EQ(f.seen.size(), 1u);
        EXPECT_EQ(f.seen[0].kind, "move");
        EXPECT_EQ(f.seen[0].button, c.button);
        EXPECT_EQ(f.seen[0].modifiers, c.shift ? 1 : 0);
    }
    platform::gui::setKeyHeld(keys::LeftShift, false);

    // The middle button makes no press; left and right give 0 and 1.
    platform::gui::pushMouseButton(hwnd, platform::gui::kButtonMiddle, true, 5, 5);
    platform::gui::pushMouseButton(hwnd, platform::gui::kButtonRight, true, 5, 5);
    platform::gui::pushMouseButton(hwnd, platform::gui::kButtonRight, false, 5, 5);
    f.pump();
    ASSERT_EQ(f.seen.size(), 2u);
    EXPECT_EQ(f.seen[0].kind, "press");
    EXPECT_EQ(f.seen[0].button, 1);
    EXPECT_EQ(f.seen[1].kind, "release");

    // A warp swallows the move it causes (SDL queues it), not the next.
    f.pump();
    EXPECT_TRUE(f.window.warpMouse(Gui::Xy<int>(20, 30)));
    for (int i = 0; i < 5; ++i) f.application.processInput(20);
    EXPECT_TRUE(f.target.records.empty() || f.target.records.back().x != 20);
    platform::gui::pushMouseMotion(hwnd, 21, 30, 0);
    f.pump();
    ASSERT_EQ(f.seen.size(), 1u);
    EXPECT_EQ(f.seen[0].x, 21);

    // Losing the focus in a drag releases at (0, 0), once.
    platform::gui::pushMouseButton(hwnd, platform::gui::kButtonLeft, true, 100, 100);
    platform::gui::pushWindowEvent(hwnd, InputKind::FocusLost);
    platform::gui::pushWindowEvent(hwnd, InputKind::FocusLost);
    f.pump();
    ASSERT_EQ(f.seen.size(), 2u);
    EXPECT_EQ(f.seen[1].kind, "release");
    EXPECT_EQ(f.seen[1].x, 0);
    EXPECT_EQ(f.seen[1].y, 0);
    EXPECT_EQ(f.seen[1].button, 0);

    // Minimised, a size change is ignored; the restore resizes and renders.
    int frames = 0;
    boost::signals2::scoped_connection frameConnection = f.window.frameDrawn.connect([&frames] { ++frames; });
    platform::gui::pushWindowEvent(hwnd, InputKind::Minimized);
    platform::gui::pushWindowEvent(hwnd, InputKind::Resized, 0, 0);
    f.pump();
    EXPECT_EQ(f.window.width(), 1632);
    EXPECT_EQ(frames, 0);
    platform::gui::pushWindowEvent(hwnd, InputKind::Restored);
    platform::gui::pushWindowEvent(hwnd, InputKind::Resized, 800, 600);
    f.pump();
    EXPECT_EQ(f.window.width(), 800);
    EXPECT_EQ(f.window.height(), 600);
    EXPECT_GE(frames, 1);
    EXPECT_FALSE(f.window.isMaximized());
    platform::gui::pushWindowEvent(hwnd, InputKind::Maximized);
    f.pump();
    EXPECT_TRUE(f.window.isMaximized());

    // The same title twice is set once.
    const int postsBefore = f.window.posts;
    f.window.setTitle("Ferrule – clips");
    f.window.setTitle("Ferrule – clips");
    EXPECT_EQ(f.window.posts - postsBefore, 1);
    f.pump();

    // Work posted from four threads runs in order per thread, on this thread.
    {
        std::vector<std::pair<int, int>> ran;
        std::vector<std::thread> threads;
        const auto self = std::this_thread::get_id();
        bool allHere = true;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i)
                    f.window.postToGuiThread([&, t, i] {
                        allHere = allHere && std::this_thread::get_id() == self;
                        ran.emplace_back(t, i);
                    });
            });
        }
        for (auto& thread : threads) thread.join();
        f.pump();
        ASSERT_EQ(ran.size(), 200u);
        EXPECT_TRUE(allHere);
        int next[4] = {0, 0, 0, 0};
        for (auto [t, i] : ran) EXPECT_EQ(i, next[t]++);
    }

    // Keys: the paired text, the held modifiers, the command-key table.
    struct KeyCase {
        const char* name;
        std::vector<uint64_t> held;
        uint64_t key;
        std::string sdlText;
        uint8_t code;
        std::string text;
        uint8_t command;
        uint8_t modifiers;
    };
    const KeyCase keyCases[] = {
        {"a", {}, keys::A, "a", 'a', "a", 0, 0},
        {"Shift+a", {keys::LeftShift}, keys::A, "A", 'A', "A", 0, 1},
        {"Caps Lock held+a", {keys::CapsLock}, keys::A, "A", 'A', "A", 0, 1},
        {"Ctrl+a", {keys::LeftCtrl}, keys::A, "", 'a', "a", 0, 2},
        {"Ctrl+Shift+K", {keys::LeftCtrl, keys::RightShift}, keys::A + ('k' - 'a'), "", 'K', "K", 0, 3},
        {"F5", {}, keys::F1 + 4, "", 137, "", 1, 0},
        {"Page Up", {}, keys::PageUp, "", 0, "\xEF\x9C\xAC", 1, 0},
        {"Home", {}, keys::Home, "", 0, "", 1, 0},
        {"Num Lock", {}, keys::NumLock, "", 144, "", 0, 0},
        {"keypad 3", {}, keys::Keypad1 + 2, "3", '3', "3", 0, 0},
        {"space", {}, keys::Space, " ", 32, " ", 0, 0},
        {"keypad Enter", {}, keys::KeypadEnter, "", 13, "", 1, 0},
        {"Left Shift", {}, keys::LeftShift, "", 145, "", 1, 1},
        {"e acute", {}, keys::A + ('e' - 'a'), "\xC3\xA9", 'e', "\xC3\xA9", 0, 0},
    };
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.name);
        for (uint64_t key : c.held) platform::gui::setKeyHeld(key, true);
        ASSERT_TRUE(platform::gui::pushKey(hwnd, c.key, true, c.sdlText));
        f.pump();
        for (uint64_t key : c.held) platform::gui::setKeyHeld(key, false);
        platform::gui::setKeyHeld(c.key, false);
        ASSERT_EQ(f.seen.size(), 1u);
        EXPECT_EQ(f.seen[0].kind, "keyDown");
        EXPECT_EQ(f.seen[0].key.keyCode, c.code);
        EXPECT_EQ(text(f.seen[0].key), c.text);
        EXPECT_EQ(f.seen[0].key.isCommandKey, c.command);
        EXPECT_EQ(f.seen[0].modifiers, c.modifiers);
    }
    // A wake pushed by another thread between a key-down and its text: still one key, with
    // its text.
    platform::gui::setKeyHeld(keys::LeftShift, true);
    ASSERT_TRUE(platform::gui::pushKey(hwnd, keys::A, true));
    ASSERT_TRUE(platform::gui::wakeInputLoop());
    ASSERT_TRUE(platform::gui::pushText(hwnd, "A"));
    f.pump();
    platform::gui::setKeyHeld(keys::LeftShift, false);
    platform::gui::setKeyHeld(keys::A, false);
    ASSERT_EQ(f.seen.size(), 1u);
    EXPECT_EQ(f.seen[0].kind, "keyDown");
    EXPECT_EQ(f.seen[0].key.keyCode, 'A');
    EXPECT_EQ(text(f.seen[0].key), "A");
    // Text without a key-down (a composed character): its code point's low byte.
    platform::gui::pushText(hwnd, "\xC3\xA4");
    f.pump();
    ASSERT_EQ(f.seen.size(), 1u);
    EXPECT_EQ(f.seen[0].key.keyCode, 0xE4);
    EXPECT_EQ(text(f.seen[0].key), "\xC3\xA4");

    // Releasing one Shift while the other is held is dropped; the last release counts.
    testing::internal::CaptureStdout();
    platform::gui::pushKey(hwnd, keys::LeftShift, true);
    platform::gui::pushKey(hwnd, keys::RightShift, true);
    f.pump();
    platform::gui::pushKey(hwnd, keys::LeftShift, false);
    f.pump();
    EXPECT_TRUE(f.seen.empty());
    platform::gui::pushKey(hwnd, keys::RightShift, false);
    f.pump();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("keyrelease ignored, key is still down\n"), std::string::npos);
    ASSERT_EQ(f.seen.size(), 1u);
    EXPECT_EQ(f.seen[0].kind, "keyUp");
    EXPECT_EQ(f.seen[0].key.keyCode, 145);

    // Clipboard: UTF-8 round trip, cut at a zero byte, the argument kept when empty.
    std::string got;
    f.application.setClipboardText("Grüße ✓");
    EXPECT_TRUE(f.application.clipboardText(got));
    EXPECT_EQ(got, "Grüße ✓");
    f.application.setClipboardText(std::string("before\0after", 12));
    EXPECT_TRUE(f.application.clipboardText(got));
    EXPECT_EQ(got, "before");
    f.application.setClipboardText("");
    got = "kept";
    EXPECT_FALSE(f.application.clipboardText(got));
    EXPECT_EQ(got, "kept");

    // The scripted provider answers the window's dialogs in the mode the flags select.
    auto scripted = std::make_unique<Gui::FileDialog::ScriptedProvider>();
    auto* provider = scripted.get();
    provider->answers.push_back({"/clips/a.csv"});
    f.window.setFileDialogProvider(std::move(scripted));
    EXPECT_EQ(f.window.fileDialog("Export", true, "/clips", {"csv"}, false, false, "log"),
              std::vector<std::string>{"/clips/a.csv"});
    EXPECT_TRUE(f.window.fileDialog("Open", false, "", {}, true, true, "").empty());
    ASSERT_EQ(provider->requests.size(), 2u);
    EXPECT_EQ(provider->requests[0].mode, Gui::FileDialog::Mode::Save);
    EXPECT_EQ(provider->requests[0].defaultName, "log");
    EXPECT_EQ(provider->requests[1].mode, Gui::FileDialog::Mode::BasketFiles);

    // A change of the mounts is reported on the GUI thread.
    {
        int changes = 0;
        bool onGuiThread = true;
        const auto self = std::this_thread::get_id();
        boost::signals2::scoped_connection connection = f.application.drivesChanged.connect([&] {
            ++changes;
            onGuiThread = onGuiThread && std::this_thread::get_id() == self;
        });
        f.window.mountWatcher().trigger();
        for (int i = 0; i < 200 && changes == 0; ++i) f.application.processInput(10);
        EXPECT_GE(changes, 1);
        EXPECT_TRUE(onGuiThread);
    }

    // The loop: a refused close keeps it running; an agreed one ends it and hides.
    f.window.allowClose = false;
    platform::gui::pushWindowEvent(hwnd, InputKind::Close);
    f.window.postToGuiThread([&f, hwnd] {
        EXPECT_FALSE(f.application.isQuitting());
        f.window.allowClose = true;
        platform::gui::pushWindowEvent(hwnd, InputKind::Close);
    });
    frames = 0;
    f.application.run();
    EXPECT_TRUE(f.application.isQuitting());
    EXPECT_TRUE(f.window.isClosing());
    EXPECT_GE(frames, 1);
}

// Paints the whole back buffer red and a 10x5 block at (10, 0) from the bottom left green.
class Painter : public Gui::Object {
public:
    using Gui::Object::Object;
    void drawEvent() override {
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(10, 0, 10, 5);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    }
};

// Turns the application's loop until a turn neither draws nor leaves a frame wanted.
void turnUntilSettled(Fixture& f) {
    for (int i = 0; i < 200 && (f.application.runTurn(20) || f.window.wantsFrame()); ++i) {
    }
}

// The loop draws a frame only when something asked for one: each trigger below gives exactly
// one frame, and a turn with nothing to do draws none.
TEST(WindowWindowsGuiTest, TheLoopDrawsOnlyWhenAskedForAFrame) {
    HomedFixture f;
    f.window.show();
    int frames = 0;
    boost::signals2::scoped_connection counting = f.window.frameDrawn.connect([&frames] { ++frames; });
    const auto settle = [&f] { turnUntilSettled(f); };
    // The window system's answers to the show ask for frames until they stop coming.
    settle();
    ASSERT_FALSE(f.window.wantsFrame());

    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    auto* hwnd = f.window.hwnd();
    struct Trigger {
        const char* name;
        std::function<void()> ask;
        int frames;
    };
    const std::vector<Trigger> triggers = {
        {"nothing", [] {}, 0},
        {"update() on the GUI thread", [&f] { f.window.update(); }, 1},
        {"update() on another thread", [&f] { std::thread([&f] { f.window.update(); }).join(); }, 1},
        {"posted work", [&f] { f.window.postToGuiThread([] {}); }, 1},
        {"a timer's work", [] { Gui::runOnGuiThread([] {}); }, 1},
        {"a mouse move", [hwnd] { platform::gui::pushMouseMotion(hwnd, 5, 6, 0); }, 1},
        {"a focus change", [hwnd] { platform::gui::pushWindowEvent(hwnd, InputKind::FocusLost); }, 1},
        {"a frame's pixels", [&] { f.window.requestFramePixels(&pixels, &width, &height); }, 1},
    };
    for (const Trigger& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        frames = 0;
        trigger.ask();
        settle();
        EXPECT_EQ(frames, trigger.frames);
        EXPECT_FALSE(f.window.wantsFrame());
    }
    EXPECT_GT(width, 0);

    // Asked while a frame is drawn: the next frame.
    {
        boost::signals2::scoped_connection again = f.window.frameDrawn.connect([&f] { f.window.update(); });
        f.window.render();
    }
    EXPECT_TRUE(f.window.wantsFrame());
    frames = 0;
    settle();
    EXPECT_EQ(frames, 1);
}

// A dialog of the desktop that waits for the user: run blocks until the test answers, and
// says when it began waiting.
class WaitingProvider : public Gui::FileDialog::Provider {
public:
    std::vector<std::string> run(const Gui::FileDialog::Request&) override {
        waiting = true;
        std::unique_lock<std::mutex> lock(mutex);
        answered.wait(lock, [this] { return answer.has_value(); });
        return *answer;
    }
    bool waitsForTheUser() const override { return true; }
    void give(std::vector<std::string> paths) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            answer = std::move(paths);
        }
        answered.notify_all();
    }
    std::atomic<bool> waiting{false};
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<std::vector<std::string>> answer;
    // For the test's other thread: true once a dialog waits for the answer. A dialog not
    // asked within kAskLimit fails the test and gets an empty answer, so that the test ends
    // with its failure instead of waiting for ever (a dialog asked later returns at once).
    static constexpr std::chrono::seconds kAskLimit{10};
    bool waitUntilAsked() {
        const auto giveUp = std::chrono::steady_clock::now() + kAskLimit;
        while (!waiting.load()) {
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "the file dialog was not asked within " << kAskLimit.count() << " s";
                give({});
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

// Shows the fixture's window and gives it a dialog that waits for the test's answer.
WaitingProvider& showWithWaitingProvider(HomedFixture& f) {
    f.window.show();
    turnUntilSettled(f);
    auto owned = std::make_unique<WaitingProvider>();
    WaitingProvider& provider = *owned;
    f.window.setFileDialogProvider(std::move(owned));
    return provider;
}

// While a dialog that waits for the user is open, the window keeps drawing: display work
// posted meanwhile (a run's progress) runs and its frames are drawn. The window stays modal
// to the dialog: the user's input is dropped, other posted work waits for the dialog's end,
// and a close asked meanwhile comes after it.
TEST(WindowWindowsGuiTest, AWaitingFileDialogKeepsTheWindowDrawingButTakesItsInput) {
    HomedFixture f;
    WaitingProvider& provider = showWithWaitingProvider(f);
    f.window.allowClose = false;
    // Written on the GUI thread, read on the other one.
    std::atomic<int> frames{0};
    boost::signals2::scoped_connection counting = f.window.frameDrawn.connect([&frames] { ++frames; });
    std::atomic<int> displayRuns{0};
    std::atomic<int> plainRuns{0};
    std::atomic<int> framesAfterWork{-1};
    bool plainRanInDialog = false;
    bool modalInWork = false;
    auto* hwnd = f.window.hwnd();
    // What happens while the dialog is open comes from another thread, as a worker's posts do.
    std::thread other([&] {
        if (!provider.waitUntilAsked()) return;
        f.window.postToGuiThread([&] {
            ++plainRuns;
            plainRanInDialog = f.window.isWaitingForFileDialog();
        });
        platform::gui::pushMouseButton(hwnd, platform::gui::kButtonLeft, true, 20, 20);
        platform::gui::pushMouseButton(hwnd, platform::gui::kButtonLeft, false, 20, 20);
        platform::gui::pushWindowEvent(hwnd, InputKind::Close);
        for (int i = 0; i < 3; ++i) {
            const int before = displayRuns.load();
            f.window.postDisplayWork([&] {
                modalInWork = f.window.isWaitingForFileDialog();
                f.window.changedWithin(0, 0, 10, 10);
                framesAfterWork = frames.load();
                ++displayRuns;
            });
            // Each piece of work is drawn before the next comes.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while ((displayRuns.load() == before || frames.load() == framesAfterWork.load()) &&
                   std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        provider.give({"/clips/chosen.csv"});
    });
    f.seen.clear();
    const std::vector<std::string> chosen = f.window.fileDialog("Export", true, "/clips", {"csv"}, false, false, "");
    other.join();
    EXPECT_EQ(chosen, std::vector<std::string>{"/clips/chosen.csv"});
    EXPECT_EQ(displayRuns.load(), 3);
    EXPECT_TRUE(modalInWork);
    EXPECT_GT(frames.load(), framesAfterWork.load());
    EXPECT_GE(frames.load(), 3);
    // Nothing of the user's input reached the tree, and the plain work and the close waited.
    EXPECT_TRUE(f.seen.empty());
    EXPECT_EQ(plainRuns.load(), 0);
    EXPECT_EQ(f.window.closeAsks, 1);
    f.window.allowClose = true;
    turnUntilSettled(f);
    EXPECT_EQ(plainRuns.load(), 1);
    EXPECT_FALSE(plainRanInDialog);
    EXPECT_FALSE(f.window.isWaitingForFileDialog());
}

// Work that throws while a dialog that waits for the user is open ends the dialog's loop with
// its exception, and the window takes the user's input again.
TEST(WindowWindowsGuiTest, AFileDialogLeftByAnExceptionGivesTheInputBack) {
    HomedFixture f;
    WaitingProvider& provider = showWithWaitingProvider(f);
    std::atomic<bool> thrown{false};
    std::thread other([&] {
        if (!provider.waitUntilAsked()) return;
        f.window.postDisplayWork([&] {
            thrown = true;
            throw std::runtime_error("display work failed");
        });
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!thrown.load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        provider.give({});
    });
    EXPECT_THROW(f.window.fileDialog("Export", true, "/clips", {"csv"}, false, false, ""), std::runtime_error);
    other.join();
    EXPECT_TRUE(thrown.load());
    EXPECT_FALSE(f.window.isWaitingForFileDialog());
    turnUntilSettled(f);
    auto* hwnd = f.window.hwnd();
    platform::gui::pushMouseButton(hwnd, platform::gui::kButtonLeft, true, 20, 20);
    platform::gui::pushMouseButton(hwnd, platform::gui::kButtonLeft, false, 20, 20);
    f.pump();
    EXPECT_EQ(f.seen.size(), 2u);
}

// Asks for a frame more than any frame interval after the last and draws it; returns when the
// turn that drew it began (the next frame's interval counts from there).
std::chrono::steady_clock::time_point drawOverdueFrame(Fixture& f) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    f.window.update();
    std::chrono::steady_clock::time_point frameTurn = std::chrono::steady_clock::now();
    for (int i = 0; i < 100 && !f.application.runTurn(0); ++i) frameTurn = std::chrono::steady_clock::now();
    return frameTurn;
}

// Frames come at most once a frame interval, but a frame asked to come at once (on the GUI
// thread) is drawn in the turn after the work that asked for it; the request lasts one frame.
TEST(WindowWindowsGuiTest, AFrameAskedToComeAtOnceDoesNotWaitForTheFrameInterval) {
    using Clock = std::chrono::steady_clock;
    HomedFixture f;
    f.window.show();
    turnUntilSettled(f);
    ASSERT_FALSE(f.window.wantsFrame());
    // A frame asked for more than a frame interval (16.7 ms) after the last is overdue, and the
    // next is due a whole interval after the turn that draws it: a turn that starts less than
    // this after that one comes before it.
    constexpr auto kWithinInterval = std::chrono::milliseconds(14);
    struct Row {
        const char* name;
        std::function<void()> ask;
        bool atOnce;
    };
    const std::vector<Row> rows = {
        {"work naming an area", [&f] { f.window.changedWithin(0, 0, 4, 4); }, false},
        {"work naming nothing", [] {}, false},
        {"work naming an area, asking",
         [&f] {
             f.window.changedWithin(0, 0, 4, 4);
             f.window.askPromptFrame();
         },
         true},
        {"work naming nothing, asking", [&f] { f.window.askPromptFrame(); }, true},
        {"asked on another thread", [&f] { std::thread([&f] { f.window.askPromptFrame(); }).join(); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row that waits proves it only in a turn that came within the interval: tried until
        // one did.
        bool proven = false;
        for (int attempt = 0; attempt < 30 && !proven; ++attempt) {
            // An overdue frame, then the work in a turn of its own right after it.
            const Clock::time_point frameTurn = drawOverdueFrame(f);
            f.window.postDisplayWork(row.ask);
            EXPECT_FALSE(f.application.runTurn(0));
            EXPECT_TRUE(f.window.wantsFrame());
            EXPECT_EQ(f.window.wantsPromptFrame(), row.atOnce);
            const bool soon = Clock::now() - frameTurn < kWithinInterval;
            const bool drew = f.application.runTurn(0);
            if (row.atOnce) {
                EXPECT_TRUE(drew);
                proven = true;
            } else if (soon) {
                EXPECT_FALSE(drew);
                proven = true;
            }
            turnUntilSettled(f);
            EXPECT_FALSE(f.window.wantsPromptFrame());
        }
        EXPECT_TRUE(proven);
    }
}

// A frame that only named display work asks for waits a longer interval (25 ms) than any other
// (16.7 ms): a worker's stream of progress gets fewer frames; it comes when that has gone.
TEST(WindowWindowsGuiTest, AFrameOnlyNamedDisplayWorkAsksForWaitsTheLongerInterval) {
    using Clock = std::chrono::steady_clock;
    HomedFixture f;
    f.window.show();
    turnUntilSettled(f);
    ASSERT_FALSE(f.window.wantsFrame());
    struct Row {
        const char* name;
        std::function<void()> work;
        bool drawnBetween;
    };
    const std::vector<Row> rows = {
        {"work naming an area", [&f] { f.window.changedWithin(0, 0, 4, 4); }, false},
        {"work naming nothing", [] {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Proven only by a turn that starts between the two intervals after the frame's turn:
        // tried until one did.
        bool proven = false;
        for (int attempt = 0; attempt < 30 && !proven; ++attempt) {
            const Clock::time_point frameTurn = drawOverdueFrame(f);
            f.window.postDisplayWork(row.work);
            EXPECT_FALSE(f.application.runTurn(0));
            ASSERT_TRUE(f.window.wantsFrame());
            std::this_thread::sleep_until(frameTurn + std::chrono::milliseconds(19));
            const Clock::time_point turn = Clock::now();
            const bool drew = f.application.runTurn(0);
            if (turn - frameTurn < std::chrono::milliseconds(23)) {
                EXPECT_EQ(drew, row.drawnBetween);
                proven = true;
            }
            turnUntilSettled(f);
            EXPECT_FALSE(f.window.wantsFrame());
        }
        EXPECT_TRUE(proven);
    }
}

// The turns before a wanted frame wait until its time, rounded up to the millisecond: they do
// not spin through the last fraction of a millisecond before it. A spinning loop takes
// hundreds of turns there, a waiting one a few (one per wait, and one that draws).
TEST(WindowWindowsGuiTest, TheTurnsBeforeAWantedFrameWaitInsteadOfSpinning) {
    HomedFixture f;
    f.window.show();
    turnUntilSettled(f);
    ASSERT_FALSE(f.window.wantsFrame());
    const std::vector<std::pair<const char*, std::function<void()>>> rows = {
        {"named display work", [&f] { f.window.postDisplayWork([&f] { f.window.changedWithin(0, 0, 4, 4); }); }},
        {"update()", [&f] { f.window.update(); }},
    };
    for (const auto& [name, ask] : rows) {
        SCOPED_TRACE(name);
        for (int attempt = 0; attempt < 5; ++attempt) {
            drawOverdueFrame(f);
            ask();
            int turns = 0;
            bool drew = false;
            while (!drew && turns < 1000) {
                drew = f.application.runTurn(0);
                ++turns;
            }
            EXPECT_TRUE(drew);
            EXPECT_LE(turns, 8);
            turnUntilSettled(f);
        }
    }
}

// A rectangle of one flat colour.
class DamageSwatch : public Gui::Object {
public:
    using Gui::Object::Object;
    void drawEvent() override {
        glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_RECTANGLE);
        glDisable(GL_BLEND);
        glColor4ub(bgra[2], bgra[1], bgra[0], 255);
        glBegin(GL_QUADS);
        glVertex2i(0, 0);
        glVertex2i(width_, 0);
        glVertex2i(width_, height_);
        glVertex2i(0, height_);
        glEnd();
        glPopAttrib();
    }
    std::vector<int> bgra{0, 0, 0, 255};
};

// Display work that names what it changed gets a frame that draws only that again and keeps
// the rest of the last picture; every other reason for a frame draws the whole window.
TEST(WindowWindowsGuiTest, DisplayWorkRedrawsOnlyTheRectanglesItNames) {
    HomedFixture f;
    f.window.show();
    const auto settle = [&f] { turnUntilSettled(f); };
    settle();
    DamageSwatch left(&f.window);
    left.setSize(400, 300);
    DamageSwatch right(&f.window);
    right.setPosition(600, 0);
    right.setSize(400, 300);
    DamageSwatch between(&f.window);
    between.setPosition(400, 0);
    between.setSize(200, 300);
    const std::vector<int> red{0, 0, 255, 255}, green{0, 255, 0, 255}, blue{255, 0, 0, 255}, grey{90, 90, 90, 255};
    left.bgra = red;
    right.bgra = blue;
    between.bgra = grey;

    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    int frames = 0;
    boost::signals2::scoped_connection counting = f.window.frameDrawn.connect([&frames] { ++frames; });
    const auto at = [&](int x, int y) {
        const size_t i = (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
        if (i + 3 >= pixels.size()) return std::vector<int>{};
        return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    };
    const auto askPixels = [&] { f.window.requestFramePixels(&pixels, &width, &height); };
    const auto frame = [&](const std::function<void()>& ask) {
        pixels.clear();
        frames = 0;
        ask();
        settle();
        EXPECT_EQ(frames, 1);
    };

    frame(askPixels);
    EXPECT_EQ(at(10, 10), red);
    EXPECT_EQ(at(610, 10), blue);
    EXPECT_EQ(at(500, 10), grey);

    // All three swatches change, the work names the left one and a corner of the right one:
    // those two rectangles are drawn again, nothing between them or beside them, the rest
    // keeps its last picture. Work posted, and GUI-thread code run at once as display work,
    // alike.
    struct Way {
        const char* name;
        std::function<void(const std::function<void()>&)> run;
        std::vector<int> leftColour, rightColour;
    };
    const std::vector<Way> ways = {
        {"posted", [&](const std::function<void()>& work) { f.window.postDisplayWork(work); }, green, grey},
        {"run at once", [&](const std::function<void()>& work) { f.window.runDisplayWork(work); }, red, green},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        frame([&] {
            way.run([&] {
                left.bgra = way.leftColour;
                right.bgra = way.rightColour;
                between.bgra = way.leftColour;
                left.update();
                right.update();
                between.update();
                f.window.changedWithin(0, 0, 400, 300);
                f.window.changedWithin(600, 0, 100, 20);
                askPixels();
            });
        });
        EXPECT_FALSE(f.window.wantsWholeFrame());
        EXPECT_EQ(at(10, 10), way.leftColour);
        EXPECT_EQ(at(399, 299), way.leftColour);
        EXPECT_EQ(at(600, 0), way.rightColour);
        EXPECT_EQ(at(699, 19), way.rightColour);
        EXPECT_EQ(at(700, 10), blue);
        EXPECT_EQ(at(605, 20), blue);
        EXPECT_EQ(at(609, 299), blue);
        EXPECT_EQ(at(999, 0), blue);
        EXPECT_EQ(at(400, 10), grey);
        EXPECT_EQ(at(599, 10), grey);
    }
    left.bgra = green;

    // Work that names nothing, and named work in one frame with any other reason for a frame:
    // the whole window.
    auto* hwnd = f.window.hwnd();
    struct Other {
        const char* name;
        std::function<void()> ask;
    };
    const std::vector<Other> others = {
        {"display work naming nothing", [&] { f.window.postDisplayWork([] {}); }},
        {"display work run at once naming nothing", [&] { f.window.runDisplayWork([] {}); }},
        {"plain posted work", [&] { f.window.postToGuiThread([] {}); }},
        {"update() on the GUI thread", [&] { f.window.update(); }},
        {"update() on another thread", [&] { std::thread([&f] { f.window.update(); }).join(); }},
        {"a mouse move", [hwnd] { platform::gui::pushMouseMotion(hwnd, 5, 6, 0); }},
    };
    bool even = false;
    for (const Other& other : others) {
        SCOPED_TRACE(other.name);
        even = !even;
        right.bgra = even ? red : blue;
        // Both are taken in before the frame is drawn.
        frame([&] {
            f.window.postDisplayWork([&] {
                f.window.changedWithin(0, 0, 400, 300);
                askPixels();
            });
            other.ask();
            f.application.processInput(0);
        });
        EXPECT_EQ(at(610, 10), right.bgra);
        EXPECT_EQ(at(10, 10), green);
    }
}

// A swatch that counts its drawings, and may say that it draws beyond its rectangle.
class CountingSwatch : public DamageSwatch {
public:
    using DamageSwatch::DamageSwatch;
    void drawEvent() override {
        ++drawn;
        DamageSwatch::drawEvent();
    }
    bool drawsWithinClipRect() override { return !beyond && DamageSwatch::drawsWithinClipRect(); }
    int drawn = 0;
    bool beyond = false;
};

// A frame drawn in part is shown by copying only its rectangles to the window: what the window
// shows afterwards is the whole picture of that frame, over frames shown whole and in part in
// any order (the back buffer's content outside the rectangles never reaches the window).
TEST(WindowWindowsGuiTest, AFrameShownInPartLeavesTheWindowShowingItsWholePicture) {
    HomedFixture f;
    f.window.show();
    turnUntilSettled(f);
    DamageSwatch left(&f.window);
    left.setSize(400, 300);
    DamageSwatch right(&f.window);
    right.setPosition(600, 0);
    right.setSize(400, 300);
    const std::vector<std::vector<int>> colours{{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {90, 90, 90, 255}};
    left.bgra = colours[0];
    right.bgra = colours[1];
    std::vector<uint8_t> picture;
    int32_t width = 0;
    int32_t height = 0;
    f.window.requestFramePixels(&picture, &width, &height);
    turnUntilSettled(f);
    ASSERT_GT(width, 0);
    // What the X server shows against the frame's whole picture, colour channels only (the
    // window has no alpha).
    const auto showsPicture = [&] {
        const std::vector<uint8_t> shown = fixtures::shownWindowPixels(f.window.hwnd(), width, height);
        if (shown.size() != picture.size()) return false;
        for (size_t i = 0; i < shown.size(); ++i)
            if (i % 4 != 3 && shown[i] != picture[i]) return false;
        return true;
    };
    EXPECT_TRUE(showsPicture());

    const uint64_t before = f.window.framesShownInPart();
    // In part, in part again, whole, in part: each time the window shows the whole picture.
    const std::vector<bool> inPart{true, true, false, true};
    for (size_t step = 0; step < inPart.size(); ++step) {
        SCOPED_TRACE(step);
        f.window.postDisplayWork([&, step] {
            left.bgra = colours[(step + 1) % colours.size()];
            right.bgra = colours[(step + 2) % colours.size()];
            left.update();
            right.update();
            f.window.changedWithin(0, 0, 400, 300);
            f.window.changedWithin(600, 0, 400, 300);
            f.window.requestFramePixels(&picture, &width, &height);
        });
        // Any other reason for a frame taken in with the work: the whole window is drawn.
        if (!inPart[step]) f.window.update();
        f.application.processInput(0);
        turnUntilSettled(f);
        EXPECT_TRUE(showsPicture());
    }
    // The window system of the tests (Xvfb, Mesa) copies part of the back buffer.
    EXPECT_EQ(f.window.framesShownInPart() - before, 3u);
}

// A frame drawn in part leaves out the objects that keep their drawing inside their clip
// rectangle and lie wholly outside the redrawn area, their subtrees with them; it draws every
// other object, and a whole frame draws them all.
TEST(WindowWindowsGuiTest, FramesDrawnInPartLeaveOutClippingObjectsOutsideTheArea) {
    HomedFixture f;
    f.window.show();
    turnUntilSettled(f);
    struct Case {
        const char* name;
        int32_t x, y;
        bool clips, beyond, drawnInPart;
    };
    // The named area is (0, 0) to (200, 100), window coordinates.
    const std::vector<Case> cases = {
        {"clipping, inside", 20, 20, true, false, true},
        {"clipping, one pixel inside the right edge", 199, 0, true, false, true},
        {"clipping, one pixel inside the bottom edge", 0, 99, true, false, true},
        {"clipping, just right of it", 200, 0, true, false, false},
        {"clipping, just below it", 0, 100, true, false, false},
        {"clipping, far away", 600, 300, true, false, false},
        {"not clipping, far away", 600, 500, false, false, true},
        {"clipping but drawing beyond, far away", 900, 300, true, true, true},
    };
    std::vector<std::unique_ptr<CountingSwatch>> swatches;
    for (const Case& c : cases) {
        swatches.push_back(std::make_unique<CountingSwatch>(&f.window));
        swatches.back()->setPosition(c.x, c.y);
        swatches.back()->setSize(50, 40);
        swatches.back()->setClipChildren(c.clips);
        swatches.back()->beyond = c.beyond;
    }
    // A child inside a clipping object that is left out goes with it.
    CountingSwatch nested(swatches[5].get());
    nested.setPosition(5, 5, false);
    nested.setSize(10, 10);
    f.window.update();
    turnUntilSettled(f);

    const auto resetCounts = [&] {
        for (auto& swatch : swatches) swatch->drawn = 0;
        nested.drawn = 0;
    };
    resetCounts();
    f.window.postDisplayWork([&] { f.window.changedWithin(0, 0, 200, 100); });
    turnUntilSettled(f);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(swatches[i]->drawn, cases[i].drawnInPart ? 1 : 0) << cases[i].name;
    EXPECT_EQ(nested.drawn, 0);

    resetCounts();
    f.window.update();
    turnUntilSettled(f);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(swatches[i]->drawn, 1) << cases[i].name;
    EXPECT_EQ(nested.drawn, 1);
}

// More separate rectangles named for one frame than the window draws apart: the frame drawn
// in part, in a bounded number of passes, shows each of them changed and equals the whole
// frame drawn after it.
TEST(WindowWindowsGuiTest, ManyNamedRectanglesGiveTheWholeFramesPixelsInFewPasses) {
    HomedFixture f;
    f.window.show();
    turnUntilSettled(f);
    // Six swatches of 150 x 160 pixels, too far apart for any two to be drawn as one cheaply.
    const std::vector<std::vector<int>> colours = {
        {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {90, 90, 90, 255}, {255, 255, 255, 255}};
    std::vector<std::unique_ptr<DamageSwatch>> swatches;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) {
            swatches.push_back(std::make_unique<DamageSwatch>(&f.window));
            swatches.back()->setPosition(40 + column * 580, 40 + row * 600);
            swatches.back()->setSize(150, 160);
            swatches.back()->bgra = colours[0];
        }
    ASSERT_GT(swatches.size(), Gui::ChangedAreas::kMaxAreas);
    // Drawn once per pass: it does not keep to its clip rectangle.
    CountingSwatch passes(&f.window);
    passes.setPosition(1600, 900);
    passes.setSize(4, 4);
    passes.beyond = true;
    f.window.update();
    turnUntilSettled(f);

    std::vector<uint8_t> inPart;
    std::vector<uint8_t> whole;
    int32_t width = 0;
    int32_t height = 0;
    passes.drawn = 0;
    f.window.postDisplayWork([&] {
        for (size_t i = 0; i < swatches.size(); ++i) {
            Gui::Object& swatch = *swatches[i];
            swatches[i]->bgra = colours[1 + i % 4];
            f.window.changedWithin(swatch.x(), swatch.y(), swatch.width(), swatch.height());
        }
        f.window.requestFramePixels(&inPart, &width, &height);
    });
    f.application.processInput(0);
    EXPECT_FALSE(f.window.wantsWholeFrame());
    turnUntilSettled(f);
    EXPECT_GE(passes.drawn, 2);
    EXPECT_LE(passes.drawn, static_cast<int>(Gui::ChangedAreas::kMaxAreas));
    f.window.requestFramePixels(&whole, &width, &height);
    turnUntilSettled(f);

    ASSERT_EQ(inPart.size(), size_t(width) * size_t(height) * 4);
    ASSERT_EQ(whole.size(), inPart.size());
    for (size_t i = 0; i < swatches.size(); ++i) {
        SCOPED_TRACE(i);
        const size_t at =
            (size_t(height - 1 - (swatches[i]->y() + 80)) * size_t(width) + size_t(swatches[i]->x() + 75)) * 4;
        EXPECT_EQ((std::vector<int>{inPart[at], inPart[at + 1], inPart[at + 2], inPart[at + 3]}), colours[1 + i % 4]);
    }
    size_t differing = 0;
    for (size_t i = 0; i < whole.size(); ++i) differing += inPart[i] != whole[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

TEST(WindowWindowsGuiTest, HandsTheRequestedFrameOverAsBgraRowsBottomUpOnce) {
    HomedFixture f;
    // The native window takes the tree's size as the program sets it.
    f.window.setSize(f.window.width(), f.window.height());
    f.window.show();
    // The window system's own events of the first show (mapping, the size).
    for (int i = 0; i < 5; ++i) f.application.processInput(20);
    Painter painter(&f.window);
    painter.setSize(f.window.width(), f.window.height());

    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    f.window.requestFramePixels(&pixels, &width, &height);
    f.window.render();
    ASSERT_EQ(width, 1632);
    ASSERT_EQ(height, 918);
    ASSERT_EQ(pixels.size(), size_t(1632) * 918 * 4);
    auto at = [&](int x, int row) {
        const size_t i = (size_t(row) * size_t(width) + size_t(x)) * 4;
        return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    };
    const std::vector<int> red{0, 0, 255, 255};
    const std::vector<int> green{0, 255, 0, 255};
    struct Probe {
        int x, row;
        std::vector<int> bgra;
    };
    for (const Probe& p : {Probe{10, 0, green}, Probe{19, 4, green}, Probe{9, 0, red}, Probe{20, 0, red},
                           Probe{10, 5, red}, Probe{1631, 917, red}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.row));
        EXPECT_EQ(at(p.x, p.row), p.bgra);
    }

    // One request, one frame: the next frame leaves the buffer alone.
    pixels.clear();
    width = height = 0;
    f.window.render();
    EXPECT_TRUE(pixels.empty());
    EXPECT_EQ(width, 0);
}

// Notes what the frame is drawn into: a frame buffer of the window's, its colour a texture
// with rows stored top down where the driver offers that.
class TargetProbe : public Gui::Object {
public:
    using Gui::Object::Object;
    void drawEvent() override {
        GLint frameBuffer = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &frameBuffer);
        target = frameBuffer;
        if (frameBuffer == 0) return;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &colourType);
        if (GLEW_MESA_framebuffer_flip_y) glGetFramebufferParameteriv(GL_DRAW_FRAMEBUFFER, GL_FRAMEBUFFER_FLIP_Y_MESA, &flipY);
    }
    GLint target = -1;
    GLint colourType = 0;
    GLint flipY = GL_FALSE;
};

// The kept picture is stored as the window's pixels are, so that showing it is a copy of rows;
// what is drawn into it lands where it did (the handed-over frame above, and every golden).
TEST(WindowWindowsGuiTest, TheKeptPictureIsStoredAsTheWindowsRows) {
    HomedFixture f;
    f.window.show();
    turnUntilSettled(f);
    TargetProbe probe(&f.window);
    probe.setSize(10, 10);
    f.window.update();
    turnUntilSettled(f);
    ASSERT_GT(probe.target, 0);
    EXPECT_EQ(probe.colourType, GL_TEXTURE);
    if (GLEW_MESA_framebuffer_flip_y) {
        EXPECT_EQ(probe.flipY, GL_TRUE);
    }
}

// The native window has the tree's size from initialize on, never more than the usable
// display, and stays centred until it is shown or placed.
TEST(WindowWindowsGuiTest, TheNativeWindowTakesTheTreesSizeWithinTheDisplay) {
    HomedFixture f;
    int displayX = 0, displayY = 0, displayWidth = 0, displayHeight = 0;
    platform::gui::usableDisplayBounds(f.window.hwnd(), displayX, displayY, displayWidth, displayHeight);
    ASSERT_GT(displayWidth, 0);
    ASSERT_GT(displayHeight, 0);
    struct Geometry {
        int x, y, width, height;
    };
    auto native = [&] {
        Geometry g{};
        platform::gui::windowSize(f.window.hwnd(), g.width, g.height);
        platform::gui::windowPosition(f.window.hwnd(), g.x, g.y);
        return g;
    };
    auto expectCentredTree = [&](const char* step) {
        SCOPED_TRACE(step);
        const Geometry g = native();
        EXPECT_EQ(g.width, f.window.width());
        EXPECT_EQ(g.height, f.window.height());
        EXPECT_EQ(g.x, displayX + (displayWidth - g.width) / 2);
        EXPECT_EQ(g.y, displayY + (displayHeight - g.height) / 2);
    };
    expectCentredTree("initialize");
    f.window.setSize(800, 600);
    expectCentredTree("setSize(800, 600)");
    EXPECT_EQ(f.window.width(), 800);
    f.window.setSize(3000, 2000);
    expectCentredTree("setSize(3000, 2000)");
    EXPECT_EQ(f.window.width(), displayWidth);
    EXPECT_EQ(f.window.height(), displayHeight);
    // A position set on purpose (saved geometry) is kept by later sizes.
    f.window.setPosition(10, 20);
    f.window.setSize(700, 500);
    const Geometry placed = native();
    EXPECT_EQ(placed.width, 700);
    EXPECT_EQ(placed.height, 500);
    EXPECT_EQ(placed.x, 10);
    EXPECT_EQ(placed.y, 20);
}

// The lock of ensureSingleInstance: the first caller holds it as long as its application
// lives; a lock held elsewhere (another process: flock knows no difference) refuses it.
TEST(WindowWindowsGuiTest, EnsureSingleInstanceHoldsItsLockWhileTheApplicationLives) {
    fixtures::TempDir home;
    fixtures::TempDir runtime;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    env.set("XDG_RUNTIME_DIR", runtime.path().c_str());
    auto heldElsewhere = [&](const std::string& file) {
        const int fd = open(runtime.file(file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        close(fd);
        return -2;
    };
    const int other = heldElsewhere("other.lock");
    ASSERT_GE(other, 0);
    {
        Fixture f;
        EXPECT_TRUE(f.application.ensureSingleInstance("ferrule/gui"));
        EXPECT_TRUE(f.application.ensureSingleInstance("ferrule/gui"));
        // '/' never reaches a folder below the runtime folder.
        struct stat info {};
        EXPECT_EQ(stat(runtime.file("ferrule_gui.lock").c_str(), &info), 0);
        EXPECT_EQ(heldElsewhere("ferrule_gui.lock"), -2);
    }
    {
        Fixture f;
        EXPECT_FALSE(f.application.ensureSingleInstance("other"));
    }
    close(other);
    // The ended application let go of its lock.
    const int again = heldElsewhere("ferrule_gui.lock");
    EXPECT_GE(again, 0);
    if (again >= 0) close(again);
}

TEST(WindowWindowsGuiTest, ApplicationsOneAfterAnotherAndTheMountWatcherEndsWithTheWindow) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        {
            Fixture f;
            f.window.show();
            int frames = 0;
            boost::signals2::scoped_connection connection =
                f.window.frameDrawn.connect([&frames] { ++frames; });
            f.window.render();
            EXPECT_EQ(frames, 1);
            // Work handed to the GUI thread goes through the window's queue.
            bool ran = false;
            Gui::runOnGuiThread([&ran] { ran = true; });
            EXPECT_FALSE(ran);
            f.pump();
            EXPECT_TRUE(ran);
            f.window.mountWatcher().trigger();
        }
        EXPECT_THROW(Gui::ApplicationWindows::instance(), ErrorValue);
    }
}

}  // namespace
