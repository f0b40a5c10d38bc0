// The GUI test handler and player on a window without a display: events go in through the
// window's routing, posted work runs when the test pumps it.
#include "gui/testing/test_handler.h"

#include "foundation/tests/scoped_env.h"
#include "gui/testing/key_routing.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_player.h"
#include "gui/testing/test_recorder.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/save_dialog.h"
#include "testing/gui/gui_fixtures.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace test_handler_test {

using Clock = std::chrono::steady_clock;

// A test window whose posted queue may be filled from any thread.
class Window : public fixtures::TestWindow {
public:
    Window() : fixtures::TestWindow(nullptr, 800, 600) {}

    // As the main window does: the tree first, then the handler.
    void keyDownEvent(Gui::KeyEvent& event) override {
        fixtures::TestWindow::keyDownEvent(event);
        if (handler != nullptr) handler->recordKeyEvent(event);
    }
    // As the main window does: what a grab routes still passes the handler.
    void grabInput(Gui::Object* object, int32_t kinds) override {
        fixtures::TestWindow::grabInput(object, kinds);
        Gui::keepTestHandlerWithGrabber(handler, object);
    }

    void postToGuiThread(std::function<void()> function) override {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(function));
    }
    int pump() {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            due.swap(queue_);
        }
        for (auto& f : due) f();
        return static_cast<int>(due.size());
    }
    // Pumps until the condition holds (fails the test after 20 s).
    template <class Pred>
    void pumpUntil(Pred done) {
        const auto giveUp = Clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (pump() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_LT(Clock::now(), giveUp) << "condition not reached";
        }
    }

    Gui::GuiTestHandler* handler = nullptr;

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
};

struct Fixture {
    Fixture() {
        env.set("HOME", home.path().c_str());
        handler = std::make_unique<Gui::GuiTestHandler>(&window, "4.4.0.0");
        window.handler = handler.get();
        target.setSize(800, 600);
        target.accept = fixtures::TestObject::Accept::Always;
        target.onEvent = [this](Gui::Event& event) {
            if (auto* key = dynamic_cast<Gui::KeyEvent*>(&event)) keys.push_back(key->key());
        };
        handler->setMessageHook(
            [this](const std::string& title, const std::string& text) { messages.push_back(title + "|" + text); });
    }
    ~Fixture() {
        window.handler = nullptr;
        handler.reset();
    }

    void press(int x, int y) {
        Gui::MouseEvent e(x, y, 0, 0);
        window.mousePressEvent(e);
    }
    void move(int x, int y) {
        Gui::MouseEvent e(x, y, 0, 0);
        window.mouseMoveEvent(e);
    }
    void release(int x, int y) {
        Gui::MouseEvent e(x, y, 0, 0);
        window.mouseReleaseEvent(e);
    }
    void typeKey(int code, bool command) {
        Gui::KeyEvent::KeyInfo k{};
        k.keyCode = code;
        k.isCommandKey = command ? 1 : 0;
        if (!command) k.text[0] = static_cast<char>(code);
        Gui::KeyEvent e(0, 0, k, 0);
        window.keyDownEvent(e);
    }
    std::string writeTest(const std::vector<Gui::TestEvent>& events, const std::string& name = "test.xml") {
        const std::string path = home.file(name);
        Gui::GuiTestFile file(path, 800, 600, "4.4.0.0", false);
        for (const Gui::TestEvent& e : events) file.appendEvent(e);
        return path;
    }
    void playToEnd(const std::string& path) {
        handler->setTestFile(path);
        ASSERT_TRUE(handler->startPlaying());
        window.pumpUntil([this] { return handler->state() == Gui::GuiTestHandler::Idle; });
    }

    fixtures::TempDir home;
    ScopedEnv env;
    Window window;
    fixtures::TestObject target{&window, -1, fixtures::TestObject::Accept::Always};
    std::unique_ptr<Gui::GuiTestHandler> handler;
    std::vector<Gui::KeyEvent::KeyInfo> keys;
    std::vector<std::string> messages;
};

