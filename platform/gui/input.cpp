/*
 * Turns SDL's events into InputEvents, wraps SDL's window, cursor, display and clipboard calls for
 * the main window, and pushes synthetic events for tests. nextInput takes one event off SDL's
 * queue and translate converts it. Translating a key event also records the key in heldKeys, so
 * keyState and otherSideHeld reflect only the events already handled, not SDL's own keyboard
 * array, which runs ahead of the queue. A key-down takes the text event queued right behind it, so
 * the toolkit gets one event per key. presentWindowAreas uses a GLX sub-buffer copy that is looked
 * up once, on the first call, from whatever context is current then. The test helpers change both
 * SDL's keyboard array and heldKeys, so synthetic keys show up the same way real ones do.
 */
#include "platform/gui/input.h"

#include <SDL.h>

#include <array>
#include <cstring>

namespace platform::gui {

namespace {

SDL_Window* sdl(GlWindow window) { return static_cast<SDL_Window*>(window); }

// Queued events looked through, behind a key-down, for its text.
constexpr int kTextLookahead = 16;

// The user event that wakes the loop; registered once.
uint32_t wakeEventType() {
    // The static keeps the number from the first registration, so every wake that wakeInputLoop
    // pushes matches the type that translate checks for.
    static const uint32_t type = SDL_RegisterEvents(1);
    return type;
}

// The keys held as of the last key event taken from the queue. SDL's own keyboard state
// already counts every event SDL has read from the window system, also those still waiting
// in the queue behind the one being handled: read after a busy frame, a key typed with
// Shift would arrive without it, Shift's release having been read already.
std::array<uint8_t, SDL_NUM_SCANCODES>& heldKeys() {
    // Indexed by scancode: 1 while held, 0 otherwise, and all 0 at start.
    static std::array<uint8_t, SDL_NUM_SCANCODES> held{};
    return held;
}

// The range check skips SDL_SCANCODE_UNKNOWN (0), which is what a key code with no scancode maps
// to, and anything past the end of the array.
void noteKey(SDL_Scancode code, bool down) {
    if (code > SDL_SCANCODE_UNKNOWN && code < SDL_NUM_SCANCODES) heldKeys()[code] = down ? 1 : 0;
}

// Maps SDL's button mask to this layer's bits: left and right held gives kHeldLeft | kHeldRight,
// which is 5.
uint32_t heldButtons(uint32_t sdlState) {
    uint32_t held = 0;
    if (sdlState & SDL_BUTTON_LMASK) held |= kHeldLeft;
    if (sdlState & SDL_BUTTON_MMASK) held |= kHeldMiddle;
    if (sdlState & SDL_BUTTON_RMASK) held |= kHeldRight;
    return held;
}

// out is reset first, so no field of an earlier event survives. Every SDL event gives true; any
// type not listed here becomes Other.
bool translate(const SDL_Event& e, InputEvent& out) {
    out = InputEvent();
    switch (e.type) {
        case SDL_QUIT:
            out.kind = InputKind::Quit;
            return true;
        case SDL_WINDOWEVENT:
            out.windowId = e.window.windowID;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: out.kind = InputKind::Close; break;
                // data1 and data2 hold the new client width and height.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    out.kind = InputKind::Resized;
                    out.x = e.window.data1;
                    out.y = e.window.data2;
                    break;
                case SDL_WINDOWEVENT_MINIMIZED: out.kind = InputKind::Minimized; break;
                case SDL_WINDOWEVENT_MAXIMIZED: out.kind = InputKind::Maximized; break;
                case SDL_WINDOWEVENT_RESTORED: out.kind = InputKind::Restored; break;
                case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = InputKind::FocusLost; break;
                default: out.kind = InputKind::Other; break;
            }
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            out.kind = e.type == SDL_KEYDOWN ? InputKind::KeyDown : InputKind::KeyUp;
            out.windowId = e.key.windowID;
            out.key = static_cast<uint32_t>(e.key.keysym.sym);
            out.scancode = e.key.keysym.scancode;
            // heldKeys changes only here, as each key event is handled, so it never counts a key
            // whose event is still waiting in the queue.
            noteKey(e.key.keysym.scancode, e.type == SDL_KEYDOWN);
            if (e.type == SDL_KEYDOWN) {
                // SDL queues the text of a key behind its key-down, in the same pump; another
                // thread's push (a wake) can land between the two. The text belongs to this
                // key when no other key or text event comes before it.
                SDL_Event queued[kTextLookahead];
                // Peeks without removing anything, looking at most kTextLookahead events ahead. If
                // the peek fails, count is negative and the loop does not run.
                const int count = SDL_PeepEvents(queued, kTextLookahead, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
                for (int i = 0; i < count; ++i) {
                    const Uint32 type = queued[i].type;
                    // Events of other types, such as a wake or a mouse move, are passed over. If
                    // the text lies more than 16 events back, it is not paired and arrives later
                    // as its own Text event.
                    if (type == SDL_TEXTINPUT) {
                        // The first text event in the queue is this one.
                        SDL_Event next;
                        // Taking the first TEXTINPUT from the whole queue removes exactly
                        // queued[i], because no text event comes before it.
                        if (SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1)
                            out.text.assign(next.text.text, strnlen(next.text.text, sizeof next.text.text));
                        break;
                    }
                    // A later key or an editing event ends the search: any text behind it belongs
                    // to that event, not to this key.
                    if (type == SDL_KEYDOWN || type == SDL_KEYUP || type == SDL_TEXTEDITING) break;
                }
            }
            return true;
        case SDL_TEXTINPUT:
            out.kind = InputKind::Text;
            out.windowId = e.text.windowID;
            out.text.assign(e.text.text, strnlen(e.text.text, sizeof e.text.text));
            return true;
        case SDL_MOUSEMOTION:
            out.kind = InputKind::MouseMove;
            out.windowId = e.motion.windowID;
            out.x = e.motion.x;
            out.y = e.motion.y;
            // MouseMove carries the held-button bits; MouseDown and MouseUp carry the single
            // button number instead.
            out.buttons = heldButtons(e.motion.state);
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputKind::MouseDown : InputKind::MouseUp;
            out.windowId = e.button.windowID;
            out.x = e.button.x;
            out.y = e.button.y;
            out.button = e.button.button;
            return true;
        case SDL_MOUSEWHEEL:
            out.kind = InputKind::Wheel;
            out.windowId = e.wheel.windowID;
            out.x = e.wheel.mouseX;
            out.y = e.wheel.mouseY;
            out.preciseX = e.wheel.preciseX;
            out.preciseY = e.wheel.preciseY;
            out.flipped = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED;
            return true;
        default:
            // This is in default because the registered type is a runtime value and cannot be a
            // case label.
            if (e.type == wakeEventType()) {
                out.kind = InputKind::Wake;
                return true;
            }
            out.kind = InputKind::Other;
            return true;
    }
}

// Only Shift, Ctrl and Alt have a partner here; the GUI keys and everything else give
// SDL_SCANCODE_UNKNOWN.
SDL_Scancode otherSide(SDL_Scancode code) {
    switch (code) {
        case SDL_SCANCODE_LSHIFT: return SDL_SCANCODE_RSHIFT;
        case SDL_SCANCODE_RSHIFT: return SDL_SCANCODE_LSHIFT;
        case SDL_SCANCODE_LCTRL: return SDL_SCANCODE_RCTRL;
        case SDL_SCANCODE_RCTRL: return SDL_SCANCODE_LCTRL;
        case SDL_SCANCODE_LALT: return SDL_SCANCODE_RALT;
        case SDL_SCANCODE_RALT: return SDL_SCANCODE_LALT;
        default: return SDL_SCANCODE_UNKNOWN;
    }
}

// One cursor per setSystemCursor index, created on first use and kept for later calls.
std::array<SDL_Cursor*, 6>& cursors() {
    static std::array<SDL_Cursor*, 6> table{};
    return table;
}

}  // namespace

bool nextInput(InputEvent& event, int timeoutMs) {
    SDL_Event e;
    // A timeout of 0 or less polls without waiting. A return of 0 from either call means no event
    // was taken.
    const int got = timeoutMs > 0 ? SDL_WaitEventTimeout(&e, timeoutMs) : SDL_PollEvent(&e);
    if (got == 0) return false;
    return translate(e, event);
}

bool wakeInputLoop() {
    SDL_Event e;
    // Zeroing leaves no indeterminate bytes in the fields that a wake does not set.
    std::memset(&e, 0, sizeof e);
    e.type = wakeEventType();
    return SDL_PushEvent(&e) == 1;
}

// Reads heldKeys rather than SDL_GetKeyboardState, so a Shift released in an event still queued
// still counts as held.
KeyState keyState() {
    const auto& state = heldKeys();
    KeyState keys;
    keys.shift = state[SDL_SCANCODE_LSHIFT] || state[SDL_SCANCODE_RSHIFT];
    keys.ctrl = state[SDL_SCANCODE_LCTRL] || state[SDL_SCANCODE_RCTRL];
    keys.alt = state[SDL_SCANCODE_LALT] || state[SDL_SCANCODE_RALT];
    keys.super = state[SDL_SCANCODE_LGUI] || state[SDL_SCANCODE_RGUI];
    keys.menu = state[SDL_SCANCODE_APPLICATION] || state[SDL_SCANCODE_MENU];
    keys.capsHeld = state[SDL_SCANCODE_CAPSLOCK] != 0;
    return keys;
}

bool otherSideHeld(uint64_t key) {
    // The key code is mapped to a scancode and then to the other side. For example, LeftShift maps
    // to LSHIFT and then RSHIFT, so the result is true while the right Shift key is recorded as
    // held.
    const SDL_Scancode other = otherSide(SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(key)));
    if (other == SDL_SCANCODE_UNKNOWN) return false;
    return heldKeys()[other] != 0;
}

