// FXR::MainPage: the extraction page on the right of the main window. The user chooses the
// input (a clip, a frame or a folder), the output folder and what to extract, starts and
// stops an extraction and reads its progress and notices.
//
// Widgets, layout, the nine settings keys, drops, path rules, switches and postMessage are
// in main_page.cpp; Start, Stop, the worker and the single-file table in
// main_page_worker.cpp.
//
// The worker: Start copies everything the run needs (paths, switches, selection text, the
// custom removal list) on the GUI thread and runs one MetaDataExtractor on a boost::thread.
// The engine's reports reach the GUI thread as posted functions tagged with the run's id;
// display updates of a run that is no longer current are dropped (its log lines are still
// logged). Stop, a new Start, the end of a run and the page's destructor interrupt the
// worker and wait for it: the engine stops at its next frame or entry and removes what it
// has not finished writing. An ErrorValue or std::exception leaving the engine ends the run
// with "Extraction failed"; a run with a failed scan, an output not written, an entry
// skipped, a clip that gave nothing, or frames found and none read ends with "Extraction
// finished with errors". Fractions stay within 0 to 1. The end text and the bar speak of the
// run at hand: a Stop that came after the engine's end ends the run as it would have ended, a
// stopped run's bar shows the share of its frames read, and a start refused before it began
// shows "Export stopped" at 0.
//
// The preview's table: a single clip's CSV table is read from its file on the GUI thread
// (extraction/csv_reader.h), a part each turn; Start is off and Stop ends the filling while it
// goes on. The closed preview holds no table (FXR::MetadataDisplayDialog); refillPreviewTable
// reads the file again when it opens.
//
// GUI thread only, except isExtracting (any thread).
#pragma once

#include "app/main_page_parts.h"
#include "gui/widgets/group.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class MetaDataExtractor;

namespace boost {
class thread;
}

namespace Gui {
class Button;
class FileLocator;
class GuiMessageBox;
class Label;
class RadioButton;
class ScrollingArea;
class Settings;
class Tree;
class TreeItem;
class Window;
}  // namespace Gui

namespace FXR {

class CommonRadioButton;
class ExtractionProgress;
class MessageList;
struct ExtractionRun;
struct TableFill;

// The lines of a message: split at line feeds, a trailing CR dropped, empty lines skipped.
std::vector<std::string> splitMessageLines(const std::string& text);

class MainPage : public Gui::Group {
public:
    // selectionPage (the selection editor's page) and table (the single-file preview's) may be
    // null: no custom selection, no preview table.
    MainPage(Gui::Window* window, SelectionPage* selectionPage, PreviewTable* table);
    // Saves the settings, then stops and waits for a running worker.
    ~MainPage() override;

    boost::signals2::signal<void()> editRequested;
    boost::signals2::signal<void(const std::string& file)> previewRequested;
    boost::signals2::signal<void(double fraction)> tableProgress;
    // Every progress text and fraction the bar is given, in order (a frame's update may be
    // passed over when a later one of the same run is already waiting).
    boost::signals2::signal<void(const std::string& text, double fraction)> progressShown;