Gui::TestEvent mouse(int id, Gui::TestEventAction action, int ts, const std::string& x, const std::string& y,
                     const std::string& typeName = "TestObject") {
    Gui::TestEvent e{id, action, Gui::OBJECT_UNSPECIFIED, typeName, std::to_string(ts), {}};
    if (!x.empty()) e.addParam(Gui::TAG_X, x);
    if (!y.empty()) e.addParam(Gui::TAG_Y, y);
    return e;
}

Gui::TestEvent key(int id, int ts, int code, const std::string& text) {
    Gui::TestEvent e{id, Gui::KEY_PRESS, Gui::OBJECT_UNSPECIFIED, "TestObject", std::to_string(ts), {}};
    e.addParam(Gui::TAG_KEY_CODE, std::to_string(code));
    e.addParam(Gui::TAG_UTF8_KEY_CODE, text);
    e.addParam(Gui::TAG_IS_COMMAND_KEY, "0");
    e.addParam(Gui::TAG_MODIFIERS, "0");
    return e;
}

TEST(GuiTestHandler, RecordKeyTwiceRecordsOnceAndResumesAPause) {
    Fixture f;
    int started = 0;
    f.handler->recordingStarted.connect([&] { ++started; });
    EXPECT_TRUE(f.handler->startRecording());
    EXPECT_FALSE(f.handler->startRecording());
    EXPECT_EQ(started, 1);
    f.handler->togglePause();
    EXPECT_EQ(f.handler->state(), Gui::GuiTestHandler::RecordingPaused);
    EXPECT_TRUE(f.handler->startRecording());
    EXPECT_EQ(f.handler->state(), Gui::GuiTestHandler::Recording);
    EXPECT_EQ(started, 1);
    f.window.dialogAnswer = {};
    EXPECT_TRUE(f.handler->stop());
    // Cancelled save: the temporary file stays.
    EXPECT_TRUE(std::filesystem::exists(f.handler->tempTestFilePath()));
    EXPECT_EQ(f.window.dialogTitles.back(), "Save Gui Test");
}

TEST(GuiTestHandler, PlayWithoutAFileAsksAndCancellingStaysIdle) {
    Fixture f;
    std::vector<std::string> files;
    f.handler->testFileChanged.connect([&](const std::string& path) { files.push_back(path); });
    EXPECT_FALSE(f.handler->startPlaying() && f.handler->state() != Gui::GuiTestHandler::Idle);
    EXPECT_EQ(f.handler->state(), Gui::GuiTestHandler::Idle);
    ASSERT_EQ(f.window.dialogTitles.size(), 1u);
    EXPECT_EQ(f.window.dialogTitles[0], "Load Gui Test");
    EXPECT_EQ(files, (std::vector<std::string>{""}));
}

TEST(GuiTestHandler, RecordingStoppedAfterABurstKeepsEveryEvent) {
    Fixture f;
    f.window.dialogAnswer = {f.home.file("saved.xml")};
    ASSERT_TRUE(f.handler->startRecording());
    f.press(5, 6);
    {
        Gui::MouseEvent release(5, 6, 0, 0);
        f.window.mouseReleaseEvent(release);
    }
    for (int i = 0; i < 300; ++i) f.move(i, i / 2);
    {
        Gui::KeyEvent::KeyInfo k{};
        k.keyCode = 'a';
        k.text[0] = 'a';
        Gui::KeyEvent e(0, 0, k, 0);
        f.window.keyDownEvent(e);
        Gui::KeyEvent::KeyInfo f8{};
        f8.keyCode = 140;
        f8.isCommandKey = 1;
        Gui::KeyEvent e8(0, 0, f8, 0);
        f.handler->recordKeyEvent(e8);
    }
    ASSERT_TRUE(f.handler->stop());
    EXPECT_FALSE(std::filesystem::exists(f.handler->tempTestFilePath()));
    Gui::GuiTestFile saved(f.home.file("saved.xml"), 0, 0, "", true);
    const std::vector<Gui::TestEvent> events = saved.events();
    ASSERT_EQ(events.size(), 303u);
    EXPECT_EQ(events[0].action, Gui::MOUSE_LEFT_PRESSED);
    EXPECT_EQ(events[0].typeName, "TestObject");
    EXPECT_EQ(events[0].paramValue(Gui::TAG_X), "5");
    EXPECT_EQ(events[1].action, Gui::MOUSE_LEFT_RELEASED);
    EXPECT_EQ(events[301].paramValue(Gui::TAG_X), "299");
    EXPECT_EQ(events[302].action, Gui::KEY_PRESS);
    EXPECT_EQ(events[302].paramValue(Gui::TAG_KEY_CODE), "97");
    EXPECT_EQ(events[302].paramValue(Gui::TAG_UTF8_KEY_CODE), "a");
    EXPECT_EQ(f.handler->testFile(), f.home.file("saved.xml"));
}