namespace keys {
// The values are defined here so the header can name them without including SDL.
const uint64_t Up = SDLK_UP, Left = SDLK_LEFT, Right = SDLK_RIGHT, Down = SDLK_DOWN, LeftAlt = SDLK_LALT,
               RightAlt = SDLK_RALT, F1 = SDLK_F1, F12 = SDLK_F12, LeftShift = SDLK_LSHIFT, RightShift = SDLK_RSHIFT,
               LeftCtrl = SDLK_LCTRL, RightCtrl = SDLK_RCTRL, Delete = SDLK_DELETE, Tab = SDLK_TAB,
               Backspace = SDLK_BACKSPACE, Return = SDLK_RETURN, KeypadEnter = SDLK_KP_ENTER, Escape = SDLK_ESCAPE,
               Space = SDLK_SPACE, PageUp = SDLK_PAGEUP, PageDown = SDLK_PAGEDOWN, Home = SDLK_HOME, End = SDLK_END,
               Insert = SDLK_INSERT, CapsLock = SDLK_CAPSLOCK, Pause = SDLK_PAUSE, PrintScreen = SDLK_PRINTSCREEN,
               NumLock = SDLK_NUMLOCKCLEAR, ScrollLock = SDLK_SCROLLLOCK, LeftSuper = SDLK_LGUI,
               RightSuper = SDLK_RGUI, Menu = SDLK_APPLICATION, Keypad0 = SDLK_KP_0, Keypad1 = SDLK_KP_1,
               Keypad9 = SDLK_KP_9, A = SDLK_a, Z = SDLK_z;
}  // namespace keys