    // The command line's paths, taken as typed ones are: a relative path is made absolute
    // against the current folder, then the frame-file and output-folder rules apply.
    void setInputPath(const std::string& path);
    void setOutputPath(const std::string& path);
    // Registers the locators as drop targets of the tree; null is ignored.
    void attachFileBrowser(Gui::Tree* tree);
    void attachCustomXmlBrowser(Gui::Tree* tree);
    // The drop rules for a row of the browsers (a GuiComponents::FileSystemItem; other items
    // and null are ignored); the main window also calls them for a row double-clicked in the
    // clip browser and in the selection library.
    void onInputDropped(Gui::TreeItem* item);
    void onCustomXmlDropped(Gui::TreeItem* item);
    // Makes a selection file the custom selection: the page's custom field, the editor's file
    // and its marks (the set Revert returns to). False, with nothing changed, when the file
    // cannot be read as a selection.
    bool takeCustomSelectionFile(const std::string& path);
    bool anyLocatorHasFocus() const;
    bool isExtracting() const { return extracting_.load(); }
    void selectCustomSelection();
    void toggleQuicktimeKeys();
    void toggleInternalView();
    void toggleVerbose();
    // Splits the text into lines (empty ones skipped); level 2 lines go to the message list
    // as well, every line to the log history with its level.
    void postMessage(int level, const std::string& text);
    // Names to the window's running display work what postMessage redraws on the page: the
    // message area (the list and its bars), with a few pixels around it
    // (Gui::Window::changedWithin).
    void nameMessagesArea();
    // Where the message list and its area stand (window coordinates), to tell later what a
    // change of the list redrew.
    struct MessagesLayout {
        int32_t listX = 0, listY = 0, listWidth = 0, listHeight = 0;
        int32_t viewportWidth = 0, viewportHeight = 0;
        bool horizontalBar = false, verticalBar = false;
        std::size_t rows = 0;
    };
    MessagesLayout messagesLayout() const;
    // Names what changed on screen since `before`, when the list only had rows added at its
    // end, or was cleared and had none added: the rows that came into view or went (and the
    // old bottom edge), with the vertical bar when the list's height changed; the whole
    // message area when anything else moved or changed size.
    void nameMessagesChangedSince(const MessagesLayout& before);
    // Display work for the log history's attention: the log icon shows it, and its area is
    // named.
    void showLogAttention();
    void createOutputDirectory();
    // Writes the nine keys into the settings store (the destructor does it too).
    void saveSettings();
    ExtractionProgress* progress() const { return progressBar.get(); }

    void startExtraction();
    // Ends what runs: a worker (a run stopped before its end says "Export stopped"; one that
    // had ended says how it ended and still fills its table) and the filling of the preview's
    // table (the table is emptied; the preview does not open).
    void stopExtraction();

    // The CSV table of the last single-clip run: the preview's table is filled from the file
    // (read on the GUI thread, a part each turn, never held whole beside the table), then
    // previewRequested asks for the preview; the preview reads it again each time it opens
    // after it was closed (a closed preview holds no table).
    struct PreviewSource {
        std::string file;
        int32_t lines = 0;
        char separator = '\t';
    };
    // Fills the preview's table from the last run's table again, a part each turn, then asks
    // for the preview (previewRequested); the bar shows the filling and then what it showed
    // before. False (nothing done) while a worker runs or a table is filled, or when no run
    // gave a table.
    bool refillPreviewTable();
    // Whether the preview's table is being filled (Start is off and Stop ends the filling).
    bool isFillingTable() const { return fill_ != nullptr; }

    // Sees the configured engine just before the scan (tests). Runs on the worker.
    void setEngineHook(std::function<void(MetaDataExtractor&)> hook) { engineHook_ = std::move(hook); }
    // How long one turn of the GUI thread fills the preview's table before a frame is drawn
    // (tests make the filling take many turns).
    void setTableTurnBudget(std::chrono::nanoseconds budget) { tableTurnBudget_ = budget; }
    bool quicktimeKeys() const { return quicktimeKeys_; }
    bool verbose() const { return verbose_; }
    Gui::GuiMessageBox* messageBox() const { return messageBox_.get(); }
    const std::string& pendingOutputDirectory() const { return pendingOutputDirectory_; }
    // Whether the last logged message wanted attention (the icon shows its left half).
    bool logIconAttention() const { return logAttention_; }

    void doResize(int32_t width, int32_t height) override;
    void mousePressEvent(Gui::MouseEvent& event) override;
    void keyDownEvent(Gui::KeyEvent& event) override;

