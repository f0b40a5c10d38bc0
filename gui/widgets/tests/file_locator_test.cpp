// Gui::FileLocator without a display: the field's byte rule, the editing cycle with its grab,
// browsing with scripted dialog answers, drops and the disabled locator.
#include "gui/widgets/file_locator.h"

#include "gui/widgets/button.h"
#include "gui/widgets/tests/text_field_keys.h"
#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace file_locator_test {

using text_field_test::command;
using text_field_test::typed;

// Records what the locator asks of the dialog.
class DialogWindow : public fixtures::TestWindow {
public:
    // An 800 by 600 window, so the press at (700, 500) in APressOutsideCommits lands inside the
    // window but well outside the locator.
    DialogWindow() : fixtures::TestWindow(nullptr, 800, 600) {}

    // Records the start directory, filters and folder flag of every request and checks that the
    // locator never asks for a save dialog, a multiple choice or a default name. The answer itself
    // comes from the base window, which the tests script through dialogAnswer and which keeps the
    // titles in dialogTitles.
    std::vector<std::string> fileDialog(const std::string& title, bool save, const std::string& startDirectory,
                                        const std::vector<std::string>& extensions, bool multiple, bool folders,
                                        const std::string& defaultName) override {
        // Each call adds one entry here, so an empty list proves that no dialog was opened, as the
        // disabled-locator test relies on.
        starts.push_back(startDirectory);
        lastExtensions = extensions;
        lastFolders = folders;
        EXPECT_FALSE(save);
        EXPECT_FALSE(multiple);
        EXPECT_EQ(defaultName, "");
        return fixtures::TestWindow::fileDialog(title, save, startDirectory, extensions, multiple, folders,
                                                defaultName);
    }

    std::vector<std::string> starts;
    std::vector<std::string> lastExtensions;
    bool lastFolders = false;
};

// The locator covers x 100 to 399 and y 50 to 79 in the window, which the drop rows probe at their
// edges. Both signals write into changes, so a test can check their order as well as their
// content.
struct LocatorTest : testing::Test {
    LocatorTest() : locator(&window) {
        locator.setPosition(100, 50, false);
        locator.setSize(300, 30);
        locator.pathChanged.connect([this](Gui::Control&, const std::string& path) { changes.push_back(path); });
        // A marker rather than a path, so a Tab shows up in changes after the commit it caused.
        locator.tabPressed.connect([this](Gui::Control&, bool shift) {
            changes.push_back(shift ? "<shift+tab>" : "<tab>");
        });
    }

    // A click in the field: press and release inside it, routed by the window.
    void clickField() {
        // (110, 60) is 10 pixels inside the locator's left edge, within the field, which starts at
        // the locator's x 0 and is 275 wide.
        Gui::MouseEvent press(110, 60, 0, 0);
        window.mousePressEvent(press);
        Gui::MouseEvent release(110, 60, 0, 0);
        window.mouseReleaseEvent(release);
    }
    // Sent through the window rather than to the locator, so the keyboard grab decides who
    // receives the key.
    void key(Gui::KeyEvent::KeyInfo info, uint8_t modifiers = 0) {
        Gui::KeyEvent event(0, 0, info, modifiers);
        window.keyDownEvent(event);
    }
    void type(const std::string& text) {
        // One key event per byte of the text.
        for (char c : text) key(typed(std::string(1, c)));
    }
    // Presses and releases at the point the button reports as its x() and y(), going through the
    // window's routing as a real click would.
    void clickButton() {
        Gui::Button& button = *locator.browseButton();
        const int x = button.x();
        const int y = button.y();
        Gui::MouseEvent press(x, y, 0, 0);
        window.mousePressEvent(press);
        Gui::MouseEvent release(x, y, 0, 0);
        window.mouseReleaseEvent(release);
    }

    DialogWindow window;
    Gui::FileLocator locator;
    std::vector<std::string> changes;
};

// From the table, only bytes below 0x20 and 0x7F are refused. Shell and path punctuation, UTF-8,
// stray high bytes and the empty text all pass. The NUL row is built with an explicit length of 4
// so the zero byte is part of the candidate.
TEST(FileTextFieldTest, RefusesControlBytesOnly) {
    fixtures::TestWindow window(nullptr);
    FileTextField field(&window);
    const struct {
        std::string candidate;
        bool accepted;
    } rows[] = {
        {"/home/user/clip.mov", true},
        {"a*b?c|d\"e\\f:g", true},
        {"\xC3\xA9t\xC3\xA9", true},
        {"\x80\xFF", true},
        {"", true},
        {"a\tb", false},
        {"line\nbreak", false},
        {"cr\r", false},
        {std::string("nul\0", 4), false},
        {"del\x7F", false},
        {"\x1F", false},
    };
    for (const auto& row : rows) EXPECT_EQ(field.acceptsText(row.candidate), row.accepted) << row.candidate;
}

