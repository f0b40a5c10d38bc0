/*
 * Exercises the recorder that appends test events to an XML file through a worker: the constructor
 * writes the header, start/pause/resume/stop gate which recorded events are queued, and flush or
 * destruction waits for the queue to drain. Each test builds a recorder over a temporary file and
 * a fake window, drives it from the test thread, then reads the file back through the test-file
 * parser. The eventCount and appendFailed signals are observed by listeners whose results are
 * compared once the queue is empty.
 */
#include "gui/testing/test_recorder.h"

#include "gui/testing/test_file.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

namespace {
namespace test_recorder_test {

// Supplies a fixed client size, which the recorder writes into the file header as windowWidth and
// windowHeight.
class FakeWindow : public Gui::TestWindowInfo {
public:
    int clientWidth() const override { return 1280; }
    int clientHeight() const override { return 775; }
};

// Builds a mouse move whose x is the id and whose timestamp is given as text, so each event can be
// told apart in the file.
Gui::TestEvent move(int id, int timestamp) {
    Gui::TestEvent e{id, Gui::MOUSE_MOVE, Gui::OBJECT_UNSPECIFIED, "Object", std::to_string(timestamp), {}};
    e.addParam(Gui::TAG_X, std::to_string(id));
    e.addParam(Gui::TAG_Y, "1");
    return e;
}

// Parses the recording from disk and returns its events in file order; used only after the
// recorder has flushed or been destroyed.
std::vector<Gui::TestEvent> eventsIn(const std::string& path) {
    Gui::GuiTestFile file(path, 0, 0, "", true);
    return file.events();
}

// Collects every (count, milliseconds) pair the recorder reports; the mutex guards `seen` because
// the callback runs wherever the recorder appends, not necessarily on the test thread.
struct Counts {
    std::mutex mutex;
    std::vector<std::pair<int, int>> seen;
    void connect(Gui::GuiTestRecorderMLTImpl& recorder) {
        recorder.eventCount.connect([this](int n, int ms) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.emplace_back(n, ms);
        });
    }
};

// The reported milliseconds are each event's timestamp minus the first recorded one: timestamps 0,
// 40 and 95 give {1,0}, {2,40}, {3,95}.
TEST(GuiTestRecorder, CountsAndDurationsFollowTheAppendedEvents) {
    fixtures::TempDir dir;
    FakeWindow window;
    Counts counts;
    const std::string path = dir.file("rec.xml");
    {
        Gui::GuiTestRecorderMLTImpl recorder(&window, path, "4.4.0.0");
        counts.connect(recorder);
        EXPECT_TRUE(recorder.start());
        recorder.record(move(0, 0));
        recorder.record(move(1, 40));
        recorder.record(move(2, 95));
        // Flushing before stop makes sure all three queued events reach the file.
        recorder.flush();
        EXPECT_TRUE(recorder.stop());
    }
    EXPECT_EQ(counts.seen, (std::vector<std::pair<int, int>>{{1, 0}, {2, 40}, {3, 95}}));
    const auto events = eventsIn(path);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].timestamp, "95");
}

TEST(GuiTestRecorder, EventsOutsideRecordingAreDropped) {
    fixtures::TempDir dir;
    FakeWindow window;
    const std::string path = dir.file("rec.xml");
    Gui::GuiTestRecorderMLTImpl recorder(&window, path, "4.4.0.0");
    // Only the events with timestamps 10 and 30 fall inside running states, so exactly two are
    // written.
    recorder.record(move(0, 0));  // before start
    EXPECT_TRUE(recorder.start());
    recorder.record(move(1, 10));
    EXPECT_TRUE(recorder.pause());
    recorder.record(move(2, 20));  // while paused
    EXPECT_TRUE(recorder.resume());
    recorder.record(move(3, 30));
    EXPECT_TRUE(recorder.stop());
    recorder.record(move(4, 40));  // after stop
    recorder.flush();
    const auto events = eventsIn(path);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].timestamp, "10");
    EXPECT_EQ(events[1].timestamp, "30");
}

