// Gui::RadioButton without a display: clicks, setChecked and what a disabled one ignores.
#include "gui/widgets/radio_button.h"

#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Each test gets a fresh button as the child of a window with no parent, placed at 10,10 and 60 by
// 14, so a click at 20,15 lands inside it; every toggled signal is appended to seen with its
// sender.
class RadioButtonTest : public ::testing::Test {
protected:
    RadioButtonTest() : window(nullptr), radio(&window) {
        radio.setPosition(10, 10, true);
        radio.setSize(60, 14);
        radio.toggled.connect([this](Gui::RadioButton* source, bool checked) { seen.emplace_back(source, checked); });
    }

    // A click is a press then a release at the same point, both sent straight to the button's
    // handlers.
    void click(int x, int y) {
        Gui::MouseEvent press(x, y, 0, 0);
        radio.mousePressEvent(press);
        Gui::MouseEvent release(x, y, 0, 0);
        radio.mouseReleaseEvent(release);
    }

    fixtures::TestWindow window;
    Gui::RadioButton radio;
    std::vector<std::pair<Gui::RadioButton*, bool>> seen;
};

TEST_F(RadioButtonTest, AClickChecksOnceAndNeverUnchecks) {
    EXPECT_EQ(radio.name(), "RadioButton");
    click(20, 15);
    EXPECT_TRUE(radio.isChecked());
    click(20, 15);
    EXPECT_TRUE(radio.isChecked());
    EXPECT_EQ(seen, (std::vector<std::pair<Gui::RadioButton*, bool>>{{&radio, true}}));
}

// Only the second argument silences: (true, false) emits even though the silent call had already
// checked the button, while (false, true) changes the state with no signal, leaving two entries.
TEST_F(RadioButtonTest, SetCheckedEmitsUnlessSilentChangedOrNot) {
    radio.setChecked(true, true);
    EXPECT_TRUE(seen.empty());
    radio.setChecked(true, false);
    radio.setChecked(false, false);
    radio.setChecked(false, true);
    EXPECT_FALSE(radio.isChecked());
    EXPECT_EQ(seen, (std::vector<std::pair<Gui::RadioButton*, bool>>{{&radio, true}, {&radio, false}}));
}

TEST_F(RadioButtonTest, ADisabledOneIgnoresClicks) {
    radio.setEnabled(false);
    click(20, 15);
    EXPECT_FALSE(radio.isChecked());
    EXPECT_TRUE(seen.empty());
}

// fitToContent here sets both sides to 0, replacing the 60 by 14 given by the fixture.
TEST_F(RadioButtonTest, TheTextOffsetsAndNoSkinMeasure) {
    EXPECT_EQ(radio.textOffsetX(), 8);
    EXPECT_EQ(radio.textOffsetY(), 0);
    radio.setTextOffsetX(3);
    radio.setTextOffsetY(-2);
    EXPECT_EQ(radio.textOffsetX(), 3);
    EXPECT_EQ(radio.textOffsetY(), -2);
    radio.setText("Caption");
    radio.fitToContent();
    EXPECT_EQ(radio.width(), 0);
    EXPECT_EQ(radio.height(), 0);
}

}  // namespace
