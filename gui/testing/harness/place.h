// Puts a harness page's widget at a position relative to its parent with a size.
#pragma once

#include <cstdint>

namespace Gui::harness {

template <class T>
T& place(T& object, int32_t x, int32_t y, int32_t width, int32_t height) {
    object.setPosition(x, y, false);
    object.setSize(width, height);
    return object;
}

}  // namespace Gui::harness
