// The text field's key table for the tests: a row starts a field in a state (text, caret,
// anchor), presses one key and names the state and the signals it expects.
#pragma once

#include "gui/core/events.h"
#include "gui/widgets/text_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace text_field_test {

// A command key of the key mapper (no text).
inline Gui::KeyEvent::KeyInfo command(uint8_t code) { return Gui::KeyEvent::KeyInfo{code, {0, 0, 0, 0}, 1}; }

// A text key: the code is the text's first byte; up to four bytes, not zero-terminated when
// four.
inline Gui::KeyEvent::KeyInfo typed(const std::string& text) {
    Gui::KeyEvent::KeyInfo key{static_cast<uint8_t>(text.empty() ? 0 : text[0]), {0, 0, 0, 0}, 0};
    std::memcpy(key.text, text.data(), std::min<size_t>(text.size(), 4));
    return key;
}

struct KeyRow {
    const char* what;
    std::string text;
    int32_t caret;
    int32_t anchor;
    Gui::KeyEvent::KeyInfo key;
    uint8_t modifiers;
    std::string expectedText;
    int32_t expectedCaret;
    int32_t expectedAnchor;
    std::string signals;  // in order: "changed", "return", "escape", "tab", "tab+shift", space-separated
};

// Records the field's signals as one string.
struct SignalLog {
    explicit SignalLog(Gui::TextField& field) {
        connections.emplace_back(field.textChanged.connect([this](Gui::TextField&) { add("changed"); }));
        connections.emplace_back(field.returnPressed.connect([this](Gui::TextField&) { add("return"); }));
        connections.emplace_back(field.escapePressed.connect([this](Gui::TextField&) { add("escape"); }));
        connections.emplace_back(
            field.tabPressed.connect([this](Gui::TextField&, bool shift) { add(shift ? "tab+shift" : "tab"); }));
        connections.emplace_back(field.focused.connect([this](Gui::TextField&) { add("focused"); }));
        connections.emplace_back(field.focusLost.connect([this](Gui::TextField&) { add("focusLost"); }));
    }
    void add(const char* what) {
        if (!seen.empty()) seen += ' ';
        seen += what;
    }
    std::string seen;
    std::vector<boost::signals2::scoped_connection> connections;
};

// Puts the field in the row's state through its public calls: the text, then the caret
// from the start with Right steps (Shift from the anchor to the caret).
inline void prepare(Gui::TextField& field, const KeyRow& row) {
    field.setText(row.text);
    field.setFocus(true);
    Gui::KeyEvent home(0, 0, command(Gui::KeyLeft), Gui::ModifierCtrl);
    field.keyDownEvent(home);
    auto stepTo = [&](int32_t index, uint8_t modifiers) {
        while (field.caretIndex() < index) {
            Gui::KeyEvent right(0, 0, command(Gui::KeyRight), modifiers);
            field.keyDownEvent(right);
        }
    };
    if (row.anchor >= 0) {
        stepTo(row.anchor, 0);
        if (row.caret > row.anchor) {
            stepTo(row.caret, Gui::ModifierShift);
        } else {
            while (field.caretIndex() > row.caret) {
                Gui::KeyEvent left(0, 0, command(Gui::KeyLeft), Gui::ModifierShift);
                field.keyDownEvent(left);
            }
        }
    } else {
        stepTo(row.caret, 0);
    }
    ASSERT_EQ(field.caretIndex(), row.caret);
    ASSERT_EQ(field.anchorIndex(), row.anchor);
}

// Runs the row; the event must be consumed.
inline void runRow(Gui::TextField& field, const KeyRow& row) {
    SCOPED_TRACE(row.what);
    prepare(field, row);
    SignalLog log(field);
    Gui::KeyEvent event(0, 0, row.key, row.modifiers);
    field.keyDownEvent(event);
    EXPECT_TRUE(event.isAccepted());
    EXPECT_EQ(field.text(), row.expectedText);
    EXPECT_EQ(field.caretIndex(), row.expectedCaret);
    EXPECT_EQ(field.anchorIndex(), row.expectedAnchor);
    EXPECT_EQ(log.seen, row.signals);
}

}  // namespace text_field_test
