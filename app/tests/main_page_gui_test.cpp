// The extraction page in the main window, in the test's process: layout, settings, drops
// and double clicks from the browsers, path rules, switches and messages; Start, Stop and the
// worker against the console program's outputs; the selection editor's marks and the
// preview's table. Needs a display.
#include "app/main_page.h"

#include "app/common_radio_button.h"
#include "app/extraction_progress.h"
#include "app/file_system.h"
#include "app/log_history.h"
#include "app/log_window.h"
#include "app/message_list.h"
#include "app/preferences_page.h"
#include "app/preferences_panel.h"
#include "app/table.h"
#include "app/table_panel.h"
#include "app/tests/main_window_fixture.h"
#include "cli/console_main.h"
#include "extraction/builtin_selection_sets.h"
#include "extraction/metadata_extractor.h"
#include "foundation/error_value.h"
#include "foundation/tests/scoped_env.h"
#include "gui/components/file_system_item.h"
#include "gui/components/file_system_scanner.h"
#include "gui/core/file_dialog.h"
#include "gui/widgets/button.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/fill.h"
#include "gui/widgets/label.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/radio_button.h"
#include "gui/widgets/scrollbar.h"
#include "gui/widgets/scrolling_area.h"
#include "gui/widgets/tree.h"
#include "gui/widgets/tree_item.h"
#include "testing/demo_clip.h"
#include "testing/exr_files.h"
#include "testing/file_size_limit.h"
#include "testing/frame_files.h"
#include "testing/temp_dir.h"

#include <boost/signals2/connection.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {
namespace main_page_gui_test {

namespace fs = std::filesystem;
using app_test::MainWindowHarness;

using harness_test::readText;

// File name to contents of every file below a folder with that extension.
std::map<std::string, std::string> filesWithExtension(const std::string& folder, const std::string& extension) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == extension)
            files[fs::relative(entry.path(), folder).string()] = readText(entry.path().string());
    return files;
}

