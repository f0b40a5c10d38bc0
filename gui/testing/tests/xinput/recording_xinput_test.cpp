// A recording made from real X input: xdotool moves the pointer, clicks and types into the
// harness window, the handler records, and the file must hold the expected events. The
// process works on an X server of its own (fixtures::startPrivateDisplay): on the shared
// display another test's window would take the keyboard focus and the keys.
// FERRULE_KEEP_RECORDING=<path> copies the recording there (to refresh the kept one in
// gui/testing/tests/data/ on purpose).
#include "foundation/tests/scoped_env.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"
#include "gui/testing/tests/harness_fixture.h"
#include "testing/gui/private_display.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using harness_test::Harness;

TEST(HarnessRecordingXInput, RealInputIsRecordedAsTheExpectedEvents) {
    FERRULE_REQUIRE_TOOL("xdotool");
    if (!fixtures::onPath("Xvfb")) FERRULE_SKIP_MISSING("Xvfb is not installed (scripts/install-deps installs it)");
    // Before the process's first window.
    const std::string failure = fixtures::startPrivateDisplay();
    if (!failure.empty()) FERRULE_SKIP_MISSING("no private X server: " << failure);
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    Harness h;
    Gui::GuiTestHandler& handler = *h.window.testHandler();
    const std::string title = "ferrule harness recording " + std::to_string(getpid());
    h.window.setTitle(title);
    for (int i = 0; i < 5; ++i) h.frame(10);

    std::string out;
    ASSERT_EQ(fixtures::runTool({"xdotool", "search", "--sync", "--name", title}, out), 0) << out;
    const std::string id = out.substr(0, out.find('\n'));
    auto xdo = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        std::string said;
        EXPECT_EQ(fixtures::runTool(args, said), 0) << said;
        for (int i = 0; i < 4; ++i) h.frame(5);
    };
    auto screenX = [](int x) { return std::to_string(harness_test::kX + x); };
    auto screenY = [](int y) { return std::to_string(harness_test::kY + y); };
    // The pointer goes back to a corner no test window covers, whatever happens below.
    struct PointerAway {
        ~PointerAway() {
            std::string ignored;
            fixtures::runTool({"xdotool", "mousemove", "1919", "0"}, ignored);
        }
    } pointerAway;
    xdo({"windowraise", id});
    xdo({"mousemove", "--sync", screenX(230), screenY(120)});
    xdo({"windowfocus", "--sync", id});

    xdo({"key", "F8"});
    ASSERT_TRUE(
        h.runUntil([&] { return handler.state() == Gui::GuiTestHandler::Recording; }, std::chrono::seconds(10)));
    for (const auto& [x, y] : {std::pair{40, 40}, std::pair{120, 40}, std::pair{220, 60}}) {
        xdo({"mousemove", "--sync", screenX(x), screenY(y)});
        xdo({"click", "1"});
    }
    xdo({"type", "ab"});
    // A wait of over a second, drawing as the main loop does.
    const auto resume = std::chrono::steady_clock::now() + std::chrono::milliseconds(1100);
    while (std::chrono::steady_clock::now() < resume) h.frame();
    int shots = 0;
    handler.screenshotFinished.connect([&] { ++shots; });
    handler.takeScreenshot();
    ASSERT_TRUE(h.runUntil([&] { return shots == 1; }));
    h.dialogs->answers.push_back({home.file("recorded.xml")});
    xdo({"key", "Escape"});
    ASSERT_TRUE(h.runUntil([&] { return handler.state() == Gui::GuiTestHandler::Idle; }, std::chrono::seconds(10)));
    ASSERT_FALSE(h.dialogs->requests.empty());
    EXPECT_EQ(h.dialogs->requests.back().title, "Save Gui Test");
    EXPECT_EQ(h.window.page()->keySink->text(), "ab");

    Gui::GuiTestFile file(home.file("recorded.xml"), 0, 0, "", true);
    EXPECT_EQ(file.windowWidth(), harness_test::kWidth);
    EXPECT_EQ(file.windowHeight(), harness_test::kHeight);
    struct Expected {
        Gui::TestEventAction action;
        std::string typeName;
        std::string keyCode;
    };
    const std::vector<Expected> expected = {
        {Gui::MOUSE_LEFT_PRESSED, "Red Square", ""},
        {Gui::MOUSE_LEFT_RELEASED, "no participant", ""},
        {Gui::MOUSE_LEFT_PRESSED, "Green Square", ""},
        {Gui::MOUSE_LEFT_RELEASED, "no participant", ""},
        {Gui::MOUSE_LEFT_PRESSED, "no participant", ""},
        {Gui::MOUSE_LEFT_RELEASED, "no participant", ""},
        {Gui::KEY_PRESS, "Key Sink", "97"},
        {Gui::KEY_PRESS, "Key Sink", "98"},
        {Gui::SCREENSHOT, "no participant", ""},
    };
    std::vector<Gui::TestEvent> seen;
    for (const Gui::TestEvent& e : file.events())
        if (e.action != Gui::MOUSE_MOVE) seen.push_back(e);
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].action, expected[i].action);
        if (expected[i].action != Gui::SCREENSHOT) {
            EXPECT_EQ(seen[i].typeName, expected[i].typeName);
        }
        EXPECT_EQ(seen[i].paramValue(Gui::TAG_KEY_CODE), expected[i].keyCode);
    }
    EXPECT_EQ(seen.back().paramValue(Gui::TAG_SCREENSHOT_FORMAT), "EncodedPNG");
    EXPECT_FALSE(seen.back().paramValue(Gui::TAG_SCREENSHOT_DATA).empty());
    if (const char* keep = std::getenv("FERRULE_KEEP_RECORDING"))
        std::filesystem::copy_file(home.file("recorded.xml"), keep, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
