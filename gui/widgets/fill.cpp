/*
 * Reads the current colour's alpha before the attribute push, then draws one untextured quad from
 * (x, y) to (x + width, y + height) with that alpha.
 */
#include "gui/widgets/fill.h"

#include "gpu/scoped_guards.h"

#include <GL/glew.h>

namespace Gui {

void fillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue) {
    if (width <= 0 || height <= 0) return;
    GLfloat current[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glGetFloatv(GL_CURRENT_COLOR, current);
    pylon::scoped_attrib saved(GL_CURRENT_BIT | GL_ENABLE_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE);
    glColor4f(red / 255.0f, green / 255.0f, blue / 255.0f, current[3]);
    glBegin(GL_QUADS);
    glVertex2i(x, y);
    glVertex2i(x + width, y);
    glVertex2i(x + width, y + height);
    glVertex2i(x, y + height);
    glEnd();
}

}  // namespace Gui