// What the handler's box says after a save of the recording that failed: the failure, and
// where the recording is kept.
std::string keptDetail(const Fixture& f) {
    return "\nThe recording is kept in '" + f.handler->tempTestFilePath() +
           "' while the program runs, until it is saved (Save in the automation panel) or the next recording "
           "starts.\n";
}
std::string keptFailure(const Fixture& f, const std::string& target, const std::string& reason) {
    return "Save Gui Test|Failed to write file '" + target + "': " + reason + keptDetail(f);
}

std::vector<std::string> xsIn(const std::string& path) {
    std::vector<std::string> xs;
    for (const Gui::TestEvent& e : Gui::GuiTestFile(path, 0, 0, "", true).events())
        xs.push_back(e.paramValue(Gui::TAG_X));
    return xs;
}

// Saves that fail (a folder that does not exist, a folder in the file's place, the
// recording's own temporary file) keep the recording in its file, say where it is, and keep
// it unsaved, also across a handler that starts meanwhile; a later save to a writable place
// writes it whole and replaces the file there.
TEST(GuiTestHandler, AFailedSaveKeepsTheRecordingForASaveElsewhere) {
    Fixture f;
    const std::string target = f.home.file("old.xml");
    std::ofstream(target) << "an older file";
    std::filesystem::create_directory(f.home.file("folder.xml"));
    ASSERT_TRUE(f.handler->startRecording());
    f.move(3, 4);
    f.move(5, 6);
    f.window.dialogAnswer = {f.home.file("no/such/folder/x.xml")};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(f.handler->stop());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error copying file: No such file or directory"), std::string::npos) << err;
    const std::string kept = f.handler->tempTestFilePath();
    ASSERT_FALSE(f.messages.empty());
    EXPECT_EQ(f.messages.back(), keptFailure(f, f.home.file("no/such/folder/x.xml"), "No such file or directory"));
    f.handler->messageBox()->chooseFirst();
    struct Case {
        std::string answer;
        std::string reason;  // "" where the writer words it
    };
    for (const Case& c : {Case{f.home.file("folder.xml"), ""}, Case{kept, "it is the recording's temporary file"}}) {
        SCOPED_TRACE(c.answer);
        f.window.dialogAnswer = {c.answer};
        testing::internal::CaptureStderr();
        f.handler->saveRecording();
        testing::internal::GetCapturedStderr();
        ASSERT_FALSE(f.messages.empty());
        const std::string shown = f.messages.back();
        if (c.reason.empty())
            EXPECT_TRUE(shown.starts_with("Save Gui Test|Failed to write file '" + c.answer + "': ") &&
                        shown.ends_with(keptDetail(f)))
                << shown;
        else
            EXPECT_EQ(shown, keptFailure(f, c.answer, c.reason));
        f.handler->messageBox()->chooseFirst();
    }
    // The test file is none of the places that were not written, and the recording is held.
    EXPECT_TRUE(f.handler->testFile().empty());
    EXPECT_TRUE(f.handler->holdsUnsavedRecording());
    EXPECT_TRUE(std::filesystem::is_directory(f.home.file("folder.xml")));
    {
        Window otherWindow;
        Gui::GuiTestHandler started(&otherWindow, "4.4.0.0");
    }
    EXPECT_TRUE(std::filesystem::exists(kept));

    f.window.dialogAnswer = {target};
    f.handler->saveRecording();
    EXPECT_EQ(xsIn(target), (std::vector<std::string>{"3", "5"}));
    EXPECT_EQ(f.handler->testFile(), target);
    EXPECT_FALSE(f.handler->holdsUnsavedRecording());
    EXPECT_FALSE(std::filesystem::exists(kept));
}

