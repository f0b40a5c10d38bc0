// The harness window, the handler's screenshots and the replay of the kept recording, in
// the test's process and through the gui_harness program. Needs a display.
#include "foundation/clocks.h"
#include "foundation/tests/scoped_env.h"
#include "gui/testing/base64.h"
#include "gui/testing/png_codec.h"
#include "gui/testing/screenshot.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"
#include "gui/testing/tests/harness_fixture.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/message_box.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Every reading of this timer is zero and start() does nothing, so no time ever passes between two
// readings. Installed as the window's click timer, it puts any two replayed presses inside the
// double-click time.
class StillClock : public Kelm::HighPerfTimerImpl {
public:
    void start() override {}
    uint32_t stop() override { return 0; }
    uint32_t stopTime() override { return 0; }
    uint64_t stopMicroseconds() override { return 0; }
};

using harness_test::Harness;

// The kept recording in the test data folder. The tests here never play it directly: they play a
// copy, because loading a file may rewrite it.
const std::string kKept = std::string(FERRULE_TEST_DATA_DIR) + "/harness_recording.xml";

using harness_test::readText;


TEST(HarnessGuiTest, ReplaysTheKeptRecordingAndEndsOnItsGoldenFrame) {
    fixtures::TempDir home;
    ScopedEnv env;
    // HOME points at the temporary folder for as long as the Harness below lives, as the fixture
    // requires.
    env.set("HOME", home.path().c_str());
    Harness h;
    harness_test::replayRecording(h, kKept, home);
    // After the replay, the page's key sink must hold "ab".
    EXPECT_EQ(h.window.page()->keySink->text(), "ab");
    const fixtures::RgbaImage last = h.grabFrame();
    // Asserting the width first stops the test before the golden comparison when the grab failed,
    // since a failed conversion leaves the image unfilled.
    ASSERT_EQ(last.width, harness_test::kWidth);
    // For the 260 x 140 window the tolerance allows 36400 / 200 = 182 pixels that differ by up to
    // 2 levels per channel.
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/harness_last_frame.png", last,
                                harness_test::goldenTolerance(last.width, last.height));
}

// First the whole kept recording must replay through the program with exit 0. Then each file in
// the table must make gui_harness exit 1 and print its own message.
TEST(HarnessGuiTest, TheHarnessProgramExitsOneUnlessEveryEventWasReplayed) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    env.set("GTEST_TOTAL_SHARDS", nullptr);
    env.set("GTEST_SHARD_INDEX", nullptr);
    // The page argument is empty, so the program builds its default page.
    harness_test::expectHarnessProgramReplays(GUI_HARNESS_PATH, "", kKept, home);
    // This writes the same kept_copy.xml again; it serves only as the source text for the damaged
    // variants below.
    const std::string kept = harness_test::keptCopy(kKept, home);
    std::string out;

    const std::string text = readText(kept);
    std::ofstream(home.file("empty.xml")).close();
    // Only the first third of the text is kept, so the XML ends mid-document; a 3000-byte
    // recording leaves 1000 bytes.
    std::ofstream(home.file("truncated.xml"), std::ios::binary) << text.substr(0, text.size() / 3);
    {
        // The scope ends both file objects before the program reads the files. This one has a 640
        // x 480 header and no event.
        Gui::GuiTestFile noEvents(home.file("no_events.xml"), 640, 480, "4.4.0.0", false);
        Gui::GuiTestFile broken(home.file("broken_event.xml"), 640, 480, "4.4.0.0", false);
        // The press's X parameter is "left", not a number, so the file holds one event that cannot
        // be replayed; its message is the "0 of 1" form.
        Gui::TestEvent press{0, Gui::MOUSE_LEFT_PRESSED, Gui::OBJECT_UNSPECIFIED, "Red Square", "0", {}};
        press.addParam(Gui::TAG_X, "left");
        press.addParam(Gui::TAG_Y, "20");
        broken.appendEvent(press);
    }
    // A FIFO fails to open instead of blocking the replay.
    ASSERT_EQ(::mkfifo(home.file("fifo.xml").c_str(), 0600), 0);
    // A test data file that the program must refuse as unplayable, like the missing and empty
    // ones.
    const std::string bomb = std::string(FERRULE_TEST_DATA_DIR) + "/gui_test_attribute_bomb.xml";
    struct Case {
        std::string file;
        std::string message;
    };
    // Every unplayable case shares this ending. Only broken_event.xml, which does hold an event,
    // reports a count of replayed events instead.
    const std::string unplayable = " cannot be read or holds no event";
    const Case cases[] = {
        {home.file("missing.xml"), "the test file " + home.file("missing.xml") + unplayable},
        {home.file("fifo.xml"), "the test file " + home.file("fifo.xml") + unplayable},
        {bomb, "the test file " + bomb + unplayable},
        {home.file("empty.xml"), "the test file " + home.file("empty.xml") + unplayable},
        {home.file("truncated.xml"), "the test file " + home.file("truncated.xml") + unplayable},
        {home.file("no_events.xml"), "the test file " + home.file("no_events.xml") + unplayable},
        {home.file("broken_event.xml"), "0 of 1 events of " + home.file("broken_event.xml") + " were replayed"},
    };
    for (const Case& c : cases) {
        // Each case runs the program without a page, so it uses its default page; out is reused
        // for every run.
        EXPECT_EQ(fixtures::runTool({GUI_HARNESS_PATH, "--guiTracking", c.file}, out), 1) << c.file << "\n" << out;
        // The program prefixes each message with its name and a colon.
        EXPECT_NE(out.find("gui_harness: " + c.message), std::string::npos) << out;
    }
}

