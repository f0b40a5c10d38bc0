// Preview rows and their thread with the test preview thread (testing/gui/preview): the frame
// a thumbnail shows, the captions, a look row, failures, narrow rows, scrubbing, cancelling,
// stopping, destroying elements while requests wait, and an element without a thread.
// Needs a display (the thread's OpenGL context shares the harness window's).
#include "gui/components/image_preview.h"
#include "gui/core/png_image.h"
#include "gui/widgets/tests/harness_suite.h"
#include "testing/gui/preview/test_preview_thread.h"
#include "testing/header_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace image_preview_gui_test {

using GuiComponents::ImagePreviewElement;
using GuiComponents::ImagePreviewThread;
using fixtures::TestPreviewThread;

constexpr size_t kWhiteBalance = 92;
constexpr size_t kExposureIndex = 116;
constexpr size_t kFrameRate = 420;
constexpr size_t kTimecode = 424;

KelmrawHeader frameHeader(uint32_t rateThousandths) {
    return fixtures::HeaderBuilder(0x00)
        .prefix(3)
        .u32(kFrameRate, rateThousandths)
        .u32(kExposureIndex, 800)
        .u32(kWhiteBalance, 5600)
        .u32(kTimecode, 0x01020304)
        .header();
}

class ImagePreviewTest : public harness_test::HarnessSuite {
protected:
    static void SetUpTestSuite() { startHarness("squares"); }
    static void TearDownTestSuite() { stopHarness(); }

    void SetUp() override {
        thread = std::make_unique<TestPreviewThread>(&h->window);
        thread->start();
    }
    void TearDown() override {
        thread->release();
        thread.reset();
    }

    // Frames name_000000.krf ... of a sequence in the temporary folder (only the listed
    // indices get a file); its display name.
    std::string sequence(const std::string& name, int frames, std::vector<int> written, uint32_t rate = 23976) {
        char first[16];
        char last[16];
        std::snprintf(first, sizeof first, "%06d", 0);
        std::snprintf(last, sizeof last, "%06d", frames - 1);
        for (int index : written) {
            char file[64];
            std::snprintf(file, sizeof file, "%s_%06d.krf", name.c_str(), index);
            fixtures::writeFixtureFrame(home->file(file), frameHeader(rate));
        }
        return home->file(name + "_[" + first + "-" + last + "].krf");
    }
    bool waitForResult(ImagePreviewElement& element) {
        return h->runUntil([&] { return element.hasResult() && !element.isBusy(); }, std::chrono::seconds(20));
    }
    // Draws the element once, the way a tree row does, and returns the width it used.
    int drawn(ImagePreviewElement& element, int width = 800, bool selected = false) {
        h->window.render();
        return element.draw(0, 0, width, 100, selected);
    }

    std::unique_ptr<TestPreviewThread> thread;
};

