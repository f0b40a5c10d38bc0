// The harness window in the test's process: an SDL application with the harness window
// built on a page (the squares page, 260 x 140, by default), at the bottom right of the
// screen (away from other tests' windows at the top left) in the page's window size, with
// a scripted file-dialog provider. HOME must point at a temporary folder while it lives.
#pragma once

#include "gpu/device_context.h"
#include "gui/core/application_windows.h"
#include "gui/core/file_dialog.h"
#include "gui/testing/harness/harness_window.h"
#include "gui/testing/screenshot.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"
#include "gui/testing/test_report.h"
#include "testing/gpu/image_compare.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace harness_test {

// Runs frames until done() holds; false when it still does not after giveUp.
template <class Frame, class Pred>
bool runFramesUntil(Frame frame, Pred done, std::chrono::seconds giveUp = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + giveUp;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        frame();
    }
    return true;
}

// Runs the main loop until done() holds, as the program's loop runs it: the first pass draws a
// whole frame (the test may have changed the tree without asking for one), later passes draw
// only when the window wants a frame (input, posted work, update(), a request for its pixels)
// and otherwise wait up to 16 ms for input. False when done() still does not hold after giveUp.
template <class Pred>
bool runWantedFramesUntil(Gui::WindowWindows& window, Gui::ApplicationWindows& application, Pred done,
                          std::chrono::seconds giveUp = std::chrono::seconds(30)) {
    bool first = true;
    return runFramesUntil(
            [&] {
                if (first || window.wantsFrame()) window.render();
                first = false;
                application.processInput(16);
            },
            done, giveUp);
}

// The window's next frame as RGBA top-down.
inline fixtures::RgbaImage grabWindowFrame(Gui::WindowWindows& window) {
    std::vector<uint8_t> bgra;
    int32_t width = 0;
    int32_t height = 0;
    window.requestFramePixels(&bgra, &width, &height);
    window.render();
    fixtures::RgbaImage image;
    std::vector<unsigned char> rgba;
    if (Gui::bgraBottomUpToRgba(bgra.data(), width, height, rgba)) {
        image.width = width;
        image.height = height;
        image.pixels.assign(rgba.begin(), rgba.end());
    }
    return image;
}

inline constexpr int kX = 1650;
inline constexpr int kY = 935;
inline constexpr int kWidth = 260;
inline constexpr int kHeight = 140;
// The right and bottom screen edges of every page's window.
inline constexpr int kRight = kX + kWidth;
inline constexpr int kBottom = kY + kHeight;

struct Harness {
    explicit Harness(const std::string& page = "squares")
            : application("ferrule_gui_test", device), window(&application) {
        auto provider = std::make_unique<Gui::FileDialog::ScriptedProvider>();
        dialogs = provider.get();
        window.setFileDialogProvider(std::move(provider));
        window.build(page);
        Gui::harness::HarnessWindow::pageSize(page, width, height);
        x = kRight - width;
        y = kBottom - height;
        window.setPosition(x, y);
        window.setSize(width, height);
        window.show();
        // The window system's answers to the show and the size change.
        for (int i = 0; i < 10; ++i) frame(10);
    }

    // One pass of the main loop: a frame, then the input that came within waitMs.
    void frame(int waitMs = 16) {
        window.render();
        application.processInput(waitMs);
    }

    template <class Pred>
    bool runUntil(Pred done, std::chrono::seconds giveUp = std::chrono::seconds(30)) {
        return runWantedFramesUntil(window, application, done, giveUp);
    }

    // The next frame as RGBA top-down.
    fixtures::RgbaImage grabFrame() { return grabWindowFrame(window); }

    int32_t x = kX;
    int32_t y = kY;
    int32_t width = kWidth;
    int32_t height = kHeight;
    pylon::OpenGlDeviceContext device;
    Gui::ApplicationWindows application;
    Gui::harness::HarnessWindow window;
    Gui::FileDialog::ScriptedProvider* dialogs = nullptr;
};