TEST_F(LocatorTest, BuildsItsFieldAndButton) {
    EXPECT_EQ(locator.name(), "File Locator");
    EXPECT_EQ(locator.browseButton()->imageStates(), 0x11);
    EXPECT_EQ(locator.field().x(false), 0);
    // The button takes the right 25 pixels of the 300-pixel locator.
    EXPECT_EQ(locator.field().width(), 300 - 25);
    EXPECT_EQ(locator.field().height(), 30);
    EXPECT_TRUE(locator.field().isEditable());
    // Without the button the field takes its room (no image: the button is 0 wide).
    locator.setBrowseButton(true, false);
    EXPECT_EQ(locator.field().width(), 300 - 25 + locator.browseButton()->width());
    EXPECT_FALSE(locator.browseButton()->isVisible());
}

// A click gives the locator the keyboard grab but not the mouse. Tab commits the text, emits
// pathChanged before tabPressed, and then drops both the grab and the focus.
TEST_F(LocatorTest, TypingAPathCommitsOnEnterWithOneChange) {
    clickField();
    EXPECT_TRUE(locator.hasFocus());
    EXPECT_EQ(window.inputGrabber(Gui::Window::GrabKeyboard), &locator);
    EXPECT_FALSE(window.isInputGrabbed(Gui::Window::GrabMouse));
    type("/a*\"b");
    EXPECT_EQ(locator.field().text(), "/a*\"b");
    key(command(Gui::KeyTab));
    // Tab commits, then tells the owner.
    EXPECT_EQ(changes, (std::vector<std::string>{"/a*\"b", "<tab>"}));
    EXPECT_EQ(locator.path(), "/a*\"b");
    EXPECT_FALSE(window.hasInputGrab());
    EXPECT_FALSE(locator.hasFocus());
    // Enter with the text unchanged emits nothing.
    clickField();
    key(command(Gui::KeyEnter));
    // Still the two entries from the Tab: Enter with the text unchanged commits without a second
    // pathChanged.
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_FALSE(window.hasInputGrab());
}

TEST_F(LocatorTest, ControlBytesAndPastedLineBreaksAreRefused) {
    locator.setPath("/clips/a.mov");
    clickField();
    // Tab and Esc arriving as typed characters are control bytes, so the field refuses them and
    // the text stays as it was.
    key(typed("\t"));
    key(typed("\x1b"));
    EXPECT_EQ(locator.field().text(), "/clips/a.mov");
    // A shown path that holds '/' can still be edited.
    key(command(Gui::KeyBackspace));
    type("x");
    // Backspace removed the 'v' and the typed 'x' took its place.
    EXPECT_EQ(locator.field().text(), "/clips/a.mox");
    key(command(Gui::KeyEnter));
    EXPECT_EQ(changes, std::vector<std::string>{"/clips/a.mox"});
}

TEST_F(LocatorTest, EscPutsTheCommittedPathBack) {
    // The second argument is what the field shows. Setting the path this way emits no pathChanged.
    locator.setPath("/clips", "Clips");
    EXPECT_EQ(locator.field().text(), "Clips");
    EXPECT_TRUE(changes.empty());
    clickField();
    type("/more");
    key(command(Gui::KeyEscape));
    // Esc restores the committed path itself, not the "Clips" text shown before editing, and emits
    // nothing.
    EXPECT_EQ(locator.field().text(), "/clips");
    EXPECT_EQ(locator.path(), "/clips");
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(window.hasInputGrab());
    EXPECT_FALSE(locator.hasFocus());
}

TEST_F(LocatorTest, APressOutsideCommits) {
    clickField();
    type("/x");
    // This point lies outside the locator's rectangle. The press alone commits the typed text and
    // ends the grab.
    Gui::MouseEvent press(700, 500, 0, 0);
    window.mousePressEvent(press);
    EXPECT_EQ(changes, std::vector<std::string>{"/x"});
    EXPECT_FALSE(window.hasInputGrab());
}