void prepareMainWindow(GlWindow window) {
    // Turns off the mouse capture SDL does on its own while a button is held, leaving capture to
    // captureMouse.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    SDL_SetWindowResizable(sdl(window), SDL_TRUE);
}

uint32_t windowId(GlWindow window) { return SDL_GetWindowID(sdl(window)); }

void setWindowTitle(GlWindow window, const std::string& utf8Title) { SDL_SetWindowTitle(sdl(window), utf8Title.c_str()); }

void setWindowPosition(GlWindow window, int x, int y) { SDL_SetWindowPosition(sdl(window), x, y); }

void windowPosition(GlWindow window, int& x, int& y) { SDL_GetWindowPosition(sdl(window), &x, &y); }

void setWindowSize(GlWindow window, int width, int height) { SDL_SetWindowSize(sdl(window), width, height); }

void windowSize(GlWindow window, int& width, int& height) { SDL_GetWindowSize(sdl(window), &width, &height); }

void setWindowMinimumSize(GlWindow window, int width, int height) {
    SDL_SetWindowMinimumSize(sdl(window), width, height);
}

void showWindow(GlWindow window, bool maximized) {
    SDL_ShowWindow(sdl(window));
    if (maximized) SDL_MaximizeWindow(sdl(window));
}

void hideWindow(GlWindow window) { SDL_HideWindow(sdl(window)); }

