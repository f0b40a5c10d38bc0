#include "app/panel_background.h"

#include "gui/core/object.h"
#include "gui/widgets/blended_draw.h"
#include "gui/widgets/fill.h"

#include <GL/glew.h>

namespace FXR {

void fillPanelBackground(const Gui::Object& panel) {
    // An opaque fill over the cleared image leaves exactly the grey a clear would; a clear
    // itself would take the whole window when the panel draws without its image.
    Gui::BlendedDraw state;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    Gui::fillRect(0, 0, panel.width(), panel.height(), 39, 39, 39);
}

}  // namespace FXR
