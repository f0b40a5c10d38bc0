/*
 * Builds and runs the harness window. A table of named pages, each with its size and factory,
 * decides which page HarnessWindow::build makes; the window then hosts a GUI test handler and that
 * page, and hands keys and input grabs on to the test-key routing. The squares page's Square and
 * KeySink draw with immediate-mode GL through the FlatColour guard and fillRect. harnessMain
 * parses the command line, checks the page name and the tracking file before any window opens,
 * runs the application loop and turns the handler's report into the exit code. The skin accessors
 * look resources up by name in the window's registry.
 */
#include "gui/testing/harness/harness_window.h"

#include "foundation/error_value.h"
#include "gpu/device_context.h"
#include "gui/core/application_windows.h"
#include "gui/core/file_dialog.h"
#include "gui/core/font.h"
#include "gui/core/png_image.h"
#include "gui/testing/harness/buttons_page.h"
#include "gui/testing/harness/dialogs_page.h"
#include "gui/testing/harness/menus_page.h"
#include "gui/testing/harness/log_page.h"
#include "gui/testing/harness/panels_page.h"
#include "gui/testing/harness/previews_page.h"
#include "gui/testing/harness/scrolling_page.h"
#include "gui/testing/harness/tree_page.h"
#include "gui/testing/key_routing.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"

#include <GL/glew.h>
#include <cstring>
#include <deque>
#include <functional>
#include <iostream>

namespace Gui::harness {
namespace {

// Fills the quad from (x, y) to (x + w, y + h) with whatever colour is current; callers set colour
// and state first, as FlatColour does.
void fillRect(float x, float y, float w, float h) {
    glBegin(GL_QUADS);
    glVertex2f(x, y);
    glVertex2f(x + w, y);
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
    glEnd();
}

// Untextured flat colour for the harness's own shapes.
class FlatColour {
public:
    // Pushes the current colour and enable bits, then turns off both texture targets and blending
    // so the quads come out in exactly the given colour at full alpha; the destructor's pop
    // restores the state that other widgets' drawing relies on.
    FlatColour(uint8_t r, uint8_t g, uint8_t b) {
        glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_RECTANGLE);
        glDisable(GL_BLEND);
        glColor4ub(r, g, b, 255);
    }
    ~FlatColour() { glPopAttrib(); }
    // Copying is deleted so that one push is never matched by two pops.
    FlatColour(const FlatColour&) = delete;
    FlatColour& operator=(const FlatColour&) = delete;
};

// The pages by name, the default first.
struct PageKind {
    // The name that --page and build take; width and height are the window size the page's
    // recordings use; make builds the page as a child of the given parent.
    const char* name;
    int32_t width;
    int32_t height;
    std::unique_ptr<Object> (*make)(Object* parent);
};

// pageNames lists these in this order, and the first entry must stay "squares", the default of
// both build and harnessMain. The squares size is written out here because Page has no kWidth or
// kHeight of its own.
const PageKind kPages[] = {
    {"squares", 260, 140, [](Object* parent) -> std::unique_ptr<Object> { return std::make_unique<Page>(parent); }},
    {"buttons", ButtonsPage::kWidth, ButtonsPage::kHeight,
     [](Object* parent) -> std::unique_ptr<Object> { return std::make_unique<ButtonsPage>(parent); }},
    {"scrolling", ScrollingPage::kWidth, ScrollingPage::kHeight,
     [](Object* parent) -> std::unique_ptr<Object> { return std::make_unique<ScrollingPage>(parent); }},
    {"dialogs", DialogsPage::kWidth, DialogsPage::kHeight,
     [](Object* parent) -> std::unique_ptr<Object> { return std::make_unique<DialogsPage>(parent); }},
    {"menus", MenusPage::kWidth, MenusPage::kHeight,
     [](Object* parent) -> std::unique_ptr<Object> { return std::make_unique<MenusPage>(parent); }},
    {"tree", TreePage::kWidth, TreePage::kHeight,
     [](Object* parent) -> std::unique_ptr<Object> { return std::make_unique<TreePage>(parent); }},
    {"log", LogPage::kWidth, LogPage::kHeight,
     [](Object* parent) -> std::unique_ptr<Object> { return std::make_unique<LogPage>(parent); }},
    {"panels", PanelsPage::kWidth, PanelsPage::kHeight,
     [](Object* parent) -> std::unique_ptr<Object> { return std::make_unique<PanelsPage>(parent); }},
    {"previews", PreviewsPage::kWidth, PreviewsPage::kHeight,
     [](Object* parent) -> std::unique_ptr<Object> { return std::make_unique<PreviewsPage>(parent); }},
};

// Exact, case-sensitive match; null for an unknown name, which pageSize turns into false and build
// into an ErrorValue.
const PageKind* findPage(const std::string& name) {
    for (const PageKind& kind : kPages)
        if (name == kind.name) return &kind;
    return nullptr;
}

}  // namespace

