// The GUI program's application on the SDL layer: one per process.
//
// It runs the main loop: input handed to the main window as it comes, and a frame drawn only
// when the main window wants one (WindowWindows::wantsFrame), at most 60 a second (a frame asked
// to come at once, WindowWindows::askPromptFrame, does not wait for its turn). While no frame
// is wanted the loop sleeps until an event, posted work or an update() wakes it. It
// offers the desktop services (screen size, opening paths and URLs with xdg-open, the
// clipboard) and routes the toolkit's GUI-thread work through the main window's posted queue.
#pragma once

#include "gui/core/application.h"

#include <boost/signals2/signal.hpp>

#include <chrono>
#include <string>

namespace Gui {

class WindowWindows;

class ApplicationWindows : public Application {
public:
    // Throws ErrorValue "Only one instance allowed!" when one exists already (before the
    // application part is built).
    ApplicationWindows(const std::string& name, pylon::OpenGlDeviceContext& deviceContext,
                       pylon::ContextManagerBase* customContextManager = nullptr);
    ~ApplicationWindows() override;

    // Emitted on the GUI thread when a drive or a medium comes or goes.
    boost::signals2::signal<void()> drivesChanged;

    // Throws ErrorValue "Application must exist before its users." without one.
    static ApplicationWindows& instance();

    // Remembers the first window; installs the GUI-thread dispatcher over its posted queue.
    void setMainWindow(WindowWindows* window);
    WindowWindows* mainWindow() const { return mainWindow_; }
    // Called by a window that is destroyed.
    void forgetWindow(WindowWindows* window);
    // quit = the main window's closeRequested.
    void requestQuit();
    bool isQuitting() const { return quit_; }
    // Only one process holds the lock named by id; never called by the program.
    bool ensureSingleInstance(const std::string& id) override;
    // Turns until the application quits.
    void run() override;
    // One turn of run(): draws a frame when the main window wants one and the last frame began at
    // least a frame interval ago (16.7 ms; 25 ms when only named display work asks for the frame)
    // or the frame was asked to come at once, then handles input and posted work, waiting for
    // them until the next frame is due while a frame is wanted, otherwise for at most
    // idleWaitMs. Returns whether it drew.
    bool runTurn(int idleWaitMs = kIdleWaitMs);
    // What the last runTurn spent: drawing its frame (zero without one), waiting for input or
    // work to come, and handling the input and the posted work that came.
    struct TurnTimes {
        bool drew = false;
        std::chrono::steady_clock::duration drawing{};
        std::chrono::steady_clock::duration waiting{};
        std::chrono::steady_clock::duration handling{};
    };
    const TurnTimes& lastTurn() const { return lastTurn_; }
    // One pass of the loop: waits at most waitMs for input, handles all that came, runs
    // the posted work. Returns whether anything was handled.
    bool processInput(int waitMs);
    // The longest sleep of an idle loop: a frame interval. Another thread's post or update()
    // also wakes it through the window system, but that wake goes through the X server and
    // can come late on a busy machine; a turn without a frame to draw costs next to nothing.
    static constexpr int kIdleWaitMs = 16;
    int32_t screenWidth() override;
    int32_t screenHeight() override;
    void screenSize(int32_t& width, int32_t& height);
    // Opens the folder that holds the path.
    void showInFileBrowser(const std::string& path) override;
    // URLs go as they are, paths absolute; one argument, never through a shell.
    void openWithShell(const std::string& path) override;
    void setClipboardText(const std::string& text) override;
    bool clipboardText(std::string& text) override;

private:
    bool quit_ = false;
    WindowWindows* mainWindow_ = nullptr;
    // When the next frame may be drawn.
    std::chrono::steady_clock::time_point nextFrame_{};
    TurnTimes lastTurn_;
    // How long the last processInput waited before its first input or work came.
    std::chrono::steady_clock::duration lastWait_{};
    int instanceLock_ = -1;
};

// The desktop services behind openWithShell and showInFileBrowser: xdg-open gets the URL,
// or the absolute path (of the folder that holds it), as its one argument. A missing
// xdg-open is reported on standard error.
void desktopOpen(const std::string& path);
void desktopShowFolder(const std::string& path);

// The folder that holds path, with every run of '/' made one; made absolute against the
// working directory.
std::string folderOf(const std::string& path);
// A path made absolute (so no argument starts with '-'); URLs ("scheme:...") unchanged.
std::string shellArgument(const std::string& path);

}  // namespace Gui