// Save during a recording (recording or paused) writes the events so far and the recording
// goes on into the same file: the save at the stop, here over the first save's file, holds
// every event, those after the first save too.
TEST(GuiTestHandler, ASaveDuringTheRecordingLosesNoLaterEvent) {
    for (const bool whilePaused : {false, true}) {
        SCOPED_TRACE(whilePaused ? "saved while paused" : "saved while recording");
        Fixture f;
        const std::string early = f.home.file("early.xml");
        ASSERT_TRUE(f.handler->startRecording());
        for (int x = 0; x < 3; ++x) f.move(x, 1);
        if (whilePaused) f.handler->togglePause();
        f.window.dialogAnswer = {early};
        f.handler->saveRecording();
        EXPECT_EQ(xsIn(early), (std::vector<std::string>{"0", "1", "2"}));
        EXPECT_EQ(f.handler->testFile(), early);
        EXPECT_TRUE(f.handler->holdsUnsavedRecording());
        EXPECT_TRUE(std::filesystem::exists(f.handler->tempTestFilePath()));
        f.move(50, 1);  // recorded only when not paused
        if (whilePaused) f.handler->togglePause();
        EXPECT_EQ(f.handler->state(), Gui::GuiTestHandler::Recording);
        testing::internal::CaptureStderr();
        for (int x = 3; x < 6; ++x) f.move(x, 1);
        ASSERT_TRUE(f.handler->stop());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("Failed to record"), std::string::npos) << err;
        const std::vector<std::string> expected = whilePaused
                                                      ? std::vector<std::string>{"0", "1", "2", "3", "4", "5"}
                                                      : std::vector<std::string>{"0", "1", "2", "50", "3", "4", "5"};
        EXPECT_EQ(xsIn(early), expected);
        EXPECT_FALSE(f.handler->holdsUnsavedRecording());
        EXPECT_FALSE(std::filesystem::exists(f.handler->tempTestFilePath()));
        EXPECT_TRUE(f.messages.empty()) << f.messages.front();
    }
}

