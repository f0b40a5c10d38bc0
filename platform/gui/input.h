// Window services and input of the GUI program's main window, over SDL2.
//
// The toolkit's window adopts the hidden OpenGL window (a GlWindow) and reads its input as
// InputEvents: SDL's events reduced to what the toolkit routes, with each key-down paired
// with the text input SDL sends right after it. Key values are SDL key codes; the named
// ones the key mapper needs are in keys:: below. Everything here belongs to the GUI thread,
// except wakeInputLoop, which any thread may call.
#pragma once

#include "platform/gui/gl_window.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::gui {

enum class InputKind {
    Quit,       // the session asks the program to end
    Close,      // the window's close box
    Resized,    // new client size in x, y (also after a restore or maximise)
    Minimized,
    Maximized,
    Restored,
    FocusLost,
    KeyDown,    // key, with the paired text (may be empty)
    KeyUp,      // key
    Text,       // text typed without a key-down (an input method, a synthetic key)
    MouseMove,  // x, y, buttons
    MouseDown,  // x, y, button
    MouseUp,    // x, y, button
    Wheel,      // x, y (pointer), preciseX, preciseY, flipped
    Wake,       // wakeInputLoop
    Other,
};

// Mouse buttons as SDL numbers them, and the held-button bits of MouseMove.
constexpr int kButtonLeft = 1;
constexpr int kButtonMiddle = 2;
constexpr int kButtonRight = 3;
constexpr uint32_t kHeldLeft = 1u << 0;
constexpr uint32_t kHeldMiddle = 1u << 1;
constexpr uint32_t kHeldRight = 1u << 2;

struct InputEvent {
    InputKind kind = InputKind::Other;
    uint32_t windowId = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t button = 0;
    uint32_t buttons = 0;
    float preciseX = 0.0f;
    float preciseY = 0.0f;
    bool flipped = false;
    uint64_t key = 0;
    uint32_t scancode = 0;
    std::string text;
};

// The next event, waiting at most timeoutMs milliseconds (0: do not wait). False when none
// came.
bool nextInput(InputEvent& event, int timeoutMs);

// Makes a waiting nextInput return a Wake event; any thread. False when SDL's queue is full.
bool wakeInputLoop();

// Modifier keys held as of the last key event nextInput returned (events still waiting in
// the queue do not count yet). capsHeld is the Caps Lock key held down, not the lock.
struct KeyState {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool super = false;
    bool menu = false;
    bool capsHeld = false;
};
KeyState keyState();

// True when key is one side of Shift, Ctrl or Alt and the other side is still held down.
bool otherSideHeld(uint64_t key);

// SDL key codes the key mapper names.
namespace keys {
extern const uint64_t Up, Left, Right, Down, LeftAlt, RightAlt, F1, F12, LeftShift, RightShift, LeftCtrl, RightCtrl,
    Delete, Tab, Backspace, Return, KeypadEnter, Escape, Space, PageUp, PageDown, Home, End, Insert, CapsLock, Pause,
    PrintScreen, NumLock, ScrollLock, LeftSuper, RightSuper, Menu, Keypad0, Keypad1, Keypad9, A, Z;
// F1 to F12 are consecutive in SDL; so are keypad 1 to 9 (keypad 0 comes after 9).
}  // namespace keys

// Window operations on the adopted window.
// Makes the window resizable and leaves mouse capture to captureMouse (no automatic
// capture by SDL).
void prepareMainWindow(GlWindow window);
uint32_t windowId(GlWindow window);
void setWindowTitle(GlWindow window, const std::string& utf8Title);
void setWindowPosition(GlWindow window, int x, int y);
void windowPosition(GlWindow window, int& x, int& y);
void setWindowSize(GlWindow window, int width, int height);
void windowSize(GlWindow window, int& width, int& height);
void setWindowMinimumSize(GlWindow window, int width, int height);
void showWindow(GlWindow window, bool maximized);
void hideWindow(GlWindow window);
void swapWindow(GlWindow window);
// A rectangle of a window's picture in GL's window coordinates (from the lower left corner).
struct PresentedArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
// Shows these areas of the window's back buffer and leaves the rest of the window as it was
// shown, where the window system can copy part of the back buffer (GLX's sub-buffer copy on
// X11); the back buffer stays the drawing target. False, with nothing done, where it cannot:
// the caller then swaps the whole picture. The window's context must be current.
bool presentWindowAreas(GlWindow window, const PresentedArea* areas, std::size_t count);
// Sets the window's icon from 32-bit RGBA pixels (rows top down).
void setWindowIcon(GlWindow window, const uint8_t* rgba, int width, int height);
// Moves the pointer to a client position; false when the window has no focus to warp in.
bool warpMouse(GlWindow window, int x, int y);
// Keeps the mouse reported to this program while a button is held outside the window.
void captureMouse(bool on);
// Index 0 to 5: arrow, arrow, I-beam, west-east, north-south, crosshair. False otherwise.
bool setSystemCursor(int index);
// SDL's cursor visibility, set from the window's own display counter.
void setCursorVisible(bool visible);
// Size of the display that holds the window (the first display without a window).
void displaySize(GlWindow window, int& width, int& height);
// The part of that display a window may cover (without panels and docks), in screen
// coordinates; 0 x 0 when SDL knows no display.
void usableDisplayBounds(GlWindow window, int& x, int& y, int& width, int& height);
// The window system's frame around the window's client area (title bar and borders), each
// 0 while the window system reports none (no window manager, or the window not yet mapped).
void windowFrame(GlWindow window, int& top, int& left, int& bottom, int& right);

// SDL's clipboard. getClipboard is false when the clipboard holds no text.
bool setClipboard(const std::string& text, std::string& error);
bool getClipboard(std::string& text);

// Test helpers: synthetic events put into SDL's queue as the window system would.
bool pushMouseMotion(GlWindow window, int x, int y, uint32_t buttons);
bool pushMouseButton(GlWindow window, int button, bool down, int x, int y);
bool pushWheel(GlWindow window, float preciseX, float preciseY, int x, int y, bool flipped);
bool pushWindowEvent(GlWindow window, InputKind kind, int width = 0, int height = 0);
bool pushKey(GlWindow window, uint64_t key, bool down, const std::string& text = {});
bool pushText(GlWindow window, const std::string& text);
// Presses or releases a key in SDL's own keyboard state and in what keyState reads.
void setKeyHeld(uint64_t key, bool held);

}  // namespace platform::gui
