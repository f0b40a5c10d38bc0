/*
 * Builds and runs the application's top-level window. In one fixed order it creates the menu,
 * header, two file browsers, two splitters, the main page and hidden dialogs, and it wires their
 * signals to window methods. It places them from a layout computed from the window size and the
 * splitter positions. Geometry is read from the settings during build and written back when a
 * close is requested. Keys go through the base window and the test routing before the letter
 * shortcuts. The title is composed under a mutex that also guards the test handler's lifetime.
 */
#include "app/main_window.h"

#include "app/about_dialog.h"
#include "app/file_system.h"
#include "app/log_history.h"
#include "app/extraction_progress.h"
#include "app/main_menu.h"
#include "app/main_page.h"
#include "app/main_window_layout.h"
#include "app/preferences_dialog.h"
#include "app/preferences_page.h"
#include "app/preferences_panel.h"
#include "app/table.h"
#include "app/table_panel.h"
#include "app/window_header.h"
#include "foundation/env_utils.h"
#include "foundation/error_value.h"
#include "gui/components/automation_panel.h"
#include "gui/components/file_system_item.h"
#include "gui/core/application_windows.h"
#include "platform/file_replace.h"
#include "gui/core/resources/builtin_resources.h"
#include "gui/core/settings.h"
#include "gui/testing/key_routing.h"
#include "gui/testing/png_codec.h"
#include "gui/testing/test_handler.h"
#include "gui/widgets/group.h"
#include "gui/widgets/menu.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/save_dialog.h"
#include "gui/widgets/splitter.h"
#include "platform/gui/input.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace FXR {

