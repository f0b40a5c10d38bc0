// Screenshots of GUI tests: the capture of the window's next frame on a worker thread, the
// Base64 PNG form a test file holds, and the BMP and PNG files a screenshot can be saved as.
//
// Pixels travel as width x height x 4 bytes, rows top-down, R, G, B, A with A always 255.
#pragma once

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Gui {

class Window;

// Captures the window's client area as the next frame leaves it. request() (GUI thread)
// asks the window for the back buffer of its next frame, read before the swap; once that
// frame is drawn the worker turns the rows (BGRA, bottom-up) into RGBA top-down with alpha
// 255 and emits `captured` on its own thread. One capture at a time. A window that cannot
// hand frames over (not an SDL main window) gives captures of 0 x 0.
class ScreenshotHandler {
public:
    explicit ScreenshotHandler(Window& window);
    // Stops and joins the worker; a capture in progress ends first.
    ~ScreenshotHandler();
    ScreenshotHandler(const ScreenshotHandler&) = delete;
    ScreenshotHandler& operator=(const ScreenshotHandler&) = delete;

    // Emitted on the worker thread after each capture, also a failed one (then 0 x 0). The
    // buffer is reused by the next capture: a listener copies or moves out what it keeps. A
    // request made while a listener runs is taken; its capture follows the listener's return.
    boost::signals2::signal<void(std::vector<unsigned char>& pixels, int width, int height)> captured;

    // False while a request is pending or its frame is being read; otherwise true. GUI thread.
    bool request();
    // The frame handed over, as RGBA top-down; false (0 x 0) when none was.
    bool capture(std::vector<unsigned char>& pixels, int& width, int& height);

    bool isPending() const { return requested_.load() || busy_.load(); }

private:
    void run();
    void onFrameDrawn();

    Window& window_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> requested_{false};
    std::atomic<bool> busy_{false};
    std::atomic<bool> frameDrawn_{false};
    // Written by the window's render on the GUI thread, read by the worker after frameDrawn_.
    std::vector<uint8_t> frame_;
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
    std::vector<unsigned char> pixels_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    boost::signals2::scoped_connection frameConnection_;
    std::thread thread_;
};

// BGRA rows bottom-up (as OpenGL reads them) into RGBA rows top-down with alpha 255. False
// when the sizes do not fit the buffer.
bool bgraBottomUpToRgba(const uint8_t* bgra, int width, int height, std::vector<unsigned char>& rgba);

// The Base64 text of the PNG file of the pixels; on failure prints "conversion to PNG
// failed!" on standard error and returns "".
std::string encodePngBase64(const unsigned char* pixels, int width, int height);
// The same into text, with png as the PNG file's buffer: a caller that keeps both across
// screenshots reuses their memory instead of faulting in megabytes a frame. False (text
// empty) on failure.
bool encodePngBase64(const unsigned char* pixels, int width, int height, std::vector<unsigned char>& png,
                     std::string& text);

// Writes the pixels to path by its extension (case-insensitive): ".bmp" a 32-bit BMP (bottom
// row first), ".png" a PNG file, each through platform::replaceFileBytes (only a regular file
// the user may write is replaced, whole). ".tif"/".tiff" print "saving screenshot in <EXT> is
// deactivated!", any other "saving screenshot in unknown format <EXT> doesn't work", on
// standard error; both return false. A file that cannot be written gives false. The reason
// of a false goes to reason.
bool saveScreenshot(const unsigned char* pixels, int width, int height, const std::string& path,
                    std::string* reason = nullptr);

}  // namespace Gui
