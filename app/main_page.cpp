/*
 * Builds the extraction page's widgets, wires their signals and lays them out on each resize.
 * Typed, browsed and command-line paths pass through absoluteFromCurrentFolder and then the
 * frame-file or output-folder rule; drops from the browsers go through onItemsDropped, which picks
 * a rule by the locator that received them. postMessage splits text into lines, logs each one, and
 * relays out the page only when a line reached the message list. The name... methods report to the
 * window what was redrawn. The constructor loads the nine settings keys last, once every widget
 * exists, and the destructor saves them before stopping the worker and resetting alive_, the weak
 * anchor that posted display work checks.
 */
#include "app/main_page.h"

#include "app/common_radio_button.h"
#include "app/extraction_progress.h"
#include "app/log_history.h"
#include "app/message_list.h"
#include "foundation/env_utils.h"
#include "foundation/path_utils.h"
#include "gui/components/file_system_item.h"
#include "gui/core/application.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/png_image.h"
#include "gui/core/settings.h"
#include "gui/core/window.h"
#include "gui/widgets/button.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/label.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/radio_button.h"
#include "gui/widgets/scrolling_area.h"
#include "gui/widgets/tree.h"
#include "gui/widgets/tree_item.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <system_error>

namespace FXR {

namespace {

// The text colour makeLabel gives every label on the page.
constexpr int32_t kLabelColour = static_cast<int32_t>(0x919191ffu);
// The delay passed with every tooltip on the page: the three switches and the log icon.
constexpr double kTooltipDelay = 1.5;
// Typed while no child widget accepted the key, this character opens the log history
// (keyDownEvent).
constexpr char kLogKey = '!';

// Browser item types the drop rules tell apart (GuiComponents::FileSystemItem::type).
enum ItemType : int { RawFrames = 1, Dpx = 2, Png = 3, QuickTime = 4, Mxf = 5, Look = 6, OtherFile = 7, Folder = 8,
                      OpenExr = 9, CompressedRaw = 10 };

// Labels are fitted to their text here, so doResize can right-align each one against x = 140 using
// its width.
std::unique_ptr<Gui::Label> makeLabel(Gui::Object* parent, const char* text) {
    auto label = std::make_unique<Gui::Label>(parent);
    label->setText(text);
    label->setColor(kLabelColour);
    label->fitToText();
    return label;
}

// mode picks file or folder choosing, and filters are the extensions offered (empty for the output
// folder). fitToImage sets the height that doResize uses to centre each label on its locator.
std::unique_ptr<Gui::FileLocator> makeLocator(Gui::Object* parent, int32_t mode, std::vector<std::string> filters) {
    auto locator = std::make_unique<Gui::FileLocator>(parent);
    locator->setMode(mode);
    locator->setFilters(std::move(filters));
    locator->fitToImage();
    return locator;
}

// A frame file stands for its sequence: the path names one when it ends in one of these
// (the first character is any character; each alternative keeps its letter case).
bool namesFrameFile(const std::string& path) {
    // Built once, on the first call. With $ the match must end the path: "/s/a0001.dpx" and
    // "/s/a0001.DPX" match, while "/s/a0001.Dpx" does not, because mixed case is not listed.
    static const std::regex frameFile(".(krx|krf|krfmd|dpx|exr|KRF|DPX|EXR)$");
    return std::regex_search(path, frameFile);
}

// A relative path names a place below the folder the program runs in now: the page keeps it
// absolute, so that the field, the run and the saved settings still name that place when the
// program is started again from another folder. "." steps, repeated and trailing '/' go;
// leading ".." steps climb the current folder (a physical path, links resolved); a ".." after
// a named folder stays, since that folder may be a link. An absolute or empty path, or any
// path while the current folder cannot be read, comes back unchanged.
std::string absoluteFromCurrentFolder(const std::string& path) {
    // Absolute and empty paths need no current folder, so they return before it is queried.
    if (path.empty() || path.front() == '/') return path;
    std::error_code error;
    // The error_code overload: a failure sets error instead of throwing.
    const std::string here = std::filesystem::current_path(error).string();
    // A current folder that is missing or not absolute cannot anchor the result, so the path comes
    // back as given.
    if (error || here.empty() || here.front() != '/') return path;
    std::vector<std::string> steps;
    // Appends the text's steps to steps. With climb set, ".." pops the last step, and the first
    // named step turns climbing off for the rest of that text. Example: current folder
    // "/home/u/work" and path "../b/../c" give "/home/u/b/../c".
    const auto split = [&steps](const std::string& text, bool climb) {
        std::size_t start = 0;
        // <= lets the text after the last '/' (or the whole text when it has none) count as the
        // final step; the empty step a trailing '/' leaves is skipped.
        while (start <= text.size()) {
            // find gives npos when no '/' follows; min clamps that to the text's end.
            const std::size_t end = std::min(text.find('/', start), text.size());
            std::string step = text.substr(start, end - start);
            start = end + 1;
            if (step.empty() || step == ".") continue;
            if (step == ".." && climb) {
                // A ".." with no step left to pop is dropped, so the result never climbs above
                // "/".
                if (!steps.empty()) steps.pop_back();
                continue;
            }
            climb = false;
            steps.push_back(std::move(step));
        }
    };
    // The current folder goes first, so the path's leading ".." steps pop from its end.
    split(here, false);
    split(path, true);
    std::string absolute;
    for (const std::string& step : steps) absolute += "/" + step;
    // Every step popped (current "/a", path "../..") leaves no steps, and the result is the root.
    return absolute.empty() ? "/" : absolute;
}

}  // namespace

// Walks the text one feed at a time. "a\r\n\nb\n" gives "a" and "b": the CR is dropped, and both
// the empty line and the empty tail after the last feed are skipped. An empty text gives no lines.
std::vector<std::string> splitMessageLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, stop - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// alive_ holds this page for the weak copies that posted functions keep. loadSettings runs last,
// once every widget it sets exists.
MainPage::MainPage(Gui::Window* window, SelectionPage* selectionPage, PreviewTable* table)
        : Gui::Group(window, 0), window_(window), selectionPage_(selectionPage), table_(table),
          alive_(std::make_shared<MainPage*>(this)) {
    name_ = "FXR Main Page";
    setTitle("Metadata Extraction", 0, 0, 0);

    inputLabel = makeLabel(this, "Input File or Directory");
    inputLocator = makeLocator(this, Gui::FileLocator::ChooseFile, {"mov", "dpx", "DPX", "krf", "krfmd", "mxf", "exr", "krx"});
    outputLabel = makeLabel(this, "Output Directory");
    outputLocator = makeLocator(this, Gui::FileLocator::ChooseDirectory, {});
    extractLabel = makeLabel(this, "Extract");

    // Every radio reports to onSelectionToggled, which unchecks the other two, so the three act as
    // one exclusive group.
    const auto makeRadio = [this](const char* text) {
        auto radio = std::make_unique<Gui::RadioButton>(this);
        radio->setText(text);
        radio->fitToContent();
        radio->toggled.connect([this](Gui::RadioButton* which, bool checked) { onSelectionToggled(which, checked); });
        return radio;
    };
    allRadio = makeRadio("All Metadata");
    customRadio = makeRadio("Custom Metadata Selection");
    basicRadio = makeRadio("Basic");
    // Hidden, yet still loaded, saved and unchecked along with the other two.
    basicRadio->setVisible(false);

    // Each switch posts its on or off text at level 1, which reaches the log history only and
    // never the message list (addMessageLines).
    const auto makeToggle = [this](const char* text, const char* tooltip, const char* on, const char* off) {
        auto toggle = std::make_unique<CommonRadioButton>(this);
        toggle->setText(text);
        toggle->fitToContent();
        toggle->setTooltip(tooltip, kTooltipDelay);
        // Copied into strings so the connected lambda keeps its own texts after this call returns.
        const std::string onText = on;
        const std::string offText = off;
        toggle->toggled.connect(
            [this, onText, offText](Gui::RadioButton*, bool checked) { postMessage(1, checked ? onText : offText); });
        return toggle;
    };
    crcToggle = makeToggle("CRC Check", "Toggle checksum checking (KELMRAW and KELMRAW/MXF only)",
                           "CRC checksum checking On", "CRC checksum checking Off");
    audioToggle = makeToggle("Audio", "Toggle audio extraction  (KELMRAW/MXF only)", "Audio extraction On",
                             "Audio extraction Off");
    xmpToggle = makeToggle("Xmp", "Toggle creation of (per frame) XMP file", "XMP creation On", "XMP creationn Off");

    // No browse button and disabled: the custom file is set only by the page's code, through
    // drops, takeCustomSelectionFile, the settings and Clear.
    customLocator = makeLocator(this, Gui::FileLocator::ChooseFile, {"xml"});
    customLocator->setBrowseButton(false, false);
    customLocator->setEnabled(false);
    customLocator->fitToImage();

    editButton = std::make_unique<Gui::Button>(this);
    editButton->setText("Edit");
    editButton->fitToContent();
    clearButton = std::make_unique<Gui::Button>(this);
    clearButton->setText("Clear");
    clearButton->fitToContent();
    // Matched to the custom field's height here; doResize later makes both buttons 4 pixels
    // shorter than the field.
    clearButton->setSize(clearButton->width(), customLocator->height());

    // The raw pointer is taken before ownership moves into the scrolling area.
    auto list = std::make_unique<MessageList>(this);
    messageList = list.get();
    messageArea = std::make_unique<Gui::ScrollingArea>(this, std::move(list));
    // A first size; doResize sets the real one from the area and the list's content.
    messageList->setSize(300, 200);

    progressLabel = makeLabel(this, "Progress");
    progressBar = std::make_unique<ExtractionProgress>(this);
    progressBar->setFraction(0);
    progressBar->setText("Extraction");

    const auto makeButton = [this](const char* text) {
        auto button = std::make_unique<Gui::Button>(this);
        button->setText(text);
        button->fitToContent();
        // Start and Stop share a fixed width of 100.
        button->setSize(100, button->height());
        return button;
    };
    startButton = makeButton("Start");
    startButton->setHighlighted(true);
    stopButton = makeButton("Stop");
    // Stop starts disabled; the worker side turns it on.
    stopButton->setEnabled(false);

    logIcon = std::make_unique<Gui::Label>(this);
    // The image is taken only when the window's resources are a KelmResource; otherwise the icon
    // has no image, and setLogIconAttention changes only the flag.
    if (auto* registry = window_ != nullptr ? dynamic_cast<Gui::KelmResource*>(window_->resources()) : nullptr)
        logIcon->setImage(registry->image("IconInfoSmall"), 0);
    logIcon->setTooltip("Open Log History", kTooltipDelay);
    // Starts on the half without attention.
    setLogIconAttention(false);

    // Paths the locators report pass through the same rules as setInputPath and setOutputPath.
    inputLocator->pathChanged.connect([this](Gui::Control&, std::string path) { useFolderOfFrameFile(path); });
    outputLocator->pathChanged.connect([this](Gui::Control&, std::string path) { useOutputFolder(path); });
    // All three locators share one drop handler, which tells them apart by address.
    for (Gui::FileLocator* locator : {inputLocator.get(), outputLocator.get(), customLocator.get()})
        locator->itemsDropped.connect([this](Gui::Control& target, Gui::Tree*, std::vector<Gui::TreeItem*> items) {
            onItemsDropped(target, items);
        });
    editButton->clicked.connect([this](Gui::Control&) { editRequested(); });
    clearButton->clicked.connect([this](Gui::Control&) { clearCustomSelection(); });
    startButton->clicked.connect([this](Gui::Control&) { startExtraction(); });
    stopButton->clicked.connect([this](Gui::Control&) { stopExtraction(); });

    // The log history says so on the thread that logged. Display work: only the icon changes
    // (a first run's first message would otherwise draw the whole window while it runs).
    attentionLink_ = LogHistory::instance().attention.connect([this, weak = std::weak_ptr<MainPage*>(alive_)] {
        if (window_ == nullptr) return;
        window_->postDisplayWork([weak] {
            // Runs later on the GUI thread; after the destructor resets alive_, the lock fails and
            // nothing is touched.
            if (auto page = weak.lock()) (*page)->showLogAttention();
        });
    });

    loadSettings();
}

// Order matters: the settings are saved while the widgets still exist, the attention link is cut
// so no new display work is posted, the worker is joined, and only then is alive_ reset so that
// functions already posted find the page gone.
MainPage::~MainPage() {
    saveSettings();
    attentionLink_.disconnect();
    joinWorker();
    alive_.reset();
    messageBox_.reset();
}

// Null when the page has no application or the application has no store; loading and saving then
// do nothing.
Gui::Settings* MainPage::settings() const {
    Gui::Application* app = application();
    return app != nullptr ? app->settings() : nullptr;
}

void MainPage::loadSettings() {
    Gui::Settings* store = settings();
    if (store == nullptr) return;
    // The input defaults to the home directory; the output and the custom file default to empty.
    inputLocator->setPath(store->get("InputLocator.Path", getHomeDirectory()));
    outputLocator->setPath(store->get("OutputLocator.Path", ""));
    const std::string custom = store->get("CustomFileLocator.Path", "");
    customLocator->setPath(custom);
    if (selectionPage_ != nullptr) {
        bool ok = false;
        const SelectionSet set = custom.empty() ? SelectionSet{} : selectionPage_->readSelectionFile(custom, ok);
        // A stored file that does not read (renamed, on a drive not mounted) leaves the editor
        // without a file, as when none is stored: its Save then writes nowhere, and Save as is
        // the way to write. The custom field keeps the stored path.
        selectionPage_->applyStripSet(set);
        // When the file did not read, the editor gets an empty file path.
        selectionPage_->pathLocator()->setPath(ok ? custom : "");
    }
    customRadio->setChecked(store->get("CustomRadioButton.Checked", false), true);
    allRadio->setChecked(store->get("AllRadioButton.Checked", false), true);
    basicRadio->setChecked(store->get("BasicRadioButton.Checked", false), true);
    audioToggle->setChecked(store->get("AudioRadioButton.Checked", false), true);
    crcToggle->setChecked(store->get("CrcRadioButton.Checked", false), true);
    xmpToggle->setChecked(store->get("XmpRadioButton.Checked", false), true);
    // With none of the three stored as checked (as on a first start), All Metadata is chosen.
    if (!customRadio->isChecked() && !basicRadio->isChecked() && !allRadio->isChecked())
        allRadio->setChecked(true, true);
}

// The same nine keys loadSettings reads.
void MainPage::saveSettings() {
    Gui::Settings* store = settings();
    if (store == nullptr) return;
    store->set("InputLocator.Path", inputLocator->path());
    store->set("OutputLocator.Path", outputLocator->path());
    store->set("CustomFileLocator.Path", customLocator->path());
    store->set("CustomRadioButton.Checked", customRadio->isChecked());
    store->set("AllRadioButton.Checked", allRadio->isChecked());
    store->set("BasicRadioButton.Checked", basicRadio->isChecked());
    store->set("CrcRadioButton.Checked", crcToggle->isChecked());
    store->set("AudioRadioButton.Checked", audioToggle->isChecked());
    store->set("XmpRadioButton.Checked", xmpToggle->isChecked());
}

// A fixed layout: labels end at x = 140, and the path fields run from x = 150 to 35 pixels short
// of the right edge. Example: w = 800 makes them 615 wide.
void MainPage::doResize(int32_t w, int32_t h) {
    Gui::Group::doResize(w, h);
    const auto right = [](Gui::Object& label, int32_t y) { label.setPosition(140 - label.width(), y, false); };

    // Centred on the locator, which sits at y = 50; the 49 puts the label one pixel higher.
    right(*inputLabel, (inputLocator->height() - inputLabel->height()) / 2 + 49);
    inputLocator->setPosition(150, 50, false);
    inputLocator->setSize(w - 185, inputLocator->height());

    // The output row starts 25 pixels below the input label's bottom.
    int32_t r = inputLabel->height() + inputLabel->y(false) + 25;
    right(*outputLabel, r + (outputLocator->height() - outputLabel->height()) / 2);
    outputLocator->setPosition(150, r, false);
    outputLocator->setSize(w - 185, outputLocator->height());

    r += 50;
    const int32_t radioHeight = allRadio->height();
    right(*extractLabel, r + (radioHeight - extractLabel->height()) / 2);
    allRadio->setPosition(150, r, false);
    // Custom sits 1.5 radio heights below All, and the hidden Basic sits 3 below.
    customRadio->setPosition(150, r + static_cast<int32_t>(radioHeight * 1.5), false);
    basicRadio->setPosition(150, r + radioHeight * 3, false);

    customLocator->setPosition(customRadio->width() + 175,
                               r + customRadio->height() + (customLocator->height() - customRadio->height()) / 2,
                               false);
    // The width makes the field, Edit and Clear end together 40 pixels short of the right edge:
    // the x of cw + 175 plus the width of w - ew - cw - clw - 215, plus ew and clw, gives w - 40.
    customLocator->setSize(w - editButton->width() - customRadio->width() - clearButton->width() - 215,
                           customLocator->height());
    // Two pixels lower and four shorter, so the buttons sit inside the field's height.
    const int32_t buttonHeight = customLocator->height() - 4;
    editButton->setSize(editButton->width(), buttonHeight);
    clearButton->setSize(clearButton->width(), buttonHeight);
    const int32_t lx = customLocator->x(false) + customLocator->width();
    const int32_t ly = customLocator->y(false) + 2;
    editButton->setPosition(lx, ly, false);
    clearButton->setPosition(lx + editButton->width(), ly, false);

    // edge is the right end of Clear. The switches are right-aligned to it, CRC 5 pixels in and
    // each further one 15 pixels apart, all on the row of All Metadata.
    const int32_t edge = editButton->x(false) + editButton->width() + clearButton->width();
    const int32_t crcX = edge - crcToggle->width() - 5;
    const int32_t audioX = edge - crcToggle->width() - audioToggle->width() - 20;
    const int32_t xmpX = edge - crcToggle->width() - audioToggle->width() - xmpToggle->width() - 35;
    crcToggle->setPosition(crcX, r, false);
    audioToggle->setPosition(audioX, r, false);
    xmpToggle->setPosition(xmpX, r, false);

    progressLabel->setPosition(140 - progressLabel->width(), h - 90, false);
    progressBar->setPosition(150, h - progressLabel->height() / 2 - 89, false);
    progressBar->setSize(w - 201, progressBar->height());

    startButton->setPosition(150, h - startButton->height() - 20, false);
    stopButton->setPosition(startButton->width() + 160, h - stopButton->height() - 20, false);
    // 65 pixels from the right edge, centred on Stop's height.
    logIcon->setPosition(w - 65, stopButton->y(false) + stopButton->height() / 2 - logIcon->height() / 2, false);

    const int32_t areaTop = customRadio->y(false) + customRadio->height() + 20;
    const int32_t areaWidth = w - 185;
    const int32_t areaHeight = h - customRadio->y(false) - 140;
    int32_t listWidth = areaWidth;
    // The list grows past the area when its widest line or its rows do not fit, so the area can
    // scroll; otherwise it fills the area. Example: area 615 wide and widest text 620 give a list
    // width of 645, set as 640.
    if (messageList->widestText() + 15 >= listWidth) listWidth = messageList->widestText() + 25;
    int32_t listHeight = areaHeight;
    if (messageList->contentHeight() + 5 >= listHeight) listHeight = messageList->contentHeight() + 5;
    // The list first: the area then picks its bars for the rows there are now (not for the
    // previous message's), and its scroll position stays within them (a cleared list is never
    // shown scrolled past its end).
    messageList->setSize(listWidth - 5, listHeight - 5);
    messageArea->setPosition(150, areaTop, false);
    messageArea->setSize(areaWidth, areaHeight);
}

void MainPage::setInputPath(const std::string& path) {
    inputLocator->setPath(path);
    useFolderOfFrameFile(path);
}

void MainPage::setOutputPath(const std::string& path) {
    outputLocator->setPath(path);
    useOutputFolder(path);
}

// Example: "shots/a.dpx" typed while in /home/u becomes /home/u/shots/a.dpx. As a frame file that
// is not a folder, it then leaves /home/u/shots in the field.
void MainPage::useFolderOfFrameFile(const std::string& taken) {
    const std::string path = absoluteFromCurrentFolder(taken);
    // Set again only when the rules changed the text.
    if (path != taken) inputLocator->setPath(path);
    if (!namesFrameFile(path)) return;
    // A folder that happens to end like a frame file is a folder the user chose.
    std::error_code error;
    // With the error_code overload a path that cannot be read counts as no folder, so a missing
    // frame file still gives its folder.
    if (std::filesystem::is_directory(std::filesystem::path(path), error)) return;
    // A bare file name (the current folder unknown) has no folder part: the current folder.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    inputLocator->setPath(folder.empty() ? "." : folder);
}

// An existing path of any type is left alone; a missing one, or one whose status cannot be read,
// is created.
void MainPage::useOutputFolder(const std::string& taken) {
    const std::string path = absoluteFromCurrentFolder(taken);
    if (path != taken) outputLocator->setPath(path);
    if (path.empty()) return;
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(path), error);
    if (!error && status.type() != std::filesystem::file_type::not_found) return;
    // Kept so that createOutputDirectory, its message and pendingOutputDirectory name it.
    pendingOutputDirectory_ = path;
    createOutputDirectory();
}