std::set<std::string> fileNames(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

// The log history's entries since `from`, as "level|text".
std::vector<std::string> logSince(size_t from) {
    std::vector<LogEntryRef> all;
    LogHistory::instance().store().copyAll(all);
    std::reverse(all.begin(), all.end());  // oldest first
    std::vector<std::string> lines;
    for (size_t i = from; i < all.size(); ++i) lines.push_back(std::to_string(all[i]->level) + "|" + all[i]->text);
    return lines;
}

size_t logSize() {
    std::vector<LogEntryRef> all;
    LogHistory::instance().store().copyAll(all);
    return all.size();
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A row of the clip browser of a given type, as the scanner makes it (not in the tree).
std::unique_ptr<GuiComponents::FileSystemItem> browserRow(FXR::MainWindow& window, int type, const std::string& path,
                                                          const std::string& text) {
    auto row = std::make_unique<GuiComponents::FileSystemItem>(window.fileBrowser());
    row->setType(type);
    row->setPath(path);
    row->setText(text);
    return row;
}

FXR::PreferencesPage& selectionPageOf(FXR::MainWindow& window) {
    return *window.customXmlDialog()->preferencesPanel()->page();
}

// ferrule_cmd's run in this process; "-o" folders are made first, as the GUI makes them.
int runConsole(std::vector<std::string> args) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-o") fs::create_directories(args[i + 1]);
    args.insert(args.begin(), "ferrule_cmd");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return consoleMain(static_cast<int>(argv.size()), argv.data());
}

class MainPageGuiTest : public testing::Test {
protected:
    void SetUp() override {
        env.set("HOME", home.path().c_str());
        fs::create_directories(input());
        fs::create_directories(output());
    }

    std::string input() const { return work.file("in"); }
    std::string output() const { return work.file("out"); }

    // Four folders of `frames` demo frames each: four sequences.
    void writeFourSequences(int frames) {
        for (const char* name : {"A", "B", "C", "D"}) {
            fs::create_directories(input() + "/" + name);
            fixtures::writeDemoClip(input() + "/" + name, frames);
        }
    }

    std::unique_ptr<MainWindowHarness> makeWindow() {
        auto h = std::make_unique<MainWindowHarness>();
        FXR::MainPage& page = *h->window.mainPage();
        page.inputLocator->setPath(input());
        page.outputLocator->setPath(output());
        page.progressShown.connect([this](const std::string& text, double fraction) {
            texts.push_back(text);
            fractions.push_back(fraction);
        });
        return h;
    }

    // Runs frames until the page is idle again (Start enabled, no worker).
    static bool waitUntilIdle(MainWindowHarness& h) {
        FXR::MainPage& page = *h.window.mainPage();
        return h.runUntil([&] { return page.startButton->isEnabled() && !page.isExtracting(); });
    }

    fixtures::TempDir home;
    fixtures::TempDir work;
    ScopedEnv env;
    std::vector<std::string> texts;
    std::vector<double> fractions;
};

TEST_F(MainPageGuiTest, ChildrenAndLayout) {
    MainWindowHarness h;
    FXR::MainPage& page = *h.window.mainPage();
    EXPECT_EQ(page.name(), "FXR Main Page");
    EXPECT_EQ(page.title(), "Metadata Extraction");
    EXPECT_EQ(page.inputLabel->text(), "Input File or Directory");
    EXPECT_EQ(page.inputLabel->color(), static_cast<int32_t>(0x919191ffu));
    EXPECT_EQ(page.customLocator->isEnabled(), false);
    EXPECT_FALSE(page.basicRadio->isVisible());
    EXPECT_TRUE(page.startButton->isHighlighted());
    EXPECT_TRUE(page.startButton->isEnabled());
    EXPECT_FALSE(page.stopButton->isEnabled());
    EXPECT_EQ(page.progressBar->text(), "Extraction");
    // The page fills the window right of the browsers.
    EXPECT_EQ(page.x(false), 520 + 4);
    EXPECT_EQ(page.width(), h.window.width() - 520 - 6);
    const int w = page.width();
    const int h0 = page.height();
    const auto at = [&](Gui::Object& o) { return std::make_pair(o.x() - page.x(), o.y() - page.y()); };
    EXPECT_EQ(at(*page.inputLocator), std::make_pair(150, 50));
    EXPECT_EQ(page.inputLocator->width(), w - 185);
    EXPECT_EQ(page.outputLocator->width(), w - 185);
    EXPECT_EQ(page.inputLabel->x() - page.x() + page.inputLabel->width(), 140);
    EXPECT_EQ(at(*page.allRadio).first, 150);
    EXPECT_EQ(at(*page.customRadio).second - at(*page.allRadio).second,
              static_cast<int>(page.allRadio->height() * 1.5));
    EXPECT_EQ(at(*page.customLocator).first, page.customRadio->width() + 175);
    // The toggles end at the clear button's right edge, right to left.
    const int edge = page.clearButton->x() + page.clearButton->width();
    EXPECT_EQ(page.crcToggle->x() + page.crcToggle->width(), edge - 5);
    EXPECT_EQ(page.clearButton->x(), page.editButton->x() + page.editButton->width());
    EXPECT_EQ(page.editButton->height(), page.customLocator->height() - 4);
    EXPECT_EQ(at(*page.progressLabel).second, h0 - 90);
    EXPECT_EQ(page.progressBar->width(), w - 201);
    EXPECT_EQ(at(*page.startButton), std::make_pair(150, h0 - page.startButton->height() - 20));
    EXPECT_EQ(at(*page.stopButton).first, 260);
    EXPECT_EQ(page.startButton->width(), 100);
    EXPECT_EQ(at(*page.logIcon).first, w - 65);
    EXPECT_EQ(at(*page.messageArea), std::make_pair(150, at(*page.customRadio).second + page.customRadio->height() + 20));
    EXPECT_EQ(page.messageArea->width(), w - 185);
}

TEST_F(MainPageGuiTest, TheNineKeysAreSavedAndLoaded) {
    {
        auto h = makeWindow();
        FXR::MainPage& page = *h->window.mainPage();
        EXPECT_TRUE(page.allRadio->isChecked());  // nothing saved yet
        page.customLocator->setPath(work.file("missing.xml"));
        page.basicRadio->setChecked(true, false);
        page.crcToggle->onClicked();
        page.xmpToggle->onClicked();
    }
    {
        MainWindowHarness h;
        FXR::MainPage& page = *h.window.mainPage();
        EXPECT_EQ(page.inputLocator->path(), input());
        EXPECT_EQ(page.outputLocator->path(), output());
        // A file the selection page cannot read stays in the locator; nothing is applied.
        EXPECT_EQ(page.customLocator->path(), work.file("missing.xml"));
        EXPECT_NE(selectionPageOf(h.window).pathLocator()->path(), work.file("missing.xml"));
        EXPECT_TRUE(selectionPageOf(h.window).lastAppliedStripSet().empty());
        EXPECT_TRUE(page.basicRadio->isChecked());
        EXPECT_FALSE(page.allRadio->isChecked());
        EXPECT_FALSE(page.customRadio->isChecked());
        EXPECT_TRUE(page.crcToggle->isChecked());
        EXPECT_FALSE(page.audioToggle->isChecked());
        EXPECT_TRUE(page.xmpToggle->isChecked());
        // Shift+Ctrl+I unchecks all three.
        page.toggleInternalView();
    }
    MainWindowHarness h;
    FXR::MainPage& page = *h.window.mainPage();
    EXPECT_TRUE(page.allRadio->isChecked());
    EXPECT_FALSE(page.basicRadio->isChecked());
    const std::string saved = readText(home.file("com.kelm.FXR.config"));
    for (const char* key : {"InputLocator", "OutputLocator", "CustomFileLocator", "CustomRadioButton",
                            "AllRadioButton", "BasicRadioButton", "CrcRadioButton", "AudioRadioButton",
                            "XmpRadioButton"})
        EXPECT_NE(saved.find(std::string("<") + key + ">"), std::string::npos) << key;
}

TEST_F(MainPageGuiTest, DropsByItemType) {
    MainWindowHarness h;
    FXR::MainPage& page = *h.window.mainPage();
    Gui::Tree& tree = *h.window.fileBrowser()->tree();
    const std::string folder = work.path();
    const std::string kept = "/kept";
    const struct {
        Gui::FileLocator* target;
        int type;
        std::string text;
        std::string path;  // the target's path afterwards
        std::string box;   // the message box's title, or empty
    } cases[] = {
        {page.inputLocator.get(), 1, "A001.krf", folder, ""},
        {page.inputLocator.get(), 2, "A001.dpx", folder, ""},
        {page.inputLocator.get(), 8, "clips", folder, ""},
        {page.inputLocator.get(), 9, "A001.exr", folder, ""},
        {page.inputLocator.get(), 10, "A001.krx", folder, ""},
        {page.inputLocator.get(), 4, "clip.mov", folder + "/clip.mov", ""},
        {page.inputLocator.get(), 5, "clip.mxf", folder + "/clip.mxf", ""},
        {page.inputLocator.get(), 7, "other.mxf", folder + "/other.mxf", ""},
        {page.inputLocator.get(), 7, "notes.txt", kept, "Input File or Directory setting"},
        {page.inputLocator.get(), 3, "still.png", kept, ""},
        {page.inputLocator.get(), 6, "look.klk", kept, ""},
        {page.outputLocator.get(), 8, "out", folder, ""},
        {page.outputLocator.get(), 1, "A001.krf", kept, "Output Directory setting"},
    };
    for (const auto& c : cases) {
        c.target->setPath(kept);
        const auto row = browserRow(h.window, c.type, folder, c.text);
        std::vector<Gui::TreeItem*> items{row.get()};
        const Gui::GuiMessageBox* before = page.messageBox();
        c.target->itemsDropped(*c.target, &tree, items);
        EXPECT_EQ(c.target->path(), c.path) << c.type << " " << c.text;
        if (c.box.empty()) {
            EXPECT_EQ(page.messageBox(), before) << c.text;
        } else {
            ASSERT_NE(page.messageBox(), nullptr);
            EXPECT_NE(page.messageBox(), before) << c.text;
            EXPECT_TRUE(page.messageBox()->isVisible());
            EXPECT_EQ(page.messageBox()->title(), c.box);
            page.messageBox()->chooseFirst();
        }
    }
    // An empty drop does nothing.
    std::vector<Gui::TreeItem*> none;
    page.inputLocator->itemsDropped(*page.inputLocator, &tree, none);
    EXPECT_EQ(page.inputLocator->path(), kept);

    // The custom locator takes a readable ".xml" file only; the editor's page follows it.
    FXR::PreferencesPage* selection = &selectionPageOf(h.window);
    std::ofstream(work.file("sel.xml"))
        << "<Selection><MetaDataStripSet><MetaDataTheme name=\"Lens Information\"/></MetaDataStripSet></Selection>";
    std::ofstream(work.file("broken.xml")) << "<Selection";
    for (const auto& [type, name, taken] : std::vector<std::tuple<int, std::string, bool>>{
             {7, "broken.xml", false}, {8, "sel.xml", false}, {7, "sel.xml", true}}) {
        page.customLocator->setPath("");
        const auto row = browserRow(h.window, type, work.path(), name);
        std::vector<Gui::TreeItem*> items{row.get()};
        page.customLocator->itemsDropped(*page.customLocator, &tree, items);
        EXPECT_EQ(page.customLocator->path(), taken ? work.file(name) : "") << name;
    }
    ASSERT_EQ(selection->lastAppliedStripSet().size(), 1u);
    EXPECT_EQ(selection->lastAppliedStripSet()[0].name, "Lens Information");
    EXPECT_EQ(selection->currentStripSet().size(), 1u);
    EXPECT_EQ(selection->pathLocator()->path(), work.file("sel.xml"));
    // The unreadable file was reported by the editor's page.
    ASSERT_NE(h.window.errorBox(), nullptr);
    EXPECT_TRUE(h.window.errorBox()->isVisible());
    h.window.errorBox()->chooseFirst();
    // Clear empties both and applies the empty list.
    page.clearButton->clicked(*page.clearButton);
    EXPECT_EQ(page.customLocator->path(), "");
    EXPECT_TRUE(selection->lastAppliedStripSet().empty());
    EXPECT_TRUE(selection->currentStripSet().empty());
    EXPECT_EQ(selection->pathLocator()->path(), "");
}

// The browsers' own rows, listed by their scanners: dragged onto the locators and double
// clicked, as the user takes them into the page.
TEST_F(MainPageGuiTest, RowsOfTheBrowsersDraggedOrDoubleClickedReachThePage) {
    const std::string clips = home.file("clips");
    fs::create_directories(clips + "/reel");
    fixtures::writeDemoClip(clips, 2);
    std::ofstream(clips + "/Clip.mov").close();
    std::ofstream(home.file("Set.xml"))
        << "<Selection><MetaDataStripSet><MetaDataTheme name=\"Lens Information\"/></MetaDataStripSet></Selection>";
    MainWindowHarness h;
    h.show();
    FXR::MainPage& page = *h.window.mainPage();
    FXR::FileSystem& browser = *h.window.fileBrowser();
    FXR::CustomFileSystem& library = *h.window.customBrowser();
    const auto settle = [&] {
        return h.runUntil([&] { return browser.scanner()->isIdle() && library.scanner()->isIdle(); });
    };
    ASSERT_TRUE(settle());
    const auto childNamed = [](Gui::TreeItem* folder, const std::string& name) -> GuiComponents::FileSystemItem* {
        for (int32_t i = 0; folder != nullptr && i < folder->childCount(); ++i)
            if (folder->child(i)->text() == name) return static_cast<GuiComponents::FileSystemItem*>(folder->child(i));
        return nullptr;
    };
    GuiComponents::FileSystemItem* folder = childNamed(browser.root()->homeItem(), "clips");
    ASSERT_NE(folder, nullptr);
    folder->setExpanded(true, true, 0);
    ASSERT_TRUE(settle());
    for (int i = 0; i < 3; ++i) h.frame(5);
    GuiComponents::FileSystemItem* movie = childNamed(folder, "Clip.mov");
    GuiComponents::FileSystemItem* reel = childNamed(folder, "reel");
    GuiComponents::FileSystemItem* sequence = nullptr;
    for (int32_t i = 0; i < folder->childCount(); ++i)
        if (static_cast<GuiComponents::FileSystemItem*>(folder->child(i))->type() == 1)
            sequence = static_cast<GuiComponents::FileSystemItem*>(folder->child(i));
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(reel, nullptr);
    ASSERT_NE(sequence, nullptr);

    // A press on the row, a move past the drag threshold, a release over the target.
    const auto drag = [&](Gui::Tree& tree, Gui::TreeItem* row, Gui::Control& target) {
        int32_t rowY = -1;
        const int32_t x = tree.x(true) + 60;
        for (int32_t y = tree.y(true); y < tree.y(true) + tree.height() && rowY < 0; ++y)
            if (tree.itemAt(tree.toLocalX(x), tree.toLocalY(y)) == row) rowY = y + 3;
        ASSERT_GE(rowY, 0) << row->text();
        const int32_t toX = target.x(true) + 20;
        const int32_t toY = target.y(true) + target.height() / 2;
        Gui::MouseEvent hover(x, rowY, 2, 0);
        tree.mouseMoveEvent(hover);
        Gui::MouseEvent press(x, rowY, 0, 0);
        tree.mousePressEvent(press);
        for (const auto& [mx, my] : {std::make_pair(x + 10, rowY), std::make_pair(toX, toY)}) {
            Gui::MouseEvent move(mx, my, 2, 0);
            tree.mouseMoveEvent(move);
        }
        Gui::MouseEvent release(toX, toY, 0, 0);
        tree.mouseReleaseEvent(release);
        h.frame(5);
    };
    Gui::Tree& clipTree = *browser.tree();
    drag(clipTree, movie, *page.inputLocator);
    EXPECT_EQ(page.inputLocator->path(), clips + "/Clip.mov");
    drag(clipTree, reel, *page.outputLocator);
    EXPECT_EQ(page.outputLocator->path(), clips + "/reel");
    drag(clipTree, sequence, *page.inputLocator);
    EXPECT_EQ(page.inputLocator->path(), clips);
    // The selection library's rows reach the custom locator only.
    GuiComponents::FileSystemItem* set = childNamed(library.root()->homeItem(), "Set.xml");
    ASSERT_NE(set, nullptr);
    drag(*library.tree(), set, *page.inputLocator);
    EXPECT_EQ(page.inputLocator->path(), clips);
    drag(*library.tree(), set, *page.customLocator);
    EXPECT_EQ(page.customLocator->path(), home.file("Set.xml"));
    EXPECT_EQ(selectionPageOf(h.window).pathLocator()->path(), home.file("Set.xml"));
    page.clearButton->clicked(*page.clearButton);

    // A double click (the panel's itemActivated) takes the row as a drop would.
    browser.itemActivated(movie);
    EXPECT_EQ(page.inputLocator->path(), clips + "/Clip.mov");
    browser.itemActivated(reel);
    EXPECT_EQ(page.inputLocator->path(), clips + "/reel");
    library.itemActivated(set);
    EXPECT_EQ(page.customLocator->path(), home.file("Set.xml"));
    EXPECT_EQ(selectionPageOf(h.window).currentStripSet().size(), 1u);
}

// The input path the page keeps for a path given as on the command line, and for the same
// path typed (pathChanged): both take the same rules.
void expectInputPathTaken(FXR::MainPage& page, const std::string& given, const std::string& kept) {
    page.setInputPath(given);
    EXPECT_EQ(page.inputLocator->path(), kept) << given;
    page.inputLocator->setPath(given);
    page.inputLocator->pathChanged(*page.inputLocator, given);
    EXPECT_EQ(page.inputLocator->path(), kept) << given;
}

TEST_F(MainPageGuiTest, FrameFilesStandForTheirFolderAndMissingOutputFoldersAreMade) {
    MainWindowHarness h;
    FXR::MainPage& page = *h.window.mainPage();
    fs::create_directories(work.file("reel.dpx"));
    const struct {
        std::string typed;
        std::string path;
    } cases[] = {
        {"/clips/A/f.0001.dpx", "/clips/A"},   {"/clips/A/f.0001.DPX", "/clips/A"},
        {"/clips/A/f.0001.Dpx", "/clips/A/f.0001.Dpx"},
        {"/clips/A/f.krf", "/clips/A"},        {"/clips/A/f.krfmd", "/clips/A"},
        {"/clips/A/f.krx", "/clips/A"},        {"/clips/A/f.EXR", "/clips/A"},
        {"/clips/A/clip.mov", "/clips/A/clip.mov"},
        // A folder named like a frame file stays; a name that is no folder follows the rule.
        {work.file("reel.dpx"), work.file("reel.dpx")}, {"/clips/Adpx", "/clips"},
    };
    for (const auto& c : cases) expectInputPathTaken(page, c.typed, c.path);

    const size_t from = logSize();
    const std::string made = work.file("new/deeper");
    page.setOutputPath(made);
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_TRUE(contains(logSince(from), "1|Created output directory: " + made));
    // An existing folder changes nothing; a path that cannot be made shows the box.
    page.setOutputPath(made);
    EXPECT_EQ(logSince(from).size(), 1u);
    std::ofstream(work.file("plain")) << "x";
    page.setOutputPath(work.file("plain/sub"));
    ASSERT_NE(page.messageBox(), nullptr);
    EXPECT_EQ(page.messageBox()->title(), "Creating Output Directory");
    EXPECT_EQ(page.messageBox()->messageLabel().text().rfind("Failed to create: " + work.file("plain/sub") + "\n", 0),
              0u);
}

// A relative path is made absolute against the current folder when the page takes it (the
// command line's, or typed): "." steps and spare '/' go, leading ".." steps climb the current
// folder, a ".." after a named folder stays (that folder may be a link). Absolute paths stay
// as they are. The frame-file rule then sees the absolute path.
TEST_F(MainPageGuiTest, RelativePathsAreTakenAgainstTheCurrentFolder) {
    fs::create_directories(work.file("up/here"));
    const app_test::ScopedCurrentFolder in(work.file("up/here"));
    const std::string here = fs::current_path().string();
    const std::string up = fs::current_path().parent_path().string();
    MainWindowHarness h;
    FXR::MainPage& page = *h.window.mainPage();
    const struct {
        std::string typed;
        std::string path;
    } cases[] = {
        {"clips", here + "/clips"},
        {"./clips/", here + "/clips"},
        {"clips//A/./B", here + "/clips/A/B"},
        {".", here},
        {"..", up},
        {"../clips", up + "/clips"},
        {"link/../clips", here + "/link/../clips"},
        {"../link/../clips", up + "/link/../clips"},
        // A frame stands for its folder, a bare frame name for the current folder.
        {"A001.0000000.krf", here},
        {"../A/A001.0000000.dpx", up + "/A"},
        {"/clips/./A/../B", "/clips/./A/../B"},
        {"", ""},
    };
    for (const auto& c : cases) expectInputPathTaken(page, c.typed, c.path);
    // A typed output folder is made where the path names it, and said so.
    const size_t from = logSize();
    page.outputLocator->setPath("made/./deeper");
    page.outputLocator->pathChanged(*page.outputLocator, "made/./deeper");
    EXPECT_EQ(page.outputLocator->path(), here + "/made/deeper");
    EXPECT_TRUE(fs::is_directory(here + "/made/deeper"));
    EXPECT_TRUE(contains(logSince(from), "1|Created output directory: " + here + "/made/deeper"));
}

// ferrule --input clip --output relout started in one folder, then started again (no
// arguments) from another: the fields, the saved settings and the run still name the folder
// the user meant, and nothing is read or written in the second folder.
TEST_F(MainPageGuiTest, RelativeArgumentsNameTheSameFoldersAfterARestartElsewhere) {
    fs::create_directories(work.file("first/clip"));
    fs::create_directories(work.file("second/clip"));
    fixtures::writeDemoClip(work.file("first/clip"), 3);
    fixtures::writeDemoClip(work.file("second/clip"), 5);
    std::string first;
    {
        const app_test::ScopedCurrentFolder in(work.file("first"));
        first = fs::current_path().string();
        MainWindowHarness h;
        h.window.setInputPath("clip");
        h.window.setOutputPath("relout");
        EXPECT_EQ(h.window.mainPage()->inputLocator->path(), first + "/clip");
        EXPECT_EQ(h.window.mainPage()->outputLocator->path(), first + "/relout");
    }
    const std::string saved = readText(home.file("com.kelm.FXR.config"));
    EXPECT_NE(saved.find("<Path>" + first + "/clip</Path>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<Path>" + first + "/relout</Path>"), std::string::npos) << saved;

    const app_test::ScopedCurrentFolder in(work.file("second"));
    MainWindowHarness h;
    FXR::MainPage& page = *h.window.mainPage();
    EXPECT_EQ(page.inputLocator->path(), first + "/clip");
    EXPECT_EQ(page.outputLocator->path(), first + "/relout");
    page.startExtraction();
    ASSERT_TRUE(waitUntilIdle(h));
    EXPECT_EQ(page.progress()->text(), "Extraction finished");
    const auto tables = filesWithExtension(first + "/relout", ".csv");
    ASSERT_EQ(tables.size(), 1u);
    // The first folder's clip: three frames.
    const std::string& table = tables.begin()->second;
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4) << table;
    EXPECT_EQ(fileNames(work.file("second")).size(), 5u);
}

