// FXR::MainWindow: the one top-level window of the GUI program.
//
// It owns the built-in resource registry and serves every widget its skin from it (two
// getters, unavailableSkin1 and unavailableSkin2, throw "implemented in another branch"), and
// owns the top-level parts of the interface: the header strip, the two browser panels with
// the splitters between them and the page, and the GUI test handler. The log history's window
// is opened on it when it is built and closed before it goes. It lays them out after
// every resize and splitter drag (main_window_layout.h), keeps the title, routes the test
// keys and the application's shortcuts, restores the window geometry from the settings store
// when it is built and writes it back when the window is closed, reports errors in a message
// box, and saves selection XML files.
//
// The parts are made in order by build(); a part is null before its step and, in the
// destructor, after it goes: the layout, the resize handling and the browsers' activation
// (the browsers outlive the page) skip the parts that are not there.
// The extraction page works with the selection editor's page and the preview's table, takes
// rows dragged from both browsers and a row double-clicked in either. The selection editor
// ("Custom Metadata Selection", 'p') and the single-file preview ('t') are built hidden and
// toggled by their keys, also while one of them is shown. On a screen smaller than the
// minimum client size the minimum becomes what the screen offers. The automation panel
// is made hidden at the top right; F7 shows and hides it, and the layout keeps it inside the
// window.
// The two browsers are the clip browser and the selection library (app/file_system.h).
//
// Everything runs on the GUI thread, except updateTitle, which any thread may call.
#pragma once

#include "foundation/version.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/window_windows.h"

#include <memory>
#include <string>

namespace Gui {
class ApplicationWindows;
class Group;
class GuiMessageBox;
class GuiTestHandler;
class SaveDialog;
class Splitter;
}  // namespace Gui

namespace GuiComponents {
class AutomationPanel;
class ImagePreviewThread;
}  // namespace GuiComponents

namespace FXR {

class AboutDialog;
class CustomFileSystem;
class CustomXmlEditingDialog;
class FileSystem;
class MainMenu;
class MainPage;
class MetadataDisplayDialog;
class PreferencesDialog;
class WindowHeader;

class MainWindow : public Gui::WindowWindows {
public:
    static constexpr const char* kVersion = foundation::kProgramVersion;
    static constexpr const char* kRevision = "145112";
    static constexpr int32_t kMinimumWidth = 1280;
    static constexpr int32_t kMinimumHeight = 775;

    // Base construction, the resource registry, the minimum size 1280 x 775 (build lowers it
    // to what a smaller screen offers).
    explicit MainWindow(Gui::ApplicationWindows& application);
    // Deletes the parts in reverse order of declaration, the registry last.
    ~MainWindow() override;

    // Creates the interface and restores the geometry (once, before show).
    void build();

    void doResize(int32_t width, int32_t height) override;
    void keyDownEvent(Gui::KeyEvent& event) override;
    // Clears the window to grey 80.
    void drawEvent() override;
    void initialize() override;
    // Writes the five "MainWindow." keys, saves the settings file and agrees to quit.
    bool closeRequested() override;
    Gui::Resource* resources() override { return &registry_; }
    void grabInput(Gui::Object* object, int32_t kinds) override;
    void refreshLayout() override;

    // "FXR 4.4.0.0 (rev. 145112)", then " - " and the file, "*" when modified, and the test
    // handler's recording or playing mark. Any thread.
    virtual void updateTitle(const std::string& file, bool modified);
    // The title text for a file, its modified mark and the test handler's state.
    static std::string titleFor(const std::string& file, bool modified, int testHandlerState);
    std::string titleText() const;

    // The largest client area the screen offers the window: the usable part of its display
    // (without panels and docks) less the window's frame; a side is 0 where the window system
    // reports nothing.
    virtual Gui::Xy<int> usableClientArea();
    // 1280 x 775, each side lowered to the usable client area where that is known and smaller:
    // on a small screen the window fits it, and the page keeps every control inside it.
    static Gui::Xy<int> minimumClientSize(Gui::Xy<int> usable);

    void setInputPath(const std::string& path);
    void setOutputPath(const std::string& path);
    // Plays the file; the window closes when the playback stops.
    void playGuiTest(const std::string& testFile);
    void showPreferences();
    void showAbout();
    // Closes a shown preview (which empties its table); a closed one opens, with the file's name
    // as subtitle, once the page has filled its table again from the last run's table (at
    // once when there is none to fill).
    void toggleSingleFilePreview(const std::string& file);
    // Opens the preview over the table as it stands, closing the selection editor.
    void showSingleFilePreview(const std::string& file);
    void toggleCustomXmlEditor();
    // A message box titled "FXR Error Message" with the one button "Ok".
    void showError(const std::string& message);
    // Asks for a file ("Save custom XML as...", filter "xml"; a file that exists is replaced
    // only after the user's yes, Gui::SaveDialog) and writes the XML there; a written file
    // hides the selection editor. A failure shows "Failed to write file '<path>': <reason>".
    void saveCustomXmlAs(const std::string& xml);
    // Writes the XML to the file and hides the selection editor; a failure shows "Failed to
    // save file '<file>': <reason>" and leaves the old file as it was (a file the user may
    // not write is such a failure). True when the file was written.
    bool saveCustomXml(const std::string& xml, const std::string& file);

    // Null: the program renders no previews on a thread of its own.
    GuiComponents::ImagePreviewThread* imagePreviewThread() const { return nullptr; }

