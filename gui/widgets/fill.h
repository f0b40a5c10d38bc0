// Gui::fillRect: the flat, untextured rectangle of every widget (backgrounds, bars, marks).
//
// The rectangle is drawn in local GUI pixels (y downwards from the current model-view
// origin) in the given red, green and blue bytes with the current colour's alpha, so it
// dims with a disabled container like the images and the text around it. Texturing is
// turned off inside the function's own attribute push (the window leaves 2D and rectangle
// texturing on); blending is the caller's (a widget's drawEvent turns it on). The current
// colour and enable state are as before afterwards. A width or height of 0 or less draws
// nothing.
#pragma once

#include <cstdint>

namespace Gui {

void fillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue);

}  // namespace Gui
