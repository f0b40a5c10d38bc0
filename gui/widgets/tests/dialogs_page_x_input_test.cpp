// The "dialogs" page driven by real X input (xdotool) on an X server of the process's own:
// multi-byte characters typed into a field, the system clipboard between two fields, a
// selection dragged and one extended with Shift-clicks, the dialog dragged with the mouse,
// and the recording kept for the replay tests. The tests skip where xdotool or Xvfb is
// missing (scripts/install-deps installs both).
// FERRULE_KEEP_RECORDING=<path> copies the recording there (to refresh the kept one in
// gui/widgets/tests/data/ on purpose, together with its last frame).
#include "gui/core/font.h"
#include "gui/testing/harness/dialogs_page.h"
#include "gui/widgets/button.h"
#include "gui/widgets/dialog.h"
#include "gui/widgets/label.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/tests/x_input_page.h"
#include "gui/widgets/text_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using Gui::harness::DialogsPage;

const std::string kTyped = "a\xC3\xA9\xE2\x82\xAC";  // "aé€"

class DialogsPageXInput : public harness_test::XInputPageTest {
protected:
    void SetUp() override {
        startPage("dialogs");
        if (h == nullptr) return;
        page = dynamic_cast<DialogsPage*>(h->window.pageObject());
        ASSERT_NE(page, nullptr);
    }

    // The window point of a field at the start of its character at byte `index` (on its
    // middle row), measured with the font the field draws with.
    std::pair<int, int> at(Gui::TextField& field, size_t index) {
        const std::string text = field.text();
        const int32_t pixel = h->window.defaultFont()->textWidthUtf8(text.data(), index);
        return {field.x() + field.margin() + pixel - field.scrollOffset(), field.y() + field.height() / 2};
    }
    void clickAt(Gui::TextField& field, size_t index) {
        const auto [x, y] = at(field, index);
        click(x, y);
    }
    std::string selected(Gui::TextField& field) {
        const int32_t anchor = field.anchorIndex();
        const int32_t caret = field.caretIndex();
        if (anchor < 0) return "";
        return field.text().substr(std::min(anchor, caret), std::abs(anchor - caret));
    }

    DialogsPage* page = nullptr;
};

// Made the way the kept recording gui/widgets/tests/data/dialogs_recording.xml was made.
// Left out of it: Esc, which stops a recording; drag selections, since a replayed move carries
// button 2 while the field follows moves with button 0; and Shift-clicks, since the file keeps
// no modifier state for mouse events.
TEST_F(DialogsPageXInput, RealInputIsRecordedWithAScreenshotAfterEachStep) {
    const auto screenshot = [&] { recordScreenshot(true); };
    const auto step = [&](int x, int y) {
        click(x, y);
        idle(400);
    };
    ASSERT_NO_FATAL_FAILURE(startRecording());
    // The dialog opens with its field focused; a press on its title takes the focus away, the
    // next one drags it.
    step(60, 23);
    Gui::Dialog& dialog = *page->dialog;
    ASSERT_TRUE(dialog.isVisible());
    screenshot();
    step(dialog.x() + 180, dialog.y() + 15);
    drag(dialog.x() + 180, dialog.y() + 15, dialog.x() + 120, dialog.y() + 75);
    EXPECT_EQ(dialog.x(), (DialogsPage::kWidth - dialog.width()) / 2 - 60);
    screenshot();
    step(page->dialogField->x() + 100, page->dialogField->y() + 10);
    type("clip " + kTyped);
    screenshot();
    xdo({"key", "Return"});
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(page->status->text(), "closed: clip " + kTyped);
    screenshot();
    // The message box, closed by its "Ok".
    step(170, 23);
    ASSERT_TRUE(page->message->isVisible());
    screenshot();
    Gui::Button& ok = *page->message->firstButton();
    step(ok.x() + ok.width() / 2, ok.y() + ok.height() / 2);
    EXPECT_FALSE(page->message->isVisible());
    EXPECT_EQ(page->status->text(), "ok");
    screenshot();
    // Typing, Backspace, Ctrl+A and Delete in the page's field.
    Gui::TextField& field = *page->field;
    step(280, field.y() + field.height() / 2);
    type(" 12");
    xdo({"key", "BackSpace"});
    EXPECT_EQ(field.text(), "Editable text 1");
    screenshot();
    xdo({"key", "ctrl+a"});
    screenshot();
    xdo({"key", "Delete"});
    EXPECT_EQ(field.text(), "");
    pointTo(600, 400);
    screenshot();

    const std::vector<Gui::TestEvent> events = stopRecording(DialogsPage::kWidth, DialogsPage::kHeight);
    std::map<std::string, int> keysTo;
    std::vector<std::string> buttonsPressed;
    int screenshots = 0;
    for (const Gui::TestEvent& e : events) {
        if (e.action == Gui::KEY_PRESS) ++keysTo[e.typeName];
        if (e.action == Gui::MOUSE_LEFT_PRESSED && e.hasParam(Gui::TAG_TEXT))
            buttonsPressed.push_back(e.paramValue(Gui::TAG_TEXT));
        if (e.action == Gui::SCREENSHOT) ++screenshots;
    }
    EXPECT_EQ(screenshots, 9);
    EXPECT_EQ(buttonsPressed, (std::vector<std::string>{"Rename...", "Message...", "Ok"}));
    EXPECT_GE(keysTo["Text Field"], 8);
}

