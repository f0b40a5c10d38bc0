// Scope guards over OpenGL state of the context current on the calling thread. Each must be
// destroyed on the thread that built it, in reverse order of construction.
#pragma once

#include "gpu/gpu_property.h"

#include <cstdint>

namespace pylon {

class FrameBuffer;
class PixelBuffer;
class Shader;
class Texture;

// glPushAttrib(mask) / glPopAttrib. The GUI passes GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT
// (16385).
class scoped_attrib {
public:
    explicit scoped_attrib(uint32_t mask);
    scoped_attrib(const scoped_attrib&) = delete;
    scoped_attrib& operator=(const scoped_attrib&) = delete;
    virtual ~scoped_attrib();
};

// glPushMatrix / glPopMatrix on the current matrix mode.
class scoped_matrix {
public:
    scoped_matrix();
    scoped_matrix(const scoped_matrix&) = delete;
    scoped_matrix& operator=(const scoped_matrix&) = delete;
    virtual ~scoped_matrix();
};

// Saves the current colour (GL_CURRENT_COLOR) and restores it at the end of the scope; sets
// no colour itself.
class scoped_color {
public:
    scoped_color();
    scoped_color(const scoped_color&) = delete;
    scoped_color& operator=(const scoped_color&) = delete;
    virtual ~scoped_color();

private:
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
};

// Binds an object for a scope: a failed bind throws its ErrorValue (and nothing is unbound);
// the destructor unbinds and drops any error. The object must not be null.
class scoped_bind {
public:
    scoped_bind(BindableProperty* property, int32_t unit);
    scoped_bind(Texture* texture, int32_t unit);
    // Shaders, frame buffers and pixel buffers bind on unit 0.
    explicit scoped_bind(Shader* shader);
    explicit scoped_bind(FrameBuffer* frameBuffer);
    explicit scoped_bind(PixelBuffer* pixelBuffer);
    scoped_bind(const scoped_bind&) = delete;
    scoped_bind& operator=(const scoped_bind&) = delete;
    virtual ~scoped_bind();

private:
    BindableProperty* property;
};

}  // namespace pylon
