// The components' GUI tests on one harness window a suite (harness_suite.h), with a click on
// a button through the window as a user's press and release.
#pragma once

#include "gui/widgets/button.h"
#include "gui/widgets/tests/harness_suite.h"

namespace components_test {

class ComponentSuite : public harness_test::HarnessSuite {
protected:
    static void click(Gui::Button& button) {
        const int x = button.x() + button.width() / 2;
        const int y = button.y() + button.height() / 2;
        Gui::MouseEvent press(x, y, 0, 0);
        h->window.mousePressEvent(press);
        Gui::MouseEvent release(x, y, 0, 0);
        h->window.mouseReleaseEvent(release);
        h->frame();
    }
};

}  // namespace components_test