TEST_F(MainPageGuiTest, SwitchesAndMessages) {
    MainWindowHarness h;
    FXR::MainPage& page = *h.window.mainPage();
    size_t from = logSize();
    for (FXR::CommonRadioButton* toggle : {page.crcToggle.get(), page.audioToggle.get(), page.xmpToggle.get()}) {
        toggle->onClicked();
        toggle->onClicked();
    }
    page.toggleQuicktimeKeys();
    page.toggleQuicktimeKeys();
    page.toggleVerbose();
    page.toggleInternalView();
    page.toggleInternalView();
    EXPECT_EQ(logSince(from), (std::vector<std::string>{
                                  "1|CRC checksum checking On", "1|CRC checksum checking Off", "1|Audio extraction On",
                                  "1|Audio extraction Off", "1|XMP creation On", "1|XMP creationn Off",
                                  "1|Quicktime keys on.", "1|Quicktime keys off.", "1|Verbose output on.",
                                  "1|Switch to internal view.", "1|Still in internal view ..."}));
    EXPECT_FALSE(page.allRadio->isChecked() || page.customRadio->isChecked() || page.basicRadio->isChecked());
    // Clicking a choice unchecks the others.
    page.customRadio->onClicked();
    page.allRadio->onClicked();
    EXPECT_TRUE(page.allRadio->isChecked());
    EXPECT_FALSE(page.customRadio->isChecked());
    page.selectCustomSelection();
    EXPECT_TRUE(page.customRadio->isChecked());
    EXPECT_FALSE(page.allRadio->isChecked());

    // Lines split, empty ones skipped; only level 2 reaches the list; "%" stays text.
    from = logSize();
    page.postMessage(2, "Finished output (csv): a.csv\n\nsecond 100% %s %n\r\n");
    page.postMessage(3, "a warning\nand more");
    EXPECT_EQ(page.messageList->messages(),
              (std::vector<std::string>{"Finished output (csv): a.csv", "second 100% %s %n"}));
    EXPECT_EQ(logSince(from), (std::vector<std::string>{"2|Finished output (csv): a.csv", "2|second 100% %s %n",
                                                        "3|a warning", "3|and more"}));
}

TEST_F(MainPageGuiTest, StartShowsTheRunAndWritesWhatTheConsoleWrites) {
    writeFourSequences(100);
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    // A missing input shows the box and starts nothing.
    page.inputLocator->setPath(work.file("nothing"));
    page.startExtraction();
    ASSERT_NE(page.messageBox(), nullptr);
    EXPECT_EQ(page.messageBox()->title(), "Extraction source & destination");
    EXPECT_EQ(page.messageBox()->messageLabel().text().rfind("Invalid input path: " + work.file("nothing") + "\nError: ", 0),
              0u);
    EXPECT_TRUE(page.startButton->isEnabled());
    page.messageBox()->chooseFirst();

    page.inputLocator->setPath(input());
    page.startExtraction();
    EXPECT_TRUE(page.isExtracting());
    EXPECT_FALSE(page.startButton->isEnabled());
    EXPECT_TRUE(page.stopButton->isEnabled());
    ASSERT_TRUE(waitUntilIdle(*h));
    // Start stops what may still run first, then starts.
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts[0], "Export stopped");
    EXPECT_EQ(texts[1], "Starting ...");
    EXPECT_EQ(texts[2], "Scanning for sequences ...");
    EXPECT_TRUE(contains(texts, "Processing 4 sequences with a total of 400 frames."));
    EXPECT_TRUE(contains(texts, "Processing next 100 frames"));
    EXPECT_EQ(texts.back(), "Extraction finished");
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_EQ(page.progressBar->fraction(), 1.0);
    // The bar rises over the sequences: each "next" shows the share reached at its end.
    std::vector<double> shares;
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == "Processing next 100 frames") shares.push_back(fractions[i]);
    EXPECT_EQ(shares, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    for (double f : fractions) EXPECT_TRUE(f >= 0.0 && f <= 1.0) << f;
    EXPECT_FALSE(page.stopButton->isEnabled());
    ASSERT_EQ(page.messageList->messages().size(), 4u);
    for (const std::string& m : page.messageList->messages()) EXPECT_EQ(m.rfind("Finished output (csv): ", 0), 0u);

    ASSERT_EQ(runConsole({"-i", input(), "-o", work.file("cmd"), "-l"}), 0);
    EXPECT_EQ(fileNames(output()), fileNames(work.file("cmd")));
    const auto gui = filesWithExtension(output(), ".csv");
    EXPECT_EQ(gui.size(), 4u);
    EXPECT_EQ(gui, filesWithExtension(work.file("cmd"), ".csv"));
}

// Blocks the worker at a frame of a sequence until the thread is interrupted.
struct FrameGate {
    int sequence;
    int frame;
    std::atomic<bool> reached{false};
    std::atomic<int> started{0};

    void attach(MetaDataExtractor& engine) {
        engine.clipFrameCountSignal.connect([this](const int32_t&) { ++started; });
        engine.frameIndexSignal.connect([this](const int32_t& index) {
            if (started.load() != sequence || index != frame) return;
            reached = true;
            for (;;) boost::this_thread::sleep_for(boost::chrono::milliseconds(5));
        });
    }
};

TEST_F(MainPageGuiTest, StopDuringTheSecondSequenceKeepsOnlyWholeTables) {
    writeFourSequences(30);
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    FrameGate gate{2, 10};
    page.setEngineHook([&](MetaDataExtractor& engine) { gate.attach(engine); });
    page.startExtraction();
    ASSERT_TRUE(h->runUntil([&] { return gate.reached.load(); }));
    page.stopExtraction();
    EXPECT_EQ(page.progressBar->text(), "Export stopped (2 sequences dropped).");
    // The bar shows where this run stopped: 41 of its 120 frames read.
    EXPECT_NEAR(page.progressBar->fraction(), 41.0 / 120.0, 1e-9);
    EXPECT_TRUE(page.startButton->isEnabled());
    EXPECT_FALSE(page.stopButton->isEnabled());
    EXPECT_FALSE(page.isExtracting());
    // Posts of the stopped run that were still on their way change nothing.
    for (int i = 0; i < 5; ++i) h->frame(5);
    EXPECT_EQ(page.progressBar->text(), "Export stopped (2 sequences dropped).");
    // Stop while idle keeps the count of the last stopped run.
    page.stopExtraction();
    EXPECT_EQ(page.progressBar->text(), "Export stopped (2 sequences dropped).");

    ASSERT_EQ(runConsole({"-i", input(), "-o", work.file("cmd"), "-l"}), 0);
    const auto gui = filesWithExtension(output(), ".csv");
    const auto cmd = filesWithExtension(work.file("cmd"), ".csv");
    ASSERT_EQ(gui.size(), 1u);
    ASSERT_EQ(cmd.count(gui.begin()->first), 1u);
    EXPECT_EQ(gui.begin()->second, cmd.at(gui.begin()->first));
}

TEST_F(MainPageGuiTest, StartDuringARunStopsItAndStartsAgain) {
    writeFourSequences(10);
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    FrameGate gate{1, 3};
    page.setEngineHook([&](MetaDataExtractor& engine) { gate.attach(engine); });
    page.startExtraction();
    ASSERT_TRUE(h->runUntil([&] { return gate.reached.load(); }));
    page.postMessage(2, "left from before");
    page.setEngineHook({});
    texts.clear();
    page.startExtraction();
    EXPECT_EQ(texts.at(0).rfind("Export stopped", 0), 0u);
    EXPECT_EQ(texts.at(1), "Starting ...");
    EXPECT_TRUE(page.messageList->messages().empty());
    ASSERT_TRUE(waitUntilIdle(*h));
    EXPECT_EQ(texts.back(), "Extraction finished");
    EXPECT_EQ(filesWithExtension(output(), ".csv").size(), 4u);
}

TEST_F(MainPageGuiTest, ThePageDestroyedDuringARunLeavesNoTable) {
    writeFourSequences(10);
    auto h = makeWindow();
    FrameGate gate{1, 5};
    h->window.mainPage()->setEngineHook([&](MetaDataExtractor& engine) { gate.attach(engine); });
    h->window.mainPage()->startExtraction();
    ASSERT_TRUE(h->runUntil([&] { return gate.reached.load(); }));
    h.reset();
    EXPECT_TRUE(filesWithExtension(output(), ".csv").empty());
}