TEST(GuiTestRecorder, StateChanges) {
    fixtures::TempDir dir;
    FakeWindow window;
    Gui::GuiTestRecorderMLTImpl recorder(&window, dir.file("rec.xml"), "4.4.0.0");
    // State changes return false when the transition does not apply, without changing the state.
    EXPECT_FALSE(recorder.stop());  // already stopped
    EXPECT_FALSE(recorder.pause());
    EXPECT_TRUE(recorder.start());
    EXPECT_FALSE(recorder.start());
    EXPECT_TRUE(recorder.pause());
    EXPECT_EQ(recorder.state(), Gui::RECORDER_PAUSED);
    EXPECT_TRUE(recorder.stop());  // through "stopPause"
    EXPECT_EQ(recorder.state(), Gui::RECORDER_STOPPED);
    EXPECT_TRUE(recorder.start());  // again, on the running worker
}

TEST(GuiTestRecorder, ANewRecorderEmptiesAnExistingFile) {
    fixtures::TempDir dir;
    FakeWindow window;
    const std::string path = dir.file("rec.xml");
    // Fills the path first so the test can show the constructor replaces, not appends to, what is
    // there.
    std::ofstream(path) << "an older recording";
    { Gui::GuiTestRecorderMLTImpl recorder(&window, path, "4.4.0.0"); }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The header and closing tag use CRLF line ends and carry the app version and the fake
    // window's 1280x775.
    EXPECT_EQ(text.str(),
              "<?xml version=\"1.0\"?>\r\n<guiTest version=\"1.0\" appVersion=\"4.4.0.0\" windowWidth=\"1280\" "
              "windowHeight=\"775\">\r\n</guiTest>\r\n");
}

// Destroying the recorder right after stop, with no flush, still writes all 1000 queued events in
// order.
TEST(GuiTestRecorder, DeletingTheRecorderAtOnceKeepsEveryQueuedEvent) {
    fixtures::TempDir dir;
    FakeWindow window;
    const std::string path = dir.file("rec.xml");
    {
        Gui::GuiTestRecorderMLTImpl recorder(&window, path, "4.4.0.0");
        recorder.start();
        for (int i = 0; i < 1000; ++i) recorder.record(move(i, i));
        recorder.stop();
    }
    const auto events = eventsIn(path);
    ASSERT_EQ(events.size(), 1000u);
    EXPECT_EQ(events.back().timestamp, "999");
}

// A failed append is printed and reported to the recorder's listener, which says it in the
// window; it is not counted.
TEST(GuiTestRecorder, AFailedAppendIsPrintedReportedAndNotCounted) {
    fixtures::TempDir dir;
    FakeWindow window;
    Counts counts;
    const std::string path = dir.file("rec.xml");
    Gui::GuiTestRecorderMLTImpl recorder(&window, path, "4.4.0.0");
    counts.connect(recorder);
    std::vector<std::pair<int, std::string>> failed;  // written on the worker, read after flush
    recorder.appendFailed.connect([&failed](int id, const std::string& message) { failed.emplace_back(id, message); });
    // The first event creates the header and sets the duration base at timestamp 5.
    recorder.start();
    recorder.record(move(0, 5));
    recorder.flush();
    // Removing the file makes the next append fail; that event is printed to stderr, sent to
    // appendFailed and left out of the count.
    std::filesystem::remove(path);
    testing::internal::CaptureStderr();
    recorder.record(move(1, 10));
    recorder.flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to record test event 1: Failed to create file.\n");
    EXPECT_EQ(failed, (std::vector<std::pair<int, std::string>>{{1, "Failed to create file."}}));
    std::ofstream(path, std::ios::binary) << "";  // an empty file gets the header again
    recorder.record(move(2, 20));
    recorder.record(move(3, 25));
    recorder.flush();
    // Events 2 and 3 are counted 2 and 3 with 20−5=15 and 25−5=20 ms, so the failed event neither
    // takes a count nor moves the duration base.
    EXPECT_EQ(counts.seen, (std::vector<std::pair<int, int>>{{1, 0}, {2, 15}, {3, 20}}));
    // Only events 2 and 3 are in the file, because the recreated file starts over from its header.
    EXPECT_EQ(eventsIn(path).size(), 2u);
    EXPECT_EQ(failed.size(), 1u);
}

}  // namespace test_recorder_test
}  // namespace
