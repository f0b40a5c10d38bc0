// The custom selection editor in the main window: marks, strip sets, their XML, reading and
// saving selection files. Needs a display.
#include "app/preferences_page.h"
#include "app/main_page.h"
#include "app/preferences_panel.h"
#include "app/table.h"
#include "app/tests/main_window_fixture.h"
#include "extraction/limits.h"
#include "extraction/metadata_extractor.h"
#include "foundation/tests/scoped_env.h"
#include "gui/widgets/button.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/label.h"
#include "testing/file_size_limit.h"
#include "testing/support/golden.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace preferences_page_gui_test {

using harness_test::readText;

// Builds a theme naming the entries to strip, with their other fields empty; an empty list names
// the whole theme, which the step test expects to clear its group and every item.
MetaDataTheme removal(const std::string& name, const std::vector<std::string>& entries) {
    MetaDataTheme theme;
    theme.name = name;
    for (const auto& entry : entries) theme.entries.emplace_back(entry, "", "", "", MetaDataAttributes{});
    return theme;
}

// Every mark of the page, group marks first, for comparing states.
std::vector<bool> marks(const FXR::PreferencesPage& page, const MetaData& catalogue) {
    // Snapshots compare only when taken against the same catalogue, since its order fixes what
    // each position means.
    std::vector<bool> out;
    for (const MetaDataTheme& theme : catalogue) {
        FXR::PreferencesGroupRadioButton& group = *page.group(theme.name)->mark();
        out.push_back(group.isChecked());
        for (const auto& item : group.items()) out.push_back(item.second->isChecked());
    }
    return out;
}

void click(FXR::MainWindow& window, Gui::Object& object) {
    // Aims at the centre of the object, so x at 40 with width 30 gives 55; press and release both
    // go through the window, whose own hit testing picks the target as a real click would.
    const int x = object.x() + object.width() / 2;
    const int y = object.y() + object.height() / 2;
    Gui::MouseEvent press(x, y, 0, 0);
    window.mousePressEvent(press);
    Gui::MouseEvent release(x, y, 0, 0);
    window.mouseReleaseEvent(release);
}

class PreferencesPageGuiTest : public app_test::MainWindowTest {
protected:
    // The base SetUp runs first because it builds h and its window, from which page is taken.
    void SetUp() override {
        app_test::MainWindowTest::SetUp();
        page = h->window.customXmlDialog()->preferencesPanel()->page();
        catalogue = MetaDataExtractor::getCatalogue(false);
    }

    FXR::PreferencesGroupRadioButton& groupMark(const std::string& theme) { return *page->group(theme)->mark(); }
    // The index counts in items() iteration order and must be below the number of items; the tests
    // use 0 to 2 only, on themeWithEntries().
    FXR::PreferencesGroupRadioButton& itemMark(const std::string& theme, std::size_t index) {
        auto it = groupMark(theme).items().begin();
        std::advance(it, static_cast<std::ptrdiff_t>(index));
        return *it->second;
    }
    bool saveEnabled() const { return page->saveButton()->isEnabled(); }
    bool revertEnabled() const { return page->revertButton()->isEnabled(); }
    // The catalogue's first theme with at least three entries.
    const MetaDataTheme& themeWithEntries() const {
        // Three entries because the tests below touch item and entry indices up to 2.
        for (const MetaDataTheme& theme : catalogue)
            if (theme.entries.size() >= 3) return theme;
        throw std::runtime_error("no theme with three entries");
    }

    FXR::PreferencesPage* page = nullptr;
    MetaData catalogue;
};