TEST_F(ImagePreviewTest, TheThumbnailFrameAndTheCaptions) {
    struct Case {
        int frames;
        int expectedFrame;
        uint32_t rate;
        const char* framerate;
        const char* duration;
    };
    const Case cases[] = {
        {9, 4, 23976, "23.976 FPS", "00:00:00:09"},
        {10, 4, 25000, "25 FPS", "00:00:00:09"},
        {120, 59, 25000, "25 FPS", "00:00:04:19"},
        {10, 4, 0, "0 FPS", "---"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = sequence("A00" + std::to_string(++n) + "C003", c.frames, {c.expectedFrame}, c.rate);
        ImagePreviewElement element(&h->window, thread.get(), false);
        element.setPath(path);
        // Asked for at once; a fast worker may already have delivered it.
        EXPECT_TRUE(element.isPending() || element.hasResult());
        ASSERT_TRUE(waitForResult(element)) << path;
        ASSERT_FALSE(element.error().isError) << element.error().message;
        EXPECT_EQ(thread->decodes().back().frame, c.expectedFrame);
        EXPECT_EQ(element.shownFrame(), c.expectedFrame);
        EXPECT_EQ(element.frameCount(), c.frames);
        const std::vector<std::string> titles{"Clip Name",     "Framerate", "Exposure Index",
                                              "White Balance", "Duration",  "Timecode IN"};
        EXPECT_EQ(element.titles(), titles);
        const std::vector<std::string> values{path.substr(path.rfind('/') + 1), c.framerate, "800 ASA", "5600 K",
                                              c.duration, "01:02:03:04"};
        EXPECT_EQ(element.values(), values);
        ASSERT_NE(element.badge(), nullptr);
        EXPECT_EQ(element.badge()->fileName(), "KelmrawClip");
        EXPECT_EQ(drawn(element), element.width());
        EXPECT_EQ(element.textureWidth(), 160);
    }

    // A single file: the path itself, frame -1.
    const std::string single = home->file("Clip.MOV");
    fixtures::writeFixtureFrame(single, frameHeader(25000));
    ImagePreviewElement file(&h->window, thread.get(), false);
    file.setPath(single);
    ASSERT_TRUE(waitForResult(file));
    EXPECT_EQ(thread->decodes().back().frameName, single);
    EXPECT_EQ(thread->decodes().back().frame, -1);
    EXPECT_EQ(file.frameCount(), 1);
    EXPECT_EQ(file.badge()->fileName(), "ProResClip");
    EXPECT_EQ(file.values()[4], "00:00:00:00");

    // A look row: its name under "Look", nothing else.
    ImagePreviewElement look(&h->window, thread.get(), true);
    look.setPath(single);
    ASSERT_TRUE(waitForResult(look));
    EXPECT_EQ(look.titles(), std::vector<std::string>{"Look"});
    EXPECT_EQ(look.values(), std::vector<std::string>{"Clip.MOV"});
    EXPECT_EQ(look.badge(), nullptr);
}

TEST_F(ImagePreviewTest, FailuresShowTwoLinesAndNarrowRowsShowOnlyValues) {
    ImagePreviewElement failed(&h->window, thread.get(), false);
    failed.setPath(home->file("fail.krf"));
    ASSERT_TRUE(waitForResult(failed));
    EXPECT_EQ(failed.error().message, "Thumbnail generation failed.\n  - Preview image is invalid.");
    EXPECT_EQ(drawn(failed), 0);

    ImagePreviewElement missing(&h->window, thread.get(), false);
    missing.setPath(home->file("gone.krf"));
    ASSERT_TRUE(waitForResult(missing));
    EXPECT_EQ(missing.error().message,
              "Thumbnail generation failed.\n  - No frame file '" + home->file("gone.krf") + "'.");

    const std::string path = sequence("B001C001", 3, {1});
    ImagePreviewElement row(&h->window, thread.get(), false);
    row.setPath(path);
    ASSERT_TRUE(waitForResult(row));
    const int wide = drawn(row, 2000);
    const int narrow = drawn(row, 300);
    EXPECT_EQ(wide, row.width());
    EXPECT_GT(wide, narrow);
    EXPECT_EQ(narrow, row.width() - (wide - narrow));
    EXPECT_EQ(wide - narrow, row.width() - 160 - 28 - (narrow - 160 - 28));

    // Captions of unequal counts are refused.
    pylon::Texture none(h->window.gpu());
    row.setImageWithCaptions(path, 0, 3, none, {"A", "B"}, {"1"});
    EXPECT_EQ(row.error().message, "Error assigning Meta Data. Titles and values must be vectors of the same size.");
    EXPECT_FALSE(row.hasResult());
    row.setImageWithCaptions(path, 0, 3, none, {"Reel", "Scene"}, {"R1", ""});
    EXPECT_EQ(row.titles(), (std::vector<std::string>{"Clip Name", "Reel", "Scene"}));
    EXPECT_EQ(row.values(), (std::vector<std::string>{"B001C001_[000000-000002].krf", "R1", ""}));
    row.setImageWithKeys(path, 0, 3, none, {"Reel"}, {"R2"}, FrameMetadata(),
                         {{"com.kelm.camera.LookFileActive", "Warm"}, {"com.kelm.camera.ExposureIndexAsa", "640"}});
    EXPECT_EQ(row.titles(),
              (std::vector<std::string>{"Clip Name", "Look", "Exposure Index", "White Balance", "Reel"}));
    EXPECT_EQ(row.values(), (std::vector<std::string>{"B001C001_[000000-000002].krf", "Warm", "640 ASA", "none", "R2"}));
    // Without a thumbnail, scrubbing asks for nothing.
    drawn(row);
    row.mouseMoveEvent(50, 10);
    EXPECT_EQ(thread->messageCount(), 0);
    EXPECT_EQ(row.requestedFrame(), -1);
}

TEST_F(ImagePreviewTest, ScrubbingAsksForTheNewestFrameOnly) {
    const std::string path = sequence("C001C001", 10, {0, 4, 9});
    ImagePreviewElement element(&h->window, thread.get(), false);
    element.setPath(path);
    ASSERT_TRUE(waitForResult(element));
    drawn(element);
    ASSERT_EQ(element.textureWidth(), 160);

    thread->hold();
    element.mouseMoveEvent(-5, 10);  // left of the thumbnail: frame 0, taken by the worker at once
    ASSERT_TRUE(h->runUntil([&] { return thread->decodeCount() == 2; }));
    element.mouseMoveEvent(80, 10);  // frame 4: queued
    EXPECT_EQ(element.requestedFrame(), 4);
    element.mouseMoveEvent(250, 10);  // beyond the right edge: the last frame replaces it
    element.mouseMoveEvent(170, 10);  // the same frame again: no request
    EXPECT_EQ(element.requestedFrame(), 9);
    EXPECT_EQ(thread->messageCount(ImagePreviewThread::FrameRequest), 1);
    thread->release();
    ASSERT_TRUE(h->runUntil([&] { return element.shownFrame() == 9 && !element.isBusy(); }));
    const std::vector<TestPreviewThread::Decode> decodes = thread->decodes();
    ASSERT_EQ(decodes.size(), 3u);
    EXPECT_EQ(decodes[1].frame, 0);
    EXPECT_EQ(decodes[1].frameName, home->file("C001C001_000000.krf"));
    EXPECT_EQ(decodes[2].frame, 9);
    EXPECT_EQ(decodes[2].frameName, home->file("C001C001_000009.krf"));
}

// The GUI thread asks for other clips and frames and reads the path while the worker
// delivers to the same element, which writes the path too: every path read is one of those
// in play, whole, and the last one asked for is what the element ends with.
TEST_F(ImagePreviewTest, PathsAskedForWhileTheWorkerDeliversStayWhole) {
    const std::string a = sequence("E001C001", 3, {0, 1, 2});
    const std::string b = sequence("E002C002_a_name_long_enough_to_live_on_the_heap", 3, {0, 1, 2});
    ImagePreviewElement element(&h->window, thread.get(), false);
    for (int i = 0; i < 100; ++i) {
        element.setPath(i % 2 == 0 ? a : b);
        element.setFrameIndex(i % 3);
        const std::string now = element.path();
        ASSERT_TRUE(now == a || now == b) << now;
        ASSERT_GE(element.requestedFrame(), -1);
    }
    ASSERT_TRUE(h->runUntil([&] { return !element.isPending() && !element.isBusy() && thread->messageCount() == 0; },
                            std::chrono::seconds(30)));
    EXPECT_EQ(element.path(), b);
}

// A failure that comes late, for a clip asked for before the one in place, is dropped like a
// late result: the element waits for, and then keeps, what comes for the clip asked for last.
// Only a failure for that clip shows.
TEST_F(ImagePreviewTest, ALateFailureLeavesTheClipAskedForLast) {
    const std::string earlier = home->file("gone.krf");
    const std::string path = sequence("F001C001", 3, {1});
    const ErrorValue late("Thumbnail generation failed.\n  - No frame file '%s'.", earlier.c_str());
    ImagePreviewElement element(&h->window, thread.get(), false);
    thread->hold();
    element.setPath(path);
    ASSERT_TRUE(h->runUntil([&] { return thread->decodeCount() == 1; }));
    element.setError(earlier, late);
    EXPECT_TRUE(element.isPending());
    EXPECT_FALSE(element.hasResult());
    EXPECT_FALSE(element.error().isError);
    thread->release();
    ASSERT_TRUE(waitForResult(element));
    const std::vector<std::string> values = element.values();
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values[0], "F001C001_[000000-000002].krf");

    element.setError(earlier, late);
    EXPECT_FALSE(element.error().isError);
    EXPECT_EQ(element.values(), values);
    element.setError(path, ErrorValue("Thumbnail generation failed."));
    EXPECT_EQ(element.error().message, "Thumbnail generation failed.");
}

