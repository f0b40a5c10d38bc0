// Gui::TextField without a display: the key table, UTF-8 steps, a refusing acceptsText,
// focus and the mouse rules, on a window without skin (every width is 0, so a press puts
// the caret at the end of the text).
#include "gui/widgets/text_field.h"

#include "gui/widgets/tests/text_field_keys.h"
#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace text_field_cases {

using text_field_test::command;
using text_field_test::KeyRow;
using text_field_test::typed;

// Short names keep each table row on one line.
constexpr uint8_t S = Gui::ModifierShift;
constexpr uint8_t C = Gui::ModifierCtrl;
constexpr uint8_t A = Gui::ModifierAlt;

class TextFieldTest : public ::testing::Test {
protected:
    TextFieldTest() : window(nullptr), field(&window) {
        field.setPosition(100, 50, true);
        field.setSize(200, 24);
    }

    // Declared before field, so the window exists when the field is built on it.
    fixtures::TestWindow window;
    Gui::TextField field;
};

TEST_F(TextFieldTest, KeyTable) {
    // Caret and anchor are byte offsets, and an anchor of -1 means no selection. In the first row,
    // caret 4 and anchor 1 select "ell", and typing X leaves "hXo" with the caret after X at 2.
    const KeyRow rows[] = {
        {"typing replaces the selection", "hello", 4, 1, typed("X"), 0, "hXo", 2, -1, "changed"},
        {"typing inserts at the caret", "ab", 1, -1, typed("X"), 0, "aXb", 2, -1, "changed"},
        {"Backspace deletes the selection", "hello", 1, 4, command(Gui::KeyBackspace), 0, "ho", 1, -1, "changed"},
        {"Delete deletes the selection", "hello", 4, 1, command(Gui::KeyDelete), 0, "ho", 1, -1, "changed"},
        {"Backspace one back", "abc", 2, -1, command(Gui::KeyBackspace), 0, "ac", 1, -1, "changed"},
        {"Delete one forward", "abc", 1, -1, command(Gui::KeyDelete), 0, "ac", 1, -1, "changed"},
        {"Delete at the end", "abc", 3, -1, command(Gui::KeyDelete), 0, "abc", 3, -1, ""},
        {"Backspace at 0", "abc", 0, -1, command(Gui::KeyBackspace), 0, "abc", 0, -1, ""},
        {"Alt+Backspace over word and two spaces", "one word  ", 10, -1, command(Gui::KeyBackspace), A, "one ", 4,
         -1, "changed"},
        {"Alt+Backspace at a word's end", "one word", 8, -1, command(Gui::KeyBackspace), A, "one ", 4, -1,
         "changed"},
        {"Ctrl+Left to 0", "ab cd", 3, -1, command(Gui::KeyLeft), C, "ab cd", 0, -1, ""},
        {"Ctrl+Right to the end", "ab cd", 1, -1, command(Gui::KeyRight), C, "ab cd", 5, -1, ""},
        {"Alt+Left to the word start", "ab  cd", 6, -1, command(Gui::KeyLeft), A, "ab  cd", 4, -1, ""},
        {"Alt+Left over white space", "ab  cd", 4, -1, command(Gui::KeyLeft), A, "ab  cd", 0, -1, ""},
        {"Alt+Right to the word end", "ab  cd", 0, -1, command(Gui::KeyRight), A, "ab  cd", 2, -1, ""},
        {"Alt+Right over white space", "ab\t cd", 2, -1, command(Gui::KeyRight), A, "ab\t cd", 6, -1, ""},
        {"Left collapses to the selection start", "hello", 4, 1, command(Gui::KeyLeft), 0, "hello", 1, -1, ""},
        {"Right collapses to the selection end", "hello", 1, 4, command(Gui::KeyRight), 0, "hello", 4, -1, ""},
        {"Left at 0", "ab", 0, -1, command(Gui::KeyLeft), 0, "ab", 0, -1, ""},
        {"Shift+Right starts a selection", "abc", 1, -1, command(Gui::KeyRight), S, "abc", 2, 1, ""},
        {"Shift+Left back onto the anchor drops it", "abc", 2, 1, command(Gui::KeyLeft), S, "abc", 1, -1, ""},
        {"Shift+Ctrl+Right selects to the end", "abc", 1, -1, command(Gui::KeyRight), S | C, "abc", 3, 1, ""},
        {"Up and Down do nothing", "abc", 1, -1, command(Gui::KeyUp), 0, "abc", 1, -1, ""},
        {"F5 does nothing", "abc", 1, 2, command(Gui::KeyF1 + 4), 0, "abc", 1, 2, ""},
        {"Ctrl+A selects all", "abc", 1, -1, typed("a"), C, "abc", 3, 0, ""},
        {"Ctrl+A on empty text", "", 0, -1, typed("a"), C, "", 0, -1, ""},
        {"Ctrl+Shift+C does nothing", "abc", 1, -1, typed("C"), S | C, "abc", 1, -1, ""},
        {"Ctrl+Z does nothing", "abc", 1, -1, typed("z"), C, "abc", 1, -1, ""},
        // U+0161 ends in a's byte; with Ctrl held the key brings no text.
        {"Ctrl+\xC5\xA1 is no Ctrl+A", "abc", 1, -1, Gui::KeyEvent::KeyInfo{'a', {0, 0, 0, 0}, 0}, C, "abc", 1, -1, ""},
        {"Ctrl+Alt types", "ab", 1, -1, typed("@"), C | A, "a@b", 2, -1, "changed"},
        {"Enter only signals", "abc", 2, 1, command(Gui::KeyEnter), 0, "abc", 2, 1, "return"},
        {"Esc only signals", "abc", 1, -1, command(Gui::KeyEscape), 0, "abc", 1, -1, "escape"},
        {"Tab only signals", "abc", 1, -1, command(Gui::KeyTab), 0, "abc", 1, -1, "tab"},
        {"Shift+Tab", "abc", 1, -1, command(Gui::KeyTab), S, "abc", 1, -1, "tab+shift"},
    };
    // runRow re-prepares every row through setText, so no row depends on the state left by the one
    // before.
    for (const KeyRow& row : rows) text_field_test::runRow(field, row);
}