// create_directories gives false without an error when nothing had to be created; the box then
// shows the text for EEXIST.
void MainPage::createOutputDirectory() {
    std::error_code error;
    const bool created = std::filesystem::create_directories(std::filesystem::path(pendingOutputDirectory_), error);
    if (created && !error) {
        postMessage(1, "Created output directory: " + pendingOutputDirectory_);
        return;
    }
    const std::string reason = error ? error.message() : std::generic_category().message(EEXIST);
    showBox("Creating Output Directory", "Failed to create: " + pendingOutputDirectory_ + "\n" + reason);
}

// addDropTarget gives two connections per locator. They are kept as scoped connections, so they
// are cut when the page goes.
void MainPage::attachFileBrowser(Gui::Tree* tree) {
    if (tree == nullptr) return;
    for (Gui::FileLocator* locator : {inputLocator.get(), outputLocator.get(), customLocator.get()}) {
        auto links = tree->addDropTarget(locator);
        treeLinks_.emplace_back(links.first);
        treeLinks_.emplace_back(links.second);
    }
}

void MainPage::attachCustomXmlBrowser(Gui::Tree* tree) {
    if (tree == nullptr) return;
    auto links = tree->addDropTarget(customLocator.get());
    treeLinks_.emplace_back(links.first);
    treeLinks_.emplace_back(links.second);
}

