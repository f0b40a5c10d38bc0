/*
 * Sets the alpha-blending GL state that widget drawing starts from.
 */
#include "gui/widgets/widget_drawing.h"

#include <GL/glew.h>

namespace Gui::widgets {

void enableBlending() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace Gui::widgets
