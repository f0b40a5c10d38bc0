// Gui::fillRect: the flat, untextured rectangle that widgets and pages fill with one colour.
//
// Drawn in local GUI pixels (y downwards from the current model-view origin) in the given red,
// green and blue bytes with the current colour's alpha. Texturing is off inside the function's
// own attribute push (the window leaves 2D and rectangle texturing on); blending is the
// caller's. Colour and enable state are as before afterwards. A width or height of 0 or less
// draws nothing.
#pragma once

#include <cstdint>

namespace Gui {

void fillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue);

}  // namespace Gui