// Only the first dropped row counts.
void MainPage::onItemsDropped(Gui::Control& locator, std::vector<Gui::TreeItem*>& items) {
    if (items.empty()) return;
    Gui::TreeItem* item = items.front();
    if (&locator == inputLocator.get()) {
        onInputDropped(item);
    } else if (&locator == outputLocator.get()) {
        const auto* row = dynamic_cast<const GuiComponents::FileSystemItem*>(item);
        // The output accepts only folder rows; anything else gets a box.
        if (row != nullptr && row->type() == Folder) outputLocator->setPath(row->path());
        else showBox("Output Directory setting", "You may only drop destined output directories here!");
    } else if (&locator == customLocator.get()) {
        onCustomXmlDropped(item);
    }
    items.clear();
}

// Sequence types and folders take the row's path as it is. QuickTime and MXF clips join the row's
// path with the item's text through cygwinToWindowsPath.
void MainPage::onInputDropped(Gui::TreeItem* item) {
    const auto* row = dynamic_cast<const GuiComponents::FileSystemItem*>(item);
    if (row == nullptr) return;
    switch (row->type()) {
    case RawFrames:
    case Dpx:
    case Folder:
    case OpenExr:
    case CompressedRaw:
        inputLocator->setPath(row->path());
        break;
    case QuickTime:
    case Mxf:
        inputLocator->setPath(cygwinToWindowsPath(row->path() + "/" + item->text()));
        break;
    case OtherFile:
        // Another file with ".mxf" anywhere in its name is taken as an MXF clip.
        if (item->text().find(".mxf") != std::string::npos)
            inputLocator->setPath(cygwinToWindowsPath(row->path() + "/" + item->text()));
        else
            showBox("Input File or Directory setting", "You may only drop directories and single clips/frames");
        break;
    // Png, Look and unknown types are ignored without a message.
    default:
        break;
    }
}

