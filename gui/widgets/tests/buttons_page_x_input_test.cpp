// The "buttons" harness page recorded from real X input: xdotool hovers, clicks and drags
// over the push buttons, the radio buttons, the switch, the arrows and the disabled group,
// with a screenshot after each step, and the recording must hold the buttons' events with
// their texts and image names. The process works on an X server of its own
// (fixtures::startPrivateDisplay). FERRULE_KEEP_RECORDING=<path> copies the recording there,
// to refresh the kept one in gui/widgets/tests/data/ on purpose.
#include "app/common_radio_button.h"
#include "foundation/tests/scoped_env.h"
#include "gui/testing/harness/buttons_page.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"
#include "gui/testing/tests/harness_fixture.h"
#include "gui/widgets/radio_button.h"
#include "testing/gui/private_display.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using harness_test::Harness;

TEST(ButtonsPageXInput, RealInputOnTheButtonsIsRecorded) {
    FERRULE_REQUIRE_TOOL("xdotool");
    // One private display per process, shared with the other pages' real-input tests.
    if (const std::string reason = fixtures::xInputSkipReason(); !reason.empty()) FERRULE_SKIP_MISSING(reason);
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    Harness h("buttons");
    auto& page = dynamic_cast<Gui::harness::ButtonsPage&>(*h.window.pageObject());
    Gui::GuiTestHandler& handler = *h.window.testHandler();
    const std::string title = "ferrule buttons recording " + std::to_string(getpid());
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
    // --sync waits for the pointer to move, so a move to where it is would wait in vain.
    int atX = -1;
    int atY = -1;
    auto moveTo = [&](int x, int y) {
        if (x == atX && y == atY) return;
        xdo({"mousemove", "--sync", std::to_string(h.x + x), std::to_string(h.y + y)});
        atX = x;
        atY = y;
    };
    struct PointerAway {
        ~PointerAway() {
            std::string ignored;
            fixtures::runTool({"xdotool", "mousemove", "0", "0"}, ignored);
        }
    } pointerAway;
    int shots = 0;
    handler.screenshotFinished.connect([&] { ++shots; });
    auto idle = [&](int ms) {
        const auto resume = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < resume) h.frame();
    };
    // A pause over the double-click time, a screenshot of the step's result, and a long
    // pause after it: a replay waits that long (and a second more) for its screenshot
    // before it plays the next event, even on a loaded machine.
    auto screenshot = [&] {
        idle(400);
        const int before = shots;
        handler.takeScreenshot();
        ASSERT_TRUE(h.runUntil([&] { return shots == before + 1; }));
        idle(1500);
    };
    auto click = [&](int x, int y) {
        moveTo(x, y);
        xdo({"click", "1"});
        idle(400);
    };

    xdo({"windowraise", id});
    moveTo(620, 420);
    xdo({"windowfocus", "--sync", id});
    xdo({"key", "F8"});
    ASSERT_TRUE(
        h.runUntil([&] { return handler.state() == Gui::GuiTestHandler::Recording; }, std::chrono::seconds(10)));

    moveTo(60, 23);  // hover over "Normal"
    screenshot();
    click(60, 23);
    screenshot();
    // Press on "Highlighted", drag out, release: pressed and released, no click.
    moveTo(170, 23);
    xdo({"mousedown", "1"});
    screenshot();
    moveTo(170, 120);
    xdo({"mouseup", "1"});
    screenshot();
    click(387, 23);  // "Disabled": nothing
    click(470, 23);  // the icon button
    screenshot();
    click(97, 59);  // "Green"
    screenshot();
    click(177, 59);  // "Blue", then "Blue" again: it stays checked
    click(177, 59);
    screenshot();
    click(267, 59);  // the switch on
    screenshot();
    click(267, 59);  // and off
    screenshot();
    for (int i = 0; i < 4; ++i) click(371 + 30 * i, 60);
    screenshot();
    click(350, 235);   // the button in the disabled group
    moveTo(450, 235);  // the wheel over the scrolling object in the disabled group
    xdo({"click", "4"});
    screenshot();

    h.dialogs->answers.push_back({home.file("recorded.xml")});
    xdo({"key", "Escape"});
    ASSERT_TRUE(h.runUntil([&] { return handler.state() == Gui::GuiTestHandler::Idle; }, std::chrono::seconds(10)));

    EXPECT_EQ(page.clicks, 2);
    EXPECT_EQ(page.arrowClicks, 4);
    EXPECT_TRUE(page.radios[2]->isChecked());
    EXPECT_FALSE(page.radios[0]->isChecked());
    EXPECT_FALSE(page.radios[1]->isChecked());
    EXPECT_FALSE(page.onOff->isChecked());
    EXPECT_EQ(page.scrollTarget->scrolls(), 1);

    Gui::GuiTestFile file(home.file("recorded.xml"), 0, 0, "", true);
    EXPECT_EQ(file.windowWidth(), Gui::harness::ButtonsPage::kWidth);
    EXPECT_EQ(file.windowHeight(), Gui::harness::ButtonsPage::kHeight);
    struct Expected {
        Gui::TestEventAction action;
        std::string typeName;
        std::string text;
    };
    const std::vector<Expected> expected = {
        {Gui::SCREENSHOT, "", ""},
        {Gui::MOUSE_LEFT_PRESSED, "Button", "Normal"},
        {Gui::MOUSE_LEFT_RELEASED, "Button", "Normal"},
        {Gui::SCREENSHOT, "", ""},
        {Gui::MOUSE_LEFT_PRESSED, "Button", "Highlighted"},
        {Gui::SCREENSHOT, "", ""},
        {Gui::MOUSE_LEFT_RELEASED, "Button", "Highlighted"},
        {Gui::SCREENSHOT, "", ""},
        {Gui::MOUSE_LEFT_PRESSED, "no participant", ""},
        {Gui::MOUSE_LEFT_RELEASED, "no participant", ""},
        {Gui::MOUSE_LEFT_PRESSED, "Button", ""},
        {Gui::MOUSE_LEFT_RELEASED, "Button", ""},
        {Gui::SCREENSHOT, "", ""},
    };
    std::vector<Gui::TestEvent> seen;
    for (const Gui::TestEvent& e : file.events())
        if (e.action != Gui::MOUSE_MOVE) seen.push_back(e);
    ASSERT_GT(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].action, expected[i].action);
        if (expected[i].action == Gui::SCREENSHOT) continue;
        EXPECT_EQ(seen[i].typeName, expected[i].typeName);
        EXPECT_EQ(seen[i].paramValue(Gui::TAG_TEXT), expected[i].text);
        EXPECT_EQ(seen[i].paramValue(Gui::TAG_IMAGE_NAME), expected[i].typeName == "Button" ? "ButtonImage" : "");
    }
    int radioPresses = 0;
    int screenshots = 0;
    for (const Gui::TestEvent& e : seen) {
        if (e.action == Gui::MOUSE_LEFT_PRESSED && e.typeName == "RadioButton") ++radioPresses;
        if (e.action == Gui::SCREENSHOT) ++screenshots;
    }
    EXPECT_EQ(radioPresses, 5);
    EXPECT_EQ(screenshots, 11);
    if (const char* keep = std::getenv("FERRULE_KEEP_RECORDING"))
        std::filesystem::copy_file(home.file("recorded.xml"), keep, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
