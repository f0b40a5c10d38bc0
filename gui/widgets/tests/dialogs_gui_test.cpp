// The dialogs, message boxes and text fields with the harness skin on a display: the box's
// size formula and text positions, a long text scrolling in a narrow field, caret pixels over
// multi-byte characters, the clipboard shortcuts through the application, a frame of the
// "dialogs" page with its dialog and a box open, and the page's kept recording replayed in
// process and through the harness program.
#include "foundation/tests/scoped_env.h"
#include "gui/core/font.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/png_image.h"
#include "gui/testing/harness/dialogs_page.h"
#include "gui/widgets/button.h"
#include "gui/widgets/dialog.h"
#include "gui/widgets/label.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/tests/harness_suite.h"
#include "gui/widgets/tests/text_field_keys.h"
#include "gui/widgets/text_field.h"
#include "testing/gui/gui_fixtures.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace {
namespace dialogs_gui_test {

using text_field_test::command;
using text_field_test::KeyRow;
using text_field_test::typed;

// Starts one harness on the "dialogs" page for the whole suite and stops it after the last test.
// The window and page are shared by every test, so each test hides what it shows.
class DialogsGuiTest : public harness_test::HarnessSuite {
protected:
    static void SetUpTestSuite() { startHarness("dialogs"); }
    static void TearDownTestSuite() { stopHarness(); }

    Gui::Window& window() { return h->window; }
    // Throws std::bad_cast if the harness shows any page but the dialogs page.
    Gui::harness::DialogsPage& page() { return dynamic_cast<Gui::harness::DialogsPage&>(*h->window.pageObject()); }
};

TEST_F(DialogsGuiTest, TheBoxSizesItselfToItsTexts) {
    Gui::GuiMessageBox box(&window(), false);
    Gui::Png* icon = dynamic_cast<Gui::KelmResource&>(*window().resources()).image("IconErrorLarge");
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->width(), 32);
    const int32_t detailLine = window().messageBoxSmallFont()->size();
    // Four cases: no icon or the 32-pixel icon, each with a detail line and with an empty one.
    for (Gui::Png* withIcon : {static_cast<Gui::Png*>(nullptr), icon}) {
        SCOPED_TRACE(withIcon != nullptr ? "with icon" : "without icon");
        for (const std::string detail : {"A detail line", ""}) {
            box.showMessage("Title", "A message line", detail, withIcon, "Ok");
            Gui::Label& message = box.messageLabel();
            Gui::Label& detailLabel = box.detailLabel();
            Gui::Label& iconLabel = box.iconLabel();
            // Texts start at 94 beside an icon and at 36 without one.
            const int32_t textX = withIcon != nullptr ? 94 : 36;
            EXPECT_EQ(message.x(false), textX);
            EXPECT_EQ(detailLabel.isVisible(), !detail.empty());
            if (!detail.empty()) {
                EXPECT_EQ(detailLabel.x(false), textX);
            }
            // An empty detail still reserves a line's height.
            EXPECT_GT(detailLabel.height(), 0);
            // 66 pixels of sides without an icon, or 32 + 92 = 124 with one, plus the wider of the
            // two texts.
            const int32_t width = (withIcon != nullptr ? 32 + 92 : 66) + std::max(message.width(), detailLabel.width());
            // The taller of the text column, with two small-font lines of spacing, and the icon
            // plus 32, then 34 + the button's height + 72 for the button row.
            const int32_t height = std::max(message.height() + 40 + detailLabel.height() + 2 * detailLine,
                                             iconLabel.height() + 32) +
                                   34 + box.firstButton()->height() + 72;
            EXPECT_EQ(box.width(), width);
            EXPECT_EQ(box.height(), height);
            // A lone button sits 30 pixels from the box's right edge.
            EXPECT_EQ(box.firstButton()->x(false), width - 30 - 80);
            // Hidden before the next case, so the next show starts from a hidden box.
            box.setVisible(false);
        }
    }
}