void swapWindow(GlWindow window) { SDL_GL_SwapWindow(sdl(window)); }

namespace {

// GLX's copy of part of the back buffer to the window (GLX_MESA_copy_sub_buffer), found once
// through SDL's GL loader (the X11 types by their underlying types: the display and the
// context as pointers, the drawable as an XID); a null `copy` where the window system has none.
struct SubBufferCopy {
    using CurrentDisplay = void* (*)();
    using CurrentDrawable = unsigned long (*)();
    using CurrentContext = void* (*)();
    using QueryContext = int (*)(void*, void*, int, int*);
    using QueryExtensions = const char* (*)(void*, int);
    using Copy = void (*)(void*, unsigned long, int, int, int, int);
    // currentDisplay and currentDrawable are called on every present to get the current GLX
    // display and drawable; copy is null when the sub-buffer copy is unavailable.
    CurrentDisplay currentDisplay = nullptr;
    CurrentDrawable currentDrawable = nullptr;
    Copy copy = nullptr;
};

// GLX_SCREEN of glXQueryContext.
constexpr int kGlxScreen = 0x800C;

// Matches whole names only in a space-separated list. For example, with
// "GLX_MESA_copy_sub_buffer_x GLX_MESA_copy_sub_buffer", the first hit is followed by '_' and
// fails the end check; the search goes on from at + 1 and finds the second hit, which has a space
// before it and '\0' after it, so the result is true.
bool listsExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

template <typename Function>
Function glxFunction(const char* name) {
    // Null when SDL's loader cannot find the name.
    return reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
}

// Resolved on the first call, with the context of the first window presented current (the
// program has one display, and its windows share a screen).
const SubBufferCopy& subBufferCopy() {
    // The lambda runs once. An empty result, whether from another video driver, a missing
    // function, no current context or a missing extension, is kept for the whole process and never
    // looked up again.
    static const SubBufferCopy found = [] {
        SubBufferCopy copy;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver == nullptr || std::strcmp(driver, "x11") != 0) return copy;
        const auto display = glxFunction<SubBufferCopy::CurrentDisplay>("glXGetCurrentDisplay");
        const auto drawable = glxFunction<SubBufferCopy::CurrentDrawable>("glXGetCurrentDrawable");
        const auto context = glxFunction<SubBufferCopy::CurrentContext>("glXGetCurrentContext");
        const auto queryContext = glxFunction<SubBufferCopy::QueryContext>("glXQueryContext");
        const auto query = glxFunction<SubBufferCopy::QueryExtensions>("glXQueryExtensionsString");
        const auto function = glxFunction<SubBufferCopy::Copy>("glXCopySubBufferMESA");
        if (display == nullptr || drawable == nullptr || context == nullptr || queryContext == nullptr ||
            query == nullptr || function == nullptr)
            return copy;
        void* const current = display();
        void* const currentContext = context();
        // The extension list is per screen, so the screen is read from the current context. A
        // nonzero result from queryContext, or a negative screen, counts as failure.
        int screen = -1;
        if (current == nullptr || currentContext == nullptr ||
            queryContext(current, currentContext, kGlxScreen, &screen) != 0 || screen < 0)
            return copy;
        if (!listsExtension(query(current, screen), "GLX_MESA_copy_sub_buffer")) return copy;
        copy.currentDisplay = display;
        copy.currentDrawable = drawable;
        copy.copy = function;
        return copy;
    }();
    return found;
}

}  // namespace