TEST_F(DialogsPageXInput, TypedMultiByteCharactersAreStoredAsTheirUtf8Bytes) {
    Gui::TextField& field = *page->field;
    click(250, field.y() + field.height() / 2);
    ASSERT_TRUE(field.hasFocus());
    xdo({"key", "ctrl+a", "Delete"});
    ASSERT_EQ(field.text(), "");
    type(kTyped);
    EXPECT_EQ(field.text(), kTyped);
    EXPECT_EQ(field.caretIndex(), 6);
    // Backspace takes the whole '€', Left steps over the whole 'é'.
    xdo({"key", "BackSpace", "Left"});
    EXPECT_EQ(field.text(), "a\xC3\xA9");
    EXPECT_EQ(field.caretIndex(), 1);
    // The read-only field takes no typing.
    click(250, page->readOnlyField->y() + page->readOnlyField->height() / 2);
    ASSERT_TRUE(page->readOnlyField->hasFocus());
    type(kTyped);
    EXPECT_EQ(page->readOnlyField->text(), "Read-only text");
}

TEST_F(DialogsPageXInput, TextCopiedInOneFieldPastesInTheOtherThroughTheSystemClipboard) {
    Gui::TextField& readOnly = *page->readOnlyField;
    Gui::TextField& field = *page->field;
    // A double click selects the whole read-only text, and Ctrl+C copies it there too.
    pointTo(200, readOnly.y() + readOnly.height() / 2);
    xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    EXPECT_EQ(selected(readOnly), "Read-only text");
    xdo({"key", "ctrl+c"});
    std::string clipboard;
    ASSERT_TRUE(h->application.clipboardText(clipboard));
    EXPECT_EQ(clipboard, "Read-only text");
    idle(400);
    click(300, field.y() + field.height() / 2);  // past the text's end
    xdo({"key", "ctrl+v"});
    EXPECT_EQ(field.text(), "Editable textRead-only text");
    EXPECT_EQ(field.caretIndex(), static_cast<int32_t>(field.text().size()));

    // Multi-byte text from the field into the dialog's field; Enter closes the dialog with it.
    xdo({"key", "ctrl+a", "Delete"});
    type(kTyped);
    xdo({"key", "ctrl+a", "ctrl+c"});
    click(60, 23);  // "Rename..."
    ASSERT_TRUE(page->dialog->isVisible());
    ASSERT_TRUE(page->dialogField->hasFocus());
    xdo({"key", "ctrl+v"});
    EXPECT_EQ(page->dialogField->text(), kTyped);
    xdo({"key", "Return"});
    EXPECT_FALSE(page->dialog->isVisible());
    EXPECT_EQ(page->status->text(), "closed: " + kTyped);
    EXPECT_FALSE(h->window.hasInputGrab());
}