// Every line of a label's text, measured as the label draws it.
int32_t widestLine(Gui::Label& label) {
    // Starts at 0, so a label with no text measures 0.
    int32_t widest = 0;
    const std::string text = label.text();
    for (std::string_view line : Gui::LabelBase::splitLines(text))
        widest = std::max(widest, label.textWidth(std::string(line)));
    return widest;
}

std::string withoutBreaks(std::string text) {
    // Removes line breaks and spaces, so a wrapped text compares equal to its source wherever the
    // wrapping broke it or removed spaces.
    std::erase(text, '\n');
    std::erase(text, ' ');
    return text;
}

// A box never grows past its window: a path of 256 bytes, in the message and in the detail,
// with and without an icon, wraps within the window, every character still shown; lines too
// many for the window's height end in "..."; the buttons stay inside the box and the box
// inside the window. A box whose texts just fit keeps the size its texts give it.
TEST_F(DialogsGuiTest, ABoxNeverGrowsPastItsWindow) {
    Gui::GuiMessageBox box(&window(), false);
    Gui::Png* icon = dynamic_cast<Gui::KelmResource&>(*window().resources()).image("IconErrorLarge");
    const std::string path = "/home/user/recordings/take_" + std::string(241, 'x') + "_final.xml";
    // The last path component is "take_" (5) + 241 + "_final.xml" (10) = 256 bytes.
    ASSERT_EQ(path.size() - path.rfind('/') - 1, 256u);
    const std::string failure = "Failed to write file '" + path + "': File name too long";
    const std::string kept = "The recording is kept in '" + path +
                             "' while the program runs, until it is saved (Save in the automation panel) or the "
                             "next recording starts.";
    std::string manyLines;
    // Forty lines, more than the window's height can show.
    for (int i = 0; i < 40; ++i) manyLines += "Line " + std::to_string(i) + " of a long report\n";
    struct Row {
        const char* what;
        std::string message;
        std::string detail;
        Gui::Png* icon;
        bool twoButtons;
        bool cut;  // lines give way to "..."
    };
    const Row rows[] = {
        {"a long path in the message", failure, "", nullptr, false, false},
        {"and in the detail", failure, kept, nullptr, false, false},
        {"with an icon", failure, kept, icon, false, false},
        {"a question", "Replace '" + path + "'?", "", nullptr, true, false},
        {"lines too many for the window", "A report", manyLines + failure, nullptr, false, true},
    };
    // The client area is the bound every box and every text line is checked against.
    const int32_t windowWidth = window().clientWidth();
    const int32_t windowHeight = window().clientHeight();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.twoButtons)
            box.showQuestion("Save Gui Test", row.message, row.detail, row.icon, true, "Yes", "No");
        else
            box.showMessage("Save Gui Test", row.message, row.detail, row.icon, "Ok");
        EXPECT_EQ(box.message(), row.message);
        EXPECT_EQ(box.detail(), row.detail);
        EXPECT_GE(box.x(false), 0);
        EXPECT_GE(box.y(false), 0);
        EXPECT_LE(box.x(false) + box.width(), windowWidth);
        EXPECT_LE(box.y(false) + box.height(), windowHeight);
        // The same side widths as the size formula, taken from the window's width instead of the
        // box's.
        const int32_t room = windowWidth - (row.icon != nullptr ? 32 + 92 : 66);
        EXPECT_LE(widestLine(box.messageLabel()), room);
        EXPECT_LE(widestLine(box.detailLabel()), room);
        // A text that is not cut must have wrapped onto more than one line.
        if (!row.cut) EXPECT_GT(Gui::LabelBase::splitLines(box.messageLabel().text()).size(), 1u);
        // The second button is checked only for questions; the null entry is skipped.
        for (Gui::Button* button : {box.firstButton(), row.twoButtons ? box.secondButton() : nullptr}) {
            if (button == nullptr) continue;
            EXPECT_GE(button->x(false), 0);
            EXPECT_LE(button->x(false) + button->width(), box.width());
            EXPECT_LE(button->y(false) + button->height(), box.height());
            // Below the texts.
            EXPECT_GE(button->y(false), box.detailLabel().y(false) + box.detailLabel().height());
            EXPECT_GE(button->y(false), box.messageLabel().y(false) + box.messageLabel().height());
        }
        if (row.cut) {
            // The cut text ends in "...", and its first 200 characters, breaks removed, must be a
            // prefix of the full lines.
            EXPECT_TRUE(box.detailLabel().text().ends_with("...")) << box.detailLabel().text();
            EXPECT_TRUE(withoutBreaks(manyLines).starts_with(withoutBreaks(box.detailLabel().text()).substr(0, 200)));
        } else {
            // Every character of the message and of the detail is still shown.
            EXPECT_EQ(withoutBreaks(box.messageLabel().text()), withoutBreaks(row.message));
            EXPECT_EQ(withoutBreaks(box.detailLabel().text()), withoutBreaks(row.detail));
        }
        box.setVisible(false);
    }

    // Texts as wide as the room keep their line and the box its size; a letter more wraps.
    std::string fits;
    while (box.messageLabel().textWidth(fits + "i") <= windowWidth - 66) fits += "i";
    box.showMessage("Title", fits, "", nullptr, "Ok");
    EXPECT_EQ(box.messageLabel().text(), fits);
    // The box keeps exactly the width the text gives it.
    EXPECT_EQ(box.width(), 66 + box.messageLabel().textWidth(fits));
    box.setVisible(false);
    box.showMessage("Title", fits + "i", "", nullptr, "Ok");
    // One letter more wraps: the extra "i" is alone on a second line.
    EXPECT_EQ(box.messageLabel().text(), fits + "\ni");
    EXPECT_LE(box.width(), windowWidth);
    box.setVisible(false);
}