TEST_F(MainPageGuiTest, FailuresEndTheRunWithTheirText) {
    writeFourSequences(3);
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    const struct {
        std::function<void()> fail;
        std::string error;
    } hooks[] = {
        {[] { throw ErrorValue("engine refused"); }, "4|Error: engine refused"},
        {[] { throw std::runtime_error("out of luck"); }, "4|Error: out of luck"},
    };
    for (const auto& c : hooks) {
        const size_t from = logSize();
        page.setEngineHook([&](MetaDataExtractor&) { c.fail(); });
        page.startExtraction();
        ASSERT_TRUE(waitUntilIdle(*h));
        EXPECT_EQ(page.progressBar->text(), "Extraction failed");
        EXPECT_TRUE(contains(logSince(from), c.error)) << c.error;
        EXPECT_FALSE(page.stopButton->isEnabled());
    }
    // An output that cannot be written.
    page.setEngineHook({});
    {
        fixtures::FileSizeLimit limit(300);
        page.startExtraction();
        ASSERT_TRUE(waitUntilIdle(*h));
    }
    EXPECT_EQ(page.progressBar->text(), "Extraction finished with errors");
    // Sequences whose outputs pass their bound: each is stopped and says so in the log, and
    // none of their tables stays.
    const size_t from = logSize();
    const std::set<std::string> before = fileNames(output());
    page.setEngineHook([](MetaDataExtractor& e) { e.setClipOutputBound(0, 0); });
    page.startExtraction();
    ASSERT_TRUE(waitUntilIdle(*h));
    EXPECT_EQ(page.progressBar->text(), "Extraction finished with errors");
    const std::vector<std::string> lines = logSince(from);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("4|Stopped ", 0) == 0; }),
              4)
        << lines.size();
    EXPECT_EQ(fileNames(output()), before);
}

// The message list scrolled to the bottom of a long run, then a run that adds no line: the
// list shows from its top (never scrolled past its rows). The bars follow every message.
TEST_F(MainPageGuiTest, TheMessageListStaysWithinItsRows) {
    writeFourSequences(1);
    auto h = makeWindow();
    h->show();
    FXR::MainPage& page = *h->window.mainPage();
    Gui::Scrollbar& bar = *page.messageArea->verticalScrollbar();
    const auto barFollows = [&] {
        const bool longer = page.messageList->height() > page.messageArea->viewportSize().y;
        EXPECT_EQ(bar.isVisible(), longer) << page.messageList->messages().size();
        EXPECT_EQ(bar.range(), page.messageList->height()) << page.messageList->messages().size();
    };
    for (int i = 0; i < 70; ++i) {
        page.postMessage(2, "Finished output (csv): line " + std::to_string(i));
        barFollows();
    }
    ASSERT_TRUE(bar.isVisible());
    bar.setValue(page.messageList->height());
    ASSERT_LT(page.messageList->y(false), -500);

    page.setEngineHook([](MetaDataExtractor&) { throw ErrorValue("engine refused"); });
    page.startExtraction();
    ASSERT_TRUE(waitUntilIdle(*h));
    EXPECT_TRUE(page.messageList->messages().empty());
    EXPECT_EQ(page.messageList->y(false), 0);
    EXPECT_FALSE(bar.isVisible());
    barFollows();
    // Scrolled to the bottom, the list shortened to fewer rows than it was scrolled by but
    // still longer than the view: the view stays within the rows.
    for (int i = 0; i < 70; ++i) page.postMessage(2, "line " + std::to_string(i));
    bar.setValue(page.messageList->height());
    const int32_t view = page.messageArea->viewportSize().y;
    const int rows = view / FXR::MessageList::rowHeight + 3;
    ASSERT_LT(rows, 60);
    page.messageList->clear();
    for (int i = 0; i < rows; ++i) page.messageList->addMessage("kept " + std::to_string(i));
    page.doResize(page.width(), page.height());
    barFollows();
    EXPECT_LE(page.messageList->y(false), 0);
    EXPECT_GE(page.messageList->y(false), view - page.messageList->height());
}

TEST_F(MainPageGuiTest, AnOpenExrOnlyFolderNeverShowsAFractionOutsideTheBar) {
    for (int i = 1; i <= 3; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "A001C002_%07d.exr", i);
        fixtures::ExrFrameBuilder().text("reelName", "A001").write(input() + "/" + name);
    }
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    page.startExtraction();
    ASSERT_TRUE(waitUntilIdle(*h));
    EXPECT_EQ(texts.back(), "Extraction finished");
    EXPECT_TRUE(contains(texts, "Processing 0 sequences with a total of 0 frames."));
    for (double f : fractions) EXPECT_TRUE(std::isfinite(f) && f >= 0.0 && f <= 1.0) << f;
    EXPECT_EQ(filesWithExtension(output(), ".csv").size(), 1u);
}

TEST_F(MainPageGuiTest, ASingleSequenceFillsTheTableAndAsksForThePreview) {
    fixtures::writeDemoClip(input(), 5);
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    std::vector<std::string> previews;
    page.previewRequested.connect([&](const std::string& file) { previews.push_back(file); });
    page.startExtraction();
    ASSERT_TRUE(waitUntilIdle(*h));
    EXPECT_EQ(page.progressBar->text(), "Extraction finished");
    ASSERT_EQ(previews.size(), 1u);
    const auto tables = filesWithExtension(output(), ".csv");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(previews[0], output() + "/" + tables.begin()->first);

    // The preview shows the table's file.
    EXPECT_TRUE(h->window.previewDialog()->isVisible());
    EXPECT_EQ(h->window.previewDialog()->subtitle(), tables.begin()->first);
    const FXR::Table& table = *h->window.previewDialog()->tablePanel()->table();
    const FXR::TableHeader& header = *table.header();
    ASSERT_GT(header.columnCount(), 0u);
    EXPECT_EQ(table.currentPage(), 0u);
    // The header and the cells joined by TAB give the file's lines back, without their CR.
    const unsigned rowsPerPage = static_cast<unsigned>(table.pageStore().rowsPerPage());
    std::string joined;
    for (unsigned j = 0; j < header.columnCount(); ++j) {
        joined += (j ? "\t" : "") + header.columnLabel(j)->text();
        // Each column is at least as wide as its title's characters.
        EXPECT_GE(header.columnWidth(j), static_cast<int32_t>(header.columnLabel(j)->text().size())) << j;
    }
    joined += "\r\n";
    for (unsigned i = 0; i < 5; ++i) {
        for (unsigned j = 0; j < header.columnCount(); ++j) {
            const std::string cell(table.pageStore().text(i / rowsPerPage, i % rowsPerPage, j));
            EXPECT_EQ(cell.find('\r'), std::string::npos);
            joined += (j ? "\t" : "") + cell;
        }
        joined += "\r\n";
    }
    EXPECT_EQ(joined, tables.begin()->second);
    EXPECT_TRUE(table.pageStore().text(0, 5, 0).empty());
    h->window.toggleSingleFilePreview("");  // closes the preview again
}

// A dialog of the desktop that waits for the user until the test answers.
class WaitingDialogs : public Gui::FileDialog::Provider {
public:
    std::vector<std::string> run(const Gui::FileDialog::Request&) override {
        waiting = true;
        std::unique_lock<std::mutex> lock(mutex);
        answered.wait(lock, [this] { return given; });
        return {};
    }
    bool waitsForTheUser() const override { return true; }
    void answer() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            given = true;
        }
        answered.notify_all();
    }
    std::atomic<bool> waiting{false};
    std::mutex mutex;
    std::condition_variable answered;
    bool given = false;
};

// A run that ends while a file dialog waits for the user still fills the preview's table:
// the run's end, which runs meanwhile as the run's progress does, never comes before the
// table's work and drops it.
TEST_F(MainPageGuiTest, ARunEndingWhileAFileDialogWaitsStillFillsThePreview) {
    fixtures::writeDemoClip(input(), 5);
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    std::vector<std::string> previews;
    page.previewRequested.connect([&](const std::string& file) { previews.push_back(file); });
    auto owned = std::make_unique<WaitingDialogs>();
    WaitingDialogs& dialogs = *owned;
    h->window.setFileDialogProvider(std::move(owned));
    std::atomic<bool> endedInDialog{false};
    page.startExtraction();
    std::thread user([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((!dialogs.waiting.load() || page.isExtracting()) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The worker has posted its table and its end: both come before this.
        h->window.postDisplayWork([&] { endedInDialog = h->window.isWaitingForFileDialog(); });
        while (!endedInDialog.load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        dialogs.answer();
    });
    h->window.fileDialog("Export", true, work.path(), {"csv"}, false, false, "");
    user.join();
    EXPECT_TRUE(endedInDialog.load());
    ASSERT_TRUE(waitUntilIdle(*h));
    EXPECT_EQ(page.progressBar->text(), "Extraction finished");
    const auto tables = filesWithExtension(output(), ".csv");
    ASSERT_EQ(tables.size(), 1u);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0], output() + "/" + tables.begin()->first);
    h->window.toggleSingleFilePreview("");  // closes the preview again
}