    std::unique_ptr<Gui::Label> inputLabel;
    std::unique_ptr<Gui::FileLocator> inputLocator;
    std::unique_ptr<Gui::Label> outputLabel;
    std::unique_ptr<Gui::FileLocator> outputLocator;
    std::unique_ptr<Gui::Label> extractLabel;
    std::unique_ptr<Gui::RadioButton> allRadio;
    std::unique_ptr<Gui::RadioButton> customRadio;
    std::unique_ptr<Gui::RadioButton> basicRadio;
    std::unique_ptr<CommonRadioButton> crcToggle;
    std::unique_ptr<CommonRadioButton> audioToggle;
    std::unique_ptr<CommonRadioButton> xmpToggle;
    std::unique_ptr<Gui::FileLocator> customLocator;
    std::unique_ptr<Gui::Button> editButton;
    std::unique_ptr<Gui::Button> clearButton;
    MessageList* messageList = nullptr;  // owned by messageArea
    std::unique_ptr<Gui::ScrollingArea> messageArea;
    std::unique_ptr<Gui::Label> progressLabel;
    std::unique_ptr<ExtractionProgress> progressBar;
    std::unique_ptr<Gui::Button> startButton;
    std::unique_ptr<Gui::Button> stopButton;
    std::unique_ptr<Gui::Label> logIcon;

private:
    void loadSettings();
    Gui::Settings* settings() const;
    void onItemsDropped(Gui::Control& locator, std::vector<Gui::TreeItem*>& items);
    void useFolderOfFrameFile(const std::string& path);
    void useOutputFolder(const std::string& path);
    void onSelectionToggled(Gui::RadioButton* which, bool checked);
    void clearCustomSelection();
    void showBox(const std::string& title, const std::string& text);
    void setLogIconAttention(bool on);
    void openLog();
    // postMessage without the layout: whether a line went to the list.
    bool addMessageLines(int level, const std::string& text);
    // Names Start and Stop, with a few pixels around them.
    void nameButtonsArea();

    // Worker side (main_page_worker.cpp).
    void joinWorker();
    void extractionWorker(std::shared_ptr<ExtractionRun> run);
    // Runs the function on the GUI thread while the page lives and the run is current. As
    // display work (Gui::Window::postDisplayWork) the function names what it changes on
    // screen; a run no longer current names nothing (a whole frame).
    enum class Posted { Work, Display };
    void postForRun(const std::shared_ptr<ExtractionRun>& run, std::function<void(MainPage&)> function,
                    Posted kind = Posted::Work);
    void applyProgress(ExtractionRun& run);
    // Shows and logs the run's log lines waiting for the GUI thread, in the order logged; for
    // a run no longer current (or a page gone) only logs them.
    static void applyLogLines(ExtractionRun& run);
    void showProgress(const std::string& text, double fraction);
    void onRunEnded(ExtractionRun& run, const std::string& text);
    // Starts filling the preview's table from the file: the table is emptied, Start turned off
    // and Stop on; a run's table is remembered as the preview's source.
    void startTableFill(const PreviewSource& source, bool forRun);
    // Reads and puts the table's cells for one turn (the reading goes on where it left off);
    // the rest after a frame.
    void fillTable(const std::shared_ptr<TableFill>& fill);
    void finishTable();
    // Ends a filling before its end: the table is emptied; the bar shows what it showed before
    // a refill.
    void abandonTableFill();
    void setIdle();

    Gui::Window* window_;
    SelectionPage* selectionPage_;
    PreviewTable* table_;
    std::string separator_ = "tab";
    bool quicktimeKeys_ = false;
    bool verbose_ = false;
    bool logAttention_ = false;
    std::string pendingOutputDirectory_;
    std::unique_ptr<Gui::GuiMessageBox> messageBox_;
    std::vector<boost::signals2::scoped_connection> treeLinks_;
    boost::signals2::scoped_connection attentionLink_;

    std::atomic<bool> extracting_{false};
    std::unique_ptr<boost::thread> workerThread_;
    std::shared_ptr<ExtractionRun> run_;  // the current run; null when none
    int sequencesLeft_ = 0;               // of the last run, for Stop's text
    std::shared_ptr<TableFill> fill_;     // the preview's table being filled; null when none
    PreviewSource previewSource_;
    boost::signals2::scoped_connection tableFrameLink_;  // the next rows wait for a frame
    std::string deferredEndText_;         // the run ended while its table was being filled
    std::function<void(MetaDataExtractor&)> engineHook_;
    std::chrono::nanoseconds tableTurnBudget_ = std::chrono::milliseconds(12);
    // Posted functions hold a weak copy: once the page is gone they do nothing.
    std::shared_ptr<MainPage*> alive_;
};

}  // namespace FXR