bool presentWindowAreas(GlWindow window, const PresentedArea* areas, std::size_t count) {
    // The copy goes to whatever GLX drawable is current, so it only reaches this window when this
    // window is the current one.
    if (window == nullptr || SDL_GL_GetCurrentWindow() != sdl(window)) return false;
    const SubBufferCopy& copy = subBufferCopy();
    if (copy.copy == nullptr) return false;
    void* const display = copy.currentDisplay();
    const unsigned long drawable = copy.currentDrawable();
    // A null display or a zero drawable means nothing is current under GLX.
    if (display == nullptr || drawable == 0) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const PresentedArea& area = areas[i];
        // Areas with zero or negative width or height are skipped. With count 0, nothing is copied
        // and the result is still true.
        if (area.width > 0 && area.height > 0) copy.copy(display, drawable, area.x, area.y, area.width, area.height);
    }
    return true;
}

void setWindowIcon(GlWindow window, const uint8_t* rgba, int width, int height) {
    // The surface borrows the caller's pixels with a row pitch of width * 4. The const_cast is
    // there only because SDL's signature takes non-const pixels.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(sdl(window), surface);
    SDL_FreeSurface(surface);
}

bool warpMouse(GlWindow window, int x, int y) {
    SDL_WarpMouseInWindow(sdl(window), x, y);
    return true;
}

void captureMouse(bool on) { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

bool setSystemCursor(int index) {
    // Indexes 0 and 1 are both the arrow. A failed creation leaves the slot null, so the next call
    // tries again, and the call still returns true.
    static const SDL_SystemCursor shapes[6] = {SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_ARROW,
                                               SDL_SYSTEM_CURSOR_IBEAM,  SDL_SYSTEM_CURSOR_SIZEWE,
                                               SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_CROSSHAIR};
    if (index < 0 || index > 5) return false;
    SDL_Cursor*& cursor = cursors()[static_cast<size_t>(index)];
    if (cursor == nullptr) cursor = SDL_CreateSystemCursor(shapes[index]);
    if (cursor != nullptr) SDL_SetCursor(cursor);
    return true;
}

void setCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void displaySize(GlWindow window, int& width, int& height) {
    // A null window, or a failed lookup that gives -1, falls back to display 0.
    int display = window != nullptr ? SDL_GetWindowDisplayIndex(sdl(window)) : 0;
    if (display < 0) display = 0;
    SDL_Rect bounds{0, 0, 0, 0};
    SDL_GetDisplayBounds(display, &bounds);
    // These are the far right and bottom edges in screen coordinates, not the size alone. For
    // example, a display at x 1920 with width 1280 gives a width of 3200.
    width = bounds.x + bounds.w;
    height = bounds.y + bounds.h;
}

void usableDisplayBounds(GlWindow window, int& x, int& y, int& width, int& height) {
    int display = window != nullptr ? SDL_GetWindowDisplayIndex(sdl(window)) : 0;
    if (display < 0) display = 0;
    SDL_Rect bounds{0, 0, 0, 0};
    // If SDL fails, all four outputs become 0 rather than being left as they were.
    if (SDL_GetDisplayUsableBounds(display, &bounds) != 0) bounds = SDL_Rect{0, 0, 0, 0};
    x = bounds.x;
    y = bounds.y;
    width = bounds.w;
    height = bounds.h;
}

void windowFrame(GlWindow window, int& top, int& left, int& bottom, int& right) {
    top = left = bottom = right = 0;
    // A null window or a failed query leaves all four at 0.
    if (window == nullptr || SDL_GetWindowBordersSize(sdl(window), &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
}

bool setClipboard(const std::string& text, std::string& error) {
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        error = SDL_GetError();
        return false;
    }
    return true;
}

bool getClipboard(std::string& text) {
    // text is left as it was when the clipboard is empty or holds no text. SDL allocates the
    // returned copy, so it has to be released with SDL_free.
    if (!SDL_HasClipboardText()) return false;
    char* data = SDL_GetClipboardText();
    if (data == nullptr) return false;
    const bool any = *data != '\0';
    if (any) text = data;
    SDL_free(data);
    return any;
}

namespace {

// SDL_PushEvent returns 1 only when the event was added to the queue.
bool push(SDL_Event& e) { return SDL_PushEvent(&e) == 1; }

}  // namespace

bool pushMouseMotion(GlWindow window, int x, int y, uint32_t buttons) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowId(window);
    e.motion.x = x;
    e.motion.y = y;
    // This is the inverse of heldButtons, so a pushed motion reads back with the same bits.
    if (buttons & kHeldLeft) e.motion.state |= SDL_BUTTON_LMASK;
    if (buttons & kHeldMiddle) e.motion.state |= SDL_BUTTON_MMASK;
    if (buttons & kHeldRight) e.motion.state |= SDL_BUTTON_RMASK;
    return push(e);
}

bool pushMouseButton(GlWindow window, int button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = windowId(window);
    e.button.button = static_cast<Uint8>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Each synthetic press counts as a single click.
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return push(e);
}

bool pushWheel(GlWindow window, float preciseX, float preciseY, int x, int y, bool flipped) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = windowId(window);
    e.wheel.preciseX = preciseX;
    e.wheel.preciseY = preciseY;
    // The integer fields are the precise values truncated toward zero: 1.7 becomes 1 and -0.5
    // becomes 0.
    e.wheel.x = static_cast<Sint32>(preciseX);
    e.wheel.y = static_cast<Sint32>(preciseY);
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    return push(e);
}