// Rows that are not other files, names without ".xml" and files that do not read are all ignored
// without a message.
void MainPage::onCustomXmlDropped(Gui::TreeItem* item) {
    const auto* row = dynamic_cast<const GuiComponents::FileSystemItem*>(item);
    if (row == nullptr || row->type() != OtherFile) return;
    const std::string name = item->text();
    if (name.find(".xml") == std::string::npos) return;
    takeCustomSelectionFile(cygwinToWindowsPath(row->path() + "/" + name));
}

// The file is read before anything is set, so a failed read changes nothing.
bool MainPage::takeCustomSelectionFile(const std::string& path) {
    if (selectionPage_ == nullptr) return false;
    bool ok = false;
    const SelectionSet set = selectionPage_->readSelectionFile(path, ok);
    if (!ok) return false;
    customLocator->setPath(path);
    selectionPage_->applyStripSet(set);
    selectionPage_->pathLocator()->setPath(path);
    return true;
}

// The field, the editor's marks and the editor's file are all emptied; with no selection page only
// the field is.
void MainPage::clearCustomSelection() {
    customLocator->setPath("");
    if (selectionPage_ == nullptr) return;
    selectionPage_->applyStripSet({});
    selectionPage_->pathLocator()->setPath("");
}

bool MainPage::anyLocatorHasFocus() const {
    return inputLocator->hasFocus() || outputLocator->hasFocus() || customLocator->hasFocus();
}