TEST_F(PreferencesPageGuiTest, BuildsOneRowPerThemeAndEntryAllCollapsed) {
    // One row per theme plus one per entry: 10 themes and 228 rows in all means 218 entry rows,
    // and the table holds one more.
    std::size_t rows = catalogue.size();
    for (const MetaDataTheme& theme : catalogue) rows += theme.entries.size();
    EXPECT_EQ(catalogue.size(), 10u);
    EXPECT_EQ(rows, 228u);
    FXR::Table& table = *page->tableContainer()->table();
    EXPECT_EQ(table.rowCount(), rows + 1);  // the reserved empty last row
    EXPECT_EQ(table.columnCount(), 4u);
    EXPECT_EQ(table.rowHeight(), 19);
    EXPECT_EQ(table.header()->columnLabel(0)->text(), "Select the desired values for CSV export:");
    EXPECT_EQ(table.header()->columnLabel(2)->text(), "MELDA");
    // No selection file is stored: the extraction page has cleared the editor's file.
    EXPECT_EQ(page->pathLocator()->path(), "");
    EXPECT_FALSE(page->pathLocator()->isEnabled());
    EXPECT_TRUE(page->saveAsButton()->isEnabled());
    EXPECT_FALSE(saveEnabled());
    EXPECT_FALSE(revertEnabled());
    // Every entry row starts hidden because each group starts collapsed; the theme name tags a
    // failure.
    for (const auto& [theme, themeRows] : page->rowsOfThemes())
        for (unsigned row : themeRows) EXPECT_EQ(table.hiddenRows().count(row), 1u) << theme;
    // Indicators follow the entries' support attributes.
    const MetaDataTheme& theme = catalogue.front();
    const unsigned firstEntryRow = *page->rowsOfThemes().at(theme.name).begin();
    // Column 1 holds a radio button whose check follows whether the first entry's TARVO_SUPPORT
    // attribute is exactly YES.
    const auto* tarvo = dynamic_cast<Gui::RadioButton*>(table.cell(firstEntryRow, 1));
    ASSERT_NE(tarvo, nullptr);
    EXPECT_EQ(tarvo->isChecked(), theme.entries.front().attributes.at("TARVO_SUPPORT") == "YES");

    // Expanding a group shows its rows directly below it.
    page->onGroupExpanded(theme.name, true);
    // Row 0 holds the first theme's group, so with 19-pixel rows its first entry row must land
    // exactly one row height lower once expanded.
    const int groupY = table.cell(0, 0)->y();
    EXPECT_EQ(table.cell(firstEntryRow, 0)->y(), groupY + 19);
    EXPECT_TRUE(table.cell(firstEntryRow, 0)->isVisible());
}

TEST_F(PreferencesPageGuiTest, MarksFollowTheGroupRulesAndTheButtonsFollowTheMarks) {
    const MetaDataTheme& theme = themeWithEntries();
    const std::string& name = theme.name;
    // A named file, so that Save follows the marks.
    page->pathLocator()->setPath("default.xml");
    page->applyStripSet({});
    EXPECT_EQ(page->currentStripSet().size(), 0u);

    // Each step acts on the state the previous one left, then gives the expected group mark, half
    // image, checked item count and button state.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool group;
        bool half;
        std::size_t checkedItems;  // of the theme
        bool buttons;               // "Save" and "Revert" enabled
    };
    const std::size_t n = groupMark(name).items().size();
    // With n items: clearing item 0 of a full group leaves n - 1 checked with the half image;
    // getting back to the all-set starting state turns Save and Revert off, and every
    // applyStripSet leaves them off.
    const std::vector<Step> steps = {
        {"clicking a set group clears it and its items", [&] { groupMark(name).onClicked(); }, false, false, 0, true},
        {"clicking a clear group sets everything", [&] { groupMark(name).onClicked(); }, true, false, n, false},
        {"clearing one item shows the half image", [&] { itemMark(name, 0).onClicked(); }, true, true, n - 1, true},
        {"clicking a half group clears it all", [&] { groupMark(name).onClicked(); }, false, false, 0, true},
        {"checking one item of a clear group sets it again", [&] { itemMark(name, 1).onClicked(); }, true, true, 1,
         true},
        {"clearing the last checked item clears the group", [&] { itemMark(name, 1).onClicked(); }, false, false, 0,
         true},
        {"applying a theme without entries clears it", [&] { page->applyStripSet({removal(name, {})}); }, false, false,
         0, false},
        {"applying one listed entry clears only that one",
         [&] { page->applyStripSet({removal(name, {theme.entries[1].name})}); }, true, true, n - 1, false},
        {"entries that miss every row take nothing away",
         [&] { page->applyStripSet({removal(name, {"no such entry"})}); }, true, false, n, false},
    };
    for (const Step& step : steps) {
        step.act();
        FXR::PreferencesGroupRadioButton& group = groupMark(name);
        // Counts the set items directly instead of trusting the group mark, which is checked on
        // its own.
        std::size_t checked = 0;
        for (const auto& item : group.items()) checked += item.second->isChecked() ? 1 : 0;
        EXPECT_EQ(group.isChecked(), step.group) << step.what;
        EXPECT_EQ(group.showsHalfImage(), step.half) << step.what;
        EXPECT_EQ(checked, step.checkedItems) << step.what;
        EXPECT_EQ(saveEnabled(), step.buttons) << step.what;
        EXPECT_EQ(revertEnabled(), step.buttons) << step.what;
    }
}