// A frame's pixels (BGRA, width by height) equal those of the whole frame drawn after it.
void expectSameFrame(const std::vector<uint8_t>& drawnInPart, const std::vector<uint8_t>& drawnWhole, int32_t width,
                     int32_t height) {
    ASSERT_EQ(drawnInPart.size(), size_t(width) * size_t(height) * 4);
    ASSERT_EQ(drawnInPart.size(), drawnWhole.size());
    size_t differing = 0;
    for (size_t i = 0; i < drawnWhole.size(); ++i) differing += drawnInPart[i] != drawnWhole[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

// The pixels of a frame drawn after display work and of the whole frame drawn next.
struct FramePair {
    std::vector<uint8_t> inPart;
    std::vector<uint8_t> whole;
    int32_t width = 0;
    int32_t height = 0;
};

// Runs `work` as display work (it names what it changed), draws the frame it asks for, which
// is drawn in part, then a whole one.
FramePair drawInPartThenWhole(MainWindowHarness& h, const std::function<void()>& work) {
    FramePair frames;
    h.window.postDisplayWork([&] {
        work();
        h.window.requestFramePixels(&frames.inPart, &frames.width, &frames.height);
    });
    h.application.processInput(0);
    EXPECT_FALSE(h.window.wantsWholeFrame());
    h.frame();
    h.window.requestFramePixels(&frames.whole, &frames.width, &frames.height);
    EXPECT_TRUE(h.window.wantsWholeFrame());
    h.frame();
    return frames;
}

// A flat mark drawn over the window, in a colour the test changes without asking for a frame.
class EdgeMark : public Gui::Object {
public:
    using Gui::Object::Object;
    void drawEvent() override { Gui::fillRect(0, 0, width_, height_, rgb[0], rgb[1], rgb[2]); }
    std::array<uint8_t, 3> rgb{};
};

// The run's progress and messages reach the window as display work that names the bar or
// what changed in the message area (the new rows in view, the bar's thumb, or the whole area):
// their frames draw exactly those areas again, nothing between them, and keep the rest of the
// last picture, and give the pixels a whole frame gives.
TEST_F(MainPageGuiTest, ProgressAndMessagesDrawnInPartGiveTheWholeFramesPixels) {
    writeFourSequences(100);
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    h->show();
    int inPart = 0;
    const auto frame = [&] {
        if (h->window.wantsFrame() && !h->window.wantsWholeFrame()) ++inPart;
        h->frame();
    };
    page.startExtraction();
    ASSERT_TRUE(harness_test::runFramesUntil(frame, [&] { return page.startButton->isEnabled() && !page.isExtracting(); },
                                             std::chrono::seconds(30)));
    EXPECT_GT(inPart, 0);

    // The same changes as the worker's posts make, over the run's last picture, with the areas
    // they name (window coordinates, right and bottom excluded): the bar with 4 pixels around
    // it and 5 more on the right for the percentage, rows of the message list or the message
    // area with 4 around them.
    struct Area {
        int32_t x0, y0, x1, y1;
    };
    const auto barArea = [&] {
        const FXR::ExtractionProgress& bar = *page.progressBar;
        const int32_t x = page.progressBar->x(), y = page.progressBar->y();
        return Area{x - 4, y - 4, x + bar.width() + 5 + 4, y + bar.height() + 4};
    };
    const auto messageArea = [&] {
        const Gui::ScrollingArea& area = *page.messageArea;
        const int32_t x = page.messageArea->x(), y = page.messageArea->y();
        return Area{x - 4, y - 4, x + area.width() + 4, y + area.height() + 4};
    };
    // `count` rows of the message list from row `first` on.
    const auto rowsArea = [&](int32_t first, int32_t count) {
        const int32_t x = page.messageList->x(), y = page.messageList->y() + first * FXR::MessageList::rowHeight;
        return Area{x - 4, y - 4, x + page.messageList->width() + 4, y + count * FXR::MessageList::rowHeight + 4};
    };
    const auto only = [](std::function<Area()> area) { return [area] { return std::vector<Area>{area()}; }; };
    // Message lines as the worker's posts add them: what the list's layout before them tells.
    const auto addLines = [&](int count, const std::string& text) {
        const FXR::MainPage::MessagesLayout before = page.messagesLayout();
        for (int i = 0; i < count; ++i) page.postMessage(2, text);
        page.nameMessagesChangedSince(before);
    };
    const auto relaidOut = [&] { page.doResize(page.width(), page.height()); };
    const std::string line = "Finished output (csv): " + output() + "/E.csv";
    struct Change {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> apply;
        std::function<std::vector<Area>()> areas;
    };
    const auto showProgress = [&] {
        page.progressBar->setText("Processing 7 / 100");
        page.progressBar->setFraction(0.07);
        page.progressBar->nameChangedArea();
    };
    const auto threeLines = [&] {
        page.messageList->clear();
        for (int i = 0; i < 3; ++i) page.postMessage(2, line);
        relaidOut();
    };
    const std::vector<Change> changes = {
        {"a frame's progress", [] {}, showProgress, only(barArea)},
        {"the percentage grows a digit", [] {},
         [&] {
             page.progressBar->setText("Processing 100 / 100");
             page.progressBar->setFraction(1.0);
             page.progressBar->nameChangedArea();
         },
         only(barArea)},
        // The list shorter than its area: the new rows with 4 pixels around them.
        {"two message lines in view", threeLines, [&] { addLines(2, line); }, only([&] { return rowsArea(3, 2); })},
        // Both in one frame, as a run's posts come: two areas far apart, each drawn on its own.
        {"a frame's progress and a message line in view", threeLines,
         [&] {
             showProgress();
             addLines(1, line);
         },
         [&] {
             return std::vector<Area>{barArea(), rowsArea(3, 1)};
         }},
        // The list scrolls and its end is out of view: only the vertical bar's thumb changes.
        {"a message line below the view",
         [&] {
             Gui::Scrollbar& bar = *page.messageArea->verticalScrollbar();
             const int32_t below = page.messageArea->viewportSize().y + 3 * FXR::MessageList::rowHeight;
             for (int i = 0; i < 200 && (!bar.isVisible() || page.messageList->height() < below); ++i)
                 page.postMessage(2, line);
             relaidOut();
             EXPECT_TRUE(bar.isVisible());
         },
         [&] { addLines(1, line); }, only([&] {
             Gui::Scrollbar& bar = *page.messageArea->verticalScrollbar();
             return Area{bar.x() - 4, bar.y() - 4, bar.x() + bar.width() + 4, bar.y() + bar.height() + 4};
         })},
        // Start clears the last run's lines: only the rows they held.
        {"the list cleared", threeLines,
         [&] {
             const FXR::MainPage::MessagesLayout before = page.messagesLayout();
             page.messageList->clear();
             relaidOut();
             page.nameMessagesChangedSince(before);
         },
         only([&] { return rowsArea(0, 3); })},
        // The log history asks for attention: the log icon alone.
        {"the log icon's attention",
         [&] {
             // '!' opens the log, which takes the icon's attention; the log is hidden again.
             Gui::KeyEvent::KeyInfo key{};
             key.keyCode = 33;
             key.text[0] = '!';
             Gui::KeyEvent event(0, 0, key, 0);
             h->window.keyDownEvent(event);
             LogHistory::instance().hideWindow();
             LogHistory::instance().store().setAttentionArmed(false);
             EXPECT_FALSE(page.logIconAttention());
         },
         [&] { page.showLogAttention(); },
         only([&] {
             Gui::Label& icon = *page.logIcon;
             return Area{icon.x() - 4, icon.y() - 4, icon.x() + icon.width() + 4, icon.y() + icon.height() + 4};
         })},
        // A line wider than the list widens it: the whole area.
        {"a message line wider than the list", [] {}, [&] { addLines(1, line + std::string(300, 'w')); },
         only(messageArea)},
    };
    // Nothing else changes the window between the two frames (the log icon's attention is
    // taken by the run already).
    LogHistory::instance().store().setAttentionArmed(false);
    // Across each edge of each named area a mark of two pixels, one outside and one inside,
    // changes colour with the change without naming it: the frame drawn in part shows the new
    // colour inside and keeps the old one outside (between two areas too).
    std::vector<std::unique_ptr<EdgeMark>> marks;
    const std::array<uint8_t, 3> before{20, 200, 40};
    const std::array<uint8_t, 3> after{200, 30, 150};
    std::vector<uint8_t> drawnInPart;
    std::vector<uint8_t> drawnWhole;
    int32_t width = 0;
    int32_t height = 0;
    const auto at = [&](const std::vector<uint8_t>& pixels, int32_t x, int32_t y) -> std::array<uint8_t, 3> {
        if (x < 0 || y < 0 || x >= width || y >= height) return {};
        const size_t i = (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
        return {pixels[i + 2], pixels[i + 1], pixels[i]};
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.prepare();
        // {outside x, y, inside x, y} per edge of each area: left, right, top, bottom.
        std::vector<std::array<int32_t, 4>> edges;
        for (const Area& area : change.areas()) {
            const int32_t midX = (area.x0 + area.x1) / 2;
            const int32_t midY = (area.y0 + area.y1) / 2;
            edges.push_back({area.x0 - 1, midY, area.x0, midY});
            edges.push_back({area.x1, midY, area.x1 - 1, midY});
            edges.push_back({midX, area.y0 - 1, midX, area.y0});
            edges.push_back({midX, area.y1, midX, area.y1 - 1});
        }
        marks.resize(edges.size());
        for (size_t e = 0; e < edges.size(); ++e) {
            const auto& edge = edges[e];
            if (!marks[e]) marks[e] = std::make_unique<EdgeMark>(&h->window);
            marks[e]->setPosition(std::min(edge[0], edge[2]), std::min(edge[1], edge[3]));
            marks[e]->setSize(edge[0] == edge[2] ? 1 : 2, edge[0] == edge[2] ? 2 : 1);
            marks[e]->rgb = before;
        }
        h->window.update();
        for (int i = 0; i < 10 && h->window.wantsFrame(); ++i) h->frame();

        FramePair frames = drawInPartThenWhole(*h, [&] {
            change.apply();
            for (auto& mark : marks) mark->rgb = after;
        });
        drawnInPart = std::move(frames.inPart);
        drawnWhole = std::move(frames.whole);
        width = frames.width;
        height = frames.height;
        ASSERT_EQ(drawnInPart.size(), drawnWhole.size());
        ASSERT_EQ(drawnInPart.size(), size_t(width) * size_t(height) * 4);
        std::vector<uint8_t> expected = drawnWhole;
        for (size_t e = 0; e < edges.size(); ++e) {
            SCOPED_TRACE(e);
            const auto& edge = edges[e];
            EXPECT_EQ(at(drawnInPart, edge[2], edge[3]), after);
            EXPECT_EQ(at(drawnWhole, edge[2], edge[3]), after);
            // The page's bottom may be the window's: nothing lies outside there.
            if (edge[0] < 0 || edge[1] < 0 || edge[0] >= width || edge[1] >= height) continue;
            EXPECT_EQ(at(drawnInPart, edge[0], edge[1]), before);
            EXPECT_EQ(at(drawnWhole, edge[0], edge[1]), after);
            const size_t i = (size_t(height - 1 - edge[1]) * size_t(width) + size_t(edge[0])) * 4;
            expected[i] = before[2];
            expected[i + 1] = before[1];
            expected[i + 2] = before[0];
        }
        // Every other pixel is the whole frame's.
        size_t differing = 0;
        for (size_t i = 0; i < expected.size(); ++i) differing += drawnInPart[i] != expected[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
}

// The end of a run reaches the window as display work that names what it changed: its frame
// is drawn in part, is asked to come without waiting for the frame interval, and gives the
// pixels of the whole frame drawn after it.
TEST_F(MainPageGuiTest, TheEndOfARunIsDrawnInPartAndGivesTheWholeFramesPixels) {
    writeFourSequences(3);
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    h->show();
    // Nothing but the run changes the window (the log icon's attention would name its own area).
    LogHistory::instance().store().setAttentionArmed(false);
    std::vector<uint8_t> drawnInPart;
    std::vector<uint8_t> drawnWhole;
    int32_t width = 0;
    int32_t height = 0;
    bool ended = false;
    bool endInPart = false;
    bool endPrompt = false;
    boost::signals2::scoped_connection atEnd = page.progressShown.connect([&](const std::string& text, double) {
        if (text != "Extraction finished") return;
        ended = true;
        h->window.requestFramePixels(&drawnInPart, &width, &height);
    });
    const auto frame = [&] {
        h->application.processInput(0);
        const bool inPart = h->window.wantsFrame() && !h->window.wantsWholeFrame();
        const bool prompt = h->window.wantsPromptFrame();
        h->frame();
        if (ended && !endInPart && !drawnInPart.empty()) {
            endInPart = inPart;
            endPrompt = prompt;
        }
    };
    page.startExtraction();
    ASSERT_TRUE(harness_test::runFramesUntil(frame, [&] { return !drawnInPart.empty(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(endInPart);
    EXPECT_TRUE(endPrompt);
    EXPECT_TRUE(page.startButton->isEnabled());
    EXPECT_FALSE(page.stopButton->isEnabled());
    h->window.requestFramePixels(&drawnWhole, &width, &height);
    EXPECT_TRUE(h->window.wantsWholeFrame());
    h->frame();
    expectSameFrame(drawnInPart, drawnWhole, width, height);
}

// Start names what it changes (the bar, the message area, Start and Stop): its frame is drawn
// in part and gives the pixels of the whole frame drawn after it.
TEST_F(MainPageGuiTest, StartIsDrawnInPartAndGivesTheWholeFramesPixels) {
    writeFourSequences(3);
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    h->show();
    // Nothing but the page changes the window (the log icon's attention would name its own area).
    LogHistory::instance().store().setAttentionArmed(false);
    // A run first: Start then clears its lines and text.
    page.startExtraction();
    ASSERT_TRUE(waitUntilIdle(*h));
    ASSERT_FALSE(page.messageList->messages().empty());
    for (int i = 0; i < 10 && h->window.wantsFrame(); ++i) h->frame();
    // The worker waits before its scan until both frames are drawn.
    std::promise<void> reached;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    page.setEngineHook([&reached, released](MetaDataExtractor&) {
        reached.set_value();
        released.wait();
    });
    page.startExtraction();
    EXPECT_TRUE(h->window.wantsFrame());
    EXPECT_FALSE(h->window.wantsWholeFrame());
    EXPECT_FALSE(page.startButton->isEnabled());
    EXPECT_TRUE(page.stopButton->isEnabled());
    // What the worker posted before its scan is taken in first: it names what it changes too.
    reached.get_future().wait();
    h->application.processInput(0);
    const FramePair frames = drawInPartThenWhole(*h, [&] { h->window.changedWithin(0, 0, 0, 0); });
    release.set_value();
    ASSERT_TRUE(waitUntilIdle(*h));
    page.setEngineHook({});
    expectSameFrame(frames.inPart, frames.whole, frames.width, frames.height);
}

TEST_F(MainPageGuiTest, TheCustomSelectionGivesWhatTheConsoleGivesForTheEditorsMarks) {
    writeFourSequences(3);
    const std::string selection = work.file("sel.xml");
    std::ofstream(selection) << "<Selection><MetaDataStripSet><MetaDataTheme name=\"Lens Information\"/>"
                                "<MetaDataTheme name=\"Clip Information\"><MetaDataEntry name=\"Reel\"/>"
                                "</MetaDataTheme></MetaDataStripSet></Selection>";
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    FXR::PreferencesPage& editor = selectionPageOf(h->window);
    const auto row = browserRow(h->window, 7, work.path(), "sel.xml");
    page.onCustomXmlDropped(row.get());
    page.selectCustomSelection();
    const auto runBoth = [&](const std::string& name, const std::string& file) {
        page.outputLocator->setPath(work.file(name + "-gui"));
        page.startExtraction();
        ASSERT_TRUE(waitUntilIdle(*h));
        EXPECT_EQ(page.progressBar->text(), "Extraction finished");
        ASSERT_EQ(runConsole({"-i", input(), "-o", work.file(name + "-cmd"), "-l", "-x", file}), 0);
        const auto gui = filesWithExtension(work.file(name + "-gui"), ".csv");
        EXPECT_EQ(gui.size(), 4u);
        EXPECT_EQ(gui, filesWithExtension(work.file(name + "-cmd"), ".csv")) << name;
    };
    // The file's marks as the editor shows them.
    runBoth("file", selection);
    // Marks changed in the editor count at Start, unsaved: Lens Information is kept again.
    ASSERT_NE(editor.group("Lens Information"), nullptr);
    editor.group("Lens Information")->mark()->onClicked();
    const SelectionSet marks = editor.currentStripSet();
    ASSERT_EQ(marks.size(), 1u);
    std::ofstream(work.file("marks.xml")) << editor.stripSetToXml(marks);
    runBoth("marks", work.file("marks.xml"));
    EXPECT_NE(filesWithExtension(work.file("marks-gui"), ".csv"), filesWithExtension(work.file("file-gui"), ".csv"));
    // Either selection took something away.
    ASSERT_EQ(runConsole({"-i", input(), "-o", work.file("all"), "-l"}), 0);
    EXPECT_NE(filesWithExtension(work.file("marks-gui"), ".csv"), filesWithExtension(work.file("all"), ".csv"));
    // A theme that lists only entries the catalogue lacks takes nothing away.
    std::ofstream(work.file("unknown.xml")) << "<Selection><MetaDataStripSet><MetaDataTheme name=\"Clip Information\">"
                                               "<MetaDataEntry name=\"Reel Name\"/></MetaDataTheme>"
                                               "</MetaDataStripSet></Selection>";
    const auto unknownRow = browserRow(h->window, 7, work.path(), "unknown.xml");
    page.onCustomXmlDropped(unknownRow.get());
    runBoth("unknown", work.file("unknown.xml"));
    EXPECT_EQ(filesWithExtension(work.file("unknown-gui"), ".csv"), filesWithExtension(work.file("all"), ".csv"));
}

// A stored selection file that does not read at start (renamed, on a drive not mounted)
// leaves the editor without a file: a mark and Save write nothing, not even "default.xml" in
// the folder the program was started from, where a camera's own file of that name keeps its
// bytes. The page keeps the stored path; Save as writes the file the user chooses.
TEST_F(MainPageGuiTest, AStoredSelectionThatDoesNotReadLeavesTheEditorWithoutAFile) {
    const std::string stored = work.file("card/selection.xml");
    {
        auto h = makeWindow();
        h->window.mainPage()->customLocator->setPath(stored);
    }
    const fixtures::TempDir started;
    std::ofstream(started.file("default.xml"), std::ios::binary) << "camera's own\r\n";
    const app_test::ScopedCurrentFolder here(started.path());
    MainWindowHarness h;
    ASSERT_NE(h.window.errorBox(), nullptr);
    EXPECT_EQ(h.window.errorBox()->messageLabel().text().rfind("Failed to parse Custom Metadata XML: " + stored, 0),
              0u);
    h.window.errorBox()->chooseFirst();
    FXR::MainPage& page = *h.window.mainPage();
    FXR::PreferencesPage& editor = selectionPageOf(h.window);
    EXPECT_EQ(page.customLocator->path(), stored);
    EXPECT_EQ(editor.pathLocator()->path(), "");
    editor.group("Lens Information")->mark()->onClicked();
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    EXPECT_TRUE(editor.revertButton()->isEnabled());
    editor.save();
    EXPECT_EQ(fileNames(started.path()), std::set<std::string>{"default.xml"});
    EXPECT_EQ(readText(started.file("default.xml")), "camera's own\r\n");
    const std::string chosen = work.file("chosen.xml");
    h.dialogs->answers.push_back({chosen});
    editor.saveAs();
    MetaDataExtractor engine;
    EXPECT_EQ(makeStripSet(engine.readSelectionSetXml(chosen, true)), (StripSet{{"Lens Information", {}}}));
    EXPECT_EQ(editor.pathLocator()->path(), chosen);
    EXPECT_EQ(page.customLocator->path(), chosen);
    EXPECT_EQ(fileNames(started.path()), std::set<std::string>{"default.xml"});
}

// A user's steps with a demonstration file beside the program: BasicMetadata chosen, a mark
// changed and put back (nothing to save), changed again, Start, Save, Start again. Both runs
// write what ferrule_cmd -x writes with the saved file, byte for byte, and none has the
// column "Look Live Grading Flags", which the file removes and the editor does not list.
TEST_F(MainPageGuiTest, ACustomRunAfterSaveWritesWhatTheConsoleWritesWithTheSavedFile) {
    fixtures::writeDemoClip(input(), 3);
    const std::string mine = work.file("BasicMetadata.xml");
    fs::copy_file(fs::path(FERRULE_PATH).parent_path() / "CustomXmlSamples" / "BasicMetadata.xml", mine);
    const std::string before = readText(mine);
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    FXR::PreferencesPage& editor = selectionPageOf(h->window);
    const auto row = browserRow(h->window, 7, work.path(), "BasicMetadata.xml");
    page.onCustomXmlDropped(row.get());
    page.selectCustomSelection();
    ASSERT_EQ(editor.pathLocator()->path(), mine);
    // An entry of Image Content Information that the file keeps.
    FXR::PreferencesGroupRadioButton* mark = nullptr;
    for (const auto& [name, item] : editor.group("Image Content Information")->mark()->items())
        if (mark == nullptr && item->isChecked()) mark = item;
    ASSERT_NE(mark, nullptr);
    mark->onClicked();
    EXPECT_TRUE(editor.saveButton()->isEnabled());
    EXPECT_TRUE(editor.revertButton()->isEnabled());
    mark->onClicked();
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    EXPECT_FALSE(editor.revertButton()->isEnabled());
    mark->onClicked();
    const auto runInto = [&](const std::string& folder) {
        page.outputLocator->setPath(folder);
        page.startExtraction();
        ASSERT_TRUE(waitUntilIdle(*h));
        EXPECT_EQ(page.progressBar->text(), "Extraction finished");
    };
    const auto everyFile = [](const std::string& folder) {
        std::map<std::string, std::string> files;
        for (const std::string& name : fileNames(folder)) files[name] = readText(folder + "/" + name);
        return files;
    };
    runInto(work.file("unsaved"));
    editor.saveButton()->clicked(*editor.saveButton());
    EXPECT_NE(readText(mine), before);
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    runInto(work.file("saved"));
    ASSERT_EQ(runConsole({"-i", input(), "-o", work.file("cmd"), "-l", "-x", mine}), 0);
    ASSERT_EQ(runConsole({"-i", input(), "-o", work.file("all"), "-l"}), 0);
    const auto cmd = everyFile(work.file("cmd"));
    ASSERT_TRUE(cmd.contains("A001C003_240315_R2KF.csv"));
    EXPECT_EQ(everyFile(work.file("saved")), cmd);
    EXPECT_EQ(everyFile(work.file("unsaved")), cmd);
    const auto header = [](const std::string& table) { return table.substr(0, table.find('\n')); };
    ASSERT_NE(header(everyFile(work.file("all")).at("A001C003_240315_R2KF.csv")).find("Look Live Grading Flags"),
              std::string::npos);
    EXPECT_EQ(header(cmd.at("A001C003_240315_R2KF.csv")).find("Look Live Grading Flags"), std::string::npos);
}

// The custom selection seen from its three sides, for files and marks a user meets: the set
// a Custom run strips with, the file "Save" (or, without a file, "Save as...") writes, read
// back by the console's -x reader, and the "Save" and "Revert" buttons. Files name entries
// the editor does not list ("Look Live Grading Flags", which the demonstration files remove),
// themes it does not list, and themes removed whole; marks change entries the file removes
// and keeps, and clear every listed entry of a theme. Marks set again in a theme the file
// removes whole keep the entries the editor does not list removed (the internal ones and
// "Look Live Grading Flags").
TEST_F(MainPageGuiTest, TheRunTheSavedFileAndTheButtonsAgreeOnTheCustomSelection) {
    using Names = std::set<std::string, std::less<>>;
    using Clicks = std::vector<std::pair<std::string, std::string>>;  // (theme, entry) marks clicked
    const std::string ici = "Image Content Information";
    const std::string lens = "Lens Information";
    const auto listed = [catalogue = MetaDataExtractor::getCatalogue(false)](const std::string& theme) {
        std::vector<std::string> names;
        for (const MetaDataTheme& t : catalogue)
            if (t.name == theme)
                for (const MetaDataEntry& e : t.entries) names.push_back(e.name);
        return names;
    };
    const auto readAsConsole = [](const std::string& textOrFile, bool isFile) {
        MetaDataExtractor engine;
        return makeStripSet(engine.readSelectionSetXml(textOrFile, isFile));
    };
    const std::vector<std::string> iciEntries = listed(ici);
    const std::vector<std::string> lensEntries = listed(lens);
    const std::string& firstLens = lensEntries.front();
    // Every entry a frame's theme may hold that the engine knows: the internal catalogue's, and
    // "Look Live Grading Flags", which frames of a newer colour processing version hold.
    const auto known = [catalogue = MetaDataExtractor::getCatalogue(true)](const std::string& theme) {
        Names names;
        for (const MetaDataTheme& t : catalogue)
            if (t.name == theme)
                for (const MetaDataEntry& e : t.entries) names.insert(e.name);
        if (theme == "Image Content Information") names.insert("Look Live Grading Flags");
        return names;
    };

    // The basic demonstration file removes "Look Live Grading Flags", which the editor does
    // not list; an entry of that theme it keeps and one it removes.
    const std::string basic = basicMetadataStripSetXml;
    const Names basicIci = readAsConsole(basic, false).at(ici);
    const Names basicLens = readAsConsole(basic, false).at(lens);
    ASSERT_TRUE(basicIci.contains("Look Live Grading Flags"));
    std::string kept, removed;
    Clicks iciKeptByBasic, everyIci;
    for (const std::string& name : iciEntries) {
        everyIci.emplace_back(ici, name);
        if (basicIci.contains(name)) {
            if (removed.empty()) removed = name;
        } else {
            iciKeptByBasic.emplace_back(ici, name);
            if (kept.empty()) kept = name;
        }
    }
    ASSERT_FALSE(kept.empty() || removed.empty());
    const auto with = [](Names names, const std::string& added) {
        names.insert(added);
        return names;
    };
    const auto without = [](Names names, const std::string& gone) {
        names.erase(gone);
        return names;
    };
    const Names everyLens(lensEntries.begin(), lensEntries.end());
    const auto unlisted = [](Names names, const std::vector<std::string>& shown) {
        for (const std::string& name : shown) names.erase(name);
        return names;
    };
    Clicks everyLensClick;
    for (const std::string& name : lensEntries) everyLensClick.emplace_back(lens, name);
    ASSERT_TRUE(known(ici).contains("Look Live Grading Flags"));
    ASSERT_FALSE(unlisted(known(lens), lensEntries).empty());
    // Every listed entry of a theme and one it does not list, in another order than the page's.
    std::string lensAndUnlisted =
        "<MetaData><MetaDataStripSet><MetaDataTheme name=\"Time Code\"/><MetaDataTheme name=\"Lens Information\">"
        "<MetaDataEntry name=\"Unlisted Lens Entry\"/>";
    for (auto it = lensEntries.rbegin(); it != lensEntries.rend(); ++it)
        lensAndUnlisted += "<MetaDataEntry name=\"" + *it + "\"/>";
    lensAndUnlisted += "</MetaDataTheme></MetaDataStripSet></MetaData>";

    struct Case {
        std::string what;
        std::string file;  // selection XML; empty: no file (Save as writes one)
        Clicks clicks;
        StripSet changed;  // what the themes the clicks changed remove; the others as the file
    };
    const std::vector<Case> cases = {
        {"the basic file, an entry it keeps cleared", basic, {{ici, kept}}, {{ici, with(basicIci, kept)}}},
        {"the basic file, an entry it removes marked again",
         basic,
         {{ici, removed}},
         {{ici, without(basicIci, removed)}}},
        {"the basic file, a mark of another theme",
         basic,
         {{lens, firstLens}},
         {{lens, basicLens.contains(firstLens) ? without(basicLens, firstLens) : with(basicLens, firstLens)}}},
        {"the basic file, every listed entry of a theme cleared: the whole theme", basic, iciKeptByBasic, {{ici, {}}}},
        {"a theme removed whole, one entry marked again: the entries the editor does not list stay removed",
         "<MetaData><MetaDataStripSet><MetaDataTheme name=\"Lens Information\"/></MetaDataStripSet></MetaData>",
         {{lens, firstLens}},
         {{lens, without(known(lens), firstLens)}}},
        {"a theme with \"Look Live Grading Flags\" removed whole, one entry marked again",
         "<MetaData><MetaDataStripSet><MetaDataTheme name=\"Image Content Information\"/></MetaDataStripSet>"
         "</MetaData>",
         {{ici, iciEntries.front()}},
         {{ici, without(known(ici), iciEntries.front())}}},
        {"a theme removed whole, every listed entry marked again: the others stay removed",
         "<MetaData><MetaDataStripSet><MetaDataTheme name=\"Lens Information\"/></MetaDataStripSet></MetaData>",
         everyLensClick,
         {{lens, unlisted(known(lens), lensEntries)}}},
        {"every listed entry and an unlisted one removed, one marked again",
         lensAndUnlisted,
         {{lens, firstLens}},
         {{lens, with(without(everyLens, firstLens), "Unlisted Lens Entry")}}},
        {"no file, every listed entry of a theme cleared: the whole theme", "", everyIci, {{ici, {}}}},
    };

    fixtures::writeDemoClip(input(), 1);
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    FXR::PreferencesPage& editor = selectionPageOf(h->window);
    page.selectCustomSelection();
    SelectionSet runSet;
    page.setEngineHook([&runSet](MetaDataExtractor& engine) { runSet = engine.getSelectionSet("Custom"); });
    const auto runCustom = [&] {
        runSet.clear();
        page.startExtraction();
        EXPECT_TRUE(waitUntilIdle(*h));
        EXPECT_EQ(page.progressBar->text(), "Extraction finished");
        return makeStripSet(runSet);
    };
    const auto click = [&editor](const Clicks& clicks) {
        for (const auto& [theme, entry] : clicks) editor.group(theme)->mark()->items().at(entry)->onClicked();
    };
    const auto buttons = [&editor] {
        return std::make_pair(editor.saveButton()->isEnabled(), editor.revertButton()->isEnabled());
    };
    const auto off = std::make_pair(false, false);
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = work.file("case" + std::to_string(++number) + ".xml");
        StripSet fileSet;
        if (c.file.empty()) {
            page.clearButton->clicked(*page.clearButton);
        } else {
            std::ofstream(target, std::ios::binary) << c.file;
            ASSERT_TRUE(page.takeCustomSelectionFile(target));
            fileSet = readAsConsole(target, true);
        }
        EXPECT_EQ(buttons(), off);
        EXPECT_EQ(runCustom(), fileSet);
        // Changed and put back: nothing to save or revert.
        click(c.clicks);
        EXPECT_EQ(buttons(), std::make_pair(!c.file.empty(), true));
        click(c.clicks);
        EXPECT_EQ(buttons(), off);
        click(c.clicks);
        StripSet expected = fileSet;
        for (const auto& [theme, names] : c.changed) expected[theme] = names;
        const StripSet unsaved = runCustom();
        EXPECT_EQ(unsaved, expected);
        if (c.file.empty()) {
            h->dialogs->answers.push_back({target});
            editor.saveAs();
        } else {
            editor.save();
        }
        EXPECT_EQ(readAsConsole(target, true), unsaved);
        EXPECT_EQ(editor.pathLocator()->path(), target);
        EXPECT_EQ(buttons(), off);
        EXPECT_EQ(runCustom(), unsaved);
    }
}

}  // namespace main_page_gui_test
}  // namespace

namespace {
namespace main_page_gui_test {

void keyPress(FXR::MainWindow& window, uint8_t code, char text, uint8_t modifiers = 0) {
    Gui::KeyEvent::KeyInfo key{};
    key.keyCode = code;
    key.text[0] = text;
    Gui::KeyEvent event(0, 0, key, modifiers);
    window.keyDownEvent(event);
}

TEST_F(MainPageGuiTest, TheWindowsShortcutsReachThePage) {
    writeFourSequences(5);
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    // Shift+Ctrl+K, I and D.
    keyPress(h->window, 'K', 'K', 3);
    keyPress(h->window, 'D', 'D', 3);
    keyPress(h->window, 'I', 'I', 3);
    EXPECT_TRUE(page.quicktimeKeys());
    EXPECT_TRUE(page.verbose());
    EXPECT_FALSE(page.allRadio->isChecked());
    // Other modifiers do nothing.
    keyPress(h->window, 'K', 'K', 2);
    EXPECT_TRUE(page.quicktimeKeys());
    // A locator with the keyboard focus keeps the letters.
    page.inputLocator->focusAndSelectAll();
    ASSERT_TRUE(page.anyLocatorHasFocus());
    keyPress(h->window, 'K', 'K', 3);
    EXPECT_TRUE(page.quicktimeKeys());
    page.inputLocator->field().setFocus(false);
    h->window.releaseInput(page.inputLocator.get());
    page.inputLocator->setPath(input());

    // 't' toggles the preview only while no extraction runs.
    FrameGate gate{1, 2};
    page.setEngineHook([&](MetaDataExtractor& engine) { gate.attach(engine); });
    page.startExtraction();
    ASSERT_TRUE(h->runUntil([&] { return gate.reached.load(); }));
    int before = h->window.layouts;
    keyPress(h->window, 't', 't');
    EXPECT_EQ(h->window.layouts, before);
    page.stopExtraction();
    keyPress(h->window, 't', 't');
    EXPECT_EQ(h->window.layouts, before + 1);
    h->window.toggleSingleFilePreview("");  // closes the preview again

    // '!' opens the log window.
    Dialog* log = LogHistory::instance().store().window();
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(log->isVisible());
    keyPress(h->window, 33, '!');
    EXPECT_TRUE(log->isVisible());
    LogHistory::instance().hideWindow();
}

}  // namespace main_page_gui_test
}  // namespace

namespace {
namespace main_page_gui_test {

// The demo clip with text fields the CSV writer quotes: the separator and quotes in the reel
// name, a line break in the scene, quotes and a separator in the director.
const std::string kQuotedReel = "R\"7\"\tB";
const std::string kQuotedScene = "two\r\nlines";
const std::string kQuotedDirector = "say \"cut\"\there";

void writeQuotedClip(const std::string& folder, int frames) {
    for (int i = 0; i < frames; ++i) {
        KelmrawHeader header = fixtures::demoFrameHeader(i);
        const auto put = [&header](std::size_t offset, std::size_t width, const std::string& text) {
            std::fill_n(header.bytes.begin() + static_cast<std::ptrdiff_t>(offset), width, uint8_t{0});
            std::copy(text.begin(), text.end(), header.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        };
        put(1272, 8, kQuotedReel);
        put(1280, 16, kQuotedScene);
        put(1304, 32, kQuotedDirector);
        char name[64];
        std::snprintf(name, sizeof name, "%s.%07d.krf", fixtures::kDemoClipBaseName, i);
        const std::vector<uint8_t> bytes = fixtures::rawFrameFile(header);
        fixtures::writeFile(folder + "/" + name, bytes);
    }
}

// The preview's table as rows of cells, the header first.
std::vector<std::vector<std::string>> previewCells(const FXR::Table& table) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string>& titles = rows.emplace_back();
    for (unsigned j = 0; j < table.header()->columnCount(); ++j) titles.push_back(table.header()->columnLabel(j)->text());
    const unsigned perPage = static_cast<unsigned>(table.pageStore().rowsPerPage());
    std::vector<std::string_view> texts;
    for (unsigned row = 0; table.pageStore().isWritten(row / perPage); ++row) {
        table.pageStore().rowTexts(row / perPage, row % perPage, texts);
        if (texts.empty()) break;
        rows.emplace_back(texts.begin(), texts.end());
    }
    return rows;
}

// Cells with the separator, quotes and a line break: the preview shows each field as the
// clip holds it, every row under the header's columns, none moved.
TEST_F(MainPageGuiTest, ThePreviewShowsTheFieldsOfQuotedCells) {
    writeQuotedClip(input(), 3);
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    page.startExtraction();
    ASSERT_TRUE(h->runUntil([&] { return h->window.previewDialog()->isVisible() && !page.isExtracting(); }));
    const auto tables = filesWithExtension(output(), ".csv");
    ASSERT_EQ(tables.size(), 1u);
    const std::string& written = tables.begin()->second;
    // The table holds the fields quoted, so the preview reads quoted cells.
    EXPECT_NE(written.find("\"R\"\"7\"\"\tB\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"two\r\nlines\""), std::string::npos) << written;
    const auto rows = previewCells(*h->window.previewDialog()->tablePanel()->table());
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].size(), rows[0].size()) << i;
        for (const std::string& field : {kQuotedReel, kQuotedScene, kQuotedDirector})
            EXPECT_EQ(std::count(rows[i].begin(), rows[i].end(), field), 1) << i << ": " << field;
        // The index, right-aligned in its column.
        EXPECT_EQ(rows[i][0].substr(rows[i][0].find_first_not_of(' ')), std::to_string(i - 1));
    }
}

// A closed preview holds no table: its memory goes, and 't' fills the table again from the
// run's file before the preview opens; the bar then shows what it showed before. Stop ends a
// refill: no preview, the table empty again.
TEST_F(MainPageGuiTest, AClosedPreviewHoldsNoTableAndFillsAgainWhenOpened) {
    fixtures::writeDemoClip(input(), 60);
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    FXR::MetadataDisplayDialog& preview = *h->window.previewDialog();
    const FXR::Table& table = *preview.tablePanel()->table();
    page.startExtraction();
    ASSERT_TRUE(h->runUntil([&] { return preview.isVisible() && page.startButton->isEnabled(); }));
    const auto shown = previewCells(table);
    ASSERT_EQ(shown.size(), 61u);
    EXPECT_GT(table.pageStore().memoryBytes(), 0u);
    EXPECT_EQ(page.progressBar->text(), "Extraction finished");

    keyPress(h->window, 't', 't');
    EXPECT_FALSE(preview.isVisible());
    EXPECT_EQ(table.pageStore().memoryBytes(), 0u);
    EXPECT_EQ(table.rowCount(), 0u);

    keyPress(h->window, 't', 't');
    ASSERT_TRUE(h->runUntil([&] { return preview.isVisible(); }));
    EXPECT_EQ(previewCells(table), shown);
    EXPECT_EQ(table.lastPage(), 1u);
    EXPECT_EQ(page.progressBar->text(), "Extraction finished");
    EXPECT_EQ(page.progressBar->fraction(), 1.0);
    EXPECT_TRUE(page.startButton->isEnabled());
    EXPECT_FALSE(page.stopButton->isEnabled());

    // A refill stopped: the preview stays closed and holds nothing.
    keyPress(h->window, 't', 't');
    page.setTableTurnBudget(std::chrono::nanoseconds(0));
    keyPress(h->window, 't', 't');
    ASSERT_TRUE(page.isFillingTable());
    EXPECT_FALSE(page.startButton->isEnabled());
    EXPECT_TRUE(page.stopButton->isEnabled());
    // 't' does nothing while the table fills.
    keyPress(h->window, 't', 't');
    EXPECT_TRUE(page.isFillingTable());
    h->frame();
    page.stopExtraction();
    EXPECT_FALSE(page.isFillingTable());
    for (int i = 0; i < 5; ++i) h->frame(5);
    EXPECT_FALSE(preview.isVisible());
    EXPECT_EQ(table.pageStore().memoryBytes(), 0u);
    EXPECT_EQ(page.progressBar->text(), "Extraction finished");
    EXPECT_EQ(page.progressBar->fraction(), 1.0);
    EXPECT_TRUE(page.startButton->isEnabled());
    EXPECT_FALSE(page.stopButton->isEnabled());
}

// A preview scrolled down and right, closed, and the next clip's preview: it opens at its
// first row and column, not where the last table was left (its first rows hidden, as if it
// began at a later frame). Opened again with 't' (the table filled anew) it opens there too.
TEST_F(MainPageGuiTest, ANewPreviewOpensAtItsFirstRowAndColumn) {
    for (const char* clip : {"A", "B"}) {
        fs::create_directories(input() + "/" + clip);
        fixtures::writeDemoClip(input() + "/" + clip, 50);
    }
    auto h = makeWindow();
    h->show();
    FXR::MainPage& page = *h->window.mainPage();
    FXR::MetadataDisplayDialog& preview = *h->window.previewDialog();
    FXR::Table& table = *preview.tablePanel()->table();
    Gui::Scrollbar& down = *table.scrollingArea()->verticalScrollbar();
    Gui::Scrollbar& across = *table.scrollingArea()->horizontalScrollbar();
    const auto run = [&](const char* clip) {
        page.inputLocator->setPath(input() + "/" + clip);
        page.startExtraction();
        ASSERT_TRUE(h->runUntil([&] { return preview.isVisible() && page.startButton->isEnabled(); }));
        for (int i = 0; i < 3; ++i) h->frame(1);
    };
    // Close, pressed with the mouse.
    const auto pressClose = [&] {
        Gui::Button& close = *preview.tablePanel()->closeButton();
        const int x = close.x() + close.width() / 2;
        const int y = close.y() + close.height() / 2;
        Gui::MouseEvent move(x, y, -1, 0);
        h->window.mouseMoveEvent(move);
        Gui::MouseEvent press(x, y, 0, 0);
        h->window.mousePressEvent(press);
        Gui::MouseEvent release(x, y, 0, 0);
        h->window.mouseReleaseEvent(release);
    };
    const auto scrollAndClose = [&](const std::function<void()>& close) {
        ASSERT_TRUE(down.isVisible());
        ASSERT_TRUE(across.isVisible());
        // As far down as the wheel goes.
        down.setValue(1 << 30);
        across.setValue(400);
        ASSERT_GT(*table.visibleRows().begin(), 0u);
        ASSERT_FALSE(table.visibleColumns().contains(0));
        close();
        ASSERT_FALSE(preview.isVisible());
    };
    const auto expectAtTheStart = [&] {
        EXPECT_EQ(down.value(), 0);
        EXPECT_EQ(across.value(), 0);
        EXPECT_EQ(table.plane()->y(), table.scrollingArea()->viewport()->y());
        EXPECT_EQ(table.header()->x() - table.x(), 5);
        ASSERT_FALSE(table.visibleRows().empty());
        EXPECT_EQ(*table.visibleRows().begin(), 0u);
        EXPECT_TRUE(table.visibleColumns().contains(0));
        ASSERT_NE(table.cell(0, 0), nullptr);
        EXPECT_TRUE(table.cell(0, 0)->isVisible());
    };
    run("A");
    scrollAndClose(pressClose);
    run("B");
    expectAtTheStart();
    scrollAndClose([&] { keyPress(h->window, 't', 't'); });
    keyPress(h->window, 't', 't');
    ASSERT_TRUE(h->runUntil([&] { return preview.isVisible(); }));
    for (int i = 0; i < 3; ++i) h->frame(1);
    expectAtTheStart();
}

// The end text and the bar say what happened to this run: a start refused before it began,
// a Stop that came after the engine's end, a Stop during the table's filling.
TEST_F(MainPageGuiTest, TheStatusSaysWhatHappenedToThisRun) {
    fixtures::writeDemoClip(input(), 5);
    auto h = makeWindow();
    FXR::MainPage& page = *h->window.mainPage();
    FXR::MetadataDisplayDialog& preview = *h->window.previewDialog();
    page.startExtraction();
    ASSERT_TRUE(h->runUntil([&] { return preview.isVisible() && page.startButton->isEnabled(); }));
    ASSERT_EQ(page.progressBar->fraction(), 1.0);
    h->window.toggleSingleFilePreview("");

    // An output that is a file: the run never starts, and the bar shows no run's end.
    std::ofstream(work.file("a-file")) << "x";
    page.outputLocator->setPath(work.file("a-file"));
    page.startExtraction();
    ASSERT_NE(page.messageBox(), nullptr);
    EXPECT_EQ(page.messageBox()->title(), "Creating Output Directory");
    page.messageBox()->chooseFirst();
    EXPECT_EQ(page.progressBar->text(), "Export stopped");
    EXPECT_EQ(page.progressBar->fraction(), 0.0);
    EXPECT_TRUE(page.startButton->isEnabled());

    // Stop after the engine ended, before its end was shown: the run's end, and its preview.
    page.outputLocator->setPath(work.file("second"));
    std::atomic<bool> ended{false};
    page.setEngineHook([&](MetaDataExtractor& engine) { engine.runFinishedSignal.connect([&] { ended = true; }); });
    page.startExtraction();
    const auto engineEnded = [&] { return ended.load() && !page.isExtracting(); };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!engineEnded() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const bool engineEndedInTime = engineEnded();
    // The worker's hook holds `ended`: a run still going is joined before the test leaves.
    if (!engineEndedInTime) page.stopExtraction();
    ASSERT_TRUE(engineEndedInTime);
    page.stopExtraction();
    EXPECT_NE(page.progressBar->text().rfind("Export stopped", 0), 0u) << page.progressBar->text();
    ASSERT_TRUE(h->runUntil([&] { return preview.isVisible(); }));
    EXPECT_EQ(previewCells(*preview.tablePanel()->table()).size(), 6u);
    EXPECT_EQ(page.progressBar->text(), "Extraction finished");
    EXPECT_EQ(page.progressBar->fraction(), 1.0);
    EXPECT_TRUE(page.startButton->isEnabled());
    EXPECT_FALSE(page.stopButton->isEnabled());
    h->window.toggleSingleFilePreview("");

    // Stop during the filling of the table, the run ended: the filling ends, the run's end
    // shows, no preview.
    page.setEngineHook({});
    page.setTableTurnBudget(std::chrono::nanoseconds(0));
    page.outputLocator->setPath(work.file("third"));
    page.startExtraction();
    ASSERT_TRUE(h->runUntil([&] { return page.isFillingTable() && !page.isExtracting(); }));
    EXPECT_FALSE(page.startButton->isEnabled());
    EXPECT_TRUE(page.stopButton->isEnabled());
    page.stopExtraction();
    EXPECT_FALSE(page.isFillingTable());
    EXPECT_EQ(page.progressBar->text(), "Extraction finished");
    EXPECT_EQ(page.progressBar->fraction(), 1.0);
    EXPECT_TRUE(page.startButton->isEnabled());
    EXPECT_FALSE(page.stopButton->isEnabled());
    for (int i = 0; i < 5; ++i) h->frame(5);
    EXPECT_FALSE(preview.isVisible());
    EXPECT_EQ(preview.tablePanel()->table()->pageStore().memoryBytes(), 0u);
}

}  // namespace main_page_gui_test
}  // namespace
