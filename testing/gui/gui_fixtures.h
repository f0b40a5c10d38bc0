// Test doubles of the GUI toolkit, for every GUI test.
//
// TestApplication: a Gui::Application on a 1920x1080 screen whose shell and clipboard calls
// are recorded. Its constructor brings OpenGL up (it needs a display and throws ErrorValue
// without one); build it in a test with HOME pointing at a temporary folder, since its
// destruction writes the settings file there.
//
// TestWindow: a Gui::Window with a fixed client size whose platform calls (title, cursor
// shapes, pointer hides, shows and warps, posts to the GUI thread, show/hide/close) are
// recorded, whose modifiers stand for the keyboard state and whose skin getters return
// null. It accepts a null application for tests that neither draw nor initialise.
//
// TestObject: a Gui::Object that records every event it gets and accepts by a rule
// (never, always, or when the event lies inside it); an accepted event lists it as a
// participant. An event it does not accept goes on to its children.
#pragma once

#include "gui/core/application.h"
#include "gui/core/events.h"
#include "gui/core/object.h"
#include "gui/core/resource.h"
#include "gui/core/window.h"
#include "testing/gui/null_skin.h"

#include <functional>
#include <string>
#include <vector>

namespace fixtures {

class TestApplication : public Gui::Application {
public:
    explicit TestApplication(const std::string& name = "ferrule_gui_test",
                             pylon::OpenGlDeviceContext device = pylon::OpenGlDeviceContext());

    int32_t screenWidth() override { return 1920; }
    int32_t screenHeight() override { return 1080; }
    void showInFileBrowser(const std::string& path) override { shownPaths.push_back(path); }
    void openWithShell(const std::string& path) override { openedPaths.push_back(path); }
    void setClipboardText(const std::string& text) override { clipboard = text; }
    bool clipboardText(std::string& text) override;

    std::vector<std::string> shownPaths;
    std::vector<std::string> openedPaths;
    std::string clipboard;
};

class TestWindow : public NullSkin<Gui::Window> {
public:
    explicit TestWindow(Gui::Application* application, int32_t clientWidth = 800, int32_t clientHeight = 600);

    void close() override { ++closeCalls; }
    void hide() override { ++hideCalls; }
    void show() override { ++showCalls; }
    void setTitle(const std::string& title) override { titles.push_back(title); }
    Gui::Xy<int> position() override { return Gui::Xy<int>(0, 0); }
    int32_t clientWidth() override { return clientWidth_; }
    int32_t clientHeight() override { return clientHeight_; }
    uint8_t heldModifierKeys() override { return modifiers; }
    // Returns the scripted answer and records the title.
    std::vector<std::string> fileDialog(const std::string& title, bool save, const std::string& startDirectory,
                                        const std::vector<std::string>& extensions, bool multiple, bool folders,
                                        const std::string& defaultName) override;
    Gui::Resource* resources() override { return registry; }
    void windowHook() override {}
    void hideCursor() override { ++hideCursorCalls; }
    void showCursor() override { ++showCursorCalls; }
    // Kept until runPosted().
    void postToGuiThread(std::function<void()> function) override;
    // Records the index; succeeds unless cursorShapesWork is false.
    bool setCursorShape(int32_t index) override;
    // Records the position; succeeds only when warpsWork is set, as a window that has no
    // pointer of its own cannot move it.
    bool warpMouse(Gui::Xy<int> position) override;

    // Runs and forgets the posted functions in the order posted; returns how many ran.
    int runPosted();


    uint8_t modifiers = 0;
    Gui::Resource* registry = nullptr;  // not owned
    bool cursorShapesWork = true;
    bool warpsWork = false;
    std::vector<Gui::Xy<int>> warps;
    std::vector<std::string> titles;
    std::vector<int32_t> cursorShapes;
    std::vector<std::string> dialogTitles;
    std::vector<std::string> dialogAnswer;
    std::vector<std::function<void()>> posted;
    int closeCalls = 0;
    int hideCalls = 0;
    int showCalls = 0;
    int hideCursorCalls = 0;
    int showCursorCalls = 0;

private:
    int32_t clientWidth_;
    int32_t clientHeight_;
};

class TestObject : public Gui::Object {
public:
    enum class Accept { Never, Always, Inside };

    struct Record {
        std::string kind;  // "move", "press", "doublePress", "release", "scroll", "keyDown", "keyUp"
        int32_t x;
        int32_t y;
        int32_t button;  // -1 for keys
    };

    // label names the object in the shared journal ("<label>:<kind>"), when one is given.
    TestObject(Gui::Object* parent, int32_t layer = -1, Accept accept = Accept::Never, std::string label = "",
               std::vector<std::string>* journal = nullptr);

    void mouseMoveEvent(Gui::MouseEvent& event) override;
    void mousePressEvent(Gui::MouseEvent& event) override;
    void mouseDoublePressEvent(Gui::MouseEvent& event) override;
    void mouseReleaseEvent(Gui::MouseEvent& event) override;
    void mouseScrollEvent(Gui::MouseEvent& event) override;
    void keyDownEvent(Gui::KeyEvent& event) override;
    void keyUpEvent(Gui::KeyEvent& event) override;
    void drawEvent() override;

    Accept accept;
    std::string label;
    std::vector<Record> records;
    int drawCount = 0;
    // Runs in drawEvent (a test throws from it, or changes the tree).
    std::function<void()> onDraw;
    // Runs after an event was recorded, before the rule decides.
    std::function<void(Gui::Event&)> onEvent;

private:
    void note(const char* kind, int32_t x, int32_t y, int32_t button);
    template <class E>
    bool decide(E& event);

    std::vector<std::string>* journal_;
};

}  // namespace fixtures