// The kept recording whose five screenshots are PNG files of 69 bytes that state 16384 x 16384
// pixels: each is refused by its size before a pixel of it is decoded (decoding it first
// allocated and zeroed 1 GiB, twice, and then said it cannot be decoded).
TEST(HarnessGuiTest, ARecordedPictureOfAnotherSizeIsRefusedBeforeItsPixelsAreDecoded) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    env.set("GTEST_TOTAL_SHARDS", nullptr);
    env.set("GTEST_SHARD_INDEX", nullptr);
    // The copy is played by the program, not in-process, so the screenshots are compared by the
    // program's own replay.
    const std::string kept = harness_test::keptCopy(std::string(FERRULE_TEST_DATA_DIR) + "/gui_test_png_bomb.xml", home);
    std::string out;
    // Every one of the five events fails its screenshot comparison, so nothing counts as replayed
    // and the exit is 1.
    EXPECT_EQ(fixtures::runTool({GUI_HARNESS_PATH, "--guiTracking", kept}, out), 1) << out;
    EXPECT_NE(out.find("gui_harness: 0 of 5 events of " + kept + " were replayed"), std::string::npos) << out;
    // Ids 0 to 4 each need their own line naming both sizes. The recorded size comes from the PNG
    // header alone.
    for (int id = 0; id < 5; ++id)
        EXPECT_NE(out.find("the screenshot of event id " + std::to_string(id) +
                           " differs from the recording: sizes differ: 16384x16384 recorded, 600x440 replayed\n"),
                  std::string::npos)
            << out;
    // The absence of this text shows no decode of the pixels was tried.
    EXPECT_EQ(out.find("cannot be decoded"), std::string::npos) << out;
}

TEST(HarnessGuiTest, ADamagedFileEndsThePlaybackAtOnce) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    const std::string damaged = home.file("damaged.xml");
    const std::string text = readText(kKept);
    // The first third of the kept text: a load of this file throws.
    std::ofstream(damaged, std::ios::binary) << text.substr(0, text.size() / 3);
    Harness h;
    // Standard error is captured around both the start of playback and the run, wherever the read
    // error gets printed.
    testing::internal::CaptureStderr();
    h.window.playGuiTest(damaged);
    h.application.run();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("caught exception reading test file: "), std::string::npos);
    // The exception ends the playback before any event plays, and run() still returns.
    EXPECT_EQ(h.window.testHandler()->report().played, 0);
}