TEST_F(PreferencesPageGuiTest, ClicksOnTheDialogReachTheMarksButNotTheIndicators) {
    // A named file, so that Save follows the marks.
    page->pathLocator()->setPath("default.xml");
    page->applyStripSet({});
    // Key p sent to the window opens the editor dialog; the assertion keeps the clicks below from
    // aiming at a hidden dialog.
    h->show();
    Gui::KeyEvent p(0, 0, Gui::KeyEvent::KeyInfo{'p', {'p'}, 0}, 0);
    h->window.keyDownEvent(p);
    ASSERT_TRUE(h->window.customXmlDialog()->isVisible());
    const MetaDataTheme& theme = catalogue.front();
    // Expanding first makes the entry rows visible, so click can reach them by position.
    click(h->window, *page->group(theme.name)->arrow());
    EXPECT_TRUE(page->group(theme.name)->arrow()->isExpanded());
    FXR::Table& table = *page->tableContainer()->table();
    const unsigned row = *page->rowsOfThemes().at(theme.name).begin();
    ASSERT_TRUE(table.cell(row, 1)->isVisible());
    auto& indicator = dynamic_cast<Gui::RadioButton&>(*table.cell(row, 1));
    const bool before = indicator.isChecked();
    // The indicator only shows the entry's support: a click leaves it as it was and does not
    // enable Save.
    click(h->window, indicator);
    EXPECT_EQ(indicator.isChecked(), before);
    EXPECT_FALSE(saveEnabled());
    // The first item mark is set after applyStripSet with an empty set, so this click clears it
    // and the page now differs from its file.
    click(h->window, *groupMark(theme.name).items().begin()->second);
    EXPECT_FALSE(groupMark(theme.name).items().begin()->second->isChecked());
    EXPECT_TRUE(saveEnabled());
    EXPECT_TRUE(revertEnabled());
    // Close and reopen: the marks and buttons stay.
    click(h->window, *h->window.customXmlDialog()->preferencesPanel()->closeButton());
    EXPECT_FALSE(h->window.customXmlDialog()->isVisible());
    // toggleCustomXmlEditor reopens the same dialog, so the cleared mark and the enabled Save
    // remain.
    h->window.toggleCustomXmlEditor();
    EXPECT_TRUE(h->window.customXmlDialog()->isVisible());
    EXPECT_FALSE(groupMark(theme.name).items().begin()->second->isChecked());
    EXPECT_TRUE(saveEnabled());
}

