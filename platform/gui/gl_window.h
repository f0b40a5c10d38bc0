// The OpenGL windowing layer of the GUI program, over SDL2. This is the only code that
// includes SDL; the console program never links it.
//
// Handles are opaque pointers: a GlWindow is the layer's window, a GlContext one native
// OpenGL context. Failures return false or null and leave the reason in the text the
// caller passes (SDL's own error text where SDL gives one).
#pragma once

#include <cstdint>
#include <string>

namespace platform::gui {

using GlWindow = void*;
using GlContext = void*;

// Starts SDL's video subsystem once per process, on the calling thread, which becomes the
// GUI thread. The x11 driver is asked for unless SDL_VIDEODRIVER names one. SDL stays up
// until the process ends: once shut down, a later start of the x11 driver fails or falls
// back to the offscreen driver. Later calls return the first call's result.
bool startVideo(std::string& error);

// The name of the running video driver ("x11"), empty before startVideo succeeded.
std::string videoDriverName();

// A hidden window for OpenGL with the pixel format of the GUI: RGBA with 8 bits each, a
// 16-bit depth buffer, double buffering, a compatibility profile, and stereo on request.
// Null on failure, with SDL's text in error (a stereo request fails where the driver has
// no stereo visual).
GlWindow createHiddenGlWindow(const char* title, int width, int height, bool stereo,
                              std::string& error);
void destroyWindow(GlWindow window);

// A new OpenGL context on window. With share not null, the new context shares its objects
// (textures, display lists) with share: a context of share's group must be current on the
// calling thread, or, when borrowShare is set, share itself is made current on window for
// the creation. Otherwise creation fails. Whatever context was current on the calling
// thread before is current again afterwards (none when none was).
GlContext createGlContext(GlWindow window, GlContext share, bool borrowShare, std::string& error);

// True when both contexts were made by createGlContext into the same share group.
bool sameShareGroup(GlContext a, GlContext b);

// Makes context current on the calling thread, drawing to window; a null context makes
// none current.
bool makeCurrent(GlWindow window, GlContext context, std::string& error);

// Deletes a context; when it is current on the calling thread, none is current afterwards.
void deleteGlContext(GlContext context);

// The context and window current on the calling thread, null when none.
GlContext currentGlContext();
GlWindow currentGlWindow();

// Run on a thread other than the GUI thread that has made a context current, before it
// ends: makes no context current and frees SDL's per-thread state. A thread that ends with
// its context current keeps that context alive after it is deleted.
void glThreadCleanup();

// The calling thread's id (gettid).
uint32_t currentThreadId();

// SDL's last error text for the calling thread.
std::string lastErrorText();

}  // namespace platform::gui
