// The root of an object tree and the platform-neutral part of a top-level window.
//
// The window routes the input the platform (or the GUI test player) hands it: to the
// newest object that grabbed that kind of input, or down the tree by the default dispatch.
// It turns a second press of the same button within 350 ms and 2 pixels into a double
// press, logs input to standard output, keeps the scissor clipping stack of the drawing
// code, draws the tree and then the registered overlays, and declares the platform
// operations (left to the platform layer) and the skin getters (left to the program's main
// window) as pure virtual operations.
//
// Routing, drawing and the clipping stack belong to the GUI thread; grabs and overlays have
// a mutex each, never held together. An object destroyed while it is in the grab list, the
// overlay list, or is the grab-hidden object or the tooltip is taken out of them. Objects
// in these lists are never owned.
#pragma once

#include "foundation/clocks.h"
#include "gui/core/object.h"
#include "gui/core/resource.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Gui {

class Font;
class Png;

class Window : public Object {
public:
    // Scissor rectangles in OpenGL's window coordinates (origin bottom left).
    class ClippingStack {
    public:
        struct Rect {
            int32_t x;
            int32_t y;
            int32_t width;
            int32_t height;
        };

        // Enables the scissor test for the first rectangle, then sets the scissor to the
        // intersection of the rectangle and the current one (empty gives width or height 0).
        void push(int32_t x, int32_t y, int32_t width, int32_t height);
        // Restores the previous rectangle, or disables the scissor test when none is left.
        // Throws std::logic_error "Window::ClippingStack: attempting to pop from empty stack".
        void pop();
        Rect current() const { return current_; }
        size_t depth() const { return stack_.size(); }
        // Whether the rectangle, pushed now, would leave nothing to draw.
        bool clipsAway(int32_t x, int32_t y, int32_t width, int32_t height) const;

    private:
        std::deque<Rect> stack_;
        Rect current_{0, 0, 2147483647, 2147483647};
    };

    // Input grab kinds.
    enum GrabKind : int32_t { GrabMouse = 1, GrabKeyboard = 2 };

    explicit Window(Application* application);
    ~Window() override;

    // Emitted after each frame was put on the screen (by the platform layer).
    boost::signals2::signal<void()> frameDrawn;

    void mouseMoveEvent(MouseEvent& event) override;
    void mousePressEvent(MouseEvent& event) override;
    void mouseDoublePressEvent(MouseEvent& event) override;
    void mouseReleaseEvent(MouseEvent& event) override;
    void mouseScrollEvent(MouseEvent& event) override;
    void keyDownEvent(KeyEvent& event) override;
    void keyUpEvent(KeyEvent& event) override;

    // Position (0, 0) and 0.85 of the application's screen size (no resized), then loads
    // the registry's objects into the window.
    virtual void initialize();
    virtual void close() = 0;
    virtual void hide() = 0;
    virtual void show() = 0;
    virtual void setMaximized();
    virtual bool isMaximized();
    // UTF-8; any thread.
    virtual void setTitle(const std::string& title) = 0;
    virtual bool closeRequested();
    virtual void handleArguments(std::vector<std::string> arguments);
    // The window's position on the screen.
    virtual Xy<int> position() = 0;
    virtual int32_t clientWidth() = 0;
    virtual int32_t clientHeight() = 0;
    // Bits 1 Shift, 2 Ctrl, 4 Alt: those held on the keyboard, or, while a replayed event
    // is delivered, those it was recorded with (see ReplayedModifiers).
    uint8_t modifierKeys();
    // Extensions without the dot.
    virtual std::vector<std::string> fileDialog(const std::string& title, bool save, const std::string& startDirectory,
                                                const std::vector<std::string>& extensions, bool multiple, bool folders,
                                                const std::string& defaultName) = 0;
    // The skin registry; none in the base window.
    virtual Resource* resources();
    // The record of that name in resources(), or null.
    virtual ResourceEntry* resource(const std::string& name);

    virtual Font* defaultFont() = 0;
    virtual Font* italicFont() = 0;
    virtual Png* buttonImage() = 0;
    virtual Png* radioButtonImage() = 0;
    virtual Png* checkboxImage() = 0;
    virtual Png* unavailableSkin1() = 0;
    virtual Png* unavailableSkin2() = 0;
    virtual Png* scrollbarImage() = 0;
    virtual Png* sliderImage() = 0;
    virtual Png* textFieldImage() = 0;
    virtual Png* tabImage() = 0;
    virtual Png* tabCloseImage() = 0;
    virtual Png* fileLocatorButtonImage() = 0;
    virtual Png* tooltipImage() = 0;
    virtual Png* dropdownImage() = 0;
    virtual Png* dropdownArrowImage() = 0;
    virtual Png* dropdownListImage() = 0;
    virtual Png* colorWheelImage() = 0;
    virtual Png* colorWheelPickerImage() = 0;
    virtual Font* dialogTitleFont() = 0;
    virtual Png* dialogImage() = 0;
    virtual Png* dialogShadowImage() = 0;
    virtual Font* messageBoxFont() = 0;
    virtual Font* messageBoxSmallFont() = 0;
    virtual Font* groupTitleFont() = 0;
    virtual Png* groupWithTitleImage() = 0;
    virtual Png* groupWithoutTitleImage() = 0;
    virtual Png* groupSmallImage() = 0;
    virtual Png* groupSeparatorImage() = 0;
    virtual Png* treeArrowRightImage() = 0;
    virtual Png* treeArrowDownImage() = 0;
    virtual Png* treeProgressImage() = 0;
    virtual Png* warningIconSmall() = 0;
    virtual Png* mousePointerImage() = 0;
    virtual Png* borderSunkenImage() = 0;

