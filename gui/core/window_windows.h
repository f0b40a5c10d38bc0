// The main window of the GUI program on the SDL layer.
//
// It makes no window of its own: it adopts the application's hidden OpenGL window, gives it
// its own OpenGL context (sharing with the main one) and turns the window system's input
// (platform::gui::InputEvent) into the toolkit's events. Mouse presses capture the mouse so
// drags go on outside the window; losing the focus during a drag delivers a left release
// at (0, 0). Only the middle button held alone, without Shift or Ctrl, makes moves carry
// button 1; the middle button makes no press. A wheel notch scrolls (0, 10); a horizontal
// wheel also scrolls vertically. Releasing one side of Shift, Ctrl or Alt while the other
// is held is dropped. Work posted from any thread runs on the GUI thread in the order
// posted. A thread watches the mounts and emits the application's drivesChanged on the
// GUI thread; it is joined with the window. The native window is left to the application, which destroys it.
//
// The window is drawn only when something may have changed what it shows: the window system's
// events (input, expose, size and focus changes), posted work (which carries timers and the
// workers' news), a frame request for its pixels, and update() from any object on any thread
// (animations, scanners, preview threads). wantsFrame() tells the application's loop so; render()
// clears it before drawing, so an update() made while drawing asks for the next frame.
//
// The window draws into a picture of its own that it keeps between frames (an offscreen
// colour buffer of the drawable's size), and puts that picture on screen. A frame asked for
// only by display work that named what it changed (postDisplayWork, runDisplayWork, changedWithin) draws the
// tree again within the named rectangles alone and keeps the rest of the picture: they are kept
// as a short list of rectangles that never overlap (ChangedAreas: those that overlap or lie
// close are merged, the list is bounded), and the tree is drawn once per rectangle under a
// scissor of its own, so every pixel there is what a whole frame would give. Every other reason for a frame
// (input, plain posted work, update() or a request for a frame's pixels outside display
// work, a size change, render() called with no frame asked for) draws the whole window. Without
// the kept picture (it could not be made) every frame is drawn whole, straight into the
// window. A frame drawn whole is swapped in whole; one drawn in part shows only its rectangles
// where the window system can copy part of the back buffer to the window
// (platform::gui::presentWindowAreas), else it too is swapped in whole. Any event of the
// window system (an expose among them) asks for a whole frame, so nothing that the window
// system lost stays on screen.
#pragma once

#include "gui/core/changed_areas.h"
#include "gui/core/file_dialog.h"
#include "gui/core/window.h"
#include "platform/gui/input.h"
#include "platform/gui/mount_watcher.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Gui {

class WindowWindows : public Window {
public:
    // Throws the context manager's ErrorValue when the window's context cannot be made.
    explicit WindowWindows(Application* application);
    ~WindowWindows() override;

    // The tree's first size (Window::initialize), given to the native window as setSize does.
    void initialize() override;
    // Moves the native window when x and y are not negative; the tree stays at (0, 0). A
    // position set here (saved geometry) is kept by later sizes.
    void setPosition(int32_t x, int32_t y, bool absolute = true) override;
    // Sizes the tree and the native window alike, each side at most the usable part of the
    // display; until the window is shown or placed, it is centred on the display.
    void setSize(int32_t width, int32_t height) override;
    void mousePressEvent(MouseEvent& event) override;
    void mouseReleaseEvent(MouseEvent& event) override;
    // Asks for a frame; any thread. Wakes a waiting loop when no frame was wanted yet.
    void update() override;
    void close() override;
    void hide() override;
    void show() override;
    void setMaximized() override;
    bool isMaximized() override;
    void setTitle(const std::string& title) override;
    Xy<int> position() override;
    int32_t clientWidth() override;
    int32_t clientHeight() override;
    uint8_t heldModifierKeys() override;
    // Asks the provider. One that waits for the user runs on a thread of its own, and until
    // it answers the window stays modal to the dialog: the application's loop turns here,
    // drawing the frames wanted and running posted display work (a run's progress and
    // messages) but no other posted work, and the user's input to the window is dropped; a
    // close asked meanwhile is done once the dialog ended.
    std::vector<std::string> fileDialog(const std::string& title, bool save, const std::string& startDirectory,
                                        const std::vector<std::string>& extensions, bool multiple, bool folders,
                                        const std::string& defaultName) override;
    void windowHook() override;
    void hideCursor() override;
    void showCursor() override;
    // Whether the pointer is shown: no hide is left without its show.
    bool isCursorShown() const { return cursorCounter_ >= 0; }
    void postToGuiThread(std::function<void()> function) override;
    void postDisplayWork(std::function<void()> function) override;
    void runDisplayWork(const std::function<void()>& function) override;
    void changedWithin(int32_t x, int32_t y, int32_t width, int32_t height) override;
    // Asks for a frame that the loop draws in its next turn, the frame interval not awaited
    // (wantsPromptFrame); GUI thread only, elsewhere ignored.
    void askPromptFrame() override;
    // Index 0 to 5; false for any other.
    bool setCursorShape(int32_t index) override;
    bool warpMouse(Xy<int> position) override;