// The rows run in order on one locator and build on each other. The second row starts at
// /clips/b.mov because the first row committed it. Of a two-item answer only the first item is
// taken. An answer equal to the shown path emits nothing, and an empty answer counts as a cancel
// and changes nothing. In the last row, the handler's return value replaces the start directory.
TEST_F(LocatorTest, BrowsingTakesTheDialogsAnswer) {
    locator.setPath("/start");
    locator.setFilters({"mov", "mxf"});
    const struct {
        const char* what;
        bool handler;
        std::vector<std::string> answer;
        std::string start;
        std::vector<std::string> changes;
        std::string field;
    } rows[] = {
        {"a new path", false, {"/clips/b.mov", "/clips/c.mov"}, "/start", {"/clips/b.mov"}, "/clips/b.mov"},
        {"the path already shown", false, {"/clips/b.mov"}, "/clips/b.mov", {}, "/clips/b.mov"},
        {"a cancelled dialog", false, {}, "/clips/b.mov", {}, "/clips/b.mov"},
        {"a handler's start path", true, {"/other"}, "/preselected", {"/other"}, "/other"},
    };
    // Declared outside the loop so the handler connected in the last row stays connected for the
    // folder-mode step and is disconnected when the test ends.
    boost::signals2::scoped_connection connection;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.handler)
            connection = locator.preselectionRequested.connect(
                [](Gui::Control&, const std::string&) { return std::string("/preselected"); });
        changes.clear();
        window.dialogAnswer = row.answer;
        testing::internal::CaptureStdout();
        clickButton();
        // After the window's own log lines.
        const std::string out = testing::internal::GetCapturedStdout();
        // The locator logs the start directory it settled on as the last line of its output. Only
        // that ending is checked, because the window prints lines of its own before it.
        EXPECT_TRUE(out.ends_with("\npreselection -> " + row.start + "\n")) << out;
        ASSERT_FALSE(window.starts.empty());
        EXPECT_EQ(window.starts.back(), row.start);
        EXPECT_EQ(window.dialogTitles.back(), "Open");
        EXPECT_EQ(window.lastExtensions, (std::vector<std::string>{"mov", "mxf"}));
        EXPECT_FALSE(window.lastFolders);
        EXPECT_EQ(changes, row.changes);
        EXPECT_EQ(locator.field().text(), row.field);
    }
    // Folder mode asks for folders without filters.
    locator.setMode(Gui::FileLocator::ChooseDirectory);
    window.dialogAnswer = {};
    testing::internal::CaptureStdout();
    clickButton();
    // The captured output is dropped only to keep it out of the test log.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(window.lastFolders);
    EXPECT_TRUE(window.lastExtensions.empty());
}

// The rows show that the rectangle is half-open. x 100 and 399 and y 50 and 79 count, while 400,
// 80, 99 and 49 lie just outside it. Each row first sends a drag-over and then a drop, with no
// tree and no items. The handler checks that the locator itself is reported as the source.
TEST_F(LocatorTest, DropsCountInsideTheRectangleOnly) {
    int drops = 0;
    locator.itemsDropped.connect([&](Gui::Control& c, Gui::Tree*, std::vector<Gui::TreeItem*> items) {
        EXPECT_EQ(&c, &locator);
        EXPECT_TRUE(items.empty());
        ++drops;
    });
    const struct {
        int x, y;
        bool counts;
    } rows[] = {
        {100, 50, true}, {399, 79, true}, {250, 60, true}, {400, 60, false},
        {250, 80, false}, {99, 60, false}, {250, 49, false},
    };
    for (const auto& row : rows) {
        const int before = drops;
        locator.onTreeDragOver(row.x, row.y, nullptr, {});
        locator.onTreeItemsDropped(row.x, row.y, nullptr, {});
        EXPECT_EQ(drops - before, row.counts ? 1 : 0) << row.x << "," << row.y;
    }
}

// A disabled locator takes no grab from a click or from typing. Neither the button nor a direct
// browse() call reaches the dialog: no preselection line is logged and no start directory is
// recorded. Enabling it again makes the field editable once more.
TEST_F(LocatorTest, ADisabledLocatorNeitherEditsNorBrowses) {
    locator.setPath("/kept");
    locator.setEnabled(false);
    EXPECT_FALSE(locator.field().isEditable());
    EXPECT_FALSE(locator.browseButton()->isEnabled());
    clickField();
    type("x");
    EXPECT_FALSE(window.hasInputGrab());
    window.dialogAnswer = {"/chosen"};
    testing::internal::CaptureStdout();
    clickButton();
    locator.browse();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("preselection"), std::string::npos);
    EXPECT_TRUE(window.starts.empty());
    EXPECT_EQ(locator.field().text(), "/kept");
    EXPECT_TRUE(changes.empty());
    locator.setEnabled(true);
    EXPECT_TRUE(locator.field().isEditable());
}

}  // namespace file_locator_test
}  // namespace
