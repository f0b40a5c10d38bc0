/*
 * Reads a window's pixels straight from the X server, finding the X display and window through
 * SDL's window-manager info. Only 32-bit true-colour images are converted; anything else comes
 * back as an empty vector.
 */
#include "testing/gui/window_picture.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fixtures {

std::vector<uint8_t> shownWindowPixels(platform::gui::GlWindow window, int32_t width, int32_t height) {
    std::vector<uint8_t> pixels;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Any of these failures returns the empty vector before X is touched.
    if (window == nullptr || width <= 0 || height <= 0 ||
        !SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window), &info) || info.subsystem != SDL_SYSWM_X11)
        return pixels;
    Display* const display = info.info.x11.display;
    // Every request sent before (the GL side's copies to the window) is handled first.
    XSync(display, False);
    XImage* const image = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    // Other pixel layouts are released without filling pixels, so the result stays empty.
    if (image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
        image->blue_mask == 0xff) {
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        for (int32_t y = 0; y < height; ++y) {
            // Row y lands at height - 1 - y, so with height 600 the top row (y = 0) becomes output
            // row 599.
            uint8_t* out = pixels.data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4;
            for (int32_t x = 0; x < width; ++x, out += 4) {
                const unsigned long value = XGetPixel(image, x, y);
                // The blue mask is the low byte, so bytes are written blue, green, red.
                out[0] = static_cast<uint8_t>(value);
                out[1] = static_cast<uint8_t>(value >> 8);
                out[2] = static_cast<uint8_t>(value >> 16);
                out[3] = 255;
            }
        }
    }
    XDestroyImage(image);
    return pixels;
}

}  // namespace fixtures