// Saves that fail during a recording show the handler's box, and a save onto a file that
// exists asks first; what the user does until the box is closed (the pointer's moves, a press
// and release that its grab routes to it, a letter, the Enter that closes it) is no event of
// the test: the saved recording holds only the events on the window's tree, and its replay
// plays every one of them.
TEST(GuiTestHandler, WhatTheUserDoesToTheHandlersBoxIsNoEventOfTheRecording) {
    Fixture f;
    std::filesystem::create_directory(f.home.file("folder.xml"));
    ASSERT_TRUE(f.handler->startRecording());
    f.press(10, 10);
    f.release(10, 10);
    Gui::GuiMessageBox& box = *f.handler->messageBox();
    testing::internal::CaptureStderr();
    int after = 20;
    for (const std::string& answer : {f.home.file("folder.xml"), f.handler->tempTestFilePath()}) {
        SCOPED_TRACE(answer);
        f.window.dialogAnswer = {answer};
        f.handler->saveRecording();
        ASSERT_TRUE(box.isVisible());
        ASSERT_EQ(f.window.topInputGrabber(), &box);
        f.move(700, 500);
        f.press(700, 500);
        f.release(700, 500);
        f.typeKey('a', false);
        f.typeKey(Gui::KeyEnter, true);
        EXPECT_FALSE(box.isVisible());
        f.press(after, 30);
        f.release(after, 30);
        after += 40;
    }
    testing::internal::GetCapturedStderr();
    // A name the save completes to a file that exists: Save's question, answered by Enter
    // with its preselected No.
    std::ofstream(f.home.file("existing.xml")) << "kept";
    f.window.dialogAnswer = {f.home.file("existing")};
    f.handler->saveRecording();
    Gui::GuiMessageBox* question = f.handler->saveDialog()->questionBox();
    ASSERT_TRUE(question != nullptr && question->isVisible());
    f.move(700, 500);
    f.typeKey(Gui::KeyEnter, true);
    EXPECT_FALSE(question->isVisible());
    EXPECT_EQ(fixtures::readFile(f.home.file("existing.xml")), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
    f.window.dialogAnswer = {f.home.file("saved.xml")};
    ASSERT_TRUE(f.handler->stop());
    const std::vector<Gui::TestEvent> events = Gui::GuiTestFile(f.home.file("saved.xml"), 0, 0, "", true).events();
    std::vector<std::string> recorded;
    for (const Gui::TestEvent& e : events) recorded.push_back(e.typeName + " " + e.paramValue(Gui::TAG_X));
    EXPECT_EQ(recorded, (std::vector<std::string>{"TestObject 10", "TestObject 10", "TestObject 20", "TestObject 20",
                                                  "TestObject 60", "TestObject 60"}));
    f.playToEnd(f.home.file("saved.xml"));
    EXPECT_EQ(f.handler->report().played, 6);
    EXPECT_EQ(f.handler->report().successful, 6) << f.handler->report().toText(false, 8);
}

// The recording's file removed by something else: the window says so, once, and the save at
// the stop fails instead of writing the loaded test in the recording's place.
TEST(GuiTestHandler, ARecordingWhoseFileIsRemovedSaysSoAndIsNotSavedAsTheLoadedTest) {
    Fixture f;
    const std::string loaded = f.writeTest({mouse(0, Gui::MOUSE_MOVE, 0, "1", "2")}, "loaded.xml");
    f.handler->setTestFile(loaded);
    ASSERT_TRUE(f.handler->startRecording());
    f.move(1, 1);
    f.handler->recorder()->flush();
    const std::string kept = f.handler->tempTestFilePath();
    std::filesystem::remove(kept);
    testing::internal::CaptureStderr();
    for (int x = 2; x < 5; ++x) f.move(x, 1);
    f.handler->recorder()->flush();
    f.window.pumpUntil([&] { return !f.messages.empty(); });
    f.window.pump();
    EXPECT_EQ(f.messages, std::vector<std::string>{"Record Gui Test|Failed to record test event 1: Failed to create "
                                                   "file.\nThe recording's file '" +
                                                   kept +
                                                   "' is missing: No such file or directory; the events that cannot "
                                                   "be written there are missing from the recording.\n"});
    f.handler->messageBox()->chooseFirst();
    f.window.dialogAnswer = {f.home.file("saved.xml")};
    ASSERT_TRUE(f.handler->stop());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Failed to record test event 3: Failed to create file."), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(f.home.file("saved.xml")));
    EXPECT_EQ(f.messages.back(),
              "Save Gui Test|Failed to read the recording '" + kept + "': No such file or directory");
    EXPECT_EQ(f.handler->testFile(), loaded);
    EXPECT_FALSE(f.handler->holdsUnsavedRecording());
}

// Two windows of one process record at once while others ran and run on the machine: each
// handler records into a file of its own, a window that starts meanwhile removes only what a
// process that no longer runs left, and each save holds only its own window's events.
TEST(GuiTestHandler, HandlersRecordingAtOnceKeepTheirOwnFiles) {
    Fixture f;
    Window otherWindow;
    Gui::GuiTestHandler other(&otherWindow, "4.4.0.0");
    fixtures::TestObject otherTarget{&otherWindow, -1, fixtures::TestObject::Accept::Always};
    EXPECT_EQ(f.handler->tempTestFilePath(), "");
    ASSERT_TRUE(f.handler->startRecording());
    ASSERT_TRUE(other.startRecording());
    const std::string mine = f.handler->tempTestFilePath();
    const std::string theirs = other.tempTestFilePath();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(std::filesystem::path(mine).parent_path(), f.home.path());

    // "tmpGuiTestFile-<host>-" of this machine, from the handler's own name "...-<pid>-<n>.xml".
    const std::string name = std::filesystem::path(mine).filename().string();
    const std::string prefix = name.substr(0, name.rfind('-', name.rfind('-') - 1) + 1);
    ASSERT_EQ(name, prefix + std::to_string(::getpid()) + name.substr(name.rfind('-')));
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const struct {
        std::string file;
        bool kept;
    } left[] = {
        {f.home.file(prefix + std::to_string(ended) + "-0.xml"), false},                      // a process that ended
        {f.home.file(prefix + std::to_string(::getpid()) + "-999.xml"), true},                // this one's
        {f.home.file("tmpGuiTestFile-elsewhere-" + std::to_string(ended) + "-0.xml"), true},  // another machine's
        {f.home.file("tmpGuiTestFile.xml"), true},                                            // an older program's
    };
    for (const auto& file : left) std::ofstream(file.file) << "left";
    {
        Window thirdWindow;
        Gui::GuiTestHandler third(&thirdWindow, "4.4.0.0");
    }
    for (const auto& file : left) EXPECT_EQ(std::filesystem::exists(file.file), file.kept) << file.file;
    EXPECT_TRUE(std::filesystem::exists(mine));
    EXPECT_TRUE(std::filesystem::exists(theirs));

    f.press(1, 1);
    const auto otherPress = [&](int x) {
        Gui::MouseEvent e(x, 20, 0, 0);
        otherWindow.mousePressEvent(e);
    };
    for (int x : {10, 30, 50}) otherPress(x);
    f.window.dialogAnswer = {f.home.file("mine.xml")};
    ASSERT_TRUE(f.handler->stop());
    otherPress(70);
    otherWindow.dialogAnswer = {f.home.file("theirs.xml")};
    ASSERT_TRUE(other.stop());
    EXPECT_EQ(Gui::GuiTestFile(f.home.file("mine.xml"), 0, 0, "", true).eventCount(), 1);
    EXPECT_EQ(Gui::GuiTestFile(f.home.file("theirs.xml"), 0, 0, "", true).eventCount(), 4);
    EXPECT_FALSE(std::filesystem::exists(mine));
    EXPECT_FALSE(std::filesystem::exists(theirs));
}

TEST(GuiTestHandler, UnhandledEventsAreNoParticipant) {
    Fixture f;
    f.target.accept = fixtures::TestObject::Accept::Never;
    f.window.dialogAnswer = {f.home.file("saved.xml")};
    ASSERT_TRUE(f.handler->startRecording());
    f.press(1, 2);
    ASSERT_TRUE(f.handler->stop());
    Gui::GuiTestFile saved(f.home.file("saved.xml"), 0, 0, "", true);
    ASSERT_EQ(saved.events().size(), 1u);
    EXPECT_EQ(saved.events()[0].typeName, "no participant");
    EXPECT_EQ(saved.events()[0].objectType, Gui::OBJECT_UNSPECIFIED);
}

// Held modifiers go into the recording with the mouse events that had them, and a replay
// reports the recorded ones, not the keyboard's, to code that asks the window while the
// event is delivered. Older files, without the value, replay as nothing held.
TEST(GuiTestHandler, HeldModifiersAreRecordedAndReplayedInPlaceOfTheKeyboards) {
    Fixture f;
    f.window.dialogAnswer = {f.home.file("saved.xml")};
    ASSERT_TRUE(f.handler->startRecording());
    {
        Gui::MouseEvent altPress(5, 6, 0, Gui::ModifierAlt);
        f.window.mousePressEvent(altPress);
    }
    {
        Gui::MouseEvent plainRelease(5, 6, 0, 0);
        f.window.mouseReleaseEvent(plainRelease);
    }
    ASSERT_TRUE(f.handler->stop());
    std::vector<Gui::TestEvent> events = Gui::GuiTestFile(f.home.file("saved.xml"), 0, 0, "", true).events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].paramValue(Gui::TAG_MODIFIERS), "4");
    EXPECT_FALSE(events[1].hasParam(Gui::TAG_MODIFIERS));

    // Replayed while the keyboard holds Ctrl; a key recorded with Shift + Alt comes last.
    Gui::TestEvent shiftAltKey = key(2, 20, 'a', "A");
    shiftAltKey.params.back().value = "5";
    events.push_back(shiftAltKey);
    for (int i = 0; i < 3; ++i) {
        events[i].timestamp = std::to_string(i * 10);
        // Away from the recorded press, which the window would pair with this one as a
        // double press.
        if (events[i].hasParam(Gui::TAG_X)) events[i].params[0] = {Gui::TAG_X, "40"};
    }
    struct Seen {
        uint8_t window;
        uint8_t event;
    };
    std::vector<Seen> seen;
    f.target.onEvent = [&](Gui::Event& event) {
        const auto* mouseEvent = dynamic_cast<Gui::MouseEvent*>(&event);
        const auto* keyEvent = dynamic_cast<Gui::KeyEvent*>(&event);
        seen.push_back({f.window.modifierKeys(), mouseEvent != nullptr ? mouseEvent->modifiers()
                                                 : keyEvent != nullptr ? keyEvent->modifiers()
                                                                       : uint8_t{255}});
    };
    f.window.modifiers = Gui::ModifierCtrl;
    f.playToEnd(f.writeTest(events, "replayed.xml"));
    ASSERT_EQ(seen.size(), 3u);
    const uint8_t expected[] = {Gui::ModifierAlt, 0, Gui::ModifierShift | Gui::ModifierAlt};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].window, expected[i]) << i;
        EXPECT_EQ(seen[i].event, expected[i]) << i;
    }
    EXPECT_EQ(f.window.modifierKeys(), Gui::ModifierCtrl);
    EXPECT_EQ(f.handler->report().successful, 3) << f.handler->report().toText(false, 8);
}