// An unchecking is ignored, so unchecking the others here cannot cascade.
void MainPage::onSelectionToggled(Gui::RadioButton* which, bool checked) {
    if (!checked) return;
    for (Gui::RadioButton* other : {allRadio.get(), customRadio.get(), basicRadio.get()})
        if (other != which) other->setChecked(false, true);
}

void MainPage::selectCustomSelection() {
    customRadio->setChecked(true, true);
    allRadio->setChecked(false, true);
    basicRadio->setChecked(false, true);
}

void MainPage::toggleQuicktimeKeys() {
    quicktimeKeys_ = !quicktimeKeys_;
    postMessage(1, std::string("Quicktime keys ") + (quicktimeKeys_ ? "on." : "off."));
}

void MainPage::toggleVerbose() {
    verbose_ = !verbose_;
    postMessage(1, std::string("Verbose output ") + (verbose_ ? "on." : "off."));
}

// Unchecks all three radios, a state no radio click can give; the message tells whether any had
// been checked.
void MainPage::toggleInternalView() {
    const bool anyChecked = customRadio->isChecked() || allRadio->isChecked() || basicRadio->isChecked();
    postMessage(1, anyChecked ? "Switch to internal view." : "Still in internal view ...");
    for (Gui::RadioButton* radio : {customRadio.get(), allRadio.get(), basicRadio.get()}) radio->setChecked(false, true);
}