TEST_F(TextFieldTest, Utf8NeverSplits) {
    const std::string e = "\xC3\xA9";              // é
    const std::string euro = "\xE2\x82\xAC";        // €
    const std::string grin = "\xF0\x9F\x98\x80";    // U+1F600
    const std::string aee = "a" + e + euro;
    // Offsets count bytes. é is two bytes, so Right from 0 stops at 2. € is three, so Left from 4
    // in "x€" stops at 1. A lone 0xFF byte counts as one character.
    const KeyRow rows[] = {
        {"Right over é", e + "x", 0, -1, command(Gui::KeyRight), 0, e + "x", 2, -1, ""},
        {"Left over €", "x" + euro, 4, -1, command(Gui::KeyLeft), 0, "x" + euro, 1, -1, ""},
        {"Backspace over U+1F600", "a" + grin, 5, -1, command(Gui::KeyBackspace), 0, "a", 1, -1, "changed"},
        {"Delete over U+1F600", grin + "b", 0, -1, command(Gui::KeyDelete), 0, "b", 0, -1, "changed"},
        {"Shift+Right extends by é", aee, 1, -1, command(Gui::KeyRight), S, aee, 3, 1, ""},
        {"Shift+Right over a selection extends by €", aee, 3, 1, command(Gui::KeyRight), S, aee, 6, 1, ""},
        {"Shift+Left from the end takes €", aee, 6, -1, command(Gui::KeyLeft), S, aee, 3, 6, ""},
        {"a lone 0xFF is one character forward", "\xFF" "b", 0, -1, command(Gui::KeyRight), 0, "\xFF" "b", 1, -1,
         ""},
        {"a lone 0xFF is one character back", "b\xFF", 2, -1, command(Gui::KeyBackspace), 0, "b", 1, -1,
         "changed"},
        {"typing é", "ab", 1, -1, typed(e), 0, "a" + e + "b", 3, -1, "changed"},
        // U+010D and U+011B carry the codes of Enter and Esc: they are typed, no signal.
        {"typing c caron", "ab", 1, -1, Gui::KeyEvent::KeyInfo{13, {'\xC4', '\x8D', 0, 0}, 0}, 0, "a\xC4\x8D" "b", 3, -1,
         "changed"},
        {"typing e caron", "ab", 1, -1, Gui::KeyEvent::KeyInfo{27, {'\xC4', '\x9B', 0, 0}, 0}, 0, "a\xC4\x9B" "b", 3, -1,
         "changed"},
        {"typing U+1F600 (four bytes, no terminator)", "", 0, -1, typed(grin), 0, grin, 4, -1, "changed"},
        {"a key text cut inside a sequence keeps the whole ones", "x", 1, -1, typed("ab\xF0\x9F"), 0, "xab", 3, -1,
         "changed"},
        {"a key text of only a cut sequence types nothing", "x", 1, -1, typed("\xE2\x82"), 0, "x", 1, -1, ""},
        {"a lone 0xFF key text types nothing", "x", 1, -1, typed("\xFF"), 0, "x", 1, -1, ""},
        {"Num Lock over a selection changes nothing", "hello", 4, 1, Gui::KeyEvent::KeyInfo{0, {0, 0, 0, 0}, 0}, 0,
         "hello", 4, 1, ""},
    };
    // The last row's key brings neither text nor a command, yet runRow still requires it to be
    // consumed.
    for (const KeyRow& row : rows) text_field_test::runRow(field, row);
}