TEST(GuiTestPlayer, ReplaysEventsAndReportsEachResult) {
    Fixture f;
    Gui::TestEvent dbl = mouse(2, Gui::MOUSE_LEFT_DOUBLE_CLICK, 30, "10", "11");
    const std::string path = f.writeTest(
        {mouse(0, Gui::MOUSE_LEFT_PRESSED, 0, "10", "11"), mouse(1, Gui::MOUSE_LEFT_RELEASED, 10, "10", "11"), dbl,
         mouse(3, Gui::MOUSE_LEFT_RELEASED, 40, "10", "11"), key(4, 50, 233, "\xC3\xA9")});
    f.playToEnd(path);
    const Gui::TestReport& report = f.handler->report();
    EXPECT_EQ(report.total, 5);
    EXPECT_EQ(report.played, 5);
    EXPECT_EQ(report.successful, 5) << report.toText(false, 8);
    // The double press arrives as its own event.
    ASSERT_GE(f.target.records.size(), 3u);
    EXPECT_EQ(f.target.records[2].kind, "doublePress");
    // The whole UTF-8 text of the key.
    ASSERT_EQ(f.keys.size(), 1u);
    EXPECT_EQ(std::string(f.keys[0].text, strnlen(f.keys[0].text, 4)), "\xC3\xA9");
    EXPECT_EQ(f.keys[0].keyCode, 233);
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.messages[0], "Test results for test.xml|Played 5 out of 5 events;\n5 successful, 0 failed.\n");
}