// The handler's box after a failed save of a name of 256 bytes, as the user sees it: title,
// the whole text and the button inside the window.
TEST_F(DialogsGuiTest, AnErrorAboutALongNameFitsTheWindow) {
    Gui::GuiMessageBox box(&window(), false);
    const std::string path = "/home/user/recordings/take_" + std::string(241, 'x') + "_final.xml";
    box.showMessage("Save Gui Test", "Failed to write file '" + path + "': File name too long",
                    "The recording is kept in '/home/user/tmpGuiTestFile-host-4242-0.xml' while the program runs, "
                    "until it is saved (Save in the automation panel) or the next recording starts.",
                    nullptr, "Ok");
    // Grabbed while the box is shown; the box is hidden before the comparison, so a mismatch still
    // leaves the shared window without it.
    const fixtures::RgbaImage frame = h->grabFrame();
    box.setVisible(false);
    // Compared against the stored image within a tolerance scaled to the frame's size.
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/dialogs_long_path.png", frame,
                                harness_test::goldenTolerance(frame.width, frame.height));
}

TEST_F(DialogsGuiTest, ALongTextScrollsAndTheCaretStaysInside) {
    Gui::TextField field(&page());
    // Exactly one line high, as tall as the field's image.
    field.setSize(100, field.imageHeight());
    // Three hundred "i" are far wider than 100 pixels, so focusing scrolls.
    field.setText(std::string(300, 'i'));
    field.setFocus(true);
    EXPECT_GT(field.scrollOffset(), 0);
    // The caret must stay within the field's width less a margin on each side.
    const int32_t room = 100 - 2 * field.margin();
    EXPECT_LE(field.caretPixel() - field.scrollOffset(), room);
    EXPECT_GE(field.caretPixel() - field.scrollOffset(), 0);
    Gui::KeyEvent typeOne(0, 0, typed("i"), 0);
    field.keyDownEvent(typeOne);
    EXPECT_LE(field.caretPixel() - field.scrollOffset(), room);
    Gui::KeyEvent home(0, 0, command(Gui::KeyLeft), Gui::ModifierCtrl);
    // Ctrl+Left returns to the start of the text, scrolling back to 0.
    field.keyDownEvent(home);
    EXPECT_EQ(field.scrollOffset(), 0);
    EXPECT_EQ(field.caretPixel(), 0);
}

