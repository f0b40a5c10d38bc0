// What a window shows on the X server, read back from the server itself (not from GL): what
// the user sees, whatever the GL side drew or copied to it last.
#pragma once

#include "platform/gui/gl_window.h"

#include <cstdint>
#include <vector>

namespace fixtures {

// The window's picture as the X server holds it, `width` × `height` from its upper left
// corner, as glReadPixels gives a GL picture: rows from the bottom up, 4 bytes a pixel in the
// order blue, green, red, and 255 for alpha. Empty when it cannot be read (a video driver
// other than X11, a visual that is not 24 or 32 bits of true colour, an area larger than
// the window).
std::vector<uint8_t> shownWindowPixels(platform::gui::GlWindow window, int32_t width, int32_t height);

}  // namespace fixtures
