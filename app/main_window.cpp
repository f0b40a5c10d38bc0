#include "app/main_window.h"

#include "app/log_history.h"
#include "app/main_menu.h"
#include "app/main_window_layout.h"
#include "app/preferences_page.h"
#include "app/preferences_panel.h"
#include "app/table_panel.h"
#include "app/window_header.h"
#include "foundation/env_utils.h"
#include "foundation/error_value.h"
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
#include "gui/widgets/splitter.h"
#include "platform/gui/input.h"

#include <GL/glew.h>

#include <cstring>

namespace FXR {

namespace {

constexpr const char* kApplicationName = "FXR";

// Key codes and modifiers of the application's shortcuts.
constexpr int kAutomationPanelKey = 139;  // F7
constexpr uint8_t kShiftCtrl = 3;

// A browser panel's place in the layout until the panel itself exists.
class BrowserStandIn : public Gui::Group {
public:
    BrowserStandIn(Gui::Object* parent, const std::string& title) : Gui::Group(parent, 0) {
        name_ = "FXR Browser";
        setTitle(title, 0, 0, 0);
    }
};

// Every line ended by CR LF, whatever the text used.
std::string withCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace

MainWindow::MainWindow(Gui::ApplicationWindows& application)
        : Gui::WindowWindows(&application), application_(application) {
    setMinimumSize(kMinimumWidth, kMinimumHeight);
}

MainWindow::~MainWindow() {
    // The log window is a child of this window: it goes first, then the members in reverse order.
    LogHistory::instance().closeWindow();
    errorBox_.reset();
    testHandler_.reset();
    previewDialog_.reset();
    customXmlDialog_.reset();
    horizontalSplitter_.reset();
    verticalSplitter_.reset();
    customBrowser_.reset();
    fileBrowser_.reset();
    header_.reset();
    menu_.reset();
}

void MainWindow::initialize() { build(); }

void MainWindow::build() {
    // 1. 85 % of the screen, the resources loaded, the native window sized alike.
    Gui::WindowWindows::initialize();
    setIconFromResources();
    // 2.
    updateTitle("", false);
    // 3.
    menu_ = std::make_unique<MainMenu>(*this, application_.settings());
    menu_->build();
    // 4.
    testHandler_ = std::make_unique<Gui::GuiTestHandler>(this, kVersion);
    // 5.
    header_ = std::make_unique<WindowHeader>(this);
    // 6.
    verticalSplitter_ = std::make_unique<Gui::Splitter>(this, Gui::Splitter::Vertical);
    verticalSplitter_->moved.connect([this](Gui::Splitter&, int position) { onVerticalSplitterMoved(position); });
    horizontalSplitter_ = std::make_unique<Gui::Splitter>(this, Gui::Splitter::Horizontal);
    horizontalSplitter_->moved.connect(
        [this](Gui::Splitter&, int position) { onHorizontalSplitterMoved(position); });
    // 7-8. The browsers' stand-ins; their activation signals go to the page once both exist.
    fileBrowser_ = std::make_unique<BrowserStandIn>(this, "File Browser");
    customBrowser_ = std::make_unique<BrowserStandIn>(this, "Custom Metadata Selection Library");
    // 9. The selection editor, hidden, its page's saves and errors handled here.
    customXmlDialog_ = std::make_unique<CustomXmlEditingDialog>(this);
    customXmlDialog_->setVisible(false);
    PreferencesPage& selectionPage = *customXmlDialog_->preferencesPanel()->page();
    selectionPage.saveAsRequested.connect([this](const std::string& xml) { saveCustomXmlAs(xml); });
    selectionPage.saveRequested.connect(
        [this](const std::string& xml, const std::string& file) { return saveCustomXml(xml, file); });
    selectionPage.errorOccurred.connect([this](const std::string& message) { showError(message); });
    // 10. The single-file preview, hidden.
    previewDialog_ = std::make_unique<MetadataDisplayDialog>(this);
    previewDialog_->setVisible(false);
    // 11-12. The page and the preferences and about dialogs: added with them. Until the
    // extraction page is there to apply the stored selection, the editor shows the empty
    // one, as the page does when no selection file is stored.
    selectionPage.applyStripSet({});
    // 13.
    restoreGeometry();
    // 14. The automation panel: added with it.
    // 15. The log window, hidden until the log history shows it.
    LogHistory::instance().openWindow(this);
    refreshLayout();
}

void MainWindow::setIconFromResources() {
    for (size_t i = 0; i < Gui::builtInResourceCount; ++i) {
        const Gui::BuiltInResource& row = Gui::builtInResources[i];
        if (std::strcmp(row.name, "FxrLogo64") != 0) continue;
        const auto icon = Gui::decodePng(row.data, static_cast<size_t>(row.size));
        if (icon) platform::gui::setWindowIcon(hwnd(), icon->rgba.data(), icon->width, icon->height);
        return;
    }
}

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
    glClearColor(80.0f / 255.0f, 80.0f / 255.0f, 80.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void MainWindow::refreshLayout() {
    if (!header_) return;
    LayoutInput in;
    in.width = width();
    in.height = height();
    Gui::MenuBar* bar = menu_ ? menu_->menuBar() : nullptr;
    in.hasMenuBar = bar != nullptr;
    in.headerHeight = header_->height();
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
    // The page (layout.mainPage), the about dialog and the automation panel: placed here
    // once they exist.
    if (customXmlDialog_)
        customXmlDialog_->setPosition(in.width / 2 - customXmlDialog_->width() / 2,
                                      in.height / 2 - customXmlDialog_->height() / 2, false);
    if (previewDialog_) {
        previewDialog_->setSize(in.width, in.height - header_->height());
        previewDialog_->setPosition(0, header_->y(false) + header_->height(), false);
    }
}

void MainWindow::doResize(int32_t width, int32_t height) {
    Gui::WindowWindows::doResize(width, height);
    refreshLayout();
    if (!header_) return;
    const int32_t lift = horizontalSplitterLift(horizontalSplitter_->y(false), this->height(), header_->height());
    if (lift > 0) horizontalSplitter_->setPosition(horizontalSplitter_->x(false), horizontalSplitter_->y(false) - lift, false);
}

void MainWindow::onVerticalSplitterMoved(int32_t position) {
    verticalSplitter_->setPosition(verticalSplitterDrag(position, width()), verticalSplitter_->y(false), false);
    refreshLayout();
}

void MainWindow::onHorizontalSplitterMoved(int32_t position) {
    // The browsers' tree-view switchers are hidden: they add no height.
    const auto y = horizontalSplitterDrag(position, height(), header_->height(), 0);
    if (!y) return;
    horizontalSplitter_->setPosition(horizontalSplitter_->x(false), *y, false);
    refreshLayout();
}

bool MainWindow::shortcutsAllowed() { return !isInputGrabbed(Gui::Window::GrabKeyboard); }

void MainWindow::keyDownEvent(Gui::KeyEvent& event) {
    Gui::WindowWindows::keyDownEvent(event);
    const Gui::KeyEvent::KeyInfo key = event.key();
    // The automation panel (F7) is added with it.
    (void)kAutomationPanelKey;
    Gui::routeTestKeys(testHandler_.get(), event, registry_.image("IconErrorLarge"));
    // A locator of the page with the keyboard focus keeps the letters: checked with the page.
    if (!shortcutsAllowed()) return;
    if (event.modifiers() == kShiftCtrl) {
        // Shift+Ctrl+K, I and D switch the page's views: added with the page.
        return;
    }
    if (event.modifiers() != 0 || key.keyCode == 0) return;
    if (key.keyCode == 't') toggleSingleFilePreview("");
    else if (key.keyCode == 'p') toggleCustomXmlEditor();
}

void MainWindow::grabInput(Gui::Object* object, int32_t kinds) {
    Gui::WindowWindows::grabInput(object, kinds);
    Gui::keepTestHandlerWithGrabber(testHandler_.get(), object);
}

std::string MainWindow::titleFor(const std::string& file, bool modified, int testHandlerState) {
    std::string text = std::string(kApplicationName) + " " + kVersion + " (rev. " + kRevision + ")";
    if (!file.empty()) text += " - " + file;
    if (modified) text += "*";
    if (testHandlerState == Gui::GuiTestHandler::Recording) text += " +++ RECORDING +++";
    else if (testHandlerState == Gui::GuiTestHandler::Playing) text += " +++ PLAYING +++";
    return text;
}

void MainWindow::updateTitle(const std::string& file, bool modified) {
    const std::string text =
        titleFor(file, modified, testHandler_ ? testHandler_->state() : Gui::GuiTestHandler::Idle);
    {
        std::lock_guard<std::mutex> lock(titleMutex_);
        title_ = text;
    }
    setTitle(text);
}

std::string MainWindow::titleText() const {
    std::lock_guard<std::mutex> lock(titleMutex_);
    return title_;
}

void MainWindow::setInputPath(const std::string&) {
    // Handed to the extraction page, added with it.
}

void MainWindow::setOutputPath(const std::string&) {
    // Handed to the extraction page, added with it.
}

void MainWindow::playGuiTest(const std::string& testFile) {
    testHandler_->setTestFile(testFile);
    testHandler_->stopped.connect([this] { close(); });
    testHandler_->stop();
    testHandler_->startPlaying();
}

void MainWindow::showPreferences() {
    // Centres and shows the preferences dialog, added with it.
    refreshLayout();
}

void MainWindow::showAbout() {
    // Centres and shows the about dialog, added with it.
    refreshLayout();
}

void MainWindow::toggleSingleFilePreview(const std::string& file) {
    LogHistory::instance().hideWindow();
    // The about and preferences dialogs are hidden here once they exist.
    if (previewDialog_ && customXmlDialog_ && !previewDialog_->isVisible() && customXmlDialog_->isVisible())
        toggleCustomXmlEditor();
    if (previewDialog_) {
        if (!file.empty()) {
            const std::size_t slash = file.find_last_of('/');
            previewDialog_->setSubtitle(slash == std::string::npos ? file : file.substr(slash + 1));
        }
        previewDialog_->setVisible(!previewDialog_->isVisible());
    }
    refreshLayout();
}

void MainWindow::toggleCustomXmlEditor() {
    LogHistory::instance().hideWindow();
    // The about and preferences dialogs are hidden here once they exist; so is the choice of
    // the page's custom selection when the preview gives way to the editor.
    if (customXmlDialog_ && previewDialog_ && !customXmlDialog_->isVisible() && previewDialog_->isVisible())
        toggleSingleFilePreview("");
    if (customXmlDialog_) customXmlDialog_->setVisible(!customXmlDialog_->isVisible());
    refreshLayout();
}

void MainWindow::showError(const std::string& message) {
    if (!errorBox_) errorBox_ = std::make_unique<Gui::GuiMessageBox>(this, false);
    errorBox_->showMessage(std::string(kApplicationName) + " Error Message", message, "", nullptr, "Ok");
}

void MainWindow::saveCustomXmlAs(const std::string& xml) {
    // The custom browser's current folder once the browser exists; its home until then.
    const std::vector<std::string> chosen =
        fileDialog("Save custom XML as...", true, getHomeDirectory(), {"xml"}, false, false, "");
    if (chosen.empty() || chosen.front().empty()) return;
    const std::string& path = chosen.front();
    if (!platform::replaceFileText(path, withCrLf(xml + "\n")).empty()) {
        showError("Failed to write file '" + path + "'.");
        return;
    }
    if (customXmlDialog_) customXmlDialog_->hide();
    // Selecting the new file in the custom browser and handing it to the page: added with them.
}

bool MainWindow::saveCustomXml(const std::string& xml, const std::string& file) {
    if (!platform::replaceFileText(file, withCrLf(xml + "\n")).empty()) {
        showError("Failed to save file '" + file + "'.");
        return false;
    }
    if (customXmlDialog_) customXmlDialog_->hide();
    return true;
}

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