TEST_F(DialogsGuiTest, TheCaretPixelFollowsEachCharacter) {
    Gui::TextField field(&page());
    field.setSize(300, field.imageHeight());
    // Characters of 1, 2 and 3 bytes, so the caret steps to byte ends 1, 3 and 6.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC";
    const Gui::Font& font = *window().defaultFont();
    field.setText(text);
    field.setFocus(true);
    Gui::KeyEvent home(0, 0, command(Gui::KeyLeft), Gui::ModifierCtrl);
    field.keyDownEvent(home);
    for (size_t end : {1u, 3u, 6u}) {
        Gui::KeyEvent right(0, 0, command(Gui::KeyRight), 0);
        // Each Right moves over one whole character, never into the middle of its bytes.
        field.keyDownEvent(right);
        EXPECT_EQ(field.caretIndex(), static_cast<int32_t>(end));
        // The caret's pixel is the font's width of the text up to the caret's byte.
        EXPECT_EQ(field.caretPixel(), font.textWidthUtf8(text.data(), end)) << end;
        // A press at that pixel finds the same place.
        const Gui::Xy<int> back = field.caretFromX(field.margin() + field.caretPixel());
        EXPECT_EQ(back.y, static_cast<int32_t>(end));
    }
    // The three-byte character has a width of its own, so the last step moves the caret.
    EXPECT_GT(font.textWidthUtf8(text.data(), 6), font.textWidthUtf8(text.data(), 3));
    // An invalid byte measures as '?', here and in caretFromX.
    field.setText("\xFF\xFF");
    field.setFocus(true);
    EXPECT_EQ(field.caretPixel(), 2 * font.advance('?'));
    EXPECT_EQ(field.caretFromX(field.margin() + 2 * font.advance('?')).y, 2);
}

TEST(TextFieldClipboard, ShortcutsGoThroughTheFieldsApplication) {
    // HOME points to a temporary directory for the application's lifetime.
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    fixtures::TestApplication application;
    fixtures::TestWindow window(&application);
    Gui::TextField field(&window);
    // Every row holds Ctrl.
    const uint8_t C = Gui::ModifierCtrl;
    struct Row {
        KeyRow key;
        bool readOnly;
        std::string clipboardBefore;
        std::string clipboardAfter;
    };
    const Row rows[] = {
        {{"Ctrl+C without a selection", "hello", 2, -1, typed("c"), C, "hello", 2, -1, ""}, false, "kept", "kept"},
        {{"Ctrl+C", "hello", 4, 1, typed("c"), C, "hello", 4, 1, ""}, false, "", "ell"},
        {{"Ctrl+X", "hello", 1, 4, typed("x"), C, "ho", 1, -1, "changed"}, false, "", "ell"},
        {{"Ctrl+V", "ab", 1, -1, typed("v"), C, "aXYb", 3, -1, "changed"}, false, "XY", "XY"},
        {{"Ctrl+V over a selection", "hello", 4, 1, typed("v"), C, "h\xE2\x82\xACo", 4, -1, "changed"}, false,
         "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {{"Ctrl+V of an empty clipboard", "ab", 1, -1, typed("v"), C, "ab", 1, -1, ""}, false, "", ""},
        {{"read-only Ctrl+C", "hello", 4, 1, typed("c"), C, "hello", 4, 1, ""}, true, "", "ell"},
        {{"read-only Ctrl+X copies only", "hello", 4, 1, typed("x"), C, "hello", 4, 1, ""}, true, "", "ell"},
        {{"read-only Ctrl+V", "ab", 1, -1, typed("v"), C, "ab", 1, -1, ""}, true, "XY", "XY"},
    };
    for (const Row& row : rows) {
        field.setReadOnly(row.readOnly);
        // The same field serves every row; the clipboard is reset before each key.
        application.clipboard = row.clipboardBefore;
        text_field_test::runRow(field, row.key);
        // Only the clipboard is compared here; the field's own checks come from the row's key
        // part.
        EXPECT_EQ(application.clipboard, row.clipboardAfter) << row.key.what;
    }
}

TEST_F(DialogsGuiTest, ThePageWithItsDialogAndABox) {
    // Clicks the page's button as its handler would see it; the dialog must show with its field
    // focused.
    page().openDialog->clicked(*page().openDialog);
    ASSERT_TRUE(page().dialog->isVisible());
    EXPECT_TRUE(page().dialogField->hasFocus());
    // Typed through the window, so the keys reach the grabbing dialog's focused field.
    for (const char* text : {"n", "e", "w"}) {
        Gui::KeyEvent key(0, 0, typed(text), 0);
        window().keyDownEvent(key);
    }
    const fixtures::RgbaImage withDialog = h->grabFrame();
    Gui::KeyEvent enter(0, 0, command(Gui::KeyEnter), 0);
    // Enter closes the dialog, and the page's status reports the typed text.
    window().keyDownEvent(enter);
    EXPECT_FALSE(page().dialog->isVisible());
    EXPECT_EQ(page().status->text(), "closed: new");

    page().openMessage->clicked(*page().openMessage);
    ASSERT_TRUE(page().message->isVisible());
    const fixtures::RgbaImage withBox = h->grabFrame();
    // Enter answers the box's "Ok", after which nothing holds the input grab.
    window().keyDownEvent(enter);
    EXPECT_EQ(page().status->text(), "ok");
    EXPECT_FALSE(window().hasInputGrab());
    // The frames are compared only after the state checks, at the page's width.
    ASSERT_EQ(withDialog.width, Gui::harness::DialogsPage::kWidth);
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/dialogs_rename.png", withDialog,
                                harness_test::goldenTolerance(withDialog.width, withDialog.height));
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/dialogs_message.png", withBox,
                                harness_test::goldenTolerance(withBox.width, withBox.height));
}

}  // namespace dialogs_gui_test
}  // namespace