    // Hides the grab-hidden object, then puts {object, kinds} in front of the grabs; an
    // object may hold several.
    virtual void grabInput(Object* object, int32_t kinds);
    // Removes every grab of the object and of its descendants, then shows the grab-hidden
    // object.
    virtual void releaseInput(Object* object);
    // The tree, then each overlay's drawOverlay in the order registered.
    virtual void drawWindow();
    virtual void windowHook() = 0;
    virtual void hideCursor() = 0;
    virtual void showCursor() = 0;
    virtual Xy<int> lastMousePosition();
    // Runs the function later on the GUI thread; any thread.
    virtual void postToGuiThread(std::function<void()> function) = 0;
    // Runs the function later on the GUI thread, as postToGuiThread does, and asks for a
    // frame after it. While it runs, the function may name the rectangles that hold
    // everything it changed on screen (changedWithin): a window that keeps its last picture
    // then draws only those again. Without a named rectangle the whole window is drawn. The
    // base window posts it as any work. Any thread.
    virtual void postDisplayWork(std::function<void()> function);
    // Runs the function at once as display work (postDisplayWork) and asks for a frame after
    // it: GUI-thread code whose change names its rectangles. The base window runs it and asks
    // for a whole frame (update). GUI thread only; from another thread it is posted as
    // display work.
    virtual void runDisplayWork(const std::function<void()>& function);
    // Called by display work (postDisplayWork) while it runs, once per part it changed:
    // everything it changed on screen lies within the rectangles so named (window coordinates,
    // y downwards), and nothing between them needs drawing again. Ignored anywhere else.
    virtual void changedWithin(int32_t x, int32_t y, int32_t width, int32_t height);
    // Called on the GUI thread by work whose change the user is waiting to see (the end of a
    // run): the frame that shows it is drawn as soon as the work is done, without waiting for
    // the frame interval. The base window draws when its application draws.
    virtual void askPromptFrame();
    // setSize with the current size.
    virtual void refreshLayout();
    virtual bool setCursorShape(int32_t index);
    virtual bool warpMouse(Xy<int> position);

    void setUtf8Strings(bool value) { utf8Strings_ = value; }
    bool utf8Strings() const { return utf8Strings_; }
    bool hasInputGrab();
    // The newest grabber whose kinds share a bit with kinds, or null.
    Object* inputGrabber(int32_t kinds);
    bool isInputGrabbed(int32_t kinds) { return inputGrabber(kinds) != nullptr; }
    // The newest grabber; null without grabs.
    Object* topInputGrabber();
    void setGrabHiddenObject(Object* object);
    Object* grabHiddenObject() const { return grabHiddenObject_; }
    // The tooltip that is showing (the tooltip registers itself); hidden on presses,
    // wheel turns and keys.
    void setTooltip(Object* tooltip);
    Object* tooltip() const { return tooltip_; }
    void addOverlay(Object* object);
    // Removes every occurrence.
    void removeOverlay(Object* object);
    void pushClipRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void popClipRect();
    ClippingStack& clippingStack() { return clippingStack_; }
    // setCursorShape; the index is remembered on success.
    bool setCursor(int32_t index);
    int32_t cursor() const { return cursor_; }
    // warpMouse; the position is remembered on success.
    void setMousePosition(Xy<int> position);

    // The alpha of the opaque white every object starts drawing from (1 by default); a
    // container lowers it while its subtree draws dimmed and puts it back afterwards.
    float drawingOpacity() const { return drawingOpacity_; }
    void setDrawingOpacity(float opacity) { drawingOpacity_ = opacity; }

    // While a frame is drawn in part (the rest of the picture kept from the last frame):
    // objects whose drawing stays inside their clip rectangle (Object::drawsWithinClipRect)
    // are left out where that rectangle lies wholly outside the scissor.
    bool drawingInPart() const { return drawingInPart_; }

    // Replaces the clock that times presses (tests drive one they control).
    void setClickTimer(Kelm::HighPerfTimer timer) { clickTimer_ = std::move(timer); }

    // While it lives, modifierKeys() gives `modifiers` in place of the keyboard's, so that
    // code asking for the keyboard state while a replayed event is delivered sees what was
    // held when it was recorded. GUI thread; scopes nest.
    class ReplayedModifiers {
    public:
        ReplayedModifiers(Window& window, uint8_t modifiers);
        ~ReplayedModifiers();
        ReplayedModifiers(const ReplayedModifiers&) = delete;
        ReplayedModifiers& operator=(const ReplayedModifiers&) = delete;

    private:
        Window& window_;
        int16_t previous_;
    };

protected:
    struct GrabEntry {
        Object* object;
        int32_t kinds;
    };

    // The modifier keys held on the keyboard (bits as modifierKeys()).
    virtual uint8_t heldModifierKeys() = 0;
    void setDrawingInPart(bool inPart) { drawingInPart_ = inPart; }

private:
    friend class Object;

    void hideTooltip();
    void logLine(const char* text);
    // Takes an object that is being destroyed out of every list of the window.
    void forgetObject(Object* object);

    std::mutex grabMutex_;
    std::deque<GrabEntry> grabs_;
    std::mutex overlayMutex_;
    std::vector<Object*> overlays_;
    ClippingStack clippingStack_;
    bool utf8Strings_ = false;
    Xy<int> lastMousePosition_{0, 0};
    Kelm::HighPerfTimer clickTimer_;
    Xy<int> lastPress_{-1, -1};
    int32_t lastPressButton_ = -1;
    Object* grabHiddenObject_ = nullptr;
    Object* tooltip_ = nullptr;
    int32_t cursor_ = 0;
    bool logEvents_ = true;
    float drawingOpacity_ = 1.0f;
    bool drawingInPart_ = false;
    int16_t replayedModifiers_ = -1;  // -1: none, the keyboard's hold
};

}  // namespace Gui