TEST(HarnessGuiTest, ScreenshotsWhileIdleAreSavedAndOneIsPendingAtATime) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    Harness h;
    Gui::GuiTestHandler& handler = *h.window.testHandler();
    int finished = 0;
    // The signal counts finished screenshots, failed writes included, which the second half of the
    // test relies on.
    handler.screenshotFinished.connect([&] { ++finished; });
    // The scripted provider's next save dialog gets this path as its answer.
    h.dialogs->answers.push_back({home.file("shot.png")});
    testing::internal::CaptureStdout();
    handler.takeScreenshot();
    // One capture at a time.
    EXPECT_FALSE(handler.screenshotHandler()->request());
    // Frames run until the capture is taken from a rendered frame, written, and signalled.
    ASSERT_TRUE(h.runUntil([&] { return finished == 1; }));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("written screenshot to " + home.file("shot.png")), std::string::npos) << out;
    // Exactly one dialog was shown, the save dialog of the first screenshot.
    ASSERT_EQ(h.dialogs->requests.size(), 1u);
    EXPECT_EQ(h.dialogs->requests[0].title, "Save Screenshot");
    const std::vector<uint8_t> png = fixtures::readFile(home.file("shot.png"));
    const auto decoded = Gui::decodePng(png.data(), png.size());
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->width, harness_test::kWidth);
    ASSERT_EQ(decoded->height, harness_test::kHeight);
    auto pixel = [&](int x, int y) {
        // Index = (y × width + x) × 4 bytes. For (40, 40) in the 260-wide image that is (40 × 260
        // + 40) × 4 = 41760.
        const unsigned char* p = &decoded->rgba[(static_cast<size_t>(y) * decoded->width + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // (250, 130) lies near the bottom right of the 260 x 140 window.
    EXPECT_EQ(pixel(250, 130), (std::vector<int>{80, 80, 80, 255}));  // background
    // Red at (40, 40) shows the saved file keeps rows top-down and is not flipped.
    EXPECT_EQ(pixel(40, 40), (std::vector<int>{204, 26, 26, 255}));   // red square, top-down
    // A file that cannot be written.
    h.dialogs->answers.push_back({home.file("missing/shot.bmp")});
    testing::internal::CaptureStdout();
    handler.takeScreenshot();
    ASSERT_TRUE(h.runUntil([&] { return finished == 2; }));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("writting screenshot to " + home.file("missing/shot.bmp") +
                                                          "failed!"),
              std::string::npos);
}

// The listener's work can ask for the next screenshot before the listener returns (a replay's
// next event, posted to the GUI thread): that request is taken, and its capture follows.
TEST(HarnessGuiTest, AScreenshotAskedForWhileTheLastOnesListenerRunsIsTaken) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    Harness h;
    // A separate screenshot handler on the same window, independent of the test handler's own.
    Gui::ScreenshotHandler shots(h.window);
    // The counters are atomic so the listener can update them from whichever thread runs it.
    std::atomic<int> captures{0};
    std::atomic<bool> inListener{false};
    std::promise<void> asked;
    std::shared_future<void> askedDone = asked.get_future().share();
    // Only the first capture blocks, for up to 20 s, until the test has made its next request.
    // That request is therefore made while the listener is still running.
    shots.captured.connect([&](std::vector<unsigned char>&, int, int) {
        if (++captures == 1) {
            inListener = true;
            askedDone.wait_for(std::chrono::seconds(20));
        }
    });
    ASSERT_TRUE(shots.request());
    // update() makes the window want a frame; runUntil draws only such frames, so without it no
    // capture would happen.
    h.window.update();
    ASSERT_TRUE(h.runUntil([&] { return inListener.load(); }));
    // The request made inside the listener must be accepted, not refused as a second pending
    // capture.
    const bool taken = shots.request();
    // Releases the blocked listener only after the request, so the request truly fell inside it.
    asked.set_value();
    EXPECT_TRUE(taken);
    // A second update gives the accepted request a frame to capture.
    h.window.update();
    EXPECT_TRUE(h.runUntil([&] { return captures == 2; }));
}