TEST_F(DialogsPageXInput, ADraggedSelectionFollowsThePointerEitherWay) {
    Gui::TextField& field = *page->field;
    struct Case {
        const char* name;
        size_t from, to;
        const char* selection;
    };
    const Case cases[] = {
        {"rightwards", 2, 8, "itable"},
        {"leftwards", 12, 4, "able tex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [fromX, y] = at(field, c.from);
        const auto [toX, unused] = at(field, c.to);
        idle(400);
        drag(fromX, y, toX, y);
        EXPECT_EQ(field.anchorIndex(), static_cast<int32_t>(c.from));
        EXPECT_EQ(field.caretIndex(), static_cast<int32_t>(c.to));
        EXPECT_EQ(selected(field), c.selection);
        EXPECT_TRUE(field.hasFocus());
    }
    // Past the field's right edge the selection runs to the end; typing replaces it.
    const auto [fromX, y] = at(field, 9);
    idle(400);
    drag(fromX, y, 500, y + 40);
    EXPECT_EQ(selected(field), "text");
    type(kTyped);
    EXPECT_EQ(field.text(), "Editable " + kTyped);
}

TEST_F(DialogsPageXInput, AShiftClickExtendsTheSelectionAndAPlainClickCollapsesIt) {
    Gui::TextField& field = *page->field;
    const auto shiftClickAt = [&](size_t index) {
        idle(400);
        const auto [x, y] = at(field, index);
        pointTo(x, y);
        xdo({"keydown", "shift"});
        xdo({"click", "1"});
        xdo({"keyup", "shift"});
    };
    // Without a selection there is no anchor to keep: a Shift-click only moves the caret.
    clickAt(field, 2);
    EXPECT_EQ(field.caretIndex(), 2);
    EXPECT_EQ(field.anchorIndex(), -1);
    shiftClickAt(8);
    EXPECT_EQ(field.caretIndex(), 8);
    EXPECT_EQ(field.anchorIndex(), -1);
    // A dragged selection keeps its anchor: Shift-clicks extend it, or turn it back past it.
    idle(400);
    drag(at(field, 2).first, at(field, 2).second, at(field, 4).first, at(field, 4).second);
    ASSERT_EQ(selected(field), "it");
    shiftClickAt(8);
    EXPECT_EQ(field.anchorIndex(), 2);
    EXPECT_EQ(field.caretIndex(), 8);
    shiftClickAt(12);
    EXPECT_EQ(selected(field), "itable tex");
    shiftClickAt(0);
    EXPECT_EQ(selected(field), "Ed");
    idle(400);
    clickAt(field, 5);
    EXPECT_EQ(field.anchorIndex(), -1);
    EXPECT_EQ(field.caretIndex(), 5);
}

TEST_F(DialogsPageXInput, TheDialogFollowsTheRealMouseAndStaysInsideTheWindow) {
    click(60, 23);  // "Rename..."
    Gui::Dialog& dialog = *page->dialog;
    ASSERT_TRUE(dialog.isVisible());
    const int32_t left = (DialogsPage::kWidth - dialog.width()) / 2;
    const int32_t top = (DialogsPage::kHeight - dialog.height()) / 2;
    ASSERT_EQ(dialog.x(), left);
    ASSERT_EQ(dialog.y(), top);
    // The dialog's field has the focus: the first press outside it only takes that away (the
    // field takes part in the press, so no drag starts).
    click(left + 180, top + 15);
    EXPECT_FALSE(page->dialogField->hasFocus());
    // Held by its title bar, 180 pixels from its left edge and 15 from its top.
    drag(left + 180, top + 15, left + 80, top + 55);
    EXPECT_EQ(dialog.x(), left - 100);
    EXPECT_EQ(dialog.y(), top + 40);
    EXPECT_FALSE(dialog.isDragging());
    // Beyond the window's edges it stops at them.
    drag(dialog.x() + 180, dialog.y() + 15, 630, 435);
    EXPECT_EQ(dialog.x(), DialogsPage::kWidth - dialog.width());
    EXPECT_EQ(dialog.y(), DialogsPage::kHeight - dialog.height());
    drag(dialog.x() + 180, dialog.y() + 15, 5, 5);
    EXPECT_EQ(dialog.x(), 0);
    EXPECT_EQ(dialog.y(), 0);
    // A press on its button starts no drag: the pointer moves within "Cancel", which then
    // closes the dialog where it is.
    drag(dialog.x() + 285, dialog.y() + 123, dialog.x() + 315, dialog.y() + 130);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.x(), 0);
    EXPECT_EQ(page->status->text(), "closed: ");
}

}  // namespace
