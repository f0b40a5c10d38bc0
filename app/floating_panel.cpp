/*
 * A layer-100 object that clips its children and fills its whole area with opaque grey under
 * blended drawing state.
 */
#include "app/floating_panel.h"

#include "gui/widgets/blended_draw.h"
#include "gui/widgets/fill.h"

#include <GL/glew.h>

namespace FXR {

FloatingPanel::FloatingPanel(Gui::Object* parent) : Gui::Object(parent, 100) {
    name_ = "Panel";
    setClipChildren(true);
}

FloatingPanel::~FloatingPanel() = default;

void FloatingPanel::drawEvent() {
    Gui::BlendedDraw state;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    Gui::fillRect(0, 0, width_, height_, 39, 39, 39);
}

}  // namespace FXR
