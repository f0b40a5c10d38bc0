/*
 * RAII wrappers pair an OpenGL push with its pop, save and restore the current colour, or bind a
 * BindableProperty for a scope. Each constructor does its half at once and the destructor does the
 * other half, so early returns and exceptions still restore the state.
 */
#include "gpu/scoped_guards.h"

#include "gpu/frame_buffer.h"
#include "gpu/shader.h"
#include "gpu/texture.h"

#include <GL/glew.h>

namespace pylon {

scoped_attrib::scoped_attrib(uint32_t mask) {
    glPushAttrib(mask);
}

scoped_attrib::~scoped_attrib() {
    glPopAttrib();
}

scoped_matrix::scoped_matrix() {
    glPushMatrix();
}

scoped_matrix::~scoped_matrix() {
    glPopMatrix();
}

scoped_color::scoped_color() {
    GLfloat color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glGetFloatv(GL_CURRENT_COLOR, color);
    red = color[0];
    green = color[1];
    blue = color[2];
    alpha = color[3];
}

scoped_color::~scoped_color() {
    const GLfloat color[4] = {red, green, blue, alpha};
    glColor4fv(color);
}

scoped_bind::scoped_bind(BindableProperty* bound, int32_t unit) : property(bound) {
    // Throwing from the constructor means the destructor never runs, so a failed bind is not
    // followed by an unbind.
    ErrorValue result = property->bind(unit);
    if (result.isError)
        throw result;
}

// The static_cast compiles only if the class derives from BindableProperty, and it adjusts the
// pointer to that base.
scoped_bind::scoped_bind(Texture* texture, int32_t unit)
    : scoped_bind(static_cast<BindableProperty*>(texture), unit) {}

scoped_bind::scoped_bind(Shader* shader)
    : scoped_bind(static_cast<BindableProperty*>(shader), 0) {}

scoped_bind::scoped_bind(FrameBuffer* frameBuffer)
    : scoped_bind(static_cast<BindableProperty*>(frameBuffer), 0) {}

scoped_bind::scoped_bind(PixelBuffer* pixelBuffer)
    : scoped_bind(static_cast<BindableProperty*>(pixelBuffer), 0) {}

scoped_bind::~scoped_bind() {
    // The returned ErrorValue is discarded, because an exception leaving this destructor would end
    // the program.
    property->unbind();
}

}  // namespace pylon