Square::Square(Object* parent, const std::string& colourName, uint8_t r, uint8_t g, uint8_t b)
        : Object(parent), r_(r), g_(g), b_(b) {
    name_ = colourName;
}

// Children see the press first through the base call. The square counts the press only when
// nothing has accepted it and the point lies inside it, then joins as a participant and accepts
// it.
void Square::mousePressEvent(MouseEvent& event) {
    Object::mousePressEvent(event);
    if (event.isAccepted() || !event.isInside(*this)) return;
    ++presses_;
    event.addParticipant(this);
    event.accept();
}

void Square::drawEvent() {
    FlatColour colour(r_, g_, b_);
    fillRect(0, 0, static_cast<float>(width()), static_cast<float>(height()));
    // An odd count shows the frame, so the first press turns it on and the second turns it off:
    // four white strips 4 pixels wide along the edges. The white is set inside FlatColour's push,
    // so the pop undoes it.
    if (presses_ % 2 == 1) {
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        const float w = static_cast<float>(width());
        const float h = static_cast<float>(height());
        fillRect(0, 0, w, 4);
        fillRect(0, h - 4, w, 4);
        fillRect(0, 0, 4, h);
        fillRect(w - 4, 0, 4, h);
    }
}

KeySink::KeySink(Object* parent) : Object(parent) { name_ = "Key Sink"; }

// The base handler runs first. Keys flagged as command keys, or carrying no text, are left
// unaccepted. strnlen is bounded by the array size, so text that fills the whole array without a
// terminator is still read only within the array.
void KeySink::keyDownEvent(KeyEvent& event) {
    Object::keyDownEvent(event);
    const KeyEvent::KeyInfo key = event.key();
    if (key.isCommandKey != 0 || key.text[0] == '\0') return;
    text_.append(key.text, strnlen(key.text, sizeof key.text));
    event.addParticipant(this);
    event.accept();
}

void KeySink::drawEvent() {
    {
        FlatColour colour(38, 38, 38);
        fillRect(0, 0, static_cast<float>(width()), static_cast<float>(height()));
    }
    // Without a window or a font only the dark background is drawn.
    Window* w = window();
    Font* font = w != nullptr ? w->defaultFont() : nullptr;
    if (font == nullptr) return;
    // Glyphs are coverage in alpha: the text blends whatever an earlier draw left enabled.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    // The push just before saves the enable and blend-function state, and glPopAttrib restores
    // both after the light-grey text at (6, 8).
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    font->drawText(6, 8, text_, 215, 215, 215);
    glPopAttrib();
}

// Two 60 x 60 squares at x 10 and 90 and a 160 x 30 key sink at y 90; the furthest edges (150,
// 120) fit inside the 260 x 140 that kPages gives this page.
Page::Page(Object* parent) : Object(parent) {
    name_ = "Harness Page";
    red = std::make_unique<Square>(this, "Red Square", 204, 26, 26);
    red->setPosition(10, 10, false);
    red->setSize(60, 60);
    green = std::make_unique<Square>(this, "Green Square", 26, 178, 51);
    green->setPosition(90, 10, false);
    green->setSize(60, 60);
    keySink = std::make_unique<KeySink>(this);
    keySink->setPosition(10, 90, false);
    keySink->setSize(160, 30);
}

HarnessWindow::HarnessWindow(Application* application) : WindowWindows(application) {}

// The test handler is destroyed before the page. Left to themselves the members would go page_
// first, as it is declared last; both go before registry_ and the base window.
HarnessWindow::~HarnessWindow() {
    testHandler_.reset();
    page_.reset();
}

std::vector<std::string> HarnessWindow::pageNames() {
    std::vector<std::string> names;
    for (const PageKind& kind : kPages) names.emplace_back(kind.name);
    return names;
}

bool HarnessWindow::pageSize(const std::string& page, int32_t& width, int32_t& height) {
    const PageKind* kind = findPage(page);
    if (kind == nullptr) return false;
    width = kind->width;
    height = kind->height;
    return true;
}

// Null before build as well, and for every page other than squares, since only squares is made as
// a Page.
Page* HarnessWindow::page() const { return dynamic_cast<Page*>(page_.get()); }

