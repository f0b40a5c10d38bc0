// The harness window of the recorded end-to-end GUI tests: a stand-in for the program's
// main window until it exists.
//
// It loads the built-in resources and serves the skin from them, clears to grey 80, hosts
// the GUI test handler at layer -100 and routes keys as the main window does: after the
// tree, the record key starts recording, Esc stops, F5 plays when idle (while recording it
// shows the "still in recording mode" box instead and the key is not recorded), then the
// key goes to the handler's recordKeyEvent. A grabbing object gets the handler among its
// children so recording and playback keep seeing its input. It shows one page, chosen by
// name when it is built, each with the window size its recordings use: "squares" (the
// default) holds test objects, clickable squares named after their colour (they take part
// in and accept presses) and a key sink that shows the text typed; "buttons" the first
// widgets (buttons_page.h); "scrolling" scrollbars, a scrolling area, splitters, sliders
// and tabs (scrolling_page.h); "dialogs" dialogs, message boxes and text fields
// (dialogs_page.h); "menus" the menu bar, a context menu and file locators (menus_page.h);
// "tree" the tree view (tree_page.h); "log" the log window, the progress bar and the
// message list (log_page.h); "panels" translucent panels and the info overlay
// (panels_page.h); "previews" a file-system panel whose switcher turns clip rows into
// preview rows (previews_page.h).
#pragma once

#include "gui/core/kelm_resource.h"
#include "gui/core/window_windows.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Gui {

class GuiTestHandler;

namespace harness {

// A filled square; a press inside takes part, is accepted and toggles its white frame. Its
// colour is given in bytes: a fraction between two byte values is rounded one way or the other
// depending on the drawing target's byte order.
class Square : public Object {
public:
    Square(Object* parent, const std::string& colourName, uint8_t r, uint8_t g, uint8_t b);

    void mousePressEvent(MouseEvent& event) override;
    void drawEvent() override;
    int presses() const { return presses_; }

private:
    uint8_t r_;
    uint8_t g_;
    uint8_t b_;
    int presses_ = 0;
};

// Takes part in every key press that carries text and shows the text typed so far.
class KeySink : public Object {
public:
    explicit KeySink(Object* parent);

    void keyDownEvent(KeyEvent& event) override;
    void drawEvent() override;
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

class Page : public Object {
public:
    explicit Page(Object* parent);

    std::unique_ptr<Square> red;
    std::unique_ptr<Square> green;
    std::unique_ptr<KeySink> keySink;
};

class HarnessWindow : public WindowWindows {
public:
    // The test handler's application version.
    static constexpr const char* kAppVersion = "4.4.0.0";

    explicit HarnessWindow(Application* application);
    ~HarnessWindow() override;

    // The names of the pages, the default first.
    static std::vector<std::string> pageNames();
    // The window size of a page's recordings; false for a name that is no page.
    static bool pageSize(const std::string& page, int32_t& width, int32_t& height);

    // initialize (85 % of the screen, resources loaded), then the handler and the page.
    // "No harness page '%s'." (ErrorValue) for a name that is no page.
    void build(const std::string& page = "squares");

    // Gives the file to the handler, closes the window when the handler stops, then stops
    // and starts playing.
    void playGuiTest(const std::string& testFile);

    void drawEvent() override;
    void keyDownEvent(KeyEvent& event) override;
    void grabInput(Object* object, int32_t kinds) override;
    void doResize(int32_t width, int32_t height) override;
    Resource* resources() override { return &registry_; }

    GuiTestHandler* testHandler() const { return testHandler_.get(); }
    // The squares page; null while another page shows.
    Page* page() const;
    Object* pageObject() const { return page_.get(); }

    Font* defaultFont() override;
    Font* italicFont() override;
    Png* buttonImage() override;
    Png* radioButtonImage() override;
    Png* checkboxImage() override;
    Png* unavailableSkin1() override;
    Png* unavailableSkin2() override;
    Png* scrollbarImage() override;
    Png* sliderImage() override;
    Png* textFieldImage() override;
    Png* tabImage() override;
    Png* tabCloseImage() override;
    Png* fileLocatorButtonImage() override;
    Png* tooltipImage() override;
    Png* dropdownImage() override;
    Png* dropdownArrowImage() override;
    Png* dropdownListImage() override;
    Png* colorWheelImage() override;
    Png* colorWheelPickerImage() override;
    Font* dialogTitleFont() override;
    Png* dialogImage() override;
    Png* dialogShadowImage() override;
    Font* messageBoxFont() override;
    Font* messageBoxSmallFont() override;
    Font* groupTitleFont() override;
    Png* groupWithTitleImage() override;
    Png* groupWithoutTitleImage() override;
    Png* groupSmallImage() override;
    Png* groupSeparatorImage() override;
    Png* treeArrowRightImage() override;
    Png* treeArrowDownImage() override;
    Png* treeProgressImage() override;
    Png* warningIconSmall() override;
    Png* mousePointerImage() override;
    Png* borderSunkenImage() override;

private:
    KelmResource registry_;
    std::unique_ptr<GuiTestHandler> testHandler_;
    std::unique_ptr<Object> page_;
};

// The harness program: builds the window with the page --page NAME (the squares page by
// default), replays --guiTracking FILE (the window closes when the playback stops) and
// writes the report to --report FILE; prints "Exit". Each --fileDialogAnswer PATH answers
// one file dialog, in order, in place of the desktop's (a dialog past them is cancelled). Returns 0; 1 for a tracking file that
// cannot be read or holds no event (no window opens), for a replay in which not every event
// was played and succeeded (both named on standard error) and for an ErrorValue that
// escapes; 2 for a wrong command line or an unknown page.
int harnessMain(int argc, char** argv);

}  // namespace harness
}  // namespace Gui
