// The kept recording of the "buttons" harness page, replayed in the test's process and
// through the gui_harness program: every event plays and succeeds (each screenshot equal to
// the recorded one), and the last frame matches its golden. Needs a display.
#include "foundation/tests/scoped_env.h"
#include "gui/testing/harness/buttons_page.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"
#include "gui/testing/tests/harness_fixture.h"
#include "gui/widgets/radio_button.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using harness_test::Harness;

const std::string kKept = std::string(FERRULE_TEST_DATA_DIR) + "/buttons_recording.xml";


TEST(ButtonsPageReplay, TheKeptRecordingReplaysInProcessAndEndsOnItsGoldenFrame) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    Harness h("buttons");
    harness_test::replayRecording(h, kKept, home);
    auto& page = dynamic_cast<Gui::harness::ButtonsPage&>(*h.window.pageObject());
    EXPECT_EQ(page.clicks, 2);
    EXPECT_EQ(page.arrowClicks, 4);
    EXPECT_TRUE(page.radios[2]->isChecked());
    EXPECT_EQ(page.scrollTarget->scrolls(), 1);
    const fixtures::RgbaImage last = h.grabFrame();
    ASSERT_EQ(last.width, Gui::harness::ButtonsPage::kWidth);
    fixtures::expectGoldenImage(std::string(FERRULE_TEST_DATA_DIR) + "/buttons_last_frame.png", last,
                                harness_test::goldenTolerance(last.width, last.height));
}

TEST(ButtonsPageReplay, TheHarnessProgramReplaysTheButtonsPage) {
    fixtures::TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    env.set("GTEST_TOTAL_SHARDS", nullptr);
    env.set("GTEST_SHARD_INDEX", nullptr);
    harness_test::expectHarnessProgramReplays(GUI_HARNESS_PATH, "buttons", kKept, home);
    std::string out;

    ASSERT_EQ(fixtures::runTool({GUI_HARNESS_PATH, "--page", "nonsense"}, out), 2) << out;
    EXPECT_NE(out.find("no page 'nonsense'"), std::string::npos) << out;
}

}  // namespace