// The name is checked before initialize, so an unknown name throws with the window still
// uninitialized. The handler is made before the page, and the page is set to the window's full
// size.
void HarnessWindow::build(const std::string& page) {
    const PageKind* kind = findPage(page);
    if (kind == nullptr) throw ErrorValue("No harness page '%s'.", page.c_str());
    initialize();
    testHandler_ = std::make_unique<GuiTestHandler>(this, kAppVersion);
    page_ = kind->make(this);
    page_->setPosition(0, 0, false);
    page_->setSize(width(), height());
    // The native window takes the size initialize gave the tree.
    refreshLayout();
}

// The base resize runs first, so width() and height() already hold the new size when the page
// takes them.
void HarnessWindow::doResize(int32_t width, int32_t height) {
    WindowWindows::doResize(width, height);
    if (page_) page_->setSize(this->width(), this->height());
}

// Requires build to have run, since testHandler_ is dereferenced; each call connects one more slot
// that closes the window when the handler stops.
void HarnessWindow::playGuiTest(const std::string& testFile) {
    testHandler_->setTestFile(testFile);
    testHandler_->stopped.connect([this] { close(); });
    testHandler_->stop();
    testHandler_->startPlaying();
}

void HarnessWindow::drawEvent() {
    // Clears the whole window to grey 80 of 255 on each channel; pages draw over it.
    glClearColor(80.0f / 255.0f, 80.0f / 255.0f, 80.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void HarnessWindow::keyDownEvent(KeyEvent& event) {
    // The object tree handles the key first; the routing then gets the large error icon for the
    // box it shows.
    WindowWindows::keyDownEvent(event);
    routeTestKeys(testHandler_.get(), event, registry_.image("IconErrorLarge"));
}

// After the base grab, the test handler is kept with the grabbing object.
void HarnessWindow::grabInput(Object* object, int32_t kinds) {
    WindowWindows::grabInput(object, kinds);
    keepTestHandlerWithGrabber(testHandler_.get(), object);
}

// Each skin accessor returns the font or image of a fixed name from registry_; the dialog title,
// message box and group title fonts share Font12.
Font* HarnessWindow::defaultFont() { return registry_.font("Font10"); }
Font* HarnessWindow::italicFont() { return registry_.font("Font10Italic"); }
Png* HarnessWindow::buttonImage() { return registry_.image("ButtonImage"); }
Png* HarnessWindow::radioButtonImage() { return registry_.image("RadioButtonImage"); }
Png* HarnessWindow::checkboxImage() { return registry_.image("CheckboxImage"); }
Png* HarnessWindow::unavailableSkin1() { throw ErrorValue("implemented in another branch"); }
Png* HarnessWindow::unavailableSkin2() { throw ErrorValue("implemented in another branch"); }
Png* HarnessWindow::scrollbarImage() { return registry_.image("ScrollbarImage"); }
Png* HarnessWindow::sliderImage() { return registry_.image("SliderImage"); }
Png* HarnessWindow::textFieldImage() { return registry_.image("TextFieldImage"); }
Png* HarnessWindow::tabImage() { return registry_.image("TabImage"); }
Png* HarnessWindow::tabCloseImage() { return registry_.image("TabCloseImage"); }
Png* HarnessWindow::fileLocatorButtonImage() { return registry_.image("ButtonFileLocatorImage"); }
Png* HarnessWindow::tooltipImage() { return registry_.image("TooltipImage"); }
Png* HarnessWindow::dropdownImage() { return registry_.image("DropdownImage"); }
Png* HarnessWindow::dropdownArrowImage() { return registry_.image("DropdownArrowImage"); }
Png* HarnessWindow::dropdownListImage() { return registry_.image("DropdownListImage"); }
Png* HarnessWindow::colorWheelImage() { return registry_.image("ColorWheelImage"); }
Png* HarnessWindow::colorWheelPickerImage() { return registry_.image("ColorWheelPickerImage"); }
Font* HarnessWindow::dialogTitleFont() { return registry_.font("Font12"); }
Png* HarnessWindow::dialogImage() { return registry_.image("Dialog"); }
Png* HarnessWindow::dialogShadowImage() { return registry_.image("DialogShadow"); }
Font* HarnessWindow::messageBoxFont() { return registry_.font("Font12"); }
Font* HarnessWindow::messageBoxSmallFont() { return registry_.font("Font11"); }
Font* HarnessWindow::groupTitleFont() { return registry_.font("Font12"); }
Png* HarnessWindow::groupWithTitleImage() { return registry_.image("GroupWithTitle"); }
Png* HarnessWindow::groupWithoutTitleImage() { return registry_.image("GroupWithoutTitle"); }
Png* HarnessWindow::groupSmallImage() { return registry_.image("GroupSmall"); }
Png* HarnessWindow::groupSeparatorImage() { return registry_.image("GroupSeparator"); }
Png* HarnessWindow::treeArrowRightImage() { return registry_.image("TreeIconArrowRight"); }
Png* HarnessWindow::treeArrowDownImage() { return registry_.image("TreeIconArrowDown"); }
Png* HarnessWindow::treeProgressImage() { return registry_.image("TreeProgressImage"); }
Png* HarnessWindow::warningIconSmall() { return registry_.image("IconWarningTriangleSmall"); }
Png* HarnessWindow::mousePointerImage() { return registry_.image("MousePointer"); }
Png* HarnessWindow::borderSunkenImage() { return registry_.image("BorderSunkenImage"); }

int harnessMain(int argc, char** argv) {
    std::string trackingFile;
    std::string reportFile;
    std::string page = "squares";
    std::deque<std::vector<std::string>> dialogAnswers;
    int32_t width = 0;
    int32_t height = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that takes a value needs another argument after it; the nested conditional
        // picks the string that receives the value and ++i consumes it. If such an option comes
        // last it falls through to the usage branch. Repeating one of these three options keeps
        // the last value.
        if ((arg == "--guiTracking" || arg == "--report" || arg == "--page") && i + 1 < argc) {
            (arg == "--guiTracking" ? trackingFile : arg == "--report" ? reportFile : page) = argv[++i];
        } else if (arg == "--fileDialogAnswer" && i + 1 < argc) {
            // Each --fileDialogAnswer adds one answer holding one path, kept in command-line
            // order.
            dialogAnswers.push_back({argv[++i]});
        } else {
            // Any other argument, including a known option with no value, prints usage and returns
            // 2 without opening a window.
            std::cerr << "usage: gui_harness [--page NAME] [--guiTracking FILE] [--report FILE]"
                         " [--fileDialogAnswer PATH]..."
                      << std::endl;
            return 2;
        }
    }
    // The page name is checked before the tracking file is read, so a bad name exits with 2 even
    // when the file is also bad.
    if (!HarnessWindow::pageSize(page, width, height)) {
        std::cerr << "gui_harness: no page '" << page << "'; pages:";
        for (const std::string& name : HarnessWindow::pageNames()) std::cerr << ' ' << name;
        std::cerr << std::endl;
        return 2;
    }
    // A script that names a file to play must not pass when nothing was played: a file that
    // cannot be read or holds no event ends the program before a window opens.
    if (!trackingFile.empty() && GuiTestFile(trackingFile, 0, 0, "", true).eventCount() == 0) {
        std::cerr << "gui_harness: the test file " << trackingFile << " cannot be read or holds no event" << std::endl;
        return 1;
    }
    // Set only when a replay ran but its report falls short; the program still prints "Exit" and
    // then returns 1.
    bool replayFailed = false;
    try {
        // The device and the application outlive the window, which lives in the inner scope and is
        // therefore destroyed before them.
        pylon::OpenGlDeviceContext device;
        ApplicationWindows application("ferrule_gui_harness", device);
        {
            HarnessWindow window(&application);
            // The answers are moved into a scripted provider before build; with no answers the
            // window keeps the provider it already has.
            if (!dialogAnswers.empty()) {
                auto scripted = std::make_unique<FileDialog::ScriptedProvider>();
                scripted->answers = std::move(dialogAnswers);
                window.setFileDialogProvider(std::move(scripted));
            }
            window.build(page);
            window.show();
            // Playback starts after show; the slot connected in playGuiTest closes the window when
            // the handler stops.
            if (!trackingFile.empty()) window.playGuiTest(trackingFile);
            // The report is written and read only after the event loop returns.
            application.run();
            if (!reportFile.empty()) window.testHandler()->writeTestReport(reportFile);
            if (!trackingFile.empty()) {
                const TestReport& report = window.testHandler()->report();
                // A replay passes only when it has at least one event and every event was played
                // and succeeded. For example, total 12, played 12, successful 11 fails, as does
                // total 0.
                if (report.total == 0 || report.played != report.total || report.successful != report.total) {
                    replayFailed = true;
                    std::cerr << "gui_harness: " << report.successful << " of " << report.total << " events of "
                              << trackingFile << " were replayed successfully" << std::endl;
                }
            }
        }
    } catch (const ErrorValue& error) {
        // The message goes to standard output and the function returns 1 without printing "Exit".
        std::cout << error.message << std::endl;
        return 1;
    }
    std::cout << "Exit" << std::endl;
    return replayFailed ? 1 : 0;
}

}  // namespace Gui::harness