    // The adopted native window.
    platform::gui::GlWindow hwnd() const { return window_; }
    void setMinimumSize(int32_t width, int32_t height);
    // One frame: the tree, then the swap; emits frameDrawn. A waiting frame request gets
    // the frame's pixels (BGRA, rows bottom up) before the swap.
    void render();
    void resizeViewport(int32_t width, int32_t height);
    void onCaptureLost();
    // Handles one event of the window system (ignores other windows' events).
    void handleInput(const platform::gui::InputEvent& event);
    // Runs every function waiting in the posted queue.
    void runPostedFunctions();
    // Runs the oldest posted function, if any.
    void runPostedFunction();
    bool isClosing() const { return closing_; }
    // Asks for the pixels of the next frame that render draws (and for that frame, as update()
    // asks for it).
    void requestFramePixels(std::vector<uint8_t>* pixels, int32_t* width, int32_t* height);
    // Whether something asked for a frame since the last one was drawn.
    bool wantsFrame() const { return frameWanted_.load(std::memory_order_acquire); }
    // Whether the next frame draws the whole window: something other than named display work
    // asked for it, or there is no kept picture to draw into.
    bool wantsWholeFrame() const;
    // Whether the wanted frame was asked to come at once (askPromptFrame); GUI thread.
    bool wantsPromptFrame() const { return promptFrameWanted_ && wantsFrame(); }
    // Frames drawn in part that were shown by copying only their rectangles to the window.
    uint64_t framesShownInPart() const { return framesShownInPart_; }

    // Watches the mounts for the application's drivesChanged (emitted on the GUI thread).
    platform::gui::MountWatcher& mountWatcher() { return *mounts_; }

    // Replaces the dialog provider (tests install a scripted one).
    void setFileDialogProvider(std::unique_ptr<FileDialog::Provider> provider) { fileDialogs_ = std::move(provider); }
    // Whether a file dialog that waits for the user is open: the window then takes none of
    // the user's input, and runs only posted display work.
    bool isWaitingForFileDialog() const { return fileDialogOpen_; }

private:
    struct PostedWork {
        std::function<void()> function;
        // Display work: names what it changes (postDisplayWork).
        bool display = false;
    };
    void applyTitle();
    void post(PostedWork work);
    // Runs posted work on the GUI thread: asks for a frame, whole unless the work is display
    // work that named what it changed.
    void runWork(const std::function<void()>& function, bool display);
    // Makes the kept picture the drawing target, made again at the drawable's size when that
    // changed; false (the window is the target) when it cannot be made.
    bool bindKeptPicture();
    // Copies these rectangles (GL's window coordinates) of the kept picture to the window's
    // back buffer; the window is the target afterwards.
    void copyKeptAreas(const platform::gui::PresentedArea* areas, std::size_t count);
    // Copies the whole kept picture to the window's back buffer; the window is the target
    // afterwards.
    void showKeptPicture();
    // Copies these rectangles (window coordinates) of the kept picture to the back buffer and
    // shows only them in the window, where the window system can; false where it cannot (the
    // picture is then to be shown whole). The window is the target afterwards.
    bool showKeptAreas(const std::vector<ChangedAreas::Area>& areas);
    void releaseKeptPicture();

    std::mutex titleMutex_;
    std::string title_;
    bool titlePending_ = false;
    bool closing_ = false;
    bool maximized_ = false;
    bool minimized_ = false;
    bool captured_ = false;
    // Shown, or placed by setPosition: sizes no longer centre the window.
    bool placed_ = false;
    // Set by a warp until the move it causes (the first one onto warpTarget_) has come.
    bool swallowWarpMove_ = false;
    Xy<int> warpTarget_{0, 0};
    Xy<int> rememberedPosition_{0, 0};
    platform::gui::GlWindow window_ = nullptr;
    uint32_t windowId_ = 0;
    int cursorCounter_ = 0;
    std::mutex postMutex_;
    std::deque<PostedWork> posted_;
    // The thread that made the window: the GUI thread.
    std::thread::id guiThread_;
    // GUI thread: display work runs, and whether it named a rectangle.
    bool displayWork_ = false;
    bool displayNamed_ = false;
    // GUI thread: what named display work changed since the last frame.
    ChangedAreas changed_;
    // The next frame draws the whole window (set by everything but named display work).
    std::atomic<bool> wholeFrameWanted_{true};
    // The kept picture: a frame buffer with one colour texture, and whether it holds
    // the last frame drawn whole or in part over a whole one.
    unsigned int keptFrameBuffer_ = 0;
    unsigned int keptColour_ = 0;
    int32_t keptWidth_ = 0;
    int32_t keptHeight_ = 0;
    bool keptHoldsFrame_ = false;
    uint64_t framesShownInPart_ = 0;
    bool keptUnavailable_ = false;
    std::unique_ptr<FileDialog::Provider> fileDialogs_;
    // GUI thread: a file dialog that waits for the user is open; the window was asked to
    // close meanwhile.
    bool fileDialogOpen_ = false;
    bool closeAskedInDialog_ = false;
    // A frame is wanted: set by update(), events and posted work, cleared by render().
    std::atomic<bool> frameWanted_{true};
    // GUI thread: the wanted frame is drawn without waiting for the frame interval; cleared
    // by render().
    bool promptFrameWanted_ = false;
    std::vector<uint8_t>* framePixels_ = nullptr;
    int32_t* frameWidth_ = nullptr;
    int32_t* frameHeight_ = nullptr;
    // Last: stopped and joined first.
    std::unique_ptr<platform::gui::MountWatcher> mounts_;
};

}  // namespace Gui
