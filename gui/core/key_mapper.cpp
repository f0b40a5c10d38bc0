#include "gui/core/key_mapper.h"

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

}  // namespace Gui
