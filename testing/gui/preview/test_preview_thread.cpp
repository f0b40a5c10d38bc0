/*
 * Stands in for a camera decoder on the preview thread. Each decode records its request under
 * mutex_, waits while held_, sleeps for the set time, then returns a solid-colour texture. The
 * test thread reads decodes_ and toggles held_ through the accessors, using the same mutex_ and
 * condition variable, so tests can stall decodes and inspect them while they are in flight.
 */
#include "testing/gui/preview/test_preview_thread.h"

#include "foundation/error_value.h"
#include "gui/core/object.h"

#include <GL/glew.h>

#include <fstream>
#include <thread>

namespace fixtures {

void TestPreviewThread::frameColour(int frame, uint8_t& red, uint8_t& green, uint8_t& blue) {
    // A negative frame is painted like frame 0.
    const int index = frame < 0 ? 0 : frame;
    // For frame 23: red = 40 + 20 x 3 = 100, green = 20 x (2 mod 10) = 40, blue = 200. Red reaches
    // at most 220 and green at most 180, so both fit in uint8_t.
    red = static_cast<uint8_t>(40 + 20 * (index % 10));
    green = static_cast<uint8_t>(20 * (index / 10 % 10));
    blue = 200;
}

pylon::Texture TestPreviewThread::decodeFrame(const std::string&, const std::string& frameName, int frame,
                                             FrameMetadata& metadata) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        decodes_.push_back(Decode{frameName, frame});
        // The decode is listed before the wait, so a held decode already counts in decodeCount.
        released_.wait(lock, [this] { return !held_; });
    }
    const auto time = decodeTime_.load();
    // The sleep happens outside the lock, so the accessors and hold/release stay responsive during
    // a slow decode.
    if (time.count() > 0) std::this_thread::sleep_for(time);
    pylon::Texture texture(owner()->gpu());
    // The name is checked before the file is opened, so a "fail" frame need not exist on disk.
    if (frameName.find("fail") != std::string::npos) return texture;
    std::ifstream file(frameName, std::ios::binary);
    if (!file) throw ErrorValue("No frame file '%s'.", frameName.c_str());
    file.read(reinterpret_cast<char*>(metadata.header().bytes.data()), kKelmrawHeaderSize);
    pylonTextureInternalFormat internalFormat;
    pylonTextureExternalFormat externalFormat;
    // Each step runs only if the previous one succeeded; the first error is thrown below.
    ErrorValue made = internalFormat.select(4, 8);
    if (!made.isError) made = externalFormat.select(4, 8);
    if (!made.isError)
        made = texture.create(kWidth, kHeight, internalFormat, externalFormat, GL_TEXTURE_RECTANGLE, GL_LINEAR,
                              GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    if (made.isError) throw made;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    frameColour(frame, red, green, blue);
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = red;
        pixels[i + 1] = green;
        pixels[i + 2] = blue;
        pixels[i + 3] = 255;
    }
    // A white top row: the thumbnail's top edge.
    for (size_t i = 0; i < static_cast<size_t>(kWidth) * 4; ++i) pixels[i] = 255;
    made = texture.copyFromMemory(pixels.data());
    if (made.isError) throw made;
    return texture;
}

std::vector<TestPreviewThread::Decode> TestPreviewThread::decodes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return decodes_;
}

int TestPreviewThread::decodeCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(decodes_.size());
}

void TestPreviewThread::hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
}

void TestPreviewThread::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    // Notifying after the lock is released lets the woken decodes reacquire the mutex without
    // contention.
    released_.notify_all();
}

void writeFixtureFrame(const std::string& path, const KelmrawHeader& header) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // Only the header's bytes are written, and trunc drops anything an earlier file held past
    // them.
    file.write(reinterpret_cast<const char*>(header.bytes.data()), static_cast<std::streamsize>(header.bytes.size()));
}

}  // namespace fixtures
