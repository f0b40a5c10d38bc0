#include "gui/core/key_mapper.h"

#include "foundation/error_value.h"
#include "gui/core/utf8.h"
#include "platform/gui/input.h"

#include <algorithm>

#include <cstring>

namespace Gui {

KeyEvent KeyMapper::makeKeyEvent(int32_t x, int32_t y, const KeyMessage& message) {
    uint8_t keyCode = 0;
    char text[8] = {};
    uint8_t modifiers = 0;
    const bool isCommandKey = map(message, keyCode, text, modifiers);
    KeyEvent::KeyInfo key{};
    key.keyCode = keyCode;
    std::memcpy(key.text, text, sizeof key.text);
    key.isCommandKey = isCommandKey ? 1 : 0;
    return KeyEvent(x, y, key, modifiers);
}

namespace {

namespace keys = platform::gui::keys;

// Both sides of Shift, Ctrl and Alt count: SDL reports them apart.
constexpr size_t kSpecialKeys = 22;

struct Row {
    uint64_t key;
    uint8_t code;
};

// Keys with a number below '0' on the platform the toolkit was written for: command keys
// without a toolkit code. Page Up and Down carry a private-use character the paged tables
// look for.
struct CodelessRow {
    uint64_t key;
    const char* text;
};

const CodelessRow kCodeless[] = {
    {keys::PageUp, "\xEF\x9C\xAC"}, {keys::PageDown, "\xEF\x9C\xAD"}, {keys::Home, ""},
    {keys::End, ""},                {keys::Insert, ""},               {keys::CapsLock, ""},
    {keys::Pause, ""},              {keys::PrintScreen, ""},
};

// The key numbers of keys that have no ASCII text, where they differ from SDL's.
uint8_t keyNumber(uint64_t key) {
    static const Row numbers[] = {
        {keys::NumLock, 0x90}, {keys::ScrollLock, 0x91}, {keys::LeftSuper, 0x5B},
        {keys::RightSuper, 0x5C}, {keys::Menu, 0x5D}, {keys::Keypad0, 0x60},
    };
    for (const Row& row : numbers)
        if (row.key == key) return row.code;
    if (key >= keys::Keypad1 && key <= keys::Keypad9) return static_cast<uint8_t>(0x61 + (key - keys::Keypad1));
    return static_cast<uint8_t>(key & 0xFF);
}

void copyText(const std::string& from, char text[8]) {
    std::memcpy(text, from.data(), std::min<size_t>(from.size(), 8));
}

}  // namespace

WindowsKeyMapper::WindowsKeyMapper() {
    const Row special[] = {
        {keys::Up, 129},        {keys::Left, 128},       {keys::Right, 130},     {keys::Down, 131},
        {keys::LeftAlt, 132},   {keys::RightAlt, 132},   {keys::LeftShift, 145}, {keys::RightShift, 145},
        {keys::LeftCtrl, 146},  {keys::RightCtrl, 146},
    };
    for (const Row& row : special) mKeyMap.emplace(row.key, row.code);
    for (uint64_t f = 0; f < 12; ++f) mKeyMap.emplace(keys::F1 + f, static_cast<uint8_t>(133 + f));
    if (mKeyMap.size() != kSpecialKeys)
        throw ErrorValue("Missing %d values in mKeyMap", static_cast<int>(kSpecialKeys) - static_cast<int>(mKeyMap.size()));
    const Row editing[] = {
        {keys::Delete, 31}, {keys::Tab, 9}, {keys::Backspace, 8}, {keys::Return, 13}, {keys::KeypadEnter, 13},
        {keys::Escape, 27},
    };
    for (const Row& row : editing) mKeyMap.emplace(row.key, row.code);
}

bool WindowsKeyMapper::map(const KeyMessage& message, uint8_t& keyCode, char text[8], uint8_t& modifiers) {
    const platform::gui::KeyState state = platform::gui::keyState();
    modifiers = 0;
    if (state.shift) modifiers |= 1;
    if (state.ctrl) modifiers |= 2;
    if (state.alt) modifiers |= 4;
    if (state.capsHeld) modifiers ^= 1;

    // Text typed without a key: its first code point's low byte is the code.
    if (message.key == 0) {
        copyText(message.text, text);
        uint32_t used = 0;
        const uint32_t codePoint =
            message.text.empty() ? 0 : utf8Decode(reinterpret_cast<const uint8_t*>(message.text.data()),
                                                  message.text.size(), used);
        keyCode = static_cast<uint8_t>(codePoint & 0xFF);
        return false;
    }

    if (auto it = mKeyMap.find(message.key); it != mKeyMap.end()) {
        keyCode = it->second;
        return true;
    }
    for (const CodelessRow& row : kCodeless) {
        if (row.key == message.key) {
            keyCode = 0;
            copyText(row.text, text);
            return true;
        }
    }

    std::string chars = message.text;
    // SDL sends no text while Ctrl is held; without Alt the key's own character stands in.
    if (chars.empty() && state.ctrl && !state.alt && message.key >= 0x20 && message.key < 0x7F) {
        char c = static_cast<char>(message.key);
        if (c >= 'a' && c <= 'z' && (modifiers & 1)) c = static_cast<char>(c - 'a' + 'A');
        chars.assign(1, c);
    }
    if (!chars.empty()) {
        copyText(chars, text);
        const auto first = static_cast<uint8_t>(chars[0]);
        keyCode = first < 0x80 ? first : keyNumber(message.key);
    } else {
        keyCode = keyNumber(message.key);
    }
    return false;
}

KeyMapper& keyMapper() {
    static WindowsKeyMapper mapper;
    return mapper;
}

}  // namespace Gui