namespace {
namespace dialogs_gui_test {

// The stored recording, shared by both replay tests.
const std::string kKept = std::string(FERRULE_TEST_DATA_DIR) + "/dialogs_recording.xml";

// The kept recording (made from real X input by dialogs_page_x_input_test.cpp): the dialog
// opened, dragged, typed into ("clip aé€") and closed with Enter; the message box's "Ok";
// typing, Backspace, Ctrl+A and Delete in the page's field; a screenshot after each step that
// the replay compares.
TEST(DialogsRecording, ReplaysInProcessWithEveryScreenshotEqual) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    harness_test::Harness h("dialogs");
    harness_test::replayRecording(h, kKept, home);
    auto* page = dynamic_cast<Gui::harness::DialogsPage*>(h.window.pageObject());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->dialog->isVisible());
    EXPECT_EQ(page->dialogField->text(), "clip a\xC3\xA9\xE2\x82\xAC");
    // The dialog ends 60 pixels left of centred.
    EXPECT_EQ(page->dialog->x(), (Gui::harness::DialogsPage::kWidth - page->dialog->width()) / 2 - 60);
    EXPECT_EQ(page->status->text(), "ok");
    // Ctrl+A and Delete leave the page's field empty.
    EXPECT_EQ(page->field->text(), "");
    const fixtures::RgbaImage last = h.grabFrame();
    ASSERT_EQ(last.width, Gui::harness::DialogsPage::kWidth);
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/dialogs_last_frame.png", last,
                                harness_test::goldenTolerance(last.width, last.height));
}

TEST(DialogsRecording, ReplaysThroughTheHarnessProgram) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    // Cleared so the harness program does not inherit this test's shard settings.
    env.set("GTEST_TOTAL_SHARDS", nullptr);
    env.set("GTEST_SHARD_INDEX", nullptr);
    // Runs the harness program on the same recording, with HOME set to the temporary directory.
    harness_test::expectHarnessProgramReplays(GUI_HARNESS_PATH, "dialogs", kKept, home);
}

}  // namespace dialogs_gui_test
}  // namespace