TEST_F(TextFieldTest, ReadOnlyKeepsTheTextButMoves) {
    field.setReadOnly(true);
    // Editing keys leave the text and the selection unchanged, while Left and Shift+Right still
    // move the caret. Every key, even a refused one, must be accepted.
    const KeyRow rows[] = {
        {"typing", "abc", 1, -1, typed("X"), 0, "abc", 1, -1, ""},
        {"Backspace", "abc", 2, -1, command(Gui::KeyBackspace), 0, "abc", 2, -1, ""},
        {"Backspace on a selection", "abc", 2, 1, command(Gui::KeyBackspace), 0, "abc", 2, 1, ""},
        {"Delete", "abc", 1, -1, command(Gui::KeyDelete), 0, "abc", 1, -1, ""},
        {"Ctrl+X", "abc", 2, 0, typed("x"), C, "abc", 2, 0, ""},
        {"Ctrl+V", "abc", 1, -1, typed("v"), C, "abc", 1, -1, ""},
        {"Left", "abc", 2, -1, command(Gui::KeyLeft), 0, "abc", 1, -1, ""},
        {"Shift+Right", "abc", 1, -1, command(Gui::KeyRight), S, "abc", 2, 1, ""},
    };
    for (const KeyRow& row : rows) text_field_test::runRow(field, row);
}

// Counts the redraws its objects ask for.
class CountingWindow : public fixtures::TestWindow {
public:
    using fixtures::TestWindow::TestWindow;
    // Counts redraw requests instead of drawing, so a test can tell whether a key asked for one.
    void update() override { ++updates; }
    int updates = 0;
};

