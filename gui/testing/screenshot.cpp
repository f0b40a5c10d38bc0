/*
 * Captures the window's next frame on a worker thread and turns RGBA pixels into Base64 PNG text
 * or BMP and PNG files. request() on the GUI thread hands the window pointers to frame_ and the
 * frame size and sets requested_. The frameDrawn signal then sets frameDrawn_ and wakes the
 * worker, whose run() reads the frame through capture() and emits captured. The threads share the
 * atomics requested_, busy_, frameDrawn_ and stopRequested_, with wakeMutex_ and wake_ so that a
 * wake-up cannot be lost. saveScreenshot picks the file format by the path's extension.
 */
#include "gui/testing/screenshot.h"

#include "foundation/checked_math.h"
#include "gui/core/window_windows.h"
#include "gui/testing/base64.h"
#include "gui/testing/png_codec.h"
#include "platform/file_replace.h"

#include <cctype>
#include <chrono>
#include <exception>
#include <iostream>
#include <optional>

namespace Gui {
namespace {

// The worker re-checks its flags at least this often, because request() sets requested_ without
// notifying the condition variable.
constexpr auto kIdleWait = std::chrono::milliseconds(50);

// Appends the low byte and then the high byte, so 54 becomes 0x36 0x00. Bits above 16 are dropped.
void putLe16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

// Splits the value into two 16-bit halves with the low half first, so 0x12345678 is written as 78
// 56 34 12.
void putLe32(std::string& out, uint32_t value) {
    putLe16(out, value & 0xffff);
    putLe16(out, value >> 16);
}

// Computes width * height * 4 with overflow checks. For example, 1920 x 1080 gives 8294400.
// Returns nothing for a side of zero or less, or when a product overflows size_t.
std::optional<std::size_t> pixelBytes(int width, int height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const auto count =
        foundation::checkedMul<std::size_t>(static_cast<std::size_t>(width), static_cast<std::size_t>(height));
    if (!count) return std::nullopt;
    return foundation::checkedMul<std::size_t>(*count, 4);
}

constexpr const char* kNotEncoded = "the picture cannot be encoded";

// The bytes go to the file whole, through the writer of every file the user saves.
bool writeWhole(const std::string& path, const void* bytes, std::size_t size, std::string& reason) {
    // replaceFileBytes reports success with an empty reason, so the reason string is also the
    // result.
    reason = platform::replaceFileBytes(path, bytes, size);
    return reason.empty();
}

// The whole file is built in memory: a screenshot is window-sized.
bool writeBmp(const unsigned char* pixels, int width, int height, const std::string& path, std::string& reason) {
    const std::optional<std::size_t> bytes = pixelBytes(width, height);
    // The whole file, including its 54-byte header, must fit the 32-bit size field of the header.
    if (pixels == nullptr || !bytes || *bytes > 0xffffffffu - 54) {
        reason = kNotEncoded;
        return false;
    }
    std::string file;
    file.reserve(54 + *bytes);
    // Writes the 14-byte file header: the "BM" mark, the total size, four reserved zero bytes, and
    // a pixel data offset of 54.
    file += "BM";
    putLe32(file, static_cast<uint32_t>(54 + *bytes));
    putLe32(file, 0);
    putLe32(file, 54);
    // Writes the 40-byte info header: a positive height (bottom-up rows), 1 plane, 32 bits,
    // compression 0, and the image size. Sixteen zero bytes then cover the resolution and palette
    // counts, so 14 + 40 = 54.
    putLe32(file, 40);
    putLe32(file, static_cast<uint32_t>(width));
    putLe32(file, static_cast<uint32_t>(height));
    putLe16(file, 1);
    putLe16(file, 32);
    putLe32(file, 0);
    putLe32(file, static_cast<uint32_t>(*bytes));
    file.append(16, '\0');
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // A positive height means the first stored row is the bottom one, so the rows are walked from
    // height - 1 down to 0. Each pixel is reordered from R,G,B,A to B,G,R,A.
    for (int row = height - 1; row >= 0; --row) {
        const unsigned char* p = pixels + static_cast<std::size_t>(row) * rowBytes;
        for (int x = 0; x < width; ++x, p += 4) {
            file += static_cast<char>(p[2]);
            file += static_cast<char>(p[1]);
            file += static_cast<char>(p[0]);
            file += static_cast<char>(p[3]);
        }
    }
    return writeWhole(path, file.data(), file.size(), reason);
}

bool writePngFile(const unsigned char* pixels, int width, int height, const std::string& path, std::string& reason) {
    std::vector<unsigned char> png;
    if (!encodePng(pixels, width, height, png)) {
        reason = kNotEncoded;
        return false;
    }
    return writeWhole(path, png.data(), png.size(), reason);
}

// Takes the text from the last dot of the part after the last '/' and upper-cases it.
// "shots/a.b/x.png" gives ".PNG", and "dir.d/name" gives "" because the dot lies before the slash.
std::string upperExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return "";
    std::string ext = name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

// The thread starts last, after the connection, so run() never sees an unconnected handler.
ScreenshotHandler::ScreenshotHandler(Window& window) : window_(window) {
    frameConnection_ = window_.frameDrawn.connect([this] { onFrameDrawn(); });
    thread_ = std::thread([this] { run(); });
}

ScreenshotHandler::~ScreenshotHandler() {
    // Disconnecting first stops onFrameDrawn from running while the object is torn down.
    frameConnection_.disconnect();
    // A request the window has not served yet must not leave it a pointer into this object.
    if (requested_ && !frameDrawn_)
        if (auto* sdlWindow = dynamic_cast<WindowWindows*>(&window_))
            sdlWindow->requestFramePixels(nullptr, nullptr, nullptr);
    {
        // Setting the stop flag under the mutex keeps it from landing between the worker's
        // predicate check and its wait.
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// Resets frameDrawn_ and the sizes before handing out pointers, so a frame from an earlier request
// cannot be used. A window that is not a WindowWindows gets no pointers, and its capture then
// reports 0 x 0.
bool ScreenshotHandler::request() {
    if (requested_ || busy_) return false;
    frameDrawn_ = false;
    frameWidth_ = 0;
    frameHeight_ = 0;
    if (auto* sdlWindow = dynamic_cast<WindowWindows*>(&window_))
        sdlWindow->requestFramePixels(&frame_, &frameWidth_, &frameHeight_);
    requested_ = true;
    return true;
}

// Only the first frame drawn after a request counts. The flag is set under the mutex so that the
// worker's predicate sees it.
void ScreenshotHandler::onFrameDrawn() {
    if (!requested_ || frameDrawn_) return;
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        frameDrawn_ = true;
    }
    wake_.notify_all();
}

// The sizes are zeroed first, so any failure reports 0 x 0.
bool ScreenshotHandler::capture(std::vector<unsigned char>& pixels, int& width, int& height) {
    width = 0;
    height = 0;
    if (frameWidth_ <= 0 || frameHeight_ <= 0) return false;
    if (!bgraBottomUpToRgba(frame_.data(), frameWidth_, frameHeight_, pixels)) return false;
    width = frameWidth_;
    height = frameHeight_;
    return true;
}

void ScreenshotHandler::run() {
    while (!stopRequested_) {
        if (requested_ && frameDrawn_ && !busy_) {
            // busy_ is raised before requested_ is cleared, so isPending() never sees both false
            // during the handover.
            busy_ = true;
            requested_ = false;
            int width = 0;
            int height = 0;
            // The result is not checked. When the capture fails, listeners get width and height 0
            // with pixels_ as the last capture left it.
            capture(pixels_, width, height);
            // The handed-over frame is read: the next request may come while the listener
            // runs (its work, posted to the GUI thread, can ask for the next screenshot
            // before this returns). Its capture starts after the listener, on this thread.
            busy_ = false;
            // A std::exception from a listener is printed so the worker keeps serving requests.
            // Other thrown values leave run().
            try {
                captured(pixels_, width, height);
            } catch (const std::exception& e) {
                std::cerr << "screenshot listener failed: " << e.what() << '\n';
            }
            // Loops without waiting, so a request taken while the listener ran is served at once.
            continue;
        }
        std::unique_lock<std::mutex> lock(wakeMutex_);
        wake_.wait_for(lock, kIdleWait, [this] { return stopRequested_ || (requested_ && frameDrawn_); });
    }
}

// Destination row r comes from source row height - 1 - r: with height 3, row 0 is read from row 2.
// Blue and red swap places, and alpha is forced to 255 whatever the source holds.
bool bgraBottomUpToRgba(const uint8_t* bgra, int width, int height, std::vector<unsigned char>& rgba) {
    const std::optional<std::size_t> bytes = pixelBytes(width, height);
    if (bgra == nullptr || !bytes) return false;
    rgba.resize(*bytes);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int row = 0; row < height; ++row) {
        const uint8_t* src = bgra + static_cast<std::size_t>(height - 1 - row) * rowBytes;
        unsigned char* dst = rgba.data() + static_cast<std::size_t>(row) * rowBytes;
        for (int x = 0; x < width; ++x, src += 4, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = 255;
        }
    }
    return true;
}

// Drops the success flag. A failure shows only as an empty string.
std::string encodePngBase64(const unsigned char* pixels, int width, int height) {
    std::vector<unsigned char> png;
    std::string text;
    encodePngBase64(pixels, width, height, png, text);
    return text;
}

bool encodePngBase64(const unsigned char* pixels, int width, int height, std::vector<unsigned char>& png,
                     std::string& text) {
    // Cleared first, so a failed encoding leaves the text empty rather than holding the last
    // screenshot.
    text.clear();
    if (!encodePng(pixels, width, height, png)) {
        std::cerr << "conversion to PNG failed!" << std::endl;
        return false;
    }
    base64Encode(png.data(), png.size(), text);
    return true;
}

// The extension is compared upper-cased, so ".png", ".Png" and ".PNG" all choose PNG. reason is
// written only on failure, and only when it is not null.
bool saveScreenshot(const unsigned char* pixels, int width, int height, const std::string& path, std::string* reason) {
    std::string failure;
    const std::string ext = upperExtension(path);
    if (ext == ".BMP") {
        try {
            if (writeBmp(pixels, width, height, path, failure)) return true;
        } catch (const std::exception&) {
            failure = "caught exception writing BMP to " + path;
            std::cerr << failure << std::endl;
        }
    } else if (ext == ".TIFF" || ext == ".TIF") {
        failure = "saving screenshot in " + ext + " is deactivated!";
        std::cerr << failure << std::endl;
    } else if (ext == ".PNG") {
        try {
            if (writePngFile(pixels, width, height, path, failure)) return true;
        } catch (const std::exception&) {
            failure = "caught exception writing PNG to " + path;
            std::cerr << failure << std::endl;
        }
    } else {
        failure = "saving screenshot in unknown format " + ext + " doesn't work";
        std::cerr << failure << std::endl;
    }
    if (reason != nullptr) *reason = failure;
    return false;
}

}  // namespace Gui