// Relays out and redraws only when a line reached the list; level 1 messages are only logged.
void MainPage::postMessage(int level, const std::string& text) {
    if (addMessageLines(level, text)) {
        doResize(width(), height());
        update();
    }
}

// Lines are logged through "%s", so a '%' in the text is not read as a format.
bool MainPage::addMessageLines(int level, const std::string& text) {
    bool added = false;
    for (const std::string& line : splitMessageLines(text)) {
        if (level == 2) {
            messageList->addMessage(line);
            added = true;
        }
        LogHistory::instance().log(level, "%s", line.c_str());
    }
    return added;
}

namespace {
// A few pixels more on every side than the drawing of a named part reaches.
constexpr int32_t kNamedMargin = 4;
}  // namespace

// Example: an area at (150, 200) sized 615 by 300 names (146, 196) sized 623 by 308.
void MainPage::nameMessagesArea() {
    if (window_ != nullptr)
        window_->changedWithin(messageArea->x() - kNamedMargin, messageArea->y() - kNamedMargin,
                               messageArea->width() + 2 * kNamedMargin, messageArea->height() + 2 * kNamedMargin);
}

MainPage::MessagesLayout MainPage::messagesLayout() const {
    MessagesLayout layout;
    layout.listX = messageList->x();
    layout.listY = messageList->y();
    layout.listWidth = messageList->width();
    layout.listHeight = messageList->height();
    const Gui::Xy<int> viewport = messageArea->viewportSize();
    layout.viewportWidth = viewport.x;
    layout.viewportHeight = viewport.y;
    layout.horizontalBar = messageArea->horizontalScrollbar()->isVisible();
    layout.verticalBar = messageArea->verticalScrollbar()->isVisible();
    layout.rows = messageList->messages().size();
    return layout;
}