TEST(GuiTestPlayer, AnEventWithoutXFailsOnceAndThePlaybackGoesOn) {
    Fixture f;
    const std::string path = f.writeTest({mouse(0, Gui::MOUSE_MOVE, 0, "1", "2"), mouse(1, Gui::MOUSE_MOVE, 5, "", "2"),
                                          mouse(2, Gui::MOUSE_MOVE, 10, "3", "4")});
    testing::internal::CaptureStdout();
    f.playToEnd(path);
    const std::string out = testing::internal::GetCapturedStdout();
    const Gui::TestReport& report = f.handler->report();
    EXPECT_EQ(report.played, 3);
    EXPECT_EQ(report.failed, 1);
    EXPECT_EQ(report.successful, 2) << report.toText(false, 8);
    EXPECT_NE(out.find("Event id 1 not replayed: x or y missing or not a number"), std::string::npos);
    ASSERT_EQ(f.target.records.size(), 2u);
    EXPECT_EQ(f.target.records[1].x, 3);
}

TEST(GuiTestPlayer, EmptyAndDamagedFilesEndThePlaybackAtOnce) {
    Fixture f;
    const std::string empty = f.home.file("empty.xml");
    std::ofstream(empty).close();
    const std::string damaged = f.home.file("damaged.xml");
    std::ofstream(damaged)
        << "<?xml version=\"1.0\"?>\r\n<guiTest windowWidth=\"800\" windowHeight=\"600\">\r\n<event id=";
    for (const std::string& path : {empty, damaged, f.home.file("missing.xml")}) {
        SCOPED_TRACE(path);
        int stopped = 0;
        boost::signals2::scoped_connection c = f.handler->stopped.connect([&] { ++stopped; });
        testing::internal::CaptureStderr();
        f.playToEnd(path);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("caught exception reading test file: "), std::string::npos);
        EXPECT_EQ(stopped, 1);
        EXPECT_EQ(f.handler->report().played, 0);
    }
}

