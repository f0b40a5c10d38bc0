// Turning the platform's key messages into the toolkit's key events.
//
// A KeyMapper decides for one key message whether the key is a command key (with a toolkit
// key code, or 0 when the toolkit has none) or a text key with the UTF-8 text the keyboard
// layout gives; the platform layer implements map(). makeKeyEvent builds the event from
// it, keeping at most the first four bytes of the text (one code point).
#pragma once

#include "gui/core/events.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace Gui {

// One key message as the platform delivers it. Only the platform's own mapper reads the
// fields: its key code, a second platform value (scan code, repeat flags ...) and the text
// the platform produced for the key, if any.
struct KeyMessage {
    uint64_t key = 0;
    int64_t data = 0;
    std::string text;
};

class KeyMapper {
public:
    virtual ~KeyMapper() = default;

    // Fills keyCode, up to 8 bytes of text (zero-filled, not necessarily terminated when
    // all 8 are used) and the modifier bits; returns true for a command key.
    virtual bool map(const KeyMessage& message, uint8_t& keyCode, char text[8], uint8_t& modifiers) = 0;

    // The key event at (x, y) of what map() gives for the message.
    KeyEvent makeKeyEvent(int32_t x, int32_t y, const KeyMessage& message);
};

}  // namespace Gui

namespace Gui {

// The mapper of the SDL layer. A message holds an SDL key code in key (0 for text typed
// without a key-down) and the text SDL paired with the key-down. Modifiers come from the
// keyboard state: 1 when exactly one of Shift and the Caps Lock key is held, 2 Ctrl, 4 Alt
// (the Super and Menu keys do not count). Command keys are the table's (arrows, F1-F12,
// Shift, Ctrl, Alt, Delete, Tab, Backspace, Return, Escape) and keys without a toolkit
// code (Page Up/Down, Home, End, Insert, Caps Lock, Pause, Print) with code 0; Page Up and
// Page Down also carry the text U+F72C and U+F72D. Every other key is a text key: its code
// is the text's first byte when that is ASCII, else the low byte of the key's number.
class WindowsKeyMapper : public KeyMapper {
public:
    // Throws ErrorValue "Missing %d values in mKeyMap" when the special keys are incomplete.
    WindowsKeyMapper();
    bool map(const KeyMessage& message, uint8_t& keyCode, char text[8], uint8_t& modifiers) override;

private:
    std::unordered_map<uint64_t, uint8_t> mKeyMap;
};

// The program's one mapper.
KeyMapper& keyMapper();

}  // namespace Gui
