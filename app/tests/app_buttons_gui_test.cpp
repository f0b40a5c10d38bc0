// The arrow button on the main window, whose skin serves all four arrows. Needs a display.
#include "app/arrow_button.h"
#include "app/tests/main_window_fixture.h"
#include "gui/core/png_image.h"

#include <gtest/gtest.h>

#include <set>

namespace {
namespace app_buttons_gui_test {

using Arrow = FXR::ArrowButton;
using ArrowButtonGuiTest = app_test::MainWindowTest;

TEST_F(ArrowButtonGuiTest, EachDirectionHasItsArrowAndOtherValuesKeepTheLastOne) {
    Arrow arrow(&h->window, Arrow::Left);
    std::set<Gui::Png*> arrows;
    for (Arrow::Direction direction : {Arrow::Up, Arrow::Down, Arrow::Left, Arrow::Right}) {
        arrow.setDirection(direction);
        Gui::Png* image = arrow.currentImage();
        ASSERT_NE(image, nullptr) << direction;
        EXPECT_TRUE(image->isValid()) << direction;
        EXPECT_EQ(arrow.width(), image->width()) << direction;
        EXPECT_EQ(arrow.height(), image->height()) << direction;
        arrows.insert(image);
    }
    EXPECT_EQ(arrows.size(), 4u);
    // Right is current: values outside the four are stored and keep its arrow and size.
    Gui::Png* right = arrow.currentImage();
    const int32_t width = arrow.width();
    const int32_t height = arrow.height();
    for (int value : {4, 7, -1}) {
        arrow.setDirection(static_cast<Arrow::Direction>(value));
        EXPECT_EQ(static_cast<int>(arrow.direction()), value);
        EXPECT_EQ(arrow.currentImage(), right) << value;
        EXPECT_EQ(arrow.width(), width) << value;
        EXPECT_EQ(arrow.height(), height) << value;
    }
}

}  // namespace app_buttons_gui_test
}  // namespace