TEST(GuiTestPlayer, DeletingMidPauseOrMidGapReturnsAtOnce) {
    Fixture f;
    // A recorded gap of ten minutes after the first event.
    const std::string path =
        f.writeTest({mouse(0, Gui::MOUSE_MOVE, 0, "1", "2"), mouse(1, Gui::MOUSE_MOVE, 600000, "3", "4")});
    for (const bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "paused" : "in the gap");
        f.handler->setTestFile(path);
        ASSERT_TRUE(f.handler->startPlaying());
        f.window.pumpUntil([&] { return f.target.records.size() >= 1; });
        if (pause) f.handler->togglePause();
        // The handler's destructor deletes the player; it must not sleep out the gap.
        f.window.handler = nullptr;
        f.handler.reset();
        f.window.pump();
        f.target.records.clear();
        f.handler = std::make_unique<Gui::GuiTestHandler>(&f.window, "4.4.0.0");
        f.window.handler = f.handler.get();
    }
    // A player deleted while its replay call waits in the queue: the call does nothing.
    f.handler->setTestFile(f.writeTest({mouse(0, Gui::MOUSE_MOVE, 0, "1", "2")}, "one.xml"));
    ASSERT_TRUE(f.handler->startPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    f.window.handler = nullptr;
    f.handler.reset();
    f.window.pump();
    EXPECT_TRUE(f.target.records.empty());
}

TEST(GuiTestPlayer, ComparingWithNothingLeftFails) {
    Fixture f;
    const std::string path = f.writeTest({});
    Gui::GuiTestPlayerEventDrawer drawer(&f.window);
    Gui::GuiTestPlayer player(f.window, *f.handler, drawer, path);
    const Gui::TestResult result = player.compare(mouse(0, Gui::MOUSE_MOVE, 0, "1", "2"));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.expected.typeName, "");
}

TEST(GuiTestPlayerEventDrawer, MarksReleasesAndDoubleClicksAndFollowsMoves) {
    Fixture f;
    Gui::GuiTestPlayerEventDrawer drawer(&f.window);
    EXPECT_EQ(drawer.layer(), -10);
    EXPECT_EQ(drawer.width(), 800);
    struct Case {
        Gui::TestEventAction action;
        size_t marks;
        int pointerX;
    };
    const Case cases[] = {
        {Gui::MOUSE_LEFT_PRESSED, 0, -1},      {Gui::MOUSE_MOVE, 0, 7}, {Gui::MOUSE_LEFT_RELEASED, 1, 7},
        {Gui::MOUSE_RIGHT_DOUBLE_CLICK, 2, 7}, {Gui::KEY_PRESS, 2, 7},  {Gui::MOUSE_SCROLL, 2, 7},
    };
    for (const Case& c : cases) {
        drawer.addEvent(mouse(0, c.action, 0, "7", "8"));
        EXPECT_EQ(drawer.markCount(), c.marks) << c.action;
        EXPECT_EQ(drawer.pointer().x, c.pointerX) << c.action;
    }
}

}  // namespace test_handler_test
}  // namespace