TEST(TextFieldRedraw, BackspaceAtTheStartDrawsNothingWhileOtherKeysRedraw) {
    CountingWindow window(nullptr);
    Gui::TextField field(&window);
    struct Case {
        const char* what;
        int32_t caret;
        Gui::KeyEvent::KeyInfo key;
        bool redraws;
    };
    // Only Backspace at 0 asks for no redraw. Left and Delete at 0 change nothing either, yet they
    // still redraw.
    const Case cases[] = {
        {"Backspace at 0", 0, command(Gui::KeyBackspace), false},
        {"Backspace at 1", 1, command(Gui::KeyBackspace), true},
        {"Left at 0", 0, command(Gui::KeyLeft), true},
        {"Delete at 0", 0, command(Gui::KeyDelete), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        field.setText("abc");
        field.setFocus(true);
        Gui::KeyEvent home(0, 0, command(Gui::KeyLeft), C);
        field.keyDownEvent(home);
        for (int32_t i = 0; i < c.caret; ++i) {
            Gui::KeyEvent right(0, 0, command(Gui::KeyRight), 0);
            field.keyDownEvent(right);
        }
        // Cleared after the setup keys, so only the tested key's redraws are counted.
        window.updates = 0;
        Gui::KeyEvent event(0, 0, c.key, 0);
        field.keyDownEvent(event);
        EXPECT_TRUE(event.isAccepted());
        EXPECT_EQ(window.updates > 0, c.redraws);
    }
}

// Records each text an edit would produce and refuses it. The field should then leave its text,
// caret and anchor alone.
class Refusing : public Gui::TextField {
public:
    using Gui::TextField::TextField;
    bool acceptsText(const std::string& candidate) override {
        asked.push_back(candidate);
        return false;
    }
    std::vector<std::string> asked;
};

TEST(TextFieldRefusal, ARefusedEditChangesNothingEmitsNothingAndConsumesTheKey) {
    fixtures::TestWindow window(nullptr);
    Refusing field(&window);
    field.setText("hello");
    field.setFocus(true);
    // setFocus put the caret at the end (5), so Shift+Left selects "o": caret 4, anchor 5.
    Gui::KeyEvent selectLeft(0, 0, command(Gui::KeyLeft), S);
    field.keyDownEvent(selectLeft);
    // Connected after the setup keys, so only signals from the refused edits would be logged.
    text_field_test::SignalLog log(field);
    const Gui::KeyEvent::KeyInfo keys[] = {typed("X"), command(Gui::KeyBackspace), command(Gui::KeyDelete)};
    for (const auto& key : keys) {
        Gui::KeyEvent event(0, 0, key, 0);
        field.keyDownEvent(event);
        EXPECT_TRUE(event.isAccepted());
        EXPECT_EQ(field.text(), "hello");
        EXPECT_EQ(field.caretIndex(), 4);
        EXPECT_EQ(field.anchorIndex(), 5);
    }
    EXPECT_EQ(log.seen, "");
    // Typing X over "o" would give "hellX". Backspace and Delete on the selection would each give
    // "hell".
    EXPECT_EQ(field.asked, (std::vector<std::string>{"hellX", "hell", "hell"}));
}

TEST_F(TextFieldTest, FocusAndCaretPlacement) {
    field.setText("abc");
    // Setting the text while unfocused leaves the caret at 0. Gaining focus moves it to the end
    // (3), and setting the text while focused puts it back at 0.
    EXPECT_EQ(field.caretIndex(), 0);
    EXPECT_FALSE(field.hasFocus());
    field.setFocus(true);
    EXPECT_EQ(field.caretIndex(), 3);
    EXPECT_TRUE(field.hasFocus());
    field.setText("xy");
    EXPECT_EQ(field.caretIndex(), 0);

    // Unfocused or not editable: keys pass by.
    field.setFocus(false);
    Gui::KeyEvent ignored(0, 0, typed("q"), 0);
    field.keyDownEvent(ignored);
    EXPECT_FALSE(ignored.isAccepted());
    EXPECT_EQ(field.text(), "xy");

    // Logging starts here, so focusAndSelectAll's focused and setEditable(false)'s focusLost are
    // the only two entries.
    text_field_test::SignalLog log(field);
    field.focusAndSelectAll();
    EXPECT_EQ(field.anchorIndex(), 0);
    EXPECT_EQ(field.caretIndex(), 2);
    field.setEditable(false);
    EXPECT_FALSE(field.hasFocus());
    EXPECT_EQ(log.seen, "focused focusLost");
}

TEST_F(TextFieldTest, PressesNearTheTopOrLeftEdgeDoNotFocus) {
    field.setText("abc");
    // The field sits at (100, 50). Presses 1 or 2 pixels inside its left or top edge do not focus
    // it, while (103, 53) does.
    const int points[][2] = {{101, 60}, {102, 60}, {150, 51}, {150, 52}};
    for (const auto& p : points) {
        Gui::MouseEvent press(p[0], p[1], 0, 0);
        field.mousePressEvent(press);
        EXPECT_FALSE(field.hasFocus()) << p[0] << "," << p[1];
        EXPECT_FALSE(press.hasParticipants());
    }
    Gui::MouseEvent inside(103, 53, 0, 0);
    field.mousePressEvent(inside);
    EXPECT_TRUE(field.hasFocus());
    // The press that gives focus still leaves the event unaccepted.
    EXPECT_FALSE(inside.isAccepted());
}

TEST_F(TextFieldTest, ClicksAndDoublePresses) {
    field.setText("abc");
    text_field_test::SignalLog log(field);
    Gui::MouseEvent press(150, 60, 0, 0);
    field.mousePressEvent(press);
    Gui::MouseEvent release(150, 60, 0, 0);
    field.mouseReleaseEvent(release);
    EXPECT_TRUE(release.isAccepted());
    EXPECT_EQ(log.seen, "focused");
    EXPECT_EQ(field.anchorIndex(), -1);

    // A selection from 1 to 2, then a Shift-click extends it from its anchor.
    Gui::KeyEvent home(0, 0, command(Gui::KeyLeft), C);
    field.keyDownEvent(home);
    Gui::KeyEvent right(0, 0, command(Gui::KeyRight), 0);
    field.keyDownEvent(right);
    Gui::KeyEvent extend(0, 0, command(Gui::KeyRight), S);
    field.keyDownEvent(extend);
    // The Shift state is set both on the window and on the events, so the press extends the
    // selection whichever one is read.
    window.modifiers = Gui::ModifierShift;
    Gui::MouseEvent shiftPress(150, 60, 0, Gui::ModifierShift);
    field.mousePressEvent(shiftPress);
    EXPECT_EQ(field.anchorIndex(), 1);
    // Without a skin every width is 0, so the click maps to the end of the text. The anchor stays
    // at 1.
    EXPECT_EQ(field.caretIndex(), 3);
    Gui::MouseEvent shiftRelease(150, 60, 0, Gui::ModifierShift);
    field.mouseReleaseEvent(shiftRelease);
    EXPECT_EQ(field.anchorIndex(), 1);
    window.modifiers = 0;

    // A plain click collapses it.
    Gui::MouseEvent plain(150, 60, 0, 0);
    field.mousePressEvent(plain);
    Gui::MouseEvent plainRelease(150, 60, 0, 0);
    field.mouseReleaseEvent(plainRelease);
    EXPECT_EQ(field.anchorIndex(), -1);

    // A double press selects the whole text but leaves the event unaccepted.
    Gui::MouseEvent twice(150, 60, 0, 0);
    field.mouseDoublePressEvent(twice);
    EXPECT_FALSE(twice.isAccepted());
    EXPECT_EQ(field.anchorIndex(), 0);
    EXPECT_EQ(field.caretIndex(), 3);

    // A press outside takes the focus away.
    Gui::MouseEvent outside(10, 10, 0, 0);
    field.mousePressEvent(outside);
    EXPECT_FALSE(field.hasFocus());
    // Three focused entries come before the outside press removes the focus.
    EXPECT_EQ(log.seen, "focused focused focused focusLost");
}

TEST_F(TextFieldTest, TheIBeamFollowsTheMouse) {
    Gui::MouseEvent in(150, 60, -1, 0);
    field.mouseMoveEvent(in);
    // Over the field the window shows cursor shape 2, and off it the shape returns to 0.
    EXPECT_EQ(window.cursor(), 2);
    EXPECT_TRUE(in.hasParticipants());
    Gui::MouseEvent out(10, 10, -1, 0);
    field.mouseMoveEvent(out);
    EXPECT_EQ(window.cursor(), 0);
}

}  // namespace text_field_cases
}  // namespace