TEST(HarnessGuiTest, KeysAndReplayedPressesAsTheMainWindowRoutesThem) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    Harness h;
    Gui::GuiTestHandler& handler = *h.window.testHandler();
    std::vector<std::string> boxes;
    handler.setMessageHook(
        [&](const std::string& title, const std::string& text) { boxes.push_back(title + "|" + text); });
    // A zero text marks a command key such as F5, F8 or Esc; a printable key carries its
    // character.
    auto keyPress = [&](uint8_t code, char text) {
        Gui::KeyEvent::KeyInfo key{};
        key.keyCode = code;
        key.text[0] = text;
        key.isCommandKey = text == 0 ? 1 : 0;
        Gui::KeyEvent event(0, 0, key, 0);
        h.window.keyDownEvent(event);
    };
    // F5 while idle without a file asks for one; cancelled, the handler stays idle.
    std::vector<std::string> files;
    handler.testFileChanged.connect([&](const std::string& path) { files.push_back(path); });
    // The provider has no answer queued, so the load dialog comes back empty.
    keyPress(137, 0);
    ASSERT_EQ(h.dialogs->requests.size(), 1u);
    EXPECT_EQ(h.dialogs->requests[0].title, "Load Gui Test");
    // A cancelled load still reports the file once, as an empty path.
    EXPECT_EQ(files, (std::vector<std::string>{""}));
    EXPECT_EQ(handler.state(), Gui::GuiTestHandler::Idle);

    int started = 0;
    handler.recordingStarted.connect([&] { ++started; });
    keyPress(140, 0);  // F8 records, a second F8 changes nothing
    keyPress(140, 0);
    EXPECT_EQ(handler.state(), Gui::GuiTestHandler::Recording);
    // Pausing and then pressing F8 resumes recording without a second recordingStarted.
    handler.togglePause();
    keyPress(140, 0);  // F8 while paused resumes
    EXPECT_EQ(handler.state(), Gui::GuiTestHandler::Recording);
    EXPECT_EQ(started, 1);
    keyPress(137, 0);  // F5 while recording: the box, and the key is not recorded
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "KELMRAW Converter|KELMRAW Converter is still in recording mode.\n"
              "Please stop recording and save recording file before playback.\n");
    // The box holds the keyboard until its "Ok" is chosen (a click would be recorded too).
    Gui::GuiMessageBox& box = *handler.messageBox();
    ASSERT_TRUE(box.isVisible());
    EXPECT_EQ(h.window.topInputGrabber(), &box);
    EXPECT_EQ(box.iconLabel().width(), 32);
    EXPECT_EQ(box.firstButton()->text(), "Ok");
    // Choosing "Ok" in code closes the box without a click that the recording would keep.
    box.chooseFirst();
    // The only key meant to be recorded; 'x' is code 120, checked below.
    keyPress('x', 'x');
    // Queued for the save dialog that Esc opens.
    h.dialogs->answers.push_back({home.file("keys.xml")});
    keyPress(27, 0);  // Esc stops and saves
    EXPECT_EQ(handler.state(), Gui::GuiTestHandler::Idle);
    Gui::GuiTestFile saved(home.file("keys.xml"), 0, 0, "", true);
    std::vector<Gui::TestEvent> keys;
    for (const Gui::TestEvent& e : saved.events())
        if (e.action == Gui::KEY_PRESS) keys.push_back(e);
    // F5, the F8 presses and Esc leave no KEY_PRESS event; only 'x' is stored.
    ASSERT_EQ(keys.size(), 1u) << readText(home.file("keys.xml"));
    EXPECT_EQ(keys[0].paramValue(Gui::TAG_KEY_CODE), "120");
    // The key is recorded against the page's key sink.
    EXPECT_EQ(keys[0].typeName, "Key Sink");

    // Two presses 10 ms apart at one place: the second one is the window's false double click.
    const std::string path = home.file("presses.xml");
    {
        // The header size matches the harness window, 260 x 140.
        Gui::GuiTestFile file(path, harness_test::kWidth, harness_test::kHeight, "4.4.0.0", false);
        for (int i = 0; i < 2; ++i) {
            Gui::TestEvent press{
                i, Gui::MOUSE_LEFT_PRESSED, Gui::OBJECT_UNSPECIFIED, "Red Square", std::to_string(i * 10), {}};
            press.addParam(Gui::TAG_X, "20");
            press.addParam(Gui::TAG_Y, "20");
            file.appendEvent(press);
        }
    }
    // A clock that stands still: the second press falls within the double-click time however
    // slowly a loaded machine replays.
    h.window.setClickTimer(Kelm::HighPerfTimer(std::make_unique<StillClock>()));
    testing::internal::CaptureStdout();
    h.window.playGuiTest(path);
    h.application.run();
    const std::string out = testing::internal::GetCapturedStdout();
    // The second press is reported as a false double click from playback.
    EXPECT_NE(out.find("...is false double click from test playback!"), std::string::npos) << out;
    // Only one press reaches the red square.
    EXPECT_EQ(h.window.page()->red->presses(), 1);
}

}  // namespace
