/*
 * Runs the GUI program on the desktop: one ApplicationWindows per process, optionally one per lock
 * file across processes, adopts a single main window and routes posted GUI tasks to it. Each
 * runTurn draws a frame when the window wants one and it is due, then waits for input only until
 * the next frame is due, handles every queued event and runs the posted functions. Paths and URLs
 * go to xdg-open detached; the clipboard and the screen size go to the platform layer.
 */
#include "gui/core/application_windows.h"

#include "foundation/error_value.h"
#include "gui/core/gui_dispatcher.h"
#include "gui/core/window_windows.h"
#include "platform/gui/input.h"
#include "platform/gui/process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace Gui {

namespace {

// The one live application: set once its base is built, cleared in its destructor.
ApplicationWindows* theInstance = nullptr;

// Checked before the application part is built, so a second application touches nothing.
const std::string& claimInstance(const std::string& name) {
    if (theInstance != nullptr) throw ErrorValue("Only one instance allowed!");
    return name;
}

// About 60 frames per second.
constexpr auto kFrameInterval = std::chrono::microseconds(16667);
// A frame that only named display work asks for (a worker's progress and messages, redrawn in
// part) comes at most this often: such work streams in while a worker runs, and every frame's
// drawing takes the CPU from that worker.
constexpr auto kDisplayFrameInterval = std::chrono::microseconds(25000);

bool isUrl(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return std::isalpha(static_cast<unsigned char>(text[0])) && text.compare(colon, 3, "://") == 0;
}

// Turns each run of slashes into one: "a//b///c" becomes "a/b/c".
std::string collapseSlashes(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

// A failure is only printed to stderr; callers get no result.
void openArgument(const std::string& argument) {
    std::string error;
    if (!platform::gui::startDetached({"xdg-open", argument}, error))
        std::fprintf(stderr, "Unable to open '%s': %s\n", argument.c_str(), error.c_str());
}

}  // namespace

// URLs pass unchanged; anything else is made absolute against the working directory, then
// collapsed: "docs//a.txt" in /home/u becomes "/home/u/docs/a.txt".
std::string shellArgument(const std::string& path) {
    if (isUrl(path)) return path;
    return collapseSlashes(std::filesystem::absolute(path).string());
}

// Drops trailing slashes, keeping a lone "/", then cuts at the last slash: "/a/b/" gives "/a", and
// "/a" gives "/".
std::string folderOf(const std::string& path) {
    std::string absolute = shellArgument(path);
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    const size_t slash = absolute.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return absolute.substr(0, slash);
}

// theInstance is set only after the base constructor succeeds, so a throwing base leaves no
// instance registered.
ApplicationWindows::ApplicationWindows(const std::string& name, pylon::OpenGlDeviceContext& deviceContext,
                                       pylon::ContextManagerBase* customContextManager)
        : Application(claimInstance(name), deviceContext, customContextManager) {
    theInstance = this;
}

ApplicationWindows::~ApplicationWindows() {
    // A dispatcher was installed only if a main window was adopted.
    if (mainWindow_ != nullptr) setGuiDispatcher({});
    // Closing the descriptor releases the flock for the next process.
    if (instanceLock_ >= 0) close(instanceLock_);
    theInstance = nullptr;
}

ApplicationWindows& ApplicationWindows::instance() {
    if (theInstance == nullptr) throw ErrorValue("Application must exist before its users.");
    return *theInstance;
}

// The first window wins; later calls change nothing. Tasks posted through the dispatcher go onto
// that window's GUI-thread queue.
void ApplicationWindows::setMainWindow(WindowWindows* window) {
    if (mainWindow_ != nullptr) return;
    mainWindow_ = window;
    setGuiDispatcher([window](GuiTask task) { window->postToGuiThread(std::move(task)); });
}

// Only the adopted window clears the dispatcher; any other window is ignored.
void ApplicationWindows::forgetWindow(WindowWindows* window) {
    if (mainWindow_ != window) return;
    setGuiDispatcher({});
    mainWindow_ = nullptr;
}

// Overwrites quit_: true with no window, otherwise whatever the window's closeRequested answers.
void ApplicationWindows::requestQuit() { quit_ = mainWindow_ == nullptr || mainWindow_->closeRequested(); }

// The lock file lives in XDG_RUNTIME_DIR, or /tmp when it is unset or empty, with '/' in the id
// turned into '_': id "a/b" gives "/tmp/a_b.lock". A file that cannot be opened counts as single;
// a lock held elsewhere gives false. The lock is kept until destruction.
bool ApplicationWindows::ensureSingleInstance(const std::string& id) {
    if (instanceLock_ >= 0) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string file = std::string(runtime != nullptr && *runtime ? runtime : "/tmp") + "/";
    for (char c : id) file += (c == '/' ? '_' : c);
    file += ".lock";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    instanceLock_ = fd;
    return true;
}

// Without a main window every event except Quit is dropped. lastWait_ records how long the first
// call blocked, for runTurn's timing.
bool ApplicationWindows::processInput(int waitMs) {
    using Clock = std::chrono::steady_clock;
    bool any = false;
    platform::gui::InputEvent event;
    // Only the first call waits; it ends when something comes.
    const auto waitStart = Clock::now();
    bool got = platform::gui::nextInput(event, waitMs);
    lastWait_ = Clock::now() - waitStart;
    while (got) {
        any = true;
        if (mainWindow_ != nullptr) mainWindow_->handleInput(event);
        else if (event.kind == platform::gui::InputKind::Quit) quit_ = true;
        got = platform::gui::nextInput(event, 0);
    }
    // Posted functions run every turn, whether or not input came.
    if (mainWindow_ != nullptr) mainWindow_->runPostedFunctions();
    return any;
}

void ApplicationWindows::run() {
    while (!quit_) runTurn();
}

bool ApplicationWindows::runTurn(int idleWaitMs) {
    using Clock = std::chrono::steady_clock;
    TurnTimes turn;
    const auto now = Clock::now();
    // When the wanted frame may come: a frame interval after the last one began, longer when
    // only named display work asks for it.
    const auto dueAt = [this] {
        // With only display work the due time moves on by 25000 - 16667 = 8333 µs, so such frames
        // come every 25 ms instead of every 16.667 ms.
        return mainWindow_->wantsWholeFrame() ? nextFrame_ : nextFrame_ + (kDisplayFrameInterval - kFrameInterval);
    };
    if (mainWindow_ != nullptr && mainWindow_->wantsFrame()) {
        const auto frameDue = dueAt();
        const bool due = now >= frameDue;
        // A prompt frame is drawn at once, even before it is due.
        if (due || mainWindow_->wantsPromptFrame()) {
            mainWindow_->render();
            turn.drew = true;
            // A frame drawn before its time moves the interval on from itself.
            nextFrame_ = due ? frameDue + kFrameInterval : now + kFrameInterval;
            // After a stall longer than an interval, the next frame is counted from now and no
            // burst of catch-up frames follows: with nextFrame_ at t and now at t + 50 ms, t +
            // 16.7 ms is already past, so the next frame is due at now + 16.7 ms.
            if (nextFrame_ < now) nextFrame_ = now + kFrameInterval;
        }
    }
    const auto drawn = Clock::now();
    turn.drawing = drawn - now;
    // With no frame wanted, the turn waits for input for the caller's idle time.
    int wait = idleWaitMs;
    if (mainWindow_ != nullptr && mainWindow_->wantsFrame()) {
        // Rounded up: a wait cut to whole milliseconds below would turn the loop without sleeping
        // for the last part of a millisecond before the frame is due.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(dueAt() - drawn).count();
        // An overdue frame gives 0, so input is only polled and the next turn draws.
        wait = left > 0 ? static_cast<int>(left) : 0;
    }
    processInput(wait);
    turn.waiting = lastWait_;
    // Handling is the time after drawing minus the time spent waiting.
    turn.handling = Clock::now() - drawn - lastWait_;
    lastTurn_ = turn;
    return turn.drew;
}

void ApplicationWindows::screenSize(int32_t& width, int32_t& height) {
    int w = 0;
    int h = 0;
    // Measures against the main window's display if there is one, otherwise the hidden offscreen
    // window's.
    platform::gui::displaySize(mainWindow_ != nullptr ? mainWindow_->hwnd() : offscreen()->window(), w, h);
    width = w;
    height = h;
}

int32_t ApplicationWindows::screenWidth() {
    int32_t w = 0;
    int32_t h = 0;
    screenSize(w, h);
    return w;
}

int32_t ApplicationWindows::screenHeight() {
    int32_t w = 0;
    int32_t h = 0;
    screenSize(w, h);
    return h;
}

void desktopOpen(const std::string& path) { openArgument(shellArgument(path)); }

// Opens the folder that contains the path, not the path itself.
void desktopShowFolder(const std::string& path) { openArgument(folderOf(path)); }

void ApplicationWindows::showInFileBrowser(const std::string& path) { desktopShowFolder(path); }

void ApplicationWindows::openWithShell(const std::string& path) { desktopOpen(path); }

void ApplicationWindows::setClipboardText(const std::string& text) {
    std::string error;
    // A failure is only printed to stderr.
    if (!platform::gui::setClipboard(text, error)) std::fprintf(stderr, "Unable to open clipboard: %s\n", error.c_str());
}

bool ApplicationWindows::clipboardText(std::string& text) { return platform::gui::getClipboard(text); }

}  // namespace Gui