TEST_F(PreferencesPageGuiTest, XmlListsThemesAndEntriesInByteOrder) {
    // A named file, so that Save follows the marks.
    page->pathLocator()->setPath("default.xml");
    page->applyStripSet({});
    // Even an empty set writes the declaration, a comment holding the window title and an empty
    // MetaDataStripSet, indented with tabs.
    EXPECT_EQ(page->stripSetToXml(page->currentStripSet()),
              "<?xml version=\"1.0\" ?>\n<!-- Metadata custom XML generated by " + h->window.titleText() +
                  " -->\n\n<MetaData>\n\t<MetaDataStripSet>\n\t</MetaDataStripSet>\n</MetaData>\n");
    // The last two themes of the catalogue: one removed whole, the other with two entries
    // named in reverse catalogue order.
    const MetaDataTheme& whole = catalogue[catalogue.size() - 1];
    const MetaDataTheme& partial = themeWithEntries();
    // Entries 2 and 0 are passed in reverse, so the golden file pins that the XML orders them by
    // bytes rather than as given.
    page->applyStripSet({removal(whole.name, {}),
                         removal(partial.name, {partial.entries[2].name, partial.entries[0].name})});
    const std::string xml = page->stripSetToXml(page->currentStripSet());
    fixtures::expectGolden(FERRULE_TEST_DATA_DIR "/selection_page_partial.xml", xml);
    // A set in another order than the page's own is compared as the engine strips: a mark
    // changed and changed back turns "Save" and "Revert" off again.
    const auto [first, last] = std::minmax(partial.entries[2].name, partial.entries[0].name);
    SelectionSet descending = {removal(partial.name, {last, first}), removal(whole.name, {})};
    if (whole.name > partial.name) std::swap(descending[0], descending[1]);
    page->applyStripSet(descending);
    // Clearing and then setting item 1 again returns to the applied set; Save turning off shows
    // the page compares sets regardless of their order.
    itemMark(partial.name, 1).onClicked();
    EXPECT_TRUE(saveEnabled());
    itemMark(partial.name, 1).onClicked();
    EXPECT_FALSE(saveEnabled());
    EXPECT_FALSE(revertEnabled());
}

TEST_F(PreferencesPageGuiTest, RandomMarksRoundTripThroughTheEngineReader) {
    // A fixed seed makes all 25 rounds reproducible; a group is clicked about one time in four and
    // each item about one time in five.
    std::mt19937 random(65);
    for (int round = 0; round < 25; ++round) {
        page->applyStripSet({});
        for (const MetaDataTheme& theme : catalogue) {
            if (random() % 4 == 0) groupMark(theme.name).onClicked();
            for (const auto& item : groupMark(theme.name).items())
                if (random() % 5 == 0) item.second->onClicked();
        }
        const std::vector<bool> before = marks(*page, catalogue);
        const std::string xml = page->stripSetToXml(page->currentStripSet());
        MetaDataExtractor engine;
        bool ok = false;
        // The engine's own parser reads the page's XML, and ok must come back true before the read
        // set is used.
        const SelectionSet read = engine.parseSelectionSetXml(xml, false, &ok);
        ASSERT_TRUE(ok);
        // Applying the empty set first means the marks that follow come from read alone.
        page->applyStripSet({});
        page->applyStripSet(read);
        EXPECT_EQ(marks(*page, catalogue), before) << round;
        EXPECT_EQ(page->stripSetToXml(page->currentStripSet()), xml) << round;
        // Save stays off after an apply, as the step test also expects.
        EXPECT_FALSE(saveEnabled());
    }
}