// A file's bytes as text (empty when it cannot be read).
inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number of events a recorded test file holds.
inline int recordedEventCount(const std::string& path) {
    Gui::GuiTestFile file(path, 0, 0, "", true);
    return file.eventCount();
}

// The counts of a test report whose replay played every one of the events successfully.
inline std::string allSuccessfulCounts(int events) {
    return "Played " + std::to_string(events) + " out of " + std::to_string(events) + " events;\r\n" +
           std::to_string(events) + " successful, 0 failed.\r\n";
}

// The output of a program that replayed `kept` (--guiTracking): each recorded event was
// compared with success, as the in-process replays demand, and no comparison failed (a
// differing screenshot is named there with its count of differing pixels).
inline void expectEveryEventReplayed(const std::string& out, const std::string& kept) {
    int successes = 0;
    for (size_t at = out.find(" success! Action: "); at != std::string::npos; at = out.find(" success! Action: ", at + 1))
        ++successes;
    EXPECT_EQ(successes, recordedEventCount(kept)) << out;
    EXPECT_EQ(out.find("failed"), std::string::npos) << out;
    EXPECT_EQ(out.find("differs from the recording"), std::string::npos) << out;
}

// A copy of a kept (read-only) recording in `dir`, for a replay that may rewrite what it loads.
inline std::string keptCopy(const std::string& kept, const fixtures::TempDir& dir) {
    const std::string copy = dir.file("kept_copy.xml");
    std::ofstream(copy, std::ios::binary) << readText(kept);
    return copy;
}

// Replays a kept recording in the harness's own process until the playback stops, and expects
// every event played successfully; returns the report. Kept files are read only: a load may
// repair and rewrite the file it reads, so the replay plays a copy in `dir` and expects the
// copy unchanged afterwards. The screenshots are encoded off the GUI thread, so the player
// never reports a wait.
inline Gui::TestReport replayRecording(Harness& h, const std::string& kept, const fixtures::TempDir& dir) {
    const std::string copy = keptCopy(kept, dir);
    testing::internal::CaptureStdout();
    h.window.playGuiTest(copy);
    h.application.run();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("waited > "), std::string::npos) << out;
    EXPECT_EQ(readText(copy), readText(kept)) << "loading the kept recording " << kept << " changed it";
    const Gui::TestReport report = h.window.testHandler()->report();
    const int events = recordedEventCount(kept);
    EXPECT_GT(events, 0);
    EXPECT_EQ(report.total, events);
    EXPECT_EQ(report.played, events);
    EXPECT_EQ(report.successful, events) << report.toText(false, 8);
    return report;
}

// Replays a copy of a kept recording through the harness program (`harness`, on `page`, or
// its default page where `page` is empty, with the further arguments `more`) and expects it
// to exit 0 with a report in which every event of the recording played successfully. The
// caller clears the GoogleTest shard variables, which the program would otherwise take as
// its own.
inline void expectHarnessProgramReplays(const char* harness, const std::string& page, const std::string& kept,
                                        const fixtures::TempDir& home, const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv{harness};
    if (!page.empty()) argv.insert(argv.end(), {"--page", page});
    argv.insert(argv.end(), more.begin(), more.end());
    argv.insert(argv.end(), {"--guiTracking", keptCopy(kept, home), "--report", home.file("r/report.txt")});
    std::string out;
    ASSERT_EQ(fixtures::runTool(argv, out), 0) << out;
    EXPECT_NE(out.find("Exit\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("waited > "), std::string::npos) << out;
    const std::string report = readText(home.file("r/report.txt"));
    EXPECT_NE(report.find(allSuccessfulCounts(recordedEventCount(kept))), std::string::npos) << report;
}

// The project's tolerance for golden frames: 2 levels per channel on at most 0.5 % of pixels.
inline fixtures::ImageTolerance goldenTolerance(int width, int height) {
    return fixtures::ImageTolerance{2, width * height / 200};
}

}  // namespace harness_test