TEST_F(ImagePreviewTest, CancellingStoppingAndDestroyingNeverWaitForQueuedRequests) {
    const std::string path = sequence("D001C001", 1, {0});
    thread->hold();
    auto first = std::make_unique<ImagePreviewElement>(&h->window, thread.get(), false);
    first->setPath(path);
    ASSERT_TRUE(h->runUntil([&] { return thread->decodeCount() == 1; }));
    ImagePreviewElement second(&h->window, thread.get(), false);
    ImagePreviewElement third(&h->window, thread.get(), false);
    second.setPath(path);
    third.setPath(path);
    EXPECT_EQ(thread->messageCount(ImagePreviewThread::ThumbnailRequest), 2);

    // List mode: the queued thumbnails are dropped and their rows made ready to ask again.
    GuiComponents::cancelPreviews(thread.get());
    EXPECT_EQ(thread->messageCount(), 0);
    EXPECT_FALSE(second.isPending());
    EXPECT_TRUE(second.path().empty());
    EXPECT_FALSE(second.hasResult());

    // A destroyed element whose request waits in the queue withdraws it and returns at once.
    auto queued = std::make_unique<ImagePreviewElement>(&h->window, thread.get(), false);
    queued->setPath(path);
    auto gone = std::async(std::launch::async, [&] { queued.reset(); });
    ASSERT_EQ(gone.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(thread->messageCount(), 0);

    // One the worker is on waits for the delivery, then goes.
    auto waiting = std::async(std::launch::async, [&] { first.reset(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    thread->release();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);

    // Stopping resets the elements still queued.
    thread->hold();
    second.setPath(path);
    ASSERT_TRUE(h->runUntil([&] { return thread->decodeCount() == 2; }));
    third.setPath(path);
    EXPECT_TRUE(third.isPending());
    auto stopped = std::async(std::launch::async, [&] { thread->stop(); });
    ASSERT_TRUE(h->runUntil([&] { return !third.isPending(); }));
    thread->release();
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(third.path().empty());
    EXPECT_TRUE(second.hasResult());
}

TEST_F(ImagePreviewTest, AnElementWithoutAThreadShowsItsFileName) {
    ImagePreviewElement element(&h->window, nullptr, false);
    element.setPath(home->file("E001C001_[000000-000009].krf"));
    EXPECT_FALSE(element.isPending());
    EXPECT_EQ(thread->messageCount(), 0);
    EXPECT_FALSE(element.hasResult());
    EXPECT_EQ(drawn(element), 0);
    element.setFrameIndex(3);
    EXPECT_FALSE(element.isPending());
}

}  // namespace image_preview_gui_test
}  // namespace