TEST_F(PreferencesPageGuiTest, UnreadableFilesShowTheEngineTextAndKeepTheMarks) {
    const MetaDataTheme& theme = themeWithEntries();
    // Removing a whole theme gives the snapshot cleared marks that a failed read could visibly
    // change.
    page->applyStripSet({removal(theme.name, {})});
    const std::vector<bool> before = marks(*page, catalogue);
    const std::string big = home.file("big.xml");
    {
        std::ofstream out(big, std::ios::binary);
        // The padding alone is kMaxSelectionXmlBytes, so the two tags put the file 21 bytes over
        // that many.
        out << "<MetaData>" << std::string(extraction_limits::kMaxSelectionXmlBytes, ' ') << "</MetaData>";
    }
    struct Case {
        const char* name;
        std::string content;  // none: the file is not made
        std::string prefix;
    };
    // Cases with empty content are not written in the loop: missing.xml never exists and big.xml
    // was written above, while empty.xml holds one space so it is made.
    const std::vector<Case> cases = {
        {"missing.xml", "", "Failed to parse Custom Metadata XML: "},
        {"not_xml.xml", "this is <not xml", "Failed to parse Custom Metadata XML: "},
        {"empty.xml", " ", "Failed to parse Custom Metadata XML: "},
        {"no_root.xml", "<?xml version=\"1.0\" ?>\n<!-- only a comment -->\n", "Missing root element. Likely not a Custom Metadata XML: "},
        {"no_set.xml", "<MetaData><Other/></MetaData>", "Not a Custom Metadata XML: "},
        {"big.xml", "", "Failed to parse Custom Metadata XML: "},
    };
    for (const Case& c : cases) {
        const std::string path = home.file(c.name);
        if (!c.content.empty()) std::ofstream(path, std::ios::binary) << c.content;
        // ok starts true, so the check proves readSelectionFile set it to false.
        bool ok = true;
        page->readSelectionFile(path, ok);
        EXPECT_FALSE(ok) << c.name;
        ASSERT_NE(h->window.errorBox(), nullptr) << c.name;
        EXPECT_TRUE(h->window.errorBox()->isVisible()) << c.name;
        const std::string shown = h->window.errorBox()->messageLabel().text();
        // rfind from position 0 matches only at the start, so this checks that the message begins
        // with the prefix.
        EXPECT_EQ(shown.rfind(c.prefix, 0), 0u) << c.name << ": " << shown;
        EXPECT_NE(shown.find(path), std::string::npos) << c.name;
        // Dismisses the box before the marks are compared with the snapshot.
        h->window.errorBox()->chooseFirst();
        EXPECT_EQ(marks(*page, catalogue), before) << c.name;
    }
}