    Gui::GuiTestHandler* testHandler() const { return testHandler_.get(); }
    MainMenu* menu() const { return menu_.get(); }
    WindowHeader* header() const { return header_.get(); }
    FileSystem* fileBrowser() const { return fileBrowser_.get(); }
    CustomFileSystem* customBrowser() const { return customBrowser_.get(); }
    Gui::Splitter* verticalSplitter() const { return verticalSplitter_.get(); }
    Gui::Splitter* horizontalSplitter() const { return horizontalSplitter_.get(); }
    MainPage* mainPage() const { return mainPage_.get(); }
    // File > Exit ends the process without running destructors: stops a running extraction,
    // waits for it, and writes the page's settings keys.
    void prepareExit();
    Gui::GuiMessageBox* errorBox() const { return errorBox_.get(); }
    // Save as's dialog and question; null before the first Save as.
    Gui::SaveDialog* saveDialog() const { return saveDialog_.get(); }
    PreferencesDialog* preferencesDialog() const { return preferencesDialog_.get(); }
    AboutDialog* aboutDialog() const { return aboutDialog_.get(); }
    GuiComponents::AutomationPanel* automationPanel() const { return automationPanel_.get(); }
    CustomXmlEditingDialog* customXmlDialog() const { return customXmlDialog_.get(); }
    MetadataDisplayDialog* previewDialog() const { return previewDialog_.get(); }

    Gui::Font* defaultFont() override;
    Gui::Font* italicFont() override;
    Gui::Png* buttonImage() override;
    Gui::Png* radioButtonImage() override;
    Gui::Png* checkboxImage() override;
    Gui::Png* unavailableSkin1() override;
    Gui::Png* unavailableSkin2() override;
    Gui::Png* scrollbarImage() override;
    Gui::Png* sliderImage() override;
    Gui::Png* textFieldImage() override;
    Gui::Png* tabImage() override;
    Gui::Png* tabCloseImage() override;
    Gui::Png* fileLocatorButtonImage() override;
    Gui::Png* tooltipImage() override;
    Gui::Png* dropdownImage() override;
    Gui::Png* dropdownArrowImage() override;
    Gui::Png* dropdownListImage() override;
    Gui::Png* colorWheelImage() override;
    Gui::Png* colorWheelPickerImage() override;
    Gui::Font* dialogTitleFont() override;
    Gui::Png* dialogImage() override;
    Gui::Png* dialogShadowImage() override;
    Gui::Font* messageBoxFont() override;
    Gui::Font* messageBoxSmallFont() override;
    Gui::Font* groupTitleFont() override;
    Gui::Png* groupWithTitleImage() override;
    Gui::Png* groupWithoutTitleImage() override;
    Gui::Png* groupSmallImage() override;
    Gui::Png* groupSeparatorImage() override;
    Gui::Png* treeArrowRightImage() override;
    Gui::Png* treeArrowDownImage() override;
    Gui::Png* treeProgressImage() override;
    Gui::Png* warningIconSmall() override;
    Gui::Png* mousePointerImage() override;
    Gui::Png* borderSunkenImage() override;
    virtual Gui::Png* checkboxRadioImage();
    virtual Gui::Png* radioButtonHalfImage();
    virtual Gui::Png* treeArrowUpImage();
    virtual Gui::Png* treeArrowLeftImage();
    virtual Gui::Font* boldTitleFont();

private:
    void setIconFromResources();
    // Sets the minimum client size for the screen as it is now (the window's frame may be
    // known only once the window is shown).
    void fitMinimumToScreen();
    void restoreGeometry();
    void onVerticalSplitterMoved(int32_t position);
    void onHorizontalSplitterMoved(int32_t position);
    // Whether the application's shortcut keys may act: no object holds the keyboard grab (a
    // dialog, a menu, a search field).
    bool shortcutsAllowed();
    // The log window, the about and the preferences dialogs hidden (before a toggle).
    void hideDialogs();
    // Save as's write to the chosen file, and what follows it.
    void writeCustomXmlAs(const std::string& xml, const std::string& path);

    Gui::ApplicationWindows& application_;
    // Declaration order is creation order; the destructor deletes in reverse.
    Gui::KelmResource registry_;
    std::unique_ptr<MainMenu> menu_;
    std::unique_ptr<WindowHeader> header_;
    std::unique_ptr<FileSystem> fileBrowser_;
    std::unique_ptr<CustomFileSystem> customBrowser_;
    std::unique_ptr<MainPage> mainPage_;
    std::unique_ptr<Gui::Splitter> verticalSplitter_;
    std::unique_ptr<Gui::Splitter> horizontalSplitter_;
    std::unique_ptr<PreferencesDialog> preferencesDialog_;
    std::unique_ptr<AboutDialog> aboutDialog_;
    std::unique_ptr<GuiComponents::AutomationPanel> automationPanel_;
    std::unique_ptr<CustomXmlEditingDialog> customXmlDialog_;
    std::unique_ptr<MetadataDisplayDialog> previewDialog_;
    std::unique_ptr<Gui::GuiTestHandler> testHandler_;
    std::unique_ptr<Gui::GuiMessageBox> errorBox_;
    std::unique_ptr<Gui::SaveDialog> saveDialog_;
    // Guards title_ and the handler pointer testHandler_ (set and taken away under it) for
    // updateTitle on any thread.
    mutable std::mutex titleMutex_;
    std::string title_;
};

}  // namespace FXR
