// A preview thread whose decoder needs no camera: it paints a texture of 160 x 90 whose
// colour tells the frame index (red = 40 + 20 x (index mod 10), green = 20 x (index / 10 mod
// 10), blue 200), and reads the frame header from the first 4096 bytes of the frame file,
// as the fixture frames of writeFixtureFrame hold them. A file named "*fail*" decodes to no
// texture; a missing file throws "No frame file '<name>'.". Each decode can take a set
// time, and the decodes are counted and listed (frame names and indices, in order) for
// tests.
#pragma once

#include "gui/components/image_preview.h"
#include "rawheader/kelmraw_header.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace fixtures {

class TestPreviewThread : public GuiComponents::ImagePreviewThread {
public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 90;

    struct Decode {
        std::string frameName;
        int frame;
    };

    explicit TestPreviewThread(Gui::Object* owner) : GuiComponents::ImagePreviewThread(owner) {}
    ~TestPreviewThread() override { stop(); }

    pylon::Texture decodeFrame(const std::string& path, const std::string& frameName, int frame,
                               FrameMetadata& metadata) override;

    // The colour a frame's texture has.
    static void frameColour(int frame, uint8_t& red, uint8_t& green, uint8_t& blue);

    void setDecodeTime(std::chrono::milliseconds time) { decodeTime_ = time; }
    std::vector<Decode> decodes();
    int decodeCount();
    // Holds every decode until released (a decode that has started waits inside).
    void hold();
    void release();

private:
    std::atomic<std::chrono::milliseconds> decodeTime_{std::chrono::milliseconds(0)};
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::vector<Decode> decodes_;
};

// Writes a frame file: the header, nothing after it.
void writeFixtureFrame(const std::string& path, const KelmrawHeader& header);

}  // namespace fixtures