TEST_F(PreferencesPageGuiTest, SaveWritesTheMarksAndAFailedSaveKeepsTheOldFileAndTheButtons) {
    const MetaDataTheme& theme = themeWithEntries();
    const std::string file = home.file("mine.xml");
    // Old content ending in CR LF, so a save that failed to replace the file would show.
    std::ofstream(file, std::ios::binary) << "old\r\n";
    page->applyStripSet({});
    page->pathLocator()->setPath(file);
    // Opens the editor so the Save click below reaches a visible button; the save then closes the
    // dialog.
    h->window.toggleCustomXmlEditor();
    itemMark(theme.name, 0).onClicked();
    ASSERT_TRUE(saveEnabled());
    click(h->window, *page->saveButton());
    std::string expected;
    // The expected file is the XML plus a final newline with each LF written as CR LF, so a, LF, b
    // becomes a, CR, LF, b.
    for (char c : page->stripSetToXml(page->currentStripSet()) + "\n") {
        if (c == '\n') expected += '\r';
        expected += c;
    }
    EXPECT_EQ(readText(file), expected);
    EXPECT_FALSE(saveEnabled());
    EXPECT_FALSE(revertEnabled());
    EXPECT_FALSE(h->window.customXmlDialog()->isVisible());
    bool ok = false;
    // Reading the saved file back yields the same XML as the current marks.
    EXPECT_EQ(page->stripSetToXml(page->readSelectionFile(file, ok)), page->stripSetToXml(page->currentStripSet()));
    EXPECT_TRUE(ok);

    // Failing saves: into a missing folder, and a write failing midway.
    struct Failure {
        std::string path;
        std::size_t sizeLimit;  // 0: none
        std::size_t item;       // the mark cleared before the save
    };
    // The first failure writes into a folder that does not exist; the second caps file size at 64
    // bytes so the write into the existing file stops part way. Each clears another item so Save
    // has something to write.
    for (const Failure& f : {Failure{home.file("missing/mine.xml"), 0, 1}, Failure{file, 64, 2}}) {
        page->pathLocator()->setPath(f.path);
        itemMark(theme.name, f.item).onClicked();
        ASSERT_TRUE(saveEnabled());
        {
            // The limit lives only in this block, so it is lifted before readText and the checks
            // below.
            std::unique_ptr<fixtures::FileSizeLimit> limit;
            if (f.sizeLimit != 0) limit = std::make_unique<fixtures::FileSizeLimit>(f.sizeLimit);
            page->save();
        }
        // Either way the file still holds the last good save, byte for byte.
        EXPECT_EQ(readText(file), expected) << f.path;
        ASSERT_NE(h->window.errorBox(), nullptr);
        EXPECT_EQ(h->window.errorBox()->messageLabel().text().rfind("Failed to save file '" + f.path + "': ", 0), 0u);
        h->window.errorBox()->chooseFirst();
        EXPECT_TRUE(saveEnabled()) << f.path;
        EXPECT_TRUE(revertEnabled()) << f.path;
        std::vector<std::string> names;
        // No name containing .tmp may remain in home after a failed save.
        for (const auto& entry : std::filesystem::directory_iterator(home.path()))
            names.push_back(entry.path().filename().string());
        for (const std::string& name : names) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
    // Revert brings back the saved marks.
    page->revert();
    // Revert returns to the last successful save: item 0 cleared, and items 1 and 2 set again even
    // though the failed saves had cleared them.
    EXPECT_TRUE(itemMark(theme.name, 1).isChecked());
    EXPECT_TRUE(itemMark(theme.name, 2).isChecked());
    EXPECT_FALSE(itemMark(theme.name, 0).isChecked());
    EXPECT_FALSE(saveEnabled());
}

// "Save as..." whose written file does not read back as a selection (here the generator's
// comment holds more '<' than a selection file may) says so, and leaves the editor without a
// file: its Save cannot write over the file the user saved away from, which keeps its bytes
// and stays the page's custom selection. The editor stays open with the marks.
TEST_F(PreferencesPageGuiTest, SaveAsThatDoesNotReadBackSaysSoAndSaveLeavesTheOldFile) {
    const MetaDataTheme& theme = themeWithEntries();
    FXR::MainPage& mainPage = *h->window.mainPage();
    const std::string left = home.file("left.xml");
    // left.xml holds the XML of an empty set, which the main page accepts as its custom selection
    // file.
    std::ofstream(left, std::ios::binary) << page->stripSetToXml({});
    const std::string bytes = readText(left);
    ASSERT_TRUE(mainPage.takeCustomSelectionFile(left));
    h->window.toggleCustomXmlEditor();
    itemMark(theme.name, 0).onClicked();
    ASSERT_TRUE(saveEnabled());
    // One more '<' than kMaxSelectionXmlTags goes into the title.
    h->window.updateTitle(std::string(extraction_limits::kMaxSelectionXmlTags + 1, '<'), false);
    const std::string chosen = home.file("chosen.xml");
    // Queued answer for the file dialog that saveAs opens: the path of chosen.xml.
    h->dialogs->answers.push_back({chosen});
    page->saveAs();
    // The title is restored right after saveAs, so the checks below and later tests see a normal
    // one.
    h->window.updateTitle("", false);
    // The file is written even though it then fails to read back.
    EXPECT_TRUE(std::filesystem::is_regular_file(chosen));
    ASSERT_NE(h->window.errorBox(), nullptr);
    EXPECT_TRUE(h->window.errorBox()->isVisible());
    const std::string shown = h->window.errorBox()->messageLabel().text();
    // The message starts with the write failure, followed by the parse failure naming the same
    // path, each on its own line.
    EXPECT_EQ(shown.rfind("Failed to write file '" + chosen + "': it does not read back as a selection.\n" +
                              "Failed to parse Custom Metadata XML: " + chosen + "\n",
                          0),
              0u)
        << shown;
    h->window.errorBox()->chooseFirst();
    EXPECT_TRUE(h->window.customXmlDialog()->isVisible());
    EXPECT_EQ(page->pathLocator()->path(), "");
    // The main page keeps left.xml as its custom selection file.
    EXPECT_EQ(mainPage.customLocator->path(), left);
    // Save is off with no file named in the editor, while Revert stays on.
    EXPECT_FALSE(saveEnabled());
    EXPECT_TRUE(revertEnabled());
    // Neither a direct save() nor a click on Save writes left.xml, which keeps its exact bytes,
    // and the cleared mark survives.
    page->save();
    click(h->window, *page->saveButton());
    EXPECT_EQ(readText(left), bytes);
    EXPECT_FALSE(itemMark(theme.name, 0).isChecked());
}

}  // namespace preferences_page_gui_test
}  // namespace