namespace {

// Used as the start of the window title and of the error box caption.
constexpr const char* kApplicationName = "FXR";

// Key codes and modifiers of the application's shortcuts.
constexpr int kAutomationPanelKey = 139;  // F7
constexpr uint8_t kShiftCtrl = 3;

// Every line ended by CR LF, whatever the text used.
std::string withCrLf(const std::string& text) {
    std::string out;
    // Reserves room for one added CR per 32 characters plus two; denser text just makes the string
    // grow.
    out.reserve(text.size() + text.size() / 32 + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The check reads the input, not the output, so an existing CR LF pair is not doubled:
        // "a\r\nb\nc" becomes "a\r\nb\r\nc".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace

// Only the minimum size is set here; the children are created later by initialize.
// fitMinimumToScreen may lower this minimum.
MainWindow::MainWindow(Gui::ApplicationWindows& application)
        : Gui::WindowWindows(&application), application_(application) {
    setMinimumSize(kMinimumWidth, kMinimumHeight);
}

MainWindow::~MainWindow() {
    // The log window is a child of this window: it goes first, then the members in reverse order.
    LogHistory::instance().closeWindow();
    saveDialog_.reset();
    errorBox_.reset();
    // The handler leaves the title's reach first, then goes outside the title's lock (its end
    // may set the title).
    std::unique_ptr<Gui::GuiTestHandler> handler;
    {
        std::lock_guard<std::mutex> lock(titleMutex_);
        // The handler is moved out under titleMutex_, so updateTitle sees either the handler or
        // null, and never a handler that is being destroyed.
        handler = std::move(testHandler_);
    }
    handler.reset();
    previewDialog_.reset();
    customXmlDialog_.reset();
    automationPanel_.reset();
    aboutDialog_.reset();
    preferencesDialog_.reset();
    horizontalSplitter_.reset();
    verticalSplitter_.reset();
    // The page saves its settings and waits for a running extraction as it goes.
    mainPage_.reset();
    // The browsers are destroyed after the page, which build attached to their trees.
    customBrowser_.reset();
    fileBrowser_.reset();
    header_.reset();
    menu_.reset();
}

// All construction happens in build, not in the constructor.
void MainWindow::initialize() { build(); }

// The order matters. The minimum is fitted before the base initialization sizes the native window.
// The test handler exists before the automation panel takes its pointer. The editor and the
// preview exist before the page that uses the editor's page and the preview's table. refreshLayout
// runs last, once every object it places exists.
void MainWindow::build() {
    // Fitting first gives the base initialization a minimum that a small screen can hold.
    fitMinimumToScreen();
    // 1. 85 % of the screen, the resources loaded, the native window sized alike.
    Gui::WindowWindows::initialize();
    setIconFromResources();
    // 2.
    updateTitle("", false);
    // 3.
    menu_ = std::make_unique<MainMenu>(*this, application_.settings());
    menu_->build();
    // 4.
    {
        // The handler is built outside the lock and only moved in under it, so the lock is not
        // held during construction.
        auto handler = std::make_unique<Gui::GuiTestHandler>(this, kVersion);
        std::lock_guard<std::mutex> lock(titleMutex_);
        testHandler_ = std::move(handler);
    }
    // 5.
    header_ = std::make_unique<WindowHeader>(this);
    // 6.
    verticalSplitter_ = std::make_unique<Gui::Splitter>(this, Gui::Splitter::Vertical);
    verticalSplitter_->moved.connect([this](Gui::Splitter&, int position) { onVerticalSplitterMoved(position); });
    horizontalSplitter_ = std::make_unique<Gui::Splitter>(this, Gui::Splitter::Horizontal);
    horizontalSplitter_->moved.connect(
        [this](Gui::Splitter&, int position) { onHorizontalSplitterMoved(position); });
    // 7. The clip browser; a double-clicked row becomes the page's input (connected in 11).
    fileBrowser_ = std::make_unique<FileSystem>(this);
    // The switcher stays hidden, but its height is still passed to horizontalSplitterDrag in
    // onHorizontalSplitterMoved.
    fileBrowser_->switcher()->setVisible(false);
    // 8. The selection library under its visible title; a double-clicked row becomes the
    // page's custom selection (connected in 11).
    customBrowser_ = std::make_unique<CustomFileSystem>(this);
    customBrowser_->setTitle("Custom Metadata Selection Library", 0, 0, 0);
    customBrowser_->switcher()->setVisible(false);
    // 9. The selection editor, hidden, its page's saves and errors handled here.
    customXmlDialog_ = std::make_unique<CustomXmlEditingDialog>(this);
    customXmlDialog_->setVisible(false);
    // This reference points into the editor. The page and the three connections below use it, and
    // it stays valid as long as customXmlDialog_ lives.
    PreferencesPage& selectionPage = *customXmlDialog_->preferencesPanel()->page();
    selectionPage.saveAsRequested.connect([this](const std::string& xml) { saveCustomXmlAs(xml); });
    selectionPage.saveRequested.connect(
        [this](const std::string& xml, const std::string& file) { return saveCustomXml(xml, file); });
    selectionPage.errorOccurred.connect([this](const std::string& message) { showError(message); });
    // 10. The single-file preview, hidden.
    previewDialog_ = std::make_unique<MetadataDisplayDialog>(this);
    previewDialog_->setVisible(false);
    // 11. The page works with the editor's selection page (it applies the stored selection
    // file, or the empty one) and fills the preview's table.
    mainPage_ = std::make_unique<MainPage>(this, &selectionPage, previewDialog_->tablePanel()->table());
    mainPage_->attachFileBrowser(fileBrowser_->tree());
    mainPage_->attachCustomXmlBrowser(customBrowser_->tree());
    // The browsers outlive the page when the window goes.
    fileBrowser_->itemActivated.connect([this](GuiComponents::FileSystemItem* item) {
        if (mainPage_) mainPage_->onInputDropped(item);
    });
    customBrowser_->itemActivated.connect([this](GuiComponents::FileSystemItem* item) {
        if (mainPage_) mainPage_->onCustomXmlDropped(item);
    });
    mainPage_->editRequested.connect([this] { toggleCustomXmlEditor(); });
    // The page asks once the preview's table is filled: the preview opens.
    mainPage_->previewRequested.connect([this](const std::string& file) { showSingleFilePreview(file); });
    // Progress of the table fill is shown on the page's own progress bar.
    mainPage_->tableProgress.connect([this](double fraction) { mainPage_->progress()->setFraction(fraction); });
    // 12.
    preferencesDialog_ = std::make_unique<PreferencesDialog>(this);
    preferencesDialog_->setVisible(false);
    aboutDialog_ = std::make_unique<AboutDialog>(this);
    aboutDialog_->setVisible(false);
    // 13.
    restoreGeometry();
    // 14. The automation panel, hidden at the top right.
    automationPanel_ = std::make_unique<GuiComponents::AutomationPanel>(this, &registry_, testHandler_.get());
    automationPanel_->stateChanged.connect([this] { updateTitle("FXR Title", true); });
    automationPanel_->setVisible(false);
    // Placed 5 pixels in from the top and right edges, using the width left by restoreGeometry.
    automationPanel_->setPosition(width() - automationPanel_->width() - 5, 5, false);
    // 15. The log window, hidden until the log history shows it.
    LogHistory::instance().openWindow(this);
    refreshLayout();
}

// Finds the icon by name in the built-in table and stops at the first match. If decoding fails,
// the icon is left unchanged; with no match, nothing happens.
void MainWindow::setIconFromResources() {
    for (size_t i = 0; i < Gui::builtInResourceCount; ++i) {
        const Gui::BuiltInResource& row = Gui::builtInResources[i];
        if (std::strcmp(row.name, "FxrLogo64") != 0) continue;
        const auto icon = Gui::decodePng(row.data, static_cast<size_t>(row.size));
        if (icon) platform::gui::setWindowIcon(hwnd(), icon->rgba.data(), icon->width, icon->height);
        return;
    }
}

// Subtracts the window frame from the usable display bounds. Example: bounds of 1920x1040 and a
// frame of top 31 and left, bottom and right 8 give 1904x1001. A side the platform reports as zero
// or less gives 0, and a frame larger than a positive side is clamped to 1.
Gui::Xy<int> MainWindow::usableClientArea() {
    int x = 0, y = 0, width = 0, height = 0;
    platform::gui::usableDisplayBounds(hwnd(), x, y, width, height);
    int top = 0, left = 0, bottom = 0, right = 0;
    platform::gui::windowFrame(hwnd(), top, left, bottom, right);
    return Gui::Xy<int>(width > 0 ? std::max(width - left - right, 1) : 0,
                        height > 0 ? std::max(height - top - bottom, 1) : 0);
}

// Each side keeps the constant minimum, lowered to the offered size when that size is positive. A
// 0 from usableClientArea keeps the constant. Example: a minimum of 1200 with 1000 offered gives
// 1000.
Gui::Xy<int> MainWindow::minimumClientSize(Gui::Xy<int> usable) {
    const auto side = [](int32_t minimum, int32_t offered) { return offered > 0 ? std::min(minimum, offered) : minimum; };
    return Gui::Xy<int>(side(kMinimumWidth, usable.x), side(kMinimumHeight, usable.y));
}

void MainWindow::fitMinimumToScreen() {
    const Gui::Xy<int> minimum = minimumClientSize(usableClientArea());
    // setMinimumSize is called only when a side changes, since doResize runs this on every resize
    // once the header exists.
    if (minimum.x != minimumWidth() || minimum.y != minimumHeight()) setMinimumSize(minimum.x, minimum.y);
}

// Without settings, the window keeps the size set by the base initialization. A stored maximized
// flag wins and skips the stored position and size. Each missing key falls back to the window's
// current value.
void MainWindow::restoreGeometry() {
    Gui::Settings* settings = application_.settings();
    if (settings == nullptr) return;
    if (settings->get("MainWindow.maximized", false)) {
        setMaximized();
        return;
    }
    const Gui::Xy<int> at = position();
    const int y = settings->get("MainWindow.y", at.y);
    const int x = settings->get("MainWindow.x", at.x);
    setPosition(x, y);
    const int height = settings->get("MainWindow.height", static_cast<int>(this->height()));
    const int width = settings->get("MainWindow.width", static_cast<int>(this->width()));
    setSize(width, height);
}

// Stores the position, the size and the maximized flag, then saves. It returns true in both
// branches, so a close is not vetoed here.
bool MainWindow::closeRequested() {
    if (Gui::Settings* settings = application_.settings()) {
        const Gui::Xy<int> at = position();
        settings->set("MainWindow.x", at.x);
        settings->set("MainWindow.y", at.y);
        settings->set("MainWindow.width", static_cast<int>(width()));
        settings->set("MainWindow.height", static_cast<int>(height()));
        settings->set("MainWindow.maximized", isMaximized());
        settings->save();
    }
    return true;
}

void MainWindow::drawEvent() {
    // Clears to a grey of 80/255 in each channel as the background behind the children.
    glClearColor(80.0f / 255.0f, 80.0f / 255.0f, 80.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Gathers the window size, whether a menu bar exists, the header height and both splitter
// positions. layoutMainWindow turns these into rectangles, and each object is then placed in its
// rectangle and shown.
void MainWindow::refreshLayout() {
    // Nothing is laid out before build reaches step 5, for example on a resize that arrives
    // earlier.
    if (!header_) return;
    LayoutInput in;
    in.width = width();
    in.height = height();
    Gui::MenuBar* bar = menu_ ? menu_->menuBar() : nullptr;
    in.hasMenuBar = bar != nullptr;
    in.headerHeight = header_->height();
    // The splitter positions are read back, so a dragged splitter keeps its place across resizes.
    in.verticalSplitterX = verticalSplitter_->x(false);
    in.horizontalSplitterY = horizontalSplitter_->y(false);
    const MainWindowLayout layout = layoutMainWindow(in);

    auto place = [](Gui::Object& object, const LayoutRect& rect) {
        object.setPosition(rect.x, rect.y, false);
        object.setSize(rect.width, rect.height);
        object.setVisible(true);
    };
    if (bar != nullptr) place(*bar, layout.menuBar);
    place(*header_, layout.header);
    place(*fileBrowser_, layout.fileBrowser);
    place(*customBrowser_, layout.customBrowser);
    place(*horizontalSplitter_, layout.horizontalSplitter);
    place(*verticalSplitter_, layout.verticalSplitter);
    place(*mainPage_, layout.mainPage);
    // 10.
    if (aboutDialog_) aboutDialog_->setPosition(2, 2, false);
    // 11.
    if (automationPanel_) {
        GuiComponents::AutomationPanel& panel = *automationPanel_;
        // The panel keeps its own position, passed through keptInsideWindow against the new window
        // width and height.
        panel.setPosition(keptInsideWindow(panel.x(false), panel.width(), in.width),
                          keptInsideWindow(panel.y(false), panel.height(), in.height), false);
    }
    // 9-10.
    if (customXmlDialog_)
        customXmlDialog_->setPosition(in.width / 2 - customXmlDialog_->width() / 2,
                                      in.height / 2 - customXmlDialog_->height() / 2, false);
    if (previewDialog_) {
        // The preview covers the full width and everything below the header, lying over the
        // browsers and the page.
        previewDialog_->setSize(in.width, in.height - header_->height());
        previewDialog_->setPosition(0, header_->y(false) + header_->height(), false);
    }
}

void MainWindow::doResize(int32_t width, int32_t height) {
    // Once shown, the window system may report the window's frame, which the screen's usable
    // area must also hold.
    if (header_) fitMinimumToScreen();
    Gui::WindowWindows::doResize(width, height);
    refreshLayout();
    if (!header_) return;
    // After the layout, horizontalSplitterLift gets the splitter's y, the new height and the
    // header height; the splitter is moved up by any positive result.
    const int32_t lift = horizontalSplitterLift(horizontalSplitter_->y(false), this->height(), header_->height());
    if (lift > 0) horizontalSplitter_->setPosition(horizontalSplitter_->x(false), horizontalSplitter_->y(false) - lift, false);
}

void MainWindow::onVerticalSplitterMoved(int32_t position) {
    // verticalSplitterDrag maps the dragged position against the window width; the splitter's y
    // stays the same.
    verticalSplitter_->setPosition(verticalSplitterDrag(position, width()), verticalSplitter_->y(false), false);
    refreshLayout();
}

void MainWindow::onHorizontalSplitterMoved(int32_t position) {
    // An empty result rejects the drag, and then the splitter and the layout stay as they were.
    const auto y = horizontalSplitterDrag(position, height(), header_->height(), fileBrowser_->switcher()->height());
    if (!y) return;
    horizontalSplitter_->setPosition(horizontalSplitter_->x(false), *y, false);
    refreshLayout();
}

bool MainWindow::shortcutsAllowed() {
    // The preview and the selection editor take the keyboard while shown, and their keys
    // ('t', 'p') still toggle them.
    Gui::Object* grabber = inputGrabber(Gui::Window::GrabKeyboard);
    // Returns true when nothing grabs the keyboard or when the grabber is the preview or the
    // editor.
    return grabber == nullptr || grabber == previewDialog_.get() || grabber == customXmlDialog_.get();
}

// Base handling comes first. The automation panel key and the test keys then act whatever the
// focus is. The letter shortcuts run only when shortcutsAllowed is true and no locator has focus.
void MainWindow::keyDownEvent(Gui::KeyEvent& event) {
    Gui::WindowWindows::keyDownEvent(event);
    const Gui::KeyEvent::KeyInfo key = event.key();
    if (key.command() == kAutomationPanelKey && automationPanel_)
        automationPanel_->setVisible(!automationPanel_->isVisible());
    // Test keys are routed before the shortcut checks below, so a grab or a focused locator does
    // not block them.
    Gui::routeTestKeys(testHandler_.get(), event, registry_.image("IconErrorLarge"));
    // A locator of the page with the keyboard focus keeps the letters.
    if (!shortcutsAllowed() || (mainPage_ && mainPage_->anyLocatorHasFocus())) return;
    // The letters themselves: a letter of another script (an input method, a dead key) may
    // carry the same key code.
    if (event.modifiers() == kShiftCtrl) {
        // Without a page, the Shift+Ctrl combination is consumed with no action instead of falling
        // through to the plain letters.
        if (!mainPage_) return;
        if (key.typed('K'))
            mainPage_->toggleQuicktimeKeys();
        else if (key.typed('I'))
            mainPage_->toggleInternalView();
        else if (key.typed('D'))
            mainPage_->toggleVerbose();
        return;
    }
    // Any other modifier combination ends the handling.
    if (event.modifiers() != 0) return;
    if (key.typed('t')) {
        // The preview toggle is ignored while the page is extracting or filling its table. Without
        // a page, it toggles freely.
        if (!mainPage_ || (!mainPage_->isExtracting() && !mainPage_->isFillingTable())) toggleSingleFilePreview("");
    } else if (key.typed('p'))
        toggleCustomXmlEditor();
}

void MainWindow::grabInput(Gui::Object* object, int32_t kinds) {
    Gui::WindowWindows::grabInput(object, kinds);
    // Once the base has recorded the grabber, keepTestHandlerWithGrabber receives the test handler
    // and the new grabber.
    Gui::keepTestHandlerWithGrabber(testHandler_.get(), object);
}

// Example: file "clip.mov", modified, while recording gives "FXR <version> (rev. <revision>) -
// clip.mov* +++ RECORDING +++". States other than Recording and Playing add nothing.
std::string MainWindow::titleFor(const std::string& file, bool modified, int testHandlerState) {
    std::string text = std::string(kApplicationName) + " " + kVersion + " (rev. " + kRevision + ")";
    if (!file.empty()) text += " - " + file;
    if (modified) text += "*";
    if (testHandlerState == Gui::GuiTestHandler::Recording) text += " +++ RECORDING +++";
    else if (testHandlerState == Gui::GuiTestHandler::Playing) text += " +++ PLAYING +++";
    return text;
}

void MainWindow::updateTitle(const std::string& file, bool modified) {
    std::string text;
    {
        // The handler is set and taken away under this lock; its state is an atomic read.
        std::lock_guard<std::mutex> lock(titleMutex_);
        // Without a handler, such as before step 4 or after the destructor took it, the state
        // counts as Idle.
        text = titleFor(file, modified, testHandler_ ? testHandler_->state() : Gui::GuiTestHandler::Idle);
        title_ = text;
    }
    // setTitle runs after the lock is released, so the window system call never holds titleMutex_.
    setTitle(text);
}

std::string MainWindow::titleText() const {
    std::lock_guard<std::mutex> lock(titleMutex_);
    // Returns the text that updateTitle last composed, under the same lock, so other threads can
    // read it.
    return title_;
}

void MainWindow::setInputPath(const std::string& path) {
    // Ignored until build has created the page, as is setOutputPath.
    if (mainPage_) mainPage_->setInputPath(path);
}

void MainWindow::setOutputPath(const std::string& path) {
    if (mainPage_) mainPage_->setOutputPath(path);
}

void MainWindow::prepareExit() {
    // Does nothing before build has created the page.
    if (!mainPage_) return;
    if (mainPage_->isExtracting()) mainPage_->stopExtraction();
    mainPage_->saveSettings();
}

void MainWindow::playGuiTest(const std::string& testFile) {
    // Requires build to have created the handler. Each call adds another connection to stopped,
    // and that connection closes the window.
    testHandler_->setTestFile(testFile);
    testHandler_->stopped.connect([this] { close(); });
    testHandler_->stop();
    testHandler_->startPlaying();
}

namespace {

void centreShowAndRedraw(Gui::Dialog& dialog) {
    // Centring comes before showing, so the dialog appears at the window's centre, and update then
    // asks for a redraw.
    dialog.centerInWindow();
    dialog.setVisible(true);
    dialog.update();
}

}  // namespace

void MainWindow::showPreferences() { centreShowAndRedraw(*preferencesDialog_); }

void MainWindow::showAbout() { centreShowAndRedraw(*aboutDialog_); }

void MainWindow::hideDialogs() {
    // The log window goes, but its attention stays as it was: the preview (opened after each
    // single-clip run) or the editor must not keep the next run's warnings from lighting the
    // log icon.
    LogHistory& log = LogHistory::instance();
    const bool armed = log.store().attentionArmed();
    log.hideWindow();
    log.store().setAttentionArmed(armed);
    // The preview and the editor are not hidden here; their own toggles handle them.
    aboutDialog_->setVisible(false);
    preferencesDialog_->setVisible(false);
}

// Has three outcomes. A visible preview is closed. With no file, a page that can refill from the
// last run refills, and the preview opens later through previewRequested. Otherwise the preview
// opens at once.
void MainWindow::toggleSingleFilePreview(const std::string& file) {
    if (!previewDialog_) return;
    if (previewDialog_->isVisible()) {
        hideDialogs();
        // Its table goes with it.
        previewDialog_->setVisible(false);
        refreshLayout();
        return;
    }
    // A closed preview holds no table: the page fills it again from the last run's table and
    // asks for the preview when it is filled.
    if (file.empty() && mainPage_ && mainPage_->refillPreviewTable()) {
        hideDialogs();
        return;
    }
    showSingleFilePreview(file);
}

void MainWindow::showSingleFilePreview(const std::string& file) {
    hideDialogs();
    if (!previewDialog_) return;
    // An open editor is closed through its own toggle, so it is not left shown under the preview.
    if (customXmlDialog_ && customXmlDialog_->isVisible()) toggleCustomXmlEditor();
    if (!file.empty()) {
        const std::size_t slash = file.find_last_of('/');
        // Only the last path part is shown, so "/clips/a.mov" gives "a.mov". A name without '/' is
        // shown whole, and an empty file keeps the previous subtitle.
        previewDialog_->setSubtitle(slash == std::string::npos ? file : file.substr(slash + 1));
    }
    previewDialog_->setVisible(true);
    refreshLayout();
}

void MainWindow::toggleCustomXmlEditor() {
    hideDialogs();
    // Opening the editor while the preview is shown first makes the page select the custom
    // selection, then closes the preview. Closing the editor leaves the preview alone.
    if (customXmlDialog_ && previewDialog_ && !customXmlDialog_->isVisible() && previewDialog_->isVisible()) {
        if (mainPage_) mainPage_->selectCustomSelection();
        toggleSingleFilePreview("");
    }
    if (customXmlDialog_) customXmlDialog_->setVisible(!customXmlDialog_->isVisible());
    refreshLayout();
}

void MainWindow::showError(const std::string& message) {
    // The box is created at the first error and reused for every later one.
    if (!errorBox_) errorBox_ = std::make_unique<Gui::GuiMessageBox>(this, false);
    errorBox_->showMessage(std::string(kApplicationName) + " Error Message", message, "", nullptr, "Ok");
}

void MainWindow::saveCustomXmlAs(const std::string& xml) {
    // The custom browser's current folder, else its home.
    std::string start = customBrowser_ ? customBrowser_->currentFolder() : std::string();
    // Falls back to the home directory when there is no browser or it reports no current folder.
    if (start.empty()) start = getHomeDirectory();
    if (!saveDialog_) saveDialog_ = std::make_unique<Gui::SaveDialog>(this);
    // Only xml files are offered. The lambda keeps its own copy of xml, because the dialog calls
    // it after this method has returned.
    saveDialog_->run("Save custom XML as...", start, {"xml"},
                     [this, xml](const std::string& path) { writeCustomXmlAs(xml, path); });
}

void MainWindow::writeCustomXmlAs(const std::string& xml, const std::string& path) {
    // The added newline goes through withCrLf, so the file ends with CR LF. A non-empty reason
    // means the write failed, and the page is left unchanged.
    if (const std::string reason = platform::replaceFileText(path, withCrLf(xml + "\n")); !reason.empty()) {
        showError(Gui::writeFailureText(path, reason));
        return;
    }
    // The new file's row is selected in the custom browser, and the file becomes the custom
    // selection (also when the browser cannot show it): the next "Save" writes it, "Revert"
    // returns to it.
    if (customBrowser_) customBrowser_->revealFile(path);
    if (mainPage_ && customXmlDialog_) {
        PreferencesPage& page = *customXmlDialog_->preferencesPanel()->page();
        std::string reason;
        // The scoped connection appends the page's error texts to reason only while
        // takeCustomSelectionFile runs, and it disconnects at the end of the block.
        const boost::signals2::scoped_connection reading =
            page.errorOccurred.connect([&reason](const std::string& text) { reason += text; });
        if (!mainPage_->takeCustomSelectionFile(path)) {
            // The editor still names the file the user saved away from: its Save must not
            // write there. The editor stays open with its marks, for another Save as.
            page.forgetFile();
            while (!reason.empty() && reason.back() == '\n') reason.pop_back();
            showError("Failed to write file '" + path + "': it does not read back as a selection." +
                      (reason.empty() ? "" : "\n" + reason));
            return;
        }
    }
    // Reached after a successful read-back, or when there is no page or no editor to read it into.
    if (customXmlDialog_) customXmlDialog_->hide();
}

bool MainWindow::saveCustomXml(const std::string& xml, const std::string& file) {
    // Unlike Save as, the file is not read back, and the editor keeps naming the same file. The
    // boolean answers the page's saveRequested signal.
    if (const std::string reason = platform::replaceFileText(file, withCrLf(xml + "\n")); !reason.empty()) {
        showError("Failed to save file '" + file + "': " + reason);
        return false;
    }
    if (customXmlDialog_) customXmlDialog_->hide();
    return true;
}

// Each skin getter looks up a named font or image in registry_. Several getters share a key, such
// as "Font12" for dialog titles, message boxes and group titles.
Gui::Font* MainWindow::defaultFont() { return registry_.font("Font10"); }
Gui::Font* MainWindow::italicFont() { return registry_.font("Font10Italic"); }
Gui::Png* MainWindow::buttonImage() { return registry_.image("ButtonImage"); }
Gui::Png* MainWindow::radioButtonImage() { return registry_.image("RadioButtonImage"); }
Gui::Png* MainWindow::checkboxImage() { return registry_.image("CheckboxImage"); }
Gui::Png* MainWindow::unavailableSkin1() { throw ErrorValue("implemented in another branch"); }
Gui::Png* MainWindow::unavailableSkin2() { throw ErrorValue("implemented in another branch"); }
Gui::Png* MainWindow::scrollbarImage() { return registry_.image("ScrollbarImage"); }
Gui::Png* MainWindow::sliderImage() { return registry_.image("SliderImage"); }
Gui::Png* MainWindow::textFieldImage() { return registry_.image("TextFieldImage"); }
Gui::Png* MainWindow::tabImage() { return registry_.image("TabImage"); }
Gui::Png* MainWindow::tabCloseImage() { return registry_.image("TabCloseImage"); }
Gui::Png* MainWindow::fileLocatorButtonImage() { return registry_.image("ButtonFileLocatorImage"); }
Gui::Png* MainWindow::tooltipImage() { return registry_.image("TooltipImage"); }
Gui::Png* MainWindow::dropdownImage() { return registry_.image("DropdownImage"); }
Gui::Png* MainWindow::dropdownArrowImage() { return registry_.image("DropdownArrowImage"); }
Gui::Png* MainWindow::dropdownListImage() { return registry_.image("DropdownListImage"); }
Gui::Png* MainWindow::colorWheelImage() { return registry_.image("ColorWheelImage"); }
Gui::Png* MainWindow::colorWheelPickerImage() { return registry_.image("ColorWheelPickerImage"); }
Gui::Font* MainWindow::dialogTitleFont() { return registry_.font("Font12"); }
Gui::Png* MainWindow::dialogImage() { return registry_.image("Dialog"); }
Gui::Png* MainWindow::dialogShadowImage() { return registry_.image("DialogShadow"); }
Gui::Font* MainWindow::messageBoxFont() { return registry_.font("Font12"); }
Gui::Font* MainWindow::messageBoxSmallFont() { return registry_.font("Font11"); }
Gui::Font* MainWindow::groupTitleFont() { return registry_.font("Font12"); }
Gui::Png* MainWindow::groupWithTitleImage() { return registry_.image("GroupWithTitle"); }
Gui::Png* MainWindow::groupWithoutTitleImage() { return registry_.image("GroupWithoutTitle"); }
Gui::Png* MainWindow::groupSmallImage() { return registry_.image("GroupSmall"); }
Gui::Png* MainWindow::groupSeparatorImage() { return registry_.image("GroupSeparator"); }
Gui::Png* MainWindow::treeArrowRightImage() { return registry_.image("TreeIconArrowRight"); }
Gui::Png* MainWindow::treeArrowDownImage() { return registry_.image("TreeIconArrowDown"); }
Gui::Png* MainWindow::treeProgressImage() { return registry_.image("TreeProgressImage"); }
Gui::Png* MainWindow::warningIconSmall() { return registry_.image("IconWarningTriangleSmall"); }
Gui::Png* MainWindow::mousePointerImage() { return registry_.image("MousePointer"); }
Gui::Png* MainWindow::borderSunkenImage() { return registry_.image("BorderSunkenImage"); }
Gui::Png* MainWindow::checkboxRadioImage() { return registry_.image("RadioButtonImageCheckbox"); }
Gui::Png* MainWindow::radioButtonHalfImage() { return registry_.image("RadioButtonHalfImage"); }
Gui::Png* MainWindow::treeArrowUpImage() { return registry_.image("TreeIconArrowUp"); }
Gui::Png* MainWindow::treeArrowLeftImage() { return registry_.image("TreeIconArrowLeft"); }
Gui::Font* MainWindow::boldTitleFont() { return registry_.font("Font12Bold"); }

}  // namespace FXR