// Compares the layout now with the one taken before the change, and names the least that could
// have been redrawn.
void MainPage::nameMessagesChangedSince(const MessagesLayout& before) {
    if (window_ == nullptr) return;
    const MessagesLayout now = messagesLayout();
    // Rows only added at the end, or the list cleared; nothing moved and no bar came or went:
    // the rows above the first changed one are drawn as before.
    if (now.listX != before.listX || now.listY != before.listY ||
        now.listWidth != before.listWidth || now.viewportWidth != before.viewportWidth ||
        now.viewportHeight != before.viewportHeight || now.horizontalBar != before.horizontalBar ||
        now.verticalBar != before.verticalBar) {
        nameMessagesArea();
        return;
    }
    if (now.rows == before.rows && now.listHeight == before.listHeight) {
        // Nothing of the list changed.
        window_->changedWithin(0, 0, 0, 0);
        return;
    }
    // From the first new row (the first row of a cleared list), or the old bottom edge when
    // the list's height changed, to the lower of the two ends.
    const auto rowTop = [&](std::size_t row) {
        // Computed in 64 bits, since the row count times rowHeight can exceed int32.
        return int64_t{now.listY} + static_cast<int64_t>(row) * MessageList::rowHeight;
    };
    // Fewer rows than before can only mean the list was cleared.
    const bool cleared = now.rows < before.rows;
    // Example with a row height of 20: rows 10 to 12 at listY 100 give top 300 and bottom 340.
    int64_t top = rowTop(cleared ? 0 : before.rows);
    int64_t bottom = rowTop(std::max(now.rows, before.rows));
    if (now.listHeight != before.listHeight) {
        // When the height changed, the old bottom edge is taken in as well, down to the lower of
        // the two ends.
        top = std::min(top, int64_t{now.listY} + before.listHeight - 1);
        bottom = std::max(bottom, int64_t{now.listY} + std::max(now.listHeight, before.listHeight));
    }
    // Only what lies in the viewport shows.
    const int64_t viewportTop = messageArea->y();
    // messageArea's y is taken as the viewport's top; parts of the list scrolled out of view are
    // cut away.
    top = std::max(top, viewportTop);
    bottom = std::min(bottom, viewportTop + now.viewportHeight);
    // Nothing left after clipping names an empty rectangle.
    if (bottom > top)
        window_->changedWithin(now.listX - kNamedMargin, static_cast<int32_t>(top) - kNamedMargin,
                               now.listWidth + 2 * kNamedMargin, static_cast<int32_t>(bottom - top) + 2 * kNamedMargin);
    else
        window_->changedWithin(0, 0, 0, 0);
    // The vertical bar's thumb follows the list's height.
    Gui::Scrollbar& bar = *messageArea->verticalScrollbar();
    if (now.listHeight != before.listHeight && now.verticalBar)
        window_->changedWithin(bar.x() - kNamedMargin, bar.y() - kNamedMargin, bar.width() + 2 * kNamedMargin,
                               bar.height() + 2 * kNamedMargin);
}

