// The preview's page slider under real X input (xdotool) on an X server of the process's own:
// an Alt drag of the slider that Esc ends by hiding the dialog before the button is released.
// Skips where xdotool or Xvfb is missing.
#include "app/table_panel.h"
#include "app/tests/main_window_x_input.h"
#include "app/tests/preview_table.h"
#include "gui/widgets/slider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

namespace {
namespace table_panel_x_input_test {

class TablePanelXInput : public app_test::MainWindowXInputTest {
protected:
    void idle(int ms) {
        const auto resume = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < resume) h->frame();
    }
    // Opens the preview with three pages.
    FXR::TablePanel& openPreview() {
        h->window.toggleSingleFilePreview("/clips/clip_001.csv");
        FXR::TablePanel& panel = *h->window.previewDialog()->tablePanel();
        app_test::fillPreview(*panel.table(), 120, 4);
        idle(200);
        return panel;
    }
    // Where the X server has the pointer, in the window's coordinates.
    Gui::Xy<int> pointer() {
        std::string out;
        EXPECT_EQ(fixtures::runTool({"xdotool", "getmouselocation"}, out), 0) << out;
        std::istringstream fields(out);
        Gui::Xy<int> at(-1, -1);
        for (std::string field; fields >> field;) {
            if (field.rfind("x:", 0) == 0) at.x = std::stoi(field.substr(2));
            if (field.rfind("y:", 0) == 0) at.y = std::stoi(field.substr(2));
        }
        const Gui::Xy<int> window = h->window.position();
        return Gui::Xy<int>(at.x - window.x, at.y - window.y);
    }
};

// Esc hides the dialog while its slider is Alt-dragged, so the release never reaches the
// slider: the drag ends with the dialog, the pointer shows at once, and when the dialog is
// opened again the first move neither sends the pointer back to the old press nor moves the
// page.
TEST_F(TablePanelXInput, EscDuringAFineDragOfThePageSliderLeavesNoDragBehind) {
    FXR::TablePanel& panel = openPreview();
    FXR::MetadataDisplayDialog& dialog = *h->window.previewDialog();
    Gui::Slider& slider = *panel.slider();
    ASSERT_TRUE(slider.isVisible());
    // The groove and the handle, at the top of the slider's area (the rest lies below the window).
    const int y = slider.y() + 6;
    pointTo(slider.x() + 10, y);
    xdo({"keydown", "alt"});
    xdo({"mousedown", "1"});
    xdo({"keyup", "alt"});
    ASSERT_TRUE(slider.isFineDragging());
    EXPECT_FALSE(h->window.isCursorShown());
    xdo({"key", "Escape"});
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(slider.isFineDragging());
    EXPECT_FALSE(slider.isPressed());
    EXPECT_TRUE(h->window.isCursorShown());
    xdo({"mouseup", "1"});
    EXPECT_TRUE(h->window.isCursorShown());

    openPreview();
    ASSERT_TRUE(dialog.isVisible());
    ASSERT_TRUE(slider.isVisible());
    const int page = slider.value();
    const Gui::Xy<int> away(slider.x() + slider.width() - 10, y + 3);
    pointTo(away.x, away.y);
    idle(200);
    const Gui::Xy<int> at = pointer();
    EXPECT_EQ(at.x, away.x);
    EXPECT_EQ(at.y, away.y);
    EXPECT_EQ(slider.value(), page);
    EXPECT_TRUE(h->window.isCursorShown());
}

}  // namespace table_panel_x_input_test
}  // namespace