bool pushWindowEvent(GlWindow window, InputKind kind, int width, int height) {
    SDL_Event e{};
    // Quit is not a window event, so it carries no window id.
    if (kind == InputKind::Quit) {
        e.type = SDL_QUIT;
        return push(e);
    }
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId(window);
    switch (kind) {
        case InputKind::Close: e.window.event = SDL_WINDOWEVENT_CLOSE; break;
        case InputKind::Resized: e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED; break;
        case InputKind::Minimized: e.window.event = SDL_WINDOWEVENT_MINIMIZED; break;
        case InputKind::Maximized: e.window.event = SDL_WINDOWEVENT_MAXIMIZED; break;
        case InputKind::Restored: e.window.event = SDL_WINDOWEVENT_RESTORED; break;
        case InputKind::FocusLost: e.window.event = SDL_WINDOWEVENT_FOCUS_LOST; break;
        // Kinds with no SDL window event push nothing and return false.
        default: return false;
    }
    e.window.data1 = width;
    e.window.data2 = height;
    return push(e);
}

void setKeyHeld(uint64_t key, bool held) {
    const SDL_Scancode code = SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(key));
    if (code == SDL_SCANCODE_UNKNOWN) return;
    // SDL updates its array itself for real keys; synthetic ones have to set it.
    const_cast<Uint8*>(SDL_GetKeyboardState(nullptr))[code] = held ? 1 : 0;
    noteKey(code, held);
}

bool pushKey(GlWindow window, uint64_t key, bool down, const std::string& text) {
    // The held state changes before the push and stays changed even when the push fails. translate
    // records the key again when the event is taken.
    setKeyHeld(key, down);
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = windowId(window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = static_cast<SDL_Keycode>(key);
    e.key.keysym.scancode = SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(key));
    if (!push(e)) return false;
    // The text goes in as a separate TEXTINPUT right behind the key-down, so translate pairs the
    // two just as it does for a real key.
    return text.empty() || pushText(window, text);
}

bool pushText(GlWindow window, const std::string& text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = windowId(window);
    // Copies at most one byte less than the buffer and cuts off anything longer. e was
    // zero-filled, so the copy is always terminated.
    std::strncpy(e.text.text, text.c_str(), sizeof e.text.text - 1);
    return push(e);
}

}  // namespace platform::gui