void MainPage::nameButtonsArea() {
    if (window_ == nullptr) return;
    for (Gui::Button* button : {startButton.get(), stopButton.get()})
        window_->changedWithin(button->x() - kNamedMargin, button->y() - kNamedMargin,
                               button->width() + 2 * kNamedMargin, button->height() + 2 * kNamedMargin);
}

// The new box replaces, and so deletes, any box still shown.
void MainPage::showBox(const std::string& title, const std::string& text) {
    // The old box's own buttons never lead here, so it takes part in no event under way.
    messageBox_ = std::make_unique<Gui::GuiMessageBox>(window_, false);
    messageBox_->showMessage(title, text, "", nullptr, "Ok");
}

// The image holds two icons side by side: attention shows the left half, no attention the right.
// Example: a 32 by 16 image shows 16 by 16 from x = 0 or from x = 16.
void MainPage::setLogIconAttention(bool on) {
    logAttention_ = on;
    Gui::Png* image = nullptr;
    if (auto* registry = window_ != nullptr ? dynamic_cast<Gui::KelmResource*>(window_->resources()) : nullptr)
        image = registry->image("IconInfoSmall");
    // Without an image only the flag changes.
    if (image == nullptr) return;
    const int32_t half = image->width() / 2;
    logIcon->setImageRect(Gui::Xy<int>(on ? 0 : half, 0), Gui::Xy<int>(half, image->height()));
    logIcon->setSize(half, image->height());
    update();
}

// Named before and after the change, so both the old and the new size of the icon are redrawn.
void MainPage::showLogAttention() {
    const auto nameIcon = [this] {
        if (window_ != nullptr)
            window_->changedWithin(logIcon->x() - kNamedMargin, logIcon->y() - kNamedMargin,
                                   logIcon->width() + 2 * kNamedMargin, logIcon->height() + 2 * kNamedMargin);
    };
    nameIcon();
    setLogIconAttention(true);
    nameIcon();
}

void MainPage::openLog() {
    setLogIconAttention(false);
    LogHistory::instance().showWindow();
}

// The base class handles the press first. A press inside the icon's absolute bounds (x(true),
// y(true)) is accepted and opens the log.
void MainPage::mousePressEvent(Gui::MouseEvent& event) {
    Gui::Group::mousePressEvent(event);
    if (!isVisible()) return;
    const int32_t left = logIcon->x(true);
    const int32_t top = logIcon->y(true);
    if (event.x() < left || event.x() >= left + logIcon->width() || event.y() < top ||
        event.y() >= top + logIcon->height())
        return;
    event.accept();
    openLog();
}

// The base class goes first, so a key a child accepted, such as '!' typed in a path field, never
// opens the log.
void MainPage::keyDownEvent(Gui::KeyEvent& event) {
    Gui::Group::keyDownEvent(event);
    // The character itself: a letter such as U+0121 carries the same key code.
    if (event.isAccepted() || !event.key().typed(kLogKey)) return;
    event.accept();
    openLog();
}

}  // namespace FXR
